/*
 * Ties a platform OpenGL child view to the life of a view in a frame. Attaching or showing creates
 * the child, and hiding or removing destroys it; in between, size, scale and invalidation changes
 * are converted to scaled coordinates and forwarded. The platform pointer doubles as the state:
 * while it is null, the forwarding methods do nothing or fall back to the base class.
 */
#include "copenglview.h"

#include "qpnguidebug.h"

namespace QPNGUI {

namespace {

constexpr const char* kOpenGLViewFile = "wmq/qpn3/library/sdk369/qpngui4/qpngui/lib/copenglview";

}  // namespace

COpenGLView::COpenGLView(const CRect& size) : CView(size) {}

COpenGLView::~COpenGLView() {
  if (platformOpenGLView)
    reportAssertion(kOpenGLViewFile, "23");
  platformOpenGLView = nullptr;
}

bool COpenGLView::createPlatformOpenGLView() {
  if (platformOpenGLView)
    reportAssertion(kOpenGLViewFile, "48");
  CFrame* frame = getFrame();
  IPlatformFrame* platformFrame = frame ? frame->getPlatformFrame() : nullptr;
  if (!platformFrame)
    return false;
  SharedPointer<IPlatformOpenGLView> view = platformFrame->createPlatformOpenGLView();
  if (!view)
    return false;
  if (!view->init(this, getPixelFormat()))
    return false;
  // The pointer is stored only after init succeeds, and before the size update, which returns
  // early without it.
  platformOpenGLView = view;
  // The context is current before the creation hooks run, so a subclass can set up its OpenGL
  // state there.
  platformOpenGLView->makeContextCurrent();
  updatePlatformOpenGLViewSize();
  platformOpenGLViewCreated();
  platformOpenGLViewSizeChanged();
  frame->registerScaleFactorChangedListener(this);
  return true;
}

bool COpenGLView::destroyPlatformOpenGLView() {
  if (!platformOpenGLView)
    return false;
  if (CFrame* frame = getFrame())
    frame->unregisterScaleFactorChangedListener(this);
  // The hook runs while the platform view still exists, so a subclass can release what it made in
  // it.
  platformOpenGLViewWillDestroy();
  platformOpenGLView->remove();
  platformOpenGLView = nullptr;
  return true;
}

void COpenGLView::updatePlatformOpenGLViewSize() {
  if (!platformOpenGLView)
    return;
  CRect r = getViewSize();
  CPoint topLeft = r.getTopLeft();
  localToFrame(topLeft);
  r.moveTo(topLeft);
  // For example, a left edge at 10 in the frame and a width of 100 at scale 2 give 20 to 220.
  r = CRect(r.left * scaleFactor, r.top * scaleFactor, r.right * scaleFactor, r.bottom * scaleFactor);
  platformOpenGLView->viewSizeChanged(r);
}

void COpenGLView::notifySizeChanged() {
  if (!platformOpenGLView)
    return;
  // The local reference keeps the view alive through the hook, so the unlock reaches the object
  // that was locked.
  SharedPointer<IPlatformOpenGLView> view = platformOpenGLView;
  view->lockContext();
  view->makeContextCurrent();
  platformOpenGLViewSizeChanged();
  view->unlockContext();
}

void COpenGLView::invalidRect(const CRect& rect) {
  if (!platformOpenGLView) {
    CView::invalidRect(rect);
    return;
  }
  CRect r = rect;
  // A rectangle from 110 to 130 in a view at 100 becomes 10 to 30, and 15 to 45 at scale 1.5.
  r.offset(-getViewSize().left, -getViewSize().top);
  r = CRect(r.left * scaleFactor, r.top * scaleFactor, r.right * scaleFactor, r.bottom * scaleFactor);
  platformOpenGLView->invalidRect(r);
}

void COpenGLView::setVisible(bool state) {
  if (hasViewFlag(kVisible) == state)
    return;
  CView::setVisible(state);
  if (!isAttached())
    return;
  if (state) {
    if (!platformOpenGLView)
      createPlatformOpenGLView();
  } else {
    destroyPlatformOpenGLView();
  }
}

void COpenGLView::setViewSize(const CRect& rect, bool invalidate) {
  // The base class stores the new size first, because the update below reads it back.
  CView::setViewSize(rect, invalidate);
  updatePlatformOpenGLViewSize();
  notifySizeChanged();
}

void COpenGLView::parentSizeChanged() {
  updatePlatformOpenGLViewSize();
  notifySizeChanged();
}

bool COpenGLView::removed(CView* parent) {
  // This comes before the base class detaches the view, while the frame can still be reached to
  // unregister the listener.
  destroyPlatformOpenGLView();
  return CView::removed(parent);
}

bool COpenGLView::attached(CView* parent) {
  if (!CView::attached(parent))
    return false;
  return createPlatformOpenGLView();
}

void COpenGLView::reshape() { notifySizeChanged(); }

void COpenGLView::onScaleFactorChanged(CFrame* frame, double) {
  scaleFactor = frame ? frame->getScaleFactor() : 1.;
  updatePlatformOpenGLViewSize();
}

}  // namespace QPNGUI
