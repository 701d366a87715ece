/*
 * Checks the animator, the timing functions and the ready-made animations at exact times. Tests on
 * the frame's animator set the platform tick count and run one tick through tickAt(), then compare
 * the logged target calls or the view's state with hand-worked values. Timing functions are
 * queried without a frame, and the size, alpha and value animations are called directly with
 * positions, bypassing the animator. Targets and timing functions made with new are handed over to
 * addAnimation(); the "deleted" log entries show when a target's last reference went.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qpngui/lib/animation/animations.h"
#include "qpngui/lib/animation/animator.h"
#include "qpngui/lib/animation/timingfunctions.h"
#include "qpngui/lib/kitmessages.h"
#include "view_fixtures.h"

using namespace QPNGUI;
using namespace QPNGUI::Animation;
using namespace QPNGUI::test;

namespace {

// Logs every call as "<id> start", "<id> tick <pos>", "<id> finished <cancelled>".
class LogTarget : public IAnimationTarget, public NonAtomicReferenceCounted {
public:
  LogTarget(std::string id, EventLog* log) : id(std::move(id)), log(log) {}
  // Logged so that a test can place the release of the target among the other calls; the log must
  // outlive the target.
  ~LogTarget() override { log->push_back(id + " deleted"); }
  void animationStart(CView*, IdStringPtr) override { log->push_back(id + " start"); }
  void animationTick(CView*, IdStringPtr, float pos) override {
    log->push_back(id + " tick " + num(pos));
    // Runs after the tick was logged, so whatever the hook causes, such as the deletion of another
    // animator, appears after this entry.
    if (onTick)
      onTick();
  }
  void animationFinished(CView*, IdStringPtr, bool cancelled) override {
    log->push_back(id + " finished " + std::to_string(cancelled));
  }
  std::string id;
  EventLog* log;
  std::function<void()> onTick;
};

class AnimationTest : public FrameTest {
protected:
  // One tick of the frame's animator at an exact tick count.
  void tickAt(uint32_t ticks) {
    // The time is set first because the position that the tick reports depends on it.
    platform.setTicks(ticks);
    frame->getAnimator()->onTimer();
  }
  // Creates the view at the first call, so tests that work only with their own views add nothing
  // extra to the frame.
  RecordingView* view() {
    if (!v)
      v = addView(frame, "v", CRect(0, 0, 10, 10));
    return v;
  }
  // A plain pointer that holds no reference. A test that removes the view sets it to null, so that
  // view() would not hand out the old address.
  RecordingView* v{nullptr};
};

// Timers are counted relative to the state before, so others that are already running do not
// matter. The animator needs one timer while it has an animation and gives it up after the last
// one ends.
TEST_F(AnimationTest, LinearRunsFromStartToFinishAndStopsTheSharedTimer) {
  const std::size_t timersBefore = platform.getRunningTimerCount();
  view()->addAnimation("a", new LogTarget("a", &log), new LinearTimingFunction(200));
  EXPECT_EQ(platform.getRunningTimerCount(), timersBefore + 1);
  tickAt(1000);  // first tick: start, then the position at 0 ms
  tickAt(1100);  // 100 / 200
  tickAt(1100);  // same position: no tick
  tickAt(1200);  // 200 ms: 1.0, then finished
  EXPECT_EQ(log, (EventLog{"a start", "a tick 0", "a tick 0.5", "a tick 1", "a finished 0", "a deleted"}));
  EXPECT_EQ(frame->getAnimator()->getAnimationCount(), 0u);
  EXPECT_EQ(platform.getRunningTimerCount(), timersBefore);
}

// A start time of 0 is a valid tick count and must not be taken for "not started yet". The second
// tick therefore logs only 100 / 200 = 0.5 and no second start.
TEST_F(AnimationTest, AnAnimationStartedAtTickZeroIsNotStartedAgain) {
  view()->addAnimation("a", new LogTarget("a", &log), new LinearTimingFunction(200));
  tickAt(0);
  tickAt(100);
  EXPECT_EQ(log, (EventLog{"a start", "a tick 0", "a tick 0.5"}));
}

// The replaced animation gets its finished call with cancelled 1, then its done function runs,
// then its target is released. "other" and "second" log nothing because no tick follows their
// addition; they are the two animations counted at the end.
TEST_F(AnimationTest, SameNameCancelsTheRunningOneBeforeTheNewOneStarts) {
  EventLog done;
  view()->addAnimation("a", new LogTarget("first", &log), new LinearTimingFunction(200),
                       [&](CView*, IdStringPtr name, IAnimationTarget*) { log.push_back(std::string("done ") + name); });
  tickAt(10);
  view()->addAnimation("b", new LogTarget("other", &log), new LinearTimingFunction(200));
  view()->addAnimation("a", new LogTarget("second", &log), new LinearTimingFunction(200));
  EXPECT_EQ(log, (EventLog{"first start", "first tick 0", "first finished 1", "done a", "first deleted"}));
  EXPECT_EQ(frame->getAnimator()->getAnimationCount(), 2u);
}

// No tick has run, so the target hears of its cancellation without ever having been started.
TEST_F(AnimationTest, RemovingTheViewCancelsItsAnimations) {
  view()->addAnimation("a", new LogTarget("a", &log), new LinearTimingFunction(200));
  frame->removeView(v);
  v = nullptr;
  EXPECT_EQ(log, (EventLog{"a finished 1", "a deleted"}));
}

// The message object is the sender and carries the view, the name and the target of the finished
// animation. With a length of 0 the single tick at 5 both starts and finishes it.
TEST_F(AnimationTest, NotificationObjectGetsTheFinishedMessage) {
  struct Receiver : CBaseObject {
    CMessageResult notify(CBaseObject* sender, IdStringPtr message) override {
      auto* m = dynamic_cast<FinishedMessage*>(sender);
      // The message is recognised by its address, not by its characters, as for every kit message.
      if (message == kMsgAnimationFinished && m) {
        view = m->getView();
        name = m->getName();
        target = m->getTarget();
      }
      return kMessageNotified;
    }
    CView* view{nullptr};
    std::string name;
    IAnimationTarget* target{nullptr};
  };
  auto receiver = makeOwned<Receiver>();
  auto* target = new LogTarget("a", &log);
  view()->addAnimation("fade", target, new LinearTimingFunction(0), receiver);
  tickAt(5);
  EXPECT_EQ(receiver->view, v);
  EXPECT_EQ(receiver->name, "fade");
  // Only the addresses are compared: the test gave its reference away, so the target may already
  // be deleted.
  EXPECT_EQ(receiver->target, target);
  // Back to the test's own reference: the finished animation no longer holds the receiver.
  EXPECT_EQ(receiver->getNbReference(), 1);
}

// Covers both overloads of addAnimation(), with a notification object and with a done function.
// Each reports its own kit line and leaves target and timing function with the caller.
TEST_F(AnimationTest, DetachedViewReportsAndKeepsTargetAndTiming) {
  AssertionRecorder asserts;
  auto detached = makeOwned<CView>(CRect(0, 0, 1, 1));
  auto target = makeOwned<LogTarget>("a", &log);
  // On the stack, so the refused calls must not delete it.
  LinearTimingFunction timing(100);
  detached->addAnimation("a", target.get(), &timing);
  detached->addAnimation("a", target.get(), &timing, DoneFunction());
  EXPECT_EQ(asserts.reports, (std::vector<std::string>{"cview:882", "cview:892"}));
  EXPECT_EQ(target->getNbReference(), 1);
}

TEST_F(AnimationTest, AnimatorDeletedDuringATickIsNotTickedLaterInIt) {
  // Two animators besides the frame's: the first deletes the second from its tick.
  auto* first = new Animator();
  auto* second = new Animator();
  auto* other = addView(frame, "o", CRect(0, 0, 5, 5));
  auto* killer = new LogTarget("k", &log);
  killer->onTick = [&] {
    // Clears the pointer after the deletion, so a further tick of the killer would not forget the
    // animator twice.
    if (second) {
      second->forget();
      second = nullptr;
    }
  };
  first->addAnimation(view(), "k", killer, new LinearTimingFunction(1000));
  second->addAnimation(other, "s", new LogTarget("s", &log), new LinearTimingFunction(1000));
  // tickAt() reaches only the frame's animator, so these two are driven by letting the platform's
  // time pass.
  platform.advance(16);
  // "s start" and "s finished" are both missing: the second animator went before its turn and
  // dropped its target without reporting a cancellation.
  EXPECT_EQ(log, (EventLog{"k start", "k tick 0", "s deleted"}));
  first->forget();
}

// Positions and ends of the timing functions, worked out by hand.
TEST(TimingFunctions, PositionsFollowTheirFormulas) {
  LinearTimingFunction linear(200);
  EXPECT_FLOAT_EQ(linear.getPosition(100), 0.5f);  // 100 / 200
  EXPECT_FLOAT_EQ(linear.getPosition(300), 1.f);   // clamped
  EXPECT_FALSE(linear.isDone(199));
  EXPECT_TRUE(linear.isDone(200));

  PowerTimingFunction power(500, 2.f);
  EXPECT_FLOAT_EQ(power.getPosition(250), 0.25f);  // (250 / 500)^2
  EXPECT_FLOAT_EQ(power.getPosition(100), 0.04f);  // (100 / 500)^2

  // Points 0 -> 0, 50 -> 0.8, 100 -> 1.
  InterpolationTimingFunction interpolation(100, 0.f, 1.f);
  // The key is a fraction of the length: 0.5 of 100 ms is 50 ms. The constructor's 0 and 1 are the
  // values at the two ends.
  interpolation.addPoint(0.5f, 0.8f);
  interpolation.addPoint(0.5f, 0.1f);  // same key: dropped
  EXPECT_FLOAT_EQ(interpolation.getPosition(50), 0.8f);
  EXPECT_FLOAT_EQ(interpolation.getPosition(25), 0.4f);  // 0 + 25 / 50 * 0.8
  EXPECT_FLOAT_EQ(interpolation.getPosition(75), 0.9f);  // 0.8 + 25 / 50 * 0.2
  EXPECT_FLOAT_EQ(interpolation.getPosition(150), 1.f);

  // A length of 0 is over at once.
  for (ITimingFunction* f : std::initializer_list<ITimingFunction*>{
           new LinearTimingFunction(0), new PowerTimingFunction(0, 2.f), new InterpolationTimingFunction(0, 0.f, 0.5f)}) {
    // Holds for the interpolation too, although its end value is 0.5: a length of 0 answers 1
    // whatever the points say.
    EXPECT_EQ(f->getPosition(0), 1.f);
    EXPECT_TRUE(f->isDone(0));
    delete f;
  }
}

// Two runs of 100 ms, the second one falling. The position at 100 is read before isDone(100) and
// still belongs to the rising run, hence 1; at 200 the falling run has come down to 0 and the
// whole function is done.
TEST(TimingFunctions, RepeatWithAutoReverseRisesFallsAndEndsAfterTwoRuns) {
  RepeatTimingFunction repeat(new LinearTimingFunction(100), 2, true);
  EXPECT_FLOAT_EQ(repeat.getPosition(40), 0.4f);
  EXPECT_FLOAT_EQ(repeat.getPosition(100), 1.f);
  EXPECT_FALSE(repeat.isDone(100));  // first run over: now reversed
  EXPECT_FLOAT_EQ(repeat.getPosition(130), 0.7f);  // 1 - 30 / 100
  EXPECT_FALSE(repeat.isDone(130));
  EXPECT_FLOAT_EQ(repeat.getPosition(200), 0.f);
  EXPECT_TRUE(repeat.isDone(200));

  // A count of -1 repeats without end: none of the 100 run ends from 10 to 1000 ms counts as done.
  RepeatTimingFunction forever(new LinearTimingFunction(10), -1, false);
  for (uint32_t t = 10; t <= 1000; t += 10)
    EXPECT_FALSE(forever.isDone(t));
}

TEST_F(AnimationTest, ViewSizeTruncatesEachEdge) {
  ViewSizeAnimation size(CRect(0, 0, 20, 20));
  // The animation lives on the stack, so its count must not fall to 0, where forget() would run
  // delete this. The extra reference prevents that.
  size.remember();
  // The start size is the view's own, 0, 0, 10, 10; the constructor only got the target size.
  size.animationStart(view(), "s");
  size.animationTick(v, "s", 0.55f);  // 10 + 10 * 0.55 = 15.5 -> 15
  EXPECT_EQ(v->getViewSize(), CRect(0, 0, 15, 15));
  EXPECT_EQ(v->getMouseableArea(), CRect(0, 0, 15, 15));
  size.animationFinished(v, "s", true);  // cancelled without force: stays
  EXPECT_EQ(v->getViewSize(), CRect(0, 0, 15, 15));
  size.animationFinished(v, "s", false);
  EXPECT_EQ(v->getViewSize(), CRect(0, 0, 20, 20));
}

TEST_F(AnimationTest, AlphaAndControlValueRunFromTheirStartValues) {
  view()->setAlphaValue(0.2f);
  // The second argument forces the end value on cancellation. The control animation below is made
  // without it and stays at its halfway value of 0.5 when cancelled.
  AlphaValueAnimation alpha(1.f, true);
  alpha.remember();
  alpha.animationStart(v, "a");
  alpha.animationTick(v, "a", 0.5f);  // 0.2 + 0.8 * 0.5
  EXPECT_FLOAT_EQ(v->getAlphaValue(), 0.6f);
  alpha.animationFinished(v, "a", true);  // forced
  EXPECT_FLOAT_EQ(v->getAlphaValue(), 1.f);

  auto* control = new TestControl(CRect(20, 20, 30, 30));
  frame->addView(control);
  control->setValue(0.25f);
  ControlValueAnimation value(0.75f);
  value.remember();
  value.animationStart(control, "c");
  value.animationTick(control, "c", 0.5f);  // 0.25 + 0.5 * 0.5
  EXPECT_FLOAT_EQ(control->getValue(), 0.5f);
  value.animationFinished(control, "c", true);
  EXPECT_FLOAT_EQ(control->getValue(), 0.5f);
  value.animationTick(v, "c", 1.f);  // not a control: ignored
}

// One exchange style with the sizes expected at position 0.5 and after the exchange was cancelled.
struct ExchangeCase {
  ExchangeViewAnimation::AnimationStyle style;
  CRect newHalfway;   // new view (40 wide) into the old one's place (100, 0, 140, 40) at 0.5
  CRect oldHalfway;
  CRect newFinal;
};

class ExchangeTest : public AnimationTest, public testing::WithParamInterface<ExchangeCase> {};

TEST_P(ExchangeTest, SlidesHalfWayAndCancellingCompletesTheExchange) {
  auto* container = addContainer(frame, "c", CRect(0, 0, 300, 200));
  auto* oldView = addView(container, "old", CRect(100, 0, 140, 40));
  auto* newView = new RecordingView("new", CRect(0, 0, 40, 40), &log);
  auto* target = new ExchangeViewAnimation(oldView, newView, GetParam().style);
  // The constructor alone already puts the new view into the old view's container, before any
  // animation is added or ticked.
  EXPECT_EQ(newView->getParentView(), container);
  container->addAnimation("x", target, new LinearTimingFunction(100));
  // Starts the animation at tick 0, so that tick 50 of 100 ms gives the position 0.5.
  tickAt(0);
  tickAt(50);
  EXPECT_EQ(newView->getViewSize(), GetParam().newHalfway);
  EXPECT_EQ(oldView->getViewSize(), GetParam().oldHalfway);
  // Removal at half time is a cancellation, yet the exchange is carried to its end: the new view
  // jumps to its final place and the old one leaves the container.
  container->removeAnimation("x");
  EXPECT_EQ(newView->getViewSize(), GetParam().newFinal);
  EXPECT_FALSE(container->isChild(oldView));
  EXPECT_TRUE(container->isChild(newView));
}

// New view: left = 100 - 40 * 0.5 (from left), 140 - 40 * 0.5 (from right); top = 0 - 40 * 0.5
// (from top), 40 - 40 * 0.5 (from bottom). Pushes move the old view by 40 * 0.5.
INSTANTIATE_TEST_SUITE_P(
    Styles, ExchangeTest,
    testing::Values(
        ExchangeCase{ExchangeViewAnimation::kSlideInFromLeft, CRect(80, 0, 120, 40), CRect(100, 0, 140, 40), CRect(100, 0, 140, 40)},
        ExchangeCase{ExchangeViewAnimation::kSlideInFromRight, CRect(120, 0, 160, 40), CRect(100, 0, 140, 40), CRect(100, 0, 140, 40)},
        // Vertical slides keep the new view's own x.
        ExchangeCase{ExchangeViewAnimation::kSlideInFromTop, CRect(0, -20, 40, 20), CRect(100, 0, 140, 40), CRect(0, 0, 40, 40)},
        ExchangeCase{ExchangeViewAnimation::kSlideInFromBottom, CRect(0, 20, 40, 60), CRect(100, 0, 140, 40), CRect(0, 0, 40, 40)},
        ExchangeCase{ExchangeViewAnimation::kPushFromLeft, CRect(80, 0, 120, 40), CRect(120, 0, 160, 40), CRect(100, 0, 140, 40)},
        ExchangeCase{ExchangeViewAnimation::kPushFromRight, CRect(120, 0, 160, 40), CRect(80, 0, 120, 40), CRect(100, 0, 140, 40)}));

TEST_F(AnimationTest, ExchangeFadeCancelledHalfWayEndsAtTheNewViewsAlpha) {
  auto* container = addContainer(frame, "c", CRect(0, 0, 300, 200));
  auto* oldView = addView(container, "old", CRect(0, 0, 40, 40));
  auto* newView = new RecordingView("new", CRect(0, 0, 40, 40), &log);
  newView->setAlphaValue(0.8f);
  container->addAnimation("x", new ExchangeViewAnimation(oldView, newView), new LinearTimingFunction(100));
  EXPECT_EQ(newView->getAlphaValue(), 0.f);
  tickAt(0);
  tickAt(50);
  EXPECT_FLOAT_EQ(oldView->getAlphaValue(), 0.5f);   // 1 - 1 * 0.5
  EXPECT_FLOAT_EQ(newView->getAlphaValue(), 0.4f);   // 0.5 * 0.8
  container->removeAllAnimations();
  EXPECT_FLOAT_EQ(newView->getAlphaValue(), 0.8f);
  EXPECT_FALSE(container->isChild(oldView));
}

}  // namespace
