/*
 * Places each reverb handle from its current value and turns a mouse drag back into a parameter
 * index. No position is stored: GetBox derives it anew from the model, the graph's time span or
 * the knob's own frequency, and the anchor, hit test and drawing build on it. A press records the
 * box corner and mouse point, moves feed the shifted corner to IndexAtBox, and a changed index
 * goes out through NotifyValue. After construction the graph is reached through a lifeline check,
 * so the knob may outlive it.
 */
#include "sreverb_knob.h"

#include <algorithm>
#include <cmath>

#include "gui/zcanvas.h"
#include "old/zdisplayfunctions.h"
#include "sreverb_graph.h"
#include "xhreverb/reverb_texts.h"

namespace sreverb {

namespace {

// The row number is the tag. HPF, LPF and Low Freq have slanted rails, 90 across and 90 up; the
// others are level. Only Room Size and the two ratios have three frames, as only they can reach
// state 2, unavailable.
const ZSReverbHandleSpec kSpecs[kHandleCount] = {
    {"ReverbTime.png", 2, 11, {0, 0, 129, 11}, {89, 0, 125, 9}, {3, 1}, {36, 317}, {316, 317}},
    {"InitialDelay.png", 2, 11, {0, 0, 129, 11}, {83, 0, 125, 9}, {3, 1}, {36, 331}, {316, 331}},
    {"Decay.png", 2, 11, {0, 0, 70, 11}, {54, 0, 66, 9}, {3, 1}, {36, 345}, {316, 345}},
    {"RoomSize.png", 3, 11, {0, 0, 91, 11}, {75, 0, 87, 9}, {3, 1}, {36, 359}, {316, 359}},
    {"Diffusion.png", 2, 10, {0, 0, 87, 10}, {71, 0, 83, 9}, {3, 7}, {126, 122}, {406, 122}},
    {"HPF.png", 2, 30, {0, 0, 44, 30}, {4, 10, 40, 19}, {3, 28}, {36, 125}, {126, 35}},
    {"LPF.png", 2, 30, {0, 0, 44, 30}, {4, 10, 40, 19}, {39, 28}, {0, 90}, {90, 0}},
    {"HiRatio.png", 3, 10, {0, 0, 83, 10}, {61, 0, 79, 9}, {3, 7}, {126, 94}, {406, 94}},
    {"LowRatio.png", 3, 10, {0, 0, 95, 10}, {73, 0, 91, 9}, {3, 7}, {126, 108}, {406, 108}},
    {"LowFreq.png", 2, 20, {0, 0, 76, 20}, {30, 10, 66, 19}, {0, 0}, {319, 293}, {409, 203}},
};

constexpr int32_t kGlyphWidth = 6;
constexpr int32_t kGlyphHeight = 9;
constexpr int32_t kFontAlignment = 18;  // centred both ways

// Same order as the rows of kSpecs; the two must change together.
enum : int32_t {
    kReverbTime = 0, kInitialDelay, kDecay, kRoomSize, kDiffusion, kHpf, kLpf, kHighRatio, kLowRatio, kLowFreq
};

// Rounded half away from zero, saturated, NaN as 0.
int32_t RoundToInt(double v) { return TruncateToInt32(std::round(v)); }

// base + (to - from), held within the int32 range however far the mouse went.
int32_t Follow(int32_t base, int32_t from, int32_t to) {
    // Widened before subtracting, since the difference of two int32 values can itself overflow 32
    // bits.
    const int64_t v = int64_t(base) + (int64_t(to) - from);
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

ZRect Moved(const ZRect& r, int32_t dx, int32_t dy) {
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

}  // namespace

const ZSReverbHandleSpec& HandleSpec(int32_t inTag) { return kSpecs[std::clamp(inTag, 0, kHandleCount - 1)]; }

ZSReverbKnob* ZSReverbKnob::Create(ZGuiEditor* inEditor, const ZRect& inRect, int32_t inTag,
                                   xhreverb::CSReverbModel* inModel, ZSReverbGraph* inGraph, ZBitmap* inCaption,
                                   ZBitmap* inFont) {
    auto* knob = new ZSReverbKnob(inEditor, inRect, inTag, inModel, inGraph);
    const ZSReverbHandleSpec& s = HandleSpec(inTag);
    knob->SetGeometry(s.box, s.anchor, s.railStart, s.railEnd);
    knob->SetFilmStrip(inCaption, s.frames, s.frameHeight, {0, 0});
    knob->SetTextRect(s.textRect);
    knob->SetGlyphFont(inFont, kHandleGlyphs, kGlyphWidth, kGlyphHeight, kFontAlignment, {0, 0});
    return knob;
}

ZSReverbKnob::ZSReverbKnob(ZGuiEditor* inEditor, const ZRect& inRect, int32_t inTag,
                           xhreverb::CSReverbModel* inModel, ZSReverbGraph* inGraph)
    : ZControl(inEditor, inRect, inTag), mModel(inModel), mGraph(inGraph) {
    // Without a graph the guard stays empty, so Graph() keeps returning null and all but the
    // frequency handles rest at their rail start.
    if (!mGraph) return;
    mGraphAlive = std::make_unique<ZLifelineGuard>(mGraph->GetLifeline());
    mGraph->AddHandle(this);
}

void ZSReverbKnob::SetGeometry(const ZRect& inBox, const ZPoint& inAnchor, const ZPoint& inRailStart,
                               const ZPoint& inRailEnd) {
    // The rail ends must differ in x: IndexAtBox and the frequency branch of GetBox divide by that
    // distance.
    mBox = inBox;
    mAnchor = inAnchor;
    mRailStart = inRailStart;
    mRailEnd = inRailEnd;
}

float ZSReverbKnob::OwnFrequency() {
    const int32_t plain = TruncateToInt32(GetPlainValue());
    switch (GetTag()) {
        case kHpf: return xhreverb::HpfIndexToFrequency(plain);
        case kLpf: return xhreverb::LpfIndexToFrequency(plain);
        default: return xhreverb::LowFreqIndexToFrequency(plain);
    }
}

ZRect ZSReverbKnob::GetBox() {
    const int32_t x0 = mRailStart.x, y0 = mRailStart.y, x1 = mRailEnd.x, y1 = mRailEnd.y;
    const double width = double(x1) - x0;
    int32_t x = x0;
    int32_t y = y0;
    const int32_t tag = GetTag();
    ZSReverbGraph* graph = Graph();
    if (mModel && graph) {
        const xhreverb::CSReverbDecayModel& d = mModel->GetDecayModel();
        const double start = graph->GetSpanStart(), span = double(graph->GetSpanEnd()) - start;
        // Maps the graph's span linearly onto the rail: with a span of 0 to 2000 and a rail from
        // 36 to 316, t = 500 gives 36 + 70 = 106.
        auto onTimeAxis = [&](double t) { return x0 + RoundToInt((t - start) / span * width); };
        switch (tag) {
            case kReverbTime: x = onTimeAxis(d.ReverbTimePosition()); break;
            case kDecay: x = onTimeAxis(mModel->GetDecayHandleTime()); break;
            case kRoomSize: x = onTimeAxis(d.RoomSizePosition()); break;
            case kHighRatio: x = onTimeAxis(d.HighRatioPosition()); break;
            case kLowRatio: x = onTimeAxis(d.LowRatioPosition()); break;
            case kInitialDelay: x = x0 + RoundToInt(mModel->GetInitialDelayMs() / 500.0 * width); break;
            case kDiffusion: x = x0 + RoundToInt(mModel->GetDiffusion() / 10.0 * width); break;
            default: break;
        }
    }
    // These three read the knob's own value and need neither model nor graph. The scale is
    // logarithmic from 20 Hz to 20 kHz: on the HPF rail about 632 Hz is half way, so x = 36 + 45 =
    // 81 and y = 125 - 45 = 80.
    if (tag == kHpf || tag == kLpf || tag == kLowFreq) {
        x = x0 + RoundToInt(std::log(OwnFrequency() / 20.0) / std::log(1000.0) * width);
        y = y0 + RoundToInt((double(x) - x0) / width * (double(y1) - y0));
    }
    // A value outside the shown span parks the box at the nearer rail end. Slanted rails run
    // upwards, so y1 is less than y0 and the limits must be sorted for std::clamp.
    x = std::clamp(x, std::min(x0, x1), std::max(x0, x1));
    y = std::clamp(y, std::min(y0, y1), std::max(y0, y1));
    return Moved(mBox, x, y);
}

ZPoint ZSReverbKnob::GetAnchor() {
    const ZRect box = GetBox();
    return {box.left + mAnchor.x, box.top + mAnchor.y};
}

bool ZSReverbKnob::IsAvailable() {
    ZSReverbGraph* graph = Graph();
    if (!mModel || !graph) return true;
    const xhreverb::CSReverbDecayModel& d = mModel->GetDecayModel();
    // Only the end of the span is checked; a result exactly at the limit counts as unavailable.
    const float end = graph->GetSpanEnd();
    switch (GetTag()) {
        case kRoomSize: return d.RoomSizeAtFloat(end) > 0.0f;
        case kHighRatio: return d.HighRatioAtFloat(end) > 1.0f;
        case kLowRatio: return d.LowRatioAtFloat(end) > 1.0f;
        default: return true;
    }
}

bool ZSReverbKnob::HitTest(ZEvent*, const ZPoint& inPoint, int32_t, int32_t, uint32_t) {
    const ZRect rect = GetRect();
    // The control rectangle covers the whole graph, so claiming more than the box would block the
    // other handles. The right and bottom edges lie outside.
    const ZRect box = Moved(GetBox(), rect.left, rect.top);
    return box.left <= inPoint.x && inPoint.x < box.right && box.top <= inPoint.y && inPoint.y < box.bottom;
}

int32_t ZSReverbKnob::IndexAtBox(int32_t inX, int32_t inY) {
    const double x0 = mRailStart.x, y0 = mRailStart.y, x1 = mRailEnd.x, y1 = mRailEnd.y;
    const double h = (inX - x0) / (x1 - x0);
    // A level rail has no vertical share.
    const double v = y1 != y0 ? (inY - y0) / (y1 - y0) : 0.0;
    ZSReverbGraph* graph = Graph();
    const double start = graph ? graph->GetSpanStart() : 0.0;
    const double end = graph ? graph->GetSpanEnd() : 0.0;
    const auto t = float(start + (end - start) * h);
    // Averages both shares, so a drag along one axis alone moves the value half as far. The HPF
    // corner (81, 80) has h = v = 0.5 and gives about 632 Hz; (81, 125) has v = 0 and gives about
    // 112 Hz.
    const auto f = float(20.0 * std::exp(std::log(1000.0) * (h + v) / 2.0));
    if (!mModel) return 0;
    const xhreverb::CSReverbDecayModel& d = mModel->GetDecayModel();
    switch (GetTag()) {
        case kReverbTime: return d.ReverbTimeIndexAt(t);
        case kInitialDelay: return int32_t(xhreverb::MsToInitialDelayIndex(float(500.0 * h)));
        case kDecay: return d.DecayAt(t);
        case kRoomSize: return d.RoomSizeAt(t);
        // Kept on the rail: past its ends the index stays 0 or 10.
        case kDiffusion: return std::clamp(RoundToInt(h * 10.0), 0, 10);
        case kHpf: return int32_t(xhreverb::FrequencyToHpfIndex(f));
        case kLpf: return int32_t(xhreverb::FrequencyToLpfIndex(f));
        case kHighRatio: return d.HighRatioAt(t);
        case kLowRatio: return d.LowRatioAt(t);
        default: return int32_t(xhreverb::FrequencyToLowFreqIndex(f));
    }
}

int32_t ZSReverbKnob::CurrentIndex() {
    const int32_t tag = GetTag();
    // Must be the same source GetBox places the handle from: the knob's own value for frequencies,
    // otherwise the model.
    if (!mModel || tag == kHpf || tag == kLpf || tag == kLowFreq) return TruncateToInt32(GetPlainValue());
    switch (tag) {
        case kReverbTime: return mModel->GetReverbTime();
        case kInitialDelay: return mModel->GetInitialDelay();
        case kDecay: return mModel->GetDecay();
        case kRoomSize: return mModel->GetRoomSize();
        case kDiffusion: return mModel->GetDiffusion();
        case kHighRatio: return mModel->GetHighRatio();
        default: return mModel->GetLowRatio();
    }
}

bool ZSReverbKnob::OnMouseDown(ZEvent*, const ZPoint& inPoint, int32_t, int32_t, uint32_t) {
    if (!IsAvailable()) return false;
    const ZRect box = GetBox();
    mPressBox = {box.left, box.top};
    mPressMouse = inPoint;
    mDragging = true;
    // The press starts the drag at the box's pixel and changes nothing: read back from that
    // rounded pixel, Room Size and the ratios would fall one index short of their value.
    mLastMouse = inPoint;
    return true;
}

bool ZSReverbKnob::OnMouseMoved(ZEvent*, const ZPoint& inPoint, int32_t inButtons, int32_t, uint32_t) {
    if (!mDragging) return false;
    // The button was released without OnMouseUp being called, so the drag ends here instead of
    // following a free mouse.
    if ((inButtons & kZButtonLeft) == 0) {
        mDragging = false;
        return false;
    }
    // A repeat of the press point must not read the value back from the rounded pixel either.
    if (inPoint == mLastMouse) return true;
    mLastMouse = inPoint;
    // Measured from the press, not the last move, so rounding never adds up. Diffusion 5 has its
    // box at 266: 10 pixels right gives 276 and 5.36, still 5; 15 pixels gives 281 and 5.54, so 6.
    const int32_t bx = Follow(mPressBox.x, mPressMouse.x, inPoint.x);
    const int32_t by = Follow(mPressBox.y, mPressMouse.y, inPoint.y);
    const int32_t index = IndexAtBox(bx, by);
    if (index != CurrentIndex() && !NotifyValue(GetTag(), ToNormalized(float(index)))) return false;
    return true;
}

bool ZSReverbKnob::OnMouseUp(ZEvent*, const ZPoint&, int32_t, int32_t, uint32_t) {
    mDragging = false;
    mPressBox = {};
    mPressMouse = {};
    mLastMouse = {};
    return false;
}

void ZSReverbKnob::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    // Unavailable wins over active.
    const int32_t state = !IsAvailable() ? 2 : (Graph() && Graph()->GetActiveHandle() == GetTag()) ? 1 : 0;
    const ZRect rect = GetRect();
    const ZRect box = Moved(GetBox(), rect.left, rect.top);
    DrawAnim(inCanvas, inTime, box, state);
    char text[kZControlTextSize] = {};
    GetValueText(GetValue(), text, kZControlTextSize - 1);
    // The font holds one glyph column per state.
    const ZFontStyle style = GetFontStyle();
    // The shift goes into the knob's own style and is undone after drawing; left there, it would
    // grow with each draw, by 6 pixels in the active state.
    ZFontStyle shifted = style;
    shifted.offset.x += state * style.glyphWidth;
    SetFontStyle(shifted);
    DrawGlyphText(inCanvas, inTime, Moved(mTextRect, box.left, box.top), text);
    SetFontStyle(style);
}

}  // namespace sreverb
