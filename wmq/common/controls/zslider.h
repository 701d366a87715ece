// Sliders: a handle that moves along a track, and slide switches that snap to positions.
//
// ZSlider holds the logic and draws nothing; ZAnimSlider shows a film-strip frame, ZKnobSlider
// a handle bitmap over a background; ZSlideSwitch snaps and takes clicks on position areas;
// ZAnimSlideSwitch draws a switch from a film strip.
//
// Slider modes: 0 endless drag (the cursor is hidden and brought back to the press point
// after every move), 1 jump to the press, 2 handle only, 3 handle or page steps (the first
// step at once, the next 500 ms later, then every 30 ms, 120 ms with fine dragging).
//
// Hit codes (HitCode; HitTest is true for every code but 0): 0 miss, 1 on the handle, 2 on
// the track beside it, 3 on a position area (slide switch only). UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "controls/zcontrol.h"
#include "gui/zdrawinfo.h"

class ZBitmap;

// Orientation flags of sliders and toggle switches: only bits 1 and 8 change behaviour.
enum : int32_t {
    kZOrientHorizontal = 1,
    kZOrientVertical = 2,
    kZOrientNormal = 4,   // the value grows to the right or downward
    kZOrientReversed = 8, // the value grows to the left or upward
};

enum : int32_t { kZSliderEndless = 0, kZSliderJump = 1, kZSliderHandleOnly = 2, kZSliderPageSteps = 3 };
enum : int32_t { kZSliderMiss = 0, kZSliderOnHandle = 1, kZSliderOnTrack = 2, kZSliderOnPosition = 3 };

// 10 (vertical, growing upward) for a rect narrower than high, else 5.
int32_t ZDefaultOrientation(const ZRect& inRect);

class ZSlider : public ZControl {
public:
    ZSlider(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~ZSlider() override;

    static ZSlider* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, const ZRect& inHandleRect, int32_t inTag,
                           int32_t inOrientation);

    void SetSliderMode(int32_t inMode) override { mSliderMode = inMode; }
    virtual int32_t GetSliderMode() { return mSliderMode; }
    virtual void SetOrientation(int32_t inFlags) { mOrientation = inFlags; }
    virtual int32_t GetOrientation() { return mOrientation; }
    // Relative to the control's top-left corner, at the travel's start.
    virtual void SetHandleRect(const ZRect& inRect) { mHandleRect = inRect; }
    // The handle's rect for the current value, in the parent's coordinates.
    virtual ZRect GetHandleRect();
    virtual int32_t GetTrackLength();
    virtual int32_t GetHandleLength();
    virtual int32_t GetTravel();
    virtual float DragValue(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                            uint32_t inTime);
    // The value that puts the handle's centre under the point.
    virtual float ValueAtPoint(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                               uint32_t inTime);
    virtual float RelativeDragValue(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                    uint32_t inTime);
    virtual float EndlessDragValue(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                   uint32_t inTime);
    virtual float PageStepValue(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                uint32_t inTime);
    virtual int32_t HitCode(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                            uint32_t inTime);

    bool OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    bool OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                      uint32_t inTime) override;
    bool OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                   uint32_t inTime) override;
    bool HitTest(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                 uint32_t inTime) override;

protected:
    bool IsHorizontal() { return (mOrientation & kZOrientHorizontal) != 0; }
    bool IsReversed() { return (mOrientation & kZOrientReversed) != 0; }
    // The point's coordinate along the axis, and the control's start on it.
    int32_t AxisOf(const ZPoint& inPoint) { return IsHorizontal() ? inPoint.x : inPoint.y; }
    int32_t AxisStart();

private:
    int32_t mSliderMode = kZSliderJump;
    int32_t mOrientation;
    ZRect mHandleRect;
    bool mFine = false;
    float mFineFactor = 0.25f;
    float mStartValue = 0.0f;
    ZPoint mLastPoint;
    int32_t mPixelSum = 0;
    float mPressValue = 0.0f;
    int32_t mFineOffset = 0;
    int32_t mPageDirection = 0;  // 0 none, 1 up, 2 down, 3 stopped
    uint32_t mNextPageTime = 0;
    bool mCursorShown = true;
    ZPoint mCursorHome;
};

class ZAnimSlider : public ZSlider, public ZDrawBack, public ZDrawAnim {
public:
    using ZSlider::ZSlider;
    ~ZAnimSlider() override;

    static ZAnimSlider* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, const ZRect& inHandleRect,
                               int32_t inTag, ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameHeight,
                               const ZPoint& inOffset, int32_t inOrientation);

    // Frame int(value x frame count) over the background.
    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override;
};

class ZKnobSlider : public ZSlider, public ZDrawKnob, public ZDrawBack {
public:
    using ZSlider::ZSlider;
    ~ZKnobSlider() override;

    static ZKnobSlider* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, const ZRect& inHandleRect,
                               int32_t inTag, ZBitmap* inBackBitmap, const ZPoint& inBackOffset,
                               ZBitmap* inHandleBitmap, const ZPoint& inHandleOffset, int32_t inOrientation);

    // The handle bitmap into the handle rect over the background.
    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override;
};

class ZSlideSwitch : public ZSlider {
public:
    ZSlideSwitch(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~ZSlideSwitch() override;

    static ZSlideSwitch* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, const ZRect& inHandleRect,
                                int32_t inTag, int32_t inOrientation);

    // Always jump mode.
    void SetSliderMode(int32_t inMode) override;
    // The whole track.
    int32_t GetTravel() override;
    // The track position under the point snapped to a position; the current value while
    // the position stays the same.
    float DragValue(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                    uint32_t inTime) override;
    float ValueAtPoint(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                       uint32_t inTime) override;
    int32_t HitCode(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                    uint32_t inTime) override;
    bool OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    bool OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                      uint32_t inTime) override;
    bool OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                   uint32_t inTime) override;

    // Areas relative to the control's top-left corner; index -1 is the number of entries.
    virtual void AddPosition(const ZRect& inArea, int32_t inIndex);
    virtual void SetPositions(const ZRect* inAreas, int32_t inCount);
    virtual void ClearPositions() { mPositions.Clear(); }
    // The index of the first area holding the point; -1 when none.
    virtual int32_t FindPosition(ZEvent* inEvent, const ZPoint& inPoint);

private:
    ZPositionAreas mPositions;
};

class ZAnimSlideSwitch : public ZSlideSwitch, public ZDrawBack, public ZDrawAnim {
public:
    using ZSlideSwitch::ZSlideSwitch;
    ~ZAnimSlideSwitch() override;

    static ZAnimSlideSwitch* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, const ZRect& inHandleRect,
                                    int32_t inTag, ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameHeight,
                                    const ZPoint& inOffset, int32_t inOrientation);

    // Frame = the position index.
    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override;
};
