/*
 * Turns linear gains and levels into meter positions by counting how many ascending thresholds a
 * value reaches. The step functions compare with gains computed from dB lists at start-up, the
 * segment functions with the device's integer tables.
 */
#include "chstrip_meter.h"

#include <cmath>

namespace chstrip {
namespace {

double DbToGain(double db) {
    return std::pow(10.0, db / 20);
}

struct GainReductionSteps {
    std::array<double, 37> gain{};
    GainReductionSteps() {
        int i = 0;
        for (double db : {-24.0, -22.0, -20.0}) gain[i++] = DbToGain(db);
        for (int db = -18; db <= -9; ++db) gain[i++] = DbToGain(db);
        for (int h = -17; h <= -12; ++h) gain[i++] = DbToGain(h * 0.5);
        for (int t = -17; t <= 0; ++t) gain[i++] = DbToGain(t / 3.0);
    }
};

struct LevelSteps {
    std::array<double, 33> gain{};
    LevelSteps() {
        int i = 0;
        for (double db : {-63.0, -60.0, -56.0, -53.0, -50.0, -46.0, -43.0, -40.0, -36.0, -33.0, -30.0,
                          -28.0, -26.0, -24.0, -22.0, -20.0, -18.0})
            gain[i++] = DbToGain(db);
        for (int db = -17; db <= -3; ++db) gain[i++] = DbToGain(db);
        gain[i] = 0.9999999999;
    }
};

// Filled during static initialisation, so the step functions must not be called from another
// file's static initialiser.
const GainReductionSteps kGrSteps;
const LevelSteps kLevelSteps;

template <std::size_t N>
int32_t CountReached(const std::array<int32_t, N>& thresholds, double value) {
    int32_t n = 0;
    while (n < int32_t(N) && value >= thresholds[std::size_t(n)]) ++n;
    return n;
}

}  // namespace

// The 0.001 offset lets a gain just under 1 show as no reduction. For v = 0.5, u = 0.501 lies just
// below the -6 dB threshold (0.5012), so the result is 17/36.
double GainReductionToMeterStep(double v) {
    const double u = v < 1 ? v + 0.001 : v;
    if (u <= kGrSteps.gain[0]) return 0.0;
    if (u >= 1) return 1.0;
    int32_t i = 0;
    while (i + 1 < 37 && u >= kGrSteps.gain[std::size_t(i + 1)]) ++i;
    return i / 36.0;
}

double LevelToMeterStep(double v) {
    const double u = v + 1e-4;
    if (!(u >= kLevelSteps.gain[0])) return 0.0;
    if (u > 0.9999999999) return 1.0;
    int32_t i = 0;
    while (i < 33 && u >= kLevelSteps.gain[std::size_t(i)]) ++i;
    return i / 34.0;
}

float Quantize13Bit(float v) {
    const float scaled = v * 8191.0f;
    const double d = double(scaled) + 0.5;
    // Must come before the clamp: fmin and fmax drop a NaN operand, which would turn NaN into the
    // largest value.
    if (std::isnan(d)) return 0.0f;
    return float(std::trunc(std::fmax(-2147483648.0, std::fmin(2147483647.0, d))));
}

int32_t GainReductionSegment(double value) {
    return CountReached(kGainReductionThresholds, value);
}

int32_t LevelSegment(double value) {
    return CountReached(kLevelThresholds, value);
}

}  // namespace chstrip
