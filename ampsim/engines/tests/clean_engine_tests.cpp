#include "ampsim/engines/clean_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "amp_test_support.h"
#include "ampsim/engines/cabinet_tables.h"

using namespace ampsim;
using namespace amptest;

TEST(CleanEngine, ConstantData) {
    const int16_t* t = CleanCompressionTable();
    // 32768/(1 + 99 i/1024): i = 0 -> 32768 held to 32767; 512 -> 32768/50.5 = 648.87; 1024 -> 327.68.
    EXPECT_EQ(t[0], 32767);
    EXPECT_EQ(t[512], 649);
    EXPECT_EQ(t[1024], 328);
    // The longest tap of the tables is DRIVE's 24.8 ms.
    EXPECT_EQ(MaximumCabinetDelay(), 0.024799999237060547f);
    EXPECT_EQ(&SelectCabinetEntry(8, 0), &kCabinetTable1[15]);
    EXPECT_EQ(&SelectCabinetEntry(0, 1), &kCabinetTable1[0]);
    EXPECT_EQ(&SelectCabinetEntry(11, 1), &kCabinetTable2[1]);
    EXPECT_EQ(&SelectCabinetEntry(12, 0), &kCabinetTable1[0]);  // beyond table 2: neutral
}

TEST(CleanEngine, SetUpByRate) {
    // fs 0.0248 + 0.5 rounded up to a power of two: 1094 -> 2048, 1190 -> 2048, 2187 -> 4096,
    // 2381 -> 4096, 4374 -> 8192, 4762 -> 8192.
    const struct {
        double fs;
        int32_t cabinet, base;
    } cases[] = {{44100, 2048, 113}, {48000, 2048, 123}, {88200, 4096, 226},
                 {96000, 4096, 246}, {176400, 8192, 452}, {192000, 8192, 492}};
    for (const auto& c : cases) {
        QpnTubelineClean e;
        e.SetSampleRate(c.fs);
        EXPECT_EQ(e.CabinetLineSize(), c.cabinet) << c.fs;
        EXPECT_EQ(e.ChorusReadBase(), c.base) << c.fs;  // fs 0.00256 + 0.5
        // The chorus reads reach 2048 + base + 1 samples back.
        EXPECT_GE(e.ChorusLineSize(), 2048 + c.base + 2) << c.fs;
        // dbIndexToGainAmp(64, 4) = 2048, >> 2 = 512, / 32768.
        EXPECT_EQ(e.InputGain(), 0.015625);
    }
}

TEST(CleanEngine, LfoRate) {
    // 2 (1/44100) / 0.009334229729117127 * 3900 / 223900 = 8.46298e-5.
    EXPECT_NEAR(LfoRate(44100, -1), 8.462982334517876e-05, 1e-18);
    // s = 0.5: c = 63900; 63900 * 220000 / 283900 = 49517.4; + 50000 = 99517.4;
    // * 8.2e-8 = 8.16043e-3; 2/44100 / that = 5.55746e-3; * 63900/283900 = 1.250875e-3.
    EXPECT_NEAR(LfoRate(44100, 0.5), 1.25087480e-3, 1e-11);
}

TEST(CleanEngine, MixTargets) {
    QpnTubelineClean e;
    e.SetSampleRate(44100);
    // Output level 64: HalfDbStepGain(0) 0.5 = 0.5. Chorus off: all dry.
    e.SetKnobValue(kCleanChorusMode, kChorusOff);
    EXPECT_EQ(e.DryTarget(), 0.5);
    EXPECT_EQ(e.WetTarget(), 0.0);
    // Chorus, BLEND 100: c = 70 + 30 = 100, PanLawGain(0.5) on both sides.
    e.SetKnobValue(kCleanChorusMode, kChorusOn);
    e.SetKnobValue(kCleanBlend, 100);
    EXPECT_NEAR(e.DryTarget(), 0.5 * 0.70710678, 2e-5);
    EXPECT_EQ(e.DryTarget(), e.WetTarget());
    // BLEND 0: c = 30; PanLawGain(0.15) = 0.9725, PanLawGain(0.85) = 0.2333.
    e.SetKnobValue(kCleanBlend, 0);
    EXPECT_NEAR(e.DryTarget(), 0.5 * 0.9725, 5e-5);
    EXPECT_NEAR(e.WetTarget(), 0.5 * 0.2333, 5e-5);
    // OUTPUT 127: 0.5 (127/127)^2; 64: 0.5 (64/127)^2 = 0.126976.
    e.SetKnobValue(kCleanOutput, 127);
    EXPECT_EQ(e.OutputGainTarget(), 0.5);
    e.SetKnobValue(kCleanOutput, 64);
    EXPECT_NEAR(e.OutputGainTarget(), 0.5 * 64.0 * 64.0 / (127.0 * 127.0), 1e-15);
}

TEST(CleanEngine, VolumeNetworkAndDistortionTargets) {
    QpnTubelineClean e;
    e.SetSampleRate(44100);
    // Network gain L/M (the 4.7e-10 cancels):
    //  VOLUME 100, PRESENCE 0: f = 1e5, R = 5e5, l = 1e6; M = 5.5e5 1.1e6 + 1e11 = 7.05e11,
    //  L = 1.1e6 5e5 = 5.5e11 -> 0.780142.
    //  VOLUME 50, PRESENCE 0: f = 6e5, R = 333333.3; M = 383333.3 1.6e6 + 6e11 = 1.213333e12,
    //  L = 1.6e6 333333.3 = 5.333333e11 -> 0.439560.
    //  VOLUME 100, PRESENCE 100: l = 0; M = 5.5e5 1e5, L = 1e5 5e5 -> 0.909091.
    //  VOLUME 0: 0.
    const struct {
        int32_t volume, presence;
        double gain;
    } net[] = {{100, 0, 0.7801418}, {50, 0, 0.4395604}, {100, 100, 0.9090909}, {0, 0, 0.0}};
    for (const auto& c : net) {
        e.SetKnobValue(kCleanVolume, c.volume);
        e.SetKnobValue(kCleanPresence, c.presence);
        EXPECT_NEAR(e.NetworkGainTarget(), c.gain, 1e-6) << c.volume << " " << c.presence;
    }
    // DISTORTION d: c = 4d/100, rows i and i + 1 weighted 1 - w and w. Pre-gain m/256,
    // post-gain J G/16:
    //  0: row 0: 1/256, 0.14 7/16 = 0.06125;  25: row 1: 2.8/256, 0.08 13/16 = 0.065;
    //  12: w = 0.48: m = 0.52 + 2.8 0.48 = 1.864, G = 3.64 + 6.24 = 9.88, J = 0.0728 + 0.0384
    //  = 0.1112 -> 1.864/256, 0.1112 9.88/16 = 0.068666;  100: row 4: 50/256, 0.08 100/16 = 0.5.
    const struct {
        int32_t d;
        double pre, post;
    } dist[] = {{0, 1.0 / 256, 0.06125}, {25, 2.8 / 256, 0.065}, {12, 1.864 / 256, 0.068666}, {100, 50.0 / 256, 0.5}};
    for (const auto& c : dist) {
        e.SetKnobValue(kCleanDistortion, c.d);
        EXPECT_NEAR(e.PreGainTarget(), c.pre, 1e-7) << c.d;
        EXPECT_NEAR(e.PostGainTarget(), c.post, 1e-6) << c.d;
    }
    // Output level 84: HalfDbStepGain(40) 0.5 = 5, all dry with the chorus off.
    e.SetKnobValue(kCleanChorusMode, kChorusOff);
    e.SetKnobValue(kCleanOutputLevel, 84);
    EXPECT_NEAR(e.DryTarget(), 5.0, 1e-5);
}

TEST(CleanEngine, SpeedAndDepthActOnlyInVibrato) {
    QpnTubelineClean e;
    e.SetSampleRate(44100);
    const double rate = e.LfoRateTarget(), centre = e.CentreTarget();
    e.SetKnobValue(kCleanSpeed, 10);
    e.SetKnobValue(kCleanDepth, 90);
    EXPECT_EQ(e.LfoRateTarget(), rate);
    EXPECT_EQ(e.CentreTarget(), centre);
    EXPECT_NEAR(centre, 0.255, 1e-8);  // chorus centre 0.255 sqrt(44100/44100)
    e.SetKnobValue(kCleanChorusMode, kChorusVibrato);
    // DEPTH 90: b = 0.9: (1.1 * 0.215 + 0.9 * 0.04) = 0.2725; depth -0.175 * 0.9 = -0.1575.
    EXPECT_NEAR(e.CentreTarget(), 0.2725, 1e-8);
    EXPECT_NEAR(e.DepthTarget(), -0.1575, 1e-7);
    // SPEED 10: polynomialCurve(0.1, 0) = ((0.0717 + 0.275) 0.1 + 0.008) 0.1 = 0.004267.
    EXPECT_NEAR(e.LfoRateTarget(), LfoRate(44100, 0.004267), 1e-15);
}

TEST(CleanEngine, ControlsAreLimitedWhereTheyEnter) {
    QpnTubelineClean e;
    e.SetSampleRate(44100);
    const struct {
        int32_t index, value, stored;
    } cases[] = {{kCleanDistortion, 150, 100}, {kCleanDistortion, -3, 0}, {kCleanOutput, 300, 127},
                 {kCleanChorusMode, 7, 2},    {kCleanInputLevel, 0, 40},  {kCleanInputLevel, 99, 88}};
    for (const auto& c : cases) {
        e.SetKnobValue(c.index, c.value);
        EXPECT_EQ(e.Control(c.index), c.stored) << c.index << " " << c.value;
    }
    e.SetKnobValue(16, 5);   // ignored
    e.SetKnobValue(-1, 5);   // ignored
    e.SetKnobValue(kCleanDistortion, 1000);
    RunBlock(e, Tone(256, 1000, 44100, 0.5));  // the top row, nothing read past the table
}

TEST(CleanEngine, SilenceGivesExactZeroAtEveryRate) {
    ExpectSilenceGivesExactZeroAtEveryRate<QpnTubelineClean>(kCleanDistortion, 60);
}

TEST(CleanEngine, BypassRampEndsBitExact) {
    ExpectBypassRampEndsBitExact<QpnTubelineClean>();
}

TEST(CleanEngine, HostBypassCopiesEachChannel) {
    QpnTubelineClean e;
    e.SetSampleRate(44100);
    Stereo in(64, 0.25f, -0.125f);
    Stereo out(64);
    const float* ins[2] = {in.l.data(), in.r.data()};
    float* outs[2] = {out.l.data(), out.r.data()};
    e.ProcessBypassed(ins, outs, 64, 1);
    EXPECT_EQ(out.l, in.l);
    EXPECT_EQ(out.r, in.r);
    // Mono: channel 0 twice, written once, at its own level.
    Stereo mono(64);
    e.ProcessBypassed(ins, outs, 64, 0);
    EXPECT_EQ(out.l, in.l);
}

TEST(CleanEngine, HostBypassLetsTheMetersFall) {
    QpnTubelineClean e;
    e.SetSampleRate(48000);
    for (int b = 0; b < 20; ++b) RunBlock(e, Tone(256, 440, 48000, 0.5));
    EXPECT_GT(e.MeterLevel(kMeterIn0), 0.1f);
    EXPECT_GT(e.MeterLevel(kMeterOut1), 0.01f);
    // The bypassed path feeds silence to the detectors whatever the input, until a pair is
    // below 2^-11.
    const Stereo loud = Tone(256, 440, 48000, 0.5);
    Stereo out(256);
    const float* ins[2] = {loud.l.data(), loud.r.data()};
    float* outs[2] = {out.l.data(), out.r.data()};
    float previous = e.MeterLevel(kMeterIn0);
    for (int b = 0; b < 400; ++b) {
        e.ProcessBypassed(ins, outs, 256, 1);
        EXPECT_LE(e.MeterLevel(kMeterIn0), previous);
        previous = e.MeterLevel(kMeterIn0);
    }
    for (int32_t m = 0; m < kAmpMeterCount; ++m) EXPECT_LT(e.MeterLevel(m), 1.0f / 2048) << m;
}

TEST(CleanEngine, MonoUsesChannelZeroTwice) {
    QpnTubelineClean a, b;
    a.SetSampleRate(44100);
    b.SetSampleRate(44100);
    const Stereo tone = Tone(1024, 220, 44100, 0.2);
    // Mono (k = 0) of x must equal stereo of (x, x); the right output stays untouched.
    Stereo mono(1024, 0, 7.0f);
    const float* ins[1] = {tone.l.data()};
    float* outs[2] = {mono.l.data(), mono.r.data()};
    a.ProcessBlock(ins, outs, 1024, 0);
    const Stereo stereo = RunBlock(b, tone);
    EXPECT_EQ(mono.l, stereo.l);
    EXPECT_EQ(mono.r, std::vector<float>(1024, 7.0f));
    EXPECT_GT(std::fabs(stereo.l[900]), 1e-4f);
}

TEST(CleanEngine, DistortionCrossfade) {
    QpnTubelineClean e;
    e.SetSampleRate(44100);
    const Stereo in = Tone(256, 500, 44100, 0.5);
    RunBlock(e, in);
    // DISTORTION 0: the crossfade is 0 and the chain passes d/2.
    EXPECT_EQ(e.CrossfadeTarget(), 0.0);
    EXPECT_NE(e.LastDriveOutput(), 0.0);
    EXPECT_EQ(e.LastCrossfadeOutput(), e.LastDriveOutput() * 0.5);
    e.SetKnobValue(kCleanDistortion, 1);
    EXPECT_EQ(e.CrossfadeTarget(), -1.0);
}

TEST(CleanEngine, VibratoAtHighRatesReadsOnlyWrittenHistory) {
    QpnTubelineClean e;
    e.SetSampleRate(192000);
    e.SetKnobValue(kCleanChorusMode, kChorusVibrato);
    e.SetKnobValue(kCleanDepth, 0);  // widest centre: 0.43 sqrt(192/44.1) = 0.897
    e.SetSmoothingActive(true);
    int32_t longest = 0;
    const Stereo in = Tone(64, 300, 192000, 0.3);
    for (int b = 0; b < 3000; ++b) {
        RunBlock(e, in);
        longest = std::max(longest, e.LastChorusReadOffset());
    }
    // 0.897^2 2048 = 1648 + base 492: past the old 2048-sample line, within the new one.
    EXPECT_GT(longest, 2048);
    EXPECT_LT(longest, e.ChorusLineSize());
}

TEST(CleanEngine, MissingDelayLinesAreNeverRead) {
    QpnTubelineClean e;
    InjectDspBufferAllocationFailures(2);
    e.SetSampleRate(48000);
    EXPECT_FALSE(e.HasDelayLines());
    const Stereo out = RunBlock(e, Tone(512, 440, 48000, 0.3));
    for (float v : out.l) EXPECT_TRUE(std::isfinite(v));
    e.SetSampleRate(48000);
    EXPECT_TRUE(e.HasDelayLines());
}

TEST(CleanEngine, DriveStageCoefficientsByRow) {
    // H = 1/G, drive gain K G/256, clip mix -I/(K G), table drive (1 - H)/H/99, bias
    // sensitivity interpolated like the other linear columns.
    //  50: c = 2, row 2 exactly: G 24, K 1, I 0.31, s 0.3 -> H 0.0416667, 0.09375, -0.0129167,
    //      (23/24)/(1/24)/99 = 23/99 = 0.232323.
    //  100: row 4: G 100, K 0.7, I 0.9, s 0.5 -> H 0.01, 70/256 = 0.2734375, -0.9/70 = -0.0128571,
    //      0.99/0.01/99 = 1.
    //  12: w = 0.48 between rows 0 and 1: G 9.88, K 1, I 0.0364 + 0.0912 = 0.1276,
    //      s 0.104 + 0.12 = 0.224 -> H 0.1012146, 0.0385938, -0.0129150, (8.88)/99 = 0.0896970.
    const struct {
        int32_t d;
        double H, drive, clip, table, s;
    } cases[] = {{50, 1.0 / 24, 0.09375, -0.0129167, 0.2323232, 0.3},
                 {100, 0.01, 0.2734375, -0.0128571, 1.0, 0.5},
                 {12, 0.1012146, 0.0385938, -0.0129150, 0.0896970, 0.224}};
    QpnTubelineClean e;
    e.SetSampleRate(44100);
    for (const auto& c : cases) {
        e.SetKnobValue(kCleanDistortion, c.d);
        EXPECT_NEAR(e.Threshold(), c.H, 1e-6) << c.d;
        EXPECT_NEAR(e.DriveGain(), c.drive, 1e-6) << c.d;
        EXPECT_NEAR(e.ClipMix(), c.clip, 1e-6) << c.d;
        EXPECT_NEAR(e.TableDrive(), c.table, 1e-6) << c.d;
        EXPECT_NEAR(e.BiasSensitivity(), c.s, 1e-6) << c.d;
    }
}

TEST(CleanEngine, DriveFiltersInterpolateTheirColumns) {
    // DISTORTION 12, w = 0.48: the low-pass column is geometric,
    // 26000 (12000/26000)^0.48 = 26000 exp(0.48 ln 0.461538) = 26000 0.689928 = 17938.1 Hz
    // (a linear blend would give 19280); the shelf is linear: 3.12 0.52 + 75 0.48 = 37.6224 Hz,
    // -5.6 0.52 - 6 0.48 = -5.792 dB.
    QpnTubelineClean e;
    e.SetSampleRate(48000);
    e.SetKnobValue(kCleanDistortion, 12);
    const TwoCoefficients lp = DesignMatchedLowpass(48000, 17938.1);
    EXPECT_NEAR(e.DriveLowpass().k0, lp.k0, 1e-5);
    EXPECT_NEAR(e.DriveLowpass().k1, lp.k1, 1e-5);
    const TwoCoefficients shelf = DesignLowShelfCoefficients(48000, 37.6224, -5.792, 0);
    EXPECT_NEAR(e.LowShelf().k0, shelf.k0, 1e-7);
    EXPECT_NEAR(e.LowShelf().k1, shelf.k1, 1e-7);
}

TEST(CleanEngine, ModulationScalesWithTheRate) {
    // c = sqrt(fs/44100) = 2 at 176.4 kHz.
    QpnTubelineClean e;
    e.SetSampleRate(176400);
    // Chorus: centre 0.255 2 = 0.51, depth -0.175 2 = -0.35, fixed rate a quarter of the
    // 44.1 kHz 8.462982e-5.
    EXPECT_NEAR(e.CentreTarget(), 0.51, 1e-7);
    EXPECT_NEAR(e.DepthTarget(), -0.35, 1e-7);
    EXPECT_NEAR(e.LfoRateTarget(), 8.462982334517876e-05 / 4, 1e-17);
    // Vibrato, DEPTH 50: ((2 - 0.5) 0.215 + 0.5 0.04) 2 = 0.685; depth -0.175 0.5 2 = -0.175.
    e.SetKnobValue(kCleanChorusMode, kChorusVibrato);
    EXPECT_NEAR(e.CentreTarget(), 0.685, 1e-7);
    EXPECT_NEAR(e.DepthTarget(), -0.175, 1e-7);

    // Modulation smoothing at 44.1 kHz: 1 - exp(-2 pi f/44100) = x - x^2/2 + x^3/6:
    // vibrato 1.59 Hz: x = 2.26538e-4 -> 2.26512e-4; chorus 154 Hz: x = 0.0219413 -> 0.0217024.
    QpnTubelineClean f;
    f.SetSampleRate(44100);
    EXPECT_NEAR(f.ModulationSmoothingTarget(), 0.0217024, 2e-7);
    f.SetKnobValue(kCleanChorusMode, kChorusVibrato);
    EXPECT_NEAR(f.ModulationSmoothingTarget(), 2.26512e-4, 2e-9);
}

TEST(CleanEngine, BiasedClipStageOnOneSample) {
    // DISTORTION 100 (row 4): H 0.01, s 0.5, drive gain 0.2734375, clip mix -0.9/70, table
    // drive 1, post-gain 0.5; bias smoothing 1 - exp(-2 pi 7.503375/44100) = 1.0684786e-3.
    //  x = 0.5: q = unit(0.49 0.5) b = 0.245 b = 2.6177726e-4; x1 = 0.5 - 1.5 q = 0.49960733;
    //   a = sat(x1 70) = 1 -> 1 - 1/2 = 0.5; e = 0.5 (-0.0128571) + x1 = 0.49317876;
    //   r = (e - 0.5) 2 = -0.01364247; u = 512 r = -6.984947, entries 505, 506 = 658, 656:
    //   (658 - 2 0.015053)/32768 = 0.02007965; g = 0.02007965 x1 = 0.01003194; h = 8 g = 0.08025551.
    //  x = -0.5: q = unit(-0.255) = 0; x1 = -0.5; a = -1 -> -0.5; e = 0.0064286 - 0.5
    //   = -0.4935714; r = -0.0128571; u = -6.582857: (658 - 2 0.417143)/32768 = 0.02005512;
    //   g = -0.01002756; h = -0.08022049.
    // The output low-pass starts from 0: y = sat(h k0) (1 - k1).
    const TwoCoefficients lp = DesignMatchedLowpass(44100, 18010.80078125);
    const struct {
        double x, h;
    } cases[] = {{0.5, 0.08025551}, {-0.5, -0.08022049}};
    for (const auto& c : cases) {
        QpnTubelineClean e;
        e.SetKnobValue(kCleanDistortion, 100);
        e.SetSampleRate(44100);
        const double y = e.ProcessBiasedClipStage(c.x, 0);
        EXPECT_NEAR(y, c.h * lp.k0 * (1 - lp.k1), 2e-7) << c.x;
    }
}

TEST(CleanEngine, LfoIsATriangleBetweenTheComparatorTurns) {
    // The comparator input g = (2s + d)(-0.409) + d = 0.591 d - 0.818 s changes sign at
    // d = +-0.409/0.591 = +-0.692; its 9.98 Hz smoothing (about 700 samples at 4.23e-5 per
    // sample) lets the triangle run a little further. The fixed chorus rate steps d by
    // 0.5 8.463e-5 = 4.23e-5 a sample: a period of about 4 0.72/4.23e-5 = 68000 samples.
    QpnTubelineClean e;
    e.SetSampleRate(44100);
    double lo = 0, hi = 0;
    int32_t rises = 0, firstRise = -1, lastRise = -1;
    double previous = 0;
    for (int32_t i = 0; i < 300000; ++i) {
        e.ProcessSample(0);
        const double d = e.LfoValue();
        lo = std::min(lo, d), hi = std::max(hi, d);
        if (previous < 0 && d >= 0 && i > 0 && d > previous) {
            if (firstRise < 0) firstRise = i;
            lastRise = i;
            ++rises;
        }
        previous = d;
    }
    EXPECT_GT(hi, 0.69);
    EXPECT_LT(hi, 0.76);
    EXPECT_LT(lo, -0.69);
    EXPECT_GT(lo, -0.76);
    ASSERT_GE(rises, 3);
    const double period = double(lastRise - firstRise) / (rises - 1);
    EXPECT_GT(period, 64000);
    EXPECT_LT(period, 72000);
}

namespace {

// Output level in dB of a quiet tone through the chain, measured at its own frequency.
double ToneGainDb(int32_t bass, int32_t treble, double f) {
    QpnTubelineClean e;
    e.SetKnobValue(kCleanChorusMode, kChorusOff);
    e.SetKnobValue(kCleanBass, bass);
    e.SetKnobValue(kCleanTreble, treble);
    e.SetSampleRate(44100);
    const int n = 44100 / 2, skip = 44100 / 4;
    double re = 0, im = 0;
    for (int i = 0; i < n; ++i) {
        const double y = e.ProcessSample(2e-4 * std::sin(2 * kPi * f * i / 44100));
        if (i >= skip) {
            re += y * std::cos(2 * kPi * f * i / 44100);
            im += y * std::sin(2 * kPi * f * i / 44100);
        }
    }
    return 10 * std::log10(re * re + im * im);
}

}  // namespace

TEST(CleanEngine, ToneStackKnobsActOnTheirBands) {
    // BASS moves the 100 Hz band more than the 3 kHz band, TREBLE the other way round.
    const double bassLow = ToneGainDb(100, 50, 100) - ToneGainDb(0, 50, 100);
    const double bassHigh = ToneGainDb(100, 50, 3000) - ToneGainDb(0, 50, 3000);
    const double trebleLow = ToneGainDb(50, 100, 100) - ToneGainDb(50, 0, 100);
    const double trebleHigh = ToneGainDb(50, 100, 3000) - ToneGainDb(50, 0, 3000);
    EXPECT_GT(bassLow, 6.0);
    EXPECT_GT(bassLow, bassHigh + 6.0);
    EXPECT_GT(trebleHigh, 6.0);
    EXPECT_GT(trebleHigh, trebleLow + 6.0);
}

TEST(CleanEngine, VolumeNetworkSection) {
    // Pole g/M rad/s and zero-to-pole ratio (R/L)/(g/M):
    //  VOLUME 100, PRESENCE 0: g = 1e5 + 5e4 + 5e5 = 6.5e5, M = 7.05e11 4.7e-10 = 331.35,
    //  L = 5.5e11 4.7e-10 = 258.5: pole 1961.672, R/L = 1934.236, ratio 0.986014.
    //  VOLUME 50, PRESENCE 100: g = 6e5 + 5e4 + 333333.3 = 983333.3, M = 383333.3 6e5 4.7e-10
    //  = 108.1, L = 6e5 333333.3 4.7e-10 = 94: pole 9096.515, R/L = 3546.099, ratio 0.389831.
    const struct {
        int32_t volume, presence;
        double pole, ratio;
    } cases[] = {{100, 0, 1961.672, 0.986014}, {50, 100, 9096.515, 0.389831}};
    for (const auto& c : cases) {
        QpnTubelineClean e;
        e.SetSampleRate(48000);
        e.SetKnobValue(kCleanVolume, c.volume);
        e.SetKnobValue(kCleanPresence, c.presence);
        const Section s = DesignFirstOrderShelf(48000, c.pole, c.ratio, 1);
        const FirstOrderSection want = SplitFirstOrderCoefficients({s.b0, s.b1, s.A1});
        const FirstOrderSection got = e.NetworkSectionTarget();
        EXPECT_NEAR(got.c0, want.c0, 1e-5 * std::fabs(want.c0) + 1e-9) << c.volume;
        EXPECT_NEAR(got.c1, want.c1, 1e-5 * std::fabs(want.c1) + 1e-9) << c.volume;
        EXPECT_NEAR(got.c2, want.c2, 1e-5 * std::fabs(want.c2) + 1e-9) << c.volume;
    }
}

TEST(CleanEngine, UnusableRatesChangeNothing) {
    // fs 0.0248 would not fit the line size for 1e12 or NaN; 0 and negative rates divide by 0.
    QpnTubelineClean e;
    e.SetSampleRate(96000);
    for (double fs : {0.0, -48000.0, std::nan(""), 1e12, double(INFINITY)}) {
        e.SetSampleRate(fs);
        EXPECT_EQ(e.SampleRate(), 96000) << fs;
        EXPECT_EQ(e.CabinetLineSize(), 4096) << fs;
    }
    const Stereo out = RunBlock(e, Tone(256, 440, 96000, 0.3));
    for (float v : out.l) EXPECT_TRUE(std::isfinite(v));
}

TEST(CleanEngine, ChorusReadPointFollowsTheSquaredModulation) {
    // Chorus mode at 44.1 kHz: the read point is (d depth + centre)^2 2048 + base + 1 with
    // centre 0.255, depth -0.175 and the triangle d turning at +-0.692..0.76:
    // e = 0.255 +- 0.175 (0.692..0.76) = 0.376..0.388 and 0.122..0.134;
    // 2048 e^2 = 289.6..308.3 and 30.5..36.8; + 114 -> longest 403..423, shortest 144..151.
    QpnTubelineClean e;
    e.SetSampleRate(44100);
    int32_t shortest = 1 << 30, longest = 0;
    for (int32_t i = 0; i < 150000; ++i) {
        e.ProcessChorusStage(0.0, 0);
        if (i > 2000) {
            shortest = std::min(shortest, e.LastChorusReadOffset());
            longest = std::max(longest, e.LastChorusReadOffset());
        }
    }
    EXPECT_GE(longest, 400);
    EXPECT_LE(longest, 425);
    EXPECT_GE(shortest, 142);
    EXPECT_LE(shortest, 152);
}
