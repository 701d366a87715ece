#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chstrip_eqband.h"
#include "chstrip_tables.h"

using namespace chstrip;

namespace {

double Db(const ChStripCoefficients& c, double f, double fs) {
    return MagnitudeDb(c, f, fs);
}

}  // namespace

TEST(ChStripTables, TellingRows) {
    EXPECT_EQ(kFrequency[0], 16.0);
    EXPECT_EQ(kFrequency[4], 20.0);
    EXPECT_EQ(kFrequency[16], 40.0);
    EXPECT_EQ(kFrequency[17], 42.5);
    EXPECT_EQ(kFrequency[72], 1000.0);
    EXPECT_EQ(kFrequency[124], 20000.0);
    EXPECT_EQ(kQ[12], 1.0);
    EXPECT_EQ(kQ[60], 16.0);
    EXPECT_EQ(kGain[180], 0.0);
    EXPECT_EQ(kRatioTable[20], 2.0);   // 1 + 0.05 * 20
    EXPECT_EQ(kRatioTable[61], 4.1);
    EXPECT_EQ(kRatioTable[120], 3000.0);
    const int attackSteps[] = {57, 100, 150, 200, 221, 250, 283};
    const double attackMs[] = {0.092, 0.333, 1.488, 6.656, 12.49, 29.77, 80.0};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(kAttackMs[attackSteps[i]], attackMs[i]) << attackSteps[i];
    const int releaseSteps[] = {0, 24, 50, 100, 150, 164, 200, 250, 300};
    const double releaseMs[] = {6.2, 9.3, 14.5, 33.9, 79.0, 100.1, 184.0, 428.8, 999.0};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(kReleaseMs[releaseSteps[i]], releaseMs[i]) << releaseSteps[i];
    EXPECT_EQ(kAttackMs[0], 0.010);
    EXPECT_EQ(kAttackMs[27], 0.037);
    for (int i = 1; i < kAttackCount; ++i) EXPECT_LT(kAttackMs[i - 1], kAttackMs[i]) << i;
    for (int i = 1; i < kReleaseCount; ++i) EXPECT_LT(kReleaseMs[i - 1], kReleaseMs[i]) << i;
    EXPECT_EQ(TableValue(kRatioTable, 121), 0.0);
    EXPECT_EQ(TableValue(kQ, -1), 0.0);
}

// Mid band 1 kHz, +6 dB, Q 1 at 48 kHz: the peak gain is w = 10^(6/20) at the centre.
TEST(ChStripDesigns, PeakingGolden) {
    const double fs = 48000;
    const ChStripCoefficients c = DesignPeakingCoefficients(fs, 1000, 6.0, 1.0, kPeakD, kDesignE);
    EXPECT_NEAR(Db(c, 1000, fs), 6.000, 5e-4);
    EXPECT_NEAR(Db(c, 500, fs), 5.116, 5e-4);
    const ChStripCoefficients cut = DesignPeakingCoefficients(fs, 1000, -6.0, 1.0, kPeakD, kDesignE);
    EXPECT_NEAR(Db(cut, 1000, fs), -6.000, 5e-4);
    EXPECT_NEAR(Db(cut, 500, fs), -5.116, 5e-4);
}

TEST(ChStripDesigns, ShelvesAtTheCornerAndMirroredCuts) {
    const double fs = 48000;
    struct Case {
        bool high;
        double f;
    } cases[] = {{false, 100}, {true, 10000}};
    for (const Case& k : cases) {
        auto design = [&](double g) {
            return k.high ? DesignHighShelfCoefficients(fs, k.f, g, kShelfD, kDesignE)
                          : DesignLowShelfCoefficients(fs, k.f, g, kShelfD, kDesignE);
        };
        EXPECT_NEAR(Db(design(6), k.f, fs), 4.927, 5e-4) << k.f;
        EXPECT_NEAR(Db(design(-6), k.f, fs), -4.927, 5e-4) << k.f;
        // Far on the gain side the shelf reaches its gain.
        const double far = k.high ? 23000 : 5;
        EXPECT_NEAR(Db(design(6), far, fs), 6.0, 0.1) << k.f;
        EXPECT_NEAR(Db(design(-6), far, fs), -6.0, 0.1) << k.f;
    }
}

TEST(ChStripDesigns, ZeroGainIsFlatInAllThree) {
    const double fs = 44100;
    const ChStripCoefficients designs[] = {
        DesignLowShelfCoefficients(fs, 300, 0, kShelfD, kDesignE),
        DesignHighShelfCoefficients(fs, 3000, 0, kShelfD, kDesignE),
        DesignPeakingCoefficients(fs, 1000, 0, 4.0, kPeakD, kDesignE)};
    for (const ChStripCoefficients& c : designs)
        for (double f : {20.0, 300.0, 1000.0, 3000.0, 15000.0}) EXPECT_NEAR(Db(c, f, fs), 0.0, 1e-9) << f;
}

TEST(ChStripDesigns, QCorrection) {
    // 48 kHz, 10 kHz, Q 1: o = 1.25686 - 0.02143 * 0 - 4.103e-5 * 10000 = 0.84656 <= 1.
    EXPECT_NEAR(CorrectedPeakingQ(48000, 10000, 1.0), 0.84656, 1e-12);
    // At 1 kHz the limit (2 kHz) is not passed.
    EXPECT_EQ(CorrectedPeakingQ(48000, 1000, 1.0), 1.0);
    // 96 kHz, Q 16, 5 kHz: o = 1.21531 - 0.02382 * 4 - 2.004e-5 * 5000 = 1.01983 > 1.
    EXPECT_EQ(CorrectedPeakingQ(96000, 5000, 16.0), 16.0);
    // 44.1 kHz, 16 kHz, Q 16: o = 1.25513 - 0.0301 * 4 - 4.817e-5 * 16000 = 0.36401.
    EXPECT_NEAR(CorrectedPeakingQ(44100, 16000, 16.0), 0.36401 * 16, 1e-9);
    // 44.1 kHz, 20 kHz, Q 0.5: o = 1.25513 + 0.0301 - 0.9634 = 0.32183.
    EXPECT_NEAR(CorrectedPeakingQ(44100, 20000, 0.5), 0.32183 * 0.5, 1e-9);
    // Q 0.1: o = 1.25513 + 0.0301 * 3.32193 - 0.9634 = 0.39172, o * Q = 0.039: floor 0.1.
    EXPECT_EQ(CorrectedPeakingQ(44100, 20000, 0.1), 0.1);
    EXPECT_EQ(CorrectedPeakingQ(400000, 10000, 1.0), 1.0);

    // One row per rate band at 15 kHz, Q 2 (log2 Q = 1): o = h - m - l * 15000, Q = 2 o.
    struct Case {
        double fs, q;
    } rows[] = {
        {47999, 2 * (1.25513 - 0.0301 - 0.72255)},    // 0.50248
        {48000, 2 * (1.25686 - 0.02143 - 0.61545)},   // 0.61998
        {88199, 2 * (1.25686 - 0.02143 - 0.61545)},
        {88200, 2 * (1.29486 - 0.0317 - 0.3693)},     // 0.89386
        {96000, 2 * (1.21531 - 0.02382 - 0.3006)},    // 0.89089
        {352799, 2 * (1.21531 - 0.02382 - 0.3006)},
        {352800, 2 * (1.00088954901 + 0.000464497094809 - 0.01227099238)},  // 0.98908
        {384000.5, 2 * (1.00041829825 + 0.000395429657653 - 0.00984983239584)},  // 0.99096
        {384001, 2.0},                                // above 384000: no correction
    };
    for (const Case& r : rows) EXPECT_NEAR(CorrectedPeakingQ(r.fs, 15000, 2.0), r.q, 1e-9) << r.fs;
}

TEST(ChStripDesigns, PassThroughOnlyBelow44100) {
    const ChStripCoefficients p = DesignPeakingCoefficients(32000, 16000, 6, 1, kPeakD, kDesignE);
    EXPECT_EQ(p.b0, 1.0);
    EXPECT_EQ(p.b1, 0.0);
    EXPECT_EQ(p.a1, 0.0);
    EXPECT_EQ(DesignLowShelfCoefficients(32000, 15991, 6, kShelfD, kDesignE).b0, 1.0);
    EXPECT_NE(DesignHighShelfCoefficients(32000, 15990, 6, kShelfD, kDesignE).b0, 1.0);
    const ChStripCoefficients n = DesignPeakingCoefficients(44100, 20000, 6, 1, kPeakD, kDesignE);
    EXPECT_NE(n.b1, 0.0);
}

// Old set passes x, new set halves it: out = (1 - w) + w / 2, w = 1 / (exp(-10 (n - N/2) / N) + 1).
TEST(ChStripEqBand, CrossfadeRunsExactlyIntNSamples) {
    for (double fs : {44100.0, 48000.0}) {
        ChStripEqBand band;
        band.SetTarget({1, 0, 0, 0, 0});
        band.SetSampleRate(fs);
        EXPECT_EQ(band.ProcessSample(1.0), 1.0);  // full weight at once after a rate change
        const int n = int(fs / 100);
        band.SetTarget({0.5, 0, 0, 0, 0});
        for (int i = 0; i < n; ++i) {
            const double w = 1 / (std::exp(-10 * (i - n / 2.0) / n) + 1);
            ASSERT_NEAR(band.ProcessSample(1.0), 1 - w / 2, 1e-12) << fs << " " << i;
        }
        EXPECT_EQ(band.ProcessSample(1.0), 0.5) << fs;
    }
    // n = 0: w = 1 / (e^5 + 1) = 0.0066929.
    ChStripEqBand band;
    band.SetTarget({1, 0, 0, 0, 0});
    band.SetSampleRate(48000);
    band.SetTarget({0, 0, 0, 0, 0});
    EXPECT_NEAR(band.ProcessSample(1.0), 1 - 0.0066929, 1e-7);
}

TEST(ChStripEqBand, ChangeDuringCrossfadeWaitsForTheRunningOne) {
    ChStripEqBand band;
    band.SetTarget({1, 0, 0, 0, 0});
    band.SetSampleRate(48000);
    band.SetTarget({0.5, 0, 0, 0, 0});
    for (int i = 0; i < 100; ++i) band.ProcessSample(1.0);
    band.SetTarget({0.25, 0, 0, 0, 0});
    for (int i = 100; i < 480; ++i) band.ProcessSample(1.0);
    EXPECT_TRUE(band.IsChangePending());
    // Next sample starts the second crossfade from 0.5 towards 0.25 (w at n = 0).
    EXPECT_NEAR(band.ProcessSample(1.0), 0.5 - 0.25 * 0.0066929, 1e-7);
    EXPECT_EQ(band.GetCounter(), 1);
}

TEST(ChStripEqBand, BlockPathMatchesSampleBySample) {
    // A fade that starts inside a block, a change waiting behind it and the steady section
    // after it, at a rate whose weights come from the table and one (500 kHz) where each is
    // computed: ProcessBlock gives the samples ProcessSample gives, bit for bit. The same two
    // bands then change rate (a fade of 220.5 steps, the table's largest, computed again).
    ChStripEqBand one, block;
    for (double fs : {48000.0, 500000.0, 22050.0, 409600.0, 500000.0, 44100.0}) {
        for (ChStripEqBand* b : {&one, &block}) {
            b->SetTarget(DesignPeakingCoefficients(fs, 1000, 6, 1, kPeakD, kDesignE));
            b->SetSampleRate(fs);
        }
        const int fade = int(fs / 100);
        double x = 0.25;
        for (int at = 0, blockIndex = 0; at < 3 * fade + 300; ++blockIndex) {
            const int n = 1 + (blockIndex * 97) % 250;
            if (blockIndex == 3 || blockIndex == 5) {
                const double g = blockIndex == 3 ? -9.0 : 3.0;
                for (ChStripEqBand* b : {&one, &block})
                    b->SetTarget(DesignPeakingCoefficients(fs, 2500, g, 2, kPeakD, kDesignE));
            }
            std::vector<double> in(static_cast<std::size_t>(n), 0.0), want(static_cast<std::size_t>(n));
            for (double& v : in) v = x = -0.97 * x + 0.3 * std::sin(at + double(&v - in.data()));
            for (int i = 0; i < n; ++i) want[std::size_t(i)] = one.ProcessSample(in[std::size_t(i)]);
            block.ProcessBlock(in.data(), n);
            for (int i = 0; i < n; ++i) ASSERT_EQ(in[std::size_t(i)], want[std::size_t(i)]) << fs << " " << at + i;
            ASSERT_EQ(block.GetCounter(), one.GetCounter());
            at += n;
        }
        EXPECT_FALSE(block.IsChangePending());
    }
}

TEST(ChStripEqBand, ConstructionState) {
    ChStripEqBand band;
    EXPECT_EQ(band.GetOrder(), 2);
    EXPECT_EQ(band.GetCrossfadeLength(), 441.0);
    EXPECT_EQ(band.GetCounter(), 442);
    EXPECT_TRUE(band.IsChangePending());
    EXPECT_EQ(band.GetMagnitudeDb(1000, 44100), -100.0);  // all-zero target
}
