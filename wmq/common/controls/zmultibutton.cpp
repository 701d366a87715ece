/*
 * Turns a press on one of several owned controls into one notification of an index for the whole
 * group. OnMouseDown picks the member and fixes two target indices before it forwards the press.
 * The member's own notice then comes back through ValueChanged, which picks one of the two and
 * notifies under the group's tag. SetValue later switches the members to match. The active member
 * and the two indices live only for the length of a press, and DropPress clears them together.
 */
#include "controls/zmultibutton.h"

ZMultiButton::ZMultiButton(ZGuiEditor* inGuiEditor, int32_t inTag)
    : ZControl(inGuiEditor, ZRect{0, 0, 0, 0}, inTag) {}

ZMultiButton::~ZMultiButton() {
    DeleteButtons();
}

ZMultiButton* ZMultiButton::Create(ZGuiEditor* inGuiEditor, int32_t inTag) {
    return new ZMultiButton(inGuiEditor, inTag);
}

void ZMultiButton::AddButton(int32_t inIndex, ZControl* inControl) {
    if (!inControl) return;
    for (const Member& member : mMembers) {
        if (member.control == inControl) return;
    }
    // This registration is what brings the member's notices to ValueChanged; without it a press
    // would reach the member but never change the group.
    inControl->AddListener(this);
    mMembers.push_back({inIndex, inControl});
}

void ZMultiButton::DeleteButtons() {
    // The active member goes with the others: no later move may reach it.
    DropPress();
    // The list is emptied before the first delete, so a call that reaches the group from a
    // member's destructor finds no members rather than deleted ones.
    std::vector<Member> members;
    members.swap(mMembers);
    for (const Member& member : members) delete member.control;
}

// The position is the order of adding, which need not equal the parameter index the member stands
// for.
ZControl* ZMultiButton::GetButton(int32_t inPosition) const {
    if (inPosition < 0 || inPosition >= GetButtonCount()) return nullptr;
    return mMembers[size_t(inPosition)].control;
}

int32_t ZMultiButton::GetButtonIndex(int32_t inPosition) const {
    if (inPosition < 0 || inPosition >= GetButtonCount()) return -1;
    return mMembers[size_t(inPosition)].index;
}

void ZMultiButton::DropPress() {
    mActive = nullptr;
    mPressIndex = -1;
    mReleaseIndex = -1;
}

// The group has to answer for its members here, since no view asks them.
bool ZMultiButton::IsDirty() {
    if (ZControl::IsDirty()) return true;
    for (const Member& member : mMembers) {
        if (member.control->IsDirty()) return true;
    }
    return false;
}

void ZMultiButton::DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) {
    for (const Member& member : mMembers) member.control->Draw(inCanvas, inTime);
}

void ZMultiButton::DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) {
    for (const Member& member : mMembers) member.control->Draw(inCanvas, inTime);
}

bool ZMultiButton::OnMouseDown(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                               uint32_t inTime) {
    // Clears a press that never saw its release; if no member is hit, mActive stays null and the
    // press is refused.
    DropPress();
    // Runs against the drawing order, so where members overlap the one drawn on top wins.
    for (auto it = mMembers.rbegin(); it != mMembers.rend(); ++it) {
        if (!it->control->HitTest(inEvent, inPoint, inButtons, inModifiers, inTime)) continue;
        const int32_t current = GetStepIndex();
        mActive = it->control;
        // With index 1 current and deselect index 0, pressing member 1 gives press 1 and release
        // 0, so its off notice selects 0. Pressing member 2 gives press 2 and release 1, so an off
        // notice before the release goes back to 1. Both are set before forwarding because the
        // member may notify inside its OnMouseDown.
        if (it->index == current) {
            mPressIndex = current;
            mReleaseIndex = mDeselectIndex;
        } else {
            mPressIndex = it->index;
            mReleaseIndex = current;
        }
        break;
    }
    if (!mActive) return false;
    // A member's notice may end in a listener that removes the group (and so the members).
    ZLifelineGuard alive(GetLifeline());
    const bool taken = mActive->OnMouseDown(inEvent, inPoint, inButtons, inModifiers, inTime);
    if (!alive.IsAlive()) return false;
    if (!taken) DropPress();
    return taken;
}

bool ZMultiButton::OnMouseMoved(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                                uint32_t inTime) {
    if (!mActive) return false;
    ZLifelineGuard alive(GetLifeline());
    const bool kept = mActive->OnMouseMoved(inEvent, inPoint, inButtons, inModifiers, inTime);
    if (!alive.IsAlive()) return false;
    if (!kept) DropPress();
    return kept;
}

bool ZMultiButton::OnMouseUp(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                             uint32_t inTime) {
    if (!mActive) return false;
    ZLifelineGuard alive(GetLifeline());
    const bool result = mActive->OnMouseUp(inEvent, inPoint, inButtons, inModifiers, inTime);
    // Dropped only after the member has handled the release, as a notice sent from there still
    // needs the two indices.
    if (alive.IsAlive()) DropPress();
    return result;
}

void ZMultiButton::OnMouseOver(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                               uint32_t inTime) {
    for (const Member& member : mMembers) member.control->OnMouseOver(inEvent, inPoint, inButtons, inModifiers, inTime);
}

// The group starts with an empty rect of its own, so the members' areas have to be asked as well.
bool ZMultiButton::IntersectsRect(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inRect) {
    if (ZControl::IntersectsRect(inCanvas, inTime, inRect)) return true;
    for (const Member& member : mMembers) {
        if (member.control->IntersectsRect(inCanvas, inTime, inRect)) return true;
    }
    return false;
}

bool ZMultiButton::HitTest(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                           uint32_t inTime) {
    if (mMembers.empty()) return ZControl::HitTest(inEvent, inPoint, inButtons, inModifiers, inTime);
    for (const Member& member : mMembers) {
        if (member.control->HitTest(inEvent, inPoint, inButtons, inModifiers, inTime)) return true;
    }
    return false;
}

void ZMultiButton::SetValue(float inValue) {
    // The base stores the value first, so that GetStepIndex below reads the new one.
    ZControl::SetValue(inValue);
    const int32_t index = GetStepIndex();
    for (const Member& member : mMembers) member.control->SetBoolValue(member.index == index);
}

void ZMultiButton::ValueChanged(int32_t, float inValue) {
    // A target of -1 means no press is under way, or a deselect index of -1, which leaves the
    // current member selected. A target equal to the current index is dropped as no change.
    const int32_t target = inValue < 0.5f ? mReleaseIndex : mPressIndex;
    if (target == -1 || target == GetStepIndex()) return;
    NotifyValueChanged(GetTag(), StepValueOf(target));
}
