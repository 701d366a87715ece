/*
 * Runs audio through a simulated USB device on virtual time and checks frame counts, sample
 * values, FIFO level and rate feedback. Apart from the peak test, which drives a PlaybackStream
 * directly, the cases build a Simulation, select settings with configure(), submit requests to its
 * bus and then call sim.run(), which is where time passes and completions fire. Long streams go
 * through Streamer, whose completion handlers resubmit their own request until a shared budget is
 * used up. Expected samples come from a ramp that encodes the frame number, so a lost, repeated or
 * reordered frame shows up as a wrong value.
 */
#include <gtest/gtest.h>

#include <memory>

#include "sim_test_util.h"
#include "xhsim/xhln4_device.h"

namespace xh::sim {
namespace {

using test::BulkRequest;
using test::IsoRequest;

// Virtual time is counted in nanoseconds, so this is one USB frame at full speed or eight
// microframes at high speed.
constexpr uint64_t kMs = 1000000;

// Keeps `inFlight` isochronous requests circulating on an endpoint, as a streaming engine does.
struct Streamer {
    // Held by pointer so that each request keeps its address: the completion handlers capture it
    // raw and the bus works on the transfer inside it.
    std::vector<std::unique_ptr<IsoRequest>> requests;
    std::vector<uint32_t> packetBytes;   // IN: every packet's length, in order
    // Submissions still allowed, shared by start() and the completions. start() takes one per
    // request without testing for zero, so the initial count must be at least `inFlight`.
    uint32_t left;
    std::function<void(IsoRequest&)> prepare;   // OUT: fill before each submission

    // `slot` is the room per packet in bytes, and `rounds` counts submissions over the whole run,
    // not per request. The handlers capture `this` and the bus by reference, so the object must
    // stay where it was built while requests are pending.
    Streamer(Bus& bus, uint8_t ep, uint32_t inFlight, uint32_t packets, uint32_t slot, uint32_t rounds)
        : left(rounds) {
        for (uint32_t i = 0; i < inFlight; ++i) {
            requests.push_back(std::make_unique<IsoRequest>(ep, packets, slot, true));
            IsoRequest* r = requests.back().get();
            // Packet lengths are recorded before the resubmission puts the same packets to use
            // again. Once `left` is zero the request simply stays completed, and the stream runs
            // out one request at a time.
            r->t.onComplete = [this, &bus, r](Transfer& t) {
                for (const IsoPacket& p : t.packets)
                    if (isInEndpoint(t.endpoint)) packetBytes.push_back(p.length);
                if (left > 0) {
                    --left;
                    if (prepare) prepare(*r);
                    EXPECT_EQ(bus.submit(t), UsbStatus::Pending);
                }
            };
        }
    }
    // `prepare` and any wrapping of the handlers must be in place before this call, since the
    // first round is filled and queued here.
    void start(Bus& bus) {
        for (auto& r : requests) {
            if (prepare) prepare(*r);
            --left;
            ASSERT_EQ(bus.submit(r->t), UsbStatus::Pending);
        }
    }
};

// Fetches one feedback packet, a little-endian 16.16 count of frames per bus interval. The request
// is a local, so the 3 ms run must be long enough to complete it before the function returns.
uint32_t readFeedback(Simulation& sim) {
    IsoRequest fb(kEpFeedback, 1, 4, true);
    EXPECT_EQ(sim.bus.submit(fb.t), UsbStatus::Pending);
    sim.run(3 * kMs);
    EXPECT_EQ(fb.t.packets[0].length, 4u);
    return test::le32(fb.buffer.data());
}

// 100 rounds of 10 one-millisecond packets make exactly one second. At 44.1 frames per
// millisecond, 900 packets carry 44 frames and 100 carry 45: 39600 + 4500 = 44100. The 1200 ms run
// leaves slack for the start and the last completions.
TEST(Capture, OneVirtualSecondAt44100FullSpeedDeliversExactly44100Frames) {
    Simulation sim(DeviceConfig::uac1FullSpeed());
    sim.configure(1, 2);   // capture in 3-byte subslots
    const uint32_t frameBytes = 4 * 3;
    Streamer s(sim.bus, kEpCapture, 4, 10, 49 * frameBytes, 100);
    s.start(sim.bus);
    sim.run(1200 * kMs);
    ASSERT_EQ(s.packetBytes.size(), 1000u);
    uint64_t frames = 0;
    uint32_t big = 0;
    for (uint32_t b : s.packetBytes) {
        ASSERT_EQ(b % frameBytes, 0u);
        uint32_t f = b / frameBytes;
        ASSERT_TRUE(f == 44 || f == 45) << f;
        big += f == 45;
        frames += f;
    }
    EXPECT_EQ(frames, 44100u);
    EXPECT_EQ(big, 100u);
    EXPECT_EQ(sim.device.captureFramesDelivered(), 44100u);
}

TEST(Capture, CarriesTheRampInEverySubslotSize) {
    for (uint8_t alt : {1, 2}) {
        Simulation sim;
        sim.configure(1, alt);
        uint8_t subslot = alt == 1 ? 4 : 3;
        // A 400-byte slot is larger than the 96 or 72 bytes that six frames need, so packet length
        // is decided by the device clock and not by the room offered.
        IsoRequest a(kEpCapture, 8, 400, true), b(kEpCapture, 8, 400, true);
        ASSERT_EQ(sim.bus.submit(a.t), UsbStatus::Pending);
        ASSERT_EQ(sim.bus.submit(b.t), UsbStatus::Pending);
        sim.run(4 * kMs);
        ASSERT_EQ(a.t.packets[0].length, 6u * 4 * subslot);
        // Channel 0 holds the frame number above its low 8 bits. Reading it from the data keeps
        // the test independent of where the ramp stands when capture begins.
        int32_t first = readSample(a.buffer.data(), subslot) >> 8;
        for (uint32_t f = 0; f < 6; ++f)
            for (uint32_t c = 0; c < 4; ++c)
                EXPECT_EQ(readSample(&a.buffer[(f * 4 + c) * subslot], subslot), rampSample(c, first + f));
        // Packet 1 continues where packet 0 ended.
        EXPECT_EQ(readSample(&a.buffer[a.t.packets[1].offset], subslot), rampSample(0, first + 6));
    }
}

// The nominal value is 44.1 * 65536 = 2890137.6, rounded to 2890138. A drift of 100 ppm adds about
// 289, giving 2890426.6, rounded to 2890427.
TEST(Feedback, FollowsTheDeviceClockDrift) {
    Simulation sim(DeviceConfig::uac1FullSpeed());
    sim.configure();
    EXPECT_EQ(readFeedback(sim), 2890138u);   // 44.1 frames in 16.16
    sim.device.setDriftPpm(100);
    EXPECT_EQ(readFeedback(sim), 2890427u);   // 44.1044 frames
    // The drifting clock also makes more frames.
    Streamer s(sim.bus, kEpCapture, 4, 10, 49 * 16, 100);
    s.start(sim.bus);
    sim.run(1200 * kMs);
    uint64_t frames = 0;
    for (uint32_t b : s.packetBytes) frames += b / 16;
    // 44100 * 1.0001 = 44104.41, but packets hold whole frames, hence the tolerance of one frame.
    EXPECT_NEAR(double(frames), 44104.41, 1.0);

    Simulation high;
    high.configure();
    EXPECT_EQ(readFeedback(high), 6u << 16);   // 48 kHz: 6 frames per microframe
}

TEST(Playback, FifoDrainsAtTheDeviceClockAndSteersFeedback) {
    DeviceConfig config;
    config.fifoTargetFrames = 48;
    Simulation sim(config);
    sim.configure();
    const uint32_t frameBytes = 16;
    uint32_t sent = 0;
    // 400 rounds of 8 microframes hold 400 ms of audio, and a slot of 12 frames leaves room for
    // the one double packet.
    Streamer s(sim.bus, kEpPlayback, 3, 8, 12 * frameBytes, 400);
    s.prepare = [&](IsoRequest& r) {
        for (uint32_t k = 0; k < 8; ++k) {
            // `sent` grows in steps of six and so hits 600 exactly once, at the start of packet
            // 100; that packet then takes it to 612. From there on the FIFO holds 48 + 6 = 54
            // frames.
            uint32_t frames = sent == 600 ? 12 : 6;   // once six frames more than the clock takes
            r.t.packets[k].length = frames * frameBytes;
            for (uint32_t f = 0; f < frames; ++f, ++sent)
                for (uint32_t c = 0; c < 4; ++c)
                    writeSample(&r.buffer[r.t.packets[k].offset + (f * 4 + c) * 4], rampSample(c, sent), 4);
        }
    };
    s.start(sim.bus);
    sim.run(300 * kMs);
    EXPECT_EQ(sim.device.playbackUnderruns(), 0u);
    EXPECT_EQ(sim.device.playbackOverruns(), 0u);
    // The level settles six frames above the target, so the device asks for less.
    EXPECT_EQ(sim.device.playbackLevel(), 54u);
    // Feedback falls by a fixed gain for each frame above the target, here six of them, from the
    // nominal six frames per microframe.
    EXPECT_EQ(sim.device.feedbackValue(), (6u << 16) - 6 * PlaybackStream::kFeedbackGain);
    std::vector<uint8_t> got = sim.device.playbackReceived();
    ASSERT_GE(got.size(), 100u * frameBytes);
    EXPECT_EQ(readSample(&got[99 * frameBytes + 2 * 4], 4), rampSample(2, 99));

    // Starved: the FIFO runs dry.
    sim.run(200 * kMs);
    EXPECT_GE(sim.device.playbackUnderruns(), 1u);
}

// What the device clock played, per channel: the largest magnitude of the frames it took, a
// negative sample counting by its size (-0x400000 of 2^23 is half scale).
TEST(Playback, PlayedPeaksAreTheLoudestFramesTakenPerChannel) {
    PlaybackStream p;
    EXPECT_TRUE(p.playedPeaks().empty());
    p.start({2, 3}, 3, 16, 0);  // starts with all three frames held
    const int32_t samples[3][2] = {{0x100000, -0x400000}, {-0x200000, 0x080000}, {0x7FFFFF, 0}};
    for (const auto& frame : samples) {
        uint8_t bytes[6];
        writeSample(bytes, frame[0], 3);
        writeSample(bytes + 3, frame[1], 3);
        p.receiveFrame(bytes);
    }
    // The first two frames are taken. Channel 0 peaks at 0x200000 / 0x800000 = 0.25 and channel 1
    // at 0x400000 / 0x800000 = 0.5, both from negative samples.
    p.play(2, 0);
    EXPECT_EQ(p.playedPeaks(), (std::vector<double>{0.25, 0.5}));
    // Peaks cover only the latest play() call: channel 1 drops from 0.5 to 0 because the third
    // frame is silent there.
    p.play(1, 2);
    EXPECT_EQ(p.playedPeaks(), (std::vector<double>{0x7FFFFF / 8388608.0, 0.0}));
    p.play(1, 3);  // nothing left: silence
    EXPECT_EQ(p.playedPeaks(), (std::vector<double>{0.0, 0.0}));
    p.stop();
    EXPECT_TRUE(p.playedPeaks().empty());
}

// One request offers 8 * 25 = 200 frames within a millisecond, while the clock takes 48 in that
// time, so a 64-frame FIFO cannot hold the rest.
TEST(Playback, FloodingOverrunsTheFifo) {
    DeviceConfig config;
    config.fifoCapacityFrames = 64;
    Simulation sim(config);
    sim.configure();
    IsoRequest r(kEpPlayback, 8, 25 * 16, true);
    ASSERT_EQ(sim.bus.submit(r.t), UsbStatus::Pending);
    sim.run(3 * kMs);
    EXPECT_GT(sim.device.playbackOverruns(), 0u);
}

TEST(Loopback, CaptureCarriesPlaybackAfterTheDelay) {
    DeviceConfig config;
    config.fifoTargetFrames = 6;
    Simulation sim(config);
    sim.device.setLoopback(true, 100);
    sim.configure();
    uint32_t sent = 0;
    Streamer out(sim.bus, kEpPlayback, 3, 8, 6 * 16, 60);
    // Each sample is non-zero, so the first non-zero captured value marks the end of the delay.
    // Frames are 16 apart, which leaves the low bits free for the channel number.
    out.prepare = [&](IsoRequest& r) {
        for (uint32_t k = 0; k < 8; ++k)
            for (uint32_t f = 0; f < 6; ++f, ++sent)
                for (uint32_t c = 0; c < 4; ++c)
                    writeSample(&r.buffer[r.t.packets[k].offset + (f * 4 + c) * 4], int32_t(0x100000 + sent * 16 + c), 4);
    };
    std::vector<int32_t> captured;   // channel 1 of every captured frame
    Streamer in(sim.bus, kEpCapture, 3, 8, 400, 60);
    auto collect = [&](Transfer& t) {
        for (const IsoPacket& p : t.packets)
            for (uint32_t f = 0; f < p.length / 16; ++f)
                captured.push_back(readSample(&t.buffer[p.offset + f * 16 + 4], 4));
    };
    // Wraps the handlers that the Streamer installed. The samples must be collected before `inner`
    // runs, because it resubmits the request and gives its buffer back to the bus.
    for (auto& r : in.requests) {
        auto inner = r->t.onComplete;
        r->t.onComplete = [collect, inner](Transfer& t) {
            collect(t);
            inner(t);
        };
    }
    out.start(sim.bus);
    in.start(sim.bus);
    sim.run(80 * kMs);
    // After silence the played samples come back, in order and unchanged.
    auto firstPlayed = std::find_if(captured.begin(), captured.end(), [](int32_t v) { return v != 0; });
    ASSERT_NE(firstPlayed, captured.end());
    // The configured delay of 100 frames is the minimum; time spent in the playback FIFO and the
    // start order may add more silence.
    EXPECT_GE(firstPlayed - captured.begin(), 100);
    EXPECT_EQ(*firstPlayed, 0x100000 + 1);
    for (int i = 1; i < 200; ++i) EXPECT_EQ(firstPlayed[i], 0x100000 + i * 16 + 1) << i;
}

// Each packet is a 4-byte counter, a 4-byte payload length, the payload and the counter again, so
// 12 bytes surround the 96 bytes of six frames. The counter starts at 1.
TEST(Capture, HeaderFramingWithTheCaptureStatusEndpoint) {
    Simulation sim(DeviceConfig::withCaptureStatus());
    sim.configure();
    IsoRequest r(kEpCapture, 8, 412, true);
    ASSERT_EQ(sim.bus.submit(r.t), UsbStatus::Pending);
    sim.run(3 * kMs);
    for (uint32_t k = 0; k < 8; ++k) {
        const uint8_t* p = &r.buffer[r.t.packets[k].offset];
        uint32_t len = test::le32(p + 4);
        ASSERT_EQ(r.t.packets[k].length, len + 12);
        EXPECT_EQ(len, 96u);
        EXPECT_EQ(test::le32(p), k + 1);
        EXPECT_EQ(test::le32(p + 8 + len), k + 1);
    }
    // Eight packets have been captured by now, and the status endpoint reports that number in its
    // first four bytes.
    BulkRequest status(kEpCaptureStatus, std::vector<uint8_t>(8), EndpointType::Interrupt);
    ASSERT_EQ(sim.bus.submit(status.t), UsbStatus::Pending);
    sim.run(2 * kMs);
    EXPECT_EQ(status.t.status, UsbStatus::Success);
    EXPECT_EQ(test::le32(status.buffer.data()), 8u);
}

TEST(Capture, BulkAudioComesInBlocks) {
    Simulation sim(DeviceConfig::bulkAudio());
    sim.configure();
    BulkRequest in(kEpCapture, std::vector<uint8_t>(4 * 512));
    ASSERT_EQ(sim.bus.submit(in.t), UsbStatus::Pending);
    sim.run(2 * kMs);   // 16 frames at 48 kHz are ready after a third of a millisecond
    ASSERT_EQ(in.t.status, UsbStatus::Success);
    EXPECT_EQ(in.t.actual, 4u * 512);
    // Four frames per 512-byte block at a 128-byte stride.
    int32_t first = readSample(in.buffer.data(), 4) >> 8;
    // Frame 3 starts at 3 * 128, and channel 2 lies two 4-byte samples into it.
    EXPECT_EQ(readSample(&in.buffer[3 * 128 + 4 * 2], 4), rampSample(2, first + 3));
    EXPECT_EQ(readSample(&in.buffer[512], 4), rampSample(0, first + 4));
    EXPECT_EQ(in.buffer[3 * 128 + 16], 0);   // the stride's padding stays zero

    std::vector<uint8_t> block(512, 0);
    for (uint32_t f = 0; f < 4; ++f) writeSample(&block[f * 128], rampSample(0, f), 4);
    BulkRequest out(kEpPlayback, block);
    ASSERT_EQ(sim.bus.submit(out.t), UsbStatus::Pending);
    sim.run(kMs);
    EXPECT_EQ(out.t.status, UsbStatus::Success);
    // Only the 16 audio bytes of each 128-byte stride are kept, so the 512-byte block yields 64
    // bytes.
    EXPECT_EQ(sim.device.playbackReceived().size(), 4u * 16);
}

}  // namespace
}  // namespace xh::sim
