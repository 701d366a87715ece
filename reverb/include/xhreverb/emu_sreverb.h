// The emulated reverb chip: 184 coefficient registers, 74 address registers into a ring of
// 2^22 doubles, and one fixed program run once per frame.
//
// Every memory word is addressed as (B + A_k) & kMemoryMask, where the base index B moves
// down by one per frame, so a word written through A_w is read through A_r exactly
// (A_r - A_w) mod 2^22 frames later. All arithmetic is IEEE double with no clamping.
#pragma once

#include <cstdint>
#include <memory>

#include "xhreverb/logical_regs.h"

namespace xhreverb {

class CEmuSReverb final : public CLogicalRegs {
public:
    static constexpr uint16_t kCoefficientCount = 184;
    static constexpr uint16_t kShortCount = 184;
    static constexpr uint16_t kAddressCount = 74;
    static constexpr uint16_t kStateWords = 64;
    static constexpr uint16_t kProgramStateWords = 24;  // W0..W23; the rest are only cleared
    static constexpr uint32_t kMemoryWords = 1u << 22;
    static constexpr uint32_t kMemoryMask = kMemoryWords - 1;

    // Takes the delay memory (32 MiB) as fresh zero pages from the system and leaves them
    // untouched: a machine that never runs costs next to nothing, and one that runs has the
    // pages made by the system as its blocks first reach them (a page per address register
    // every 512 frames), not all at once. Throws std::bad_alloc when that fails. Not on the
    // audio thread.
    CEmuSReverb();
    ~CEmuSReverb() override;

    // Clears the state words and the whole delay memory (the memory only when a block has run
    // since it was last clear); registers and B stay.
    void Reset() override;
    // Ignored: the write mode stays 0.
    void SetWriteMode(uint32_t mode) override;
    // Every coefficient register is a float register.
    bool IsFloatRegister(uint16_t index) const override;
    // The base class's writes without asking per register: every register is a float
    // register and the write hooks do nothing here (the write mode stays 0).
    void WriteAddressRegisters(uint16_t count, const int32_t* values, const uint16_t* indices) override;
    void WriteCoefficients(uint16_t count, const int16_t* shortValues, const float* floatValues,
                           const uint16_t* indices) override;
    // Runs the program once per frame. Audio thread; never locks or allocates. A block that
    // leaves a state word infinite or NaN ends clean again (ClearAfterNonFinite).
    void Process(const double* in, double* out, int32_t frames) override;
    uint32_t GetMemoryWords() const override;

    // Read-back for display; an index beyond the file reads register 0.
    double GetCoefficient(uint16_t index) const;
    int32_t GetAddress(uint16_t index) const;

    // Position of the memory window.
    uint32_t GetBaseIndex() const { return base_; }
    // State word W_index (0..63); an index beyond them reads W0.
    double GetStateWord(uint16_t index) const;

private:
    // After a block whose state went non-finite: with a non-finite input sample, the state
    // words and the words the block wrote; otherwise (a finite input overflowed, possibly in
    // earlier blocks) Reset.
    void ClearAfterNonFinite(const double* in, int32_t frames, uint32_t firstBase);

    double state_[kStateWords] = {};
    double coefficients_[kCoefficientCount] = {};
    int16_t shorts_[kShortCount] = {};
    int32_t addresses_[kAddressCount] = {};
    uint32_t base_ = 0;
    struct FreeMemory {
        void operator()(double* p) const;
    };
    std::unique_ptr<double[], FreeMemory> memory_;
    bool memoryUsed_ = false;  // a block ran since the memory was last clear
};

}  // namespace xhreverb
