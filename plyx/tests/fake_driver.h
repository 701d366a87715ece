// A scripted kernel driver behind the platform's device I/O: one control interface, the
// requests the low-latency class sends, and the status block of a mapped client that the
// test writes and signals by hand.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "driver/control/zkusb.h"
#include "xhplat/devio.h"

namespace xh::plyx::test {

inline constexpr char16_t kFakePath[] = u"\\\\?\\usb#vid_2f3a&pid_0104#xh4-000001#{fake}\\PlyxControl";

class FakeDriver final : public xhplat::IDeviceIoProvider {
public:
    FakeDriver();
    ~FakeDriver();

    // Counts of each request code, and the requests in order.
    size_t count(uint32_t code) const;
    std::vector<uint32_t> requests() const;
    void clearRequests();

    // The mapped client's blocks (null while nothing is mapped).
    zkusb::ZKUSB_STATUS_BLOCK* status() const { return status_.load(); }
    zkusb::ZKUSB_BUFFER_BLOCK* header() const { return header_.load(); }
    // Moves the switch position and signals the period event.
    void signalPeriod(uint64_t switchPosition, uint32_t setFlags = 0, uint32_t rate = 0);

    // Scripted behaviour.
    zkusb::ZKUSB_DEVICE_INFO info{};
    std::vector<std::u16string> clockNames = {u"Internal", u"S/PDIF", u"ADAT"};
    uint32_t selectedClock = 0;
    int claimRefusals = 0;
    bool probeRuns = true;      // a probe's start streams ten periods at once
    // Positions of the probe's one period event, in frames past whole periods p:
    // switch 9p, input write 10p and output 10p unless set.
    int64_t probeInputOffset = 0;   // input write = 10p + offset
    int64_t probeOutputOffset = 0;  // output = 10p + offset
    bool failMap = false;
    // A pulled device: stop and unmap fail, the blocks stay mapped until the handle closes.
    bool removed = false;
    // A size query of this list code answers this size (0: the true one).
    uint32_t forgedListCode = 0;
    uint32_t forgedListSize = 0;
    zkusb::ZKUSB_STREAM_PARAMS sentParams{};
    std::atomic<int> streamingStarts{0};

    // IDeviceIoProvider
    std::vector<std::u16string> Enumerate(const GUID& interfaceClass) override;
    uint32_t Open(std::u16string_view path, void** context) override;
    xhplat::IoCompletion Ioctl(void* context, uint32_t code, const void* in, uint32_t inSize, void* out,
                               uint32_t outSize) override;
    void Close(void* context) override;

    std::atomic<int> opens{0};
    std::atomic<int> closes{0};

private:
    mutable std::mutex m_;
    std::vector<uint32_t> log_;
    std::atomic<zkusb::ZKUSB_BUFFER_BLOCK*> header_{nullptr};
    std::atomic<zkusb::ZKUSB_STATUS_BLOCK*> status_{nullptr};
    bool claimed_ = false;
};

}  // namespace xh::plyx::test
