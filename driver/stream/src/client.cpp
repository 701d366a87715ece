// The low-latency client: mapping its playback and capture blocks into the driver, unmapping
// them, and the reset signal. The blocks are the caller's memory: every read of them before
// they are locked runs under exception protection.
#include <algorithm>
#include <cstring>

#include "driver/config/configure.h"
#include "driver/stream/engine.h"
#include "driver/stream/stream_engine.h"

namespace xh::driver {

namespace {

using zkusb::ZKUSB_BUFFER_BLOCK;
using zkusb::ZKUSB_STATUS_BLOCK;

constexpr ULONG kPlaybackHeaderSize = sizeof(ZKUSB_BUFFER_BLOCK);
constexpr ULONG kCaptureHeaderSize = sizeof(ZKUSB_STATUS_BLOCK);

// Copes with a block at any stage: no MDL, an MDL without locked pages, or locked and mapped.
// Unlocking must precede freeing the MDL and also removes its system mapping. The cleared fields
// make a second call harmless.
void releaseBlock(MDL*& mdl, BOOLEAN& locked, UCHAR*& mapping) {
    if (mdl) {
        if (locked) MmUnlockPages(mdl);
        IoFreeMdl(mdl);
    }
    mdl = nullptr;
    locked = false;
    mapping = nullptr;
}

// Also used for a client that MapClientBuffers only half built, which works because its memory
// starts zeroed. The header, status and ring pointers lie inside the two blocks and are dead once
// these are released.
void freeClient(LowLatencyClient* c) {
    InterlockedExchange(&c->running, 0);
    releaseBlock(c->playbackMdl, c->playbackLocked, c->playback);
    releaseBlock(c->captureMdl, c->captureLocked, c->capture);
    if (c->periodEvent) ObDereferenceObject(c->periodEvent);
    if (c->outputReadyEvent) ObDereferenceObject(c->outputReadyEvent);
    ExFreePoolWithTag(c, kPoolTag);
}

// Describes, probes, locks and maps one block. A fault on the caller's memory gives the
// exception's status.
NTSTATUS lockBlock(void* address, ULONG length, KPROCESSOR_MODE mode, LOCK_OPERATION operation, MDL** mdl,
                   BOOLEAN* locked, UCHAR** mapping) {
    *mdl = IoAllocateMdl(address, length, false, false, nullptr);
    if (!*mdl) return STATUS_INSUFFICIENT_RESOURCES;
    try {
        MmProbeAndLockPages(*mdl, mode, operation);
    } catch (const KernelException& x) {
        // Leaves the MDL set and `locked` false, so freeClient later frees the MDL without
        // unlocking pages that were not locked.
        return x.status;
    }
    *locked = true;
    void* va = ((*mdl)->MdlFlags & MDL_MAPPED_TO_SYSTEM_VA)
                   ? (*mdl)->MappedSystemVa
                   : MmMapLockedPagesSpecifyCache(*mdl, KernelMode, MmCached, nullptr, 0, NormalPagePriority);
    *mapping = static_cast<UCHAR*>(va);
    // If mapping fails the pages stay locked and marked so; the caller's cleanup unlocks them.
    return va ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
}

NTSTATUS referenceClientEvent(uint64_t value, bool caller32, KPROCESSOR_MODE mode, KEVENT** event) {
    // A 32-bit caller's handle is the low half.
    const uint64_t h = caller32 ? (value & 0xFFFFFFFFu) : value;
    PVOID object = nullptr;
    // The reference keeps the event alive even if the caller closes its handle; freeClient drops
    // it. The type argument rejects handles to other kinds of object.
    const NTSTATUS st = ObReferenceObjectByHandle(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(h)),
                                                  EVENT_MODIFY_STATE, ExEventObjectType, mode, &object, nullptr);
    *event = NT_SUCCESS(st) ? static_cast<KEVENT*>(object) : nullptr;
    return st;
}

// The mask names only channels the client mapped.
bool maskFits(uint64_t mask, ULONG channels) { return channels >= 64 || (mask >> channels) == 0; }

}  // namespace

// Checks the caller's headers, stops streaming, builds the client and locks both blocks, then
// publishes it in the device extension as the last step. Any failure before that frees the
// half-built client and leaves the extension without it.
NTSTATUS MapClientBuffers(DEVEXT* ext, IRP* irp, ULONG_PTR* information) {
    *information = 0;
    IO_STACK_LOCATION* s = IoGetCurrentIrpStackLocation(irp);
    // Both pointers are raw caller addresses, valid only in the calling process, so they have to
    // be locked and mapped before completions can use them.
    void* input = s->Parameters.DeviceIoControl.Type3InputBuffer;
    const ULONG inputLength = s->Parameters.DeviceIoControl.InputBufferLength;
    void* output = irp->UserBuffer;
    const ULONG outputLength = s->Parameters.DeviceIoControl.OutputBufferLength;
    const KPROCESSOR_MODE mode = irp->RequestorMode;
    const bool caller32 = IoIs32bitProcess(irp);

    if (inputLength < kPlaybackHeaderSize || outputLength < kCaptureHeaderSize) return STATUS_INVALID_PARAMETER;
    ZKUSB_BUFFER_BLOCK play{};
    ZKUSB_STATUS_BLOCK capture{};
    try {
        if (mode == UserMode) {
            ProbeForRead(input, kPlaybackHeaderSize, 1);
            ProbeForRead(output, kCaptureHeaderSize, 1);
        }
        // The headers are copied once and every later check and size uses the copies, so a caller
        // that changes its memory meanwhile cannot alter values already checked.
        std::memcpy(&play, input, kPlaybackHeaderSize);
        std::memcpy(&capture, output, kCaptureHeaderSize);
    } catch (const KernelException& x) {
        return x.status;
    }
    if (inputLength < play.HeaderSize || play.HeaderSize != kPlaybackHeaderSize ||
        capture.HeaderSize != kCaptureHeaderSize)
        return STATUS_INVALID_PARAMETER;

    // Held until the end, so channel counts, format and the client slot cannot change through
    // another holder of the lock between check and use.
    LockDevice(ext);
    const zkusb::ZKUSB_DEVICE_INFO& r = *ext->deviceInfo;
    NTSTATUS st = STATUS_SUCCESS;
    // A period of 0 and mask bits past the mapped channels would make the rings empty or
    // send the copies past them.
    if (r.InChannels < play.InputChannels || r.OutChannels < play.OutputChannels || play.BufferFrames == 0 ||
        play.InputChannels > kMaxClientChannels || play.OutputChannels > kMaxClientChannels ||
        !maskFits(play.InputChannelMask, play.InputChannels) || !maskFits(play.OutputChannelMask, play.OutputChannels)) {
        UnlockDevice(ext);
        return STATUS_INVALID_PARAMETER;
    }
    if (ext->engine) StopStreamingHeld(ext);
    st = Reconfigure(ext, r.SampleRate);
    // One client at a time: a second mapping is refused while the first exists.
    if (NT_SUCCESS(st) && ext->lowLatencyClient) st = STATUS_DEVICE_BUSY;
    LowLatencyClient* c = nullptr;
    if (NT_SUCCESS(st)) {
        c = static_cast<LowLatencyClient*>(ExAllocatePoolZero(NonPagedPoolNx, sizeof(LowLatencyClient), kPoolTag));
        if (!c) st = STATUS_INSUFFICIENT_RESOURCES;
    }
    uint64_t playbackBytes = 0, captureBytes = 0;
    if (NT_SUCCESS(st)) {
        KeInitializeSpinLock(&c->lock);
        c->period = play.BufferFrames;
        // Two halves of one period each, which the buffer switches alternate between.
        c->ringFrames = 2 * play.BufferFrames;
        c->inputChannels = play.InputChannels;
        c->outputChannels = play.OutputChannels;
        c->inputMask = play.InputChannelMask;
        c->outputMask = play.OutputChannelMask;
        // Read after Reconfigure, so the width matches the format that will be streamed.
        c->width = ClientSampleWidth(ext);
        // Header plus both halves for every channel: 256 frames of 4 bytes on 2 channels add 4096
        // bytes. Computed in 64 bits so large periods do not wrap.
        playbackBytes = kPlaybackHeaderSize + uint64_t(c->period) * c->width * c->outputChannels * 2;
        captureBytes = kCaptureHeaderSize + uint64_t(c->period) * c->width * c->inputChannels * 2;
        // Also makes the ULONG casts below lossless, since both sizes are now no larger than a
        // ULONG length.
        if (inputLength < playbackBytes || outputLength < captureBytes) st = STATUS_BUFFER_TOO_SMALL;
    }
    if (NT_SUCCESS(st))
        st = lockBlock(input, static_cast<ULONG>(playbackBytes), mode, IoReadAccess, &c->playbackMdl, &c->playbackLocked,
                       &c->playback);
    if (NT_SUCCESS(st))
        st = lockBlock(output, static_cast<ULONG>(captureBytes), mode, IoWriteAccess, &c->captureMdl, &c->captureLocked,
                       &c->capture);
    if (NT_SUCCESS(st)) {
        c->header = reinterpret_cast<ZKUSB_BUFFER_BLOCK*>(c->playback);
        c->outputRing = c->playback + kPlaybackHeaderSize;
        c->status = reinterpret_cast<ZKUSB_STATUS_BLOCK*>(c->capture);
        c->inputRing = c->capture + kCaptureHeaderSize;
        c->status->SampleRate = r.SampleRate;
        c->status->ClockValue = ext->currentClockSource;
        // The period event is required, so a bad handle fails the mapping. The output-ready event
        // is optional, and 0 means none.
        st = referenceClientEvent(play.PeriodEvent, caller32, mode, &c->periodEvent);
        if (NT_SUCCESS(st) && play.OutputReadyEvent)
            st = referenceClientEvent(play.OutputReadyEvent, caller32, mode, &c->outputReadyEvent);
    }
    if (NT_SUCCESS(st)) {
        // Streaming is stopped before the client is put in place, so a running engine does not
        // meet it halfway through.
        StopStreamingHeld(ext);
        *information = outputLength;
        ext->deviceInfo->PlyxBufferPeriod = play.BufferFrames;
        ext->deviceInfo->ClientInterfaceVersion = play.InterfaceVersion;
        ext->lowLatencyClient = c;
        ext->clientStatusBlock = c->status;
        ext->clientPeriodEvent = c->periodEvent;
        ext->mappingOwner = s->FileObject;
        // Matched by the decrement in FreeLowLatencyClient.
        InterlockedIncrement(&ext->streamUsers);
        if (!play.NoResetOnMap && s->FileObject == ext->resetPendingOwner)
            RaiseClientFlags(ext, zkusb::kFlagResetRequest);
    } else if (c) {
        freeClient(c);
    }
    UnlockDevice(ext);
    return st;
}

NTSTATUS UnmapClientBuffers(DEVEXT* ext) {
    LockDevice(ext);
    // Acts only with no engine, since an engine's completions write to the client's mapped memory.
    // Otherwise nothing is released, and the call still returns success.
    if (!ext->engine && ext->lowLatencyClient) {
        FreeLowLatencyClient(ext);
        ext->deviceInfo->PlyxBufferPeriod = 0;
        ext->deviceInfo->ClientInterfaceVersion = 0;
        StartStreaming(ext);
    }
    UnlockDevice(ext);
    return STATUS_SUCCESS;
}

void SignalClientReset(DEVEXT* ext) {
    if (ext->lowLatencyClient) RaiseClientFlags(ext, zkusb::kFlagResetRequest);
}

// Clears the extension's pointers before releasing the memory, so nothing looked up from there
// afterwards leads to freed pages. UnmapClientBuffers calls it with the device lock held.
void FreeLowLatencyClient(DEVEXT* ext) {
    LowLatencyClient* c = ext->lowLatencyClient;
    if (!c) return;
    ext->lowLatencyClient = nullptr;
    ext->clientStatusBlock = nullptr;
    ext->clientPeriodEvent = nullptr;
    ext->mappingOwner = nullptr;
    freeClient(c);
    InterlockedDecrement(&ext->streamUsers);
}

}  // namespace xh::driver
