// The test host end to end: the driver class, the kernel driver and the simulated XH-LN4 in
// one process, streaming a sine that the device loops back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "plyx/plyx_driver.h"
#include "plyxhost/plyx_host.h"
#include "settings/driver_settings.h"
#include "xh/testing/file_size_limit.h"
#include "xhplat/registry.h"
#include "xhplat/text.h"
#include "xhplat/testing/scratch_registry.h"
#include "xhplat/thread.h"

namespace xh::plyxhost {
namespace {

// Share of the signal's power at `frequency` (Goertzel over whole periods of it).
double ToneShare(const std::vector<float>& x, size_t channels, size_t first, size_t frames, double frequency,
                 double rate) {
    const double w = 2 * 3.14159265358979323846 * frequency / rate;
    double s1 = 0, s2 = 0, total = 0;
    for (size_t i = 0; i < frames; ++i) {
        const double v = x[(first + i) * channels];
        const double s = v + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
        total += v * v;
    }
    const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
    // A pure tone of N samples gives power N^2 A^2 / 4 and total N A^2 / 2.
    return total > 0 ? power / (total * frames / 2) : 0;
}

// A private registry store, its folder for the test's files, and ownership lock for this test
// binary.
const auto gScratch = [] {
    plyx::SetOwnershipLockName(u"zkusb_plyx_hosttest_" + xhplat::Utf8ToUtf16(xhplat::FormatUInt(xhplat::CurrentProcessId())));
    return std::make_unique<xhplat_testing::ScratchRegistry>("xhplyxhost-test");
}();

TEST(PlyxHost, StreamsASineThroughTheSimulatedDeviceInLoopback) {
    const auto& dir = gScratch->folder();
    std::filesystem::create_directories(dir);

    HostOptions options;
    options.seconds = 5;
    options.frequency = 1000;
    options.outPath = xhplat::Utf8ToUtf16((dir / "in.wav").string());
    HostReport report;
    std::ostringstream log;
    uint32_t inLatency = 0, outLatency = 0, errors = 0;
    {
        EmbeddedDevice device;
        ASSERT_TRUE(device.ok());
        ASSERT_EQ(RunHost(options, report, log, log), 0) << log.str();
        inLatency = device.deviceInLatency();
        outLatency = device.deviceOutLatency();
        errors = device.streamErrors();
    }
    SCOPED_TRACE(log.str());
    ASSERT_TRUE(report.ready);
    EXPECT_EQ(report.sampleRate, 48000.0);
    EXPECT_EQ(report.bufferSize, 512);
    EXPECT_EQ(report.inputs, 4);
    EXPECT_EQ(report.outputs, 4);
    EXPECT_GT(inLatency + outLatency, 0u);
    EXPECT_EQ(report.inputLatency, 512 + int32_t(inLatency));
    EXPECT_EQ(report.outputLatency, 512 + int32_t(outLatency));
    // 5 s at 48 kHz are 468.75 periods of 512 frames, after the two pre-filled ones.
    EXPECT_GE(report.switches, 470u);
    EXPECT_EQ(report.overloadsAfterStart, 0u);
    EXPECT_EQ(errors, 0u);

    // The last second of input 0 is the sine: 1000 Hz holds nearly all of its power, at the
    // amplitude played (0.5 of full scale: mean square 0.125).
    ASSERT_EQ(report.recordedChannels, 2u);
    const size_t frames = report.recorded.size() / 2;
    ASSERT_GE(frames, 48000u * 4);
    const size_t first = frames - 48000;
    EXPECT_GT(ToneShare(report.recorded, 2, first, 48000, 1000, 48000), 0.99);
    double square = 0;
    for (size_t i = first; i < frames; ++i) square += double(report.recorded[i * 2]) * report.recorded[i * 2];
    EXPECT_NEAR(square / 48000, 0.125, 0.005);

    // The file: a 44-byte header and two float channels.
    EXPECT_EQ(std::filesystem::file_size(dir / "in.wav"), 44 + frames * 2 * 4);
}

namespace {
// One short session at a PeriodFrames setting and a rate.
HostReport StreamAt(uint32_t period, double rate, std::string& log) {
    {
        xhplat::RegKey key;
        EXPECT_EQ(xhplat::RegKey::Create(xhplat::RegRoot::CurrentUser, xhcp::kSettingsKey, key), 0u);
        EXPECT_EQ(key.WriteDword(u"PeriodFrames", period), 0u);
    }
    HostOptions options;
    options.seconds = 0.5;
    options.sampleRate = rate;
    HostReport report;
    std::ostringstream out;
    {
        EmbeddedDevice device;
        EXPECT_TRUE(device.ok());
        EXPECT_EQ(RunHost(options, report, out, out), 0);
    }
    log = out.str();
    return report;
}

void ForgetPeriodFrames() {
    xhplat::RegKey key;
    ASSERT_EQ(xhplat::RegKey::Open(xhplat::RegRoot::CurrentUser, xhcp::kSettingsKey, key, xhplat::RegAccess::ReadWrite),
              0u);
    key.DeleteValue(u"PeriodFrames");
}
}  // namespace

// A workstation places a recorded take by the input and output latencies. In the standard
// latency mode each latency is the period, the device's own frames (input 37, output 36; at
// 96 kHz 49 and 49) and the transfer part: the input's request (32: 1 ms, 64: 2 ms, 128: 3 ms,
// 512: 4 ms) and the output offset (2, 3, 4 and 7 ms), in bus packets of an eighth of a
// millisecond. At 48 kHz one ms is 48 frames; at 96 kHz the 64-frame setting gives 128 frames
// and one ms is 96. At 44.1 kHz the parts are 44.1, 88.2, 132.3 and 176.4 frames for 1 to 4
// ms and 308.7 for 7: the input drops its fraction and the output takes what the two
// fractions add up to (512: 176 + 308.7 = 485.1, so the output gets 309).
TEST(PlyxHost, TheReportedLatenciesAreTheLoopBacksParts) {
    struct Case {
        uint32_t period;
        double rate;
        int32_t buffer, input, output;
    };
    const Case cases[] = {{32, 48000, 32, 32 + 37 + 48, 32 + 36 + 96},
                          {64, 48000, 64, 64 + 37 + 96, 64 + 36 + 144},
                          {128, 48000, 128, 128 + 37 + 144, 128 + 36 + 192},
                          {512, 48000, 512, 512 + 37 + 192, 512 + 36 + 336},
                          {64, 96000, 128, 128 + 49 + 192, 128 + 49 + 288},
                          {32, 44100, 32, 32 + 37 + 44, 32 + 36 + 88},
                          {128, 44100, 128, 128 + 37 + 132, 128 + 36 + 176},
                          {512, 44100, 512, 512 + 37 + 176, 512 + 36 + 309}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.period) + " frames at " + std::to_string(int(c.rate)));
        std::string log;
        const HostReport report = StreamAt(c.period, c.rate, log);
        SCOPED_TRACE(log);
        EXPECT_EQ(report.sampleRate, c.rate);
        EXPECT_EQ(report.bufferSize, c.buffer);
        EXPECT_EQ(report.inputLatency, c.input);
        EXPECT_EQ(report.outputLatency, c.output);
        EXPECT_NE(log.find("Loop-back: " + std::to_string(report.loopback) + " samples"), std::string::npos);
    }
    ForgetPeriodFrames();
}

// Every buffer size the control panel offers from 32 to 1024 frames, at the base rates and
// their multiples: the loop-back is the reported input + output latency within one frame
// (the packets at 44.1 kHz and its multiples carry 5 or 6 frames, so the frames of a stretch
// of them vary by one with the stream's start).
// At 32 frames the client's input once began in the cycle that primed the output, five
// packets ahead of the lead the latencies count.
TEST(PlyxHost, TheLoopBackMatchesTheReportedLatenciesAtEveryBufferSize) {
    for (const uint32_t period : {32u, 64u, 128u, 256u, 512u, 1024u}) {
        for (const double rate : {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0}) {
            SCOPED_TRACE(std::to_string(period) + " frames at " + std::to_string(int(rate)));
            std::string log;
            const HostReport report = StreamAt(period, rate, log);
            SCOPED_TRACE(log);
            ASSERT_EQ(report.sampleRate, rate);
            ASSERT_GE(report.loopback, 0);
            const int64_t over = report.loopback - (report.inputLatency + report.outputLatency);
            EXPECT_GE(over, -1);
            EXPECT_LE(over, 1);
            EXPECT_EQ(report.overloadsAfterStart, 0u);
        }
    }
    ForgetPeriodFrames();
}

// Pulled out after a second of stream and plugged in again half a second later: the host
// stops at the reset request, opens the driver again once the device is back and records on.
// What it records after the return is the device's fresh input, the sine, not the last
// buffers over again.
TEST(PlyxHost, AfterAPulledDeviceReturnsTheRecordingGoesOnWithFreshAudio) {
    // Wall time away: any length below the stall window the host waits for the return.
    constexpr std::chrono::milliseconds kAwayFor{500};
    HostOptions options;
    options.seconds = 4;
    HostReport report;
    std::ostringstream log;
    {
        EmbeddedDevice device;
        ASSERT_TRUE(device.ok());
        bool pulled = false, back = false;
        std::chrono::steady_clock::time_point at;
        options.whileRunning = [&](double streamed) {
            if (!pulled && streamed >= 1) {
                device.pull();
                pulled = true;
                at = std::chrono::steady_clock::now();
            } else if (pulled && !back && std::chrono::steady_clock::now() - at >= kAwayFor) {
                device.replug();
                back = true;
            }
        };
        ASSERT_EQ(RunHost(options, report, log, log), 0) << log.str();
        EXPECT_TRUE(back);
    }
    SCOPED_TRACE(log.str());
    EXPECT_EQ(report.restarts, 1u);
    EXPECT_GE(report.resetRequests, 1u);
    EXPECT_NE(log.str().find("the stream stops and the driver is opened again"), std::string::npos);
    EXPECT_NE(log.str().find("The stream runs again."), std::string::npos);
    // The last second: the sine at its amplitude, every buffer of it new.
    ASSERT_EQ(report.recordedChannels, 2u);
    const size_t frames = report.recorded.size() / 2;
    ASSERT_GE(frames, 48000u * 4);
    const size_t first = frames - 48000;
    EXPECT_GT(ToneShare(report.recorded, 2, first, 48000, 1000, 48000), 0.99);
    for (size_t b = first; b + 2 * 512 <= frames; b += 512) {
        double most = 0;
        for (size_t i = 0; i < 512; ++i)
            most = std::max(most, std::fabs(double(report.recorded[(b + i) * 2]) - report.recorded[(b + 512 + i) * 2]));
        ASSERT_GT(most, 0.1) << "the buffer at frame " << b << " repeats";
    }
}

// A device that does not come back: the run ends with the message and exit code 2.
TEST(PlyxHost, APulledDeviceThatStaysAwayEndsTheRun) {
    HostOptions options;
    options.seconds = 3;
    options.stallWindow = std::chrono::milliseconds(1000);
    HostReport report;
    std::ostringstream log;
    {
        EmbeddedDevice device;
        ASSERT_TRUE(device.ok());
        bool pulled = false;
        options.whileRunning = [&](double streamed) {
            if (!pulled && streamed >= 0.5) {
                device.pull();
                pulled = true;
            }
        };
        EXPECT_EQ(RunHost(options, report, log, log), 2);
    }
    EXPECT_NE(log.str().find("The device did not come back after the reset request (Device could not be opened.)."),
              std::string::npos)
        << log.str();
    EXPECT_EQ(report.restarts, 0u);
}

// The guard judges by switches on its clock: however slowly they come, a stream that moves is
// never a stall; only a whole window without one is.
TEST(PlyxHost, TheStallGuardWaitsAWholeWindowWithoutASwitch) {
    std::chrono::steady_clock::time_point now{};
    StallGuard guard(std::chrono::milliseconds(10000), [&] { return now; });
    uint64_t switches = 0;
    // One switch every 9 s for ten minutes (a loaded machine far behind the stream's time).
    for (int i = 0; i < 66; ++i) {
        now += std::chrono::seconds(9);
        ASSERT_TRUE(guard.progressing(++switches)) << i;
    }
    now += std::chrono::milliseconds(9999);
    EXPECT_TRUE(guard.progressing(switches));
    now += std::chrono::milliseconds(1);
    EXPECT_FALSE(guard.progressing(switches));
    // Opened again: a new window.
    guard.restart();
    now += std::chrono::milliseconds(9999);
    EXPECT_TRUE(guard.progressing(switches));
}

// The loop-back is where the sine's first rising sample comes back; silence and a signal below
// half of it do not count.
TEST(PlyxHost, TheLoopBackIsMeasuredFromTheSinesFirstSample) {
    // Two channels; the first carries 0, noise, 0, then the sine from its frame 0 (value 0).
    const std::vector<float> recorded = {0, 9, 0.01f, 9, 0, 9, 0, 9, 0.1f, 9, 0.2f, 9};
    EXPECT_EQ(MeasureLoopback(recorded, 2, 0.1), 3);
    EXPECT_EQ(MeasureLoopback(recorded, 2, 0.5), -1);  // nothing above 0.25
    EXPECT_EQ(MeasureLoopback({}, 2, 0.1), -1);
    EXPECT_EQ(MeasureLoopback(recorded, 0, 0.1), -1);
    EXPECT_EQ(MeasureLoopback(recorded, 2, 0), -1);
}

// The recording's samples are interleaved: the file holds them in the order they came, as
// 32-bit floats after the 44-byte header of a 2-channel file at 48000 (block size 8).
TEST(PlyxHost, WavFileKeepsTheInterleavedOrder) {
    std::filesystem::create_directories(gScratch->folder());
    const auto path = gScratch->folder() / "order.wav";
    const std::vector<float> samples = {0.25f, -0.5f, 0.125f, 1.0f, -0.75f, 0.0625f};
    ASSERT_TRUE(WriteWav(path.u16string(), samples, 2, 48000));
    std::ifstream f(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 44u + 6 * 4);
    EXPECT_EQ(uint8_t(bytes[22]), 2);  // channels
    EXPECT_EQ(uint8_t(bytes[32]), 8);  // block size
    for (size_t i = 0; i < samples.size(); ++i) {
        float v;
        std::memcpy(&v, bytes.data() + 44 + 4 * i, 4);
        EXPECT_EQ(v, samples[i]) << i;
    }
}

#if !defined(_WIN32)
// A recording that cannot be written whole (the file size limit cuts it) is a failure and
// leaves the file it would replace as it was.
TEST(PlyxHost, AWavFileThatCannotBeWrittenKeepsTheOldOne) {
    std::filesystem::create_directories(gScratch->folder());
    const auto path = gScratch->folder() / "kept.wav";
    std::ofstream(path, std::ios::binary) << "old";
    xh::testing::FileSizeLimit limit(1024);
    ASSERT_TRUE(limit.set());
    const bool written = WriteWav(path.u16string(), std::vector<float>(4800, 0.5f), 2, 48000);
    limit.lift();
    EXPECT_FALSE(written);
    std::ifstream f(path, std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(kept == "old") << kept.size() << " bytes";
}
#endif

TEST(PlyxHost, WithoutADriverItSaysSo) {
    HostOptions options;
    HostReport report;
    std::ostringstream log;
    EXPECT_EQ(RunHost(options, report, log, log), 1);
    EXPECT_FALSE(report.ready);
}

}  // namespace
}  // namespace xh::plyxhost
