/*
 * Reports to the editor when work on a film-strip dial begins and ends, and makes one kind of dial
 * glide to its value. A left press, a wheel step or a step key passes through StartHighlight,
 * which stamps the event time and sends the on message once; OnMouseOver, the idle step, measures
 * the stamp against the timeout and sends the off message. The picture changes separately, when
 * ShowHighlight picks a film column. A handler may destroy the dial during a message, so input
 * methods test a lifeline before they touch it again.
 */
#include "zdgm_editdial.h"

#include "chstrip_gui_timing.h"
#include "gui/zcanvas.h"
#include "zdgm_dialsetup.h"
#include "zdgm_messages.h"

// ---- ZDGM_EditDialImp ----

ZDGM_EditDialImp::ZDGM_EditDialImp(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag)
    : ZAnimDial(inGuiEditor, inRect, inTag),
      mHighlightTimeout(chstrip::gui::Scaled(chstrip::gui::kHighlightTimeoutMs)) {}

ZDGM_EditDialImp::~ZDGM_EditDialImp() = default;

ZDGM_EditDialImp* ZDGM_EditDialImp::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                           ZBitmap* inFilmBitmap, ZBitmap* inBackBitmap, int32_t inFrameCount,
                                           int32_t inFrameHeight, int32_t inDirectionFlags, int32_t inAngleStart,
                                           int32_t inAngleEnd, int32_t inCentreX, int32_t inCentreY,
                                           int32_t inNormalColumn, int32_t inHighlightColumn,
                                           int32_t inDisabledColumn) {
    // The helper is shared with the drive dial, so a change to it reaches both; the morph dial
    // does its own set-up.
    return chstrip::gui::SetUpColumnDial(new ZDGM_EditDialImp(inGuiEditor, inRect, inTag), inRect, inFilmBitmap,
                                         inBackBitmap, inFrameCount, inFrameHeight, inDirectionFlags, inAngleStart,
                                         inAngleEnd, inCentreX, inCentreY, inNormalColumn, inHighlightColumn,
                                         inDisabledColumn);
}

void ZDGM_EditDialImp::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    ZAnimDial::DrawEnabled(inCanvas, inTime);
}

void ZDGM_EditDialImp::DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) {
    ZAnimDial::DrawDisabled(inCanvas, inTime);
}

// The stamp is renewed before the early return, so further input prolongs a highlight without a
// second message. The flag is set before the message goes out, so input caused by a handler finds
// the highlight already on.
void ZDGM_EditDialImp::StartHighlight(uint32_t inTime) {
    mLastActivity = inTime;
    if (mHighlighted) return;
    mHighlighted = true;
    NotifyMessage(chstrip::gui::kMessageHighlightOn, this);
}

bool ZDGM_EditDialImp::OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                   uint32_t inTime) {
    if (ZLeftButtonDown(inButtons)) {
        // The guard is taken before the message, as a destroyed dial cannot be asked. In that case
        // the press ends here and the base class is not reached.
        ZLifelineGuard alive(GetLifeline());
        StartHighlight(inTime);
        if (!alive.IsAlive()) return false;
    }
    return ZDial::OnMouseDown(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZDGM_EditDialImp::OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                    uint32_t inTime) {
    // A drag renews the idle clock silently; otherwise one longer than the timeout would lose its
    // highlight at the next idle step.
    if (ZLeftButtonDown(inButtons) && mHighlighted) TouchHighlight(inTime);
    return ZDial::OnMouseMoved(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZDGM_EditDialImp::OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                 uint32_t inTime) {
    return ZDial::OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZDGM_EditDialImp::OnMouseWheel(ZEvent* inEvent, const ZPoint& inPoint, int32_t inDelta, uint32_t inTime) {
    ZLifelineGuard alive(GetLifeline());
    StartHighlight(inTime);
    if (!alive.IsAlive()) return false;
    ZControl::OnMouseWheel(inEvent, inPoint, inDelta, inTime);
    return true;
}

bool ZDGM_EditDialImp::OnKeyDown(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                                 uint32_t inTime) {
    if (chstrip::gui::IsStepKey(inKeyCode)) {
        ZLifelineGuard alive(GetLifeline());
        StartHighlight(inTime);
        if (!alive.IsAlive()) return false;
    }
    return ZControl::OnKeyDown(inEvent, inCharacter, inModifiers, inKeyCode, inTime);
}

void ZDGM_EditDialImp::OnMouseOver(ZEvent*, const ZPoint&, int32_t, int32_t, uint32_t inTime) {
    if (!mHighlighted) return;
    // The unsigned subtraction survives the wrap of the 32-bit clock: a stamp of 0xFFFFFFF0 and a
    // time of 0x10 differ by 0x20, which is 32.
    if (!IsEnabled() || uint32_t(inTime - mLastActivity) >= uint32_t(mHighlightTimeout)) EndHighlight(true);
}

void ZDGM_EditDialImp::SetFrameColumns(int32_t inNormal, int32_t inHighlight) {
    mNormalColumn = inNormal;
    mHighlightColumn = inHighlight;
}

void ZDGM_EditDialImp::BeginHighlight(uint32_t inTime) {
    mHighlighted = true;
    mLastActivity = inTime;
    NotifyMessage(chstrip::gui::kMessageHighlightOn, this);
}

// Moves the source offset and nothing else; the new column becomes visible when a caller marks the
// dial dirty. Column 2 of a dial 40 pixels wide starts at x 80.
void ZDGM_EditDialImp::ShowColumn(int32_t inColumn) {
    mAnim[0].offset = chstrip::gui::ColumnOffset(inColumn, GetRect().Width());
}

// Changes the look alone: mHighlighted and the idle clock stay as they are, so the editor can show
// a highlight that the dial has not reported.
void ZDGM_EditDialImp::ShowHighlight(bool inHighlight, bool inRedraw) {
    ShowColumn(inHighlight ? mHighlightColumn : mNormalColumn);
    SetDirty(inRedraw);
}

void ZDGM_EditDialImp::EndHighlightIfActive(bool inNotify) {
    if (mHighlighted) EndHighlight(inNotify);
}

// The state is cleared before the message, so a handler that calls EndHighlightIfActive does not
// cause a second one. The message comes last, since the dial may not outlive it.
void ZDGM_EditDialImp::EndHighlight(bool inNotify) {
    mHighlighted = false;
    mLastActivity = 0;
    if (inNotify) NotifyMessage(chstrip::gui::kMessageHighlightOff, this);
}

int32_t ZDGM_EditDialImp::ValueFrame() {
    return chstrip::gui::ValueFrame(GetValue(), mAnim[0].frameCount);
}

// ---- ZDGM_DriveDial ----

ZDGM_DriveDial::~ZDGM_DriveDial() = default;

ZDGM_DriveDial* ZDGM_DriveDial::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                       ZBitmap* inFilmBitmap, ZBitmap* inBackBitmap, int32_t inFrameCount,
                                       int32_t inFrameHeight, int32_t inDirectionFlags, int32_t inAngleStart,
                                       int32_t inAngleEnd, int32_t inCentreX, int32_t inCentreY,
                                       int32_t inNormalColumn, int32_t inHighlightColumn, int32_t inDisabledColumn) {
    return chstrip::gui::SetUpColumnDial(new ZDGM_DriveDial(inGuiEditor, inRect, inTag), inRect, inFilmBitmap,
                                         inBackBitmap, inFrameCount, inFrameHeight, inDirectionFlags, inAngleStart,
                                         inAngleEnd, inCentreX, inCentreY, inNormalColumn, inHighlightColumn,
                                         inDisabledColumn);
}

// ---- ZDGM_MorphDial ----

ZDGM_MorphDial::ZDGM_MorphDial(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag)
    : ZDGM_EditDialImp(inGuiEditor, inRect, inTag),
      mKnobRegion{0, 0, ZClampToInt(inRect.Width()), ZClampToInt(inRect.Height())},
      mSecondRegion{0, 0, ZClampToInt(inRect.Width()), ZClampToInt(inRect.Height())} {}

ZDGM_MorphDial::~ZDGM_MorphDial() = default;

ZDGM_MorphDial* ZDGM_MorphDial::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                       ZBitmap* inFilmBitmap, ZBitmap* inBackBitmap, int32_t inFrameCount,
                                       int32_t inFrameHeight, int32_t inDirectionFlags, int32_t inAngleStart,
                                       int32_t inAngleEnd, int32_t inCentreX, int32_t inCentreY,
                                       int32_t inNormalColumn, int32_t inHighlightColumn, int32_t inModifiedColumn,
                                       const ZRect& inKnobRegion, const ZRect& inSecondRegion) {
    auto* dial = new ZDGM_MorphDial(inGuiEditor, inRect, inTag);
    dial->SetDirectionFlags(inDirectionFlags);
    dial->SetAngleRange(inAngleStart, inAngleEnd);
    dial->SetCentre(inCentreX, inCentreY);
    // This stores the column numbers without touching the strip; they take effect when ShowColumn
    // next runs. The strips themselves are given source offset {0, 0} below.
    dial->SetFrameColumns(inNormalColumn, inHighlightColumn, inModifiedColumn);
    dial->SetFilmStrip(inFilmBitmap, inFrameCount, inFrameHeight, {0, 0});
    dial->SetDisabledFilmStrip(inFilmBitmap, inFrameCount, inFrameHeight, {0, 0});
    dial->SetBackBitmap(inBackBitmap, {inRect.left, inRect.top});
    dial->SetKnobRegion(inKnobRegion);
    dial->SetHitRect(inKnobRegion);
    dial->SetSecondRegion(inSecondRegion);
    return dial;
}

void ZDGM_MorphDial::SetFrameColumns(int32_t inNormal, int32_t inHighlight, int32_t inModified) {
    ZDGM_EditDialImp::SetFrameColumns(inNormal, inHighlight);
    mModifiedColumn = inModified;
}

void ZDGM_MorphDial::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    const int32_t target = ValueFrame();
    int32_t next = target;
    // The flag starts true and is cleared here for good, so the first draw jumps to the value
    // instead of gliding up from frame 0.
    if (mDrawDirectly) {
        mDrawDirectly = false;
    } else {
        const int32_t shown = mShownFrame;
        // Truncation turns the factor into whole weights: 1.0 gives -5 and 6, 0.5 gives -2 (from
        // -2.5) and 3. From frame 0 toward 60 the next frame is int(10.5), 10, or int(20.5), 20,
        // while dragged.
        const double k = mMoved ? 0.5 : 1.0;
        // (t + 5s) / 6 normally, (t + 2s) / 3 while dragged, rounded.
        next = ZTruncToInt((double(target) - double(shown) * double(int32_t(k * -5.0))) /
                               double(int32_t(k * 6.0)) +
                           0.5);
        // Rounding can stall close to the target: from 10 toward 12 the result is int(62 / 6 +
        // 0.5), still 10. The forced step makes it 11, so the glide reaches its end and
        // OnMouseOver stops asking for redraws.
        if (next == shown && target != shown) next = shown + (target > shown ? 1 : -1);
    }
    const ZRect rect = GetDrawRect();
    // Both regions get the same frame, each under its own clip, so this draw leaves the rest of
    // the control alone. The offsets are added in 64 bits and then clamped, so large coordinates
    // do not overflow.
    for (const ZRect& region : {mKnobRegion, mSecondRegion}) {
        inCanvas->SetClipRect({ZClampToInt(int64_t(region.left) + rect.left),
                               ZClampToInt(int64_t(region.top) + rect.top),
                               ZClampToInt(int64_t(region.right) + rect.left),
                               ZClampToInt(int64_t(region.bottom) + rect.top)});
        DrawBackAndFrame(*this, *this, inCanvas, inTime, rect, next, true);
    }
    inCanvas->ResetClip();
    mShownFrame = next;
}

bool ZDGM_MorphDial::OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                 uint32_t inTime) {
    // Remembering the press point keeps a move event at the same place from counting as a drag.
    mLastMousePoint = inPoint;
    return ZDGM_EditDialImp::OnMouseDown(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZDGM_MorphDial::OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                  uint32_t inTime) {
    if (inPoint != mLastMousePoint) {
        mMoved = true;
        mLastMousePoint = inPoint;
    }
    return ZDGM_EditDialImp::OnMouseMoved(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZDGM_MorphDial::OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                               uint32_t inTime) {
    mMoved = false;
    return ZDGM_EditDialImp::OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
}

void ZDGM_MorphDial::OnMouseOver(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                 uint32_t inTime) {
    ZLifelineGuard alive(GetLifeline());
    ZDGM_EditDialImp::OnMouseOver(inEvent, inPoint, inButtons, inModifiers, inTime);
    // The base call may have sent the off message, and the dial may be gone with it.
    if (!alive.IsAlive()) return;
    if (ValueFrame() != mShownFrame) SetDirty(true);
}

void ZDGM_MorphDial::SetValue(float inValue) {
    const float current = GetValue();
    if (inValue == current) return;  // NaN on either side counts as a change
    ZDGM_EditDialImp::SetValue(inValue);
    RefreshLook();
}

void ZDGM_MorphDial::ShowHighlight(bool inHighlight, bool inRedraw) {
    mHighlightLook = inHighlight;
    // The highlighted look wins over the modified one, which wins over the normal one.
    ShowColumn(inHighlight ? GetHighlightColumn() : mModified ? mModifiedColumn : GetNormalColumn());
    SetDirty(inRedraw);
}

void ZDGM_MorphDial::SetMorphModified(bool inModified) {
    if (inModified == mModified) return;
    mModified = inModified;
    // Passing false drops a highlighted look too, which is why RefreshLook reads the flag
    // beforehand.
    ShowHighlight(false, true);
}

void ZDGM_MorphDial::RefreshLook() {
    // Must be read before SetMorphModified, which clears mHighlightLook when the modified state
    // changes. The dial is marked dirty even if the look stayed the same, because SetValue relies
    // on that to show the new value.
    const bool highlightLook = mHighlightLook;
    SetMorphModified(false);
    if (highlightLook) ShowColumn(GetHighlightColumn());
    SetDirty(true);
}
