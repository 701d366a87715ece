/*
 * Turns numbered commands into parameter changes and passes register and audio calls on to a
 * register object. A parameter change asks the overridable limit and table methods what is
 * allowed, stores the held value, then calls a hook where a derived class can recalculate. Most
 * other methods are neutral defaults for derived classes. Changing the mode clears the initialised
 * flag, and InitialiseOnce must follow to run the initialisation again.
 */
#include "xhreverb/up_calc.h"

#include "xhreverb/logical_regs.h"

namespace xhreverb {

// The forwarding methods below dereference regs, so it must outlive their use; storing parameters
// in this class does not touch it.
CUpCalc::CUpCalc(CLogicalRegs* regs) : regs_(regs) {}

CUpCalc::~CUpCalc() = default;

// Commands 1 and 2 keep the low 8 bits of index and the low 16 bits of value. The result of the
// chosen method is returned unchanged.
int32_t CUpCalc::ExecuteCommand(int32_t command, uint32_t index, uint32_t value) {
    switch (command) {
    case 0: return FirstCommand(index, value);
    case 1: return SetParameter(static_cast<uint8_t>(index), static_cast<uint16_t>(value));
    case 2: return SetParameterB(static_cast<uint8_t>(index), static_cast<uint16_t>(value));
    case 10: return Command10(index, value);
    case 20: return Command20(index, value);
    case 70: return Command70(index, value);
    case 71: return Command71(index, value);
    case 72: return Command72(index, value);
    default: return kCalcUnknownCommand;
    }
}

// Runs a hook without storing a parameter, so recalculation can be repeated from the values
// already held. Kind 0 does not itself set initialised_.
void CUpCalc::ExecuteHook(int32_t kind, uint32_t index) {
    switch (kind) {
    case 0: Initialise(); break;
    case 1: OnParameterSet(static_cast<uint8_t>(index)); break;
    case 2: OnParameterBSet(static_cast<uint8_t>(index)); break;
    default: break;
    }
}

int32_t CUpCalc::FirstCommand(uint32_t, uint32_t) { return kCalcUnknownCommand; }
void CUpCalc::Initialise() {}

namespace {

// Stores value, held to [min, max], at index of a table of size words that lists count of them;
// false when index is past either.
template <int size>
bool StoreHeld(uint16_t (&values)[size], uint8_t index, uint16_t value, uint16_t min, uint16_t max, uint16_t count) {
    // count is what the table method claims and size is the real array, so both must hold: a claim
    // of 20 over 16 words still refuses index 16.
    if (index >= count || index >= size) {
        return false;
    }
    // The upper limit is applied first, so min wins if the two ever cross.
    uint16_t v = value < max ? value : max;
    if (v < min) {
        v = min;
    }
    values[index] = v;
    return true;
}

}  // namespace

// The limits are fetched before the index is checked, so overrides of GetMaxA and GetMinA must
// accept every 8-bit index.
int32_t CUpCalc::SetParameter(uint8_t index, uint16_t value) {
    const uint16_t max = GetMaxA(index);
    const uint16_t min = GetMinA(index);
    CalcWordTable table;
    GetParameterTableA(table);
    if (!StoreHeld(tableA_, index, value, min, max, table.count)) {
        return kCalcBadIndex;
    }
    // Runs after the store so the hook reads the new value; it also runs when the value did not
    // change.
    OnParameterSet(index);
    return 0;
}

void CUpCalc::OnParameterSet(uint8_t) {}

// Same steps as SetParameter, on table B with its own limits, count and hook.
int32_t CUpCalc::SetParameterB(uint8_t index, uint16_t value) {
    const uint16_t max = GetMaxB(index);
    const uint16_t min = GetMinB(index);
    CalcWordTable table;
    GetParameterTableB(table);
    if (!StoreHeld(tableB_, index, value, min, max, table.count)) {
        return kCalcBadIndex;
    }
    OnParameterBSet(index);
    return 0;
}

void CUpCalc::OnParameterBSet(uint8_t) {}
int32_t CUpCalc::Command10(uint32_t, uint32_t) { return kCalcUnknownCommand; }
int32_t CUpCalc::Command20(uint32_t, uint32_t) { return kCalcUnknownCommand; }
int32_t CUpCalc::Command70(uint32_t, uint32_t) { return kCalcUnknownCommand; }
int32_t CUpCalc::Command71(uint32_t, uint32_t) { return kCalcUnknownCommand; }
int32_t CUpCalc::Command72(uint32_t, uint32_t) { return kCalcUnknownCommand; }

// Setting the current mode again keeps the flag, so the next InitialiseOnce does nothing.
void CUpCalc::SetMode(uint8_t mode) {
    if (mode != mode_) {
        initialised_ = 0;
    }
    mode_ = mode;
}

int32_t CUpCalc::SetParameterByIndex(uint8_t index, uint16_t value) { return SetParameter(index, value); }
int32_t CUpCalc::SetParameterBByIndex(uint8_t index, uint16_t value) { return SetParameterB(index, value); }

void CUpCalc::InitialiseOnce() {
    if (initialised_ == 0) {
        Initialise();
        // Set after the call, so the flag still reads 0 while Initialise runs.
        initialised_ = 1;
    }
}

void CUpCalc::DescribeInitialRegisters(CalcRegisterTable&) {}
void CUpCalc::GetParameterTableA(CalcWordTable& out) { out = {}; }
void CUpCalc::GetParameterTableB(CalcWordTable& out) { out = {}; }

int32_t CUpCalc::QueryRecordA(CalcRecord& out) {
    out = {};
    return 0;
}

int32_t CUpCalc::QueryRecordB(CalcRecord& out) {
    out = {};
    return 0;
}

// With the default limits 0 to 127, a value of 500 is stored as 127.
uint16_t CUpCalc::GetMaxA(uint8_t) { return 127; }
uint16_t CUpCalc::GetMinA(uint8_t) { return 0; }
uint16_t CUpCalc::GetMaxB(uint8_t) { return 127; }
uint16_t CUpCalc::GetMinB(uint8_t) { return 0; }
uint8_t CUpCalc::QueryMode() { return 0; }
void CUpCalc::FurtherHook() {}

int32_t CUpCalc::SetSampleRate(uint32_t rate) { return regs_->SetSampleRate(rate); }
uint32_t CUpCalc::GetSampleRate() { return regs_->GetSampleRate(); }
void CUpCalc::SetWriteMode(uint32_t mode) { regs_->SetWriteMode(mode); }
uint8_t CUpCalc::GetWriteMode() { return regs_->GetWriteMode(); }

void CUpCalc::WriteAddressRegisters(uint16_t count, const int32_t* values, const uint16_t* indices) {
    regs_->WriteAddressRegisters(count, values, indices);
}

void CUpCalc::WriteShortRegisters(uint16_t count, const int16_t* values, const uint16_t* indices) {
    regs_->WriteShortRegisters(count, values, indices);
}

void CUpCalc::WriteCoefficients(uint16_t count, const int16_t* shortValues, const float* floatValues,
                                const uint16_t* indices) {
    regs_->WriteCoefficients(count, shortValues, floatValues, indices);
}

void CUpCalc::OnBlockWrite(uint16_t index, uint16_t block, uint16_t count, const uint8_t* data) {
    regs_->OnBlockWrite(index, block, count, data);
}

uint32_t CUpCalc::GetMemoryWords() { return regs_->GetMemoryWords(); }

// Samples go straight to the register object; the calculator only influences them through
// registers written earlier.
void CFxBase::Process(const double* in, double* out, int32_t frames) { regs_->Process(in, out, frames); }

void CFxBase::ProcessWords(const int32_t* in, int32_t* out, int32_t frames, int32_t channels) {
    regs_->ProcessWords(in, out, frames, channels);
}

}  // namespace xhreverb
