// Internal: creation and teardown of the machine's registry, I/O manager and USB bus.
#pragma once

#include <memory>

#include "xhkernel/machine.h"

namespace xh::km {

void createKernelParts(Machine& m);
// Before the scheduler stops: unplug devices, stop workers.
void shutdownKernelParts(Machine& m);
void destroyKernelParts(Machine& m);

}  // namespace xh::km
