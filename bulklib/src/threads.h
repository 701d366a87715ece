// Small pieces the library's objects share: the intervals, the module's live-object count,
// the event and lock wrappers and the worker-thread base.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "xhplat/com.h"
#include "xhplat/sync.h"
#include "xhplat/thread.h"

namespace xh::bulk {

// --- intervals ------------------------------------------------------------------------------
inline constexpr uint32_t kObservationPeriodMs = 500;
inline constexpr uint32_t kWakeupFirstDueMs = 750;
inline constexpr uint32_t kWakeupPeriodMs = 500;
inline constexpr uint32_t kTimerWaitMs = 5000;    // the device threads' longest wait
inline constexpr uint32_t kPortWaitMs = 500;      // receive and send threads
inline constexpr uint32_t kSyncSendWaitMs = 100;  // a synchronous sender's look at the queue

// Tests run the library faster: every interval is divided by this (1 unless changed).
void SetIntervalDivisor(uint32_t divisor);
uint32_t Interval(uint32_t ms);

// --- module ----------------------------------------------------------------------------------
// Live root objects and server locks; the module may unload when both are 0.
extern std::atomic<long> gLiveLibraries;
extern std::atomic<long> gServerLocks;

// --- wrappers --------------------------------------------------------------------------------
// An event handle, closed with the object.
class CComSingleEvent {
public:
    CComSingleEvent() = default;
    ~CComSingleEvent() { Close(); }
    CComSingleEvent(const CComSingleEvent&) = delete;
    CComSingleEvent& operator=(const CComSingleEvent&) = delete;

    bool Create(bool manualReset, bool initialState) {
        Close();
        handle_ = xhplat::EventCreate(manualReset, initialState);
        return handle_ != nullptr;
    }
    void Close() {
        if (handle_) xhplat::HandleClose(handle_);
        handle_ = nullptr;
    }
    bool Set() const { return handle_ && xhplat::EventSet(handle_); }
    bool Reset() const { return handle_ && xhplat::EventReset(handle_); }
    uint32_t Wait(uint32_t ms) const { return handle_ ? xhplat::WaitOne(handle_, ms) : xhplat::kWaitFailed; }
    xhplat::Handle Get() const { return handle_; }

private:
    xhplat::Handle handle_ = nullptr;
};

// A recursive lock, as a Win32 critical section.
class CCriticalSection {
public:
    void Lock() { m_.lock(); }
    void Unlock() { m_.unlock(); }
    // BasicLockable, for std::lock_guard.
    void lock() { m_.lock(); }
    void unlock() { m_.unlock(); }

private:
    std::recursive_mutex m_;
};
using Guard = std::lock_guard<CCriticalSection>;

// --- worker threads --------------------------------------------------------------------------
// Priority types of Start: 0 idle .. 6 time critical; other values keep the creator's priority.
inline constexpr int kPriorityAboveNormal = 4;

class CThread {
public:
    explicit CThread(int priorityType = kPriorityAboveNormal) : priority_(priorityType) {}
    virtual ~CThread() { CThread::Stop(); }
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Starts the thread unless it runs; returns once the thread procedure has started.
    virtual HRESULT Start();
    // Sets the stop flag and waits for the thread to end; from the thread itself it only sets
    // the flag (its owner is then being destroyed there, and the thread ends after that).
    virtual HRESULT Stop();
    virtual bool IsStopping() const { return stop_.load(); }
    // True on the thread itself.
    bool IsCurrent() const { return id_.load() == xhplat::CurrentThreadId(); }

protected:
    // The thread procedure: calls Started() first, then loops until IsStopping().
    virtual void Run() = 0;
    void Started() {
        id_ = xhplat::CurrentThreadId();
        startEvent_.Set();
    }
    void RequestStop() { stop_ = true; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<uint32_t> id_{0};
    xhplat::Thread thread_;
    CComSingleEvent startEvent_;
    int priority_;
};

}  // namespace xh::bulk
