// The device's meter steps: the 13-bit meter values at which each step of the gain-reduction
// and level meters begins, ascending. The device's meters, the strip's own meters and the
// storages' meter texts all count steps on these tables.
#pragma once

#include <array>
#include <cstdint>

namespace devparam {

// 36 steps from -24 dB of gain reduction to none.
inline constexpr std::array<int32_t, 36> kGainReductionThresholds = {
    5917, 6122, 6327, 6430, 6532, 6634, 6737, 6839, 6942, 7044, 7146, 7249,
    7300, 7351, 7402, 7454, 7505, 7556, 7591, 7626, 7658, 7694, 7728, 7761,
    7797, 7831, 7863, 7899, 7933, 7966, 8002, 8036, 8068, 8104, 8138, 8190};

// 34 steps from -63 dB to full scale.
inline constexpr std::array<int32_t, 34> kLevelThresholds = {
    1733, 2037, 2578, 2804, 3108, 3528, 3773, 4079, 4492, 4789, 5097, 5303,
    5507, 5714, 5918, 6122, 6327, 6430, 6532, 6634, 6737, 6839, 6942, 7044,
    7146, 7249, 7351, 7454, 7556, 7658, 7761, 7863, 8170, 8191};

}  // namespace devparam
