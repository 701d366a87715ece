/*
 * Draws equaliser response curves over a bitmap and lets the user change three bands by dragging
 * their handles, by wheel or by keys. The curve core supplies responses, frequencies and gains;
 * changes go out through the parameter storage's scaling and NotifyValueChanged, and SetValueIfTag
 * asks for the redraw. Frequency runs logarithmically across the plot, gain linearly up it. A drag
 * or wheel step leaves its mode and band behind for the keys. SetPlotRect and SetPluginCore must
 * have run before curves appear. A message can destroy the graph, so methods stop when told that
 * it did.
 */
#include "zdgm_eqgraph.h"

#include <cmath>
#include <cstdlib>

#include "chstrip_curvecore.h"
#include "gui/zcanvas.h"
#include "gui/zevent.h"
#include "misc/zassert.h"
#include "misc/zlifeline.h"
#include "old/zparameterstoragebase.h"
#include "zchannel_stripeditor.h"
#include "zdgm_messages.h"

namespace {
constexpr const char* kEqGraphSource = "channel_strip/source/gui/zdgm_eqgraph.cpp";
constexpr double kLowestHz = 20.0;
constexpr double kHighestHz = 20000.0;
constexpr double kDecades = 3.0;  // log10(20000 / 20)
constexpr double kGainRangeDb = 20.0;
constexpr int32_t kHandleMargin = 2;

int32_t RoundHalfAway(double inValue) {
    return ZTruncToInt(std::round(inValue));
}

bool BandInRange(int32_t inBand) {
    return 0 <= inBand && inBand < EQ_BAND_MAX;
}

constexpr ZColor kGrey{128, 128, 128};
}  // namespace

// Maps a band to its parameter indices in the order gain, Q, frequency. -2 marks a parameter the
// band lacks, such as Q for the low and high bands; StorageFor refuses negative indices, so
// reading one yields 0 and stepping one does nothing.
ZDGM_EqGraph::BandParameters ZDGM_EqGraph::ParametersOf(int32_t inBand) {
    switch (inBand) {
        case 1: return {16, -2, 15};   // Low G, Low F
        case 2: return {13, 14, 12};   // Mid G, Mid Q, Mid F
        case 3: return {11, -2, 10};   // High G, High F
        default: return {-2, -2, -2};
    }
}

// The plot covers the whole control at first, but the frequency table is not built here, so the
// curves have no points until SetPlotRect is called.
ZDGM_EqGraph::ZDGM_EqGraph(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag)
    : ZControl(inGuiEditor, inRect, inTag), mPlotRect(inRect) {
    // Each entry holds the normal, highlighted and disabled colours, then the fill alpha and the
    // line width.
    mStyles[0] = {{255, 255, 255}, {255, 255, 255}, kGrey, 255, 2};
    mStyles[1] = {{255, 0, 0}, {255, 0, 0}, kGrey, 255, 1};
    mStyles[2] = {{255, 255, 0}, {255, 255, 0}, kGrey, 255, 1};
    mStyles[3] = {{0, 0, 255}, {0, 0, 255}, kGrey, 255, 1};
}

ZDGM_EqGraph::~ZDGM_EqGraph() {
    FreeFrequencyTable();
}

ZDGM_EqGraph* ZDGM_EqGraph::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, const ZRect& inPlotRect,
                                   int32_t inTag, ZBitmap* inEnabledBitmap, ZBitmap* inDisabledBitmap,
                                   const ZRect& inHandleRect, int32_t inDisabledHandleFactor, ZBitmap* inLowBitmap,
                                   ZBitmap* inMidBitmap, ZBitmap* inHighBitmap) {
    auto* graph = new ZDGM_EqGraph(inGuiEditor, inRect, inTag);
    graph->SetPlotRect(inPlotRect);
    graph->SetBackgroundBitmaps(inEnabledBitmap, inDisabledBitmap);
    graph->SetHandleSize(inHandleRect, inDisabledHandleFactor);
    graph->SetHandleBitmaps(inLowBitmap, inMidBitmap, inHighBitmap);
    return graph;
}

// Set-up ---------------------------------------------------------------------------------

void ZDGM_EqGraph::SetPlotRect(const ZRect& inRect) {
    mPlotRect = inRect;
    // The table has one entry per plot column, so a new rectangle needs a new table.
    BuildFrequencyTable();
}

void ZDGM_EqGraph::SetBackgroundBitmaps(ZBitmap* inEnabled, ZBitmap* inDisabled) {
    mBackEnableBitmap = inEnabled;
    mBackDisableBitmap = inDisabled;
}

void ZDGM_EqGraph::SetCurveStyle(int32_t inBand, int32_t inLineWidth, const ZColor& inNormal,
                                 const ZColor& inHighlighted, const ZColor& inDisabled, uint8_t inFillAlpha) {
    if (!BandInRange(inBand)) {
        WMQ_ASSERT("( 0 <= inBand ) && ( inBand < EQ_BAND_MAX )", kEqGraphSource, __LINE__);
        return;
    }
    mStyles[inBand] = {inNormal, inHighlighted, inDisabled, inFillAlpha, inLineWidth};
}

ZDGM_EqGraph::CurveStyle ZDGM_EqGraph::GetCurveStyle(int32_t inBand) const {
    return BandInRange(inBand) ? mStyles[inBand] : CurveStyle{};
}

// The rectangle supplies the handle's width and height; its position plays no part in placing
// handles. The factor is the bitmap row shown while disabled: with handles 12 pixels high, factor
// 2 starts at y 24.
void ZDGM_EqGraph::SetHandleSize(const ZRect& inRect, int32_t inDisabledFactor) {
    mHandleRect = inRect;
    mDisabledHandleFactor = inDisabledFactor;
}

void ZDGM_EqGraph::SetHandleBitmaps(ZBitmap* inLow, ZBitmap* inMid, ZBitmap* inHigh) {
    if (!inLow || !inMid || !inHigh)
        WMQ_ASSERT("( 0 != inLowBitmap ) && ( 0 != inMidBitmap ) && ( 0 != inHighBitmap )", kEqGraphSource, __LINE__);
    mPointBitmap[1] = inLow;
    mPointBitmap[2] = inMid;
    mPointBitmap[3] = inHigh;
}

void ZDGM_EqGraph::SetPluginCore(chstrip::gui::CurveCore* inPluginCore) {
    if (!inPluginCore) WMQ_ASSERT("0 != inPluginCore", kEqGraphSource, __LINE__);
    mPluginCore = inPluginCore;
}

void ZDGM_EqGraph::SetValueIfTag(int32_t inTag, float inValue) {
    ZControl::SetValueIfTag(inTag, inValue);
    // Tags 10 to 16 are the seven indices that ParametersOf hands out. The graph draws them from
    // the core rather than from its own value, so it has to mark itself dirty here.
    if (10 <= inTag && inTag <= 16) SetDirty(true);
}

// State ----------------------------------------------------------------------------------

void ZDGM_EqGraph::ClearInputFlags() {
    mDragging = false;
    mKeyboard = false;
}

bool ZDGM_EqGraph::IsHoverBand(int32_t inBand) {
    return inBand == mHoverBand;
}

// Selecting band 0 highlights all four curves and with them the three handles.
bool ZDGM_EqGraph::IsBandHighlighted(int32_t inBand) {
    return inBand == mSelectedBand || (mSelectedBand == 0 && 0 <= inBand && inBand <= 3);
}

void ZDGM_EqGraph::SelectBand(int32_t inBand) {
    if (inBand == mSelectedBand) return;
    mSelectedBand = inBand;
    SetDirty(true);
}

// Besides ending a held key, this forgets the band and mode, so OnKeyDown passes step keys on
// until the next drag or wheel step. A false result from Message means the graph is gone and the
// fields below must stay untouched.
void ZDGM_EqGraph::EndKeyboardAdjust() {
    if (mKeyboard) {
        mDragMode = kDragAxis;
        mKeyboard = false;
        if (!Message(chstrip::gui::kMessageHighlightOff)) return;
    }
    mKeyMode = 0;
    mKeyBand = -1;
}

void ZDGM_EqGraph::SetHoverState(ZEvent* inEvent, int32_t inCursorKind, int32_t inBand) {
    if (!inEvent) {
        WMQ_ASSERT("0 != inEvent", kEqGraphSource, __LINE__);
        return;
    }
    if (inCursorKind != mCursorKind) {
        mCursorKind = inCursorKind;
        inEvent->SetCursor(inCursorKind);
    }
    if (inBand != mHoverBand) {
        mHoverBand = int16_t(inBand);
        SetDirty(true);
    }
}

ZColor ZDGM_EqGraph::GetCurveColour(int32_t inBand) {
    if (!BandInRange(inBand)) {
        WMQ_ASSERT("( 0 <= inBand ) && ( inBand < EQ_BAND_MAX )", kEqGraphSource, __LINE__);
        return {0, 0, 0};
    }
    if (!IsEnabled()) return mStyles[inBand].disabled;
    if (IsBandHighlighted(inBand) || IsHoverBand(inBand)) return mStyles[inBand].highlighted;
    return mStyles[inBand].normal;
}

// Axes -----------------------------------------------------------------------------------

// Pixel steps across and down the plot; a plot one pixel wide or high has none, and every
// point of it is its left or top edge.
double ZDGM_EqGraph::FrequencySpan() const {
    // The right edge is exclusive, so a plot from 0 to 301 has 300 steps. Working in double keeps
    // extreme edges from overflowing.
    return double(mPlotRect.right) - 1 - mPlotRect.left;
}

double ZDGM_EqGraph::GainSpan() const {
    return double(mPlotRect.bottom) - 1 - mPlotRect.top;
}

bool ZDGM_EqGraph::HasPlotSteps() const {
    return FrequencySpan() > 0 && GainSpan() > 0;
}

// Each decade takes a third of the span. With left 0 and a span of 300, 200 Hz lands at 100 and
// 20000 Hz at 300, the last column.
int32_t ZDGM_EqGraph::FrequencyToPixel(double inFrequency) {
    const double span = FrequencySpan();
    if (span <= 0) return mPlotRect.left;
    return RoundHalfAway(mPlotRect.left + std::log10(inFrequency / kLowestHz) / kDecades * span);
}

// The inverse of FrequencyToPixel without the rounding: in the same plot, x 200 gives 20 x 10^2,
// 2000 Hz. Positions outside the plot give frequencies outside the axis.
double ZDGM_EqGraph::PixelToFrequency(int32_t inX) {
    const double span = FrequencySpan();
    if (span <= 0) return kLowestHz;
    return kLowestHz * std::pow(10.0, kDecades * (double(inX) - mPlotRect.left) / span);
}

// Limits the result to the axis, since a drag can leave the plot.
float ZDGM_EqGraph::PixelToFrequencyValue(int32_t, int32_t inX) {
    const double f = PixelToFrequency(inX);
    return float(f < kLowestHz ? kLowestHz : f > kHighestHz ? kHighestHz : f);
}

// Pixels grow downward, so +20 dB is the top row and -20 dB the bottom one. With top 0 and bottom
// 201, 0 dB gives 200 - 200 x 20 / 40, 100. Larger gains fall outside the plot, where the clip in
// DrawCurves cuts them.
int32_t ZDGM_EqGraph::GainToPixel(double inGain) {
    if (GainSpan() <= 0) return mPlotRect.top;
    const double bottom = double(mPlotRect.bottom) - 1;
    return RoundHalfAway(bottom + (mPlotRect.top - bottom) * (inGain + kGainRangeDb) / (2 * kGainRangeDb));
}

// The inverse of GainToPixel: in the same plot, y 50 gives 0.75 x 40 - 20, 10 dB. A plot without
// steps gives +20, the gain of its top edge.
double ZDGM_EqGraph::PixelToGain(int32_t inY) {
    if (GainSpan() <= 0) return kGainRangeDb;
    const double bottom = double(mPlotRect.bottom) - 1;
    return (inY - bottom) / (mPlotRect.top - bottom) * (2 * kGainRangeDb) - kGainRangeDb;
}

float ZDGM_EqGraph::PixelToGainValue(int32_t, int32_t inY) {
    return float(PixelToGain(inY));
}

// Holds one frequency per pixel column, so drawing need not compute a power for each point. An
// empty or reversed plot leaves the table empty.
void ZDGM_EqGraph::BuildFrequencyTable() {
    FreeFrequencyTable();
    const int64_t count = int64_t(mPlotRect.right) - mPlotRect.left;
    if (count <= 0) return;
    mFrequencies.resize(size_t(count));
    for (int64_t i = 0; i < count; ++i) mFrequencies[size_t(i)] = PixelToFrequency(ZClampToInt(mPlotRect.left + i));
}

void ZDGM_EqGraph::FreeFrequencyTable() {
    mFrequencies.clear();
    mFrequencies.shrink_to_fit();
}

// Handles --------------------------------------------------------------------------------

ZRect ZDGM_EqGraph::GetHandleRect(int32_t inBand) {
    if (inBand < 1 || inBand > 3) return {0, 0, 0, 0};
    if (!mPluginCore) {
        WMQ_ASSERT("0 != mPluginCore", kEqGraphSource, __LINE__);
        return {0, 0, 0, 0};
    }
    const int32_t w = mHandleRect.Width();
    const int32_t h = mHandleRect.Height();
    // Centres the handle on the band's point: at x 100 a handle 11 pixels wide spans 95 up to, but
    // not including, 106.
    const int32_t x = FrequencyToPixel(mPluginCore->GetBandFrequency(inBand)) - w / 2;
    const int32_t y = GainToPixel(mPluginCore->GetBandGain(inBand)) - h / 2;
    return {x, y, ZClampToInt(int64_t(x) + w), ZClampToInt(int64_t(y) + h)};
}

int16_t ZDGM_EqGraph::BandAt(const ZPoint& inPoint) {
    // Goes from high to low because DrawHandles paints band 3 last: where handles overlap, the one
    // on top is hit. The margin widens the target on each side, so a handle from 95 to 106 answers
    // to x 93 through 107.
    for (int32_t band = 3; band >= 1; --band) {
        const ZRect r = GetHandleRect(band);
        if (int64_t(r.left) - kHandleMargin <= inPoint.x && inPoint.x < int64_t(r.right) + kHandleMargin &&
            int64_t(r.top) - kHandleMargin <= inPoint.y && inPoint.y < int64_t(r.bottom) + kHandleMargin)
            return int16_t(band);
    }
    return -1;
}

// Drawing --------------------------------------------------------------------------------

void ZDGM_EqGraph::DrawBandCurve(ZCanvas* inCanvas, int32_t inBand) {
    inCanvas->SetColor(GetCurveColour(inBand), 255);
    inCanvas->SetLineWidth(mStyles[inBand].lineWidth);
    for (size_t i = 0; i < mFrequencies.size(); ++i) {
        const ZPoint p{ZClampToInt(int64_t(mPlotRect.left) + int64_t(i)),
                       GainToPixel(mPluginCore->GetEqResponse(mFrequencies[i], int16_t(inBand)))};
        if (i == 0)
            inCanvas->MoveTo(p);
        else
            inCanvas->LineTo(p);
    }
}

void ZDGM_EqGraph::DrawCurves(ZCanvas* inCanvas) {
    if (!mPluginCore) {
        WMQ_ASSERT("0 != mPluginCore", kEqGraphSource, __LINE__);
        return;
    }
    if (!HasPlotSteps()) return;  // no curve fits
    // Cuts off curve parts beyond 20 dB either way. It has to be reset before the handles are
    // drawn, as they may reach over the plot's edge.
    inCanvas->SetClipRect(mPlotRect);

    const int32_t zero = GainToPixel(0.0);
    std::vector<ZPoint> area;
    area.reserve(mFrequencies.size() + 2);
    // The polygon starts and ends on the 0 dB line just outside the plot, so the fill covers the
    // space between the curve and that line, and its slanted closing edges fall under the clip.
    area.push_back({ZClampToInt(int64_t(mPlotRect.left) - 1), zero});
    for (size_t i = 0; i < mFrequencies.size(); ++i)
        area.push_back({ZClampToInt(int64_t(mPlotRect.left) + int64_t(i)),
                        GainToPixel(mPluginCore->GetEqResponse(mFrequencies[i], 0))});
    area.push_back({ZClampToInt(int64_t(mPlotRect.right) + 1), zero});
    inCanvas->SetLineWidth(mStyles[0].lineWidth);
    inCanvas->SetColor(mStyles[0].highlighted, mStyles[0].fillAlpha);
    inCanvas->FillPolygon(area.data(), int32_t(area.size()));

    // The selected or hovered band lies on top; when they are two bands, the higher one.
    int32_t aside = -1;
    for (int32_t band = 3; band >= 0; --band) {
        if (aside < 0 && (band == mSelectedBand || band == mHoverBand)) {
            aside = band;
            continue;
        }
        DrawBandCurve(inCanvas, band);
    }
    if (aside >= 0) DrawBandCurve(inCanvas, aside);
    inCanvas->ResetClip();
}

void ZDGM_EqGraph::DrawHandles(ZCanvas* inCanvas) {
    if (!HasPlotSteps()) return;  // no handle fits
    const int32_t h = mHandleRect.Height();
    for (int32_t band = 1; band <= 3; ++band) {
        if (!mPointBitmap[band]) {
            WMQ_ASSERT("0 != mPointBitmap[theBand]", kEqGraphSource, __LINE__);
            continue;
        }
        // Picks a row of the handle bitmap: 0 is normal, 1 highlighted, and a disabled control
        // uses the configured row. Hovering changes the curve's colour but not the handle.
        const int32_t factor = !IsEnabled() ? mDisabledHandleFactor : IsBandHighlighted(band) ? 1 : 0;
        inCanvas->DrawBitmap(mPointBitmap[band], GetHandleRect(band), {0, ZClampToInt(int64_t(factor) * h)});
    }
}

void ZDGM_EqGraph::DrawState(ZCanvas* inCanvas, ZBitmap* inBitmap, const char* inMissing) {
    if (inBitmap)
        inCanvas->DrawBitmap(inBitmap, GetDrawRect(), {0, 0});
    else
        WMQ_ASSERT(inMissing, kEqGraphSource, __LINE__);
    DrawCurves(inCanvas);
    // Without a core GetHandleRect would assert for every band; DrawCurves has already reported
    // the missing core.
    if (mPluginCore) DrawHandles(inCanvas);
}

void ZDGM_EqGraph::DrawEnabled(ZCanvas* inCanvas, uint32_t) {
    DrawState(inCanvas, mBackEnableBitmap, "0 != mBackEnableBitmap");
}

void ZDGM_EqGraph::DrawDisabled(ZCanvas* inCanvas, uint32_t) {
    DrawState(inCanvas, mBackDisableBitmap, "0 != mBackDisableBitmap");
}

// Input ----------------------------------------------------------------------------------

bool ZDGM_EqGraph::Message(int32_t inCode) {
    // The result tells whether the graph survived the message. On false the caller must return
    // without reading or writing a member.
    ZLifelineGuard alive(GetLifeline());
    NotifyMessage(inCode, this);
    return alive.IsAlive();
}

ZParameterStorageBase* ZDGM_EqGraph::StorageFor(int32_t inParameter) {
    ZParameterStorageBase* storage = GetParameterStorage();
    if (!storage || inParameter < 0 || inParameter >= storage->GetNumParameters()) return nullptr;
    return storage;
}

float ZDGM_EqGraph::PlainValue(int32_t inParameter) {
    ZParameterStorageBase* storage = StorageFor(inParameter);
    return storage ? storage->GetPlainValue(inParameter) : 0.0f;
}

float ZDGM_EqGraph::PlainMinimum(int32_t inParameter) {
    ZParameterStorageBase* storage = StorageFor(inParameter);
    return storage ? storage->GetMinimum(inParameter) : 0.0f;
}

float ZDGM_EqGraph::PlainMaximum(int32_t inParameter) {
    ZParameterStorageBase* storage = StorageFor(inParameter);
    return storage ? storage->GetMaximum(inParameter) : 0.0f;
}

// True means that the graph still exists, not that something changed. Comparing normalized values
// keeps moves that stay on the same step from notifying.
bool ZDGM_EqGraph::NotifyStep(int32_t inParameter, float inPlain) {
    ZParameterStorageBase* storage = StorageFor(inParameter);
    if (!storage) return true;
    const float value = storage->PlainToNormalized(inParameter, inPlain);
    if (storage->GetNormalizedValue(inParameter) == value) return true;
    ZLifelineGuard alive(GetLifeline());
    NotifyValueChanged(inParameter, value);
    return alive.IsAlive();
}

// From 95, a step of 10 with a maximum of 100 gives 100; a further step then finds the same value
// in NotifyStep and sends nothing.
bool ZDGM_EqGraph::StepParameter(int32_t inParameter, float inStep) {
    float value = PlainValue(inParameter) + inStep;
    const float low = PlainMinimum(inParameter);
    const float high = PlainMaximum(inParameter);
    if (value < low) value = low;
    if (value > high) value = high;
    return NotifyStep(inParameter, value);
}

// kDragAxis serves as the resting mode as well as the mode whose axis is still open. OnMouseOver
// takes another mode outside a drag as a wheel highlight that has yet to end.
void ZDGM_EqGraph::ResetDrag() {
    mStartPoint = {0, 0};
    mLastPoint = {0, 0};
    mDragMode = kDragAxis;
    mDragParameters = {-2, -2, -2};
    mStartGain = mStartQ = mStartFrequency = 0;
}

bool ZDGM_EqGraph::OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                               uint32_t inTime) {
    ResetDrag();
    mStartPoint = mLastPoint = inPoint;
    const int16_t band = BandAt(inPoint);
    if (!(inButtons & kZButtonLeft) || mKeyboard || mDragging || band < 0 || !mPluginCore)
        return ZControl::OnMouseDown(inEvent, inPoint, inButtons, inModifiers, inTime);

    mDragging = true;
    SetHoverState(inEvent, kZCursorHand, band);
    SelectBand(band);
    if (!Message(chstrip::gui::kMessageHighlightOn)) return true;
    mDragParameters = ParametersOf(band);
    // Frequency and gain start in Hz and dB, as OnMouseMoved converts them to pixels; Q starts as
    // a plain value, because it is dragged without an axis.
    mStartFrequency = float(mPluginCore->GetEqParameterValue(mDragParameters.frequency));
    mStartGain = float(mPluginCore->GetEqParameterValue(mDragParameters.gain));
    mStartQ = PlainValue(mDragParameters.q);
    mDragMode = kDragBoth;
    if (inModifiers & kZModifierShift) {
        mStartPoint = inPoint;
        mDragMode = kDragAxis;
    } else if ((inModifiers & kZModifierAlt) && mDragParameters.q != -2) {
        mStartPoint = inPoint;
        mDragMode = kDragQ;
    }
    return true;
}

bool ZDGM_EqGraph::OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                uint32_t inTime) {
    if (!mDragging || !mPluginCore)
        return ZControl::OnMouseMoved(inEvent, inPoint, inButtons, inModifiers, inTime);
    // The release was lost: the move ends the drag as the release would.
    if (!(inButtons & kZButtonLeft)) return OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);

    // A modifier pressed during the drag restarts it from here: the reference point and start
    // values are taken again, so the band does not jump by the distance already covered. The
    // switch is made from kDragBoth alone, so letting go of the modifier does not bring free
    // dragging back.
    if (mDragMode == kDragBoth) {
        if (inModifiers & kZModifierShift) {
            mStartPoint = inPoint;
            mDragMode = kDragAxis;
            mStartGain = float(mPluginCore->GetEqParameterValue(mDragParameters.gain));
            mStartFrequency = float(mPluginCore->GetEqParameterValue(mDragParameters.frequency));
        } else if ((inModifiers & kZModifierAlt) && mDragParameters.q != -2) {
            mStartPoint = inPoint;
            mDragMode = kDragQ;
            mStartQ = PlainValue(mDragParameters.q);
        }
    }
    // The axis is chosen once the pointer is four pixels away: 5 across and 2 down picks
    // frequency, 4 and 4 picks gain because ties go there, and 3 and 1 waits.
    if (mDragMode == kDragAxis && (inPoint.x != mLastPoint.x || inPoint.y != mLastPoint.y)) {
        const int64_t dx = std::llabs(int64_t(inPoint.x) - mStartPoint.x);
        const int64_t dy = std::llabs(int64_t(inPoint.y) - mStartPoint.y);
        if (dy < dx && dx >= 4)
            mDragMode = kDragFrequency;
        else if (dy >= dx && dy > 3)
            mDragMode = kDragGain;
        else {
            mLastPoint = inPoint;
            return true;
        }
    }
    if ((mDragMode & kDragFrequency) && inPoint.x != mLastPoint.x) {
        // Adds the pointer's travel to the band's start position, so a handle gripped off-centre
        // keeps its offset. With the band at 100 and the press at 103, a pointer at 110 asks for
        // 107.
        const int64_t x = int64_t(inPoint.x) + FrequencyToPixel(mStartFrequency) - mStartPoint.x;
        const float f = PixelToFrequencyValue(mDragParameters.frequency, ZClampToInt(x));
        const int32_t step = chstrip::gui::CurveCore::FindNearestStep(mDragParameters.frequency, f);
        if (!NotifyStep(mDragParameters.frequency, float(step))) return true;
    }
    if ((mDragMode & kDragGain) && inPoint.y != mLastPoint.y) {
        const int64_t y = int64_t(inPoint.y) + GainToPixel(mStartGain) - mStartPoint.y;
        const float g = PixelToGainValue(mDragParameters.gain, ZClampToInt(y));
        const int32_t step = chstrip::gui::CurveCore::FindNearestStep(mDragParameters.gain, g);
        if (!NotifyStep(mDragParameters.gain, float(step))) return true;
    }
    if ((mDragMode & kDragQ) && (inPoint.x != mLastPoint.x || inPoint.y != mLastPoint.y)) {
        // Right and up both raise Q: from 40, five pixels right and three up give 5 + 40 + 3, 48,
        // before the limits apply.
        float value = float(int64_t(inPoint.x) - mStartPoint.x) + mStartQ + float(int64_t(mStartPoint.y) - inPoint.y);
        const float low = PlainMinimum(mDragParameters.q);
        const float high = PlainMaximum(mDragParameters.q);
        if (value < low) value = low;
        if (value > high) value = high;
        if (!NotifyStep(mDragParameters.q, value)) return true;
    }
    mLastPoint = inPoint;
    return true;
}

bool ZDGM_EqGraph::OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                             uint32_t inTime) {
    if (mDragging) {
        // Saved before ResetDrag wipes the mode, so that step keys can continue on the band just
        // dragged.
        mKeyMode = mDragMode;
        mKeyBand = mSelectedBand;
        ResetDrag();
        mDragging = false;
        if (!Message(chstrip::gui::kMessageHighlightOff)) return false;
    }
    return ZControl::OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZDGM_EqGraph::OnMouseWheel(ZEvent* inEvent, const ZPoint& inPoint, int32_t inDelta, uint32_t inTime) {
    const int16_t band = BandAt(inPoint);
    if (mKeyboard || mDragging || band < 0) return ZControl::OnMouseWheel(inEvent, inPoint, inDelta, inTime);
    // The mode stays set after the step, since a wheel has no release: OnMouseOver finds it when
    // the pointer has left the handles and sends the off message.
    mDragMode = kDragBoth;
    mKeyMode = kDragBoth;
    mKeyBand = band;
    if (mSelectedBand >= 0 && mSelectedBand != band && !Message(chstrip::gui::kMessageHighlightOff)) return true;
    SelectBand(band);
    if (!Message(chstrip::gui::kMessageHighlightOn)) return true;
    StepParameter(ParametersOf(band).gain, float(inDelta));
    return true;
}

bool ZDGM_EqGraph::OnKeyDown(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                             uint32_t inTime) {
    mDragMode = kDragAxis;
    float step = 0;
    switch (inKeyCode) {
        case kZKeyPageDown: step = -10; break;
        case kZKeyPageUp: step = 10; break;
        case kZKeyLeft: step = -1; break;
        case kZKeyUp: step = 1; break;
        case kZKeyRight: step = 1; break;
        case kZKeyDown: step = -1; break;
        default: break;
    }
    // Step keys work once a drag or wheel step has left a band and mode; before that, and during a
    // drag, they go to the base class.
    if (mKeyMode == 0 || mKeyBand == -1 || mDragging || step == 0)
        return ZControl::OnKeyDown(inEvent, inCharacter, inModifiers, inKeyCode, inTime);

    // While a key repeats the flag is already set, so the on message goes out once.
    if (!mKeyboard) {
        mKeyboard = true;
        SelectBand(mKeyBand);
        if (!Message(chstrip::gui::kMessageHighlightOn)) return true;
    }
    const BandParameters parameters = ParametersOf(mKeyBand);
    int32_t parameter = parameters.gain;
    // Left and right change the frequency, or Q after a Q drag; the other step keys change the
    // gain.
    if (inKeyCode == kZKeyLeft || inKeyCode == kZKeyRight)
        parameter = (mKeyMode & kDragQ) ? parameters.q : parameters.frequency;
    if (parameter == -2) return true;
    StepParameter(parameter, step);
    return true;
}

bool ZDGM_EqGraph::OnKeyUp(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                           uint32_t inTime) {
    // Any key's release ends the adjustment, but mKeyMode and mKeyBand remain, unlike in
    // EndKeyboardAdjust, so the next step key resumes on the same band.
    if (mKeyboard) {
        mDragMode = kDragAxis;
        mKeyboard = false;
        if (!Message(chstrip::gui::kMessageHighlightOff)) return false;
    }
    return ZControl::OnKeyUp(inEvent, inCharacter, inModifiers, inKeyCode, inTime);
}

void ZDGM_EqGraph::OnMouseOver(ZEvent* inEvent, const ZPoint& inPoint, int32_t, int32_t, uint32_t) {
    if (!IsMouseEnabled()) {
        if (mCursorKind == kZCursorHand) SetHoverState(inEvent, kZCursorDefault, -1);
        return;
    }
    if (mDragging) return;
    // Starts true, so an editor of another type gives no hover. A capture by a pane with another
    // tag blocks it too, as does an open guide dial while no pane has the capture.
    bool busy = true;
    if (auto* editor = dynamic_cast<ZChannel_StripEditor*>(GetGuiEditor())) {
        if (ZPane* capture = editor->GetCapturePane())
            busy = capture->GetTag() != GetTag();
        else
            busy = editor->IsAnyGuideDialOpen();
    }
    if (busy) {
        SetHoverState(inEvent, kZCursorDefault, -1);
        return;
    }
    const int16_t band = BandAt(inPoint);
    SetHoverState(inEvent, band >= 0 ? kZCursorHand : kZCursorDefault, band);
    // Ends the highlight of a wheel step once the pointer is off the handles. The mode is reset
    // first, so the message goes out once, and nothing touches the graph after it.
    if (band < 0 && mDragMode != kDragAxis) {
        mDragMode = kDragAxis;
        Message(chstrip::gui::kMessageHighlightOff);
    }
}
