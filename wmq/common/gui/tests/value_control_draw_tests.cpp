// What the animated and drawn dials, sliders and switches put on the canvas for a value.
#include <algorithm>
#include <functional>
#include <memory>

#include "controls/zdial.h"
#include "controls/zslider.h"
#include "controls/ztoggleswitch.h"
#include "gui/zbitmap.h"
#include "gui/zheadlessbitmapimp.h"
#include "value_control_fixture.h"

namespace {

using namespace wmqtest;

// Checks drawing through the text log of a headless canvas rather than through pixels. Each test
// builds controls on the fixture's editor, which is never opened here, sets a value, draws
// straight onto the fixture's canvas and compares the logged calls with coordinates worked out by
// hand. The log keeps growing until it is cleared, so ClearLog has to come before the draw being
// examined.
class ValueControlDrawing : public EditorTest {
protected:
    // The last film-strip source row drawn: frame f of 10-pixel frames is at y = 10 f.
    int32_t DrawnRow(ZPane& pane, bool enabled = true) {
        // Clearing first makes the last line belong to this draw. The draw must log at least one
        // line, because back() on an empty log is undefined.
        imp.ClearLog();
        if (enabled)
            pane.DrawEnabled(&canvas, 0);
        else
            pane.DrawDisabled(&canvas, 0);
        const std::string& line = imp.GetLog().back();
        // A DrawBitmap line ends with the source x and y, so "DrawBitmap 0 0 20 10 0 90" yields
        // 90, which is frame 9.
        return std::stoi(line.substr(line.rfind(' ') + 1));
    }

    ZHeadlessCanvasImp imp{200, 200};
    ZOnscreenCanvas canvas{&imp};
    std::unique_ptr<ZBitmap> strip{
        new ZBitmap(new ZHeadlessBitmapImp("strip", 20, 110, std::vector<uint8_t>(20 * 110 * 4, 255)))};
};

TEST_F(ValueControlDrawing, FilmStripFrames) {
    const ZRect rect{0, 0, 20, 10};
    std::unique_ptr<ZAnimDial> dial{ZAnimDial::Create(&editor, rect, 20, strip.get(), 11, 10, {0, 0}, 4, 30, 330, 10, 5)};
    std::unique_ptr<ZAnimSlider> slider{
        ZAnimSlider::Create(&editor, rect, {0, 0, 2, 10}, 20, strip.get(), 11, 10, {0, 0}, 5)};
    std::unique_ptr<ZAnimSlideSwitch> slide{
        ZAnimSlideSwitch::Create(&editor, rect, {0, 0, 2, 10}, 20, strip.get(), 4, 10, {0, 0}, 5)};
    std::unique_ptr<ZAnimRotarySwitch> rotary{
        ZAnimRotarySwitch::Create(&editor, rect, 20, strip.get(), 4, 10, {0, 0}, 4, 30, 330, 10, 5, nullptr, 0)};
    // A step of 0.25 gives each switch four positions, matching the four frames passed to Create.
    slide->SetStep(0.25f);
    rotary->SetStep(0.25f);
    struct Case {
        const char* name;
        ZControl* control;
        float value;
        int32_t frame;
    };
    const Case cases[] = {
        {"dial 0.06: int(0.6 + 0.5)", dial.get(), 0.06f, 1},
        {"dial 0.91: int(9.1 + 0.5)", dial.get(), 0.91f, 9},
        {"slider 0.06: int(0.66)", slider.get(), 0.06f, 0},
        {"slider 0.91: int(10.01)", slider.get(), 0.91f, 10},
        {"slider 1: frame 11 drawn as the last", slider.get(), 1.0f, 10},
        {"slide switch 2/3: index 2", slide.get(), 2.0f / 3.0f, 2},
        {"rotary 0.5: index int(4 x 0.5) = 2", rotary.get(), 0.5f, 2},
    };
    for (const Case& c : cases) {
        c.control->SetValue(c.value);
        EXPECT_EQ(DrawnRow(*c.control), 10 * c.frame) << c.name;
    }
    // Without a disabled strip the disabled state draws nothing.
    imp.ClearLog();
    // Called directly because DrawnRow needs a logged line to read, and here there must be none.
    dial->DrawDisabled(&canvas, 0);
    EXPECT_TRUE(imp.GetLog().empty());
}

TEST_F(ValueControlDrawing, KnobSliderDrawsTheHandleAtTheValue) {
    // The handle is 20 wide in a rect 120 wide, which leaves 100 pixels of travel. At 25 it covers
    // 10 + 25 = 35 to 55.
    std::unique_ptr<ZKnobSlider> knob{
        ZKnobSlider::Create(&editor, {10, 0, 130, 20}, {0, 0, 20, 20}, 20, strip.get(), {1, 2}, strip.get(), {3, 4}, 5)};
    knob->SetValue(0.25f);  // int(100 x 0.25 + 0.5) = 25 from the left
    imp.ClearLog();
    knob->DrawEnabled(&canvas, 0);
    const auto& log = imp.GetLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "DrawBitmap 10 0 130 20 1 2");
    EXPECT_EQ(log[1], "DrawBitmap 35 0 55 20 3 4");
}

TEST_F(ValueControlDrawing, DrawDialLineAndToggleLooks) {
    std::unique_ptr<ZDrawDial> dial{ZDrawDial::Create(&editor, {0, 0, 60, 60}, 20, strip.get(), {0, 0}, 10, 20, 135,
                                                      {200, 0, 255}, {100, 100, 0}, 2, 0, 4, 30, 330, 30, 30)};
    dial->SetValue(0.5f);
    imp.ClearLog();
    dial->DrawEnabled(&canvas, 0);
    const auto& log = imp.GetLog();
    // Guards the end()[-2] below, which would reach before the start of a shorter log.
    ASSERT_GE(log.size(), 4u);
    // Colour and end points as worked out in the indicator test.
    EXPECT_EQ(log.end()[-2], "MoveTo 30 21");
    EXPECT_EQ(log.end()[-1], "LineTo 30 11");
    // About 0.146 of the way from the first colour to the second: 200 - 14.6 = 185.4, 14.6 and 255
    // - 37.2 = 217.8, each cut to a whole number. The search accepts the call anywhere in the log.
    EXPECT_NE(std::find(log.begin(), log.end(), "SetColor 185 14 217 255"), log.end());
    EXPECT_EQ(dial->GetLineInfo().width, 2);

    std::unique_ptr<ZAnimToggleSwitch> toggle{
        ZAnimToggleSwitch::Create(&editor, {0, 0, 90, 10}, 20, strip.get(), 2, 10, {0, 0}, 0, 5, 0, 0)};
    toggle->SetStep(0.5f);
    toggle->SetValue(1.0f);
    EXPECT_EQ(DrawnRow(*toggle), 10);  // preset 0: on is frame 1
    toggle->SetValue(0.0f);
    EXPECT_EQ(DrawnRow(*toggle), 0);
}

}  // namespace
