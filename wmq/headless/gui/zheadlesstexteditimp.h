// A scripted edit field for text edits without a window system. It opens where the native
// field would (the owner's hit rect in editor pixels, at least 28 x 14 around its centre),
// holds the typed text (at most 255 characters, the whole text selected on opening so the
// first typing replaces it) and ends the editing through the owner's EndModal as the native
// field does: Return or Enter commit, Escape and the loss of the focus discard. UI thread
// only.
#pragma once

#include <cstdint>
#include <string>

#include "controls/ztextedit.h"

class ZHeadlessTextEditImp : public ZTextEditImp {
public:
    void GetRect(ZRect& outRect) override;
    void SetText(const char* inText) override;
    void GetText(char* outBuffer, int32_t inLength) override;
    bool Open(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
              uint32_t inTime) override;
    bool Close(bool inCommit) override;
    bool IsOpen() override { return mOpen; }
    // The field takes every key while open.
    bool OnKeyDown(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                   uint32_t inTime) override;
    bool OnKeyRepeat(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                     uint32_t inTime) override;
    bool OnKeyUp(ZEvent*, char, int32_t, int32_t, uint32_t) override { return mOpen; }

    // Scripting: typing (UTF-8) into the open field, a key by its framework code, and the
    // loss of the keyboard focus.
    void Type(const char* inText);
    void PressKey(int32_t inKeyCode);
    void LoseFocus();

    const std::string& GetFieldText() const { return mField; }
    bool IsAllSelected() const { return mAllSelected; }
    // The height of the field's font in pixels (the field's height), 0 while closed.
    int32_t GetFontHeight() const { return mOpen ? mRect.bottom - mRect.top : 0; }

private:
    char mText[kZTextEditTextSize] = {};
    std::string mField;
    bool mOpen = false;
    bool mAllSelected = false;
    ZRect mRect;
};
