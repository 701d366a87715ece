/*
 * Answers the framework's mouse, key and time queries from Win32 and applies cursor changes. The
 * window handle and the swapped-buttons setting are fixed at construction and used by the later
 * calls. Reading the position also refreshes the mouse-inside flag, and because SetMousePosition
 * reads the position first, it refreshes the flag too.
 */
#include "zwingdieventimp.h"

#include "misc/zassert.h"

namespace {

constexpr const char* kWinEventSource = "wmq/windows/gui/zwingdieventimp";

bool Down(int inKey) {
    // The high bit means the key is down now; the other bits are masked off.
    return (GetAsyncKeyState(inKey) & 0x8000) != 0;
}

}  // namespace

ZWinGDIEventImp::ZWinGDIEventImp(HWND inHWND) : mHWND(inHWND) {
    if (!mHWND) WMQ_ASSERT("inHWND != 0L", kWinEventSource, __LINE__);
    mSwapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
}

void ZWinGDIEventImp::GetMousePosition(ZPoint& outPoint) {
    POINT cursor{};
    GetCursorPos(&cursor);
    RECT window{};
    GetWindowRect(mHWND, &window);
    outPoint = {ZClampToInt(int64_t(cursor.x) - window.left), ZClampToInt(int64_t(cursor.y) - window.top)};
    // A null handle must be ruled out first, since WindowFromPoint also returns null where there
    // is no window.
    mMouseInside = mHWND && WindowFromPoint(cursor) == mHWND;
}

void ZWinGDIEventImp::GetCursorPosition(ZPoint& outPoint) {
    GetMousePosition(outPoint);
}

// The key states name physical buttons, so with inSwapped a pressed right button yields
// kZButtonLeft.
int32_t ZWinGDIEventImp::ButtonsOf(bool inLeft, bool inMiddle, bool inRight, bool inSwapped) {
    int32_t buttons = 0;
    if (inLeft) buttons |= inSwapped ? kZButtonRight : kZButtonLeft;
    if (inMiddle) buttons |= kZButtonMiddle;
    if (inRight) buttons |= inSwapped ? kZButtonLeft : kZButtonRight;
    return buttons;
}

int32_t ZWinGDIEventImp::GetMouseButtons() {
    return ButtonsOf(Down(VK_LBUTTON), Down(VK_MBUTTON), Down(VK_RBUTTON), mSwapped);
}

int32_t ZWinGDIEventImp::GetModifiers() {
    int32_t modifiers = 0;
    if (Down(VK_SHIFT)) modifiers |= kZModifierShift;
    if (Down(VK_CONTROL)) modifiers |= kZModifierControl;
    if (Down(VK_MENU)) modifiers |= kZModifierAlt;
    return modifiers;
}

uint32_t ZWinGDIEventImp::GetTime() {
    // The 32-bit millisecond count wraps after about 49.7 days.
    return GetTickCount();
}

uint32_t ZWinGDIEventImp::GetDoubleClickTime() {
    return ::GetDoubleClickTime();
}

void ZWinGDIEventImp::SetClassCursor(LPCWSTR inCursor) {
    HCURSOR cursor = LoadCursorW(nullptr, inCursor);
    SetClassLongPtrW(mHWND, GCLP_HCURSOR, LONG_PTR(cursor));
    POINT p{};
    GetCursorPos(&p);
    // The class cursor alone would show only at the next cursor message, so it is also set at
    // once.
    if (WindowFromPoint(p) == mHWND) ::SetCursor(cursor);
}

void ZWinGDIEventImp::SetDefaultCursor() {
    SetClassCursor(IDC_ARROW);
}

void ZWinGDIEventImp::SetCursor(int32_t inKind) {
    SetClassCursor(inKind == kZCursorHand ? IDC_HAND : IDC_ARROW);
}

void ZWinGDIEventImp::ShowCursor() {
    ::ShowCursor(TRUE);
}

void ZWinGDIEventImp::HideCursor() {
    ::ShowCursor(FALSE);
}

void ZWinGDIEventImp::SetMousePosition(const ZPoint& inPoint) {
    ZPoint current;
    GetCursorPosition(current);
    if (current == inPoint) return;
    RECT window{};
    GetWindowRect(mHWND, &window);
    SetCursorPos(int(int64_t(window.left) + ZWinClampCoordinate(inPoint.x)),
                 int(int64_t(window.top) + ZWinClampCoordinate(inPoint.y)));
}
