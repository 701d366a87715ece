#include <gtest/gtest.h>

#include <cmath>

#include "channel_strip.h"
#include "strip_render.h"
#include "wav_file.h"

using namespace chstrip;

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

// A signal made and rendered a piece at a time (pieces of three blocks, the last one short)
// gives the samples and meter rows of the whole render, for every kind of signal: the
// sweep's phase and the noise's seed run on across pieces, meter rows count from the start.
TEST(StripRender, PiecesGiveTheWholeRender) {
    for (TestSignal kind : {TestSignal::kTone, TestSignal::kSweep, TestSignal::kNoise}) {
        SignalOptions s;
        s.kind = kind;
        s.frequency = 200;
        s.seconds = 0.021;  // 1008 frames: 15 blocks of 64 and one of 48
        RenderOptions o;
        o.blockSize = 64;
        o.steps = {{kMidG, 240}};
        const xhwav::WavData whole = MakeSignal(s);
        const RenderResult expected = RenderStrip(whole, o);
        ASSERT_TRUE(expected.error.empty()) << expected.error;

        SignalGenerator generator(s);
        ASSERT_EQ(generator.Frames(), 1008u);
        StripRenderer renderer;
        std::string error;
        ASSERT_TRUE(renderer.Start(s.sampleRate, generator.Channels(), generator.Frames(), o, error)) << error;
        std::vector<std::vector<double>> in, out, got(2);
        std::vector<MeterRow> meters;
        for (size_t n; (n = generator.Next(in, 3 * 64)) > 0;) {
            for (size_t c = 0; c < 2; ++c)
                EXPECT_EQ(std::vector<double>(in[c].begin(), in[c].begin() + long(n)),
                          std::vector<double>(whole.channels[c].begin() + long(got[c].size()),
                                              whole.channels[c].begin() + long(got[c].size() + n)));
            renderer.Process(in, n, out, meters);
            for (size_t c = 0; c < 2; ++c) got[c].insert(got[c].end(), out[c].begin(), out[c].begin() + long(n));
        }
        EXPECT_EQ(got, expected.output.channels) << int(kind);
        ASSERT_EQ(meters.size(), 16u);
        for (size_t i = 0; i < meters.size(); ++i) {
            EXPECT_EQ(meters[i].firstSample, int64_t(64 * i));
            EXPECT_EQ(meters[i].level0, expected.meters[i].level0) << i;
            EXPECT_EQ(meters[i].gainReduction, expected.meters[i].gainReduction) << i;
        }
    }
}

// Pieces of the renderer's own size hold whole blocks, for a block that does not divide
// 4096 frames and one longer: a piece cut inside a block would give a meter row too many.
TEST(StripRender, PiecesOfItsOwnSizeHoldWholeBlocks) {
    for (int32_t block : {1000, 5000}) {
        SignalOptions s;
        s.seconds = 0.25;  // 12000 frames
        RenderOptions o;
        o.blockSize = block;
        const RenderResult expected = RenderStrip(MakeSignal(s), o);
        ASSERT_TRUE(expected.error.empty()) << expected.error;
        SignalGenerator generator(s);
        StripRenderer renderer;
        std::string error;
        ASSERT_TRUE(renderer.Start(s.sampleRate, generator.Channels(), generator.Frames(), o, error)) << error;
        std::vector<std::vector<double>> in, out, got(2);
        std::vector<MeterRow> meters;
        for (size_t n; (n = generator.Next(in, renderer.PieceFrames())) > 0;) {
            renderer.Process(in, n, out, meters);
            for (size_t c = 0; c < 2; ++c) got[c].insert(got[c].end(), out[c].begin(), out[c].begin() + long(n));
        }
        EXPECT_EQ(meters.size(), size_t((12000 + block - 1) / block)) << block;
        EXPECT_EQ(got, expected.output.channels) << block;
    }
}
