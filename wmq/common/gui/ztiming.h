// Fixed intervals of the framework GUI that tests may shorten, all under one scale. Editors
// read the time from their events, so tests set event times and never wait; the scale only
// serves tests that want the intervals themselves shorter.
#pragma once

#include <cstdint>

// How long a value box stays up after a typed entry while the pointer rests.
inline constexpr uint32_t kZStickyValueTime = 2000;  // ms

// The plug-in controller's gesture timer, and how long an edit gesture stays open after its
// last change. They run on the controller's clock (the host's run loop or one a test sets),
// so tests move that clock and leave these unscaled.
inline constexpr uint32_t kZGestureTimerInterval = 20;  // ms
inline constexpr uint32_t kZGestureTimeout = 2000;      // ms

// Percent applied to the intervals above (100 in the products); 1 at least.
void ZSetTimeScalePercent(int32_t inPercent);
int32_t ZGetTimeScalePercent();
uint32_t ZScaledTime(uint32_t inMs);
