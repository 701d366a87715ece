/*
 * Puts press, drag and release messages in front of a glyph text edit's own input handling, so a
 * listener hears of a gesture before the value changes. The handlers share one pressed flag: the
 * first press, wheel notch or step key sets it and sends press, later ones send drag, and whatever
 * ends the gesture clears it and sends release. A listener may destroy the control during a
 * message, so a handler goes on to the base class only when the message reports it alive.
 */
#include "zdgm_fonttextedit.h"

#include "zdgm_dialsetup.h"
#include "zdgm_messages.h"

ZDGM_FontTextEdit::~ZDGM_FontTextEdit() = default;

ZDGM_FontTextEdit* ZDGM_FontTextEdit::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                             ZBitmap* inGlyphBitmap, const char* inGlyphs, int32_t inGlyphWidth,
                                             int32_t inGlyphHeight, int32_t inAlignment,
                                             const ZPoint& inGlyphOffset, int32_t inEditFlags,
                                             int32_t inNormalColumn, int32_t inHighlightColumn,
                                             int32_t inDisabledColumn) {
    auto* edit = new ZDGM_FontTextEdit(inGuiEditor, inRect, inTag);
    edit->SetEditFlags(inEditFlags);
    // Only stores the column numbers. The text starts with inGlyphOffset as given, and the two
    // columns take effect at the first ShowHighlight.
    edit->SetFontColumns(inNormalColumn, inHighlightColumn);
    edit->SetGlyphFont(inGlyphBitmap, inGlyphs, inGlyphWidth, inGlyphHeight, inAlignment, inGlyphOffset);
    edit->SetDisabledGlyphFont(inGlyphBitmap, inGlyphs, inGlyphWidth, inGlyphHeight, inAlignment,
                               chstrip::gui::ColumnOffset(inDisabledColumn, inGlyphWidth));
    return edit;
}

bool ZDGM_FontTextEdit::Message(int32_t inCode) {
    // The guard is a local taken before the call, so the answer can be read even when the control
    // is gone. After a false result no member may be touched.
    ZLifelineGuard alive(GetLifeline());
    NotifyMessage(inCode, this);
    return alive.IsAlive();
}

bool ZDGM_FontTextEdit::PressOrDrag() {
    if (mPressed) return Message(chstrip::gui::kMessageDrag);
    // Set before sending, so a listener that asks IsPressed sees true and nothing is written after
    // a message that may destroy the control.
    mPressed = true;
    return Message(chstrip::gui::kMessagePress);
}

void ZDGM_FontTextEdit::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    if (GetEditFlags() & kZTextEditOpens) DrawBack(inCanvas, inTime, GetDrawRect());
    if (!mTextShown) return;
    DrawGlyphText(inCanvas, inTime, TextDrawRect(), GetDisplayedText());
}

bool ZDGM_FontTextEdit::OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                    uint32_t inTime) {
    mLastActivity = inTime;
    // A press that follows a wheel step or step key finds the flag already set and sends no second
    // press message.
    if (!mPressed && inButtons == kZButtonLeft) {
        mPressed = true;
        if (!Message(chstrip::gui::kMessagePress)) return false;
    }
    // The press starts the drag with a move at the same point: that is no further activity.
    ZLifelineGuard alive(GetLifeline());
    mInPress = true;
    const bool taken = ZFontTextEdit::OnMouseDown(inEvent, inPoint, inButtons, inModifiers, inTime);
    // The base call can end in the control's destruction too, so the flag is written only if it
    // survived.
    if (alive.IsAlive()) mInPress = false;
    return taken;
}

bool ZDGM_FontTextEdit::OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons,
                                     int32_t inModifiers, uint32_t inTime) {
    if (mPressed && !mInPress) {
        mLastActivity = inTime;
        if (!Message(chstrip::gui::kMessageDrag)) return false;
    }
    return ZFontTextEdit::OnMouseMoved(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZDGM_FontTextEdit::OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                  uint32_t inTime) {
    mLastActivity = inTime;
    if (mPressed) {
        // Cleared first, so the listener already finds the control unpressed when release arrives.
        mPressed = false;
        if (!Message(chstrip::gui::kMessageRelease)) return false;
    }
    return ZFontTextEdit::OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZDGM_FontTextEdit::OnMouseWheel(ZEvent* inEvent, const ZPoint& inPoint, int32_t inDelta, uint32_t inTime) {
    // While the edit field is open the wheel is left alone, so the value can't change under the
    // typing.
    if (IsNativeEditOpen()) return false;
    mLastActivity = inTime;
    // Three notches in a row send 2, 3, 3. No release follows from here: leaving the control or
    // ClearPressed ends the gesture.
    if (!PressOrDrag()) return false;
    ZFontTextEdit::OnMouseWheel(inEvent, inPoint, inDelta, inTime);
    return true;
}

bool ZDGM_FontTextEdit::OnKeyDown(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                                  uint32_t inTime) {
    if (!IsNativeEditOpen() && chstrip::gui::IsStepKey(inKeyCode)) {
        mLastActivity = inTime;
        if (!PressOrDrag()) return false;
    }
    return ZFontTextEdit::OnKeyDown(inEvent, inCharacter, inModifiers, inKeyCode, inTime);
}

bool ZDGM_FontTextEdit::OnKeyRepeat(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                                    uint32_t inTime) {
    // A held key only refreshes the activity time here; it sends no drag message itself.
    mLastActivity = inTime;
    return ZFontTextEdit::OnKeyRepeat(inEvent, inCharacter, inModifiers, inKeyCode, inTime);
}

bool ZDGM_FontTextEdit::OnKeyUp(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                                uint32_t inTime) {
    if (!IsNativeEditOpen() && chstrip::gui::IsStepKey(inKeyCode)) {
        mLastActivity = inTime;
        if (mPressed) {
            mPressed = false;
            if (!Message(chstrip::gui::kMessageRelease)) return false;
        }
    }
    return ZFontTextEdit::OnKeyUp(inEvent, inCharacter, inModifiers, inKeyCode, inTime);
}

bool ZDGM_FontTextEdit::OnModalMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons,
                                         int32_t inModifiers, uint32_t inTime) {
    // The comparison is exact: a double click with a second button held does not open the field.
    if (!(GetEditFlags() & kZTextEditOpens) || inButtons != (kZButtonLeft | kZButtonDoubleClick)) return false;
    // Sent without setting the pressed flag, so the pointer leaving during typing sends no
    // release. OnModalEnd sends the matching one, whether the text is committed or dropped.
    if (!Message(chstrip::gui::kMessagePress)) return false;
    return ZFontTextEdit::OnModalMouseDown(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZDGM_FontTextEdit::OnModalEnd(bool inCommit) {
    if (!Message(chstrip::gui::kMessageRelease)) return false;
    return ZFontTextEdit::OnModalEnd(inCommit);
}

void ZDGM_FontTextEdit::OnMouseExit(ZEvent*, const ZPoint& inPoint, int32_t, int32_t, uint32_t inTime) {
    if (!mPressed) return;
    // An exit reported with the point still inside the rect does not end the gesture.
    if (chstrip::gui::InRect(GetRect(), inPoint)) return;
    mPressed = false;
    mLastActivity = inTime;
    Message(chstrip::gui::kMessageRelease);
}

void ZDGM_FontTextEdit::ShowText() {
    mTextShown = true;
    SetDirty(true);
}

void ZDGM_FontTextEdit::SetFontColumns(int32_t inNormal, int32_t inHighlight) {
    mNormalColumn = inNormal;
    mHighlightColumn = inHighlight;
}

void ZDGM_FontTextEdit::ShowHighlight(bool inHighlight, bool inRedraw) {
    // Moves only the enabled font; the disabled font keeps the column it got in Create.
    mFont[0].offset = chstrip::gui::ColumnOffset(inHighlight ? mHighlightColumn : mNormalColumn, mFont[0].glyphWidth);
    SetDirty(inRedraw);
}
