/*
 * Runs the root of a view tree: it ties the views to a platform window and keeps focus, modal
 * view, observers and deferred work in an Impl that copies of a frame share. Invalid rectangles go
 * to the window directly or through the attached collector, which merges them and passes them on
 * in batches. An event scope marks event handling, holds such a collector and runs the deferred
 * functions when it ends. open creates the window before the children are attached; close and
 * beforeDelete take the views out before they let the window go.
 */
#include "cframe.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cdrawcontext.h"
#include "cframeimpl.h"
#include "kitmessages.h"
#include "platform/iplatformfactory.h"
#include "qpnguidebug.h"

namespace QPNGUI {

namespace {

constexpr const char* kFrameFile = "wmq/qpn3/library/sdk369/qpngui4/qpngui/lib/cframe";
// Stands for the time while there is no window. If both readings are this value their difference
// is 0 and no timed flush happens; once a window exists, a first reading of 5000 gives 5001.
constexpr uint32_t kNoTicks = 0xFFFFFFFFu;

int32_t gDefaultKnobMode = 0;
// One focus change at a time in the whole process.
bool gInFocusChange = false;

// Rectangles intersected with raised edges, never inverted.
CRect intersect(const CRect& a, const CRect& b) {
  CRect r = a;
  return r.bound(b);
}

// Cutting inner by outer leaves it unchanged exactly when it lies inside; equal rectangles count
// as within.
bool within(const CRect& inner, const CRect& outer) { return intersect(inner, outer) == inner; }

}  // namespace

// ---- event scope and invalid rectangles ----

CFrame::EventScope::EventScope(CFrame* f) : frame(f), data(f->pImpl), savedInEvent(data->inEventProcessing) {
  // The previous value was saved first so that scopes can nest: an inner scope puts back true, the
  // outermost one false.
  data->inEventProcessing = true;
  collector = std::make_unique<CollectInvalidRects>(f);
}

CFrame::EventScope::~EventScope() {
  // The collector goes first, so its rectangles are flushed while the frame still counts as
  // processing an event. The queued functions run after the flag is restored.
  collector.reset();
  if (!data->inEventProcessing)
    reportAssertion(kFrameFile, "85");
  data->inEventProcessing = savedInEvent;
  std::deque<std::function<void()>> work;
  // The queue is emptied before the first function runs, so a function that opens another scope
  // can queue work without disturbing this loop. An inner scope takes the whole queue, including
  // work queued by the outer one.
  work.swap(data->postEventQueue);
  for (auto& f : work)
    f();
}

CFrame::CollectInvalidRects::CollectInvalidRects(CFrame* f)
    : frame(f), lastTicks(f->getPlatformFrame() ? getPlatformTicks() : kNoTicks) {
  // A collector attached earlier is flushed and loses its place to this one.
  f->setCollectInvalidRects(this);
}

CFrame::CollectInvalidRects::~CollectInvalidRects() {
  flush();
  // A newer collector may have taken the place, and pImpl may be gone if the frame was torn down
  // meanwhile. The slot becomes empty rather than returning to an earlier collector, so later
  // rectangles go straight to the window.
  if (frame->pImpl && frame->pImpl->collectInvalidRects == this)
    frame->pImpl->collectInvalidRects = nullptr;
}

void CFrame::CollectInvalidRects::addRect(const CRect& rect) {
  bool store = true;
  for (auto it = invalidRects.begin(); it != invalidRects.end(); ++it) {
    // A rectangle already covered adds nothing. With (0,0,50,50) stored, (10,10,20,20) is dropped;
    // in the opposite order the larger one replaces the smaller.
    if (within(rect, *it)) {
      store = false;
      break;
    }
    if (within(*it, rect)) {
      // The erase invalidates the iterator, so the loop has to stop here. Further stored
      // rectangles inside rect may remain and just cost an extra invalidation.
      invalidRects.erase(it);
      break;
    }
  }
  if (store)
    invalidRects.push_back(rect);
  const uint32_t now = frame->getPlatformFrame() ? getPlatformTicks() : kNoTicks;
  // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32.
  // The check runs only when a rectangle is added; there is no timer behind it.
  if (static_cast<uint32_t>(now - lastTicks) > kCollectFlushInterval) {
    flush();
    lastTicks = now;
  }
}

void CFrame::CollectInvalidRects::flush() {
  if (invalidRects.empty())
    return;
  IPlatformFrame* platformFrame = frame->getPlatformFrame();
  if (frame->isVisible() && platformFrame)
    for (const CRect& r : invalidRects)
      platformFrame->invalidRect(r);
  // The list is cleared for a hidden frame or one without a window too, so those rectangles are
  // dropped, not kept for later.
  invalidRects.clear();
}

CFrame::CollectInvalidRects* CFrame::getCollectInvalidRects() const { return pImpl->collectInvalidRects; }

void CFrame::setCollectInvalidRects(CollectInvalidRects* collector) {
  if (pImpl->collectInvalidRects)
    pImpl->collectInvalidRects->flush();
  pImpl->collectInvalidRects = collector;
}

// ---- construction and life ----

CFrame::CFrame(const CRect& r, QPNGUIEditorInterface* editor) : CViewContainer(r), pImpl(std::make_shared<Impl>()) {
  pImpl->editor = editor;
  // A frame is its own parent frame until close or beforeDelete clears the link.
  setParentFrame(this);
}

// The copy shares window, focus and observers with the source; beforeDelete uses the share count
// to find out whether others still hold them.
CFrame::CFrame(const CFrame& other) : CViewContainer(other), pImpl(other.pImpl) { setParentFrame(this); }

IPlatformFrame* CFrame::getPlatformFrame() const { return pImpl ? pImpl->platformFrame.get() : nullptr; }

QPNGUIEditorInterface* CFrame::getEditor() const { return pImpl ? pImpl->editor : nullptr; }

bool CFrame::open(void* parent, PlatformType parentType) {
  if (!parent || isAttached())
    return false;
  auto platformFrame = IPlatformFrame::createPlatformFrame(this, getViewSize(), parent, parentType);
  pImpl->platformFrame = platformFrame;
  if (!platformFrame)
    return false;
  // Guards against attaching twice if the frame became attached while its window was being
  // created.
  if (!isAttached())
    attached(this);
  setParentView(nullptr);
  return true;
}

bool CFrame::attached(CView* parent) {
  if (isAttached())
    return false;
  if (parent != this)
    reportAssertion(kFrameFile, "202");
  if (!CView::attached(parent))
    return false;
  // The frame was passed as its own parent, but as the root it must have no parent view, so that a
  // walk up the parents ends here.
  setParentView(nullptr);
  // Iterating over a copy keeps the loop valid if a child adds or removes views while it is being
  // attached.
  const ViewList snapshot = getChildren();
  for (const auto& child : snapshot)
    child->attached(this);
  return true;
}

void CFrame::close() {
  // forget at the end gives up a reference that may be the last one besides this; keep holds the
  // frame until the method is done.
  SharedPointer<CFrame> keep(this);
  clearMouseViews(CPoint(0, 0), CButtonState(), false);
  if (CView* modal = pImpl->modalView) {
    pImpl->modalView = nullptr;
    // Taken out without a forget, unlike the children removed below, just as setModalView gives a
    // modal view back.
    CViewContainer::removeView(modal, false);
  }
  if (pImpl->platformFrame)
    pImpl->platformFrame->setMouseCursor(kCursorDefault);
  setParentFrame(nullptr);
  removeAll(true);
  // Released after the children, which can still reach the window through the frame while they are
  // being removed.
  pImpl->platformFrame = nullptr;
  forget();
}

void CFrame::beforeDelete() {
  if (pImpl && pImpl.use_count() > 1) {
    // A copy: the shared data stays with the frames that still hold it.
    pImpl.reset();
    // With pImpl already null, methods that test it, such as onViewRemoved, leave the focus, modal
    // view and observers of the other frames alone.
    setParentFrame(nullptr);
    CViewContainer::removeAll(true);
    setViewFlag(kIsAttached, false);
    CView::beforeDelete();
    return;
  }
  if (pImpl) {
    clearMouseViews(CPoint(0, 0), CButtonState(), false);
    setModalView(nullptr);
    if (pImpl->platformFrame)
      pImpl->platformFrame->setMouseCursor(kCursorDefault);
    setParentFrame(nullptr);
    // Runs while pImpl is still set, because removeAll clears modal view, focus and mouse views
    // through it. Registrations left over after that are only reported, not undone.
    removeAll(true);
    pImpl->tooltips = nullptr;
    pImpl->animator = nullptr;
    if (!pImpl->scaleFactorChangedListeners.empty())
      printDebugMessage(
          "Warning: Scale Factor Changed Listeners are not cleaned up correctly.\n If you register a change listener "
          "you must also unregister it !\n");
    if (!pImpl->mouseObservers.empty())
      printDebugMessage(
          "Warning: Mouse Observers are not cleaned up correctly.\n If you register a mouse oberver you must also "
          "unregister it !\n");
    if (!pImpl->keyboardHooks.empty())
      printDebugMessage(
          "Warning: Keyboard Hooks are not cleaned up correctly.\n If you register a keyboard hook you must also "
          "unregister it !\n");
    pImpl->platformFrame = nullptr;
    setViewFlag(kIsAttached, false);
    pImpl.reset();
  }
  CViewContainer::removeAll(true);
  CView::beforeDelete();
}

// ---- drawing and invalidation ----

void CFrame::draw(CDrawContext* context) { drawRect(context, getViewSize()); }

void CFrame::drawRect(CDrawContext* context, const CRect& updateRect) {
  if (!context || updateRect.getWidth() <= 0 || updateRect.getHeight() <= 0)
    return;
  SharedPointer<CDrawContext> keep(context);
  CRect oldClip;
  context->getClipRect(oldClip);
  // The caller's clip is narrowed, never widened: an update of (50,50,200,200) under a clip of
  // (0,0,100,100) draws in (50,50,100,100). The old clip is put back afterwards.
  context->setClipRect(intersect(updateRect, oldClip));
  CViewContainer::drawRect(context, updateRect);
  context->setClipRect(oldClip);
}

void CFrame::invalidRect(const CRect& rect) {
  if (!isVisible() || !getPlatformFrame())
    return;
  CPoint tl = rect.getTopLeft();
  CPoint br = rect.getBottomRight();
  getTransform().transform(tl);
  getTransform().transform(br);
  // The corners have been taken through the frame's transform, so the window gets zoomed whole
  // coordinates: at zoom 2, (10,10,20,20) becomes (20,20,40,40).
  const CRect r(roundCoord(tl.x), roundCoord(tl.y), roundCoord(br.x), roundCoord(br.y));
  if (pImpl->collectInvalidRects)
    pImpl->collectInvalidRects->addRect(r);
  else
    pImpl->platformFrame->invalidRect(r);
}

void CFrame::invalid() {
  invalidRect(getViewSize());
  setViewFlag(kDirty, false);
}

void CFrame::idle() {
  if (invalidateAtOnce() || !isVisible())
    return;
  if (CView::isDirty()) {
    // The whole frame goes to the window; its dirty children are looked at next time.
    invalid();
    return;
  }
  invalidateDirtyChildren();
}

// If the window cannot move the pixels itself, the source area is redrawn instead.
void CFrame::scrollRect(const CRect& src, const CPoint& distance) {
  if (!getPlatformFrame() || !getPlatformFrame()->scrollRect(src, distance))
    invalidRect(src);
}

// ---- size and zoom ----

double CFrame::getZoom() const { return pImpl->userScaleFactor; }

// A platform factor of 2 with a zoom of 1.5 gives 3.
double CFrame::getScaleFactor() const { return pImpl->platformScaleFactor * pImpl->userScaleFactor; }

bool CFrame::setSize(CCoord width, CCoord height) {
  // An unchanged size answers false as well, which setZoom takes as a refusal.
  if (width == getViewSize().getWidth() && height == getViewSize().getHeight())
    return false;
  CRect newSize = getViewSize();
  newSize.setWidth(width);
  newSize.setHeight(height);
  // The editor is asked first, then the window; the view takes the new size last, so a refusal by
  // either leaves it as it was.
  if (pImpl->editor && !pImpl->editor->beforeSizeChange(newSize, getViewSize()))
    return false;
  if (pImpl->platformFrame && !pImpl->platformFrame->setSize(newSize))
    return false;
  CViewContainer::setViewSize(newSize, true);
  return true;
}

bool CFrame::setZoom(double zoomFactor) {
  // Refuses NaN, infinities, zero and negative factors; a zero scale would make the divisions
  // below fail on the next call.
  if (!std::isfinite(zoomFactor) || zoomFactor <= 0)
    return false;
  const CGraphicsTransform oldTransform = getTransform();
  // The current size is brought back to zoom 1 first, so factors do not pile up. A frame of 300 by
  // 200 at 1.5 is 200 by 133.33 unzoomed, and zoom 2 makes it 400 by 267 after rounding up.
  const CCoord unzoomedWidth = getViewSize().getWidth() / oldTransform.m11;
  const CCoord unzoomedHeight = getViewSize().getHeight() / oldTransform.m22;
  const CCoord width = std::ceil(unzoomedWidth * zoomFactor);
  const CCoord height = std::ceil(unzoomedHeight * zoomFactor);
  // The transform does the scaling, so the children must not be resized along with the frame. Both
  // exits below turn autosizing on again, whatever it was before.
  setAutosizingEnabled(false);
  setTransform(CGraphicsTransform().scale(zoomFactor, zoomFactor));
  if (!setSize(width, height)) {
    setTransform(oldTransform);
    setSize(unzoomedWidth * oldTransform.m11, unzoomedHeight * oldTransform.m22);
    setAutosizingEnabled(true);
    return false;
  }
  invalid();
  setAutosizingEnabled(true);
  // Stored only once the resize has succeeded, and before getScaleFactor, so that listeners
  // receive the new product.
  pImpl->userScaleFactor = zoomFactor;
  const double scale = getScaleFactor();
  pImpl->scaleFactorChangedListeners.forEach(
      [&](IScaleFactorChangedListener* l) { l->onScaleFactorChanged(this, scale); });
  return true;
}

bool CFrame::setPosition(CCoord x, CCoord y) {
  if (!pImpl->platformFrame)
    return false;
  CRect r = getViewSize();
  r.moveTo(CPoint(x, y));
  // The window moves first; if it refuses, the view keeps its old position.
  if (!pImpl->platformFrame->setSize(r))
    return false;
  CViewContainer::setViewSize(r, false);
  return true;
}

int32_t CFrame::getKnobMode() const {
  if (pImpl->editor) {
    const int32_t mode = pImpl->editor->getKnobMode();
    // An editor answers -1 to leave the choice to the process-wide default.
    if (mode != -1)
      return mode;
  }
  return gDefaultKnobMode;
}

void CFrame::setDefaultKnobMode(int32_t mode) { gDefaultKnobMode = mode; }
int32_t CFrame::getDefaultKnobMode() { return gDefaultKnobMode; }

// ---- window queries ----

bool CFrame::getCurrentMouseLocation(CPoint& where) const {
  CPoint p;
  if (!pImpl->platformFrame || !pImpl->platformFrame->getCurrentMousePosition(p))
    return false;
  where = getTransform().transform(p);
  return true;
}

CButtonState CFrame::getCurrentMouseButtons() const {
  CButtonState buttons;
  if (pImpl->platformFrame)
    pImpl->platformFrame->getCurrentMouseButtons(buttons);
  return buttons;
}

bool CFrame::getWindowPosition(CCoord& x, CCoord& y) const {
  CPoint p;
  if (!pImpl->platformFrame || !pImpl->platformFrame->getGlobalPosition(p))
    return false;
  x = p.x;
  y = p.y;
  return true;
}

bool CFrame::getWindowSize(CRect& size) const {
  return pImpl->platformFrame ? pImpl->platformFrame->getSize(size) : false;
}

bool CFrame::getWindowSize(CRect* size) const { return size ? getWindowSize(*size) : false; }

void CFrame::setCursor(CCursorType type) {
  if (pImpl->platformFrame)
    pImpl->platformFrame->setMouseCursor(type);
}

void CFrame::setClipboard(IDataPackage* data) {
  if (pImpl->platformFrame)
    pImpl->platformFrame->setClipboard(data);
}

SharedPointer<IDataPackage> CFrame::getClipboard() {
  return pImpl->platformFrame ? pImpl->platformFrame->getClipboard() : nullptr;
}

DragResult CFrame::doDrag(IDataPackage* source, const CPoint& offset, CBitmap* dragBitmap) {
  return pImpl && pImpl->platformFrame ? pImpl->platformFrame->doDrag(source, offset, dragBitmap) : kDragError;
}

// ---- services ----

void CFrame::enableTooltips(bool state) {
  if (!state)
    pImpl->tooltips = nullptr;
  else if (!pImpl->tooltips)
    pImpl->tooltips = owned(new CTooltipSupport(this, 1000));
}

CTooltipSupport* CFrame::getTooltipSupport() const { return pImpl->tooltips; }

bool CFrame::doAfterEventProcessing(std::function<void()>&& f) {
  // Outside an event no scope is there to run the queue, so the caller has to run the function
  // itself. The refusal comes before the move, so f is still intact.
  if (!pImpl->inEventProcessing)
    return false;
  pImpl->postEventQueue.push_back(std::move(f));
  return true;
}

bool CFrame::doAfterEventProcessing(const std::function<void()>& f) {
  if (!pImpl->inEventProcessing)
    return false;
  pImpl->postEventQueue.push_back(f);
  return true;
}

bool CFrame::isProcessingEvent() const { return pImpl->inEventProcessing; }

CView* CFrame::getFocusView() const { return pImpl ? pImpl->focusView : nullptr; }
CView* CFrame::getModalView() const { return pImpl ? pImpl->modalView : nullptr; }
void CFrame::clearModalView() { pImpl->modalView = nullptr; }
bool CFrame::isActive() const { return pImpl->active; }
bool CFrame::isWindowActive() const { return pImpl->windowActive; }

bool CFrame::focusDrawingEnabled() const {
  uint32_t size = 0;
  // The attribute counts by being present; its value is not read, which is why switching off
  // removes it.
  return getAttributeSize(kCViewFocusDrawingAttribute, size);
}

CColor CFrame::getFocusColor() const {
  CColor color{255, 0, 0, 255};
  uint32_t size = 0;
  if (getAttributeSize(kCViewFocusColorAttribute, size) && size <= sizeof(color)) {
    // The buffer starts with the default, opaque red, so an attribute shorter than four bytes
    // replaces just the leading components. A longer one is ignored.
    uint8_t bytes[sizeof(CColor)] = {color.red, color.green, color.blue, color.alpha};
    getAttribute(kCViewFocusColorAttribute, sizeof(bytes), bytes, size);
    color = CColor(bytes[0], bytes[1], bytes[2], bytes[3]);
  }
  return color;
}

CCoord CFrame::getFocusWidth() const {
  double width = 2.;
  uint32_t size = 0;
  if (getAttributeSize(kCViewFocusWidthAttribute, size) && size <= sizeof(width)) {
    // Prefilled with the default width of 2 for the same reason as the colour bytes in
    // getFocusColor.
    uint8_t bytes[sizeof(double)];
    std::memcpy(bytes, &width, sizeof(width));
    getAttribute(kCViewFocusWidthAttribute, sizeof(bytes), bytes, size);
    std::memcpy(&width, bytes, sizeof(width));
  }
  return width;
}

void CFrame::setFocusDrawingEnabled(bool state) {
  if (state) {
    const uint8_t on = 1;
    setAttribute(kCViewFocusDrawingAttribute, 1, &on);
  } else {
    removeAttribute(kCViewFocusDrawingAttribute);
  }
}

void CFrame::setFocusColor(const CColor& color) {
  const uint8_t bytes[4] = {color.red, color.green, color.blue, color.alpha};
  setAttribute(kCViewFocusColorAttribute, 4, bytes);
}

void CFrame::setFocusWidth(CCoord width) {
  const double w = width;
  setAttribute(kCViewFocusWidthAttribute, sizeof(w), &w);
}

void CFrame::registerMouseObserver(IMouseObserver* o) { pImpl->mouseObservers.add(o); }
void CFrame::unregisterMouseObserver(IMouseObserver* o) { pImpl->mouseObservers.remove(o); }
void CFrame::registerKeyboardHook(IKeyboardHook* h) { pImpl->keyboardHooks.add(h); }
void CFrame::unregisterKeyboardHook(IKeyboardHook* h) { pImpl->keyboardHooks.remove(h); }
void CFrame::registerScaleFactorChangedListener(IScaleFactorChangedListener* l) {
  pImpl->scaleFactorChangedListeners.add(l);
}
void CFrame::unregisterScaleFactorChangedListener(IScaleFactorChangedListener* l) {
  pImpl->scaleFactorChangedListeners.remove(l);
}
void CFrame::registerFocusViewObserver(IFocusViewObserver* o) { pImpl->focusViewObservers.add(o); }
void CFrame::unregisterFocusViewObserver(IFocusViewObserver* o) { pImpl->focusViewObservers.remove(o); }
void CFrame::setViewAddedRemovedObserver(IViewAddedRemovedObserver* o) { pImpl->viewAddedRemovedObserver = o; }
IViewAddedRemovedObserver* CFrame::getViewAddedRemovedObserver() const { return pImpl->viewAddedRemovedObserver; }

// ---- focus and modal view ----

void CFrame::setFocusView(CView* view) {
  Impl& d = *pImpl;
  // A change started from inside another is ignored while this frame has a focus view. When the
  // focus is going to none, a nested call may still set one.
  if (view == d.focusView || (gInFocusChange && d.focusView))
    return;
  if (!d.active) {
    // An inactive frame only remembers the view; the current focus view stays as it is and nobody
    // is notified.
    d.pendingFocusView = view;
    return;
  }
  gInFocusChange = true;
  CView* oldFocus = d.focusView;
  CView* newFocus = view && view->isAttached() ? view : nullptr;
  // Set before the calls below, so that views and observers asking getFocusView during the change
  // already get the new one.
  d.focusView = newFocus;
  auto tellAncestors = [this](CView* v, IdStringPtr message) {
    // Goes from the direct parent upwards. The loop stops short of the frame, which is told once,
    // last.
    for (CView* p = v->getParentView(); p && p != this; p = p->getParentView())
      p->notify(v, message);
    notify(v, message);
  };
  if (newFocus && newFocus->wantsFocus()) {
    newFocus->invalid();
    tellAncestors(newFocus, kMsgNewFocusView);
  }
  if (oldFocus) {
    if (oldFocus->wantsFocus()) {
      oldFocus->invalid();
      tellAncestors(oldFocus, kMsgOldFocusView);
    }
    // The old view lets go before the new one takes the focus, and it is told even if it does not
    // want focus. Observers hear of the change after both.
    oldFocus->looseFocus();
  }
  if (newFocus && newFocus->wantsFocus())
    newFocus->takeFocus();
  d.focusViewObservers.forEach([&](IFocusViewObserver* o) { o->onFocusViewChanged(this, newFocus, oldFocus); });
  gInFocusChange = false;
}

bool CFrame::setModalView(CView* view) {
  Impl& d = *pImpl;
  bool result = true;
  if (view) {
    // One modal view at a time, and it must not be attached anywhere yet. Passing null with none
    // set counts as success.
    if (d.modalView || view->isAttached())
      return false;
  } else {
    if (!d.modalView)
      return true;
    CView* old = d.modalView;
    d.modalView = nullptr;
    CViewContainer::removeView(old, false);
  }
  // Set before addView so that code running while the view is added already sees it as modal; a
  // failed add takes it back.
  d.modalView = view;
  if (view) {
    result = addView(view);
    if (!result) {
      d.modalView = nullptr;
      return false;
    }
    clearMouseViews(CPoint(0, 0), CButtonState(), true);
    // A container chooses the focus among its own children. A plain view gets it only if it wants
    // focus; otherwise the frame is left without one.
    if (CViewContainer* container = view->asViewContainer())
      container->advanceNextFocusView(nullptr, false);
    else
      setFocusView(view->wantsFocus() ? view : nullptr);
  }
  // The views under the pointer have changed though the mouse may not have moved, so they are
  // worked out again from its current place.
  if (isAttached()) {
    CPoint where;
    if (getCurrentMouseLocation(where))
      checkMouseViews(where, getCurrentMouseButtons());
  }
  return result;
}

bool CFrame::removeView(CView* view, bool withForget) {
  // A modal view removed the ordinary way must not leave its pointer behind, which would dangle
  // and block the next setModalView.
  if (pImpl && pImpl->modalView == view)
    pImpl->modalView = nullptr;
  return CViewContainer::removeView(view, withForget);
}

bool CFrame::removeAll(bool withForget) {
  if (pImpl) {
    // Comes first so that the modal view leaves without a forget; the general removal below would
    // otherwise apply withForget to it.
    setModalView(nullptr);
    if (CView* focus = pImpl->focusView) {
      // Called directly instead of through setFocusView, so neither ancestors nor focus observers
      // are notified here.
      focus->looseFocus();
      pImpl->focusView = nullptr;
    }
    pImpl->pendingFocusView = nullptr;
    clearMouseViews(CPoint(0, 0), CButtonState(), false);
  }
  return CViewContainer::removeAll(withForget);
}

void CFrame::onViewAdded(CView* view) {
  Impl& d = *pImpl;
  if (d.viewAddedRemovedObserver)
    d.viewAddedRemovedObserver->onViewAdded(this, view);
  if (view->wantsWindowActiveStateChangeNotification()) {
    d.windowActiveStateChangeViews.add(view);
    // The view learns the present state at once, since platformOnWindowActivate reports only
    // changes.
    view->onWindowActivate(d.windowActive);
  }
}

void CFrame::onViewRemoved(CView* view) {
  if (!pImpl)
    return;
  Impl& d = *pImpl;
  removeFromMouseViews(view);
  if (d.pendingFocusView == view)
    d.pendingFocusView = nullptr;
  if (d.focusView == view) {
    // On an inactive frame setFocusView would merely store null as the pending view and leave
    // focusView pointing at the removed one, so it is cleared directly.
    if (d.active)
      setFocusView(nullptr);
    else
      d.focusView = nullptr;
  }
  if (CViewContainer* container = view->asViewContainer()) {
    if (d.focusView && container->isChild(d.focusView, true))
      setFocusView(nullptr);
    // A focus to restore inside the removed container is gone too.
    if (d.pendingFocusView && container->isChild(d.pendingFocusView, true))
      d.pendingFocusView = nullptr;
  }
  if (d.viewAddedRemovedObserver)
    d.viewAddedRemovedObserver->onViewRemoved(this, view);
  // The local reference keeps the animator alive through the call even if the frame drops its own
  // meanwhile.
  if (SharedPointer<Animation::Animator> animator = d.animator)
    animator->removeAnimations(view);
  // Asked again on removal, so a view has to give the same answer as when it was added, or the
  // list keeps a pointer to it.
  if (view->wantsWindowActiveStateChangeNotification())
    d.windowActiveStateChangeViews.remove(view);
}

Animation::Animator* CFrame::getAnimator() {
  if (!pImpl)
    return nullptr;
  // Made on first request and kept until beforeDelete; once pImpl is gone the answer is null.
  if (!pImpl->animator)
    pImpl->animator = owned(new Animation::Animator());
  return pImpl->animator;
}

// ---- platform callbacks without routing ----

bool CFrame::platformDrawRect(CDrawContext* context, const CRect& rect) {
  drawRect(context, rect);
  return true;
}

void CFrame::platformOnActivate(bool state) {
  if (!getFrame())
    return;
  // Declared before the collector and therefore released after it, so the collector's final flush
  // still has a live frame.
  SharedPointer<CFrame> keep(this);
  CollectInvalidRects collector(this);
  onActivate(state);
}

void CFrame::platformOnWindowActivate(bool state) {
  Impl& d = *pImpl;
  if (d.windowActive == state)
    return;
  d.windowActive = state;
  SharedPointer<CFrame> keep(this);
  CollectInvalidRects collector(this);
  d.windowActiveStateChangeViews.forEach([state](CView* v) { v->onWindowActivate(state); });
}

void CFrame::platformScaleFactorChanged(double newScaleFactor) {
  Impl& d = *pImpl;
  if (d.platformScaleFactor == newScaleFactor)
    return;
  d.platformScaleFactor = newScaleFactor;
  // Listeners receive the platform factor multiplied by the zoom, the same quantity that setZoom
  // reports.
  const double scale = getScaleFactor();
  d.scaleFactorChangedListeners.forEach([&](IScaleFactorChangedListener* l) { l->onScaleFactorChanged(this, scale); });
}

void CFrame::dumpHierarchy() {
  dumpInfo();
  printDebugMessage("\n");
  CViewContainer::dumpHierarchy();
}

// ---- offscreen contexts of a frame's window ----

COffscreenContext* COffscreenContext::create(CFrame* frame, CCoord width, CCoord height, double scaleFactor) {
  // Without a frame the result is null; a frame without a window passes a null platform frame on.
  return frame ? create(frame->getPlatformFrame(), width, height, scaleFactor) : nullptr;
}

}  // namespace QPNGUI
