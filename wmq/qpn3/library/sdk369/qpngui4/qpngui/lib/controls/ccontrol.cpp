/*
 * Implements the value, edit gesture and notification logic shared by the controls. setValue
 * stores and tells only the dependents; valueChanged is the separate step that also reaches the
 * listener and sub-listeners, so interactive code calls both, between beginEdit and endEdit. The
 * old value serves as the dirty mark that decides whether the helpers for drags and steps announce
 * anything.
 */
#include "ccontrol.h"

#include <algorithm>

#include "../cframe.h"
#include "../cgraphicspath.h"
#include "../kitmessages.h"
#include "../qpnguidebug.h"
#include "../qpnguieditorinterface.h"

namespace QPNGUI {

namespace {
constexpr const char* kControlFile = "wmq/qpn3/library/sdk369/qpngui4/qpngui/lib/controls/ccontrol";
constexpr uint32_t kAllModifiers =
    CButtonState::kShift | CButtonState::kControl | CButtonState::kAlt | CButtonState::kApple;
}  // namespace

// This class has no CView base, so the cast goes across to the object's other base; without one
// the height stays as it was.
void IMultiBitmapControl::autoComputeImageHeight() {
  if (auto* view = dynamic_cast<CView*>(this))
    imageHeight = view->getViewSize().getHeight();
}

CControl::CControl(const CRect& size, IControlListener* l, int32_t t, CBitmap* background)
    : CView(size), listener(l), tag(t) {
  setTransparency(false);
  setMouseEnabled(true);
  backOffset = CPoint(0, 0);
  setBackground(background);
  // Marking the new view dirty moved the old value; a new control starts from 1 (still
  // dirty against its value 0).
  oldValue = 1.f;
}

// IDependency is default-constructed rather than copied, so the source's dependents do not follow
// the copy, while the listener pointer is shared.
CControl::CControl(const CControl& c)
    : CView(c),
      IFocusDrawing(c),
      IDependency(),
      listener(c.listener),
      tag(c.tag),
      oldValue(c.oldValue),
      defaultValue(c.defaultValue),
      value(c.value),
      vmin(c.vmin),
      vmax(c.vmax),
      wheelInc(c.wheelInc) {}

CControl::~CControl() = default;

bool CControl::isDirty() const {
  // A NaN on either side counts as a change.
  return !(getOldValue() == value) || CView::isDirty();
}

// Marking needs an old value that differs from the current one: 0.5 gets -1, while -1 itself gets
// 0.
void CControl::setDirty(bool state) {
  CView::setDirty(state);
  if (state)
    setOldValue(value == -1.f ? 0.f : -1.f);
  else
    setOldValue(value);
}

void CControl::setValue(float val) {
  // A NaN fails this test, and std::min then returns its first argument, so it ends as the
  // maximum. Swapping the arguments would let the NaN through.
  if (val < getMin())
    val = getMin();
  else
    val = std::min(getMax(), val);
  if (val != value) {
    value = val;
    changed(kMessageValueChanged);
  }
}

// In a range of -12 to 12, 0.75 becomes -12 + 0.75 * 24 = 6; getValueNormalized turns 6 back into
// 0.75.
void CControl::setValueNormalized(float val) {
  val = std::clamp(val, 0.f, 1.f);
  setValue(getMin() + val * (getMax() - getMin()));
}

float CControl::getValueNormalized() const {
  const float range = getMax() - getMin();
  if (range == 0.f)
    return 0.f;
  return (value - getMin()) / range;
}

void CControl::setMin(float val) {
  vmin = val;
  bounceValue();
}

void CControl::setMax(float val) {
  vmax = val;
  bounceValue();
}

// Leaves the old value alone, so a value moved by a new limit makes the control dirty.
void CControl::bounceValue() {
  if (value > getMax())
    value = getMax();
  else if (value < getMin())
    value = getMin();
}

bool CControl::checkDefaultValue(CButtonState button) {
  const uint32_t state = button.getButtonState();
  // Both masks are compared for equality: a second mouse button or an extra modifier, such as
  // control with shift, fails.
  if ((state & CButtonState::kAllMouseButtons) != CButtonState::kLButton ||
      (state & kAllModifiers) != kDefaultValueModifier)
    return false;
  // At the default already, no gesture is opened, yet the press still counts as handled.
  if (getDefaultValue() != getValue()) {
    beginEdit();
    setValue(getDefaultValue());
    valueChanged();
    endEdit();
  }
  return true;
}

void CControl::valueChangedIfDirty() {
  if (isDirty()) {
    valueChanged();
    invalid();
  }
}

// Assigns the value directly, then announces it while the gesture is still open. Only one nesting
// level is closed.
void CControl::cancelEditTo(float restored) {
  if (!isEditing())
    return;
  value = restored;
  valueChangedIfDirty();
  endEdit();
}

// The caller has already stored the value, so a listener sees the new one even in
// controlBeginEdit.
void CControl::announceInOwnEdit() {
  invalid();
  beginEdit();
  valueChanged();
  endEdit();
}

// The sum is clamped: 0.95 plus 0.1 stops at 1, and a further step up on a clean control opens no
// gesture.
void CControl::stepNormalized(float delta) {
  setValueNormalized(getValueNormalized() + delta);
  if (isDirty())
    announceInOwnEdit();
}

void CControl::valueChanged() {
  if (listener)
    listener->valueChanged(this);
  subListeners.forEach([this](IControlListener* l) { l->valueChanged(this); });
  changed(kMessageValueChanged);
}

// The first round of messages goes out while getTag still gives the old tag, the second once the
// new one is stored. Sub-listeners are not told.
void CControl::setTag(int32_t val) {
  if (listener)
    listener->controlTagWillChange(this);
  changed(kMessageTagWillChange);
  tag = val;
  if (listener)
    listener->controlTagDidChange(this);
  changed(kMessageTagDidChange);
}

void CControl::beginEdit() {
  if (++editCount != 1)
    return;
  if (listener)
    listener->controlBeginEdit(this);
  subListeners.forEach([this](IControlListener* l) { l->controlBeginEdit(this); });
  changed(kMessageBeginEdit);
  // The editor knows the gesture by tag, so the tag must not change before endEdit or the pair
  // will not match.
  if (CFrame* frame = getFrame(); frame && frame->getEditor())
    frame->getEditor()->beginEdit(tag);
}

void CControl::endEdit() {
  // Without this exit the count would drop to -1 and the next beginEdit would only bring it to 0,
  // unannounced.
  if (editCount == 0) {
    reportAssertion(kControlFile, "154", "endEdit without beginEdit");
    return;
  }
  if (--editCount != 0)
    return;
  // The editor is told first here but last in beginEdit, so its gesture lies inside the
  // listener's.
  if (CFrame* frame = getFrame(); frame && frame->getEditor())
    frame->getEditor()->endEdit(tag);
  if (listener)
    listener->controlEndEdit(this);
  subListeners.forEach([this](IControlListener* l) { l->controlEndEdit(this); });
  changed(kMessageEndEdit);
}

void CControl::copyBackOffset() { backOffset = getViewSize().getTopLeft(); }

// Returns true even when nothing was added, as for an empty visible area. Without a frame the
// focus width is 2.
bool CControl::getFocusPath(CGraphicsPath& outPath) {
  if (wantsFocus()) {
    CRect r = getVisibleViewSize();
    if (r.left < r.right && r.top < r.bottom) {
      outPath.addRect(r);
      const CCoord width = getFrame() ? getFrame()->getFocusWidth() : 2.;
      r.extend(width, width);
      outPath.addRect(r);
    }
  }
  return true;
}

}  // namespace QPNGUI
