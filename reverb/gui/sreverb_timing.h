// Fixed intervals of the reverb editor's controls, all under one scale so tests can run them
// fast. The controls read time from their events; Scaled gives an interval as they use it.
#pragma once

#include <cstdint>

namespace sreverb {

inline constexpr uint32_t kZoomRepeatFirstMs = 500;  // a held zoom button: the first repeat
inline constexpr uint32_t kZoomRepeatMs = 250;       // and every one after it
inline constexpr uint32_t kBoxSlideStepMs = 15;      // one 2-pixel step of the parameter box

// Percent applied to every interval above (100 in the product). Values below 1 count as 1.
void SetTimeScalePercent(int32_t inPercent);
uint32_t Scaled(uint32_t inMs);

}  // namespace sreverb
