// Two-state controls. A click button reports 1.0 when pressed, optionally 0.0 when let go,
// and with auto-repeat 1.0 again while held; an on/off button toggles between off (below
// 0.5) and on, during the press or at the release as its mode bits say. Like every control
// a button only notifies the wanted value; the editor sends the accepted one back.
//
// Mouse handlers take local points; a true result keeps the mouse. A press with another
// button than the left one acts as an immediate release. UI thread only.
#pragma once

#include <cstdint>

#include "controls/zcontrol.h"
#include "gui/zdrawinfo.h"

class ZButton : public ZControl {
public:
    ZButton(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~ZButton() override;
};

// Click flags.
enum : int32_t {
    kZClickOnPress = 1,    // notify 1.0 when pressed on the button
    kZClickOnRelease = 2,  // notify 0.0 when let go on the button
    kZClickRepeat = 4,     // notify 1.0 again and again while held on the button
};

inline constexpr int32_t kZDefaultRepeatInterval = 200;  // ms

class ZClickButton : public ZButton {
public:
    ZClickButton(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~ZClickButton() override;

    bool OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    bool OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                      uint32_t inTime) override;
    bool OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                   uint32_t inTime) override;

    virtual void SetClickFlags(int32_t inFlags) { mClickFlags = inFlags; }
    virtual int32_t GetClickFlags() { return mClickFlags; }
    virtual void SetRepeatInterval(int32_t inInterval) { mRepeatInterval = inInterval; }
    virtual int32_t GetRepeatInterval() { return mRepeatInterval; }

    static ZClickButton* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, int32_t inClickFlags,
                                int32_t inRepeatInterval);

private:
    int32_t mClickFlags = kZClickOnPress;
    uint32_t mLastRepeatTime = 0;  // 0: none yet
    int32_t mRepeatInterval = kZDefaultRepeatInterval;
};

class ZBitmapClickButton : public ZClickButton, public ZDrawBack {
public:
    ZBitmapClickButton(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~ZBitmapClickButton() override;

    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override;

    static ZBitmapClickButton* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                      ZBitmap* inBitmap, const ZPoint& inOffset, int32_t inClickFlags,
                                      int32_t inRepeatInterval);
};

// Film-strip frames {released, pressed}; the pressed look follows the mouse during a press.
class ZAnimClickButton : public ZClickButton, public ZDrawBack, public ZDrawAnim {
public:
    ZAnimClickButton(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~ZAnimClickButton() override;

    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override;
    bool OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    bool OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                      uint32_t inTime) override;
    bool OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                   uint32_t inTime) override;

    // Presets 0..2; other indices are ignored.
    virtual void SetFramePreset(int32_t inIndex);
    virtual void SetFrames(int32_t inReleased, int32_t inPressed);
    virtual void SetDisabledFramePreset(int32_t inIndex);
    virtual void SetDisabledFrames(int32_t inReleased, int32_t inPressed);

    int32_t GetPressedLook() const { return mPressedLook; }

    static ZAnimClickButton* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, ZBitmap* inBitmap,
                                    int32_t inFrameCount, int32_t inFrameHeight, const ZPoint& inOffset,
                                    int32_t inClickFlags, int32_t inRepeatInterval);

private:
    void TrackPressedLook(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                          uint32_t inTime);

    int32_t mFrames[2] = {0, 1};
    int32_t mDisabledFrames[2] = {0, 1};
    int32_t mPressedLook = 0;
};

// On/off modes.
enum : int32_t {
    kZOnWhileHeld = 1,     // an off button turns on while held on it
    kZOffWhileHeld = 2,    // an on button turns off while held on it
    kZOnAtRelease = 4,     // an off button turns on when let go on it
    kZOffAtRelease = 8,    // an on button turns off when let go on it
};

class ZOnOffButton : public ZButton {
public:
    ZOnOffButton(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~ZOnOffButton() override;

    bool OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    bool OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                      uint32_t inTime) override;
    bool OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                   uint32_t inTime) override;

    virtual void SetMode(int32_t inMode) { mMode = inMode; }
    virtual int32_t GetMode() { return mMode; }
    // The state the button would take if let go there: the opposite of the state at press
    // over the button, the state at press elsewhere.
    virtual bool StateAtPoint(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                              uint32_t inTime);

    static ZOnOffButton* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, int32_t inMode);

protected:
    // Records the state at press and its opposite.
    void BeginPress();
    // True when the mode lets the mouse change the state `inOn`.
    bool CanChange(bool inOn) const { return (mMode & (inOn ? 10 : 5)) != 0; }

private:
    int32_t mMode = kZOnWhileHeld | kZOffAtRelease;
    bool mStateAtPress = false;
    bool mOppositeState = false;
};

// Looks: 0 off, 1 and 3 pressed, 2 on. Look -1 follows the value.
class ZAnimOnOffButton : public ZOnOffButton, public ZDrawBack, public ZDrawAnim {
public:
    ZAnimOnOffButton(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~ZAnimOnOffButton() override;

    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override;
    bool OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    bool OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                      uint32_t inTime) override;
    bool OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                   uint32_t inTime) override;

    // Presets 0..4; other indices are ignored.
    virtual void SetFramePreset(int32_t inIndex);
    virtual void SetFrames(int32_t inF0, int32_t inF1, int32_t inF2, int32_t inF3);
    virtual void SetDisabledFramePreset(int32_t inIndex);
    virtual void SetDisabledFrames(int32_t inF0, int32_t inF1, int32_t inF2, int32_t inF3);
    // Ignored while a press is under way.
    virtual void SetLook(int32_t inLook);
    virtual int32_t GetLook() { return mLook; }

    static ZAnimOnOffButton* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, ZBitmap* inBitmap,
                                    int32_t inFrameCount, int32_t inFrameHeight, const ZPoint& inOffset,
                                    int32_t inFramePreset, int32_t inMode);

private:
    int32_t ShownLook();

    int32_t mFrames[4] = {0, 1, 2, 3};
    int32_t mDisabledFrames[4] = {0, 1, 2, 3};
    int32_t mLook = -1;
    int32_t mInsideLook = -1;
    int32_t mOutsideLook = -1;
};

inline constexpr int32_t kZDefaultStepTime = 50;  // ms

// Looks: 0 off, 4 on, two-step presses 1 then 2 and 5 then 6. The first press look stays
// until it has been drawn and one step time has passed; the idle step (OnMouseOver) then
// moves on to the target look.
class Z8AnimOnOffButton : public ZOnOffButton, public ZDrawBack, public ZDrawAnim {
public:
    Z8AnimOnOffButton(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~Z8AnimOnOffButton() override;

    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override;
    bool OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    bool OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                      uint32_t inTime) override;
    bool OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                   uint32_t inTime) override;
    void OnMouseOver(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;

    // Presets 0..8; other indices are ignored.
    virtual void SetFramePreset(int32_t inIndex);
    virtual void SetFrames(int32_t inF0, int32_t inF1, int32_t inF2, int32_t inF3, int32_t inF4, int32_t inF5,
                           int32_t inF6, int32_t inF7);
    virtual void SetDisabledFramePreset(int32_t inIndex);
    virtual void SetDisabledFrames(int32_t inF0, int32_t inF1, int32_t inF2, int32_t inF3, int32_t inF4,
                                   int32_t inF5, int32_t inF6, int32_t inF7);
    virtual void SetStepTime(int32_t inTime) { mStepTime = inTime; }
    virtual int32_t GetStepTime() { return mStepTime; }
    // Ignored while a target look is set.
    virtual void SetLook(int32_t inLook);
    virtual int32_t GetLook() { return mLook; }

    static Z8AnimOnOffButton* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                     ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameHeight,
                                     const ZPoint& inOffset, int32_t inFramePreset, int32_t inMode,
                                     int32_t inStepTime);

private:
    int32_t ShownLook();
    void StartStep(int32_t inTarget, uint32_t inTime);

    int32_t mFrames[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    int32_t mDisabledFrames[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    int32_t mLook = -1;
    int32_t mTargetLook = -1;
    int32_t mRestLook = -1;
    int32_t mFirstPressLook = -1;
    int32_t mSecondPressLook = -1;
    bool mDrawn = false;
    uint32_t mLastStepTime = 0;
    int32_t mStepTime = kZDefaultStepTime;
};
