// The about overlay of a product editor: a dark screen with fine lines over a faint copy of
// what lies beneath it, the about bitmap and the version line. It is composed once into an
// offscreen image of its own and then copied; it is composed again only when it is shown
// again or its rect or the canvas scale changes.
//
// A press notifies (tag, 1.0) without taking the mouse; the wheel is swallowed. Text
// positions are relative to the overlay's top-left corner; the second one is kept for
// derived overlays and not drawn here. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "controls/zcontrol.h"

class ZBitmap;
class ZOffscreenCanvas;

class ZAboutDisp : public ZControl {
public:
    // The bitmap is not owned.
    ZAboutDisp(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, ZBitmap* inBitmap, int32_t inX1,
               int32_t inY1, int32_t inX2, int32_t inY2, bool inCentred);
    ~ZAboutDisp() override;

    // A changed rect drops the cached image.
    void SetRect(const ZRect& inRect) override;
    // Shown again, the overlay is composed again.
    void Show() override;
    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override { DrawEnabled(inCanvas, inTime); }
    bool OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    bool OnMouseWheel(ZEvent*, const ZPoint&, int32_t, uint32_t) override { return true; }

    // The text's rect at (x, y) in the offscreen image's current font, 20 pixels high and
    // centred on x with the centre flag; empty while there is no offscreen image.
    virtual ZRect GetTextRect(int32_t inX, int32_t inY, const char* inText);

    // The plug-in's full version ("1.1.2.1"), shown as "Version <text>".
    void SetVersionText(const char* inText) { mVersionText = inText ? inText : ""; }
    const std::string& GetVersionText() const { return mVersionText; }

protected:
    ZOffscreenCanvas* GetOffscreenCanvas() { return mOffscreenCanvas; }
    ZBitmap* GetAboutBitmap() { return mBitmap; }
    ZPoint GetFirstTextPosition() const { return mText1; }
    ZPoint GetSecondTextPosition() const { return mText2; }
    bool IsRepaintMarked() const { return mRepaint; }
    void SetRepaintMark(bool inMark) { mRepaint = inMark; }
    // Drops the cached image when the target's scale differs from it, makes one when there
    // is none (and marks it for composing); true when the image must be composed.
    bool PrepareOffscreen(ZCanvas* inCanvas);

private:
    ZOffscreenCanvas* mOffscreenCanvas = nullptr;
    ZBitmap* mBitmap;
    ZPoint mText1;
    ZPoint mText2;
    bool mCentred;
    bool mRepaint = false;
    std::string mVersionText;
};
