// Rectangle: left and top edges are inside, right and bottom edges are outside.
#pragma once

#include <algorithm>
#include <cmath>

#include "cpoint.h"

namespace QPNGUI {

struct CRect {
  CCoord left{0};
  CCoord top{0};
  CCoord right{0};
  CCoord bottom{0};

  constexpr CRect() = default;
  constexpr CRect(CCoord l, CCoord t, CCoord r, CCoord b) : left(l), top(t), right(r), bottom(b) {}
  constexpr CRect(const CPoint& origin, const CPoint& size)
      : left(origin.x), top(origin.y), right(origin.x + size.x), bottom(origin.y + size.y) {}

  constexpr CCoord getWidth() const { return right - left; }
  constexpr CCoord getHeight() const { return bottom - top; }
  constexpr CPoint getTopLeft() const { return {left, top}; }
  constexpr CPoint getBottomRight() const { return {right, bottom}; }
  constexpr CPoint getSize() const { return {getWidth(), getHeight()}; }
  constexpr bool isEmpty() const { return left >= right || top >= bottom; }

  constexpr CRect& setWidth(CCoord w) {
    right = left + w;
    return *this;
  }
  constexpr CRect& setHeight(CCoord h) {
    bottom = top + h;
    return *this;
  }

  constexpr CRect& offset(CCoord dx, CCoord dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
    return *this;
  }
  constexpr CRect& offset(const CPoint& p) { return offset(p.x, p.y); }
  // Keeps the size.
  constexpr CRect& moveTo(const CPoint& p) { return offset(p.x - left, p.y - top); }

  // Grows by dx and dy on each side; negative values shrink.
  constexpr CRect& extend(CCoord dx, CCoord dy) {
    left -= dx;
    top -= dy;
    right += dx;
    bottom += dy;
    return *this;
  }
  constexpr CRect& inset(CCoord dx, CCoord dy) { return extend(-dx, -dy); }

  // Intersection in place; a disjoint pair gives zero width or height, never an inverted
  // rectangle.
  constexpr CRect& bound(const CRect& r) {
    left = std::max(left, r.left);
    top = std::max(top, r.top);
    right = std::min(right, r.right);
    bottom = std::min(bottom, r.bottom);
    if (top > bottom)
      bottom = top;
    if (left > right)
      right = left;
    return *this;
  }

  constexpr bool pointInside(const CPoint& p) const {
    return left <= p.x && p.x < right && top <= p.y && p.y < bottom;
  }

  // The right and bottom edges count as inside.
  constexpr bool pointInsideInclusive(const CPoint& p) const {
    return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
  }

  // Rectangles that only touch at an edge overlap.
  constexpr bool rectOverlap(const CRect& r) const {
    return !(left > r.right || r.left > right || top > r.bottom || r.top > bottom);
  }

  constexpr bool operator==(const CRect& r) const {
    return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
  }
  constexpr bool operator!=(const CRect& r) const { return !(*this == r); }
};

// A coordinate rounded to the nearest whole pixel, halves up.
inline CCoord roundCoord(CCoord v) { return std::floor(v + 0.5); }

}  // namespace QPNGUI
