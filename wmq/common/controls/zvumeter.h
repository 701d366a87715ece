// Level meters. The tag is the channel of the editor's VU buffer; the editor's idle step
// sets the value. A meter never takes the mouse. UI thread only.
#pragma once

#include "controls/zcontrol.h"
#include "gui/zdrawinfo.h"

class ZVuMeter : public ZControl {
public:
    ZVuMeter(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~ZVuMeter() override;
};

class ZAnimVuMeter : public ZVuMeter, public ZDrawBack, public ZDrawAnim {
public:
    ZAnimVuMeter(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~ZAnimVuMeter() override;

    // Frame trunc(value x frame count), limited to the strip; NaN shows frame 0.
    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override;

    static ZAnimVuMeter* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, ZBitmap* inBitmap,
                                int32_t inFrameCount, int32_t inFrameHeight, const ZPoint& inOffset);
};
