/*
 * Turns mouse and Return key input into value changes for three bitmap buttons. A left press opens
 * an edit with beginEdit, later mouse events check isEditing before they change anything, and
 * release or cancel closes the edit. The buttons differ in when they report: COnOffButton once on
 * release, CKickButton as a pulse on release, CMovieButton during the drag. Drawing compares the
 * value with the maximum to pick one of two images, so a value in between shows the first.
 */
#include "cbuttons.h"

#include "../cbitmap.h"
#include "valuecontrolutil.h"

namespace QPNGUI {

using namespace ValueControl;

namespace {

// A Return with a modifier held does not count and is left to other handlers.
bool isPlainReturn(const KeyCode& key) { return key.virt == VKEY_RETURN && key.modifier == 0; }

}  // namespace

// ---- COnOffButton ----

COnOffButton::COnOffButton(const CRect& size, IControlListener* l, int32_t t, CBitmap* background, int32_t st)
    : CControl(size, l, t, background), style(st) {
  setWantsFocus(true);
}

COnOffButton::COnOffButton(const COnOffButton& b) : CControl(b), style(b.style) {}

COnOffButton::~COnOffButton() = default;

void COnOffButton::draw(CDrawContext* context) {
  if (CBitmap* bitmap = drawnBackground(*this)) {
    // The lower half is the on image.
    const CPoint where(0, value == getMax() ? bitmap->getHeight() / 2. : 0.);
    bitmap->draw(context, getViewSize(), where, 1.f);
  }
  setDirty(false);
}

CMouseEventResult COnOffButton::onMouseDown(CPoint&, const CButtonState& buttons) {
  if (!hasLeftButton(buttons))
    return kMouseEventNotHandled;
  // Just opens the edit; value and image stay as they are until the release.
  beginEdit();
  return kMouseEventHandled;
}

CMouseEventResult COnOffButton::onMouseMoved(CPoint&, const CButtonState&) { return kMouseEventHandled; }

CMouseEventResult COnOffButton::onMouseUp(CPoint& where, const CButtonState&) {
  if (isEditing()) {
    // A release outside abandons the click: the value is untouched and nothing is reported, but
    // the edit still has to be closed below.
    if (getViewSize().pointInside(where)) {
      toggle();
      invalid();
      // Reported before endEdit so that the change falls inside the edit.
      valueChanged();
    }
    endEdit();
  }
  return kMouseEventHandled;
}

CMouseEventResult COnOffButton::onMouseCancel() {
  if (isEditing())
    endEdit();
  return kMouseEventHandled;
}

int32_t COnOffButton::onKeyDown(KeyCode& keyCode) {
  if (!isPlainReturn(keyCode))
    return -1;
  // The key press is a complete click, so there is no onKeyUp counterpart as in CKickButton.
  toggle();
  announceInOwnEdit();
  return 1;
}

bool COnOffButton::sizeToFit() {
  // The background holds two images on top of each other: one 40 wide and 60 high gives a view of
  // 40 by 30.
  return fitToBackground(*this, [](const CBitmap& bitmap) { return bitmap.getHeight() / 2.; });
}

// ---- CKickButton ----

CKickButton::CKickButton(const CRect& size, IControlListener* l, int32_t t, CCoord height, CBitmap* background,
                         const CPoint& off)
    : CControl(size, l, t, background), offset(off) {
  imageHeight = height;
  setWantsFocus(true);
}

CKickButton::CKickButton(const CRect& size, IControlListener* l, int32_t t, CBitmap* background, const CPoint& off)
    : CKickButton(size, l, t, size.getHeight(), background, off) {}

CKickButton::CKickButton(const CKickButton& b) : CControl(b), IMultiBitmapControl(), offset(b.offset) {
  imageHeight = b.imageHeight;
}

CKickButton::~CKickButton() = default;

// The count is stored, but draw picks its image from the value and imageHeight alone.
void CKickButton::setImageCount(int32_t count) {
  imageCount = count;
  invalid();
}

void CKickButton::draw(CDrawContext* context) {
  bounceValue();
  CPoint where = offset;
  // The pressed image lies one image height below the offset: with offset y 5 and height 20 it is
  // read from y 25.
  if (value == getMax())
    where.y += imageHeight;
  if (CBitmap* bitmap = drawnBackground(*this))
    bitmap->draw(context, getViewSize(), where, 1.f);
  setDirty(false);
}

CMouseEventResult CKickButton::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (!hasLeftButton(buttons))
    return kMouseEventNotHandled;
  beginEdit();
  // Needs the edit opened above, since onMouseMoved refuses to act without one. It gives the
  // button its pressed look at once.
  return onMouseMoved(where, buttons);
}

CMouseEventResult CKickButton::onMouseMoved(CPoint& where, const CButtonState&) {
  if (!isEditing())
    return kMouseEventNotHandled;
  value = getViewSize().pointInsideInclusive(where) ? getMax() : getMin();
  if (isDirty())
    invalid();
  return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseUp(CPoint&, const CButtonState&) {
  if (isEditing()) {
    // When the pointer was inside, listeners get the maximum first and the minimum next, both
    // within one edit. When it was outside, they get just the minimum.
    if (value > 0.f)
      valueChanged();
    value = getMin();
    valueChanged();
    if (isDirty())
      invalid();
    endEdit();
  }
  return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseCancel() {
  cancelEditTo(getMin());
  return kMouseEventHandled;
}

int32_t CKickButton::onKeyDown(KeyCode& keyCode) {
  if (!isPlainReturn(keyCode))
    return -1;
  // A held key repeats its key-down event; the test keeps repeats from opening a second edit or
  // reporting again.
  if (value != getMax()) {
    beginEdit();
    value = getMax();
    invalid();
    valueChanged();
  }
  return 1;
}

int32_t CKickButton::onKeyUp(KeyCode& keyCode) {
  if (!isPlainReturn(keyCode))
    return -1;
  // The release reports the minimum and ends the edit that onKeyDown opened, so a key click gives
  // the same pulse as a mouse click.
  value = getMin();
  invalid();
  valueChanged();
  // A release whose press went elsewhere opened no gesture.
  if (isEditing())
    endEdit();
  return 1;
}

bool CKickButton::sizeToFit() {
  return fitToBackground(*this, imageHeight);
}

// ---- CMovieButton ----

CMovieButton::CMovieButton(const CRect& size, IControlListener* l, int32_t t, CCoord height, CBitmap* background,
                           const CPoint& off)
    : CControl(size, l, t, background), offset(off) {
  imageHeight = height;
  setWantsFocus(true);
}

CMovieButton::CMovieButton(const CRect& size, IControlListener* l, int32_t t, CBitmap* background,
                           const CPoint& off)
    : CMovieButton(size, l, t, size.getHeight(), background, off) {}

CMovieButton::CMovieButton(const CMovieButton& b) : CControl(b), IMultiBitmapControl(), offset(b.offset) {
  imageHeight = b.imageHeight;
}

CMovieButton::~CMovieButton() = default;

void CMovieButton::setImageCount(int32_t count) {
  imageCount = count;
  invalid();
}

void CMovieButton::draw(CDrawContext* context) {
  const CPoint where(0, value == getMax() ? imageHeight : 0.);
  if (CBitmap* bitmap = drawnBackground(*this))
    bitmap->draw(context, getViewSize(), where, 1.f);
  setDirty(false);
}

CMouseEventResult CMovieButton::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (!hasLeftButton(buttons))
    return kMouseEventNotHandled;
  // Must be stored before onMouseMoved, which works out the value from it.
  entryValue = value;
  beginEdit();
  return onMouseMoved(where, buttons);
}

CMouseEventResult CMovieButton::onMouseMoved(CPoint& where, const CButtonState&) {
  if (!isEditing())
    return kMouseEventNotHandled;
  // The state is derived from entryValue, not from the current value, so repeated moves inside do
  // not flip it back and forth. In a range of 0 to 1, a press at 0 gives 1 inside and 0 again
  // outside; a press at 1 gives 0 inside.
  if (getViewSize().pointInsideInclusive(where))
    value = entryValue == getMax() ? getMin() : getMax();
  else
    value = entryValue;
  valueChangedIfDirty();
  return kMouseEventHandled;
}

CMouseEventResult CMovieButton::onMouseUp(CPoint&, const CButtonState&) {
  // The last move has already set and reported the value, so just the edit is left to close.
  if (isEditing())
    endEdit();
  return kMouseEventHandled;
}

CMouseEventResult CMovieButton::onMouseCancel() {
  // Goes back to the value from before the press, where CKickButton goes back to its minimum.
  cancelEditTo(entryValue);
  return kMouseEventHandled;
}

int32_t CMovieButton::onKeyDown(KeyCode& keyCode) {
  if (!isPlainReturn(keyCode))
    return -1;
  value = value == getMax() ? getMin() : getMax();
  announceInOwnEdit();
  return 1;
}

bool CMovieButton::sizeToFit() {
  return fitToBackground(*this, imageHeight);
}

}  // namespace QPNGUI
