/*
 * Runs one Win32 thread per object: start creates it suspended, stores its id, applies the
 * priority index and resumes it, and entry then calls the virtual run on the new thread.
 * setPriority, setProcessor and wait act on the stored handle. The running thread reaches the
 * object through a raw pointer, so the object must outlive run.
 */
#include "win32/fthread.h"

#include <objbase.h>

namespace Kestrafin::Base::Thread {

IThreadObserver* gThreadObserver = nullptr;

namespace {

constexpr int32 kNormalClassPriorities[FThread::kPriorityCount] = {
    THREAD_PRIORITY_IDLE, THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
    THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_TIME_CRITICAL};
// Outside the normal class, indices 1 to 4 sit one step lower: index 2 is normal in the table
// above but below normal here. Indices 0 and 5 match in both.
constexpr int32 kOtherClassPriorities[FThread::kPriorityCount] = {
    THREAD_PRIORITY_IDLE, THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_BELOW_NORMAL,
    THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_TIME_CRITICAL};

}  // namespace

int32 windowsThreadPriority(int32 index, bool normalProcessClass) {
    if (index < 0 || index >= FThread::kPriorityCount) return THREAD_PRIORITY_NORMAL;
    return normalProcessClass ? kNormalClassPriorities[index] : kOtherClassPriorities[index];
}

FThread::FThread(const char8* name) : name(name) {
    if (gThreadObserver) gThreadObserver->threadCreated(this);
}

FThread::~FThread() {
    if (gThreadObserver) gThreadObserver->threadDestroyed(this);
    if (threadHandle) CloseHandle(threadHandle);
}

DWORD WINAPI FThread::entry(void* self) {
    auto* thread = static_cast<FThread*>(self);
    CoInitialize(nullptr);
    const uint32 result = thread->run();
    // Must come before CoUninitialize, since a stored object may still need COM when it is
    // released.
    releaseThreadLocals();
    CoUninitialize();
    return DWORD(result);
}

bool FThread::start() {
    running = true;
    DWORD id = 0;
    threadHandle = CreateThread(nullptr, 0, &FThread::entry, this, CREATE_SUSPENDED, &id);
    if (!threadHandle) {
        running = false;
        return false;
    }
    threadId = id;
    // The thread is still suspended, so run begins with threadId and the priority in place. A
    // refused priority does not stop the start.
    setPriority(priority);
    ResumeThread(threadHandle);
    return true;
}

bool FThread::setPriority(int32 index) {
    priority = index;
    if (!threadHandle) return true;
    if (index < 0 || index >= kPriorityCount) return false;
    const bool normal = GetPriorityClass(GetCurrentProcess()) == NORMAL_PRIORITY_CLASS;
    return SetThreadPriority(threadHandle, windowsThreadPriority(index, normal)) != FALSE;
}

bool FThread::setProcessor(int32 n) {
    processor = n;
    if (!threadHandle) return false;
    DWORD_PTR processMask = 0, systemMask = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask)) return false;
    DWORD_PTR mask;
    if (n == kAnyProcessor)
        mask = processMask;
    else if (n >= 0 && n < int32(sizeof(DWORD_PTR) * 8))
        mask = DWORD_PTR(1) << n;
    else
        return false;
    // With a process mask of 0x5, n = 2 gives 0x4 and passes, while n = 1 gives 0x2 and is refused
    // here.
    if ((mask & processMask) == 0) return false;
    return SetThreadAffinityMask(threadHandle, mask) != 0;
}

bool FThread::wait(uint32 milliseconds) {
    if (!running || !threadHandle) return true;
    return WaitForSingleObject(threadHandle, milliseconds) == WAIT_OBJECT_0;
}

void FThread::terminate() {
    if (!threadHandle) return;
    // The thread ends where it stands, so the rest of entry, including releaseThreadLocals and
    // CoUninitialize, does not run.
    TerminateThread(threadHandle, 0);
    CloseHandle(threadHandle);
    threadHandle = nullptr;
}

bool FThread::isCurrentThread() const {
    return GetCurrentThreadId() == threadId;
}

}  // namespace Kestrafin::Base::Thread
