/*
 * Moves the mouse over views with and without a tooltip text and follows the state of the frame's
 * tooltip support while the headless clock is advanced. Mouse events enter through the frame,
 * which passes them on to the tooltip support; its timer then drives the change from waiting to
 * shown to hidden. What the user would see is read from the headless window. Times are checked one
 * millisecond before and at the limit.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "qpngui/lib/ctooltipsupport.h"
#include "view_fixtures.h"

using namespace QPNGUI;
using namespace QPNGUI::test;

namespace {

class TooltipTest : public FrameTest {
protected:
  void SetUp() override {
    FrameTest::SetUp();
    frame->enableTooltips(true);
    a = withTip(addView(frame, "a", CRect(10, 10, 50, 50)), "tip a");
    // Shares the edge x = 50 with a. Right edges are outside a view, so the mouse passes from a to
    // b with no gap between.
    b = withTip(addView(frame, "b", CRect(50, 10, 90, 50)), "tip b");
    addView(frame, "plain", CRect(100, 10, 140, 50));
  }
  static RecordingView* withTip(RecordingView* v, const char* text) {
    // The size leaves out the terminating zero, so the stored text ends by its size alone.
    v->setAttribute(kCViewTooltipAttribute, static_cast<uint32_t>(std::strlen(text)), text);
    return v;
  }
  CTooltipSupport* tips() { return frame->getTooltipSupport(); }
  // 1000 ms bring the tooltip up, 100 more turn kJustShown into kVisible. A failed ASSERT here
  // leaves only this helper, not the calling test.
  void showA() {
    move(20, 20);
    platform.advance(1000);
    platform.advance(100);
    ASSERT_EQ(tips()->getState(), CTooltipSupport::kVisible);
  }

  RecordingView* a{nullptr};
  RecordingView* b{nullptr};
};

TEST_F(TooltipTest, ShownAfterTheDelayAndHiddenAfterAMove) {
  move(20, 20);
  EXPECT_EQ(tips()->getState(), CTooltipSupport::kShowing);
  platform.advance(999);
  EXPECT_FALSE(window->isTooltipShown());
  platform.advance(1);
  ASSERT_TRUE(window->isTooltipShown());
  EXPECT_EQ(window->getTooltipText(), "tip a");
  EXPECT_EQ(window->getTooltipRect(), CRect(10, 10, 50, 50));
  EXPECT_EQ(tips()->getState(), CTooltipSupport::kJustShown);
  platform.advance(100);
  EXPECT_EQ(tips()->getState(), CTooltipSupport::kVisible);

  move(21, 21);  // less than 2 points on both axes
  EXPECT_EQ(tips()->getState(), CTooltipSupport::kVisible);
  move(23, 21);  // 2 points from the last position
  EXPECT_EQ(tips()->getState(), CTooltipSupport::kHiding);
  // Hiding takes 200 ms from the move, and the tooltip stays on screen until then.
  platform.advance(199);
  EXPECT_TRUE(window->isTooltipShown());
  platform.advance(1);
  EXPECT_FALSE(window->isTooltipShown());
  EXPECT_EQ(tips()->getState(), CTooltipSupport::kHidden);
}

TEST_F(TooltipTest, NeighbourFollowsFiftyMillisecondsLater) {
  showA();
  // With a tooltip already visible the wait is 50 ms and not 1000, and the old text stays up
  // meanwhile.
  move(60, 20);
  EXPECT_EQ(tips()->getState(), CTooltipSupport::kShowing);
  EXPECT_EQ(tips()->getCurrentView(), b);
  platform.advance(49);
  EXPECT_EQ(window->getTooltipText(), "tip a");
  platform.advance(1);
  EXPECT_EQ(window->getTooltipText(), "tip b");
  EXPECT_TRUE(window->isTooltipShown());
}

TEST_F(TooltipTest, LeavingWhileWaitingOrPressingCancels) {
  move(20, 20);
  platform.advance(500);
  move(120, 20);  // onto a view without a tooltip
  EXPECT_EQ(tips()->getState(), CTooltipSupport::kHidden);
  EXPECT_EQ(tips()->getCurrentView(), nullptr);
  // Far beyond the 500 ms that were left, so a wait that had not been cancelled would show here.
  platform.advance(2000);
  EXPECT_FALSE(window->isTooltipShown());

  showA();
  // A press hides at once, without the 200 ms that a move takes.
  down(20, 20);
  EXPECT_FALSE(window->isTooltipShown());
  EXPECT_EQ(tips()->getState(), CTooltipSupport::kHidden);
}

TEST_F(TooltipTest, OnlyTheTimerMessageIsHandledAndAnEmptyTextIsNone) {
  // Has an address of its own, which no message constant of the kit can share.
  static const char other[] = "other";
  EXPECT_EQ(tips()->notify(nullptr, other), CBaseObject::kMessageUnknown);
  EXPECT_EQ(tips()->notify(nullptr, CQPNGUITimer::kMsgTimer), CBaseObject::kMessageNotified);
  // Index 2 is "plain", the third view added in SetUp.
  tips()->onMouseEntered(frame->getView(2));  // no tooltip attribute
  EXPECT_EQ(tips()->getCurrentView(), nullptr);
  EXPECT_EQ(tips()->getState(), CTooltipSupport::kHidden);
  frame->enableTooltips(false);
  EXPECT_EQ(frame->getTooltipSupport(), nullptr);
}

}  // namespace
