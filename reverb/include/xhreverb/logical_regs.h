// Register file of an emulated effect chip.
//
// A derived class supplies the register arrays and the per-frame program; this base stores
// the sample rate and the write mode, performs register writes and, on its own, passes
// audio through unchanged.
//
// Threads: the owner serialises every call (register writes, Reset, SetSampleRate and
// Process); Process runs on the host's audio thread and never locks or allocates.
#pragma once

#include <cstdint>

namespace xhreverb {

class CLogicalRegs {
public:
    static constexpr uint32_t kDefaultSampleRate = 44100;

    CLogicalRegs() = default;
    CLogicalRegs(const CLogicalRegs&) = delete;
    CLogicalRegs& operator=(const CLogicalRegs&) = delete;
    virtual ~CLogicalRegs() = default;

    // Clears the program's state; the base has none.
    virtual void Reset();
    // Stores the rate and resets; returns 0.
    virtual int32_t SetSampleRate(uint32_t rate);
    virtual uint32_t GetSampleRate() const;
    // Stores the low byte; selects the alternative write hooks when not 0.
    virtual void SetWriteMode(uint32_t mode);
    virtual uint8_t GetWriteMode() const;

    // Parallel arrays of count entries. Nothing happens when indices or values is null;
    // an index beyond the register file is skipped.
    virtual void WriteAddressRegisters(uint16_t count, const int32_t* values, const uint16_t* indices);
    virtual void WriteShortRegisters(uint16_t count, const int16_t* values, const uint16_t* indices);
    // Float registers (IsFloatRegister) receive the float value widened to double, the
    // others the short value.
    virtual void WriteCoefficients(uint16_t count, const int16_t* shortValues, const float* floatValues,
                                   const uint16_t* indices);

    virtual void OnShortRegisterWritten(uint16_t index, int16_t value);
    virtual void OnAddressRegisterWritten(uint16_t index, int32_t value);
    virtual void OnShortRegisterWrittenAlt(uint16_t index, int16_t value);
    virtual void OnAddressRegisterWrittenAlt(uint16_t index, int32_t value);
    virtual bool IsFloatRegister(uint16_t index) const;

    // in and out hold 2 * frames doubles, interleaved left, right; they may be the same
    // array. frames <= 0 does nothing.
    virtual void Process(const double* in, double* out, int32_t frames);
    // Copies frames * channels 32-bit words.
    virtual void ProcessWords(const int32_t* in, int32_t* out, int32_t frames, int32_t channels);
    // Words of delay memory the program owns.
    virtual uint32_t GetMemoryWords() const;
    // Stores 0 through out and returns 0.
    virtual int32_t ReadStatus(uint16_t* out);
    // Leaves the caller's values as they are.
    virtual void ReadMeters(uint16_t count, double* values);
    virtual void OnBlockWrite(uint16_t index, uint16_t block, uint16_t count, const uint8_t* data);

protected:
    // Called once by the derived constructor with its own arrays.
    void BindRegisters(double* coefficients, uint16_t coefficientCount, int16_t* shorts, uint16_t shortCount,
                       int32_t* addresses, uint16_t addressCount);

private:
    uint32_t sampleRate_ = kDefaultSampleRate;
    double* coefficients_ = nullptr;
    int16_t* shorts_ = nullptr;
    int32_t* addresses_ = nullptr;
    uint8_t writeMode_ = 0;
    uint16_t coefficientCount_ = 0;
    uint16_t shortCount_ = 0;
    uint16_t addressCount_ = 0;
};

}  // namespace xhreverb
