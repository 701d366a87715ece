/*
 * Turns presses and drags into values from 0 to 1 for round knobs and stepped switches, and draws
 * them as film frames or as a computed line. OnMouseDown sorts the point with HitCode,
 * StartGesture records the start state, and OnMouseMoved gets the new value from DragValue and
 * sends it out through RequestValue. The drag fields are valid only after StartGesture, so it has
 * to run before ValueAtPoint or a drag method. The rotary switch keeps this path but overrides the
 * hit code, widens the angle range and snaps values to its steps.
 */
#include "controls/zdial.h"

#include <algorithm>
#include <cmath>

#include "gui/zcanvas.h"
#include "old/zdisplayfunctions.h"

namespace {

// Pi / 180. Angles are kept in degrees and converted just for the sine and cosine calls.
constexpr double kRadiansPerDegree = 0.017453292519943295;

}  // namespace

// ---- ZDial ----

ZDial::ZDial(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag)
    : ZControl(inGuiEditor, inRect, inTag),
      mCentre{ZClampToInt(inRect.Width() / 2), ZClampToInt(inRect.Height() / 2)} {}

ZDial::~ZDial() = default;

// The centre given here is relative to the rect's corner and replaces the middle that the
// constructor chose. The new dial is returned raw; nothing here stores or frees it.
ZDial* ZDial::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, int32_t inDirectionFlags,
                     int32_t inAngleStart, int32_t inAngleEnd, int32_t inCentreX, int32_t inCentreY) {
    auto* dial = new ZDial(inGuiEditor, inRect, inTag);
    dial->SetDirectionFlags(inDirectionFlags);
    dial->SetAngleRange(inAngleStart, inAngleEnd);
    dial->SetCentre(inCentreX, inCentreY);
    return dial;
}

// The start may be larger than the end: a clockwise range from 315 to 45 runs through angle 0.
void ZDial::SetAngleRange(int32_t inStart, int32_t inEnd) {
    mAngleStart = inStart;
    mAngleEnd = inEnd;
}

// Counts to either side of the indicator. 0 still accepts the exact degree, and the limit of 90
// covers half the circle.
void ZDial::SetGrabTolerance(int32_t inDegrees) {
    mGrabTolerance = std::clamp(inDegrees, 0, 90);
}

// A grabbed indicator uses the same range turned by 180 degrees. HitCode and StartGesture both
// build their mapper here, so the test for a grab and the drag after it measure angles alike.
void ZDial::SetUpAngleMapper(int32_t /*inMode*/, bool inGrabbed, ZVectorToDegree& outMapper) {
    if (inGrabbed)
        outMapper.SetRange(ZClampToInt(int64_t(mAngleStart) - 180), ZClampToInt(int64_t(mAngleEnd) - 180));
    else
        outMapper.SetRange(mAngleStart, mAngleEnd);
    outMapper.SetDirectionFlags(mDirectionFlags);
    const ZRect rect = GetRect();
    // The centre is relative to the rect while mouse points are not, so the rect's corner is
    // added. The sums are made in 64 bits and clamped, as two large int32 values could overflow.
    outMapper.SetCentre({ZClampToInt(int64_t(mCentre.x) + rect.left), ZClampToInt(int64_t(mCentre.y) + rect.top)});
}

// An unchanged value counts as success without a notification. OnMouseMoved returns this result,
// so a drag step that changes nothing does not read as refused.
bool ZDial::RequestValue(float inValue) {
    const float current = GetValue();
    if (inValue != current) return NotifyValue(GetTag(), inValue);  // also true when either is NaN
    return true;
}

// Tells how many degrees the point lies outside the range, negative before the start. With a range
// of 45 to 315, a press at 330 gives 15. Kept in mAngleSum, this makes a drag back to 300 reach
// -15, so the value is 1 - 15/270 = 0.944, just what the angle 300 stands for.
int32_t ZDial::Overshoot(const ZPoint& inPoint) {
    const int32_t r = mMapper.RelativeAngleOf(inPoint);
    const int32_t s = mMapper.RelativeStart();
    const int32_t e = mMapper.RelativeEnd();
    if (r < s) return r - s;
    if (r > e) return r - e;
    return 0;
}

// Tells a press on the indicator from one elsewhere on the dial. The distinction is made only in
// circular mode with indicator grab on; otherwise each point inside the pane is a plain hit.
int32_t ZDial::HitCode(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                       uint32_t inTime) {
    if (!ZPane::HitTest(inEvent, inPoint, inButtons, inModifiers, inTime)) return kZDialMiss;
    if (mKnobMode != kZKnobCircular || !mIndicatorGrab) return kZDialHit;
    ZVectorToDegree mapper;
    SetUpAngleMapper(mKnobMode, true, mapper);
    const int32_t r = mapper.RelativeAngleOf(inPoint);
    const int32_t s = mapper.RelativeStart();
    const int32_t e = mapper.RelativeEnd();
    // The indicator's angle for the current value. With a range of 45 to 315 and a value of 0.5 it
    // is 180, so a tolerance of 10 accepts 170 to 190.
    const int32_t c = ZTruncToInt(GetValue() * float(e - s) + float(s));
    if (int64_t(c) - mGrabTolerance <= r && r <= int64_t(c) + mGrabTolerance) return kZDialOnIndicator;
    return kZDialHit;
}

// A refused point still counts as inside the pane; OnMouseDown is what turns it down.
bool ZDial::HitTest(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                    uint32_t inTime) {
    return HitCode(inEvent, inPoint, inButtons, inModifiers, inTime) != kZDialMiss;
}

// In circular mode a left press jumps to the pointer's angle and notifies even if the value stays
// the same. In the other modes the press runs a drag step from the point just stored, which has no
// length and so leaves the value alone.
bool ZDial::OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                        uint32_t inTime) {
    const int32_t h = HitCode(inEvent, inPoint, inButtons, inModifiers, inTime);
    if (h == kZDialRefused) return false;
    StartGesture(inPoint, inModifiers, h);
    if (!ZLeftButtonDown(inButtons) || mKnobMode != kZKnobCircular)
        return OnMouseMoved(inEvent, inPoint, inButtons, inModifiers, inTime);
    if (mFine) return true;  // fine dragging starts without a jump
    mStartValue = ValueAtPoint(inEvent, inPoint, inButtons, inModifiers, inTime);
    mAngleSum = Overshoot(inPoint);
    if (h == kZDialOnPosition) return true;  // the position area has notified already
    return NotifyValue(GetTag(), mStartValue);
}

// Sets every field the drag methods read, so nothing is left over from an earlier gesture. The
// mapper must be set up before the first relative angle is taken from it.
void ZDial::StartGesture(const ZPoint& inPoint, int32_t inModifiers, int32_t inHitCode) {
    mFine = IsFineClick(inModifiers);
    mStartValue = GetValue();
    mLastPoint = inPoint;
    mGrabbed = inHitCode == kZDialOnIndicator;
    SetUpAngleMapper(mKnobMode, mGrabbed, mMapper);
    mLastRelativeAngle = mMapper.RelativeAngleOf(inPoint);
    mAngleSum = 0;
    mPixelSum = 0;
}

// Runs one drag step. Switching fine mode in mid-gesture makes the current value the new start,
// since the distance gathered so far was meant for the other factor and would make the value jump.
bool ZDial::OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                         uint32_t inTime) {
    if (!ZLeftButtonDown(inButtons)) return OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
    const bool fine = IsFineClick(inModifiers);
    bool backToMouse = false;
    if (fine != mFine) {
        // The gesture restarts from the current state.
        mFine = fine;
        SetUpAngleMapper(mKnobMode, mGrabbed, mMapper);
        // Only the start value and the sum are reset. The last point stays, so the step that ends
        // at this point still counts, with the new factor.
        if (mKnobMode == kZKnobLinear) {
            mStartValue = GetValue();
            mPixelSum = 0;
        } else if (mKnobMode == kZKnobRelativeCircular || fine) {
            mStartValue = GetValue();
            mAngleSum = 0;
        } else {
            // Back to the mouse's angle. This point's turn is in the start value already:
            // counting it again as a drag step would move the value past the mouse.
            mStartValue = ValueAtPoint(inEvent, inPoint, inButtons, inModifiers, inTime);
            mAngleSum = Overshoot(inPoint);
            mLastRelativeAngle = mMapper.RelativeAngleOf(inPoint);
            backToMouse = true;
        }
    }
    const float value = backToMouse ? mStartValue : DragValue(inEvent, inPoint, inButtons, inModifiers, inTime);
    // Stored after DragValue, which needs the previous point to measure the step.
    mLastPoint = inPoint;
    return RequestValue(value);
}

// Nothing needs clearing here, because the next press sets the whole gesture state again.
bool ZDial::OnMouseUp(ZEvent*, const ZPoint&, int32_t, int32_t, uint32_t) {
    return false;
}

float ZDial::DragValue(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                       uint32_t inTime) {
    if (mKnobMode == kZKnobLinear) return LinearDragValue(inEvent, inPoint, inButtons, inModifiers, inTime);
    return CircularDragValue(inEvent, inPoint, inButtons, inModifiers, inTime);
}

// Maps the angle straight to a value: in a range of 45 to 315 the angle 180 gives 135/270 = 0.5,
// and 330 is clamped to 1. It reads the gesture's mapper, so StartGesture has to come first.
float ZDial::ValueAtPoint(ZEvent*, const ZPoint& inPoint, int32_t, int32_t, uint32_t) {
    const int32_t s = mMapper.RelativeStart();
    const int32_t e = mMapper.RelativeEnd();
    if (e == s) return GetValue();  // a range of no width has no angle to follow
    return ZClampNormalized(float(mMapper.RelativeAngleOf(inPoint) - s) / float(e - s));
}

// Adds up the turn since the gesture started and applies it to the start value. The sum is not
// clamped, so a pointer that has gone past an end must come back by the same angle before the
// value moves again.
float ZDial::CircularDragValue(ZEvent*, const ZPoint& inPoint, int32_t, int32_t, uint32_t) {
    const int32_t r = mMapper.RelativeAngleOf(inPoint);
    if (r == mLastRelativeAngle) return GetValue();
    int32_t d = r - mLastRelativeAngle;
    // Brings the step into -180 to 179, the short way round. A move from 355 to 5 gives -350 and
    // becomes 10; one from 5 to 355 gives 350 and becomes -10. Without this the value would leap
    // when the pointer crosses angle 0.
    if (d < -180)
        d = 179 - ((-d - 181) % 360);
    else if (d >= 180)
        d = ((d + 180) % 360) - 180;
    mAngleSum += d;
    mLastRelativeAngle = r;
    const int32_t span = mMapper.RelativeEnd() - mMapper.RelativeStart();
    if (span == 0) return GetValue();
    // Fine mode scales the turn and not the start value. With a factor of 0.1, a turn of 27
    // degrees in a span of 270 adds 0.01 instead of 0.1.
    const float factor = mFine ? mFineFactor : 1.0f;
    return ZClampNormalized(float(mAngleSum) / float(span) * factor + mStartValue);
}

// Computes the value from the start value and the whole pixel sum, not from the last value, so
// moves too small to show singly still add up.
float ZDial::LinearDragValue(ZEvent*, const ZPoint& inPoint, int32_t, int32_t, uint32_t) {
    if (inPoint == mLastPoint) return GetValue();
    // Moving right or up raises the sum: 3 pixels right and 2 up, where y shrinks by 2, count as
    // 5.
    const int64_t moved = (int64_t(inPoint.x) - mLastPoint.x) - (int64_t(inPoint.y) - mLastPoint.y);
    mPixelSum = ZClampToInt(int64_t(mPixelSum) + moved);
    const float value = OffsetValue(mStartValue, mPixelSum, mSensitivity * (mFine ? mFineFactor : 1.0f));
    // Past an end the counting starts again there: no reserve builds up.
    if (!(value > 0.0f)) {
        // Only a sum that points past the end is dropped. A positive one is the start of a move
        // back into the range and has to be kept.
        if (mPixelSum < 0) mStartValue = 0.0f, mPixelSum = 0;
        return 0.0f;
    }
    if (!(value < 1.0f)) {
        if (mPixelSum > 0) mStartValue = 1.0f, mPixelSum = 0;
        return 1.0f;
    }
    return value;
}

// ---- ZAnimDial ----

ZAnimDial::~ZAnimDial() = default;

ZAnimDial* ZAnimDial::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, ZBitmap* inBitmap,
                             int32_t inFrameCount, int32_t inFrameHeight, const ZPoint& inOffset,
                             int32_t inDirectionFlags, int32_t inAngleStart, int32_t inAngleEnd, int32_t inCentreX,
                             int32_t inCentreY) {
    return ZCreateFilmDial<ZAnimDial>(inGuiEditor, inRect, inTag, inBitmap, inFrameCount, inFrameHeight, inOffset,
                                      inDirectionFlags, inAngleStart, inAngleEnd, inCentreX, inCentreY);
}

void ZAnimDial::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    const int32_t frame = ZTruncToInt(GetValue() * float(int64_t(mAnim[0].frameCount) - 1) + 0.5f);
    DrawBackAndFrame(*this, *this, inCanvas, inTime, GetDrawRect(), frame, true);
}

// Uses the second strip's own frame count, so the disabled strip may have a different length.
void ZAnimDial::DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) {
    const int32_t frame = ZTruncToInt(GetValue() * float(int64_t(mAnim[1].frameCount) - 1) + 0.5f);
    DrawBackAndFrame(*this, *this, inCanvas, inTime, GetDrawRect(), frame, false);
}

// ---- ZDrawDial ----

ZDrawDial::ZDrawDial(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag)
    : ZDial(inGuiEditor, inRect, inTag),
      mInnerRadius(ZClampToInt((inRect.Width() + inRect.Height()) / 12)),
      mOuterRadius(ZClampToInt(2 * int64_t(mInnerRadius))) {}

ZDrawDial::~ZDrawDial() = default;

ZDrawDial* ZDrawDial::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, ZBitmap* inBackBitmap,
                             const ZPoint& inBackOffset, int32_t inInnerRadius, int32_t inOuterRadius,
                             int32_t inLightAngle, const ZColor& inColorA, const ZColor& inColorB,
                             int32_t inLineWidth, int32_t inLineStyle, int32_t inDirectionFlags,
                             int32_t inAngleStart, int32_t inAngleEnd, int32_t inCentreX, int32_t inCentreY) {
    auto* dial = new ZDrawDial(inGuiEditor, inRect, inTag);
    dial->SetDirectionFlags(inDirectionFlags);
    dial->SetAngleRange(inAngleStart, inAngleEnd);
    dial->SetCentre(inCentreX, inCentreY);
    dial->SetRadii(inInnerRadius, inOuterRadius);
    dial->SetLightAngle(inLightAngle);
    dial->SetColours(inColorA, inColorB);
    dial->SetLine({0, 0, 0}, inLineWidth, inLineStyle);
    dial->SetBackBitmap(inBackBitmap, inBackOffset);
    return dial;
}

// Replaces the constructor's defaults, which follow the rect: 48 by 48 gives 96/12 = 8 for the
// inner radius and 16 for the outer.
void ZDrawDial::SetRadii(int32_t inInner, int32_t inOuter) {
    mInnerRadius = inInner;
    mOuterRadius = inOuter;
}

// The first colour is shown in full when the line points at the light angle, the second when it
// points away from it.
void ZDrawDial::SetColours(const ZColor& inA, const ZColor& inB) {
    mColors[0][0] = inA;
    mColors[0][1] = inB;
}

void ZDrawDial::SetDisabledColours(const ZColor& inA, const ZColor& inB) {
    mColors[1][0] = inA;
    mColors[1][1] = inB;
}

// Works out both ends of the line and its colour for a value. Angle 0 points straight down and
// angles grow clockwise on screen: 90 is left and 180 is up. A value of 0.5 in a range from 45 to
// 315 therefore points up.
void ZDrawDial::IndicatorFor(float inValue, bool inEnabled, ZPoint& outInner, ZPoint& outOuter, ZColor& outColor) {
    const int32_t start = GetAngleStart();
    const int32_t end = GetAngleEnd();
    const int32_t flags = GetDirectionFlags();
    int64_t span = int64_t(end) - start;
    // A clockwise range from 315 to 45 has a difference of -270; adding 360 gives the 90 degrees
    // it really covers.
    if ((flags & kZDialClockwise) && end < start) span += 360;
    if ((flags & kZDialCounterClockwise) && start < end) span += 360;

    const float turned = float(start) + inValue * float(span);
    const int32_t a = ZTruncToInt(turned);
    const float phi = float((270.0 - a) * kRadiansPerDegree);
    const double c = std::cos(double(phi));
    const double s = std::sin(double(phi));
    const ZRect rect = GetRect();
    const ZPoint centre = GetCentre();
    auto at = [&](int32_t radius) {
        // The sine is subtracted because y grows downwards on screen. Each radius is cut to whole
        // pixels before the offsets are added in 64 bits.
        return ZPoint{ZClampToInt(int64_t(ZTruncToInt(radius * c)) + rect.left + centre.x),
                      ZClampToInt(int64_t(rect.top) - ZTruncToInt(radius * s) + centre.y)};
    };
    outInner = at(mInnerRadius);
    outOuter = at(mOuterRadius);

    // The line is lightest where it points at the light.
    const int32_t b = ZTruncToInt(turned - float(mLightAngle) - 90.0f);
    // k is 1 at the light angle, 0.5 at a right angle to it and 0 opposite. With a red of 200 in
    // the first colour and 100 in the second, a right angle gives about 150.
    const double k = (std::cos((270.0 - b) * kRadiansPerDegree) + 1.0) * 0.5;
    const ZColor& colorA = mColors[inEnabled ? 0 : 1][0];
    const ZColor& colorB = mColors[inEnabled ? 0 : 1][1];
    auto blend = [k](uint8_t x, uint8_t y) {
        return uint8_t(std::clamp(ZTruncToInt((double(x) - y) * k + y), 0, 255));
    };
    outColor = {blend(colorA.red, colorB.red), blend(colorA.green, colorB.green), blend(colorA.blue, colorB.blue)};
}

// The blended colour is written into the line of the drawn state each time, so a colour set there
// earlier does not last. This has to happen before the line is drawn.
void ZDrawDial::DrawState(ZCanvas* inCanvas, uint32_t inTime, bool inEnabled) {
    ZPoint inner, outer;
    ZColor color;
    IndicatorFor(GetValue(), inEnabled, inner, outer, color);
    const ZRect rect = GetDrawRect();
    if (inEnabled) {
        mLine[0].color = color;
        DrawBack(inCanvas, inTime, rect);
        DrawLine(inCanvas, inTime, inner, outer);
    } else {
        mLine[1].color = color;
        DrawDisabledBack(inCanvas, inTime, rect);
        DrawDisabledLine(inCanvas, inTime, inner, outer);
    }
}

void ZDrawDial::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    DrawState(inCanvas, inTime, true);
}

void ZDrawDial::DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) {
    DrawState(inCanvas, inTime, false);
}

// ---- ZRotarySwitch ----

ZRotarySwitch::ZRotarySwitch(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag)
    : ZDial(inGuiEditor, inRect, inTag) {
    // Replaces the sensitivity that ZDial starts with; it applies to linear dragging only.
    SetSensitivity(0.05f);
}

ZRotarySwitch::~ZRotarySwitch() = default;

ZRotarySwitch* ZRotarySwitch::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                     int32_t inDirectionFlags, int32_t inAngleStart, int32_t inAngleEnd,
                                     int32_t inCentreX, int32_t inCentreY, const ZRect* inAreas, int32_t inCount) {
    auto* rotary = new ZRotarySwitch(inGuiEditor, inRect, inTag);
    rotary->SetDirectionFlags(inDirectionFlags);
    rotary->SetAngleRange(inAngleStart, inAngleEnd);
    rotary->SetCentre(inCentreX, inCentreY);
    rotary->SetPositions(inAreas, inCount);
    return rotary;
}

// Counts the gaps between positions, one less than the positions: a step of 0.25 gives 4 positions
// and 3 gaps. A step of zero, below zero or NaN gives 0, as does one that leaves a single
// position, so callers that divide by the result must allow for 0.
int32_t ZRotarySwitch::PositionSpans() {
    const float step = GetStep();
    if (!(step > 0.0f)) return 0;
    const int32_t n = ZTruncToInt(1.0f / step + 0.5f);
    return n >= 2 ? n - 1 : 0;
}

float ZRotarySwitch::IndexValue(int32_t inIndex) {
    return StepIndexToNormalized(inIndex, GetStep());
}

void ZRotarySwitch::AddPosition(const ZRect& inArea, int32_t inIndex) {
    mPositions.Add(inArea, inIndex);
}

void ZRotarySwitch::SetPositions(const ZRect* inAreas, int32_t inCount) {
    mPositions.Set(inAreas, inCount);
}

int32_t ZRotarySwitch::FindPosition(ZEvent*, const ZPoint& inPoint) {
    return mPositions.Find(GetRect(), inPoint);
}

// Widens the dial's range at both ends so that the first and last positions also answer to angles
// beyond them. With 45 to 315 and 4 positions, w is 270/8 = 33 and the range becomes 12 to 348.
void ZRotarySwitch::SetUpAngleMapper(int32_t inMode, bool inGrabbed, ZVectorToDegree& outMapper) {
    ZDial::SetUpAngleMapper(inMode, inGrabbed, outMapper);
    const int32_t m = PositionSpans();
    const int32_t s = outMapper.RelativeStart();
    const int32_t e = outMapper.RelativeEnd();
    // In 64 bits: a tiny step gives a position count near the int32 limit.
    const int32_t w = int32_t((e - s) / (2 * int64_t(m) + 2));
    // The limits of 1 and 359 keep the widened range from closing into a full circle, where start
    // and end would meet. SetRange takes absolute angles, so the relative ends are converted back
    // first.
    const int32_t start = outMapper.ToAbsolute(std::max(s - w, 1));
    const int32_t end = outMapper.ToAbsolute(std::min(e + w, 359));
    outMapper.SetRange(start, end);
}

// Position areas are tested before the pane itself, so they also count where they reach outside
// it. In circular mode a point too far from the range is refused instead of missed: it still
// belongs to the pane, but a press there starts nothing.
int32_t ZRotarySwitch::HitCode(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                               uint32_t inTime) {
    if (FindPosition(inEvent, inPoint) != -1) return kZDialOnPosition;
    if (!ZPane::HitTest(inEvent, inPoint, inButtons, inModifiers, inTime)) return kZDialMiss;
    if (GetKnobMode() != kZKnobCircular) return kZDialHit;
    const int32_t m = PositionSpans();
    // Half the angle between two positions, taken from the range that is already widened: 100 to
    // 260 with 3 gaps gives 160/6 = 26. With a single position the whole range is the tolerance.
    auto tolerance = [m](int32_t s, int32_t e) { return m >= 1 ? int32_t((e - s) / (2 * int64_t(m))) : e - s; };
    if (GetIndicatorGrab()) {
        ZVectorToDegree mapper;
        SetUpAngleMapper(GetKnobMode(), true, mapper);
        const int32_t r = mapper.RelativeAngleOf(inPoint);
        const int32_t s = mapper.RelativeStart();
        const int32_t e = mapper.RelativeEnd();
        const int32_t t = tolerance(s, e);
        // The test for an empty range must come first, as the width is the divisor below. The
        // indicator counts as grabbed when the point falls on the step that is currently set.
        if (e != s && s - t <= r && r <= e + t &&
            GetStepIndex() == NormalizedToStepIndex(float(r - s) / float(e - s), GetStep()))
            return kZDialOnIndicator;
    }
    ZVectorToDegree mapper;
    SetUpAngleMapper(GetKnobMode(), false, mapper);
    const int32_t r = mapper.RelativeAngleOf(inPoint);
    const int32_t s = mapper.RelativeStart();
    const int32_t e = mapper.RelativeEnd();
    const int32_t t = tolerance(s, e);
    // With a range of 100 to 260 and a tolerance of 26, angles from 74 to 286 are accepted.
    if (r < s - t || r > e + t) return kZDialRefused;
    return kZDialHit;
}

// The area notifies before the base starts the gesture, so the gesture begins from the resulting
// value. The base gets kZDialOnPosition from HitCode and does not notify a second time.
bool ZRotarySwitch::OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                uint32_t inTime) {
    const int32_t i = FindPosition(inEvent, inPoint);
    if (i != -1 && !NotifyValue(GetTag(), IndexValue(i))) return false;
    return ZDial::OnMouseDown(inEvent, inPoint, inButtons, inModifiers, inTime);
}

// The drag itself runs without steps and only its result is snapped. The sums live on between
// moves, so several short moves together can reach the next position.
float ZRotarySwitch::DragValue(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                               uint32_t inTime) {
    const float c = GetKnobMode() == kZKnobLinear
                        ? LinearDragValue(inEvent, inPoint, inButtons, inModifiers, inTime)
                        : CircularDragValue(inEvent, inPoint, inButtons, inModifiers, inTime);
    const int32_t index = NormalizedToStepIndex(c, GetStep());
    // Returning the current value unchanged, and not its snapped form, keeps RequestValue from
    // notifying while the drag stays within one step.
    if (index == NormalizedToStepIndex(GetValue(), GetStep())) return GetValue();
    return IndexValue(index);
}

// Snaps the angle's value to a position, so a jump lands on a step and not between two.
float ZRotarySwitch::ValueAtPoint(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                  uint32_t inTime) {
    const float x = ZDial::ValueAtPoint(inEvent, inPoint, inButtons, inModifiers, inTime);
    return IndexValue(NormalizedToStepIndex(x, GetStep()));
}

// ---- ZAnimRotarySwitch ----

ZAnimRotarySwitch::~ZAnimRotarySwitch() = default;

ZAnimRotarySwitch* ZAnimRotarySwitch::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                             ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameHeight,
                                             const ZPoint& inOffset, int32_t inDirectionFlags, int32_t inAngleStart,
                                             int32_t inAngleEnd, int32_t inCentreX, int32_t inCentreY,
                                             const ZRect* inAreas, int32_t inCount) {
    return ZCreateFilmDial<ZAnimRotarySwitch>(inGuiEditor, inRect, inTag, inBitmap, inFrameCount, inFrameHeight,
                                              inOffset, inDirectionFlags, inAngleStart, inAngleEnd, inCentreX,
                                              inCentreY, inAreas, inCount);
}

// The step index is used directly as the frame number, so the strip needs one frame for each
// position, in the order of the steps.
void ZAnimRotarySwitch::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    DrawBackAndFrame(*this, *this, inCanvas, inTime, GetDrawRect(), GetStepIndex(), true);
}

void ZAnimRotarySwitch::DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) {
    DrawBackAndFrame(*this, *this, inCanvas, inTime, GetDrawRect(), GetStepIndex(), false);
}
