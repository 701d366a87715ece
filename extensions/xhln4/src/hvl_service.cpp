// XH_HVL's device service for the interface-model plug-ins: a device memory object of each
// caller's own. Called on the host's threads while the plug-ins initialise.
#include "hvl.h"
#include "xhplat/com.h"

namespace Kestrafin::Xhln4 {

// The plug-ins' attach and detach calls have no effect here.
tresult XH_COMCALL XH_HVL::attachPlugin(Link::ITeskarPlugin*) {
    return tresult(E_FAIL);
}

tresult XH_COMCALL XH_HVL::detachPlugin(Link::ITeskarPlugin*) {
    return tresult(E_FAIL);
}

tresult XH_COMCALL XH_HVL::connectPlugin(Link::ITeskarPlugin*) {
    return tresult(E_FAIL);
}

tresult XH_COMCALL XH_HVL::createMemoryApi(xh::client::IXHQuorvel** memory) {
    if (!memory) return kResultFalse;
    *memory = nullptr;
    xh::client::IXHQuorvel* created = nullptr;
    if (xhplat::CreateInstance(xhplat::ToGuid(xh::ids::kClsidQuorvel), nullptr, xh::client::kIID_IXHQuorvel,
                               reinterpret_cast<void**>(&created)) != S_OK ||
        !created)
        return kResultFalse;
    if (created->Initialize() != S_OK) {
        created->Release();
        return kResultFalse;
    }
    *memory = created;
    return kResultOk;
}

tresult XH_COMCALL XH_HVL::releaseObject(xh::client::IXHQuorvel* memory) {
    if (!memory) return kResultFalse;
    memory->Release();
    return kResultOk;
}

}  // namespace Kestrafin::Xhln4
