// Block runner, tones, a harmonic-distortion measure and the silence and bypass checks every
// amp engine passes.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace amptest {

constexpr double kPi = 3.141592653589793;

struct Stereo {
    std::vector<float> l, r;
    explicit Stereo(int n, float a = 0, float b = 0) : l(std::size_t(n), a), r(std::size_t(n), b) {}
};

template <typename Engine>
Stereo RunBlock(Engine& e, const Stereo& in, int32_t k = 1) {
    Stereo out(int(in.l.size()));
    const float* ins[2] = {in.l.data(), in.r.data()};
    float* outs[2] = {out.l.data(), out.r.data()};
    e.ProcessBlock(ins, outs, int32_t(in.l.size()), k);
    return out;
}

inline Stereo Tone(int n, double f, double fs, double amp) {
    Stereo s(n);
    for (int i = 0; i < n; ++i) s.l[std::size_t(i)] = s.r[std::size_t(i)] = float(amp * std::sin(2 * kPi * f * i / fs));
    return s;
}

// Magnitude of x at f (whole periods in x).
inline double Magnitude(const std::vector<float>& x, double f, double fs) {
    double re = 0, im = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        re += x[i] * std::cos(2 * kPi * f * double(i) / fs);
        im += x[i] * std::sin(2 * kPi * f * double(i) / fs);
    }
    return std::hypot(re, im);
}

// Harmonics 2..9 against the fundamental, of a 1 kHz tone at 48 kHz after a settling second.
template <typename Engine>
double ThdOf1k(Engine& e, double amp) {
    constexpr double fs = 48000;
    for (int b = 0; b < 10; ++b) RunBlock(e, Tone(4800, 1000, fs, amp));
    const Stereo out = RunBlock(e, Tone(4800, 1000, fs, amp));  // 100 whole periods
    const double f1 = Magnitude(out.l, 1000, fs);
    double h = 0;
    for (int k = 2; k <= 9; ++k) h += std::pow(Magnitude(out.l, 1000.0 * k, fs), 2);
    return std::sqrt(h) / f1;
}

// Silence in gives exact zeros out at every rate, with knob set to value and the smoothers
// running.
template <typename Engine>
void ExpectSilenceGivesExactZeroAtEveryRate(int32_t knob, int32_t value) {
    for (double fs : {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0}) {
        Engine e;
        e.SetSampleRate(fs);
        e.SetKnobValue(knob, value);
        e.SetSmoothingActive(true);
        for (int b = 0; b < 20; ++b) {
            const Stereo out = RunBlock(e, Stereo(512));
            for (std::size_t i = 0; i < out.l.size(); ++i) {
                ASSERT_EQ(out.l[i], 0.0f) << fs;
                ASSERT_EQ(out.r[i], 0.0f) << fs;
            }
        }
    }
}

// Once the bypass ramp has run out, each channel passes bit for bit and the smoothers rest.
template <typename Engine>
void ExpectBypassRampEndsBitExact() {
    Engine e;
    e.SetSampleRate(48000);
    RunBlock(e, Tone(1024, 440, 48000, 0.3));
    e.SetBypassTarget(1);
    e.SetSmoothingActive(true);
    for (int b = 0; b < 40; ++b) RunBlock(e, Tone(1024, 440, 48000, 0.3));  // 0.85 s, ~24 time constants
    Stereo in = Tone(512, 330, 48000, 0.4);
    for (std::size_t i = 0; i < in.r.size(); ++i) in.r[i] = 0.1f - 0.5f * in.r[i];  // no -0.0
    const Stereo out = RunBlock(e, in);
    EXPECT_EQ(std::memcmp(out.l.data(), in.l.data(), in.l.size() * 4), 0);
    EXPECT_EQ(std::memcmp(out.r.data(), in.r.data(), in.r.size() * 4), 0);
    EXPECT_FALSE(e.SmoothingActive());
}

}  // namespace amptest
