/*
 * Places a native edit field over a text edit control and moves the text between the two. Open
 * creates the field from the stored text; Close reads it back on commit and destroys the window
 * and its font. The derived class replaces the field's window procedure after opening, so that
 * keys and focus changes end the editing through the owner. Messages can arrive in the middle of
 * opening, closing and destruction, so the order in which handles are cleared and the procedure is
 * restored matters throughout.
 */
#include "zwintexteditimp.h"

#include <cstring>
#include <string>

#include "controls/ztextcut.h"
#include "misc/zassert.h"
#include "qpngui/lib/platform/win32/win32support.h"

namespace {

constexpr const char* kWinTextEditSource = "wmq/windows/gui/zwintexteditimp";
constexpr int64_t kMinHeight = 14;
constexpr int64_t kMinWidth = 28;
constexpr int kMaxCharacters = kZTextEditTextSize - 1;

}  // namespace

ZWinTextEditImp::ZWinTextEditImp(HWND inHWND) : mParentWindow(inHWND) {
    if (!mParentWindow) WMQ_ASSERT("inHWND != 0L", kWinTextEditSource, __LINE__);
}

ZWinTextEditImp::~ZWinTextEditImp() {
    // The window goes before the font it was told to use; the same order holds in Close.
    if (mEditWindow) DestroyWindow(mEditWindow);
    if (mFont) DeleteObject(mFont);
}

void ZWinTextEditImp::GetRect(ZRect& outRect) {
    outRect = {};
    if (!mEditWindow) return;
    RECT field{}, parent{};
    GetWindowRect(mEditWindow, &field);
    GetWindowRect(mParentWindow, &parent);
    outRect = {ZWinClampCoordinate(int64_t(field.left) - parent.left),
               ZWinClampCoordinate(int64_t(field.top) - parent.top),
               ZWinClampCoordinate(int64_t(field.right) - parent.left),
               ZWinClampCoordinate(int64_t(field.bottom) - parent.top)};
}

void ZWinTextEditImp::SetText(const char* inText) {
    // Zeroing the whole buffer and copying at most one byte less than its size keeps the last byte
    // a terminator.
    std::memset(mText, 0, sizeof mText);
    ZCopyTextCut(mText, inText, kZTextEditTextSize - 1);
}

void ZWinTextEditImp::GetText(char* outBuffer, int32_t inLength) {
    if (!outBuffer || inLength < 0) return;
    ZCopyTextCut(outBuffer, mText, size_t(inLength));
}

bool ZWinTextEditImp::Open(ZEvent* inEvent, const ZPoint&, int32_t, int32_t, uint32_t) {
    if (mEditWindow || !mOwner || !mParentWindow) return false;
    // The hit rect in editor pixels, then in window pixels.
    const ZRect hit = mOwner->GetHitRect();
    const ZPoint origin = mOwner->GetOrigin();
    float sx = 1.0f, sy = 1.0f;
    if (inEvent) inEvent->GetScale(sx, sy);
    // Added in 64 bits, so that a large hit rect plus origin cannot overflow before scaling.
    int64_t left = ZTruncToInt((int64_t(hit.left) + origin.x) * double(sx));
    int64_t top = ZTruncToInt((int64_t(hit.top) + origin.y) * double(sy));
    int64_t right = ZTruncToInt((int64_t(hit.right) + origin.x) * double(sx));
    int64_t bottom = ZTruncToInt((int64_t(hit.bottom) + origin.y) * double(sy));
    // Grows a low field around its centre: top 10 and bottom 15 have centre 12 and become 5 and
    // 19, which is 14 high.
    if (bottom - top < kMinHeight) {
        const int64_t centre = (top + bottom) / 2;
        top = centre - kMinHeight / 2;
        bottom = centre + kMinHeight / 2;
    }
    // The same for the width: left 100 and right 110 become 91 and 119, which is 28 wide.
    if (right - left < kMinWidth) {
        const int64_t centre = (left + right) / 2;
        left = centre - kMinWidth / 2;
        right = centre + kMinWidth / 2;
    }
    const int x = ZWinClampCoordinate(left), y = ZWinClampCoordinate(top);
    // Taken from the clamped edges, so the size agrees with the position actually used.
    const int width = int(ZWinClampCoordinate(right) - x), height = int(ZWinClampCoordinate(bottom) - y);

    std::wstring text;
    ZWinWideFromUtf8(mText, text);
    mEditWindow = CreateWindowExW(0, L"EDIT", text.c_str(), WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, x, y, width,
                                  height, mParentWindow, nullptr, QPNGUI::GetInstance(), nullptr);
    if (!mEditWindow) return false;

    // The field's font at the field's height; a field without a font of its own uses the
    // system font.
    HGDIOBJ current = HGDIOBJ(SendMessageW(mEditWindow, WM_GETFONT, 0, 0));
    if (!current) current = GetStockObject(SYSTEM_FONT);
    LOGFONTW font{};
    GetObjectW(current, sizeof font, &font);
    // A positive lfHeight asks for the height of the character cell, here the full field height.
    font.lfHeight = height;
    mFont = CreateFontIndirectW(&font);
    // Stored as a ZWinTextEditImp pointer; FieldProc has to cast back through that same type. It
    // is set before the derived class installs FieldProc, which relies on it.
    SetWindowLongPtrW(mEditWindow, GWLP_USERDATA, LONG_PTR(this));
    SendMessageW(mEditWindow, WM_SETFONT, WPARAM(mFont), TRUE);
    SendMessageW(mEditWindow, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    SendMessageW(mEditWindow, EM_SETSEL, 0, -1);
    // Counts UTF-16 units, while the stored text is limited in UTF-8 bytes. A field with 200
    // two-byte characters needs 400 bytes, so SetText keeps only the first 127.
    SendMessageW(mEditWindow, EM_LIMITTEXT, kMaxCharacters, 0);
    SetFocus(mEditWindow);
    return true;
}

bool ZWinTextEditImp::Close(bool inCommit) {
    if (!mEditWindow) return false;
    if (inCommit) {
        // Room for all 255 characters the field takes, and the terminator.
        wchar_t field[kMaxCharacters + 1] = {};
        // Read before the window is destroyed, as the text is gone with it.
        GetWindowTextW(mEditWindow, field, kMaxCharacters + 1);
        SetText(ZWinUtf8FromWide(field).c_str());
    }
    HWND window = mEditWindow;
    // A nested Close during DestroyWindow finds no field and returns at once, so the window is not
    // destroyed twice.
    mEditWindow = nullptr;  // closed while the window goes
    DestroyWindow(window);
    if (mFont) DeleteObject(mFont);
    mFont = nullptr;
    return false;
}

void ZWinTextEditImp::Forget() {
    mEditWindow = nullptr;
    if (mFont) DeleteObject(mFont);
    mFont = nullptr;
}

// ---- subclassing variant ----

ZWinTextEditImpWithHandleEvent::~ZWinTextEditImpWithHandleEvent() {
    // Must happen here: the base destructor destroys the window when this derived part no longer
    // exists, and FieldProc would still call into it.
    Unsubclass();
}

bool ZWinTextEditImpWithHandleEvent::Open(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons,
                                          int32_t inModifiers, uint32_t inTime) {
    const bool opened = ZWinTextEditImp::Open(inEvent, inPoint, inButtons, inModifiers, inTime);
    // Open on a field that is already open fails but leaves mEditWindow set. Without the
    // mPreviousProc test, FieldProc would be saved as its own predecessor and call itself without
    // end.
    if (mEditWindow && !mPreviousProc)
        mPreviousProc = WNDPROC(SetWindowLongPtrW(mEditWindow, GWLP_WNDPROC, LONG_PTR(&FieldProc)));
    return opened;
}

bool ZWinTextEditImpWithHandleEvent::Close(bool inCommit) {
    // Otherwise the focus loss during DestroyWindow would come back as WM_KILLFOCUS and start
    // End(false) inside the running Close.
    Unsubclass();  // closing sends the field messages of its own
    return ZWinTextEditImp::Close(inCommit);
}

void ZWinTextEditImpWithHandleEvent::Unsubclass() {
    if (mEditWindow && mPreviousProc) SetWindowLongPtrW(mEditWindow, GWLP_WNDPROC, LONG_PTR(mPreviousProc));
    mPreviousProc = nullptr;
}

LRESULT ZWinTextEditImpWithHandleEvent::AfterEnd(HWND inWindow, UINT inMessage, WPARAM inWParam, LPARAM inLParam,
                                                  WNDPROC inPrevious) {
    // Ending may close the field, and a listener of the committed value may delete the text
    // edit with this imp: only a field that is still there sees the message.
    if (!inPrevious || !IsWindow(inWindow)) return 0;
    return CallWindowProcW(inPrevious, inWindow, inMessage, inWParam, inLParam);
}

// Without an owner the field is closed and its text dropped, whatever inCommit says.
void ZWinTextEditImpWithHandleEvent::End(bool inCommit) {
    if (mOwner)
        mOwner->EndModal(inCommit);
    else
        Close(false);
}

LRESULT CALLBACK ZWinTextEditImpWithHandleEvent::FieldProc(HWND inWindow, UINT inMessage, WPARAM inWParam,
                                                           LPARAM inLParam) {
    auto* imp = static_cast<ZWinTextEditImpWithHandleEvent*>(
        reinterpret_cast<ZWinTextEditImp*>(GetWindowLongPtrW(inWindow, GWLP_USERDATA)));
    if (!imp) return DefWindowProcW(inWindow, inMessage, inWParam, inLParam);
    return imp->HandleEvent(inWindow, inMessage, inWParam, inLParam);
}

LRESULT ZWinTextEditImpWithHandleEvent::HandleEvent(HWND inWindow, UINT inMessage, WPARAM inWParam,
                                                    LPARAM inLParam) {
    // Copied first, because End can lead to Unsubclass, which clears the member, or to the
    // deletion of this object. After End only this local and the parameters are used.
    const WNDPROC previous = mPreviousProc;
    switch (inMessage) {
        case WM_KILLFOCUS:
            End(false);
            return AfterEnd(inWindow, inMessage, inWParam, inLParam, previous);
        case WM_GETDLGCODE:
            // Asks a dialog's keyboard handling to leave all keys to the field, so that Return and
            // Escape arrive here as WM_KEYDOWN.
            return DLGC_WANTALLKEYS;
        case WM_KEYDOWN:
            if (inWParam == VK_RETURN || inWParam == VK_CANCEL) {
                End(true);
                return AfterEnd(inWindow, inMessage, inWParam, inLParam, previous);
            }
            if (inWParam == VK_ESCAPE) {
                End(false);
                return AfterEnd(inWindow, inMessage, inWParam, inLParam, previous);
            }
            break;
        case WM_NCDESTROY:
            // Destroyed with its parent while open: the handle is about to be free for reuse.
            if (inWindow == mEditWindow) {
                // The window is already going, so the procedure is only forgotten, not restored.
                // The message still reaches the field's own procedure through the local copy.
                mPreviousProc = nullptr;
                Forget();
            }
            return previous ? CallWindowProcW(previous, inWindow, inMessage, inWParam, inLParam) : 0;
        default:
            break;
    }
    if (inWindow != mEditWindow || !previous) return 0;
    return CallWindowProcW(previous, inWindow, inMessage, inWParam, inLParam);
}
