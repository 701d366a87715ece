// The widgets that serve only the amp editors: the about overlay with the product's two
// lines, the invisible click area that opens it, the knob that counts several pixels per
// step and ignores presses near its value box, and the analysers of typed values.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "controls/zaboutdisp.h"
#include "controls/zclickonlybutton.h"
#include "controls/zcorvinecontrols.h"
#include "controls/ztextanalyzer.h"

namespace ampsim {

// The about overlay: the about bitmap and two white lines ("Tubeline Ver <short version>"
// and the legal line), composed once per offscreen image and then copied. A new canvas
// scale or rect makes a new image; showing the overlay composes it again.
class ZAmpSimAboutDisp : public ZAboutDisp {
public:
    using ZAboutDisp::ZAboutDisp;
    ~ZAmpSimAboutDisp() override;

    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override { DrawEnabled(inCanvas, inTime); }

    // Where the bitmap goes, relative to the overlay.
    virtual void SetImageRect(const ZRect& inRect) { mImageRect = inRect; }
    ZRect GetImageRect() const { return mImageRect; }
    // The three-part version ("1.0.0") and the legal line.
    void SetShortVersionText(const char* inText) { mShortVersion = inText ? inText : ""; }
    void SetLegalText(const char* inText) { mLegal = inText ? inText : ""; }

private:
    void DrawLine(const std::string& inText, const ZPoint& inAt);

    ZRect mImageRect;
    std::string mShortVersion;
    std::string mLegal;
};

// The invisible click area that opens the about overlay: mouse only.
using ::ZClickOnlyButton;

// A knob whose linear drag takes a number of pixels per step (20 until set; the ends
// re-base, so a reversal acts at once) and that leaves presses and moves inside two
// exclusion rects (left <= x < right, top <= y < bottom, in its view's coordinates) alone.
class ZCustomAnimDial : public ZCorvineAnimDial {
public:
    static constexpr int32_t kDefaultStepDivisor = 20;

    using ZCorvineAnimDial::ZCorvineAnimDial;
    ~ZCustomAnimDial() override;

    static ZCustomAnimDial* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, ZBitmap* inBitmap,
                                   int32_t inFrameCount, int32_t inFrameHeight, const ZPoint& inOffset,
                                   int32_t inDirectionFlags, int32_t inAngleStart, int32_t inAngleEnd,
                                   int32_t inCentreX, int32_t inCentreY);

    // Inside an exclusion rect: not taken.
    bool OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    // Inside an exclusion rect: kept, but the value stays.
    bool OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                      uint32_t inTime) override;
    float LinearDragValue(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                          uint32_t inTime) override;

    // 0 counts every pixel as a step.
    virtual void SetStepDivisor(int32_t inDivisor) { mStepDivisor = inDivisor; }
    virtual void SetExclusionRect1(const ZRect& inRect) { mExclusion[0] = inRect; }
    virtual void SetExclusionRect2(const ZRect& inRect) { mExclusion[1] = inRect; }
    int32_t GetStepDivisor() const { return mStepDivisor; }
    ZRect GetExclusionRect1() const { return mExclusion[0]; }
    ZRect GetExclusionRect2() const { return mExclusion[1]; }

private:
    bool IsExcluded(const ZPoint& inPoint) const;

    int32_t mStepDivisor = kDefaultStepDivisor;
    ZRect mExclusion[2] = {};
};

// Knob values typed as 0..10: the number times 10 (a unit letter after it is ignored).
class ZTextAnalyzerX10 : public ZTextAnalyzerReal {
public:
    float TextToValue(const char* inText) override;
};

// As ZTextAnalyzerX10, and "OFF" in any case is 0.
class ZTextAnalyzerX10AndOff : public ZTextAnalyzerX10 {
public:
    bool IsValidText(char* ioText) override;
    float TextToValue(const char* inText) override;
};

// An OUTPUT level in dB: "-INF" or "INF" in any case and levels below -90 dB are 0, levels
// from 0 dB up are 127, others the first step whose level is not below the typed one.
class ZTextAnalyzerOutput : public ZTextAnalyzerReal {
public:
    bool IsValidText(char* ioText) override;
    float TextToValue(const char* inText) override;

    // The level of OUTPUT step i (0..127) in dB, to one decimal.
    static double StepLevel(int32_t inStep);
};

}  // namespace ampsim
