#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

#include "qpngui/lib/controls/cknob.h"
#include "value_control_fixtures.h"

using namespace QPNGUI;
using namespace QPNGUI::test;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr uint32_t kL = CButtonState::kLButton;
constexpr uint32_t kShift = CButtonState::kShift;

void expectNumbers(const std::string& call, const std::string& name, const std::vector<double>& expected) {
  std::istringstream in(call);
  std::string word;
  in >> word;
  EXPECT_EQ(word, name);
  for (double e : expected) {
    double v = 0;
    in >> v;
    EXPECT_NEAR(v, e, 1e-5) << call;
  }
}

// A 100 x 100 knob at the origin: centre (50, 50), handle radius 50 - 3 = 47.
class KnobTest : public ValueControlTest {
protected:
  SharedPointer<CKnob> knob = owned(new CKnob(CRect(0, 0, 100, 100), &log, 5, nullptr, nullptr));
};

TEST_F(KnobTest, ValueToPointFollowsTheArc) {
  struct Case {
    float value;
    double x, y;
  } cases[] = {
      // 3pi/4: (50.5 - 47 * 0.7071068, 50.5 + 47 * 0.7071068)
      {0.f, 17.266, 83.734},
      // 3pi/4 + 3pi/4 = 3pi/2, straight up: (50.5, 50.5 - 47)
      {0.5f, 50.5, 3.5},
      // 9pi/4: (50.5 + 33.234, 50.5 + 33.234)
      {1.f, 83.734, 83.734},
  };
  for (const auto& c : cases) {
    knob->setValue(c.value);
    CPoint p;
    knob->valueToPoint(p);
    EXPECT_NEAR(p.x, c.x, 1e-3) << c.value;
    EXPECT_NEAR(p.y, c.y, 1e-3) << c.value;
  }
}

TEST_F(KnobTest, ValueFromPointMapsIntoTheRangeAndClampsBeyondTheArc) {
  struct Case {
    CCoord x, y;
    float startAngle, rangeAngle, min, max;
    float expected;
  } cases[] = {
      // Top: atan2(-1, 0) - 3pi/2 = -2pi -> 0 -> 0.5.
      {50, 0, 3 * kPi / 4, 3 * kPi / 2, 0, 1, 0.5f},
      // Right: 0 - 3pi/2 -> pi/2; 0.5 + (pi/2) / (3pi/2) = 0.8333.
      {100, 50, 3 * kPi / 4, 3 * kPi / 2, 0, 1, 0.833333f},
      // The same angle in [10, 20]: 10 + 10 * 0.8333.
      {100, 50, 3 * kPi / 4, 3 * kPi / 2, 10, 20, 18.33333f},
      // Left: pi - 3pi/2 = -pi/2; 0.5 - 1/3.
      {0, 50, 3 * kPi / 4, 3 * kPi / 2, 10, 20, 11.66667f},
      // Just left of straight down is nearly -pi, beyond -3pi/4: the minimum.
      {49, 100, 3 * kPi / 4, 3 * kPi / 2, 10, 20, 10.f},
      // Just right of straight down wraps to nearly +pi: the maximum.
      {51, 100, 3 * kPi / 4, 3 * kPi / 2, 10, 20, 20.f},
      // Counter-clockwise arc from 9pi/4: right is 0 = 9pi/4 - v * 3pi/2 -> v = 1/6.
      {100, 50, 9 * kPi / 4, -3 * kPi / 2, 0, 1, 1.f / 6.f},
  };
  for (const auto& c : cases) {
    knob->setStartAngle(c.startAngle);
    knob->setRangeAngle(c.rangeAngle);
    knob->setMin(c.min);
    knob->setMax(c.max);
    CPoint p(c.x, c.y);
    EXPECT_NEAR(knob->valueFromPoint(p), c.expected, 1e-4) << c.x << " " << c.y;
  }
}

TEST_F(KnobTest, DegenerateGeometryKeepsTheValue) {
  knob->setValue(0.3f);
  CPoint right(100, 50);
  knob->setInsetValue(50);  // radius 50 - 50 = 0
  EXPECT_EQ(knob->valueFromPoint(right), 0.3f);
  knob->setInsetValue(3);
  knob->setRangeAngle(0);
  EXPECT_EQ(knob->valueFromPoint(right), 0.3f);
}

TEST_F(KnobTest, CircularDragAcrossTheGapStaysAtTheEnd) {
  // Near the maximum end of the arc: 14 degrees below the x axis.
  EXPECT_EQ(press(*knob, 90, 60), kMouseEventHandled);
  EXPECT_FALSE(knob->isLinearDrag());
  drag(*knob, 75, 80);  // in the gap: the maximum
  EXPECT_EQ(knob->getValue(), 1.f);
  drag(*knob, 25, 80);  // the gap's minimum side
  EXPECT_EQ(knob->getValue(), 1.f);
  drag(*knob, 10, 60);  // on the arc near the minimum, still more than half the range away
  EXPECT_EQ(knob->getValue(), 1.f);
  release(*knob, 10, 60);

  knob->setValue(0.f);
  press(*knob, 10, 60);
  drag(*knob, 25, 80);
  drag(*knob, 75, 80);
  drag(*knob, 90, 60);
  EXPECT_EQ(knob->getValue(), 0.f);
  drag(*knob, 50, 0);  // back within half the range: follows the pointer again
  EXPECT_NEAR(knob->getValue(), 0.5f, 1e-6);
  release(*knob, 50, 0);
}

TEST_F(KnobTest, ControlClickResetsInsideOneGesture) {
  knob->setValue(0.2f);
  log.take();
  EXPECT_EQ(press(*knob, 50, 50, kL | CButtonState::kControl), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  EXPECT_EQ(knob->getValue(), 0.5f);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"begin", "value 0.5", "end"}));
  EXPECT_FALSE(knob->isEditing());
  // Only the left button starts anything.
  EXPECT_EQ(press(*knob, 50, 50, CButtonState::kRButton), kMouseEventNotHandled);
  EXPECT_EQ(press(*knob, 50, 50, kL | CButtonState::kRButton), kMouseEventNotHandled);
  EXPECT_TRUE(log.events.empty());
}

TEST_F(KnobTest, KeysAndWheelStepByTheWheelIncrement) {
  knob->setValue(0.5f);
  EXPECT_EQ(keyDown(*knob, VKEY_RIGHT), 1);
  EXPECT_NEAR(knob->getValue(), 0.6f, 1e-6);
  EXPECT_EQ(keyDown(*knob, VKEY_DOWN, MODIFIER_SHIFT), 1);  // 0.1 * 0.1
  EXPECT_NEAR(knob->getValue(), 0.59f, 1e-6);
  EXPECT_EQ(keyDown(*knob, VKEY_RETURN), -1);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"begin", "value 0.6", "end", "begin", "value 0.59", "end"}));

  EXPECT_TRUE(knob->onWheel(CPoint(), -2.f, CButtonState(kShift)));  // -2 * 0.1 * 0.1
  EXPECT_NEAR(knob->getValue(), 0.57f, 1e-6);
  knob->setMouseEnabled(false);
  EXPECT_FALSE(knob->onWheel(CPoint(), 1.f, CButtonState()));
  EXPECT_NEAR(knob->getValue(), 0.57f, 1e-6);
  EXPECT_EQ(keyDown(*knob, VKEY_UP), 1);  // keys still work
  EXPECT_NEAR(knob->getValue(), 0.67f, 1e-6);
}

TEST_F(KnobTest, StepsThatLeaveTheValueAtItsBoundTellNothing) {
  // Each value drawn first, so that only a change of value would make the knob dirty.
  knob->setValue(1.f);
  drawCalls(*knob);
  EXPECT_EQ(keyDown(*knob, VKEY_UP), 1);
  EXPECT_TRUE(knob->onWheel(CPoint(), 3.f, CButtonState()));
  knob->setValue(0.f);
  drawCalls(*knob);
  EXPECT_EQ(keyDown(*knob, VKEY_LEFT), 1);
  EXPECT_TRUE(knob->onWheel(CPoint(), -1.f, CButtonState(kShift)));
  EXPECT_EQ(knob->getValue(), 0.f);
  EXPECT_TRUE(log.take().empty());
}

TEST_F(KnobTest, SetMinAndMaxPullTheValueOntoTheBound) {
  knob->setValue(0.8f);
  knob->setMax(0.5f);
  EXPECT_EQ(knob->getValue(), 0.5f);
  knob->setMin(0.6f);
  knob->setMax(2.f);
  EXPECT_EQ(knob->getValue(), 0.6f);
}

TEST_F(KnobTest, LineHandleAndCoronaDrawing) {
  knob->setValue(0.5f);  // handle point (50.5, 3.5), centre (50, 50)
  auto calls = drawCalls(*knob);
  ASSERT_EQ(calls.size(), 2u);
  // Shadow one to the left, handle one up; the float cosine of 3pi/2 is not quite 0.
  expectNumbers(calls[0], "drawLine", {49.5, 3.5, 49, 50});
  expectNumbers(calls[1], "drawLine", {50.5, 2.5, 50, 49});

  // Corona from 135 degrees over half of 270; the outline covers the whole range.
  knob->setDrawStyle(kKnobCorona | kKnobCoronaOutline | kKnobNoHandle);
  auto context = owned(new PathContext);
  knob->draw(context);
  ASSERT_EQ(context->paths.size(), 2u);
  const auto& outline = context->paths[0][0];
  EXPECT_NEAR(outline.startAngle, 135., 1e-4);
  EXPECT_NEAR(outline.endAngle, 405., 1e-4);
  const auto& corona = context->paths[1][0];
  EXPECT_NEAR(corona.startAngle, 135., 1e-4);
  EXPECT_NEAR(corona.endAngle, 270., 1e-4);
  EXPECT_TRUE(corona.clockwise);
  EXPECT_EQ(corona.rect, CRect(0, 0, 100, 100));
  const auto& primitives = context->getPrimitives();
  EXPECT_EQ(primitives[0].state.frameWidth, 3.);  // outline width add 2 + handle line width 1
  EXPECT_EQ(primitives[0].state.lineStyle.getLineCap(), CLineStyle::kLineCapRound);

  // Inverted, on a flat knob: the arc runs back from the end (405 degrees) by 0.25 * 270, each
  // angle corrected for the ellipse: atan2(sin a * 50, cos a * 100).
  knob->setViewSize(CRect(0, 0, 100, 50));
  knob->setValue(0.75f);
  knob->setDrawStyle(kKnobCorona | kKnobCoronaInverted | kKnobNoHandle);
  context = owned(new PathContext);
  knob->draw(context);
  ASSERT_EQ(context->paths.size(), 1u);
  const double start = 9 * kPi / 4;
  const double end = start - 0.25 * 3 * kPi / 2;
  const auto& inverted = context->paths[0][0];
  EXPECT_NEAR(inverted.startAngle, std::atan2(std::sin(start) * 50, std::cos(start) * 100) * 180 / kPi, 1e-4);
  EXPECT_NEAR(inverted.endAngle, std::atan2(std::sin(end) * 50, std::cos(end) * 100) * 180 / kPi, 1e-4);
  EXPECT_FALSE(inverted.clockwise);
}

// Corona styles on the 100 x 100 knob (arc angles in degrees, clockwise on the screen).
TEST_F(KnobTest, CoronaStylesSetStartSweepAndDashes) {
  struct Case {
    int32_t style;
    float value;
    double start, end;
    bool clockwise;
    std::vector<double> dashes;
    CLineStyle::LineCap cap;
  };
  const Case cases[] = {
      // From the top (270): 270 + 270 * (0.75 - 0.5) = 337.5; below the middle it runs back.
      {kKnobCoronaFromCentre, 0.75f, 270., 337.5, true, {}, CLineStyle::kLineCapRound},
      {kKnobCoronaFromCentre, 0.25f, 270., 202.5, false, {}, CLineStyle::kLineCapRound},
      // Dash-dot: the on-off dash (1, 1) with its second length made 2, cap rounded...
      {kKnobCoronaDashDot, 0.5f, 135., 270., true, {1., 2.}, CLineStyle::kLineCapRound},
      // ...or kept from the dashed style (butt).
      {kKnobCoronaDashDot | kKnobCoronaCapFromStyle, 0.5f, 135., 270., true, {1., 2.}, CLineStyle::kLineCapButt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    knob->setValue(c.value);
    knob->setDrawStyle(kKnobCorona | kKnobNoHandle | c.style);
    auto context = owned(new PathContext);
    knob->draw(context);
    ASSERT_EQ(context->paths.size(), 1u);
    const auto& arc = context->paths[0][0];
    EXPECT_NEAR(arc.startAngle, c.start, 1e-4);
    EXPECT_NEAR(arc.endAngle, c.end, 1e-4);
    EXPECT_EQ(arc.clockwise, c.clockwise);
    const CLineStyle& style = context->getPrimitives()[0].state.lineStyle;
    EXPECT_EQ(std::vector<double>(style.getDashLengths().begin(), style.getDashLengths().end()), c.dashes);
    EXPECT_EQ(style.getLineCap(), c.cap);
  }
}

TEST_F(KnobTest, HandleBitmapSetsTheInsetAndIsCentredOnTheArc) {
  auto handle = bitmap(20, 10);
  knob->setHandleBitmap(handle);
  EXPECT_EQ(knob->getInsetValue(), 12.5);  // 20 * 0.5 + 2.5
  EXPECT_EQ(handle->getNbReference(), 2);
  // Value 0: (50.5 - 37.5 * 0.7071068, 50.5 + 26.517) = (23.983, 77.017); minus half the size.
  EXPECT_EQ(bitmapDraws(*knob), std::vector<std::string>{"drawBitmap 13 72 33 82 0 0 1"});
  knob->setHandleBitmap(nullptr);
  EXPECT_EQ(handle->getNbReference(), 1);
}

TEST_F(KnobTest, CopyDrawsLikeTheOriginal) {
  knob->setDrawStyle(kKnobCorona | kKnobCircleHandle);
  knob->setCoronaColor(CColor(1, 2, 3, 4));
  knob->setHandleColor(CColor(5, 6, 7, 8));
  knob->setHandleShadowColor(CColor(9, 10, 11, 12));
  knob->setCoronaInset(4);
  knob->setHandleLineWidth(3);
  knob->setValue(0.3f);
  auto copy = owned(static_cast<CKnob*>(knob->newCopy()));
  auto a = owned(new PathContext);
  auto b = owned(new PathContext);
  knob->draw(a);
  copy->draw(b);
  ASSERT_EQ(a->getPrimitives().size(), b->getPrimitives().size());
  for (std::size_t i = 0; i < a->getPrimitives().size(); ++i) {
    EXPECT_EQ(a->getPrimitives()[i].call, b->getPrimitives()[i].call);
    EXPECT_EQ(a->getPrimitives()[i].state.frameColor, b->getPrimitives()[i].state.frameColor);
    EXPECT_EQ(a->getPrimitives()[i].state.fillColor, b->getPrimitives()[i].state.fillColor);
  }
}

TEST_F(KnobTest, CoronaFocusRingIsAnEllipse) {
  auto path = owned(new PathContext)->createGraphicsPath();
  auto owner = owned(path);
  knob->setDrawStyle(kKnobCorona);
  knob->setCoronaInset(4);
  knob->setHandleLineWidth(2);
  EXPECT_TRUE(knob->getFocusPath(*path));
  ASSERT_EQ(path->getElements().size(), 1u);
  EXPECT_EQ(path->getElements()[0].type, CGraphicsPath::Element::kEllipse);
  EXPECT_EQ(path->getElements()[0].rect, CRect(5, 5, 95, 95));  // inset 4 + 2 / 2
}

// Linear dragging needs the frame's knob mode.
class KnobInFrameTest : public FrameTest {
protected:
  void SetUp() override {
    FrameTest::SetUp();
    knob = new CKnob(CRect(0, 0, 100, 100), &log, 9, nullptr, nullptr);
    frame->addView(knob);
  }
  void pressAt(CCoord x, CCoord y, uint32_t buttons) {
    CPoint p(x, y);
    knob->onMouseDown(p, buttons);
  }
  void moveTo(CCoord x, CCoord y, uint32_t buttons) {
    CPoint p(x, y);
    knob->onMouseMoved(p, buttons);
  }
  CKnob* knob{nullptr};
  ValueLog log;
};

TEST_F(KnobInFrameTest, KnobModeAndAltChooseTheDrag) {
  struct Case {
    int32_t mode;
    uint32_t buttons;
    bool linear;
  } cases[] = {
      {kCircularMode, kL, false},
      {kRelativCircularMode, kL, false},
      {kLinearMode, kL, true},
      {kLinearMode, kL | CButtonState::kAlt, false},
      {kCircularMode, kL | CButtonState::kAlt, true},
  };
  for (const auto& c : cases) {
    editor.knobMode = c.mode;
    pressAt(50, 50, c.buttons);
    EXPECT_EQ(knob->isLinearDrag(), c.linear) << c.mode << " " << c.buttons;
    CPoint p;
    knob->onMouseUp(p, 0);
  }
}

TEST_F(KnobInFrameTest, LinearDragCoversTheRangeIn200PointsAnd300WithShift) {
  editor.knobMode = kLinearMode;
  pressAt(50, 50, kL);
  moveTo(100, 50, kL);  // 50 right: 50 / 200
  EXPECT_FLOAT_EQ(knob->getValue(), 0.25f);
  moveTo(150, -50, kL);  // 100 right + 100 up
  EXPECT_FLOAT_EQ(knob->getValue(), 1.f);
  moveTo(0, 100, kL);  // clamped
  EXPECT_FLOAT_EQ(knob->getValue(), 0.f);
  CPoint p;
  knob->onMouseUp(p, 0);
  EXPECT_EQ(editor.calls, (std::vector<std::string>{"begin 9", "end 9"}));

  pressAt(50, 50, kL | kShift);
  moveTo(200, 50, kL | kShift);  // 150 / 300
  EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
  knob->onMouseUp(p, 0);
}

TEST_F(KnobInFrameTest, PressingShiftMidDragDoesNotJump) {
  editor.knobMode = kLinearMode;
  pressAt(50, 50, kL);
  moveTo(110, 50, kL);  // 60 / 200 = 0.3
  EXPECT_FLOAT_EQ(knob->getValue(), 0.3f);
  // Re-based: entry += (1/200 - 1/300) * 61 = 0.101667; value = entry + 61/300 = 0.305, as
  // 61 / 200 would have given.
  moveTo(111, 50, kL | kShift);
  EXPECT_NEAR(knob->getValue(), 0.305f, 1e-5);
  moveTo(141, 50, kL | kShift);  // 30 more at 1/300
  EXPECT_NEAR(knob->getValue(), 0.405f, 1e-5);
  // Shift released: re-based at this point, so this move's 20 still count at 1/300
  // (0.405 + 20/300), the next 20 at 1/200.
  moveTo(161, 50, kL);
  EXPECT_NEAR(knob->getValue(), 0.471667f, 1e-5);
  moveTo(181, 50, kL);
  EXPECT_NEAR(knob->getValue(), 0.571667f, 1e-5);
}

TEST_F(KnobInFrameTest, ZoomFactorOfZeroCountsAsOne) {
  editor.knobMode = kLinearMode;
  knob->setZoomFactor(0.f);
  pressAt(50, 50, kL | kShift);
  moveTo(100, 50, kL | kShift);  // 50 / (1 * 200)
  EXPECT_FLOAT_EQ(knob->getValue(), 0.25f);
}

TEST_F(KnobInFrameTest, CancelRestoresTheValueAtThePress) {
  editor.knobMode = kLinearMode;
  knob->setValue(0.4f);
  auto context = owned(new PathContext);
  knob->draw(context);  // the old value becomes the drawn value
  log.take();
  pressAt(50, 50, kL);
  moveTo(90, 50, kL);
  EXPECT_FLOAT_EQ(knob->getValue(), 0.6f);
  knob->onMouseCancel();
  EXPECT_FLOAT_EQ(knob->getValue(), 0.4f);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"begin", "value 0.6", "value 0.4", "end"}));
}

// ---- CAnimKnob ----

TEST_F(ValueControlTest, AnimKnobPicksTheImageByValue) {
  // 31 images of 20: at 0.5, floor(0.5 * 20 * 30) = 300 = image 15.
  auto strip = bitmap(40, 620);
  auto anim = owned(new CAnimKnob(CRect(0, 0, 40, 20), nullptr, 0, 31, 20, strip));
  EXPECT_EQ(anim->getImageCount(), 31);
  EXPECT_EQ(anim->getInsetValue(), 0.);
  struct Case {
    float value;
    bool inverse;
    CCoord offsetY;
  } cases[] = {
      {0.5f, false, 300}, {1.f, false, 600}, {0.f, true, 600}, {0.f, false, 0},
      // 0.51 * 600 = 306 -> the image starting at 300.
      {0.51f, false, 300},
  };
  for (const auto& c : cases) {
    anim->setValue(c.value);
    anim->setInverseBitmap(c.inverse);
    EXPECT_EQ(bitmapDraws(*anim),
              std::vector<std::string>{"drawBitmap 0 0 40 20 0 " + num(c.offsetY) + " 1"})
        << c.value;
  }
  // A height below one image pixel shows the first image.
  anim->setImageHeight(0.5);
  anim->setValue(0.7f);
  EXPECT_EQ(bitmapDraws(*anim), std::vector<std::string>{"drawBitmap 0 0 40 20 0 0 1"});
}

TEST_F(ValueControlTest, AnimKnobCountsImagesFromTheBackground) {
  auto strip = bitmap(40, 620);
  auto anim = owned(new CAnimKnob(CRect(0, 0, 40, 20), nullptr, 0, strip));
  EXPECT_EQ(anim->getImageHeight(), 20.);
  EXPECT_EQ(anim->getImageCount(), 31);
  anim->setImageHeight(40);  // 620 / 40 = 15.5, truncated
  EXPECT_EQ(anim->getImageCount(), 15);
  auto copy = owned(static_cast<CAnimKnob*>(anim->newCopy()));
  EXPECT_EQ(copy->getImageCount(), 15);
  EXPECT_EQ(copy->getImageHeight(), 40.);

  // A view of no height counts no images instead of dividing by 0.
  auto flat = owned(new CAnimKnob(CRect(0, 0, 40, 0), nullptr, 0, strip));
  EXPECT_EQ(flat->getImageCount(), 0);
  EXPECT_TRUE(flat->sizeToFit());
  EXPECT_EQ(flat->getViewSize(), CRect(0, 0, 40, 0));
  anim->sizeToFit();
  EXPECT_EQ(anim->getViewSize(), CRect(0, 0, 40, 40));
}

}  // namespace
