// The reverb's response picture: decay envelopes at 100 Hz, 1 kHz and 10 kHz standing at
// their depth, the HPF x LPF response on the left wall and the decay time over frequency on
// the floor, over a grid film strip with one frame per zoom. It owns the zoom state and the
// active drag handle, and draws the handles and overlay controls registered with it.
//
// Every curve and position comes from the editor's model; the graph feeds the model as
// parameter values arrive. The reverb type is given at construction (one graph serves every
// build and module). Coordinates are pixels relative to the graph's rectangle. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "controls/zcontrol.h"
#include "gui/zdrawinfo.h"
#include "xhreverb/reverb_model.h"

class ZBitmap;

namespace sreverb {

class ZSReverbKnob;
class ZSReverbStorage;

// Controls the graph uses without owning them. One that is destroyed (in whatever order the
// editor takes its panes down) drops out of the list.
template <typename T>
class ZSWatchedList {
public:
    // Null and repeats are ignored.
    void Add(T* inControl) {
        if (!inControl) return;
        for (const Item& i : mItems)
            if (i.alive->IsAlive() && i.control == inControl) return;
        mItems.push_back({inControl, std::make_unique<ZLifelineGuard>(inControl->GetLifeline())});
    }
    template <typename F>
    void ForEach(F inDo) {
        std::erase_if(mItems, [](const Item& i) { return !i.alive->IsAlive(); });
        for (size_t k = 0; k < mItems.size(); ++k) inDo(mItems[k].control);
    }

private:
    struct Item {
        T* control;
        std::unique_ptr<ZLifelineGuard> alive;
    };
    std::vector<Item> mItems;
};

inline constexpr int32_t kGraphZoomCount = 9;
inline constexpr int32_t kGraphCurvePoints = 280;  // time axis, one point per pixel
inline constexpr int32_t kGraphDepthPoints = 90;   // frequency axis
inline constexpr int32_t kGraphFrameHeight = 372;

// Picture geometry: the front edge of the floor and the depth axis.
inline constexpr int32_t kFloorY = 293;
inline constexpr int32_t kTimeLeft = 39;
inline constexpr int32_t kTimeRight = 319;
inline constexpr int32_t kLevelHeight = 84;

// Start and end (ms) of zoom entry i; entry 0 outside 0..8.
float ZoomStart(int32_t i);
float ZoomEnd(int32_t i);
// Fill colours of the three envelopes (100 Hz, 1 kHz, 10 kHz) at a Diffusion 0..10.
const ZColor* DiffusionFills(int32_t diffusion);

class ZSReverbGraph : public ZControl, public ZDrawAnim {
public:
    struct EnvelopeCurve {
        float levels[kGraphCurvePoints] = {};
        ZPoint polygon[kGraphCurvePoints + 2] = {};  // baseline start, the curve, baseline end
        ZColor outline, fill, hatch;
        ZPoint origin;
        bool dirty = true;
    };
    struct DepthCurve {
        float values[kGraphDepthPoints] = {};
        ZPoint points[kGraphDepthPoints] = {};
        ZColor color;
        bool dirty = true;
    };

    // The graph with its grid strip (9 frames of 372 rows).
    static ZSReverbGraph* Create(ZGuiEditor* inEditor, const ZRect& inRect, int32_t inTag,
                                 xhreverb::CSReverbModel* inModel, int16_t inReverbType, ZBitmap* inGrid);
    ZSReverbGraph(ZGuiEditor* inEditor, const ZRect& inRect, int32_t inTag, xhreverb::CSReverbModel* inModel,
                  int16_t inReverbType);

    // Called for every parameter change: feeds the model and marks the affected curves.
    void SetValueIfTag(int32_t inTag, float inValue) override;
    // Also kept as the reverb storage when it is one.
    void SetParameterStorage(ZParameterStorageBase* inStorage) override;
    bool IsDirty() override;
    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override { DrawEnabled(inCanvas, inTime); }
    // The idle pass: the handle that holds the mouse becomes the active one.
    void OnMouseOver(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;

    // Lists of controls that are not owned; null and repeats are ignored.
    virtual void AddOverlayControl(ZControl* inControl);
    virtual void AddHandle(ZSReverbKnob* inHandle);
    virtual void AddZoomListener(ZControl* inControl);
    // An auto-zoom listener.
    virtual void AddLinkedControl(ZControl* inControl);
    virtual void SetActiveHandle(int32_t inTag);
    virtual int32_t GetActiveHandle() { return mActiveHandle; }
    virtual void SetZoom(int32_t inIndex);
    virtual int32_t GetSelectedZoom() { return mSelectedZoom; }
    // -1 (or any index outside 0..8) clears it.
    virtual void SetTemporaryZoom(int32_t inIndex);
    // The temporary zoom when set, else the selected one.
    virtual int32_t GetZoom() { return mTemporaryZoom >= 0 ? mTemporaryZoom : mSelectedZoom; }
    virtual void SetAutoZoom(bool inOn);
    virtual bool IsAutoZoom() { return mAutoZoom; }
    virtual float GetSpanStart() { return ZoomStart(GetZoom()); }
    virtual float GetSpanEnd() { return ZoomEnd(GetZoom()); }
    virtual float GetMinFrequency() { return 20.0f; }
    virtual float GetMaxFrequency() { return 20000.0f; }
    virtual float GetMinLevel() { return -60.0f; }
    virtual float GetMaxLevel() { return 0.0f; }
    virtual void ComputeEnvelopeCurve(int32_t inCurve);
    virtual void ComputeDecayTimeCurve();
    virtual void ComputeFilterCurve();
    virtual void DrawEnvelopeOutline(ZCanvas* inCanvas, int32_t inCurve);
    virtual void FillEnvelope(ZCanvas* inCanvas, int32_t inCurve);
    virtual void HatchEnvelope(ZCanvas* inCanvas, int32_t inCurve);
    virtual void DrawDecayTimeCurve(ZCanvas* inCanvas);
    virtual void DrawFilterCurve(ZCanvas* inCanvas);
    virtual void DrawGuides(ZCanvas* inCanvas);
    // With auto zoom on, the shortest zoom that shows the reverb time within 95 % of its span.
    virtual void AutoZoom();

    // The row of an envelope level above a baseline: -60 dB and below on it, 0 dB and above
    // 84 pixels higher.
    static int32_t LevelToY(float inLevel, int32_t inBaseline);

    xhreverb::CSReverbModel* GetModel() { return mModel; }
    ZSReverbStorage* GetReverbStorage() { return mReverbStorage; }
    const EnvelopeCurve& GetEnvelope(int32_t inCurve) const { return mEnvelopes[Curve(inCurve)]; }
    const DepthCurve& GetDecayTimeCurve() const { return mDecayTime; }
    const DepthCurve& GetFilterCurve() const { return mFilter; }

private:
    static size_t Curve(int32_t n) { return size_t(n < 0 ? 0 : n > 2 ? 2 : n); }
    void SetSpanFromZoom(int32_t inIndex);
    void MarkTimeCurvesDirty();
    void TellZoomListeners();
    ZSReverbKnob* FindHandle(int32_t inTag);
    // Diffusion colours: outlines and hatching reset, fills from the row.
    void SetDiffusionColors(int32_t inDiffusion);

    xhreverb::CSReverbModel* mModel;
    ZSReverbStorage* mReverbStorage = nullptr;
    EnvelopeCurve mEnvelopes[3];
    DepthCurve mDecayTime;
    DepthCurve mFilter;
    ZColor mGuideColor;
    ZSWatchedList<ZControl> mOverlays;
    ZSWatchedList<ZSReverbKnob> mHandles;
    ZSWatchedList<ZControl> mZoomListeners;
    ZSWatchedList<ZControl> mAutoZoomListeners;
    int32_t mActiveHandle = kZNoTag;
    int32_t mSelectedZoom = 0;
    int32_t mTemporaryZoom = -1;
    bool mAutoZoom = false;
};

}  // namespace sreverb
