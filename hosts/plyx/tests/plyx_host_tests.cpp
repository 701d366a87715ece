// The test host end to end: the driver class, the kernel driver and the simulated XH-LN4 in
// one process, streaming a sine that the device loops back.
#include <gtest/gtest.h>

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
        ASSERT_EQ(RunHost(options, report, log), 0) << log.str();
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

TEST(PlyxHost, WithoutADriverItSaysSo) {
    HostOptions options;
    HostReport report;
    std::ostringstream log;
    EXPECT_EQ(RunHost(options, report, log), 1);
    EXPECT_FALSE(report.ready);
}

}  // namespace
}  // namespace xh::plyxhost
