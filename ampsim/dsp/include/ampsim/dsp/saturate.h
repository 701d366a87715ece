// Arithmetic of the amp models' DSP: every intermediate value is held in double precision
// but limited to the range of a fixed-point word.
#pragma once

#include <cmath>

namespace ampsim {

// Single-precision pi, used by every amp designer and by the tone-stack network.
inline constexpr double kPiF = 3.1415927410125732;

// v limited to [-1, 1]; a NaN gives -1 (a full negative sample, never propagated). A value
// inside, the common case, takes one comparison.
inline double sat(double v) {
    if (std::fabs(v) < 1.0) [[likely]] return v;
    return v > -1.0 ? 1.0 : -1.0;
}

// v limited to [0, 1]; a NaN gives 0.
inline double unit(double v) {
    if (!(v > 0.0)) return 0.0;
    if (!(v < 1.0)) return 1.0;
    return v;
}

inline double sign(double v) { return v < 0.0 ? -1.0 : 1.0; }

}  // namespace ampsim
