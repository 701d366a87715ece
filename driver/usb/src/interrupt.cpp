// The control interrupt reads: two 6-byte reads kept in flight on the audio control
// interface's interrupt endpoint; each completed message is noted and the read sent again.
#include <cstring>

#include "driver/usb/usb_device.h"

namespace xh::driver {

// State shared by the two reads, each with its own IRP, URB and message buffer. It lives in
// non-paged pool because completions may run at DISPATCH_LEVEL, and it may be freed only after
// `inFlight` has dropped to 0 and `readsDone` is set.
struct InterruptContext {
    DEVEXT* ext;
    IRP* irps[2];
    URB* urbs[2];
    uint8_t messages[2][8];
    USBD_PIPE_HANDLE pipe;
    LONG inFlight;
    KEVENT readsDone;
    LONG notifications;
    LONG stopping;
    USHORT selectorIndex;
    USHORT clockIndex;
};

namespace {

constexpr ULONG kMessageBytes = 6;

NTSTATUS readDone(DEVICE_OBJECT*, IRP* irp, PVOID context);

void buildRead(InterruptContext* c, int slot) {
    std::memset(c->messages[slot], 0, sizeof c->messages[slot]);
    UsbBuildInterruptOrBulkTransferRequest(c->urbs[slot], kTransferUrbLength, c->pipe, c->messages[slot], nullptr, kMessageBytes,
                                           USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK, nullptr);
    IRP* irp = c->irps[slot];
    // Reuse resets the IRP and its stack locations, so the submission has to be set up after it.
    IoReuseIrp(irp, STATUS_NOT_SUPPORTED);
    SetUrbSubmission(c->ext, irp, c->urbs[slot], readDone, c);
}

void readEnded(InterruptContext* c) {
    // Copied first, because once the event is set the waiting thread may free the context.
    DEVEXT* ext = c->ext;
    if (InterlockedDecrement(&c->inFlight) == 0) KeSetEvent(&c->readsDone, 0, false);
    ReleaseIoReference(ext);
}

NTSTATUS readDone(DEVICE_OBJECT*, IRP* irp, PVOID context) {
    auto* c = static_cast<InterruptContext*>(context);
    const int slot = irp == c->irps[0] ? 0 : 1;
    URB* urb = c->urbs[slot];
    if (urb->UrbHeader.Status == USBD_STATUS_PENDING) return STATUS_MORE_PROCESSING_REQUIRED;
    // A failed or cancelled read is not sent again, and neither is one that completes while
    // stopping; it gives up its count and I/O reference.
    if (!NT_SUCCESS(irp->IoStatus.Status) || c->stopping) {
        readEnded(c);
        return STATUS_MORE_PROCESSING_REQUIRED;
    }
    if (const LONG bits = InterruptNotificationOf(c->messages[slot], urb->UrbBulkOrInterruptTransfer.TransferBufferLength,
                                                  c->selectorIndex, c->clockIndex))
        InterlockedOr(&c->notifications, bits);
    // The read goes out again with the count and I/O reference it already holds, so neither is
    // taken anew. Returning STATUS_MORE_PROCESSING_REQUIRED keeps the I/O manager from finishing
    // an IRP that this driver still owns.
    buildRead(c, slot);
    IoCallDriver(c->ext->physicalDevice, irp);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

void freeContext(InterruptContext* c) {
    for (int i = 0; i < 2; ++i) {
        // Start may fail halfway; the zeroed allocation leaves unused slots null.
        if (c->irps[i]) IoFreeIrp(c->irps[i]);
        if (c->urbs[i]) USBD_UrbFree(c->ext->usbdHandle, c->urbs[i]);
    }
    ExFreePoolWithTag(c, kPoolTag);
}

void cancelAndWait(InterruptContext* c) {
    // Set before the cancels, so that a completion which then checks it ends its read even if the
    // read succeeded.
    InterlockedExchange(&c->stopping, 1);
    for (IRP* irp : c->irps)
        if (irp) IoCancelIrp(irp);
    KeWaitForSingleObject(&c->readsDone, Executive, KernelMode, false, nullptr);
}

}  // namespace

NTSTATUS StartControlInterruptReads(DEVEXT* ext, UCHAR interfaceNumber, UCHAR endpointAddress) {
    KeWaitForSingleObject(&ext->interruptMutex, Executive, KernelMode, false, nullptr);
    NTSTATUS st = STATUS_SUCCESS;
    // When reads already run, the call succeeds and leaves them on their present endpoint.
    if (!ext->interrupt) {
        const USBD_PIPE_INFORMATION* pipe = FindPipe(ext, interfaceNumber, endpointAddress);
        auto* c = static_cast<InterruptContext*>(ExAllocatePoolZero(NonPagedPoolNx, sizeof(InterruptContext), kPoolTag));
        if (!c) {
            st = STATUS_INSUFFICIENT_RESOURCES;
        } else if (!pipe) {
            ExFreePoolWithTag(c, kPoolTag);
            st = STATUS_INVALID_PARAMETER;
        } else {
            c->ext = ext;
            c->pipe = pipe->PipeHandle;
            // The count holds one for the starter until both reads are out.
            c->inFlight = 1;
            KeInitializeEvent(&c->readsDone, NotificationEvent, false);
            for (int i = 0; i < 2 && NT_SUCCESS(st); ++i) {
                st = USBD_UrbAllocate(ext->usbdHandle, &c->urbs[i]);
                c->irps[i] = NT_SUCCESS(st) ? IoAllocateIrp(ext->physicalDevice->StackSize, false) : nullptr;
                if (NT_SUCCESS(st) && !c->irps[i]) st = STATUS_INSUFFICIENT_RESOURCES;
                if (!NT_SUCCESS(st)) break;
                buildRead(c, i);
                // The reference and the count are taken before the call because the completion may
                // run before IoCallDriver returns.
                AcquireIoReference(ext);
                InterlockedIncrement(&c->inFlight);
                IoCallDriver(ext->physicalDevice, c->irps[i]);
            }
            // With both reads out the count goes 1, 2, 3 and back to 2 here. If the first
            // allocation fails it goes from 1 to 0, and the event is set here so that
            // cancelAndWait does not wait forever.
            if (InterlockedDecrement(&c->inFlight) == 0) KeSetEvent(&c->readsDone, 0, false);
            if (NT_SUCCESS(st)) {
                ext->interrupt = c;
            } else {
                cancelAndWait(c);
                freeContext(c);
            }
        }
    }
    KeReleaseMutex(&ext->interruptMutex, false);
    return st;
}

void StopControlInterruptReads(DEVEXT* ext) {
    KeWaitForSingleObject(&ext->interruptMutex, Executive, KernelMode, false, nullptr);
    InterruptContext* c = ext->interrupt;
    // Cleared before the wait, so that TakeInterruptNotifications returns 0 from now on. A call
    // with no reads running does nothing.
    ext->interrupt = nullptr;
    if (c) {
        cancelAndWait(c);
        freeContext(c);
    }
    KeReleaseMutex(&ext->interruptMutex, false);
}

LONG InterruptNotificationOf(const uint8_t* message, ULONG length, USHORT selectorIndex, USHORT clockIndex) {
    if (length < kMessageBytes || message[0] != 0x00 || message[1] != 0x01) return 0;
    // Bytes 4 and 5 hold the index, low byte first: 00 29 gives 0x2900, id 0x29 on interface 0. A
    // selector match also reports the clock as changed, and an index of 0 is never matched.
    const USHORT index = static_cast<USHORT>(message[4] | (message[5] << 8));
    if (selectorIndex && index == selectorIndex) return kNotifySelectorChanged | kNotifyClockChanged;
    if (clockIndex && index == clockIndex) return kNotifyClockChanged;
    return 0;
}

LONG TakeInterruptNotifications(DEVEXT* ext) {
    InterruptContext* c = ext->interrupt;
    // The exchange reads and clears in one step, so a bit that a completion adds meanwhile is kept
    // for the next call.
    return c ? InterlockedExchange(&c->notifications, 0) : 0;
}

void SetInterruptEntities(DEVEXT* ext, USHORT selectorIndex, USHORT clockIndex) {
    // Has no effect before the reads are started, and each start begins with both indexes 0, so it
    // has to be called after every start.
    if (InterruptContext* c = ext->interrupt) {
        c->selectorIndex = selectorIndex;
        c->clockIndex = clockIndex;
    }
}

}  // namespace xh::driver
