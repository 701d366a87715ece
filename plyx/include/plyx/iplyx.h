// The PLYX low-latency driver interface as audio hosts see it: the IPLYX operations in their
// vtable order, the records hosts pass, the result codes and the class id of the one class
// that implements it. The records are the interface's own layout, asserted below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xh/ids.h"
#include "xhplat/com.h"

namespace xh::plyx {

// Result codes of the IPLYX operations.
inline constexpr int32_t kPlyxOk = 0;
inline constexpr int32_t kPlyxSuccess = 0x3F4847A0;  // ExtendedCommand's success
inline constexpr int32_t kPlyxNotPresent = -1000;
inline constexpr int32_t kPlyxHwMalfunction = -999;
inline constexpr int32_t kPlyxInvalidParameter = -998;
inline constexpr int32_t kPlyxInvalidMode = -997;
inline constexpr int32_t kPlyxNoClock = -995;
inline constexpr int32_t kPlyxNoMemory = -994;

// ExtendedCommand selectors.
inline constexpr int32_t kSelSetIoFormat = 0x23111961;
inline constexpr int32_t kSelGetIoFormat = 0x23111983;
inline constexpr int32_t kSelCanDoIoFormat = 0x23112004;
inline constexpr int32_t kSelOverloadReports = 0x24042012;
inline constexpr int32_t kSelInternalBufferSamples = 0x25042012;

// Host message selectors the driver sends.
inline constexpr int32_t kHostMsgResetRequest = 3;
inline constexpr int32_t kHostMsgSupportsTimeInfo = 7;
inline constexpr int32_t kHostMsgOverload = 15;

// Time-information flags.
inline constexpr uint32_t kTimeSystemTimeValid = 1;
inline constexpr uint32_t kTimeSamplePositionValid = 2;
inline constexpr uint32_t kTimeSampleRateValid = 4;
inline constexpr uint32_t kTimeSampleRateChanged = 0x10;
inline constexpr uint32_t kTimeClockSourceChanged = 0x20;

inline constexpr char kDriverName[] = "Teskar Kestrafin USB PLYX";
inline constexpr int32_t kDriverVersion = 0x10000;

// A 64-bit value as two 32-bit halves.
struct PlyxInt64 {
    uint32_t high;
    uint32_t low;
};
static_assert(sizeof(PlyxInt64) == 8);

struct PlyxBufferInfo {
    int32_t isInput;
    int32_t channel;
    void* buffers[2];  // filled by the driver
};
static_assert(offsetof(PlyxBufferInfo, buffers) == 8);
static_assert(sizeof(PlyxBufferInfo) == 8 + 2 * sizeof(void*));

struct PlyxChannelInfo {
    int32_t channel;
    int32_t isInput;
    int32_t isActive;
    int32_t channelGroup;
    int32_t sampleType;
    char name[32];
};
static_assert(sizeof(PlyxChannelInfo) == 52);
static_assert(offsetof(PlyxChannelInfo, name) == 20);

struct PlyxClockSource {
    int32_t index;
    int32_t associatedChannel;
    int32_t associatedGroup;
    int32_t isCurrent;
    char name[32];
};
static_assert(sizeof(PlyxClockSource) == 48);

struct PlyxTimeInfo {
    double speed;
    PlyxInt64 systemTime;  // nanoseconds
    double samplePosition;
    double sampleRate;
    uint32_t flags;
    uint32_t reserved;
};
static_assert(sizeof(PlyxTimeInfo) == 40);
static_assert(offsetof(PlyxTimeInfo, systemTime) == 8);
static_assert(offsetof(PlyxTimeInfo, samplePosition) == 16);
static_assert(offsetof(PlyxTimeInfo, flags) == 32);

// The host's functions, called on the driver's threads: buffer switches on the buffer-switch
// thread, rate changes and messages on the notification thread (and message 7 inside
// CreateBuffers on the caller's thread).
struct PlyxHostCallbacks {
    void (*bufferSwitch)(int32_t halfIndex, int32_t directProcess);
    void (*sampleRateChanged)(double rate);
    int32_t (*hostMessage)(int32_t selector, int32_t value, void* message, double* option);
    PlyxTimeInfo* (*bufferSwitchTimeInfo)(PlyxTimeInfo* time, int32_t halfIndex, int32_t directProcess);
};
static_assert(sizeof(PlyxHostCallbacks) == 4 * sizeof(void*));

// The class id; the IPLYX face is queried with the same id.
inline constexpr GUID kClsidPlyx = xhplat::ToGuid(ids::kClsidPlyxDriver);

// Host calls may come from any thread; none of them may be made from inside a buffer switch
// except OutputReady.
struct IPLYX : IUnknown {
    virtual int32_t XH_COMCALL Initialize(void* hostWindow) = 0;
    virtual void XH_COMCALL QueryDriverName(char* name) = 0;  // 32 characters
    virtual int32_t XH_COMCALL QueryDriverVersion() = 0;
    virtual void XH_COMCALL QueryErrorMessage(char* text) = 0;  // 128 characters
    virtual int32_t XH_COMCALL StartStreaming() = 0;
    virtual int32_t XH_COMCALL StopStreaming() = 0;
    virtual int32_t XH_COMCALL QueryChannelCounts(int32_t* inputs, int32_t* outputs) = 0;
    virtual int32_t XH_COMCALL QueryLatencies(int32_t* input, int32_t* output) = 0;
    virtual int32_t XH_COMCALL QueryBufferSizes(int32_t* minimum, int32_t* maximum, int32_t* preferred,
                                                int32_t* granularity) = 0;
    virtual int32_t XH_COMCALL CheckSampleRate(double rate) = 0;
    virtual int32_t XH_COMCALL QuerySampleRate(double* rate) = 0;
    virtual int32_t XH_COMCALL ChangeSampleRate(double rate) = 0;
    virtual int32_t XH_COMCALL QueryClockSources(PlyxClockSource* sources, int32_t* count) = 0;
    virtual int32_t XH_COMCALL ChangeClockSource(int32_t index) = 0;
    virtual int32_t XH_COMCALL QuerySamplePosition(PlyxInt64* position, PlyxInt64* systemTime) = 0;
    virtual int32_t XH_COMCALL QueryChannelInfo(PlyxChannelInfo* info) = 0;
    virtual int32_t XH_COMCALL CreateBuffers(PlyxBufferInfo* infos, int32_t count, int32_t bufferSize,
                                             const PlyxHostCallbacks* callbacks) = 0;
    virtual int32_t XH_COMCALL DisposeBuffers() = 0;
    virtual int32_t XH_COMCALL OpenControlPanel() = 0;
    virtual int32_t XH_COMCALL ExtendedCommand(int32_t selector, void* parameter) = 0;
    virtual int32_t XH_COMCALL OutputReady() = 0;
};

}  // namespace xh::plyx
