// The multi button: which member takes a press, the index each press and release moves the
// group to, the members' states after the editor hands the value back, and membership.
#include "controls/zbutton.h"
#include "controls/zmultibutton.h"
#include "editor_fixture.h"

namespace {

using namespace wmqtest;

const char* const kNames[] = {"A", "B", "C", "D", nullptr};
const ZParameterTableEntry kGroupParameters[] = {
    {kZParameterList, 0.0f, 3.0f, 0.0f, "Mode", "", &kNoFunctions, kNames, 0, 0},
};
const float kGroupProgram[] = {1.0f};  // item 1
const ZBankTableEntry kGroupBank[] = {{"Init", kGroupProgram}};

// Members 20 x 20 side by side at x = 0, 20, 40 for indexes 0, 1, 2 of a four-item list
// (step 0.25, value of index i = i / 3).
class MultiButtons : public EditorTest {
protected:
    MultiButtons() {
        storage.Initialize(kGroupParameters, kGroupBank, 1, 1);
        editor.build = [this](TestEditor& e) {
            group = ZMultiButton::Create(&e, 0);
            for (int32_t i = 0; i < 3; ++i) group->AddButton(i, Member({20 * i, 0, 20 * i + 20, 20}));
            e.AddControl(group);
        };
        Open();
        editor.SetSize(200, 200);
    }
    ZAnimOnOffButton* Member(const ZRect& rect) { return new ZAnimOnOffButton(&editor, rect, 0); }
    int32_t Index() { return group->GetStepIndex(); }
    std::string States() {
        std::string s;
        for (int32_t i = 0; i < group->GetButtonCount(); ++i) s += group->GetButton(i)->GetBoolValue() ? '1' : '0';
        return s;
    }
    void Click(ZPoint p, uint32_t time) {
        Down(p, kZButtonLeft, time);
        Up(p, time + 10);
    }

    ZMultiButton* group = nullptr;
};

TEST_F(MultiButtons, PressingAnOffMemberSelectsItsIndex) {
    ASSERT_EQ(Index(), 1);
    EXPECT_EQ(States(), "010");
    Click({50, 10}, 1000);
    EXPECT_EQ(Index(), 2);
    EXPECT_EQ(States(), "001");
    ASSERT_FALSE(wrapper.edits.empty());
    EXPECT_FLOAT_EQ(wrapper.edits.back().value, 2.0f / 3.0f);
    EXPECT_EQ(group->GetActiveButton(), nullptr);
    EXPECT_EQ(group->GetPressIndex(), -1);
}

TEST_F(MultiButtons, PressingTheCurrentMemberMovesToTheDeselectIndex) {
    for (int32_t deselect : {0, 2}) {
        group->SetValue(1.0f / 3.0f);
        group->SetDeselectIndex(deselect);
        Click({30, 10}, 1000 + 1000 * uint32_t(deselect));
        EXPECT_EQ(Index(), deselect) << deselect;
        EXPECT_EQ(States(), deselect == 0 ? "100" : "001") << deselect;
    }
}

TEST_F(MultiButtons, TheLaterOfTwoOverlappingMembersTakesThePress) {
    // A fourth member for index 3 over the right half of member 2.
    group->AddButton(3, Member({50, 0, 70, 20}));
    Click({55, 10}, 1000);
    EXPECT_EQ(Index(), 3);
    EXPECT_EQ(States(), "0001");
    Click({45, 10}, 2000);  // only member 2 there
    EXPECT_EQ(Index(), 2);
}

TEST_F(MultiButtons, NotificationsAimingAtTheCurrentIndexSendNothing) {
    // Without a press both indexes are -1.
    group->ValueChanged(0, 1.0f);
    group->ValueChanged(0, 0.0f);
    EXPECT_TRUE(wrapper.edits.empty());
    // A press of member 2 (current 1) moves the group to 2 at once; another "on" of the
    // same press aims at 2 again and sends nothing.
    ASSERT_TRUE(Down({50, 10}, kZButtonLeft, 1000));
    ASSERT_EQ(Index(), 2);
    wrapper.edits.clear();
    group->ValueChanged(0, 1.0f);
    EXPECT_TRUE(wrapper.edits.empty());
    // Its "off" aims at the release index, the index at the press.
    group->ValueChanged(0, 0.0f);
    ASSERT_EQ(wrapper.edits.size(), 1u);
    EXPECT_FLOAT_EQ(wrapper.edits[0].value, 1.0f / 3.0f);
    Up({50, 10}, 1010);
}

TEST_F(MultiButtons, SetValueSwitchesExactlyOneMember) {
    group->SetValue(1.0f);  // index 3: no member
    EXPECT_EQ(States(), "000");
    group->SetValue(0.0f);
    EXPECT_EQ(States(), "100");
}

TEST_F(MultiButtons, MembershipDrawingAndHitTest) {
    ZControl* first = group->GetButton(0);
    group->AddButton(5, first);  // already a member
    group->AddButton(1, nullptr);
    EXPECT_EQ(group->GetButtonCount(), 3);
    EXPECT_EQ(group->GetButtonIndex(0), 0);

    // Hit test and redraw through the members; the group's own rect is empty.
    EXPECT_TRUE(group->HitTest(&event, {59, 19}, 0, 0, 0));
    EXPECT_FALSE(group->HitTest(&event, {60, 10}, 0, 0, 0));
    EXPECT_EQ(editor.FindPaneAt(&event, {30, 10}, 0, 0, 0), group);
    group->SetDirty(false);
    first->SetDirty(true);
    EXPECT_TRUE(group->IsDirty());

    // Each member draws itself in the group's coordinates.
    for (int32_t i = 0; i < 3; ++i) static_cast<ZAnimOnOffButton*>(group->GetButton(i))->SetBackColor({0, 0, 255});
    Screen screen(200, 200);
    group->Draw(&screen.canvas, 0);
    EXPECT_TRUE(Is(screen.At(5, 5), {0, 0, 255}));
    EXPECT_TRUE(Is(screen.At(55, 15), {0, 0, 255}));
    EXPECT_FALSE(Is(screen.At(65, 5), {0, 0, 255}));

    // Without members: the own rect, empty here, so nothing hits.
    group->DeleteButtons();
    EXPECT_EQ(group->GetButtonCount(), 0);
    EXPECT_FALSE(group->HitTest(&event, {0, 0}, 0, 0, 0));
    ZMultiButton* sized = new ZMultiButton(&editor, 0);
    sized->SetRect({0, 100, 10, 110});
    EXPECT_TRUE(sized->HitTest(&event, {5, 105}, 0, 0, 0));
    delete sized;
}

TEST_F(MultiButtons, DeletingTheMembersDuringAPressEndsIt) {
    ASSERT_TRUE(Down({50, 10}, kZButtonLeft, 1000));
    ASSERT_NE(group->GetActiveButton(), nullptr);
    group->DeleteButtons();
    EXPECT_EQ(group->GetActiveButton(), nullptr);
    EXPECT_EQ(group->GetPressIndex(), -1);
    // The rest of the gesture reaches no deleted member.
    EXPECT_FALSE(group->OnMouseMoved(&event, {50, 10}, kZButtonLeft, 0, 1010));
    EXPECT_FALSE(group->OnMouseUp(&event, {50, 10}, 0, 0, 1020));
}

}  // namespace
