// The hardware set-up window's controller: owns the window's host parameters and passes
// every change and feature question to the main object's set-up manager. Host UI thread;
// the reference count is the only atomic.
#pragma once

#include <atomic>

#include "managers.h"
#include "matrix_defs.h"
#include "pvalue_container.h"

namespace Kestrafin::Xhln4 {

class ZHWSetupController final : public xh::host::IPlugController,
                                 public xh::host::IPlugController2,
                                 public xh::host::IPlugController3,
                                 public ZReverbMatrixDef,
                                 public ZMasterLevelMatrixDef,
                                 public ZRevebTimeRepresentation {
public:
    // Count 1; asks the manager to fill the container (its answer is not looked at).
    ZHWSetupController(xh::host::IObjectFactory* factory, ZHWSetupManager* manager);

    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    uint32 XH_COMCALL addRef() override;
    uint32 XH_COMCALL release() override;

    tresult XH_COMCALL getParameter(const char8* name, FUnknown** parameter) override;
    tresult XH_COMCALL parameterChanged(FUnknown* parameter, int32 id) override;
    tresult XH_COMCALL queryFeature(const char8* name) override;
    tresult XH_COMCALL getNamedObject(const char8* name, void** object) override;

    PValueContainer* parameters() { return &parameters_; }
    ZReverbMatrixDef* reverbMatrix() { return this; }
    ZMasterLevelMatrixDef* masterLevelMatrix() { return this; }
    ZRevebTimeRepresentation* reverbTime() { return this; }

private:
    ~ZHWSetupController() = default;

    std::atomic<int32> refs_{1};
    ZHWSetupManager* manager_;
    PValueContainer parameters_;
};

}  // namespace Kestrafin::Xhln4
