#include "qpn/qpnguieditor.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/source/pluginfactory.h"

namespace Kestrafin::Qpn {

namespace {

// A frame coordinate truncated toward zero; beyond the int32 range it stays at the ends.
int32 truncateCoord(double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    if (v <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    return static_cast<int32>(v);
}

}  // namespace

QPNGUIEditor::QPNGUIEditor(EditController* controller, const ViewRect* size) : EditorView(controller, size) {
    // Window classes and resources of the kit belong to this module.
    setGuiKitInstance(hInstance);
    timer = new QPNGUI::CQPNGUITimer(static_cast<QPNGUI::CBaseObject*>(this), kDefaultIdleRate, false);
}

QPNGUIEditor::~QPNGUIEditor() {
    timer->forget();
}

void QPNGUIEditor::setIdleRate(int32_t milliseconds) {
    timer->setFireTime(static_cast<uint32_t>(milliseconds));
}

tresult XH_COMCALL QPNGUIEditor::isPlatformTypeSupported(FIDString type) {
    if (type && std::strcmp(type, kPlatformTypeHWND) == 0) return kResultTrue;
    return kInvalidArgument;
}

tresult XH_COMCALL QPNGUIEditor::attached(void* parent, FIDString type) {
    if (open(parent, QPNGUI::PlatformType::kDefaultNative) && frame) {
        const QPNGUI::CRect& size = frame->getViewSize();
        ViewRect vr;
        vr.right = truncateCoord(size.getWidth());
        vr.bottom = truncateCoord(size.getHeight());
        setRect(vr);
        if (plugFrame) plugFrame->resizeView(this, &vr);
        timer->start();
    }
    return CPluginView::attached(parent, type);
}

tresult XH_COMCALL QPNGUIEditor::removed() {
    // No tick may reach a frame that close has taken down.
    timer->stop();
    close();
    frame = nullptr;
    return CPluginView::removed();
}

uint32 XH_COMCALL QPNGUIEditor::release() {
    if ((frame || isAttached()) && getRefCount() == 1) {
        // The host never called removed: the last release does it, so that the frame closes
        // and the controller forgets the view while the derived class still exists.
        addRef();  // held across close, which may remember and forget the view itself
        removed();
        EditorView::release();
    }
    return EditorView::release();
}

QPNGUI::KeyCode QPNGUIEditor::translateKey(char16 key, int16 keyCode, int16 modifiers) {
    QPNGUI::KeyCode record;
    record.virt = static_cast<uint8_t>(keyCode & 0xFF);
    char16 character = key;
    if (character == 0) {
        // The host's number-pad codes start at 128 with the digit 0 ('0' is 48).
        if (keyCode >= 128)
            character = static_cast<char16>(keyCode - 80);
        else if (keyCode == 7)
            character = u' ';
    }
    // Only characters whose UTF-8 form is one byte (below 0x80) are passed on.
    if (character != 0 && character < 0x80) record.character = static_cast<int32_t>(static_cast<signed char>(character));
    if (modifiers != 0) {
        uint8_t bits = 0;
        if (modifiers & 0x1) bits |= 0x01;
        if (modifiers & 0x2) bits |= 0x02;
        if (modifiers & 0x4) bits |= 0x08;
        if (modifiers & 0x8) bits |= 0x04;
        record.modifier = bits;
    }
    return record;
}

tresult XH_COMCALL QPNGUIEditor::onKeyDown(char16 key, int16 keyCode, int16 modifiers) {
    if (!frame) return kResultFalse;
    QPNGUI::KeyCode record = translateKey(key, keyCode, modifiers);
    return frame->onKeyDown(record) == 1 ? kResultTrue : kResultFalse;
}

tresult XH_COMCALL QPNGUIEditor::onKeyUp(char16 key, int16 keyCode, int16 modifiers) {
    if (!frame) return kResultFalse;
    QPNGUI::KeyCode record = translateKey(key, keyCode, modifiers);
    return frame->onKeyUp(record) == 1 ? kResultTrue : kResultFalse;
}

tresult XH_COMCALL QPNGUIEditor::onWheel(float distance) {
    if (!frame) return kResultFalse;
    QPNGUI::CPoint where(0, 0);
    frame->getCurrentMouseLocation(where);
    const QPNGUI::CButtonState buttons = frame->getCurrentMouseButtons();
    return frame->onWheel(where, distance, buttons) ? kResultTrue : kResultFalse;
}

tresult XH_COMCALL QPNGUIEditor::onSize(ViewRect* newSize) {
    if (!newSize) return kResultOk;
    // In doubles: the host's corners may lie further apart than an int32 holds.
    if (frame)
        frame->setSize(static_cast<double>(newSize->right) - static_cast<double>(newSize->left),
                       static_cast<double>(newSize->bottom) - static_cast<double>(newSize->top));
    return CPluginView::onSize(newSize);
}

int32_t QPNGUIEditor::getKnobMode() const {
    switch (EditController::getHostKnobMode()) {
        case kRelativCircularMode: return 1;
        case kLinearMode: return 2;
        default: return 0;
    }
}

void QPNGUIEditor::beginEdit(int32_t tag) {
    if (controller) controller->beginEdit(static_cast<ParamID>(tag));
}

void QPNGUIEditor::endEdit(int32_t tag) {
    if (controller) controller->endEdit(static_cast<ParamID>(tag));
}

bool QPNGUIEditor::beforeSizeChange(const QPNGUI::CRect&, const QPNGUI::CRect&) {
    return true;
}

QPNGUI::CBaseObject::CMessageResult QPNGUIEditor::notify(QPNGUI::CBaseObject*, QPNGUI::IdStringPtr message) {
    // The kit sends one constant text: compared by address.
    if (message == QPNGUI::CQPNGUITimer::kMsgTimer) {
        if (frame) frame->idle();
        return kMessageNotified;
    }
    return kMessageUnknown;
}

}  // namespace Kestrafin::Qpn
