/*
 * Runs a derived class's step on its own thread: once at the start, then after each wake-up or
 * elapsed interval, until Stop. A stopped object cannot be started again.
 */
#include "quorvel/service/interval_thread.h"

#include "nxsync/nx_imp.h"

namespace xh::quorvel {

IntervalThread::IntervalThread(int32_t intervalMs, const char* name)
    : interval_(intervalMs), name_(name) {
    wake_.create(nullptr, false);
}

IntervalThread::~IntervalThread() {
    Stop();
    if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) {
        *alive_ = false;
        thread_.detach();
    }
}

bool IntervalThread::Start() {
    std::lock_guard hold(lock_);
    if (thread_.joinable() || stop_) return false;
    try {
        thread_ = std::thread([this] { Loop(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void IntervalThread::Wake() { wake_.set(); }

void IntervalThread::Stop() {
    {
        std::lock_guard hold(lock_);
        stop_ = true;
        wake_.set();
    }
    // Joined outside the lock, since Loop takes it in Stopping; a step that calls Stop on its own
    // thread must not join itself.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool IntervalThread::Stopping() {
    std::lock_guard hold(lock_);
    return stop_;
}

void IntervalThread::Loop() {
    // With a negative interval, the runs after the first wait for a wake-up.
    const uint32_t wait = interval_ < 0 ? nxsync::kInfinite : uint32_t(interval_);
    const std::shared_ptr<std::atomic<bool>> alive = alive_;
    for (;;) {
        if (Stopping()) return;
        Run();
        if (!*alive) return;  // the step destroyed this object
        wake_.wait(wait);
    }
}

}  // namespace xh::quorvel
