// Parameter changes of one processing block: per parameter a queue of points {sample
// offset, normalised value}, sorted by offset.
#pragma once

#include "interfaces/funknown.h"
#include "interfaces/qpntypes.h"
#include "xh/qpn3_iids.h"

namespace Kestrafin::Qpn {

class IParamValueQueue : public FUnknown {
public:
    virtual ParamID XH_COMCALL getParameterId() = 0;
    virtual int32 XH_COMCALL getPointCount() = 0;
    // kResultFalse for an index not below the count.
    virtual tresult XH_COMCALL getPoint(int32 index, int32* sampleOffset, ParamValue* value) = 0;
    // A point at an existing offset replaces its value; index receives the point's index.
    virtual tresult XH_COMCALL addPoint(int32 sampleOffset, ParamValue value, int32* index) = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidParamValueQueue};
};

class IParameterChanges : public FUnknown {
public:
    virtual int32 XH_COMCALL getParameterCount() = 0;
    // Null for an index outside the list.
    virtual IParamValueQueue* XH_COMCALL getParameterData(int32 index) = 0;
    // The queue of the id, added when missing; index receives its index.
    virtual IParamValueQueue* XH_COMCALL addParameterData(ParamID id, int32* index) = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidParameterChanges};
};

}  // namespace Kestrafin::Qpn
