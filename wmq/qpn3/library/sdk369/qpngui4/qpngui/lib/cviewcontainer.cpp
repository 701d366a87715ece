/*
 * Keeps an ordered list of child views, the last one on top, and passes drawing, mouse, drag, size
 * and focus events on to them. Points arrive in the parent's coordinates and go through
 * toChildSpace before a child sees them; invalid areas travel the opposite way through
 * invalidRect. Drawing runs from the bottom child to the top one, event handling and searches from
 * the top down. mouseDownView and dropTarget remember which child receives the following mouse and
 * drag events, and both must be reset when that child leaves the list. Handlers may change the
 * list, so loops that call them often run over a counted copy.
 */
#include "cviewcontainer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cdrawcontext.h"
#include "cframe.h"
#include "controls/ccontrol.h"
#include "kitmessages.h"
#include "qpnguidebug.h"

namespace QPNGUI {

namespace {

constexpr const char* kViewContainerFile = "wmq/qpn3/library/sdk369/qpngui4/qpngui/lib/cviewcontainer";

// Indentation of dumpHierarchy, shared by every container of the process.
int32_t gDumpDepth = 0;

// The focus ring's draw mode: anti-aliased with the non-integral flag.
constexpr uint32_t kFocusDrawMode = CDrawMode::kNonIntegralMode | CDrawMode::kAntiAliasing;

// Tests the mouseable area, not hitTest, so a child's hit-test path has no influence on the
// searches. Without kSearchMouseEnabled, mouse-disabled children are found too.
bool isCandidate(const CView* child, const CPoint& p, uint32_t options) {
  if (!(options & kSearchIncludeInvisible) && !child->isVisible())
    return false;
  if ((options & kSearchMouseEnabled) && !child->getMouseEnabled())
    return false;
  return child->getMouseableArea().pointInside(p);
}

// Takes part in a press or a hit test: shown, mouse-enabled.
bool takesMouse(const CView* child) { return child->isVisible() && child->getMouseEnabled(); }

}  // namespace

CViewContainer::CViewContainer(const CRect& r) : CView(r) { setViewFlag(kAutosizeSubviews, true); }

// Children are cloned through newCopy, and a clone that is not a view is left out. The new
// container is not attached yet, so addView only lists the clones. Container listeners and the
// remembered mouse and drop children are not taken over.
CViewContainer::CViewContainer(const CViewContainer& other)
    : CView(other),
      transform(other.transform),
      backgroundColorDrawStyle(other.backgroundColorDrawStyle),
      backgroundColor(other.backgroundColor),
      backgroundOffset(other.backgroundOffset) {
  for (const auto& child : other.children) {
    auto* copy = dynamic_cast<CView*>(child->newCopy());
    if (copy)
      addView(copy, nullptr);
  }
}

CViewContainer::~CViewContainer() {
  if (!containerListeners.empty())
    reportAssertion(kViewContainerFile, "76");
}

// The children go first, while container listeners can still be told about each of them and the
// base part is intact.
void CViewContainer::beforeDelete() {
  removeAll(true);
  CView::beforeDelete();
}

// Undoes the corner offset first and the transform second. For a container at (10, 20) with a
// scale of 2, the point (30, 40) becomes (20, 20) and then (10, 10).
CPoint CViewContainer::toChildSpace(const CPoint& where) const {
  CPoint p = where - getViewSize().getTopLeft();
  return transform.inverse().transform(p);
}

// ---- children ----

bool CViewContainer::addView(CView* view, CView* before) {
  if (!view)
    return false;
  if (view->isSubview())
    reportAssertion(kViewContainerFile, "392", "view is already added to a container view");
  auto position = children.end();
  // Without before the view goes to the end, which is on top. An unknown before is reported and
  // then leads to the same place, since find returned the end.
  if (before) {
    position = std::find(children.begin(), children.end(), before);
    if (position == children.end())
      reportAssertion(kViewContainerFile, "397");
  }
  // The list holds its own reference next to the one the caller hands over; removeView with
  // withForget gives up the latter.
  children.insert(position, SharedPointer<CView>(view));
  view->setSubviewState(true);
  containerListeners.forEach([&](IViewContainerListener* l) { l->viewContainerViewAdded(this, view); });
  // In a detached container the child is only listed; the container's own attached reaches it
  // later.
  if (isAttached()) {
    view->attached(this);
    // Has to follow attached, because invalidRect ignores a view that is not attached.
    view->invalid();
  }
  return true;
}

bool CViewContainer::addView(CView* view, const CRect& area, bool mouseEnabled) {
  bool result = addView(view, nullptr);
  if (result) {
    view->setMouseEnabled(mouseEnabled);
    view->setMouseableArea(area);
  }
  return result;
}

bool CViewContainer::addView(CView* view) { return addView(view, nullptr); }

bool CViewContainer::removeView(CView* view, bool withForget) {
  auto it = std::find(children.begin(), children.end(), view);
  if (it == children.end())
    return false;
  // Must come before removed, which cuts the parent link that the request travels along.
  view->invalid();
  // Both remembered children are dropped before the view can be deleted, so no later mouse or drag
  // event goes to it.
  if (mouseDownView == view)
    mouseDownView = nullptr;
  if (dropTarget == view)
    dropTarget = nullptr;
  if (isAttached())
    view->removed(this);
  view->setSubviewState(false);
  containerListeners.forEach([&](IViewContainerListener* l) { l->viewContainerViewRemoved(this, view); });
  // Gives up the reference handed over in addView. The list's own reference keeps the view alive
  // until the erase below.
  if (withForget)
    view->forget();
  // The handlers above may have changed the list.
  it = std::find(children.begin(), children.end(), view);
  if (it != children.end())
    children.erase(it);
  return true;
}

bool CViewContainer::removeAll(bool withForget) {
  mouseDownView = nullptr;
  dropTarget = nullptr;
  // Takes the front child anew each round instead of iterating, so handlers that add or remove
  // children cannot invalidate the loop.
  while (!children.empty()) {
    // This reference keeps the child alive through the erase, the listener calls and the forget
    // below.
    SharedPointer<CView> child = children.front();
    if (isAttached())
      child->removed(this);
    auto it = std::find(children.begin(), children.end(), child);
    if (it != children.end())
      children.erase(it);
    child->setSubviewState(false);
    containerListeners.forEach([&](IViewContainerListener* l) { l->viewContainerViewRemoved(this, child); });
    if (withForget)
      child->forget();
  }
  return true;
}

// Compares pointers only and does not touch view itself, so it can also be asked about a view that
// may have left the tree.
bool CViewContainer::isChild(CView* view, bool deep) const {
  for (const auto& child : children) {
    if (child == view)
      return true;
    if (deep) {
      if (const CViewContainer* c = child->asViewContainer(); c && c->isChild(view, true))
        return true;
    }
  }
  return false;
}

CView* CViewContainer::getView(int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= children.size())
    return nullptr;
  return children[static_cast<std::size_t>(index)];
}

bool CViewContainer::changeViewZOrder(CView* view, int32_t newIndex) {
  // The own list: subclasses may forward getNbViews to an inner container.
  if (newIndex < 0 || static_cast<std::size_t>(newIndex) >= children.size())
    return false;
  auto it = std::find(children.begin(), children.end(), view);
  if (it == children.end())
    return false;
  // Keeps the view alive between erase and insert, when the list does not hold it.
  SharedPointer<CView> keep = *it;
  children.erase(it);
  // newIndex is the position in the finished list: moving the first of four children to 2 erases
  // it, then inserts it at 2 of the remaining three, which leaves it third.
  children.insert(children.begin() + std::min<std::size_t>(static_cast<std::size_t>(newIndex), children.size()),
                  keep);
  containerListeners.forEach([&](IViewContainerListener* l) { l->viewContainerViewZOrderChanged(this, view); });
  return true;
}

// ---- searches ----

CView* CViewContainer::findCandidate(const CPoint& p, uint32_t options, std::size_t& fromTop) const {
  // fromTop counts down from the top child: with three children, 0 is index 2 and 2 is index 0. It
  // stays on the match, so the caller must increment it before asking again.
  for (; fromTop < children.size(); ++fromTop) {
    CView* child = children[children.size() - 1 - fromTop];
    if (isCandidate(child, p, options))
      return child;
  }
  return nullptr;
}

CView* CViewContainer::getViewAt(const CPoint& where, uint32_t options) const {
  const CPoint p = toChildSpace(where);
  std::size_t i = 0;
  while (CView* child = findCandidate(p, options, i)) {
    ++i;
    const CViewContainer* container = child->asViewContainer();
    if ((options & kSearchDeep) && container) {
      // The search never goes on below a container that lies under the point.
      if (CView* found = container->getViewAt(p, options))
        return found;
      // The container hides what lies below it even when none of its own children matched, so the
      // answer is the container itself or nothing.
      return (options & kSearchIncludeContainers) ? child : nullptr;
    }
    // Reached by plain views, and by containers in a search that is not deep. A container that is
    // not wanted is passed over and the search goes on beneath it.
    if ((options & kSearchIncludeContainers) || !container)
      return child;
  }
  return nullptr;
}

// Looks only at the topmost candidate. If that is not a container, or nothing lies under the
// point, this container is the answer, so the result is never null, even for a point outside of
// it.
CViewContainer* CViewContainer::getContainerAt(const CPoint& where, uint32_t options) const {
  const CPoint p = toChildSpace(where);
  std::size_t i = 0;
  CView* child = findCandidate(p, options, i);
  if (child && (options & kSearchDeep)) {
    if (const CViewContainer* container = child->asViewContainer())
      return container->getContainerAt(p, options);
  }
  return const_cast<CViewContainer*>(this);
}

bool CViewContainer::getViewsAt(const CPoint& where, ViewList& views, uint32_t options) const {
  const CPoint p = toChildSpace(where);
  bool found = false;
  std::size_t i = 0;
  while (CView* child = findCandidate(p, options, i)) {
    ++i;
    const CViewContainer* container = child->asViewContainer();
    // The call stands left of the || on purpose: the other way round, an earlier match would skip
    // the nested search and its views would be missing from the list.
    if ((options & kSearchDeep) && container)
      found = container->getViewsAt(p, views, options) || found;
    // Added after its contents, so the list runs from the innermost and topmost views outwards and
    // down.
    if ((options & kSearchIncludeContainers) || !container) {
      views.emplace_back(child);
      found = true;
    }
  }
  return found;
}

// A child container counts only if one of its own children is hit too; over its empty area the
// test continues with the siblings below.
bool CViewContainer::hitTestSubViews(const CPoint& where, const CButtonState& buttons) {
  const CPoint p = toChildSpace(where);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    CView* child = *it;
    if (!takesMouse(child) || !child->hitTest(p, buttons))
      continue;
    CViewContainer* container = child->asViewContainer();
    if (!container || container->hitTestSubViews(p, buttons))
      return true;
  }
  return false;
}

// ---- look ----

void CViewContainer::setBackgroundColor(const CColor& color) {
  if (backgroundColor == color)
    return;
  backgroundColor = color;
  setDirty(true);
}

void CViewContainer::setBackgroundColorDrawStyle(CDrawStyle style) {
  if (backgroundColorDrawStyle == style)
    return;
  backgroundColorDrawStyle = style;
  setDirty(true);
}

void CViewContainer::setTransform(const CGraphicsTransform& t) {
  if (transform == t)
    return;
  transform = t;
  containerListeners.forEach([this](IViewContainerListener* l) { l->viewContainerTransformChanged(this); });
}

void CViewContainer::drawBackgroundRect(CDrawContext* context, const CRect& rect) {
  // Starts at (0, 0) because drawRect has already moved the context's origin to the container's
  // corner.
  const CRect whole(0, 0, getViewSize().getWidth(), getViewSize().getHeight());
  CBitmap* bitmap = (getDisabledBackground() && !getMouseEnabled()) ? getDisabledBackground() : getBackground();
  if (bitmap) {
    CRect oldClip;
    context->getClipRect(oldClip);
    // Only the clip is narrowed to the update area. The bitmap is still placed against the whole
    // container, so a partial redraw lines up with what is already there.
    CRect clip = rect;
    clip.bound(oldClip);
    context->setClipRect(clip);
    bitmap->draw(context, whole, backgroundOffset, 1.f);
    context->setClipRect(oldClip);
    return;
  }
  // A transparent container leaves out a fully opaque color but still paints a translucent one,
  // such as alpha 128.
  if (getTransparency() && backgroundColor.alpha == 255)
    return;
  context->setDrawMode(CDrawMode(CDrawMode::kAliasing));
  context->setLineWidth(1);
  context->setFillColor(backgroundColor);
  context->setFrameColor(backgroundColor);
  context->setLineStyle(kLineSolid);
  CRect shape = whole;
  // A plain fill can be cut down to the update area, and so can a filled and stroked one with an
  // opaque color, where stroke and fill look alike; the extra unit moves the cut edges outside the
  // area. Other styles need the full shape, or an outline would appear along the update area.
  if (backgroundColorDrawStyle == kDrawFilled ||
      (backgroundColorDrawStyle == kDrawFilledAndStroked && backgroundColor.alpha == 255)) {
    shape = rect;
    shape.extend(1, 1);
  }
  context->drawRect(shape, backgroundColorDrawStyle);
}

// ---- drawing ----

void CViewContainer::draw(CDrawContext* context) { drawRect(context, getViewSize()); }

// updateRect is in the parent's coordinates. The order is background, children from bottom to top,
// then a focus ring on top, each under a clip that stays inside the update area except for the
// ring. Transforms and clips set here are undone before returning, since siblings are drawn with
// the same context.
void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect) {
  const CPoint origin = getViewSize().getTopLeft();
  const bool translated = origin != CPoint(0, 0);
  if (translated)
    context->pushTransform(CGraphicsTransform().translate(origin.x, origin.y));

  CRect localUpdate = updateRect;
  localUpdate.bound(getViewSize());
  // For a container at (10, 20), the update area (10, 20, 60, 70) becomes (0, 0, 50, 50).
  localUpdate.offset(-origin.x, -origin.y);

  CRect oldClip;
  context->getClipRect(oldClip);
  CRect newClip = localUpdate;
  // Limited by the clip already in force, so a child cannot draw over what the ancestors cut off.
  newClip.bound(oldClip);
  context->setClipRect(newClip);
  drawBackgroundRect(context, localUpdate);

  CFrame* frame = getFrame();
  CView* focusView = nullptr;
  IFocusDrawing* focusDrawing = nullptr;
  if (frame && frame->focusDrawingEnabled()) {
    CView* candidate = frame->getFocusView();
    // Only a direct child counts, so the ring is drawn once, by the container that holds the focus
    // view itself.
    if (candidate && isChild(candidate, false) && candidate->isVisible() && candidate->wantsFocus()) {
      focusView = candidate;
      focusDrawing = dynamic_cast<IFocusDrawing*>(candidate);
    }
  }

  // The transform applies to the children only; the background above was drawn without it.
  const bool transformed = !transform.isIdentity();
  if (transformed)
    context->pushTransform(transform);
  const CGraphicsTransform inverse = transform.inverse();
  CRect childClip = newClip;
  // Child rectangles are in child coordinates, so clip and update area are mapped back through the
  // inverse before they are compared with them.
  inverse.transform(childClip);
  CRect childUpdate = localUpdate;
  inverse.transform(childUpdate);
  CRect mappedOldClip = oldClip;
  transform.transform(mappedOldClip);

  auto fillFocus = [&](CGraphicsPath* path) {
    // Remembered for notify, which has to invalidate just this area when the focus moves away. An
    // empty path is stored too and tells notify that there is no ring.
    lastDrawnFocus = path->getBoundingBox();
    if (lastDrawnFocus.isEmpty())
      return;
    context->setDrawMode(CDrawMode(kFocusDrawMode));
    context->setFillColor(frame->getFocusColor());
    // The even-odd rule leaves the inside of two nested shapes unpainted, so a ring results and
    // not a filled block.
    context->drawGraphicsPath(path, CDrawContext::kPathFilledEvenOdd);
    lastDrawnFocus.extend(1, 1);
  };

  // Children may change the list while drawing: walk a counted snapshot.
  const ViewList snapshot = children;
  for (const auto& child : snapshot) {
    if (!child->isVisible())
      continue;
    // A ring that belongs underneath is drawn right before its child: it covers the earlier
    // siblings, and the child then covers it.
    if (child == focusView && focusDrawing && !focusDrawing->drawFocusOnTop()) {
      if (CGraphicsPath* path = context->createGraphicsPath()) {
        if (focusDrawing->getFocusPath(*path)) {
          // The ring may reach beyond the child's rectangle, so the clip of the previous child
          // cannot stay in force.
          context->setClipRect(mappedOldClip);
          fillFocus(path);
          // Marks the ring as done, so the block after the loop does not draw it a second time on
          // top.
          focusView = nullptr;
          focusDrawing = nullptr;
        }
        path->forget();
      }
    }
    if (checkUpdateRect(child, childUpdate)) {
      CRect clip = child->getViewSize();
      clip.bound(childClip);
      // The child overlaps the update area but nothing of it is left inside the clip, so there is
      // nothing to draw.
      if (clip.getWidth() == 0 || clip.getHeight() == 0)
        continue;
      context->setClipRect(clip);
      const float globalAlpha = context->getGlobalAlpha();
      // Alpha multiplies down the tree: a child at 0.5 under a context at 0.5 is drawn at 0.25.
      // The old value is put back before the next sibling.
      context->setGlobalAlpha(globalAlpha * child->getAlphaValue());
      child->drawRect(context, clip);
      context->setGlobalAlpha(globalAlpha);
    }
  }

  if (transformed)
    context->popTransform();
  context->setClipRect(mappedOldClip);

  if (focusView) {
    if (CGraphicsPath* path = context->createGraphicsPath()) {
      if (focusDrawing) {
        focusDrawing->getFocusPath(*path);
      } else {
        // Default ring for a view without its own focus path: the visible part of the view as
        // inner edge, and the same rectangle grown by the focus width as outer edge. A width of 2
        // around 0..100 fills -2..0 and 100..102. A fully hidden view adds no rectangle.
        CRect r = focusView->getVisibleViewSize();
        if (!r.isEmpty()) {
          path->addRect(r);
          r.extend(frame->getFocusWidth(), frame->getFocusWidth());
          path->addRect(r);
        }
      }
      fillFocus(path);
      path->forget();
    }
  }

  setDirty(false);
  if (translated)
    context->popTransform();
}

// Also true for a dirty child, which is how a walk over dirty views finds its way down to nested
// ones. CView::isDirty tells the container's own flag apart.
bool CViewContainer::isDirty() const {
  if (CView::isDirty())
    return true;
  const CRect bounds(0, 0, getViewSize().getWidth(), getViewSize().getHeight());
  for (const auto& child : children) {
    if (!child->isDirty() || !child->isVisible())
      continue;
    // Child rectangles are relative to the container's corner, hence the bounds from (0, 0). A
    // dirty child that lies wholly outside them does not count.
    CRect r = child->getViewSize();
    r.bound(bounds);
    if (!r.isEmpty())
      return true;
  }
  return false;
}

// rect is in child coordinates and is mapped with the transform first and the corner second, the
// reverse of toChildSpace. With a corner at (10, 20) and a scale of 2, (5, 5, 15, 15) becomes (10,
// 10, 30, 30) and then (20, 30, 40, 50). What lies outside the container is cut off before the
// parent is asked.
void CViewContainer::invalidRect(const CRect& rect) {
  if (!isVisible())
    return;
  CRect r = rect;
  transform.transform(r);
  r.offset(getViewSize().left, getViewSize().top);
  r.bound(getViewSize());
  if (r.isEmpty())
    return;
  if (CView* parent = getParentView())
    parent->invalidRect(r);
}

// Goes straight to the parent, because getViewSize is already in the parent's coordinates and this
// class's invalidRect would transform and offset it again. kDirty is left alone here; drawRect
// clears it.
void CViewContainer::invalid() {
  if (!isVisible())
    return;
  if (CView* parent = getParentView())
    parent->invalidRect(getViewSize());
}

bool CViewContainer::invalidateDirtyViews() {
  if (!isVisible())
    return true;
  // Asks for the container's own flag only. If it is set, the whole area is requested, which
  // covers the children, so there is no need to descend.
  if (CView::isDirty()) {
    if (CView* parent = getParentView())
      parent->invalidRect(getViewSize());
    return true;
  }
  invalidateDirtyChildren();
  return true;
}

void CViewContainer::invalidateDirtyChildren() {
  const ViewList snapshot = children;
  for (const auto& child : snapshot) {
    // isDirty is virtual: for a nested container it is also true when only something inside is
    // dirty, and the call below then narrows the request down to that part.
    if (!child->isDirty() || !child->isVisible())
      continue;
    if (CViewContainer* container = child->asViewContainer())
      container->invalidateDirtyViews();
    else
      child->invalid();
  }
}

bool CViewContainer::checkUpdateRect(CView* view, const CRect& rect) {
  return view->checkUpdate(rect) && view->isVisible();
}

// rect is in child coordinates. Only direct children are marked, and a nested container is marked
// as a whole.
void CViewContainer::markChildrenDirty(const CRect& rect) {
  for (const auto& child : children)
    if (child->getViewSize().rectOverlap(rect))
      child->setDirty(true);
}

CBaseObject::CMessageResult CViewContainer::notify(CBaseObject* sender, IdStringPtr message) {
  if (message == kMsgNewFocusView) {
    auto* view = dynamic_cast<CView*>(sender);
    CFrame* frame = getFrame();
    if (view && isChild(view, false) && frame && frame->focusDrawingEnabled()) {
      // The ring lies outside the view's rectangle, so the area grows by the focus width on each
      // side.
      CRect r = view->getViewSize();
      r.extend(frame->getFocusWidth(), frame->getFocusWidth());
      invalidRect(r);
    }
  } else if (message == kMsgOldFocusView) {
    // Uses the area stored while drawing rather than the sender's rectangle, since a custom focus
    // path may have another shape. It is then reset, so the same ring is not invalidated twice.
    if (!lastDrawnFocus.isEmpty())
      invalidRect(lastDrawnFocus);
    lastDrawnFocus = CRect();
  }
  // Returned for the focus messages too. Other messages, such as a child's size change, have no
  // effect in this class.
  return kMessageUnknown;
}

// ---- mouse ----

CMouseEventResult CViewContainer::onMouseDown(CPoint& where, const CButtonState& buttons) {
  const CPoint p = toChildSpace(where);
  // Goes from the top child down. The counted copy keeps a child alive even if its own handler
  // removes it.
  const ViewList snapshot = children;
  for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
    CView* child = *it;
    // An earlier child's handler may have taken this one out.
    if (!isChild(child, false))
      continue;
    if (!takesMouse(child) || !child->hitTest(p, buttons))
      continue;
    if (auto* control = dynamic_cast<CControl*>(child); control && control->getListener() &&
                                                         buttons.getButtonState() > 7) {
      // The control's listener may claim the press before the focus moves and before the control
      // sees it. No child then holds the mouse, so later moves and the release are not forwarded.
      if (control->getListener()->controlModifierClicked(control, buttons) != 0)
        return kMouseEventHandled;
    }
    // The focus moves before onMouseDown, so the handler already runs with its view focused.
    if (child->wantsFocus() && getFrame())
      getFrame()->setFocusView(child);
    // onMouseDown can change the point it is given; each child gets a fresh copy, so the next
    // sibling is tested against the original.
    CPoint childPoint = p;
    const CMouseEventResult result = child->onMouseDown(childPoint, buttons);
    if (result != kMouseEventNotImplemented && result != kMouseEventNotHandled) {
      // Only a child still in the list holds the mouse.
      if (result == kMouseEventHandled && isChild(child, false))
        mouseDownView = child;
      return result;
    }
    // An opaque child blocks those below it even if it ignored the press; only a transparent one
    // lets the search go on.
    if (!child->getTransparency())
      return result;
  }
  return kMouseEventNotHandled;
}

CMouseEventResult CViewContainer::onMouseUp(CPoint& where, const CButtonState& buttons) {
  if (!mouseDownView)
    return kMouseEventNotHandled;
  // Goes to the child that took the press, wherever the pointer is now. The extra reference keeps
  // it alive if its handler removes it from the container.
  SharedPointer<CView> view = mouseDownView;
  CPoint p = toChildSpace(where);
  view->onMouseUp(p, buttons);
  mouseDownView = nullptr;
  return kMouseEventHandled;
}

CMouseEventResult CViewContainer::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (!mouseDownView)
    return kMouseEventNotHandled;
  SharedPointer<CView> view = mouseDownView;
  CPoint p = toChildSpace(where);
  const CMouseEventResult result = view->onMouseMoved(p, buttons);
  // Relies on the order of the result values: from kMouseEventNotHandled upwards the child gives
  // up the mouse, and a later onMouseUp no longer reaches it.
  if (result >= kMouseEventNotHandled) {
    mouseDownView = nullptr;
    return kMouseEventNotHandled;
  }
  return kMouseEventHandled;
}

CMouseEventResult CViewContainer::onMouseCancel() {
  if (!mouseDownView)
    return kMouseEventHandled;
  SharedPointer<CView> view = mouseDownView;
  return view->onMouseCancel();
}

// Hands the mouse to another child, or to none with null, and first ends the press of the previous
// holder. A container passes this on with null until the view that really holds the mouse is
// reached.
void CViewContainer::setMouseDownView(CView* view) {
  if (mouseDownView && mouseDownView != view) {
    SharedPointer<CView> holder = mouseDownView;
    if (CViewContainer* container = holder->asViewContainer()) {
      container->setMouseDownView(nullptr);
    } else if (holder->onMouseCancel() == kMouseEventNotImplemented) {
      CPoint p = holder->getViewSize().getTopLeft() - CPoint(10, 10);
      holder->onMouseUp(p, CButtonState());
    }
  }
  mouseDownView = view;
}

bool CViewContainer::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                             const CButtonState& buttons) {
  const CPoint p = toChildSpace(where);
  const ViewList snapshot = children;
  for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
    CView* child = *it;
    if (!takesMouse(child) || !child->getMouseableArea().pointInside(p))
      continue;
    if (child->onWheel(p, axis, distance, buttons))
      return true;
    // As with a press, an opaque child under the pointer ends the search even if it did not use
    // the movement.
    if (!child->getTransparency())
      return false;
  }
  return false;
}

// CView forwards from the axis form to this one, here it is the reverse. The two overrides belong
// together: without the one above, the calls would go back and forth without end.
bool CViewContainer::onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) {
  return onWheel(where, kMouseWheelAxisY, distance, buttons);
}

// ---- drag ----

namespace {
// Not a deep search: each container picks among its direct children, and a nested container
// repeats this for its own.
constexpr uint32_t kContainerDropSearch = kSearchMouseEnabled | kSearchIncludeContainers;
}

void CViewContainer::onDragEnter(IDataPackage* drag, const CPoint& where) {
  const CPoint p = toChildSpace(where);
  // A target left over from an earlier enter gets its leave before a new one is chosen, so enter
  // and leave stay paired.
  if (dropTarget)
    SharedPointer<CView>(dropTarget)->onDragLeave(drag, p);
  // getViewAt converts the point itself and so needs where; the children get the converted p.
  dropTarget = getViewAt(where, kContainerDropSearch);
  if (dropTarget)
    SharedPointer<CView>(dropTarget)->onDragEnter(drag, p);
}

void CViewContainer::onDragMove(IDataPackage* drag, const CPoint& where) {
  const CPoint p = toChildSpace(where);
  CView* view = getViewAt(where, kContainerDropSearch);
  // A change of target sends a leave and an enter but no move; the new target gets its first
  // onDragMove with the next event.
  if (view != dropTarget) {
    if (dropTarget)
      SharedPointer<CView>(dropTarget)->onDragLeave(drag, p);
    dropTarget = view;
    if (dropTarget)
      SharedPointer<CView>(dropTarget)->onDragEnter(drag, p);
  } else if (dropTarget) {
    SharedPointer<CView>(dropTarget)->onDragMove(drag, p);
  }
}

void CViewContainer::onDragLeave(IDataPackage* drag, const CPoint& where) {
  const CPoint p = toChildSpace(where);
  if (dropTarget)
    SharedPointer<CView>(dropTarget)->onDragLeave(drag, p);
  dropTarget = nullptr;
}

bool CViewContainer::onDrop(IDataPackage* drag, const CPoint& where) {
  const CPoint p = toChildSpace(where);
  CView* view = getViewAt(where, kContainerDropSearch);
  // The drop may land on another child than the last move did. The old target is left, and the new
  // one receives onDrop without an onDragEnter before it.
  if (view != dropTarget) {
    if (dropTarget)
      SharedPointer<CView>(dropTarget)->onDragLeave(drag, p);
    dropTarget = view;
  }
  if (!dropTarget)
    return false;
  SharedPointer<CView> target = dropTarget;
  const bool result = target->onDrop(drag, p);
  // Sent after the drop as well, so a target can undo its highlighting in onDragLeave alone.
  target->onDragLeave(drag, p);
  dropTarget = nullptr;
  return result;
}

// ---- size ----

void CViewContainer::setViewSize(const CRect& rect, bool invalidate) {
  if (rect == getViewSize())
    return;
  // Read before the base call, which replaces the rectangle. If only the position changed, both
  // differences are 0 and the children stay as they are.
  const CCoord oldWidth = getViewSize().getWidth();
  const CCoord oldHeight = getViewSize().getHeight();
  CView::setViewSize(rect, invalidate);

  if (getAutosizingEnabled()) {
    const CCoord dw = rect.getWidth() - oldWidth;
    const CCoord dh = rect.getHeight() - oldHeight;
    // A change of size is a vector: the transform's offset does not apply to it.
    const CGraphicsTransform inv = transform.inverse();
    // Children live in transformed coordinates: with a scale of 2, m11 of the inverse is 0.5, and
    // 20 more units of width give the children 10.
    const CCoord widthDelta = dw * inv.m11 + dh * inv.m12;
    const CCoord heightDelta = dw * inv.m21 + dh * inv.m22;
    if (widthDelta != 0 || heightDelta != 0) {
      const uint32_t ownFlags = getAutosizeFlags();
      // Used as a divisor only inside the loop, which does not run without children.
      const CCoord n = static_cast<CCoord>(children.size());
      const ViewList snapshot = children;
      std::size_t i = 0;
      for (const auto& child : snapshot) {
        const uint32_t childFlags = child->getAutosizeFlags();
        CRect r = child->getViewSize();
        CRect mouse = child->getMouseableArea();
        // Applies each change to the view rectangle and the mouseable area alike, so the two keep
        // their relation to each other.
        auto both = [&](auto&& change) {
          change(r);
          change(mouse);
        };
        // Columns share the change equally, whatever the children's own flags say. With three
        // children and 30 more units, each grows by 10 and they shift by 0, 10 and 20, so they
        // stay side by side.
        if (ownFlags & kAutosizeColumn) {
          const CCoord share = widthDelta / n;
          both([&](CRect& x) {
            if (i > 0)
              x.offset(static_cast<CCoord>(i) * share, 0);
            x.right += share;
          });
        } else if (widthDelta != 0 && (childFlags & kAutosizeRight)) {
          // The right edge follows the container; the left one moves along unless it is pinned.
          // With 20 more units, a child at 10..50 goes to 30..70, or to 10..70 with kAutosizeLeft.
          both([&](CRect& x) {
            x.right += widthDelta;
            if (!(childFlags & kAutosizeLeft))
              x.left += widthDelta;
          });
        }
        if (ownFlags & kAutosizeRow) {
          const CCoord share = heightDelta / n;
          both([&](CRect& x) {
            if (i > 0)
              x.offset(0, static_cast<CCoord>(i) * share);
            x.bottom += share;
          });
        } else if (heightDelta != 0 && (childFlags & kAutosizeBottom)) {
          both([&](CRect& x) {
            x.bottom += heightDelta;
            if (!(childFlags & kAutosizeTop))
              x.top += heightDelta;
          });
        }
        // Setting the size of a nested container runs this same method on it, so the change
        // travels down the tree.
        if (r != child->getViewSize()) {
          child->setViewSize(r, true);
          child->setMouseableArea(mouse);
        }
        ++i;
      }
    }
  }
  // Also called when autosizing is off, so children that lay themselves out still learn of the new
  // size.
  parentSizeChanged();
}

void CViewContainer::parentSizeChanged() {
  const ViewList snapshot = children;
  for (const auto& child : snapshot)
    child->parentSizeChanged();
}

// Takes off one corner per level: (30, 40) in a container at (10, 20) becomes (20, 20), then the
// parent continues. Only offsets count here; getGlobalTransform is the route that includes
// transforms.
CPoint& CViewContainer::frameToLocal(CPoint& point) const {
  point -= getViewSize().getTopLeft();
  return getParentView() ? getParentView()->frameToLocal(point) : point;
}

CPoint& CViewContainer::localToFrame(CPoint& point) const {
  point += getViewSize().getTopLeft();
  return getParentView() ? getParentView()->localToFrame(point) : point;
}

bool CViewContainer::sizeToFit() {
  // In a column or row layout the children get their size from the container, so it cannot be
  // derived from them.
  if (getAutosizeFlags() & (kAutosizeColumn | kAutosizeRow))
    return false;
  // Starts inside out, so the first visible child sets all four edges.
  CRect bounds(std::numeric_limits<CCoord>::max(), std::numeric_limits<CCoord>::max(),
               std::numeric_limits<CCoord>::lowest(), std::numeric_limits<CCoord>::lowest());
  bool any = false;
  for (const auto& child : children) {
    if (!child->isVisible())
      continue;
    any = true;
    const CRect& r = child->getViewSize();
    bounds.left = std::min(bounds.left, r.left);
    bounds.top = std::min(bounds.top, r.top);
    bounds.right = std::max(bounds.right, r.right);
    bounds.bottom = std::max(bounds.bottom, r.bottom);
  }
  if (!any)
    return false;
  CRect r = getViewSize();
  // Repeats the left and top margins on the opposite sides: children spanning 10..90 give a width
  // of 100.
  r.right = r.left + bounds.right + bounds.left;
  r.bottom = r.top + bounds.bottom + bounds.top;
  setViewSize(r, true);
  setMouseableArea(r);
  return true;
}

// Moves rect into the parent's coordinates, cuts it at each level and moves the rest back. Without
// a transform, in a container at (10, 10, 60, 60), the rectangle (40, 0, 80, 20) becomes (50, 10,
// 90, 30), is cut to (50, 10, 60, 30) and returns as (40, 0, 50, 20).
CRect CViewContainer::getVisibleSize(const CRect& rect) const {
  CRect area = getViewSize();
  transform.inverse().transform(area);
  CRect result = rect;
  result.offset(area.left, area.top);
  result.bound(area);
  if (getFrame() != this) {
    if (const CView* parent = getParentView(); parent && parent->asViewContainer())
      result = parent->asViewContainer()->getVisibleSize(result);
  }
  result.offset(-area.left, -area.top);
  return result;
}

// ---- tree ----

bool CViewContainer::attached(CView* parent) {
  if (isAttached())
    return false;
  setParentFrame(parent ? parent->getFrame() : nullptr);
  if (!CView::attached(parent))
    return false;
  // The children follow once the container is linked, because each takes its frame from its
  // parent.
  const ViewList snapshot = children;
  for (const auto& child : snapshot)
    child->attached(this);
  return true;
}

bool CViewContainer::removed(CView* parent) {
  if (!isAttached())
    return false;
  // The reverse of attached: the children leave first, while this container still has its parent
  // and frame.
  const ViewList snapshot = children;
  for (const auto& child : snapshot)
    child->removed(this);
  return CView::removed(parent);
}

// Gives the focus to the next view after oldFocus, or to the first suitable one if that is null.
// False means that nothing was found here, so the caller can go on elsewhere.
bool CViewContainer::advanceNextFocusView(CView* oldFocus, bool reverse) {
  CFrame* frame = getFrame();
  if (!frame)
    return false;
  const ViewList snapshot = children;
  std::vector<CView*> order;
  for (const auto& child : snapshot)
    order.push_back(child);
  // Reversing the list lets one forward loop serve both directions: with three children and the
  // focus on the second, the reversed order continues with the first.
  if (reverse)
    std::reverse(order.begin(), order.end());
  auto start = order.begin();
  if (oldFocus) {
    auto it = std::find(order.begin(), order.end(), oldFocus);
    // An oldFocus that is not a direct child leaves nothing to search, so the result is false.
    start = it == order.end() ? order.end() : it + 1;
  }
  for (auto it = start; it != order.end(); ++it) {
    CView* child = *it;
    if (child->wantsFocus() && child->getMouseEnabled() && child->isVisible()) {
      frame->setFocusView(child);
      return true;
    }
    // A nested container starts from its own first view in the chosen direction, so it gets null
    // instead of oldFocus.
    if (CViewContainer* container = child->asViewContainer();
        container && container->advanceNextFocusView(nullptr, reverse))
      return true;
  }
  return false;
}

// The depth is raised for each nested call and lowered again at its end, so each level is indented
// by one more tab and the next dump starts from the same value.
void CViewContainer::dumpHierarchy() {
  ++gDumpDepth;
  const ViewList snapshot = children;
  for (const auto& child : snapshot) {
    for (int32_t i = 0; i < gDumpDepth; ++i)
      printDebugMessage("\t");
    child->dumpInfo();
    printDebugMessage("\n");
    if (CViewContainer* container = child->asViewContainer())
      container->dumpHierarchy();
  }
  --gDumpDepth;
}

}  // namespace QPNGUI
