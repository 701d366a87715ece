/*
 * Drives CQPNGUITimer on the headless platform, where time passes only through advance, so fire
 * times can be compared exactly. The recorder callback stores the clock reading of a call in
 * fired, and the tests check that list against start time plus multiples of the period. Other
 * tests watch the platform's count of running timers to see when a platform timer is made and
 * released. Timers are held by owned, except where a test hands the last reference over itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qpngui/lib/cqpnguitimer.h"
#include "qpngui/lib/platform/headless/headlessplatform.h"

using namespace QPNGUI;

namespace {

class TimerTest : public testing::Test {
protected:
  // Constructed before a test body makes its timers and destroyed after they are gone, since the
  // timers are locals of the body.
  HeadlessPlatform platform;
  std::vector<uint32_t> fired;  // clock at each call
  CQPNGUITimer::CallbackFunc recorder() {
    return [this](CQPNGUITimer*) { fired.push_back(platform.getTicks()); };
  }
};

TEST_F(TimerTest, FiresEveryPeriodOnlyWhileRunning) {
  // The third argument false leaves the timer stopped. Without that argument it runs from
  // construction, as later tests rely on.
  auto timer = owned(new CQPNGUITimer(recorder(), 30, false));
  platform.advance(100);
  EXPECT_TRUE(fired.empty());
  EXPECT_TRUE(timer->start());
  platform.advance(95);
  // Started at 100 with period 30. The advance ends at 195, before the next fire at 220.
  EXPECT_EQ(fired, (std::vector<uint32_t>{130, 160, 190}));
  EXPECT_TRUE(timer->stop());
  platform.advance(100);
  EXPECT_EQ(fired.size(), 3u);
}

TEST_F(TimerTest, StartStopAndFireTimeAnswers) {
  auto timer = owned(new CQPNGUITimer(recorder(), 20, false));
  EXPECT_FALSE(timer->stop());                // stopped already
  EXPECT_TRUE(timer->setFireTime(40));        // stored, not started
  EXPECT_FALSE(timer->isRunning());
  EXPECT_TRUE(timer->start());
  EXPECT_TRUE(timer->start());                // twice: one platform timer
  EXPECT_EQ(platform.getRunningTimerCount(), 1u);
  platform.advance(30);
  // Had this restarted the period at 30, the next fire would come at 70 and not at 40.
  EXPECT_FALSE(timer->setFireTime(40));       // unchanged: no restart
  platform.advance(10);
  EXPECT_EQ(fired, std::vector<uint32_t>{40});
  platform.advance(5);
  EXPECT_TRUE(timer->setFireTime(100));       // restarts the period from now (45)
  platform.advance(200);
  // 45 + 100 = 145, then 245. The clock ends at exactly 245, so a fire due at the end of an
  // advance is included.
  EXPECT_EQ(fired, (std::vector<uint32_t>{40, 145, 245}));
  EXPECT_EQ(platform.getRunningTimerCount(), 1u);
}

TEST_F(TimerTest, StartFailsWhenThePlatformMakesNoTimer) {
  platform.setFailTimers(true);
  // Asks for an immediate start, which fails quietly: the timer exists but is not running, and a
  // later start can still succeed.
  auto timer = owned(new CQPNGUITimer(recorder(), 10, true));
  EXPECT_FALSE(timer->isRunning());
  EXPECT_FALSE(timer->start());
  platform.setFailTimers(false);
  EXPECT_TRUE(timer->start());
}

TEST_F(TimerTest, TargetGetsTheSharedMessageConstant) {
  struct Target : CBaseObject {
    CMessageResult notify(CBaseObject* sender, IdStringPtr message) override {
      senders.push_back(sender);
      messages.push_back(message);
      return kMessageNotified;
    }
    std::vector<CBaseObject*> senders;
    std::vector<IdStringPtr> messages;
  };
  auto target = owned(new Target);
  // Declared after target, so it is destroyed first and never points to a dead target.
  auto timer = owned(new CQPNGUITimer(target.get(), 16));
  platform.advance(16);
  ASSERT_EQ(target->messages.size(), 1u);
  EXPECT_EQ(target->senders[0], timer.get());
  // Recognised by address: the constant seen here is the one the kit sent.
  EXPECT_EQ(target->messages[0], CQPNGUITimer::kMsgTimer);
  EXPECT_STREQ(target->messages[0], "timer fired");
  EXPECT_EQ(target->getNbReference(), 1);  // the timer does not hold its target
}

TEST_F(TimerTest, CallbackMayDropTheLastReferenceToItsTimer) {
  int calls = 0;
  // Kept as a raw pointer because the callback gives up the creator's reference. With owned it
  // would be released twice.
  auto* timer = new CQPNGUITimer(
      [&](CQPNGUITimer* t) {
        ++calls;
        t->forget();  // the creator's reference: the timer goes when the callback returns
        EXPECT_EQ(t->getNbReference(), 1);
      },
      10);
  (void)timer;
  platform.advance(50);
  // 50 ms would hold five periods of 10, but the timer is gone after the first.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(platform.getRunningTimerCount(), 0u);
}

TEST_F(TimerTest, CallbackMayRestartOrStopItsOwnTimer) {
  auto timer = owned(new CQPNGUITimer(
      [&](CQPNGUITimer* t) {
        fired.push_back(platform.getTicks());
        if (fired.size() == 1)
          t->setFireTime(25);
        else
          t->stop();
      },
      10));
  platform.advance(100);
  // The first call at 10 sets the period to 25, so the second comes at 10 + 25 = 35 and stops the
  // timer.
  EXPECT_EQ(fired, (std::vector<uint32_t>{10, 35}));
  EXPECT_FALSE(timer->isRunning());
}

TEST_F(TimerTest, ReleasingARunningTimerStopsIt) {
  auto* timer = new CQPNGUITimer(recorder(), 10);
  EXPECT_EQ(platform.getRunningTimerCount(), 1u);
  // From here the pointer is dangling, so only platform and fired are looked at.
  timer->forget();
  EXPECT_EQ(platform.getRunningTimerCount(), 0u);
  platform.advance(100);
  EXPECT_TRUE(fired.empty());
}

TEST_F(TimerTest, EmptyCallbackFiresWithoutEffect) {
  // Calling an empty std::function throws, so the timer has to skip it at each of the four fires
  // up to 20.
  auto timer = owned(new CQPNGUITimer(CQPNGUITimer::CallbackFunc(), 5));
  platform.advance(20);
  EXPECT_TRUE(timer->isRunning());
  EXPECT_EQ(timer->newCopy(), nullptr);
}

TEST_F(TimerTest, TimersDueTogetherFireInStartOrder) {
  std::vector<int> order;
  auto a = owned(new CQPNGUITimer([&](CQPNGUITimer*) { order.push_back(1); }, 20));
  auto b = owned(new CQPNGUITimer([&](CQPNGUITimer*) { order.push_back(2); }, 10));
  platform.advance(20);
  // At 10 only b is due. At 20 both are, and a goes first because it was started first.
  EXPECT_EQ(order, (std::vector<int>{2, 1, 2}));
}

}  // namespace
