// A listener that removes a control from the editor (RemovePane with delete) from inside the
// control's own notification: every control kind, in every gesture that notifies. The control
// must not touch itself afterwards; the AddressSanitizer build of these tests finds any access.
#include <functional>
#include <string>
#include <vector>

#include "controls/zbutton.h"
#include "controls/zdial.h"
#include "controls/zmatrixmenu.h"
#include "controls/zmultibutton.h"
#include "controls/zslider.h"
#include "controls/ztextedit.h"
#include "controls/ztoggleswitch.h"
#include "editor_fixture.h"
#include "gui/zheadlessmatrixmenuimp.h"
#include "gui/zheadlesstexteditimp.h"

namespace {

using namespace wmqtest;

// An unbound tag: the editor hands the value back without a host edit.
constexpr int32_t kTag = 9;
// 60 x 30 pixels with its centre at {40, 25}. The points in the table below are editor coordinates
// chosen against this rectangle.
constexpr ZRect kRect{10, 10, 70, 40};

// Removes its control from the editor the first time it hears a value while armed.
class Remover : public ZListener {
public:
    // Registers itself with the control at once, but stays passive until armed. The editor must
    // outlive this object, which keeps a reference to it.
    Remover(ZGuiEditor& editor, ZControl* control) : mEditor(editor), mControl(control) {
        control->AddListener(this);
    }
    // Runs inside the control's own notification, so when RemovePane returns, the control whose
    // code is still on the call stack has been deleted.
    void ValueChanged(int32_t, float) override {
        if (!armed || !mControl) return;
        // The member is cleared before the removal, so a notification sent while the control is
        // being torn down returns early and can't delete it a second time.
        ZControl* control = mControl;
        mControl = nullptr;
        mEditor.RemovePane(control, true);
    }
    // Also tells whether an armed notification arrived at all, which is how the test knows that a
    // gesture did its job.
    bool Removed() const { return mControl == nullptr; }
    // Off at first, so values sent during the preparing steps of a gesture, such as a click to
    // gain the focus, don't remove the control too early.
    bool armed = false;

private:
    ZGuiEditor& mEditor;
    ZControl* mControl;
};

// One editor with one control under test.
class Bench : public EditorTest {
public:
    using EditorTest::asserts;
    using EditorTest::Down;
    using EditorTest::editor;
    using EditorTest::event;
    using EditorTest::eventImp;
    using EditorTest::Idle;
    using EditorTest::Move;
    using EditorTest::Open;
    using EditorTest::Up;
    // gtest declares this function pure virtual. An empty body lets the fixture be created as a
    // plain local object, one for each gesture, instead of once per test.
    void TestBody() override {}
    // Sends either a first press or a repeat of a held key, which the editor receives through
    // separate entry points.
    void Key(int32_t code, bool repeat, uint32_t time) {
        if (repeat)
            editor.OnKeyRepeat(&event, 0, 0, code, time);
        else
            editor.OnKeyDown(&event, 0, 0, code, time);
    }
};

// Each name stands for the step that must notify, not for the whole sequence: kRelease, for
// example, also presses first, but with the remover unarmed.
enum class Gesture { kPress, kDrag, kRelease, kRepeat, kCommit, kKey, kKeyRepeat, kWheel, kReset };

// The switch has no default, so a compiler that checks enum switches can point out a newly added
// gesture. The return after it serves values outside the enum.
const char* Name(Gesture g) {
    switch (g) {
        case Gesture::kPress: return "press";
        case Gesture::kDrag: return "drag";
        case Gesture::kRelease: return "release";
        case Gesture::kRepeat: return "auto-repeat";
        case Gesture::kCommit: return "commit";
        case Gesture::kKey: return "key";
        case Gesture::kKeyRepeat: return "key repeat";
        case Gesture::kWheel: return "wheel";
        case Gesture::kReset: return "control-click reset";
    }
    return "?";
}

struct Kind {
    const char* name;
    // Builds the control but doesn't add it to the editor; the test does that, and listens only
    // afterwards, so values set in here go unheard by the remover.
    std::function<ZControl*(ZGuiEditor&)> make;
    ZPoint press;  // where the gesture starts
    ZPoint to;     // where a drag goes or a release happens
    // The gestures that must notify for this kind. Listing one that doesn't makes the test fail,
    // because the control is then never removed.
    std::vector<Gesture> gestures;
};

ZRotarySwitch* Rotary(ZRotarySwitch* r) {
    // The position is relative to the control, so a press at {55, 15} hits it. The dragged variant
    // starts at {40, 30}, below the position's bottom edge of 20, and then moves 100 pixels to the
    // right.
    r->SetStep(0.5f);
    r->AddPosition({40, 0, 50, 10}, 1);  // editor {50, 10, 60, 20}
    return r;
}

ZSlideSwitch* Slide(ZSlideSwitch* s) {
    // Same position rectangle as for the rotary switch, so the same press point {55, 15} hits it.
    s->SetStep(0.5f);
    s->AddPosition({40, 0, 50, 10}, 1);
    return s;
}

ZMatrixMenu* Menu(ZMatrixMenu* m) {
    m->SetStep(0.25f);
    for (const char* item : {"0", "1", "2", "3"}) m->AddItem(item);
    // A known start at 0, so that the menu answer 2 queued by the test is a change and gets
    // notified.
    m->SetValue(0.0f);
    return m;
}

ZMultiButton* Group(ZGuiEditor& e) {
    // The members lie side by side, 40 to 60 and 10 to 30 across, both ending at y = 30. So {20,
    // 20} presses the first, {50, 20} the second, and {50, 35} is below both. The group, not a
    // member, is the control under test.
    ZMultiButton* group = ZMultiButton::Create(&e, kTag);
    group->SetStep(0.5f);
    group->AddButton(0, new ZAnimOnOffButton(&e, {10, 10, 30, 30}, kTag));
    group->AddButton(1, new ZAnimOnOffButton(&e, {40, 10, 60, 30}, kTag));
    return group;
}

ZDial* Circular(ZDial* d) {
    // In this mode the press alone must notify. It lands at {40, 38}, below the centre; the other
    // dials are pressed at the centre and need a drag of 10 pixels to the right.
    d->SetKnobMode(kZKnobCircular);
    return d;
}

const std::vector<Kind>& Kinds() {
    using G = Gesture;
    // Gestures that many kinds have in common. They are appended to a kind's own list when it is
    // built with keys set to true.
    const std::vector<G> all = {G::kKey, G::kKeyRepeat, G::kWheel, G::kReset};
    // Takes the list by value, so it can extend and return its own copy.
    auto with = [&](std::vector<G> g, bool keys) {
        if (keys) g.insert(g.end(), all.begin(), all.end());
        return g;
    };
    // Built once, on the first call, and returned by reference, so the entries stay valid for the
    // whole run. The make functions are stored beyond this call and therefore must not capture the
    // local helpers above by reference.
    static const std::vector<Kind> kinds = {
        {"ZClickButton", [](ZGuiEditor& e) { return ZClickButton::Create(&e, kRect, kTag, kZClickOnPress, 200); },
         {20, 20}, {20, 20}, with({G::kPress}, true)},
        {"ZClickButton repeating",
         [](ZGuiEditor& e) { return ZClickButton::Create(&e, kRect, kTag, kZClickOnPress | kZClickRepeat, 200); },
         {20, 20}, {20, 20}, {G::kRepeat}},
        {"ZClickButton on release",
         [](ZGuiEditor& e) { return ZClickButton::Create(&e, kRect, kTag, kZClickOnRelease, 200); }, {20, 20},
         {20, 20}, {G::kRelease}},
        {"ZBitmapClickButton",
         [](ZGuiEditor& e) {
             return ZBitmapClickButton::Create(&e, kRect, kTag, nullptr, {0, 0}, kZClickOnPress | kZClickRepeat, 200);
         },
         {20, 20}, {20, 20}, with({G::kPress, G::kRepeat}, true)},
        {"ZAnimClickButton",
         [](ZGuiEditor& e) {
             return ZAnimClickButton::Create(&e, kRect, kTag, nullptr, 2, 30, {0, 0}, kZClickOnPress | kZClickRepeat,
                                             200);
         },
         {20, 20}, {20, 20}, with({G::kPress, G::kRepeat}, true)},
        {"ZAnimClickButton on release",
         [](ZGuiEditor& e) {
             // Buttons that act on release get an entry of their own: the press has to pass first
             // with the remover unarmed, and letting go is the step under test.
             return ZAnimClickButton::Create(&e, kRect, kTag, nullptr, 2, 30, {0, 0}, kZClickOnRelease, 200);
         },
         {20, 20}, {20, 20}, {G::kRelease}},
        {"ZOnOffButton", [](ZGuiEditor& e) { return ZOnOffButton::Create(&e, kRect, kTag, kZOnWhileHeld); }, {20, 20},
         {20, 20}, with({G::kPress}, true)},
        {"ZOnOffButton at release", [](ZGuiEditor& e) { return ZOnOffButton::Create(&e, kRect, kTag, kZOnAtRelease); },
         {20, 20}, {20, 20}, {G::kRelease}},
        {"ZAnimOnOffButton",
         [](ZGuiEditor& e) { return ZAnimOnOffButton::Create(&e, kRect, kTag, nullptr, 4, 30, {0, 0}, 0, kZOnWhileHeld); },
         {20, 20}, {20, 20}, with({G::kPress}, true)},
        {"ZAnimOnOffButton at release",
         [](ZGuiEditor& e) { return ZAnimOnOffButton::Create(&e, kRect, kTag, nullptr, 4, 30, {0, 0}, 0, kZOnAtRelease); },
         {20, 20}, {20, 20}, {G::kRelease}},
        {"Z8AnimOnOffButton",
         [](ZGuiEditor& e) {
             return Z8AnimOnOffButton::Create(&e, kRect, kTag, nullptr, 8, 30, {0, 0}, 0, kZOnWhileHeld, 50);
         },
         {20, 20}, {20, 20}, with({G::kPress}, true)},
        {"Z8AnimOnOffButton at release",
         [](ZGuiEditor& e) {
             return Z8AnimOnOffButton::Create(&e, kRect, kTag, nullptr, 8, 30, {0, 0}, 0, kZOnAtRelease, 50);
         },
         {20, 20}, {20, 20}, {G::kRelease}},
        {"ZDial", [](ZGuiEditor& e) { return new ZDial(&e, kRect, kTag); }, {40, 25}, {50, 25}, with({G::kDrag}, true)},
        {"ZDial circular", [](ZGuiEditor& e) { return Circular(new ZDial(&e, kRect, kTag)); }, {40, 38}, {40, 38},
         {G::kPress}},
        {"ZAnimDial", [](ZGuiEditor& e) { return new ZAnimDial(&e, kRect, kTag); }, {40, 25}, {50, 25},
         with({G::kDrag}, true)},
        {"ZAnimDial circular", [](ZGuiEditor& e) { return Circular(new ZAnimDial(&e, kRect, kTag)); }, {40, 38},
         {40, 38}, {G::kPress}},
        {"ZDrawDial", [](ZGuiEditor& e) { return new ZDrawDial(&e, kRect, kTag); }, {40, 25}, {50, 25},
         with({G::kDrag}, true)},
        {"ZRotarySwitch", [](ZGuiEditor& e) { return Rotary(new ZRotarySwitch(&e, kRect, kTag)); }, {55, 15},
         {55, 15}, with({G::kPress}, true)},
        {"ZRotarySwitch dragged", [](ZGuiEditor& e) { return Rotary(new ZRotarySwitch(&e, kRect, kTag)); }, {40, 30},
         {140, 30}, {G::kDrag}},
        {"ZAnimRotarySwitch", [](ZGuiEditor& e) { return Rotary(new ZAnimRotarySwitch(&e, kRect, kTag)); }, {55, 15},
         {55, 15}, with({G::kPress}, true)},
        {"ZSlider", [](ZGuiEditor& e) { return new ZSlider(&e, kRect, kTag); }, {20, 20}, {40, 20},
         with({G::kDrag}, true)},
        {"ZSlider jumping",
         [](ZGuiEditor& e) {
             auto* s = new ZSlider(&e, kRect, kTag);
             // A jumping slider changes as soon as it is pressed away from its current place, so
             // the press at {60, 20}, near the right end, is the step that notifies.
             s->SetSliderMode(kZSliderJump);
             return s;
         },
         {60, 20}, {60, 20}, {G::kPress}},
        {"ZSlider endless",
         [](ZGuiEditor& e) {
             auto* s = new ZSlider(&e, kRect, kTag);
             // The endless mode is dragged from x = 20 to x = 40 like a plain slider, so that its
             // handling of a move is covered too.
             s->SetSliderMode(kZSliderEndless);
             return s;
         },
         {20, 20}, {40, 20}, {G::kDrag}},
        {"ZAnimSlider", [](ZGuiEditor& e) { return new ZAnimSlider(&e, kRect, kTag); }, {20, 20}, {40, 20},
         with({G::kDrag}, true)},
        {"ZKnobSlider", [](ZGuiEditor& e) { return new ZKnobSlider(&e, kRect, kTag); }, {20, 20}, {40, 20},
         with({G::kDrag}, true)},
        {"ZSlideSwitch", [](ZGuiEditor& e) { return Slide(new ZSlideSwitch(&e, kRect, kTag)); }, {55, 15}, {55, 15},
         with({G::kPress}, true)},
        {"ZAnimSlideSwitch", [](ZGuiEditor& e) { return Slide(new ZAnimSlideSwitch(&e, kRect, kTag)); }, {55, 15},
         {55, 15}, with({G::kPress}, true)},
        {"ZToggleSwitch", [](ZGuiEditor& e) { return new ZToggleSwitch(&e, kRect, kTag); }, {15, 20}, {65, 20},
         with({G::kDrag}, true)},
        {"ZToggleSwitch released in the middle", [](ZGuiEditor& e) { return new ZToggleSwitch(&e, kRect, kTag); },
         {15, 20}, {40, 20}, {G::kRelease}},
        {"ZAnimToggleSwitch", [](ZGuiEditor& e) { return new ZAnimToggleSwitch(&e, kRect, kTag); }, {15, 20},
         {65, 20}, with({G::kDrag}, true)},
        {"ZAnimToggleSwitch released in the middle",
         [](ZGuiEditor& e) { return new ZAnimToggleSwitch(&e, kRect, kTag); }, {15, 20}, {40, 20}, {G::kRelease}},
        {"ZTextEdit", [](ZGuiEditor& e) { return ZTextEdit::Create(&e, kRect, kTag, 3); }, {20, 30}, {20, 20},
         with({G::kDrag, G::kCommit}, true)},
        {"ZDrawTextEdit",
         [](ZGuiEditor& e) { return ZDrawTextEdit::Create(&e, kRect, kTag, {0, 0, 0}, 0x12, 4, 0, 3); }, {20, 30},
         {20, 20}, with({G::kDrag, G::kCommit}, true)},
        {"ZFontTextEdit",
         [](ZGuiEditor& e) { return ZFontTextEdit::Create(&e, kRect, kTag, nullptr, "0123", 6, 9, 1, {0, 0}, 3); },
         {20, 30}, {20, 20}, {G::kDrag, G::kCommit}},
        {"ZAsciiFontTextEdit",
         [](ZGuiEditor& e) { return ZAsciiFontTextEdit::Create(&e, kRect, kTag, nullptr, 7, 8, 0x14, {0, 0}, 3); },
         {20, 30}, {20, 20}, {G::kDrag, G::kCommit}},
        {"ZMatrixMenu", [](ZGuiEditor& e) { return Menu(ZMatrixMenu::Create(&e, kRect, kTag, 0, 4)); }, {20, 20},
         {20, 20}, with({G::kPress}, true)},
        {"ZAnimMatrixMenu",
         [](ZGuiEditor& e) {
             return Menu(ZAnimMatrixMenu::Create(&e, kRect, kTag, nullptr, 4, 30, {0, 0}, 0, 4));
         },
         {20, 20}, {20, 20}, with({G::kPress}, true)},
        {"ZDrawMatrixMenu",
         [](ZGuiEditor& e) {
             return Menu(ZDrawMatrixMenu::Create(&e, kRect, kTag, {0, 0, 0}, {255, 255, 255}, 0x12, 4, 0, 0, 4));
         },
         {20, 20}, {20, 20}, with({G::kPress}, true)},
        {"ZMultiButton", [](ZGuiEditor& e) { return Group(e); }, {50, 20}, {50, 20}, with({G::kPress}, true)},
        // Pressed on, then dragged off the member: it reports off and the group goes back.
        {"ZMultiButton dragged off", [](ZGuiEditor& e) { return Group(e); }, {50, 20}, {50, 35}, {G::kDrag}},
        // The member that is on turns off when let go: the group moves to its deselect index.
        {"ZMultiButton deselected",
         [](ZGuiEditor& e) {
             ZMultiButton* group = Group(e);
             // The deselect index differs from the member that is on. If both were 0, letting go
             // would leave the group where it was, with no change to notify.
             group->SetDeselectIndex(1);
             group->SetValue(0.0f);  // the first member on
             return group;
         },
         {20, 20}, {20, 20}, {G::kRelease}},
    };
    return kinds;
}

// Runs the gesture with the remover armed only for the step that must notify.
void RunGesture(Bench& b, Remover& remover, ZControl* control, const Kind& kind, Gesture gesture) {
    // Once an armed step has run, the control no longer exists. Anything needed from it has to be
    // read before arming.
    const ZPoint p = kind.press, q = kind.to;
    switch (gesture) {
        case Gesture::kPress:
            // The press is itself the step under test, so arming comes before it.
            remover.armed = true;
            b.Down(p, kZButtonLeft, 1000);
            break;
        case Gesture::kDrag:
            b.Down(p, kZButtonLeft, 1000);
            // Armed after the press, so a control that notifies already when pressed survives
            // until the move.
            remover.armed = true;
            b.Move(q, 1010);
            break;
        case Gesture::kRelease:
            b.Down(p, kZButtonLeft, 1000);
            // The release happens at the second point without a move in between. For the toggle
            // switches that point is {40, 20}, the middle of the control.
            remover.armed = true;
            b.Up(q, 1010);
            break;
        case Gesture::kRepeat:
            // The press notifies at once; the held button again past the repeat interval.
            b.Down(p, kZButtonLeft, 1000);
            remover.armed = true;
            // 300 after the press, which is more than the 200 the repeating buttons were created
            // with.
            b.Move(p, 1300);
            break;
        case Gesture::kCommit: {
            // A double click opens the field; Return commits the typed value.
            b.Down(p, kZButtonLeft, 5000);
            // The second press follows 100 after the first, close enough to count as a double
            // click.
            b.Up(p, 5010);
            b.Down(p, kZButtonLeft, 5100);
            // Unchecked casts: this gesture may be listed only for kinds derived from ZTextEdit
            // that run on the headless field.
            auto* field = static_cast<ZHeadlessTextEditImp*>(static_cast<ZTextEdit*>(control)->GetTextEditImp());
            // A failure here leaves this function but not the test. The caller then finds the
            // control not removed and stops.
            ASSERT_TRUE(field->IsOpen()) << kind.name;
            field->Type("0.5");
            // Typing comes before arming, so the Return key is the step that has to trigger the
            // removal.
            remover.armed = true;
            b.Key(kZKeyReturn, false, 5200);
            break;
        }
        case Gesture::kReset:
            remover.armed = true;
            // Calls the editor directly, because this press needs the control modifier to be
            // passed along.
            b.editor.OnMouseDown(&b.event, p, kZButtonLeft, kZModifierControl, 1000);
            break;
        case Gesture::kKey:
        case Gesture::kKeyRepeat:
        case Gesture::kWheel: {
            // A click gives the control the focus; idle makes it the pane under the mouse.
            b.Down(p, kZButtonLeft, 1000);
            b.Up(p, 1010);
            b.Idle(p, 1020);
            // Moves away from the nearer end of the range: from 0 a step down would change nothing
            // and send no notification. The value is read after the click, which may have changed
            // it, and before arming, while the control still exists.
            const bool up = control->GetValue() < 0.5f;
            remover.armed = true;
            if (gesture == Gesture::kWheel)
                b.editor.OnMouseWheel(&b.event, p, up ? 1 : -1, 1030);
            else
                b.Key(up ? kZKeyUp : kZKeyDown, gesture == Gesture::kKeyRepeat, 1030);
            break;
        }
    }
}

TEST(ControlRemoval, AListenerRemovesTheControlInsideEachGesture) {
    for (const Kind& kind : Kinds()) {
        for (Gesture gesture : kind.gestures) {
            const std::string what = std::string(kind.name) + ", " + Name(gesture);
            // A new editor for each gesture, because the one before ended with its control
            // deleted.
            Bench b;
            ZControl* control = nullptr;
            // Must be set before Open. The control pointer stays null until the editor runs this
            // function, which the check below confirms.
            b.editor.build = [&](TestEditor& e) {
                control = kind.make(e);
                e.AddControl(control);
            };
            b.Open();
            // Large enough to contain every point in the table; the rotary switch is dragged
            // furthest, to x = 140.
            b.editor.SetSize(200, 200);
            ASSERT_NE(control, nullptr) << what;
            // Catches the derived menu kinds as well. No user is there to choose an item, so the
            // choice has to be queued before the gesture opens the menu.
            if (auto* menu = dynamic_cast<ZMatrixMenu*>(control))
                static_cast<ZHeadlessMatrixMenuImp*>(menu->GetMatrixMenuImp())->answers.push_back(2);
            Remover remover(b.editor, control);

            RunGesture(b, remover, control, kind, gesture);
            // Without a removal the gesture never notified, and the checks below would prove
            // nothing about it. This ends the whole test, not just the current gesture.
            ASSERT_TRUE(remover.Removed()) << what;
            // The editor must have let go of the deleted control everywhere: in its list, as the
            // pane that holds the mouse and as the modal pane. A pointer left in one of these
            // would be followed by the events below.
            EXPECT_EQ(b.editor.GetControlList().Count(), 0) << what;
            EXPECT_EQ(b.editor.GetCapturePane(), nullptr) << what;
            EXPECT_EQ(b.editor.GetModalPane(), nullptr) << what;
            // The rest of the gesture finds nothing to reach.
            b.Move(kind.to, 2000);
            b.Up(kind.to, 2010);
            b.Idle(kind.to, 2020);
            // The key follows the idle call because a key may be routed to the focused pane or to
            // the one under the mouse, and both could have been the deleted control.
            b.Key(kZKeyUp, false, 2030);
            EXPECT_TRUE(b.asserts.reports.empty()) << what;
            // A drag that hid the cursor shows it again though no release reaches the control.
            EXPECT_EQ(b.eventImp.GetCursorShowCount(), 0) << what;
        }
    }
}

}  // namespace
