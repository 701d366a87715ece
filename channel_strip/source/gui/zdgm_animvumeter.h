// The meters of the hardware-linked editors: a film-strip meter whose frame comes from the
// channel strip's meter scales, chosen by the tag at construction: tag 0 (the compressor's
// gain reduction) the gain-reduction scale, tags 1 and 2 (the EQ outputs) the level scale,
// any other tag the plain frame count x value. UI thread only.
#pragma once

#include <cstdint>

#include "controls/zvumeter.h"

class ZDGM_AnimVuMeter : public ZAnimVuMeter {
public:
    enum class Scale { kNone, kGainReduction, kLevel };

    ZDGM_AnimVuMeter(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~ZDGM_AnimVuMeter() override;

    static ZDGM_AnimVuMeter* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, ZBitmap* inBitmap,
                                    int32_t inFrameCount, int32_t inFrameHeight, const ZPoint& inOffset);

    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override;

    // The frame for the current value: 0 to 36 on the gain-reduction scale, 0 to 34 on the
    // level scale, else int(frame count x value) of the strip of the current state.
    virtual int32_t GetFrame();

    Scale GetScale() const { return mScale; }

private:
    Scale mScale;
};
