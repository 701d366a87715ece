// 8-bit RGBA colour (alpha 255 is opaque) with hue-based conversions.
#pragma once

#include <cstdint>

namespace QPNGUI {

struct CColor {
  uint8_t red{255};
  uint8_t green{255};
  uint8_t blue{255};
  uint8_t alpha{255};

  constexpr CColor() = default;
  constexpr CColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) : red(r), green(g), blue(b), alpha(a) {}

  // Hue in degrees, saturation and value 0..1. Alpha is kept.
  void setHSV(double hue, double saturation, double value);
  // Hue 0 up to 360; black gives 0, 0, 0 and a grey hue 0 and saturation 0.
  void getHSV(double& hue, double& saturation, double& value) const;
  // Hue in degrees, saturation and lightness 0..1. Alpha is kept.
  void setHSL(double hue, double saturation, double lightness);
  // Hue in degrees 0 up to 360, saturation and value 0..1, computed on components scaled by
  // the largest one. Black and greys give hue 0.
  void toHSV(double& hue, double& saturation, double& value) const;
  // Hue in degrees 0 up to 360, saturation and lightness 0..1. Greys give hue and saturation 0.
  void toHSL(double& hue, double& saturation, double& lightness) const;
  // Largest component halved plus smallest halved, each halving truncated.
  uint8_t getLightnessByte() const;

  constexpr bool operator==(const CColor& c) const {
    return red == c.red && green == c.green && blue == c.blue && alpha == c.alpha;
  }
  constexpr bool operator!=(const CColor& c) const { return !(*this == c); }
};

inline constexpr CColor kColorTransparent{255, 255, 255, 0};
inline constexpr CColor kColorBlack{0, 0, 0, 255};
inline constexpr CColor kColorWhite{255, 255, 255, 255};
inline constexpr CColor kColorGrey{127, 127, 127, 255};
inline constexpr CColor kColorRed{255, 0, 0, 255};
inline constexpr CColor kColorGreen{0, 255, 0, 255};
inline constexpr CColor kColorBlue{0, 0, 255, 255};
inline constexpr CColor kColorYellow{255, 255, 0, 255};
inline constexpr CColor kColorCyan{0, 255, 255, 255};
inline constexpr CColor kColorMagenta{255, 0, 255, 255};

}  // namespace QPNGUI
