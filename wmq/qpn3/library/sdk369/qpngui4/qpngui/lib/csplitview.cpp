/*
 * Lays out child views along one axis and turns a drag on the strip between two of them into a
 * resize of both. Layout and indices both follow from the order of the child list: a view's or
 * separator's index is its rank among its own kind. While a separator is dragged, its mouse
 * handler works out a wished rectangle and passes it to the parent split view, which fits it to
 * the limits and moves the two neighbours with it. The controller is looked up afresh on each use,
 * so its answers depend on where the split view hangs in the view tree.
 */
#include "csplitview.h"

#include <cmath>
#include <vector>

#include "cframe.h"

namespace QPNGUI {

namespace {

// Edges along the split direction: x for the horizontal style, y for the vertical one.
CCoord& startOf(CRect& r, bool vertical) { return vertical ? r.top : r.left; }
// The overloads taking a non-const rectangle return a reference, so layout code can assign to an
// edge without branching on the direction.
CCoord& endOf(CRect& r, bool vertical) { return vertical ? r.bottom : r.right; }
CCoord startOf(const CRect& r, bool vertical) { return vertical ? r.top : r.left; }
CCoord endOf(const CRect& r, bool vertical) { return vertical ? r.bottom : r.right; }
CCoord extentOf(const CRect& r, bool vertical) { return vertical ? r.getHeight() : r.getWidth(); }
void moveAlong(CRect& r, CCoord d, bool vertical) { vertical ? r.offset(0, d) : r.offset(d, 0); }

bool isSeparator(CView* view) { return dynamic_cast<CSplitViewSeparatorView*>(view) != nullptr; }

// Keeps the mouseable area equal to the visible rectangle; with only the view size set, clicks
// would still be tested against the old position.
void place(CView* view, const CRect& r) {
  view->setViewSize(r, true);
  view->setMouseableArea(r);
}

}  // namespace

// ---- CSplitView ----

CSplitView::CSplitView(const CRect& size, int32_t st, CCoord width, ISplitViewSeparatorDrawer* drawer)
    : CViewContainer(size), style(st), separatorWidth(width), separatorDrawer(drawer) {}

// The search starts at the split view itself and ends at the first view that carries the
// attribute. If that view's controller does not implement ISplitViewController, the result is null
// and ancestors further up are not asked.
ISplitViewController* CSplitView::getSplitViewController() const {
  for (const CView* view = this; view; view = view->getParentView()) {
    uint32_t size = 0;
    if (!view->getAttributeSize(kCViewControllerAttribute, size))
      continue;
    // Exactly one pointer of this build, as the view itself reads it.
    if (size != sizeof(IController*))
      return nullptr;
    IController* controller = nullptr;
    uint32_t outSize = 0;
    if (!view->getAttribute(kCViewControllerAttribute, sizeof(controller), &controller, outSize))
      return nullptr;
    return dynamic_cast<ISplitViewController*>(controller);
  }
  return nullptr;
}

// A drawer from the controller wins over the one given to the constructor, and the result may be
// null. The constructor's drawer is a borrowed pointer, so it has to outlive the split view.
ISplitViewSeparatorDrawer* CSplitView::getDrawer() {
  if (ISplitViewController* controller = getSplitViewController())
    if (ISplitViewSeparatorDrawer* drawer = controller->getSplitViewSeparatorDrawer(this))
      return drawer;
  return separatorDrawer;
}

void CSplitView::setStyle(int32_t newStyle) {
  if (newStyle != style)
    style = newStyle;
}

bool CSplitView::addView(CView* view, CView*) { return addView(view); }

bool CSplitView::addView(CView* view, const CRect&, bool) { return addView(view); }

// Takes only the size along the split direction from the view; its position is dropped and its
// other dimension is stretched to the split view. Horizontal example with separator width 10:
// after a view at 0..80, a 50 wide view gets a separator at 80..90 and itself lands at 90..140.
bool CSplitView::addView(CView* view) {
  if (!view)
    return false;
  CRect r(0, 0, view->getViewSize().getWidth(), view->getViewSize().getHeight());
  if (isVertical())
    r.setWidth(getViewSize().getWidth());
  else
    r.setHeight(getViewSize().getHeight());
  const auto& children = getChildren();
  if (!children.empty()) {
    const CRect last = children.back()->getViewSize();
    CRect separator;
    if (isVertical()) {
      separator = CRect(last.left, last.bottom, last.right, last.bottom + separatorWidth);
      r.offset(0, last.bottom + separatorWidth);
    } else {
      separator = CRect(last.right, last.top, last.right + separatorWidth, last.bottom);
      r.offset(last.right + separatorWidth, 0);
    }
    // Must be worked out before the separator joins the list: with one child present the index is
    // 0, with three (view, separator, view) it is 1.
    const auto index = static_cast<int32_t>((children.size() - 1) / 2);
    // The base class is named explicitly because this class's own two-argument override leads back
    // into this method, which would recurse.
    CViewContainer::addView(new CSplitViewSeparatorView(separator, style, index), nullptr);
  }
  view->setViewSize(r, true);
  view->setMouseableArea(r);
  return CViewContainer::addView(view, nullptr);
}

// With A, s0, B, s1, C, removing B also takes s0, and s1 is then renumbered to 0. The first view
// has no separator before it, so it takes the one after it. The remaining children keep their
// rectangles.
bool CSplitView::removeView(CView* view, bool withForget) {
  const auto& children = getChildren();
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (children[i] != view)
      continue;
    CView* neighbour = i > 0 ? children[i - 1].get() : (children.size() > 1 ? children[1].get() : nullptr);
    if (neighbour && isSeparator(neighbour))
      CViewContainer::removeView(neighbour, true);
    // Leaves the loop at once, since removing the neighbour may have changed the list being
    // walked.
    break;
  }
  const bool result = CViewContainer::removeView(view, withForget);
  renumberSeparators();
  return result;
}

bool CSplitView::removeAll(bool withForget) { return CViewContainer::removeAll(withForget); }

// Indices are handed to the drawer, so they have to run from 0 without gaps after a separator has
// gone.
void CSplitView::renumberSeparators() {
  int32_t index = 0;
  for (const auto& child : getChildren())
    if (auto* separator = dynamic_cast<CSplitViewSeparatorView*>(child.get()))
      separator->setIndex(index++);
}

bool CSplitView::addChildToSeparator(int32_t index, CView* view) {
  int32_t n = 0;
  for (const auto& child : getChildren()) {
    if (auto* separator = dynamic_cast<CSplitViewSeparatorView*>(child.get())) {
      if (n++ == index)
        return separator->addView(view);
    }
  }
  return false;
}

// Works from the difference between old and new size, not from absolute positions. With three
// views under kResizeAllViews and 30 more along the split, each view grows by 10; the second view
// and the separator before it move by 10, the third view and its separator by 20.
void CSplitView::setViewSize(const CRect& rect, bool invalidate) {
  const CRect old = getViewSize();
  // Bypasses CViewContainer's version so that the loop below is the only thing placing the
  // children.
  CView::setViewSize(rect, invalidate);
  const bool vertical = isVertical();
  const CCoord along = vertical ? rect.getHeight() - old.getHeight() : rect.getWidth() - old.getWidth();
  const CCoord across = vertical ? rect.getWidth() - old.getWidth() : rect.getHeight() - old.getHeight();
  if (along == 0 && across == 0)
    return;

  // A copy, because resizing a child runs that child's own code while this loop is under way.
  const ViewList children = getChildren();
  std::vector<CView*> views;
  for (const auto& child : children)
    if (!isSeparator(child))
      views.push_back(child);
  // Nothing to spread a change over.
  if (views.empty())
    return;
  // A second view that does not exist falls back to the first. The default branch also covers
  // kResizeAllViews, where the target is not used.
  std::size_t target = 0;
  switch (resizeMethod) {
    case kResizeFirstView: target = 0; break;
    case kResizeSecondView: target = views.size() > 1 ? 1 : 0; break;
    default: target = views.size() - 1; break;
  }
  const bool all = resizeMethod == kResizeAllViews;
  const CCoord share = all ? along / static_cast<CCoord>(views.size()) : along;

  // Sum of the growth handed out so far; every later child is moved by it, so the children stay
  // edge to edge.
  CCoord shift = 0;
  std::size_t viewIndex = 0;
  for (const auto& child : children) {
    CRect r = child->getViewSize();
    moveAlong(r, shift, vertical);
    if (vertical)
      r.right += across;
    else
      r.bottom += across;
    // Separators are moved and stretched across but take no share of the change, which keeps their
    // width.
    if (!isSeparator(child)) {
      if (all || viewIndex == target) {
        endOf(r, vertical) += share;
        shift += share;
      }
      ++viewIndex;
    }
    if (r != child->getViewSize())
      place(child, r);
  }
}

// Computes all three rectangles on copies and checks them before placing anything, so a refused
// request leaves the layout untouched.
bool CSplitView::requestNewSeparatorSize(CView* separator, const CRect& newSize) {
  const auto& children = getChildren();
  std::size_t i = 0;
  while (i < children.size() && children[i] != separator)
    ++i;
  // A separator that is not found leaves i at the list size, which the second test also catches.
  // Past this point i - 1 and i + 1 are valid positions.
  if (i == 0 || i + 1 >= children.size() || !isSeparator(separator))
    return false;
  CView* before = children[i - 1];
  CView* after = children[i + 1];
  if (isSeparator(before) || isSeparator(after))
    return false;
  const bool vertical = isVertical();

  // Rounds each edge to the nearest whole coordinate, halves upwards: 99.6 becomes 100 and 10.5
  // becomes 11.
  CRect r(std::floor(newSize.left + 0.5), std::floor(newSize.top + 0.5), std::floor(newSize.right + 0.5),
          std::floor(newSize.bottom + 0.5));
  CCoord lower = 0;
  CCoord upper = vertical ? getViewSize().getHeight() : getViewSize().getWidth();
  // The test on i also guards the subtraction: for the first separator i is 1, and i - 2 would
  // wrap around as an unsigned value.
  if (i > 2 && isSeparator(children[i - 2]))
    lower = endOf(children[i - 2]->getViewSize(), vertical);
  if (i + 2 < children.size() && isSeparator(children[i + 2]))
    upper = startOf(children[i + 2]->getViewSize(), vertical);

  CCoord min1 = -1, max1 = -1, min2 = -1, max2 = -1;
  if (ISplitViewController* controller = getSplitViewController()) {
    // Separators sit at odd positions, so halving gives the index of the view before: position 1
    // gives 0, position 3 gives 1.
    const auto index = static_cast<int32_t>(i / 2);
    // Both values are reset on failure, in case the controller wrote to one of them before
    // returning false.
    if (!controller->getSplitViewSizeConstraint(index, min1, max1, this))
      min1 = max1 = -1;
    if (!controller->getSplitViewSizeConstraint(index + 1, min2, max2, this))
      min2 = max2 = -1;
    if (min1 >= 0)
      lower += min1;
    if (min2 >= 0)
      upper -= min2;
  }
  // Minimum sizes narrow the range, and the separator is pushed back into it. With a range of
  // 50..160, a wish of 30..40 becomes 50..60 and one of 165..175 becomes 150..160.
  if (lower > startOf(r, vertical))
    moveAlong(r, lower - startOf(r, vertical), vertical);
  else if (endOf(r, vertical) > upper)
    moveAlong(r, upper - endOf(r, vertical), vertical);

  CRect beforeRect = before->getViewSize();
  CRect afterRect = after->getViewSize();
  endOf(beforeRect, vertical) = startOf(r, vertical);
  startOf(afterRect, vertical) = endOf(r, vertical);
  const CCoord beforeSize = extentOf(beforeRect, vertical);
  const CCoord afterSize = extentOf(afterRect, vertical);
  // Maximum sizes are not clamped to: a wish beyond one is refused, and the separator stays at its
  // last accepted place. The minimums are tested again for the case where the range is too small
  // to honour both.
  if ((max1 >= 0 && beforeSize > max1) || (min1 >= 0 && beforeSize < min1) || (max2 >= 0 && afterSize > max2) ||
      (min2 >= 0 && afterSize < min2))
    return false;

  if (beforeRect != before->getViewSize()) {
    place(before, beforeRect);
    before->invalid();
  }
  if (afterRect != after->getViewSize()) {
    place(after, afterRect);
    after->invalid();
  }
  // False here says only that the separator kept its rectangle; the neighbours may just have been
  // fitted to it.
  if (r == separator->getViewSize())
    return false;
  place(separator, r);
  separator->invalid();
  return true;
}

void CSplitView::setSeparatorWidth(CCoord width) {
  if (width == separatorWidth)
    return;
  const ViewList children = getChildren();
  // Runs from the last separator to the first, because each request takes the start of the
  // following separator as its upper bound, and that one should already have its new place. The
  // start is kept where the limits allow: 80..90 with width 14 becomes 80..94.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (!isSeparator(*it))
      continue;
    CRect r = (*it)->getViewSize();
    endOf(r, isVertical()) = startOf(r, isVertical()) + width;
    requestNewSeparatorSize(*it, r);
  }
  separatorWidth = width;
}

void CSplitView::storeViewSizes() {
  ISplitViewController* controller = getSplitViewController();
  if (!controller)
    return;
  int32_t index = 0;
  for (const auto& child : getChildren())
    if (!isSeparator(child))
      controller->storeViewSize(index++, extentOf(child->getViewSize(), isVertical()), this);
}

// Sizes are stored before the base call, while the parent chain leading to the controller is still
// intact.
bool CSplitView::removed(CView* parent) {
  storeViewSizes();
  return CViewContainer::removed(parent);
}

// The base call comes first so that the controller can be found through the new parent. Restored
// sizes then shift what follows: with views at 0..100 and 110..200, restoring 120 and 70 gives
// 0..120, a separator at 120..130 and 130..200.
bool CSplitView::attached(CView* parent) {
  const bool result = CViewContainer::attached(parent);
  ISplitViewController* controller = getSplitViewController();
  if (!controller)
    return result;
  const bool vertical = isVertical();
  CCoord shift = 0;
  int32_t index = 0;
  for (const auto& child : ViewList(getChildren())) {
    CRect r = child->getViewSize();
    moveAlong(r, shift, vertical);
    if (!isSeparator(child)) {
      CCoord size = 0;
      // The index advances even when nothing is restored, so later views still ask for their own
      // size; such a view is only moved.
      if (controller->restoreViewSize(index++, size, this)) {
        shift += size - extentOf(r, vertical);
        endOf(r, vertical) = startOf(r, vertical) + size;
      }
    }
    if (r != child->getViewSize())
      place(child, r);
  }
  return result;
}

// ---- CSplitViewSeparatorView ----

CSplitViewSeparatorView::CSplitViewSeparatorView(const CRect& size, int32_t st, int32_t i)
    : CViewContainer(size), style(st), index(i) {
  // The container's own drawing runs after the drawer, so an opaque background would cover what
  // the drawer painted.
  setTransparency(true);
}

CSplitView* CSplitViewSeparatorView::getSplitView() const { return dynamic_cast<CSplitView*>(getParentView()); }

// The drawer paints first and the children go on top of it. It receives the state flags, so it can
// show hover and pressed states.
void CSplitViewSeparatorView::drawRect(CDrawContext* context, const CRect& updateRect) {
  if (CSplitView* splitView = getSplitView())
    if (ISplitViewSeparatorDrawer* drawer = splitView->getDrawer())
      drawer->drawSplitViewSeparator(context, getViewSize(), flags, index, splitView);
  CViewContainer::drawRect(context, updateRect);
}

bool CSplitViewSeparatorView::hitTestSubViews(const CPoint& where, const CButtonState& buttons) {
  return hitTest(where, buttons);
}

bool CSplitViewSeparatorView::childTakes(const CPoint& where) const {
  return getMouseDownView() != nullptr || getViewAt(where, kSearchMouseEnabled) != nullptr;
}

// Children get the press first. Otherwise a drag starts only when the left button is the sole
// button down; modifier keys are masked out. The closing call to onMouseMoved sees an unchanged
// position and just reports the event as handled.
CMouseEventResult CSplitViewSeparatorView::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (childTakes(where))
    return CViewContainer::onMouseDown(where, buttons);
  if ((buttons.getButtonState() & CButtonState::kAllMouseButtons) != CButtonState::kLButton)
    return kMouseEventNotHandled;
  flags |= kMouseDown;
  lastMousePos = where;
  startSize = getViewSize();
  invalid();
  return onMouseMoved(where, buttons);
}

CMouseEventResult CSplitViewSeparatorView::onMouseUp(CPoint& where, const CButtonState& buttons) {
  if (getMouseDownView())
    return CViewContainer::onMouseUp(where, buttons);
  if (!(flags & kMouseDown))
    return kMouseEventNotHandled;
  flags &= ~kMouseDown;
  invalid();
  return kMouseEventHandled;
}

CMouseEventResult CSplitViewSeparatorView::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (getMouseDownView())
    return CViewContainer::onMouseMoved(where, buttons);
  if (flags & kMouseDown) {
    if (where == lastMousePos)
      return kMouseEventHandled;
    // The offset is applied to the rectangle at the time of the press, and lastMousePos stays at
    // the press point during the drag. A separator held back by a limit therefore lines up with
    // the pointer again once it returns. Pressed at x 104 on 100..110, moving to 134 asks for
    // 130..140.
    CRect r = startSize;
    if (style == CSplitView::kHorizontal)
      r.offset(where.x - lastMousePos.x, 0);
    else
      r.offset(0, where.y - lastMousePos.y);
    if (CSplitView* splitView = getSplitView())
      splitView->requestNewSeparatorSize(this, r);
    return kMouseEventHandled;
  }
  // Moving onto a child ends the hover state although the pointer is still inside the separator,
  // so enter and exit are called by hand here.
  const bool overChild = getViewAt(where, kSearchMouseEnabled) != nullptr;
  if ((flags & kMouseOver) && overChild)
    onMouseExited(where, buttons);
  else if (!(flags & kMouseOver) && !overChild && getViewSize().pointInside(where))
    onMouseEntered(where, buttons);
  return kMouseEventHandled;
}

CMouseEventResult CSplitViewSeparatorView::onMouseEntered(CPoint&, const CButtonState&) {
  flags |= kMouseOver;
  invalid();
  if (CFrame* frame = getFrame())
    frame->setCursor(style == CSplitView::kHorizontal ? kCursorHSize : kCursorVSize);
  return kMouseEventHandled;
}

CMouseEventResult CSplitViewSeparatorView::onMouseExited(CPoint&, const CButtonState&) {
  flags &= ~kMouseOver;
  invalid();
  if (CFrame* frame = getFrame())
    frame->setCursor(kCursorDefault);
  return kMouseEventHandled;
}

// Resets the cursor before the base call, while the frame can still be reached; otherwise the
// resize cursor could stay behind.
bool CSplitViewSeparatorView::removed(CView* parent) {
  if (flags & kMouseOver)
    if (CFrame* frame = getFrame())
      frame->setCursor(kCursorDefault);
  return CViewContainer::removed(parent);
}

}  // namespace QPNGUI
