// Optional faces of a plug-in view that hosts ask for: content scaling and the parameter
// under a view position.
#pragma once

#include "interfaces/iplugview.h"
#include "interfaces/qpntypes.h"

namespace Kestrafin {

class IPlugViewContentScaleSupport : public FUnknown {
public:
    using ScaleFactor = float;
    // Window pixels per view pixel.
    virtual tresult XH_COMCALL setContentScaleFactor(ScaleFactor factor) = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidPlugViewContentScaleSupport};
};

namespace Qpn {

class IParameterFinder : public FUnknown {
public:
    // kResultOk with the id of the parameter at the view position; kResultFalse when none.
    virtual tresult XH_COMCALL findParameter(int32 xPos, int32 yPos, ParamID& resultTag) = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidParameterFinder};
};

}  // namespace Qpn
}  // namespace Kestrafin
