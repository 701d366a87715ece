/*
 * Turns a normalized value into an angle on an elliptical arc and back. Drawing goes from the
 * value through valueToPoint to the handle, while a circular drag goes from the pointer through
 * valueFromPoint to the value, so both must use the same start angle, range angle and inset. A
 * drag starts in onMouseDown, which stores the reference points and values that onMouseMoved works
 * from, and it ends in onMouseUp or onMouseCancel. CAnimKnob inherits this input handling and
 * replaces the drawing with a choice of image from a strip, for which image height and image count
 * have to fit the background.
 */
#include "cknob.h"

#include <cmath>
#include <numbers>

#include "../cbitmap.h"
#include "../cdrawcontext.h"
#include "../cframe.h"
#include "../cgraphicspath.h"
#include "../clinestyle.h"
#include "valuecontrolutil.h"

namespace QPNGUI {

using namespace ValueControl;

namespace {

// Anti-aliased, with the flag that asks for non-integral coordinates.
constexpr CDrawMode kSmoothDrawMode{CDrawMode::kNonIntegralMode | CDrawMode::kAntiAliasing};

template <typename T>
bool differs(const T& a, const T& b) {
  return a != b;  // a NaN double differs from everything
}

// Adds an arc of range radians from start to path, with the angles corrected for an ellipse.
void addArcToPath(CGraphicsPath& path, const CRect& r, double start, double range) {
  double end = start + range;
  const double w = r.getWidth();
  const double h = r.getHeight();
  if (w != h) {
    // On an ellipse the angle used by valueToPoint is not the angle seen from the centre, so it is
    // converted to meet the handle. With a width of 200 and a height of 100, 45 degrees becomes
    // atan2(0.5, 1), about 26.6 degrees.
    start = std::atan2(std::sin(start) * h, std::cos(start) * w);
    end = std::atan2(std::sin(end) * h, std::cos(end) * w);
  }
  // The direction comes from the sign of range, because atan2 can wrap and leave end below start
  // even for a clockwise arc. The path takes degrees.
  path.addArc(r, start * 180. / std::numbers::pi, end * 180. / std::numbers::pi, range >= 0);
}

CLineStyle coronaLineStyle(const CLineStyle& base, int32_t drawStyle) {
  // Works on a copy, so the shared line style passed in keeps its own cap.
  CLineStyle style(base);
  if (!(drawStyle & kKnobCoronaCapFromStyle))
    style.setLineCap(CLineStyle::kLineCapRound);
  return style;
}

}  // namespace

CKnob::CKnob(const CRect& size, IControlListener* l, int32_t t, CBitmap* background, CBitmap* handle,
             const CPoint& off, int32_t style)
    : CControl(size, l, t, background), offset(off), drawStyle(style), handleBitmap(handle) {
  // Half the bitmap's width plus a margin keeps the handle inside the view: a handle 20 wide gives
  // an inset of 12.5. Without a handle the default of 3 stays.
  if (handle)
    inset = static_cast<float>(handle->getWidth()) * 0.5f + 2.5f;
  setWantsFocus(true);
  // The default arc starts at 135 degrees, at the lower left, and runs 270 degrees clockwise over
  // the top to the lower right, which leaves a gap of 90 degrees at the bottom.
  setStartAngle(static_cast<float>(3. * std::numbers::pi / 4.));
  setRangeAngle(static_cast<float>(3. * std::numbers::pi / 2.));
}

CKnob::CKnob(const CKnob& k)
    : CControl(k),
      offset(k.offset),
      drawStyle(k.drawStyle),
      handleColor(k.handleColor),
      handleShadowColor(k.handleShadowColor),
      coronaColor(k.coronaColor),
      handleLineWidth(k.handleLineWidth),
      inset(k.inset),
      coronaInset(k.coronaInset),
      coronaOutlineWidthAdd(k.coronaOutlineWidthAdd),
      handleBitmap(k.handleBitmap),
      startAngle(k.startAngle),
      rangeAngle(k.rangeAngle),
      zoomFactor(k.zoomFactor) {}

CKnob::~CKnob() = default;

void CKnob::setStartAngle(float val) {
  startAngle = val;
  setDirty(true);
}

void CKnob::setRangeAngle(float val) {
  rangeAngle = val;
  setDirty(true);
}

void CKnob::setDrawStyle(int32_t style) {
  if (style != drawStyle) {
    drawStyle = style;
    setDirty(true);
  }
}

void CKnob::setCoronaColor(CColor color) {
  if (color != coronaColor) {
    coronaColor = color;
    setDirty(true);
  }
}

void CKnob::setCoronaInset(CCoord val) {
  if (differs(val, coronaInset)) {
    coronaInset = val;
    setDirty(true);
  }
}

void CKnob::setHandleShadowColor(CColor color) {
  if (color != handleShadowColor) {
    handleShadowColor = color;
    setDirty(true);
  }
}

void CKnob::setHandleColor(CColor color) {
  if (color != handleColor) {
    handleColor = color;
    setDirty(true);
  }
}

void CKnob::setHandleLineWidth(CCoord width) {
  if (differs(width, handleLineWidth)) {
    handleLineWidth = width;
    setDirty(true);
  }
}

void CKnob::setCoronaOutlineWidthAdd(CCoord width) {
  if (differs(width, coronaOutlineWidthAdd)) {
    coronaOutlineWidthAdd = width;
    setDirty(true);
  }
}

void CKnob::setHandleBitmap(CBitmap* bitmap) {
  // Null removes the bitmap and brings back the drawn handle, but the inset keeps its last value.
  handleBitmap = nullptr;
  if (bitmap) {
    handleBitmap = bitmap;
    inset = static_cast<float>(bitmap->getWidth()) * 0.5f + 2.5f;
  }
  setDirty(true);
}

void CKnob::setMin(float val) {
  vmin = val;
  bounceValue();
  if (getValue() < val)
    setValue(val);
  setDirty(true);
}

void CKnob::setMax(float val) {
  vmax = val;
  bounceValue();
  if (getValue() > val)
    setValue(val);
  setDirty(true);
}

void CKnob::setViewSize(const CRect& rect, bool invalidate) {
  CControl::setViewSize(rect, invalidate);
  // The handle position and the arcs are worked out from the view size, so a new size needs a
  // redraw.
  setDirty(true);
}

bool CKnob::sizeToFit() {
  // Passes the full bitmap height, where CAnimKnob passes the height of a single image.
  return fitToBackground(*this, [](const CBitmap& bitmap) { return bitmap.getHeight(); });
}

void CKnob::valueToPoint(CPoint& point) const {
  const CCoord w = getViewSize().getWidth();
  const CCoord h = getViewSize().getHeight();
  // getValueNormalized is (value - min) / (max - min), 0 for an empty range.
  const float a = getValueNormalized() * rangeAngle + startAngle;
  // In a view of 100 by 100 with an inset of 3 and the default arc, the middle value has an angle
  // of 270 degrees and gives (50.5, 3.5), the top centre.
  point.x = std::cos(a) * (w / 2. - inset) + w / 2. + 0.5;
  point.y = std::sin(a) * (h / 2. - inset) + h / 2. + 0.5;
}

float CKnob::valueFromPoint(CPoint& point) const {
  const CCoord w = getViewSize().getWidth();
  const CCoord h = getViewSize().getHeight();
  const double rx = w / 2. - inset;
  const double ry = h / 2. - inset;
  // Written as a negated comparison so that a NaN radius is caught too. The test also keeps the
  // divisions by rx, ry and halfSpan below away from 0.
  if (!(rx > 0.) || !(ry > 0.) || rangeAngle == 0.f)
    return getValue();
  const double half = rangeAngle / 2.;
  // Dividing by the radii turns the ellipse into a circle, and the angle is then measured from the
  // middle of the arc, so that both ends lie equally far from 0.
  double alpha = std::atan2((point.y - h / 2.) / ry, (point.x - w / 2.) / rx) - (startAngle + half);
  // Wraps the angle into -pi up to pi. With the default arc, a point straight to the right has 0 -
  // 270 degrees, which becomes 90.
  alpha = std::fmod(alpha + std::numbers::pi, 2. * std::numbers::pi);
  if (alpha < 0.)
    alpha += 2. * std::numbers::pi;
  alpha -= std::numbers::pi;
  // A negative range runs counter-clockwise: mirrored, the arc is measured the same way.
  const double halfSpan = std::fabs(half);
  if (half < 0.)
    alpha = -alpha;
  // Points in the gap go to the nearer end: with the default arc, just right of the bottom gives
  // the maximum and just left of it the minimum.
  if (alpha > halfSpan)
    return getMax();
  if (alpha < -halfSpan)
    return getMin();
  // The 90 degrees from the example above, with a half span of 135, give 0.5 + 90 / 270, about
  // 0.83 of the way from minimum to maximum.
  return static_cast<float>(getMin() + (getMax() - getMin()) * (0.5 + alpha / (2. * halfSpan)));
}

void CKnob::draw(CDrawContext* context) {
  if (CBitmap* bitmap = drawnBackground(*this))
    bitmap->draw(context, getViewSize(), offset, 1.f);
  // A handle bitmap replaces all the drawn parts, so the corona styles have no effect with it.
  // Without one, the order matters: the outline lies under the corona and the handle on top.
  if (handleBitmap) {
    drawHandleBitmap(context);
  } else {
    if (drawStyle & kKnobCoronaOutline)
      drawCoronaOutline(context);
    if (drawStyle & kKnobCorona)
      drawCorona(context);
    if (!(drawStyle & kKnobNoHandle)) {
      if (drawStyle & kKnobCircleHandle)
        drawCircleHandle(context);
      else
        drawLineHandle(context);
    }
  }
  setDirty(false);
}

void CKnob::drawCoronaOutline(CDrawContext* context) {
  SharedPointer<CGraphicsPath> path = owned(context->createGraphicsPath());
  if (!path)
    return;
  CRect r = getViewSize();
  r.inset(coronaInset, coronaInset);
  addArcToPath(*path, r, startAngle, rangeAngle);
  context->setFrameColor(handleShadowColor);
  context->setLineStyle(coronaLineStyle(kLineSolid, drawStyle));
  // Wider than the corona by coronaOutlineWidthAdd, so half of that shows on each side: with the
  // defaults the outline is 3 wide under a corona of 1.
  context->setLineWidth(coronaOutlineWidthAdd + handleLineWidth);
  context->setDrawMode(kSmoothDrawMode);
  context->drawGraphicsPath(path, CDrawContext::kPathStroked);
}

void CKnob::drawCorona(CDrawContext* context) {
  SharedPointer<CGraphicsPath> path = owned(context->createGraphicsPath());
  if (!path)
    return;
  float v = getValueNormalized();
  if (drawStyle & kKnobCoronaInverted)
    v = 1.f - v;
  CRect r = getViewSize();
  r.inset(coronaInset, coronaInset);
  double start;
  double sweep;
  // This style is tested first, so together with the inverted style it still starts at the top,
  // and the inverted value only flips the side. At 0.75 the default range sweeps 270 * 0.25 = 67.5
  // degrees clockwise, and inverted it sweeps as far the other way.
  if (drawStyle & kKnobCoronaFromCentre) {
    start = 1.5 * std::numbers::pi;
    sweep = rangeAngle * (v - 0.5);
  } else if (drawStyle & kKnobCoronaInverted) {
    // Runs backwards from the end of the arc to the handle. With the default arc a value of 0.25
    // gives v = 0.75, a sweep of -202.5 degrees from 405, and so ends at 202.5, the angle of that
    // value.
    start = startAngle + rangeAngle;
    sweep = -(v * rangeAngle);
  } else {
    start = startAngle;
    sweep = v * rangeAngle;
  }
  addArcToPath(*path, r, start, sweep);
  context->setFrameColor(coronaColor);
  const bool dashed = (drawStyle & kKnobCoronaDashDot) != 0;
  CLineStyle style = coronaLineStyle(dashed ? kLineOnOffDash : kLineSolid, drawStyle);
  // The second dash length is the gap between dashes; it is changed only if the style has one.
  if (dashed && style.getDashCount() > 1)
    style.getDashLengths()[1] = 2.;
  context->setLineStyle(style);
  context->setLineWidth(handleLineWidth);
  context->setDrawMode(kSmoothDrawMode);
  context->drawGraphicsPath(path, CDrawContext::kPathStroked);
}

void CKnob::drawHandleBitmap(CDrawContext* context) {
  CPoint p;
  valueToPoint(p);
  const CRect& size = getViewSize();
  const CCoord w = handleBitmap->getWidth();
  const CCoord h = handleBitmap->getHeight();
  // valueToPoint answers relative to the view, so the view's origin is added. Rounding down keeps
  // the bitmap on whole coordinates.
  const CCoord left = std::floor(p.x + size.left - w * 0.5);
  const CCoord top = std::floor(p.y + size.top - h * 0.5);
  handleBitmap->draw(context, CRect(left, top, left + w, top + h), CPoint(0, 0), 1.f);
}

void CKnob::drawCircleHandle(CDrawContext* context) {
  CPoint p;
  valueToPoint(p);
  p += getViewSize().getTopLeft();
  const CCoord lw = handleLineWidth;
  // The handle line width sets the size of the circle here, not its stroke: the default of 1 makes
  // it 3 across.
  const CRect r(p.x - 0.5 - lw, p.y - 0.5 - lw, p.x + 0.5 + lw, p.y + 0.5 + lw);
  context->setDrawMode(CDrawMode::kAntiAliasing);
  context->setFrameColor(handleShadowColor);
  context->setFillColor(handleColor);
  context->setLineWidth(0.5);
  context->setLineStyle(kLineSolid);
  context->setDrawMode(kSmoothDrawMode);
  context->drawEllipse(r, kDrawFilledAndStroked);
}

void CKnob::drawLineHandle(CDrawContext* context) {
  CPoint p;
  valueToPoint(p);
  const CRect& r = getViewSize();
  const CPoint c(r.left + r.getWidth() / 2., r.top + r.getHeight() / 2.);
  context->setFrameColor(handleShadowColor);
  context->setLineWidth(handleLineWidth);
  context->setLineStyle(CLineStyle(CLineStyle::kLineCapRound, CLineStyle::kLineJoinMiter));
  context->setDrawMode(kSmoothDrawMode);
  // The shadow is drawn first, one unit to the left, and the handle over it one unit up, so the
  // shadow shows along one side of the line.
  context->drawLine({CPoint(p.x + r.left - 1, p.y + r.top), CPoint(c.x - 1, c.y)});
  context->setFrameColor(handleColor);
  context->drawLine({CPoint(p.x + r.left, p.y + r.top - 1), CPoint(c.x, c.y - 1)});
}

CMouseEventResult CKnob::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (!onlyLeftButton(buttons))
    return kMouseEventNotHandled;
  beginEdit();
  // When checkDefaultValue takes the click there is no drag, so the edit that was just begun has
  // to be closed here.
  if (checkDefaultValue(buttons)) {
    endEdit();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  firstPoint = where;
  lastPoint = CPoint(-1, -1);
  startValue = getOldValue();
  entryValue = value;
  modeLinear = false;
  range = static_cast<float>(kLinearDragRange);
  // The value change per pixel: a range of 0 to 1 over 200 pixels gives 0.005.
  coef = (getMax() - getMin()) / range;
  oldButton = buttons;

  const int32_t mode = getFrame() ? getFrame()->getKnobMode() : CFrame::getDefaultKnobMode();
  const bool alt = (buttons.getButtonState() & CButtonState::kAlt) != 0;
  // Alt swaps the mode for this drag: it makes a linear knob circular and any other knob linear.
  if ((mode == kLinearMode) != alt) {
    if (buttons.getButtonState() & kZoomModifier)
      range = usableZoomFactor(zoomFactor) * range;
    modeLinear = true;
    lastPoint = where;
    coef = (getMax() - getMin()) / range;
  } else {
    CPoint local = where - getViewSize().getTopLeft();
    // A circular drag compares later positions with the value under the pointer at the press, not
    // with the knob's value.
    startValue = valueFromPoint(local);
    lastPoint = where;
  }
  // lastPoint already equals where, so this call returns before it touches the value: a press
  // without movement does not turn the knob.
  return onMouseMoved(where, buttons);
}

CMouseEventResult CKnob::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (editCount < 1)
    return kMouseEventNotHandled;
  if (where == lastPoint)
    return kMouseEventHandled;
  lastPoint = where;

  if (modeLinear) {
    // Right and up increase.
    const float d = static_cast<float>((where.x - firstPoint.x) + (firstPoint.y - where.y));
    if (buttons == oldButton) {
      // Worked out from the value at the press, not from the last move, so rounding errors do not
      // add up. With 0.005 per pixel, 10 right and 20 up add 0.15.
      value = entryValue + d * coef;
    } else {
      // The fine modifier changed: re-base so the value does not jump.
      range = static_cast<float>(kLinearDragRange);
      if (buttons.getButtonState() & kZoomModifier)
        range = usableZoomFactor(zoomFactor) * range;
      const float newCoef = (getMax() - getMin()) / range;
      // Moves the base by what the new factor would otherwise change. From 0.2 with d = 60, a
      // change from 1/200 to 1/300 per pixel raises the base to 0.3, and 0.3 + 60 / 300 is still
      // 0.5.
      entryValue += (coef - newCoef) * d;
      coef = newCoef;
      oldButton = buttons;
      value = entryValue + d * coef;
    }
    bounceValue();
  } else {
    CPoint local = where - getViewSize().getTopLeft();
    const float v = valueFromPoint(local);
    value = v;
    // A jump of more than half the range between two moves counts as crossing the gap. In a range
    // of 0 to 1, going from 0.95 to 0.1 holds the value at 1. startValue is not updated then, so
    // the value stays at that end until the pointer is back within half the range of startValue.
    const float halfRange = (getMax() - getMin()) * 0.5f;
    if (startValue - v > halfRange)
      value = getMax();  // crossed the gap below the knob from the top end
    else if (v - startValue > halfRange)
      value = getMin();
    else
      startValue = v;
  }

  if (value != getOldValue())
    valueChanged();
  if (isDirty())
    invalid();
  return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseUp(CPoint&, const CButtonState&) {
  // A click that onMouseDown handled as a default-value click has already closed its edit.
  if (isEditing())
    endEdit();
  return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseCancel() {
  cancelEditTo(startValue);
  return kMouseEventHandled;
}

int32_t CKnob::onKeyDown(KeyCode& keyCode) {
  float step = arrowKeyStep(keyCode);
  // A step of 0 means the key is not one the knob uses; -1 reports it as not handled.
  if (step == 0.f)
    return -1;
  stepNormalized(getWheelInc() * step);
  return 1;
}

bool CKnob::onWheel(const CPoint&, const float& distance, const CButtonState& buttons) {
  if (!getMouseEnabled())
    return false;
  stepNormalized(wheelStep(distance, buttons) * getWheelInc());
  return true;
}

bool CKnob::getFocusPath(CGraphicsPath& outPath) {
  if ((drawStyle & kKnobCorona) && wantsFocus()) {
    CRect r = getViewSize();
    // The corona's stroke is centred on coronaInset, so half the line width more puts the path on
    // its inner edge: an inset of 4 and a width of 2 give 5.
    const CCoord d = coronaInset + handleLineWidth / 2.;
    r.inset(d, d);
    outPath.addEllipse(r);
    return true;
  }
  return CControl::getFocusPath(outPath);
}

// ---- CAnimKnob ----

CAnimKnob::CAnimKnob(const CRect& size, IControlListener* l, int32_t t, int32_t count, CCoord height,
                     CBitmap* background, const CPoint& off)
    : CKnob(size, l, t, background, nullptr, off, 0) {
  imageCount = count;
  invalid();
  // With a background and a height above 0 this replaces the given count by the number of whole
  // images in the bitmap, so count only stands without them.
  CAnimKnob::setImageHeight(height);
  // There is no separate handle to keep inside the view, so the pointer's angle is measured with
  // the full radii.
  inset = 0;
}

CAnimKnob::CAnimKnob(const CRect& size, IControlListener* l, int32_t t, CBitmap* background, const CPoint& off)
    : CKnob(size, l, t, background, nullptr, off, 0) {
  imageHeight = size.getHeight();
  // Only whole images count: a background 1010 high in a view 100 high has 10. The height test
  // prevents a division by 0.
  imageCount = (background && imageHeight > 0) ? static_cast<int32_t>(background->getHeight() / imageHeight) : 0;
  invalid();
  inset = 0;
}

CAnimKnob::CAnimKnob(const CAnimKnob& k) : CKnob(k), IMultiBitmapControl(), inverseBitmap(k.inverseBitmap) {
  // The IMultiBitmapControl base is built fresh rather than copied, so its count and height have
  // to be carried over here.
  imageCount = k.imageCount;
  invalid();
  CAnimKnob::setImageHeight(k.imageHeight);
}

CAnimKnob::~CAnimKnob() = default;

void CAnimKnob::setImageHeight(CCoord height) {
  imageHeight = height;
  CBitmap* bitmap = drawnBackground(*this);
  if (bitmap && height > 0)
    setImageCount(static_cast<int32_t>(bitmap->getHeight() / height));
}

void CAnimKnob::setImageCount(int32_t count) {
  imageCount = count;
  invalid();
}

void CAnimKnob::setBackground(CBitmap* background) {
  CKnob::setBackground(background);
  // A height that was never set falls back to the view's height; one already set is kept and only
  // the count is worked out again.
  if (imageHeight == 0)
    imageHeight = getViewSize().getHeight();
  if (background && imageHeight > 0)
    setImageCount(static_cast<int32_t>(background->getHeight() / imageHeight));
}

bool CAnimKnob::sizeToFit() {
  return fitToBackground(*this, imageHeight);
}

void CAnimKnob::draw(CDrawContext* context) {
  if (CBitmap* bitmap = drawnBackground(*this)) {
    CPoint where(0, 0);
    const float v = getValueNormalized();
    // Whole images only: a height below 1 would make the modulo below divide by 0.
    if (v >= 0.f && imageHeight >= 1.) {
      // The offset of the last image's top, so that a value of 1 lands exactly on it and not past
      // the end of the strip.
      const CCoord e = imageHeight * (getImageCount() - 1);
      // With 11 images 100 high, a value of 0.75 gives 750, which is cut back to 700, the top of
      // the eighth image. Inverted, it gives 250 and so 200. Without the cut, parts of two images
      // would show.
      const auto f = static_cast<int64_t>(std::floor((inverseBitmap ? 1.f - v : v) * e));
      const auto h = static_cast<int64_t>(imageHeight);
      where.y = static_cast<CCoord>(f - (f % h));
    }
    bitmap->draw(context, getViewSize(), where, 1.f);
  }
  setDirty(false);
}

}  // namespace QPNGUI
