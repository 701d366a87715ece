/*
 * Computes shelf and peaking coefficients from rate, frequency and gain, and runs them as a
 * second-order section that fades between two settings. A design only replaces mTarget and raises
 * mChangePending; processing takes it up once no fade is running, so of several changes made
 * during a fade the last one counts. During a fade the old and the new section filter the same
 * input, each with its own state, and a weight moves the output across. SetSampleRate sets the
 * fade length and jumps straight to the target, so it comes before processing at a new rate.
 */
#include "chstrip_eqband.h"

#include <cmath>
#include <numbers>

#include "wmq/dsp/dsp_guards.h"

namespace chstrip {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr ChStripCoefficients kPassThrough{1, 0, 0, 0, 0};

// Towards half the rate tan(pi * f / fs) grows without bound, so at rates below 44.1 kHz such a
// band leaves the signal unchanged: at 32000 Hz, from just above 15990 Hz.
bool PassThrough(double fs, double f) {
    return fs < 44100.0 && f > fs / 2 - 10;
}

struct QCorrection {
    double limit, h, m, l;
};

}  // namespace

// The gain is g (1 / g for a cut) at 0 Hz and 1 at half the rate; b2 and a2 stay 0. Both branches
// share r, built from |gainDb|, which makes a cut the exact inverse of the equal boost.
ChStripCoefficients DesignLowShelfCoefficients(double fs, double f, double gainDb, double d, double e) {
    if (PassThrough(fs, f)) return kPassThrough;
    const double g = std::pow(10.0, std::fabs(gainDb) / 20);
    const double k = std::tan(kPi * f / fs);
    const double r = k * std::pow(std::pow(10.0, e / 20), d) * std::pow(g, 1 - d);
    ChStripCoefficients c;
    if (gainDb >= 0) {
        c.b0 = (r + 1) * g / (r + g);
        c.b1 = (r - 1) * g / (r + g);
        c.a1 = (g - r) / (r + g);
    } else {
        const double u = r / g;
        c.b0 = (u + 1) / (r + 1);
        c.b1 = (u - 1) / (r + 1);
        c.a1 = (1 - r) / (r + 1);
    }
    return c;
}

ChStripCoefficients DesignHighShelfCoefficients(double fs, double f, double gainDb, double d, double e) {
    if (PassThrough(fs, f)) return kPassThrough;
    const double G = std::pow(10.0, gainDb / 20);
    const double k = std::tan(kPi * f / fs);
    // G is below 1 for a cut, so the exponent changes sign to give +x and -x dB the same r.
    const double p = gainDb >= 0 ? -(1 - d) : 1 - d;
    const double r = k * std::pow(std::pow(10.0, e / 20), -d) * std::pow(G, p);
    ChStripCoefficients c;
    if (gainDb >= 0) {
        const double w = r * G + 1;
        c.b0 = (r + 1) * G / w;
        c.b1 = (r - 1) * G / w;
        c.a1 = (1 - r * G) / w;
    } else {
        c.b0 = (r + G) / (r + 1);
        c.b1 = (r - G) / (r + 1);
        c.a1 = (1 - r) / (r + 1);
    }
    return c;
}

// Lowers Q above k.limit where the factor o is at most 1, with 0.1 as the floor. At 44100 Hz,
// 10000 Hz and q = 1, o is 1.25513 - 0 - 0.4817 = 0.77343, which becomes the Q; at 5000 Hz o is
// about 1.014 and q stays. q must be above 0 for the logarithm.
double CorrectedPeakingQ(double fs, double f, double q) {
    QCorrection k;
    if (fs < 48000) k = {2000, 1.25513, 0.0301, 4.817e-05};
    else if (fs < 88200) k = {2000, 1.25686, 0.02143, 4.103e-05};
    else if (fs < 96000) k = {4000, 1.29486, 0.0317, 2.462e-05};
    else if (fs < 352800) k = {4000, 1.21531, 0.02382, 2.004e-05};
    else if (fs < 384000) k = {4000, 1.00088954901, -0.000464497094809, 8.18066158909e-07};
    else if (std::trunc(fs) == 384000) k = {4000, 1.00041829825, -0.000395429657653, 6.56655493056e-07};
    else return q;
    if (f > k.limit) {
        const double o = k.h - k.m * std::log2(q) - k.l * f;
        if (o <= 1) return std::fmax(0.1, o * q);
    }
    return q;
}

ChStripCoefficients DesignPeakingCoefficients(double fs, double f, double gainDb, double q, double d, double e) {
    if (PassThrough(fs, f)) return kPassThrough;
    q = CorrectedPeakingQ(fs, f, q);
    const double a = std::fabs(gainDb);
    // With e = 18 a gain of 18 dB gives t = 1 and u = 1 / q; smaller gains raise u and widen the
    // band: 6 dB with d = 0.70 gives about 2.63 / q.
    const double t = std::pow(10.0, (a - e) / 20);
    const double u = 1 / (q * std::pow(t, d));
    const double w = std::pow(10.0, a / 20);
    const double B = std::tan(kPi * f / fs);
    const double D = B * B + 1;
    const double E = B * B - 1;
    const double F = B * u;
    ChStripCoefficients c;
    if (gainDb >= 0) {
        const double n = F + 1 + B * B;
        c.b0 = (D + F * w) / n;
        c.b1 = 2 * E / n;
        c.b2 = (D - F * w) / n;
        c.a1 = -2 * E / n;
        c.a2 = (F - D) / n;
    } else {
        // F and F * w trade places between numerator and denominator, so a cut inverts the equal
        // boost.
        const double n = B * w * u + 1 + B * B;
        c.b0 = (D + F) / n;
        c.b1 = 2 * E / n;
        c.b2 = (D - F) / n;
        c.a1 = -2 * E / n;
        c.a2 = (F * w - D) / n;
    }
    return c;
}

double MagnitudeDb(const ChStripCoefficients& c, double f, double fs) {
    const double w = 2 * kPi * f / fs;
    const double c1 = std::cos(w), s1 = std::sin(w), c2 = std::cos(2 * w), s2 = std::sin(2 * w);
    const double nr = c.b0 + c.b1 * c1 + c.b2 * c2, ni = -(c.b1 * s1 + c.b2 * s2);
    // Run adds the feedback terms, so the denominator is 1 - a1 z^-1 - a2 z^-2.
    const double dr = 1 - c.a1 * c1 - c.a2 * c2, di = c.a1 * s1 + c.a2 * s2;
    const double h2 = (nr * nr + ni * ni) / (dr * dr + di * di);
    // The negated test also sends NaN to -100.
    if (!(h2 > 0)) return -100.0;
    return 10 * std::log10(h2);
}

// The weight table's room is taken here: a rate change may come from the process thread.
ChStripEqBand::ChStripEqBand() { mWeights.reserve(kMaxWeightTable); }

bool ChStripEqBand::IsStateFinite() const {
    using wmq::NonFiniteProbe;
    const double live = NonFiniteProbe(mLive.x1) + NonFiniteProbe(mLive.x2) + NonFiniteProbe(mLive.y1) +
                        NonFiniteProbe(mLive.y2);
    const double outgoing = NonFiniteProbe(mOutgoing.x1) + NonFiniteProbe(mOutgoing.x2) +
                            NonFiniteProbe(mOutgoing.y1) + NonFiniteProbe(mOutgoing.y2);
    return live + outgoing == 0.0;
}

void ChStripEqBand::SetSampleRate(double fs) {
    mChangePending = false;
    mLength = fs * 10 / 1000;
    // One step past the end means no fade is running: 44100 Hz gives length 441 and counter 442.
    mCounter = int32_t(mLength) + 1;
    mWeights.clear();
    if (int32_t(mLength) <= kMaxWeightTable) {
        for (int32_t k = 0; k < int32_t(mLength); ++k) mWeights.push_back(CrossfadeWeight(k));
    }
    mLive = {};
    mOutgoing = {};
    mCurrent = mTarget;
    mOld = mTarget;
}

// The order matters: mCurrent and mLive must move to the outgoing side before they are replaced.
// The new section starts from a zeroed state.
void ChStripEqBand::StartCrossfade() {
    mOld = mCurrent;
    mCurrent = mTarget;
    mOutgoing = mLive;
    mLive = {};
    mChangePending = false;
    mCounter = 0;
}

void ChStripEqBand::ProcessBlock(double* y, int32_t n) {
    for (int32_t i = 0; i < n;) {
        // Checked again after each part of the block. With length 441, counter 400 and 64 samples,
        // 41 finish the fade; the other 23 start a pending change or run the steady section.
        if (mChangePending && mCounter >= int32_t(mLength)) StartCrossfade();
        const int32_t length = int32_t(mLength);
        if (mCounter < length) {
            // CrossfadeSample up to the end of the fade or of the block.
            const int32_t end = length - mCounter < n - i ? i + (length - mCounter) : n;
            const ChStripCoefficients current = mCurrent, old = mOld;
            State live = mLive, outgoing = mOutgoing;
            int32_t counter = mCounter;
            const double* weights = mWeights.empty() ? nullptr : mWeights.data();
            for (; i < end; ++i) {
                const double w = weights ? weights[counter] : CrossfadeWeight(counter);
                const double yc = Run(current, live, y[i]);
                const double yo = Run(old, outgoing, y[i]);
                ++counter;
                y[i] = (1 - w) * yo + w * yc;
            }
            mLive = live;
            mOutgoing = outgoing;
            mCounter = counter;
        } else {
            const ChStripCoefficients c = mTarget;
            State s = mLive;
            for (; i < n; ++i) y[i] = Run(c, s, y[i]);
            mLive = s;
        }
    }
}

// Logistic curve centred on half the length: about 0.0067 at step 0 and 0.993 at step 440 of 441.
double ChStripEqBand::CrossfadeWeight(int32_t counter) const {
    const double n = counter;
    return 1 / (std::exp(-10 * (n - mLength / 2) / mLength) + 1);
}

// Needs mCounter below int32_t(mLength), since it indexes the table.
double ChStripEqBand::CrossfadeSample(double x) {
    const double w = mWeights.empty() ? CrossfadeWeight(mCounter) : mWeights[std::size_t(mCounter)];
    const double yc = Run(mCurrent, mLive, x);
    const double yo = Run(mOld, mOutgoing, x);
    ++mCounter;
    return (1 - w) * yo + w * yc;
}

}  // namespace chstrip
