// Plug and Play and power requests: stop, removal, surprise removal, power down and power up.
// Every request also goes on to the port class driver.
#include "driver/adapter/adapter.h"
#include "driver/adapter/settings.h"
#include "driver/config/configure.h"
#include "driver/midi/transport.h"
#include "driver/stream/engine.h"
#include "driver/usb/usb_device.h"
#include "driver/wave/wave.h"

namespace xh::driver {

namespace {

// Moves a device through stop, removal and power changes while requests may still be in flight.
// DispatchPnp records each state and tears down as needed; DispatchPower halts transfers on the
// way down and hands the way up to a worker. The `configReadyEvent` holds back control requests
// between the two, so each path that ends the wait must signal it. One earlier state is
// remembered, which lets a cancelled query return from, say, kPnpStopPending to kPnpStarted.
void setPnpState(DEVEXT* ext, ULONG state) {
    ext->previousPnpState = ext->pnpState;
    ext->pnpState = state;
}

void freeDeviceNumber(DEVEXT* ext) {
    DriverGlobals& g = globals();
    KIRQL old;
    KeAcquireSpinLock(&g.spinLock, &old);
    // Clearing the number alone frees it, as takeDeviceNumber ignores rows whose number is out of
    // range.
    if (ext->deviceTableEntry < kMaxDevices) g.deviceNumbers[ext->deviceTableEntry].number = kNoDeviceNumber;
    ext->deviceNumber = kNoDeviceNumber;
    KeReleaseSpinLock(&g.spinLock, old);
}

// Requests waiting for a power-up that will not come (the device is gone) go on to fail
// their state check instead of waiting forever.
void releaseConfigWaiters(DEVEXT* ext) { KeSetEvent(&ext->configReadyEvent, 0, false); }

void surpriseRemoval(DEVEXT* ext) {
    MidiMarkStopped(ext);
    LockDevice(ext);
    ext->configured = kNotConfigured;
    freeDeviceNumber(ext);
    setPnpState(ext, kPnpSurpriseRemoved);
    if (ext->lowLatencyClient) SignalClientReset(ext);
    UnlockDevice(ext);
    // Signalled only after the states have changed, so woken requests see the removal and fail.
    releaseConfigWaiters(ext);
}

// Final teardown, called with the request's I/O reference held. It stops activity under the device
// lock, waits for requests in flight, and only then frees what they might use. The null checks let
// it run on a device that never started.
void removal(DEVEXT* ext) {
    LockDevice(ext);
    if (ext->lowLatencyClient) SignalClientReset(ext);
    FreeEngine(ext);
    ext->configured = kNotConfigured;
    FreeLowLatencyClient(ext);
    StopMonitorThread(ext);
    StopControlInterruptReads(ext);
    WriteBackSettings(ext);
    ReleaseWavePort(ext);
    UnlockDevice(ext);

    setPnpState(ext, kPnpRemoved);
    releaseConfigWaiters(ext);
    // The request's reference and the device's own: then wait for every request in flight.
    ReleaseIoReference(ext);
    // With one other request in flight the count is 3. These two releases bring it to 1, and that
    // request's own release takes it to 0 and signals `removed`.
    ReleaseIoReference(ext);
    KeWaitForSingleObject(&ext->ioReference.removed, Executive, KernelMode, false, nullptr);

    FreeUsbConfiguration(ext);
    FreeCommonBuffers(ext);
    FreeString(&ext->instanceString);
    FreeString(&ext->controlLink);
    MidiTeardown(ext);
    LockPorts(ext);
    // A null file asks for the clients of all files, where a close passes its own.
    ReleasePortClients(ext, nullptr);
    UnlockPorts(ext);
    MidiWaitIdle(ext);
    if (ext->midi) {
        MidiReleaseSlot(ext->midi);
        ExFreePoolWithTag(ext->midi, kPoolTag);
        ext->midi = nullptr;
    }
    freeDeviceNumber(ext);
    // Closed after the USB configuration is freed, as requests made on the handle must be finished
    // by then.
    if (ext->usbdHandle) USBD_CloseHandle(ext->usbdHandle);
    ext->usbdHandle = nullptr;
    FreeString(&ext->productString);
    FreeString(&ext->serialString);
    if (ext->deviceInfo) ExFreePoolWithTag(ext->deviceInfo, kPoolTag);
    ext->deviceInfo = nullptr;
    if (ext->portNames) ExFreePoolWithTag(ext->portNames, kPoolTag);
    ext->portNames = nullptr;
    if (ext->physicalReferenced) ObDereferenceObject(ext->physicalDevice);
    ext->physicalReferenced = false;
}

// --- power ---------------------------------------------------------------------------------

void powerDown(DEVEXT* ext) {
    ext->configured = kNotConfigured;
    // New control requests now block in DispatchDeviceControl until a power-up, a removal or a
    // failed power-up signals the event.
    KeClearEvent(&ext->configReadyEvent);
    StopControlInterruptReads(ext);
    LockDevice(ext);
    HaltEngineTransfers(ext);
    MidiStopAndWait(ext);
    const zkusb::ZKUSB_DEVICE_INFO* r = ext->deviceInfo;
    if (r && (r->InInterface || r->OutInterface)) {
        // On USB audio streaming interfaces alternate setting 0 carries no stream and reserves no
        // bandwidth.
        SelectAlternateSetting(ext, r->OutInterface, 0);
        SelectAlternateSetting(ext, r->InInterface, 0);
    }
    // Changing the alternate setting invalidates the old pipe handles, so they are dropped here.
    ext->playbackPipe = ext->capturePipe = ext->feedbackPipe = nullptr;
    if (ext->quirks.resetPortAtPowerDown) ResetPort(ext);
    UnlockDevice(ext);
}

void powerUp(DEVEXT* ext) {
    LockDevice(ext);
    ULONG portStatus = 0;
    GetPortStatus(ext, &portStatus);
    if (!NT_SUCCESS(ResetPort(ext))) CyclePort(ext);
    // The reset leaves the device unconfigured.
    SelectConfiguration(ext);
    MidiRestart(ext);
    ext->configured = kConfigured;
    KeClearEvent(&ext->configReadyEvent);
    const ULONG rate = ext->deviceInfo ? ext->deviceInfo->SampleRate : 0;
    // Waiters stay blocked through this attempt and the single delayed retry. They are released
    // afterwards even on failure, since nothing else would wake them.
    NTSTATUS st = Reconfigure(ext, rate);
    if (!NT_SUCCESS(st)) {
        LARGE_INTEGER wait = relativeMs(kPowerUpRetryDelayMs);
        KeDelayExecutionThread(KernelMode, false, &wait);
        st = Reconfigure(ext, rate);
    }
    KeSetEvent(&ext->configReadyEvent, 0, false);
    if (NT_SUCCESS(st)) {
        // A power-down only halts the engine, so an existing one is resumed; without one streaming
        // starts afresh.
        if (ext->engine) {
            RestartHaltedEngine(ext);
        } else {
            StartStreaming(ext);
        }
    } else if (ext->engine) {
        StopStreamingHeld(ext);
    }
    UnlockDevice(ext);
}

// Carries the device and the work item to the worker, which frees both this block and the item.
struct PowerUpWork {
    DEVEXT* ext;
    IO_WORKITEM* item;
};

// Power-up blocks (DeviceMutex, USB requests): it runs at PASSIVE_LEVEL on a worker.
void powerUpWorker(DEVICE_OBJECT*, PVOID context) {
    auto* work = static_cast<PowerUpWork*>(context);
    DEVEXT* ext = work->ext;
    IO_WORKITEM* item = work->item;
    ExFreePoolWithTag(work, kPoolTag);
    // A stop or removal that is only asked for may still be cancelled: the device is started.
    const bool started =
        ext->pnpState == kPnpStarted || ext->pnpState == kPnpStopPending || ext->pnpState == kPnpRemovePending;
    if (started && ext->deviceInfo) {
        powerUp(ext);
    } else {
        releaseConfigWaiters(ext);
    }
    POWER_STATE d0{};
    d0.DeviceState = PowerDeviceD0;
    PoSetPowerState(ext->functionalDevice, DevicePowerState, d0);
    ext->pendingPowerIrp = nullptr;
    IoFreeWorkItem(item);
    // Comes last: once this reference is gone a waiting removal may free what the DEVEXT points
    // to.
    ReleaseIoReference(ext);
}

// Runs when the requested D0 request completes, possibly at DISPATCH_LEVEL where blocking is not
// allowed, so it only queues the worker. The I/O reference taken by DispatchPower passes to the
// worker, or is released here if none can be queued.
void d0Complete(DEVICE_OBJECT*, UCHAR, POWER_STATE, PVOID context, IO_STATUS_BLOCK*) {
    auto* ext = static_cast<DEVEXT*>(context);
    auto* work = static_cast<PowerUpWork*>(ExAllocatePoolZero(NonPagedPoolNx, sizeof(PowerUpWork), kPoolTag));
    IO_WORKITEM* item = work ? IoAllocateWorkItem(ext->functionalDevice) : nullptr;
    if (!item) {
        if (work) ExFreePoolWithTag(work, kPoolTag);
        // Without a worker the device stays down; the waiters are let go.
        KeSetEvent(&ext->configReadyEvent, 0, false);
        ReleaseIoReference(ext);
        return;
    }
    *work = PowerUpWork{ext, item};
    IoQueueWorkItem(item, powerUpWorker, DelayedWorkQueue, work);
}

// Maps a request to a device state: device requests as given, the working system state to D0, and
// sleep or shutdown to D3. An unspecified system state clears `known`, and the request is just
// passed on.
ULONG targetDeviceState(const IO_STACK_LOCATION* s, bool* known) {
    *known = true;
    if (s->Parameters.Power.Type == DevicePowerState) return s->Parameters.Power.State.DeviceState;
    switch (s->Parameters.Power.State.SystemState) {
    case PowerSystemUnspecified: *known = false; return PowerDeviceUnspecified;
    case PowerSystemWorking: return PowerDeviceD0;
    default: return PowerDeviceD3;
    }
}

}  // namespace

NTSTATUS DispatchPnp(DEVICE_OBJECT* fdo, IRP* irp) {
    DEVEXT* ext = devExt(fdo);
    const UCHAR minor = IoGetCurrentIrpStackLocation(irp)->MinorFunction;
    AcquireIoReference(ext);
    switch (minor) {
    case IRP_MN_QUERY_REMOVE_DEVICE: setPnpState(ext, kPnpRemovePending); break;
    case IRP_MN_CANCEL_REMOVE_DEVICE:
    case IRP_MN_CANCEL_STOP_DEVICE: ext->pnpState = ext->previousPnpState; break;
    case IRP_MN_QUERY_STOP_DEVICE: setPnpState(ext, kPnpStopPending); break;
    case IRP_MN_STOP_DEVICE:
        LockDevice(ext);
        StopStreamingHeld(ext);
        // No transfers on a stopped device; the next start runs the transport again.
        MidiStopAndWait(ext);
        UnlockDevice(ext);
        setPnpState(ext, kPnpStopped);
        ext->configured = kNotConfigured;
        break;
    case IRP_MN_SURPRISE_REMOVAL: surpriseRemoval(ext); break;
    case IRP_MN_REMOVE_DEVICE:
        // Releases the request's reference itself; the device object goes with the request.
        removal(ext);
        return PcDispatchIrp(fdo, irp);
    default: break;
    }
    ReleaseIoReference(ext);
    return PcDispatchIrp(fdo, irp);
}

NTSTATUS DispatchPower(DEVICE_OBJECT* fdo, IRP* irp) {
    DEVEXT* ext = devExt(fdo);
    IO_STACK_LOCATION* s = IoGetCurrentIrpStackLocation(irp);
    bool known = false;
    const ULONG target = targetDeviceState(s, &known);
    if (s->MinorFunction == IRP_MN_QUERY_POWER) {
        if (s->Parameters.Power.Type == DevicePowerState && target != PowerDeviceD0 && ext->configured)
            powerDown(ext);
        return PcDispatchIrp(fdo, irp);
    }
    // A sleep arrives first as a system request and then as a device one. The first maps to D3 and
    // does the work; the second finds devicePowerState already at D3 and passes through. The D0
    // request made below passes the same way.
    if (s->MinorFunction != IRP_MN_SET_POWER || !known || target == ext->devicePowerState)
        return PcDispatchIrp(fdo, irp);

    ext->devicePowerState = target;
    if (target != PowerDeviceD0) {
        // Read before the request is passed on, so only a device that was configured or
        // configuring is taken down.
        const bool wasConfigured = ext->configured != kNotConfigured;
        const NTSTATUS st = PcDispatchIrp(fdo, irp);
        if (wasConfigured) powerDown(ext);
        return st;
    }
    // Covers the asynchronous power-up, so removal cannot finish under it. The worker, d0Complete
    // or the failure branch below releases it.
    AcquireIoReference(ext);
    ext->pendingPowerIrp = irp;
    POWER_STATE d0{};
    d0.DeviceState = PowerDeviceD0;
    // Success is STATUS_PENDING, which NT_SUCCESS accepts. On failure d0Complete never runs, so
    // its duties are done here.
    if (!NT_SUCCESS(PoRequestPowerIrp(fdo, IRP_MN_SET_POWER, d0, d0Complete, ext, nullptr))) {
        ext->pendingPowerIrp = nullptr;
        KeSetEvent(&ext->configReadyEvent, 0, false);
        ReleaseIoReference(ext);
    }
    return PcDispatchIrp(fdo, irp);
}

}  // namespace xh::driver
