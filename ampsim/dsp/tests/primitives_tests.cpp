/*
 * Pins down the sample-by-sample building blocks: saturation, clamped filters, clippers, table
 * lookup, the FIR pair, the cabinet delay and the shaper stages. Filters are driven with small
 * signals and compared with a plain section or a settled value, while clippers and tables are
 * compared with exact numbers at their limits. Filter memory belongs to the caller and is passed
 * by reference, so a test gives each filter its own state and resets it before an independent run.
 * The delay line is likewise stepped by the caller, once after each sample.
 */
#include "ampsim/dsp/primitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ampsim/dsp/designers.h"
#include "test_support.h"

using namespace ampsim;
using namespace ampsim::test;

namespace {
constexpr double kFs = 44100.0;
const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
}  // namespace

TEST(Saturate, Limits) {
    // NaN leaves sat as -1 and unit as 0, so it cannot travel on through a stage. Zero of either
    // sign counts as positive for sign. The nextafter rows prove that a value just inside the
    // limit is not rounded up to it.
    const struct {
        double in, sat, unit, sign;
    } cases[] = {
        {kNan, -1, 0, 1},   {-kInf, -1, 0, -1}, {kInf, 1, 1, 1},   {-1, -1, 0, -1},
        {1, 1, 1, 1},       {0.25, 0.25, 0.25, 1}, {-0.25, -0.25, 0, -1}, {0, 0, 0, 1},
        {-0.0, 0, 0, 1},    {3, 1, 1, 1},       {-3, -1, 0, -1},
        {std::nextafter(1.0, 0.0), std::nextafter(1.0, 0.0), std::nextafter(1.0, 0.0), 1},
        {-std::nextafter(1.0, 0.0), -std::nextafter(1.0, 0.0), 0, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sat(c.in), c.sat) << c.in;
        EXPECT_EQ(unit(c.in), c.unit) << c.in;
        EXPECT_EQ(sign(c.in), c.sign) << c.in;
    }
    // The table cannot show this, because -0.0 == 0 compares equal.
    EXPECT_TRUE(std::signbit(sat(-0.0)));  // values inside pass with their bits
}

TEST(Primitives, ClampedFiltersMatchTheirSections) {
    // Small signals stay linear, so each clamped filter with its designer equals the
    // direct-form section it stands for.
    const std::vector<double> in = TestSignal();
    // This is the bilinear-transform constant tan(pi f / fs). It uses the library's own kPiF, as a
    // differently rounded pi could move the reference beyond the 1e-15 tolerance.
    const double k = std::tan(kPiF * 900 / kFs);
    {
        // b0 + b1 is 0, which blocks DC, and the gain at half the sample rate is 1. The last
        // factor is the pole, added back with a positive sign.
        const Section hp{1 / (1 + k), -1 / (1 + k), 0, (1 - k) / (1 + k), 0};
        const std::vector<double> want = RunSection(hp, in);
        const double coef = DesignHighpassCoefficient(kFs, 900);
        // Each filter needs its own state; a shared one would advance twice per sample.
        double s = 0, s2 = 0;
        for (size_t i = 0; i < in.size(); ++i) {
            EXPECT_NEAR(ProcessClampedHighpass(in[i], coef, s), want[i], 1e-15);
            EXPECT_NEAR(ProcessScaledHighpass(in[i], coef, 0.5, s2), want[i] * 0.5, 1e-15);
        }
    }
    {
        // The gain of 1.5 multiplies only the two feed-forward terms of the reference, so the pole
        // stays that of the plain high-pass.
        const TwoCoefficients c = DesignInputHighpass(kFs, 900, 1.5);
        const std::vector<double> want = RunSection(
            {1.5 / (1 + k), -1.5 / (1 + k), 0, (1 - k) / (1 + k), 0}, in);
        double s = 0;
        for (size_t i = 0; i < in.size(); ++i)
            EXPECT_NEAR(ProcessClampedFeedbackStage(in[i], c.k0, c.k1, s), want[i], 1e-15);
    }
    {
        const TwoCoefficients c = DesignMatchedLowpass(kFs, 3000);
        const std::vector<double> want =
            RunSection(DesignMatchedOnePole(kFs, 2 * kPiF * 3000, 1.0), in);
        double s = 0;
        for (size_t i = 0; i < in.size(); ++i)
            EXPECT_NEAR(ProcessClampedLowpass(in[i], c.k0, c.k1, s), want[i], 1e-15);
    }
    {
        const Section sec = DesignFirstOrderShelf(kFs, 2 * kPiF * 500, 3.0, 0.5);
        // Only b0, b1 and A1 are handed over, since the shelf is first order. The split form adds
        // its terms in another arrangement, and its tolerance is ten times wider than above.
        const FirstOrderSection c = SplitFirstOrderCoefficients({sec.b0, sec.b1, sec.A1});
        const std::vector<double> want = RunSection(sec, in);
        double s = 0;
        for (size_t i = 0; i < in.size(); ++i)
            EXPECT_NEAR(ProcessFirstOrderSection(in[i], c, s), want[i], 1e-14);
    }
}

TEST(Primitives, OnePoleAndShelfSettle) {
    double s = 0;
    // If each step closes a hundredth of the gap, 0.4 * 0.99^2000 leaves about 7e-10, well inside
    // the 1e-8 allowed.
    for (int i = 0; i < 2000; ++i) ProcessClampedOnePole(0.4, 0.01, s);
    EXPECT_NEAR(s, 0.4, 1e-8);
    s = 0;
    EXPECT_EQ(ProcessClampedOnePole(5.0, 1.0, s), 1.0);  // saturated
    // Low shelf, mode 0: DC gain G; mode 1: 1 + (G - 1)/2.
    for (int mode : {0, 1}) {
        // 6 dB is a factor of about 1.995, so an input of 0.1 settles near 0.1995 in mode 0 and
        // 0.1498 in mode 1. Both lie far below saturation, which would otherwise hide the gain.
        const TwoCoefficients c = DesignLowShelfCoefficients(kFs, 200, 6.0, mode);
        double st = 0, y = 0;
        for (int i = 0; i < 20000; ++i) y = ProcessClampedLowShelf(0.1, c.k0, c.k1, st);
        const double g = std::pow(10.0, 6.0 / 20);
        EXPECT_NEAR(y, 0.1 * (mode == 0 ? g : 1 + (g - 1) / 2), 1e-9) << mode;
    }
}

TEST(Primitives, Clippers) {
    // The half form is the knee value divided by two and then saturated: 1.0 gives 0.875 and
    // 0.4375, but 3.0 gives 2.5 and 1.0, not 1.25. The knee form itself is not limited to 1, and
    // its output falls from 0.875 to 0.75 between inputs 1.0 and 1.25.
    const struct {
        double x, knee, half;
    } cases[] = {
        {0.5, 0.5, 0.25}, {0.75, 0.75, 0.375}, {1.0, 0.875, 0.4375}, {-1.0, -0.875, -0.4375},
        {1.25, 0.75, 0.375}, {3.0, 2.5, 1.0},    {-3.0, -2.5, -1.0},   {0.0, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(SoftKneeClip(c.x), c.knee) << c.x;
        EXPECT_DOUBLE_EQ(SoftKneeClipHalf(c.x), c.half) << c.x;
    }
    EXPECT_EQ(SoftKneeClipHalf(kNan), -1.0);
    // With both high-passes open (coefficient 0) the output stage is a gain into a knee at
    // 0.9375.
    double s0 = 0, s1 = 0;
    EXPECT_DOUBLE_EQ(ProcessOutputClipStage(0.5 / 256, 0, 0, 1.0, s0, s1), 0.5);
    // 2.0 / 256 times the gain of 256 is 2, which ends at 0.96875, halfway between the knee at
    // 0.9375 and full scale.
    EXPECT_DOUBLE_EQ(ProcessOutputClipStage(2.0 / 256, 0, 0, 1.0, s0, s1), 1.0 - 0.03125);
    EXPECT_DOUBLE_EQ(ProcessOutputClipStage(-2.0, 0, 0, 1.0, s0, s1), -1.0 + 0.03125);
}

TEST(Primitives, TableShaper) {
    std::vector<int16_t> big(1025);
    // The i % 7 term makes the steps uneven, so reading a wrong neighbour changes the result. The
    // values stay within about 15900 and fit int16_t.
    for (int i = 0; i < 1025; ++i) big[i] = static_cast<int16_t>((i - 512) * 31 + (i % 7));
    TableRecord r;
    // The index is centre + 512 x: here x = 1 reaches 512 + 512 = 1024, the last entry. With the
    // 257-entry table below, centred on 128, x = 0.25 already reaches its last entry, 256.
    SetTableRecord(big.data(), 1025, 512, r);
    EXPECT_EQ(tableShaper(1.0, r, 10), big[1024] / 32768.0);  // both neighbours are entry 1024
    EXPECT_EQ(tableShaper(-1.0, r, 10), big[0] / 32768.0);
    EXPECT_EQ(tableShaper(5.0, r, 10), big[1024] / 32768.0);  // saturated first
    // Halfway between entries 512 + 3 and 512 + 4.
    EXPECT_DOUBLE_EQ(tableShaper(3.5 / 512, r, 10), (big[515] + big[516]) / 2.0 / 32768.0);

    const std::vector<int16_t> small = MakeStageTable();
    SetTableRecord(small.data(), 257, 128, r);
    EXPECT_EQ(tableShaper(0.25, r, 10), small[256] / 32768.0);
    // Outside the documented scaling the index is held at the table's ends.
    EXPECT_EQ(tableShaper(0.9, r, 10), small[256] / 32768.0);
    EXPECT_EQ(tableShaper(-0.9, r, 10), small[0] / 32768.0);
}

TEST(Primitives, FirPair) {
    double c[kFirTaps];
    ASSERT_EQ(LoadFirCoefficients(1, 5, 2, c), 0);  // set 55
    EXPECT_EQ(c[0], 0.0220822);
    EXPECT_EQ(c[31], 0.000149216);
    double sum = 0;
    for (double v : c) sum += v;
    EXPECT_NEAR(sum, 1.0, 1e-6);
    double untouched[kFirTaps] = {7};
    // An unavailable set returns 1 and leaves the caller's array alone, so the return value must
    // be checked before the coefficients are used.
    EXPECT_EQ(LoadFirCoefficients(0, 0, 0, untouched), 1);
    EXPECT_EQ(untouched[0], 7);

    // An impulse in the newer sample walks the even taps, in the older one the odd taps.
    for (int which = 0; which < 2; ++which) {
        // The history is cleared for each pass, as the first impulse would otherwise leak into the
        // second response.
        double h[kFirHistory] = {};
        for (int n = 0; n < 16; ++n) {
            const double a = (n == 0 && which == 0) ? 1.0 : 0.0;
            const double b = (n == 0 && which == 1) ? 1.0 : 0.0;
            // Each call takes in two samples and gives one, so the impulse moves on by two taps
            // per call and 16 calls cover all 32.
            EXPECT_EQ(ProcessFirPair32(a, b, c, h), c[2 * n + which]) << which << " " << n;
        }
    }
    double h[kFirHistory] = {};
    double y = 0;
    // Twenty pairs are 40 samples, enough to fill a 32-tap filter with the constant.
    for (int n = 0; n < 20; ++n) y = ProcessFirPair32(0.5, 0.5, c, h);
    EXPECT_NEAR(y, 0.5, 1e-6);  // DC passes
    EXPECT_EQ(ProcessFirPair32(100, 100, c, h), 1.0);  // saturated
}

// The block form against pair after pair: the same outputs and the same history, bit for
// bit, over blocks of 1, 64, 17 and 13 pairs with a loud, clipping signal and a quiet one.
TEST(Primitives, FirBlockFormEqualsPairByPair) {
    double c[kFirTaps];
    ASSERT_EQ(LoadFirCoefficients(1, 5, 2, c), 0);
    double h1[kFirHistory] = {}, h2[kFirHistory] = {};
    // The scratch line holds the old history followed by both samples of each pair in the largest
    // block, 64. A longer block in the list needs a longer line.
    double line[kFirHistory + 2 * 64];
    int t = 0;
    // A block of one pair brings only two samples, so most of the history must survive from
    // before. The counter t and both histories run on across blocks, and the switch to the quiet
    // signal at t = 80 falls inside the block of 17.
    for (int n : {1, 64, 17, 13, 64}) {
        const std::size_t size = static_cast<std::size_t>(n);
        std::vector<double> newer(size), older(size), want(size), got(size);
        for (int i = 0; i < n; ++i, ++t) {
            const double amp = t < 80 ? 1.7 : 0.013;
            older[std::size_t(i)] = amp * std::sin(t * 0.37);
            newer[std::size_t(i)] = amp * std::sin(t * 0.37 + 0.2);
            want[std::size_t(i)] = ProcessFirPair32(newer[std::size_t(i)], older[std::size_t(i)], c, h1);
        }
        ProcessFirPairs32(newer.data(), older.data(), got.data(), n, c, h2, line);
        for (int i = 0; i < n; ++i) ASSERT_EQ(got[std::size_t(i)], want[std::size_t(i)]) << n << " " << i;
        // Comparing the history as well catches a difference at the block where it arises, before
        // it reaches an output.
        for (int k = 0; k < kFirHistory; ++k) ASSERT_EQ(h2[k], h1[k]) << n << " " << k;
    }
}

TEST(Primitives, CabinetFirstSectionIsADelayWithoutLowPass) {
    CabinetEntry entry;
    entry.lowPassHz = -1;
    entry.lowCutHz = 2;
    entry.lowCutQ = 0.7f;
    entry.first = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1};  // identity kinds
    entry.second = entry.first;
    entry.tap1Ms = 14.6f;
    entry.tap2Ms = 22.6f;
    entry.directGain = 1;
    entry.tapGain = 0;
    CabinetStage c;
    // A marker value: with the low-pass off, the designer must not write b2.
    c.b2 = 7;  // left as it was
    DesignCabinetStage(kFs, entry, 1.0, c);
    EXPECT_EQ(c.b0, 0.0);
    // With b0 and A1 at 0 this section is 0.25 times the previous input. Later gains make up the
    // factor, which is why the loop below expects prev at full level.
    EXPECT_EQ(c.b1, 0.25);
    EXPECT_EQ(c.b2, 7.0);
    EXPECT_EQ(c.A1, 0.0);
    EXPECT_EQ(c.t1, 644);  // 643.86 rounded
    EXPECT_EQ(c.t2, 997);  // 996.66 rounded
    EXPECT_EQ(c.d[0], 0.25);
    EXPECT_EQ(c.e[0], 0.25);
    c.F = 0;  // open the low-cut so the delay shows alone
    DspBuffer line;
    ASSERT_EQ(AllocateDspBuffer(2048, &line), 0);
    CabinetState st;
    const double in[] = {0.5, -0.25, 0.125, 0, 0};
    double prev = 0;
    for (double x : in) {
        EXPECT_DOUBLE_EQ(ProcessTwoTapDelayStage(x, c, st, line), prev);
        StepDelay(line);
        prev = x;
    }
}

TEST(Primitives, CabinetTapsEchoTheInput) {
    CabinetEntry entry{};
    entry.lowPassHz = -1;
    entry.lowCutHz = 2;
    entry.lowCutQ = 0.7f;
    entry.first = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1};
    entry.second = entry.first;
    entry.tap1Ms = 1.0f;  // 44 samples
    entry.tap2Ms = 2.0f;  // 88 samples
    entry.reflectionHz = 20000;
    entry.directGain = 0;
    entry.tapGain = 1;
    CabinetStage c;
    DesignCabinetStage(kFs, entry, 1.0, c);
    // These overrides must follow the designer, which would overwrite them.
    c.F = 0;
    c.P = 0;
    c.L = 1;  // reflection low-pass open
    DspBuffer line;
    ASSERT_EQ(AllocateDspBuffer(256, &line), 0);
    CabinetState st;
    std::vector<double> out;
    for (int n = 0; n < 100; ++n) {
        out.push_back(ProcessTwoTapDelayStage(n == 0 ? 0.5 : 0.0, c, st, line));
        StepDelay(line);
    }
    // Tap gain 0.25, halved, through a one-sample all-pass delay (P = 0), doubled, then the
    // first section's one-sample delay: 0.5 * 0.25 * 0.5 * 2 two samples after each tap.
    for (int n = 0; n < 100; ++n) {
        // The echoes land at samples 46 and 90. Zero everywhere else also proves that the direct
        // path is muted.
        const double want = (n == 44 + 2 || n == 88 + 2) ? 0.125 : 0.0;
        EXPECT_DOUBLE_EQ(out[n], want) << n;
    }
}

TEST(Primitives, ShaperStagesAreSilentForSilence) {
    // Zero input and zero state give exactly zero: the designed bias sits on the table's
    // operating point and out0 cancels it.
    const std::vector<int16_t> t = MakeStageTable();
    const double fss[] = {44100, 96000};
    for (double fs : fss) {
        for (double beta : {-0.394, -0.15, 0.0, 0.1, -0.768}) {
            SCOPED_TRACE(beta);
            ShaperStageA a;
            DesignShaperStageA(fs, {2.0, beta, 86.3922, -8}, t.data(), a);
            double p = 0;
            EXPECT_EQ(ProcessShaperStageA(0.0, a, p, false), 0.0);
            // The first call may have moved p, and exact zero is promised only from a zero state.
            p = 0;
            EXPECT_EQ(ProcessShaperStageA(0.0, a, p, true), 0.0);

            ShaperStageB b;
            DesignShaperStageB(fs, {6.68, beta, 5.0, 80.0}, {t.data(), 0.0}, b);
            p = 0;
            EXPECT_EQ(ProcessShaperStageB(0.0, b, p), 0.0);
            ShaperStageB c;
            DesignShaperStageC(fs, {6.68, beta, 1, 0.367, 4.98925}, {t.data(), 0.0}, c);
            p = 0;
            EXPECT_EQ(ProcessShaperStageC(0.0, c, p), 0.0);
        }
        BalancedShaperStage bal;
        DesignBalancedShaperStage(fs, {215.1, 1.2, -0.00465, 0.6, 0.3, 0.2, 13.5, 0.5}, bal);
        // The balanced designers take no table, unlike those of stages A, B and C, so it must be
        // attached before the first sample is processed.
        SetTableRecord(t.data(), 257, 128, bal.table);
        double p0 = 0, p1 = 0, sum = 0;
        EXPECT_EQ(ProcessBalancedShaperStage(0.0, 0.0, bal, p0, p1, sum), 0.0);
        BalancedShaperStageB balB;
        DesignBalancedShaperStageB(fs, {224.947, -0.333, -0.005928, 0.41, 15}, balB);
        SetTableRecord(t.data(), 257, 128, balB.table);
        p0 = p1 = 0;
        EXPECT_EQ(ProcessBalancedShaperStageB(0.0, balB, p0, p1), 0.0);
        EnvelopeGainStage env;
        DesignEnvelopeGainStage(fs, {200, 6, 5, 0.5, 0.7, 1}, env);
        EnvelopeGainState es;
        EXPECT_EQ(ProcessEnvelopeGainStage(0.0, env, es), 0.0);
        ToneStackCoefficients tone;
        // The values need not form a real design, because zero input on zero state gives zero with
        // any finite coefficients.
        for (int i = 0; i < 10; ++i) tone.c[i] = 0.1 * (i + 1);
        ToneStackState ts;
        EXPECT_EQ(ProcessSplitBandStage(0.0, tone, ts), 0.0);
    }
}

TEST(Primitives, BalancedStageHalvesMirror) {
    // Opposite inputs swap the halves: the difference output changes sign, the sum stays.
    const std::vector<int16_t> t = MakeStageTable();
    BalancedShaperStageB c;
    DesignBalancedShaperStageB(kFs, {224.947, -0.333, -0.005928, 0.41, 15}, c);
    SetTableRecord(t.data(), 257, 128, c.table);
    // The mirrored run keeps its own pair of states, since each input sign builds up a different
    // feedback history.
    double p0 = 0, p1 = 0, q0 = 0, q1 = 0;
    for (double x : TestSignal(32)) {
        const double y = ProcessBalancedShaperStageB(x, c, p0, p1);
        const double z = ProcessBalancedShaperStageB(-x, c, q0, q1);
        EXPECT_NEAR(y, -z, 1e-15);
    }
}
