/*
 * Divides the view evenly among a list of segments and translates between a segment index and the
 * control's normalised value. That value is the only record of the selection: clicks, keys and
 * drawing each recover the index through getSelectedSegment. The rectangles come from
 * updateSegmentSizes, which does nothing until the button is attached and has to run again after a
 * change of list, size or style. User input goes through selectByUser, which wraps the change in
 * an edit and reports it, while setSelectedSegment only sets the value and redraws.
 */
#include "csegmentbutton.h"

#include <cfloat>
#include <cmath>

#include "../cbitmap.h"
#include "../cdrawcontext.h"
#include "../cframe.h"
#include "../cgraphicspath.h"
#include "../clinestyle.h"
#include "valuecontrolutil.h"

namespace QPNGUI {

using namespace ValueControl;

CSegmentButton::CSegmentButton(const CRect& size, IControlListener* l, int32_t t)
    : CControl(size, l, t), font(kNormalFont) {
  setWantsFocus(true);
}

// Bitmaps, gradients and the font are shared with the original through their smart pointers, not
// duplicated.
CSegmentButton::CSegmentButton(const CSegmentButton& b)
    : CControl(b),
      segments(b.segments),
      gradient(b.gradient),
      gradientHighlighted(b.gradientHighlighted),
      font(b.font),
      textColor(b.textColor),
      textColorHighlighted(b.textColorHighlighted),
      frameColor(b.frameColor),
      textAlignment(b.textAlignment),
      textMargin(b.textMargin),
      roundRadius(b.roundRadius),
      frameWidth(b.frameWidth),
      selectionMode(b.selectionMode),
      style(b.style),
      textTruncateMode(b.textTruncateMode) {}

CSegmentButton::~CSegmentButton() = default;

// The value stays while the spacing changes, so the selection can move. A value of 0.5 picks index
// 1 of three segments but index 2 of five; a caller that wants to keep the index has to set it
// again.
void CSegmentButton::addSegment(const Segment& segment, uint32_t index) {
  if (index == kPushBack)
    segments.push_back(segment);
  else if (index < segments.size())
    segments.insert(segments.begin() + index, segment);
  updateSegmentSizes();
}

// As with adding, the value now falls on a different spacing, so the selected index may change.
void CSegmentButton::removeSegment(uint32_t index) {
  if (index < segments.size())
    segments.erase(segments.begin() + index);
  updateSegmentSizes();
}

// Both edges are computed as k * size / n instead of adding up widths, so neighbours share the
// same edge and rounding does not accumulate. A width of 100 in three parts gives edges at 0,
// 33.3, 66.7 and 100.
void CSegmentButton::updateSegmentSizes() {
  if (!isAttached() || segments.empty())
    return;
  const CRect& size = getViewSize();
  const auto n = static_cast<CCoord>(segments.size());
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const auto k = static_cast<CCoord>(i);
    if (style == kHorizontal) {
      const CCoord w = size.getWidth();
      segments[i].rect = CRect(size.left + k * w / n, size.top, size.left + (k + 1) * w / n, size.bottom);
    } else {
      const CCoord h = size.getHeight();
      segments[i].rect = CRect(size.left, size.top + k * h / n, size.right, size.top + (k + 1) * h / n);
    }
  }
}

uint32_t CSegmentButton::getSelectedSegment() const {
  if (segments.empty())
    return kNoSegment;
  // Written as a negated range test so that a NaN value also ends as kNoSegment.
  const float v = getValueNormalized();
  if (!(v >= 0.f && v <= 1.f))
    return kNoSegment;
  // i / (n - 1) stored as a float can land just below i after the multiplication (13 of 23
  // gives 12.999999): allow for the float's rounding before taking the integer part.
  const double x = static_cast<double>(v) * static_cast<double>(segments.size() - 1);
  // The allowance is about one millionth of x: 12.999999 becomes roughly 13.00001 and truncates to
  // 13, while a value really between two segments, such as 1.5, still goes to the lower one.
  const auto index = static_cast<uint32_t>(x + x * 8. * FLT_EPSILON);
  // Keeps the index inside the list should the allowance carry it past the last segment.
  return index < segments.size() ? index : static_cast<uint32_t>(segments.size() - 1);
}

float CSegmentButton::normalizedOfIndex(uint32_t index) const {
  // One segment sits at 0 instead of 0 / 0.
  if (segments.size() < 2)
    return 0.f;
  // Index 3 of five segments gives 0.75, which getSelectedSegment turns back into 0.75 * 4 = 3.
  return static_cast<float>(index) / static_cast<float>(segments.size() - 1);
}

void CSegmentButton::setSelectedSegment(uint32_t index) {
  if (segments.empty())
    return;
  setValueNormalized(normalizedOfIndex(index));
  invalid();
}

// The order matters to listeners: the value is already new when valueChanged runs, and the report
// falls between beginEdit and endEdit.
void CSegmentButton::selectByUser(uint32_t index) {
  beginEdit();
  setValueNormalized(normalizedOfIndex(index));
  invalid();
  valueChanged();
  endEdit();
  invalid();
}

void CSegmentButton::setViewSize(const CRect& rect, bool invalidate) {
  // The base class goes first because the segment rectangles are cut from getViewSize.
  CControl::setViewSize(rect, invalidate);
  updateSegmentSizes();
}

bool CSegmentButton::attached(CView* parent) {
  if (!CControl::attached(parent))
    return false;
  // Segments added before this point have no layout yet, since updateSegmentSizes returns early on
  // a detached view.
  updateSegmentSizes();
  return true;
}

CMouseEventResult CSegmentButton::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (onlyLeftButton(buttons)) {
    for (uint32_t i = 0; i < segments.size(); ++i) {
      if (segments[i].rect.pointInside(where)) {
        // A click on the segment that is already selected starts no edit and reports nothing. With
        // no valid selection kNoSegment matches no index, so the click selects.
        if (i != getSelectedSegment())
          selectByUser(i);
        break;
      }
    }
  }
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

int32_t CSegmentButton::onKeyDown(KeyCode& keyCode) {
  // Keys with a modifier or a character are left to others; -1 means not handled.
  if (keyCode.modifier != 0 || keyCode.character != 0)
    return -1;
  const bool horizontal = style == kHorizontal;
  int32_t step = 0;
  // Arrows across the button's direction give a step of 0. They are still reported as handled
  // below, unlike other keys, which return -1.
  switch (keyCode.virt) {
    case VKEY_LEFT:
      step = horizontal ? -1 : 0;
      break;
    case VKEY_RIGHT:
      step = horizontal ? 1 : 0;
      break;
    case VKEY_UP:
      step = horizontal ? 0 : -1;
      break;
    case VKEY_DOWN:
      step = horizontal ? 0 : 1;
      break;
    default:
      return -1;
  }
  const uint32_t current = getSelectedSegment();
  if (step == 0 || current == kNoSegment)
    return 1;
  // Stops at both ends without wrapping: stepping back from index 0 leaves next equal to current,
  // so no edit is made.
  uint32_t next = current;
  if (step < 0 && current > 0)
    next = current - 1;
  else if (step > 0 && current + 1 < segments.size())
    next = current + 1;
  if (next != current)
    selectByUser(next);
  return 1;
}

void CSegmentButton::drawRect(CDrawContext* context, const CRect& updateRect) {
  const CCoord w = frameWidth < 0 ? context->getHairlineSize() : frameWidth;
  const bool drawFrame = frameWidth != 0 && frameColor.alpha != 0;
  const CRect& size = getViewSize();
  SharedPointer<CGraphicsPath> path;
  // One path serves the gradients and the frame. It is inset by half the line width so that the
  // stroke, which is centred on the path, stays inside the view: a width of 1 insets by 0.5.
  if (gradient || drawFrame) {
    CRect r = size;
    r.inset(w / 2., w / 2.);
    path = owned(context->createRoundRectGraphicsPath(r, roundRadius));
    context->setDrawMode(CDrawMode::kAntiAliasing);
    if (drawFrame) {
      context->setLineStyle(kLineSolid);
      context->setLineWidth(w);
      context->setFrameColor(frameColor);
    }
    if (gradient && path)
      context->fillLinearGradient(path, *gradient, size.getTopLeft(), CPoint(size.left, size.bottom), false);
  }

  const uint32_t selected = getSelectedSegment();
  for (uint32_t i = 0; i < segments.size(); ++i) {
    const Segment& segment = segments[i];
    if (!segment.rect.rectOverlap(updateRect))
      continue;
    const bool isSelected = i == selected;
    CRect oldClip;
    context->getClipRect(oldClip);
    // The segment is intersected with the clip in force so that nothing is painted outside it. The
    // clip also confines the highlighted gradient, which fills the path of the whole button, to
    // this one segment while keeping the rounded outer corners.
    CRect clip = segment.rect;
    clip.bound(oldClip);
    context->setClipRect(clip);
    bool backgroundDrawn = false;
    if (isSelected) {
      if (gradientHighlighted && path)
        context->fillLinearGradient(path, *gradientHighlighted, segment.rect.getTopLeft(),
                                    CPoint(segment.rect.left, segment.rect.bottom), false);
      if (segment.backgroundHighlighted) {
        segment.backgroundHighlighted->draw(context, segment.rect);
        backgroundDrawn = true;
      }
    }
    // The normal background is drawn for unselected segments, and for the selected one when it has
    // no highlighted background.
    if (!backgroundDrawn && segment.background)
      segment.background->draw(context, segment.rect);
    // Icons have no such substitute: a selected segment passes iconHighlighted even when it is
    // null.
    CDrawContext::drawIconAndText(context, isSelected ? segment.iconHighlighted.get() : segment.icon.get(),
                                  segment.iconPosition, textAlignment, textMargin, segment.rect, segment.name, font,
                                  isSelected ? textColorHighlighted : textColor, textTruncateMode);
    // Restored for each segment; otherwise the next one would be intersected with this one's
    // rectangle and vanish.
    context->setClipRect(oldClip);
  }

  if (drawFrame && path) {
    // Adds the separators to the frame's path after the gradients have been filled, so one stroke
    // draws both. Starting at 1 gives n - 1 lines, each on the leading edge of its segment.
    for (std::size_t i = 1; i < segments.size(); ++i) {
      const CRect& r = segments[i].rect;
      path->beginSubpath(r.getTopLeft());
      path->addLine(style == kHorizontal ? CPoint(r.left, r.bottom) : CPoint(r.right, r.top));
    }
    context->drawGraphicsPath(path, CDrawContext::kPathStroked);
  }
  setDirty(false);
}

// Adds two nested rounded rectangles, the outer one larger by the focus width, which bound the
// ring. Without a frame to ask, the width is 2.
bool CSegmentButton::getFocusPath(CGraphicsPath& outPath) {
  const CCoord h = frameWidth < 0 ? 0.5 : frameWidth / 2.;
  CRect r = getViewSize();
  r.inset(h, h);
  outPath.addRoundRect(r, roundRadius);
  const CCoord focusWidth = getFrame() ? getFrame()->getFocusWidth() : 2.;
  r.extend(focusWidth, focusWidth);
  outPath.addRoundRect(r, roundRadius);
  return true;
}

// Compares the object and not its contents, so changing the current gradient in place and setting
// it again causes no redraw.
void CSegmentButton::setGradient(CGradient* g) {
  if (g != gradient.get()) {
    gradient = g;
    invalid();
  }
}

void CSegmentButton::setGradientHighlighted(CGradient* g) {
  if (g != gradientHighlighted.get()) {
    gradientHighlighted = g;
    invalid();
  }
}

void CSegmentButton::setFont(CFontDesc* f) {
  if (f != font.get()) {
    font = f;
    invalid();
  }
}

void CSegmentButton::setTextColor(CColor color) {
  if (color != textColor) {
    textColor = color;
    invalid();
  }
}

void CSegmentButton::setTextColorHighlighted(CColor color) {
  if (color != textColorHighlighted) {
    textColorHighlighted = color;
    invalid();
  }
}

void CSegmentButton::setFrameColor(CColor color) {
  if (color != frameColor) {
    frameColor = color;
    invalid();
  }
}

void CSegmentButton::setTextAlignment(CHoriTxtAlign alignment) {
  if (alignment != textAlignment) {
    textAlignment = alignment;
    invalid();
  }
}

void CSegmentButton::setSelectionMode(int32_t mode) {
  if (mode != selectionMode) {
    selectionMode = mode;
    invalid();
  }
}

void CSegmentButton::setTextMargin(CCoord margin) {
  if (margin != textMargin) {
    textMargin = margin;
    invalid();
  }
}

void CSegmentButton::setRoundRadius(CCoord radius) {
  if (radius != roundRadius) {
    roundRadius = radius;
    invalid();
  }
}

void CSegmentButton::setFrameWidth(CCoord width) {
  if (width != frameWidth) {
    frameWidth = width;
    invalid();
  }
}

void CSegmentButton::setStyle(int32_t val) {
  if (val != style) {
    style = val;
    // The direction decides how the view is divided, so the rectangles are renewed before the
    // redraw.
    updateSegmentSizes();
    invalid();
  }
}

void CSegmentButton::setTextTruncateMode(int32_t mode) {
  if (mode != textTruncateMode) {
    textTruncateMode = mode;
    invalid();
  }
}

}  // namespace QPNGUI
