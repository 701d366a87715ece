// Meter functions of the channel strip: the core's meter steps (0 to 1 in segment units)
// and the 13-bit quantiser with the segment tables that the editor's meters draw from.
#pragma once

#include <array>
#include <cstdint>

#include "devparam/meter_thresholds.h"

namespace chstrip {

// The device's meter steps.
using devparam::kGainReductionThresholds;
using devparam::kLevelThresholds;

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
