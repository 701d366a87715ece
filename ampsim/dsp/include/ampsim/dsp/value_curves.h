// Value curves of the amp engines: pot tapers, the crossfade law and decibel steps.
#pragma once

#include <cstdint>

namespace ampsim {

// Pot taper of the given type (0, 2, 3, 4; any other type leaves x unchanged), limited to
// [0, 1]. Every taper runs from 0 at 0 to 1 at 1.
double polynomialCurve(double x, int type);

// Equal-power crossfade law: 1 at 0, 0.7071 at 0.5, 0 at 1; limited to [0, 1].
double PanLawGain(double x);

// 10^(i/40): a gain in 0.5 dB steps, from a table of single-precision values.
double HalfDbStepGain(int16_t i);

// 16-bit gain in 1 dB steps around (32768 >> shift) at index 64, indices held to 40..88
// (-24..+24 dB), at most 32767.
int32_t dbIndexToGainAmp(int32_t i, int shift);

}  // namespace ampsim
