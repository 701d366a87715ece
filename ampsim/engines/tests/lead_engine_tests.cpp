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
