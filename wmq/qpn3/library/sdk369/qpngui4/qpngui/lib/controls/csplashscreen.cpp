/*
 * Puts a splash view over the frame on a left press and takes it away on the next one. The screen
 * makes the view modal; the default splash view is itself a control with the screen as its
 * listener, so a click on it comes back through valueChanged, which hides the view and then tells
 * the screen's own listener. The animated variant keeps that path but fades the view, and on
 * hiding it leaves the view modal until the end of the fade arrives in notify.
 */
#include "csplashscreen.h"

#include "../animation/animations.h"
#include "../animation/timingfunctions.h"
#include "../cframe.h"
#include "../kitmessages.h"
#include "displaycontrolhelpers.h"

namespace QPNGUI {

// ---- CSplashScreen ----

CSplashScreen::CSplashScreen(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background,
                             const CRect& toDisplay, const CPoint& offset)
    : CControl(size, listener, tag, background), toDisplay(toDisplay), offset(offset) {
  modalView = new CDefaultSplashScreenView(toDisplay, this, background, offset);
}

CSplashScreen::CSplashScreen(const CRect& size, IControlListener* listener, int32_t tag, CView* splashView)
    : CControl(size, listener, tag, nullptr), modalView(splashView) {}

CSplashScreen::CSplashScreen(const CSplashScreen& other)
    : CControl(other), IControlListener(other), toDisplay(other.toDisplay), offset(other.offset) {
  if (other.modalView)
    modalView = static_cast<CView*>(other.modalView->newCopy());
}

// Gives up the reference the screen has held since construction, whether it created the view, was
// handed it or copied it.
CSplashScreen::~CSplashScreen() {
  if (modalView)
    modalView->forget();
}

void CSplashScreen::draw(CDrawContext*) { setDirty(false); }

bool CSplashScreen::hitTest(const CPoint& where, const CButtonState& buttons) {
  return CControl::hitTest(where, buttons) && (buttons.getButtonState() & CButtonState::kLButton);
}

CMouseEventResult CSplashScreen::onMouseDown(CPoint&, const CButtonState& buttons) {
  if (!(buttons.getButtonState() & CButtonState::kLButton))
    return kMouseEventNotHandled;
  value = getMin() == getMax() ? getMin() : getMax();
  // The listener hears of the change only if the frame accepts the splash view as its modal view.
  if (value == getMax() && modalView && getFrame() && getFrame()->setModalView(modalView))
    CControl::valueChanged();
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CSplashScreen::hideSplash() {
  value = getMin();
  CFrame* frame = getFrame();
  // The identity test leaves a modal view that belongs to someone else in place. The redraw is
  // requested first, while the splash view is still in the frame.
  if (frame && modalView && frame->getModalView() == modalView) {
    modalView->invalid();
    frame->setModalView(nullptr);
  }
}

void CSplashScreen::valueChanged(CControl* control) {
  if (!control || control != modalView)
    return;
  // The listener called below may release the screen, so this reference keeps it alive until the
  // method returns. hideSplash comes first, so the listener already reads the minimum.
  SharedPointer<CSplashScreen> keep(this);
  hideSplash();
  CControl::valueChanged();
}

// ---- CDefaultSplashScreenView ----

CDefaultSplashScreenView::CDefaultSplashScreenView(const CRect& size, IControlListener* listener,
                                                   CBitmap* background, const CPoint& offset)
    : CControl(size, listener, 0, nullptr), offset(offset) {
  setBackground(background);
}

CDefaultSplashScreenView::CDefaultSplashScreenView(const CDefaultSplashScreenView& other)
    : CControl(other), offset(other.offset) {}

void CDefaultSplashScreenView::draw(CDrawContext* context) {
  if (CBitmap* bitmap = drawnBackground(this))
    bitmap->draw(context, getViewSize(), offset, 1.f);
  setDirty(false);
}

CMouseEventResult CDefaultSplashScreenView::onMouseDown(CPoint&, const CButtonState& buttons) {
  // Left must be the only mouse button down; left together with right is refused here.
  if ((buttons.getButtonState() & CButtonState::kAllMouseButtons) != CButtonState::kLButton)
    return kMouseEventNotHandled;
  // The notification makes the screen take this view out of the frame, so the view holds itself
  // until the handler is done.
  SharedPointer<CDefaultSplashScreenView> keep(this);
  valueChanged();
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// ---- CAnimationSplashScreen ----

CAnimationSplashScreen::CAnimationSplashScreen(const CRect& size, int32_t tag, CBitmap* background,
                                               CBitmap* splashBitmap)
    : CSplashScreen(size, nullptr, tag, nullptr) {
  // The splash view starts with an empty rectangle and covers nothing until setSplashRect or
  // sizeToFit gives it a size.
  modalView = new CDefaultSplashScreenView(CRect(0, 0, 0, 0), this, splashBitmap, CPoint(0, 0));
  setBackground(background);
}

void CAnimationSplashScreen::setSplashBitmap(CBitmap* bitmap) {
  if (modalView)
    modalView->setBackground(bitmap);
}

CBitmap* CAnimationSplashScreen::getSplashBitmap() const { return modalView ? modalView->getBackground() : nullptr; }

void CAnimationSplashScreen::setSplashRect(const CRect& rect) {
  if (!modalView)
    return;
  modalView->setViewSize(rect, true);
  modalView->setMouseableArea(rect);
}

CRect CAnimationSplashScreen::getSplashRect() const { return modalView ? modalView->getViewSize() : getViewSize(); }

// Fading in blocks the mouse on the screen; fading out blocks it on the splash view, so a second
// click cannot start another hide. Only the fade-out passes this object as the one to notify, and
// notify lifts both blocks. With the default 500 ms, alpha after 250 ms is 0.25 on the way in and
// 0.75 on the way out.
bool CAnimationSplashScreen::createAnimation(int32_t index, int32_t time, CView* splashView, bool removeViewAnimation) {
  if (!isAttached() || index != 0 || !splashView)
    return false;
  const auto length = static_cast<uint32_t>(time);
  if (!removeViewAnimation) {
    setMouseEnabled(false);
    splashView->setAlphaValue(0.f);
    // A splash view outside the tree has no animator: it stays as it is.
    if (splashView->getFrame())
      splashView->addAnimation(kAnimationName, new Animation::AlphaValueAnimation(1.f, false),
                               new Animation::PowerTimingFunction(length, 2.f));
  } else {
    splashView->setMouseEnabled(false);
    if (splashView->getFrame())
      splashView->addAnimation(kAnimationName, new Animation::AlphaValueAnimation(0.f, false),
                               new Animation::PowerTimingFunction(length, 2.f), this);
  }
  return true;
}

CBaseObject::CMessageResult CAnimationSplashScreen::notify(CBaseObject*, IdStringPtr message) {
  // Compares the pointer and not the text, so the sender has to pass this very constant.
  if (message != kMsgAnimationFinished)
    return kMessageUnknown;
  SharedPointer<CAnimationSplashScreen> keep(this);
  if (modalView) {
    modalView->invalid();
    modalView->setMouseEnabled(true);
  }
  if (CFrame* frame = getFrame())
    frame->setModalView(nullptr);
  setMouseEnabled(true);
  return kMessageNotified;
}

void CAnimationSplashScreen::draw(CDrawContext* context) {
  // Goes past the base class, whose draw paints nothing, so that the screen's own background
  // appears.
  CView::draw(context);
  setDirty(false);
}

CMouseEventResult CAnimationSplashScreen::onMouseDown(CPoint& where, const CButtonState& buttons) {
  const CMouseEventResult result = CSplashScreen::onMouseDown(where, buttons);
  // Follows the base handler because the view needs a frame before it can be animated, and
  // becoming modal gives it one.
  if (modalView && value == getMax())
    createAnimation(animationIndex, animationTime, modalView, false);
  return result;
}

bool CAnimationSplashScreen::sizeToFit() {
  if (modalView && modalView->getBackground()) {
    CBitmap* bitmap = modalView->getBackground();
    CRect r(modalView->getViewSize());
    r.right = r.left + bitmap->getWidth();
    r.bottom = r.top + bitmap->getHeight();
    if (CFrame* frame = getFrame()) {
      const CRect& f = frame->getViewSize();
      // The shift between the two centres: a frame 800 wide at 0 and a bitmap 200 wide at 0 give
      // 400 - 100 = 300. Without a frame the view keeps its old corner.
      const CCoord dx = f.left + f.getWidth() / 2. - (r.left + r.getWidth() / 2.);
      const CCoord dy = f.top + f.getHeight() / 2. - (r.top + r.getHeight() / 2.);
      r.offset(dx, dy);
    }
    modalView->setViewSize(r, true);
    modalView->setMouseableArea(r);
  }
  if (CBitmap* bitmap = getBackground()) {
    CRect r(getViewSize());
    r.right = r.left + bitmap->getWidth();
    r.bottom = r.top + bitmap->getHeight();
    setViewSize(r, true);
    setMouseableArea(r);
  }
  return true;
}

void CAnimationSplashScreen::hideSplash() {
  value = getMin();
  CFrame* frame = getFrame();
  // The order of the conditions matters: the fade starts only if the splash view is the current
  // modal view. Once it has started, notify does the removal; if it is refused, as for an index
  // other than 0, the view goes at once.
  if (frame && modalView && frame->getModalView() == modalView &&
      !createAnimation(animationIndex, animationTime, modalView, true)) {
    modalView->invalid();
    frame->setModalView(nullptr);
    setMouseEnabled(true);
  }
}

}  // namespace QPNGUI
