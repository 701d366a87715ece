// The codes of the low-latency client's buffers and streaming, served by the streaming engine.
#pragma once

#include "driver/adapter/devext.h"

namespace xh::driver {

// True when the request's code is one of them; `status` and `information` are then its result.
bool HandleLowLatencyControl(DEVEXT* ext, IRP* irp, ULONG_PTR* information, NTSTATUS* status);

}  // namespace xh::driver
