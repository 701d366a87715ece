// Scheduler, dispatcher objects, pool and handle table.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <string>

#include "test_support.h"

namespace xh::km {
namespace {

using test::join;
using test::startThread;
using test::TestMachine;

TEST(Scheduler, DelaysRunInVirtualTime) {
    TestMachine tm;
    int64_t start = -1, end = -1;
    std::function<void()> body = [&] {
        start = tm.machine.now();
        for (int i = 0; i < 4; ++i) {
            LARGE_INTEGER d = relativeMs(250);
            KeDelayExecutionThread(KernelMode, false, &d);
        }
        end = tm.machine.now();
    };
    auto wall = std::chrono::steady_clock::now();
    join(startThread(&body));
    auto wallMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - wall).count();
    EXPECT_EQ(end - start, 1000 * 10000);
    EXPECT_LT(wallMs, 1000);  // the delays do not sleep
}

// A scenario mixing threads of two priorities, timers with DPCs and DPCs queued from threads.
std::string runScenario() {
    TestMachine tm;
    std::string log;
    KTIMER timer;
    KDPC timerDpc, threadDpc;
    KEVENT go;
    KeInitializeEvent(&go, NotificationEvent, false);
    KeInitializeTimerEx(&timer, NotificationTimer);
    std::function<void(const std::string&)> note = [&](const std::string& s) {
        log += s + "@" + std::to_string(tm.machine.now() / 10000) + " ";
    };
    struct Ctx {
        std::function<void(const std::string&)>* log;
        int ticks = 0;
    } ctx{&note};
    KeInitializeDpc(
        &timerDpc, [](KDPC*, PVOID c, PVOID, PVOID) { auto* x = static_cast<Ctx*>(c); (*x->log)("T" + std::to_string(++x->ticks)); },
        &ctx);
    KeInitializeDpc(&threadDpc, [](KDPC*, PVOID c, PVOID, PVOID) { (*static_cast<Ctx*>(c)->log)("D"); }, &ctx);
    std::function<void()> a = [&] {
        KeWaitForSingleObject(&go, Executive, KernelMode, false, nullptr);
        note("a");
        KeInsertQueueDpc(&threadDpc, nullptr, nullptr);
        LARGE_INTEGER d = relativeMs(7);
        KeDelayExecutionThread(KernelMode, false, &d);
        note("a2");
    };
    std::function<void()> b = [&] {
        KeSetPriorityThread(KeGetCurrentThread(), 20);
        KeWaitForSingleObject(&go, Executive, KernelMode, false, nullptr);
        note("b");
        LARGE_INTEGER d = relativeMs(3);
        KeDelayExecutionThread(KernelMode, false, &d);
        note("b2");
    };
    PKTHREAD ta = startThread(&a);
    PKTHREAD tb = startThread(&b);
    KeSetTimerEx(&timer, relativeMs(2), 4, &timerDpc);
    LARGE_INTEGER d = relativeMs(1);
    KeDelayExecutionThread(KernelMode, false, &d);
    KeSetEvent(&go, 0, false);
    join(ta);
    join(tb);
    KeCancelTimer(&timer);
    return log;
}

TEST(Scheduler, OrderIsTheSameOnEveryRun) {
    const std::string first = runScenario();
    // Higher priority runs first; the timer ticks every 4 ms from 2 ms.
    EXPECT_NE(first.find("b@1 a@1 D@1"), std::string::npos) << first;
    EXPECT_NE(first.find("T1@2"), std::string::npos) << first;
    EXPECT_NE(first.find("b2@4"), std::string::npos) << first;
    EXPECT_NE(first.find("a2@8"), std::string::npos) << first;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(runScenario(), first) << "run " << i;
}

TEST(Scheduler, RecursiveMutexTryAndTimedWaits) {
    TestMachine tm;
    KMUTEX m;
    KeInitializeMutex(&m, 0);
    KEVENT held, tried;
    KeInitializeEvent(&held, NotificationEvent, false);
    KeInitializeEvent(&tried, NotificationEvent, false);
    NTSTATUS tryStatus = 0, timedStatus = 0, finalStatus = 0;
    int64_t timedWaited = 0;
    std::function<void()> owner = [&] {
        ASSERT_EQ(KeWaitForSingleObject(&m, Executive, KernelMode, false, nullptr), STATUS_SUCCESS);
        ASSERT_EQ(KeWaitForSingleObject(&m, Executive, KernelMode, false, nullptr), STATUS_SUCCESS);  // re-entered
        KeSetEvent(&held, 0, false);
        KeWaitForSingleObject(&tried, Executive, KernelMode, false, nullptr);
        KeReleaseMutex(&m, false);
        LARGE_INTEGER d = relativeMs(5);
        KeDelayExecutionThread(KernelMode, false, &d);
        KeReleaseMutex(&m, false);  // only now is it free
    };
    std::function<void()> other = [&] {
        KeWaitForSingleObject(&held, Executive, KernelMode, false, nullptr);
        LARGE_INTEGER zero = largeInteger(0), t50 = relativeMs(50);
        tryStatus = KeWaitForSingleObject(&m, Executive, KernelMode, false, &zero);
        int64_t t0 = tm.machine.now();
        KeSetEvent(&tried, 0, false);
        timedStatus = KeWaitForSingleObject(&m, Executive, KernelMode, false, &t50);
        timedWaited = tm.machine.now() - t0;
        finalStatus = KeWaitForSingleObject(&m, Executive, KernelMode, false, nullptr);
        KeReleaseMutex(&m, false);  // both acquisitions are given back
        KeReleaseMutex(&m, false);
    };
    PKTHREAD a = startThread(&owner);
    PKTHREAD b = startThread(&other);
    join(a);
    join(b);
    EXPECT_EQ(tryStatus, STATUS_TIMEOUT);
    EXPECT_EQ(timedStatus, STATUS_SUCCESS);  // the owner let go after 5 ms
    EXPECT_EQ(timedWaited, 5 * 10000);
    EXPECT_EQ(finalStatus, STATUS_SUCCESS);
    EXPECT_TRUE(tm.diagnostics.empty());
}

// A thread that ends owning a mutex is reported, and the next owner learns it once.
TEST(Scheduler, MutexOfAnEndedThreadIsAbandonedAndReported) {
    TestMachine tm;
    KMUTEX m;
    KeInitializeMutex(&m, 0);
    std::function<void()> owner = [&] { KeWaitForSingleObject(&m, Executive, KernelMode, false, nullptr); };
    join(startThread(&owner));
    ASSERT_EQ(tm.count(DiagnosticKind::Deadlock), 1u);
    EXPECT_NE(tm.diagnostics[0].message.find("ended holding kernel mutex"), std::string::npos);
    NTSTATUS first = 0, second = 0;
    std::function<void()> next = [&] {
        first = KeWaitForSingleObject(&m, Executive, KernelMode, false, nullptr);
        KeReleaseMutex(&m, false);
        second = KeWaitForSingleObject(&m, Executive, KernelMode, false, nullptr);
        KeReleaseMutex(&m, false);
    };
    join(startThread(&next));
    EXPECT_EQ(first, STATUS_ABANDONED_WAIT_0);
    EXPECT_EQ(second, STATUS_SUCCESS);
    EXPECT_EQ(tm.count(DiagnosticKind::Deadlock), 1u);  // released in time: nothing more

    // A thread already waiting when the owner ends is woken with the news (as index 1 of two).
    KEVENT never;
    KeInitializeEvent(&never, NotificationEvent, false);
    std::function<void()> briefOwner = [&] {
        KeWaitForSingleObject(&m, Executive, KernelMode, false, nullptr);
        LARGE_INTEGER d = relativeMs(1);
        KeDelayExecutionThread(KernelMode, false, &d);
    };
    NTSTATUS woken = 0;
    std::function<void()> waiter = [&] {
        PVOID objects[] = {&never, &m};
        woken = KeWaitForMultipleObjects(2, objects, WaitAny, Executive, KernelMode, false, nullptr, nullptr);
        KeReleaseMutex(&m, false);
    };
    PKTHREAD a = startThread(&briefOwner);
    PKTHREAD b = startThread(&waiter);
    join(a);
    join(b);
    EXPECT_EQ(woken, STATUS_ABANDONED_WAIT_0 + 1);
    EXPECT_EQ(tm.count(DiagnosticKind::Deadlock), 2u);
}

#ifdef __linux__
// A machine that lives long starts and ends many threads: an ended one keeps no stack mapped.
TEST(Scheduler, EndedThreadsKeepNoStack) {
    auto mappings = [] {
        size_t n = 0;
        if (FILE* f = std::fopen("/proc/self/maps", "r")) {
            for (int c; (c = std::fgetc(f)) != EOF;) n += c == '\n';
            std::fclose(f);
        }
        return n;
    };
    TestMachine tm;
    std::function<void()> nothing = [] {};
    join(startThread(&nothing));
    const size_t before = mappings();
    for (int i = 0; i < 200; ++i) join(startThread(&nothing));
    // Two mappings a thread (stack and guard) were kept before; a few may be the allocator's.
    EXPECT_LT(mappings(), before + 40);
    EXPECT_TRUE(tm.diagnostics.empty());
}
#endif

// A thread started while the machine shuts down (here by a thread's unwinding from its ended
// wait) is ended as well: teardown returns, and the late thread's routine never runs.
TEST(Scheduler, ThreadStartedDuringTeardownIsEnded) {
    bool lateRan = false;
    std::function<void()> late = [&] {
        lateRan = true;
        KEVENT never;
        KeInitializeEvent(&never, NotificationEvent, false);
        KeWaitForSingleObject(&never, Executive, KernelMode, false, nullptr);
    };
    struct StartsOnUnwind {
        std::function<void()>* fn;
        ~StartsOnUnwind() { ObDereferenceObject(startThread(fn)); }
    };
    KEVENT waiting;
    KeInitializeEvent(&waiting, NotificationEvent, false);
    std::function<void()> body = [&] {
        StartsOnUnwind starts{&late};
        KEVENT never;
        KeInitializeEvent(&never, NotificationEvent, false);
        KeSetEvent(&waiting, 0, false);
        KeWaitForSingleObject(&never, Executive, KernelMode, false, nullptr);
    };
    TestMachine tm;
    ObDereferenceObject(startThread(&body));
    KeWaitForSingleObject(&waiting, Executive, KernelMode, false, nullptr);
    tm.machine.shutdown();
    EXPECT_FALSE(lateRan);
    EXPECT_EQ(tm.count(DiagnosticKind::ThreadLeak), 1u);  // the thread that was running
}

// After teardown nothing runs in the machine: kernel calls from outside it (a close routine
// run as the last handles close, code that outlives the machine's work) return at once. A wait
// that nothing satisfies at once times out, and a thread started then ends before its routine.
TEST(Scheduler, KernelCallsAfterTeardownReturn) {
    bool lateRan = false;
    std::function<void()> late = [&] { lateRan = true; };
    {
        TestMachine tm;
        tm.machine.shutdown();
        KEVENT e;
        KeInitializeEvent(&e, NotificationEvent, true);
        EXPECT_EQ(KeWaitForSingleObject(&e, Executive, KernelMode, false, nullptr), STATUS_SUCCESS);
        KeResetEvent(&e);
        LARGE_INTEGER soon = relativeMs(1);
        EXPECT_EQ(KeWaitForSingleObject(&e, Executive, KernelMode, false, &soon), STATUS_TIMEOUT);
        EXPECT_EQ(KeWaitForSingleObject(&e, Executive, KernelMode, false, nullptr), STATUS_TIMEOUT);
        KSPIN_LOCK lock;
        KeInitializeSpinLock(&lock);
        KIRQL old;
        KeAcquireSpinLock(&lock, &old);
        KeReleaseSpinLock(&lock, old);
        ObDereferenceObject(startThread(&late));
    }
    EXPECT_FALSE(lateRan);
}

// After teardown threads from outside still take turns: one attached for good that polls with
// timed waits lets in another that enters to set what it polls for.
TEST(Scheduler, OutsideThreadsTakeTurnsAfterTeardown) {
    TestMachine tm;
    tm.machine.shutdown();
    KEVENT e;
    KeInitializeEvent(&e, NotificationEvent, false);
    tm.machine.attachCurrentThread();
    std::thread setter([&] { KeSetEvent(&e, 0, false); });
    NTSTATUS s = STATUS_TIMEOUT;
    for (int i = 0; i < 500 && s != STATUS_SUCCESS; ++i) {
        LARGE_INTEGER d = relativeMs(1);
        s = KeWaitForSingleObject(&e, Executive, KernelMode, false, &d);
        if (s != STATUS_SUCCESS) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(s, STATUS_SUCCESS);
    tm.machine.detachCurrentThread();
    setter.join();
}

// Teardown from a system thread: the other threads end (and are reported), the caller goes on
// until its next wait, which ends it, and the machine's end waits for that.
TEST(Scheduler, TeardownFromASystemThreadEndsTheOthers) {
    bool otherRan = false, callerWaited = false;
    std::function<void()> other = [&] {
        KEVENT never;
        KeInitializeEvent(&never, NotificationEvent, false);
        KeWaitForSingleObject(&never, Executive, KernelMode, false, nullptr);
        otherRan = true;
    };
    {
        MachineOptions unattached;
        unattached.attachCreator = false;
        TestMachine tm(unattached);
        std::mutex m;
        std::condition_variable cv;
        bool shutDown = false;
        std::function<void()> caller = [&] {
            ObDereferenceObject(startThread(&other));
            LARGE_INTEGER d = relativeMs(1);
            KeDelayExecutionThread(KernelMode, false, &d);
            tm.machine.shutdown();
            {
                std::lock_guard<std::mutex> g(m);
                shutDown = true;
                cv.notify_all();
            }
            KEVENT never;
            KeInitializeEvent(&never, NotificationEvent, false);
            KeWaitForSingleObject(&never, Executive, KernelMode, false, nullptr);
            callerWaited = true;
        };
        ObDereferenceObject(startThread(&caller));
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return shutDown; });
        EXPECT_EQ(tm.count(DiagnosticKind::ThreadLeak), 1u);  // the other thread, not the caller
    }
    EXPECT_FALSE(otherRan);
    EXPECT_FALSE(callerWaited);
}

// A busy wait on the performance counter ends: past 64 reads without a wait each read moves the
// clock 1 us, and 10 ms of that is reported once per spin.
TEST(Scheduler, CounterSpinAdvancesTimeAndIsReported) {
    TestMachine tm;
    LARGE_INTEGER frequency{};
    KeQueryPerformanceCounter(&frequency);
    ASSERT_EQ(frequency.QuadPart, 10000000);  // 100 ns units
    int64_t spun[3] = {};
    size_t reports[3] = {};
    int reads = 0;
    std::function<void()> body = [&] {
        const int64_t lengths[3] = {5, 25, 11};  // ms
        for (int i = 0; i < 3; ++i) {
            LARGE_INTEGER d = relativeMs(1);
            KeDelayExecutionThread(KernelMode, false, &d);  // a wait starts each spin afresh
            const int64_t t0 = tm.machine.now();
            const int64_t start = KeQueryPerformanceCounter(nullptr).QuadPart;
            while (KeQueryPerformanceCounter(nullptr).QuadPart < start + lengths[i] * 10000)
                if (i == 0) ++reads;
            spun[i] = tm.machine.now() - t0;
            reports[i] = tm.count(DiagnosticKind::BusyWait);
        }
    };
    join(startThread(&body));
    // 5 ms: read 64 + 5000 reaches it, exactly 5 ms later; below the 10 ms report.
    EXPECT_EQ(spun[0], 5 * 10000);
    EXPECT_EQ(reads + 2, 64 + 5000);  // + the start read and the last one
    EXPECT_EQ(reports[0], 0u);
    EXPECT_EQ(spun[1], 25 * 10000);
    EXPECT_EQ(reports[1], 1u);  // once, at 10 ms
    EXPECT_EQ(spun[2], 11 * 10000);
    EXPECT_EQ(reports[2], 2u);
}

// Every thread waiting with no timer due is reported with the waiters and their objects, and
// the machine goes on when someone outside it acts.
TEST(Scheduler, StallIsReportedWithTheWaitingThreads) {
    MachineOptions o;
    o.stallReportMs = 20;
    TestMachine tm(o);
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> stalls;
    tm.machine.setDiagnosticHook([&](const Diagnostic& d) {
        std::lock_guard<std::mutex> g(m);
        if (d.kind == DiagnosticKind::Deadlock) stalls.push_back(d.message);
        cv.notify_all();
    });
    KEVENT never;
    KeInitializeEvent(&never, NotificationEvent, false);
    std::function<void()> waiter = [&] { KeWaitForSingleObject(&never, Executive, KernelMode, false, nullptr); };
    PKTHREAD t = startThread(&waiter);
    // Outside the machine: once the stall is reported, the event is set.
    std::thread rescuer([&] {
        std::unique_lock<std::mutex> g(m);
        cv.wait_for(g, std::chrono::seconds(30), [&] { return !stalls.empty(); });
        g.unlock();
        KeSetEvent(&never, 0, false);
    });
    tm.machine.detachCurrentThread();
    join(t);
    rescuer.join();
    ASSERT_EQ(stalls.size(), 1u);
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<void*>(&never));
    EXPECT_NE(stalls[0].find("every thread waits and no timer is due"), std::string::npos) << stalls[0];
    EXPECT_NE(stalls[0].find(std::string("waits on event ") + address), std::string::npos) << stalls[0];
}

TEST(Scheduler, EventsAndWaitAny) {
    TestMachine tm;
    KEVENT sync, note, never;
    KeInitializeEvent(&sync, SynchronizationEvent, false);
    KeInitializeEvent(&note, NotificationEvent, false);
    KeInitializeEvent(&never, NotificationEvent, false);
    int syncWakes = 0, noteWakes = 0;
    std::function<void()> syncWaiter = [&] {
        LARGE_INTEGER t = relativeMs(100);
        if (KeWaitForSingleObject(&sync, Executive, KernelMode, false, &t) == STATUS_SUCCESS) ++syncWakes;
    };
    std::function<void()> noteWaiter = [&] {
        PVOID objs[2] = {&never, &note};
        if (KeWaitForMultipleObjects(2, objs, WaitAny, Executive, KernelMode, false, nullptr, nullptr) ==
            STATUS_WAIT_0 + 1)
            ++noteWakes;
    };
    PKTHREAD t[4] = {startThread(&syncWaiter), startThread(&syncWaiter), startThread(&noteWaiter),
                     startThread(&noteWaiter)};
    tm.machine.runFor(1);
    KeSetEvent(&sync, 0, false);
    KeSetEvent(&note, 0, false);
    for (auto* x : t) join(x);
    EXPECT_EQ(syncWakes, 1);  // one waiter took the synchronisation event, the other timed out
    EXPECT_EQ(noteWakes, 2);
    EXPECT_EQ(KeReadStateEvent(&sync), 0);
    EXPECT_EQ(KeReadStateEvent(&note), 1);

    PVOID objs[2] = {&never, &sync};
    LARGE_INTEGER t10 = relativeMs(10);
    int64_t t0 = tm.machine.now();
    EXPECT_EQ(KeWaitForMultipleObjects(2, objs, WaitAny, Executive, KernelMode, false, &t10, nullptr),
              STATUS_TIMEOUT);
    EXPECT_EQ(tm.machine.now() - t0, 10 * 10000);
}

TEST(Scheduler, BlockingWaitUnderSpinLockIsReported) {
    TestMachine tm;
    KSPIN_LOCK lock;
    KeInitializeSpinLock(&lock);
    KEVENT ev;
    KeInitializeEvent(&ev, NotificationEvent, false);
    KIRQL old;
    KeAcquireSpinLock(&lock, &old);
    EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);
    EXPECT_EQ(KeWaitForSingleObject(&ev, Executive, KernelMode, false, nullptr), STATUS_TIMEOUT);
    KeReleaseSpinLock(&lock, old);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
    ASSERT_EQ(tm.count(DiagnosticKind::BlockingWaitAtDispatch), 1u);
    EXPECT_NE(tm.diagnostics[0].message.find("spin lock"), std::string::npos);

    // A poll at DISPATCH_LEVEL is allowed; a wait inside a DPC is reported.
    KDPC dpc;
    KeInitializeDpc(
        &dpc,
        [](KDPC*, PVOID c, PVOID, PVOID) {
            LARGE_INTEGER zero = largeInteger(0);
            KeWaitForSingleObject(c, Executive, KernelMode, false, &zero);
            LARGE_INTEGER t = relativeMs(1);
            KeWaitForSingleObject(c, Executive, KernelMode, false, &t);
        },
        &ev);
    KeInsertQueueDpc(&dpc, nullptr, nullptr);
    ASSERT_EQ(tm.count(DiagnosticKind::BlockingWaitAtDispatch), 2u);
    EXPECT_NE(tm.diagnostics[1].message.find("DPC"), std::string::npos);
}

TEST(Scheduler, ExtendedStateSavesNestAndAreRestoredAtTheirIrqlInReverseOrder) {
    TestMachine tm;
    XSTATE_SAVE outer, inner;
    ASSERT_EQ(KeSaveExtendedProcessorState(XSTATE_MASK_AVX, &outer), STATUS_SUCCESS);
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    ASSERT_EQ(KeSaveExtendedProcessorState(XSTATE_MASK_AVX, &inner), STATUS_SUCCESS);
    KeRestoreExtendedProcessorState(&inner);
    KeLowerIrql(old);
    KeRestoreExtendedProcessorState(&outer);
    EXPECT_TRUE(tm.diagnostics.empty());

    // Out of order, and at another IRQL than the save.
    ASSERT_EQ(KeSaveExtendedProcessorState(XSTATE_MASK_AVX, &outer), STATUS_SUCCESS);
    ASSERT_EQ(KeSaveExtendedProcessorState(XSTATE_MASK_AVX, &inner), STATUS_SUCCESS);
    KeRestoreExtendedProcessorState(&outer);
    EXPECT_EQ(tm.count(DiagnosticKind::IrqlMisuse), 1u);
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    ASSERT_EQ(KeSaveExtendedProcessorState(XSTATE_MASK_AVX, &inner), STATUS_SUCCESS);
    KeLowerIrql(old);
    KeRestoreExtendedProcessorState(&inner);
    EXPECT_EQ(tm.count(DiagnosticKind::IrqlMisuse), 2u);

    // Above DISPATCH_LEVEL the save fails.
    KeRaiseIrql(HIGH_LEVEL, &old);
    EXPECT_EQ(KeSaveExtendedProcessorState(XSTATE_MASK_AVX, &inner), STATUS_INVALID_PARAMETER);
    KeLowerIrql(old);
    EXPECT_EQ(tm.count(DiagnosticKind::IrqlMisuse), 3u);
}

TEST(Scheduler, ADpcQueuedAgainBeforeItRunsRunsOnceWithItsFirstArguments) {
    TestMachine tm;
    struct Seen {
        int runs = 0;
        PVOID a1 = nullptr, a2 = nullptr;
    } seen;
    KDPC dpc;
    KeInitializeDpc(
        &dpc,
        [](KDPC*, PVOID c, PVOID a1, PVOID a2) {
            auto* s = static_cast<Seen*>(c);
            ++s->runs;
            s->a1 = a1;
            s->a2 = a2;
        },
        &seen);
    int x = 0, y = 0;
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    EXPECT_TRUE(KeInsertQueueDpc(&dpc, &x, &y));
    EXPECT_FALSE(KeInsertQueueDpc(&dpc, &y, &x));
    EXPECT_EQ(seen.runs, 0);
    KeLowerIrql(old);
    EXPECT_EQ(seen.runs, 1);
    EXPECT_EQ(seen.a1, &x);
    EXPECT_EQ(seen.a2, &y);
    // Once it has run it is queued afresh.
    EXPECT_TRUE(KeInsertQueueDpc(&dpc, &y, &x));
    EXPECT_EQ(seen.runs, 2);
    EXPECT_EQ(seen.a1, &y);
}

TEST(Scheduler, PeriodicHighResolutionTimerWakesAWaiter) {
    TestMachine tm;
    int callbacks = 0;
    EX_TIMER* t = ExAllocateTimer([](EX_TIMER*, PVOID c) { ++*static_cast<int*>(c); }, &callbacks,
                                  EX_TIMER_HIGH_RESOLUTION);
    ASSERT_NE(t, nullptr);
    ULONG res = ExSetTimerResolution(10000, true);
    EXPECT_EQ(res, 10000u);
    ExSetTimer(t, -4 * 10000, 10000, nullptr);  // first after 4 ms, then every 1 ms
    EXPECT_EQ(KeWaitForSingleObject(t, Executive, KernelMode, false, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(tm.machine.now(), 4 * 10000);
    tm.machine.runFor(10);
    EXPECT_EQ(callbacks, 11);  // at 4, 5, ..., 14 ms
    ExDeleteTimer(t, true, true, nullptr);
    EXPECT_EQ(ExSetTimerResolution(0, false), 156250u);  // restored
    EXPECT_TRUE(tm.machine.shutdown().empty());
}

// In real time a periodic timer whose DPC outlasts its period is due again as soon as the DPC
// ends; a thread that comes in from outside still gets its turn between two of them.
TEST(RealTime, AnOverdueTimerLetsAnEnteringThreadIn) {
    MachineOptions o;
    o.clock = ClockMode::RealTime;
    o.attachCreator = false;
    TestMachine tm(o);
    struct Spin {
        std::atomic<bool> on{true};
        std::atomic<int> runs{0};
    } spin;
    EX_TIMER* t = nullptr;
    std::thread([&] {
        tm.machine.attachCurrentThread();
        t = ExAllocateTimer(
            [](EX_TIMER*, PVOID c) {
                auto* s = static_cast<Spin*>(c);
                ++s->runs;
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
                while (s->on && std::chrono::steady_clock::now() < until) {
                }
            },
            &spin, EX_TIMER_HIGH_RESOLUTION);
        ExSetTimer(t, -10000, 10000, nullptr);  // every 1 ms, each run 2 ms long
        tm.machine.detachCurrentThread();
    }).join();
    ASSERT_NE(t, nullptr);
    while (spin.runs < 3) std::this_thread::yield();

    std::atomic<bool> entered{false};
    std::thread outside([&] {
        KEVENT e;
        KeInitializeEvent(&e, NotificationEvent, false);
        KeSetEvent(&e, 0, false);  // enters the machine for the call
        entered = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!entered && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    EXPECT_TRUE(entered) << "kept out while the timer ran " << spin.runs << " times";
    spin.on = false;  // short runs end a starvation either way
    outside.join();
    std::thread([&] {
        tm.machine.attachCurrentThread();
        ExDeleteTimer(t, true, true, nullptr);
        tm.machine.detachCurrentThread();
    }).join();
    EXPECT_TRUE(tm.machine.shutdown().empty());
}

// A thread from outside that waits with a time-out as the machine shuts down still returns by
// its deadline: no idle loop fires its time-out after teardown.
TEST(RealTime, AnOutsideWaitWithATimeoutEndsAfterTeardown) {
    MachineOptions o;
    o.clock = ClockMode::RealTime;
    o.attachCreator = false;
    TestMachine tm(o);
    KEVENT e;
    KeInitializeEvent(&e, NotificationEvent, false);
    std::atomic<bool> waiting{false}, returned{false};
    std::atomic<NTSTATUS> status{STATUS_SUCCESS};
    std::thread outside([&] {
        LARGE_INTEGER d = relativeMs(100);
        waiting = true;
        status = KeWaitForSingleObject(&e, Executive, KernelMode, false, &d);
        returned = true;
    });
    while (!waiting) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // inside its wait
    tm.machine.shutdown();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!returned && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(returned) << "the wait outlived its deadline";
    if (!returned) KeSetEvent(&e, 0, false);  // lets it go
    outside.join();
    EXPECT_EQ(status, STATUS_TIMEOUT);
}

TEST(Pool, LeakReportNamesTheTagAndInjectionFailsTheNthAllocation) {
    TestMachine tm;
    void* keep = ExAllocatePoolWithTag(NonPagedPoolNx, 64, poolTag("KRWE"));
    void* freed = ExAllocatePool2(POOL_FLAG_NON_PAGED, 16, poolTag("PcCr"));
    ASSERT_NE(keep, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(freed)[15], 0);  // ExAllocatePool2 zeroes
    ExFreePoolWithTag(freed, poolTag("PcCr"));

    tm.machine.failAllocation(2, poolTag("PcNw"));
    EXPECT_NE(ExAllocatePoolWithTag(NonPagedPool, 8, poolTag("KRWE")), nullptr);  // other tag: not counted
    void* first = ExAllocatePoolWithTag(NonPagedPool, 8, poolTag("PcNw"));
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(ExAllocatePoolWithTag(NonPagedPool, 8, poolTag("PcNw")), nullptr);
    void* third = ExAllocatePoolWithTag(NonPagedPool, 8, poolTag("PcNw"));
    EXPECT_NE(third, nullptr);
    ExFreePool(first);
    ExFreePool(third);

    ExFreePool(reinterpret_cast<void*>(0x1000));  // unknown block: reported, not fatal
    EXPECT_EQ(tm.count(DiagnosticKind::PoolMisuse), 1u);

    auto leaks = tm.machine.shutdown();
    ASSERT_EQ(leaks.size(), 1u);
    EXPECT_EQ(leaks[0].tagText, "KRWE");
    EXPECT_EQ(leaks[0].blocks, 2u);
    EXPECT_EQ(leaks[0].bytes, 72u);
    ASSERT_EQ(tm.count(DiagnosticKind::PoolLeak), 1u);
    EXPECT_NE(tm.diagnostics.back().message.find("\"KRWE\""), std::string::npos);
}

// The pool holds its limit and no more; a request past it fails instead of ending the process,
// and freed bytes count again.
TEST(Pool, AllocationsPastTheLimitFail) {
    MachineOptions o;
    o.poolLimitBytes = 1000;
    TestMachine tm(o);
    void* a = ExAllocatePoolWithTag(NonPagedPoolNx, 600, poolTag("Lim1"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ExAllocatePoolWithTag(NonPagedPoolNx, 401, poolTag("Lim2")), nullptr);  // 600 + 401 = 1001
    void* b = ExAllocatePoolWithTag(NonPagedPoolNx, 400, poolTag("Lim2"));          // 600 + 400 = 1000
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ExAllocatePoolWithTag(NonPagedPoolNx, 1, poolTag("Lim3")), nullptr);
    EXPECT_EQ(ExAllocatePoolWithTag(NonPagedPoolNx, SIZE_MAX, poolTag("Lim3")), nullptr);
    ExFreePoolWithTag(a, poolTag("Lim1"));
    void* c = ExAllocatePoolWithTag(NonPagedPoolNx, 600, poolTag("Lim1"));
    EXPECT_NE(c, nullptr);
    ExFreePool(b);
    ExFreePool(c);
    EXPECT_TRUE(tm.machine.shutdown().empty());
}

TEST(Pool, FreeingAnArmedTimerIsReported) {
    TestMachine tm;
    auto* t = static_cast<KTIMER*>(ExAllocatePoolZero(NonPagedPool, sizeof(KTIMER), poolTag("KRWE")));
    KeInitializeTimer(t);
    KeSetTimer(t, relativeMs(5), nullptr);
    ExFreePool(t);
    EXPECT_EQ(tm.count(DiagnosticKind::PoolMisuse), 1u);
    tm.machine.runFor(10);  // the freed timer never fires
}

TEST(Handles, UserEventIsSignalledThroughAKernelReference) {
    TestMachine tm;
    HANDLE user = createUserEvent(false, false, EVENT_MODIFY_STATE | SYNCHRONIZE);
    PVOID obj = nullptr;
    EXPECT_EQ(ObReferenceObjectByHandle(user, EVENT_MODIFY_STATE, PsThreadType, UserMode, &obj, nullptr),
              STATUS_OBJECT_TYPE_MISMATCH);
    EXPECT_EQ(ObReferenceObjectByHandle(user, EVENT_ALL_ACCESS, ExEventObjectType, UserMode, &obj, nullptr),
              STATUS_ACCESS_DENIED);
    EXPECT_EQ(ObReferenceObjectByHandle(reinterpret_cast<HANDLE>(0x7777), 0, nullptr, UserMode, &obj, nullptr),
              STATUS_INVALID_HANDLE);
    // A 32-bit caller's handle arrives in the low half of a 64-bit field; the driver passes
    // the low half on, and user handle values fit in it.
    uint64_t wide = reinterpret_cast<uintptr_t>(user) | 0xABCD000000000000ull;
    ASSERT_EQ(ObReferenceObjectByHandle(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(static_cast<uint32_t>(wide))),
                                        EVENT_MODIFY_STATE, ExEventObjectType, UserMode, &obj, nullptr),
              STATUS_SUCCESS);
    auto* ev = static_cast<KEVENT*>(obj);
    KeSetEvent(ev, 8, false);
    EXPECT_EQ(ZwClose(user), STATUS_SUCCESS);  // the reference keeps the object alive
    EXPECT_EQ(KeWaitForSingleObject(ev, Executive, KernelMode, false, nullptr), STATUS_SUCCESS);
    ObDereferenceObject(ev);

    HANDLE kernelThread;
    std::function<void()> nothing = [] {};
    PsCreateSystemThread(&kernelThread, 0, nullptr, nullptr, nullptr,
                         [](PVOID c) { (*static_cast<std::function<void()>*>(c))(); }, &nothing);
    EXPECT_EQ(ObReferenceObjectByHandle(kernelThread, 0, PsThreadType, UserMode, &obj, nullptr),
              STATUS_INVALID_HANDLE);
    EXPECT_EQ(ZwClose(kernelThread), STATUS_SUCCESS);
    EXPECT_TRUE(tm.diagnostics.empty());
}

TEST(Status, ClassesAndWin32Mapping) {
    EXPECT_TRUE(NT_SUCCESS(STATUS_TIMEOUT));
    EXPECT_TRUE(NT_WARNING(STATUS_BUFFER_OVERFLOW));
    EXPECT_FALSE(NT_SUCCESS(STATUS_BUFFER_OVERFLOW));
    EXPECT_TRUE(NT_ERROR(STATUS_INVALID_DEVICE_STATE));
    EXPECT_EQ(ntStatusToWin32Error(STATUS_BUFFER_OVERFLOW), win32::ERROR_MORE_DATA);
    EXPECT_EQ(ntStatusToWin32Error(STATUS_ACCESS_DENIED), win32::ERROR_ACCESS_DENIED);
    EXPECT_EQ(ntStatusToWin32Error(ntStatus(0xC0FFEE01)), win32::ERROR_MR_MID_NOT_FOUND);
    EXPECT_EQ(ntStatusToWin32Error(STATUS_REINITIALIZATION_NEEDED), 1164u);  // ERROR_DEVICE_REINITIALIZATION_NEEDED
    EXPECT_EQ(usbdStatusToNtStatus(USBD_STATUS_CANCELED), STATUS_CANCELLED);
    EXPECT_TRUE(USBD_HALTED(USBD_STATUS_STALL_PID));
    EXPECT_EQ(poolTagText(poolTag("KRWE")), "KRWE");
}

}  // namespace
}  // namespace xh::km
