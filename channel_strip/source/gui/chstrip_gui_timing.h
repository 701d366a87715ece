// Fixed intervals of the channel-strip editor's controls, all under one scale so tests can
// run them fast. Every interval is measured on the event times the editor passes.
#pragma once

#include <cstdint>

namespace chstrip::gui {

inline constexpr int32_t kHighlightTimeoutMs = 2000;  // a dial's highlight ends after this idle time
inline constexpr int32_t kGuideCloseDelayMs = 2000;   // a wheel- or key-opened guide closes after this
inline constexpr int32_t kGuideGrowMs = 200;          // the guide moves each side by its margin in this time
// A held scroll button or track of the morph-data browser repeats after the first delay
// (counted from the press plus one delay, so first at twice it), once more after the first
// delay, then at every repeat interval.
inline constexpr int32_t kBrowserRepeatDelayMs = 500;
inline constexpr int32_t kBrowserRepeatIntervalMs = 150;

// Percent applied to every interval above (100 in the editor); 0 or less restores 100.
void SetTimeScalePercent(int32_t inPercent);
int32_t GetTimeScalePercent();
int32_t Scaled(int32_t inMs);

}  // namespace chstrip::gui
