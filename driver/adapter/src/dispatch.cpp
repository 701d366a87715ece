// Create, close, cleanup and device-control: private control handles are served here, every
// other file object belongs to the audio stack and goes to the port class driver.
#include "driver/adapter/adapter.h"
#include "driver/config/configure.h"
#include "driver/control/handlers.h"
#include "driver/midi/transport.h"
#include "driver/stream/engine.h"

namespace xh::driver {

namespace {

// Splits requests between the private control handles, recognised by file name, and the audio
// stack, whose requests go to PcDispatchIrp. A control handle is counted at create, and close
// returns what its file object owned: port clients, the low-latency mapping and the format mode.
// Control codes wait for a power-up to finish, then run under an I/O reference that removal waits
// on. The IRP may be gone once completed, so the status is returned from the argument.
NTSTATUS complete(IRP* irp, NTSTATUS status, ULONG_PTR information = 0) {
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, 0);
    return status;
}

FILE_OBJECT* fileOf(IRP* irp) { return IoGetCurrentIrpStackLocation(irp)->FileObject; }

}  // namespace

bool IsControlFileObject(const FILE_OBJECT* file) {
    return file && equalsNoCase(view(file->FileName), zkusb::kControlFileName);
}

NTSTATUS DispatchCreate(DEVICE_OBJECT* fdo, IRP* irp) {
    FILE_OBJECT* file = fileOf(irp);
    if (!file) return complete(irp, STATUS_INVALID_PARAMETER);
    if (!IsControlFileObject(file)) return PcDispatchIrp(fdo, irp);
    DEVEXT* ext = devExt(fdo);
    if (ext->pnpState != kPnpStarted || ext->configured != kConfigured)
        return complete(irp, STATUS_INVALID_DEVICE_STATE);
    InterlockedIncrement(&ext->openControlHandles);
    return complete(irp, STATUS_SUCCESS);
}

NTSTATUS DispatchCleanup(DEVICE_OBJECT* fdo, IRP* irp) {
    FILE_OBJECT* file = fileOf(irp);
    if (!file) return complete(irp, STATUS_INVALID_PARAMETER);
    if (!IsControlFileObject(file)) return PcDispatchIrp(fdo, irp);
    return complete(irp, STATUS_SUCCESS);
}

NTSTATUS DispatchClose(DEVICE_OBJECT* fdo, IRP* irp) {
    FILE_OBJECT* file = fileOf(irp);
    if (!file) return complete(irp, STATUS_INVALID_PARAMETER);
    if (!IsControlFileObject(file)) return PcDispatchIrp(fdo, irp);
    DEVEXT* ext = devExt(fdo);

    // The port lock is released before the device lock is taken, so this path never holds both.
    LockPorts(ext);
    ReleasePortClients(ext, file);
    UnlockPorts(ext);

    LockDevice(ext);
    bool engineStopped = false;
    bool returnedToPcm = false;
    // A later file object could be given the same address, so a stale owner pointer must not
    // survive the close.
    if (ext->resetPendingOwner == file) ext->resetPendingOwner = nullptr;
    if (ext->mappingOwner == file && ext->lowLatencyClient) {
        if (ext->engine) {
            // The engine stops before the client is freed, so it is not running while the client's
            // memory goes.
            StopStreamingHeld(ext);
            engineStopped = true;
        }
        FreeLowLatencyClient(ext);
        ext->mappingOwner = nullptr;
    }
    if (ext->lowLatencyOwner == file) {
        if (ext->currentFormatMode != zkusb::ZkusbFormatPcm) {
            ext->requestedFormatMode = zkusb::ZkusbFormatPcm;
            Reconfigure(ext, ext->deviceInfo ? ext->deviceInfo->SampleRate : 0);
            returnedToPcm = true;
        }
        ext->lowLatencyOwner = nullptr;
    }
    // A file that owned only the mapping gets streaming restarted here. If it also owned a non-PCM
    // mode, both flags are true and Reconfigure has already run, so this call is skipped.
    if (engineStopped && !returnedToPcm) StartStreaming(ext);
    UnlockDevice(ext);

    InterlockedDecrement(&ext->openControlHandles);
    return complete(irp, STATUS_SUCCESS);
}

NTSTATUS DispatchDeviceControl(DEVICE_OBJECT* fdo, IRP* irp) {
    FILE_OBJECT* file = fileOf(irp);
    DEVEXT* ext = devExt(fdo);
    if (!IsControlFileObject(file)) {
        if (!file) return complete(irp, STATUS_INVALID_PARAMETER);
        if (ext->pnpState != kPnpStarted) return complete(irp, STATUS_INVALID_DEVICE_STATE);
        return PcDispatchIrp(fdo, irp);
    }
    // Requests issued while a power-up reconfigures wait for it.
    KeWaitForSingleObject(&ext->configReadyEvent, Executive, KernelMode, false, nullptr);
    // Tested after the wait, since a removal also signals the event and the device may be gone by
    // then.
    if (!ControlChannelUsable(ext)) {
        LockDevice(ext);
        WaitEngineRequestsReturned(ext);
        UnlockDevice(ext);
        return complete(irp, STATUS_INVALID_DEVICE_STATE);
    }
    // Keeps removal from freeing the device's state while the handler runs. The request is
    // completed right after the handler returns, so the handler cannot leave it pending.
    AcquireIoReference(ext);
    ULONG_PTR information = 0;
    const NTSTATUS st = HandleControlCode(ext, irp, &information);
    ReleaseIoReference(ext);
    return complete(irp, st, information);
}

}  // namespace xh::driver
