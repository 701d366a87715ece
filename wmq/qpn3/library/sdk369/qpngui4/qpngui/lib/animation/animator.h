// Animations of views: each frame has one Animator (CFrame::getAnimator) that runs the
// named animations of its views; one process-wide 16 ms timer ticks every animator that
// has animations. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../qpnguibase.h"
#include "ianimationtarget.h"
#include "itimingfunction.h"

namespace QPNGUI {
class CView;
class CQPNGUITimer;
}  // namespace QPNGUI

namespace QPNGUI::Animation {

// Runs when a record ends, finished or cancelled, after the target's animationFinished.
using DoneFunction = std::function<void(CView* view, IdStringPtr name, IAnimationTarget* target)>;

inline constexpr uint32_t kAnimationTimerInterval = 16;

// The sender of kMsgAnimationFinished to a notification object. Its name lives as long as
// the notify call.
class FinishedMessage : public CBaseObject {
public:
  FinishedMessage(CView* view, IdStringPtr name, IAnimationTarget* target) : view(view), name(name), target(target) {}
  CView* getView() const { return view; }
  IdStringPtr getName() const { return name; }
  IAnimationTarget* getTarget() const { return target; }
  CBaseObject* newCopy() const override { return nullptr; }

private:
  CView* view;
  IdStringPtr name;
  IAnimationTarget* target;
};

namespace Detail {

// One running animation. Owns its target and timing function (released with forget when
// they are reference counted, else deleted).
class Animation : public NonAtomicReferenceCounted {
public:
  Animation(CView* view, IdStringPtr name, IAnimationTarget* target, ITimingFunction* timingFunction,
            DoneFunction&& doneFunc);
  ~Animation() override;
  Animation(const Animation&) = delete;
  Animation& operator=(const Animation&) = delete;

  std::string name;
  SharedPointer<CView> view;
  IAnimationTarget* target;
  ITimingFunction* timingFunction;
  DoneFunction doneFunc;
  uint32_t startTime{0};
  bool started{false};
  float lastPos{-1.f};
  bool done{false};
  // Taken out of the animator's list; it goes when the list is consistent again.
  bool removed{false};
};

class Timer;

}  // namespace Detail

class Animator : public NonAtomicReferenceCounted {
public:
  Animator() = default;
  ~Animator() override;
  Animator(const Animator&) = delete;
  Animator& operator=(const Animator&) = delete;

  // Cancels a running animation of the same view and name first. Takes over target and
  // timing function.
  void addAnimation(CView* view, IdStringPtr name, IAnimationTarget* target, ITimingFunction* timingFunction,
                    DoneFunction doneFunc);
  // notificationObject (held until the record ends) gets kMsgAnimationFinished with a
  // FinishedMessage; null for none.
  void addAnimation(CView* view, IdStringPtr name, IAnimationTarget* target, ITimingFunction* timingFunction,
                    CBaseObject* notificationObject = nullptr);
  void removeAnimation(CView* view, IdStringPtr name);
  void removeAnimations(CView* view);

  // One tick: called by the animation timer.
  void onTimer();

  // Records not yet removed.
  std::size_t getAnimationCount() const;

private:
  using Record = SharedPointer<Detail::Animation>;
  void cancel(const Record& record);
  template <typename Match>
  void removeMatching(Match&& match);
  // Erases removed records outside any walk and only then lets them go, so that their done
  // functions may change the list again.
  void purge();

  // Additions during a walk are appended and first ticked by the next one; removals during
  // a walk only mark the record.
  std::vector<Record> animations;
  int32_t walking{0};
};

namespace Detail {

// The process-wide animation timer; exists while an animator has animations.
class Timer : public NonAtomicReferenceCounted {
public:
  static void addAnimator(Animator* animator);
  static void dropAnimator(Animator* animator);
  // The current instance, or null.
  static Timer* getCurrent();

  ~Timer() override;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

private:
  Timer();
  static Timer* getInstance();
  void onTimer();

  SharedPointer<CQPNGUITimer> timer;
  std::vector<Animator*> animators;
  std::vector<Animator*> toRemove;
  bool inTimer{false};
};

}  // namespace Detail

}  // namespace QPNGUI::Animation
