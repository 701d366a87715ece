#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdio>

#include "alloc_counter.h"
#include "chstrip_tables.h"
#include "core_fixture.h"
#include "../../wmq/common/misc/tests/assert_capture.h"
#include "quorvel/value_text.h"

using namespace chstrip;
using chstriptest::StripRig;

namespace {

template <typename T>
using Buffers = std::vector<std::vector<T>>;

double Dbfs(double v) {
    return 20 * std::log10(std::fabs(v));
}

// Threshold -20 dB: drive step 100 (D = -20), offset step 100 (O = 0).
template <typename Core>
void SetThresholdMinus20(Core& core) {
    core.DoSetParameter(kDrive, 100);
    core.DoSetParameter(kThresholdOffset, 100);
}

}  // namespace

// s = 1 - 1/3000 = 0.99966667. Middle: b = (x - thr)/20; -0.5 < b <= 0.5 gives
// 20 log10 G = -10 s (b + 0.5)^2, b > 0.5 gives -20 s b.
TEST(ChannelStripCurve, MiddleKneeAtMinus20) {
    StripRig<true> rig;
    SetThresholdMinus20(*rig.core);
    rig.core->DoSetParameter(kRatio, 120);
    rig.core->DoSetParameter(kKnee, kKneeMiddle);
    const double s = 1 - 1 / 3000.0;
    struct Case {
        double in, out;
    } cases[] = {
        {-60, -60},            // b = -1.5 (limited to -30 dB under): G = 1
        {-40, -40},            // b = -1
        {-30, -30},            // b = -0.5: edge of the knee, G = 1
        {-20, -20 - 2.5 * s},  // b = 0: -10 s * 0.25 = -2.49917
        {-10, -10 - 10 * s},   // b = 0.5: -10 s * 1 = -9.99667
        {0, 0 - 20 * s},       // b = 1: -20 s = -19.99333
    };
    for (const Case& c : cases) EXPECT_NEAR(rig.core->GetCompressorCurveDb(c.in), c.out, 1e-9) << c.in;
    EXPECT_NEAR(rig.core->GetCompressorCurveDb(-20), -22.499, 5e-4);
    EXPECT_NEAR(rig.core->GetCompressorCurveDb(-10), -19.997, 5e-4);
    EXPECT_NEAR(rig.core->GetCompressorCurveDb(0), -19.993, 5e-4);
}

TEST(ChannelStripCurve, SoftAndHardKnees) {
    const double s = 1 - 1 / 3000.0;
    // Soft at b = 0: -20 * 0.19231 * 1.3^2 * s = -6.50008 s.
    EXPECT_NEAR(CompressorCurveDb(-20, -20, s, kKneeSoft), -20 - 20 * 0.19231 * 1.69 * s, 1e-9);
    // Soft at b = 2 (x = 20 dB over): -20 s * 2.
    EXPECT_NEAR(CompressorCurveDb(20, -20, s, kKneeSoft), 20 - 40 * s, 1e-9);
    // Hard: no reduction at the threshold, -20 s b above it.
    EXPECT_NEAR(CompressorCurveDb(-20, -20, s, kKneeHard), -20, 1e-12);
    EXPECT_NEAR(CompressorCurveDb(-10, -20, s, kKneeHard), -10 - 10 * s, 1e-9);
    // thr exactly 0 forces Hard whatever the knee: x = -5 stays.
    EXPECT_NEAR(CompressorCurveDb(-5, 0, s, kKneeSoft), -5, 1e-12);
    // Just inside each knee edge (20 log10 G in dB):
    // Middle b = -0.45: -10 s 0.05^2 = -0.025 s.
    EXPECT_NEAR(CompressorCurveDb(-29, -20, s, kKneeMiddle), -29 - 0.025 * s, 1e-9);
    // Soft b = -1.25: -20 * 0.19231 s 0.05^2 = -0.0096155 s.
    EXPECT_NEAR(CompressorCurveDb(-45, -20, s, kKneeSoft), -45 - 0.0096155 * s, 1e-9);
    // Soft b = 1.25, still in the knee: -20 * 0.19231 * 6.5025 s = -25.0099155 s (not -25 s).
    EXPECT_NEAR(CompressorCurveDb(5, -20, s, kKneeSoft), 5 - 25.0099155 * s, 1e-9);
    // Ratio 2 (s = 0.5), Middle, 10 dB over: -20 * 0.5 * 0.5 = -5.
    EXPECT_NEAR(CompressorCurveDb(-10, -20, 0.5, kKneeMiddle), -15, 1e-9);
}

TEST(ChannelStripThreshold, DriveAndOffset) {
    struct Case {
        int32_t drive, offset;
        double thr;
    } cases[] = {
        {31, 50, -16.2},              // D -6.2, O -10: -6.2 * -16.2 / -6.2
        {16, 50, -3.2 * -13.2 / -6.2},  // D -3.2: -6.8129
        {0, 50, 0.0},                 // the negative offset fades in with the drive
        {0, 150, 0.0},                // D 0, O +10: limited to 0
        {100, 100, -20.0},            // D -20, O 0
        {100, 150, -10.0},            // D -20, O +10: plain sum beyond 6.2 dB of drive
        {35, 50, -17.0},              // D -7, O -10: past the fade-in, plain sum
        {200, 0, -54.0},              // -40 - 20 = -60, limited to -54
    };
    for (const Case& c : cases) EXPECT_NEAR(ThresholdDb(c.drive, c.offset), c.thr, 1e-12) << c.drive << " " << c.offset;
    EXPECT_NEAR(ThresholdDb(16, 50), -6.81, 5e-3);
}

// A constant-magnitude square wave at fs/2 (the 10 Hz high-pass and the flat 0 dB bands pass
// it unchanged) at -10 dBFS, thr -20, limiter ratio, Middle, makeup amount 0.5: the static
// gain is -10 s dB and the makeup +10 s dB, so the output settles at -10.00 dBFS.
TEST(ChannelStripRender, SquareWaveSettlesAtMinus10) {
    for (int32_t size : {int32_t(kWMQ_Sample32), int32_t(kWMQ_Sample64)}) {
        StripRig<true> rig;
        SetThresholdMinus20(*rig.core);
        const double a = std::pow(10.0, -10 / 20.0);
        Buffers<double> in(2, std::vector<double>(4800)), out = in;
        Buffers<float> inf(2, std::vector<float>(4800)), outf = inf;
        double last = 0;
        for (int block = 0; block < 20; ++block) {
            for (int i = 0; i < 4800; ++i) {
                in[0][i] = in[1][i] = (i & 1) ? -a : a;
                inf[0][i] = inf[1][i] = float(in[0][i]);
            }
            if (size == kWMQ_Sample64) {
                ASSERT_EQ(rig.Run(in, out, size), 0);
                last = out[1][4799];
            } else {
                ASSERT_EQ(rig.Run(inf, outf, size), 0);
                last = outf[1][4799];
            }
        }
        EXPECT_NEAR(Dbfs(last), -10.0, 0.005) << size;
        EXPECT_NEAR(rig.core->GetMakeupGain(), std::pow(10.0, 20 * (1 - 1 / 3000.0) * 0.5 / 20), 1e-9);
        // Gain-reduction meter: 1/Egr = 10^(-10 s / 20) = -9.997 dB, u + 0.001 reaches -10 dB
        // (i 11; -18 .. -9 dB are i 3 .. 12): 1 - 11/36.
        EXPECT_NEAR(rig.Meter(0), 1 - 11 / 36.0, 1e-6);
        // Output -10 dBFS: -63 .. -18 (17) and -17 .. -10 (8): 25/34.
        EXPECT_NEAR(rig.Meter(1), 25 / 34.0, 1e-6);
        EXPECT_NEAR(rig.Meter(2), 25 / 34.0, 1e-6);
    }
}

// Detector timing at 48 kHz, thr -20 dB, input at fs/2 of -10 dBFS (lv = 0.5).
TEST(ChannelStripRender, DetectorAttackClampAndReleaseLimit) {
    StripRig<true> rig;
    SetThresholdMinus20(*rig.core);
    rig.core->DoSetParameter(kAttack, 57);    // 0.092 ms: a = 6.25 / (0.092 * 48) = 1.4153
    rig.core->DoSetParameter(kRelease, 300);  // 999 ms: release = 1 / (999 * 48)
    const double a = std::pow(10.0, -10 / 20.0);
    Buffers<double> one(2, std::vector<double>(1, a)), out1 = one;
    ASSERT_EQ(rig.Run(one, out1, kWMQ_Sample64), 0);
    // First sample: the 10 Hz high-pass passes c0 = 1 / (1 + tan(pi 10 / 48000)) = 0.99935 of
    // it, lv = 0.49972, diff = 1.99972; the attack step a (b + diff)^2 = 5.7 is limited to
    // 0.925 diff: L = -1.5 + 1.84974.
    EXPECT_NEAR(rig.core->GetDetectorLevel(), 0.34974, 2e-4);
    Buffers<double> in(2, std::vector<double>(4800)), out = in;
    for (int i = 0; i < 4800; ++i) in[0][i] = in[1][i] = (i & 1) ? a : -a;
    for (int b = 0; b < 4; ++b) ASSERT_EQ(rig.Run(in, out, kWMQ_Sample64), 0);
    const double settled = rig.core->GetDetectorLevel();
    EXPECT_NEAR(settled, 0.5, 1e-3);
    // Silence: diff about -2, the release step 8 (a t^2 - 1.8e-4) = -1.35e-3 is limited to
    // -0.4 release per sample: 4800 samples fall 0.4 * 4800 / 47952 = 0.040040.
    Buffers<double> quiet(2, std::vector<double>(4800, 0.0));
    ASSERT_EQ(rig.Run(quiet, out, kWMQ_Sample64), 0);
    EXPECT_NEAR(settled - rig.core->GetDetectorLevel(), 0.4 * 4800 / 47952.0, 1e-9);
}

TEST(ChannelStripRender, BelowThresholdTheDetectorRestsAtTheFloor) {
    StripRig<false> rig;
    SetThresholdMinus20(*rig.core);
    for (int32_t knee : {0, 1, 2}) {
        rig.core->DoSetParameter(kKnee, float(knee));
        Buffers<double> in(1, std::vector<double>(48000, std::pow(10.0, -55 / 20.0))), out = in;
        ASSERT_EQ(rig.Run(in, out, kWMQ_Sample64), 0);
        EXPECT_NEAR(rig.core->GetDetectorLevel(), -1.5, 1e-9);
        EXPECT_EQ(rig.core->GetLastGain(), 1.0) << knee;
    }
}

TEST(ChannelStripRender, ThirtyTwoAndSixtyFourBitAgree) {
    StripRig<true> r32, r64;
    for (auto* core : {r32.core.get(), r64.core.get()}) {
        SetThresholdMinus20(*core);
        core->DoSetParameter(kMidG, 300);
        core->DoSetParameter(kLowG, 60);
        core->DoSetParameter(kKnee, kKneeSoft);
    }
    Buffers<float> inf(2, std::vector<float>(512)), outf = inf;
    Buffers<double> ind(2, std::vector<double>(512)), outd = ind;
    double worst = 0;
    for (int block = 0; block < 40; ++block) {
        for (int i = 0; i < 512; ++i) {
            const double t = (block * 512 + i) / 48000.0;
            inf[0][i] = float(0.7 * std::sin(2 * 3.14159265358979 * 440 * t));
            inf[1][i] = float(0.3 * std::sin(2 * 3.14159265358979 * 1234 * t));
            ind[0][i] = inf[0][i];
            ind[1][i] = inf[1][i];
        }
        ASSERT_EQ(r32.Run(inf, outf, kWMQ_Sample32), 0);
        ASSERT_EQ(r64.Run(ind, outd, kWMQ_Sample64), 0);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i) worst = std::fmax(worst, std::fabs(outf[c][i] - outd[c][i]));
    }
    EXPECT_LT(worst, 1e-6);
}

TEST(ChannelStripProcess, RefusedAndEmptyBlocks) {
    StripRig<true> rig;
    Buffers<float> in(2, std::vector<float>(64, 0.5f)), out(2, std::vector<float>(64, 7.0f));
    EXPECT_EQ(rig.Run(in, out, 2), 999);
    for (auto& c : out)
        for (float v : c) ASSERT_EQ(v, 7.0f);
    // No channels, null buffer arrays and null channels: nothing is written.
    Buffers<float> none;
    EXPECT_EQ(rig.Run(none, out, kWMQ_Sample32), 0);
    WMQ_ProcessData d{};
    d.numInputs = d.numOutputs = 2;
    d.numSamples = 64;
    EXPECT_EQ(rig.core->Process(d), 0);
    float* nulls[2] = {nullptr, nullptr};
    float* outs[2] = {out[0].data(), out[1].data()};
    d.inputs = nulls;
    d.outputs = outs;
    EXPECT_EQ(rig.core->Process(d), 0);
    d.symbolicSampleSize = kWMQ_Sample64;
    EXPECT_EQ(rig.core->ProcessBypassed(d), 0);
    for (auto& c : out)
        for (float v : c) ASSERT_EQ(v, 7.0f);
    rig.core->DoProcessReplacing(nulls, outs, 64);
    for (auto& c : out)
        for (float v : c) ASSERT_EQ(v, 7.0f);
    // The old replacing entry runs channel 0 only.
    float* ins[2] = {in[0].data(), in[1].data()};
    rig.core->DoProcessReplacing(ins, outs, 64);
    EXPECT_NE(out[0][63], 7.0f);
    for (float v : out[1]) ASSERT_EQ(v, 7.0f);
}

TEST(ChannelStripProcess, SilenceFlagClearedAndTail) {
    StripRig<false> rig;
    EXPECT_EQ(rig.core->GetTailSamples(), 336000u);  // 48000 * 7
    EXPECT_TRUE(rig.core->CanProcess64());
    std::vector<float> in(32, 0.0f), out(32);
    float* ip[1] = {in.data()};
    float* op[1] = {out.data()};
    WMQ_ProcessData d = WMQ_MakeProcessData(ip, 1, op, 1, 32);
    d.silenceFlags = 1;
    EXPECT_EQ(rig.core->Process(d), 0);
    EXPECT_EQ(d.silenceFlags, 0u);
}

TEST(ChannelStripProcess, OutOfRangeStepsStayFinite) {
    StripRig<true> rig;
    const float bad[] = {500.0f, -3.0f, 1e9f, std::nanf("")};
    for (float v : bad)
        for (int32_t id = 0; id < kParameterCount; ++id) rig.core->DoSetParameter(id, v);
    EXPECT_EQ(rig.core->GetStep(kRatio), 0);  // NaN: minimum
    rig.core->DoSetParameter(kRatio, 500);
    rig.core->DoSetParameter(kMidQ, 500);
    rig.core->DoSetParameter(kSideChainQ, 500);
    rig.core->DoSetParameter(kAttack, 10);
    rig.core->DoSetParameter(kBypass, 0);
    rig.core->DoSetParameter(kEqualizerBypass, 0);
    rig.core->DoSetParameter(kCompressorBypass, 0);
    EXPECT_EQ(rig.core->GetStep(kRatio), 120);
    EXPECT_EQ(rig.core->GetStep(kMidQ), 60);
    EXPECT_EQ(rig.core->GetStep(kAttack), 57);
    Buffers<double> in(2, std::vector<double>(1024)), out = in;
    for (int i = 0; i < 1024; ++i) in[0][i] = in[1][i] = std::sin(i * 0.3);
    for (int b = 0; b < 10; ++b) {
        ASSERT_EQ(rig.Run(in, out, kWMQ_Sample64), 0);
        for (auto& c : out)
            for (double v : c) ASSERT_TRUE(std::isfinite(v));
    }
    for (double f : {20.0, 1000.0, 30000.0}) EXPECT_TRUE(std::isfinite(rig.core->GetEqResponse(f, 0)));
    EXPECT_TRUE(std::isfinite(rig.core->GetCompressorCurveDb(0)));
}

TEST(ChannelStripProcess, CompressorBypassShowsNoReduction) {
    StripRig<false> rig;
    SetThresholdMinus20(*rig.core);
    rig.core->DoSetParameter(kCompressorBypass, 1);
    Buffers<double> in(1, std::vector<double>(4800, 0.9)), out = in;
    for (int b = 0; b < 5; ++b) ASSERT_EQ(rig.Run(in, out, kWMQ_Sample64), 0);
    EXPECT_EQ(rig.Meter(0), 0.0f);
    EXPECT_NEAR(out[0][4799], 0.9, 1e-9);  // no makeup, flat EQ
}

// Each channel keeps its own signal through every stage, compressor on and bypassed, with
// blocks that end inside a chunk: a sine on the left leaves the right at the dither's level
// (below 1.7e-12 before the bands' gains).
TEST(ChannelStripProcess, ChannelsStayApart) {
    for (const float compBypass : {0.0f, 1.0f}) {
        StripRig<true> rig;
        SetThresholdMinus20(*rig.core);
        rig.core->DoSetParameter(kCompressorBypass, compBypass);
        Buffers<double> in(2, std::vector<double>(1000)), out = in;
        for (int i = 0; i < 1000; ++i) in[0][i] = 0.5 * std::sin(i * 0.05);
        for (int b = 0; b < 3; ++b) ASSERT_EQ(rig.Run(in, out, kWMQ_Sample64), 0);
        EXPECT_GT(std::fabs(out[0][990]), 0.01) << compBypass;
        for (int i = 0; i < 1000; ++i) ASSERT_LT(std::fabs(out[1][i]), 1e-11) << compBypass << " " << i;
    }
}

// Bypass alone fades to the dithered dry input while the sections keep running.
TEST(ChannelStripProcess, BypassFadesToDry) {
    StripRig<true> rig;
    SetThresholdMinus20(*rig.core);
    rig.core->DoSetParameter(kTotalGain, 240);
    rig.core->DoSetParameter(kMidG, 0);
    Buffers<double> in(2, std::vector<double>(4800)), out = in;
    for (int i = 0; i < 4800; ++i) in[0][i] = in[1][i] = 0.5 * std::sin(i * 0.05);
    ASSERT_EQ(rig.Run(in, out, kWMQ_Sample64), 0);
    EXPECT_GT(std::fabs(out[0][4000] - in[0][4000]), 0.01);
    rig.core->DoSetParameter(kBypass, 0.5f);  // any non-zero value
    for (int b = 0; b < 3; ++b) ASSERT_EQ(rig.Run(in, out, kWMQ_Sample64), 0);
    for (int i = 0; i < 4800; ++i) ASSERT_NEAR(out[1][i], in[1][i], 1e-11);
}

TEST(ChannelStripEq, ResponseQueries) {
    StripRig<true> rig;
    rig.core->DoSetParameter(kMidF, 72);   // 1 kHz
    rig.core->DoSetParameter(kMidG, 240);  // +6 dB
    rig.core->DoSetParameter(kMidQ, 12);   // Q 1
    rig.core->DoSetParameter(kLowF, 32);   // 100 Hz
    rig.core->DoSetParameter(kLowG, 240);
    rig.core->DoSetParameter(kHighF, 112);  // 10 kHz
    rig.core->DoSetParameter(kHighG, 120);  // -6 dB
    EXPECT_NEAR(rig.core->GetEqResponse(1000, 2), 6.000, 5e-4);
    EXPECT_NEAR(rig.core->GetEqResponse(500, 2), 5.116, 5e-4);
    EXPECT_NEAR(rig.core->GetEqResponse(100, 1), 4.927, 5e-4);
    EXPECT_NEAR(rig.core->GetEqResponse(10000, 3), -4.927, 5e-4);
    const double sum = rig.core->GetEqResponse(700, 1) + rig.core->GetEqResponse(700, 2) +
                       rig.core->GetEqResponse(700, 3);
    EXPECT_NEAR(rig.core->GetEqResponse(700, 0), sum, 1e-12);
    EXPECT_NEAR(rig.core->GetEqResponse(700, 9), sum, 1e-12);
    // Above 0.48 fs the query is made at 0.48 fs = 23040 Hz.
    EXPECT_EQ(rig.core->GetEqResponse(30000, 3), rig.core->GetEqResponse(23040, 3));
    EXPECT_EQ(rig.core->GetEqParameterValue(kMidF), 1000.0);
    EXPECT_EQ(rig.core->GetEqParameterValue(kHighG), -6.0);
    EXPECT_EQ(rig.core->GetEqParameterValue(kMidQ), 1.0);
    EXPECT_EQ(rig.core->GetEqParameterValue(kRatio), -1.0);
    EXPECT_EQ(rig.core->GetBandFrequency(1), 100.0);
    EXPECT_EQ(rig.core->GetBandFrequency(3), 10000.0);
    EXPECT_EQ(rig.core->GetBandGain(2), 6.0);
    EXPECT_EQ(rig.core->GetBandGain(4), -1.0);
    EXPECT_EQ(rig.core->GetBandFrequency(0), -1.0);
    // The processing bands pick the change up at the next block and fade to it.
    Buffers<double> in(2, std::vector<double>(16)), out = in;
    ASSERT_EQ(rig.Run(in, out, kWMQ_Sample64), 0);
    EXPECT_NEAR(rig.core->Band(1, 1).GetMagnitudeDb(1000, 48000), 6.0, 5e-4);
    EXPECT_EQ(rig.core->Band(0, 1).GetCounter(), 16);
}

TEST(ChannelStripSteps, NearestStepAndValueToStep) {
    struct Case {
        int32_t id;
        double value;
        int32_t step;
    } cases[] = {
        {kAttack, 0.092, 57}, {kAttack, 0.010, 57}, {kAttack, 80.0, 283}, {kAttack, 12.5, 221},
        {kRelease, 100.0, 164}, {kRelease, 6.2, 24}, {kRatio, 2.0, 20}, {kRatio, 3000, 120},
        {kRatio, 600, 120}, {kRatio, 450, 119}, {kMidF, 1000, 72}, {kHighF, 100, 60},
        {kLowF, 20000, 72}, {kMidG, 6.0, 240}, {kTotalGain, -30, 0}, {kMidQ, 1.0, 12},
        {kSideChainQ, 100, 60}, {kDrive, 5.0, 100}, {kDrive, 20, 200}, {kDrive, -1, 0},
        {kDrive, 0.08, 1},  // 1.6 truncated
        {kKnee, 2, 0}, {kEqualizerBypass, 1, 0}, {kBypass, 1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ValueToStep(c.id, c.value), c.step) << c.id << " " << c.value;
    EXPECT_EQ(FindNearestStep(kRatio, 600), 119);  // 500 is nearer than 3000 without the rule
}

TEST(ChannelStripSteps, AttackAndReleaseTextsEqualTheDevice) {
    const xh::quorvel::DeviceMemoryImage image = xh::quorvel::MakeStartupImage();
    auto text = [&](uint16_t element, int32_t v) {
        const auto t = xh::quorvel::ValueText(image, element, v);
        return t ? std::string(t->begin(), t->end()) : std::string("?");
    };
    char buf[32];
    for (int32_t v = 57; v <= 283; ++v) {
        const double ms = kAttackMs[std::size_t(v)];
        std::snprintf(buf, sizeof buf, ms < 10 ? "%.3f" : "%.2f", ms);
        ASSERT_EQ(text(30, v), buf) << v;
    }
    for (int32_t v = 24; v <= 300; ++v) {
        std::snprintf(buf, sizeof buf, "%.1f", kReleaseMs[std::size_t(v)]);
        ASSERT_EQ(text(31, v), buf) << v;
    }
}

// Smoothing: k = 1 - exp(-1 / (0.01 * 48000)) = 0.00208116; each step adds (target - v) k and
// the 1.2e-7 snap. From error e0 the error after n steps is e0 (1-k)^n - 1.2e-7/k (1 - (1-k)^n),
// and (1-k)^480 = 1/e.
TEST(ChannelStripSmoothing, MakeupTotalGainAndBypassFollowTenMilliseconds) {
    StripRig<false> rig;  // thr 0: makeup target 1, hard knee; DC is kept out of the side chain
    Buffers<double> in(1, std::vector<double>(480, 0.5)), out = in;
    ASSERT_EQ(rig.Run(in, out, kWMQ_Sample64), 0);
    // Makeup starts at 0: 0.5 (k + 1.2e-7) = 0.00104064; after 480 samples
    // 0.5 (1 - (0.367879 - 5.766e-5 * 0.632121)) = 0.316079.
    EXPECT_NEAR(out[0][0], 0.00104064, 1e-8);
    EXPECT_NEAR(out[0][479], 0.316079, 1e-6);
    Buffers<double> settle(1, std::vector<double>(48000, 0.5)), sink = settle;
    ASSERT_EQ(rig.Run(settle, sink, kWMQ_Sample64), 0);
    EXPECT_EQ(rig.core->GetMakeupGain(), 1.0);  // the snap lands on the target exactly

    // Total gain 0 -> +6 dB (1.995262): 0.5 (1 + 0.995262 k + 1.2e-7) = 0.501036 first,
    // 0.5 (1.995262 - (0.995262 / e - 3.645e-5)) = 0.814581 at the 480th sample.
    rig.core->DoSetParameter(kTotalGain, 240);
    ASSERT_EQ(rig.Run(in, out, kWMQ_Sample64), 0);
    EXPECT_NEAR(out[0][0], 0.5010357, 1e-6);
    EXPECT_NEAR(out[0][479], 0.8145811, 1e-6);
    ASSERT_EQ(rig.Run(settle, sink, kWMQ_Sample64), 0);

    // Bypass: v = k + 1.2e-7 of the dry 0.5, the rest of 0.5 * 1.995262: 0.996595.
    rig.core->DoSetParameter(kBypass, 1);
    ASSERT_EQ(rig.Run(in, out, kWMQ_Sample64), 0);
    EXPECT_NEAR(out[0][0], 0.9965954, 1e-6);
}

// The slope starts at 0 and moves toward s = 0.99967 by one smoothing step per sample: after
// the first sample of a loud block, sigma = s k + 1.2e-7 = 0.0020806 and the Middle knee at
// L = 0.34974 gives G = 10^(-0.5 sigma (L + 0.5)^2) = 0.998272 (not 0.4356 at the full slope).
TEST(ChannelStripRender, SlopeFadesInFromZero) {
    StripRig<true> rig;
    SetThresholdMinus20(*rig.core);
    rig.core->DoSetParameter(kAttack, 57);
    const double a = std::pow(10.0, -10 / 20.0);
    Buffers<double> one(2, std::vector<double>(1, a)), out = one;
    ASSERT_EQ(rig.Run(one, out, kWMQ_Sample64), 0);
    EXPECT_NEAR(rig.core->GetLastGain(), 0.998272, 1e-5);
}

// Side-chain levels more than 30 dB under the threshold count as -1.5; 0.0316 is the limit.
TEST(ChannelStripRender, DetectorFloorStartsAtPointZeroThreeOneSix) {
    struct Case {
        double e, level;
    } cases[] = {
        {0.0317, -1.4989407},  // log10(0.0317)
        {0.0315, -1.5},        // under the limit
        {0.1, -1.0},
    };
    for (const Case& c : cases) {
        StripRig<false> rig;
        SetThresholdMinus20(*rig.core);  // 10^(-20/20) = 0.1
        Buffers<double> in(1, std::vector<double>(48000)), out = in;
        for (int i = 0; i < 48000; ++i) in[0][i] = (i & 1) ? -0.1 * c.e : 0.1 * c.e;
        ASSERT_EQ(rig.Run(in, out, kWMQ_Sample64), 0);
        EXPECT_NEAR(rig.core->GetDetectorLevel(), c.level, 1e-5) << c.e;
    }
}

// Release below the limit at 8 kHz: attack 0.092 ms gives a coefficient of 1/(0.092 * 8) = 1.36,
// held at 1, so a = 6.25 and b = sqrt(1.8e-4 / 6.25) = 0.0053666. Settled at lv 0.5 (-10 dBFS,
// thr -20), one sample at -10.2 dBFS gives diff -0.01: t = b - 0.01/8 = 0.0041166 and
// step = 8 (6.25 t^2 - 1.8e-4) = -5.927e-4, inside the limit -0.4 / (9.3 * 8) = -5.38e-3.
TEST(ChannelStripRender, ReleaseStepFollowsTheCurveInsideItsLimit) {
    StripRig<false> rig(8000);
    SetThresholdMinus20(*rig.core);
    rig.core->DoSetParameter(kAttack, 57);
    rig.core->DoSetParameter(kRelease, 24);
    const double a = std::pow(10.0, -10 / 20.0);
    Buffers<double> in(1, std::vector<double>(8000)), out = in;
    for (int i = 0; i < 8000; ++i) in[0][i] = (i & 1) ? -a : a;
    ASSERT_EQ(rig.Run(in, out, kWMQ_Sample64), 0);
    const double settled = rig.core->GetDetectorLevel();
    EXPECT_NEAR(settled, 0.5, 1e-6);
    Buffers<double> one(1, std::vector<double>(1, std::pow(10.0, -10.2 / 20))), out1 = one;
    ASSERT_EQ(rig.Run(one, out1, kWMQ_Sample64), 0);
    EXPECT_NEAR(rig.core->GetDetectorLevel() - settled, -5.927e-4, 1e-5);
}

// Stereo: the louder channel drives one gain for both, and the third meter shows channel 1.
TEST(ChannelStripRender, StereoDetectionIsLinked) {
    StripRig<true> rig;
    SetThresholdMinus20(*rig.core);
    const double a = std::pow(10.0, -10 / 20.0);
    Buffers<double> in(2, std::vector<double>(4800, 0.0)), out = in;
    for (int i = 0; i < 4800; ++i) in[1][i] = (i & 1) ? -a : a;
    for (int b = 0; b < 20; ++b) ASSERT_EQ(rig.Run(in, out, kWMQ_Sample64), 0);
    EXPECT_NEAR(rig.core->GetDetectorLevel(), 0.5, 1e-3);
    EXPECT_LT(rig.core->GetLastGain(), 0.4);  // Middle, L 0.5: 10^(-0.5 s) = 0.3163
    EXPECT_NEAR(Dbfs(out[1][4799]), -10.0, 0.005);
    EXPECT_EQ(rig.Meter(1), 0.0f);                // channel 0 stays silent
    EXPECT_NEAR(rig.Meter(2), 25 / 34.0, 1e-6);  // -10 dBFS on channel 1
}

// Drive 0 and offset 0 give thr 0: Hard whatever the Knee says, makeup 0 dB. A -6 dBFS square
// (L = -0.301) would lose 10^(-0.19231 s 0.999^2) = -3.8 dB in the Soft knee; Hard leaves it.
TEST(ChannelStripRender, ThresholdZeroIsAlwaysHard) {
    StripRig<false> rig;
    rig.core->DoSetParameter(kKnee, kKneeSoft);
    Buffers<double> in(1, std::vector<double>(48000)), out = in;
    for (int i = 0; i < 48000; ++i) in[0][i] = (i & 1) ? -0.5 : 0.5;
    ASSERT_EQ(rig.Run(in, out, kWMQ_Sample64), 0);
    EXPECT_EQ(rig.core->GetLastGain(), 1.0);
    EXPECT_NEAR(out[0][47999], -0.5, 1e-9);
}

TEST(ChannelStripProcess, ResetClearsTheMeters) {
    StripRig<true> rig;
    Buffers<double> in(2, std::vector<double>(4800, 0.5)), out = in;
    ASSERT_EQ(rig.Run(in, out, kWMQ_Sample64), 0);
    EXPECT_GT(rig.Meter(1), 0.0f);
    rig.core->Reset();
    for (int32_t ch = 0; ch < 3; ++ch) EXPECT_EQ(rig.Meter(ch), 0.0f) << ch;
}

// The framework's rate call with a rate no core can run at (as a host may send it) keeps the
// last usable rate, also through a reactivation: the output equals that of a strip that
// never saw the bad rate, and stays finite.
TEST(ChannelStripRate, UnusableRatesKeepTheLastUsableRate) {
    const double bad[] = {std::nan(""), 0.0, -1.0, 1e12, INFINITY, 12'288'001.0, 0.5, 5e-324};
    for (const double rate : bad) {
        SCOPED_TRACE(rate);
        StripRig<true> reference(48000), rig(48000);
        ZPluginCore& framework = *rig.core;
        framework.SetSampleRate(rate);
        framework.SetActive(true);
        reference.core->SetActive(true);
        EXPECT_EQ(rig.core->GetSampleRate(), 48000.0);
        SetThresholdMinus20(*rig.core);
        SetThresholdMinus20(*reference.core);
        rig.core->DoSetParameter(kMidG, 300);
        reference.core->DoSetParameter(kMidG, 300);
        Buffers<double> in(2, std::vector<double>(960)), out = in, expected = in;
        for (int i = 0; i < 960; ++i) in[0][i] = in[1][i] = 0.5 * std::sin(2 * std::numbers::pi * 1000 * i / 48000.0);
        for (int b = 0; b < 3; ++b) {
            ASSERT_EQ(rig.Run(in, out, kWMQ_Sample64), 0);
            ASSERT_EQ(reference.Run(in, expected, kWMQ_Sample64), 0);
            for (int i = 0; i < 960; ++i) ASSERT_EQ(out[0][i], expected[0][i]) << i;
        }
    }
}

// A host may send a new rate from its process thread: the change allocates nothing, up to
// and past the rates whose crossfade weights come from a table, and downwards again.
TEST(ChannelStripRate, RateChangesDoNotAllocate) {
    StripRig<true> rig(48000);
    for (const double rate : {44100.0, 96000.0, 192000.0, 409600.0, 409700.0, 8000.0, 400000.0}) {
        xhalloc::CountingScope counting;
        rig.core->DoSetSampleRate(rate);
        EXPECT_EQ(counting.Count(), 0) << rate;
    }
}

// One NaN or infinite sample: the block that holds it may be lost, every later block of a
// sine is finite again, in both layouts and sample sizes, and sounds as from a strip that
// never saw the bad sample (the compressor's side chain works again too).
// `quietBlocks` of silence come first (the bands' start-up crossfade over, the bad sample
// meets the live filter states alone).
template <bool kStereo, typename T>
void ExpectRecoveryFrom(T bad, int32_t channels = kStereo ? 2 : 1, int32_t badChannel = 0, int32_t quietBlocks = 0) {
    StripRig<kStereo> rig(44100), reference(44100);
    for (auto* core : {rig.core.get(), reference.core.get()}) {
        SetThresholdMinus20(*core);
        core->DoSetParameter(kLowG, 300);
        core->DoSetParameter(kMidG, 60);
        core->DoSetParameter(kHighG, 250);
    }
    const int32_t size = sizeof(T) == 4 ? kWMQ_Sample32 : kWMQ_Sample64;
    Buffers<T> in(size_t(channels), std::vector<T>(64)), out = in, expected = in;
    for (int b = 0; b < quietBlocks; ++b) {
        ASSERT_EQ(rig.Run(in, out, size), 0);
        ASSERT_EQ(reference.Run(in, expected, size), 0);
    }
    ASSERT_EQ(reference.Run(in, expected, size), 0);
    in[size_t(badChannel)][17] = bad;
    ASSERT_EQ(rig.Run(in, out, size), 0);
    for (int b = 1; b < 40; ++b) {
        for (int i = 0; i < 64; ++i)
            for (auto& c : in) c[size_t(i)] = T(0.5 * std::sin(2 * std::numbers::pi * 1000 * (b * 64 + i) / 44100.0));
        ASSERT_EQ(rig.Run(in, out, size), 0);
        ASSERT_EQ(reference.Run(in, expected, size), 0);
        for (auto& c : out)
            for (T v : c) ASSERT_TRUE(std::isfinite(v)) << "block " << b;
    }
    EXPECT_GT(std::fabs(out[0][10]), 0.0);
    for (size_t c = 0; c < out.size(); ++c)
        for (size_t i = 0; i < 64; ++i) ASSERT_NEAR(double(out[c][i]), double(expected[c][i]), 1e-6) << c << " " << i;
    for (int ch = 0; ch < chstrip::Channel_StripT<kStereo>::kMeterChannels; ++ch)
        EXPECT_TRUE(std::isfinite(rig.Meter(ch))) << ch;
}

TEST(ChannelStripProcess, NonFiniteInputDoesNotOutliveItsBlock) {
    ExpectRecoveryFrom<false>(std::nan(""));
    ExpectRecoveryFrom<true>(std::nan(""));
    ExpectRecoveryFrom<true>(INFINITY);
    ExpectRecoveryFrom<false>(-INFINITY);
    ExpectRecoveryFrom<true>(std::nanf(""));
    ExpectRecoveryFrom<false>(float(INFINITY));
    // Two channels through the mono build, the second one bad.
    ExpectRecoveryFrom<false>(std::nan(""), 2, 1);
    ExpectRecoveryFrom<true>(std::nan(""), 2, 1);
    ExpectRecoveryFrom<false>(std::nan(""), 2, 1, 10);
    ExpectRecoveryFrom<true>(std::nan(""), 2, 0, 10);
}

// Without a meter buffer the strip writes no meter (nothing to assert on every block).
TEST(ChannelStripProcess, NoMeterBufferNoMeterWrite) {
    StripRig<true> rig;
    rig.effect.SetVuBuffer(nullptr);
    wmqtest::AssertCapture capture;
    Buffers<float> in(2, std::vector<float>(64, 0.25f)), out = in;
    ASSERT_EQ(rig.Run(in, out, kWMQ_Sample32), 0);
    rig.core->Reset();
    EXPECT_TRUE(capture.reports.empty());
}

// The effect stores Bypass off first and the section bypasses after it, from the controller's
// thread too, so a block may begin between the two: Bypass off, both sections still bypassed.
// The fade to wet waits a block for the sections, so they never switch in while the output
// is partly wet (with 512-frame blocks one block of fade is already 69 % wet).
TEST(ChannelStripProcess, BypassOffBeforeTheSectionsDoesNotClick) {
    StripRig<false> rig(44100);
    SetThresholdMinus20(*rig.core);
    rig.core->DoSetParameter(kMidF, 72);  // 1 kHz
    rig.core->DoSetParameter(kMidG, 0);   // -18 dB
    Buffers<float> in(1, std::vector<float>(512)), out = in;
    int64_t n = 0;
    float last = 0;
    double largest = 0;
    // Runs blocks of the sine; answers the largest step over their second half.
    auto run = [&](int blocks) {
        double steady = 0;
        for (int b = 0; b < blocks; ++b) {
            for (float& v : in[0]) v = float(0.5 * std::sin(2 * std::numbers::pi * 1000 * double(n++) / 44100.0));
            EXPECT_EQ(rig.Run(in, out, kWMQ_Sample32), 0);
            for (float v : out[0]) {
                const double step = std::fabs(double(v) - double(last));
                largest = std::max(largest, step);
                if (b >= blocks / 2) steady = std::max(steady, step);
                last = v;
            }
        }
        return steady;
    };
    const double wet = run(40);
    largest = 0;
    for (const int32_t id : {kBypass, kEqualizerBypass, kCompressorBypass}) rig.core->DoSetParameter(id, 1);
    const double dry = run(20);
    rig.core->DoSetParameter(kBypass, 0);
    run(1);
    rig.core->DoSetParameter(kEqualizerBypass, 0);
    rig.core->DoSetParameter(kCompressorBypass, 0);
    EXPECT_NEAR(run(40), wet, 1e-3);
    EXPECT_LE(largest, 1.5 * std::max(wet, dry)) << "wet " << wet << " dry " << dry;

    // A section bypass that stays on (the compressor switched back in while bypassed, which
    // ends Bypass) holds the dry mix one block only: the compressed signal returns.
    for (const int32_t id : {kBypass, kEqualizerBypass, kCompressorBypass}) rig.core->DoSetParameter(id, 1);
    run(20);
    rig.core->DoSetParameter(kCompressorBypass, 0);
    rig.core->DoSetParameter(kBypass, 0);
    run(40);
    double difference = 0;
    for (size_t i = 0; i < 512; ++i) difference = std::max(difference, std::fabs(double(out[0][i]) - double(in[0][i])));
    EXPECT_GT(difference, 0.05);
}
