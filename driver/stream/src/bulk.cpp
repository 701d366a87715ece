// Bulk streaming: input and output travel as bulk transfers of whole blocks. Input
// completions move the data and let one output request go each; the bulk thread sends the
// outputs (or, with the client pacing them, packs blocks ahead), and the output packer
// switches the client's buffer halves.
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

// Lower bound in microseconds for the completion check and for the output packer's switch check.
// With small requests 1.5 times their length is too tight: 8 frames at 48000 give 250 us, so 600
// applies instead.
constexpr LONGLONG kLateFloorUs = 600;

// Null also while a client is mapped but not running, so the callers treat that like having no
// client: silence goes out and input is not copied to a ring.
LowLatencyClient* runningClient(DEVEXT* ext) {
    LowLatencyClient* client = ext->lowLatencyClient;
    return client && client->running && client->status ? client : nullptr;
}

SampleLayout blockLayout(const StreamEngine* e, const DEVEXT* ext, const LowLatencyClient* client, bool input) {
    SampleLayout l{};
    // Samples cross the bulk endpoints unchanged, DSD over PCM too: the copy takes the DSD
    // modes as the DSD interface (no byte order change either way), and an output that
    // reverses is reversed by the packer (reverseSamples).
    l.formatMode = SlotFormatOf(e->formatMode) == SlotFormat::Dsd ? zkusb::ZkusbFormatDsdInterface : e->formatMode;
    l.dopInOrder = true;
    l.subslot = e->subslot;
    l.frameBytes = input ? e->inStride : e->outStride;
    // The wave paths pass no client. Their ring is described by a WaveLayout of its own, so the
    // fallback width of 4 and the ring length of 0 only fill the fields.
    l.width = client ? client->width : 4;
    l.deviceFormat = ext->useDeviceSampleFormat == 1;
    l.ringFrames = client ? client->ringFrames : 0;
    return l;
}

// Device channels whose samples lie inside a frame.
ULONG deviceChannels(const StreamEngine* e, bool input) {
    // Counts from the frame's own bytes, not from the stride that blockLayout steps by. The copy
    // loops compare mapped channels with this count and drop those outside it.
    return FrameChannelsOf(e->formatMode, input ? e->inFrameBytes : e->outFrameBytes, e->subslot);
}

// Reverses the bytes of device channel `d`'s sample in every frame.
void reverseSamples(const SampleLayout& l, UCHAR* data, ULONG frames, ULONG d) {
    for (ULONG f = 0; f < frames; ++f) {
        UCHAR* s = data + size_t(f) * l.frameBytes + size_t(d) * l.subslot;
        // A 3-byte sample 01 02 03 becomes 03 02 01. A second pass would undo the first, so a
        // channel must be passed at most once for each fill.
        std::reverse(s, s + l.subslot);
    }
}

// Calls `f(data, frames, firstFrame)` for every block of a buffer of `frames` frames.
template <typename F>
void forEachBlock(const StreamEngine* e, UCHAR* buffer, ULONG frames, F f) {
    // The last block may be short: 20 frames in blocks of 8 give calls with 8, 8 and 4 frames at
    // first frames 0, 8 and 16. A framesPerBlock of 0 would loop without end; the callers arrive
    // here with it nonzero.
    for (ULONG done = 0, b = 0; done < frames; done += e->framesPerBlock, ++b)
        f(buffer + size_t(b) * e->blockBytes, std::min(e->framesPerBlock, frames - done), done);
}

// Blocks handed to one sample copy at most.
constexpr ULONG kBlocksPerRun = 32;

// Calls `f(spans, count, firstFrame)` for the blocks of a buffer of `frames` frames, as runs
// of up to kBlocksPerRun blocks.
template <typename F>
void forEachBlockRun(const StreamEngine* e, UCHAR* buffer, ULONG frames, F f) {
    PacketSpan spans[kBlocksPerRun];
    ULONG count = 0, first = 0;
    for (ULONG done = 0, b = 0; done < frames; done += e->framesPerBlock, ++b) {
        // `first` belongs to the run, not to the block, so it is taken when a run opens.
        if (!count) first = done;
        spans[count++] = {buffer + size_t(b) * e->blockBytes, std::min(e->framesPerBlock, frames - done)};
        // Hands over a full run and empties the array before the next block is stored, which keeps
        // `count` inside `spans`. 70 blocks go out as runs of 32, 32 and 6, the last one after the
        // loop.
        if (count == kBlocksPerRun) f(spans, count, first), count = 0;
    }
    if (count) f(spans, count, first);
}

}  // namespace

// `position` is the stream position of the buffer's first frame. Its low bit goes to
// WriteSilentFrames as the phase of the first frame in each block, so a buffer must be given its
// true position for the pattern to continue from the one before.
void SilenceBulkBlocks(const StreamEngine* e, bool input, UCHAR* buffer, size_t bytes, uint64_t position) {
    // Clears everything first, so padding inside a block, a partial block at the end and a buffer
    // without a usable layout all hold zeros.
    std::memset(buffer, 0, bytes);
    SampleLayout l{};
    l.formatMode = e->formatMode;
    l.subslot = e->subslot;
    l.frameBytes = input ? e->inStride : e->outStride;
    if (!e->blockBytes || !l.frameBytes) return;
    // Frames are limited to those that fit in one block, so writing them cannot run into the next
    // block.
    const ULONG perBlock = std::min<ULONG>(e->framesPerBlock, e->blockBytes / l.frameBytes);
    // Position moves on by a block's frames, which matters when that number is odd: with 5 frames
    // a block, a block at position 0 starts on phase 0 and the next, at position 5, on phase 1.
    for (size_t at = 0; at + e->blockBytes <= bytes; at += e->blockBytes, position += e->framesPerBlock)
        WriteSilentFrames(l, buffer + at, perBlock, static_cast<uint32_t>(position & 1));
}

namespace {

// A completion later than the limit since the previous one of its kind: slot 12, the excess
// in slot 13, the overload flag.
void bulkLateCheck(StreamEngine* e, LONGLONG* last, LONGLONG now) {
    DEVEXT* ext = e->ext;
    // One and a half times a request's duration: 512 frames at 48000 give 16000 us. A gap of 20000
    // us then leaves 4000 in slot 13. The rate must not be 0 here.
    const LONGLONG limit = std::max<LONGLONG>(LONGLONG(e->bulkFrames) * 1500000 / e->rate, kLateFloorUs);
    // A zero `*last` means no completion of this kind has been timed yet, so there is no interval
    // to judge.
    if (*last && now - *last > limit) {
        RaiseClientFlags(ext, zkusb::kFlagOverload);
        CountStreamEvent(ext, 12, true);
        InterlockedExchange(&ext->counters[13], static_cast<LONG>(now - *last - limit));
    }
    *last = now;
}

// Slot 9 counts the switches outside their window, while slot 10 is overwritten and so keeps just
// the latest bad interval, in microseconds.
void countSwitchInterval(DEVEXT* ext, LONGLONG interval) {
    CountStreamEvent(ext, 9, false);
    InterlockedExchange(&ext->counters[10], static_cast<LONG>(interval));
    RaiseClientFlags(ext, zkusb::kFlagOverload);
}

// Buffer switch (transfer lock). The output packer's check allows up to 1.5 periods from the
// second switch on; the input's allows 0.5 to 1.5 periods.
void bulkBufferSwitch(StreamEngine* e, LowLatencyClient* client, bool fromInput) {
    DEVEXT* ext = e->ext;
    // With switching disabled nothing moves, switchPosition included, so the same switch is still
    // due when the client enables it.
    if (!client->header->SwitchEnable) return;
    const LONGLONG now = queryMicroseconds();
    // The client is told the position where this switch starts, while switchPosition already moves
    // on to the next. With a period of 256 the published positions run 0, 256, 512, provided it
    // starts at 0.
    const LONGLONG s = client->switchPosition;
    zkusb::ZKUSB_STATUS_BLOCK* status = client->status;
    client->switchPosition = s + client->period;
    InterlockedExchange64(reinterpret_cast<volatile LONGLONG*>(&status->SwitchPosition), s);
    InterlockedExchange64(reinterpret_cast<volatile LONGLONG*>(&status->SwitchTime), now);
    // Clears the old acknowledgement, which takeReadyAllowance compares with SwitchPosition. The
    // status fields are all stored before the event is set, so a client woken by it finds the new
    // switch in place.
    InterlockedExchange64(reinterpret_cast<volatile LONGLONG*>(&status->AckedSwitchPosition), 0);
    e->switchPending = false;
    if (client->periodEvent) KeSetEvent(client->periodEvent, kStreamEventBoost, false);
    // The first switch has no earlier one to measure from, so lastSwitchUs is just recorded.
    if (e->bulkSwitches >= 1) {
        const LONGLONG interval = now - e->lastSwitchUs;
        // For a period of 256 at 48000 the nominal interval is 5333 us; the upper limit is 8000
        // us, and the lower one, used for the input side, is 2666 us.
        const LONGLONG high = LONGLONG(client->period) * 1500000 / e->rate;
        if (fromInput) {
            const LONGLONG low = LONGLONG(client->period) * 500000 / e->rate;
            if (interval > high || interval < low) countSwitchInterval(ext, interval);
        } else if (interval > std::max(high, kLateFloorUs) || interval < 0) {
            countSwitchInterval(ext, interval);
        }
    }
    e->lastSwitchUs = now;
    ++e->bulkSwitches;
}

// The client signalled output ready for the current switch: one period of allowance, the
// handshake cleared and the switch pending (transfer lock).
ULONG takeReadyAllowance(StreamEngine* e) {
    if (!(e->flags & kBfBulkSendOnReady)) return 0;
    LowLatencyClient* client = runningClient(e->ext);
    if (!client) return 0;
    zkusb::ZKUSB_STATUS_BLOCK* status = client->status;
    // Both the ready bit and a matching position are needed, so a signal that answers an earlier
    // switch gives no allowance.
    if (!(status->Handshake & 1) || status->AckedSwitchPosition != status->SwitchPosition) return 0;
    // Clearing the handshake uses the signal up: a second call before the client signals again
    // returns 0. Callers therefore fetch the allowance once and keep the value.
    InterlockedExchange(reinterpret_cast<volatile LONG*>(&status->Handshake), 0);
    // Lets OnBulkInputCompleted make the next switch as soon as the input has covered the period,
    // without waiting for the next output to be packed.
    e->switchPending = true;
    return client->period;
}

// Moves a wave ring's position on by `frames` frames.
void advanceWave(WaveRing& r, ULONG frames) {
    const ULONG frameSize = 2 * r.width;
    // Position is in bytes, with two channels to a frame. From 3800 in a ring of 3840 bytes, 64
    // frames of 2-byte samples add 256 and end at 216. The 64-bit sum cannot overflow before the
    // modulo, and an empty ring avoids a division by 0.
    r.position = r.size ? static_cast<ULONG>((uint64_t(r.position) + uint64_t(frames) * frameSize) % r.size) : 0;
}

// Adds the two wave channels to a packed output buffer. The caller must have written the silence
// and the client's samples already, because the fill starts by clearing the buffer. In formats
// other than PCM it returns early, and the ring's position stands still.
void mixWaveRender(StreamEngine* e, UCHAR* buffer, ULONG frames) {
    DEVEXT* ext = e->ext;
    PortNameBlock* wave = ext->portNames;
    if (!wave || !wave->render.running || e->formatMode != zkusb::ZkusbFormatPcm) return;
    WaveRing& r = wave->render;
    const WaveLayout w{r.width, r.byteOffset, r.size};
    const SampleLayout l = blockLayout(e, ext, nullptr, false);
    const ULONG frameSize = 2 * r.width;
    const ULONG channels = deviceChannels(e, false);
    forEachBlock(e, buffer, frames, [&](UCHAR* data, ULONG n, ULONG first) {
        for (ULONG ch = 0; ch < 2; ++ch)
            if (r.channels[ch] < channels)
                MixWaveIntoOutput(l, w, data, n, r.channels[ch], r.buffer, ch,
                                  r.position / frameSize + first + r.delays[ch]);
    });
    // Moved once after all blocks, since each block works out its ring frame from the unmoved
    // position plus its own first frame.
    advanceWave(r, frames);
    notifyWave(wave, frames);
}

// Capture counterpart of mixWaveRender, skipped while a recovery is pending. It does not notify
// the wave side itself: OnBulkInputCompleted does so after releasing the transfer lock.
void copyWaveCapture(StreamEngine* e, const UCHAR* buffer, ULONG frames) {
    DEVEXT* ext = e->ext;
    PortNameBlock* wave = ext->portNames;
    if (!wave || !wave->capture.running || e->recoveryPending || e->formatMode != zkusb::ZkusbFormatPcm) return;
    WaveRing& r = wave->capture;
    const WaveLayout w{r.width, r.byteOffset, r.size};
    const SampleLayout l = blockLayout(e, ext, nullptr, true);
    const ULONG frameSize = 2 * r.width;
    const ULONG channels = deviceChannels(e, true);
    // The const_cast is needed because forEachBlock takes a writable pointer, shared with the
    // render path.
    forEachBlock(e, const_cast<UCHAR*>(buffer), frames, [&](UCHAR* data, ULONG n, ULONG first) {
        for (ULONG ch = 0; ch < 2; ++ch)
            if (r.channels[ch] < channels)
                CopyInputToWave(l, w, data, n, r.channels[ch], r.buffer, ch,
                                r.position / frameSize + first + r.delays[ch]);
    });
    advanceWave(r, frames);
}

void copyClientInput(StreamEngine* e, LowLatencyClient* client, const UCHAR* buffer, ULONG frames, uint64_t position) {
    DEVEXT* ext = e->ext;
    const SampleLayout l = blockLayout(e, ext, client, true);
    const ULONG channels = deviceChannels(e, true);
    // Each client channel owns one contiguous stretch of the ring. With 512 ring frames of 4 bytes
    // a channel takes 2048 bytes, so channel 3 starts at byte 6144.
    const size_t channelBytes = size_t(client->ringFrames) * client->width;
    // The list and the scratch space belong to the engine, one set for input and one for output,
    // so the transfer lock has to be held while they are in use.
    RingChannel* const list = e->copyChannels[0];
    ULONG count = 0;
    for (ULONG ch = 0; ch < client->inputChannels && ch < kMaxClientChannels; ++ch) {
        const UCHAR d = deviceChannel(ext, true, ch);
        // A client channel mapped to a device channel outside the frame is left out, and its part
        // of the ring keeps what it held.
        if (d < channels) list[count++] = {d, client->inputRing + ch * channelBytes, 0};
    }
    // Runs across the ring's end wrap into its start.
    forEachBlockRun(e, const_cast<UCHAR*>(buffer), frames, [&](const PacketSpan* spans, ULONG n, ULONG first) {
        // Positions are stream positions, not ring offsets, and are set again for each run because
        // `first` changes.
        for (ULONG i = 0; i < count; ++i) list[i].position = position + first;
        CopyInputToRings(l, spans, n, list, count, e->copyScratch[0]);
    });
}

// One request's worth of blocks, packed ahead into the output requests that will carry them
// (client pacing, transfer lock).
void packAhead(StreamEngine* e) {
    DEVEXT* ext = e->ext;
    // How far ahead of framesPacked the block is placed: the configured offset plus one request,
    // rounded down to whole blocks. At 48000 with an offset of 10, 64-frame requests and 8-frame
    // blocks this is 60 + 64 = 124, aligned to 120.
    const uint64_t lead = uint64_t(e->rate) * ext->streamParams.OutBulkOperationOffset / 8000 + e->bulkFrames;
    const uint64_t aligned = lead - lead % e->framesPerBlock;
    for (ULONG b = 0; b < e->bulkFrames / e->framesPerBlock; ++b) {
        const uint64_t at = aligned + e->framesPacked;
        // Request and block both follow from the stream position. With 64-frame requests and
        // 8-frame blocks, position 120 lands in request 1, block 7, and position 128 in request 2,
        // block 0. The modulo walks the contexts in the same circular order as nextOutput.
        TransferContext* c = e->contexts[kKindOutput][(at / e->bulkFrames) % e->requests];
        const ULONG offset = static_cast<ULONG>((at % e->bulkFrames) / e->framesPerBlock) * e->blockBytes;
        if (c && offset + e->blockBytes <= c->bufferLength)
            FillBulkOutputPacket(ext, c->buffer + offset, e->framesPacked, e->framesPerBlock);
        // Advances even when the block was not packed, so framesPacked keeps step with the stream
        // and one call always covers the same number of frames.
        e->framesPacked += e->framesPerBlock;
    }
}

void clientPacedCycle(StreamEngine* e) {
    // The first cycle submits every output request once. Pacing by the client bypasses the input
    // check in SubmitBulkOutput, so they go out without waiting for input.
    if (!e->clientOutputsSent) {
        e->clientOutputsSent = true;
        InterlockedOr(&e->state, kStateOutputSeen);
        for (ULONG i = 0; i < e->requests; ++i) SubmitBulkOutput(e);
    }
    KIRQL old;
    KeAcquireSpinLock(&e->transferLock, &old);
    // Fetched once, before the loop, because fetching clears the handshake. With 512 frames both
    // received and packed and 64-frame requests, nothing is due; an allowance of 256 makes the
    // loop pack four requests, up to 768.
    const uint64_t allowance = takeReadyAllowance(e);
    while (e->bulkInputFrames + allowance >= e->framesPacked + e->bulkFrames) packAhead(e);
    KeReleaseSpinLock(&e->transferLock, old);
}

void inputPacedCycle(StreamEngine* e) {
    if (!e->prerollSent) {
        // The preroll goes before every regular output.
        if (!NT_SUCCESS(SendBulkOutputPreroll(e, e->prerollPackets))) return;
        // Set only after success: if the context was busy, the function has already returned and
        // the next wake tries the preroll again.
        e->prerollSent = true;
    }
    for (;;) {
        KIRQL old;
        KeAcquireSpinLock(&e->transferLock, &old);
        // The thread can also wake without a completion, on its timeout or the client's ready
        // event, so the debt may be 0. One submission is still tried, and SubmitBulkOutput decides
        // whether it is due.
        if (e->outputOwed > 0) --e->outputOwed;
        // The lock must be dropped here because SubmitBulkOutput acquires the same spin lock,
        // which is not recursive.
        KeReleaseSpinLock(&e->transferLock, old);
        // Busy means the ring of requests is full, so trying again at once is pointless; what is
        // still owed waits for the next wake.
        if (SubmitBulkOutput(e) == STATUS_DEVICE_BUSY) break;
        KeAcquireSpinLock(&e->transferLock, &old);
        const bool more = e->outputOwed > 0;
        KeReleaseSpinLock(&e->transferLock, old);
        if (!more) break;
    }
}

// Frames of the whole blocks a completed request carried, counted into its context with
// the bytes.
ULONG countCompleted(const StreamEngine* e, TransferContext* c, const URB_BULK_OR_INTERRUPT_TRANSFER& u) {
    const ULONG frames =
        e->blockBytes ? std::min(u.TransferBufferLength, c->bufferLength) / e->blockBytes * e->framesPerBlock : 0;
    // Only whole blocks count as frames: 1000 bytes in blocks of 384 bytes and 8 frames give 2
    // blocks, 16 frames. The byte total keeps the full 1000.
    c->frames = frames;
    c->bytes += u.TransferBufferLength;
    return frames;
}

}  // namespace

ULONG BulkPrerollPackets(ULONG rate, ULONG outOffset, ULONG framesPerBlock, ULONG packetsPerFrame) {
    if (!framesPerBlock) return 0;
    // Offset converted to frames, then to blocks, rounding down: 48000 * 16 / 8000 = 96 frames, or
    // 12 blocks of 8. The cap is 8 times packetsPerFrame, so with 1 packet per frame the result is
    // 8. A result of 0 means no preroll is sent.
    const uint64_t n = uint64_t(rate) * outOffset / 8000 / framesPerBlock;
    return static_cast<ULONG>(std::min<uint64_t>(n, uint64_t(8) * packetsPerFrame));
}

// Takes the transfer lock itself for the request count, so it must be called without that lock,
// unlike BuildBulkOutputUrb.
void BuildBulkInputUrb(DEVEXT*, TransferContext* c) {
    StreamEngine* e = c->engine;
    // Clamped to the buffer the MDL describes. A device may also send less, which the
    // short-transfer flag accepts; countCompleted then goes by the length that arrived.
    const ULONG bytes = std::min(BulkRequestBytes(e->blockBytes, e->bulkFrames, e->framesPerBlock), c->bufferLength);
    UsbBuildInterruptOrBulkTransferRequest(c->urb, kTransferUrbLength, e->pipes[kKindInput], nullptr, c->mdl, bytes,
                                           USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK, nullptr);
    // Start time that inputHung measures from.
    c->sentUs = queryMicroseconds();
    KIRQL old;
    KeAcquireSpinLock(&e->transferLock, &old);
    ++e->inputRequestsSent;
    KeReleaseSpinLock(&e->transferLock, old);
}

// Expects the transfer lock to be held, as SubmitBulkOutput does: it reads and advances the output
// position and may pack the buffer, which uses shared copy state.
void BuildBulkOutputUrb(DEVEXT* ext, TransferContext* c, ULONG frames) {
    StreamEngine* e = c->engine;
    const ULONG bytes = std::min(BulkRequestBytes(e->blockBytes, frames, e->framesPerBlock), c->bufferLength);
    UsbBuildInterruptOrBulkTransferRequest(c->urb, kTransferUrbLength, e->pipes[kKindOutput], nullptr, c->mdl, bytes, 0,
                                           nullptr);
    // Position of the request's first frame, taken before the total moves on.
    const uint64_t position = e->outputFramesRequested;
    e->outputFramesRequested += frames;
    // With the client pacing the output the thread packs every request after the first.
    if (!(e->flags & kBfBulkPacedByClient) || e->outputRequestsSent == 0) FillBulkOutputPacket(ext, c->buffer, position, frames);
    // Counted after the packing decision, which recognises the first request by a count of 0.
    ++e->outputRequestsSent;
}

NTSTATUS SubmitBulkOutput(StreamEngine* e) {
    DEVEXT* ext = e->ext;
    KIRQL old;
    KeAcquireSpinLock(&e->transferLock, &old);
    const ULONG allowance = takeReadyAllowance(e);
    // Keeps the output at most one request ahead of the input unless the client grants an
    // allowance. With 64-frame requests the first goes at 0 received; the second waits until 64
    // frames are in. Nothing being due is reported as success, so the caller can tell it from a
    // busy context.
    if (!allowance && !(e->flags & kBfBulkPacedByClient) && e->bulkInputFrames < e->outputFramesRequested) {
        KeReleaseSpinLock(&e->transferLock, old);
        return STATUS_SUCCESS;
    }
    TransferContext* c = e->contexts[kKindOutput][e->nextOutput];
    if (!c || c->busy) {
        KeReleaseSpinLock(&e->transferLock, old);
        CountStreamEvent(ext, 8, false);
        return STATUS_DEVICE_BUSY;
    }
    // Claimed under the lock and before nextOutput moves, so two submitters cannot pick the same
    // context.
    InterlockedExchange(&c->busy, 1);
    e->nextOutput = (e->nextOutput + 1) % e->requests;
    BuildBulkOutputUrb(ext, c, e->bulkFrames);
    // Released before sending, because OnBulkOutputCompleted acquires the same lock.
    KeReleaseSpinLock(&e->transferLock, old);
    SendBulkContext(ext, c);
    return STATUS_SUCCESS;
}

// Sends one request of silence ahead of the regular outputs. It leaves outputFramesRequested
// alone, so the first regular output still carries client frame 0.
NTSTATUS SendBulkOutputPreroll(StreamEngine* e, ULONG packets) {
    DEVEXT* ext = e->ext;
    KIRQL old;
    KeAcquireSpinLock(&e->transferLock, &old);
    TransferContext* c = e->contexts[kKindOutput][e->nextOutput];
    if (!c || c->busy) {
        KeReleaseSpinLock(&e->transferLock, old);
        return STATUS_DEVICE_BUSY;
    }
    // Success without using a context: the caller marks the preroll as sent and goes on to regular
    // outputs.
    if (packets == 0) {
        KeReleaseSpinLock(&e->transferLock, old);
        return STATUS_SUCCESS;
    }
    InterlockedExchange(&c->busy, 1);
    e->nextOutput = (e->nextOutput + 1) % e->requests;
    const ULONG bytes = std::min(packets * ULONG(e->pipeMaxPacket[kKindOutput]), c->bufferLength);
    // The preroll plays just before client frame 0.
    const uint64_t prerollFrames = uint64_t(bytes / std::max<ULONG>(e->blockBytes, 1)) * e->framesPerBlock;
    // The starting phase is chosen so that frame 0 follows on an even one. A preroll of 5 frames
    // starts at phase 1 and runs 1 0 1 0 1, and frame 0 continues with 0.
    SilenceBulkBlocks(e, false, c->buffer, bytes, prerollFrames & 1);
    UsbBuildInterruptOrBulkTransferRequest(c->urb, kTransferUrbLength, e->pipes[kKindOutput], nullptr, c->mdl, bytes, 0,
                                           nullptr);
    KeReleaseSpinLock(&e->transferLock, old);
    SendBulkContext(ext, c);
    return STATUS_SUCCESS;
}

void FillBulkOutputPacket(DEVEXT* ext, UCHAR* buffer, uint64_t position, ULONG frames) {
    StreamEngine* e = ext->engine;
    if (!e || !e->framesPerBlock) return;
    // Rounded up, so 20 frames in blocks of 8 silence 3 whole blocks; the buffer must have room
    // for all of them.
    const ULONG blocks = (frames + e->framesPerBlock - 1) / e->framesPerBlock;
    const size_t bytes = size_t(blocks) * e->blockBytes;
    LowLatencyClient* client = runningClient(ext);
    // Silence first, whole blocks: all of it without a client or while a recovery is pending;
    // the slots no client channel feeds, and DSD over PCM's markers, with one.
    SilenceBulkBlocks(e, false, buffer, bytes, position);
    if (client && !e->recoveryPending) {
        const SampleLayout l = blockLayout(e, ext, client, false);
        const ULONG channels = deviceChannels(e, false);
        const size_t channelBytes = size_t(client->ringFrames) * client->width;
        RingChannel* const list = e->copyChannels[1];
        ULONG count = 0;
        // 256 bits, one for each value a UCHAR channel can take: channel 70 is bit 6 of the second
        // word. Two client channels mapped to one device channel set the same bit, so the reversal
        // still happens once.
        uint64_t fed[4] = {};  // device channels written, each reversed once
        for (ULONG ch = 0; ch < client->outputChannels && ch < kMaxClientChannels; ++ch) {
            const UCHAR d = deviceChannel(ext, false, ch);
            if (d >= channels) continue;
            list[count++] = {d, client->outputRing + ch * channelBytes, 0};
            fed[d / 64] |= 1ull << (d % 64);
        }
        forEachBlockRun(e, buffer, frames, [&](const PacketSpan* spans, ULONG n, ULONG first) {
            for (ULONG i = 0; i < count; ++i) list[i].position = position + first;
            CopyRingsToOutput(l, spans, n, list, count, e->copyScratch[1]);
            // Runs after the copy and just on the fed channels; the other slots keep the silence
            // as it was written.
            if (ReversesBulkOutput(e->formatMode))
                for (ULONG b = 0; b < n; ++b)
                    for (ULONG d = 0; d < 256; ++d)
                        if (fed[d / 64] & (1ull << (d % 64))) reverseSamples(l, spans[b].data, spans[b].frames, d);
        });
    }
    // Also runs during a recovery, when the samples were left silent, so the client's read
    // position and buffer switches keep moving.
    if (client) {
        client->outputReadPosition = static_cast<LONGLONG>(position + frames);
        InterlockedExchange64(reinterpret_cast<volatile LONGLONG*>(&client->status->OutputReadPosition),
                              client->outputReadPosition);
        // Due once the input has covered the whole period: with switchPosition 256 and a period of
        // 256, at 512 received frames. It comes after the copy, so the client is not woken to
        // refill a half before this packet has been taken from it.
        if (e->bulkInputFrames >= uint64_t(client->switchPosition) + client->period) bulkBufferSwitch(e, client, false);
    }
    if (!e->recoveryPending) mixWaveRender(e, buffer, frames);
}

NTSTATUS OnBulkInputCompleted(TransferContext* c) {
    StreamEngine* e = c->engine;
    DEVEXT* ext = e->ext;
    const URB_BULK_OR_INTERRUPT_TRANSFER& u = c->urb->UrbBulkOrInterruptTransfer;
    // Timed before the status is looked at, so failed completions count as arrivals too.
    bulkLateCheck(e, &e->lastInputUs, queryMicroseconds());
    if (u.Hdr.Status == USBD_STATUS_PENDING) return STATUS_MORE_PROCESSING_REQUIRED;
    // A nonzero state is what lets BulkStreamThread start its cycles.
    InterlockedOr(&e->state, kStateInputSeen | kStateInputValid);
    if (u.Hdr.Status == USBD_STATUS_DEV_NOT_RESPONDING) InterlockedIncrement(&e->notResponding);
    // Any earlier increment of notResponding fails this and later input completions, including the
    // one OnBulkOutputCompleted makes on a data overrun.
    if (!NT_SUCCESS(c->irp->IoStatus.Status) || e->notResponding) return STATUS_UNSUCCESSFUL;

    const ULONG frames = countCompleted(e, c, u);
    KIRQL old;
    KeAcquireSpinLock(&e->transferLock, &old);
    // The total before this request is the stream position of its first frame.
    const uint64_t position = e->bulkInputFrames;
    e->bulkInputFrames += frames;
    // Owed even if the request carried no whole block, so an empty completion still lets an output
    // be tried.
    ++e->outputOwed;
    if (LowLatencyClient* client = runningClient(ext); client && frames) {
        copyClientInput(e, client, c->buffer, frames, position);
        client->inputWritePosition = static_cast<LONGLONG>(e->bulkInputFrames);
        InterlockedExchange64(reinterpret_cast<volatile LONGLONG*>(&client->status->InputWritePosition),
                              client->inputWritePosition);
        InterlockedExchange64(reinterpret_cast<volatile LONGLONG*>(&client->status->SwitchTime), queryMicroseconds());
    }
    if (frames) copyWaveCapture(e, c->buffer, frames);
    KeSetEvent(&e->wakeEvent, 0, false);
    if (LowLatencyClient* client = runningClient(ext);
        client && e->switchPending && e->bulkInputFrames >= uint64_t(client->switchPosition) + client->period) {
        // Cleared here as well as in bulkBufferSwitch, which returns before its own clearing when
        // the client has switching disabled.
        e->switchPending = false;
        bulkBufferSwitch(e, client, true);
    }
    KeReleaseSpinLock(&e->transferLock, old);
    // Outside the lock, and after the capture ring's position has moved.
    if (frames) notifyWave(ext->portNames, frames);
    return STATUS_SUCCESS;
}

NTSTATUS OnBulkOutputCompleted(TransferContext* c) {
    StreamEngine* e = c->engine;
    DEVEXT* ext = e->ext;
    const URB_BULK_OR_INTERRUPT_TRANSFER& u = c->urb->UrbBulkOrInterruptTransfer;
    bulkLateCheck(e, &e->lastOutputUs, queryMicroseconds());
    const USBD_STATUS usb = u.Hdr.Status;
    // Not handled here beyond the count: the next input completion sees it and reports failure.
    if (usb == USBD_STATUS_DATA_OVERRUN) InterlockedIncrement(&e->notResponding);
    // A transaction error or a stall on the output does not stop the stream.
    const bool passed = usb == USBD_STATUS_XACT_ERROR || usb == USBD_STATUS_STALL_PID;
    if (!passed && !NT_SUCCESS(c->irp->IoStatus.Status)) return STATUS_UNSUCCESSFUL;
    const ULONG frames = countCompleted(e, c, u);
    KIRQL old;
    KeAcquireSpinLock(&e->transferLock, &old);
    e->outputFramesCompleted += frames;
    if (LowLatencyClient* client = runningClient(ext))
        InterlockedExchange64(reinterpret_cast<volatile LONGLONG*>(&client->status->OutputPosition),
                              static_cast<LONGLONG>(e->outputFramesCompleted));
    ++e->outputRequestsCompleted;
    KeReleaseSpinLock(&e->transferLock, old);
    // Reached only by completions that passed, so a failed output does not mark the output as
    // running.
    InterlockedOr(&e->state, kStateOutputSeen | kStateOutputRunning);
    return STATUS_SUCCESS;
}

namespace {

// An input request has been out for longer than the requests in flight and the first-packet
// latency cover: it never completes, and no completion will start a recovery.
bool inputHung(const StreamEngine* e) {
    if (!e->rate) return false;
    // Duration of all requests together plus the latency, given in milliseconds. Four requests of
    // 64 frames at 48000 are 5333 us; with a latency of 100 the limit is 105333 us. A context with
    // sentUs 0 has not been sent and is skipped.
    const LONGLONG stallUs = LONGLONG(e->requests) * e->bulkFrames * 1000000 / e->rate +
                             LONGLONG(e->ext->streamParams.FirstPacketLatency) * 1000;
    const LONGLONG now = queryMicroseconds();
    for (ULONG i = 0; i < e->requests && i < kMaxRequests; ++i)
        if (const TransferContext* c = e->contexts[kKindInput][i]; c && c->sentUs && now - c->sentUs > stallUs)
            return true;
    return false;
}

}  // namespace

// Runs for the engine's lifetime: reports ready, waits for go or stop, then wakes on stop,
// completed input, the client's ready event or the timeout, and runs one pacing cycle for each
// wake.
void BulkStreamThread(PVOID engine) {
    auto* e = static_cast<StreamEngine*>(engine);
    DEVEXT* ext = e->ext;
    InterlockedIncrement(&e->outstanding);
    ExSetTimerResolution(kStreamTimerResolution, true);
    PVOID objects[3] = {&e->stopEvent, &e->wakeEvent, nullptr};
    ULONG count = 2;
    LowLatencyClient* client = ext->lowLatencyClient;
    if ((e->flags & kBfBulkSendOnReady) && client && client->outputReadyEvent) objects[count++] = client->outputReadyEvent;
    KeSetEvent(&e->readyEvent, 0, false);
    PVOID start[2] = {&e->goEvent, &e->stopEvent};
    // Index 0 is the go event here, but the stop event in the loop's wait, so STATUS_WAIT_0 means
    // opposite things in the two places.
    const NTSTATUS go = KeWaitForMultipleObjects(2, start, WaitAny, Executive, KernelMode, false, nullptr, nullptr);
    if (go == STATUS_WAIT_0 && !e->stop) {
        // The timeout makes the thread look at inputHung even if no completion arrives to wake it.
        LARGE_INTEGER timeout = relativeMs(kStreamWaitTimeoutMs);
        for (;;) {
            const NTSTATUS w =
                KeWaitForMultipleObjects(count, objects, WaitAny, Executive, KernelMode, false, &timeout, nullptr);
            if (w == STATUS_WAIT_0 || e->stop) break;
            if (inputHung(e)) {
                RequestStreamRecovery(ext, e);
                break;
            }
            if (e->state == 0) continue;
            if (e->flags & kBfBulkPacedByClient)
                clientPacedCycle(e);
            else
                inputPacedCycle(e);
        }
    }
    // Reached on every way out, also when the engine is stopped before go, so the timer request
    // made above is matched.
    ExSetTimerResolution(kStreamTimerResolution, false);
    // Stays last, as nothing here touches the engine after it.
    requestReturned(e);
}

}  // namespace xh::driver
