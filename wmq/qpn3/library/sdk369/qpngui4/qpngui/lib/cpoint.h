/*
 * A pair of coordinates that serves as a position or as an extent, with arithmetic on x and y
 * separately. The compound operators change the point in place, the binary ones return a new
 * point, and equality is exact.
 */
#pragma once

#include "qpnguifwd.h"

namespace QPNGUI {

struct CPoint {
  CCoord x{0};
  CCoord y{0};

  constexpr CPoint() = default;
  constexpr CPoint(CCoord x_, CCoord y_) : x(x_), y(y_) {}

  constexpr CPoint& offset(CCoord dx, CCoord dy) {
    x += dx;
    y += dy;
    return *this;
  }
  constexpr CPoint& operator+=(const CPoint& p) { return offset(p.x, p.y); }
  constexpr CPoint& operator-=(const CPoint& p) { return offset(-p.x, -p.y); }
  constexpr CPoint operator+(const CPoint& p) const { return {x + p.x, y + p.y}; }
  constexpr CPoint operator-(const CPoint& p) const { return {x - p.x, y - p.y}; }
  constexpr bool operator==(const CPoint& p) const { return x == p.x && y == p.y; }
  constexpr bool operator!=(const CPoint& p) const { return !(*this == p); }
};

}  // namespace QPNGUI
