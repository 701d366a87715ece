/*
 * Checks a segmented button inside a real frame, from layout and value mapping to input and
 * drawing. The fixture places the button at a known spot with no segments, and each test adds as
 * many as it needs, so the expected rectangles and values follow from that count. Segment i of n
 * stands for the value i / (n - 1), which is why adding or removing segments changes what a given
 * value selects. Input goes straight to the button's handlers, and the results are read from the
 * value log, the editor's gesture calls, the draw context or the window's invalid rectangles.
 */
#include <gtest/gtest.h>

#include "qpngui/lib/controls/csegmentbutton.h"
#include "value_control_fixtures.h"

using namespace QPNGUI;
using namespace QPNGUI::test;

namespace {

using Events = std::vector<std::string>;

// A 100 x 20 button at (10, 10) in the frame, so that its segments are laid out.
class SegmentButtonTest : public FrameTest {
protected:
  void SetUp() override {
    FrameTest::SetUp();
    // The tag 6 is what the editor's "begin 6" and "end 6" calls are matched against later.
    button = new CSegmentButton(CRect(10, 10, 110, 30), &values, 6);
    frame->addView(button);
  }
  void addSegments(int n) {
    for (int i = 0; i < n; ++i) {
      CSegmentButton::Segment s;
      s.name = UTF8String("s" + std::to_string(i));
      button->addSegment(s);
    }
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (auto& s : button->getSegments())
      out.push_back(s.name.getString());
    return out;
  }
  // No mouse-up follows the press, since the expected result says that the button needs no further
  // events.
  CMouseEventResult click(CCoord x, CCoord y, uint32_t buttons = CButtonState::kLButton) {
    CPoint p(x, y);
    return button->onMouseDown(p, buttons);
  }
  // Passes on the handler's result: the tests expect 1 for an arrow key and -1 for a key the
  // button does not use.
  int32_t arrow(uint8_t virt) {
    KeyCode k;
    k.virt = virt;
    return button->onKeyDown(k);
  }

  CSegmentButton* button{nullptr};
  ValueLog values;
};

TEST_F(SegmentButtonTest, ValueSelectsTheSegment) {
  addSegments(4);
  struct Case {
    float value;
    uint32_t selected;
  } cases[] = {
      {0.f, 0}, {1.f / 3.f, 1}, {0.5f, 1}, {2.f / 3.f, 2}, {0.99f, 2}, {1.f, 3},
  };
  for (const auto& c : cases) {
    // Between two steps the lower segment wins: 0.5 * 3 = 1.5 selects 1 and 0.99 * 3 = 2.97
    // selects 2.
    button->setValue(c.value);
    EXPECT_EQ(button->getSelectedSegment(), c.selected) << c.value;
  }
  button->setSelectedSegment(2);
  EXPECT_FLOAT_EQ(button->getValueNormalized(), 2.f / 3.f);  // 2 / (4 - 1)
}

TEST_F(SegmentButtonTest, SegmentsSplitTheViewInOrder) {
  addSegments(4);
  const auto& s = button->getSegments();
  EXPECT_EQ(s[0].rect, CRect(10, 10, 35, 30));
  EXPECT_EQ(s[1].rect, CRect(35, 10, 60, 30));
  EXPECT_EQ(s[3].rect, CRect(85, 10, 110, 30));
  button->setStyle(CSegmentButton::kVertical);
  // s refers to the button's own list, so it shows the new layout: 20 high / 4 = 5 each, the
  // second from 15 to 20.
  EXPECT_EQ(s[1].rect, CRect(10, 15, 110, 20));
  button->setViewSize(CRect(10, 10, 110, 50));
  EXPECT_EQ(s[1].rect, CRect(10, 20, 110, 30));
}

TEST_F(SegmentButtonTest, AddAndRemoveByIndex) {
  addSegments(3);
  CSegmentButton::Segment extra;
  extra.name = "x";
  // Index 5 is past the end of three segments, so the call must leave the list alone. Appending
  // needs kPushBack.
  button->addSegment(extra, 5);
  EXPECT_EQ(names(), (std::vector<std::string>{"s0", "s1", "s2"}));
  button->addSegment(extra, CSegmentButton::kPushBack);
  EXPECT_EQ(names(), (std::vector<std::string>{"s0", "s1", "s2", "x"}));
  extra.name = "y";
  button->addSegment(extra, 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"y", "s0", "s1", "s2", "x"}));
  EXPECT_EQ(button->getSegments()[4].rect, CRect(90, 10, 110, 30));  // re-laid out in fifths
  button->removeSegment(5);
  EXPECT_EQ(names().size(), 5u);
  button->removeSegment(0);
  // Removing "y" moved the others down by one, so index 3 is now "x".
  button->removeSegment(3);
  EXPECT_EQ(names(), (std::vector<std::string>{"s0", "s1", "s2"}));
}

TEST_F(SegmentButtonTest, RemovingASegmentKeepsTheValue) {
  addSegments(4);
  button->setSelectedSegment(3);
  EXPECT_EQ(button->getValue(), 1.f);
  button->removeSegment(0);
  EXPECT_EQ(button->getValue(), 1.f);
  // The value 1 now maps to 1 * (3 - 1) = 2.
  EXPECT_EQ(button->getSelectedSegment(), 2u);  // the new last segment
}

TEST_F(SegmentButtonTest, OneSegmentOrNone) {
  EXPECT_EQ(button->getSelectedSegment(), CSegmentButton::kNoSegment);
  button->setValue(0.7f);
  button->setSelectedSegment(0);  // nothing to select
  EXPECT_EQ(button->getValue(), 0.7f);
  addSegments(1);
  button->setSelectedSegment(0);  // 0, not 0 / 0
  EXPECT_EQ(button->getValue(), 0.f);
  EXPECT_EQ(button->getSelectedSegment(), 0u);
}

TEST_F(SegmentButtonTest, EveryIndexOfManySegmentsSurvivesTheFloatValue) {
  addSegments(23);
  // 13 / 22 as a float times 22 is 12.999999 in float arithmetic.
  for (uint32_t i = 0; i < 23; ++i) {
    // The lookup has to absorb this rounding error, yet stay tight enough that 2.97 still selects
    // segment 2 in the test of four segments.
    button->setSelectedSegment(i);
    EXPECT_EQ(button->getSelectedSegment(), i);
  }
}

TEST_F(SegmentButtonTest, ClicksAndArrowsSelectWithOneGesture) {
  addSegments(4);
  EXPECT_EQ(click(40, 20), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  EXPECT_EQ(button->getSelectedSegment(), 1u);
  EXPECT_EQ(values.take(), (Events{"begin", "value " + num(1.f / 3.f), "end"}));
  click(40, 20);  // already selected
  click(200, 20);  // no segment there
  EXPECT_EQ(click(90, 20, CButtonState::kRButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  EXPECT_TRUE(values.events.empty());
  // These calls are never cleared, so one pair proves that the three later clicks opened no
  // gesture.
  EXPECT_EQ(editor.calls, (std::vector<std::string>{"begin 6", "end 6"}));

  EXPECT_EQ(arrow(VKEY_LEFT), 1);
  EXPECT_EQ(button->getSelectedSegment(), 0u);
  EXPECT_EQ(arrow(VKEY_LEFT), 1);  // not below the first
  EXPECT_EQ(arrow(VKEY_UP), 1);    // across the row: no change
  EXPECT_EQ(button->getSelectedSegment(), 0u);
  // Three arrow presses leave one gesture: the two that changed nothing were consumed without
  // being announced.
  EXPECT_EQ(values.take(), (Events{"begin", "value 0", "end"}));
  EXPECT_EQ(arrow(VKEY_RETURN), -1);
  button->setStyle(CSegmentButton::kVertical);
  EXPECT_EQ(arrow(VKEY_DOWN), 1);
  EXPECT_EQ(button->getSelectedSegment(), 1u);
}

TEST_F(SegmentButtonTest, DrawsTheSelectedSegmentHighlightedAndSeparators) {
  addSegments(2);  // (10, 10, 60, 30) and (60, 10, 110, 30)
  button->setSelectedSegment(1);
  auto context = owned(new PathContext);
  button->drawRect(context, CRect(0, 0, 300, 200));
  std::vector<std::pair<std::string, CColor>> texts;
  // The text is taken from after the last space of the call, so this works only for segment names
  // without spaces.
  for (const auto& p : context->getPrimitives())
    if (p.call.rfind("drawString", 0) == 0)
      texts.emplace_back(p.call.substr(p.call.rfind(' ') + 1), p.state.fontColor);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], std::make_pair(std::string("s0"), CColor(0, 0, 0, 255)));
  EXPECT_EQ(texts[1], std::make_pair(std::string("s1"), CColor(255, 255, 255, 255)));
  // The frame: a rounded rectangle inset by 0.5, then one separator at x 60.
  ASSERT_EQ(context->paths.size(), 1u);
  const auto& frameElements = context->paths[0];
  // Six elements for the outline, then two for the separator, which therefore sits at indices 6
  // and 7.
  ASSERT_EQ(frameElements.size(), 8u);
  EXPECT_EQ(frameElements[6].type, CGraphicsPath::Element::kBeginSubpath);
  EXPECT_EQ(frameElements[6].points[0], CPoint(60, 10));
  EXPECT_EQ(frameElements[7].points[0], CPoint(60, 30));

  // Only segments meeting the update rectangle are drawn.
  context = owned(new PathContext);
  // x 70 to 80 lies wholly in the second segment (60 to 110), so one string is expected.
  button->drawRect(context, CRect(70, 10, 80, 20));
  int strings = 0;
  for (const auto& call : context->getCalls())
    strings += call.rfind("drawString", 0) == 0;
  EXPECT_EQ(strings, 1);
}

TEST_F(SegmentButtonTest, SettersRedrawOnlyOnChange) {
  addSegments(2);
  // Setting up the button may already have invalidated the window, so the test compares against
  // this count instead of 0.
  const std::size_t before = window->getInvalidRects().size();
  button->setTextColor(CColor(0, 0, 0, 255));  // the defaults
  button->setRoundRadius(5);
  button->setFont(kNormalFont);
  EXPECT_EQ(window->getInvalidRects().size(), before);
  button->setTextColor(CColor(1, 0, 0, 255));
  ASSERT_EQ(window->getInvalidRects().size(), before + 1);
  EXPECT_EQ(window->getInvalidRects().back(), CRect(10, 10, 110, 30));
}

}  // namespace
