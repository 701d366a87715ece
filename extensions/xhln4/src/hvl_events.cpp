// XH_HVL: notifications from the bulk library, the device memory service and the host that
// only raise flags for the idle work, and the extension's host action.
#include <cstring>

#include "extbase/query.h"
#include "hvl.h"
#include "texts.h"

namespace Kestrafin::Xhln4 {

namespace {

constexpr char8 kActionCategory[] = "Devices";
// Five trailing blanks; also the host device's name.
constexpr char8 kActionName[] = "Audio Hardware Setup     ";

}  // namespace

// Bulk library's observation thread.
bool XH_HVL::onDeviceListChanged() {
    flags_.deviceListChanged = 1;
    return true;
}

// A device memory service thread.
bool XH_HVL::onStatusChanged(uint32_t code, void*, uint32_t) {
    if (code == xh::client::kStatusVersions) flags_.deviceAnswered = 1;
    else if (code == xh::client::kStatusSampleRate) flags_.sampleRateCheck = 1;
    return code <= 3;
}

tresult XH_COMCALL XH_HVL::handleAction(const char8* category, const char8* name, TBool query) {
    if (!category || !name || std::strcmp(category, kActionCategory) != 0 || std::strcmp(name, kActionName) != 0)
        return kResultFalse;
    if (!query) {
        if (IWindow* setup = windows_[0]; setup && setup->isOpen()) setup->activate();
        else flags_.toggleSetupWindow = 1;
    }
    return kResultOk;
}

void XH_COMCALL XH_HVL::portRegistryChanged(IPort* port) {
    if (!port || !port->isKind("audio") || !port->isKind("system") || !port->isActive() || !port->isPresent())
        return;
    const char16* name = port->getName();
    if (!name) return;
    for (const char16* input : kInputPortNames)
        if (sameText(name, input)) {
            flags_.inputPortsChanged = 1;
            return;
        }
}

}  // namespace Kestrafin::Xhln4
