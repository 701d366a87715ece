/*
 * Converts mouse positions and movements into a value from 0 to 1 and places a handle for that
 * value. OnMouseDown records the start of the press and, except where a mode settles it at once,
 * passes on to OnMouseMoved, which asks DragValue for the wanted value and notifies it if it
 * differs from the current one. Drags work from a start value plus the summed pixel movement, and
 * the start value is moved whenever the fine key or an end of the range changes the reckoning. The
 * slide switch replaces that with absolute positions rounded to steps. The drawing classes only
 * read the value.
 */
#include "controls/zslider.h"

#include <algorithm>

#include "gui/zcanvas.h"
#include "old/zdisplayfunctions.h"

namespace {

// Left and top belong to the rect, right and bottom do not: 0 to 10 holds 0 through 9, so
// adjoining rects never share a point.
bool Contains(const ZRect& inRect, const ZPoint& inPoint) {
    return inRect.left <= inPoint.x && inPoint.x < inRect.right && inRect.top <= inPoint.y &&
           inPoint.y < inRect.bottom;
}

}  // namespace

// A tall rect gets its highest value at the top, hence reversed; a square one counts as
// horizontal.
int32_t ZDefaultOrientation(const ZRect& inRect) {
    return inRect.Width() < inRect.Height() ? kZOrientVertical | kZOrientReversed
                                            : kZOrientHorizontal | kZOrientNormal;
}

// ---- ZSlider ----

ZSlider::ZSlider(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag)
    : ZControl(inGuiEditor, inRect, inTag), mOrientation(ZDefaultOrientation(inRect)) {
    // The default handle is a square as wide as the slider is thick: a 200 by 20 slider gets a 20
    // by 20 handle. The orientation must already be set here.
    const int32_t t = ZClampToInt(IsHorizontal() ? inRect.Height() : inRect.Width());
    mHandleRect = {0, 0, t, t};
}

ZSlider::~ZSlider() = default;

ZSlider* ZSlider::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, const ZRect& inHandleRect, int32_t inTag,
                         int32_t inOrientation) {
    auto* slider = new ZSlider(inGuiEditor, inRect, inTag);
    slider->SetHandleRect(inHandleRect);
    slider->SetOrientation(inOrientation);
    return slider;
}

int32_t ZSlider::AxisStart() {
    const ZRect rect = GetRect();
    return IsHorizontal() ? rect.left : rect.top;
}

int32_t ZSlider::GetTrackLength() {
    const ZRect rect = GetRect();
    return ZClampToInt(IsHorizontal() ? rect.Width() : rect.Height());
}

int32_t ZSlider::GetHandleLength() {
    return ZClampToInt(IsHorizontal() ? mHandleRect.Width() : mHandleRect.Height());
}

// The distance the handle can move: a track of 200 and a handle of 20 leave 180. Pixel movement is
// divided by this, so the handle keeps up with the mouse.
int32_t ZSlider::GetTravel() {
    return ZClampToInt(int64_t(GetTrackLength()) - GetHandleLength());
}

// mHandleRect is the handle at the low end of the track, relative to the control, and is shifted
// by the rounded share of the travel. With a travel of 180 and a value of 0.25 the shift is 45, or
// 135 when reversed.
ZRect ZSlider::GetHandleRect() {
    const int32_t travel = GetTravel();
    const float p = IsReversed() ? 1.0f - GetValue() : GetValue();
    int32_t l = ZTruncToInt(float(travel) * p + 0.5f);
    // The outer max wins if the travel is below zero, so the handle then rests at the start.
    // std::clamp would be undefined with such bounds.
    l = std::max(0, std::min(l, travel));
    const ZRect rect = GetRect();
    const int64_t dx = int64_t(rect.left) + (IsHorizontal() ? l : 0);
    const int64_t dy = int64_t(rect.top) + (IsHorizontal() ? 0 : l);
    return {ZClampToInt(mHandleRect.left + dx), ZClampToInt(mHandleRect.top + dy),
            ZClampToInt(mHandleRect.right + dx), ZClampToInt(mHandleRect.bottom + dy)};
}

float ZSlider::ValueAtPoint(ZEvent*, const ZPoint& inPoint, int32_t, int32_t, uint32_t) {
    const int32_t travel = GetTravel();
    if (travel == 0) return GetValue();  // nowhere to move: no value from the position
    // Half the handle's length, so that the handle's middle goes to the mouse. With a track of 200
    // and a travel of 180 this is 10, and a point 100 pixels in gives (100 - 10) / 180 = 0.5; a
    // point 5 pixels in falls below 0 and is clamped.
    const int64_t half = (int64_t(GetTrackLength()) - travel) / 2;
    const float x = float(int64_t(AxisOf(inPoint)) - AxisStart() - half) / float(travel);
    return ZClampNormalized(IsReversed() ? 1.0f - x : x);
}

int32_t ZSlider::HitCode(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                         uint32_t inTime) {
    // Named with its class on purpose: the slider's own HitTest calls HitCode, so an unqualified
    // call would recurse without end.
    if (!ZPane::HitTest(inEvent, inPoint, inButtons, inModifiers, inTime)) return kZSliderMiss;
    return Contains(GetHandleRect(), inPoint) ? kZSliderOnHandle : kZSliderOnTrack;
}

bool ZSlider::HitTest(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                      uint32_t inTime) {
    return HitCode(inEvent, inPoint, inButtons, inModifiers, inTime) != kZSliderMiss;
}

bool ZSlider::OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                          uint32_t inTime) {
    const int32_t h = HitCode(inEvent, inPoint, inButtons, inModifiers, inTime);
    mFine = IsFineClick(inModifiers);
    // mStartValue is the base of the running drag and may move during it; mPressValue keeps the
    // value of the press for the return from fine mode.
    mStartValue = mPressValue = GetValue();
    mLastPoint = mCursorHome = inPoint;
    mPixelSum = mFineOffset = 0;
    mPageDirection = 0;
    mNextPageTime = 0;
    mCursorShown = true;
    // Other buttons skip the modes and reach OnMouseMoved, which treats a missing left button as a
    // release and returns false.
    if (ZLeftButtonDown(inButtons)) {
        const float v = ValueAtPoint(inEvent, inPoint, inButtons, inModifiers, inTime);
        switch (mSliderMode) {
            // The flag also makes OnMouseMoved put the cursor back after each move, so the screen
            // edge does not limit the drag.
            case kZSliderEndless:
                if (inEvent) inEvent->HideCursor();
                mCursorShown = false;
                break;
            case kZSliderJump:
                // A fine press does not jump, but the value under the mouse is kept: letting go of
                // the fine key later brings the handle there.
                mPressValue = v;
                if (mFine) return true;
                // The drag that follows continues from the jumped value. It is set before the
                // notification, after which no field is touched.
                mStartValue = v;
                NotifyValueChanged(GetTag(), v);
                return true;
            case kZSliderHandleOnly:
                if (h != kZSliderOnHandle) return false;
                break;
            // The direction compares values, not pixels, so it holds for reversed sliders too. A
            // press on the handle leaves 0, which means an ordinary drag.
            case kZSliderPageSteps:
                if (h == kZSliderOnHandle)
                    mPageDirection = 0;
                else
                    mPageDirection = v > mStartValue ? 1 : 2;
                break;
            default:
                break;
        }
    }
    // Makes the first page step at the press itself. In the other modes the point equals
    // mLastPoint, so nothing moves yet.
    return OnMouseMoved(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZSlider::OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                           uint32_t inTime) {
    if (!ZLeftButtonDown(inButtons)) return OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
    const bool fine = IsFineClick(inModifiers);
    // Say the travel is 100 and the press was at 0.2. After 30 pixels the value is 0.5; going fine
    // restarts from 0.5 with those 30 pixels discounted. After 20 more, leaving fine mode counts
    // all 50 from 0.2 and gives 0.7.
    if (fine != mFine) {
        mFine = fine;
        // With the cursor held in place there is no path to return to, so either change of the
        // fine key just goes on from the current value.
        if (mSliderMode == kZSliderEndless) {
            mStartValue = GetValue();
            mPixelSum = 0;
        } else if (fine) {
            mStartValue = GetValue();
            mFineOffset = mPixelSum;
        } else {
            // Back under the path the mouse has taken since the press.
            mStartValue = mPressValue;
            mFineOffset = 0;
        }
    }
    const float value = DragValue(inEvent, inPoint, inButtons, inModifiers, inTime);
    // A hidden cursor is put back below, so the next movement has to be measured from its home
    // point.
    mLastPoint = mCursorShown ? inPoint : mCursorHome;
    // Copied before the notification because a listener may remove the slider in it; the lines
    // after it use only these locals.
    const ZPoint home = mCursorHome;
    const bool hidden = !mCursorShown;
    // Also true when either is NaN.
    const bool alive = value == GetValue() || NotifyValue(GetTag(), value);
    if (hidden && inEvent) {
        inEvent->SetMousePosition(home);
        // Removed by a listener: no release will come to show the cursor again.
        if (!alive) inEvent->ShowCursor();
    }
    return alive;
}

// The release changes no value. The flag makes a second call harmless, which can happen when a
// move without the button has already ended the drag.
bool ZSlider::OnMouseUp(ZEvent* inEvent, const ZPoint&, int32_t, int32_t, uint32_t) {
    if (!mCursorShown) {
        if (inEvent) {
            inEvent->SetMousePosition(mCursorHome);
            inEvent->ShowCursor();
        }
        mCursorShown = true;
    }
    return false;
}

float ZSlider::DragValue(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                         uint32_t inTime) {
    if (mSliderMode == kZSliderEndless) return EndlessDragValue(inEvent, inPoint, inButtons, inModifiers, inTime);
    if (mPageDirection != 0) return PageStepValue(inEvent, inPoint, inButtons, inModifiers, inTime);
    return RelativeDragValue(inEvent, inPoint, inButtons, inModifiers, inTime);
}

float ZSlider::RelativeDragValue(ZEvent*, const ZPoint& inPoint, int32_t, int32_t, uint32_t) {
    const int32_t c = AxisOf(inPoint);
    const int32_t last = AxisOf(mLastPoint);
    // Returning the current value means no notification. A change of the fine key therefore shows
    // only with the next movement along the axis.
    if (c == last) return GetValue();
    mPixelSum = ZClampToInt(int64_t(mPixelSum) + c - last);
    const int32_t travel = GetTravel();
    if (travel == 0) return GetValue();
    // With a travel of 180, a start of 0.25 and 45 pixels moved the result is 0.5; a fine factor
    // of 0.1 would make it 0.275. Only the result is clamped, not the pixel sum, so a mouse that
    // ran past the end must come back as far before the value moves.
    float p = float(int64_t(mPixelSum) - mFineOffset) / float(travel) * (mFine ? mFineFactor : 1.0f);
    if (IsReversed()) p = -p;
    return ZClampNormalized(mStartValue + p);
}

float ZSlider::EndlessDragValue(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                uint32_t inTime) {
    const float x = RelativeDragValue(inEvent, inPoint, inButtons, inModifiers, inTime);
    // The movement in the value's direction: upward on a reversed slider raises the value.
    const int64_t towards = IsReversed() ? -int64_t(mPixelSum) : mPixelSum;
    // Movement past an end is thrown away, so turning back acts at once. With a travel of 100 and
    // a start of 0.9, 30 pixels up give 1 and restart there; 10 pixels back then give 0.9. The
    // direction test keeps a move away from the end from being discarded.
    if ((x <= 0.0f && towards < 0) || (x >= 1.0f && towards > 0)) {
        mStartValue = x;
        mPixelSum = 0;
    }
    return x;
}

float ZSlider::PageStepValue(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                             uint32_t inTime) {
    // Direction 3 means the paging is finished for this press. Until the next step is due the
    // current value is returned, so nothing is notified; steps come only when a call arrives after
    // that time.
    if (mPageDirection == 3 || mNextPageTime >= inTime) return GetValue();
    const float v = ValueAtPoint(inEvent, inPoint, inButtons, inModifiers, inTime);
    const float c = GetValue();
    float value;
    // The handle may pass the mouse by part of a step. If steps were 0.1, going from 0.25 towards
    // 0.5 would give 0.35, 0.45 and 0.55, and the next call would stop. Without the stop state it
    // could start paging again when the mouse moves on.
    if (mPageDirection == 1 && v > c) {
        value = OffsetValue(c, 1, 1.0f);
    } else if (mPageDirection == 2 && v < c) {
        value = OffsetValue(c, -1, 1.0f);
    } else {
        mPageDirection = 3;  // the handle has reached the mouse
        return c;
    }
    // Zero marks the first step, which is followed by the longer wait of 500; later ones follow
    // after 30, or 300 with a fine factor of 0.1.
    if (mNextPageTime == 0)
        mNextPageTime = inTime + 500;
    else
        mNextPageTime = inTime + uint32_t(ZTruncToInt(30.0f / (mFine ? mFineFactor : 1.0f)));
    return value;
}

// ---- ZAnimSlider ----

ZAnimSlider::~ZAnimSlider() = default;

ZAnimSlider* ZAnimSlider::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, const ZRect& inHandleRect,
                                 int32_t inTag, ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameHeight,
                                 const ZPoint& inOffset, int32_t inOrientation) {
    auto* slider = new ZAnimSlider(inGuiEditor, inRect, inTag);
    slider->SetOrientation(inOrientation);
    slider->SetHandleRect(inHandleRect);
    slider->SetFilmStrip(inBitmap, inFrameCount, inFrameHeight, inOffset);
    return slider;
}

void ZAnimSlider::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    // The frame follows the value itself rather than its step: 0.5 with 10 frames gives frame 5.
    // The disabled strip uses its own frame count below.
    const int32_t frame = ZTruncToInt(GetValue() * float(mAnim[0].frameCount));
    DrawBackAndFrame(*this, *this, inCanvas, inTime, GetDrawRect(), frame, true);
}

void ZAnimSlider::DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) {
    const int32_t frame = ZTruncToInt(GetValue() * float(mAnim[1].frameCount));
    DrawBackAndFrame(*this, *this, inCanvas, inTime, GetDrawRect(), frame, false);
}

// ---- ZKnobSlider ----

ZKnobSlider::~ZKnobSlider() = default;

ZKnobSlider* ZKnobSlider::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, const ZRect& inHandleRect,
                                 int32_t inTag, ZBitmap* inBackBitmap, const ZPoint& inBackOffset,
                                 ZBitmap* inHandleBitmap, const ZPoint& inHandleOffset, int32_t inOrientation) {
    auto* slider = new ZKnobSlider(inGuiEditor, inRect, inTag);
    slider->SetOrientation(inOrientation);
    slider->SetHandleRect(inHandleRect);
    slider->SetBackBitmap(inBackBitmap, inBackOffset);
    slider->SetKnobBitmap(inHandleBitmap, inHandleOffset);
    return slider;
}

void ZKnobSlider::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    DrawBack(inCanvas, inTime, GetDrawRect());
    // Drawn after the background so that it lies on top, at the place worked out from the current
    // value.
    DrawKnob(inCanvas, inTime, GetHandleRect());
}

void ZKnobSlider::DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) {
    DrawDisabledBack(inCanvas, inTime, GetDrawRect());
    DrawDisabledKnob(inCanvas, inTime, GetHandleRect());
}

// ---- ZSlideSwitch ----

ZSlideSwitch::ZSlideSwitch(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag)
    : ZSlider(inGuiEditor, inRect, inTag) {}

ZSlideSwitch::~ZSlideSwitch() = default;

ZSlideSwitch* ZSlideSwitch::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, const ZRect& inHandleRect,
                                   int32_t inTag, int32_t inOrientation) {
    auto* slide = new ZSlideSwitch(inGuiEditor, inRect, inTag);
    slide->SetOrientation(inOrientation);
    slide->SetHandleRect(inHandleRect);
    return slide;
}

// The requested mode is ignored, so a switch cannot be set to page, drag by the handle alone or
// hide the cursor.
void ZSlideSwitch::SetSliderMode(int32_t /*inMode*/) {
    ZSlider::SetSliderMode(kZSliderJump);
}

// The handle's length is not taken off: the steps share out the whole track.
int32_t ZSlideSwitch::GetTravel() {
    return GetTrackLength();
}

// Works from the position alone, without the start value or the pixel sum, so the fine key has no
// effect on it. On a track of 120 a point 30 pixels in gives 0.25, or 0.75 reversed, which is then
// brought to its step.
float ZSlideSwitch::DragValue(ZEvent*, const ZPoint& inPoint, int32_t, int32_t, uint32_t) {
    const int32_t track = GetTrackLength();
    if (track == 0) return GetValue();
    float x = float(int64_t(AxisOf(inPoint)) - AxisStart()) / float(track);
    x = ZClampNormalized(IsReversed() ? 1.0f - x : x);
    const float step = GetStep();
    const int32_t index = NormalizedToStepIndex(x, step);
    // Within the same step the current value is returned unchanged, so a value that is not exactly
    // the step's own is not rewritten by a small movement.
    if (index == NormalizedToStepIndex(GetValue(), step)) return GetValue();
    return StepIndexToNormalized(index, step);
}

float ZSlideSwitch::ValueAtPoint(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                 uint32_t inTime) {
    // The same reckoning for press and drag, so the drag that follows a jump does not shift the
    // value again.
    return ZSlideSwitch::DragValue(inEvent, inPoint, inButtons, inModifiers, inTime);
}

int32_t ZSlideSwitch::HitCode(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                              uint32_t inTime) {
    // Asked before the pane's own test, so a position area counts as a hit even where that test
    // would miss.
    if (FindPosition(inEvent, inPoint) != -1) return kZSliderOnPosition;
    return ZSlider::HitCode(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZSlideSwitch::OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                               uint32_t inTime) {
    const int32_t i = FindPosition(inEvent, inPoint);
    // A false result ends the press before the base class touches the slider, as OnMouseMoved
    // takes the same result to mean that a listener removed it.
    if (i != -1 && !NotifyValue(GetTag(), StepIndexToNormalized(i, GetStep()))) return false;
    return ZSlider::OnMouseDown(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZSlideSwitch::OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                uint32_t inTime) {
    return ZSlider::OnMouseMoved(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZSlideSwitch::OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                             uint32_t inTime) {
    return ZSlider::OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
}

void ZSlideSwitch::AddPosition(const ZRect& inArea, int32_t inIndex) {
    mPositions.Add(inArea, inIndex);
}

void ZSlideSwitch::SetPositions(const ZRect* inAreas, int32_t inCount) {
    mPositions.Set(inAreas, inCount);
}

int32_t ZSlideSwitch::FindPosition(ZEvent*, const ZPoint& inPoint) {
    return mPositions.Find(GetRect(), inPoint);
}

// ---- ZAnimSlideSwitch ----

ZAnimSlideSwitch::~ZAnimSlideSwitch() = default;

ZAnimSlideSwitch* ZAnimSlideSwitch::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, const ZRect& inHandleRect,
                                           int32_t inTag, ZBitmap* inBitmap, int32_t inFrameCount,
                                           int32_t inFrameHeight, const ZPoint& inOffset, int32_t inOrientation) {
    auto* slide = new ZAnimSlideSwitch(inGuiEditor, inRect, inTag);
    slide->SetOrientation(inOrientation);
    slide->SetHandleRect(inHandleRect);
    slide->SetFilmStrip(inBitmap, inFrameCount, inFrameHeight, inOffset);
    return slide;
}

void ZAnimSlideSwitch::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    // Uses the step index, unlike ZAnimSlider, so the strip needs one frame for each step and the
    // picture changes only when the step does.
    DrawBackAndFrame(*this, *this, inCanvas, inTime, GetDrawRect(), GetStepIndex(), true);
}

void ZAnimSlideSwitch::DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) {
    DrawBackAndFrame(*this, *this, inCanvas, inTime, GetDrawRect(), GetStepIndex(), false);
}
