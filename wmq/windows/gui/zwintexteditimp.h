// The native edit field of a text edit on Windows: an "EDIT" child of the editor window
// over the control's hit rect (at least 28 x 14 pixels around its centre), its font as high
// as the field, no margins, the whole text selected, at most 255 characters, with the
// keyboard focus. ZWinTextEditImpWithHandleEvent also subclasses the field to end the
// editing itself: Return or VK_CANCEL commit, Escape or the loss of the focus discard.
// Texts are UTF-8, at most 255 bytes, cut on character boundaries. UI thread only.
#pragma once

#include <cstdint>

#include "controls/ztextedit.h"
#include "zwingdiplus.h"

class ZWinTextEditImp : public ZTextEditImp {
public:
    explicit ZWinTextEditImp(HWND inHWND);
    // Destroys an open field.
    ~ZWinTextEditImp() override;
    ZWinTextEditImp(const ZWinTextEditImp&) = delete;
    ZWinTextEditImp& operator=(const ZWinTextEditImp&) = delete;

    // The field's window rect relative to the editor window's, each value limited to
    // -65536 .. 65535; all zero while closed.
    void GetRect(ZRect& outRect) override;
    void SetText(const char* inText) override;
    void GetText(char* outBuffer, int32_t inLength) override;
    // False when the field is open already or cannot be made.
    bool Open(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
              uint32_t inTime) override;
    // With commit the field's text becomes the stored text. Always false.
    bool Close(bool inCommit) override;
    bool IsOpen() override { return mEditWindow != nullptr; }

    HWND GetEditWindow() const { return mEditWindow; }

protected:
    // Forgets a field that its parent destroyed, without touching the window.
    void Forget();

    HWND mParentWindow;
    HWND mEditWindow = nullptr;
    HFONT mFont = nullptr;
    char mText[kZTextEditTextSize] = {};
};

class ZWinTextEditImpWithHandleEvent : public ZWinTextEditImp {
public:
    using ZWinTextEditImp::ZWinTextEditImp;
    ~ZWinTextEditImpWithHandleEvent() override;

    bool Open(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
              uint32_t inTime) override;
    bool Close(bool inCommit) override;
    // The field's messages. A message that ended the editing is not passed on: the field
    // is gone.
    virtual LRESULT HandleEvent(HWND inWindow, UINT inMessage, WPARAM inWParam, LPARAM inLParam);

private:
    static LRESULT CALLBACK FieldProc(HWND inWindow, UINT inMessage, WPARAM inWParam, LPARAM inLParam);
    void Unsubclass();
    void End(bool inCommit);
    // The message after End, without reading anything of this imp.
    static LRESULT AfterEnd(HWND inWindow, UINT inMessage, WPARAM inWParam, LPARAM inLParam, WNDPROC inPrevious);

    WNDPROC mPreviousProc = nullptr;
};
