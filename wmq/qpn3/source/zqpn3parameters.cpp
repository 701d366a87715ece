/*
 * Presents each storage parameter to the host as one parameter object that keeps only an index and
 * a storage pointer. Descriptions are copied out of the storage once per binding, while text and
 * plain-value conversions ask it on each call. Text is UTF-8 on the storage side and UTF-16 on the
 * host side, so it is converted and cut at this border.
 */
#include "zqpn3parameters.h"

#include <algorithm>
#include <string>

#include "misc/zassert.h"
#include "old/zparameterstoragebase.h"
#include "xhplat/text.h"

using namespace Kestrafin;
using namespace Kestrafin::Qpn;

namespace {

constexpr const char* kParametersSource = "wmq/qpn3/source/zqpn3controllerwrapper";
// Characters of the storage's texts, terminator excluded.
constexpr int32_t kTextLength = 255;

// 8-bit (UTF-8) text into a 128-character field, cut and terminated.
void Widen(const char* text, String128 out) {
    const std::u16string wide = xhplat::Utf8ToUtf16(text);
    // One place stays free for the terminator: in a 128-character field a text of 200 units keeps
    // its first 127.
    const size_t count = std::min(wide.size(), size_t(kString128Size - 1));
    std::copy_n(wide.data(), count, out);
    out[count] = 0;
}

}  // namespace

WMQParameter::WMQParameter(uint32 index, ZParameterStorageBase* storage) : mIndex(index), mStorage(storage) {
    // An object built without a storage stays usable: toString gives an empty text, fromString
    // fails and the two value conversions return their input.
    if (!mStorage) {
        WMQ_ASSERT("inParamStorage", kParametersSource, __LINE__);
        return;
    }
    FillInfo();
}

void WMQParameter::SetStorage(ZParameterStorageBase* storage, uint32 index) {
    if (!storage) {
        WMQ_ASSERT("inParamStorage", kParametersSource, __LINE__);
        return;
    }
    mStorage = storage;
    mIndex = index;
    FillInfo();
    // Has to follow FillInfo, which ends by setting the default and would overwrite the current
    // value.
    setNormalized(mStorage->GetNormalizedValue(int32_t(mIndex)));
}

void WMQParameter::FillInfo() {
    const int32_t index = int32_t(mIndex);
    char text[kTextLength + 1] = {};
    mStorage->GetParameterName(index, text, kTextLength);
    Widen(text, info.title);
    char label[kTextLength + 1] = {};
    mStorage->GetParameterLabel(index, label, kTextLength);
    Widen(label, info.units);
    info.id = mIndex;
    info.flags = ParameterInfo::kCanAutomate;
    info.stepCount = 0;
    info.defaultNormalizedValue = mStorage->GetDefaultNormalizedValue(index);
    info.unitId = mStorage->GetUnitId(index);
    const int32_t flags = mStorage->GetFlags(index);
    if (flags & kZParameterNotAutomatable) info.flags &= ~ParameterInfo::kCanAutomate;
    if (flags & kZParameterIsBypass) info.flags |= ParameterInfo::kIsBypass;
    const int32_t type = mStorage->GetParameterType(index);
    // Steps are one less than the choices: a list of 5 texts gets 4, a switch 1. Other types keep
    // the 0 set above.
    if (type == kZParameterList)
        info.stepCount = mStorage->GetListTextCount(index) - 1;
    else if (type == kZParameterSwitch)
        info.stepCount = 1;
    setNormalized(info.defaultNormalizedValue);
}

void WMQParameter::toString(ParamValue valueNormalized, String128 string) const {
    if (!string) return;
    char text[kTextLength + 1] = {};
    if (mStorage) mStorage->GetNormalizedValueText(int32_t(mIndex), float(valueNormalized), text, kTextLength);
    Widen(text, string);
}

bool WMQParameter::fromString(const TChar* string, ParamValue& valueNormalized) const {
    if (!string || !mStorage) return false;
    std::u16string wide;
    for (const TChar* c = string; *c && wide.size() < size_t(kTextLength); ++c) wide.push_back(*c);
    std::string text = xhplat::Utf16ToUtf8(wide);
    // The loop limits UTF-16 units, but UTF-8 can need more bytes: 255 units of three bytes each
    // make 765, so the length is limited again.
    if (text.size() > size_t(kTextLength)) text.resize(size_t(kTextLength));
    float value = 0.0f;
    // The caller's value is written only after a successful conversion.
    if (!mStorage->TextToNormalized(int32_t(mIndex), text.c_str(), value)) return false;
    valueNormalized = value;
    return true;
}

ParamValue WMQParameter::toPlain(ParamValue valueNormalized) const {
    return mStorage ? mStorage->NormalizedToPlain(int32_t(mIndex), float(valueNormalized)) : valueNormalized;
}

ParamValue WMQParameter::toNormalized(ParamValue plainValue) const {
    return mStorage ? mStorage->PlainToNormalized(int32_t(mIndex), float(plainValue)) : plainValue;
}

WMQVuParameter::WMQVuParameter(ParamID id) : Parameter(u"VU", id, nullptr, 0., 0, ParameterInfo::kIsReadOnly) {}

WMQMidiParameter::WMQMidiParameter(ParamID id) : Parameter(u"MIDI", id, nullptr, 0., 0, ParameterInfo::kIsReadOnly) {}
