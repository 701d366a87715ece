/*
 * Wraps the Win32 calls for thread priority, audio scheduling, CPU times, clocks and sleeping. The
 * two clock functions ask the time host first, if GetTimeHost returns one, so a host replaces the
 * system clocks; SleepMs uses it only while it is scheduled. EnterProAudioClass returns the token
 * that SetProAudioPriority and LeaveProAudioClass work on, and both accept the null that stands
 * for a failed entry.
 */
#include <windows.h>
#include <avrt.h>

#include "xhplat/thread.h"
#include "xhplat/timehost.h"

namespace xhplat {

bool SetCurrentThreadPriority(ThreadPriority priority) {
    int level = THREAD_PRIORITY_NORMAL;
    switch (priority) {
        case ThreadPriority::Idle: level = THREAD_PRIORITY_IDLE; break;
        case ThreadPriority::Lowest: level = THREAD_PRIORITY_LOWEST; break;
        case ThreadPriority::BelowNormal: level = THREAD_PRIORITY_BELOW_NORMAL; break;
        case ThreadPriority::Normal: level = THREAD_PRIORITY_NORMAL; break;
        case ThreadPriority::AboveNormal: level = THREAD_PRIORITY_ABOVE_NORMAL; break;
        case ThreadPriority::Highest: level = THREAD_PRIORITY_HIGHEST; break;
        case ThreadPriority::TimeCritical: level = THREAD_PRIORITY_TIME_CRITICAL; break;
    }
    return SetThreadPriority(GetCurrentThread(), level) != FALSE;
}

ThreadPriority GetCurrentThreadPriority() {
    switch (GetThreadPriority(GetCurrentThread())) {
        case THREAD_PRIORITY_IDLE: return ThreadPriority::Idle;
        case THREAD_PRIORITY_LOWEST: return ThreadPriority::Lowest;
        case THREAD_PRIORITY_BELOW_NORMAL: return ThreadPriority::BelowNormal;
        case THREAD_PRIORITY_ABOVE_NORMAL: return ThreadPriority::AboveNormal;
        case THREAD_PRIORITY_HIGHEST: return ThreadPriority::Highest;
        case THREAD_PRIORITY_TIME_CRITICAL: return ThreadPriority::TimeCritical;
        // Normal also stands for a failed query and for levels without a name here, so callers
        // cannot tell these apart.
        default: return ThreadPriority::Normal;
    }
}

void* EnterProAudioClass() {
    DWORD taskIndex = 0;
    return AvSetMmThreadCharacteristicsW(L"Pro Audio", &taskIndex);
}

void LeaveProAudioClass(void* token) {
    // Windows expects the revert on the same thread that entered the class.
    if (token) AvRevertMmThreadCharacteristics(token);
}

// Looked up when first needed: systems without the call still run the class at its default.
bool SetProAudioPriority(void* token, ProAudioPriority priority) {
    using SetPriorityFn = BOOL(WINAPI*)(HANDLE, AVRT_PRIORITY);
    // Looked up once, and a failed lookup is remembered too. The library is not freed, which keeps
    // the pointer valid.
    static const SetPriorityFn set = [] {
        HMODULE avrt = GetModuleHandleW(L"avrt.dll");
        if (!avrt) avrt = LoadLibraryW(L"avrt.dll");
        return avrt ? reinterpret_cast<SetPriorityFn>(reinterpret_cast<void*>(GetProcAddress(avrt, "AvSetMmThreadPriority")))
                    : nullptr;
    }();
    return token && set && set(token, static_cast<AVRT_PRIORITY>(static_cast<int>(priority))) != FALSE;
}

uint32_t CurrentThreadId() { return GetCurrentThreadId(); }
uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

ThreadCpuTimes CurrentThreadCpuTimes() {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return {};
    // FILETIME counts units of 100 ns in two 32-bit halves, so 25 units give 2 microseconds.
    auto micros = [](const FILETIME& t) { return ((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10; };
    return {micros(user), micros(kernel)};
}

uint64_t MonotonicMicros() {
    if (ITimeHost* host = GetTimeHost()) return host->NowMicros();
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    const auto count = static_cast<uint64_t>(c.QuadPart);
    const auto freq = static_cast<uint64_t>(frequency);
    // Whole seconds and the remainder are scaled apart, because count * 1000000 would overflow 64
    // bits after about 21 days at 10 MHz. At that rate 25000000 ticks give 2 * 1000000 + 500000.
    return count / freq * 1000000 + count % freq * 1000000 / freq;
}

uint32_t TickCount32() {
    // The cast wraps after about 49.7 days, as GetTickCount does.
    if (ITimeHost* host = GetTimeHost()) return static_cast<uint32_t>(host->NowMicros() / 1000);
    return GetTickCount();
}

void SleepMs(uint32_t ms) {
    // Widened before multiplying: 5000000 ms is already more microseconds than 32 bits hold.
    if (ITimeHost* host = GetTimeHost(); host && host->IsScheduled()) return host->SleepMicros(uint64_t(ms) * 1000);
    Sleep(ms);
}

}  // namespace xhplat
