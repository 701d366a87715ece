// Events and mutexes: Windows' wait results, shared names across processes, and the rules for
// objects without a handle or without an implementation.
#include <gtest/gtest.h>

#include <thread>

#include "child_process.h"
#include "nxsync/nx_event.h"
#include "nxsync/nx_mutex.h"
#include "nxsync/nx_thread.h"
#include "xhplat/sync.h"

using namespace nxsync;
using nxtest::ExitCode;
using nxtest::UniqueName;

namespace {

constexpr uint32_t kProcessMs = 30000;  // a child's start and end, generous under Wine

TEST(Event, WaitResultsOfAnAutoResetEvent) {
    CNXEvent e;
    ASSERT_TRUE(e.create(nullptr, false));
    EXPECT_EQ(e.wait(0), kWaitTimedOut);
    EXPECT_FALSE(e.waitSignaled(0));
    EXPECT_NE(e.signal(), 0);  // signal is set
    EXPECT_TRUE(e.waitSignaled(0));
    EXPECT_EQ(e.wait(0), kWaitTimedOut);  // the wait consumed it
    EXPECT_NE(e.set(), 0);
    EXPECT_NE(e.reset(), 0);
    EXPECT_EQ(e.wait(0), kWaitTimedOut);
}

TEST(Event, CreateAgainMovesTheObjectToTheNewName) {
    const std::string a = UniqueName("first"), b = UniqueName("second");
    CNXEvent moved, onA, onB;
    ASSERT_TRUE(moved.create(a.c_str(), true));
    ASSERT_TRUE(moved.create(b.c_str(), true));
    ASSERT_TRUE(onA.create(a.c_str(), true));
    ASSERT_TRUE(onB.open(b.c_str()));
    onA.set();
    EXPECT_EQ(moved.wait(0), kWaitTimedOut);
    onB.set();
    EXPECT_EQ(moved.wait(0), kWaitSignaled);
}

TEST(Event, OpenOfAnUnknownNameFailsAndLaterWaitsFailAtOnce) {
    CNXEvent e;
    EXPECT_FALSE(e.open(UniqueName("nobody").c_str()));
    EXPECT_FALSE(e.open(nullptr));
    EXPECT_EQ(e.wait(kInfinite), kWaitFailed);  // would hang if it reached a wait
    EXPECT_EQ(e.wait(0), kWaitFailed);
}

TEST(Event, CreateOnAMutexNameFails) {
    const std::string name = UniqueName("taken");
    CNXMutex m;
    ASSERT_TRUE(m.create(name.c_str()));
    CNXEvent e;
    EXPECT_FALSE(e.create(name.c_str(), false));
    EXPECT_EQ(e.wait(0), kWaitFailed);
}

// Every object that never obtained a handle: the platform's failures, never a block.
TEST(NoHandle, OperationsFailAtOnce) {
    CNXEvent e;
    CNXMutex m;
    CNXThread t;
    EXPECT_EQ(e.set(), 0);
    EXPECT_EQ(e.reset(), 0);
    EXPECT_EQ(e.signal(), 0);
    EXPECT_EQ(e.wait(kInfinite), kWaitFailed);
    EXPECT_FALSE(e.waitSignaled(kInfinite));
    EXPECT_EQ(m.release(), 0);
    EXPECT_EQ(m.wait(kInfinite), kWaitFailed);
    EXPECT_FALSE(m.tryLock(kInfinite));
    ASSERT_NE(m.implementation(), nullptr);
    EXPECT_EQ(m.implementation()->handle(), nullptr);
    EXPECT_EQ(t.wait(kInfinite), kWaitFailed);
    EXPECT_FALSE(t.join(kInfinite));
    uint32_t code = 77;
    EXPECT_EQ(t.exitCode(code), 0);
    EXPECT_EQ(code, 77u);
    EXPECT_EQ(t.setPriority(kThreadPriorityNormal), 0);
    EXPECT_EQ(t.priority(), kThreadPriorityErrorReturn);
    EXPECT_EQ(t.terminate(), 0);
    EXPECT_EQ(t.id(), 0u);
    // Closing twice is harmless.
    e.close();
    e.close();
    m.close();
    t.close();
}

uint32_t XH_COMCALL ReturnOne(void*) { return 1; }

// A facade whose implementation could not be allocated: zeros, and a wait that fails.
TEST(NoImplementation, ValueOperationsReturnZero) {
    CNXEvent e(nullptr);
    CNXMutex m(nullptr);
    CNXThread t(nullptr);
    EXPECT_FALSE(e.create("x", false));
    EXPECT_FALSE(e.open("x"));
    EXPECT_EQ(e.set(), 0);
    EXPECT_EQ(e.reset(), 0);
    EXPECT_EQ(e.signal(), 0);
    EXPECT_FALSE(e.waitSignaled(0));
    EXPECT_EQ(e.wait(0), kWaitFailed);
    EXPECT_FALSE(m.create("x"));
    EXPECT_FALSE(m.open("x"));
    EXPECT_EQ(m.release(), 0);
    EXPECT_FALSE(m.tryLock(0));
    EXPECT_EQ(m.wait(0), kWaitFailed);  // never "acquired"
    EXPECT_EQ(m.implementation(), nullptr);
    EXPECT_FALSE(t.create(&ReturnOne, nullptr));
    EXPECT_EQ(t.setPriority(kThreadPriorityNormal), 0);
    EXPECT_EQ(t.priority(), 0);
    uint32_t code = 5;
    EXPECT_EQ(t.exitCode(code), 0);
    EXPECT_EQ(code, 5u);
    EXPECT_EQ(t.id(), 0u);
    EXPECT_FALSE(t.join(0));
    EXPECT_EQ(t.wait(0), kWaitFailed);
    e.close();
    m.close();
    t.close();
}

TEST(Mutex, OwnedByOneThreadRecursively) {
    CNXMutex m;
    ASSERT_TRUE(m.create(nullptr));
    EXPECT_NE(m.implementation()->handle(), nullptr);
    ASSERT_EQ(m.wait(0), kWaitSignaled);
    EXPECT_TRUE(m.tryLock(0));  // again by the owner
    bool otherGot = true;
    int32_t otherReleased = 1;
    std::thread([&] {
        otherGot = m.tryLock(0);
        otherReleased = m.release();
    }).join();
    EXPECT_FALSE(otherGot);
    EXPECT_EQ(otherReleased, 0);  // not the owner
    EXPECT_NE(m.release(), 0);
    EXPECT_NE(m.release(), 0);
    EXPECT_EQ(m.release(), 0);  // no longer owned
}

// A process that ends holding the mutex: the next wait reports 0x80 and owns it; tryLock says
// false all the same, and the caller must still release it.
TEST(Mutex, OwnerProcessEndedHoldingIt) {
    for (const bool viaTryLock : {false, true}) {
        SCOPED_TRACE(viaTryLock ? "tryLock" : "wait");
        const std::string name = UniqueName("abandoned"), held = UniqueName("held");
        CNXMutex m;
        CNXEvent heldEvent;
        ASSERT_TRUE(m.create(name.c_str()));
        ASSERT_TRUE(heldEvent.create(held.c_str(), true));
        xhplat::Process taker;
        ASSERT_TRUE(nxtest::StartTaker(taker, {"--event", UniqueName("ask"), "--mutex", name,
                                               "--hold-ms", "0", "--held-event", held, "--abandon"}));
        ASSERT_EQ(ExitCode(taker, kProcessMs), 5u);
        ASSERT_TRUE(heldEvent.waitSignaled(0));
        if (viaTryLock) EXPECT_FALSE(m.tryLock(kProcessMs));
        else EXPECT_EQ(m.wait(kProcessMs), kWaitAbandoned);
        EXPECT_NE(m.release(), 0);  // owned either way
        EXPECT_EQ(m.release(), 0);
        EXPECT_TRUE(m.tryLock(0));  // a plain grant once it was released
        m.release();
    }
}

TEST(EventsAcrossProcesses, AutoResetEventWakesOneOfTwoWaiters) {
    const std::string name = UniqueName("wake"), ready1 = UniqueName("ready"), ready2 = UniqueName("ready");
    CNXEvent e, r1, r2;
    ASSERT_TRUE(e.create(name.c_str(), false));
    ASSERT_TRUE(r1.create(ready1.c_str(), true));
    ASSERT_TRUE(r2.create(ready2.c_str(), true));
    xhplat::Process a, b;
    ASSERT_TRUE(nxtest::StartChild(a, {"wait", name, std::to_string(kProcessMs), ready1}));
    ASSERT_TRUE(nxtest::StartChild(b, {"wait", name, std::to_string(kProcessMs), ready2}));
    ASSERT_TRUE(r1.waitSignaled(kProcessMs));
    ASSERT_TRUE(r2.waitSignaled(kProcessMs));

    ASSERT_NE(e.set(), 0);
    // Exactly one ends; the other keeps waiting.
    xhplat::Process* first = nullptr;
    const uint64_t until = nxtest::NowMs() + kProcessMs;
    while (!first && nxtest::NowMs() < until) {
        if (a.Wait(10) == xhplat::kWaitObject0) first = &a;
        else if (b.Wait(10) == xhplat::kWaitObject0) first = &b;
    }
    ASSERT_NE(first, nullptr);
    xhplat::Process& second = first == &a ? b : a;
    EXPECT_EQ(ExitCode(*first, 0), 0u);
    EXPECT_EQ(second.Wait(300), xhplat::kWaitTimeout);
    EXPECT_EQ(e.wait(0), kWaitTimedOut);  // the signal went to one waiter only

    ASSERT_NE(e.set(), 0);
    EXPECT_EQ(ExitCode(second, kProcessMs), 0u);
}

// The first creator's reset mode holds for a later create in another process.
TEST(EventsAcrossProcesses, CreateOnAnExistingNameKeepsTheFirstResetMode) {
    for (const bool firstManual : {false, true}) {
        SCOPED_TRACE(firstManual ? "manual first" : "auto first");
        const std::string name = UniqueName("mode");
        CNXEvent e;
        ASSERT_TRUE(e.create(name.c_str(), firstManual));
        xhplat::Process child;
        ASSERT_TRUE(nxtest::StartChild(child, {"create-set", name, firstManual ? "0" : "1"}));
        ASSERT_EQ(ExitCode(child, kProcessMs), 0u);
        EXPECT_EQ(e.wait(0), kWaitSignaled);
        EXPECT_EQ(e.wait(0), firstManual ? kWaitSignaled : kWaitTimedOut);
    }
}

}  // namespace
