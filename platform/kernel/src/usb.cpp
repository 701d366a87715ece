/*
 * Emulates a USB bus: device models plugged into it appear to drivers as physical device objects,
 * and URBs sent there are answered at once or become UsbTransfer objects that finish later. UsbBus
 * owns the Port records; hubDispatch finds the Port from the device object, submitUrb queues
 * transfers in Port::pending, and UsbTransfer::complete takes them off and completes the IRP.
 * Plugging builds and starts a stack; removal waits for open files, frees the Port and starts a
 * waiting successor. The USBD_ and UsbBuild functions prepare URBs on the driver's side.
 */
#include "xhkernel/usb.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "xhkernel/registry.h"
#include "scheduler.h"

namespace xh::km {

// --- the bus's record of a device ---------------------------------------------------------------

struct Pipe {
    // Bit 0x80 of the address gives the direction: 0x81 is endpoint 1 towards the host, 0x02 is
    // endpoint 2 towards the device. submitUrb derives directionIn from it.
    uint8_t endpoint;
    USBD_PIPE_TYPE type;
    USHORT maxPacket;
    UCHAR interval;
};

// A null pdo means that the stack is not built yet, for example because an earlier stack of the
// same instance is still going away. A surprise unplug sets removing and removed together; an
// orderly one sets removed later, in finishRemoval, so that the device still answers while files
// are open.
struct Port {
    PhysicalDeviceInfo info;  // first: the PDO's BusContext points here
    // Not owned: plug stores the caller's address, so the model must outlive the port's use of it.
    UsbDeviceModel* model = nullptr;
    DEVICE_OBJECT* pdo = nullptr;
    std::vector<uint8_t> config;    // copy of the selected configuration descriptor
    std::deque<Pipe> pipes;         // pipe handles point into this (never shrinks)
    // Transfers whose IRP is still owed a completion. UsbTransfer::complete erases the entry and
    // deletes the object, so nothing else may free what is listed here.
    std::vector<UsbTransfer*> pending;
    bool removed = false;   // gone from the bus: transfers fail
    bool removing = false;  // removal started; the stack goes when its last file closes
    LONG busInterfaceRefs = 0;
    // Kept because startStack can run long after plug has returned, when a waiting device finally
    // gets its stack.
    DRIVER_OBJECT* driver = nullptr;  // the function driver of its stack
};

namespace {

constexpr ULONG kHandleTag = poolTag("Usbd");

// Moving info away from the first place in Port would make this cast yield a wrong address without
// any compile error.
Port* portOf(DEVICE_OBJECT* pdo) { return static_cast<Port*>(pdo->BusContext); }

// Walks descriptors of a configuration.
template <typename F>
void forEachDescriptor(const uint8_t* begin, size_t total, F&& f) {
    size_t off = 0;
    // Two bytes must remain, since the length and the type are read from them.
    while (off + 2 <= total) {
        const uint8_t len = begin[off];
        // A length below 2 cannot hold its own header, and 0 would loop forever. A descriptor
        // reaching past the end also stops the walk: with 20 bytes in total, a length of 7 at
        // offset 18 is not passed on.
        if (len < 2 || off + len > total) break;
        if (!f(begin + off)) break;
        off += len;
    }
}

// Fills an interface information record from the configuration and assigns pipe handles.
NTSTATUS fillInterface(Port* port, USBD_INTERFACE_INFORMATION* info) {
    // Looks for the interface descriptor with the requested number and alternate setting, then
    // collects the endpoint descriptors that follow it. The port's copy of the configuration must
    // be in place before the call.
    const uint8_t* cfg = port->config.data();
    bool inside = false, found = false;
    ULONG pipe = 0;
    forEachDescriptor(cfg, port->config.size(), [&](const uint8_t* d) {
        if (d[1] == USB_INTERFACE_DESCRIPTOR_TYPE) {
            auto* id = reinterpret_cast<const USB_INTERFACE_DESCRIPTOR*>(d);
            // The next interface descriptor ends the search, because endpoints after it belong to
            // another interface or another alternate setting.
            if (inside) return false;
            inside = id->bInterfaceNumber == info->InterfaceNumber && id->bAlternateSetting == info->AlternateSetting;
            if (inside) {
                found = true;
                info->Class = id->bInterfaceClass;
                info->SubClass = id->bInterfaceSubClass;
                info->Protocol = id->bInterfaceProtocol;
                // The handle is made from the number, not from an address: interface 0 gets 0x1000
                // and interface 2 gets 0x1002, so it is never null.
                info->InterfaceHandle = reinterpret_cast<USBD_INTERFACE_HANDLE>(uintptr_t(0x1000) + id->bInterfaceNumber);
            }
        } else if (inside && d[1] == USB_ENDPOINT_DESCRIPTOR_TYPE && pipe < info->NumberOfPipes) {
            // NumberOfPipes still holds the room the caller has; endpoints beyond it are skipped
            // instead of being written past the end of Pipes.
            auto* ed = reinterpret_cast<const USB_ENDPOINT_DESCRIPTOR*>(d);
            USBD_PIPE_INFORMATION& p = info->Pipes[pipe++];
            p.EndpointAddress = ed->bEndpointAddress;
            p.MaximumPacketSize = ed->wMaxPacketSize;
            p.Interval = ed->bInterval;
            p.PipeType = static_cast<USBD_PIPE_TYPE>(ed->bmAttributes & USB_ENDPOINT_TYPE_MASK);
            // Appending to a deque leaves the existing elements where they are, so handles given
            // out by earlier selections still point at their Pipe. A vector could move them.
            port->pipes.push_back(Pipe{p.EndpointAddress, p.PipeType, p.MaximumPacketSize, p.Interval});
            p.PipeHandle = &port->pipes.back();
            // A size set by the caller is kept; the select URB builders further down fill it in
            // beforehand.
            if (p.MaximumTransferSize == 0) p.MaximumTransferSize = USBD_DEFAULT_MAXIMUM_TRANSFER_SIZE;
        }
        return true;
    });
    if (!found) return STATUS_INVALID_PARAMETER;
    // Turns the room offered into the number filled: room for 4 pipes and 2 endpoints found gives
    // 2.
    info->NumberOfPipes = pipe;
    return STATUS_SUCCESS;
}

uint8_t* transferBuffer(PVOID buffer, MDL* mdl) {
    // The plain pointer wins when both are given. A request without data has neither and gets
    // null.
    if (buffer) return static_cast<uint8_t*>(buffer);
    if (mdl) return static_cast<uint8_t*>(MmGetSystemAddressForMdlSafe(mdl, NormalPagePriority));
    return nullptr;
}

void setup(UsbTransfer* t, uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint16_t length) {
    // USB sends 16-bit fields low byte first: a value of 0x0203 is stored as 03 in byte 2 and 02
    // in byte 3.
    t->setup[0] = requestType;
    t->setup[1] = request;
    t->setup[2] = static_cast<uint8_t>(value);
    t->setup[3] = static_cast<uint8_t>(value >> 8);
    t->setup[4] = static_cast<uint8_t>(index);
    t->setup[5] = static_cast<uint8_t>(index >> 8);
    t->setup[6] = static_cast<uint8_t>(length);
    t->setup[7] = static_cast<uint8_t>(length >> 8);
}

// The URB status is written before IoCompleteRequest, because the completion side may free or
// reuse both URB and IRP. For the same reason the result is returned from the parameter and not
// read back from the IRP.
NTSTATUS completeNow(IRP* irp, NTSTATUS st, URB* urb = nullptr, USBD_STATUS usbd = USBD_STATUS_SUCCESS) {
    if (urb) urb->UrbHeader.Status = usbd;
    irp->IoStatus.Status = st;
    IoCompleteRequest(irp, 0);
    return st;
}

// A cancel routine is entered with the cancel spin lock held and has to release it with the IRQL
// saved in the IRP. It does not complete the IRP itself: it asks the model to cancel, and the IRP
// ends through UsbTransfer::complete. A null DriverContext means that the transfer has already
// ended.
void cancelTransfer(DEVICE_OBJECT*, IRP* irp) {
    IoReleaseCancelSpinLock(irp->CancelIrql);
    auto* t = static_cast<UsbTransfer*>(irp->Tail.Overlay.DriverContext[0]);
    if (t && t->port->model) t->port->model->cancel(t);
}

// Builds the transfer a URB stands for; null when the URB is handled by the bus itself.
NTSTATUS submitUrb(Port* port, IRP* irp, URB* urb) {
    const USHORT fn = urb->UrbHeader.Function;
    // Tested before the model is used. It also stops a completion routine from queueing new
    // transfers while detach is emptying the pending list.
    if (port->removed) return completeNow(irp, STATUS_NO_SUCH_DEVICE, urb, USBD_STATUS_DEVICE_GONE);
    UsbDeviceModel& model = *port->model;
    // Requests that need no transfer object are answered and completed in this switch; the others
    // leave it through default and are built into a transfer below.
    switch (fn) {
    case URB_FUNCTION_SELECT_CONFIGURATION: {
        auto& sc = urb->UrbSelectConfiguration;
        // A null descriptor asks for the unconfigured state. With the copy emptied, a later
        // SELECT_INTERFACE is refused until a configuration is selected again.
        if (!sc.ConfigurationDescriptor) {
            port->config.clear();
            USBD_STATUS us = model.selectConfiguration(0);
            return completeNow(irp, usbdStatusToNtStatus(us), urb, us);
        }
        auto* cd = sc.ConfigurationDescriptor;
        // wTotalLength also covers the interface and endpoint descriptors behind the header. The
        // copy is needed because SELECT_INTERFACE searches it later, when the driver may have
        // freed its own.
        port->config.assign(reinterpret_cast<uint8_t*>(cd), reinterpret_cast<uint8_t*>(cd) + cd->wTotalLength);
        USBD_STATUS us = model.selectConfiguration(cd->bConfigurationValue);
        if (!USBD_SUCCESS(us)) return completeNow(irp, usbdStatusToNtStatus(us), urb, us);
        // The interface records vary in size and lie one behind the other, so the loop steps by
        // each record's Length. It ends at the descriptor's interface count or at the end of the
        // URB, whichever comes first: one record for a device with two interfaces means one pass.
        auto* info = &sc.Interface;
        const auto* end = reinterpret_cast<const uint8_t*>(urb) + urb->UrbHeader.Length;
        for (UCHAR i = 0; i < cd->bNumInterfaces && reinterpret_cast<const uint8_t*>(info) < end; ++i) {
            if (!NT_SUCCESS(fillInterface(port, info)))
                return completeNow(irp, STATUS_INVALID_PARAMETER, urb, USBD_STATUS_INVALID_PARAMETER);
            model.selectInterface(info->InterfaceNumber, info->AlternateSetting);
            info = reinterpret_cast<USBD_INTERFACE_INFORMATION*>(reinterpret_cast<uint8_t*>(info) + info->Length);
        }
        // The port's own address serves as the configuration handle; SELECT_INTERFACE compares
        // against it to refuse a handle of another device.
        sc.ConfigurationHandle = port;
        return completeNow(irp, STATUS_SUCCESS, urb);
    }
    case URB_FUNCTION_SELECT_INTERFACE: {
        auto& si = urb->UrbSelectInterface;
        if (port->config.empty() || si.ConfigurationHandle != port)
            return completeNow(irp, STATUS_INVALID_PARAMETER, urb, USBD_STATUS_INVALID_PARAMETER);
        // The record type already contains one pipe entry, which is taken off before dividing: a
        // Length with space for three pipes gives 3. The count the driver wrote is overwritten, so
        // Length alone decides how many pipes fillInterface may fill.
        si.Interface.NumberOfPipes = (si.Interface.Length - (sizeof(USBD_INTERFACE_INFORMATION) -
                                                             sizeof(USBD_PIPE_INFORMATION))) /
                                     sizeof(USBD_PIPE_INFORMATION);
        if (!NT_SUCCESS(fillInterface(port, &si.Interface)))
            return completeNow(irp, STATUS_INVALID_PARAMETER, urb, USBD_STATUS_INVALID_PARAMETER);
        USBD_STATUS us = model.selectInterface(si.Interface.InterfaceNumber, si.Interface.AlternateSetting);
        return completeNow(irp, usbdStatusToNtStatus(us), urb, us);
    }
    case URB_FUNCTION_GET_CURRENT_FRAME_NUMBER:
        urb->UrbGetCurrentFrameNumber.FrameNumber = model.currentFrame();
        return completeNow(irp, STATUS_SUCCESS, urb);
    case URB_FUNCTION_ABORT_PIPE:
    case URB_FUNCTION_SYNC_RESET_PIPE_AND_CLEAR_STALL: {
        // The handle is the address of a Pipe that fillInterface gave out; the model is told the
        // endpoint address from it.
        auto* pipe = static_cast<Pipe*>(urb->UrbPipeRequest.PipeHandle);
        if (!pipe) return completeNow(irp, STATUS_INVALID_PARAMETER, urb, USBD_STATUS_INVALID_PIPE_HANDLE);
        USBD_STATUS us = fn == URB_FUNCTION_ABORT_PIPE ? model.abortPipe(pipe->endpoint) : model.resetPipe(pipe->endpoint);
        return completeNow(irp, usbdStatusToNtStatus(us), urb, us);
    }
    default:
        break;
    }

    // Until it is in the pending list, the transfer belongs to this function, so the branches that
    // reject a URB below delete it before completing the IRP.
    auto* t = new UsbTransfer();
    t->urb = urb;
    t->irp = irp;
    t->port = port;
    switch (fn) {
    case URB_FUNCTION_CONTROL_TRANSFER: {
        auto& c = urb->UrbControlTransfer;
        // The driver supplies the whole setup packet here. Bit 7 of its first byte is the
        // direction, set for device to host.
        std::memcpy(t->setup, c.SetupPacket, 8);
        t->directionIn = (c.SetupPacket[0] & 0x80) != 0;
        t->buffer = transferBuffer(c.TransferBuffer, c.TransferBufferMDL);
        t->length = c.TransferBufferLength;
        break;
    }
    case URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE:
    case URB_FUNCTION_GET_DESCRIPTOR_FROM_INTERFACE: {
        auto& d = urb->UrbControlDescriptorRequest;
        // Request 6 is GET_DESCRIPTOR, with the type in the high byte of the value. A device
        // descriptor (type 1, index 0, language 0) with an 18-byte buffer gives the packet 80 06
        // 00 01 00 00 12 00.
        setup(t, fn == URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE ? 0x80 : 0x81, 6,
              static_cast<uint16_t>((d.DescriptorType << 8) | d.Index), d.LanguageId,
              static_cast<uint16_t>(d.TransferBufferLength));
        t->directionIn = true;
        // The buffer may be larger than the descriptor, so a shorter answer counts as normal.
        t->shortOk = true;
        t->buffer = transferBuffer(d.TransferBuffer, d.TransferBufferMDL);
        t->length = d.TransferBufferLength;
        break;
    }
    case URB_FUNCTION_CLEAR_FEATURE_TO_DEVICE:
    case URB_FUNCTION_CLEAR_FEATURE_TO_INTERFACE:
    case URB_FUNCTION_CLEAR_FEATURE_TO_ENDPOINT: {
        auto& f = urb->UrbControlFeatureRequest;
        // The three function codes follow one another, so the difference is the recipient: 0 for
        // device, 1 for interface, 2 for endpoint. Request 1 is CLEAR_FEATURE, which carries no
        // data.
        setup(t, static_cast<uint8_t>(fn - URB_FUNCTION_CLEAR_FEATURE_TO_DEVICE), 1, f.FeatureSelector, f.Index, 0);
        break;
    }
    case URB_FUNCTION_VENDOR_DEVICE:
    case URB_FUNCTION_VENDOR_INTERFACE:
    case URB_FUNCTION_VENDOR_ENDPOINT:
    case URB_FUNCTION_VENDOR_OTHER:
    case URB_FUNCTION_CLASS_DEVICE:
    case URB_FUNCTION_CLASS_INTERFACE:
    case URB_FUNCTION_CLASS_ENDPOINT:
    case URB_FUNCTION_CLASS_OTHER: {
        auto& v = urb->UrbControlVendorClassRequest;
        const bool vendor = fn == URB_FUNCTION_VENDOR_DEVICE || fn == URB_FUNCTION_VENDOR_INTERFACE ||
                            fn == URB_FUNCTION_VENDOR_ENDPOINT || fn == URB_FUNCTION_VENDOR_OTHER;
        // Recipient 0 is the device and stays in place for the two DEVICE functions.
        uint8_t recipient = 0;
        if (fn == URB_FUNCTION_VENDOR_INTERFACE || fn == URB_FUNCTION_CLASS_INTERFACE) recipient = 1;
        if (fn == URB_FUNCTION_VENDOR_ENDPOINT || fn == URB_FUNCTION_CLASS_ENDPOINT) recipient = 2;
        if (fn == URB_FUNCTION_VENDOR_OTHER || fn == URB_FUNCTION_CLASS_OTHER) recipient = 3;
        t->directionIn = (v.TransferFlags & USBD_TRANSFER_DIRECTION_IN) != 0;
        t->shortOk = (v.TransferFlags & USBD_SHORT_TRANSFER_OK) != 0;
        // Joins direction, kind and recipient into the request type byte. A vendor request reading
        // from an interface gives 0x80 | 0x40 | 1 = 0xC1; a class request writing to an endpoint
        // gives 0x20 | 2 = 0x22. The driver's reserved bits are added on top.
        const uint8_t type = static_cast<uint8_t>((t->directionIn ? 0x80 : 0) | (vendor ? 0x40 : 0x20) | recipient |
                                                  v.RequestTypeReservedBits);
        setup(t, type, v.Request, v.Value, v.Index, static_cast<uint16_t>(v.TransferBufferLength));
        t->buffer = transferBuffer(v.TransferBuffer, v.TransferBufferMDL);
        t->length = v.TransferBufferLength;
        break;
    }
    case URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER: {
        auto& b = urb->UrbBulkOrInterruptTransfer;
        auto* pipe = static_cast<Pipe*>(b.PipeHandle);
        if (!pipe) {
            delete t;
            return completeNow(irp, STATUS_INVALID_PARAMETER, urb, USBD_STATUS_INVALID_PIPE_HANDLE);
        }
        // The URB function is the same for both kinds, so the type recorded when the pipe was
        // configured decides. A pipe that is not an interrupt pipe is handled as bulk.
        t->type = pipe->type == UsbdPipeTypeInterrupt ? UsbTransferType::Interrupt : UsbTransferType::Bulk;
        t->endpoint = pipe->endpoint;
        t->directionIn = (pipe->endpoint & 0x80) != 0;
        t->shortOk = (b.TransferFlags & USBD_SHORT_TRANSFER_OK) != 0;
        t->buffer = transferBuffer(b.TransferBuffer, b.TransferBufferMDL);
        t->length = b.TransferBufferLength;
        break;
    }
    case URB_FUNCTION_ISOCH_TRANSFER: {
        auto& i = urb->UrbIsochronousTransfer;
        auto* pipe = static_cast<Pipe*>(i.PipeHandle);
        if (!pipe || i.NumberOfPackets == 0) {
            delete t;
            return completeNow(irp, STATUS_INVALID_PARAMETER, urb, USBD_STATUS_INVALID_PARAMETER);
        }
        t->type = UsbTransferType::Isochronous;
        t->endpoint = pipe->endpoint;
        t->directionIn = (pipe->endpoint & 0x80) != 0;
        t->buffer = transferBuffer(i.TransferBuffer, i.TransferBufferMDL);
        t->length = i.TransferBufferLength;
        t->startFrame = i.StartFrame;
        t->asap = (i.TransferFlags & USBD_START_ISO_TRANSFER_ASAP) != 0;
        t->packetCount = i.NumberOfPackets;
        // Points into the URB itself, not at a copy: complete reads the status of the packets from
        // there to count the errors.
        t->packets = i.IsoPacket;
        break;
    }
    default:
        delete t;
        return completeNow(irp, STATUS_INVALID_PARAMETER, urb, USBD_STATUS_INVALID_URB_FUNCTION);
    }
    // The bookkeeping has to be finished before the model gets the transfer, since complete needs
    // the pending entry and deletes the object. After submit, this function touches neither the
    // transfer nor the IRP.
    urb->UrbHeader.Status = USBD_STATUS_PENDING;
    irp->Tail.Overlay.DriverContext[0] = t;
    port->pending.push_back(t);
    IoMarkIrpPending(irp);
    IoSetCancelRoutine(irp, cancelTransfer);
    // An IRP cancelled before the cancel routine was set would never have that routine called, so
    // the flag is tested again here. Getting the routine back from IoSetCancelRoutine proves that
    // it has not run, and the transfer is then completed here without reaching the model.
    if (irp->Cancel && IoSetCancelRoutine(irp, nullptr)) {
        t->complete(USBD_STATUS_CANCELED, 0);
        // The IRP was marked pending, so this has to be the return value even though the IRP is
        // already completed.
        return STATUS_PENDING;
    }
    model.submit(t);
    return STATUS_PENDING;
}

// Bus interface routines.
void busRef(PVOID c) { InterlockedIncrement(&static_cast<Port*>(c)->busInterfaceRefs); }
// Gives back a reference, including the one that hubDispatch takes for the receiver when it hands
// out the interface.
void busDeref(PVOID c) { InterlockedDecrement(&static_cast<Port*>(c)->busInterfaceRefs); }
void busVersion(PVOID, USBD_VERSION_INFORMATION* v, ULONG* caps) {
    if (v) *v = USBD_VERSION_INFORMATION{0x600, 0x200};
    if (caps) *caps = 0;
}
NTSTATUS busTime(PVOID c, ULONG* frame) {
    auto* p = static_cast<Port*>(c);
    // The model is not asked once the port is removed, and the caller's frame variable stays as it
    // was.
    if (p->removed) return STATUS_NO_SUCH_DEVICE;
    *frame = p->model->currentFrame();
    return STATUS_SUCCESS;
}
NTSTATUS busIsoOut(PVOID, URB*) { return STATUS_NOT_SUPPORTED; }
NTSTATUS busInfo(PVOID, ULONG, PVOID, ULONG*, ULONG*) { return STATUS_NOT_SUPPORTED; }
BOOLEAN busHighSpeed(PVOID c) {
    auto* p = static_cast<Port*>(c);
    // The removed test comes first, so a device that is gone reads as not high speed without a
    // call to its model.
    return !p->removed && p->model->identity().highSpeed;
}

NTSTATUS hubDispatch(DEVICE_OBJECT* pdo, IRP* irp) {
    // The bottom of the device stack: there is no lower driver to pass a request to, so IRPs are
    // completed here, apart from URBs left pending by submitUrb.
    Port* port = portOf(pdo);
    IO_STACK_LOCATION* s = IoGetCurrentIrpStackLocation(irp);
    switch (s->MajorFunction) {
    case IRP_MJ_INTERNAL_DEVICE_CONTROL: {
        const ULONG code = s->Parameters.DeviceIoControl.IoControlCode;
        auto* arg = s->Parameters.Others.Argument1;
        // Handled ahead of the removed test below, because submitUrb also has to write the failure
        // into the URB header.
        if (code == IOCTL_INTERNAL_USB_SUBMIT_URB) {
            if (!arg) return completeNow(irp, STATUS_INVALID_PARAMETER);
            return submitUrb(port, irp, static_cast<URB*>(arg));
        }
        if (port->removed) return completeNow(irp, STATUS_NO_SUCH_DEVICE);
        if (code == IOCTL_INTERNAL_USB_GET_PORT_STATUS) {
            ULONG st = 0;
            NTSTATUS r = port->model->portStatus(&st);
            // The caller may leave out the result pointer here, unlike for the hub count further
            // down.
            if (arg) *static_cast<ULONG*>(arg) = st;
            return completeNow(irp, r);
        }
        if (code == IOCTL_INTERNAL_USB_RESET_PORT) return completeNow(irp, port->model->resetPort());
        if (code == IOCTL_INTERNAL_USB_CYCLE_PORT) return completeNow(irp, port->model->cyclePort());
        if (code == IOCTL_INTERNAL_USB_GET_HUB_COUNT) {
            if (!arg) return completeNow(irp, STATUS_INVALID_PARAMETER);
            *static_cast<ULONG*>(arg) = port->model->hubCount();
            return completeNow(irp, STATUS_SUCCESS);
        }
        return completeNow(irp, STATUS_INVALID_DEVICE_REQUEST);
    }
    case IRP_MJ_PNP:
        if (s->MinorFunction == IRP_MN_QUERY_INTERFACE) {
            auto& q = s->Parameters.QueryInterface;
            if (q.InterfaceType && *q.InterfaceType == USB_BUS_INTERFACE_USBDI_GUID && q.Interface &&
                q.Size >= sizeof(USB_BUS_INTERFACE_USBDI_V1) && q.Version >= USB_BUSIF_USBDI_VERSION_1) {
                auto* bi = reinterpret_cast<USB_BUS_INTERFACE_USBDI_V1*>(q.Interface);
                *bi = USB_BUS_INTERFACE_USBDI_V1{sizeof(USB_BUS_INTERFACE_USBDI_V1), USB_BUSIF_USBDI_VERSION_1, port,
                                                 busRef, busDeref, busVersion, busTime, busIsoOut, busInfo,
                                                 busHighSpeed};
                // The interface is handed over with a reference already taken, as PnP expects; the
                // receiver releases it through busDeref.
                busRef(port);
                return completeNow(irp, STATUS_SUCCESS);
            }
            // For an interface that the bus does not offer, the status already in the IRP goes
            // back unchanged, so the sender can tell that nobody answered.
            return completeNow(irp, irp->IoStatus.Status);
        }
        // Start, remove and the other PnP requests succeed without work here, because UsbBus
        // itself manages the life of the port and its device object.
        return completeNow(irp, STATUS_SUCCESS);
    case IRP_MJ_POWER:
        // As a bus driver does: the child's device power state is recorded once it is set.
        if (s->MinorFunction == IRP_MN_SET_POWER && s->Parameters.Power.Type == DevicePowerState)
            PoSetPowerState(pdo, DevicePowerState, s->Parameters.Power.State);
        // Must come before the completion, after which the IRP may no longer be touched.
        PoStartNextPowerIrp(irp);
        return completeNow(irp, STATUS_SUCCESS);
    default:
        return completeNow(irp, STATUS_INVALID_DEVICE_REQUEST);
    }
}

NTSTATUS hubEntry(DRIVER_OBJECT* d, UNICODE_STRING*) {
    for (auto& f : d->MajorFunction) f = hubDispatch;
    return STATUS_SUCCESS;
}

std::u16string hex4(uint16_t v) {
    static const char16_t digits[] = u"0123456789ABCDEF";
    std::u16string s(4, u'0');
    // Fills from the right, one hex digit per step: 0x1A2B gives B, 2, A, 1 and reads 1A2B. Small
    // values keep their leading zeros, so 5 becomes 0005.
    for (int i = 3; i >= 0; --i, v >>= 4) s[i] = digits[v & 0xF];
    return s;
}

}  // namespace

// Ends a transfer: writes the results to the URB, completes the IRP and deletes the object, so the
// caller must not use the transfer afterwards. It is also reached from detach and from the cancel
// check in submitUrb.
void UsbTransfer::complete(USBD_STATUS status, uint32_t actualLength) {
    KernelEntry e;
    Port* p = port;
    auto it = std::find(p->pending.begin(), p->pending.end(), this);
    if (it == p->pending.end()) {
        Machine::current().report(DiagnosticKind::IrpMisuse, "USB transfer completed twice");
        return;
    }
    p->pending.erase(it);
    // An IRP must not have a cancel routine any more when it is completed.
    IoSetCancelRoutine(irp, nullptr);
    urb->UrbHeader.Status = status;
    if (type == UsbTransferType::Isochronous) {
        ULONG errors = 0;
        // Counts the packets with a failed status: three packets of which one failed give 1. The
        // actualLength argument is not used for isochronous transfers.
        for (uint32_t i = 0; i < packetCount; ++i) errors += !USBD_SUCCESS(packets[i].Status);
        urb->UrbIsochronousTransfer.ErrorCount = errors;
    } else {
        // The length field sits at the same offset in every transfer URB.
        urb->UrbBulkOrInterruptTransfer.TransferBufferLength = std::min(actualLength, length);
    }
    irp->IoStatus.Status = usbdStatusToNtStatus(status);
    irp->IoStatus.Information = 0;
    irp->Tail.Overlay.DriverContext[0] = nullptr;
    // The IRP pointer is saved because the object is deleted before the completion. The driver's
    // completion routine can then submit a new transfer or free the URB with nothing here still
    // relying on the old one.
    IRP* r = irp;
    delete this;
    KIRQL old;
    // Host controller drivers usually complete transfers at this level, so a driver's completion
    // routine has to keep to what is allowed at DISPATCH_LEVEL.
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    IoCompleteRequest(r, 0);
    KeLowerIrql(old);
}

// --- the bus --------------------------------------------------------------------------------

UsbBus::UsbBus(Machine& machine) : machine_(machine) {}

UsbBus::~UsbBus() = default;

// Registers a device and builds its stack at once, or returns STATUS_PENDING if an earlier stack
// of the same instance is still being removed. When pending, the port in out is already valid and
// can be unplugged. If the device object cannot be created or AddDevice fails, out is set to null.
NTSTATUS UsbBus::plug(UsbDeviceModel& model, DRIVER_OBJECT* functionDriver, Port** out) {
    KernelEntry e;
    // The hub driver is loaded with the first device and then shared, since the device objects of
    // the ports are created on it.
    if (!hub_) machine_.io().loadDriver(u"usbhub", hubEntry, &hub_);
    auto port = std::make_unique<Port>();
    const UsbDeviceIdentity id = model.identity();
    // A device without a serial number gets a generated instance name: index 0 gives 5&0&0&1 and
    // index 8 gives 5&0&0&9. The index is advanced only afterwards, for the driver key.
    const std::u16string serial = id.serial.empty() ? u"5&0&0&" + std::u16string(1, u'1' + nextIndex_ % 9) : id.serial;
    port->info.instancePath = u"USB\\VID_" + hex4(id.vendorId) + u"&PID_" + hex4(id.productId) + u"\\" + serial;
    std::u16string idx = hex4(static_cast<uint16_t>(nextIndex_++));
    for (auto& c : idx)
        if (c >= u'A') c = u'0';  // decimal-looking four digits
    port->info.driverKeyName = u"{4d36e96c-e325-11ce-bfc1-08002be10318}\\" + idx;
    port->model = &model;
    port->driver = functionDriver;
    Port* raw = port.get();
    // As the system does: a device instance whose earlier stack is still being removed
    // (handles open on it) gets its stack once that removal has finished.
    const bool waiting = std::any_of(ports_.begin(), ports_.end(), [&](auto& p) {
        return p->removing && p->pdo && p->info.instancePath == raw->info.instancePath;
    });
    // The port has to be in the list before startStack runs, which erases it from there on
    // failure.
    ports_.push_back(std::move(port));
    if (out) *out = raw;
    if (waiting) return STATUS_PENDING;
    return startStack(raw, out);
}

// Builds the device object, the registry keys and the driver stack for a port already in ports_. A
// null out marks a call from finishRemoval: there is no caller to receive a failure, so the model
// is told through detached instead.
NTSTATUS UsbBus::startStack(Port* raw, Port** out) {
    DEVICE_OBJECT* pdo = nullptr;
    DRIVER_OBJECT* functionDriver = raw->driver;
    NTSTATUS st = IoCreateDevice(hub_, 0, nullptr, FILE_DEVICE_BUS_EXTENDER, FILE_AUTOGENERATED_DEVICE_NAME, false, &pdo);
    if (!NT_SUCCESS(st)) {
        if (!out) raw->model->detached();  // a stack that waited: its model hears of it here
        // Erasing frees the port, so raw must not be used after this line; the call to the model
        // comes before it for that reason.
        std::erase_if(ports_, [&](auto& p) { return p.get() == raw; });
        if (out) *out = nullptr;
        return st;
    }
    pdo->BusContext = &raw->info;
    // The initializing flag has to be cleared before AddDevice runs, as Windows does not let a
    // driver attach to a device object that still carries it.
    pdo->Flags = (pdo->Flags & ~DO_DEVICE_INITIALIZING) | DO_POWER_PAGABLE;
    raw->pdo = pdo;
    Registry& reg = machine_.registry();
    // The Driver value under the Enum key names the subkey created under Class, which is how the
    // device's instance key leads to its driver key.
    const std::u16string enumKey = u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\" + raw->info.instancePath;
    reg.createKey(enumKey + u"\\Device Parameters");
    reg.setString(enumKey, u"Driver", raw->info.driverKeyName);
    reg.createKey(u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\" + raw->info.driverKeyName);

    // Without a function driver, or without an AddDevice routine, the physical device is started
    // on its own.
    if (functionDriver && functionDriver->DriverExtension->AddDevice) {
        st = functionDriver->DriverExtension->AddDevice(functionDriver, pdo);
        if (!NT_SUCCESS(st)) {
            // Refuses further transfers first, then withdraws the interfaces while the device
            // object still exists, and deletes that last.
            raw->removed = true;
            machine_.io().dropInterfaces(pdo);
            IoDeleteDevice(pdo);
            if (!out) raw->model->detached();
            std::erase_if(ports_, [&](auto& p) { return p.get() == raw; });
            if (out) *out = nullptr;
            return st;
        }
    }
    static CM_RESOURCE_LIST noResources{0};
    // A failed start is returned, but the port and its stack stay in place; they go away through
    // unplug like those of a started device.
    st = machine_.io().sendPnp(pdo, IRP_MN_START_DEVICE, &noResources);
    return st;
}

// Starts the removal of a device; the last part follows in finishRemoval once its files are
// closed. With surprise set, the device is cut off right away, otherwise it keeps working until
// then.
void UsbBus::unplug(Port* port, bool surprise) {
    KernelEntry e;
    auto it = std::find_if(ports_.begin(), ports_.end(), [&](auto& p) { return p.get() == port; });
    // The search compares addresses only, so a pointer to a port that is already freed is ignored
    // without being read. A second unplug of the same port also ends here.
    if (it == ports_.end() || port->removing) return;
    if (!port->pdo) {
        // Gone again before its stack could start: nothing was built for it.
        port->model->detached();
        ports_.erase(it);
        return;
    }
    // Set before drivers and handle holders are told, so that an unplug called from one of them
    // returns at the test above.
    port->removing = true;
    port->info.removalBegun = true;
    IoManager& io = machine_.io();
    if (surprise) {
        // Comes before the surprise removal request, so the pending transfers have failed and new
        // ones are refused by the time the drivers hear of it.
        detach(port);
        io.sendPnp(port->pdo, IRP_MN_SURPRISE_REMOVAL);
        // The system disables the interfaces of a pulled device and tells the handles' holders.
        io.disableInterfaces(port->pdo);
        io.notifyDevice(port->pdo, IoManager::DeviceNotice::RemoveComplete);
    } else {
        // The handles' holders are asked first, so that they close them; the stack serves
        // them until they do.
        io.sendPnp(port->pdo, IRP_MN_QUERY_REMOVE_DEVICE);
        io.notifyDevice(port->pdo, IoManager::DeviceNotice::QueryRemove);
    }
    // As the system does: the stack keeps serving the handles still open (their requests
    // still reach it); removal follows the close of the last one.
    io.whenFilesClosed(port->pdo, [this, port] { finishRemoval(port); });
}

// Cuts the port off from its model. Both a surprise unplug and finishRemoval call it, and the
// removed flag makes the second call do nothing, so the model is told once.
void UsbBus::detach(Port* port) {
    if (port->removed) return;
    // The order matters: with the flag set first, a completion routine that submits again is
    // refused, and the loop below comes to an end. The loop takes the front afresh each time,
    // because complete erases the entry and may lead to others being completed.
    port->removed = true;
    port->model->detached();
    while (!port->pending.empty()) port->pending.front()->complete(USBD_STATUS_DEVICE_GONE, 0);
}

// Takes down the stack and frees the port. It runs when the last file has closed, or directly from
// unplugAll while files are still open.
void UsbBus::finishRemoval(Port* port) {
    KernelEntry e;
    auto it = std::find_if(ports_.begin(), ports_.end(), [&](auto& p) { return p.get() == port; });
    if (it == ports_.end()) return;
    IoManager& io = machine_.io();
    io.whenFilesClosed(port->pdo, nullptr);  // a teardown removal: nothing is to follow the files
    // In an orderly removal the model is still attached here, so drivers can reach the device
    // while they handle the request; detach follows. After a surprise removal that detach does
    // nothing.
    io.sendPnp(port->pdo, IRP_MN_REMOVE_DEVICE);
    detach(port);
    if (port->pdo->AttachedDevice)
        machine_.report(DiagnosticKind::ObjectMisuse, "function device still attached after removal");
    io.notifyDevice(port->pdo, IoManager::DeviceNotice::RemoveComplete);
    io.dropInterfaces(port->pdo);
    IoDeleteDevice(port->pdo);
    // Copied because erasing the port on the next line frees its strings, and the name is still
    // needed to find a successor.
    const std::u16string instance = port->info.instancePath;
    // Searched again instead of using the iterator from above: the requests and notices in between
    // run other code, and a device plugged in there may have made the vector move its elements.
    ports_.erase(std::find_if(ports_.begin(), ports_.end(), [&](auto& p) { return p.get() == port; }));
    // The same device plugged in meanwhile gets its stack now.
    auto next = std::find_if(ports_.begin(), ports_.end(),
                             [&](auto& p) { return !p->pdo && p->info.instancePath == instance; });
    // Starts the earliest plugged port that waits for this instance. The null out makes a failure
    // go to its model.
    if (next != ports_.end()) startStack(next->get(), nullptr);
}

// Works from the back, where plug appends. A waiting port lies behind the one it waits for and is
// dropped first, so no new stack is started for it during teardown.
void UsbBus::unplugAll() {
    // Teardown: stacks still waiting for their handles are removed now, with a report.
    while (!ports_.empty()) {
        Port* p = ports_.back().get();
        if (!p->pdo) {
            p->model->detached();
            ports_.pop_back();
            continue;
        }
        // After unplug the list is looked at again from the start of the loop: either the port is
        // gone, or it is now marked as removing and is forced out below.
        if (!p->removing) {
            unplug(p, true);
            continue;
        }
        const size_t open = machine_.io().openFiles(p->pdo);
        machine_.report(DiagnosticKind::ObjectMisuse,
                        "device removed at teardown with " + std::to_string(open) + " file(s) still open");
        finishRemoval(p);
    }
}

// Sends the new system state to the devices that have a stack. A failure does not stop the round;
// the last failing status is returned, so success, failure, success gives the failure.
NTSTATUS UsbBus::setSystemPower(SYSTEM_POWER_STATE state) {
    KernelEntry e;
    NTSTATUS result = STATUS_SUCCESS;
    for (auto& p : ports_) {
        if (!p->pdo) continue;
        POWER_STATE ps{};
        ps.SystemState = state;
        NTSTATUS st = machine_.io().sendPower(p->pdo, IRP_MN_SET_POWER, SystemPowerState, ps);
        if (!NT_SUCCESS(st)) result = st;
    }
    return result;
}

DEVICE_OBJECT* UsbBus::physicalDevice(Port* port) const { return port ? port->pdo : nullptr; }

// Leaves out devices whose removal has begun but includes those still waiting for their stack, for
// which physicalDevice returns null.
std::vector<Port*> UsbBus::ports() const {
    std::vector<Port*> v;
    for (auto& p : ports_)
        if (!p->removing) v.push_back(p.get());
    return v;
}

// --- USB client library ---------------------------------------------------------------------

struct USBD_HANDLE_REC {
    DEVICE_OBJECT* target;
    // Memory must be freed with the tag it was allocated with, so the handle carries it for itself
    // and for the URBs made through it.
    ULONG tag;
};

NTSTATUS USBD_CreateHandle(DEVICE_OBJECT*, DEVICE_OBJECT* target, ULONG contractVersion, ULONG tag, USBD_HANDLE* out) {
    // Contract versions below 0x600 are refused, and out is then left untouched.
    if (contractVersion < 0x600) return STATUS_INVALID_PARAMETER;
    auto* h = static_cast<USBD_HANDLE_REC*>(ExAllocatePoolZero(NonPagedPoolNx, sizeof(USBD_HANDLE_REC), tag));
    if (!h) return STATUS_INSUFFICIENT_RESOURCES;
    h->target = target;
    h->tag = tag;
    *out = h;
    return STATUS_SUCCESS;
}

void USBD_CloseHandle(USBD_HANDLE h) {
    // The tag is read from the record before it is freed. URBs allocated with this handle have to
    // be freed first, because USBD_UrbFree reads the tag from it too.
    if (h) ExFreePoolWithTag(h, h->tag);
}

namespace {
URB* allocUrb(USBD_HANDLE h, size_t size) {
    // The memory is zeroed, so fields that a builder does not set start as 0 or null. Without a
    // handle the library's own tag is used.
    return static_cast<URB*>(ExAllocatePoolZero(NonPagedPoolNx, size, h ? h->tag : kHandleTag));
}
}  // namespace

NTSTATUS USBD_UrbAllocate(USBD_HANDLE h, URB** urb) {
    *urb = allocUrb(h, sizeof(URB));
    return *urb ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
}

// Few packets can need less space than a whole URB, so the larger size is allocated while Length
// states the size of the isochronous request itself.
NTSTATUS USBD_IsochUrbAllocate(USBD_HANDLE h, ULONG packets, URB** urb) {
    *urb = allocUrb(h, std::max(sizeof(URB), GET_ISO_URB_SIZE(packets)));
    if (!*urb) return STATUS_INSUFFICIENT_RESOURCES;
    (*urb)->UrbHeader.Length = static_cast<USHORT>(GET_ISO_URB_SIZE(packets));
    (*urb)->UrbHeader.Function = URB_FUNCTION_ISOCH_TRANSFER;
    (*urb)->UrbIsochronousTransfer.NumberOfPackets = packets;
    return STATUS_SUCCESS;
}

// Needs the same handle, or the same null, as the allocation, since the tag is derived from it.
void USBD_UrbFree(USBD_HANDLE h, URB* urb) {
    if (urb) ExFreePoolWithTag(urb, h ? h->tag : kHandleTag);
}

NTSTATUS USBD_AssignUrbToIoStackLocation(USBD_HANDLE, IO_STACK_LOCATION* stack, URB* urb) {
    // Argument1 is where hubDispatch looks for the URB of a submit request.
    stack->Parameters.Others.Argument1 = urb;
    return STATUS_SUCCESS;
}

// Builds a configuration request in two passes over a list that ends with a null
// InterfaceDescriptor: the first adds up the size, the second fills the records. The descriptor is
// stored by address, so it must stay valid until the URB has been processed.
NTSTATUS USBD_SelectConfigUrbAllocateAndBuild(USBD_HANDLE h, USB_CONFIGURATION_DESCRIPTOR* config,
                                              USBD_INTERFACE_LIST_ENTRY* list, URB** out) {
    // The URB type already contains one interface record, which is taken off here so that the loop
    // can add the real size for each interface.
    size_t size = sizeof(URB_SELECT_CONFIGURATION) - sizeof(USBD_INTERFACE_INFORMATION);
    ULONG count = 0;
    for (USBD_INTERFACE_LIST_ENTRY* e = list; e->InterfaceDescriptor; ++e, ++count)
        size += GET_USBD_INTERFACE_SIZE(e->InterfaceDescriptor->bNumEndpoints);
    if (count == 0) return STATUS_INVALID_PARAMETER;
    URB* urb = allocUrb(h, std::max(size, sizeof(URB)));
    if (!urb) return STATUS_INSUFFICIENT_RESOURCES;
    // States the computed size, not the possibly larger allocation, because submitUrb uses it as
    // the end of the interface records.
    urb->UrbHeader.Length = static_cast<USHORT>(size);
    urb->UrbHeader.Function = URB_FUNCTION_SELECT_CONFIGURATION;
    urb->UrbSelectConfiguration.ConfigurationDescriptor = config;
    auto* info = &urb->UrbSelectConfiguration.Interface;
    for (USBD_INTERFACE_LIST_ENTRY* e = list; e->InterfaceDescriptor; ++e) {
        const ULONG pipes = e->InterfaceDescriptor->bNumEndpoints;
        info->Length = static_cast<USHORT>(GET_USBD_INTERFACE_SIZE(pipes));
        info->InterfaceNumber = e->InterfaceDescriptor->bInterfaceNumber;
        info->AlternateSetting = e->InterfaceDescriptor->bAlternateSetting;
        info->NumberOfPipes = pipes;
        for (ULONG p = 0; p < pipes; ++p) info->Pipes[p].MaximumTransferSize = USBD_DEFAULT_MAXIMUM_TRANSFER_SIZE;
        // Lets the driver read its pipe handles through the list after the request. The pointer
        // leads into the URB and is valid only until that is freed.
        e->Interface = info;
        info = reinterpret_cast<USBD_INTERFACE_INFORMATION*>(reinterpret_cast<uint8_t*>(info) + info->Length);
    }
    *out = urb;
    return STATUS_SUCCESS;
}

NTSTATUS USBD_SelectInterfaceUrbAllocateAndBuild(USBD_HANDLE h, USBD_CONFIGURATION_HANDLE configHandle,
                                                 USBD_INTERFACE_LIST_ENTRY* e, URB** out) {
    const ULONG pipes = e->InterfaceDescriptor->bNumEndpoints;
    // The single record inside the type is replaced by one with space for the interface's
    // endpoints.
    const size_t size = sizeof(URB_SELECT_INTERFACE) - sizeof(USBD_INTERFACE_INFORMATION) + GET_USBD_INTERFACE_SIZE(pipes);
    URB* urb = allocUrb(h, std::max(size, sizeof(URB)));
    if (!urb) return STATUS_INSUFFICIENT_RESOURCES;
    urb->UrbHeader.Length = static_cast<USHORT>(size);
    urb->UrbHeader.Function = URB_FUNCTION_SELECT_INTERFACE;
    // Must be the handle returned by the configuration request; submitUrb rejects a different one.
    urb->UrbSelectInterface.ConfigurationHandle = configHandle;
    auto& info = urb->UrbSelectInterface.Interface;
    info.Length = static_cast<USHORT>(GET_USBD_INTERFACE_SIZE(pipes));
    info.InterfaceNumber = e->InterfaceDescriptor->bInterfaceNumber;
    info.AlternateSetting = e->InterfaceDescriptor->bAlternateSetting;
    info.NumberOfPipes = pipes;
    for (ULONG p = 0; p < pipes; ++p) info.Pipes[p].MaximumTransferSize = USBD_DEFAULT_MAXIMUM_TRANSFER_SIZE;
    // Points into the URB, so the pipe handles have to be copied out before the URB is freed.
    e->Interface = &info;
    *out = urb;
    return STATUS_SUCCESS;
}

// Returns the first descriptor of the given type at or after start, or null. As start itself can
// match, a caller looking for the next one has to step past the last result.
USB_COMMON_DESCRIPTOR* USBD_ParseDescriptors(PVOID buffer, ULONG total, PVOID start, LONG type) {
    auto* b = static_cast<uint8_t*>(buffer);
    auto* p = static_cast<uint8_t*>(start);
    while (p + 2 <= b + total) {
        auto* d = reinterpret_cast<USB_COMMON_DESCRIPTOR*>(p);
        // A broken length ends the search, as the position of the next descriptor would be
        // unknown.
        if (d->bLength < 2 || p + d->bLength > b + total) return nullptr;
        if (d->bDescriptorType == type) return d;
        p += d->bLength;
    }
    return nullptr;
}

// Finds the first interface that meets the given criteria, where -1 accepts anything: number 1
// with -1 for the rest returns the first listed setting of interface 1.
USB_INTERFACE_DESCRIPTOR* USBD_ParseConfigurationDescriptorEx(USB_CONFIGURATION_DESCRIPTOR* config, PVOID start,
                                                              LONG number, LONG alt, LONG cls, LONG sub, LONG proto) {
    auto* p = static_cast<uint8_t*>(start);
    auto* end = reinterpret_cast<uint8_t*>(config) + config->wTotalLength;
    while (p < end) {
        auto* d = reinterpret_cast<USB_INTERFACE_DESCRIPTOR*>(
            USBD_ParseDescriptors(config, config->wTotalLength, p, USB_INTERFACE_DESCRIPTOR_TYPE));
        if (!d) return nullptr;
        if ((number == -1 || d->bInterfaceNumber == number) && (alt == -1 || d->bAlternateSetting == alt) &&
            (cls == -1 || d->bInterfaceClass == cls) && (sub == -1 || d->bInterfaceSubClass == sub) &&
            (proto == -1 || d->bInterfaceProtocol == proto))
            return d;
        // Steps over the interface that did not fit; without this the search would find the same
        // one again.
        p = reinterpret_cast<uint8_t*>(d) + d->bLength;
    }
    return nullptr;
}

namespace {

// The transfer part every buffered request record carries.
template <typename Request>
void SetTransfer(Request& r, PVOID buffer, MDL* mdl, ULONG bufferLength, URB* link) {
    // Either the buffer or the MDL is enough; when both are set, transferBuffer takes the buffer.
    r.TransferBuffer = buffer;
    r.TransferBufferMDL = mdl;
    r.TransferBufferLength = bufferLength;
    r.UrbLink = link;
}

}  // namespace

void UsbBuildGetDescriptorRequest(URB* urb, USHORT length, UCHAR type, UCHAR index, USHORT lang, PVOID buffer, MDL* mdl,
                                  ULONG bufferLength, URB* link) {
    // Fills in the fields only, and submitUrb later makes the setup packet from them. The URB
    // status and other fields not named here keep their contents.
    auto& d = urb->UrbControlDescriptorRequest;
    d.Hdr.Function = URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE;
    d.Hdr.Length = length;
    SetTransfer(d, buffer, mdl, bufferLength, link);
    d.DescriptorType = type;
    d.Index = index;
    d.LanguageId = lang;
}

void UsbBuildVendorRequest(URB* urb, USHORT function, USHORT length, ULONG flags, UCHAR reservedBits, UCHAR request,
                           USHORT value, USHORT index, PVOID buffer, MDL* mdl, ULONG bufferLength, URB* link) {
    auto& v = urb->UrbControlVendorClassRequest;
    v.Hdr.Function = function;
    v.Hdr.Length = length;
    v.TransferFlags = flags;
    // These bits are merged into the request type byte by submitUrb, next to direction, kind and
    // recipient.
    v.RequestTypeReservedBits = reservedBits;
    v.Request = request;
    v.Value = value;
    v.Index = index;
    SetTransfer(v, buffer, mdl, bufferLength, link);
}

void UsbBuildFeatureRequest(URB* urb, USHORT function, USHORT feature, USHORT index, URB* link) {
    auto& f = urb->UrbControlFeatureRequest;
    f.Hdr.Function = function;
    // The length is fixed because this request carries no data buffer.
    f.Hdr.Length = sizeof(URB_CONTROL_FEATURE_REQUEST);
    f.FeatureSelector = feature;
    f.Index = index;
    f.UrbLink = link;
}

void UsbBuildInterruptOrBulkTransferRequest(URB* urb, USHORT length, USBD_PIPE_HANDLE pipe, PVOID buffer, MDL* mdl,
                                            ULONG bufferLength, ULONG flags, URB* link) {
    auto& b = urb->UrbBulkOrInterruptTransfer;
    b.Hdr.Function = URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER;
    b.Hdr.Length = length;
    // The direction is taken from the pipe when the URB is submitted, not from the flags given
    // here.
    b.PipeHandle = pipe;
    b.TransferFlags = flags;
    SetTransfer(b, buffer, mdl, bufferLength, link);
}

// Serves both aborting and resetting a pipe; the function code decides which, and a null pipe is
// refused on submission.
void UsbBuildPipeRequest(URB* urb, USHORT function, USBD_PIPE_HANDLE pipe) {
    urb->UrbPipeRequest.Hdr.Function = function;
    urb->UrbPipeRequest.Hdr.Length = sizeof(URB_PIPE_REQUEST);
    urb->UrbPipeRequest.PipeHandle = pipe;
}

}  // namespace xh::km
