// Dependency interfaces: a dependent is told when an object it watches changes, and the
// process-wide update handler keeps the dependency lists.
#pragma once

#include "interfaces/funknown.h"
#include "xh/qpn3_iids.h"

namespace Kestrafin {

class IDependent : public FUnknown {
public:
    // changedUnknown is the object that changed; message is one of ChangeMessage or a
    // code of the object's own.
    virtual void XH_COMCALL update(FUnknown* changedUnknown, int32 message) = 0;

    enum ChangeMessage : int32 {
        kWillChange = 0,
        kChanged = 1,
        kDestroyed = 2,
        kWillDestroy = 3,
        kStdChangeMessageLast = kWillDestroy
    };

    static constexpr FUID iid{xh::ids::qpn3::kIidDependent};
};

class IUpdateHandler : public FUnknown {
public:
    virtual tresult XH_COMCALL addDependent(FUnknown* object, IDependent* dependent) = 0;
    virtual tresult XH_COMCALL removeDependent(FUnknown* object, IDependent* dependent) = 0;
    // Notifies the object's dependents now.
    virtual tresult XH_COMCALL triggerUpdates(FUnknown* object, int32 message) = 0;
    // Queues the notification for later delivery.
    virtual tresult XH_COMCALL deferUpdates(FUnknown* object, int32 message) = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidUpdateHandler};
};

}  // namespace Kestrafin
