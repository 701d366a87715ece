// A small framework product on the QPN3 adapters, built as one module per channel setting
// (0 mono, 1 stereo, 2 flexible with MIDI and a mono side chain). Its core multiplies the
// audio by gain x drive x make-up (all in dB) x MIDI volume, optionally inverts it or gates
// it with a pattern of steps, ducks it by the side chain, and meters input and output peaks.
// Turning the drive with auto make-up on moves the make-up to minus the drive. The MIDI
// volume (controller 7) is kept in the product's own state chunk.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "dsp/zeffect.h"
#include "dsp/zplugincore.h"

class ZEditorWrapper;
class ZGuiEditor;

namespace qgain {

// Makes the product's editor; none while null (modules and tests without editors).
using EditorMaker = ZGuiEditor* (*)(ZEditorWrapper* wrapper);
extern EditorMaker gEditorMaker;

enum Parameter : int32_t {
    kGain = 0,      // -24..24 dB
    kBypass = 1,    // switch, the bypass parameter
    kMode = 2,      // list: Plain, Pattern, Invert
    kDrive = 3,     // 0..24 dB, unit "Drive"
    kAutoMakeup = 4,  // switch, unit "Drive"
    kMakeup = 5,    // -24..24 dB, unit "Drive"
    kMeterHold = 6,  // switch, not automatable
    kStepLength = 7,  // 10..1000 ms, unit "Pattern"
    kFirstStep = 8,  // Step 1..14: 0..1, unit "Pattern"
    kStepCount = 14,
    kParameterCount = kFirstStep + kStepCount
};

enum Mode : int32_t { kPlain = 0, kPattern = 1, kInvert = 2 };

inline constexpr int32_t kUnitPattern = 1;
inline constexpr int32_t kUnitDrive = 2;
inline constexpr int32_t kMeterInput = 0;
inline constexpr int32_t kMeterOutput = 1;
inline constexpr int32_t kMeterCount = 2;
// State chunk: "QGN1", then the MIDI volume as a little-endian 32-bit float.
inline constexpr char kChunkMagic[4] = {'Q', 'G', 'N', '1'};
inline constexpr int32_t kChunkSize = 8;

// The channel setting the PluginInfo functions answer (the module's build value; tests
// change it).
extern int32_t gChannelSetting;

struct MidiRecord {
    uint8_t status, data1, data2;
    int32_t offset;
};

class GainCore : public ZPluginCore {
public:
    explicit GainCore(ZEffect* effect);

    void SetParameter(int32_t index, float plainValue) override;
    void SetSampleRate(double rate) override { mSampleRate = rate; }
    int32_t Process(WMQ_ProcessData& data) override;
    void MidiMessage(uint8_t status, uint8_t data1, uint8_t data2, int32_t sampleOffset) override;
    int32_t GetSideChainWidth(int32_t numMainChannels, int32_t* width) override;
    uint32_t GetTailSamples() override { return 0; }

    float GetPlain(int32_t index) const { return mPlain[size_t(index)].load(std::memory_order_relaxed); }
    float GetMidiVolume() const { return mMidiVolume.load(std::memory_order_relaxed); }
    void SetMidiVolume(float volume) { mMidiVolume.store(volume, std::memory_order_relaxed); }
    // The MIDI messages of the latest blocks, oldest first (at most 16).
    int32_t GetMidiCount() const { return mMidiCount; }
    const MidiRecord& GetMidi(int32_t i) const { return mMidi[size_t(i)]; }
    void ClearMidi() { mMidiCount = 0; }
    // Blocks processed, and blocks whose change list was applied by the core.
    int32_t GetBlocks() const { return mBlocks; }
    int32_t GetAppliedBlocks() const { return mAppliedBlocks; }

private:
    std::array<std::atomic<float>, kParameterCount> mPlain{};
    std::atomic<float> mMidiVolume{1.0f};
    std::array<MidiRecord, 16> mMidi{};
    int32_t mMidiCount = 0;
    double mSampleRate = 44100.0;
    int64_t mPatternPosition = 0;
    float mHeldPeak = 0.0f;
    int32_t mBlocks = 0;
    int32_t mAppliedBlocks = 0;
};

class GainEffect : public ZEffect {
public:
    using ZEffect::ZEffect;

    void OnSetParameter(int32_t index, float value) override;
    void SaveState(ZStream* stream) override;
    // A short or foreign chunk leaves the MIDI volume as it is.
    void LoadState(ZStream* stream) override;
    bool HasXmlRepresentation() override { return true; }
    int32_t WriteXmlRepresentation(ZStream* stream) override;

    GainCore* Core() const;
};

// dB to a factor.
float DecibelsToFactor(float decibels);

}  // namespace qgain
