// Dials: controls that the user turns with the mouse, and rotary switches that snap to a
// fixed number of positions.
//
// ZDial holds the knob logic and draws nothing; ZAnimDial draws a film strip, ZDrawDial a
// line indicator over a background; ZRotarySwitch snaps and also takes clicks on position
// areas; ZAnimRotarySwitch draws a switch from a film strip.
//
// Knob modes: 0 circular (the value follows the mouse's angle, a click jumps), 1 relative
// circular (the turned angle changes the value, no jump), 2 linear (right or up raises).
// A gesture notifies the wanted value; the control takes the value the editor sends back.
//
// Hit codes (HitCode; HitTest is true for every code but 0): 0 miss, 1 hit, 2 on the
// indicator (or the current position of a switch), 3 refused (switch only), 4 on a
// position area (switch only). UI thread only.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "controls/zcontrol.h"
#include "controls/zvectortodegree.h"
#include "gui/zdrawinfo.h"

class ZBitmap;

enum : int32_t { kZKnobCircular = 0, kZKnobRelativeCircular = 1, kZKnobLinear = 2 };

enum : int32_t {
    kZDialMiss = 0,
    kZDialHit = 1,
    kZDialOnIndicator = 2,
    kZDialRefused = 3,
    kZDialOnPosition = 4,
};

class ZDial : public ZControl {
public:
    ZDial(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~ZDial() override;

    static ZDial* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, int32_t inDirectionFlags,
                         int32_t inAngleStart, int32_t inAngleEnd, int32_t inCentreX, int32_t inCentreY);

    void SetKnobMode(int32_t inMode) override { mKnobMode = inMode; }
    virtual int32_t GetKnobMode() { return mKnobMode; }
    virtual void SetDirectionFlags(int32_t inFlags) { mDirectionFlags = inFlags; }
    virtual int32_t GetDirectionFlags() { return mDirectionFlags; }
    virtual void SetAngleRange(int32_t inStart, int32_t inEnd);
    virtual int32_t GetAngleStart() { return mAngleStart; }
    virtual int32_t GetAngleEnd() { return mAngleEnd; }
    // Relative to the control's top-left corner.
    virtual void SetCentre(int32_t inX, int32_t inY) { SetCentrePoint({inX, inY}); }
    virtual void SetCentrePoint(const ZPoint& inCentre) { mCentre = inCentre; }
    virtual ZPoint GetCentre() { return mCentre; }
    virtual void SetIndicatorGrab(bool inGrab) { mIndicatorGrab = inGrab; }
    virtual bool GetIndicatorGrab() { return mIndicatorGrab; }
    // Limited to 0..90 degrees.
    virtual void SetGrabTolerance(int32_t inDegrees);
    virtual int32_t GetGrabTolerance() { return mGrabTolerance; }
    virtual void SetSensitivity(float inSensitivity) { mSensitivity = inSensitivity; }
    virtual float GetSensitivity() { return mSensitivity; }

    // Linear in mode 2, else circular.
    virtual float DragValue(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                            uint32_t inTime);
    // The mouse's angle as a fraction of the range.
    virtual float ValueAtPoint(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                               uint32_t inTime);
    virtual float CircularDragValue(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                    uint32_t inTime);
    virtual float LinearDragValue(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                  uint32_t inTime);
    // Range, direction and centre (in the parent's coordinates) into the mapper; grabbed
    // turns the range by 180 degrees so angles are measured on the opposite side.
    virtual void SetUpAngleMapper(int32_t inMode, bool inGrabbed, ZVectorToDegree& outMapper);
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
    // The set-up of every press: fine flag, start value and point, the angle mapper for the
    // press's hit code, and no movement yet.
    void StartGesture(const ZPoint& inPoint, int32_t inModifiers, int32_t inHitCode);
    bool IsFineGesture() const { return mFine; }
    // Notifies when the value differs from the current one (or either is NaN); false when a
    // listener destroyed the dial meanwhile.
    bool RequestValue(float inValue);
    // The relative angle by which the point lies outside the mapper's range; 0 inside.
    int32_t Overshoot(const ZPoint& inPoint);
    ZVectorToDegree& Mapper() { return mMapper; }
    // The linear drag's state since the press, for dials that count their own steps.
    float GetDragStartValue() const { return mStartValue; }
    void SetDragStartValue(float inValue) { mStartValue = inValue; }
    int32_t GetDragPixelSum() const { return mPixelSum; }
    void SetDragPixelSum(int32_t inSum) { mPixelSum = inSum; }
    ZPoint GetDragLastPoint() const { return mLastPoint; }
    float GetFineFactor() const { return mFineFactor; }

private:
    int32_t mKnobMode = kZKnobLinear;
    ZVectorToDegree mMapper;
    int32_t mDirectionFlags = kZDialClockwise;
    int32_t mAngleStart = 30;
    int32_t mAngleEnd = 330;
    ZPoint mCentre;
    bool mFine = false;
    float mFineFactor = 0.25f;
    float mStartValue = 0.0f;
    ZPoint mLastPoint;
    bool mGrabbed = false;
    bool mIndicatorGrab = false;
    int32_t mGrabTolerance = 30;
    int32_t mLastRelativeAngle = 0;
    int32_t mAngleSum = 0;
    int32_t mPixelSum = 0;
    float mSensitivity = 1.0f;
};

class ZAnimDial : public ZDial, public ZDrawBack, public ZDrawAnim {
public:
    using ZDial::ZDial;
    ~ZAnimDial() override;

    static ZAnimDial* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, ZBitmap* inBitmap,
                             int32_t inFrameCount, int32_t inFrameHeight, const ZPoint& inOffset,
                             int32_t inDirectionFlags, int32_t inAngleStart, int32_t inAngleEnd, int32_t inCentreX,
                             int32_t inCentreY);

    // Frame int(value x (frames - 1) + 0.5) over the background.
    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override;
};

class ZDrawDial : public ZDial, public ZDrawBack, public ZDrawLine {
public:
    ZDrawDial(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~ZDrawDial() override;

    static ZDrawDial* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, ZBitmap* inBackBitmap,
                             const ZPoint& inBackOffset, int32_t inInnerRadius, int32_t inOuterRadius,
                             int32_t inLightAngle, const ZColor& inColorA, const ZColor& inColorB,
                             int32_t inLineWidth, int32_t inLineStyle, int32_t inDirectionFlags,
                             int32_t inAngleStart, int32_t inAngleEnd, int32_t inCentreX, int32_t inCentreY);

    virtual void SetRadii(int32_t inInner, int32_t inOuter);
    virtual void SetLightAngle(int32_t inDegrees) { mLightAngle = inDegrees; }
    virtual void SetColours(const ZColor& inA, const ZColor& inB);
    virtual void SetDisabledColours(const ZColor& inA, const ZColor& inB);
    int32_t GetInnerRadius() const { return mInnerRadius; }
    int32_t GetOuterRadius() const { return mOuterRadius; }
    int32_t GetLightAngle() const { return mLightAngle; }

    // The line from the inner to the outer radius at the value's angle, its colour blended
    // from A and B by the angle to the light.
    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override;

    // The indicator's end points (parent coordinates) and colour for a value and a state.
    void IndicatorFor(float inValue, bool inEnabled, ZPoint& outInner, ZPoint& outOuter, ZColor& outColor);

private:
    void DrawState(ZCanvas* inCanvas, uint32_t inTime, bool inEnabled);

    int32_t mInnerRadius;
    int32_t mOuterRadius;
    int32_t mLightAngle = 135;
    ZColor mColors[2][2] = {{{200, 200, 200}, {100, 100, 100}}, {{200, 200, 200}, {100, 100, 100}}};
};

class ZRotarySwitch : public ZDial {
public:
    ZRotarySwitch(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~ZRotarySwitch() override;

    static ZRotarySwitch* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                 int32_t inDirectionFlags, int32_t inAngleStart, int32_t inAngleEnd,
                                 int32_t inCentreX, int32_t inCentreY, const ZRect* inAreas, int32_t inCount);

    bool OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    int32_t HitCode(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                    uint32_t inTime) override;
    // The continuous result snapped to a position; the current value while the position
    // stays the same.
    float DragValue(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                    uint32_t inTime) override;
    float ValueAtPoint(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                       uint32_t inTime) override;
    // Widens the range by half a position at each end, within relative 1..359.
    void SetUpAngleMapper(int32_t inMode, bool inGrabbed, ZVectorToDegree& outMapper) override;

    // Areas relative to the control's top-left corner; index -1 is the number of entries.
    virtual void AddPosition(const ZRect& inArea, int32_t inIndex);
    virtual void SetPositions(const ZRect* inAreas, int32_t inCount);
    virtual void ClearPositions() { mPositions.Clear(); }
    // The index of the first area holding the point; -1 when none.
    virtual int32_t FindPosition(ZEvent* inEvent, const ZPoint& inPoint);

protected:
    // m = n - 1 for n = int(1 / step + 0.5) positions; 0 for fewer than two.
    int32_t PositionSpans();
    float IndexValue(int32_t inIndex);

private:
    ZPositionAreas mPositions;
};

class ZAnimRotarySwitch : public ZRotarySwitch, public ZDrawBack, public ZDrawAnim {
public:
    using ZRotarySwitch::ZRotarySwitch;
    ~ZAnimRotarySwitch() override;

    static ZAnimRotarySwitch* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, ZBitmap* inBitmap,
                                     int32_t inFrameCount, int32_t inFrameHeight, const ZPoint& inOffset,
                                     int32_t inDirectionFlags, int32_t inAngleStart, int32_t inAngleEnd,
                                     int32_t inCentreX, int32_t inCentreY, const ZRect* inAreas, int32_t inCount);

    // Frame = the position index.
    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override;
};

// A new film-strip dial or rotary switch of class Control (or one derived from it), with its
// turning range, its positions (switches) and its film strip.
template <typename Control>
Control* ZCreateFilmDial(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, ZBitmap* inBitmap,
                         int32_t inFrameCount, int32_t inFrameHeight, const ZPoint& inOffset,
                         int32_t inDirectionFlags, int32_t inAngleStart, int32_t inAngleEnd, int32_t inCentreX,
                         int32_t inCentreY, const ZRect* inAreas = nullptr, int32_t inCount = 0) {
    auto* control = new Control(inGuiEditor, inRect, inTag);
    control->SetDirectionFlags(inDirectionFlags);
    control->SetAngleRange(inAngleStart, inAngleEnd);
    control->SetCentre(inCentreX, inCentreY);
    if constexpr (std::is_base_of_v<ZRotarySwitch, Control>) control->SetPositions(inAreas, inCount);
    control->SetFilmStrip(inBitmap, inFrameCount, inFrameHeight, inOffset);
    return control;
}
