#include <gtest/gtest.h>

#include "qpngui/lib/controls/cbuttons.h"
#include "qpngui/lib/controls/ccheckbox.h"
#include "qpngui/lib/controls/cknob.h"
#include "qpngui/lib/controls/cslider.h"
#include "qpngui/lib/controls/cswitch.h"
#include "qpngui/lib/controls/ctextbutton.h"
#include "value_control_fixtures.h"

using namespace QPNGUI;
using namespace QPNGUI::test;

namespace {

using Events = std::vector<std::string>;
constexpr uint32_t kL = CButtonState::kLButton;

TEST_F(ValueControlTest, OnOffButtonTogglesOnReleaseInsideOnly) {
  auto strip = bitmap(10, 20);
  auto button = owned(new COnOffButton(CRect(0, 0, 10, 10), &log, 1, strip));
  struct Case {
    CCoord x, y;
    bool toggles;
  } cases[] = {{5, 5, true}, {0, 0, true}, {10, 5, false}, {5, 10, false}, {-1, 5, false}};
  for (const auto& c : cases) {
    button->setValue(0.f);
    log.take();
    EXPECT_EQ(press(*button, 5, 5), kMouseEventHandled);
    EXPECT_EQ(release(*button, c.x, c.y), kMouseEventHandled);
    EXPECT_EQ(button->getValue(), c.toggles ? 1.f : 0.f) << c.x << " " << c.y;
    EXPECT_EQ(log.take(), c.toggles ? (Events{"begin", "value 1", "end"}) : (Events{"begin", "end"}));
  }
  EXPECT_EQ(press(*button, 5, 5, CButtonState::kRButton), kMouseEventNotHandled);

  // On: the lower half of the strip.
  button->setValue(1.f);
  EXPECT_EQ(bitmapDraws(*button), std::vector<std::string>{"drawBitmap 0 0 10 10 0 10 1"});
  EXPECT_EQ(keyDown(*button, VKEY_RETURN), 1);
  EXPECT_EQ(button->getValue(), 0.f);
  EXPECT_EQ(keyDown(*button, VKEY_RETURN, MODIFIER_SHIFT), -1);
  EXPECT_TRUE(button->sizeToFit());
  EXPECT_EQ(button->getViewSize(), CRect(0, 0, 10, 10));
}

TEST_F(ValueControlTest, KickButtonReportsMaximumThenMinimum) {
  auto strip = bitmap(10, 20);
  auto button = owned(new CKickButton(CRect(0, 0, 10, 10), &log, 1, strip));
  EXPECT_EQ(button->getImageHeight(), 10.);
  press(*button, 10, 10);  // the edges count as inside
  EXPECT_EQ(button->getValue(), 1.f);
  EXPECT_EQ(bitmapDraws(*button), std::vector<std::string>{"drawBitmap 0 0 10 10 0 10 1"});
  release(*button, 10, 10);
  EXPECT_EQ(log.take(), (Events{"begin", "value 1", "value 0", "end"}));

  // Dragged out: the minimum image, and only the minimum is reported.
  press(*button, 5, 5);
  drag(*button, 11, 5);
  EXPECT_EQ(button->getValue(), 0.f);
  EXPECT_EQ(bitmapDraws(*button), std::vector<std::string>{"drawBitmap 0 0 10 10 0 0 1"});
  release(*button, 11, 5);
  EXPECT_EQ(log.take(), (Events{"begin", "value 0", "end"}));

  // Return holds the maximum until released.
  EXPECT_EQ(keyDown(*button, VKEY_RETURN), 1);
  EXPECT_EQ(keyDown(*button, VKEY_RETURN), 1);  // repeat: nothing more
  EXPECT_EQ(keyUp(*button, VKEY_RETURN), 1);
  EXPECT_EQ(log.take(), (Events{"begin", "value 1", "value 0", "end"}));
  EXPECT_FALSE(button->isEditing());
}

TEST_F(ValueControlTest, MovieButtonTogglesWhileInside) {
  auto strip = bitmap(10, 20);
  auto button = owned(new CMovieButton(CRect(0, 0, 10, 10), &log, 1, strip, CPoint(3, 3)));
  press(*button, 5, 5);
  EXPECT_EQ(button->getValue(), 1.f);
  drag(*button, 20, 5);  // outside: back to the value at the press
  EXPECT_EQ(button->getValue(), 0.f);
  drag(*button, 10, 10);
  release(*button, 10, 10);
  EXPECT_EQ(button->getValue(), 1.f);
  EXPECT_EQ(log.take(), (Events{"begin", "value 1", "value 0", "value 1", "end"}));
  // The offset is not used for drawing.
  EXPECT_EQ(bitmapDraws(*button), std::vector<std::string>{"drawBitmap 0 0 10 10 0 10 1"});
  press(*button, 5, 5);
  button->onMouseCancel();
  EXPECT_EQ(button->getValue(), 1.f);
}

TEST_F(ValueControlTest, TextButtonPushAndToggle) {
  auto push = owned(new CTextButton(CRect(0, 0, 50, 20), &log, 1, "Go"));
  press(*push, 10, 10);
  EXPECT_EQ(push->getValue(), 1.f);
  EXPECT_EQ(log.take(), Events{"begin"});  // nothing reported while held
  release(*push, 10, 10);
  EXPECT_EQ(push->getValue(), 0.f);
  EXPECT_EQ(log.take(), (Events{"value 1", "value 0", "end"}));

  // A cancelled press restores the value and reports nothing.
  press(*push, 10, 10);
  push->onMouseCancel();
  EXPECT_EQ(push->getValue(), 0.f);
  EXPECT_EQ(log.take(), (Events{"begin", "end"}));

  // Released outside: no change, no report.
  press(*push, 10, 10);
  drag(*push, 60, 10);
  release(*push, 60, 10);
  EXPECT_EQ(log.take(), (Events{"begin", "end"}));

  auto toggle = owned(new CTextButton(CRect(0, 0, 50, 20), &log, 2, "On", CTextButton::kToggleStyle));
  press(*toggle, 50, 20);  // edges inside
  release(*toggle, 50, 20);
  EXPECT_EQ(toggle->getValue(), 1.f);
  press(*toggle, 5, 5);
  drag(*toggle, 60, 5);  // outside keeps the state of the press
  EXPECT_EQ(toggle->getValue(), 1.f);
  drag(*toggle, 5, 5);
  release(*toggle, 5, 5);
  EXPECT_EQ(toggle->getValue(), 0.f);
  EXPECT_EQ(log.take(), (Events{"begin", "value 1", "end", "begin", "value 0", "end"}));

  // Return on a push button: maximum then minimum inside one gesture.
  EXPECT_EQ(keyDown(*push, VKEY_RETURN), 1);
  EXPECT_EQ(log.take(), (Events{"begin", "value 1", "value 0", "end"}));
  EXPECT_EQ(keyUp(*push, VKEY_RETURN), -1);
}

TEST_F(ValueControlTest, TextButtonCachesItsOutlineUntilTheShapeChanges) {
  auto button = owned(new CTextButton(CRect(0, 0, 50, 20), nullptr, 1, "Go"));
  auto context = owned(new PathContext);
  button->draw(context);
  ASSERT_NE(button->getOutlinePath(), nullptr);
  // Rounded rectangle inset by half the frame width, radius 6; gradient from top to bottom.
  ASSERT_FALSE(context->paths.empty());
  ASSERT_EQ(context->paths[0].size(), 6u);  // start, four corners, close
  EXPECT_EQ(context->paths[0][4].rect, CRect(0.5, 0.5, 12.5, 12.5));  // top-left corner, 2 * 6 wide
  EXPECT_EQ(context->getCalls()[0], "fillLinearGradient 0.5 0.5 0.5 19.5 0");
  CGraphicsPath* cached = button->getOutlinePath();
  button->draw(context);
  EXPECT_EQ(button->getOutlinePath(), cached);
  button->setRoundRadius(3);
  EXPECT_EQ(button->getOutlinePath(), nullptr);
  button->draw(context);
  button->setViewSize(CRect(0, 0, 60, 20));
  EXPECT_EQ(button->getOutlinePath(), nullptr);

  // Width = 4 * (3 + 1) + 2 characters * 12 / 2.
  EXPECT_TRUE(button->sizeToFit());
  EXPECT_EQ(button->getViewSize(), CRect(0, 0, 28, 20));
  button->setTitle("");
  EXPECT_FALSE(button->sizeToFit());
}

// The check box on the headless font: Arial 12 has no cap height, ascent 9.6, so the box is
// floor(9.6 + 2.5) = 12 wide, at ceil((20 - 12) / 2) = 4 from the top: (1, 4, 13, 16).
class CheckBoxTest : public ValueControlTest {
protected:
  SharedPointer<CCheckBox> box = owned(new CCheckBox(CRect(0, 0, 100, 20), &log, 4, "Mix"));
};

TEST_F(CheckBoxTest, MarksByValue) {
  EXPECT_EQ(box->getCheckBoxRect(), CRect(1, 4, 13, 16));
  auto lines = [&] {
    std::vector<std::string> out;
    for (auto& call : drawCalls(*box))
      if (call.rfind("drawLine", 0) == 0 || call.rfind("drawString", 0) == 0)
        out.push_back(call);
    return out;
  };
  box->setValue(0.5f);  // the mixed dash through the box's middle
  EXPECT_EQ(lines(), (std::vector<std::string>{"drawLine 3 10 11 10", "drawString 18 15 Mix"}));
  box->setValue(0.f);
  EXPECT_EQ(lines(), (std::vector<std::string>{"drawString 18 15 Mix"}));
  box->setStyle(CCheckBox::kCheckBoxCross);
  box->setValue(1.f);
  EXPECT_EQ(lines(), (std::vector<std::string>{"drawLine 3 6 11 14", "drawLine 3 14 11 6", "drawString 18 15 Mix"}));

  // The check mark is one path through (3, 10), (7, 14) and (14, 3).
  box->setStyle(0);
  auto context = owned(new PathContext);
  box->draw(context);
  const auto& mark = context->paths.back();
  ASSERT_EQ(mark.size(), 3u);
  EXPECT_EQ(mark[0].points[0], CPoint(3, 10));
  EXPECT_EQ(mark[1].points[0], CPoint(7, 14));
  EXPECT_EQ(mark[2].points[0], CPoint(14, 3));
}

TEST_F(CheckBoxTest, MouseAndReturnKey) {
  box->setValue(0.5f);
  log.take();
  EXPECT_EQ(keyDown(*box, VKEY_RETURN), 1);  // the maximum is above 0.5
  EXPECT_EQ(box->getValue(), 1.f);
  EXPECT_EQ(log.take(), (Events{"begin", "value 1", "end"}));

  EXPECT_EQ(press(*box, 5, 5), kMouseEventHandled);
  EXPECT_TRUE(box->isHighlighted());
  release(*box, 5, 5);
  EXPECT_EQ(box->getValue(), 0.f);
  EXPECT_FALSE(box->isHighlighted());
  press(*box, 5, 5);
  release(*box, 100, 5);  // right edge: outside, the previous value stays
  EXPECT_EQ(box->getValue(), 0.f);
  EXPECT_EQ(log.take(), (Events{"begin", "value 0", "end", "begin", "end"}));

  EXPECT_EQ(press(*box, 5, 5, CButtonState::kRButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  EXPECT_EQ(box->getValue(), 0.f);
  EXPECT_TRUE(log.events.empty());
}

// Style bits as callers pass them.
static_assert(CCheckBox::kCheckBoxAutoSize == 0x1 && CCheckBox::kCheckBoxCross == 0x2);

TEST_F(CheckBoxTest, AutoSizeAndSixImageStrip) {
  // Box = view height 20, + 5, + "Mix" at 6 per character.
  box->setStyle(CCheckBox::kCheckBoxAutoSize);
  EXPECT_EQ(box->getViewSize(), CRect(0, 0, 43, 20));

  // A strip of six 16 x 16 images: the box is the first image; the view 16 high.
  auto strip = bitmap(16, 96);
  box->setBackground(strip);
  EXPECT_EQ(box->getViewSize(), CRect(0, 0, 39, 16));
  EXPECT_EQ(box->getCheckBoxRect(), CRect(0, 0, 16, 16));
  struct Case {
    float value;
    bool pressed;
    CCoord offsetY;
  } cases[] = {{0.f, false, 0}, {0.5f, false, 16}, {1.f, false, 32}, {1.f, true, 80}};
  for (const auto& c : cases) {
    box->setValue(c.value);
    if (c.pressed)
      press(*box, 1, 1);
    EXPECT_EQ(bitmapDraws(*box), std::vector<std::string>{"drawBitmap 0 0 16 16 0 " + num(c.offsetY) + " 1"});
  }
}

// ---- shared by the value controls ----

TEST_F(ValueControlTest, ACancelWithoutADragChangesAndTellsNothing) {
  const struct {
    const char* name;
    SharedPointer<CControl> control;
    float value;
  } cases[] = {
      {"knob", owned<CControl>(new CKnob(CRect(0, 0, 100, 100), &log, 1, nullptr, nullptr)), 0.7f},
      {"kick", owned<CControl>(new CKickButton(CRect(0, 0, 10, 10), &log, 2, bitmap(10, 20))), 1.f},
      {"movie", owned<CControl>(new CMovieButton(CRect(0, 0, 10, 10), &log, 3, bitmap(10, 20))), 1.f},
      {"switch", owned<CControl>(new CVerticalSwitch(CRect(0, 0, 20, 20), &log, 4, bitmap(20, 80))), 0.5f},
      {"rocker", owned<CControl>(new CRockerSwitch(CRect(0, 0, 20, 60), &log, 5, 60, bitmap(20, 180))), 1.f},
  };
  for (const auto& c : cases) {
    c.control->setValue(c.value);
    EXPECT_EQ(c.control->onMouseCancel(), kMouseEventHandled) << c.name;
    EXPECT_EQ(c.control->getValue(), c.value) << c.name;
    EXPECT_TRUE(log.take().empty()) << c.name;
  }
}

TEST_F(ValueControlTest, SizeToFitTakesTheBackgroundWidthAndTheImageHeight) {
  // A 30 x 80 background: knobs and sliders take all of it, an on/off button half of it.
  auto background = bitmap(30, 80);
  const struct {
    const char* name;
    SharedPointer<CControl> control;
    CRect fitted;
  } cases[] = {
      {"knob", owned<CControl>(new CKnob(CRect(5, 6, 15, 16), nullptr, 1, background, nullptr)), CRect(5, 6, 35, 86)},
      {"slider",
       owned<CControl>(new CHorizontalSlider(CRect(5, 6, 15, 16), nullptr, 2, CPoint(0, 0), 10, nullptr, background)),
       CRect(5, 6, 35, 86)},
      {"on/off", owned<CControl>(new COnOffButton(CRect(5, 6, 15, 16), nullptr, 3, background)), CRect(5, 6, 35, 46)},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.control->sizeToFit()) << c.name;
    EXPECT_EQ(c.control->getViewSize(), c.fitted) << c.name;
    EXPECT_EQ(c.control->getMouseableArea(), c.fitted) << c.name;
  }
}

}  // namespace
