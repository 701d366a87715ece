// Device configuration from the USB descriptors, the latency computation and the device's
// monitor thread.
#pragma once

#include "driver/adapter/devext.h"
#include "driver/config/audio_descriptors.h"

namespace xh::driver {

// What the configuration found; owned by DEVEXT (pool, freed at removal).
struct ConfigState {
    AudioControlInfo control;
    LONG currentClock;  // index into control.clocks, -1: none
    char16_t clockNames[kMaxClockSources][32];
    WalkResult walk;
    InterfaceAlt preferredCapture, preferredPlayback;
    InterfaceAlt excludedCapture, excludedPlayback;
    bool interruptStarted;
    // Channel maps: visible index -> device channel, and device channel -> visible index.
    UCHAR inVisible[kMaxChannels], outVisible[kMaxChannels];
    UCHAR inDevice[kMaxChannels], outDevice[kMaxChannels];
    UCHAR inPair[2], outPair[2];
    // Probes and monitoring.
    bool rateRequestSupported, clockRequestSupported;
    ULONG deviceValueMask;
    LONG deviceValueState;  // 0, -1 none, -2 given up
    LONG deviceValueSums[16];
    ULONG failedValueRounds;
    ULONG pollFailures;
    bool pollOff;
    bool monitorStarted;
    LONG monitorStop;
    PKTHREAD monitorThread;
    ULONG configurations;
    NTSTATUS lastStatus;
    // The streaming common buffers: per stream (capture, playback, feedback) 8 physically
    // contiguous buffers below 4 GB, allocated at start.
    PVOID commonBuffers[3][8];
    ULONG commonBufferBytes[3];
    // Readers of the published record retry while this is odd or changed under them.
    volatile LONG publishSequence;
};

// Configures the device at the rate (0 keeps the device's own). Takes DeviceMutex itself.
NTSTATUS ConfigureDevice(DEVEXT* ext, ULONG rate);
// ConfigureDevice under DeviceMutex; a failure is followed by one clock-state poll.
NTSTATUS Reconfigure(DEVEXT* ext, ULONG rate);
// Sets the rate on the device; `readBack` gets the rate the device reports (or the rate).
NTSTATUS SetDeviceSampleRate(DEVEXT* ext, ULONG rate, ULONG* readBack);
// The streaming common buffers, allocated at start and freed at removal.
NTSTATUS AllocateCommonBuffers(DEVEXT* ext);
void FreeCommonBuffers(DEVEXT* ext);
// The device's monitor thread: stops it (signals, waits) when it runs.
void StopMonitorThread(DEVEXT* ext);
// Asks the device for its rate and clock; reconfigures when either changed.
NTSTATUS PollDeviceClockState(DEVEXT* ext);
// Starts the monitor thread once, when there is something to poll.
void StartMonitorIfNeeded(DEVEXT* ext);
// One round of the monitor thread (device values, clock poll, interrupt notifications).
void MonitorRound(DEVEXT* ext);

// The rates of the rate table that a clock's range reply (a count, then 12-byte subranges of
// lowest, highest rate and step) covers, as a rate mask; subranges past the reply are not read.
ULONG RateMaskOfClockRanges(const uint8_t* reply, ULONG length);

// The 11 latency parts of the rate for the parameters.
void ComputeRateLatency(const DEVEXT* ext, const ZKUSB_STREAM_PARAMS& params, ULONG rate, ULONG parts[11]);
// The device has a capture status endpoint (the low-latency preset depends on it).
bool HasCaptureStatusEndpoint(const DEVEXT* ext);

// The mapped client's status block: flags are raised with an interlocked OR, and a reset
// request also signals its period event; nothing happens without a mapped client.
void RaiseClientFlags(DEVEXT* ext, ULONG flags);
// Writes the rate and the clock index into the mapped client's status block.
void WriteClientRateAndClock(DEVEXT* ext, ULONG rate, ULONG clockIndex);

// Copies the published first part of the record whole, never half-written.
void ReadPublishedRecord(const DEVEXT* ext, zkusb::ZKUSB_DEVICE_INFO* out);

// The name the record publishes for a product string (null: the device has none).
void PublishDeviceName(DEVEXT* ext);

// Tests replace the configuration with their own while set (null: the driver's own).
using ConfigureOverride = NTSTATUS (*)(DEVEXT* ext, ULONG rate);
void SetConfigureOverride(ConfigureOverride hook);

}  // namespace xh::driver
