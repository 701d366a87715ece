// DSP core of the reverb plug-in: owns the emulated reverb and its calculator, turns host
// blocks into interleaved stereo for it, fades to the dry input on bypass, feeds the meters
// and reads registers back for display.
//
// Threads: Process runs on the audio thread and never locks or allocates. SetParameter may
// come from the audio thread (the block's change list) or from the controller's thread
// while a block runs: the value is kept in an atomic and applied on the audio thread before
// the next block, or at once while the core is inactive. Rate, block size and activation
// come from the host's set-up calls while no block runs.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "old/zoldplugincore.h"
#include "wmq/dsp/level_detector.h"
#include "xhreverb/emu_sreverb.h"
#include "xhreverb/fx_sreverb.h"

namespace sreverb {

inline constexpr int32_t kParameterCount = 12;
inline constexpr int32_t kBypassIndex = 11;

class CSReverb : public ZOldPluginCore {
public:
    // Blocks up to this length run in one piece before the host names its block size;
    // longer ones run in pieces of the capacity.
    static constexpr int32_t kMinCapacity = 1024;
    // A host's larger block size still runs in pieces of this many frames.
    static constexpr int32_t kMaxCapacity = 16384;
    static constexpr float kTailSeconds = 80.0f;
    static constexpr double kBypassTimeConstant = 0.01;
    static constexpr double kBypassSnap = 1.2e-7;
    static constexpr int32_t kProcessError = 999;

    // Not on the audio thread: allocates the delay memory and the blocks.
    CSReverb(ZEffect* effect, int16_t type);
    ~CSReverb() override;

    int32_t Process(WMQ_ProcessData& data) override;
    int32_t ProcessBypassed(WMQ_ProcessData& data) override { return Process(data); }
    int32_t Process64(WMQ_ProcessData& data) { return Process(data); }
    // sample rate x 80 s, in single precision.
    uint32_t GetTailSamples() override;
    bool CanProcess64() override { return true; }
    void DoSetParameter(int32_t index, float value) override { SetParameter(index, value); }
    void DoSetProgram(int32_t program) override { SelectCalculatorMode(program); }
    void DoSetSampleRate(double rate) override { SetSampleRate(rate); }
    void DoSetMaxBlockSize(int32_t frames) override { SetBlockSize(frames); }
    void DoActivate() override;
    void DoDeactivate() override;

    // Index 0..10: the value rounded to the calculator; 11: bypass, truncated. Any thread.
    void SetParameter(int32_t index, float value);
    // The program number becomes the calculator's mode. Set-up thread.
    void SelectCalculatorMode(int32_t mode);
    // New delays and filters for the rate; the tail is cleared. Set-up thread.
    void SetSampleRate(double rate);
    // Blocks for frames (kMinCapacity..kMaxCapacity). Set-up thread.
    void SetBlockSize(int32_t frames);
    // Clears the reverb's memory (activation).
    void Reinitialize();
    // Both meters to 0.
    void Reset();
    int32_t GetDisplayValue(int32_t item);
    // Coefficient items 0..2000, delay items in 10-microsecond units, other items 1.
    int32_t CalcDisplayValue(uint32_t rate, int32_t item) const;
    // 1 dB steps over the top 50 dB; 0 for silence.
    static float MeterPosition(double level);

    int16_t GetType() const { return type_; }
    int32_t GetStoredValue(int32_t index) const { return stored_[size_t(index)]; }
    int32_t GetCapacity() const { return capacity_; }
    float GetSampleRate() const { return sampleRate_; }
    double GetBypassMix() const { return bypassMix_; }
    double GetBypassCoefficient() const { return bypassCoefficient_; }
    const xhreverb::CEmuSReverb& Machine() const { return *machine_; }
    const xhreverb::CFxSReverb& Calculator() const { return *calc_; }
    // Direct register access for display tests; set-up thread only.
    xhreverb::CEmuSReverb& MachineForTest() { return *machine_; }

private:
    void ApplyValue(int32_t index, int32_t value);
    void ApplyPending();
    template <typename T>
    void ProcessBlock(T** inputs, T** outputs, int32_t frames, int32_t lastChannel);
    double BypassStep();
    // An effect with a meter buffer to write into.
    bool HasMeters() const;

    int16_t type_;
    std::unique_ptr<xhreverb::CEmuSReverb> machine_;
    std::unique_ptr<xhreverb::CFxSReverb> calc_;
    std::vector<double> inBlock_;
    std::vector<double> outBlock_;
    int32_t capacity_ = 0;
    float sampleRate_ = 44100.0f;
    int16_t bypassTarget_ = 0;
    double bypassCoefficient_ = 0.0;
    double bypassMix_ = 0.0;
    std::array<int32_t, kParameterCount> stored_{};
    wmq::ZLevelDetector left_;
    wmq::ZLevelDetector right_;

    // Values handed over by SetParameter, and which of them wait for the next block.
    std::array<std::atomic<int32_t>, kParameterCount> pending_{};
    std::atomic<uint32_t> dirty_{0};
    std::atomic<bool> active_{false};
};

}  // namespace sreverb
