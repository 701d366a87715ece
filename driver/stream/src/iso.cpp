// Isochronous requests: the URB of each trip (start frame, packets, output packet sizes, DoP
// markers) and the completion handlers that check, count and record what came back. All of
// it runs at DISPATCH_LEVEL in completion context.
#include <algorithm>
#include <cstring>

#include "driver/config/configure.h"
#include "driver/stream/format_modes.h"
#include "driver/stream/packet_sizing.h"
#include "driver/stream/sample_copy.h"
#include "driver/stream/stream_engine.h"

namespace xh::driver {

namespace {

// In header mode this many bytes of each packet are not sample data: HeaderPacketLength expects
// two words before the data and one after it.
constexpr ULONG kHeaderBytes = 12;

// Compares the whole state word instead of testing one bit, so ASAP scheduling ends once a further
// state bit is set. From then on the start frames counted in nextFrame decide.
bool asap(const StreamEngine* e) { return e->state == kStateRunning && !(e->flags & kBfNoAsap); }

// The start frame of the next trip of a kind; the trip after it follows on from it, so the
// one-shot offset moves every later trip too.
ULONG takeStartFrame(StreamEngine* e, ULONG kind, ULONG framesCovered) {
    // With nextFrame 100, an offset of 2 and 4 frames covered, this trip starts at 102 and the
    // next at 106. The offset is then 0, so the one after that starts at 110.
    const ULONG frame = e->nextFrame[kind] + e->frameOffset[kind];
    e->frameOffset[kind] = 0;
    e->nextFrame[kind] = frame + framesCovered;
    return frame;
}

// Fills all of the URB except the packet array, which the builders write. Each call uses up a
// start frame and a trip number, so a builder calls it once per trip.
void fillIsoHeader(StreamEngine* e, TransferContext* c, ULONG kind, ULONG packets, ULONG bytes, ULONG framesCovered) {
    URB_ISOCH_TRANSFER& u = c->urb->UrbIsochronousTransfer;
    u.Hdr.Length = static_cast<USHORT>(GET_ISO_URB_SIZE(packets));
    u.Hdr.Function = URB_FUNCTION_ISOCH_TRANSFER;
    u.Hdr.Status = USBD_STATUS_SUCCESS;
    u.PipeHandle = e->pipes[kind];
    u.TransferFlags = (kind == kKindOutput ? 0 : USBD_TRANSFER_DIRECTION_IN) | (asap(e) ? USBD_START_ISO_TRANSFER_ASAP : 0);
    u.TransferBuffer = nullptr;
    u.TransferBufferMDL = c->mdl;
    u.TransferBufferLength = bytes;
    u.NumberOfPackets = packets;
    u.ErrorCount = 0;
    u.StartFrame = takeStartFrame(e, kind, framesCovered);
    c->trip = e->trips[kind]++;
}

// A zero `then` means there was no earlier completion; the gap is then 0, so the first completion
// never counts as late.
LONGLONG sinceUs(LONGLONG then, LONGLONG now) { return then ? now - then : 0; }

// A completion later than two request periods: overload, totals; slot 12 with the excess in
// slot 13 unless `ownSlot` is false.
void lateCheck(StreamEngine* e, LONGLONG* last, bool ownSlot) {
    DEVEXT* ext = e->ext;
    const LONGLONG now = queryMicroseconds();
    // Bus frames last 1 ms, so two periods are framesPerRequest * 2000 microseconds, less a margin
    // of 500. With 4 frames per request a gap above 7500 is late.
    const LONGLONG limit = LONGLONG(e->framesPerRequest) * 2000 - 500;
    const LONGLONG gap = sinceUs(*last, now);
    if (gap > limit) {
        RaiseClientFlags(ext, zkusb::kFlagOverload);
        CountStreamEvent(ext, ownSlot ? 12 : kTotalsOnly, true);
        if (ownSlot) InterlockedExchange(&ext->counters[13], static_cast<LONG>(gap - limit));
    }
    *last = now;
}

// Per-second rate measurement: after each packets-per-second packets the measured rate.
void measure(StreamEngine* e, ULONG bytes, ULONG frameBytes, ULONG* packets, uint64_t* total, ULONG* rate) {
    *total += bytes;
    // With 8000 packets per second, each of 6 frames of 8 bytes, 384000 bytes / 8 gives a rate of
    // 48000. The rate changes only when such a run is full, and packets with an error are not
    // passed in.
    if (++*packets >= e->packetsPerSecond) {
        *rate = frameBytes ? static_cast<ULONG>(*total / frameBytes) : 0;
        *packets = 0;
        *total = 0;
    }
}

// Reads bytewise, so the address needs no alignment. The top byte is made unsigned first, because
// shifting 0x80 or more by 24 would run into the sign of an int.
uint32_t read32(const UCHAR* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

}  // namespace

// On entry the context's trip is still that of its previous pass, since fillIsoHeader assigns the
// new one. The test for the first trip therefore has to come before the header is filled, and
// `completions` tells a context that has come back from one not yet sent.
void BuildIsoInputUrb(DEVEXT*, TransferContext* c) {
    StreamEngine* e = c->engine;
    const ULONG packets = e->inPacketsPerRequest;
    // In marker mode the thread reads from the second request on: the first one's packets
    // are never taken, so its slots are marked again before the context goes round.
    if ((e->flags & kBfMarkerMode) && c->trip == 0 && c->completions) MarkInputRequest(e, c, true);
    // fillIsoHeader moves the next start frame, the one-shot offset and the trip count of this
    // kind, hence the lock.
    KIRQL old;
    KeAcquireSpinLock(&e->transferLock, &old);
    fillIsoHeader(e, c, kKindInput, packets, packets * c->slotBytes, packets / e->packetsPerFrame);
    KeReleaseSpinLock(&e->transferLock, old);
    URB_ISOCH_TRANSFER& u = c->urb->UrbIsochronousTransfer;
    for (ULONG k = 0; k < packets; ++k) {
        // Slots have a fixed distance, so packet k is found at k * slotBytes however short its
        // predecessors were. Length starts at 0 and is set to the received size by the USB stack.
        u.IsoPacket[k].Offset = k * c->slotBytes;
        u.IsoPacket[k].Length = 0;
        u.IsoPacket[k].Status = USBD_STATUS_SUCCESS;
    }
}

void BuildFeedbackUrb(DEVEXT*, TransferContext* c) {
    StreamEngine* e = c->engine;
    // OnFeedbackCompleted reads four bytes of every packet, so a slot is never smaller than that.
    const ULONG maxPacket = std::max<ULONG>(e->pipeMaxPacket[kKindFeedback], 4);
    ULONG packets = e->feedbackPackets;
    ULONG packetBytes = maxPacket;
    if (packets == 0) {
        packets = 1;
        // Without a packet count the trip is one packet as large as the pipe can transfer, bounded
        // by the context's buffer.
        packetBytes = std::min<ULONG>(std::max<ULONG>(e->pipeMaxTransfer[kKindFeedback], 4), c->bufferLength);
    }
    KIRQL old;
    KeAcquireSpinLock(&e->transferLock, &old);
    // A feedback trip covers the same frames as an output request, whatever its packet count.
    fillIsoHeader(e, c, kKindFeedback, packets, packets * packetBytes, e->framesPerRequest);
    KeReleaseSpinLock(&e->transferLock, old);
    URB_ISOCH_TRANSFER& u = c->urb->UrbIsochronousTransfer;
    for (ULONG k = 0; k < packets; ++k) {
        u.IsoPacket[k].Offset = k * packetBytes;
        u.IsoPacket[k].Length = 0;
        u.IsoPacket[k].Status = USBD_STATUS_SUCCESS;
        // A packet may bring fewer than four bytes. Clearing them first makes a 3-byte value read
        // with a zero top byte and an empty packet read as 0, not as the value of an earlier trip.
        std::memset(c->buffer + k * packetBytes, 0, 4);
    }
}

// Sizes the packets from feedback or input where there is a usable count, else from the nominal
// rate. It then lays them back to back, books the frames as issued and fills the buffer with
// silence.
void BuildIsoOutputUrb(DEVEXT*, TransferContext* c) {
    StreamEngine* e = c->engine;
    const ULONG packets = e->outPacketsPerRequest;
    const bool inputNotStarted = (e->state & (kStateInputSeen | kStateOutputSeen)) !=
                                     (kStateInputSeen | kStateOutputSeen) &&
                                 !e->feedbackStarted;
    int64_t wanted = 0;
    TransferContext* source = nullptr;
    if (e->flags & kBfImplicitFeedback) {
        // The context before this one in the ring: with 4 requests, index 0 looks at 3.
        const ULONG prev = (c->index + e->requests - 1) % e->requests;
        TransferContext* fb = e->contexts[kKindFeedback][prev];
        TransferContext* in = e->contexts[kKindInput][prev];
        if (fb && fb->frames) {
            source = fb;
        } else if (in && in->frames) {
            source = in;
        }
        if (source) {
            wanted = source->frames;
            // Taking the count clears it, so one completion sizes only one output request.
            source->frames = 0;
        }
    } else if (inputNotStarted || e->inputBytes != e->inputBytesSeenByBuilder) {
        // A deficit is computed only if input bytes have arrived since the last build; otherwise
        // `wanted` stays 0 and nominal sizing follows. The deficit is the frames received, or the
        // feedback total plus one more request's worth, minus the frames already issued.
        e->inputBytesSeenByBuilder = e->inputBytes;
        if (e->pipes[kKindFeedback] && e->feedbackStarted)
            wanted = int64_t(e->feedbackFramesTotal) + e->lastFeedback - int64_t(e->outputFramesIssued);
        else
            wanted = int64_t(e->inputFrames) - int64_t(e->outputFramesIssued);
    }

    ULONG* frames = c->packetLengths;
    OutputSizing sizing{e->accumulator, e->correction, e->carry};
    // Fewer wanted frames than packets means no usable count, as when no source was found above,
    // so the nominal rate takes over.
    if (inputNotStarted || c->discard > 0 || wanted < int64_t(packets)) {
        const int32_t remainder =
            NominalRemainder(e->rate, inputNotStarted ? 0 : e->measuredInputRate, e->packetsPerSecond, e->nominalFrames);
        SizeNominal(sizing, remainder, e->packetsPerSecond, e->nominalFrames, packets, frames);
    } else {
        // No packet goes more than one frame above nominal, nor above what the pipe's packet
        // holds. SizeFromFeedback keeps the excess in `carry` for later requests.
        SizeFromFeedback(sizing, wanted, packets, std::min(e->outMaxFramesPerPacket, e->nominalFrames + 1), frames);
    }
    e->accumulator = sizing.accumulator;
    e->correction = sizing.correction;
    e->carry = sizing.carry;

    URB_ISOCH_TRANSFER& u = c->urb->UrbIsochronousTransfer;
    ULONG total = 0;
    for (ULONG k = 0; k < packets; ++k) {
        ULONG bytes = frames[k] * e->outFrameBytes;
        // A packet that would pass the transfer limit goes out empty. Its frames are not counted
        // as issued either, because c->frames comes from the bytes really laid out.
        if (total + bytes > e->outMaxTransfer) bytes = 0;
        u.IsoPacket[k].Offset = total;
        u.IsoPacket[k].Length = bytes;
        u.IsoPacket[k].Status = USBD_STATUS_SUCCESS;
        c->fromClient[k] = 0;
        total += bytes;
    }
    c->frames = e->outFrameBytes ? total / e->outFrameBytes : 0;
    // The source's next completion compares its own frames with this promise and puts the
    // difference in `carry`: 44 promised and 45 received adds 1.
    if (source) source->promisedFrames = c->frames;
    e->outputBytes += total;
    e->outputFramesIssued += c->frames;
    // Counts on below zero with every build, so users test for above zero or not, never for
    // equality.
    --c->discard;

    // Every frame starts silent; DSD over PCM slots get the frame's marker, which the streaming
    // thread keeps when it writes the DSD bytes.
    SampleLayout silent{};
    silent.formatMode = e->formatMode;
    silent.subslot = e->subslot;
    silent.frameBytes = e->outFrameBytes;
    // The packets lie without gaps, so one run of c->frames frames covers them all. The returned
    // phase goes into the next request, which keeps the markers alternating across the boundary:
    // 45 frames from phase 0 end at phase 1.
    e->dopPhase = static_cast<UCHAR>(WriteSilentFrames(silent, c->buffer, c->frames, e->dopPhase));
    fillIsoHeader(e, c, kKindOutput, packets, total, packets / e->packetsPerFrame);
    InterlockedExchange(&e->lastOutputBuilt, static_cast<LONG>(c->index));
}

// Packet errors are only counted and leave the result alone; a failed URB or a wrong packet size
// fails the request. A failed request returns before the position and the frame totals move.
NTSTATUS OnIsoInputCompleted(TransferContext* c) {
    StreamEngine* e = c->engine;
    DEVEXT* ext = e->ext;
    lateCheck(e, &e->lastInputUs, true);
    URB_ISOCH_TRANSFER& u = c->urb->UrbIsochronousTransfer;
    NTSTATUS result = STATUS_SUCCESS;
    if (!USBD_SUCCESS(u.Hdr.Status)) {
        CountStreamEvent(ext, kTotalsOnly, true);
        result = STATUS_UNSUCCESSFUL;
    }
    const bool discarding = c->discard > 0;
    bool bad = false;
    ULONG dataBytes = 0, frames = 0;
    for (ULONG k = 0; k < u.NumberOfPackets; ++k) {
        const USBD_ISO_PACKET_DESCRIPTOR& p = u.IsoPacket[k];
        // Cleared first, so a packet skipped for an error is left with length 0.
        c->packetLengths[k] = 0;
        if (USBD_ERROR(p.Status)) {
            bad = true;
            InterlockedIncrement(&ext->packetErrors);
            CountStreamEvent(ext, 16, true);
            InterlockedExchange(&ext->counters[19], p.Status);
            InterlockedExchange(&ext->counters[20], static_cast<LONG>(e->lastHeaderWord));
            RaiseClientFlags(ext, zkusb::kFlagOverload);
            if (p.Status == USBD_STATUS_XACT_ERROR || p.Status == USBD_STATUS_ISO_TD_ERROR) {
                CountStreamEvent(ext, p.Status == USBD_STATUS_XACT_ERROR ? 17 : 18, false);
                InterlockedOr(reinterpret_cast<volatile LONG*>(&ext->errorFlags), 2);
            }
            if (p.Status == USBD_STATUS_DEV_NOT_RESPONDING) InterlockedIncrement(&e->notResponding);
            continue;
        }
        ULONG length = p.Length;
        if (e->headerMode) {
            // A packet with nothing beyond the header bytes counts as empty.
            if (length < kHeaderBytes + 1) {
                length = 0;
            } else {
                e->lastHeaderWord = read32(c->buffer + p.Offset);
                length -= kHeaderBytes;
            }
        }
        c->bytes += length;
        // The size check is off while requests are being discarded. A wrong size does not end the
        // loop, so the lengths and totals of the remaining packets are still recorded.
        if (!discarding && !InputPacketSizeValid(length, e->inFrameBytes, e->nominalFrames)) {
            CountStreamEvent(ext, 3, false);
            result = STATUS_UNSUCCESSFUL;
        }
        measure(e, length, e->inFrameBytes, &e->inMeasurePackets, &e->inMeasureBytes, &e->measuredInputRate);
        c->packetLengths[k] = length;
        dataBytes += length;
        frames += e->inFrameBytes ? length / e->inFrameBytes : 0;
    }
    if (USBD_SUCCESS(u.Hdr.Status) && dataBytes == 0 && !discarding) InterlockedIncrement(&e->notResponding);
    // Contexts should complete in ring order. With 8 packets per request, 4 requests and 72
    // packets done, 9 requests came before, so index 1 is due. This has to be read before the
    // packets of this request are added.
    const ULONG completedBefore = static_cast<ULONG>(e->completedInputPackets / e->inPacketsPerRequest);
    if (completedBefore % e->requests != c->index) InterlockedIncrement(&e->notResponding);
    if (!NT_SUCCESS(result)) return result;

    KIRQL old;
    KeAcquireSpinLock(&e->positionLock, &old);
    // Packet count and request index change under one lock, so a reader holding it sees a matching
    // pair.
    e->completedInputPackets += u.NumberOfPackets;
    e->lastInputRequest = static_cast<LONG>(c->index);
    KeReleaseSpinLock(&e->positionLock, old);

    const bool firstCompletion = c->completions == 0;
    KeAcquireSpinLock(&e->transferLock, &old);
    e->inputFrames += frames;
    bool endHere = false;
    if (!(e->state & kStateInputSeen)) {
        if (bad) {
            // The first request without packet errors marks the input as seen. If it is bad, or
            // the output was seen before it, the request ends here and adds nothing to inputBytes.
            endHere = true;
        } else {
            InterlockedOr(&e->state, kStateInputSeen);
            if (e->state & kStateOutputSeen) endHere = true;
        }
    } else if (frames < u.NumberOfPackets && e->holdToPacketCount) {
        result = STATUS_UNSUCCESSFUL;
        endHere = true;
    }
    if (!endHere && !discarding) {
        InterlockedOr(&e->state, kStateInputValid);
        e->inputBytes += dataBytes;
        // After a packet error the frame count is too small, so it is not offered to the output
        // builder as a size.
        if (!bad) c->frames = frames;
        if (c->promisedFrames) {
            e->carry += static_cast<LONG>(frames) - static_cast<LONG>(c->promisedFrames);
            c->promisedFrames = 0;
        }
    }
    if (discarding) --c->discard;
    KeReleaseSpinLock(&e->transferLock, old);

    if ((e->flags & kBfWakeOnInput) || e->wakeOnEveryInput || firstCompletion) KeSetEvent(&e->wakeEvent, 0, false);
    return result;
}

NTSTATUS OnIsoOutputCompleted(TransferContext* c) {
    StreamEngine* e = c->engine;
    DEVEXT* ext = e->ext;
    lateCheck(e, &e->lastOutputUs, true);
    URB_ISOCH_TRANSFER& u = c->urb->UrbIsochronousTransfer;
    LowLatencyClient* client = ext->lowLatencyClient;
    NTSTATUS result = STATUS_SUCCESS;
    ULONG frames = 0;
    for (ULONG k = 0; k < u.NumberOfPackets; ++k) {
        const USBD_ISO_PACKET_DESCRIPTOR& p = u.IsoPacket[k];
        if (USBD_ERROR(p.Status)) {
            // An overrun on output is counted with the signs of a device that no longer responds.
            // The loop goes on, so the remaining packets still reach the byte and rate totals.
            if (p.Status == USBD_STATUS_DATA_OVERRUN) InterlockedIncrement(&e->notResponding);
            result = STATUS_UNSUCCESSFUL;
            continue;
        }
        c->bytes += p.Length;
        if (!e->outFrameBytes || p.Length % e->outFrameBytes) {
            result = STATUS_UNSUCCESSFUL;
            continue;
        }
        const ULONG f = p.Length / e->outFrameBytes;
        frames += f;
        // The client's position moves only for packets flagged as filled from it; the builder
        // clears these flags for each trip.
        if (c->fromClient[k] && client && client->status)
            InterlockedExchangeAdd64(reinterpret_cast<volatile LONGLONG*>(&client->status->OutputPosition), f);
        measure(e, p.Length, e->outFrameBytes, &e->outMeasurePackets, &e->outMeasureBytes, &e->measuredOutputRate);
    }
    // A failed request advances neither the completed frames nor the packet position and does not
    // mark the output as seen.
    if (!NT_SUCCESS(result)) return result;
    KIRQL old;
    KeAcquireSpinLock(&e->transferLock, &old);
    e->completedOutputFrames += frames;
    InterlockedOr(&e->state, kStateOutputSeen);
    KeReleaseSpinLock(&e->transferLock, old);
    if (c->discard <= 0) {
        KeAcquireSpinLock(&e->positionLock, &old);
        e->completedOutputPackets += u.NumberOfPackets;
        KeReleaseSpinLock(&e->positionLock, old);
    }
    return result;
}

NTSTATUS OnFeedbackCompleted(TransferContext* c) {
    StreamEngine* e = c->engine;
    DEVEXT* ext = e->ext;
    lateCheck(e, &e->lastFeedbackUs, false);
    URB_ISOCH_TRANSFER& u = c->urb->UrbIsochronousTransfer;
    // Checks all packets before using a value: one error drops the whole trip, and the discard
    // count stays as it is.
    for (ULONG k = 0; k < u.NumberOfPackets; ++k) {
        const USBD_STATUS s = u.IsoPacket[k].Status;
        if (USBD_ERROR(s)) {
            CountStreamEvent(ext, kTotalsOnly, true);
            if (s == USBD_STATUS_DEV_NOT_RESPONDING) InterlockedIncrement(&e->notResponding);
            return STATUS_UNSUCCESSFUL;
        }
    }
    KIRQL old;
    KeAcquireSpinLock(&e->transferLock, &old);
    if (c->discard > 0) {
        --c->discard;
    } else {
        uint64_t sum = 0;
        for (ULONG k = 0; k < u.NumberOfPackets; ++k) {
            const uint32_t v = read32(c->buffer + u.IsoPacket[k].Offset);
            // Feedback starts with the first trip whose first packet is not zero and then stays
            // on; until then the values are ignored.
            if (k == 0 && v) e->feedbackStarted = true;
            if (e->feedbackStarted) sum += v;
        }
        if (e->feedbackStarted) {
            const ULONG shift = e->feedbackExponent ? e->feedbackExponent - 1 : 0;
            // Values are 16.16 frames per packet interval, and the shift weights each by the
            // 2^(exponent - 1) intervals it stands for. The fraction is kept: with no shift, a
            // value of 0x58000 gives 5 frames and leaves 0x8000, and the same value next time
            // gives 6.
            const uint64_t acc = uint64_t(e->feedbackFraction) + (sum << shift);
            e->lastFeedback = static_cast<ULONG>(acc >> 16);
            e->feedbackFramesTotal += e->lastFeedback;
            e->feedbackFraction = static_cast<ULONG>(acc & 0xFFFF);
            if (e->flags & kBfFeedbackAsFrames) c->frames = e->lastFeedback;
        }
        if (c->promisedFrames) {
            e->carry += static_cast<LONG>(e->lastFeedback) - static_cast<LONG>(c->promisedFrames);
            c->promisedFrames = 0;
        }
    }
    KeReleaseSpinLock(&e->transferLock, old);
    return STATUS_SUCCESS;
}

}  // namespace xh::driver
