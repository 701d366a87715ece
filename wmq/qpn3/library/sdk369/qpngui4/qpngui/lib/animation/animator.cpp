/*
 * Runs named animations of views from one shared timer. addAnimation appends a record and
 * registers the animator; a tick then passes from the timer to its animators and on to their
 * records, where the timing function turns elapsed time into a position for the target. Callbacks
 * may add or remove animations in the middle of a tick, so both levels only mark removals while
 * they walk their lists and erase afterwards. A record's done function runs from its destructor,
 * when the last reference goes.
 */
#include "animator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "../cqpnguitimer.h"
#include "../cview.h"
#include "../kitmessages.h"
#include "../platform/iplatformfactory.h"

namespace QPNGUI::Animation {

namespace {

// A counted object may have other holders, so it only loses one reference here.
template <typename T>
void release(T* object) {
  if (!object)
    return;
  if (auto* ref = dynamic_cast<IReference*>(object))
    ref->forget();
  else
    delete object;
}

Detail::Timer* gTimer = nullptr;

}  // namespace

// ---- record ----

Detail::Animation::Animation(CView* v, IdStringPtr n, IAnimationTarget* t, ITimingFunction* tf, DoneFunction&& f)
    : name(n ? n : ""), view(v), target(t), timingFunction(tf), doneFunc(std::move(f)) {}

// The done function gets the target, so it must run before the target is released.
Detail::Animation::~Animation() {
  if (doneFunc)
    doneFunc(view, name.c_str(), target);
  release(target);
  release(timingFunction);
}

// ---- animator ----

Animator::~Animator() {
  // The timer keeps plain pointers, so this animator has to be taken out before it dies.
  Detail::Timer::dropAnimator(this);
  // The records end without animationFinished; their done functions still run.
  std::vector<Record> gone;
  gone.swap(animations);
}

std::size_t Animator::getAnimationCount() const {
  return static_cast<std::size_t>(
      std::count_if(animations.begin(), animations.end(), [](const Record& r) { return !r->removed; }));
}

void Animator::addAnimation(CView* view, IdStringPtr name, IAnimationTarget* target, ITimingFunction* timingFunction,
                            DoneFunction doneFunc) {
  // A count of 0 can mean that the animator is unknown to the timer or due to be dropped;
  // addAnimator handles both. Removing animations does not unregister, only a later tick or the
  // destructor does.
  if (getAnimationCount() == 0)
    Detail::Timer::addAnimator(this);
  // The old target gets its animationFinished now, while the new one reads its start value at its
  // first tick and so continues from what the old one left.
  removeAnimation(view, name);
  animations.push_back(owned(new Detail::Animation(view, name, target, timingFunction, std::move(doneFunc))));
}

void Animator::addAnimation(CView* view, IdStringPtr name, IAnimationTarget* target, ITimingFunction* timingFunction,
                            CBaseObject* notificationObject) {
  // Wraps the notification as a done function so that both overloads share one path; it stays
  // empty for a null object.
  DoneFunction doneFunc;
  if (notificationObject) {
    SharedPointer<CBaseObject> object(notificationObject);
    doneFunc = [object](CView* v, IdStringPtr n, IAnimationTarget* t) {
      auto message = makeOwned<FinishedMessage>(v, n, t);
      object->notify(message, kMsgAnimationFinished);
    };
  }
  addAnimation(view, name, target, timingFunction, std::move(doneFunc));
}

void Animator::cancel(const Record& record) {
  if (record->done)
    return;
  // Set before the callback, so a target that removes its own animation from animationFinished is
  // not called a second time.
  record->done = true;
  if (record->target)
    record->target->animationFinished(record->view, record->name.c_str(), true);
}

template <typename Match>
void Animator::removeMatching(Match&& match) {
  // Matches are collected first because the callbacks below may append to the list and move its
  // storage. The copies also keep the records alive.
  std::vector<Record> matches;
  for (const Record& r : animations)
    if (!r->removed && match(*r))
      matches.push_back(r);
  // Holds back the purge of any nested removal until this loop is through.
  ++walking;
  for (const Record& r : matches) {
    cancel(r);
    r->removed = true;
  }
  --walking;
  purge();
}

void Animator::removeAnimation(CView* view, IdStringPtr name) {
  // Null and empty names are the same, as in the record's constructor.
  const std::string wanted = name ? name : "";
  removeMatching([&](const Detail::Animation& r) { return r.view.get() == view && r.name == wanted; });
}

void Animator::removeAnimations(CView* view) {
  removeMatching([&](const Detail::Animation& r) { return r.view.get() == view; });
}

void Animator::purge() {
  if (walking != 0)
    return;
  std::vector<Record> gone;
  for (auto it = animations.begin(); it != animations.end();) {
    if ((*it)->removed) {
      gone.push_back(std::move(*it));
      it = animations.erase(it);
    } else {
      ++it;
    }
  }
  gone.clear();
}

void Animator::onTimer() {
  // A callback may release the last outside reference to this animator.
  SharedPointer<Animator> keep(this);
  const uint32_t now = getPlatformTicks();
  ++walking;
  const std::size_t count = animations.size();
  // Walks by index, since an addAnimation from a callback may reallocate the list.
  for (std::size_t i = 0; i < count && i < animations.size(); ++i) {
    // A local reference: a target may cancel its own record from its callbacks.
    Record r = animations[i];
    // Cancelled records have had their animationFinished already.
    if (r->done || r->removed)
      continue;
    if (!r->started) {
      r->started = true;
      // Time counts from the first tick, not from addAnimation, so the first position is always
      // the one for 0 ms.
      r->startTime = now;
      if (r->target)
        r->target->animationStart(r->view, r->name.c_str());
    }
    // Unsigned subtraction survives a wrap of the tick counter: a start of 0xFFFFFFF0 and a now of
    // 0x10 give 32.
    const uint32_t t = now - r->startTime;
    const float pos = r->timingFunction ? r->timingFunction->getPosition(t) : 1.f;
    // A NaN counts as a new position.
    if (!(pos == r->lastPos)) {
      // lastPos begins at -1, so a first position of 0 still reaches the target.
      r->lastPos = pos;
      if (r->target && !r->done)
        r->target->animationTick(r->view, r->name.c_str(), pos);
    }
    // The tick may have cancelled the record, hence the second look at done. Ask isDone at most
    // once per tick, after getPosition: RepeatTimingFunction advances its run in it.
    if (!r->done && (!r->timingFunction || r->timingFunction->isDone(t))) {
      r->done = true;
      if (r->target)
        r->target->animationFinished(r->view, r->name.c_str(), false);
      r->removed = true;
    }
  }
  --walking;
  purge();
  // Checked after the purge, because done functions run there and may have added animations.
  if (getAnimationCount() == 0)
    Detail::Timer::dropAnimator(this);
}

// ---- timer ----

Detail::Timer::Timer() {
  timer = owned(new CQPNGUITimer([this](CQPNGUITimer*) { onTimer(); }, kAnimationTimerInterval, true));
}

Detail::Timer::~Timer() {
  if (timer)
    timer->stop();
  timer = nullptr;
  // dropAnimator clears gTimer before letting go, so a newer timer may already be stored there and
  // must stay.
  if (gTimer == this)
    gTimer = nullptr;
}

Detail::Timer* Detail::Timer::getCurrent() { return gTimer; }

Detail::Timer* Detail::Timer::getInstance() {
  if (!gTimer)
    gTimer = new Timer();
  return gTimer;
}

void Detail::Timer::addAnimator(Animator* animator) {
  Timer* t = getInstance();
  // An animator dropped earlier in the current tick and given animations again stays.
  t->toRemove.erase(std::remove(t->toRemove.begin(), t->toRemove.end(), animator), t->toRemove.end());
  if (std::find(t->animators.begin(), t->animators.end(), animator) == t->animators.end())
    t->animators.push_back(animator);
}

void Detail::Timer::dropAnimator(Animator* animator) {
  Timer* t = gTimer;
  if (!t)
    return;
  // onTimer is walking animators, so the drop waits in toRemove until the walk ends.
  if (t->inTimer) {
    t->toRemove.push_back(animator);
    return;
  }
  t->animators.erase(std::remove(t->animators.begin(), t->animators.end(), animator), t->animators.end());
  if (t->animators.empty()) {
    gTimer = nullptr;
    t->forget();
  }
}

void Detail::Timer::onTimer() {
  // The drops at the end may give up the timer's own reference while this method still runs.
  SharedPointer<Timer> keep(this);
  inTimer = true;
  // Animators appended during the tick wait for the next one.
  const std::size_t count = animators.size();
  for (std::size_t i = 0; i < count && i < animators.size(); ++i) {
    Animator* a = animators[i];
    // Dropped earlier in this tick: it ran already, or it was deleted.
    if (std::find(toRemove.begin(), toRemove.end(), a) != toRemove.end())
      continue;
    a->onTimer();
  }
  // Must be reset before the drops, or dropAnimator would only queue them again.
  inTimer = false;
  std::vector<Animator*> drop;
  drop.swap(toRemove);
  for (Animator* a : drop)
    dropAnimator(a);
}

}  // namespace QPNGUI::Animation
