// The value text of a channel-strip parameter: a glyph-font text edit that reports press (2),
// drag (3) and release (4) to the editor (ZBroadcaster::NotifyMessage with itself as the
// data), can hide its text while the parameter's guide dial is open, and has a highlighted
// glyph column. Glyph columns lie side by side in the glyph bitmap, one glyph width apart.
//
// Pressed lasts from the first press, wheel step or step key until the release, the key's
// release, the end of typing, ClearPressed, or leaving the control. UI thread only.
#pragma once

#include <cstdint>

#include "controls/ztextedit.h"

class ZDGM_FontTextEdit : public ZFontTextEdit {
public:
    using ZFontTextEdit::ZFontTextEdit;
    ~ZDGM_FontTextEdit() override;

    static ZDGM_FontTextEdit* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                     ZBitmap* inGlyphBitmap, const char* inGlyphs, int32_t inGlyphWidth,
                                     int32_t inGlyphHeight, int32_t inAlignment, const ZPoint& inGlyphOffset,
                                     int32_t inEditFlags, int32_t inNormalColumn, int32_t inHighlightColumn,
                                     int32_t inDisabledColumn);

    // A typable text edit draws its background; a hidden text draws no glyphs.
    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    bool OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    bool OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                      uint32_t inTime) override;
    bool OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                   uint32_t inTime) override;
    bool OnMouseWheel(ZEvent* inEvent, const ZPoint& inPoint, int32_t inDelta, uint32_t inTime) override;
    bool OnKeyDown(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                   uint32_t inTime) override;
    bool OnKeyRepeat(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                     uint32_t inTime) override;
    bool OnKeyUp(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                 uint32_t inTime) override;
    // A double click on a typable text edit opens the edit field.
    bool OnModalMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                          uint32_t inTime) override;
    bool OnModalEnd(bool inCommit) override;
    void OnMouseExit(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;

    // Shows the text and redraws it.
    virtual void ShowText();
    // Hides the text without a redraw.
    virtual void HideText() { mTextShown = false; }
    virtual void SetFontColumns(int32_t inNormal, int32_t inHighlight);
    virtual uint32_t GetLastTime() { return mLastActivity; }
    virtual void SetLastTime(uint32_t inMs) { mLastActivity = inMs; }
    // Without a message.
    virtual void ClearPressed() { mPressed = false; }
    virtual void ShowHighlight(bool inHighlight, bool inRedraw);
    // False without an edit field.
    virtual bool IsNativeEditOpen() { return IsEditing(); }

    bool IsPressed() const { return mPressed; }
    bool IsTextShown() const { return mTextShown; }

private:
    // Message 3 while pressed, else pressed and message 2; false when a listener destroyed
    // the control.
    bool PressOrDrag();
    // Sends a message; false when a listener destroyed the control.
    bool Message(int32_t inCode);

    bool mPressed = false;
    bool mInPress = false;  // inside the text edit's own press handling
    bool mTextShown = true;
    uint32_t mLastActivity = 0;
    int32_t mNormalColumn = 0;
    int32_t mHighlightColumn = 0;
};
