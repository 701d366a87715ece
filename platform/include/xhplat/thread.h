// Threads, priorities, the "Pro Audio" scheduling class and time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace xhplat {

enum class ThreadPriority { Idle, Lowest, BelowNormal, Normal, AboveNormal, Highest, TimeCritical };

// Applies to the calling thread; false when the system refused (best effort off Windows).
bool SetCurrentThreadPriority(ThreadPriority priority);
// The calling thread's priority, to restore it later with SetCurrentThreadPriority (off
// Windows: the level whose nice value is nearest).
ThreadPriority GetCurrentThreadPriority();

// Joins the calling thread to the multimedia class "Pro Audio" where the system has one (and
// tries real-time scheduling elsewhere). Returns a token for LeaveProAudioClass, or nullptr
// when the system refused; the thread then runs at its normal priority.
void* EnterProAudioClass();
void LeaveProAudioClass(void* token);
// The thread's priority inside the class (the system's values).
enum class ProAudioPriority : int { VeryLow = -2, Low = -1, Normal = 0, High = 1, Critical = 2 };
// Sets it for the thread that holds `token`; false where the system has no such priority,
// refused, or the token is null.
bool SetProAudioPriority(void* token, ProAudioPriority priority);

// A joinable thread started with a priority. Stopping is cooperative: the body must return.
// Destroyed on its own thread (its body ends the object that owns it), it detaches instead
// of joining itself.
class Thread {
public:
    Thread() = default;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    bool Start(std::function<void()> body, ThreadPriority priority = ThreadPriority::Normal);
    // Waits for the body to return; from the thread itself it returns at once.
    void Join();
    // True when the body returned within the time (then the thread is joined), false on
    // time-out or when called from the thread itself.
    bool JoinFor(uint32_t timeoutMs);
    bool Joinable() const { return thread_.joinable(); }

private:
    struct State;
    std::thread thread_;
    std::shared_ptr<State> state_;
};

uint32_t CurrentThreadId();
uint32_t CurrentProcessId();

// Milliseconds since system start in 32 bits; wraps after 49.7 days. Compare with TickElapsed.
uint32_t TickCount32();
inline constexpr uint32_t TickElapsed(uint32_t since, uint32_t now) { return now - since; }

// Monotonic microseconds.
uint64_t MonotonicMicros();
// Processor time the calling thread has used, in microseconds, in its own code and in the
// system for it (page faults of fresh memory count there): what it worked, not how long other
// threads kept it waiting. On Windows counted in the scheduler's clock ticks.
struct ThreadCpuTimes {
    uint64_t userMicros = 0;
    uint64_t systemMicros = 0;
};
ThreadCpuTimes CurrentThreadCpuTimes();

void SleepMs(uint32_t ms);

// Time source that code with intervals takes, so tests can drive it.
class Clock {
public:
    virtual uint64_t NowMicros() const = 0;
    uint32_t NowTick32() const { return static_cast<uint32_t>(NowMicros() / 1000); }

protected:
    ~Clock() = default;
};

class SystemClock final : public Clock {
public:
    uint64_t NowMicros() const override { return MonotonicMicros(); }
    static const SystemClock& Instance();
};

class ManualClock final : public Clock {
public:
    explicit ManualClock(uint64_t startMicros = 0) : now_(startMicros) {}
    uint64_t NowMicros() const override { return now_.load(); }
    void Advance(uint64_t micros) { now_ += micros; }
    void Set(uint64_t micros) { now_ = micros; }

private:
    std::atomic<uint64_t> now_;
};

}  // namespace xhplat
