/*
 * Scrolls a set of child views by moving their rectangles, with scrollbars whose values from 0 to
 * 1 decide how far. A wheel turn, a drag near an edge, a focus change or a new container size ends
 * in a bar value; valueChanged turns that into an offset, and CScrollContainer::setScrollOffset
 * clamps it and shifts the children. In the other direction, a resized only child reports through
 * notify, and the scroll view takes over its size. Both classes keep their own copy of the
 * container size, so changes must enter through CScrollView::setContainerSize, which updates the
 * two together.
 */
#include "cscrollview.h"

#include <algorithm>
#include <cmath>

#include "cframe.h"
#include "controls/cscrollbar.h"
#include "kitmessages.h"

namespace QPNGUI {

// ---- CScrollContainer ----

CScrollContainer::CScrollContainer(const CRect& size, const CRect& cs) : CViewContainer(size), containerSize(cs) {
  setTransparency(true);
}

// The offset is copied along with the children because their rectangles already include it; a copy
// starting at offset 0 would shift them wrongly on its next scroll.
CScrollContainer::CScrollContainer(const CScrollContainer& o)
    : CViewContainer(o), containerSize(o.containerSize), offset(o.offset), autoDragScroll(o.autoDragScroll) {}

// Null when there is no parent or the parent is another kind of view, so callers test the result.
CScrollView* CScrollContainer::getScrollView() const { return dynamic_cast<CScrollView*>(getParentView()); }

// Works only with exactly one child: with several, no single size could stand for the content. The
// origin of the container size stays and just its width and height follow the child.
void CScrollContainer::checkContainerSize() {
  if (getChildren().size() != 1)
    return;
  const CRect& child = getChildren().front()->getViewSize();
  const CRect r(containerSize.left, containerSize.top, containerSize.left + child.getWidth(),
                containerSize.top + child.getHeight());
  if (r != containerSize)
    if (CScrollView* view = getScrollView())
      view->setContainerSize(r, false);
}

CBaseObject::CMessageResult CScrollContainer::notify(CBaseObject* sender, IdStringPtr message) {
  // Scrolling itself calls setViewSize on the children. inScrollChange keeps those calls from
  // being taken for a change of content size. Only direct children count, as a resized grandchild
  // does not alter the extent of the content.
  if (message == kMsgViewSizeChanged && !inScrollChange) {
    auto* view = dynamic_cast<CView*>(sender);
    if (view && view != this && isChild(view, false))
      checkContainerSize();
  }
  return getParentView() ? getParentView()->notify(sender, message) : kMessageUnknown;
}

bool CScrollContainer::isDirty() const {
  if (CView::isDirty())
    return true;
  for (const auto& child : getChildren()) {
    if (!child->isDirty())
      continue;
    // Hidden children do not make the container dirty, and their flag is left set, so the pending
    // redraw is not lost for when they are shown.
    if (child->isVisible()) {
      if (!child->getVisibleViewSize().isEmpty())
        return true;
      // Scrolled out of sight: nothing to redraw.
      child->setDirty(false);
    }
  }
  return false;
}

bool CScrollContainer::getAutoDragDistances(const CPoint& where, float& x, float& y) const {
  const CRect& r = getViewSize();
  // Negative in the low band, positive in the high one, 0 between them. For a view from 0 to 200,
  // a point at 4 gives -6, one at 195 gives 5 and one at 100 gives 0. The low edge is tested
  // first, so it wins in a view too narrow for two separate bands.
  auto distance = [](CCoord p, CCoord low, CCoord high) -> float {
    if (p <= low + kAutoDragMargin)
      return static_cast<float>(p - (low + kAutoDragMargin));
    if (p >= high - kAutoDragMargin)
      return static_cast<float>(p - (high - kAutoDragMargin));
    return 0.f;
  };
  x = distance(where.x, r.left, r.right);
  y = distance(where.y, r.top, r.bottom);
  return x != 0.f || y != 0.f;
}

void CScrollContainer::onDragMove(IDataPackage* drag, const CPoint& where) {
  if (autoDragScroll) {
    float x = 0.f;
    float y = 0.f;
    if (getAutoDragDistances(where, x, y)) {
      if (CScrollView* view = getScrollView()) {
        // Pushing the view's own rectangle out by the distance makes makeRectVisible scroll
        // further the deeper the pointer is in the band.
        CRect r = getViewSize();
        r.offset(x, y);
        view->makeRectVisible(r);
      }
    }
  }
  CViewContainer::onDragMove(drag, where);
}

bool CScrollContainer::attached(CView* parent) {
  const bool result = CViewContainer::attached(parent);
  // The size check needs the parent to reach the scroll view, so a child added earlier is measured
  // here.
  if (result)
    checkContainerSize();
  return result;
}

void CScrollContainer::setContainerSize(const CRect& cs) {
  containerSize = cs;
  // Applies the present offset again, because a smaller container may have put it outside the new
  // limits.
  setScrollOffset(offset, false);
}

void CScrollContainer::setScrollOffset(CPoint newOffset, bool) {
  newOffset.x = roundCoord(newOffset.x);
  newOffset.y = roundCoord(newOffset.y);
  // Content narrower than the view takes its own width as the excess, so the lower limit
  // never rises above the container's left edge.
  const CCoord excess = containerSize.getWidth() - getViewSize().getWidth();
  // With a container from 0 to 500 and a view 200 wide, the excess is 300 and x may run from -300
  // to 500.
  const CCoord minX = containerSize.left - (excess >= 0 ? excess : containerSize.getWidth());
  newOffset.x = std::min(std::max(newOffset.x, minX), containerSize.right);
  newOffset.y = std::min(std::max(newOffset.y, containerSize.top), containerSize.bottom);
  // The two axes have opposite signs: raising y from 0 to 40 gives a diff of -40, so the children
  // move up, while x is added as it is.
  const CPoint diff(newOffset.x - offset.x, offset.y - newOffset.y);
  if (diff.x == 0 && diff.y == 0)
    return;
  inScrollChange = true;
  // Iterates over a copy, so a change to the child list during the resize calls cannot upset the
  // loop.
  const ViewList snapshot = getChildren();
  for (const auto& child : snapshot) {
    CRect r = child->getViewSize();
    CRect mouse = child->getMouseableArea();
    // The mouse area must move with the view rectangle, or clicks would land where the child used
    // to be.
    r.offset(diff.x, diff.y);
    mouse.offset(diff.x, diff.y);
    child->setViewSize(r, false);
    child->setMouseableArea(mouse);
  }
  inScrollChange = false;
  // Stored before the attachment test, so offset and child positions agree in a detached container
  // too.
  offset = newOffset;
  if (!isAttached())
    return;
  // A transparent container shows what lies behind it, so its pixels cannot simply be shifted; the
  // area is redrawn. The constructor turns transparency on, which makes this the usual path.
  if (getTransparency()) {
    invalid();
    return;
  }
  CFrame* frame = getFrame();
  CView* parent = getParentView();
  if (!frame || !parent) {
    invalid();
    return;
  }
  // The visible rectangle is in the parent's coordinates, while scrollRect works on the frame,
  // hence the conversion through the parent.
  CRect visible = getVisibleViewSize();
  CPoint topLeft = visible.getTopLeft();
  parent->localToFrame(topLeft);
  visible.moveTo(topLeft);
  frame->scrollRect(visible, diff);
}

// ---- CScrollView ----

CScrollView::CScrollView(const CRect& size, const CRect& cs, int32_t st, CCoord width, CBitmap* background)
    : CViewContainer(size), containerSize(cs), scrollbarWidth(width), style(st) {
  if (background)
    setBackground(background);
  relayoutParts();
}

CScrollView::CScrollView(const CScrollView& o)
    : CViewContainer(o),
      containerSize(o.containerSize),
      scrollbarWidth(o.scrollbarWidth),
      style(o.style),
      activeScrollbarStyle(o.activeScrollbarStyle) {
  // hsb, vsb and sc must point at the children really held, so the view is emptied and each part
  // is copied again by hand. The base version is named because this class's removeAll forwards to
  // sc, which is still null here. A bar that is not active stays null, and relayoutParts creates
  // it when it is needed.
  CViewContainer::removeAll(true);
  if ((activeScrollbarStyle & kHorizontalScrollbar) && o.hsb) {
    hsb = static_cast<CScrollbar*>(o.hsb->newCopy());
    hsb->setListener(this);
    CViewContainer::addView(hsb, nullptr);
    hsb->registerViewListener(this);
  }
  if ((activeScrollbarStyle & kVerticalScrollbar) && o.vsb) {
    vsb = static_cast<CScrollbar*>(o.vsb->newCopy());
    vsb->setListener(this);
    CViewContainer::addView(vsb, nullptr);
    vsb->registerViewListener(this);
  }
  sc = static_cast<CScrollContainer*>(o.sc->newCopy());
  CViewContainer::addView(sc, nullptr);
}

void CScrollView::beforeDelete() {
  // The listener is taken off while the bars still exist, since removing the children may delete
  // them.
  for (CScrollbar* bar : {vsb, hsb})
    if (bar)
      bar->unregisterViewListener(this);
  CViewContainer::removeAll(true);
  // With the pointers null, later forwarded calls return false or 0 instead of reaching released
  // views.
  sc = nullptr;
  vsb = nullptr;
  hsb = nullptr;
  CView::beforeDelete();
}

// ---- child management goes to the scroll container ----

bool CScrollView::addView(CView* view, CView* before) { return sc && sc->addView(view, before); }

// Forwarding means the bars and sc themselves can be added only through the base class's addView,
// as relayoutParts does.
bool CScrollView::addView(CView* view, const CRect& area, bool mouseEnabled) {
  return sc && sc->addView(view, area, mouseEnabled);
}

bool CScrollView::addView(CView* view) { return sc && sc->addView(view); }

bool CScrollView::removeView(CView* view, bool withForget) { return sc && sc->removeView(view, withForget); }

bool CScrollView::removeAll(bool) { return sc && sc->removeAll(true); }

int32_t CScrollView::getNbViews() const { return sc ? sc->getNbViews() : 0; }

CView* CScrollView::getView(int32_t index) const { return sc ? sc->getView(index) : nullptr; }

// ---- layout ----

void CScrollView::relayoutParts() {
  // A call that arrives while a layout is running returns at once, so the rectangles worked out
  // below are not changed halfway.
  if (recalculating)
    return;
  recalculating = true;
  const CCoord width = getViewSize().getWidth();
  const CCoord height = getViewSize().getHeight();
  const CCoord w = scrollbarWidth;
  const bool overlay = (style & kOverlayScrollbars) != 0;
  CRect area(containerSize.left, containerSize.top, width, height);
  if (!(style & kDontDrawFrame))
    area.inset(1, 1);

  // The vertical bar is decided first because it takes width away from the horizontal test. Take a
  // 200 by 100 view without frame, 16-point bars and content of 195 by 300: the vertical bar is
  // needed and leaves 184, so the horizontal bar is needed too, although 195 would have fitted
  // into 200.
  if (style & kAutoHideScrollbars) {
    activeScrollbarStyle = 0;
    if (style & kHorizontalScrollbar) {
      if ((style & kVerticalScrollbar) && area.getHeight() < containerSize.getHeight()) {
        activeScrollbarStyle |= kVerticalScrollbar;
        if (!overlay)
          area.right -= w;
      }
      if (area.getWidth() < containerSize.getWidth()) {
        activeScrollbarStyle |= kHorizontalScrollbar;
        if (!overlay)
          area.bottom -= w;
        // The horizontal bar may leave too little height for the content.
        if ((style & kVerticalScrollbar) && !(activeScrollbarStyle & kVerticalScrollbar) &&
            containerSize.getHeight() > area.getHeight())
          activeScrollbarStyle |= kVerticalScrollbar;
      }
    } else if ((style & kVerticalScrollbar) && area.getHeight() < containerSize.getHeight()) {
      activeScrollbarStyle |= kVerticalScrollbar;
    }
  } else {
    activeScrollbarStyle = style & (kHorizontalScrollbar | kVerticalScrollbar);
  }

  if (activeScrollbarStyle & kHorizontalScrollbar) {
    CRect r(0, height - w, width, height);
    if (activeScrollbarStyle & kVerticalScrollbar) {
      // The bars overlap by one point in the corner. At width 200 and bar width 16 this one ends
      // at 185 and the vertical one starts at 184.
      r.right = width - (w - 1);
      if (vsb && !vsb->hasViewFlag(kVisible))
        if (hsb)
          hsb->invalid();
    }
    if (hsb) {
      hsb->setViewSize(r, true);
      hsb->setMouseableArea(r);
      hsb->setVisible(true);
    } else {
      hsb = new CScrollbar(r, this, kHSBTag, CScrollbar::kHorizontal, containerSize);
      hsb->setAutosizeFlags(kAutosizeLeft | kAutosizeRight | kAutosizeBottom);
      CViewContainer::addView(hsb, nullptr);
      hsb->registerViewListener(this);
    }
    // Replaces the estimate from the auto-hide pass with the bar's real edge. Overlay bars take no
    // room from the content.
    if (!overlay)
      area.bottom = hsb->getViewSize().top;
    hsb->setOverlayStyle(overlay);
  } else if (hsb) {
    // The bar is hidden but kept, so it can be shown again without being created and registered a
    // second time.
    hsb->setVisible(false);
  }

  if (activeScrollbarStyle & kVerticalScrollbar) {
    CRect r(width - w, 0, width, height);
    if (activeScrollbarStyle & kHorizontalScrollbar) {
      r.bottom = height - (w - 1);
      if (hsb && !hsb->hasViewFlag(kVisible))
        if (vsb)
          vsb->invalid();
    }
    if (vsb) {
      vsb->setViewSize(r, true);
      vsb->setMouseableArea(r);
      vsb->setVisible(true);
    } else {
      vsb = new CScrollbar(r, this, kVSBTag, CScrollbar::kVertical, containerSize);
      vsb->setAutosizeFlags(kAutosizeTop | kAutosizeRight | kAutosizeBottom);
      CViewContainer::addView(vsb, nullptr);
      vsb->registerViewListener(this);
    }
    if (!overlay)
      area.right = vsb->getViewSize().left;
    vsb->setOverlayStyle(overlay);
  } else if (vsb) {
    vsb->setVisible(false);
  }

  if (sc) {
    sc->setViewSize(area, true);
    sc->setMouseableArea(area);
  } else {
    sc = new CScrollContainer(area, containerSize);
    sc->setAutosizeFlags(kAutosizeAll);
    CViewContainer::addView(sc, nullptr);
  }
  // The bars were added before the container, so it is moved to the bottom to let them draw over
  // the content.
  if (overlay)
    changeViewZOrder(sc, 0);
  sc->setAutoDragScroll((style & kAutoDragScrolling) != 0);
  recalculating = false;
}

void CScrollView::setStyle(int32_t newStyle) {
  if (newStyle == style)
    return;
  if ((style & kDontDrawFrame) != (newStyle & kDontDrawFrame))
    setBackgroundColorDrawStyle((style & kDontDrawFrame) ? kDrawFilled : kDrawFilledAndStroked);
  style = newStyle;
  relayoutParts();
}

void CScrollView::setScrollbarWidth(CCoord width) {
  if (width == scrollbarWidth)
    return;
  scrollbarWidth = width;
  relayoutParts();
}

void CScrollView::setViewSize(const CRect& rect, bool invalidate) {
  const int32_t saved = style;
  // While the base class resizes the children, a nested setContainerSize must not show or hide
  // bars on half-updated sizes. With the flag restored, the call at the end does that once.
  style &= ~kAutoHideScrollbars;
  CViewContainer::setViewSize(rect, invalidate);
  style = saved;
  setContainerSize(containerSize, true);
}

void CScrollView::setAutosizeFlags(uint32_t flags) {
  CViewContainer::setAutosizeFlags(flags);
  if (sc)
    sc->setAutosizeFlags(flags);
}

void CScrollView::setTransparency(bool state) { CViewContainer::setTransparency(state); }

void CScrollView::setBackgroundColor(const CColor& color) { CViewContainer::setBackgroundColor(color); }

void CScrollView::drawBackgroundRect(CDrawContext* context, const CRect&) {
  // Passes the whole view instead of the update rectangle, so a stroked frame runs along the
  // view's edge and not around the part being redrawn.
  CViewContainer::drawBackgroundRect(context, CRect(0, 0, getViewSize().getWidth(), getViewSize().getHeight()));
}

void CScrollView::setContainerSize(const CRect& cs, bool keepVisibleArea) {
  // Copied before the assignment, as cs may refer to containerSize itself; setViewSize calls it
  // that way. Old and new are then equal and the bar values stay as they are.
  const CRect old = containerSize;
  containerSize = cs;
  if (sc)
    sc->setContainerSize(cs);
  if (style & kAutoHideScrollbars)
    relayoutParts();
  // Read after the layout, because bars that appear or vanish change the size of sc.
  const CRect visible = sc ? sc->getViewSize() : CRect();
  auto update = [&](CScrollbar* bar, CCoord visibleLength, CCoord oldLength, CCoord newLength) {
    if (!bar)
      return;
    bar->setScrollSize(cs);
    // Also keeps the division below sound: past this test newLength is greater than visibleLength.
    // With 100 visible, growing from 300 to 500 turns a value of 0.5 into 0.25, and both mean an
    // offset of 100.
    if (visibleLength >= newLength) {
      bar->setValue(0.f);
    } else if (keepVisibleArea && oldLength != newLength) {
      // Keeps the same content in view: the offset stays where it was.
      const CCoord scaled = bar->getValue() * (oldLength - visibleLength) / (newLength - visibleLength);
      bar->setValue(static_cast<float>(std::clamp<CCoord>(scaled, 0, 1)));
    }
    if (cs != old)
      bar->onVisualChange();
    // Called even when the value is unchanged, since the range it stands for may be different now.
    valueChanged(bar);
  };
  update(vsb, visible.getHeight(), old.getHeight(), cs.getHeight());
  update(hsb, visible.getWidth(), old.getWidth(), cs.getWidth());
}

// ---- scrolling ----

CPoint CScrollView::getScrollOffset() const { return sc ? sc->getScrollOffset() : CPoint(); }

void CScrollView::setScrollOffset(const CPoint& offset, bool invalidate) {
  if (sc)
    sc->setScrollOffset(offset, invalidate);
}

void CScrollView::valueChanged(CControl* control) {
  if (!sc || !control)
    return;
  const float v = control->getValue();
  const CRect& visible = sc->getViewSize();
  CPoint offset = sc->getScrollOffset();
  // Each bar changes its own axis and leaves the other. With content 500, 200 visible and an
  // origin of 0, a value of 0.5 gives y 150 or x -150. Content that fits goes back to 0, and if it
  // is not scrolled past 0 nothing is done.
  switch (control->getTag()) {
    case kVSBTag:
      if (containerSize.getHeight() > visible.getHeight())
        offset.y = static_cast<int32_t>((containerSize.getHeight() - visible.getHeight()) * v + containerSize.top);
      else if (offset.y > 0)
        offset.y = 0;
      else
        return;
      break;
    case kHSBTag:
      if (containerSize.getWidth() > visible.getWidth())
        offset.x = static_cast<int32_t>(containerSize.left - (containerSize.getWidth() - visible.getWidth()) * v);
      else if (offset.x < 0)
        offset.x = 0;
      else
        return;
      break;
    default:
      return;
  }
  sc->setScrollOffset(offset, false);
}

void CScrollView::scrollBarTo(CScrollbar* bar, float value) {
  bar->setValue(value);
  // Comes before valueChanged, so the content follows the value the bar ends up with, not the one
  // requested.
  bar->bounceValue();
  bar->onVisualChange();
  bar->invalid();
  valueChanged(bar);
}

void CScrollView::makeRectVisible(const CRect& rect) {
  if (!sc)
    return;
  const CRect& scSize = sc->getViewSize();
  const CCoord visibleWidth = scSize.getWidth() + ((style & kDontDrawFrame) ? 0 : 2);
  const CCoord visibleHeight = scSize.getHeight();
  if (rect.left >= 0 && rect.top >= 0 && rect.right <= visibleWidth && rect.bottom <= visibleHeight)
    return;
  const CPoint offset = sc->getScrollOffset();
  CPoint newOffset = offset;
  // The top goes first, so a rectangle too tall for the view shows its beginning. With 200 visible
  // and a bottom at 350, the offset grows by 150; if the content is 500 high, that is 150 of 300,
  // a bar value of 0.5.
  if (rect.top < 0)
    newOffset.y = offset.y - (0 - rect.top);
  else if (rect.bottom > visibleHeight)
    newOffset.y = offset.y + (rect.bottom - visibleHeight);
  if (rect.left < 0)
    newOffset.x = offset.x - rect.left;
  else if (rect.right > visibleWidth && rect.left != 0)
    newOffset.x = offset.x + (visibleWidth - rect.right);
  // The bar values are measured from the container size's origin, as valueChanged reads them.
  if (vsb && newOffset.y != offset.y) {
    const CCoord range = containerSize.getHeight() - visibleHeight;
    scrollBarTo(vsb, range == 0 ? 0.f : static_cast<float>((newOffset.y - containerSize.top) / range));
  }
  if (hsb && newOffset.x != offset.x) {
    const CCoord range = containerSize.getWidth() - visibleWidth;
    scrollBarTo(hsb, range == 0 ? 0.f : static_cast<float>(-(newOffset.x - containerSize.left) / range));
  }
}

void CScrollView::resetScrollOffset() {
  for (CScrollbar* bar : {vsb, hsb})
    if (bar)
      scrollBarTo(bar, 0.f);
}

// ---- events ----

CBaseObject::CMessageResult CScrollView::notify(CBaseObject* sender, IdStringPtr message) {
  if (message == kMsgNewFocusView && (style & kFollowFocusView) && sc) {
    auto* view = dynamic_cast<CView*>(sender);
    if (view && sc->isChild(view, true)) {
      // The view may be nested deeply, so its corner goes up to the frame and back down into this
      // view's coordinates. The result already reflects the current scrolling, as makeRectVisible
      // expects.
      CRect r = view->getViewSize();
      CPoint p = r.getTopLeft();
      view->localToFrame(p);
      frameToLocal(p);
      r.moveTo(p);
      makeRectVisible(r);
    }
  }
  return CViewContainer::notify(sender, message);
}

bool CScrollView::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                          const CButtonState& buttons) {
  // Children get the wheel first, so a scrollable view inside the content moves before this one
  // does.
  if (CViewContainer::onWheel(where, axis, distance, buttons))
    return true;
  const CPoint local = toChildSpace(where);
  if (axis == kMouseWheelAxisY && vsb)
    return vsb->onWheel(local, axis, distance, buttons);
  if (axis == kMouseWheelAxisX && hsb)
    return hsb->onWheel(local, axis, distance, buttons);
  return false;
}

void CScrollView::viewSizeChanged(CView* view, const CRect&) {
  for (CScrollbar* bar : {vsb, hsb}) {
    // A bar's handle depends on its own length as well as on the content, so both are refreshed
    // when the bar is resized.
    if (bar && view == bar) {
      bar->setScrollSize(containerSize);
      bar->onVisualChange();
    }
  }
}

void CScrollView::viewWillDelete(CView* view) { view->unregisterViewListener(this); }

}  // namespace QPNGUI
