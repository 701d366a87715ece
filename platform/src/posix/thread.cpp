#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "xhplat/thread.h"
#include "xhplat/timehost.h"

namespace xhplat {

namespace {

// Best effort: nice values stand in for Windows' priority levels; raising a priority above
// normal usually needs privileges, so a refusal is reported and otherwise ignored. Idle is
// the scheduler's idle class as well: a nice value only weighs a thread, and a niced busy
// thread can hold a processor for a whole time slice against a thread that just woke.
int NiceOf(ThreadPriority p) {
    switch (p) {
        case ThreadPriority::Idle: return 19;
        case ThreadPriority::Lowest: return 10;
        case ThreadPriority::BelowNormal: return 5;
        case ThreadPriority::Normal: return 0;
        case ThreadPriority::AboveNormal: return -5;
        case ThreadPriority::Highest: return -10;
        case ThreadPriority::TimeCritical: return -15;
    }
    return 0;
}

struct ProAudioToken {
    int policy;
    sched_param param;
};

// The calling thread's policy as the kernel has it (the C library's copy misses changes made
// outside it, e.g. by a real-time broker), or -1.
int SchedulingPolicy() {
    const int policy = ::sched_getscheduler(0);
    return policy < 0 ? -1 : policy & ~SCHED_RESET_ON_FORK;
}

}  // namespace

bool SetCurrentThreadPriority(ThreadPriority priority) {
    const int policy = SchedulingPolicy();
    if (policy < 0) return false;
    // A real-time thread (the pro-audio class) keeps its policy; only its nice value moves.
    if (policy == SCHED_OTHER || policy == SCHED_BATCH || policy == SCHED_IDLE) {
        const int wanted = priority == ThreadPriority::Idle ? SCHED_IDLE : SCHED_OTHER;
        const sched_param param{};
        if (policy != wanted && ::sched_setscheduler(0, wanted, &param) != 0) return false;
    }
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), NiceOf(priority)) == 0;
}

ThreadPriority GetCurrentThreadPriority() {
    if (SchedulingPolicy() == SCHED_IDLE) return ThreadPriority::Idle;
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    if (errno != 0) return ThreadPriority::Normal;
    ThreadPriority best = ThreadPriority::Normal;
    for (ThreadPriority p : {ThreadPriority::Idle, ThreadPriority::Lowest, ThreadPriority::BelowNormal,
                             ThreadPriority::Normal, ThreadPriority::AboveNormal, ThreadPriority::Highest,
                             ThreadPriority::TimeCritical})
        if (std::abs(NiceOf(p) - nice) < std::abs(NiceOf(best) - nice)) best = p;
    return best;
}

void* EnterProAudioClass() {
    auto* token = new ProAudioToken{};
    token->policy = SchedulingPolicy();
    sched_param rt{};
    rt.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
    if (token->policy < 0 || ::sched_getparam(0, &token->param) != 0 || ::sched_setscheduler(0, SCHED_FIFO, &rt) != 0) {
        delete token;
        return nullptr;
    }
    return token;
}

// No multimedia class scheduler here, so no priorities inside the class: EnterProAudioClass
// gives the thread one fixed real-time priority, and raising it further would take more
// privilege and could starve the host's other real-time threads.
bool SetProAudioPriority(void*, ProAudioPriority) { return false; }

void LeaveProAudioClass(void* token) {
    auto* t = static_cast<ProAudioToken*>(token);
    if (!t) return;
    ::sched_setscheduler(0, t->policy, &t->param);
    delete t;
}

uint32_t CurrentThreadId() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }
uint32_t CurrentProcessId() { return static_cast<uint32_t>(::getpid()); }

uint64_t MonotonicMicros() {
    if (ITimeHost* host = GetTimeHost()) return host->NowMicros();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000 + uint64_t(ts.tv_nsec) / 1000;
}

uint32_t TickCount32() { return static_cast<uint32_t>(MonotonicMicros() / 1000); }

ThreadCpuTimes CurrentThreadCpuTimes() {
    rusage u{};
    if (getrusage(RUSAGE_THREAD, &u) != 0) return {};
    auto micros = [](const timeval& t) { return uint64_t(t.tv_sec) * 1000000 + uint64_t(t.tv_usec); };
    return {micros(u.ru_utime), micros(u.ru_stime)};
}

void SleepMs(uint32_t ms) {
    if (ITimeHost* host = GetTimeHost(); host && host->IsScheduled()) return host->SleepMicros(uint64_t(ms) * 1000);
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

}  // namespace xhplat
