// Thread utilities of the extensions' SDK base over Win32 (Windows builds only): a thread
// class with a priority scale and processor affinity, process priority switches,
// thread-local keys whose objects the library's threads release when they end, a
// reader/writer lock, event and semaphore wrappers, and a list of the process's threads.
//
// Nothing here ever kills a thread except FThread::terminate, which the system never calls.
#pragma once

#include <windows.h>

#include "base/source/fstring.h"
#include "interfaces/funknown.h"

namespace Kestrafin::Base::Thread {

class FThread;

// Told of every FThread made (slot 0) and destroyed (slot 1), on the thread doing it.
class IThreadObserver {
public:
    virtual void threadCreated(FThread* thread) = 0;
    virtual void threadDestroyed(FThread* thread) = 0;
};
// The module's observer; null by default. Set it before threads are made.
extern IThreadObserver* gThreadObserver;

// Priority index 0..5 to a Windows thread priority: one table for a process of the normal
// class, one for every other class. 0 for an index outside the tables.
int32 windowsThreadPriority(int32 index, bool normalProcessClass);

class FThread {
public:
    static constexpr int32 kPriorityCount = 6;
    static constexpr int32 kDefaultPriority = 2;
    static constexpr int32 kAnyProcessor = -1;

    explicit FThread(const char8* name = nullptr);
    virtual ~FThread();
    FThread(const FThread&) = delete;
    FThread& operator=(const FThread&) = delete;

    // Stores the index; true without a thread; false for an index outside 0..5; otherwise
    // whether Windows took the priority from the table of the current process class.
    virtual bool setPriority(int32 index);
    virtual void reserved() {}
    // The thread's body; its result ends the thread.
    virtual uint32 run() { return 0; }

    // Creates the thread suspended, applies the priority index and lets it run: COM is set
    // up around run, and the thread-local objects of the thread are released after it.
    bool start();
    // Stores n; false without a thread. -1: the process's processors; 0..63: that one.
    bool setProcessor(int32 n);
    // True when the thread is not running, has no handle, or ends within the time.
    bool wait(uint32 milliseconds);
    // Forcibly ends the thread. Never called by the system; cooperative stops only.
    void terminate();
    bool isCurrentThread() const;

    int32 getPriority() const { return priority; }
    int32 getProcessor() const { return processor; }
    bool isRunning() const { return running; }
    HANDLE getHandle() const { return threadHandle; }
    uint32 getThreadId() const { return threadId; }
    const String& getName() const { return name; }

private:
    static DWORD WINAPI entry(void* self);

    int32 priority = kDefaultPriority;
    int32 processor = kAnyProcessor;
    bool running = false;
    HANDLE threadHandle = nullptr;
    uint32 threadId = 0;
    String name;
};

// --- Process switches ---------------------------------------------------------------------
// true: high class, false: normal class. Always true.
bool setProcessHighPriority(bool high);
// true: above-normal class, false: below-normal class. Always true.
bool setProcessRaisedPriority(bool raised);
// Enables or disables the system's priority boost; false when the system lacks the call.
bool setProcessPriorityBoost(bool enable);

// --- Thread-local keys ----------------------------------------------------------------------
// Each key is a TLS index recorded in the module's key registry; the library's threads
// release every registered index's object of their own when they end.
struct ThreadLocalKey {
    DWORD index;
};
// False when no index is left.
bool threadLocalAlloc(DWORD& index);
// A new key, or null when no index is left. Freed with threadLocalFree.
ThreadLocalKey* threadLocalCreate();
void threadLocalFree(ThreadLocalKey* key);
void threadLocalFreeIndex(DWORD index);
// Releases the calling thread's previous object of the key and keeps object (referenced).
bool threadLocalSet(const ThreadLocalKey& key, FUnknown* object);
FUnknown* threadLocalGet(const ThreadLocalKey& key);
// The calling thread's objects of every registered key, released and cleared.
void releaseThreadLocals();
int32 registeredThreadLocalCount();

// --- Reader/writer lock ---------------------------------------------------------------------
// Shared readers, one writer; a writer waits until no reader holds the lock, and readers
// wait while a writer holds it. Enter and leave on the same thread.
class FRWLock {
public:
    FRWLock() = default;
    ~FRWLock() { close(); }
    FRWLock(const FRWLock&) = delete;
    FRWLock& operator=(const FRWLock&) = delete;

    // Valid only when all three handles were made.
    bool create();
    bool isValid() const { return mutex && noReaders && readers; }
    void readerEnter();
    void readerLeave();
    void writerEnter();
    void writerLeave();
    void close();

private:
    HANDLE mutex = nullptr;
    HANDLE noReaders = nullptr;  // manual reset, signalled while no reader holds the lock
    HANDLE readers = nullptr;    // counts the readers
};

// --- Events, semaphores, sleep ---------------------------------------------------------------
class FEvent {
public:
    FEvent() = default;
    ~FEvent() { close(); }
    FEvent(const FEvent&) = delete;
    FEvent& operator=(const FEvent&) = delete;

    // Auto-reset, not signalled; name optional.
    bool create(const char16* name = nullptr);
    bool set();
    bool reset();
    bool pulse();
    void wait();
    // True unless the time ran out.
    bool waitFor(uint32 milliseconds);
    void close();
    HANDLE handle() const { return event; }

private:
    HANDLE event = nullptr;
};

class FSemaphore {
public:
    static constexpr LONG kMaximumCount = 0x7FFFFFFF;

    FSemaphore() = default;
    ~FSemaphore() { close(); }
    FSemaphore(const FSemaphore&) = delete;
    FSemaphore& operator=(const FSemaphore&) = delete;

    bool create(int32 initialCount);
    bool release(int32 count = 1);
    // Negative: no time limit. True when a unit was taken.
    bool wait(int32 milliseconds);
    bool isValid() const { return semaphore != nullptr; }
    void close();

private:
    HANDLE semaphore = nullptr;
};

void sleepMilliseconds(uint32 milliseconds);

// --- Threads of the own process ---------------------------------------------------------------
class ThreadList {
public:
    static constexpr int32 kMaxThreads = 256;
    static constexpr int32 kMaxNewThreads = 32;
    // Access right asked for when a new thread is opened (set information).
    static constexpr DWORD kOpenAccess = 0x20;

    // Takes a snapshot and keeps the ids of the own process's threads, at most 256; the
    // count, or a negative value when the snapshot fails.
    int32 listThreads();
    // Lists again and notes every thread the first list lacks, at most 32 in all; the
    // number of noted threads, or a negative value when the snapshot fails.
    int32 noteNewThreads();
    // The noted thread at index opened for setting information, or null.
    HANDLE openNewThread(int32 index) const;

    int32 count() const { return threadCount; }
    int32 newCount() const { return newThreadCount; }
    uint32 threadAt(int32 i) const { return (i >= 0 && i < threadCount) ? threadIds[i] : 0; }
    uint32 newThreadAt(int32 i) const { return (i >= 0 && i < newThreadCount) ? newThreadIds[i] : 0; }

private:
    uint32 threadIds[kMaxThreads] = {};
    int32 threadCount = 0;
    uint32 newThreadIds[kMaxNewThreads] = {};
    int32 newThreadCount = 0;
};

}  // namespace Kestrafin::Base::Thread
