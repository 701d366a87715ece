// Placeholder streaming engine: no engine is ever created.
#include "driver/stream/engine.h"

namespace xh::driver {

NTSTATUS StartStreaming(DEVEXT*) { return STATUS_SUCCESS; }
void StopStreamingLocked(DEVEXT*) {}
void HaltEngineTransfers(DEVEXT*) {}
void RestartHaltedEngine(DEVEXT*) {}
void FreeEngine(DEVEXT* ext) { ext->engine = nullptr; }
void WaitEngineRequestsReturned(DEVEXT*) {}
void SignalClientReset(DEVEXT*) {}
void FreeLowLatencyClient(DEVEXT* ext) {
    if (!ext->lowLatencyClient) return;
    ext->lowLatencyClient = nullptr;
    InterlockedDecrement(&ext->streamUsers);
}

}  // namespace xh::driver
