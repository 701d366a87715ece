// Butterworth and Chebyshev type I / II designs of ZFilterCascade: analogue prototypes,
// band transforms and the bilinear transform with pre-warping.
#include "wmq/dsp/filter_cascade.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace wmq {

namespace {


// Turns an order, edge frequencies and a ripple or attenuation parameter into the section
// coefficients of a cascade. The public methods only pick the kind, the band type and the
// parameter; DesignLowHigh or DesignBand does the work. Both call PrepareOrder first, build a
// Prototype whose edge lies at 1 rad/s, then move its pole pairs one by one to the warped edges
// and hand each result to SetPoleSection. An odd order leaves one real pole, which is set last.
enum Kind { kButterworth = 0, kChebyshev1 = 1, kChebyshev2 = 2 };

// One conjugate pole pair of the normalised prototype: s^2 + alpha s + beta. For type II,
// alpha/beta belong to the reciprocal pole; sigma and p2 = |p|^2 to the type I pole it comes
// from, cos2 = cos^2(phi) places the zeros at +-j/cos(phi).
struct PrototypePair {
    double alpha, beta, sigma, p2, cos2;
};

struct Prototype {
    int n = 0;
    int kind = kButterworth;
    int pairs = 0;
    bool odd = false;
    double mu = 0;
    double realPole = 0;   // s0
    double evenGain = 1;   // type I, even n: 1/sqrt(1 + eps^2)

    // k must be below pairs. For Chebyshev this keeps phi below pi/2, so cos2 never reaches 0 and
    // the type II designs can divide by it.
    PrototypePair Pair(int k) const {
        if (kind == kButterworth) {
            // theta lies between pi/2 and pi, which puts the poles in the left half-plane: n = 2,
            // k = 0 gives 3 pi / 4 and alpha = 1.414.
            const double theta = std::numbers::pi * (n + 1 + 2 * k) / (2.0 * n);
            return {-2.0 * std::cos(theta), 1.0, std::cos(theta), 1.0, 0.0};
        }
        const double phi = (2 * k + 1) * std::numbers::pi / (2.0 * n);
        const double sigma = -std::sinh(mu) * std::sin(phi);
        const double omega = std::cosh(mu) * std::cos(phi);
        const double p2 = sigma * sigma + omega * omega;
        const double c = std::cos(phi);
        if (kind == kChebyshev1) return {-2.0 * sigma, p2, sigma, p2, c * c};
        // 1/p has the real part sigma / p2 and the squared magnitude 1 / p2.
        return {-2.0 * sigma / p2, 1.0 / p2, sigma, p2, c * c};
    }
};

Prototype MakePrototype(int n, int kind, double param) {
    Prototype p;
    p.n = n;
    p.kind = kind;
    p.pairs = n / 2;
    p.odd = (n % 2) != 0;
    if (kind == kButterworth) {
        p.realPole = 1.0;
    } else if (kind == kChebyshev1) {
        // param is the pass-band ripple in dB and must be above 0, since eps is a divisor below. 3
        // dB gives eps = 0.998 and evenGain = 0.708.
        const double eps = std::sqrt(std::pow(10.0, param / 10.0) - 1.0);
        p.mu = std::log(1.0 / eps + std::sqrt(1.0 / (eps * eps) + 1.0)) / n;
        p.evenGain = 1.0 / std::sqrt(1.0 + eps * eps);
        p.realPole = std::sinh(p.mu);
    } else {
        // param lowers the attenuation from 96 dB in tenths of a dB: 360 gives 60 dB and an eps2
        // of about 1000. It must stay below 960, where mu would reach 0 and realPole would be
        // infinite.
        const double atten = 96.0 - param / 10.0;
        const double eps2 = std::sqrt(std::pow(10.0, atten / 10.0) - 1.0);
        p.mu = std::log(eps2 + std::sqrt(eps2 * eps2 + 1.0)) / n;
        p.realPole = 1.0 / std::sinh(p.mu);
    }
    return p;
}

struct PoleTerms {
    double a, b;
};

// Band transform of the pair s^2 + a s + b into two sections' pole terms.
void SplitBandPoles(double a, double b, double k1, double k2, PoleTerms& first,
                    PoleTerms& second) {
    // k0 is scaled out, so the band centre is 1 and each prototype pole p becomes the two roots of
    // s^2 - w p s + 1. This needs 0 < k1 < k2, and 4b > a^2 so that the pair is complex.
    const double k0 = std::sqrt(k1 * k2);
    const double w = (k2 - k1) / k0;
    const double g = w * a / 2.0;
    const double l = w * std::sqrt(4.0 * b - a * a) / 2.0;
    const double m = l * l + 4.0 - g * g;
    // w p is -g + j l. The square root of (w p)^2 - 4 is taken in real arithmetic: r is the size
    // of its imaginary part, l g / r that of its real part.
    const double o = std::sqrt(g * g * l * l + m * m / 4.0);
    const double r = std::sqrt(o + m / 2.0);
    const double t = g + l * g / r;
    // The two roots multiply to 1, so first lies above the band centre, second below it, and
    // first.b * second.b is (k1 k2)^2.
    first = {t * k0, k0 * k0 * ((r + l) * (r + l) + t * t) / 4.0};
    const double h = g - l * g / r;
    second = {h * k0, k0 * k0 * ((l - r) * (l - r) + h * h) / 4.0};
}

// Band transform of the zero pair s^2 + c into two squared zero frequencies.
void SplitBandZeros(double k1, double k2, double c, double& z1, double& z2) {
    // With s^2 = -z the zeros solve z^2 - (2 k1 k2 + c w^2) z + (k1 k2)^2 = 0. z1 is the larger
    // root and so joins the upper poles. For k1 = 0.5, k2 = 2, c = 1: h = 1.667, q = 1, u = 1.333,
    // v = 0.333, hence z1 = 4 and z2 = 0.25, the squared edges.
    const double w = k2 - k1;
    const double d = 2.0 * k1 * k2 / (w * w);
    const double e = d + c;
    const double q = std::sqrt(e - d);
    const double h = std::sqrt(d + e);
    const double u = (h + q) / 2.0;
    const double v = (h - q) / 2.0;
    z1 = u * k1 * k2 / v;
    z2 = v * k1 * k2 / u;
}

}  // namespace

void ZFilterCascade::DesignLowHigh(int32_t n, double f, double fs, int kind, bool highPass,
                                   double param) {
    PrepareOrder(n);
    if (n < 1) return;
    const Prototype proto = MakePrototype(n, kind, param);
    // The bilinear transform bends frequency by a tangent, so an edge placed at this k comes out
    // at exactly f. f = fs / 4 gives k = 1.
    const double k = std::tan(std::numbers::pi * f / fs), k2 = k * k;
    for (int i = 0; i < proto.pairs; ++i) {
        const PrototypePair q = proto.Pair(i);
        // The even-order gain belongs to the whole cascade, so just one section carries it.
        double scale = (kind == kChebyshev1 && i == 0 && !proto.odd) ? proto.evenGain : 1.0;
        if (kind == kChebyshev2) {
            if (!highPass) {
                const double z = k2 / q.cos2;
                // Brings the section's gain at DC to 1, cancelling the constant terms of the zero
                // and pole pairs.
                scale *= q.cos2 / q.p2;
                SetPoleSection(i, q.alpha * k, q.beta * k2, scale * (1.0 + z),
                               scale * 2.0 * (z - 1.0), scale * (1.0 + z));
            } else {
                // High pass swaps s for 1/s: alpha / beta becomes -2 sigma, 1 / beta becomes p2,
                // and the zeros move from above the edge to below it.
                const double z = k2 * q.cos2;
                SetPoleSection(i, -2.0 * q.sigma * k, q.p2 * k2, 1.0 + z, 2.0 * (z - 1.0),
                               1.0 + z);
            }
        } else if (!highPass) {
            const double g = scale * q.beta * k2;
            SetPoleSection(i, q.alpha * k, q.beta * k2, g, 2.0 * g, g);
        } else {
            SetPoleSection(i, q.alpha * k / q.beta, k2 / q.beta, scale, -2.0 * scale, scale);
        }
    }
    if (proto.odd) {
        const double v = highPass ? k / proto.realPole : k * proto.realPole;
        // A first-order low pass at f = fs / 4 with realPole 1 has v = 1, which gives the
        // coefficients 0.5, 0.5 and 0.
        const double c2 = (1.0 - v) / (1.0 + v);
        if (highPass)
            SetFirstOrder(1.0 / (1.0 + v), -1.0 / (1.0 + v), c2);
        else
            SetFirstOrder(v / (1.0 + v), v / (1.0 + v), c2);
    }
}

void ZFilterCascade::DesignBand(int32_t n, double f1, double f2, double fs, int kind,
                                bool bandStop, double param) {
    // The band transform doubles the order: n = 3 fills sections 0 to 2, the last from the real
    // pole.
    PrepareOrder(2 * n);
    if (n < 1) return;
    const Prototype proto = MakePrototype(n, kind, param);
    const double k1 = std::tan(std::numbers::pi * f1 / fs), k2 = std::tan(std::numbers::pi * f2 / fs);
    const double w = k2 - k1, kk = k1 * k2;
    const int pairs = proto.pairs;
    for (int j = 0; j < pairs; ++j) {
        const PrototypePair q = proto.Pair(j);
        double a, b;
        if (kind == kChebyshev2) {
            // Band stop first turns the prototype into its high pass, then shares the band split
            // with band pass.
            a = bandStop ? -2.0 * q.sigma : q.alpha;
            b = bandStop ? q.p2 : q.beta;
        } else {
            a = bandStop ? q.alpha / q.beta : q.alpha;
            b = bandStop ? 1.0 / q.beta : q.beta;
        }
        PoleTerms first, second;
        SplitBandPoles(a, b, k1, k2, first, second);
        double n1[3], n2[3];
        if (kind == kChebyshev2) {
            double z1, z2;
            SplitBandZeros(k1, k2, bandStop ? q.cos2 : 1.0 / q.cos2, z1, z2);
            const double g = bandStop ? 1.0 : q.cos2 / q.p2;
            n1[0] = g * (1.0 + z1), n1[1] = g * 2.0 * (z1 - 1.0), n1[2] = g * (1.0 + z1);
            n2[0] = 1.0 + z2, n2[1] = 2.0 * (z2 - 1.0), n2[2] = 1.0 + z2;
        } else if (bandStop) {
            n1[0] = n2[0] = 1.0 + kk;
            n1[1] = n2[1] = 2.0 * (kk - 1.0);
            n1[2] = n2[2] = 1.0 + kk;
        } else {
            // The two zeros at DC and two at half the sample rate are dealt out evenly, 1 - z^-2
            // to each section; the gain sits in the first.
            const double g = q.beta * w * w;
            n1[0] = g, n1[1] = 0.0, n1[2] = -g;
            n2[0] = 1.0, n2[1] = 0.0, n2[2] = -1.0;
        }
        if (kind == kChebyshev1 && j == 0 && !proto.odd) {
            for (double& x : n1) x *= proto.evenGain;
        }
        SetPoleSection(2 * j, first.a, first.b, n1[0], n1[1], n1[2]);
        SetPoleSection(2 * j + 1, second.a, second.b, n2[0], n2[1], n2[2]);
    }
    if (proto.odd) {
        const double x = bandStop ? w / proto.realPole : proto.realPole * w;
        if (bandStop)
            SetPoleSection(2 * pairs, x, kk, 1.0 + kk, 2.0 * (kk - 1.0), 1.0 + kk);
        else
            SetPoleSection(2 * pairs, x, kk, x, 0.0, -x);
    }
}

void ZFilterCascade::DesignButterworthLowPass(int32_t n, double f, double fs) {
    DesignLowHigh(n, f, fs, kButterworth, false, 0.0);
}
void ZFilterCascade::DesignButterworthHighPass(int32_t n, double f, double fs) {
    DesignLowHigh(n, f, fs, kButterworth, true, 0.0);
}
void ZFilterCascade::DesignButterworthLowPass2(double f, double fs) {
    DesignButterworthLowPass(2, f, fs);
}
void ZFilterCascade::DesignButterworthHighPass2(double f, double fs) {
    DesignButterworthHighPass(2, f, fs);
}
// r comes before fs here but last in DesignLowHigh. Both are double, so a swap would still
// compile.
void ZFilterCascade::DesignChebyshev1LowPass(int32_t n, double f, double r, double fs) {
    DesignLowHigh(n, f, fs, kChebyshev1, false, r);
}
void ZFilterCascade::DesignChebyshev1HighPass(int32_t n, double f, double r, double fs) {
    DesignLowHigh(n, f, fs, kChebyshev1, true, r);
}
// p is not in dB: MakePrototype reads it as tenths of a dB below 96, so a larger p means less
// attenuation.
void ZFilterCascade::DesignChebyshev2LowPass(int32_t n, double f, double p, double fs) {
    DesignLowHigh(n, f, fs, kChebyshev2, false, p);
}
void ZFilterCascade::DesignChebyshev2HighPass(int32_t n, double f, double p, double fs) {
    DesignLowHigh(n, f, fs, kChebyshev2, true, p);
}
void ZFilterCascade::DesignButterworthBandPass(int32_t n, double f1, double f2, double fs) {
    DesignBand(n, f1, f2, fs, kButterworth, false, 0.0);
}
void ZFilterCascade::DesignButterworthBandStop(int32_t n, double f1, double f2, double fs) {
    DesignBand(n, f1, f2, fs, kButterworth, true, 0.0);
}
void ZFilterCascade::DesignChebyshev1BandPass(int32_t n, double f1, double f2, double r,
                                              double fs) {
    DesignBand(n, f1, f2, fs, kChebyshev1, false, r);
}
void ZFilterCascade::DesignChebyshev1BandStop(int32_t n, double f1, double f2, double r,
                                              double fs) {
    DesignBand(n, f1, f2, fs, kChebyshev1, true, r);
}
void ZFilterCascade::DesignChebyshev2BandPass(int32_t n, double f1, double f2, double p,
                                              double fs) {
    DesignBand(n, f1, f2, fs, kChebyshev2, false, p);
}
void ZFilterCascade::DesignChebyshev2BandStop(int32_t n, double f1, double f2, double p,
                                              double fs) {
    DesignBand(n, f1, f2, fs, kChebyshev2, true, p);
}

}  // namespace wmq
