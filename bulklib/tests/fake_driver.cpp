/*
 * Answers device list, open and control requests from memory, so library code can run with no
 * hardware. A test adds devices and changes their presence, rate or room; the library opens a path
 * and sends control codes through Ioctl, which reads that same state. Opening a port appends a
 * client, whose index is the id later requests carry. Input queued by Receive waits until a port
 * read drains it, and accepted writes are kept for the test to inspect. Calls between construction
 * and destruction share one mutex, so tests and library threads may overlap.
 */
#include "fake_driver.h"

#include <algorithm>
#include <cstring>

namespace xh::bulk::test {

namespace {
constexpr uint32_t kUnsuccessful = 0xC0000001;
constexpr uint32_t kNotFound = 0xC0000034;
constexpr uint32_t kInvalidParameter = 0xC000000D;
const GUID kControlClass = xhplat::ToGuid(ids::kDeviceInterfaceControl);

// Copies at most capacity - 1 characters and terminates the field, so capacity must be at least 1
// and counts characters, not bytes. "XH-LN4" stores 6 characters and puts the zero at index 6.
void setText(char16_t* field, size_t capacity, std::u16string_view text) {
    const size_t n = std::min(text.size(), capacity - 1);
    std::copy_n(text.data(), n, field);
    field[n] = 0;
}
}  // namespace

FakeDriver::FakeDriver() { xhplat::SetDeviceIoProvider(this); }

FakeDriver::~FakeDriver() {
    // Unregister before freeing the handles and contexts that requests would use.
    xhplat::RemoveDeviceIoProvider(this);
    for (Client& c : clients_) {
        if (c.receive) xhplat::HandleClose(c.receive);
        if (c.send) xhplat::HandleClose(c.send);
    }
    // Only contexts the library has not closed are still listed here; Close unlists the ones it
    // deletes.
    for (void* o : open_) delete static_cast<size_t*>(o);
}

size_t FakeDriver::AddDevice(std::u16string path, uint32_t bulkIn, uint32_t bulkOut) {
    std::lock_guard g(m_);
    Device d;
    d.path = std::move(path);
    d.info.VendorId = ids::kVendorId;
    d.info.ProductId = ids::kProductIdXhLn4;
    d.info.DeviceRelease = 0x0100;
    d.info.SampleRate = 48000;
    d.info.InChannels = 6;
    d.info.OutChannels = 4;
    d.info.BulkInPorts = bulkIn;
    d.info.BulkOutPorts = bulkOut;
    setText(d.info.DeviceName, std::size(d.info.DeviceName), u"XH-LN4");
    // The device is not in the list yet, so the size is its own index: the first gets SN-0, the
    // second SN-1.
    setText(d.info.SerialNumber, std::size(d.info.SerialNumber), u"SN-" + std::u16string(1, char16_t(u'0' + devices_.size())));
    devices_.push_back(d);
    return devices_.size() - 1;
}

void FakeDriver::SetPresent(size_t device, bool present) {
    std::lock_guard g(m_);
    devices_.at(device).present = present;
}

void FakeDriver::SetRate(size_t device, uint32_t rate) {
    std::lock_guard g(m_);
    devices_.at(device).info.SampleRate = rate;
}

// Changes only the flag and signals nothing; FreeRoom also wakes the waiting senders.
void FakeDriver::SetRoom(bool room) {
    std::lock_guard g(m_);
    room_ = room;
}

void FakeDriver::FreeRoom() {
    std::lock_guard g(m_);
    room_ = true;
    for (Client& c : clients_)
        if (c.open && c.send) xhplat::EventSet(c.send);
}

void FakeDriver::Receive(size_t device, uint32_t port, const Bytes& bytes, bool signal) {
    std::lock_guard g(m_);
    for (size_t id = 0; id < clients_.size(); ++id) {
        Client& c = clients_[id];
        // A client without a receive event gets no input at all, not just no signal.
        if (!c.open || c.device != device || c.port != port || !c.receive) continue;
        // Each matching client gets its own copy, queued even when the signal is withheld.
        input_.emplace_back(static_cast<uint32_t>(id), bytes);
        if (signal) xhplat::EventSet(c.receive);
    }
}

std::vector<Bytes> FakeDriver::Written() {
    std::lock_guard g(m_);
    return written_;
}

std::vector<uint32_t> FakeDriver::Codes() {
    std::lock_guard g(m_);
    return codes_;
}

size_t FakeDriver::CountCode(uint32_t code) {
    std::lock_guard g(m_);
    return static_cast<size_t>(std::count(codes_.begin(), codes_.end(), code));
}

std::vector<FakeDriver::Client> FakeDriver::Clients() {
    std::lock_guard g(m_);
    return clients_;
}

std::vector<std::u16string> FakeDriver::Enumerate(const GUID& interfaceClass) {
    std::lock_guard g(m_);
    std::vector<std::u16string> out;
    if (interfaceClass != kControlClass) return out;
    for (const Device& d : devices_)
        if (d.present) out.push_back(d.path);
    return out;
}

uint32_t FakeDriver::Open(std::u16string_view path, void** context) {
    std::lock_guard g(m_);
    for (size_t i = 0; i < devices_.size(); ++i) {
        if (devices_[i].path != path || !devices_[i].present) continue;
        *context = new size_t(i);
        // The context is a heap copy of the device index, which stays valid because devices are
        // never removed, only marked absent.
        open_.push_back(*context);
        return xhplat::kStatusSuccess;
    }
    return kNotFound;
}

void FakeDriver::Close(void* context) {
    std::lock_guard g(m_);
    open_.erase(std::remove(open_.begin(), open_.end(), context), open_.end());
    delete static_cast<size_t*>(context);
}

xhplat::IoCompletion FakeDriver::Ioctl(void* context, uint32_t code, const void* in, uint32_t inSize, void* out,
                                       uint32_t outSize) {
    std::lock_guard g(m_);
    // Logged before the presence check, so requests that fail on an absent device are counted too.
    codes_.push_back(code);
    const size_t index = *static_cast<size_t*>(context);
    Device& d = devices_.at(index);
    if (!d.present) return {xhplat::kStatusDeviceRemoved, 0};
    switch (code) {
    case zkusb::IOCTL_ZKUSB_GET_DEVICE_INFO:
        if (outSize < sizeof d.info) return {kInvalidParameter, 0};
        std::memcpy(out, &d.info, sizeof d.info);
        return {0, sizeof d.info};
    case zkusb::IOCTL_ZKUSB_RESET: return {0, 0};
    case zkusb::IOCTL_ZKUSB_OPEN_PORT: {
        zkusb::ZKUSB_PORT_OPEN r;
        if (inSize < sizeof r || outSize < 4) return {kInvalidParameter, 0};
        std::memcpy(&r, in, sizeof r);
        // A zero event value stays null, which the signalling and cleanup code tests for.
        auto handle = [](uint64_t v) {
            auto h = reinterpret_cast<xhplat::Handle>(static_cast<uintptr_t>(v));
            return h ? xhplat::HandleDuplicate(h) : nullptr;
        };
        // The buffer is kept as a bare pointer into the caller's memory, so it must outlive the
        // port's writes.
        clients_.push_back({index, r.PortIndex, reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(r.ClientBuffer)),
                            handle(r.ReceiveEvent), handle(r.SendEvent)});
        const uint32_t id = static_cast<uint32_t>(clients_.size() - 1);
        std::memcpy(out, &id, 4);
        return {0, 4};
    }
    case zkusb::IOCTL_ZKUSB_CLOSE_PORT: {
        uint32_t id;
        std::memcpy(&id, in, 4);
        // The entry stays in place because erasing it would shift the ids of later clients. An
        // unknown id also succeeds.
        if (id < clients_.size()) clients_[id].open = false;
        return {0, 0};
    }
    case zkusb::IOCTL_ZKUSB_WRITE_PORT: {
        zkusb::ZKUSB_PORT_WRITE w;
        std::memcpy(&w, in, sizeof w);
        if (w.PortClientId >= clients_.size() || !clients_[w.PortClientId].open) return {kUnsuccessful, 0};
        // With no room the request still succeeds and reports 0 bytes taken; a closed or unknown
        // client fails instead.
        uint32_t taken = 0;
        if (room_) {
            const uint8_t* from = clients_[w.PortClientId].buffer + w.Offset;
            written_.emplace_back(from, from + w.Length);
            taken = w.Length;
        }
        std::memcpy(out, &taken, 4);
        return {0, 4};
    }
    case zkusb::IOCTL_ZKUSB_READ_PORT: {
        zkusb::ZKUSB_PORT_READ r;
        std::memcpy(&r, in, sizeof r);
        zkusb::ZKUSB_PORT_READ_HEADER h{16, 0, 0};
        // As the driver: everything waiting for the client, as far as the given size has room.
        const uint32_t room = std::min(r.OutputBufferSize, outSize) - 16;
        auto* to = static_cast<uint8_t*>(out) + 16;
        // Takes this client's chunks in arrival order and skips those of others. With room for 10
        // and chunks of 6 and 8 bytes, it copies 6, then 4, and leaves the last 4 at the front for
        // the next read.
        for (auto it = input_.begin(); it != input_.end() && h.ByteCount < room;) {
            if (it->first != r.PortClientId) {
                ++it;
                continue;
            }
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(it->second.size(), room - h.ByteCount));
            std::memcpy(to + h.ByteCount, it->second.data(), n);
            h.ByteCount += n;
            it->second.erase(it->second.begin(), it->second.begin() + n);
            // A chunk is left unfinished only when the room is used up, so the loop cannot stall
            // on it.
            it = it->second.empty() ? input_.erase(it) : it;
        }
        // Written last, because the byte count is known only after the loop.
        std::memcpy(out, &h, sizeof h);
        return {0, outSize};
    }
    default: return {kUnsuccessful, 0};
    }
}

}  // namespace xh::bulk::test
