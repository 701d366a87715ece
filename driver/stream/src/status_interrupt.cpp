// Reads on the capture status endpoint: two 8-byte reads kept in flight; each value read
// wakes the streaming thread, which compares it with the input packets' sequence numbers.
#include <cstring>

#include "driver/stream/stream_engine.h"
#include "driver/usb/usb_device.h"

namespace xh::driver {

// Shared with the completion routine, so it comes from nonpaged pool and is freed only after the
// last read has ended.
struct StatusInterrupt {
    StreamEngine* engine;
    DEVEXT* ext;
    IRP* irps[2];
    URB* urbs[2];
    UCHAR values[2][8];
    USBD_PIPE_HANDLE pipe;
    // Reads outstanding, plus one that StartStatusInterrupt holds while it is still sending them.
    LONG inFlight;
    LONG stopping;
    KEVENT done;
};

namespace {

constexpr ULONG kValueBytes = 8;

NTSTATUS valueRead(DEVICE_OBJECT*, IRP* irp, PVOID context);

void buildStatusRead(StatusInterrupt* s, int slot) {
    // A short transfer is accepted, so bytes the device did not send read as zero rather than as
    // the previous value.
    std::memset(s->values[slot], 0, kValueBytes);
    UsbBuildInterruptOrBulkTransferRequest(s->urbs[slot], kTransferUrbLength, s->pipe, s->values[slot], nullptr, kValueBytes,
                                           USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK, nullptr);
    IRP* irp = s->irps[slot];
    IoReuseIrp(irp, STATUS_NOT_SUPPORTED);
    SetUrbSubmission(s->ext, irp, s->urbs[slot], valueRead, s);
}

void statusReadEnded(StatusInterrupt* s) {
    if (InterlockedDecrement(&s->inFlight) == 0) KeSetEvent(&s->done, 0, false);
}

NTSTATUS valueRead(DEVICE_OBJECT*, IRP* irp, PVOID context) {
    auto* s = static_cast<StatusInterrupt*>(context);
    const int slot = irp == s->irps[0] ? 0 : 1;
    if (!NT_SUCCESS(irp->IoStatus.Status) || s->stopping) {
        statusReadEnded(s);
        // Keeps the I/O manager from completing the IRP further: it belongs to the record and is
        // freed by freeRecord.
        return STATUS_MORE_PROCESSING_REQUIRED;
    }
    const UCHAR* v = s->values[slot];
    // The first four bytes, little-endian: 34 12 00 00 gives 0x1234. Taken before buildStatusRead,
    // which clears the buffer.
    s->engine->statusValue = v[0] | (v[1] << 8) | (v[2] << 16) | (ULONG(v[3]) << 24);
    KeSetEvent(&s->engine->wakeEvent, 0, false);
    buildStatusRead(s, slot);
    IoCallDriver(s->ext->physicalDevice, irp);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

// Also takes a record whose setup stopped part-way, where the pointers not reached are still null.
void freeRecord(StatusInterrupt* s) {
    for (int i = 0; i < 2; ++i) {
        if (s->irps[i]) IoFreeIrp(s->irps[i]);
        if (s->urbs[i]) USBD_UrbFree(s->ext->usbdHandle, s->urbs[i]);
    }
    ExFreePoolWithTag(s, kPoolTag);
}

}  // namespace

NTSTATUS StartStatusInterrupt(DEVEXT* ext, StreamEngine* engine, UCHAR interfaceNumber, UCHAR endpoint) {
    // A record whose reads have ended still counts as started; StopStatusInterrupt must remove it
    // before new reads can begin.
    if (engine->statusInterrupt) return STATUS_SUCCESS;
    const USBD_PIPE_INFORMATION* pipe = FindPipe(ext, interfaceNumber, endpoint);
    if (!pipe) return STATUS_INVALID_PARAMETER;
    auto* s = static_cast<StatusInterrupt*>(ExAllocatePoolZero(NonPagedPoolNx, sizeof(StatusInterrupt), kPoolTag));
    if (!s) return STATUS_INSUFFICIENT_RESOURCES;
    s->engine = engine;
    s->ext = ext;
    s->pipe = pipe->PipeHandle;
    // With both reads sent the count goes 1, 2, 3, then 2 once the starter lets go. An early
    // failure therefore cannot set the event while the loop is still running. If the first
    // allocation fails, it drops from 1 to 0 and the wait in StopStatusInterrupt returns at once.
    s->inFlight = 1;
    KeInitializeEvent(&s->done, NotificationEvent, false);
    NTSTATUS st = STATUS_SUCCESS;
    for (int i = 0; i < 2 && NT_SUCCESS(st); ++i) {
        st = USBD_UrbAllocate(ext->usbdHandle, &s->urbs[i]);
        s->irps[i] = NT_SUCCESS(st) ? IoAllocateIrp(ext->physicalDevice->StackSize, false) : nullptr;
        if (NT_SUCCESS(st) && !s->irps[i]) st = STATUS_INSUFFICIENT_RESOURCES;
        if (!NT_SUCCESS(st)) break;
        buildStatusRead(s, i);
        // Counted before sending, because the read may complete inside IoCallDriver.
        InterlockedIncrement(&s->inFlight);
        IoCallDriver(ext->physicalDevice, s->irps[i]);
    }
    statusReadEnded(s);
    // Stored before the failure check, since StopStatusInterrupt finds the record through the
    // engine.
    engine->statusInterrupt = s;
    if (!NT_SUCCESS(st)) StopStatusInterrupt(engine);
    return st;
}

// True once both reads have failed; a single failed slot leaves the other one delivering values.
bool StatusInterruptEnded(const StreamEngine* engine) {
    const StatusInterrupt* s = engine->statusInterrupt;
    return s && !s->stopping && s->inFlight == 0;
}

void StopStatusInterrupt(StreamEngine* engine) {
    StatusInterrupt* s = engine->statusInterrupt;
    if (!s) return;
    engine->statusInterrupt = nullptr;
    InterlockedExchange(&s->stopping, 1);
    for (IRP* irp : s->irps)
        if (irp) IoCancelIrp(irp);
    // Cancelling only asks for completion, so the memory must stay until the last read has
    // reported its end.
    KeWaitForSingleObject(&s->done, Executive, KernelMode, false, nullptr);
    freeRecord(s);
}

}  // namespace xh::driver
