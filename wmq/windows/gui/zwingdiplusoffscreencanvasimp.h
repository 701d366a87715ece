// A GDI+ drawing surface in memory: a 32-bit premultiplied-alpha bitmap, fully transparent
// at the start. Panes compose in these and are copied to the window 1:1. UI thread only.
#pragma once

#include "zwingdipluscanvasimp.h"

class ZWinGDIPlusOffscreenCanvasImp : public ZWinGDIPlusCanvasImp {
public:
    // (right - left) x (bottom - top) pixels; an empty size gives a 1 x 1 surface that
    // draws nowhere visible. The parent is not used after construction.
    ZWinGDIPlusOffscreenCanvasImp(ZWinGDIPlusCanvasImp* inParent, const ZRect& inRect);
    ~ZWinGDIPlusOffscreenCanvasImp() override;

    Gdiplus::Graphics* GetGraphics() override { return mGraphics; }
    Gdiplus::Bitmap* GetImage() override { return mImage; }

private:
    Gdiplus::Graphics* mGraphics = nullptr;
    Gdiplus::Bitmap* mImage = nullptr;
};
