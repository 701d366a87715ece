// The reverb editor's controls inside the editor: type looks, the zoom button's repeat, the
// zoom menu's wheel and keys, the parameter box's fold and slide, the about picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "editor_fixture.h"
#include "sreverb_timing.h"

namespace reverbguitest {
namespace {

using sreverb::ZSReverbParaBox;

constexpr ZPoint kZoomOut = {490, 395};
constexpr ZPoint kZoomMenu = {450, 395};
constexpr ZPoint kDial = {520, 10};

bool Has(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

class Controls : public EditorTest {
protected:
    std::vector<sreverb::ZSReverbTextEdit*> Fields() {
        std::vector<sreverb::ZSReverbTextEdit*> out;
        auto& list = editor.GetControlList();
        for (int32_t i = 0; i < list.Count(); ++i)
            if (auto* f = dynamic_cast<sreverb::ZSReverbTextEdit*>(list.GetAt(i))) out.push_back(f);
        return out;
    }
    sreverb::ZSReverbTextEdit* Field(int32_t tag) {
        for (auto* f : Fields())
            if (f->GetTag() == tag) return f;
        return nullptr;
    }
    bool FieldsVisible() {
        const auto fields = Fields();
        const int32_t shown = int32_t(std::count_if(fields.begin(), fields.end(), [](auto* f) { return f->IsVisible(); }));
        EXPECT_TRUE(shown == 0 || shown == 10) << shown;
        return shown == 10;
    }
    sreverb::ZSReverbVuMeter* Meter(int32_t channel) {
        auto& list = editor.GetVuMeterList();
        for (int32_t i = 0; i < list.Count(); ++i)
            if (list.GetAt(i)->GetTag() == channel) return dynamic_cast<sreverb::ZSReverbVuMeter*>(list.GetAt(i));
        return nullptr;
    }
    int32_t Zoom() { return Graph().GetSelectedZoom(); }
};

// Each look lies its variant size further on: 135 rows of the zoom menu, 28 of the auto-zoom
// switch, 255 of a meter, 30 of a zoom button, 164 columns of the slider, 225 rows of the
// field font, 92 of the box pictures and the field backgrounds, 23 of the type bar, 46 of
// the dial. A type outside 0..2 changes nothing.
TEST_F(Controls, EveryControlShowsTheLookOfTheType) {
    editor.BuildAutoZoomSwitch();
    auto* autoZoom = Find<sreverb::ZSReverbOnOffButton>(sreverb::kTagAutoZoom);
    ASSERT_NE(autoZoom, nullptr);
    const char* backgrounds[3] = {"Back_Hall.png", "Back_Room.png", "Back_Plate.png"};
    auto check = [&](int32_t v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(Find<sreverb::ZSReverbMatrixMenu>(sreverb::kTagZoomMenu)->GetAnimInfo().offset.y, v * 135);
        EXPECT_EQ(autoZoom->GetAnimInfo().offset.y, v * 28);
        EXPECT_EQ(Meter(0)->GetAnimInfo().offset.y, v * 255);
        EXPECT_EQ(Meter(1)->GetAnimInfo().offset.y, v * 255);
        EXPECT_EQ(Find<sreverb::ZSReverbZoomButton>(sreverb::kTagZoomOut)->GetAnimInfo().offset.y, v * 30);
        EXPECT_EQ(Find<sreverb::ZSReverbZoomButton>(sreverb::kTagZoomIn)->GetAnimInfo().offset.y, v * 30);
        EXPECT_EQ(Find<sreverb::ZSReverbSlider>(10)->GetAnimInfo().offset.x, v * 164);
        EXPECT_EQ(Field(0)->GetFontStyle().offset.y, v * 225);
        EXPECT_EQ(Field(0)->GetBackInfo().offset.x, 100);
        EXPECT_EQ(Field(0)->GetBackInfo().offset.y, 7 + v * 92);
        EXPECT_EQ(Field(9)->GetBackInfo().offset.x, 237);
        EXPECT_EQ(Field(9)->GetBackInfo().offset.y, 67 + v * 92);
        const auto log = DrawLog(Box());
        EXPECT_TRUE(Has(log, "DrawBitmap 215 2 511 25 0 " + std::to_string(v * 23)));
        EXPECT_TRUE(Has(log, "DrawBitmap 215 25 511 117 0 " + std::to_string(v * 92)));
        EXPECT_EQ(editor.GetMainBackground()->GetBackInfo().bitmap, editor.GetBitmap(backgrounds[v]));
    };
    for (int32_t t : {0, 1, 2}) {
        editor.SetReverbType(t);
        check(t);
    }
    editor.SetReverbType(1);
    editor.SetReverbType(5);
    check(1);
    EXPECT_TRUE(asserts().empty());
}

TEST_F(Controls, SliderOfRoomShowsTheSecondColumnVariant) {
    editor.SetReverbType(1);
    auto* slider = Find<sreverb::ZSReverbSlider>(10);
    const int32_t frame = std::min(int32_t(slider->GetValue() * 127.0f), 126);  // the last of 127 at most
    // The draw rectangle (-9, -3, 155, 17) around (350, 425): 164 columns wide.
    const auto log = DrawLog(*slider);
    EXPECT_TRUE(Has(log, "DrawBitmap 341 422 505 442 164 " + std::to_string(frame * 20)))
        << testing::PrintToString(log);
}

TEST_F(Controls, ZoomButtonHeldWithoutMovingNotifiesOnce) {
    editor.SetZoom(0);
    EXPECT_TRUE(Down(kZoomOut, 1000));
    EXPECT_TRUE(Find<sreverb::ZSReverbZoomButton>(sreverb::kTagZoomOut)->IsPressed());
    Idle(1600);
    Up(kZoomOut, 3000);
    EXPECT_EQ(Zoom(), 1);
    EXPECT_FALSE(Find<sreverb::ZSReverbZoomButton>(sreverb::kTagZoomOut)->IsPressed());
}

// Moves every 50 ms: the press at 1000, then 1500 (500 ms), 1750, 2000 (every 250 ms).
TEST_F(Controls, ZoomButtonRepeatsWhileMovedOverIt) {
    editor.SetZoom(0);
    Down(kZoomOut, 1000);
    for (uint32_t t = 1050; t <= 1600; t += 50) Move(kZoomOut, t);
    EXPECT_EQ(Zoom(), 2);
    Move(kZoomOut, 1700);
    EXPECT_EQ(Zoom(), 2);
    Move(kZoomOut, 1750);
    EXPECT_EQ(Zoom(), 3);
    Move(kZoomOut, 1999);
    EXPECT_EQ(Zoom(), 3);
    Move(kZoomOut, 2000);
    EXPECT_EQ(Zoom(), 4);
    Up(kZoomOut, 2010);
}

// One scale stretches the zoom repeat and the box's slide step alike.
TEST_F(Controls, TimeScaleStretchesTheRepeatAndTheSlide) {
    struct Scale {
        Scale() { sreverb::SetTimeScalePercent(200); }
        ~Scale() { sreverb::SetTimeScalePercent(100); }
    } scale;
    editor.SetZoom(0);
    Down(kZoomOut, 1000);
    Move(kZoomOut, 1999);
    EXPECT_EQ(Zoom(), 1);
    Move(kZoomOut, 2000);
    EXPECT_EQ(Zoom(), 2);
    Up(kZoomOut, 2000);
    editor.SetParameterBoxOpen(false);
    Down(kDial, 3000);
    Idle(3000);
    EXPECT_EQ(Box().GetSlideOffset(), 2);
    Idle(3030);
    EXPECT_EQ(Box().GetSlideOffset(), 2);
    Idle(3031);
    EXPECT_EQ(Box().GetSlideOffset(), 4);
}

TEST_F(Controls, ZoomButtonLeftAndEnteredAgainNotifiesAtOnce) {
    editor.SetZoom(0);
    auto* button = Find<sreverb::ZSReverbZoomButton>(sreverb::kTagZoomOut);
    Down(kZoomOut, 1000);
    Move({490, 300}, 1100);  // off the button: no notification, the pressed look goes
    EXPECT_FALSE(button->IsPressed());
    EXPECT_EQ(Zoom(), 1);
    Move(kZoomOut, 1110);
    EXPECT_TRUE(button->IsPressed());
    EXPECT_EQ(Zoom(), 2);
    Move(kZoomOut, 1359);
    EXPECT_EQ(Zoom(), 2);
    Move(kZoomOut, 1360);
    EXPECT_EQ(Zoom(), 3);
    // A move without the button is a release.
    Move(kZoomOut, 1700, 0);
    EXPECT_FALSE(button->IsPressed());
    Move(kZoomOut, 2000);
    EXPECT_EQ(Zoom(), 3);
}

TEST_F(Controls, ZoomButtonWheelAndKeysStepTheZoom) {
    editor.SetZoom(4);
    Wheel(kZoomOut, 1, 1000);  // towards the shorter zoom
    EXPECT_EQ(Zoom(), 3);
    Wheel(kZoomOut, -1, 1000);
    EXPECT_EQ(Zoom(), 4);
    auto* out = Find<sreverb::ZSReverbZoomButton>(sreverb::kTagZoomOut);
    EXPECT_TRUE(out->OnMouseWheel(&event, {5, 5}, 0, 1000));  // not positive: the longer zoom
    EXPECT_EQ(Zoom(), 5);
    EXPECT_TRUE(out->OnMouseWheel(&event, {5, 5}, -1, 1000));
    EXPECT_EQ(Zoom(), 6);
    editor.SetZoom(4);
    auto* button = Find<sreverb::ZSReverbZoomButton>(sreverb::kTagZoomIn);
    const struct {
        int32_t key;
        int32_t zoom;
    } keys[] = {{10, 5}, {18, 6}, {11, 5}, {16, 4}, {65, 4}};
    for (const auto& k : keys) {
        EXPECT_TRUE(button->OnKeyDown(&event, 0, 0, k.key, 1000)) << k.key;
        EXPECT_EQ(Zoom(), k.zoom) << k.key;
    }
}

TEST_F(Controls, ZoomMenuWheelUpPicksTheShorterZoomAndKeysStep) {
    editor.SetZoom(4);
    EXPECT_TRUE(Wheel(kZoomMenu, 1, 1000));
    EXPECT_EQ(Zoom(), 3);
    auto* menu = Find<sreverb::ZSReverbMatrixMenu>(sreverb::kTagZoomMenu);
    EXPECT_EQ(menu->GetSelectedIndex(), 3);
    EXPECT_TRUE(menu->OnKeyDown(&event, 0, 0, 10, 1000));
    EXPECT_EQ(Zoom(), 4);
    EXPECT_TRUE(menu->OnKeyDown(&event, 0, 0, 18, 1000));
    EXPECT_EQ(Zoom(), 5);
    EXPECT_TRUE(menu->OnKeyDown(&event, 0, 0, 16, 1000));
    EXPECT_EQ(Zoom(), 4);
    EXPECT_TRUE(menu->OnKeyDown(&event, 0, 0, 11, 1000));
    EXPECT_EQ(Zoom(), 3);
    EXPECT_FALSE(menu->OnKeyDown(&event, 0, 0, 65, 1000));
    editor.SetZoom(0);
    EXPECT_FALSE(menu->OnKeyDown(&event, 0, 0, 11, 1000));  // nothing shorter than 500 ms
    EXPECT_EQ(Zoom(), 0);
}

TEST_F(Controls, ParameterBoxWheelOnlyOpensTowardsTheUser) {
    editor.SetParameterBoxOpen(false);
    EXPECT_EQ(Box().GetState(), ZSReverbParaBox::kClosed);
    EXPECT_FALSE(FieldsVisible());
    Wheel(kDial, 1, 1000);
    EXPECT_EQ(Box().GetState(), ZSReverbParaBox::kClosed);
    Wheel(kDial, -1, 1000);
    EXPECT_EQ(Box().GetState(), ZSReverbParaBox::kOpening);
    Wheel(kDial, 1, 1000);
    EXPECT_EQ(Box().GetState(), ZSReverbParaBox::kClosing);
    // A zero step closes nothing.
    editor.SetParameterBoxOpen(true);
    EXPECT_FALSE(Box().OnMouseWheel(&event, kDial, 0, 1000));
    EXPECT_EQ(Box().GetState(), ZSReverbParaBox::kOpen);
}

// Closed from open, the box slides from 89 (height 92 - 3) by odd offsets; turned round at
// 87 it is open again at 89 exactly.
TEST_F(Controls, ParameterBoxTurnedRoundEndsOpenAtItsHeight) {
    Down(kDial, 1000);
    EXPECT_EQ(Box().GetState(), ZSReverbParaBox::kClosing);
    EXPECT_EQ(Box().GetSlideOffset(), 89);
    Idle(1016);
    EXPECT_EQ(Box().GetSlideOffset(), 87);
    Down(kDial, 1020);
    EXPECT_EQ(Box().GetState(), ZSReverbParaBox::kOpening);
    Idle(1032);
    EXPECT_EQ(Box().GetState(), ZSReverbParaBox::kOpen);
    EXPECT_EQ(Box().GetSlideOffset(), 89);
    EXPECT_TRUE(FieldsVisible());

    // A box as made (open, offset 0) folds from its full height as well.
    ZSReverbParaBox fresh(&editor, {0, 0, 530, 450}, -2);
    fresh.SetBoxPictures({215, 25, 511, 117}, nullptr, nullptr, nullptr);
    fresh.OnDialClick();
    EXPECT_EQ(fresh.GetState(), ZSReverbParaBox::kClosing);
    EXPECT_EQ(fresh.GetSlideOffset(), 89);
}

// A step every idle pass more than 15 ms after the last one; a click while opening turns it
// round from where it is; the fields show once the box is fully open.
TEST_F(Controls, ParameterBoxSlidesAndADialClickReversesIt) {
    editor.SetParameterBoxOpen(false);
    EXPECT_FALSE(Down(kDial, 1000));  // the dial does not keep the mouse
    Up(kDial, 1000);
    EXPECT_EQ(Box().GetState(), ZSReverbParaBox::kOpening);
    EXPECT_EQ(Box().GetSlideOffset(), 0);
    Idle(1015);
    EXPECT_EQ(Box().GetSlideOffset(), 2);
    Idle(1030);
    EXPECT_EQ(Box().GetSlideOffset(), 2);
    Idle(1031);
    EXPECT_EQ(Box().GetSlideOffset(), 4);
    EXPECT_FALSE(FieldsVisible());

    Down(kDial, 1040);
    Up(kDial, 1040);
    EXPECT_EQ(Box().GetState(), ZSReverbParaBox::kClosing);
    EXPECT_EQ(Box().GetSlideOffset(), 4);
    Idle(1050);
    EXPECT_EQ(Box().GetSlideOffset(), 2);
    Idle(1066);
    EXPECT_EQ(Box().GetState(), ZSReverbParaBox::kClosed);
    EXPECT_FALSE(FieldsVisible());

    Down(kDial, 1100);
    Up(kDial, 1100);
    uint32_t t = 1100;
    for (int32_t step = 1; step <= 44; ++step) Idle(t += 16);
    EXPECT_EQ(Box().GetSlideOffset(), 88);
    EXPECT_EQ(Box().GetState(), ZSReverbParaBox::kOpening);
    EXPECT_FALSE(FieldsVisible());
    Idle(t += 16);
    EXPECT_EQ(Box().GetState(), ZSReverbParaBox::kOpen);
    EXPECT_EQ(Box().GetSlideOffset(), 89);  // box height 92 - 3
    EXPECT_TRUE(FieldsVisible());
}

// Plate, 10 pixels down: dial frame (10 / 2) mod 2 = 1 at 2 x 46 + 23; the moving picture
// 10 rows high from row 92 - 10 - 3 = 79 of the Plate look (184).
TEST_F(Controls, SlidingBoxDrawsTheDialFrameAndThePictureOutOfTheBar) {
    editor.SetParameterBoxOpen(false);
    Down(kDial, 1000);
    uint32_t t = 1000;
    for (int32_t step = 0; step < 5; ++step) Idle(t += 16);
    ASSERT_EQ(Box().GetSlideOffset(), 10);
    const auto log = DrawLog(Box());
    EXPECT_EQ(Lines(log, "DrawBitmap"),
              (std::vector<std::string>{"DrawBitmap 513 2 528 25 0 115", "DrawBitmap 215 2 511 25 0 46",
                                        "DrawBitmap 215 25 511 35 0 263"}));
    editor.SetParameterBoxOpen(false);
    EXPECT_TRUE(Lines(DrawLog(Box()), "DrawBitmap").empty());
}

TEST_F(Controls, AboutPictureWithoutTitleDrawsItsBackgroundOnly) {
    std::unique_ptr<sreverb::ZSReverbAboutPicture> picture(sreverb::ZSReverbAboutPicture::Create(
        &editor, {0, 0, 530, 450}, 1004, editor.GetBitmap("tolm_bak_vr.png"), {0, 0}));
    picture->SetSecondText("second");
    screen.ClearLog();
    picture->DrawEnabled(&canvas, 1000);
    EXPECT_EQ(screen.GetLog(), std::vector<std::string>{"DrawBitmap 0 0 530 450 0 0"});

    auto* about = Find<sreverb::ZSReverbAboutPicture>(sreverb::kTagAboutPicture);
    ASSERT_NE(about, nullptr);
    EXPECT_STREQ(about->GetTitle(), "Sorvo Ver 1.2.2");
    screen.ClearLog();
    about->DrawEnabled(&canvas, 1000);
    const std::string second = about->GetSecondText();
    EXPECT_FALSE(second.empty());
    EXPECT_EQ(screen.GetLog(), (std::vector<std::string>{"DrawBitmap 0 0 530 450 0 0", "SetFont Arial 10 0",
                                                         "SetColor 255 255 255 255",
                                                         "DrawText Sorvo Ver 1.2.2 20 410 180 421 17",
                                                         "DrawText " + second + " 20 424 640 435 17"}));
}

// Texts longer than their buffers (254 and 255 bytes) are cut before the character that does
// not fit whole, never inside it.
TEST_F(Controls, AboutTextsAreCutOnACharacterBoundary) {
    std::unique_ptr<sreverb::ZSReverbAboutPicture> picture(
        sreverb::ZSReverbAboutPicture::Create(&editor, {10, 20, 530, 450}, 1004, nullptr, {0, 0}));
    const std::string e = "\xC3\xA9";  // é
    picture->SetTitle((std::string(253, 'a') + e).c_str());
    EXPECT_EQ(std::string(picture->GetTitle()), std::string(253, 'a'));
    picture->SetTitle((std::string(252, 'a') + e).c_str());
    EXPECT_EQ(std::string(picture->GetTitle()), std::string(252, 'a') + e);
    picture->SetSecondText((std::string(254, 'b') + e + "c").c_str());
    EXPECT_EQ(std::string(picture->GetSecondText()), std::string(254, 'b'));
    // Rectangles are moved by the picture's corner.
    picture->SetTitleRect({20, 410, 180, 421});
    EXPECT_EQ(picture->GetTitleRect().left, 30);
    EXPECT_EQ(picture->GetTitleRect().top, 430);
    EXPECT_EQ(picture->GetTitleRect().right, 190);
    EXPECT_EQ(picture->GetTitleRect().bottom, 441);
    picture->SetSecondRect({20, 424, 640, 435});
    EXPECT_EQ(picture->GetSecondRect().left, 30);
    EXPECT_EQ(picture->GetSecondRect().top, 444);
    EXPECT_EQ(picture->GetSecondRect().right, 650);
    EXPECT_EQ(picture->GetSecondRect().bottom, 455);
}

}  // namespace
}  // namespace reverbguitest
