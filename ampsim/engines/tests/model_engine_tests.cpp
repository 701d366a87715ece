// Behaviour every high-gain engine shares: exact silence, a bit-exact bypass, more
// distortion with more gain and finite output at every control's ends; and the block path
// of all four engines against their sample-by-sample loop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <type_traits>

#include "amp_test_support.h"
#include "ampsim/engines/drive_engine.h"
#include "ampsim/engines/clean_engine.h"
#include "ampsim/engines/crunch_engine.h"
#include "ampsim/engines/lead_engine.h"

using namespace ampsim;
using namespace amptest;

namespace {

template <typename Engine>
class ModelEngine : public ::testing::Test {};

// The gain control is 1 in every model; the cabinet variant is the last one that designs.
using Engines = ::testing::Types<QpnTubelineDrive, QpnTubelineLead, QpnTubelineCrunch>;
TYPED_TEST_SUITE(ModelEngine, Engines);

constexpr int32_t kGain = 1;

template <typename Engine>
double Thd(int32_t gain) {
    Engine e;
    e.SetKnobValue(kGain, gain);
    e.SetSampleRate(48000);  // smoothers start at their targets
    return ThdOf1k(e, 0.1);
}

}  // namespace

TYPED_TEST(ModelEngine, SilenceGivesExactZeroAtEveryRate) {
    ExpectSilenceGivesExactZeroAtEveryRate<TypeParam>(kGain, 100);
}

TYPED_TEST(ModelEngine, BypassRampEndsBitExact) {
    ExpectBypassRampEndsBitExact<TypeParam>();
}

TYPED_TEST(ModelEngine, MoreGainMoreDistortion) {
    const double low = Thd<TypeParam>(0), mid = Thd<TypeParam>(10), high = Thd<TypeParam>(100);
    if constexpr (std::is_same_v<TypeParam, QpnTubelineCrunch>) {
        // CRUNCH's gain network passes nothing at GAIN 0 (network gain t = 0): no tone to measure.
        EXPECT_TRUE(std::isnan(low));
    } else {
        EXPECT_GT(high, low);
    }
    EXPECT_GT(high, mid);
}

TYPED_TEST(ModelEngine, EveryControlAtItsEndsStaysFinite) {
    for (double fs : {44100.0, 192000.0}) {
        for (int32_t c = 0; c <= 10; ++c) {
            for (bool top : {false, true}) {
                for (int32_t type : {0, 1, 5}) {
                    TypeParam e;
                    e.SetKnobValue(0, type);
                    const ControlRange r = TypeParam::Range(c);
                    e.SetKnobValue(c, top ? r.max : r.min);
                    e.SetSampleRate(fs);
                    for (int b = 0; b < 8; ++b) {
                        const Stereo out = RunBlock(e, Tone(512, 700, fs, 1.0));
                        for (float v : out.l) ASSERT_TRUE(std::isfinite(v)) << fs << " " << c << " " << top;
                    }
                }
            }
        }
    }
}

TYPED_TEST(ModelEngine, UnusableRateChangesNothing) {
    {
        // Never given a rate: blocks run at the default one.
        TypeParam fresh;
        fresh.SetSampleRate(0);
        EXPECT_EQ(fresh.SampleRate(), 44100.0);
        const Stereo out = RunBlock(fresh, Tone(256, 1000, 44100, 0.5));
        for (float v : out.l) ASSERT_TRUE(std::isfinite(v));
    }
    TypeParam e;
    e.SetSampleRate(48000);
    for (double fs : {0.0, -44100.0, std::nan(""), HUGE_VAL, 1e9}) {
        e.SetSampleRate(fs);
        EXPECT_EQ(e.SampleRate(), 48000.0) << fs;
    }
    const Stereo out = RunBlock(e, Tone(256, 1000, 48000, 0.5));
    for (float v : out.l) ASSERT_TRUE(std::isfinite(v));
}

namespace {

template <typename Engine>
class BlockPath : public ::testing::Test {};

using AllEngines = ::testing::Types<QpnTubelineClean, QpnTubelineDrive, QpnTubelineLead, QpnTubelineCrunch>;
TYPED_TEST_SUITE(BlockPath, AllEngines);

}  // namespace

// The block path (chunks, the smoothers' plans checked once a chunk, the FIR over pairs)
// against the plain loop of the block algorithm, bit for bit, while knobs and the bypass move
// between blocks of uneven lengths, some longer than a chunk.
TYPED_TEST(BlockPath, EqualsTheSampleLoopWhileSmoothersMove) {
    for (double fs : {44100.0, 96000.0}) {
        TypeParam block, sample;
        block.SetSampleRate(fs);
        sample.SetSampleRate(fs);
        int32_t t = 0;
        for (int b = 0; b < 60; ++b) {
            const int32_t n = (b * 37) % 150 + 1;
            for (TypeParam* e : {&block, &sample}) {
                if (b % 3 == 0) e->SetKnobValue(1 + b % 7, (b * 29) % 101), e->SetSmoothingActive(true);
                if (b == 20 || b == 45) e->SetBypassTarget(b == 20 ? 1 : 0), e->SetSmoothingActive(true);
            }
            Stereo in(n), out(n);
            for (int32_t i = 0; i < n; ++i, ++t) {
                in.l[std::size_t(i)] = float(0.5 * std::sin(t * 0.05) * std::sin(t * 0.0007));
                in.r[std::size_t(i)] = float(0.3 * std::sin(t * 0.011 + 1));
            }
            const float* ins[2] = {in.l.data(), in.r.data()};
            float* outs[2] = {out.l.data(), out.r.data()};
            block.ProcessBlock(ins, outs, n, 1);
            for (int32_t i = 0; i < n; ++i) {
                const double l = in.l[std::size_t(i)], r = in.r[std::size_t(i)];
                sample.AdvanceSmoothers();
                const double y = sample.ProcessSample(l + r);
                const double e = sample.BypassMix();
                const float wantL = FlushToFloat(e * l + (1 - e) * y), wantR = FlushToFloat(e * r + (1 - e) * y);
                ASSERT_EQ(std::memcmp(&out.l[std::size_t(i)], &wantL, 4), 0) << fs << " block " << b << " " << i;
                ASSERT_EQ(std::memcmp(&out.r[std::size_t(i)], &wantR, 4), 0) << fs << " block " << b << " " << i;
            }
            ASSERT_EQ(block.SmoothingActive(), sample.SmoothingActive()) << fs << " block " << b;
        }
    }
}

namespace {

template <typename Engine>
class SharedStages : public ::testing::Test {};
TYPED_TEST_SUITE(SharedStages, AllEngines);

}  // namespace

// The input and output level controls: CLEAN designs them when they change (its input gain
// and its dry and wet mix); DRIVE, LEAD and CRUNCH keep them for the next SetSampleRate.
TYPED_TEST(SharedStages, LevelControlsTakeEffectAtOnceOnlyInClean) {
    // Input level 70: 2048 x 10^(6/20) = 4086.297 -> 4086, shifted right by 2 = 1021.
    // Output level 66: step index 4, 10^(4/40) in single precision, halved.
    constexpr double kInput70 = 1021.0 / 32768, kOutput66 = 1.2589254379272461 * 0.5;
    constexpr bool clean = std::is_same_v<TypeParam, QpnTubelineClean>;
    TypeParam e;
    if constexpr (clean) e.SetKnobValue(kCleanChorusMode, kChorusOff);  // dry = output level
    e.SetSampleRate(48000);
    auto output = [&e] {
        if constexpr (clean)
            return e.DryTarget();
        else
            return e.OutputLevel();
    };
    EXPECT_EQ(e.InputGain(), 1.0 / 64);
    EXPECT_EQ(output(), 0.5);
    e.SetKnobValue(TypeParam::kLayout.inputLevel, 70);
    e.SetKnobValue(TypeParam::kLayout.outputLevel, 66);
    EXPECT_EQ(e.InputGain(), clean ? kInput70 : 1.0 / 64);
    EXPECT_EQ(output(), clean ? kOutput66 : 0.5);
    e.SetSampleRate(44100);
    EXPECT_EQ(e.InputGain(), kInput70);
    EXPECT_EQ(output(), kOutput66);
}

// Each meter reads its own channel's peak envelope. With the bypass mix at 1 the outputs are
// the inputs, so steady levels 0.5 and 0.25 on the two channels give 0.5, 0.25, 0.5, 0.25
// (the envelope rises to the block peak at once).
TYPED_TEST(SharedStages, MetersFollowTheirOwnChannels) {
    TypeParam e;
    e.SetSampleRate(48000);
    e.SetBypassTarget(1);
    e.SetSmoothingActive(true);
    for (int b = 0; b < 40; ++b) RunBlock(e, Tone(1024, 440, 48000, 0.1));  // 0.85 s: the mix is at 1
    ASSERT_FALSE(e.SmoothingActive());
    for (int32_t n : {64, 100}) {
        RunBlock(e, Stereo(n, 0.5f, -0.25f));
        EXPECT_EQ(e.MeterLevel(kMeterIn0), 0.5f) << n;
        EXPECT_EQ(e.MeterLevel(kMeterIn1), 0.25f) << n;
        EXPECT_EQ(e.MeterLevel(kMeterOut0), 0.5f) << n;
        EXPECT_EQ(e.MeterLevel(kMeterOut1), 0.25f) << n;
    }
}
