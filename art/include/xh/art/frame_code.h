// A colour code for frame numbers, for strips that tests draw themselves: such a test strip
// puts the code of its frame index in a cell's centre pixel, so the test can read which frame
// a control draws. The shipped art carries no code (xh::art::frameShown tells its frames).
// Neighbouring frames are far apart on the hue circle; all codes are pure hues (one channel
// 255, one 0), so none is black, white or grey.
#pragma once

#include <cstdint>

#include "xh/art/art.h"

namespace xh::art {

inline constexpr int kMaxCodedFrames = 256;

// Code of frame k, 0 <= k < kMaxCodedFrames (other values wrap).
constexpr Rgb frameCode(int k) {
  // A 1536-step hue circle; 222 = 6 x 37 visits 256 distinct multiples of 6, and no two of
  // them meet at a corner of the circle, so the 256 colours differ.
  const int h = ((k % kMaxCodedFrames + kMaxCodedFrames) % kMaxCodedFrames) * 222 % 1536;
  const auto f = static_cast<uint8_t>(h % 256), g = static_cast<uint8_t>(255 - h % 256);
  switch (h / 256) {
    case 0: return {255, f, 0};
    case 1: return {g, 255, 0};
    case 2: return {0, 255, f};
    case 3: return {0, g, 255};
    case 4: return {f, 0, 255};
    default: return {255, 0, g};
  }
}

// The frame whose code is c, or -1 when c is no code.
constexpr int frameOfCode(Rgb c) {
  for (int k = 0; k < kMaxCodedFrames; ++k)
    if (frameCode(k) == c) return k;
  return -1;
}

}  // namespace xh::art
