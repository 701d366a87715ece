/*
 * Operates switches that show one image of a strip per position, and compares values, drawn
 * offsets and the logged sequence of edits. With n positions, position i has the value i / (n -
 * 1); a press or key picks a position, and drawing rounds the value to the nearest one. An edit
 * logs begin, its value changes and end, while setting a value directly logs nothing. The rocker
 * differs in that it has three states and returns to its earlier value when the button, key or
 * wheel lets go.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "qpngui/lib/controls/cswitch.h"
#include "value_control_fixtures.h"

using namespace QPNGUI;
using namespace QPNGUI::test;

namespace {

using Events = std::vector<std::string>;
constexpr uint32_t kL = CButtonState::kLButton;

// Five positions of 20 x 20 in a strip of 100: one image per view height.
class VerticalSwitchTest : public ValueControlTest {
protected:
  SharedPointer<CBitmap> strip = bitmap(20, 100);
  SharedPointer<CVerticalSwitch> sw = owned(new CVerticalSwitch(CRect(0, 0, 20, 20), &log, 2, strip));
};

TEST_F(VerticalSwitchTest, ValueRoundsToTheShownImage) {
  // The count comes from the strip: 100 high / 20 per image.
  EXPECT_EQ(sw->getImageCount(), 5);
  EXPECT_EQ(sw->getDefaultValue(), 0.f);
  struct Case {
    float value;
    CCoord offsetY;
  } cases[] = {
      {0.6f, 40},   // int(4 * 0.6 + 0.5) = 2
      {0.62f, 40},  // 2.98 -> 2
      {0.63f, 60},  // 3.02 -> 3
      {1.f, 80},
  };
  for (const auto& c : cases) {
    sw->setValue(c.value);
    // The source offset is the image index times 20, so 0.62 and 0.6 draw the same image although
    // the values differ.
    EXPECT_EQ(bitmapDraws(*sw), std::vector<std::string>{"drawBitmap 0 0 20 20 0 " + num(c.offsetY) + " 1"});
  }
}

TEST_F(VerticalSwitchTest, PressPicksThePositionAlongTheImageHeight) {
  // 20 / 5 = 4 points per position: y 17 is int(17 / 4) = 4, the last.
  EXPECT_EQ(press(*sw, 5, 17), kMouseEventHandled);
  EXPECT_EQ(sw->getValue(), 1.f);
  drag(*sw, 5, 5);  // position 1
  // int(5 / 4) = 1, and one of four steps is 0.25.
  EXPECT_EQ(sw->getValue(), 0.25f);
  drag(*sw, 5, 7);  // 7 / 4 = 1.75: truncated, still position 1
  // The position did not change, so the log below has a single "value 0.25".
  EXPECT_EQ(sw->getValue(), 0.25f);
  drag(*sw, 5, 60);  // beyond the end: clamped
  EXPECT_EQ(sw->getValue(), 1.f);
  // Cancelling restores the value from before the press, reports it and closes the edit.
  sw->onMouseCancel();
  EXPECT_EQ(sw->getValue(), 0.f);
  EXPECT_EQ(log.take(), (Events{"begin", "value 1", "value 0.25", "value 1", "value 0", "end"}));

  // A control-click sets position 0, the default.
  sw->setValue(0.75f);
  EXPECT_EQ(press(*sw, 5, 17, kL | CButtonState::kControl), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  EXPECT_EQ(sw->getValue(), 0.f);
}

TEST_F(VerticalSwitchTest, KeysStepOnePositionAndStopAtTheEnds) {
  sw->setValue(0.75f);
  EXPECT_EQ(keyDown(*sw, VKEY_DOWN), 1);
  EXPECT_EQ(sw->getValue(), 1.f);
  EXPECT_EQ(log.take(), (Events{"begin", "value 1", "end"}));
  // At the last position the key is left unhandled and opens no edit, so the log stays empty.
  EXPECT_EQ(keyDown(*sw, VKEY_DOWN), -1);
  EXPECT_EQ(sw->getValue(), 1.f);
  EXPECT_TRUE(log.events.empty());
  EXPECT_EQ(keyDown(*sw, VKEY_UP), 1);
  EXPECT_EQ(sw->getValue(), 0.75f);
  // Shift makes the switch leave the arrow key alone, and the left key below belongs to the other
  // direction.
  EXPECT_EQ(keyDown(*sw, VKEY_UP, MODIFIER_SHIFT), -1);
  EXPECT_EQ(keyDown(*sw, VKEY_LEFT), -1);
}

TEST_F(ValueControlTest, KeysStepFromTheNearestPosition) {
  // Four images: 0.3 lies nearest position 1 (3 * 0.3 + 0.5 = 1.4), so down goes to 2 / 3
  // and up to 0.
  auto sw = owned(new CVerticalSwitch(CRect(0, 0, 20, 20), &log, 0, 4, 20, bitmap(20, 80)));
  sw->setValue(0.3f);
  EXPECT_EQ(keyDown(*sw, VKEY_DOWN), 1);
  EXPECT_FLOAT_EQ(sw->getValue(), 2.f / 3.f);
  sw->setValue(0.3f);
  EXPECT_EQ(keyDown(*sw, VKEY_UP), 1);
  EXPECT_EQ(sw->getValue(), 0.f);
  // 0.9 lies nearest the last position (3.2): down is not handled there.
  sw->setValue(0.9f);
  EXPECT_EQ(keyDown(*sw, VKEY_DOWN), -1);
  EXPECT_EQ(sw->getValue(), 0.9f);
}

TEST_F(ValueControlTest, SwitchesWithFewerThanTwoPositionsIgnoreInput) {
  // One position would make the divisor count - 1 zero and no position leaves nothing to pick, so
  // input is turned away before a value is worked out.
  for (int32_t count : {0, 1}) {
    auto sw = owned(new CVerticalSwitch(CRect(0, 0, 20, 20), &log, 0, count, 20, bitmap(20, 20)));
    sw->setValue(0.f);
    EXPECT_EQ(press(*sw, 5, 5), kMouseEventNotHandled);
    EXPECT_EQ(keyDown(*sw, VKEY_DOWN), -1);
    EXPECT_EQ(sw->getValue(), 0.f);
    bitmapDraws(*sw);  // draws the first image without trouble
  }
  // A horizontal switch without a background has no width per position.
  auto bare = owned(new CHorizontalSwitch(CRect(0, 0, 20, 20), &log, 0, 4, 20, nullptr));
  EXPECT_EQ(press(*bare, 5, 5), kMouseEventNotHandled);
  EXPECT_TRUE(log.events.empty());
}

TEST_F(ValueControlTest, HorizontalSwitchMapsAlongX) {
  // Four images 20 wide side by side: count 80 / 20 = 4, 20 points per position.
  auto sw = owned(new CHorizontalSwitch(CRect(0, 0, 20, 20), &log, 0, bitmap(80, 20)));
  EXPECT_EQ(sw->getImageCount(), 4);
  // The press at 45 lies outside the 20 wide view and still counts, since the positions span the
  // width of the background.
  press(*sw, 45, 5);  // int(45 / 20) = 2 -> 2 / 3
  EXPECT_FLOAT_EQ(sw->getValue(), 2.f / 3.f);
  release(*sw, 45, 5);
  EXPECT_EQ(keyDown(*sw, VKEY_RIGHT), 1);
  EXPECT_EQ(sw->getValue(), 1.f);
  EXPECT_EQ(keyDown(*sw, VKEY_UP), -1);
}

// A vertical rocker, 20 x 60: minimum in the upper half, maximum in the lower.
class RockerTest : public ValueControlTest {
protected:
  // The strip holds three images of 60. The middle state draws from offset 60 and the maximum from
  // 120.
  SharedPointer<CRockerSwitch> rocker =
      owned(new CRockerSwitch(CRect(0, 0, 20, 60), &log, 8, 60, bitmap(20, 180), CPoint(0, 0),
                              CRockerSwitch::kVertical));
};

TEST_F(RockerTest, StartsInTheMiddleAndSpringsBackOnRelease) {
  EXPECT_EQ(rocker->getMin(), -1.f);
  EXPECT_EQ(rocker->getMax(), 1.f);
  EXPECT_EQ(rocker->getValue(), 0.f);
  EXPECT_EQ(bitmapDraws(*rocker), std::vector<std::string>{"drawBitmap 0 0 20 60 0 60 1"});
  press(*rocker, 10, 50);
  EXPECT_EQ(rocker->getValue(), 1.f);
  EXPECT_EQ(bitmapDraws(*rocker), std::vector<std::string>{"drawBitmap 0 0 20 60 0 120 1"});
  drag(*rocker, 10, 10);
  EXPECT_EQ(rocker->getValue(), -1.f);
  // x 30 is beyond the width of 20. The edit goes on, so moving back inside sets the minimum
  // again.
  drag(*rocker, 30, 10);  // outside: the value at the press
  EXPECT_EQ(rocker->getValue(), 0.f);
  drag(*rocker, 10, 10);
  // Letting go returns to 0 and ends the edit, which is the last "value 0" in the log.
  release(*rocker, 10, 10);
  EXPECT_EQ(rocker->getValue(), 0.f);
  EXPECT_EQ(log.take(), (Events{"begin", "value 1", "value -1", "value 0", "value -1", "value 0", "end"}));
}

TEST_F(RockerTest, KeyHoldsUntilReleased) {
  EXPECT_EQ(keyDown(*rocker, VKEY_UP), 1);
  EXPECT_EQ(rocker->getValue(), -1.f);
  EXPECT_TRUE(rocker->isEditing());
  // The unhandled key does not disturb the edit that the held up key has open.
  EXPECT_EQ(keyDown(*rocker, VKEY_LEFT), -1);  // not a vertical key
  // The release of the key does what the release of the mouse button does: the value returns to 0
  // and the edit closes.
  EXPECT_EQ(keyUp(*rocker, VKEY_UP), 1);
  EXPECT_EQ(rocker->getValue(), 0.f);
  EXPECT_FALSE(rocker->isEditing());
  EXPECT_EQ(log.take(), (Events{"begin", "value -1", "value 0", "end"}));
  EXPECT_EQ(keyDown(*rocker, VKEY_DOWN, MODIFIER_SHIFT), -1);
}

TEST_F(RockerTest, WheelStepsHoldTheEndUntil200MsAfterTheLast) {
  EXPECT_TRUE(rocker->onWheel(CPoint(), 1.f, CButtonState()));  // up: the minimum
  EXPECT_EQ(rocker->getValue(), -1.f);
  platform.advance(150);
  // The second step starts the 200 ms wait anew. Without that, the value would fall back during
  // the next 150 ms.
  EXPECT_TRUE(rocker->onWheel(CPoint(), 1.f, CButtonState()));
  platform.advance(150);  // 300 after the first step, 150 after the last
  EXPECT_EQ(rocker->getValue(), -1.f);
  EXPECT_TRUE(rocker->isEditing());
  // The remaining 200 - 150 = 50 ms complete the wait since the last step.
  platform.advance(CRockerSwitch::kWheelReleaseDelay - 150);
  EXPECT_EQ(rocker->getValue(), 0.f);
  EXPECT_FALSE(rocker->isEditing());
  EXPECT_FALSE(rocker->isWheelTimerRunning());
  const Events events = log.take();
  // Guards the index size - 2 below. The number of value reports is left open, and the checks hold
  // the two steps to a single begin and to the closing "value 0" and "end".
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events.front(), "begin");
  EXPECT_EQ(std::count(events.begin(), events.end(), "begin"), 1);
  EXPECT_EQ(events[events.size() - 2], "value 0");
  EXPECT_EQ(events.back(), "end");

  // With the mouse disabled the wheel is refused as well, and the value stays in the middle.
  rocker->setMouseEnabled(false);
  EXPECT_FALSE(rocker->onWheel(CPoint(), -1.f, CButtonState()));
  EXPECT_EQ(rocker->getValue(), 0.f);
}

}  // namespace
