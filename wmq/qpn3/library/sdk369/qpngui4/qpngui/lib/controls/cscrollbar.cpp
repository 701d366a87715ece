/*
 * Derives a thumb length from the ratio of view size to scroll size and places the thumb by value;
 * drawing, hit testing and stepping share the rectangle from getScrollerRect. A press either
 * records that rectangle for a drag or makes one step and starts a timer, whose messages come back
 * through notify. Drags and steps end in changeValue, which clamps, reports and redraws, while the
 * wheel writes the value itself. startPoint, startScrollerRect, scrolling and timer carry the
 * press from onMouseDown to release or cancel. A thumb length of 0 means there is nothing to
 * scroll and turns off presses, wheel and fades.
 */
#include "cscrollbar.h"

#include <algorithm>

#include "../animation/animations.h"
#include "../animation/timingfunctions.h"
#include "../cdrawcontext.h"
#include "../cgraphicspath.h"
#include "../clinestyle.h"

namespace QPNGUI {

namespace {

float clamp01(float v) { return std::clamp(v, 0.f, 1.f); }

// The draw modes of the default thumb: anti-aliased or aliased, with the flag bits.
constexpr uint32_t kRoundThumbDrawMode = CDrawMode::kNonIntegralMode | CDrawMode::kAntiAliasing;
constexpr uint32_t kSquareThumbDrawMode = CDrawMode::kNonIntegralMode | CDrawMode::kAliasing;

constexpr float kOverlayHiddenAlpha = 0.001f;

}  // namespace

CScrollbar::CScrollbar(const CRect& size, IControlListener* l, int32_t t, int32_t dir, const CRect& ssize)
    : CControl(size, l, t), direction(dir), scrollSize(ssize), scrollerArea(size) {
  // The inset of 2 on each side keeps the thumb clear of the bar's border; setViewSize repeats it
  // and the two must agree.
  scrollerArea.inset(2, 2);
  setWheelInc(0.05f);
  setTransparency(true);
  // Comes last because it reads both the view size and scrollSize.
  computeThumbLength();
}

// The drawer is copied as a plain pointer, so it has to outlive the copy as well as the original.
CScrollbar::CScrollbar(const CScrollbar& o)
    : CControl(o),
      direction(o.direction),
      scrollSize(o.scrollSize),
      scrollerArea(o.scrollerArea),
      nominalScrollerLength(o.nominalScrollerLength),
      stepValue(o.stepValue),
      scrollerLength(o.scrollerLength),
      frameColor(o.frameColor),
      scrollerColor(o.scrollerColor),
      backgroundColor(o.backgroundColor),
      overlayStyle(o.overlayStyle),
      drawer(o.drawer) {}

CScrollbar::~CScrollbar() = default;

// The timer was created with this bar as its target, so it is dropped before the base class starts
// tearing down.
void CScrollbar::beforeDelete() {
  timer = nullptr;
  CControl::beforeDelete();
}

CBaseObject* CScrollbar::newCopy() const {
  auto* copy = new CScrollbar(*this);
  copy->computeThumbLength();
  return copy;
}

// Only a timer message that arrives while a timer is held counts; one that comes after release or
// cancel finds timer null and is reported as unknown.
CBaseObject::CMessageResult CScrollbar::notify(CBaseObject* sender, IdStringPtr message) {
  if (message == CQPNGUITimer::kMsgTimer && timer) {
    (void)sender;
    // The timer may be released by the step (the listener can end the press).
    SharedPointer<CQPNGUITimer> keep = timer;
    doStepping();
    // The step may have cleared timer, hence the second test. Setting the interval here is what
    // switches from the 250 ms first delay to the 80 ms repeat.
    if (timer)
      timer->setFireTime(kStepInterval);
    return kMessageNotified;
  }
  return kMessageUnknown;
}

// ---- geometry ----

CCoord CScrollbar::areaLength() const {
  return direction == kVertical ? scrollerArea.getHeight() : scrollerArea.getWidth();
}

CCoord CScrollbar::areaStart() const { return direction == kVertical ? scrollerArea.top : scrollerArea.left; }

// A view length of 100 over a scroll length of 400 gives a ratio of 0.25 and a thumb of 25. A
// scroll length of 2000 gives 5, which is raised to 8. A ratio of 1 or more, or an empty scroll
// size, gives 0, and the minimum is not applied to that.
void CScrollbar::computeThumbLength() {
  const CCoord viewLength = direction == kVertical ? getViewSize().getHeight() : getViewSize().getWidth();
  const CCoord scrollLength = direction == kVertical ? scrollSize.getHeight() : scrollSize.getWidth();
  const CCoord ratio = scrollLength <= 0 ? 0 : viewLength / scrollLength;
  CCoord length = viewLength * (ratio >= 1 ? 0 : ratio);
  if (length > 0 && length < kMinimumScrollerLength)
    length = kMinimumScrollerLength;
  if (length != scrollerLength) {
    scrollerLength = length;
    setDirty(true);
  }
}

// The value is spread over the track left free by the thumb, not over the whole track. With a
// track of 96 starting at 2, a thumb of 25 and a value of 0.5, the start is 2 + 71 * 0.5 = 37.5.
CRect CScrollbar::getScrollerRect() const {
  CRect r = scrollerArea;
  const CCoord start = areaStart() + (areaLength() - scrollerLength) * value;
  if (direction == kVertical) {
    r.top = start;
    r.bottom = start + scrollerLength;
  } else {
    r.left = start;
    r.right = start + scrollerLength;
  }
  return r;
}

void CScrollbar::setViewSize(const CRect& rect, bool invalidate) {
  scrollerArea = rect;
  scrollerArea.inset(2, 2);
  // The base class has to store the new rectangle before computeThumbLength reads it through
  // getViewSize.
  CControl::setViewSize(rect, invalidate);
  computeThumbLength();
}

void CScrollbar::setScrollSize(const CRect& ssize) {
  if (ssize == scrollSize)
    return;
  scrollSize = ssize;
  computeThumbLength();
  setDirty(true);
}

void CScrollbar::setOverlayStyle(bool state) {
  if (state == overlayStyle)
    return;
  overlayStyle = state;
  setAlphaValue(state ? kOverlayHiddenAlpha : 1.f);
}

// ---- drawing ----

void CScrollbar::draw(CDrawContext* context) {
  if (drawer) {
    drawer->drawScrollbarBackground(context, getViewSize(), direction, this);
  } else {
    context->setDrawMode(CDrawMode::kAliasing);
    context->setLineWidth(1);
    context->setFillColor(backgroundColor);
    context->setFrameColor(frameColor);
    context->setLineStyle(kLineSolid);
    context->drawRect(getViewSize(), kDrawFilledAndStroked);
  }
  // Without a thumb only the background is painted; a drawer's drawScroller is not called either.
  if (scrollerLength > 0)
    drawScroller(context, getScrollerRect());
  setDirty(false);
}

void CScrollbar::drawScroller(CDrawContext* context, const CRect& size) {
  if (drawer) {
    drawer->drawScroller(context, size, direction, this);
    return;
  }
  context->setLineWidth(1);
  context->setFillColor(scrollerColor);
  context->setFrameColor(frameColor);
  // Half the bar's thickness less the inset of 2. A thickness of 12 gives 4 and rounded corners; 8
  // gives exactly 2 and falls to the plain rectangle.
  const CCoord r =
      (direction == kVertical ? getViewSize().getWidth() : getViewSize().getHeight()) / 2 - 2;
  if (r > 2) {
    context->setDrawMode(kRoundThumbDrawMode);
    if (SharedPointer<CGraphicsPath> path = owned(context->createGraphicsPath())) {
      path->addRoundRect(size, std::min<CCoord>(r, 4));
      context->drawGraphicsPath(path, CDrawContext::kPathFilled);
      context->drawGraphicsPath(path, CDrawContext::kPathStroked);
    }
  } else {
    context->setDrawMode(kSquareThumbDrawMode);
    context->drawRect(size, kDrawFilledAndStroked);
  }
}

// ---- mouse ----

bool CScrollbar::changeValue(float newValue) {
  // Clamping comes before the comparison, so a step or drag past an end that is already reached
  // reports nothing and causes no redraw.
  newValue = clamp01(newValue);
  if (newValue == value)
    return false;
  value = newValue;
  valueChanged();
  invalid();
  return true;
}

// Moves the value one thumb length, as a fraction of the track, towards startPoint. A thumb of 25
// on a track of 96 gives a step of about 0.26.
void CScrollbar::doStepping() {
  const CRect scroller = getScrollerRect();
  // Applies only to repeats, since onMouseDown clears timer before the first step. Repeats pause
  // while the pointer is outside the bar or the thumb has arrived under it; the timer itself keeps
  // running.
  if (timer && (!getViewSize().pointInside(startPoint) || scroller.pointInside(startPoint)))
    return;
  const CCoord length = areaLength();
  // A track with no length has nothing to step through.
  if (length <= 0)
    return;
  const float step = static_cast<float>(scrollerLength / length);
  const bool before = direction == kVertical ? startPoint.y < scroller.top : startPoint.x < scroller.left;
  changeValue(before ? value - step : value + step);
}

CMouseEventResult CScrollbar::onMouseDown(CPoint& where, const CButtonState& buttons) {
  // With no thumb there is nothing to drag or step, so the press is taken without asking for
  // further events.
  if (buttons.getButtonState() != CButtonState::kLButton || scrollerLength == 0)
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  startPoint = where;
  // Kept for the whole press: a drag measures from this rectangle, not from the thumb's current
  // place.
  startScrollerRect = getScrollerRect();
  if (startScrollerRect.pointInside(where)) {
    scrolling = true;
    return kMouseEventHandled;
  }
  if (scrollerArea.pointInside(where)) {
    // Clearing timer first lets doStepping skip its check for repeats. The first step is therefore
    // immediate, and the new timer adds the next one after the delay.
    timer = nullptr;
    doStepping();
    timer = owned(new CQPNGUITimer(this, kFirstStepDelay, true));
    return kMouseEventHandled;
  }
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult CScrollbar::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (!(buttons.getButtonState() & CButtonState::kLButton))
    return kMouseEventNotHandled;
  if (scrolling) {
    const CCoord travel = areaLength() - scrollerLength;
    // With no room for the thumb to travel the value stays.
    if (travel > 0) {
      // Subtracts the distance between pointer and thumb start at the press, so the thumb does not
      // jump. Grabbed at 40 with its top at 37.5 and moved to 60 on a track starting at 2, it
      // gives 60 - 2.5 - 2 = 55.5; over a travel of 71 the value is about 0.78.
      const CCoord pos = direction == kVertical
                             ? where.y - (startPoint.y - startScrollerRect.top) - scrollerArea.top
                             : where.x - (startPoint.x - startScrollerRect.left) - scrollerArea.left;
      changeValue(static_cast<float>(pos / travel));
    }
  } else if (timer) {
    // The old point is tested against the thumb: if the thumb had already reached it, stepping was
    // paused, and a move to a place outside the thumb's rectangle at the press resumes it at once.
    // startPoint is replaced first because doStepping aims at it.
    const CPoint previous = startPoint;
    startPoint = where;
    if (getViewSize().pointInside(where) && getScrollerRect().pointInside(previous) &&
        !startScrollerRect.pointInside(where))
      doStepping();
  }
  return kMouseEventHandled;
}

CMouseEventResult CScrollbar::onMouseUp(CPoint&, const CButtonState&) {
  timer = nullptr;
  scrolling = false;
  return kMouseEventHandled;
}

// Ends the press like a release; the value reached so far stays.
CMouseEventResult CScrollbar::onMouseCancel() {
  timer = nullptr;
  scrolling = false;
  return kMouseEventHandled;
}

bool CScrollbar::onWheel(const CPoint&, const CMouseWheelAxis& axis, const float& distance,
                         const CButtonState& buttons) {
  if (scrollerLength == 0 || !getMouseEnabled())
    return false;
  if (buttons.getButtonState() & ~(CButtonState::kShift | CButtonState::kMouseWheelInverted))
    return false;
  // A horizontal bar takes only the X axis and a vertical one only the others, so the rest stays
  // unhandled.
  if ((direction == kHorizontal) != (axis == kMouseWheelAxisX))
    return false;
  float d = distance;
  if (buttons.getButtonState() & CButtonState::kMouseWheelInverted)
    d = -d;
  // Shift cuts the movement to a tenth: a distance of 1 at the increment of 0.05 moves 0.005
  // instead of 0.05.
  if (buttons.getButtonState() & CButtonState::kShift)
    value -= d * 0.1f * getWheelInc();
  else
    value -= d * getWheelInc();
  bounceValue();
  // The value was written directly, so the dirty flag decides whether the listener is told. The
  // event counts as handled either way.
  if (isDirty()) {
    onVisualChange();
    valueChanged();
    invalid();
  }
  return true;
}

// ---- overlay fading ----

CMouseEventResult CScrollbar::onMouseEntered(CPoint&, const CButtonState&) {
  if (overlayStyle && scrollerLength != 0)
    addAnimation(kAlphaAnimationName, new Animation::AlphaValueAnimation(1.f),
                 new Animation::LinearTimingFunction(100));
  // While this is set, onVisualChange does not start its fade, so the bar stays visible under the
  // pointer.
  mouseOver = true;
  return kMouseEventNotHandled;
}

CMouseEventResult CScrollbar::onMouseExited(CPoint&, const CButtonState&) {
  if (overlayStyle && scrollerLength != 0) {
    // An alpha other than 1 means a fade is under way or the bar is already hidden, so it goes out
    // within 100 ms.
    if (getAlphaValue() != 1.f) {
      addAnimation(kAlphaAnimationName, new Animation::AlphaValueAnimation(kOverlayHiddenAlpha),
                   new Animation::LinearTimingFunction(100));
    } else {
      auto* timing = new Animation::InterpolationTimingFunction(400, 0.f, 1.f);
      timing->addPoint(0.75f, 1.f);
      addAnimation(kAlphaAnimationName, new Animation::AlphaValueAnimation(kOverlayHiddenAlpha), timing);
    }
  }
  mouseOver = false;
  return kMouseEventNotHandled;
}

void CScrollbar::onVisualChange() {
  if (!isAttached() || !overlayStyle || mouseOver)
    return;
  if (scrollerLength != 0) {
    // Progress stays 0 until 1000 ms, then fades within 100 ms.
    auto* timing = new Animation::InterpolationTimingFunction(1100, 0.f, 1.f);
    // The fraction is 1000 / 1100; a change of the total duration needs it recomputed.
    timing->addPoint(0.90909094f, 0.f);
    addAnimation(kAlphaAnimationName, new Animation::AlphaValueAnimation(kOverlayHiddenAlpha), timing);
    setAlphaValue(1.f);
  } else {
    // A running fade is removed first so that it cannot write the alpha again after it is set to
    // 0.
    removeAnimation(kAlphaAnimationName);
    setAlphaValue(0.f);
  }
}

}  // namespace QPNGUI
