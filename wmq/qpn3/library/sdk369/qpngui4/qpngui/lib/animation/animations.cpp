/*
 * Blends a view's alpha, rectangle or control value towards an end, and swaps one view for another
 * inside a container. The three value targets read their start in animationStart, mix start and
 * end by the position in each tick, and set the exact end in animationFinished unless cancelled
 * without the force flag. The exchange target captures its start and end in the constructor
 * instead, so the new view already stands at its first position before the animator ticks; its
 * finish removes the old view.
 */
#include "animations.h"

#include <cmath>

#include "../controls/ccontrol.h"
#include "../cview.h"
#include "../cviewcontainer.h"
#include "../qpnguidebug.h"

namespace QPNGUI::Animation {

namespace {

constexpr const char* kAnimationsFile = "wmq/qpn3/library/sdk369/qpngui4/qpngui/lib/animation/animations";

// Moves a view with the redraws of both places.
void moveView(CView* view, const CRect& r) {
  // This call marks the old rectangle and the last one the new; without the first, the old picture
  // could stay on screen.
  view->invalid();
  view->setViewSize(r, true);
  view->setMouseableArea(r);
  view->invalid();
}

}  // namespace

// ---- alpha ----

AlphaValueAnimation::AlphaValueAnimation(float endValue, bool force)
    : endValue(endValue), forceEndValueOnFinish(force) {}

void AlphaValueAnimation::animationStart(CView* view, IdStringPtr) { startValue = view->getAlphaValue(); }

void AlphaValueAnimation::animationTick(CView* view, IdStringPtr, float pos) {
  // A start of 0.2 and an end of 1 give 0.6 at position 0.5.
  view->setAlphaValue(startValue + (endValue - startValue) * pos);
}

void AlphaValueAnimation::animationFinished(CView* view, IdStringPtr, bool wasCanceled) {
  if (!wasCanceled || forceEndValueOnFinish)
    view->setAlphaValue(endValue);
}

// ---- view size ----

ViewSizeAnimation::ViewSizeAnimation(const CRect& newRect, bool force) : newRect(newRect), forceEndValueOnFinish(force) {}

void ViewSizeAnimation::animationStart(CView* view, IdStringPtr) { startRect = view->getViewSize(); }

void ViewSizeAnimation::animationTick(CView* view, IdStringPtr, float pos) {
  // Truncation goes towards zero: from 10 to 21 at 0.5 is 15.5, which becomes 15. A fractional
  // newRect is therefore reached only in animationFinished.
  auto edge = [pos](CCoord from, CCoord to) { return std::trunc(from + (to - from) * pos); };
  const CRect r(edge(startRect.left, newRect.left), edge(startRect.top, newRect.top), edge(startRect.right, newRect.right),
                edge(startRect.bottom, newRect.bottom));
  // Slow moves give the same whole-point rectangle for several ticks; those cost no redraw.
  if (r != view->getViewSize())
    moveView(view, r);
}

void ViewSizeAnimation::animationFinished(CView* view, IdStringPtr, bool wasCanceled) {
  if (wasCanceled && !forceEndValueOnFinish)
    return;
  if (view->getViewSize() != newRect)
    moveView(view, newRect);
}

// ---- control value ----

ControlValueAnimation::ControlValueAnimation(float endValue, bool force)
    : endValue(endValue), forceEndValueOnFinish(force) {}

void ControlValueAnimation::animationStart(CView* view, IdStringPtr) {
  if (auto* control = dynamic_cast<CControl*>(view))
    startValue = control->getValue();
}

void ControlValueAnimation::animationTick(CView* view, IdStringPtr, float pos) {
  if (auto* control = dynamic_cast<CControl*>(view))
    control->setValue(startValue + (endValue - startValue) * pos);
}

void ControlValueAnimation::animationFinished(CView* view, IdStringPtr, bool wasCanceled) {
  if (wasCanceled && !forceEndValueOnFinish)
    return;
  if (auto* control = dynamic_cast<CControl*>(view))
    control->setValue(endValue);
}

// ---- exchange ----

ExchangeViewAnimation::ExchangeViewAnimation(CView* oldView, CView* newView, AnimationStyle style)
    : newView(newView), oldView(oldView), style(style) {
  if (newView && newView->isAttached())
    reportAssertion(kAnimationsFile, "107");
  if (!oldView || !oldView->isAttached())
    reportAssertion(kAnimationsFile, "108");
  if (!oldView || !newView)
    return;
  if (CView* parent = oldView->getParentView(); parent && parent->asViewContainer())
    parent->asViewContainer()->addView(newView);
  // The new view's own alpha must be read before it is set to 0, as it is the value the fade ends
  // at.
  if (style == kFade) {
    oldViewAlphaValueStart = oldView->getAlphaValue();
    newViewAlphaValueEnd = newView->getAlphaValue();
    newView->setAlphaValue(0.f);
  } else {
    destinationRect = oldView->getViewSize();
    // Puts the new view at its starting place at once. destinationRect must be set before this,
    // and the null view and name are fine because animationTick ignores both.
    animationTick(nullptr, nullptr, 0.f);
  }
}

ExchangeViewAnimation::~ExchangeViewAnimation() = default;

void ExchangeViewAnimation::doAlphaFade(float pos) {
  // With a start alpha of 0.8 and an end alpha of 1, position 0.25 gives the old view 0.6 and the
  // new one 0.25.
  oldView->setAlphaValue(oldViewAlphaValueStart - oldViewAlphaValueStart * pos);
  newView->setAlphaValue(pos * newViewAlphaValueEnd);
}

void ExchangeViewAnimation::doSlide(float pos) {
  // Only one axis is driven; the other coordinate stays as the new view has it. For a destination
  // from 100 to 150 and a width of 50, a slide from the left runs left from 50 to 100, one from
  // the right from 150 to 100.
  CRect r = newView->getViewSize();
  const CCoord w = r.getWidth();
  const CCoord h = r.getHeight();
  switch (style) {
    case kSlideInFromLeft:
    case kPushFromLeft:
      r.moveTo(CPoint(destinationRect.left - w * (1. - pos), r.top));
      break;
    case kSlideInFromRight:
    case kPushFromRight:
      r.moveTo(CPoint(destinationRect.right - w * pos, r.top));
      break;
    case kSlideInFromTop:
      r.moveTo(CPoint(r.left, destinationRect.top - h * (1. - pos)));
      break;
    case kSlideInFromBottom:
      r.moveTo(CPoint(r.left, destinationRect.bottom - h * pos));
      break;
    default:
      return;
  }
  moveView(newView, r);
}

void ExchangeViewAnimation::doPush(float pos) {
  CRect r = oldView->getViewSize();
  const CCoord w = r.getWidth();
  // The old view leaves by its own width, away from the side the new one enters, so views of equal
  // width stay edge to edge.
  const CCoord dx = style == kPushFromLeft ? w * pos : -w * pos;
  r.moveTo(CPoint(destinationRect.left + dx, r.top));
  moveView(oldView, r);
}

void ExchangeViewAnimation::animationStart(CView* view, IdStringPtr) {
  if (!oldView || view != oldView->getParentView())
    reportAssertion(kAnimationsFile, "267");
}

void ExchangeViewAnimation::animationTick(CView*, IdStringPtr, float pos) {
  if (!oldView || !newView)
    return;
  if (style == kFade) {
    doAlphaFade(pos);
    return;
  }
  doSlide(pos);
  if (style == kPushFromLeft || style == kPushFromRight)
    doPush(pos);
}

void ExchangeViewAnimation::animationFinished(CView* view, IdStringPtr name, bool wasCanceled) {
  // A cancelled exchange still completes: the new view jumps to its final alpha or place before
  // the old one goes.
  if (wasCanceled)
    animationTick(view, name, 1.f);
  if (!oldView)
    return;
  if (CView* parent = oldView->getParentView(); parent && parent->asViewContainer())
    parent->asViewContainer()->removeView(oldView, true);
}

}  // namespace QPNGUI::Animation
