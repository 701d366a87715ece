/*
 * Keeps a view's rectangle, flag word and attribute bytes, and turns changes to them into redraw
 * requests that climb the parent chain. Input handlers answer as not handled, so a subclass
 * overrides just what it needs. attached links the view to its parent and frame, and removed cuts
 * both links again; invalidation, animations and idle calls depend on that link. Views that want
 * idle time share one process-wide dispatcher, which is created for the first of them and deleted
 * after the last.
 */
#include "cview.h"

#include <algorithm>
#include <cstring>

#include "cdrawcontext.h"
#include "cframe.h"
#include "cqpnguitimer.h"
#include "kitmessages.h"
#include "cviewcontainer.h"
#include "qpnguidebug.h"

namespace QPNGUI {

namespace {

constexpr const char* kViewFile = "wmq/qpn3/library/sdk369/qpngui4/qpngui/lib/cview";

bool gInvalidateAtOnce = false;

// A controller attribute holds exactly one pointer of this build.
IController* controllerOf(const std::vector<uint8_t>& bytes) {
  // setAttribute takes any length, so an entry of another size is treated as no controller instead
  // of being read as a pointer.
  if (bytes.size() != sizeof(IController*))
    return nullptr;
  IController* controller = nullptr;
  // The bytes sit in a plain byte vector, so the pointer is copied out rather than read through a
  // cast.
  std::memcpy(&controller, bytes.data(), sizeof(controller));
  return controller;
}

}  // namespace

// The record keeps the bare pointer and takes no reference, so the package has to outlive it.
CViewDragRecord::CViewDragRecord(IDataPackage* d) : data(d) {
  if (!data)
    reportAssertion(kViewFile, "952", "drag cannot be nullptr");
}

void CView::setInvalidateAtOnce(bool state) { gInvalidateAtOnce = state; }
bool CView::invalidateAtOnce() { return gInvalidateAtOnce; }

CView::CView(const CRect& r) : size(r), mouseableArea(r) {}

// Parent, frame and listeners are not copied and start out empty. kWantsIdle does carry over, but
// the copy is registered for idle calls only when it is attached itself.
CView::CView(const CView& v)
    : CBaseObject(v),
      size(v.size),
      mouseableArea(v.mouseableArea),
      flags(v.flags & ~(kIsAttached | kIsSubview)),
      autosizeFlags(v.autosizeFlags),
      alpha(v.alpha),
      background(v.background),
      disabledBackground(v.disabledBackground),
      hitTestPath(v.hitTestPath) {
  for (const auto& [id, bytes] : v.attributes) {
    if (id == kCViewControllerAttribute) {
      // Both views release their controller: share it only when it is counted.
      auto* counted = dynamic_cast<IReference*>(controllerOf(bytes));
      // A null controller fails the cast as well, so a malformed entry is skipped in the same way.
      // The copy then has no controller attribute at all.
      if (!counted)
        continue;
      counted->remember();
    }
    setAttribute(id, static_cast<uint32_t>(bytes.size()), bytes.data());
  }
}

CView::~CView() = default;

// Leaves the attribute entry in place with the released pointer in it, so the caller has to drop
// the entry right afterwards, as beforeDelete does. A null controller falls through to delete,
// which ignores it.
void CView::releaseController() {
  auto it = attributes.find(kCViewControllerAttribute);
  if (it == attributes.end())
    return;
  IController* controller = controllerOf(it->second);
  if (auto* counted = dynamic_cast<IReference*>(controller))
    counted->forget();
  else
    delete controller;
}

// Listeners are told first, while controller and attributes still exist. The check for leftover
// listeners comes after that, so viewWillDelete is their last chance to unregister.
void CView::beforeDelete() {
  viewListeners.forEach([this](IViewListener* l) { l->viewWillDelete(this); });
  if (isAttached())
    reportAssertion(kViewFile, "232", "View is still attached");
  if (!viewListeners.empty())
    reportAssertion(kViewFile, "233", "View listeners not empty");
  releaseController();
  attributes.clear();
}

// ---- drawing ----

void CView::draw(CDrawContext* context) {
  // Without a disabled bitmap, a mouse-disabled view keeps showing the normal one.
  CBitmap* bitmap = (disabledBackground && !getMouseEnabled()) ? disabledBackground.get() : background.get();
  if (bitmap)
    bitmap->draw(context, size, CPoint(0, 0), 1.f);
  // What was pending is now on screen; a flag left set would make the next idle pass invalidate
  // the view again.
  setDirty(false);
}

void CView::drawRect(CDrawContext* context, const CRect& updateRect) {
  (void)updateRect;
  draw(context);
}

// With the switch on, a true state sends the rectangle up immediately and the flag ends up cleared
// in either case, so nothing stays pending for the idle pass. With it off, only the flag changes.
void CView::setDirty(bool state) {
  if (gInvalidateAtOnce) {
    if (state)
      invalidRect(size);
    setViewFlag(kDirty, false);
    return;
  }
  setViewFlag(kDirty, state);
}

void CView::invalidRect(const CRect& rect) {
  if (!isAttached() || !hasViewFlag(kVisible))
    return;
  // kIsAttached alone does not prove that there is a parent: attached sets it even when it was
  // given null.
  if (!parent) {
    reportAssertion(kViewFile, "522");
    return;
  }
  parent->invalidRect(rect);
}

// Clearing the flag first keeps the idle pass from requesting the same area a second time.
void CView::invalid() {
  setDirty(false);
  invalidRect(size);
}

void CView::setVisible(bool state) {
  if (hasViewFlag(kVisible) == state)
    return;
  // invalidRect ignores a view without kVisible. The flag is therefore set before the request when
  // showing, and cleared after it when hiding; otherwise the area would not be repainted.
  if (state) {
    setViewFlag(kVisible, true);
    invalid();
  } else {
    invalid();
    setViewFlag(kVisible, false);
  }
}

// ---- events ----

CMouseEventResult CView::onMouseDown(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseUp(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseMoved(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
// CViewContainer::setMouseDownView reads this answer as "cannot be cancelled" and sends an
// onMouseUp outside the view instead.
CMouseEventResult CView::onMouseCancel() { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseEntered(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseExited(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }

// where is in the parent's coordinates, the path in those of the view's corner: for a view at (10,
// 20), the point (15, 25) is tested at (5, 5). With a path set, the mouseable area is not
// consulted.
bool CView::hitTest(const CPoint& where, const CButtonState&) {
  if (hitTestPath)
    return hitTestPath->hitTest(where - size.getTopLeft(), false, nullptr);
  return mouseableArea.pointInside(where);
}

bool CView::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                    const CButtonState& buttons) {
  if (axis == kMouseWheelAxisX)
    return onWheel(where, -distance, buttons);
  return onWheel(where, distance, buttons);
}

// Both axes end here through the form above, so a subclass that overrides this one alone still
// receives horizontal movement.
bool CView::onWheel(const CPoint&, const float&, const CButtonState&) { return false; }

void CView::setMouseEnabled(bool state) {
  if (getMouseEnabled() == state)
    return;
  setViewFlag(kMouseEnabled, state);
  // draw picks its bitmap by the mouse state only when there is a disabled one; without it the
  // look stays the same and no redraw is needed.
  if (disabledBackground)
    setDirty(true);
}

DragResult CView::doDrag(IDataPackage* source, const CPoint& offset, CBitmap* dragBitmap) {
  if (!frame || !frame->getPlatformFrame())
    return kDragError;
  return frame->getPlatformFrame()->doDrag(source, offset, dragBitmap);
}

bool CView::onDrop(IDataPackage*, const CPoint&) { return false; }
void CView::onDragEnter(IDataPackage*, const CPoint&) {}
void CView::onDragLeave(IDataPackage*, const CPoint&) {}
void CView::onDragMove(IDataPackage*, const CPoint&) {}

int32_t CView::onKeyDown(KeyCode&) { return -1; }
int32_t CView::onKeyUp(KeyCode&) { return -1; }

// ---- size ----

void CView::setViewSize(const CRect& rect, bool invalidate) {
  if (rect == size)
    return;
  // In this mode the old area has to be requested before size changes, because the setDirty below
  // covers only the new rectangle. The mouseable area is not moved here; callers that want it to
  // follow set it themselves.
  if (invalidate && gInvalidateAtOnce)
    invalid();
  const CRect oldSize = size;
  size = rect;
  if (invalidate)
    setDirty(true);
  // Parent and listeners are told after the change, so getViewSize gives the new rectangle and
  // only the listeners get the old one.
  if (parent)
    parent->notify(this, kMsgViewSizeChanged);
  viewListeners.forEach([&](IViewListener* l) { l->viewSizeChanged(this, oldSize); });
}

CRect CView::getVisibleViewSize() const {
  if (!parent || !parent->asViewContainer())
    return CRect();
  return parent->asViewContainer()->getVisibleSize(size);
}

// A plain view uses its parent's coordinates and so adds no offset of its own; containers take off
// their corner in their override.
CPoint& CView::frameToLocal(CPoint& point) const { return parent ? parent->frameToLocal(point) : point; }

CPoint& CView::localToFrame(CPoint& point) const { return parent ? parent->localToFrame(point) : point; }

// ---- focus and look ----

void CView::looseFocus() {
  viewListeners.forEach([this](IViewListener* l) { l->viewLostFocus(this); });
}

void CView::takeFocus() {
  viewListeners.forEach([this](IViewListener* l) { l->viewTookFocus(this); });
}

void CView::setBackground(CBitmap* bitmap) {
  background = bitmap;
  if (getMouseEnabled())
    setDirty(true);
}

void CView::setDisabledBackground(CBitmap* bitmap) {
  disabledBackground = bitmap;
  // draw uses this bitmap only while the mouse is disabled, so with it enabled nothing visible has
  // changed.
  if (!getMouseEnabled())
    setDirty(true);
}

void CView::setTransparency(bool state) {
  if (getTransparency() == state)
    return;
  setViewFlag(kTransparencyEnabled, state);
  setDirty(true);
}

void CView::setAlphaValue(float newAlpha) {
  if (alpha == newAlpha)
    return;
  alpha = newAlpha;
  // Asks the parent directly instead of calling invalid: a container's invalid does nothing at
  // alpha 0, and a container that has just faded out would stay on screen.
  if (parent)
    parent->invalidRect(size);
}

// ---- tree ----

bool CView::attached(CView* newParent) {
  // A second call must stop here, or the view would be registered twice for idle calls.
  if (isAttached())
    return false;
  if (!newParent || !newParent->asViewContainer())
    reportAssertion(kViewFile, "363");
  parent = newParent;
  // The frame is taken from the parent, so a parent has to know its own frame before its children
  // are attached.
  frame = newParent ? newParent->getFrame() : nullptr;
  setViewFlag(kIsAttached, true);
  if (frame)
    frame->onViewAdded(this);
  if (wantsIdle())
    IdleViewUpdater::add(this);
  // Listeners come last and see the view with parent, frame and idle registration in place.
  viewListeners.forEach([this](IViewListener* l) { l->viewAttached(this); });
  return true;
}

bool CView::removed(CView*) {
  if (!isAttached())
    return false;
  // Leaves the idle list before anything else, so no onIdle reaches a view without parent and
  // frame.
  if (wantsIdle())
    IdleViewUpdater::remove(this);
  // Listeners and the frame are called while parent and frame are still set, so they can still use
  // both.
  viewListeners.forEach([this](IViewListener* l) { l->viewRemoved(this); });
  if (frame)
    frame->onViewRemoved(this);
  parent = nullptr;
  frame = nullptr;
  setViewFlag(kIsAttached, false);
  return true;
}

// ---- animations ----

void CView::addAnimation(IdStringPtr name, Animation::IAnimationTarget* target,
                         Animation::ITimingFunction* timingFunction, CBaseObject* notificationObject) {
  if (!isAttached())
    reportAssertion(kViewFile, "882", "to start an animation, the view needs to be attached");
  // A view can be attached below a parent that has no frame, so the flag checked above does not
  // guarantee an animator.
  if (Animation::Animator* animator = frame ? frame->getAnimator() : nullptr)
    animator->addAnimation(this, name, target, timingFunction, notificationObject);
}

void CView::addAnimation(IdStringPtr name, Animation::IAnimationTarget* target,
                         Animation::ITimingFunction* timingFunction, const Animation::DoneFunction& doneFunc) {
  if (!isAttached())
    reportAssertion(kViewFile, "892", "to start an animation, the view needs to be attached");
  if (Animation::Animator* animator = frame ? frame->getAnimator() : nullptr)
    animator->addAnimation(this, name, target, timingFunction, doneFunc);
}

void CView::removeAnimation(IdStringPtr name) {
  if (Animation::Animator* animator = frame ? frame->getAnimator() : nullptr)
    animator->removeAnimation(this, name);
}

void CView::removeAllAnimations() {
  if (Animation::Animator* animator = frame ? frame->getAnimator() : nullptr)
    animator->removeAnimations(this);
}

QPNGUIEditorInterface* CView::getEditor() const { return frame ? frame->getEditor() : nullptr; }

void CView::dumpInfo() {
  printDebugMessage("left:%4d, top:%4d, width:%4d, height:%4d ", static_cast<int>(size.left),
                    static_cast<int>(size.top), static_cast<int>(size.getWidth()), static_cast<int>(size.getHeight()));
  if (getMouseEnabled())
    printDebugMessage("(Mouse Enabled) ");
  if (getTransparency())
    printDebugMessage("(Transparent) ");
  if (mouseableArea != size)
    printDebugMessage(" (Mouseable Area: left:%4d, top:%4d, width:%4d, height:%4d ",
                      static_cast<int>(mouseableArea.left), static_cast<int>(mouseableArea.top),
                      static_cast<int>(mouseableArea.getWidth()), static_cast<int>(mouseableArea.getHeight()));
}

void CView::setViewFlag(uint32_t mask, bool state) {
  if (state)
    flags |= mask;
  else
    flags &= ~mask;
}

void CView::setSubviewState(bool state) {
  // An unchanged state means that a view was added while already in a container, or taken out
  // twice.
  if (isSubview() == state)
    reportAssertion(kViewFile, "350", "");
  setViewFlag(kIsSubview, state);
}

void CView::setWantsIdle(bool state) {
  // IdleViewUpdater::add does not look for duplicates; this check keeps a repeated true from
  // adding the view again.
  if (wantsIdle() == state)
    return;
  setViewFlag(kWantsIdle, state);
  // For a detached view the flag is enough: attached reads it later and registers the view.
  if (!isAttached())
    return;
  if (state)
    IdleViewUpdater::add(this);
  else
    IdleViewUpdater::remove(this);
}

// ---- attributes ----

bool CView::setAttribute(CViewAttributeID id, uint32_t inSize, const void* buffer) {
  if (!buffer || inSize == 0)
    return false;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  attributes[id].assign(bytes, bytes + inSize);
  return true;
}

bool CView::getAttributeSize(CViewAttributeID id, uint32_t& outSize) const {
  auto it = attributes.find(id);
  if (it == attributes.end())
    return false;
  outSize = static_cast<uint32_t>(it->second.size());
  return true;
}

// The buffer may be larger than the entry but not smaller: a 12-byte entry fits inSize 16 and
// fails with 8. On failure outSize keeps its old value, so ask getAttributeSize for the length
// first.
bool CView::getAttribute(CViewAttributeID id, uint32_t inSize, void* buffer, uint32_t& outSize) const {
  auto it = attributes.find(id);
  if (it == attributes.end() || inSize < it->second.size() || !buffer)
    return false;
  std::memcpy(buffer, it->second.data(), it->second.size());
  outSize = static_cast<uint32_t>(it->second.size());
  return true;
}

bool CView::removeAttribute(CViewAttributeID id) { return attributes.erase(id) > 0; }

// ---- coordinates ----

CGraphicsTransform CView::getGlobalTransform() const {
  std::vector<const CViewContainer*> ancestors;
  for (const CView* p = parent; p; p = p->getParentView()) {
    const CViewContainer* container = p->asViewContainer();
    if (!container)
      break;
    ancestors.push_back(container);
  }
  CGraphicsTransform result;
  // Collected from the nearest parent upwards, combined from the root down. Each container adds
  // its transform and the offset of its corner, the counterpart of CViewContainer::toChildSpace.
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
    CGraphicsTransform step = (*it)->getTransform();
    step.translate((*it)->getViewSize().left, (*it)->getViewSize().top);
    result = result * step;
  }
  if (const CViewContainer* self = asViewContainer())
    result = self->getTransform() * result;
  return result;
}

CRect CView::mapRectToFrame(const CRect& rect) const {
  // transform changes the rectangle it is given, so it works on a copy.
  CRect r = rect;
  return getGlobalTransform().transform(r);
}

// ---- idle dispatcher ----

namespace {

// The single object behind IdleViewUpdater: its timer calls pass, which calls onIdle on the
// registered views. It exists from the first add until the list is empty again.
class IdleDispatcher {
public:
  IdleDispatcher() : timer(owned(new CQPNGUITimer([this](CQPNGUITimer*) { pass(); }, IdleViewUpdater::kIdleRate))) {}

  static IdleDispatcher* instance;

  void pass() {
    // While this is set, remove does not delete the dispatcher, which would otherwise vanish under
    // the running loop.
    inPass = true;
    // onIdle may register or remove views, so the loop runs over a copy. A view added during the
    // pass waits for the next tick.
    const std::vector<CView*> snapshot = views;
    for (CView* view : snapshot) {
      // A view removed earlier in this pass is not called.
      if (std::find(views.begin(), views.end(), view) != views.end())
        view->onIdle();
    }
    inPass = false;
    // Makes up for a deletion that remove held back. It has to be the last step, since this object
    // is gone afterwards.
    if (views.empty())
      discard();
  }

  static void discard() {
    IdleDispatcher* d = instance;
    // Cleared before the delete, so add and isRunning cannot find an object that is being
    // destroyed.
    instance = nullptr;
    delete d;
  }

  SharedPointer<CQPNGUITimer> timer;
  // Bare pointers without a reference: a view must be taken out before it is deleted, which
  // CView::removed does.
  std::vector<CView*> views;
  bool inPass{false};
};

IdleDispatcher* IdleDispatcher::instance = nullptr;

}  // namespace

namespace IdleViewUpdater {

void add(CView* view) {
  if (!IdleDispatcher::instance)
    IdleDispatcher::instance = new IdleDispatcher;
  IdleDispatcher::instance->views.push_back(view);
}

void remove(CView* view) {
  IdleDispatcher* d = IdleDispatcher::instance;
  if (!d)
    return;
  std::erase(d->views, view);
  // If the last view calls setWantsIdle(false) from its own onIdle, the list is empty here but
  // inPass is set, so pass does the deletion when its loop ends.
  if (!d->inPass && d->views.empty())
    IdleDispatcher::discard();
}

bool isRunning() { return IdleDispatcher::instance && IdleDispatcher::instance->timer->isRunning(); }

}  // namespace IdleViewUpdater

}  // namespace QPNGUI
