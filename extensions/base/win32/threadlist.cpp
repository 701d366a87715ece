/*
 * Finds threads that appear in the process after a given moment: listThreads records a baseline of
 * ids, and noteNewThreads later collects ids missing from it. Both walk a system snapshot through
 * one helper, and openNewThread turns a noted id into a handle.
 */
#include "win32/fthread.h"

#include <tlhelp32.h>

namespace Kestrafin::Base::Thread {

HANDLE openThreadForSetting(DWORD threadId);  // syncobjects.cpp

namespace {

// Calls f(id) for each thread of the own process; false when no snapshot can be taken.
template <class F>
bool forEachOwnThread(F f) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    const DWORD self = GetCurrentProcessId();
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        // A thread snapshot covers the whole system, whatever process id is passed, so the owner
        // is checked here.
        if (entry.th32OwnerProcessID == self) f(uint32(entry.th32ThreadID));
        entry.dwSize = sizeof entry;
    }
    CloseHandle(snapshot);
    return true;
}

}  // namespace

int32 ThreadList::listThreads() {
    threadCount = 0;
    const bool ok = forEachOwnThread([this](uint32 id) {
        if (threadCount < kMaxThreads) threadIds[threadCount++] = id;
    });
    return ok ? threadCount : -1;
}

int32 ThreadList::noteNewThreads() {
    const bool ok = forEachOwnThread([this](uint32 id) {
        for (int32 i = 0; i < threadCount; ++i)
            if (threadIds[i] == id) return;
        // Notes add up over calls: with a baseline of 10 and 20, thread 30 is noted once and a
        // second call still returns 1.
        for (int32 i = 0; i < newThreadCount; ++i)
            if (newThreadIds[i] == id) return;
        if (newThreadCount < kMaxNewThreads) newThreadIds[newThreadCount++] = id;
    });
    return ok ? newThreadCount : -1;
}

HANDLE ThreadList::openNewThread(int32 index) const {
    if (index < 0 || index >= newThreadCount) return nullptr;
    // The caller must close the handle.
    return openThreadForSetting(DWORD(newThreadIds[index]));
}

}  // namespace Kestrafin::Base::Thread
