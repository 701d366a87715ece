/*
 * Shows a control's value as text, lets the user change it by dragging up or down, and opens an
 * edit field for typing a new one. The field object comes from the editor's wrapper; while it is
 * open, presses, moves, keys and drawing are handed to it. While it is closed, a drag runs through
 * DragValue and reports each changed value with NotifyValue. OnModalMouseDown fills and opens the
 * field, and OnModalEnd closes it and, on commit, turns the typed text into a normalized value.
 * Draw rebuilds the shown text from the value when the control is dirty, and the variants at the
 * end differ in how they render it.
 */
#include "controls/ztextedit.h"

#include <cstring>

#include "controls/ztextanalyzer.h"
#include "controls/ztextcut.h"
#include "gui/zcanvas.h"
#include "gui/zeditorwrapper.h"
#include "gui/zguieditor.h"
#include "misc/zassert.h"

namespace {

constexpr const char* kTextEditSource = "wmq/common/controls/ztextedit";
// One byte less than the buffers, because ZCopyTextCut also writes a zero at
// outBuffer[inMaxBytes].
constexpr int32_t kTextEditMaxText = kZTextEditTextSize - 1;

}  // namespace

ZTextEdit::ZTextEdit(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag)
    : ZControl(inGuiEditor, inRect, inTag) {
    ZEditorWrapper* theEditorWrapper = WrapperForImp(inGuiEditor, kTextEditSource, __LINE__);
    // The control still exists without a field: Draw then leaves it blank and OnModalMouseDown
    // refuses to open.
    if (!theEditorWrapper) return;
    mTextEditImp = theEditorWrapper->CreateTextEditImp();
    if (!mTextEditImp) {
        WMQ_ASSERT("mTextEditImp != 0L", kTextEditSource, __LINE__);
        return;
    }
    mTextEditImp->SetOwner(this);
}

ZTextEdit::~ZTextEdit() {
    // The control owns both objects, so an analyser passed to SetTextAnalyzer must come from new
    // and must not be deleted elsewhere.
    delete mTextEditImp;
    delete mTextAnalyzer;
}

ZTextEdit* ZTextEdit::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, int32_t inEditFlags) {
    ZTextEdit* edit = new ZTextEdit(inGuiEditor, inRect, inTag);
    edit->SetEditFlags(inEditFlags);
    return edit;
}

// ---- texts ----

void ZTextEdit::SetText(const char* inText) {
    ZCopyTextCut(mText, inText, kTextEditMaxText);
}

// The buffer must hold inLength + 1 bytes, since the terminator may land at outBuffer[inLength]. A
// negative length is rejected before the cast to size_t would make it huge.
void ZTextEdit::GetText(char* outBuffer, int32_t inLength) {
    if (!outBuffer || inLength < 0) return;
    ZCopyTextCut(outBuffer, mText, size_t(inLength));
}

void ZTextEdit::UpdateText() {
    // A value without a text writes nothing: the text set last stays (a label keeps its words).
    char text[kZTextEditTextSize] = {};
    // Both copies move whole arrays, so text and mText must keep the same size.
    std::memcpy(text, mText, sizeof text);
    GetValueText(GetValue(), text, kTextEditMaxText);
    // A byte limit can split a character: if only the first byte of a two-byte character fitted,
    // that byte is removed here.
    ZTrimCutCharacter(text);
    std::memcpy(mText, text, sizeof mText);
}

void ZTextEdit::SetTextAnalyzer(ZTextAnalyzer* inAnalyzer) {
    // Setting the same analyser again must not delete the object that is being kept. Passing null
    // deletes the old one and brings back the ZTextAnalyzerReal fallback used below.
    if (inAnalyzer == mTextAnalyzer) return;
    delete mTextAnalyzer;
    mTextAnalyzer = inAnalyzer;
}

bool ZTextEdit::IsValidText(char* ioText) {
    if (mTextAnalyzer) return mTextAnalyzer->IsValidText(ioText);
    ZTextAnalyzerReal analyzer;
    return analyzer.IsValidText(ioText);
}

float ZTextEdit::TextToValue(const char* inText) {
    if (mTextAnalyzer) return mTextAnalyzer->TextToValue(inText);
    ZTextAnalyzerReal analyzer;
    return analyzer.TextToValue(inText);
}

void ZTextEdit::GetEditText(float inValue, char* outBuffer, int32_t inLength) {
    GetPlainEditText(ToPlain(inValue), outBuffer, inLength);
}

// Takes a plain value, not a normalized one. With a text callback the result goes through a
// scratch buffer, because the callback is given no length; it may write at most kZTextEditTextSize
// bytes, whatever inLength is. outBuffer needs room for inLength + 1 bytes.
void ZTextEdit::GetPlainEditText(float inPlain, char* outBuffer, int32_t inLength) {
    if (!outBuffer || inLength < 0) return;
    if (mTextCallback) {
        char scratch[kZTextEditTextSize] = {};
        mTextCallback(inPlain, scratch);
        // Ends the text even if the callback filled the whole buffer without a terminator.
        scratch[kTextEditMaxText] = 0;
        ZTrimCutCharacter(scratch);
        ZCopyTextCut(outBuffer, scratch, size_t(inLength));
        return;
    }
    // The value's text may write nothing (no text function, no parameter): the empty text.
    outBuffer[0] = 0;
    GetPlainValueText(inPlain, outBuffer, inLength);
    ZTrimCutCharacter(outBuffer);
}

// ---- rects and drawing ----

ZRect ZTextEdit::GetDrawRect() {
    // The guard has to fail for a null mTextEditImp, because the code after it uses the field
    // unchecked.
    if (!IsEditing()) return ZPane::GetDrawRect();
    ZRect rect;
    mTextEditImp->GetRect(rect);
    const ZPoint origin = GetOrigin();
    // The open field's rect is shifted by the origin, so the control covers the field's area
    // rather than its own. The subtraction runs in 64 bits and is clamped, so extreme coordinates
    // cannot overflow.
    return {ZClampToInt(int64_t(rect.left) - origin.x), ZClampToInt(int64_t(rect.top) - origin.y),
            ZClampToInt(int64_t(rect.right) - origin.x), ZClampToInt(int64_t(rect.bottom) - origin.y)};
}

ZRect ZTextEdit::GetHitRect() {
    if (!IsEditing()) return ZPane::GetHitRect();
    return GetDrawRect();
}

ZRect ZTextEdit::TextDrawRect() {
    const ZRect draw = GetDrawRect();
    // A text rect equal to a default ZRect counts as unset, and the text gets the whole draw rect.
    // Otherwise it is relative to the control's corner: left 2 in a control at left 100 gives 102.
    if (mTextRect == ZRect{}) return draw;
    const ZRect own = GetRect();
    return {ZClampToInt(int64_t(mTextRect.left) + own.left), ZClampToInt(int64_t(mTextRect.top) + own.top),
            ZClampToInt(int64_t(mTextRect.right) + own.left), ZClampToInt(int64_t(mTextRect.bottom) + own.top)};
}

void ZTextEdit::Draw(ZCanvas* inCanvas, uint32_t inTime) {
    if (!mTextEditImp) {
        // Without its field the control stays blank.
        SetDirty(false);
        return;
    }
    if (!mTextEditImp->IsOpen()) {
        // The text has to be refreshed before ZPane::Draw, or the old value's text would be drawn.
        if (IsDirty()) UpdateText();
        ZPane::Draw(inCanvas, inTime);
        return;
    }
    if (IsVisible() && inCanvas) {
        ZCanvasStateSt state(inCanvas);
        // While the field is open GetDrawRect is the field's rect, so the clip follows the field.
        inCanvas->SetClipRect(GetDrawRect());
        if (IsEnabled())
            mTextEditImp->DrawEnabled(inCanvas, inTime);
        else
            mTextEditImp->DrawDisabled(inCanvas, inTime);
    }
    SetDirty(false);
}

// ---- input ----

bool ZTextEdit::IsMouseEnabled() {
    // Edit flags of 0 make a plain label that takes no mouse input.
    return ZPane::IsMouseEnabled() && mEditFlags != 0;
}

bool ZTextEdit::OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                            uint32_t inTime) {
    if (IsEditing()) return mTextEditImp->OnMouseDown(inEvent, inPoint, inButtons, inModifiers, inTime);
    if (!(mEditFlags & kZTextEditDrags)) return false;
    // That click opens the field instead.
    if ((mEditFlags & kZTextEditOpens) && (inButtons & kZButtonDoubleClick)) return false;
    mFine = IsFineClick(inModifiers);
    mStartValue = GetValue();
    mLastPoint = inPoint;
    mPixelSum = 0;
    // mLastPoint already equals the point, so this call leaves the value alone. It returns true
    // for a left press and, by way of OnMouseUp, false for other buttons.
    return OnMouseMoved(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZTextEdit::OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                             uint32_t inTime) {
    if (IsEditing()) return mTextEditImp->OnMouseMoved(inEvent, inPoint, inButtons, inModifiers, inTime);
    if (!(inButtons & kZButtonLeft)) return OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
    const bool fine = IsFineClick(inModifiers);
    if (fine != mFine) {
        // Switching fine mode during a drag restarts the sum at the current value. Otherwise the
        // pixels already gathered would be rescaled by the new sensitivity and the value would
        // jump.
        mFine = fine;
        mStartValue = GetValue();
        mPixelSum = 0;
    }
    const float value = DragValue(inEvent, inPoint, inButtons, inModifiers, inTime);
    // Stored only after DragValue, which measures the move from the previous point.
    mLastPoint = inPoint;
    if (value != GetValue()) return NotifyValue(GetTag(), value);
    return true;
}

bool ZTextEdit::OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                          uint32_t inTime) {
    if (IsEditing()) return mTextEditImp->OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
    return false;
}

// Works from the gesture's start value and the summed distance, not from the last result. A move
// from y 100 to 90 makes the sum 10, and going back to 95 makes it 5. Horizontal movement has no
// effect.
float ZTextEdit::DragValue(ZEvent*, const ZPoint& inPoint, int32_t, int32_t, uint32_t) {
    if (inPoint.y == mLastPoint.y) return GetValue();
    // Upward is positive.
    mPixelSum = ZClampToInt(int64_t(mPixelSum) + int64_t(mLastPoint.y) - inPoint.y);
    const float value = OffsetValue(mStartValue, mPixelSum, mSensitivity * (mFine ? mFineFactor : 1.0f));
    // At an end the gesture starts over there, so turning back moves at once.
    if (value <= 0.0f && mPixelSum < 0) {
        // With a start of 0.1 and a sum far below zero, the pointer would first have to climb all
        // the way back. After the reset the next pixel upward counts from 0.
        mStartValue = 0.0f;
        mPixelSum = 0;
        return 0.0f;
    }
    if (value >= 1.0f && mPixelSum > 0) {
        mStartValue = 1.0f;
        mPixelSum = 0;
        return 1.0f;
    }
    return value;
}

bool ZTextEdit::OnMouseWheel(ZEvent* inEvent, const ZPoint& inPoint, int32_t inDelta, uint32_t inTime) {
    // The wheel is not passed to the open field, and the value stays unchanged while the user
    // types.
    if (IsEditing()) return false;
    return ZControl::OnMouseWheel(inEvent, inPoint, inDelta, inTime);
}

bool ZTextEdit::OnKeyDown(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                          uint32_t inTime) {
    if (IsEditing()) return mTextEditImp->OnKeyDown(inEvent, inCharacter, inModifiers, inKeyCode, inTime);
    return ZControl::OnKeyDown(inEvent, inCharacter, inModifiers, inKeyCode, inTime);
}

bool ZTextEdit::OnKeyRepeat(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                            uint32_t inTime) {
    if (IsEditing()) return mTextEditImp->OnKeyRepeat(inEvent, inCharacter, inModifiers, inKeyCode, inTime);
    return ZControl::OnKeyRepeat(inEvent, inCharacter, inModifiers, inKeyCode, inTime);
}

bool ZTextEdit::OnKeyUp(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                        uint32_t inTime) {
    if (IsEditing()) return mTextEditImp->OnKeyUp(inEvent, inCharacter, inModifiers, inKeyCode, inTime);
    return ZControl::OnKeyUp(inEvent, inCharacter, inModifiers, inKeyCode, inTime);
}

bool ZTextEdit::OnModalMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                 uint32_t inTime) {
    // Returning false leaves the press unclaimed; only a double click on a control with the
    // opening flag goes on.
    if (!(mEditFlags & kZTextEditOpens) || !(inButtons & kZButtonDoubleClick)) return false;
    if (!mTextEditImp) {
        WMQ_ASSERT("mTextEditImp != 0L", kTextEditSource, __LINE__);
        return false;
    }
    char text[kZTextEditTextSize] = {};
    GetEditText(GetValue(), text, kTextEditMaxText);
    // The field must have its text before it opens. This is the edit text, which can differ from
    // the displayed one when a text callback is set.
    mTextEditImp->SetText(text);
    const bool opened = mTextEditImp->Open(inEvent, inPoint, inButtons, inModifiers, inTime);
    // Marked dirty even if opening failed.
    SetDirty(true);
    return opened;
}

bool ZTextEdit::OnModalEnd(bool inCommit) {
    if (!(mEditFlags & kZTextEditOpens)) return false;
    if (!mTextEditImp) {
        WMQ_ASSERT("mTextEditImp != 0L", kTextEditSource, __LINE__);
        return false;
    }
    const bool result = mTextEditImp->Close(inCommit);
    // The editor is redrawn even when a listener removes this field for the committed value.
    ZGuiEditor* editor = GetGuiEditor();
    if (inCommit) {
        char text[kZTextEditTextSize] = {};
        mTextEditImp->GetText(text, kTextEditMaxText);
        text[kTextEditMaxText] = 0;
        ZTrimCutCharacter(text);
        // IsValidText must run first, because it may rewrite the text that TextToValue reads. With
        // the default analyser "1 k" becomes "1k" and then 1000, which ToNormalized converts. A
        // rejected text leaves the value as it was.
        if (IsValidText(text)) NotifyValueChanged(GetTag(), ToNormalized(TextToValue(text)));
    }
    // From here on only locals may be used, since the listener may have deleted this control.
    if (editor)
        editor->SetDirty(true);
    else
        WMQ_ASSERT("mGuiEditor != 0L", kTextEditSource, __LINE__);
    return result;
}

void ZTextEdit::OnMouseOver(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                            uint32_t inTime) {
    // Passed on whether or not the field is open, unlike the other mouse handlers.
    if (mTextEditImp) mTextEditImp->OnMouseOver(inEvent, inPoint, inButtons, inModifiers, inTime);
}

// ---- drawn variants ----

ZDrawTextEdit::~ZDrawTextEdit() = default;

// The background fills the whole draw rect and goes first, so that the text, which may have a
// smaller rect, lies on top.
void ZDrawTextEdit::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    DrawBack(inCanvas, inTime, GetDrawRect());
    DrawText(inCanvas, inTime, TextDrawRect(), GetDisplayedText());
}

void ZDrawTextEdit::DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) {
    DrawDisabledBack(inCanvas, inTime, GetDrawRect());
    DrawDisabledText(inCanvas, inTime, TextDrawRect(), GetDisplayedText());
}

ZDrawTextEdit* ZDrawTextEdit::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                     const ZColor& inColor, int32_t inAlignment, int32_t inFontIndex,
                                     int32_t inStyle, int32_t inEditFlags) {
    ZDrawTextEdit* edit = new ZDrawTextEdit(inGuiEditor, inRect, inTag);
    edit->SetEditFlags(inEditFlags);
    edit->SetTextFont(inColor, inAlignment, inFontIndex, inStyle);
    return edit;
}

ZFontTextEdit::~ZFontTextEdit() = default;

void ZFontTextEdit::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    DrawBack(inCanvas, inTime, GetDrawRect());
    DrawGlyphText(inCanvas, inTime, TextDrawRect(), GetDisplayedText());
}

void ZFontTextEdit::DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) {
    DrawDisabledBack(inCanvas, inTime, GetDrawRect());
    DrawDisabledGlyphText(inCanvas, inTime, TextDrawRect(), GetDisplayedText());
}

ZFontTextEdit* ZFontTextEdit::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, ZBitmap* inBitmap,
                                     const char* inGlyphs, int32_t inGlyphWidth, int32_t inGlyphHeight,
                                     int32_t inAlignment, const ZPoint& inOffset, int32_t inEditFlags) {
    ZFontTextEdit* edit = new ZFontTextEdit(inGuiEditor, inRect, inTag);
    edit->SetEditFlags(inEditFlags);
    edit->SetGlyphFont(inBitmap, inGlyphs, inGlyphWidth, inGlyphHeight, inAlignment, inOffset);
    return edit;
}

ZAsciiFontTextEdit::~ZAsciiFontTextEdit() = default;

void ZAsciiFontTextEdit::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    DrawBack(inCanvas, inTime, GetDrawRect());
    DrawAsciiText(inCanvas, inTime, TextDrawRect(), GetDisplayedText());
}

void ZAsciiFontTextEdit::DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) {
    DrawDisabledBack(inCanvas, inTime, GetDrawRect());
    DrawDisabledAsciiText(inCanvas, inTime, TextDrawRect(), GetDisplayedText());
}

ZAsciiFontTextEdit* ZAsciiFontTextEdit::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                               ZBitmap* inBitmap, int32_t inGlyphWidth, int32_t inGlyphHeight,
                                               int32_t inAlignment, const ZPoint& inOffset, int32_t inEditFlags) {
    ZAsciiFontTextEdit* edit = new ZAsciiFontTextEdit(inGuiEditor, inRect, inTag);
    edit->SetEditFlags(inEditFlags);
    edit->SetAsciiFont(inBitmap, inGlyphWidth, inGlyphHeight, inAlignment, inOffset);
    return edit;
}
