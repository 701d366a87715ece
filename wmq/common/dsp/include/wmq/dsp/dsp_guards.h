// Guards shared by the effect cores: the sample rates they accept, input samples taken as
// silence where they are not finite and held within a ceiling, output samples held finite, and a finite check of
// filter and delay states that costs one branch per block instead of one per sample.
#pragma once

#include <cmath>
#include <limits>

namespace wmq {

// Rates a core accepts: at least 1 Hz (towards the smallest doubles designs divide their way
// to infinity) and at most the highest rate the interface's own driver runs at, 32 times its
// top rate of 384 kHz, so no host running on it is refused. Every core's design holds above
// its tables' top rate (384 kHz); the ceiling keeps the lines sized by the rate (cabinet,
// chorus) to a few megabytes and far from any 32-bit count. A core keeps its last usable rate
// on any other, NaN included.
inline constexpr double kMinSampleRate = 1.0;
inline constexpr double kMaxSampleRate = 32 * 384'000.0;
inline bool IsUsableSampleRate(double fs) {
    return fs >= kMinSampleRate && fs <= kMaxSampleRate;
}

// An input sample as a core reads it: a NaN or infinite sample is silence, every finite one
// (denormals included) stays as it is, bit for bit.
template <typename T>
inline T FiniteOrSilence(T v) {
    return std::isfinite(v) ? v : T(0);
}

// The largest input sample a core with long-lived states takes as it is: +24 dBFS, far
// above what a converter or a mix bus delivers. A finite sample beyond it (1e30, FLT_MAX) is
// held there, as an input stage clips, so detectors, filters and feedback networks come back
// within their own time constants instead of after the hundreds of decibels such a sample
// would put into them.
inline constexpr double kInputCeiling = 16.0;

// An input sample as such a core reads it: a NaN or infinite sample is silence, a finite one
// beyond the ceiling is held at the ceiling of its sign, every other one (denormals
// included) stays as it is, bit for bit.
template <typename T>
inline T CeiledInput(T v) {
    constexpr T kCeiling = T(kInputCeiling);
    if (v > kCeiling) return std::isfinite(v) ? kCeiling : T(0);
    if (v < -kCeiling) return std::isfinite(v) ? -kCeiling : T(0);
    return v == v ? v : T(0);
}

// An output sample as a core writes it in T: a value beyond T's range (a huge finite input
// through a gain, or an overflow to infinity) is held at T's largest finite value of its
// sign, a NaN is silence; every other value converts exactly as a cast does.
template <typename T>
inline T FiniteSample(double v) {
    constexpr double kLargest = double(std::numeric_limits<T>::max());
    if (v > kLargest) return std::numeric_limits<T>::max();
    if (v < -kLargest) return std::numeric_limits<T>::lowest();
    return v == v ? static_cast<T>(v) : T(0);
}

// 0 for a finite value, NaN for an infinite or NaN one. A sum of probes stays 0 exactly while
// every term is finite, whatever their size.
inline double NonFiniteProbe(double v) {
    return v * 0.0;
}

}  // namespace wmq
