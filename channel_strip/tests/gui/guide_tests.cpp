// The small knob and its guide dial in a headless editor: opening by press, wheel and keys,
// the centre circle, the growth animation, closing rules and the drawn frames.
#include <gtest/gtest.h>

#include <algorithm>

#include "strip_gui_fixture.h"
#include "zdgm_fonttextedit.h"
#include "zdgm_guidedial.h"
#include "zdgm_messages.h"

namespace chguitest {
namespace {

using Guide = ZDGM_GuideUpperDial;

// Knob K = {100, 100, 140, 140}, guide G = {80, 80, 160, 160} (dx = dy = 20), centre zone
// Z = {112, 112, 128, 128}: a circle of radius 8 around (120, 120).
class GuideTest : public StripGuiTest {
protected:
    void SetUp() override {
        editor.build = [this](wmqtest::TestEditor& e) {
            ZBitmap* back = e.GetBitmap(kBack);
            knob = Add(ZDGM_GuideLowerDial::Create(&e, {100, 100, 140, 140}, 0, e.GetBitmap(kKnob), back, kFrames,
                                                   40, kZDialClockwise, 30, 330, 20, 20, 0, 1, 2));
            valueText = Add(ZDGM_FontTextEdit::Create(&e, {100, 150, 140, 161}, 0, e.GetBitmap(kGlyphs),
                                                      kGlyphChars, 5, 11, 2, {0, 0}, 3, 0, 1, 2));
            guideText = Add(ZDGM_FontTextEdit::Create(&e, {100, 162, 140, 173}, 0, e.GetBitmap(kGlyphs),
                                                      kGlyphChars, 5, 11, 2, {0, 0}, 0, 0, 1, 2));
            guide = Add(Guide::Create(&e, {100, 100}, {40, 40}, {80, 80}, 0, e.GetBitmap(kGuide), kFrames, 80,
                                      kZDialClockwise, 30, 330, 40, 40));
            guide->Hide();
            guideText->Hide();
            knob->SetGuideDial(guide);
            guide->SetKnob(knob);
            guide->SetValueTexts(valueText, guideText);
        };
        Open();
        recorder.Clear();
    }

    // Idle steps with the mouse over the knob's centre unless said otherwise.
    void IdleAt(uint32_t t, ZPoint p = {120, 120}) { StripGuiTest::IdleAt(t, p); }
    // Idle steps every 10 ms from `from` to `to`, both included.
    void IdleEvery10(uint32_t from, uint32_t to, ZPoint p = {120, 120}) {
        for (uint32_t t = from; t <= to; t += 10) IdleAt(t, p);
    }
    float Value() { return knob->GetValue(); }

    ZDGM_GuideLowerDial* knob = nullptr;
    Guide* guide = nullptr;
    ZDGM_FontTextEdit* valueText = nullptr;
    ZDGM_FontTextEdit* guideText = nullptr;
};

TEST_F(GuideTest, GeometryFromPositionAndSizes) {
    EXPECT_EQ(guide->GetKnobRect(), (ZRect{100, 100, 140, 140}));
    EXPECT_EQ(guide->GetGuideRect(), (ZRect{80, 80, 160, 160}));
    EXPECT_EQ(guide->GetCentreZone(), (ZRect{112, 112, 128, 128}));
    EXPECT_EQ(guide->GetRect(), guide->GetKnobRect());
    EXPECT_FALSE(guide->IsEnabled());
    // Odd differences: dx = (45 - 40) / 2 = 2, G = {98, 97, 143, 147}; Z shrinks by 4 x 4 and 4 x 5.
    guide->SetGeometry({100, 100}, {40, 40}, {45, 50});
    EXPECT_EQ(guide->GetGuideRect(), (ZRect{98, 95, 143, 145}));
    EXPECT_EQ(guide->GetCentreZone(), (ZRect{114, 115, 127, 125}));
}

TEST_F(GuideTest, IsInCircleUsesTheRectWidthAsDiameter) {
    const ZRect r{100, 100, 140, 140};  // centre (120, 120), radius 20
    EXPECT_TRUE(guide->IsInCircle(r, {120, 100}));
    EXPECT_TRUE(guide->IsInCircle(r, {134, 134}));   // 14^2 + 14^2 = 392 <= 400
    EXPECT_FALSE(guide->IsInCircle(r, {135, 135}));  // 450 > 400
    EXPECT_FALSE(guide->IsInCircle(r, {100, 100}));
}

TEST_F(GuideTest, PressOpensWithoutChangingTheValueAndTheCentreCircleDoesNotTurn) {
    const float before = Value();
    EXPECT_TRUE(Press({120, 120}, 1000));
    EXPECT_EQ(guide->GetState(), Guide::kOpening);
    EXPECT_EQ(guide->GetReason(), Guide::kByMouse);
    EXPECT_TRUE(guide->IsVisible());
    EXPECT_TRUE(guide->IsEnabled());
    EXPECT_FALSE(valueText->IsTextShown());
    EXPECT_TRUE(guideText->IsVisible());
    ASSERT_EQ(recorder.Codes(), (std::vector<int32_t>{chstrip::gui::kMessageHighlightOn}));
    EXPECT_EQ(recorder.notes[0].from, guide);

    EXPECT_TRUE(Drag({123, 120}, 1010));  // 3 pixels inside the centre circle
    EXPECT_TRUE(Drag({120, 127}, 1020));
    EXPECT_TRUE(guide->IsPressPending());
    EXPECT_TRUE(wrapper.edits.empty());
    EXPECT_EQ(Value(), before);

    EXPECT_TRUE(Drag({130, 120}, 1030));  // the first point outside starts the turn there
    EXPECT_FALSE(guide->IsPressPending());
    EXPECT_TRUE(wrapper.edits.empty());
    EXPECT_TRUE(Drag({130, 110}, 1040));  // 10 pixels up: ten steps of 0.01
    ASSERT_EQ(wrapper.edits.size(), 1u);
    EXPECT_NEAR(wrapper.edits[0].value, before + 0.1f, 1e-6f);
    EXPECT_NEAR(Value(), before + 0.1f, 1e-6f);
}

TEST_F(GuideTest, GrowsTenPixelsPerSideIn100MsAndReachesGIn200Ms) {
    Press({120, 120}, 1000);
    IdleAt(1010);  // the first step starts the animation
    EXPECT_EQ(guide->GetRect(), (ZRect{100, 100, 140, 140}));
    IdleAt(1110);
    EXPECT_EQ(guide->GetRect(), (ZRect{90, 90, 150, 150}));
    IdleAt(1160);  // int(150 / 200 x 20 + 0.5) = 15
    EXPECT_EQ(guide->GetRect(), (ZRect{85, 85, 155, 155}));
    IdleAt(1210);
    EXPECT_EQ(guide->GetRect(), (ZRect{80, 80, 160, 160}));
    EXPECT_EQ(guide->GetState(), Guide::kOpening);
    IdleAt(1220);
    EXPECT_EQ(guide->GetState(), Guide::kOpen);
}

TEST_F(GuideTest, ReleaseOutsideTheCircleWhileOpeningClosesIt) {
    Press({120, 120}, 1000);
    IdleAt(1010);
    IdleAt(1060);  // c = -5: {95, 95, 145, 145}, circle radius 25 around (120, 120)
    Release({140, 140}, 1070);  // 20^2 + 20^2 = 800 > 625
    EXPECT_EQ(guide->GetState(), Guide::kClosing);
    EXPECT_EQ(recorder.Codes(), (std::vector<int32_t>{1, 0}));
    // It shrinks from where it was, not from G.
    IdleAt(1080);
    EXPECT_EQ(guide->GetRect(), (ZRect{95, 95, 145, 145}));
    IdleAt(1130);
    EXPECT_EQ(guide->GetRect(), (ZRect{100, 100, 140, 140}));
    IdleAt(1140);
    EXPECT_EQ(guide->GetState(), Guide::kClosed);
    EXPECT_FALSE(guide->IsVisible());
    EXPECT_FALSE(guide->IsEnabled());
    EXPECT_TRUE(valueText->IsTextShown());
    EXPECT_FALSE(guideText->IsVisible());
}

TEST_F(GuideTest, ReleaseOnAnOpenGuideClosesItAndItShrinksBackToK) {
    Press({120, 120}, 1000);
    IdleEvery10(1010, 1220);
    ASSERT_EQ(guide->GetState(), Guide::kOpen);
    Drag({130, 120}, 1230);
    Release({130, 120}, 1240);  // inside the circle, but the guide is open
    EXPECT_EQ(guide->GetState(), Guide::kClosing);
    IdleAt(1250);
    EXPECT_EQ(guide->GetRect(), (ZRect{80, 80, 160, 160}));
    IdleAt(1350);
    EXPECT_EQ(guide->GetRect(), (ZRect{90, 90, 150, 150}));
    IdleEvery10(1360, 1460);
    EXPECT_EQ(guide->GetState(), Guide::kClosed);
}

TEST_F(GuideTest, FirstWheelNotchOnlyOpensTheSecondStepsAndIdleClosesAfter2000Ms) {
    IdleAt(1000);  // the mouse hovers over the knob
    const float before = Value();
    EXPECT_TRUE(Wheel({120, 120}, 1, 1005));
    EXPECT_EQ(guide->GetState(), Guide::kOpening);
    EXPECT_EQ(guide->GetReason(), Guide::kByWheel);
    EXPECT_TRUE(wrapper.edits.empty());
    IdleEvery10(1010, 1230);
    ASSERT_EQ(guide->GetState(), Guide::kOpen);

    EXPECT_TRUE(Wheel({120, 120}, 1, 1300));
    ASSERT_EQ(wrapper.edits.size(), 1u);
    EXPECT_NEAR(Value(), before + 0.01f, 1e-6f);

    IdleAt(3299);
    EXPECT_EQ(guide->GetState(), Guide::kOpen);
    IdleAt(3300);
    EXPECT_EQ(guide->GetState(), Guide::kClosing);
    EXPECT_EQ(recorder.Codes(), (std::vector<int32_t>{1, 0}));
}

TEST_F(GuideTest, StepKeysOpenWithoutSteppingAndReturnClosesUnlessAButtonIsHeld) {
    Press({120, 120}, 1000);  // focus on the knob; the press opens the guide
    IdleEvery10(1010, 1220);
    ASSERT_EQ(guide->GetState(), Guide::kOpen);
    // Return while the button is still held keeps it open.
    EXPECT_FALSE(Key(kZKeyReturn, 1230));
    EXPECT_EQ(guide->GetState(), Guide::kOpen);
    Release({120, 120}, 1240);
    IdleEvery10(1250, 1470);
    ASSERT_EQ(guide->GetState(), Guide::kClosed);

    const float before = Value();
    EXPECT_TRUE(Key(kZKeyUp, 2000));  // opens only
    EXPECT_EQ(guide->GetReason(), Guide::kByKey);
    EXPECT_EQ(Value(), before);
    EXPECT_FALSE(Key(kZKeyLeft, 2005));  // not a step key: no effect on an opening guide's value
    IdleEvery10(2010, 2220);
    ASSERT_EQ(guide->GetState(), Guide::kOpen);
    EXPECT_TRUE(Key(kZKeyUp, 2230));
    EXPECT_NEAR(Value(), before + 0.01f, 1e-6f);
    EXPECT_TRUE(Key(kZKeyReturn, 2240));  // no button held
    EXPECT_EQ(guide->GetState(), Guide::kClosing);
}

TEST_F(GuideTest, HoverHitsOnlyTheCircleOfAnOpenGuide) {
    Press({120, 120}, 1000);
    IdleEvery10(1010, 1220);
    Release({120, 120}, 1230);  // open guides close on release; reopen by wheel instead
    IdleEvery10(1240, 1460);
    IdleAt(1490);
    Wheel({120, 120}, 1, 1500);
    IdleEvery10(1510, 1720);
    ASSERT_EQ(guide->GetState(), Guide::kOpen);
    EXPECT_TRUE(guide->HitTest(&event, {120, 81}, 0, 0, 1730));
    EXPECT_FALSE(guide->HitTest(&event, {81, 81}, 0, 0, 1730));         // a corner of G
    EXPECT_TRUE(guide->HitTest(&event, {81, 81}, kZButtonLeft, 0, 1730));  // any point of the rect
}

TEST_F(GuideTest, TheKnobDrawsFrame0WhileTheGuideIsNotClosedAndTheGuideIsStretched) {
    SetParam(0, 0.5f);  // frame 50
    wmqtest::Screen screen(400, 300);
    editor.DrawAll(&screen.canvas, 900);
    EXPECT_EQ(FrameAt(screen, 120, 120), 50);

    Press({120, 120}, 1000);
    IdleAt(1010);
    IdleAt(1110);  // {90, 90, 150, 150}
    screen.imp.ClearLog();
    editor.DrawAll(&screen.canvas, 1110);
    // The whole 80 x 80 guide frame 50 scaled into the current rect; the knob below shows 0.
    const auto& log = screen.imp.GetLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "DrawBitmapStretched 90 90 150 150 0 4000 80 4080"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "DrawBitmap 100 100 140 140 0 0"), log.end());
    EXPECT_EQ(FrameAt(screen, 120, 120), 50);
    EXPECT_EQ(FrameAt(screen, 95, 120), 50);
    // The knob's area is clipped to an ellipse and drawn at its natural size.
    EXPECT_NE(std::find(log.begin(), log.end(), "SetClipEllipse 100 100 140 140"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "DrawBitmap 100 100 140 140 20 4020"), log.end());
}

TEST_F(GuideTest, AnimateOutsideOpeningAndClosingIsReported) {
    wmqtest::AssertCapture capture;
    guide->Animate(5000);
    ASSERT_EQ(wmqtest::AssertCapture::reports.size(), 1u);
    EXPECT_EQ(wmqtest::AssertCapture::reports[0].expression, "0 != slDirection");
    EXPECT_EQ(guide->GetRect(), (ZRect{100, 100, 140, 140}));
}

TEST_F(GuideTest, MouseExitWithoutCaptureClosesAnOpenGuide) {
    IdleAt(990);
    Wheel({120, 120}, 1, 1000);
    IdleEvery10(1000, 1220);
    ASSERT_EQ(guide->GetState(), Guide::kOpen);
    IdleAt(1230, {300, 250});  // the mouse leaves: hover tracking calls the exit
    EXPECT_EQ(guide->GetState(), Guide::kClosing);
}

TEST_F(GuideTest, GrowthRoundsToTheNearestPixel) {
    Press({120, 120}, 1000);
    IdleAt(1010);
    IdleAt(1024);  // int(14 / 200 x 20 + 0.5) = int(1.9) = 1
    EXPECT_EQ(guide->GetRect(), (ZRect{99, 99, 141, 141}));
    IdleAt(1026);  // int(1.6 + 0.5) = 2
    EXPECT_EQ(guide->GetRect(), (ZRect{98, 98, 142, 142}));
}

// Knob 40 x 40, guide 80 x 60: dx = 20, dy = 10, G = {80, 90, 160, 150}. Every side moves
// by dx, so the height reaches G's first and then the rect jumps to G.
TEST_F(GuideTest, AWiderGuideJumpsToGWhenItsHeightWouldPassIt) {
    SetParam(0, 0.5f);  // frame 50
    guide->SetGeometry({100, 100}, {40, 40}, {80, 60});
    EXPECT_EQ(guide->GetGuideRect(), (ZRect{80, 90, 160, 150}));
    EXPECT_EQ(guide->GetCentreZone(), (ZRect{112, 114, 128, 126}));  // 32 and 24 off each side
    Press({120, 120}, 1000);
    IdleAt(1010);
    IdleAt(1110);  // c = -10: 60 x 60, not yet above G's height
    EXPECT_EQ(guide->GetRect(), (ZRect{90, 90, 150, 150}));
    IdleAt(1120);  // c = -11: 62 high
    EXPECT_EQ(guide->GetRect(), (ZRect{80, 90, 160, 150}));
    IdleAt(1130);
    ASSERT_EQ(guide->GetState(), Guide::kOpen);

    // The 80 x 60 guide frame at its size; the knob's area from (dx, dy) inside it, and the
    // knob below draws frame 0 while the guide is open.
    wmqtest::Screen screen(400, 300);
    screen.imp.ClearLog();
    editor.DrawAll(&screen.canvas, 1130);
    const auto& log = screen.imp.GetLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "DrawBitmap 80 90 160 150 0 4000"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "DrawBitmap 100 100 140 140 20 4010"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "DrawBitmap 100 100 140 140 0 0"), log.end());

    Release({120, 120}, 1140);  // inside the circle, but open: closes from G
    IdleAt(1150);
    IdleAt(1250);  // c = 10: 60 x 40, K's height
    EXPECT_EQ(guide->GetRect(), (ZRect{90, 100, 150, 140}));
    IdleAt(1260);  // c = 11: 38 high, below K's
    EXPECT_EQ(guide->GetRect(), (ZRect{100, 100, 140, 140}));
    IdleAt(1270);
    EXPECT_EQ(guide->GetState(), Guide::kClosed);
}

// Guides smaller than their knob, or as wide as it, still open and close. Knob K = {100, 100,
// 140, 140}; the first idle step at 1010 starts the animation:
// - guide 20 x 20: dx = -10, G = {110, 110, 130, 130}; each side moves int(e / 20 + 0.5)
//   inwards, 10 at e = 190: G at 1200;
// - guide 35 x 35: dx = -2, G = {102, 102, 137, 137}; 2 pixels at e = 150 (36 wide), 3 at
//   e = 250 (34 wide, below G's 35): G at 1260;
// - guide 40 x 60: dx = 0, dy = 10, G = {100, 90, 140, 150}: no width to travel, G at once.
TEST_F(GuideTest, AGuideSmallerOrNoWiderThanItsKnobOpensAndCloses) {
    const struct {
        ZDGM_Size size;
        ZRect guide;
        uint32_t reached;  // the idle step that makes the rect G
    } cases[] = {
        {{20, 20}, {110, 110, 130, 130}, 1200},
        {{35, 35}, {102, 102, 137, 137}, 1260},
        {{40, 60}, {100, 90, 140, 150}, 1010},
    };
    uint32_t t = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size.width);
        guide->SetGeometry({100, 100}, {40, 40}, c.size);
        ASSERT_EQ(guide->GetGuideRect(), c.guide);
        Press({120, 120}, t + 1000);
        IdleEvery10(t + 1010, t + c.reached - 10);
        EXPECT_NE(guide->GetRect(), c.guide);
        IdleAt(t + c.reached);
        EXPECT_EQ(guide->GetRect(), c.guide);
        EXPECT_EQ(guide->GetState(), Guide::kOpening);
        IdleAt(t + c.reached + 10);
        EXPECT_EQ(guide->GetState(), Guide::kOpen);
        Release({120, 120}, t + c.reached + 15);  // an open guide closes on the release
        IdleEvery10(t + c.reached + 20, t + c.reached + 400);
        EXPECT_EQ(guide->GetState(), Guide::kClosed);
        EXPECT_EQ(guide->GetRect(), (ZRect{100, 100, 140, 140}));
        t += 1000;
    }
}

TEST_F(GuideTest, AKeyOpenedGuideClosesTheDelayAfterItIsFullyOpen) {
    editor.SetFocusPane(knob);
    EXPECT_TRUE(Key(kZKeyDown, 2000));
    IdleEvery10(2010, 2220);  // G at 2210, open at 2220
    ASSERT_EQ(guide->GetState(), Guide::kOpen);
    EXPECT_TRUE(guide->HitTest(&event, {81, 81}, kZButtonRight, 0, 2220));  // a button down: the whole rect
    IdleAt(4219);
    EXPECT_EQ(guide->GetState(), Guide::kOpen);
    IdleAt(4220);
    EXPECT_EQ(guide->GetState(), Guide::kClosing);
    IdleEvery10(4230, 4460);
    ASSERT_EQ(guide->GetState(), Guide::kClosed);

    // A guide switched off while open closes at the next idle step.
    EXPECT_TRUE(Key(kZKeyUp, 5000));
    IdleEvery10(5010, 5220);
    ASSERT_EQ(guide->GetState(), Guide::kOpen);
    guide->SetEnabled(false);
    IdleAt(5230);
    EXPECT_EQ(guide->GetState(), Guide::kClosing);
}

// The hover ends for the pane under the mouse once a press takes the mouse; that is not a
// leave.
TEST_F(GuideTest, APressOnAnOpenGuideKeepsItOpenUntilTheRelease) {
    IdleAt(990);
    Wheel({120, 120}, 1, 1000);
    IdleEvery10(1000, 1220);  // the mouse now hovers over the open guide
    ASSERT_EQ(guide->GetState(), Guide::kOpen);
    Press({120, 120}, 1230);
    for (uint32_t t = 1240; t <= 1300; t += 10) IdleAt(t, {120, 120});
    EXPECT_EQ(guide->GetState(), Guide::kOpen);
    Release({120, 120}, 1310);
    EXPECT_EQ(guide->GetState(), Guide::kClosing);
}

TEST_F(GuideTest, AKnobWithoutAGuideReportsItsOwnHighlight) {
    auto* lone = ZDGM_GuideLowerDial::Create(&editor, {200, 40, 240, 80}, 1, editor.GetBitmap(kKnob),
                                            editor.GetBitmap(kBack), kFrames, 40, kZDialClockwise, 30, 330, 20, 20,
                                            0, 1, 2);
    Add(lone);
    editor.SetSize(400, 300);  // the tree was fitted to the first panes
    editor.SetFocusPane(lone);
    IdleAt(990, {220, 60});
    Press({220, 60}, 1000);
    Drag({220, 50}, 1010);
    Release({220, 50}, 1020);
    Wheel({220, 60}, 1, 1030);
    Key(kZKeyDown, 1040);
    Key(kZKeyLeft, 1050);
    EXPECT_EQ(recorder.Codes(), (std::vector<int32_t>{1, 0, 1, 1}));
    // Its own columns, one knob width apart.
    lone->ShowHighlight(true, false);
    EXPECT_EQ(lone->GetAnimInfo().offset, (ZPoint{40, 0}));
    EXPECT_EQ(lone->GetDisabledBackInfo().offset, (ZPoint{200, 40}));
}

}  // namespace
}  // namespace chguitest
