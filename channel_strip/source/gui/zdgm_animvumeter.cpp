/*
 * Draws the meter as one frame of a film strip. The constructor fixes the scale from the tag for
 * the meter's lifetime; each draw then asks GetFrame for the frame of the current value and hands
 * it to DrawBackAndFrame with the enabled or disabled flag. No frame is stored between draws.
 */
#include "zdgm_animvumeter.h"

#include "chstrip_meter.h"

ZDGM_AnimVuMeter::ZDGM_AnimVuMeter(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag)
    : ZAnimVuMeter(inGuiEditor, inRect, inTag),
      mScale(inTag == 0                  ? Scale::kGainReduction
             : inTag == 1 || inTag == 2 ? Scale::kLevel
                                        : Scale::kNone) {}

ZDGM_AnimVuMeter::~ZDGM_AnimVuMeter() = default;

ZDGM_AnimVuMeter* ZDGM_AnimVuMeter::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                           ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameHeight,
                                           const ZPoint& inOffset) {
    auto* meter = new ZDGM_AnimVuMeter(inGuiEditor, inRect, inTag);
    meter->SetFilmStrip(inBitmap, inFrameCount, inFrameHeight, inOffset);
    return meter;
}

int32_t ZDGM_AnimVuMeter::GetFrame() {
    const float value = GetValue();
    switch (mScale) {
        case Scale::kGainReduction:
            // The two fixed scales never look at the strip's frame count, so a strip used with tag
            // 0 must reach frame 36.
            return chstrip::GainReductionSegment(chstrip::Quantize13Bit(value));
        case Scale::kLevel:
            return chstrip::LevelSegment(chstrip::Quantize13Bit(value));
        case Scale::kNone:
            break;
    }
    // Only Scale::kNone gets here. The fraction is cut, not rounded: 40 frames at 0.52 give 20.8,
    // so frame 20.
    const int32_t frames = mAnim[IsEnabled() ? 0 : 1].frameCount;
    return ZTruncToInt(float(frames) * value);
}

void ZDGM_AnimVuMeter::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    DrawBackAndFrame(*this, *this, inCanvas, inTime, GetDrawRect(), GetFrame(), true);
}

void ZDGM_AnimVuMeter::DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) {
    DrawBackAndFrame(*this, *this, inCanvas, inTime, GetDrawRect(), GetFrame(), false);
}
