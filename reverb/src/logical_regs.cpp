/*
 * Keeps the register side of a signal processor: lists of indices and values are written into
 * arrays lent through BindRegisters, and stored short and address values are then reported to a
 * hook. The write mode picks which of two hooks is told. The bodies here are neutral ones: the
 * hooks do nothing, no register counts as float, and audio is copied through unchanged.
 * BindRegisters has to come before register writes, because its counts are the bounds they are
 * checked against.
 */
#include "xhreverb/logical_regs.h"

#include <cstring>

namespace xhreverb {

void CLogicalRegs::Reset() {}

// The rate is stored before Reset runs, so a reset that depends on it sees the new value. The
// result is 0 for every rate.
int32_t CLogicalRegs::SetSampleRate(uint32_t rate) {
    sampleRate_ = rate;
    Reset();
    return 0;
}

uint32_t CLogicalRegs::GetSampleRate() const { return sampleRate_; }

// Only the low byte is kept, so 0x100 is stored as 0 and selects the normal hooks.
void CLogicalRegs::SetWriteMode(uint32_t mode) { writeMode_ = static_cast<uint8_t>(mode & 0xFF); }

uint8_t CLogicalRegs::GetWriteMode() const { return writeMode_; }

namespace {

// Stores values[i] in file[indices[i]] and calls the hook that the write mode selects.
template <typename T>
void WriteRegisterFile(CLogicalRegs& regs, T* file, uint16_t fileCount, uint16_t count, const T* values,
                       const uint16_t* indices, void (CLogicalRegs::*hook)(uint16_t, T),
                       void (CLogicalRegs::*altHook)(uint16_t, T)) {
    if (indices == nullptr || values == nullptr) {
        return;
    }
    // The mode is read once per call, so a hook that changes it does not affect the rest of this
    // list.
    const auto written = regs.GetWriteMode() != 0 ? altHook : hook;
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t index = indices[i];
        // An index out of range skips that entry alone; later entries are still written.
        if (index >= fileCount) {
            continue;
        }
        file[index] = values[i];
        (regs.*written)(index, values[i]);
    }
}

}  // namespace

void CLogicalRegs::WriteAddressRegisters(uint16_t count, const int32_t* values, const uint16_t* indices) {
    WriteRegisterFile(*this, addresses_, addressCount_, count, values, indices,
                      &CLogicalRegs::OnAddressRegisterWritten, &CLogicalRegs::OnAddressRegisterWrittenAlt);
}

void CLogicalRegs::WriteShortRegisters(uint16_t count, const int16_t* values, const uint16_t* indices) {
    WriteRegisterFile(*this, shorts_, shortCount_, count, values, indices, &CLogicalRegs::OnShortRegisterWritten,
                      &CLogicalRegs::OnShortRegisterWrittenAlt);
}

void CLogicalRegs::WriteCoefficients(uint16_t count, const int16_t* shortValues, const float* floatValues,
                                     const uint16_t* indices) {
    if (indices == nullptr) {
        return;
    }
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t index = indices[i];
        // Both value lists are read at the list position i, not at the register index. A float
        // register without a float list is dropped rather than written as a short.
        if (IsFloatRegister(index)) {
            if (floatValues != nullptr && index < coefficientCount_) {
                coefficients_[index] = static_cast<double>(floatValues[i]);
            }
        } else if (shortValues != nullptr) {
            // Passing one entry at a time keeps the order of the list and gives the entry the same
            // bounds check and hook as WriteShortRegisters.
            WriteRegisterFile(*this, shorts_, shortCount_, 1, &shortValues[i], &indices[i],
                              &CLogicalRegs::OnShortRegisterWritten, &CLogicalRegs::OnShortRegisterWrittenAlt);
        }
    }
}

void CLogicalRegs::OnShortRegisterWritten(uint16_t, int16_t) {}
void CLogicalRegs::OnAddressRegisterWritten(uint16_t, int32_t) {}
void CLogicalRegs::OnShortRegisterWrittenAlt(uint16_t, int16_t) {}
void CLogicalRegs::OnAddressRegisterWrittenAlt(uint16_t, int32_t) {}

bool CLogicalRegs::IsFloatRegister(uint16_t) const { return false; }

void CLogicalRegs::Process(const double* in, double* out, int32_t frames) {
    if (frames <= 0 || in == nullptr || out == nullptr || in == out) {
        return;
    }
    // A frame is two interleaved doubles, so 64 frames copy 128 values. memmove allows the buffers
    // to overlap partly.
    std::memmove(out, in, static_cast<size_t>(frames) * 2 * sizeof(double));
}

void CLogicalRegs::ProcessWords(const int32_t* in, int32_t* out, int32_t frames, int32_t channels) {
    if (frames <= 0 || channels <= 0 || in == nullptr || out == nullptr || in == out) {
        return;
    }
    std::memmove(out, in, static_cast<size_t>(frames) * static_cast<size_t>(channels) * sizeof(int32_t));
}

uint32_t CLogicalRegs::GetMemoryWords() const { return 0; }

int32_t CLogicalRegs::ReadStatus(uint16_t* out) {
    if (out != nullptr) {
        *out = 0;
    }
    return 0;
}

void CLogicalRegs::ReadMeters(uint16_t, double*) {}

void CLogicalRegs::OnBlockWrite(uint16_t, uint16_t, uint16_t, const uint8_t*) {}

// Only the pointers are kept, so the arrays must outlive their use here, and each count must not
// exceed its array's length.
void CLogicalRegs::BindRegisters(double* coefficients, uint16_t coefficientCount, int16_t* shorts,
                                 uint16_t shortCount, int32_t* addresses, uint16_t addressCount) {
    coefficients_ = coefficients;
    coefficientCount_ = coefficientCount;
    shorts_ = shorts;
    shortCount_ = shortCount;
    addresses_ = addresses;
    addressCount_ = addressCount;
}

}  // namespace xhreverb
