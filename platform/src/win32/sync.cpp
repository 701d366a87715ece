#include <windows.h>

#include <string>

#include "xhplat/sync.h"

namespace xhplat {

namespace {

const wchar_t* NameOrNull(const std::u16string& s) {
    return s.empty() ? nullptr : reinterpret_cast<const wchar_t*>(s.c_str());
}

}  // namespace

Handle EventCreate(bool manualReset, bool initialState, std::u16string_view name, bool* existed) {
    const std::u16string n(name);
    HANDLE h = CreateEventW(nullptr, manualReset, initialState, NameOrNull(n));
    if (existed) *existed = h && GetLastError() == ERROR_ALREADY_EXISTS;
    return h;
}

Handle EventOpen(std::u16string_view name) {
    const std::u16string n(name);
    return OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, NameOrNull(n));
}

bool EventSet(Handle event) { return SetEvent(event) != FALSE; }
bool EventReset(Handle event) { return ResetEvent(event) != FALSE; }

Handle MutexCreate(bool initialOwner, std::u16string_view name, bool* existed) {
    const std::u16string n(name);
    HANDLE h = CreateMutexW(nullptr, initialOwner, NameOrNull(n));
    if (existed) *existed = h && GetLastError() == ERROR_ALREADY_EXISTS;
    return h;
}

Handle MutexOpen(std::u16string_view name) {
    const std::u16string n(name);
    return OpenMutexW(MUTEX_MODIFY_STATE | SYNCHRONIZE, FALSE, NameOrNull(n));
}

bool MutexRelease(Handle mutex) { return ReleaseMutex(mutex) != FALSE; }

Handle TimerCreate(bool manualReset) { return CreateWaitableTimerW(nullptr, manualReset, nullptr); }

bool TimerSet(Handle timer, uint32_t dueMs, uint32_t periodMs) {
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(dueMs) * 10000;  // relative, 100 ns units
    return SetWaitableTimer(timer, &due, static_cast<LONG>(periodMs), nullptr, nullptr, FALSE) != FALSE;
}

bool TimerCancel(Handle timer) { return CancelWaitableTimer(timer) != FALSE; }

uint32_t WaitOne(Handle handle, uint32_t timeoutMs) { return WaitForSingleObject(handle, timeoutMs); }

uint32_t WaitAny(const Handle* handles, size_t count, uint32_t timeoutMs) {
    if (!handles || count == 0 || count > kMaxWaitObjects) return kWaitFailed;
    return WaitForMultipleObjects(static_cast<DWORD>(count), handles, FALSE, timeoutMs);
}

Handle HandleDuplicate(Handle handle) {
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

bool HandleClose(Handle handle) { return handle && CloseHandle(handle) != FALSE; }

}  // namespace xhplat
