// The about overlay: composed once into its own image and then copied until it is shown
// again or its rect or scale changes; its lines over a faint copy of what lies beneath, the
// version line's rect, and its mouse and wheel.
#include <algorithm>
#include <string>

#include "controls/zaboutdisp.h"
#include "editor_fixture.h"
#include "gui/zbitmap.h"

namespace {

using namespace wmqtest;

class AboutDisp : public EditorTest {
protected:
    AboutDisp() {
        // A 2 x 2 bitmap: one white pixel, the rest the transparent magenta.
        wrapper.RegisterBitmap("about.png", 2, 2,
                               {255, 255, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255});
        editor.build = [this](TestEditor& e) {
            about = new ZAboutDisp(&e, {20, 10, 180, 90}, 2, e.GetBitmap("about.png"), 10, 40, 10, 60, false);
            about->SetVersionText("1.1.2.1");
            e.AddControl(about);
        };
        Open();
        editor.SetSize(200, 100);
        screen.imp.Fill({200, 0, 0, 255});
    }
    int32_t TextDraws() {
        const auto& log = screen.imp.GetLog();
        return int32_t(std::count_if(log.begin(), log.end(),
                                     [](const std::string& line) { return line.rfind("DrawText", 0) == 0; }));
    }
    void Paint(uint32_t time) { editor.DrawAll(&screen.canvas, time); }

    Screen screen{200, 100};
    ZAboutDisp* about = nullptr;
};

TEST_F(AboutDisp, ComposedOnceThenCopiedUntilShownAgainOrMoved) {
    EXPECT_EQ(about->GetTextRect(10, 40, "x"), (ZRect{}));  // no image yet
    Paint(1000);
    Paint(1010);
    Paint(1020);
    EXPECT_EQ(TextDraws(), 1);
    about->Hide();
    about->Show();
    Paint(1030);
    EXPECT_EQ(TextDraws(), 2);
    about->SetRect({20, 10, 180, 90});  // the same rect keeps the image
    Paint(1040);
    EXPECT_EQ(TextDraws(), 2);
    about->SetRect({20, 10, 180, 80});
    Paint(1050);
    Paint(1060);
    EXPECT_EQ(TextDraws(), 3);
    screen.canvas.SetScale(2.0f, 2.0f);
    Paint(1070);
    EXPECT_EQ(TextDraws(), 4);
}

TEST_F(AboutDisp, DarkLinesOverAFaintCopyOfWhatLiesBeneath) {
    Paint(1000);
    // Rows 0, 2, ... black and rows 1, 3, ... (51, 51, 51), each under red (200, 0, 0) at
    // alpha 40: 200 x 40 / 255 = 31.4 and 51 + (200 - 51) x 40 / 255 = 74.4.
    const ZRgba even = screen.At(100, 10 + 20);
    const ZRgba odd = screen.At(100, 10 + 21);
    EXPECT_NEAR(even.r, 31, 1);
    EXPECT_NEAR(even.g, 0, 1);
    EXPECT_NEAR(odd.r, 74, 1);
    EXPECT_NEAR(odd.g, 43, 1);
    EXPECT_EQ(screen.At(100, 5).r, 200);  // outside the overlay
    // The bitmap at the overlay's corner, its magenta left out.
    EXPECT_TRUE(Is(screen.At(20, 10), {255, 255, 255}));
    EXPECT_NEAR(screen.At(21, 10).r, 31, 1);
}

TEST_F(AboutDisp, TheVersionLineSitsAtTheFirstPosition) {
    Paint(1000);
    // Font index 1 is 14 pixels high; 15 characters of 7 pixels.
    EXPECT_EQ(about->GetTextRect(30, 50, "Version 1.1.2.1"), (ZRect{30, 50, 135, 70}));
    const auto& log = screen.imp.GetLog();
    const auto text =
        std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("DrawText", 0) == 0; });
    ASSERT_NE(text, log.end());
    EXPECT_NE(text->find("Version 1.1.2.1"), std::string::npos) << *text;
    EXPECT_NE(text->find("10 40 115 60"), std::string::npos) << *text;

    ZAboutDisp centred(&editor, {0, 0, 100, 100}, 3, nullptr, 50, 0, 0, 0, true);
    Screen other(100, 100);
    centred.DrawEnabled(&other.canvas, 0);
    // 5 characters: 35 wide, half of it 17 (toward zero).
    EXPECT_EQ(centred.GetTextRect(50, 4, "abcde"), (ZRect{33, 4, 68, 24}));
}

TEST_F(AboutDisp, APressNotifiesWithoutCaptureAndTheWheelIsSwallowed) {
    EXPECT_FALSE(Down({100, 50}));
    ASSERT_EQ(wrapper.edits.size(), 1u);
    EXPECT_EQ(wrapper.edits[0].index, 2);
    EXPECT_FLOAT_EQ(wrapper.edits[0].value, 1.0f);
    EXPECT_EQ(editor.GetCapturePane(), nullptr);
    EXPECT_TRUE(about->OnMouseWheel(&event, {100, 50}, 1, 1000));
    EXPECT_EQ(wrapper.edits.size(), 1u);
}

}  // namespace
