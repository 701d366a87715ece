/*
 * Implements events, mutexes, waitable timers and waits on kernel handles, and lets an installed
 * ITimeHost run its threads in its own time. Setting an event or releasing a mutex tells the host
 * through Changed, and WaitAny has scheduled threads poll, then sleep until the host sees a
 * change. Without a host, or on a thread it does not schedule, waits go straight to the system.
 * Functions returning a handle give null on failure.
 */
#include <windows.h>

#include <string>
#include <string_view>

#include "xhplat/sync.h"
#include "xhplat/thread.h"
#include "xhplat/timehost.h"
#include "../sync_internal.h"

namespace xhplat {

namespace {

// An empty name means an unnamed object. The pointer borrows from s, so callers keep the string in
// a local variable during the system call.
const wchar_t* NameOrNull(const std::u16string& s) {
    return s.empty() ? nullptr : reinterpret_cast<const wchar_t*>(s.c_str());
}

// The object's type name ("Event", "Mutant", "Timer", ...) from ntdll's object query; empty
// when that is not available.
std::wstring TypeName(HANDLE h) {
    using Query = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    static const Query query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
    struct TypeInformation {  // begins with the type name as a counted string
        USHORT length;
        USHORT maximumLength;
        const wchar_t* buffer;
    };
    constexpr int kObjectTypeInformation = 2;
    // The buffer receives both the structure and the characters its pointer refers to, so the name
    // is copied out before returning. The alignment suits that pointer.
    alignas(8) unsigned char info[1024];
    ULONG returned = 0;
    if (!query || query(h, kObjectTypeInformation, info, sizeof info, &returned) < 0) return {};
    const auto* t = reinterpret_cast<const TypeInformation*>(info);
    // length counts bytes: "Event" has 10, which gives 5 characters.
    return std::wstring(t->buffer, t->length / sizeof(wchar_t));
}

// Tells a time host that waits of its threads may now be satisfied.
template <typename T>
T Changed(T result) {
    // A failed call changed nothing, so the host is not told.
    if (ITimeHost* host = GetTimeHost(); host && result) host->ObjectsChanged();
    return result;
}

}  // namespace

Handle EventCreate(bool manualReset, bool initialState, std::u16string_view name, bool* existed) {
    const std::u16string n(name);
    HANDLE h = CreateEventW(nullptr, manualReset, initialState, NameOrNull(n));
    // For an existing name the system returns a handle to that object and ignores the reset mode
    // and initial state asked for. The error code must be read before another call replaces it.
    if (existed) *existed = h && GetLastError() == ERROR_ALREADY_EXISTS;
    return h;
}

Handle EventOpen(std::u16string_view name) {
    const std::u16string n(name);
    return OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, NameOrNull(n));
}

bool EventSet(Handle event) { return EventWasSet(Changed(SetEvent(event) != FALSE)); }
// Resetting cannot satisfy a wait, so the host needs no notice.
bool EventReset(Handle event) { return ResetEvent(event) != FALSE; }

Handle MutexCreate(bool initialOwner, std::u16string_view name, bool* existed) {
    const std::u16string n(name);
    HANDLE h = CreateMutexW(nullptr, initialOwner, NameOrNull(n));
    // When the mutex existed, initialOwner was ignored and the caller does not own it; it must
    // wait for it first.
    if (existed) *existed = h && GetLastError() == ERROR_ALREADY_EXISTS;
    return h;
}

Handle MutexOpen(std::u16string_view name) {
    const std::u16string n(name);
    return OpenMutexW(MUTEX_MODIFY_STATE | SYNCHRONIZE, FALSE, NameOrNull(n));
}

// Succeeds only on the thread that owns the mutex, and undoes one acquisition, so nested waits
// need as many releases.
bool MutexRelease(Handle mutex) { return Changed(ReleaseMutex(mutex) != FALSE); }

Handle TimerCreate(bool manualReset) { return CreateWaitableTimerW(nullptr, manualReset, nullptr); }

bool TimerSet(Handle timer, uint32_t dueMs, uint32_t periodMs) {
    LARGE_INTEGER due;
    // The minus sign makes the time relative: 250 ms becomes -2,500,000. A periodMs of 0 fires the
    // timer once.
    due.QuadPart = -static_cast<LONGLONG>(dueMs) * 10000;  // relative, 100 ns units
    return SetWaitableTimer(timer, &due, static_cast<LONG>(periodMs), nullptr, nullptr, FALSE) != FALSE;
}

bool TimerCancel(Handle timer) { return CancelWaitableTimer(timer) != FALSE; }

uint32_t WaitOne(Handle handle, uint32_t timeoutMs) { return WaitAny(&handle, 1, timeoutMs); }

// The result is the wait code plus the index of the handle that satisfied it, the lowest if
// several are signaled.
uint32_t WaitAny(const Handle* handles, size_t count, uint32_t timeoutMs) {
    if (!handles || count == 0 || count > kMaxWaitObjects) return kWaitFailed;
    ITimeHost* host = GetTimeHost();
    // A zero timeout never sleeps, so it needs no host time.
    if (!host || timeoutMs == 0 || !host->IsScheduled())
        return WaitForMultipleObjects(static_cast<DWORD>(count), handles, FALSE, timeoutMs);
    // A thread of a time host polls and waits in the host's time for the next change. (The
    // system's waitable timers keep real time.)
    const uint64_t deadline = timeoutMs == kInfinite ? UINT64_MAX : host->NowMicros() + uint64_t(timeoutMs) * 1000;
    for (;;) {
        // Read before the poll and handed to WaitForChange, so that a change arriving just after
        // the poll shows up as a newer count instead of being missed.
        const uint64_t changes = host->Changes();
        const DWORD r = WaitForMultipleObjects(static_cast<DWORD>(count), handles, FALSE, 0);
        if (r != WAIT_TIMEOUT) return r;
        // Checked after the poll, so an object signaled right at the deadline still counts.
        if (host->NowMicros() >= deadline) return kWaitTimeout;
        host->WaitForChange(changes, deadline);
    }
}

// The copy refers to the same object but has its own lifetime, so both handles must be closed.
Handle HandleDuplicate(Handle handle) {
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

bool HandleClose(Handle handle) { return handle && CloseHandle(handle) != FALSE; }

HandleKind HandleGetKind(Handle handle) {
    DWORD flags = 0;
    // Querying the handle's flags serves as a test that it is open.
    if (!handle || !GetHandleInformation(handle, &flags)) return HandleKind::Invalid;
    const std::wstring type = TypeName(handle);
    if (type == L"Event") return HandleKind::Event;
    // Mutant is the system's own type name for a mutex. If the type name cannot be read, the kind
    // is Other.
    if (type == L"Mutant") return HandleKind::Mutex;
    if (type == L"Timer") return HandleKind::Timer;
    return HandleKind::Other;
}

}  // namespace xhplat
