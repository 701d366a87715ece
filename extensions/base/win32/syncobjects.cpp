/*
 * Wraps Win32 priority classes, events and semaphores, and builds a reader/writer lock from three
 * kernel objects. In that lock the semaphore's count is the number of readers, the mutex guards
 * changes to it, and a writer keeps the mutex for its whole stay. The create methods close old
 * handles first and the close methods null them, so both can be repeated.
 */
#include "extbase/conststringtable.h"
#include "win32/fthread.h"

namespace Kestrafin::Base::Thread {

namespace {

// A function of the system library, looked up by name.
FARPROC kernelFunction(const char* name) {
    const char16* library = ConstStringTable::instance()->getString("Kernel32");
    HMODULE kernel = GetModuleHandleW(reinterpret_cast<const wchar_t*>(library));
    return kernel ? GetProcAddress(kernel, name) : nullptr;
}

}  // namespace

// --- Process switches ---------------------------------------------------------------------

bool setProcessHighPriority(bool high) {
    // FThread::setPriority picks its table by the class in force at the call, so existing threads
    // keep their earlier level until it is called again.
    SetPriorityClass(GetCurrentProcess(), high ? HIGH_PRIORITY_CLASS : NORMAL_PRIORITY_CLASS);
    return true;
}

bool setProcessRaisedPriority(bool raised) {
    SetPriorityClass(GetCurrentProcess(), raised ? ABOVE_NORMAL_PRIORITY_CLASS : BELOW_NORMAL_PRIORITY_CLASS);
    return true;
}

bool setProcessPriorityBoost(bool enable) {
    using BoostFunction = BOOL(WINAPI*)(HANDLE, BOOL);
    auto boost = reinterpret_cast<BoostFunction>(
        reinterpret_cast<void*>(kernelFunction("SetProcessPriorityBoost")));
    if (!boost) return false;
    // The Windows parameter means disable, hence the inversion.
    return boost(GetCurrentProcess(), enable ? FALSE : TRUE) != FALSE;
}

HANDLE openThreadForSetting(DWORD threadId) {
    using OpenFunction = HANDLE(WINAPI*)(DWORD, BOOL, DWORD);
    auto open = reinterpret_cast<OpenFunction>(reinterpret_cast<void*>(kernelFunction("OpenThread")));
    return open ? open(ThreadList::kOpenAccess, FALSE, threadId) : nullptr;
}

// --- Reader/writer lock ---------------------------------------------------------------------

bool FRWLock::create() {
    close();
    mutex = CreateMutexW(nullptr, FALSE, nullptr);
    // Starts signalled because there are no readers yet; otherwise a writer arriving first would
    // be stuck.
    noReaders = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    readers = CreateSemaphoreW(nullptr, 0, FSemaphore::kMaximumCount, nullptr);
    if (isValid()) return true;
    close();
    return false;
}

void FRWLock::readerEnter() {
    WaitForSingleObject(mutex, INFINITE);
    LONG before = 0;
    ReleaseSemaphore(readers, 1, &before);
    // Only a reader that finds the count at 0 shuts writers out; later ones find the event already
    // reset.
    if (before == 0) ResetEvent(noReaders);
    ReleaseMutex(mutex);
}

void FRWLock::readerLeave() {
    HANDLE both[2] = {mutex, readers};
    // Takes the mutex and one unit together. With three readers the count drops to 2, the put-back
    // reports 2 and the event stays reset. For the last reader it drops to 0, the put-back reports
    // 0 and the event is set.
    WaitForMultipleObjects(2, both, TRUE, INFINITE);
    // Putting the unit back tells how many readers remain; then it is taken again.
    LONG remaining = 0;
    ReleaseSemaphore(readers, 1, &remaining);
    WaitForSingleObject(readers, INFINITE);
    if (remaining == 0) SetEvent(noReaders);
    ReleaseMutex(mutex);
}

void FRWLock::writerEnter() {
    HANDLE both[2] = {mutex, noReaders};
    // Waiting for both at once leaves the mutex free until no reader is left. Taking the mutex
    // first would block readerLeave, which needs it, and neither side could go on.
    WaitForMultipleObjects(2, both, TRUE, INFINITE);
}

void FRWLock::writerLeave() {
    ReleaseMutex(mutex);
}

void FRWLock::close() {
    HANDLE* handles[] = {&mutex, &noReaders, &readers};
    for (HANDLE* h : handles) {
        if (*h) CloseHandle(*h);
        *h = nullptr;
    }
}

// --- Events ---------------------------------------------------------------------------------

bool FEvent::create(const char16* name) {
    close();
    // If the name already exists, this opens that event in its current state.
    event = CreateEventW(nullptr, FALSE, FALSE, reinterpret_cast<const wchar_t*>(name));
    return event != nullptr;
}

bool FEvent::set() {
    return event && SetEvent(event);
}

bool FEvent::reset() {
    return event && ResetEvent(event);
}

bool FEvent::pulse() {
    return event && PulseEvent(event);
}

void FEvent::wait() {
    if (event) WaitForSingleObject(event, INFINITE);
}

bool FEvent::waitFor(uint32 milliseconds) {
    return event && WaitForSingleObject(event, milliseconds) != WAIT_TIMEOUT;
}

void FEvent::close() {
    if (event) CloseHandle(event);
    event = nullptr;
}

// --- Semaphores -----------------------------------------------------------------------------

bool FSemaphore::create(int32 initialCount) {
    close();
    semaphore = CreateSemaphoreW(nullptr, initialCount, kMaximumCount, nullptr);
    return semaphore != nullptr;
}

bool FSemaphore::release(int32 count) {
    // Fails and leaves the count alone when count is not positive or the maximum would be passed.
    return semaphore && ReleaseSemaphore(semaphore, count, nullptr);
}

bool FSemaphore::wait(int32 milliseconds) {
    if (!semaphore) return false;
    const DWORD limit = milliseconds < 0 ? INFINITE : DWORD(milliseconds);
    return WaitForSingleObject(semaphore, limit) == WAIT_OBJECT_0;
}

void FSemaphore::close() {
    if (semaphore) CloseHandle(semaphore);
    semaphore = nullptr;
}

void sleepMilliseconds(uint32 milliseconds) {
    Sleep(milliseconds);
}

}  // namespace Kestrafin::Base::Thread
