// The kit's drawing context on GDI+, on a window or into a GDI+ bitmap. The base keeps the
// state; this class carries the primitives out and keeps its pen and brushes in step with
// the state (setters compare first, so GDI+ objects change only on real changes).
//
// Pixel rules: strokes of lines, rectangles and polygons are drawn half a pixel down and
// right, so that a one-pixel line covers whole pixels; a stroked rectangle covers its
// rectangle less the right and bottom edge, as a filled one does.
//
// UI thread only; the reference count is atomic.
#pragma once

#include "../../cdrawcontext.h"
#include "gdiplusapi.h"

namespace QPNGUI {

// A kit coordinate as a GDI+ single-precision coordinate.
inline REAL toGdiReal(CCoord value) { return static_cast<REAL>(value); }

class GdiplusBitmap;

class GdiplusDrawContext : public COffscreenContext {
public:
  // On a window: surfaceRect is the window's drawing area.
  GdiplusDrawContext(HWND window, const CRect& surfaceRect);
  // Into a bitmap: the context holds a CBitmap over it; no graphics when it has no picture.
  explicit GdiplusDrawContext(GdiplusBitmap* bitmap);
  ~GdiplusDrawContext() override;

  // A new window context (count 1, owned by the caller); the device context is not used:
  // GDI+ draws through the window.
  static GdiplusDrawContext* createDrawContext(HWND window, HDC deviceContext, const CRect& surfaceRect);

  GpGraphics* getGraphics() const { return graphics; }
  GpPen* getPen() const { return pen; }
  GpSolidFill* getBrush() const { return brush; }
  GpSolidFill* getFontBrush() const { return fontBrush; }
  HWND getWindow() const { return window; }

  // ---- primitives ----
  void drawLine(const LinePair& line) override;
  void drawLines(const LineList& lines) override;
  void drawPolygon(const PointList& polygonPointList, const CDrawStyle drawStyle = kDrawStroked) override;
  void drawRect(const CRect& rect, const CDrawStyle drawStyle = kDrawStroked) override;
  // Sweeps from start to end, going on through 360 when start > end.
  void drawArc(const CRect& rect, const float startAngle, const float endAngle,
               const CDrawStyle drawStyle = kDrawStroked) override;
  void drawEllipse(const CRect& rect, const CDrawStyle drawStyle = kDrawStroked) override;
  void drawPoint(const CPoint& point, const CColor& color) override;
  // Never scales: dest selects the same-sized part of the picture at offset.
  void drawBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& offset = CPoint(0, 0), float alpha = 1.f) override;
  // Leaves the pixels as they are.
  void clearRect(const CRect& rect) override;

  // ---- state ----
  void setLineStyle(const CLineStyle& style) override;
  void setLineWidth(CCoord width) override;
  void setDrawMode(CDrawMode mode) override;
  void setFillColor(const CColor& color) override;
  void setFrameColor(const CColor& color) override;
  void setFontColor(const CColor& color) override;
  void setGlobalAlpha(float newAlpha) override;
  void restoreGlobalState() override;

  // ---- paths ----
  CGraphicsPath* createGraphicsPath() override;
  CGraphicsPath* createTextPath(const CFontDesc* font, UTF8StringPtr text) override;
  void drawGraphicsPath(CGraphicsPath* path, PathDrawMode mode = kPathFilled,
                        CGraphicsTransform* transformation = nullptr) override;
  void fillLinearGradient(CGraphicsPath* path, const CGradient& gradient, const CPoint& startPoint,
                          const CPoint& endPoint, bool evenOdd = false,
                          CGraphicsTransform* transformation = nullptr) override;
  void fillRadialGradient(CGraphicsPath* path, const CGradient& gradient, const CPoint& center, CCoord radius,
                          const CPoint& originOffset = CPoint(0, 0), bool evenOdd = false,
                          CGraphicsTransform* transformation = nullptr) override;

  void endDraw() override {}
  void init() override;

  // The GDI+ colour of c under a global alpha: alpha x global alpha cut to an integer and
  // held in 0..255 (NaN gives 0).
  static ARGB toARGB(const CColor& c, float globalAlpha);
  // Drawing runs inside a scope: the context's clip (in surface coordinates) and its current
  // transform as world transform. The clip stays set afterwards; the world goes back to its
  // rest position.
  class DrawScope {
  public:
    explicit DrawScope(GdiplusDrawContext& context);
    ~DrawScope();
    DrawScope(const DrawScope&) = delete;
    DrawScope& operator=(const DrawScope&) = delete;

  private:
    GpGraphics* graphics;
  };

  // The world transform between drawing operations (half a pixel offset, no kit transform).
  static void restWorldTransform(GpGraphics* graphics);
  // The kit transform as the graphics' world transform.
  static void setWorldTransform(GpGraphics* graphics, const CGraphicsTransform& transform);
  // A copy of path mapped by transform (owned by the caller), or null.
  static GpPath* transformedCopy(GpPath* path, const CGraphicsTransform& transform);
  // The arc sweep of drawArc, in degrees.
  static double arcSweep(double startAngle, double endAngle);

private:
  void applyLineStyle(const CLineStyle& style);
  void applyDrawMode(CDrawMode mode);
  // The colour into the pen, the brush or the font brush (when there is one), at the global
  // alpha.
  void applyFrameColor(const CColor& color);
  void applyFillColor(const CColor& color);
  void applyFontColor(const CColor& color);
  void applyColors();
  // The path to draw (the path's own or a transformed copy), or null.
  GpPath* pathToDraw(CGraphicsPath* path, CGraphicsTransform* transformation);

  HWND window{nullptr};
  GpGraphics* graphics{nullptr};
  GpPen* pen{nullptr};
  GpSolidFill* brush{nullptr};
  GpSolidFill* fontBrush{nullptr};
};

}  // namespace QPNGUI
