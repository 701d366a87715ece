#include <gtest/gtest.h>

#include "qpngui/lib/controls/cslider.h"
#include "value_control_fixtures.h"

using namespace QPNGUI;
using namespace QPNGUI::test;

namespace {

constexpr uint32_t kL = CButtonState::kLButton;
constexpr uint32_t kShift = CButtonState::kShift;

// Lets a test put the value outside the range, as a subclass may.
class OpenSlider : public CHorizontalSlider {
public:
  using CHorizontalSlider::CHorizontalSlider;
  void forceValue(float v) { value = v; }
};

// A 100 x 20 horizontal track with a 10 x 20 handle: the handle travels 100 - 10 = 90.
class SliderTest : public ValueControlTest {
protected:
  SharedPointer<CBitmap> handle = bitmap(10, 20);
  SharedPointer<OpenSlider> slider =
      owned(new OpenSlider(CRect(0, 0, 100, 20), &log, 3, CPoint(0, 0), 100, handle, nullptr));
  std::string handleDraw() {
    auto draws = bitmapDraws(*slider);
    return draws.empty() ? "" : draws.back();
  }
};

TEST_F(SliderTest, GeometryOfBothConstructors) {
  EXPECT_EQ(slider->getHandleRange(), 90.);
  EXPECT_EQ(slider->getMinHandlePosition(), 0.);
  EXPECT_EQ(slider->getMaxHandlePosition(), 100.);  // 0 + 90 + 10
  EXPECT_EQ(slider->getMode(), CSlider::kJumpToClickMode);
  EXPECT_TRUE(slider->wantsFocus());

  // Track from 30 to 80 in the parent of a slider at x 20: starts 10 into the view, range 50.
  auto byPositions = owned(new CHorizontalSlider(CRect(20, 0, 120, 20), nullptr, 0, 30, 80, handle, nullptr));
  EXPECT_EQ(byPositions->getHandleRange(), 50.);
  EXPECT_EQ(byPositions->getMinHandlePosition(), 10.);
  EXPECT_EQ(byPositions->getMaxHandlePosition(), 70.);  // 10 + 50 + 10

  // A new size: range = 200 - (2 * 5 + 10) with the handle offset 5.
  slider->setOffsetHandle(CPoint(5, 0));
  slider->setViewSize(CRect(0, 0, 200, 20));
  EXPECT_EQ(slider->getHandleRange(), 180.);
  EXPECT_EQ(slider->getMinHandlePosition(), 5.);
  EXPECT_EQ(slider->getMaxHandlePosition(), 195.);
}

TEST_F(SliderTest, JumpToClickCentresTheHandleUnderThePointer) {
  // Grab distance 0 + 10 / 2 - 1 = 4; (49 - 4) / 90 = 0.5.
  EXPECT_EQ(press(*slider, 49, 10), kMouseEventHandled);
  EXPECT_FLOAT_EQ(slider->getValue(), 0.5f);
  EXPECT_EQ(handleDraw(), "drawBitmap 45 0 55 20 0 0 1");  // 0.5 * 90 = 45
  drag(*slider, 22, 10);  // (22 - 4) / 90 = 0.2
  EXPECT_FLOAT_EQ(slider->getValue(), 0.2f);
  release(*slider, 22, 10);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"begin", "value 0.5", "value 0.2", "end"}));
}

TEST_F(SliderTest, GrabModeNeedsThePressOnTheHandleAndKeepsTheGrabPoint) {
  slider->setMode(CSlider::kHandleGrabMode);
  EXPECT_EQ(press(*slider, 50, 10), kMouseEventNotHandled);  // the handle is at 0..10
  EXPECT_EQ(press(*slider, 10, 10), kMouseEventNotHandled);  // right edge excluded
  EXPECT_TRUE(log.events.empty());
  EXPECT_EQ(press(*slider, 6, 10), kMouseEventHandled);  // grabbed 6 into the handle
  EXPECT_EQ(slider->getValue(), 0.f);
  drag(*slider, 51, 10);  // (51 - 6) / 90
  EXPECT_FLOAT_EQ(slider->getValue(), 0.5f);
  EXPECT_EQ(handleDraw(), "drawBitmap 45 0 55 20 0 0 1");  // pointer still 6 into it
}

TEST_F(SliderTest, ShiftDragMovesATenthAsFast) {
  slider->setValue(0.5f);
  EXPECT_EQ(press(*slider, 49, 10, kL | kShift), kMouseEventHandled);
  EXPECT_FLOAT_EQ(slider->getValue(), 0.5f);  // no jump on the press
  drag(*slider, 58, 10, kL | kShift);  // absolute (58 - 4) / 90 = 0.6: 0.5 + 0.1 / 10
  EXPECT_FLOAT_EQ(slider->getValue(), 0.51f);
  drag(*slider, 76, 10, kL | kShift);  // absolute 0.8: 0.5 + 0.3 / 10
  EXPECT_FLOAT_EQ(slider->getValue(), 0.53f);
  // Other buttons with shift re-anchor at the current value: 0.53 + (1 - 0.53) / 10.
  drag(*slider, 94, 10, kL | kShift | CButtonState::kAlt);
  EXPECT_FLOAT_EQ(slider->getValue(), 0.577f);

  slider->setZoomFactor(0.f);  // counts as 1
  drag(*slider, 22, 10, kL | kShift);
  EXPECT_FLOAT_EQ(slider->getValue(), 0.2f);
}

TEST_F(SliderTest, HandleStaysOnItsTrackForValuesOutsideTheRange) {
  slider->forceValue(-1.f);
  EXPECT_EQ(handleDraw(), "drawBitmap 0 0 10 20 0 0 1");
  slider->forceValue(2.f);
  EXPECT_EQ(handleDraw(), "drawBitmap 90 0 100 20 0 0 1");
}

TEST_F(SliderTest, VerticalHandleRunsDownItsTrack) {
  // A 20 x 100 track with a 20 x 10 handle: travel 90 from the top.
  class OpenVertical : public CVerticalSlider {
  public:
    using CVerticalSlider::CVerticalSlider;
    void forceValue(float v) { value = v; }
  };
  auto vertical = owned(new OpenVertical(CRect(0, 0, 20, 100), &log, 3, CPoint(0, 0), 100, bitmap(20, 10), nullptr));
  const struct {
    float value;
    const char* draw;
  } cases[] = {
      {0.25f, "drawBitmap 0 22 20 32 0 0 1"},  // floor(0.25 * 90) = 22
      {-1.f, "drawBitmap 0 0 20 10 0 0 1"},
      {2.f, "drawBitmap 0 90 20 100 0 0 1"},  // held at the track's end
  };
  for (const auto& c : cases) {
    vertical->forceValue(c.value);
    const auto draws = bitmapDraws(*vertical);
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back(), c.draw) << c.value;
  }
}

TEST_F(SliderTest, AHandleLongerThanItsTrackIsCutToIt) {
  // A 6 wide track for the 10 wide handle: travel 6 - 10 = -4, so the handle starts at the
  // track's start and is cut at its end, whatever the value.
  slider->setViewSize(CRect(0, 0, 6, 20));
  for (float v : {0.f, 0.5f, 1.f}) {
    slider->forceValue(v);
    EXPECT_EQ(handleDraw(), "drawBitmap 0 0 6 20 0 0 1") << v;
  }
}

TEST_F(SliderTest, ATrackWithNoTravelDoesNotMove) {
  slider->setViewSize(CRect(0, 0, 10, 20));  // 10 - 10 = 0
  slider->setValue(0.3f);
  EXPECT_EQ(press(*slider, 8, 10), kMouseEventHandled);
  drag(*slider, 3, 10);
  EXPECT_EQ(slider->getValue(), 0.3f);
  release(*slider, 3, 10);
  EXPECT_FALSE(slider->isEditing());
}

TEST_F(SliderTest, ControlClickResetsUnlessRelativeModeMissesTheHandle) {
  slider->setValue(0.f);
  EXPECT_EQ(press(*slider, 80, 10, kL | CButtonState::kControl), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  EXPECT_EQ(slider->getValue(), 0.5f);

  slider->setMode(CSlider::kRelativeDragMode);
  slider->setValue(0.f);
  EXPECT_EQ(press(*slider, 80, 10, kL | CButtonState::kControl), kMouseEventHandled);  // a drag instead
  EXPECT_EQ(slider->getValue(), 0.f);  // relative: the grab distance keeps the value
  drag(*slider, 89, 10, kL | CButtonState::kControl);
  EXPECT_FLOAT_EQ(slider->getValue(), 0.1f);  // 9 / 90
}

TEST_F(SliderTest, CancelRestoresTheValueAtThePress) {
  slider->setValue(0.25f);
  press(*slider, 49, 10);
  slider->onMouseCancel();
  EXPECT_EQ(slider->getValue(), 0.25f);
  EXPECT_FALSE(slider->isEditing());
  EXPECT_EQ(log.take(), (std::vector<std::string>{"begin", "value 0.5", "value 0.25", "end"}));
}

TEST_F(SliderTest, KeysAndWheelRunBackwardsOnReversedStyles) {
  struct Case {
    int32_t style;
    uint8_t key;
    float expected;
  } cases[] = {
      {CSlider::kHorizontal, VKEY_RIGHT, 0.6f},
      {CSlider::kHorizontal, VKEY_DOWN, 0.4f},
      {CSlider::kHorizontal | CSlider::kOriginRight, VKEY_RIGHT, 0.4f},
      {CSlider::kVertical, VKEY_UP, 0.6f},
      {CSlider::kVertical | CSlider::kOriginTop, VKEY_UP, 0.4f},
      // kOriginTop means nothing to a horizontal track.
      {CSlider::kHorizontal | CSlider::kOriginTop, VKEY_LEFT, 0.4f},
  };
  for (const auto& c : cases) {
    slider->setStyle(c.style);
    slider->setValue(0.5f);
    EXPECT_EQ(keyDown(*slider, c.key), 1);
    EXPECT_FLOAT_EQ(slider->getValue(), c.expected) << c.style << " " << int(c.key);
  }
  slider->setStyle(CSlider::kHorizontal | CSlider::kOriginRight);
  slider->setValue(0.5f);
  EXPECT_TRUE(slider->onWheel(CPoint(), 1.f, CButtonState(kShift)));  // -(1) * 0.1 * 0.1
  EXPECT_FLOAT_EQ(slider->getValue(), 0.49f);
  EXPECT_EQ(keyDown(*slider, VKEY_HOME), -1);
}

TEST_F(ValueControlTest, VerticalSliderFromTheBottomAndItsValueBar) {
  // 20 x 100 with a 20 x 10 handle: travel 90. Origin bottom: value 0 at the bottom end.
  auto handle = bitmap(20, 10);
  auto slider = owned(
      new CVerticalSlider(CRect(0, 0, 20, 100), nullptr, 0, CPoint(0, 0), 100, handle, nullptr, CPoint(0, 0),
                          CSlider::kOriginBottom));
  EXPECT_EQ(bitmapDraws(*slider), std::vector<std::string>{"drawBitmap 0 90 20 100 0 0 1"});
  // A press at y 9 is 1 - (9 - 4) / 90.
  press(*slider, 10, 9);
  EXPECT_FLOAT_EQ(slider->getValue(), 1.f - 5.f / 90.f);
  release(*slider, 10, 9);

  slider->setHandle(nullptr);
  slider->setDrawStyle(CSlider::kSliderDrawValue);
  slider->setValue(0.25f);
  auto context = owned(new PathContext);
  slider->draw(context);
  ASSERT_EQ(context->paths.size(), 1u);
  EXPECT_EQ(context->paths[0][0].rect, CRect(0, 75, 20, 100));  // top = 100 - 100 * 0.25

  slider->setDrawStyle(CSlider::kSliderDrawValue | CSlider::kSliderDrawValueFromCentre);
  context = owned(new PathContext);
  slider->draw(context);
  ASSERT_EQ(context->paths.size(), 1u);
  EXPECT_EQ(context->paths[0][0].rect, CRect(0, 25, 20, 50));  // from 50 to 0.25 * 100, swapped

  slider->setDrawStyle(CSlider::kSliderDrawValue | CSlider::kSliderDrawFrame);
  slider->setFrameWidth(2);
  context = owned(new PathContext);
  slider->draw(context);
  ASSERT_EQ(context->paths.size(), 2u);
  EXPECT_EQ(context->paths[0][0].rect, CRect(1, 1, 19, 99));  // frame inset by 2 / 2
  EXPECT_EQ(context->paths[1][0].rect, CRect(2, 74, 18, 98));  // bar: 96 high, top 98 - 96 * 0.25

  slider->setDrawStyle(CSlider::kSliderDrawValue);
  slider->setValue(0.004f);  // 0.4 high: not drawn
  context = owned(new PathContext);
  slider->draw(context);
  EXPECT_TRUE(context->paths.empty());
}

}  // namespace
