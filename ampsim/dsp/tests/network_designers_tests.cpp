/*
 * Runs or evaluates the filters that the analogue-network designers produce, instead of comparing
 * them with stored responses. A tone-stack row passes from network values through the designer, an
 * engine scale and the coefficient mapping into the split-band stage, whose output then shows
 * decay and gain per band. Pot and RC networks end in first-order sections, so their stability is
 * read straight from the coefficients. Each tone-stack run begins with a fresh filter state, so
 * the cases do not depend on their order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "ampsim/dsp/designers.h"
#include "ampsim/dsp/value_curves.h"
#include "test_support.h"

using namespace ampsim;
using namespace ampsim::test;

namespace {

struct ToneCase {
    const char* name;
    ToneStackNetwork network;
    double l01Scale;  // the engine's scale of l0 and l1
};

const ToneCase kToneStacks[] = {
    {"CLEAN", {250000, 10000, 250000, 1, 1, 0, 1.5e-10f, 8.2e-8f, 4.7e-8f, 100000, 7800, 0, 128},
     1.0 / 256},
    {"DRIVE", {250000, 25000, 1e6, 1, 1, 0, 5e-10f, 2e-8f, 2e-8f, 47000, 0, 1, 32}, 1.0 / 64},
    {"LEAD", {220000, 22000, 670000, 1, 1, 0, 4.23e-10f, 2.29e-8f, 2.2e-8f, 33000, 0, 1, 32},
     1.0 / 64},
    {"CRUNCH", {250000, 25000, 1e6, 1, 1, 0, 2.5e-10f, 1.54e-8f, 2e-8f, 56000, 0, 1, 32},
     1.0 / 64},
};

ToneStackCoefficients Design(const ToneCase& c, double fs, const TonePositions& pos) {
    ToneStackDesign d = DesignToneStack(fs, c.network, pos);
    // The scale must go on before the mapping, which mixes these two values: l[0] reaches c[2], 2
    // l[0] + l[1] reaches c[3] and l[0] + l[1] reaches c[4].
    d.l[0] *= c.l01Scale;
    d.l[1] *= c.l01Scale;
    return MapToneStackCoefficients(d);
}

// Gain of the tone-stack stage for a small sine at f (linear region).
double GainAt(const ToneStackCoefficients& k, double f, double fs) {
    ToneStackState st;
    const double w = 2 * std::numbers::pi * f / fs;
    // The first 0.15 s let the start-up transient fade. The 0.1 s after it hold whole cycles of
    // the test tones (60 Hz gives 6, 700 Hz gives 70), so no partial cycle disturbs the
    // correlation. A new test frequency should be a multiple of 10 Hz.
    const int settle = static_cast<int>(fs * 0.15), measure = static_cast<int>(fs * 0.1);
    double re = 0, im = 0;
    for (int n = 0; n < settle + measure; ++n) {
        const double y = ProcessSplitBandStage(1e-3 * std::sin(w * n), k, st);
        if (n >= settle) re += y * std::cos(w * n), im += y * std::sin(w * n);
    }
    // A steady sine of amplitude A correlates to A * measure / 2, hence the factor 2. The hypot
    // removes the phase shift, and the division by 1e-3 the input level.
    return 2 * std::hypot(re, im) / measure / 1e-3;
}

}  // namespace

TEST(ToneStack, StableAndEachKnobRaisesItsBand) {
    const double bands[3] = {60, 700, 6000};  // bass, middle, treble
    for (const ToneCase& c : kToneStacks) {
        for (double fs : {44100.0, 96000.0, 192000.0}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(fs));
            // Stable: an impulse dies away at every corner of the knob grid.
            for (int corner = 0; corner < 8; ++corner) {
                // Each bit of corner puts one position at an end stop: 5 is binary 101, so the
                // first and third are 1 and the second is 0.
                const TonePositions pos{corner & 1 ? 1.0 : 0.0, corner & 2 ? 1.0 : 0.0,
                                        corner & 4 ? 1.0 : 0.0};
                const ToneStackCoefficients k = Design(c, fs, pos);
                ToneStackState st;
                double late = 0;
                for (int n = 0; n < static_cast<int>(fs); ++n) {
                    const double y = ProcessSplitBandStage(n == 0 ? 0.01 : 0.0, k, st);
                    // Only the last fifth of the one-second run counts, and its limit of 1e-7 is
                    // 1e-5 of the impulse.
                    if (n > fs * 0.8) late = std::max(late, std::fabs(y));
                }
                EXPECT_LT(late, 1e-7) << corner;
            }
            for (int knob = 0; knob < 3; ++knob) {
                double previous = -1;
                for (int v = 0; v <= 100; v += 20) {
                    TonePositions pos{0.5, 0.5, 0.5};
                    (knob == 0 ? pos.bass : knob == 1 ? pos.middle : pos.treble) = v / 100.0;
                    const double g = GainAt(Design(c, fs, pos), bands[knob], fs);
                    // The 0.1 percent slack accepts a flat step with rounding. Since previous
                    // starts at -1, position 0 passes with any gain.
                    EXPECT_GE(g, previous * 0.999) << "knob " << knob << " at " << v;
                    previous = g;
                }
            }
        }
    }
}

TEST(ToneStack, MappingOfCoefficients) {
    ToneStackDesign d;
    for (int i = 0; i < 9; ++i) d.l[i] = 0.1 * (i + 1);
    const ToneStackCoefficients c = MapToneStackCoefficients(d);
    // Distinct inputs expose a swapped index. For example l[2] = 0.3 and l[3] = 0.4 give -1.4 and
    // 0.4 in the first two places.
    const double want[10] = {2 * 0.3 - 2, 2 * 0.4 + 2 * 0.3 - 1, 0.1, 2 * 0.1 + 0.2, 0.1 + 0.2,
                             0.5, 0.6, 0.7, 0.8, 0.9};
    for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(c.c[i], want[i]) << i;
    // Topology 2 splits the bass pot between the bass and middle legs.
    ToneStackNetwork n = kToneStacks[0].network;
    n.topology = 2;
    const ToneStackDesign t2 = DesignToneStack(44100, n, {0.5, 0.5, 0.5});
    // b is the bass leg's share of the pot after the taper. The rest lies in parallel with the
    // middle pot, which gives g, and l[6] is the divider of g against r1 + r2.
    const double b = polynomialCurve(0.5, 0) * n.bassPot;
    const double g = n.middlePot * (n.bassPot - b) / (n.middlePot + (n.bassPot - b));
    EXPECT_DOUBLE_EQ(t2.l[6], g / (static_cast<double>(n.r2) + n.r1 + g));
}

TEST(PotNetworks, GainNetworksStayStableAndRiseWithThePot) {
    // The DRIVE engine's gain networks and the LEAD engine's.
    const PotNetwork nets[] = {{{48700, 2.2e6f, 8.2e-11f, 250000, 1e-9f, 0}},
                               {{48700, 519400, 2.082e-9f, 250000, 1e-9f, 0}},
                               {{38500, 470000, 4.7e-10f, 1e6, 1e-9f, 0}}};
    for (const PotNetwork& net : nets) {
        for (double fs : {44100.0, 96000.0, 192000.0}) {
            double previous = 0;
            for (double x : {0.0, 1e-6, 0.1, 0.3, 0.5, 0.8, 1.0}) {
                const TwoFirstOrderSections s = toneStackCoefficients(fs, net, x);
                for (const FirstOrderCoefficients& c : {s.first, s.second}) {
                    ASSERT_TRUE(std::isfinite(c.b0) && std::isfinite(c.b1) && std::isfinite(c.A1))
                        << x;
                    // A1 is the section's pole, so its magnitude must stay below 1 for the
                    // response to decay.
                    EXPECT_LT(std::fabs(c.A1), 1.0) << x;
                }
                const auto h = [&](const FirstOrderCoefficients& c) {
                    return std::abs(Response({c.b0, c.b1, 0, c.A1, 0}, 1000, fs));
                };
                // The two sections work in series, so their gains at 1 kHz multiply.
                const double g = h(s.first) * h(s.second);
                EXPECT_GE(g, previous * 0.999) << fs << " " << x;
                previous = g;
            }
        }
    }
}

TEST(PotNetworks, RcNetworks) {
    const RcNetwork presence[] = {{{1e6, 4700, 580000, 25000, 1e-7f, 26.3f}},
                                  {{1e6, 4700, 44000, 25000, 1e-7f, 26.7f}},
                                  {{1e6, 4700, 580000, 100000, 1e-7f, 26.3f}},
                                  {{1e6, 4700, 44000, 100000, 1e-7f, 26.7f}}};
    for (const RcNetwork& net : presence) {
        for (double x : {0.01, 0.5, 1.0}) {
            const Section s = DesignRcNetwork(96000, net, x);
            EXPECT_TRUE(std::isfinite(s.b0) && std::isfinite(s.b1));
            EXPECT_LT(std::fabs(s.A1), 1.0);
            const FirstOrderCoefficients c = DesignRcNetworkSection(96000, net, x);
            EXPECT_EQ(c.b0, s.b0);
            EXPECT_EQ(c.b1, s.b1);
            EXPECT_EQ(c.A1, s.A1);
        }
    }
    const RcNetwork lead{{1e6, 4700, 89000, 22000, 1e-7f, 25.5f, 358.526f, 16, 15}};
    const FirstOrderCoefficients s = DesignRcNetworkSection(88200, lead, 0.4);
    const RcNetworkGain g = DesignRcNetworkGain(88200, lead, 0.4);
    // With A1 fed back, b1 + A1 b0 is the second sample of the section's impulse response; l is
    // that sample, negated, over b0 + b1.
    const double l = -(s.A1 * s.b0 + s.b1) / (s.b1 + s.b0);
    EXPECT_EQ(g.out[0], s.b0);
    EXPECT_DOUBLE_EQ(g.out[1], 16 * l / 358.526f);
    EXPECT_DOUBLE_EQ(g.out[2], (s.b1 + s.b0) / s.b0);
    EXPECT_DOUBLE_EQ(g.out[3], 2 * onePoleCoefficient(88200, 15 * (l + 1)));
}
