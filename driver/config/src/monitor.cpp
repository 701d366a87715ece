// Latency of a rate and the device's monitor thread: device values, the device's own rate and
// clock changes, and the control interrupt's notifications.
#include <algorithm>
#include <cstring>

#include "driver/config/configure.h"
#include "driver/stream/engine.h"
#include "driver/usb/usb_device.h"

namespace xh::driver {

namespace {

// Computes the latency figures of a sample rate and runs the thread that notices changes made by
// the device itself. In each round the thread reads the device values, polls rate and clock by
// vendor request, and handles pending control interrupts, as far as the device supports them. A
// change is reported to the mapped client, then the engine is stopped, the device configured again
// and streaming restarted. This happens under the device mutex, which the thread waits for only
// together with its stop event, so that removal can hold the mutex while it waits for the thread
// to end.
constexpr LONGLONG kMonitorPeriodMs = 250;
constexpr LONGLONG kClaimHoldOffMs = 2000;
// The counters must exceed this, so the fourth failed round in a row switches a poll off.
constexpr ULONG kMaxFailedRounds = 3;

// Working figures for one direction. ms and packets express the same operation offset in two
// units.
struct Side {
    ULONG ms, packets, extra, transfer, total;
    ULONG hub, offset, lead;
};

// Offset, hub and count of one direction's operation offset.
Side operationSide(ULONG word, ULONG hubParam, ULONG profileOffset, ULONG profileHub, bool near, ULONG packets,
                   bool output) {
    Side s{};
    // The low 28 bits of the word are the amount, bits 28 and 29 the mode, and bit 30 the unit.
    // Bit 31 is evaluated by ComputeRateLatency.
    const ULONG mode = (word >> 28) & 3;
    const ULONG low = word & 0x0FFFFFFF;
    switch (mode) {
    case 0: s.hub = near ? 0 : hubParam; break;
    case 1:
        s.offset = profileOffset;
        s.hub = near ? 0 : profileHub;
        break;
    case 2: break;
    default: s.hub = near ? 0 : profileHub; break;
    }
    // With bit 30 set, the amount counts eighths of a millisecond. At 8 packets per millisecond,
    // an amount of 4 and hub plus offset of 1 give 8 + 4 = 12 packets and, rounded down, 1 ms.
    // Without the bit the same amount means 4 + 1 = 5 ms, or 40 packets.
    if (word & 0x40000000) {
        s.packets = packets * (s.hub + s.offset) + packets * low / 8;
        s.ms = s.packets / packets;
    } else {
        s.ms = low + s.hub + s.offset;
        s.packets = s.ms * packets;
    }
    if (output) {
        if (s.offset)
            s.lead = (word & 0x40000000) ? low * 8 / packets + packets * (s.hub + 1) : (low + s.hub + 1) * packets;
        else
            s.lead = 1;
    }
    return s;
}

}  // namespace

// Fills parts with two groups of five, input from 0 and output from 5: milliseconds, packets,
// extra frames, transfer frames and total. Part 10 is the output lead. Entries a path does not set
// stay 0.
void ComputeRateLatency(const DEVEXT* ext, const ZKUSB_STREAM_PARAMS& p, ULONG rate, ULONG parts[11]) {
    std::fill(parts, parts + 11, 0u);
    const devices::LatencyProfile* profile = ext->latencyProfile;
    const devices::LatencyRateRow* row = devices::findLatencyRow(profile, rate);
    const ULONG inExtra = row ? row->inputExtraFrames : 0;
    const ULONG outExtra = row ? row->outputExtraFrames : 0;
    parts[2] = inExtra;
    parts[7] = outExtra;
    const ConfigState* cs = ext->config;
    // Transfer type 2 is bulk in USB. Only the output then has a transfer part, and the input
    // total is just its extra frames.
    if (cs && cs->walk.transferType == 2) {
        // The offset counts eighths of a millisecond: at 48000 Hz an offset of 8 gives 48 frames.
        // The product is formed in 64 bits so that it cannot overflow. The result is then cut to a
        // whole multiple of the request size: 48 with a size of 32 becomes 32.
        ULONG transfer = static_cast<ULONG>(uint64_t(rate) * p.OutBulkOperationOffset / 8000);
        const ULONG perRequest = cs->walk.playback.packetsPerRequest;
        if (perRequest) transfer -= transfer % perRequest;
        parts[4] = inExtra;
        parts[8] = transfer;
        parts[9] = outExtra + transfer;
        return;
    }
    const ULONG packets = ext->packetsPerMs ? ext->packetsPerMs : 1;
    // With fewer than two hubs the hub share is left out, whichever mode the word selects.
    const bool near = ext->hubCount < 2;
    const Side in = operationSide(p.InBufferOperationOffset, p.InHubOffset, profile ? profile->inputOffsetMs : 0,
                                  profile ? profile->inputHubMs : 0, near, packets, false);
    const Side out = operationSide(p.OutBufferOperationOffset, p.OutHubOffset, profile ? profile->outputOffsetMs : 0,
                                   profile ? profile->outputHubMs : 0, near, packets, true);
    ULONG framesPerRequest = ext->highSpeed ? p.ClassicFramesPerIrp2 : p.ClassicFramesPerIrp;
    if (p.BufferFlags & 0x80) framesPerRequest = 0;
    // Transfer parts in bus packets, over a denominator of packets x 1000 per second.
    const uint64_t perSecond = uint64_t(packets) * 1000;
    // With bit 31 set, the whole operation offset counts as transfer time. Without it, only the
    // hub and offset shares do.
    const bool inByPackets = (p.InBufferOperationOffset & 0x80000000u) != 0;
    const bool outByPackets = (p.OutBufferOperationOffset & 0x80000000u) != 0;
    const uint64_t inPackets = inByPackets ? uint64_t(framesPerRequest) * packets + in.packets
                                           : uint64_t(in.hub + in.offset) * packets;
    const uint64_t outPackets = outByPackets ? out.packets : uint64_t(out.hub + out.offset) * packets;
    // At 44100 Hz with 15 packets each way and 8 per millisecond, the input is 82.6875 and becomes
    // 82. Both together are 165.375, so 165, which leaves 83 for the output.
    const ULONG inTransfer = static_cast<ULONG>(uint64_t(rate) * inPackets / perSecond);
    // The output part takes what the input part's dropped fraction leaves of both together (at
    // 44.1 kHz and its multiples up to a frame), so that input + output is the whole frames the
    // packets carry: the sum is what a host aligns a recording by.
    const ULONG outTotal = static_cast<ULONG>(uint64_t(rate) * (inPackets + outPackets) / perSecond) - inTransfer;
    parts[0] = in.ms;
    parts[1] = in.packets;
    parts[3] = inTransfer;
    parts[4] = inExtra + inTransfer;
    parts[5] = out.ms;
    parts[6] = out.packets;
    // Without bit 31 this part covers the full operation offset, while the total in part 9 counts
    // only the hub and offset shares.
    parts[8] = outByPackets ? outTotal : static_cast<ULONG>(uint64_t(rate) * out.packets / perSecond);
    parts[9] = outExtra + outTotal;
    parts[10] = out.lead;
}

namespace {

// System time in units of 100 ns, hence the factor 10000 where a deadline is built from
// milliseconds.
LONGLONG nowTicks() {
    LARGE_INTEGER t;
    KeQuerySystemTime(&t);
    return t.QuadPart;
}

// A success without data counts as a failure, so a zeroed buffer is not taken for a rate or clock
// of 0.
NTSTATUS monitorVendorRead(DEVEXT* ext, UCHAR request, USHORT value, void* data, ULONG length, ULONG timeoutMs) {
    ULONG got = 0;
    std::memset(data, 0, length);
    const NTSTATUS st = SubmitControlRequest(ext, 0xC0, request, value, 0, data, length, &got, timeoutMs);
    return NT_SUCCESS(st) && got == 0 ? STATUS_UNSUCCESSFUL : st;
}

// Removal holds DeviceMutex while it stops the monitor thread: the thread's own waits for the
// mutex give up when the stop event is signalled. False: stopping, the mutex is not held.
bool lockUnlessStopping(DEVEXT* ext) {
    // The stop event comes first because a wait for any object reports the lowest signalled index:
    // if both are ready, stopping wins and the mutex is not taken. On true, the caller must call
    // UnlockDevice.
    PVOID objects[2] = {&ext->monitorStopEvent, &ext->deviceMutex};
    return KeWaitForMultipleObjects(2, objects, WaitAny, Executive, KernelMode, false, nullptr, nullptr) ==
           STATUS_WAIT_0 + 1;
}

// Stops the engine, reconfigures at the rate and restarts it for a mapped client.
void followDeviceChange(DEVEXT* ext, ULONG rate) {
    // Noted before the engine is stopped, so that streaming is restarted only if it was running.
    // The caller must hold the device mutex.
    const bool hadEngine = ext->engine != nullptr;
    if (hadEngine) StopStreamingHeld(ext);
    // Must precede ConfigureDevice, where publishAttempt compares the two owners and raises the
    // reset request when they match.
    ext->resetPendingOwner = ext->lowLatencyOwner;
    const NTSTATUS st = ConfigureDevice(ext, rate);
    if (NT_SUCCESS(st) && hadEngine && ext->lowLatencyClient) StartStreaming(ext);
}

void pollDeviceValues(DEVEXT* ext) {
    ConfigState* s = ext->config;
    if (!s->deviceValueMask || !(ext->pnpState == kPnpStarted || ext->configured == kConfigured)) return;
    bool failed = false;
    for (USHORT k = 0; k < 16; ++k) {
        if (!(s->deviceValueMask & (1u << k))) continue;
        int32_t value = 0;
        // The short timeout limits a round to about 160 ms even if all sixteen values fail to
        // answer.
        if (!NT_SUCCESS(monitorVendorRead(ext, devices::kVrDeviceValue, k, &value, 4, 10))) {
            failed = true;
            continue;
        }
        // A value is added to its sum only while an engine exists; otherwise what was read is
        // dropped.
        if (ext->engine && value) {
            InterlockedExchangeAdd(&s->deviceValueSums[k], value);
            RaiseClientFlags(ext, zkusb::kFlagOverload);
        }
    }
    // A round counts once however many values fail in it, and a round without failures resets the
    // count. At the limit the mask is cleared, and the state -2 keeps configureAttempt from
    // probing again.
    s->failedValueRounds = failed ? s->failedValueRounds + 1 : 0;
    if (s->failedValueRounds > kMaxFailedRounds) {
        s->deviceValueMask = 0;
        s->deviceValueState = -2;
    }
}

// Handles selector and clock notifications under the device mutex and then the interrupt mutex,
// released in reverse order. Notifications are taken only when both are held, so a skipped round
// leaves them for the next one.
void handleInterrupt(DEVEXT* ext) {
    ConfigState* s = ext->config;
    if (ext->currentClockSource >= kMaxClockSources) return;
    if (!lockUnlessStopping(ext)) return;
    // The reads' own lock: a round that finds it busy is skipped.
    LARGE_INTEGER noWait{};
    if (KeWaitForSingleObject(&ext->interruptMutex, Executive, KernelMode, false, &noWait) == STATUS_TIMEOUT) {
        UnlockDevice(ext);
        return;
    }
    const LONG bits = TakeInterruptNotifications(ext);
    ULONG got = 0;
    // The selector comes first, because it may change which clock source the second part reads.
    if (bits & kNotifySelectorChanged && s->control.selectorId != kNoEntity) {
        uint8_t pin = 0;
        const USHORT index = static_cast<USHORT>(s->control.selectorId * 256 + s->control.interfaceNumber);
        if (NT_SUCCESS(SubmitControlRequest(ext, 0xA1, 1, 0x0100, index, &pin, 1, &got, 1000)))
            for (ULONG i = 0; i < s->control.clockCount; ++i)
                if (s->control.clocks[i].selectorPin == pin) s->currentClock = static_cast<LONG>(i);
    }
    if (bits & kNotifyClockChanged && s->currentClock >= 0 &&
        static_cast<ULONG>(s->currentClock) < s->control.clockCount) {
        uint8_t cur[4] = {};
        const USHORT index =
            static_cast<USHORT>(s->control.clocks[s->currentClock].clockId * 256 + s->control.interfaceNumber);
        if (NT_SUCCESS(SubmitControlRequest(ext, 0xA1, 1, 0x0100, index, cur, 4, &got, 1000))) {
            const ULONG rate = cur[0] | (cur[1] << 8) | (cur[2] << 16) | (ULONG(cur[3]) << 24);
            // A rate of 0 or the one already published needs no action, so a notification that
            // repeats the current state does not interrupt streaming.
            if (rate && rate != ext->deviceInfo->SampleRate) {
                if (ext->engine) {
                    WriteClientRateAndClock(ext, rate, ext->currentClockSource);
                    RaiseClientFlags(ext, zkusb::kFlagClockChanged);
                }
                followDeviceChange(ext, rate);
            }
        }
    }
    KeReleaseMutex(&ext->interruptMutex, false);
    UnlockDevice(ext);
}

// The wait on the stop event doubles as the pause between rounds: a timeout starts a round, the
// signal ends the thread.
void monitorMain(PVOID context) {
    auto* ext = static_cast<DEVEXT*>(context);
    for (;;) {
        LARGE_INTEGER wait = relativeMs(kMonitorPeriodMs);
        if (KeWaitForSingleObject(&ext->monitorStopEvent, Executive, KernelMode, false, &wait) == STATUS_SUCCESS)
            break;
        MonitorRound(ext);
        const ConfigState* s = ext->config;
        // The thread ends by itself once no value, no rate poll and no interrupt endpoint is left
        // to watch. monitorStarted stays set, so it is not started again.
        if (!s->deviceValueMask && (s->pollOff || !s->rateRequestSupported) && !s->control.interruptEndpoint) break;
    }
    PsTerminateSystemThread(STATUS_SUCCESS);
}

}  // namespace

void MonitorRound(DEVEXT* ext) {
    ConfigState* s = ext->config;
    if (!s) return;
    pollDeviceValues(ext);
    if (s->rateRequestSupported && !s->pollOff) {
        const NTSTATUS st = PollDeviceClockState(ext);
        // No change and a busy device are normal outcomes and reset the count. Only other errors
        // add up until polling is switched off.
        const bool counts = st != STATUS_SUCCESS && st != STATUS_NO_DATA_DETECTED && st != STATUS_DEVICE_BUSY;
        s->pollFailures = counts ? s->pollFailures + 1 : 0;
        if (s->pollFailures > kMaxFailedRounds) s->pollOff = true;
    }
    if (s->control.interruptEndpoint) handleInterrupt(ext);
}

// Compares the device's rate and clock with the published ones and follows a difference.
// STATUS_NO_DATA_DETECTED means nothing changed, and STATUS_SUCCESS that a change was handled,
// whatever the new configuration returned. The requests run before the mutex is taken here, so an
// unchanged device does not make the thread wait for it.
NTSTATUS PollDeviceClockState(DEVEXT* ext) {
    ConfigState* s = ext->config;
    if (!s || ext->pnpState != kPnpStarted || ext->configured != kConfigured) return STATUS_INVALID_DEVICE_STATE;
    if (s->control.standardVersion2() || !s->rateRequestSupported) return STATUS_NOT_SUPPORTED;
    uint8_t rate3[3];
    NTSTATUS st = monitorVendorRead(ext, devices::kVrRate, 0, rate3, 3, 100);
    // Passed on unchanged, so that MonitorRound does not count it as a failure.
    if (st == STATUS_DEVICE_BUSY) return st;
    if (!NT_SUCCESS(st)) return STATUS_NOT_SUPPORTED;
    const ULONG rate = rate3[0] | (rate3[1] << 8) | (rate3[2] << 16);
    uint8_t clock = 0;
    // Both answers are required: without the clock index a changed rate is not followed either.
    if (!s->clockRequestSupported || !NT_SUCCESS(monitorVendorRead(ext, devices::kVrClockIndex, 0, &clock, 1, 10)))
        return STATUS_NOT_SUPPORTED;
    const bool rateChanged = rate != ext->deviceInfo->SampleRate;
    const bool clockChanged = clock != ext->currentClockSource;
    if (!rateChanged && !clockChanged) return STATUS_NO_DATA_DETECTED;
    if (!lockUnlessStopping(ext)) return STATUS_DEVICE_BUSY;
    if (clockChanged) ext->claimHoldOffDeadline = nowTicks() + kClaimHoldOffMs * 10000;
    // The values go in before the flags, so that a client reacting to a flag reads the new rate
    // and clock.
    WriteClientRateAndClock(ext, rate, clock);
    RaiseClientFlags(ext, (rateChanged ? zkusb::kFlagRateChanged : 0) | (clockChanged ? zkusb::kFlagClockChanged : 0));
    followDeviceChange(ext, rate);
    UnlockDevice(ext);
    return STATUS_SUCCESS;
}

// Called in each configuration attempt and starts the thread at most once. If creation fails,
// monitorStarted stays false and the next call tries again.
void StartMonitorIfNeeded(DEVEXT* ext) {
    ConfigState* s = ext->config;
    if (s->monitorStarted) return;
    if (!s->rateRequestSupported && !s->deviceValueMask && !s->control.interruptEndpoint) return;
    HANDLE h = nullptr;
    if (!NT_SUCCESS(PsCreateSystemThread(&h, 0, nullptr, nullptr, nullptr, monitorMain, ext))) return;
    PVOID thread = nullptr;
    // The object reference outlives the handle closed below and lets StopMonitorThread wait for
    // the thread even after it has ended by itself.
    ObReferenceObjectByHandle(h, 0, PsThreadType, KernelMode, &thread, nullptr);
    ZwClose(h);
    s->monitorThread = static_cast<PKTHREAD>(thread);
    s->monitorStarted = true;
}

// May be called with the device mutex held, since the event also ends the thread's waits for that
// mutex. The reference is dropped only after the thread has ended; a second call finds no thread
// and returns.
void StopMonitorThread(DEVEXT* ext) {
    ConfigState* s = ext->config;
    if (!s || !s->monitorThread) return;
    KeSetEvent(&ext->monitorStopEvent, 0, false);
    KeWaitForSingleObject(s->monitorThread, Executive, KernelMode, false, nullptr);
    ObDereferenceObject(s->monitorThread);
    s->monitorThread = nullptr;
}

}  // namespace xh::driver
