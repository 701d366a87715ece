/*
 * Draws a handle along a track and turns mouse, key and wheel input into a normalised value. The
 * handle sizes, rangeHandle and offsetHandle describe the track, and setOffsetHandle combines them
 * into minTmp and maxTmp, the limits that draw uses. A press fixes delta through calculateDelta
 * and opens an edit; each move subtracts delta and divides by rangeHandle, and release or cancel
 * closes the edit. Moves outside an edit are ignored. Drawing and hit testing compute the handle's
 * place separately, so a change to one has to be matched in the other.
 */
#include "cslider.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "../cbitmap.h"
#include "../cdrawcontext.h"
#include "../cgraphicspath.h"
#include "../clinestyle.h"
#include "valuecontrolutil.h"

namespace QPNGUI {

using namespace ValueControl;

namespace {

// The handle's span along the track: from floor(d) + offset, kept within minPos and
// maxPos - extent (minPos wins where they cross), for extent pixels but not past maxPos.
void placeAlongTrack(CCoord d, CCoord offset, CCoord extent, CCoord minPos, CCoord maxPos, CCoord& start,
                     CCoord& end) {
  // With d = 98.7, no offset, an extent of 20 and limits 0 and 100, the start is first 98, then
  // pulled back to 80, and the end is 100.
  start = std::floor(d) + offset;
  if (start < minPos)
    start = minPos;
  // A value beyond the maximum must not push the handle past its track's end.
  if (start > maxPos - extent)
    start = std::max(minPos, maxPos - extent);
  // The end is limited on its own because a handle longer than its track starts at minPos and
  // would still reach beyond maxPos.
  end = start + extent;
  if (end > maxPos)
    end = maxPos;
}

}  // namespace

// Here range covers the whole track including the handle, so the travel is what remains: a range
// of 100 with a handle 20 long leaves 80. Without a handle bitmap no handle size is read from one.
CSlider::CSlider(const CRect& size, IControlListener* l, int32_t t, const CPoint& offHandle, int32_t range,
                 CBitmap* handle, CBitmap* background, const CPoint& off, int32_t st)
    : CControl(size, l, t, background), offset(off), offsetHandle(offHandle), pHandle(handle), style(st) {
  setWantsFocus(true);
  if (handle) {
    widthOfSlider = handle->getWidth();
    heightOfSlider = handle->getHeight();
  }
  widthControl = size.getWidth();
  heightControl = size.getHeight();
  rangeHandle = range - (isHorizontal() ? widthOfSlider : heightOfSlider);
  // Has to follow the handle size and rangeHandle, from which it derives the limits.
  CSlider::setOffsetHandle(offHandle);
}

// Takes the handle's first and last positions in the same coordinates as size. With size.left at
// 10 and positions 14 and 94, minPos becomes 4 and the travel 80; the handle's length is not
// subtracted, unlike in the other constructor.
CSlider::CSlider(const CRect& size, IControlListener* l, int32_t t, int32_t minPosition, int32_t maxPosition,
                 CBitmap* handle, CBitmap* background, const CPoint& off, int32_t st)
    : CControl(size, l, t, background), offset(off), pHandle(handle), style(st) {
  setWantsFocus(true);
  if (handle) {
    widthOfSlider = handle->getWidth();
    heightOfSlider = handle->getHeight();
  }
  widthControl = size.getWidth();
  heightControl = size.getHeight();
  minPos = minPosition - (isHorizontal() ? size.left : size.top);
  // The cast comes before the subtraction so that it is done in CCoord and cannot overflow
  // int32_t.
  rangeHandle = static_cast<CCoord>(maxPosition) - minPosition;
  CSlider::setOffsetHandle(CPoint(0, 0));
}

// The handle bitmap is shared with the original. The state of a drag, such as delta, oldVal and
// startVal, is not taken over.
CSlider::CSlider(const CSlider& s)
    : CControl(s),
      offset(s.offset),
      offsetHandle(s.offsetHandle),
      pHandle(s.pHandle),
      style(s.style),
      mode(s.mode),
      widthOfSlider(s.widthOfSlider),
      heightOfSlider(s.heightOfSlider),
      rangeHandle(s.rangeHandle),
      minTmp(s.minTmp),
      maxTmp(s.maxTmp),
      minPos(s.minPos),
      widthControl(s.widthControl),
      heightControl(s.heightControl),
      frameWidth(s.frameWidth),
      zoomFactor(s.zoomFactor),
      drawTransparentHandle(s.drawTransparentHandle),
      drawStyle(s.drawStyle),
      frameColor(s.frameColor),
      backColor(s.backColor),
      valueColor(s.valueColor) {}

CSlider::~CSlider() = default;

// minTmp and maxTmp enclose everything the handle may cover, relative to the view. With minPos 0,
// an offset of 2, a travel of 76 and a handle of 20 they are 2 and 98. Any change of minPos,
// rangeHandle or handle size needs this call again.
void CSlider::setOffsetHandle(const CPoint& val) {
  offsetHandle = val;
  if (isHorizontal()) {
    minTmp = minPos + val.x;
    maxTmp = minTmp + rangeHandle + widthOfSlider;
  } else {
    minTmp = minPos + val.y;
    maxTmp = minTmp + rangeHandle + heightOfSlider;
  }
}

void CSlider::setViewSize(const CRect& rect, bool invalidate) {
  CControl::setViewSize(rect, invalidate);
  // A resize drops the start position given at construction and lays the track out anew with the
  // handle offset as margin on both ends: a width of 100, an offset of 2 and a handle of 20 leave
  // a travel of 76.
  minPos = 0;
  if (isHorizontal())
    rangeHandle = rect.getWidth() - (2 * offsetHandle.x + widthOfSlider);
  else
    rangeHandle = rect.getHeight() - (2 * offsetHandle.y + heightOfSlider);
  widthControl = rect.getWidth();
  heightControl = rect.getHeight();
  // Looks redundant but renews minTmp and maxTmp from the values just set.
  setOffsetHandle(offsetHandle);
}

bool CSlider::sizeToFit() {
  return fitToBackground(*this, [](const CBitmap& bitmap) { return bitmap.getHeight(); });
}

// A new handle changes the travel, so the layout is redone through setViewSize, which also resets
// minPos. Null removes the handle from drawing but keeps the former sizes and travel.
void CSlider::setHandle(CBitmap* handle) {
  pHandle = handle;
  if (handle) {
    widthOfSlider = handle->getWidth();
    heightOfSlider = handle->getHeight();
    setViewSize(getViewSize(), true);
  }
}

void CSlider::setDrawStyle(int32_t val) {
  if (val != drawStyle) {
    drawStyle = val;
    invalid();
  }
}

// A negative width is stored as given; draw replaces it with the context's hairline size.
void CSlider::setFrameWidth(CCoord width) {
  if (width != frameWidth) {
    frameWidth = width;
    invalid();
  }
}

void CSlider::setFrameColor(CColor color) {
  if (color != frameColor) {
    frameColor = color;
    invalid();
  }
}

void CSlider::setBackColor(CColor color) {
  if (color != backColor) {
    backColor = color;
    invalid();
  }
}

void CSlider::setValueColor(CColor color) {
  if (color != valueColor) {
    valueColor = color;
    invalid();
  }
}

void CSlider::draw(CDrawContext* context) {
  const CRect& size = getViewSize();
  if (CBitmap* bitmap = drawnBackground(*this))
    bitmap->draw(context, CRect(size.left, size.top, size.left + widthControl, size.top + heightControl), offset,
                 1.f);

  if (drawStyle != 0) {
    const CCoord w = frameWidth < 0 ? context->getHairlineSize() : frameWidth;
    CRect r = size;
    context->setDrawMode(CDrawMode::kAntiAliasing);
    context->setLineStyle(kLineSolid);
    context->setLineWidth(w);
    const bool drawFrame = (drawStyle & kSliderDrawFrame) != 0;
    const bool drawBack = (drawStyle & kSliderDrawBack) != 0;
    if (drawFrame || drawBack) {
      context->setFrameColor(frameColor);
      context->setFillColor(backColor);
      if (SharedPointer<CGraphicsPath> path = owned(context->createGraphicsPath())) {
        // Half the line width keeps the stroke, which is centred on the rectangle's edge, inside
        // the view.
        if (drawFrame)
          r.inset(w / 2., w / 2.);
        path->addRect(r);
        // Filled before stroking so that the frame lies on top of the background.
        if (drawBack)
          context->drawGraphicsPath(path, CDrawContext::kPathFilled);
        if (drawFrame)
          context->drawGraphicsPath(path, CDrawContext::kPathStroked);
      } else {
        // Used when the context supplies no path; one call then covers fill and stroke.
        context->drawRect(r, drawFrame && drawBack ? kDrawFilledAndStroked : drawBack ? kDrawFilled : kDrawStroked);
      }
    }
    if (drawStyle & kSliderDrawValue) {
      context->setDrawMode(CDrawMode::kAliasing);
      // Together with the inset made for the frame this moves the bar in by a full line width, so
      // the value does not cover the frame.
      if (drawFrame)
        r.inset(w / 2., w / 2.);
      float v = getValueNormalized();
      const bool inverted = (drawStyle & kSliderDrawInverted) != 0;
      CRect bar = r;
      // One edge sits at the centre and the other at the value. In a width of 100, a value of 0.3
      // gives a right edge of 30 and a left edge of 50, which the swap below turns into 30 to 50.
      if (drawStyle & kSliderDrawValueFromCentre) {
        if (inverted)
          v = 1.f - v;
        if (isHorizontal()) {
          bar.right = r.left + v * r.getWidth();
          bar.left = r.left + r.getWidth() / 2.;
        } else {
          bar.bottom = r.top + v * r.getHeight();
          bar.top = r.top + r.getHeight() / 2.;
        }
      } else if (isHorizontal()) {
        // The bar starts at the left edge, or at the right one when inverted.
        if (inverted)
          bar.left = r.right - r.getWidth() * v;
        else
          bar.right = r.left + r.getWidth() * v;
      } else {
        if (inverted)
          bar.bottom = r.top + r.getHeight() * v;
        else
          bar.top = r.bottom - r.getHeight() * v;  // grows from the bottom
      }
      if (bar.left > bar.right)
        std::swap(bar.left, bar.right);
      if (bar.top > bar.bottom)
        std::swap(bar.top, bar.bottom);
      // A bar thinner than half a unit, as at value 0 or exactly at the centre, is not drawn at
      // all.
      if (bar.getWidth() >= 0.5 && bar.getHeight() >= 0.5) {
        context->setFillColor(valueColor);
        if (SharedPointer<CGraphicsPath> path = owned(context->createGraphicsPath())) {
          path->addRect(bar);
          context->drawGraphicsPath(path, CDrawContext::kPathFilled);
        } else {
          context->drawRect(bar, kDrawFilled);
        }
      }
    }
  }

  if (pHandle) {
    float v = getValueNormalized();
    // An inverse style mirrors the value here, in calculateDelta and in onMouseMoved; all three
    // have to agree or the handle would run away from the pointer.
    if (isInverseStyle())
      v = 1.f - v;
    const CCoord d = v * rangeHandle;
    CRect r;
    if (isHorizontal()) {
      r.top = offsetHandle.y;
      r.bottom = r.top + heightOfSlider;
      placeAlongTrack(d, offsetHandle.x, widthOfSlider, minTmp, maxTmp, r.left, r.right);
    } else {
      r.left = offsetHandle.x;
      r.right = r.left + widthOfSlider;
      placeAlongTrack(d, offsetHandle.y, heightOfSlider, minTmp, maxTmp, r.top, r.bottom);
    }
    // The rectangle was built relative to the view and is moved to the view's own position only
    // now, because minTmp and maxTmp are relative too.
    r.offset(size.left, size.top);
    pHandle->draw(context, r, CPoint(0, 0), 1.f);
  }
  setDirty(false);
}

// Returns the amount which, subtracted from the pointer's coordinate, leaves the handle's distance
// from the start of its track. handleRect may be null, and it is not written in jump mode.
float CSlider::calculateDelta(const CPoint& where, CRect* handleRect) const {
  const CRect& size = getViewSize();
  const CCoord base = isHorizontal() ? size.left + offsetHandle.x : size.top + offsetHandle.y;
  // Puts the handle's middle under the pointer. With base 10 and a handle of 20 delta is 19, so a
  // click at 59 gives a distance of 40 and a handle from 50 to 70.
  if (mode == kJumpToClickMode)
    return static_cast<float>(base + (isHorizontal() ? widthOfSlider : heightOfSlider) / 2. - 1.);
  float v = getValueNormalized();
  if (isInverseStyle())
    v = 1.f - v;
  // Cut to whole units, like the floor in placeAlongTrack, so that the tested rectangle lies where
  // the handle is drawn.
  const CCoord position = base + static_cast<CCoord>(static_cast<int64_t>(v * rangeHandle));
  CRect r;
  CCoord result;
  if (isHorizontal()) {
    r = CRect(position, size.top + offsetHandle.y, position + widthOfSlider,
              size.top + offsetHandle.y + heightOfSlider);
    // Keeps the grip where it was taken: with base 10, the handle at 50 and a press at 55, delta
    // is 15. A move to 65 then gives a distance of 50, which is 10 further, like the pointer.
    result = where.x - position + base;
  } else {
    r = CRect(size.left + offsetHandle.x, position, size.left + offsetHandle.x + widthOfSlider,
              position + heightOfSlider);
    result = where.y - position + base;
  }
  if (handleRect)
    *handleRect = r;
  return static_cast<float>(result);
}

CMouseEventResult CSlider::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (!hasLeftButton(buttons))
    return kMouseEventNotHandled;
  CRect handleRect;
  delta = calculateDelta(where, mode != kJumpToClickMode ? &handleRect : nullptr);
  const bool onHandle = handleRect.pointInside(where);
  // In grab mode a press beside the handle is refused before any edit begins.
  if (mode == kHandleGrabMode && !onHandle)
    return kMouseEventNotHandled;
  oldVal = getMin() - 1.f;  // no fine-drag anchor yet
  oldButton = buttons;
  // In relative mode a press beside an existing handle skips the check for the default value and
  // goes on to start a drag.
  const bool skipDefaultCheck = pHandle && mode == kRelativeDragMode && !onHandle;
  if (!skipDefaultCheck && checkDefaultValue(buttons))
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  // Saved before the first move can change the value, since onMouseCancel returns to it.
  startVal = getValue();
  beginEdit();
  mouseStartPoint = where;
  // A fine-drag press does not make the value jump.
  if (buttons.getButtonState() & kZoomModifier)
    return kMouseEventHandled;
  // The press counts as the first move, which is what makes the value follow a click in jump mode.
  return onMouseMoved(where, buttons);
}

CMouseEventResult CSlider::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (!isEditing())
    return kMouseEventNotHandled;
  if (!hasLeftButton(buttons))
    return kMouseEventHandled;
  const float normValue = getValueNormalized();
  // The marker set in onMouseDown is recognised by exact equality, so both places must use the
  // same expression.
  if (oldVal == getMin() - 1.f)
    oldVal = normValue;
  // Without the modifier the anchor follows the value. When the buttons change during a drag it is
  // taken again, so fine dragging goes on from the current value.
  if (!(buttons.getButtonState() & kZoomModifier)) {
    oldVal = normValue;
  } else if (buttons != oldButton) {
    oldVal = normValue;
    oldButton = buttons;
  }
  if (rangeHandle <= 0)
    return kMouseEventHandled;  // no track to drag along
  // A pointer at 65 with a delta of 15 on a travel of 80 gives 50 / 80 = 0.625.
  float p = static_cast<float>(((isHorizontal() ? where.x : where.y) - delta) / rangeHandle);
  if (isInverseStyle())
    p = 1.f - p;
  // Only a fraction of the distance from the anchor counts: from 0.5 towards 0.7 with a divisor of
  // 10 the value becomes 0.52.
  if (buttons.getButtonState() & kZoomModifier)
    p = oldVal + (p - oldVal) / usableZoomFactor(zoomFactor);
  setValueNormalized(p);
  valueChangedIfDirty();
  return kMouseEventHandled;
}

// A release without an open edit, for instance after a refused press, changes nothing.
CMouseEventResult CSlider::onMouseUp(CPoint&, const CButtonState&) {
  if (isEditing()) {
    oldButton = 0;
    endEdit();
  }
  return kMouseEventHandled;
}

CMouseEventResult CSlider::onMouseCancel() {
  if (isEditing()) {
    // The starting value is restored and reported before endEdit, so the gesture closes with the
    // value it began with.
    value = startVal;
    valueChangedIfDirty();
    oldButton = 0;
    endEdit();
  }
  return kMouseEventHandled;
}

int32_t CSlider::onKeyDown(KeyCode& keyCode) {
  float step = arrowKeyStep(keyCode);
  // A step of 0 means the key is not one for the slider, and -1 leaves it to others.
  if (step == 0.f)
    return -1;
  // Flips the direction for keys just as onWheel does, so both move the handle the same way.
  if (isReversedStepping())
    step = -step;
  stepNormalized(getWheelInc() * step);
  return 1;
}

bool CSlider::onWheel(const CPoint&, const float& distance, const CButtonState& buttons) {
  if (!getMouseEnabled())
    return false;
  float d = wheelStep(distance, buttons);
  if (isReversedStepping())
    d = -d;
  // Handled even if the value is already at its limit; only disabled mouse input lets the event
  // pass.
  stepNormalized(getWheelInc() * d);
  return true;
}

// ---- orientation subclasses ----

CHorizontalSlider::CHorizontalSlider(const CRect& size, IControlListener* l, int32_t t, const CPoint& offHandle,
                                     int32_t range, CBitmap* handle, CBitmap* background, const CPoint& off,
                                     int32_t st)
    : CSlider(size, l, t, offHandle, range, handle, background, off, st | kHorizontal) {}

// The direction flag is merged in before the base constructor runs, because that constructor
// already uses it to choose between handle width and height and between left and top.
CHorizontalSlider::CHorizontalSlider(const CRect& size, IControlListener* l, int32_t t, int32_t minPosition,
                                     int32_t maxPosition, CBitmap* handle, CBitmap* background, const CPoint& off,
                                     int32_t st)
    : CSlider(size, l, t, minPosition, maxPosition, handle, background, off, st | kHorizontal) {}

CHorizontalSlider::~CHorizontalSlider() = default;

CVerticalSlider::CVerticalSlider(const CRect& size, IControlListener* l, int32_t t, const CPoint& offHandle,
                                 int32_t range, CBitmap* handle, CBitmap* background, const CPoint& off, int32_t st)
    : CSlider(size, l, t, offHandle, range, handle, background, off, st | kVertical) {}

// As in the horizontal class, the flag has to reach the base constructor, which measures the
// positions from size.top when the style is vertical.
CVerticalSlider::CVerticalSlider(const CRect& size, IControlListener* l, int32_t t, int32_t minPosition,
                                 int32_t maxPosition, CBitmap* handle, CBitmap* background, const CPoint& off,
                                 int32_t st)
    : CSlider(size, l, t, minPosition, maxPosition, handle, background, off, st | kVertical) {}

CVerticalSlider::~CVerticalSlider() = default;

}  // namespace QPNGUI
