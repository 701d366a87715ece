/*
 * Records path geometry as a list of elements without drawing anything. The single-shape methods
 * each fill in one Element and hand it to append, which stores it and calls dirty() so that the
 * derived class can drop what it built from the old list. addPath stores its elements directly,
 * and addRoundRect is composed from the other methods.
 */
#include "cgraphicspath.h"

#include <utility>

namespace QPNGUI {

void CGraphicsPath::append(const Element& element) {
  elements.push_back(element);
  dirty();
}

void CGraphicsPath::addArc(const CRect& rect, CCoord startAngle, CCoord endAngle, bool clockwise) {
  Element e;
  e.type = Element::kArc;
  e.rect = rect;
  e.startAngle = startAngle;
  e.endAngle = endAngle;
  e.clockwise = clockwise;
  append(e);
}

void CGraphicsPath::addEllipse(const CRect& rect) {
  Element e;
  e.type = Element::kEllipse;
  e.rect = rect;
  append(e);
}

void CGraphicsPath::addRect(const CRect& rect) {
  Element e;
  e.type = Element::kRect;
  e.rect = rect;
  append(e);
}

void CGraphicsPath::addLine(const CPoint& to) {
  Element e;
  e.type = Element::kLine;
  e.points[0] = to;
  append(e);
}

void CGraphicsPath::addBezierCurve(const CPoint& control1, const CPoint& control2, const CPoint& end) {
  Element e;
  e.type = Element::kBezierCurve;
  e.points[0] = control1;
  e.points[1] = control2;
  e.points[2] = end;
  append(e);
}

void CGraphicsPath::beginSubpath(const CPoint& start) {
  Element e;
  e.type = Element::kBeginSubpath;
  e.points[0] = start;
  append(e);
}

void CGraphicsPath::closeSubpath() {
  Element e;
  e.type = Element::kCloseSubpath;
  append(e);
}

void CGraphicsPath::addPath(const CGraphicsPath& path, const CGraphicsTransform* transform) {
  // Copied first: path may be this path.
  ElementList copies = path.elements;
  for (Element& e : copies) {
    if (transform) {
      switch (e.type) {
        case Element::kArc:
        case Element::kEllipse:
        case Element::kRect:
          // Only two corners are mapped, so a quarter turn taking (x, y) to (-y, x) makes (0, 0,
          // 10, 20) into left 0, right -20.
          transform->transform(e.rect);
          break;
        case Element::kLine:
        case Element::kBeginSubpath:
          transform->transform(e.points[0]);
          break;
        case Element::kBezierCurve:
          for (CPoint& p : e.points)
            transform->transform(p);
          break;
        case Element::kCloseSubpath:
          break;
      }
    }
    elements.push_back(e);
  }
  // One call covers the whole batch, where going through append would make one per element.
  dirty();
}

void CGraphicsPath::addRoundRect(const CRect& size, CCoord radius) {
  if (radius == 0) {
    addRect(size);
    return;
  }
  // The corner arithmetic below needs left <= right and top <= bottom, so reversed edges are
  // swapped in a copy.
  CRect r = size;
  if (r.left > r.right)
    std::swap(r.left, r.right);
  if (r.top > r.bottom)
    std::swap(r.top, r.bottom);
  // Each arc's box is a square of side d set into a corner. For (0, 0, 100, 50) and radius 5 the
  // path starts at (95, 0), and the first arc, in the box (90, 0, 100, 10), ends at (100, 5). The
  // next starts at (100, 45); no line element is added for the side between them.
  const CCoord d = radius * 2;
  beginSubpath(CPoint(r.right - radius, r.top));
  addArc(CRect(r.right - d, r.top, r.right, r.top + d), 270, 360, true);
  addArc(CRect(r.right - d, r.bottom - d, r.right, r.bottom), 0, 90, true);
  addArc(CRect(r.left, r.bottom - d, r.left + d, r.bottom), 90, 180, true);
  addArc(CRect(r.left, r.top, r.left + d, r.top + d), 180, 270, true);
  closeSubpath();
}

}  // namespace QPNGUI
