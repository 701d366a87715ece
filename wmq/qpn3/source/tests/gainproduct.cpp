/*
 * Builds a small gain effect for the framework: the factory makes the effect, its audio core and
 * its parameter storage, and the PluginInfo functions describe the product. Plain parameter values
 * reach the core through SetParameter, wait in atomics and are read by Process, which also
 * measures the peaks for the meters. The effect links the drive to the make-up and stores the
 * core's MIDI volume. Both the side chain width and the PluginInfo answers depend on
 * gChannelSetting, so a change to it shows at the next call.
 */
#include "gainproduct.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/parameterchangelist.h"
#include "dsp/zvubuffer.h"
#include "misc/zstream.h"
#include "old/zparameterstoragebase.h"
#include "zpluginfo.h"
#include "zwmqfactory.h"

namespace qgain {

EditorMaker gEditorMaker = nullptr;

#ifdef QGAIN_CHANNEL_SETTING
int32_t gChannelSetting = QGAIN_CHANNEL_SETTING;
#else
int32_t gChannelSetting = 2;
#endif

namespace {

const ZDisplayFunctions kNoDisplay = {nullptr, nullptr, nullptr};
const char* const kOffOn[] = {"Off", "On", nullptr};
// The order must match Mode, because Process converts the plain value 0..2 straight to that enum.
const char* const kModes[] = {"Plain", "Pattern", "Invert", nullptr};

// The plain value of a step multiplies the gain directly, so 0 mutes the step and 1 leaves it
// fully open.
constexpr ZParameterTableEntry Step(const char* name) {
    return {kZParameterContinuous, 0.0f, 1.0f, 0.0f, name, "", &kDisplayFixed5_2Linear, nullptr, 0, kUnitPattern};
}

// Rows must stay in the order of the Parameter enum, since the same index picks a row here, a
// value in kDefaults and a slot in the core.
const ZParameterTableEntry kTable[kParameterCount] = {
    {kZParameterContinuous, -24.0f, 24.0f, 0.0f, "Gain", "dB", &kDisplayFixed6_2Linear, nullptr, 0, 0},
    {kZParameterSwitch, 0.0f, 1.0f, 0.0f, "Bypass", "", &kNoDisplay, kOffOn, kZParameterIsBypass, 0},
    {kZParameterList, 0.0f, 2.0f, 0.0f, "Mode", "", &kNoDisplay, kModes, 0, 0},
    {kZParameterContinuous, 0.0f, 24.0f, 0.0f, "Drive", "dB", &kDisplayFixed6_2Linear, nullptr, 0, kUnitDrive},
    {kZParameterSwitch, 0.0f, 1.0f, 0.0f, "Auto Make-up", "", &kNoDisplay, kOffOn, 0, kUnitDrive},
    {kZParameterContinuous, -24.0f, 24.0f, 0.0f, "Make-up", "dB", &kDisplayFixed6_2Linear, nullptr, 0, kUnitDrive},
    {kZParameterSwitch, 0.0f, 1.0f, 0.0f, "Meter Hold", "", &kNoDisplay, kOffOn, kZParameterNotAutomatable, 0},
    {kZParameterContinuous, 10.0f, 1000.0f, 0.0f, "Step Length", "ms", &kDisplayFixed6_2Linear, nullptr, 0,
     kUnitPattern},
    Step("Step 1"), Step("Step 2"), Step("Step 3"), Step("Step 4"), Step("Step 5"), Step("Step 6"), Step("Step 7"),
    Step("Step 8"), Step("Step 9"), Step("Step 10"), Step("Step 11"), Step("Step 12"), Step("Step 13"),
    Step("Step 14"),
};

// Plain defaults: unity gain, plain mode, auto make-up on, 250 ms steps all open.
const float kDefaults[kParameterCount] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 250.0f, 1.0f, 1.0f, 1.0f,
                                          1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
// The bank's one program reads kDefaults by parameter index; a value left out of that array would
// compile and silently be 0.
const ZBankTableEntry kBank[] = {{"Default", kDefaults}};

// AddUnits gets no count, so the row with the null name has to stay last.
const ZUnitTableEntry kUnits[] = {{kUnitPattern, 0, "Pattern"}, {kUnitDrive, 0, "Drive"}, {0, 0, nullptr}};

class GainFactory : public ZWmqFactory {
public:
    ZEffect* CreateEffect(ZEffectWrapper* wrapper) override { return new GainEffect(wrapper); }
    ZPluginCore* CreatePluginCore(ZEffect* effect) override { return new GainCore(effect); }
    // The units go in before the table, whose rows refer to them by id. The rename follows the
    // attach because the table brings the name "Gain" with it.
    ZParameterStorageBase* CreateParameterStorage(ZEffect* effect, int32_t channels) override {
        auto* storage = new ZParameterStorageBase;
        storage->AddUnits(kUnits);
        effect->AttachParameterStorage(storage, kTable, kBank, 1, kParameterCount);
        // The stereo storage names its gain for both sides.
        if (channels == 2) storage->SetParameterName(kGain, "Stereo Gain");
        return storage;
    }
    ZGuiEditor* CreateEditor(ZEditorWrapper* wrapper) override {
        return gEditorMaker ? gEditorMaker(wrapper) : nullptr;
    }
};

// Takes the largest absolute sample over the first count channels, so 0.25 and -0.5 give 0.5. Null
// channels and empty blocks count as silence, 0.
float Peak(float** channels, int32_t count, int32_t frames) {
    float peak = 0.0f;
    for (int32_t c = 0; c < count; ++c)
        if (channels && channels[c])
            for (int32_t s = 0; s < frames; ++s) peak = std::max(peak, std::fabs(channels[c][s]));
    return peak;
}

}  // namespace

// Uses the amplitude rule of 20 dB per factor of ten: 0 dB gives 1, +6 dB about 1.995 and -24 dB
// about 0.063.
float DecibelsToFactor(float decibels) {
    return std::pow(10.0f, decibels / 20.0f);
}

// Without these defaults the zeroed array would mean closed steps and a step length of 0 until the
// first SetParameter.
GainCore::GainCore(ZEffect* effect) : ZPluginCore(effect) {
    for (int32_t i = 0; i < kParameterCount; ++i) mPlain[size_t(i)].store(kDefaults[i], std::memory_order_relaxed);
}

// An index outside the table is ignored, but the value is stored unclamped. Relaxed order is
// enough because each parameter is used on its own.
void GainCore::SetParameter(int32_t index, float plainValue) {
    if (index >= 0 && index < kParameterCount) mPlain[size_t(index)].store(plainValue, std::memory_order_relaxed);
}

// Once 16 messages are recorded, later ones are left out of the record until ClearMidi but still
// take effect. Masking the status makes the test independent of the MIDI channel. The offset is
// recorded and not applied: a new volume counts for the whole of the next Process, and data 63
// gives 63 / 127 = 0.496.
void GainCore::MidiMessage(uint8_t status, uint8_t data1, uint8_t data2, int32_t sampleOffset) {
    if (mMidiCount < int32_t(mMidi.size())) mMidi[size_t(mMidiCount++)] = {status, data1, data2, sampleOffset};
    if ((status & 0xF0) == 0xB0 && data1 == 7) SetMidiVolume(float(data2) / 127.0f);
    // A note starts the pattern from its first step.
    if ((status & 0xF0) == 0x90 && data2 > 0) mPatternPosition = 0;
}

int32_t GainCore::GetSideChainWidth(int32_t /*numMainChannels*/, int32_t* width) {
    if (width) *width = gChannelSetting == 2 ? 1 : 0;
    return kZResultOk;
}

int32_t GainCore::Process(WMQ_ProcessData& data) {
    if (data.symbolicSampleSize != kWMQ_Sample32) return kZResultError;
    ++mBlocks;
    // Changes go in before the parameters are read below; later, they would not be heard until the
    // next block.
    if (data.applyChanges) {
        ApplyParameterChanges(data.parameterChanges);
        ++mAppliedBlocks;
    }
    // Channels present on both sides are processed; further outputs are not written here.
    const int32_t channels = std::min(data.numInputs, data.numOutputs);
    const int32_t mode = int32_t(GetPlain(kMode));
    // Multiplying the factors adds the decibels: gain 6, drive 6 and make-up -6 give +6 dB, about
    // 1.995. The product is formed once, so it stays constant over the block.
    float factor = DecibelsToFactor(GetPlain(kGain)) * DecibelsToFactor(GetPlain(kDrive)) *
                   DecibelsToFactor(GetPlain(kMakeup)) * GetMidiVolume();
    if (mode == kInvert) factor = -factor;
    // 250 ms at 48000 Hz is 12000 samples. The minimum of 1 keeps the division in the loop from
    // dividing by zero.
    const int64_t stepSamples = std::max<int64_t>(1, int64_t(GetPlain(kStepLength) * 0.001 * mSampleRate));
    // A null pointer here switches the ducking off in the loop; channels after the first are not
    // used.
    const float* sideChain =
        data.sideChainActive && data.sideChainInputs && data.numSideChainInputs > 0 ? data.sideChainInputs[0] : nullptr;

    // The input is measured before the loop because, when input and output share a buffer, the
    // loop overwrites it.
    const float inputPeak = Peak(data.inputs, channels, data.numSamples);
    for (int32_t s = 0; s < data.numSamples; ++s) {
        float gain = factor;
        // With 12000 samples a step, position 30000 gives 2, which is Step 3; after 14 steps, at
        // 168000, the pattern starts over.
        if (mode == kPattern) gain *= GetPlain(kFirstStep + int32_t((mPatternPosition / stepSamples) % kStepCount));
        // A side chain sample of 0.25 leaves 0.75 of the gain. The limit of 1 stops louder samples
        // from turning the gain negative and flipping the sign.
        if (sideChain) gain *= 1.0f - std::min(1.0f, std::fabs(sideChain[s]));
        for (int32_t c = 0; c < channels; ++c) data.outputs[c][s] = data.inputs[c][s] * gain;
        // The position advances in each mode, so the pattern keeps its time while another mode is
        // chosen.
        ++mPatternPosition;
    }
    float outputPeak = Peak(data.outputs, channels, data.numSamples);
    // While hold is on the reading can rise but not fall. With it off, mHeldPeak follows the
    // latest block, so hold starts from that block's peak.
    if (GetPlain(kMeterHold) >= 0.5f) outputPeak = std::max(outputPeak, mHeldPeak);
    mHeldPeak = outputPeak;
    if (mVuBuffer) {
        mVuBuffer->PutValue(kMeterInput, inputPeak, 0);
        mVuBuffer->PutValue(kMeterOutput, outputPeak, 0);
    }
    return kZResultOk;
}

// The cast relies on GainFactory::CreatePluginCore, which makes a GainCore; a null core stays
// null.
GainCore* GainEffect::Core() const {
    return static_cast<GainCore*>(GetPluginCore());
}

void GainEffect::OnSetParameter(int32_t index, float value) {
    ZEffect::OnSetParameter(index, value);
    ZParameterStorageBase* storage = GetParameterStorage();
    // A whole-state load brings its own make-up; only a single drive change moves it.
    if (index != kDrive || !storage || IsBulkUpdate() || !storage->GetSwitchValue(kAutoMakeup)) return;
    // Drive 6 dB gives make-up -6 dB, which is (-6 + 24) / 48 = 0.375 normalized.
    const float makeup = std::clamp(-storage->GetPlainValue(kDrive), -24.0f, 24.0f);
    // Should this call lead back into OnSetParameter, the index kMakeup ends it at the check
    // above.
    ApplyNormalizedValue(kMakeup, storage->PlainToNormalized(kMakeup, makeup));
}

// Shifting the bits out keeps the byte order the same on any machine: 1.0 is stored as 00 00 80
// 3F. Without a core, full volume is written.
void GainEffect::SaveState(ZStream* stream) {
    if (!stream) return;
    const float volume = Core() ? Core()->GetMidiVolume() : 1.0f;
    uint32_t bits;
    std::memcpy(&bits, &volume, 4);
    uint8_t bytes[kChunkSize];
    std::memcpy(bytes, kChunkMagic, 4);
    for (int i = 0; i < 4; ++i) bytes[4 + i] = uint8_t(bits >> (8 * i));
    stream->Write(bytes, kChunkSize);
}

void GainEffect::LoadState(ZStream* stream) {
    uint8_t bytes[kChunkSize];
    if (!stream || !Core() || stream->Read(bytes, kChunkSize) != kChunkSize) return;
    if (std::memcmp(bytes, kChunkMagic, 4) != 0) return;
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= uint32_t(bytes[4 + i]) << (8 * i);
    float volume;
    std::memcpy(&volume, &bits, 4);
    // A NaN fails both comparisons, so it is turned away like any value outside 0..1.
    if (volume >= 0.0f && volume <= 1.0f) Core()->SetMidiVolume(volume);
}

int32_t GainEffect::WriteXmlRepresentation(ZStream* stream) {
    static const char kCell[] = "\t\t<cell><layer type=\"knob\" parameterID=\"0\"/></cell>\n";
    if (!stream) return kZResultError;
    // The size leaves out the terminating zero, which does not belong in the XML text.
    stream->Write(kCell, int32_t(sizeof kCell - 1));
    return kZResultOk;
}

}  // namespace qgain

ZWmqFactory* CreateWmqPluginFactory() {
    return new qgain::GainFactory;
}

namespace PluginInfo {
namespace {
const char* const kNames[] = {"Adapter Gain Mono", "Adapter Gain Stereo", "Adapter Gain Flex"};
// The clamp keeps a setting outside 0..2 from reading past kNames or yielding a fourth id.
int32_t Setting() {
    return std::clamp(qgain::gChannelSetting, 0, 2);
}
}  // namespace
// "Qgn0", "Qgn1" or "Qgn2".
uint32_t GetUniqueId() { return 0x51676E30u + uint32_t(Setting()); }
const char* GetName() { return kNames[Setting()]; }
const char* GetVersionString() { return "1.0.0.1"; }
const char* GetControllerIdText() { return nullptr; }
const char* GetProcessorIdText() { return nullptr; }
const char* GetAlternateName() { return nullptr; }
const char* GetCategory() { return "Fx|Dynamics"; }
const char* GetVendorEmail() { return "support@teskar.example"; }
const char* GetVendorName() { return "Teskar"; }
const char* GetVendorUrl() { return "https://www.teskar.example"; }
int32_t GetChannelSetting() { return qgain::gChannelSetting; }
bool HasMidiInput() { return qgain::gChannelSetting == 2; }
int32_t GetMeterChannelCount() { return qgain::kMeterCount; }
int32_t GetVersion() { return 0x010000; }
int32_t GetVersionBytes() { return 0x01000001; }
int32_t GetFileVersion() { return 0x01000001; }
const char* GetShortVersionString() { return "1.0.0"; }
uint32_t GetUniqueIdNumber() { return GetUniqueId(); }
// Must spell the same four characters as the number from GetUniqueId.
const char* GetUniqueIdText() { return Setting() == 0 ? "Qgn0" : Setting() == 1 ? "Qgn1" : "Qgn2"; }
const char* GetProductName() { return GetName(); }
const char* GetEffectName() { return GetName(); }
const char* GetProductString() { return GetName(); }
// Unlike the product name, this file name is shared by all three settings.
const char* GetPreferenceFileName() { return "Adapter_Gain.pref"; }
const char* GetBaseName() { return "Adapter_Gain"; }
int32_t GetParameterCount() { return qgain::kParameterCount; }
int32_t GetInitialDelay() { return 0; }
int32_t GetTailSize() { return 0; }
int32_t GetProgramCount() { return 1; }
// The flexible setting answers 2 like stereo; its side chain is reported apart, by
// GetSideChainWidth.
int32_t GetInputCount() { return Setting() == 0 ? 1 : 2; }
int32_t GetOutputCount() { return Setting() == 0 ? 1 : 2; }
int32_t HasEditor() { return 0; }
int32_t CanProcessReplacing() { return 1; }
int32_t GetPluginType() { return 2; }
bool IsSynth() { return false; }
}  // namespace PluginInfo
