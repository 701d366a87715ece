/*
 * Converts control positions and step numbers to gains. The pot tapers and the pan law are
 * polynomials whose results are limited to 0..1; the decibel steps come from single-precision
 * tables filled during static initialisation, so other static initialisers must not rely on them.
 */
#include "ampsim/dsp/value_curves.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ampsim {

namespace {

double Limit01(double v) { return std::clamp(v, 0.0, 1.0); }

// 10^(k/40), k = 0..39, as single-precision values.
const std::array<float, 40> kHalfDbSteps = [] {
    std::array<float, 40> t{};
    for (int k = 0; k < 40; ++k) t[k] = static_cast<float>(std::pow(10.0, k / 40.0));
    return t;
}();

// 10^((k - 24)/20), k = 0..48, as single-precision values.
const std::array<float, 49> kDbSteps = [] {
    std::array<float, 49> t{};
    for (int k = 0; k < 49; ++k) t[k] = static_cast<float>(std::pow(10.0, (k - 24) / 20.0));
    return t;
}();

}  // namespace

double polynomialCurve(double x, int type) {
    switch (type) {
    case 0:
        return Limit01(((0.717 * x + 0.275) * x + 0.008) * x);
    case 2:
        return Limit01(((1.101 * x - 3.02) * x + 2.919) * x);
    case 3:
        return Limit01(((0.769 * x - 0.103) * x + 0.334) * x);
    case 4:
        return Limit01(((((1.765572767446429 * x - 1.437157575563901) * x +
                          0.6490665867472103) * x - 0.001302530130882662) * x +
                        0.02382075150193416) * x);
    default:
        return Limit01(x);
    }
}

double PanLawGain(double x) {
    return Limit01((((0.1748141612136216 * x + 0.08979674579885533) * x - 1.269047025568309) *
                        x + 0.004436118555832816) * x + 1.0);
}

double HalfDbStepGain(int16_t i) {
    double g;
    if (i >= 0) {
        g = kHalfDbSteps[i % 40];
        for (int n = i / 40; n > 0; --n) g *= 10.0;
    } else {
        // Counts down from the table's end so that the index stays in 0..39: for i = -41, b is 40,
        // the entry is 39 and two factors of 0.1 follow, giving 10^(39/40 - 2) = 10^(-41/40).
        const int b = -i - 1;
        g = kHalfDbSteps[39 - b % 40];
        for (int n = b / 40 + 1; n > 0; --n) g *= 0.1;
    }
    return g;
}

int32_t dbIndexToGainAmp(int32_t i, int shift) {
    const int32_t base = 32768 >> std::clamp(shift, 0, 31);
    const int32_t k = std::clamp(i, 40, 88) - 40;
    // Index 64 is 0 dB. For i = 58 and shift 2, 8192 * 10^(-6/20) is cut to 4105.
    return static_cast<int32_t>(std::min(32767.0, base * static_cast<double>(kDbSteps[k])));
}

}  // namespace ampsim
