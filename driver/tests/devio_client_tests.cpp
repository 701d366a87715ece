// A low-latency client that knows only the platform layer's device I/O, on the driver and
// the simulated XH-LN4 through the user-mode bridge.
#include <array>
#include <cstring>

// The kernel layer's names first: on Windows the platform headers bring macros of some.
#include "stream_fixture.h"
#include "xhkernel/bridge.h"

#include "xhplat/devio.h"
#include "xhplat/sync.h"
#include "xhplat/thread.h"

namespace xh::driver::test {
namespace {

using namespace zkusb;

using DeviceIoClient = StreamFixture;

// The client runs on its own thread and notes what it sees in `out`; the test thread reads that
// after the join. The simulated device loops playback into capture, so a ramp written to the play
// block returns on the capture block shifted by a constant latency. Once that shift is known, a
// lost, repeated or late period shows up as wrong samples.
TEST_F(DeviceIoClient, AClientOnTheDeviceIoLayerGetsOneSwitchPerPeriodAndItsRampBack) {
    // A host program's side, as the platform layer gives it: it claims the device through
    // its own handle, maps blocks of its own memory with its own event, starts, answers
    // every switch and stops again.
    constexpr uint32_t kPeriod = 512, kChannels = 4;
    // One period of all channels: 512 * 4 * 4 = 8192 bytes. A block holds its header and two such
    // halves, so the play block is 72 + 16384 = 16456 bytes.
    constexpr uint32_t kHalfBytes = kPeriod * 4 * kChannels;
    close(owner);
    // The handle is closed here, and the null pointer marks that there is nothing left to close.
    owner = nullptr;
    dev().device.setLoopback(true);
    km::UserModeBridge bridge(machine);
    bridge.installDeviceIoProvider();

    struct Outcome {
        // The results start at ~0, so a step the client did not reach fails its check for 0 later.
        uint32_t open = ~0u, claim = ~0u, map = ~0u, start = ~0u, stop = ~0u, unmap = ~0u;
        uint64_t early = 0, switches = 0, checked = 0, wrong = 0;
        int64_t offset = -1;
        std::array<LONG, 32> settled{};  // the status counters once the start has settled
        uint32_t flags = ~0u;             // the status block's flags at the end
    } out;
    const volatile LONG* counters = ext()->counters;
    xhplat::Thread client;
    client.Start([&] {
        auto request = [](xhplat::DeviceHandle h, uint32_t code, void* in, uint32_t inSize, void* o, uint32_t oSize) {
            const xhplat::IoResult r = xhplat::DeviceIoctl(h, code, in, inSize, o, oSize);
            return r.ok ? 0u : r.error;
        };
        const auto paths = xhplat::EnumerateDeviceInterfaces(xhplat::ToGuid(ids::kDeviceInterfaceControl));
        xhplat::DeviceHandle h = paths.empty() ? nullptr : xhplat::DeviceOpen(paths[0], &out.open);
        if (!h) return;
        out.open = 0;
        const uint32_t playSize = 72 + 2 * kHalfBytes, capSize = 88 + 2 * kHalfBytes;
        auto* play = static_cast<uint8_t*>(xhplat::IoBufferAllocate(playSize));
        auto* cap = static_cast<uint8_t*>(xhplat::IoBufferAllocate(capSize));
        xhplat::Handle period = xhplat::EventCreate(false, false);
        auto& header = *reinterpret_cast<ZKUSB_BUFFER_BLOCK*>(play);
        auto& status = *reinterpret_cast<ZKUSB_STATUS_BLOCK*>(cap);
        header.HeaderSize = 72;
        header.InterfaceVersion = kInterfaceVersion;
        header.BufferFrames = kPeriod;
        header.InputChannels = header.OutputChannels = kChannels;
        header.InputChannelMask = header.OutputChannelMask = (1u << kChannels) - 1;
        header.PeriodEvent = reinterpret_cast<uintptr_t>(period);
        header.SwitchEnable = 1;
        status.HeaderSize = 88;
        // Samples lie channel after channel, each with its own ring of 1024 frames (4096 bytes).
        // Frame 1030 of channel 1 is at 4096 + 6 * 4 = 4120.
        auto sample = [&](uint8_t* ring, uint32_t c, uint64_t f) {
            return ring + size_t(c) * 2 * kPeriod * 4 + (f % (2 * kPeriod)) * 4;
        };
        auto play8 = [&](uint64_t from) {
            for (uint64_t f = from; f < from + kPeriod; ++f)
                for (uint32_t c = 0; c < kChannels; ++c) {
                    const int32_t v = ramp(f);
                    std::memcpy(sample(play + 72, c, f), &v, 4);
                }
        };
        // Both halves are filled before the start, so frames 0 to 1023 are ready before the first
        // switch is answered.
        play8(0);
        play8(kPeriod);
        out.claim = request(h, IOCTL_ZKUSB_CLAIM_PLYX, nullptr, 0, nullptr, 0);
        out.map = request(h, IOCTL_ZKUSB_MAP_BUFFERS, play, playSize, cap, capSize);
        out.start = request(h, IOCTL_ZKUSB_START_STREAMING, nullptr, 0, nullptr, 0);
        const uint64_t start = xhplat::MonotonicMicros();
        bool settled = false;
        uint64_t next = 0;
        // 100 ms to settle and 10 s of measuring. The loop is skipped when the start failed.
        while (out.start == 0 && xhplat::MonotonicMicros() - start < 10'100'000) {
            if (!settled && xhplat::MonotonicMicros() - start >= 100'000) {
                settled = true;
                out.early = out.switches;
                for (size_t i = 0; i < 32; ++i) out.settled[i] = counters[i];
                // Cleared after settling, so the flags read at the end tell of the measured 10 s
                // and not of the start.
                __atomic_store_n(&status.Flags, 0u, __ATOMIC_SEQ_CST);
            }
            // The time-out leads back to the loop's time check, so a missing event cannot hang the
            // test.
            if (xhplat::WaitOne(period, 100) != xhplat::kWaitObject0) continue;
            status.Handshake = 2;
            const uint64_t s = status.SwitchPosition;
            uint32_t count = 0;
            // Handles each period up to the position read, even if one wake stands for several:
            // with next = 1024 and s = 1536 it runs twice and answers 2.
            for (; next <= s; next += kPeriod, ++count, ++out.switches) {
                for (uint64_t f = next; f < next + kPeriod; ++f) {
                    int32_t v;
                    std::memcpy(&v, sample(cap + 88, 1, f), 4);
                    // The upper 24 bits of a sample hold its played frame plus one. If v >> 8 is
                    // 1500 at frame 1536, frame 1499 came back and the offset is 37.
                    if (out.offset < 0 && f >= 3 * kPeriod && v != 0) out.offset = int64_t(f) - ((v >> 8) - 1);
                    if (out.offset >= 0) {
                        ++out.checked;
                        out.wrong += v != ramp(f - out.offset);
                    }
                }
                // Two periods ahead is the same half of the ring as `next`, the one whose turn has
                // just passed.
                play8(next + 2 * kPeriod);
            }
            status.Handshake = 7;
            __atomic_fetch_add(&status.SwitchCount, count, __ATOMIC_SEQ_CST);
        }
        out.flags = __atomic_load_n(&status.Flags, __ATOMIC_SEQ_CST);
        out.stop = request(h, IOCTL_ZKUSB_STOP_STREAMING, nullptr, 0, nullptr, 0);
        out.unmap = request(h, IOCTL_ZKUSB_UNMAP_BUFFERS, nullptr, 0, nullptr, 0);
        // The blocks and the event are released after the unmap and the close, since the driver
        // works on them until then.
        xhplat::DeviceClose(h);
        xhplat::HandleClose(period);
        xhplat::IoBufferFree(play, playSize);
        xhplat::IoBufferFree(cap, capSize);
    });
    // The client's waits now move the machine's time.
    machine.detachCurrentThread();
    client.Join();
    machine.attachCurrentThread();
    bridge.uninstallDeviceIoProvider();

    EXPECT_EQ(out.open, 0u);
    EXPECT_EQ(out.claim, 0u);
    EXPECT_EQ(out.map, 0u);
    EXPECT_EQ(out.start, 0u);
    // 10 s at 48 kHz are 937.5 periods of 512 frames.
    EXPECT_GE(out.switches - out.early, 937u);
    EXPECT_LE(out.switches - out.early, 938u);
    EXPECT_GT(out.offset, 0);
    // Guards the next check: without enough samples compared, no wrong ones would prove nothing.
    EXPECT_GT(out.checked, 930u * kPeriod);
    EXPECT_EQ(out.wrong, 0u);
    EXPECT_EQ(out.flags & kFlagOverload, 0u);
    // Read after stop, unmap and close, so these steps must leave the counters alone as well.
    for (ULONG i = 0; i < 32; ++i) EXPECT_EQ(counter(i), out.settled[i]) << "slot " << i;
    for (ULONG slot : {3u, 4u, 11u, 12u, 16u}) EXPECT_EQ(counter(slot), 0) << "slot " << slot;
    EXPECT_EQ(out.stop, 0u);
    EXPECT_EQ(out.unmap, 0u);
    // The client's close gave everything back.
    EXPECT_EQ(ext()->engine, nullptr);
    EXPECT_EQ(ext()->lowLatencyClient, nullptr);
    EXPECT_EQ(ext()->lowLatencyOwner, nullptr);
}

}  // namespace
}  // namespace xh::driver::test
