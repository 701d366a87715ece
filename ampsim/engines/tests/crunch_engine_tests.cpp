#include "ampsim/engines/crunch_engine.h"

#include <gtest/gtest.h>

#include <cmath>

#include "amp_test_support.h"
#include "ampsim/dsp/saturate.h"
#include "ampsim/dsp/value_curves.h"
#include "ampsim/engines/stage_tables.h"

using namespace ampsim;
using namespace amptest;

TEST(CrunchEngine, NormalGainNetworkIsAPlainGain) {
    // Position x = c: d = c 1e6, e = (1 - c) 1e6, m = e + 21700,
    // o = (m + 790000) d + 790000 m, network gain t = 520000 d / o.
    auto networkGain = [](double c) {
        const double d = c * 1e6, m = (1 - c) * 1e6 + 21700;
        return 520000 * d / ((m + 790000) * d + 790000 * m);
    };
    const struct {
        double x;
        double first, u;  // by hand from t
    } cases[] = {
        // c = 0.5: m = 521700, o = 1311700 * 5e5 + 790000 * 521700 = 1.067993e12,
        // t = 2.6e11 / o = 0.24345 >= 0.1: kept, u = 1.
        {0.5, 2.6e11 / 1.067993e12, 1.0},
        // c = 0.01: d = 1e4, m = 1011700, o = 1801700e4 + 790000 * 1011700 = 8.17260e11,
        // t = 5.2e9 / o = 0.0063627 < 0.1: first 0.1, u = t / 0.1 = 0.063627.
        {0.01, 0.10000000149011612, 5.2e9 / 8.1726e11 / 0.10000000149011612},
        // c = 1e-4: d = 100, m = 1021600, t = 5.2e7 / (1811600e2 + 790000 * 1021600) = 6.4416e-5,
        // u < 0.01: first t / 0.01, u = 0.01.
        {1e-4, 5.2e7 / (1811600e2 + 790000.0 * 1021600) / 0.009999999776482582, 0.009999999776482582},
    };
    for (const auto& c : cases) {
        const CrunchGainNetwork n = QpnTubelineCrunch::DesignGainNetwork(44100, kCrunchNormal, c.x);
        EXPECT_NEAR(n.first.b0, c.first, 1e-6 * c.first) << c.x;
        EXPECT_EQ(n.first.b1, 0.0);
        EXPECT_EQ(n.first.A1, 0.0);
        // The matched one-pole's gain u sits in its b0 + b1 over (1 - pole).
        EXPECT_NEAR((n.second.b0 + n.second.b1) / (1 - n.second.A1), c.u, 1e-6 * c.u) << c.x;
        // Nothing is lost between the two sections.
        EXPECT_NEAR(n.first.b0 * c.u, networkGain(c.x), 1e-6 * networkGain(c.x)) << c.x;
    }
    // Bright: a first-order shelf, not a plain gain.
    const CrunchGainNetwork b = QpnTubelineCrunch::DesignGainNetwork(44100, kCrunchBright, 0.5);
    EXPECT_NE(b.first.A1, 0.0);
    EXPECT_TRUE(std::isfinite(b.first.b0) && std::isfinite(b.second.b0));
}

TEST(CrunchEngine, GainZeroUsesTheSmallestPosition) {
    // x < 1e-6: c = 1e-6, d = 1, m = 999999 + 21700 = 1021699; the network gain is 0.
    // (At 44.1 kHz the one-pole coefficients are plain exponentials: the pair's small
    // difference is well conditioned there.)
    const double twoPi = 2 * kPiF, cap = 1.999999987845058e-8;
    const OnePolePair want = DesignOnePolePair(44100, 1 / ((790000.0 / 790001 + 1021699) * twoPi * cap),
                                               1 / ((273969.46875 / 273970.46875 + 1021699) * twoPi * cap));
    for (int32_t type : {kCrunchNormal, kCrunchBright}) {
        const CrunchGainNetwork n = QpnTubelineCrunch::DesignGainNetwork(44100, type, 0.0);
        EXPECT_NEAR(n.feedback.k0, want.k0, 1e-15) << type;
        EXPECT_NEAR(n.feedback.k1, want.k1, 1e-15) << type;
        EXPECT_GT(n.feedback.k1, 0.0);
    }
    QpnTubelineCrunch e;
    e.SetKnobValue(kCrunchGain, 0);
    e.SetSampleRate(44100);
    EXPECT_NEAR(e.SecondStage().k1, want.k0, 1e-15);
    EXPECT_NEAR(e.SecondStage().k2, want.k1, 1e-15);
    EXPECT_EQ(e.GainSectionTarget(0).c0, 0.0);
}

TEST(CrunchEngine, OutputIsAppliedWithFactorTwo) {
    for (int32_t output : {127, 64}) {
        QpnTubelineCrunch e;
        e.SetKnobValue(kCrunchOutput, output);
        e.SetSampleRate(44100);
        RunBlock(e, Tone(256, 1000, 44100, 0.3));
        // OUTPUT 127: 0.5 * 2 = 1; 64: 0.5 (64/127)^2 2 = 4096/16129.
        const double g = output == 127 ? 1.0 : 4096.0 / 16129;
        EXPECT_NE(e.LastBeforeOutput(), 0.0);
        EXPECT_DOUBLE_EQ(e.LastAfterOutput(), sat(e.LastBeforeOutput() * g)) << output;
    }
}

TEST(CrunchEngine, PresenceLimitsAndTables) {
    for (int32_t presence : {0, 50, 100}) {
        QpnTubelineCrunch e;
        e.SetKnobValue(kCrunchPresence, presence);
        e.SetSampleRate(96000);
        for (double v : {e.InputWeightTarget(), e.FeedbackWeightTarget(), e.FeedbackTracking(), e.BalancedStage().k0}) {
            EXPECT_TRUE(std::isfinite(v)) << presence;
            EXPECT_LE(std::fabs(v), 1.0) << presence;
        }
    }
    QpnTubelineCrunch e;
    e.SetSampleRate(44100);
    EXPECT_EQ(e.BalancedStage().table.entries, StageTableK2());
    e.SetKnobValue(kCrunchType, 7);
    EXPECT_EQ(e.Control(kCrunchType), 1);
    e.SetKnobValue(kCrunchCabinetType, 99);
    EXPECT_EQ(e.Control(kCrunchCabinetType), 10);
}

TEST(CrunchEngine, BrightGainNetworkByHand) {
    // Position c: d = c 1e6, e = (1 - c) 1e6, F = (d + 270000) 21700 + 270000 d,
    // Gq = ((d + 270000) e + F) 3.5256e-5, H = e 6.78e-21 520000 F,
    // l = (((d + 21700) 520000 + F) e 1e-10 + Gq) / H, o = (m + 790000) d + 790000 m with
    // m = e + 21700, R = l^2 - 4 o / H; r = (l - sqrt R) / 2, l -= r; v = 520000 d e 1e-10 / H,
    // w = v / l, A = 520000 d / H / v / r.
    // c = 0.9: F = 2.68389e11, H = 94.6232, l = 222609.24, R = 1.08044e10 -> r = 59332.44,
    //   l = 163276.80, w = 0.302917, A = 1.685419 > 1: B = A w = 0.510542, C = 1/A = 0.593324,
    //   u = B.
    // c = 0.5: r = 34677.34, l = 115161.75, A = 0.576746 <= 1: B = w = 0.422105, C = 1, u = B.
    // c = 1e-4: r = 82970.62, l = 468717.48, A = 0.120537, w = B = 5.34415e-4 < 0.01:
    //   C = w / 0.01 = 0.0534415, u = 0.01.
    const struct {
        double x, r, A, C, l, u;
    } cases[] = {
        {0.9, 59332.436, 1.6854187, 0.59332437, 163276.80, 0.51054193},
        {0.5, 34677.335, 0.57674558, 1.0, 115161.75, 0.42210517},
        {1e-4, 82970.618, 0.12053665, 0.053441520, 468717.48, 0.009999999776482582},
    };
    for (const auto& c : cases) {
        const CrunchGainNetwork n = QpnTubelineCrunch::DesignGainNetwork(48000, kCrunchBright, c.x);
        const Section first = DesignFirstOrderShelf(48000, c.r, c.A, c.C);
        const Section second = DesignMatchedOnePole(48000, c.l, c.u);
        EXPECT_NEAR(n.first.b0, first.b0, 1e-6 * (std::fabs(first.b0) + 1e-3)) << c.x;
        EXPECT_NEAR(n.first.b1, first.b1, 1e-6 * (std::fabs(first.b1) + 1e-3)) << c.x;
        EXPECT_NEAR(n.first.A1, first.A1, 1e-6) << c.x;
        EXPECT_NEAR(n.second.b0, second.b0, 1e-6 * (std::fabs(second.b0) + 1e-3)) << c.x;
        EXPECT_NEAR(n.second.b1, second.b1, 1e-6 * (std::fabs(second.b1) + 1e-3)) << c.x;
        EXPECT_NEAR(n.second.A1, second.A1, 1e-6) << c.x;
    }
}

TEST(CrunchEngine, PresenceNetworkByHand) {
    // PRESENCE 50: p = 0.5, a = 2500, b = 2500, c = 2500 x 9e-8 x 86500 = 19.4625,
    // b = 2500 x 2.304e-6 x 2500 + c = 14.4 + 19.4625 = 33.8625; the shelf at
    // 217000 / 33.8625 = 6408.2688 with 89000 / 19.4625 / 6408.2688 = 0.71359313 and
    // 19.4625 / 33.8625 = 0.57475084.
    QpnTubelineCrunch e;
    e.SetKnobValue(kCrunchPresence, 50);
    e.SetSampleRate(44100);
    const Section s = DesignFirstOrderShelf(44100, 6408.2688, 0.71359313, 0.57475084);
    // g = (b1 + b0) / b0, L = -(A1 b0 + b1) / (b1 + b0), w_fb = 16 L / 259.5,
    // k0 = 2 onePoleCoefficient(fs, 3.4 (L + 1)), each within [-1, 1].
    const double g = (s.b1 + s.b0) / s.b0;
    const double L = -(s.A1 * s.b0 + s.b1) / (s.b1 + s.b0);
    auto lim = [](double v) { return std::clamp(v, -1.0, 1.0); };
    EXPECT_NEAR(e.InputWeightTarget(), lim(s.b0), 1e-6);
    EXPECT_NEAR(e.FeedbackTracking(), lim(g), 1e-6);
    EXPECT_NEAR(e.FeedbackWeightTarget(), lim(L * 16 / 259.5), 1e-6);
    EXPECT_NEAR(e.BalancedStage().k0, lim(2 * onePoleCoefficient(44100, (L + 1) * 3.4)), 1e-6);
    EXPECT_GT(std::fabs(e.FeedbackWeightTarget()), 1e-4);
}

TEST(CrunchEngine, DefaultCabinetByHandAt48k) {
    // Entry 7: taps 14.4 and 18.7 ms -> 691.2 and 897.6 samples, rounded; low-pass 5010 Hz,
    // Q 1.6, scale 1.189, quartered: K = tan(pi_f 5010 / 48000), D = 1 + K/Q + K^2,
    // b0 = K^2/D 1.189/4, b1 = 2 b0, A1 = 2 (1 - K^2)/D/4, A2 = -(1 - K/Q + K^2)/D/4;
    // r = 0.5/5.5; F and L the one-pole coefficients of 72.0432 and 150.1125 Hz matched at
    // 48 kHz; direct gain 1/2; tap gain 2 (-0.7) / 4 (inverted reflections); the all-pass
    // (1 - K)/(1 + K) with K = tan(pi_f 100 / 48000).
    QpnTubelineCrunch e;
    e.SetSampleRate(48000);
    const CabinetStage& c = e.Cabinet();
    EXPECT_EQ(c.t1, 691);
    EXPECT_EQ(c.t2, 898);
    EXPECT_EQ(c.writeOffset, 0);
    const struct {
        const char* what;
        double got, want;
    } values[] = {
        {"b0", c.b0, 0.025896500035731723},  {"b1", c.b1, 0.051793000071463445}, {"A1", c.A1, 0.33284934880048717},
        {"A2", c.A2, -0.16996961728576798},  {"r", c.r, 0.09090909090909091},    {"F", c.F, 0.009386118486198705},
        {"L", c.L, 0.01945799905733101},     {"D", c.D, 0.5},                    {"T", c.T, -0.3499999940395355},
        {"P", c.P, 0.9869949623219962},
    };
    for (const auto& v : values) EXPECT_NEAR(v.got, v.want, 1e-12 * std::fabs(v.want)) << v.what;
}
