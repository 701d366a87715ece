// Display-only pictures: a plain pane with a tag and a value, a background bitmap, and a film
// strip whose frame is the value's step index. None of them takes the mouse, so a click
// goes to the pane below. UI thread only.
#pragma once

#include "controls/zcontrol.h"
#include "gui/zdrawinfo.h"

class ZPicture : public ZControl {
public:
    ZPicture(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~ZPicture() override;
};

class ZBitmapPicture : public ZPicture, public ZDrawBack {
public:
    ZBitmapPicture(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~ZBitmapPicture() override;

    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override;

    static ZBitmapPicture* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, ZBitmap* inBitmap,
                                  const ZPoint& inOffset);
};

class ZAnimPicture : public ZPicture, public ZDrawBack, public ZDrawAnim {
public:
    ZAnimPicture(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~ZAnimPicture() override;

    // The frame is the step index: with n frames give the step 1/n.
    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override;

    static ZAnimPicture* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, ZBitmap* inBitmap,
                                int32_t inFrameCount, int32_t inFrameHeight, const ZPoint& inOffset);
};
