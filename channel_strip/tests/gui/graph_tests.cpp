// The compressor curve and the EQ response graph in the built editor: their axes worked out
// by hand from the plot rectangles, the points drawn, what redraws them, the handles' order,
// and the drag, wheel and key edits of the bands as the host receives them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gui/zonscreencanvas.h"
#include "strip_editor_fixture.h"
#include "zdgm_compgraph.h"
#include "zdgm_eqgraph.h"
#include "zdgm_guidedial.h"

namespace chguitest {
namespace {

using namespace chstrip::gui;

// Records the points of the lines drawn, as a canvas over a headless surface.
class LineCanvas : public ZOnscreenCanvas {
public:
    explicit LineCanvas(ZCanvasImp* imp) : ZOnscreenCanvas(imp) {}
    using ZOnscreenCanvas::LineTo;
    using ZOnscreenCanvas::MoveTo;
    void MoveTo(const ZPoint& p) override {
        moves.push_back(p);
        points.push_back(p);
        ZOnscreenCanvas::MoveTo(p);
    }
    void LineTo(const ZPoint& p) override {
        points.push_back(p);
        ZOnscreenCanvas::LineTo(p);
    }
    std::vector<ZPoint> moves;
    std::vector<ZPoint> points;
};

class GraphTest : public StripEditorTest {
protected:
    void OpenWithGraphs(bool stereo) {
        OpenEditor(stereo);
        comp = dynamic_cast<ZDGM_CompGraph*>(Pane(kTagCompressorGraph));
        eq = editor->GetEqGraph();
        ASSERT_TRUE(comp && eq);
        eq->AddListener(&recorder);
    }
    // The centre of a band's handle.
    ZPoint Handle(int32_t band) {
        const ZRect r = eq->GetHandleRect(band);
        return {r.left + 5, r.top + 5};
    }
    // Bands apart: low at 4, mid at 64 and high at 124 (frequency steps), gains at 0 dB.
    void SpreadBands() {
        SetStep(chstrip::kLowF, 4);
        SetStep(chstrip::kMidF, 64);
        SetStep(chstrip::kHighF, 124);
    }

    ZDGM_CompGraph* comp = nullptr;
    ZDGM_EqGraph* eq = nullptr;
};

// Plot 174, 62, 231, 119: 56 pixel steps for 60 dB on each axis.
TEST_F(GraphTest, CompressorAxes) {
    OpenWithGraphs(false);
    const struct {
        double db;
        int32_t input, output;
    } cases[] = {
        {-60, 0, 56}, {0, 56, 0}, {-30, 28, 28},  // 28.5 and 28.5 truncated
        {-15, 42, 14},                            // 42.5 -> 42, 14.5 -> 14
        {-70, -8, 65},                            // -9.33 + 0.5 truncates toward zero
    };
    for (const auto& c : cases) {
        EXPECT_EQ(comp->InputLevelToPixel(c.db), c.input) << c.db;
        EXPECT_EQ(comp->OutputLevelToPixel(c.db), c.output) << c.db;
    }
    EXPECT_DOUBLE_EQ(comp->PixelToInputLevel(0), -60.0);
    EXPECT_DOUBLE_EQ(comp->PixelToInputLevel(56), 0.0);
    EXPECT_DOUBLE_EQ(comp->PixelToInputLevel(14), -45.0);
    EXPECT_DOUBLE_EQ(comp->PixelToOutputLevel(0), 0.0);
    EXPECT_DOUBLE_EQ(comp->PixelToOutputLevel(28), -30.0);
}

// At the lowest Ratio the curve is output = input: one point per column on the diagonal.
TEST_F(GraphTest, CompressorCurveAtLowestRatioIsTheDiagonal) {
    for (const bool stereo : {false, true}) {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        OpenWithGraphs(stereo);
        SetStep(chstrip::kRatio, 0);
        wmqtest::Screen screen(560, 315);
        LineCanvas canvas(&screen.imp);
        comp->DrawEnabled(&canvas, 1000);
        ASSERT_EQ(canvas.points.size(), 57u);  // a 57-pixel plot
        ASSERT_EQ(canvas.moves.size(), 1u);
        for (int32_t i = 0; i < 57; ++i) EXPECT_EQ(canvas.points[size_t(i)], (ZPoint{174 + i, 62 + 56 - i}));
        // Drawn in the enabled colour over the background.
        EXPECT_TRUE(wmqtest::Is(screen.At(174 + 28, 62 + 28), ZColor{204, 204, 204}));
        editor->Close();
    }
    EXPECT_TRUE(wmqtest::AssertCapture::reports.empty());
}

// The curve follows the Ratio: at the highest ratio the loudest input lies below the diagonal.
TEST_F(GraphTest, CompressorCurveFollowsTheParameters) {
    OpenWithGraphs(true);
    SetStep(chstrip::kRatio, 120);
    wmqtest::Screen screen(560, 315);
    LineCanvas canvas(&screen.imp);
    comp->DrawEnabled(&canvas, 1000);
    ASSERT_EQ(canvas.points.size(), 57u);
    const double out = editor->GetCurveCore().GetCompressorCurveDb(0.0);
    EXPECT_LT(out, -1.0);
    EXPECT_EQ(canvas.points.back().y, 62 + comp->OutputLevelToPixel(out));
    EXPECT_GT(canvas.points.back().y, 62);

    // A value the editor is handed reaches the curve before the storage holds it.
    editor->SetParameterValue(chstrip::kRatio, Normalized(chstrip::kRatio, 0));
    EXPECT_EQ(editor->GetCurveCore().GetStereoCore()->GetStep(chstrip::kRatio), 0);
    EXPECT_NEAR(editor->GetCurveCore().GetCompressorCurveDb(-6.0), -6.0, 1e-9);
}

TEST_F(GraphTest, CompressorRedrawsOnlyForItsParameters) {
    OpenWithGraphs(false);
    const struct {
        int32_t tag;
        bool redraws;
    } cases[] = {{chstrip::kAttack, false}, {chstrip::kRelease, false}, {chstrip::kDrive, true},
                 {chstrip::kRatio, true},   {chstrip::kKnee, true},     {5, true},
                 {6, true},                 {chstrip::kMidG, false}};
    wmqtest::Screen screen(560, 315);
    for (const auto& c : cases) {
        editor->DrawAll(&screen.canvas, 1000);  // leaves every pane clean
        ASSERT_FALSE(comp->IsDirty());
        editor->SetParameterValue(c.tag, 0.25f);
        EXPECT_EQ(comp->IsDirty(), c.redraws) << c.tag;
    }
}

// Plot 302, 62, 491, 119: 188 pixel steps for three decades, 56 for 40 dB.
TEST_F(GraphTest, EqAxesAndFrequencyTable) {
    OpenWithGraphs(false);
    EXPECT_EQ(eq->FrequencyToPixel(20.0), 302);
    EXPECT_EQ(eq->FrequencyToPixel(20000.0), 490);
    EXPECT_EQ(eq->FrequencyToPixel(632.455532), 396);  // 1.5 decades: the middle, 94 steps
    EXPECT_EQ(eq->GainToPixel(20.0), 62);
    EXPECT_EQ(eq->GainToPixel(-20.0), 118);
    EXPECT_EQ(eq->GainToPixel(0.0), 90);
    EXPECT_EQ(eq->GainToPixel(5.0), 83);  // 118 - 56 x 25 / 40
    EXPECT_EQ(eq->GainToPixel(1.0), 89);  // 118 - 29.4 = 88.6, rounded
    EXPECT_EQ(eq->GainToPixel(-19.5), 117);  // 118 - 0.7 = 117.3
    EXPECT_NEAR(eq->PixelToFrequency(302), 20.0, 1e-9);
    EXPECT_NEAR(eq->PixelToFrequency(490), 20000.0, 1e-6);
    EXPECT_FLOAT_EQ(eq->PixelToFrequencyValue(chstrip::kMidF, 250), 20.0f);   // limited below
    EXPECT_FLOAT_EQ(eq->PixelToFrequencyValue(chstrip::kMidF, 600), 20000.0f);  // and above
    EXPECT_DOUBLE_EQ(eq->PixelToGain(62), 20.0);
    EXPECT_DOUBLE_EQ(eq->PixelToGain(118), -20.0);
    EXPECT_DOUBLE_EQ(eq->PixelToGain(90), 0.0);

    const std::vector<double>& table = eq->GetFrequencyTable();
    ASSERT_EQ(table.size(), 189u);
    EXPECT_NEAR(table.front(), 20.0, 1e-9);
    EXPECT_NEAR(table.back(), 20000.0, 1e-6);
}

TEST_F(GraphTest, OverlappingHandlesHighOverMidOverLow) {
    OpenWithGraphs(false);
    // Steps 60 to 72 lie in every band's frequency range.
    SetStep(chstrip::kLowF, 66);
    SetStep(chstrip::kMidF, 66);
    SetStep(chstrip::kHighF, 66);
    const ZPoint at = Handle(1);
    ASSERT_EQ(Handle(2), at);
    ASSERT_EQ(Handle(3), at);
    EXPECT_EQ(eq->BandAt(at), 3);
    SetStep(chstrip::kHighF, 124);
    EXPECT_EQ(eq->BandAt(at), 2);
    SetStep(chstrip::kMidF, 124);
    EXPECT_EQ(eq->BandAt(at), 1);
    // The 2-pixel margin around an 11 x 11 handle: x from centre - 7 to centre + 7.
    EXPECT_EQ(eq->BandAt({at.x - 7, at.y}), 1);
    EXPECT_EQ(eq->BandAt({at.x + 7, at.y}), 1);
    EXPECT_EQ(eq->BandAt({at.x - 8, at.y}), -1);
    EXPECT_EQ(eq->BandAt({at.x + 8, at.y}), -1);
}

TEST_F(GraphTest, ShiftDragChoosesTheAxisAfterFourPixels) {
    OpenWithGraphs(false);
    SpreadBands();
    const ZPoint start = Handle(2);
    ASSERT_TRUE(Press(start, 1000, kZModifierShift));
    EXPECT_EQ(eq->GetDragMode(), 0);
    Drag({start.x + 3, start.y + 3}, 1010, kZModifierShift);  // 3 pixels diagonally
    EXPECT_TRUE(wrapper.edits.empty());
    EXPECT_EQ(eq->GetDragMode(), 0);
    Drag({start.x + 4, start.y + 1}, 1020, kZModifierShift);  // mostly sideways
    EXPECT_EQ(eq->GetDragMode(), ZDGM_EqGraph::kDragFrequency);
    Drag({start.x + 20, start.y + 15}, 1030, kZModifierShift);
    ASSERT_FALSE(wrapper.edits.empty());
    for (int32_t index : EditedIndices()) EXPECT_EQ(index, chstrip::kMidF);
    Release({start.x + 20, start.y + 15}, 1040);
}

TEST_F(GraphTest, PlainDragMovesTheGainToTheNearestStep) {
    OpenWithGraphs(false);
    SpreadBands();
    const ZPoint start = Handle(2);
    ASSERT_TRUE(Press(start, 1000));
    EXPECT_EQ(eq->GetDragMode(), ZDGM_EqGraph::kDragBoth);
    // 14 pixels up from 0 dB (y 90) is y 76: (76 - 118) / (62 - 118) x 40 - 20 = +10 dB.
    Drag({start.x, start.y - 14}, 1010);
    ASSERT_EQ(wrapper.edits.size(), 1u);  // x did not move: no frequency edit
    EXPECT_EQ(wrapper.edits[0].index, chstrip::kMidG);
    EXPECT_FLOAT_EQ(wrapper.edits[0].value, Normalized(chstrip::kMidG, float(chstrip::FindNearestStep(chstrip::kMidG, 10.0))));
    Release({start.x, start.y - 14}, 1020);
    EXPECT_EQ(recorder.Codes(), (std::vector<int32_t>{1, 0}));
}

// Alt on the mid handle drags Q; on the low handle (no Q) it drags as a plain drag.
TEST_F(GraphTest, AltDragChangesMidQAndTheKeysFollowTheLastDrag) {
    OpenWithGraphs(false);
    SpreadBands();
    const float q = storage->GetPlainValue(chstrip::kMidQ);
    ZPoint start = Handle(2);
    Press(start, 1000, kZModifierAlt);
    EXPECT_EQ(eq->GetDragMode(), ZDGM_EqGraph::kDragQ);
    Drag({start.x + 2, start.y - 1}, 1010, kZModifierAlt);  // 2 right and 1 up: 3 steps of Q
    ASSERT_EQ(wrapper.edits.size(), 1u);
    EXPECT_EQ(wrapper.edits[0].index, chstrip::kMidQ);
    EXPECT_FLOAT_EQ(wrapper.edits[0].value, Normalized(chstrip::kMidQ, q + 3));
    Release({start.x + 2, start.y - 1}, 1020);

    const struct {
        int32_t key;
        int32_t index;
        float step;
    } afterAlt[] = {{kZKeyLeft, chstrip::kMidQ, -1}, {kZKeyRight, chstrip::kMidQ, 1}, {kZKeyUp, chstrip::kMidG, 1},
                    {kZKeyDown, chstrip::kMidG, -1}, {kZKeyPageUp, chstrip::kMidG, 10},
                    {kZKeyPageDown, chstrip::kMidG, -10}};
    for (const auto& k : afterAlt) {
        wrapper.edits.clear();
        EXPECT_TRUE(eq->OnKeyDown(&event, 0, 0, k.key, 1100));
        ASSERT_EQ(wrapper.edits.size(), 1u) << k.key;
        EXPECT_EQ(wrapper.edits[0].index, k.index) << k.key;
        EXPECT_FLOAT_EQ(wrapper.edits[0].value,
                        Normalized(k.index, storage->GetPlainValue(k.index) + k.step)) << k.key;
    }
    eq->OnKeyUp(&event, 0, 0, kZKeyDown, 1110);

    // A plain drag of the same handle: left and right now move Mid F.
    eq->EndKeyboardAdjust();
    start = Handle(2);
    Press(start, 1200);
    Release(start, 1210);
    for (const int32_t key : {kZKeyLeft, kZKeyRight}) {
        wrapper.edits.clear();
        eq->OnKeyDown(&event, 0, 0, key, 1300);
        ASSERT_EQ(wrapper.edits.size(), 1u);
        EXPECT_EQ(wrapper.edits[0].index, chstrip::kMidF);
    }

    // Alt on the low handle: the band has no Q, so it is a plain drag.
    eq->EndKeyboardAdjust();
    Press(Handle(1), 1400, kZModifierAlt);
    EXPECT_EQ(eq->GetDragMode(), ZDGM_EqGraph::kDragBoth);
    Release(Handle(1), 1410);
}

TEST_F(GraphTest, WheelStepsOnlyThatBandsGainWithinItsRange) {
    OpenWithGraphs(false);
    SpreadBands();
    const float low = storage->GetMinimum(chstrip::kLowG);
    const float high = storage->GetMaximum(chstrip::kLowG);
    const float gain = storage->GetPlainValue(chstrip::kLowG);
    ASSERT_TRUE(Wheel(Handle(1), 3, 1000));
    ASSERT_EQ(wrapper.edits.size(), 1u);
    EXPECT_EQ(wrapper.edits[0].index, chstrip::kLowG);
    EXPECT_FLOAT_EQ(wrapper.edits[0].value, Normalized(chstrip::kLowG, gain + 3));
    EXPECT_EQ(eq->GetSelectedBand(), 1);

    // At the top a further step up sends nothing; far down it stops at the bottom.
    SetStep(chstrip::kLowG, high);
    wrapper.edits.clear();
    Wheel(Handle(1), 1, 1010);
    EXPECT_TRUE(wrapper.edits.empty());
    Wheel(Handle(1), -100000, 1020);
    ASSERT_EQ(wrapper.edits.size(), 1u);
    EXPECT_FLOAT_EQ(wrapper.edits[0].value, Normalized(chstrip::kLowG, low));

    // The wheel away from the handles edits no band.
    wrapper.edits.clear();
    Wheel({303, 63}, 1, 1030);
    EXPECT_TRUE(wrapper.edits.empty());
}

TEST_F(GraphTest, PressAndReleaseWithoutMovingSendsOnlyTheHighlight) {
    OpenWithGraphs(false);
    SpreadBands();
    const ZPoint at = Handle(3);
    ASSERT_TRUE(Press(at, 1000));
    Release(at, 1010);
    EXPECT_TRUE(wrapper.edits.empty());
    EXPECT_EQ(recorder.Codes(), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(eq->GetKeyBand(), 3);
    EXPECT_EQ(eq->GetKeyMode(), ZDGM_EqGraph::kDragBoth);

    // A press beside every handle is no drag.
    recorder.Clear();
    Press({303, 118}, 1100);
    Release({303, 118}, 1110);
    EXPECT_TRUE(recorder.Codes().empty());
}

TEST_F(GraphTest, HoverFollowsTheHandles) {
    OpenWithGraphs(false);
    SpreadBands();
    eq->OnMouseOver(&event, Handle(2), 0, 0, 1000);
    EXPECT_EQ(eq->GetHoverBand(), 2);
    EXPECT_EQ(eq->GetCursorKind(), kZCursorHand);
    EXPECT_EQ(eq->GetCurveColour(2), (ZColor{103, 254, 255}));
    EXPECT_EQ(eq->GetCurveColour(1), (ZColor{0, 116, 138}));
    eq->OnMouseOver(&event, {303, 63}, 0, 0, 1010);
    EXPECT_EQ(eq->GetHoverBand(), -1);
    EXPECT_EQ(eq->GetCursorKind(), kZCursorDefault);
    // Bad band numbers are reported, never read.
    EXPECT_EQ(eq->GetCurveColour(4), (ZColor{0, 0, 0}));
    ASSERT_EQ(wmqtest::AssertCapture::reports.size(), 1u);
    EXPECT_EQ(wmqtest::AssertCapture::reports[0].expression, "( 0 <= inBand ) && ( inBand < EQ_BAND_MAX )");
}

// After a wheel step the keys go on with the band; the editor ends that with
// EndKeyboardAdjust (message 0 once) or, on focus loss, ClearInputFlags (no message).
TEST_F(GraphTest, KeyboardAdjustEndsOnRequest) {
    OpenWithGraphs(false);
    SpreadBands();
    Wheel(Handle(3), 1, 1000);
    EXPECT_EQ(recorder.Codes(), (std::vector<int32_t>{1}));
    recorder.Clear();
    wrapper.edits.clear();
    EXPECT_TRUE(eq->OnKeyDown(&event, 0, 0, kZKeyLeft, 1010));  // High F is at its top
    ASSERT_EQ(EditedIndices(), (std::vector<int32_t>{chstrip::kHighF}));
    EXPECT_TRUE(eq->IsKeyboardAdjusting());
    EXPECT_EQ(recorder.Codes(), (std::vector<int32_t>{1}));

    eq->EndKeyboardAdjust();
    eq->EndKeyboardAdjust();
    EXPECT_EQ(recorder.Codes(), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(eq->GetKeyBand(), -1);
    EXPECT_EQ(eq->GetKeyMode(), 0);
    wrapper.edits.clear();
    eq->OnKeyDown(&event, 0, 0, kZKeyLeft, 1020);  // no band to go on with
    EXPECT_TRUE(wrapper.edits.empty());

    Wheel(Handle(3), 1, 1030);
    eq->OnKeyDown(&event, 0, 0, kZKeyUp, 1040);
    recorder.Clear();
    eq->ClearInputFlags();
    EXPECT_FALSE(eq->IsKeyboardAdjusting());
    EXPECT_TRUE(recorder.Codes().empty());
}

TEST_F(GraphTest, HoverIsOffWhileAGuideDialIsOpenOrTheWheelModeEnds) {
    OpenWithGraphs(false);
    SpreadBands();
    auto* guide = dynamic_cast<ZDGM_GuideUpperDial*>(editor->CompGuideDials().GetAtChecked(0));
    ASSERT_NE(guide, nullptr);
    eq->OnMouseOver(&event, Handle(2), 0, 0, 1000);
    EXPECT_EQ(eq->GetHoverBand(), 2);
    guide->Open(ZDGM_GuideUpperDial::kByWheel);
    eq->OnMouseOver(&event, Handle(2), 0, 0, 1010);
    EXPECT_EQ(eq->GetHoverBand(), -1);
    EXPECT_EQ(eq->GetCursorKind(), kZCursorDefault);
    guide->Close(false);
    for (uint32_t t = 1020; t < 3000 && !guide->IsClosed(); t += 30) editor->OnIdle(&event, {0, 0}, 0, 0, t);
    ASSERT_TRUE(guide->IsClosed());
    eq->OnMouseOver(&event, Handle(2), 0, 0, 3000);
    EXPECT_EQ(eq->GetHoverBand(), 2);

    // A wheel step leaves the drag mode set; leaving the handles ends it with message 0.
    Wheel(Handle(2), 1, 3010);
    recorder.Clear();
    eq->OnMouseOver(&event, Handle(2), 0, 0, 3020);
    EXPECT_TRUE(recorder.Codes().empty());
    eq->OnMouseOver(&event, {303, 63}, 0, 0, 3030);
    EXPECT_EQ(eq->GetDragMode(), 0);
    EXPECT_EQ(recorder.Codes(), (std::vector<int32_t>{0}));
}

// The mid band at step 64 (630 Hz) and 0 dB: x = 302 + log10(31.5) / 3 x 188 = 395.89 -> 396,
// y = 90; the 11 x 11 handle spans 391..401 and 85..95.
TEST_F(GraphTest, HandleSitsOnTheBandsFrequencyAndGain) {
    OpenWithGraphs(false);
    SpreadBands();
    EXPECT_EQ(eq->GetHandleRect(2), (ZRect{391, 85, 402, 96}));
    EXPECT_EQ(eq->GetHandleRect(1), (ZRect{297, 85, 308, 96}));  // 20 Hz: the left edge
    EXPECT_EQ(eq->GetHandleRect(3), (ZRect{485, 85, 496, 96}));  // 20 kHz: right - 1
    SetStep(chstrip::kMidG, 280);                                // +10 dB: y = 118 - 56 x 30 / 40 = 76
    EXPECT_EQ(eq->GetHandleRect(2), (ZRect{391, 71, 402, 82}));
    EXPECT_EQ(eq->GetHandleRect(0), (ZRect{0, 0, 0, 0}));
}

// With Shift the first movement from the press decides the axis: sideways by 4 or more
// (and more than it moved up or down) the frequency, else up or down by more than 3 the
// gain; anything smaller waits.
TEST_F(GraphTest, ShiftDragAxisBoundaries) {
    OpenWithGraphs(false);
    SpreadBands();
    const ZPoint start = Handle(2);
    const struct {
        int32_t dx, dy;
        int32_t mode;
    } cases[] = {
        {3, 0, 0},  {0, 3, 0},  {-3, -3, 0}, {4, 0, ZDGM_EqGraph::kDragFrequency},
        {-4, 3, ZDGM_EqGraph::kDragFrequency}, {4, 4, ZDGM_EqGraph::kDragGain}, {0, -4, ZDGM_EqGraph::kDragGain},
        {3, 4, ZDGM_EqGraph::kDragGain},
    };
    uint32_t t = 1000;
    for (const auto& c : cases) {
        Press(start, t += 10, kZModifierShift);
        Drag({start.x + c.dx, start.y + c.dy}, t += 10, kZModifierShift);
        EXPECT_EQ(eq->GetDragMode(), c.mode) << c.dx << ", " << c.dy;
        Release({start.x + c.dx, start.y + c.dy}, t += 10);
        eq->EndKeyboardAdjust();
    }
}

// A frequency drag from the mid handle at x 396 (630 Hz): x 400 is
// 20 x 10 ^ (3 x 98 / 188) = 732.6 Hz, nearest 750 (step 67); x 416 is
// 20 x 10 ^ (3 x 114 / 188) = 1318.7 Hz, nearest 1320 (step 77).
TEST_F(GraphTest, FrequencyDragGoesToTheNearestStep) {
    OpenWithGraphs(false);
    SpreadBands();
    const ZPoint start = Handle(2);
    ASSERT_EQ(start, (ZPoint{396, 90}));
    Press(start, 1000, kZModifierShift);
    Drag({400, 91}, 1010, kZModifierShift);
    Drag({416, 105}, 1020, kZModifierShift);
    ASSERT_EQ(EditedIndices(), (std::vector<int32_t>{chstrip::kMidF, chstrip::kMidF}));
    EXPECT_FLOAT_EQ(wrapper.edits[0].value, Normalized(chstrip::kMidF, 67));
    EXPECT_FLOAT_EQ(wrapper.edits[1].value, Normalized(chstrip::kMidF, 77));
    Release({416, 105}, 1030);
}

// Shift pressed during a plain drag starts the axis choice from there, with the band's
// values as they are now: after +10 dB (y 76), 5 pixels up is y 71 from the handle at 76,
// (71 - 118) / (62 - 118) x 40 - 20 = 13.57 dB, nearest 13.6 (step 316).
TEST_F(GraphTest, ShiftDuringAPlainDragStartsFromTheCurrentValues) {
    OpenWithGraphs(false);
    SpreadBands();
    const ZPoint start = Handle(2);
    Press(start, 1000);
    Drag({start.x, 76}, 1010);
    ASSERT_EQ(wrapper.edits.size(), 1u);
    EXPECT_FLOAT_EQ(wrapper.edits[0].value, Normalized(chstrip::kMidG, 280));  // +10.0 dB
    Drag({start.x, 76}, 1020, kZModifierShift);
    EXPECT_EQ(eq->GetDragMode(), 0);
    Drag({start.x, 71}, 1030, kZModifierShift);
    EXPECT_EQ(eq->GetDragMode(), ZDGM_EqGraph::kDragGain);
    ASSERT_EQ(wrapper.edits.size(), 2u);
    EXPECT_EQ(wrapper.edits[1].index, chstrip::kMidG);
    EXPECT_FLOAT_EQ(wrapper.edits[1].value, Normalized(chstrip::kMidG, 316));
    Release({start.x, 71}, 1040);
}

// The band parameters and the bypasses redraw the graph; other tags do not. Selected band 0
// lights every curve.
TEST_F(GraphTest, EqRedrawsForTheBandParametersAndBandZeroLightsAll) {
    OpenWithGraphs(false);
    wmqtest::Screen screen(560, 315);
    for (int32_t tag = 0; tag <= 20; ++tag) {
        editor->DrawAll(&screen.canvas, 1000);
        ASSERT_FALSE(eq->IsDirty());
        editor->SetParameterValue(tag, 0.5f);
        // The bypasses (18, 19) recompute the sections and redraw the whole panel.
        const bool bypass = tag == chstrip::kEqualizerBypass || tag == chstrip::kCompressorBypass;
        EXPECT_EQ(eq->IsDirty(), (10 <= tag && tag <= 16) || bypass) << tag;
    }
    eq->SelectBand(0);
    for (int32_t band = 0; band <= 3; ++band) {
        EXPECT_TRUE(eq->IsBandHighlighted(band)) << band;
        EXPECT_EQ(eq->GetCurveColour(band), band == 0 ? (ZColor{255, 255, 255}) : (ZColor{103, 254, 255}));
    }
    eq->SelectBand(3);
    EXPECT_FALSE(eq->IsBandHighlighted(2));
    EXPECT_TRUE(eq->IsBandHighlighted(3));
    eq->SetEnabled(false);
    EXPECT_EQ(eq->GetCurveColour(3), (ZColor{80, 80, 80}));
}

// The keys light the band on the first key-down and put it out on the key-up.
TEST_F(GraphTest, KeyUpEndsTheKeyboardHighlight) {
    OpenWithGraphs(false);
    SpreadBands();
    Wheel(Handle(1), 1, 1000);
    recorder.Clear();
    eq->OnKeyDown(&event, 0, 0, kZKeyUp, 1010);
    eq->OnKeyDown(&event, 0, 0, kZKeyUp, 1020);
    EXPECT_EQ(recorder.Codes(), (std::vector<int32_t>{1}));
    eq->OnKeyUp(&event, 0, 0, kZKeyUp, 1030);
    EXPECT_EQ(recorder.Codes(), (std::vector<int32_t>{1, 0}));
    EXPECT_FALSE(eq->IsKeyboardAdjusting());
    EXPECT_EQ(eq->GetKeyBand(), 1);  // the keys may go on with the band
}

// A move that arrives without the left button (the release was lost) ends the drag as a
// release does: no edit, message 0, and the editor lets the mouse go.
TEST_F(GraphTest, MoveWithoutTheButtonEndsTheDrag) {
    OpenWithGraphs(false);
    SpreadBands();
    const ZPoint start = Handle(2);
    ASSERT_TRUE(Press(start, 1000));
    eventImp.SetButtons(0);
    EXPECT_FALSE(editor->OnMouseMove(&event, {start.x + 10, start.y - 10}, 0, 0, 1010));
    EXPECT_TRUE(wrapper.edits.empty());
    EXPECT_FALSE(eq->IsDragging());
    EXPECT_EQ(recorder.Codes(), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(eq->GetKeyBand(), 2);
    EXPECT_EQ(editor->GetCapturePane(), nullptr);
}

// Plots one pixel wide or high have no pixel steps: every point is the left or top edge, so
// the graphs answer the edge values (-60 dB input, 0 dB output; 20 Hz, +20 dB), the frequency
// table holds only finite entries, and no curve or handle is drawn over the background.
TEST_F(GraphTest, APlotOnePixelWideOrHighAnswersItsEdgesAndDrawsNoCurve) {
    OpenWithGraphs(false);
    const ZRect plots[] = {{174, 62, 175, 119}, {174, 62, 231, 63}, {174, 62, 175, 63}};
    for (const ZRect& plot : plots) {
        SCOPED_TRACE(std::to_string(plot.Width()) + " x " + std::to_string(plot.Height()));
        const bool narrow = plot.Width() == 1, low = plot.Height() == 1;
        comp->SetPlotRect(plot);
        eq->SetPlotRect(plot);
        if (narrow) {
            EXPECT_DOUBLE_EQ(comp->PixelToInputLevel(0), -60.0);
            EXPECT_EQ(comp->InputLevelToPixel(0.0), 0);
            EXPECT_DOUBLE_EQ(eq->PixelToFrequency(174), 20.0);
            EXPECT_EQ(eq->FrequencyToPixel(20000.0), 174);
        }
        if (low) {
            EXPECT_DOUBLE_EQ(comp->PixelToOutputLevel(0), 0.0);
            EXPECT_EQ(comp->OutputLevelToPixel(-60.0), 0);
            EXPECT_DOUBLE_EQ(eq->PixelToGain(62), 20.0);
            EXPECT_EQ(eq->GainToPixel(-20.0), 62);
        }
        const std::vector<double>& table = eq->GetFrequencyTable();
        ASSERT_EQ(table.size(), size_t(plot.Width()));
        for (double f : table) EXPECT_TRUE(std::isfinite(f) && f >= 20.0 && f <= 20000.0) << f;
        for (ZControl* graph : std::initializer_list<ZControl*>{comp, eq}) {
            wmqtest::Screen screen(560, 315);
            LineCanvas canvas(&screen.imp);
            screen.imp.ClearLog();
            graph->DrawEnabled(&canvas, 1000);
            EXPECT_TRUE(canvas.points.empty());
            size_t bitmaps = 0, other = 0;
            for (const std::string& call : screen.imp.GetLog()) {
                bitmaps += call.rfind("DrawBitmap", 0) == 0;
                for (const char* drawn : {"FillPolygon", "MoveTo", "LineTo"}) other += call.rfind(drawn, 0) == 0;
            }
            EXPECT_EQ(bitmaps, 1u);  // the background only
            EXPECT_EQ(other, 0u);
        }
    }
    EXPECT_TRUE(wmqtest::AssertCapture::reports.empty());
}

// The sum of the bands is filled down to 0 dB in white at alpha 51. Low shelf at 1 kHz,
// +10 dB: at 20 Hz the sum is about +10 dB (y 76), so (303, 83) lies in the fill.
TEST_F(GraphTest, SumAreaIsFilledWhiteAtAlpha51) {
    OpenWithGraphs(false);
    const ZPoint at{303, 83};
    wmqtest::Screen flat(560, 315);
    eq->DrawEnabled(&flat.canvas, 1000);
    const ZRgba back = flat.At(at.x, at.y);
    SetStep(chstrip::kLowF, 72);
    SetStep(chstrip::kLowG, 280);
    ASSERT_NEAR(editor->GetCurveCore().GetEqResponse(20.0, 0), 10.0, 0.5);
    wmqtest::Screen filled(560, 315);
    eq->DrawEnabled(&filled.canvas, 1000);
    const ZRgba c = filled.At(at.x, at.y);
    for (const auto& [got, under] : {std::pair{c.r, back.r}, std::pair{c.g, back.g}, std::pair{c.b, back.b}})
        EXPECT_NEAR(got, under + (255 - under) * 51.0 / 255.0, 1.0) << int(under);
}

// The graphs' core runs at the host's rate: at 8 kHz every frequency above 0.48 x 8000 =
// 3840 Hz answers as 3840 Hz does; after a change to 48 kHz 10 kHz answers for itself.
TEST_F(GraphTest, CurvesFollowTheHostsSampleRate) {
    wrapper.sampleRate = 8000.0;
    OpenWithGraphs(false);
    SetStep(chstrip::kHighF, 112);  // 10 kHz
    SetStep(chstrip::kHighG, 280);  // +10 dB
    const CurveCore& core = editor->GetCurveCore();
    EXPECT_DOUBLE_EQ(core.GetEqResponse(10000.0, 3), core.GetEqResponse(3840.0, 3));
    double rate = 48000.0;
    editor->HandleMessage(kZEditorSampleRate, &rate);
    EXPECT_GT(core.GetEqResponse(10000.0, 3), core.GetEqResponse(3840.0, 3) + 1.0);
}

// Missing set-up is reported with its expression and the part is skipped.
TEST_F(GraphTest, MissingSetUpIsReported) {
    OpenWithGraphs(false);
    const ZRect rect{0, 0, 60, 40};
    auto* bareComp = new ZDGM_CompGraph(editor.get(), rect, 1);
    auto* bareEq = new ZDGM_EqGraph(editor.get(), rect, 2);
    editor->AddControlToMainView(bareComp);
    editor->AddControlToMainView(bareEq);
    wmqtest::Screen screen(560, 315);
    const struct {
        std::function<void()> call;
        const char* expression;
    } cases[] = {
        {[&] { bareComp->DrawEnabled(&screen.canvas, 0); }, "0 != mBackEnableBitmap"},
        {[&] { bareComp->DrawCurve(&screen.canvas); }, "0 != mPluginCore"},
        {[&] { bareComp->DrawDisabled(&screen.canvas, 0); }, "0 != mBackDisableBitmap"},
        {[&] { bareComp->SetPluginCore(nullptr); }, "0 != inPluginCore"},
        {[&] { bareEq->SetPluginCore(nullptr); }, "0 != inPluginCore"},
        {[&] { bareEq->DrawCurves(&screen.canvas); }, "0 != mPluginCore"},
        {[&] { bareEq->GetHandleRect(1); }, "0 != mPluginCore"},
        {[&] { bareEq->SetHandleBitmaps(nullptr, nullptr, nullptr); },
         "( 0 != inLowBitmap ) && ( 0 != inMidBitmap ) && ( 0 != inHighBitmap )"},
        {[&] { bareEq->SetCurveStyle(-1, 1, {}, {}, {}, 0); }, "( 0 <= inBand ) && ( inBand < EQ_BAND_MAX )"},
        {[&] { bareEq->SetHoverState(nullptr, 1, 2); }, "0 != inEvent"},
    };
    for (const auto& c : cases) {
        wmqtest::AssertCapture::reports.clear();
        c.call();
        ASSERT_FALSE(wmqtest::AssertCapture::reports.empty()) << c.expression;
        EXPECT_EQ(wmqtest::AssertCapture::reports[0].expression, c.expression);
        EXPECT_NE(wmqtest::AssertCapture::reports[0].file.find("channel_strip/source/gui/zdgm_"), std::string::npos);
    }
    // Handles without bitmaps are skipped with a report each.
    bareEq->SetPluginCore(&editor->GetCurveCore());
    wmqtest::AssertCapture::reports.clear();
    bareEq->DrawHandles(&screen.canvas);
    ASSERT_EQ(wmqtest::AssertCapture::reports.size(), 3u);
    EXPECT_EQ(wmqtest::AssertCapture::reports[0].expression, "0 != mPointBitmap[theBand]");
}

}  // namespace
}  // namespace chguitest
