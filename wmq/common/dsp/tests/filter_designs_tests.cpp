/*
 * Checks the Butterworth and Chebyshev designs by their frequency response, from two sides. A
 * table of independently computed magnitudes and phases pins one example of each family, and loops
 * over the order then test the properties that define a family: the level at corners and band
 * edges, the gain at the pass-band end, the stop-band limit and the number of sections. Each
 * design call sets up the whole cascade, which is then queried at the same sample rate. The last
 * test runs samples instead, because kept state does not show in a response.
 */
#include "wmq/dsp/filter_cascade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

using namespace wmq;

namespace {

constexpr double kPi = std::numbers::pi;

// The function wrapper lets each row call a design with its own argument list. fs must repeat the
// rate used inside that call, since the response is evaluated with it.
struct ReferenceCase {
    const char* name;
    std::function<void(ZFilterCascade&)> design;
    double fs;
    // Entries follow kFrequencies by position. A magnitude of -100 is the floor, and the phase
    // stored beside it is not compared.
    double db[6];     // magnitude at kFrequencies
    double phase[6];  // radians
};

// Changing a value here invalidates that column in every row. All lie below 22050 Hz, half the
// lowest rate in the table.
constexpr double kFrequencies[6] = {0.0, 97.0, 455.0, 1234.0, 3456.0, 9000.0};

// Responses of the same designs computed independently (zero/pole/gain prototypes, the same
// pre-warped bilinear transform), evaluated at kFrequencies.
const ReferenceCase kReference[] = {
    {"ButterworthLowPass", [](ZFilterCascade& c) { c.DesignButterworthLowPass(4, 1000.0, 48000.0); }, 48000.0,
     {-0.0000000000, -0.0000000337, -0.0078984485, -8.0679385821, -43.6361443918, -80.6690563902},
     {0.0000000000, -0.2534443493, -1.2269274940, 2.4083835695, 0.7530302645, 0.2566711839}},
    {"ButterworthHighPass", [](ZFilterCascade& c) { c.DesignButterworthHighPass(3, 200.0, 44100.0); }, 44100.0,
     {-100.0000000000, -18.9129864418, -0.0311602196, -0.0000775392, -0.0000001443, -0.0000000002},
     {0.0000000000, -2.5874827391, 0.9127230707, 0.3247873930, 0.1134614181, 0.0381858381}},
    {"Chebyshev1LowPass", [](ZFilterCascade& c) { c.DesignChebyshev1LowPass(5, 3000.0, 0.5, 44100.0); }, 44100.0,
     {0.0000000000, -0.0133016706, -0.2394016120, -0.3817576426, -9.4906864153, -67.6388447461},
     {0.0000000000, -0.1337580957, -0.6145055663, -1.5983869045, 0.1030730391, -1.2187675522}},
    {"Chebyshev1HighPass", [](ZFilterCascade& c) { c.DesignChebyshev1HighPass(4, 500.0, 1.0, 48000.0); }, 48000.0,
     {-100.0000000000, -68.8499639237, -5.2391988856, -0.0100450790, -0.7309646214, -0.9659718899},
     {0.0000000000, -0.1874362646, -1.6191572079, 1.3052045979, 0.3952703448, 0.1325006607}},
    {"Chebyshev2LowPass", [](ZFilterCascade& c) { c.DesignChebyshev2LowPass(4, 5000.0, 560.0, 44100.0); }, 44100.0,
     {0.0000000000, -0.0000000000, -0.0000022924, -0.0075381869, -13.3924960543, -46.1235286889},
     {0.0000000000, -0.0848262237, -0.4003043141, -1.1357618154, 2.2201559611, -2.4620073678}},
    {"Chebyshev2HighPass", [](ZFilterCascade& c) { c.DesignChebyshev2HighPass(5, 300.0, 0.0, 48000.0); }, 48000.0,
     {-100.0000000000, -96.0246198191, -59.5718905125, -11.3902453889, -0.0014075700, -0.0000000325},
     {0.0000000000, 1.3716619646, 0.6266880596, -1.2653755504, 1.4773277381, 0.4952699341}},
    {"ButterworthBandPass", [](ZFilterCascade& c) { c.DesignButterworthBandPass(3, 500.0, 2000.0, 48000.0); }, 48000.0,
     {-100.0000000000, -49.9458365714, -5.3853635647, -0.0020913953, -19.8363209439, -49.5248750839},
     {0.0000000000, -1.8660553034, 2.7227831911, -0.5679228164, 2.5481496975, 1.8709012210}},
    {"ButterworthBandStop", [](ZFilterCascade& c) { c.DesignButterworthBandStop(2, 700.0, 1500.0, 44100.0); }, 44100.0,
     {0.0000000000, -0.0001352528, -0.1490977814, -13.0578693198, -0.0167667408, -0.0001574769},
     {0.0000000000, -0.1058428696, -0.6447108499, 2.4227574563, 0.3597154283, 0.1099620511}},
    {"Chebyshev1BandPass", [](ZFilterCascade& c) { c.DesignChebyshev1BandPass(2, 300.0, 3000.0, 1.0, 44100.0); }, 44100.0,
     {-100.0000000000, -21.0393868937, -0.1436678209, -0.8847268016, -2.7170341344, -22.9775471471},
     {0.0000000000, 2.7983096213, 0.6705180062, -0.1841124927, -1.8064659205, -2.8369571080}},
    {"Chebyshev1BandStop", [](ZFilterCascade& c) { c.DesignChebyshev1BandStop(3, 1000.0, 4000.0, 0.5, 96000.0); }, 96000.0,
     {-0.0000000000, -0.0250004070, -0.4039663872, -10.2153096746, -6.1053436731, -0.3804063220},
     {0.0000000000, -0.1562537143, -0.7412519537, 2.6790735373, -2.9822563181, 0.7058773045}},
    {"Chebyshev2BandPass", [](ZFilterCascade& c) { c.DesignChebyshev2BandPass(3, 400.0, 2500.0, 400.0, 48000.0); }, 48000.0,
     {-100.0000000000, -60.6893276890, -45.4366093244, -4.1491055856, -57.5557869576, -60.5419510169},
     {0.0000000000, 1.4948794776, -2.0184325953, -2.5322657415, -1.3279437415, -1.4933968378}},
    {"Chebyshev2BandStop", [](ZFilterCascade& c) { c.DesignChebyshev2BandStop(2, 2000.0, 6000.0, 560.0, 44100.0); }, 44100.0,
     {0.0000000000, -0.0129103529, -4.1036031337, -22.2238302559, -40.0135854904, -22.0602102423},
     {0.0000000000, -0.3344995587, -1.7219578418, -2.7132767566, 0.0055631053, 2.7094732777}},
};

// Brings a phase difference into -pi..pi, so two phases a full turn apart count as equal: a
// difference of 6.2832 becomes about 0 instead of failing.
double WrapPhase(double a) { return std::remainder(a, 2.0 * kPi); }

}  // namespace

TEST(FilterDesigns, MatchReferenceResponses) {
    for (const ReferenceCase& r : kReference) {
        ZFilterCascade f;
        r.design(f);
        for (int i = 0; i < 6; ++i) {
            const double db = f.GetMagnitudeDb(kFrequencies[i], r.fs);
            EXPECT_NEAR(db, r.db[i], 1e-6) << r.name << " at " << kFrequencies[i];
            // Where the response vanishes the phase has no meaning, so only the level is checked
            // there.
            if (r.db[i] > -100.0) {
                EXPECT_NEAR(WrapPhase(f.GetPhase(kFrequencies[i], r.fs) - r.phase[i]), 0.0,
                            1e-7)
                    << r.name << " at " << kFrequencies[i];
            }
        }
    }
}

TEST(FilterDesigns, FirstOrderButterworthHighPass) {
    ZFilterCascade f;
    f.DesignButterworthHighPass(1, 10, 44100);
    EXPECT_EQ(f.GetOrder(), 1);
    EXPECT_EQ(f.GetSectionCount(), 0);
    ZFirstOrderCoefficients c;
    f.GetFirstOrderCoefficients(c);
    // K = tan(pi * 10 / 44100) = 0.00071238, so c0 = 1 / (1 + K) = 0.999288 and c2 = (1 - K) / (1
    // + K) = 0.998576.
    EXPECT_NEAR(c.c0, 0.99928812772, 1e-11);
    EXPECT_NEAR(c.c1, -0.99928812772, 1e-11);
    EXPECT_NEAR(c.c2, 0.99857625543, 1e-11);
}

TEST(FilterDesigns, LowAndHighPassCorners) {
    constexpr double fs = 48000, f0 = 1000;
    // Covers even and odd orders, because they differ in structure and, for type I, in the gain at
    // the pass-band end.
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        ZFilterCascade lp, hp;
        lp.DesignButterworthLowPass(n, f0, fs);
        hp.DesignButterworthHighPass(n, f0, fs);
        EXPECT_EQ(lp.GetOrder(), n);
        // Each pair of poles takes a section and an odd one is left to the first-order part: n = 5
        // gives two sections and a first-order section, n = 1 gives no section.
        EXPECT_EQ(lp.GetSectionCount(), n / 2);
        EXPECT_EQ(lp.HasFirstOrderSection(), n % 2 == 1);
        // Half the power, 10 * log10(0.5) = -3.0103 dB, at the corner for any Butterworth order.
        EXPECT_NEAR(lp.GetMagnitudeDb(f0, fs), -3.0103, 1e-3);
        EXPECT_NEAR(hp.GetMagnitudeDb(f0, fs), -3.0103, 1e-3);
        EXPECT_NEAR(lp.GetMagnitudeDb(0, fs), 0.0, 1e-9);
        EXPECT_NEAR(hp.GetMagnitudeDb(fs / 2, fs), 0.0, 1e-9);

        // Type I, 1 dB: -1 dB at the corner; 0 dB at the pass-band end for odd n, -1 dB
        // for even n.
        ZFilterCascade c1l, c1h;
        c1l.DesignChebyshev1LowPass(n, f0, 1.0, fs);
        c1h.DesignChebyshev1HighPass(n, f0, 1.0, fs);
        const double end = n % 2 ? 0.0 : -1.0;
        EXPECT_NEAR(c1l.GetMagnitudeDb(f0, fs), -1.0, 1e-3);
        EXPECT_NEAR(c1h.GetMagnitudeDb(f0, fs), -1.0, 1e-3);
        EXPECT_NEAR(c1l.GetMagnitudeDb(0, fs), end, 1e-9);
        EXPECT_NEAR(c1h.GetMagnitudeDb(fs / 2, fs), end, 1e-9);

        // Type II, P = 560 (40 dB): -40 dB at the corner, never above it in the stop band,
        // 0 dB at the pass-band end.
        ZFilterCascade c2l, c2h;
        c2l.DesignChebyshev2LowPass(n, f0, 560, fs);
        c2h.DesignChebyshev2HighPass(n, f0, 560, fs);
        EXPECT_NEAR(c2l.GetMagnitudeDb(f0, fs), -40.0, 1e-3);
        EXPECT_NEAR(c2h.GetMagnitudeDb(f0, fs), -40.0, 1e-3);
        EXPECT_NEAR(c2l.GetMagnitudeDb(0, fs), 0.0, 1e-9);
        EXPECT_NEAR(c2h.GetMagnitudeDb(fs / 2, fs), 0.0, 1e-9);
        // Steps of one percent, starting 10 Hz past the corner, sample the stop-band ripple. Its
        // peaks touch -40 dB, so a tiny margin is needed for rounding.
        for (double f = f0 + 10; f < fs / 2; f *= 1.01)
            EXPECT_LE(c2l.GetMagnitudeDb(f, fs), -40.0 + 1e-6) << f;
        // The same walk downwards. It is geometric and ends at 1 Hz, since dividing would never
        // reach DC.
        for (double f = f0 - 10; f > 1; f /= 1.01)
            EXPECT_LE(c2h.GetMagnitudeDb(f, fs), -40.0 + 1e-6) << f;
    }
}

TEST(FilterDesigns, SecondOrderEntryPoints) {
    ZFilterCascade a, b;
    a.DesignButterworthLowPass2(1200, 44100);
    b.DesignButterworthLowPass(2, 1200, 44100);
    const double sqrt2 = std::numbers::sqrt2;
    const double k = std::tan(kPi * 1200 / 44100);
    // A second-order Butterworth filter has 1/Q = sqrt(2), hence the first argument sqrt(2) * K.
    // The helper returns a bare numerator, so b0 is scaled by K^2 below.
    const ZBiquadCoefficients want = CalcLowPassSection(sqrt2 * k, k * k);
    EXPECT_NEAR(a.GetSection(0).b0, want.b0 * k * k, 1e-15);
    EXPECT_NEAR(a.GetSection(0).a1, want.a1, 1e-15);
    EXPECT_NEAR(a.GetSection(0).a2, want.a2, 1e-15);
    // The short entry point and the general one at order 2 must give the same number, not just a
    // close one.
    EXPECT_EQ(a.GetSection(0).b1, b.GetSection(0).b1);
    a.DesignButterworthHighPass2(1200, 44100);
    b.DesignButterworthHighPass(2, 1200, 44100);
    EXPECT_EQ(a.GetSection(0).b0, b.GetSection(0).b0);
    EXPECT_EQ(a.GetSection(0).a2, b.GetSection(0).a2);
}

TEST(FilterDesigns, BandEdges) {
    constexpr double fs = 48000, f1 = 500, f2 = 2000;
    const double k1 = std::tan(kPi * f1 / fs), k2 = std::tan(kPi * f2 / fs);
    // The centre is the geometric mean of the warped edges, not of the frequencies. With k1 =
    // 0.03274 and k2 = 0.13165 the mean is 0.06565, which maps back to about 1001.6 Hz rather than
    // 1000.
    const double centre = std::atan(std::sqrt(k1 * k2)) * fs / kPi;
    using Band = void (ZFilterCascade::*)(int32_t, double, double, double, double);
    const struct {
        const char* name;
        Band design;
        double param;
        double edgeDb;
        bool pass;
    } cases[] = {
        {"Cheb1BandPass", &ZFilterCascade::DesignChebyshev1BandPass, 1.0, -1.0, true},
        {"Cheb1BandStop", &ZFilterCascade::DesignChebyshev1BandStop, 0.5, -0.5, false},
        {"Cheb2BandPass", &ZFilterCascade::DesignChebyshev2BandPass, 560, -40.0, true},
        {"Cheb2BandStop", &ZFilterCascade::DesignChebyshev2BandStop, 560, -40.0, false},
    };
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        ZFilterCascade bp, bs;
        bp.DesignButterworthBandPass(n, f1, f2, fs);
        bs.DesignButterworthBandStop(n, f1, f2, fs);
        // A band transform doubles the order, so n = 3 yields order 6 in three sections, and a
        // first-order section does not occur even for odd n.
        EXPECT_EQ(bp.GetOrder(), 2 * n);
        EXPECT_EQ(bp.GetSectionCount(), n);
        EXPECT_FALSE(bp.HasFirstOrderSection());
        for (ZFilterCascade* f : {&bp, &bs}) {
            EXPECT_NEAR(f->GetMagnitudeDb(f1, fs), -3.0103, 1e-3);
            EXPECT_NEAR(f->GetMagnitudeDb(f2, fs), -3.0103, 1e-3);
        }
        // The band-pass peaks at the warped centre; the band-stop has its full-gain points at DC
        // and half the rate instead.
        EXPECT_NEAR(bp.GetMagnitudeDb(centre, fs), 0.0, 1e-9);
        EXPECT_NEAR(bs.GetMagnitudeDb(0, fs), 0.0, 1e-9);
        EXPECT_NEAR(bs.GetMagnitudeDb(fs / 2, fs), 0.0, 1e-9);

        for (const auto& c : cases) {
            ZFilterCascade f;
            (f.*c.design)(n, f1, f2, c.param, fs);
            EXPECT_NEAR(f.GetMagnitudeDb(f1, fs), c.edgeDb, 1e-3) << c.name;
            EXPECT_NEAR(f.GetMagnitudeDb(f2, fs), c.edgeDb, 1e-3) << c.name;
            // 0 dB at the centre (pass) or at DC (stop), except type I of even order, which
            // sits at its ripple floor -R there.
            const bool typeOne = c.edgeDb > -2;
            const double want = (typeOne && n % 2 == 0) ? c.edgeDb : 0.0;
            EXPECT_NEAR(f.GetMagnitudeDb(c.pass ? centre : 0.0, fs), want, 1e-9) << c.name;
        }
    }
}

TEST(FilterDesigns, RetuneOfTheSameOrderKeepsState) {
    ZFilterCascade a, cold;
    a.DesignButterworthBandPass(2, 400, 1600, 44100);
    // 0.06 radians per sample is about 421 Hz, inside the first pass band, so the state is well
    // filled before the retune.
    for (int i = 0; i < 200; ++i) a.Process(std::sin(i * 0.06));
    a.DesignButterworthBandPass(2, 500, 1800, 44100);
    cold.DesignButterworthBandPass(2, 500, 1800, 44100);
    // With zero input the output can come from stored state alone. The new filter has none, so it
    // gives exactly 0.
    EXPECT_NE(a.Process(0.0), 0.0);  // still ringing
    EXPECT_EQ(cold.Process(0.0), 0.0);
}
