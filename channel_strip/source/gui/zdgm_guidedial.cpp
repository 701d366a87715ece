/*
 * Runs a small knob and the larger guide dial that grows over it while the value is being changed.
 * The knob hands its mouse, wheel and key input to its guide when it has one, and works as a plain
 * dial with highlight messages otherwise. The guide goes from closed through opening, open and
 * closing back to closed; Open and Close only start a change, and repeated OnMouseOver calls carry
 * out the animation, the timeout and the final hiding. Meanwhile the guide's own text stands in
 * for the knob's value text. Listeners may destroy a control during a message, so code that
 * continues afterwards checks a lifeline first.
 */
#include "zdgm_guidedial.h"

#include <algorithm>
#include <cstdlib>

#include "chstrip_gui_timing.h"
#include "gui/zcanvas.h"
#include "gui/zguieditor.h"
#include "misc/zassert.h"
#include "zdgm_dialsetup.h"
#include "zdgm_fonttextedit.h"
#include "zdgm_messages.h"

namespace {

constexpr const char* kGuideDialSource = "channel_strip/source/gui/zdgm_guidedial.cpp";

// Tests the button bits alone, so other flags in the mask, such as the double click, do not count
// as a button.
bool AnyButtonDown(int32_t inButtons) {
    return (inButtons & (kZButtonLeft | kZButtonMiddle | kZButtonRight)) != 0;
}

}  // namespace

// ---- ZDGM_GuideLowerDial ----

ZDGM_GuideLowerDial::~ZDGM_GuideLowerDial() = default;

ZDGM_GuideLowerDial* ZDGM_GuideLowerDial::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                                 ZBitmap* inFilmBitmap, ZBitmap* inBackBitmap, int32_t inFrameCount,
                                                 int32_t inFrameHeight, int32_t inDirectionFlags,
                                                 int32_t inAngleStart, int32_t inAngleEnd, int32_t inCentreX,
                                                 int32_t inCentreY, int32_t inNormalColumn,
                                                 int32_t inHighlightColumn, int32_t inDisabledColumn) {
    auto* dial = chstrip::gui::SetUpColumnDial(new ZDGM_GuideLowerDial(inGuiEditor, inRect, inTag), inRect,
                                               inFilmBitmap, inBackBitmap, inFrameCount, inFrameHeight,
                                               inDirectionFlags, inAngleStart, inAngleEnd, inCentreX, inCentreY,
                                               inNormalColumn, inHighlightColumn, inDisabledColumn);
    // The offset is the dial's own position: the background bitmap is read in the same coordinates
    // as the rect, so the piece behind the dial is the one drawn.
    dial->SetDisabledBackBitmap(inBackBitmap, {inRect.left, inRect.top});
    return dial;
}

void ZDGM_GuideLowerDial::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    // While the guide is showing, in motion or not, the knob rests on frame 0 and the guide alone
    // shows the value. This is why the guide marks the knob dirty both when it opens and when it
    // has closed.
    const int32_t frame =
        mGuide && !mGuide->IsClosed() ? 0 : chstrip::gui::ValueFrame(GetValue(), mAnim[0].frameCount);
    DrawBackAndFrame(*this, *this, inCanvas, inTime, GetDrawRect(), frame, true);
}

void ZDGM_GuideLowerDial::DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) {
    ZAnimDial::DrawDisabled(inCanvas, inTime);
}

bool ZDGM_GuideLowerDial::OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons,
                                      int32_t inModifiers, uint32_t inTime) {
    // No highlight message is sent on this path, because the guide sends its own from Open and
    // Close.
    if (mGuide) return mGuide->OnMouseDown(inEvent, inPoint, inButtons, inModifiers, inTime);
    ZLifelineGuard alive(GetLifeline());
    NotifyMessage(chstrip::gui::kMessageHighlightOn, this);
    if (!alive.IsAlive()) return false;
    return ZDial::OnMouseDown(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZDGM_GuideLowerDial::OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons,
                                       int32_t inModifiers, uint32_t inTime) {
    // Moves follow the same route as the press, so a drag that began on the knob goes on turning
    // the guide.
    if (mGuide) return mGuide->OnMouseMoved(inEvent, inPoint, inButtons, inModifiers, inTime);
    return ZDial::OnMouseMoved(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZDGM_GuideLowerDial::OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                    uint32_t inTime) {
    if (mGuide) return mGuide->OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
    ZLifelineGuard alive(GetLifeline());
    // Highlight off goes out before the base class ends the press, and the lifeline decides
    // whether that call may still be made.
    NotifyMessage(chstrip::gui::kMessageHighlightOff, this);
    if (!alive.IsAlive()) return false;
    return ZDial::OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZDGM_GuideLowerDial::OnMouseWheel(ZEvent* inEvent, const ZPoint& inPoint, int32_t inDelta, uint32_t inTime) {
    if (mGuide) return mGuide->OnMouseWheel(inEvent, inPoint, inDelta, inTime);
    ZLifelineGuard alive(GetLifeline());
    NotifyMessage(chstrip::gui::kMessageHighlightOn, this);
    if (!alive.IsAlive()) return false;
    ZControl::OnMouseWheel(inEvent, inPoint, inDelta, inTime);
    // The notch counts as handled whatever the base class returned.
    return true;
}

bool ZDGM_GuideLowerDial::OnKeyDown(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                                    uint32_t inTime) {
    if (mGuide) return mGuide->OnKeyDown(inEvent, inCharacter, inModifiers, inKeyCode, inTime);
    // Only step keys light the highlight; other keys reach the base class without a message.
    if (chstrip::gui::IsStepKey(inKeyCode)) {
        ZLifelineGuard alive(GetLifeline());
        NotifyMessage(chstrip::gui::kMessageHighlightOn, this);
        if (!alive.IsAlive()) return false;
    }
    return ZControl::OnKeyDown(inEvent, inCharacter, inModifiers, inKeyCode, inTime);
}

void ZDGM_GuideLowerDial::SetFrameColumns(int32_t inNormal, int32_t inHighlight) {
    mNormalColumn = inNormal;
    mHighlightColumn = inHighlight;
}

void ZDGM_GuideLowerDial::ShowHighlight(bool inHighlight, bool inRedraw) {
    // The column pitch is the dial's current width, so the film's columns must be as wide as the
    // control.
    mAnim[0].offset = chstrip::gui::ColumnOffset(inHighlight ? mHighlightColumn : mNormalColumn, GetRect().Width());
    SetDirty(inRedraw);
}

// ---- ZDGM_GuideUpperDial ----

ZDGM_GuideUpperDial::ZDGM_GuideUpperDial(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag)
    : ZAnimDial(inGuiEditor, inRect, inTag),
      mKnobRect(inRect),
      mGuideRect(inRect),
      mCloseFrom(inRect),
      mCloseDelay(chstrip::gui::Scaled(chstrip::gui::kGuideCloseDelayMs)) {
    // A new guide is closed and must not take input; Open enables it.
    SetEnabled(false);
}

ZDGM_GuideUpperDial::~ZDGM_GuideUpperDial() = default;

ZDGM_GuideUpperDial* ZDGM_GuideUpperDial::Create(ZGuiEditor* inGuiEditor, const ZPoint& inPosition,
                                                 const ZDGM_Size& inKnobSize, const ZDGM_Size& inGuideSize,
                                                 int32_t inTag, ZBitmap* inFilmBitmap, int32_t inFrameCount,
                                                 int32_t inFrameHeight, int32_t inDirectionFlags,
                                                 int32_t inAngleStart, int32_t inAngleEnd, int32_t inCentreX,
                                                 int32_t inCentreY) {
    auto* guide = new ZDGM_GuideUpperDial(inGuiEditor, ZRect{}, inTag);
    guide->SetDirectionFlags(inDirectionFlags);
    guide->SetAngleRange(inAngleStart, inAngleEnd);
    guide->SetCentre(inCentreX, inCentreY);
    guide->SetFilmStrip(inFilmBitmap, inFrameCount, inFrameHeight, {0, 0});
    // The guide is constructed with an empty rect, so it has no usable place until this call.
    guide->SetGeometry(inPosition, inKnobSize, inGuideSize);
    return guide;
}

// Places the closed guide on its knob and works out the rects the animation and hit tests use.
// With position (100, 200), a 40 by 40 knob and a 100 by 100 guide, both margins are 30 and the
// guide rect is (70, 170, 170, 270). Sums are made in 64 bits and clamped, so extreme positions do
// not overflow.
void ZDGM_GuideUpperDial::SetGeometry(const ZPoint& inPosition, const ZDGM_Size& inKnobSize,
                                      const ZDGM_Size& inGuideSize) {
    const int64_t x = inPosition.x, y = inPosition.y;
    mKnobRect = {inPosition.x, inPosition.y, ZClampToInt(x + inKnobSize.width), ZClampToInt(y + inKnobSize.height)};
    // Negative for a guide smaller than its knob. An odd difference is cut: a 101 pixel guide over
    // a 40 pixel knob also gets 30, and the spare pixel falls on the right.
    mDx = ZClampToInt((int64_t(inGuideSize.width) - inKnobSize.width) / 2);
    mDy = ZClampToInt((int64_t(inGuideSize.height) - inKnobSize.height) / 2);
    mGuideRect = {ZClampToInt(x - mDx), ZClampToInt(y - mDy), ZClampToInt(x - mDx + inGuideSize.width),
                  ZClampToInt(y - mDy + inGuideSize.height)};
    // Tenths are cut to whole pixels before multiplying. A width of 100 loses 40 on each side,
    // leaving a centre zone of (110, 210, 130, 230); a width of 95 loses 36 and leaves 23.
    const int64_t shrinkX = 4 * int64_t(inGuideSize.width / 10), shrinkY = 4 * int64_t(inGuideSize.height / 10);
    mCentreZone = {ZClampToInt(mGuideRect.left + shrinkX), ZClampToInt(mGuideRect.top + shrinkY),
                   ZClampToInt(mGuideRect.right - shrinkX), ZClampToInt(mGuideRect.bottom - shrinkY)};
    mCloseFrom = mGuideRect;
    SetRect(mKnobRect);
    SetDirty(true);
}

// Takes the rect as a square: the width alone gives the radius, and the centre lies one radius
// below the top. The edge counts as inside. For (110, 210, 130, 230) the radius is 10 around (120,
// 220), so (126, 228) is in, as 36 + 64 = 100, and (127, 228) is out.
bool ZDGM_GuideUpperDial::IsInCircle(const ZRect& inRect, const ZPoint& inPoint) {
    const double r = double(inRect.Width()) / 2.0;
    const double dy = double(inRect.top) + r - inPoint.y;
    const double dx = double(inRect.left) + r - inPoint.x;
    return r * r >= dy * dy + dx * dx;
}

void ZDGM_GuideUpperDial::SetKnob(ZControl* inKnob) {
    mKnob = inKnob;
    // The background is needed to repaint the knob's area inside the guide. A knob of another
    // type, or none, leaves the earlier background in place.
    if (auto* lower = dynamic_cast<ZDGM_GuideLowerDial*>(inKnob)) mKnobBackground = lower->GetBackInfo().bitmap;
}

void ZDGM_GuideUpperDial::SetValueTexts(ZDGM_FontTextEdit* inValueText, ZDGM_FontTextEdit* inGuideText) {
    mValueText = inValueText;
    mGuideText = inGuideText;
}

// Starts the growth and swaps the texts; the reason decides later whether the guide times out.
// State and reason are set before the message, so a listener already finds the guide opening.
void ZDGM_GuideUpperDial::Open(int32_t inReason) {
    mReason = inReason;
    mState = kOpening;
    // Zero means the clock has not started; the next OnMouseOver puts its own time here.
    mAnimationStart = 0;
    ZLifelineGuard alive(GetLifeline());
    NotifyMessage(chstrip::gui::kMessageHighlightOn, this);
    if (!alive.IsAlive()) return;
    if (mKnob) mKnob->SetDirty(true);
    Show();
    SetEnabled(true);
    SetMouseEnabled(true);
    if (mGuideText) mGuideText->Show();
    if (mValueText) mValueText->HideText();
}

// Starts the shrinking only: the guide stays visible and enabled until OnMouseOver finds it back
// at knob size. The message comes last because it may destroy the guide, so a caller with more to
// do needs its own lifeline.
void ZDGM_GuideUpperDial::Close(bool inNotify) {
    // A guide closed while it still opens (or closes) shrinks from where it is.
    mCloseFrom = GetRect();
    mState = kClosing;
    mReason = kNone;
    mLastActivity = 0;
    mAnimationStart = 0;
    if (inNotify) NotifyMessage(chstrip::gui::kMessageHighlightOff, this);
}

void ZDGM_GuideUpperDial::CloseIfOpen(bool inNotify) {
    // A guide already closing is left alone, which avoids a second message and a restart of the
    // shrinking.
    if (mState == kOpening || mState == kOpen) Close(inNotify);
}

// Computes the rect from the start rect and the elapsed time, not from the last step, so uneven
// calls do not change the speed. If the growth time were 200 ms and the margin 30, then 50 ms
// gives 7.5, rounded to 8, and a knob at (100, 200, 140, 240) has grown to (92, 192, 148, 248).
void ZDGM_GuideUpperDial::Animate(uint32_t inTime) {
    if (mState != kOpening && mState != kClosing) {
        WMQ_ASSERT("0 != slDirection", kGuideDialSource, __LINE__);
        return;
    }
    const bool opening = mState == kOpening;
    const int32_t direction = opening ? -1 : 1;
    const ZRect base = opening ? mKnobRect : mCloseFrom;
    // At least 1, since a scaled time of zero would divide by zero.
    const double grow = double(std::max(1, chstrip::gui::Scaled(chstrip::gui::kGuideGrowMs)));
    // Rounded to the nearest pixel by magnitude, so a guide smaller than its knob moves as fast.
    const int64_t magnitude =
        ZTruncToInt(double(uint32_t(inTime - mAnimationStart)) / grow * std::abs(mDx) + 0.5);
    // Negative grows the rect and positive shrinks it. A negative margin turns the sign round, so
    // opening a guide smaller than its knob shrinks. The horizontal margin drives both axes.
    const int64_t c = int64_t(direction) * (mDx < 0 ? -magnitude : magnitude);
    ZRect next{ZClampToInt(base.left + c), ZClampToInt(base.top + c), ZClampToInt(base.right - c),
               ZClampToInt(base.bottom - c)};
    // Growing, a rect that passes its target's width or height is the target; shrinking, one
    // that falls below it. The target may be smaller than the start (a guide smaller than its
    // knob); a guide as wide as its knob has no width to travel and takes the target at once.
    const ZRect& target = opening ? mGuideRect : mKnobRect;
    if (mDx == 0) next = target;
    // Landing on the target exactly matters, because OnMouseOver ends the animation only when the
    // rects are equal. From 40 to 101 pixels, a step of 30 gives 100 and 31 gives 102, so without
    // this the target would be missed.
    if (c < 0 && (next.Width() > target.Width() || next.Height() > target.Height())) next = target;
    if (c > 0 && (next.Width() < target.Width() || next.Height() < target.Height())) next = target;
    SetRect(next);
    SetDirty(true);
}

void ZDGM_GuideUpperDial::OnMouseOver(ZEvent*, const ZPoint&, int32_t, int32_t, uint32_t inTime) {
    switch (mState) {
        case kOpening:
            // Checked before moving, so the full-size rect is set in one call and the state
            // changes in the next. The timeout thus counts from the moment the guide is fully
            // open.
            if (GetRect() == mGuideRect) {
                mState = kOpen;
                mLastActivity = inTime;
                return;
            }
            if (mAnimationStart == 0) mAnimationStart = inTime;
            Animate(inTime);
            return;
        case kClosing:
            if (GetRect() == mKnobRect) {
                // Set before the knob is redrawn, or the knob would still draw its resting frame
                // instead of the value.
                mState = kClosed;
                if (mGuideText) mGuideText->Hide();
                if (mValueText) mValueText->ShowText();
                if (mKnob) mKnob->SetDirty(true);
                Hide();
                SetEnabled(false);
                SetMouseEnabled(false);
                return;
            }
            if (mAnimationStart == 0) mAnimationStart = inTime;
            Animate(inTime);
            return;
        case kOpen:
            // A guide opened by the mouse has no timeout; a release or leaving it closes it. One
            // opened by wheel or key has no release to wait for, so it closes after a quiet spell:
            // with a delay of 800 ms and the last activity at 5000, the first call at 5800 or
            // later closes it. The unsigned difference stays right when the clock wraps.
            if (mReason != kByWheel && mReason != kByKey) return;
            if (!IsEnabled() || uint32_t(inTime - mLastActivity) >= uint32_t(mCloseDelay)) Close(true);
            return;
        default:
            return;
    }
}

bool ZDGM_GuideUpperDial::OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons,
                                      int32_t inModifiers, uint32_t inTime) {
    mPressPending = false;
    if (!ZLeftButtonDown(inButtons)) return false;
    if (mState != kClosed) {
        // Remembers whether the press hit the indicator; OnMouseMoved passes this on each time it
        // sets up the mapper again.
        mGrabbed = HitCode(inEvent, inPoint, inButtons, inModifiers, inTime) == kZDialOnIndicator;
        return ZDial::OnMouseDown(inEvent, inPoint, inButtons, inModifiers, inTime);
    }
    // The press only opens the guide: the value does not jump.
    ZLifelineGuard alive(GetLifeline());
    Open(kByMouse);
    if (!alive.IsAlive()) return false;
    mPressPoint = inPoint;
    // Tells OnMouseMoved that this press has not started turning yet.
    mPressPending = true;
    return true;
}

bool ZDGM_GuideUpperDial::OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons,
                                       int32_t inModifiers, uint32_t inTime) {
    mLastActivity = inTime;
    // A move without the left button means the release was not seen here, so it is handled as one.
    if (!ZLeftButtonDown(inButtons)) return OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
    if (!mPressPending) {
        // The rect moves while the guide animates: the mapper follows it.
        SetUpAngleMapper(GetKnobMode(), mGrabbed, Mapper());
        return ZDial::OnMouseMoved(inEvent, inPoint, inButtons, inModifiers, inTime);
    }
    // With the centre zone (110, 210, 130, 230), a press at (120, 220) turns nothing until the
    // pointer passes 10 pixels from there. A press outside the zone still has to move first.
    if (inPoint == mPressPoint || IsInCircle(mCentreZone, inPoint)) return true;
    // The first point outside the centre circle starts the turn.
    mPressPending = false;
    mGrabbed = HitCode(inEvent, inPoint, inButtons, inModifiers, inTime) == kZDialOnIndicator;
    // The delayed press is given the current point, so the turn starts here and not at the first
    // click.
    return ZDial::OnMouseDown(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZDGM_GuideUpperDial::OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                    uint32_t inTime) {
    // A release inside the circle while the guide is still opening does not close it, so a quick
    // click leaves it open for a second press. Once open, a release closes it anywhere.
    if (!IsInCircle(GetRect(), inPoint) || mState == kOpen) {
        ZLifelineGuard alive(GetLifeline());
        Close(true);
        if (!alive.IsAlive()) return false;
    }
    return ZDial::OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZDGM_GuideUpperDial::OnMouseWheel(ZEvent* inEvent, const ZPoint& inPoint, int32_t inDelta, uint32_t inTime) {
    mLastActivity = inTime;
    int32_t delta = inDelta;
    if (mState == kClosed) {
        // The first notch only opens the guide.
        ZLifelineGuard alive(GetLifeline());
        Open(kByWheel);
        if (!alive.IsAlive()) return false;
        delta = 0;
    }
    // The opening notch is still passed on, with a delta of 0. Later notches keep their delta,
    // even during the animation.
    ZControl::OnMouseWheel(inEvent, inPoint, delta, inTime);
    return true;
}

bool ZDGM_GuideUpperDial::OnKeyDown(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                                    uint32_t inTime) {
    mLastActivity = inTime;
    if (mState != kClosed) {
        // With a mouse button held, the closing keys go to the base class instead, so they can't
        // close the guide in the middle of a drag.
        const bool buttonDown = inEvent && inEvent->GetMouseButtons() != 0;
        if (!buttonDown && (inKeyCode == kZKeyEnter || inKeyCode == kZKeyEscape || inKeyCode == kZKeyReturn)) {
            Close(true);
            return true;
        }
        return ZControl::OnKeyDown(inEvent, inCharacter, inModifiers, inKeyCode, inTime);
    }
    // On a closed guide only a step key is taken, and that first one opens the guide without
    // changing the value. Other keys return false as not handled.
    if (!chstrip::gui::IsStepKey(inKeyCode)) return false;
    Open(kByKey);
    return true;
}

void ZDGM_GuideUpperDial::OnMouseExit(ZEvent*, const ZPoint&, int32_t, int32_t, uint32_t) {
    ZGuiEditor* editor = GetGuiEditor();
    // During a captured drag the pointer may leave the circle freely; the release then decides
    // about closing.
    if (editor && editor->GetCapturePane()) return;
    if (mState == kOpening || mState == kOpen) Close(true);
}

bool ZDGM_GuideUpperDial::HitTest(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                  uint32_t inTime) {
    if (AnyButtonDown(inButtons) || mState == kClosed)
        return ZDial::HitTest(inEvent, inPoint, inButtons, inModifiers, inTime);
    // With no button down, the corners of the square around a showing guide do not count as hit.
    // The test uses the current rect, so the sensitive area grows and shrinks with the picture.
    return IsInCircle(GetRect(), inPoint);
}

void ZDGM_GuideUpperDial::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    (void)inTime;
    ZBitmap* film = mAnim[0].bitmap;
    if (!film) return;
    const int32_t frame = chstrip::gui::ValueFrame(GetValue(), mAnim[0].frameCount);
    const int64_t top = int64_t(frame) * mAnim[0].frameHeight;
    // The source is the whole full-size frame, squeezed into the current rect, so the picture
    // scales with the animation. For frame 5 of height 100 it is (0, 500, 100, 600).
    inCanvas->DrawBitmapStretched(film, GetDrawRect(),
                                  {0, ZClampToInt(top), ZClampToInt(mGuideRect.Width()),
                                   ZClampToInt(top + mGuideRect.Height())});
    if (!mKnobBackground) return;
    // Inside the knob's ellipse the guide is painted again at full size, so that area does not
    // scale while the rest grows. The background goes first and the film piece on top; with
    // margins of 30 and frame 5 that piece starts at (30, 530), where the knob lies within the
    // full-size frame.
    inCanvas->SetClipEllipse(mKnobRect);
    inCanvas->DrawBitmapOpaque(mKnobBackground, mKnobRect, {mKnobRect.left, mKnobRect.top});
    inCanvas->DrawBitmapOpaque(film, mKnobRect, {mDx, ZClampToInt(top + mDy)});
}
