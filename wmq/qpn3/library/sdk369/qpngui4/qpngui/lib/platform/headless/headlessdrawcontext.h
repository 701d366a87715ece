// The headless platform's drawing context: an offscreen context on a memory bitmap that
// records every primitive with the state and transform in force, and rasterises what fills
// pixels (filled rectangles, ellipses, polygons and paths, gradient fills, bitmap draws and
// clears) into its bitmap. Strokes, arcs, points and text are recorded only.
//
// Pixels are sampled at their centres, in platform pixels of the bitmap (points times the
// bitmap's scale factor), inside the clip; colours blend source-over with straight alpha.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../../cdrawcontext.h"

namespace QPNGUI {

class HeadlessBitmap;

class HeadlessDrawContext : public COffscreenContext {
public:
  struct Primitive {
    // The operation's name and its arguments ("drawRect 0 0 10 10 1").
    std::string call;
    State state;
    CGraphicsTransform transform;
  };

  // A context on a new memory bitmap of that size in points (count 1, owned by the caller);
  // null for a size below 1 or a scale factor that is not finite and above 0.
  static HeadlessDrawContext* create(CCoord width, CCoord height, double scaleFactor = 1.);
  // Draws into bitmap (pixels only when its platform bitmap is a headless one).
  explicit HeadlessDrawContext(CBitmap* bitmap);
  // Records only.
  explicit HeadlessDrawContext(const CRect& surfaceRect);

  void drawLine(const LinePair& line) override;
  void drawLines(const LineList& lines) override;
  void drawPolygon(const PointList& polygonPointList, const CDrawStyle drawStyle = kDrawStroked) override;
  void drawRect(const CRect& rect, const CDrawStyle drawStyle = kDrawStroked) override;
  void drawArc(const CRect& rect, const float startAngle, const float endAngle,
               const CDrawStyle drawStyle = kDrawStroked) override;
  void drawEllipse(const CRect& rect, const CDrawStyle drawStyle = kDrawStroked) override;
  void drawPoint(const CPoint& point, const CColor& color) override;
  void drawBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& offset = CPoint(0, 0),
                  float alpha = 1.f) override;
  void clearRect(const CRect& rect) override;
  double getScaleFactor() const override;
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

  // Adds a record; the platform's font painter records the strings it draws here.
  void record(std::string call);
  const std::vector<Primitive>& getPrimitives() const { return primitives; }
  // Just the call texts, in order.
  std::vector<std::string> getCalls() const;
  void clearPrimitives() { primitives.clear(); }

  // A pixel of the bitmap (platform pixels, straight colour); transparent black outside.
  CColor getPixel(uint32_t x, uint32_t y) const;

private:
  // Colour of the shape at a point in user coordinates; false outside it.
  using Shader = std::function<bool(const CPoint& user, CColor& color)>;
  void fill(const CRect& userBounds, const Shader& shader, bool replace = false);

  HeadlessBitmap* target{nullptr};
  std::vector<Primitive> primitives;
};

}  // namespace QPNGUI
