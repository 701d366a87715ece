/*
 * Stores what the host hands over, namely the rectangle, the parent window and the plug frame, and
 * declines input, focus and resize questions with kResultFalse. attached and removed update the
 * parent first and then call a virtual hook, so a derived class can react there. An override of
 * attached or removed has to call the base version to keep isAttached correct.
 */
#include "qpn/pluginview.h"

namespace Kestrafin {

CPluginView::CPluginView(const ViewRect* r) {
    if (r) rect = *r;
}

tresult XH_COMCALL CPluginView::isPlatformTypeSupported(FIDString) {
    return kNotImplemented;
}

tresult XH_COMCALL CPluginView::attached(void* parent, FIDString) {
    systemWindow = parent;
    attachedToParent();
    return kResultOk;
}

tresult XH_COMCALL CPluginView::removed() {
    systemWindow = nullptr;
    removedFromParent();
    return kResultOk;
}

tresult XH_COMCALL CPluginView::onWheel(float) {
    return kResultFalse;
}

tresult XH_COMCALL CPluginView::onKeyDown(char16, int16, int16) {
    return kResultFalse;
}

tresult XH_COMCALL CPluginView::onKeyUp(char16, int16, int16) {
    return kResultFalse;
}

tresult XH_COMCALL CPluginView::getSize(ViewRect* size) {
    if (!size) return kInvalidArgument;
    *size = rect;
    return kResultOk;
}

tresult XH_COMCALL CPluginView::onSize(ViewRect* newSize) {
    // A null rectangle keeps the stored one and still counts as success.
    if (newSize) rect = *newSize;
    return kResultOk;
}

tresult XH_COMCALL CPluginView::onFocus(TBool) {
    return kResultFalse;
}

tresult XH_COMCALL CPluginView::setFrame(IPlugFrame* frame) {
    plugFrame = frame;
    return kResultOk;
}

tresult XH_COMCALL CPluginView::canResize() {
    return kResultFalse;
}

tresult XH_COMCALL CPluginView::checkSizeConstraint(ViewRect*) {
    return kResultFalse;
}

tresult XH_COMCALL CPluginView::queryInterface(const TUID iid, void** obj) {
    KESTRAFIN_QUERY_INTERFACE(iid, obj, IPlugView)
    return FObject::queryInterface(iid, obj);
}

}  // namespace Kestrafin
