// The Win32 pop-up of matrix menus: one menu item per list item (command id 20000 + index,
// check mark, greyed state), columns broken every "items per column" items, opened at the
// placement point in window pixels and tracked until the user chooses or dismisses. The
// pop-up runs to its end inside Popup and closes through the owner's EndModal. UI thread
// only.
#pragma once

#include <cstdint>

#include "controls/zmatrixmenu.h"
#include "zwingdiplus.h"

inline constexpr UINT kZWinMenuFirstId = 20000;
inline constexpr int32_t kZWinMenuTextUnits = 255;

class ZWinMatrixMenuImp : public ZMatrixMenuImp {
public:
    // Tracks the built menu at (x, y) on the screen for the window; answers the chosen
    // command id, 0 when the menu was dismissed. TrackPopupMenu by default; tests answer it.
    using TrackFunction = UINT (*)(HMENU inMenu, UINT inFlags, int inX, int inY, HWND inWindow);
    static TrackFunction SetTrackFunction(TrackFunction inTrack);

    explicit ZWinMatrixMenuImp(HWND inHWND);

    // Always false: the control never stays the editor's modal pane.
    bool Popup(ZEvent* inEvent, const ZPoint& inMousePoint) override;
    // Nothing to close: the pop-up has ended when Popup returns.
    bool ClosePopup(bool /*inCommit*/) override { return false; }

    // The item text as menu text: UTF-16, every '&' doubled so that it shows, at most
    // inMaxUnits units (a doubled '&' may take one more), and outMenuName[inMaxUnits] = 0;
    // the buffer holds inMaxUnits + 1 units.
    static void ToMenuText(const char* inItemName, wchar_t* outMenuName, int32_t inMaxUnits);

private:
    HWND mHWND;
};
