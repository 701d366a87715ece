#include "wmq/dsp/level_detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>

using namespace wmq;

namespace {

constexpr double kRate = 44100.0;

void RunBlock(ZLevelDetector& d, int n, double x) {
    d.StartBlock(n);
    for (int i = 0; i < n; ++i) d.AnalyzeSample(x);
}

}  // namespace

TEST(LevelDetector, ConstantInputSettlesToItsLevel) {
    ZLevelDetector rms, abs, ar;
    ar.SetReleaseFrequency(1.0);
    rms.StartBlock(1024);
    for (int i = 0; i < 1024; ++i) rms.AnalyzeSample(0.5);
    EXPECT_EQ(rms.mReady, 1.0);
    EXPECT_EQ(rms.mPeakEnvelope, 0.5);  // first block: the envelope jumps to the peak
    for (int b = 0; b < 200; ++b) {
        RunBlock(rms, 1024, 0.5);
        abs.StartBlock(1024);
        ar.StartBlock(1024);
        for (int i = 0; i < 1024; ++i) {
            abs.AnalyzeSampleAbs(-0.5);
            ar.AnalyzeSampleAttackRelease(0.5);
        }
    }
    EXPECT_NEAR(rms.mLevel, 0.5, 1e-9);
    EXPECT_NEAR(abs.mLevel, 0.5, 1e-9);
    EXPECT_NEAR(ar.mLevel, 0.5, 1e-9);
    EXPECT_EQ(abs.mPeakEnvelope, 0.5);
}

TEST(LevelDetector, PeakHoldCountsNegativeSamples) {
    ZLevelDetector d;
    d.StartBlock(4);
    for (double x : {0.1, -0.8, 0.3, 0.2}) d.AnalyzeSample(x);
    EXPECT_EQ(d.GetPeakHold(), 0.8);
    EXPECT_EQ(d.mPeakEnvelope, 0.8);
}

TEST(LevelDetector, ReleaseAfterALoudBlock) {
    ZLevelDetector d;
    RunBlock(d, 1024, 1.0);
    EXPECT_EQ(d.mPeakEnvelope, 1.0);
    RunBlock(d, 1024, 0.0);
    const double c = 2.5 * std::numbers::pi * 1024 / kRate;
    EXPECT_NEAR(d.GetReleaseCoefficient(), c, 1e-15);
    EXPECT_NEAR(d.mPeakEnvelope, 1.0 - c, 1e-15);
    EXPECT_NEAR(d.mPeakEnvelope, 0.818, 1e-3);
    RunBlock(d, 1024, 0.0);
    EXPECT_NEAR(d.mPeakEnvelope, (1.0 - c) * (1.0 - c), 1e-15);
}

TEST(LevelDetector, LongBlocksNeverOvershootOrDiverge) {
    // Unbounded, 2.5 pi B / rate passes 1 at about 5615 samples (44.1 kHz) and 2 at twice
    // that, where the envelope would grow without end.
    for (int32_t b : {5615, 5616, 8192, 16384, 65536}) {
        SCOPED_TRACE(b);
        const double c = ZLevelDetector::ReleaseCoefficient(kRate, b);
        EXPECT_GE(c, 0.0);
        EXPECT_LT(c, 1.0);
        ZLevelDetector d;
        RunBlock(d, b, 1.0);
        for (int k = 0; k < 6; ++k) {
            RunBlock(d, b, k % 2 ? 0.25 : 0.0);
            EXPECT_GE(d.mPeakEnvelope, 0.0);
            EXPECT_LE(d.mPeakEnvelope, 1.0);
        }
    }
    // Below the bound the value is the plain formula.
    EXPECT_DOUBLE_EQ(ZLevelDetector::ReleaseCoefficient(kRate, 5000),
                     7.853981633974483 / kRate * 5000);
    EXPECT_LT(ZLevelDetector::ReleaseCoefficient(0.0, 1024), 1.0);
    EXPECT_EQ(ZLevelDetector::ReleaseCoefficient(kRate, 0), 0.0);
}

TEST(LevelDetector, CountdownEndsOnceUntilTheNextBlock) {
    ZLevelDetector d;
    d.StartBlock(4);
    for (int i = 0; i < 4; ++i) d.AnalyzeSample(0.5);
    ASSERT_EQ(d.mReady, 1.0);
    const double level = d.mLevel;
    d.mReady = 0;
    for (int i = 0; i < 20; ++i) d.AnalyzeSample(0.9);
    EXPECT_EQ(d.mReady, 0.0);
    EXPECT_EQ(d.mLevel, level);
    d.StartBlock(2);
    d.AnalyzeSample(0.9);
    d.AnalyzeSample(0.9);
    EXPECT_EQ(d.mReady, 1.0);
}

TEST(LevelDetector, CountedBlocksAverageTheSamplesSummed) {
    // remaining 3, 2, 1, 0 sums four samples: the mean is over four, as in a countdown
    // block of four fed the same samples.
    const double in[] = {0.3, -0.6, 0.9, 0.1};
    for (bool absolute : {false, true}) {
        ZLevelDetector counted, countdown;
        countdown.StartBlock(4);
        counted.StartBlock(4);  // block length for the release only
        for (int i = 0; i < 4; ++i) {
            if (absolute) {
                counted.AnalyzeSampleAbsCounted(in[i], 3 - i);
                countdown.AnalyzeSampleAbs(in[i]);
            } else {
                counted.AnalyzeSampleCounted(in[i], 3 - i);
                countdown.AnalyzeSample(in[i]);
            }
        }
        EXPECT_EQ(counted.mReady, 1.0);
        EXPECT_DOUBLE_EQ(counted.mLevel, countdown.mLevel) << absolute;
        EXPECT_EQ(counted.mPeakEnvelope, 0.9);
    }
    // A block whose first call already has remaining 0 holds one sample, not zero.
    ZLevelDetector first;
    first.AnalyzeSampleCounted(0.5, 0);
    EXPECT_EQ(first.mReady, 1.0);
    EXPECT_TRUE(std::isfinite(first.mLevel));
    EXPECT_GT(first.mLevel, 0.0);
    // The next call starts a new block: sum and peak cleared.
    first.mReady = 0;
    first.AnalyzeSampleCounted(0.2, 1);
    EXPECT_EQ(first.GetPeakHold(), 0.2);
    EXPECT_EQ(first.mReady, 0.0);
}

TEST(LevelDetector, AttackReleaseFallsAtTheReleaseFrequency) {
    // Rising squares use the smoothing frequency, all others the release frequency: after a
    // tone stops, a low release frequency holds the level up longer than the plain RMS.
    ZLevelDetector plain, slow;
    slow.SetReleaseFrequency(0.2);
    int t = 0;
    for (int b = 0; b < 40; ++b) {
        plain.StartBlock(1024), slow.StartBlock(1024);
        for (int i = 0; i < 1024; ++i, ++t) {
            const double x = 0.8 * std::sin(2.0 * std::numbers::pi * 1000.0 * t / kRate);
            plain.AnalyzeSample(x), slow.AnalyzeSampleAttackRelease(x);
        }
    }
    const double plainOn = plain.mLevel, slowOn = slow.mLevel;
    EXPECT_GT(slowOn, 0.3);
    for (int b = 0; b < 20; ++b) {
        plain.StartBlock(1024), slow.StartBlock(1024);
        for (int i = 0; i < 1024; ++i) {
            plain.AnalyzeSample(0.0);
            slow.AnalyzeSampleAttackRelease(0.0);
        }
    }
    EXPECT_GT(slow.mLevel / slowOn, 2.0 * plain.mLevel / plainOn);
}

TEST(LevelDetector, FollowEnvelopeAndReset) {
    ZLevelDetector d;
    d.StartBlock(1024);
    EXPECT_EQ(d.FollowEnvelope(0.6), 0.6);
    EXPECT_EQ(d.mReady, 1.0);
    EXPECT_EQ(d.mPeakEnvelope, 0.0);  // the peak result is left alone
    const double c = 7.853981633974483 / kRate * 1024;
    EXPECT_NEAR(d.FollowEnvelope(0.1), 0.6 + (0.1 - 0.6) * c, 1e-15);
    d.Reset();
    EXPECT_EQ(d.GetEnvelope(), 0.0);
    EXPECT_EQ(d.FollowEnvelope(0.05), 0.05);
}

TEST(LevelDetector, PresetFiltersStartSettledAtOne) {
    ZLevelDetector d;
    d.PresetFilters();
    d.StartBlock(1);
    d.AnalyzeSample(1.0);
    EXPECT_DOUBLE_EQ(d.mLevel, 1.0);
    d.SetSmoothingFrequency(50.0);  // redesign keeps the same orders, so the state stays
    d.StartBlock(1);
    d.AnalyzeSampleAbs(1.0);
    EXPECT_DOUBLE_EQ(d.mLevel, 1.0);
}

TEST(LevelDetector, BlockPathsMatchSampleBySample) {
    // Block ends inside the data (a block of 5 fed 12 samples, the pair's two detectors ending
    // at different samples), past it (20 of 12) and on its last sample: the block and pair
    // paths give every result the per-sample path gives, bit for bit.
    const double in[12] = {0.3, -0.6, 0.9, 0.1, -0.05, 0.7, -0.2, 0.4, 0.0, -0.8, 0.25, 0.5};
    double other[12];
    for (int i = 0; i < 12; ++i) other[i] = -0.5 * in[(i + 5) % 12];
    ZLevelDetector sampleA(48000.0), sampleB(48000.0), blockA(48000.0), pairA(48000.0),
        pairB(48000.0);
    for (const auto& [lengthA, lengthB] : {std::pair{5, 7}, {20, 3}, {12, 12}, {1, 20}}) {
        for (ZLevelDetector* d : {&sampleA, &blockA, &pairA}) d->StartBlock(lengthA);
        sampleB.StartBlock(lengthB), pairB.StartBlock(lengthB);
        for (int i = 0; i < 12; ++i) sampleA.AnalyzeSample(in[i]), sampleB.AnalyzeSample(other[i]);
        blockA.AnalyzeBlock(in, 12);
        ZLevelDetector::AnalyzeBlockPair(pairA, in, pairB, other, 12);
        for (const auto& [got, want] : {std::pair{&blockA, &sampleA}, {&pairA, &sampleA}, {&pairB, &sampleB}}) {
            EXPECT_EQ(got->mLevel, want->mLevel) << lengthA;
            EXPECT_EQ(got->mPeakEnvelope, want->mPeakEnvelope) << lengthA;
            EXPECT_EQ(got->mReady, want->mReady) << lengthA;
            EXPECT_EQ(got->GetPeakHold(), want->GetPeakHold()) << lengthA;
        }
    }
    // The next block continues from the same smoothing states.
    for (ZLevelDetector* d : {&sampleA, &blockA}) d->StartBlock(4);
    for (int i = 0; i < 4; ++i) sampleA.AnalyzeSample(in[i]);
    blockA.AnalyzeBlock(in, 4);
    EXPECT_EQ(blockA.mLevel, sampleA.mLevel);
}

TEST(LevelDetector, PeakBlockPathGivesTheSampleByTheSampleEnvelope) {
    // Blocks ending inside the data, past it and on its last sample, over several blocks so
    // the envelope both rises and falls; a NaN sample is never a peak. Only the level is
    // left out: it reads 0.
    const double in[13] = {0.3, -0.6, 0.9, 0.1, -0.05, 0.7, -0.2, 0.4, 0.0, -0.8, NAN, 0.25, 0.5};
    ZLevelDetector sample(48000.0), peak(48000.0);
    for (const int length : {5, 20, 13, 1, 3, 13}) {
        sample.StartBlock(length), peak.StartBlock(length);
        for (const double x : in) sample.AnalyzeSample(0.5 * x);
        double half[13];
        for (int i = 0; i < 13; ++i) half[i] = 0.5 * in[i];
        peak.AnalyzePeakBlock(half, 13);
        EXPECT_EQ(peak.GetPeakHold(), sample.GetPeakHold()) << length;
        EXPECT_EQ(peak.mPeakEnvelope, sample.mPeakEnvelope) << length;
        EXPECT_EQ(peak.GetEnvelope(), sample.GetEnvelope()) << length;
        EXPECT_EQ(peak.mReady, sample.mReady) << length;
        EXPECT_EQ(peak.mLevel, 0.0) << length;
    }
    EXPECT_EQ(peak.GetPeakHold(), 0.45);  // |0.5 * 0.9|, whatever the NaN
    EXPECT_TRUE(peak.IsStateFinite());
}

TEST(LevelDetector, AnInfiniteSampleLeavesTheEnvelopeWhereItWas) {
    // Envelope 0.5; a block holding +inf or -inf keeps it at 0.5 (as a NaN is never a peak);
    // a block of 0.25 then releases by c = 7.853981633974483 / 48000 x 64 as ever:
    // 0.5 - 0.25 c. Without the rule the envelope turns infinite, then NaN for good.
    const double c = 7.853981633974483 / 48000 * 64;
    for (const double bad : {HUGE_VAL, -HUGE_VAL}) {
        for (int path = 0; path < 3; ++path) {
            ZLevelDetector d(48000.0);
            auto block = [&](double x, bool spoilt) {
                double in[64];
                for (int i = 0; i < 64; ++i) in[i] = spoilt && i == 9 ? bad : x;
                d.StartBlock(64);
                if (path == 0)
                    for (const double v : in) d.AnalyzeSample(v);
                else if (path == 1)
                    d.AnalyzeBlock(in, 64);
                else
                    d.AnalyzePeakBlock(in, 64);
            };
            block(0.5, false);
            block(0.4, true);
            EXPECT_EQ(d.mPeakEnvelope, 0.5) << bad << " path " << path;
            block(0.25, false);
            EXPECT_EQ(d.mPeakEnvelope, 0.5 + (0.25 - 0.5) * c) << bad << " path " << path;
        }
    }
}
