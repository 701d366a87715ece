/*
 * Draws a button from a gradient-filled outline, an icon and a title, and switches its value
 * between minimum and maximum by mouse or Return. During a press the value is only a preview:
 * moves flip it and redraw, while the listener hears of it at release. entryValue, taken at the
 * press, decides both the flip and whether there is anything to report. The outline path is built
 * by the first draw that needs it and kept until a new size, a new radius or removal from the
 * parent drops it.
 */
#include "ctextbutton.h"

#include "../cbitmap.h"
#include "../cdrawcontext.h"
#include "../cframe.h"
#include "../clinestyle.h"
#include "../platform/iplatformfont.h"
#include "valuecontrolutil.h"

namespace QPNGUI {

using namespace ValueControl;

CTextButton::CTextButton(const CRect& size, IControlListener* l, int32_t t, UTF8StringPtr titleText, Style st)
    : CControl(size, l, t), font(kSystemFont), style(st), title(titleText) {
  setWantsFocus(true);
  setTextColor(CColor(0, 0, 0, 255));
  setTextColorHighlighted(CColor(255, 255, 255, 255));
  setFrameColor(CColor(0, 0, 0, 255));
  setFrameColorHighlighted(CColor(0, 0, 0, 255));
  // owned takes over the reference the factory returns, so the gradient is held by the member
  // alone once the temporary is gone.
  setGradient(owned(CGradient::makeTwoStop(0, 1, CColor(220, 220, 220, 255), CColor(180, 180, 180, 255))));
  setGradientHighlighted(
      owned(CGradient::makeTwoStop(0, 1, CColor(180, 180, 180, 255), CColor(100, 100, 100, 255))));
}

// Font, bitmaps, gradients and path are shared by reference. entryValue is left out because it
// only has meaning during a press.
CTextButton::CTextButton(const CTextButton& b)
    : CControl(b),
      font(b.font),
      outlinePath(b.outlinePath),
      icon(b.icon),
      iconHighlighted(b.iconHighlighted),
      gradient(b.gradient),
      gradientHighlighted(b.gradientHighlighted),
      textColor(b.textColor),
      frameColor(b.frameColor),
      textColorHighlighted(b.textColorHighlighted),
      frameColorHighlighted(b.frameColorHighlighted),
      frameWidth(b.frameWidth),
      roundRadius(b.roundRadius),
      textMargin(b.textMargin),
      textAlignment(b.textAlignment),
      iconPosition(b.iconPosition),
      style(b.style),
      title(b.title) {}

CTextButton::~CTextButton() = default;

void CTextButton::setTitle(const UTF8String& newTitle) {
  title = newTitle;
  invalid();
}

void CTextButton::setFont(CFontDesc* newFont) {
  font = newFont;
  invalid();
}

void CTextButton::setTextColor(CColor color) {
  textColor = color;
  invalid();
}

void CTextButton::setTextColorHighlighted(CColor color) {
  textColorHighlighted = color;
  invalid();
}

void CTextButton::setGradient(CGradient* g) {
  gradient = g;
  invalid();
}

void CTextButton::setGradientHighlighted(CGradient* g) {
  gradientHighlighted = g;
  invalid();
}

void CTextButton::setFrameColor(CColor color) {
  frameColor = color;
  invalid();
}

void CTextButton::setFrameColorHighlighted(CColor color) {
  frameColorHighlighted = color;
  invalid();
}

void CTextButton::setFrameWidth(CCoord width) {
  frameWidth = width;
  invalid();
}

void CTextButton::setRoundRadius(CCoord radius) {
  roundRadius = radius;
  // The radius is built into the cached path, so a redraw alone would still show the old corners.
  dropOutlinePath();
  invalid();
}

// Needs no redraw: the style affects only what a click or key reports, and draw does not read it.
void CTextButton::setStyle(int32_t val) { style = val; }

void CTextButton::setIcon(CBitmap* bitmap) {
  // Compares pointers, so setting the same bitmap again causes no redraw even if its pixels have
  // changed.
  if (bitmap != icon.get()) {
    icon = bitmap;
    invalid();
  }
}

void CTextButton::setIconHighlighted(CBitmap* bitmap) {
  if (bitmap != iconHighlighted.get()) {
    iconHighlighted = bitmap;
    invalid();
  }
}

void CTextButton::setIconPosition(int32_t position) {
  if (position != iconPosition) {
    iconPosition = position;
    invalid();
  }
}

void CTextButton::setTextMargin(CCoord margin) {
  if (margin != textMargin) {
    textMargin = margin;
    invalid();
  }
}

void CTextButton::setTextAlignment(CHoriTxtAlign alignment) {
  if (alignment != textAlignment) {
    textAlignment = alignment;
    invalid();
  }
}

void CTextButton::setViewSize(const CRect& rect, bool invalidate) {
  // The path holds the view's coordinates, so even a move without a change of size makes it stale.
  dropOutlinePath();
  CControl::setViewSize(rect, invalidate);
}

bool CTextButton::removed(CView* parent) {
  dropOutlinePath();
  return CControl::removed(parent);
}

bool CTextButton::sizeToFit() {
  // Without a title, font or painter there is no width to measure, and the view keeps its size.
  if (title.empty() || !font)
    return false;
  const IFontPainter* painter = font->getFontPainter();
  if (!painter)
    return false;
  // With a radius of 6 and a title 50 wide the result is 4 * 7 + 50 = 78.
  const CCoord width = 4. * (roundRadius + 1.) + painter->getStringWidth(nullptr, title.getPlatformString(), true);
  fitViewTo(*this, width, getViewSize().getHeight());
  return true;
}

void CTextButton::draw(CDrawContext* context) {
  const CCoord w = frameWidth < 0 ? context->getHairlineSize() : frameWidth;
  context->setDrawMode(CDrawMode::kAntiAliasing);
  context->setLineWidth(w);
  context->setLineStyle(CLineStyle(CLineStyle::kLineCapRound, CLineStyle::kLineJoinRound));
  const bool highlighted = value > 0.5f;
  context->setFrameColor(highlighted ? frameColorHighlighted : frameColor);

  CRect r = getViewSize();
  // A stroke is centred on its path, so insetting by half the line width keeps the frame within
  // the view: a width of 2 insets by 1.
  r.inset(w / 2., w / 2.);
  // Fill and frame are both drawn only when both gradients are set; icon and title are drawn
  // either way.
  if (gradient && gradientHighlighted) {
    if (!outlinePath) {
      outlinePath = owned(context->createGraphicsPath());
      if (outlinePath)
        outlinePath->addRoundRect(r, roundRadius);
    }
    if (outlinePath) {
      context->fillLinearGradient(outlinePath, highlighted ? *gradientHighlighted : *gradient, CPoint(r.left, r.top),
                                  CPoint(r.left, r.bottom), false);
      context->drawGraphicsPath(outlinePath, CDrawContext::kPathStroked);
    }
  }

  CBitmap* iconToDraw;
  // A disabled button prefers its disabled background. Otherwise each state falls back to the
  // other state's icon, so setting one icon is enough for both.
  if (!getMouseEnabled() && getDisabledBackground())
    iconToDraw = getDisabledBackground();
  else if (highlighted)
    iconToDraw = iconHighlighted ? iconHighlighted.get() : icon.get();
  else
    iconToDraw = icon ? icon.get() : iconHighlighted.get();
  CDrawContext::drawIconAndText(context, iconToDraw, iconPosition, textAlignment, textMargin, r, title, font,
                                highlighted ? textColorHighlighted : textColor, 0);
  setDirty(false);
}

CMouseEventResult CTextButton::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (!hasLeftButton(buttons))
    return kMouseEventNotHandled;
  entryValue = value;
  beginEdit();
  return onMouseMoved(where, buttons);
}

CMouseEventResult CTextButton::onMouseMoved(CPoint& where, const CButtonState&) {
  if (!isEditing())
    return kMouseEventNotHandled;
  // The flip is measured from the value at the press, so repeated moves do not toggle back and
  // forth. Starting at the minimum, inside gives the maximum and outside the minimum; starting at
  // the maximum, the reverse.
  const bool entryWasMin = entryValue == getMin();
  if (getViewSize().pointInsideInclusive(where))
    value = entryWasMin ? getMax() : getMin();
  else
    value = entryWasMin ? getMin() : getMax();
  if (isDirty())
    invalid();
  return kMouseEventHandled;
}

CMouseEventResult CTextButton::onMouseUp(CPoint&, const CButtonState&) {
  if (!isEditing())
    return kMouseEventHandled;
  // An unchanged value means the pointer was released outside, and the gesture closes without a
  // report.
  if (value != entryValue) {
    valueChanged();
    // The maximum has to be reported before the value is reset, or the listener would never see
    // the click.
    if (style == kPushStyle) {
      value = getMin();
      valueChanged();
    }
    if (isDirty())
      invalid();
  }
  endEdit();
  return kMouseEventHandled;
}

CMouseEventResult CTextButton::onMouseCancel() {
  if (isEditing()) {
    value = entryValue;
    if (isDirty())
      invalid();
    endEdit();
  }
  return kMouseEventHandled;
}

int32_t CTextButton::onKeyDown(KeyCode& keyCode) {
  if (keyCode.virt != VKEY_RETURN || keyCode.modifier != 0)
    return -1;
  if (style == kToggleStyle) {
    beginEdit();
    value = value != getMin() ? getMin() : getMax();
  } else {
    // A push button already at its maximum, as during a mouse press, consumes the key without a
    // second report.
    if (value == getMax())
      return 1;
    beginEdit();
    value = getMax();
    invalid();
    valueChanged();
    value = getMin();
  }
  // Shared ending: it reports the new state of a toggle, or the push button's return to the
  // minimum after the maximum reported above, both within one edit.
  invalid();
  valueChanged();
  endEdit();
  return 1;
}

bool CTextButton::getFocusPath(CGraphicsPath& outPath) {
  CRect r = getViewSize();
  const CCoord focusWidth = getFrame() ? getFrame()->getFocusWidth() : 2.;
  // The outer outline is the view grown by the focus width and the inner one the view itself; the
  // area between them is the ring.
  r.extend(focusWidth, focusWidth);
  outPath.addRoundRect(r, roundRadius);
  outPath.closeSubpath();
  outPath.addRoundRect(getViewSize(), roundRadius);
  return true;
}

}  // namespace QPNGUI
