// Fixed intervals of the mixer, all under one scale so tests run them fast.
#pragma once

namespace xh::mixer {

inline constexpr int kCannotUseDelayMs = 4000;   // device taken: warning after this long
inline constexpr int kConnectFailDelayMs = 100;  // failed connect: warning after this long
inline constexpr int kStoreLockMs = 10000;        // store or recall: the tool bar unlocks at the latest
inline constexpr int kVersionRequestDelayMs = 1;  // about page: asks for the versions after this
inline constexpr int kVersionTimeoutMs = 5000;    // about page: no answer by then
inline constexpr int kEggTickMs = 50;             // hidden page: one scroll step

// Percent applied to every interval above (100 in the program).
void setTimeScalePercent(int percent);
int scaled(int ms);

}  // namespace xh::mixer
