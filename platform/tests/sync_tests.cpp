#include <atomic>
#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#endif

#include "test_support.h"
#include "xhplat/sync.h"
#include "xhplat/thread.h"

using namespace xhplat;

namespace {

std::u16string UniqueName(const char* what) { return xhplat_test::TestKeyPath(what).substr(20); }

struct Owned {
    Handle h;
    explicit Owned(Handle handle) : h(handle) {}
    ~Owned() { if (h) HandleClose(h); }
};

#if !defined(_WIN32)
// Whether the kernel waits on several futex words at once (an empty list is refused as invalid).
bool KernelWaitsOnSeveralWords() {
#ifdef SYS_futex_waitv
    return ::syscall(SYS_futex_waitv, nullptr, 0, 0, nullptr, CLOCK_MONOTONIC) != 0 && errno == EINVAL;
#else
    return false;
#endif
}
#endif

}  // namespace

TEST(Sync, AutoResetEventReleasesOneWaitPerSet) {
    Owned e(EventCreate(false, false));
    ASSERT_NE(e.h, nullptr);
    EXPECT_EQ(WaitOne(e.h, 0), kWaitTimeout);
    EventSet(e.h);
    EventSet(e.h);  // signals do not count up
    EXPECT_EQ(WaitOne(e.h, 0), kWaitObject0);
    EXPECT_EQ(WaitOne(e.h, 0), kWaitTimeout);
}

TEST(Sync, ManualResetEventStaysSignalledUntilReset) {
    Owned e(EventCreate(true, true));
    EXPECT_EQ(WaitOne(e.h, 0), kWaitObject0);
    EXPECT_EQ(WaitOne(e.h, 0), kWaitObject0);
    EventReset(e.h);
    EXPECT_EQ(WaitOne(e.h, 1), kWaitTimeout);
}

TEST(Sync, WaitAnyTakesLowestSignalledIndexOnly) {
    Owned a(EventCreate(false, false)), b(EventCreate(false, true)), c(EventCreate(false, true));
    Handle all[] = {a.h, b.h, c.h};
    EXPECT_EQ(WaitAny(all, 3, 0), kWaitObject0 + 1);
    EXPECT_EQ(WaitAny(all, 3, 0), kWaitObject0 + 2);
    EXPECT_EQ(WaitAny(all, 3, 0), kWaitTimeout);
    EXPECT_EQ(WaitAny(all, 0, 0), kWaitFailed);
}

TEST(Sync, WaitWakesWhenAnotherThreadSets) {
    Owned idle(EventCreate(false, false)), go(EventCreate(false, false));
    Thread t;
    ASSERT_TRUE(t.Start([&] { EventSet(go.h); }, ThreadPriority::AboveNormal));
    Handle both[] = {idle.h, go.h};
    EXPECT_EQ(WaitAny(both, 2, kInfinite), kWaitObject0 + 1);
    t.Join();
}

TEST(Sync, NamedEventIsOneObject) {
    const std::u16string name = UniqueName("ev");
    bool existed = true;
    Owned first(EventCreate(false, false, name, &existed));
    ASSERT_NE(first.h, nullptr);
    EXPECT_FALSE(existed);
    Owned second(EventCreate(false, false, name, &existed));
    EXPECT_TRUE(existed);
    Owned opened(EventOpen(name));
    ASSERT_NE(opened.h, nullptr);
    EventSet(opened.h);
    EXPECT_EQ(WaitOne(second.h, 0), kWaitObject0);
    EXPECT_EQ(WaitOne(first.h, 0), kWaitTimeout);
    EXPECT_EQ(EventOpen(UniqueName("never-made")), nullptr);
    EXPECT_EQ(MutexCreate(false, name), nullptr);  // the name is an event's
}

#if !defined(_WIN32)
// Sets of other objects leave a waiter asleep: its thread wakes once, for its own object.
TEST(Sync, WaiterSleepsThroughSetsOfOtherObjects) {
    Owned unnamed(EventCreate(false, false)), second(EventCreate(false, false)), other(EventCreate(false, false));
    Owned named(EventCreate(false, false, UniqueName("own"))), namedOther(EventCreate(false, false, UniqueName("other")));
    struct Case {
        const char* what;
        std::vector<Handle> waitOn;
        Handle busy;
    };
    const Case cases[] = {{"one unnamed", {unnamed.h}, other.h},
                          {"two unnamed", {unnamed.h, second.h}, other.h},
                          {"one named", {named.h}, namedOther.h},
                          {"named and unnamed", {named.h, unnamed.h}, namedOther.h}};
    for (const Case& c : cases) {
        std::atomic<bool> waiting{false};
        long switches = -1;
        uint32_t got = kWaitFailed;
        Thread t;
        ASSERT_TRUE(t.Start([&] {
            rusage before{}, after{};
            getrusage(RUSAGE_THREAD, &before);
            waiting = true;
            got = WaitAny(c.waitOn.data(), c.waitOn.size(), kInfinite);
            getrusage(RUSAGE_THREAD, &after);
            switches = after.ru_nvcsw - before.ru_nvcsw;
        }));
        while (!waiting) SleepMs(1);
        for (int i = 0; i < 40; ++i) {
            EventSet(c.busy);
            SleepMs(1);
        }
        EventSet(c.waitOn.back());
        t.Join();
        EXPECT_EQ(got, kWaitObject0 + c.waitOn.size() - 1) << c.what;
        // One sleep per set if every set woke it; a wait on several objects shares one word
        // for all changes where the kernel cannot wait on several.
        if (c.waitOn.size() == 1 || KernelWaitsOnSeveralWords()) {
            EXPECT_LT(switches, 10) << c.what;
        }
        WaitOne(c.busy, 0);
    }
}

// A set that lands while a wait is between its look at the objects and its sleep still ends
// that wait. The setter sets as the waiter starts to wait, then waits for its answer.
TEST(Sync, SetAsAWaitBeginsIsNeverLost) {
    struct Case {
        const char* what;
        int named, unnamed;
    };
    const Case cases[] = {{"one unnamed", 0, 1}, {"one named", 1, 0}, {"named and unnamed", 1, 1}, {"64 of both", 32, 32}};
    constexpr int kRounds = 2000;
    for (const Case& c : cases) {
        std::vector<Handle> objects;  // named and unnamed in turn
        for (int named = c.named, unnamed = c.unnamed; named + unnamed > 0;) {
            const bool takeNamed = named > 0 && (unnamed == 0 || objects.size() % 2 == 0);
            const std::string name = "race-" + std::to_string(named);
            objects.push_back(takeNamed ? EventCreate(false, false, UniqueName(name.c_str())) : EventCreate(false, false));
            ASSERT_NE(objects.back(), nullptr);
            --(takeNamed ? named : unnamed);
        }
        Owned answer(EventCreate(false, false));
        std::atomic<int> waiting{0};
        std::atomic<bool> stop{false};
        std::vector<uint32_t> got(kRounds, kWaitFailed), wanted(kRounds, kWaitFailed);
        Thread waiter;
        ASSERT_TRUE(waiter.Start([&] {
            for (int i = 0; i < kRounds && !stop; ++i) {
                waiting = i + 1;
                got[i] = WaitAny(objects.data(), objects.size(), 20000);
                EventSet(answer.h);
            }
        }));
        std::mt19937 random(11);
        int lost = -1;
        for (int i = 0; i < kRounds && lost < 0; ++i) {
            while (waiting != i + 1) {
            }
            for (std::atomic<int> spin = static_cast<int>(random() % 200); spin > 0; --spin) {
            }
            const size_t which = random() % objects.size();
            wanted[i] = kWaitObject0 + static_cast<uint32_t>(which);
            EventSet(objects[which]);
            if (WaitOne(answer.h, 5000) != kWaitObject0) {
                lost = i;
                stop = true;
                EventSet(objects[which]);
            }
        }
        waiter.Join();
        EXPECT_EQ(lost, -1) << c.what;
        if (lost < 0) {
            EXPECT_EQ(got, wanted) << c.what;
        }
        for (Handle h : objects) HandleClose(h);
    }
}

// A named event set in one process ends a wait in another, alone or beside an unnamed object.
TEST(Sync, NamedEventSetInAnotherProcessEndsAWait) {
    const std::u16string name = UniqueName("across");
    Owned named(EventCreate(false, false, name)), unnamed(EventCreate(false, false));
    ASSERT_NE(named.h, nullptr);
    struct Case {
        const char* what;
        std::vector<Handle> waitOn;
        bool childWaits;
    };
    const Case cases[] = {{"named, the child sets", {named.h}, false},
                          {"unnamed and named, the child sets", {unnamed.h, named.h}, false},
                          {"named and unnamed, the parent sets", {named.h, unnamed.h}, true},
                          {"unnamed and named, the parent sets", {unnamed.h, named.h}, true}};
    for (const Case& c : cases) {
        const uint32_t index = c.waitOn[0] == named.h ? 0 : 1;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (c.childWaits) ::_exit(WaitAny(c.waitOn.data(), c.waitOn.size(), 5000) == kWaitObject0 + index ? 0 : 1);
            SleepMs(50);  // the parent is asleep by now
            const Handle opened = EventOpen(name);
            ::_exit(opened && EventSet(opened) ? 0 : 2);
        }
        if (c.childWaits) {
            SleepMs(50);
            EventSet(named.h);
        } else {
            EXPECT_EQ(WaitAny(c.waitOn.data(), c.waitOn.size(), 5000), kWaitObject0 + index) << c.what;
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.what;
    }
}

// A process that ends without closing its named objects leaves them to the table; once the
// table is full they give way to new names, while an object a live process holds stays.
TEST(Sync, FullNameTableReclaimsObjectsOfEndedProcesses) {
    const std::u16string kept = UniqueName("kept");
    Owned keep(EventCreate(true, false, kept));
    ASSERT_NE(keep.h, nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int made = 0;
        for (int i = 0; i < 400; ++i)
            made += EventCreate(false, false, UniqueName(("left-" + std::to_string(i)).c_str())) != nullptr;
        ::_exit(made == 255 ? 0 : 1);  // every slot but the kept one, then the table is full
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    Owned fresh(EventCreate(false, false, UniqueName("fresh")));
    EXPECT_NE(fresh.h, nullptr);
    EventSet(keep.h);
    bool existed = false;
    Owned again(EventCreate(true, false, kept, &existed));
    EXPECT_TRUE(existed);
    EXPECT_EQ(WaitOne(again.h, 0), kWaitObject0);
}
#endif

TEST(Sync, MutexIsRecursiveForItsOwnerOnly) {
    Owned m(MutexCreate(true));
    EXPECT_EQ(WaitOne(m.h, 0), kWaitObject0);  // second level
    uint32_t other = 0;
    bool releasedByOther = true;
    Thread t;
    t.Start([&] {
        other = WaitOne(m.h, 0);
        releasedByOther = MutexRelease(m.h);
    });
    t.Join();
    EXPECT_EQ(other, kWaitTimeout);
    EXPECT_FALSE(releasedByOther);
    EXPECT_TRUE(MutexRelease(m.h));
    EXPECT_TRUE(MutexRelease(m.h));
    EXPECT_FALSE(MutexRelease(m.h));
}

TEST(Sync, MutexOfAnEndedThreadIsAbandoned) {
    Owned m(MutexCreate(false, UniqueName("abandon")));
    Thread t;
    t.Start([&] { WaitOne(m.h, 0); });
    t.Join();
    EXPECT_EQ(WaitOne(m.h, kInfinite), kWaitAbandoned0);
    EXPECT_TRUE(MutexRelease(m.h));
    EXPECT_EQ(WaitOne(m.h, 0), kWaitObject0);
    MutexRelease(m.h);
}

TEST(Sync, HandleChecksNeverReadBehindAValue) {
    Owned event(EventCreate(false, false)), named(EventCreate(true, false, UniqueName("kind")));
    Owned mutex(MutexCreate(false)), timer(TimerCreate(true));
    EXPECT_EQ(HandleGetKind(event.h), HandleKind::Event);
    EXPECT_EQ(HandleGetKind(named.h), HandleKind::Event);
    EXPECT_EQ(HandleGetKind(mutex.h), HandleKind::Mutex);
    EXPECT_EQ(HandleGetKind(timer.h), HandleKind::Timer);

    // Null, an address of live memory, values nothing was given, random values and (where
    // values are not handed out again at once) a closed handle.
    int local = 0;
    std::vector<Handle> junk = {nullptr, &local, reinterpret_cast<Handle>(uintptr_t{0x12345678}),
                                reinterpret_cast<Handle>(uintptr_t{0x7FFF1231})};
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) junk.push_back(reinterpret_cast<Handle>(uintptr_t{random()} | 0x10000));
#if !defined(_WIN32)
    Handle closed = HandleDuplicate(event.h);
    ASSERT_TRUE(HandleClose(closed));
    junk.push_back(closed);
    junk.push_back(reinterpret_cast<Handle>(reinterpret_cast<uintptr_t>(event.h) + 4000));
#endif
    for (Handle h : junk) {
        EXPECT_EQ(HandleGetKind(h), HandleKind::Invalid) << h;
        EXPECT_FALSE(EventSet(h)) << h;
        EXPECT_EQ(WaitOne(h, 0), kWaitFailed) << h;
        EXPECT_EQ(HandleDuplicate(h), nullptr) << h;
        EXPECT_FALSE(HandleClose(h)) << h;
    }
    EXPECT_EQ(WaitOne(event.h, 0), kWaitTimeout);  // the live ones are untouched
}

TEST(Sync, StateChangesRefuseAnObjectOfAnotherKind) {
    Owned event(EventCreate(true, false)), mutex(MutexCreate(false)), timer(TimerCreate(true));
    for (Handle h : {mutex.h, timer.h}) {
        EXPECT_FALSE(EventSet(h));
        EXPECT_FALSE(EventReset(h));
    }
    for (Handle h : {event.h, timer.h}) EXPECT_FALSE(MutexRelease(h));
    for (Handle h : {event.h, mutex.h}) {
        EXPECT_FALSE(TimerSet(h, 0, 0));
        EXPECT_FALSE(TimerCancel(h));
    }
    // None of them changed: the event and the timer are not signalled, the mutex is free.
    EXPECT_EQ(WaitOne(event.h, 0), kWaitTimeout);
    EXPECT_EQ(WaitOne(timer.h, 20), kWaitTimeout);
    EXPECT_EQ(WaitOne(mutex.h, 0), kWaitObject0);
    EXPECT_TRUE(MutexRelease(mutex.h));
}

TEST(Sync, PeriodicTimerSignalsEachPeriod) {
    Owned timer(TimerCreate(false));
    ASSERT_TRUE(TimerSet(timer.h, 0, 1));
    const uint64_t start = MonotonicMicros();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitOne(timer.h, 5000), kWaitObject0);
    EXPECT_GE(MonotonicMicros() - start, 1000u);  // two periods at least
    EXPECT_TRUE(TimerCancel(timer.h));

    Owned manual(TimerCreate(true));
    TimerSet(manual.h, 0, 0);
    EXPECT_EQ(WaitOne(manual.h, 5000), kWaitObject0);
    EXPECT_EQ(WaitOne(manual.h, 0), kWaitObject0);  // stays signalled
    TimerSet(manual.h, 60000, 0);
    EXPECT_EQ(WaitOne(manual.h, 0), kWaitTimeout);
}

// A timer set while a thread waits on it ends the wait at its due time, alone or beside an
// event; one cancelled before its due time leaves the wait to time out.
TEST(Sync, TimerSetDuringAWaitEndsIt) {
    Owned timer(TimerCreate(false)), event(EventCreate(false, false));
    struct Case {
        const char* what;
        std::vector<Handle> waitOn;
        bool cancel;
        uint32_t result;
    };
    const Case cases[] = {{"timer", {timer.h}, false, kWaitObject0},
                          {"event and timer", {event.h, timer.h}, false, kWaitObject0 + 1},
                          {"timer cancelled", {timer.h}, true, kWaitTimeout}};
    for (const Case& c : cases) {
        std::atomic<bool> waiting{false};
        uint32_t got = kWaitFailed;
        uint64_t took = 0;
        Thread t;
        ASSERT_TRUE(t.Start([&] {
            waiting = true;
            const uint64_t start = MonotonicMicros();
            got = WaitAny(c.waitOn.data(), c.waitOn.size(), c.cancel ? 300 : 5000);
            took = MonotonicMicros() - start;
        }));
        while (!waiting) SleepMs(1);
        SleepMs(20);  // asleep on the unarmed timer
        TimerSet(timer.h, c.cancel ? 100 : 1, 0);
        if (c.cancel) TimerCancel(timer.h);
        t.Join();
        EXPECT_EQ(got, c.result) << c.what;
        if (!c.cancel) {
            EXPECT_LT(took, 2500000u) << c.what;  // at the due time, not at the wait's own timeout
        }
    }
}

TEST(Time, TickWrapsAndClocksMove) {
    EXPECT_EQ(TickElapsed(0xFFFFFFF0u, 0x10u), 0x20u);
    const uint64_t a = MonotonicMicros();
    EXPECT_GE(MonotonicMicros(), a);
    ManualClock clock(1000);
    clock.Advance(0xFFFFFFFFull * 1000);
    EXPECT_EQ(clock.NowTick32(), 0u);  // 1 + 0xFFFFFFFF ms wraps to 0
}

namespace xhplat {
namespace {

TEST(Thread, TimedJoinAndDestructionOnItself) {
    Handle go = EventCreate(true, false);
    Handle done = EventCreate(true, false);
    {
        Thread t;
        ASSERT_TRUE(t.Start([&] { WaitOne(go, kInfinite); }));
        EXPECT_FALSE(t.JoinFor(0));  // still waiting
        EventSet(go);
        EXPECT_TRUE(t.JoinFor(kInfinite));
        EXPECT_FALSE(t.Joinable());
    }
    // The body ends the object that owns its thread: it detaches rather than ending the process.
    EventReset(go);
    auto* owner = new Thread;
    ASSERT_TRUE(owner->Start([&] {
        WaitOne(go, kInfinite);
        delete owner;
        EventSet(done);
    }));
    EventSet(go);
    EXPECT_EQ(WaitOne(done, 10000), kWaitObject0);
    HandleClose(go);
    HandleClose(done);
}

// Windows sets the priority inside the "Pro Audio" class; elsewhere there is none to set.
TEST(Thread, ProAudioPriority) {
    Thread t;
    bool entered = false, set = true;
    t.Start([&] {
        void* token = EnterProAudioClass();
        entered = token != nullptr;
        set = SetProAudioPriority(token, ProAudioPriority::Critical);
        LeaveProAudioClass(token);
    });
    t.Join();
#if defined(_WIN32)
    EXPECT_TRUE(entered);
    EXPECT_TRUE(set);
#else
    EXPECT_FALSE(set);
#endif
    EXPECT_FALSE(SetProAudioPriority(nullptr, ProAudioPriority::Critical));
}

#if !defined(_WIN32)
// Idle is the scheduler's idle class: a thread that wakes takes the processor from it at once.
TEST(Thread, IdlePriorityIsTheIdleClass) {
    Thread t;
    int idlePolicy = -1, normalPolicy = SCHED_OTHER;
    ThreadPriority idleRead = ThreadPriority::Normal, normalRead = ThreadPriority::Normal;
    bool idleSet = false;
    t.Start([&] {
        idleSet = SetCurrentThreadPriority(ThreadPriority::Idle);
        idlePolicy = sched_getscheduler(0);
        idleRead = GetCurrentThreadPriority();
        if (SetCurrentThreadPriority(ThreadPriority::Normal)) {  // leaving the class may need privileges
            normalPolicy = sched_getscheduler(0);
            normalRead = GetCurrentThreadPriority();
        }
    });
    t.Join();
    EXPECT_TRUE(idleSet);
    EXPECT_EQ(idlePolicy, SCHED_IDLE);
    EXPECT_EQ(idleRead, ThreadPriority::Idle);
    EXPECT_EQ(normalPolicy, SCHED_OTHER);
    EXPECT_EQ(normalRead, ThreadPriority::Normal);
}
#endif

#if !defined(_WIN32)
// A real-time thread keeps its class whatever level it asks for, whether it entered the class
// here or something outside (a real-time broker) put it there after its priority was read.
TEST(Thread, RealTimeThreadKeepsItsClass) {
    for (const bool entered : {true, false}) {
        for (const ThreadPriority p : {ThreadPriority::Idle, ThreadPriority::Lowest, ThreadPriority::Normal,
                                       ThreadPriority::TimeCritical}) {
            int policy = -1;
            ThreadPriority read = ThreadPriority::Normal;
            bool refused = false;
            Thread t;
            ASSERT_TRUE(t.Start([&] {
                GetCurrentThreadPriority();
                void* token = entered ? EnterProAudioClass() : nullptr;
                const sched_param rt{1};
                refused = entered ? token == nullptr : ::sched_setscheduler(0, SCHED_FIFO, &rt) != 0;
                if (refused) return;
                SetCurrentThreadPriority(p);
                policy = sched_getscheduler(0);
                read = GetCurrentThreadPriority();
                LeaveProAudioClass(token);
            }));
            t.Join();
            if (refused) GTEST_SKIP() << "no privilege for the real-time class";
            EXPECT_EQ(policy, SCHED_FIFO) << entered << " " << int(p);
            EXPECT_EQ(read, p) << entered << " " << int(p);
        }
    }
}
#endif

TEST(Thread, PriorityReadsBackForRestoring) {
    // A new thread starts at its creator's priority (normal unless the tests were started niced).
    const ThreadPriority creator = GetCurrentThreadPriority();
    Thread t;
    ThreadPriority before = ThreadPriority::Idle, lowered = ThreadPriority::Normal;
    t.Start([&] {
        before = GetCurrentThreadPriority();
        if (SetCurrentThreadPriority(ThreadPriority::Lowest)) lowered = GetCurrentThreadPriority();
        else lowered = ThreadPriority::Lowest;  // the system refused: nothing to read back
    });
    t.Join();
    EXPECT_EQ(before, creator);
    EXPECT_EQ(lowered, ThreadPriority::Lowest);
}

}  // namespace
}  // namespace xhplat
