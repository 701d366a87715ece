// The simulated XH-LN4 behind the kernel layer's USB stack, driven end to end by a small
// function driver that talks to it only through URBs and internal requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "xhkernel/machine.h"
#include "xhkernel/usb.h"
#include "xhsim/kernel_adapter.h"

namespace xh::km {
namespace {

namespace sim = xh::sim;

// newAsync allocates with this tag and ~Async frees with it, so the two must stay in step.
constexpr ULONG kTag = poolTag("SimT");
constexpr int64_t kUrbTimeoutMs = 1000;

// --- a tiny function driver ------------------------------------------------------------------

struct Fdo {
    // lower is the object this one is attached to; URBs and forwarded IRPs go there.
    DEVICE_OBJECT* self = nullptr;
    DEVICE_OBJECT* lower = nullptr;
    USBD_HANDLE usbd = nullptr;
    // Filled by the interface query in startDevice. It starts zeroed, so a null
    // InterfaceDereference tells the removal code that there is no reference to give back.
    USB_BUS_INTERFACE_USBDI_V1 bus{};
    std::vector<uint8_t> deviceDescriptor;
    // The whole configuration descriptor. The select functions parse it in place and pass on
    // pointers into it, so it must not change while they run.
    std::vector<uint8_t> configuration;
    USBD_CONFIGURATION_HANDLE config = nullptr;
    // Keyed by endpoint address. An endpoint of a nonzero alternate setting gets its entry only
    // after selectAlternate, so select the setting before starting a transfer on it.
    std::map<uint8_t, USBD_PIPE_INFORMATION> pipes;
    NTSTATUS startStatus = STATUS_PENDING;
};

// Counts that outlive a single stack. They sit outside Fdo because removal deletes the Fdo, while
// tests compare the counts across a reconnect; the fixture resets them for each test.
struct DriverLog {
    int adds = 0;
    int starts = 0;
    int surprise = 0;
    int removes = 0;
    Fdo* fdo = nullptr;  // the device object of the current stack
};
DriverLog gDriver;

// The device extension holds just a pointer, because Fdo has C++ members that need a real
// constructor and destructor.
Fdo* fdoOf(DEVICE_OBJECT* d) { return *static_cast<Fdo**>(d->DeviceExtension); }

// The status is returned from st, not read back, because the IRP may no longer exist once it has
// been completed.
NTSTATUS completeIrp(IRP* irp, NTSTATUS st) {
    irp->IoStatus.Status = st;
    IoCompleteRequest(irp, 0);
    return st;
}

// An internal request to the bus, waited for; a request still pending after the time-out
// is cancelled.
NTSTATUS callBus(Fdo& f, ULONG code, PVOID argument, int64_t timeoutMs = kUrbTimeoutMs) {
    IRP* irp = IoAllocateIrp(static_cast<CHAR>(f.lower->StackSize + 1), false);
    if (!irp) return STATUS_INSUFFICIENT_RESOURCES;
    KEVENT done;
    // A notification event stays set, so the second wait below returns at once if the IRP
    // completed in the meantime.
    KeInitializeEvent(&done, NotificationEvent, false);
    IO_STACK_LOCATION* s = IoGetNextIrpStackLocation(irp);
    s->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
    s->Parameters.DeviceIoControl.IoControlCode = code;
    // One helper serves both kinds of request: the argument is the URB for a submit, or the output
    // variable for a port query.
    s->Parameters.Others.Argument1 = argument;
    // The routine is asked for on success, error and cancel alike, since the waits below end only
    // through the event.
    IoSetCompletionRoutine(irp, IoSignalEventCompletion, &done, true, true, true);
    if (IoCallDriver(f.lower, irp) == STATUS_PENDING) {
        LARGE_INTEGER t = relativeMs(timeoutMs);
        if (KeWaitForSingleObject(&done, Executive, KernelMode, false, &t) == STATUS_TIMEOUT) {
            // Cancelling only asks for completion. The wait without a limit is needed because the
            // event lives on this stack frame and the IRP is freed below, so neither may still be
            // in use.
            IoCancelIrp(irp);
            KeWaitForSingleObject(&done, Executive, KernelMode, false, nullptr);
        }
    }
    // The result is taken from the IRP, because the value returned by IoCallDriver may have been
    // no more than STATUS_PENDING.
    NTSTATUS st = irp->IoStatus.Status;
    IoFreeIrp(irp);
    return st;
}

NTSTATUS submitSync(Fdo& f, URB* urb) { return callBus(f, IOCTL_INTERNAL_USB_SUBMIT_URB, urb); }

// Sizes out to the wanted length, uses it as the transfer buffer, then cuts it to the bytes that
// arrived; a failure leaves it empty. The URB can live on the stack because submitSync returns
// only after completion.
NTSTATUS getDescriptor(Fdo& f, UCHAR type, UCHAR index, USHORT language, ULONG length, std::vector<uint8_t>& out) {
    URB urb{};
    out.assign(length, 0);
    UsbBuildGetDescriptorRequest(&urb, sizeof(URB_CONTROL_DESCRIPTOR_REQUEST), type, index, language, out.data(),
                                 nullptr, length, nullptr);
    NTSTATUS st = submitSync(f, &urb);
    out.resize(NT_SUCCESS(st) ? urb.UrbControlDescriptorRequest.TransferBufferLength : 0);
    return st;
}

// Copies the entries, since info lies inside a URB that the caller is about to free. Endpoints
// already known get their new handle and packet size.
void rememberPipes(Fdo& f, const USBD_INTERFACE_INFORMATION* info) {
    for (ULONG p = 0; p < info->NumberOfPipes; ++p) f.pipes[info->Pipes[p].EndpointAddress] = info->Pipes[p];
}

// Every interface at alternate setting 0.
NTSTATUS selectConfiguration(Fdo& f) {
    auto* cd = reinterpret_cast<USB_CONFIGURATION_DESCRIPTOR*>(f.configuration.data());
    // The extra zeroed entry ends the list: five interfaces need six entries, the last with a null
    // descriptor pointer.
    std::vector<USBD_INTERFACE_LIST_ENTRY> list(cd->bNumInterfaces + 1u, USBD_INTERFACE_LIST_ENTRY{});
    // The three -1 arguments accept any class, subclass and protocol, so only the interface number
    // and setting 0 decide the match.
    for (UCHAR i = 0; i < cd->bNumInterfaces; ++i)
        list[i].InterfaceDescriptor = USBD_ParseConfigurationDescriptorEx(cd, cd, i, 0, -1, -1, -1);
    URB* urb = nullptr;
    NTSTATUS st = USBD_SelectConfigUrbAllocateAndBuild(f.usbd, cd, list.data(), &urb);
    if (!NT_SUCCESS(st)) return st;
    st = submitSync(f, urb);
    if (NT_SUCCESS(st)) {
        f.config = urb->UrbSelectConfiguration.ConfigurationHandle;
        // Selecting a configuration makes the earlier pipe handles invalid, so none of them may
        // stay in the map.
        f.pipes.clear();
        // Each Interface pointer was set while the URB was built and points into it, so the pipes
        // are read before USBD_UrbFree. The terminating entry is left out.
        for (size_t i = 0; i + 1 < list.size(); ++i) rememberPipes(f, list[i].Interface);
    }
    USBD_UrbFree(f.usbd, urb);
    return st;
}

NTSTATUS selectAlternate(Fdo& f, UCHAR interfaceNumber, UCHAR alternate) {
    auto* cd = reinterpret_cast<USB_CONFIGURATION_DESCRIPTOR*>(f.configuration.data());
    USBD_INTERFACE_LIST_ENTRY entry{USBD_ParseConfigurationDescriptorEx(cd, cd, interfaceNumber, alternate, -1, -1, -1),
                                    nullptr};
    // A setting that the descriptor does not have ends here, before any URB is built.
    if (!entry.InterfaceDescriptor) return STATUS_INVALID_PARAMETER;
    URB* urb = nullptr;
    NTSTATUS st = USBD_SelectInterfaceUrbAllocateAndBuild(f.usbd, f.config, &entry, &urb);
    if (!NT_SUCCESS(st)) return st;
    st = submitSync(f, urb);
    if (NT_SUCCESS(st)) rememberPipes(f, entry.Interface);
    USBD_UrbFree(f.usbd, urb);
    return st;
}

// Starts from the bottom up: first the lower stack, then the bus interface, the descriptors and
// the configuration. Each step runs only if the one before succeeded, and the first failure
// becomes the result of the start.
NTSTATUS startDevice(Fdo& f, IRP* irp) {
    // The device below must be running before it can take requests. The call comes back with the
    // IRP still in this driver's hands, so it is completed at the end.
    IoForwardIrpSynchronously(f.lower, irp);
    NTSTATUS st = irp->IoStatus.Status;
    // Counts start requests that reached this driver, whether or not they succeed.
    ++gDriver.starts;
    if (NT_SUCCESS(st)) {
        IRP* q = IoAllocateIrp(f.lower->StackSize, false);
        // A PnP request starts out as not supported, so success afterwards means that a driver
        // below really answered it.
        q->IoStatus.Status = STATUS_NOT_SUPPORTED;
        IO_STACK_LOCATION* s = IoGetNextIrpStackLocation(q);
        s->MajorFunction = IRP_MJ_PNP;
        s->MinorFunction = IRP_MN_QUERY_INTERFACE;
        s->Parameters.QueryInterface.InterfaceType = &USB_BUS_INTERFACE_USBDI_GUID;
        s->Parameters.QueryInterface.Size = sizeof(f.bus);
        s->Parameters.QueryInterface.Version = USB_BUSIF_USBDI_VERSION_1;
        s->Parameters.QueryInterface.Interface = reinterpret_cast<INTERFACE*>(&f.bus);
        st = Machine::current().io().callAndWait(f.lower, q);
        IoFreeIrp(q);
    }
    // This is the first URB of the stack, and a device descriptor has a fixed 18 bytes.
    if (NT_SUCCESS(st)) st = getDescriptor(f, USB_DEVICE_DESCRIPTOR_TYPE, 0, 0, 18, f.deviceDescriptor);
    if (NT_SUCCESS(st)) st = getDescriptor(f, USB_CONFIGURATION_DESCRIPTOR_TYPE, 0, 0, 9, f.configuration);
    // The first read gets only the 9-byte header; its bytes 2 and 3 give the length of the whole
    // set.
    if (NT_SUCCESS(st) && f.configuration.size() == 9) {
        // Taken out before the call, because getDescriptor overwrites this same vector.
        const ULONG total = f.configuration[2] | (f.configuration[3] << 8);
        st = getDescriptor(f, USB_CONFIGURATION_DESCRIPTOR_TYPE, 0, 0, total, f.configuration);
    }
    if (NT_SUCCESS(st)) st = selectConfiguration(f);
    f.startStatus = st;
    return completeIrp(irp, st);
}

NTSTATUS dispatch(DEVICE_OBJECT* dev, IRP* irp) {
    Fdo& f = *fdoOf(dev);
    IO_STACK_LOCATION* s = IoGetCurrentIrpStackLocation(irp);
    if (s->MajorFunction == IRP_MJ_POWER) {
        // The lower driver reuses this stack location. No completion routine is set, so the IRP
        // must not be touched after it is passed down.
        IoSkipCurrentIrpStackLocation(irp);
        return PoCallDriver(f.lower, irp);
    }
    if (s->MajorFunction != IRP_MJ_PNP) return completeIrp(irp, STATUS_INVALID_DEVICE_REQUEST);
    switch (s->MinorFunction) {
    case IRP_MN_START_DEVICE:
        return startDevice(f, irp);
    case IRP_MN_SURPRISE_REMOVAL:
        // Only counted here; the request still goes down the stack, and the cleanup waits for the
        // remove request.
        ++gDriver.surprise;
        break;
    case IRP_MN_REMOVE_DEVICE: {
        ++gDriver.removes;
        IoSkipCurrentIrpStackLocation(irp);
        irp->IoStatus.Status = STATUS_SUCCESS;
        // The drivers below handle the removal first. Its status is kept in st, since the IRP is
        // no longer ours when the cleanup below runs.
        NTSTATUS st = IoCallDriver(f.lower, irp);
        // Null if the start failed before the interface was obtained.
        if (f.bus.InterfaceDereference) f.bus.InterfaceDereference(f.bus.BusContext);
        // The handle was made for the attached pair of devices, so it is closed before the detach.
        USBD_CloseHandle(f.usbd);
        IoDetachDevice(f.lower);
        IoDeleteDevice(dev);
        if (gDriver.fdo == &f) gDriver.fdo = nullptr;
        // Comes last because f supplies the handle and the lower device to the steps above.
        delete &f;
        return st;
    }
    default:
        break;
    }
    irp->IoStatus.Status = STATUS_SUCCESS;
    IoSkipCurrentIrpStackLocation(irp);
    return IoCallDriver(f.lower, irp);
}

// Builds one stack layer: the device object, its Fdo, the attachment and the USBD handle. A
// failure at the handle undoes the earlier steps in reverse, so nothing is left attached and the
// adds count stays as it was.
NTSTATUS addDevice(DRIVER_OBJECT* driver, DEVICE_OBJECT* pdo) {
    DEVICE_OBJECT* dev;
    NTSTATUS st = IoCreateDevice(driver, sizeof(Fdo*), nullptr, FILE_DEVICE_UNKNOWN, 0, false, &dev);
    if (!NT_SUCCESS(st)) return st;
    auto* f = new Fdo;
    *static_cast<Fdo**>(dev->DeviceExtension) = f;
    f->self = dev;
    f->lower = IoAttachDeviceToDeviceStack(dev, pdo);
    // This handle is needed by the later calls that build select URBs, so it is made before any
    // start request can arrive.
    st = USBD_CreateHandle(dev, f->lower, USBD_CLIENT_CONTRACT_VERSION_602, kTag, &f->usbd);
    if (!NT_SUCCESS(st)) {
        IoDetachDevice(f->lower);
        IoDeleteDevice(dev);
        delete f;
        return st;
    }
    // A driver must clear this flag itself for a device made in AddDevice; until then nothing can
    // attach above it.
    dev->Flags &= ~DO_DEVICE_INITIALIZING;
    ++gDriver.adds;
    gDriver.fdo = f;
    return STATUS_SUCCESS;
}

NTSTATUS driverEntry(DRIVER_OBJECT* driver, UNICODE_STRING*) {
    driver->MajorFunction[IRP_MJ_PNP] = dispatch;
    driver->MajorFunction[IRP_MJ_POWER] = dispatch;
    driver->DriverExtension->AddDevice = addDevice;
    return STATUS_SUCCESS;
}

// A transfer left running: its URB, the frame the bus was in when it completed and an event.
struct Async {
    // A copy of its own, so that asyncDone can ask for the time without going through the Fdo.
    USB_BUS_INTERFACE_USBDI_V1 bus{};
    IRP* irp = nullptr;
    URB* urb = nullptr;
    std::vector<uint8_t> buffer;
    // The completion routine gets the address of this object, so it must stay where it is until
    // the transfer ends; the helpers return it by unique_ptr for that.
    KEVENT done;
    ULONG completedFrame = 0;

    // Frees without waiting or cancelling, so a test has to see the transfer complete before it
    // lets go of the object.
    ~Async() {
        if (irp) IoFreeIrp(irp);
        if (urb) ExFreePoolWithTag(urb, kTag);
    }
    // Looks at the event without waiting, so simulated time stands still.
    bool completed() { return KeReadStateEvent(&done) != 0; }
    USBD_STATUS status() const { return urb->UrbHeader.Status; }
    NTSTATUS irpStatus() const { return irp->IoStatus.Status; }
    URB_ISOCH_TRANSFER& iso() { return urb->UrbIsochronousTransfer; }
};

NTSTATUS asyncDone(DEVICE_OBJECT*, IRP*, PVOID context) {
    auto* a = static_cast<Async*>(context);
    // The frame is stored before the event is set, so whoever the event wakes finds it filled in.
    a->bus.QueryBusTime(a->bus.BusContext, &a->completedFrame);
    KeSetEvent(&a->done, 0, false);
    // Stops the completion here, which keeps the IRP alive for irpStatus and for ~Async to free.
    return STATUS_MORE_PROCESSING_REQUIRED;
}

std::unique_ptr<Async> newAsync(Fdo& f, size_t urbSize, size_t bufferSize) {
    auto a = std::make_unique<Async>();
    a->bus = f.bus;
    // At least a full URB, because the code reaches the block through that union; an isochronous
    // URB with many packets needs more.
    a->urb = static_cast<URB*>(ExAllocatePoolZero(NonPagedPoolNx, std::max(urbSize, sizeof(URB)), kTag));
    a->buffer.assign(bufferSize, 0);
    KeInitializeEvent(&a->done, NotificationEvent, false);
    return a;
}

void send(Fdo& f, Async& a) {
    a.irp = IoAllocateIrp(static_cast<CHAR>(f.lower->StackSize + 1), false);
    IO_STACK_LOCATION* s = IoGetNextIrpStackLocation(a.irp);
    s->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
    s->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_URB;
    USBD_AssignUrbToIoStackLocation(f.usbd, s, a.urb);
    IoSetCompletionRoutine(a.irp, asyncDone, &a, true, true, true);
    // The return value is not needed. A transfer may complete inside this call or much later, and
    // either way asyncDone records it.
    IoCallDriver(f.lower, a.irp);
}

// The size of data sets the request length in both directions. For an IN endpoint its contents are
// just room to be overwritten.
std::unique_ptr<Async> bulk(Fdo& f, uint8_t endpoint, std::vector<uint8_t> data) {
    auto a = newAsync(f, sizeof(URB_BULK_OR_INTERRUPT_TRANSFER), data.size());
    // The vector must be in place before the URB takes its address and size.
    a->buffer = std::move(data);
    const bool in = (endpoint & USB_ENDPOINT_DIRECTION_MASK) != 0;
    // The short transfer flag lets an IN request succeed with less than it asked for, such as a
    // 64-byte read that gets one 4-byte event.
    UsbBuildInterruptOrBulkTransferRequest(a->urb, sizeof(URB_BULK_OR_INTERRUPT_TRANSFER), f.pipes[endpoint].PipeHandle,
                                           a->buffer.data(), nullptr, static_cast<ULONG>(a->buffer.size()),
                                           in ? USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK : 0, nullptr);
    send(f, *a);
    return a;
}

// OUT: packets of `packetBytes` each, their lengths given only by the offsets.
std::unique_ptr<Async> isoOut(Fdo& f, uint8_t endpoint, const std::vector<uint8_t>& data, ULONG packetBytes) {
    // data should hold a whole number of packets, since the count is rounded down.
    const ULONG packets = static_cast<ULONG>(data.size() / packetBytes);
    auto a = newAsync(f, GET_ISO_URB_SIZE(packets), 0);
    a->buffer = data;
    auto& i = a->iso();
    i.Hdr.Length = static_cast<USHORT>(GET_ISO_URB_SIZE(packets));
    i.Hdr.Function = URB_FUNCTION_ISOCH_TRANSFER;
    i.PipeHandle = f.pipes[endpoint].PipeHandle;
    i.TransferFlags = USBD_START_ISO_TRANSFER_ASAP;
    i.TransferBufferLength = static_cast<ULONG>(a->buffer.size());
    i.TransferBuffer = a->buffer.data();
    i.NumberOfPackets = packets;
    // Packet k ends where packet k + 1 begins, and the last one ends at TransferBufferLength.
    for (ULONG k = 0; k < packets; ++k) i.IsoPacket[k].Offset = k * packetBytes;
    send(f, *a);
    return a;
}

// IN: packets of one maximum packet each; startFrame 0 with asap.
std::unique_ptr<Async> isoIn(Fdo& f, uint8_t endpoint, ULONG packets, bool asap, ULONG startFrame = 0) {
    // Comes from the currently selected setting, so the alternate setting must be chosen before
    // this call.
    const ULONG room = f.pipes[endpoint].MaximumPacketSize;
    auto a = newAsync(f, GET_ISO_URB_SIZE(packets), size_t(packets) * room);
    auto& i = a->iso();
    i.Hdr.Length = static_cast<USHORT>(GET_ISO_URB_SIZE(packets));
    i.Hdr.Function = URB_FUNCTION_ISOCH_TRANSFER;
    i.PipeHandle = f.pipes[endpoint].PipeHandle;
    i.TransferFlags = USBD_TRANSFER_DIRECTION_IN | (asap ? USBD_START_ISO_TRANSFER_ASAP : 0);
    i.TransferBufferLength = static_cast<ULONG>(a->buffer.size());
    i.TransferBuffer = a->buffer.data();
    // Used as given when asap is false; it must then name a frame still to come.
    i.StartFrame = startFrame;
    i.NumberOfPackets = packets;
    // Each packet has its own full-size slot. Shorter packets leave gaps, so the data of packet k
    // starts at k * room and runs for its Length.
    for (ULONG k = 0; k < packets; ++k) i.IsoPacket[k].Offset = k * room;
    send(f, *a);
    return a;
}

ULONG frameNumber(Fdo& f) {
    URB urb{};
    urb.UrbHeader.Function = URB_FUNCTION_GET_CURRENT_FRAME_NUMBER;
    urb.UrbHeader.Length = sizeof(URB_GET_CURRENT_FRAME_NUMBER);
    EXPECT_EQ(submitSync(f, &urb), STATUS_SUCCESS);
    return urb.UrbGetCurrentFrameNumber.FrameNumber;
}

// Serves both the abort and the reset, which need nothing but the pipe handle.
NTSTATUS pipeRequest(Fdo& f, USHORT function, uint8_t endpoint) {
    URB urb{};
    UsbBuildPipeRequest(&urb, function, f.pipes[endpoint].PipeHandle);
    return submitSync(f, &urb);
}

// --- fixture ---------------------------------------------------------------------------------

struct KernelSim : ::testing::Test {
    KernelSim() {
        // Each diagnostic from the machine is collected, and TearDown fails the test if there was
        // one.
        machine.setDiagnosticHook([this](const Diagnostic& d) { diagnostics.push_back(d.message); });
        gDriver = DriverLog{};
    }

    void plug(sim::DeviceConfig config = {}, sim::BusConfig busConfig = {}) {
        s = std::make_unique<sim::KernelSimulation>(machine, std::move(config), busConfig);
        EXPECT_EQ(machine.io().loadDriver(u"simtest", driverEntry, &driver), STATUS_SUCCESS);
        // The stack is built and started inside this call, so startStatus is final when it
        // returns.
        ASSERT_EQ(s->usb.plug(driver), STATUS_SUCCESS);
        ASSERT_NE(gDriver.fdo, nullptr);
        ASSERT_EQ(gDriver.fdo->startStatus, STATUS_SUCCESS);
    }
    // Looked up afresh on each call, because a reconnect creates a new Fdo; do not keep the
    // reference across a removal.
    Fdo& fdo() { return *gDriver.fdo; }

    void TearDown() override {
        EXPECT_TRUE(machine.shutdown().empty());
        // front() is evaluated only when the check fails, and then the list has at least one
        // entry.
        EXPECT_TRUE(diagnostics.empty()) << diagnostics.front();
    }

    Machine machine;
    std::vector<std::string> diagnostics;
    DRIVER_OBJECT* driver = nullptr;
    // Declared after machine so that it is destroyed before the machine it was built on.
    std::unique_ptr<sim::KernelSimulation> s;
};

// --- tests -----------------------------------------------------------------------------------

TEST_F(KernelSim, StartReadsTheConfiguredDescriptorsAndSelectsTheConfiguration) {
    plug();
    const sim::DescriptorSet& d = s->device.descriptors();
    EXPECT_EQ(fdo().deviceDescriptor, d.device);
    EXPECT_EQ(fdo().configuration, d.configuration);
    EXPECT_TRUE(fdo().bus.IsDeviceHighSpeed(fdo().bus.BusContext));
    EXPECT_TRUE(s->device.configured());
    EXPECT_EQ(s->log.controls(0x00, 9).size(), 1u);  // SET_CONFIGURATION, no SET_INTERFACE for setting 0
    EXPECT_TRUE(s->log.controls(0x01, 11).empty());
    EXPECT_TRUE(fdo().pipes.count(sim::kEpMidiIn));

    // The product string; a short buffer gets the start of it.
    const UCHAR iProduct = d.device[15];
    std::vector<uint8_t> text;
    ASSERT_EQ(getDescriptor(fdo(), USB_STRING_DESCRIPTOR_TYPE, iProduct, 0x0409, 255, text), STATUS_SUCCESS);
    EXPECT_EQ(text, sim::stringDescriptor(s->device.config().product));
    // Four bytes hold the length, the type and one character, while the length byte still gives
    // the full size.
    ASSERT_EQ(getDescriptor(fdo(), USB_STRING_DESCRIPTOR_TYPE, iProduct, 0x0409, 4, text), STATUS_SUCCESS);
    ASSERT_EQ(text.size(), 4u);
    EXPECT_EQ(text[0], sim::stringDescriptor(s->device.config().product).size());
    EXPECT_EQ(text[2], 'T');

    // The stack is named after the device's identity.
    DEVICE_OBJECT* pdo = s->usb.physicalDevice();
    ASSERT_NE(pdo, nullptr);
    // The serial number is the last part of the instance path, hence the backslash in front of it.
    EXPECT_NE(static_cast<PhysicalDeviceInfo*>(pdo->BusContext)->instancePath.find(u"\\XH4-000001"),
              std::u16string::npos);
}

TEST_F(KernelSim, HighSpeedIsochronousInCompletesOneFrameAfterItsStartFrame) {
    plug();
    ASSERT_EQ(selectAlternate(fdo(), sim::kIfCapture, 1), STATUS_SUCCESS);
    EXPECT_EQ(s->device.alternateSetting(sim::kIfCapture), 1);
    const sim::AltSetting* alt = s->device.descriptors().find(sim::kIfCapture, 1);
    ASSERT_NE(alt, nullptr);
    const ULONG frameBytes = alt->channels * alt->subslot;

    // The frame number follows the machine's time.
    const ULONG f0 = frameNumber(fdo());
    machine.runFor(10);
    EXPECT_EQ(frameNumber(fdo()), f0 + 10);

    // The bus is now at f0 + 10, so the transfer starts three frames ahead and has time to be
    // queued.
    const ULONG start = f0 + 13;
    // At high speed a packet goes out every 125 microseconds, so eight packets fill exactly one 1
    // ms frame.
    auto first = isoIn(fdo(), sim::kEpCapture, 8, false, start);
    auto second = isoIn(fdo(), sim::kEpCapture, 8, true);  // right after the first
    LARGE_INTEGER limit = relativeMs(20);
    // Simulated time moves on during the wait. The second transfer is queued behind the first, so
    // its end implies the end of both.
    ASSERT_EQ(KeWaitForSingleObject(&second->done, Executive, KernelMode, false, &limit), STATUS_SUCCESS);
    ASSERT_TRUE(first->completed());

    for (Async* a : {first.get(), second.get()}) {
        EXPECT_EQ(a->status(), USBD_STATUS_SUCCESS);
        EXPECT_EQ(a->irpStatus(), STATUS_SUCCESS);
        EXPECT_EQ(a->iso().ErrorCount, 0u);
        for (ULONG k = 0; k < 8; ++k) {
            EXPECT_EQ(a->iso().IsoPacket[k].Status, USBD_STATUS_SUCCESS);
            EXPECT_EQ(a->iso().IsoPacket[k].Length, 6 * frameBytes) << "packet " << k;  // 48 kHz / 8000
        }
    }
    EXPECT_EQ(first->iso().StartFrame, start);
    // The last of the eight packets ends with the start frame, so completion falls in the next
    // one. The second transfer follows without a gap, one frame later throughout.
    EXPECT_EQ(first->completedFrame, start + 1);
    EXPECT_EQ(second->iso().StartFrame, start + 1);
    EXPECT_EQ(second->completedFrame, start + 2);
    // Two transfers of eight packets with six audio frames each give 96.
    EXPECT_EQ(s->device.captureFramesDelivered(), 2u * 8 * 6);
    // The capture ramp reached the buffer: not all silence.
    EXPECT_NE(std::count(first->buffer.begin(), first->buffer.begin() + 6 * frameBytes, 0), 6 * frameBytes);
}

TEST_F(KernelSim, IsochronousOutPacketsAreSizedByTheirOffsets) {
    plug();
    ASSERT_EQ(selectAlternate(fdo(), sim::kIfPlayback, 1), STATUS_SUCCESS);
    const sim::AltSetting* alt = s->device.descriptors().find(sim::kIfPlayback, 1);
    ASSERT_NE(alt, nullptr);
    // Six audio frames per packet is 48 kHz divided by 8000 packets a second.
    const ULONG packetBytes = 6 * alt->channels * alt->subslot;
    std::vector<uint8_t> data(8 * packetBytes);
    // Neighbouring bytes differ and the pattern repeats only after 256 bytes, so a lost or shifted
    // byte shows up in the comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
    auto a = isoOut(fdo(), sim::kEpPlayback, data, packetBytes);
    LARGE_INTEGER limit = relativeMs(5);
    ASSERT_EQ(KeWaitForSingleObject(&a->done, Executive, KernelMode, false, &limit), STATUS_SUCCESS);
    EXPECT_EQ(a->status(), USBD_STATUS_SUCCESS);
    EXPECT_EQ(a->iso().ErrorCount, 0u);
    EXPECT_EQ(s->device.playbackReceived(), data);
}

TEST_F(KernelSim, PendingBulkInEndsAsCancelledWhenCancelledOrItsPipeIsAborted) {
    plug();
    auto read = bulk(fdo(), sim::kEpMidiIn, std::vector<uint8_t>(64));
    machine.runFor(5);
    ASSERT_FALSE(read->completed());  // nothing to send: the device answers NAK
    EXPECT_EQ(s->usb.pendingTransfers(), 1u);
    // No time passes between the cancel and the check, so the transfer has to complete within the
    // cancel itself.
    IoCancelIrp(read->irp);
    ASSERT_TRUE(read->completed());
    EXPECT_EQ(read->status(), USBD_STATUS_CANCELED);
    EXPECT_EQ(read->irpStatus(), STATUS_CANCELLED);

    auto again = bulk(fdo(), sim::kEpMidiIn, std::vector<uint8_t>(64));
    machine.runFor(2);
    // The aborted read must be complete by the time this request returns, again without running
    // the machine.
    EXPECT_EQ(pipeRequest(fdo(), URB_FUNCTION_ABORT_PIPE, sim::kEpMidiIn), STATUS_SUCCESS);
    ASSERT_TRUE(again->completed());
    EXPECT_EQ(again->status(), USBD_STATUS_CANCELED);
    EXPECT_EQ(s->usb.pendingTransfers(), 0u);

    // A read that finds data completes with it.
    s->device.sendMidi(0, {0x90, 0x40, 0x7F});
    auto data = bulk(fdo(), sim::kEpMidiIn, std::vector<uint8_t>(64));
    machine.runFor(2);
    ASSERT_TRUE(data->completed());
    EXPECT_EQ(data->status(), USBD_STATUS_SUCCESS);
    // A USB MIDI event is one header byte and three MIDI bytes, so the status byte 0x90 lands at
    // index 1.
    ASSERT_EQ(data->urb->UrbBulkOrInterruptTransfer.TransferBufferLength, 4u);
    EXPECT_EQ(data->buffer[1], 0x90);
}

TEST_F(KernelSim, InjectedStallsArriveAsStall) {
    plug();
    // A vendor request the device stalls.
    s->device.stallRequest(sim::kTypeVendor, sim::kVrClockIndex);
    URB urb{};
    // A marker other than the expected answer, so a read that succeeds without writing anything is
    // noticed.
    uint8_t clock[1] = {0xEE};
    // Captures urb by reference, so the USB status can be read from its header after the call.
    auto readClock = [&] {
        UsbBuildVendorRequest(&urb, URB_FUNCTION_VENDOR_DEVICE, sizeof(URB_CONTROL_VENDOR_OR_CLASS_REQUEST),
                              USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK, 0, sim::kVrClockIndex, 0, 0, clock,
                              nullptr, sizeof clock, nullptr);
        return submitSync(fdo(), &urb);
    };
    // The IRP carries only a general failure; the URB header tells that it was a stall.
    EXPECT_EQ(readClock(), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(urb.UrbHeader.Status, USBD_STATUS_STALL_PID);
    s->device.stallRequest(sim::kTypeVendor, sim::kVrClockIndex, false);
    EXPECT_EQ(readClock(), STATUS_SUCCESS);
    EXPECT_EQ(clock[0], 0);

    // The stack's own SET_INTERFACE meets bus faults too: the select request fails.
    s->bus.addFault({sim::FaultKind::Stall, 0, 11});
    EXPECT_EQ(selectAlternate(fdo(), sim::kIfCapture, 1), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(s->device.alternateSetting(sim::kIfCapture), 0);
    s->bus.clearFaults();

    // A bulk endpoint stalled by the bus stays halted until its pipe is reset.
    s->bus.addFault({sim::FaultKind::Stall, sim::kEpMidiOut});
    const std::vector<uint8_t> note = {0x09, 0x90, 0x3C, 0x64};
    auto out = bulk(fdo(), sim::kEpMidiOut, note);
    machine.runFor(1);
    ASSERT_TRUE(out->completed());
    EXPECT_EQ(out->status(), USBD_STATUS_STALL_PID);
    // The pipe is halted, so this transfer is refused inside the send and the machine does not
    // have to run.
    auto refused = bulk(fdo(), sim::kEpMidiOut, note);
    ASSERT_TRUE(refused->completed());
    EXPECT_TRUE(USBD_HALTED(refused->status()));
    EXPECT_EQ(pipeRequest(fdo(), URB_FUNCTION_SYNC_RESET_PIPE_AND_CLEAR_STALL, sim::kEpMidiOut), STATUS_SUCCESS);
    // Goes through with no call to clearFaults: the fault struck once, and only the halt had to be
    // cleared.
    auto sent = bulk(fdo(), sim::kEpMidiOut, note);
    machine.runFor(1);
    ASSERT_TRUE(sent->completed());
    EXPECT_EQ(sent->status(), USBD_STATUS_SUCCESS);
    // One note in the log: neither the stalled transfer nor the refused one reached it.
    EXPECT_EQ(s->log.midiBytes(sim::kEpMidiOut, 0), (std::vector<uint8_t>{0x90, 0x3C, 0x64}));
}

TEST_F(KernelSim, RemovalCompletesPendingTransfersAndReconnectStartsTheStackAgain) {
    plug();
    ASSERT_EQ(selectAlternate(fdo(), sim::kIfCapture, 1), STATUS_SUCCESS);
    auto read = bulk(fdo(), sim::kEpMidiIn, std::vector<uint8_t>(64));
    // Starts 100 frames ahead, so it is still waiting when the device is pulled 3 ms later.
    auto iso = isoIn(fdo(), sim::kEpCapture, 8, false, frameNumber(fdo()) + 100);
    machine.runFor(3);
    ASSERT_FALSE(read->completed());
    ASSERT_FALSE(iso->completed());

    s->usb.surpriseRemove();
    for (Async* a : {read.get(), iso.get()}) {
        ASSERT_TRUE(a->completed());
        EXPECT_EQ(a->status(), USBD_STATUS_DEVICE_GONE);
        EXPECT_EQ(a->irpStatus(), STATUS_NO_SUCH_DEVICE);
    }
    // None of the eight packets ran, and each one counts as an error.
    EXPECT_EQ(iso->iso().ErrorCount, 8u);
    EXPECT_EQ(iso->iso().IsoPacket[0].Status, USBD_STATUS_DEVICE_GONE);
    EXPECT_EQ(gDriver.surprise, 1);
    EXPECT_EQ(gDriver.removes, 1);
    EXPECT_FALSE(s->usb.plugged());
    EXPECT_EQ(s->usb.pendingTransfers(), 0u);

    ASSERT_EQ(s->usb.reconnect(), STATUS_SUCCESS);
    EXPECT_EQ(gDriver.starts, 2);
    ASSERT_NE(gDriver.fdo, nullptr);
    EXPECT_EQ(gDriver.fdo->startStatus, STATUS_SUCCESS);
    EXPECT_TRUE(s->device.configured());
    // The setting chosen before the removal is gone, because the new stack selected the
    // configuration afresh.
    EXPECT_EQ(s->device.alternateSetting(sim::kIfCapture), 0);

    // The same from the bus's own fault scripting: the stack follows on a system thread.
    auto gone = bulk(fdo(), sim::kEpMidiIn, std::vector<uint8_t>(64));
    s->bus.surpriseRemove();
    ASSERT_TRUE(gone->completed());
    EXPECT_EQ(gone->status(), USBD_STATUS_DEVICE_GONE);
    // The transfer ends with the bus event, but the stack comes down only when the machine runs
    // its thread.
    EXPECT_TRUE(s->usb.plugged());
    machine.runFor(1);
    EXPECT_FALSE(s->usb.plugged());
    EXPECT_EQ(gDriver.surprise, 2);
    s->bus.reconnect();
    machine.runFor(10);
    ASSERT_TRUE(s->usb.plugged());
    EXPECT_EQ(gDriver.starts, 3);
    ASSERT_NE(gDriver.fdo, nullptr);
    EXPECT_EQ(gDriver.fdo->startStatus, STATUS_SUCCESS);

    // An orderly removal of the stack forgets what the device still holds: device gone.
    auto late = bulk(fdo(), sim::kEpMidiIn, std::vector<uint8_t>(64));
    s->usb.unplug(false);
    ASSERT_TRUE(late->completed());
    // This is the third removal, after the surprise one and the one scripted on the bus.
    EXPECT_EQ(late->status(), USBD_STATUS_DEVICE_GONE);
    EXPECT_EQ(gDriver.removes, 3);
}

TEST_F(KernelSim, PortRequestsResetAndCycleTheSimulatedPort) {
    sim::BusConfig busConfig;
    // The hub count comes from the bus configuration, so the query below can be compared with a
    // known number.
    busConfig.hubCount = 2;
    plug({}, busConfig);
    ULONG value = 0;
    EXPECT_EQ(callBus(fdo(), IOCTL_INTERNAL_USB_GET_HUB_COUNT, &value), STATUS_SUCCESS);
    EXPECT_EQ(value, 2u);
    EXPECT_EQ(callBus(fdo(), IOCTL_INTERNAL_USB_GET_PORT_STATUS, &value), STATUS_SUCCESS);
    EXPECT_EQ(value, USBD_PORT_CONNECTED | USBD_PORT_ENABLED);

    // A disabled port fails transfers until a reset; the reset leaves the device unconfigured.
    s->bus.disablePort();
    EXPECT_EQ(callBus(fdo(), IOCTL_INTERNAL_USB_GET_PORT_STATUS, &value), STATUS_SUCCESS);
    EXPECT_EQ(value, USBD_PORT_CONNECTED);
    auto read = bulk(fdo(), sim::kEpMidiIn, std::vector<uint8_t>(64));
    // A disabled port fails the transfer at once, without any time passing.
    ASSERT_TRUE(read->completed());
    EXPECT_EQ(read->status(), USBD_STATUS_DEV_NOT_RESPONDING);
    EXPECT_EQ(callBus(fdo(), IOCTL_INTERNAL_USB_RESET_PORT, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(callBus(fdo(), IOCTL_INTERNAL_USB_GET_PORT_STATUS, &value), STATUS_SUCCESS);
    EXPECT_EQ(value, USBD_PORT_CONNECTED | USBD_PORT_ENABLED);
    EXPECT_FALSE(s->device.configured());
    // The reset dropped the configuration, so it is selected again; this also replaces the pipe
    // handles.
    EXPECT_EQ(selectConfiguration(fdo()), STATUS_SUCCESS);
    EXPECT_TRUE(s->device.configured());

    // A cycle removes the stack and plugs it again once the request has returned.
    auto pending = bulk(fdo(), sim::kEpMidiIn, std::vector<uint8_t>(64));
    EXPECT_EQ(callBus(fdo(), IOCTL_INTERNAL_USB_CYCLE_PORT, nullptr), STATUS_SUCCESS);
    ASSERT_TRUE(pending->completed());
    EXPECT_EQ(pending->status(), USBD_STATUS_CANCELED);
    // Still 1: the request only cancels the transfer and returns. The removal and the second start
    // happen while the machine runs below.
    EXPECT_EQ(gDriver.starts, 1);
    machine.runFor(10);
    EXPECT_EQ(s->bus.cycleCount(), 1u);
    EXPECT_EQ(gDriver.surprise, 1);
    EXPECT_EQ(gDriver.starts, 2);
    EXPECT_EQ(s->usb.plugCount(), 2u);
    ASSERT_NE(gDriver.fdo, nullptr);
    EXPECT_EQ(gDriver.fdo->startStatus, STATUS_SUCCESS);
}

TEST_F(KernelSim, ShutdownWithAPortCycleInFlightLeavesNothingBehind) {
    plug();
    auto pending = bulk(fdo(), sim::kEpMidiIn, std::vector<uint8_t>(64));
    s->bus.cyclePort();
    // Completed already, so the Async can be destroyed at the end of the test body, which comes
    // before TearDown.
    EXPECT_TRUE(pending->completed());
    // TearDown shuts the machine down before the stack has followed the port.
}

TEST_F(KernelSim, FullSpeedIsochronousInMovesOnePacketAMillisecond) {
    plug(sim::DeviceConfig::uac1FullSpeed());
    EXPECT_FALSE(fdo().bus.IsDeviceHighSpeed(fdo().bus.BusContext));
    ASSERT_EQ(selectAlternate(fdo(), sim::kIfCapture, 1), STATUS_SUCCESS);
    const ULONG start = frameNumber(fdo()) + 2;
    auto a = isoIn(fdo(), sim::kEpCapture, 4, false, start);
    LARGE_INTEGER limit = relativeMs(20);
    ASSERT_EQ(KeWaitForSingleObject(&a->done, Executive, KernelMode, false, &limit), STATUS_SUCCESS);
    EXPECT_EQ(a->status(), USBD_STATUS_SUCCESS);
    // One packet per 1 ms frame, so four packets take four frames; at high speed eight fit into
    // one.
    EXPECT_EQ(a->completedFrame, start + 4);
    const sim::AltSetting* alt = s->device.descriptors().find(sim::kIfCapture, 1);
    const ULONG frameBytes = alt->channels * alt->subslot;
    for (ULONG k = 0; k < 4; ++k) {  // 44.1 frames a millisecond
        const ULONG n = a->iso().IsoPacket[k].Length;
        // The length must be whole audio frames, so 44.1 is reached on average, for example by
        // nine packets of 44 and one of 45.
        EXPECT_TRUE(n == 44 * frameBytes || n == 45 * frameBytes) << n;
    }
}

}  // namespace
}  // namespace xh::km
