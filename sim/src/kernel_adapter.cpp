/*
 * Joins a simulated USB device and its bus to a simulated kernel machine, so that a driver running
 * there can use the device. A kernel timer advances the bus to machine time; submit() copies a
 * kernel transfer into a pooled Record for the bus, and onComplete() carries the result back. Port
 * events start a system thread that removes or plugs the driver stack to match the port. plug()
 * has to come first, because reconnect() and that thread reuse the driver it stores.
 */
#include "xhsim/kernel_adapter.h"

#include "xhkernel/ob.h"
#include "xhplat/text.h"

namespace xh::sim {

namespace {

constexpr uint8_t kSetConfiguration = 9;
constexpr uint8_t kSetInterface = 11;

// The number passes through unchanged, so the UsbStatus values must be USBD_STATUS codes.
km::USBD_STATUS usbd(UsbStatus s) { return static_cast<km::USBD_STATUS>(static_cast<uint32_t>(s)); }

EndpointType endpointType(km::UsbTransferType t) {
    switch (t) {
    case km::UsbTransferType::Isochronous: return EndpointType::Isochronous;
    case km::UsbTransferType::Bulk: return EndpointType::Bulk;
    case km::UsbTransferType::Interrupt: return EndpointType::Interrupt;
    case km::UsbTransferType::Control: break;
    }
    return EndpointType::Control;
}

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

// Machine time counts in units of 100 ns.
uint64_t MachineClock::nowNs() const { return static_cast<uint64_t>(machine_.now()) * 100; }

KernelUsbDevice::KernelUsbDevice(km::Machine& machine, Xhln4Device& device, Bus& bus)
    : machine_(machine), device_(device), bus_(bus) {
    // The listener captures this, which is why the destructor takes it off again.
    bus_.setPortListener([this](PortEvent e) { onPortEvent(e); });
}

KernelUsbDevice::~KernelUsbDevice() {
    // Taken off first, so that no port event can start another hotplug thread during teardown. The
    // loop below then lets the machine run until the threads already started, which use this
    // object, have ended.
    bus_.setPortListener(nullptr);
    // A shut-down machine has ended every thread and removed every stack already.
    if (machine_.isShutDown()) return;
    while (hotplugRunning_ > 0) machine_.runFor(1);
    unplug(true);
    stopTicking();
}

km::DEVICE_OBJECT* KernelUsbDevice::physicalDevice() const {
    return port_ ? machine_.usb().physicalDevice(port_) : nullptr;
}

// --- plugging --------------------------------------------------------------------------------

km::NTSTATUS KernelUsbDevice::plug(km::DRIVER_OBJECT* driver) {
    if (port_) return km::STATUS_DEVICE_BUSY;
    // Kept even if plugging fails, so a later port event or reconnect() can try again with it.
    driver_ = driver;
    return plugStack();
}

km::NTSTATUS KernelUsbDevice::plugStack() {
    // The bus runs before the stack starts: the driver's start talks to the device.
    startTicking();
    // The port, not the status, decides whether a stack exists: if port_ is set the clock keeps
    // running, whatever status is returned.
    km::NTSTATUS st = machine_.usb().plug(*this, driver_, &port_);
    if (port_) {
        ++plugs_;
    } else {
        stopTicking();
    }
    return st;
}

void KernelUsbDevice::unplug(bool surprise) {
    // port_ isn't cleared here; detached() does that after ending the open transfers.
    if (port_) machine_.usb().unplug(port_, surprise);
}

void KernelUsbDevice::surpriseRemove() {
    // While direct_ is set the listener ignores port events, so this removal isn't handled a
    // second time by a hotplug thread.
    direct_ = true;
    bus_.surpriseRemove();
    direct_ = false;
    unplug(true);
}

km::NTSTATUS KernelUsbDevice::reconnect() {
    // Needs a driver from an earlier plug() and no stack in place.
    if (port_ || !driver_) return km::STATUS_INVALID_DEVICE_STATE;
    direct_ = true;
    bus_.reconnect();
    direct_ = false;
    return plugStack();
}

void KernelUsbDevice::onPortEvent(PortEvent event) {
    if (direct_) return;
    // Noted before the queue check, so a cycle that arrives while a thread is already waiting
    // still reaches that thread.
    if (event == PortEvent::Cycled) cycleRequested_ = true;
    if (hotplugQueued_) return;
    km::HANDLE h = nullptr;
    if (!km::NT_SUCCESS(km::PsCreateSystemThread(&h, 0, nullptr, nullptr, nullptr, hotplug, this))) return;
    // Closing the handle doesn't end the thread; hotplugRunning_ keeps track of it instead.
    km::ZwClose(h);
    hotplugQueued_ = true;
    ++hotplugRunning_;
}

// Brings the stack in line with the port: a cycled or emptied port removes it, a connected
// port without one plugs it.
void KernelUsbDevice::hotplug(km::PVOID context) {
    auto* self = static_cast<KernelUsbDevice*>(context);
    // Lowers the count on each way out, the early return included; otherwise the destructor would
    // wait forever.
    struct Done {
        KernelUsbDevice* self;
        ~Done() { --self->hotplugRunning_; }
    } done{self};
    // Cleared before the port is examined, so an event from here on queues a new thread and isn't
    // missed.
    self->hotplugQueued_ = false;
    if (self->machine_.isShutDown()) return;
    const bool cycle = self->cycleRequested_;
    self->cycleRequested_ = false;
    // A cycle can need both steps: the first removes the old stack, and once port_ is null the
    // second plugs a new one if the device is connected.
    if (self->port_ && (cycle || !self->bus_.portStatus().connected)) self->unplug(true);
    if (!self->port_ && self->driver_ && self->bus_.portStatus().connected) self->plugStack();
}

void KernelUsbDevice::detached() {
    // Whatever the bus still holds ends now, as the device is gone for the stack.
    forgetting_ = true;
    while (!active_.empty()) {
        // Starts from begin() again in each round, because completing a transfer erases its entry
        // and may change the map further. A transfer the bus doesn't hold is ended by
        // dropRecord().
        Record* r = active_.begin()->second;
        if (!bus_.cancel(r->sim)) dropRecord(*r);
    }
    forgetting_ = false;
    port_ = nullptr;
    stopTicking();
}

// --- the bus clock ---------------------------------------------------------------------------

void KernelUsbDevice::startTicking() {
    if (timer_) return;
    timer_ = km::ExAllocateTimer(tick, this, km::EX_TIMER_HIGH_RESOLUTION);
    if (!timer_) return;
    // One tick at the start of every bus interval, the first at or after now.
    const uint64_t now = static_cast<uint64_t>(machine_.now()) * 100;
    const uint64_t start = bus_.startNs();
    const uint64_t interval = bus_.intervalNs();
    // Rounds up to the next interval boundary. With start 0, an interval of 125000 ns and now at
    // 300000 ns, k is 3 and the first tick is due at 375000 ns.
    const uint64_t k = now <= start ? 0 : (now - start + interval - 1) / interval;
    const uint64_t due = start + k * interval;
    // A positive due time is absolute system time, hence the machine's start time is added. Due
    // time and period are both in 100 ns units.
    km::ExSetTimer(timer_, machine_.options().startSystemTime + static_cast<int64_t>(due / 100),
                   static_cast<int64_t>(interval / 100), nullptr);
}

void KernelUsbDevice::stopTicking() {
    if (!timer_) return;
    // Cancels and waits for a running callback, so no tick uses this object afterwards. For the
    // same reason it must not be called from within tick().
    km::ExDeleteTimer(timer_, true, true, nullptr);
    timer_ = nullptr;
}

void KernelUsbDevice::tick(km::EX_TIMER*, km::PVOID context) {
    auto* self = static_cast<KernelUsbDevice*>(context);
    // Runs the bus up to the present rather than by one interval, so a late tick catches up.
    self->bus_.runUntil(static_cast<uint64_t>(self->machine_.now()) * 100);
}

// --- transfers -------------------------------------------------------------------------------

void KernelUsbDevice::submit(km::UsbTransfer* kt) {
    // A missing buffer is accepted only for a transfer without data.
    if (!kt->buffer && kt->length > 0) return kt->complete(km::USBD_STATUS_INVALID_PARAMETER, 0);
    Record* r;
    if (free_.empty()) {
        records_.push_back(std::make_unique<Record>());
        r = records_.back().get();
        // Set once per record and kept on reuse. The captured pointer stays good when records_
        // grows, because the vector holds pointers and the Record itself doesn't move.
        r->sim.onComplete = [this, r](Transfer&) { onComplete(*r); };
    } else {
        r = free_.back();
        free_.pop_back();
    }
    Transfer& t = r->sim;
    t.endpoint = kt->endpoint;
    t.type = endpointType(kt->type);
    t.setup = SetupPacket{kt->setup[0], kt->setup[1], le16(kt->setup + 2), le16(kt->setup + 4), le16(kt->setup + 6)};
    t.buffer = kt->buffer;
    t.length = kt->length;
    t.shortOk = kt->shortOk;
    t.asap = kt->asap;
    t.startFrame = kt->startFrame;
    t.packets.assign(t.type == EndpointType::Isochronous ? kt->packetCount : 0, IsoPacket{});
    const bool in = isInEndpoint(kt->endpoint);
    for (uint32_t k = 0; k < t.packets.size(); ++k) {
        const uint32_t offset = kt->packets[k].Offset;
        // An OUT packet's length is the distance to the next packet (or the buffer's end).
        const uint32_t end = k + 1 < t.packets.size() ? kt->packets[k + 1].Offset : kt->length;
        t.packets[k].offset = offset;
        // OUT offsets 0, 48 and 100 in a buffer of 144 bytes give lengths 48, 52 and 44. An offset
        // that runs backwards gives 0 instead of wrapping around, and IN packets start at 0
        // because their length is a result.
        t.packets[k].length = in || end < offset ? 0 : end - offset;
    }
    r->kernel = kt;
    // Entered before the bus gets the transfer, so the entry is there for whatever completes or
    // cancels it.
    active_[kt] = r;
    const UsbStatus s = bus_.submit(t);
    if (s == UsbStatus::Pending) return;
    // Refused at once: no completion runs in the bus.
    active_.erase(kt);
    r->kernel = nullptr;
    free_.push_back(r);
    for (uint32_t k = 0; k < kt->packetCount && kt->type == km::UsbTransferType::Isochronous; ++k) {
        kt->packets[k].Status = usbd(s);
        if (in) kt->packets[k].Length = 0;
    }
    // Comes last, when the record is back in the pool and the packets are filled in, as the
    // completion may submit again.
    kt->complete(usbd(s), 0);
}

// Reached from the bus callback and from dropRecord(); the record must still be tied to its kernel
// transfer.
void KernelUsbDevice::onComplete(Record& r) {
    km::UsbTransfer* kt = r.kernel;
    const Transfer& t = r.sim;
    active_.erase(kt);
    r.kernel = nullptr;
    km::USBD_STATUS status = usbd(t.status);
    // Lets the driver tell an unplugged device from a transfer it canceled itself.
    if (forgetting_ && t.status == UsbStatus::Canceled) status = km::USBD_STATUS_DEVICE_GONE;
    if (kt->type == km::UsbTransferType::Isochronous) {
        for (uint32_t k = 0; k < kt->packetCount && k < t.packets.size(); ++k) {
            const IsoPacket& p = t.packets[k];
            km::USBD_STATUS ps = usbd(p.status);
            if (forgetting_ && p.status == UsbStatus::Canceled) ps = km::USBD_STATUS_DEVICE_GONE;
            kt->packets[k].Status = ps;
            if (isInEndpoint(kt->endpoint)) kt->packets[k].Length = p.length;
        }
        // Reports the frame the transfer really started in, which an ASAP caller can't know
        // beforehand.
        kt->urb->UrbIsochronousTransfer.StartFrame = t.startFrame;
    }
    const uint32_t actual = t.actual;
    // The record may be reused by a transfer submitted from the completion below.
    free_.push_back(&r);
    kt->complete(status, actual);
}

void KernelUsbDevice::cancel(km::UsbTransfer* kt) {
    auto it = active_.find(kt);
    // A transfer that isn't listed has already completed, so there is nothing left to cancel.
    if (it == active_.end()) return;
    Record* r = it->second;
    if (!bus_.cancel(r->sim)) dropRecord(*r);
}

void KernelUsbDevice::dropRecord(Record& r) {
    r.sim.status = UsbStatus::Canceled;
    // Packets that finished earlier keep their own result.
    for (IsoPacket& p : r.sim.packets)
        if (p.status == UsbStatus::Pending) p.status = UsbStatus::Canceled;
    onComplete(r);
}

km::USBD_STATUS KernelUsbDevice::abortPipe(uint8_t endpoint) {
    bus_.abortPipe(endpoint);
    return km::USBD_STATUS_SUCCESS;
}

km::USBD_STATUS KernelUsbDevice::resetPipe(uint8_t endpoint) { return usbd(bus_.resetPipe(endpoint)); }

// --- configuration ---------------------------------------------------------------------------

km::UsbDeviceIdentity KernelUsbDevice::identity() const {
    const DeviceConfig& c = device_.config();
    km::UsbDeviceIdentity id;
    id.vendorId = c.vendorId;
    id.productId = c.productId;
    id.serial = xhplat::Utf8ToUtf16(c.serial);
    id.highSpeed = c.speed == Speed::High;
    return id;
}

km::USBD_STATUS KernelUsbDevice::selectConfiguration(uint8_t value) {
    return usbd(bus_.controlNow(SetupPacket{0x00, kSetConfiguration, value, 0, 0}));
}

km::USBD_STATUS KernelUsbDevice::selectInterface(uint8_t interfaceNumber, uint8_t alternateSetting) {
    // Selecting a configuration puts every interface at setting 0 without a request.
    if (alternateSetting == 0 && device_.alternateSetting(interfaceNumber) == 0) return km::USBD_STATUS_SUCCESS;
    // Also used to go back to setting 0 from another one. Request type 0x01 addresses an
    // interface, with the setting as value and the interface number as index.
    return usbd(bus_.controlNow(SetupPacket{0x01, kSetInterface, alternateSetting, interfaceNumber, 0}));
}

// --- port ------------------------------------------------------------------------------------

uint32_t KernelUsbDevice::currentFrame() const { return bus_.currentFrame(); }

km::NTSTATUS KernelUsbDevice::portStatus(km::ULONG* status) {
    const PortStatus p = bus_.portStatus();
    *status = (p.connected ? km::USBD_PORT_CONNECTED : 0) | (p.enabled ? km::USBD_PORT_ENABLED : 0);
    return km::STATUS_SUCCESS;
}

km::NTSTATUS KernelUsbDevice::resetPort() { return km::usbdStatusToNtStatus(usbd(bus_.resetPort())); }

km::NTSTATUS KernelUsbDevice::cyclePort() {
    const UsbStatus s = bus_.cyclePort();
    // The device leaves and comes back: the port event removes the stack and plugs it
    // again once the caller has returned.
    return km::usbdStatusToNtStatus(usbd(s));
}

km::ULONG KernelUsbDevice::hubCount() const { return bus_.hubCount(); }

// Members are built in the order the class declares them, not in the order of this list. The later
// ones take references to the earlier ones, so that order must keep clock, device, bus and usb in
// this sequence.
KernelSimulation::KernelSimulation(km::Machine& machine, DeviceConfig config, BusConfig busConfig)
    : clock(machine),
      device(std::move(config), log),
      bus(device, clock, log, busConfig),
      usb(machine, device, bus) {}

}  // namespace xh::sim
