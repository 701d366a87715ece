#include <cstring>
#include <new>

#include "quorvel/service/service_threads.h"

namespace xh::quorvel {

MidiReceiveThread::MidiReceiveThread(DeviceMemorySink* memory, MeterSink* meters,
                                     StatusSink* status, const ServiceTiming& timing)
    : IntervalThread(timing.receiveIntervalMs, "Receive"),
      memory_(memory),
      bulk_(memory),
      sysex_(memory, meters, status, &bulk_) {}

MidiReceiveThread::~MidiReceiveThread() { Stop(); }

size_t MidiReceiveThread::queued() {
    std::lock_guard hold(lock());
    return frames_.size();
}

void MidiReceiveThread::OnBytes(const uint8_t* bytes, uint32_t count) {
    if (Stopping() || !bytes) return;
    // On the library's read thread, which must be back at the driver quickly: the bytes are
    // taken in runs up to the next F0 or F7, and the frames they finish join the queue together.
    std::vector<std::vector<uint8_t>> finished;
    const uint8_t* p = bytes;
    const uint8_t* const end = bytes + count;
    while (p < end) {
        if (*p == kSysexStart) {
            pending_.clear();  // a start drops any unfinished frame
            inFrame_ = true;
        } else if (!inFrame_) {
            p = static_cast<const uint8_t*>(std::memchr(p, kSysexStart, size_t(end - p)));
            if (!p) break;  // outside a frame
            continue;
        }
        // The run ends at the next F0 or F7 after a start (a read may also begin with the F7).
        const uint8_t* q = *p == kSysexStart ? p + 1 : p;
        while (q < end && *q != kSysexStart && *q != kSysexEnd) ++q;
        const bool ends = q < end && *q == kSysexEnd;
        const uint8_t* const next = ends ? q + 1 : q;
        const size_t size = pending_.size() + size_t(next - p);
        // Longer than any frame the device sends: no end is coming that we could use.
        bool keep = ends ? size <= kMaxReceivedFrame : size < kMaxReceivedFrame;
        if (keep) {
            try {
                pending_.insert(pending_.end(), p, next);
                if (ends) finished.push_back(std::move(pending_));
            } catch (const std::bad_alloc&) {
                keep = false;
            }
        }
        if (!keep || ends) {
            pending_ = {};
            inFrame_ = false;
        }
        p = next;
    }
    if (!finished.empty()) {
        std::lock_guard hold(lock());
        for (auto& frame : finished) {
            try {
                frames_.push_back(std::move(frame));
            } catch (const std::bad_alloc&) {
            }
        }
    }
    // Only for frames: a set wakes every waiting thread of the process off Windows, and this
    // thread must be back at the driver quickly.
    if (!finished.empty()) Wake();
}

void MidiReceiveThread::Run() {
    // Everything queued is taken at once; the frames are parsed outside the lock.
    std::deque<std::vector<uint8_t>> batch;
    {
        std::lock_guard hold(lock());
        batch.swap(frames_);
    }
    if (memory_) memory_->BeginStep();
    while (!batch.empty() && !Stopping()) {
        sysex_.Dispatch(batch.front().data(), uint32_t(batch.front().size()));
        batch.pop_front();
    }
    // Last: it may destroy this object.
    if (memory_) memory_->EndStep();
}

}  // namespace xh::quorvel
