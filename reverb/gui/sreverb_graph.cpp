/*
 * Turns parameter values into the curves of the response picture and paints them. SetValueIfTag
 * feeds a value to the model and marks the affected curves dirty; DrawEnabled recomputes the dirty
 * ones and paints grid, curves, guides, overlays and handles in that order. The visible span comes
 * from the selected zoom, or from a temporary one while a handle is held, and a change of span is
 * passed to the model and marks the time-based curves. Depth is drawn as a shear: one step back
 * moves a point one pixel right and one up.
 */
#include "sreverb_graph.h"

#include <algorithm>
#include <cmath>

#include "gui/zcanvas.h"
#include "gui/zguieditor.h"
#include "old/zdisplayfunctions.h"
#include "old/zparameterstoragebase.h"
#include "sreverb_knob.h"
#include "sreverb_storage.h"

namespace sreverb {

namespace {

// In milliseconds, and in ascending order, because AutoZoom takes the first entry that is long
// enough.
constexpr float kZoomEnds[kGraphZoomCount] = {500, 1000, 2000, 3000, 4000, 5000, 10000, 25000, 50000};

// These lie on the depth axis that starts at {kTimeLeft, kFloorY}, at steps 21, 51 and 81: {39 +
// 21, 293 - 21} is {60, 272}. They must move with the floor geometry.
constexpr ZPoint kOrigins[3] = {{60, 272}, {90, 242}, {120, 212}};
constexpr ZColor kOutlines[3] = {{0, 0, 255}, {0, 139, 255}, {0, 204, 255}};
constexpr ZColor kHatches[3] = {{6, 10, 176}, {6, 99, 176}, {6, 141, 176}};
constexpr ZColor kDepthColor = {255, 0, 255};
constexpr ZColor kGuideColor = {204, 255, 0};

// One row per Diffusion value, one column per envelope. Row 0 has the same colour in all three
// columns; row 10 equals kHatches, so there the hatching merges with the fill.
constexpr ZColor kFills[11][3] = {
    {{7, 29, 43}, {7, 29, 43}, {7, 29, 43}},     {{7, 27, 57}, {7, 36, 57}, {7, 40, 57}},
    {{7, 25, 70}, {7, 43, 70}, {7, 51, 70}},     {{7, 23, 83}, {7, 50, 83}, {7, 63, 83}},
    {{7, 21, 96}, {7, 57, 96}, {7, 74, 96}},     {{6, 19, 110}, {6, 64, 110}, {6, 85, 110}},
    {{6, 18, 123}, {6, 71, 123}, {6, 96, 123}},  {{6, 16, 136}, {6, 78, 136}, {6, 108, 136}},
    {{6, 14, 149}, {6, 85, 149}, {6, 119, 149}}, {{6, 12, 163}, {6, 92, 163}, {6, 130, 163}},
    {{6, 10, 176}, {6, 99, 176}, {6, 141, 176}},
};

// Curves are drawn back to front: 10 kHz, 1 kHz, 100 Hz.
constexpr int32_t kBackToFront[3] = {2, 1, 0};

bool InZoomRange(int32_t i) { return i >= 0 && i < kGraphZoomCount; }

// A square five pixels wide and high around the point.
void Marker(ZCanvas* c, int32_t x, int32_t y) { c->FillRect({x - 2, y - 2, x + 3, y + 3}); }

// Leaves the pen at the second point, which DrawGuides relies on when it continues with LineTo.
void Line(ZCanvas* c, ZPoint from, ZPoint to) {
    c->MoveTo(from);
    c->LineTo(to);
}

// Reads the first point unconditionally, so count must be at least 1.
void Polyline(ZCanvas* c, const ZPoint* points, int32_t count) {
    c->MoveTo(points[0]);
    for (int32_t i = 1; i < count; ++i) c->LineTo(points[i]);
}

}  // namespace

float ZoomStart(int32_t) { return 0.0f; }
float ZoomEnd(int32_t i) { return kZoomEnds[InZoomRange(i) ? i : 0]; }
const ZColor* DiffusionFills(int32_t diffusion) { return kFills[std::clamp(diffusion, 0, 10)]; }

ZSReverbGraph* ZSReverbGraph::Create(ZGuiEditor* inEditor, const ZRect& inRect, int32_t inTag,
                                     xhreverb::CSReverbModel* inModel, int16_t inReverbType, ZBitmap* inGrid) {
    auto* graph = new ZSReverbGraph(inEditor, inRect, inTag, inModel, inReverbType);
    graph->SetFilmStrip(inGrid, kGraphZoomCount, kGraphFrameHeight, {0, 0});
    return graph;
}

ZSReverbGraph::ZSReverbGraph(ZGuiEditor* inEditor, const ZRect& inRect, int32_t inTag,
                             xhreverb::CSReverbModel* inModel, int16_t inReverbType)
    : ZControl(inEditor, inRect, inTag), mModel(inModel), mGuideColor(kGuideColor) {
    // The origins are set once here; later Diffusion changes touch the colours alone.
    for (size_t n = 0; n < 3; ++n) mEnvelopes[n].origin = kOrigins[n];
    SetDiffusionColors(10);
    mDecayTime.color = kDepthColor;
    mFilter.color = kDepthColor;
    if (mModel) {
        // Entry 0 matches the initial mSelectedZoom, so the model and the zoom state agree from
        // the start. SetZoom relies on this when it skips an unchanged index.
        mModel->SetTimeSpan(ZoomEnd(0) - ZoomStart(0));
        mModel->SetPointCount(kGraphCurvePoints);
        mModel->SetType(inReverbType);
    }
}

void ZSReverbGraph::SetDiffusionColors(int32_t inDiffusion) {
    const ZColor* fills = DiffusionFills(inDiffusion);
    for (size_t n = 0; n < 3; ++n) {
        mEnvelopes[n].outline = kOutlines[n];
        mEnvelopes[n].fill = fills[n];
        mEnvelopes[n].hatch = kHatches[n];
    }
}

void ZSReverbGraph::SetParameterStorage(ZParameterStorageBase* inStorage) {
    ZControl::SetParameterStorage(inStorage);
    mReverbStorage = dynamic_cast<ZSReverbStorage*>(inStorage);
}

void ZSReverbGraph::SetValueIfTag(int32_t inTag, float inValue) {
    ZControl::SetValueIfTag(inTag, inValue);
    ZParameterStorageBase* storage = GetParameterStorage();
    // Drops the tags of the editor's own controls, such as the zoom menu at 1000, which have no
    // plain parameter value to feed to the model.
    if (inTag < 0 || inTag > 10 || !mModel || !storage) return;
    // The plain value of the value that arrives: it may reach the graph before the storage.
    const int32_t plain = TruncateToInt32(storage->NormalizedToPlain(inTag, inValue));
    // Each parameter except Mix reshapes the envelopes; the other two curves are marked case by
    // case below.
    bool envelopes = true;
    bool decayTime = false;
    bool filter = false;
    switch (inTag) {
        case 0: mModel->SetReverbTime(plain); decayTime = true; break;
        case 1: mModel->SetInitialDelay(plain); decayTime = true; break;
        case 2: mModel->SetDecay(plain); break;
        case 3: mModel->SetRoomSize(plain); decayTime = true; break;
        case 4: {
            const int32_t diffusion = std::clamp(plain, 0, 10);
            mModel->SetDiffusion(diffusion);
            SetDiffusionColors(diffusion);
            break;
        }
        case 5: mModel->SetHpf(plain); filter = true; break;
        case 6: mModel->SetLpf(plain); filter = true; break;
        case 7: mModel->SetHighRatio(plain); decayTime = true; break;
        case 8: mModel->SetLowRatio(plain); decayTime = true; break;
        case 9: mModel->SetLowFreq(plain); decayTime = true; break;
        default: mModel->SetMix(plain); envelopes = false; break;
    }
    // Must follow the switch, since it reads the reverb time position from the model that was just
    // updated.
    AutoZoom();
    if (envelopes)
        for (EnvelopeCurve& e : mEnvelopes) e.dirty = true;
    if (decayTime) mDecayTime.dirty = true;
    if (filter) mFilter.dirty = true;
}

// Overlays and handles are painted by the graph, so a dirty one among them has to make the graph
// repaint.
bool ZSReverbGraph::IsDirty() {
    if (ZControl::IsDirty() || mDecayTime.dirty || mFilter.dirty) return true;
    for (const EnvelopeCurve& e : mEnvelopes)
        if (e.dirty) return true;
    bool dirty = false;
    mOverlays.ForEach([&](ZControl* c) { dirty = dirty || c->IsDirty(); });
    mHandles.ForEach([&](ZSReverbKnob* h) { dirty = dirty || h->IsDirty(); });
    return dirty;
}

void ZSReverbGraph::AddOverlayControl(ZControl* inControl) { mOverlays.Add(inControl); }
void ZSReverbGraph::AddHandle(ZSReverbKnob* inHandle) { mHandles.Add(inHandle); }
void ZSReverbGraph::AddZoomListener(ZControl* inControl) { mZoomListeners.Add(inControl); }
void ZSReverbGraph::AddLinkedControl(ZControl* inControl) { mAutoZoomListeners.Add(inControl); }

// The filter curve has no time axis and is left alone. Curves are just marked here and computed at
// the next draw, so SetTemporaryZoom can store its index after this call.
void ZSReverbGraph::SetSpanFromZoom(int32_t inIndex) {
    if (mModel) mModel->SetTimeSpan(ZoomEnd(inIndex) - ZoomStart(inIndex));
    MarkTimeCurvesDirty();
}

void ZSReverbGraph::MarkTimeCurvesDirty() {
    for (EnvelopeCurve& e : mEnvelopes) e.dirty = true;
    mDecayTime.dirty = true;
}

void ZSReverbGraph::TellZoomListeners() {
    const int32_t zoom = GetZoom();
    mZoomListeners.ForEach([&](ZControl* c) { c->SetStepIndex(zoom); });
}

// While a temporary zoom is set, the new index is stored but the span stays. With handle 1 held at
// entry 0, choosing entry 5 keeps 500 ms on screen until the handle is released, then shows 5000
// ms. An index out of range changes nothing, but listeners are still told the current zoom.
void ZSReverbGraph::SetZoom(int32_t inIndex) {
    if (InZoomRange(inIndex)) {
        if (inIndex != mSelectedZoom && mTemporaryZoom < 0) SetSpanFromZoom(inIndex);
        mSelectedZoom = inIndex;
    }
    TellZoomListeners();
}

void ZSReverbGraph::SetTemporaryZoom(int32_t inIndex) {
    if (InZoomRange(inIndex)) {
        if (inIndex != mTemporaryZoom) {
            SetSpanFromZoom(inIndex);
            mTemporaryZoom = inIndex;
        }
    } else {
        // Returns to the selected zoom, which may have changed meanwhile. If both are equal, the
        // span is already right and no curve needs recomputing.
        if (mTemporaryZoom != mSelectedZoom) SetSpanFromZoom(mSelectedZoom);
        mTemporaryZoom = -1;
    }
    TellZoomListeners();
}

void ZSReverbGraph::SetAutoZoom(bool inOn) {
    mAutoZoom = inOn;
    mAutoZoomListeners.ForEach([&](ZControl* c) { c->SetBoolValue(inOn); });
    // Turning the flag on picks a zoom at once; turning it off leaves the current one.
    if (inOn) AutoZoom();
}

void ZSReverbGraph::AutoZoom() {
    if (!mAutoZoom || !mModel) return;
    const float t = mModel->GetDecayModel().ReverbTimePosition();
    // For a position of 1000 ms, entries 0 and 1 reach 475 and 950 and fail, and entry 2 reaches
    // 1900, so the result is 2. A time too long for every entry ends at the last one, 8.
    int32_t i = 0;
    while (i < kGraphZoomCount - 1 && !(ZoomEnd(i) * 0.95f >= t)) ++i;
    SetZoom(i);
}

// Holding a handle pins the picture: Initial Delay (1) gets the shortest span, and the others
// freeze the zoom selected at that moment, so auto zoom cannot rescale the axis under the drag.
// Letting go clears the temporary zoom. The early return keeps the repeated idle calls from
// restarting this.
void ZSReverbGraph::SetActiveHandle(int32_t inTag) {
    const int32_t tag = inTag >= 0 && inTag <= 10 ? inTag : kZNoTag;
    if (tag == mActiveHandle) return;
    if (tag == kZNoTag)
        SetTemporaryZoom(-1);
    else if (tag == 1)
        SetTemporaryZoom(0);
    else
        SetTemporaryZoom(mSelectedZoom);
    mActiveHandle = tag;
    SetDirty(true);
}

void ZSReverbGraph::OnMouseOver(ZEvent*, const ZPoint&, int32_t, int32_t, uint32_t) {
    // Goes by the pane that has captured the mouse, not by the pointer position, so a handle stays
    // active when the pointer leaves it during a drag.
    ZPane* capture = GetGuiEditor() ? GetGuiEditor()->GetCapturePane() : nullptr;
    SetActiveHandle(capture ? capture->GetTag() : kZNoTag);
}

// Null when no handle has the tag, in which case DrawGuides draws nothing.
ZSReverbKnob* ZSReverbGraph::FindHandle(int32_t inTag) {
    ZSReverbKnob* found = nullptr;
    mHandles.ForEach([&](ZSReverbKnob* h) {
        if (!found && h->GetTag() == inTag) found = h;
    });
    return found;
}

// Rows grow downwards, so the offset is negative: -30 dB is half of 84 pixels, 42 rows above the
// baseline.
int32_t ZSReverbGraph::LevelToY(float inLevel, int32_t inBaseline) {
    const double level = std::clamp(double(inLevel), -60.0, 0.0);
    return inBaseline + TruncateToInt32((level + 60.0) / 60.0 * -double(kLevelHeight));
}

void ZSReverbGraph::ComputeEnvelopeCurve(int32_t inCurve) {
    EnvelopeCurve& e = mEnvelopes[Curve(inCurve)];
    // Cleared before the model check, so that a graph without a model does not stay dirty and
    // repaint forever.
    e.dirty = false;
    if (!mModel) return;
    // Sized by the model's own point count, since that is what it fills. If this is less than 280,
    // the remaining points are put at the minimum level.
    std::vector<float> levels(size_t(mModel->GetPointCount()));
    mModel->GetEnvelopeCurve(int32_t(Curve(inCurve)), levels.data());
    const int32_t ox = e.origin.x, oy = e.origin.y;
    e.polygon[0] = {ox, oy};
    for (int32_t i = 0; i < kGraphCurvePoints; ++i) {
        const float level = size_t(i) < levels.size() ? levels[size_t(i)] : GetMinLevel();
        e.levels[i] = std::clamp(level, GetMinLevel(), GetMaxLevel());
        // Curve point i is polygon entry i + 1, because entry 0 is the start of the baseline. The
        // hatching and the Decay guide use the same offset.
        e.polygon[i + 1] = {ox + i, LevelToY(e.levels[i], oy)};
    }
    e.polygon[kGraphCurvePoints + 1] = {ox + kGraphCurvePoints, oy};
}

void ZSReverbGraph::ComputeDecayTimeCurve() {
    mDecayTime.dirty = false;
    if (!mModel) return;
    mModel->GetDecayTimeCurve(mDecayTime.values, kGraphDepthPoints);
    // Taken from GetZoom, so it follows a temporary zoom. At a span of 4000 ms, 1000 ms gives 0.25
    // * 280 + 39 = 109; the clamp to 39..319 comes before the shear, so each row keeps its own
    // limits.
    const double span = double(GetSpanEnd()) - GetSpanStart();
    for (int32_t i = 0; i < kGraphDepthPoints; ++i) {
        const int32_t x =
            std::clamp(TruncateToInt32(mDecayTime.values[i] / span * 280.0 + kTimeLeft), kTimeLeft, kTimeRight);
        // Row 293 - i of the depth axis, sheared back along the floor by i.
        mDecayTime.points[i] = {x + i, kFloorY - i};
    }
}

void ZSReverbGraph::ComputeFilterCurve() {
    mFilter.dirty = false;
    if (!mModel) return;
    mModel->GetFilterCurve(mFilter.values, kGraphDepthPoints);
    for (int32_t i = 0; i < kGraphDepthPoints; ++i) {
        const double v = std::clamp(double(mFilter.values[i]), -60.0, 0.0);
        // -30 dB gives 293 - 42 = 251. The upper limit 209 is kFloorY - kLevelHeight, the row of 0
        // dB.
        const int32_t y = std::clamp(TruncateToInt32(kFloorY - (v + 60.0) / 60.0 * kLevelHeight), 209, kFloorY);
        // Column i of the left wall, raised by i along the depth axis.
        mFilter.points[i] = {kTimeLeft + i, y - i};
    }
}

void ZSReverbGraph::FillEnvelope(ZCanvas* inCanvas, int32_t inCurve) {
    const EnvelopeCurve& e = mEnvelopes[Curve(inCurve)];
    inCanvas->SetColor(e.fill, 255);
    inCanvas->FillPolygon(e.polygon, kGraphCurvePoints + 2);
}

void ZSReverbGraph::HatchEnvelope(ZCanvas* inCanvas, int32_t inCurve) {
    const EnvelopeCurve& e = mEnvelopes[Curve(inCurve)];
    inCanvas->SetColor(e.hatch, 255);
    // Every third column, starting at the curve's number. The origins' x values are all multiples
    // of 3, so the three curves use different columns and their hatching does not coincide where
    // they overlap.
    for (int32_t i = int32_t(Curve(inCurve)); i < kGraphCurvePoints; i += 3)
        Line(inCanvas, {e.polygon[i + 1].x, e.origin.y}, e.polygon[i + 1]);
}

void ZSReverbGraph::DrawEnvelopeOutline(ZCanvas* inCanvas, int32_t inCurve) {
    const EnvelopeCurve& e = mEnvelopes[Curve(inCurve)];
    inCanvas->SetColor(e.outline, 255);
    Polyline(inCanvas, e.polygon, kGraphCurvePoints + 2);
}

void ZSReverbGraph::DrawDecayTimeCurve(ZCanvas* inCanvas) {
    inCanvas->SetColor(mDecayTime.color, 255);
    Polyline(inCanvas, mDecayTime.points, kGraphDepthPoints);
}

void ZSReverbGraph::DrawFilterCurve(ZCanvas* inCanvas) {
    inCanvas->SetColor(mFilter.color, 255);
    Polyline(inCanvas, mFilter.points, kGraphDepthPoints);
}

// Reads the computed polygons and points, so it must run after the dirty curves are recomputed.
// Anchors are in graph coordinates. Diffusion (4) has no guides.
void ZSReverbGraph::DrawGuides(ZCanvas* inCanvas) {
    ZSReverbKnob* handle = FindHandle(mActiveHandle);
    if (!handle || mActiveHandle == 4) return;
    const ZPoint a = handle->GetAnchor();
    const int32_t ax = a.x, ay = a.y;
    inCanvas->SetColor(mGuideColor, 255);
    auto timeLines = [&] {
        Line(inCanvas, a, {ax, kFloorY});
        // Continues from the floor to its back edge: 90 steps along the depth axis from row 293
        // end at row 203.
        inCanvas->LineTo({ax + 90, 203});
    };
    switch (mActiveHandle) {
        case 0:
        case 1:
            timeLines();
            for (const EnvelopeCurve& e : mEnvelopes) {
                // Transfers the handle's distance from the time origin to each baseline: an anchor
                // at 109 is 70 pixels in, so the first envelope's marker is at 60 + 70 = 130.
                const int32_t x = e.origin.x + ax - kTimeLeft;
                Line(inCanvas, {x, e.origin.y}, {x, e.origin.y + 2});
                Marker(inCanvas, x, e.origin.y);
            }
            break;
        case 2: {
            timeLines();
            // The anchor's column is the curve index; the clamp keeps it inside the 280 points
            // when the handle sits at the edge.
            const int32_t k = std::clamp(ax - kTimeLeft, 0, kGraphCurvePoints - 1);
            for (const EnvelopeCurve& e : mEnvelopes) Marker(inCanvas, e.polygon[k + 1].x, e.polygon[k + 1].y);
            break;
        }
        case 3:
            timeLines();
            // Goes on from the back edge of the floor and traces an upright plane across the
            // depth: up 84 rows to 119, forward to 209, and down to the front edge.
            inCanvas->LineTo({ax + 90, 119});
            inCanvas->LineTo({ax, 209});
            inCanvas->LineTo({ax, kFloorY});
            break;
        case 5:
        case 6: {
            // Point i of the filter curve has x = kTimeLeft + i, so the anchor's column gives its
            // index directly.
            const int32_t y = mFilter.points[std::clamp(ax - kTimeLeft, 0, kGraphDepthPoints - 1)].y;
            Line(inCanvas, a, {ax, y - 2});
            Marker(inCanvas, ax, y);
            break;
        }
        case 7:
            Line(inCanvas, a, {ax, 201});
            inCanvas->FillRect({ax - 2, 201, ax + 3, 206});
            break;
        case 8:
            Line(inCanvas, a, {ax, 203});
            // Runs forward along the depth axis and stops two pixels short of the marker's centre
            // at {ax - 90, 293}, the front edge of the floor.
            inCanvas->LineTo({ax - 88, 291});
            inCanvas->FillRect({ax - 92, 291, ax - 87, 296});
            break;
        case 9: {
            // Point i of the decay time curve is on row 293 - i, so the anchor's row gives the
            // index.
            const int32_t x = mDecayTime.points[std::clamp(kFloorY - ay, 0, kGraphDepthPoints - 1)].x;
            Line(inCanvas, a, {x + 2, ay});
            Marker(inCanvas, x, ay);
            break;
        }
        default:
            break;
    }
}

void ZSReverbGraph::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    // All recomputing comes before any painting, since the guides and the curves share these
    // points.
    for (int32_t n : kBackToFront)
        if (mEnvelopes[n].dirty) ComputeEnvelopeCurve(n);
    if (mDecayTime.dirty) ComputeDecayTimeCurve();
    if (mFilter.dirty) ComputeFilterCurve();

    const ZRect rect = GetRect();
    // The zoom index is also the frame number in the grid strip, so the grid's scale changes with
    // the curves.
    DrawAnim(inCanvas, inTime, rect, GetZoom());
    {
        ZCanvasStateSt state(inCanvas);
        const ZPoint origin = inCanvas->GetOrigin();
        // Curve points are relative to the graph's corner. The block ends before the overlays and
        // handles, whose rectangles are given in editor coordinates.
        inCanvas->SetOrigin({origin.x + rect.left, origin.y + rect.top});
        // Three separate passes instead of one per curve: a front envelope's fill would otherwise
        // cover the hatching and outline of those behind it.
        for (int32_t n : kBackToFront) FillEnvelope(inCanvas, n);
        for (int32_t n : kBackToFront) HatchEnvelope(inCanvas, n);
        for (int32_t n : kBackToFront) DrawEnvelopeOutline(inCanvas, n);
        DrawDecayTimeCurve(inCanvas);
        DrawFilterCurve(inCanvas);
        DrawGuides(inCanvas);
    }
    mOverlays.ForEach([&](ZControl* c) { c->Draw(inCanvas, inTime); });
    mHandles.ForEach([&](ZSReverbKnob* h) { h->Draw(inCanvas, inTime); });
}

}  // namespace sreverb
