// The knee switch, the on/off and click buttons, the meters, the morph-data name button and
// the about picture in a headless editor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../klmd_temp_folder.h"
#include "chstrip_parameters.h"
#include "dgm_aboutpicture.h"
#include "quiet_wrapper.h"
#include "strip_gui_fixture.h"
#include "zchannel_stripeffect.h"
#include "zchannel_stripstorage.h"
#include "zdgm_animvumeter.h"
#include "zdgm_buttons.h"
#include "zdgm_kneeswitch.h"

namespace chguitest {
namespace {

constexpr int32_t kControlTag = 7;  // outside the test storage: the controls' own step and range

std::vector<std::string> Lines(const wmqtest::Screen& screen, const std::string& prefix) {
    std::vector<std::string> lines;
    for (const std::string& l : screen.imp.GetLog())
        if (l.rfind(prefix, 0) == 0) lines.push_back(l);
    return lines;
}

// ---- knee switch ----

class KneeTest : public StripGuiTest {
protected:
    static constexpr const char* kKnee = "test knee";  // 9 frames of 117 x 13
    KneeTest() { wmqtest::RegisterFilmStrip(wrapper, kKnee, 117, 13, 9); }

    static constexpr ZRect kRects[3] = {{29, 136, 67, 149}, {66, 136, 110, 149}, {109, 136, 146, 149}};

    void Build(int32_t positionCount = 3) {
        editor.build = [this, positionCount](wmqtest::TestEditor& e) {
            knee = Add(ZDGM_KneeSwitch::Create(&e, {29, 136, 146, 149}, kControlTag, e.GetBitmap(kKnee),
                                               e.GetBitmap(kKnee), positionCount, 13, kRects));
            knee->SetStep(1.0f / 3);  // three positions, 0 to 2
            knee->SetPlainMin(0);
            knee->SetPlainMax(2);
        };
        Open();
        recorder.Clear();
    }
    ZDGM_KneeSwitch* knee = nullptr;
};

// Overlapping edges go to the earlier rectangle; outside every rectangle nothing is notified.
TEST_F(KneeTest, PressSelectsTheFirstRectangleHolding) {
    Build();
    const struct {
        int32_t x;
        int32_t y;
        std::vector<float> notified;
    } cases[] = {
        {66, 140, {}},       // position 0 is current: no change
        {67, 140, {0.5f}},   // position 1
        {109, 140, {0.5f}},  // the second rectangle still
        {110, 140, {1.0f}},  // position 2
        {146, 140, {}},      // right of the last rectangle
        {80, 149, {}},       // below every rectangle
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        editor.SetParameterValue(kControlTag, 0.0f);
        recorder.Clear();
        EXPECT_TRUE(knee->OnMouseDown(&event, {c.x, c.y}, kZButtonLeft, 0, 1000));
        EXPECT_EQ(recorder.values, c.notified);
        knee->OnMouseUp(&event, {c.x, c.y}, 0, 0, 1010);
    }
    // One press selects once: dragging on to another rectangle does nothing.
    editor.SetParameterValue(kControlTag, 0.0f);
    recorder.Clear();
    knee->OnMouseDown(&event, {70, 140}, kZButtonLeft, 0, 2000);
    knee->OnMouseMoved(&event, {120, 140}, kZButtonLeft, 0, 2010);
    EXPECT_EQ(recorder.values, (std::vector<float>{0.5f}));
    // A move without the left button ends the press.
    EXPECT_FALSE(knee->OnMouseMoved(&event, {120, 140}, 0, 0, 2020));
}

// At position 2: up (+1) notifies nothing but is taken; page down (-10) selects 0; the wheel
// moves within the range.
TEST_F(KneeTest, KeysAndWheelStayInRange) {
    Build();
    editor.SetParameterValue(kControlTag, 1.0f);
    ASSERT_EQ(knee->GetStepIndex(), 2);
    EXPECT_TRUE(knee->OnKeyDown(&event, 0, 0, kZKeyUp, 1000));
    EXPECT_TRUE(recorder.values.empty());
    EXPECT_TRUE(knee->OnKeyDown(&event, 0, 0, kZKeyPageDown, 1010));
    EXPECT_EQ(recorder.values, (std::vector<float>{0.0f}));
    recorder.Clear();
    EXPECT_TRUE(knee->OnKeyDown(&event, 0, 0, kZKeyDown, 1020));  // at 0 already
    EXPECT_TRUE(recorder.values.empty());
    EXPECT_TRUE(knee->OnKeyDown(&event, 0, 0, kZKeyPageUp, 1025));  // +10: held at 2
    EXPECT_EQ(recorder.values, (std::vector<float>{1.0f}));
    editor.SetParameterValue(kControlTag, 0.0f);
    recorder.Clear();
    EXPECT_TRUE(knee->OnMouseWheel(&event, {80, 140}, 1, 1030));
    EXPECT_EQ(recorder.values, (std::vector<float>{0.5f}));
    EXPECT_TRUE(knee->OnMouseWheel(&event, {80, 140}, 5, 1040));
    EXPECT_EQ(recorder.values, (std::vector<float>{0.5f, 1.0f}));
}

// A position count above the rectangles held: a press below the third hits nothing (it read
// past the array).
TEST_F(KneeTest, MorePositionsThanRectanglesHitOnlyTheRectangles) {
    Build(3);
    knee->SetBitmaps(editor.GetBitmap(kKnee), editor.GetBitmap(kKnee), 5, 13);
    editor.SetParameterValue(kControlTag, 0.0f);
    recorder.Clear();
    EXPECT_EQ(knee->PositionAt({120, 160}), 0);
    knee->OnMouseDown(&event, {120, 160}, kZButtonLeft, 0, 1000);
    EXPECT_TRUE(recorder.values.empty());
    EXPECT_EQ(knee->PositionAt({120, 140}), 2);
}

// Frames: the position, plus the count when lit, plus twice the count when disabled.
TEST_F(KneeTest, DrawsThePositionsLook) {
    Build();
    editor.SetParameterValue(kControlTag, 0.5f);
    const struct {
        bool lit;
        bool enabled;
        int32_t frame;
    } cases[] = {{false, true, 1}, {true, true, 4}, {true, false, 7}};
    for (const auto& c : cases) {
        knee->SetLit(c.lit, true);
        knee->SetEnabled(c.enabled);
        wmqtest::Screen screen(200, 200);
        editor.DrawAll(&screen.canvas, 1000);
        EXPECT_EQ(FrameAt(screen, 30, 140), c.frame);
    }
}

// ---- buttons ----

// An off button: a press in the click rectangle notifies 1.0, outside it (inside the button)
// nothing; wheel up notifies 1.0 once, a further wheel up is taken without a notification.
TEST_F(StripGuiTest, OnOffButtonSwitchesInItsClickRectangle) {
    ZDGM_AnimOnOffButton* button = nullptr;
    editor.build = [&](wmqtest::TestEditor& e) {
        button = Add(ZDGM_AnimOnOffButton::Create(&e, {10, 10, 50, 50}, kControlTag, e.GetBitmap(kKnob), 4, 40,
                                                  {0, 0}, 0, kZOnAtRelease | kZOffAtRelease));
    };
    Open();
    EXPECT_EQ(button->GetClickRect(), (ZRect{10, 10, 50, 50}));
    button->SetClickRect({20, 20, 40, 40});
    recorder.Clear();
    Press({15, 15}, 1000);
    Release({15, 15}, 1010);
    EXPECT_TRUE(recorder.values.empty());
    EXPECT_TRUE(button->OnMouseDown(&event, {20, 20}, kZButtonLeft, 0, 1100));
    EXPECT_EQ(recorder.values, (std::vector<float>{1.0f}));
    EXPECT_TRUE(button->OnMouseDown(&event, {39, 39}, kZButtonLeft, 0, 1200));  // on now: off
    EXPECT_EQ(recorder.values, (std::vector<float>{1.0f, 0.0f}));
    EXPECT_FALSE(button->OnMouseDown(&event, {30, 30}, kZButtonRight, 0, 1300));
    recorder.Clear();

    EXPECT_FALSE(button->OnMouseWheel(&event, {15, 15}, 1, 2000));
    EXPECT_FALSE(button->OnMouseWheel(&event, {30, 30}, 0, 2010));
    EXPECT_TRUE(button->OnMouseWheel(&event, {30, 30}, 1, 2020));
    EXPECT_EQ(recorder.values, (std::vector<float>{1.0f}));
    EXPECT_TRUE(button->OnMouseWheel(&event, {30, 30}, 1, 2030));
    EXPECT_EQ(recorder.values, (std::vector<float>{1.0f}));
    EXPECT_TRUE(button->OnMouseWheel(&event, {30, 30}, -2, 2040));
    EXPECT_EQ(recorder.values, (std::vector<float>{1.0f, 0.0f}));
}

TEST_F(StripGuiTest, ClickButtonIgnoresWheelAndKeys) {
    DGM_ClickButton* button = nullptr;
    editor.build = [&](wmqtest::TestEditor& e) {
        button = Add(DGM_ClickButton::Create(&e, {10, 10, 50, 50}, kControlTag, kZClickOnPress, 100));
    };
    Open();
    recorder.Clear();
    EXPECT_FALSE(button->OnMouseWheel(&event, {20, 20}, 1, 1000));
    EXPECT_FALSE(button->OnKeyDown(&event, 0, 0, kZKeyUp, 1000));
    EXPECT_FALSE(button->OnKeyRepeat(&event, 0, 0, kZKeyUp, 1000));
    EXPECT_FALSE(button->OnKeyUp(&event, 0, 0, kZKeyUp, 1000));
    EXPECT_TRUE(recorder.values.empty());
    Press({20, 20}, 2000);
    EXPECT_EQ(recorder.values, (std::vector<float>{1.0f}));
}

// ---- meters ----

// Tag 0: the gain-reduction scale (1.0 is frame 36); tags 1 and 2 the level scale (1.0 is
// frame 34); tag 5 with 10 frames: int(10 x 0.55) = 5.
TEST_F(StripGuiTest, MeterFramesByTag) {
    std::vector<ZDGM_AnimVuMeter*> meters;
    editor.build = [&](wmqtest::TestEditor& e) {
        for (int32_t tag : {0, 1, 2, 5}) {
            meters.push_back(ZDGM_AnimVuMeter::Create(&e, {tag * 10, 0, tag * 10 + 10, 40}, tag, e.GetBitmap(kKnob),
                                                      tag == 5 ? 10 : 37, 40, {0, 0}));
            e.AddControl(meters.back());
        }
    };
    Open();
    const struct {
        size_t meter;
        float value;
        int32_t frame;
    } cases[] = {{0, 1.0f, 36}, {0, 0.0f, 0}, {1, 1.0f, 34}, {2, 1.0f, 34}, {2, 0.0f, 0}, {3, 0.55f, 5}, {3, 1.0f, 10}};
    for (const auto& c : cases) {
        meters[c.meter]->SetValue(c.value);
        EXPECT_EQ(meters[c.meter]->GetFrame(), c.frame) << c.meter << " at " << c.value;
    }
    meters[3]->SetValue(0.55f);
    wmqtest::Screen screen(60, 40);
    editor.DrawAll(&screen.canvas, 1000);
    EXPECT_EQ(FrameAt(screen, 55, 20), 5);
}

// ---- morph-data name button ----

// Text size 10: 5 pixels a character. In a 60-pixel rectangle a 5-character name is centred,
// a 20-character one starts at the left edge (and is cut at the right).
TEST_F(StripGuiTest, MorphDataNameCentredOrFromTheLeft) {
    chstriptest::TempFolder folder;
    ZChannel_StripStorage stripStorage(folder.utf8());
    chstrip::QuietWrapper effectWrapper;
    ZChannel_StripEffect effect(&effectWrapper);
    wrapper.effect = &effect;
    ZDGM_KLMDTextButton* button = nullptr;
    editor.build = [&](wmqtest::TestEditor& e) {
        button = Add(ZDGM_KLMDTextButton::Create(&e, {100, 50, 200, 70}, kControlTag, e.GetBitmap(kBack), {0, 0},
                                                 {20, 2, 80, 18}, 10, {255, 255, 0}, &stripStorage, kZClickOnPress,
                                                 100));
    };
    Open();
    EXPECT_EQ(button->GetTextRect(), (ZRect{120, 52, 180, 68}));
    const struct {
        const char* name;
        int32_t flags;
    } cases[] = {{"Short", 18}, {"A much longer name..", 17}, {"Twelve chars", 17}, {"Eleven char", 18}};
    for (const auto& c : cases) {
        effect.SetMorphDataName(c.name);
        wmqtest::Screen screen(300, 100);
        editor.DrawAll(&screen.canvas, 1000);
        EXPECT_EQ(Lines(screen, "DrawText"),
                  (std::vector<std::string>{"DrawText " + std::string(c.name) + " 120 52 180 68 " +
                                            std::to_string(c.flags)}));
        EXPECT_EQ(Lines(screen, "SetFont"), (std::vector<std::string>{"SetFont Arial 10 0"}));
    }
    // Without a strip storage no name is drawn; another storage class is refused.
    button->SetStripStorage(&storage);
    EXPECT_EQ(button->GetStripStorage(), nullptr);
    EXPECT_FALSE(wmqtest::AssertCapture::reports.empty());
    wmqtest::Screen screen(300, 100);
    editor.DrawAll(&screen.canvas, 1000);
    EXPECT_TRUE(Lines(screen, "DrawText").empty());
    editor.Close();
    wrapper.effect = nullptr;
}

// ---- about picture ----

// The strip's library on a storage base other than the plug-in's (the mixer module's, the
// linked plug-ins'): the button keeps the storage and the effect hands out its library.
class OtherBaseStripStorage : public ZParameterStorageBase, public ChStripLibraryHolder {
public:
    explicit OtherBaseStripStorage(std::string folder) : ChStripLibraryHolder(this, std::move(folder)) {}
};

TEST_F(StripGuiTest, StripStorageOnAnotherBaseKeepsTheLibrary) {
    chstriptest::TempFolder folder;
    chstrip::QuietWrapper effectWrapper;
    ZChannel_StripEffect effect(&effectWrapper);
    // The effect owns it from here on.
    auto* stripStorage = new OtherBaseStripStorage(folder.utf8());
    effect.AttachParameterStorage(stripStorage, chstrip::kParameterTable, chstrip::kPrograms, chstrip::kProgramCount,
                                  chstrip::kDefinitionCount);
    KLMD_Manager* manager = nullptr;
    ASSERT_TRUE(effect.QueryObject(kChStripQueryLibrary, &manager));
    EXPECT_EQ(manager, stripStorage->GetMorphDataManager());

    ZDGM_KLMDTextButton* button = nullptr;
    editor.build = [&](wmqtest::TestEditor& e) {
        button = Add(ZDGM_KLMDTextButton::Create(&e, {100, 50, 200, 70}, kControlTag, e.GetBitmap(kBack), {0, 0},
                                                 {20, 2, 80, 18}, 10, {255, 255, 0}, stripStorage, kZClickOnPress,
                                                 100));
    };
    Open();
    EXPECT_EQ(button->GetStripStorage(), static_cast<ChStripLibraryHolder*>(stripStorage));
    EXPECT_TRUE(wmqtest::AssertCapture::reports.empty());
    editor.Close();
    // Deletes the storage.
    effect.Terminate();
}

TEST_F(StripGuiTest, AboutPictureTexts) {
    DGM_AboutPicture* about = nullptr;
    editor.build = [&](wmqtest::TestEditor& e) {
        about = Add(DGM_AboutPicture::Create(&e, {40, 30, 240, 130}, kZNoTag, e.GetBitmap(kBack), {0, 0}, "XH-LN4",
                                             {10, 10, 190, 30}, "Version 1.0", {10, 40, 190, 60}, 12,
                                             {255, 255, 255}));
    };
    Open();
    EXPECT_EQ(about->GetFirstTextRect(), (ZRect{50, 40, 230, 60}));
    EXPECT_EQ(about->GetSecondTextRect(), (ZRect{50, 70, 230, 90}));
    {
        wmqtest::Screen screen(300, 200);
        editor.DrawAll(&screen.canvas, 1000);
        EXPECT_EQ(Lines(screen, "SetFont"), (std::vector<std::string>{"SetFont Arial 12 0"}));
        EXPECT_EQ(Lines(screen, "DrawText"), (std::vector<std::string>{"DrawText XH-LN4 50 40 230 60 17",
                                                                        "DrawText Version 1.0 50 70 230 90 17"}));
    }
    // An empty first text: only the background.
    about->SetFirstText("");
    wmqtest::Screen screen(300, 200);
    editor.DrawAll(&screen.canvas, 1000);
    EXPECT_TRUE(Lines(screen, "DrawText").empty());
    EXPECT_TRUE(Lines(screen, "SetFont").empty());
    EXPECT_EQ(Lines(screen, "DrawBitmap").size(), 1u);

    // Texts longer than 255 bytes are cut before a character that would not fit whole.
    std::string text(254, 'a');
    text += "\xC3\xA9";  // bytes 255 and 256
    text += std::string(60, 'b');
    about->SetFirstText(text.c_str());
    about->SetSecondText(text.c_str());
    EXPECT_EQ(std::string(about->GetFirstText()), std::string(254, 'a'));
    EXPECT_EQ(std::string(about->GetSecondText()), std::string(254, 'a'));
    EXPECT_TRUE(IsWholeUtf8(about->GetFirstText()));
}

}  // namespace
}  // namespace chguitest
