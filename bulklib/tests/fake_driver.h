// A scripted driver behind the platform layer's device I/O: devices of the private control
// interface with their device information, port clients whose writes are taken or refused
// on command, scripted input, and a log of the requests made.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "driver/control/zkusb.h"
#include "xhplat/devio.h"
#include "xhplat/sync.h"

namespace xh::bulk::test {

using Bytes = std::vector<uint8_t>;

class FakeDriver final : public xhplat::IDeviceIoProvider {
public:
    struct Device {
        std::u16string path;
        zkusb::ZKUSB_DEVICE_INFO info{};
        bool present = true;
    };
    struct Client {
        size_t device;
        uint32_t port;
        uint8_t* buffer;
        xhplat::Handle receive;  // our own duplicates, or null
        xhplat::Handle send;
        bool open = true;
    };

    FakeDriver();
    ~FakeDriver();

    // A device with one bulk port each way unless changed; returns its index.
    size_t AddDevice(std::u16string path, uint32_t bulkIn = 1, uint32_t bulkOut = 1);
    void SetPresent(size_t device, bool present);
    void SetRate(size_t device, uint32_t rate);
    // Any change to a device's information.
    template <class F>
    void Edit(size_t device, F&& edit) {
        std::lock_guard g(m_);
        edit(devices_.at(device).info);
    }
    // Writes are taken whole while there is room, else the driver takes nothing.
    void SetRoom(bool room);
    // Room again: what a completed OUT transfer does, it signals every send event.
    void FreeRoom();
    // Bytes for every client of a device's port, and its receive event unless told not to.
    // A read takes everything waiting, as far as the reader has room.
    void Receive(size_t device, uint32_t port, const Bytes& bytes, bool signal = true);

    std::vector<Bytes> Written();
    std::vector<uint32_t> Codes();  // control codes in call order
    size_t CountCode(uint32_t code);
    std::vector<Client> Clients();

    // IDeviceIoProvider
    std::vector<std::u16string> Enumerate(const GUID& interfaceClass) override;
    uint32_t Open(std::u16string_view path, void** context) override;
    xhplat::IoCompletion Ioctl(void* context, uint32_t code, const void* in, uint32_t inSize, void* out,
                               uint32_t outSize) override;
    void Close(void* context) override;

private:
    std::mutex m_;
    std::vector<Device> devices_;
    std::vector<Client> clients_;
    std::deque<std::pair<uint32_t, Bytes>> input_;  // client id, bytes
    std::vector<Bytes> written_;
    std::vector<uint32_t> codes_;
    std::vector<void*> open_;
    bool room_ = true;
};

}  // namespace xh::bulk::test
