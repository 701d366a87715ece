/*
 * Adapts the kit's control callbacks to calls on the framework editor and paints that editor when
 * the kit asks for a draw. An input handler builds a ZQpn3ScopedEvent on the frame's window, runs
 * the kit's values through the static Convert functions and hands the results to mGuiEditor. The
 * editor's answer to a press, move, wheel step or key press decides whether open edits end through
 * the editor view, so SetEditorWrapper has to run before the first event. The key handlers share
 * mHeldKeys, which tells a first press from a repeat.
 */
#include "zqpn3controlwrapper.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "gui/zcanvas.h"
#include "gui/zevent.h"
#include "gui/zguieditor.h"
#include "gui/zonscreencanvas.h"
#include "misc/zassert.h"
#include "qpngui/lib/cdrawcontext.h"
#include "qpngui/lib/cframe.h"
#include "qpngui/lib/platform/iplatformframe.h"
#include "zqpn3editorviewwrapper.h"
#include "zqpn3guibackend.h"

using namespace QPNGUI;

namespace {

constexpr const char* kControlWrapperSource = "wmq/qpn3/source/zqpn3controlwrapper";

// The modifier is part of a key's identity: the same character with and without shift makes two
// different held keys.
bool SameKey(const KeyCode& a, const KeyCode& b) {
    return a.character == b.character && a.virt == b.virt && a.modifier == b.modifier;
}

}  // namespace

ZQpn3ControlWrapper::ZQpn3ControlWrapper(ZGuiEditor* inGuiEditor, const CRect& inSize, IControlListener* inListener,
                                         int32_t inTag, CBitmap* inBackground)
    : CControl(inSize, inListener, inTag, inBackground), mGuiEditor(inGuiEditor) {
    WMQ_CHECK(inGuiEditor != 0L, kControlWrapperSource);
}

ZQpn3ControlWrapper::ZQpn3ControlWrapper(const ZQpn3ControlWrapper& inOther)
    : CControl(inOther), mGuiEditor(inOther.mGuiEditor), mQpnEditorWrapper(inOther.mQpnEditorWrapper) {}

ZQpn3ControlWrapper::~ZQpn3ControlWrapper() {
    // The editor view owns the editor.
    mGuiEditor = nullptr;
}

// Asks the parent view for its frame and uses the control's own getFrame only when there is no
// parent. A missing link gives null: onWheel, onKeyDown and onKeyUp then skip the editor, while
// the mouse button and move handlers still pass the null to their event.
void* ZQpn3ControlWrapper::FrameWindow() const {
    CView* parent = getParentView();
    CFrame* frame = parent ? parent->getFrame() : getFrame();
    if (!frame) return nullptr;
    IPlatformFrame* platform = frame->getPlatformFrame();
    return platform ? platform->getPlatformRepresentation() : nullptr;
}

void ZQpn3ControlWrapper::EndGuiEdits() {
    // mQpnEditorWrapper is null until SetEditorWrapper is called, so the pointer is tested again
    // after the check before it is used.
    WMQ_CHECK(mQpnEditorWrapper != 0L, kControlWrapperSource);
    if (mQpnEditorWrapper) mQpnEditorWrapper->EndGuiEdits();
}

// Tests each bit on its own, so buttons pressed together stay together: kLButton with 0x8 gives
// kZButtonLeft | kZButtonRight. Other bits of the word, such as the modifiers, are dropped.
int32_t ZQpn3ControlWrapper::ConvertButtons(uint32_t inKitButtons) {
    int32_t buttons = 0;
    if (inKitButtons & CButtonState::kLButton) buttons |= kZButtonLeft;
    if (inKitButtons & 0x4) buttons |= kZButtonMiddle;
    if (inKitButtons & 0x8) buttons |= kZButtonRight;
    return buttons;
}

// Reads the same kit word as ConvertButtons; the mouse handlers call both on one value to split it
// in two.
int32_t ZQpn3ControlWrapper::ConvertModifiers(uint32_t inKitButtons) {
    int32_t modifiers = 0;
    if (inKitButtons & CButtonState::kShift) modifiers |= kZModifierShift;
    if (inKitButtons & CButtonState::kControl) modifiers |= kZModifierControl;
    if (inKitButtons & CButtonState::kAlt) modifiers |= kZModifierAlt;
    if (inKitButtons & CButtonState::kApple) modifiers |= kZModifierCommand;
    return modifiers;
}

// Key events carry their own MODIFIER_ bits in a byte, not the kit's button word, hence a separate
// mapping to the same kZModifier flags.
int32_t ZQpn3ControlWrapper::ConvertKeyModifiers(uint8_t inKitModifiers) {
    int32_t modifiers = 0;
    if (inKitModifiers & MODIFIER_SHIFT) modifiers |= kZModifierShift;
    if (inKitModifiers & MODIFIER_CONTROL) modifiers |= kZModifierControl;
    if (inKitModifiers & MODIFIER_ALTERNATE) modifiers |= kZModifierAlt;
    if (inKitModifiers & 0x4) modifiers |= kZModifierCommand;
    return modifiers;
}

// Virtual keys with a fixed character win over the character field, the number pad and its
// operators come next, and inKey.character counts only when none of them matches.
char ZQpn3ControlWrapper::ConvertKeyCharacter(const KeyCode& inKey) {
    static const char kPadOperators[] = {'*', '+', ',', '-', '.', '/'};
    switch (inKey.virt) {
        case VKEY_BACK: return 8;
        case VKEY_TAB: return 9;
        case VKEY_RETURN: return 13;
        case VKEY_ESCAPE: return 27;
        case VKEY_SPACE: return 32;
        case VKEY_ENTER: return 3;
        case VKEY_DELETE: return 127;
        case VKEY_EQUALS: return '=';
        default: break;
    }
    // VKEY_NUMPAD0 + 7 gives '0' + 7, which is '7'.
    if (inKey.virt >= VKEY_NUMPAD0 && inKey.virt <= VKEY_NUMPAD0 + 9)
        return static_cast<char>('0' + (inKey.virt - VKEY_NUMPAD0));
    // Relies on the six operator keys following VKEY_MULTIPLY in the order of kPadOperators:
    // VKEY_MULTIPLY + 3 picks '-'. The bound of + 5 keeps the index inside the table.
    if (inKey.virt >= VKEY_MULTIPLY && inKey.virt <= VKEY_MULTIPLY + 5) return kPadOperators[inKey.virt - VKEY_MULTIPLY];
    // Only the low byte survives: a character of 0x141 comes out as 0x41, 'A'.
    return static_cast<char>(inKey.character & 0xFF);
}

// Looks up the virtual key first, then lets the character overrule it. A key that neither switch
// knows yields kZKeyNone.
int32_t ZQpn3ControlWrapper::ConvertKeyCode(const KeyCode& inKey) {
    int32_t code = kZKeyNone;
    const uint8_t v = inKey.virt;
    switch (v) {
        case 1: code = kZKeyBack; break;
        case 2: code = kZKeyTab; break;
        case 3: code = kZKeyClear; break;
        case 4: code = kZKeyReturn; break;
        case 6: code = kZKeyEscape; break;
        case 7: code = kZKeySpace; break;
        case 9: code = kZKeyEnd; break;
        case 10: code = kZKeyHome; break;
        case 11: code = kZKeyLeft; break;
        case 12: code = kZKeyUp; break;
        case 13: code = kZKeyRight; break;
        case 14: code = kZKeyDown; break;
        case 15: code = kZKeyPageUp; break;
        case 16: code = kZKeyPageDown; break;
        case 19: code = kZKeyEnter; break;
        case 21: code = kZKeyInsert; break;
        case 22: code = kZKeyDelete; break;
        case 23: code = kZKeyHelp; break;
        case 34: code = kZKeyMultiply; break;
        case 35: code = kZKeyAdd; break;
        case 36: code = kZKeySeparator; break;
        case 37: code = kZKeySubtract; break;
        case 38: code = kZKeyDecimal; break;
        case 39: code = kZKeyDivide; break;
        case 57: code = kZKeyEquals; break;
        default:
            // Both ranges map by offset, so the framework codes must be contiguous too: 26 gives
            // kZKeyNumPad0 + 2, and 51 gives kZKeyF1 + 11.
            if (v >= 24 && v <= 33) code = kZKeyNumPad0 + (v - 24);
            else if (v >= 40 && v <= 51) code = kZKeyF1 + (v - 40);
            break;
    }
    // The control characters name their key whatever the virtual key says.
    switch (inKey.character) {
        // With virt 19 and character 13 the first switch sets kZKeyEnter, yet the result is
        // kZKeyReturn.
        case 3: return kZKeyEnter;
        case 8: return kZKeyBack;
        case 9: return kZKeyTab;
        case 13: return kZKeyReturn;
        case 27: return kZKeyEscape;
        case 32: return kZKeySpace;
        case 127: return kZKeyDelete;
        default: return code;
    }
}

CMouseEventResult ZQpn3ControlWrapper::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!mGuiEditor) return kMouseEventNotHandled;
    CFrame* frame = getParentView() ? getParentView()->getFrame() : getFrame();
    ZQpn3ScopedEvent e(FrameWindow());
    // Scale and knob mode are read from the frame anew at each press, so a changed knob mode
    // reaches the editor with the next press. Modes other than 1 and 2 become 0.
    if (frame) {
        const float scale = static_cast<float>(frame->getScaleFactor());
        e.event.SetScale(scale, scale);
        const int32_t mode = frame->getKnobMode();
        mGuiEditor->SetKnobMode(mode == 1 ? 1 : (mode == 2 ? 2 : 0));
    }
    const uint32_t kit = buttons.getButtonState();
    const ZPoint point{ZTruncToInt(where.x), ZTruncToInt(where.y)};
    if (mGuiEditor->OnMouseDown(&e.event, point, ConvertButtons(kit), ConvertModifiers(kit), e.event.GetTime()))
        return kMouseEventHandled;
    // The result below tells the kit to send no moves or release for this press, so onMouseUp
    // cannot be relied on to end the edits.
    EndGuiEdits();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult ZQpn3ControlWrapper::onMouseUp(CPoint& where, const CButtonState& buttons) {
    if (!mGuiEditor) return kMouseEventHandled;
    ZQpn3ScopedEvent e(FrameWindow());
    const uint32_t kit = buttons.getButtonState();
    const ZPoint point{ZTruncToInt(where.x), ZTruncToInt(where.y)};
    // The editor's answer is not used: the release counts as handled either way.
    mGuiEditor->OnMouseUp(&e.event, point, ConvertButtons(kit), ConvertModifiers(kit), e.event.GetTime());
    EndGuiEdits();
    return kMouseEventHandled;
}

CMouseEventResult ZQpn3ControlWrapper::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!mGuiEditor) return kMouseEventHandled;
    ZQpn3ScopedEvent e(FrameWindow());
    const uint32_t kit = buttons.getButtonState();
    const ZPoint point{ZTruncToInt(where.x), ZTruncToInt(where.y)};
    // A move the editor takes leaves the edits open, so a drag stays one gesture until onMouseUp.
    if (!mGuiEditor->OnMouseMove(&e.event, point, ConvertButtons(kit), ConvertModifiers(kit), e.event.GetTime()))
        EndGuiEdits();
    return kMouseEventHandled;
}

bool ZQpn3ControlWrapper::onWheel(const CPoint& where, const float& distance, const CButtonState&) {
    WMQ_CHECK(mGuiEditor != 0L, kControlWrapperSource);
    bool taken = false;
    void* window = FrameWindow();
    // Without a window the editor is not called; the wheel step then counts as not taken and the
    // kit gets false.
    if (mGuiEditor && window) {
        ZQpn3ScopedEvent e(window);
        const ZPoint point{ZTruncToInt(where.x), ZTruncToInt(where.y)};
        taken = mGuiEditor->OnMouseWheel(&e.event, point, ZTruncToInt(distance), e.event.GetTime());
    }
    if (!taken) EndGuiEdits();
    return taken;
}

bool ZQpn3ControlWrapper::IsHeld(const KeyCode& inKey) const {
    return std::any_of(mHeldKeys.begin(), mHeldKeys.end(), [&](const KeyCode& k) { return SameKey(k, inKey); });
}

// Erases every entry equal to inKey; for a key that is not held the list stays as it was.
void ZQpn3ControlWrapper::Release(const KeyCode& inKey) {
    mHeldKeys.erase(std::remove_if(mHeldKeys.begin(), mHeldKeys.end(),
                                   [&](const KeyCode& k) { return SameKey(k, inKey); }),
                    mHeldKeys.end());
}

int32_t ZQpn3ControlWrapper::onKeyDown(KeyCode& keyCode) {
    WMQ_CHECK(mGuiEditor != 0L, kControlWrapperSource);
    bool taken = false;
    void* window = FrameWindow();
    if (mGuiEditor && window) {
        ZQpn3ScopedEvent e(window);
        const char character = ConvertKeyCharacter(keyCode);
        const int32_t modifiers = ConvertKeyModifiers(keyCode.modifier);
        const int32_t key = ConvertKeyCode(keyCode);
        const uint32_t time = e.event.GetTime();
        // The held list picks the call: a first press goes to OnKeyDown, and the same key again
        // without an onKeyUp between goes to OnKeyRepeat.
        if (IsHeld(keyCode)) {
            taken = mGuiEditor->OnKeyRepeat(&e.event, character, modifiers, key, time);
            // A declined repeat forgets the key, so its next press is offered as a new OnKeyDown.
            if (!taken) Release(keyCode);
        } else {
            taken = mGuiEditor->OnKeyDown(&e.event, character, modifiers, key, time);
            // A press the editor declines is not stored. IsHeld was false on this branch, so the
            // push adds no duplicate.
            if (taken) mHeldKeys.push_back(keyCode);
        }
    }
    if (!taken) {
        EndGuiEdits();
        return -1;
    }
    return 1;
}

int32_t ZQpn3ControlWrapper::onKeyUp(KeyCode& keyCode) {
    WMQ_CHECK(mGuiEditor != 0L, kControlWrapperSource);
    bool taken = false;
    void* window = FrameWindow();
    if (mGuiEditor && window) {
        // The key leaves the held list before the editor is called and whatever it answers, so the
        // next press starts over with OnKeyDown.
        Release(keyCode);
        ZQpn3ScopedEvent e(window);
        taken = mGuiEditor->OnKeyCommand(&e.event, ConvertKeyCharacter(keyCode), ConvertKeyModifiers(keyCode.modifier),
                                         ConvertKeyCode(keyCode), e.event.GetTime());
    }
    EndGuiEdits();
    return taken ? 1 : -1;
}

// Tests for a gap on each axis. The comparison is strict: a control ending at x = 100 meets a
// rectangle starting at 100, but not one starting at 101.
bool ZQpn3ControlWrapper::OverlapsRect(const CRect& inRect) const {
    const CRect& mine = getViewSize();
    if (mine.left > inRect.right || inRect.left > mine.right) return false;
    if (mine.top > inRect.bottom || inRect.top > mine.bottom) return false;
    return true;
}

void ZQpn3ControlWrapper::DrawGui(CDrawContext* inContext) {
    if (!inContext || !mGuiEditor) return;
    // The editor view's frame is preferred to the control's own, and both scale and window are
    // taken from it. The window found by FrameWindow remains the fallback when that frame has no
    // platform frame.
    CFrame* frame = mQpnEditorWrapper && mQpnEditorWrapper->getFrame() ? mQpnEditorWrapper->getFrame() : getFrame();
    void* window = FrameWindow();
    if (frame && frame->getPlatformFrame()) window = frame->getPlatformFrame()->getPlatformRepresentation();
    std::unique_ptr<ZCanvasImp> imp(ZQpn3GetGuiBackend()->CreateOnscreenCanvasImp(window));
    {
        // The canvas gets a plain pointer while imp keeps ownership, so canvas and event end with
        // this inner block, before imp is released.
        ZOnscreenCanvas canvas(imp.get());
        if (frame) {
            const float scale = static_cast<float>(frame->getScaleFactor());
            canvas.SetScale(scale, scale);
        }
        ZQpn3ScopedEvent e(window);
        inContext->resetClipRect();
        mGuiEditor->Draw(&canvas, e.event.GetTime(), ZRect());
    }
}

// Passes on the view rectangle alone; open and Resize in the editor view follow the call with
// setMouseableArea on the same rectangle, which keeps the drawn and the clickable area equal.
void ZQpn3ControlWrapper::SetControlSize(const CRect& inRect) {
    setViewSize(inRect, true);
}
