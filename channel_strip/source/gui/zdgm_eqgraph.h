// The equaliser section's response graph: the curves of the low, mid and high band and of
// their sum over 20 Hz to 20 kHz and -20 dB to +20 dB, with a handle per band at the band's
// frequency and gain. A drag on a handle moves the band's frequency and gain (Shift: along
// the axis of the first movement of 4 pixels; Alt on the mid band: its Q), the wheel over a
// handle steps its gain, and after a drag or a wheel step the arrow and page keys go on with
// that band until the editor ends it. Edits go out as value changes of the band parameters
// (tags 10 to 16), never as the graph's own value; messages 1 and 0 tell the editor that the
// user starts and stops working with a band. UI thread only.
//
// Bands: 0 the sum (the selected band 0 stands for all), 1 low, 2 mid, 3 high.
#pragma once

#include <cstdint>
#include <vector>

#include "controls/zcontrol.h"

class ZBitmap;
class ZParameterStorageBase;

namespace chstrip::gui {
class CurveCore;
}

inline constexpr int32_t EQ_BAND_MAX = 4;

class ZDGM_EqGraph : public ZControl {
public:
    enum DragMode : int32_t { kDragAxis = 0, kDragGain = 1, kDragQ = 2, kDragFrequency = 4, kDragBoth = 5 };

    struct CurveStyle {
        ZColor normal;
        ZColor highlighted;
        ZColor disabled;
        uint8_t fillAlpha = 255;
        int32_t lineWidth = 1;
    };
    struct BandParameters {
        int32_t gain;
        int32_t q;
        int32_t frequency;
    };
    // The band's gain, Q and frequency parameters; -2 for none (and for every field of a band
    // outside 1..3).
    static BandParameters ParametersOf(int32_t inBand);

    // The plot starts as the control's rectangle.
    ZDGM_EqGraph(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~ZDGM_EqGraph() override;

    static ZDGM_EqGraph* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, const ZRect& inPlotRect, int32_t inTag,
                                ZBitmap* inEnabledBitmap, ZBitmap* inDisabledBitmap, const ZRect& inHandleRect,
                                int32_t inDisabledHandleFactor, ZBitmap* inLowBitmap, ZBitmap* inMidBitmap,
                                ZBitmap* inHighBitmap);

    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override;
    bool OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    bool OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                      uint32_t inTime) override;
    bool OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                   uint32_t inTime) override;
    bool OnMouseWheel(ZEvent* inEvent, const ZPoint& inPoint, int32_t inDelta, uint32_t inTime) override;
    bool OnKeyDown(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                   uint32_t inTime) override;
    bool OnKeyUp(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                 uint32_t inTime) override;
    // The idle step: the hover band and the cursor.
    void OnMouseOver(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    // The band parameters (10 to 16) redraw the graph.
    void SetValueIfTag(int32_t inTag, float inValue) override;

    // Editor coordinates; rebuilds the frequency table.
    virtual void SetPlotRect(const ZRect& inRect);
    virtual void SetBackgroundBitmaps(ZBitmap* inEnabled, ZBitmap* inDisabled);
    virtual void SetCurveStyle(int32_t inBand, int32_t inLineWidth, const ZColor& inNormal,
                               const ZColor& inHighlighted, const ZColor& inDisabled, uint8_t inFillAlpha);
    // Only the rectangle's width and height count; the factor picks the disabled frame.
    virtual void SetHandleSize(const ZRect& inRect, int32_t inDisabledFactor);
    virtual void SetHandleBitmaps(ZBitmap* inLow, ZBitmap* inMid, ZBitmap* inHigh);
    // Not owned.
    virtual void SetPluginCore(chstrip::gui::CurveCore* inPluginCore);
    // Clears the dragging and keyboard flags without a message.
    virtual void ClearInputFlags();
    virtual bool IsHoverBand(int32_t inBand);
    virtual bool IsBandHighlighted(int32_t inBand);
    virtual int32_t GetSelectedBand() { return mSelectedBand; }
    virtual void SelectBand(int32_t inBand);
    // Ends a keyboard adjustment (message 0 when one ran) and forgets the key band.
    virtual void EndKeyboardAdjust();
    virtual void BuildFrequencyTable();
    virtual void FreeFrequencyTable();
    virtual void SetHoverState(ZEvent* inEvent, int32_t inCursorKind, int32_t inBand);
    virtual ZColor GetCurveColour(int32_t inBand);
    virtual void DrawCurves(ZCanvas* inCanvas);
    virtual void DrawHandles(ZCanvas* inCanvas);
    // Centred on the band's frequency and gain; empty for a band outside 1..3.
    virtual ZRect GetHandleRect(int32_t inBand);
    // High before mid before low; each handle grown by 2 pixels; -1 for none.
    virtual int16_t BandAt(const ZPoint& inPoint);
    // Axes, rounded half away from zero: 20 Hz at the plot's left edge, 20 kHz at right - 1,
    // +20 dB at the top edge, -20 dB at bottom - 1. A plot one pixel wide (high) answers its
    // left (top) edge and draws no curve and no handle.
    virtual int32_t GainToPixel(double inGain);
    virtual float PixelToGainValue(int32_t inParameter, int32_t inY);
    virtual double PixelToGain(int32_t inY);
    virtual int32_t FrequencyToPixel(double inFrequency);
    virtual float PixelToFrequencyValue(int32_t inParameter, int32_t inX);
    virtual double PixelToFrequency(int32_t inX);

    ZRect GetPlotRect() const { return mPlotRect; }
    const std::vector<double>& GetFrequencyTable() const { return mFrequencies; }
    CurveStyle GetCurveStyle(int32_t inBand) const;
    int32_t GetDragMode() const { return mDragMode; }
    int32_t GetKeyMode() const { return mKeyMode; }
    int32_t GetKeyBand() const { return mKeyBand; }
    int16_t GetHoverBand() const { return mHoverBand; }
    int32_t GetCursorKind() const { return mCursorKind; }
    bool IsDragging() const { return mDragging; }
    bool IsKeyboardAdjusting() const { return mKeyboard; }

private:
    double FrequencySpan() const;
    double GainSpan() const;
    bool HasPlotSteps() const;
    void DrawState(ZCanvas* inCanvas, ZBitmap* inBitmap, const char* inMissing);
    void DrawBandCurve(ZCanvas* inCanvas, int32_t inBand);
    // Sends message 0 or 1; false when a listener destroyed the graph.
    bool Message(int32_t inCode);
    // Notifies the parameter's normalised value for the plain step when it differs from the
    // storage's; false when a listener destroyed the graph.
    bool NotifyStep(int32_t inParameter, float inPlain);
    // The plain value plus the step within the parameter's plain range; notified.
    bool StepParameter(int32_t inParameter, float inStep);
    void ResetDrag();
    // The bound storage when the parameter lies in it.
    ZParameterStorageBase* StorageFor(int32_t inParameter);
    // The parameter's plain value, minimum and maximum from the bound storage; 0 without.
    float PlainValue(int32_t inParameter);
    float PlainMinimum(int32_t inParameter);
    float PlainMaximum(int32_t inParameter);

    ZRect mPlotRect;
    ZBitmap* mBackEnableBitmap = nullptr;
    ZBitmap* mBackDisableBitmap = nullptr;
    ZRect mHandleRect;
    int32_t mDisabledHandleFactor = 0;
    ZBitmap* mPointBitmap[EQ_BAND_MAX] = {};
    CurveStyle mStyles[EQ_BAND_MAX];
    int32_t mSelectedBand = -1;
    int32_t mKeyBand = -1;
    int16_t mHoverBand = -1;
    bool mDragging = false;
    bool mKeyboard = false;
    int32_t mCursorKind = 0;
    ZPoint mStartPoint;
    ZPoint mLastPoint;
    int32_t mDragMode = kDragAxis;
    int32_t mKeyMode = 0;
    BandParameters mDragParameters{-2, -2, -2};
    float mStartGain = 0;
    float mStartQ = 0;
    float mStartFrequency = 0;
    chstrip::gui::CurveCore* mPluginCore = nullptr;
    std::vector<double> mFrequencies;
};
