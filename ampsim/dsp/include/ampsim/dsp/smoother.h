// Parameter smoothers of the amp engines: an exponential approach plus a constant step, so
// the target is reached exactly in finite time. The engine writes targets (any thread that
// sets parameters on the audio thread's behalf); StepSmoother runs per sample.
#pragma once

#include <algorithm>
#include <cmath>
#include <span>

namespace ampsim {

// Every engine: a 35 ms time constant and a final step of 1.2e-7.
inline constexpr double kSmootherFrequency = 4.547284088;
inline constexpr double kSmootherStep = 1.2e-7;

struct Smoother {
    double target = 0, current = 0, coefficient = 0, step = 0;
};

// coefficient = 1 - exp(-2 pi f / fs) with the double-precision pi; current jumps to target.
inline void InitSmoother(double fs, double f, double step, Smoother& s) {
    const double pi = 4.0 * std::atan2(1.0, 1.0);
    s.coefficient = 1.0 - std::exp(-2.0 * pi * f / fs);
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

}  // namespace ampsim
