// The highlight of the edit dials, the drive dial and the Morph knob's glide and looks, in a
// headless editor.
#include <gtest/gtest.h>

#include <algorithm>

#include "chstrip_gui_timing.h"
#include "strip_gui_fixture.h"
#include "zdgm_editdial.h"
#include "zdgm_messages.h"

namespace chguitest {
namespace {

// Drive dial {200, 100, 240, 140} on tag 2; Morph knob {10, 10, 70, 70} on tag 1 with columns
// normal 0, highlighted 1, modified 2.
class DialTest : public StripGuiTest {
protected:
    // The builder fills drive and morph when it runs, so both pointers stay null until then. The
    // recorder is cleared last, so that each test can compare the complete list of codes from its
    // own actions.
    void SetUp() override {
        editor.build = [this](wmqtest::TestEditor& e) {
            ZBitmap* back = e.GetBitmap(kBack);
            drive = Add(ZDGM_DriveDial::Create(&e, {200, 100, 240, 140}, 2, e.GetBitmap(kKnob), back, kFrames, 40,
                                               kZDialClockwise, 30, 330, 20, 20, 0, 1, 2));
            morph = Add(ZDGM_MorphDial::Create(&e, {10, 10, 70, 70}, 1, e.GetBitmap(kMorph), back, kFrames, 60,
                                               kZDialClockwise, 30, 330, 30, 30, 0, 1, 2, {0, 0, 60, 60},
                                               {0, 0, 60, 60}));
        };
        Open();
        recorder.Clear();
    }

    ZDGM_DriveDial* drive = nullptr;
    ZDGM_MorphDial* morph = nullptr;
    wmqtest::Screen screen{400, 300};
};

TEST_F(DialTest, CreatorsSetUpColumnsFilmAndBackground) {
    EXPECT_EQ(drive->GetAnimInfo().offset, (ZPoint{0, 0}));
    EXPECT_EQ(drive->GetDisabledAnimInfo().offset, (ZPoint{80, 0}));  // disabled column 2 x 40
    // The offset equals the dial's own top left corner, so the background is taken from the spot
    // on the panel that the dial covers.
    EXPECT_EQ(drive->GetBackInfo().offset, (ZPoint{200, 100}));
    EXPECT_EQ(drive->GetHighlightTimeout(), 2000);
    EXPECT_EQ(morph->GetHitRect(), (ZRect{10, 10, 70, 70}));
    drive->ShowHighlight(true, true);
    // Highlighted column 1 x frame width 40.
    EXPECT_EQ(drive->GetAnimInfo().offset, (ZPoint{40, 0}));
    drive->ShowHighlight(false, false);
    EXPECT_EQ(drive->GetAnimInfo().offset, (ZPoint{0, 0}));
}

// The drag at 1500 is the last activity, so the highlight ends at 1500 + 2000 = 3500 and 3499 is
// still one step short. The release at 1600 does not restart the time, or the highlight would last
// until 3600.
TEST_F(DialTest, DriveHighlightEnds2000MsAfterTheLastActivity) {
    EXPECT_TRUE(Press({220, 120}, 1000));
    EXPECT_TRUE(drive->IsHighlighted());
    ASSERT_EQ(recorder.Codes(), (std::vector<int32_t>{chstrip::gui::kMessageHighlightOn}));
    EXPECT_EQ(recorder.notes[0].from, drive);
    Drag({220, 110}, 1500);
    Release({220, 110}, 1600);  // the highlight stays after the release
    IdleAt(3499);
    EXPECT_TRUE(drive->IsHighlighted());
    IdleAt(3500);
    EXPECT_FALSE(drive->IsHighlighted());
    EXPECT_EQ(recorder.Codes(), (std::vector<int32_t>{1, 0}));
    // Ending the highlight also sets the activity time back to 0.
    EXPECT_EQ(drive->GetLastActivity(), 0u);
}

TEST_F(DialTest, WheelAndStepKeysBeginTheHighlightOnceAndBeginHighlightReportsEveryTime) {
    IdleAt(900, {220, 120});
    EXPECT_TRUE(Wheel({220, 120}, 1, 1000));
    // A wheel step on a lit dial sends no second message.
    EXPECT_TRUE(Wheel({220, 120}, 1, 1100));
    EXPECT_EQ(recorder.Codes(), (std::vector<int32_t>{1}));
    editor.SetFocusPane(drive);
    EXPECT_TRUE(Key(kZKeyPageUp, 1200));
    EXPECT_FALSE(Key(kZKeyLeft, 1300));  // no step key: no activity
    EXPECT_EQ(drive->GetLastActivity(), 1200u);
    drive->BeginHighlight(1400);
    drive->BeginHighlight(1500);
    EXPECT_EQ(recorder.Codes(), (std::vector<int32_t>{1, 1, 1}));
    // With false the highlight ends without a message: the list still holds three ones, with no 0
    // for the off code.
    drive->EndHighlightIfActive(false);
    drive->EndHighlightIfActive(true);  // no longer active: nothing
    EXPECT_EQ(recorder.Codes(), (std::vector<int32_t>{1, 1, 1}));
}

TEST_F(DialTest, ADisabledDialLosesItsHighlightAtTheNextIdleStep) {
    drive->BeginHighlight(1000);
    drive->SetEnabled(false);
    // Only 10 ms have passed, far less than the timeout of 2000, so it is the disabling that ends
    // the highlight here.
    IdleAt(1010);
    EXPECT_FALSE(drive->IsHighlighted());
    EXPECT_EQ(recorder.Codes(), (std::vector<int32_t>{1, 0}));
}

TEST_F(DialTest, TheTimeoutFollowsTheTimeScale) {
    // The time scale outlives this test, so the destructor puts back 100 on leaving the scope.
    // Without it later tests in the same process would run with short timeouts.
    struct Restore {
        ~Restore() { chstrip::gui::SetTimeScalePercent(100); }
    } restore;
    chstrip::gui::SetTimeScalePercent(10);
    ZDGM_DriveDial scaled(&editor, {0, 0, 40, 40}, 5);
    // 2000 x 10 / 100 = 200.
    EXPECT_EQ(scaled.GetHighlightTimeout(), 200);
}

TEST_F(DialTest, MorphGlidesASixthOfTheWayPerRedrawAndAtLeastOneFrame) {
    SetParam(1, 0.0f);
    editor.DrawAll(&screen.canvas, 1000);  // the first draw shows the value's frame at once
    EXPECT_EQ(FrameAt(screen, 40, 40), 0);
    SetParam(1, 0.6f);  // frame 60
    // Each redraw shows (60 + 5 x shown) / 6, rounded to the nearest frame: 0 gives 10, then 110 /
    // 6 = 18.33 gives 18. From 58 the result 58.33 would round back to 58 and the glide would
    // stall, so the minimum step of one frame leads to 59 and 60.
    const int32_t expected[] = {10, 18, 25, 31, 36, 40, 43, 46, 48, 50, 52, 53, 54, 55, 56, 57, 58, 59, 60, 60};
    for (int32_t frame : expected) {
        IdleAt(1010);  // keeps the dial dirty while it glides
        editor.DrawAll(&screen.canvas, 1010);
        EXPECT_EQ(morph->GetShownFrame(), frame);
        EXPECT_EQ(FrameAt(screen, 40, 40), frame);
    }
    IdleAt(1020);
    // Once the value's frame is reached, the idle step no longer asks for a redraw.
    EXPECT_FALSE(morph->IsDirty());
    // Back down: (0 + 5 x 60) / 6 = 50.
    SetParam(1, 0.0f);
    editor.DrawAll(&screen.canvas, 1030);
    EXPECT_EQ(morph->GetShownFrame(), 50);
}

TEST_F(DialTest, MorphGlidesAThirdOfTheWayWhileDragged) {
    SetParam(1, 0.0f);
    editor.DrawAll(&screen.canvas, 1000);
    Press({40, 40}, 1000);
    Drag({41, 40}, 1010);  // moved: one step up to 0.01, frame 1
    EXPECT_EQ(recorder.values.size(), 1u);
    SetParam(1, 0.6f);
    // Nothing was drawn since the drag, so the glide still starts from frame 0.
    editor.DrawAll(&screen.canvas, 1020);
    EXPECT_EQ(morph->GetShownFrame(), 20);  // (60 + 2 x 0) / 3
    Release({41, 40}, 1030);
    editor.DrawAll(&screen.canvas, 1040);
    EXPECT_EQ(morph->GetShownFrame(), 27);  // (60 + 5 x 20) / 6 = 26.67
}

TEST_F(DialTest, MorphRedrawsOnlyItsTwoRegions) {
    // Regions are relative to the dial, whose corner is at 10, 10: this one becomes 15 15 65 65 on
    // the screen and the second 10 60 70 70.
    morph->SetKnobRegion({5, 5, 55, 55});
    morph->SetSecondRegion({0, 50, 60, 60});
    screen.imp.ClearLog();
    editor.DrawAll(&screen.canvas, 1000);
    const auto& log = screen.imp.GetLog();
    auto at = std::find(log.begin(), log.end(), "SetClipRect 15 15 65 65");
    ASSERT_NE(at, log.end());
    // Each search starts at the previous match, which also checks the order: knob region, second
    // region, then the clip reset.
    at = std::find(at, log.end(), "SetClipRect 10 60 70 70");
    ASSERT_NE(at, log.end());
    EXPECT_NE(std::find(at, log.end(), "ResetClip"), log.end());
}

TEST_F(DialTest, ModifiedLookShowsAtOnceOnAHighlightedKnobAndLeavesAtTheNextValueChange) {
    morph->ShowHighlight(true, true);
    EXPECT_EQ(morph->GetAnimInfo().offset, (ZPoint{60, 0}));
    morph->SetMorphModified(true);
    EXPECT_EQ(morph->GetAnimInfo().offset, (ZPoint{120, 0}));  // modified column 2, highlight look cleared
    EXPECT_TRUE(morph->IsDirty());
    screen.imp.ClearLog();
    editor.DrawAll(&screen.canvas, 1000);
    const auto& log = screen.imp.GetLog();
    // Frame 20 (value 0.2) of the modified column.
    EXPECT_NE(std::find(log.begin(), log.end(), "DrawBitmap 10 10 70 70 120 1200"), log.end());

    morph->SetValue(0.2f);  // the same value: nothing changes
    EXPECT_TRUE(morph->IsMorphModified());
    SetParam(1, 0.5f);
    EXPECT_FALSE(morph->IsMorphModified());
    EXPECT_EQ(morph->GetAnimInfo().offset, (ZPoint{0, 0}));

    // A highlighted look survives the refresh.
    morph->ShowHighlight(true, false);
    morph->SetMorphModified(true);
    // Needed again because SetMorphModified cleared the highlight look. The value change then
    // returns to column 1, not to column 0 as above.
    morph->ShowHighlight(true, false);
    SetParam(1, 0.6f);
    EXPECT_FALSE(morph->IsMorphModified());
    EXPECT_EQ(morph->GetAnimInfo().offset, (ZPoint{60, 0}));
}

}  // namespace
}  // namespace chguitest
