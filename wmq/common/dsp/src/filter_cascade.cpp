/*
 * Turns frequency, gain and Q into the coefficients of a chain of filter sections, runs blocks
 * through that chain and reports its response. Most second-order designers prewarp the frequency
 * to K, form numerator and denominator polynomials and pass them to SetSectionNd, which normalises
 * and stores them. They call PrepareOrder first, so a retune at the same order keeps the signal
 * history, while the positioned shelves write into a section that must already exist. ProcessBlock
 * and the response queries read the same stored coefficients, in which the feedback terms already
 * carry their flipped sign.
 */
#include "wmq/dsp/filter_cascade.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "wmq/dsp/dsp_guards.h"

namespace wmq {

namespace {

constexpr double kSqrt2 = std::numbers::sqrt2;
constexpr double kFloorDb = -100.0;

// The bilinear transform bends the frequency axis; the tangent undoes that at f, so the corner
// lands there exactly. f = fs/4 gives K = 1, and K grows without bound as f nears fs/2.
double Prewarp(double f, double fs) { return std::tan(std::numbers::pi * f / fs); }

// Divides by the leading denominator term and negates the other two, because the run loop adds the
// feedback products. a = 1.4142, b = 1 gives d = 3.4142, a1 = 0 and a2 = -0.1716.
ZBiquadCoefficients PoleSection(double a, double b, double p0, double p1, double p2) {
    const double d = 1.0 + a + b;
    return {p0 / d, p1 / d, p2 / d, 2.0 * (1.0 - b) / d, -(1.0 - a + b) / d};
}

}  // namespace

// At 0 Hz the numerator sums to 4 and the denominator to 4b, so the gain there is 1/b; a caller
// that wants unity multiplies the numerator by b.
ZBiquadCoefficients CalcLowPassSection(double a, double b) {
    return PoleSection(a, b, 1.0, 2.0, 1.0);
}
// At fs/2 the numerator and the denominator both come to 4, so the gain there is 1 without
// scaling.
ZBiquadCoefficients CalcHighPassSection(double a, double b) {
    return PoleSection(a, b, 1.0, -2.0, 1.0);
}
ZBiquadCoefficients CalcBandPassSection(double a, double b) {
    return PoleSection(a, b, 1.0, 0.0, -1.0);
}
// The zeros lie on the unit circle at the frequency whose squared K is c; c = b puts the notch
// exactly at the pole frequency.
ZBiquadCoefficients CalcNotchSection(double a, double b, double c) {
    return PoleSection(a, b, 1.0 + c, 2.0 * (c - 1.0), 1.0 + c);
}

ZFilterCascade::ZFilterCascade() { SetOrder(2); }

ZFilterCascade::ZFilterCascade(int32_t order) { SetOrder(order); }

// Order 5 gives two sections (10 coefficients, 8 state values) and sets the odd flag; order 1
// gives empty arrays and only the first-order section.
void ZFilterCascade::SetOrder(int32_t n) {
    if (n < 0) n = 0;  // a negative order would size the arrays from a negative count
    mOrder = n;
    mEvenOrder = (n / 2) * 2;
    mOddFlag = n % 2;
    mCoefficients.assign(static_cast<size_t>(n / 2) * 5, 0.0);
    mState.assign(static_cast<size_t>(n / 2) * 4, 0.0);
    if (mEvenOrder == 0) {
        mCoefficients.shrink_to_fit();
        mState.shrink_to_fit();
    }
}

void ZFilterCascade::Reset() {
    std::fill(mCoefficients.begin(), mCoefficients.end(), 0.0);
    std::fill(mState.begin(), mState.end(), 0.0);
    mX1 = mY1 = mC0 = mC1 = mC2 = 0.0;
}

void ZFilterCascade::ClearState() { PresetState(0.0); }

// A preset of 1.0 puts a filter with unity gain at 0 Hz in the state it would reach after a long
// constant input of 1.0, so it starts settled instead of rising from zero.
void ZFilterCascade::PresetState(double v) {
    std::fill(mState.begin(), mState.end(), v);
    mX1 = mY1 = v;
}

void ZFilterCascade::ProcessBlock(double* data, int32_t n) {
    if (n <= 0) return;
    const double* c = mCoefficients.data();
    double* s = mState.data();
    const int32_t sections = mEvenOrder / 2;
    // The sections are in series and each needs only the output of the one before, so finishing a
    // section over the whole block changes no value. The locals spare reloading: `data` and the
    // member arrays are all double, so a write to data[i] could otherwise alias them.
    for (int32_t k = 0; k < sections; ++k, c += 5, s += 4) {
        const double b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[3], a2 = c[4];
        double x1 = s[0], x2 = s[1], y1 = s[2], y2 = s[3];
        for (int32_t i = 0; i < n; ++i) {
            const double x = data[i];
            const double y = b0 * x + b1 * x1 + b2 * x2 + a1 * y1 + a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            data[i] = y;
        }
        // Without this write-back the next block would continue from the history of the previous
        // one and the signal would jump.
        s[0] = x1, s[1] = x2, s[2] = y1, s[3] = y2;
    }
    if (mOddFlag) {
        const double c0 = mC0, c1 = mC1, c2 = mC2;
        double x1 = mX1, y1 = mY1;
        for (int32_t i = 0; i < n; ++i) {
            const double x = data[i];
            const double y = c0 * x + c1 * x1 + c2 * y1;
            x1 = x;
            y1 = y;
            data[i] = y;
        }
        mX1 = x1, mY1 = y1;
    }
}

bool ZFilterCascade::IsStateFinite() const {
    double probe = NonFiniteProbe(mX1) + NonFiniteProbe(mY1);
    for (const double v : mState) probe += NonFiniteProbe(v);
    // A NaN total compares unequal to 0.0 and so answers false as well.
    return probe == 0.0;
}

void ZFilterCascade::GetCoefficients(double* target) const {
    double* out = target;
    // `out` stays at the start after the zeros, which is why order 1 yields c0, c1, c2, 0, 0,
    // while order 3 yields five section values followed by the three first-order ones.
    if (mCoefficients.empty()) {
        for (int i = 0; i < 5; ++i) target[i] = 0.0;
    } else {
        for (double c : mCoefficients) *out++ = c;
    }
    if (mOddFlag) {
        *out++ = mC0;
        *out++ = mC1;
        *out++ = mC2;
    }
}

void ZFilterCascade::GetFirstOrderCoefficients(ZFirstOrderCoefficients& target) const {
    target = {mC0, mC1, mC2};
}

ZBiquadCoefficients ZFilterCascade::GetSection(int32_t index) const {
    // An index outside the sections answers an all-zero section instead of reading past the array.
    if (index < 0 || index >= GetSectionCount()) return {};
    const double* c = &mCoefficients[static_cast<size_t>(index) * 5];
    return {c[0], c[1], c[2], c[3], c[4]};
}

namespace {

// Evaluates the transfer function on the unit circle, with z1 standing for a delay of one sample,
// and multiplies the sections because they run in series. The denominators subtract the stored
// feedback terms since those already have their sign flipped. Without sections and first-order
// part the result is 1, matching Process, which then returns its input.
std::complex<double> Response(const std::vector<double>& coefficients, bool odd, double c0,
                              double c1, double c2, double f, double fs) {
    const double w = 2.0 * std::numbers::pi * f / fs;
    const std::complex<double> z1(std::cos(w), -std::sin(w));
    const std::complex<double> z2 = z1 * z1;
    std::complex<double> h(1.0, 0.0);
    // Adding 5 on the left keeps the unsigned comparison valid for an empty array, where size() -
    // 5 would wrap to a huge number.
    for (size_t i = 0; i + 5 <= coefficients.size(); i += 5) {
        const double* c = &coefficients[i];
        h *= (c[0] + c[1] * z1 + c[2] * z2) / (1.0 - c[3] * z1 - c[4] * z2);
    }
    if (odd) h *= (c0 + c1 * z1) / (1.0 - c2 * z1);
    return h;
}

}  // namespace

double ZFilterCascade::GetMagnitudeDb(double f, double fs) const {
    const std::complex<double> h = Response(mCoefficients, mOddFlag != 0, mC0, mC1, mC2, f, fs);
    // norm is the squared magnitude, hence the factor 10 below instead of 20: a gain of 0.5 gives
    // 0.25 and about -6.02 dB. The floor replaces the logarithm of zero.
    const double p = std::norm(h);
    if (p <= 0.0) return kFloorDb;
    return 10.0 * std::log10(p);
}

// The phase is that of the whole product, so it is wrapped to -pi..pi and does not accumulate over
// the sections.
double ZFilterCascade::GetPhase(double f, double fs) const {
    const std::complex<double> h = Response(mCoefficients, mOddFlag != 0, mC0, mC1, mC2, f, fs);
    return std::atan2(h.imag(), h.real());
}

void ZFilterCascade::PrepareOrder(int32_t n) {
    if (mOrder != n) {
        SetOrder(n);
        // SetOrder leaves the first-order coefficients and state alone, so without Reset the
        // values of an earlier design would survive an order change.
        Reset();
    }
}

// The index is not checked here: the caller must have made sure that section i exists, through
// PrepareOrder or a test of the section count.
void ZFilterCascade::SetSection(int32_t i, const ZBiquadCoefficients& c) {
    double* d = &mCoefficients[static_cast<size_t>(i) * 5];
    d[0] = c.b0;
    d[1] = c.b1;
    d[2] = c.b2;
    d[3] = c.a1;
    d[4] = c.a2;
}

void ZFilterCascade::SetSectionNd(int32_t i, double p0, double p1, double p2, double q0,
                                  double q1, double q2) {
    // q0 must not be zero; q1 and q2 change sign to fit the stored feedback convention.
    SetSection(i, {p0 / q0, p1 / q0, p2 / q0, -q1 / q0, -q2 / q0});
}

void ZFilterCascade::SetPoleSection(int32_t i, double a, double b, double p0, double p1,
                                    double p2) {
    SetSection(i, PoleSection(a, b, p0, p1, p2));
}

// --- second-order designers ---------------------------------------------------------------

void ZFilterCascade::DesignLowPass(double f, double q, double fs) {
    // f = fs/4 with Q = 0.7071 gives K = 1 and b = 0.2929, 0.5858, 0.2929, a1 = 0, a2 = -0.1716.
    // The b values sum to 1.1716, as does 1 - a1 - a2, so the gain at 0 Hz is 1.
    PrepareOrder(2);
    const double k = Prewarp(f, fs), k2 = k * k;
    SetSectionNd(0, k2, 2.0 * k2, k2, 1.0 + k / q + k2, 2.0 * (k2 - 1.0), 1.0 - k / q + k2);
}

void ZFilterCascade::DesignHighPass(double f, double q, double fs) {
    PrepareOrder(2);
    const double k = Prewarp(f, fs), k2 = k * k;
    SetSectionNd(0, 1.0, -2.0, 1.0, 1.0 + k / q + k2, 2.0 * (k2 - 1.0), 1.0 - k / q + k2);
}

void ZFilterCascade::DesignBandPass(double f, double q, double fs) {
    PrepareOrder(2);
    const double k = Prewarp(f, fs), k2 = k * k;
    // At the centre only the middle terms of the analogue form remain, K over K/Q, so Q = 4 peaks
    // at 4, about 12 dB. DesignBandPass0dB puts K/Q in the numerator too and peaks at 1.
    SetSectionNd(0, k, 0.0, -k, 1.0 + k / q + k2, 2.0 * (k2 - 1.0), 1.0 - k / q + k2);
}

void ZFilterCascade::DesignBandPass0dB(double f, double q, double fs) {
    PrepareOrder(2);
    const double k = Prewarp(f, fs), k2 = k * k;
    SetSectionNd(0, k / q, 0.0, -k / q, 1.0 + k / q + k2, 2.0 * (k2 - 1.0), 1.0 - k / q + k2);
}

void ZFilterCascade::DesignPeak(double f, double fs, double gainDb, double q) {
    PrepareOrder(2);
    // Tested after PrepareOrder, so a NaN gain still sets the order: a cascade already at order 2
    // keeps its old section, any other is left with zeros.
    if (std::isnan(gainDb)) return;
    const double k = Prewarp(f, fs), k2 = k * k;
    // v is at least 1 because the sign of the gain is dropped here; a cut swaps numerator and
    // denominator, which makes -6 dB the exact inverse of +6 dB. At the centre the ratio is v*K/Q
    // over K/Q, which is v. At 0 dB both polynomials are equal and the section passes its input.
    const double v = std::pow(10.0, std::fabs(gainDb) / 20.0);
    const double plain0 = 1.0 + k / q + k2, plain2 = 1.0 - k / q + k2;
    const double gained0 = 1.0 + v * k / q + k2, gained2 = 1.0 - v * k / q + k2;
    const double mid = 2.0 * (k2 - 1.0);
    if (gainDb >= 0.0)
        SetSectionNd(0, gained0, mid, gained2, plain0, mid, plain2);
    else
        SetSectionNd(0, plain0, mid, plain2, gained0, mid, gained2);
}

void ZFilterCascade::DesignPeak2(double f, double fs, double gainDb, double q) {
    DesignPeak(f, fs, gainDb, q);
}

void ZFilterCascade::DesignPeakProportional(double f, double fs, double gainDb, double q) {
    PrepareOrder(2);
    if (std::isnan(gainDb)) return;
    const double k = Prewarp(f, fs), k2 = k * k;
    const double v = std::pow(10.0, std::fabs(gainDb) / 20.0);
    const double plain0 = 1.0 + k / q + k2, plain2 = 1.0 - k / q + k2;
    // Here a boost keeps K/Q in the numerator and shrinks the pole term to K/(Q*v), so the peak is
    // still v but its poles narrow as the gain rises; DesignPeak keeps the poles of a boost fixed
    // instead.
    const double wide0 = 1.0 + k / (q * v) + k2, wide2 = 1.0 - k / (q * v) + k2;
    const double mid = 2.0 * (k2 - 1.0);
    if (gainDb >= 0.0)
        SetSectionNd(0, plain0, mid, plain2, wide0, mid, wide2);
    else
        SetSectionNd(0, wide0, mid, wide2, plain0, mid, plain2);
}

// --- shelves ------------------------------------------------------------------------------

void ZFilterCascade::DesignShelf2(double f, double gainDb, double fs, bool high, bool formB,
                                  double r) {
    // Builds the boost with |gain| and inverts it for a cut. The zero and pole corners lie a
    // factor sqrt(v) apart in K: at v = 4, the high shelf in form A has zeros at K and poles at
    // 2K, in form B zeros at K/2 and poles at K. For the low shelf, form A has zeros at K and
    // poles at K/2, form B zeros at 2K and poles at K. r is the damping: sqrt(2) gives the
    // Butterworth shape, 2 gives two equal real corners, as 1 + 2K + K^2 is (1 + K)^2.
    PrepareOrder(2);
    const double k = Prewarp(f, fs), k2 = k * k;
    const double v = std::pow(10.0, std::fabs(gainDb) / 20.0);
    const double sv = std::sqrt(v);
    double n[3], d[3];
    if (high && !formB) {
        n[0] = v * (1.0 + r * k + k2);
        n[1] = v * 2.0 * (k2 - 1.0);
        n[2] = v * (1.0 - r * k + k2);
        d[0] = 1.0 + r * sv * k + v * k2;
        d[1] = 2.0 * (v * k2 - 1.0);
        d[2] = 1.0 - r * sv * k + v * k2;
    } else if (high) {
        n[0] = v + r * sv * k + k2;
        n[1] = 2.0 * (k2 - v);
        n[2] = v - r * sv * k + k2;
        d[0] = 1.0 + r * k + k2;
        d[1] = 2.0 * (k2 - 1.0);
        d[2] = 1.0 - r * k + k2;
    } else if (!formB) {
        n[0] = 1.0 + r * k + k2;
        n[1] = 2.0 * (k2 - 1.0);
        n[2] = 1.0 - r * k + k2;
        d[0] = 1.0 + r * k / sv + k2 / v;
        d[1] = 2.0 * (k2 / v - 1.0);
        d[2] = 1.0 - r * k / sv + k2 / v;
    } else {
        n[0] = 1.0 + r * sv * k + v * k2;
        n[1] = 2.0 * (v * k2 - 1.0);
        n[2] = 1.0 - r * sv * k + v * k2;
        d[0] = 1.0 + r * k + k2;
        d[1] = 2.0 * (k2 - 1.0);
        d[2] = 1.0 - r * k + k2;
    }
    if (gainDb >= 0.0)
        SetSectionNd(0, n[0], n[1], n[2], d[0], d[1], d[2]);
    else
        SetSectionNd(0, d[0], d[1], d[2], n[0], n[1], n[2]);
}

void ZFilterCascade::DesignHighShelf2A(double f, double g, double fs) {
    DesignShelf2(f, g, fs, true, false, kSqrt2);
}
void ZFilterCascade::DesignHighShelf2B(double f, double g, double fs) {
    DesignShelf2(f, g, fs, true, true, kSqrt2);
}
void ZFilterCascade::DesignHighShelf2SoftA(double f, double g, double fs) {
    DesignShelf2(f, g, fs, true, false, 2.0);
}
void ZFilterCascade::DesignHighShelf2SoftB(double f, double g, double fs) {
    DesignShelf2(f, g, fs, true, true, 2.0);
}
void ZFilterCascade::DesignLowShelf2A(double f, double g, double fs) {
    DesignShelf2(f, g, fs, false, false, kSqrt2);
}
void ZFilterCascade::DesignLowShelf2B(double f, double g, double fs) {
    DesignShelf2(f, g, fs, false, true, kSqrt2);
}
void ZFilterCascade::DesignLowShelf2SoftA(double f, double g, double fs) {
    DesignShelf2(f, g, fs, false, false, 2.0);
}
void ZFilterCascade::DesignLowShelf2SoftB(double f, double g, double fs) {
    DesignShelf2(f, g, fs, false, true, 2.0);
}

void ZFilterCascade::DesignHighShelf1(double f, double gainDb, double fs) {
    PrepareOrder(2);
    const double k = Prewarp(f, fs);
    const double v = std::pow(10.0, std::fabs(gainDb) / 20.0);
    // The zero sits at K and the pole at v*K. K = 1 and v = 2 give b0 = 4/3, b1 = 0 and a1 = -1/3:
    // gain 1 at 0 Hz and 2 at fs/2.
    const double n0 = v * (k + 1.0), n1 = v * (k - 1.0);
    const double d0 = 1.0 + v * k, d1 = v * k - 1.0;
    if (gainDb >= 0.0)
        SetSectionNd(0, n0, n1, 0.0, d0, d1, 0.0);
    else
        SetSectionNd(0, d0, d1, 0.0, n0, n1, 0.0);
}

void ZFilterCascade::DesignHighShelf1B(double f, double gainDb, double fs) {
    PrepareOrder(2);
    const double k = Prewarp(f, fs);
    // v keeps the sign of the gain in dB, so a cut has v below 1 and needs its own formula. A
    // boost has its pole at K and its zero at K/v; the cut branch is the exact inverse of the
    // boost of the same size.
    const double v = std::pow(10.0, gainDb / 20.0);
    if (v >= 1.0)
        SetSectionNd(0, k + v, k - v, 0.0, k + 1.0, k - 1.0, 0.0);
    else
        SetSectionNd(0, v * (1.0 + k), v * (k - 1.0), 0.0, 1.0 + k * v, k * v - 1.0, 0.0);
}

void ZFilterCascade::DesignLowShelf1A(double f, double gainDb, double fs) {
    PrepareOrder(2);
    const double k = Prewarp(f, fs);
    // Signed gain again: a boost puts the zero at K and the pole at K/v, and the cut branch
    // inverts that. Both branches give v at 0 Hz and 1 at fs/2.
    const double v = std::pow(10.0, gainDb / 20.0);
    if (v >= 1.0)
        SetSectionNd(0, v * (k + 1.0), v * (k - 1.0), 0.0, k + v, k - v, 0.0);
    else
        SetSectionNd(0, 1.0 + k * v, k * v - 1.0, 0.0, 1.0 + k, k - 1.0, 0.0);
}

void ZFilterCascade::DesignLowShelf1(double f, double gainDb, double fs) {
    PrepareOrder(2);
    const double k = Prewarp(f, fs);
    const double v = std::pow(10.0, std::fabs(gainDb) / 20.0);
    // The pole stays at K and the zero moves to v*K, so K marks the gain side of a boost, unlike
    // in DesignLowShelf1A.
    const double n0 = 1.0 + v * k, n1 = v * k - 1.0;
    const double d0 = 1.0 + k, d1 = k - 1.0;
    if (gainDb >= 0.0)
        SetSectionNd(0, n0, n1, 0.0, d0, d1, 0.0);
    else
        SetSectionNd(0, d0, d1, 0.0, n0, n1, 0.0);
}

// Only form 1 selects the first design; 0, 2 or a negative number all select the other one.
void ZFilterCascade::DesignForm(int32_t form, ShelfDesign form1, ShelfDesign other, double f,
                                double g, double fs) {
    (this->*(form == 1 ? form1 : other))(f, g, fs);
}

// These four setters match form 1 of their Form counterparts, so the pairs must be changed
// together.
void ZFilterCascade::SetHighShelf1(double f, double g, double fs) { DesignHighShelf1(f, g, fs); }
void ZFilterCascade::SetHighShelf2(double f, double g, double fs) { DesignHighShelf2A(f, g, fs); }
void ZFilterCascade::SetLowShelf1(double f, double g, double fs) { DesignLowShelf1A(f, g, fs); }
void ZFilterCascade::SetLowShelf2(double f, double g, double fs) { DesignLowShelf2A(f, g, fs); }

void ZFilterCascade::SetHighShelf1Form(double f, double g, double fs, int32_t form) {
    DesignForm(form, &ZFilterCascade::DesignHighShelf1, &ZFilterCascade::DesignHighShelf1B, f, g,
               fs);
}
void ZFilterCascade::SetHighShelf2Form(double f, double g, double fs, int32_t form) {
    DesignForm(form, &ZFilterCascade::DesignHighShelf2A, &ZFilterCascade::DesignHighShelf2B, f,
               g, fs);
}
void ZFilterCascade::SetLowShelf1Form(double f, double g, double fs, int32_t form) {
    DesignForm(form, &ZFilterCascade::DesignLowShelf1A, &ZFilterCascade::DesignLowShelf1, f, g,
               fs);
}
void ZFilterCascade::SetLowShelf2Form(double f, double g, double fs, int32_t form) {
    DesignForm(form, &ZFilterCascade::DesignLowShelf2A, &ZFilterCascade::DesignLowShelf2B, f, g,
               fs);
}

// --- positioned shelves -------------------------------------------------------------------
// tan(atan(x)) is kept as the designs are written: it is x for the positive arguments used.

namespace {

// Exactly -100 dB means silence and gives 0; nearby values are converted as usual, so -99.9 dB
// gives about 1.01e-5.
double LinearGain(double db) { return db == -100.0 ? 0.0 : std::pow(10.0, db / 20.0); }

}  // namespace

void ZFilterCascade::DesignTiltedLowShelf1(double fs, double f, double gainDb, double d,
                                           double hDb) {
    // The positioned designs do not call PrepareOrder, so this test is what keeps SetSection from
    // writing into an empty array.
    if (GetSectionCount() == 0) return;
    const double k = Prewarp(f, fs);
    const double h = LinearGain(hDb);
    const double g = std::pow(10.0, std::fabs(gainDb) / 20.0);
    // r is the zero corner of a boost and r/g its pole corner. With H = 0 dB, d = 0 puts the pole
    // at K and d = 1 puts the zero there; d = 0.5 with g = 2 and K = 0.1 gives corners 0.1414 and
    // 0.0707, evenly spread around K as a ratio.
    const double r = std::tan(std::atan(k * std::pow(h, d))) * std::pow(g, 1.0 - d);
    if (gainDb >= 0.0) {
        SetSection(0, {g * (r + 1.0) / (r + g), g * (r - 1.0) / (r + g), 0.0,
                       (g - r) / (r + g), 0.0});
    } else {
        const double u = r / g;
        SetSection(0, {(u + 1.0) / (r + 1.0), (u - 1.0) / (r + 1.0), 0.0,
                       (1.0 - r) / (r + 1.0), 0.0});
    }
}

void ZFilterCascade::DesignTiltedLowShelf2(double fs, double f, double gainDb, double d,
                                           double hDb) {
    if (GetSectionCount() == 0) return;
    const double k = Prewarp(f, fs);
    const double h = LinearGain(hDb);
    const double g = std::pow(10.0, std::fabs(gainDb) / 20.0);
    const double sg = std::sqrt(g);
    // The same positioning with square roots of both gains, since the corners of a second-order
    // shelf are only sqrt(g) apart. a is the polynomial with corner t and b the one with corner
    // t/sg; a cut exchanges them.
    const double t =
        std::tan(std::atan(k * std::pow(std::sqrt(h), d))) * std::pow(sg, 1.0 - d);
    const double v = kSqrt2 * t, w = t * t;
    const double a = 1.0 + v + w, b = 1.0 + v / sg + w / g;
    if (gainDb >= 0.0) {
        SetSection(0, {a / b, -2.0 * (1.0 - w) / b, (1.0 - v + w) / b, 2.0 * (1.0 - w / g) / b,
                       (v / sg - 1.0 - w / g) / b});
    } else {
        SetSection(0, {b / a, -2.0 * (1.0 - w / g) / a, (1.0 - v / sg + w / g) / a,
                       2.0 * (1.0 - w) / a, (v - 1.0 - w) / a});
    }
}

void ZFilterCascade::DesignTiltedHighShelf1(double fs, double f, double gainDb, double d,
                                            double hDb) {
    if (GetSectionCount() == 0) return;
    const double k = Prewarp(f, fs);
    const double h = LinearGain(hDb);
    const double g = LinearGain(gainDb);  // signed here
    const bool boost = gainDb >= 0.0;
    const double x = std::tan(std::atan(k * std::pow(1.0 / h, d)));
    // g is below 1 for a cut, so the exponent changes sign to shift the corner equally both ways:
    // with d = 0.5, g = 2 and g = 0.5 both give a factor of 0.7071.
    const double r = x * std::pow(g, boost ? -(1.0 - d) : (1.0 - d));
    if (boost) {
        SetSection(0, {g * (r + 1.0) / (r * g + 1.0), g * (r - 1.0) / (r * g + 1.0), 0.0,
                       (1.0 - r * g) / (r * g + 1.0), 0.0});
    } else {
        SetSection(0, {(r + g) / (r + 1.0), (r - g) / (r + 1.0), 0.0, (1.0 - r) / (r + 1.0),
                       0.0});
    }
}

void ZFilterCascade::DesignTiltedHighShelf2(double fs, double f, double gainDb, double d,
                                            double hDb) {
    if (GetSectionCount() == 0) return;
    const double k = Prewarp(f, fs);
    const double h = LinearGain(hDb);
    const double g = std::pow(10.0, std::fabs(gainDb) / 20.0);
    const double sg = std::sqrt(g);
    const double u =
        std::tan(std::atan(k * std::pow(1.0 / std::sqrt(h), d))) / std::pow(sg, 1.0 - d);
    const double v = kSqrt2 * u, w = u * u;
    // b has its corner at u and e at sg*u; a boost is g*b/e, which is 1 at 0 Hz and g at fs/2.
    const double b = 1.0 + v + w, e = 1.0 + sg * v + g * w;
    if (gainDb >= 0.0) {
        SetSection(0, {g * b / e, -2.0 * g * (1.0 - w) / e, g * (1.0 - v + w) / e,
                       2.0 * (1.0 - g * w) / e, (sg * v - 1.0 - g * w) / e});
    } else {
        // The cut is e/(g*b). In the feedback terms g cancels, so those two divide by b alone.
        const double gb = g * b;
        SetSection(0, {e / gb, -2.0 * (1.0 - g * w) / gb, (1.0 - sg * v + g * w) / gb,
                       2.0 * (1.0 - w) / b, (v - 1.0 - w) / b});
    }
}

// --- one-pole filters ---------------------------------------------------------------------

void ZFilterCascade::SetOnePoleLowPass(double c) {
    PrepareOrder(1);
    // Each step moves the output by the fraction c towards the input: c = 0.25 answers a step to 1
    // with 0.25, then 0.4375. The gain at 0 Hz is 1.
    SetFirstOrder(c, 0.0, 1.0 - c);
}

void ZFilterCascade::SetOnePoleHighPass(double c) {
    PrepareOrder(1);
    // The output is k*(x - x1 + y1), so a constant input dies away: c = 0.2 gives k = 0.9 and a
    // unit step yields 0.9, then 0.81.
    const double k = 1.0 - c / 2.0;
    SetFirstOrder(k, -k, k);
}

void ZFilterCascade::DesignOnePoleLowPass(double f, double fs) {
    // f = 1000 at fs = 48000 gives exp(-0.1309) = 0.8773, so c = 0.1227 and the feedback term is
    // 0.8773.
    SetOnePoleLowPass(1.0 - std::exp(-2.0 * std::numbers::pi * f / fs));
}

void ZFilterCascade::DesignOnePoleHighPass(double f, double fs) {
    SetOnePoleHighPass(1.0 - std::exp(-2.0 * std::numbers::pi * f / fs));
}

}  // namespace wmq
