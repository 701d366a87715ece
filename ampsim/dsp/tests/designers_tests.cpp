/*
 * Checks the filter and stage designers against closed formulas, against responses evaluated at
 * chosen frequencies, and against each other. Exact equality is asked where two routes must do the
 * same arithmetic, a small tolerance where they differ. DesignFilter is first tested by its
 * responses and then serves as the reference for the type-numbered, composite and cabinet designs.
 * A change to it can therefore move both sides of those later comparisons, and the response table
 * is what notices.
 */
#include "ampsim/dsp/designers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "test_support.h"

using namespace ampsim;
using namespace ampsim::test;

namespace {

constexpr double kFs = 44100.0;

// Callers pass a tolerance of 0 to demand equal values in all five coefficients.
void ExpectSection(const Section& s, const Section& want, double tol) {
    EXPECT_NEAR(s.b0, want.b0, tol);
    EXPECT_NEAR(s.b1, want.b1, tol);
    EXPECT_NEAR(s.b2, want.b2, tol);
    EXPECT_NEAR(s.A1, want.A1, tol);
    EXPECT_NEAR(s.A2, want.A2, tol);
}

// Squared magnitude of y += a (x - y) at f.
double OnePolePower(double a, double f, double fs) {
    // The denominator is 1 + (1 - a)^2 - 2 (1 - a) c regrouped, so that at f = 0, where c is 1,
    // the result is exactly 1.
    const double c = std::cos(2 * kPiF * f / fs);
    return a * a / (a * a + 2 * (1 - a) * (1 - c));
}

}  // namespace

TEST(OnePole, IdentityAt44k1AndMatchedElsewhere) {
    for (double f : {10.0, 440.0, 5000.0, 20000.0}) {
        EXPECT_EQ(onePoleCoefficient(44100, f), 1 - std::exp(-2 * kPiF * f / 44100)) << f;
        // A rate that is off by a fraction of a hertz must still take the 44.1 kHz formula, bit
        // for bit.
        EXPECT_EQ(onePoleCoefficient(44100.3, f), onePoleCoefficient(44100, f));
    }
    // Other rates: the same squared magnitude at f, or at 11025 Hz above it.
    for (double fs : {48000.0, 88200.0, 96000.0, 192000.0}) {
        for (double f : {100.0, 2000.0, 11025.0, 20000.0}) {
            const double a44 = onePoleCoefficient(44100, f), a = onePoleCoefficient(fs, f);
            // The match point is capped, so for f = 20000 the two rates are compared at 11025 Hz.
            const double at = std::min(f, 11025.0);
            EXPECT_NEAR(OnePolePower(a, at, fs), OnePolePower(a44, at, 44100), 1e-12)
                << fs << " " << f;
        }
    }
    // At 20 kHz itself the powers must differ, which shows that the match really is made at the
    // cap and not at f.
    const double a = onePoleCoefficient(88200, 20000), a44 = onePoleCoefficient(44100, 20000);
    EXPECT_GT(std::fabs(OnePolePower(a, 20000, 88200) - OnePolePower(a44, 20000, 44100)), 1e-3);

    EXPECT_EQ(DesignOnePole(48000, 300), onePoleCoefficient(48000, 300));
    EXPECT_EQ(DesignOnePoleDouble(48000, 300), 2 * onePoleCoefficient(48000, 300));
    const OnePolePair p = DesignOnePolePair(kFs, 100, 1000);
    EXPECT_EQ(p.k0, 2 * onePoleCoefficient(kFs, 100));
    // k1 is the difference of two undoubled coefficients, while k0 is doubled.
    EXPECT_EQ(p.k1, onePoleCoefficient(kFs, 1000) - onePoleCoefficient(kFs, 100));
    // With the frequencies swapped the difference would be negative; it is held at 0.
    EXPECT_EQ(DesignOnePolePair(kFs, 1000, 100).k1, 0.0);
}

TEST(OnePole, MatchedOnePole) {
    // DesignMatchedOnePole takes its corner in radians per second, the scaled variant below takes
    // hertz.
    const double w = 2 * kPiF * 2000;
    const Section s = DesignMatchedOnePole(kFs, w, 0.8);
    EXPECT_NEAR(std::abs(Response(s, 0, kFs)), 0.8, 1e-12);  // gain at DC
    EXPECT_EQ(s.A1, std::exp(-w / kFs));
    const Section sc = DesignMatchedOnePoleScaled(kFs, 2000, 0.8, 2);
    // The last argument is a shift: 2 divides each coefficient by 4, the pole included, so the
    // section must be scaled back before its response means anything.
    EXPECT_NEAR(sc.b0, s.b0 / 4, 1e-16);
    EXPECT_NEAR(sc.b1, s.b1 / 4, 1e-16);
    EXPECT_NEAR(sc.A1, s.A1 / 4, 1e-16);
    // At a quarter of the rate the tangent is about 1 and the coefficient nearly 0, so the
    // expected value is built from the same expression, not written as 0.
    EXPECT_DOUBLE_EQ(DesignAllpassCoefficient(kFs, kFs / 4), (1 - std::tan(kPiF / 4)) /
                                                                 (1 + std::tan(kPiF / 4)));
}

TEST(OnePole, FirstOrderShelfDcGain) {
    // DC gain d c in both branches; at high frequencies the response tends to d.
    for (double c : {0.2, 1.0, 4.0}) {
        // The values of c lie below, at and above 1, so that cut, flat and boost are all covered.
        const Section s = DesignFirstOrderShelf(kFs, 2 * kPiF * 300, c, 0.7);
        EXPECT_NEAR(std::abs(Response(s, 0, kFs)), 0.7 * c, 1e-12) << c;
        // 15 kHz is fifty times the corner, close enough to the limit for a 5 % tolerance.
        EXPECT_NEAR(std::abs(Response(s, 15000, kFs)), 0.7, 0.7 * 0.05) << c;
        EXPECT_EQ(s.b2, 0.0);
        EXPECT_EQ(s.A2, 0.0);
    }
}

TEST(DesignFilter, IdentityKinds) {
    const Section id{1, 0, 0, 0, 0};
    for (int16_t order : {0, 1}) {
        // Kind numbers without a filter behind them, 40 being far outside the range, must pass the
        // signal unchanged in either order.
        for (int16_t kind : {0, 6, 7, 8, 9, 12, 40})
            ExpectSection(DesignFilter(kFs, {kind, order, 1000, 6, 0.7, 1}), id, 0);
    }
    // A first-order shelf of 0 dB has to come out as the exact identity, with no rounding left in
    // its coefficients.
    ExpectSection(DesignFilter(kFs, {kKindLowShelf, 0, 1000, 0, 0.7, 1}), id, 0);
    ExpectSection(DesignFilter(kFs, {kKindHighShelf, 0, 1000, 0, 0.7, 1}), id, 0);
    ExpectSection(DesignFilter(kFs, {7, 0, 1000, 0, 0.7, 2.0}), {2, 0, 0, 0, 0}, 0);  // scaled
}

TEST(DesignFilter, ResponsesOfEachKind) {
    const double f = 1500, nyq = kFs / 2;
    // The value -3.0103 dB is half power, 10 log10(1/2). Shelves are not checked at f, because the
    // two shelf forms differ there, and the pass filters are not checked where their gain goes to
    // 0 and has no finite decibel value.
    const struct {
        int16_t kind, order;
        double dB;
        double atDc, atF, atNyquist;  // dB; NAN where not checked
    } cases[] = {
        {kKindLowPass, 0, 0, 0, -3.0103, NAN},   {kKindLowPass, 1, 0, 0, -3.0103, NAN},
        {kKindHighPass, 0, 0, NAN, -3.0103, 0},  {kKindHighPass, 1, 0, NAN, -3.0103, 0},
        {kKindLowShelf, 0, 9, 9, NAN, 0},        {kKindLowShelf, 0, -9, -9, NAN, 0},
        {kKindLowShelf, 1, 9, 9, NAN, 0},        {kKindLowShelf, 1, -9, -9, NAN, 0},
        {kKindHighShelf, 0, 9, 0, NAN, 9},       {kKindHighShelf, 0, -9, 0, NAN, -9},
        {kKindHighShelf, 1, 9, 0, NAN, 9},       {kKindHighShelf, 1, -9, 0, NAN, -9},
        {kKindPeaking, 0, 7, 0, 7, 0},           {kKindPeaking, 1, -7, 0, -7, 0},
        {kKindLowShelfB, 0, 9, 9, NAN, 0},       {kKindLowShelfB, 0, -9, -9, NAN, 0},
        {kKindLowShelfB, 1, 9, 9, NAN, 0},       {kKindLowShelfB, 1, -9, -9, NAN, 0},
        {kKindHighShelfB, 0, 9, 0, NAN, 9},      {kKindHighShelfB, 0, -9, 0, NAN, -9},
        {kKindHighShelfB, 1, 9, 0, NAN, 9},      {kKindHighShelfB, 1, -9, 0, NAN, -9},
    };
    for (const auto& c : cases) {
        // A Q of 1/sqrt(2) puts the second-order pass filters at half power at f too, so both
        // orders share the same expected value.
        const Section s = DesignFilter(kFs, {c.kind, c.order, f, c.dB, 0.7071067811865476, 1});
        const auto check = [&](double want, double at, const char* where) {
            if (std::isnan(want)) return;
            EXPECT_NEAR(MagnitudeDb(s, at, kFs), want, 1e-3)
                << "kind " << c.kind << " order " << c.order << " dB " << c.dB << " at " << where;
        };
        check(c.atDc, 0, "DC");
        check(c.atF, f, "f");
        check(c.atNyquist, nyq, "Nyquist");
    }
    // The two first-order low-shelf forms place the corner on opposite sides: +12 dB gives
    // 9.26 dB at f (kind 3) and 2.74 dB (kind 10).
    const Section a = DesignFilter(kFs, {kKindLowShelf, 0, 100, 12, 1, 1});
    const Section b = DesignFilter(kFs, {kKindLowShelfB, 0, 100, 12, 1, 1});
    // With V = 10^(12/20), V^2 is 15.85. The first form has the power (V^2 + 1)/2 = 8.42 at f, or
    // 9.26 dB; the second has 2 V^2/(V^2 + 1) = 1.88, or 2.74 dB. The two add up to the full 12
    // dB.
    EXPECT_NEAR(MagnitudeDb(a, 100, kFs), 9.26, 0.005);
    EXPECT_NEAR(MagnitudeDb(b, 100, kFs), 2.74, 0.005);
    // The scale multiplies the numerator only.
    const Section s1 = DesignFilter(kFs, {kKindLowPass, 1, 900, 0, 0.8, 1});
    const Section s3 = DesignFilter(kFs, {kKindLowPass, 1, 900, 0, 0.8, 3});
    ExpectSection(s3, {3 * s1.b0, 3 * s1.b1, 3 * s1.b2, s1.A1, s1.A2}, 1e-15);
}

// At low rates the engines' fixed frequencies reach half the rate: a design there is made at
// 0.45 fs instead, and stays stable.
TEST(DesignFilter, FrequenciesAtHalfTheRateAreHeldBelowIt) {
    // The limit at 8 kHz is 0.45 * 8000 = 3600 Hz: 3599 passes unchanged, 4000 and above come back
    // as 3600.
    EXPECT_EQ(HeldDesignFrequency(8000, 3599), 3599);
    EXPECT_EQ(HeldDesignFrequency(8000, 4000), 3600);
    EXPECT_EQ(HeldDesignFrequency(8000, 26061.1), 3600);
    EXPECT_EQ(HeldDesignFrequency(44100, 19845), 19845);  // 0.45 44100
    // The cabinet low-pass of 5009.75 Hz, Q 0.47 at 8 kHz: K = tan(0.45 pi) = 6.3138,
    // D = 1 + K/Q + K^2 = 54.298; A1 = 2 (1 - K^2)/D = -1.4315, A2 = -(1 - K/Q + K^2)/D = -0.5052.
    const Section s = DesignFilter(8000, {kKindLowPass, 1, 5009.75, 0, 0.47, 1});
    EXPECT_NEAR(s.A1, -1.4315, 1e-4);
    EXPECT_NEAR(s.A2, -0.5052, 1e-4);
    // Asking for the limit itself must give the identical section, since 5009.75 Hz is replaced by
    // 3600 Hz before the design.
    ExpectSection(DesignFilter(8000, {kKindLowPass, 1, 3600, 0, 0.47, 1}), s, 0);
    // Poles inside the unit circle: |A2| < 1 and |A1| < 1 - A2.
    EXPECT_LT(std::fabs(s.A2), 1);
    EXPECT_LT(std::fabs(s.A1), 1 - s.A2);
    // The first-order designs and the one-pole match point likewise.
    EXPECT_EQ(DesignHighpassCoefficient(11025, 7900), DesignHighpassCoefficient(11025, 4961.25));
    // 26061.1 Hz at 16 kHz matches the 44.1 kHz magnitude at 7200 Hz, not at 11025 Hz.
    const double a = onePoleCoefficient(16000, 26061.1);
    const double a44 = onePoleCoefficient(44100, 26061.1);
    EXPECT_NEAR(OnePolePower(a, 7200, 16000), OnePolePower(a44, 7200, 44100), 1e-12);
    // The pole of the one-pole is at 1 - a, so a between 0 and 2 keeps it inside the unit circle.
    EXPECT_GT(a, 0);
    EXPECT_LT(a, 2);
}

TEST(DesignFilter, StageTypes) {
    // Type 7: second-order low-pass, every coefficient halved by the shift.
    const Section lp = DesignFilter(kFs, {kKindLowPass, 1, 7900, 0, 0.9, 1});
    const Section s7 = DesignFilterStageByType(7, kFs, 7900, 0, 0.9, 1, 1);
    ExpectSection(s7, {lp.b0 / 2, lp.b1 / 2, lp.b2 / 2, lp.A1 / 2, lp.A2 / 2}, 0);
    // Indexed by type: 0 to 6 are first-order, 7 to 13 second-order. Types 0 and 1 share a kind,
    // and the peaking filter, type 13, exists in second order only.
    const int16_t kinds[14] = {1, 1, 2, 3, 4, 10, 11, 1, 2, 3, 4, 10, 11, 5};
    for (int type = 0; type <= 14; ++type) {
        // Type 14 lies past the table and must fall back to a low-pass, of second order because it
        // is above 6.
        const int16_t kind = type <= 13 ? kinds[type] : 1;
        const int16_t order = type > 6 ? 1 : 0;
        const Section want = DesignFilter(kFs, {kind, order, 2000, 4, 0.8, 1.5});
        ExpectSection(DesignFilterStageByType(type, kFs, 2000, 4, 0.8, 1.5, 0), want, 0);
    }
    ExpectSection(DesignHighpass2(kFs, 80, 0.7), DesignFilter(kFs, {kKindHighPass, 1, 80, 0, 0.7, 1}),
                  0);
}

TEST(Composite, SeriesParallelAndAddedTerms) {
    // Both kinds are 0 and the scale is 1, so nothing is filtered.
    const CompositeSpec identity{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1};
    ExpectSection(DesignCompositeFilterStage(kFs, identity, 1, 0), {1, 0, 0, 0, 0}, 0);

    const double fs = 48000;
    // The f suffixes matter: 120.09 in single precision is off by about 4e-6, and a reference
    // designed from the double would miss the 1e-12 tolerance.
    const Section hp = DesignFilter(fs, {kKindHighPass, 0, 120.09f, 1, 1, 1});
    const Section shelf = DesignFilter(fs, {kKindHighShelf, 0, 1802.97f, 2, 1, 1});
    CompositeSpec series{0, kKindHighPass, kKindHighShelf, 0, 120.09f, 1, 1, 1, 1802.97f, 2, 1};
    CompositeSpec parallel = series;
    // The same two filters now run side by side: combine 1 adds their responses where 0 multiplies
    // them.
    parallel.combine = 1;
    const Section s = DesignCompositeFilterStage(fs, series, 0.5, 2);
    const Section p = DesignCompositeFilterStage(fs, parallel, 1, 0);
    for (double f : {30.0, 500.0, 3000.0, 15000.0}) {
        const auto want = Response(hp, f, fs) * Response(shelf, f, fs) * 0.5;
        // Shift 2 divides the poles too; undo it on the section before evaluating.
        const Section unshifted{s.b0 * 4, s.b1 * 4, s.b2 * 4, s.A1 * 4, s.A2 * 4};
        // The difference is taken between complex responses, so phase has to agree as well as
        // magnitude.
        EXPECT_NEAR(std::abs(Response(unshifted, f, fs) - want), 0, 1e-12) << f;
        const auto sum = Response(hp, f, fs) + Response(shelf, f, fs);
        EXPECT_NEAR(std::abs(Response(p, f, fs) - sum), 0, 1e-12) << f;
    }

    // Second order with a constant added to the response.
    CompositeSpec peak{1, kKindPeaking, 0, 1, 950.52f, -5, 1.3f, 1, 0, 0, 0.25f};
    const Section pk = DesignFilter(fs, {kKindPeaking, 1, 950.52f, -5, 1.3f, 1});
    const Section pe = DesignCompositeFilterStage(fs, peak, 1, 0);
    // Low-pass plus a high-pass (scale "extra") plus the constant dB2, on shared poles.
    CompositeSpec lphp{1, kKindLowPass, kKindHighPass, 1, 2000, 0, 0.7f, 1, 0, 0.5f, 0.3f};
    const Section lp = DesignFilter(fs, {kKindLowPass, 1, 2000, 0, 0.7f, 1});
    // The last field changes its role: here 0.3 scales the high-pass and dB2, 0.5, is the added
    // constant, whereas in peak the last field, 0.25, is the constant itself.
    const Section hp2 = DesignFilter(fs, {kKindHighPass, 1, 2000, 0, 0.7f, 0.3f});
    const Section lh = DesignCompositeFilterStage(fs, lphp, 1, 0);
    for (double f : {100.0, 950.0, 5000.0}) {
        EXPECT_NEAR(std::abs(Response(pe, f, fs) - (Response(pk, f, fs) + 0.25)), 0, 1e-12);
        const auto want = Response(lp, f, fs) + Response(hp2, f, fs) + 0.5;
        EXPECT_NEAR(std::abs(Response(lh, f, fs) - want), 0, 1e-12);
    }
    // Mode 0 with a peaking first kind is designed as second order as well.
    CompositeSpec peak0 = peak;
    peak0.mode = 0;
    // Clearing combine drops the added 0.25, so the result must equal the plain peaking section
    // exactly.
    peak0.combine = 0;
    ExpectSection(DesignCompositeFilterStage(fs, peak0, 1, 0), pk, 0);
}

TEST(Cabinet, DesignFromAnEntry) {
    const CabinetEntry e = CleanCabinetEntry();
    for (double fs : {44100.0, 96000.0}) {
        CabinetStage c;
        // Arbitrary marker values, checked again below to show that the design does not overwrite
        // these fields.
        c.P = 0.33, c.writeOffset = 9;  // engine-owned, left alone
        DesignCabinetStage(fs, e, 0.6, c);
        // Milliseconds become samples, rounded to the nearest: 14.6 ms at 44.1 kHz is 643.86 and
        // gives 644, at 96 kHz 1401.6 gives 1402.
        EXPECT_EQ(c.t1, static_cast<int32_t>(14.6f * fs / 1000 + 0.5));
        EXPECT_EQ(c.t2, static_cast<int32_t>(22.6f * fs / 1000 + 0.5));
        const Section lp = DesignFilter(fs, {kKindLowPass, 1, 4207.98f, 0, 1.2f, 1.1f});
        // The shift of 2 quarters the poles as well, while the scale of 1.1 acts on the numerator
        // alone.
        ExpectSection({c.b0, c.b1, c.b2, c.A1, c.A2},
                      {lp.b0 / 4, lp.b1 / 4, lp.b2 / 4, lp.A1 / 4, lp.A2 / 4}, 0);
        const Section d = DesignCompositeFilterStage(fs, e.first, 1, 2);
        EXPECT_EQ(c.d[0], d.b0);
        EXPECT_EQ(c.d[4], d.A2);
        EXPECT_EQ(c.r, 0.5 / 2.5f);
        EXPECT_EQ(c.F, onePoleCoefficient(fs, 75.09f));
        EXPECT_EQ(c.L, onePoleCoefficient(fs, 149.96f));
        EXPECT_EQ(c.D, 0.5);
        // The level argument multiplies the entry's tap gain and a factor of 1/4: 0.6 * 0.7 * 0.25
        // = 0.105.
        EXPECT_NEAR(c.T, 0.6 * 0.7 * 0.25, 1e-8);
        EXPECT_EQ(c.P, 0.33);
        EXPECT_EQ(c.writeOffset, 9);
        // The tap gain can be set again without a new design; at level 1 it is 0.175.
        SetCabinetTapGain(e, 1.0, c);
        EXPECT_NEAR(c.T, 0.7 * 0.25, 1e-8);
    }
}

TEST(StageDesigners, OperatingPointAndFormulas) {
    const std::vector<int16_t> t = MakeStageTable();
    // beta * 128 = 2.5 rounds away from zero to 3; -2.5 to -3.
    for (double beta : {2.5 / 128, -2.5 / 128}) {
        // The table's centre is entry 128, so an offset of 3 or -3 selects entry 131 or 125.
        // Rounding halves upwards would give -2 and entry 126 for the negative case.
        const int r = beta > 0 ? 131 : 125;
        ShaperStageA a;
        DesignShaperStageA(kFs, {1.0, beta, 83.9333, -4.6}, t.data(), a);
        EXPECT_EQ(a.bias, (r - 128) / 32768.0);
        EXPECT_EQ(a.out0, t[r] / 32768.0);
        // Slope by central difference: two entries span 2/128 at the input and the entries are in
        // units of 1/32768, hence the divisor 2 * 32768 / 128 = 512.
        const double e = (t[r + 1] - t[r - 1]) / 512.0;
        const double ap = onePoleCoefficient(kFs, 83.9333);
        const double g = std::pow(10.0, -4.6 / 20), l = 2 * g + ap - g * ap;
        EXPECT_DOUBLE_EQ(a.g, 2 * g * 1.0 / l / e / 256);
        EXPECT_DOUBLE_EQ(a.fb, (2 - l) / (2 * g));
        EXPECT_EQ(a.f, ap);
        EXPECT_EQ(a.table.entries, t.data());
        EXPECT_EQ(a.table.count, 257);
        EXPECT_EQ(a.table.centre, 128);
    }
    // A flat table gives slope 1; a bias beyond the table is held inside it.
    const std::vector<int16_t> flat(257, -100);
    ShaperStageB b;
    DesignShaperStageB(kFs, {2.0, 5.0, 10, 100}, {flat.data(), 0.5}, b);
    // 5 * 128 = 640 lies far past the end, so the entry is held at 255, offset 127: the last one
    // with a neighbour on both sides for the slope.
    EXPECT_EQ(b.bias, 127 / 32768.0);
    // The measured slope of 0 would be a divisor here; with 1 in its place g is 2 * 512 / 256 = 4.
    EXPECT_DOUBLE_EQ(b.g, 2.0 * 512 / 256);
    EXPECT_DOUBLE_EQ(b.d, (5.0 - 0.5) * 0.5 / (2.0 * 512));
    // The two frequencies are now in falling order, which would turn the difference behind k2
    // negative.
    DesignShaperStageB(kFs, {2.0, 0, 1000, 100}, {flat.data(), 0}, b);
    EXPECT_EQ(b.k2, 0.0);  // never negative
    ShaperStageB c;
    DesignShaperStageC(kFs, {2.0, 0.1, -0.4, 0.367, 5}, {flat.data(), 0}, c);
    EXPECT_EQ(c.d, -0.2);  // h <= 0: h / 2
    EXPECT_EQ(c.k1, 0.367);
    EnvelopeGainStage env;
    DesignEnvelopeGainStage(kFs, {100, 6, 3, 1e5, 0.5, 2}, env);
    // The huge ratio of 1e5 reaches the upper limit of k; the ratio of 0.5 below stays under it
    // and is applied as it is.
    EXPECT_EQ(env.k, 1 - env.h);  // ratio * h above 1 - h
    EXPECT_EQ(env.hm1, env.h - 1);
    DesignEnvelopeGainStage(kFs, {100, 6, 3, 0.5, 0.5, 2}, env);
    EXPECT_EQ(env.k, 0.5 * env.h);
    const double a = env.a, e = env.e, r = (1 - a) * e + 1;
    // Only the sum of the two weights is pinned down here; how it is shared between them is not
    // checked.
    EXPECT_NEAR(env.w1 + env.w2, 0.5 * a / r / 4, 1e-17);
}
