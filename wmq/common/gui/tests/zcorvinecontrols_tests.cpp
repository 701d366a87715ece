// Knobs and a switch linked to value boxes under a value view that keeps a typed value up:
// the hand-over of a double click to the box, the keys during the edit, the sticky time
// (also across the wrap of the tick counter) and the switch's cursor in knob mode 2.
#include <string>

#include "controls/zcorvinecontrols.h"
#include "editor_fixture.h"
#include "gui/zheadlesstexteditimp.h"
#include "gui/ztiming.h"

namespace {

using namespace wmqtest;

// Knob A (tag 0) and knob B (tag 1) over a value view with one box for each.
class Corvine : public EditorTest {
protected:
    static constexpr ZPoint kA{25, 25}, kB{75, 25}, kNowhere{150, 150};

    Corvine() {
        editor.build = [this](TestEditor& e) {
            knobA = new ZCorvineAnimDial(&e, {10, 10, 40, 40}, 0);
            knobB = new ZCorvineAnimDial(&e, {60, 10, 90, 40}, 1);
            e.AddControl(knobA);
            e.AddControl(knobB);
            view = new ZCorvineMultiTextView(&e, {0, 50, 100, 70});
            e.AddView(view);
            boxA = new ZPluginFontTextEditControl(&e, {0, 0, 100, 20}, 0);
            boxB = new ZPluginFontTextEditControl(&e, {0, 0, 100, 20}, 1);
            for (ZPluginFontTextEditControl* box : {boxA, boxB}) {
                box->SetValueView(view);
                e.AddControlToView(view, box);
            }
            knobA->SetLinkedDisplay(boxA);
            knobB->SetLinkedDisplay(boxB);
        };
        Open();
        editor.SetSize(200, 200);
    }
    int32_t Shown() { return view->GetShownTag(); }
    ZHeadlessTextEditImp* FieldA() { return static_cast<ZHeadlessTextEditImp*>(boxA->GetTextEditImp()); }
    bool Key(int32_t code, char c = 0) { return editor.OnKeyDown(&event, c, 0, code, 0); }

    ZCorvineAnimDial* knobA = nullptr;
    ZCorvineAnimDial* knobB = nullptr;
    ZCorvineMultiTextView* view = nullptr;
    ZPluginFontTextEditControl* boxA = nullptr;
    ZPluginFontTextEditControl* boxB = nullptr;
};

TEST_F(Corvine, BoxesAreNeverFoundUnderThePointer) {
    Idle(kA, 1000);
    ASSERT_TRUE(boxA->IsVisible());
    EXPECT_TRUE(boxA->IsMouseEnabled());  // although the view made it mouse-blind
    EXPECT_EQ(editor.FindPaneAt(&event, {50, 60}, 0, 0, 1000), nullptr);
}

TEST_F(Corvine, ASingleClickDragsTheKnobADoubleClickTypesIntoTheBox) {
    Idle(kA, 1000);  // hovering shows the knob's box at once
    EXPECT_EQ(Shown(), 0);

    ASSERT_TRUE(Down(kA, kZButtonLeft, 2000));
    EXPECT_FALSE(knobA->IsDisplayModal());
    EXPECT_FALSE(FieldA()->IsOpen());
    Move({25, 15}, 2010);  // 10 px up in the linear knob mode: 0.1 + 0.1
    ASSERT_FALSE(wrapper.edits.empty());
    EXPECT_EQ(wrapper.edits.back().index, 0);
    EXPECT_FLOAT_EQ(wrapper.edits.back().value, 0.2f);
    Up({25, 15}, 2020);
    Idle(kA, 2030);  // the idle step after a parameter change

    wrapper.edits.clear();
    Down(kA, kZButtonLeft, 3000);
    Up(kA, 3010);
    Down(kA, kZButtonLeft, 3100);  // the second press of a double click
    ASSERT_TRUE(FieldA()->IsOpen());
    EXPECT_TRUE(knobA->IsDisplayModal());
    EXPECT_EQ(editor.GetModalPane(), knobA);
    Up(kA, 3110);
    Idle(kA, 3120);
    EXPECT_TRUE(boxA->IsVisible());  // the box being typed into stays up

    EXPECT_TRUE(Key(kZKeyUp));  // would step the knob if it reached it
    for (char c : std::string("0.75")) EXPECT_TRUE(Key(kZKeyNone, c));
    EXPECT_EQ(FieldA()->GetFieldText(), "0.75");
    EXPECT_TRUE(wrapper.edits.empty());
    EXPECT_TRUE(Key(kZKeyReturn));  // the field ends by itself
    EXPECT_FALSE(FieldA()->IsOpen());
    EXPECT_EQ(editor.GetModalPane(), nullptr);
    EXPECT_FALSE(knobA->IsDisplayModal());  // the keys are the knob's again
    ASSERT_EQ(wrapper.edits.size(), 1u);
    EXPECT_FLOAT_EQ(wrapper.edits[0].value, 0.75f);
    EXPECT_EQ(view->GetStickyDisplay(), boxA);

    // The typed value stays while the pointer rests nowhere, then leaves.
    Idle(kNowhere, 5000);
    Idle(kNowhere, 7000);
    EXPECT_EQ(Shown(), 0);
    Idle(kNowhere, 7001);
    EXPECT_EQ(Shown(), kZNoTag);
    EXPECT_FALSE(boxA->IsVisible());
}

TEST_F(Corvine, AClickElsewhereCommitsAndTheNextPressOnTheKnobEndsTheStickyValue) {
    Idle(kA, 1000);
    Down(kA, kZButtonLeft, 3000);
    Up(kA, 3010);
    Down(kA, kZButtonLeft, 3100);
    Up(kA, 3110);
    ASSERT_TRUE(FieldA()->IsOpen());
    FieldA()->Type("0.5");
    Down(kNowhere, kZButtonLeft, 3200);  // a left click elsewhere commits
    EXPECT_FALSE(FieldA()->IsOpen());
    ASSERT_FALSE(wrapper.edits.empty());
    EXPECT_FLOAT_EQ(wrapper.edits.back().value, 0.5f);
    EXPECT_EQ(view->GetStickyDisplay(), boxA);
    Up(kNowhere, 3210);
    Down(kA, kZButtonLeft, 4000);  // a plain press on the knob
    EXPECT_EQ(view->GetStickyDisplay(), nullptr);
    EXPECT_FALSE(knobA->IsDisplayModal());
}

TEST_F(Corvine, AStickyValueLastsItsTimeWherePointerRestsAndEndsOnAnotherControl) {
    const struct {
        const char* what;
        uint32_t start;
        ZPoint rest;
        int32_t percent;
        uint32_t time;  // the sticky time at that scale
    } cases[] = {
        {"on its knob", 1000, kA, 100, 2000},
        {"nowhere", 1000, kNowhere, 100, 2000},
        {"near the end of the counter", 0xFFFFF000u, kNowhere, 100, 2000},
        {"across the wrap", 0xFFFFFC18u, kNowhere, 100, 2000},
        {"at a tenth of the time", 1000, kNowhere, 10, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZSetTimeScalePercent(c.percent);
        Idle(kNowhere, c.start - 10);
        view->SetStickyDisplay(boxA);
        Idle(c.rest, c.start);  // the time starts at the first step
        EXPECT_EQ(Shown(), 0);
        Idle(c.rest, c.start + c.time - 1);
        EXPECT_EQ(Shown(), 0);
        Idle(c.rest, c.start + c.time);  // still there at exactly its time
        EXPECT_EQ(Shown(), 0);
        EXPECT_TRUE(boxA->IsVisible());
        EXPECT_EQ(view->GetStickyDisplay(), boxA);
        Idle(c.rest, c.start + c.time + 1);
        EXPECT_EQ(view->GetStickyDisplay(), nullptr);
        // Over its knob the hover shows the same box; nowhere none.
        EXPECT_EQ(Shown(), c.rest == kA ? 0 : kZNoTag);
    }
    ZSetTimeScalePercent(100);

    Idle(kNowhere, 20000);
    view->SetStickyDisplay(boxA);
    Idle(kA, 20010);
    EXPECT_EQ(Shown(), 0);
    Idle(kB, 20020);  // onto another control: its box at once
    EXPECT_EQ(Shown(), 1);
    EXPECT_FALSE(boxA->IsVisible());
    EXPECT_TRUE(boxB->IsVisible());

    view->SetStickyDisplay(boxA);
    Idle(kNowhere, 21000);
    Down(kB, kZButtonLeft, 21010);  // dragging another knob ends it too
    Idle(kB, 21020);
    EXPECT_EQ(Shown(), 1);
    Up(kB, 21030);
}

TEST_F(Corvine, DraggingAControlWithoutABoxEndsTheStickyValue) {
    knobB->SetLinkedDisplay(nullptr);  // so its press leaves the sticky value alone
    Idle(kNowhere, 1000);
    view->SetStickyDisplay(boxA);
    Idle(kNowhere, 1010);
    EXPECT_EQ(Shown(), 0);
    ASSERT_TRUE(Down(kB, kZButtonLeft, 1020));
    Idle(kB, 1030);  // knob B is dragged: its box at once
    EXPECT_EQ(view->GetStickyDisplay(), nullptr);
    EXPECT_EQ(Shown(), 1);
    Up(kB, 1040);
}

TEST_F(Corvine, WithoutALinkedBoxTheKnobIsAPlainKnob) {
    knobA->SetLinkedDisplay(nullptr);
    Down(kA, kZButtonLeft, 3000);
    Up(kA, 3010);
    EXPECT_TRUE(Down(kA, kZButtonLeft, 3100));
    EXPECT_FALSE(FieldA()->IsOpen());
    EXPECT_EQ(editor.GetModalPane(), nullptr);
    EXPECT_FALSE(knobA->EndModal(true));
}

TEST_F(Corvine, ABoxRemovedFromTheEditorIsForgottenByItsKnobAndView) {
    view->SetStickyDisplay(boxA);
    editor.RemoveControl(boxA, true);
    EXPECT_EQ(knobA->GetLinkedDisplay(), nullptr);
    EXPECT_EQ(view->GetStickyDisplay(), nullptr);
    Idle(kNowhere, 1000);
    Down(kA, kZButtonLeft, 3000);
    Up(kA, 3010);
    Down(kA, kZButtonLeft, 3100);
    EXPECT_EQ(editor.GetModalPane(), nullptr);
}

// A switch of 4 positions (tag 0 stepped by 0.25: values 0, 1/3, 2/3, 1) linked to box A.
class CorvineSwitch : public Corvine {
protected:
    CorvineSwitch() {
        rotary = ZCorvineRotarySwitch::Create(&editor, {110, 10, 150, 50}, 0, nullptr, 5, 40, {0, 0},
                                              kZDialClockwise, 30, 330, 20, 20, nullptr, 0);
        editor.AddControl(rotary);
        rotary->SetStep(0.25f);
        rotary->SetLinkedDisplay(boxA);
    }
    ZCorvineRotarySwitch* rotary = nullptr;
    static constexpr ZPoint kUpperLeft{112, 12};  // position 1
};

TEST_F(CorvineSwitch, KnobModeTwoJumpsHidesTheCursorAndShowsItOnRelease) {
    editor.SetKnobMode(kZKnobLinear);
    ASSERT_TRUE(Down(kUpperLeft, kZButtonLeft, 1000));
    EXPECT_EQ(eventImp.GetCursorShowCount(), -1);
    ASSERT_FALSE(wrapper.edits.empty());
    EXPECT_FLOAT_EQ(wrapper.edits.back().value, 1.0f / 3.0f);
    wrapper.edits.clear();
    Move({111, 0}, 1010);  // no drag while held
    EXPECT_TRUE(wrapper.edits.empty());
    Up({111, 0}, 1020);
    EXPECT_EQ(eventImp.GetCursorShowCount(), 0);
}

TEST_F(CorvineSwitch, KnobModeTwoTellsThePositionPressedEvenWhenItIsTheCurrentOne) {
    editor.SetKnobMode(kZKnobLinear);
    rotary->SetValue(1.0f / 3.0f);
    ASSERT_TRUE(Down(kUpperLeft, kZButtonLeft, 1000));
    ASSERT_EQ(wrapper.edits.size(), 1u);
    EXPECT_FLOAT_EQ(wrapper.edits[0].value, 1.0f / 3.0f);
    Up(kUpperLeft, 1010);

    // A position area at the same corner has told its own position: no jump follows.
    wrapper.edits.clear();
    rotary->AddPosition({0, 0, 8, 8}, 3);
    ASSERT_TRUE(Down(kUpperLeft, kZButtonLeft, 2000));
    ASSERT_EQ(wrapper.edits.size(), 1u);
    EXPECT_FLOAT_EQ(wrapper.edits[0].value, 1.0f);
    Up(kUpperLeft, 2010);
}

TEST_F(CorvineSwitch, OtherModesDragWithTheCursorShown) {
    editor.SetKnobMode(kZKnobRelativeCircular);
    ASSERT_TRUE(Down(kUpperLeft, kZButtonLeft, 1000));
    EXPECT_EQ(eventImp.GetCursorShowCount(), 0);
    EXPECT_TRUE(wrapper.edits.empty());  // no jump
    Up(kUpperLeft, 1010);
}

TEST_F(CorvineSwitch, ADoubleClickOpensTheLinkedBox) {
    editor.SetKnobMode(kZKnobLinear);
    Idle(kA, 900);  // box A shown through its knob
    Down(kUpperLeft, kZButtonLeft, 1000);
    Up(kUpperLeft, 1010);
    Down(kUpperLeft, kZButtonLeft, 1100);
    EXPECT_TRUE(FieldA()->IsOpen());
    EXPECT_EQ(editor.GetModalPane(), boxA);
    Up(kUpperLeft, 1110);
    EXPECT_EQ(eventImp.GetCursorShowCount(), 0);
    rotary->EndModal(false);
    EXPECT_FALSE(FieldA()->IsOpen());
}

}  // namespace
