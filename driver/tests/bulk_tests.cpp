// Bulk-mode streaming against the simulated XH-LN4's bulk-audio variant: request sizes,
// output paced by the input, the client's ramp in loopback and the halts cleared at the stop.
#include <cstring>
#include <string>

#include "stream_fixture.h"
#include "xhsim/descriptors.h"

namespace xh::driver::test {
namespace {

using namespace zkusb;

struct BulkStream : StreamFixture {
    sim::DeviceConfig deviceConfig() override { return sim::DeviceConfig::bulkAudio(); }
    NTSTATUS setRate(ULONG rate) {
        ULONG_PTR r = 0;
        return ioctl(owner, IOCTL_ZKUSB_SET_SAMPLE_RATE, &rate, 4, nullptr, 0, &r);
    }
    // Lengths of the transfers sent to an endpoint, in order.
    std::vector<uint32_t> submitted(uint8_t endpoint) {
        std::vector<uint32_t> lengths;
        for (const auto& e : dev().log.entries())
            if (e.kind == sim::LogEntry::Kind::Submit && e.endpoint == endpoint) lengths.push_back(e.length);
        return lengths;
    }
    LONGLONG nowMs() { return static_cast<LONGLONG>(KeQueryInterruptTime() / 10000); }
};

TEST_F(BulkStream, RequestsComeInWholeBlocksSizedByPeriodOrPacketCount) {
    struct Case {
        ULONG rate, packetsPerIrp, period;
        ULONG framesPerBlock, frames, inputBytes, prerollBytes;
    };
    const Case cases[] = {
        // 192000 Hz: 512-byte blocks of 8 frames. Period 1024 halves to 256: 512 x 256 / 8 =
        // 16384 bytes, 32 blocks = 256 frames. Preroll 192000 x 8 / 8000 = 192 frames / 8 = 24
        // packets of 512 = 12288 bytes.
        {192000, 0, 1024, 8, 256, 16384, 12288},
        // 96000 Hz: blocks of 4 frames. 4 packets of 512, doubled above 50000 Hz: 4096 bytes =
        // 8 blocks = 32 frames. Preroll 96000 x 8 / 8000 = 96 / 4 = 24 packets = 12288 bytes.
        {96000, 4, 256, 4, 32, 4096, 12288},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        ASSERT_EQ(setRate(c.rate), STATUS_SUCCESS);
        ext()->streamParams.BulkPacketsPerIrp = c.packetsPerIrp;
        ext()->streamParams.OutBulkOperationOffset = 8;
        ClientBlocks b(c.period, 4, 4);
        ASSERT_EQ(map(b), STATUS_SUCCESS);
        Host host(b, nullptr);
        dev().log.clear();
        ASSERT_EQ(simple(IOCTL_ZKUSB_START_STREAMING), STATUS_SUCCESS);
        runMs(100);
        StreamEngine* e = ext()->engine;
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->framesPerBlock, c.framesPerBlock);
        EXPECT_EQ(e->bulkFrames, c.frames);
        const auto in = submitted(sim::kEpCapture);
        const auto out = submitted(sim::kEpPlayback);
        ASSERT_GT(in.size(), 10u);
        ASSERT_GT(out.size(), 10u);
        for (uint32_t length : in) EXPECT_EQ(length, c.inputBytes);
        // The zero preroll goes first, then outputs of one request each.
        EXPECT_EQ(out[0], c.prerollBytes);
        for (size_t i = 1; i < out.size(); ++i) EXPECT_EQ(out[i], c.inputBytes);
        EXPECT_GT(b.status().SwitchPosition, 0u);
        host.stop();
        EXPECT_EQ(simple(IOCTL_ZKUSB_STOP_STREAMING), STATUS_SUCCESS);
        EXPECT_EQ(simple(IOCTL_ZKUSB_UNMAP_BUFFERS), STATUS_SUCCESS);
    }
}

TEST_F(BulkStream, AnInputStallStopsTheOutputAndTheStopClearsBothHalts) {
    ClientBlocks b(256, 4, 4);
    ASSERT_EQ(map(b), STATUS_SUCCESS);
    Host host(b, nullptr);
    ASSERT_EQ(simple(IOCTL_ZKUSB_START_STREAMING), STATUS_SUCCESS);
    runMs(100);
    StreamEngine* e = ext()->engine;
    ASSERT_NE(e, nullptr);
    ASSERT_GT(e->outputRequestsSent, 10u);
    // From now on no input request comes back.
    sim::FaultRule hang;
    hang.kind = sim::FaultKind::NeverComplete;
    hang.endpoint = sim::kEpCapture;
    hang.times = 0;
    dev().bus.addFault(hang);
    // The thread's 100 ms wait catches up on input that came before the stall.
    runMs(150);
    const uint64_t sent = e->outputRequestsSent;
    const size_t submits = submitted(sim::kEpPlayback).size();
    runMs(300);
    EXPECT_EQ(e->outputRequestsSent, sent);
    EXPECT_EQ(submitted(sim::kEpPlayback).size(), submits);

    dev().log.clear();
    const LONGLONG start = nowMs();
    EXPECT_EQ(simple(IOCTL_ZKUSB_STOP_STREAMING), STATUS_SUCCESS);
    // The hung input requests are cancelled after 256 ms.
    const LONGLONG took = nowMs() - start;
    EXPECT_GE(took, 256);
    EXPECT_LT(took, 400);
    host.stop();
    std::vector<uint16_t> cleared;
    for (const auto& c : dev().log.controls(0x02, 1))
        if (c.setup.wValue == 0) cleared.push_back(c.setup.wIndex);
    EXPECT_EQ(cleared, (std::vector<uint16_t>{sim::kEpPlayback, sim::kEpCapture}));
}

// The ramp a host plays: frame f of every channel carries f + 1 in the 24 device bits.
int32_t ramp(uint64_t f) { return static_cast<int32_t>(((f + 1) & 0xFFFFFF) << 8); }

// Input pacing needs a device that takes output as it comes; with the client pacing, the
// device takes no more than its small FIFO holds and the packer's lead covers it.
struct Pacing {
    ULONG flags;
    uint32_t fifoCapacity, fifoTarget;
    const char* name;
};
void PrintTo(const Pacing& p, std::ostream* os) { *os << p.name; }

struct BulkLoopback : BulkStream, ::testing::WithParamInterface<Pacing> {
    sim::DeviceConfig deviceConfig() override {
        sim::DeviceConfig c = sim::DeviceConfig::bulkAudio();
        if (GetParam().fifoCapacity) c.fifoCapacityFrames = GetParam().fifoCapacity;
        c.fifoTargetFrames = GetParam().fifoTarget;
        return c;
    }
};

TEST_P(BulkLoopback, TheClientsRampReturnsWholeAcrossRingWraps) {
    // 3 packets of 512 bytes at 48000 Hz: 3 blocks of 4 frames, 12 frames per request. The
    // 512-frame ring (period 256) is no multiple of 12, so requests straddle its end.
    constexpr uint32_t kPeriod = 256;
    ASSERT_EQ(setRate(48000), STATUS_SUCCESS);
    ext()->streamParams.BulkPacketsPerIrp = 3;
    ext()->streamParams.BufferFlags = (ext()->streamParams.BufferFlags & ~kBfBulkPacedByClient) | GetParam().flags;
    dev().device.setLoopback(true);
    dev().log.setTransferLogging(false);
    ClientBlocks b(kPeriod, 4, 4);
    for (uint64_t f = 0; f < 2 * kPeriod; ++f)
        for (uint32_t c = 0; c < 4; ++c) b.setOutputSample(c, f, ramp(f));
    ASSERT_EQ(map(b), STATUS_SUCCESS);

    int64_t offset = -1;
    uint64_t checked = 0, wrong = 0;
    Host host(b, [&](uint64_t s) {
        for (uint64_t f = s; f < s + kPeriod; ++f) {
            for (uint32_t c = 0; c < 4; ++c) {
                const int32_t v = b.inputSample(c, f);
                if (offset < 0 && f >= 8 * kPeriod && v != 0) offset = int64_t(f) - ((v >> 8) - 1);
                if (offset >= 0) {
                    ++checked;
                    wrong += v != ramp(f - offset);
                }
            }
        }
        for (uint64_t f = s + 2 * kPeriod; f < s + 3 * kPeriod; ++f)
            for (uint32_t c = 0; c < 4; ++c) b.setOutputSample(c, f, ramp(f));
    });
    ASSERT_EQ(simple(IOCTL_ZKUSB_START_STREAMING), STATUS_SUCCESS);
    ASSERT_EQ(ext()->engine->bulkFrames, 12u);
    runMs(2000);
    host.stop();
    // 2 s at 48 kHz are 375 periods of 256 frames.
    EXPECT_GE(host.switches, 370u);
    EXPECT_GT(offset, 0);
    EXPECT_GT(checked, 360u * kPeriod * 4);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(dev().device.playbackUnderruns(), 0u);
    EXPECT_EQ(dev().device.playbackOverruns(), 0u);
    for (ULONG slot : {8u, 11u}) EXPECT_EQ(counter(slot), 0) << "slot " << slot;
    EXPECT_EQ(simple(IOCTL_ZKUSB_STOP_STREAMING), STATUS_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Pacing, BulkLoopback,
                         ::testing::Values(Pacing{0, 0, 0, "ByInput"}, Pacing{kBfBulkPacedByClient, 128, 48, "ByClient"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace xh::driver::test
