// The four amp panels: what each builds, the about overlay, the BYPASS LED, the knobs'
// input near their value boxes, typed values and the value that stays up after typing.
#include <cstdint>
#include <string>

#include "amp_editor_fixture.h"
#include "controls/zbutton.h"
#include "controls/zcorvinecontrols.h"
#include "controls/zdial.h"
#include "controls/zvumeter.h"
#include "gui/zheadlesstexteditimp.h"
#include "zampsimwidgets.h"

namespace {

using namespace ampguitest;
using ampsim::kAboutButtonTag;
using ampsim::kAboutDisplayTag;

// CLEAN's VOLUME knob (parameter 0) and its box's exclusion rect.
constexpr ZPoint kVolume = {83, 160};
constexpr ZPoint kVolumeExcluded = {60, 205};
constexpr ZPoint kTreble = {233, 160};
constexpr ZPoint kNowhere = {660, 200};

class CleanEditor : public AmpEditorTest {
protected:
    ZHeadlessTextEditImp* Field(int32_t tag) {
        auto* box = editor->GetValueDisplays().FindByTag(tag, 0);
        return box ? static_cast<ZHeadlessTextEditImp*>(box->GetTextEditImp()) : nullptr;
    }
    ZMultiTextView* ValueView() {
        return editor->GetValueDisplays().GetAt(0)->GetValueView();
    }
};

struct PanelCase {
    ampsim::AmpModel model;
    int32_t height, knobs, boxes, bypass;
    const char* background;
    int32_t meterTop;
    ZRect switchBox;
};

class ModelEditor : public AmpEditorTest, public ::testing::WithParamInterface<PanelCase> {
protected:
    ModelEditor() : AmpEditorTest(GetParam().model) {}
};

TEST_P(ModelEditor, BuildsItsPanel) {
    const PanelCase& c = GetParam();
    int32_t w = 0, h = 0;
    editor->GetSize(w, h);
    EXPECT_EQ(w, 691);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(editor->GetBackgroundName(), c.background);
    EXPECT_EQ(editor->GetBypassIndex(), c.bypass);
    EXPECT_EQ(CountControls<ampsim::ZCustomAnimDial>(), c.knobs);
    EXPECT_EQ(CountControls<ZAnimRotarySwitch>(), 1);
    EXPECT_EQ(CountControls<ZAnimOnOffButton>(), 1);
    EXPECT_NE(FindControl<ZAnimOnOffButton>(c.bypass), nullptr);
    EXPECT_EQ(CountControls<ZPluginFontTextEditControl>(), c.boxes);
    EXPECT_EQ(editor->GetValueDisplays().Count(), c.boxes);
    EXPECT_EQ(editor->GetVuMeterList().Count(), 4);
    ASSERT_NE(FindControl<ampsim::ZClickOnlyButton>(kAboutButtonTag), nullptr);
    auto* about = FindControl<ampsim::ZAmpSimAboutDisp>(kAboutDisplayTag);
    ASSERT_NE(about, nullptr);
    EXPECT_FALSE(about->IsVisible());
    EXPECT_EQ(about->GetRect(), (ZRect{0, 0, 691, c.height}));
    // Every knob is linked to the box of its tag; the switch's box is there too.
    auto& boxes = editor->GetValueDisplays();
    int32_t linked = 0;
    for (int32_t i = 0; i < boxes.Count(); ++i) {
        if (auto* knob = FindControl<ampsim::ZCustomAnimDial>(boxes.GetAt(i)->GetTag())) {
            EXPECT_EQ(knob->GetLinkedDisplay(), boxes.GetAt(i));
            ++linked;
        }
    }
    EXPECT_EQ(linked, c.knobs);
    auto* switchBox = boxes.FindByTag(c.model == ampsim::kAmpClean ? 8 : 0, 0);
    ASSERT_NE(switchBox, nullptr);
    EXPECT_EQ(switchBox->GetRect(), c.switchBox);
    // Meters 0 and 1 at x 243, 2 and 3 at x 378, 5 pixels apart, 72 x 3.
    auto& meters = editor->GetVuMeterList();
    for (int32_t i = 0; i < meters.Count(); ++i) {
        const int32_t x = i < 2 ? 243 : 378, y = c.meterTop + (i % 2) * 5;
        EXPECT_EQ(meters.GetAt(i)->GetRect(), (ZRect{x, y, x + 72, y + 3})) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(AmpEditors, ModelEditor,
                         ::testing::Values(PanelCase{ampsim::kAmpClean, 250, 10, 11, 11, "xh_bak_clean.png", 231,
                                                     {357, 103, 408, 114}},
                                           PanelCase{ampsim::kAmpDrive, 190, 7, 8, 8, "xh_bak_drive.png", 171,
                                                     {54, 142, 112, 153}},
                                           PanelCase{ampsim::kAmpLead, 190, 7, 8, 8, "xh_bak_lead.png", 171,
                                                     {57, 142, 108, 153}},
                                           PanelCase{ampsim::kAmpCrunch, 190, 6, 7, 7, "xh_bak_crunch.png", 171,
                                                     {57, 142, 108, 153}}));

// The switch positions' click rects, relative to the switch at (x, y): their first and last
// pixels select the position, the pixels just outside do not.
TEST_P(ModelEditor, SwitchPositionsTakeTheirRects) {
    const PanelCase& c = GetParam();
    static constexpr ZRect kChorus[] = {{-3, 7, 13, 23}, {23, -9, 39, 7}, {49, 7, 65, 23}};
    static constexpr ZRect kAmpType[] = {{6, 47, 22, 63}, {-8, 22, 8, 38}, {6, -5, 22, 11},
                                         {37, -5, 53, 11}, {52, 22, 68, 38}, {37, 47, 53, 63}};
    static constexpr ZRect kType[] = {{7, -4, 23, 12}, {37, -4, 53, 12}};
    const ZRect* rects = c.model == ampsim::kAmpClean ? kChorus : c.model == ampsim::kAmpDrive ? kAmpType : kType;
    const int32_t count = c.model == ampsim::kAmpClean ? 3 : c.model == ampsim::kAmpDrive ? 6 : 2;
    const ZPoint at = c.model == ampsim::kAmpClean ? ZPoint{352, 36} : ZPoint{52, 75};
    auto* control = FindControl<ZAnimRotarySwitch>(c.model == ampsim::kAmpClean ? 8 : 0);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetRect(), (ZRect{at.x, at.y, at.x + 69, at.y + 74}));
    for (int32_t i = 0; i < count; ++i) {
        const ZRect& r = rects[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(control->FindPosition(&event, {at.x + r.left, at.y + r.top}), i);
        EXPECT_EQ(control->FindPosition(&event, {at.x + r.right - 1, at.y + r.bottom - 1}), i);
        EXPECT_EQ(control->FindPosition(&event, {at.x + r.right, at.y + r.bottom - 1}), -1);
        EXPECT_EQ(control->FindPosition(&event, {at.x + r.left, at.y + r.bottom}), -1);
    }
}

TEST_F(CleanEditor, KnobsStepEveryThreePixelsAndKeepOutOfTheirBoxes) {
    auto* volume = FindControl<ampsim::ZCustomAnimDial>(0);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->GetStepDivisor(), 3);
    // The box at (57, 201, 108, 212) widened by (5, 4, 13, 0) and (-21, 14, -21, 0).
    EXPECT_EQ(volume->GetExclusionRect1(), (ZRect{52, 197, 121, 212}));
    EXPECT_EQ(volume->GetExclusionRect2(), (ZRect{78, 187, 87, 212}));

    // A press in the exclusion rect is not the knob's.
    EXPECT_FALSE(Down(kVolumeExcluded, 1000));
    EXPECT_EQ(editor->GetCapturePane(), nullptr);
    Up(kVolumeExcluded, 1010);
    EXPECT_TRUE(wrapper.edits.empty());
    // The rects take their left and top edges, not their right and bottom ones.
    const struct {
        ZPoint at;
        bool knob;
    } edges[] = {{{52, 197}, false}, {{52, 196}, true}, {{78, 187}, false}, {{77, 190}, true},
                 {{86, 190}, false}, {{87, 190}, true}, {{86, 186}, true}};
    uint32_t t = 1100;
    for (const auto& e : edges) {
        SCOPED_TRACE(std::to_string(e.at.x) + "," + std::to_string(e.at.y));
        EXPECT_EQ(Down(e.at, t), e.knob);
        Up(e.at, t + 10);
        t += 1000;
    }
    SetPlain(0, 19.0f);
    wrapper.edits.clear();

    // VOLUME starts at 19: 2 pixels up do nothing, 3 are one step.
    ASSERT_TRUE(Down(kVolume, 2000));
    Move({kVolume.x, kVolume.y - 2}, 2010);
    EXPECT_TRUE(wrapper.edits.empty());
    Move({kVolume.x, kVolume.y - 3}, 2020);
    ASSERT_EQ(wrapper.edits.size(), 1u);
    EXPECT_FLOAT_EQ(EditedPlain(0), 20.0f);
    // A move into the exclusion rect keeps the knob but not the value.
    EXPECT_TRUE(Move(kVolumeExcluded, 2030));
    EXPECT_EQ(wrapper.edits.size(), 1u);
    // The bottom row (212) is outside: from (83, 157) 55 pixels down, 3 - 55 = -52 pixels in
    // all, -17 steps from 19.
    Move({kVolume.x, 212}, 2035);
    ASSERT_EQ(wrapper.edits.size(), 2u);
    EXPECT_FLOAT_EQ(EditedPlain(1), 2.0f);
    Up({kVolume.x, 212}, 2040);

    // Far past the top, the first step down acts at once.
    SetPlain(0, 99.0f);
    wrapper.edits.clear();
    ASSERT_TRUE(Down(kVolume, 3000));
    Move({kVolume.x, kVolume.y - 60}, 3010);
    ASSERT_FALSE(wrapper.edits.empty());
    EXPECT_FLOAT_EQ(EditedPlain(wrapper.edits.size() - 1), 100.0f);
    Move({kVolume.x, kVolume.y - 57}, 3020);
    EXPECT_FLOAT_EQ(EditedPlain(wrapper.edits.size() - 1), 99.0f);
    Up({kVolume.x, kVolume.y - 57}, 3030);

    // Far past the bottom, the first step up acts at once.
    SetPlain(0, 1.0f);
    wrapper.edits.clear();
    ASSERT_TRUE(Down(kVolume, 4000));
    Move({kVolume.x, kVolume.y + 60}, 4010);
    ASSERT_FALSE(wrapper.edits.empty());
    EXPECT_FLOAT_EQ(EditedPlain(wrapper.edits.size() - 1), 0.0f);
    Move({kVolume.x, kVolume.y + 57}, 4020);
    EXPECT_FLOAT_EQ(EditedPlain(wrapper.edits.size() - 1), 1.0f);
    Up({kVolume.x, kVolume.y + 57}, 4030);
}

TEST_F(CleanEditor, AKnobCountingBackwardsTakesTheLongestDrag) {
    // A divisor of -1 turns the direction round; the least pixel sum over it is the most steps.
    auto* volume = FindControl<ampsim::ZCustomAnimDial>(0);
    volume->SetStepDivisor(-1);
    ASSERT_TRUE(Down(kVolume, 1000));
    Move({kVolume.x, kVolume.y - 3}, 1010);
    ASSERT_EQ(wrapper.edits.size(), 1u);
    EXPECT_FLOAT_EQ(EditedPlain(0), 16.0f);
    Move({INT32_MIN, INT32_MAX}, 1020);
    EXPECT_FLOAT_EQ(EditedPlain(wrapper.edits.size() - 1), 100.0f);
    Up(kVolume, 1030);
}

TEST_F(CleanEditor, AboutAreaShowsTheOverlayAndAClickOnItHidesIt) {
    auto* about = FindControl<ampsim::ZAmpSimAboutDisp>(kAboutDisplayTag);
    Click({40, 20}, 1000);
    EXPECT_TRUE(about->IsVisible());
    Click({300, 150}, 2000);
    EXPECT_FALSE(about->IsVisible());
    EXPECT_TRUE(wrapper.edits.empty());
    // The overlay hides again on every open.
    Click({40, 20}, 3000);
    editor->Close();
    editor->Open({0, 0});
    EXPECT_FALSE(FindControl<ampsim::ZAmpSimAboutDisp>(kAboutDisplayTag)->IsVisible());
}

TEST_F(CleanEditor, TheLedIsLitOnlyWhileRunningWithMetersOn) {
    constexpr int32_t kBypass = 11;
    constexpr ZPoint kLed = {597 + 11, 55 + 12};
    // BYPASS as normalised values: the switch reads on from 0.5, and the LED follows it.
    const struct {
        float bypass;
        bool meters;
        int32_t frame;
    } cases[] = {{1, true, 0},   {1, false, 0},   {0, true, 1},      {0, false, 0},   {0, true, 1},
                 {0.2f, true, 1}, {0.2f, false, 0}, {0.4999f, true, 1}, {0.5f, true, 0}, {0.7f, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bypass) + (c.meters ? " meters on" : " meters off"));
        storage.SetNormalizedValue(kBypass, c.bypass);
        editor->SetParameterValue(kBypass, c.bypass);
        editor->SetMeterActive(c.meters);
        Draw();
        EXPECT_EQ(FrameAt("xh_led.png", kLed.x, kLed.y), c.frame);
    }
}

TEST_F(CleanEditor, ReopeningRebuildsEveryControlAndOnlyTheNewBoxesAreListed) {
    editor->Close();
    EXPECT_EQ(editor->GetValueDisplays().Count(), 0);
    editor->Open({0, 0});
    auto& boxes = editor->GetValueDisplays();
    ASSERT_EQ(boxes.Count(), 11);
    for (int32_t i = 0; i < boxes.Count(); ++i) EXPECT_TRUE(editor->GetControlList().Contains(boxes.GetAt(i)));
    EXPECT_EQ(CountControls<ampsim::ZCustomAnimDial>(), 10);
    EXPECT_EQ(editor->GetVuMeterList().Count(), 4);
    // The new knobs link to the new boxes.
    EXPECT_EQ(FindControl<ampsim::ZCustomAnimDial>(0)->GetLinkedDisplay(), boxes.FindByTag(0, 0));
}

TEST_F(CleanEditor, ADoubleClickTypesIntoTheBoxEvenInTheExclusionRect) {
    Idle(kVolumeExcluded, 1000);
    DoubleClick(kVolumeExcluded, 3000);
    ASSERT_NE(Field(0), nullptr);
    ASSERT_TRUE(Field(0)->IsOpen());
    for (char c : std::string("5.5")) EXPECT_TRUE(Key(kZKeyNone, c));
    EXPECT_EQ(Field(0)->GetFieldText(), "5.5");
    EXPECT_TRUE(Key(kZKeyReturn));
    ASSERT_EQ(wrapper.edits.size(), 1u);
    EXPECT_FLOAT_EQ(EditedPlain(0), 55.0f);
}

TEST_F(CleanEditor, TypedOffAndLevelsReachTheirParameters) {
    const struct {
        int32_t tag;
        ZPoint knob;
        const char* text;
        float plain;
    } cases[] = {
        {1, {158, 160}, "5", 50.0f},  {1, {158, 160}, "OFF", 0.0f}, {1, {158, 160}, "Off", 0.0f},
        {6, {608, 160}, "-6", 90.0f}, {6, {608, 160}, "-inf", 0.0f},
    };
    uint32_t t = 10000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        wrapper.edits.clear();
        Idle(c.knob, t);
        DoubleClick(c.knob, t + 1000);
        ASSERT_TRUE(Field(c.tag)->IsOpen());
        Field(c.tag)->Type(c.text);
        EXPECT_TRUE(Key(kZKeyReturn));
        ASSERT_EQ(wrapper.edits.size(), 1u);
        EXPECT_EQ(wrapper.edits[0].index, c.tag);
        EXPECT_FLOAT_EQ(EditedPlain(0), c.plain);
        Idle(c.knob, t + 1200);  // the idle step after a change
        t += 10000;
    }
}

TEST_F(CleanEditor, ATypedValueStaysUpWhileThePointerRestsAndLeavesOnAnotherControl) {
    Idle(kVolume, 1000);
    DoubleClick(kVolume, 3000);
    ASSERT_TRUE(Field(0)->IsOpen());
    Field(0)->Type("3");
    Key(kZKeyReturn);
    ASSERT_EQ(wrapper.edits.size(), 1u);
    // Resting on no control: up while at most 2000 ms have passed since the first step.
    Idle(kNowhere, 4000);
    Idle(kNowhere, 4000 + 1999);
    EXPECT_EQ(ValueView()->GetShownTag(), 0);
    Idle(kNowhere, 4000 + 2000);
    EXPECT_EQ(ValueView()->GetShownTag(), 0);
    Idle(kNowhere, 4000 + 2001);
    EXPECT_NE(ValueView()->GetShownTag(), 0);

    DoubleClick(kVolume, 8000);
    Field(0)->Type("4");
    Key(kZKeyReturn);
    Idle(kVolume, 9000);
    EXPECT_EQ(ValueView()->GetShownTag(), 0);
    Idle(kTreble, 9010);  // onto TREBLE: its box at once
    EXPECT_EQ(ValueView()->GetShownTag(), 2);
}

TEST_F(CleanEditor, AContentScaleChangeComposesTheOverlayAgain) {
    Click({40, 20}, 1000);
    auto lines = [this] {
        int32_t n = 0;
        for (const std::string& line : screen.GetLog())
            n += line.rfind("DrawText Tubeline Ver 1.0.0 ", 0) == 0 ? 1 : 0;
        return n;
    };
    Draw(1100);
    Draw(1200);
    EXPECT_EQ(lines(), 1);
    canvas.SetScale(2.0f, 2.0f);
    Draw(1300);
    EXPECT_EQ(lines(), 2);
    Draw(1400);
    EXPECT_EQ(lines(), 2);
}

}  // namespace
