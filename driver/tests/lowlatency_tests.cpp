// The low-latency client against the simulated XH-LN4: mapping, streaming with one buffer
// switch per period, and the recoveries.
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <ostream>
#include <string>

#include "xhkernel/testing/test_pages.h"
#include "stream_fixture.h"
#include "xh/buffer_presets.h"
#include "xh/ids.h"
#include "xhclient/elements.h"
#include "xhsim/descriptors.h"
#include "xhsim/param_dialect.h"

namespace xh::driver::test {
namespace {

using namespace zkusb;

constexpr uint32_t kRate = 48000;

struct LowLatency : StreamFixture {
    // Error slots of the streaming engine (the counter table's events).
    void expectNoStreamErrors() {
        for (ULONG slot : {0u, 3u, 4u, 6u, 8u, 9u, 11u, 12u, 16u}) EXPECT_EQ(counter(slot), 0) << "slot " << slot;
    }
    // Runs until a recovery has started and its worker is done (it reconfigures the device,
    // which takes its control requests' time), then lets a restarted stream settle.
    void runUntilRecovered() {
        for (int ms = 0; ms < 3000; ms += 10) {
            if (counter(11) >= 1 && ext()->engine && !ext()->engine->recoveryPending) {
                runMs(50);
                return;
            }
            runMs(10);
        }
        ADD_FAILURE() << "no recovery finished within 3 s";
    }

    // The driver settings' buffer preset of a period, as the low-latency DLL sends it.
    void usePreset(uint32_t period) {
        ZKUSB_STREAM_PARAMS p = ext()->streamParams;
        p.LatencyMode = kLatencyModeStandard;
        p.PeriodFrames = period;
        ULONG_PTR r = 0;
        ASSERT_EQ(ioctl(owner, IOCTL_ZKUSB_SET_STREAM_PARAMS, &p, kStreamParamsSizeV4, nullptr, 0, &r), STATUS_SUCCESS);
    }
    bool periodSignalled(ClientBlocks& b) {
        LARGE_INTEGER poll{};
        return KeWaitForSingleObject(b.periodEvent, Executive, KernelMode, false, &poll) == STATUS_SUCCESS;
    }

    struct RampCheck {
        int64_t offset = -1;  // input frame minus the output frame that came back in it
        uint64_t checked = 0, wrong = 0, switches = 0;
        bool statusReads = false;  // the engine read the capture status endpoint
        ULONG statusValue = 0;
    };
    // Plays the ramp on 4 channels of a looped-back device for `ms` and checks what comes
    // back on input channel 1 from the third period on; stops and unmaps at the end.
    RampCheck loopRamp(uint32_t period, int64_t ms);
};

LowLatency::RampCheck LowLatency::loopRamp(uint32_t period, int64_t ms) {
    dev().device.setLoopback(true);
    ClientBlocks b(period, 4, 4);
    RampLoop loop(b, {1}, 3 * period);
    RampCheck r;
    EXPECT_EQ(map(b), STATUS_SUCCESS);
    Host host(b, loop.handler());
    EXPECT_EQ(simple(IOCTL_ZKUSB_START_STREAMING), STATUS_SUCCESS);
    runMs(ms);
    host.stop();
    r.offset = loop.offset;
    r.checked = loop.checked;
    r.wrong = loop.wrong;
    r.switches = host.switches;
    if (StreamEngine* e = ext()->engine) {
        r.statusReads = e->statusInterrupt != nullptr;
        r.statusValue = e->statusValue;
    }
    EXPECT_EQ(simple(IOCTL_ZKUSB_STOP_STREAMING), STATUS_SUCCESS);
    EXPECT_EQ(simple(IOCTL_ZKUSB_UNMAP_BUFFERS), STATUS_SUCCESS);
    return r;
}

TEST_F(LowLatency, LoopbackStreamsOneSwitchPerPeriodAndTheRampReturnsAtAFixedOffset) {
    // Before the first switch the driver reads one period of output, while the output runs
    // 7 ms (336 frames) and a request ahead of the input: the start costs the stream a short
    // gap. From the third period on it runs clean. (The device-I/O client runs the same for
    // ten seconds.)
    constexpr uint32_t kPeriod = 512;
    constexpr uint64_t kSettled = 3 * kPeriod;
    dev().device.setLoopback(true);
    ClientBlocks b(kPeriod, 4, 4);
    RampLoop loop(b, {2}, kSettled);
    ASSERT_EQ(map(b), STATUS_SUCCESS);
    Host host(b, loop.handler());
    ASSERT_EQ(simple(IOCTL_ZKUSB_START_STREAMING), STATUS_SUCCESS);
    runMs(100);
    ASSERT_GE(host.switches, 3u);
    std::array<LONG, 32> settled;
    for (ULONG i = 0; i < 32; ++i) settled[i] = counter(i);
    InterlockedAnd(reinterpret_cast<volatile LONG*>(&b.status().Flags), 0);
    const uint64_t early = host.switches;
    runMs(1000);
    host.stop();

    // 1 s at 48 kHz is 93.75 periods of 512 frames.
    EXPECT_GE(host.switches - early, 93u);
    EXPECT_LE(host.switches - early, 94u);
    EXPECT_GE(b.status().SwitchPosition, (host.switches - 1) * kPeriod);
    EXPECT_LE(b.status().SwitchPosition, host.switches * kPeriod);
    EXPECT_GT(loop.offset, 0);
    EXPECT_GT(loop.checked, 90u * kPeriod);
    EXPECT_EQ(loop.wrong, 0u);
    EXPECT_EQ(b.status().Flags & kFlagOverload, 0u);
    for (ULONG i = 0; i < 32; ++i) EXPECT_EQ(counter(i), settled[i]) << "slot " << i;
    EXPECT_EQ(simple(IOCTL_ZKUSB_STOP_STREAMING), STATUS_SUCCESS);
    EXPECT_EQ(ext()->engine, nullptr);
}

TEST_F(LowLatency, ThePeriodEventComesAtEverySwitchAndForAResetRequestOnly) {
    usePreset(64);
    ClientBlocks b(64, 4, 4);
    const std::unique_ptr<Host> host = startHosted(b);
    ASSERT_TRUE(host);
    runMs(1000);
    host->stop();
    ASSERT_EQ(simple(IOCTL_ZKUSB_STOP_STREAMING), STATUS_SUCCESS);
    // 1 s at 48 kHz holds 750 periods of 64 frames; the start takes a few.
    const uint64_t switches = b.status().SwitchPosition / 64 + 1;
    EXPECT_GE(switches, 730u);
    EXPECT_EQ(host->wakes, switches);
    EXPECT_FALSE(periodSignalled(b));

    // Rate, clock and overload flags wait for the next switch; a reset request wakes the client.
    for (ULONG flag : {kFlagRateChanged, kFlagClockChanged, kFlagOverload}) {
        RaiseClientFlags(ext(), flag);
        EXPECT_FALSE(periodSignalled(b)) << flag;
    }
    EXPECT_EQ(simple(IOCTL_ZKUSB_RESET), STATUS_SUCCESS);
    EXPECT_NE(b.status().Flags & kFlagResetRequest, 0u);
    EXPECT_TRUE(periodSignalled(b));
}

TEST_F(LowLatency, TheBufferPresetsKeepTheirOutputReserveAndTheRamp) {
    // The client's output follows a primed lead of silence: the output runs the preset's
    // output offset ahead of the input, as the output latency reports it, and never falls
    // short of it on a healthy stream. (Taken from the start, the output settled one request
    // behind the bus and 64 and 128 frames counted slot 8 about 6,000 times a second.)
    std::map<uint32_t, int64_t> offsets;
    for (uint32_t period : {32u, 64u, 100u, 128u, 256u, 1024u}) {
        SCOPED_TRACE(period);
        usePreset(period);
        const RampCheck r = loopRamp(period, 1000);
        offsets[period] = r.offset;
        EXPECT_GT(r.offset, 0);
        EXPECT_GT(r.checked, 40000u);
        EXPECT_EQ(r.wrong, 0u);
        expectNoStreamErrors();
    }
    // The ramp comes back after the input's request and the output offset (the transfer parts
    // of the two reported latencies) plus the device's own delay, the same for every preset.
    // At 48 kHz: 64 frames 2 + 3 ms, 128 frames 3 + 4 ms, 256 frames 3 + 5 ms, 100 frames (the
    // final row) 4 + 7 ms; one ms is 48 frames.
    EXPECT_EQ(offsets[128] - offsets[64], 2 * 48);
    EXPECT_EQ(offsets[256] - offsets[64], 3 * 48);
    EXPECT_EQ(offsets[100] - offsets[64], 6 * 48);
}

TEST_F(LowLatency, AnOutputOffsetBeyondTheRequestsInFlightStillStartsTheClientsOutput) {
    // Three requests of 32 packets allow a lead of two requests (64 packets); the 1024-frame
    // preset's output offset of 8 ms (64 packets) and one request are more than that: the
    // output counts as primed once it leads as far as it can.
    usePreset(1024);
    ext()->streamParams.MaxIrpNumber = 3;
    const RampCheck r = loopRamp(1024, 500);
    EXPECT_GE(r.switches, 20u);  // of 23.4
    EXPECT_GT(r.checked, 15u * 1024);
    EXPECT_EQ(r.wrong, 0u);
}

TEST_F(LowLatency, AHostThatPausesLongerThanTheRequestsInFlightResumesCleanly) {
    // The input ring fills up part-way through a packet (512 frames are 85 packets of 6 and 2
    // frames of the next); while the host pauses, that packet's request comes round again and
    // its data is gone. The packet's rest is dropped, never read from the recycled request.
    ClientBlocks b(512, 4, 4);
    ASSERT_EQ(map(b), STATUS_SUCCESS);
    ASSERT_EQ(simple(IOCTL_ZKUSB_START_STREAMING), STATUS_SUCCESS);
    {
        Host first(b, nullptr);
        runMs(100);
    }
    // Four requests of 4 ms come round in 16 ms; the stall recovery would start 36 ms after
    // the last input released.
    runMs(30);
    Host second(b, nullptr);
    runMs(200);
    second.stop();
    EXPECT_GE(second.switches, 15u);  // 200 ms are 18.75 periods
    EXPECT_EQ(simple(IOCTL_ZKUSB_STOP_STREAMING), STATUS_SUCCESS);
}

TEST_F(LowLatency, WithTheDriverCountingSwitchesNoHostIsNeeded) {
    ext()->streamParams.BufferFlags |= kBfDriverCountsSwitches;
    ClientBlocks b(960, 4, 4);
    b.status().Handshake = 7;
    ASSERT_EQ(map(b), STATUS_SUCCESS);
    ASSERT_EQ(simple(IOCTL_ZKUSB_START_STREAMING), STATUS_SUCCESS);
    runMs(300);
    // 300 ms at 48 kHz are 15 periods of 960 frames; start-up costs part of one.
    const uint64_t switches = b.status().SwitchPosition / 960 + 1;
    EXPECT_GE(switches, 13u);
    EXPECT_LE(switches, 15u);
    EXPECT_EQ(b.status().Handshake, 0u);
    // Without a host's handshake the output may fall short around a switch (slot 8); the
    // stream itself never fails.
    for (ULONG slot : {3u, 4u, 11u, 12u, 16u}) EXPECT_EQ(counter(slot), 0) << "slot " << slot;
}

TEST_F(LowLatency, SwitchEnableZeroFreezesTheRingsWhilePacketsFlow) {
    ClientBlocks b(256, 4, 4);
    b.header().SwitchEnable = 0;
    ASSERT_EQ(map(b), STATUS_SUCCESS);
    ASSERT_EQ(simple(IOCTL_ZKUSB_START_STREAMING), STATUS_SUCCESS);
    runMs(150);
    EXPECT_EQ(b.status().InputWritePosition, 0u);
    EXPECT_EQ(b.status().OutputReadPosition, 0u);
    EXPECT_EQ(b.status().SwitchPosition, 0u);
    LARGE_INTEGER poll{};
    EXPECT_EQ(KeWaitForSingleObject(b.periodEvent, Executive, KernelMode, false, &poll), STATUS_TIMEOUT);
    ASSERT_NE(ext()->engine, nullptr);
    EXPECT_GT(ext()->engine->completedOutputPackets, 1000u);  // 130 ms x 8 packets
    // Enabled again, the rings move.
    b.header().SwitchEnable = 1;
    Host host(b, nullptr);
    runMs(100);
    host.stop();
    EXPECT_GT(b.status().InputWritePosition, 0u);
}

TEST_F(LowLatency, WaveRenderIsMixedOntoTheClientsOutput) {
    // A render ring of 0x7000 on both wave channels, mixed into the device's channels 0
    // and 1, the high two bytes of each 3-byte slot... the subslot decides the offset.
    PortNameBlock* wave = ext()->portNames;
    ASSERT_NE(wave, nullptr);
    const uint32_t subslot = ext()->deviceInfo->SubslotSize;
    std::vector<uint8_t> ring(4 * 64);
    for (size_t i = 0; i < ring.size(); i += 2) ring[i] = 0x00, ring[i + 1] = 0x70;
    RunWaveRing(wave->render, ring, 2, subslot - 2, 0, 1);

    ClientBlocks b(256, 4, 4);
    // The client plays 0x2000 in the same high bytes on every channel.
    for (uint64_t f = 0; f < 512; ++f)
        for (uint32_t c = 0; c < 4; ++c) b.setOutputSample(c, f, 0x20000000);
    ASSERT_EQ(map(b), STATUS_SUCCESS);
    Host host(b, [&](uint64_t s) {
        for (uint64_t f = s + 512; f < s + 768; ++f)
            for (uint32_t c = 0; c < 4; ++c) b.setOutputSample(c, f, 0x20000000);
    });
    ASSERT_EQ(simple(IOCTL_ZKUSB_START_STREAMING), STATUS_SUCCESS);
    runMs(200);
    host.stop();
    simple(IOCTL_ZKUSB_STOP_STREAMING);
    wave->render.running = false;
    wave->render.buffer = nullptr;

    // Played frames of channel 0 are 0x7FFF in the high bytes (clamped), channel 2 keeps 0x2000
    // (frames from the middle of the run: the last ones, after the host stopped, are silent).
    const std::vector<uint8_t> played = dev().device.playbackReceived();
    const uint32_t frameBytes = ext()->deviceInfo->OutFrameBytes;
    ASSERT_GT(played.size(), 100u * frameBytes);
    size_t mixed = 0;
    for (size_t f = played.size() / frameBytes / 2; f < played.size() / frameBytes / 2 + 50; ++f) {
        const uint8_t* frame = played.data() + f * frameBytes;
        const uint8_t* ch0 = frame + subslot - 2;
        const uint8_t* ch2 = frame + 2 * subslot + subslot - 2;
        mixed += ch0[0] == 0xFF && ch0[1] == 0x7F && ch2[0] == 0x00 && ch2[1] == 0x20;
    }
    EXPECT_EQ(mixed, 50u);
}

// The device's parameter dialect on its control cable, meters switched on and the workstation
// return at 0 dB, centred and on; it keeps the (level, peak) of both return meters from every
// meter frame the device sends.
class ReturnMeterWatch final : public sim::SysexDialect {
public:
    struct Reading {
        uint32_t leftLevel, leftPeak, rightLevel, rightPeak;
        bool operator==(const Reading&) const = default;
        friend std::ostream& operator<<(std::ostream& os, const Reading& r) {
            return os << r.leftLevel << '/' << r.leftPeak << ' ' << r.rightLevel << '/' << r.rightPeak;
        }
    };
    explicit ReturnMeterWatch(sim::Xhln4Device& device) : device_(device) {
        using namespace xh::client;
        std::vector<uint8_t> reply;
        const uint8_t m = xh::ids::kSysexManufacturerId;
        params_.onFrame({0xF0, m, 0x30, 0x3E, 0x14, 0x02, 0x02, 0x32, 0x7F, 0xF7}, reply);
        params_.change(DawSendMixBus1Level, 0, 103);
        params_.change(DawSendMixBus1Bal, 0, 0);
        params_.change(DawSendMixBus1Onf, 0, 1);
        device_.addSysexDialect(this);
    }
    ~ReturnMeterWatch() override { device_.removeSysexDialect(this); }

    bool onFrame(const std::vector<uint8_t>& frame, std::vector<uint8_t>& reply) override {
        return params_.onFrame(frame, reply);
    }
    void clockRan(uint32_t frames, uint32_t rate, const std::vector<double>& played,
                  std::vector<uint8_t>& send) override {
        const size_t from = send.size();
        params_.clockRan(frames, rate, played, send);
        // Meter frames: F0 M 1n 3E 14 02 02, 21-bit values in 3 bytes, F7; the return's
        // (level, peak) pairs are values 8 to 11.
        std::lock_guard lock(mutex_);
        for (size_t at = from; at + 8 + 3 * 12 <= send.size(); at = send.size()) {
            auto value = [&](size_t i) {
                const uint8_t* b = &send[at + 7 + 3 * i];
                return (uint32_t(b[0]) << 14) | (uint32_t(b[1]) << 7) | b[2];
            };
            readings_.push_back({value(8), value(9), value(10), value(11)});
        }
    }
    std::vector<Reading> readings() {
        std::lock_guard lock(mutex_);
        return readings_;
    }
    Reading last() {
        std::lock_guard lock(mutex_);
        return readings_.empty() ? Reading{~0u, ~0u, ~0u, ~0u} : readings_.back();
    }

private:
    sim::Xhln4Device& device_;
    sim::ParamDialect params_;
    std::mutex mutex_;
    std::vector<Reading> readings_;
};

// What the client plays on outputs 1 and 2 reaches the device's workstation return: its
// meters show the level played, silence played shows the floor, and after the stream stops
// they fall back to the floor. A 1 kHz sine at half scale peaks at -6.02 dB, shown as
// round(73.98 * 8191 / 80) = 7575; at a quarter, -12.04 dB: round(67.96 * 8191 / 80) = 6958.
TEST_F(LowLatency, TheReturnMetersShowWhatTheClientPlays) {
    constexpr uint32_t kPeriod = 256;
    ReturnMeterWatch watch(dev().device);
    std::atomic<bool> sine{false};
    ClientBlocks b(kPeriod, 4, 4);
    auto write = [&](uint64_t from, uint64_t to) {
        for (uint64_t f = from; f < to; ++f) {
            const double x = sine ? std::sin(2 * 3.141592653589793 * 1000 * double(f) / kRate) : 0.0;
            b.setOutputSample(0, f, int32_t(std::lround(0.5 * x * 2147483648.0)));
            b.setOutputSample(1, f, int32_t(std::lround(0.25 * x * 2147483648.0)));
        }
    };
    write(0, 2 * kPeriod);
    ASSERT_EQ(map(b), STATUS_SUCCESS);
    Host host(b, [&](uint64_t s) { write(s + 2 * kPeriod, s + 3 * kPeriod); });
    ASSERT_EQ(simple(IOCTL_ZKUSB_START_STREAMING), STATUS_SUCCESS);
    runMs(300);
    ASSERT_GE(watch.readings().size(), 4u);  // a frame every 50 ms
    auto r = watch.last();
    EXPECT_EQ(r.leftLevel, 0u);
    EXPECT_EQ(r.leftPeak, 0u);
    EXPECT_EQ(r.rightLevel, 0u);

    sine = true;
    runMs(500);
    EXPECT_EQ(watch.last(), (ReturnMeterWatch::Reading{7575, 7575, 6958, 6958}));

    host.stop();
    EXPECT_EQ(simple(IOCTL_ZKUSB_STOP_STREAMING), STATUS_SUCCESS);
    EXPECT_EQ(simple(IOCTL_ZKUSB_UNMAP_BUFFERS), STATUS_SUCCESS);
    runMs(300);
    r = watch.last();
    EXPECT_LT(r.leftLevel, 7575u);  // falling
    EXPECT_EQ(r.leftPeak, 7575u);   // the peak holds
    runMs(5000);
    EXPECT_EQ(watch.last(), (ReturnMeterWatch::Reading{0, 0, 0, 0}));
}

TEST_F(LowLatency, WaveCaptureTakesItsChannelsFromTheDeviceFrames) {
    // The device's capture ramp: frame number (16 bits) over the channel number in each
    // 24-bit sample. Wave channels 0 and 1 take device channels 2 and 3, 3 bytes each from
    // the top of the slot, into a ring of 97 frames, which the packets wrap unevenly.
    PortNameBlock* wave = ext()->portNames;
    ASSERT_NE(wave, nullptr);
    const uint32_t subslot = ext()->deviceInfo->SubslotSize;
    constexpr uint32_t kRingFrames = 97;
    std::vector<uint8_t> ring(6 * kRingFrames, 0xEE);
    RunWaveRing(wave->capture, ring, 3, subslot - 3, 2, 3);
    ClientBlocks b(256, 4, 4);
    const std::unique_ptr<Host> host = startHosted(b);
    ASSERT_TRUE(host);
    runMs(200);
    host->stop();
    simple(IOCTL_ZKUSB_STOP_STREAMING);
    wave->capture.running = false;
    wave->capture.buffer = nullptr;

    auto sample = [&](uint32_t f, uint32_t ch) {
        const uint8_t* p = ring.data() + f * 6 + ch * 3;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    };
    uint32_t breaks = 0;
    for (uint32_t f = 0; f < kRingFrames; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(sample(f, 0) & 0xFF, 2u);
        EXPECT_EQ(sample(f, 1) & 0xFF, 3u);
        EXPECT_EQ(sample(f, 0) >> 8, sample(f, 1) >> 8);
        const uint32_t next = sample((f + 1) % kRingFrames, 0) >> 8;
        breaks += next != (((sample(f, 0) >> 8) + 1) & 0xFFFF);
    }
    // The frame numbers follow each other around the ring, except where the writer stands.
    EXPECT_EQ(breaks, 1u);
    EXPECT_EQ(wave->capture.position % 6, 0u);
    EXPECT_LT(wave->capture.position, ring.size());
}

TEST_F(LowLatency, StartEdges) {
    // No stream user: success without the start request.
    EXPECT_EQ(simple(IOCTL_ZKUSB_START_STREAMING), STATUS_SUCCESS);
    EXPECT_FALSE(dev().device.lastStartHint().has_value());
    EXPECT_EQ(ext()->engine, nullptr);

    ClientBlocks b(256, 4, 4);
    ASSERT_EQ(map(b), STATUS_SUCCESS);
    ASSERT_EQ(simple(IOCTL_ZKUSB_START_STREAMING), STATUS_SUCCESS);
    // The hint is the client's period.
    EXPECT_EQ(dev().device.lastStartHint(), 256);
    StreamEngine* running = ext()->engine;
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(simple(IOCTL_ZKUSB_START_STREAMING), STATUS_DEVICE_BUSY);
    EXPECT_EQ(ext()->engine, running);
    // Unmapping while the engine runs does nothing.
    EXPECT_EQ(simple(IOCTL_ZKUSB_UNMAP_BUFFERS), STATUS_SUCCESS);
    EXPECT_NE(ext()->lowLatencyClient, nullptr);
    EXPECT_EQ(simple(IOCTL_ZKUSB_STOP_STREAMING), STATUS_SUCCESS);
    EXPECT_EQ(simple(IOCTL_ZKUSB_UNMAP_BUFFERS), STATUS_SUCCESS);
    EXPECT_EQ(ext()->lowLatencyClient, nullptr);
    EXPECT_EQ(ext()->streamUsers, 0);
    EXPECT_EQ(ext()->deviceInfo->PlyxBufferPeriod, 0u);
}

// A start clears the status block from the output position to the reserved word at its end:
// the header's first 16 bytes and the reserved word keep what the client wrote.
TEST_F(LowLatency, AStartClearsTheStatusBlocksPositionsAndCounters) {
    ClientBlocks b(256, 4, 4);
    ASSERT_EQ(map(b), STATUS_SUCCESS);
    ZKUSB_STATUS_BLOCK& s = b.status();
    const uint64_t far = uint64_t(1) << 40;
    s.OutputPosition = s.OutputReadPosition = s.AckedSwitchPosition = s.SwitchTime = far;
    s.Handshake = s.ClientCounter0 = s.CallbacksEntered = s.CallbacksLeft = 0x5A5A5A5A;
    s.Reserved84 = 0xA5A5A5A5;
    ASSERT_EQ(simple(IOCTL_ZKUSB_START_STREAMING), STATUS_SUCCESS);
    EXPECT_EQ(s.HeaderSize, 88u);
    EXPECT_LT(s.OutputPosition, far);
    EXPECT_LT(s.OutputReadPosition, far);
    EXPECT_EQ(s.AckedSwitchPosition, 0u);
    EXPECT_EQ(s.SwitchTime, 0u);
    EXPECT_EQ(s.ClientCounter0, 0u);
    EXPECT_EQ(s.CallbacksEntered, 0u);
    EXPECT_EQ(s.CallbacksLeft, 0u);
    EXPECT_EQ(s.Reserved84, 0xA5A5A5A5u);
    EXPECT_EQ(simple(IOCTL_ZKUSB_STOP_STREAMING), STATUS_SUCCESS);
    EXPECT_EQ(simple(IOCTL_ZKUSB_UNMAP_BUFFERS), STATUS_SUCCESS);
}

// Client samples: mode 1 gives 2 bytes; 2, 3 and 256 give 4; PCM (and a mode the stream does
// not know) gives the device's subslot size when the device sample format is selected, else 4.
TEST_F(LowLatency, ClientSampleWidthFollowsTheFormatMode) {
    DEVEXT* e = ext();
    const ULONG savedMode = e->currentFormatMode, savedUse = e->useDeviceSampleFormat;
    const ULONG savedSubslot = e->deviceInfo->SubslotSize;
    e->deviceInfo->SubslotSize = 3;
    struct Case {
        ULONG mode, useDevice, width;
    } cases[] = {{0, 0, 4}, {0, 1, 3}, {1, 0, 2}, {1, 1, 2}, {2, 1, 4}, {3, 1, 4}, {256, 1, 4}, {7, 1, 3}, {7, 0, 4}};
    for (const Case& c : cases) {
        e->currentFormatMode = c.mode;
        e->useDeviceSampleFormat = c.useDevice;
        EXPECT_EQ(ClientSampleWidth(e), c.width) << c.mode << " " << c.useDevice;
    }
    e->currentFormatMode = savedMode;
    e->useDeviceSampleFormat = savedUse;
    e->deviceInfo->SubslotSize = savedSubslot;
}

// A device with a capture status endpoint frames every input packet with a sequence number,
// the data length and the sequence number again.
struct FramedInput : LowLatency {
    sim::DeviceConfig deviceConfig() override {
        sim::DeviceConfig c;
        c.captureStatusEndpoint = true;
        return c;
    }
};

TEST_F(FramedInput, TheRampReturnsFromBetweenTheFraming) {
    constexpr uint32_t kPeriod = 256;
    dev().device.setLoopback(true);
    ClientBlocks b(kPeriod, 4, 4);
    RampLoop loop(b, {1}, 3 * kPeriod);
    ASSERT_EQ(map(b), STATUS_SUCCESS);
    Host host(b, loop.handler());
    ASSERT_EQ(simple(IOCTL_ZKUSB_START_STREAMING), STATUS_SUCCESS);
    ASSERT_TRUE(ext()->engine && ext()->engine->headerMode);
    runMs(300);
    host.stop();
    // 300 ms at 48 kHz are 56.25 periods of 256 frames; the first three settle.
    EXPECT_GT(loop.offset, 0);
    EXPECT_GT(loop.checked, 45u * kPeriod);
    EXPECT_EQ(loop.wrong, 0u);
}

// Marker mode: the driver finds each input packet's length by the fill markers left in its
// slot and takes packets of the requests still in flight.
TEST_F(LowLatency, MarkerModeStreamsTheRampBackUnbroken) {
    ext()->streamParams.BufferFlags |= kBfMarkerMode;
    const RampCheck r = loopRamp(256, 300);
    EXPECT_FALSE(r.statusReads);  // no status endpoint to read
    // 300 ms at 48 kHz are 56.25 periods of 256 frames; the first three settle.
    EXPECT_GE(r.switches, 50u);
    EXPECT_GT(r.offset, 0);
    EXPECT_GT(r.checked, 45u * 256);
    EXPECT_EQ(r.wrong, 0u);
    for (ULONG slot : {3u, 4u, 11u, 12u, 16u}) EXPECT_EQ(counter(slot), 0) << "slot " << slot;
}

TEST_F(LowLatency, TheAdaptiveTimerKeepsOneSwitchPerPeriod) {
    // Wake-ups computed from the stream positions instead of the 1 ms periodic timer.
    for (ULONG flags : {ULONG(kBfAdaptiveTimer), ULONG(kBfAdaptiveTimer | kBfMarkerMode)}) {
        SCOPED_TRACE(flags);
        ext()->streamParams.BufferFlags |= flags;
        const RampCheck r = loopRamp(256, 300);
        EXPECT_GE(r.switches, 50u);  // of 56.25
        EXPECT_GT(r.checked, 45u * 256);
        EXPECT_EQ(r.wrong, 0u);
        for (ULONG slot : {3u, 4u, 11u, 12u, 16u}) EXPECT_EQ(counter(slot), 0) << "slot " << slot;
    }
}

struct FullSpeed : LowLatency {
    sim::DeviceConfig deviceConfig() override { return sim::DeviceConfig::uac1FullSpeed(); }
};

TEST_F(FullSpeed, MarkerModeReadsPacketsOf44And45FramesExactly) {
    // At 44100 Hz one packet in ten carries 45 frames: a 44-frame packet in a slot that held
    // 45 frames before must not take the old 45th frame along.
    ASSERT_EQ(ext()->deviceInfo->SampleRate, 44100u);
    ext()->streamParams.BufferFlags |= kBfMarkerMode;
    const RampCheck r = loopRamp(256, 300);
    // 300 ms at 44.1 kHz are 51.7 periods of 256 frames, with 30 packets of 45 frames.
    EXPECT_GE(r.switches, 45u);
    EXPECT_GT(r.offset, 0);
    EXPECT_GT(r.checked, 40u * 256);
    EXPECT_EQ(r.wrong, 0u);
    for (ULONG slot : {3u, 4u, 11u, 12u, 16u}) EXPECT_EQ(counter(slot), 0) << "slot " << slot;
}

TEST_F(FramedInput, WithMarkerModeTheStatusEndpointIsReadAndTheRampReturns) {
    ext()->streamParams.BufferFlags |= kBfMarkerMode;
    const RampCheck r = loopRamp(256, 300);
    EXPECT_TRUE(r.statusReads);
    EXPECT_NE(r.statusValue, 0u);
    EXPECT_GE(r.switches, 50u);  // of 56.25
    EXPECT_GT(r.offset, 0);
    EXPECT_GT(r.checked, 45u * 256);
    EXPECT_EQ(r.wrong, 0u);
    for (ULONG slot : {3u, 4u, 11u, 12u, 16u}) EXPECT_EQ(counter(slot), 0) << "slot " << slot;
}

TEST_F(FramedInput, WithMarkerModeASilentStatusEndpointHoldsTheClient) {
    // The status reads never come back: the value never changes, so the client stays
    // inactive while the packets flow.
    ext()->streamParams.BufferFlags |= kBfMarkerMode;
    injectFault(sim::FaultKind::NeverComplete, sim::kEpCaptureStatus, 0);
    ClientBlocks b(256, 4, 4);
    const std::unique_ptr<Host> host = startHosted(b);
    ASSERT_TRUE(host);
    runMs(150);
    host->stop();
    ASSERT_NE(ext()->engine, nullptr);
    EXPECT_NE(ext()->engine->statusInterrupt, nullptr);
    EXPECT_GT(ext()->engine->completedInputPackets, 1000u);  // 130 ms x 8 packets
    EXPECT_EQ(b.status().InputWritePosition, 0u);
    EXPECT_EQ(b.status().OutputReadPosition, 0u);
    EXPECT_EQ(host->switches, 0u);
    EXPECT_EQ(simple(IOCTL_ZKUSB_STOP_STREAMING), STATUS_SUCCESS);
}

TEST_F(FramedInput, WithMarkerModeFailedStatusReadsStartARecoveryThatFreesTheClient) {
    // Both status reads fail: the value would never change again, so the stream recovers as
    // after a stall, and the new reads let the client go.
    ext()->streamParams.BufferFlags |= kBfMarkerMode;
    injectFault(sim::FaultKind::Babble, sim::kEpCaptureStatus, 2);
    ClientBlocks b(256, 4, 4);
    const std::unique_ptr<Host> host = startHosted(b);
    ASSERT_TRUE(host);
    runUntilRecovered();
    runMs(200);
    host->stop();
    ASSERT_NE(ext()->engine, nullptr);
    EXPECT_NE(ext()->engine->statusInterrupt, nullptr);
    EXPECT_GT(host->switches, 20u);  // of 37.5 in 200 ms
    EXPECT_GT(b.status().InputWritePosition, 0u);
    EXPECT_EQ(simple(IOCTL_ZKUSB_STOP_STREAMING), STATUS_SUCCESS);
}

struct PickyDevice : LowLatency {
    sim::DeviceConfig deviceConfig() override {
        sim::DeviceConfig c;
        c.startHintLimit = 100;
        return c;
    }
};

TEST_F(PickyDevice, ARefusedStartHintIsSentAgainAs64AndStreamingStarts) {
    ClientBlocks b(256, 4, 4);
    const std::unique_ptr<Host> host = startHosted(b);
    ASSERT_TRUE(host);
    EXPECT_EQ(dev().device.lastStartHint(), 64);
    runMs(100);
    host->stop();
    EXPECT_GT(b.status().InputWritePosition, 0u);
}

TEST_F(LowLatency, AHostSignallingOutputReadyLateCountsSlot6WithTheExcess) {
    // 480 frames at 48 kHz are 10 ms: a host is late once it answers more than 10 + 1.5 ms
    // after the switch. Slot 7 holds the excess as the next cycle sees it.
    struct Case {
        int answerUs;
        bool late;
    } cases[] = {{11000, false}, {12000, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.answerUs);
        std::memset(ext()->counters, 0, sizeof ext()->counters);
        ClientBlocks b(480, 4, 4);
        ASSERT_EQ(map(b), STATUS_SUCCESS);
        volatile bool stopping = false;
        SystemThread host([&] {
            uint64_t seen = ~0ull;
            while (!stopping) {
                LARGE_INTEGER wait = relativeMs(5);
                if (KeWaitForSingleObject(b.periodEvent, Executive, KernelMode, false, &wait) != STATUS_SUCCESS) continue;
                const uint64_t s = b.status().SwitchPosition;
                if (s == seen) continue;
                seen = s;
                b.status().Handshake = 2;
                LARGE_INTEGER answer;
                answer.QuadPart = -int64_t(k.answerUs) * 10;
                KeDelayExecutionThread(KernelMode, false, &answer);
                b.status().Handshake = 7;
                InterlockedExchangeAdd(reinterpret_cast<volatile LONG*>(&b.status().SwitchCount), 1);
            }
        });
        ASSERT_EQ(simple(IOCTL_ZKUSB_START_STREAMING), STATUS_SUCCESS);
        runMs(200);
        stopping = true;
        host.join();
        EXPECT_EQ(simple(IOCTL_ZKUSB_STOP_STREAMING), STATUS_SUCCESS);
        if (k.late) {
            EXPECT_GT(counter(6), 10);  // most of the 20 switches
            EXPECT_GE(counter(7), 12000 - 11500);
            EXPECT_LT(counter(7), 12000 - 11500 + 1000);
            EXPECT_EQ(b.status().Flags & kFlagOverload, kFlagOverload);
        } else {
            EXPECT_EQ(counter(6), 0);
            EXPECT_EQ(counter(7), 0);
        }
        EXPECT_EQ(simple(IOCTL_ZKUSB_UNMAP_BUFFERS), STATUS_SUCCESS);
    }
}

// --- mapping ---------------------------------------------------------------------------------------

struct EightOutputs : LowLatency {
    sim::DeviceConfig deviceConfig() override {
        sim::DeviceConfig c;
        c.playbackChannels = 8;
        c.outputNames.clear();
        return c;
    }
};

TEST_F(EightOutputs, BlockSizesFollowPeriodWidthAndChannels) {
    ASSERT_EQ(ext()->deviceInfo->OutChannels, 8u);
    // 8 outputs x 256 frames x 4 bytes x 2 halves = 16384 bytes after the 72-byte header.
    ClientBlocks b(256, 0, 8);
    ASSERT_EQ(b.playback.size(), 72u + 16384u);
    ULONG_PTR returned = 0;
    EXPECT_EQ(ioctl(owner, IOCTL_ZKUSB_MAP_BUFFERS, b.playback.data(), 72 + 16383, b.capture.data(), 88, &returned),
              STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(ext()->lowLatencyClient, nullptr);
    EXPECT_EQ(map(b, nullptr, &returned), STATUS_SUCCESS);
    EXPECT_EQ(returned, 88u);
    EXPECT_EQ(b.status().SampleRate, kRate);
    EXPECT_EQ(ext()->deviceInfo->PlyxBufferPeriod, 256u);
    EXPECT_EQ(ext()->streamUsers, 1);
    EXPECT_EQ(map(b), STATUS_DEVICE_BUSY);
}

TEST_F(LowLatency, BadHeadersAreRefused) {
    struct Case {
        const char* name;
        void (*spoil)(ClientBlocks&);
    } cases[] = {
        {"playback header 80", [](ClientBlocks& b) { b.header().HeaderSize = 80; }},
        {"capture header 80", [](ClientBlocks& b) { b.status().HeaderSize = 80; }},
        {"period 0", [](ClientBlocks& b) { b.header().BufferFrames = 0; }},
        {"more inputs than the device", [](ClientBlocks& b) { b.header().InputChannels = 5; }},
        {"input mask past the channels", [](ClientBlocks& b) { b.header().InputChannelMask = 0x10; }},
        {"output mask past the channels", [](ClientBlocks& b) { b.header().OutputChannelMask = 1ull << 63; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientBlocks b(64, 4, 4);
        c.spoil(b);
        EXPECT_EQ(map(b), STATUS_INVALID_PARAMETER);
        EXPECT_EQ(ext()->lowLatencyClient, nullptr);
    }
    ClientBlocks b(64, 4, 4);
    ULONG_PTR r = 0;
    EXPECT_EQ(ioctl(owner, IOCTL_ZKUSB_MAP_BUFFERS, b.playback.data(), 71, b.capture.data(), 88, &r),
              STATUS_INVALID_PARAMETER);
    // 4 inputs x 64 frames x 4 bytes x 2 halves = 2048 bytes after the 88-byte header.
    ASSERT_EQ(b.capture.size(), 88u + 2048u);
    EXPECT_EQ(ioctl(owner, IOCTL_ZKUSB_MAP_BUFFERS, b.playback.data(), static_cast<ULONG>(b.playback.size()),
                    b.capture.data(), 88 + 2047, &r),
              STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(ext()->lowLatencyClient, nullptr);
    EXPECT_EQ(ext()->streamUsers, 0);
}

TEST_F(LowLatency, AnUnwritableCaptureBlockLeavesNoClient) {
    ClientBlocks b(64, 4, 4);
    machine.io().markBadRange(b.capture.data() + 100, 1);
    EXPECT_EQ(map(b), STATUS_ACCESS_VIOLATION);
    EXPECT_EQ(ext()->lowLatencyClient, nullptr);
    EXPECT_EQ(ext()->mappingOwner, nullptr);
    EXPECT_EQ(ext()->streamUsers, 0);
    machine.io().clearBadRanges();
    EXPECT_EQ(map(b), STATUS_SUCCESS);
}

TEST_F(LowLatency, BlocksWithoutAccessFailTheMappingAndTheProcessLives) {
    // Guard pages (mapped, no access) as the playback or the capture block: the kernel
    // layer's checks refuse them, the driver never touches them.
    ClientBlocks b(64, 4, 4);
    using km::test::TestPages;
    TestPages pages(TestPages::countFor(b.playback.size() + b.capture.size() + 65536), TestPages::Access::None);
    uint8_t* none = pages.page(0);
    ASSERT_NE(none, nullptr);
    ULONG_PTR returned = 0;
    EXPECT_FALSE(NT_SUCCESS(ioctl(owner, IOCTL_ZKUSB_MAP_BUFFERS, none, ULONG(b.playback.size()),
                                  b.capture.data(), ULONG(b.capture.size()), &returned)));
    EXPECT_FALSE(NT_SUCCESS(ioctl(owner, IOCTL_ZKUSB_MAP_BUFFERS, b.playback.data(), ULONG(b.playback.size()),
                                  none, ULONG(b.capture.size()), &returned)));
    EXPECT_EQ(ext()->lowLatencyClient, nullptr);
    EXPECT_EQ(ext()->streamUsers, 0);
    EXPECT_EQ(map(b), STATUS_SUCCESS);
}

TEST_F(LowLatency, BadBlocksAndHandlesFailTheMappingAndLeaveNoClient) {
    KEVENT* event = nullptr;
    {
        ClientBlocks b(64, 4, 4);
        event = b.periodEvent;
        const ULONG playLength = static_cast<ULONG>(b.playback.size());
        const ULONG captureLength = static_cast<ULONG>(b.capture.size());
        ULONG_PTR r = 0;
        EXPECT_EQ(ioctl(owner, IOCTL_ZKUSB_MAP_BUFFERS, nullptr, playLength, b.capture.data(), captureLength, &r),
                  STATUS_ACCESS_VIOLATION);
        EXPECT_EQ(ioctl(owner, IOCTL_ZKUSB_MAP_BUFFERS, b.playback.data(), playLength, nullptr, captureLength, &r),
                  STATUS_ACCESS_VIOLATION);
        const uint64_t period = b.header().PeriodEvent;
        b.header().PeriodEvent = 0xDEADBEEF;
        EXPECT_EQ(map(b), STATUS_INVALID_HANDLE);
        // A bad output-ready handle after a good period handle: the period event is let go again.
        b.header().PeriodEvent = period;
        b.header().OutputReadyEvent = 0x12345678;
        EXPECT_EQ(map(b), STATUS_INVALID_HANDLE);
        EXPECT_EQ(ext()->lowLatencyClient, nullptr);
        EXPECT_EQ(ext()->streamUsers, 0);
    }
    // The failed mappings kept no reference: the event goes with the caller's own.
    EXPECT_FALSE(machine.objects().isObject(event));
}

TEST_F(LowLatency, AThirtyTwoBitCallersHandlesAreTheLowHalves) {
    ClientBlocks b(64, 4, 4);
    b.header().PeriodEvent |= 0xFFFFFFFF00000000ull;
    ULONG_PTR r = 0;
    auto map32 = [&](bool caller32) {
        return machine.io().deviceControl(owner, IOCTL_ZKUSB_MAP_BUFFERS, b.playback.data(),
                                          static_cast<ULONG>(b.playback.size()), b.capture.data(),
                                          static_cast<ULONG>(b.capture.size()), UserMode, caller32, &r);
    };
    EXPECT_EQ(map32(false), STATUS_INVALID_HANDLE);
    ASSERT_EQ(map32(true), STATUS_SUCCESS);
    EXPECT_EQ(ext()->clientPeriodEvent, b.periodEvent);
}

TEST_F(LowLatency, AResetFromAnotherHandleRaisesTheResetFlagAtTheOwnersNextMap) {
    // The reset code records the owner as the one a reset is pending for.
    ext()->resetPendingOwner = owner;
    ClientBlocks quiet(64, 4, 4);
    quiet.header().NoResetOnMap = 1;
    ASSERT_EQ(map(quiet), STATUS_SUCCESS);
    EXPECT_EQ(quiet.status().Flags & kFlagResetRequest, 0u);
    ASSERT_EQ(simple(IOCTL_ZKUSB_UNMAP_BUFFERS), STATUS_SUCCESS);
    ClientBlocks b(64, 4, 4);
    ASSERT_EQ(map(b), STATUS_SUCCESS);
    EXPECT_EQ(b.status().Flags & kFlagResetRequest, kFlagResetRequest);
}

TEST_F(LowLatency, OnlyTheOwnerMapsStartsAndStopsAndOnlyTheMapperUnmaps) {
    FILE_OBJECT* other = openControl();
    ClientBlocks b(64, 4, 4);
    EXPECT_EQ(map(b, other), STATUS_ACCESS_DENIED);
    ASSERT_EQ(map(b), STATUS_SUCCESS);
    EXPECT_EQ(simple(IOCTL_ZKUSB_START_STREAMING, other), STATUS_ACCESS_DENIED);
    EXPECT_EQ(ext()->engine, nullptr);
    ASSERT_EQ(simple(IOCTL_ZKUSB_START_STREAMING), STATUS_SUCCESS);
    EXPECT_EQ(simple(IOCTL_ZKUSB_STOP_STREAMING, other), STATUS_ACCESS_DENIED);
    EXPECT_NE(ext()->engine, nullptr);
    EXPECT_EQ(simple(IOCTL_ZKUSB_UNMAP_BUFFERS, other), STATUS_ACCESS_DENIED);
    close(other);
    // The owner's close stops the engine and frees the client; no wave stream is left to run.
    close(owner);
    owner = nullptr;
    EXPECT_EQ(ext()->engine, nullptr);
    EXPECT_EQ(ext()->lowLatencyClient, nullptr);
    EXPECT_EQ(ext()->lowLatencyOwner, nullptr);
    EXPECT_EQ(ext()->streamUsers, 0);
}

// --- faults ----------------------------------------------------------------------------------------

TEST_F(LowLatency, InputThatStopsComingStartsOneRecoveryAndStreamingResumes) {
    ClientBlocks b(256, 4, 4);
    const std::unique_ptr<Host> host = startHosted(b);
    ASSERT_TRUE(host);
    runMs(100);
    // The next four input requests never complete: no input for 4 requests x 4 ms + 20 ms.
    injectFault(sim::FaultKind::NeverComplete, sim::kEpCapture, 4);
    // The recovery starts once no input was released for 4 x 4 + 20 = 36 ms: watched in
    // steps of 0.5 ms through the client's input position.
    LONGLONG lastInputUs = queryMicroseconds(), silentUs = -1;
    uint64_t written = b.status().InputWritePosition;
    for (int step = 0; step < 400 && silentUs < 0; ++step) {
        LARGE_INTEGER half;
        half.QuadPart = -5000;
        KeDelayExecutionThread(KernelMode, false, &half);
        if (counter(11)) silentUs = queryMicroseconds() - lastInputUs;
        if (b.status().InputWritePosition != written) {
            written = b.status().InputWritePosition;
            lastInputUs = queryMicroseconds();
        }
    }
    EXPECT_GE(silentUs, 35500);
    EXPECT_LE(silentUs, 37000);
    runUntilRecovered();
    const uint64_t switches = switchesOver(*host, 100);
    EXPECT_EQ(counter(11), 1);
    EXPECT_EQ(b.status().Flags & kFlagOverload, kFlagOverload);
    EXPECT_EQ(events("reset pipe 0x82"), 1u);
    EXPECT_EQ(events("reset port"), 0u);
    EXPECT_GE(switches, 17u);  // 100 ms are 18.75 periods of 256 frames
}

TEST_F(LowLatency, ARecoveryThatFindsOtherStreamingSettingsLeavesTheEngineHaltedForTheClientsReset) {
    ClientBlocks b(256, 4, 4);
    const std::unique_ptr<Host> host = startHosted(b);
    ASSERT_TRUE(host);
    runMs(100);
    ASSERT_NE(ext()->engine, nullptr);
    EXPECT_EQ(ext()->engine->setupChanged, 0);
    // The record says the playback ran on setting 2; the recovery's configuration picks 1.
    ASSERT_EQ(ext()->deviceInfo->OutAltSetting, 1);
    ext()->deviceInfo->OutAltSetting = 2;
    InterlockedAnd(reinterpret_cast<volatile LONG*>(&b.status().Flags), 0);
    injectFault(sim::FaultKind::NeverComplete, sim::kEpCapture, 4);
    runUntilRecovered();
    const uint64_t switches = switchesOver(*host, 100);
    EXPECT_EQ(counter(11), 1);
    ASSERT_NE(ext()->engine, nullptr);
    EXPECT_EQ(ext()->engine->setupChanged, 1);
    EXPECT_EQ(b.status().Flags & kFlagResetRequest, kFlagResetRequest);
    EXPECT_EQ(switches, 0u);  // halted
}

TEST_F(LowLatency, TheStatusRecordCarriesTheEnginesTimeAndFrameCounts) {
    auto status = [&](std::array<int64_t, 4>& at) {
        std::vector<uint8_t> out(336);
        ULONG_PTR r = 0;
        ASSERT_EQ(ioctl(owner, IOCTL_ZKUSB_GET_STATUS, nullptr, 0, out.data(), 336, &r), STATUS_SUCCESS);
        for (size_t i = 0; i < 4; ++i) std::memcpy(&at[i], out.data() + std::array<size_t, 4>{0, 40, 48, 56}[i], 8);
    };
    std::array<int64_t, 4> idle{};
    status(idle);
    EXPECT_EQ(idle, (std::array<int64_t, 4>{-1, -1, -1, -1}));  // no engine: the fill

    ClientBlocks b(256, 4, 4);
    const std::unique_ptr<Host> host = startHosted(b);
    ASSERT_TRUE(host);
    runMs(100);
    std::array<int64_t, 4> first{};
    status(first);
    runMs(500);
    std::array<int64_t, 4> second{};
    status(second);
    host->stop();
    // Half a second more: 500,000 us and 48000 / 2 = 24000 frames in and out, within one
    // request of 8 packets x 6 frames; the feedback total follows the device's clock, 24000
    // too when the device has a feedback pipe.
    EXPECT_GE(first[0], 100000);
    EXPECT_EQ(second[0] - first[0], 500000);
    EXPECT_NEAR(double(second[1] - first[1]), 24000, 48);
    EXPECT_NEAR(double(second[2] - first[2]), 24000, 48);
    if (ext()->engine->pipes[kKindFeedback])
        EXPECT_NEAR(double(second[3] - first[3]), 24000, 48);
    else
        EXPECT_EQ(second[3], 0);
    EXPECT_GT(first[1], 0);
}

TEST_F(LowLatency, ADeviceThatStopsRespondingGetsItsPortReset) {
    ClientBlocks b(256, 4, 4);
    const std::unique_ptr<Host> host = startHosted(b);
    ASSERT_TRUE(host);
    runMs(100);
    injectFault(sim::FaultKind::NotResponding, sim::kEpCapture);
    runUntilRecovered();
    const uint64_t switches = switchesOver(*host, 100);
    EXPECT_EQ(counter(11), 1);
    EXPECT_EQ(events("reset port"), 1u);
    EXPECT_GE(switches, 17u);
}

TEST_F(LowLatency, TwoFailingCompletionsQueueOneRecoveryEvenWhileTheMutexIsHeld) {
    ClientBlocks b(256, 4, 4);
    const std::unique_ptr<Host> host = startHosted(b);
    ASSERT_TRUE(host);
    runMs(100);
    // Both an input and an output request fail while the device mutex is busy.
    LockDevice(ext());
    injectFault(sim::FaultKind::PacketError, sim::kEpCapture);
    injectFault(sim::FaultKind::DataOverrun, sim::kEpPlayback);
    runMs(30);
    EXPECT_EQ(ext()->engine->recoveryPending, 1);
    UnlockDevice(ext());
    runUntilRecovered();
    const uint64_t switches = switchesOver(*host, 100);
    EXPECT_EQ(counter(11), 1);
    EXPECT_EQ(counter(16), 1);
    EXPECT_GE(switches, 17u);
}

TEST_F(LowLatency, AHungRequestIsCancelledAfter168Ms) {
    ClientBlocks b(256, 4, 4);
    const std::unique_ptr<Host> host = startHosted(b);
    ASSERT_TRUE(host);
    runMs(50);
    injectFault(sim::FaultKind::NeverComplete, sim::kEpPlayback);
    runMs(5);
    const LONGLONG start = nowMs();
    EXPECT_EQ(simple(IOCTL_ZKUSB_STOP_STREAMING), STATUS_SUCCESS);
    const LONGLONG took = nowMs() - start;
    host->stop();
    EXPECT_GE(took, 168);
    EXPECT_LT(took, 200);
    EXPECT_EQ(ext()->engine, nullptr);
}

}  // namespace
}  // namespace xh::driver::test
