/*
 * Composes the overlay picture once and serves later draws by copying it. DrawEnabled asks
 * PrepareOffscreen whether composing is due; Show and a newly made image set that mark, and
 * DrawEnabled clears it once the picture is done. A changed rect or scale deletes the image, so a
 * pointer to it must not be kept across those calls.
 */
#include "controls/zaboutdisp.h"

#include "gui/zbitmap.h"
#include "gui/zcanvas.h"
#include "gui/zoffscreencanvas.h"

namespace {

constexpr ZColor kLines = {51, 51, 51};
constexpr ZAlpha kBeneathAlpha = 40;
constexpr int32_t kTextHeight = 20;
constexpr int32_t kVersionFontIndex = 1;

}  // namespace

ZAboutDisp::ZAboutDisp(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, ZBitmap* inBitmap, int32_t inX1,
                       int32_t inY1, int32_t inX2, int32_t inY2, bool inCentred)
    : ZControl(inGuiEditor, inRect, inTag), mBitmap(inBitmap), mText1{inX1, inY1}, mText2{inX2, inY2},
      mCentred(inCentred) {}

ZAboutDisp::~ZAboutDisp() {
    delete mOffscreenCanvas;
}

void ZAboutDisp::SetRect(const ZRect& inRect) {
    // The comparison has to come before the base class stores the new rect; afterwards GetRect
    // would match inRect and the stale image would survive.
    if (mOffscreenCanvas && !(inRect == GetRect())) {
        delete mOffscreenCanvas;
        mOffscreenCanvas = nullptr;
    }
    ZControl::SetRect(inRect);
}

void ZAboutDisp::Show() {
    ZControl::Show();
    mRepaint = true;
}

bool ZAboutDisp::OnMouseDown(ZEvent*, const ZPoint&, int32_t, int32_t, uint32_t) {
    NotifyValue(GetTag(), 1.0f);
    return false;
}

ZRect ZAboutDisp::GetTextRect(int32_t inX, int32_t inY, const char* inText) {
    if (!mOffscreenCanvas) return {};
    const int64_t w = mOffscreenCanvas->GetTextWidth(inText ? inText : "");
    // With the centre flag, x 100 and a width of 51 give left 100 - 25 = 75 and right 126. The
    // sums use 64 bits and are clamped, so extreme positions cannot overflow.
    const int64_t left = mCentred ? inX - w / 2 : inX;
    return {ZClampToInt(left), inY, ZClampToInt(left + w), ZClampToInt(int64_t(inY) + kTextHeight)};
}

bool ZAboutDisp::PrepareOffscreen(ZCanvas* inCanvas) {
    if (mOffscreenCanvas && !(mOffscreenCanvas->GetScale() == inCanvas->GetScale())) {
        delete mOffscreenCanvas;
        mOffscreenCanvas = nullptr;
    }
    if (!mOffscreenCanvas) {
        mOffscreenCanvas = new ZOffscreenCanvas(inCanvas, GetRect());
        mRepaint = true;
    }
    return mRepaint;
}

void ZAboutDisp::DrawEnabled(ZCanvas* inCanvas, uint32_t) {
    if (!inCanvas) return;
    const ZRect rect = GetRect();
    const ZPoint topLeft = {rect.left, rect.top};
    if (PrepareOffscreen(inCanvas)) {
        ZOffscreenCanvas* image = mOffscreenCanvas;
        image->SetColor(kZBlack, 255);
        image->FillRect(rect);
        image->SetColor(kLines, 255);
        const int64_t height = rect.Height();
        for (int64_t y = 1; y < height; y += 2) {
            const int32_t row = ZClampToInt(rect.top + y);
            image->MoveTo(rect.left, row);
            image->LineTo(ZClampToInt(int64_t(rect.right) - 1), row);
        }
        // The canvas content is blended in at this moment, so later changes beneath stay unseen
        // until the next composing. Bitmap and text follow so that the blend does not cover them.
        image->CopyCanvasAlpha(inCanvas, rect, topLeft, kBeneathAlpha);
        if (mBitmap) image->DrawBitmapTransparent(mBitmap, rect, {0, 0}, mBitmap->GetTransparentColor());
        image->SetColor(kZWhite, 255);
        // The font has to be chosen before GetTextRect measures the text with it.
        image->SetFontByIndex(kVersionFontIndex, 0);
        const std::string text = "Version " + mVersionText;
        const ZRect at = GetTextRect(ZClampToInt(int64_t(rect.left) + mText1.x),
                                     ZClampToInt(int64_t(rect.top) + mText1.y), text.c_str());
        image->DrawText(text.c_str(), at, kZAlignLeft | kZAlignTop);
        mRepaint = false;
    }
    inCanvas->CopyCanvas(mOffscreenCanvas, rect, topLeft);
}
