// The reverb's calculator: turns the eleven parameter values into the registers of the
// emulated reverb for the build's type and the current sample rate.
//
// Parameter indices: 0 Reverb Time, 1 Initial Delay, 2 Decay, 3 Room Size, 4 Diffusion,
// 5 HPF, 6 LPF, 7 High Ratio, 8 Low Ratio, 9 Low Freq, 10 Mix. Values are clamped to 0..127
// when stored; each table is read with its index limited to the table, so a value beyond a
// parameter's range reads the table's last row.
//
// Threads: as CUpCalc. Nothing allocates; every recalculation completes.
#pragma once

#include <cstdint>

#include "devparam/effect_kinds.h"
#include "xhreverb/up_calc.h"

namespace xhreverb {

// The types are numbered as the device numbers its reverbs.
using ReverbType = devparam::ReverbType;
using enum devparam::ReverbType;

enum ReverbParameter : int {
    kParamReverbTime = 0,
    kParamInitialDelay,
    kParamDecay,
    kParamRoomSize,
    kParamDiffusion,
    kParamHpf,
    kParamLpf,
    kParamHighRatio,
    kParamLowRatio,
    kParamLowFreq,
    kParamMix,
    kParamBypass,
    kReverbParameterCount
};

// Highest row of each table.
inline constexpr uint16_t kMaxReverbTimeIndex = 69;
inline constexpr uint16_t kMaxDecayIndex = 63;
inline constexpr uint16_t kMaxRoomSizeIndex = 31;
inline constexpr uint16_t kMaxHighRatioIndex = 10;
inline constexpr uint16_t kMaxFrequencyIndex = 60;
inline constexpr uint16_t kMaxDiffusion = 10;

// Initial delay table in 100-microsecond units: round(1 + n * 1999 / 127).
extern const uint16_t kInitialDelayTable[128];
// High Ratio to frequency index: row 0 Hall and Room, row 1 Plate.
extern const uint8_t kHighRatioFrequency[2][11];

class CEmuSReverb;

class CFxSReverb : public CFxBase {
public:
    // Writes the type's initial registers and calculates Reverb Time, Initial Delay, High
    // Ratio and Low Ratio for all-zero values at 44100 Hz. A type beyond 2 counts as Hall.
    CFxSReverb(CLogicalRegs* regs, int16_t type);

    void Initialise() override;
    void OnParameterSet(uint8_t index) override;
    void OnParameterBSet(uint8_t index) override;
    void DescribeInitialRegisters(CalcRegisterTable& out) override;
    void GetParameterTableA(CalcWordTable& out) override;
    void GetParameterTableB(CalcWordTable& out) override;
    uint16_t GetMaxA(uint8_t index) override;
    uint16_t GetMaxB(uint8_t index) override;
    uint8_t QueryMode() override;
    // Stores the rate and the region lengths, then resets the register file. Recalculates
    // nothing: the owner re-applies every parameter.
    int32_t SetSampleRate(uint32_t rate) override;

    // Diffusion, HPF, LPF and Mix.
    virtual void RecalcFiltersAndMix();
    virtual void CalcRegisters(uint8_t index);
    virtual void NoOperation() {}
    // The type's 56 initial registers, then Reverb Time, Initial Delay, High and Low Ratio.
    virtual void LoadTypeRegisters();

    int16_t GetType() const { return type_; }
    uint32_t GetRate() const { return rate_; }
    // Region lengths in frames, by milliseconds: 100, 300, 350, 500, 650, 700.
    uint32_t Region(int ms) const;
    // Gain index of the low shelf as last designed: Low Ratio + 54, at most 66 (Hall) or 65,
    // and lowered where the boost would lift a loop to unity or beyond.
    int GetLowShelfGainIndex() const { return lowShelfGainIndex_; }

private:
    void CalcReverbTimeRegisters();
    void CalcAddresses();
    void CalcDiffusion();
    void CalcSection(uint8_t index);
    void CalcLowShelf();
    void CalcMix();
    uint16_t Value(int index, uint16_t max) const;
    void WriteCoefficient(uint16_t index, float value);

    int16_t type_;
    uint32_t rate_ = 44100;
    uint32_t r100_ = 0, r300_ = 0, r350_ = 0, r500_ = 0, r650_ = 0, r700_ = 0;
    int lowShelfGainIndex_ = 64;
};

}  // namespace xhreverb
