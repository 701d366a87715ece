// IIR filter of the shared DSP library: a cascade of second-order sections in direct form I
// followed by an optional first-order section, in double precision, with its coefficient
// designers and response queries.
//
// Feedback coefficients are stored with the sign with which they are added:
//   section:      y = b0*x + b1*x1 + b2*x2 + a1*y1 + a2*y2
//   first order:  y = c0*x + c1*x1 + c2*y1
// so a denominator 1 + A1 z^-1 + A2 z^-2 is stored as a1 = -A1, a2 = -A2.
//
// A cascade is used by one thread at a time. Process() never allocates or locks. A designer
// whose order equals the current order replaces the coefficients in place and keeps the state
// (no click when a running filter is retuned); an order change allocates and clears.
#pragma once

#include <cstdint>
#include <vector>

namespace wmq {

// Five coefficients of one second-order section, in storage order.
struct ZBiquadCoefficients {
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

struct ZFirstOrderCoefficients {
    double c0 = 0, c1 = 0, c2 = 0;
};

// Section helpers. a = damping term (K/Q), b = K^2, c = a second squared frequency. The
// denominator is 1 + a + b, 2(b - 1), 1 - a + b; the numerators are the bare shapes, not
// scaled to unity gain (callers multiply them as their design needs).
ZBiquadCoefficients CalcLowPassSection(double a, double b);   // 1, 2, 1
ZBiquadCoefficients CalcHighPassSection(double a, double b);  // 1, -2, 1
ZBiquadCoefficients CalcBandPassSection(double a, double b);  // 1, 0, -1
ZBiquadCoefficients CalcNotchSection(double a, double b, double c);  // 1+c, 2(c-1), 1+c

class ZFilterCascade {
public:
    ZFilterCascade();                      // order 2, all coefficients 0: output 0
    explicit ZFilterCascade(int32_t order);

    // Frees both arrays and allocates zeroed ones for the new order; the first-order
    // section is not touched.
    void SetOrder(int32_t n);
    int32_t GetOrder() const { return mOrder; }
    int32_t GetSectionCount() const { return mEvenOrder / 2; }
    bool HasFirstOrderSection() const { return mOddFlag != 0; }

    void Reset();               // zeroes coefficients and state, first-order section included
    void ClearState();          // zeroes the state only
    void PresetState(double v); // every state value to v
    // False once a state value is infinite or NaN (a recursive filter then never recovers).
    bool IsStateFinite() const;

    // Audio thread: allocation- and lock-free.
    double Process(double x) {
        double* c = mCoefficients.data();
        double* s = mState.data();
        const int32_t sections = mEvenOrder / 2;
        for (int32_t i = 0; i < sections; ++i, c += 5, s += 4) {
            const double y = c[0] * x + c[1] * s[0] + c[2] * s[1] + c[3] * s[2] + c[4] * s[3];
            s[1] = s[0];
            s[0] = x;
            s[3] = s[2];
            s[2] = y;
            x = y;
        }
        if (mOddFlag) {
            const double y = mC0 * x + mC1 * mX1 + mC2 * mY1;
            mX1 = x;
            mY1 = y;
            x = y;
        }
        return x;
    }
    double Process(int32_t x) { return Process(static_cast<double>(x)); }
    // The same filter over a block in place, one section over the whole block at a time:
    // the result equals n calls of Process, sample for sample.
    void ProcessBlock(double* data, int32_t n);

    // Writes 5 values per section, then c0, c1, c2 when the first-order section runs. With
    // no section, five zeros are written first and the first-order values overwrite them
    // from the start. `target` holds at least 5*sections + 3 values (at least 5).
    void GetCoefficients(double* target) const;
    void GetFirstOrderCoefficients(ZFirstOrderCoefficients& target) const;
    // State of the first-order section (last input, last output), for block loops that keep
    // it in locals.
    void GetFirstOrderState(double& x1, double& y1) const { x1 = mX1, y1 = mY1; }
    void SetFirstOrderState(double x1, double y1) { mX1 = x1, mY1 = y1; }
    ZBiquadCoefficients GetSection(int32_t index) const;

    double GetMagnitudeDb(double f, double fs) const;  // floor -100 dB
    double GetPhase(double f, double fs) const;        // radians

    // Second-order designers (order 2, first section). K = tan(pi f / fs).
    void DesignLowPass(double f, double q, double fs);
    void DesignHighPass(double f, double q, double fs);
    void DesignBandPass(double f, double q, double fs);     // peak gain Q
    void DesignBandPass0dB(double f, double q, double fs);  // peak gain 1
    // Peaks take (f, fs, G, Q); nothing is written when G is not a number.
    void DesignPeak(double f, double fs, double gainDb, double q);
    void DesignPeak2(double f, double fs, double gainDb, double q);
    void DesignPeakProportional(double f, double fs, double gainDb, double q);

    // Shelves take (f, G, fs). Form A puts f near the unity side, form B near the gain side.
    void DesignHighShelf2A(double f, double gainDb, double fs);
    void DesignHighShelf2B(double f, double gainDb, double fs);
    void DesignHighShelf2SoftA(double f, double gainDb, double fs);
    void DesignHighShelf2SoftB(double f, double gainDb, double fs);
    void DesignLowShelf2A(double f, double gainDb, double fs);
    void DesignLowShelf2B(double f, double gainDb, double fs);
    void DesignLowShelf2SoftA(double f, double gainDb, double fs);
    void DesignLowShelf2SoftB(double f, double gainDb, double fs);
    // First-order shelves, written into the first second-order section (b2 = a2 = 0).
    void DesignHighShelf1(double f, double gainDb, double fs);
    void DesignHighShelf1B(double f, double gainDb, double fs);
    void DesignLowShelf1A(double f, double gainDb, double fs);
    void DesignLowShelf1(double f, double gainDb, double fs);

    void SetHighShelf1(double f, double gainDb, double fs);
    void SetHighShelf1Form(double f, double gainDb, double fs, int32_t form);
    void SetHighShelf2(double f, double gainDb, double fs);
    void SetHighShelf2Form(double f, double gainDb, double fs, int32_t form);
    void SetLowShelf1(double f, double gainDb, double fs);
    void SetLowShelf1Form(double f, double gainDb, double fs, int32_t form);
    void SetLowShelf2(double f, double gainDb, double fs);
    void SetLowShelf2Form(double f, double gainDb, double fs, int32_t form);

    // Positioned shelves (fs, f, G, position d, second gain H in dB). They rewrite the first
    // section without touching the order; a cascade without a section is left unchanged.
    void DesignTiltedLowShelf1(double fs, double f, double gainDb, double d, double h);
    void DesignTiltedLowShelf2(double fs, double f, double gainDb, double d, double h);
    void DesignTiltedHighShelf1(double fs, double f, double gainDb, double d, double h);
    void DesignTiltedHighShelf2(double fs, double f, double gainDb, double d, double h);

    // One-pole filters (order 1). The setters take c directly; the designers use
    // c = 1 - exp(-2 pi f / fs).
    void SetOnePoleLowPass(double c);
    void SetOnePoleHighPass(double c);
    void DesignOnePoleLowPass(double f, double fs);
    void DesignOnePoleHighPass(double f, double fs);

    // Butterworth and Chebyshev designs of prototype order n (filter_designs.cpp). Low- and
    // high-pass give cascade order n, band designs 2n. R: pass-band ripple in dB; P:
    // stop-band parameter, attenuation 96 - P/10 dB.
    void DesignButterworthLowPass(int32_t n, double f, double fs);
    void DesignButterworthHighPass(int32_t n, double f, double fs);
    void DesignButterworthLowPass2(double f, double fs);
    void DesignButterworthHighPass2(double f, double fs);
    void DesignChebyshev1LowPass(int32_t n, double f, double r, double fs);
    void DesignChebyshev1HighPass(int32_t n, double f, double r, double fs);
    void DesignChebyshev2LowPass(int32_t n, double f, double p, double fs);
    void DesignChebyshev2HighPass(int32_t n, double f, double p, double fs);
    void DesignButterworthBandPass(int32_t n, double f1, double f2, double fs);
    void DesignButterworthBandStop(int32_t n, double f1, double f2, double fs);
    void DesignChebyshev1BandPass(int32_t n, double f1, double f2, double r, double fs);
    void DesignChebyshev1BandStop(int32_t n, double f1, double f2, double r, double fs);
    void DesignChebyshev2BandPass(int32_t n, double f1, double f2, double p, double fs);
    void DesignChebyshev2BandStop(int32_t n, double f1, double f2, double p, double fs);

private:
    // SetOrder and Reset, only when the order differs.
    void PrepareOrder(int32_t n);
    // Writes section i from numerator and denominator polynomials (q0 normalises).
    void SetSectionNd(int32_t i, double p0, double p1, double p2, double q0, double q1,
                      double q2);
    void SetSection(int32_t i, const ZBiquadCoefficients& c);
    // Writes section i from pole terms (a, b) and a numerator.
    void SetPoleSection(int32_t i, double a, double b, double p0, double p1, double p2);
    void SetFirstOrder(double c0, double c1, double c2) { mC0 = c0; mC1 = c1; mC2 = c2; }
    using ShelfDesign = void (ZFilterCascade::*)(double, double, double);
    void DesignForm(int32_t form, ShelfDesign form1, ShelfDesign other, double f, double g,
                    double fs);
    void DesignShelf2(double f, double gainDb, double fs, bool high, bool formB, double r);
    void DesignLowHigh(int32_t n, double f, double fs, int kind, bool highPass, double param);
    void DesignBand(int32_t n, double f1, double f2, double fs, int kind, bool bandStop,
                    double param);

    std::vector<double> mState;         // x1, x2, y1, y2 per section
    std::vector<double> mCoefficients;  // b0, b1, b2, a1, a2 per section
    double mX1 = 0, mY1 = 0, mC0 = 0, mC1 = 0, mC2 = 0;
    int32_t mEvenOrder = 0;
    int32_t mOddFlag = 0;
    int32_t mOrder = 0;
};

}  // namespace wmq
