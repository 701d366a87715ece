/*
 * Turns drawing calls into text records and, for filled shapes, into pixels. A drawing method
 * first records itself, then hands fill a bounding box in user coordinates and a shader that
 * decides, point by point, whether the shape covers it and in which colour. fill does the rest for
 * every shape: transform, clip, scale factor, global alpha and blending. Because the record comes
 * first, calls that draw nothing, such as those with a null path or bitmap, still appear in the
 * list.
 */
#include "headlessdrawcontext.h"

#include <algorithm>
#include <cmath>

#include "../../cbitmap.h"
#include "../../cgradient.h"
#include "headlessgraphicspath.h"
#include "headlessplatform.h"
#include "xhplat/text.h"

namespace QPNGUI {

namespace {

std::string num(double v) { return xhplat::FormatDouble(v); }

std::string text(const CRect& r) { return num(r.left) + " " + num(r.top) + " " + num(r.right) + " " + num(r.bottom); }

std::string text(const CPoint& p) { return num(p.x) + " " + num(p.y); }

std::string text(const CColor& c) {
  return num(c.red) + " " + num(c.green) + " " + num(c.blue) + " " + num(c.alpha);
}

// Puts reversed edges in order, so that inside tests and half widths also work for a rectangle
// given from right to left or bottom to top.
CRect normalised(CRect r) {
  if (r.left > r.right)
    std::swap(r.left, r.right);
  if (r.top > r.bottom)
    std::swap(r.top, r.bottom);
  return r;
}

// Rounds and keeps the result in a byte: alpha 128 with factor 0.5 gives 64.
uint8_t scaled(uint8_t alpha, double factor) {
  return static_cast<uint8_t>(std::clamp(std::lround(alpha * factor), 0l, 255l));
}

// Source-over of straight colours.
CColor blend(const CColor& source, const CColor& destination) {
  const double sa = source.alpha / 255., da = destination.alpha / 255.;
  // The combined alpha. Colours are weighted by their own alpha and divided by it again: red 255
  // at alpha 128 over opaque black has sa = 0.502 and oa = 1, which gives red 128 at alpha 255.
  const double oa = sa + da * (1 - sa);
  // Two fully transparent colours would otherwise divide by zero below.
  if (oa <= 0)
    return CColor(0, 0, 0, 0);
  auto channel = [&](uint8_t s, uint8_t d) {
    return static_cast<uint8_t>(std::clamp(std::lround((s * sa + d * da * (1 - sa)) / oa), 0l, 255l));
  };
  return CColor(channel(source.red, destination.red), channel(source.green, destination.green),
                channel(source.blue, destination.blue), static_cast<uint8_t>(std::lround(oa * 255)));
}

// Linear between the neighbouring stops; the end stops' colours beyond them.
CColor colorAt(const CGradient& gradient, double t) {
  const auto& stops = gradient.getColorStops();
  if (stops.empty())
    return CColor(0, 0, 0, 0);
  // Written as a negation so that a NaN position also takes the first stop instead of reaching the
  // search.
  if (!(t > stops.begin()->first))
    return stops.begin()->second;
  // The first stop strictly above t. Since t is above the first stop here, a stop before it is
  // sure to exist.
  auto upper = stops.upper_bound(t);
  if (upper == stops.end())
    return std::prev(upper)->second;
  auto lower = std::prev(upper);
  // The upper stop lies above t and the lower one does not, so the divisor is positive. With stops
  // at 0 and 1 and red 0 and 200, t = 0.25 gives f = 0.25 and red 50.
  const double f = (t - lower->first) / (upper->first - lower->first);
  auto mix = [&](uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::lround(a + (b - a) * f)); };
  const CColor &a = lower->second, &b = upper->second;
  return CColor(mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue), mix(a.alpha, b.alpha));
}

// Even-odd test: counts the edges crossed by a ray from p towards larger x, flipping the answer at
// each. Starting j at the last point closes the polygon; for an empty list the loop does not run.
bool insidePolygon(const CDrawContext::PointList& points, const CPoint& p) {
  bool inside = false;
  for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
    const CPoint &a = points[i], &b = points[j];
    // The two y tests differ only when the edge spans p.y, which also rules out a horizontal edge
    // and so a division by zero. Comparing with > on both ends counts a vertex shared by two edges
    // passing through p.y once, not twice.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
      inside = !inside;
  }
  return inside;
}

// The point in the path's own coordinates when the path is drawn through transformation.
CPoint intoPath(const CPoint& user, const CGraphicsTransform* transformation) {
  CPoint p = user;
  if (transformation)
    transformation->inverse().transform(p);
  return p;
}

CRect pathBounds(CGraphicsPath* path, const CGraphicsTransform* transformation) {
  CRect box = path->getBoundingBox();
  if (!transformation)
    return box;
  // All four corners are needed, because a rotation or skew can make any of them the outermost.
  CPoint corners[4] = {{box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}};
  CRect out;
  for (int i = 0; i < 4; ++i) {
    transformation->transform(corners[i]);
    // Seeding with the first transformed corner keeps the origin from being drawn into the box.
    if (i == 0)
      out = CRect(corners[0].x, corners[0].y, corners[0].x, corners[0].y);
    out.left = std::min(out.left, corners[i].x);
    out.top = std::min(out.top, corners[i].y);
    out.right = std::max(out.right, corners[i].x);
    out.bottom = std::max(out.bottom, corners[i].y);
  }
  return out;
}

}  // namespace

HeadlessDrawContext* HeadlessDrawContext::create(CCoord width, CCoord height, double scaleFactor) {
  // The negated form rejects NaN sizes as well as small ones.
  if (!(width >= 1 && height >= 1))
    return nullptr;
  auto bitmap = owned(new CBitmap(CPoint(width, height), scaleFactor));
  if (!bitmap->getPlatformBitmap())
    return nullptr;
  return new HeadlessDrawContext(bitmap);
}

// target stays null when the platform bitmap is of another kind; fill then returns at once while
// recording goes on.
HeadlessDrawContext::HeadlessDrawContext(CBitmap* bitmap)
    : COffscreenContext(bitmap), target(bitmap ? dynamic_cast<HeadlessBitmap*>(bitmap->getPlatformBitmap()) : nullptr) {
  init();
}

HeadlessDrawContext::HeadlessDrawContext(const CRect& surfaceRect) : COffscreenContext(surfaceRect) { init(); }

double HeadlessDrawContext::getScaleFactor() const {
  const CBitmap* bitmap = getBitmap();
  const IPlatformBitmap* platformBitmap = bitmap ? bitmap->getPlatformBitmap() : nullptr;
  return platformBitmap ? platformBitmap->getScaleFactor() : 1.;
}

void HeadlessDrawContext::record(std::string call) {
  // State and transform are copied with the text, so later changes to the context do not alter
  // earlier records.
  primitives.push_back({std::move(call), getState(), getCurrentTransform()});
}

std::vector<std::string> HeadlessDrawContext::getCalls() const {
  std::vector<std::string> calls;
  for (const Primitive& p : primitives)
    calls.push_back(p.call);
  return calls;
}

CColor HeadlessDrawContext::getPixel(uint32_t x, uint32_t y) const {
  return target ? target->getPixel(x, y) : CColor(0, 0, 0, 0);
}

// Works backwards from pixels: finds the surface area the shape may touch, then maps each pixel
// centre there into user coordinates and asks the shader. userBounds has to enclose the shape,
// since pixels beyond it are not visited. With replace set, the shader's colour is stored as it
// is, without global alpha or blending.
void HeadlessDrawContext::fill(const CRect& userBounds, const Shader& shader, bool replace) {
  if (!target)
    return;
  // Surface bounds of the shape: its corners through the transform, intersected with the clip.
  const CGraphicsTransform& transform = getCurrentTransform();
  CPoint corners[4] = {{userBounds.left, userBounds.top},
                       {userBounds.right, userBounds.top},
                       {userBounds.right, userBounds.bottom},
                       {userBounds.left, userBounds.bottom}};
  CRect box;
  for (int i = 0; i < 4; ++i) {
    transform.transform(corners[i]);
    if (i == 0)
      box = CRect(corners[0].x, corners[0].y, corners[0].x, corners[0].y);
    box.left = std::min(box.left, corners[i].x);
    box.top = std::min(box.top, corners[i].y);
    box.right = std::max(box.right, corners[i].x);
    box.bottom = std::max(box.bottom, corners[i].y);
  }
  const CRect clip = getStoredClipRect();
  // Both rectangles are in surface coordinates at this point, the box having gone through the
  // transform.
  box.bound(clip);
  // Infinite or NaN edges must stop here, as converting them to integers below is undefined.
  if (!(std::isfinite(box.left) && std::isfinite(box.top) && std::isfinite(box.right) && std::isfinite(box.bottom)))
    return;
  const double scale = getScaleFactor();
  const double width = target->getWidth(), height = target->getHeight();
  // Rounds outwards to whole pixels and clamps to the bitmap before the unsigned conversion. At
  // scale 2, a box from 1.25 to 3.1 covers pixels 2 up to but not including 7.
  const auto x0 = static_cast<uint32_t>(std::clamp(std::floor(box.left * scale), 0., width));
  const auto x1 = static_cast<uint32_t>(std::clamp(std::ceil(box.right * scale), 0., width));
  const auto y0 = static_cast<uint32_t>(std::clamp(std::floor(box.top * scale), 0., height));
  const auto y1 = static_cast<uint32_t>(std::clamp(std::ceil(box.bottom * scale), 0., height));
  const CGraphicsTransform inverse = transform.inverse();
  const double globalAlpha = std::clamp(static_cast<double>(getGlobalAlpha()), 0., 1.);
  for (uint32_t y = y0; y < y1; ++y) {
    for (uint32_t x = x0; x < x1; ++x) {
      // The pixel's centre in points: column 3 at scale 2 is sampled at 1.75.
      CPoint surface((x + 0.5) / scale, (y + 0.5) / scale);
      // Needed although the box is already clipped, because the outward rounding can add pixels
      // whose centres lie outside the clip.
      if (!clip.pointInside(surface))
        continue;
      CPoint user = surface;
      inverse.transform(user);
      CColor color;
      if (!shader(user, color))
        continue;
      if (replace) {
        target->setPixel(x, y, color);
      } else {
        color.alpha = scaled(color.alpha, globalAlpha);
        target->setPixel(x, y, blend(color, target->getPixel(x, y)));
      }
    }
  }
}

void HeadlessDrawContext::drawLine(const LinePair& line) {
  record("drawLine " + text(line.first) + " " + text(line.second));
}

void HeadlessDrawContext::drawLines(const LineList& lines) {
  std::string call = "drawLines";
  for (const LinePair& line : lines)
    call += " " + text(line.first) + " " + text(line.second);
  record(std::move(call));
}

void HeadlessDrawContext::drawPolygon(const PointList& points, const CDrawStyle drawStyle) {
  std::string call = "drawPolygon " + num(drawStyle);
  for (const CPoint& p : points)
    call += " " + text(p);
  record(std::move(call));
  // Fewer than three points enclose no area.
  if (drawStyle == kDrawStroked || points.size() < 3)
    return;
  CRect bounds(points[0].x, points[0].y, points[0].x, points[0].y);
  for (const CPoint& p : points) {
    bounds.left = std::min(bounds.left, p.x);
    bounds.top = std::min(bounds.top, p.y);
    bounds.right = std::max(bounds.right, p.x);
    bounds.bottom = std::max(bounds.bottom, p.y);
  }
  const CColor fillColor = getFillColor();
  // Capturing points by reference is enough, since fill runs the shader and is done with it before
  // it returns.
  fill(bounds, [&](const CPoint& u, CColor& c) {
    c = fillColor;
    return insidePolygon(points, u);
  });
}

void HeadlessDrawContext::drawRect(const CRect& rect, const CDrawStyle drawStyle) {
  record("drawRect " + text(rect) + " " + num(drawStyle));
  if (drawStyle == kDrawStroked)
    return;
  const CRect r = normalised(rect);
  const CColor fillColor = getFillColor();
  fill(r, [&](const CPoint& u, CColor& c) {
    c = fillColor;
    return r.pointInside(u);
  });
}

void HeadlessDrawContext::drawArc(const CRect& rect, const float startAngle, const float endAngle,
                                  const CDrawStyle drawStyle) {
  record("drawArc " + text(rect) + " " + num(startAngle) + " " + num(endAngle) + " " + num(drawStyle));
}

void HeadlessDrawContext::drawEllipse(const CRect& rect, const CDrawStyle drawStyle) {
  record("drawEllipse " + text(rect) + " " + num(drawStyle));
  if (drawStyle == kDrawStroked)
    return;
  const CRect r = normalised(rect);
  const double cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const double rx = r.getWidth() / 2, ry = r.getHeight() / 2;
  // A flat or empty rectangle would divide by zero in the shader.
  if (!(rx > 0 && ry > 0))
    return;
  const CColor fillColor = getFillColor();
  fill(r, [&](const CPoint& u, CColor& c) {
    c = fillColor;
    const double nx = (u.x - cx) / rx, ny = (u.y - cy) / ry;
    // Scaled to a unit circle: in a box from 0 to 10, the point 0.5, 0.5 gives -0.9 for both axes,
    // and 0.81 + 0.81 is above 1, so the corner stays unpainted.
    return nx * nx + ny * ny <= 1;
  });
}

void HeadlessDrawContext::drawPoint(const CPoint& point, const CColor& color) {
  record("drawPoint " + text(point) + " " + text(color));
}

void HeadlessDrawContext::drawBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& offset, float alpha) {
  record("drawBitmap " + text(dest) + " " + text(offset) + " " + num(alpha));
  if (!bitmap)
    return;
  // Held in a local for the whole method, because source is a plain pointer into it.
  auto representation = bitmap->findPlatformBitmapForScale(getScaleFactor());
  auto* source = dynamic_cast<HeadlessBitmap*>(representation.get());
  if (!source)
    return;
  const double sourceScale = source->getScaleFactor();
  const double factor = std::clamp(static_cast<double>(alpha), 0., 1.);
  const CRect r = normalised(dest);
  fill(r, [&](const CPoint& u, CColor& c) {
    if (!r.pointInside(u))
      return false;
    // Maps the point to a source pixel without stretching. With dest.left 10, offset.x 2 and
    // source scale 2, u.x = 10.25 gives (0.25 + 2) * 2 = 4.5, so column 4.
    const double sx = std::floor((u.x - r.left + offset.x) * sourceScale);
    const double sy = std::floor((u.y - r.top + offset.y) * sourceScale);
    // Where dest reaches past the source image nothing is painted; the image is not repeated.
    if (!(sx >= 0 && sy >= 0 && sx < source->getWidth() && sy < source->getHeight()))
      return false;
    c = source->getPixel(static_cast<uint32_t>(sx), static_cast<uint32_t>(sy));
    // The call's alpha is applied here, and fill multiplies in the global alpha afterwards.
    c.alpha = scaled(c.alpha, factor);
    return true;
  });
}

void HeadlessDrawContext::clearRect(const CRect& rect) {
  record("clearRect " + text(rect));
  const CRect r = normalised(rect);
  // Replacing is essential: blending a transparent colour over the old pixels would leave them as
  // they were.
  fill(
      r,
      [&](const CPoint& u, CColor& c) {
        c = CColor(0, 0, 0, 0);
        return r.pointInside(u);
      },
      true);
}

CGraphicsPath* HeadlessDrawContext::createGraphicsPath() { return new HeadlessGraphicsPath; }

CGraphicsPath* HeadlessDrawContext::createTextPath(const CFontDesc* font, UTF8StringPtr string) {
  if (!font)
    return nullptr;
  // The text's box at the origin: the headless font's advance and ascent/descent.
  const CCoord size = font->getSize();
  // Half the font size per UTF-16 unit, so a character outside the basic plane counts twice.
  // "Hello" at size 12 is 30 wide and reaches from -9.6 to 2.4 around the baseline.
  const CCoord width = static_cast<CCoord>(xhplat::Utf8ToUtf16(string ? string : "").size()) * size * 0.5;
  auto* path = new HeadlessGraphicsPath;
  path->addRect(CRect(0, -size * 0.8, width, size * 0.2));
  return path;
}

void HeadlessDrawContext::drawGraphicsPath(CGraphicsPath* path, PathDrawMode mode,
                                           CGraphicsTransform* transformation) {
  record("drawGraphicsPath " + num(mode) + (transformation ? " transformed" : ""));
  if (!path || mode == kPathStroked)
    return;
  const CColor fillColor = getFillColor();
  // The bounds are transformed beforehand, but hitTest receives the untransformed point because it
  // is given the transformation itself.
  fill(pathBounds(path, transformation), [&](const CPoint& u, CColor& c) {
    c = fillColor;
    return path->hitTest(u, mode == kPathFilledEvenOdd, transformation);
  });
}

void HeadlessDrawContext::fillLinearGradient(CGraphicsPath* path, const CGradient& gradient, const CPoint& start,
                                             const CPoint& end, bool evenOdd, CGraphicsTransform* transformation) {
  record("fillLinearGradient " + text(start) + " " + text(end) + " " + num(evenOdd));
  if (!path)
    return;
  const double dx = end.x - start.x, dy = end.y - start.y;
  const double length2 = dx * dx + dy * dy;
  fill(pathBounds(path, transformation), [&](const CPoint& u, CColor& c) {
    if (!path->hitTest(u, evenOdd, transformation))
      return false;
    // The gradient is measured in the path's own coordinates, so it turns and scales along with
    // the path.
    const CPoint p = intoPath(u, transformation);
    // Projects the point onto the line from start to end. From 0, 0 to 10, 0, the point 2.5, 7
    // gives 25 / 100 = 0.25. Equal end points give 0, hence the first stop's colour.
    const double t = length2 > 0 ? ((p.x - start.x) * dx + (p.y - start.y) * dy) / length2 : 0;
    c = colorAt(gradient, t);
    return true;
  });
}

void HeadlessDrawContext::fillRadialGradient(CGraphicsPath* path, const CGradient& gradient, const CPoint& center,
                                             CCoord radius, const CPoint& originOffset, bool evenOdd,
                                             CGraphicsTransform* transformation) {
  record("fillRadialGradient " + text(center) + " " + num(radius) + " " + text(originOffset) + " " + num(evenOdd));
  if (!path)
    return;
  fill(pathBounds(path, transformation), [&](const CPoint& u, CColor& c) {
    if (!path->hitTest(u, evenOdd, transformation))
      return false;
    const CPoint p = intoPath(u, transformation);
    // Distance from the centre as a share of the radius: 5 of 20 gives 0.25. A radius of 0 or less
    // gives 0 and so the first stop.
    const double t = radius > 0 ? std::hypot(p.x - center.x, p.y - center.y) / radius : 0;
    c = colorAt(gradient, t);
    return true;
  });
}

}  // namespace QPNGUI
