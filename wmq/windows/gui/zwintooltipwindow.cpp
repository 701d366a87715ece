/*
 * Wraps a common-controls tooltip window that serves a single tool. Create makes the window,
 * AddTool registers the tool, and SetToolRect and SetText then change it. Each of these messages
 * carries a record from ToolInfo, whose parent window and id tell the control which tool is meant.
 */
#include "zwintooltipwindow.h"

#include <commctrl.h>

#include <string>

#include "qpngui/lib/platform/win32/win32support.h"

// The record's size differs between the 64-bit and 32-bit builds; each passes its own.
static_assert(sizeof(TOOLINFOW) == (sizeof(void*) == 8 ? 72 : 48));

ZTooltipWindow* ZWinTooltipWindow::Create(void* inParentWindow) {
    // Registers the tooltip window class, which has to exist before CreateWindowExW.
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    HWND parent = static_cast<HWND>(inParentWindow);
    HWND window = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, QPNGUI::GetInstance(), nullptr);
    if (!window) return nullptr;
    return new ZWinTooltipWindow(parent, window);
}

ZWinTooltipWindow::~ZWinTooltipWindow() {
    if (mWindow) DestroyWindow(mWindow);
}

TOOLINFOW ZWinTooltipWindow::ToolInfo(UINT inFlags) const {
    TOOLINFOW info{};
    info.cbSize = sizeof(TOOLINFOW);
    info.uFlags = inFlags;
    // The control finds a tool by hwnd and uId together, so these must be the same in every
    // message.
    info.hwnd = mParent;
    info.uId = 0;
    info.hinst = QPNGUI::GetInstance();
    return info;
}

bool ZWinTooltipWindow::AddTool(const char* inText) {
    std::wstring text;
    ZWinWideFromUtf8(inText, text);
    // TTF_SUBCLASS lets the control watch the parent's mouse messages. The rect is still empty
    // here, so no area triggers the tip before SetToolRect.
    TOOLINFOW info = ToolInfo(TTF_SUBCLASS);
    info.lpszText = text.data();
    return SendMessageW(mWindow, TTM_ADDTOOLW, 0, LPARAM(&info)) != 0;
}

void ZWinTooltipWindow::SetToolRect(const ZRect& inRect) {
    TOOLINFOW info = ToolInfo(0);
    info.rect = {inRect.left, inRect.top, inRect.right, inRect.bottom};
    SendMessageW(mWindow, TTM_NEWTOOLRECTW, 0, LPARAM(&info));
}

void ZWinTooltipWindow::SetText(const char* inText) {
    std::wstring text;
    ZWinWideFromUtf8(inText, text);
    TOOLINFOW info = ToolInfo(0);
    // Points into the local string, which outlives the call because SendMessageW returns only
    // after the message is handled.
    info.lpszText = text.data();
    SendMessageW(mWindow, TTM_UPDATETIPTEXTW, 0, LPARAM(&info));
}

void ZWinTooltipWindow::Pop() {
    // Hides a tip that is showing; the tool stays registered.
    SendMessageW(mWindow, TTM_POP, 0, 0);
}
