// Host parameters of the linked controller: the mapped storage parameters (a WMQParameter
// each) and one read-only meter parameter per meter of the storage. UI thread only.
#pragma once

#include "qpn/parameters.h"
#include "zqpn3parameters.h"

namespace Kestrafin::Link {

class ZFervParameterStorage;

class WMQNXParameter : public WMQParameter {
public:
    using WMQParameter::WMQParameter;
    KESTRAFIN_OBJ_METHODS(WMQNXParameter, WMQParameter)
};

// Id kMeterIdBase + meter; title and units from the storage's meter definition; read only.
class WMQNXMeterParameter : public Qpn::Parameter {
public:
    WMQNXMeterParameter(int32_t meter, ZFervParameterStorage* storage);

    int32_t GetMeter() const { return mMeter; }

    // The storage's meter text (at most 255 characters).
    void toString(Qpn::ParamValue valueNormalized, Qpn::String128 string) const override;
    // Meters take no text: false, and 0.
    bool fromString(const Qpn::TChar* string, Qpn::ParamValue& valueNormalized) const override;

    KESTRAFIN_OBJ_METHODS(WMQNXMeterParameter, Parameter)

private:
    int32_t mMeter;
    ZFervParameterStorage* mStorage;
};

}  // namespace Kestrafin::Link
