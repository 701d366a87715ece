/*
 * Creates a premultiplied 32-bit bitmap and a graphics drawing into it, and owns both. A failed
 * creation asserts and resets that pointer to null; if only the graphics fails, the bitmap is kept
 * until destruction.
 */
#include "zwingdiplusoffscreencanvasimp.h"

#include <algorithm>

#include "misc/zassert.h"

namespace {
constexpr const char* kWinOffscreenCanvasSource = "wmq/windows/gui/zwingdiplusoffscreencanvasimp";
}

ZWinGDIPlusOffscreenCanvasImp::ZWinGDIPlusOffscreenCanvasImp(ZWinGDIPlusCanvasImp*, const ZRect& inRect) {
    // GDI+ refuses a bitmap without pixels; sizes are limited to what a surface can hold.
    const INT width = INT(std::clamp<int64_t>(inRect.Width(), 1, 32767));
    // Width and height follow the same rule: 0 becomes 1 and 40000 becomes 32767.
    const INT height = INT(std::clamp<int64_t>(inRect.Height(), 1, 32767));
    mImage = new Gdiplus::Bitmap(width, height, PixelFormat32bppPARGB);
    if (mImage->GetLastStatus() != Gdiplus::Ok) {
        delete mImage;
        mImage = nullptr;
        WMQ_ASSERT("mImage != 0L", kWinOffscreenCanvasSource, __LINE__);
        return;
    }
    mGraphics = new Gdiplus::Graphics(mImage);
    if (mGraphics->GetLastStatus() != Gdiplus::Ok) {
        delete mGraphics;
        mGraphics = nullptr;
        WMQ_ASSERT("mGraphics != 0L", kWinOffscreenCanvasSource, __LINE__);
        return;
    }
    // The surface starts fully transparent.
    mGraphics->Clear(Gdiplus::Color(0));
}

ZWinGDIPlusOffscreenCanvasImp::~ZWinGDIPlusOffscreenCanvasImp() {
    // The graphics goes first because it refers to the bitmap; deleting a null pointer does
    // nothing.
    delete mGraphics;
    delete mImage;
}
