// The service's own threads: the send thread turns queued commands into frames, the output
// thread joins frames into blocks for the bulk port, the send-observer thread hears of
// finished blocks, and the receive thread cuts the device's bytes into frames and applies
// them.
//
// Lock order: a thread object's lock and the output lock are never held together; the send
// BulkCodec's lock is taken before the output lock. Nothing here takes the device memory
// object's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "quorvel/bulk_codec.h"
#include "quorvel/service/interval_thread.h"
#include "quorvel/service/timing.h"
#include "quorvel/sysex_codec.h"
#include "xhclient/usbbulk.h"

namespace xh::quorvel {

class OutThread;

// Hears the port's send completions (code 4), frees each finished block and lets the output
// thread send again. Reference counted; the output thread holds the first reference.
class SendObserverThread final : public IntervalThread, public client::IUsbBulkPortObserver {
public:
    explicit SendObserverThread(OutThread* owner);
    ~SendObserverThread() override;

    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override;
    ULONG XH_COMCALL AddRef() override;
    ULONG XH_COMCALL Release() override;
    // The library's send thread, or the caller of Send.
    HRESULT XH_COMCALL Notify(client::IUsbBulkPort* port, uint32_t code, void* data,
                              void* context) override;

private:
    void Run() override;

    OutThread* owner_;
    std::atomic<uint32_t> refs_{1};
};

// Frames in, blocks of at most kMaxBlockBytes out to the port. The frame list has no size
// limit; while there is no port it holds its frames.
class OutThread final : public IntervalThread, public FrameSink {
public:
    // port may be null; it is not counted.
    OutThread(client::IUsbBulkPort* port, const ServiceTiming& timing);
    ~OutThread() override;

    // Any thread. Queued: copies the frame into the list. Immediate: waits for the block in
    // flight and the list to drain (each at most immediatePollCount polls), then sends the
    // frame synchronously on its own; false without a port or when the port fails.
    bool Post(const uint8_t* frame, uint32_t length, OutMode mode) override;
    // A batch is being collected: the list is held until it is cleared.
    void SetPaused(bool paused);
    // Takes the port (null: none) under the output lock; a port gets the send-observer.
    void SetPort(client::IUsbBulkPort* port);
    // Drops every frame of the list.
    void Clear();

    // Under the output lock: what a test or the owner may read.
    uint32_t pendingBytes();
    size_t frameCount();
    bool busy();

private:
    friend class SendObserverThread;
    void Run() override;
    void SendDone();

    const ServiceTiming timing_;
    std::recursive_mutex outLock_;
    client::IUsbBulkPort* port_ = nullptr;
    SendObserverThread* observer_ = nullptr;
    std::deque<std::vector<uint8_t>> frames_;
    int64_t pending_ = 0;
    bool busy_ = false;
    bool paused_ = false;
};

// The command queue. Parameter changes of one element and channel merge while queued;
// commands posted with hold are collected and leave together when the batch closes.
class CmdSendThread final : public IntervalThread {
public:
    CmdSendThread(client::IUsbBulkPort* port, const ServiceTiming& timing = kServiceTiming);
    // Stops, builds what is still queued into the output thread, then destroys the output
    // thread with every frame it did not pass on.
    ~CmdSendThread() override;

    // Starts the send thread and the output side's threads.
    bool StartAll();

    // Any thread. False while stopping.
    bool Post(uint32_t command, const void* data, uint32_t length, bool hold);
    // Waits for the queue to drain, then builds the frame immediately (commands 0, 4, 5, 13;
    // others go queued). True when it was handed to the port.
    bool SendNow(uint32_t command, const void* data, uint32_t length);

    OutThread& out() { return *out_; }
    size_t queued();
    // Every posted command has been built and handed to the output thread.
    bool Drained();

private:
    struct Entry {
        uint32_t command;
        bool hasData;
        std::vector<uint8_t> data;
        uint32_t length;
    };
    void Run() override;
    bool MergeLocked(const ParamChangeRecord& record);
    bool BuildFrame(uint32_t command, OutMode mode, uint32_t length, const void* data);

    const ServiceTiming timing_;
    std::deque<Entry> queue_;
    bool building_ = false;  // an entry has left the queue but its frame is not posted yet
    // Set and cleared by posting threads without the lock.
    std::atomic<bool> batchOpen_{false};
    OutThread* out_;  // owned by sysex_
    std::unique_ptr<SysexCodec> sysex_;
    std::unique_ptr<BulkCodec> bulk_;
};

// Cuts received bytes into frames (F0 .. F7) and applies them on its own thread.
class MidiReceiveThread final : public IntervalThread {
public:
    // None of the pointers is owned; the memory object outlives the thread.
    MidiReceiveThread(DeviceMemorySink* memory, MeterSink* meters, StatusSink* status,
                      const ServiceTiming& timing = kServiceTiming);
    ~MidiReceiveThread() override;

    // The library's read thread; bytes are valid during the call only.
    void OnBytes(const uint8_t* bytes, uint32_t count);

    size_t queued();
    const SysexCodec& codec() const { return sysex_; }

private:
    void Run() override;

    DeviceMemorySink* const memory_;
    std::deque<std::vector<uint8_t>> frames_;
    // The unfinished frame; read thread only.
    std::vector<uint8_t> pending_;
    bool inFrame_ = false;
    BulkCodec bulk_;
    SysexCodec sysex_;
};

}  // namespace xh::quorvel
