// Drawing value types shared by contexts, fonts and text controls.
#pragma once

#include <cstdint>

#include "qpnguifwd.h"

namespace QPNGUI {

enum CHoriTxtAlign : int32_t { kLeftText = 0, kCenterText = 1, kRightText = 2 };

// How shape operations draw: outline with the frame colour and line style, fill with the
// fill colour, or both.
enum CDrawStyle : int32_t { kDrawStroked = 0, kDrawFilled = 1, kDrawFilledAndStroked = 2 };

// Low 28 bits: the mode (0 aliased, 1 anti-aliased). The upper four bits are a flag callers
// may add; drawing never reads it.
struct CDrawMode {
  static constexpr int32_t kAliasing = 0;
  static constexpr int32_t kAntiAliasing = 1;
  static constexpr uint32_t kNonIntegralMode = 0xF0000000u;

  uint32_t value{kAntiAliasing};

  constexpr CDrawMode() = default;
  constexpr CDrawMode(uint32_t v) : value(v) {}

  constexpr int32_t modeIgnoringFlag() const { return static_cast<int32_t>(value & ~kNonIntegralMode); }
  constexpr bool operator==(const CDrawMode& m) const { return value == m.value; }
  constexpr bool operator!=(const CDrawMode& m) const { return value != m.value; }
};

// Widths of the fixed border bands of a nine-part bitmap; the middle bands stretch.
struct CNinePartTiledDescription {
  enum Part : int32_t {
    kPartTopLeft,
    kPartTop,
    kPartTopRight,
    kPartLeft,
    kPartCenter,
    kPartRight,
    kPartBottomLeft,
    kPartBottom,
    kPartBottomRight,
    kPartCount
  };

  CCoord left{0};
  CCoord top{0};
  CCoord right{0};
  CCoord bottom{0};

  constexpr CNinePartTiledDescription() = default;
  constexpr CNinePartTiledDescription(CCoord l, CCoord t, CCoord r, CCoord b) : left(l), top(t), right(r), bottom(b) {}

  // The nine parts of rect in Part order; a border wider than rect never gives a negative
  // middle band.
  void calcRects(const CRect& rect, CRect (&parts)[kPartCount]) const;
};

}  // namespace QPNGUI
