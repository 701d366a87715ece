// Buttons: what each gesture notifies, per click flag and on/off mode, and the looks of the
// animated variants during a press.
#include <sstream>

#include "controls/zbutton.h"
#include "editor_fixture.h"
#include "film_strip.h"
#include "xh/art/frame_code.h"

namespace {

using namespace wmqtest;

// Notes the values a button asks for and, like the editor, hands each back at once.
class Echo : public ZListener {
public:
    explicit Echo(ZControl* control) : mControl(control) { control->AddListener(this); }
    ~Echo() override { mControl->RemoveListener(this); }
    void ValueChanged(int32_t, float value) override {
        out << value << ' ';
        mControl->SetValue(value);
    }
    std::ostringstream out;

private:
    ZControl* mControl;
};

// Runs a gesture script on a button of rect {0, 0, 10, 10}. Steps: D down inside, R right
// down inside, M / m move inside / outside, U / u up inside / outside; each step's
// notifications then T or F for its result, e.g. "D:1 T m:F".
struct Step {
    char op;
    uint32_t time;
};

std::string Gesture(ZControl& button, ZEvent* event, const std::vector<Step>& steps) {
    Echo echo(&button);
    std::string trace;
    for (const Step& s : steps) {
        const ZPoint p = (s.op == 'm' || s.op == 'u') ? ZPoint{20, 20} : ZPoint{5, 5};
        bool r = false;
        switch (s.op) {
            case 'D': r = button.OnMouseDown(event, p, kZButtonLeft, 0, s.time); break;
            case 'R': r = button.OnMouseDown(event, p, kZButtonRight, 0, s.time); break;
            case 'M':
            case 'm': r = button.OnMouseMoved(event, p, kZButtonLeft, 0, s.time); break;
            default: r = button.OnMouseUp(event, p, 0, 0, s.time); break;
        }
        trace += std::string(trace.empty() ? "" : " ") + s.op + ":" + echo.out.str() + (r ? "T" : "F");
        echo.out.str("");
    }
    return trace;
}

class Buttons : public EditorTest {};

TEST_F(Buttons, ClickFlags) {
    const struct {
        int32_t flags;
        std::vector<Step> steps;
        const char* trace;
    } cases[] = {
        {0, {{'D', 1000}}, "D:F"},
        {1, {{'D', 1000}, {'m', 1010}}, "D:1 T m:F"},  // moving off ends the press silently
        {1, {{'D', 1000}, {'U', 1010}}, "D:1 T U:F"},
        {2, {{'D', 1000}, {'m', 1010}, {'U', 1020}}, "D:T m:T U:0 F"},
        {2, {{'D', 1000}, {'u', 1020}}, "D:T u:F"},
        {3, {{'D', 1000}, {'U', 1020}}, "D:1 T U:0 F"},
        // Repeat when last + 200 < time: 1000 + 200 < 1200 is false, < 1201 true. Leaving
        // clears the last time, so re-entering fires at once.
        {4,
         {{'D', 1000}, {'M', 1100}, {'M', 1200}, {'M', 1201}, {'m', 1250}, {'M', 1260}, {'M', 1300}, {'U', 1400}},
         "D:1 T M:T M:T M:1 T m:T M:1 T M:T U:F"},
        {5, {{'D', 1000}}, "D:1 1 T"},
        {2, {{'R', 1000}}, "R:0 F"},  // a right-button press is an immediate release
        {3, {{'R', 1000}}, "R:0 F"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<ZClickButton> button(ZClickButton::Create(&editor, {0, 0, 10, 10}, 1, c.flags, 200));
        EXPECT_EQ(Gesture(*button, &event, c.steps), c.trace) << "flags " << c.flags;
    }
}

TEST_F(Buttons, OnOffModes) {
    const struct {
        int32_t mode;
        bool on;
        std::vector<Step> steps;
        const char* trace;
    } cases[] = {
        {9, false, {{'D', 0}, {'m', 0}, {'M', 0}, {'U', 0}}, "D:1 T m:0 T M:1 T U:F"},
        {9, true, {{'D', 0}, {'m', 0}, {'M', 0}, {'U', 0}}, "D:T m:T M:T U:0 F"},
        {9, true, {{'D', 0}, {'u', 0}}, "D:T u:F"},
        {9, true, {{'R', 0}}, "R:0 F"},
        {3, false, {{'D', 0}, {'m', 0}, {'M', 0}, {'U', 0}}, "D:1 T m:0 T M:1 T U:F"},
        {3, true, {{'D', 0}, {'m', 0}, {'M', 0}, {'U', 0}}, "D:0 T m:1 T M:0 T U:F"},
        {5, true, {{'D', 0}, {'U', 0}}, "D:T U:F"},  // never switched off by the mouse
        {5, false, {{'D', 0}, {'U', 0}}, "D:1 T U:F"},
        {4, false, {{'D', 0}, {'U', 0}}, "D:T U:1 F"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<ZOnOffButton> button(ZOnOffButton::Create(&editor, {0, 0, 10, 10}, 1, c.mode));
        button->SetValue(c.on ? 1.0f : 0.0f);
        EXPECT_EQ(Gesture(*button, &event, c.steps), c.trace) << "mode " << c.mode << " on " << c.on;
    }
}

TEST_F(Buttons, StateAtPointIsTheOppositeOverTheButton) {
    ZOnOffButton button(&editor, {0, 0, 10, 10}, 1);
    button.SetValue(0.5f);  // on: at least 0.5
    button.OnMouseDown(&event, {5, 5}, kZButtonRight, 0, 0);
    EXPECT_FALSE(button.StateAtPoint(&event, {9, 9}, 0, 0, 0));
    EXPECT_TRUE(button.StateAtPoint(&event, {10, 9}, 0, 0, 0));
}

TEST_F(Buttons, AnimClickButtonPressedLookFollowsTheMouse) {
    ZAnimClickButton button(&editor, {0, 0, 10, 10}, 1);
    button.SetClickFlags(kZClickOnRelease);
    button.OnMouseDown(&event, {5, 5}, kZButtonLeft, 0, 0);
    EXPECT_EQ(button.GetPressedLook(), 1);
    button.OnMouseMoved(&event, {20, 5}, kZButtonLeft, 0, 0);
    EXPECT_EQ(button.GetPressedLook(), 0);
    button.OnMouseMoved(&event, {5, 5}, kZButtonLeft, 0, 0);
    button.SetDirty(false);
    button.OnMouseUp(&event, {5, 5}, 0, 0, 0);
    EXPECT_EQ(button.GetPressedLook(), 0);
    EXPECT_TRUE(button.IsDirty());
}

// Drawn frames: a 4-frame strip of 22-pixel cells.
class AnimButtons : public EditorTest {
protected:
    AnimButtons() {
        RegisterFilmStrip(wrapper, "strip4.png", 21, 22, 4);
        RegisterFilmStrip(wrapper, "strip8.png", 21, 22, 8);
        Open();
    }
    int Shown(ZPane& pane) {
        pane.Draw(&screen.canvas, 0);
        const ZRgba c = screen.At(10, 11);
        return xh::art::frameOfCode({c.r, c.g, c.b});
    }
    ZBitmap* Strip() { return editor.GetBitmap("strip4.png"); }
    Screen screen{40, 40};
};

TEST_F(AnimButtons, ClickButtonFramePresets) {
    std::unique_ptr<ZAnimClickButton> button(
        ZAnimClickButton::Create(&editor, {0, 0, 21, 22}, 1, Strip(), 4, 22, {0, 0}, kZClickOnPress, 200));
    button->SetFrames(2, 3);
    EXPECT_EQ(Shown(*button), 2);
    button->OnMouseDown(&event, {5, 5}, kZButtonLeft, 0, 0);
    EXPECT_EQ(Shown(*button), 3);
    button->SetFramePreset(1);  // {0, 0}
    EXPECT_EQ(Shown(*button), 0);
    button->SetFramePreset(3);  // beyond the table: ignored
    EXPECT_EQ(Shown(*button), 0);
}

TEST_F(AnimButtons, OnOffLooksFollowThePress) {
    std::unique_ptr<ZAnimOnOffButton> button(
        ZAnimOnOffButton::Create(&editor, {0, 0, 21, 22}, 1, Strip(), 4, 22, {0, 0}, 0, 9));
    Echo echo(button.get());
    EXPECT_EQ(button->GetLook(), -1);
    EXPECT_EQ(Shown(*button), 0);  // off
    button->OnMouseDown(&event, {5, 5}, kZButtonLeft, 0, 0);
    EXPECT_EQ(button->GetLook(), 1);  // off and mode 9 can switch it on
    button->SetLook(2);               // ignored during a press
    EXPECT_EQ(button->GetLook(), 1);
    button->OnMouseMoved(&event, {30, 5}, kZButtonLeft, 0, 0);
    EXPECT_EQ(button->GetLook(), 0);
    button->OnMouseMoved(&event, {5, 5}, kZButtonLeft, 0, 0);
    EXPECT_EQ(Shown(*button), 1);
    button->OnMouseUp(&event, {5, 5}, 0, 0, 0);
    EXPECT_EQ(button->GetLook(), -1);
    EXPECT_EQ(Shown(*button), 2);  // on now

    // On in mode 9 can be switched off: inside look 3, outside 2. Preset 3 maps 3 to frame 1.
    button->SetFramePreset(3);
    button->OnMouseDown(&event, {5, 5}, kZButtonLeft, 0, 0);
    EXPECT_EQ(button->GetLook(), 3);
    EXPECT_EQ(Shown(*button), 1);
    button->OnMouseMoved(&event, {30, 5}, kZButtonLeft, 0, 0);
    EXPECT_EQ(button->GetLook(), 2);
    button->OnMouseUp(&event, {30, 5}, 0, 0, 0);
    button->SetLook(3);  // stored outside a press
    EXPECT_EQ(button->GetLook(), 3);

    // Mode 5 cannot switch an on button off: inside look 1.
    button->SetLook(-1);
    button->SetMode(5);
    button->OnMouseDown(&event, {5, 5}, kZButtonLeft, 0, 0);
    EXPECT_EQ(button->GetLook(), 1);
}

TEST_F(AnimButtons, EightLookPressStepsAfterDrawAndStepTime) {
    std::unique_ptr<Z8AnimOnOffButton> button(
        Z8AnimOnOffButton::Create(&editor, {0, 0, 21, 22}, 1, Strip(), 4, 22, {0, 0}, 0, 9, 50));
    auto over = [&](uint32_t t) { button->OnMouseOver(&event, {5, 5}, 0, 0, t); };
    button->OnMouseDown(&event, {5, 5}, kZButtonLeft, 0, 1000);
    EXPECT_EQ(button->GetLook(), 1);
    over(1100);  // not drawn yet
    EXPECT_EQ(button->GetLook(), 1);
    Shown(*button);
    over(1050);  // drawn, but 1000 + 50 < 1050 is false
    EXPECT_EQ(button->GetLook(), 1);
    button->SetLook(7);  // ignored while a target is set
    over(1051);
    EXPECT_EQ(button->GetLook(), 2);

    // Moving off: the first press look again, then the rest look 0.
    button->OnMouseMoved(&event, {30, 5}, kZButtonLeft, 0, 1060);
    EXPECT_EQ(button->GetLook(), 1);
    Shown(*button);
    over(1111);
    EXPECT_EQ(button->GetLook(), 0);
    button->OnMouseUp(&event, {30, 5}, 0, 0, 1120);
    EXPECT_EQ(button->GetLook(), -1);

    // An on button in mode 9 presses through 5 and 6, rests at 4.
    button->SetValue(1.0f);
    button->OnMouseDown(&event, {5, 5}, kZButtonLeft, 0, 2000);
    EXPECT_EQ(button->GetLook(), 5);
    Shown(*button);
    over(2051);
    EXPECT_EQ(button->GetLook(), 6);
    button->OnMouseMoved(&event, {30, 5}, kZButtonLeft, 0, 2060);
    Shown(*button);
    over(2111);
    EXPECT_EQ(button->GetLook(), 4);
}

TEST_F(AnimButtons, EightLookPresetsMapLooksToFrames) {
    std::unique_ptr<Z8AnimOnOffButton> button(
        Z8AnimOnOffButton::Create(&editor, {0, 0, 21, 22}, 1, Strip(), 4, 22, {0, 0}, 5, 9, 50));
    // Preset 5: 0, 4, 1, 4, 2, 4, 3, 4. Frames past the strip's last show the last (3).
    const int32_t looks[] = {0, 2, 4, 6, 1};
    const int frames[] = {0, 1, 2, 3, 3};
    for (int i = 0; i < 5; ++i) {
        button->SetLook(looks[i]);
        EXPECT_EQ(Shown(*button), frames[i]) << looks[i];
    }
    button->SetFramePreset(9);  // beyond the table: ignored
    button->SetLook(1);
    EXPECT_EQ(Shown(*button), 3);
}

TEST_F(AnimButtons, ExplicitFramesMapLooksInOrder) {
    ZBitmap* strip8 = editor.GetBitmap("strip8.png");
    std::unique_ptr<ZAnimOnOffButton> onOff(
        ZAnimOnOffButton::Create(&editor, {0, 0, 21, 22}, 1, strip8, 8, 22, {0, 0}, 0, 9));
    std::unique_ptr<Z8AnimOnOffButton> eight(
        Z8AnimOnOffButton::Create(&editor, {0, 0, 21, 22}, 1, strip8, 8, 22, {0, 0}, 0, 9, 50));
    // Argument i is the frame of look i: reversed lists show frame n - 1 - look.
    onOff->SetFrames(3, 2, 1, 0);
    for (int32_t look = 0; look < 4; ++look) {
        onOff->SetLook(look);
        EXPECT_EQ(Shown(*onOff), 3 - look) << "look " << look;
    }
    eight->SetFrames(7, 6, 5, 4, 3, 2, 1, 0);
    for (int32_t look = 0; look < 8; ++look) {
        eight->SetLook(look);
        EXPECT_EQ(Shown(*eight), 7 - look) << "look " << look;
    }
}

TEST_F(AnimButtons, FramePresetTablesMapEveryLook) {
    ZBitmap* strip8 = editor.GetBitmap("strip8.png");
    std::unique_ptr<ZAnimClickButton> click(
        ZAnimClickButton::Create(&editor, {0, 0, 21, 22}, 1, strip8, 8, 22, {0, 0}, kZClickOnRelease, 200));
    std::unique_ptr<ZAnimOnOffButton> onOff(
        ZAnimOnOffButton::Create(&editor, {0, 0, 21, 22}, 1, strip8, 8, 22, {0, 0}, 0, 9));
    std::unique_ptr<Z8AnimOnOffButton> eight(
        Z8AnimOnOffButton::Create(&editor, {0, 0, 21, 22}, 1, strip8, 8, 22, {0, 0}, 0, 9, 50));

    const std::vector<std::vector<int>> clickRows = {{0, 1}, {0, 0}, {0, 1}};
    const std::vector<std::vector<int>> onOffRows = {
        {0, 1, 2, 3}, {0, 0, 0, 0}, {0, 1, 1, 0}, {0, 1, 2, 1}, {0, 1, 2, 3}};
    const std::vector<std::vector<int>> eightRows = {
        {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 1, 1, 1, 0, 0, 0},
        {0, 1, 1, 2, 2, 1, 1, 0}, {0, 1, 1, 2, 2, 3, 3, 0}, {0, 4, 1, 4, 2, 4, 3, 4},
        {0, 4, 1, 4, 2, 5, 3, 5}, {0, 4, 1, 4, 2, 5, 3, 5}, {0, 1, 2, 3, 4, 5, 6, 7}};

    for (int32_t row = 0; row < int32_t(clickRows.size()); ++row) {
        click->SetFramePreset(row);
        click->OnMouseDown(&event, {5, 5}, kZButtonLeft, 0, 0);  // pressed look
        EXPECT_EQ(Shown(*click), clickRows[row][1]) << "click row " << row;
        click->OnMouseUp(&event, {30, 5}, 0, 0, 0);
        EXPECT_EQ(Shown(*click), clickRows[row][0]) << "click row " << row;
    }
    for (int32_t row = 0; row < int32_t(onOffRows.size()); ++row) {
        onOff->SetFramePreset(row);
        for (int32_t look = 0; look < 4; ++look) {
            onOff->SetLook(look);
            EXPECT_EQ(Shown(*onOff), onOffRows[row][look]) << "on/off row " << row << " look " << look;
        }
    }
    for (int32_t row = 0; row < int32_t(eightRows.size()); ++row) {
        eight->SetFramePreset(row);
        for (int32_t look = 0; look < 8; ++look) {
            eight->SetLook(look);
            EXPECT_EQ(Shown(*eight), eightRows[row][look]) << "eight-look row " << row << " look " << look;
        }
    }
    // Rows past each table change nothing.
    onOff->SetFramePreset(5);
    click->SetFramePreset(3);
    eight->SetFramePreset(-1);
    EXPECT_EQ(Shown(*eight), 7);  // row 8, look 7
    onOff->SetLook(2);
    EXPECT_EQ(Shown(*onOff), 2);  // row 4, look 2
}

}  // namespace
