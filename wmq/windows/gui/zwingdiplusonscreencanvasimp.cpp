/*
 * Draws into a memory bitmap the size of the whole window and copies finished rectangles from
 * there to the window. The constructor builds a chain of window context, memory context, pen,
 * brush, font, bitmap and GDI+ object, and it stops at the first context that fails. Each copy or
 * bitmap override lets the base class draw first and then calls Push for the same rectangle. The
 * destructor undoes the chain in an order that GDI demands.
 */
#include "zwingdiplusonscreencanvasimp.h"

#include "misc/zassert.h"

namespace {
constexpr const char* kWinOnscreenCanvasSource = "wmq/windows/gui/zwingdiplusonscreencanvasimp";
}

// Every early return leaves the later handles null, which Push and the destructor test for.
ZWinGDIPlusOnscreenCanvasImp::ZWinGDIPlusOnscreenCanvasImp(HWND inHWND) : mHWND(inHWND) {
    if (!mHWND) {
        WMQ_ASSERT("inHWND != 0L", kWinOnscreenCanvasSource, __LINE__);
        return;
    }
    // GetWindowDC covers the whole window, frame included, with its origin at the window's top
    // left corner. That matches the GetWindowRect size used for the bitmap below.
    mParentHDC = GetWindowDC(mHWND);
    if (!mParentHDC) {
        WMQ_ASSERT("mParentHDC != 0L", kWinOnscreenCanvasSource, __LINE__);
        return;
    }
    mHDC = CreateCompatibleDC(mParentHDC);
    if (!mHDC) {
        WMQ_ASSERT("mHDC != 0L", kWinOnscreenCanvasSource, __LINE__);
        return;
    }
    SelectClipRgn(mHDC, nullptr);
    RECT r{};
    GetWindowRect(mHWND, &r);
    mPen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    mBrush = CreateSolidBrush(RGB(0, 0, 0));
    mFont = CreateFontW(0, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Arial");
    // Made from the window's context, because a new memory context holds a monochrome bitmap and a
    // bitmap compatible with it would be monochrome too.
    mBitmap = CreateCompatibleBitmap(mParentHDC, r.right - r.left, r.bottom - r.top);
    mOldPen = SelectObject(mHDC, mPen);
    mOldBrush = SelectObject(mHDC, mBrush);
    mOldFont = SelectObject(mHDC, mFont);
    mOldBitmap = SelectObject(mHDC, mBitmap);
    // Created only after the bitmap is selected, so that GDI+ draws on the full-size bitmap and
    // not on the context's initial 1 x 1 one.
    mGraphics = new Gdiplus::Graphics(mHDC);
    if (mGraphics->GetLastStatus() != Gdiplus::Ok) {
        delete mGraphics;
        mGraphics = nullptr;
        WMQ_ASSERT("mGraphics != 0L", kWinOnscreenCanvasSource, __LINE__);
    }
}

ZWinGDIPlusOnscreenCanvasImp::~ZWinGDIPlusOnscreenCanvasImp() {
    // The GDI+ object works on mHDC, so it goes before the context.
    delete mGraphics;
    if (mHDC) {
        // GDI does not delete a bitmap, font, brush or pen properly while it is selected, so the
        // context gets its first objects back before ours are deleted.
        SelectObject(mHDC, mOldBitmap);
        SelectObject(mHDC, mOldFont);
        SelectObject(mHDC, mOldBrush);
        SelectObject(mHDC, mOldPen);
        DeleteDC(mHDC);
    }
    if (mBitmap) DeleteObject(mBitmap);
    if (mFont) DeleteObject(mFont);
    if (mBrush) DeleteObject(mBrush);
    if (mPen) DeleteObject(mPen);
    if (mParentHDC) ReleaseDC(mHWND, mParentHDC);
}

void ZWinGDIPlusOnscreenCanvasImp::Push(const ZRect& inRect) {
    if (!mParentHDC || !mHDC || inRect.IsEmpty()) return;
    // Source and destination share one position: a rect from (10, 20) to (110, 70) copies 100 x 50
    // pixels from (10, 20) to (10, 20).
    BitBlt(mParentHDC, inRect.left, inRect.top, ZClampToInt(inRect.Width()), ZClampToInt(inRect.Height()), mHDC,
           inRect.left, inRect.top, SRCCOPY);
}

void ZWinGDIPlusOnscreenCanvasImp::CopyCanvas(ZCanvasImp* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint) {
    ZWinGDIPlusCanvasImp::CopyCanvas(inSrc, inRect, inSrcPoint);
    // Has to follow the drawing; pushed earlier, the window would show the bitmap's former
    // content.
    Push(inRect);
}

void ZWinGDIPlusOnscreenCanvasImp::CopyCanvasTransparent(ZCanvasImp* inSrc, const ZRect& inRect,
                                                         const ZPoint& inSrcPoint, const ZColor& inKey) {
    ZWinGDIPlusCanvasImp::CopyCanvasTransparent(inSrc, inRect, inSrcPoint, inKey);
    Push(inRect);
}

void ZWinGDIPlusOnscreenCanvasImp::CopyCanvasAlpha(ZCanvasImp* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint,
                                                   ZAlpha inAlpha) {
    ZWinGDIPlusCanvasImp::CopyCanvasAlpha(inSrc, inRect, inSrcPoint, inAlpha);
    Push(inRect);
}

void ZWinGDIPlusOnscreenCanvasImp::DrawBitmap(ZBitmapImp* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint) {
    ZWinGDIPlusCanvasImp::DrawBitmap(inBitmap, inRect, inSrcPoint);
    Push(inRect);
}

void ZWinGDIPlusOnscreenCanvasImp::DrawBitmapTransparent(ZBitmapImp* inBitmap, const ZRect& inRect,
                                                         const ZPoint& inSrcPoint, const ZColor& inKey) {
    ZWinGDIPlusCanvasImp::DrawBitmapTransparent(inBitmap, inRect, inSrcPoint, inKey);
    Push(inRect);
}

void ZWinGDIPlusOnscreenCanvasImp::DrawBitmapAlpha(ZBitmapImp* inBitmap, const ZRect& inRect,
                                                   const ZPoint& inSrcPoint, ZAlpha inAlpha) {
    ZWinGDIPlusCanvasImp::DrawBitmapAlpha(inBitmap, inRect, inSrcPoint, inAlpha);
    Push(inRect);
}
