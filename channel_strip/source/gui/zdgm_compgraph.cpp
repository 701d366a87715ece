/*
 * Maps between decibels and plot pixels and draws the compressor curve with that mapping.
 * DrawEnabled and DrawDisabled pick a bitmap and a colour for DrawState, which paints the
 * background and then calls DrawCurve. That walks the plot's columns, turns each into an input
 * level, asks the core for the output level and joins the resulting points. The core must be set
 * with SetPluginCore before the first draw for a curve to appear.
 */
#include "zdgm_compgraph.h"

#include "chstrip_curvecore.h"
#include "gui/zcanvas.h"
#include "misc/zassert.h"

namespace {
constexpr const char* kCompGraphSource = "channel_strip/source/gui/zdgm_compgraph.cpp";
constexpr double kRangeDb = 60.0;
}  // namespace

ZDGM_CompGraph::ZDGM_CompGraph(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag)
    : ZControl(inGuiEditor, inRect, inTag), mPlotRect(inRect) {
    SetMouseEnabled(false);
}

ZDGM_CompGraph::~ZDGM_CompGraph() = default;

ZDGM_CompGraph* ZDGM_CompGraph::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, const ZRect& inPlotRect,
                                       int32_t inTag, ZBitmap* inEnabledBitmap, ZBitmap* inDisabledBitmap,
                                       const ZColor& inEnabledColour, const ZColor& inDisabledColour,
                                       int32_t inLineWidth) {
    auto* graph = new ZDGM_CompGraph(inGuiEditor, inRect, inTag);
    graph->SetPlotRect(inPlotRect);
    graph->SetBackgroundBitmaps(inEnabledBitmap, inDisabledBitmap);
    graph->SetCurveColours(inEnabledColour, inDisabledColour);
    graph->SetLineWidth(inLineWidth);
    return graph;
}

void ZDGM_CompGraph::SetBackgroundBitmaps(ZBitmap* inEnabled, ZBitmap* inDisabled) {
    mBackEnableBitmap = inEnabled;
    mBackDisableBitmap = inDisabled;
}

void ZDGM_CompGraph::SetCurveColours(const ZColor& inEnabled, const ZColor& inDisabled) {
    mEnabledColour = inEnabled;
    mDisabledColour = inDisabled;
}

void ZDGM_CompGraph::SetPluginCore(chstrip::gui::CurveCore* inPluginCore) {
    if (!inPluginCore) WMQ_ASSERT("0 != inPluginCore", kCompGraphSource, __LINE__);
    // A null core is reported but still stored, which detaches the previous one; the background is
    // then drawn without a curve.
    mPluginCore = inPluginCore;
}

void ZDGM_CompGraph::SetValueIfTag(int32_t inTag, float inValue) {
    // The value goes only to the base class. The curve is read from the core, so for the tags
    // below a redraw is all that is needed, whatever this control's own tag is.
    ZControl::SetValueIfTag(inTag, inValue);
    switch (inTag) {
        case 0:  // Drive
        case 3:  // Ratio
        case 4:  // Knee
        case 5:
        case 6:
            SetDirty(true);
            break;
        default:
            break;
    }
}

// Pixel steps across and down the plot; a plot one pixel wide or high has none, and every
// point of it is its left or top edge.
double ZDGM_CompGraph::InputSpan() const {
    // N columns have N - 1 steps between them: left 10 and right 131 give 121 columns and a span
    // of 120. Converting to double first keeps the subtraction from overflowing.
    return double(mPlotRect.right) - mPlotRect.left - 1;
}

double ZDGM_CompGraph::OutputSpan() const {
    return double(mPlotRect.bottom) - mPlotRect.top - 1;
}

bool ZDGM_CompGraph::HasPlotSteps() const {
    return InputSpan() > 0 && OutputSpan() > 0;
}

int32_t ZDGM_CompGraph::InputLevelToPixel(double inLevel) {
    const double span = InputSpan();
    if (span <= 0) return 0;
    // The 0.5 rounds to the nearest pixel before the cut: with a span of 120, -30 dB gives 60.5,
    // so pixel 60.
    return ZTruncToInt(span * ((inLevel + kRangeDb) / kRangeDb) + 0.5);
}

int32_t ZDGM_CompGraph::OutputLevelToPixel(double inLevel) {
    const double span = OutputSpan();
    if (span <= 0) return 0;
    // Pixels grow downwards while levels grow upwards, hence the 1.0 minus: with a span of 120,
    // -15 dB gives 30.5, so pixel 30. Levels are not limited here, so one above 0 dB can land
    // above the plot.
    return ZTruncToInt(span * (1.0 - (inLevel + kRangeDb) / kRangeDb) + 0.5);
}

double ZDGM_CompGraph::PixelToInputLevel(int32_t inPixel) {
    const double span = InputSpan();
    if (span <= 0) return -kRangeDb;
    // The inverse of InputLevelToPixel apart from rounding: pixel 30 of a span of 120 is -45 dB.
    return double(inPixel) * kRangeDb / span - kRangeDb;
}

double ZDGM_CompGraph::PixelToOutputLevel(int32_t inPixel) {
    const double span = OutputSpan();
    if (span <= 0) return 0.0;
    return -(double(inPixel) * kRangeDb / span);
}

void ZDGM_CompGraph::DrawCurve(ZCanvas* inCanvas) {
    if (!mPluginCore) {
        WMQ_ASSERT("0 != mPluginCore", kCompGraphSource, __LINE__);
        return;
    }
    if (!HasPlotSteps()) return;  // no curve fits
    inCanvas->SetLineWidth(mLineWidth);
    // Cuts off the parts of the curve whose output lies outside the 60 dB range. Both early
    // returns come before this line, so the clip is always reset at the end.
    inCanvas->SetClipRect(mPlotRect);
    const int64_t columns = int64_t(mPlotRect.right) - mPlotRect.left;
    for (int64_t i = 0; i < columns; ++i) {
        const double output = mPluginCore->GetCompressorCurveDb(PixelToInputLevel(int32_t(i)));
        const ZPoint p{ZClampToInt(mPlotRect.left + i), ZClampToInt(int64_t(mPlotRect.top) + OutputLevelToPixel(output))};
        // The first column only places the pen; starting with LineTo would join the curve to
        // wherever the pen was before.
        if (i == 0)
            inCanvas->MoveTo(p);
        else
            inCanvas->LineTo(p);
    }
    inCanvas->ResetClip();
}

void ZDGM_CompGraph::DrawState(ZCanvas* inCanvas, ZBitmap* inBitmap, const char* inMissing, const ZColor& inColour) {
    // A missing bitmap is reported, but the curve is still drawn.
    if (inBitmap)
        inCanvas->DrawBitmap(inBitmap, GetDrawRect(), {0, 0});
    else
        WMQ_ASSERT(inMissing, kCompGraphSource, __LINE__);
    // DrawCurve sets the line width but no colour, so the colour has to be set first.
    inCanvas->SetColor(inColour, 255);
    DrawCurve(inCanvas);
}

void ZDGM_CompGraph::DrawEnabled(ZCanvas* inCanvas, uint32_t) {
    DrawState(inCanvas, mBackEnableBitmap, "0 != mBackEnableBitmap", mEnabledColour);
}

void ZDGM_CompGraph::DrawDisabled(ZCanvas* inCanvas, uint32_t) {
    DrawState(inCanvas, mBackDisableBitmap, "0 != mBackDisableBitmap", mDisabledColour);
}
