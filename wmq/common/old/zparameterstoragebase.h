// The framework's parameter and program store. Values are kept normalised (0..1), handed
// to the DSP core as plain values (the parameter's own range; a list's item index, a
// switch's 0 or 1) and shown as text. Every operation is virtual so that a product storage
// may override it. No locks: values are single floats shared by the audio and UI sides.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "old/zdisplayfunctions.h"

// Length of the fixed texts, terminator included.
inline constexpr int32_t kZTextSize = 256;
using ZText = std::array<char, kZTextSize>;

enum ZParameterType : int32_t {
    kZParameterNotSet = -1,
    kZParameterContinuous = 0,
    kZParameterList = 1,
    kZParameterSwitch = 2
};

enum ZParameterFlags : int32_t {
    kZParameterNotAutomatable = 0x08,
    kZParameterIsBypass = 0x10
};

struct ZParameterDefine {
    int32_t type = kZParameterNotSet;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float stepSize = 0.0f;  // 0 stands for 0.01
    ZText name{};
    ZText label{};
    ZToTextFunc toText = nullptr;
    ZFromNormalizedFunc fromNormalized = nullptr;
    ZToNormalizedFunc toNormalized = nullptr;
    std::vector<ZText> listTexts;
    int32_t flags = 0;
    int32_t unitId = 0;
};

struct ZBankDefine {
    ZText name{};
    std::vector<float> values;         // normalised, one per parameter
    std::vector<float> defaultValues;  // normalised, one per parameter
};

struct ZUnitDefine {
    int32_t id = 0;
    int32_t parentId = 0;
    ZText name{};
};

// The product's static tables; the storage copies everything out of them.
struct ZParameterTableEntry {
    int32_t type;
    float minimum;
    float maximum;
    float stepSize;
    const char* name;
    const char* label;
    const ZDisplayFunctions* functions;  // never null
    const char* const* listTexts;        // null-terminated; null for no list
    int32_t flags;
    int32_t unitId;
};

struct ZBankTableEntry {
    const char* name;
    const float* values;  // plain values, one per parameter
};

// Ends at the first entry whose id is 0.
struct ZUnitTableEntry {
    int32_t id;
    int32_t parentId;
    const char* name;
};

// Text-out operations copy at most len characters and store a NUL at position len (the
// buffer holds len + 1 bytes); they do nothing for a null buffer or len <= 0. A bad
// parameter index is ignored by setters; getters return their fallback.
class ZParameterStorageBase {
public:
    ZParameterStorageBase() = default;
    virtual ~ZParameterStorageBase() = default;

    virtual void Initialize(const ZParameterTableEntry* inParameterDefine, const ZBankTableEntry* inBankDefine,
                            int32_t inNumPrograms, int32_t inNumParameters);
    virtual void Allocate(int32_t inNumPrograms, int32_t inNumParameters);
    virtual void Clear();
    virtual void SetBankDefine(const ZBankTableEntry& entry);
    virtual void SetParameterDefine(int32_t index, const ZParameterTableEntry& entry);
    virtual void AddUnits(const ZUnitTableEntry* units);
    virtual void GetParameterDefines(std::vector<ZParameterDefine>& out);
    virtual void GetBankDefines(std::vector<ZBankDefine>& out);
    virtual void CopyValues(std::vector<float>& out);
    virtual void CopyDefaultValues(std::vector<float>& out);
    virtual bool IsEqualToValues(const std::vector<float>& values);
    virtual bool IsEqualToDefaultValues(const std::vector<float>& values);
    virtual const std::vector<ZParameterDefine>* GetParameterDefineList() { return &mParameterList; }
    virtual const std::vector<ZBankDefine>* GetBankDefineList() { return &mBankList; }
    // Null when there is no current program.
    virtual float* GetValues();
    virtual float* GetDefaultValues();
    virtual int32_t GetNumPrograms() { return int32_t(mBankList.size()); }
    virtual int32_t GetNumParameters() { return int32_t(mParameterList.size()); }
    virtual int32_t GetNumUnits() { return int32_t(mUnitList.size()); }
    virtual void GetUnit(int32_t unitIndex, ZUnitDefine& out);
    virtual void SetProgram(int32_t program);
    virtual int32_t GetProgram() { return mProgram; }

    virtual void SetParameterType(int32_t index, int32_t type);
    virtual int32_t GetParameterType(int32_t index);
    virtual void SetNormalizedValue(int32_t index, float value);
    virtual void SetDefaultNormalizedValue(int32_t index, float value);
    virtual float GetNormalizedValue(int32_t index);
    virtual float GetDefaultNormalizedValue(int32_t index);
    virtual void SetPlainValue(int32_t index, float value);
    virtual void SetDefaultPlainValue(int32_t index, float value);
    virtual float GetPlainValue(int32_t index);
    virtual float GetDefaultPlainValue(int32_t index);
    virtual void SetSwitchValue(int32_t index, bool on);
    virtual void SetDefaultSwitchValue(int32_t index, bool on);
    virtual bool GetSwitchValue(int32_t index);
    virtual bool GetDefaultSwitchValue(int32_t index);
    virtual void SetStepIndex(int32_t index, int32_t step);
    virtual void SetDefaultStepIndex(int32_t index, int32_t step);
    virtual int32_t GetStepIndex(int32_t index);
    virtual int32_t GetDefaultStepIndex(int32_t index);
    virtual void SetMinimum(int32_t index, float value);
    virtual void SetMaximum(int32_t index, float value);
    virtual float GetMinimum(int32_t index);
    virtual float GetMaximum(int32_t index);
    virtual void SetStepSize(int32_t index, float value);
    // 0.01 for a step size of exactly 0.0; 0.0 for a bad index.
    virtual float GetStepSize(int32_t index);
    virtual void SetFlags(int32_t index, int32_t flags);
    virtual int32_t GetFlags(int32_t index);
    virtual void SetUnitId(int32_t index, int32_t unitId);
    virtual int32_t GetUnitId(int32_t index);
    virtual void SetProgramName(const char* text);
    virtual void SetParameterName(int32_t index, const char* text);
    virtual void SetParameterLabel(int32_t index, const char* text);
    virtual void GetProgramName(char* buffer, int32_t len);
    virtual void GetParameterName(int32_t index, char* buffer, int32_t len);
    virtual void GetPlainValueText(int32_t index, char* buffer, int32_t len);
    virtual void GetParameterLabel(int32_t index, char* buffer, int32_t len);
    virtual void SetDisplayFunctions(int32_t index, const ZDisplayFunctions* functions);
    virtual void SetToTextFunction(int32_t index, ZToTextFunc function);
    virtual void SetFromNormalizedFunction(int32_t index, ZFromNormalizedFunc function);
    virtual void SetToNormalizedFunction(int32_t index, ZToNormalizedFunc function);
    virtual void GetDisplayFunctions(int32_t index, ZDisplayFunctions& out);
    virtual void GetToTextFunction(int32_t index, ZToTextFunc* out);
    virtual void GetFromNormalizedFunction(int32_t index, ZFromNormalizedFunc* out);
    virtual void GetToNormalizedFunction(int32_t index, ZToNormalizedFunc* out);
    // Replaces the item texts and sets the range to 0..n-1 with step 1/n.
    virtual void SetListTexts(int32_t index, const char* const* texts);
    virtual void GetListText(int32_t index, int32_t item, char* buffer, int32_t len);
    virtual int32_t GetListTextCount(int32_t index);
    virtual void GetNormalizedValueText(int32_t index, float normalized, char* buffer, int32_t len);
    // Leaves the buffer as it was when there is no text for the value.
    virtual void GetValueText(int32_t index, float plain, char* buffer, int32_t len);
    virtual bool TextToNormalized(int32_t index, const char* text, float& out);
    // Reads a plain decimal number with '.' whatever the process locale; true only when
    // nothing follows it.
    virtual bool TextToValue(int32_t index, const char* text, float& out);
    virtual float NormalizedToPlain(int32_t index, float normalized);
    virtual float PlainToNormalized(int32_t index, float plain);
    // Key and wheel stepping; the result is clamped to 0..1.
    virtual float StepNormalizedValue(int32_t index, float normalized, int32_t steps, float multiplier);
    // A storage that replaces another on the same effect (a new bus layout) takes over what
    // the product keeps beside the values, such as its editor's view. Nothing here.
    virtual void TakeProductState(ZParameterStorageBase& /*previous*/) {}

protected:
    ZParameterDefine* Define(int32_t index);
    ZBankDefine* CurrentProgram();

    int32_t mProgram = 0;
    std::vector<ZParameterDefine> mParameterList;
    std::vector<ZBankDefine> mBankList;
    std::vector<ZUnitDefine> mUnitList;
};
