/*
 * Shows a meter to the host as a read-only parameter. Title and units are copied once, at
 * construction, while the value text is asked of the storage at each call, so the storage must
 * outlive the parameter.
 */
#include "znxparameters.h"

#include <string>

#include "xhplat/text.h"
#include "zfervparameterstorage.h"
#include "zqpn3messages.h"

namespace Kestrafin::Link {

namespace {

using wmq::qpn3::kMeterIdBase;
constexpr int32_t kTextLength = 255;

// UTF-8 to the 128-character field, cut and terminated.
void Widen(const char* text, Qpn::String128 out) {
    const std::u16string wide = xhplat::Utf8ToUtf16(text ? text : "");
    size_t n = 0;
    // The n + 1 keeps room for the terminator: a field of 128 takes at most 127 units.
    for (; n < wide.size() && n + 1 < size_t(Qpn::kString128Size); ++n) out[n] = wide[n];
    out[n] = 0;
}

}  // namespace

WMQNXMeterParameter::WMQNXMeterParameter(int32_t meter, ZFervParameterStorage* storage)
    : mMeter(meter), mStorage(storage) {
    info.id = kMeterIdBase + uint32_t(meter);
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (storage && meter >= 0 && size_t(meter) < storage->getMeterDefinitions().size()) {
        const auto& definition = storage->getMeterDefinitions()[size_t(meter)];
        Widen(definition.name, info.title);
        Widen(definition.unit, info.units);
    }
    info.stepCount = 0;
    info.defaultNormalizedValue = 0.0;
    info.unitId = -1;
    info.flags = Qpn::ParameterInfo::kIsReadOnly;
    valueNormalized = 0.0;
}

void WMQNXMeterParameter::toString(Qpn::ParamValue valueNormalized, Qpn::String128 string) const {
    if (!string) return;
    // Zeroed, so without a storage the host gets an empty string.
    char text[kTextLength + 1] = {};
    if (mStorage) mStorage->meterValueText(mMeter, valueNormalized, text, kTextLength);
    Widen(text, string);
}

bool WMQNXMeterParameter::fromString(const Qpn::TChar*, Qpn::ParamValue& valueNormalized) const {
    valueNormalized = 0.0;
    return false;
}

}  // namespace Kestrafin::Link
