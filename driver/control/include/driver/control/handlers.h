// The handlers of the private control codes, called by the dispatcher with an IoReference
// held, at PASSIVE_LEVEL in the caller's thread.
#pragma once

#include "driver/adapter/devext.h"

namespace xh::driver {

// How long Get device information waits for DeviceMutex before giving up.
inline constexpr ULONG kDeviceInfoMutexWaitMs = 2000;

// Runs the code of the request; `information` gets the byte count to return.
NTSTATUS HandleControlCode(DEVEXT* ext, IRP* irp, ULONG_PTR* information);

// The codes of streaming, lists, clock sources and ports; served by their own handlers.
NTSTATUS HandleStreamingControl(DEVEXT* ext, IRP* irp, ULONG_PTR* information);

NTSTATUS GetDeviceInformation(DEVEXT* ext, void* output, ULONG outputLength, ULONG_PTR* information);

}  // namespace xh::driver
