// The kit's animation targets. Each starts with one reference, which the animation record
// takes over.
#pragma once

#include <cstdint>

#include "../crect.h"
#include "../qpnguibase.h"
#include "ianimationtarget.h"

namespace QPNGUI::Animation {

// The view's alpha from its value at the start to endValue.
class AlphaValueAnimation : public IAnimationTarget, public NonAtomicReferenceCounted {
public:
  // forceEndValueOnFinish: a cancelled animation still ends at endValue.
  explicit AlphaValueAnimation(float endValue, bool forceEndValueOnFinish = false);
  void animationStart(CView* view, IdStringPtr name) override;
  void animationTick(CView* view, IdStringPtr name, float pos) override;
  void animationFinished(CView* view, IdStringPtr name, bool wasCanceled) override;

private:
  float startValue{0.f};
  float endValue;
  bool forceEndValueOnFinish;
};

// The view's rectangle towards newRect, every edge truncated to whole points.
class ViewSizeAnimation : public IAnimationTarget, public NonAtomicReferenceCounted {
public:
  explicit ViewSizeAnimation(const CRect& newRect, bool forceEndValueOnFinish = false);
  void animationStart(CView* view, IdStringPtr name) override;
  void animationTick(CView* view, IdStringPtr name, float pos) override;
  void animationFinished(CView* view, IdStringPtr name, bool wasCanceled) override;

private:
  CRect startRect;
  CRect newRect;
  bool forceEndValueOnFinish;
};

// A control's value towards endValue; other views are left alone.
class ControlValueAnimation : public IAnimationTarget, public NonAtomicReferenceCounted {
public:
  explicit ControlValueAnimation(float endValue, bool forceEndValueOnFinish = false);
  void animationStart(CView* view, IdStringPtr name) override;
  void animationTick(CView* view, IdStringPtr name, float pos) override;
  void animationFinished(CView* view, IdStringPtr name, bool wasCanceled) override;

private:
  float startValue{0.f};
  float endValue;
  bool forceEndValueOnFinish;
};

// Puts newView in place of oldView (which must be attached; newView must not be): the new
// view joins the old one's container at once, and the old one is removed and released at
// the end. Add the animation on that container.
class ExchangeViewAnimation : public IAnimationTarget, public NonAtomicReferenceCounted {
public:
  enum AnimationStyle : int32_t {
    kFade = 0,
    kSlideInFromLeft = 1,
    kSlideInFromRight = 2,
    kSlideInFromTop = 3,
    kSlideInFromBottom = 4,
    kPushFromLeft = 5,
    kPushFromRight = 6,
  };

  ExchangeViewAnimation(CView* oldView, CView* newView, AnimationStyle style = kFade);
  ~ExchangeViewAnimation() override;
  ExchangeViewAnimation(const ExchangeViewAnimation&) = delete;
  ExchangeViewAnimation& operator=(const ExchangeViewAnimation&) = delete;

  void animationStart(CView* view, IdStringPtr name) override;
  void animationTick(CView* view, IdStringPtr name, float pos) override;
  void animationFinished(CView* view, IdStringPtr name, bool wasCanceled) override;

private:
  void doAlphaFade(float pos);
  void doSlide(float pos);
  void doPush(float pos);

  SharedPointer<CView> newView;
  SharedPointer<CView> oldView;
  AnimationStyle style;
  float newViewAlphaValueEnd{1.f};
  float oldViewAlphaValueStart{1.f};
  CRect destinationRect;
};

}  // namespace QPNGUI::Animation
