// IRPs: build, send, complete, cancel. One simulated thread runs at a time (machine.h): completion takes no lock.
#include <algorithm>
#include <cstring>
#include <string>

#include "caller_memory.h"
#include "io_parts.h"
#include "scheduler.h"

namespace xh::km {

using iodetail::io;

namespace {
// Builds IRPs, passes them down a device stack, walks them back up on completion, and cancels
// them. Each IRP carries an array of stack locations used from the highest number down:
// IoCallDriver steps to the next lower one, and IoCompleteRequest steps back up, calling the
// completion routines it finds. A routine can stop that walk and keep the IRP; otherwise finishIrp
// ends it. For IRPs built by IoBuildDeviceIoControlRequest, that means copying output back,
// storing the status, freeing everything and setting the caller's event. An IRP from a plain
// IoAllocateIrp must be stopped by its originator's routine and freed there.
constexpr ULONG kIrpTag = poolTag("Irp ");
constexpr ULONG kBufferTag = poolTag("IoBf");
}  // namespace

USHORT IoSizeOfIrp(CHAR stackSize) {
    return static_cast<USHORT>(sizeof(IRP) + static_cast<size_t>(stackSize) * sizeof(IO_STACK_LOCATION));
}

// The locations follow the IRP header directly, and location n sits at index n - 1. A new IRP
// points one past the end: with stackSize 3, CurrentLocation is 4 and the pointer is at index 3,
// so the first IoCallDriver lands on location 3. The memset forgets any buffer or MDL without
// freeing it.
void IoInitializeIrp(IRP* irp, USHORT packetSize, CHAR stackSize) {
    std::memset(irp, 0, packetSize);
    irp->Type = 6;
    irp->Size = packetSize;
    irp->StackCount = stackSize;
    irp->CurrentLocation = static_cast<CHAR>(stackSize + 1);
    irp->Tail.Overlay.CurrentStackLocation =
        reinterpret_cast<IO_STACK_LOCATION*>(reinterpret_cast<char*>(irp) + sizeof(IRP)) + stackSize;
    irp->PriorityHint = IoPriorityNormal;
}

// A count below 1 is raised to 1, so there is room for at least one driver.
IRP* IoAllocateIrp(CHAR stackSize, bool) {
    if (stackSize < 1) stackSize = 1;
    const USHORT size = IoSizeOfIrp(stackSize);
    auto* irp = static_cast<IRP*>(ExAllocatePoolWithTag(NonPagedPoolNx, size, kIrpTag));
    if (!irp) return nullptr;
    IoInitializeIrp(irp, size, stackSize);
    return irp;
}

void IoFreeIrp(IRP* irp) { ExFreePoolWithTag(irp, kIrpTag); }

NTSTATUS IoSetIoPriorityHint(IRP* irp, IO_PRIORITY_HINT hint) {
    if (!irp || hint < IoPriorityVeryLow || hint >= MaxIoPriorityTypes) return STATUS_INVALID_PARAMETER;
    irp->PriorityHint = static_cast<UCHAR>(hint);
    return STATUS_SUCCESS;
}

IO_PRIORITY_HINT IoGetIoPriorityHint(IRP* irp) { return static_cast<IO_PRIORITY_HINT>(irp->PriorityHint); }

// Size and count are saved first because the initialization wipes them. The priority hint goes
// back to normal, too.
void IoReuseIrp(IRP* irp, NTSTATUS status) {
    const CHAR stack = irp->StackCount;
    const USHORT size = irp->Size;
    IoInitializeIrp(irp, size, stack);
    irp->IoStatus.Status = status;
}

// Before a send, this cancels out the step IoCallDriver takes, so the lower driver gets the very
// same location, including any completion routine set in it.
void IoSkipCurrentIrpStackLocation(IRP* irp) {
    ++irp->CurrentLocation;
    ++irp->Tail.Overlay.CurrentStackLocation;
}

void IoSetNextIrpStackLocation(IRP* irp) {
    --irp->CurrentLocation;
    --irp->Tail.Overlay.CurrentStackLocation;
}

// The copy stops before CompletionRoutine, so this driver's routine and context are not handed
// down. With Control cleared, no invoke bit is set, and a routine is called only if
// IoSetCompletionRoutine is used after this copy.
void IoCopyCurrentIrpStackLocationToNext(IRP* irp) {
    IO_STACK_LOCATION* cur = IoGetCurrentIrpStackLocation(irp);
    IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
    std::memcpy(next, cur, offsetof(IO_STACK_LOCATION, CompletionRoutine));
    next->Control = 0;
}

// Stored in the next lower location, so it runs once the driver below has completed. The three
// flags choose the outcomes it is called for.
void IoSetCompletionRoutine(IRP* irp, IO_COMPLETION_ROUTINE routine, PVOID context, bool onSuccess, bool onError,
                            bool onCancel) {
    IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
    next->CompletionRoutine = routine;
    next->Context = context;
    next->Control = 0;
    if (onSuccess) next->Control |= SL_INVOKE_ON_SUCCESS;
    if (onError) next->Control |= SL_INVOKE_ON_ERROR;
    if (onCancel) next->Control |= SL_INVOKE_ON_CANCEL;
}

// The finished IRP frees itself, along with its buffer and MDL, so the caller must not free it
// after sending. The event and iosb must stay valid until completion. Returns null if an
// allocation fails, after releasing what was already made.
IRP* IoBuildDeviceIoControlRequest(ULONG code, DEVICE_OBJECT* device, PVOID input, ULONG inputLength, PVOID output,
                                   ULONG outputLength, bool internal, KEVENT* event, IO_STATUS_BLOCK* iosb) {
    KernelEntry e;
    IRP* irp = IoAllocateIrp(device->StackSize, false);
    if (!irp) return nullptr;
    irp->Threaded = 1;
    irp->UserEvent = event;
    irp->UserIosb = iosb;
    irp->RequestorMode = KernelMode;
    irp->OriginalOutputLength = outputLength;
    IO_STACK_LOCATION* s = IoGetNextIrpStackLocation(irp);
    s->MajorFunction = internal ? IRP_MJ_INTERNAL_DEVICE_CONTROL : IRP_MJ_DEVICE_CONTROL;
    s->Parameters.DeviceIoControl.IoControlCode = code;
    s->Parameters.DeviceIoControl.InputBufferLength = inputLength;
    s->Parameters.DeviceIoControl.OutputBufferLength = outputLength;
    switch (methodOf(code)) {
    case METHOD_BUFFERED: {
        // Input and output share one buffer, so it takes the larger length: 8 bytes in and 32 out
        // need 32. It is zeroed, so the 24 bytes past the input don't hold old pool contents.
        const ULONG len = std::max(inputLength, outputLength);
        if (len) {
            void* buf = ExAllocatePoolZero(NonPagedPoolNx, len, kBufferTag);
            if (!buf) {
                IoFreeIrp(irp);
                return nullptr;
            }
            if (input && inputLength) std::memcpy(buf, input, inputLength);
            irp->AssociatedIrp.SystemBuffer = buf;
            irp->Flags |= IRP_BUFFERED_IO | IRP_DEALLOCATE_BUFFER;
            // As the system does: any output pointer, even with a length of 0, gets the
            // system buffer's first Information bytes back.
            if (output) irp->Flags |= IRP_INPUT_OPERATION;
        }
        irp->UserBuffer = output;
        break;
    }
    case METHOD_IN_DIRECT:
    case METHOD_OUT_DIRECT:
        if (input && inputLength) {
            void* buf = ExAllocatePoolWithTag(NonPagedPoolNx, inputLength, kBufferTag);
            if (!buf) {
                IoFreeIrp(irp);
                return nullptr;
            }
            std::memcpy(buf, input, inputLength);
            irp->AssociatedIrp.SystemBuffer = buf;
            irp->Flags |= IRP_BUFFERED_IO | IRP_DEALLOCATE_BUFFER;
        }
        if (output && outputLength) {
            // Passing the IRP ties the MDL to it through MdlAddress, which is how finishIrp finds
            // it to free.
            MDL* mdl = IoAllocateMdl(output, outputLength, false, false, irp);
            if (!mdl) {
                if (irp->AssociatedIrp.SystemBuffer) ExFreePool(irp->AssociatedIrp.SystemBuffer);
                IoFreeIrp(irp);
                return nullptr;
            }
            MmBuildMdlForNonPagedPool(mdl);
            mdl->MdlFlags |= MDL_PAGES_LOCKED;
        }
        break;
    default:
        // The driver gets the caller's own pointers: nothing is copied or locked for this method.
        s->Parameters.DeviceIoControl.Type3InputBuffer = input;
        irp->UserBuffer = output;
        break;
    }
    return irp;
}

namespace {
// The bytes a buffered request copies back. The system copies Information bytes whatever the
// output length, so a driver that reports more than the output buffer holds overruns its
// caller there: reported here, and the copy kept within the buffer.
size_t boundedCopyBack(IRP* irp) {
    const ULONG_PTR info = irp->IoStatus.Information;
    if (info > irp->OriginalOutputLength)
        Machine::current().report(DiagnosticKind::IrpMisuse,
                                  "buffered request completed with " + std::to_string(info) +
                                      " bytes for an output buffer of " + std::to_string(irp->OriginalOutputLength));
    // With Information 40 and an output length of 16, the report is made and 16 bytes are copied.
    return std::min<size_t>(info, irp->OriginalOutputLength);
}

// Completion for a user-mode requestor: the buffered output goes back through a checked copy.
void finishUserIrp(IRP* irp) {
    const NTSTATUS st = irp->IoStatus.Status;
    // Only error statuses suppress the copy; a warning such as a buffer overflow still returns its
    // data.
    if (!NT_ERROR(st) && (irp->Flags & IRP_INPUT_OPERATION) && irp->UserBuffer && irp->AssociatedIrp.SystemBuffer) {
        const size_t n = boundedCopyBack(irp);
        if (!detail::copyToCaller(irp->UserBuffer, irp->AssociatedIrp.SystemBuffer, n)) {
            irp->IoStatus.Status = STATUS_ACCESS_VIOLATION;
            irp->IoStatus.Information = 0;
        }
    }
    // The output is already dealt with, so the flag is cleared to keep finishIrp from copying
    // again, unchecked. The mode must change as well, or finishIrp would come straight back here.
    irp->Flags &= ~IRP_INPUT_OPERATION;
    irp->RequestorMode = KernelMode;
    iodetail::finishIrp(irp);
}
}  // namespace

// Steps to the next location and calls the routine its MajorFunction selects, so the sender must
// have filled in that location beforehand. When no location is left, the IRP is not completed and
// remains the sender's.
NTSTATUS IoCallDriver(DEVICE_OBJECT* device, IRP* irp) {
    KernelEntry e;
    if (irp->CurrentLocation <= 1) {
        Machine::current().report(DiagnosticKind::IrpMisuse, "IRP sent down with no stack location left");
        return STATUS_INVALID_PARAMETER;
    }
    IoSetNextIrpStackLocation(irp);
    IO_STACK_LOCATION* s = IoGetCurrentIrpStackLocation(irp);
    s->DeviceObject = device;
    return device->DriverObject->MajorFunction[s->MajorFunction](device, irp);
}

void iodetail::finishIrp(IRP* irp) {
    if (irp->RequestorMode == UserMode) return finishUserIrp(irp);
    irp->Completed = 1;
    // Only IRPs marked Threaded are cleaned up here; others are left allocated for their
    // originator.
    if (!irp->Threaded) {
        Machine::current().report(DiagnosticKind::IrpMisuse,
                                  "allocated IRP completed past its originator (no completion routine stopped it)");
        return;
    }
    const NTSTATUS st = irp->IoStatus.Status;
    if (!NT_ERROR(st) && (irp->Flags & IRP_INPUT_OPERATION) && irp->UserBuffer && irp->AssociatedIrp.SystemBuffer) {
        const size_t n = boundedCopyBack(irp);
        std::memcpy(irp->UserBuffer, irp->AssociatedIrp.SystemBuffer, n);
    }
    if (irp->UserIosb) *irp->UserIosb = irp->IoStatus;
    if ((irp->Flags & IRP_DEALLOCATE_BUFFER) && irp->AssociatedIrp.SystemBuffer)
        ExFreePool(irp->AssociatedIrp.SystemBuffer);
    if (irp->MdlAddress) IoFreeMdl(irp->MdlAddress);
    // Read before the IRP is freed and set last: the waiter may leave at once and take its stack
    // frame, with the event and status block, along. By then the status is stored and the IRP
    // gone.
    KEVENT* ev = irp->UserEvent;
    IoFreeIrp(irp);
    if (ev) KeSetEvent(ev, 0, false);
}

// Walks from the current location up to the originator. With two locations, completed at location
// 1, it handles 1, then 2, and leaves the loop at 3. If a routine stopped the walk, a later call
// resumes it from the location reached.
void IoCompleteRequest(IRP* irp, KPRIORITY) {
    KernelEntry e;
    if (irp->Completed) {
        Machine::current().report(DiagnosticKind::IrpMisuse, "IRP completed twice");
        return;
    }
    if (irp->IoStatus.Status == STATUS_PENDING) {
        Machine::current().report(DiagnosticKind::IrpMisuse, "IRP completed with STATUS_PENDING");
    }
    if (irp->CancelRoutine) irp->CancelRoutine = nullptr;
    while (irp->CurrentLocation <= irp->StackCount) {
        IO_STACK_LOCATION* s = IoGetCurrentIrpStackLocation(irp);
        irp->PendingReturned = (s->Control & SL_PENDING_RETURNED) != 0;
        IO_COMPLETION_ROUTINE routine = s->CompletionRoutine;
        PVOID context = s->Context;
        const UCHAR control = s->Control;
        // Cleared before the routine is called, so a resumed completion can't run it a second
        // time.
        s->CompletionRoutine = nullptr;
        s->Control = 0;
        // Moves up first, so that a routine sees the location of the driver that set it as the
        // current one.
        IoSkipCurrentIrpStackLocation(irp);
        // Read afresh at each level because a routine may have changed the status.
        const NTSTATUS st = irp->IoStatus.Status;
        // A warning status is not NT_SUCCESS, so it counts as an error here. A cancelled IRP can
        // match on its Cancel flag whatever its status.
        const bool invoke = routine && ((NT_SUCCESS(st) && (control & SL_INVOKE_ON_SUCCESS)) ||
                                        (!NT_SUCCESS(st) && (control & SL_INVOKE_ON_ERROR)) ||
                                        (irp->Cancel && (control & SL_INVOKE_ON_CANCEL)));
        // Past the last location there is no device to name, so an originator without a location
        // of its own gets a null device.
        const bool atOriginator = irp->CurrentLocation > irp->StackCount;
        if (invoke) {
            DEVICE_OBJECT* dev = atOriginator ? nullptr : IoGetCurrentIrpStackLocation(irp)->DeviceObject;
            // The routine may already have freed the IRP, so nothing may touch it after this
            // result.
            if (routine(dev, irp, context) == STATUS_MORE_PROCESSING_REQUIRED) return;
        } else if (irp->PendingReturned && !atOriginator) {
            // With no routine called, the pending mark is carried up for the driver above; a
            // routine that is called has to do this itself.
            IoMarkIrpPending(irp);
        }
    }
    iodetail::finishIrp(irp);
}

void IoAcquireCancelSpinLock(KIRQL* irql) { KeAcquireSpinLock(&io().cancelLock(), irql); }
void IoReleaseCancelSpinLock(KIRQL irql) { KeReleaseSpinLock(&io().cancelLock(), irql); }

// The exchange is atomic, so when a driver and IoCancelIrp both take the routine out, only one of
// them gets it. A driver that gets null back knows that cancellation has already claimed it.
DRIVER_CANCEL IoSetCancelRoutine(IRP* irp, DRIVER_CANCEL routine) {
    return reinterpret_cast<DRIVER_CANCEL>(InterlockedExchangePointer(
        reinterpret_cast<PVOID volatile*>(&irp->CancelRoutine), reinterpret_cast<PVOID>(routine)));
}

// True means a cancel routine was called, not that the IRP has finished. On false the Cancel flag
// stays set, so a driver can still notice it later.
bool IoCancelIrp(IRP* irp) {
    KernelEntry e;
    KIRQL irql;
    IoAcquireCancelSpinLock(&irql);
    irp->Cancel = 1;
    DRIVER_CANCEL routine = IoSetCancelRoutine(irp, nullptr);
    if (routine) {
        // The routine needs this level to release the cancel lock it is entered with.
        irp->CancelIrql = irql;
        DEVICE_OBJECT* dev =
            irp->CurrentLocation <= irp->StackCount ? IoGetCurrentIrpStackLocation(irp)->DeviceObject : nullptr;
        routine(dev, irp);  // releases the cancel spin lock
        return true;
    }
    IoReleaseCancelSpinLock(irql);
    return false;
}

}  // namespace xh::km
