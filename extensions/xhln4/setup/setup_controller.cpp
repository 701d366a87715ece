/*
 * Serves as the host's controller for the set-up window, tying a parameter container to the set-up
 * manager. Construction binds the matrix and reverb time bases first and then lets the manager
 * fill the container. Afterwards lookups by name are answered from the container, while parameter
 * changes and feature questions go to the manager, and a null manager turns both into
 * kResultFalse.
 */
#include "setup_controller.h"

#include <cstring>

namespace Kestrafin::Xhln4 {

using namespace xh::host;

ZHWSetupController::ZHWSetupController(xh::host::IObjectFactory* factory, ZHWSetupManager* manager)
    : manager_(manager), parameters_(factory, static_cast<IPlugController*>(this)) {
    ZReverbMatrixDef::bind(&parameters_, manager);
    ZMasterLevelMatrixDef::bind(&parameters_, manager);
    bindRepresentation(manager);
    // The manager receives this object before its constructor has finished. The count is already 1
    // by then, so a balanced addRef and release during the call cannot delete it.
    if (manager_) manager_->createSetupParameters(&parameters_, static_cast<IPlugController*>(this));
}

tresult XH_COMCALL ZHWSetupController::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    // FUnknown is reachable through several bases, so it is always answered with the
    // IPlugController face; callers comparing identities need the same pointer each time.
    if (isIid(iid, FUnknown::iid) || isIid(iid, IPlugController::iid)) *obj = static_cast<IPlugController*>(this);
    else if (isIid(iid, IPlugController2::iid)) *obj = static_cast<IPlugController2*>(this);
    else if (isIid(iid, IPlugController3::iid)) *obj = static_cast<IPlugController3*>(this);
    else {
        *obj = nullptr;
        return kNoInterface;
    }
    addRef();
    return kResultOk;
}

uint32 XH_COMCALL ZHWSetupController::addRef() {
    return uint32(++refs_);
}

uint32 XH_COMCALL ZHWSetupController::release() {
    // The count is kept in a local because no member may be read after delete this.
    const int32 left = --refs_;
    if (left == 0) delete this;
    return uint32(left);
}

// Leaves `parameter` as it was when no entry has the name.
tresult XH_COMCALL ZHWSetupController::getParameter(const char8* name, FUnknown** parameter) {
    if (!parameter) return kResultFalse;
    FUnknown* found = nullptr;
    if (!parameters_.findByName(name, &found)) return kResultFalse;
    *parameter = found;
    // An entry without an object writes null and still reports kResultFalse. No reference is added
    // to a found object.
    return found ? kResultOk : kResultFalse;
}

tresult XH_COMCALL ZHWSetupController::parameterChanged(FUnknown* parameter, int32 id) {
    return manager_ && manager_->setupParameterChanged(parameter, id) ? kResultOk : kResultFalse;
}

tresult XH_COMCALL ZHWSetupController::queryFeature(const char8* name) {
    return manager_ && manager_->hasSetupFeature(name) ? kResultOk : kResultFalse;
}

// Only the first eight characters count: "hardwareX" matches too.
tresult XH_COMCALL ZHWSetupController::getNamedObject(const char8* name, void** object) {
    if (!name || !object || std::strncmp(name, "hardware", 8) != 0) return kResultFalse;
    *object = static_cast<IPlugController*>(this);
    // Unlike queryInterface, this hands out the pointer without adding a reference.
    return kResultOk;
}

}  // namespace Kestrafin::Xhln4
