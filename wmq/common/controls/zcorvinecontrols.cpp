/*
 * Lets a knob or switch open the text field of a linked value box, and decides which box a shared
 * value view shows. A left press given to DispatchModalMouseDown goes on to the linked box. The
 * dial then takes the box's place as modal pane and passes mouse and key calls on while
 * ModalDisplay finds the field open, whereas the switch leaves the box modal. When the edit ends,
 * the box registers itself as sticky with its view, and the view's OnMouseOver starts and checks
 * the sticky time.
 */
#include "controls/zcorvinecontrols.h"

#include "gui/zguieditor.h"
#include "gui/ztiming.h"
#include "misc/zassert.h"

namespace {

constexpr const char* kCorvineControlsSource = "wmq/common/controls/zcorvinecontrols";

}  // namespace

// ---- ZPluginFontTextEditControl ----

ZPluginFontTextEditControl::ZPluginFontTextEditControl(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag)
    : ZFontTextEdit(inGuiEditor, inRect, inTag) {}

ZPluginFontTextEditControl::~ZPluginFontTextEditControl() = default;

// The view lets go of its sticky box even when the press is not taken. While the field is open the
// link is not needed: OnMouseOver finds the open box through IsEditing.
bool ZPluginFontTextEditControl::DispatchModalMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons,
                                                        int32_t inModifiers, uint32_t inTime) {
    ZLifelineGuard alive(GetLifeline());
    const bool taken = ZPane::DispatchModalMouseDown(inEvent, inPoint, inButtons, inModifiers, inTime);
    // The box is gone, so neither its view link nor the base's answer is used. False also keeps a
    // calling dial from making itself modal for a field that no longer exists.
    if (!alive.IsAlive()) return false;
    if (ZCorvineMultiTextView* view = GetValueView()) view->SetStickyDisplay(nullptr);
    return taken;
}

bool ZPluginFontTextEditControl::EndModal(bool inCommit) {
    // A listener of the committed value may remove this box.
    ZLifelineGuard alive(GetLifeline());
    const bool result = ZPane::EndModal(inCommit);
    if (!alive.IsAlive()) return result;
    // Done whatever inCommit and the result were, so a cancelled edit keeps its box shown for the
    // sticky time too.
    if (ZCorvineMultiTextView* view = GetValueView()) view->SetStickyDisplay(this);
    return result;
}

// ---- ZCorvineAnimDial ----

ZCorvineAnimDial::~ZCorvineAnimDial() = default;

ZCorvineAnimDial* ZCorvineAnimDial::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                           ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameHeight,
                                           const ZPoint& inOffset, int32_t inDirectionFlags, int32_t inAngleStart,
                                           int32_t inAngleEnd, int32_t inCentreX, int32_t inCentreY) {
    return ZCreateFilmDial<ZCorvineAnimDial>(inGuiEditor, inRect, inTag, inBitmap, inFrameCount, inFrameHeight,
                                             inOffset, inDirectionFlags, inAngleStart, inAngleEnd, inCentreX,
                                             inCentreY);
}

// The hand-over flag is cleared first, so a press that fails a test below leaves the dial handling
// its own input. The box has to be asked before SetModalPane, because opening the field makes the
// box modal and would undo an earlier call.
bool ZCorvineAnimDial::DispatchModalMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons,
                                              int32_t inModifiers, uint32_t inTime) {
    mDisplayModal = false;
    ZTextEdit* display = GetLinkedDisplay();
    if (!ZLeftButtonDown(inButtons) || !display) return false;
    ZLifelineGuard alive(GetLifeline());
    const bool taken = display->DispatchModalMouseDown(inEvent, inPoint, inButtons, inModifiers, inTime);
    // Opening the field may have removed this knob, and then mDisplayModal must not be written.
    if (!alive.IsAlive()) return false;
    mDisplayModal = taken;
    if (taken) {
        // The box made itself the modal pane; the knob takes its place and routes the input.
        if (ZGuiEditor* editor = GetGuiEditor())
            editor->SetModalPane(this);
        else
            WMQ_ASSERT("mGuiEditor != 0L", kCorvineControlsSource, __LINE__);
    }
    return taken;
}

// The flag is cleared before the box ends its edit, because listeners run by that call may remove
// this knob. Nothing of the knob is touched after it.
bool ZCorvineAnimDial::EndModal(bool inCommit) {
    ZTextEdit* display = GetLinkedDisplay();
    if (!display) return false;
    mDisplayModal = false;
    return display->EndModal(inCommit);
}

// Clearing a stale flag matters: without it, a field opened later in another way would draw this
// knob's mouse and keys to the box.
ZTextEdit* ZCorvineAnimDial::ModalDisplay() {
    ZTextEdit* display = mDisplayModal ? GetLinkedDisplay() : nullptr;
    // The field may end by itself (Return, Escape): the hand-over ends with it.
    if (!display || !display->IsEditing()) {
        mDisplayModal = false;
        return nullptr;
    }
    return display;
}

// Like the other input methods below, this asks ModalDisplay anew on each call, so the first event
// after the field has closed goes to the dial again. The point is passed on unchanged.
bool ZCorvineAnimDial::OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                   uint32_t inTime) {
    if (ZTextEdit* display = ModalDisplay())
        return display->OnMouseDown(inEvent, inPoint, inButtons, inModifiers, inTime);
    return ZAnimDial::OnMouseDown(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZCorvineAnimDial::OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                    uint32_t inTime) {
    if (ZTextEdit* display = ModalDisplay())
        return display->OnMouseMoved(inEvent, inPoint, inButtons, inModifiers, inTime);
    return ZAnimDial::OnMouseMoved(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZCorvineAnimDial::OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                 uint32_t inTime) {
    if (ZTextEdit* display = ModalDisplay())
        return display->OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
    return ZAnimDial::OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
}

// The key may close the field inside this call, as Return or Escape does; the next key then
// reaches ZAnimDial.
bool ZCorvineAnimDial::OnKeyDown(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                                 uint32_t inTime) {
    if (ZTextEdit* display = ModalDisplay())
        return display->OnKeyDown(inEvent, inCharacter, inModifiers, inKeyCode, inTime);
    return ZAnimDial::OnKeyDown(inEvent, inCharacter, inModifiers, inKeyCode, inTime);
}

bool ZCorvineAnimDial::OnKeyUp(ZEvent* inEvent, char inCharacter, int32_t inModifiers, int32_t inKeyCode,
                               uint32_t inTime) {
    if (ZTextEdit* display = ModalDisplay())
        return display->OnKeyUp(inEvent, inCharacter, inModifiers, inKeyCode, inTime);
    return ZAnimDial::OnKeyUp(inEvent, inCharacter, inModifiers, inKeyCode, inTime);
}

// ---- ZCorvineRotarySwitch ----

ZCorvineRotarySwitch::~ZCorvineRotarySwitch() = default;

ZCorvineRotarySwitch* ZCorvineRotarySwitch::Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                                   ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameHeight,
                                                   const ZPoint& inOffset, int32_t inDirectionFlags,
                                                   int32_t inAngleStart, int32_t inAngleEnd, int32_t inCentreX,
                                                   int32_t inCentreY, const ZRect* inAreas, int32_t inCount) {
    return ZCreateFilmDial<ZCorvineRotarySwitch>(inGuiEditor, inRect, inTag, inBitmap, inFrameCount, inFrameHeight,
                                                 inOffset, inDirectionFlags, inAngleStart, inAngleEnd, inCentreX,
                                                 inCentreY, inAreas, inCount);
}

// Unlike the dial, the switch does not put itself in the box's place. The box stays the modal pane
// and gets its input directly, so no hand-over flag or routing is needed here.
bool ZCorvineRotarySwitch::DispatchModalMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons,
                                                  int32_t inModifiers, uint32_t inTime) {
    ZTextEdit* display = GetLinkedDisplay();
    if (!ZLeftButtonDown(inButtons) || !display) return false;
    return display->DispatchModalMouseDown(inEvent, inPoint, inButtons, inModifiers, inTime);
}

bool ZCorvineRotarySwitch::EndModal(bool inCommit) {
    ZTextEdit* display = GetLinkedDisplay();
    return display ? display->EndModal(inCommit) : false;
}

// The order matters: the area notifies first, so StartGesture reads the value that this left
// behind, and StartGesture sets up the angle mapper that ValueAtPoint reads later. A refused
// notification ends the press before a gesture begins.
bool ZCorvineRotarySwitch::OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons,
                                       int32_t inModifiers, uint32_t inTime) {
    // Has to be false before the OnMouseMoved call below, or that call would skip the base's drag
    // code.
    mPressOnly = false;
    const int32_t i = FindPosition(inEvent, inPoint);
    if (i != -1 && !NotifyValue(GetTag(), IndexValue(i))) return false;
    const int32_t h = HitCode(inEvent, inPoint, inButtons, inModifiers, inTime);
    if (h == kZDialRefused) return false;
    StartGesture(inPoint, inModifiers, h);
    // The point is the one StartGesture has just stored, so this first drag step is zero and a
    // left press alone changes nothing.
    if (!ZLeftButtonDown(inButtons) || GetKnobMode() != kZKnobLinear)
        return OnMouseMoved(inEvent, inPoint, inButtons, inModifiers, inTime);
    if (!IsFineGesture() && h != kZDialOnPosition) {
        // A position area has notified already.
        // Told even when it is the current position, as a jump of the dial is.
        const float value = ValueAtPoint(inEvent, inPoint, inButtons, inModifiers, inTime);
        if (!NotifyValue(GetTag(), value)) return false;
    }
    // Set after the last refusal, together with hiding the cursor, so a press that returned false
    // leaves the cursor as it was.
    mPressOnly = true;
    if (inEvent) inEvent->HideCursor();
    return true;
}

bool ZCorvineRotarySwitch::OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons,
                                        int32_t inModifiers, uint32_t inTime) {
    if (!mPressOnly) return ZAnimRotarySwitch::OnMouseMoved(inEvent, inPoint, inButtons, inModifiers, inTime);
    // A move without the left button counts as the release, so the cursor comes back even if the
    // real release was not delivered.
    if (!ZLeftButtonDown(inButtons)) return OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
    return true;
}

bool ZCorvineRotarySwitch::OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons,
                                     int32_t inModifiers, uint32_t inTime) {
    if (mPressOnly) {
        mPressOnly = false;
        if (inEvent) inEvent->ShowCursor();
    }
    return ZAnimRotarySwitch::OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
}

// ---- ZCorvineMultiTextView ----

ZCorvineMultiTextView::ZCorvineMultiTextView(ZGuiEditor* inGuiEditor, const ZRect& inRect)
    : ZMultiTextView(inGuiEditor, inRect) {}

ZCorvineMultiTextView::~ZCorvineMultiTextView() = default;

// The time cannot start here, as no event time is at hand; OnMouseOver takes it from its next
// call. Setting the same box again restarts its time.
void ZCorvineMultiTextView::SetStickyDisplay(ZPluginFontTextEditControl* inDisplay) {
    mStickyDisplay = inDisplay;
    mStickyStarted = false;
}

// The pane must not be null, since its tag is read at the end. If it is not a child of this view,
// every child ends up hidden.
void ZCorvineMultiTextView::ShowOnly(ZPane* inPane) {
    bool changed = false;
    for (int32_t i = 0; i < GetPaneCount(); ++i) {
        ZPane* child = GetPaneAt(i);
        // Skips a child that is already in the state it should have, so repeated hover steps cause
        // no redraw.
        if (!child || (child == inPane) == child->IsVisible()) continue;
        if (child == inPane)
            child->Show();
        else
            child->Hide();
        changed = true;
    }
    if (changed) SetDirty(true);
    SetShownTag(inPane->GetTag());
}

// Three cases in order of rank: an open field, a sticky box whose time still runs, then the base's
// hover logic. A sticky box that has run out is dropped and the base handles the same event, so no
// hover step is lost.
void ZCorvineMultiTextView::OnMouseOver(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons,
                                        int32_t inModifiers, uint32_t inTime) {
    ZGuiEditor* editor = GetGuiEditor();
    if (!editor) return;
    // A box whose field is open stays shown while it takes the typing.
    for (int32_t i = 0; i < GetPaneCount(); ++i) {
        auto* edit = dynamic_cast<ZTextEdit*>(GetPaneAt(i));
        if (edit && edit->IsEditing()) {
            ShowOnly(edit);
            return;
        }
    }
    ZPluginFontTextEditControl* sticky = GetStickyDisplay();
    if (!sticky) {
        // A hold time of zero removes the base's delay, which an earlier sticky box may have left
        // set.
        SetHoldTime(0);
        ZMultiTextView::OnMouseOver(inEvent, inPoint, inButtons, inModifiers, inTime);
        return;
    }
    const uint32_t hold = ZScaledTime(kZStickyValueTime);
    SetHoldTime(hold);
    if (!mStickyStarted) {
        mStickyStart = inTime;
        mStickyStarted = true;
    }
    // Another control that is dragged or hovered ends it; while a control is dragged the
    // editor has no hover pane.
    const int32_t tag = sticky->GetTag();
    bool rests;
    if (ZPane* captured = editor->GetCapturePane()) {
        // A box and its control are matched by tag alone, so a linked pair must carry the same tag
        // for the sticky time to work.
        rests = captured->GetTag() == tag;
    } else {
        ZPane* hovered = editor->GetHoverPane();
        rests = !hovered || hovered->GetTag() == tag;
    }
    // Elapsed time as an unsigned difference: the tick counter wraps.
    if (rests && uint32_t(inTime - mStickyStart) <= hold) {
        ShowOnly(sticky);
        return;
    }
    SetStickyDisplay(nullptr);
    // The base's hold has passed, so whatever is hovered shows at once.
    SetHoldStart(inTime - hold - 1);
    ZMultiTextView::OnMouseOver(inEvent, inPoint, inButtons, inModifiers, inTime);
}
