/*
 * Defines the three kernel part hooks as functions that do nothing.
 */
#include "kernel_parts.h"

namespace xh::km {
void createKernelParts(Machine&) {}
void shutdownKernelParts(Machine&) {}
void destroyKernelParts(Machine&) {}
}  // namespace xh::km
