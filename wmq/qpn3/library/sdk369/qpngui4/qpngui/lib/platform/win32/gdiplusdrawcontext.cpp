/*
 * Draws the kit's lines, shapes, bitmaps, paths and gradients on a window or a bitmap through
 * GDI+. The base class keeps the drawing state, and this class mirrors it in one pen and two
 * brushes that live as long as the context. Setters compare with the stored state and skip GDI+
 * when nothing changes, so pen, brushes and state must be kept in step, also when a saved state is
 * restored. Drawing methods open a DrawScope, which puts clip and transform in force and
 * afterwards brings the world transform back to rest. Global alpha has no GDI+ setting here: it is
 * multiplied into the colours.
 */
#include "gdiplusdrawcontext.h"

#include <array>
#include <cmath>
#include <vector>

#include "../../cbitmap.h"
#include "../../cgradient.h"
#include "../../qpnguidebug.h"
#include "gdiplusbitmap.h"
#include "gdiplusfont.h"
#include "gdiplusgraphicspath.h"

namespace QPNGUI {

namespace {

bool isFilled(CDrawStyle style) { return style == kDrawFilled || style == kDrawFilledAndStroked; }
bool isStroked(CDrawStyle style) { return style == kDrawStroked || style == kDrawFilledAndStroked; }

// x, y, width, height of the rectangle with its corners ordered.
RectF normalised(const CRect& r) {
  // Corners may come in either order: left 10 and right 4 give x 4 and width 6.
  const CCoord x = std::min(r.left, r.right);
  const CCoord y = std::min(r.top, r.bottom);
  return RectF(toGdiReal(x), toGdiReal(y), toGdiReal(std::abs(r.right - r.left)), toGdiReal(std::abs(r.bottom - r.top)));
}

// Strokes of one pixel fall on whole pixels half a pixel down and right of the coordinates.
class HalfPixelShift {
public:
  explicit HalfPixelShift(GpGraphics* g) : graphics(g) {
    // Prepended, so the shift acts in the caller's coordinates, before the current transform. With
    // no transform it cancels the half pixel that the resting world is moved up and left.
    GdipTranslateWorldTransform(graphics, 0.5f, 0.5f, MatrixOrderPrepend);
  }
  ~HalfPixelShift() { GdipTranslateWorldTransform(graphics, -0.5f, -0.5f, MatrixOrderPrepend); }
  HalfPixelShift(const HalfPixelShift&) = delete;
  HalfPixelShift& operator=(const HalfPixelShift&) = delete;

private:
  GpGraphics* graphics;
};

// The caller deletes the matrix; null when GDI+ cannot make it.
GpMatrix* makeMatrix(const CGraphicsTransform& t) {
  // GDI+ maps row vectors: x' = M11 x + M21 y + dx, so the kit's m12 goes into M21.
  GpMatrix* matrix = nullptr;
  if (GdipCreateMatrix2(toGdiReal(t.m11), toGdiReal(t.m21), toGdiReal(t.m12), toGdiReal(t.m22), toGdiReal(t.dx), toGdiReal(t.dy), &matrix) != Ok)
    return nullptr;
  return matrix;
}

// Cap styles other than round and square end flush with the line's end point.
LineCap toLineCap(CLineStyle::LineCap cap) {
  switch (cap) {
    case CLineStyle::kLineCapRound: return LineCapRound;
    case CLineStyle::kLineCapSquare: return LineCapSquare;
    default: return LineCapFlat;
  }
}

LineJoin toLineJoin(CLineStyle::LineJoin join) {
  switch (join) {
    case CLineStyle::kLineJoinRound: return LineJoinRound;
    case CLineStyle::kLineJoinBevel: return LineJoinBevel;
    default: return LineJoinMiter;
  }
}

}  // namespace

GdiplusDrawContext::DrawScope::DrawScope(GdiplusDrawContext& context) : graphics(context.graphics) {
  if (!graphics)
    return;
  // The clip is set while the world is at rest, because GDI+ maps a clip rectangle through the
  // world transform in force at that moment. Set after the transform below, the stored clip would
  // be moved and scaled with the drawing.
  restWorldTransform(graphics);
  const CRect& clip = context.getStoredClipRect();
  // Replaces the clip left by the previous scope; intersecting with it would shrink the drawable
  // area from call to call.
  GdipSetClipRect(graphics, toGdiReal(clip.left), toGdiReal(clip.top), toGdiReal(clip.getWidth()), toGdiReal(clip.getHeight()),
                  CombineModeReplace);
  const CGraphicsTransform& transform = context.getCurrentTransform();
  if (!transform.isIdentity())
    setWorldTransform(graphics, transform);
}

GdiplusDrawContext::DrawScope::~DrawScope() {
  // The clip is left as it is, since the next scope replaces it.
  if (graphics)
    restWorldTransform(graphics);
}

// ---- construction ----

GdiplusDrawContext::GdiplusDrawContext(HWND w, const CRect& surfaceRect)
    : COffscreenContext(surfaceRect), window(w) {
  // On failure graphics is null and the drawing methods return early, so the context can still be
  // used as a plain holder of state.
  if (GdipCreateFromHWND(window, &graphics) != Ok)
    graphics = nullptr;
  init();
}

GdiplusDrawContext::GdiplusDrawContext(GdiplusBitmap* bitmap)
    : COffscreenContext(owned(new CBitmap(static_cast<IPlatformBitmap*>(bitmap))).get()) {
  // A bitmap without a picture also leaves graphics null, and drawing then does nothing.
  if (bitmap && bitmap->getBitmap() && GdipGetImageGraphicsContext(bitmap->getBitmap(), &graphics) != Ok)
    graphics = nullptr;
  init();
}

GdiplusDrawContext::~GdiplusDrawContext() {
  if (fontBrush)
    GdipDeleteBrush(fontBrush);
  if (brush)
    GdipDeleteBrush(brush);
  if (pen)
    GdipDeletePen(pen);
  if (graphics)
    GdipDeleteGraphics(graphics);
}

GdiplusDrawContext* GdiplusDrawContext::createDrawContext(HWND w, HDC, const CRect& surfaceRect) {
  // The device context passed in is not used; GDI+ gets its own from the window. The caller
  // receives the new object with its first reference.
  return new GdiplusDrawContext(w, surfaceRect);
}

void GdiplusDrawContext::init() {
  if (graphics) {
    GdipSetInterpolationMode(graphics, InterpolationModeLowQuality);
    GdipSetPageUnit(graphics, UnitPixel);
    GdipSetPixelOffsetMode(graphics, PixelOffsetModeNone);
    restWorldTransform(graphics);
  }
  constexpr ARGB kOpaqueBlack = 0xFF000000u;
  // Pen and brushes must exist before the base init at the end, whose setter calls write into
  // them. The test for null keeps a second init from leaking the first objects. In world units the
  // pen's width grows with the current transform.
  if (!pen && GdipCreatePen1(kOpaqueBlack, 1.f, UnitWorld, &pen) != Ok)
    pen = nullptr;
  if (!brush && GdipCreateSolidFill(kOpaqueBlack, &brush) != Ok)
    brush = nullptr;
  if (!fontBrush && GdipCreateSolidFill(kOpaqueBlack, &fontBrush) != Ok)
    fontBrush = nullptr;
  // The base sets the default state through the setters below.
  COffscreenContext::init();
}

// ---- conversions ----

ARGB GdiplusDrawContext::toARGB(const CColor& c, float globalAlpha) {
  // Alpha 255 at a global alpha of 0.5 gives 127.5, cut to 127.
  const double a = double(c.alpha) * double(globalAlpha);
  // A negative or NaN alpha would wrap into the colour bytes.
  const uint32_t alpha = !(a > 0) ? 0u : a >= 255 ? 255u : static_cast<uint32_t>(a);
  return (alpha << 24) | (uint32_t(c.red) << 16) | (uint32_t(c.green) << 8) | uint32_t(c.blue);
}

// GDI+ on Windows puts pixel centres half way between whole coordinates in
// PixelOffsetModeHalf, but Wine's GDI+ ignores the pixel offset mode. Drawing without an
// offset onto a world moved half a pixel up and left gives the same pixels on both.
void GdiplusDrawContext::restWorldTransform(GpGraphics* g) {
  GdipResetWorldTransform(g);
  GdipTranslateWorldTransform(g, -0.5f, -0.5f, MatrixOrderAppend);
}

void GdiplusDrawContext::setWorldTransform(GpGraphics* g, const CGraphicsTransform& transform) {
  if (GpMatrix* matrix = makeMatrix(transform)) {
    GdipSetWorldTransform(g, matrix);
    GdipDeleteMatrix(matrix);
  }
  // Appended, so the half pixel is applied after the transform and stays half a device pixel at
  // any scale. Prepended at a scale of 2 it would become a whole one.
  GdipTranslateWorldTransform(g, -0.5f, -0.5f, MatrixOrderAppend);
}

// Works on a clone because the original belongs to the path object and is drawn again later. The
// caller deletes the copy; null means there is nothing to draw.
GpPath* GdiplusDrawContext::transformedCopy(GpPath* path, const CGraphicsTransform& transform) {
  GpPath* copy = nullptr;
  if (!path || GdipClonePath(path, &copy) != Ok || !copy)
    return nullptr;
  if (GpMatrix* matrix = makeMatrix(transform)) {
    GdipTransformPath(copy, matrix);
    GdipDeleteMatrix(matrix);
  }
  return copy;
}

double GdiplusDrawContext::arcSweep(double startAngle, double endAngle) {
  // An end angle below the start lies past the full turn: 270 to 90 becomes 270 to 450, a sweep of
  // 180. Equal angles give 0, not a full circle.
  const double end = startAngle > endAngle ? endAngle + 360 : endAngle;
  return std::abs(end - startAngle);
}

// ---- primitives ----

void GdiplusDrawContext::drawLine(const LinePair& line) {
  if (!graphics || !pen)
    return;
  DrawScope scope(*this);
  // Must come after the scope, which sets the world transform afresh and would wipe out an earlier
  // shift. Being declared later, it is also undone first.
  HalfPixelShift shift(graphics);
  GdipDrawLine(graphics, pen, toGdiReal(line.first.x), toGdiReal(line.first.y), toGdiReal(line.second.x), toGdiReal(line.second.y));
}

void GdiplusDrawContext::drawLines(const LineList& lines) {
  for (const LinePair& line : lines)
    drawLine(line);
}

void GdiplusDrawContext::drawPolygon(const PointList& points, const CDrawStyle drawStyle) {
  if (!graphics || points.empty())
    return;
  // Up to 30 points without the heap.
  constexpr size_t kStackPoints = 30;
  std::array<PointF, kStackPoints> stackPoints;
  std::vector<PointF> heapPoints;
  // list points to whichever storage is large enough; both arrays outlive the calls below.
  PointF* list = stackPoints.data();
  if (points.size() > kStackPoints) {
    heapPoints.resize(points.size());
    list = heapPoints.data();
  }
  for (size_t i = 0; i < points.size(); ++i)
    list[i] = PointF(toGdiReal(points[i].x), toGdiReal(points[i].y));
  const INT count = static_cast<INT>(points.size());
  DrawScope scope(*this);
  // The fill goes first so that the outline lies on top of it. It takes no half pixel shift, as
  // its edges belong on whole coordinates. With the alternate mode, areas a polygon covers twice
  // stay empty.
  if (isFilled(drawStyle))
    GdipFillPolygon(graphics, brush, list, count, FillModeAlternate);
  if (isStroked(drawStyle)) {
    HalfPixelShift shift(graphics);
    GdipDrawPolygon(graphics, pen, list, count);
  }
}

void GdiplusDrawContext::drawRect(const CRect& rect, const CDrawStyle drawStyle) {
  if (!graphics)
    return;
  const RectF r = normalised(rect);
  DrawScope scope(*this);
  if (isFilled(drawStyle))
    GdipFillRectangle(graphics, brush, r.X, r.Y, r.Width, r.Height);
  if (isStroked(drawStyle)) {
    HalfPixelShift shift(graphics);
    // One less each way keeps the outline within the filled area: at x 0 and width 10, a one pixel
    // stroke runs from column 0 to column 9 instead of touching column 10.
    GdipDrawRectangle(graphics, pen, r.X, r.Y, r.Width - 1, r.Height - 1);
  }
}

void GdiplusDrawContext::drawArc(const CRect& rect, const float startAngle, const float endAngle,
                                 const CDrawStyle drawStyle) {
  if (!graphics)
    return;
  GpPath* path = nullptr;
  if (GdipCreatePath(FillModeAlternate, &path) != Ok || !path)
    return;
  // GDI+ takes a start and a sweep, not two angles, hence the conversion.
  GdipAddPathArc(path, toGdiReal(rect.left), toGdiReal(rect.top), toGdiReal(rect.right - rect.left), toGdiReal(rect.bottom - rect.top),
                 startAngle, toGdiReal(arcSweep(startAngle, endAngle)));
  {
    DrawScope scope(*this);
    // Filling closes the open arc with a straight line between its ends; the stroke follows the
    // arc alone.
    if (isFilled(drawStyle))
      GdipFillPath(graphics, brush, path);
    if (isStroked(drawStyle))
      GdipDrawPath(graphics, pen, path);
  }
  GdipDeletePath(path);
}

void GdiplusDrawContext::drawEllipse(const CRect& rect, const CDrawStyle drawStyle) {
  if (!graphics)
    return;
  const RectF r = normalised(rect);
  DrawScope scope(*this);
  if (isFilled(drawStyle))
    GdipFillEllipse(graphics, brush, r.X, r.Y, r.Width, r.Height);
  if (isStroked(drawStyle))
    GdipDrawEllipse(graphics, pen, r.X, r.Y, r.Width, r.Height);
}

// A point is drawn as a line one unit long and one wide. Width and colour go through the setters
// so that the pen follows, and the restore puts both pen and state back.
void GdiplusDrawContext::drawPoint(const CPoint& point, const CColor& color) {
  saveGlobalState();
  setLineWidth(1);
  setFrameColor(color);
  drawLine(LinePair(point, CPoint(point.x + 1, point.y)));
  restoreGlobalState();
}

void GdiplusDrawContext::drawBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& offset, float alpha) {
  if (!graphics || !bitmap)
    return;
  const float effective = alpha * getGlobalAlpha();
  // Written as a negated comparison so that a NaN alpha is turned away along with zero and
  // negative ones.
  if (!(effective > 0))
    return;
  SharedPointer<IPlatformBitmap> platformBitmap = bitmap->getPlatformBitmap();
  // A platform bitmap of another class has no GDI+ image and is silently skipped.
  auto* gdiBitmap = dynamic_cast<GdiplusBitmap*>(platformBitmap.get());
  if (!gdiBitmap || !gdiBitmap->getBitmap())
    return;
  GpImageAttributes* attributes = nullptr;
  if (effective != 1.f && GdipCreateImageAttributes(&attributes) == Ok) {
    // Leaves the colours alone and multiplies the alpha of each pixel by effective. Full alpha
    // needs no attributes and skips this.
    ColorMatrix matrix = {{{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, effective, 0}, {0, 0, 0, 0, 1}}};
    GdipSetImageAttributesColorMatrix(attributes, ColorAdjustTypeBitmap, TRUE, &matrix, nullptr,
                                      ColorMatrixFlagsDefault);
  }
  const INT width = static_cast<INT>(dest.getWidth());
  const INT height = static_cast<INT>(dest.getHeight());
  {
    DrawScope scope(*this);
    // Source and destination share one width and height, so the picture is cut out and not scaled.
    // A 32 by 16 dest with offset (32, 0) shows source columns 32 to 63 and rows 0 to 15.
    GdipDrawImageRectRectI(graphics, gdiBitmap->getBitmap(), static_cast<INT>(dest.left), static_cast<INT>(dest.top),
                           width, height, static_cast<INT>(offset.x), static_cast<INT>(offset.y), width, height,
                           UnitPixel, attributes, nullptr, nullptr);
  }
  if (attributes)
    GdipDisposeImageAttributes(attributes);
}

void GdiplusDrawContext::clearRect(const CRect&) {}

// ---- state ----

void GdiplusDrawContext::applyLineStyle(const CLineStyle& style) {
  if (!pen)
    return;
  const LineCap cap = toLineCap(style.getLineCap());
  GdipSetPenLineCap197819(pen, cap, cap, DashCapFlat);
  GdipSetPenLineJoin(pen, toLineJoin(style.getLineJoin()));
  GdipSetPenDashOffset(pen, toGdiReal(style.getDashPhase()));
  if (style.getDashCount() == 0) {
    // Needed to end the dashes of an earlier style, as an empty array cannot be used for that.
    GdipSetPenDashStyle(pen, DashStyleSolid);
    return;
  }
  std::vector<REAL> dashes;
  dashes.reserve(style.getDashCount());
  for (CCoord length : style.getDashLengths())
    dashes.push_back(toGdiReal(length));
  // This also switches the pen to a custom dash style. GDI+ measures the lengths in pen widths: 3
  // on a pen of width 2 paints 6 units.
  GdipSetPenDashArray(pen, dashes.data(), static_cast<INT>(dashes.size()));
}

void GdiplusDrawContext::applyDrawMode(CDrawMode mode) {
  if (graphics)
    GdipSetSmoothingMode(graphics, mode.modeIgnoringFlag() == CDrawMode::kAntiAliasing ? SmoothingModeAntiAlias
                                                                                        : SmoothingModeNone);
}

void GdiplusDrawContext::applyFrameColor(const CColor& color) {
  if (pen)
    GdipSetPenColor(pen, toARGB(color, getGlobalAlpha()));
}

void GdiplusDrawContext::applyFillColor(const CColor& color) {
  if (brush)
    GdipSetSolidFillColor(brush, toARGB(color, getGlobalAlpha()));
}

void GdiplusDrawContext::applyFontColor(const CColor& color) {
  if (fontBrush)
    GdipSetSolidFillColor(fontBrush, toARGB(color, getGlobalAlpha()));
}

void GdiplusDrawContext::applyColors() {
  // Global alpha is part of the stored pen and brush colours, so a new alpha means writing all
  // three again.
  applyFrameColor(getFrameColor());
  applyFillColor(getFillColor());
  applyFontColor(getFontColor());
}

void GdiplusDrawContext::setLineStyle(const CLineStyle& style) {
  // Trusting this comparison requires the pen to match the stored style already. The setters keep
  // to that by writing both sides; a state changed behind their back has to be applied separately,
  // as restoreGlobalState does.
  if (style == getLineStyle())
    return;
  applyLineStyle(style);
  COffscreenContext::setLineStyle(style);
}

void GdiplusDrawContext::setLineWidth(CCoord width) {
  if (width == getLineWidth())
    return;
  if (pen)
    GdipSetPenWidth(pen, toGdiReal(width));
  COffscreenContext::setLineWidth(width);
}

void GdiplusDrawContext::setDrawMode(CDrawMode mode) {
  if (mode.modeIgnoringFlag() == getDrawMode().modeIgnoringFlag())
    return;
  applyDrawMode(mode);
  COffscreenContext::setDrawMode(mode);
}

void GdiplusDrawContext::setFillColor(const CColor& color) {
  if (color == getFillColor())
    return;
  applyFillColor(color);
  COffscreenContext::setFillColor(color);
}

void GdiplusDrawContext::setFrameColor(const CColor& color) {
  if (color == getFrameColor())
    return;
  applyFrameColor(color);
  COffscreenContext::setFrameColor(color);
}

void GdiplusDrawContext::setFontColor(const CColor& color) {
  if (color == getFontColor())
    return;
  applyFontColor(color);
  COffscreenContext::setFontColor(color);
}

void GdiplusDrawContext::setGlobalAlpha(float newAlpha) {
  if (newAlpha == getGlobalAlpha())
    return;
  // Stored before the colours are applied, the reverse of the other setters, because applyColors
  // reads the alpha back from the state.
  COffscreenContext::setGlobalAlpha(newAlpha);
  applyColors();
}

void GdiplusDrawContext::restoreGlobalState() {
  // Remembers what the pen and brushes hold now. After the base has restored its state, a
  // comparison with these values shows what has to be sent to GDI+ again.
  const CColor frame = getFrameColor();
  const CColor fill = getFillColor();
  const CColor font = getFontColor();
  const CLineStyle style = getLineStyle();
  const CCoord width = getLineWidth();
  const CDrawMode mode = getDrawMode();
  const float alpha = getGlobalAlpha();
  COffscreenContext::restoreGlobalState();

  if (getGlobalAlpha() != alpha) {
    // Forces setGlobalAlpha to set all three colours.
    const float restored = getGlobalAlpha();
    // The restored alpha is already in the state, so setGlobalAlpha would see no change and
    // return. A value of -1 differs from an alpha in the range 0 to 1 and lets the call through.
    getCurrentState().globalAlpha = -1.f;
    setGlobalAlpha(restored);
  } else {
    // With the same alpha, a colour needs applying only if it changed itself.
    if (getFrameColor() != frame)
      applyFrameColor(getFrameColor());
    if (getFillColor() != fill)
      applyFillColor(getFillColor());
    if (getFontColor() != font)
      applyFontColor(getFontColor());
  }
  if (getLineStyle() != style)
    applyLineStyle(getLineStyle());
  if (getLineWidth() != width && pen)
    GdipSetPenWidth(pen, toGdiReal(getLineWidth()));
  if (getDrawMode().modeIgnoringFlag() != mode.modeIgnoringFlag())
    applyDrawMode(getDrawMode());
}

// ---- paths and gradients ----

CGraphicsPath* GdiplusDrawContext::createGraphicsPath() { return new GdiplusGraphicsPath; }

CGraphicsPath* GdiplusDrawContext::createTextPath(const CFontDesc* font, UTF8StringPtr text) {
  if (!font)
    return nullptr;
  SharedPointer<IPlatformFont> platformFont = const_cast<CFontDesc*>(font)->getPlatformFont();
  // Outlines can be made only from this platform's font class; another font, or none, gives null.
  auto* gdiFont = dynamic_cast<GdiPlusFont*>(platformFont.get());
  if (!gdiFont)
    return nullptr;
  return new GdiplusGraphicsPath(gdiFont, text);
}

// Returns the path's own GDI+ path without a transformation, else a transformed copy. Callers must
// therefore delete the result exactly when they passed a transformation. Null means nothing to
// draw and nothing to delete.
GpPath* GdiplusDrawContext::pathToDraw(CGraphicsPath* path, CGraphicsTransform* transformation) {
  auto* gdiPath = dynamic_cast<GdiplusGraphicsPath*>(path);
  if (!graphics || !gdiPath)
    return nullptr;
  GpPath* own = gdiPath->getGraphicsPath();
  if (own && transformation)
    return transformedCopy(own, *transformation);
  return own;
}

void GdiplusDrawContext::drawGraphicsPath(CGraphicsPath* path, PathDrawMode mode, CGraphicsTransform* transformation) {
  GpPath* drawn = pathToDraw(path, transformation);
  if (!drawn)
    return;
  {
    DrawScope scope(*this);
    if (mode == kPathStroked) {
      GdipDrawPath(graphics, pen, drawn);
    } else {
      // The mode is kept in the path itself, which may be shared with earlier draws, so it is set
      // before each fill and not assumed.
      GdipSetPathFillMode(drawn, mode == kPathFilledEvenOdd ? FillModeAlternate : FillModeWinding);
      GdipFillPath(graphics, brush, drawn);
    }
  }
  // Without a transformation, drawn still belongs to the path object and must be left alone.
  if (transformation)
    GdipDeletePath(drawn);
}

void GdiplusDrawContext::fillLinearGradient(CGraphicsPath* path, const CGradient& gradient, const CPoint& startPoint,
                                            const CPoint& endPoint, bool evenOdd,
                                            CGraphicsTransform* transformation) {
  printDebugMessage("WARNING: GdiplusDrawContext::fillLinearGradient is not working as expected ! FIXME");
  const CGradient::ColorStopMap& stops = gradient.getColorStops();
  // Also protects the front and back calls below, which need at least one colour.
  if (stops.empty())
    return;
  GpPath* drawn = pathToDraw(path, transformation);
  if (!drawn)
    return;
  std::vector<ARGB> colors;
  std::vector<REAL> positions;
  for (const auto& [position, color] : stops) {
    colors.push_back(toARGB(color, getGlobalAlpha()));
    positions.push_back(toGdiReal(position));
  }
  const PointF from(toGdiReal(startPoint.x), toGdiReal(startPoint.y));
  const PointF to(toGdiReal(endPoint.x), toGdiReal(endPoint.y));
  GpLineGradient* fill = nullptr;
  if (GdipCreateLineBrush(&from, &to, colors.front(), colors.back(), WrapModeTile, &fill) == Ok && fill) {
    // Replaces the two end colours given at creation with the whole list of stops.
    GdipSetLinePresetBlend(fill, colors.data(), positions.data(), static_cast<INT>(colors.size()));
    GdipSetPathFillMode(drawn, evenOdd ? FillModeAlternate : FillModeWinding);
    {
      DrawScope scope(*this);
      GdipFillPath(graphics, fill, drawn);
    }
    GdipDeleteBrush(fill);
  }
  // Outside the block above, so the copy is deleted even when no brush could be made.
  if (transformation)
    GdipDeletePath(drawn);
}

void GdiplusDrawContext::fillRadialGradient(CGraphicsPath* path, const CGradient& gradient, const CPoint& center,
                                            CCoord, const CPoint& originOffset, bool evenOdd,
                                            CGraphicsTransform* transformation) {
  printDebugMessage("WARNING: GdiplusDrawContext::fillRadialGradient is not working as expected ! FIXME\n");
  const CGradient::ColorStopMap& stops = gradient.getColorStops();
  // The first stop is read below without a further test, so an empty list must end here.
  if (stops.empty())
    return;
  GpPath* drawn = pathToDraw(path, transformation);
  if (!drawn)
    return;
  GdipSetPathFillMode(drawn, evenOdd ? FillModeAlternate : FillModeWinding);
  const PointF centre(toGdiReal(center.x + originOffset.x), toGdiReal(center.y + originOffset.y));
  {
    DrawScope scope(*this);
    // path cannot be null here, as pathToDraw returns null for a null path.
    const CRect box = path->getBoundingBox();
    GpPath* ellipse = nullptr;
    if (GdipCreatePath(FillModeAlternate, &ellipse) == Ok && ellipse) {
      GdipAddPathEllipse(ellipse, toGdiReal(box.left), toGdiReal(box.top), toGdiReal(box.getWidth()), toGdiReal(box.getHeight()));
      if (GpMatrix* world = makeMatrix(getCurrentTransform())) {
        GdipTransformPath(ellipse, world);
        GdipDeleteMatrix(world);
      }
      GpPathGradient* fill = nullptr;
      if (GdipCreatePathGradientFromPath(ellipse, &fill) == Ok && fill) {
        GdipSetPathGradientCenterPoint(fill, &centre);
        auto stop = stops.begin();
        GdipSetPathGradientCenterColor(fill, toARGB(stop->second, getGlobalAlpha()));
        std::vector<ARGB> surround;
        for (++stop; stop != stops.end(); ++stop)
          surround.push_back(toARGB(stop->second, getGlobalAlpha()));
        INT points = 0;
        GdipGetPointCount(ellipse, &points);
        INT count = static_cast<INT>(surround.size());
        // GDI+ assigns surround colours to the points of the ellipse, so it takes no more of them
        // than there are points. With a single stop there are none to pass.
        if (count > 0 && points >= count)
          GdipSetPathGradientSurroundColorsWithCount(fill, surround.data(), &count);
        GdipFillPath(graphics, fill, drawn);
        GdipDeleteBrush(fill);
      }
      GdipDeletePath(ellipse);
    }
  }
  if (transformation)
    GdipDeletePath(drawn);
}

}  // namespace QPNGUI
