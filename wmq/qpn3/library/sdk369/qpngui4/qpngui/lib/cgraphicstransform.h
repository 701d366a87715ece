// 2x3 affine transform: (x, y) maps to (m11 x + m12 y + dx, m21 x + m22 y + dy).
#pragma once

#include "crect.h"

namespace QPNGUI {

struct CGraphicsTransform {
  CCoord m11{1};
  CCoord m12{0};
  CCoord m21{0};
  CCoord m22{1};
  CCoord dx{0};
  CCoord dy{0};

  constexpr CGraphicsTransform() = default;
  constexpr CGraphicsTransform(CCoord a11, CCoord a12, CCoord a21, CCoord a22, CCoord tx, CCoord ty)
      : m11(a11), m12(a12), m21(a21), m22(a22), dx(tx), dy(ty) {}

  constexpr CPoint& transform(CPoint& p) const {
    CCoord x = m11 * p.x + m12 * p.y + dx;
    CCoord y = m21 * p.x + m22 * p.y + dy;
    p.x = x;
    p.y = y;
    return p;
  }
  // Maps the top-left and the bottom-right corner; the corners are not reordered.
  constexpr CRect& transform(CRect& r) const {
    CPoint tl = r.getTopLeft();
    CPoint br = r.getBottomRight();
    transform(tl);
    transform(br);
    r = CRect(tl.x, tl.y, br.x, br.y);
    return r;
  }

  // The identity when the transform cannot be inverted.
  constexpr CGraphicsTransform inverse() const {
    CCoord det = m11 * m22 - m12 * m21;
    if (det == 0)
      return {};
    return {m22 / det,           -m12 / det, -m21 / det, m11 / det, (m12 * dy - m22 * dx) / det,
            (m21 * dx - m11 * dy) / det};
  }

  // Both apply after the existing mapping.
  constexpr CGraphicsTransform& translate(CCoord tx, CCoord ty) {
    dx += tx;
    dy += ty;
    return *this;
  }
  constexpr CGraphicsTransform& scale(CCoord sx, CCoord sy) {
    m11 *= sx;
    m12 *= sx;
    dx *= sx;
    m21 *= sy;
    m22 *= sy;
    dy *= sy;
    return *this;
  }

  // a * b maps a point first through b, then through a.
  friend constexpr CGraphicsTransform operator*(const CGraphicsTransform& a, const CGraphicsTransform& b) {
    return {a.m11 * b.m11 + a.m12 * b.m21,      a.m11 * b.m12 + a.m12 * b.m22,
            a.m21 * b.m11 + a.m22 * b.m21,      a.m21 * b.m12 + a.m22 * b.m22,
            a.m11 * b.dx + a.m12 * b.dy + a.dx, a.m21 * b.dx + a.m22 * b.dy + a.dy};
  }

  constexpr bool operator==(const CGraphicsTransform& t) const {
    return m11 == t.m11 && m12 == t.m12 && m21 == t.m21 && m22 == t.m22 && dx == t.dx && dy == t.dy;
  }
  constexpr bool operator!=(const CGraphicsTransform& t) const { return !(*this == t); }
  constexpr bool isIdentity() const { return *this == CGraphicsTransform(); }
};

}  // namespace QPNGUI
