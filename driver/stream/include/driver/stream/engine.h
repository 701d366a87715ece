// The streaming engine as the driver frame sees it: start, stop, halt at power-down and the
// low-latency client's reset. The implementation here keeps no engine; the streaming engine
// replaces it.
#pragma once

#include "driver/adapter/devext.h"

namespace xh::driver {

NTSTATUS StartStreaming(DEVEXT* ext);
// Stops a running engine; the engine object stays. DeviceMutex held.
void StopStreamingLocked(DEVEXT* ext);
// Power-down: the engine's transfers stop, the engine stays for the power-up.
void HaltEngineTransfers(DEVEXT* ext);
void RestartHaltedEngine(DEVEXT* ext);
// Stops and frees the engine (removal).
void FreeEngine(DEVEXT* ext);
// Waits until every request of the engine has returned (no engine: at once).
void WaitEngineRequestsReturned(DEVEXT* ext);
// A mapped low-latency client gets the reset flag and its period event.
void SignalClientReset(DEVEXT* ext);
// Frees the mapped client (removal, close of its owner); one stream user less.
void FreeLowLatencyClient(DEVEXT* ext);

}  // namespace xh::driver
