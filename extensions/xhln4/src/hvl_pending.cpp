// XH_HVL operations whose work belongs to the set-up page, the channel panes and the project
// storage. Until those are in place they answer as a main object without a device does.
#include "hvl.h"

namespace Kestrafin::Xhln4 {

bool XH_COMCALL XH_HVL::hasSetupFeature(const char8*) { return false; }
// Remembers the window's container; the parameters themselves come with the set-up page.
bool XH_COMCALL XH_HVL::createSetupParameters(PValueContainer* container, FUnknown*) {
    std::lock_guard guard(lock_);
    setupParameters_ = container;
    return true;
}
bool XH_COMCALL XH_HVL::setupParameterChanged(FUnknown*, int32) { return false; }
bool XH_COMCALL XH_HVL::setupValueFromText(uint16, uint16, const char16*, int32*) { return false; }

bool XH_COMCALL XH_HVL::customPaneParameterChanged(FUnknown*, int32, int32) { return false; }

// Device thread: the containers and slots it reaches are guarded by the object's lock.
bool XH_HVL::onMemoryChanged(uint16_t, uint16_t, int32_t, const char16_t*) {
    std::lock_guard guard(lock_);
    return true;
}

void XH_COMCALL XH_HVL::attachProject(IProject*) {}
void XH_COMCALL XH_HVL::detachProject(IProject*) {}
void XH_COMCALL XH_HVL::setPendingProject(IProject*) {}
void XH_COMCALL XH_HVL::releaseProject(IProject*) {}
void XH_COMCALL XH_HVL::refreshProjectItem(IProject*) {}
void XH_COMCALL XH_HVL::projectStorageNotify(IProject*) {}

}  // namespace Kestrafin::Xhln4
