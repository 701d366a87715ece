/*
 * Tests controls that show or pick a value: an image strip, an animation, a digit display, a level
 * meter and a two-axis pad. The bitmap controls are given a value and drawn into a headless
 * context, and the recorded rectangles and strip offsets are compared with figures worked out by
 * hand. The pad is driven mainly by mouse and wheel events and checked through its packed value
 * and the listener's log. Controls, context and log carry their state from step to step within a
 * test, so the steps depend on their order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qpngui/lib/controls/cautoanimation.h"
#include "qpngui/lib/controls/cmoviebitmap.h"
#include "qpngui/lib/controls/cspecialdigit.h"
#include "qpngui/lib/controls/cvumeter.h"
#include "qpngui/lib/controls/cxypad.h"
#include "qpngui/lib/platform/headless/headlessdrawcontext.h"
#include "view_fixtures.h"

using namespace QPNGUI;
using namespace QPNGUI::test;

namespace {

class DisplayControlTest : public FrameTest {
protected:
  // The bitmap draws: "drawBitmap l t r b ox oy alpha".
  std::vector<std::string> draws(CView* view) {
    // The context is shared by all draws of a test; without this the calls of earlier draws would
    // be returned again.
    context->clearPrimitives();
    view->draw(context);
    // Each string loses its first 11 characters, the 10 of "drawBitmap" and a space, so the
    // expected texts start at the left edge.
    std::vector<std::string> out;
    for (const auto& p : context->getPrimitives())
      if (p.call.rfind("drawBitmap", 0) == 0)
        out.push_back(p.call.substr(11));
    return out;
  }
  SharedPointer<CBitmap> bitmap(CCoord w, CCoord h) { return owned(new CBitmap(w, h)); }

  SharedPointer<HeadlessDrawContext> context = owned(HeadlessDrawContext::create(300, 300));
  // The log belongs to the base class, which is constructed first, so its address can be taken
  // here.
  LogListener listener{&log};
};

TEST_F(DisplayControlTest, MovieBitmapPicksTheImageOfTheValue) {
  auto strip = bitmap(20, 200);
  auto movie = owned(new CMovieBitmap(CRect(0, 0, 20, 20), nullptr, 0, 10, 20, strip));
  movie->setValue(0.55f);
  // 0.55 * 9 + 0.5 = 5.45 -> image 5 at 5 * 20.
  EXPECT_EQ(draws(movie), (std::vector<std::string>{"0 0 20 20 0 100 1"}));
  EXPECT_FALSE(movie->isDirty());

  // Given no count and no image height, the control takes the height of its view, 40, as that of
  // one image. A view of height 0 must give a count of 0 instead of a division by zero.
  auto fromStrip = owned(new CMovieBitmap(CRect(5, 5, 25, 45), nullptr, 0, strip));
  EXPECT_EQ(fromStrip->getImageHeight(), 40);
  EXPECT_EQ(fromStrip->getImageCount(), 5);  // 200 / 40
  EXPECT_TRUE(fromStrip->sizeToFit());
  EXPECT_EQ(fromStrip->getViewSize(), CRect(5, 5, 25, 45));
  auto flat = owned(new CMovieBitmap(CRect(0, 0, 20, 0), nullptr, 0, strip));
  EXPECT_EQ(flat->getImageCount(), 0);  // image height 0
  auto none = owned(new CMovieBitmap(CRect(0, 0, 20, 20), nullptr, 0, nullptr));
  EXPECT_EQ(none->getImageCount(), 0);
  EXPECT_FALSE(none->sizeToFit());
}

TEST_F(DisplayControlTest, AutoAnimationWrapsBothWays) {
  auto strip = bitmap(20, 160);
  auto anim = owned(new CAutoAnimation(CRect(0, 0, 20, 20), &listener, 0, 8, 20, strip));
  EXPECT_EQ(anim->getMin(), 0.f);
  EXPECT_EQ(anim->getMax(), 139.f);  // 160 - (20 + 1)
  anim->setValue(120.f);
  anim->nextImage();  // 140 >= 160 - 20
  EXPECT_EQ(anim->getValue(), 0.f);
  anim->previousImage();  // below 0: 160 - 20 - 1
  EXPECT_EQ(anim->getValue(), 139.f);

  EXPECT_TRUE(draws(anim).empty());  // not running
  CPoint p(1, 1);
  EXPECT_EQ(anim->onMouseDown(p, CButtonState::kRButton), kMouseEventNotHandled);
  // A left press toggles the animation: this one starts it at value 0, the second one below stops
  // it. The result tells the caller that no move or up event is needed.
  EXPECT_EQ(anim->onMouseDown(p, CButtonState::kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  EXPECT_TRUE(anim->isRunning());
  EXPECT_EQ(anim->getValue(), 0.f);
  // The value is itself the vertical offset into the strip, so one step of 20 from 0 draws from
  // offset 20.
  anim->nextImage();
  EXPECT_EQ(draws(anim), (std::vector<std::string>{"0 0 20 20 0 20 1"}));
  anim->onMouseDown(p, CButtonState::kLButton);
  EXPECT_FALSE(anim->isRunning());
  EXPECT_EQ(log, (EventLog{"valueChanged", "valueChanged"}));
}

TEST_F(DisplayControlTest, SpecialDigitShowsClampedWholeNumbers) {
  auto strip = bitmap(10, 150);  // digits 15 high
  const int32_t xs[3] = {100, 110, 120};
  const int32_t ys[3] = {50, 50, 60};
  auto digits = owned(new CSpecialDigit(CRect(0, 0, 30, 15), nullptr, 0, 0, 3, xs, ys, 10, 15, strip));
  EXPECT_EQ(digits->getMin(), 0.f);
  EXPECT_EQ(digits->getMax(), 999.f);
  // Clamped to 999, so each place shows a 9, at 9 * 15 = 135 in the strip.
  digits->setValue(5000.f);
  EXPECT_EQ(draws(digits), (std::vector<std::string>{"100 50 110 65 0 135 1", "110 50 120 65 0 135 1",
                                                      "120 60 130 75 0 135 1"}));
  // The fraction is dropped and leading zeros are drawn; the 7 lies at 7 * 15 = 105.
  digits->setValue(7.4f);  // 0, 0, 7
  EXPECT_EQ(draws(digits), (std::vector<std::string>{"100 50 110 65 0 0 1", "110 50 120 65 0 0 1",
                                                      "120 60 130 75 0 105 1"}));

  // Default places: (left + i * strip width, top); x alone keeps the top.
  auto placed = owned(new CSpecialDigit(CRect(5, 7, 35, 22), nullptr, 0, 1, 2, nullptr, nullptr, 10, 15, strip));
  EXPECT_EQ(draws(placed), (std::vector<std::string>{"5 7 15 22 0 0 1", "15 7 25 22 0 15 1"}));
  auto xOnly = owned(new CSpecialDigit(CRect(5, 7, 35, 22), nullptr, 0, 0, 1, xs, nullptr, 10, 15, strip));
  EXPECT_EQ(draws(xOnly), (std::vector<std::string>{"100 7 110 22 0 0 1"}));

  // More than seven digits: seven places and a seven-digit range.
  auto many = owned(new CSpecialDigit(CRect(0, 0, 90, 15), nullptr, 0, 0, 9, nullptr, nullptr, 10, 15, strip));
  EXPECT_EQ(many->getMax(), 9999999.f);
  EXPECT_EQ(draws(many).size(), 7u);
  // A range narrower than the digits: no place value of 0 is divided by.
  digits->setMax(5.f);
  // In whole numbers the place value would start at (5 + 1) / 10 = 0, which must not become a
  // divisor.
  digits->setValue(4.f);
  EXPECT_EQ(draws(digits).back(), "120 60 130 75 0 0 1");
  // A range wider than the digits: place (150 + 1) / 10 = 15, first digit 150 / 15 = 10 drawn as 9.
  digits->setMax(150.f);
  // Limiting the digit to 9 keeps the source inside the strip, 135 + 15 = 150. 150 - 10 * 15
  // leaves 0, hence the two zeros after it.
  digits->setValue(150.f);
  EXPECT_EQ(draws(digits), (std::vector<std::string>{"100 50 110 65 0 135 1", "110 50 120 65 0 0 1",
                                                      "120 60 130 75 0 0 1"}));
}

// The meter remembers the value it last showed and lowers it by at most one step per draw, 0.1 by
// default. Each call of draws therefore moves the state on, and an extra one would change all
// later numbers.
TEST_F(DisplayControlTest, VuMeterFallsByTheStepInWholeLeds) {
  auto on = bitmap(10, 100);
  auto off = bitmap(10, 100);
  auto meter = owned(new CVuMeter(CRect(0, 0, 10, 100), on, off, 10));
  EXPECT_EQ(meter->getOnBitmap(), on.get());
  EXPECT_TRUE(meter->wantsIdle());
  meter->setValue(1.f);
  // Full: the off part is empty (nothing drawn), the on part the whole strip.
  EXPECT_EQ(draws(meter), (std::vector<std::string>{"0 0 10 100 0 0 1"}));
  meter->setValue(0.f);
  // Shown 0.9: t = 100 * int(10 * 0.1 + 0.5) / 10 = 10; then 0.8: t = 20.
  EXPECT_EQ(draws(meter), (std::vector<std::string>{"0 0 10 10 0 0 1", "0 10 10 100 0 10 1"}));
  EXPECT_FLOAT_EQ(meter->getOldValue(), 0.9f);
  // The shown 0.9 is still above the 0 that was set, so the meter stays dirty and is drawn again
  // without a new value. It is clean only once the two agree, as after the rise below.
  EXPECT_TRUE(meter->isDirty());
  EXPECT_EQ(draws(meter), (std::vector<std::string>{"0 0 10 20 0 0 1", "0 20 10 100 0 20 1"}));
  meter->setValue(0.6f);  // still falling: 0.8 - 0.1 = 0.7, t = 100 * int(3 + 0.5) / 10
  EXPECT_EQ(draws(meter), (std::vector<std::string>{"0 0 10 30 0 0 1", "0 30 10 100 0 30 1"}));
  meter->setValue(0.9f);  // a rise shows at once: t = 100 * int(1 + 0.5) / 10
  EXPECT_EQ(draws(meter), (std::vector<std::string>{"0 0 10 10 0 0 1", "0 10 10 100 0 10 1"}));
  EXPECT_FALSE(meter->isDirty());

  // No LED counts as one: below half all off, above half all on.
  auto bare = owned(new CVuMeter(CRect(0, 0, 100, 10), on, nullptr, 0, CVuMeter::kHorizontal));
  // A step of the full range takes the slow fall out of play, so each value shows at once.
  bare->setDecreaseStepValue(1.f);
  bare->setValue(0.4f);
  EXPECT_TRUE(draws(bare).empty());  // t = 10 * int(0.4 + 0.5) / 1 = 0: an empty on part
  bare->setValue(0.6f);
  EXPECT_EQ(draws(bare), (std::vector<std::string>{"0 0 10 10 0 0 1"}));  // t = 10 * int(1.1) / 1

  meter->setViewSize(CRect(5, 5, 15, 105));
  meter->setValue(1.f);
  EXPECT_EQ(draws(meter).back(), "5 5 15 105 0 0 1");
}

// Both axes share one float: x in whole thousandths, y in thousandths scaled down by another 10
// 000. For 0.500025, x is 500 / 1000, and the remaining 0.000025 / 0.0000001 = 250 gives y 0.25. y
// adds at most 0.0001, a tenth of one x step, so it cannot spill into x.
TEST_F(DisplayControlTest, XYPadPacksTwoThousandths) {
  float x = 0;
  float y = 0;
  CXYPad::calculateXY(0.500025f, x, y);
  EXPECT_FLOAT_EQ(x, 0.5f);
  EXPECT_FLOAT_EQ(y, 0.25f);
  // 500 * 0.001 + 250 * 0.0000001
  EXPECT_FLOAT_EQ(CXYPad::calculateValue(0.5f, 0.25f), 0.500025f);
  EXPECT_FLOAT_EQ(CXYPad::calculateValue(1.f, 1.f), 1.0001f);
}

TEST_F(DisplayControlTest, XYPadDragClampsToTheEdgesAndCancelRestores) {
  auto* pad = new CXYPad(CRect(10, 10, 110, 110));  // handle 6: travel 94
  pad->setListener(&listener);
  frame->addView(pad);
  pad->setMin(5.f);
  pad->setMax(9.f);
  // The range set above is ignored: the pad keeps its maximum of 2, which leaves room for the
  // largest packed value, 1.0001.
  EXPECT_EQ(pad->getMax(), 2.f);
  // (13 + 47 - 13) / 94 = 0.5 in x, (13 - 13) / 94 = 0 in y.
  EXPECT_EQ(down(60, 13), kMouseEventHandled);
  EXPECT_FLOAT_EQ(pad->getValue(), 0.5f);
  move(500, -50, CButtonState::kLButton);
  EXPECT_FLOAT_EQ(pad->getValue(), 1.f);  // x 1, y 0
  up(500, -50);
  EXPECT_EQ(log, (EventLog{"begin", "valueChanged", "valueChanged", "end"}));

  // Beyond both edges, so x and y are held at 1. The cancel below brings back the value from
  // before this press, 1, and ends the edit.
  CPoint p(200, 200);
  pad->onMouseDown(p, CButtonState::kLButton);
  EXPECT_FLOAT_EQ(pad->getValue(), 1.0001f);
  pad->onMouseCancel();
  EXPECT_FLOAT_EQ(pad->getValue(), 1.f);
  EXPECT_FALSE(pad->isEditing());

  context->clearPrimitives();
  pad->setValue(CXYPad::calculateValue(0.5f, 0.25f));
  pad->draw(context);
  // Handle at (10 + 0.5 * 94, 10 + 0.25 * 94).
  EXPECT_EQ(context->getCalls().back(), "drawEllipse 57 33.5 63 39.5 1");

  // A pad no larger than its handle has no travel: the handle stays at 0.
  auto tiny = owned(new CXYPad(CRect(0, 0, 6, 6)));
  CPoint q(5, 5);
  tiny->onMouseDown(q, CButtonState::kLButton);
  EXPECT_EQ(tiny->getValue(), 0.f);
  tiny->onMouseUp(q, CButtonState::kLButton);
}

TEST_F(DisplayControlTest, XYPadTakesOnlyAPressOfTheLeftButtonAlone) {
  auto pad = owned(new CXYPad(CRect(0, 0, 100, 100)));
  pad->setListener(&listener);
  // The last entry holds the left button together with another one, which is refused as well. A
  // modifier key such as shift, tried after the loop, does not count as a button.
  for (uint32_t buttons : {CButtonState::kRButton, CButtonState::kMButton,
                           CButtonState::kLButton | CButtonState::kButton5}) {
    CPoint p(50, 50);
    EXPECT_EQ(pad->onMouseDown(p, buttons), kMouseEventNotHandled) << buttons;
    EXPECT_FALSE(pad->isEditing()) << buttons;
  }
  CPoint p(50, 50);
  EXPECT_EQ(pad->onMouseDown(p, CButtonState::kLButton | CButtonState::kShift), kMouseEventHandled);
  EXPECT_TRUE(pad->isEditing());
  // Ends the edit that the accepted press began, before the pad is released.
  pad->onMouseUp(p, 0);
}

TEST_F(DisplayControlTest, XYPadWheelStepsCloseToEachOtherAreOneGesture) {
  auto* pad = new CXYPad(CRect(10, 10, 110, 110));
  pad->setListener(&listener);
  frame->addView(pad);
  pad->onWheel(CPoint(50, 50), kMouseWheelAxisY, 1.f, CButtonState());
  // The gesture ends 500 after the last step, not the first. The step at 300 starts the wait
  // again, so at 300 + 499 the edit is still open and one more tick closes it.
  platform.advance(300);
  pad->onWheel(CPoint(50, 50), kMouseWheelAxisX, 1.f, CButtonState(CButtonState::kShift));
  platform.advance(499);
  EXPECT_EQ(log, (EventLog{"begin", "valueChanged", "valueChanged"}));
  platform.advance(1);
  EXPECT_EQ(log, (EventLog{"begin", "valueChanged", "valueChanged", "end"}));
  float x = 0;
  float y = 0;
  CXYPad::calculateXY(pad->getValue(), x, y);
  // Shift makes the step a tenth as large.
  EXPECT_FLOAT_EQ(x, 0.01f);  // 0.1 * 1 * 0.1
  EXPECT_FLOAT_EQ(y, 0.1f);
  // The inverted flag turns the step round: 0.01 - 0.1 is below 0, so x is held there.
  pad->onWheel(CPoint(50, 50), kMouseWheelAxisX, 1.f, CButtonState(CButtonState::kMouseWheelInverted));
  CXYPad::calculateXY(pad->getValue(), x, y);
  EXPECT_FLOAT_EQ(x, 0.f);  // clamped
  platform.advance(500);
  EXPECT_FALSE(pad->isEditing());
}

}  // namespace
