#include "ampsim/engines/lead_engine.h"

#include <gtest/gtest.h>

#include <cmath>

#include "amp_test_support.h"
#include "ampsim/dsp/value_curves.h"
#include "ampsim/engines/stage_tables.h"

using namespace ampsim;
using namespace amptest;

TEST(LeadEngine, TypeWeightsFeedTheGainNetwork) {
    // Input L = R = 0.25: sum 0.5, input gain 1/64 times 16 -> 0.125.
    {
        QpnTubelineLead e;
        e.SetKnobValue(kLeadType, kLeadLow);
        e.SetSampleRate(44100);
        // Low: 596/32768 of the input, no stage, no tracking.
        EXPECT_EQ(e.StageWeightTarget(), 0.0);
        EXPECT_EQ(e.DirectWeightTarget(), 596.0 / 32768);
        EXPECT_EQ(e.TrackingWeightTarget(), 0.0);
        RunBlock(e, Stereo(16, 0.25f, 0.25f));
        EXPECT_NEAR(e.LastNetworkInput(), 0.125 * 596 / 32768, 1e-15);
    }
    {
        QpnTubelineLead e;
        e.SetSampleRate(44100);
        // High: 32767/32768 of the stage, 229/32768 of the tracking.
        EXPECT_EQ(e.StageWeightTarget(), 32767.0 / 32768);
        EXPECT_EQ(e.DirectWeightTarget(), 0.0);
        EXPECT_EQ(e.TrackingWeightTarget(), 229.0 / 32768);
        // The tracking follows the network input with a 1 Hz one-pole: after one sample of a
        // step it holds a = onePoleCoefficient(44100, 1.0004) times that input.
        RunBlock(e, Stereo(1, 0.25f, 0.25f));
        const double a = onePoleCoefficient(44100, 1.0003999471664429);
        EXPECT_NEAR(e.LastTracking(), a * e.LastNetworkInput(), 1e-15);
        EXPECT_NE(e.LastNetworkInput(), 0.125 * 596 / 32768);
    }
}

TEST(LeadEngine, PresenceNetwork) {
    for (int32_t presence : {0, 100}) {
        QpnTubelineLead e;
        e.SetKnobValue(kLeadPresence, presence);
        e.SetSampleRate(48000);
        // PRESENCE 100 evaluates position 0; 0 evaluates polynomialCurve(1, 0) = 1.
        const RcNetworkGain g = DesignRcNetworkGain(96000, kLeadPresenceNetwork, presence == 100 ? 0.0 : 1.0);
        EXPECT_EQ(e.InputWeightTarget(), g.out[0]) << presence;
        EXPECT_EQ(e.FeedbackWeightTarget(), g.out[1]) << presence;
        EXPECT_EQ(e.FeedbackTracking(), g.out[2]) << presence;
        EXPECT_EQ(e.BalancedStage().k2, g.out[3]) << presence;
    }
}

TEST(LeadEngine, RatesStagesAndTargets) {
    const struct {
        double fs;
        int32_t q;
    } cases[] = {{44100, 2}, {48000, 2}, {88200, 1}, {192000, 1}};
    for (const auto& c : cases) {
        QpnTubelineLead e;
        e.SetSampleRate(c.fs);
        EXPECT_EQ(e.Oversampling(), c.q);
        RunBlock(e, Tone(64, 1000, c.fs, 0.2));
        EXPECT_EQ(e.MainSectionRuns(), 64 * c.q) << c.fs;
        // Stage C1 on table L1, C2 on table A, the balanced stage on L2, all at fs q.
        EXPECT_EQ(e.StageC(0).table.entries, StageTableL1());
        EXPECT_EQ(e.StageC(1).table.entries, StageTableA());
        EXPECT_EQ(e.BalancedStage().table.entries, StageTableL2());
    }
    QpnTubelineLead e;
    e.SetSampleRate(44100);
    // MASTER 50: polynomialCurve(0.5, 0) = 0.162375, times 0.475 = 0.077128125.
    EXPECT_NEAR(e.MasterTarget(), 0.077128125, 1e-12);
    EXPECT_NEAR(e.OutputGainTarget(), 2048.0 / 16129, 1e-15);
    // GAIN feeds the network at the base rate, without doubling.
    e.SetKnobValue(kLeadGain, 100);
    const TwoFirstOrderSections n = toneStackCoefficients(44100, kLeadGainNetwork, 1.0);
    const FirstOrderSection s = SplitFirstOrderCoefficients(n.second);
    EXPECT_EQ(e.GainSectionTarget(1).c0, s.c0);
    EXPECT_EQ(e.GainSectionTarget(1).c1, s.c1);
    // Clamped where they enter.
    e.SetKnobValue(kLeadType, 2);
    EXPECT_EQ(e.Control(kLeadType), 1);
    e.SetKnobValue(kLeadCabinetType, 40);
    EXPECT_EQ(e.Control(kLeadCabinetType), 10);
}

TEST(LeadEngine, ToneStackByHandAtTheMiddleSectionRate) {
    // The program's BASS 66, MIDDLE 80, TREBLE 30 at 44.1 kHz: the stack is designed at
    // fs2 = 88200 with l0, l1 scaled by 1/64. Topology 1: g = 0.8 x 22000 = 17600,
    // b = curve0(0.66) 670000 + 4400 with curve0(0.66) = ((0.717 0.66 + 0.275) 0.66 + 0.008) 0.66;
    // B = 33000 + g = 50600, so c7 = g / B = 0.347826; v = 1 / (C3 fs2), w = 1 / (C2 fs2),
    // D = (v + w + b) B + v w + v b; c0 = 2 l2 - 2 and so on (worked in double from the
    // single-precision record values).
    QpnTubelineLead e;
    e.SetKnobValue(kLeadBass, 66);
    e.SetKnobValue(kLeadMiddle, 80);
    e.SetKnobValue(kLeadTreble, 30);
    e.SetSampleRate(44100);
    const double want[10] = {-0.01448201428959095,   -2.1959891613798632e-05, 0.005029809564664462,
                             0.005040789510471461,   1.0979945806998195e-05,  0.0021853588793182555,
                             0.9989073205603409,     0.34782608695652173,     0.11470465179587641,
                             -0.2827943022306185};
    for (int32_t k = 0; k < 10; ++k) EXPECT_NEAR(e.ToneTarget(k), want[k], 1e-12 * std::fabs(want[k])) << "c" << k;
}
