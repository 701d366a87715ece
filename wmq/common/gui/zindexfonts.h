// The system fonts a canvas selects by index (SetFontByIndex): "Arial" at 18, 14, 12, 11 and
// 9 pixels for indices 0 to 4. Every canvas back end takes its index font from here, so an
// index outside the table picks the same font on each: the nearest one (below 0 the largest,
// above 4 the smallest).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

inline constexpr const char* kZIndexFontFamily = "Arial";
inline constexpr std::array<int32_t, 5> kZIndexFontPixels = {18, 14, 12, 11, 9};

// The pixel size of an index font; the nearest index for one outside the table.
constexpr int32_t ZIndexFontPixels(int32_t inIndex) {
    return kZIndexFontPixels[size_t(std::clamp(inIndex, int32_t(0), int32_t(kZIndexFontPixels.size()) - 1))];
}
