/*
 * Shows a matrix menu as a native pop-up and reports the choice to the owning control. Popup
 * builds a fresh menu from the item list, turns the placement point into screen pixels, and blocks
 * in the track function until the user is done. The command id that comes back is mapped to an
 * item index, stored as the selection if valid, and EndModal is called with or without a commit.
 * The track function is shared by all instances and can be replaced.
 */
#include "zwinmatrixmenuimp.h"

#include <string>
#include <vector>

#include "gui/zguieditor.h"
#include "misc/zassert.h"

namespace {

constexpr const char* kWinMatrixMenuSource = "wmq/windows/gui/zwinmatrixmenuimp";

UINT TrackPopup(HMENU inMenu, UINT inFlags, int inX, int inY, HWND inWindow) {
    return UINT(TrackPopupMenu(inMenu, inFlags, inX, inY, 0, inWindow, nullptr));
}

ZWinMatrixMenuImp::TrackFunction sTrack = TrackPopup;

// Destroys the menu on every way out.
class ZWinMenuHolder {
public:
    explicit ZWinMenuHolder(HMENU inMenu) : mMenu(inMenu) {}
    ~ZWinMenuHolder() {
        if (mMenu) DestroyMenu(mMenu);
    }
    // Not copyable, since two holders would destroy the same menu twice.
    ZWinMenuHolder(const ZWinMenuHolder&) = delete;
    ZWinMenuHolder& operator=(const ZWinMenuHolder&) = delete;

private:
    HMENU mMenu;
};

}  // namespace

ZWinMatrixMenuImp::TrackFunction ZWinMatrixMenuImp::SetTrackFunction(TrackFunction inTrack) {
    const TrackFunction previous = sTrack;
    // Null brings back TrackPopup, so sTrack is never null when Popup calls it.
    sTrack = inTrack ? inTrack : TrackPopup;
    return previous;
}

ZWinMatrixMenuImp::ZWinMatrixMenuImp(HWND inHWND) : mHWND(inHWND) {
    if (!mHWND) WMQ_ASSERT("inHWND != 0L", kWinMatrixMenuSource, __LINE__);
}

void ZWinMatrixMenuImp::ToMenuText(const char* inItemName, wchar_t* outMenuName, int32_t inMaxUnits) {
    if (!inItemName) {
        WMQ_ASSERT("inItemName != 0L", kWinMatrixMenuSource, __LINE__);
        return;
    }
    if (!outMenuName) {
        WMQ_ASSERT("outMenuName != 0L", kWinMatrixMenuSource, __LINE__);
        return;
    }
    if (inMaxUnits < 0) return;
    std::wstring wide;
    ZWinWideFromUtf8(inItemName, wide);
    int32_t written = 0;
    for (wchar_t c : wide) {
        if (written >= inMaxUnits) break;
        outMenuName[written++] = c;
        // With inMaxUnits 3, "ab&" writes 'a', 'b' and '&' to units 0 to 2 and the second '&' to
        // unit 3. The terminator then overwrites unit 3, so inMaxUnits + 1 units are enough.
        if (c == L'&') outMenuName[written++] = L'&';  // may reach unit inMaxUnits
    }
    for (int32_t i = written; i < inMaxUnits; ++i) outMenuName[i] = 0;
    outMenuName[inMaxUnits] = 0;
}

bool ZWinMatrixMenuImp::Popup(ZEvent* inEvent, const ZPoint& inMousePoint) {
    if (!mHWND) {
        WMQ_ASSERT("mHWND != 0L", kWinMatrixMenuSource, __LINE__);
        return false;
    }
    if (!mMatrixMenu) {
        WMQ_ASSERT("mMatrixMenu != 0L", kWinMatrixMenuSource, __LINE__);
        return false;
    }
    const size_t count = mItems.size();
    // One zeroed slot of 256 units per item; the text of item 2 starts at unit 512.
    std::vector<wchar_t> texts(count * (kZWinMenuTextUnits + 1), 0);
    HMENU mHMENU = CreatePopupMenu();
    if (!mHMENU) {
        WMQ_ASSERT("mHMENU != 0L", kWinMatrixMenuSource, __LINE__);
        return false;
    }
    ZWinMenuHolder holder(mHMENU);
    for (size_t i = 0; i < count; ++i) {
        const ZMatrixMenuItem& item = mItems[i];
        wchar_t* text = &texts[i * (kZWinMenuTextUnits + 1)];
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_STATE | MIIM_ID;
        // Ids start above zero, so that item 0 differs from the 0 that means dismissed.
        info.wID = kZWinMenuFirstId + UINT(i);
        if (item.checked) info.fState |= MFS_CHECKED;
        if (!item.enabled) info.fState |= MFS_GRAYED;
        ToMenuText(item.text, text, kZWinMenuTextUnits);
        if (text[0]) {
            info.fMask |= MIIM_TYPE;
            info.fType = MFT_STRING;
            info.dwTypeData = text;
            info.cch = UINT(wcslen(text) + 1);
        }
        // With 3 items per column, items 3 and 6 start new columns. The flag is or-ed in, so a
        // text item stays a string item, and an item without text can break the column too.
        if (mItemsPerColumn > 0 && i > 0 && i % size_t(mItemsPerColumn) == 0) {
            info.fMask |= MIIM_TYPE;
            info.fType |= MFT_MENUBARBREAK;
        }
        InsertMenuItemW(mHMENU, UINT(i), TRUE, &info);
    }

    // The placement point in window pixels, then on the screen.
    const ZPoint position = GetPopupPosition(inMousePoint);
    float sx = 1.0f, sy = 1.0f;
    if (inEvent) inEvent->GetScale(sx, sy);
    POINT p{ZWinClampCoordinate(ZTruncToInt(double(position.x) * sx)),
            ZWinClampCoordinate(ZTruncToInt(double(position.y) * sy))};
    ClientToScreen(mHWND, &p);
    // Makes the tracking call return the chosen id instead of sending WM_COMMAND to the window.
    UINT flags = TPM_RETURNCMD;
    if (mPlacement == 5 || mPlacement == 6) flags |= TPM_CENTERALIGN;

    if (ZGuiEditor* theGuiEditor = mMatrixMenu->GetGuiEditor())
        theGuiEditor->QueryEditorState();
    else
        WMQ_ASSERT("theGuiEditor != 0L", kWinMatrixMenuSource, __LINE__);

    const UINT chosen = sTrack(mHMENU, flags, p.x, p.y, mHWND);
    // Id 20003 gives index 3. A dismissed menu gives 0 and would map to -20000, hence the separate
    // test for 0.
    const int64_t index = int64_t(chosen) - kZWinMenuFirstId;
    const bool commit = chosen != 0 && IsValidIndex(ZClampToInt(index));
    if (commit) mSelectedIndex = int32_t(index);
    // Called for a dismissed menu as well, and after mSelectedIndex is set, so the owner finds the
    // new selection.
    mMatrixMenu->EndModal(commit);
    return false;
}
