// The host's user-interface time, offered by the host context of hosts without a window
// system of their own: a millisecond clock and periodic timers that the host fires on its
// user-interface thread as they fall due. A plug-in's GUI kit binds to it when the plug-in
// is initialised.
#pragma once

#include "interfaces/funknown.h"
#include "xh/qpn3_iids.h"

namespace Kestrafin {

class IHostTimerHandler : public FUnknown {
public:
    virtual void XH_COMCALL onTimer() = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidHostTimerHandler};
};

class IHostRunLoop : public FUnknown {
public:
    // Milliseconds of the host's clock.
    virtual uint32 XH_COMCALL getTicks() = 0;
    // The handler fires every intervalMs (at least 1) until unregistered; the run loop holds
    // a reference. Registering a registered handler sets its new interval.
    virtual tresult XH_COMCALL registerTimer(IHostTimerHandler* handler, uint32 intervalMs) = 0;
    virtual tresult XH_COMCALL unregisterTimer(IHostTimerHandler* handler) = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidHostRunLoop};
};

}  // namespace Kestrafin
