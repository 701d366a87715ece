// Pictures and meters: the frame each value shows (read back from the art's frame codes at
// the cell centre) and clicks passing through to the pane below.
#include <cmath>
#include <limits>

#include "controls/zpicture.h"
#include "controls/zvumeter.h"
#include "editor_fixture.h"
#include "film_strip.h"
#include "xh/art/frame_code.h"

namespace {

using namespace wmqtest;

class Pictures : public EditorTest {
protected:
    Pictures() {
        RegisterFilmStrip(wrapper, "meter37.png", 5, 71, 37);
        RegisterFilmStrip(wrapper, "strip4.png", 19, 20, 4);
        Open();
        editor.SetSize(100, 100);  // the root view fits no children yet
    }
    // The frame whose code is at the centre of rect on the screen.
    int FrameAt(const ZRect& rect) {
        const ZRgba c = screen.At((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        return xh::art::frameOfCode({c.r, c.g, c.b});
    }
    Screen screen{100, 100};
};

TEST_F(Pictures, MeterFrameIsValueTimesFramesTruncatedAndLimited) {
    // 37 frames of 71 pixels.
    ZBitmap* strip = editor.GetBitmap("meter37.png");
    ASSERT_NE(strip, nullptr);
    const ZRect rect{0, 0, 5, 71};
    std::unique_ptr<ZAnimVuMeter> meter(ZAnimVuMeter::Create(&editor, rect, 0, strip, 37, 71, {0, 0}));
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        int frame;
    } cases[] = {
        {0.0f, 0},
        {0.027f, 0},      // 0.027 x 37 = 0.999: just below 1/37
        {0.0271f, 1},     // 1.0027
        {0.5f, 18},       // 18.5
        {1.0f, 36},       // 37 limited to the last frame
        {3.0f, 36},
        {-0.5f, 0},
        {std::nanf(""), 0},
        {inf, 36},
        {-inf, 0},
    };
    for (const auto& c : cases) {
        meter->SetValue(c.value);
        meter->Draw(&screen.canvas, 0);
        EXPECT_EQ(FrameAt(rect), c.frame) << c.value;
    }
}

TEST_F(Pictures, AnimPictureShowsTheStepIndex) {
    // 4 frames of 20 pixels; step 1/4.
    ZBitmap* strip = editor.GetBitmap("strip4.png");
    ASSERT_NE(strip, nullptr);
    const ZRect rect{0, 0, 19, 20};
    std::unique_ptr<ZAnimPicture> picture(ZAnimPicture::Create(&editor, rect, 1, strip, 4, 20, {0, 0}));
    picture->SetStep(0.25f);
    const float values[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    const int frames[] = {0, 1, 2, 3, 3};
    for (int i = 0; i < 5; ++i) {
        picture->SetValue(values[i]);
        picture->Draw(&screen.canvas, 0);
        EXPECT_EQ(FrameAt(rect), frames[i]) << values[i];
    }

    // Disabled with no disabled strip: only the disabled background.
    picture->SetDisabledBackColor({10, 20, 30});
    picture->SetEnabled(false);
    picture->Draw(&screen.canvas, 0);
    EXPECT_TRUE(Is(screen.At(9, 10), {10, 20, 30}));
}

TEST_F(Pictures, BitmapPictureDrawsItsBackgroundAndDisabledBackground) {
    std::unique_ptr<ZBitmapPicture> picture(
        ZBitmapPicture::Create(&editor, {10, 10, 20, 20}, kZNoTag, editor.GetBitmap("strip4.png"), {0, 20}));
    picture->Draw(&screen.canvas, 0);
    EXPECT_EQ(FrameAt({10, 10, 20, 20}), 1);  // offset 20 is frame 1's cell
    picture->SetDisabledBackColor({1, 2, 3});
    picture->SetEnabled(false);
    picture->Draw(&screen.canvas, 0);
    EXPECT_TRUE(Is(screen.At(15, 15), {1, 2, 3}));
}

TEST_F(Pictures, ClicksPassThroughToThePaneBelow) {
    auto* below = new ProbePane(&editor, {0, 0, 50, 50}, "below", &log);
    editor.AddPaneToView(editor.GetRootView(), below);
    auto* picture = new ZAnimPicture(&editor, {0, 0, 20, 20}, 0);
    auto* meter = new ZAnimVuMeter(&editor, {20, 0, 40, 20}, 0);
    EXPECT_FALSE(picture->IsMouseEnabled());
    EXPECT_FALSE(meter->IsMouseEnabled());
    editor.AddControl(picture);
    editor.AddVuMeter(meter);
    Down({5, 5});
    Up({5, 5});
    Down({25, 5});
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "below down 5 5 1");
    EXPECT_EQ(log.back(), "below down 25 5 1");
}

}  // namespace
