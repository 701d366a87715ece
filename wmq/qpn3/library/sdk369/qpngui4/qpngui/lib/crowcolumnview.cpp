/*
 * Keeps children arranged by running a layout after each change to the child list or the
 * container's size while attached. The row and column view walks its children in order, places
 * each in a cell, and moves on by the placed size plus spacing. Resizing a child can send a
 * message back to the container, so a guard flag stops the layout from entering itself. Setters
 * called before attachment only store their value, which the layout during attachment then uses.
 */
#include "crowcolumnview.h"

#include <algorithm>

#include "animation/animations.h"
#include "animation/timingfunctions.h"
#include "kitmessages.h"

namespace QPNGUI {

// ---- CAutoLayoutContainerView ----

void CAutoLayoutContainerView::setViewSize(const CRect& rect, bool invalidate) {
  CViewContainer::setViewSize(rect, invalidate);
  if (isAttached())
    layoutViews();
}

bool CAutoLayoutContainerView::attached(CView* parent) {
  if (isAttached())
    return false;
  // Laying out first gives the children their places before they are attached. The layout is
  // virtual and may run other code, so the attached state is checked again afterwards.
  layoutViews();
  if (isAttached())
    return false;
  setParentFrame(parent ? parent->getFrame() : nullptr);
  if (!CView::attached(parent))
    return false;
  // The loop runs over a copy, so a child that changes the list while being attached does not
  // disturb it.
  const ViewList snapshot = getChildren();
  for (const auto& child : snapshot)
    child->attached(this);
  return true;
}

bool CAutoLayoutContainerView::addView(CView* view, CView* before) {
  const bool result = CViewContainer::addView(view, before);
  if (result && isAttached())
    layoutViews();
  return result;
}

bool CAutoLayoutContainerView::addView(CView* view) { return addView(view, nullptr); }

bool CAutoLayoutContainerView::addView(CView* view, const CRect& area, bool mouseEnabled) {
  const bool result = addView(view, nullptr);
  if (result) {
    view->setMouseEnabled(mouseEnabled);
    view->setMouseableArea(area);
    if (isAttached())
      layoutViews();
  }
  return result;
}

bool CAutoLayoutContainerView::removeView(CView* view, bool withForget) {
  const bool result = CViewContainer::removeView(view, withForget);
  if (result && isAttached())
    layoutViews();
  return result;
}

bool CAutoLayoutContainerView::changeViewZOrder(CView* view, int32_t newIndex) {
  const bool result = CViewContainer::changeViewZOrder(view, newIndex);
  if (result && isAttached())
    layoutViews();
  return result;
}

// ---- CRowColumnView ----

CRowColumnView::CRowColumnView(const CRect& size, int32_t st, int32_t ls, CCoord sp, const CRect& m)
    : CAutoLayoutContainerView(size), style(st), layoutStyle(ls), spacing(sp), margin(m) {}

// The layout guard is left out, so a copy starts with it clear and can lay itself out even if the
// source was in the middle of a layout.
CRowColumnView::CRowColumnView(const CRowColumnView& o)
    : CAutoLayoutContainerView(o),
      style(o.style),
      layoutStyle(o.layoutStyle),
      spacing(o.spacing),
      margin(o.margin),
      flags(o.flags),
      viewResizeAnimationTime(o.viewResizeAnimationTime) {}

CBaseObject::CMessageResult CRowColumnView::notify(CBaseObject* sender, IdStringPtr message) {
  if (message == kMsgViewSizeChanged && isAttached())
    layoutViews();
  return CAutoLayoutContainerView::notify(sender, message);
}

void CRowColumnView::getMaxChildSize(CPoint& size) const {
  size = CPoint(0, 0);
  for (const auto& child : getChildren()) {
    size.x = std::max(size.x, child->getViewSize().getWidth());
    size.y = std::max(size.y, child->getViewSize().getHeight());
  }
}

void CRowColumnView::resizeSubView(CView* view, const CRect& r) {
  // The animation needs an attached view and a time above 0; otherwise the child takes its final
  // rectangle at once. The layout during attachment is therefore never animated.
  if (isAttached() && (flags & kAnimateViewResizing) && viewResizeAnimationTime > 0) {
    view->addAnimation(kResizeAnimationName, new Animation::ViewSizeAnimation(r),
                       new Animation::LinearTimingFunction(viewResizeAnimationTime));
    return;
  }
  view->setMouseableArea(r);
  view->setViewSize(r, true);
}

void CRowColumnView::layoutViews() {
  // A child resized below can call back through notify; the guard ends that nested call at once.
  if (layoutGuard)
    return;
  layoutGuard = true;
  CPoint maxSize;
  getMaxChildSize(maxSize);
  // Across the stacking direction the cell spans the view inside its margins; along it, the cell
  // has the size of the largest child.
  CPoint cell;
  if (style == kColumnStyle)
    cell = CPoint(maxSize.x, getViewSize().getHeight() - (margin.top + margin.bottom));
  else
    cell = CPoint(getViewSize().getWidth() - (margin.left + margin.right), maxSize.y);

  CPoint location(margin.left, margin.top);
  const ViewList snapshot = getChildren();
  for (const auto& child : snapshot) {
    CRect r = child->getViewSize();
    r.moveTo(location);
    // The space left in the cell, negative for a child larger than it. In row style, a view 200
    // wide with side margins of 10 has a cell width of 180, so a child 100 wide leaves 80, and
    // centring puts its left edge at 10 + 40 = 50.
    const CPoint free(cell.x - r.getWidth(), cell.y - r.getHeight());
    switch (layoutStyle) {
      case kCenterEqualy: r.offset(free.x / 2., free.y / 2.); break;
      case kRightBottomEqualy: r.offset(free.x, free.y); break;
      case kStretchEqualy:
        r.right = r.left + cell.x;
        r.bottom = r.top + cell.y;
        break;
      default: break;
    }
    // A child already in place is skipped, which avoids a needless resize or animation.
    if (r != child->getViewSize())
      resizeSubView(child, r);
    // The step uses the target rectangle, since an animated child may not have reached its new
    // size yet.
    if (style == kColumnStyle)
      location.x += r.getWidth() + spacing;
    else
      location.y += r.getHeight() + spacing;
  }
  // This runs with the guard still set, so visibility changes cannot start another layout.
  hideClippedChildren();
  layoutGuard = false;
}

void CRowColumnView::hideClippedChildren() {
  // Children are measured through their parent link, which they only have while attached.
  if (!(flags & kHideClippedSubviews) || !isAttached())
    return;
  const ViewList snapshot = getChildren();
  // Even a partly clipped child is hidden. The same call shows each child that fits, including one
  // hidden by other code.
  for (const auto& child : snapshot)
    child->setVisible(child->getVisibleViewSize() == child->getViewSize());
}

bool CRowColumnView::attached(CView* parent) {
  const bool result = CAutoLayoutContainerView::attached(parent);
  if (result)
    hideClippedChildren();
  return result;
}

bool CRowColumnView::sizeToFit() {
  const auto& children = getChildren();
  if (children.empty())
    return false;
  CPoint size;
  // Along the stacking direction sizes and spacing add up; across it the largest child decides.
  for (const auto& child : children) {
    const CRect& r = child->getViewSize();
    if (style == kColumnStyle) {
      size.x += r.getWidth() + spacing;
      size.y = std::max(size.y, r.getHeight());
    } else {
      size.x = std::max(size.x, r.getWidth());
      size.y += r.getHeight() + spacing;
    }
  }
  CRect r = getViewSize();
  r.setWidth(size.x + margin.left + margin.right);
  r.setHeight(size.y + margin.top + margin.bottom);
  if (r != getViewSize()) {
    invalid();
    // Naming the container's version bypasses the override that would run a layout. The view is
    // invalidated before and after, to cover both the old and the new area.
    CViewContainer::setViewSize(r, true);
    setMouseableArea(r);
    invalid();
  }
  return true;
}

void CRowColumnView::relayout() {
  if (isAttached())
    layoutViews();
}

void CRowColumnView::setStyle(int32_t newStyle) {
  if (newStyle == style)
    return;
  style = newStyle;
  relayout();
}

void CRowColumnView::setLayoutStyle(int32_t newStyle) {
  if (newStyle == layoutStyle)
    return;
  layoutStyle = newStyle;
  relayout();
}

void CRowColumnView::setSpacing(CCoord newSpacing) {
  if (newSpacing == spacing)
    return;
  spacing = newSpacing;
  relayout();
}

void CRowColumnView::setMargin(const CRect& newMargin) {
  if (newMargin == margin)
    return;
  margin = newMargin;
  relayout();
}

void CRowColumnView::setAnimateViewResizing(bool state) {
  flags = state ? (flags | kAnimateViewResizing) : (flags & ~kAnimateViewResizing);
}

// Only the flag changes here. Setting it takes effect at the next layout or attachment, and
// clearing it leaves the children's visibility as it is.
void CRowColumnView::setHideClippedSubviews(bool state) {
  flags = state ? (flags | kHideClippedSubviews) : (flags & ~kHideClippedSubviews);
}

}  // namespace QPNGUI
