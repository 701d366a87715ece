// A two-position switch: dragging into the first or last third of its length sets the
// state at once, a press and release in the middle third toggles it.
//
// ZAnimToggleSwitch draws it from a film strip in three looks: 0 off, 1 middle (the mouse is
// over the middle third during a press), 2 on. UI thread only.
#pragma once

#include <cstdint>

#include "controls/zcontrol.h"
#include "controls/zslider.h"
#include "gui/zdrawinfo.h"

class ZBitmap;

class ZToggleSwitch : public ZControl {
public:
    ZToggleSwitch(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~ZToggleSwitch() override;

    static ZToggleSwitch* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, int32_t inOrientation,
                                 int32_t inLowThreshold, int32_t inHighThreshold);

    virtual void SetOrientation(int32_t inFlags) { mOrientation = inFlags; }
    virtual int32_t GetOrientation() { return mOrientation; }
    // Pixels from the control's start along the axis.
    virtual void SetThresholds(int32_t inLow, int32_t inHigh);
    int32_t GetLowThreshold() const { return mLowThreshold; }
    int32_t GetHighThreshold() const { return mHighThreshold; }
    // The state the point asks for: the end third's state, else the current index.
    virtual int32_t StateAtPoint(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                 uint32_t inTime);

    bool OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    bool OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                      uint32_t inTime) override;
    bool OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                   uint32_t inTime) override;

protected:
    bool IsReversed() { return (mOrientation & kZOrientReversed) != 0; }
    int32_t AxisOf(const ZPoint& inPoint) { return (mOrientation & kZOrientHorizontal) ? inPoint.x : inPoint.y; }
    int32_t AxisStart();
    // Strictly between the two thresholds.
    bool InMiddle(const ZPoint& inPoint);

private:
    int32_t mOrientation;
    int32_t mLowThreshold;
    int32_t mHighThreshold;
    ZPoint mLastPoint;
};

class ZAnimToggleSwitch : public ZToggleSwitch, public ZDrawBack, public ZDrawAnim {
public:
    using ZToggleSwitch::ZToggleSwitch;
    ~ZAnimToggleSwitch() override;

    static ZAnimToggleSwitch* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, ZBitmap* inBitmap,
                                     int32_t inFrameCount, int32_t inFrameHeight, const ZPoint& inOffset,
                                     int32_t inFramePreset, int32_t inOrientation, int32_t inLowThreshold,
                                     int32_t inHighThreshold);

    // Preset 0: {0, -1, 1}, a two-frame strip without a middle frame; 1: {0, 1, 2}. Other
    // indexes are ignored.
    virtual void SetFramePreset(int32_t inIndex);
    // A middle frame of -1 draws the state's frame instead.
    virtual void SetFrames(int32_t inOff, int32_t inMiddle, int32_t inOn);
    virtual void SetDisabledFramePreset(int32_t inIndex);
    virtual void SetDisabledFrames(int32_t inOff, int32_t inMiddle, int32_t inOn);
    // -1 follows the state.
    int32_t GetLook() const { return mLook; }
    // The film-strip frame that the enabled or disabled state draws now.
    int32_t CurrentFrame(bool inEnabled);

    bool OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    bool OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                      uint32_t inTime) override;
    bool OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                   uint32_t inTime) override;
    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override;

private:
    void SetLook(int32_t inLook);

    int32_t mFrames[2][3] = {{0, 1, 2}, {0, 1, 2}};
    int32_t mLook = -1;
};
