// Calculator of the emulated device effects: parameter tables with limits, a mode, and the
// forwarding of register writes and processing to a bound register file.
//
// Threads: no locks. The owner serialises parameter, rate and mode calls with processing.
#pragma once

#include <cstdint>

namespace xhreverb {

class CLogicalRegs;

// A table of 16-bit words and its length.
struct CalcWordTable {
    uint16_t count = 0;
    const uint16_t* words = nullptr;
};

// Initial registers as {register index, Q15 value} pairs.
struct CalcRegisterTable {
    uint16_t count = 0;
    const int16_t* pairs = nullptr;
};

struct CalcRecord {
    uint32_t value = 0;
    const void* data = nullptr;
};

inline constexpr int32_t kCalcUnknownCommand = 128;
inline constexpr int32_t kCalcBadIndex = 131;

class CUpCalc {
public:
    static constexpr int kTableASize = 16;
    static constexpr int kTableBSize = 32;

    // Binds the register file (not owned); clears mode, flags and both tables.
    explicit CUpCalc(CLogicalRegs* regs);
    CUpCalc(const CUpCalc&) = delete;
    CUpCalc& operator=(const CUpCalc&) = delete;
    virtual ~CUpCalc();

    // 0 first command, 1 SetParameter, 2 SetParameterB, 10/20/70/71/72 the further commands;
    // others 128.
    virtual int32_t ExecuteCommand(int32_t command, uint32_t index, uint32_t value);
    // 0 Initialise, 1 OnParameterSet, 2 OnParameterBSet; others nothing.
    virtual void ExecuteHook(int32_t kind, uint32_t index);
    virtual int32_t FirstCommand(uint32_t index, uint32_t value);
    virtual void Initialise();
    // Clamps to GetMinA..GetMaxA, stores and runs OnParameterSet; 131 for an index at or
    // beyond the table count.
    virtual int32_t SetParameter(uint8_t index, uint16_t value);
    virtual void OnParameterSet(uint8_t index);
    virtual int32_t SetParameterB(uint8_t index, uint16_t value);
    virtual void OnParameterBSet(uint8_t index);
    virtual int32_t Command10(uint32_t index, uint32_t value);
    virtual int32_t Command20(uint32_t index, uint32_t value);
    virtual int32_t Command70(uint32_t index, uint32_t value);
    virtual int32_t Command71(uint32_t index, uint32_t value);
    virtual int32_t Command72(uint32_t index, uint32_t value);
    // The initialised flag stays set only when the mode is unchanged.
    virtual void SetMode(uint8_t mode);
    virtual int32_t SetParameterByIndex(uint8_t index, uint16_t value);
    virtual int32_t SetParameterBByIndex(uint8_t index, uint16_t value);
    virtual void InitialiseOnce();
    virtual void DescribeInitialRegisters(CalcRegisterTable& out);
    virtual void GetParameterTableA(CalcWordTable& out);
    virtual void GetParameterTableB(CalcWordTable& out);
    virtual int32_t QueryRecordA(CalcRecord& out);
    virtual int32_t QueryRecordB(CalcRecord& out);
    virtual uint16_t GetMaxA(uint8_t index);
    virtual uint16_t GetMinA(uint8_t index);
    virtual uint16_t GetMaxB(uint8_t index);
    virtual uint16_t GetMinB(uint8_t index);
    virtual uint8_t QueryMode();
    virtual void FurtherHook();
    // Forwards to the register file (which resets).
    virtual int32_t SetSampleRate(uint32_t rate);
    virtual uint32_t GetSampleRate();
    virtual void SetWriteMode(uint32_t mode);
    virtual uint8_t GetWriteMode();
    virtual void WriteAddressRegisters(uint16_t count, const int32_t* values, const uint16_t* indices);
    virtual void WriteShortRegisters(uint16_t count, const int16_t* values, const uint16_t* indices);
    virtual void WriteCoefficients(uint16_t count, const int16_t* shortValues, const float* floatValues,
                                   const uint16_t* indices);
    virtual void OnBlockWrite(uint16_t index, uint16_t block, uint16_t count, const uint8_t* data);
    virtual uint32_t GetMemoryWords();

    uint8_t GetMode() const { return mode_; }
    bool IsInitialised() const { return initialised_ != 0; }
    uint16_t GetValueA(int index) const { return index >= 0 && index < kTableASize ? tableA_[index] : 0; }
    CLogicalRegs* GetRegisters() const { return regs_; }

protected:
    uint8_t mode_ = 0;
    uint8_t initialised_ = 0;
    uint16_t tableA_[kTableASize] = {};
    uint16_t tableB_[kTableBSize] = {};
    CLogicalRegs* regs_;
};

// Adds the processing forwarders.
class CFxBase : public CUpCalc {
public:
    explicit CFxBase(CLogicalRegs* regs) : CUpCalc(regs) {}

    virtual int32_t QueryA() { return 0; }
    virtual int32_t QueryB() { return 0; }
    // in and out: 2 * frames doubles, interleaved. Audio thread.
    virtual void Process(const double* in, double* out, int32_t frames);
    virtual void ProcessWords(const int32_t* in, int32_t* out, int32_t frames, int32_t channels);

protected:
    uint64_t reserved_[2] = {};
};

}  // namespace xhreverb
