/*
 * Turns corner frequencies, decibel gains, Q values and shaper tables into the coefficients that
 * the amp's filters and stages run on. Feedback terms A1 and A2 are stored with the sign that is
 * added, as in y = b0 x + b1 x1 + b2 x2 + A1 y1 + A2 y2. Bilinear sections start from Prewarp and
 * meet in DesignFilter, on which the typed, composite and cabinet designs build; one-pole
 * coefficients come from onePoleCoefficient instead. The shaper stages first find a working point
 * on their table and divide its slope out of the gain. Nothing is kept between calls: results
 * depend on the arguments and go to the return value or the record passed in.
 */
#include "ampsim/dsp/designers.h"

#include <algorithm>
#include <cmath>

namespace ampsim {

namespace {

constexpr double kRate44 = 44100.0;
constexpr double kMatchLimitHz = 11025.0;  // one-pole matching stays at or below fs44/4

// Corner term of the bilinear transform. The frequency is held first because the tangent grows
// without bound towards fs/2 and is negative just beyond it.
double Prewarp(double fs, double f) { return std::tan(kPiF * HeldDesignFrequency(fs, f) / fs); }

// Amplitude decibels: 20 dB gives 10, -20 dB gives 0.1.
double DbToGain(double dB) { return std::pow(10.0, dB / 20.0); }

Section Identity() { return {1.0, 0.0, 0.0, 0.0, 0.0}; }

// The feedback terms shrink too, so the section has its designed response only where its output
// sum is multiplied by 1/factor before it is fed back.
Section Scaled(Section s, double factor) {
    s.b0 *= factor, s.b1 *= factor, s.b2 *= factor, s.A1 *= factor, s.A2 *= factor;
    return s;
}

// Only the numerator is divided by d here; a1 and a2 must arrive already divided and with the sign
// of added feedback.
Section FromNd(double n0, double n1, double n2, double d, double a1, double a2) {
    return {n0 / d, n1 / d, n2 / d, a1, a2};
}

// Second-order shelves with corner term m; G = 10^(|dB|/20), boost when dB >= 0.
Section LowShelf2(double m, double q, double dB) {
    // The gain comes from |dB|, so g >= 1 in both branches. The cut is the boost with numerator
    // and denominator exchanged, which makes +6 dB followed by -6 dB at the same m and q cancel
    // exactly. At DC the boost's terms sum to 4gr over 4r, a gain of g; at fs/2 they give 4 over
    // 4, a gain of 1.
    const double g = DbToGain(std::fabs(dB)), s = std::sqrt(g), r = m * m;
    if (dB >= 0) {
        const double d = 1 + m / q + r;
        return FromNd(1 + s * m / q + g * r, -2 * (1 - g * r), 1 - s * m / q + g * r, d,
                      2 * (1 - r) / d, -(1 - m / q + r) / d);
    }
    const double d = 1 + s * m / q + g * r;
    return FromNd(1 + m / q + r, -2 * (1 - r), 1 - m / q + r, d, 2 * (1 - g * r) / d,
                  -(1 - s * m / q + g * r) / d);
}

Section HighShelf2(double m, double q, double dB) {
    // Mirror of LowShelf2: g weights the constant terms instead of r, so the gain is 1 at DC and g
    // at fs/2 (1/g for a cut).
    const double g = DbToGain(std::fabs(dB)), s = std::sqrt(g), r = m * m;
    if (dB >= 0) {
        const double d = 1 + m / q + r;
        return FromNd(g + s * m / q + r, -2 * (g - r), g - s * m / q + r, d, 2 * (1 - r) / d,
                      -(1 - m / q + r) / d);
    }
    const double d = g + s * m / q + r;
    return FromNd(1 + m / q + r, -2 * (1 - r), 1 - m / q + r, d, 2 * (g - r) / d,
                  -(g - s * m / q + r) / d);
}

Section FirstOrder(double b0, double b1, double a1) { return {b0, b1, 0.0, a1, 0.0}; }

// k is the prewarped corner. The two variants of each shelf differ in the side of k on which the
// slope lies: kKindLowShelf and kKindHighShelfB spread it from k up to k g, kKindHighShelf and
// kKindLowShelfB from k / g up to k. Boost and cut of one kind are reciprocal.
Section DesignFirstOrderKind(int kind, double k, double dB) {
    const double g = DbToGain(std::fabs(dB));
    switch (kind) {
    case kKindLowPass:
        return FirstOrder(k / (1 + k), k / (1 + k), (1 - k) / (1 + k));
    case kKindHighPass:
        return FirstOrder(1 / (1 + k), -1 / (1 + k), (1 - k) / (1 + k));
    case kKindLowShelf:
        if (dB == 0) return Identity();
        if (dB > 0)
            return FirstOrder((1 + k * g) / (1 + k), -(1 - k * g) / (1 + k), (1 - k) / (1 + k));
        return FirstOrder((1 + k) / (1 + k * g), -(1 - k) / (1 + k * g),
                          (1 - k * g) / (1 + k * g));
    case kKindHighShelf: {
        if (dB == 0) return Identity();
        // Signed gain, unlike g: below 1 for a cut, which moves the pole down to k v while the
        // zero stays at k.
        const double v = DbToGain(dB);
        if (dB > 0)
            return FirstOrder((k + v) / (1 + k), -(v - k) / (1 + k), (1 - k) / (1 + k));
        const double kv = k * v;
        return FirstOrder((1 + k) * v / (1 + kv), -(1 - k) * v / (1 + kv), (1 - kv) / (1 + kv));
    }
    case kKindLowShelfB: {
        // Signed here too: a boost puts the pole at k / v and the zero at k, a cut the pole at k
        // and the zero at k v.
        const double v = DbToGain(dB);
        if (dB >= 0)
            return FirstOrder((1 + k) * v / (k + v), -(1 - k) * v / (k + v), (v - k) / (k + v));
        return FirstOrder((1 + k * v) / (1 + k), -(1 - k * v) / (1 + k), (1 - k) / (1 + k));
    }
    case kKindHighShelfB:
        if (dB >= 0)
            return FirstOrder((1 + k) * g / (1 + k * g), -(1 - k) * g / (1 + k * g),
                              (1 - k * g) / (1 + k * g));
        return FirstOrder((1 + k * g) / (g * (1 + k)), -(1 - k * g) / (g * (1 + k)),
                          (1 - k) / (1 + k));
    // Peaking has no first-order form; DesignFilter picks it out before coming here.
    default:
        return Identity();
    }
}

Section DesignSecondOrderKind(int kind, double k, double q, double dB) {
    const double k2 = k * k;
    const double d = 1 + k / q + k2;
    switch (kind) {
    case kKindLowPass:
        return {k2 / d, 2 * k2 / d, k2 / d, 2 * (1 - k2) / d, -(1 - k / q + k2) / d};
    case kKindHighPass:
        return {1 / d, -2 / d, 1 / d, 2 * (1 - k2) / d, -(1 - k / q + k2) / d};
    case kKindLowShelf:
        return LowShelf2(k, q, dB);
    case kKindHighShelf:
        return HighShelf2(k, q, dB);
    case kKindLowShelfB:
        // LowShelf2 spreads its slope from m up to m sqrt(g). Dividing k by sqrt(g) first makes
        // the slope end at k instead: at 12 dB the factor is 10^-0.3, about 0.5.
        return LowShelf2(k * std::pow(10.0, -std::fabs(dB) / 40.0), q, dB);
    case kKindHighShelfB:
        // The opposite move: HighShelf2's slope runs from m / sqrt(g) up to m, so raising m by
        // sqrt(g) makes it start at k.
        return HighShelf2(k * std::pow(10.0, std::fabs(dB) / 40.0), q, dB);
    default:
        return Identity();
    }
}

// The gain multiplies only the k / q term, which vanishes from the sums at DC and fs/2, so both
// ends stay at 1 and the centre reaches g. A cut exchanges numerator and denominator and is the
// exact inverse of the boost.
Section Peaking(double k, double q, double dB) {
    const double g = DbToGain(std::fabs(dB)), k2 = k * k;
    if (dB >= 0) {
        const double d = 1 + k / q + k2;
        return {(1 + g * k / q + k2) / d, -2 * (1 - k2) / d, (1 - g * k / q + k2) / d,
                2 * (1 - k2) / d, -(1 - k / q + k2) / d};
    }
    const double d = 1 + g * k / q + k2;
    return {(1 + k / q + k2) / d, -2 * (1 - k2) / d, (1 - k / q + k2) / d, 2 * (1 - k2) / d,
            -(1 - g * k / q + k2) / d};
}

}  // namespace

// Only the upper end is limited; lower values pass unchanged.
double HeldDesignFrequency(double fs, double f) {
    const double limit = kHeldDesignFraction * fs;
    return f > limit ? limit : f;
}

// --- one-pole family ------------------------------------------------------------------------

double onePoleCoefficient(double fs, double f) {
    // The 44.1 kHz coefficient is the reference for every rate. Other rates get the coefficient
    // whose magnitude at fc equals that of the 44.1 kHz filter: 1000 Hz gives 0.1328 at 44.1 kHz
    // and 0.0634 at 96 kHz.
    const double a44 = 1 - std::exp(-2 * kPiF * f / kRate44);
    if (std::llround(fs) == 44100) return a44;
    // Only the matching point is limited; a44 keeps the requested f, so a corner above 11025 Hz
    // still changes the result.
    const double fc = HeldDesignFrequency(fs, std::min(f, kMatchLimitHz));
    const double c44 = std::cos(2 * kPiF * fc / kRate44);
    const double c = std::cos(2 * kPiF * fc / fs);
    // Squared magnitude of the 44.1 kHz one-pole at fc.
    const double p = a44 * a44 / (2 * (1 - c44) * (1 - a44) + a44 * a44);
    // Setting a^2 / (2 (1 - c)(1 - a) + a^2) equal to p gives l a^2 + h a + (2 - 2c) = 0.
    const double h = 2 * (c - 1);
    const double l = 1 - 1 / p;
    // With p below 1, l is negative and the roots have opposite signs; subtracting the square root
    // selects the positive one.
    return (-h - std::sqrt(h * h - 4 * l * (2 - 2 * c))) / (2 * l);
}

double DesignOnePole(double fs, double f) { return onePoleCoefficient(fs, f); }

double DesignOnePoleDouble(double fs, double f) { return 2 * onePoleCoefficient(fs, f); }

// The second value is what f2 adds to the first coefficient before its doubling. It is floored at
// 0, so an f2 at or below f1 adds nothing rather than turning negative.
OnePolePair DesignOnePolePair(double fs, double f1, double f2) {
    const double a1 = onePoleCoefficient(fs, f1);
    return {2 * a1, std::max(0.0, onePoleCoefficient(fs, f2) - a1)};
}

// One minus the bilinear pole (1 - k) / (1 + k): k = 0.1 gives 0.182 for a pole at 0.818.
double DesignHighpassCoefficient(double fs, double f) {
    const double k = Prewarp(fs, f);
    return 2 * k / (1 + k);
}

double DesignAllpassCoefficient(double fs, double f) {
    const double k = Prewarp(fs, f);
    return (1 - k) / (1 + k);
}

TwoCoefficients DesignInputHighpass(double fs, double f, double gain) {
    // 1 - e / 2 equals 1 / (1 + k), the b0 of the first-order high-pass, so the gain goes on that
    // value alone and e still describes the pole.
    const double e = DesignHighpassCoefficient(fs, f);
    return {(1 - e / 2) * gain, e};
}

TwoCoefficients DesignLowShelfCoefficients(double fs, double f, double dB, int mode) {
    const double g = DbToGain(dB);
    double k = Prewarp(fs, f);
    // A boost lowers the pole corner by g and a cut leaves it at k, the same poles as the
    // first-order kKindLowShelfB.
    if (dB >= 0) k /= g;
    // The shelf's added part, negative for a cut. For g = 2 it is 0.5 in mode 0, 0.25 in mode 1
    // and 0 in any other mode.
    const double k1 = mode == 0 ? (g - 1) / 2 : mode == 1 ? (g - 1) / 4 : 0.0;
    return {2 * k / (k + 1), k1};
}

// w is in radians per second and must be above 0, since at 0 q becomes 0/0. The pole is the analog
// one, exp(-w / fs). The zero is placed so that the response at fs/2 equals e, the analog
// magnitude at 0.85 of that frequency, while b0 + b1 = (1 - p) gain keeps the DC gain at exactly
// gain.
Section DesignMatchedOnePole(double fs, double w, double gain) {
    const double wn = 0.85 * kPiF * fs;
    const double e = std::sqrt(w * w / (wn * wn + w * w));
    const double p = std::exp(-w / fs);
    const double q = (p + 1) * (e / 2) / (1 - p);
    return {(q + 0.5) * (1 - p) * gain, (0.5 - q) * (1 - p) * gain, 0.0, p, 0.0};
}

Section DesignMatchedOnePoleScaled(double fs, double f, double gain, int shift) {
    Section s = DesignMatchedOnePole(fs, 2 * kPiF * f, gain);
    const double factor = std::ldexp(1.0, -shift);
    // b2 and A2 are 0 in this design, so scaling three terms scales the whole section.
    s.b0 *= factor, s.b1 *= factor, s.A1 *= factor;
    return s;
}

TwoCoefficients DesignMatchedLowpass(double fs, double f) {
    const Section s = DesignMatchedOnePole(fs, 2 * kPiF * f, 1.0);
    const double p = s.A1;
    // At unit gain b0 + b1 = 1 - p, so the second value is b1's share of that sum and b0's share
    // is one minus it.
    return {1 - p, s.b1 / (1 - p)};
}

// Follows the analog response d (s + c w) / (s + w): gain d c at DC, tending to d at high
// frequencies. With c = 1 the pole and zero cancel and the gain is d throughout.
Section DesignFirstOrderShelf(double fs, double w, double c, double d) {
    const double e = 1 / c;
    double f, wn;
    // For c < 1 the inverse shelf is designed, with its pole at w c, and the last step exchanges
    // pole and zero. Either way f is at most 1, so the magnitude g below is too.
    if (e > 1) {
        f = c;
        w = w * c;
        wn = 0.85 * kPiF * fs;
    } else {
        f = e;
        wn = 0.9 * kPiF * fs;
    }
    // Analog magnitude at wn of a shelf that goes from 1 at DC to f. Dividing g - 1 by h makes the
    // digital response equal this magnitude at fs/2 without moving the DC gain.
    double g = std::sqrt((f * f * wn * wn + w * w) / (wn * wn + w * w));
    const double h = 1 + w / (2 * fs);
    const double l = (1 - w / (2 * fs)) / h;
    const double gain = d * c;
    g = (g - 1) / h;
    const double m = g + 1;
    if (e > 1) return {gain / m, -l * gain / m, 0.0, (l + g) / m, 0.0};
    return {m * gain, -(l + g) * gain, 0.0, l, 0.0};
}

FirstOrderSection SplitFirstOrderCoefficients(const FirstOrderCoefficients& c) {
    // b0 + b1 is the numerator at DC and A1 - 1 the negated denominator there, so the DC gain is
    // minus the second value over the third.
    return {c.b0, c.b0 + c.b1, c.A1 - 1};
}

// --- second-order family --------------------------------------------------------------------

Section DesignFilter(double fs, const FilterRequest& r) {
    const double k = Prewarp(fs, r.f);
    Section s;
    // Peaking is tested first and is second order whatever r.secondOrder says. The first-order
    // kinds ignore q.
    if (r.kind == kKindPeaking)
        s = Peaking(k, r.q, r.dB);
    else if (r.secondOrder)
        s = DesignSecondOrderKind(r.kind, k, r.q, r.dB);
    else
        s = DesignFirstOrderKind(r.kind, k, r.dB);
    // Only the numerator is scaled, so r.scale changes the level and leaves the poles alone.
    s.b0 *= r.scale, s.b1 *= r.scale, s.b2 *= r.scale;
    return s;
}

Section DesignFilterStageByType(int type, double fs, double f, double dB, double q,
                                double scale, int shift) {
    int16_t kind;
    // Types 2 to 6 are first order and 8 to 12 the same kinds in second order. Types without a
    // case are low-pass, their order still set by type > 6: type 1 is first order, type 7 second.
    switch (type) {
    case 2: case 8: kind = kKindHighPass; break;
    case 3: case 9: kind = kKindLowShelf; break;
    case 4: case 10: kind = kKindHighShelf; break;
    case 5: case 11: kind = kKindLowShelfB; break;
    case 6: case 12: kind = kKindHighShelfB; break;
    case 13: kind = kKindPeaking; break;
    default: kind = kKindLowPass; break;
    }
    const FilterRequest r{kind, static_cast<int16_t>(type > 6 ? 1 : 0), f, dB, q, scale};
    return Scaled(DesignFilter(fs, r), std::ldexp(1.0, -shift));
}

Section DesignHighpass2(double fs, double f, double q) {
    return DesignFilter(fs, {kKindHighPass, 1, f, 0.0, q, 1.0});
}

Section DesignCompositeFilterStage(double fs, const CompositeSpec& spec, double gain,
                                   int shift) {
    Section s;
    // One second-order section here, otherwise two first-order requests merged into one. The
    // spec's fields change meaning with the path: extra is a constant or the second filter's
    // scale, and dB2 is a plain constant in the parallel high-pass case but decibels in the
    // two-filter path.
    if (spec.kind1 == kKindPeaking || spec.mode == 1) {
        s = DesignFilter(fs, {spec.kind1, 1, spec.f, spec.dB, spec.q, spec.scale});
        if (spec.combine == 1) {
            if (spec.kind2 == 0) {
                // Add the constant "extra" to the response.
                const double e = spec.extra;
                // Adding e to B / A gives (B + e A) / A; the minus signs below come from the
                // feedback convention, A = 1 - A1 z^-1 - A2 z^-2.
                s.b0 += e;
                s.b1 -= e * s.A1;
                s.b2 -= e * s.A2;
            } else if (spec.kind1 == kKindLowPass && spec.kind2 == kKindHighPass) {
                // Parallel high-pass on the same poles plus the constant dB2.
                const Section h =
                    DesignFilter(fs, {kKindHighPass, 1, spec.f, spec.dB, spec.q, spec.extra});
                const double c = spec.dB2;
                s.b0 = s.b0 + h.b0 + c;
                s.b1 = s.b1 + h.b1 - c * s.A1;
                s.b2 = s.b2 + h.b2 - c * s.A2;
            }
        }
    } else {
        const Section a = DesignFilter(fs, {spec.kind1, 0, spec.f, spec.dB, spec.q, spec.scale});
        const Section b = DesignFilter(fs, {spec.kind2, 0, spec.f2, spec.dB2, 1.0, spec.extra});
        // Any nonzero combine sums the two filters, each numerator multiplied by the other's
        // denominator; 0 puts them in series. The single-section path reacts only to the value 1.
        if (spec.combine != 0) {
            s.b0 = a.b0 + b.b0;
            s.b1 = a.b1 + b.b1 - b.A1 * a.b0 - a.A1 * b.b0;
            s.b2 = -(b.A1 * a.b1 + a.A1 * b.b1);
        } else {
            s.b0 = a.b0 * b.b0;
            s.b1 = b.b1 * a.b0 + a.b1 * b.b0;
            s.b2 = a.b1 * b.b1;
        }
        // Both arrangements share the denominator (1 - a.A1 z^-1)(1 - b.A1 z^-1), hence the minus
        // sign in A2.
        s.A1 = a.A1 + b.A1;
        s.A2 = -a.A1 * b.A1;
    }
    // The gain belongs to the numerator only, while the shift scales all five terms alike.
    const double factor = std::ldexp(1.0, -shift);
    s.b0 *= gain * factor, s.b1 *= gain * factor, s.b2 *= gain * factor;
    s.A1 *= factor, s.A2 *= factor;
    return s;
}

void DesignCabinetStage(double fs, const CabinetEntry& entry, double tapGainControl,
                        CabinetStage& record) {
    // Adding 0.5 before truncation rounds to the nearest sample: 2.5 ms at 44100 Hz is 110.25 and
    // gives 110.
    record.t1 = static_cast<int32_t>(entry.tap1Ms * fs / 1000 + 0.5);
    record.t2 = static_cast<int32_t>(entry.tap2Ms * fs / 1000 + 0.5);
    if (entry.lowPassHz <= 0) {
        // A one-sample delay; b2 is left as it was.
        record.b0 = 0;
        // A unit tap in the quarter scale that the low-pass branch and the two composite sections
        // (shift 2) also use.
        record.b1 = 0.25;
        record.A1 = record.A2 = 0;
    } else {
        const Section s = Scaled(
            DesignFilter(fs, {kKindLowPass, 1, entry.lowPassHz, 0.0, entry.lowPassQ,
                              entry.lowPassScale}),
            0.25);
        record.b0 = s.b0, record.b1 = s.b1, record.b2 = s.b2, record.A1 = s.A1, record.A2 = s.A2;
    }
    const Section d = DesignCompositeFilterStage(fs, entry.first, 1.0, 2);
    const Section e = DesignCompositeFilterStage(fs, entry.second, 1.0, 2);
    record.d[0] = d.b0, record.d[1] = d.b1, record.d[2] = d.b2, record.d[3] = d.A1,
    record.d[4] = d.A2;
    record.e[0] = e.b0, record.e[1] = e.b1, record.e[2] = e.b2, record.e[3] = e.A1,
    record.e[4] = e.A2;
    record.r = 0.5 / entry.lowCutQ;
    record.F = onePoleCoefficient(fs, entry.lowCutHz);
    record.L = onePoleCoefficient(fs, entry.reflectionHz);
    record.D = 0.5 * entry.directGain;
    // T is set through the same function that serves a later change of the control, so both use
    // one formula.
    SetCabinetTapGain(entry, tapGainControl, record);
}

// Writes T alone, so the control can move without redesigning the filters or delays.
void SetCabinetTapGain(const CabinetEntry& entry, double tapGainControl, CabinetStage& record) {
    record.T = tapGainControl * entry.tapGain * 0.25;
}

// --- table-driven amplifier stages ----------------------------------------------------------

namespace {

struct OperatingPoint {
    int32_t r;
    double slope;  // e / 512
};

// Finds the table entry nearest to beta and the slope there. Rounding comes before the centre is
// added, so halves are symmetric: 2.5 steps become 3 and -2.5 become -3.
OperatingPoint FindOperatingPoint(const int16_t* t, double beta) {
    const double rounded = std::round(beta * kStageTableCentre);  // half away from zero
    // Keeping r in 1..255 lets both neighbours be read, so the table must hold at least indices 0
    // to 256.
    const double clamped = std::clamp(rounded + kStageTableCentre, 1.0, 255.0);
    const int32_t r = static_cast<int32_t>(clamped);
    const double e = static_cast<double>(t[r + 1]) - t[r - 1];
    // A flat or falling spot counts as a difference of 1, so the slope is at least 1/512 and the
    // callers can divide by it.
    return {r, (e > 0 ? e : 1.0) / 512};
}

void SetOperatingPoint(const int16_t* t, const OperatingPoint& op, double& bias,
                       double& out0, TableRecord& record) {
    // Both values come from the rounded entry r rather than from beta, so out0 is exactly the
    // table's output at bias.
    bias = (op.r - kStageTableCentre) / 32768.0;
    out0 = t[op.r] / 32768.0;
    SetTableRecord(t, kStageTableCount, kStageTableCentre, record);
}

}  // namespace

void DesignShaperStageA(double fs, const ShaperStageAParams& p, const int16_t* table,
                        ShaperStageA& out) {
    const OperatingPoint op = FindOperatingPoint(table, p.beta);
    const double a = onePoleCoefficient(fs, p.f);
    const double g = DbToGain(p.dB);
    // Solves the feedback around the shaper. 2 - l equals (1 - g)(2 - a), so at 0 dB l is 2, fb is
    // 0 and the forward gain is simply G0 / slope / 256. G0 must not be 0, as fb divides by it.
    const double l = 2 * g + a - g * a;
    out.g = 2 * g * p.G0 / l / op.slope / 256;
    out.f = a;
    out.fb = (2 - l) / (2 * g * p.G0);
    SetOperatingPoint(table, op, out.bias, out.out0, out.table);
}

void DesignShaperStageB(double fs, const ShaperStageBParams& p, const StageTable& t,
                        ShaperStageB& out) {
    const OperatingPoint op = FindOperatingPoint(t.table, p.beta);
    // Dividing by the slope takes out the table's own gain at the working point, so G0 means the
    // same for every table and beta.
    const double g0 = p.G0 / op.slope;
    out.g = g0 / 256;
    // The distance of beta from the table's betaT, halved and referred back through g0; equal
    // values give no offset.
    out.d = (p.beta - t.betaT) * 0.5 / g0;
    const double a1 = onePoleCoefficient(fs, p.f1);
    out.k1 = 2 * a1;
    out.k2 = std::max(0.0, onePoleCoefficient(fs, p.f2) - a1);
    SetOperatingPoint(t.table, op, out.bias, out.out0, out.table);
}

// Fills the same record as stage B, but k1 is given directly and k2 is a doubled one-pole
// coefficient.
void DesignShaperStageC(double fs, const ShaperStageCParams& p, const StageTable& t,
                        ShaperStageB& out) {
    const OperatingPoint op = FindOperatingPoint(t.table, p.beta);
    const double g0 = p.G0 / op.slope;
    out.g = g0 / 256;
    // A positive h only selects the derived offset; otherwise h is itself the offset, halved: -0.2
    // gives -0.1 and 0 gives none.
    out.d = p.h > 0 ? (p.beta - t.betaT) * 0.5 / g0 : p.h * 0.5;
    out.k1 = p.k;
    out.k2 = 2 * onePoleCoefficient(fs, p.f);
    SetOperatingPoint(t.table, op, out.bias, out.out0, out.table);
}

// Works without a table: r already holds the finished gains and biases, and only r[6], a
// frequency, depends on the rate. Both sides start from the same bias.
void DesignBalancedShaperStage(double fs, const double (&r)[8], BalancedShaperStage& out) {
    out.g1 = r[0] / 256;
    out.g0 = r[1] * r[0] / 256;
    out.d = r[3] / 2;
    out.k2 = r[4];
    out.k1 = r[5];
    out.k0 = 2 * onePoleCoefficient(fs, r[6]);
    out.bias1 = out.bias0 = r[2] / 256;
    out.m = r[7] / 256;
}

// The order of r differs from the eight-value form: the bias is r[1], the offset r[2] and the
// frequency r[4].
void DesignBalancedShaperStageB(double fs, const double (&r)[5], BalancedShaperStageB& out) {
    out.g = r[0] / 256;
    out.d = r[2] / 2;
    out.k1 = r[3];
    out.k2 = 2 * onePoleCoefficient(fs, r[4]);
    out.bias0 = out.bias1 = r[1] / 256;
}

void DesignEnvelopeGainStage(double fs, const EnvelopeGainParams& p, EnvelopeGainStage& out) {
    const double a = onePoleCoefficient(fs, p.f0);
    const double e = DbToGain(p.dB) - 1;
    const double h = onePoleCoefficient(fs, p.f1);
    // Common divisor of the three weights. Taken as b0, b1 and A1 of a first-order section before
    // the shift, they give a DC gain of p.w whatever dB is; at 0 dB e is 0, r is 1, and pole and
    // zero cancel.
    const double r = (1 - a) * e + 1;
    const double s = std::ldexp(1.0, -p.shift);
    out.a = a;
    out.e = e;
    out.h = h;
    out.hm1 = h - 1;
    // The cap keeps h + k at or below 1: h = 0.1 with a ratio of 20 would give 2 and is held to
    // 0.9.
    out.k = std::min(1 - h, p.ratio * h);
    out.w1 = p.w / r * s;
    out.w2 = -p.w * (1 - a) / r * s;
    out.w3 = (e + 1) * (1 - a) / r * s;
}

}  // namespace ampsim
