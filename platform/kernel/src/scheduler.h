// Internal: the scheduler behind the dispatcher objects (see machine.h for the model).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "xhkernel/machine.h"

namespace xh::km {
namespace detail {

struct WaitBlock {
    ThreadRec* thread;
    DISPATCHER_HEADER* object;
    WaitBlock* next;
    WaitBlock* prev;
    uint32_t index;
};

enum class ThreadState { Ready, Running, Waiting, Terminated };

struct ThreadRec {
    uint32_t id = 0;
    KPRIORITY priority = 8;
    ThreadState state = ThreadState::Ready;
    std::condition_variable cv;
    WaitBlock waitBlocks[MAXIMUM_WAIT_OBJECTS]{};
    uint32_t waitCount = 0;
    NTSTATUS waitStatus = 0;
    int64_t timeoutDue = -1;
    uint64_t timeoutSeq = 0;
    KIRQL irql = PASSIVE_LEVEL;
    int spinLocksHeld = 0;
    int dpcDepth = 0;
    int attachCount = 0;
    bool temporary = false;  // attached for the duration of a kernel call
    bool system = false;     // created by PsCreateSystemThread or a worker
    bool worker = false;     // work-item worker (not reported at teardown)
    std::atomic<bool> aborting = false;  // set by teardown while the thread may be running
    bool foreign = false;    // a user-mode thread of the platform layer, scheduled for life
    uint32_t counterReads = 0;    // performance-counter reads since the last wait
    int64_t spinAdvanced = 0;     // time those reads moved the clock on
    std::vector<KMUTEX*> mutexes; // kernel mutexes it owns
    KTHREAD* kthread = nullptr;
    std::thread os;
};

// Thrown inside a simulated thread to end it (PsTerminateSystemThread, machine teardown).
struct ThreadExit {
    NTSTATUS status;
};
struct ThreadAbort {};

// The calling thread's record, null where it is not simulated (see Scheduler::self).
extern constinit thread_local ThreadRec* tlsSelf;

}  // namespace detail

class Scheduler {
public:
    Scheduler(Machine& machine, ClockMode mode, int64_t startSystemTime);
    ~Scheduler();

    // The calling thread's record, attaching it (temporarily) when it is not yet simulated.
    detail::ThreadRec* enter();
    void leave();
    static detail::ThreadRec* self() { return detail::tlsSelf; }

    int64_t now() const;
    int64_t startSystemTime() const { return startSystemTime_; }
    void stall(int64_t units100ns);
    // A time-out as given to waits -> absolute machine time; -1 = no limit.
    int64_t deadlineFor(const LARGE_INTEGER* timeout) const;

    // With `seenChanges`, a wait that none of its objects ends at once ends with
    // kUserObjectsChanged when user-side objects changed since (see notifyUserChange).
    static constexpr NTSTATUS kUserObjectsChanged = STATUS_ALERTED;
    NTSTATUS wait(DISPATCHER_HEADER** objects, uint32_t count, int64_t deadline, bool poll,
                  const uint64_t* seenChanges = nullptr);

    // User-mode threads of the platform layer: prepareForeign makes a record ready for a thread
    // about to start (so the clock waits for it), adoptForeign runs on that thread.
    detail::ThreadRec* prepareForeign();
    void adoptForeign(detail::ThreadRec* rec);
    // Changes of user-side objects: waiters on them wake for every change.
    uint64_t userChanges() const;
    void notifyUserChange();
    // Waits until userChanges() differs from `seen` or the deadline (-1: none).
    void waitUserChange(uint64_t seen, int64_t deadline);
    // A read of the performance counter; in virtual time a long run of reads without a wait
    // is a busy wait, which moves the clock on.
    int64_t readCounter();
    bool hasWaiters(DISPATCHER_HEADER* h);

    LONG setEvent(KEVENT* e);
    LONG resetEvent(KEVENT* e);
    LONG releaseMutex(KMUTEX* m);
    void signalThread(KTHREAD* t, DISPATCHER_HEADER* header);

    bool setTimer(KTIMER* t, int64_t due, int64_t period, KDPC* dpc);
    bool cancelTimer(KTIMER* t);

    bool queueDpc(KDPC* dpc, PVOID a1, PVOID a2);
    bool removeDpc(KDPC* dpc);
    void drainDpcs();
    void flushDpcs();

    // Raises or lowers the calling thread's IRQL; lowering below DISPATCH_LEVEL runs DPCs.
    KIRQL raiseIrql(KIRQL to);
    void lowerIrql(KIRQL to);

    detail::ThreadRec* createThread(KSTART_ROUTINE routine, PVOID context, KTHREAD* object, bool worker);
    void setPriority(detail::ThreadRec* t, KPRIORITY p);

    void attachPermanently();
    void detachPermanently();

    // Ends every simulated thread (reporting the ones still running) and the idle loop.
    void shutdown();
    // Called by the pool before a block is freed: an armed timer or queued DPC inside it
    // is reported and taken out.
    void forgetRange(const void* begin, size_t size);

    std::recursive_mutex& objectLock() { return objectLock_; }

private:
    struct TimerKey {
        int64_t due;
        uint64_t seq;
        void* item;
        bool isThread;
        bool operator<(const TimerKey& o) const { return due != o.due ? due < o.due : seq < o.seq; }
    };
    using Lock = std::unique_lock<std::mutex>;

    void makeReady(detail::ThreadRec* t);
    void handOff();  // expects m_ held
    void waitToken(Lock& lock, detail::ThreadRec* r);
    void wake(detail::ThreadRec* t, NTSTATUS status);
    void unlinkWait(detail::ThreadRec* t);
    bool signaledFor(DISPATCHER_HEADER* h, detail::ThreadRec* r) const;
    void acquire(DISPATCHER_HEADER* h, detail::ThreadRec* r);
    void satisfyWaiters(DISPATCHER_HEADER* h);
    void fireDueTimers();
    // Appends `dpc` to the queue unless it is queued already; expects m_ held.
    bool enqueueDpcHeld(KDPC* dpc, PVOID a1, PVOID a2);
    void idleLoop();
    void endThread(detail::ThreadRec* rec);
    std::string describeStall();
    void runThread(detail::ThreadRec* rec, KSTART_ROUTINE routine, PVOID context);
    // Joins and frees the threads in threads_ (outside the simulation, after the idle loop).
    void reapThreads();
    int64_t rawNow() const;

    Machine& machine_;
    ClockMode mode_;
    int64_t startSystemTime_;
    mutable std::mutex m_;
    std::recursive_mutex objectLock_;
    detail::ThreadRec* current_ = nullptr;
    detail::ThreadRec idle_;
    std::vector<detail::ThreadRec*> ready_;
    std::set<TimerKey> timers_;
    uint64_t timerSeq_ = 0;
    KDPC* dpcHead_ = nullptr;
    KDPC* dpcTail_ = nullptr;
    int64_t virtualNow_ = 0;
    int64_t realStart_ = 0;
    uint32_t nextThreadId_ = 1;
    std::vector<detail::ThreadRec*> threads_;
    std::set<detail::ThreadRec*> all_;  // every record in use
    DISPATCHER_HEADER userChange_{};
    uint64_t userChanges_ = 0;
    uint64_t activity_ = 0;  // bumped on every hand-off; a stall report needs it to stand still
    uint64_t stallReported_ = ~uint64_t(0);
    bool stop_ = false;
    bool idleInDpcs_ = false;  // the idle loop runs DPCs with m_ released
    bool closing_ = false;  // shutdown has begun: it frees the ended threads itself
    std::thread idleThread_;
};

// Keeps the calling thread inside the simulation for a scope.
struct KernelEntry {
    KernelEntry() : scheduler(Machine::current().scheduler()) { scheduler.enter(); }
    ~KernelEntry() { scheduler.leave(); }
    KernelEntry(const KernelEntry&) = delete;
    KernelEntry& operator=(const KernelEntry&) = delete;
    Scheduler& scheduler;
};

}  // namespace xh::km
