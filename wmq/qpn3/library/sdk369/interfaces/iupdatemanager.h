// Flushing and cancelling of deferred changes held by the update handler.
#pragma once

#include "interfaces/idependent.h"

namespace Kestrafin {

class IUpdateManager : public FUnknown {
public:
    // Drops every deferred change of the object.
    virtual tresult XH_COMCALL cancelUpdates(FUnknown* object) = 0;
    // Delivers the deferred changes of the object, or of every object for null.
    virtual tresult XH_COMCALL triggerDeferredUpdates(FUnknown* object = nullptr) = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidUpdateManager};
};

}  // namespace Kestrafin
