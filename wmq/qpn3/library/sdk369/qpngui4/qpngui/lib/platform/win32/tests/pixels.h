// Reads and writes GDI+ bitmaps through the platform's own pixel access.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qpngui/lib/ccolor.h"
#include "qpngui/lib/platform/win32/gdiplusbitmap.h"

namespace QPNGUI::test {

// A copy of the pixels (straight alpha); empty when the lock fails.
struct Pixels {
  // Both sizes stay 0 when the lock fails, so a caller can tell that case apart before using at().
  int width{0};
  int height{0};
  std::vector<CColor> colors;

  // Colours are stored row by row: with a width of 10, pixel (3, 2) is at index 2 * 10 + 3 = 23.
  // Nothing checks the range, so x and y must lie inside the bitmap.
  const CColor& at(int x, int y) const { return colors[static_cast<size_t>(y * width + x)]; }
  bool isSet(int x, int y) const { return at(x, y).alpha != 0; }
};

inline Pixels readPixels(GdiplusBitmap& bitmap, bool premultiplied = false) {
  Pixels result;
  auto access = bitmap.lockPixels(premultiplied);
  if (!access)
    return result;
  EXPECT_EQ(access->getPixelFormat(), IPlatformBitmapPixelAccess::kBGRA);
  result.width = static_cast<int>(bitmap.getSize().x);
  result.height = static_cast<int>(bitmap.getSize().y);
  for (int y = 0; y < result.height; ++y) {
    // Rows are stepped by the reported bytes per row, not by width * 4, because a bitmap row may
    // carry padding.
    const uint8_t* row = access->getAddress() + static_cast<size_t>(y) * access->getBytesPerRow();
    for (int x = 0; x < result.width; ++x) {
      const uint8_t* p = row + x * 4;
      // Memory holds blue, green, red, alpha, while CColor takes red first, hence the order 2, 1,
      // 0, 3.
      result.colors.push_back(CColor(p[2], p[1], p[0], p[3]));
    }
  }
  return result;
}

// Sets every pixel to color(x, y), straight alpha.
template <typename ColorOf>
void writePixels(GdiplusBitmap& bitmap, ColorOf color) {
  auto access = bitmap.lockPixels(false);
  // ASSERT_NE returns from this function alone, which is why it must return void; the calling test
  // carries on after the failure.
  ASSERT_NE(access, nullptr);
  for (int y = 0; y < static_cast<int>(bitmap.getSize().y); ++y) {
    uint8_t* row = access->getAddress() + static_cast<size_t>(y) * access->getBytesPerRow();
    for (int x = 0; x < static_cast<int>(bitmap.getSize().x); ++x) {
      const CColor c = color(x, y);
      uint8_t* p = row + x * 4;
      p[0] = c.blue;
      p[1] = c.green;
      p[2] = c.red;
      p[3] = c.alpha;
    }
  }
}

}  // namespace QPNGUI::test
