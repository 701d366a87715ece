/*
 * Turns mouse events into value notifications for momentary and on/off buttons, and picks the film
 * strip frame that shows their state. A press runs from OnMouseDown through OnMouseMoved to
 * OnMouseUp: the down handlers pass on to the move handler, and a move without the left button is
 * handled as a release. Returning true keeps the press going, false ends it. The animated classes
 * first update their look, an index into a frame table, and then leave the value to the class they
 * derive from. A look of -1 in the on/off classes means that the value alone decides what is
 * drawn.
 */
#include "controls/zbutton.h"

#include <algorithm>

#include "gui/zguitypes.h"

namespace {

// Frame preset tables, one row per index.
constexpr int32_t kClickPresets[][2] = {{0, 1}, {0, 0}, {0, 1}};
// The columns are the looks off, off pressed, on and on pressed. Row 2 serves a strip of two
// frames: off shows 0 and its press 1, on shows 1 and its press 0, so a press previews the other
// state. Row 3 has one pressed frame, 1, for both states.
constexpr int32_t kOnOffPresets[][4] = {{0, 1, 2, 3}, {0, 0, 0, 0}, {0, 1, 1, 0}, {0, 1, 2, 1}, {0, 1, 2, 3}};
// Column 0 is off at rest and 4 is on at rest; 1 and 2 are the two steps of one press, 5 and 6
// those of the other. Row 4 fits four frames to this: off 0, its press 1, on 2, its press 3. The
// mouse handlers below do not choose columns 3 and 7; SetLook can.
constexpr int32_t k8LookPresets[][8] = {
    {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 1, 1, 1, 0, 0, 0},
    {0, 1, 1, 2, 2, 1, 1, 0}, {0, 1, 1, 2, 2, 3, 3, 0}, {0, 4, 1, 4, 2, 4, 3, 4},
    {0, 4, 1, 4, 2, 5, 3, 5}, {0, 4, 1, 4, 2, 5, 3, 5}, {0, 1, 2, 3, 4, 5, 6, 7},
};

template <size_t Rows, size_t Columns>
void CopyPreset(const int32_t (&inTable)[Rows][Columns], int32_t inIndex, int32_t (&outFrames)[Columns]) {
    // An index outside the table leaves the frames as they were. The sign is tested first because
    // the cast would turn a negative index into a huge one.
    if (inIndex < 0 || size_t(inIndex) >= Rows) return;
    std::copy(std::begin(inTable[inIndex]), std::end(inTable[inIndex]), std::begin(outFrames));
}

// Sets every frame of a look table, in order.
template <size_t Columns, class... Frames>
void AssignFrames(int32_t (&outFrames)[Columns], Frames... inFrames) {
    // Without this check a call with too few frames would still compile and fill the remaining
    // looks with frame 0.
    static_assert(sizeof...(Frames) == Columns);
    const int32_t frames[Columns] = {inFrames...};
    std::copy(std::begin(frames), std::end(frames), std::begin(outFrames));
}

}  // namespace

ZButton::ZButton(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag) : ZControl(inGuiEditor, inRect, inTag) {}

ZButton::~ZButton() = default;

// ---- ZClickButton ----

ZClickButton::ZClickButton(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag)
    : ZButton(inGuiEditor, inRect, inTag) {}

ZClickButton::~ZClickButton() = default;

bool ZClickButton::OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                               uint32_t inTime) {
    // Zero stands for no repeat sent yet, so the repeat test in OnMouseMoved passes at once when
    // the clock is already past one interval.
    mLastRepeatTime = 0;
    // A false answer from NotifyValue ends the press here, before OnMouseMoved can keep it or
    // start repeating.
    if (ZLeftButtonDown(inButtons) && (mClickFlags & kZClickOnPress) &&
        HitTest(inEvent, inPoint, inButtons, inModifiers, inTime) && !NotifyValue(GetTag(), 1.0f))
        return false;
    return OnMouseMoved(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZClickButton::OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                uint32_t inTime) {
    // The press is over once the left button is up, even if this arrives as a move. A press made
    // with another button also ends here, since OnMouseDown passes through this method.
    if (!ZLeftButtonDown(inButtons)) return OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
    const bool hit = HitTest(inEvent, inPoint, inButtons, inModifiers, inTime);
    if (mClickFlags & kZClickRepeat) {
        if (!hit) {
            // The press stays, silent, until the mouse comes back; then it fires at once.
            mLastRepeatTime = 0;
            return true;
        }
        // The interval must be exceeded, not just reached: with an interval of 100 and the last
        // repeat at 1000, time 1100 stays silent and 1101 notifies. The answer to the notification
        // decides whether the press goes on.
        if (mLastRepeatTime + uint32_t(mRepeatInterval) < inTime) {
            mLastRepeatTime = inTime;
            return NotifyValue(GetTag(), 1.0f);
        }
        return true;
    }
    // A button that acts on release keeps the press wherever the mouse goes, because it may come
    // back before the button is let go. One that acts only on press keeps it while the mouse is
    // inside; leaving ends it through OnMouseUp, which then sends nothing. With none of the flags
    // the press ends at once.
    if (((mClickFlags & kZClickOnPress) && hit) || (mClickFlags & kZClickOnRelease)) return true;
    return OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZClickButton::OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                             uint32_t inTime) {
    mLastRepeatTime = 0;
    // Letting go outside the button sends nothing, which lets the user back out of a click. The
    // result is false in either case, as the press is over.
    if ((mClickFlags & kZClickOnRelease) && HitTest(inEvent, inPoint, inButtons, inModifiers, inTime))
        NotifyValueChanged(GetTag(), 0.0f);
    return false;
}

ZClickButton* ZClickButton::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, int32_t inClickFlags,
                                   int32_t inRepeatInterval) {
    auto* button = new ZClickButton(inGuiEditor, inRect, inTag);
    button->SetClickFlags(inClickFlags);
    button->SetRepeatInterval(inRepeatInterval);
    return button;
}

// ---- ZBitmapClickButton ----

ZBitmapClickButton::ZBitmapClickButton(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag)
    : ZClickButton(inGuiEditor, inRect, inTag) {}

ZBitmapClickButton::~ZBitmapClickButton() = default;

void ZBitmapClickButton::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    DrawBack(inCanvas, inTime, GetDrawRect());
}

void ZBitmapClickButton::DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) {
    DrawDisabledBack(inCanvas, inTime, GetDrawRect());
}

ZBitmapClickButton* ZBitmapClickButton::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                               ZBitmap* inBitmap, const ZPoint& inOffset, int32_t inClickFlags,
                                               int32_t inRepeatInterval) {
    auto* button = new ZBitmapClickButton(inGuiEditor, inRect, inTag);
    button->SetClickFlags(inClickFlags);
    button->SetRepeatInterval(inRepeatInterval);
    button->SetBackBitmap(inBitmap, inOffset);
    return button;
}

// ---- ZAnimClickButton ----

ZAnimClickButton::ZAnimClickButton(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag)
    : ZClickButton(inGuiEditor, inRect, inTag) {}

ZAnimClickButton::~ZAnimClickButton() = default;

void ZAnimClickButton::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    DrawBackAndFrame(*this, *this, inCanvas, inTime, GetDrawRect(), mFrames[mPressedLook], true);
}

void ZAnimClickButton::DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) {
    DrawBackAndFrame(*this, *this, inCanvas, inTime, GetDrawRect(), mDisabledFrames[mPressedLook], false);
}

// Sets look 1 while the mouse is over the button and 0 otherwise, and asks for a redraw only when
// that changes, so moves within the button cost no drawing.
void ZAnimClickButton::TrackPressedLook(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons,
                                        int32_t inModifiers, uint32_t inTime) {
    const int32_t look = HitTest(inEvent, inPoint, inButtons, inModifiers, inTime) ? 1 : 0;
    if (look == mPressedLook) return;
    mPressedLook = look;
    SetDirty(true);
}

bool ZAnimClickButton::OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                   uint32_t inTime) {
    TrackPressedLook(inEvent, inPoint, inButtons, inModifiers, inTime);
    return ZClickButton::OnMouseDown(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZAnimClickButton::OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                    uint32_t inTime) {
    // Tracking has to come before the base call. The base class may end the press through
    // OnMouseUp, which puts the look back to 0; tracking afterwards could set it to 1 again with
    // no press left to clear it.
    TrackPressedLook(inEvent, inPoint, inButtons, inModifiers, inTime);
    return ZClickButton::OnMouseMoved(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZAnimClickButton::OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                 uint32_t inTime) {
    // The look is reset before the base class notifies, so a redraw made during the notification
    // already shows the button released.
    if (mPressedLook == 1) {
        mPressedLook = 0;
        SetDirty(true);
    }
    return ZClickButton::OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
}

void ZAnimClickButton::SetFramePreset(int32_t inIndex) {
    // Rows 0 and 2 give the pressed look its own frame; row 1 shows frame 0 for both looks, so a
    // press is not visible.
    CopyPreset(kClickPresets, inIndex, mFrames);
}

void ZAnimClickButton::SetFrames(int32_t inReleased, int32_t inPressed) {
    AssignFrames(mFrames, inReleased, inPressed);
}

void ZAnimClickButton::SetDisabledFramePreset(int32_t inIndex) {
    CopyPreset(kClickPresets, inIndex, mDisabledFrames);
}

void ZAnimClickButton::SetDisabledFrames(int32_t inReleased, int32_t inPressed) {
    AssignFrames(mDisabledFrames, inReleased, inPressed);
}

ZAnimClickButton* ZAnimClickButton::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                           ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameHeight,
                                           const ZPoint& inOffset, int32_t inClickFlags, int32_t inRepeatInterval) {
    auto* button = new ZAnimClickButton(inGuiEditor, inRect, inTag);
    button->SetClickFlags(inClickFlags);
    button->SetRepeatInterval(inRepeatInterval);
    button->SetFilmStrip(inBitmap, inFrameCount, inFrameHeight, inOffset);
    return button;
}

// ---- ZOnOffButton ----

ZOnOffButton::ZOnOffButton(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag)
    : ZButton(inGuiEditor, inRect, inTag) {}

ZOnOffButton::~ZOnOffButton() = default;

// Fixes both candidate states for the whole press. They must not be read from the value again
// later, since the value may flip while the button is held and the meaning of inside and outside
// would flip with it.
void ZOnOffButton::BeginPress() {
    mStateAtPress = GetBoolValue();
    mOppositeState = !mStateAtPress;
}

// Inside the button the answer is the opposite of the state at the press, outside it is that state
// itself, so dragging out takes the change back.
bool ZOnOffButton::StateAtPoint(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                uint32_t inTime) {
    return HitTest(inEvent, inPoint, inButtons, inModifiers, inTime) ? mOppositeState : mStateAtPress;
}

bool ZOnOffButton::OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                               uint32_t inTime) {
    BeginPress();
    // Passing on to the move handler applies the while-held modes at the moment of the press,
    // without waiting for the mouse to move.
    return OnMouseMoved(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZOnOffButton::OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                uint32_t inTime) {
    if (!ZLeftButtonDown(inButtons)) return OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
    // The flag is chosen by the state at the press, not the current one. For a button that was off
    // with kZOnWhileHeld, pressing asks for 1.0, dragging out for 0.0 and coming back for 1.0
    // again.
    const int32_t live = mStateAtPress ? kZOffWhileHeld : kZOnWhileHeld;
    // A mode that does not act while held changes nothing yet, but true keeps the press alive so
    // that OnMouseUp can decide.
    if (!(mMode & live)) return true;
    const bool state = StateAtPoint(inEvent, inPoint, inButtons, inModifiers, inTime);
    // A move that leaves the state equal to the current value sends nothing, so dragging about
    // inside the button does not flood the listener.
    if (state != GetBoolValue()) return NotifyValue(GetTag(), state ? 1.0f : 0.0f);
    return true;
}

bool ZOnOffButton::OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                             uint32_t inTime) {
    const int32_t release = mStateAtPress ? kZOffAtRelease : kZOnAtRelease;
    // Without the flag for this direction the value stays as the last move left it. With
    // kZOnAtRelease, a button that was off turns on when let go inside; let go outside, the state
    // equals the value and nothing is sent.
    if (mMode & release) {
        const bool state = StateAtPoint(inEvent, inPoint, inButtons, inModifiers, inTime);
        if (state != GetBoolValue()) NotifyValueChanged(GetTag(), state ? 1.0f : 0.0f);
    }
    return false;
}

ZOnOffButton* ZOnOffButton::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag, int32_t inMode) {
    auto* button = new ZOnOffButton(inGuiEditor, inRect, inTag);
    button->SetMode(inMode);
    return button;
}

// ---- ZAnimOnOffButton ----

ZAnimOnOffButton::ZAnimOnOffButton(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag)
    : ZOnOffButton(inGuiEditor, inRect, inTag) {}

ZAnimOnOffButton::~ZAnimOnOffButton() = default;

// A look from 0 to 3 wins; anything else, such as the resting -1, falls back to 2 for on and 0 for
// off. The range test also keeps the index within the frame tables.
int32_t ZAnimOnOffButton::ShownLook() {
    if (mLook >= 0 && mLook <= 3) return mLook;
    return GetBoolValue() ? 2 : 0;
}

void ZAnimOnOffButton::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    DrawBackAndFrame(*this, *this, inCanvas, inTime, GetDrawRect(), mFrames[ShownLook()], true);
}

void ZAnimOnOffButton::DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) {
    DrawBackAndFrame(*this, *this, inCanvas, inTime, GetDrawRect(), mDisabledFrames[ShownLook()], false);
}

bool ZAnimOnOffButton::OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                   uint32_t inTime) {
    const bool on = GetBoolValue();
    // A press that can change the value shows the pressed look of its own state, 1 from off and 3
    // from on. One that cannot shows the other state's pressed look, 3 from off and 1 from on.
    // These looks must be set before the base call, which goes on to OnMouseMoved and reads them
    // there.
    if (CanChange(on))
        mInsideLook = on ? 3 : 1;
    else
        mInsideLook = on ? 1 : 3;
    mOutsideLook = on ? 2 : 0;
    return ZOnOffButton::OnMouseDown(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZAnimOnOffButton::OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                    uint32_t inTime) {
    // Both looks date from the press, so they hold still even when a while-held mode flips the
    // value. Off with kZOnWhileHeld keeps look 1 inside, although the value is then on.
    const int32_t look = HitTest(inEvent, inPoint, inButtons, inModifiers, inTime) ? mInsideLook : mOutsideLook;
    if (look != mLook) {
        mLook = look;
        SetDirty(true);
    }
    return ZOnOffButton::OnMouseMoved(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZAnimOnOffButton::OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                 uint32_t inTime) {
    // Going back to -1 hands the drawing to the value and lets SetLook work again. It is done
    // before the base call, so a redraw during the notification follows the value.
    mInsideLook = mOutsideLook = -1;
    if (mLook != -1) {
        mLook = -1;
        SetDirty(true);
    }
    return ZOnOffButton::OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
}

void ZAnimOnOffButton::SetFramePreset(int32_t inIndex) {
    CopyPreset(kOnOffPresets, inIndex, mFrames);
}

void ZAnimOnOffButton::SetFrames(int32_t inF0, int32_t inF1, int32_t inF2, int32_t inF3) {
    AssignFrames(mFrames, inF0, inF1, inF2, inF3);
}

void ZAnimOnOffButton::SetDisabledFramePreset(int32_t inIndex) {
    CopyPreset(kOnOffPresets, inIndex, mDisabledFrames);
}

void ZAnimOnOffButton::SetDisabledFrames(int32_t inF0, int32_t inF1, int32_t inF2, int32_t inF3) {
    AssignFrames(mDisabledFrames, inF0, inF1, inF2, inF3);
}

void ZAnimOnOffButton::SetLook(int32_t inLook) {
    // During a press the mouse handlers own the look, so a call from outside is dropped, not
    // stored for later. Passing -1 returns the choice to the value.
    if (mInsideLook == -1 && mOutsideLook == -1) mLook = inLook;
}

ZAnimOnOffButton* ZAnimOnOffButton::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                           ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameHeight,
                                           const ZPoint& inOffset, int32_t inFramePreset, int32_t inMode) {
    auto* button = new ZAnimOnOffButton(inGuiEditor, inRect, inTag);
    button->SetMode(inMode);
    // The preset sets the enabled frames only; the disabled ones keep their initial values until
    // they are set separately.
    button->SetFramePreset(inFramePreset);
    button->SetFilmStrip(inBitmap, inFrameCount, inFrameHeight, inOffset);
    return button;
}

// ---- Z8AnimOnOffButton ----

Z8AnimOnOffButton::Z8AnimOnOffButton(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag)
    : ZOnOffButton(inGuiEditor, inRect, inTag) {}

Z8AnimOnOffButton::~Z8AnimOnOffButton() = default;

// Works as in the four-look button, but with looks 0 to 7, where 4 is on at rest.
int32_t Z8AnimOnOffButton::ShownLook() {
    if (mLook >= 0 && mLook <= 7) return mLook;
    return GetBoolValue() ? 4 : 0;
}

void Z8AnimOnOffButton::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    DrawBackAndFrame(*this, *this, inCanvas, inTime, GetDrawRect(), mFrames[ShownLook()], true);
    // Notes that the in-between look has been drawn while a step is still due. OnMouseOver waits
    // for this, so a slow redraw cannot make the first look of a step go by unseen.
    mDrawn = mTargetLook != mLook;
}

void Z8AnimOnOffButton::DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) {
    DrawBackAndFrame(*this, *this, inCanvas, inTime, GetDrawRect(), mDisabledFrames[ShownLook()], false);
    mDrawn = mTargetLook != mLook;
}

// Each step shows the first pressed look at once and leaves the target for OnMouseOver. From off,
// a press runs 1 then 2 and dragging out runs 1 then 0; from on, it is 5 then 6 and 5 then 4,
// provided the press can change the value.
void Z8AnimOnOffButton::StartStep(int32_t inTarget, uint32_t inTime) {
    mLook = mFirstPressLook;
    mTargetLook = inTarget;
    mLastStepTime = inTime;
    mDrawn = false;
    SetDirty(true);
}

bool Z8AnimOnOffButton::OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                    uint32_t inTime) {
    const bool on = GetBoolValue();
    const bool toOther = CanChange(on);
    // Pressing towards the other state animates 1, 2 from off and 5, 6 from on.
    const bool highPair = toOther == on;
    mFirstPressLook = highPair ? 5 : 1;
    mSecondPressLook = highPair ? 6 : 2;
    mRestLook = on ? 4 : 0;
    StartStep(mSecondPressLook, inTime);
    // BeginPress stands in for the base OnMouseDown, which is not called here. It has to run
    // before OnMouseMoved, which compares against the states it records.
    BeginPress();
    return OnMouseMoved(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool Z8AnimOnOffButton::OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                     uint32_t inTime) {
    if (HitTest(inEvent, inPoint, inButtons, inModifiers, inTime)) {
        // A step starts only if its goal is neither shown nor already under way. Without the
        // second test, moves during a step would restart it and its clock, and steady dragging
        // would hold the first look.
        if (mSecondPressLook != mLook && mSecondPressLook != mTargetLook) StartStep(mSecondPressLook, inTime);
    } else if (mRestLook != mLook && mRestLook != mTargetLook) {
        StartStep(mRestLook, inTime);
    }
    return ZOnOffButton::OnMouseMoved(inEvent, inPoint, inButtons, inModifiers, inTime);
}

void Z8AnimOnOffButton::OnMouseOver(ZEvent*, const ZPoint&, int32_t, int32_t, uint32_t inTime) {
    // The second half of a step needs a drawn first look and more than the step time: with a step
    // time of 50 and a start at 1000, it comes at 1051, not at 1050. It advances only when this
    // handler is called, as there is no timer here.
    if (mTargetLook != mLook && mDrawn && mLastStepTime + uint32_t(mStepTime) < inTime) {
        mLook = mTargetLook;
        mLastStepTime = inTime;
        mDrawn = false;
        SetDirty(true);
    }
}

bool Z8AnimOnOffButton::OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                  uint32_t inTime) {
    // Clearing the looks ends a running step, wherever it stands, and the value picks the look
    // from here on. The target of -1 is also what opens SetLook again.
    mFirstPressLook = mSecondPressLook = mTargetLook = mRestLook = -1;
    mLastStepTime = inTime;
    mDrawn = false;
    mLook = -1;
    SetDirty(true);
    return ZOnOffButton::OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
}

void Z8AnimOnOffButton::SetFramePreset(int32_t inIndex) {
    CopyPreset(k8LookPresets, inIndex, mFrames);
}

void Z8AnimOnOffButton::SetFrames(int32_t inF0, int32_t inF1, int32_t inF2, int32_t inF3, int32_t inF4,
                                  int32_t inF5, int32_t inF6, int32_t inF7) {
    AssignFrames(mFrames, inF0, inF1, inF2, inF3, inF4, inF5, inF6, inF7);
}

void Z8AnimOnOffButton::SetDisabledFramePreset(int32_t inIndex) {
    CopyPreset(k8LookPresets, inIndex, mDisabledFrames);
}

void Z8AnimOnOffButton::SetDisabledFrames(int32_t inF0, int32_t inF1, int32_t inF2, int32_t inF3, int32_t inF4,
                                          int32_t inF5, int32_t inF6, int32_t inF7) {
    AssignFrames(mDisabledFrames, inF0, inF1, inF2, inF3, inF4, inF5, inF6, inF7);
}

void Z8AnimOnOffButton::SetLook(int32_t inLook) {
    // The target stays set after a step has finished, so calls are dropped until the release and
    // not just while the look is moving.
    if (mTargetLook == -1) mLook = inLook;
}

Z8AnimOnOffButton* Z8AnimOnOffButton::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                             ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameHeight,
                                             const ZPoint& inOffset, int32_t inFramePreset, int32_t inMode,
                                             int32_t inStepTime) {
    auto* button = new Z8AnimOnOffButton(inGuiEditor, inRect, inTag);
    button->SetMode(inMode);
    // An index outside the preset table is ignored, and the button then keeps the enabled frames
    // it was constructed with.
    button->SetFramePreset(inFramePreset);
    button->SetFilmStrip(inBitmap, inFrameCount, inFrameHeight, inOffset);
    button->SetStepTime(inStepTime);
    return button;
}
