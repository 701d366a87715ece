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

// The codes of stream parameters, rates, reset, claim, lists, clock sources, format mode,
// status and device values. False when the code is none of them.
bool HandleConfigurationCode(DEVEXT* ext, IRP* irp, ULONG_PTR* information, NTSTATUS* status);

// The limits of a stream-parameter record: the first five fields (every version), a version 2
// record, a version 3 or 4 record.
bool ValidateStreamParamsV1(const ZKUSB_STREAM_PARAMS& p);
bool ValidateStreamParamsV2(const ZKUSB_STREAM_PARAMS& p);
bool ValidateStreamParamsV3(const ZKUSB_STREAM_PARAMS& p);

NTSTATUS GetDeviceInformation(DEVEXT* ext, void* output, ULONG outputLength, ULONG_PTR* information);

}  // namespace xh::driver
