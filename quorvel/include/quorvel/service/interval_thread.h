// Base of the service threads: runs the work once at start, after every wake-up and after
// every interval without one, until stopped. Stopping is cooperative and joins, except on the
// thread itself: an object destroyed there (its owner went during a step) lets its thread end
// without touching it again.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "nxsync/nx_event.h"

namespace xh::quorvel {

class IntervalThread {
public:
    // intervalMs -1 waits for a wake-up without limit.
    IntervalThread(int32_t intervalMs, const char* name);
    virtual ~IntervalThread();
    IntervalThread(const IntervalThread&) = delete;
    IntervalThread& operator=(const IntervalThread&) = delete;

    // Called once the derived object is complete. False when the thread cannot be started.
    bool Start();
    // Any thread.
    void Wake();
    // Sets the stop flag, wakes the thread and waits for it to end; on the thread itself it
    // only sets the flag. Every derived destructor calls it before it frees anything.
    void Stop();
    bool Stopping();
    const std::string& name() const { return name_; }

protected:
    virtual void Run() = 0;
    // Guards the stop flag and the derived class's queue; held only for short steps.
    std::recursive_mutex& lock() { return lock_; }

private:
    void Loop();

    const int32_t interval_;
    const std::string name_;
    bool stop_ = false;
    std::recursive_mutex lock_;
    // Unnamed: nothing else opens it, and a shared name could be taken over by another
    // process.
    nxsync::CNXEvent wake_;
    std::thread thread_;
    // Cleared when the object is destroyed on its own thread; the thread keeps a copy.
    const std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace xh::quorvel
