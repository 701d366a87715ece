// Do-nothing bases for the tests' component and controller doubles: every call answers as a
// plain component would and counts no references; a double overrides the calls it records.
#pragma once

#include "interfaces/icomponent.h"
#include "testing/uncounted.h"

namespace mixertest {

using namespace Kestrafin;
using namespace Kestrafin::Qpn;

template <typename Interface>
class StubPluginBase : public xhtest::Uncounted<Interface> {
public:
    tresult XH_COMCALL initialize(FUnknown*) override { return kResultOk; }
    tresult XH_COMCALL terminate() override { return kResultOk; }
};

class StubComponent : public StubPluginBase<IComponent> {
public:
    tresult XH_COMCALL getControllerClassId(TUID) override { return kResultFalse; }
    tresult XH_COMCALL setIoMode(IoMode) override { return kResultOk; }
    int32 XH_COMCALL getBusCount(MediaType, BusDirection) override { return 0; }
    tresult XH_COMCALL getBusInfo(MediaType, BusDirection, int32, BusInfo*) override { return kResultFalse; }
    tresult XH_COMCALL getRoutingInfo(RoutingInfo*, RoutingInfo*) override { return kResultFalse; }
    tresult XH_COMCALL activateBus(MediaType, BusDirection, int32, TBool) override { return kResultOk; }
    tresult XH_COMCALL setActive(TBool) override { return kResultOk; }
};

}  // namespace mixertest
