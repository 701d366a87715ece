/*
 * Draws a pane's background and, for the animated kind, a film-strip frame chosen by the control's
 * value. The value only selects what is shown: no method here notifies a change. Enabled and
 * disabled drawing differ just in which picture set they ask for.
 */
#include "controls/zpicture.h"

ZPicture::ZPicture(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag)
    : ZControl(inGuiEditor, inRect, inTag) {
    // Set in the shared base constructor, so both derived pictures get it without any step of
    // their own.
    SetMouseEnabled(false);
}

ZPicture::~ZPicture() = default;

// ---- ZBitmapPicture ----

ZBitmapPicture::ZBitmapPicture(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag)
    : ZPicture(inGuiEditor, inRect, inTag) {}

ZBitmapPicture::~ZBitmapPicture() = default;

void ZBitmapPicture::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    DrawBack(inCanvas, inTime, GetDrawRect());
}

void ZBitmapPicture::DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) {
    DrawDisabledBack(inCanvas, inTime, GetDrawRect());
}

ZBitmapPicture* ZBitmapPicture::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                       ZBitmap* inBitmap, const ZPoint& inOffset) {
    auto* picture = new ZBitmapPicture(inGuiEditor, inRect, inTag);
    picture->SetBackBitmap(inBitmap, inOffset);
    return picture;
}

// ---- ZAnimPicture ----

ZAnimPicture::ZAnimPicture(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag)
    : ZPicture(inGuiEditor, inRect, inTag) {}

ZAnimPicture::~ZAnimPicture() = default;

void ZAnimPicture::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    const int32_t frame = GetStepIndex();
    // The object is passed twice because it is both the source of the background and the source of
    // the frames; the last argument selects the enabled set.
    DrawBackAndFrame(*this, *this, inCanvas, inTime, GetDrawRect(), frame, true);
}

void ZAnimPicture::DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) {
    // The frame still follows the value while the control is disabled.
    const int32_t frame = GetStepIndex();
    DrawBackAndFrame(*this, *this, inCanvas, inTime, GetDrawRect(), frame, false);
}

ZAnimPicture* ZAnimPicture::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, ZBitmap* inBitmap,
                                   int32_t inFrameCount, int32_t inFrameHeight, const ZPoint& inOffset) {
    auto* picture = new ZAnimPicture(inGuiEditor, inRect, inTag);
    picture->SetFilmStrip(inBitmap, inFrameCount, inFrameHeight, inOffset);
    return picture;
}
