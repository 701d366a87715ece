/*
 * Holds parameter definitions, programs with their values, and units, and converts between
 * normalised values, plain values, step indices and text. Values are stored normalised; the plain,
 * switch and step accessors convert on the way in and out, and the value accessors work on the
 * program that mProgram selects. Plain conversion depends on the parameter type: lists use step
 * indices, switches a threshold, other types their scale functions. Definitions must therefore be
 * loaded before bank values, which is the order Initialize follows.
 */
#include "old/zparameterstoragebase.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "misc/zassert.h"

namespace {

constexpr const char* kParameterStorageSource = "wmq/common/dsp/zparameterstoragebase";
constexpr float kDefaultStepSize = 0.01f;

// Copies at most 255 characters and terminates.
void CopyParameterText(ZText& to, const char* text) {
    // The zero fill supplies the terminator: strncpy writes none when the text has 255 characters
    // or more. A null text leaves the target empty.
    to.fill(0);
    if (text) std::strncpy(to.data(), text, kZTextSize - 1);
}

// The text-out rule: at most len characters and a NUL at position len.
void CopyOut(const char* text, char* buffer, int32_t len) {
    if (!buffer || len <= 0) return;
    const size_t n = std::min<size_t>(std::strlen(text), size_t(len));
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
    // The buffer needs len + 1 bytes. With "abc" and len 8 the NULs land at positions 3 and 8, and
    // the bytes between them are left alone.
    buffer[len] = 0;
}

bool IsBlank(char c) {
    // The range from tab to carriage return also covers newline, vertical tab and form feed.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Reads a decimal number the way strtod does in the C locale: blanks, an optional sign,
// digits with '.', an optional exponent (also inf and nan). Returns where the parse stopped:
// the text's start when nothing was read.
const char* ParseNumber(const char* text, double& value) {
    // Set first, so that the early returns below leave 0 in value.
    value = 0.0;
    const char* p = text;
    while (IsBlank(*p)) ++p;
    bool negative = false;
    // The sign is taken by hand because from_chars does not accept a leading plus.
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
        // from_chars would accept a minus here, so "+-5" has to be turned away before it.
        if (*p == '+' || *p == '-') return text;
    }
    const char* end = p + std::strlen(p);
    double parsed = 0.0;
    const auto r = std::from_chars(p, end, parsed, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument) return text;
    // On a range error from_chars leaves parsed untouched, so the exponent decides the result:
    // 1e-400 gives 0 and 1e400 gives HUGE_VAL. The sign is applied afterwards, as for ordinary
    // numbers.
    if (r.ec == std::errc::result_out_of_range) {
        const std::string digits(p, r.ptr);
        const size_t e = digits.find_first_of("eE");
        parsed = (e != std::string::npos && digits.find('-', e) != std::string::npos) ? 0.0 : HUGE_VAL;
    }
    value = negative ? -parsed : parsed;
    return r.ptr;
}

float ClampNormalized(float x) {
    // A NaN fails the first comparison and gives 0.
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

}  // namespace

// The index check shared by the per-parameter accessors: setters skip a null result, and getters
// return a fallback or leave the output as it was. The pointer is valid until the list is resized
// or cleared.
ZParameterDefine* ZParameterStorageBase::Define(int32_t index) {
    if (index < 0 || index >= int32_t(mParameterList.size())) return nullptr;
    return &mParameterList[size_t(index)];
}

// Null and a report when no program exists, for example after Clear, which leaves mProgram at 0
// with an empty list.
ZBankDefine* ZParameterStorageBase::CurrentProgram() {
    if (mProgram < 0 || mProgram >= int32_t(mBankList.size())) {
        WMQ_ASSERT("(0 <= mProgram) && (mProgram < mBankList.size())", kParameterStorageSource, __LINE__);
        return nullptr;
    }
    return &mBankList[size_t(mProgram)];
}

void ZParameterStorageBase::Initialize(const ZParameterTableEntry* inParameterDefine,
                                       const ZBankTableEntry* inBankDefine, int32_t inNumPrograms,
                                       int32_t inNumParameters) {
    WMQ_CHECK(inParameterDefine != 0L, kParameterStorageSource);
    WMQ_CHECK(inBankDefine != 0L, kParameterStorageSource);
    // Returns before Clear, so a null table leaves the present contents in place.
    if (!inParameterDefine || !inBankDefine) return;
    // Needed because Allocate only grows the lists; without it a smaller product would keep
    // surplus entries.
    Clear();
    Allocate(inNumPrograms, inNumParameters);
    // Counts below 1 end with empty lists, since Clear has already run.
    if (inNumPrograms < 1 || inNumParameters < 1) return;
    // Bank tables hold plain values, so type, range and scale functions must be in place before
    // the loop below converts them.
    for (int32_t i = 0; i < inNumParameters; ++i) SetParameterDefine(i, inParameterDefine[i]);
    for (int32_t p = 0; p < inNumPrograms; ++p) {
        // SetBankDefine writes to the current program, so each one is selected before it is
        // filled.
        SetProgram(p);
        SetBankDefine(inBankDefine[p]);
    }
    SetProgram(0);
}

void ZParameterStorageBase::Allocate(int32_t inNumPrograms, int32_t inNumParameters) {
    WMQ_CHECK(0 < inNumParameters, kParameterStorageSource);
    WMQ_CHECK(0 < inNumPrograms, kParameterStorageSource);
    if (inNumParameters < 1 || inNumPrograms < 1) return;
    if (int32_t(mBankList.size()) < inNumPrograms) mBankList.resize(size_t(inNumPrograms));
    if (int32_t(mParameterList.size()) < inNumParameters) mParameterList.resize(size_t(inNumParameters));
    // One entry per parameter of the list, which never shrinks here: a smaller count must
    // not leave the setters of the later parameters writing past the arrays.
    for (ZBankDefine& bank : mBankList) {
        // assign also zeroes the values of programs that were kept. With 4 programs of 10
        // parameters, Allocate(2, 12) leaves 4 programs with 12 zeros each.
        bank.values.assign(mParameterList.size(), 0.0f);
        bank.defaultValues.assign(mParameterList.size(), 0.0f);
    }
}

// The unit list is not touched, so units added earlier remain.
void ZParameterStorageBase::Clear() {
    mProgram = 0;
    mParameterList.clear();
    mBankList.clear();
}

void ZParameterStorageBase::SetBankDefine(const ZBankTableEntry& entry) {
    SetProgramName(entry.name);
    // An entry without values just names the program. Otherwise the array must hold one plain
    // value for each parameter in the list.
    if (!entry.values) return;
    for (int32_t i = 0; i < GetNumParameters(); ++i) {
        SetPlainValue(i, entry.values[i]);
        SetDefaultPlainValue(i, entry.values[i]);
    }
}

// SetListTexts has to follow the range and step setters because it replaces what they stored:
// three texts force the range 0 to 2 and step 1/3 whatever the entry says. An entry without texts
// keeps its own numbers.
void ZParameterStorageBase::SetParameterDefine(int32_t index, const ZParameterTableEntry& entry) {
    SetParameterType(index, entry.type);
    SetMinimum(index, entry.minimum);
    SetMaximum(index, entry.maximum);
    SetStepSize(index, entry.stepSize);
    SetParameterName(index, entry.name);
    SetParameterLabel(index, entry.label);
    SetDisplayFunctions(index, entry.functions);
    SetListTexts(index, entry.listTexts);
    SetFlags(index, entry.flags);
    SetUnitId(index, entry.unitId);
}

void ZParameterStorageBase::AddUnits(const ZUnitTableEntry* units) {
    // An id of 0 ends the table, so no unit can use that id. Entries are appended to those already
    // present, and a null table adds nothing.
    for (const ZUnitTableEntry* u = units; u && u->id != 0; ++u) {
        ZUnitDefine unit;
        unit.id = u->id;
        unit.parentId = u->parentId;
        CopyParameterText(unit.name, u->name);
        mUnitList.push_back(unit);
    }
}

void ZParameterStorageBase::GetParameterDefines(std::vector<ZParameterDefine>& out) {
    if (&out != &mParameterList) out = mParameterList;
}

void ZParameterStorageBase::GetBankDefines(std::vector<ZBankDefine>& out) {
    if (&out != &mBankList) out = mBankList;
}

void ZParameterStorageBase::CopyValues(std::vector<float>& out) {
    // Without a current program, out keeps its old contents.
    if (ZBankDefine* bank = CurrentProgram()) out = bank->values;
}

void ZParameterStorageBase::CopyDefaultValues(std::vector<float>& out) {
    if (ZBankDefine* bank = CurrentProgram()) out = bank->defaultValues;
}

bool ZParameterStorageBase::IsEqualToValues(const std::vector<float>& values) {
    ZBankDefine* bank = CurrentProgram();
    return bank && values == bank->values;  // float ==: a NaN never compares equal
}

bool ZParameterStorageBase::IsEqualToDefaultValues(const std::vector<float>& values) {
    ZBankDefine* bank = CurrentProgram();
    return bank && values == bank->defaultValues;
}

// The pointer refers to the array of the program current at the call. It does not follow a later
// SetProgram, and Allocate, Clear or Initialize can invalidate it.
float* ZParameterStorageBase::GetValues() {
    ZBankDefine* bank = CurrentProgram();
    return bank ? bank->values.data() : nullptr;
}

float* ZParameterStorageBase::GetDefaultValues() {
    ZBankDefine* bank = CurrentProgram();
    return bank ? bank->defaultValues.data() : nullptr;
}

void ZParameterStorageBase::GetUnit(int32_t unitIndex, ZUnitDefine& out) {
    if (unitIndex >= 0 && unitIndex < int32_t(mUnitList.size())) out = mUnitList[size_t(unitIndex)];
}

// A program number out of range is ignored and the current program stays selected.
void ZParameterStorageBase::SetProgram(int32_t program) {
    if (program >= 0 && program < int32_t(mBankList.size())) mProgram = program;
}

void ZParameterStorageBase::SetParameterType(int32_t index, int32_t type) {
    if (ZParameterDefine* d = Define(index)) d->type = type;
}

int32_t ZParameterStorageBase::GetParameterType(int32_t index) {
    ZParameterDefine* d = Define(index);
    return d ? d->type : kZParameterNotSet;
}

// The value is stored as given, without clamping. Relaxed order keeps a single float whole but
// promises nothing about the order in which changes to several parameters become visible.
void ZParameterStorageBase::SetNormalizedValue(int32_t index, float value) {
    ZBankDefine* bank = CurrentProgram();
    // The audio and UI threads share the values without a lock.
    if (bank && Define(index))
        std::atomic_ref<float>(bank->values[size_t(index)]).store(value, std::memory_order_relaxed);
}

// Defaults are ordinary floats without the atomic access of the live values, so set them while no
// other thread reads them.
void ZParameterStorageBase::SetDefaultNormalizedValue(int32_t index, float value) {
    ZBankDefine* bank = CurrentProgram();
    if (bank && Define(index)) bank->defaultValues[size_t(index)] = value;
}

float ZParameterStorageBase::GetNormalizedValue(int32_t index) {
    ZBankDefine* bank = CurrentProgram();
    return (bank && Define(index)) ? std::atomic_ref<float>(bank->values[size_t(index)]).load(std::memory_order_relaxed)
                                   : 0.0f;
}

float ZParameterStorageBase::GetDefaultNormalizedValue(int32_t index) {
    ZBankDefine* bank = CurrentProgram();
    return (bank && Define(index)) ? bank->defaultValues[size_t(index)] : 0.0f;
}

void ZParameterStorageBase::SetPlainValue(int32_t index, float value) {
    SetNormalizedValue(index, PlainToNormalized(index, value));
}

void ZParameterStorageBase::SetDefaultPlainValue(int32_t index, float value) {
    SetDefaultNormalizedValue(index, PlainToNormalized(index, value));
}

float ZParameterStorageBase::GetPlainValue(int32_t index) {
    return NormalizedToPlain(index, GetNormalizedValue(index));
}

float ZParameterStorageBase::GetDefaultPlainValue(int32_t index) {
    return NormalizedToPlain(index, GetDefaultNormalizedValue(index));
}

void ZParameterStorageBase::SetSwitchValue(int32_t index, bool on) {
    SetNormalizedValue(index, on ? 1.0f : 0.0f);
}

void ZParameterStorageBase::SetDefaultSwitchValue(int32_t index, bool on) {
    SetDefaultNormalizedValue(index, on ? 1.0f : 0.0f);
}

bool ZParameterStorageBase::GetSwitchValue(int32_t index) {
    // The threshold is the one NormalizedToPlain uses for switches, so 0.5 itself counts as on in
    // both.
    return GetNormalizedValue(index) >= 0.5f;
}

bool ZParameterStorageBase::GetDefaultSwitchValue(int32_t index) {
    return GetDefaultNormalizedValue(index) >= 0.5f;
}

void ZParameterStorageBase::SetStepIndex(int32_t index, int32_t step) {
    SetNormalizedValue(index, StepIndexToNormalized(step, GetStepSize(index)));
}

void ZParameterStorageBase::SetDefaultStepIndex(int32_t index, int32_t step) {
    SetDefaultNormalizedValue(index, StepIndexToNormalized(step, GetStepSize(index)));
}

int32_t ZParameterStorageBase::GetStepIndex(int32_t index) {
    return NormalizedToStepIndex(GetNormalizedValue(index), GetStepSize(index));
}

int32_t ZParameterStorageBase::GetDefaultStepIndex(int32_t index) {
    return NormalizedToStepIndex(GetDefaultNormalizedValue(index), GetStepSize(index));
}

void ZParameterStorageBase::SetMinimum(int32_t index, float value) {
    if (ZParameterDefine* d = Define(index)) d->minimum = value;
}

void ZParameterStorageBase::SetMaximum(int32_t index, float value) {
    if (ZParameterDefine* d = Define(index)) d->maximum = value;
}

float ZParameterStorageBase::GetMinimum(int32_t index) {
    ZParameterDefine* d = Define(index);
    return d ? d->minimum : 0.0f;
}

float ZParameterStorageBase::GetMaximum(int32_t index) {
    ZParameterDefine* d = Define(index);
    // Together with the fallback minimum of 0, an unknown index reads as the range 0 to 1.
    return d ? d->maximum : 1.0f;
}

void ZParameterStorageBase::SetStepSize(int32_t index, float value) {
    if (ZParameterDefine* d = Define(index)) d->stepSize = value;
}

float ZParameterStorageBase::GetStepSize(int32_t index) {
    ZParameterDefine* d = Define(index);
    if (!d) return 0.0f;
    // A stored 0 means no step size was given and reads as 0.01, which is 100 steps by the rule n
    // = 1/s + 0.5. The replacement also keeps 0 out of the step functions for a known parameter.
    return d->stepSize == 0.0f ? kDefaultStepSize : d->stepSize;
}

void ZParameterStorageBase::SetFlags(int32_t index, int32_t flags) {
    if (ZParameterDefine* d = Define(index)) d->flags = flags;
}

int32_t ZParameterStorageBase::GetFlags(int32_t index) {
    ZParameterDefine* d = Define(index);
    return d ? d->flags : 0;
}

void ZParameterStorageBase::SetUnitId(int32_t index, int32_t unitId) {
    if (ZParameterDefine* d = Define(index)) d->unitId = unitId;
}

int32_t ZParameterStorageBase::GetUnitId(int32_t index) {
    ZParameterDefine* d = Define(index);
    return d ? d->unitId : 0;
}

void ZParameterStorageBase::SetProgramName(const char* text) {
    ZBankDefine* bank = CurrentProgram();
    // A null text keeps the present name, while an empty one clears it.
    if (bank && text) CopyParameterText(bank->name, text);
}

void ZParameterStorageBase::SetParameterName(int32_t index, const char* text) {
    ZParameterDefine* d = Define(index);
    if (d && text) CopyParameterText(d->name, text);
}

void ZParameterStorageBase::SetParameterLabel(int32_t index, const char* text) {
    ZParameterDefine* d = Define(index);
    if (d && text) CopyParameterText(d->label, text);
}

void ZParameterStorageBase::GetProgramName(char* buffer, int32_t len) {
    if (ZBankDefine* bank = CurrentProgram()) CopyOut(bank->name.data(), buffer, len);
}

void ZParameterStorageBase::GetParameterName(int32_t index, char* buffer, int32_t len) {
    if (ZParameterDefine* d = Define(index)) CopyOut(d->name.data(), buffer, len);
}

void ZParameterStorageBase::GetPlainValueText(int32_t index, char* buffer, int32_t len) {
    GetValueText(index, GetPlainValue(index), buffer, len);
}

void ZParameterStorageBase::GetParameterLabel(int32_t index, char* buffer, int32_t len) {
    if (ZParameterDefine* d = Define(index)) CopyOut(d->label.data(), buffer, len);
}

void ZParameterStorageBase::SetDisplayFunctions(int32_t index, const ZDisplayFunctions* functions) {
    // A null set keeps the present functions. A null member inside a set is stored, and the
    // conversion it belongs to then passes values through or writes no text.
    if (!functions) return;
    SetToTextFunction(index, functions->toText);
    SetFromNormalizedFunction(index, functions->fromNormalized);
    SetToNormalizedFunction(index, functions->toNormalized);
}

void ZParameterStorageBase::SetToTextFunction(int32_t index, ZToTextFunc function) {
    if (ZParameterDefine* d = Define(index)) d->toText = function;
}

void ZParameterStorageBase::SetFromNormalizedFunction(int32_t index, ZFromNormalizedFunc function) {
    if (ZParameterDefine* d = Define(index)) d->fromNormalized = function;
}

void ZParameterStorageBase::SetToNormalizedFunction(int32_t index, ZToNormalizedFunc function) {
    if (ZParameterDefine* d = Define(index)) d->toNormalized = function;
}

// For an unknown index, out is left as the caller passed it.
void ZParameterStorageBase::GetDisplayFunctions(int32_t index, ZDisplayFunctions& out) {
    GetToTextFunction(index, &out.toText);
    GetFromNormalizedFunction(index, &out.fromNormalized);
    GetToNormalizedFunction(index, &out.toNormalized);
}

void ZParameterStorageBase::GetToTextFunction(int32_t index, ZToTextFunc* out) {
    ZParameterDefine* d = Define(index);
    if (d && out) *out = d->toText;
}

void ZParameterStorageBase::GetFromNormalizedFunction(int32_t index, ZFromNormalizedFunc* out) {
    ZParameterDefine* d = Define(index);
    if (d && out) *out = d->fromNormalized;
}

void ZParameterStorageBase::GetToNormalizedFunction(int32_t index, ZToNormalizedFunc* out) {
    ZParameterDefine* d = Define(index);
    if (d && out) *out = d->toNormalized;
}

void ZParameterStorageBase::SetListTexts(int32_t index, const char* const* texts) {
    ZParameterDefine* d = Define(index);
    // Null leaves the present texts and range alone, unlike an array that starts with its null
    // terminator, which empties the list.
    if (!d || !texts) return;
    d->listTexts.clear();
    size_t n = 0;
    while (texts[n]) ++n;
    d->listTexts.resize(n);
    for (size_t i = 0; i < n; ++i) CopyParameterText(d->listTexts[i], texts[i]);
    d->minimum = 0.0f;
    // Subtracting in float lets an empty list give -1, where n - 1 in size_t would wrap around.
    d->maximum = float(n) - 1.0f;
    // Four texts give the range 0 to 3 and step 0.25, and 1/0.25 + 0.5 truncates back to four
    // steps.
    d->stepSize = n ? 1.0f / float(n) : 0.0f;
}

void ZParameterStorageBase::GetListText(int32_t index, int32_t item, char* buffer, int32_t len) {
    ZParameterDefine* d = Define(index);
    if (!d || item < 0 || item >= int32_t(d->listTexts.size())) return;
    CopyOut(d->listTexts[size_t(item)].data(), buffer, len);
}

int32_t ZParameterStorageBase::GetListTextCount(int32_t index) {
    ZParameterDefine* d = Define(index);
    return d ? int32_t(d->listTexts.size()) : 0;
}

void ZParameterStorageBase::GetNormalizedValueText(int32_t index, float normalized, char* buffer, int32_t len) {
    GetValueText(index, NormalizedToPlain(index, normalized), buffer, len);
}

// Lists and switches take their text from the stored items, other types from their text function.
// When there is no text to give, the buffer is left untouched, so callers should initialise it.
void ZParameterStorageBase::GetValueText(int32_t index, float plain, char* buffer, int32_t len) {
    ZParameterDefine* d = Define(index);
    if (!buffer || len <= 0 || !d) return;
    const int32_t items = int32_t(d->listTexts.size());
    if (d->type == kZParameterList || d->type == kZParameterSwitch) {
        // The fraction is dropped, so a plain value of 2.9 selects item 2.
        int32_t item = TruncateToInt32(plain);
        // Negative and larger values count as on, which limits a switch to its first two texts.
        if (d->type == kZParameterSwitch) item = item != 0 ? 1 : 0;
        if (item < 0 || item >= items) return;
        CopyOut(d->listTexts[size_t(item)].data(), buffer, len);
        return;
    }
    if (!d->toText) return;
    // Text functions expect 256 zeroed bytes, so they write here and not into the caller's buffer,
    // which may be shorter.
    char text[kZTextSize] = {};
    d->toText(plain, text);
    text[kZTextSize - 1] = 0;
    CopyOut(text, buffer, len);
}

bool ZParameterStorageBase::TextToNormalized(int32_t index, const char* text, float& out) {
    const bool parsed = TextToValue(index, text, out);
    // The conversion runs even when the parse stopped early: "12 dB" returns false, yet out holds
    // the normalised form of 12.
    out = PlainToNormalized(index, out);
    return parsed;
}

// The index is unused: the text is read as a number, and list texts are not looked up.
bool ZParameterStorageBase::TextToValue(int32_t, const char* text, float& out) {
    if (!text) return false;
    double value = 0.0;
    const char* end = ParseNumber(text, value);
    out = float(value);
    // True when the parse reached the end of the text, so "3.5" succeeds while a trailing blank or
    // unit fails. An empty text gives 0 and true.
    return *end == 0;
}

// The plain value of a list is its item index, so minimum and maximum play no part for lists or
// switches. Other types without a scale function, and unknown indices, return the input unchanged.
float ZParameterStorageBase::NormalizedToPlain(int32_t index, float normalized) {
    ZParameterDefine* d = Define(index);
    if (!d) return normalized;
    switch (d->type) {
        case kZParameterList:
            return float(NormalizedToStepIndex(normalized, GetStepSize(index)));
        case kZParameterSwitch:
            return normalized >= 0.5f ? 1.0f : 0.0f;
        default:
            return d->fromNormalized ? d->fromNormalized(normalized, d->minimum, d->maximum) : normalized;
    }
}

float ZParameterStorageBase::PlainToNormalized(int32_t index, float plain) {
    ZParameterDefine* d = Define(index);
    if (!d) return plain;
    switch (d->type) {
        case kZParameterList:
            return StepIndexToNormalized(TruncateToInt32(plain), GetStepSize(index));
        case kZParameterSwitch:
            // Truncation comes before the test, so 0.7 is off while 1, 2 and -1 are on.
            return TruncateToInt32(plain) != 0 ? 1.0f : 0.0f;
        default:
            return d->toNormalized ? d->toNormalized(plain, d->minimum, d->maximum) : plain;
    }
}

// Moves a given value and returns the result; the stored value is not read or changed.
float ZParameterStorageBase::StepNormalizedValue(int32_t index, float normalized, int32_t steps, float multiplier) {
    ZParameterDefine* d = Define(index);
    const float s = GetStepSize(index);
    float result = normalized;
    if (d) {
        switch (d->type) {
            case kZParameterList: {
                const int32_t i = NormalizedToStepIndex(normalized, s);
                // The scaled movement is truncated to whole items: 3 steps at 0.5 move one item, 1
                // step at 0.5 moves none. The sum is held in 64 bits because the movement may be
                // saturated, and the next line brings it back into range.
                const int64_t target = int64_t(TruncateToInt32(float(steps) * multiplier)) + i;
                result = StepIndexToNormalized(TruncateToInt32(double(target)), s);
                break;
            }
            case kZParameterSwitch:
                // Just the direction matters for a switch; the step count and multiplier do not,
                // and zero steps keep the value.
                result = steps < 0 ? 0.0f : (steps > 0 ? 1.0f : normalized);
                break;
            default:
                // From 0.5, two steps at multiplier 1 and step size 0.01 give 0.52.
                result = normalized + float(steps) * multiplier * s;
                break;
        }
    }
    // Limits movement past either end to 0 or 1. An unknown index also passes through here, so its
    // value is clamped but not moved.
    return ClampNormalized(result);
}
