/*
 * Turns the recorded path elements into a GDI+ path and answers hit tests, bounds and position
 * queries from it. The GDI+ path is built on first need by getGraphicsPath, then kept until
 * dissolve deletes it, after which the next query builds it again. A path made from text skips the
 * elements: its constructor fills the GDI+ path directly with the glyph outlines.
 */
#include "gdiplusgraphicspath.h"

#include <cmath>

#include "../../cgradient.h"
#include "../arcsweep.h"
#include "gdiplusdrawcontext.h"
#include "gdiplusfont.h"
#include "win32support.h"

namespace QPNGUI {

GdiplusGraphicsPath::GdiplusGraphicsPath() = default;

// Without a usable font or text the path stays null, and getGraphicsPath later builds one from the
// elements instead.
GdiplusGraphicsPath::GdiplusGraphicsPath(const GdiPlusFont* font, UTF8StringPtr text) {
  if (!font || !font->getFont() || !text)
    return;
  GpFontFamily* family = nullptr;
  REAL emSize = 0;
  if (GdipGetFamily(font->getFont(), &family) != Ok || !family)
    return;
  GdipGetFontSize(font->getFont(), &emSize);
  if (GdipCreatePath(FillModeAlternate, &path) == Ok) {
    UTF8StringHelper wide(text);
    const RectF layout(0, 0, 0, 0);
    // A default format of our own: Wine's GDI+ refuses none.
    GpStringFormat* format = nullptr;
    if (GdipCreateStringFormat(0, LANG_NEUTRAL, &format) == Ok && format) {
      // GDI+ takes family, style and em size here rather than a font object, hence the values read
      // back above. The layout rectangle sits at the origin with no size, so the text starts there
      // and does not wrap.
      GdipAddPathString(path, wide.getWideString(), -1, family, font->getFontStyle(), emSize, &layout, format);
      GdipDeleteStringFormat(format);
    }
  } else {
    path = nullptr;
  }
  GdipDeleteFontFamily(family);
}

GdiplusGraphicsPath::~GdiplusGraphicsPath() { dissolve(); }

CGradient* GdiplusGraphicsPath::createGradient(CCoord offset1, CCoord offset2, const CColor& color1,
                                               const CColor& color2) {
  return CGradient::makeTwoStop(offset1, offset2, color1, color2);
}

// Resetting the pointer is what makes getGraphicsPath rebuild, and it also makes a repeated call
// harmless.
void GdiplusGraphicsPath::dissolve() {
  if (path) {
    GdipDeletePath(path);
    path = nullptr;
  }
}

double GdiplusGraphicsPath::arcSweep(double start, double end, bool clockwise) {
  return arcElementSweep(start, end, clockwise);
}

GpPath* GdiplusGraphicsPath::getGraphicsPath() {
  if (path)
    return path;
  if (GdipCreatePath(FillModeAlternate, &path) != Ok) {
    path = nullptr;
    return nullptr;
  }
  // GDI+ line and Bezier calls want an explicit start point, while the elements store only where a
  // segment goes. This carries the current point from one element to the next, starting at the
  // origin.
  PointF last(0, 0);
  for (const Element& e : elements) {
    switch (e.type) {
      case Element::kArc:
        GdipAddPathArc(path, toGdiReal(e.rect.left), toGdiReal(e.rect.top), toGdiReal(e.rect.getWidth()), toGdiReal(e.rect.getHeight()),
                       toGdiReal(e.startAngle), toGdiReal(arcSweep(e.startAngle, e.endAngle, e.clockwise)));
        break;
      case Element::kEllipse:
        GdipAddPathEllipse(path, toGdiReal(e.rect.left), toGdiReal(e.rect.top), toGdiReal(e.rect.getWidth()),
                           toGdiReal(e.rect.getHeight()));
        break;
      case Element::kRect:
        GdipAddPathRectangle(path, toGdiReal(e.rect.left), toGdiReal(e.rect.top), toGdiReal(e.rect.getWidth()),
                             toGdiReal(e.rect.getHeight()));
        break;
      case Element::kLine:
        GdipAddPathLine(path, last.X, last.Y, toGdiReal(e.points[0].x), toGdiReal(e.points[0].y));
        break;
      case Element::kBezierCurve:
        GdipAddPathBezier(path, last.X, last.Y, toGdiReal(e.points[0].x), toGdiReal(e.points[0].y), toGdiReal(e.points[1].x),
                          toGdiReal(e.points[1].y), toGdiReal(e.points[2].x), toGdiReal(e.points[2].y));
        break;
      case Element::kBeginSubpath:
        GdipStartPathFigure(path);
        last = PointF(toGdiReal(e.points[0].x), toGdiReal(e.points[0].y));
        // Starting a figure adds no point to the GDI+ path, so the query after the switch would
        // still return the previous figure's end. After a line to (10, 0) and a new subpath at
        // (50, 50), the next line must start at (50, 50), not at (10, 0).
        continue;
      case Element::kCloseSubpath:
        GdipClosePathFigure(path);
        break;
    }
    PointF end;
    if (GdipGetPathLastPoint(path, &end) == Ok)
      last = end;
  }
  return path;
}

// The unnamed flag is ignored: the fill mode the path already carries decides what counts as
// inside. With a transform the path is mapped, not the point, so point is in the transformed
// coordinates.
bool GdiplusGraphicsPath::hitTest(const CPoint& point, bool, const CGraphicsTransform* transform) {
  GpPath* own = getGraphicsPath();
  if (!own)
    return false;
  GpPath* tested = own;
  if (transform) {
    tested = GdiplusDrawContext::transformedCopy(own, *transform);
    if (!tested)
      return false;
  }
  BOOL inside = FALSE;
  GdipIsVisiblePathPoint(tested, toGdiReal(point.x), toGdiReal(point.y), nullptr, &inside);
  // Only the transformed copy is owned here; the cached path must survive for later calls.
  if (tested != own)
    GdipDeletePath(tested);
  return inside != FALSE;
}

CPoint GdiplusGraphicsPath::getCurrentPosition() {
  PointF last(0, 0);
  if (GpPath* own = getGraphicsPath()) {
    INT count = 0;
    // An empty path has no last point, so the origin is returned.
    if (GdipGetPointCount(own, &count) == Ok && count > 0)
      GdipGetPathLastPoint(own, &last);
  }
  return CPoint(last.X, last.Y);
}

CRect GdiplusGraphicsPath::getBoundingBox() {
  RectF bounds(0, 0, 0, 0);
  INT count = 0;
  GpPath* own = getGraphicsPath();
  if (own && GdipGetPointCount(own, &count) == Ok && count > 0)
    GdipGetPathWorldBounds(own, &bounds, nullptr, nullptr);
  // GDI+ gives position and size, CRect takes edges: x 10, y 20, width 30, height 40 become 10,
  // 20, 40, 60. An empty path gives an all-zero rectangle.
  return CRect(bounds.X, bounds.Y, bounds.X + bounds.Width, bounds.Y + bounds.Height);
}

}  // namespace QPNGUI
