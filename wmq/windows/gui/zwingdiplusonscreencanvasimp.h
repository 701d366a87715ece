// GDI+ drawing for one paint of the editor window: everything lands in a memory bitmap of
// the window's size, and only the 1:1 canvas copies and bitmap draws push their destination
// rect to the window (one plain copy each). The framework composes panes offscreen and copies
// them here, so lines, shapes and text reach the screen with the copy that follows them.
// Lives for one drawing pass; the memory bitmap starts with undefined content. UI thread only.
#pragma once

#include "zwingdipluscanvasimp.h"

class ZWinGDIPlusOnscreenCanvasImp : public ZWinGDIPlusCanvasImp {
public:
    explicit ZWinGDIPlusOnscreenCanvasImp(HWND inHWND);
    ~ZWinGDIPlusOnscreenCanvasImp() override;

    void CopyCanvas(ZCanvasImp* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint) override;
    void CopyCanvasTransparent(ZCanvasImp* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint,
                               const ZColor& inKey) override;
    void CopyCanvasAlpha(ZCanvasImp* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint, ZAlpha inAlpha) override;
    void DrawBitmap(ZBitmapImp* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint) override;
    void DrawBitmapTransparent(ZBitmapImp* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint,
                               const ZColor& inKey) override;
    void DrawBitmapAlpha(ZBitmapImp* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint,
                         ZAlpha inAlpha) override;

    Gdiplus::Graphics* GetGraphics() override { return mGraphics; }
    Gdiplus::Bitmap* GetImage() override { return nullptr; }

    // The memory context that holds the drawing.
    HDC GetMemoryDC() const { return mHDC; }

private:
    // Copies the rect from the memory context to the same place of the window.
    void Push(const ZRect& inRect);

    HWND mHWND = nullptr;
    HDC mParentHDC = nullptr;
    HDC mHDC = nullptr;
    HPEN mPen = nullptr;
    HBRUSH mBrush = nullptr;
    HFONT mFont = nullptr;
    HBITMAP mBitmap = nullptr;
    HGDIOBJ mOldPen = nullptr;
    HGDIOBJ mOldBrush = nullptr;
    HGDIOBJ mOldFont = nullptr;
    HGDIOBJ mOldBitmap = nullptr;
    Gdiplus::Graphics* mGraphics = nullptr;
};
