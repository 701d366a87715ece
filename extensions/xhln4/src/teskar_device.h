// The device that the host lists for the interface ("Hardware"); its set-up window request
// becomes the main object's toggleSetupWindow flag. Host UI thread.
#pragma once

#include <atomic>

#include "interfaces/ipluginbase.h"
#include "wshost/host_controllers.h"

namespace Kestrafin::Xhln4 {

class TeskarDevice : public IPluginBase, public xh::host::IPlugDevice {
public:
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    uint32 XH_COMCALL addRef() override { return uint32(++refs_); }
    uint32 XH_COMCALL release() override;

    tresult XH_COMCALL initialize(FUnknown*) override { return kResultOk; }
    tresult XH_COMCALL terminate() override { return kResultOk; }

    const char8* XH_COMCALL getName() override { return "Hardware"; }
    void XH_COMCALL reserved4() override {}
    void XH_COMCALL reserved5() override {}
    void XH_COMCALL reserved6() override {}
    tresult XH_COMCALL reserved7() override { return kResultFalse; }
    tresult XH_COMCALL reserved8() override { return kResultFalse; }
    tresult XH_COMCALL reserved9() override { return kResultOk; }
    // Asks the main object, when there is one, to open or close the set-up window.
    tresult XH_COMCALL requestSetupWindow() override;
    TBool XH_COMCALL reserved11() override { return true; }
    TBool XH_COMCALL reserved12() override { return true; }

private:
    virtual ~TeskarDevice() = default;
    std::atomic<int32> refs_{1};
};

}  // namespace Kestrafin::Xhln4
