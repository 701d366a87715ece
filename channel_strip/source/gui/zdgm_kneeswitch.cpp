/*
 * Shows one frame of a vertical strip for the current step and turns presses, wheel turns and keys
 * into a new step. The step is not kept here: GetStepIndex supplies it for drawing and for working
 * out a target, and NotifyValue sends a changed one out. Wheel and keys go through MoveTo, while a
 * press takes its target from PositionAt and is latched by mPressed until the button is up.
 */
#include "zdgm_kneeswitch.h"

#include <algorithm>

#include "gui/zcanvas.h"
#include "zdgm_dialsetup.h"

ZDGM_KneeSwitch::~ZDGM_KneeSwitch() = default;

ZDGM_KneeSwitch* ZDGM_KneeSwitch::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                         ZBitmap* inEnabledBitmap, ZBitmap* inDisabledBitmap,
                                         int32_t inPositionCount, int32_t inFrameHeight,
                                         const ZRect* inPositionRects) {
    auto* knee = new ZDGM_KneeSwitch(inGuiEditor, inRect, inTag);
    knee->SetBitmaps(inEnabledBitmap, inDisabledBitmap, inPositionCount, inFrameHeight);
    knee->SetPositionRects(inPositionRects, inPositionCount);
    return knee;
}

void ZDGM_KneeSwitch::SetBitmaps(ZBitmap* inEnabledBitmap, ZBitmap* inDisabledBitmap, int32_t inPositionCount,
                                 int32_t inFrameHeight) {
    mEnabledBitmap = inEnabledBitmap;
    mDisabledBitmap = inDisabledBitmap;
    mPositionCount = inPositionCount;
    mFrameHeight = inFrameHeight;
}

void ZDGM_KneeSwitch::SetPositionRects(const ZRect* inRects, int32_t inCount) {
    if (!inRects || inCount < 1)
        mPositionRects.clear();
    else
        mPositionRects.assign(inRects, inRects + inCount);
}

void ZDGM_KneeSwitch::SetLit(bool inLit, bool inRedraw) {
    mLit = inLit;
    SetDirty(inRedraw);
}

int32_t ZDGM_KneeSwitch::PositionAt(const ZPoint& inPoint) {
    for (size_t i = 0; i < mPositionRects.size(); ++i)
        if (chstrip::gui::InRect(mPositionRects[i], inPoint)) return int32_t(i);
    return GetStepIndex();
}

void ZDGM_KneeSwitch::DrawFrame(ZCanvas* inCanvas, ZBitmap* inBitmap, int64_t inFrame) {
    // The product is formed in 64 bits and then clamped to int, so a large offset does not wrap.
    inCanvas->DrawBitmap(inBitmap, GetDrawRect(), {0, ZClampToInt(inFrame * mFrameHeight)});
}

void ZDGM_KneeSwitch::DrawEnabled(ZCanvas* inCanvas, uint32_t) {
    if (!mEnabledBitmap) return;
    // With 3 positions and a frame height of 40, step 1 is frame 1 at y 40 unlit, and frame 4 at y
    // 160 lit.
    DrawFrame(inCanvas, mEnabledBitmap, int64_t(GetStepIndex()) + (mLit ? mPositionCount : 0));
}

void ZDGM_KneeSwitch::DrawDisabled(ZCanvas* inCanvas, uint32_t) {
    if (!mDisabledBitmap) return;
    DrawFrame(inCanvas, mDisabledBitmap, int64_t(GetStepIndex()) + 2 * int64_t(mPositionCount));
}

// Clamps first, then compares: in a range of 0 to 2, page up at step 1 asks for 11 and moves to 2,
// and a second page up finds the target already current and notifies nothing.
bool ZDGM_KneeSwitch::MoveTo(int64_t inTarget) {
    const int64_t target =
        std::min<int64_t>(std::max<int64_t>(inTarget, ZTruncToInt(GetPlainMin())), ZTruncToInt(GetPlainMax()));
    if (target == GetStepIndex()) return true;
    // False means the switch no longer exists, so return before SetDirty touches it.
    if (!NotifyValue(GetTag(), StepValueOf(int32_t(target)))) return false;
    SetDirty(true);
    return true;
}

bool ZDGM_KneeSwitch::OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                  uint32_t inTime) {
    // Clearing the latch makes the forwarded call below treat this as a new press.
    mPressed = false;
    return OnMouseMoved(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZDGM_KneeSwitch::OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                   uint32_t inTime) {
    // A move without the left button counts as a release, so the latch is cleared even when no
    // mouse-up arrived.
    if (!(inButtons & kZButtonLeft)) return OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
    if (mPressed) return true;
    // Set before the notification, after which the switch may be gone. A press outside all
    // rectangles sets it too, so dragging on into a rectangle selects nothing.
    mPressed = true;
    const int32_t target = PositionAt(inPoint);
    if (target != GetStepIndex()) {
        if (!NotifyValue(GetTag(), StepValueOf(target))) return true;
        SetDirty(true);
    }
    return true;
}

bool ZDGM_KneeSwitch::OnMouseUp(ZEvent*, const ZPoint&, int32_t, int32_t, uint32_t) {
    mPressed = false;
    return false;
}

bool ZDGM_KneeSwitch::OnMouseWheel(ZEvent*, const ZPoint&, int32_t inDelta, uint32_t) {
    // The sum is 64-bit so that a huge delta cannot overflow before MoveTo clamps it. The result
    // can be ignored because no member is used afterwards.
    MoveTo(int64_t(GetStepIndex()) + inDelta);
    return true;
}

bool ZDGM_KneeSwitch::OnKeyDown(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                                uint32_t inTime) {
    int32_t steps = 0;
    switch (inKeyCode) {
        case kZKeyPageDown: steps = -10; break;
        case kZKeyPageUp: steps = 10; break;
        case kZKeyUp: steps = 1; break;
        case kZKeyDown: steps = -1; break;
        default: return ZControl::OnKeyDown(inEvent, inCharacter, inModifiers, inKeyCode, inTime);
    }
    MoveTo(int64_t(GetStepIndex()) + steps);
    return true;
}
