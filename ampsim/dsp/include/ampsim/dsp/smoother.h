// Parameter smoothers of the amp engines: an exponential approach plus a constant step, so
// the target is reached exactly in finite time. The engine writes targets (any thread that
// sets parameters on the audio thread's behalf); StepSmoother runs per sample.
#pragma once

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>

#include "xhplat/cpu_features.h"

namespace ampsim {

// Every engine: a 35 ms time constant and a final step of 1.2e-7.
inline constexpr double kSmootherFrequency = 4.547284088;
inline constexpr double kSmootherStep = 1.2e-7;

struct Smoother {
    double target = 0, current = 0, coefficient = 0, step = 0;
};

// 1 - exp(-2 pi f / fs) with the double-precision pi.
inline double SmootherCoefficient(double fs, double f) {
    const double pi = 4.0 * std::atan2(1.0, 1.0);
    return 1.0 - std::exp(-2.0 * pi * f / fs);
}

// current jumps to target.
inline void InitSmoother(double fs, double f, double step, Smoother& s) {
    s.coefficient = SmootherCoefficient(fs, f);
    s.step = step;
    s.current = s.target;
}

// True when current equals target (then nothing changes), else one step and whether it has
// now arrived.
inline bool StepSmoother(Smoother& s) {
    if (s.current == s.target) return true;
    const double d = s.target - s.current;
    double v = s.current + d * s.coefficient;
    if (d >= 0)
        v = std::min(s.target, v + s.step);
    else
        v = std::max(s.target, v - s.step);
    s.current = v;
    return s.current == s.target;
}

// One step of every smoother; true when all have arrived.
inline bool StepSmoothers(std::span<Smoother> smoothers) {
    bool arrived = true;
    for (Smoother& s : smoothers) arrived = StepSmoother(s) && arrived;
    return arrived;
}

// An engine's N smoothers with one coefficient and step, their targets and current values
// each in an array, so that one step runs two smoothers at a time (unaligned loads: an
// allocator that ignores the alignment costs nothing). A count that is odd gets one more
// entry, which stays at 0.
template <int32_t N>
struct SmootherBank {
    static constexpr int32_t kSize = N + N % 2;
    alignas(16) double target[kSize] = {};
    alignas(16) double current[kSize] = {};
    double coefficient = 0, step = 0;
};

// InitSmoother for every smoother of the bank.
template <int32_t N>
void InitSmoothers(double fs, double f, double step, SmootherBank<N>& b) {
    b.coefficient = SmootherCoefficient(fs, f);
    b.step = step;
    for (int32_t i = 0; i < N; ++i) b.current[i] = b.target[i];
}

// StepSmoother on every smoother of the bank, the same values bit for bit (minpd and maxpd
// answer their second operand on equal or unordered values, as std::min and std::max do
// with the operands swapped); true when all have arrived.
template <int32_t N>
bool StepSmoothers(SmootherBank<N>& b) {
    const __m128d k = _mm_set1_pd(b.coefficient);
    const __m128d s = _mm_set1_pd(b.step);
    const __m128d zero = _mm_setzero_pd();
    __m128d arrived = _mm_cmpeq_pd(zero, zero);
    for (int32_t i = 0; i < SmootherBank<N>::kSize; i += 2) {
        const __m128d t = _mm_loadu_pd(b.target + i);
        const __m128d c = _mm_loadu_pd(b.current + i);
        const __m128d d = _mm_sub_pd(t, c);
        const __m128d v = _mm_add_pd(c, _mm_mul_pd(d, k));
        const __m128d up = _mm_min_pd(_mm_add_pd(v, s), t);    // min(target, v + step)
        const __m128d down = _mm_max_pd(_mm_sub_pd(v, s), t);  // max(target, v - step)
        const __m128d rising = _mm_cmple_pd(zero, d);
        const __m128d stepped = _mm_or_pd(_mm_and_pd(rising, up), _mm_andnot_pd(rising, down));
        const __m128d there = _mm_cmpeq_pd(c, t);  // already there: unchanged
        const __m128d r = _mm_or_pd(_mm_and_pd(there, c), _mm_andnot_pd(there, stepped));
        _mm_storeu_pd(b.current + i, r);
        arrived = _mm_and_pd(arrived, _mm_cmpeq_pd(r, t));
    }
    return _mm_movemask_pd(arrived) == 3;
}

// StepSmoothers over a stretch of samples in which no target changes, with less work per
// sample: PrepareSmootherSteps at the start of the stretch, then StepSmoothers(bank, plan)
// for each sample and SmoothersArrived at its end (a step of an arrived bank changes
// nothing). The same values bit for bit, because
//   - a smoother never passes its target, so it keeps the direction it starts with. A
//     falling one is stepped as its negation (negation is exact and mirrors min and max), so
//     every step is the rising one: min(c + (t - c) k + step, t);
//   - a smoother equal to its target is left as it is, and the clamp gives the target's own
//     bits: the same, except for zeros of opposite sign (they compare equal). A plan that
//     meets those takes StepSmoothers' own step;
//   - a pair whose two smoothers are at their targets is left out while fewer than half of
//     the pairs move; from half on every pair is stepped, without a list, and one at its
//     targets keeps them: min(t + step, t) is t.
template <int32_t N>
struct SmootherPlan {
    static constexpr int32_t kSize = SmootherBank<N>::kSize;
    bool general = false;  // StepSmoothers' own step
    bool every = false;    // every pair stepped, listed or not (half or more of them move)
    int32_t count = 0;     // pairs that move, by their first index
    int32_t pairs[kSize / 2];
    // Written by PrepareSmootherSteps for every pair; a pair at its targets stays there when
    // stepped (the clamp gives the target).
    alignas(16) double flip[kSize];           // -0.0 for a falling smoother, else +0.0
    alignas(16) double flipped[kSize];        // the current value, negated when falling
    alignas(16) double flippedTarget[kSize];  // the target, negated when falling
    alignas(16) double coefficient[2];        // the bank's coefficient and step, twice each
    alignas(16) double step[2];
};

template <int32_t N>
void PrepareSmootherSteps(const SmootherBank<N>& b, SmootherPlan<N>& p) {
    p.general = false;
    p.count = 0;
    p.coefficient[0] = p.coefficient[1] = b.coefficient;
    p.step[0] = p.step[1] = b.step;
    const __m128d zero = _mm_setzero_pd();
    const __m128d sign = _mm_set1_pd(-0.0);
    for (int32_t i = 0; i < SmootherBank<N>::kSize; i += 2) {
        const __m128d t = _mm_loadu_pd(b.target + i);
        const __m128d c = _mm_loadu_pd(b.current + i);
        const __m128d equal = _mm_cmpeq_pd(c, t);
        const bool arrived = _mm_movemask_pd(equal) == 3;
        // Equal values whose signs differ: the sign bit of c xor t where they compare equal.
        if (_mm_movemask_pd(_mm_and_pd(equal, _mm_xor_pd(c, t))) != 0) p.general = true;
        const __m128d falling = _mm_andnot_pd(_mm_cmple_pd(zero, _mm_sub_pd(t, c)), sign);
        _mm_store_pd(p.flip + i, falling);
        _mm_store_pd(p.flipped + i, _mm_xor_pd(c, falling));
        _mm_store_pd(p.flippedTarget + i, _mm_xor_pd(t, falling));
        if (!arrived) p.pairs[p.count++] = i;
    }
    p.every = 4 * p.count >= SmootherBank<N>::kSize;
}

namespace detail {

// One rising step of the pair at i in the plan's flipped form; the values go to out + i.
template <int32_t N>
inline void StepFlippedPair(SmootherPlan<N>& p, int32_t i, __m128d k, __m128d s, double* out) {
    const __m128d c = _mm_load_pd(p.flipped + i);
    const __m128d t = _mm_load_pd(p.flippedTarget + i);
    const __m128d r = _mm_min_pd(_mm_add_pd(_mm_add_pd(c, _mm_mul_pd(_mm_sub_pd(t, c), k)), s), t);
    _mm_store_pd(p.flipped + i, r);
    _mm_storeu_pd(out + i, _mm_xor_pd(r, _mm_load_pd(p.flip + i)));
}

// Every pair, unrolled: no list to walk.
template <int32_t N, int32_t... I>
inline void StepEveryPair(SmootherPlan<N>& p, __m128d k, __m128d s, double* out,
                          std::integer_sequence<int32_t, I...>) {
    (StepFlippedPair(p, 2 * I, k, s, out), ...);
}

// Every pair's step four smoothers at a time, for a processor with AVX: the same values,
// each lane taking the operations of StepFlippedPair. kSize is a multiple of 4.
template <int32_t kSize>
[[gnu::target("avx")]] void StepEveryFour(double* flipped, const double* flippedTarget, const double* flip,
                                         double coefficient, double step, double* out) {
    const __m256d k = _mm256_set1_pd(coefficient);
    const __m256d s = _mm256_set1_pd(step);
#pragma GCC unroll 16
    for (int32_t i = 0; i < kSize; i += 4) {
        const __m256d c = _mm256_loadu_pd(flipped + i);
        const __m256d t = _mm256_loadu_pd(flippedTarget + i);
        const __m256d r =
            _mm256_min_pd(_mm256_add_pd(_mm256_add_pd(c, _mm256_mul_pd(_mm256_sub_pd(t, c), k)), s), t);
        _mm256_storeu_pd(flipped + i, r);
        _mm256_storeu_pd(out + i, _mm256_xor_pd(r, _mm256_loadu_pd(flip + i)));
    }
}

// Whether the processor and the system run AVX instructions, checked at start-up (false
// before: the SSE2 step, the same values).
inline const bool kHasAvx = xhplat::ProcessorFeatures().avx;

// The planned step with the stepped values written to out; `wide` lets a bank whose size is
// a multiple of 4 step every pair with StepEveryFour.
template <int32_t N>
inline void StepPlanned(SmootherPlan<N>& p, double* out, bool wide = kHasAvx) {
    if constexpr (SmootherBank<N>::kSize % 4 == 0) {
        if (p.every && wide) {
            StepEveryFour<SmootherBank<N>::kSize>(p.flipped, p.flippedTarget, p.flip, p.coefficient[0], p.step[0],
                                                  out);
            return;
        }
    }
    const __m128d k = _mm_load_pd(p.coefficient);
    const __m128d s = _mm_load_pd(p.step);
    if (p.every) {
        StepEveryPair(p, k, s, out, std::make_integer_sequence<int32_t, SmootherBank<N>::kSize / 2>{});
        return;
    }
    for (int32_t j = 0; j < p.count; ++j) StepFlippedPair(p, p.pairs[j], k, s, out);
}

}  // namespace detail

template <int32_t N>
void StepSmoothers(SmootherBank<N>& b, SmootherPlan<N>& p) {
    if (p.general) {
        StepSmoothers(b);
        return;
    }
    detail::StepPlanned(p, b.current);
}

namespace detail {
// StepSmoothersInto but for the four-at-a-time step, out of line.
template <int32_t N>
[[gnu::noinline]] void StepSmoothersIntoByPairs(SmootherBank<N>& b, SmootherPlan<N>& p, double* row) {
    if (p.general) {
        StepSmoothers(b);
        std::copy_n(b.current, SmootherBank<N>::kSize, row);
        return;
    }
    // The pairs at rest come from the bank; the stale values of moving ones are overwritten.
    if (!p.every) std::copy_n(b.current, SmootherBank<N>::kSize, row);
    StepPlanned(p, row);
}
}  // namespace detail

// StepSmoothers(b, p) for a caller that keeps every sample's values: they are written to
// row (kSize entries) and the bank's current values stay behind until the caller hands its
// last row to FinishSmootherRows, before anything else reads the bank. Where every pair is
// stepped, the row gets each value straight from its step, with no copy of the bank.
template <int32_t N>
inline void StepSmoothersInto(SmootherBank<N>& b, SmootherPlan<N>& p, double* row) {
    if constexpr (SmootherBank<N>::kSize % 4 == 0) {
        if (p.every && !p.general && detail::kHasAvx) {
            detail::StepEveryFour<SmootherBank<N>::kSize>(p.flipped, p.flippedTarget, p.flip, p.coefficient[0],
                                                          p.step[0], row);
            return;
        }
    }
    detail::StepSmoothersIntoByPairs(b, p, row);
}

// The bank's current values from the last row StepSmoothersInto wrote.
template <int32_t N>
void FinishSmootherRows(SmootherBank<N>& b, const double* lastRow) {
    std::copy_n(lastRow, SmootherBank<N>::kSize, b.current);
}

// True when every smoother is at its target.
template <int32_t N>
bool SmoothersArrived(const SmootherBank<N>& b) {
    for (int32_t i = 0; i < N; ++i)
        if (!(b.current[i] == b.target[i])) return false;
    return true;
}

}  // namespace ampsim
