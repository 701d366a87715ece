// The reverb editor's own controls. Every type-aware bitmap holds the Hall, Room and Plate
// looks one after the other; SetReverbType moves a control's source offsets to the look of a
// type (0..2; other types leave the control as it is) and marks it for redraw.
//
// The zoom buttons repeat while held, the parameter box folds out of its bar with a slide
// that its idle step drives, and the about picture writes two lines over its background.
// Times come from the events (ms). UI thread only.
#pragma once

#include <cstdint>

#include "controls/zbutton.h"
#include "controls/zmatrixmenu.h"
#include "controls/zpicture.h"
#include "controls/zslider.h"
#include "controls/ztextedit.h"
#include "controls/zvumeter.h"
#include "gui/zdrawinfo.h"
#include "sreverb_graph.h"

class ZBitmap;

namespace sreverb {

inline constexpr int32_t kReverbTypeCount = 3;

// The one operation through which the editor switches a control to a reverb type's look.
class ZSReverbType {
public:
    virtual ~ZSReverbType() = default;
    virtual void SetReverbType(int32_t inType) = 0;
};

// A background with a title and a second line of text. An empty title draws the background
// alone.
class ZSReverbAboutPicture : public ZBitmapPicture {
public:
    static constexpr int32_t kTitleSize = 255;   // bytes with the terminating zero
    static constexpr int32_t kSecondSize = 256;

    using ZBitmapPicture::ZBitmapPicture;
    static ZSReverbAboutPicture* Create(ZGuiEditor* inEditor, const ZRect& inRect, int32_t inTag, ZBitmap* inBitmap,
                                        const ZPoint& inOffset);

    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override { DrawEnabled(inCanvas, inTime); }

    // UTF-8; a text longer than its buffer is cut before the character that does not fit.
    virtual void SetTitle(const char* inText);
    // Relative to the picture's top-left corner.
    virtual void SetTitleRect(const ZRect& inRect);
    virtual void SetSecondText(const char* inText);
    virtual void SetSecondRect(const ZRect& inRect);
    virtual void SetFontSize(int32_t inSize) { mFontSize = inSize; }
    virtual void SetTextColour(uint8_t inRed, uint8_t inGreen, uint8_t inBlue) { mColour = {inRed, inGreen, inBlue}; }

    const char* GetTitle() const { return mTitle; }
    const char* GetSecondText() const { return mSecond; }
    ZRect GetTitleRect() const { return mTitleRect; }
    ZRect GetSecondRect() const { return mSecondRect; }

private:
    char mTitle[kTitleSize] = {};
    ZRect mTitleRect;
    char mSecond[kSecondSize] = {};
    ZRect mSecondRect;
    int32_t mFontSize = 9;
    ZColor mColour{255, 255, 255};
};

// The zoom menu: the wheel turned up picks the next shorter zoom; keys 10 and 18 step to the
// next longer zoom, 11 and 16 to the next shorter one.
class ZSReverbMatrixMenu : public ZAnimMatrixMenu, public ZSReverbType {
public:
    using ZAnimMatrixMenu::ZAnimMatrixMenu;
    static ZSReverbMatrixMenu* Create(ZGuiEditor* inEditor, const ZRect& inRect, int32_t inTag, ZBitmap* inBitmap,
                                      int32_t inFrameCount, int32_t inFrameHeight, int32_t inItemsPerColumn,
                                      int32_t inMenuType);

    bool OnMouseWheel(ZEvent* inEvent, const ZPoint& inPoint, int32_t inDelta, uint32_t inTime) override;
    bool OnKeyDown(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                   uint32_t inTime) override;
    void SetReverbType(int32_t inType) override;
};

class ZSReverbOnOffButton : public ZAnimOnOffButton, public ZSReverbType {
public:
    using ZAnimOnOffButton::ZAnimOnOffButton;
    static ZSReverbOnOffButton* Create(ZGuiEditor* inEditor, const ZRect& inRect, int32_t inTag, ZBitmap* inBitmap,
                                       int32_t inFrameCount, int32_t inFrameHeight, int32_t inFramePreset,
                                       int32_t inMode);
    void SetReverbType(int32_t inType) override;
};

// The looks stand side by side, one draw rectangle wide each.
class ZSReverbSlider : public ZAnimSlider, public ZSReverbType {
public:
    using ZAnimSlider::ZAnimSlider;
    static ZSReverbSlider* Create(ZGuiEditor* inEditor, const ZRect& inRect, const ZRect& inThumbRect, int32_t inTag,
                                  ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameHeight,
                                  int32_t inOrientation);
    void SetReverbType(int32_t inType) override;
};

class ZSReverbVuMeter : public ZAnimVuMeter, public ZSReverbType {
public:
    using ZAnimVuMeter::ZAnimVuMeter;
    static ZSReverbVuMeter* Create(ZGuiEditor* inEditor, const ZRect& inRect, int32_t inTag, ZBitmap* inBitmap,
                                   int32_t inFrameCount, int32_t inFrameHeight);
    void SetReverbType(int32_t inType) override;
};

// A value in a bitmap font over the slice of a picture that lies behind it.
class ZSReverbTextEdit : public ZFontTextEdit, public ZSReverbType {
public:
    using ZFontTextEdit::ZFontTextEdit;
    static ZSReverbTextEdit* Create(ZGuiEditor* inEditor, const ZRect& inRect, int32_t inTag, ZBitmap* inFont,
                                    const char* inGlyphs, int32_t inGlyphWidth, int32_t inGlyphHeight,
                                    int32_t inAlignment, int32_t inEditFlags);
    void SetReverbType(int32_t inType) override;
    // The background becomes the bitmap at the offset; each type's look lies inStride rows
    // further down.
    virtual void SetTypeBackground(ZBitmap* inBitmap, const ZPoint& inOffset, int32_t inStride);

private:
    ZPoint mBackOffset;
    int32_t mBackStride = 0;
};

// Zoom out (1001) or in (1002): a press notifies once, a button held on it notifies again
// after 500 ms and then every 250 ms (as mouse moves arrive); leaving it and coming back
// notifies at once.
class ZSReverbZoomButton : public ZControl, public ZDrawAnim, public ZSReverbType {
public:
    ZSReverbZoomButton(ZGuiEditor* inEditor, const ZRect& inRect, int32_t inTag) : ZControl(inEditor, inRect, inTag) {}
    static ZSReverbZoomButton* Create(ZGuiEditor* inEditor, const ZRect& inRect, int32_t inTag, ZBitmap* inBitmap,
                                      int32_t inFrameCount, int32_t inFrameHeight);

    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override { DrawEnabled(inCanvas, inTime); }
    bool OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    bool OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                      uint32_t inTime) override;
    bool OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                   uint32_t inTime) override;
    bool OnMouseWheel(ZEvent* inEvent, const ZPoint& inPoint, int32_t inDelta, uint32_t inTime) override;
    bool OnKeyDown(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                   uint32_t inTime) override;
    void SetReverbType(int32_t inType) override;

    bool IsPressed() const { return mPressed; }

private:
    bool mPressed = false;
    uint32_t mLastNotify = 0;
    uint32_t mRepeatDelay = 0;
};

// The fold-out parameter box: a dial beside its bar opens and closes it, the box slides
// down out of the bar 2 pixels per idle step, and its fields show only while it is fully
// open. Its pane covers the panel, but only the dial takes the mouse.
class ZSReverbParaBox : public ZControl, public ZSReverbType {
public:
    enum : int32_t { kClosed = 0, kOpening = 1, kOpen = 2, kClosing = 3 };

    ZSReverbParaBox(ZGuiEditor* inEditor, const ZRect& inRect, int32_t inTag) : ZControl(inEditor, inRect, inTag) {}

    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override { DrawEnabled(inCanvas, inTime); }
    bool OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    bool OnMouseWheel(ZEvent* inEvent, const ZPoint& inPoint, int32_t inDelta, uint32_t inTime) override;
    // The idle step.
    void OnMouseOver(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    bool HitTest(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                 uint32_t inTime) override;
    void SetReverbType(int32_t inType) override;

    // Null and repeats are ignored.
    virtual void AddControl(ZControl* inControl);
    virtual void SetBoxPictures(const ZRect& inRect, ZBitmap* inOpen, ZBitmap* inClosed, ZBitmap* inMoving);
    virtual void SetTypeBarPictures(const ZRect& inRect, ZBitmap* inOpen, ZBitmap* inClosed);
    virtual void SetDial(const ZRect& inRect, ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameHeight);
    virtual void SetOpen(bool inOpen);
    // Opening counts as open.
    virtual bool IsOpen();
    virtual void SetState(int32_t inState);
    virtual void DrawOpen(ZCanvas* inCanvas);
    virtual void DrawClosed(ZCanvas* inCanvas);
    virtual void DrawBox(ZCanvas* inCanvas);
    virtual void OnDialClick();
    virtual void OnDialWheel(int32_t inDelta);

    int32_t GetState() const { return mState; }
    int32_t GetSlideOffset() const { return mOffset; }

private:
    struct Picture {
        ZBitmap* bitmap = nullptr;
        ZPoint offset;
    };
    int32_t BoxHeight() const { return mBoxRect.bottom - mBoxRect.top; }
    // The pictures' rectangles are in the parent's coordinates, as the pane's own.
    void DrawPicture(ZCanvas* inCanvas, const Picture& inPicture, const ZRect& inRect, int32_t inRowsDown);

    ZSWatchedList<ZControl> mControls;
    ZRect mBoxRect;
    Picture mBoxOpen, mBoxClosed, mBoxMoving;
    ZRect mTypeBarRect;
    Picture mTypeBarOpen, mTypeBarClosed;
    ZRect mDialRect;
    Picture mDial;
    int32_t mDialFrames = 0;
    int32_t mDialFrameHeight = 0;
    int32_t mState = kOpen;
    int32_t mOffset = 0;
    uint32_t mLastStep = 0;
};

}  // namespace sreverb
