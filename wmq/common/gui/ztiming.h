// Fixed intervals of the framework GUI that tests may shorten, all under one scale. Editors
// read the time from their events, so tests set event times and never wait; the scale only
// serves tests that want the intervals themselves shorter.
#pragma once

#include <cstdint>

// How long a value box stays up after a typed entry while the pointer rests.
inline constexpr uint32_t kZStickyValueTime = 2000;  // ms

// Percent applied to the intervals above (100 in the products); 1 at least.
void ZSetTimeScalePercent(int32_t inPercent);
int32_t ZGetTimeScalePercent();
uint32_t ZScaledTime(uint32_t inMs);
