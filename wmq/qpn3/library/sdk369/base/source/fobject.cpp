/*
 * Implements reference counting, interface lookup and change notices for SDK objects. An object
 * starts with one reference and deletes itself when the last one is released. Dependency calls go
 * to the process-wide update handler, and the class id is filled while the module loads.
 */
#include "base/source/fobject.h"

namespace Kestrafin {

FUID FObject::iid;
IUpdateHandler* FObject::gUpdateHandler = nullptr;

namespace {
bool gClassIdTried = false;
// The id differs in every process.
const bool gClassIdFilled = FObject::initClassId();
}  // namespace

bool FObject::initClassId() {
    if (gClassIdTried) return iid.isValid();
    // Set before the attempt, so a later call can neither retry nor replace the id.
    gClassIdTried = true;
    return iid.newGuid();
}

tresult XH_COMCALL FObject::queryInterface(const TUID iidArg, void** obj) {
    if (!iidArg || !obj) return kInvalidArgument;
    const FUID asked = FUID::fromTUID(iidArg);
    if (asked == FUnknown::iid || asked == IDependent::iid || asked == FObject::iid) {
        addRef();
        *obj = static_cast<IDependent*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 XH_COMCALL FObject::addRef() {
    return uint32(atomicAdd(refCount, 1));
}

uint32 XH_COMCALL FObject::release() {
    if (atomicAdd(refCount, -1) == 0) {
        // An addRef and release made by a destructor move the count from -1000 to -999 and back,
        // so it does not reach 0 again.
        refCount = kDestructionRefCount;
        delete this;
        return 0;
    }
    return uint32(refCount);
}

void XH_COMCALL FObject::update(FUnknown*, int32) {}

bool FObject::isTypeOf(FIDString s, bool) const {
    return classIDsEqual(s, getFClassID());
}

void FObject::addDependent(IDependent* dep) {
    if (gUpdateHandler) gUpdateHandler->addDependent(static_cast<IDependent*>(this), dep);
}

void FObject::removeDependent(IDependent* dep) {
    if (gUpdateHandler) gUpdateHandler->removeDependent(static_cast<IDependent*>(this), dep);
}

void FObject::changed(int32 msg) {
    // Without a handler no dependent is told, but updateDone still runs, at once.
    if (gUpdateHandler)
        gUpdateHandler->triggerUpdates(static_cast<IDependent*>(this), msg);
    else
        updateDone(msg);
}

void FObject::deferUpdate(int32 msg) {
    if (gUpdateHandler)
        gUpdateHandler->deferUpdates(static_cast<IDependent*>(this), msg);
    else
        updateDone(msg);
}

}  // namespace Kestrafin
