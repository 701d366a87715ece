// The streaming engine's records: the engine, its transfer contexts and the mapped
// low-latency client. Shared by the engine (start, stop, recovery), the isochronous
// builders and completion handlers, and the streaming thread. Plain data from pool.
#pragma once

#include "driver/adapter/devext.h"
#include "driver/stream/sample_copy.h"

namespace xh::driver {

inline constexpr ULONG kMaxRequests = 8;
// Input and feedback requests never carry more packets than this.
inline constexpr ULONG kMaxIsoRequestPackets = 128;
// Output requests are not limited to it; this bounds their per-packet records.
inline constexpr ULONG kMaxOutputPackets = 1024;
inline constexpr ULONG kMaxClientChannels = 64;

// Fill marker at the start of every input packet slot that the device has not written.
inline constexpr uint32_t kInputFillMarker = 0x1FDD6614;

// The stop waits this long for the requests before it cancels them.
inline constexpr ULONG kStopWaitIsochronousMs = 168;
inline constexpr ULONG kStopWaitBulkMs = 256;
// Priority boost of the go and period events.
inline constexpr KPRIORITY kStreamEventBoost = 8;

// Vendor request that tells the device streaming starts, and the hint sent after a refusal.
inline constexpr UCHAR kStartRequest = 11;
inline constexpr USHORT kFallbackStartHint = 64;

// BufferFlags bits.
enum BufferFlag : ULONG {
    kBfKeepPreparingOutput = 0x1,
    kBfCutOutputToHost = 0x2,
    kBfWaitOutputReady = 0x8,
    kBfAdaptiveTimer = 0x20,
    kBfCutInputToRing = 0x40,
    kBfMarkerMode = 0x80,
    kBfWakeOnInput = 0x100,
    kBfWakeOnOutputBuild = 0x200,
    kBfTimerEarlyWithoutSwitch = 0x400,
    kBfInputPacedByTime = 0x800,
    kBfSwitchOnTimerOnly = 0x1000,
    kBfImplicitFeedback = 0x4000,
    kBfFeedbackAsFrames = 0x8000,
    kBfReleaseAllInput = 0x10000,
    kBfDriverCountsSwitches = 0x20000,
    kBfTimerBiasUnlimited = 0x40000,
    kBfBulkPacedByClient = 0x80000,
    kBfBulkSendOnReady = 0x100000,
    kBfBusyWaitSwitch = 0x200000,
    kBfDiscardFirst = 0x400000,
    kBfNoAsap = 0x800000,
};

// Stream state bits.
enum StreamStateBit : LONG {
    kStateInputSeen = 1,
    kStateOutputSeen = 2,
    kStateInputValid = 4,
    kStateOutputRunning = 8,
    kStateRunning = 15,
};

enum TransferKind : ULONG { kKindInput = 0, kKindOutput = 1, kKindFeedback = 2 };

struct StreamEngine;

struct TransferContext {
    StreamEngine* engine;
    ULONG kind;
    ULONG index;
    LONG completed;
    IRP* irp;
    URB* urb;
    MDL* mdl;
    UCHAR* buffer;
    ULONG bufferLength;
    ULONG urbPackets;       // packets the URB was allocated for
    ULONG slotBytes;        // input: stride of the packet slots
    uint64_t trip;           // request number of the trip the URB was last built for
    ULONG frames;           // frames of the last completion (or the last output build)
    ULONG promisedFrames;   // frames an output request took from this context, to settle
    LONG discard;           // completions still to discard
    uint64_t bytes;
    ULONG completions;
    ULONG* packetLengths;   // per packet: input data length of the last completion
    UCHAR* fromClient;      // output: per packet, filled from the low-latency client
    volatile LONG busy;     // bulk output: sent and not yet back
    LONGLONG sentUs;        // bulk input: when the request was last sent
};

struct StreamEngine {
    DEVEXT* ext;
    ULONG bulk;  // transfer mode: 0 isochronous, 1 bulk
    TransferContext* contexts[3][kMaxRequests];

    volatile LONG state;
    volatile LONG setupChanged;
    volatile LONG stop;
    volatile LONG recoveryPending;
    volatile LONG notResponding;
    volatile LONG outstanding;
    volatile LONG running;
    LONG generation;

    // Geometry, fixed for the engine's life.
    ULONG requests;            // MaxIrpNumber
    ULONG framesPerRequest;    // USB frames
    ULONG packetsPerFrame;
    ULONG outPacketsPerRequest;
    ULONG inPacketsPerRequest;
    ULONG feedbackPackets;
    ULONG feedbackExponent;
    ULONG packetsPerSecond;
    ULONG nominalFrames;       // sample frames per packet
    ULONG rate;
    ULONG inFrameBytes, outFrameBytes;
    ULONG subslot;
    ULONG formatMode;
    ULONG flags;
    ULONG inOffsetPackets, outOffsetPackets, outOffsetFrames;
    ULONG inSlotBytes;
    ULONG outMaxTransfer;
    ULONG outMaxFramesPerPacket;
    BOOLEAN headerMode;
    BOOLEAN holdToPacketCount;  // the audio control interface is of class 1 or protocol 0x20
    BOOLEAN wakeOnEveryInput;
    USBD_PIPE_HANDLE pipes[3];
    USHORT pipeMaxPacket[3];
    ULONG pipeMaxTransfer[3];

    // Start frames, by kind.
    ULONG nextFrame[3];
    ULONG frameOffset[3];
    ULONG startFrame;
    uint64_t trips[3];  // next request number per kind

    // Totals (transfer lock).
    uint64_t inputBytes, outputBytes, outputFramesIssued, inputFramesReleased;
    uint64_t inputFrames, feedbackFramesTotal;
    uint64_t inputBytesSeenByBuilder;
    uint64_t completedOutputFrames;
    LONG accumulator, correction, carry;
    ULONG feedbackFraction;
    ULONG lastFeedback;
    BOOLEAN feedbackStarted;
    UCHAR dopPhase;
    // Position lock.
    uint64_t completedInputPackets, completedOutputPackets;
    LONG lastInputRequest, lastOutputBuilt;
    // Rate measurement.
    ULONG inMeasurePackets, outMeasurePackets;
    uint64_t inMeasureBytes, outMeasureBytes;
    ULONG measuredInputRate, measuredOutputRate;

    LONG inputDelays[64], outputDelays[64];

    LONGLONG startTimeUs, lastInputUs, lastOutputUs, lastFeedbackUs;

    // Thread.
    PKTHREAD thread;
    KEVENT readyEvent, goEvent, stopEvent, wakeEvent, allReturnedEvent;
    KSPIN_LOCK transferLock, positionLock;
    LONG threadFailed;
    ULONG statusValue;   // last value the status interrupt read
    ULONG lastHeaderWord;  // header mode: first word of the last input packet
    struct StatusInterrupt* statusInterrupt;

    // Client positions the host has processed (frames), kept by the thread.
    uint64_t hostProcessed;

    // Bulk mode: block geometry, fixed for the engine's life.
    ULONG blockBytes;        // bytes of one block (capture maximum bytes per interval)
    ULONG framesPerBlock;
    ULONG inStride, outStride;  // bytes from one frame of a block to the next
    ULONG bulkFrames;        // frames per request
    ULONG bulkBufferBytes;   // of every bulk transfer buffer
    ULONG prerollPackets;
    // Bulk mode: counters of the cycle (transfer lock).
    uint64_t bulkInputFrames;       // input frames received
    uint64_t outputFramesRequested;
    uint64_t outputFramesCompleted;
    uint64_t framesPacked;          // client-paced: frames packed ahead
    uint64_t inputRequestsSent, outputRequestsSent, outputRequestsCompleted;
    LONG outputOwed;                // output requests the input completions allow
    ULONG nextOutput;               // round robin over the output contexts
    ULONG bulkSwitches;
    BOOLEAN switchPending;
    BOOLEAN prerollSent;
    BOOLEAN clientOutputsSent;
    LONGLONG lastSwitchUs;

    // The client copies' ring channel lists and scratch, input and output (the streaming
    // thread, or bulk mode under the transfer lock): off the kernel stack.
    RingChannel copyChannels[2][kMaxClientChannels];
    SampleCopyScratch copyScratch[2];
};

struct LowLatencyClient {
    volatile LONG running;
    MDL* playbackMdl;
    BOOLEAN playbackLocked;
    UCHAR* playback;
    MDL* captureMdl;
    BOOLEAN captureLocked;
    UCHAR* capture;
    zkusb::ZKUSB_BUFFER_BLOCK* header;
    zkusb::ZKUSB_STATUS_BLOCK* status;
    UCHAR* outputRing;
    UCHAR* inputRing;
    ULONG period;
    ULONG ringFrames;
    ULONG inputChannels, outputChannels;
    uint64_t inputMask, outputMask;
    ULONG width;
    LONGLONG switchPosition, inputWritePosition, outputReadPosition;  // the thread's own
    KEVENT* periodEvent;
    KEVENT* outputReadyEvent;
    KSPIN_LOCK lock;
};

// The client's bytes per sample in the current format mode.
ULONG ClientSampleWidth(const DEVEXT* ext);

// The slot argument of an event that counts in the totals only.
inline constexpr ULONG kTotalsOnly = 32;

// Counts an engine event in the status record: slot, and with `totals` the total and slot 0.
void CountStreamEvent(DEVEXT* ext, ULONG slot, bool totals);

// Creates the transfer context of a kind and request number on first use, prepares its
// buffer and sends its request (a bulk output context is only kept for the bulk thread).
NTSTATUS SubmitTransfer(DEVEXT* ext, StreamEngine* e, ULONG index, ULONG kind);

// Silence of the current format mode over a transfer buffer (feedback buffers: zeros), as the
// start leaves it and a recovery clears the output: isochronous output frames back to back,
// input frames in each packet slot, bulk blocks of frames.
void SilenceTransferBuffer(const StreamEngine* e, TransferContext* c);

// Marks an input request's packet slots as not filled: the fill marker at each slot's start,
// with marker mode at every input frame of the slot. `released` writes the form the streaming
// thread leaves behind a packet it took (header mode: a zero first word).
void MarkInputRequest(const StreamEngine* e, TransferContext* c, bool released);

// The engine's isochronous paths (iso.cpp).
void BuildIsoInputUrb(DEVEXT* ext, TransferContext* c);
void BuildIsoOutputUrb(DEVEXT* ext, TransferContext* c);
void BuildFeedbackUrb(DEVEXT* ext, TransferContext* c);
NTSTATUS OnIsoInputCompleted(TransferContext* c);
NTSTATUS OnIsoOutputCompleted(TransferContext* c);
NTSTATUS OnFeedbackCompleted(TransferContext* c);

// The streaming thread (stream_thread.cpp).
void StreamEngineThread(PVOID engine);

// The streaming threads' timer resolution (100-ns units) and their longest wait for an event.
inline constexpr ULONG kStreamTimerResolution = 1000;
inline constexpr LONGLONG kStreamWaitTimeoutMs = 100;
// Device channel of a client channel (the visible map), or 0xFF.
UCHAR deviceChannel(const DEVEXT* ext, bool input, ULONG c);
// Counts `frames` toward the wave position notification and calls it once per interval.
void notifyWave(PortNameBlock* wave, ULONG frames);

// A request came back: the last one outstanding sets allReturnedEvent.
inline void requestReturned(StreamEngine* e) {
    if (InterlockedDecrement(&e->outstanding) == 0) KeSetEvent(&e->allReturnedEvent, 0, false);
}

// Bulk mode (bulk.cpp). The builders and completion handlers run at DISPATCH_LEVEL; the
// output builder and the packer under the transfer lock.
void BulkStreamThread(PVOID engine);
void BuildBulkInputUrb(DEVEXT* ext, TransferContext* c);
void BuildBulkOutputUrb(DEVEXT* ext, TransferContext* c, ULONG frames);
NTSTATUS SubmitBulkOutput(StreamEngine* e);
NTSTATUS SendBulkOutputPreroll(StreamEngine* e, ULONG packets);
// Writes `frames` frames of output for client position `position` into whole blocks.
void FillBulkOutputPacket(DEVEXT* ext, UCHAR* buffer, uint64_t position, ULONG frames);
// Silent frames in every whole block of `bytes` bytes (the rest 0); DSD over PCM markers
// alternate with the client frame position, `position` being that of the first block's first frame.
void SilenceBulkBlocks(const StreamEngine* e, bool input, UCHAR* buffer, size_t bytes, uint64_t position);
NTSTATUS OnBulkInputCompleted(TransferContext* c);
NTSTATUS OnBulkOutputCompleted(TransferContext* c);
// Sends a bulk transfer context that the caller marked busy (counts it outstanding).
void SendBulkContext(DEVEXT* ext, TransferContext* c);
// Preroll packets: rate x OutBulkOperationOffset / 8000 / frames per block, at most 8 per
// packet of a USB frame.
ULONG BulkPrerollPackets(ULONG rate, ULONG outOffset, ULONG framesPerBlock, ULONG packetsPerFrame);

// Reads on the capture status endpoint; the value lands in the engine's statusValue.
NTSTATUS StartStatusInterrupt(DEVEXT* ext, StreamEngine* engine, UCHAR interfaceNumber, UCHAR endpoint);
void StopStatusInterrupt(StreamEngine* engine);
// Every read on the capture status endpoint has failed: no value comes any more.
bool StatusInterruptEnded(const StreamEngine* engine);

}  // namespace xh::driver
