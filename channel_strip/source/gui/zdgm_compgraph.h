// The compressor section's transfer curve: output level against input level, both -60 dB to
// 0 dB, drawn over a background picture with one point per pixel column of the plot. The
// curve is asked from the core at every draw. No mouse input, no value of its own. UI thread
// only.
#pragma once

#include <cstdint>

#include "controls/zcontrol.h"

class ZBitmap;

namespace chstrip::gui {
class CurveCore;
}

class ZDGM_CompGraph : public ZControl {
public:
    // The plot starts as the control's rectangle.
    ZDGM_CompGraph(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~ZDGM_CompGraph() override;

    static ZDGM_CompGraph* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, const ZRect& inPlotRect,
                                  int32_t inTag, ZBitmap* inEnabledBitmap, ZBitmap* inDisabledBitmap,
                                  const ZColor& inEnabledColour, const ZColor& inDisabledColour,
                                  int32_t inLineWidth);

    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override;
    // Drive, Ratio, Knee and the two hidden compressor parameters redraw the curve.
    void SetValueIfTag(int32_t inTag, float inValue) override;

    // Editor coordinates.
    virtual void SetPlotRect(const ZRect& inRect) { mPlotRect = inRect; }
    virtual void SetBackgroundBitmaps(ZBitmap* inEnabled, ZBitmap* inDisabled);
    virtual void SetCurveColours(const ZColor& inEnabled, const ZColor& inDisabled);
    virtual void SetLineWidth(int32_t inWidth) { mLineWidth = inWidth; }
    // Not owned.
    virtual void SetPluginCore(chstrip::gui::CurveCore* inPluginCore);
    // Pixel offsets from the plot's left and top edges: -60 dB at the left edge and 0 dB at
    // right - 1; 0 dB output at the top edge and -60 dB at bottom - 1. A plot one pixel wide
    // (high) answers its left (top) edge and draws no curve.
    virtual int32_t InputLevelToPixel(double inLevel);
    virtual int32_t OutputLevelToPixel(double inLevel);
    virtual double PixelToInputLevel(int32_t inPixel);
    virtual double PixelToOutputLevel(int32_t inPixel);
    virtual void DrawCurve(ZCanvas* inCanvas);

    ZRect GetPlotRect() const { return mPlotRect; }
    chstrip::gui::CurveCore* GetPluginCore() const { return mPluginCore; }

private:
    double InputSpan() const;
    double OutputSpan() const;
    bool HasPlotSteps() const;
    void DrawState(ZCanvas* inCanvas, ZBitmap* inBitmap, const char* inMissing, const ZColor& inColour);

    ZRect mPlotRect;
    ZBitmap* mBackEnableBitmap = nullptr;
    ZBitmap* mBackDisableBitmap = nullptr;
    ZColor mEnabledColour{255, 255, 255};
    ZColor mDisabledColour{128, 128, 128};
    int32_t mLineWidth = 1;
    chstrip::gui::CurveCore* mPluginCore = nullptr;
};
