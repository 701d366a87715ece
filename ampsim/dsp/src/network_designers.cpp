// Passive networks of the amp engines: the three-band tone stack, the pot networks and the RC
// networks, solved into the coefficients of their per-sample stages.
#include <algorithm>
#include <cmath>

#include "ampsim/dsp/designers.h"
#include "ampsim/dsp/value_curves.h"

namespace ampsim {

// Turns the three pot positions into resistances g and b according to the topology, then solves
// the network into nine values. MapToneStackCoefficients rearranges them for the per-sample stage,
// so the order of l is a contract between the two.
ToneStackDesign DesignToneStack(double fs, const ToneStackNetwork& n,
                                const TonePositions& pos) {
    const double t = polynomialCurve(pos.treble, n.trebleTaper);
    const double d = n.treblePot * t;  // lower part of the treble pot
    const double e = n.treblePot;
    const double middlePot = n.middlePot, bassPot = n.bassPot;
    double g, b;
    switch (n.topology) {
    case 1:
        g = polynomialCurve(pos.middle, n.middleTaper) * middlePot;
        // The part of the middle pot that g does not use, middlePot - g, is in series with the
        // bass resistance.
        b = polynomialCurve(pos.bass, n.bassTaper) * bassPot + (middlePot - g);
        break;
    case 2:
        b = polynomialCurve(pos.bass, n.bassTaper) * bassPot;
        // The middle pot lies parallel to the unused part of the bass pot: with middlePot 10,
        // bassPot 100 and b 90, g is 10 * 10 / 20 = 5.
        g = middlePot * (bassPot - b) / (middlePot + (bassPot - b));
        break;
    default:
        g = polynomialCurve(pos.middle, n.middleTaper) * middlePot;
        b = polynomialCurve(pos.bass, n.bassTaper) * bassPot;
        break;
    }
    const double c1 = n.c1, c2 = n.c2, c3 = n.c3, r1 = n.r1;
    const double rr = static_cast<double>(n.r2) + r1;
    double r, q;
    if (b != 0) {
        r = 1 - std::exp(-1 / (c2 * b * fs));
        q = 1 - r / 2;
    } else {
        // Without bass resistance there is no time constant: r takes its limit of 1, and q is set
        // to 0, not the 1/2 the formula above would give.
        r = 1;
        q = 0;
    }
    const double v = 1 / (c3 * fs);
    const double w = 1 / (c2 * fs);
    const double a = v + w;
    const double bb = rr + g;
    const double c = v * b;
    const double dd = (a + b) * bb + (v * w + c);
    const double u = n.outputScale;
    const double h = std::exp(-1 / (e * c1 * fs));
    ToneStackDesign out;
    out.l[0] = u * (v * w + c) / dd;
    out.l[1] = -u * v * b / dd;
    out.l[2] = ((2 * b + a) * bb + c) / dd / 2;
    out.l[3] = -bb * b / dd / 2;
    out.l[4] = r;
    out.l[5] = q;
    out.l[6] = g / bb;
    out.l[7] = 1 - h;
    out.l[8] = (d / e) * (r1 / rr) * ((1 - h) / 2 - 1);
    return out;
}

ToneStackCoefficients MapToneStackCoefficients(const ToneStackDesign& design) {
    const double* l = design.l;
    ToneStackCoefficients c;
    // DesignToneStack halves l[2] and l[3]; the doubling here takes that out again.
    c.c[0] = 2 * l[2] - 2;
    c.c[1] = 2 * l[3] + 2 * l[2] - 1;
    c.c[2] = l[0];
    c.c[3] = 2 * l[0] + l[1];
    c.c[4] = l[0] + l[1];
    c.c[5] = l[4];
    c.c[6] = l[5];
    c.c[7] = l[6];
    c.c[8] = l[7];
    c.c[9] = l[8];
    return c;
}

namespace {

FirstOrderCoefficients ToFirstOrder(const Section& s) { return {s.b0, s.b1, s.A1}; }

}  // namespace

TwoFirstOrderSections toneStackCoefficients(double fs, const PotNetwork& net, double x) {
    const double p0 = net.p[0], p1 = net.p[1], p2 = net.p[2], p3 = net.p[3], p4 = net.p[4],
                 p5 = net.p[5];
    // The position is kept off both ends so that no resistance becomes 0.
    const double g = std::clamp(x, 1e-6, 0.999);
    double m = p3 * g;
    // p5 counts as a resistance parallel to m; 0 means that it is absent.
    if (p5 > 0) m = p5 * m / (p5 + m);
    const double t = (1 - g) * p3;
    double w = p4 * p2 * p1 * t;
    const double a = (m + p0) * w;
    double b = ((t * p1 + t * p0 + m * t) * p4 + (t + p0 + m) * (p2 * p1)) / a;
    const double u = b * b - 4 * (p1 + p0 + t + m) / a;
    w = w * m;
    const double c = x < 1e-6 ? 0.0 : w / a;
    const double d = (t * p4 + p2 * p1) * m / w;
    // e and the new b are the smaller and larger root of one quadratic, f and d - f those of the
    // other. Pairing small with small and large with large gives the two shelves.
    const double e = (b - std::sqrt(u)) / 2;
    b = b - e;
    const double f = (d - std::sqrt(d * d - 4 * m / w)) / 2;
    const double h = (d - f) / b;
    // i only divides the overall gain c between the sections, c / i and i. Its floor of 0.0009 / h
    // keeps c / i defined when c is 0; for h = 0.0005 the floor would be 1.8, so i becomes 1.
    const double i = 0.0009 / h > 1 ? 1.0 : std::max(c, 0.0009 / h);
    return {ToFirstOrder(DesignFirstOrderShelf(fs, e, f / e, c / i)),
            ToFirstOrder(DesignFirstOrderShelf(fs, b, h, i))};
}

Section DesignRcNetwork(double fs, const RcNetwork& net, double x) {
    const double q0 = net.q[0], q1 = net.q[1], q2 = net.q[2], q3 = net.q[3], q4 = net.q[4],
                 q5 = net.q[5];
    const double b = q3 * x;
    const double h = q2 * q1 * q4 * q0;
    const double l = b * q1 * q4 * q0;
    const double m = q2 * q0 * b * q4;
    const double s = q5 * q0 * b * q4 * q1 + h + l + b * q2 * q4 * q1 + m;
    const double o = (q5 * q0 * q1 + q1 * q0 + q2 * q1 + q2 * q0) / s;
    // The DC gain is the product of the last two arguments, in which x cancels; x moves only the
    // corner and the high-frequency gain. At x = 0 the terms l and m vanish, s equals h and the
    // last argument is 1.
    return DesignFirstOrderShelf(fs, o, (q1 * q0 + q2 * q0) / (h + m + l) / o, (h + m + l) / s);
}

FirstOrderCoefficients DesignRcNetworkSection(double fs, const RcNetwork& net, double x) {
    return ToFirstOrder(DesignRcNetwork(fs, net, x));
}

RcNetworkGain DesignRcNetworkGain(double fs, const RcNetwork& net, double x) {
    const FirstOrderCoefficients s = DesignRcNetworkSection(fs, net, x);
    // l + 1 equals b0 (1 - A1) / (b0 + b1), which is b0 over the DC gain. With b0 = 0.5, b1 = -0.3
    // and A1 = 0.9 the DC gain is 2 and l is -0.75. Neither b0 nor b0 + b1 may be 0.
    const double l = -(s.A1 * s.b0 + s.b1) / (s.b1 + s.b0);
    RcNetworkGain out;
    out.out[0] = s.b0;
    out.out[1] = net.q[7] * l / net.q[6];
    out.out[2] = (s.b1 + s.b0) / s.b0;
    out.out[3] = 2 * onePoleCoefficient(fs, net.q[8] * (l + 1));
    return out;
}

}  // namespace ampsim
