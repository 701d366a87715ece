// Text edits: a parameter's value shown as text, dragged up and down like a fader, or typed
// into a native edit field that a double click opens over the control. Return commits the
// typed text (through the text analyser), Escape or a click elsewhere throws it away.
//
// ZTextEdit holds the logic and draws nothing; ZDrawTextEdit draws with a system font,
// ZFontTextEdit and ZAsciiFontTextEdit with bitmap fonts. The native field is a back-end
// object behind ZTextEditImp, made by the editor's host; while it is open the text edit is
// the editor's modal pane, its draw and hit rects are the field's, and the field ends the
// editing through the text edit's EndModal. A text edit whose field could not be made draws
// nothing and never opens.
//
// Texts are UTF-8, at most 255 bytes, cut on character boundaries. UI thread only.
#pragma once

#include <cstdint>

#include "controls/zcontrol.h"
#include "gui/zdrawinfo.h"

class ZTextAnalyzer;
class ZTextEdit;

inline constexpr int32_t kZTextEditTextSize = 256;  // 255 bytes and a terminating zero

// Edit flags.
enum : int32_t {
    kZTextEditOpens = 1,  // a double click opens the edit field
    kZTextEditDrags = 2,  // the value can be dragged
};

// The native edit field of one text edit. Points and arguments are those of the pane
// handlers; the base class answers the optional operations with nothing or false.
class ZTextEditImp {
public:
    virtual ~ZTextEditImp() = default;
    virtual void SetOwner(ZTextEdit* inOwner) { mOwner = inOwner; }
    // The open field's rect in window pixels; all zero while closed.
    virtual void GetRect(ZRect& outRect) = 0;
    virtual void SetText(const char* inText) = 0;
    // At most inLength bytes, terminated at outBuffer[inLength].
    virtual void GetText(char* outBuffer, int32_t inLength) = 0;
    virtual bool Open(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                      uint32_t inTime) = 0;
    // With commit the field's text becomes the stored text. Nothing on a closed field.
    virtual bool Close(bool inCommit) = 0;
    virtual bool IsOpen() { return false; }
    virtual void DrawEnabled(ZCanvas* /*inCanvas*/, uint32_t /*inTime*/) {}
    virtual void DrawDisabled(ZCanvas* /*inCanvas*/, uint32_t /*inTime*/) {}
    virtual bool OnMouseDown(ZEvent*, const ZPoint&, int32_t /*inButtons*/, int32_t /*inModifiers*/, uint32_t) {
        return false;
    }
    virtual bool OnMouseMoved(ZEvent*, const ZPoint&, int32_t /*inButtons*/, int32_t /*inModifiers*/, uint32_t) {
        return false;
    }
    virtual bool OnMouseUp(ZEvent*, const ZPoint&, int32_t /*inButtons*/, int32_t /*inModifiers*/, uint32_t) {
        return false;
    }
    virtual bool OnKeyDown(ZEvent*, char, int32_t /*inModifiers*/, int32_t /*inKeyCode*/, uint32_t) { return false; }
    virtual bool OnKeyRepeat(ZEvent*, char, int32_t /*inModifiers*/, int32_t /*inKeyCode*/, uint32_t) {
        return false;
    }
    virtual bool OnKeyUp(ZEvent*, char, int32_t /*inModifiers*/, int32_t /*inKeyCode*/, uint32_t) { return false; }
    virtual void OnMouseOver(ZEvent*, const ZPoint&, int32_t /*inButtons*/, int32_t /*inModifiers*/, uint32_t) {}

    ZTextEdit* GetOwner() { return mOwner; }

protected:
    ZTextEdit* mOwner = nullptr;
};

class ZTextEdit : public ZControl {
public:
    ZTextEdit(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~ZTextEdit() override;

    // While the field is open: the field's own drawing, clipped to the field.
    void Draw(ZCanvas* inCanvas, uint32_t inTime) override;
    ZRect GetDrawRect() override;
    ZRect GetHitRect() override;
    bool IsMouseEnabled() override;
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
    // A double click with edit flag 1 opens the field with the value's edit text.
    bool OnModalMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                          uint32_t inTime) override;
    // Closes the field; a committed text that the analyser accepts is notified as the
    // wanted value, any other text changes nothing.
    bool OnModalEnd(bool inCommit) override;
    void OnMouseOver(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;

    virtual void SetEditFlags(int32_t inFlags) { mEditFlags = inFlags; }
    virtual int32_t GetEditFlags() { return mEditFlags; }
    virtual void SetText(const char* inText);
    virtual void GetText(char* outBuffer, int32_t inLength);
    // The displayed text becomes the value's text; it stays as it is when the value has
    // no text (an unbound label without a to-text function).
    virtual void UpdateText();
    // Takes the analyser and deletes the previous one; null: a ZTextAnalyzerReal serves.
    virtual void SetTextAnalyzer(ZTextAnalyzer* inAnalyzer);
    // Formats the text put into the field (not the displayed text).
    virtual void SetTextCallback(ZToTextFunc inFunction) { mTextCallback = inFunction; }
    virtual void SetSensitivity(float inSensitivity) { mSensitivity = inSensitivity; }
    virtual float GetSensitivity() { return mSensitivity; }
    // Relative to the control's top-left corner; all zero draws into the draw rect.
    virtual void SetTextRect(const ZRect& inRect) { mTextRect = inRect; }
    virtual ZRect GetTextRect() { return mTextRect; }
    // The value for the vertical movement since the press.
    virtual float DragValue(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                            uint32_t inTime);
    virtual bool IsValidText(char* ioText);
    virtual float TextToValue(const char* inText);
    virtual void GetEditText(float inValue, char* outBuffer, int32_t inLength);
    virtual void GetPlainEditText(float inPlain, char* outBuffer, int32_t inLength);

    ZTextEditImp* GetTextEditImp() { return mTextEditImp; }
    bool IsEditing() { return mTextEditImp && mTextEditImp->IsOpen(); }
    const char* GetDisplayedText() const { return mText; }

    static ZTextEdit* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, int32_t inEditFlags);

protected:
    // The text rect in the parent's coordinates.
    ZRect TextDrawRect();

private:
    ZTextEditImp* mTextEditImp = nullptr;
    ZTextAnalyzer* mTextAnalyzer = nullptr;
    ZToTextFunc mTextCallback = nullptr;
    int32_t mEditFlags = kZTextEditOpens | kZTextEditDrags;
    char mText[kZTextEditTextSize] = {};
    bool mFine = false;
    float mFineFactor = 0.25f;
    float mStartValue = 0.0f;
    ZPoint mLastPoint;
    int32_t mPixelSum = 0;
    float mSensitivity = 1.0f;
    ZRect mTextRect;
};

class ZDrawTextEdit : public ZTextEdit, public ZDrawBack, public ZDrawText {
public:
    using ZTextEdit::ZTextEdit;
    ~ZDrawTextEdit() override;

    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override;

    static ZDrawTextEdit* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, const ZColor& inColor,
                                 int32_t inAlignment, int32_t inFontIndex, int32_t inStyle, int32_t inEditFlags);
};

class ZFontTextEdit : public ZTextEdit, public ZDrawBack, public ZDrawFont {
public:
    using ZTextEdit::ZTextEdit;
    ~ZFontTextEdit() override;

    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override;

    static ZFontTextEdit* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, ZBitmap* inBitmap,
                                 const char* inGlyphs, int32_t inGlyphWidth, int32_t inGlyphHeight,
                                 int32_t inAlignment, const ZPoint& inOffset, int32_t inEditFlags);
};

class ZAsciiFontTextEdit : public ZTextEdit, public ZDrawBack, public ZDrawAsciiFont {
public:
    using ZTextEdit::ZTextEdit;
    ~ZAsciiFontTextEdit() override;

    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override;

    static ZAsciiFontTextEdit* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                      ZBitmap* inBitmap, int32_t inGlyphWidth, int32_t inGlyphHeight,
                                      int32_t inAlignment, const ZPoint& inOffset, int32_t inEditFlags);
};
