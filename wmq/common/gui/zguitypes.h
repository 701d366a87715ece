// Value types of the framework GUI: points, rects and colours in int32 and bytes, the text
// alignment flags shared by the canvas and the draw-info mix-ins, and the one conversion
// from floating point to int32 that every coordinate, frame and amount goes through.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// <windows.h> maps DrawText to DrawTextW; the framework's DrawText operations would then
// be declared under another name in the translation units that include it.
#ifdef DrawText
#undef DrawText
#endif

struct ZPoint {
    int32_t x = 0;
    int32_t y = 0;
    constexpr bool operator==(const ZPoint&) const = default;
};

// Right and bottom are exclusive.
struct ZRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    constexpr bool operator==(const ZRect&) const = default;

    // Width and height in 64 bits: extreme corners cannot overflow.
    constexpr int64_t Width() const { return int64_t(right) - left; }
    constexpr int64_t Height() const { return int64_t(bottom) - top; }
    constexpr bool IsEmpty() const { return Width() < 1 || Height() < 1; }
};

struct ZColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    constexpr bool operator==(const ZColor&) const = default;
};

using ZAlpha = uint8_t;  // 255 opaque

inline constexpr ZColor kZMagenta = {255, 0, 255};
inline constexpr ZColor kZBlack = {0, 0, 0};
inline constexpr ZColor kZWhite = {255, 255, 255};

// Text alignment: horizontal 1 left, 2 centre, 4 right; vertical 8 top, 0x10 middle,
// 0x20 bottom.
enum : int32_t {
    kZAlignLeft = 0x01,
    kZAlignCenter = 0x02,
    kZAlignRight = 0x04,
    kZAlignTop = 0x08,
    kZAlignMiddle = 0x10,
    kZAlignBottom = 0x20,
};

// Font styles: bits 1 bold, 2 italic, 4 underline.
enum : int32_t { kZStyleBold = 1, kZStyleItalic = 2, kZStyleUnderline = 4 };

// Truncates toward zero and limits to the int32 range; NaN gives 0. A bare cast of an
// out-of-range value is undefined behaviour, and a huge scale or coordinate must not crash
// a paint.
constexpr int32_t ZTruncToInt(double value) {
    if (value != value) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Limits a normalized value to 0..1: not above 0 (NaN included) gives 0, not below 1 gives 1.
constexpr float ZClampNormalized(float value) {
    if (!(value > 0.0f)) return 0.0f;
    if (!(value < 1.0f)) return 1.0f;
    return value;
}

// Limits a 64-bit intermediate (sums and products of int32 values) to int32.
constexpr int32_t ZClampToInt(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}
