#include "xhplat/thread.h"

namespace xhplat {

bool Thread::Start(std::function<void()> body, ThreadPriority priority) {
    if (thread_.joinable() || !body) return false;
    thread_ = std::thread([body = std::move(body), priority] {
        if (priority != ThreadPriority::Normal) SetCurrentThreadPriority(priority);
        body();
    });
    return true;
}

void Thread::Join() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

const SystemClock& SystemClock::Instance() {
    static const SystemClock clock;
    return clock;
}

}  // namespace xhplat
