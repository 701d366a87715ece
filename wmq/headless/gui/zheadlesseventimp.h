// A scripted event back end for headless editors and tests: the test sets the mouse
// position, buttons, modifiers, time and double-click time, and reads back what the
// handlers asked of the cursor. Positions are window pixels. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/zevent.h"

class ZHeadlessEventImp : public ZEventImp {
public:
    static constexpr uint32_t kDefaultDoubleClickTime = 500;  // ms

    void GetMousePosition(ZPoint& outPoint) override { outPoint = mMouse; }
    int32_t GetMouseButtons() override { return mButtons; }
    int32_t GetModifiers() override { return mModifiers; }
    uint32_t GetTime() override { return mTime; }
    uint32_t GetDoubleClickTime() override { return mDoubleClickTime; }
    void SetDefaultCursor() override { mCursorLog.push_back("default"); }
    void SetCursor(int32_t inKind) override { mCursorLog.push_back("cursor " + std::to_string(inKind)); }
    void ShowCursor() override { ++mCursorShowCount; }
    void HideCursor() override { --mCursorShowCount; }
    // Moves the scripted mouse; a move to where it is already is not counted.
    void SetMousePosition(const ZPoint& inPoint) override;
    void GetCursorPosition(ZPoint& outPoint) override { outPoint = mMouse; }
    void SetMouseInside(bool inInside) override { mMouseInside = inInside; }
    bool IsMouseInside() override { return mMouseInside; }

    // Script.
    void SetMouse(const ZPoint& inPoint) { mMouse = inPoint; }
    void SetButtons(int32_t inButtons) { mButtons = inButtons; }
    void SetModifiers(int32_t inModifiers) { mModifiers = inModifiers; }
    void SetTime(uint32_t inTime) { mTime = inTime; }
    void SetSystemDoubleClickTime(uint32_t inTime) { mDoubleClickTime = inTime; }

    // What the handlers did.
    const std::vector<std::string>& GetCursorLog() const { return mCursorLog; }
    // Show minus hide calls.
    int32_t GetCursorShowCount() const { return mCursorShowCount; }
    const std::vector<ZPoint>& GetMouseMoves() const { return mMouseMoves; }

private:
    ZPoint mMouse;
    int32_t mButtons = 0;
    int32_t mModifiers = 0;
    uint32_t mTime = 0;
    uint32_t mDoubleClickTime = kDefaultDoubleClickTime;
    bool mMouseInside = false;
    std::vector<std::string> mCursorLog;
    int32_t mCursorShowCount = 0;
    std::vector<ZPoint> mMouseMoves;
};
