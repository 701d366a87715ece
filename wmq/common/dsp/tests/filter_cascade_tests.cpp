/*
 * Checks the cascade of second-order sections with an optional first-order section at its end: the
 * sample and block paths, the state rules, the coefficient layout, and the low-pass, high-pass,
 * band-pass, peak and shelf designs. A typical test designs a filter, then either reads its
 * coefficients and magnitude or runs samples through it and compares with a second filter or a
 * hand-written recursion. Designing at an unchanged order keeps the running state, so tests that
 * need a start from rest use a new object or ClearState. Families of designs run through tables of
 * member pointers, so that each member meets the same checks.
 */
#include "wmq/dsp/filter_cascade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace wmq;

namespace {

constexpr double kFs = 44100.0;
// The bilinear transform maps infinite analog frequency to this point, so high-pass and high-shelf
// designs reach their final gain exactly here.
constexpr double kNyquist = kFs / 2;

// The a coefficients are added in the recursion, not subtracted, so the expected values carry the
// sign of that form. A tolerance of 0.0 demands equal numbers.
void ExpectSection(const ZBiquadCoefficients& c, const ZBiquadCoefficients& want,
                   double tol = 1e-9) {
    EXPECT_NEAR(c.b0, want.b0, tol);
    EXPECT_NEAR(c.b1, want.b1, tol);
    EXPECT_NEAR(c.b2, want.b2, tol);
    EXPECT_NEAR(c.a1, want.a1, tol);
    EXPECT_NEAR(c.a2, want.a2, tol);
}

}  // namespace

TEST(FilterCascade, LowPassAtQuarterRate) {
    ZFilterCascade f;
    // A quarter of the rate gives K = tan(pi / 4) = 1. With 1/Q = 1.41421 the divisor is 3.41421,
    // so b0 = 1 / 3.41421 = 0.29289 and a2 = -(2 - 1.41421) / 3.41421 = -0.17157.
    f.DesignLowPass(kFs / 4, 0.707106781, kFs);
    // K = 1: N = 1, 2, 1 and D = 2 + 1/Q, 0, 2 - 1/Q.
    ExpectSection(f.GetSection(0), {0.2928932187814, 0.5857864375629, 0.2928932187814, 0.0,
                                    -0.1715728751258});
    // At DC the gain is the sum of the b terms over 1 - a1 - a2, here 1.17157 / 1.17157, which is
    // 0 dB.
    EXPECT_NEAR(f.GetMagnitudeDb(0.0, kFs), 0.0, 1e-9);
}

TEST(FilterCascade, ProcessRunsSectionsThenFirstOrder) {
    // A 5th-order design has two sections and the first-order section; its output must be
    // the difference equations run in that order with the reported coefficients.
    ZFilterCascade f;
    f.DesignButterworthLowPass(5, 3000, kFs);
    ASSERT_EQ(f.GetSectionCount(), 2);
    ASSERT_TRUE(f.HasFirstOrderSection());
    // Five numbers for each of the two sections plus three for the first-order one: 2 * 5 + 3 =
    // 13.
    double c[13];
    f.GetCoefficients(c);
    // Each row of st holds the last two inputs and then the last two outputs of one section; u1
    // and v1 are the previous input and output of the first-order section. All start at zero, like
    // the new filter.
    double st[2][4] = {}, u1 = 0, v1 = 0;
    const double in[] = {1.0, -0.5, 0.25, 0.0, 0.75, -1.0, 0.5, 0.0, 0.0, 0.3};
    for (double x : in) {
        double y = x;
        for (int i = 0; i < 2; ++i) {
            const double* k = &c[5 * i];
            double* s = st[i];
            const double o = k[0] * y + k[1] * s[0] + k[2] * s[1] + k[3] * s[2] + k[4] * s[3];
            // The older value of each pair must move before the newer one is overwritten; the
            // comma operator guarantees this left-to-right order.
            s[1] = s[0], s[0] = y, s[3] = s[2], s[2] = o;
            y = o;
        }
        const double o = c[10] * y + c[11] * u1 + c[12] * v1;
        u1 = y, v1 = o;
        // Process advances the state of f, so it runs exactly once per input, in step with the
        // recursion above. The comparison leaves room for a few units in the last place.
        EXPECT_DOUBLE_EQ(f.Process(x), o);
    }
}

// The block path gives exactly the samples of per-sample processing, also across blocks of
// odd lengths and with the first-order section, and leaves the same state behind.
TEST(FilterCascade, BlockPathEqualsPerSampleProcessing) {
    // Order 1 has the first-order section alone, 2, 4 and 8 have sections alone, 3 and 5 have
    // both, so each combination goes through the block path.
    for (const int order : {1, 2, 3, 4, 5, 8}) {
        SCOPED_TRACE(order);
        ZFilterCascade a, b;
        a.DesignButterworthHighPass(order, 120, kFs);
        b.DesignButterworthHighPass(order, 120, kFs);
        // A fixed start value makes the noise the same on every run, so a failure can be repeated.
        uint32_t seed = 7;
        // Neither filter is reset between lengths, so state has to carry over from block to block.
        // The empty block in the middle must leave it untouched.
        for (const int n : {1, 64, 17, 0, 333}) {
            std::vector<double> block(static_cast<size_t>(n), 0.0);
            for (double& x : block) {
                seed = seed * 1664525u + 1013904223u;
                // The shift leaves 24 bits, 0 to 16777215; subtracting 2^23 and dividing by it
                // gives -1 up to just below 1. For example 12582912 becomes 4194304 / 8388608 =
                // 0.5.
                x = double(int32_t(seed >> 8) - (1 << 23)) / double(1 << 23);
            }
            // ProcessBlock overwrites its buffer, so the input is copied before either filter
            // runs.
            std::vector<double> expected = block;
            for (double& x : expected) x = a.Process(x);
            b.ProcessBlock(block.data(), n);
            // Stops at the first difference, since later samples depend on it through the
            // feedback. Equality is exact on purpose: the two paths must not differ even by
            // rounding.
            for (int i = 0; i < n; ++i) ASSERT_EQ(block[size_t(i)], expected[size_t(i)]) << n << " " << i;
        }
        // The state is compared through its effect: with equal coefficients and the same next
        // input, a different state would normally show in the output.
        EXPECT_EQ(a.Process(0.5), b.Process(0.5));
    }
    ZFilterCascade empty(0);
    double x[2] = {0.25, -1.0};
    empty.ProcessBlock(x, 2);
    EXPECT_EQ(x[0], 0.25);
    EXPECT_EQ(x[1], -1.0);
}

// A non-finite value makes the state report itself until it is cleared.
// Order 1 keeps its state in the first-order section alone.
TEST(FilterCascade, NonFiniteState) {
    for (const int order : {1, 3}) {
        SCOPED_TRACE(order);
        ZFilterCascade f;
        f.DesignButterworthLowPass(order, 1000, kFs);
        // Very large but still finite, so it must not trip the check.
        f.Process(1e300);
        EXPECT_TRUE(f.IsStateFinite());
        f.Process(std::nan(""));
        // By now the stored inputs are ordinary numbers again, but the outputs fed back are still
        // NaN. Good input does not flush it out.
        for (int i = 0; i < 50; ++i) f.Process(0.1);
        EXPECT_FALSE(f.IsStateFinite());
        f.ClearState();
        EXPECT_TRUE(f.IsStateFinite());
        // Clearing is enough to recover; the coefficients survive and no new design is needed.
        EXPECT_TRUE(std::isfinite(f.Process(0.1)));
    }
}

TEST(FilterCascade, DefaultAndEmptyCascades) {
    ZFilterCascade fresh;  // order 2, all zero: silence, floor magnitude
    EXPECT_EQ(fresh.GetOrder(), 2);
    EXPECT_EQ(fresh.Process(0.7), 0.0);
    // A magnitude of zero has no finite level in dB, so it is reported as -100.
    EXPECT_EQ(fresh.GetMagnitudeDb(1000, kFs), -100.0);

    ZFilterCascade empty(0);  // no section, no first order: passes input unchanged
    EXPECT_EQ(empty.Process(0.7), 0.7);
    // An integer sample keeps its numeric value: -3 gives -3.0, with no scaling to a full-scale
    // range.
    EXPECT_EQ(empty.Process(int32_t{-3}), -3.0);
    EXPECT_EQ(empty.GetMagnitudeDb(1000, kFs), 0.0);
    EXPECT_EQ(empty.GetPhase(1000, kFs), 0.0);

    ZFilterCascade negative(-4);  // treated as order 0, nothing allocated from the count
    EXPECT_EQ(negative.GetSectionCount(), 0);
    EXPECT_EQ(negative.Process(0.25), 0.25);
}

TEST(FilterCascade, GetCoefficientsLayout) {
    ZFilterCascade f;
    f.DesignButterworthLowPass(3, 2000, kFs);
    // Order 3 is one section and the first-order part: 5 + 3 = 8 numbers, sections first.
    double c3[8];
    f.GetCoefficients(c3);
    const ZBiquadCoefficients s = f.GetSection(0);
    ZFirstOrderCoefficients fo;
    f.GetFirstOrderCoefficients(fo);
    const double want3[8] = {s.b0, s.b1, s.b2, s.a1, s.a2, fo.c0, fo.c1, fo.c2};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(c3[i], want3[i]) << i;

    f.DesignButterworthLowPass(5, 2000, kFs);
    double c5[13];
    f.GetCoefficients(c5);
    f.GetFirstOrderCoefficients(fo);
    // Section i starts at 5 * i, so index 5 opens the second section; the first-order part follows
    // at 5 * 2 = 10.
    EXPECT_EQ(c5[5], f.GetSection(1).b0);
    EXPECT_EQ(c5[10], fo.c0);
    EXPECT_EQ(c5[12], fo.c2);

    // No section: five zeros, then c0..c2 written again from the start.
    f.DesignOnePoleLowPass(100, kFs);
    // Five places are needed although order 1 has three coefficients. The nines show that the last
    // two are really overwritten with zeros.
    double c1[5] = {9, 9, 9, 9, 9};
    f.GetCoefficients(c1);
    f.GetFirstOrderCoefficients(fo);
    const double want1[5] = {fo.c0, fo.c1, fo.c2, 0, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c1[i], want1[i]) << i;
}

TEST(FilterCascade, RetuneKeepsStateOrderChangeClearsIt) {
    ZFilterCascade a, b;
    a.DesignLowPass(1000, 0.7, kFs);
    b.DesignLowPass(1000, 0.7, kFs);
    // Brings both filters close to their settled output of 1, so that kept and lost state are easy
    // to tell apart.
    for (int i = 0; i < 50; ++i) a.Process(1.0), b.Process(1.0);
    // Same order: only the coefficients change, so the next output continues from the
    // running state; a freshly designed filter starts from zero instead.
    a.DesignLowPass(2000, 0.7, kFs);
    ZFilterCascade cold;
    cold.DesignLowPass(2000, 0.7, kFs);
    const double warm = a.Process(1.0);
    EXPECT_GT(warm, 0.5);
    // From rest the first output is just b0. Here K = tan(pi * 2000 / 44100) = 0.1434, so b0 =
    // 0.0206 / (1 + 0.1434 / 0.7 + 0.0206), about 0.017, far below the warm value.
    EXPECT_LT(cold.Process(1.0), 0.1);
    // Order change: SetOrder + Reset, so the state is gone.
    b.DesignButterworthLowPass(4, 1000, kFs);
    ZFilterCascade c;
    c.DesignButterworthLowPass(4, 1000, kFs);
    EXPECT_EQ(b.Process(1.0), c.Process(1.0));
}

TEST(FilterCascade, StateControl) {
    ZFilterCascade f;
    f.DesignOnePoleLowPass(50, kFs);
    // Puts the filter where a long run of 1.0 would leave it: with c1 = 0 the next output is c0 +
    // c2 = c0 + (1 - c0) = 1.
    f.PresetState(1.0);
    EXPECT_DOUBLE_EQ(f.Process(1.0), 1.0);  // settled at 1
    f.ClearState();
    ZFirstOrderCoefficients fo;
    f.GetFirstOrderCoefficients(fo);
    EXPECT_DOUBLE_EQ(f.Process(1.0), fo.c0);  // from rest, coefficients kept
    f.Reset();
    EXPECT_EQ(f.Process(1.0), 0.0);  // coefficients gone too
}

TEST(FilterCascade, OnePoleFilters) {
    // The step size of the smoother, 1 - exp(-0.014248), about 0.01415: each sample closes that
    // share of the remaining distance to the input.
    const double c = 1.0 - std::exp(-2.0 * 3.141592653589793 * 100.0 / kFs);
    ZFilterCascade lp;
    lp.DesignOnePoleLowPass(100, kFs);
    ZFirstOrderCoefficients fo;
    lp.GetFirstOrderCoefficients(fo);
    EXPECT_NEAR(fo.c0, c, 1e-15);
    EXPECT_EQ(fo.c1, 0.0);
    EXPECT_NEAR(fo.c2, 1.0 - c, 1e-15);
    double y = 0;
    // The distance left shrinks by exp(-0.014248) per sample; after 20000 samples it is about
    // exp(-285), so rounding alone remains.
    for (int i = 0; i < 20000; ++i) y = lp.Process(0.37);
    EXPECT_NEAR(y, 0.37, 1e-12);

    ZFilterCascade hp;
    hp.SetOnePoleHighPass(0.2);
    hp.GetFirstOrderCoefficients(fo);
    // c0 and c1 are equal and opposite, so a constant input cancels in the feedforward part and
    // the magnitude at DC falls to the floor.
    EXPECT_DOUBLE_EQ(fo.c0, 0.9);
    EXPECT_DOUBLE_EQ(fo.c1, -0.9);
    EXPECT_DOUBLE_EQ(fo.c2, 0.9);
    EXPECT_EQ(hp.GetMagnitudeDb(0, kFs), -100.0);  // blocks DC
}

TEST(FilterCascade, PeaksReachTheirGainAtTheCentre) {
    using Design = void (ZFilterCascade::*)(double, double, double, double);
    // The arguments are frequency, rate, gain, Q. The shelf designs take the gain before the rate,
    // and since all are doubles the compiler would not notice a swap.
    const struct {
        const char* name;
        Design design;
    } designs[] = {{"Peak", &ZFilterCascade::DesignPeak},
                   {"Peak2", &ZFilterCascade::DesignPeak2},
                   {"PeakProportional", &ZFilterCascade::DesignPeakProportional}};
    for (const auto& d : designs) {
        for (double g : {-15.0, -6.0, 0.0, 4.5, 12.0}) {
            ZFilterCascade f;
            (f.*d.design)(1000, kFs, g, 1.4);
            EXPECT_NEAR(f.GetMagnitudeDb(1000, kFs), g, 1e-9) << d.name << " " << g;
            EXPECT_NEAR(f.GetMagnitudeDb(0, kFs), 0.0, 1e-9) << d.name;
            EXPECT_NEAR(f.GetMagnitudeDb(kNyquist, kFs), 0.0, 1e-6) << d.name;
        }
        // A gain that is not a number writes nothing after the order check.
        ZFilterCascade f;
        (f.*d.design)(1000, kFs, 6.0, 1.0);
        // The rejected call asks for 3000 Hz instead of 1000, so any coefficient it wrote would
        // show as a difference.
        const ZBiquadCoefficients before = f.GetSection(0);
        (f.*d.design)(3000, kFs, std::nan(""), 1.0);
        ExpectSection(f.GetSection(0), before, 0.0);
    }
    // Boost and cut of the same size are exact inverses.
    ZFilterCascade boost, cut;
    boost.DesignPeakProportional(1000, kFs, 12, 1);
    cut.DesignPeakProportional(1000, kFs, -12, 1);
    // Measured an octave above the centre, on the slope, where the two would part if boost and cut
    // had different bandwidths.
    EXPECT_NEAR(boost.GetMagnitudeDb(2000, kFs), -cut.GetMagnitudeDb(2000, kFs), 1e-9);
}

TEST(FilterCascade, BandPassGains) {
    ZFilterCascade f;
    f.DesignBandPass(1000, 4.0, kFs);
    // The plain band-pass peaks at Q, here 4 or 12.04 dB; the 0dB variant divides that out.
    EXPECT_NEAR(f.GetMagnitudeDb(1000, kFs), 20 * std::log10(4.0), 1e-9);
    f.DesignBandPass0dB(1000, 4.0, kFs);
    EXPECT_NEAR(f.GetMagnitudeDb(1000, kFs), 0.0, 1e-9);
    f.DesignHighPass(1000, 0.707106781, kFs);
    // A second-order high-pass has magnitude Q at its corner: 20 * log10(0.7071) = -3.01 dB.
    EXPECT_NEAR(f.GetMagnitudeDb(1000, kFs), -3.0103, 1e-3);
    EXPECT_NEAR(f.GetMagnitudeDb(kNyquist, kFs), 0.0, 1e-9);
}

namespace {

using ShelfDesign = void (ZFilterCascade::*)(double, double, double);

// One row describes a shelf design and what to expect of it: high selects the end of the spectrum
// that receives the gain, formB the level at the corner. The design takes frequency, gain, rate,
// in that order.
struct ShelfCase {
    const char* name;
    ShelfDesign design;
    bool high;
    bool formB;  // response at f near the gain side
};

// Names without a letter do not share a form: HighShelf1 is form A, while LowShelf1 is form B. The
// flags carry the expectation, not the name.
const ShelfCase kShelves[] = {
    {"HighShelf2A", &ZFilterCascade::DesignHighShelf2A, true, false},
    {"HighShelf2B", &ZFilterCascade::DesignHighShelf2B, true, true},
    {"HighShelf2SoftA", &ZFilterCascade::DesignHighShelf2SoftA, true, false},
    {"HighShelf2SoftB", &ZFilterCascade::DesignHighShelf2SoftB, true, true},
    {"LowShelf2A", &ZFilterCascade::DesignLowShelf2A, false, false},
    {"LowShelf2B", &ZFilterCascade::DesignLowShelf2B, false, true},
    {"LowShelf2SoftA", &ZFilterCascade::DesignLowShelf2SoftA, false, false},
    {"LowShelf2SoftB", &ZFilterCascade::DesignLowShelf2SoftB, false, true},
    {"HighShelf1", &ZFilterCascade::DesignHighShelf1, true, false},
    {"HighShelf1B", &ZFilterCascade::DesignHighShelf1B, true, true},
    {"LowShelf1A", &ZFilterCascade::DesignLowShelf1A, false, false},
    {"LowShelf1", &ZFilterCascade::DesignLowShelf1, false, true},
};

// Works on the table's name text, so a new soft shelf needs "Soft" in its name or the corner test
// will hold it to the wrong figures.
bool IsSoft(const std::string& name) { return name.find("Soft") != std::string::npos; }

}  // namespace

TEST(FilterCascade, ShelvesReachGainOnTheirSideAndUnityOnTheOther) {
    for (const ShelfCase& s : kShelves) {
        for (double g : {-12.0, -3.0, 0.0, 5.0, 12.0}) {
            ZFilterCascade f;
            (f.*s.design)(2000, g, kFs);
            // The first-order shelves also occupy a second-order section, so the order is 2 for
            // the whole table.
            EXPECT_EQ(f.GetOrder(), 2) << s.name;
            const double side = s.high ? kNyquist : 0.0;
            const double other = s.high ? 0.0 : kNyquist;
            EXPECT_NEAR(f.GetMagnitudeDb(side, kFs), g, 1e-6) << s.name << " " << g;
            EXPECT_NEAR(f.GetMagnitudeDb(other, kFs), 0.0, 1e-6) << s.name << " " << g;
        }
    }
}

TEST(FilterCascade, ShelfFormsAtTheCorner) {
    // +-12 dB with damping sqrt(2): +-2.74 dB at f in form A, +-9.26 dB in form B, in both
    // orders (the soft shelves have damping 2 and are not covered by these numbers). The
    // corner is placed low so that the bilinear warping does not move the figures.
    for (const ShelfCase& s : kShelves) {
        if (IsSoft(s.name)) continue;
        for (double g : {-12.0, 12.0}) {
            ZFilterCascade f;
            (f.*s.design)(100, g, kFs);
            // The gain is 10^(12/20) = 3.981, and sqrt((3.981^2 + 1) / 2) = 2.90 is 9.26 dB. Form
            // A gets the rest, 12 - 9.26 = 2.74. A cut mirrors the sign: -12 dB in form B gives
            // -9.26.
            const double want = (s.formB ? 9.26 : 2.74) * (g > 0 ? 1 : -1);
            EXPECT_NEAR(f.GetMagnitudeDb(100, kFs), want, 0.005) << s.name << " " << g;
        }
    }
}

TEST(FilterCascade, ShelfEntryPointsPickTheirForms) {
    using FormSetter = void (ZFilterCascade::*)(double, double, double, int32_t);
    // In each row form1 is the form A design and formOther the form B design, whatever their names
    // suggest.
    const struct {
        ShelfDesign plain;
        FormSetter form;
        ShelfDesign form1, formOther;
    } cases[] = {
        {&ZFilterCascade::SetHighShelf1, &ZFilterCascade::SetHighShelf1Form,
         &ZFilterCascade::DesignHighShelf1, &ZFilterCascade::DesignHighShelf1B},
        {&ZFilterCascade::SetHighShelf2, &ZFilterCascade::SetHighShelf2Form,
         &ZFilterCascade::DesignHighShelf2A, &ZFilterCascade::DesignHighShelf2B},
        {&ZFilterCascade::SetLowShelf1, &ZFilterCascade::SetLowShelf1Form,
         &ZFilterCascade::DesignLowShelf1A, &ZFilterCascade::DesignLowShelf1},
        {&ZFilterCascade::SetLowShelf2, &ZFilterCascade::SetLowShelf2Form,
         &ZFilterCascade::DesignLowShelf2A, &ZFilterCascade::DesignLowShelf2B},
    };
    for (const auto& c : cases) {
        ZFilterCascade a, b, want1, want2;
        (a.*c.plain)(800, 7, kFs);
        (want1.*c.form1)(800, 7, kFs);
        // Without a form argument the setter behaves as form 1; the coefficients must be
        // identical, not just close.
        ExpectSection(a.GetSection(0), want1.GetSection(0), 0.0);
        (a.*c.form)(800, 7, kFs, 1);
        ExpectSection(a.GetSection(0), want1.GetSection(0), 0.0);
        (b.*c.form)(800, 7, kFs, 2);
        (want2.*c.formOther)(800, 7, kFs);
        ExpectSection(b.GetSection(0), want2.GetSection(0), 0.0);
    }
}

TEST(FilterCascade, TiltedShelvesSpanTheTwoForms) {
    // With a second gain of 0 dB the position moves the corner between form B (d = 0) and
    // form A (d = 1).
    using Tilted = void (ZFilterCascade::*)(double, double, double, double, double);
    // Tilted designs take the rate first, then corner, gain, position and second gain, an order
    // shared with none of the other designs here.
    const struct {
        const char* name;
        Tilted tilted;
        ShelfDesign formA, formB;
    } cases[] = {
        {"Low1", &ZFilterCascade::DesignTiltedLowShelf1, &ZFilterCascade::SetLowShelf1,
         &ZFilterCascade::DesignLowShelf1},
        {"Low2", &ZFilterCascade::DesignTiltedLowShelf2, &ZFilterCascade::DesignLowShelf2A,
         &ZFilterCascade::DesignLowShelf2B},
        {"High1", &ZFilterCascade::DesignTiltedHighShelf1, &ZFilterCascade::DesignHighShelf1,
         &ZFilterCascade::DesignHighShelf1B},
        {"High2", &ZFilterCascade::DesignTiltedHighShelf2, &ZFilterCascade::DesignHighShelf2A,
         &ZFilterCascade::DesignHighShelf2B},
    };
    for (const auto& c : cases) {
        for (double g : {-9.0, 9.0}) {
            ZFilterCascade t, a, b;
            (a.*c.formA)(1500, g, kFs);
            (b.*c.formB)(1500, g, kFs);
            (t.*c.tilted)(kFs, 1500, g, 1.0, 0.0);
            // Position 1 must land on form A and, below, position 0 on form B. The small tolerance
            // allows for a different route of calculation.
            ExpectSection(t.GetSection(0), a.GetSection(0), 1e-12);
            (t.*c.tilted)(kFs, 1500, g, 0.0, 0.0);
            ExpectSection(t.GetSection(0), b.GetSection(0), 1e-12);
            SCOPED_TRACE(c.name);
        }
    }
}

TEST(FilterCascade, TiltedShelfEdgeCases) {
    // A second gain of exactly -100 dB with a position above 0 flattens the low shelf.
    ZFilterCascade f;
    f.DesignTiltedLowShelf1(kFs, 1000, 6.0, 0.5, -100.0);
    // These numbers mean y = x - x1 + y1. The pole cancels the zero, so from rest the output
    // equals the input: 0 dB everywhere.
    ExpectSection(f.GetSection(0), {1.0, -1.0, 0.0, 1.0, 0.0}, 1e-15);
    // Without a section there is nothing to write to.
    ZFilterCascade one;
    one.DesignOnePoleLowPass(100, kFs);
    // The tilted designs leave the order as they find it, so a cascade of order 1 stays that way
    // and the calls have no section to fill.
    one.DesignTiltedLowShelf2(kFs, 1000, 6.0, 0.5, 0.0);
    one.DesignTiltedHighShelf1(kFs, 1000, 6.0, 0.5, 0.0);
    EXPECT_EQ(one.GetOrder(), 1);
    EXPECT_EQ(one.GetSectionCount(), 0);
}

TEST(FilterCascade, SectionHelpers) {
    const double k = std::tan(3.141592653589793 * 1000.0 / kFs), q = 0.8;
    ZFilterCascade lp;
    lp.DesignLowPass(1000, q, kFs);
    ZBiquadCoefficients s = CalcLowPassSection(k / q, k * k);
    // CalcLowPassSection leaves K^2 out of its numerator, so it is multiplied in before comparing.
    // The high-pass section below needs no such step.
    s.b0 *= k * k, s.b1 *= k * k, s.b2 *= k * k;  // bare numerator, scaled as a design does
    ExpectSection(s, lp.GetSection(0), 1e-15);
    ZFilterCascade hp;
    hp.DesignHighPass(1000, q, kFs);
    ExpectSection(CalcHighPassSection(k / q, k * k), hp.GetSection(0), 1e-15);
    // With K/Q = 0.5 and K^2 = 2 the divisor is 1 + 0.5 + 2 = 3.5, a1 is 2 * (1 - 2) / 3.5 and a2
    // is -(1 - 0.5 + 2) / 3.5. The notch below shares this denominator.
    ExpectSection(CalcBandPassSection(0.5, 2.0), {1 / 3.5, 0, -1 / 3.5, -2 / 3.5, -2.5 / 3.5},
                  1e-15);
    ExpectSection(CalcNotchSection(0.5, 2.0, 2.0), {3 / 3.5, 2 / 3.5, 3 / 3.5, -2 / 3.5,
                                                    -2.5 / 3.5}, 1e-15);
}
