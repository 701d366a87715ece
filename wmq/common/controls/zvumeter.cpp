/*
 * Draws a level by scaling the control's value to a film-strip frame, with separate frame counts
 * for enabled and disabled drawing, on a control whose mouse input is switched off at
 * construction.
 */
#include "controls/zvumeter.h"

ZVuMeter::ZVuMeter(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag)
    : ZControl(inGuiEditor, inRect, inTag) {
    SetMouseEnabled(false);
}

ZVuMeter::~ZVuMeter() = default;

ZAnimVuMeter::ZAnimVuMeter(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag)
    : ZVuMeter(inGuiEditor, inRect, inTag) {}

ZAnimVuMeter::~ZAnimVuMeter() = default;

void ZAnimVuMeter::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    // DrawAnim limits the frame to the strip; the conversion itself must stay defined.
    const int32_t frame = ZTruncToInt(GetValue() * float(mAnim[0].frameCount));
    // A value of 0.5 with 20 frames gives frame 10; 1.0 gives 20, one past the last, so full level
    // depends on the limit in DrawAnim.
    DrawBackAndFrame(*this, *this, inCanvas, inTime, GetDrawRect(), frame, true);
}

void ZAnimVuMeter::DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) {
    const int32_t frame = ZTruncToInt(GetValue() * float(mAnim[1].frameCount));
    DrawBackAndFrame(*this, *this, inCanvas, inTime, GetDrawRect(), frame, false);
}

ZAnimVuMeter* ZAnimVuMeter::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, ZBitmap* inBitmap,
                                   int32_t inFrameCount, int32_t inFrameHeight, const ZPoint& inOffset) {
    auto* meter = new ZAnimVuMeter(inGuiEditor, inRect, inTag);
    meter->SetFilmStrip(inBitmap, inFrameCount, inFrameHeight, inOffset);
    return meter;
}
