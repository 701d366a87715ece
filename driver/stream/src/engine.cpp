// The streaming engine: start, stop, the circulating transfer requests and the recovery that
// runs when a transfer fails.
#include "driver/stream/engine.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "driver/config/configure.h"
#include "driver/midi/transport.h"
#include "driver/stream/format_modes.h"
#include "driver/stream/packet_sizing.h"
#include "driver/stream/sample_copy.h"
#include "driver/stream/stream_engine.h"
#include "driver/usb/usb_device.h"
#include "xh/device_table.h"

namespace xh::driver {

namespace {

// Each attempt at the start request may wait this long. sendStartRequest makes at most two, so a
// device that answers neither holds up StartStreaming for about two seconds.
constexpr ULONG kStartRequestTimeoutMs = 1000;
// Applies to each endpoint separately, so clearing both halts takes at most about 20 ms of a stop.
constexpr ULONG kBulkHaltClearTimeoutMs = 10;
// Request code and feature selector of the standard USB request that clears an endpoint's halt;
// the endpoint address goes into the index field.
constexpr UCHAR kClearFeature = 1;
constexpr USHORT kEndpointHalt = 0;
// A bulk transfer buffer larger than this is a geometry no device has.
constexpr ULONG kMaxBulkBufferBytes = 1u << 20;

// The feedback pipe alone does not count. StopEngineHeld nulls the pipes, so this turns false
// after a stop, and completions and the recovery worker then leave the stream alone.
bool interfacesSelected(const DEVEXT* ext) { return ext->capturePipe || ext->playbackPipe; }

// A missing configuration is not reported as a failure here; StartStreaming tests for that
// separately and returns a different status.
bool lastConfigurationFailed(const DEVEXT* ext) { return ext->config && !NT_SUCCESS(ext->config->lastStatus); }

// At least 1, because the packet counts, and through them the buffer sizes and array lengths of a
// request, are multiplied from this value.
ULONG framesPerRequest(const DEVEXT* ext) {
    const ZKUSB_STREAM_PARAMS& p = ext->streamParams;
    return std::max<ULONG>(ext->highSpeed ? p.ClassicFramesPerIrp2 : p.ClassicFramesPerIrp, 1);
}

// A high-speed bus divides each 1 ms frame into 8 microframes; at full speed a frame carries one
// packet per endpoint.
ULONG packetsPerFrame(const DEVEXT* ext) { return ext->highSpeed ? 8 : 1; }

// Any kind other than input and output yields the feedback pipe. The result is null while the
// matching setting is not selected.
USBD_PIPE_HANDLE pipeOf(const DEVEXT* ext, ULONG kind) {
    return kind == kKindInput ? ext->capturePipe : kind == kKindOutput ? ext->playbackPipe : ext->feedbackPipe;
}

// Needs ext->deviceInfo to be set. The feedback endpoint is looked up in the output interface, and
// only when the configuration walk found one.
const USBD_PIPE_INFORMATION* pipeInfo(const DEVEXT* ext, ULONG kind) {
    const zkusb::ZKUSB_DEVICE_INFO& r = *ext->deviceInfo;
    switch (kind) {
    case kKindInput:
        return FindPipe(ext, r.InInterface, r.InEndpoint);
    case kKindOutput:
        return FindPipe(ext, r.OutInterface, r.OutEndpoint);
    default:
        return ext->config && ext->config->walk.feedback ? FindPipe(ext, r.OutInterface, ext->config->walk.feedbackEndpoint)
                                                          : nullptr;
    }
}

// 0 means no feedback endpoint.
UCHAR feedbackEndpoint(const DEVEXT* ext) {
    return ext->config && ext->config->walk.feedback ? ext->config->walk.feedbackEndpoint : 0;
}

// Takes the pipes of the selected streaming settings into the engine.
void takeStreamPipes(DEVEXT* ext, StreamEngine* e) {
    // The kinds double as array indexes here and in the contexts and start frames. A kind without
    // a pipe gets zero sizes, and SubmitTransfer later refuses it by its null handle.
    for (ULONG kind = 0; kind < 3; ++kind) {
        e->pipes[kind] = pipeOf(ext, kind);
        const USBD_PIPE_INFORMATION* p = e->pipes[kind] ? pipeInfo(ext, kind) : nullptr;
        e->pipeMaxPacket[kind] = p ? p->MaximumPacketSize : 0;
        e->pipeMaxTransfer[kind] = p ? p->MaximumTransferSize : 0;
    }
}

// Runs at a start and at a restart after a recovery, in a thread that may block. The rate and the
// delay come after the pipes are located, and are skipped when that failed.
void selectStreaming(DEVEXT* ext, NTSTATUS* status) {
    *status = LocateStreamingPipes(ext, feedbackEndpoint(ext));
    if (!NT_SUCCESS(*status)) return;
    if (ext->quirks.rateAroundStreaming) {
        ULONG back = 0;
        SetDeviceSampleRate(ext, ext->deviceInfo->SampleRate, &back);
    }
    if (ext->quirks.startDelayMs) {
        // Gives such a device time to settle after its settings changed, before the first request
        // is sent. A relative wait, so a change of the system clock does not affect it.
        LARGE_INTEGER t = relativeMs(ext->quirks.startDelayMs);
        KeDelayExecutionThread(KernelMode, false, &t);
    }
}

// Derives everything that does not depend on the pipes. A restart does not call this again, so
// these values hold for the whole life of the engine and its contexts can keep their buffers.
void setGeometry(DEVEXT* ext, StreamEngine* e) {
    const ZKUSB_STREAM_PARAMS& p = ext->streamParams;
    const zkusb::ZKUSB_DEVICE_INFO& r = *ext->deviceInfo;
    // With fewer than two requests nothing would be queued on the bus while a completed one is
    // rebuilt. The upper bound is the length of each row in the contexts table.
    e->requests = std::clamp<ULONG>(p.MaxIrpNumber, 2, kMaxRequests);
    e->framesPerRequest = framesPerRequest(ext);
    e->packetsPerFrame = packetsPerFrame(ext);
    // For example 4 frames per request at high speed make 4 * 8 = 32 packets, unless the limit for
    // the direction is lower.
    e->outPacketsPerRequest = std::min(e->framesPerRequest * e->packetsPerFrame, kMaxOutputPackets);
    e->inPacketsPerRequest = std::min(e->framesPerRequest * e->packetsPerFrame, kMaxIsoRequestPackets);
    e->feedbackExponent = ext->config ? std::max<ULONG>(ext->config->walk.feedbackInterval, 1) : 1;
    // A device that gives no packet rate gets one packet per frame or microframe: 1000 a second at
    // full speed, 8000 at high speed.
    e->packetsPerSecond = r.PacketsPerSecond ? r.PacketsPerSecond : 1000 * e->packetsPerFrame;
    e->rate = r.SampleRate;
    // Rounded down: 44100 / 8000 gives 5, although the true average is 5.5125. The fallback for
    // the largest packet below therefore adds one frame and makes 6, so that the longer packets
    // fit.
    e->nominalFrames = e->rate / e->packetsPerSecond;
    e->inFrameBytes = r.InFrameBytes;
    e->outFrameBytes = r.OutFrameBytes;
    e->subslot = r.SubslotSize;
    e->outMaxFramesPerPacket = r.OutMaxFramesPerPacket ? r.OutMaxFramesPerPacket : e->nominalFrames + 1;
    e->formatMode = ext->currentFormatMode;
    e->flags = p.BufferFlags;
    e->inOffsetPackets = ext->latencyParts[1];
    e->outOffsetPackets = ext->latencyParts[6];
    e->outOffsetFrames = ext->latencyParts[8];
    e->headerMode = HasCaptureStatusEndpoint(ext);
    e->holdToPacketCount =
        ext->config && ext->config->control.present &&
        (ext->config->control.interfaceClass == 1 || ext->config->control.protocol == 0x20);
    // A device without a row in the table gets zero delay on each of the 64 channels in both
    // directions.
    const devices::ChipDelayRow* delays = devices::findChipDelays(r.VendorId, r.ProductId, r.DeviceRelease);
    for (ULONG c = 0; c < 64; ++c) {
        e->inputDelays[c] = delays ? static_cast<LONG>(delays->inputDelays[c]) : 0;
        e->outputDelays[c] = delays ? static_cast<LONG>(delays->outputDelays[c]) : 0;
    }
}

// Request sizes of one kind.
void requestShape(const StreamEngine* e, ULONG kind, ULONG* packets, ULONG* bufferBytes, ULONG* slot) {
    *slot = 0;
    // The single place where buffer sizes are decided. The slot stays 0 except for isochronous
    // input, which MarkInputRequest relies on. The lower bounds keep a buffer from being empty:
    // output holds at least one frame, and feedback at least 4 bytes a packet, so 2 feedback
    // packets on a 3-byte pipe get 8 bytes.
    if (e->bulk) {
        *packets = 1;
        *bufferBytes = e->bulkBufferBytes;
    } else if (kind == kKindInput) {
        *packets = e->inPacketsPerRequest;
        *slot = e->inSlotBytes;
        *bufferBytes = *packets * *slot;
    } else if (kind == kKindOutput) {
        *packets = e->outPacketsPerRequest;
        *bufferBytes = std::max<ULONG>(e->outMaxTransfer, e->outFrameBytes);
    } else {
        *packets = std::max<ULONG>(e->feedbackPackets, 1);
        *bufferBytes = *packets * std::max<ULONG>(e->pipeMaxPacket[kKindFeedback], 4);
    }
}

// Declared ahead because prepareIrp names it, while its own body calls prepareIrp.
NTSTATUS TransferCompletion(DEVICE_OBJECT*, IRP* irp, PVOID context);

// Accepts null and half-built contexts: newContext starts from zeroed memory, so a member that was
// never made is null and is skipped. The request must have returned before this runs, since the
// bus driver uses the URB and the buffer until then.
void freeTransferContext(DEVEXT* ext, TransferContext* c) {
    if (!c) return;
    if (c->irp) IoFreeIrp(c->irp);
    if (c->urb) USBD_UrbFree(ext->usbdHandle, c->urb);
    if (c->mdl) IoFreeMdl(c->mdl);
    if (c->buffer) MmFreeContiguousMemory(c->buffer);
    if (c->packetLengths) ExFreePoolWithTag(c->packetLengths, kPoolTag);
    if (c->fromClient) ExFreePoolWithTag(c->fromClient, kPoolTag);
    ExFreePoolWithTag(c, kPoolTag);
}

// Makes everything a request needs once. The context then circulates and is reused after a
// recovery, so the completion path allocates nothing. Any failure frees the parts already made and
// returns null.
TransferContext* newContext(DEVEXT* ext, StreamEngine* e, ULONG kind, ULONG index) {
    auto* c = static_cast<TransferContext*>(ExAllocatePoolZero(NonPagedPoolNx, sizeof(TransferContext), kPoolTag));
    if (!c) return nullptr;
    c->engine = e;
    c->kind = kind;
    c->index = index;
    ULONG bytes = 0;
    requestShape(e, kind, &c->urbPackets, &bytes, &c->slotBytes);
    c->bufferLength = bytes;
    PHYSICAL_ADDRESS highest{};
    // All bits set, so the buffer may lie at any physical address.
    highest.QuadPart = -1;
    c->buffer = static_cast<UCHAR*>(MmAllocateContiguousMemory(bytes, highest));
    c->packetLengths = static_cast<ULONG*>(ExAllocatePoolZero(NonPagedPoolNx, sizeof(ULONG) * c->urbPackets, kPoolTag));
    c->fromClient = static_cast<UCHAR*>(ExAllocatePoolZero(NonPagedPoolNx, c->urbPackets, kPoolTag));
    // One stack location more than the device below needs.
    c->irp = IoAllocateIrp(static_cast<CHAR>(ext->physicalDevice->StackSize + 1), false);
    bool ok = c->buffer && c->packetLengths && c->fromClient && c->irp;
    // An isochronous URB has a variable length set by its packet count. urbPackets must therefore
    // stay as it is for the life of the context; SubmitTransfer clears the URB with the same
    // count.
    if (ok) ok = NT_SUCCESS(e->bulk ? USBD_UrbAllocate(ext->usbdHandle, &c->urb)
                                    : USBD_IsochUrbAllocate(ext->usbdHandle, c->urbPackets, &c->urb));
    if (ok) {
        c->mdl = IoAllocateMdl(c->buffer, bytes, false, false, nullptr);
        ok = c->mdl != nullptr;
        // The buffer is never paged, so the MDL needs no page locking, and freeTransferContext can
        // free it without unlocking.
        if (ok) MmBuildMdlForNonPagedPool(c->mdl);
    }
    if (!ok) {
        freeTransferContext(ext, c);
        return nullptr;
    }
    return c;
}

}  // namespace

// Zeroes the whole buffer first and then writes the silence of the current format, since silence
// is not zero bytes in every format. Marks laid in an input buffer are lost, so they must be laid
// after this call.
void SilenceTransferBuffer(const StreamEngine* e, TransferContext* c) {
    std::memset(c->buffer, 0, c->bufferLength);
    if (c->kind == kKindFeedback) return;  // feedback values, not samples
    if (e->bulk) {
        SilenceBulkBlocks(e, c->kind == kKindInput, c->buffer, c->bufferLength, 0);
        return;
    }
    SampleLayout l{};
    l.formatMode = e->formatMode;
    l.subslot = e->subslot;
    l.frameBytes = c->kind == kKindInput ? e->inFrameBytes : e->outFrameBytes;
    // Input: each packet slot on its own; output: frames back to back.
    const ULONG slot = c->kind == kKindInput ? c->slotBytes : c->bufferLength;
    // A zero slot would keep the loop below from advancing, and a zero frame size would divide by
    // zero.
    if (!l.frameBytes || !slot) return;
    // Bytes behind the last whole frame of a slot stay zero: a 1024-byte slot with 24-byte frames
    // gets 42 silent frames, 1008 bytes, and 16 bytes remain.
    for (ULONG at = 0; at + slot <= c->bufferLength; at += slot) WriteSilentFrames(l, c->buffer + at, slot / l.frameBytes, 0);
}

// Marks each packet slot of an input buffer before the request is sent. The stride is one frame in
// marker mode and otherwise the whole slot. A released request in header mode has the first 4
// bytes of each slot cleared instead; the first submission passes false and so gets marks in both
// modes.
void MarkInputRequest(const StreamEngine* e, TransferContext* c, bool released) {
    // The header clear below writes 4 bytes, so a shorter slot is left alone. Contexts whose slot
    // size is 0, such as bulk ones, end here too.
    if (c->slotBytes < 4) return;
    const ULONG stride = (e->flags & kBfMarkerMode) ? e->inFrameBytes : c->slotBytes;
    for (ULONG k = 0; k < c->urbPackets; ++k) {
        UCHAR* slot = c->buffer + k * c->slotBytes;
        if (released && e->headerMode)
            std::memset(slot, 0, 4);
        else
            MarkInputSlot(slot, c->slotBytes, stride);
    }
}

namespace {

// Fills the URB for the next round, both at the first submission and from the completion routine.
// Output builds hold transferLock, input and feedback builds do not take it here. In bulk mode any
// kind but input is built as output, so feedback must not be submitted there; submitAll sends
// none.
void buildUrb(DEVEXT* ext, TransferContext* c) {
    StreamEngine* e = c->engine;
    if (e->bulk) {
        if (c->kind == kKindInput) {
            BuildBulkInputUrb(ext, c);
        } else {
            KIRQL old;
            KeAcquireSpinLock(&e->transferLock, &old);
            BuildBulkOutputUrb(ext, c, e->bulkFrames);
            KeReleaseSpinLock(&e->transferLock, old);
        }
    } else if (c->kind == kKindInput) {
        BuildIsoInputUrb(ext, c);
    } else if (c->kind == kKindFeedback) {
        BuildFeedbackUrb(ext, c);
    } else {
        KIRQL old;
        KeAcquireSpinLock(&e->transferLock, &old);
        BuildIsoOutputUrb(ext, c);
        KeReleaseSpinLock(&e->transferLock, old);
    }
}

// Needed before each send, because IoReuseIrp reinitialises the IRP and the completion routine has
// to be set again. The URB must already be built.
void prepareIrp(DEVEXT* ext, TransferContext* c) {
    IoReuseIrp(c->irp, STATUS_NOT_SUPPORTED);
    SetUrbSubmission(ext, c->irp, c->urb, TransferCompletion, c);
}

// Ends in one of three ways: the request leaves circulation, a bulk output goes idle for the bulk
// thread, or the URB is rebuilt and sent again. On a resend the outstanding count stays as it is,
// since the request never stopped counting. Each path returns STATUS_MORE_PROCESSING_REQUIRED,
// because the engine owns the IRP and the I/O manager must not finish it.
NTSTATUS TransferCompletion(DEVICE_OBJECT*, IRP* irp, PVOID context) {
    auto* c = static_cast<TransferContext*>(context);
    StreamEngine* e = c->engine;
    DEVEXT* ext = e->ext;
    NTSTATUS st = irp->IoStatus.Status;
    // During a stop, and for a cancelled request, the data is not handled; the test further down
    // then takes the request out of circulation.
    if (!e->stop && st != STATUS_CANCELLED) {
        if (e->bulk) {
            // The bulk handlers judge the request's own status (some output errors pass).
            st = c->kind == kKindInput ? OnBulkInputCompleted(c) : OnBulkOutputCompleted(c);
        } else {
            const NTSTATUS handled = c->kind == kKindInput    ? OnIsoInputCompleted(c)
                                     : c->kind == kKindOutput ? OnIsoOutputCompleted(c)
                                                              : OnFeedbackCompleted(c);
            // The handler runs even when the transfer failed, but the transfer's own error takes
            // precedence over the handler's result.
            if (NT_SUCCESS(st)) st = handled;
        }
    }
    if (!NT_SUCCESS(st) || !interfacesSelected(ext) || e->notResponding || e->stop) {
        // A stop ends requests on purpose and asks for no recovery. A request that was cancelled
        // while no stop is under way does ask for one.
        const bool recover = interfacesSelected(ext) && !e->stop;
        InterlockedExchange(&c->completed, 1);
        // The recovery is asked for while this request still counts, so a stop waiting for
        // the requests cannot free the engine under it.
        if (recover) RequestStreamRecovery(ext, e);
        requestReturned(e);
        return STATUS_MORE_PROCESSING_REQUIRED;
    }
    // Counts only the rounds that ended well; SubmitTransfer sets it back to 0 for a new run.
    ++c->completions;
    if (e->bulk && c->kind == kKindOutput && !(e->flags & kBfBulkPacedByClient)) {
        // The bulk thread sends the outputs: the context waits idle for it.
        InterlockedExchange(&c->busy, 0);
        // Gives back the count that SendBulkContext took for this send.
        requestReturned(e);
        return STATUS_MORE_PROCESSING_REQUIRED;
    }
    buildUrb(ext, c);
    if (c->kind == kKindOutput) {
        // The output does not count as running while this context still has first completions to
        // discard.
        if (c->discard <= 0) InterlockedOr(&e->state, kStateOutputRunning);
        if (e->flags & kBfWakeOnOutputBuild) KeSetEvent(&e->wakeEvent, 0, false);
    }
    prepareIrp(ext, c);
    // Set again on each round, because prepareIrp has just reinitialised the IRP.
    IoSetIoPriorityHint(irp, IoPriorityCritical);
    IoCallDriver(ext->physicalDevice, irp);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

}  // namespace

// Puts one request into circulation, or makes the context only, for a bulk output. The context is
// created at the first start and reused at a restart. Success means that the request was sent; how
// the transfer ends is seen by TransferCompletion.
NTSTATUS SubmitTransfer(DEVEXT* ext, StreamEngine* e, ULONG index, ULONG kind) {
    if (!e->pipes[kind]) return STATUS_DEVICE_NOT_READY;
    // A reference into the engine's table, so a new context is recorded there at once and
    // freeEngineMemory finds it even if a later step of the start fails.
    TransferContext*& slot = e->contexts[kind][index];
    if (!slot) {
        slot = newContext(ext, e, kind, index);
        if (!slot) return STATUS_INSUFFICIENT_RESOURCES;
    } else {
        TransferContext* c = slot;
        // Only the state of the last run is cleared; buffer, MDL, URB and IRP are kept. This is
        // valid only after the request has returned, which waitRequests ensures before a restart.
        c->completed = 0;
        c->frames = c->promisedFrames = 0;
        c->completions = 0;
        c->busy = 0;
        std::memset(c->urb, 0, e->bulk ? sizeof(URB) : GET_ISO_URB_SIZE(c->urbPackets));
    }
    TransferContext* c = slot;
    // Feedback requests use the skip count of the playback side.
    const ULONG skip = kind == kKindInput ? ext->config->walk.capture.skipCount : ext->config->walk.playback.skipCount;
    // The skip count is shared among the requests and rounded up: 10 to skip with 4 requests makes
    // (10 + 3) / 4 = 3 completions each, 12 in all. Without a count each request discards its
    // first 10.
    if (ext->quirks.skipFirstCompletions || (e->flags & kBfDiscardFirst))
        c->discard = skip ? static_cast<LONG>((skip + e->requests - 1) / e->requests) : 10;
    else
        c->discard = 0;
    // Silence first, marks second, because silencing clears the whole buffer.
    SilenceTransferBuffer(e, c);
    if (c->kind == kKindInput && !e->bulk) MarkInputRequest(e, c, false);
    // A bulk output context is only kept: the bulk thread sends it.
    if (e->bulk && kind == kKindOutput) return STATUS_SUCCESS;
    // Counted before the send, because the completion may run, and take the count back, before
    // IoCallDriver returns.
    InterlockedIncrement(&e->outstanding);
    buildUrb(ext, c);
    prepareIrp(ext, c);
    IoCallDriver(ext->physicalDevice, c->irp);
    return STATUS_SUCCESS;
}

namespace {

// Order matters: ext->engine and the running flag are set before goEvent releases the waiting
// thread. At a restart the pointer already has this value. goEvent stays set until startThread
// clears it for the next run.
void publishEngine(DEVEXT* ext, StreamEngine* e) {
    ext->engine = e;
    InterlockedExchange(&e->running, 1);
    if (LowLatencyClient* client = ext->lowLatencyClient) InterlockedExchange(&client->running, 1);
    KeSetEvent(&e->goEvent, kStreamEventBoost, false);
}

// Start frames and one-shot offsets from the current frame number.
void resetStartFrames(DEVEXT* ext, StreamEngine* e) {
    // All kinds start from one reading of the frame number, so their distance comes from the delay
    // alone.
    const ULONG now = GetCurrentFrameNumber(ext);
    e->startFrame = now;
    for (ULONG k = 0; k < 3; ++k) e->nextFrame[k] = now;
    // The parameter is unsigned but carries a signed delay, and its sign chooses the side that
    // starts later: -2 moves the first input two frames back, 3 moves the first output three
    // frames back, 0 leaves both together.
    const LONG delay = static_cast<LONG>(ext->streamParams.OutputFrameDelay);
    if (delay < 0) e->nextFrame[kKindInput] += static_cast<ULONG>(-delay);
    if (delay > 0) e->nextFrame[kKindOutput] += static_cast<ULONG>(delay);
    const ULONG latency = ext->streamParams.FirstPacketLatency;
    // The feedback requests get the offset at a start too: a first request due at the
    // current frame is already late on the bus and would fail the start into a recovery.
    e->frameOffset[kKindInput] = e->frameOffset[kKindOutput] = e->frameOffset[kKindFeedback] = latency;
}

// Creates the thread and waits until it is ready; false when it ended first.
NTSTATUS startThread(DEVEXT* ext, StreamEngine* e) {
    // These events stay signalled once set. A restart would otherwise find the ready and stop
    // signals of the previous thread still standing.
    KeClearEvent(&e->readyEvent);
    KeClearEvent(&e->goEvent);
    KeClearEvent(&e->stopEvent);
    HANDLE h = nullptr;
    NTSTATUS st =
        PsCreateSystemThread(&h, 0, nullptr, nullptr, nullptr, e->bulk ? BulkStreamThread : StreamEngineThread, e);
    if (!NT_SUCCESS(st)) return st;
    PVOID thread = nullptr;
    ObReferenceObjectByHandle(h, 0, PsThreadType, KernelMode, &thread, nullptr);
    // The object reference taken above keeps the thread object alive without the handle; it is
    // dropped in stopThread, or below when the thread ended early.
    ZwClose(h);
    e->thread = static_cast<PKTHREAD>(thread);
    KeSetPriorityThread(e->thread, static_cast<KPRIORITY>(ext->streamParams.BufferThreadPriority));
    // A thread object becomes signalled when its thread ends. Waiting for it as well keeps a
    // thread that gives up before it is ready from blocking the start forever.
    PVOID objects[2] = {&e->readyEvent, e->thread};
    const NTSTATUS w = KeWaitForMultipleObjects(2, objects, WaitAny, Executive, KernelMode, false, nullptr, nullptr);
    if (w != STATUS_WAIT_0) {
        ObDereferenceObject(e->thread);
        e->thread = nullptr;
        return STATUS_UNSUCCESSFUL;
    }
    return STATUS_SUCCESS;
}

// Must not be called from the engine's own thread, which would wait for itself. Without a thread
// it does nothing, so a halted engine can still be stopped and freed.
void stopThread(StreamEngine* e) {
    if (!e->thread) return;
    KeSetEvent(&e->stopEvent, 0, false);
    KeWaitForSingleObject(e->thread, Executive, KernelMode, false, nullptr);
    ObDereferenceObject(e->thread);
    e->thread = nullptr;
}

// Waits for every request; after the time-out cancels them and waits on.
void waitRequests(StreamEngine* e) {
    // Requests normally come back by themselves once stop is set, so cancelling is the second
    // step. The wait after it has no time limit, since a context must not be freed or reused while
    // the bus driver still holds its request.
    LARGE_INTEGER t = relativeMs(e->bulk ? kStopWaitBulkMs : kStopWaitIsochronousMs);
    if (KeWaitForSingleObject(&e->allReturnedEvent, Executive, KernelMode, false, &t) == STATUS_TIMEOUT) {
        for (ULONG kind : {kKindFeedback, kKindInput, kKindOutput})
            for (ULONG i = 0; i < kMaxRequests; ++i)
                if (TransferContext* c = e->contexts[kind][i]) IoCancelIrp(c->irp);
        KeWaitForSingleObject(&e->allReturnedEvent, Executive, KernelMode, false, nullptr);
    }
}

// Submits the requests of every kind in start order; the guard keeps the event clear.
NTSTATUS submitAll(DEVEXT* ext, StreamEngine* e) {
    KeClearEvent(&e->allReturnedEvent);
    // A guard count for the time of submission. Without it the first request could return before
    // the second is sent, bring the count from 1 to 0 and signal that all are back; with it the
    // count goes from 2 to 1. It is given back once the last request is out.
    InterlockedIncrement(&e->outstanding);
    NTSTATUS st = STATUS_SUCCESS;
    if (e->bulk) {
        // Published before the inputs go out, because RequestStreamRecovery ignores an engine that
        // is not ext->engine: an input that fails at once can then still ask for a recovery. The
        // outputs are only prepared here.
        publishEngine(ext, e);
        for (ULONG i = 0; i < e->requests; ++i) st = SubmitTransfer(ext, e, i, kKindOutput);
        for (ULONG i = 0; i < e->requests; ++i) st = SubmitTransfer(ext, e, i, kKindInput);
        requestReturned(e);
        return st;
    }
    // Request i of each kind goes out before request i + 1 of any, so the directions fill up
    // together. Feedback and input are left out when the device has no pipe for them.
    for (ULONG i = 0; i < e->requests; ++i) {
        if (e->pipes[kKindFeedback]) st = SubmitTransfer(ext, e, i, kKindFeedback);
        if (e->pipes[kKindInput]) st = SubmitTransfer(ext, e, i, kKindInput);
        st = SubmitTransfer(ext, e, i, kKindOutput);
    }
    // The thread is let go only after the first round of isochronous requests has been submitted.
    publishEngine(ext, e);
    requestReturned(e);
    return st;
}

// Runs before the thread and the requests of a run exist, so it needs no lock. stop and
// notResponding must be 0 before anything is sent, or the first completion would take its request
// out of circulation.
void clearCycleCounters(StreamEngine* e) {
    e->state = 0;
    e->stop = 0;
    e->notResponding = 0;
    for (auto& t : e->trips) t = 0;
    e->completedInputPackets = e->completedOutputPackets = 0;
    // -1 stands for none yet, since 0 is a valid request index.
    e->lastInputRequest = e->lastOutputBuilt = -1;
    e->lastInputUs = e->lastOutputUs = e->lastFeedbackUs = 0;
    e->feedbackStarted = false;
    e->feedbackFraction = 0;
    e->lastFeedback = 0;
    e->inMeasurePackets = e->outMeasurePackets = 0;
    e->inMeasureBytes = e->outMeasureBytes = 0;
    // Bulk: the counters run on from the client's switch position (0 at a start; after a
    // recovery the position the host goes back to).
    const LowLatencyClient* client = e->ext->lowLatencyClient;
    // The client's switch position must therefore be set before this call; StartStreaming and
    // resumeAfterRecovery both do so.
    const uint64_t base = client ? static_cast<uint64_t>(client->switchPosition) : 0;
    e->bulkInputFrames = e->outputFramesRequested = e->outputFramesCompleted = e->framesPacked = base;
    e->inputRequestsSent = e->outputRequestsSent = e->outputRequestsCompleted = 0;
    e->outputOwed = 0;
    e->nextOutput = 0;
    e->bulkSwitches = 0;
    e->switchPending = false;
    e->prerollSent = false;
    e->clientOutputsSent = false;
    e->lastSwitchUs = 0;
}

// Clears a halt on both bulk streaming endpoints.
void clearBulkHalts(DEVEXT* ext) {
    const zkusb::ZKUSB_DEVICE_INFO* r = ext->deviceInfo;
    if (!r) return;
    ULONG got = 0;
    // An endpoint address of 0 means the direction is absent. The results are not used, so a
    // device that refuses does not hold up the stop beyond the short time-out.
    for (UCHAR endpoint : {r->OutEndpoint, r->InEndpoint})
        if (endpoint)
            SubmitControlRequest(ext, kRequestTypeStandard | kRecipientEndpoint, kClearFeature, kEndpointHalt, endpoint,
                                 nullptr, 0, &got, kBulkHaltClearTimeoutMs);
}

// Blocks, strides and frames per request of a bulk device; buffers take the larger of a
// request and the output preroll.
void setBulkGeometry(DEVEXT* ext, StreamEngine* e, NTSTATUS* status) {
    // Needs the pipe sizes, so takeStreamPipes must have run. Block size and frames per block come
    // from the capture side and serve both directions; each direction has its own stride.
    const WalkResult& w = ext->config->walk;
    e->blockBytes = w.capture.maxBytesPerInterval;
    e->framesPerBlock = w.capture.packetsPerRequest;
    e->inStride = w.capture.bytesPerPacket;
    e->outStride = w.playback.bytesPerPacket;
    const LowLatencyClient* client = ext->lowLatencyClient;
    e->bulkFrames = BulkFramesPerRequest(ext->streamParams.BulkPacketsPerIrp, e->pipeMaxPacket[kKindInput], e->rate,
                                         e->blockBytes, e->framesPerBlock, client ? client->period : 0);
    e->prerollPackets = BulkPrerollPackets(e->rate, ext->streamParams.OutBulkOperationOffset, e->framesPerBlock,
                                           e->packetsPerFrame);
    const uint64_t request = BulkRequestBytes(e->blockBytes, e->bulkFrames, e->framesPerBlock);
    // Computed in 64 bits so that a large product cannot wrap round and slip under the size limit.
    const uint64_t preroll = uint64_t(e->prerollPackets) * e->pipeMaxPacket[kKindOutput];
    // Frames must fit their blocks at both strides, and a request must be something.
    const uint64_t widest = uint64_t(std::max(e->inStride, e->outStride)) * e->framesPerBlock;
    // For example 10 frames at a stride of 48 bytes take 480 bytes and fit a 512-byte block, while
    // 11 would take 528 and are refused. A stride below the frame size would make neighbouring
    // frames overlap.
    if (!e->bulkFrames || !request || widest > e->blockBytes || e->inStride < e->inFrameBytes ||
        e->outStride < e->outFrameBytes ||
        std::max(request, preroll) > kMaxBulkBufferBytes) {
        *status = STATUS_DEVICE_NOT_READY;
        return;
    }
    // One size for all bulk contexts, so any output buffer can carry the preroll. The limit above
    // makes the narrowing lossless.
    e->bulkBufferBytes = static_cast<ULONG>(std::max(request, preroll));
}

// Only for an engine whose thread has ended and whose requests are all back, or were never sent.
void freeEngineMemory(DEVEXT* ext, StreamEngine* e) {
    for (auto& kind : e->contexts)
        for (TransferContext*& c : kind) {
            freeTransferContext(ext, c);
            c = nullptr;
        }
    ExFreePoolWithTag(e, kPoolTag);
}

// Called at a start but not at a restart, so the errors counted before a recovery stay visible
// after it.
void clearStatusRecord(DEVEXT* ext) {
    ext->errorFlags = 0;
    ext->totalErrors = 0;
    ext->packetErrors = 0;
    for (LONG& c : ext->counters) c = 0;
}

// What a queued recovery remembers. The engine may be gone when the worker runs, so its pointer is
// first compared with ext->engine under the device lock. The generation then tells whether it is
// still the run that failed.
struct StreamRecoveryWork {
    DEVEXT* ext;
    StreamEngine* engine;
    LONG generation;
    IO_WORKITEM* item;
};

void StreamRecoveryWorker(DEVICE_OBJECT*, PVOID context);

}  // namespace

// Bytes a client sees per channel and frame. PCM takes 4 bytes unless the device's own sample
// format is in use, where a 3-byte subslot gives 3. DSD over PCM multiplies its DSD bytes by the
// slots each channel occupies.
ULONG ClientSampleWidth(const DEVEXT* ext) {
    switch (SlotFormatOf(ext->currentFormatMode)) {
    case SlotFormat::DsdOverPcm:
        return kDopDsdBytes * SlotsPerChannel(ext->currentFormatMode);  // its DSD words of a frame
    case SlotFormat::Dsd:
        return 4;
    case SlotFormat::Pcm:
        break;
    }
    if (ext->useDeviceSampleFormat == 1 && ext->deviceInfo && ext->deviceInfo->SubslotSize)
        return ext->deviceInfo->SubslotSize;
    return 4;
}

// The URB must already be built, since only the IRP is prepared here. The count goes up before the
// send because the completion takes it back, possibly before this returns.
void SendBulkContext(DEVEXT* ext, TransferContext* c) {
    InterlockedIncrement(&c->engine->outstanding);
    prepareIrp(ext, c);
    IoSetIoPriorityHint(c->irp, IoPriorityCritical);
    IoCallDriver(ext->physicalDevice, c->irp);
}

// A slot of kTotalsOnly or above changes no counter of its own, so a caller can raise the totals
// alone. Interlocked because completions may count at the same time.
void CountStreamEvent(DEVEXT* ext, ULONG slot, bool totals) {
    if (totals) {
        InterlockedIncrement(&ext->totalErrors);
        InterlockedIncrement(&ext->counters[zkusb::kCounterAllErrors]);
    }
    if (slot < kTotalsOnly) InterlockedIncrement(&ext->counters[slot]);
}

namespace {

// Frames of half a request at the device's nominal packet size.
ULONG halfRequestFrames(const DEVEXT* ext) {
    // Dividing last keeps the precision: 6 frames per packet, 4 frames per request and 8 packets
    // per frame give 192 / 2 = 96.
    return ext->deviceInfo->FramesPerPacket * framesPerRequest(ext) * packetsPerFrame(ext) / 2;
}

// Tells the device a stream is coming, with the client's period (or half a request of frames)
// as its hint; a refused hint is sent again as the fallback.
void sendStartRequest(DEVEXT* ext) {
    // Sent as a vendor request to the device without data, the hint in its value field. The
    // outcome of the second attempt is not used, so a device that knows no such request can still
    // start.
    const LowLatencyClient* client = ext->lowLatencyClient;
    const ULONG hint = client ? client->period : halfRequestFrames(ext);
    ULONG got = 0;
    if (!NT_SUCCESS(SubmitControlRequest(ext, 0x40, kStartRequest, static_cast<USHORT>(hint), 0, nullptr, 0, &got,
                                         kStartRequestTimeoutMs)))
        SubmitControlRequest(ext, 0x40, kStartRequest, kFallbackStartHint, 0, nullptr, 0, &got, kStartRequestTimeoutMs);
}

// The thread wakes at every input request unless a client's period is at most half a request.
bool wakesOnEveryInput(const DEVEXT* ext) {
    // With half a request at 96 frames, a period of 128 wakes the thread at every input and a
    // period of 64 does not.
    const LowLatencyClient* client = ext->lowLatencyClient;
    return !client || halfRequestFrames(ext) < client->period;
}

// The device can stream and no engine runs: its streaming settings are selected.
NTSTATUS selectStreamingForStart(DEVEXT* ext) {
    // The caller holds the device lock. The tests come before the device is touched: a second
    // engine is refused, and zero frame sizes or a zero rate never reach the geometry.
    const zkusb::ZKUSB_DEVICE_INFO& r = *ext->deviceInfo;
    if (!r.InFrameBytes || !r.OutFrameBytes || !r.SampleRate) return STATUS_DEVICE_NOT_READY;
    if (ext->engine) return STATUS_DEVICE_BUSY;
    NTSTATUS st = STATUS_SUCCESS;
    selectStreaming(ext, &st);
    return st;
}

// Positions and counters of the status block that a start clears: from the output position up
// to the reserved word at its end.
constexpr size_t kStatusClearedFrom = offsetof(zkusb::ZKUSB_STATUS_BLOCK, OutputPosition);
// Reserved84 itself is not cleared. A member added between the two offsets is cleared along with
// the others.
constexpr size_t kStatusClearedTo = offsetof(zkusb::ZKUSB_STATUS_BLOCK, Reserved84);

// The mapped client starts from position 0; with a delayed buffer switch its output position
// starts a request less the output delay ahead.
void resetClientPositions(DEVEXT* ext) {
    // Must run before createEngine, whose counters start from switchPosition. A client without a
    // mapped status block still gets its positions reset.
    LowLatencyClient* client = ext->lowLatencyClient;
    if (!client) return;
    if (client->status) {
        std::memset(reinterpret_cast<UCHAR*>(client->status) + kStatusClearedFrom, 0,
                    kStatusClearedTo - kStatusClearedFrom);
        const ZKUSB_STREAM_PARAMS& p = ext->streamParams;
        const LONG delay = static_cast<LONG>(p.OutputFrameDelay);
        const ULONG fpr = framesPerRequest(ext);
        // The delay has to be shorter than a request, which also keeps the unsigned subtraction
        // from wrapping. With 4 frames per request, a delay of 1, 6 frames per packet and 8
        // packets per frame the position starts at 3 * 6 * 8 = 144.
        if (p.DelayedOutputBufferSwitch && delay > 0 && static_cast<ULONG>(delay) < fpr)
            client->status->OutputPosition =
                uint64_t(fpr - static_cast<ULONG>(delay)) * ext->deviceInfo->FramesPerPacket * packetsPerFrame(ext);
    }
    client->switchPosition = 0;
    client->inputWritePosition = 0;
    client->outputReadPosition = 0;
}

// Geometry, pipes, events and locks of a new engine.
NTSTATUS initializeEngine(DEVEXT* ext, StreamEngine* e, bool wakeOnEveryInput) {
    // The order follows the dependencies: slot and transfer sizes need the packet counts from
    // setGeometry and the packet sizes from takeStreamPipes, and the bulk geometry needs both.
    e->ext = ext;
    // 2 is the bulk transfer type of a USB endpoint descriptor; the other types are handled as
    // isochronous.
    e->bulk = ext->config->walk.transferType == 2;
    setGeometry(ext, e);
    takeStreamPipes(ext, e);
    e->wakeOnEveryInput = wakeOnEveryInput;
    // An endpoint may run several transactions per interval, and one slot must hold them all: 1024
    // bytes times 3 makes 3072. Unset counts as one.
    e->inSlotBytes = e->pipeMaxPacket[kKindInput] * std::max<ULONG>(ext->quirks.transactionsPerInterval, 1);
    e->outMaxTransfer = e->outPacketsPerRequest * e->pipeMaxPacket[kKindOutput];
    // A pipe that reports no maximum sets no limit. Otherwise 32 packets of 200 bytes, 6400 in
    // all, come down to 4096 on a pipe that allows no more.
    if (e->pipeMaxTransfer[kKindOutput]) e->outMaxTransfer = std::min(e->outMaxTransfer, e->pipeMaxTransfer[kKindOutput]);
    e->feedbackPackets = FeedbackPacketCount(e->outPacketsPerRequest, e->feedbackExponent);
    e->startTimeUs = queryMicroseconds();
    KeInitializeEvent(&e->readyEvent, NotificationEvent, false);
    KeInitializeEvent(&e->goEvent, NotificationEvent, false);
    KeInitializeEvent(&e->stopEvent, NotificationEvent, false);
    // Resets itself when a wait is satisfied, so several signals before the thread waits again
    // make a single wake.
    KeInitializeEvent(&e->wakeEvent, SynchronizationEvent, false);
    // Starts signalled because nothing is outstanding yet; submitAll clears it.
    KeInitializeEvent(&e->allReturnedEvent, NotificationEvent, true);
    KeInitializeSpinLock(&e->transferLock);
    KeInitializeSpinLock(&e->positionLock);
    NTSTATUS st = STATUS_SUCCESS;
    if (e->bulk) setBulkGeometry(ext, e, &st);
    return st;
}

// A new engine whose thread is ready; null with the reason when it could not be made.
StreamEngine* createEngine(DEVEXT* ext, bool wakeOnEveryInput, NTSTATUS* status) {
    // Zeroed memory is what makes the context table empty and the first SubmitTransfer of each
    // slot create its context.
    auto* e = static_cast<StreamEngine*>(ExAllocatePoolZero(NonPagedPoolNx, sizeof(StreamEngine), kPoolTag));
    if (!e) {
        *status = STATUS_INSUFFICIENT_RESOURCES;
        return nullptr;
    }
    NTSTATUS st = initializeEngine(ext, e, wakeOnEveryInput);
    clearCycleCounters(e);
    // The thread starts last, because from then on it may read the engine. On a failure here no
    // request has been sent and no thread is left, so the memory can be freed directly.
    if (NT_SUCCESS(st)) st = startThread(ext, e);
    if (!NT_SUCCESS(st)) {
        freeEngineMemory(ext, e);
        *status = st;
        return nullptr;
    }
    return e;
}

// A new generation from the current frame: the status record cleared, every request sent.
NTSTATUS startTransfers(DEVEXT* ext, StreamEngine* e) {
    // The generation is set before any request goes out, so a recovery asked for by the first
    // failure already carries the right number. The status record is cleared before the requests
    // as well, so their errors are not wiped.
    e->generation = InterlockedIncrement(&ext->streamStarts);
    resetStartFrames(ext, e);
    e->correction = static_cast<LONG>(ext->engineTuning);
    clearStatusRecord(ext);
    return submitAll(ext, e);
}

}  // namespace

NTSTATUS StartStreaming(DEVEXT* ext) {
    // Without users there is nothing to start, and that counts as success.
    if (ext->streamUsers <= 0) return STATUS_SUCCESS;
    if (lastConfigurationFailed(ext)) return STATUS_REINITIALIZATION_NEEDED;
    if (!ext->deviceInfo || !ext->config) return STATUS_DEVICE_NOT_READY;
    const bool wakeOnEveryInput = wakesOnEveryInput(ext);
    // Sent before the device lock is taken, so its time-outs do not keep others waiting for the
    // lock.
    sendStartRequest(ext);

    LockDevice(ext);
    NTSTATUS st = selectStreamingForStart(ext);
    StreamEngine* e = nullptr;
    if (NT_SUCCESS(st)) {
        resetClientPositions(ext);
        e = createEngine(ext, wakeOnEveryInput, &st);
    }
    // When no engine was made, st keeps the reason from the step that failed.
    if (e) st = startTransfers(ext, e);
    UnlockDevice(ext);
    return st;
}

// The caller holds the device lock, and the engine is freed on success. The thread ends first,
// then the requests come back, and only then are the pipes and memory they used given up.
NTSTATUS StopEngineHeld(DEVEXT* ext, StreamEngine* e) {
    if (!e || e->ext != ext) return STATUS_INVALID_PARAMETER;
    // Isochronous requests stop circulating at once. For bulk the flag waits until the thread has
    // ended, so completions are still handled normally while the thread finishes.
    if (!e->bulk) InterlockedExchange(&e->stop, 1);
    stopThread(e);
    InterlockedExchange(&e->stop, 1);
    waitRequests(e);
    InterlockedExchange(&e->running, 0);
    // A device that is no longer configured gets no more requests; only the memory is released.
    if (ext->configured == kConfigured) {
        const zkusb::ZKUSB_DEVICE_INFO& r = *ext->deviceInfo;
        if (e->bulk) {
            clearBulkHalts(ext);
            // Reset while the handles are still valid, that is before another alternate setting is
            // selected.
            ResetPipe(ext, ext->playbackPipe);
            ResetPipe(ext, ext->capturePipe);
        }
        if (r.OutInterface || r.InInterface) {
            SelectAlternateSetting(ext, r.OutInterface, 0);
            SelectAlternateSetting(ext, r.InInterface, 0);
        }
        // Selecting another setting invalidates the old handles. The null pipes also make
        // interfacesSelected report that nothing streams.
        ext->playbackPipe = ext->capturePipe = ext->feedbackPipe = nullptr;
        if (ext->quirks.resetPortAtPowerDown) ResetPort(ext);
        if (ext->quirks.rateAroundStreaming) {
            ULONG back = 0;
            // Such a device is left at 44.1 kHz between streams; selectStreaming sets the stream's
            // own rate again at the next start.
            SetDeviceSampleRate(ext, 44100, &back);
        }
    }
    freeEngineMemory(ext, e);
    return STATUS_SUCCESS;
}

// The caller holds the device lock. Having no engine counts as success, so a second stop does
// nothing. The client is told first that the stream no longer runs, before the engine is taken
// down.
NTSTATUS StopStreamingHeld(DEVEXT* ext) {
    StreamEngine* e = ext->engine;
    if (!e) return STATUS_SUCCESS;
    if (LowLatencyClient* client = ext->lowLatencyClient) InterlockedExchange(&client->running, 0);
    const NTSTATUS st = StopEngineHeld(ext, e);
    ext->engine = nullptr;
    return st;
}

NTSTATUS StopStreaming(DEVEXT* ext) {
    LockDevice(ext);
    const NTSTATUS st = StopStreamingHeld(ext);
    UnlockDevice(ext);
    return st;
}

void StopStreamingIfUnused(DEVEXT* ext) {
    LockDevice(ext);
    // The user count is read under the lock, and the stop follows without letting go of it.
    if (ext->streamUsers <= 0) StopStreamingHeld(ext);
    UnlockDevice(ext);
}

// Unlike a stop, this keeps the engine, its contexts and the selected settings, so
// RestartEngineHeld can carry on with them. The stop flag stays set until clearCycleCounters
// clears it. The caller holds the device lock.
NTSTATUS HaltEngineTransfersHeld(StreamEngine* e) {
    if (!e) return STATUS_INVALID_PARAMETER;
    InterlockedExchange(&e->stop, 1);
    stopThread(e);
    waitRequests(e);
    InterlockedExchange(&e->running, 0);
    if (e->bulk) clearBulkHalts(e->ext);
    return STATUS_SUCCESS;
}

void HaltEngineTransfers(DEVEXT* ext) {
    LockDevice(ext);
    if (ext->engine) HaltEngineTransfersHeld(ext->engine);
    UnlockDevice(ext);
}

// Needs a halted engine and the device lock. The pipes are taken again because selecting the
// settings may give new handles, but the geometry and the buffers stay. Client positions must be
// final by now, as the bulk counters start from them.
NTSTATUS RestartEngineHeld(StreamEngine* e) {
    DEVEXT* ext = e->ext;
    if (lastConfigurationFailed(ext)) return STATUS_REINITIALIZATION_NEEDED;
    NTSTATUS st = STATUS_SUCCESS;
    selectStreaming(ext, &st);
    if (!NT_SUCCESS(st)) return st;
    takeStreamPipes(ext, e);
    clearCycleCounters(e);
    resetStartFrames(ext, e);
    // A wake left over from the run before would otherwise rouse the new thread without cause.
    KeClearEvent(&e->wakeEvent);
    st = startThread(ext, e);
    if (!NT_SUCCESS(st)) return st;
    // The new number makes a recovery that was queued for the earlier run see that it no longer
    // applies.
    e->generation = InterlockedIncrement(&ext->streamStarts);
    return submitAll(ext, e);
}

void RestartHaltedEngine(DEVEXT* ext) {
    LockDevice(ext);
    if (ext->engine) RestartEngineHeld(ext->engine);
    UnlockDevice(ext);
}

void FreeEngine(DEVEXT* ext) { StopStreaming(ext); }

// Meant for an engine that has been halted: requests that still circulate keep the count above
// zero, and the wait has no time limit. The device lock is held throughout.
void WaitEngineRequestsReturned(DEVEXT* ext) {
    LockDevice(ext);
    if (StreamEngine* e = ext->engine) KeWaitForSingleObject(&e->allReturnedEvent, Executive, KernelMode, false, nullptr);
    UnlockDevice(ext);
}

namespace {

// An isochronous request that was built keeps the markers its build laid for its frames (their
// phase follows on from the requests around it); only its samples go silent. Any other buffer
// gets silence from the start.
void clearOutputForRecovery(const StreamEngine* e, TransferContext* c) {
    // No frames means that the request was not built. The product is taken in the wider type, so a
    // frame count that does not fit the buffer is caught and leads to plain silence.
    if (e->bulk || !c->frames || !e->outFrameBytes || size_t(c->frames) * e->outFrameBytes > c->bufferLength) {
        SilenceTransferBuffer(e, c);
        return;
    }
    SampleLayout l{};
    l.formatMode = e->formatMode;
    l.subslot = e->subslot;
    l.frameBytes = e->outFrameBytes;
    WriteSilence(l, c->buffer, c->frames);
}

}  // namespace

// Called from completion routines, which may not block, so it only silences the outputs and queues
// the worker. It does nothing for an engine that is not the published one, or when either the
// input or the output pipe is missing.
NTSTATUS RequestStreamRecovery(DEVEXT* ext, StreamEngine* e) {
    if (ext->engine != e || !e->pipes[kKindInput] || !e->pipes[kKindOutput]) return STATUS_SUCCESS;
    // Done on every call, even when a recovery is already pending, so that output buffers do not
    // go on holding old samples.
    for (ULONG i = 0; i < kMaxRequests; ++i)
        if (TransferContext* c = e->contexts[kKindOutput][i]) clearOutputForRecovery(e, c);
    // One recovery at a time; the worker clears the count when it is done.
    if (InterlockedCompareExchange(&e->recoveryPending, 1, 0) != 0) return STATUS_SUCCESS;
    RaiseClientFlags(ext, zkusb::kFlagOverload);
    // A failure before the stream is fully running raises the flag but is not counted as an error.
    if (e->state == kStateRunning) CountStreamEvent(ext, 11, true);
    auto* work = static_cast<StreamRecoveryWork*>(ExAllocatePoolZero(NonPagedPoolNx, sizeof(StreamRecoveryWork), kPoolTag));
    IO_WORKITEM* item = work ? IoAllocateWorkItem(ext->functionalDevice) : nullptr;
    if (!item) {
        if (work) ExFreePoolWithTag(work, kPoolTag);
        // Cleared again so that the next failing request can try to queue a recovery.
        InterlockedExchange(&e->recoveryPending, 0);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // Taken before the work is queued, because the worker may run at once and gives the reference
    // back at its end.
    AcquireIoReference(ext);
    work->ext = ext;
    work->engine = e;
    work->generation = e->generation;
    work->item = item;
    IoQueueWorkItem(item, StreamRecoveryWorker, DelayedWorkQueue, work);
    return STATUS_SUCCESS;
}

namespace {

// Pipes reset and the device reconfigured: the engine runs again, or waits halted for the
// client's reset when its set-up changed.
void resumeAfterRecovery(DEVEXT* ext, StreamEngine* e) {
    // Runs in the worker with the device lock held and the engine halted.
    InterlockedExchange(&e->notResponding, 0);
    if (e->setupChanged) {
        RaiseClientFlags(ext, zkusb::kFlagResetRequest);
        return;
    }
    e->state = 0;
    // Lines the input up with the output: both continue from the frames already issued. After 4800
    // frames with 24-byte input frames the byte count becomes 115200.
    e->inputBytes = e->outputFramesIssued * e->inFrameBytes;
    e->inputBytesSeenByBuilder = e->inputBytes;
    e->inputFrames = e->outputFramesIssued;
    if (LowLatencyClient* client = ext->lowLatencyClient) {
        const uint64_t processed = e->hostProcessed;
        // The client goes back one period from what the host has processed: 960 frames with a
        // period of 256 give 704. At one period or less it goes back to 0 instead of wrapping.
        const LONGLONG pos = processed > client->period ? static_cast<LONGLONG>(processed - client->period) : 0;
        client->switchPosition = pos;
        client->inputWritePosition = pos;
        client->outputReadPosition = pos;
    }
    // Comes last, because the restart takes the bulk counters from the switch position set above.
    RestartEngineHeld(e);
}

void StreamRecoveryWorker(DEVICE_OBJECT*, PVOID context) {
    auto* work = static_cast<StreamRecoveryWork*>(context);
    DEVEXT* ext = work->ext;
    StreamEngine* e = work->engine;
    MidiTransport* midi = ext->midi;
    // Taken before the device lock and released after it; code that needs both must keep this
    // order to avoid a deadlock. The transport pointer is kept in a local so that the same mutex
    // is released.
    if (midi) KeWaitForSingleObject(&midi->portRecoveryMutex, Executive, KernelMode, false, nullptr);
    LockDevice(ext);
    if (PollDeviceClockState(ext) == STATUS_SUCCESS) {
        // The poll followed a device-side change and restarted streaming itself.
        if (ext->engine) InterlockedExchange(&ext->engine->recoveryPending, 0);
    } else if (ext->engine == e) {
        // The stream may have been stopped, restarted or lost its configuration while the work was
        // queued; then there is nothing to recover.
        if (e->generation == work->generation && interfacesSelected(ext) && ext->configured == kConfigured) {
            // All requests must be back before the pipes or the port are reset and before the
            // contexts are used again.
            HaltEngineTransfersHeld(e);
            ULONG port = 0;
            const NTSTATUS ps = GetPortStatus(ext, &port);
            // A failed status query counts as neither connected nor enabled.
            const bool connected = NT_SUCCESS(ps) && (port & USBD_PORT_CONNECTED);
            const bool enabled = NT_SUCCESS(ps) && (port & USBD_PORT_ENABLED);
            const bool portResetAsked = MidiResetPortNeeded(ext);
            const ULONG rate = ext->deviceInfo->SampleRate;
            // The milder way, resetting only the streaming pipes, is tried when the port works and
            // nothing calls for a port reset. Otherwise the port itself is reset; a port that is
            // not connected gets neither unless one of the other two conditions asks for it.
            if (connected && enabled && !e->notResponding && !portResetAsked) {
                for (ULONG kind : {kKindInput, kKindOutput, kKindFeedback})
                    if (USBD_PIPE_HANDLE pipe = pipeOf(ext, kind)) {
                        AbortPipe(ext, pipe);
                        ResetPipe(ext, pipe);
                    }
                // If the device cannot be reconfigured the engine stays halted, with its memory
                // kept until a stop frees it.
                if (NT_SUCCESS(Reconfigure(ext, rate))) resumeAfterRecovery(ext, e);
            } else if (connected || e->notResponding || portResetAsked) {
                // The MIDI transport refuses its transfers while the port is reset and resets
                // its own pipes afterwards.
                MidiBeginEnginePortReset(ext);
                AbortMidiPipes(ext);
                const bool reset = NT_SUCCESS(ResetPort(ext));
                NTSTATUS cs = STATUS_UNSUCCESSFUL;
                if (reset) {
                    cs = Reconfigure(ext, rate);
                    SelectConfiguration(ext);
                }
                // Called whether or not the reset worked, to close what MidiBeginEnginePortReset
                // opened; the transport is told the outcome.
                MidiEndEnginePortReset(ext, reset);
                if (!reset) {
                    // When even the reset fails the port is cycled, and the engine is not resumed.
                    CyclePort(ext);
                } else if (NT_SUCCESS(cs)) {
                    resumeAfterRecovery(ext, e);
                }
            }
        }
        // Checked again because e may be used only while it is still the current engine. Clearing
        // the mark allows the next recovery.
        if (ext->engine == e) InterlockedExchange(&e->recoveryPending, 0);
    }
    UnlockDevice(ext);
    if (midi) KeReleaseMutex(&midi->portRecoveryMutex, false);
    // Comes after the last use of ext, since the reference is what covers the worker's use of it.
    ReleaseIoReference(ext);
    // A work item may be freed from within its own worker routine. Its pointer is read from work,
    // so work goes last.
    IoFreeWorkItem(work->item);
    ExFreePoolWithTag(work, kPoolTag);
}

}  // namespace

}  // namespace xh::driver
