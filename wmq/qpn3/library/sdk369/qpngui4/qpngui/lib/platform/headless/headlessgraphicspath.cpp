/*
 * Turns the path's elements into polygons and answers bounds, current position and hit tests from
 * that one cached result. A query goes through getFigures, which runs flatten when the cache is
 * empty. dirty empties the cache, so it has to follow a change to the elements or queries keep
 * answering from the old shape. flatten also leaves lastPoint behind, which makes that value valid
 * only after a flattening.
 */
#include "headlessgraphicspath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "../../cgradient.h"
#include "../arcsweep.h"

namespace QPNGUI {

namespace {

constexpr double kDegree = std::numbers::pi / 180.;

CPoint onEllipse(const CRect& r, double degrees) {
  const double cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const double rx = (r.right - r.left) / 2, ry = (r.bottom - r.top) / 2;
  // Angles turn from +x towards +y: in the rectangle 0, 0, 20, 10 an angle of 90 gives (10, 10).
  return CPoint(cx + rx * std::cos(degrees * kDegree), cy + ry * std::sin(degrees * kDegree));
}

}  // namespace

CGradient* HeadlessGraphicsPath::createGradient(CCoord offset1, CCoord offset2, const CColor& color1,
                                                const CColor& color2) {
  return CGradient::makeTwoStop(offset1, offset2, color1, color2);
}

void HeadlessGraphicsPath::dirty() {
  figures.reset();
  ++dirtyCount;
}

// The reference holds until the next dirty, which destroys the polygons.
const std::vector<HeadlessGraphicsPath::Polygon>& HeadlessGraphicsPath::getFigures() {
  if (!figures)
    flatten();
  return *figures;
}

void HeadlessGraphicsPath::flatten() {
  figures.emplace();
  lastPoint = CPoint(0, 0);
  Polygon current;
  // Skipping an empty polygon keeps empty figures out of the result, and the clear makes the
  // moved-from vector usable again.
  auto endFigure = [&] {
    if (!current.empty())
      figures->push_back(std::move(current));
    current.clear();
  };
  auto add = [&](const CPoint& p) {
    current.push_back(p);
    lastPoint = p;
  };
  for (const Element& e : elements) {
    switch (e.type) {
      case Element::kBeginSubpath:
        endFigure();
        add(e.points[0]);
        break;
      case Element::kLine:
        add(e.points[0]);
        break;
      case Element::kArc: {
        const double sweep = arcElementSweep(e.startAngle, e.endAngle, e.clockwise);
        // A segment spans at most 5 degrees: a sweep of 90 takes 18 steps, one of 3 is raised from
        // 1 to 2.
        const int steps = std::max(2, static_cast<int>(std::ceil(std::abs(sweep) / 5.)));
        for (int i = 0; i <= steps; ++i)
          add(onEllipse(e.rect, e.startAngle + sweep * i / steps));
        break;
      }
      case Element::kEllipse:
        endFigure();
        for (int i = 0; i < 72; ++i)
          add(onEllipse(e.rect, i * 5.));
        // The loop stops at 355 degrees because hitTest joins the last point to the first; the
        // current position goes back to angle 0.
        lastPoint = onEllipse(e.rect, 0);
        endFigure();
        break;
      case Element::kRect:
        endFigure();
        add(CPoint(e.rect.left, e.rect.top));
        add(CPoint(e.rect.right, e.rect.top));
        add(CPoint(e.rect.right, e.rect.bottom));
        add(CPoint(e.rect.left, e.rect.bottom));
        endFigure();
        break;
      case Element::kBezierCurve: {
        // Copied because add overwrites lastPoint with each new point, while the whole curve needs
        // its original start.
        const CPoint p0 = lastPoint;
        for (int i = 1; i <= 16; ++i) {
          const double t = i / 16., u = 1 - t;
          const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
          add(CPoint(a * p0.x + b * e.points[0].x + c * e.points[1].x + d * e.points[2].x,
                     a * p0.y + b * e.points[0].y + c * e.points[1].y + d * e.points[2].y));
        }
        break;
      }
      case Element::kCloseSubpath:
        endFigure();
        break;
    }
  }
  endFigure();
}

CPoint HeadlessGraphicsPath::getCurrentPosition() {
  getFigures();
  return lastPoint;
}

CRect HeadlessGraphicsPath::getBoundingBox() {
  bool any = false;
  CRect box;
  for (const Polygon& figure : getFigures()) {
    for (const CPoint& p : figure) {
      // Starting from the first point keeps the default rectangle from stretching the box; a path
      // without points returns that default.
      if (!any) {
        box = CRect(p.x, p.y, p.x, p.y);
        any = true;
      }
      box.left = std::min(box.left, p.x);
      box.top = std::min(box.top, p.y);
      box.right = std::max(box.right, p.x);
      box.bottom = std::max(box.bottom, p.y);
    }
  }
  return box;
}

// Counts the edges crossed by a ray from point towards larger x. The transform moves copies of the
// corners, so the cache stays untransformed and point is in transformed coordinates.
bool HeadlessGraphicsPath::hitTest(const CPoint& point, bool evenOddFilled, const CGraphicsTransform* transform) {
  int winding = 0;
  int crossings = 0;
  for (const Polygon& figure : getFigures()) {
    const std::size_t n = figure.size();
    for (std::size_t i = 0; i < n; ++i) {
      CPoint a = figure[i];
      CPoint b = figure[(i + 1) % n];
      if (transform) {
        transform->transform(a);
        transform->transform(b);
      }
      // Including one end of the y range and not the other counts a shared corner once and drops
      // horizontal edges.
      const bool upward = a.y <= point.y && b.y > point.y;
      const bool downward = b.y <= point.y && a.y > point.y;
      if (!upward && !downward)
        continue;
      // Side of point relative to the edge a -> b.
      const double side = (b.x - a.x) * (point.y - a.y) - (point.x - a.x) * (b.y - a.y);
      if (upward && side > 0) {
        ++winding;
        ++crossings;
      } else if (downward && side < 0) {
        --winding;
        ++crossings;
      }
    }
  }
  // Inside two nested rectangles of the same direction winding is 2 and crossings 2: a hit for
  // non-zero, a miss for even-odd.
  return evenOddFilled ? (crossings % 2) != 0 : winding != 0;
}

}  // namespace QPNGUI
