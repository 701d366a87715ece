// The scroll view's bar: a control whose value (0 ... 1) is the scroll position of a scroll
// size shown through the bar's length. The thumb can be dragged, the track steps the value
// while it is held (first after 250 ms, then every 80 ms), and the wheel moves it. In the
// overlay style the bar is drawn over the content and fades out after each visual change.
//
// UI thread only; the stepping timer fires on the UI thread.
#pragma once

#include <cstdint>

#include "../ccolor.h"
#include "../cqpnguitimer.h"
#include "ccontrol.h"

namespace QPNGUI {

class CScrollbar;

// Paints a bar in place of the default look. Not owned by the bar.
class IScrollbarDrawer {
public:
  virtual ~IScrollbarDrawer() = default;
  virtual void drawScrollbarBackground(CDrawContext* context, const CRect& size, int32_t direction,
                                       CScrollbar* bar) = 0;
  virtual void drawScroller(CDrawContext* context, const CRect& size, int32_t direction, CScrollbar* bar) = 0;
};

class CScrollbar : public CControl {
public:
  enum ScrollbarDirection : int32_t { kHorizontal = 0, kVertical = 1 };

  // The name of the fading animation of the overlay style.
  static constexpr IdStringPtr kAlphaAnimationName = "AlphaValueAnimation";
  static constexpr uint32_t kFirstStepDelay = 250;
  static constexpr uint32_t kStepInterval = 80;
  // Thumbs never get shorter than this (unless nothing scrolls: then 0).
  static constexpr CCoord kMinimumScrollerLength = 8;

  CScrollbar(const CRect& size, IControlListener* listener, int32_t tag, int32_t direction, const CRect& scrollSize);
  // Timer, press state and mouse-over are not copied.
  CScrollbar(const CScrollbar& other);
  ~CScrollbar() override;

  // ---- CView / CControl ----
  void beforeDelete() override;
  // The stepping timer's message: one step, then every 80 ms.
  CMessageResult notify(CBaseObject* sender, IdStringPtr message) override;
  CBaseObject* newCopy() const override;
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseCancel() override;
  CMouseEventResult onMouseEntered(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override;
  using CControl::onWheel;
  bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
               const CButtonState& buttons) override;
  void setViewSize(const CRect& rect, bool invalid = true) override;

  // ---- bar ----
  virtual void setDrawer(IScrollbarDrawer* d) { drawer = d; }
  virtual void setScrollSize(const CRect& ssize);
  virtual void setNominalScrollerLength(float length) { nominalScrollerLength = length; }
  // Kept for the owner; the bar's own stepping moves by the scroller length.
  virtual void setStepValue(float value) { stepValue = value; }
  virtual void setFrameColor(const CColor& color) { frameColor = color; }
  virtual void setScrollerColor(const CColor& color) { scrollerColor = color; }
  virtual void setBackgroundColor(const CColor& color) { backgroundColor = color; }
  // Overlay bars start almost transparent (0.001), classic ones opaque.
  virtual void setOverlayStyle(bool state);
  // Shows an overlay bar for a second and fades it out over the next 100 ms.
  virtual void onVisualChange();

  int32_t getDirection() const { return direction; }
  const CRect& getScrollSize() const { return scrollSize; }
  const CRect& getScrollerArea() const { return scrollerArea; }
  CCoord getScrollerLength() const { return scrollerLength; }
  float getNominalScrollerLength() const { return nominalScrollerLength; }
  float getStepValue() const { return stepValue; }
  IScrollbarDrawer* getDrawer() const { return drawer; }
  const CColor& getFrameColor() const { return frameColor; }
  const CColor& getScrollerColor() const { return scrollerColor; }
  const CColor& getBackgroundColor() const { return backgroundColor; }
  bool getOverlayStyle() const { return overlayStyle; }
  bool isStepping() const { return static_cast<bool>(timer); }
  CQPNGUITimer* getSteppingTimer() const { return timer; }

  // View length over scroll length times the view length; 0 when everything fits.
  void computeThumbLength();
  CRect getScrollerRect() const;
  // One step of the track press towards the pointer.
  void doStepping();
  void drawScroller(CDrawContext* context, const CRect& size);

private:
  CCoord areaLength() const;
  CCoord areaStart() const;
  // Stores, announces and redraws a new value; false when it did not change.
  bool changeValue(float newValue);

  int32_t direction;
  CRect scrollSize;
  CRect scrollerArea;
  float nominalScrollerLength{0.1f};
  float stepValue{0.f};
  CCoord scrollerLength{0};
  CColor frameColor{0, 0, 0, 255};
  CColor scrollerColor{0, 0, 255, 255};
  CColor backgroundColor{255, 255, 255, 200};
  bool overlayStyle{false};
  bool mouseOver{false};
  IScrollbarDrawer* drawer{nullptr};
  SharedPointer<CQPNGUITimer> timer;
  CPoint startPoint;
  CRect startScrollerRect;
  bool scrolling{false};
};

}  // namespace QPNGUI
