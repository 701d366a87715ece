/*
 * Runs a small USB device driver whose actions can be observed from outside it. TestDriverEntry
 * resets the shared state and installs one dispatch routine, addDevice builds the device object,
 * and the start request selects the USB configuration before the control interface is enabled.
 * Opens, control requests, power and removal then arrive through dispatch, which either completes
 * the IRP or passes it down the stack. Per-device data lives in the device extension, while counts
 * and an ordered event list go to the single object returned by testDriverState.
 */
#include "test_driver.h"

#include <cstring>

#include "xhkernel/registry.h"

namespace xh::km::test {

namespace {
constexpr ULONG kTag = poolTag("KRWE");

// Device extension, allocated and freed together with the device object, so nothing may use it
// after IoDeleteDevice. addDevice fills the stack pointers, USB handle, link and mutex;
// startDevice supplies the pipe; the tick fields are set up by kIoctlTick.
struct Ext {
    DEVICE_OBJECT* self;
    DEVICE_OBJECT* lower;
    DEVICE_OBJECT* pdo;
    USBD_HANDLE usbd;
    // Buffer allocated by IoRegisterDeviceInterface and released by RtlFreeUnicodeString on
    // removal.
    UNICODE_STRING link;
    USBD_PIPE_HANDLE bulkIn;
    KMUTEX deviceMutex;
    KTIMER tickTimer;
    KDPC tickDpc;
    // Referenced event that the timer signals. Non-null also means a tick is running: a second
    // kIoctlTick is refused until stopTick clears it.
    PVOID tickEvent;
};

Ext* ext(DEVICE_OBJECT* d) { return static_cast<Ext*>(d->DeviceExtension); }

// Finishes the IRP and returns the same status, so a handler can end with one return statement.
// The IRP must not be touched after this call.
NTSTATUS complete(IRP* irp, NTSTATUS st, ULONG_PTR info = 0) {
    irp->IoStatus.Status = st;
    irp->IoStatus.Information = info;
    IoCompleteRequest(irp, 0);
    return st;
}

// Takes the result from the IRP, where the lower drivers left it. The IRP still belongs to this
// driver afterwards, so the caller has to complete it.
NTSTATUS forwardAndWait(Ext* e, IRP* irp) {
    IoForwardIrpSynchronously(e->lower, irp);
    return irp->IoStatus.Status;
}

// A synchronous URB with a time-out: cancel on time-out, wait for the completion.
NTSTATUS submitUrbSync(Ext* e, URB* urb, int64_t timeoutMs) {
    IRP* irp = IoAllocateIrp(static_cast<CHAR>(e->lower->StackSize + 1), false);
    if (!irp) return STATUS_INSUFFICIENT_RESOURCES;
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, false);
    IO_STACK_LOCATION* s = IoGetNextIrpStackLocation(irp);
    s->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
    s->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_URB;
    USBD_AssignUrbToIoStackLocation(e->usbd, s, urb);
    IoSetCompletionRoutine(irp, IoSignalEventCompletion, &done, true, true, true);
    NTSTATUS st = IoCallDriver(e->lower, irp);
    // Any other return value means the IRP has already completed, so there is nothing to wait for.
    if (st == STATUS_PENDING) {
        LARGE_INTEGER t = relativeMs(timeoutMs);
        if (KeWaitForSingleObject(&done, Executive, KernelMode, false, &t) == STATUS_TIMEOUT) {
            IoCancelIrp(irp);
            // Cancelling only asks for completion. Without this second, unlimited wait the lower
            // driver could still use the IRP, the URB or the event on this stack after they are
            // gone.
            KeWaitForSingleObject(&done, Executive, KernelMode, false, nullptr);
            IoFreeIrp(irp);
            // A time-out is reported even if the transfer managed to finish while it was being
            // cancelled.
            return STATUS_IO_TIMEOUT;
        }
    }
    st = irp->IoStatus.Status;
    IoFreeIrp(irp);
    return st;
}

NTSTATUS startDevice(DEVICE_OBJECT* dev, IRP* irp) {
    Ext* e = ext(dev);
    // The drivers below must have started before any USB request can be sent to them, so the start
    // IRP goes down first and is completed here at the end.
    NTSTATUS st = forwardAndWait(e, irp);
    if (!NT_SUCCESS(st)) return complete(irp, st);
    auto& state = testDriverState();
    // Bus interface.
    USB_BUS_INTERFACE_USBDI_V1 bi{};
    IRP* q = IoAllocateIrp(e->lower->StackSize, false);
    // A driver that does not know the query passes the IRP on unchanged, so this starting value
    // makes an unanswered query read as a failure.
    q->IoStatus.Status = STATUS_NOT_SUPPORTED;
    IO_STACK_LOCATION* s = IoGetNextIrpStackLocation(q);
    s->MajorFunction = IRP_MJ_PNP;
    s->MinorFunction = IRP_MN_QUERY_INTERFACE;
    s->Parameters.QueryInterface.InterfaceType = &USB_BUS_INTERFACE_USBDI_GUID;
    s->Parameters.QueryInterface.Size = sizeof(bi);
    s->Parameters.QueryInterface.Version = USB_BUSIF_USBDI_VERSION_1;
    s->Parameters.QueryInterface.Interface = reinterpret_cast<INTERFACE*>(&bi);
    if (NT_SUCCESS(Machine::current().io().callAndWait(e->lower, q))) {
        state.highSpeed = bi.IsDeviceHighSpeed(bi.BusContext);
        // A successful query returns the interface with a reference held; it is given back once
        // the speed has been read.
        bi.InterfaceDereference(bi.BusContext);
    }
    IoFreeIrp(q);
    // Hub count.
    KEVENT ev;
    IO_STATUS_BLOCK iosb;
    KeInitializeEvent(&ev, NotificationEvent, false);
    ULONG hubs = 0;
    IRP* h = IoBuildDeviceIoControlRequest(IOCTL_INTERNAL_USB_GET_HUB_COUNT, e->lower, nullptr, 0, nullptr, 0, true, &ev,
                                           &iosb);
    // The request builder has no parameter for this pointer, so it is placed by hand in the stack
    // location the lower driver will read. If nothing is written, the count stays 0.
    IoGetNextIrpStackLocation(h)->Parameters.Others.Argument1 = &hubs;
    // The I/O manager frees an IRP built this way when it completes, hence no IoFreeIrp here,
    // unlike the query above.
    if (IoCallDriver(e->lower, h) == STATUS_PENDING) KeWaitForSingleObject(&ev, Executive, KernelMode, false, nullptr);
    state.hubCount = hubs;
    // Configuration.
    static std::vector<uint8_t> cfg = simpleConfiguration();
    auto* cd = reinterpret_cast<USB_CONFIGURATION_DESCRIPTOR*>(cfg.data());
    // The second, zeroed entry ends the list.
    USBD_INTERFACE_LIST_ENTRY list[2] = {};
    // Matches interface 0, alternate setting 0; each -1 accepts any class, subclass or protocol.
    list[0].InterfaceDescriptor = USBD_ParseConfigurationDescriptorEx(cd, cd, 0, 0, -1, -1, -1);
    URB* urb = nullptr;
    st = USBD_SelectConfigUrbAllocateAndBuild(e->usbd, cd, list, &urb);
    if (NT_SUCCESS(st)) st = submitUrbSync(e, urb, 1000);
    if (NT_SUCCESS(st)) {
        // list[0].Interface points into the URB, so the pipe handles have to be copied out before
        // USBD_UrbFree.
        for (ULONG i = 0; i < list[0].Interface->NumberOfPipes; ++i)
            if (list[0].Interface->Pipes[i].EndpointAddress == 0x81) e->bulkIn = list[0].Interface->Pipes[i].PipeHandle;
    }
    USBD_UrbFree(e->usbd, urb);
    // Enabled only after the configuration is selected, so that no client is invited in before the
    // pipes have been looked up.
    if (NT_SUCCESS(st)) IoSetDeviceInterfaceState(&e->link, true);
    // Counts starts that the lower stack accepted, including those where selecting the
    // configuration then failed.
    ++state.starts;
    return complete(irp, st);
}

// Context of one asynchronous read. It comes from nonpaged pool because the transfer outlives the
// kIoctlBulkRead call, and bulkReadDone frees it.
struct BulkRead {
    IRP* user;
    URB* urb;
    Ext* ext;
    uint8_t data[64];
};

// Runs when the lower IRP completes: copies the data to the caller's IRP, frees the URB, the
// context and the lower IRP, then completes the caller's IRP. The caller's IRP pointer and the
// status are saved first because their holders are freed on the way.
NTSTATUS bulkReadDone(DEVICE_OBJECT*, IRP* irp, PVOID c) {
    auto* r = static_cast<BulkRead*>(c);
    IRP* user = r->user;
    NTSTATUS st = irp->IoStatus.Status;
    ULONG n = 0;
    if (NT_SUCCESS(st)) {
        // On completion this field holds the bytes actually transferred. The request asked for at
        // most min(out, 64), so a 16-byte output buffer gets no more than 16. A failed read copies
        // nothing and reports 0.
        n = r->urb->UrbBulkOrInterruptTransfer.TransferBufferLength;
        std::memcpy(user->AssociatedIrp.SystemBuffer, r->data, n);
    }
    USBD_UrbFree(r->ext->usbd, r->urb);
    ExFreePoolWithTag(r, kTag);
    IoFreeIrp(irp);
    // The request's file object is still there for its completion, cleanup or not.
    testDriverState().events.push_back("read done");
    // Must be read before the caller's IRP is completed, since its stack location is not ours
    // afterwards. The value recorded is the one dispatch stored at create.
    if (FILE_OBJECT* file = IoGetCurrentIrpStackLocation(user)->FileObject)
        testDriverState().readFileContext = reinterpret_cast<uintptr_t>(file->FsContext);
    user->IoStatus.Status = st;
    user->IoStatus.Information = n;
    IoCompleteRequest(user, 0);
    // The lower IRP was freed above, so the I/O manager must stop processing it.
    return STATUS_MORE_PROCESSING_REQUIRED;
}

void tickDpc(KDPC*, PVOID context, PVOID, PVOID) {
    auto* e = static_cast<Ext*>(context);
    if (e->tickEvent) KeSetEvent(static_cast<KEVENT*>(e->tickEvent), 0, false);
}

// Safe to call with no tick running. The order matters: cancelling stops new expirations, the
// flush waits for a tickDpc already queued, and only then can the event reference be dropped
// without the DPC signalling a released object.
void stopTick(Ext* e) {
    if (!e->tickEvent) return;
    KeCancelTimer(&e->tickTimer);
    KeFlushQueuedDpcs();
    ObDereferenceObject(e->tickEvent);
    e->tickEvent = nullptr;
}

NTSTATUS deviceControl(DEVICE_OBJECT* dev, IRP* irp) {
    Ext* e = ext(dev);
    IO_STACK_LOCATION* s = IoGetCurrentIrpStackLocation(irp);
    const ULONG out = s->Parameters.DeviceIoControl.OutputBufferLength;
    const ULONG in = s->Parameters.DeviceIoControl.InputBufferLength;
    testDriverState().lastCaller32 = IoIs32bitProcess(irp);
    testDriverState().events.push_back("ioctl");
    switch (s->Parameters.DeviceIoControl.IoControlCode) {
    case kIoctlList:
        // An empty output buffer is a size query: the warning status carries the needed length
        // back in Information. A buffer that is merely too short gets an error and no length.
        if (out == 0) return complete(irp, STATUS_BUFFER_OVERFLOW, kListBytes);
        if (out < kListBytes) return complete(irp, STATUS_BUFFER_TOO_SMALL);
        std::memcpy(irp->AssociatedIrp.SystemBuffer, "abcdefghijkl", kListBytes);
        return complete(irp, STATUS_SUCCESS, kListBytes);
    case kIoctlVendor: {
        if (in < 4 || out < 4) return complete(irp, STATUS_INVALID_PARAMETER);
        uint32_t value;
        std::memcpy(&value, irp->AssociatedIrp.SystemBuffer, 4);
        URB* urb;
        USBD_UrbAllocate(e->usbd, &urb);
        // The URB points at this local. That holds because submitUrbSync returns only after the
        // lower IRP has completed, even on a time-out.
        uint32_t answer = 0;
        // Only the low 16 bits of the input travel, as the request's value field: 0x12345 is sent
        // as 0x2345.
        UsbBuildVendorRequest(urb, URB_FUNCTION_VENDOR_DEVICE, sizeof(URB_CONTROL_VENDOR_OR_CLASS_REQUEST),
                              USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK, 0, 1, static_cast<USHORT>(value), 0,
                              &answer, nullptr, 4, nullptr);
        // Lets one vendor request at a time reach the device.
        KeWaitForSingleObject(&e->deviceMutex, Executive, KernelMode, false, nullptr);
        NTSTATUS st = submitUrbSync(e, urb, 100);
        KeReleaseMutex(&e->deviceMutex, false);
        USBD_UrbFree(e->usbd, urb);
        std::memcpy(irp->AssociatedIrp.SystemBuffer, &answer, 4);
        return complete(irp, st, NT_SUCCESS(st) ? 4 : 0);
    }
    case kIoctlSignal: {
        if (in < 8) return complete(irp, STATUS_INVALID_PARAMETER);
        uint64_t h;
        std::memcpy(&h, irp->AssociatedIrp.SystemBuffer, 8);
        // A 32-bit caller's handle occupies only the low half of the 8 bytes, so the upper half is
        // dropped: 0x100000044 becomes 0x44.
        if (IoIs32bitProcess(irp)) h &= 0xFFFFFFFFu;
        PVOID ev = nullptr;
        NTSTATUS st = ObReferenceObjectByHandle(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(h)),
                                                EVENT_MODIFY_STATE, ExEventObjectType, irp->RequestorMode, &ev, nullptr);
        if (!NT_SUCCESS(st)) return complete(irp, st);
        KeSetEvent(static_cast<KEVENT*>(ev), 8, false);
        ObDereferenceObject(ev);
        return complete(irp, STATUS_SUCCESS);
    }
    case kIoctlTick: {
        // Input is an 8-byte handle followed by a 4-byte period, 12 bytes in all.
        if (in < 12 || e->tickEvent) return complete(irp, STATUS_INVALID_PARAMETER);
        uint64_t h;
        uint32_t periodMs;
        std::memcpy(&h, irp->AssociatedIrp.SystemBuffer, 8);
        std::memcpy(&periodMs, static_cast<uint8_t*>(irp->AssociatedIrp.SystemBuffer) + 8, 4);
        NTSTATUS st = ObReferenceObjectByHandle(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(h)), EVENT_MODIFY_STATE,
                                                ExEventObjectType, irp->RequestorMode, &e->tickEvent, nullptr);
        if (!NT_SUCCESS(st)) return complete(irp, st);
        KeInitializeTimerEx(&e->tickTimer, NotificationTimer);
        KeInitializeDpc(&e->tickDpc, tickDpc, e);
        // The period serves as both first delay and repeat interval: 50 fires after 50 ms and
        // every 50 ms from then on. A period of 0 fires just once.
        KeSetTimerEx(&e->tickTimer, relativeMs(periodMs), static_cast<LONG>(periodMs), &e->tickDpc);
        return complete(irp, STATUS_SUCCESS);
    }
    case kIoctlStopTick:
        stopTick(e);
        return complete(irp, STATUS_SUCCESS);
    case kIoctlBulkRead: {
        auto* r = static_cast<BulkRead*>(ExAllocatePoolZero(NonPagedPoolNx, sizeof(BulkRead), kTag));
        r->user = irp;
        r->ext = e;
        USBD_UrbAllocate(e->usbd, &r->urb);
        UsbBuildInterruptOrBulkTransferRequest(r->urb, sizeof(URB_BULK_OR_INTERRUPT_TRANSFER), e->bulkIn, r->data,
                                               nullptr, std::min<ULONG>(out, 64),
                                               USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK, nullptr);
        IRP* down = IoAllocateIrp(static_cast<CHAR>(e->lower->StackSize + 1), false);
        IO_STACK_LOCATION* ns = IoGetNextIrpStackLocation(down);
        ns->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
        ns->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_URB;
        USBD_AssignUrbToIoStackLocation(e->usbd, ns, r->urb);
        IoSetCompletionRoutine(down, bulkReadDone, r, true, true, true);
        // Has to come before IoCallDriver, because bulkReadDone may complete this IRP before that
        // call returns. For the same reason the IRP is not touched afterwards, and STATUS_PENDING
        // is returned whatever the lower driver answers.
        IoMarkIrpPending(irp);
        irp->Tail.Overlay.DriverContext[0] = down;
        IoCallDriver(e->lower, down);
        return STATUS_PENDING;
    }
    case kIoctlMap: {
        // The caller's input block is probed and locked; a fault fails the request.
        MDL* mdl = IoAllocateMdl(s->Parameters.DeviceIoControl.Type3InputBuffer, in, false, false, nullptr);
        try {
            MmProbeAndLockPages(mdl, irp->RequestorMode, IoReadAccess);
        } catch (const KernelException& x) {
            // A failed probe locked no pages, so only the MDL itself is released.
            IoFreeMdl(mdl);
            return complete(irp, x.status);
        }
        auto* p = static_cast<uint8_t*>(MmGetSystemAddressForMdlSafe(mdl, NormalPagePriority));
        if (irp->UserBuffer && out >= 1) static_cast<uint8_t*>(irp->UserBuffer)[0] = p[0] + 1;
        MmUnlockPages(mdl);
        IoFreeMdl(mdl);
        return complete(irp, STATUS_SUCCESS, out);
    }
    case kIoctlWaitEvent: {
        // Input is two 8-byte handles and a 4-byte time-out, 20 bytes; the output is one 4-byte
        // status.
        if (in < 20 || out < 4) return complete(irp, STATUS_INVALID_PARAMETER);
        const auto* rec = static_cast<const uint8_t*>(irp->AssociatedIrp.SystemBuffer);
        uint64_t handles[2];
        uint32_t timeoutMs;
        std::memcpy(handles, rec, 16);
        std::memcpy(&timeoutMs, rec + 16, 4);
        PVOID events[2] = {};
        for (int i = 0; i < 2; ++i) {
            const NTSTATUS st = ObReferenceObjectByHandle(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(handles[i])),
                                                          SYNCHRONIZE, ExEventObjectType, irp->RequestorMode,
                                                          &events[i], nullptr);
            if (!NT_SUCCESS(st)) {
                // If the second handle fails, the reference on the first must be dropped; if the
                // first fails, this is still null.
                if (events[0]) ObDereferenceObject(events[0]);
                return complete(irp, st);
            }
        }
        // Signalled before the wait, so the caller can react to the first event by setting the
        // second.
        KeSetEvent(static_cast<KEVENT*>(events[0]), 0, false);
        LARGE_INTEGER timeout = relativeMs(timeoutMs);
        const NTSTATUS waited = KeWaitForSingleObject(events[1], Executive, KernelMode, false, &timeout);
        ObDereferenceObject(events[0]);
        ObDereferenceObject(events[1]);
        // The wait result travels as data: a time-out still completes the request successfully,
        // with STATUS_TIMEOUT in the buffer.
        std::memcpy(irp->AssociatedIrp.SystemBuffer, &waited, 4);
        return complete(irp, STATUS_SUCCESS, 4);
    }
    case kIoctlProbe: {
        auto* input = static_cast<uint8_t*>(s->Parameters.DeviceIoControl.Type3InputBuffer);
        auto* output = static_cast<uint8_t*>(irp->UserBuffer);
        try {
            ProbeForRead(input, in, 1);
            ProbeForWrite(output, out, 1);
        } catch (const KernelException& x) {
            return complete(irp, x.status);
        }
        // Zero-length buffers are left untouched. The sum is cut to a byte, so 0x41 gives 0x42 and
        // 0xFF gives 0.
        if (in >= 1 && out >= 1) output[0] = static_cast<uint8_t>(input[0] + 1);
        return complete(irp, STATUS_SUCCESS, out);
    }
    default:
        return complete(irp, STATUS_SUCCESS);
    }
}

NTSTATUS dispatch(DEVICE_OBJECT* dev, IRP* irp) {
    Ext* e = ext(dev);
    IO_STACK_LOCATION* s = IoGetCurrentIrpStackLocation(irp);
    auto& state = testDriverState();
    switch (s->MajorFunction) {
    case IRP_MJ_CREATE:
        // An open must name the reference string registered in addDevice, with a leading backslash
        // and in any letter case; opening the bare device fails.
        if (!s->FileObject || !equalsNoCase(view(s->FileObject->FileName), u"\\PlyxControl"))
            return complete(irp, STATUS_OBJECT_NAME_NOT_FOUND);
        ++state.creates;
        state.events.push_back("create");
        s->FileObject->FsContext = reinterpret_cast<PVOID>(uintptr_t{0x5EED});
        return complete(irp, STATUS_SUCCESS);
    case IRP_MJ_CLOSE:
        ++state.closes;
        state.events.push_back("close");
        return complete(irp, STATUS_SUCCESS);
    case IRP_MJ_CLEANUP:
        // Cleanup comes when the last handle to a file object closes. The tick belongs to the
        // device, so this ends it whichever open started it.
        stopTick(e);
        state.events.push_back("cleanup");
        return complete(irp, STATUS_SUCCESS);
    case IRP_MJ_DEVICE_CONTROL:
        return deviceControl(dev, irp);
    case IRP_MJ_POWER:
        IoSkipCurrentIrpStackLocation(irp);
        return PoCallDriver(e->lower, irp);
    case IRP_MJ_PNP:
        switch (s->MinorFunction) {
        case IRP_MN_START_DEVICE:
            return startDevice(dev, irp);
        case IRP_MN_SURPRISE_REMOVAL:
            ++state.surprise;
            state.events.push_back("surprise");
            IoSetDeviceInterfaceState(&e->link, false);
            // Leaves the inner switch, so the IRP is still passed down below.
            break;
        case IRP_MN_REMOVE_DEVICE: {
            ++state.removes;
            state.events.push_back("remove");
            IoSetDeviceInterfaceState(&e->link, false);
            IoSkipCurrentIrpStackLocation(irp);
            irp->IoStatus.Status = STATUS_SUCCESS;
            // The IRP goes down while still attached, since the lower pointer is needed for it.
            // Deleting the device comes last because it frees the extension that the calls before
            // it read, and the status is kept in a local for the return.
            NTSTATUS st = IoCallDriver(e->lower, irp);
            RtlFreeUnicodeString(&e->link);
            USBD_CloseHandle(e->usbd);
            IoDetachDevice(e->lower);
            IoDeleteDevice(dev);
            return st;
        }
        default:
            break;
        }
        irp->IoStatus.Status = STATUS_SUCCESS;
        IoSkipCurrentIrpStackLocation(irp);
        return IoCallDriver(e->lower, irp);
    default:
        return complete(irp, STATUS_INVALID_DEVICE_REQUEST);
    }
}

// Creates the device object and attaches it to the stack. A later failure undoes the steps in
// reverse, leaving nothing attached. The interface is only registered here; startDevice enables
// it.
NTSTATUS addDevice(DRIVER_OBJECT* driver, DEVICE_OBJECT* pdo) {
    DEVICE_OBJECT* dev;
    NTSTATUS st = IoCreateDevice(driver, sizeof(Ext), nullptr, FILE_DEVICE_UNKNOWN, 0, false, &dev);
    if (!NT_SUCCESS(st)) return st;
    Ext* e = ext(dev);
    e->self = dev;
    e->pdo = pdo;
    e->lower = IoAttachDeviceToDeviceStack(dev, pdo);
    KeInitializeMutex(&e->deviceMutex, 0);
    st = USBD_CreateHandle(dev, e->lower, USBD_CLIENT_CONTRACT_VERSION_602, kTag, &e->usbd);
    if (NT_SUCCESS(st)) {
        UNICODE_STRING ref;
        RtlInitUnicodeString(&ref, u"PlyxControl");
        st = IoRegisterDeviceInterface(pdo, &xh::ids::kDeviceInterfaceControl, &ref, &e->link);
    }
    if (!NT_SUCCESS(st)) {
        // The extension starts out zeroed, so a null handle means USBD_CreateHandle did not
        // succeed.
        if (e->usbd) USBD_CloseHandle(e->usbd);
        IoDetachDevice(e->lower);
        IoDeleteDevice(dev);
        return st;
    }
    // Cleared last, because the I/O manager refuses opens and attachments while the flag is set.
    dev->Flags &= ~DO_DEVICE_INITIALIZING;
    return STATUS_SUCCESS;
}
}  // namespace

// One instance for the whole program, created on first use and shared by every device of this
// driver.
TestDriverState& testDriverState() {
    static TestDriverState s;
    return s;
}

NTSTATUS TestDriverEntry(DRIVER_OBJECT* driver, UNICODE_STRING*) {
    // Assigns over the existing object, so each driver load starts from fresh counts and events
    // while references obtained earlier stay valid.
    testDriverState() = TestDriverState{};
    for (UCHAR m : {IRP_MJ_CREATE, IRP_MJ_CLOSE, IRP_MJ_CLEANUP, IRP_MJ_DEVICE_CONTROL, IRP_MJ_PNP, IRP_MJ_POWER})
        driver->MajorFunction[m] = dispatch;
    driver->DriverExtension->AddDevice = addDevice;
    return STATUS_SUCCESS;
}

}  // namespace xh::km::test
