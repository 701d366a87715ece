// The port codes of the private control channel: user-mode programs register as port clients
// of the device's bulk ports, read what arrived on their IN cable and write byte blocks to
// their OUT cable. Called by the dispatcher at PASSIVE_LEVEL; they take PortMutex (writes
// also DeviceMutex) themselves.
#pragma once

#include "driver/adapter/devext.h"

namespace xh::driver {

bool IsPortCode(ULONG code);
NTSTATUS HandlePortCode(DEVEXT* ext, IRP* irp, ULONG_PTR* information);

}  // namespace xh::driver
