// A drag handle of the reverb graph: a caption box with its parameter's value text that sits
// on a rail around the picture, moves with the value and changes it when dragged. Its control
// rectangle is the graph's; the box, rail and anchor are relative to it. UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "controls/zcontrol.h"
#include "gui/zdrawinfo.h"
#include "xhreverb/reverb_model.h"

class ZBitmap;

namespace sreverb {

class ZSReverbGraph;

// Geometry and art of one of the ten handles (tags 0 to 9, Reverb Time to Low Freq).
struct ZSReverbHandleSpec {
    const char* caption;  // film strip: normal, active, unavailable
    int32_t frames;
    int32_t frameHeight;
    ZRect box;       // (0, 0, width, height)
    ZRect textRect;  // within the box
    ZPoint anchor;   // within the box: where the guides start
    ZPoint railStart;
    ZPoint railEnd;
};
inline constexpr int32_t kHandleCount = 10;
const ZSReverbHandleSpec& HandleSpec(int32_t inTag);  // tag clamped to 0..9
inline constexpr const char* kHandleFont = "Font_edit.png";
inline constexpr const char* kHandleGlyphs = "0123456789 .,=/*-+[]mskHz";

class ZSReverbKnob : public ZControl, public ZDrawAnim, public ZDrawFont {
public:
    // The handle of a tag with its geometry and art; it registers itself with the graph.
    static ZSReverbKnob* Create(ZGuiEditor* inEditor, const ZRect& inRect, int32_t inTag,
                                xhreverb::CSReverbModel* inModel, ZSReverbGraph* inGraph, ZBitmap* inCaption,
                                ZBitmap* inFont);
    ZSReverbKnob(ZGuiEditor* inEditor, const ZRect& inRect, int32_t inTag, xhreverb::CSReverbModel* inModel,
                 ZSReverbGraph* inGraph);

    virtual void SetGeometry(const ZRect& inBox, const ZPoint& inAnchor, const ZPoint& inRailStart,
                             const ZPoint& inRailEnd);
    virtual void SetTextRect(const ZRect& inRect) { mTextRect = inRect; }
    // The box at the current value, relative to the control rectangle.
    virtual ZRect GetBox();
    virtual ZPoint GetAnchor();
    // Room Size, High Ratio and Low Ratio are unavailable when no value of theirs falls
    // within the graph's time span.
    virtual bool IsAvailable();

    bool HitTest(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                 uint32_t inTime) override;
    bool OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    bool OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                      uint32_t inTime) override;
    bool OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                   uint32_t inTime) override;
    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override { DrawEnabled(inCanvas, inTime); }

    // The index that a box corner at (x, y) stands for.
    int32_t IndexAtBox(int32_t inX, int32_t inY);

private:
    // The graph while it lives.
    ZSReverbGraph* Graph() { return mGraphAlive && mGraphAlive->IsAlive() ? mGraph : nullptr; }
    // The frequency of the handle's own plain value (HPF, LPF, Low Freq).
    float OwnFrequency();
    // The stored index the drag compares with.
    int32_t CurrentIndex();

    xhreverb::CSReverbModel* mModel;
    ZSReverbGraph* mGraph;
    std::unique_ptr<ZLifelineGuard> mGraphAlive;
    ZRect mBox;
    ZPoint mAnchor;
    ZPoint mRailStart;
    ZPoint mRailEnd;
    ZRect mTextRect;
    bool mDragging = false;
    ZPoint mPressBox;
    ZPoint mPressMouse;
    ZPoint mLastMouse;
};

}  // namespace sreverb
