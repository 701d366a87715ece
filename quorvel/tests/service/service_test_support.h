// Fixtures of the service tests: a recording bulk port, frame helpers, a recording device
// memory, meter and status sink, and a bounded wait.
#pragma once

#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "quorvel/chunks.h"
#include "quorvel/memory_model.h"
#include "quorvel/service/model_service.h"
#include "quorvel/sysex_wire.h"

namespace xh::quorvel::test {

// Fast intervals, the same behaviour.
inline constexpr ServiceTiming kFastTiming{20, 5, 5, 2, 2, 5, 1};

// Polls until pred holds or 5 s pass; the result is pred's last answer.
inline bool WaitFor(const std::function<bool()>& pred) {
    // The steady clock keeps the limit at 5 s even if the system time is changed meanwhile.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A port that keeps every block; asynchronous sends answer `asyncResult` and, when it
// succeeds, complete at once with `completeWith` (1 success, 0 failure).
class RecordingPort final : public client::IUsbBulkPort {
public:
    // The bytes are a copy, so a block stays readable after the sender has freed its buffer.
    struct Block {
        uint32_t mode;
        std::vector<uint8_t> bytes;
    };
    HRESULT XH_COMCALL QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are constant because the port is a local of the test; releasing a reference does
    // not delete it.
    ULONG XH_COMCALL AddRef() override { return 1; }
    ULONG XH_COMCALL Release() override { return 1; }
    // A nonzero mask registers; zero unregisters, provided o is the current observer. The new
    // reference is taken before the old one is released, so registering the same observer again
    // cannot drop its last reference.
    HRESULT XH_COMCALL SetObserver(uint32_t mask, client::IUsbBulkPortObserver* o) override {
        std::lock_guard hold(mutex);
        if (mask) {
            o->AddRef();
            if (observer) observer->Release();
            observer = o;
        } else if (observer == o) {
            observer->Release();
            observer = nullptr;
        }
        return S_OK;
    }
    // Records the block first, so it is in the list when the observer hears of it. The
    // notification runs after the lock is released, as an observer calling back into the port
    // would otherwise deadlock.
    HRESULT XH_COMCALL Send(uint32_t mode, uint32_t length, const void* data, void* context) override {
        client::IUsbBulkPortObserver* o;
        HRESULT result;
        {
            std::lock_guard hold(mutex);
            result = mode == client::kUsbBulkSendAsynchronous ? asyncResult : S_OK;
            // E_PENDING is negative like an error but means the send was accepted, so it is
            // recorded; E_FAIL returns here and leaves no block.
            if (result < 0 && result != E_PENDING) return result;
            const auto* b = static_cast<const uint8_t*>(data);
            blocks.push_back({mode, {b, b + length}});
            o = mode == client::kUsbBulkSendAsynchronous ? observer : nullptr;
        }
        // Runs on the sending thread inside Send, so even a pending send is complete before its
        // caller sees E_PENDING. completeWith travels as the pointer value itself.
        if (o) o->Notify(this, client::kPortEventSendDone, reinterpret_cast<void*>(uintptr_t(completeWith)), context);
        return result;
    }
    HRESULT XH_COMCALL Reserved(uint32_t) override { return S_OK; }

    std::vector<Block> Blocks() {
        std::lock_guard hold(mutex);
        return blocks;
    }
    size_t BlockCount() {
        std::lock_guard hold(mutex);
        return blocks.size();
    }
    // Affects asynchronous sends; S_OK makes them succeed again.
    void Fail(HRESULT hr) {
        std::lock_guard hold(mutex);
        asyncResult = hr;
    }
    // Every byte sent, in order.
    std::vector<uint8_t> Stream() {
        // Blocks are joined without gaps, so a frame split between two of them is whole again.
        std::vector<uint8_t> all;
        for (const auto& b : Blocks()) all.insert(all.end(), b.bytes.begin(), b.bytes.end());
        return all;
    }

    // Guards blocks, observer and asyncResult. completeWith is read outside it, so set that before
    // sending starts.
    std::mutex mutex;
    std::vector<Block> blocks;
    client::IUsbBulkPortObserver* observer = nullptr;
    HRESULT asyncResult = S_OK;
    uintptr_t completeWith = 1;
};

// Cuts a byte stream into frames F0 .. F7.
inline std::vector<std::vector<uint8_t>> Frames(const std::vector<uint8_t>& stream) {
    std::vector<std::vector<uint8_t>> out;
    std::vector<uint8_t> cur;
    for (uint8_t b : stream) {
        // F0 starts afresh, dropping stray bytes and unfinished frames: 12 F0 01 F7 gives F0 01
        // F7.
        if (b == kSysexStart) cur.clear();
        cur.push_back(b);
        if (b == kSysexEnd) out.push_back(cur);
    }
    return out;
}

inline ParamChangeRecord Change(uint16_t element, uint16_t channel, int32_t value) {
    return {element, channel, value, 0};
}

// Device memory, meter and status sink in one, recording what arrives.
class RecordingSinks final : public ServiceMemory, public MeterSink, public StatusSink {
public:
    bool ApplyValue(uint16_t element, uint16_t channel, int32_t value, uint16_t, uint32_t) override {
        std::lock_guard hold(mutex);
        changes.push_back({element, channel, value, 0});
        return true;
    }
    bool ApplyScene(const uint8_t*, uint32_t) override { return true; }
    bool ApplyAll(const uint8_t* data, uint32_t length) override {
        std::lock_guard hold(mutex);
        const bool ok = LoadMemoryChunk(model, {data, length}, kAllChunk) == ChunkStatus::Ok;
        // Counted even when the chunk fails to load; the return value tells the difference.
        ++dumps;
        return ok;
    }
    void ClearModified() override { modifiedCleared = true; }
    void OnMeters(const uint32_t* values, uint32_t count) override {
        std::lock_guard hold(mutex);
        // Copies the values, so the record does not depend on the caller's buffer.
        meters.emplace_back(values, values + count);
    }
    void OnStatus(uint32_t code, void*, uint32_t value) override {
        std::lock_guard hold(mutex);
        status.push_back({code, value});
    }
    // Runs f under the lock and returns its result by value. f must not call Locked or another
    // locking method here, as std::mutex is not recursive.
    template <class F>
    auto Locked(F f) {
        std::lock_guard hold(mutex);
        return f();
    }

    std::mutex mutex;
    std::vector<ParamChangeRecord> changes;
    std::vector<std::vector<uint32_t>> meters;
    std::vector<std::pair<uint32_t, uint32_t>> status;
    MemoryModel model;
    int dumps = 0;
    std::atomic<bool> modifiedCleared{false};
};

}  // namespace xh::quorvel::test
