// The controller of one channel pane: owns the pane's host parameters and passes changes,
// feature questions and view requests to the main object's pane manager with its pane
// index. Host UI thread; the reference count is the only atomic.
#pragma once

#include <atomic>

#include "managers.h"
#include "pvalue_container.h"

namespace Kestrafin::Xhln4 {

class ZCustomPaneController final : public xh::host::IPlugController,
                                    public xh::host::IPlugController2,
                                    public xh::host::IViewBuilder {
public:
    // Count 1; asks the manager to fill the container (its answer is not looked at).
    ZCustomPaneController(xh::host::IObjectFactory* factory, ZCustomPaneManager* manager, int32 pane);

    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    uint32 XH_COMCALL addRef() override;
    uint32 XH_COMCALL release() override;

    tresult XH_COMCALL getParameter(const char8* name, FUnknown** parameter) override;
    tresult XH_COMCALL parameterChanged(FUnknown* parameter, int32 id) override;
    tresult XH_COMCALL queryFeature(const char8* name) override;
    tresult XH_COMCALL createView(const char8* name, int32 reserved, FUnknown** view) override;

    int32 pane() const { return pane_; }
    PValueContainer* parameters() { return &parameters_; }

    // The live pane controller behind a host object (a holder's controller), or null.
    static ZCustomPaneController* fromObject(FUnknown* object);
    // A manager going away: the live controllers stop calling it.
    static void forgetManager(ZCustomPaneManager* manager);

private:
    ~ZCustomPaneController();

    std::atomic<int32> refs_{1};
    ZCustomPaneManager* manager_;
    int32 pane_;
    PValueContainer parameters_;
};

}  // namespace Kestrafin::Xhln4
