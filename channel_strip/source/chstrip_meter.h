// Meter functions of the channel strip: the core's meter steps (0 to 1 in segment units)
// and the 13-bit quantiser with the segment tables that the editor's meters draw from.
#pragma once

#include <array>
#include <cstdint>

namespace chstrip {

inline constexpr std::array<int32_t, 36> kGainReductionThresholds = {
    5917, 6122, 6327, 6430, 6532, 6634, 6737, 6839, 6942, 7044, 7146, 7249,
    7300, 7351, 7402, 7454, 7505, 7556, 7591, 7626, 7658, 7694, 7728, 7761,
    7797, 7831, 7863, 7899, 7933, 7966, 8002, 8036, 8068, 8104, 8138, 8190};

inline constexpr std::array<int32_t, 34> kLevelThresholds = {
    1733, 2037, 2578, 2804, 3108, 3528, 3773, 4079, 4492, 4789, 5097, 5303,
    5507, 5714, 5918, 6122, 6327, 6430, 6532, 6634, 6737, 6839, 6942, 7044,
    7146, 7249, 7351, 7454, 7556, 7658, 7761, 7863, 8170, 8191};

// v is a linear gain (1 = no reduction); i/36 over 37 thresholds from -24 dB to 0 dB.
double GainReductionToMeterStep(double v);
// v is a linear level; i/34 over 33 thresholds from -63 dB to just under 0 dB.
double LevelToMeterStep(double v);

// Integer part of (v * 8191 in single precision + 0.5 in double precision).
float Quantize13Bit(float v);
// Leading thresholds reached: 0 to 36 / 0 to 34.
int32_t GainReductionSegment(double value);
int32_t LevelSegment(double value);

}  // namespace chstrip
