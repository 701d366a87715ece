// Thread utilities under Windows (Wine in the win64 build). Threads are stopped by letting
// their bodies return; waits have generous time limits and never decide a pass by sleeping.
#include <atomic>
#include <bit>
#include <memory>
#include <vector>

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include "win32/fthread.h"

using namespace Kestrafin;
using namespace Kestrafin::Base::Thread;

namespace {

constexpr uint32 kLongWait = 10000;

// Runs until released, noting what it saw on its own thread.
class GatedThread : public FThread {
public:
    GatedThread() : FThread("gated") { gate.create(); }
    uint32 run() override {
        priorityInside = GetThreadPriority(GetCurrentThread());
        comState = CoInitialize(nullptr);
        if (SUCCEEDED(comState)) CoUninitialize();
        currentInside = isCurrentThread();
        if (body) body();
        gate.wait();
        return 7;
    }
    FEvent gate;
    void (*body)() = nullptr;
    std::atomic<int> priorityInside{-99};
    std::atomic<HRESULT> comState{E_FAIL};
    std::atomic<bool> currentInside{false};
};

class Counted : public FUnknown {
public:
    tresult XH_COMCALL queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 XH_COMCALL addRef() override { return uint32(++refs); }
    uint32 XH_COMCALL release() override { return uint32(--refs); }
    std::atomic<int32> refs{1};
};

struct Recorder : IThreadObserver {
    void threadCreated(FThread* t) override { created.push_back(t); }
    void threadDestroyed(FThread* t) override { destroyed.push_back(t); }
    std::vector<FThread*> created, destroyed;
};

// Plain system threads that wait for one manual-reset event.
class Crowd {
public:
    explicit Crowd(int n) {
        release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        for (int i = 0; i < n; ++i) {
            HANDLE h = CreateThread(nullptr, 64 * 1024, &Crowd::waitOn, release, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                    nullptr);
            if (h) handles.push_back(h);
        }
    }
    ~Crowd() {
        SetEvent(release);
        for (HANDLE h : handles) {
            WaitForSingleObject(h, kLongWait);
            CloseHandle(h);
        }
        CloseHandle(release);
    }
    size_t size() const { return handles.size(); }

private:
    static DWORD WINAPI waitOn(void* event) {
        WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
        return 0;
    }
    HANDLE release;
    std::vector<HANDLE> handles;
};

}  // namespace

TEST(WindowsPriority, TablesForNormalAndOtherProcessClasses) {
    const int32 normal[] = {-15, -1, 0, 1, 2, 15};
    const int32 other[] = {-15, -2, -1, 0, 1, 15};
    for (int32 i = 0; i < 6; ++i) {
        EXPECT_EQ(windowsThreadPriority(i, true), normal[i]) << i;
        EXPECT_EQ(windowsThreadPriority(i, false), other[i]) << i;
    }
}

TEST(FThread, StartsSuspendedWithItsPriorityAndComAndEndsWithTheRunResult) {
    GatedThread t;
    EXPECT_EQ(t.getPriority(), 2);
    EXPECT_EQ(t.getProcessor(), -1);
    EXPECT_FALSE(t.isRunning());
    EXPECT_TRUE(t.wait(0));  // not started
    EXPECT_TRUE(t.setPriority(3));  // stored only: no thread yet
    EXPECT_FALSE(t.setProcessor(0));
    ASSERT_TRUE(t.start());
    EXPECT_TRUE(t.isRunning());
    EXPECT_FALSE(t.isCurrentThread());
    EXPECT_FALSE(t.wait(0));
    t.gate.set();
    ASSERT_TRUE(t.wait(kLongWait));
    // Index 3 in a normal-class process: priority 1, applied before the body ran.
    EXPECT_EQ(t.priorityInside.load(), 1);
    EXPECT_EQ(t.comState.load(), S_FALSE);  // COM was already set up on the thread
    EXPECT_TRUE(t.currentInside.load());
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(t.getHandle(), &code));
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(t.getName().compare(ConstString("gated")), 0);
}

TEST(FThread, PriorityIndexOutsideIsRefusedButKept) {
    ASSERT_EQ(GetPriorityClass(GetCurrentProcess()), DWORD(NORMAL_PRIORITY_CLASS));
    GatedThread t;
    ASSERT_TRUE(t.start());
    struct Case {
        int32 index;
        bool accepted;
        int windowsPriority;  // what the thread has afterwards
    };
    const Case cases[] = {{0, true, -15}, {3, true, 1}, {6, false, 1}, {-1, false, 1}, {5, true, 15}};
    for (const Case& k : cases) {
        EXPECT_EQ(t.setPriority(k.index), k.accepted) << k.index;
        EXPECT_EQ(t.getPriority(), k.index);
        EXPECT_EQ(GetThreadPriority(t.getHandle()), k.windowsPriority) << k.index;
    }
    // Another process class takes the other table: index 3 is then normal priority (0).
    ASSERT_TRUE(setProcessRaisedPriority(true));
    if (GetPriorityClass(GetCurrentProcess()) == ABOVE_NORMAL_PRIORITY_CLASS) {
        EXPECT_TRUE(t.setPriority(3));
        EXPECT_EQ(GetThreadPriority(t.getHandle()), 0);
    }
    ASSERT_TRUE(setProcessHighPriority(false));
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), DWORD(NORMAL_PRIORITY_CLASS));
    t.gate.set();
    EXPECT_TRUE(t.wait(kLongWait));
}

TEST(FThread, ProcessorChoices) {
    GatedThread t;
    ASSERT_TRUE(t.start());
    EXPECT_TRUE(t.setProcessor(-1));
    // The first processor this process may run on (a machine or container can leave out 0).
    DWORD_PTR allowed = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &allowed, &system));
    ASSERT_NE(allowed, DWORD_PTR(0));
    const int first = std::countr_zero(uint64_t(allowed));
    EXPECT_TRUE(t.setProcessor(first));
    EXPECT_EQ(t.getProcessor(), first);
    EXPECT_FALSE(t.setProcessor(-2));
    EXPECT_EQ(t.getProcessor(), -2);
    EXPECT_FALSE(t.setProcessor(64));
    t.gate.set();
    EXPECT_TRUE(t.wait(kLongWait));
}

TEST(FThread, ObserverIsToldOfMakingAndEnding) {
    Recorder recorder;
    gThreadObserver = &recorder;
    FThread* made = new FThread("seen");
    delete made;
    gThreadObserver = nullptr;
    EXPECT_EQ(recorder.created, std::vector<FThread*>{made});
    EXPECT_EQ(recorder.destroyed, std::vector<FThread*>{made});
}

TEST(ThreadLocal, ObjectsAreReleasedWhenALibraryThreadEnds) {
    static ThreadLocalKey* key = threadLocalCreate();
    static Counted object;
    ASSERT_NE(key, nullptr);
    const int32 registered = registeredThreadLocalCount();
    EXPECT_GE(registered, 1);

    GatedThread t;
    t.body = [] {
        threadLocalSet(*key, &object);
        threadLocalSet(*key, &object);  // the one stored before is released
    };
    ASSERT_TRUE(t.start());
    t.gate.set();
    ASSERT_TRUE(t.wait(kLongWait));
    EXPECT_EQ(object.refs.load(), 1);

    // On this thread the value stays until it is replaced.
    Counted other;
    EXPECT_TRUE(threadLocalSet(*key, &object));
    EXPECT_EQ(threadLocalGet(*key), &object);
    EXPECT_EQ(object.refs.load(), 2);
    EXPECT_TRUE(threadLocalSet(*key, &other));
    EXPECT_EQ(object.refs.load(), 1);
    EXPECT_EQ(other.refs.load(), 2);
    releaseThreadLocals();
    EXPECT_EQ(other.refs.load(), 1);
    EXPECT_EQ(threadLocalGet(*key), nullptr);

    threadLocalFree(key);
    EXPECT_EQ(registeredThreadLocalCount(), registered - 1);
    DWORD index = 0;
    ASSERT_TRUE(threadLocalAlloc(index));
    EXPECT_EQ(registeredThreadLocalCount(), registered);
    threadLocalFreeIndex(index);
}

TEST(FRWLock, WriterWaitsUntilReadersLeave) {
    static FRWLock lock;
    ASSERT_TRUE(lock.create());
    static FEvent entered;
    ASSERT_TRUE(entered.create());

    lock.readerEnter();  // a lone reader already keeps a writer out
    GatedThread writer;
    writer.body = [] {
        lock.writerEnter();
        entered.set();
        lock.writerLeave();
    };
    ASSERT_TRUE(writer.start());
    EXPECT_FALSE(entered.waitFor(100));
    lock.readerEnter();  // readers share
    lock.readerLeave();
    EXPECT_FALSE(entered.waitFor(100));  // one reader still holds it
    lock.readerLeave();
    EXPECT_TRUE(entered.waitFor(kLongWait));
    writer.gate.set();
    EXPECT_TRUE(writer.wait(kLongWait));

    // With nobody inside, a writer and then a reader enter at once.
    lock.writerEnter();
    lock.writerLeave();
    lock.readerEnter();
    lock.readerLeave();
    lock.close();
    EXPECT_FALSE(lock.isValid());
}

TEST(FEventAndSemaphore, SignalsAndCounts) {
    FEvent e;
    ASSERT_TRUE(e.create());
    EXPECT_FALSE(e.waitFor(0));
    EXPECT_TRUE(e.set());
    EXPECT_TRUE(e.waitFor(0));
    EXPECT_FALSE(e.waitFor(0));  // auto-reset
    EXPECT_TRUE(e.set());
    EXPECT_TRUE(e.reset());
    EXPECT_FALSE(e.waitFor(0));
    e.close();
    EXPECT_FALSE(e.set());

    FEvent named;
    ASSERT_TRUE(named.create(u"xh-extbase-test-event"));

    FSemaphore s;
    EXPECT_FALSE(s.isValid());
    ASSERT_TRUE(s.create(1));
    EXPECT_TRUE(s.wait(0));
    EXPECT_FALSE(s.wait(0));
    EXPECT_TRUE(s.release(2));
    EXPECT_TRUE(s.wait(-1));
    EXPECT_TRUE(s.wait(0));
    EXPECT_FALSE(s.wait(0));
    s.close();
    EXPECT_FALSE(s.isValid());
}

TEST(ProcessSwitches, BoostIsFoundInTheSystemLibrary) {
    // The call is looked up by name; Wine takes it without keeping the setting, so only
    // the answers are checked.
    EXPECT_TRUE(setProcessPriorityBoost(false));
    EXPECT_TRUE(setProcessPriorityBoost(true));
}

TEST(ThreadList, ListHoldsAtMost256Threads) {
    Crowd crowd(300);
    ASSERT_EQ(crowd.size(), 300u);
    ThreadList list;
    EXPECT_EQ(list.listThreads(), 256);
    EXPECT_EQ(list.count(), 256);
    EXPECT_EQ(list.threadAt(256), 0u);
}

TEST(ThreadList, AtMost32NewThreadsAreNotedAndOpenedByIndex) {
    ThreadList list;
    const int32 before = list.listThreads();
    ASSERT_GT(before, 0);
    EXPECT_EQ(list.newCount(), 0);
    EXPECT_EQ(list.openNewThread(0), nullptr);
    {
        Crowd crowd(40);
        ASSERT_EQ(crowd.size(), 40u);
        EXPECT_EQ(list.noteNewThreads(), 32);  // the 33rd and later are not noted
        EXPECT_EQ(list.newCount(), 32);
        EXPECT_EQ(list.noteNewThreads(), 32);
        HANDLE h = list.openNewThread(31);
        ASSERT_NE(h, nullptr);
        // Opened for setting information only.
        EXPECT_TRUE(SetThreadPriority(h, THREAD_PRIORITY_BELOW_NORMAL));
        EXPECT_EQ(GetThreadId(h), 0u);
        CloseHandle(h);
        EXPECT_EQ(list.openNewThread(32), nullptr);
        EXPECT_EQ(list.openNewThread(-1), nullptr);
    }
}
