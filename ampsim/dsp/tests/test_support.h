// Fixtures shared by the amp DSP tests.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "ampsim/dsp/designers.h"

namespace ampsim::test {

// A smooth, rising 257-entry stage table (centre 128) shaped like the engines' tables.
inline std::vector<int16_t> MakeStageTable() {
    std::vector<int16_t> t(kStageTableCount);
    for (int i = 0; i < kStageTableCount; ++i) {
        const double v = -32768.0 * (1.0 - std::tanh((i - 40) / 60.0)) / 2.0;
        t[i] = static_cast<int16_t>(std::lround(std::max(-32768.0, v)));
    }
    return t;
}

// The CLEAN engine's cabinet entry.
inline CabinetEntry CleanCabinetEntry() {
    CabinetEntry e;
    e.lowPassHz = 4207.98f, e.lowPassQ = 1.2f, e.lowPassScale = 1.1f;
    e.lowCutHz = 75.09f, e.lowCutQ = 2.5f;
    e.first = {0, kKindHighPass, kKindHighShelf, 0, 120.09f, 1, 1, 1, 1802.97f, 2, 1};
    e.second = {1, kKindPeaking, 0, 0, 950.52f, -5, 1.3f, 1, 0, 0, 0};
    e.tap1Ms = 14.6f, e.tap2Ms = 22.6f, e.reflectionHz = 149.96f;
    e.directGain = 1.0f, e.tapGain = 0.7f;
    return e;
}

// Complex response of a section at f.
inline std::complex<double> Response(const Section& s, double f, double fs) {
    const double w = 2.0 * 3.141592653589793 * f / fs;
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
    return (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 - s.A1 * z1 - s.A2 * z2);
}

inline double MagnitudeDb(const Section& s, double f, double fs) {
    return 20.0 * std::log10(std::abs(Response(s, f, fs)));
}

// Runs a direct-form section over `in`.
inline std::vector<double> RunSection(const Section& s, const std::vector<double>& in) {
    std::vector<double> out;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double x : in) {
        const double y = s.b0 * x + s.b1 * x1 + s.b2 * x2 + s.A1 * y1 + s.A2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        out.push_back(y);
    }
    return out;
}

inline std::vector<double> TestSignal(int n = 64) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(0.3 * std::sin(i * 0.7) + 0.1 * std::cos(i * 2.3));
    return v;
}

}  // namespace ampsim::test
