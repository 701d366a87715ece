// How a frame routes the input of its window: mouse, wheel, keys and drags, the views under
// the mouse, the modal view and the keyboard focus.
#include <algorithm>

#include "cframe.h"
#include "cframeimpl.h"
#include "qpnguidebug.h"

namespace QPNGUI {

namespace {

// Leaves bits 4 to 7 of a button state, so 0x21 becomes 0x20. Used where a view must see the
// modifiers but no pressed button.
constexpr uint32_t kModifierMask = 0xF0;
// The deep search yields the innermost view, and containers count as hits, so a container's bare
// background can also be under the mouse.
constexpr uint32_t kMouseViewSearch = kSearchDeep | kSearchMouseEnabled | kSearchIncludeContainers;
// Without the deep flag the drop target is a direct child of the frame, or the modal view itself,
// and not a view nested further down.
constexpr uint32_t kFrameDropSearch = kSearchMouseEnabled | kSearchIncludeContainers;

CPoint localPoint(const CView* view, const CPoint& where) {
  CPoint p = where;
  view->frameToLocal(p);
  return p;
}

}  // namespace

// With a pure zoom of 2, window point (110, 220) becomes (55, 110).
CPoint CFrame::toContent(const CPoint& where) const {
  CPoint p = where;
  return getTransform().inverse().transform(p);
}

// With the frame's corner at (10, 20) and a zoom of 2, window point (110, 220) first becomes (100,
// 200) and then (50, 100).
CPoint CFrame::toDragPoint(const CPoint& where) const {
  CPoint p = where - getViewSize().getTopLeft();
  return getTransform().inverse().transform(p);
}

// ---- mouse ----

CMouseEventResult CFrame::onMouseDown(CPoint& where, const CButtonState& buttons) {
  Impl& d = *pImpl;
  const CPoint p = toContent(where);
  // A new press drops any capture left from an earlier one, before anyone can claim this press.
  setMouseDownView(nullptr);
  if (d.tooltips)
    d.tooltips->onMouseDown(p);
  if (!d.mouseObservers.empty()) {
    CMouseEventResult result = kMouseEventNotHandled;
    // Each observer is told even after one has handled the press; a single handled answer is
    // enough to keep the press from the views.
    d.mouseObservers.forEach([&](IMouseObserver* o) {
      if (o->onMouseDown(this, p, buttons) == kMouseEventHandled)
        result = kMouseEventHandled;
    });
    if (result != kMouseEventNotHandled)
      return result;
  }
  if (d.modalView) {
    SharedPointer<CView> modal = d.modalView;
    if (modal->isVisible() && modal->getMouseEnabled() && modal->hitTest(p, buttons)) {
      CPoint mp = p;
      if (modal->onMouseDown(mp, buttons) == kMouseEventHandled) {
        setMouseDownView(modal);
        return kMouseEventHandled;
      }
    }
    // A press that misses the modal view, or that it does not handle, ends here, so the content
    // behind it never reacts.
    return kMouseEventNotHandled;
  }
  return CViewContainer::onMouseDown(where, buttons);
}

CMouseEventResult CFrame::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  Impl& d = *pImpl;
  const CPoint p = toContent(where);
  if (d.tooltips)
    d.tooltips->onMouseMoved(p);
  // Runs before the observers and views get the move, so enter and exit events happen even when an
  // observer takes the move and ends the routing.
  checkMouseViews(where, buttons);
  if (!d.mouseObservers.empty()) {
    CMouseEventResult result = kMouseEventNotHandled;
    d.mouseObservers.forEach([&](IMouseObserver* o) {
      if (o->onMouseMoved(this, p, buttons) == kMouseEventHandled)
        result = kMouseEventHandled;
    });
    if (result != kMouseEventNotHandled)
      return result;
  }
  CMouseEventResult result;
  if (d.modalView) {
    SharedPointer<CView> modal = d.modalView;
    // Unlike a press, a move goes to the modal view without a hit test, so it also hears of moves
    // outside its bounds.
    CPoint mp = p;
    result = modal->onMouseMoved(mp, buttons);
  } else {
    result = CViewContainer::onMouseMoved(where, buttons);
  }
  if (result == kMouseEventNotHandled) {
    // Offer the move to the views under the mouse, innermost first.
    const CButtonState modifiers(buttons.getButtonState() & kModifierMask);
    // A copy that holds its views: a handler may change the list or release a view while this loop
    // still walks it.
    const std::vector<SharedPointer<CView>> views = d.mouseViews;
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
      // The point is converted with the parent's frameToLocal, because a view gets mouse points in
      // its parent's coordinates. A view without a parent gets the content point.
      CPoint lp = p;
      if (CView* parent = (*it)->getParentView())
        parent->frameToLocal(lp);
      result = (*it)->onMouseMoved(lp, modifiers);
      if (result == kMouseEventHandled)
        break;
    }
  }
  return result;
}

CMouseEventResult CFrame::onMouseUp(CPoint& where, const CButtonState& buttons) {
  const CMouseEventResult result = CViewContainer::onMouseUp(where, buttons);
  // checkMouseViews does nothing while a view holds the mouse, so it has to follow the base
  // class's handling of the release. It then catches up with whatever the pointer crossed during
  // the drag.
  checkMouseViews(where, CButtonState(buttons.getButtonState() & kModifierMask));
  return result;
}

CMouseEventResult CFrame::onMouseExited(CPoint& where, const CButtonState& buttons) {
  // During a drag the pointer may leave the window while the pressed view still holds the mouse,
  // so the mouse views and tooltip stay as they are.
  if (getMouseDownView())
    return kMouseEventHandled;
  clearMouseViews(where, buttons, true);
  if (pImpl->tooltips)
    pImpl->tooltips->hideTooltip();
  return kMouseEventHandled;
}

bool CFrame::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                     const CButtonState& buttons) {
  if (getMouseDownView())
    return false;
  const bool result = CViewContainer::onWheel(where, axis, distance, buttons);
  // Scrolling can move other content under a pointer that stands still, so the views under it are
  // looked up again.
  checkMouseViews(where, buttons);
  return result;
}

bool CFrame::onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) {
  return onWheel(where, kMouseWheelAxisY, distance, buttons);
}

// ---- views under the mouse ----

void CFrame::callMouseObserverMouseEntered(CView* view) {
  pImpl->mouseObservers.forEach([&](IMouseObserver* o) { o->onMouseEntered(view, this); });
}

void CFrame::callMouseObserverMouseExited(CView* view) {
  pImpl->mouseObservers.forEach([&](IMouseObserver* o) { o->onMouseExited(view, this); });
}

// The returned pointers hold no reference. A caller that runs handlers while walking them must
// keep the views alive itself.
std::vector<CView*> CFrame::getMouseViews() const {
  std::vector<CView*> views;
  for (const auto& v : pImpl->mouseViews)
    views.push_back(v);
  return views;
}

// Keeps mouseViews as a path, outermost first, with each entry inside the one before it; the frame
// itself is not listed. Say the path is A, B, b, and the pointer moves to leaf d in container D,
// also in A. b exits, then B, since it does not contain d. A contains d and stays without any
// event. D and d are appended, then entered in that order.
void CFrame::checkMouseViews(const CPoint& where, const CButtonState& buttons) {
  Impl& d = *pImpl;
  if (getMouseDownView())
    return;
  // Held while exit handlers run: one of them may take the view out of the tree.
  const SharedPointer<CView> v = getViewAt(where, kMouseViewSearch);
  CView* c = d.mouseViews.empty() ? nullptr : d.mouseViews.back().get();
  if (v.get() == c)
    return;
  if (d.tooltips) {
    if (c)
      d.tooltips->onMouseExited(c);
    if (v && v.get() != this)
      d.tooltips->onMouseEntered(v);
  }
  // Nothing but the frame is under the pointer, so the whole path exits.
  if (!v || v.get() == this) {
    clearMouseViews(where, buttons, true);
    return;
  }
  auto exitView = [&](const SharedPointer<CView>& view) {
    CPoint lp = localPoint(view, where);
    view->onMouseExited(lp, buttons);
    callMouseObserverMouseExited(view);
  };
  // A view that is no container cannot hold v, so it leaves first. It is erased by value
  // afterwards because its exit handler may already have changed the list; if it is gone, the
  // erase does nothing.
  if (c && !c->asViewContainer()) {
    const SharedPointer<CView> inner = c;
    exitView(inner);
    std::erase(d.mouseViews, inner);
  }
  while (!d.mouseViews.empty()) {
    const SharedPointer<CView> entry = d.mouseViews.back();
    // The pointer went from an inner view back to a container already on the path, which was
    // entered before and gets no second enter event.
    if (entry == v)
      return;
    if (CViewContainer* container = entry->asViewContainer(); container && container->isChild(v, true))
      break;
    // Popped before its handlers run, so they see a list without it, and the next round reads the
    // end of the list afresh.
    d.mouseViews.pop_back();
    exitView(entry);
  }
  // The views from below the innermost remaining container (or the frame) down to v.
  CView* top = d.mouseViews.empty() ? this : d.mouseViews.back().get();
  std::vector<SharedPointer<CView>> added;
  // The walk goes outwards from v, so inserting at the front gives the outermost-first order.
  for (CView* p = v; p && p != top && p != this; p = p->getParentView())
    added.insert(added.begin(), SharedPointer<CView>(p));
  // The whole path is in place before the first enter handler runs. The handlers may change
  // mouseViews, which is why the loop below walks added instead.
  for (const auto& view : added)
    d.mouseViews.push_back(view);
  for (const auto& view : added) {
    CPoint lp = localPoint(view, where);
    view->onMouseEntered(lp, buttons);
    callMouseObserverMouseEntered(view);
  }
}

void CFrame::clearMouseViews(const CPoint& where, const CButtonState& buttons, bool callMouseExit) {
  Impl& d = *pImpl;
  std::vector<SharedPointer<CView>> views;
  // The list is emptied before any handler runs, so a nested call finds nothing and no view exits
  // twice.
  views.swap(d.mouseViews);
  for (auto it = views.rbegin(); it != views.rend(); ++it) {
    const SharedPointer<CView>& view = *it;
    // Without callMouseExit only the view's own event is skipped; the tooltips and observers are
    // still told.
    if (callMouseExit) {
      CPoint lp = localPoint(view, where);
      view->onMouseExited(lp, buttons);
    }
    if (d.tooltips && d.tooltips->getCurrentView() == view.get())
      d.tooltips->onMouseExited(view);
    callMouseObserverMouseExited(view);
  }
}

void CFrame::removeFromMouseViews(CView* view) {
  Impl& d = *pImpl;
  auto it = std::find(d.mouseViews.begin(), d.mouseViews.end(), view);
  if (it == d.mouseViews.end())
    return;
  // The view and every view inside it; they get no exit event.
  std::vector<SharedPointer<CView>> gone(std::make_move_iterator(it), std::make_move_iterator(d.mouseViews.end()));
  // Because entries are nested in order, everything after the view lies inside it: removing B from
  // A, B, C drops B and C and keeps A. The erase comes before the notifications, so observers see
  // the shortened list.
  d.mouseViews.erase(it, d.mouseViews.end());
  for (const auto& entry : gone) {
    if (d.tooltips && d.tooltips->getCurrentView() == entry.get())
      d.tooltips->onMouseExited(entry);
    callMouseObserverMouseExited(entry);
  }
}

// ---- modal view ----

CView* CFrame::getViewAt(const CPoint& where, uint32_t options) const {
  // With a modal view set, only it and its contents can be found. Mouse tracking and drop targets
  // search through here, so they are confined as well.
  CView* modal = getModalView();
  if (!modal)
    return CViewContainer::getViewAt(where, options);
  const CPoint p = toContent(where);
  if (!modal->getViewSize().pointInside(p))
    return nullptr;
  if (options & kSearchDeep) {
    if (const CViewContainer* container = modal->asViewContainer())
      return container->getViewAt(p, options);
  }
  return modal;
}

CViewContainer* CFrame::getContainerAt(const CPoint& where, uint32_t options) const {
  CView* modal = getModalView();
  if (!modal)
    return CViewContainer::getContainerAt(where, options);
  const CPoint p = toContent(where);
  // A modal view that is no container gives null even for a point inside it.
  CViewContainer* container = modal->asViewContainer();
  if (!modal->getViewSize().pointInside(p) || !container)
    return nullptr;
  if (options & kSearchDeep)
    return container->getContainerAt(p, options);
  return container;
}

bool CFrame::hitTestSubViews(const CPoint& where, const CButtonState& buttons) {
  CView* modal = getModalView();
  if (!modal)
    return CViewContainer::hitTestSubViews(where, buttons);
  const CPoint p = toContent(where);
  if (!modal->isVisible() || !modal->getMouseEnabled() || !modal->hitTest(p, buttons))
    return false;
  if (CViewContainer* container = modal->asViewContainer())
    return container->hitTestSubViews(p, buttons);
  // A modal view without subviews counts as the hit itself.
  return true;
}

// ---- keys ----

int32_t CFrame::keyboardHooksOnKeyDown(const KeyCode& key) {
  int32_t result = -1;
  // A frame without its data answers as if no hook were registered.
  if (!pImpl)
    return result;
  pImpl->keyboardHooks.forEachReverseUntil([&](IKeyboardHook* hook) {
    result = hook->onKeyDown(key, this);
    return result > 0;
  });
  return result;
}

int32_t CFrame::onKeyDown(KeyCode& keyCode) {
  Impl& d = *pImpl;
  // The key goes to the hooks, the focus view, its parents from the inside out, the modal view,
  // and last to Tab handling. The first answer other than -1 from one of these stages ends the
  // search.
  int32_t result = keyboardHooksOnKeyDown(keyCode);
  if (result != -1)
    return result;
  if (d.focusView) {
    SharedPointer<CView> focus = d.focusView;
    // A view with its mouse input disabled gets no keys either, but its parents are still asked.
    if (focus->getMouseEnabled())
      result = focus->onKeyDown(keyCode);
    for (CView* p = focus->getParentView(); result == -1 && p && p != this; p = p->getParentView())
      if (p->getMouseEnabled())
        result = p->onKeyDown(keyCode);
    if (result != -1)
      return result;
  }
  if (d.modalView) {
    SharedPointer<CView> modal = d.modalView;
    result = modal->onKeyDown(keyCode);
    if (result != -1)
      return result;
  }
  // Tab moves the focus only when nobody above wanted the key, so a view can use Tab for itself.
  if (keyCode.virt == VKEY_TAB)
    return advanceNextFocusView(d.focusView, (keyCode.modifier & MODIFIER_SHIFT) != 0) ? 1 : -1;
  return -1;
}

int32_t CFrame::onKeyUp(KeyCode& keyCode) {
  Impl& d = *pImpl;
  // Same route as onKeyDown, but without a Tab step, since the focus has already moved on the
  // press.
  int32_t result = -1;
  d.keyboardHooks.forEachReverseUntil([&](IKeyboardHook* hook) {
    result = hook->onKeyUp(keyCode, this);
    return result > 0;
  });
  if (result != -1)
    return result;
  if (d.focusView) {
    SharedPointer<CView> focus = d.focusView;
    if (focus->getMouseEnabled())
      result = focus->onKeyUp(keyCode);
    for (CView* p = focus->getParentView(); result == -1 && p && p != this; p = p->getParentView())
      if (p->getMouseEnabled())
        result = p->onKeyUp(keyCode);
    if (result != -1)
      return result;
  }
  if (d.modalView) {
    SharedPointer<CView> modal = d.modalView;
    result = modal->onKeyUp(keyCode);
  }
  return result;
}

// ---- focus ----

bool CFrame::advanceNextFocusView(CView* oldFocus, bool reverse) {
  Impl& d = *pImpl;
  if (CView* modal = d.modalView) {
    CViewContainer* modalContainer = modal->asViewContainer();
    // A modal view that is no container is the sole candidate: it takes the focus once, and a
    // further step reports false.
    if (!modalContainer) {
      if (oldFocus == modal)
        return false;
      setFocusView(modal);
      return true;
    }
    if (oldFocus && modalContainer->isChild(oldFocus, true)) {
      CView* child = oldFocus;
      CView* parent = oldFocus->getParentView();
      if (!parent)
        return false;
      // Each container on the way out is asked for the view after the branch just left. For field
      // f in group g of the modal view, g looks beyond f, then the modal view looks beyond g.
      for (; parent && parent != modal; child = parent, parent = parent->getParentView()) {
        if (CViewContainer* c = parent->asViewContainer(); c && c->advanceNextFocusView(child, reverse))
          return true;
      }
      if (modalContainer->advanceNextFocusView(child, reverse))
        return true;
    }
    // Starts over within the modal view, so the focus wraps around instead of leaving it. This
    // also covers an old focus that is null or outside it.
    return modalContainer->advanceNextFocusView(nullptr, reverse);
  }

  if (!oldFocus) {
    oldFocus = d.focusView;
    if (!oldFocus)
      return CViewContainer::advanceNextFocusView(nullptr, reverse);
  }
  if (isChild(oldFocus, false)) {
    if (CViewContainer::advanceNextFocusView(oldFocus, reverse))
      return true;
    // At the end of the ring the focus is dropped and false returned, so the Tab key counts as
    // unused and the next one starts from the beginning.
    setFocusView(nullptr);
    return false;
  }
  // For f in g in h, with h directly in the frame, g looks beyond f, h beyond g, and finally the
  // frame beyond h.
  CView* child = oldFocus;
  for (CView* parent = oldFocus->getParentView(); parent && parent != this;
       child = parent, parent = parent->getParentView()) {
    if (CViewContainer* c = parent->asViewContainer(); c && c->advanceNextFocusView(child, reverse))
      return true;
  }
  return CViewContainer::advanceNextFocusView(child, reverse);
}

void CFrame::onActivate(bool state) {
  Impl& d = *pImpl;
  if (d.active == state)
    return;
  if (state) {
    // Must be set before setFocusView, which in an inactive frame would just note the view instead
    // of focusing it.
    d.active = true;
    if (d.pendingFocusView) {
      CView* pending = d.pendingFocusView;
      d.pendingFocusView = nullptr;
      setFocusView(pending);
    } else {
      advanceNextFocusView(nullptr, false);
    }
  } else {
    if (d.tooltips)
      d.tooltips->hideTooltip();
    // The order matters: the focus is saved first, then cleared while the frame still counts as
    // active. Clearing it after active is false would overwrite the saved view with null.
    d.pendingFocusView = d.focusView;
    setFocusView(nullptr);
    d.active = false;
  }
}

// ---- platform callbacks ----

CMouseEventResult CFrame::platformOnMouseDown(CPoint& where, const CButtonState& buttons) {
  // Each platform callback opens such a scope first. The result is computed before the scope ends,
  // so queued work and the collected invalidations follow the handlers but precede the return to
  // the window.
  EventScope scope(this);
  return onMouseDown(where, buttons);
}

CMouseEventResult CFrame::platformOnMouseMoved(CPoint& where, const CButtonState& buttons) {
  EventScope scope(this);
  return onMouseMoved(where, buttons);
}

CMouseEventResult CFrame::platformOnMouseUp(CPoint& where, const CButtonState& buttons) {
  EventScope scope(this);
  return onMouseUp(where, buttons);
}

CMouseEventResult CFrame::platformOnMouseExited(CPoint& where, const CButtonState& buttons) {
  EventScope scope(this);
  onMouseExited(where, buttons);
  return kMouseEventHandled;
}

bool CFrame::platformOnMouseWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                                  const CButtonState& buttons) {
  EventScope scope(this);
  return onWheel(where, axis, distance, buttons);
}

bool CFrame::platformOnDrop(IDataPackage* drag, const CPoint& where) {
  EventScope scope(this);
  const CPoint p = toDragPoint(where);
  CView* view = getViewAt(where, kFrameDropSearch);
  // The drop may land on another view than the last drag event did, so the old target is told that
  // the drag has left it.
  if (view != getDropTarget()) {
    if (CView* old = getDropTarget())
      SharedPointer<CView>(old)->onDragLeave(drag, p);
    setDropTarget(view);
  }
  CView* target = getDropTarget();
  if (!target)
    return false;
  // Held because onDrop may take the view out of the tree, and it is still called once more below.
  SharedPointer<CView> keep = target;
  const bool result = keep->onDrop(drag, p);
  // The target gets onDragLeave after a drop too, accepted or not, so it can end its drag feedback
  // there.
  keep->onDragLeave(drag, p);
  setDropTarget(nullptr);
  return result;
}

void CFrame::platformOnDragEnter(IDataPackage* drag, const CPoint& where) {
  EventScope scope(this);
  const CPoint p = toDragPoint(where);
  // A target still set from an earlier drag gets its leave before the new one is looked up.
  if (CView* old = getDropTarget())
    SharedPointer<CView>(old)->onDragLeave(drag, p);
  setDropTarget(getViewAt(where, kFrameDropSearch));
  if (CView* target = getDropTarget())
    SharedPointer<CView>(target)->onDragEnter(drag, p);
}

void CFrame::platformOnDragLeave(IDataPackage* drag, const CPoint& where) {
  EventScope scope(this);
  const CPoint p = toDragPoint(where);
  if (CView* target = getDropTarget())
    SharedPointer<CView>(target)->onDragLeave(drag, p);
  setDropTarget(nullptr);
}

void CFrame::platformOnDragMove(IDataPackage* drag, const CPoint& where) {
  EventScope scope(this);
  CViewContainer::onDragMove(drag, where);
}

bool CFrame::platformOnKeyDown(KeyCode& keyCode) {
  EventScope scope(this);
  // Only 1 tells the window that the key was used. A hook's 0 stops the key short of the views,
  // yet it is reported as unused.
  return onKeyDown(keyCode) == 1;
}

bool CFrame::platformOnKeyUp(KeyCode& keyCode) {
  EventScope scope(this);
  return onKeyUp(keyCode) == 1;
}

}  // namespace QPNGUI
