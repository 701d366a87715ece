// The isochronous streaming thread: releases completed input packets to the low-latency
// client and the wave capture, fills output packets from them, switches the client's buffer
// halves and counts every timing anomaly. It never sends a request and never takes a mutex.
#include <algorithm>
#include <cstring>

#include "driver/config/configure.h"
#include "driver/stream/engine.h"
#include "driver/stream/format_modes.h"
#include "driver/stream/packet_sizing.h"
#include "driver/stream/sample_copy.h"
#include "driver/stream/stream_engine.h"
#include "driver/usb/usb_device.h"
#include "driver/wave/wave.h"

namespace xh::driver {

namespace {

constexpr ULONG kWorkListBytes = 0x6000;
constexpr LONGLONG kTimerPeriod = 1000;           // 100-ns units
constexpr LONGLONG kTimerNoWakeTolerance = 100;   // 100-ns units
constexpr LONGLONG kHandshakeSlackUs = 1500;

enum Wake { kWokeStop, kWokeEvent, kWokeTimer, kWokeTimeout, kWokeOutputReady };

// A released input slot to mark again once its samples are copied.
struct InputMark {
    UCHAR* slot;
    ULONG length;
};

// The packets of a cycle whose client samples move in one copy; the work lists hold them.
// Input: the packets and the slots to mark again; output: the packets and the ones the wave
// render mixes into afterwards.
constexpr ULONG kRunPackets = kWorkListBytes / (sizeof(PacketSpan) + std::max(sizeof(InputMark), sizeof(PacketSpan)));

struct PacketRun {
    PacketSpan* spans;
    ULONG count;
    uint64_t start;  // client ring position of the first frame
};

struct Cycle {
    StreamEngine* e;
    DEVEXT* ext;
    USB_BUS_INTERFACE_USBDI_V1 bus;
    EX_TIMER* timer;
    UCHAR* inList;
    UCHAR* outList;
    PacketRun inRun;
    InputMark* inMarks;
    ULONG inMarkCount;
    PacketRun outRun;
    PacketSpan* outMixes;  // packets done: the wave render mixes into them in order
    ULONG outMixCount;
    ULONG grantedResolution;
    bool shortPeriod;

    uint64_t cycles;
    uint64_t workCycles;
    LONGLONG prevCycleUs;
    LONGLONG prevSwitchUs;
    LONGLONG stallReferenceUs;
    LONGLONG releaseRestartUs;
    bool frameKnown;
    bool afterGap;
    ULONG prevFrame;
    ULONG expectedFrame;
    ULONG switches;
    bool handshakeSeen;
    bool primed;
    uint64_t releaseLimit;
    uint64_t prevCompleted;
    ULONG releaseFrame;
    uint64_t inputCounter;
    uint64_t outputCounter;
    ULONG inPartialBytes;
    uint64_t headerPacket;  // global input counter + 1 of the header checked last
    ULONG headerLength;
    uint32_t lastSequence;
    ClientHold hold;       // header and marker mode with the status endpoint read
    bool listEndsAtValue;  // this cycle's input list ends at the status value
    uint32_t listEndValue;
    ULONG outPartialFrames;
    uint64_t hostLimit;
    LONGLONG dueTime;
    ULONG armedMs;
};

LONGLONG nowUs() { return queryMicroseconds(); }

bool queryBusInterface(DEVEXT* ext, USB_BUS_INTERFACE_USBDI_V1* bus) {
    return NT_SUCCESS(QueryBusInterface(ext, bus)) && bus->QueryBusTime;
}

ULONG busFrame(Cycle& c) {
    ULONG frame = 0;
    c.bus.QueryBusTime(c.bus.BusContext, &frame);
    return frame;
}

SampleLayout clientLayout(const StreamEngine* e, const DEVEXT* ext, const LowLatencyClient* client, bool input) {
    SampleLayout l{};
    l.formatMode = e->formatMode;
    l.subslot = e->subslot;
    l.frameBytes = input ? e->inFrameBytes : e->outFrameBytes;
    l.width = client ? client->width : 4;
    l.deviceFormat = ext->useDeviceSampleFormat == 1;
    l.ringFrames = client ? client->ringFrames : 0;
    return l;
}

const ConfigState* configOf(const DEVEXT* ext) { return ext->config; }

bool clientActive(const Cycle& c, const LowLatencyClient* client, LONG state) {
    return client && client->running && client->status && state == kStateRunning && !c.e->recoveryPending &&
           c.cycles > 1 && client->header->SwitchEnable != 0;
}

// The client's ring channels of one direction that the layout's frames carry, in client
// channel order: each starts at ring frame `start`, later by its device channel's delay in PCM.
ULONG ringChannels(const Cycle& c, const LowLatencyClient* client, const SampleLayout& l, bool input,
                   uint64_t start, RingChannel* list) {
    const StreamEngine* e = c.e;
    const DEVEXT* ext = c.ext;
    const ULONG deviceChannels = FrameChannels(l);
    const ULONG channelBytes = client->ringFrames * client->width;
    const ULONG channels = input ? client->inputChannels : client->outputChannels;
    const uint64_t mask = input ? client->inputMask : client->outputMask;
    UCHAR* const ring = input ? client->inputRing : client->outputRing;
    const LONG* const delays = input ? e->inputDelays : e->outputDelays;
    ULONG count = 0;
    for (ULONG ch = 0; ch < channels && ch < kMaxClientChannels; ++ch) {
        if (!(mask & (1ull << ch))) continue;
        const UCHAR d = deviceChannel(ext, input, ch);
        if (d >= deviceChannels) continue;
        const LONG delay = e->formatMode == zkusb::ZkusbFormatPcm ? delays[d] : 0;
        list[count++] = {d, ring + ch * channelBytes, start + delay};
    }
    return count;
}

// The client's share of the released input packets, in one copy.
void flushClientInput(Cycle& c, LowLatencyClient* client) {
    PacketRun& run = c.inRun;
    if (run.count) {
        const SampleLayout l = clientLayout(c.e, c.ext, client, true);
        RingChannel* const list = c.e->copyChannels[0];
        const ULONG count = ringChannels(c, client, l, true, run.start, list);
        CopyInputToRings(l, run.spans, run.count, list, count, c.e->copyScratch[0]);
        run.count = 0;
        InterlockedExchange64(reinterpret_cast<volatile LONGLONG*>(&client->status->InputWritePosition),
                              client->inputWritePosition);
    }
    // Slots are marked again only once their samples have been taken.
    const StreamEngine* e = c.e;
    for (ULONG i = 0; i < c.inMarkCount; ++i) {
        const InputMark& m = c.inMarks[i];
        if (e->headerMode)
            std::memset(m.slot, 0, 4);
        else if (e->flags & kBfMarkerMode)
            MarkInputSlot(m.slot, m.length, e->inFrameBytes);  // every frame the device wrote
        else
            std::memcpy(m.slot, &kInputFillMarker, 4);
    }
    c.inMarkCount = 0;
}

void copyInput(Cycle& c, LowLatencyClient* client, bool active, const UCHAR* data, ULONG frames) {
    StreamEngine* e = c.e;
    DEVEXT* ext = c.ext;
    if (active) {
        PacketRun& run = c.inRun;
        if (run.count == kRunPackets) flushClientInput(c, client);
        if (!run.count) run.start = uint64_t(client->inputWritePosition);
        run.spans[run.count++] = {const_cast<UCHAR*>(data), frames};
        client->inputWritePosition += frames;
    }
    PortNameBlock* wave = ext->portNames;
    if (wave && wave->capture.running && !e->recoveryPending && e->formatMode == zkusb::ZkusbFormatPcm) {
        WaveRing& r = wave->capture;
        const WaveLayout w{r.width, r.byteOffset, r.size};
        const SampleLayout l = clientLayout(e, ext, nullptr, true);
        const ULONG frameSize = 2 * r.width;
        // A wave channel the device lacks is left out (the copy checks the frame).
        for (ULONG ch = 0; ch < 2; ++ch)
            CopyInputToWave(l, w, data, frames, r.channels[ch], r.buffer, ch, r.position / frameSize + r.delays[ch]);
        r.position = r.size ? static_cast<ULONG>((uint64_t(r.position) + uint64_t(frames) * frameSize) % r.size) : 0;
    }
}

void mixWave(Cycle& c, UCHAR* data, ULONG frames) {
    StreamEngine* e = c.e;
    PortNameBlock* wave = c.ext->portNames;
    if (!wave || !wave->render.running || e->recoveryPending || e->formatMode != zkusb::ZkusbFormatPcm) return;
    WaveRing& r = wave->render;
    const WaveLayout w{r.width, r.byteOffset, r.size};
    const SampleLayout l = clientLayout(e, c.ext, nullptr, false);
    const ULONG frameSize = 2 * r.width;
    for (ULONG ch = 0; ch < 2; ++ch)
        MixWaveIntoOutput(l, w, data, frames, r.channels[ch], r.buffer, ch, r.position / frameSize + r.delays[ch]);
    r.position = r.size ? static_cast<ULONG>((uint64_t(r.position) + uint64_t(frames) * frameSize) % r.size) : 0;
}

// The client's frames of the packets prepared in this cycle, in one copy; then the wave
// render mixes into the packets done, in order.
void flushOutput(Cycle& c, LowLatencyClient* client) {
    PacketRun& run = c.outRun;
    if (run.count) {
        const SampleLayout l = clientLayout(c.e, c.ext, client, false);
        RingChannel* const list = c.e->copyChannels[1];
        const ULONG count = ringChannels(c, client, l, false, run.start + c.ext->streamParams.PreSendFrames, list);
        CopyRingsToOutput(l, run.spans, run.count, list, count, c.e->copyScratch[1]);
        run.count = 0;
        InterlockedExchange64(reinterpret_cast<volatile LONGLONG*>(&client->status->OutputReadPosition),
                              client->outputReadPosition);
    }
    for (ULONG i = 0; i < c.outMixCount; ++i) {
        mixWave(c, c.outMixes[i].data, c.outMixes[i].frames);
        notifyWave(c.ext->portNames, c.outMixes[i].frames);
    }
    c.outMixCount = 0;
}

// Frames of the client's output ring into a packet (taken into the cycle's run); zeroes
// routed channels the client does not feed first.
void copyOutput(Cycle& c, LowLatencyClient* client, UCHAR* data, ULONG frames) {
    StreamEngine* e = c.e;
    DEVEXT* ext = c.ext;
    const SampleLayout l = clientLayout(e, ext, client, false);
    const ULONG deviceChannels = FrameChannels(l);
    const ConfigState* s = configOf(ext);
    for (ULONG d = 0; s && d < deviceChannels && d < kMaxChannels; ++d) {
        const UCHAR visible = s->outDevice[d];
        if (visible == 0xFF) continue;
        if (visible >= client->outputChannels || !(client->outputMask & (1ull << visible))) SilenceChannel(l, data, frames, d);
    }
    PacketRun& run = c.outRun;
    if (run.count == kRunPackets) flushOutput(c, client);
    if (!run.count) run.start = uint64_t(client->outputReadPosition);
    run.spans[run.count++] = {data, frames};
    client->outputReadPosition += frames;
}

void countWithExcess(DEVEXT* ext, ULONG slot, LONGLONG excess) {
    CountStreamEvent(ext, slot, true);
    InterlockedExchange(&ext->counters[slot + 1], static_cast<LONG>(excess));
    RaiseClientFlags(ext, zkusb::kFlagOverload);
}

void frameGap(Cycle& c, ULONG frame, LONGLONG now) {
    StreamEngine* e = c.e;
    if (!c.frameKnown) {
        c.frameKnown = true;
        c.prevFrame = frame;
        return;
    }
    if (c.afterGap) {
        c.afterGap = false;
        c.prevFrame = frame;
        return;
    }
    const ULONG limit = (e->flags & kBfAdaptiveTimer) ? 2 + 2 * c.armedMs : e->framesPerRequest;
    if (frame < c.prevFrame || frame - c.prevFrame > limit) {
        CountStreamEvent(c.ext, 1, false);
        const ULONG gapMs = static_cast<ULONG>((now - c.prevCycleUs + 500) / 1000);
        c.expectedFrame = c.prevFrame + gapMs;
        c.afterGap = true;
    }
    c.prevFrame = frame;
}

// Releases input packets up to the limit; returns the packets released. In marker mode the
// list reads one request past the input counter, takes the packets of the requests in flight
// as they arrive and ends at the first one the device has not filled yet.
ULONG releaseInput(Cycle& c, LowLatencyClient* client, bool active, LONG state, LONGLONG now) {
    StreamEngine* e = c.e;
    const ULONG ppr = e->inPacketsPerRequest;
    const ULONG n = e->requests;
    const bool marker = (e->flags & kBfMarkerMode) != 0;
    const uint64_t lead = marker ? ppr : 0;
    ULONG released = 0;
    const bool overdueSwitch = client && (e->flags & kBfInputPacedByTime) && client->switchPosition != 0 &&
                               c.prevSwitchUs && now - c.prevSwitchUs > LONGLONG(client->period) * 1000000 / e->rate;
    const ULONG offset = overdueSwitch ? 0 : e->inOffsetPackets;
    while (marker || c.inputCounter + offset < c.releaseLimit) {
        const uint64_t g = c.inputCounter + lead;
        const uint64_t trip = g / ppr;
        TransferContext* ctx = e->contexts[kKindInput][trip % n];
        const ULONG k = static_cast<ULONG>(g % ppr);
        // A completed trip's data stays while its context is built for the trip n later; in
        // marker mode a trip still in flight is read too.
        const bool present = ctx && (ctx->trip == trip + n || (marker && ctx->trip == trip));
        if (marker && !present) break;
        ULONG length = present ? ctx->packetLengths[k] : 0;
        UCHAR* slot = present ? ctx->buffer + k * ctx->slotBytes : nullptr;
        if (present && e->headerMode) {
            // Checked once; a packet finished over several cycles keeps its length.
            if (c.headerPacket != g + 1) {
                if (c.listEndsAtValue && ctx->slotBytes >= 4 && SequenceReached(ReadLe32(slot), c.listEndValue))
                    break;
                c.headerLength = HeaderPacketLength(slot, ctx->slotBytes, length, marker, &c.lastSequence);
                c.headerPacket = c.headerLength || !marker ? g + 1 : 0;
            }
            length = c.headerLength;
            if (marker && !length) break;  // not filled yet
        } else if (marker) {
            length = FilledLength(slot, ctx->slotBytes, e->inFrameBytes);
            if (!length) break;
        }
        // A packet left part-way for room whose request has come round again since is gone:
        // its rest is dropped, not read from the request's new trip.
        if (c.inPartialBytes > length) c.inPartialBytes = 0;
        const UCHAR* data = slot ? slot + (e->headerMode ? 8 : 0) : nullptr;
        const ULONG frameBytes = std::max<ULONG>(e->inFrameBytes, 1);
        ULONG frames = (length - c.inPartialBytes) / frameBytes;
        if (active && (e->flags & kBfCutInputToRing)) {
            const LONGLONG room =
                LONGLONG(e->hostProcessed) + client->period - client->inputWritePosition;
            if (room <= 0 && frames) break;
            frames = static_cast<ULONG>(std::min<LONGLONG>(frames, room));
        }
        if (frames && state == kStateRunning) copyInput(c, client, active, data + c.inPartialBytes, frames);
        if (frames) notifyWave(c.ext->portNames, frames);
        c.inPartialBytes += frames * frameBytes;
        if (c.inPartialBytes + frameBytes <= length) break;  // the rest waits for room
        c.inPartialBytes = 0;
        if (slot && ctx->slotBytes >= 4) {
            if (c.inMarkCount == kRunPackets) flushClientInput(c, client);
            c.inMarks[c.inMarkCount++] = {slot, length};
        }
        ++c.inputCounter;
        ++released;
    }
    flushClientInput(c, client);
    return released;
}

void prepareOutput(Cycle& c, LowLatencyClient* client, bool active, LONG state, ULONG released) {
    StreamEngine* e = c.e;
    const ULONG n = e->requests;
    if (n < 2) return;
    const ULONG ppr = e->outPacketsPerRequest;
    uint64_t target;
    if (!c.primed) {
        target = c.inputCounter + e->outOffsetPackets + (client ? 0 : ppr) + ppr + e->inOffsetPackets;
    } else {
        target = c.outputCounter + released;
        if ((e->flags & kBfKeepPreparingOutput) && state == kStateRunning && active) target = ~0ull;
    }
    // In marker mode the input counter has already moved past the packets found.
    const uint64_t ahead = ((e->flags & kBfMarkerMode) ? c.inputCounter : c.releaseLimit) + uint64_t(n - 1) * ppr;
    const ULONG perCycle = (n - 1) * ppr;
    const SampleLayout silenceLayout = clientLayout(e, c.ext, nullptr, false);
    ULONG prepared = 0;
    while (c.outputCounter < target && c.outputCounter < ahead && prepared < perCycle) {
        const uint64_t g = c.outputCounter;
        const uint64_t trip = g / ppr;
        TransferContext* ctx = e->contexts[kKindOutput][trip % n];
        if (!ctx || ctx->trip < trip) break;  // not built yet
        const ULONG k = static_cast<ULONG>(g % ppr);
        // A packet whose request already went out is passed over. It still counts towards the
        // lead: the lead is measured from the input counter in bus packets, so that the output
        // plays the output offset and one request after the input it follows, as the latencies
        // reported to the client say.
        if (ctx->trip == trip) {
            const USBD_ISO_PACKET_DESCRIPTOR& p = ctx->urb->UrbIsochronousTransfer.IsoPacket[k];
            UCHAR* data = ctx->buffer + p.Offset;
            const ULONG frames = p.Length / std::max<ULONG>(e->outFrameBytes, 1);
            // The client's output starts behind the primed lead of silence: taken earlier, it
            // would be cut to the one period the host has produced before its first switch, and
            // the output would settle one request behind the bus instead of the output offset
            // ahead of it.
            if (state != kStateRunning) {
                WriteSilence(silenceLayout, data, frames);
            } else if (active && c.primed) {
                ULONG take = frames - c.outPartialFrames;
                const uint64_t window = c.inputCounter + uint64_t(e->framesPerRequest + 1) * e->packetsPerFrame +
                                       e->outOffsetPackets;
                if ((e->flags & kBfCutOutputToHost) || g >= window) {
                    const LONGLONG produced = LONGLONG(c.hostLimit) - client->outputReadPosition;
                    take = static_cast<ULONG>(std::clamp<LONGLONG>(produced, 0, take));
                }
                if (take == 0 && frames) break;
                copyOutput(c, client, data + c.outPartialFrames * e->outFrameBytes, take);
                c.outPartialFrames += take;
                if (c.outPartialFrames < frames) break;  // finished next cycle
                ctx->fromClient[k] = 1;
            } else {
                WriteSilence(silenceLayout, data, frames);
            }
            if (state == kStateRunning) {
                if (c.outMixCount == kRunPackets) flushOutput(c, client);
                c.outMixes[c.outMixCount++] = {data, frames};
            }
        }
        c.outPartialFrames = 0;
        ++c.outputCounter;
        ++prepared;
    }
    flushOutput(c, client);
    // A lead beyond the requests in flight is never reached: the output is primed once it
    // leads as far as they allow.
    const uint64_t lead = uint64_t(e->outOffsetPackets) + (client ? 0 : ppr) + ppr + e->inOffsetPackets;
    const bool leadFits = lead <= uint64_t(n - 1) * ppr;
    if (!c.primed && (c.outputCounter >= target || (!leadFits && c.outputCounter >= ahead))) c.primed = true;
}

void bufferSwitch(Cycle& c, LowLatencyClient* client, LONGLONG now) {
    StreamEngine* e = c.e;
    DEVEXT* ext = c.ext;
    const LONGLONG s = client->switchPosition;
    const LONGLONG p = client->period;
    if (client->inputWritePosition - s < p || client->outputReadPosition - s < p) return;
    zkusb::ZKUSB_STATUS_BLOCK* status = client->status;
    if (e->flags & kBfDriverCountsSwitches) {
        InterlockedExchange(reinterpret_cast<volatile LONG*>(&status->Handshake), 0);
        InterlockedIncrement(reinterpret_cast<volatile LONG*>(&status->SwitchCount));
    }
    if (e->flags & kBfBusyWaitSwitch) {
        const LONGLONG from = c.prevSwitchUs ? c.prevSwitchUs : now;
        const LONGLONG until = from + p * 900000 / e->rate;
        while (queryMicroseconds() < until) KeStallExecutionProcessor(10);
        now = queryMicroseconds();
    }
    client->switchPosition = s + p;
    InterlockedExchange64(reinterpret_cast<volatile LONGLONG*>(&status->SwitchPosition), s);
    InterlockedExchange64(reinterpret_cast<volatile LONGLONG*>(&status->SwitchTime), now);
    if (client->periodEvent) KeSetEvent(client->periodEvent, kStreamEventBoost, false);
    if (c.switches >= 2) {
        const LONGLONG interval = now - c.prevSwitchUs;
        const LONGLONG limit =
            (LONGLONG(std::max<ULONG>(e->rate / 1000, static_cast<ULONG>(p))) + e->outOffsetFrames) * 1000000 / e->rate;
        if (interval > limit || interval < 0) {
            CountStreamEvent(ext, 9, false);
            InterlockedExchange(&ext->counters[10], static_cast<LONG>(interval));
        }
    }
    c.prevSwitchUs = now;
    ++c.switches;
    c.handshakeSeen = false;
    c.releaseRestartUs = now;
}

// The adaptive timer's next due time (100-ns units, negative relative).
void adaptiveTimer(Cycle& c, LowLatencyClient* client, bool switched, bool running) {
    StreamEngine* e = c.e;
    const LONGLONG resolution = c.grantedResolution;
    const LONGLONG requestPeriod = LONGLONG(e->framesPerRequest) * 10000;
    if (running) {
        LONGLONG base;
        if (c.workCycles > 2) {
            base = (client->inputWritePosition - client->switchPosition - LONGLONG(client->period)) * 10000000 /
                   LONGLONG(e->rate);
        } else {
            const LONGLONG frames = LONGLONG(e->startFrame) + e->ext->streamParams.FirstPacketLatency +
                                    e->framesPerRequest - LONGLONG(busFrame(c));
            base = -frames * 10000;
        }
        if ((e->flags & kBfTimerEarlyWithoutSwitch) && !switched) {
            base += resolution;
        } else if (e->flags & kBfTimerBiasUnlimited) {
            if (e->statusInterrupt)
                base -= resolution;
            else if (e->flags & kBfMarkerMode)
                base += resolution;
            else
                base -= requestPeriod + 2500;
        } else {
            base += 2500;
        }
        if (!(e->flags & kBfTimerBiasUnlimited) && base < -requestPeriod) base = -requestPeriod;
        c.dueTime = std::min<LONGLONG>(base, -(resolution + 1));
    }
    if (c.dueTime < 0) {
        EXT_SET_PARAMETERS params;
        ExInitializeSetTimerParameters(&params);
        params.NoWakeTolerance = kTimerNoWakeTolerance;
        ExSetTimer(c.timer, c.dueTime, 0, &params);
        c.armedMs = static_cast<ULONG>(-c.dueTime / 10000);
    } else {
        KeSetEvent(&e->wakeEvent, 0, false);
    }
}

// One cycle; false when the thread is to end (a recovery was requested).
bool runCycle(Cycle& c, Wake woke) {
    StreamEngine* e = c.e;
    DEVEXT* ext = c.ext;
    KIRQL old;
    KeAcquireSpinLock(&e->transferLock, &old);
    const LONG state = e->state;
    KeReleaseSpinLock(&e->transferLock, old);
    const bool packetWork = (e->flags & kBfMarkerMode) || e->lastInputRequest == e->lastOutputBuilt;
    const LONGLONG now = nowUs();
    ++c.cycles;

    LowLatencyClient* client = ext->lowLatencyClient;
    const bool running = client && client->running && client->status;
    // Overdue input seen by the thread.
    if (running && c.switches >= 2 && e->lastInputUs) {
        const LONGLONG limit = LONGLONG(e->framesPerRequest) * 2000 - 500;
        if (now - e->lastInputUs > limit) countWithExcess(ext, 4, now - e->lastInputUs - limit);
    }
    frameGap(c, busFrame(c), now);

    // What the host has processed since the previous cycle.
    if (running) {
        zkusb::ZKUSB_STATUS_BLOCK* status = client->status;
        const LONG done = InterlockedExchange(reinterpret_cast<volatile LONG*>(&status->SwitchCount), 0);
        e->hostProcessed += uint64_t(done > 0 ? done : 0) * client->period;
        const ULONG handshake = status->Handshake;
        const bool readyAndProcessing = (handshake & 3) == 3;
        c.hostLimit = e->hostProcessed + client->period * (readyAndProcessing ? 2 : 1);
        if (readyAndProcessing && !c.handshakeSeen && c.switches) {
            c.handshakeSeen = true;
            const LONGLONG limit = LONGLONG(client->period) * 1000000 / e->rate + kHandshakeSlackUs;
            if (now - c.prevSwitchUs > limit) countWithExcess(ext, 6, now - c.prevSwitchUs - limit);
        }
    }
    // The client's input starts behind the primed output, so that the output leads it by the
    // lead the priming counts from the input counter: started in the cycle that primes, the
    // input released before the priming would add to the lead.
    bool active = clientActive(c, client, state) && (c.primed || e->requests < 2);
    c.listEndsAtValue = false;
    if (e->statusInterrupt && e->headerMode && (e->flags & kBfMarkerMode)) {
        // Without reads the value never changes and would hold the client for good: recover
        // as after a stall, which starts new reads.
        if (StatusInterruptEnded(e) && (state & 12) == 12) {
            RequestStreamRecovery(ext, e);
            return false;
        }
        const ULONG value = e->statusValue;
        active = c.hold.Step(active, value, &c.listEndsAtValue);
        c.listEndValue = value;
    }

    ULONG released = 0;
    if (packetWork) {
        ++c.workCycles;
        KeAcquireSpinLock(&e->positionLock, &old);
        const uint64_t completed = e->completedInputPackets;
        KeReleaseSpinLock(&e->positionLock, old);
        const ULONG ppr = e->inPacketsPerRequest;
        const ULONG frame = c.prevFrame;
        if ((e->flags & kBfReleaseAllInput) || c.shortPeriod) {
            c.releaseLimit = completed;
        } else if (completed != c.prevCompleted) {
            c.releaseLimit = completed > ppr ? completed - ppr : 0;
            c.prevCompleted = completed;
            c.releaseRestartUs = now;
            c.releaseFrame = frame;
        } else if (e->flags & kBfInputPacedByTime) {
            const LONGLONG grown = LONGLONG(completed) + LONGLONG(e->packetsPerFrame) * ((now - c.releaseRestartUs) / 1000) - ppr;
            c.releaseLimit = static_cast<uint64_t>(std::clamp<LONGLONG>(grown, 0, LONGLONG(completed)));
        } else {
            const ULONG advanced = frame - c.releaseFrame;
            c.releaseFrame = frame;
            const uint64_t room = completed > c.releaseLimit ? completed - c.releaseLimit : 0;
            c.releaseLimit += std::min<uint64_t>(uint64_t(e->packetsPerFrame) * advanced, room);
        }
        released = releaseInput(c, client, active, state, now);
        e->inputFramesReleased += released;
        prepareOutput(c, client, active, state, released);

        // Output reserve against the input released.
        if (client && client->status && c.primed &&
            OutputReserveShort(c.outputCounter, c.inputCounter, e->outPacketsPerRequest, e->inOffsetPackets,
                               e->outOffsetPackets, e->requests)) {
            InterlockedIncrement(&ext->totalErrors);
            CountStreamEvent(ext, 8, false);
            RaiseClientFlags(ext, zkusb::kFlagOverload);
        }
    }

    // Stall: no input released for longer than the requests in flight can cover.
    const LONGLONG stallUs =
        (LONGLONG(e->framesPerRequest) * e->requests + ext->streamParams.FirstPacketLatency) * 1000;
    if (released) {
        c.stallReferenceUs = now;
    } else if (now - c.stallReferenceUs > stallUs && (state & 12) == 12) {
        RequestStreamRecovery(ext, e);
        return false;
    } else if ((state & 12) != 12) {
        c.stallReferenceUs = now;
    }

    bool switched = false;
    if (active && (!(e->flags & kBfSwitchOnTimerOnly) || woke == kWokeTimer || woke == kWokeTimeout)) {
        const ULONG before = c.switches;
        bufferSwitch(c, client, nowUs());
        switched = c.switches != before;
    }
    if (e->flags & kBfAdaptiveTimer) adaptiveTimer(c, client, switched, running && packetWork);
    c.prevCycleUs = now;
    return true;
}

void threadMain(StreamEngine* e) {
    DEVEXT* ext = e->ext;
    Cycle c{};
    c.e = e;
    c.ext = ext;
    c.stallReferenceUs = nowUs();
    c.inList = static_cast<UCHAR*>(ExAllocatePoolZero(NonPagedPoolNx, kWorkListBytes, kPoolTag));
    c.outList = static_cast<UCHAR*>(ExAllocatePoolZero(NonPagedPoolNx, kWorkListBytes, kPoolTag));
    bool ok = c.inList && c.outList;
    if (ok) {
        c.inRun.spans = reinterpret_cast<PacketSpan*>(c.inList);
        c.inMarks = reinterpret_cast<InputMark*>(c.inList + kRunPackets * sizeof(PacketSpan));
        c.outRun.spans = reinterpret_cast<PacketSpan*>(c.outList);
        c.outMixes = reinterpret_cast<PacketSpan*>(c.outList + kRunPackets * sizeof(PacketSpan));
    }
    c.grantedResolution = ExSetTimerResolution(kStreamTimerResolution, true);
    if (LowLatencyClient* client = ext->lowLatencyClient; client && e->rate)
        c.shortPeriod = LONGLONG(client->period) * 10000000 / e->rate < 2 * LONGLONG(c.grantedResolution);
    if (ok) ok = queryBusInterface(ext, &c.bus);
    if (ok) {
        c.timer = ExAllocateTimer(nullptr, nullptr, EX_TIMER_HIGH_RESOLUTION);
        ok = c.timer != nullptr;
    }
    if (ok && (e->flags & kBfMarkerMode) && ext->config && ext->config->walk.captureStatus)
        StartStatusInterrupt(ext, e, ext->config->walk.captureStatusInterface, ext->config->walk.captureStatusEndpoint);
    c.hold.previous = e->statusValue;
    if (ok) {
        PVOID objects[4] = {&e->stopEvent, &e->wakeEvent, c.timer, nullptr};
        ULONG count = 3;
        LowLatencyClient* client = ext->lowLatencyClient;
        if ((e->flags & kBfWaitOutputReady) && client && client->outputReadyEvent)
            objects[count++] = client->outputReadyEvent;
        KeSetEvent(&e->readyEvent, 0, false);
        PVOID start[2] = {&e->goEvent, &e->stopEvent};
        const NTSTATUS go = KeWaitForMultipleObjects(2, start, WaitAny, Executive, KernelMode, false, nullptr, nullptr);
        if (go == STATUS_WAIT_0 && !e->stop) {
            EXT_SET_PARAMETERS params;
            ExInitializeSetTimerParameters(&params);
            params.NoWakeTolerance = kTimerNoWakeTolerance;
            const LONGLONG period = (e->flags & kBfAdaptiveTimer) ? 0 : kTimerPeriod;
            c.dueTime = -LONGLONG(e->framesPerRequest) * 10000;
            c.armedMs = e->framesPerRequest;
            ExSetTimer(c.timer, c.dueTime, period, &params);
            LARGE_INTEGER timeout = relativeMs(kStreamWaitTimeoutMs);
            for (;;) {
                const NTSTATUS w =
                    KeWaitForMultipleObjects(count, objects, WaitAny, Executive, KernelMode, false, &timeout, nullptr);
                if (w == STATUS_WAIT_0 || e->stop) break;
                Wake woke;
                if (w == STATUS_TIMEOUT)
                    woke = kWokeTimeout;
                else if (w == STATUS_WAIT_0 + 1)
                    woke = kWokeEvent;
                else if (w == STATUS_WAIT_0 + 2)
                    woke = kWokeTimer;
                else if (w == STATUS_WAIT_0 + 3)
                    woke = kWokeOutputReady;
                else
                    break;
                if (!runCycle(c, woke)) break;
            }
        }
    } else {
        InterlockedExchange(&e->threadFailed, 1);
    }
    if (c.timer) ExDeleteTimer(c.timer, true, true, nullptr);
    if (c.bus.InterfaceDereference) c.bus.InterfaceDereference(c.bus.BusContext);
    if (c.inList) ExFreePoolWithTag(c.inList, kPoolTag);
    if (c.outList) ExFreePoolWithTag(c.outList, kPoolTag);
    StopStatusInterrupt(e);
    ExSetTimerResolution(kStreamTimerResolution, false);
}

}  // namespace

UCHAR deviceChannel(const DEVEXT* ext, bool input, ULONG c) {
    const ConfigState* s = ext->config;
    if (!s || c >= kMaxChannels) return 0xFF;
    return input ? s->inVisible[c] : s->outVisible[c];
}

void notifyWave(PortNameBlock* wave, ULONG frames) {
    if (!wave || !(wave->capture.running || wave->render.running)) return;
    wave->notifyFrames += frames;
    if (wave->notifyInterval && wave->notifyFrames >= wave->notifyInterval) {
        wave->notifyFrames %= wave->notifyInterval;
        if (wave->notify) wave->notify(wave);
    }
}

void StreamEngineThread(PVOID engine) { threadMain(static_cast<StreamEngine*>(engine)); }

}  // namespace xh::driver
