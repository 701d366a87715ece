#include <new>

#include "quorvel/service/service_threads.h"

namespace xh::quorvel {

MidiReceiveThread::MidiReceiveThread(DeviceMemorySink* memory, MeterSink* meters,
                                     StatusSink* status, const ServiceTiming& timing)
    : IntervalThread(timing.receiveIntervalMs, "Receive"),
      bulk_(memory),
      sysex_(memory, meters, status, &bulk_) {}

MidiReceiveThread::~MidiReceiveThread() { Stop(); }

size_t MidiReceiveThread::queued() {
    std::lock_guard hold(lock());
    return frames_.size();
}

void MidiReceiveThread::Finish(std::vector<uint8_t>& frame) {
    std::lock_guard hold(lock());
    try {
        frames_.push_back(std::move(frame));
    } catch (const std::bad_alloc&) {
    }
    frame = {};
}

void MidiReceiveThread::OnBytes(const uint8_t* bytes, uint32_t count) {
    if (Stopping() || !bytes) return;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        if (b == kSysexStart) {
            pending_.clear();
            inFrame_ = true;
        } else if (!inFrame_) {
            continue;  // outside a frame
        }
        try {
            pending_.push_back(b);
        } catch (const std::bad_alloc&) {
            pending_.clear();
            inFrame_ = false;
            continue;
        }
        if (b == kSysexEnd) {
            Finish(pending_);
            inFrame_ = false;
        } else if (pending_.size() >= kMaxReceivedFrame) {
            // Longer than any frame the device sends: no end is coming that we could use.
            pending_ = {};
            inFrame_ = false;
        }
    }
    Wake();
}

void MidiReceiveThread::Run() {
    for (;;) {
        std::vector<uint8_t> frame;
        {
            std::lock_guard hold(lock());
            if (frames_.empty() || Stopping()) return;
            frame = std::move(frames_.front());
            frames_.pop_front();
        }
        sysex_.Dispatch(frame.data(), uint32_t(frame.size()));
    }
}

}  // namespace xh::quorvel
