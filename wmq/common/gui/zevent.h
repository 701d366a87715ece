// The input event of the framework GUI. Every mouse, wheel, key and idle call of an editor
// carries a ZEvent over a back-end ZEventImp (Win32, Qt, scripted headless). The event gives
// the handlers the live mouse position, buttons, modifiers and time in the coordinate system
// they work in: the pane dispatch sets the offset to the pane's origin, and the position
// queries divide window pixels by the scale and subtract the offset.
//
// Input vocabulary: buttons 1 left, 2 middle, 4 right, 8 double click; modifiers 1 shift,
// 2 control, 4 alt, 8 command; times are uint32 millisecond ticks.
//
// Event objects live for one call on the UI thread.
#pragma once

#include <cstdint>

#include "gui/zguitypes.h"

enum : int32_t {
    kZButtonLeft = 1,
    kZButtonMiddle = 2,
    kZButtonRight = 4,
    kZButtonDoubleClick = 8,
};

constexpr bool ZLeftButtonDown(int32_t inButtons) {
    return (inButtons & kZButtonLeft) != 0;
}

enum : int32_t {
    kZModifierShift = 1,
    kZModifierControl = 2,
    kZModifierAlt = 4,
    kZModifierCommand = 8,
};

// Framework key codes.
enum : int32_t {
    kZKeyNone = 0,
    kZKeyBack = 1,
    kZKeyClear = 2,
    kZKeyDelete = 3,
    kZKeyEnd = 4,
    kZKeyEnter = 5,
    kZKeyEscape = 6,
    kZKeyHelp = 7,
    kZKeyHome = 8,
    kZKeyInsert = 9,
    kZKeyPageDown = 10,
    kZKeyPageUp = 11,
    kZKeyReturn = 12,
    kZKeySpace = 13,
    kZKeyTab = 14,
    kZKeyLeft = 15,
    kZKeyUp = 16,
    kZKeyRight = 17,
    kZKeyDown = 18,
    kZKeyNumPad0 = 19,  // .. 28 numeric pad 9
    kZKeyEquals = 29,
    kZKeyAdd = 30,
    kZKeySubtract = 31,
    kZKeyMultiply = 32,
    kZKeyDivide = 33,
    kZKeyDecimal = 34,
    kZKeySeparator = 35,
    kZKeyF1 = 36,  // .. 47 F12
};

// Cursor kinds of SetCursor: 0 the default arrow, 1 the hand.
enum : int32_t { kZCursorDefault = 0, kZCursorHand = 1 };

// The back end of an event. Positions are window pixels.
class ZEventImp {
public:
    virtual ~ZEventImp() {}
    virtual void GetMousePosition(ZPoint& outPoint) = 0;
    virtual int32_t GetMouseButtons() = 0;
    virtual int32_t GetModifiers() = 0;
    virtual uint32_t GetTime() = 0;
    virtual uint32_t GetDoubleClickTime() = 0;
    virtual void SetDefaultCursor() = 0;
    virtual void SetCursor(int32_t inKind) = 0;
    virtual void ShowCursor() = 0;
    virtual void HideCursor() = 0;
    virtual void SetMousePosition(const ZPoint& inPoint) = 0;
    virtual void GetCursorPosition(ZPoint& outPoint) = 0;
    virtual void SetMouseInside(bool inInside) = 0;
    virtual bool IsMouseInside() = 0;
};

class ZEvent {
public:
    // Does not own the implementation; a null one is reported, and every forwarding call
    // then reports again and answers 0 or nothing.
    explicit ZEvent(ZEventImp* inEventImp);
    ZEvent(const ZEvent&) = delete;
    ZEvent& operator=(const ZEvent&) = delete;
    virtual ~ZEvent();

    virtual ZEventImp* GetEventImp() { return mEventImp; }
    // Editor coordinates of the origin of the current handler's coordinate system.
    virtual void SetOffset(const ZPoint& inOffset) { mOffset = inOffset; }
    virtual void GetOffset(ZPoint& outOffset) { outOffset = mOffset; }
    virtual ZPoint PointToLocal(const ZPoint& inPoint);
    virtual ZPoint PointToGlobal(const ZPoint& inPoint);
    virtual ZRect RectToLocal(const ZRect& inRect);
    virtual ZRect RectToGlobal(const ZRect& inRect);
    // Window pixels divided by the scale (toward zero), then made local.
    virtual void GetMousePosition(ZPoint& outPoint);
    virtual int32_t GetMouseButtons();
    virtual int32_t GetModifiers();
    virtual uint32_t GetTime();
    // 0 restores the implementation's double-click time.
    virtual void SetDoubleClickTime(uint32_t inTime) { mDoubleClickTime = inTime; }
    virtual uint32_t GetDoubleClickTime();
    virtual void SetDefaultCursor();
    // Kind 0 is the default cursor.
    virtual void SetCursor(int32_t inKind);
    virtual void ShowCursor();
    virtual void HideCursor();
    // A local point: made global, multiplied by the scale (toward zero).
    virtual void SetMousePosition(const ZPoint& inPoint);
    virtual void GetCursorPosition(ZPoint& outPoint);
    virtual void SetMouseInside(bool inInside);
    virtual bool IsMouseInside();
    // Window pixels per editor pixel.
    virtual void SetScale(float inX, float inY) { mScaleX = inX, mScaleY = inY; }
    virtual void GetScale(float& outX, float& outY) {
        outX = mScaleX;
        outY = mScaleY;
    }

private:
    ZEventImp* CheckedImp();
    ZPoint FromWindow(const ZPoint& inPoint) const;

    ZEventImp* mEventImp;
    ZPoint mOffset;
    uint32_t mDoubleClickTime = 0;
    float mScaleX = 1.0f;
    float mScaleY = 1.0f;
};

// Saves an event's offset for one scope and puts it back.
class ZEventStateSt {
public:
    explicit ZEventStateSt(ZEvent* inEvent);
    ~ZEventStateSt();
    ZEventStateSt(const ZEventStateSt&) = delete;
    ZEventStateSt& operator=(const ZEventStateSt&) = delete;

private:
    ZEvent* mEvent;
    ZPoint mOffset;
};
