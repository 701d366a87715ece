/*
 * Converts parameter values between normalised, plain and text form, and keeps the controller's
 * parameters in a list with an index by id. Stepped and list parameters share stepIndex, which
 * cuts 0..1 into equal slices, and their toNormalized divides by the step count to match it. Text
 * goes out through toString, which formats the plain form, and comes back through fromString,
 * which only computes a value; storing it and notifying dependents is left to setNormalized. The
 * container owns its parameters, and its index holds list positions, so the two must change
 * together.
 */
#include "qpn/parameters.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "interfaces/ustring.h"

namespace Kestrafin::Qpn {

namespace {

// A null text leaves the field as it was; the callers here pass zeroed info, so the field stays
// empty.
void setText(TChar* field, const TChar* text) {
    if (text) UString(field, kString128Size).assign(text);
}

void writeOnOff(String128 string, bool on) {
    UString(string, kString128Size).fromAscii(on ? "On" : "Off");
}

// Truncated (step count + 1) * n, at most the step count; NaN and values below the
// 32-bit range read as their nearest safe value.
int64 stepIndex(ParamValue valueNormalized, int32 stepCount) {
    // With 3 steps there are four slices: 0.5 gives 4 * 0.5 = 2, and 1.0 gives 4, which the cap
    // below brings back to 3.
    const double scaled = double(stepCount + 1) * valueNormalized;
    if (std::isnan(scaled)) return 0;
    if (scaled >= double(stepCount)) return stepCount;
    if (scaled <= double(INT32_MIN)) return INT32_MIN;
    return int64(scaled);
}

// A plain value truncated to a 64-bit integer, saturated at the type's ends (the cast alone
// is undefined outside them, and a range far from zero reaches there); NaN reads as 0.
int64 truncatedPlain(double plain) {
    if (std::isnan(plain)) return 0;
    // 2^63 is exact as a double but one above INT64_MAX, hence >= here; -2^63 itself fits the
    // type, hence the plain < below.
    if (plain >= 0x1p63) return INT64_MAX;
    if (plain < -0x1p63) return INT64_MIN;
    return int64(plain);
}

size_t textLength(const TChar* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

// Null text becomes an empty copy, so a null result means only that the allocation failed. The
// memory comes from malloc and must be released with free.
TChar* copyText(const TChar* text) {
    const size_t n = text ? textLength(text) : 0;
    auto* copy = static_cast<TChar*>(std::malloc((n + 1) * sizeof(TChar)));
    if (!copy) return nullptr;
    if (n) std::memcpy(copy, text, n * sizeof(TChar));
    copy[n] = 0;
    return copy;
}

bool sameText(const TChar* a, const TChar* b) {
    for (;; ++a, ++b) {
        // A shorter text ends the loop here, since its terminator differs from the other's
        // character; neither pointer may be null.
        if (*a != *b) return false;
        if (*a == 0) return true;
    }
}

// The host's text in a bounded view for the scanners.
UString viewOf(const TChar* string) {
    // The cast is there because UString wants a writable pointer; the callers only scan through
    // it.
    return UString(const_cast<TChar*>(string), -1);
}

// The info of a parameter from its parts, all but the default value.
void describe(ParameterInfo& info, const TChar* title, ParamID id, const TChar* units, int32 stepCount, int32 flags,
              UnitID unitId, const TChar* shortTitle) {
    info.id = id;
    setText(info.title, title);
    setText(info.units, units);
    setText(info.shortTitle, shortTitle);
    info.stepCount = stepCount;
    info.flags = flags;
    info.unitId = unitId;
}

}  // namespace

// --- Parameter ---------------------------------------------------------------------------

Parameter::Parameter() = default;

Parameter::Parameter(const ParameterInfo& paramInfo) : info(paramInfo), valueNormalized(paramInfo.defaultNormalizedValue) {}

Parameter::Parameter(const TChar* title, ParamID id, const TChar* units, ParamValue defaultValueNormalized,
                     int32 stepCount, int32 flags, UnitID unitId, const TChar* shortTitle) {
    describe(info, title, id, units, stepCount, flags, unitId, shortTitle);
    info.defaultNormalizedValue = valueNormalized = defaultValueNormalized;
}

bool Parameter::setNormalized(ParamValue v) {
    // NaN must be caught first: it fails every comparison below, so it would pass the clamp and be
    // stored.
    if (std::isnan(v)) return false;
    if (v > 1.0)
        v = 1.0;
    else if (v < 0.)
        v = 0.;
    if (v == valueNormalized) return false;
    valueNormalized = v;
    // Called after the store, so dependents that read the parameter back see the new value.
    changed();
    return true;
}

void Parameter::toString(ParamValue value, String128 string) const {
    if (!string) return;
    if (info.stepCount == 1) {
        writeOnOff(string, value > 0.5);
        return;
    }
    UString text(string, kString128Size);
    if (!text.printFloat(value, precision)) string[0] = 0;
}

bool Parameter::fromString(const TChar* string, ParamValue& value) const {
    if (!string) return false;
    value = valueNormalized;
    return viewOf(string).scanFloat(value);
}

// --- RangeParameter ----------------------------------------------------------------------

RangeParameter::RangeParameter(const ParameterInfo& paramInfo, ParamValue min, ParamValue max)
    : Parameter(paramInfo), minPlain(min), maxPlain(max) {}

RangeParameter::RangeParameter(const TChar* title, ParamID id, const TChar* units, ParamValue minValue,
                               ParamValue maxValue, ParamValue defaultValuePlain, int32 stepCount, int32 flags,
                               UnitID unitId, const TChar* shortTitle)
    : minPlain(minValue), maxPlain(maxValue) {
    // Must come before toNormalized, which reads the step count from info. For a continuous range
    // of 20 to 120, a plain default of 70 is stored as 0.5.
    describe(info, title, id, units, stepCount, flags, unitId, shortTitle);
    info.defaultNormalizedValue = valueNormalized = toNormalized(defaultValuePlain);
}

ParamValue RangeParameter::toPlain(ParamValue n) const {
    const int32 steps = info.stepCount;
    if (steps < 2) return getMin() + (getMax() - getMin()) * n;
    // Steps are one plain unit apart. With minimum 1 and 4 steps, 0.5 gives index 2 (5 * 0.5 =
    // 2.5, truncated) and plain 3, and toNormalized(3) returns 2 / 4 = 0.5 again.
    return getMin() + double(stepIndex(n, steps));
}

ParamValue RangeParameter::toNormalized(ParamValue p) const {
    // The maximum plays no part here; the divisor is the step count, in line with the unit steps
    // of toPlain.
    if (info.stepCount > 1) return (p - getMin()) / info.stepCount;
    return (p - getMin()) / (getMax() - getMin());
}

void RangeParameter::toString(ParamValue n, String128 string) const {
    if (!string) return;
    const ParamValue x = toPlain(n);
    UString text(string, kString128Size);
    bool ok = true;
    if (info.stepCount == 1)
        writeOnOff(string, x > 0.5);
    else if (info.stepCount < 1)
        ok = text.printFloat(x, precision);
    else
        ok = !std::isnan(x) && text.printInt(truncatedPlain(x));
    // A value that could not be printed leaves an empty string rather than partial text.
    if (!ok) string[0] = 0;
}

bool RangeParameter::fromString(const TChar* string, ParamValue& n) const {
    if (!string) return false;
    // The scanners start from the current plain value, and n is written only after a successful
    // scan.
    const ParamValue current = toPlain(valueNormalized);
    if (info.stepCount > 1) {
        int64 plain = truncatedPlain(current);
        const bool ok = viewOf(string).scanInt(plain);
        if (ok) n = toNormalized(double(plain));
        return ok;
    }
    double plain = current;
    const bool ok = viewOf(string).scanFloat(plain);
    if (ok) {
        // Clamped in plain units before conversion: in a range of 0 to 10, a typed 12 becomes 10
        // and so 1.0.
        if (plain < getMin())
            plain = getMin();
        else if (plain > getMax())
            plain = getMax();
        n = toNormalized(plain);
    }
    return ok;
}

// --- StringListParameter -----------------------------------------------------------------

StringListParameter::StringListParameter(const TChar* title, ParamID id, const TChar* units, int32 flags,
                                         UnitID unitId, const TChar* shortTitle)
    : Parameter(title, id, units, 0., -1, flags, unitId, shortTitle) {}

StringListParameter::~StringListParameter() {
    for (TChar* s : strings) std::free(s);
}

void StringListParameter::appendString(const TChar* string) {
    TChar* copy = copyText(string);
    if (!copy) return;
    strings.push_back(copy);
    // The constructor starts the count at -1, so the first string brings it to 0 and three strings
    // give 2 steps.
    ++info.stepCount;
}

bool StringListParameter::replaceString(int32 index, const TChar* string) {
    if (index < 0 || index >= stringCount() || !strings[size_t(index)]) return false;
    // The new copy is made before the old one is freed, so a failed allocation leaves the entry
    // intact.
    TChar* copy = copyText(string);
    if (!copy) return false;
    std::free(strings[size_t(index)]);
    strings[size_t(index)] = copy;
    return true;
}

ParamValue StringListParameter::toPlain(ParamValue n) const {
    // An empty list or a single string has no steps, so every value maps to index 0.
    if (info.stepCount <= 0) return 0;
    return double(stepIndex(n, info.stepCount));
}

ParamValue StringListParameter::toNormalized(ParamValue p) const {
    return info.stepCount > 0 ? p / info.stepCount : 0.;
}

void StringListParameter::toString(ParamValue n, String128 string) const {
    if (!string) return;
    const int64 index = int64(toPlain(n));
    // Emptied before the range check, so an index without a string, as in an empty list, yields
    // empty text.
    string[0] = 0;
    if (index < 0 || index >= stringCount() || !strings[size_t(index)]) return;
    UString(string, kString128Size).assign(strings[size_t(index)]);
}

bool StringListParameter::fromString(const TChar* string, ParamValue& n) const {
    if (!string) return false;
    for (size_t i = 0; i < strings.size(); ++i) {
        // The first match wins, so a later duplicate can never be chosen by its text. The second
        // of three strings gives 1 / 2 = 0.5.
        if (strings[i] && sameText(strings[i], string)) {
            n = toNormalized(double(i));
            return true;
        }
    }
    return false;
}

// --- ParameterContainer ------------------------------------------------------------------

ParameterContainer::~ParameterContainer() {
    delete params;
}

void ParameterContainer::init(int32 initialSize) {
    if (params) return;
    params = new std::vector<IPtr<Parameter>>;
    if (initialSize > 0) params->reserve(size_t(initialSize));
}

Parameter* ParameterContainer::addParameter(Parameter* p) {
    if (!p) return nullptr;
    init(kInitialCapacity);
    // The size before the push is the new entry's position. The id is read only now, so changing
    // it later through the mutable getInfo does not update the index.
    id2index[p->getInfo().id] = params->size();
    params->push_back(owned(p));
    // The returned pointer is borrowed: the list holds the reference, and removeAll or the
    // container's end may destroy the parameter.
    return p;
}

Parameter* ParameterContainer::addParameter(const ParameterInfo& info) {
    return addParameter(new Parameter(info));
}

Parameter* ParameterContainer::addParameter(const TChar* title, const TChar* units, int32 stepCount,
                                            ParamValue defaultValueNormalized, int32 flags, int32 tag,
                                            UnitID unitId, const TChar* shortTitle) {
    if (!title) return nullptr;
    // With three parameters present, a negative tag becomes id 3. This is not checked against ids
    // already given explicitly.
    if (tag < 0) tag = getParameterCount();
    ParameterInfo info{};
    describe(info, title, ParamID(tag), units, stepCount, flags, unitId, shortTitle);
    info.defaultNormalizedValue = defaultValueNormalized;
    return addParameter(info);
}

Parameter* ParameterContainer::getParameterByIndex(int32 index) const {
    if (!params || index < 0 || index >= int32(params->size())) return nullptr;
    return (*params)[size_t(index)];
}

Parameter* ParameterContainer::getParameter(ParamID id) const {
    if (!params) return nullptr;
    auto it = id2index.find(id);
    if (it == id2index.end() || it->second >= params->size()) return nullptr;
    return (*params)[it->second];
}

void ParameterContainer::removeAll() {
    if (params) params->clear();
    // The index has to go with the list, or old ids would point at whatever parameters are added
    // next.
    id2index.clear();
}

}  // namespace Kestrafin::Qpn
