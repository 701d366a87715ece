// The records that carry one audio block and its time information from the processor
// adapter to the effect and its core. Both stay inside one module, but their layouts are
// pinned so that every build of a product sees the same fields.
#pragma once

#include <cstddef>
#include <cstdint>

class ParameterChangeList;

// Transport state bits, at the positions of the host's own state bits.
enum WMQ_ProcessContextFlags : int32_t {
    kWMQ_Playing = 0x2,
    kWMQ_CycleActive = 0x4,
    kWMQ_Recording = 0x8,
    kWMQ_SystemTimeValid = 0x100,
    kWMQ_MusicalPositionValid = 0x200,
    kWMQ_TempoValid = 0x400,
    kWMQ_BarPositionValid = 0x800,
    kWMQ_CycleValid = 0x1000,
    kWMQ_TimeSignatureValid = 0x2000,
    kWMQ_SmpteValid = 0x4000,
    kWMQ_ClockValid = 0x8000
};

// Time information of one block; all zero when the host passes none.
struct WMQ_ProcessContext {
    double projectTimeSamples;
    double sampleRate;
    double systemTime;        // nanoseconds
    double projectTimeMusic;  // quarter notes
    double tempo;
    double barPositionMusic;
    double cycleStartMusic;
    double cycleEndMusic;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t smpteOffsetSubframes;
    int32_t frameRate;
    int32_t samplesToNextClock;
    int32_t flags;  // WMQ_ProcessContextFlags
};

static_assert(offsetof(WMQ_ProcessContext, sampleRate) == 8);
static_assert(offsetof(WMQ_ProcessContext, cycleEndMusic) == 56);
static_assert(offsetof(WMQ_ProcessContext, timeSigNumerator) == 64);
static_assert(offsetof(WMQ_ProcessContext, samplesToNextClock) == 80);
static_assert(offsetof(WMQ_ProcessContext, flags) == 84);
static_assert(sizeof(WMQ_ProcessContext) == 88);

enum WMQ_ProcessMode : int32_t { kWMQ_Realtime = 0, kWMQ_Prefetch = 1, kWMQ_Offline = 2 };
enum WMQ_SampleSize : int32_t { kWMQ_Sample32 = 0, kWMQ_Sample64 = 1 };

// One audio block as the effect and its core receive it.
struct WMQ_ProcessData {
    int32_t processMode;         // WMQ_ProcessMode
    int32_t symbolicSampleSize;  // WMQ_SampleSize: says which member of each union is valid
    union {
        float** inputs;
        double** inputs64;
    };
    union {
        float** outputs;
        double** outputs64;
    };
    union {
        float** sideChainInputs;  // null without a side-chain bus
        double** sideChainInputs64;
    };
    int32_t numInputs;
    int32_t numOutputs;
    int32_t numSideChainInputs;
    int32_t numSamples;
    uint64_t silenceFlags;  // of the first input bus; the core may clear them
    bool sideChainActive;
    ParameterChangeList* parameterChanges;
    bool applyChanges;  // the core applies the list itself only when set
};

static_assert(offsetof(WMQ_ProcessData, inputs) == 8);
#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(offsetof(WMQ_ProcessData, numInputs) == 32);
static_assert(offsetof(WMQ_ProcessData, numSamples) == 44);
static_assert(offsetof(WMQ_ProcessData, silenceFlags) == 48);
static_assert(offsetof(WMQ_ProcessData, sideChainActive) == 56);
static_assert(offsetof(WMQ_ProcessData, parameterChanges) == 64);
static_assert(offsetof(WMQ_ProcessData, applyChanges) == 72);
static_assert(sizeof(WMQ_ProcessData) == 80);
#else
static_assert(offsetof(WMQ_ProcessData, numInputs) == 20);
static_assert(offsetof(WMQ_ProcessData, numSamples) == 32);
static_assert(offsetof(WMQ_ProcessData, silenceFlags) == 40);
static_assert(offsetof(WMQ_ProcessData, sideChainActive) == 48);
static_assert(offsetof(WMQ_ProcessData, parameterChanges) == 52);
static_assert(offsetof(WMQ_ProcessData, applyChanges) == 56);
static_assert(sizeof(WMQ_ProcessData) == 64);
#endif
