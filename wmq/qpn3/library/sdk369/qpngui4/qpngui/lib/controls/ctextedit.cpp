/*
 * Edits a label's text by opening the platform's own text field while the control has focus.
 * takeFocus opens the field; looseFocus takes it out of the member, copies changed text into the
 * control, releases it and then notifies the parents. Text and value are kept in step by two
 * optional converter functions, one for each direction. Changed field text goes through setText
 * first and valueChanged second, inside one edit. The search variant reuses all this but gives up
 * a square at one end for a mark that clears the text.
 */
#include "ctextedit.h"

#include "../cdrawcontext.h"
#include "../cframe.h"
#include "../cgraphicspath.h"
#include "../cviewcontainer.h"
#include "../kitmessages.h"
#include "../platform/iplatformframe.h"
#include "../qpnguidebug.h"
#include "xhplat/text.h"

namespace QPNGUI {

namespace {

constexpr const char* kTextEditFile = "wmq/qpn3/library/sdk369/qpngui4/qpngui/lib/controls/ctextedit";
constexpr double kTwoPi = 6.283185307179586;
// "•" in UTF-8.
constexpr const char* kBullet = "\xE2\x80\xA2";

// Integer division: an alpha of 255 becomes 127.
CColor halfAlpha(CColor c) {
  c.alpha = static_cast<uint8_t>(c.alpha / 2);
  return c;
}

}  // namespace

// ---- CTextEdit ----

CTextEdit::CTextEdit(const CRect& size, IControlListener* l, int32_t t, UTF8StringPtr txt, CBitmap* background,
                     int32_t style)
    : CTextLabel(size, txt, background, style) {
  setListener(l);
  tag = t;
  setWantsFocus(true);
}

// The open platform field is not copied, so the copy starts out unfocused and draws its own text.
CTextEdit::CTextEdit(const CTextEdit& other)
    : CTextLabel(other),
      stringToValueFunction(other.stringToValueFunction),
      immediateTextChange(other.immediateTextChange),
      secureStyle(other.secureStyle),
      platformFont(other.platformFont),
      placeholderString(other.placeholderString) {
  setWantsFocus(true);
}

// The field was created with this control as its callback target, so focus has to be given up
// before destruction.
CTextEdit::~CTextEdit() {
  if (platformTextEdit)
    reportAssertion(kTextEditFile, "57");
}

void CTextEdit::openPlatformTextEdit() {
  if (platformTextEdit)
    return;
  returnPressed = false;
  // Without a frame or platform frame no field is created, and the control goes on drawing its
  // text itself.
  IPlatformFrame* platformFrame = getFrame() ? getFrame()->getPlatformFrame() : nullptr;
  if (platformFrame)
    platformTextEdit = platformFrame->createPlatformTextEdit(this);
}

void CTextEdit::updateText(IPlatformTextEdit* edit) {
  if (!edit)
    return;
  const UTF8String newText = edit->getText();
  // Unchanged text opens no edit, so merely entering and leaving the field reports nothing.
  if (newText == text)
    return;
  beginEdit();
  setText(newText);
  valueChanged();
  endEdit();
}

void CTextEdit::draw(CDrawContext* context) {
  // Only the background is drawn while the field is open; the field shows the text, which would
  // otherwise appear twice.
  if (platformTextEdit) {
    drawBack(context);
    setDirty(false);
    return;
  }
  drawBack(context);
  if (!text.empty()) {
    if (secureStyle) {
      std::string bullets;
      for (std::size_t i = 0; i < text.length(); ++i)
        bullets += kBullet;
      const UTF8String shown(std::move(bullets));
      drawPlatformText(context, shown.getPlatformString());
    } else {
      CTextLabel::draw(context);
    }
  } else if (!placeholderString.empty()) {
    // The halved alpha is confined to the placeholder by saving and restoring the state.
    context->saveGlobalState();
    context->setGlobalAlpha(context->getGlobalAlpha() * 0.5f);
    drawPlatformText(context, placeholderString.getPlatformString());
    context->restoreGlobalState();
  }
  setDirty(false);
}

CMouseEventResult CTextEdit::onMouseDown(CPoint&, const CButtonState& buttons) {
  const uint32_t state = buttons.getButtonState();
  if (state & CButtonState::kLButton) {
    CFrame* frame = getFrame();
    const bool focused = frame && frame->getFocusView() == this;
    // With the double-click style a single click is passed on as not handled, as is a press on a
    // control that already has focus.
    if (!focused && (!(style & kStyleDoubleClick) || (state & CButtonState::kDoubleClick))) {
      takeFocus();
      return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
  }
  return kMouseEventNotHandled;
}

int32_t CTextEdit::onKeyDown(KeyCode& keyCode) {
  if (!platformTextEdit)
    return -1;
  if (keyCode.virt == VKEY_ESCAPE) {
    returnPressed = false;
    // Puts the control's text back into the field, so updateText finds no difference when focus is
    // lost and the typed text is discarded.
    platformTextEdit->setText(text);
  } else if (keyCode.virt == VKEY_RETURN) {
    returnPressed = true;
  } else {
    return -1;
  }
  // Changing focus can run code that releases this control; the extra reference keeps it alive
  // until the method ends.
  SharedPointer<CTextEdit> keep(this);
  if (CFrame* frame = getFrame())
    frame->setFocusView(nullptr);
  // If the focus change above has already led here, this call returns at once because the field is
  // gone.
  looseFocus();
  return 1;
}

void CTextEdit::setViewSize(const CRect& newSize, bool doInvalid) {
  // The new size must be stored first, because platformGetSize computes the field's rectangle from
  // it.
  CTextLabel::setViewSize(newSize, doInvalid);
  if (platformTextEdit)
    platformTextEdit->updateSize();
}

void CTextEdit::parentSizeChanged() {
  if (platformTextEdit)
    platformTextEdit->updateSize();
}

void CTextEdit::looseFocus() {
  if (!platformTextEdit)
    return;
  SharedPointer<CTextEdit> keep(this);
  // Emptying the member first makes a nested looseFocus return early, and keeps setText from
  // writing back into the field being closed.
  SharedPointer<IPlatformTextEdit> edit = std::move(platformTextEdit);
  updateText(edit);
  edit = nullptr;
  CView* receiver = getParentView() ? getParentView() : getFrame();
  // Walks up the parents until one accepts the message; the frame is the starting point when there
  // is no parent view.
  while (receiver) {
    if (receiver->notify(this, kMsgLooseFocus) == kMessageNotified)
      break;
    receiver = receiver->getParentView();
  }
  CTextLabel::looseFocus();
  invalid();
}

void CTextEdit::takeFocus() {
  CFrame* frame = getFrame();
  if (!frame)
    return;
  SharedPointer<CTextEdit> keep(this);
  // Opened before the frame is told, because with the double-click style wantsFocus is false until
  // the field exists. A nested takeFocus finds the field open and does not create another.
  openPlatformTextEdit();
  if (frame->getFocusView() != this)
    frame->setFocusView(this);
  CTextLabel::takeFocus();
  invalid();
}

bool CTextEdit::wantsFocus() const {
  if ((style & kStyleDoubleClick) && !platformTextEdit)
    return false;
  return CTextLabel::wantsFocus();
}

void CTextEdit::setValue(float val) {
  CControl::setValue(val);
  std::string result;
  if (valueToStringFunction && valueToStringFunction(getValue(), result, this)) {
    // Calls the label's setText, not this class's, so that the formatted text is not parsed back
    // into a value.
    CTextLabel::setText(UTF8String(std::move(result)));
    if (platformTextEdit)
      platformTextEdit->setText(text);
    return;
  }
  setText(UTF8String(xhplat::FormatFixed(getValue(), valuePrecision)));
}

void CTextEdit::valueChanged() {
  // With a converter the label first takes the text of the value; the listeners are told
  // once.
  if (stringToValueFunction && valueToStringFunction) {
    std::string result;
    if (valueToStringFunction(getValue(), result, this))
      setText(UTF8String(std::move(result)));
  }
  CControl::valueChanged();
}

void CTextEdit::setText(const UTF8String& txt) {
  float newValue = getValue();
  // If the converter reads "50 %" as 0.5, the value becomes 0.5 and the label shows what the
  // reverse converter makes of it, not what was typed. When the converter refuses the text, the
  // text is kept and the value stays as it was.
  if (stringToValueFunction && stringToValueFunction(txt.data(), newValue, this)) {
    CControl::setValue(newValue);
    if (valueToStringFunction) {
      std::string result;
      valueToStringFunction(getValue(), result, this);
      CTextLabel::setText(UTF8String(std::move(result)));
    } else {
      CTextLabel::setText(txt);
    }
  } else {
    CTextLabel::setText(txt);
  }
  if (platformTextEdit)
    platformTextEdit->setText(text);
}

CFontDesc* CTextEdit::platformGetFont() const {
  const CGraphicsTransform transform = getGlobalTransform();
  const CCoord size = fontID->getSize();
  // A 12 point font under a scale of 1.5 is requested at 18. The shared font is left alone: a
  // scaled copy is kept in platformFont, which keeps the returned pointer valid until a later call
  // replaces it.
  const CCoord scaled = size * transform.m11;
  if (scaled == size)
    return fontID;
  platformFont = owned(new CFontDesc(*fontID));
  platformFont->setSize(scaled);
  return platformFont;
}

CRect CTextEdit::platformGetSize() const {
  CRect r = getViewSize();
  return getGlobalTransform().transform(r);
}

CRect CTextEdit::platformGetVisibleSize() const {
  CRect r = getVisibleViewSize();
  return getGlobalTransform().transform(r);
}

void CTextEdit::platformLooseFocus(bool rp) {
  SharedPointer<CTextEdit> keep(this);
  returnPressed = rp;
  if (CFrame* frame = getFrame(); frame && frame->getFocusView() == this)
    frame->setFocusView(nullptr);
}

bool CTextEdit::platformOnKeyDown(const KeyCode& key) {
  // The frame's keyboard hooks come first; any answer other than -1 consumes the key before the
  // field or this control sees it.
  if (CFrame* frame = getFrame(); frame && frame->keyboardHooksOnKeyDown(key) != -1)
    return true;
  if (key.virt == VKEY_RETURN) {
    platformLooseFocus(true);
    return true;
  }
  if (key.virt == VKEY_ESCAPE) {
    // Escape discards the edit: the field gets the control's text back before it is taken
    // over.
    if (platformTextEdit)
      platformTextEdit->setText(text);
    platformLooseFocus(false);
    return true;
  }
  return false;
}

void CTextEdit::platformTextDidChange() {
  // Without immediateTextChange the typed text stays in the field until looseFocus collects it.
  if (platformTextEdit && immediateTextChange)
    updateText(platformTextEdit);
}

// ---- CSearchTextEdit ----

CSearchTextEdit::CSearchTextEdit(const CRect& size, IControlListener* l, int32_t t, UTF8StringPtr,
                                 CBitmap* background, int32_t style)
    : CTextEdit(size, l, t, nullptr, background, style) {
  setPlaceholderString("Search");
}

void CSearchTextEdit::setClearMarkInset(const CPoint& inset) {
  if (inset.x == clearMarkInset.x && inset.y == clearMarkInset.y)
    return;
  clearMarkInset = inset;
  invalid();
}

CRect CSearchTextEdit::getClearMarkRect() const {
  const CRect& r = getViewSize();
  const CCoord h = r.getHeight();
  const CPoint& i = clearMarkInset;
  // The mark fills a square as wide as the view is high, less the insets, opposite the text's
  // aligned side. For a view 200 by 20 at the origin with insets of 3 it spans 183 to 197 across
  // and 3 to 17 down.
  if (getHoriAlign() == kRightText)
    return CRect(r.left + i.x, r.top + i.y, r.left + h - i.x, r.bottom - i.y);
  return CRect(r.right - h + i.x, r.top + i.y, r.right - i.x, r.bottom - i.y);
}

CRect CSearchTextEdit::getTextRect() const {
  CRect r = getViewSize();
  const CCoord h = r.getHeight();
  // The text area ends where the mark begins: 200 - 20 + 3 = 183 in the same example.
  if (getHoriAlign() == kRightText)
    r.left = r.left + h - clearMarkInset.x;
  else
    r.right = r.right - h + clearMarkInset.x;
  return r;
}

void CSearchTextEdit::drawClearMark(CDrawContext* context) const {
  // Both texts are checked because the field can be ahead of the control while the user types.
  const bool hasText = !text.empty() || (platformTextEdit && !platformTextEdit->getText().empty());
  if (!hasText)
    return;
  auto path = owned(context->createGraphicsPath());
  if (!path)
    return;
  CColor color = halfAlpha(fontColor);
  context->setFillColor(color);
  context->setDrawMode(CDrawMode::kAntiAliasing);
  const CRect markRect = getClearMarkRect();
  context->drawEllipse(markRect, kDrawFilled);
  double hue = 0;
  double saturation = 0;
  double v = 0;
  color.getHSV(hue, saturation, v);
  // Inverting the brightness sets the cross off from its disc: 0.2 becomes 0.8.
  color.setHSV(hue, saturation, 1. - v);
  context->setFrameColor(color);
  context->setLineWidth(2);
  CRect r = markRect;
  // Insets the cross so that its ends stay inside the disc: a mark 14 wide gives 14 / 6.283 + 1,
  // about 3.2 on each side.
  const CCoord dx = r.getWidth() / kTwoPi + 1.;
  const CCoord dy = r.getHeight() / kTwoPi + 1.;
  r.left += dx;
  r.right -= dx;
  r.top += dy;
  r.bottom -= dy;
  path->beginSubpath(CPoint(r.left, r.top));
  path->addLine(CPoint(r.right, r.bottom));
  path->beginSubpath(CPoint(r.left, r.bottom));
  path->addLine(CPoint(r.right, r.top));
  context->setDrawMode(CDrawMode::kAntiAliasing);
  context->drawGraphicsPath(path, CDrawContext::kPathStroked, nullptr);
}

void CSearchTextEdit::draw(CDrawContext* context) {
  drawBack(context);
  // Drawn before the early return below, since the open field covers only the text area and the
  // mark must stay visible during editing.
  drawClearMark(context);
  if (platformTextEdit) {
    setDirty(false);
    return;
  }
  context->setDrawMode(CDrawMode::kAntiAliasing);
  // The placeholder is drawn by changing fontColor itself, so the original is kept here and put
  // back at the end.
  const CColor remembered = fontColor;
  if (!text.empty()) {
    drawPlatformText(context, text.getPlatformString(), getTextRect());
  } else {
    setFontColor(halfAlpha(fontColor));
    drawPlatformText(context, placeholderString.getPlatformString(), getTextRect());
  }
  setDirty(false);
  setFontColor(remembered);
}

CMouseEventResult CSearchTextEdit::onMouseDown(CPoint& where, const CButtonState& buttons) {
  // The mask ignores modifier keys but requires the left button alone. With empty text the mark
  // does nothing, and the press goes on to take focus.
  if ((buttons.getButtonState() & CButtonState::kAllMouseButtons) == CButtonState::kLButton && !text.empty() &&
      getClearMarkRect().pointInside(where)) {
    beginEdit();
    setText("");
    valueChanged();
    endEdit();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  return CTextEdit::onMouseDown(where, buttons);
}

// Uses the text area instead of the whole view, so the field does not cover the clear mark.
CRect CSearchTextEdit::platformGetSize() const {
  CRect r = getTextRect();
  return getGlobalTransform().transform(r);
}

CRect CSearchTextEdit::platformGetVisibleSize() const {
  CRect r = getTextRect();
  // Clips to what the parent container shows, or to the frame when there is no such parent.
  if (CView* parent = getParentView(); parent && parent->asViewContainer())
    r = parent->asViewContainer()->getVisibleSize(r);
  else if (CFrame* frame = getFrame())
    r = frame->getVisibleSize(r);
  return getGlobalTransform().transform(r);
}

void CSearchTextEdit::platformTextDidChange() {
  // The mark comes and goes with the field's content, so it is redrawn on each change even when
  // the control's text is not updated yet.
  invalidRect(getClearMarkRect());
  CTextEdit::platformTextDidChange();
}

}  // namespace QPNGUI
