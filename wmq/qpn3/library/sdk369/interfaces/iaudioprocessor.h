// The processor half's audio interface and the records of one processing block.
#pragma once

#include <cstddef>

#include "interfaces/funknown.h"
#include "interfaces/ievents.h"
#include "interfaces/iparameterchanges.h"
#include "interfaces/qpntypes.h"
#include "xh/qpn3_iids.h"

namespace Kestrafin::Qpn {

// Travels as a plain int32 in ProcessSetup and ProcessData. kSample32 goes with channelBuffers32
// and kSample64 with channelBuffers64.
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };
enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };

// What setupProcessing hands over (24 bytes).
struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};
// Three int32 fields end at byte 12 and sampleRate starts at 16, so four bytes of padding lie
// between them. The build stops if packing or field order shifts this.
static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, maxSamplesPerBlock) == 8 &&
              offsetof(ProcessSetup, sampleRate) == 16);

// The channel buffers of one bus for one block.
struct AudioBusBuffers {
    int32 numChannels;
    // With 64 bits the mask can describe channels 0 to 63; the value 3 marks channels 0 and 1 as
    // silent.
    uint64 silenceFlags;  // bit i: channel i is silent
    // Both pointers share the same storage, so the block's symbolicSampleSize must decide which
    // one is read; the wrong one misreads the samples.
    union {
        float** channelBuffers32;
        double** channelBuffers64;
    };
};
// The size is 24 on 32-bit targets too: a 4-byte pointer ends at byte 20, and the 8-byte alignment
// of silenceFlags rounds that up.
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, silenceFlags) == 8 &&
              offsetof(AudioBusBuffers, channelBuffers32) == 16);

// The rate is a whole number, so fractional rates such as 29.97 need the pull-down flag beside it.
struct FrameRate {
    enum FrameRateFlags : uint32 { kPullDownRate = 1 << 0, kDropRate = 1 << 1 };
    uint32 framesPerSecond;
    uint32 flags;
};

// Time and transport of a block; a field counts only when its valid bit is set in state.
struct ProcessContext {
    // Bits 1 to 3 report transport states, and those from bit 8 up are the valid bits. A state of
    // 0x402 is kPlaying with kTempoValid: tempo may be read, the musical position may not.
    enum StatesAndFlags : uint32 {
        kPlaying = 1 << 1,
        kCycleActive = 1 << 2,
        kRecording = 1 << 3,
        kSystemTimeValid = 1 << 8,
        kProjectTimeMusicValid = 1 << 9,
        kTempoValid = 1 << 10,
        kBarPositionValid = 1 << 11,
        kCycleValid = 1 << 12,
        kTimeSigValid = 1 << 13,
        kSmpteValid = 1 << 14,
        kClockValid = 1 << 15,
        kContTimeValid = 1 << 17
    };

    uint32 state;
    // No valid bit above names sampleRate or projectTimeSamples.
    SampleRate sampleRate;
    TSamples projectTimeSamples;
    int64 systemTime;  // nanoseconds
    TSamples continousTimeSamples;
    TQuarterNotes projectTimeMusic;
    TQuarterNotes barPositionMusic;
    // Start and end of the cycle share one bit, kCycleValid, just as the two time signature fields
    // share kTimeSigValid.
    TQuarterNotes cycleStartMusic;
    TQuarterNotes cycleEndMusic;
    double tempo;  // beats per minute
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    int32 smpteOffsetSubframes;
    FrameRate frameRate;
    int32 samplesToNextClock;
};
static_assert(sizeof(ProcessContext) == 104 && offsetof(ProcessContext, sampleRate) == 8 &&
              offsetof(ProcessContext, tempo) == 72 && offsetof(ProcessContext, timeSigNumerator) == 80 &&
              offsetof(ProcessContext, smpteOffsetSubframes) == 88 && offsetof(ProcessContext, frameRate) == 92 &&
              offsetof(ProcessContext, samplesToNextClock) == 100);

// One processing block. Every pointer may be null (no buses, no changes, no events, no
// context).
struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    // Arrays of numInputs and numOutputs entries, one AudioBusBuffers for each bus.
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};
// The five int32 fields take 20 bytes. With 8-byte pointers the seven pointers start at 24 and end
// at 80; with 4-byte pointers they start at 20 and end at 48.
static_assert(sizeof(void*) == 8
                  ? (sizeof(ProcessData) == 80 && offsetof(ProcessData, inputs) == 24 &&
                     offsetof(ProcessData, processContext) == 72)
                  : (sizeof(ProcessData) == 48 && offsetof(ProcessData, inputs) == 20 &&
                     offsetof(ProcessData, processContext) == 44));

class IAudioProcessor : public FUnknown {
public:
    // numIns and numOuts are the lengths of the two arrays, which carry no length of their own.
    virtual tresult XH_COMCALL setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                  SpeakerArrangement* outputs, int32 numOuts) = 0;
    virtual tresult XH_COMCALL getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement* arr) = 0;
    virtual tresult XH_COMCALL canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 XH_COMCALL getLatencySamples() = 0;
    // Announces the mode, sample size and largest block before processing; ProcessData then
    // repeats mode and sample size for each block.
    virtual tresult XH_COMCALL setupProcessing(ProcessSetup* setup) = 0;
    virtual tresult XH_COMCALL setProcessing(TBool state) = 0;
    virtual tresult XH_COMCALL process(ProcessData* data) = 0;
    virtual uint32 XH_COMCALL getTailSamples() = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidAudioProcessor};
};

}  // namespace Kestrafin::Qpn
