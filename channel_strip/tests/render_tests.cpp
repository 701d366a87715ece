#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "channel_strip.h"
#include "strip_render.h"
#include "wav_file.h"

using namespace chstrip;

TEST(WavFile, RoundTripAndFormats) {
    xhwav::WavData w;
    w.sampleRate = 44100;
    w.channels = {{0.0, 0.5, -0.5, -1.0}, {0.25, -0.25, 0.125, 0.999}};
    for (auto format : {xhwav::WavSampleFormat::kFloat32, xhwav::WavSampleFormat::kPcm16}) {
        const std::vector<uint8_t> bytes = xhwav::EncodeWav(w, format);
        xhwav::WavData back;
        std::string error;
        ASSERT_TRUE(xhwav::ParseWav(bytes.data(), bytes.size(), back, error)) << error;
        EXPECT_EQ(back.sampleRate, 44100);
        ASSERT_EQ(back.channels.size(), 2u);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(back.channels[c][i], w.channels[c][i], 1 / 32768.0) << c << i;
    }
    // 24-bit integer: -0.5 is 0xC00000 little-endian.
    std::vector<uint8_t> b24 = xhwav::EncodeWav({48000, {{0.0}}}, xhwav::WavSampleFormat::kPcm16);
    b24[34] = 24;                         // bits
    b24.resize(44);
    b24.insert(b24.end(), {0x00, 0x00, 0xC0});
    b24[40] = 3;                          // data length
    xhwav::WavData back;
    std::string error;
    ASSERT_TRUE(xhwav::ParseWav(b24.data(), b24.size(), back, error)) << error;
    EXPECT_EQ(back.channels[0][0], -0.5);
}

TEST(WavFile, BadImagesAreRefusedAndLeaveTheResult) {
    xhwav::WavData w{48000, {{0.5, 0.5}}};
    const std::vector<uint8_t> good = xhwav::EncodeWav(w, xhwav::WavSampleFormat::kFloat32);
    struct Case {
        const char* name;
        size_t offset;
        uint8_t value;
        size_t cut;
    } cases[] = {
        {"not riff", 0, 'X', 0},
        {"format length", 16, 0xFF, 0},
        {"format code", 20, 7, 0},
        {"no channels", 22, 0, 0},
        {"zero rate", 24, 0, 0},
        {"truncated header", 0, 'R', 20},
        {"no data chunk", 0, 'R', 36},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        bad[c.offset] = c.value;
        if (c.cut) bad.resize(c.cut);
        if (std::strcmp(c.name, "zero rate") == 0) bad[25] = bad[26] = bad[27] = 0;
        xhwav::WavData out{1, {{7.0}}};
        std::string error;
        EXPECT_FALSE(xhwav::ParseWav(bad.data(), bad.size(), out, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_EQ(out.channels[0][0], 7.0) << c.name;
    }
    // A data length past the end reads the frames that are there.
    std::vector<uint8_t> longer = good;
    longer[40] = 0xF0;
    xhwav::WavData out;
    std::string error;
    ASSERT_TRUE(xhwav::ParseWav(longer.data(), longer.size(), out, error));
    EXPECT_EQ(out.channels[0].size(), 2u);
}

TEST(StripRender, RenderMatchesTheSettingsAndBlockSizeDoesNotMatter) {
    SignalOptions s;
    s.kind = TestSignal::kTone;
    s.frequency = 1000;
    s.levelDb = -10;
    s.seconds = 0.5;
    s.channels = 2;
    const xhwav::WavData in = MakeSignal(s);
    ASSERT_EQ(in.channels[0].size(), 24000u);
    RenderOptions o;
    o.steps = {{kMidF, 72}, {kMidG, 240}, {kCompressorBypass, 1}};  // +6 dB at 1 kHz
    o.blockSize = 64;
    const RenderResult a = RenderStrip(in, o);
    ASSERT_TRUE(a.error.empty()) << a.error;
    o.blockSize = 1000;
    const RenderResult b = RenderStrip(in, o);
    double peak = 0;
    for (size_t i = 12000; i < 24000; ++i) peak = std::fmax(peak, std::fabs(a.output.channels[1][i]));
    EXPECT_NEAR(20 * std::log10(peak), -4.0, 0.01);  // -10 dBFS + 6 dB
    for (size_t i = 0; i < 24000; ++i) ASSERT_EQ(a.output.channels[0][i], b.output.channels[0][i]) << i;
    EXPECT_EQ(a.meters.size(), 375u);  // 24000 / 64
    EXPECT_EQ(b.meters.size(), 24u);   // 24000 / 1000
    // -4 dBFS output: 17 + (-17 .. -4) 14 = 31/34.
    EXPECT_NEAR(a.meters.back().level0, 31 / 34.0, 1e-6);
    const std::string csv = MetersToCsv(a.meters, 48000);
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "first_sample,seconds,gain_reduction,level0,level1");
    EXPECT_NE(csv.find("\n64,0.001333,"), std::string::npos);
}

TEST(StripRender, MonoAndBadOptions) {
    SignalOptions s;
    s.kind = TestSignal::kNoise;
    s.seconds = 0.1;
    s.channels = 2;
    RenderOptions o;
    o.stereo = false;
    o.sixtyFourBit = false;
    const RenderResult r = RenderStrip(MakeSignal(s), o);
    ASSERT_TRUE(r.error.empty());
    EXPECT_EQ(r.output.channels.size(), 1u);
    EXPECT_EQ(r.meters.back().level1, 0.0f);
    o.blockSize = 0;
    EXPECT_FALSE(RenderStrip(MakeSignal(s), o).error.empty());
    EXPECT_FALSE(RenderStrip(xhwav::WavData{}, RenderOptions{}).error.empty());
    // Channels of different lengths are refused, not read past the shorter one.
    const xhwav::WavData ragged{48000, {std::vector<double>(1000, 0.1), std::vector<double>(10, 0.1)}};
    EXPECT_EQ(RenderStrip(ragged, RenderOptions{}).error, "channels differ in length");
    o.stereo = false;
    o.blockSize = 64;
    EXPECT_TRUE(RenderStrip(ragged, o).error.empty());  // a mono core reads the first only
    // A generated signal of no representable length is empty, not a huge allocation.
    for (double rate : {-48000.0, 0.0, std::nan(""), 1e300}) {
        SignalOptions bad;
        bad.sampleRate = rate;
        EXPECT_TRUE(MakeSignal(bad).channels[0].empty()) << rate;
    }
    s.kind = TestSignal::kSweep;
    s.frequency = 20;
    s.endFrequency = 20000;
    const xhwav::WavData sweep = MakeSignal(s);
    double peak = 0;
    for (double v : sweep.channels[0]) peak = std::fmax(peak, std::fabs(v));
    EXPECT_NEAR(peak, std::pow(10.0, -0.5), 1e-3);
}
