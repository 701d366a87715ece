/*
 * Implements events, mutexes, waits, IRQL, spin locks, DPCs, timers, clocks, interlocked
 * operations and version queries for the current Machine. Functions here prepare or check the
 * caller's object and leave blocking, signalling and time to the machine's Scheduler, which counts
 * in 100-ns units. Object waits pass through waitPolled, which first brings events linked to user
 * mode up to date, while KeSetEvent and KeResetEvent carry changes the other way through the same
 * hooks. Objects have to be initialized before use. The hooks and the timer resolution requests
 * are shared by the whole process and are not part of a Machine; open extended-state saves are
 * kept per thread.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "objects.h"
#include "scheduler.h"

namespace xh::km {

namespace {
// Throws std::logic_error when no machine exists, and so do the functions here that go through it.
Scheduler& sched() { return Machine::current().scheduler(); }

// Timer resolution requests in force (100-ns units); the finest one applies.
constexpr ULONG kDefaultResolution = 156250;
// The range is 15.625 ms down to 0.5 ms.
constexpr ULONG kFinestResolution = 5000;
// Callers hold resolutionLock() while they use the list.
std::vector<ULONG>& resolutionRequests() {
    static std::vector<ULONG> v;
    return v;
}
std::mutex& resolutionLock() {
    static std::mutex m;
    return m;
}
// With requests of 10000 and 1000, the second is raised to 5000 and wins. A request coarser than
// the default changes nothing.
ULONG currentResolution() {
    ULONG r = kDefaultResolution;
    for (ULONG q : resolutionRequests()) r = std::min(r, std::max(q, kFinestResolution));
    return r;
}
}  // namespace

// --- events ----------------------------------------------------------------------------------

void KeInitializeEvent(KEVENT* event, EVENT_TYPE type, bool state) {
    // Also clears the linked flag in Reserved[0], so an event has to be linked after this call,
    // not before.
    std::memset(event, 0, sizeof(*event));
    event->Header.Type = type == NotificationEvent ? kObjNotificationEvent : kObjSynchronizationEvent;
    event->Header.SignalState = state ? 1 : 0;
}

namespace {
// Borrowed, not owned: the hooks must outlive their use. Null means that no event counts as
// linked, whatever its flag says.
const LinkedEventHooks* gLinkHooks = nullptr;
bool linked(const DISPATCHER_HEADER* h) { return gLinkHooks && (h->Reserved[0] & kLinkedEventFlag); }

// Brings linked events up to date with their user side before a wait looks at them; false
// when none of the objects is linked.
bool pollLinked(PVOID* objects, ULONG count) {
    if (!gLinkHooks) return false;
    bool any = false;
    for (ULONG i = 0; i < count; ++i) {
        // Works for any dispatcher object, because each begins with its header.
        auto* h = static_cast<DISPATCHER_HEADER*>(objects[i]);
        if (!linked(h)) continue;
        any = true;
        // Goes to the scheduler directly and not through KeSetEvent, which would send the signal
        // back to the user side it came from.
        if (gLinkHooks->poll(reinterpret_cast<KEVENT*>(h))) sched().setEvent(reinterpret_cast<KEVENT*>(h));
    }
    return any;
}

// A linked event sees a user-side signal when the wait begins (the poll) and, once it waits,
// through the bridge's wake. A signal between the two would wait for the time-out: a change
// of user-side objects since the poll makes the wait poll again.
NTSTATUS waitPolled(PVOID* objects, ULONG count, const LARGE_INTEGER* timeout) {
    Scheduler& s = sched();
    // Worked out once, before the loop, so that polling again does not lengthen a relative
    // time-out: a 10 ms wait that restarts after 4 ms has 6 ms left.
    const int64_t deadline = s.deadlineFor(timeout);
    // A zero time-out asks for a test of the objects without blocking; a null one is not a poll.
    const bool poll = timeout && timeout->QuadPart == 0;
    auto** headers = reinterpret_cast<DISPATCHER_HEADER**>(objects);
    for (;;) {
        // Read before the poll. A change during or after the poll then differs from this value and
        // ends the wait; read afterwards, such a change would be missed.
        const uint64_t seen = s.userChanges();
        // Without linked events there is nothing to poll again, so the plain wait is enough.
        if (!pollLinked(objects, count)) return s.wait(headers, count, deadline, poll);
        const NTSTATUS st = s.wait(headers, count, deadline, poll, &seen);
        // Any other status, such as a signal or a time-out, is the final answer.
        if (st != Scheduler::kUserObjectsChanged) return st;
    }
}
}  // namespace

// Null switches linking off.
void setLinkedEventHooks(const LinkedEventHooks* hooks) { gLinkHooks = hooks; }

void userObjectsChanged() {
    // May be called when no machine exists; there is then no wait to restart.
    if (Machine* m = Machine::currentOrNull()) m->scheduler().notifyUserChange();
}

LONG KeSetEvent(KEVENT* event, KPRIORITY, bool) {
    KernelEntry e;
    LONG prev = e.scheduler.setEvent(event);
    // The scheduler has the new state first, then the user side is told. The returned value is the
    // state from before the call.
    if (linked(&event->Header)) gLinkHooks->set(event);
    return prev;
}

LONG KeResetEvent(KEVENT* event) {
    KernelEntry e;
    LONG prev = e.scheduler.resetEvent(event);
    if (linked(&event->Header)) gLinkHooks->reset(event);
    return prev;
}

void KeClearEvent(KEVENT* event) { KeResetEvent(event); }
// Reads the kernel side only: a user-side signal not yet polled does not show.
LONG KeReadStateEvent(KEVENT* event) { return event->Header.SignalState; }

// --- mutexes ---------------------------------------------------------------------------------

void KeInitializeMutex(KMUTEX* mutex, ULONG) {
    std::memset(mutex, 0, sizeof(*mutex));
    mutex->Header.Type = kObjMutex;
    // A new mutex is free, which for a mutex is the signalled state.
    mutex->Header.SignalState = 1;
}

LONG KeReleaseMutex(KMUTEX* mutex, bool) {
    KernelEntry e;
    return e.scheduler.releaseMutex(mutex);
}

// Judged by the owner, so the answer is only 1 or 0, however often the owner has acquired the
// mutex.
LONG KeReadStateMutex(KMUTEX* mutex) { return mutex->Owner ? 0 : 1; }

// --- waits -----------------------------------------------------------------------------------

NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON, KPROCESSOR_MODE, bool, const LARGE_INTEGER* timeout) {
    return waitPolled(&object, 1, timeout);
}

NTSTATUS KeWaitForMultipleObjects(ULONG count, PVOID objects[], WAIT_TYPE type, KWAIT_REASON, KPROCESSOR_MODE,
                                  bool, const LARGE_INTEGER* timeout, PVOID) {
    // Rejects an empty list as well as one above the limit, before any object is looked at.
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS) return STATUS_INVALID_PARAMETER;
    // Waiting for all objects at once is not supported; such callers get this status without
    // having waited.
    if (type != WaitAny) return STATUS_NOT_IMPLEMENTED;
    return waitPolled(objects, count, timeout);
}

NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE, bool, const LARGE_INTEGER* interval) {
    if (!interval) return STATUS_INVALID_PARAMETER;
    Scheduler& s = sched();
    const int64_t deadline = s.deadlineFor(interval);
    // With no objects to wait for, reaching the deadline is the normal end, hence the time-out is
    // turned into success below. Other statuses pass through unchanged.
    NTSTATUS st = s.wait(nullptr, 0, deadline, false);
    return st == STATUS_TIMEOUT ? STATUS_SUCCESS : st;
}

// Widened before the conversion to 100-ns units: 500,000,000 microseconds times 10 would not fit
// in 32 bits.
void KeStallExecutionProcessor(ULONG microseconds) { sched().stall(static_cast<int64_t>(microseconds) * 10); }

// --- IRQL and spin locks ------------------------------------------------------------------

namespace {
// Inside this file without a call (the extended-state saves run on every long stream copy).
KIRQL currentIrql() {
    const auto* r = Scheduler::self();
    // A thread the scheduler does not know counts as running at PASSIVE_LEVEL.
    return r ? r->irql : PASSIVE_LEVEL;
}
}  // namespace

KIRQL KeGetCurrentIrql() { return currentIrql(); }

void KeRaiseIrql(KIRQL newIrql, KIRQL* oldIrql) { *oldIrql = sched().raiseIrql(newIrql); }
KIRQL KeRaiseIrqlToDpcLevel() { return sched().raiseIrql(DISPATCH_LEVEL); }
void KeLowerIrql(KIRQL newIrql) { sched().lowerIrql(newIrql); }

namespace {
// The calling thread's last extended-state save still open.
thread_local XSTATE_SAVE* tLastSave = nullptr;

// Silent without a machine, because saving and restoring also work when none exists.
void reportIrql(const char* message) {
    if (Machine* m = Machine::currentOrNull()) m->report(DiagnosticKind::IrqlMisuse, message);
}
}  // namespace

// Pushes the caller's record onto a per-thread list. The record has to stay in place until it is
// restored, since the list points into it. After a failure it was never filled or linked and must
// not be restored.
NTSTATUS KeSaveExtendedProcessorState(ULONGLONG mask, XSTATE_SAVE* save) {
    const KIRQL irql = currentIrql();
    if (irql > DISPATCH_LEVEL) [[unlikely]] {
        reportIrql("KeSaveExtendedProcessorState above DISPATCH_LEVEL");
        return STATUS_INVALID_PARAMETER;
    }
    *save = {tLastSave, mask, irql};
    tLastSave = save;
    return STATUS_SUCCESS;
}

void KeRestoreExtendedProcessorState(XSTATE_SAVE* save) {
    // Saves must be restored in reverse order on the thread that made them.
    if (save != tLastSave) [[unlikely]] {
        reportIrql("KeRestoreExtendedProcessorState of a save that is not the thread's last");
        // Drop the saves made after it, as far as this thread has it.
        XSTATE_SAVE* s = tLastSave;
        while (s && s != save) s = s->Prev;
        // Not in this thread's list: after the report the list stays as it was.
        if (!s) return;
    }
    // Only reported; the restore still goes ahead.
    if (currentIrql() != save->Level) [[unlikely]]
        reportIrql("KeRestoreExtendedProcessorState at another IRQL than its save");
    // With A, B and C open, restoring A out of order lands here too: the list goes back to what
    // preceded A, and B and C are gone from it.
    tLastSave = save->Prev;
}

// Zero means free; a held lock contains the address of its owner's scheduler record.
void KeInitializeSpinLock(KSPIN_LOCK* lock) { *lock = 0; }

// Never spins. A lock that is already taken is reported and then taken over. The enter() is
// matched by the leave() in KeReleaseSpinLockFromDpcLevel, so each acquire needs one release.
void KeAcquireSpinLockAtDpcLevel(KSPIN_LOCK* lock) {
    Machine& m = Machine::current();
    auto* r = m.scheduler().enter();
    if (r->irql < DISPATCH_LEVEL)
        m.report(DiagnosticKind::SpinLockMisuse, "spin lock acquired below DISPATCH_LEVEL");
    auto owner = reinterpret_cast<uintptr_t>(r);
    // The same record means that this thread already holds the lock.
    if (*lock == owner) m.report(DiagnosticKind::SpinLockMisuse, "recursive spin lock acquire");
    else if (*lock != 0) m.report(DiagnosticKind::SpinLockMisuse, "spin lock held by a thread that is not running");
    *lock = owner;
    ++r->spinLocksHeld;
}

void KeReleaseSpinLockFromDpcLevel(KSPIN_LOCK* lock) {
    Machine& m = Machine::current();
    auto* r = Scheduler::self();
    // A wrong release leaves the thread's count alone, but the lock is still cleared and leave()
    // still called.
    if (!r || *lock != reinterpret_cast<uintptr_t>(r)) {
        m.report(DiagnosticKind::SpinLockMisuse, "release of a spin lock the thread does not hold");
    } else {
        --r->spinLocksHeld;
    }
    *lock = 0;
    m.scheduler().leave();
}

void KeAcquireSpinLock(KSPIN_LOCK* lock, KIRQL* oldIrql) {
    *oldIrql = sched().raiseIrql(DISPATCH_LEVEL);
    // Comes after the raise, since acquiring below DISPATCH_LEVEL is reported.
    KeAcquireSpinLockAtDpcLevel(lock);
}

void KeReleaseSpinLock(KSPIN_LOCK* lock, KIRQL oldIrql) {
    // The lock goes first: work that runs once the IRQL drops, such as a DPC, may want the same
    // lock.
    KeReleaseSpinLockFromDpcLevel(lock);
    sched().lowerIrql(oldIrql);
}

// --- DPCs ------------------------------------------------------------------------------------

void KeInitializeDpc(KDPC* dpc, KDEFERRED_ROUTINE routine, PVOID context) {
    std::memset(dpc, 0, sizeof(*dpc));
    dpc->DeferredRoutine = routine;
    // Handed to the routine on each run, so what it points to must live as long as the DPC can
    // run.
    dpc->DeferredContext = context;
}

bool KeInsertQueueDpc(KDPC* dpc, PVOID a1, PVOID a2) { return sched().queueDpc(dpc, a1, a2); }
bool KeRemoveQueueDpc(KDPC* dpc) { return sched().removeDpc(dpc); }
void KeFlushQueuedDpcs() { sched().flushDpcs(); }

// --- timers ----------------------------------------------------------------------------------

void KeInitializeTimer(KTIMER* timer) { KeInitializeTimerEx(timer, NotificationTimer); }

void KeInitializeTimerEx(KTIMER* timer, TIMER_TYPE type) {
    std::memset(timer, 0, sizeof(*timer));
    timer->Header.Type = kObjTimer;
    timer->Synchronization = type == SynchronizationTimer;
}

// A period of 0 makes the timer fire once.
bool KeSetTimer(KTIMER* timer, LARGE_INTEGER dueTime, KDPC* dpc) { return KeSetTimerEx(timer, dueTime, 0, dpc); }

bool KeSetTimerEx(KTIMER* timer, LARGE_INTEGER dueTime, LONG periodMs, KDPC* dpc) {
    KernelEntry e;
    // The period comes in milliseconds and is passed on in 100-ns units: 16 becomes 160000. The
    // due time is in 100-ns units already.
    return e.scheduler.setTimer(timer, e.scheduler.deadlineFor(&dueTime), static_cast<int64_t>(periodMs) * 10000,
                                dpc);
}

bool KeCancelTimer(KTIMER* timer) {
    KernelEntry e;
    return e.scheduler.cancelTimer(timer);
}

bool KeReadStateTimer(KTIMER* timer) { return timer->Header.SignalState != 0; }

// Timer and DPC share one pool block, and the DPC's context points back to that block, so it must
// not be moved or copied.
struct EX_TIMER {
    KTIMER Timer;
    KDPC Dpc;
    EXT_CALLBACK Callback;
    PVOID Context;
};

namespace {
// Adapts the DPC signature to the callback's, which expects the timer itself as its first
// argument.
void exTimerDpc(KDPC*, PVOID context, PVOID, PVOID) {
    auto* t = static_cast<EX_TIMER*>(context);
    t->Callback(t, t->Context);
}
}  // namespace

EX_TIMER* ExAllocateTimer(EXT_CALLBACK callback, PVOID context, ULONG attributes) {
    auto* t = static_cast<EX_TIMER*>(ExAllocatePoolZero(NonPagedPoolNx, sizeof(EX_TIMER), poolTag("ExTm")));
    if (!t) return nullptr;
    // A waiter takes the signal of a synchronization timer; a notification timer stays signalled.
    KeInitializeTimerEx(&t->Timer, (attributes & EX_TIMER_NOTIFICATION) ? NotificationTimer : SynchronizationTimer);
    KeInitializeDpc(&t->Dpc, exTimerDpc, t);
    t->Callback = callback;
    t->Context = context;
    return t;
}

bool ExSetTimer(EX_TIMER* timer, LONGLONG dueTime, LONGLONG period, const EXT_SET_PARAMETERS*) {
    KernelEntry e;
    LARGE_INTEGER due = largeInteger(dueTime);
    // Unlike KeSetTimerEx, the period is already in 100-ns units. Without a callback no DPC is
    // attached, and the timer can only be waited on.
    return e.scheduler.setTimer(&timer->Timer, e.scheduler.deadlineFor(&due), period,
                                timer->Callback ? &timer->Dpc : nullptr);
}

bool ExCancelTimer(EX_TIMER* timer, PVOID) { return KeCancelTimer(&timer->Timer); }

// The order matters: cancelling stops new expiries, removing takes back a DPC still queued,
// flushing lets queued DPCs finish, and only then is the block they use freed. The result is that
// of the cancel, or false when none was asked for.
bool ExDeleteTimer(EX_TIMER* timer, bool cancel, bool wait, PVOID) {
    bool was = cancel ? KeCancelTimer(&timer->Timer) : false;
    KeRemoveQueueDpc(&timer->Dpc);
    if (wait) KeFlushQueuedDpcs();
    ExFreePoolWithTag(timer, poolTag("ExTm"));
    return was;
}

ULONG ExSetTimerResolution(ULONG desiredTime, bool setResolution) {
    std::lock_guard<std::mutex> g(resolutionLock());
    auto& v = resolutionRequests();
    if (setResolution) {
        // Kept as given; the limit is applied when the list is read.
        v.push_back(desiredTime);
    } else if (!v.empty()) {
        // Drops the newest request and ignores desiredTime: after 10000 and then 5000, one release
        // leaves 10000 in force. A release with no request open does nothing.
        v.pop_back();
    }
    return currentResolution();
}

void ExQueryTimerResolution(ULONG* maximumTime, ULONG* minimumTime, ULONG* currentTime) {
    std::lock_guard<std::mutex> g(resolutionLock());
    // Maximum means the longest interval, so the coarsest resolution. Each output may be null.
    if (maximumTime) *maximumTime = kDefaultResolution;
    if (minimumTime) *minimumTime = kFinestResolution;
    if (currentTime) *currentTime = currentResolution();
}

// The list outlives a machine, so the Machine constructor clears it to keep old requests from
// carrying over.
void resetTimerResolution() {
    std::lock_guard<std::mutex> g(resolutionLock());
    resolutionRequests().clear();
}

// --- time --------------------------------------------------------------------------------

void KeQuerySystemTime(LARGE_INTEGER* time) {
    Scheduler& s = sched();
    // The machine's own clock: its start time plus the time that has passed in it, not the host's
    // time of day.
    time->QuadPart = s.startSystemTime() + s.now();
}
void KeQuerySystemTimePrecise(LARGE_INTEGER* time) { KeQuerySystemTime(time); }
ULONGLONG KeQueryInterruptTime() { return static_cast<ULONGLONG>(sched().now()); }

LARGE_INTEGER KeQueryPerformanceCounter(LARGE_INTEGER* frequency) {
    if (frequency) frequency->QuadPart = kPerformanceFrequency;
    return largeInteger(sched().readCounter());
}

// Rounds down: 19 units of 100 ns give 1 microsecond.
int64_t queryMicroseconds() { return sched().now() / 10; }

// --- interlocked -------------------------------------------------------------------------

LONG InterlockedIncrement(volatile LONG* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(volatile LONG* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(volatile LONG* p, LONG v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
LONG InterlockedExchangeAdd(volatile LONG* p, LONG v) { return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST); }
LONG InterlockedCompareExchange(volatile LONG* p, LONG exchange, LONG comparand) {
    // On a mismatch the builtin writes the value it found into comparand, and on a match the two
    // are equal, so comparand is the old value either way. With 5 stored and 3 expected, 5 is
    // returned and stays stored.
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
LONG InterlockedOr(volatile LONG* p, LONG v) { return __atomic_fetch_or(p, v, __ATOMIC_SEQ_CST); }
LONG InterlockedAnd(volatile LONG* p, LONG v) { return __atomic_fetch_and(p, v, __ATOMIC_SEQ_CST); }
LONGLONG InterlockedExchange64(volatile LONGLONG* p, LONGLONG v) {
    return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
LONGLONG InterlockedCompareExchange64(volatile LONGLONG* p, LONGLONG exchange, LONGLONG comparand) {
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
LONGLONG InterlockedExchangeAdd64(volatile LONGLONG* p, LONGLONG v) {
    return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST);
}
LONGLONG InterlockedIncrement64(volatile LONGLONG* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
PVOID InterlockedExchangePointer(PVOID volatile* p, PVOID v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
PVOID InterlockedCompareExchangePointer(PVOID volatile* p, PVOID exchange, PVOID comparand) {
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

// --- OS version --------------------------------------------------------------------------

NTSTATUS RtlGetVersion(RTL_OSVERSIONINFOW* info) {
    // The version comes from the machine's options and not from the host.
    const OsVersion& v = Machine::current().options().os;
    info->dwMajorVersion = v.major;
    info->dwMinorVersion = v.minor;
    info->dwBuildNumber = v.build;
    info->dwPlatformId = 2;
    info->szCSDVersion[0] = 0;
    return STATUS_SUCCESS;
}

bool RtlIsNtDdiVersionAvailable(ULONG version) {
    const OsVersion& v = Machine::current().options().os;
    // Packs major and minor as in an NTDDI value: 10.0 gives 0x0A000000.
    const ULONG have = (v.major << 24) | (v.minor << 16);
    // The low 16 bits of the request are ignored, so 0x0A000005 is met by any 10.0, whatever its
    // build.
    return have >= (version & 0xFFFF0000u);
}

}  // namespace xh::km
