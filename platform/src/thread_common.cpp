/*
 * Starts and joins threads, working with an optional time host that can schedule them, and passes
 * on event-set notices. Start prepares the thread with the host; the new thread adopts the token,
 * runs the body, marks the shared state finished and only then wakes waiters and leaves the host.
 * JoinFor waits for that mark, in host time or on the condition variable, before the real join.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "sync_internal.h"
#include "xhplat/sync.h"
#include "xhplat/thread.h"
#include "xhplat/timehost.h"

namespace xhplat {

namespace {
std::atomic<ITimeHost*> gTimeHost{nullptr};
std::atomic<EventSetListener> gEventSetListener{nullptr};
}  // namespace

void SetTimeHost(ITimeHost* host) { gTimeHost = host; }
ITimeHost* GetTimeHost() { return gTimeHost.load(); }

void SetEventSetListener(EventSetListener listener) { gEventSetListener = listener; }

bool EventWasSet(bool done) {
    if (!done) return false;
    // Loaded once, so a listener cleared meanwhile cannot turn null between the test and the call.
    if (EventSetListener listener = gEventSetListener.load()) listener();
    return true;
}

// Shared by the Thread object and the running lambda, so it outlives the object when the thread is
// detached.
struct Thread::State {
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    ITimeHost* host = nullptr;  // the host the thread was started under
};

bool Thread::Start(std::function<void()> body, ThreadPriority priority) {
    // A thread not yet joined cannot be started again, even if its body has ended.
    if (thread_.joinable() || !body) return false;
    auto state = std::make_shared<State>();
    state->host = GetTimeHost();
    // Runs on the starting thread before the new one exists; the token carries the result over to
    // AdoptThread.
    void* token = state->host ? state->host->PrepareThread() : nullptr;
    state_ = state;
    thread_ = std::thread([body = std::move(body), priority, state, token] {
        if (state->host) state->host->AdoptThread(token);
        if (priority != ThreadPriority::Normal) SetCurrentThreadPriority(priority);
        body();
        {
            std::lock_guard<std::mutex> g(state->m);
            // Set under the mutex, so a waiter cannot test the flag, miss the notification and
            // then sleep on. It also precedes ObjectsChanged, so a waiter in host time finds it
            // true.
            state->finished = true;
        }
        state->cv.notify_all();
        if (state->host) {
            state->host->ObjectsChanged();
            state->host->LeaveThread();
        }
    });
    return true;
}

Thread::~Thread() {
    if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();  // the body is ending the object that owns its own thread
        return;
    }
    Join();
}

// Waits in the host's time when the caller is scheduled by it: a plain join would hold the
// host's only running slot while the thread needs it to end.
bool Thread::JoinFor(uint32_t timeoutMs) {
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return false;
    State& s = *state_;
    ITimeHost* host = GetTimeHost();
    if (host && host == s.host && host->IsScheduled()) {
        const uint64_t deadline =
            timeoutMs == 0xFFFFFFFFu ? UINT64_MAX : host->NowMicros() + uint64_t(timeoutMs) * 1000;
        for (;;) {
            // Read before the flag is tested, so a finish between the test and the wait counts as
            // a change since seen.
            const uint64_t seen = host->Changes();
            {
                std::lock_guard<std::mutex> g(s.m);
                if (s.finished) break;
            }
            // Tested after the flag, so a timeout of 0 still reports a thread that has already
            // finished.
            if (host->NowMicros() >= deadline) return false;
            host->WaitForChange(seen, deadline);
        }
    } else {
        std::unique_lock<std::mutex> lock(s.m);
        auto done = [&] { return s.finished; };
        if (timeoutMs == 0xFFFFFFFFu) {
            s.cv.wait(lock, done);
        } else if (!s.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), done)) {
            return false;
        }
    }
    // The body has returned by now, so only the thread's last steps remain to wait for.
    thread_.join();
    return true;
}

void Thread::Join() {
    // A thread cannot join itself, so a call from its own body returns without waiting.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) JoinFor(0xFFFFFFFFu);
}

const SystemClock& SystemClock::Instance() {
    static const SystemClock clock;
    return clock;
}

}  // namespace xhplat
