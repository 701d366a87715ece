// The Win32 side of the framework's input events: the live mouse position relative to the
// window's outer top-left corner, the buttons from the asynchronous key state (the primary
// button reports left also when the system swaps the buttons), modifiers, tick time,
// cursors and the cursor counter. Made on the stack for one call of the host binding.
// UI thread only.
#pragma once

#include <cstdint>

#include "gui/zevent.h"
#include "zwingdiplus.h"

class ZWinGDIEventImp : public ZEventImp {
public:
    // Reads the buttons-swapped setting once.
    explicit ZWinGDIEventImp(HWND inHWND);

    // Both also set the mouse-inside flag to whether this window is under the cursor.
    void GetMousePosition(ZPoint& outPoint) override;
    int32_t GetMouseButtons() override;
    int32_t GetModifiers() override;
    uint32_t GetTime() override;
    uint32_t GetDoubleClickTime() override;
    // The arrow becomes the window class's cursor, and the cursor at once over this window.
    void SetDefaultCursor() override;
    // Kind 1 the hand, any other the arrow.
    void SetCursor(int32_t inKind) override;
    void ShowCursor() override;
    void HideCursor() override;
    // Window pixels from the outer top-left corner, each limited to -65536 .. 65535;
    // nothing when the cursor is there already.
    void SetMousePosition(const ZPoint& inPoint) override;
    void GetCursorPosition(ZPoint& outPoint) override;
    void SetMouseInside(bool inInside) override { mMouseInside = inInside; }
    bool IsMouseInside() override { return mMouseInside; }

    // The framework's button bits of the three button keys' states.
    static int32_t ButtonsOf(bool inLeft, bool inMiddle, bool inRight, bool inSwapped);

private:
    void SetClassCursor(LPCWSTR inCursor);

    HWND mHWND;
    bool mSwapped = false;
    bool mMouseInside = false;
};
