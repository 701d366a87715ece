/*
 * Keeps a platform layer in step with the view's place in the tree. attached obtains the layer and
 * registers for transform changes of the ancestors and scale changes of the frame; size and
 * transform changes then go through updateLayerSize. Invalidation and drawing are forwarded to the
 * layer, which calls back into drawViewLayer to have the contents painted. removed takes all this
 * down before the base class detaches the view. Without a layer, the base class behaviour applies.
 */
#include "clayeredviewcontainer.h"

#include <vector>

#include "cdrawcontext.h"

namespace QPNGUI {

CLayeredViewContainer::CLayeredViewContainer(const CRect& size) : CViewContainer(size) {}

CLayeredViewContainer::~CLayeredViewContainer() = default;

// Walks the parent chain up to and including the frame, so it must run while that chain exists:
// attached calls it after the base class, removed before it.
void CLayeredViewContainer::registerWithAncestors(bool state) {
  for (CView* view = getParentView(); view; view = view->getParentView()) {
    if (CViewContainer* container = view->asViewContainer()) {
      if (state)
        container->registerViewContainerListener(this);
      else
        container->unregisterViewContainerListener(this);
    }
    if (view == getFrame())
      break;
  }
}

// Since a * b applies b first, each step multiplies the next inner transform on the left. With a
// frame scale of 2 and an own shift of 10, x = 5 becomes 10 and then 20, not 30.
CGraphicsTransform CLayeredViewContainer::getDrawTransform() const {
  std::vector<const CViewContainer*> ancestors;
  for (const CView* view = getParentView(); view; view = view->getParentView())
    if (const CViewContainer* container = view->asViewContainer())
      ancestors.push_back(container);
  CGraphicsTransform m;
  // From the outermost (the frame) down to the direct parent: first M, then the ancestor.
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
    m = (*it)->getTransform() * m;
  return getTransform() * m;
}

void CLayeredViewContainer::updateLayerSize() {
  if (!layer)
    return;
  CRect r = getViewSize();
  for (const CView* view = getParentView(); view; view = view->getParentView()) {
    const CViewContainer* container = view->asViewContainer();
    if (!container)
      break;
    // Each pass carries the rectangle one level up: through the container's transform, then by its
    // origin, then clipped to its bounds. With no transform, (10, 10, 60, 60) in a container at
    // (100, 100, 140, 140) becomes (110, 110, 160, 160) and is cut to (110, 110, 140, 140).
    container->getTransform().transform(r);
    r.offset(container->getViewSize().left, container->getViewSize().top);
    r.bound(container->getViewSize());
    if (view == parentLayerView || view == getFrame())
      break;
  }
  if (parentLayerView) {
    CPoint origin = parentLayerView->getViewSize().getTopLeft();
    if (CView* p = parentLayerView->getParentView())
      p->localToFrame(origin);
    r.offset(-origin.x, -origin.y);
  }
  layer->setSize(r);
}

bool CLayeredViewContainer::attached(CView* parent) {
  if (isAttached())
    return false;
  CFrame* frame = parent ? parent->getFrame() : nullptr;
  if (frame) {
    // The nearest layered ancestor becomes the parent for nesting; the frame itself is not
    // considered.
    for (CView* view = parent; view && view != frame; view = view->getParentView()) {
      if (auto* layered = dynamic_cast<CLayeredViewContainer*>(view)) {
        parentLayerView = layered;
        break;
      }
    }
    if (IPlatformFrame* platformFrame = frame->getPlatformFrame())
      layer = platformFrame->createPlatformViewLayer(this, parentLayerView ? parentLayerView->layer.get() : nullptr);
  }
  // The layer already exists at this point, so a layered descendant attached during this call can
  // find it as its parent layer.
  const bool result = CViewContainer::attached(parent);
  if (layer) {
    // The z-index and alpha may have been set while there was no layer, so the stored values are
    // passed on now.
    layer->setZIndex(zIndex);
    layer->setAlpha(getAlphaValue());
    updateLayerSize();
    if (frame)
      frame->registerScaleFactorChangedListener(this);
  }
  // Done with or without a layer, which is why removed unregisters before it checks for one.
  registerWithAncestors(true);
  return result;
}

bool CLayeredViewContainer::removed(CView* parent) {
  if (!isAttached())
    return false;
  registerWithAncestors(false);
  if (layer) {
    layer = nullptr;
    parentLayerView = nullptr;
    if (CFrame* frame = getFrame())
      frame->unregisterScaleFactorChangedListener(this);
  }
  parentLayerView = nullptr;
  return CViewContainer::removed(parent);
}

void CLayeredViewContainer::drawRect(CDrawContext* context, const CRect& updateRect) {
  if (layer) {
    // The contents are painted through the layer's callback, so the context and rectangle passed
    // in go unused.
    layer->drawNow();
    (void)context;
    (void)updateRect;
    return;
  }
  CViewContainer::drawRect(context, updateRect);
}

void CLayeredViewContainer::drawViewLayer(CDrawContext* context, const CRect& dirtyRect) {
  const CGraphicsTransform drawTransform = getDrawTransform();
  // The dirty rectangle is mapped back through the inverse to find which contents to draw: under a
  // scale of 2, (0, 0, 100, 100) becomes (0, 0, 50, 50). A determinant of 0 has no inverse, and
  // the rectangle is then left unmapped.
  const CCoord det = drawTransform.m11 * drawTransform.m22 - drawTransform.m12 * drawTransform.m21;
  CRect r = dirtyRect;
  (det == 0 ? CGraphicsTransform() : drawTransform.inverse()).transform(r);
  const CRect visible = getVisibleViewSize();
  r.offset(visible.left, visible.top);
  const bool pushed = !drawTransform.isIdentity();
  if (pushed)
    context->pushTransform(drawTransform);
  CViewContainer::drawRect(context, r);
  if (pushed)
    context->popTransform();
}

void CLayeredViewContainer::invalidRect(const CRect& rect) {
  if (layer) {
    CRect r = rect;
    // The layer takes the rectangle after the container's own transform: under a scale of 2, (10,
    // 10, 20, 20) is passed on as (20, 20, 40, 40).
    getTransform().transform(r);
    layer->invalidRect(r);
    return;
  }
  CViewContainer::invalidRect(rect);
}

void CLayeredViewContainer::invalid() {
  invalidRect(CRect(0, 0, getViewSize().getWidth(), getViewSize().getHeight()));
}

void CLayeredViewContainer::setViewSize(const CRect& rect, bool invalidate) {
  CViewContainer::setViewSize(rect, invalidate);
  updateLayerSize();
}

void CLayeredViewContainer::parentSizeChanged() {
  // Iterates over a copy, so a child may change the child list from its callback without upsetting
  // the loop.
  const ViewList snapshot = getChildren();
  for (const auto& child : snapshot)
    child->parentSizeChanged();
  if (layer) {
    updateLayerSize();
    invalid();
  }
}

void CLayeredViewContainer::setAlphaValue(float alpha) {
  if (layer) {
    // Stored without the parent's invalidation: the layer blends itself.
    CViewContainer::setAlphaValue(alpha);
    layer->setAlpha(alpha);
    return;
  }
  CViewContainer::setAlphaValue(alpha);
}

void CLayeredViewContainer::setZIndex(uint32_t z) {
  if (z == zIndex)
    return;
  // Kept even without a layer; attached applies it once one is created.
  zIndex = z;
  if (layer)
    layer->setZIndex(z);
}

void CLayeredViewContainer::onScaleFactorChanged(CFrame*, double newScaleFactor) {
  if (layer)
    layer->onScaleFactorChanged(newScaleFactor);
}

// updateLayerSize maps through the ancestors' transforms, so a change in one of them can move or
// resize the layer.
void CLayeredViewContainer::viewContainerTransformChanged(CViewContainer*) { updateLayerSize(); }

}  // namespace QPNGUI
