// The streaming engine as the rest of the driver sees it: start and stop, the halt at
// power-down and the restart at power-up, recovery, and the low-latency client's buffers.
// Every call runs at PASSIVE_LEVEL. A plain name takes DeviceMutex itself; a name ending in
// Held expects the caller to hold it (the mutex is recursive, so a holder may call either).
#pragma once

#include "driver/adapter/devext.h"

namespace xh::driver {

// Starts an engine for the stream users (none: success, nothing done).
NTSTATUS StartStreaming(DEVEXT* ext);
// Stops and frees the current engine and clears the pointer.
NTSTATUS StopStreaming(DEVEXT* ext);
NTSTATUS StopStreamingHeld(DEVEXT* ext);
// A wave stream closed: stops the engine only when no stream user is left.
void StopStreamingIfUnused(DEVEXT* ext);
// Stops and frees one engine (STATUS_INVALID_PARAMETER for null or another device's).
NTSTATUS StopEngineHeld(DEVEXT* ext, StreamEngine* engine);
// Power-down: the engine's thread and requests stop, the engine stays for the power-up.
void HaltEngineTransfers(DEVEXT* ext);
NTSTATUS HaltEngineTransfersHeld(StreamEngine* engine);
// Starts a new thread and new requests on a kept engine.
NTSTATUS RestartEngineHeld(StreamEngine* engine);
void RestartHaltedEngine(DEVEXT* ext);
// Stops and frees the engine (removal).
void FreeEngine(DEVEXT* ext);
// Waits until every request of the engine has returned (no engine: at once).
void WaitEngineRequestsReturned(DEVEXT* ext);

// A failed transfer asks for a recovery; a work item carries it out. Any IRQL up to DISPATCH.
NTSTATUS RequestStreamRecovery(DEVEXT* ext, StreamEngine* engine);

// A mapped low-latency client gets the reset flag and its period event.
void SignalClientReset(DEVEXT* ext);
// Frees the mapped client (removal, close of its owner); one stream user less.
void FreeLowLatencyClient(DEVEXT* ext);

// The buffer mapping codes (METHOD_NEITHER for the map). `caller` is the file object.
NTSTATUS MapClientBuffers(DEVEXT* ext, IRP* irp, ULONG_PTR* information);
NTSTATUS UnmapClientBuffers(DEVEXT* ext);

}  // namespace xh::driver
