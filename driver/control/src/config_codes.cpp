// The private codes that set up the device: stream parameters and rates, reset, claim, the
// latency, channel and clock-source lists, clock selection, format mode, status and device
// values.
#include <algorithm>
#include <cstring>

#include "driver/config/configure.h"
#include "driver/control/handlers.h"
#include "driver/stream/engine.h"
#include "driver/stream/stream_engine.h"
#include "driver/usb/usb_device.h"
#include "xh/buffer_presets.h"

namespace xh::driver {

namespace {

using namespace zkusb;

// Serves control requests that change the device's setup or report on it. HandleConfigurationCode
// unpacks the request into a Request, and one handler per code checks the lengths, copies the
// input out of the shared buffer and writes any answer back over it. New parameters, rates and
// format modes take the same path: take the device mutex, stop a running engine, reconfigure, and
// start again where the handler's own rule allows. A mapped low-latency client changes that path:
// a reset only raises a flag for it, and a plain rate change leaves the engine stopped. The
// helpers that stop, merge or reset expect their caller to hold the mutex.
constexpr char16_t kInternalClock[] = u"Internal";

// One request as the handlers see it. Input and output share `buffer`, so a handler must copy what
// it needs from the input before writing its answer. `file` identifies the opener and becomes the
// owner in claim.
struct Request {
    DEVEXT* ext;
    FILE_OBJECT* file;
    uint8_t* buffer;  // buffered: the input, then the output
    ULONG inLength;
    ULONG outLength;
    ULONG_PTR* information;
};

// Gives 0 while there is no device information record, so callers can ask at any time.
ULONG currentRate(const DEVEXT* ext) { return ext->deviceInfo ? ext->deviceInfo->SampleRate : 0; }

// Copies at most capacity - 1 characters, so 31 for a 32-character name, and zeroes the rest. The
// result is therefore terminated, and nothing from an earlier, longer name stays behind it. `text`
// must be terminated itself.
void copyText(char16_t* dest, size_t capacity, const char16_t* text) {
    size_t n = 0;
    while (text[n] && n + 1 < capacity) {
        dest[n] = text[n];
        ++n;
    }
    std::fill(dest + n, dest + capacity, u'\0');
}

// Version of a stream-parameter record of `length` bytes (0: too short).
ULONG paramsVersion(ULONG length) {
    // Tested from the longest down, so a length between two versions counts as the lower one: 50
    // bytes is version 2 (44 bytes) because version 3 needs 60.
    if (length >= kStreamParamsSizeV4) return 4;
    if (length >= kStreamParamsSizeV3) return 3;
    if (length >= kStreamParamsSizeV2) return 2;
    if (length >= kStreamParamsSizeV1) return 1;
    return 0;
}

// The inverse of paramsVersion: the number of bytes to read for a version. Version 0 falls into
// the default and gives the version 1 size, so callers must have refused shorter records before
// this.
ULONG paramsSize(ULONG version) {
    switch (version) {
    case 4: return kStreamParamsSizeV4;
    case 3: return kStreamParamsSizeV3;
    case 2: return kStreamParamsSizeV2;
    default: return kStreamParamsSizeV1;
    }
}

// Version 4 has no limits of its own and is checked against those of version 3.
bool validForVersion(const ZKUSB_STREAM_PARAMS& p, ULONG version) {
    if (version >= 3) return ValidateStreamParamsV3(p);
    if (version == 2) return ValidateStreamParamsV2(p);
    return ValidateStreamParamsV1(p);
}

// The fields a version carries, compared as the stored values are.
bool sameForVersion(const ZKUSB_STREAM_PARAMS& a, const ZKUSB_STREAM_PARAMS& b, ULONG version) {
    // Fields that belong to a later version than the one sent do not take part, so a short record
    // is judged only on what it carries.
    bool same = a.FirstPacketLatency == b.FirstPacketLatency && a.ClassicFramesPerIrp == b.ClassicFramesPerIrp &&
                a.MaxIrpNumber == b.MaxIrpNumber && a.PreSendFrames == b.PreSendFrames &&
                a.OutputFrameDelay == b.OutputFrameDelay && a.DelayedOutputBufferSwitch == b.DelayedOutputBufferSwitch;
    if (version >= 2)
        same = same && a.InBufferOperationOffset == b.InBufferOperationOffset && a.InHubOffset == b.InHubOffset &&
               a.OutBufferOperationOffset == b.OutBufferOperationOffset && a.OutHubOffset == b.OutHubOffset;
    if (version >= 3)
        same = same && a.BufferThreadPriority == b.BufferThreadPriority && a.BulkRequestPeriod == b.BulkRequestPeriod &&
               a.BufferFlags == b.BufferFlags && a.ClassicFramesPerIrp2 == b.ClassicFramesPerIrp2;
    if (version >= 4)
        same = same && a.BulkPacketsPerIrp == b.BulkPacketsPerIrp &&
               a.OutBulkOperationOffset == b.OutBulkOperationOffset && a.LatencyMode == b.LatencyMode &&
               a.PeriodFrames == b.PeriodFrames;
    return same;
}

// The record as the device would store it: the version's fields over the stored values, the
// frames per request copied for the two old versions, the buffer preset for version 4.
ZKUSB_STREAM_PARAMS mergedParams(const DEVEXT* ext, const uint8_t* record, ULONG version) {
    // Starts from the stored values so that fields the sent version lacks keep their present
    // setting.
    ZKUSB_STREAM_PARAMS p = ext->streamParams;
    ZKUSB_STREAM_PARAMS sent{};
    // Copies only the version's own bytes; the rest of `sent` stays zero and is not read below,
    // because each group of fields is guarded by its version.
    std::memcpy(&sent, record, paramsSize(version));
    p.FirstPacketLatency = sent.FirstPacketLatency;
    p.ClassicFramesPerIrp = sent.ClassicFramesPerIrp;
    p.MaxIrpNumber = sent.MaxIrpNumber;
    p.PreSendFrames = sent.PreSendFrames;
    p.OutputFrameDelay = sent.OutputFrameDelay;
    p.DelayedOutputBufferSwitch = sent.DelayedOutputBufferSwitch;
    if (version >= 2) {
        p.InBufferOperationOffset = sent.InBufferOperationOffset;
        p.InHubOffset = sent.InHubOffset;
        p.OutBufferOperationOffset = sent.OutBufferOperationOffset;
        p.OutHubOffset = sent.OutHubOffset;
    }
    if (version >= 3) {
        p.BufferThreadPriority = sent.BufferThreadPriority;
        p.BulkRequestPeriod = sent.BulkRequestPeriod;
        p.BufferFlags = sent.BufferFlags;
        p.ClassicFramesPerIrp2 = sent.ClassicFramesPerIrp2;
    } else {
        // Versions 1 and 2 have a single frames-per-request value, so the second field follows the
        // first and cannot keep a value from an earlier version 3 or 4 record.
        p.ClassicFramesPerIrp2 = p.ClassicFramesPerIrp;
    }
    if (version >= 4) {
        p.BulkPacketsPerIrp = sent.BulkPacketsPerIrp;
        p.OutBulkOperationOffset = sent.OutBulkOperationOffset;
        p.LatencyMode = sent.LatencyMode;
        p.PeriodFrames = sent.PeriodFrames;
        // Must come after the copies above, because the preset works on the record with the mode
        // just sent and may replace other fields of it.
        ApplyLatencyModePreset(p, HasCaptureStatusEndpoint(ext));
    }
    return p;
}

// Stops the engine, reconfigures and restarts it when asked.
NTSTATUS stopReconfigure(DEVEXT* ext, ULONG rate, bool restart) {
    // The device mutex must be held. The engine is stopped before the reconfigure, and a failed
    // reconfigure leaves it stopped whatever `restart` says.
    if (ext->engine) StopStreamingHeld(ext);
    const NTSTATUS st = Reconfigure(ext, rate);
    if (NT_SUCCESS(st) && restart) StartStreaming(ext);
    return st;
}

// A device that keeps a rate of its own (a version 1 device reports it through the rate
// request) runs at what the record now holds: the request for another rate failed.
NTSTATUS rateTaken(const DEVEXT* ext, ULONG rate, NTSTATUS st) {
    // Call it after the reconfigure, as it compares with the rate now in force. If 96000 was asked
    // for and the record says 48000, a success turns into STATUS_UNSUCCESSFUL; an earlier failure
    // passes through unchanged.
    return NT_SUCCESS(st) && currentRate(ext) != rate ? STATUS_UNSUCCESSFUL : st;
}

// Shared by the stream-parameter codes; `rate` null keeps the current rate.
NTSTATUS storeParams(Request& q, ULONG recordLength, const ULONG* rate, ULONG restartFlag) {
    DEVEXT* ext = q.ext;
    const ULONG version = paramsVersion(recordLength);
    ZKUSB_STREAM_PARAMS sent{};
    // The missing fields of a short record are zero here, and validForVersion looks only at limits
    // that apply to the version sent.
    std::memcpy(&sent, q.buffer, paramsSize(version));
    if (!validForVersion(sent, version)) return STATUS_INVALID_PARAMETER;
    LockDevice(ext);
    // Merged under the mutex, since it reads the stored parameters that another request could be
    // replacing.
    const ZKUSB_STREAM_PARAMS merged = mergedParams(ext, q.buffer, version);
    // Compared after the preset: a record that changes nothing stops nothing.
    if (sameForVersion(merged, ext->streamParams, version) && (!rate || *rate == currentRate(ext))) {
        UnlockDevice(ext);
        return STATUS_SUCCESS;
    }
    // Decided before the stop, while ext->engine still tells whether streaming was running.
    // Without a rate the engine is started in any case, even if it was idle. With a rate it is
    // started only if it was running, and a mapped low-latency client prevents that unless the
    // flag is exactly 1.
    const bool restart = rate ? ext->engine && (restartFlag == 1 || !ext->lowLatencyClient) : true;
    if (ext->engine) StopStreamingHeld(ext);
    // Stored between the stop and the reconfigure, so the old engine no longer runs when the
    // values change. They stay stored if the reconfigure fails.
    ext->streamParams = merged;
    NTSTATUS st = Reconfigure(ext, rate ? *rate : currentRate(ext));
    if (NT_SUCCESS(st) && restart) StartStreaming(ext);
    if (rate) st = rateTaken(ext, *rate, st);
    UnlockDevice(ext);
    return st;
}

NTSTATUS setStreamParams(Request& q) {
    // A record shorter than version 1 changes nothing and still reports success, unlike the
    // combined code below, which refuses it.
    if (q.inLength < kStreamParamsSizeV1 || !q.buffer) return STATUS_SUCCESS;
    return storeParams(q, q.inLength, nullptr, 0);
}

NTSTATUS setStreamParamsAndRate(Request& q) {
    if (q.inLength < kStreamParamsRateSizeV1 || !q.buffer) return STATUS_INVALID_PARAMETER;
    // The last 8 bytes are the rate and the restart flag, so the version comes from the length
    // without them. A 52-byte input leaves 44, which is version 2, and the tail is read at offset
    // 44. With 60 bytes, 52 remain, still version 2, and the tail is again at 44.
    const ULONG recordLength = paramsSize(paramsVersion(q.inLength - 8));
    ULONG tail[2];
    std::memcpy(tail, q.buffer + recordLength, sizeof tail);
    return storeParams(q, recordLength, &tail[0], tail[1]);
}

NTSTATUS setSampleRate(Request& q) {
    if (q.inLength < 4 || !q.buffer) return STATUS_INVALID_PARAMETER;
    ULONG rate;
    std::memcpy(&rate, q.buffer, 4);
    DEVEXT* ext = q.ext;
    LockDevice(ext);
    // Both states are read before anything is stopped, because the restart depends on how things
    // stood when the request came in.
    const bool hadEngine = ext->engine != nullptr;
    const bool mapped = ext->lowLatencyClient != nullptr;
    // The inner call finishes before rateTaken looks at the current rate. The engine restarts only
    // if it was running and no low-latency client is mapped. There is no shortcut for an unchanged
    // rate: the device is reconfigured anyway.
    const NTSTATUS st = rateTaken(ext, rate, stopReconfigure(ext, rate, hadEngine && !mapped));
    UnlockDevice(ext);
    return st;
}

// Reset's work; the device mutex is held.
void resetHeld(DEVEXT* ext) {
    // Recorded before the branch, so the present owner is noted whether or not it has buffers
    // mapped.
    ext->resetPendingOwner = ext->lowLatencyOwner;
    if (ext->lowLatencyClient) {
        // With a client mapped, a running engine is left alone and the client is told through its
        // flags. Only when no engine exists is the device reconfigured here.
        if (!ext->engine) Reconfigure(ext, currentRate(ext));
        RaiseClientFlags(ext, kFlagResetRequest);
        return;
    }
    // The restart argument is evaluated before the call stops the engine, so an idle device stays
    // idle after the reset.
    stopReconfigure(ext, currentRate(ext), ext->engine != nullptr);
}

// Reports success whatever the reconfigure inside returned.
NTSTATUS reset(Request& q) {
    LockDevice(q.ext);
    resetHeld(q.ext);
    UnlockDevice(q.ext);
    return STATUS_SUCCESS;
}

NTSTATUS claim(Request& q) {
    DEVEXT* ext = q.ext;
    LockDevice(ext);
    NTSTATUS st = STATUS_ACCESS_DENIED;
    // Granted only when nobody owns the device and the hold-off time has been reached. The present
    // owner is refused as well if it claims a second time.
    if (!ext->lowLatencyOwner && systemTime() >= ext->claimHoldOffDeadline) {
        Reconfigure(ext, currentRate(ext));
        ext->lowLatencyOwner = q.file;
        st = STATUS_SUCCESS;
    }
    UnlockDevice(ext);
    return st;
}

// A list of `size` bytes: the length checks; true when the list may be written. The size
// query (no output) reports the size with a warning only when the request carries no input
// either: with an input there is a system buffer, and the warning's byte count would be
// copied from it into the caller's output pointer, past its length of 0.
bool listFits(Request& q, ULONG size, NTSTATUS* st) {
    // For the three list codes. Both `information` and `st` are set for a size query; on the other
    // refusals `information` keeps the 0 set by the dispatcher function.
    if (q.outLength == 0 && q.inLength == 0) {
        *q.information = size;
        *st = STATUS_BUFFER_OVERFLOW;
        return false;
    }
    if (q.outLength < size || !q.buffer) {
        *st = STATUS_BUFFER_TOO_SMALL;
        return false;
    }
    return true;
}

NTSTATUS latencyTable(Request& q) {
    DEVEXT* ext = q.ext;
    LockDevice(ext);
    NTSTATUS st = STATUS_SUCCESS;
    const devices::LatencyProfile* profile = ext->latencyProfile;
    if (!profile || profile->rowCount == 0 || !profile->rows) {
        UnlockDevice(ext);
        return STATUS_INVALID_PARAMETER;
    }
    // One 12-byte entry per profile row and no count in front, unlike the other two lists: 5 rows
    // make 60 bytes, and the caller derives the count from the size.
    const ULONG size = profile->rowCount * sizeof(ZKUSB_LATENCY_ENTRY);
    ZKUSB_STREAM_PARAMS params = ext->streamParams;
    // A caller may send a version 4 record to see the latencies it would give, without storing it.
    // A record that is shorter or outside the limits is passed over and the stored parameters are
    // used. It is copied out here because the memset below clears the same buffer.
    if (q.inLength >= kStreamParamsSizeV4 && q.buffer) {
        ZKUSB_STREAM_PARAMS sent;
        std::memcpy(&sent, q.buffer, sizeof sent);
        if (ValidateStreamParamsV3(sent)) {
            ApplyLatencyModePreset(sent, HasCaptureStatusEndpoint(ext));
            params = sent;
        }
    }
    if (listFits(q, size, &st)) {
        std::memset(q.buffer, 0, size);
        for (ULONG i = 0; i < profile->rowCount; ++i) {
            ULONG parts[11];
            const ULONG rate = profile->rows[i].rate;
            ComputeRateLatency(ext, params, rate, parts);
            // Of the eleven parts computed for a rate, part 4 is reported as the input latency and
            // part 9 as the output latency.
            const ZKUSB_LATENCY_ENTRY e{rate, parts[4], parts[9]};
            std::memcpy(q.buffer + i * sizeof e, &e, sizeof e);
        }
        *q.information = size;
    }
    UnlockDevice(ext);
    return st;
}

NTSTATUS channelList(Request& q) {
    DEVEXT* ext = q.ext;
    LockDevice(ext);
    NTSTATUS st = STATUS_SUCCESS;
    const ULONG inputs = std::min<ULONG>(ext->deviceInfo->InChannels, kMaxChannels);
    const ULONG outputs = std::min<ULONG>(ext->deviceInfo->OutChannels, kMaxChannels);
    const ULONG n = inputs + outputs;
    const ULONG size = channelListSize(n);
    if (listFits(q, size, &st)) {
        std::memset(q.buffer, 0, size);
        std::memcpy(q.buffer, &n, 4);
        const ConfigState* s = ext->config;
        // With no configuration both counts are 0 and `device` below becomes 0xFF, so the range
        // test fails for each channel and no request is sent.
        const ULONG interfaceChannels[2] = {s ? s->walk.capture.channels : 0, s ? s->walk.playback.channels : 0};
        ULONG slot = 0;
        for (int dir = 0; dir < 2; ++dir) {
            const bool input = dir == 0;
            // `slot` runs on across both directions while `v` starts again at 0. With 2 inputs and
            // 2 outputs, the first output has Index 0 but slot 2, at byte 4 + 2 * 80 = 164.
            for (ULONG v = 0; v < (input ? inputs : outputs); ++v, ++slot) {
                ZKUSB_CHANNEL_ENTRY e{};
                e.Index = v;
                e.IsInput = input ? 1 : 0;
                const UCHAR device = s ? (input ? s->inVisible : s->outVisible)[v] : 0xFF;
                // A channel the device does not map, or cannot name, takes the device's name.
                if (device >= interfaceChannels[dir] ||
                    !NT_SUCCESS(GetVendorString(ext, 0xC0, devices::kVrChannelName,
                                                static_cast<USHORT>(device | (input ? 0x8000 : 0)), 0, e.Name, 32)))
                    copyText(e.Name, 32, ext->deviceInfo->DeviceName);
                std::memcpy(q.buffer + 4 + slot * sizeof e, &e, sizeof e);
            }
        }
        *q.information = size;
    }
    UnlockDevice(ext);
    return st;
}

NTSTATUS clockSourceList(Request& q) {
    DEVEXT* ext = q.ext;
    LockDevice(ext);
    NTSTATUS st = STATUS_SUCCESS;
    const ConfigState* s = ext->config;
    // At least one entry, so that there is room for the fallback name even when no source is
    // known.
    const ULONG n = std::min<ULONG>(std::max<ULONG>(ext->clockSourceCount, 1), kMaxClockSources);
    const ULONG size = clockListSize(n);
    if (listFits(q, size, &st)) {
        ULONG count = 0;
        if (s && s->clockRequestSupported && !s->control.standardVersion2()) {
            char16_t name[32];
            // Asks for names only to find how many sources answer, stopping at the first failure.
            // The text fetched is dropped; the entries take their names from s->clockNames.
            while (count < n && NT_SUCCESS(GetVendorString(ext, 0xC0, devices::kVrClockName,
                                                           static_cast<USHORT>(count), 0, name, 32)))
                ++count;
        }
        if (s && s->control.selectorId != kNoEntity) {
            // Goes on from the count reached above. A clock without a string index counts without
            // a request; one whose string cannot be read ends the count.
            while (count < n && count < s->control.clockCount) {
                const UCHAR index = s->control.clocks[count].stringIndex;
                if (index) {
                    UNICODE_STRING text{};
                    if (!NT_SUCCESS(GetStringDescriptor(ext, index, kLangIdEnglishUs, &text))) break;
                    // Only the success of the read matters, so the string is released at once.
                    FreeString(&text);
                }
                ++count;
            }
        }
        // Slots after the counted entries stay zero.
        std::memset(q.buffer, 0, size);
        auto put = [&](ULONG i, bool selected, const char16_t* name) {
            ZKUSB_CLOCK_SOURCE_ENTRY e{};
            e.Index = i;
            e.Selected = selected ? 1 : 0;
            copyText(e.Name, 32, name);
            std::memcpy(q.buffer + 4 + i * sizeof e, &e, sizeof e);
        };
        // No source answered: report a single one, marked as selected. In the other branch `s`
        // cannot be null, because both counting blocks require it.
        if (count == 0) {
            count = 1;
            put(0, true, kInternalClock);
        } else {
            for (ULONG i = 0; i < count; ++i) put(i, i == ext->currentClockSource, s->clockNames[i]);
        }
        // The count may be below `n`, yet the size returned covers all `n` slots. With n = 3 and
        // one source found, the caller gets 4 + 3 * 84 = 256 bytes and a count of 1.
        std::memcpy(q.buffer, &count, 4);
        *q.information = size;
    }
    UnlockDevice(ext);
    return st;
}

NTSTATUS selectClockSource(Request& q) {
    if (q.inLength < 4 || !q.buffer) return STATUS_INVALID_PARAMETER;
    DEVEXT* ext = q.ext;
    USHORT index;
    // The input must be 4 bytes long, but only its low 16 bits are used as the index.
    std::memcpy(&index, q.buffer, 2);
    // An index past the known sources would read past the clock table.
    if (index >= std::max<ULONG>(ext->clockSourceCount, 1)) return STATUS_INVALID_PARAMETER;
    const ConfigState* s = ext->config;
    if (s && s->control.selectorId != kNoEntity && s->control.clockCount > 1) {
        if (index >= s->control.clockCount) return STATUS_INVALID_PARAMETER;
        // The device expects the selector's input pin, which need not equal the position in the
        // clock table.
        UCHAR pin = s->control.clocks[index].selectorPin;
        ULONG got = 0;
        // High byte the selector's id, low byte the interface number, as a class request to an
        // entity needs it: id 10 on interface 0 gives 0x0A00.
        const USHORT selector = static_cast<USHORT>(s->control.selectorId * 256 + s->control.interfaceNumber);
        NTSTATUS st = SubmitControlRequest(ext, 0x21, 1, 0x0100, selector, &pin, 1, &got, kConfigRequestTimeoutMs);
        // Without a started monitor the result of the request is the whole answer and the engine
        // is not touched.
        if (NT_SUCCESS(st) && s->monitorStarted) {
            LockDevice(ext);
            const bool wasRunning = ext->engine != nullptr;
            if (wasRunning) StopStreamingHeld(ext);
            ext->resetPendingOwner = ext->lowLatencyOwner;
            st = ConfigureDevice(ext, currentRate(ext));
            // Starts again only for a mapped low-latency client that was streaming; otherwise the
            // engine stays stopped.
            if (NT_SUCCESS(st) && ext->lowLatencyClient && wasRunning) StartStreaming(ext);
            UnlockDevice(ext);
        }
        return st;
    }
    ULONG got = 0;
    const NTSTATUS st =
        SubmitControlRequest(ext, 0x40, devices::kVrSelectClock, index, 0, nullptr, 0, &got, kConfigRequestTimeoutMs);
    // A failed vendor request matters only for an index other than 0. For index 0 the work goes on
    // to the reset, and the code reports success.
    if (!NT_SUCCESS(st) && index != 0) return st;
    LockDevice(ext);
    resetHeld(ext);
    UnlockDevice(ext);
    return STATUS_SUCCESS;
}

// Up to 2 the capability is the highest mode allowed, so 1 accepts 0 and 1. Native DSD and the DSD
// interface accept only PCM and themselves: 3 takes 0 or 3, but not 1 or 2. Any other capability
// accepts every mode.
bool modeAccepted(ULONG capability, ULONG mode) {
    if (capability <= 2) return mode <= capability;
    if (capability == ZkusbFormatNativeDsd) return mode == ZkusbFormatPcm || mode == ZkusbFormatNativeDsd;
    if (capability == ZkusbFormatDsdInterface) return mode == ZkusbFormatPcm || mode == ZkusbFormatDsdInterface;
    return true;
}

NTSTATUS setFormatMode(Request& q) {
    if (q.inLength < 4 || !q.buffer) return STATUS_INVALID_PARAMETER;
    DEVEXT* ext = q.ext;
    ULONG mode;
    std::memcpy(&mode, q.buffer, 4);
    if (!modeAccepted(ext->formatCapability, mode)) return STATUS_INVALID_PARAMETER;
    if (mode == ext->currentFormatMode) return STATUS_SUCCESS;
    LockDevice(ext);
    if (ext->engine) StopStreamingHeld(ext);
    // Reconfigure takes no mode argument, so the request is left in ext before the call. Nothing
    // here starts the engine again afterwards.
    ext->requestedFormatMode = mode;
    const NTSTATUS st = Reconfigure(ext, currentRate(ext));
    UnlockDevice(ext);
    return st;
}

NTSTATUS getStatus(Request& q) {
    if (q.outLength < sizeof(ZKUSB_STATUS) || !q.buffer) return STATUS_BUFFER_TOO_SMALL;
    DEVEXT* ext = q.ext;
    ZKUSB_STATUS r;
    std::memset(&r, 0xFF, sizeof r);
    const ConfigState* s = ext->config;
    const LONG state = s ? s->deviceValueState : -1;
    // State 0 means the sums are running, so the first sum is reported in its place. It implies a
    // configuration, since a missing one gives -1, which is why `s` can be used here.
    r.DeviceValueState = state == 0 ? s->deviceValueSums[0] : state;
    if (r.DeviceValueState != -1 && s)
        for (int k = 0; k < 16; ++k) r.DeviceValueSums[k] = static_cast<uint32_t>(s->deviceValueSums[k]);
    for (int k = 0; k < 32; ++k) r.Counters[k] = static_cast<uint32_t>(ext->counters[k]);
    r.TotalErrors = static_cast<uint32_t>(ext->totalErrors);
    r.PacketErrors = static_cast<uint32_t>(ext->packetErrors);
    LockDevice(ext);
    if (StreamEngine* e = ext->engine) {
        KIRQL old;
        // Held so that the start time and frame counts are read as one set, and released before
        // the other fields are read. The mutex taken before it covers ext->engine itself.
        KeAcquireSpinLock(&e->transferLock, &old);
        r.EngineMicroseconds = queryMicroseconds() - e->startTimeUs;
        // A direction with no frame size is not in use and keeps the fill, so the caller reads -1
        // instead of 0 frames. Bulk engines keep their counts in fields of their own.
        if (e->inFrameBytes) r.InputFrames = static_cast<int64_t>(e->bulk ? e->bulkInputFrames : e->inputFrames);
        if (e->outFrameBytes)
            r.OutputFrames = static_cast<int64_t>(e->bulk ? e->outputFramesCompleted : e->completedOutputFrames);
        r.FeedbackFrames = static_cast<int64_t>(e->feedbackFramesTotal);
        KeReleaseSpinLock(&e->transferLock, old);
    }
    // The switch position lives in the client's shared block, so it is read only while engine,
    // client and block all exist; otherwise it stays -1.
    if (ext->engine && ext->lowLatencyClient && ext->clientStatusBlock)
        r.SwitchPosition = static_cast<int64_t>(ext->clientStatusBlock->SwitchPosition);
    r.ErrorFlags = ext->errorFlags;
    UnlockDevice(ext);
    std::memcpy(q.buffer, &r, sizeof r);
    *q.information = sizeof r;
    return STATUS_SUCCESS;
}

NTSTATUS readDeviceValue(Request& q) {
    if (q.inLength < 4 || !q.buffer) return STATUS_INVALID_PARAMETER;
    if (q.outLength < 4) return STATUS_BUFFER_TOO_SMALL;
    DEVEXT* ext = q.ext;
    // Byte 0 picks the source and bytes 2 and 3 hold the index. Both are read before the answer
    // overwrites the buffer.
    const bool fromDevice = q.buffer[0] != 0;
    USHORT index;
    std::memcpy(&index, q.buffer + 2, 2);
    // The limit guards the 16 stored sums; an index meant for the device is passed on as it is.
    if (!fromDevice && index >= 16) return STATUS_INVALID_PARAMETER;
    LockDevice(ext);
    LONG value = -1;
    NTSTATUS st = STATUS_SUCCESS;
    if (fromDevice) {
        ULONG got = 0;
        uint8_t data[4] = {};
        st = SubmitControlRequest(ext, 0xC0, devices::kVrDeviceValue, index, 0, data, 4, &got, kConfigRequestTimeoutMs);
        // A short answer counts as a failure, so a partly filled value is not reported and -1
        // remains.
        if (NT_SUCCESS(st) && got < 4) st = STATUS_UNSUCCESSFUL;
        if (NT_SUCCESS(st)) std::memcpy(&value, data, 4);
    } else if (const ConfigState* s = ext->config; s && s->deviceValueState != -1) {
        value = s->deviceValueSums[index];
    }
    UnlockDevice(ext);
    std::memcpy(q.buffer, &value, 4);
    *q.information = 4;
    return st;
}

}  // namespace

// MaxIrpNumber is the only field with a lower limit, so an all-zero record is refused.
bool ValidateStreamParamsV1(const ZKUSB_STREAM_PARAMS& p) {
    return p.FirstPacketLatency <= 1024 && p.ClassicFramesPerIrp <= 8 && p.MaxIrpNumber >= 2 &&
           p.MaxIrpNumber <= 8 && p.PreSendFrames <= 1000 && p.OutputFrameDelay <= 16;
}

bool ValidateStreamParamsV2(const ZKUSB_STREAM_PARAMS& p) {
    return ValidateStreamParamsV1(p) && p.InBufferOperationOffset <= 512 && p.InHubOffset <= 512 &&
           p.OutBufferOperationOffset <= 512 && p.OutHubOffset <= 512;
}

// Builds on the version 1 check, not version 2, because the two operation offsets may carry bits
// in their top four positions here. 0x10000200 is masked to 512 and passes, where version 2 would
// refuse it; the hub offsets are still compared whole.
bool ValidateStreamParamsV3(const ZKUSB_STREAM_PARAMS& p) {
    constexpr uint32_t kCount = 0x0FFFFFFF;
    return ValidateStreamParamsV1(p) && (p.InBufferOperationOffset & kCount) <= 512 && p.InHubOffset <= 512 &&
           (p.OutBufferOperationOffset & kCount) <= 512 && p.OutHubOffset <= 512 && p.BufferThreadPriority < 32 &&
           p.BulkRequestPeriod <= 80000;
}

bool HandleConfigurationCode(DEVEXT* ext, IRP* irp, ULONG_PTR* information, NTSTATUS* status) {
    IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    // For these buffered codes SystemBuffer is null when both lengths are 0, which is why the
    // handlers test `buffer` as well as the lengths.
    Request q{ext,
              stack->FileObject,
              static_cast<uint8_t*>(irp->AssociatedIrp.SystemBuffer),
              stack->Parameters.DeviceIoControl.InputBufferLength,
              stack->Parameters.DeviceIoControl.OutputBufferLength,
              information};
    *information = 0;
    switch (stack->Parameters.DeviceIoControl.IoControlCode) {
    case IOCTL_ZKUSB_SET_STREAM_PARAMS: *status = setStreamParams(q); return true;
    case IOCTL_ZKUSB_SET_SAMPLE_RATE: *status = setSampleRate(q); return true;
    case IOCTL_ZKUSB_SET_STREAM_PARAMS_AND_RATE: *status = setStreamParamsAndRate(q); return true;
    case IOCTL_ZKUSB_RESET: *status = reset(q); return true;
    case IOCTL_ZKUSB_CLAIM_PLYX: *status = claim(q); return true;
    case IOCTL_ZKUSB_GET_LATENCY_TABLE: *status = latencyTable(q); return true;
    case IOCTL_ZKUSB_GET_CHANNEL_LIST: *status = channelList(q); return true;
    case IOCTL_ZKUSB_GET_CLOCK_SOURCES: *status = clockSourceList(q); return true;
    case IOCTL_ZKUSB_SELECT_CLOCK_SOURCE: *status = selectClockSource(q); return true;
    case IOCTL_ZKUSB_SET_FORMAT_MODE: *status = setFormatMode(q); return true;
    case IOCTL_ZKUSB_GET_STATUS: *status = getStatus(q); return true;
    case IOCTL_ZKUSB_READ_DEVICE_VALUE: *status = readDeviceValue(q); return true;
    // `status` is left unwritten for a foreign code, though `information` has already been set to
    // 0.
    default: return false;
    }
}

}  // namespace xh::driver
