/*
 * Draws a check box with a title, from a six-image bitmap or from vector shapes, and turns clicks
 * and Return into value changes. getCheckBoxRect gives the box geometry that draw and getFocusPath
 * share, and sizeToFit fits the view to box and title when a title, font, style or background
 * change calls for it. A press stores the value in previousValue, moves change just the highlight,
 * and the release decides the new value and reports it. Three states are shown: below half,
 * exactly half and above half of the normalized range.
 */
#include "ccheckbox.h"

#include <cmath>

#include "../cbitmap.h"
#include "../cdrawcontext.h"
#include "../cframe.h"
#include "../cgraphicspath.h"
#include "../clinestyle.h"
#include "../platform/iplatformfont.h"
#include "valuecontrolutil.h"

namespace QPNGUI {

using namespace ValueControl;

// The font is set in the initializer list because setTitle may already measure the title with it.
CCheckBox::CCheckBox(const CRect& size, IControlListener* l, int32_t t, UTF8StringPtr titleText, CBitmap* bitmap,
                     int32_t st)
    : CControl(size, l, t, bitmap), style(st), font(kSystemFont) {
  setWantsFocus(true);
  setTitle(UTF8String(titleText));
  setFontColor(CColor(255, 255, 255, 255));
  setBoxFrameColor(CColor(0, 0, 0, 255));
  setBoxFillColor(CColor(255, 255, 255, 255));
  setCheckMarkColor(CColor(255, 0, 0, 255));
  if (autoSize())
    sizeToFit();
}

// Highlight and press-time value are not taken from the source, so a copy made during a click does
// not inherit that click.
CCheckBox::CCheckBox(const CCheckBox& c)
    : CControl(c),
      title(c.title),
      style(c.style),
      fontColor(c.fontColor),
      boxFrameColor(c.boxFrameColor),
      boxFillColor(c.boxFillColor),
      checkMarkColor(c.checkMarkColor),
      frameWidth(c.frameWidth),
      roundRectRadius(c.roundRectRadius),
      font(c.font) {}

CCheckBox::~CCheckBox() = default;

void CCheckBox::setTitle(const UTF8String& newTitle) {
  title = newTitle;
  if (autoSize())
    sizeToFit();
}

void CCheckBox::setFont(CFontDesc* newFont) {
  font = newFont;
  // A null font is accepted but cannot be measured, so the view keeps its size.
  if (newFont && autoSize())
    sizeToFit();
}

void CCheckBox::setFontColor(CColor color) {
  fontColor = color;
  invalid();
}

void CCheckBox::setBoxFrameColor(CColor color) {
  boxFrameColor = color;
  invalid();
}

void CCheckBox::setBoxFillColor(CColor color) {
  boxFillColor = color;
  invalid();
}

void CCheckBox::setCheckMarkColor(CColor color) {
  checkMarkColor = color;
  invalid();
}

void CCheckBox::setStyle(int32_t val) {
  if (val != style) {
    style = val;
    // The new style must be in place before this test, so that switching automatic sizing on takes
    // effect at once.
    if (autoSize())
      sizeToFit();
    invalid();
  }
}

void CCheckBox::setFrameWidth(CCoord width) {
  if (width != frameWidth) {
    frameWidth = width;
    invalid();
  }
}

void CCheckBox::setRoundRectRadius(CCoord radius) {
  if (radius != roundRectRadius) {
    roundRectRadius = radius;
    invalid();
  }
}

void CCheckBox::setBackground(CBitmap* background) {
  CControl::setBackground(background);
  if (autoSize())
    sizeToFit();
}

// Prefers the capital height, then the ascent, then the nominal size, as a platform font may
// report 0 for the first two. Without a font the result is 0, and getCheckBoxRect then still
// yields a box of floor(2.5) = 2.
CCoord CCheckBox::getFontHeight() const {
  if (font) {
    if (auto platformFont = font->getPlatformFont()) {
      if (platformFont->getCapHeight() > 0)
        return platformFont->getCapHeight();
      if (platformFont->getAscent() > 0)
        return platformFont->getAscent();
    }
    return font->getSize();
  }
  return 0;
}

CRect CCheckBox::getCheckBoxRect() const {
  const CRect& size = getViewSize();
  // The bitmap stacks six images, so the box is one sixth of its height.
  if (CBitmap* bitmap = drawnBackground(*this))
    return CRect(size.left, size.top, size.left + bitmap->getWidth(), size.top + bitmap->getHeight() / 6.);
  // Whole numbers keep the box size even and its offset fixed. With font height 8 and view height
  // 19, s = floor(10.5) = 10 and c = ceil(4.5) = 5, so the box spans top + 5 to top + 15.
  const CCoord s = std::floor(getFontHeight() + 2.5);
  const CCoord c = std::ceil((size.getHeight() - s) / 2.);
  return CRect(size.left + 1, size.top + c, size.left + 1 + s, size.top + c + s);
}

// Returns false and leaves the view alone when there is no title, no font or no painter to measure
// with.
bool CCheckBox::sizeToFit() {
  if (title.empty() || !font)
    return false;
  const IFontPainter* painter = font->getFontPainter();
  if (!painter)
    return false;
  const CRect& size = getViewSize();
  // Without a bitmap, the view height stands in for the box width and the height is kept; the
  // vector box is fitted into that height.
  CCoord boxWidth = size.getHeight();
  CCoord height = size.getHeight();
  if (CBitmap* bitmap = drawnBackground(*this)) {
    boxWidth = bitmap->getWidth();
    height = bitmap->getHeight() / 6.;
  }
  const CCoord width = boxWidth + kTitleOffset + painter->getStringWidth(nullptr, title.getPlatformString(), true);
  fitViewTo(*this, width, height);
  return true;
}

void CCheckBox::draw(CDrawContext* context) {
  const float v = getValueNormalized();
  const CRect box = getCheckBoxRect();
  if (CBitmap* bitmap = drawnBackground(*this)) {
    const CCoord imageHeight = bitmap->getHeight() / 6.;
    CPoint where(0, 0);
    // Images run off, half, on, then the same three highlighted. In a bitmap 120 high each is 20:
    // a checked box reads from 40, and from 40 + 60 = 100 while highlighted.
    if (v == 0.5f)
      where.y = imageHeight;
    else if (v > 0.5f)
      where.y = 2 * imageHeight;
    if (hilight)
      where.y += bitmap->getHeight() / 2.;
    bitmap->draw(context, box, where, 1.f);
  } else {
    // A negative frame width asks for the thinnest line the context can draw.
    const CCoord w = frameWidth < 0 ? context->getHairlineSize() : frameWidth;
    context->setLineWidth(w);
    context->setLineStyle(kLineSolid);
    context->setDrawMode(CDrawMode::kAntiAliasing);
    context->setFrameColor(boxFrameColor);
    context->setFillColor(boxFillColor);
    // owned takes over the reference that the create call returns, so the path is released at the
    // end of the block. A context that yields no path gets a plain rectangle.
    if (SharedPointer<CGraphicsPath> path = owned(context->createRoundRectGraphicsPath(box, roundRectRadius))) {
      context->drawGraphicsPath(path, CDrawContext::kPathFilled);
      context->drawGraphicsPath(path, CDrawContext::kPathStroked);
    } else {
      context->drawRect(box, kDrawFilledAndStroked);
    }
    if (hilight) {
      // The highlight is a second frame, inset by the line width and at half the alpha: 255
      // becomes 127.
      CColor halfFrame = boxFrameColor;
      halfFrame.alpha = static_cast<uint8_t>(halfFrame.alpha / 2);
      context->setFrameColor(halfFrame);
      CRect inner = box;
      inner.inset(w, w);
      if (SharedPointer<CGraphicsPath> path = owned(context->createRoundRectGraphicsPath(inner, roundRectRadius)))
        context->drawGraphicsPath(path, CDrawContext::kPathStroked);
      else
        context->drawRect(inner, kDrawStroked);
    }

    context->setDrawMode(CDrawMode::kAntiAliasing);
    context->setFrameColor(checkMarkColor);
    // The marks use a fixed width of 2, whatever the frame width is.
    context->setLineWidth(2);
    const CPoint centre(box.left + box.getWidth() / 2., box.top + box.getHeight() / 2.);
    if (v == 0.5f) {
      context->drawLine({CPoint(box.left + 2, centre.y), CPoint(box.right - 2, centre.y)});
    } else if (v > 0.5f) {
      if (style & kCheckBoxCross) {
        context->drawLine({CPoint(box.left + 2, box.top + 2), CPoint(box.right - 2, box.bottom - 2)});
        context->drawLine({CPoint(box.left + 2, box.bottom - 2), CPoint(box.right - 2, box.top + 2)});
      } else {
        const CPoint p1(box.left + 2, centre.y);
        const CPoint p2(centre.x, box.bottom - 2);
        // The tick's long arm ends one unit outside the box at the top right.
        const CPoint p3(box.right + 1, box.top - 1);
        if (SharedPointer<CGraphicsPath> path = owned(context->createGraphicsPath())) {
          path->beginSubpath(p1);
          path->addLine(p2);
          path->addLine(p3);
          context->drawGraphicsPath(path, CDrawContext::kPathStroked);
        } else {
          context->drawLine({p1, p2});
          context->drawLine({p2, p3});
        }
      }
    }
  }

  if (!title.empty()) {
    // Font and colour are set here because the box drawing above does not touch them.
    context->setFont(font, 0, -1);
    context->setFontColor(fontColor);
    context->setDrawMode(CDrawMode::kAntiAliasing);
    context->drawString(title.getPlatformString(), CPoint(box.right + kTitleOffset, box.bottom - 1), true);
  }
  setDirty(false);
}

CMouseEventResult CCheckBox::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (!onlyLeftButton(buttons))
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  beginEdit();
  // Both the release and a cancel start from this value. The edit must be open before onMouseMoved
  // is called, or the move is refused.
  previousValue = value;
  return onMouseMoved(where, buttons);
}

CMouseEventResult CCheckBox::onMouseMoved(CPoint& where, const CButtonState&) {
  if (!isEditing())
    return kMouseEventNotHandled;
  const bool inside = getViewSize().pointInside(where);
  // Redraws just when the pointer crosses the view's edge, not on each move.
  if (inside != hilight) {
    hilight = inside;
    invalid();
  }
  return kMouseEventHandled;
}

CMouseEventResult CCheckBox::onMouseUp(CPoint& where, const CButtonState&) {
  // A release whose press went elsewhere opened no gesture.
  if (!isEditing())
    return kMouseEventHandled;
  hilight = false;
  if (getViewSize().pointInside(where))
    value = getMax() > previousValue ? getMax() : getMin();
  else
    value = previousValue;
  valueChangedIfDirty();
  endEdit();
  return kMouseEventHandled;
}

CMouseEventResult CCheckBox::onMouseCancel() {
  if (isEditing()) {
    // Restores the press-time value before the edit closes, so the cancelled click leaves the
    // value as it was.
    value = previousValue;
    hilight = false;
    if (isDirty())
      valueChanged();
    invalid();
    endEdit();
  }
  return kMouseEventHandled;
}

int32_t CCheckBox::onKeyDown(KeyCode& keyCode) {
  if (keyCode.virt != VKEY_RETURN || keyCode.modifier != 0)
    return -1;
  // Same rule as a mouse release, applied to the current value since a key press has no earlier
  // one to return to.
  value = getMax() > value ? getMax() : getMin();
  announceInOwnEdit();
  return 1;
}

bool CCheckBox::getFocusPath(CGraphicsPath& outPath) {
  // Returns true with the path untouched, so a control that takes no focus adds no outline.
  if (!wantsFocus())
    return true;
  CRect box = getCheckBoxRect();
  outPath.addRoundRect(box, roundRectRadius);
  const CCoord focusWidth = getFrame() ? getFrame()->getFocusWidth() : 2.;
  // The second outline lies focusWidth outside the first, and the two bound a ring around the box
  // alone, not the title. Without a frame the ring is 2 wide.
  box.extend(focusWidth, focusWidth);
  outPath.addRoundRect(box, roundRectRadius);
  return true;
}

}  // namespace QPNGUI
