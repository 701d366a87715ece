/*
 * Accepts commands for the device, keeps them in a queue and turns them into frames on a worker
 * thread. Post copies the payload, folds a parameter change into a waiting one where allowed, and
 * wakes the worker; Run gives one entry at a time to the sysex codec, then to the bulk codec if
 * the first declines. SendNow bypasses the queue but first waits for it to empty. The queue and
 * building_ share the base class lock, and Drained needs both to tell that no command is left.
 */
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "quorvel/service/service_threads.h"
#include "xhclient/elements.h"

namespace xh::quorvel {

namespace {

// The payload of these commands is one ParamChangeRecord. Post and SendNow copy its full size
// whatever length says, so data must point to at least that many bytes.
bool IsRecordCommand(uint32_t c) {
    return c == kCmdParamChange || c == kCmdParamRequest || c == kCmdEffectInsert ||
           c == kCmdEffectRemove;
}
bool IsBytesCommand(uint32_t c) {
    return c == kCmdDumpScene || c == kCmdDumpMorphTable || c == kCmdClientIdentification;
}
// Queued entries a parameter change is never merged across: a later change must not
// overtake them.
bool EndsMergeScan(uint32_t c) {
    return c == kCmdDumpScene || c == kCmdDumpMorphTable || c == kCmdStoreScene ||
           c == kCmdStoreMorphTable || c == kCmdEffectInsert || c == kCmdEffectRemove;
}

// Elements whose change re-arranges the channel: a later change of the same channel must not
// be merged ahead of them.

}  // namespace

CmdSendThread::CmdSendThread(client::IUsbBulkPort* port, const ServiceTiming& timing)
    : IntervalThread(timing.sendIntervalMs, "Send"), timing_(timing) {
    auto out = std::make_unique<OutThread>(port, timing);
    // out_ keeps pointing at the thread after the codec takes ownership, so it is valid only until
    // sysex_ is reset.
    out_ = out.get();
    sysex_ = std::make_unique<SysexCodec>(std::move(out));
    bulk_ = std::make_unique<BulkCodec>(*sysex_);
}

CmdSendThread::~CmdSendThread() {
    // The worker must be finished first, because the loop below uses the same codecs from this
    // thread.
    Stop();
    // What is still queued is built and handed over; the output thread goes with it below.
    std::deque<Entry> rest;
    {
        std::lock_guard hold(lock());
        rest.swap(queue_);
    }
    for (const Entry& e : rest)
        BuildFrame(e.command, OutMode::Queued, e.length, e.hasData ? e.data.data() : nullptr);
    bulk_.reset();
    sysex_.reset();
}

bool CmdSendThread::StartAll() {
    out_->Start();
    return Start();
}

size_t CmdSendThread::queued() {
    std::lock_guard hold(lock());
    return queue_.size();
}

bool CmdSendThread::MergeLocked(const ParamChangeRecord& r) {
    // Goes from newest to oldest. With volume 10 and pan 5 of one channel queued, a new volume 20
    // passes the pan entry and overwrites the 10 in place, so one entry carries the latest value.
    for (auto it = queue_.rbegin(); it != queue_.rend(); ++it) {
        if (EndsMergeScan(it->command)) return false;
        if (it->command != kCmdParamChange || !it->hasData) continue;
        ParamChangeRecord queued;
        std::memcpy(&queued, it->data.data(), sizeof queued);
        if (queued.channel != r.channel) continue;
        // Either element ends the scan even when r changes the same one, so such changes keep
        // their own entries and their order.
        if (queued.element == client::ChPairOnf || queued.element == client::FxRevType) return false;
        if (queued.element == r.element) {
            std::memcpy(it->data.data(), &r, sizeof r);
            return true;
        }
    }
    return false;
}

bool CmdSendThread::Post(uint32_t command, const void* data, uint32_t length, bool hold) {
    if (Stopping()) return false;
    if (hold) {
        // Holds the output back while the codecs go on building, so the frames of a batch pile up
        // until a Post without hold ends it.
        out_->SetPaused(true);
        batchOpen_ = true;
    }
    Entry e{command, false, {}, length};
    try {
        if (data && command < kCommandCount) {
            if (IsRecordCommand(command)) {
                e.data.resize(sizeof(ParamChangeRecord));
                std::memcpy(e.data.data(), data, sizeof(ParamChangeRecord));
                e.hasData = true;
            } else if (IsBytesCommand(command)) {
                const auto* b = static_cast<const uint8_t*>(data);
                e.data.assign(b, b + length);
                e.hasData = true;
            }
        }
    } catch (const std::bad_alloc&) {
        return true;  // dropped like a command whose frame cannot be built
    }
    bool merged = false;
    {
        std::lock_guard guard(lock());
        if (command == kCmdParamChange && e.hasData) {
            ParamChangeRecord r;
            std::memcpy(&r, e.data.data(), sizeof r);
            if (r.element != client::ChPairOnf) merged = MergeLocked(r);
        }
        if (!merged) {
            try {
                queue_.push_back(std::move(e));
            } catch (const std::bad_alloc&) {
            }
        }
    }
    if (hold) return true;
    // A merged closing command closes the batch too, or the output thread would stay paused.
    Wake();
    // The caller waits here until the whole batch is built; resuming earlier would let the first
    // frames leave on their own.
    if (batchOpen_) {
        while (!Drained() && !Stopping()) SleepMs(timing_.batchPollMs);
        out_->SetPaused(false);
        batchOpen_ = false;
    }
    return true;
}

bool CmdSendThread::Drained() {
    // An empty queue is not enough: Run removes an entry before building it.
    std::lock_guard hold(lock());
    return queue_.empty() && !building_;
}

bool CmdSendThread::BuildFrame(uint32_t command, OutMode mode, uint32_t length, const void* data) {
    if (sysex_->Build(command, mode, length, data)) return true;
    return bulk_->BuildDump(command, data, length);
}

bool CmdSendThread::SendNow(uint32_t command, const void* data, uint32_t length) {
    while (!Drained() && !Stopping()) SleepMs(timing_.batchPollMs);
    std::vector<uint8_t> copy;
    const void* d = nullptr;
    try {
        if (data && command < kCommandCount) {
            const uint32_t n = IsRecordCommand(command) ? uint32_t(sizeof(ParamChangeRecord))
                               : IsBytesCommand(command) ? length
                                                         : 0;
            const auto* b = static_cast<const uint8_t*>(data);
            copy.assign(b, b + n);
            if (n) d = copy.data();
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return BuildFrame(command, OutMode::Immediate, length, d);
}

void CmdSendThread::Run() {
    for (;;) {
        Entry e;
        {
            std::lock_guard hold(lock());
            if (queue_.empty() || Stopping()) return;
            e = std::move(queue_.front());
            queue_.pop_front();
            // Set under the same lock as the removal, so Drained cannot see a moment with neither
            // the entry nor the flag.
            building_ = true;
        }
        BuildFrame(e.command, OutMode::Queued, e.length, e.hasData ? e.data.data() : nullptr);
        {
            std::lock_guard hold(lock());
            building_ = false;
        }
        if (e.command == kCmdDumpScene || e.command == kCmdDumpMorphTable) SleepMs(timing_.dumpPauseMs);
    }
}

}  // namespace xh::quorvel
