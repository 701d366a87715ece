/*
 * Packs two coordinates into one control value, so a two-dimensional handle can travel through an
 * interface that carries a single float. Drawing and the wheel unpack the value, while a drag
 * computes both coordinates afresh from the pointer; each input path packs the result again. Mouse
 * and wheel both wrap their changes in beginEdit and endEdit, the mouse ending on release, cancel
 * or exit and the wheel by timer.
 */
#include "cxypad.h"

#include <algorithm>
#include <cmath>

#include "../cdrawcontext.h"
#include "valuecontrolutil.h"

namespace QPNGUI {

using ValueControl::onlyLeftButton;

namespace {

float clampPadValue(float v) { return std::clamp(v, 0.f, 1.f); }

}  // namespace

// CControl::setMax is named because this class's own setMax does nothing. The range must pass 1,
// since both coordinates at 1 give 1.0001.
CXYPad::CXYPad(const CRect& size) : CParamDisplay(size, nullptr, 0) { CControl::setMax(2.f); }

CXYPad::~CXYPad() { wheelEndEditTimer = nullptr; }

// For example, x 0.25 and y 0.5 become 250 and 500 thousandths, which pack to 0.25 + 0.00005 =
// 0.25005.
float CXYPad::calculateValue(float x, float y) {
  const double ix = std::floor(static_cast<double>(x) * 1000. + 0.5);
  const double iy = std::floor(static_cast<double>(y) * 1000. + 0.5);
  return static_cast<float>(ix * 0.001 + iy * 0.0000001);
}

void CXYPad::calculateXY(float value, float& x, float& y) {
  const double v = value;
  // Y adds at most 0.0001, less than half a thousandth, so rounding recovers X alone: 0.25005
  // gives 0.25, and the remaining 0.00005 gives y 0.5.
  const double dx = std::floor(v * 1000. + 0.5) * 0.001;
  x = static_cast<float>(dx);
  y = static_cast<float>(std::floor((v - dx) * 10000000. + 0.5) * 0.001);
}

void CXYPad::draw(CDrawContext* context) {
  drawBack(context);
  float x = 0;
  float y = 0;
  calculateXY(getValue(), x, y);
  const CRect& r = getViewSize();
  const CCoord s = roundRectRadius;
  const CCoord left = r.left + x * (r.getWidth() - s);
  const CCoord top = r.top + y * (r.getHeight() - s);
  context->setFillColor(fontColor);
  context->setDrawMode(CDrawMode::kAntiAliasing);
  context->drawEllipse(CRect(left, top, left + s, top + s), kDrawFilled);
  setDirty(false);
}

CMouseEventResult CXYPad::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (!onlyLeftButton(buttons))
    return kMouseEventNotHandled;
  const CCoord half = roundRectRadius / 2.;
  startValue = getValue();
  mouseChangeStartPoint = CPoint(where.x - (getViewSize().left + half), where.y - (getViewSize().top + half));
  beginEdit();
  return onMouseMoved(where, buttons);
}

CMouseEventResult CXYPad::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (!onlyLeftButton(buttons))
    return kMouseEventNotHandled;
  if (stopTrackingOnMouseExit && !hitTest(where, buttons)) {
    endEdit();
    return kMouseMoveEventHandledButDontNeedMoreEvents;
  }
  const CRect& r = getViewSize();
  const CCoord s = roundRectRadius;
  // Taking off half the handle puts its centre, not its corner, under the pointer.
  const CPoint p(where.x - (r.left + s / 2.), where.y - (r.top + s / 2.));
  // A pad no larger than its handle has no travel: the handle stays at 0.
  const CCoord travelX = r.getWidth() - s;
  const CCoord travelY = r.getHeight() - s;
  // With a width of 110 and a handle of 10, a pointer 80 from the left edge gives 75 / 100 = 0.75.
  const float x = travelX > 0 ? clampPadValue(static_cast<float>(p.x / travelX)) : 0.f;
  const float y = travelY > 0 ? clampPadValue(static_cast<float>(p.y / travelY)) : 0.f;
  setValue(calculateValue(x, y));
  valueChangedIfDirty();
  lastMouseChangePoint = p;
  return kMouseEventHandled;
}

CMouseEventResult CXYPad::onMouseUp(CPoint&, const CButtonState&) {
  if (!isEditing())
    return kMouseEventNotHandled;
  endEdit();
  return kMouseEventHandled;
}

CMouseEventResult CXYPad::onMouseCancel() {
  if (isEditing()) {
    // The value from before the press is restored and reported while the edit is still open, so it
    // belongs to the same gesture.
    setValue(startValue);
    valueChangedIfDirty();
    endEdit();
  }
  return kMouseEventHandled;
}

bool CXYPad::onWheel(const CPoint&, const CMouseWheelAxis& axis, const float& distance, const CButtonState& buttons) {
  float x = 0;
  float y = 0;
  calculateXY(getValue(), x, y);
  float step = getWheelInc() * distance;
  if (buttons.getButtonState() & CButtonState::kMouseWheelInverted)
    step = -step;
  if (buttons.getButtonState() & CButtonState::kShift)
    step *= 0.1f;
  if (axis == kMouseWheelAxisX)
    x += step;
  else
    y += step;
  // Packing rounds to thousandths, so a step below 0.0005 leaves a coordinate where it was.
  setValue(calculateValue(clampPadValue(x), clampPadValue(y)));
  if (isDirty()) {
    invalid();
    if (!isEditing())
      beginEdit();
    // Each step that changes the value replaces the timer, which starts the delay afresh.
    wheelEndEditTimer = owned(new CQPNGUITimer(
        [this](CQPNGUITimer* timer) {
          // The extra reference keeps the timer valid for the stop below, even if endEdit leads
          // the pad to drop it.
          SharedPointer<CQPNGUITimer> keep(timer);
          if (isEditing())
            endEdit();
          // The timer is periodic and would fire again without this.
          timer->stop();
        },
        kWheelEndEditDelay, true));
    valueChanged();
  }
  return true;
}

}  // namespace QPNGUI
