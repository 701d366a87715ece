// The real-time factor every benchmark reports: processing time divided by the duration of
// the audio processed (below 1 is faster than real time). Start the clock just before the
// benchmark loop and report after it; the label reads "real-time factor 2.31e-03".
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace xhbench {

class RealTimeFactor {
public:
    RealTimeFactor() : mStart(std::chrono::steady_clock::now()) {}

    // audioSeconds: the duration of all audio the loop processed. Returns the factor.
    double Report(benchmark::State& state, double audioSeconds) const {
        const double processing = std::chrono::duration<double>(std::chrono::steady_clock::now() - mStart).count();
        const double factor = audioSeconds > 0 ? processing / audioSeconds : 0.0;
        char label[64];
        std::snprintf(label, sizeof label, "real-time factor %.2e", factor);
        state.SetLabel(label);
        return factor;
    }

private:
    std::chrono::steady_clock::time_point mStart;
};

}  // namespace xhbench
