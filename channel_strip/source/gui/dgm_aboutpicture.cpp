/*
 * Draws a picture and, over it, two texts whose rectangles are stored in the same coordinates as
 * the picture's own. Create sets everything up through the setters, which cut the texts to the
 * buffers and shift the rectangles. DrawEnabled then uses the stored values as they are.
 */
#include "dgm_aboutpicture.h"

#include "controls/ztextcut.h"
#include "gui/zcanvas.h"

DGM_AboutPicture::DGM_AboutPicture(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag)
    : ZBitmapPicture(inGuiEditor, inRect, inTag), mFirstRect(inRect) {}

DGM_AboutPicture::~DGM_AboutPicture() = default;

DGM_AboutPicture* DGM_AboutPicture::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                           ZBitmap* inBackBitmap, const ZPoint& inBackOffset,
                                           const char* inFirstText, const ZRect& inFirstRect,
                                           const char* inSecondText, const ZRect& inSecondRect, int32_t inFontSize,
                                           const ZColor& inTextColour) {
    // The constructor sets the picture's place first, because the rectangle setters below add its
    // corner.
    auto* picture = new DGM_AboutPicture(inGuiEditor, inRect, inTag);
    picture->SetBackBitmap(inBackBitmap, inBackOffset);
    picture->SetFirstText(inFirstText);
    picture->SetFirstTextRect(inFirstRect);
    picture->SetSecondText(inSecondText);
    picture->SetSecondTextRect(inSecondRect);
    picture->SetFontSize(inFontSize);
    picture->SetTextColour(inTextColour);
    return picture;
}

// Turns a picture-relative rectangle into an absolute one: {20, 275, 260, 286} in a picture at (5,
// 3) becomes {25, 278, 265, 289}. The sums are made in 64 bits and then clamped, so they cannot
// wrap. The result doesn't follow a later move of the picture.
ZRect DGM_AboutPicture::Shifted(const ZRect& inRect) {
    const ZRect r = GetRect();
    return {ZClampToInt(int64_t(inRect.left) + r.left), ZClampToInt(int64_t(inRect.top) + r.top),
            ZClampToInt(int64_t(inRect.right) + r.left), ZClampToInt(int64_t(inRect.bottom) + r.top)};
}

void DGM_AboutPicture::SetFirstText(const char* inText) {
    ZCopyTextCut(mFirstText, inText, kTextSize - 1);
}

void DGM_AboutPicture::SetFirstTextRect(const ZRect& inRect) {
    mFirstRect = Shifted(inRect);
}

void DGM_AboutPicture::SetSecondText(const char* inText) {
    ZCopyTextCut(mSecondText, inText, kTextSize - 1);
}

void DGM_AboutPicture::SetSecondTextRect(const ZRect& inRect) {
    mSecondRect = Shifted(inRect);
}

void DGM_AboutPicture::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    ZBitmapPicture::DrawEnabled(inCanvas, inTime);
    // An empty first text suppresses the second one too.
    if (mFirstText[0] == 0) return;
    inCanvas->SetFont("Arial", mFontSize, 0);
    inCanvas->SetColor(mTextColour, 255);
    inCanvas->DrawText(mFirstText, mFirstRect, kZAlignLeft | kZAlignMiddle);
    inCanvas->DrawText(mSecondText, mSecondRect, kZAlignLeft | kZAlignMiddle);
}

void DGM_AboutPicture::DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) {
    DrawEnabled(inCanvas, inTime);
}
