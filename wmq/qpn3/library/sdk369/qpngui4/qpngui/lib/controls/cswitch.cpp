/*
 * Turns pointer positions, keys and wheel steps into control values and draws the matching slice
 * of a bitmap strip. The base switch runs press, move and release; a subclass supplies the axis
 * through calculateCoef and normalizeValue. The press stores the pixels per position in coef, and
 * later moves divide by it, so a move relies on the press before it. The rocker works apart from
 * that base: it pushes to an end while an edit is open and returns to the middle on release, key
 * up or timer message. Handlers write the inherited value directly first and announce the change
 * afterwards.
 */
#include "cswitch.h"

#include <cmath>

#include "../cbitmap.h"
#include "valuecontrolutil.h"

namespace QPNGUI {

using namespace ValueControl;

// ---- CSwitchBase ----

CSwitchBase::CSwitchBase(const CRect& size, IControlListener* l, int32_t t, int32_t count, CCoord height,
                         CBitmap* background, const CPoint& off)
    : CControl(size, l, t, background), offset(off) {
  imageCount = count;
  invalid();
  imageHeight = height;
  setDefaultValue(0.f);
  setWantsFocus(true);
}

// Sets neither image count nor image height; the derived constructors work them out from the view
// size and the background once this one has run.
CSwitchBase::CSwitchBase(const CRect& size, IControlListener* l, int32_t t, CBitmap* background, const CPoint& off)
    : CControl(size, l, t, background), offset(off) {
  setDefaultValue(0.f);
  setWantsFocus(true);
}

// Count and height are copied by hand because the IMultiBitmapControl base is default-constructed.
// coef and startValue belong to a running gesture and start afresh in the copy.
CSwitchBase::CSwitchBase(const CSwitchBase& other) : CControl(other), IMultiBitmapControl(), offset(other.offset) {
  imageCount = other.imageCount;
  invalid();
  imageHeight = other.imageHeight;
}

CSwitchBase::~CSwitchBase() = default;

void CSwitchBase::setImageCount(int32_t count) {
  imageCount = count;
  invalid();
}

void CSwitchBase::draw(CDrawContext* context) {
  if (CBitmap* bitmap = drawnBackground(*this)) {
    const float v = getValueNormalized();
    // Adding 0.5 before the cast rounds to the nearest position. With 4 images and a normalised
    // value of 0.4, 3 * 0.4 + 0.5 = 1.7 gives position 1, so drawing starts one image height down
    // the strip.
    const auto position = static_cast<int32_t>(static_cast<float>(getImageCount() - 1) * v + 0.5f);
    bitmap->draw(context, getViewSize(), CPoint(0, position * imageHeight), 1.f);
  }
  setDirty(false);
}

CMouseEventResult CSwitchBase::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (!hasLeftButton(buttons))
    return kMouseEventNotHandled;
  // The position mapping divides by the count - 1 and by the pixels per position.
  if (getImageCount() < 2)
    return kMouseEventNotHandled;
  coef = calculateCoef();
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
  if (!(coef > 0))
    return kMouseEventNotHandled;
  beginEdit();
  if (checkDefaultValue(buttons)) {
    endEdit();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  // Kept for onMouseCancel. The press is then handled as a first move, so a plain click already
  // jumps to the position under the pointer.
  startValue = getValue();
  return onMouseMoved(where, buttons);
}

CMouseEventResult CSwitchBase::onMouseMoved(CPoint& where, const CButtonState&) {
  if (isEditing()) {
    const float v = normalizeValue(where);
    // Beyond the ends of the switch v lies outside 0 to 1, so the value can leave its range here
    // and has to pass through bounceValue before it is reported.
    value = getMin() + (getMax() - getMin()) * v;
    bounceValue();
    valueChangedIfDirty();
  }
  return kMouseEventHandled;
}

CMouseEventResult CSwitchBase::onMouseUp(CPoint&, const CButtonState&) {
  if (isEditing())
    endEdit();
  return kMouseEventHandled;
}

CMouseEventResult CSwitchBase::onMouseCancel() {
  cancelEditTo(startValue);
  return kMouseEventHandled;
}

bool CSwitchBase::sizeToFit() {
  return fitToBackground(*this, imageHeight);
}

int32_t CSwitchBase::stepPosition(int32_t direction) {
  const int32_t n = getImageCount();
  if (n < 2)
    return -1;
  // Rounds exactly as draw does, so a step starts from the image on screen. With 5 positions over
  // 0 to 1 and a value of 0.5, i is 2; a step of +1 makes k 3 and the value 3 / 4 = 0.75.
  const auto i = static_cast<int32_t>(static_cast<float>(n - 1) * getValueNormalized() + 0.5f);
  int32_t k;
  if (direction < 0 && i >= 1)
    k = i - 1;
  else if (direction > 0 && i < n - 1)
    k = i + 1;
  else
    return -1;  // already at that end
  value = getMin() + static_cast<float>(k) / static_cast<float>(n - 1) * (getMax() - getMin());
  bounceValue();
  if (!isDirty())
    return -1;
  announceInOwnEdit();
  return 1;
}

// ---- CVerticalSwitch ----

CVerticalSwitch::CVerticalSwitch(const CRect& size, IControlListener* l, int32_t t, int32_t count, CCoord height,
                                 CBitmap* background, const CPoint& off)
    : CSwitchBase(size, l, t, count, height, background, off) {}

CVerticalSwitch::CVerticalSwitch(const CRect& size, IControlListener* l, int32_t t, CBitmap* background,
                                 const CPoint& off)
    : CSwitchBase(size, l, t, background, off) {
  imageHeight = size.getHeight();
  // A background 130 high in a view 30 high gives 4 images, the remainder being dropped. Without a
  // background or a height the count is 0, and both the mouse and the keys then ignore the switch.
  imageCount = (background && imageHeight > 0) ? static_cast<int32_t>(background->getHeight() / imageHeight) : 0;
  invalid();
}

CVerticalSwitch::CVerticalSwitch(const CVerticalSwitch& other) = default;

CVerticalSwitch::~CVerticalSwitch() = default;

// Spreads the positions over one image height: an 80 pixel image with 4 positions gives 20 pixels
// each.
CCoord CVerticalSwitch::calculateCoef() const {
  return getImageCount() > 0 ? imageHeight / getImageCount() : 0.;
}

float CVerticalSwitch::normalizeValue(CPoint& where) const {
  if (getImageCount() < 2 || !(coef > 0))
    return 0.f;
  // With 20 pixels per position and 4 positions, 45 pixels below the top gives trunc(2.25) = 2 and
  // returns 2 / 3. Truncation goes toward zero, so a pointer less than one position above the top
  // still counts as position 0.
  const double position = std::trunc((where.y - getViewSize().top) / coef);
  return static_cast<float>(position) / static_cast<float>(getImageCount() - 1);
}

int32_t CVerticalSwitch::onKeyDown(KeyCode& keyCode) {
  if (keyCode.modifier != 0)
    return -1;
  // Up lowers the value because the minimum lies at the top, in line with the mouse mapping.
  if (keyCode.virt == VKEY_UP)
    return stepPosition(-1);
  if (keyCode.virt == VKEY_DOWN)
    return stepPosition(1);
  return -1;
}

// ---- CHorizontalSwitch ----

CHorizontalSwitch::CHorizontalSwitch(const CRect& size, IControlListener* l, int32_t t, int32_t count,
                                     CCoord height, CBitmap* background, const CPoint& off)
    : CSwitchBase(size, l, t, count, height, background, off) {}

CHorizontalSwitch::CHorizontalSwitch(const CRect& size, IControlListener* l, int32_t t, CBitmap* background,
                                     const CPoint& off)
    : CSwitchBase(size, l, t, background, off) {
  imageHeight = size.getWidth();
  // Counts by width: a background 200 wide in a view 50 wide gives 4.
  imageCount = (background && imageHeight > 0) ? static_cast<int32_t>(background->getWidth() / imageHeight) : 0;
  invalid();
}

CHorizontalSwitch::CHorizontalSwitch(const CHorizontalSwitch& other) = default;

CHorizontalSwitch::~CHorizontalSwitch() = default;

// Measures the bitmap being drawn rather than the view: 120 pixels with 3 positions gives 40 each.
// Without a bitmap the result is 0, which makes onMouseDown refuse the press.
CCoord CHorizontalSwitch::calculateCoef() const {
  CBitmap* bitmap = drawnBackground(*this);
  return (bitmap && getImageCount() > 0) ? bitmap->getWidth() / getImageCount() : 0.;
}

float CHorizontalSwitch::normalizeValue(CPoint& where) const {
  if (getImageCount() < 2 || !(coef > 0))
    return 0.f;
  const double position = std::trunc((where.x - getViewSize().left) / coef);
  return static_cast<float>(position) / static_cast<float>(getImageCount() - 1);
}

int32_t CHorizontalSwitch::onKeyDown(KeyCode& keyCode) {
  if (keyCode.modifier != 0)
    return -1;
  if (keyCode.virt == VKEY_LEFT)
    return stepPosition(-1);
  if (keyCode.virt == VKEY_RIGHT)
    return stepPosition(1);
  return -1;
}

// ---- CRockerSwitch ----

CRockerSwitch::CRockerSwitch(const CRect& size, IControlListener* l, int32_t t, CCoord height, CBitmap* background,
                             const CPoint& off, int32_t st)
    : CControl(size, l, t, background), offset(off), style(st) {
  imageCount = 3;
  invalid();
  imageHeight = height;
  setMin(-1.f);
  setMax(1.f);
  // Must follow setMin and setMax, since getMiddle is computed from them: -1 + 2 / 2 = 0.
  setValue(getMiddle());
}

CRockerSwitch::CRockerSwitch(const CRect& size, IControlListener* l, int32_t t, CBitmap* background,
                             const CPoint& off, int32_t st)
    : CRockerSwitch(size, l, t, size.getHeight(), background, off, st) {}

// The timer is not shared with the copy, so a pending spring-back stays with the original.
CRockerSwitch::CRockerSwitch(const CRockerSwitch& other)
    : CControl(other), IMultiBitmapControl(), offset(other.offset), style(other.style) {
  imageHeight = other.imageHeight;
}

CRockerSwitch::~CRockerSwitch() = default;

void CRockerSwitch::setImageCount(int32_t count) {
  imageCount = count;
  invalid();
}

void CRockerSwitch::draw(CDrawContext* context) {
  // The strip holds minimum, middle and maximum from top to bottom. With images 20 high the
  // maximum starts 40 below the offset. A value equal to neither the middle nor the maximum shows
  // the first image.
  CPoint where = offset;
  if (value == getMax())
    where.y += 2 * imageHeight;
  else if (value == getMiddle())
    where.y += imageHeight;
  if (CBitmap* bitmap = drawnBackground(*this))
    bitmap->draw(context, getViewSize(), where, 1.f);
  setDirty(false);
}

CMouseEventResult CRockerSwitch::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (!hasLeftButton(buttons))
    return kMouseEventNotHandled;
  // Moves fall back to this value while the pointer is outside the view, and a cancel restores it.
  entryValue = value;
  beginEdit();
  return onMouseMoved(where, buttons);
}

CMouseEventResult CRockerSwitch::onMouseMoved(CPoint& where, const CButtonState&) {
  if (!isEditing())
    return kMouseEventHandled;
  const CRect& r = getViewSize();
  const CCoord x = where.x;
  const CCoord y = where.y;
  // The horizontal flag wins when both are set, and a style with neither flag is handled as
  // vertical here.
  if (style & kHorizontal) {
    // The centre line belongs to the minimum because that branch is tested first: with left 10 and
    // width 40, x = 30 gives the minimum and x = 31 the maximum.
    const CCoord middle = r.left + r.getWidth() / 2.;
    const bool inHeight = y >= r.top && y <= r.bottom;
    if (x >= r.left && x <= middle && inHeight)
      value = getMin();
    else if (x >= middle && x <= r.right && inHeight)
      value = getMax();
    else
      value = entryValue;
  } else {
    const CCoord middle = r.top + r.getHeight() / 2.;
    const bool inWidth = x >= r.left && x <= r.right;
    if (inWidth && y >= r.top && y <= middle)
      value = getMin();
    else if (inWidth && y >= middle && y <= r.bottom)
      value = getMax();
    else
      value = entryValue;
  }
  valueChangedIfDirty();
  return kMouseEventHandled;
}

CMouseEventResult CRockerSwitch::onMouseUp(CPoint&, const CButtonState&) {
  if (isEditing()) {
    // Release goes to the middle and not to entryValue, and is reported before the gesture closes.
    value = getMiddle();
    valueChangedIfDirty();
    endEdit();
  }
  return kMouseEventHandled;
}

CMouseEventResult CRockerSwitch::onMouseCancel() {
  cancelEditTo(entryValue);
  return kMouseEventHandled;
}

bool CRockerSwitch::onWheel(const CPoint&, const float& distance, const CButtonState&) {
  if (!getMouseEnabled())
    return false;
  value = distance > 0.f ? getMin() : getMax();
  // A further step toward the same end changes nothing and only restarts the timer. The gesture
  // opened by the first step stays open for the whole burst; notify closes it.
  if (isDirty()) {
    invalid();
    if (!isEditing())
      beginEdit();
    valueChanged();
  }
  if (!timer)
    timer = owned(new CQPNGUITimer(this, kWheelReleaseDelay, false));
  // Restarted at each step: it fires the delay after the last one.
  timer->stop();
  timer->start();
  return true;
}

CBaseObject::CMessageResult CRockerSwitch::notify(CBaseObject* sender, IdStringPtr) {
  if (!timer || sender != timer.get())
    return kMessageUnknown;
  // If something else has already brought the switch back to the middle, nothing is reported and
  // no gesture is touched.
  if (value != getMiddle()) {
    value = getMiddle();
    if (!isEditing())
      beginEdit();
    valueChanged();
    endEdit();
    setDirty(true);
  }
  // Dropping the timer makes the next wheel step create a new one.
  timer = nullptr;
  return kMessageNotified;
}

// target is written only when the result is true; the callers pass it uninitialised and must not
// read it after false. With both style flags set only left and right are accepted, as the
// horizontal branch returns first.
bool CRockerSwitch::keyTarget(const KeyCode& keyCode, float& target) const {
  if (keyCode.modifier != 0)
    return false;
  if (style & kHorizontal) {
    if (keyCode.virt == VKEY_LEFT)
      target = getMin();
    else if (keyCode.virt == VKEY_RIGHT)
      target = getMax();
    else
      return false;
    return true;
  }
  if (style & kVertical) {
    if (keyCode.virt == VKEY_UP)
      target = getMin();
    else if (keyCode.virt == VKEY_DOWN)
      target = getMax();
    else
      return false;
    return true;
  }
  return false;
}

int32_t CRockerSwitch::onKeyDown(KeyCode& keyCode) {
  float target;
  if (!keyTarget(keyCode, target))
    return -1;
  value = target;
  invalid();
  beginEdit();
  valueChanged();
  return 1;  // the gesture stays open until the key is released
}

int32_t CRockerSwitch::onKeyUp(KeyCode& keyCode) {
  float target;
  if (!keyTarget(keyCode, target))
    return -1;
  // Leaves the end chosen by onKeyDown, then reports the middle before closing the gesture that
  // the press left open.
  value = getMiddle();
  invalid();
  valueChanged();
  // A release whose press went elsewhere opened no gesture.
  if (isEditing())
    endEdit();
  return 1;
}

bool CRockerSwitch::sizeToFit() {
  return fitToBackground(*this, imageHeight);
}

}  // namespace QPNGUI
