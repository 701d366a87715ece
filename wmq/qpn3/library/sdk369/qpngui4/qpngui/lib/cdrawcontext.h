// The kit's abstract drawing surface. Views and controls draw only through a context: the
// primitives are the platform's, the state (colours, font, line style, clip, draw mode,
// global alpha), its saved copies and the transform stack are kept here.
//
// UI thread only; the reference count is atomic so contexts may be released anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "ccolor.h"
#include "cdrawdefs.h"
#include "cfont.h"
#include "cgraphicstransform.h"
#include "clinestyle.h"
#include "crect.h"
#include "cstring.h"
#include "qpnguibase.h"

namespace QPNGUI {

class CGraphicsPath;
class CGradient;

class CDrawContext : public AtomicReferenceCounted {
public:
  using LinePair = std::pair<CPoint, CPoint>;
  using LineList = std::vector<LinePair>;
  using PointList = std::vector<CPoint>;

  enum PathDrawMode : int32_t { kPathFilled = 0, kPathFilledEvenOdd = 1, kPathStroked = 2 };

  // The whole drawing state; saveGlobalState copies it, restoreGlobalState moves it back.
  struct State {
    SharedPointer<CFontDesc> font;
    CColor frameColor{kColorTransparent};
    CColor fillColor{kColorTransparent};
    CColor fontColor{kColorTransparent};
    CCoord frameWidth{0};
    CPoint penLoc;
    // In surface coordinates: mapped through the transform current when it was set.
    CRect clipRect;
    CLineStyle lineStyle{kLineOnOffDash};
    CDrawMode drawMode{CDrawMode::kAntiAliasing};
    float globalAlpha{1.f};

    State() = default;
    State(const State& other) = default;
    // The source is left without font and dashes.
    State(State&& other) noexcept = default;
    State& operator=(const State& other) = default;
    State& operator=(State&& other) noexcept = default;
  };

  // Pushes transform on a context for the record's lifetime (nothing for the identity).
  class Transform {
  public:
    Transform(CDrawContext& context, const CGraphicsTransform& transform);
    ~Transform();
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

  private:
    CDrawContext& context;
    CGraphicsTransform transform;
  };

  // ---- primitives (the platform's) ----
  virtual void drawLine(const LinePair& line) = 0;
  virtual void drawLines(const LineList& lines) = 0;
  virtual void drawPolygon(const PointList& polygonPointList, const CDrawStyle drawStyle = kDrawStroked) = 0;
  virtual void drawRect(const CRect& rect, const CDrawStyle drawStyle = kDrawStroked) = 0;
  // Angles in degrees.
  virtual void drawArc(const CRect& rect, const float startAngle, const float endAngle,
                       const CDrawStyle drawStyle = kDrawStroked) = 0;
  virtual void drawEllipse(const CRect& rect, const CDrawStyle drawStyle = kDrawStroked) = 0;
  virtual void drawPoint(const CPoint& point, const CColor& color) = 0;
  virtual void drawBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& offset = CPoint(0, 0),
                          float alpha = 1.f) = 0;
  // Tiles the nine parts through fillRectWithBitmap.
  virtual void drawBitmapNinePartTiled(CBitmap* bitmap, const CRect& dest, const CNinePartTiledDescription& desc,
                                       float alpha = 1.f);
  // Tiles the source rectangle (points of the bitmap) over dest; edge tiles show the
  // upper-left part of the source. Nothing for an empty, inverted or non-finite rectangle.
  virtual void fillRectWithBitmap(CBitmap* bitmap, const CRect& srcRect, const CRect& dstRect, float alpha);
  virtual void clearRect(const CRect& rect) = 0;

  // ---- state ----
  virtual void setLineStyle(const CLineStyle& style);
  virtual void setLineWidth(CCoord width);
  virtual void setDrawMode(CDrawMode mode);
  // Stored mapped through the current transform, corners ordered.
  virtual void setClipRect(const CRect& clip);
  // The surface rectangle, unmapped.
  virtual void resetClipRect();
  virtual void setFillColor(const CColor& color);
  virtual void setFrameColor(const CColor& color);
  virtual void setFontColor(const CColor& color);
  // size 0 and style -1 keep the font's own; otherwise the state holds a changed copy and
  // the caller's font is left alone. Nothing for a null font.
  virtual void setFont(const CFontDesc* font, const CCoord& size = 0, const int32_t& style = -1);
  virtual void setGlobalAlpha(float newAlpha);
  virtual void saveGlobalState();
  // Prints a message and changes nothing when no state is saved.
  virtual void restoreGlobalState();
  virtual double getScaleFactor() const { return 1.; }

  // ---- paths (the platform's) ----
  virtual CGraphicsPath* createGraphicsPath() = 0;
  virtual CGraphicsPath* createTextPath(const CFontDesc* font, UTF8StringPtr text) = 0;
  virtual void drawGraphicsPath(CGraphicsPath* path, PathDrawMode mode = kPathFilled,
                                CGraphicsTransform* transformation = nullptr) = 0;
  virtual void fillLinearGradient(CGraphicsPath* path, const CGradient& gradient, const CPoint& startPoint,
                                  const CPoint& endPoint, bool evenOdd = false,
                                  CGraphicsTransform* transformation = nullptr) = 0;
  virtual void fillRadialGradient(CGraphicsPath* path, const CGradient& gradient, const CPoint& center,
                                  CCoord radius, const CPoint& originOffset = CPoint(0, 0), bool evenOdd = false,
                                  CGraphicsTransform* transformation = nullptr) = 0;

  virtual void beginDraw() {}
  virtual void endDraw() {}
  // Working defaults through the virtual setters; the global alpha is left as it is.
  virtual void init();

  ~CDrawContext() override;

  // ---- state getters ----
  const CRect& getSurfaceRect() const { return surfaceRect; }
  const SharedPointer<CFontDesc>& getFont() const { return currentState.font; }
  const CColor& getFrameColor() const { return currentState.frameColor; }
  const CColor& getFillColor() const { return currentState.fillColor; }
  const CColor& getFontColor() const { return currentState.fontColor; }
  CCoord getLineWidth() const { return currentState.frameWidth; }
  const CLineStyle& getLineStyle() const { return currentState.lineStyle; }
  CDrawMode getDrawMode() const { return currentState.drawMode; }
  float getGlobalAlpha() const { return currentState.globalAlpha; }
  const State& getState() const { return currentState; }
  std::size_t getSavedStateCount() const { return globalStatesStack.size(); }
  // The clip in user coordinates (mapped back through the current transform).
  CRect& getClipRect(CRect& clip) const;
  // The clip as stored, in surface coordinates.
  const CRect& getStoredClipRect() const { return currentState.clipRect; }

  const CGraphicsTransform& getCurrentTransform() const;
  // One device pixel in user units; 1 when the scale times m11 is 0.
  CCoord getHairlineSize() const;
  // Null when the context makes no path. Owned by the caller.
  CGraphicsPath* createRoundRectGraphicsPath(const CRect& size, CCoord radius);

  void pushTransform(const CGraphicsTransform& transformation);
  void popTransform();

  // ---- text ----
  // point is the baseline start. Nothing without a string or a current font.
  void drawString(IPlatformString* string, const CPoint& point, bool antialias = true);
  void drawString(IPlatformString* string, const CRect& rect, const CHoriTxtAlign hAlign = kCenterText,
                  bool antialias = true);
  void drawString(UTF8StringPtr string, const CPoint& point, bool antialias = true);
  void drawString(UTF8StringPtr string, const CRect& rect, const CHoriTxtAlign hAlign = kCenterText,
                  bool antialias = true);
  // -1 without a string, a font or a painter.
  CCoord getStringWidth(IPlatformString* string);
  CCoord getStringWidth(UTF8StringPtr string);
  // The text buffer of the UTF-8 operations; null before their first use.
  const UTF8String* getTextBuffer() const { return drawStringHelper.get(); }

  // Where an icon stands relative to its text.
  enum IconPosition : int32_t { kIconLeft = 0, kIconAbove = 1, kIconBelow = 2, kIconRight = 3 };
  // Icon and title of the text and segment buttons; truncationMode as createTruncatedText.
  static void drawIconAndText(CDrawContext* context, CBitmap* icon, int32_t iconPosition, CHoriTxtAlign textAlignment,
                              CCoord textIconMargin, CRect drawRect, const UTF8String& title, CFontDesc* font,
                              const CColor& textColor, int32_t textTruncateMode);

protected:
  explicit CDrawContext(const CRect& surfaceRect);

  State& getCurrentState() { return currentState; }

private:
  UTF8String& textBuffer(UTF8StringPtr text);
  void clearTextBuffer();

  std::unique_ptr<UTF8String> drawStringHelper;
  CRect surfaceRect;
  State currentState;
  std::deque<State> globalStatesStack;
  std::deque<CGraphicsTransform> transformStack;
};

// A context that draws into a bitmap (or, made from a rectangle alone, into nothing of its
// own).
class COffscreenContext : public CDrawContext {
public:
  // A platform offscreen context of that size (count 1, owned by the caller); null for a
  // size below 1 or without a platform frame.
  static COffscreenContext* create(IPlatformFrame* platformFrame, CCoord width, CCoord height,
                                   double scaleFactor = 1.);
  // The same on the window of frame; null without a frame or before it is open.
  static COffscreenContext* create(CFrame* frame, CCoord width, CCoord height, double scaleFactor = 1.);
  static COffscreenContext* create(std::nullptr_t, CCoord, CCoord, double = 1.) { return nullptr; }

  ~COffscreenContext() override;

  CBitmap* getBitmap() const { return bitmap; }
  // Points; 0 without a bitmap.
  CCoord getWidth() const;
  CCoord getHeight() const;
  // Draws the bitmap into context at destRect with alpha 1.
  void copyFrom(CDrawContext* context, CRect destRect, CPoint srcOffset = CPoint(0, 0));

protected:
  explicit COffscreenContext(const CRect& surfaceRect);
  // Surface {0, 0, width, height} of the bitmap in points; keeps a reference to it.
  explicit COffscreenContext(CBitmap* bitmap);

private:
  SharedPointer<CBitmap> bitmap;
};

}  // namespace QPNGUI
