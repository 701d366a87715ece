/*
 * Turns mouse movement along one axis into the two states of a switch and picks the film-strip
 * frame that shows them. A press is handled as a first move: OnMouseDown primes the last point,
 * then OnMouseMoved asks StateAtPoint for a state and notifies when it differs from the current
 * step index. A release between the thresholds toggles. The animated class wraps these handlers to
 * keep its look and relies on the base's virtual calls coming back to it.
 */
#include "controls/ztoggleswitch.h"

#include "gui/zcanvas.h"
#include "old/zdisplayfunctions.h"

namespace {

constexpr int32_t kFramePresets[2][3] = {{0, -1, 1}, {0, 1, 2}};

}  // namespace

// ---- ZToggleSwitch ----

ZToggleSwitch::ZToggleSwitch(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag)
    : ZControl(inGuiEditor, inRect, inTag), mOrientation(ZDefaultOrientation(inRect)) {
    // A horizontal width of 100 gives thresholds 33 and 66, so offsets 34 to 65 form the middle;
    // the high one is twice the truncated low one.
    const int64_t length = (mOrientation & kZOrientHorizontal) ? inRect.Width() : inRect.Height();
    mLowThreshold = ZClampToInt(length / 3);
    mHighThreshold = ZClampToInt(2 * int64_t(mLowThreshold));
}

ZToggleSwitch::~ZToggleSwitch() = default;

ZToggleSwitch* ZToggleSwitch::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                     int32_t inOrientation, int32_t inLowThreshold, int32_t inHighThreshold) {
    auto* toggle = new ZToggleSwitch(inGuiEditor, inRect, inTag);
    toggle->SetOrientation(inOrientation);
    // Equal thresholds, such as 0 and 0, keep the constructor's thirds.
    if (inLowThreshold != inHighThreshold) toggle->SetThresholds(inLowThreshold, inHighThreshold);
    return toggle;
}

void ZToggleSwitch::SetThresholds(int32_t inLow, int32_t inHigh) {
    mLowThreshold = inLow;
    mHighThreshold = inHigh;
}

int32_t ZToggleSwitch::AxisStart() {
    const ZRect rect = GetRect();
    return (mOrientation & kZOrientHorizontal) ? rect.left : rect.top;
}

bool ZToggleSwitch::InMiddle(const ZPoint& inPoint) {
    const int64_t c = AxisOf(inPoint);
    const int64_t o = AxisStart();
    // Exclusive bounds complement the inclusive tests in StateAtPoint: a point exactly on a
    // threshold belongs to the end and does not toggle. The 64-bit sums cannot overflow.
    return o + mLowThreshold < c && c < o + mHighThreshold;
}

int32_t ZToggleSwitch::StateAtPoint(ZEvent*, const ZPoint& inPoint, int32_t, int32_t, uint32_t) {
    const int64_t c = AxisOf(inPoint);
    // Movement purely across the axis keeps the current state, even at an end that stands for the
    // other one.
    if (c == AxisOf(mLastPoint)) return GetStepIndex();
    const int64_t o = AxisStart();
    // Reversing swaps the ends. With start 10 and thresholds 30 and 60, not reversed, coordinates
    // up to 40 give 0 and those from 70 give 1.
    if (c <= o + mLowThreshold) return IsReversed() ? 1 : 0;
    if (c >= o + mHighThreshold) return IsReversed() ? 0 : 1;
    return GetStepIndex();
}

bool ZToggleSwitch::OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                uint32_t inTime) {
    // The last point starts at the end that shows the current state.
    const ZRect rect = GetRect();
    // Replaces the point left by the previous gesture; otherwise a press at that same coordinate
    // would count as no movement and StateAtPoint would ignore it.
    const int32_t startSide = IsReversed() ? 1 : 0;
    mLastPoint = GetStepIndex() == startSide ? ZPoint{rect.left, rect.top} : ZPoint{rect.right, rect.bottom};
    return OnMouseMoved(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZToggleSwitch::OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                 uint32_t inTime) {
    // A move without the left button is handled as a release; the virtual call lets a derived
    // class do its own release work too.
    if (!(inButtons & kZButtonLeft)) return OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
    const int32_t i = StateAtPoint(inEvent, inPoint, inButtons, inModifiers, inTime);
    // Stored only after StateAtPoint has compared it; stored earlier, the point would equal the
    // last one and no drag could change the state.
    mLastPoint = inPoint;
    if (i != GetStepIndex()) return NotifyValue(GetTag(), StepIndexToNormalized(i, GetStep()));
    return true;
}

bool ZToggleSwitch::OnMouseUp(ZEvent*, const ZPoint& inPoint, int32_t, int32_t, uint32_t) {
    if (InMiddle(inPoint)) {
        const int32_t other = GetStepIndex() == 0 ? 1 : 0;
        NotifyValueChanged(GetTag(), StepIndexToNormalized(other, GetStep()));
    }
    return false;
}

// ---- ZAnimToggleSwitch ----

ZAnimToggleSwitch::~ZAnimToggleSwitch() = default;

ZAnimToggleSwitch* ZAnimToggleSwitch::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                             ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameHeight,
                                             const ZPoint& inOffset, int32_t inFramePreset, int32_t inOrientation,
                                             int32_t inLowThreshold, int32_t inHighThreshold) {
    auto* toggle = new ZAnimToggleSwitch(inGuiEditor, inRect, inTag);
    toggle->SetOrientation(inOrientation);
    if (inLowThreshold != inHighThreshold) toggle->SetThresholds(inLowThreshold, inHighThreshold);
    toggle->SetFramePreset(inFramePreset);
    toggle->SetFilmStrip(inBitmap, inFrameCount, inFrameHeight, inOffset);
    return toggle;
}

void ZAnimToggleSwitch::SetFramePreset(int32_t inIndex) {
    if (inIndex != 0 && inIndex != 1) return;
    const int32_t* row = kFramePresets[inIndex];
    SetFrames(row[0], row[1], row[2]);
}

void ZAnimToggleSwitch::SetFrames(int32_t inOff, int32_t inMiddle, int32_t inOn) {
    mFrames[0][0] = inOff;
    mFrames[0][1] = inMiddle;
    mFrames[0][2] = inOn;
}

void ZAnimToggleSwitch::SetDisabledFramePreset(int32_t inIndex) {
    if (inIndex != 0 && inIndex != 1) return;
    const int32_t* row = kFramePresets[inIndex];
    SetDisabledFrames(row[0], row[1], row[2]);
}

void ZAnimToggleSwitch::SetDisabledFrames(int32_t inOff, int32_t inMiddle, int32_t inOn) {
    mFrames[1][0] = inOff;
    mFrames[1][1] = inMiddle;
    mFrames[1][2] = inOn;
}

void ZAnimToggleSwitch::SetLook(int32_t inLook) {
    if (inLook == mLook) return;
    mLook = inLook;
    SetDirty(true);
}

int32_t ZAnimToggleSwitch::CurrentFrame(bool inEnabled) {
    const int32_t stateLook = GetStepIndex() == 1 ? 2 : 0;
    // Values outside 0 to 2, such as the resting -1, follow the state. With preset 0, step index 1
    // and the mouse in the middle, look 1 finds -1, falls back to look 2 and returns frame 1.
    int32_t look = (mLook >= 0 && mLook <= 2) ? mLook : stateLook;
    const int32_t* frames = mFrames[inEnabled ? 0 : 1];
    if (look == 1 && frames[1] == -1) look = stateLook;  // no middle frame
    return frames[look];
}

bool ZAnimToggleSwitch::OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                    uint32_t inTime) {
    // The base then calls OnMouseMoved virtually, which lands in this class and sets look 1 if the
    // press is in the middle.
    SetLook(-1);
    return ZToggleSwitch::OnMouseDown(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZAnimToggleSwitch::OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons,
                                     int32_t inModifiers, uint32_t inTime) {
    // Must precede the base call: without the left button that call reaches this class's
    // OnMouseUp, which resets the look to -1, and setting it afterwards could leave the middle
    // frame showing.
    SetLook(InMiddle(inPoint) ? 1 : -1);
    return ZToggleSwitch::OnMouseMoved(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZAnimToggleSwitch::OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                  uint32_t inTime) {
    SetLook(-1);
    return ZToggleSwitch::OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
}

void ZAnimToggleSwitch::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    DrawBackAndFrame(*this, *this, inCanvas, inTime, GetDrawRect(), CurrentFrame(true), true);
}

void ZAnimToggleSwitch::DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) {
    DrawBackAndFrame(*this, *this, inCanvas, inTime, GetDrawRect(), CurrentFrame(false), false);
}
