// The small knob of a channel-strip parameter and its guide dial: a larger copy of the knob
// on the hover layer that stays hidden until the user starts to turn the small knob, then
// grows over it, takes the gesture, and shrinks back and hides when the gesture is over.
//
// Guide geometry (parent coordinates): K is where the small knob is and the guide's closed
// size; G the guide's open size, centred on K (dx, dy: half the size differences); Z the
// centre zone of G, about a fifth of its width: a press that stays in Z's circle does not
// turn. States: 0 closed, 1 opening, 2 closing, 3 open; the idle steps (OnMouseOver) move
// the rect between K and G, every side dx pixels in kGuideGrowMs. A guide opened by the
// wheel or the keys closes after the close delay without activity; one opened by the mouse
// closes on the release (or when the mouse leaves it). Messages: 1 on opening, 0 on
// closing. Time is the event time. UI thread only.
#pragma once

#include <cstdint>

#include "controls/zdial.h"

class ZDGM_FontTextEdit;
class ZDGM_GuideUpperDial;

struct ZDGM_Size {
    int32_t width = 0;
    int32_t height = 0;
};

class ZDGM_GuideLowerDial : public ZAnimDial {
public:
    using ZAnimDial::ZAnimDial;
    ~ZDGM_GuideLowerDial() override;

    static ZDGM_GuideLowerDial* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                       ZBitmap* inFilmBitmap, ZBitmap* inBackBitmap, int32_t inFrameCount,
                                       int32_t inFrameHeight, int32_t inDirectionFlags, int32_t inAngleStart,
                                       int32_t inAngleEnd, int32_t inCentreX, int32_t inCentreY,
                                       int32_t inNormalColumn, int32_t inHighlightColumn, int32_t inDisabledColumn);

    // Frame 0 while the guide is not closed.
    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override;
    // With a guide dial, input goes to the guide unchanged.
    bool OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    bool OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                      uint32_t inTime) override;
    bool OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                   uint32_t inTime) override;
    bool OnMouseWheel(ZEvent* inEvent, const ZPoint& inPoint, int32_t inDelta, uint32_t inTime) override;
    bool OnKeyDown(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                   uint32_t inTime) override;

    virtual void SetFrameColumns(int32_t inNormal, int32_t inHighlight);
    // Not owned.
    virtual void SetGuideDial(ZDGM_GuideUpperDial* inGuide) { mGuide = inGuide; }
    virtual void ShowHighlight(bool inHighlight, bool inRedraw);

    ZDGM_GuideUpperDial* GetGuideDial() { return mGuide; }

private:
    int32_t mNormalColumn = 0;
    int32_t mHighlightColumn = 0;
    ZDGM_GuideUpperDial* mGuide = nullptr;
};

class ZDGM_GuideUpperDial : public ZAnimDial {
public:
    enum State : int32_t { kClosed = 0, kOpening = 1, kClosing = 2, kOpen = 3 };
    enum Reason : int32_t { kNone = 0, kByMouse = 1, kByWheel = 2, kByKey = 3 };

    // Starts switched off; the editor hides it.
    ZDGM_GuideUpperDial(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~ZDGM_GuideUpperDial() override;

    static ZDGM_GuideUpperDial* Create(ZGuiEditor* inGuiEditor, const ZPoint& inPosition, const ZDGM_Size& inKnobSize,
                                       const ZDGM_Size& inGuideSize, int32_t inTag, ZBitmap* inFilmBitmap,
                                       int32_t inFrameCount, int32_t inFrameHeight, int32_t inDirectionFlags,
                                       int32_t inAngleStart, int32_t inAngleEnd, int32_t inCentreX,
                                       int32_t inCentreY);

    // The guide frame scaled to the current rect; the knob's area shows the frame's middle at
    // its natural size over the knob's background, clipped to an ellipse.
    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    bool OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    bool OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                      uint32_t inTime) override;
    bool OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                   uint32_t inTime) override;
    bool OnMouseWheel(ZEvent* inEvent, const ZPoint& inPoint, int32_t inDelta, uint32_t inTime) override;
    bool OnKeyDown(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                   uint32_t inTime) override;
    void OnMouseExit(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    // The idle step: animation, state changes and the close delay.
    void OnMouseOver(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                     uint32_t inTime) override;
    // Over an open guide without a button down: only the circle of the current rect hits.
    bool HitTest(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                 uint32_t inTime) override;

    virtual bool IsClosed() { return mState == kClosed; }
    virtual void SetKnob(ZControl* inKnob);
    virtual void SetValueTexts(ZDGM_FontTextEdit* inValueText, ZDGM_FontTextEdit* inGuideText);
    virtual int32_t GetCloseDelay() { return mCloseDelay; }
    virtual void SetCloseDelay(int32_t inMs) { mCloseDelay = inMs; }
    virtual void SetGeometry(const ZPoint& inPosition, const ZDGM_Size& inKnobSize, const ZDGM_Size& inGuideSize);
    // Closes only while opening or open.
    virtual void CloseIfOpen(bool inNotify);
    virtual void Open(int32_t inReason);
    virtual void Close(bool inNotify);
    // One animation step toward G (opening) or K (closing).
    virtual void Animate(uint32_t inTime);
    // The point lies in the circle of diameter rect width whose bounding box starts at the
    // rect's top-left.
    virtual bool IsInCircle(const ZRect& inRect, const ZPoint& inPoint);

    int32_t GetState() const { return mState; }
    int32_t GetReason() const { return mReason; }
    ZRect GetKnobRect() const { return mKnobRect; }
    ZRect GetGuideRect() const { return mGuideRect; }
    ZRect GetCentreZone() const { return mCentreZone; }
    bool IsPressPending() const { return mPressPending; }
    ZBitmap* GetKnobBackground() const { return mKnobBackground; }

private:
    ZPoint mPressPoint;
    bool mPressPending = false;
    bool mGrabbed = false;  // the turn started on the indicator
    ZRect mKnobRect;
    ZRect mGuideRect;
    ZRect mCentreZone;
    ZRect mCloseFrom;  // where the closing animation starts
    int32_t mState = kClosed;
    int32_t mReason = kNone;
    uint32_t mLastActivity = 0;
    uint32_t mAnimationStart = 0;
    int32_t mCloseDelay;
    ZControl* mKnob = nullptr;
    ZDGM_FontTextEdit* mValueText = nullptr;
    ZDGM_FontTextEdit* mGuideText = nullptr;
    ZBitmap* mKnobBackground = nullptr;
    int32_t mDx = 0;
    int32_t mDy = 0;
};
