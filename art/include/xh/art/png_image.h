// Decoding of PNG files into RGBA pixels, for the Linux builds' memory bitmaps and for tests
// that look at the art. Reads 8-bit greyscale, RGB, palette, grey-alpha and RGBA
// images without interlacing (every file the generator writes is 8-bit RGBA).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "xh/art/art.h"

namespace xh::art {

struct Pixel {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Pixel&) const = default;
  Rgb rgb() const { return {r, g, b}; }
};

struct PngImage {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;  // rows top first, 4 bytes per pixel

  Pixel at(int32_t x, int32_t y) const {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

// Decodes `png` into `out`. On failure returns false, leaves `out` empty and, when `error`
// is given, says why (bad signature, broken chunk, CRC mismatch, unsupported format, ...).
bool decodePng(std::span<const uint8_t> png, PngImage& out, std::string* error = nullptr);

}  // namespace xh::art
