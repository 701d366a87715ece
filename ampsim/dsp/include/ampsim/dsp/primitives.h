// Per-sample signal primitives of the amp models. Each takes the input sample, a read-only
// coefficient record (or coefficients by value) and a caller-owned state record; none
// allocates, locks or keeps hidden state, so engines call them per sample on the audio thread.
// Coefficient records are filled by the designers in designers.h.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "ampsim/dsp/dsp_buffer.h"
#include "ampsim/dsp/saturate.h"

namespace ampsim {

// --- one-pole filters -----------------------------------------------------------------------

inline double ProcessClampedOnePole(double x, double k, double& s) {
    const double y = sat((x - s) * k + s);
    s = y;
    return y;
}

// One-pole low-pass followed by a first-order zero (DesignMatchedLowpass fills k0, k1).
inline double ProcessClampedLowpass(double x, double k0, double k1, double& s) {
    const double p = s;
    const double a = sat((x - p) * k0 + p);
    s = a;
    return sat((p - a) * k1 + a);
}

inline double ProcessClampedHighpass(double x, double k, double& s) {
    const double p = s;
    const double a = sat((x - p) * k + p);
    s = a;
    return sat(x - (a + p) / 2);
}

inline double ProcessScaledHighpass(double x, double k, double g, double& s) {
    const double p = s;
    const double a = sat((x - p) * k + p);
    s = a;
    return sat((x - (a + p) / 2) * g);
}

inline double ProcessClampedLowShelf(double x, double k0, double k1, double& s) {
    const double p = s;
    const double a = sat((x - p) * k0 + p);
    s = a;
    return sat((a + p) * k1 + x);
}

// High-pass with gain, used at the amp inputs.
inline double ProcessClampedFeedbackStage(double x, double k0, double k1, double& s) {
    const double y = sat(x * k0 - s);
    s = sat(y * k1 + s);
    return y;
}

// y = b0 x + b1 x[n-1] + A1 y[n-1] in the form {c0 = b0, c1 = b0 + b1, c2 = A1 - 1}
// (SplitFirstOrderCoefficients). Not saturated.
struct FirstOrderSection {
    double c0 = 0, c1 = 0, c2 = 0;
};

inline double ProcessFirstOrderSection(double x, const FirstOrderSection& c, double& s) {
    const double w = x + s * c.c2;
    const double y = w * c.c0 + s * c.c1;
    s = w + s;
    return y;
}

// --- clippers -----------------------------------------------------------------------------

// Quadratic knee from 0.75 upwards, not saturated.
inline double SoftKneeClip(double x) {
    const double a = unit((std::fabs(x) - 0.75) * 2);
    return x - sign(x) * a * a / 2;
}

inline double SoftKneeClipHalf(double x) {
    const double a = unit((std::fabs(x) - 0.75) * 2);
    return sat((x - sign(x) * a * a / 2) * 0.5);
}

inline double ProcessOutputClipStage(double x, double h0, double h1, double g, double& s0,
                                     double& s1) {
    const double y = ProcessClampedHighpass(ProcessClampedHighpass(x, h0, s0), h1, s1);
    const double c = sat(y * g * 256);
    const double a = unit((std::fabs(c) - 0.9375) * 4);
    return c - sign(c) * a * a / 2;
}

// --- table waveshaper -----------------------------------------------------------------------

// Signed 16-bit entries; entry e stands for e/32768.
struct TableRecord {
    const int16_t* entries = nullptr;
    int32_t count = 0;
    int32_t centre = 0;
};

inline void SetTableRecord(const int16_t* table, int32_t count, int32_t centre,
                           TableRecord& record) {
    record = {table, count, centre};
}

// Linear interpolation in the table; with n bits a unit of x spans 2^(n-1) entries. Callers
// keep their documented scaling (257-entry tables take inputs within [-0.25, 0.25]); beyond
// it the result is held at the table's end entries rather than read out of bounds.
inline double tableShaper(double x, const TableRecord& t, int n) {
    x = sat(x);
    double u = x * static_cast<double>(int32_t{1} << (n - 1));
    u = std::clamp(u, static_cast<double>(-t.centre), static_cast<double>(t.count - 1 - t.centre));
    const double c = std::floor(u);
    const int32_t i = t.centre + static_cast<int32_t>(c);
    const double a = t.entries[i] / 32768.0;
    const double b = t.entries[std::min(i + 1, t.count - 1)] / 32768.0;
    return a + (b - a) * (u - c);
}

// A 257-entry table centred on entry 128 as the table stages read it (10-bit inputs within
// [-0.25, 0.25]): each entry as a double with the step to the next one. A stage that reads
// through it gets the same values, bit for bit, as through tableShaper, but without the
// integer-to-double conversions and the general floor on its feedback path.
struct StageCurve {
    static constexpr int32_t kCount = 257;
    static constexpr int32_t kCentre = 128;
    double value[kCount] = {};
    double step[kCount] = {};  // entry i + 1 minus entry i; 0 at the last entry
};

// Set-up path. The record must hold kCount entries centred on kCentre.
inline void MakeStageCurve(const int16_t* table, StageCurve& c) {
    for (int32_t i = 0; i < StageCurve::kCount; ++i) {
        c.value[i] = table[i] / 32768.0;
        c.step[i] = (table[std::min(i + 1, StageCurve::kCount - 1)] - table[i]) / 32768.0;
    }
}

namespace detail {
// tableShaper(StageInput(b, g, bias), table, 10) for a table of 257 entries centred on 128.
// Scaling by a power of two commutes with rounding, so (2 b g + bias) 256, limited to
// [-1, 1], times 128 equals b (65536 g) + 32768 bias limited to [-128, 128] exactly.
inline double ReadStageCurve(double b, double g, double bias, const StageCurve& c) {
    const double u = std::clamp(b * (g * 65536.0) + bias * 32768.0, -128.0, 128.0);
    // floor(u) from the truncation of a positive sum; when the sum rounds up to the next
    // integer the fraction comes out negative and the index steps back.
    int32_t i = static_cast<int32_t>(u + 256.0) - 256;
    double f = u - static_cast<double>(i);
    if (f < 0) {
        --i;
        f = u - static_cast<double>(i);
    }
    const std::size_t k = static_cast<std::size_t>(i + StageCurve::kCentre);
    return c.value[k] + c.step[k] * f;
}
}  // namespace detail

// --- tone stack -----------------------------------------------------------------------------

// c0..c9 from MapToneStackCoefficients.
struct ToneStackCoefficients {
    double c[10] = {};
};

struct ToneStackState {
    double s1 = 0, s2 = 0, s3 = 0, s4 = 0;
};

// The same with c0..c7 at c, c8 and c9 apart (as the engines smooth all but c8).
inline double ProcessSplitBandStage(double x, const double* c, double c8, double c9, ToneStackState& st) {
    const double g = x + st.s1 * c[0] + st.s2 * c[1];
    const double h = sat((g * c[2] + st.s1 * c[3] + st.s2 * c[4]) * 2);
    st.s2 = st.s2 + st.s1;  // two cascaded accumulators
    st.s1 = st.s1 + g;
    const double m = sat((h - st.s3) * c[5] + st.s3);
    const double o = sat((x - h) * c[7] + (h - st.s3) * c[6]);
    const double v = sat(x - o);
    const double q = sat((v - st.s4) * c8 + st.s4);
    const double y = sat((st.s4 - v) * c9 + o);
    st.s3 = m;
    st.s4 = q;
    return y;
}

inline double ProcessSplitBandStage(double x, const ToneStackCoefficients& k, ToneStackState& st) {
    return ProcessSplitBandStage(x, k.c, k.c[8], k.c[9], st);
}

// --- speaker cabinet ------------------------------------------------------------------------

// Section coefficients are stored divided by 4; the stage multiplies each sum back.
struct CabinetStage {
    double b0 = 0, b1 = 0, b2 = 0, A1 = 0, A2 = 0;  // b2 is not read: the section uses b0
    double d[5] = {};
    double e[5] = {};
    double r = 0;  // state-variable damping
    double F = 0;  // state-variable coefficient
    double L = 0;  // reflection low-pass
    double D = 0;  // direct gain
    double T = 0;  // tap gain
    double P = 0;  // all-pass
    int32_t writeOffset = 0;
    int32_t t1 = 0, t2 = 0;  // tap offsets in samples
};

struct CabinetState {
    double m = 0, o = 0;    // reflection low-pass, all-pass output
    double x1 = 0, x2 = 0;  // section inputs
    double y1 = 0, y2 = 0;  // first section outputs
    double z1 = 0, z2 = 0;  // second section outputs
    double w1 = 0, w2 = 0;  // third section outputs
    double B = 0, Lp = 0;   // band-pass and low-pass of the state-variable filter
};

// The engines' anti-denormal noise on the cabinet's recursive states, after each sample.
inline void AddCabinetNoise(CabinetState& c, double n) {
    c.m += n, c.o += n, c.y1 += n, c.y2 += n, c.z1 += n, c.z2 += n, c.w1 += n, c.w2 += n;
    c.B += n, c.Lp += n;
}

namespace detail {
// The stage's body, inlined into the per-sample and the block form.
[[gnu::always_inline]] inline double TwoTapDelayStep(double x, const CabinetStage& c, CabinetState& st,
                                                     DspBuffer& line) {
    WriteDelay(c.writeOffset, line, x);
    const double l = sat((ReadDelay(c.t2, line) + ReadDelay(c.t1, line)) * c.T * 0.5);
    const double m = sat((l - st.m) * c.L + st.m);
    const double o = sat((st.o - m) * c.P + st.m);  // first-order all-pass
    st.m = m;
    st.o = o;
    const double r0 = sat((c.D * x + o) * 2);
    const double y = sat(((r0 + st.x2) * c.b0 + st.x1 * c.b1 + st.y1 * c.A1 + st.y2 * c.A2) * 4);
    st.x2 = st.x1;
    st.x1 = r0;
    const double z =
        sat((y * c.d[0] + st.y1 * c.d[1] + st.y2 * c.d[2] + st.z1 * c.d[3] + st.z2 * c.d[4]) * 4);
    st.y2 = st.y1;
    st.y1 = y;
    const double w =
        sat((z * c.e[0] + st.z1 * c.e[1] + st.z2 * c.e[2] + st.w1 * c.e[3] + st.w2 * c.e[4]) * 4);
    st.z2 = st.z1;
    st.z1 = z;
    st.w2 = st.w1;
    st.w1 = w;
    const double hp = sat(w - (st.B * c.r + st.Lp * 0.5) * 2);
    st.B = sat(hp * c.F + st.B);
    st.Lp = sat(st.B * c.F + st.Lp);
    return hp;
}
}  // namespace detail

inline double ProcessTwoTapDelayStage(double x, const CabinetStage& c, CabinetState& st,
                                      DspBuffer& line) {
    return detail::TwoTapDelayStep(x, c, st, line);
}

// ProcessTwoTapDelayStage over count samples x[i] into y[i], each followed by
// AddCabinetNoise(n[i]) and StepDelay: the same values, with the stage's record and states
// held as locals over the stretch (the line's writes cannot reach them).
inline void ProcessTwoTapDelayBlock(const double* x, const double* n, double* y, int32_t count,
                                    const CabinetStage& c, CabinetState& st, DspBuffer& line) {
    const CabinetStage k = c;
    CabinetState s = st;
    for (int32_t i = 0; i < count; ++i) {
        y[i] = detail::TwoTapDelayStep(x[i], k, s, line);
        AddCabinetNoise(s, n[i]);
        StepDelay(line);
    }
    st = s;
}

// --- table-driven amplifier stages ----------------------------------------------------------

namespace detail {
// Operating point of a table stage: the table input for a drive u around a bias.
inline double StageInput(double u, double g, double bias) {
    return sat(sat((2 * u * g + bias) * 256) * 0.25);
}
}  // namespace detail

struct ShaperStageA {
    double g = 0, f = 0, fb = 0, bias = 0, out0 = 0;
    TableRecord table;
};

inline double ProcessShaperStageA(double x, const ShaperStageA& c, double& p, bool half) {
    const double b = sat((p * c.fb + (half ? x / 2 : x)) / 2);
    const double y = sat(c.out0 - tableShaper(detail::StageInput(b, c.g, c.bias), c.table, 10));
    p = sat((y - p) * c.f + p);
    return y;
}

// The same stage read through the curve made from its table.
inline double ProcessShaperStageA(double x, const ShaperStageA& c, const StageCurve& curve, double& p,
                                  bool half) {
    const double b = sat((p * c.fb + (half ? x / 2 : x)) / 2);
    const double y = sat(c.out0 - detail::ReadStageCurve(b, c.g, c.bias, curve));
    p = sat((y - p) * c.f + p);
    return y;
}

// Also the record of ProcessShaperStageC.
struct ShaperStageB {
    double g = 0, d = 0, k1 = 0, k2 = 0, bias = 0, out0 = 0;
    TableRecord table;
};

inline double ProcessShaperStageB(double x, const ShaperStageB& c, double& p) {
    const double b = sat((x - p) / 2);
    const double y = sat(c.out0 - tableShaper(detail::StageInput(b, c.g, c.bias), c.table, 10));
    p = sat(((b * c.k1 + p) / 2 + unit(b + c.d) * c.k2) * 2);
    return y;
}

// The same stage read through the curve made from its table.
inline double ProcessShaperStageB(double x, const ShaperStageB& c, const StageCurve& curve, double& p) {
    const double b = sat((x - p) / 2);
    const double y = sat(c.out0 - detail::ReadStageCurve(b, c.g, c.bias, curve));
    p = sat(((b * c.k1 + p) / 2 + unit(b + c.d) * c.k2) * 2);
    return y;
}

inline double ProcessShaperStageC(double x, const ShaperStageB& c, double& p) {
    const double b = sat((x - p) / 2);
    const double y = sat(c.out0 - tableShaper(detail::StageInput(b, c.g, c.bias), c.table, 10));
    p = sat((unit((b + c.d) * c.k1) + b) * c.k2 + p);
    return y;
}

// The same stage read through the curve made from its table.
inline double ProcessShaperStageC(double x, const ShaperStageB& c, const StageCurve& curve, double& p) {
    const double b = sat((x - p) / 2);
    const double y = sat(c.out0 - detail::ReadStageCurve(b, c.g, c.bias, curve));
    p = sat((unit((b + c.d) * c.k1) + b) * c.k2 + p);
    return y;
}

// Two halves fed with opposite phases share one table; v moves both operating points.
struct BalancedShaperStage {
    double g1 = 0, g0 = 0, d = 0, k2 = 0, k1 = 0, k0 = 0, bias1 = 0, bias0 = 0, m = 0;
    TableRecord table;
};

inline double ProcessBalancedShaperStage(double a, double v, const BalancedShaperStage& c,
                                         double& p0, double& p1, double& sum) {
    double u = sat(-(p0 + a) / 2);
    double o = detail::StageInput(u, c.g0, c.m * v + c.bias0);
    double r = unit((u + c.d) * c.k1);
    p0 = sat((r + u) * c.k0 + p0);
    const double y0 = sat(-1 - tableShaper(o, c.table, 10));
    u = sat(-(p1 - a) / 2);
    o = detail::StageInput(u, c.g1, c.m * v + c.bias1);
    r = unit((u + c.d) * c.k2);
    p1 = sat((r + u) * c.k0 + p1);
    const double y1 = sat(-1 - tableShaper(o, c.table, 10));
    sum = sat((y1 + y0) * 0.25);
    return sat(y1 - y0);
}

// The same stage read through the curve made from its table.
inline double ProcessBalancedShaperStage(double a, double v, const BalancedShaperStage& c, const StageCurve& curve,
                                         double& p0, double& p1, double& sum) {
    double u = sat(-(p0 + a) / 2);
    const double t0 = detail::ReadStageCurve(u, c.g0, c.m * v + c.bias0, curve);
    double r = unit((u + c.d) * c.k1);
    p0 = sat((r + u) * c.k0 + p0);
    const double y0 = sat(-1 - t0);
    u = sat(-(p1 - a) / 2);
    const double t1 = detail::ReadStageCurve(u, c.g1, c.m * v + c.bias1, curve);
    r = unit((u + c.d) * c.k2);
    p1 = sat((r + u) * c.k0 + p1);
    const double y1 = sat(-1 - t1);
    sum = sat((y1 + y0) * 0.25);
    return sat(y1 - y0);
}

// bias1 serves the first half, bias0 the second.
struct BalancedShaperStageB {
    double g = 0, d = 0, k1 = 0, k2 = 0, bias0 = 0, bias1 = 0;
    TableRecord table;
};

inline double ProcessBalancedShaperStageB(double x, const BalancedShaperStageB& c, double& p0,
                                          double& p1) {
    double u = sat(-(p0 + x) / 2);
    double o = detail::StageInput(u, c.g, c.bias1);
    p0 = sat((unit((u + c.d) * c.k1) + u) * c.k2 + p0);
    const double t0 = tableShaper(o, c.table, 10);
    u = sat(-(p1 - x) / 2);
    o = detail::StageInput(u, c.g, c.bias0);
    p1 = sat((unit((u + c.d) * c.k1) + u) * c.k2 + p1);
    const double t1 = tableShaper(o, c.table, 10);
    return sat(t0 - t1);
}

// The same stage read through the curve made from its table.
inline double ProcessBalancedShaperStageB(double x, const BalancedShaperStageB& c, const StageCurve& curve,
                                          double& p0, double& p1) {
    double u = sat(-(p0 + x) / 2);
    const double t0 = detail::ReadStageCurve(u, c.g, c.bias1, curve);
    p0 = sat((unit((u + c.d) * c.k1) + u) * c.k2 + p0);
    u = sat(-(p1 - x) / 2);
    const double t1 = detail::ReadStageCurve(u, c.g, c.bias0, curve);
    p1 = sat((unit((u + c.d) * c.k1) + u) * c.k2 + p1);
    return sat(t0 - t1);
}

struct EnvelopeGainStage {
    double a = 0, e = 0, h = 0, hm1 = 0, k = 0, w1 = 0, w2 = 0, w3 = 0;
};

struct EnvelopeGainState {
    double m = 0, G = 0, t1 = 0, r1 = 0;
};

inline double ProcessEnvelopeGainStage(double x, const EnvelopeGainStage& c,
                                       EnvelopeGainState& st) {
    st.m = sat((x - st.m) * c.a + st.m);  // one-pole low-pass of the input
    const double o = sat((x - st.m) * c.e + x);  // high-frequency emphasis
    const double r = sat(std::fabs(o * c.k) + c.hm1) * st.G;
    st.G = sat(std::fabs(r) + c.h);  // a gain that follows the level with memory
    const double t = sat(st.G * o);
    const double y = sat((t * c.w1 + st.t1 * c.w2) * 16 + st.r1 * c.w3);
    st.t1 = t;
    st.r1 = y;
    return y;
}

// --- 2:1 decimating FIR ---------------------------------------------------------------------

constexpr int kFirTaps = 32;
constexpr int kFirHistory = 30;

namespace detail {
// c0 a + c1 b + the history's share, the history's newest value at h[0] and the older ones
// `stride` entries apart.
inline double FirPair32(double a, double b, const double (&c)[kFirTaps], const double* h, std::ptrdiff_t stride) {
    // The history's share first: it does not wait for the new pair.
    double t = c[2] * h[0];
    for (int k = 3; k < kFirTaps; ++k) t += c[k] * h[(k - 2) * stride];
    return sat(c[0] * a + c[1] * b + t);
}
}  // namespace detail

// a is the newer and b the older of two samples at twice the engine rate; h holds the
// previous pairs, newer first.
inline double ProcessFirPair32(double a, double b, const double (&c)[kFirTaps],
                               double (&h)[kFirHistory]) {
    const double y = detail::FirPair32(a, b, c, h, 1);
    for (int k = kFirHistory - 1; k >= 2; --k) h[k] = h[k - 2];
    h[0] = a;
    h[1] = b;
    return y;
}

// ProcessFirPair32 over a stretch of pairs. A FirLine holds the history
// and the pairs of the stretch, oldest first, split by their place in a pair: the older
// samples in one half, the newer in the other, each half's first kFirHistory / 2 entries
// the history. Tap k of output i then reads entry (31 - k) / 2 + i of the older half for
// odd k and (30 - k) / 2 + i of the newer half for even k, so one tap of successive outputs
// reads successive entries, and no history moves per pair.
struct FirLine {
    static constexpr int32_t kHalf = kFirHistory / 2;
    double* older;  // pair i's older sample at older[kHalf + i]
    double* newer;  // and its newer one at newer[kHalf + i]
};

// A line for n pairs in `line` (kFirHistory + 2 n entries) with the history h; the caller
// writes the pairs.
inline FirLine StartFirLine(const double (&h)[kFirHistory], double* line, int32_t n) {
    static_assert(kFirTaps == 32 && kFirHistory == 30);
    const FirLine l{line, line + FirLine::kHalf + n};
    for (int32_t m = 0; m < FirLine::kHalf; ++m) {
        l.older[m] = h[kFirHistory - 1 - 2 * m];
        l.newer[m] = h[kFirHistory - 2 - 2 * m];
    }
    return l;
}

// ProcessFirPair32's output for pair i of the line, once pairs up to i are written.
inline double FirLineOutput(const double (&c)[kFirTaps], const FirLine& l, int32_t i) {
    double t = c[2] * l.newer[14 + i];
    t += c[3] * l.older[14 + i];
    for (int k = 4; k < kFirTaps; k += 2) {
        const int32_t at = (30 - k) / 2 + i;
        t += c[k] * l.newer[at];
        t += c[k + 1] * l.older[at];
    }
    return sat(c[0] * l.newer[FirLine::kHalf + i] + c[1] * l.older[FirLine::kHalf + i] + t);
}

// The history after the n pairs of the line: h[k] is the (k + 1)-th newest sample, newer
// samples at even k, older at odd k.
inline void FinishFirLine(const FirLine& l, int32_t n, double (&h)[kFirHistory]) {
    for (int32_t k = 0; k < kFirHistory; k += 2) {
        h[k] = l.newer[FirLine::kHalf + n - 1 - k / 2];
        h[k + 1] = l.older[FirLine::kHalf + n - 1 - k / 2];
    }
}

namespace detail {
// FirLineOutput for the eight pairs from i on into out[i..i + 7], the same values: each tap
// of the eight outputs in four packed multiplies and adds, each sum a chain of dependent
// additions in FirPair32's order.
inline void FirLineOutputs8(const double (&c)[kFirTaps], const FirLine& l, int32_t i, double* out) {
    __m128d t0, t1, t2, t3;
    // t += c[k] times four pairs of entries from q on.
    auto tap = [&](double ck, const double* q) {
        const __m128d k = _mm_set1_pd(ck);
        t0 = _mm_add_pd(t0, _mm_mul_pd(k, _mm_loadu_pd(q)));
        t1 = _mm_add_pd(t1, _mm_mul_pd(k, _mm_loadu_pd(q + 2)));
        t2 = _mm_add_pd(t2, _mm_mul_pd(k, _mm_loadu_pd(q + 4)));
        t3 = _mm_add_pd(t3, _mm_mul_pd(k, _mm_loadu_pd(q + 6)));
    };
    const __m128d c2 = _mm_set1_pd(c[2]);
    const double* q = l.newer + 14 + i;
    t0 = _mm_mul_pd(c2, _mm_loadu_pd(q));
    t1 = _mm_mul_pd(c2, _mm_loadu_pd(q + 2));
    t2 = _mm_mul_pd(c2, _mm_loadu_pd(q + 4));
    t3 = _mm_mul_pd(c2, _mm_loadu_pd(q + 6));
    tap(c[3], l.older + 14 + i);
    for (int k = 4; k < kFirTaps; k += 2) {
        const int32_t at = (30 - k) / 2 + i;
        tap(c[k], l.newer + at);
        tap(c[k + 1], l.older + at);
    }
    alignas(16) double s[8];
    _mm_store_pd(s, t0);
    _mm_store_pd(s + 2, t1);
    _mm_store_pd(s + 4, t2);
    _mm_store_pd(s + 6, t3);
    const double* newer = l.newer + FirLine::kHalf + i;
    const double* older = l.older + FirLine::kHalf + i;
    for (int j = 0; j < 8; ++j) out[i + j] = sat(c[0] * newer[j] + c[1] * older[j] + s[j]);
}
}  // namespace detail

// FirLineOutput for the n pairs of the line into out, eight at a time where they fill it.
inline void ProcessFirLine(const double (&c)[kFirTaps], const FirLine& l, double* out, int32_t n) {
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) detail::FirLineOutputs8(c, l, i, out);
    for (; i < n; ++i) out[i] = FirLineOutput(c, l, i);
}

// ProcessFirPair32 over n pairs (newer[i], older[i]) into out, the same values, through a
// FirLine in `line` (kFirHistory + 2 n entries); h is written back at the end.
inline void ProcessFirPairs32(const double* newer, const double* older, double* out, int32_t n,
                              const double (&c)[kFirTaps], double (&h)[kFirHistory], double* line) {
    const FirLine l = StartFirLine(h, line, n);
    for (int32_t i = 0; i < n; ++i) {
        l.older[FirLine::kHalf + i] = older[i];
        l.newer[FirLine::kHalf + i] = newer[i];
    }
    ProcessFirLine(c, l, out, n);
    FinishFirLine(l, n, h);
}

// Copies FIR set number index + 10 a + 2 b of the engines' table into destination. Returns
// 0, or 1 (destination untouched) when the table holds no such set.
int LoadFirCoefficients(int index, int a, int b, double (&destination)[kFirTaps]);

}  // namespace ampsim
