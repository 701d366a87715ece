// The editor tooltip's native window: a common-controls tooltip ("tooltips_class32", shown
// also while the window is inactive) owned by the editor's window, with one tool (id 0)
// that watches the editor window's mouse messages itself. UI thread only; messages are sent
// synchronously.
#pragma once

#include "zwingdiplus.h"

#include <commctrl.h>

#include "gui/ztooltip.h"

class ZWinTooltipWindow : public ZTooltipWindow {
public:
    // The factory to install with ZTooltip::SetWindowFactory; null when the window cannot be
    // made.
    static ZTooltipWindow* Create(void* inParentWindow);

    ~ZWinTooltipWindow() override;
    bool AddTool(const char* inText) override;
    void SetToolRect(const ZRect& inRect) override;
    void SetText(const char* inText) override;
    void Pop() override;

    HWND GetWindow() const { return mWindow; }

private:
    ZWinTooltipWindow(HWND inParent, HWND inWindow) : mParent(inParent), mWindow(inWindow) {}
    // A tool record of tool 0 of the parent window, of this build's own size.
    TOOLINFOW ToolInfo(UINT inFlags) const;

    HWND mParent;
    HWND mWindow;
};
