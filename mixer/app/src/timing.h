// Fixed intervals of the mixer, all under one scale so tests run them fast.
#pragma once

namespace xh::mixer {

inline constexpr int kCannotUseDelayMs = 4000;   // device taken: warning after this long
inline constexpr int kConnectFailDelayMs = 100;  // failed connect: warning after this long

// Percent applied to every interval above (100 in the program).
void setTimeScalePercent(int percent);
int scaled(int ms);

}  // namespace xh::mixer
