// Film-strip dials of the channel-strip editor that tell the editor when the user starts and
// stops working with them (the highlight), and the Morph knob, whose drawn frame glides
// toward its value.
//
// Film columns: the film bitmaps hold several looks side by side, one control width apart;
// a look is chosen by the enabled film strip's source offset (column x width, 0).
//
// Highlight: the first press, wheel step or step key reports message 1 (on); the first idle
// step that finds the dial disabled, or the highlight timeout after the last activity,
// reports message 0 (off). The look is the editor's choice (ShowHighlight). Time is the
// event time. UI thread only.
#pragma once

#include <cstdint>

#include "controls/zdial.h"

class ZDGM_EditDialImp : public ZAnimDial {
public:
    ZDGM_EditDialImp(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~ZDGM_EditDialImp() override;

    static ZDGM_EditDialImp* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                    ZBitmap* inFilmBitmap, ZBitmap* inBackBitmap, int32_t inFrameCount,
                                    int32_t inFrameHeight, int32_t inDirectionFlags, int32_t inAngleStart,
                                    int32_t inAngleEnd, int32_t inCentreX, int32_t inCentreY,
                                    int32_t inNormalColumn, int32_t inHighlightColumn, int32_t inDisabledColumn);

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
    // Ends the highlight once the dial is disabled or idle for the timeout.
    void OnMouseOver(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;

    virtual void SetFrameColumns(int32_t inNormal, int32_t inHighlight);
    // Reports message 1 even when the highlight is on already.
    virtual void BeginHighlight(uint32_t inTime);
    virtual int32_t GetHighlightTimeout() { return mHighlightTimeout; }
    virtual void SetHighlightTimeout(int32_t inMs) { mHighlightTimeout = inMs; }
    virtual void ShowHighlight(bool inHighlight, bool inRedraw);
    virtual void EndHighlightIfActive(bool inNotify);
    virtual void EndHighlight(bool inNotify);

    bool IsHighlighted() const { return mHighlighted; }
    uint32_t GetLastActivity() const { return mLastActivity; }
    int32_t GetNormalColumn() const { return mNormalColumn; }
    int32_t GetHighlightColumn() const { return mHighlightColumn; }

protected:
    // Last activity = time; the first one reports message 1.
    void StartHighlight(uint32_t inTime);
    void TouchHighlight(uint32_t inTime) { mLastActivity = inTime; }
    // The film offset of a column.
    void ShowColumn(int32_t inColumn);
    // Frame int(value x (frames - 1) + 0.5) of the enabled film strip.
    int32_t ValueFrame();

private:
    bool mHighlighted = false;
    uint32_t mLastActivity = 0;
    int32_t mHighlightTimeout;
    int32_t mNormalColumn = 0;
    int32_t mHighlightColumn = 0;
};

class ZDGM_DriveDial : public ZDGM_EditDialImp {
public:
    using ZDGM_EditDialImp::ZDGM_EditDialImp;
    ~ZDGM_DriveDial() override;

    static ZDGM_DriveDial* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                  ZBitmap* inFilmBitmap, ZBitmap* inBackBitmap, int32_t inFrameCount,
                                  int32_t inFrameHeight, int32_t inDirectionFlags, int32_t inAngleStart,
                                  int32_t inAngleEnd, int32_t inCentreX, int32_t inCentreY, int32_t inNormalColumn,
                                  int32_t inHighlightColumn, int32_t inDisabledColumn);
};

// The Morph knob. Each redraw moves the shown frame a sixth of the way to the value's frame
// (a third while the mouse drags it), at least one frame; the first draw after construction
// shows the value's frame at once. Only the knob region and the second region (relative to
// the control's top-left) are redrawn. A third look, the modified column, shows while the
// editor says the sound differs from the stored morph; a new value ends it.
class ZDGM_MorphDial : public ZDGM_EditDialImp {
public:
    ZDGM_MorphDial(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~ZDGM_MorphDial() override;

    static ZDGM_MorphDial* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                  ZBitmap* inFilmBitmap, ZBitmap* inBackBitmap, int32_t inFrameCount,
                                  int32_t inFrameHeight, int32_t inDirectionFlags, int32_t inAngleStart,
                                  int32_t inAngleEnd, int32_t inCentreX, int32_t inCentreY, int32_t inNormalColumn,
                                  int32_t inHighlightColumn, int32_t inModifiedColumn, const ZRect& inKnobRegion,
                                  const ZRect& inSecondRegion);

    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    bool OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    bool OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                      uint32_t inTime) override;
    bool OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                   uint32_t inTime) override;
    // Also keeps the glide going: dirty while the shown frame is not the value's.
    void OnMouseOver(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    // A different value (NaN counts as different) refreshes the look.
    void SetValue(float inValue) override;
    void ShowHighlight(bool inHighlight, bool inRedraw) override;

    using ZDGM_EditDialImp::SetFrameColumns;
    virtual void SetFrameColumns(int32_t inNormal, int32_t inHighlight, int32_t inModified);
    virtual void SetKnobRegion(const ZRect& inRegion) { mKnobRegion = inRegion; }
    virtual void SetSecondRegion(const ZRect& inRegion) { mSecondRegion = inRegion; }
    virtual void SetMorphModified(bool inModified);
    // Ends the modified look and keeps the highlighted one.
    virtual void RefreshLook();

    bool IsMorphModified() const { return mModified; }
    int32_t GetShownFrame() const { return mShownFrame; }

private:
    int32_t mModifiedColumn = 0;
    bool mModified = false;
    bool mHighlightLook = false;
    int32_t mShownFrame = 0;
    ZRect mKnobRegion;
    ZRect mSecondRegion;
    ZPoint mLastMousePoint;
    bool mMoved = false;
    bool mDrawDirectly = true;
};
