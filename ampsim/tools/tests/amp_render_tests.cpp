/*
 * Checks the offline renderer from outside: distortion measured on rendered tones must rise with
 * the gain parameter, bad requests must return an error text, and a render in pieces must equal
 * the whole one. The distortion tests rest on MeasureThd, which is itself checked on signals with
 * known harmonics.
 */
#include "amp_render.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
constexpr double kPi = 3.141592653589793;
}

using namespace ampsim;

// Parameter 1 of the default clean model is raised in steps, each of which must distort more than
// the last. The tone has 24000 frames; skipping 12000 leaves out the start and measures 250
// periods of 48 samples.
TEST(AmpRender, ThdRisesWithDistortion) {
    const xhwav::WavData tone = MakeTone(48000, 0.5, 1000, -10);
    // Below any possible ratio, so the first step passes even with no distortion.
    double previous = -1;
    for (float distortion : {0.0f, 25.0f, 60.0f, 100.0f}) {
        AmpRenderOptions o;
        o.parameters = {{1, distortion}};
        const AmpRenderResult r = RenderAmp(tone, o);
        ASSERT_TRUE(r.error.empty()) << r.error;
        ASSERT_EQ(r.output.channels.size(), 2u);
        const double thd = MeasureThd(r.output.channels[0], 48000, 1000, 12000);
        EXPECT_GT(thd, previous) << distortion;
        previous = thd;
    }
}

TEST(AmpRender, MonoInputAndBadRequests) {
    xhwav::WavData mono = MakeTone(44100, 0.05, 500, -20);
    mono.channels.resize(1);
    AmpRenderResult r = RenderAmp(mono, {});
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(r.output.channels.size(), 1u);
    EXPECT_EQ(r.output.channels[0].size(), mono.channels[0].size());

    AmpRenderOptions none;
    // The first value past the valid models.
    none.model = kAmpKindCount;
    EXPECT_FALSE(RenderAmp(mono, none).error.empty());
    AmpRenderOptions block;
    block.blockSize = 0;
    EXPECT_FALSE(RenderAmp(mono, block).error.empty());
    // The rate is valid here, so it is the lack of channels that is refused.
    xhwav::WavData empty;
    empty.sampleRate = 48000;
    EXPECT_FALSE(RenderAmp(empty, {}).error.empty());
    // A length no tone can have: no frames, not a crash.
    for (double rate : {1e15, 1e30, std::nan(""), -48000.0})
        for (const auto& c : MakeTone(rate, 1, 500, -20).channels) EXPECT_TRUE(c.empty()) << rate;
    // Start accepts this input; the comparison of channel lengths, 480 against 479, refuses it.
    xhwav::WavData ragged = MakeTone(48000, 0.01, 500, -20);
    ragged.channels[1].pop_back();
    EXPECT_FALSE(RenderAmp(ragged, {}).error.empty());
}

// Both signals span 100 whole periods, so the pure sine's harmonics cancel down to rounding error,
// hence a tiny bound rather than zero. The clipped sine has a third harmonic of about 0.14 against
// a fundamental of 0.61, a power ratio near 0.05.
TEST(AmpRender, ThdOfAPureAndAClippedSine) {
    // A pure sine has no harmonics; a sine clipped at half its peak has a strong third.
    std::vector<double> pure(4800), clipped(4800);
    for (std::size_t i = 0; i < pure.size(); ++i) {
        pure[i] = std::sin(2 * kPi * 1000 * double(i) / 48000);
        clipped[i] = std::clamp(pure[i], -0.5, 0.5);
    }
    EXPECT_LT(MeasureThd(pure, 48000, 1000, 0), 1e-20);
    EXPECT_GT(MeasureThd(clipped, 48000, 1000, 0), 0.01);
}

TEST(AmpRender, EveryModelRendersAndDistortsMoreWithGain) {
    const xhwav::WavData tone = MakeTone(48000, 0.5, 1000, -20);
    for (const char* name : {"drive", "lead", "crunch"}) {
        AmpModel model{};
        ASSERT_TRUE(ParseAmpModel(name, model)) << name;
        AmpRenderOptions low, high;
        low.model = high.model = model;
        low.parameters = {{1, 10.0f}};  // GAIN is parameter 1 in every model
        high.parameters = {{1, 100.0f}};
        const AmpRenderResult a = RenderAmp(tone, low), b = RenderAmp(tone, high);
        ASSERT_TRUE(a.error.empty() && b.error.empty()) << name;
        // Skipping 9600 of 24000 frames leaves 300 whole periods.
        const double thdLow = MeasureThd(a.output.channels[0], 48000, 1000, 9600);
        const double thdHigh = MeasureThd(b.output.channels[0], 48000, 1000, 9600);
        EXPECT_GT(thdHigh, thdLow) << name;
    }
}

// A tone made and rendered a piece at a time (pieces of two blocks, the last one short) gives
// the samples of the whole render.
TEST(AmpRender, PiecesGiveTheWholeRender) {
    const xhwav::WavData whole = MakeTone(48000, 0.01, 1000, -10);  // 480 frames
    AmpRenderOptions o;
    o.model = kAmpLead;
    o.blockSize = 100;
    const AmpRenderResult expected = RenderAmp(whole, o);
    ASSERT_TRUE(expected.error.empty()) << expected.error;
    ToneGenerator tone(48000, 0.01, 1000, -10);
    ASSERT_EQ(tone.Frames(), 480u);
    AmpRenderer renderer;
    std::string error;
    ASSERT_TRUE(renderer.Start(48000, 2, o, error)) << error;
    std::vector<std::vector<double>> in, out, got(2);
    // Pieces of 200, 200 and 80 frames: the short one may only come last.
    for (std::size_t n; (n = tone.Next(in, 200)) > 0;) {
        renderer.Process(in, n, out);
        // `out` still holds 200 samples after the 80-frame piece, so only the first n are copied.
        for (std::size_t c = 0; c < 2; ++c) got[c].insert(got[c].end(), out[c].begin(), out[c].begin() + long(n));
    }
    // Exact equality holds because both renders start from a fresh core and cut blocks at the same
    // frames.
    EXPECT_EQ(got, expected.output.channels);
}
