/*
 * Checks a control's value handling, dirty state, tag changes, edit gestures, reset click and
 * focus outline. ControlTest gives its tests a control with tag 7, a Listener that records
 * callbacks as strings and a MessageLog registered as a dependent, so listener calls and
 * dependency messages can be told apart. The two FrameTest cases put a control into a frame,
 * because editor calls and the focus width come from there. Logs are compared as whole sequences,
 * so the order of notifications is part of what is tested.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "qpngui/lib/kitmessages.h"
#include "qpngui/lib/platform/headless/headlessdrawcontext.h"
#include "view_fixtures.h"

using namespace QPNGUI;
using namespace QPNGUI::test;

namespace {

// Writes callbacks to one list, which makes their order comparable. Tag entries store the tag as
// read during the call.
struct Listener : IControlListener {
  void valueChanged(CControl*) override { events.push_back("valueChanged"); }
  void controlBeginEdit(CControl*) override { events.push_back("begin"); }
  void controlEndEdit(CControl*) override { events.push_back("end"); }
  void controlTagWillChange(CControl* c) override { events.push_back("will " + std::to_string(c->getTag())); }
  void controlTagDidChange(CControl* c) override { events.push_back("did " + std::to_string(c->getTag())); }
  std::vector<std::string> events;
};

class ControlTest : public testing::Test {
protected:
  // The dependency is paired with the removal in TearDown, which runs before the fixture's members
  // are destroyed.
  void SetUp() override { control->addDependency(dependent); }
  void TearDown() override { control->removeDependency(dependent); }

  // Declared before the control that holds its address, so it is destroyed after it.
  Listener listener;
  SharedPointer<TestControl> control = owned(new TestControl(CRect(0, 0, 10, 10), &listener, 7));
  SharedPointer<MessageLog> dependent = owned(new MessageLog);
};

TEST_F(ControlTest, NewControlState) {
  EXPECT_EQ(control->getValue(), 0.f);
  EXPECT_EQ(control->getDefaultValue(), 0.5f);
  EXPECT_EQ(control->getMin(), 0.f);
  EXPECT_EQ(control->getMax(), 1.f);
  // The old value starts at 1 while the value is 0; that difference makes a new control dirty.
  EXPECT_EQ(control->getOldValue(), 1.f);
  EXPECT_TRUE(control->isDirty());
  EXPECT_FLOAT_EQ(control->getWheelInc(), 0.1f);
  EXPECT_EQ(control->getTag(), 7);
  EXPECT_FALSE(control->getTransparency());
  EXPECT_TRUE(control->getMouseEnabled());
}

TEST_F(ControlTest, SetValueClampsAndAnnouncesOnlyChanges) {
  control->setValue(1.5f);
  EXPECT_EQ(control->getValue(), 1.f);
  // Clamps to 1 again, so nothing changes. Three calls therefore leave two messages.
  control->setValue(1.5f);
  control->setValue(-3.f);
  EXPECT_EQ(control->getValue(), 0.f);
  EXPECT_EQ(dependent->messages, (std::vector<IdStringPtr>{kMessageValueChanged, kMessageValueChanged}));
  EXPECT_TRUE(listener.events.empty());  // setValue tells no listener

  control->setMin(10);
  control->setMax(20);
  // A normalised value below 0 is held at 0, which maps to the minimum of 10.
  control->setValueNormalized(-0.2f);
  EXPECT_EQ(control->getValue(), 10.f);
  control->setValueNormalized(0.25f);  // 10 + 0.25 * 10
  EXPECT_EQ(control->getValue(), 12.5f);
  EXPECT_FLOAT_EQ(control->getValueNormalized(), 0.25f);
  dependent->messages.clear();
  control->setMax(11);  // bounced without a message
  EXPECT_EQ(control->getValue(), 11.f);
  // The minimum of 12 now lies above the maximum of 11, and the value ends at the minimum.
  control->setMin(12);
  EXPECT_EQ(control->getValue(), 12.f);
  EXPECT_TRUE(dependent->messages.empty());
}

TEST_F(ControlTest, EmptyRangeNormalisesToZero) {
  // With equal limits there is no span to divide by, and the answer is 0.
  control->setMin(3);
  control->setMax(3);
  EXPECT_EQ(control->getValueNormalized(), 0.f);
}

TEST_F(ControlTest, DirtyMovesTheOldValue) {
  struct Case {
    float value;
    bool dirty;
    float oldValue;
  };
  // Marking dirty needs an old value unlike the current one: -1 serves for 0.3, but when the value
  // is itself -1 it becomes 0. Marking clean copies the value.
  const Case cases[] = {{0.3f, true, -1.f}, {-1.f, true, 0.f}, {0.3f, false, 0.3f}};
  control->setMin(-1);
  for (const Case& c : cases) {
    control->setValue(c.value);
    control->setDirty(c.dirty);
    EXPECT_EQ(control->getOldValue(), c.oldValue) << c.value << " " << c.dirty;
    EXPECT_EQ(control->isDirty(), c.dirty);
  }
  // NaN compares unequal to every number, so the control counts as dirty.
  control->setOldValue(std::nanf(""));
  EXPECT_TRUE(control->isDirty());
}

TEST_F(ControlTest, TagChangeTellsTheListenerNotTheSubListeners) {
  Listener sub;
  control->registerControlListener(&sub);
  control->setTag(7);  // no equality test
  EXPECT_EQ(listener.events, (std::vector<std::string>{"will 7", "did 7"}));
  EXPECT_EQ(dependent->messages, (std::vector<IdStringPtr>{kMessageTagWillChange, kMessageTagDidChange}));
  EXPECT_TRUE(sub.events.empty());
  control->valueChanged();
  EXPECT_EQ(sub.events, std::vector<std::string>{"valueChanged"});
  // The sub-listener lives on this test's stack while the control lives on in the fixture, so it
  // must be unregistered here.
  control->unregisterControlListener(&sub);
}

TEST_F(FrameTest, NestedEditsReachTheEditorOnceWithTheTag) {
  Listener listener;
  auto* control = new TestControl(CRect(0, 0, 10, 10), &listener, 42);
  frame->addView(control);
  control->beginEdit();
  control->beginEdit();
  // The count drops from 2 to 1, so the gesture is still open and nobody is told yet.
  control->endEdit();
  EXPECT_TRUE(control->isEditing());
  control->endEdit();
  EXPECT_EQ(listener.events, (std::vector<std::string>{"begin", "end"}));
  EXPECT_EQ(editor.calls, (std::vector<std::string>{"begin 42", "end 42"}));

  // An unpaired end is reported and leaves the count at 0.
  AssertionRecorder asserts;
  control->endEdit();
  EXPECT_EQ(control->getEditCount(), 0);
  EXPECT_EQ(asserts.reports, std::vector<std::string>{"ccontrol:154"});
  // The count goes from 0 to 1 and the editor hears of it. Had the unpaired end left -1, this
  // begin would pass unnoticed.
  control->beginEdit();
  EXPECT_EQ(editor.calls.back(), "begin 42");
  control->endEdit();
}

TEST_F(ControlTest, ControlClickResetsToTheDefault) {
  struct Case {
    uint32_t buttons;
    bool qualifies;
  };
  // Left button plus Control must match exactly; a further button or modifier disqualifies the
  // click.
  const Case cases[] = {
      {CButtonState::kLButton | CButtonState::kControl, true},
      {CButtonState::kLButton | CButtonState::kControl | CButtonState::kShift, false},
      {CButtonState::kRButton | CButtonState::kControl, false},
      {CButtonState::kLButton | CButtonState::kMButton | CButtonState::kControl, false},
      {CButtonState::kLButton, false},
  };
  for (const Case& c : cases) {
    // Starts away from the default of 0.5, since a qualifying case leaves the control there.
    control->setValue(0.9f);
    listener.events.clear();
    EXPECT_EQ(control->checkDefaultValue(c.buttons), c.qualifies) << c.buttons;
    EXPECT_EQ(control->getValue(), c.qualifies ? 0.5f : 0.9f) << c.buttons;
  }
  // The reset sits inside its own gesture.
  control->setValue(0.9f);
  listener.events.clear();
  control->checkDefaultValue(CButtonState::kLButton | CButtonState::kControl);
  EXPECT_EQ(listener.events, (std::vector<std::string>{"begin", "valueChanged", "end"}));
  // Already at the default: still true, nothing told.
  listener.events.clear();
  EXPECT_TRUE(control->checkDefaultValue(CButtonState::kLButton | CButtonState::kControl));
  EXPECT_TRUE(listener.events.empty());
}

TEST_F(FrameTest, FocusPathIsARingOfTheFocusWidth) {
  auto* control = new TestControl(CRect(10, 10, 20, 30));
  frame->addView(control);
  frame->setFocusWidth(3);
  auto context = owned(HeadlessDrawContext::create(10, 10));
  auto path = owned(context->createGraphicsPath());
  // The call answers true even when it adds nothing, so the path itself has to be inspected.
  EXPECT_TRUE(control->getFocusPath(*path));
  EXPECT_TRUE(path->getElements().empty());  // does not want the focus
  control->setWantsFocus(true);
  EXPECT_TRUE(control->getFocusPath(*path));
  // The view's rectangle plus the same one grown by 3 on every side: 10 - 3 = 7, 20 + 3 = 23, 30 +
  // 3 = 33.
  ASSERT_EQ(path->getElements().size(), 2u);
  EXPECT_EQ(path->getElements()[0].rect, CRect(10, 10, 20, 30));
  EXPECT_EQ(path->getElements()[1].rect, CRect(7, 7, 23, 33));
}

}  // namespace
