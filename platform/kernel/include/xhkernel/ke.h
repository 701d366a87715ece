// Kernel core: dispatcher objects (events, mutexes, timers, threads), waits, spin locks and
// IRQL, DPCs, time, delays, timer resolution, interlocked operations, pool, system threads,
// work items and the OS version. Every object runs on the machine's scheduler (machine.h).
#pragma once

#include "xhkernel/types.h"

namespace xh::km {

namespace detail {
struct WaitBlock;
struct ThreadRec;
}  // namespace detail

// Types of dispatcher objects (the first byte of every waitable object).
enum : uint8_t {
    kObjNotificationEvent = 1,
    kObjSynchronizationEvent = 2,
    kObjMutex = 3,
    kObjTimer = 4,
    kObjThread = 5,
};

// Header of every waitable object. Plain data: objects may be zero-filled and embedded in
// driver records; Ke*Initialize* prepares them.
struct DISPATCHER_HEADER {
    uint8_t Type;
    uint8_t Reserved[3];
    int32_t SignalState;
    detail::WaitBlock* WaitListHead;
    detail::WaitBlock* WaitListTail;
};

enum EVENT_TYPE { NotificationEvent = 0, SynchronizationEvent = 1 };
struct KEVENT {
    DISPATCHER_HEADER Header;
};

struct KMUTEX {
    DISPATCHER_HEADER Header;
    detail::ThreadRec* Owner;
    LONG RecursionCount;
};
using KMUTANT = KMUTEX;

struct KDPC;
using KDEFERRED_ROUTINE = void (*)(KDPC* dpc, PVOID context, PVOID arg1, PVOID arg2);
struct KDPC {
    KDEFERRED_ROUTINE DeferredRoutine;
    PVOID DeferredContext;
    PVOID SystemArgument1;
    PVOID SystemArgument2;
    KDPC* Next;
    uint8_t Inserted;
};

enum TIMER_TYPE { NotificationTimer = 0, SynchronizationTimer = 1 };
struct KTIMER {
    DISPATCHER_HEADER Header;
    int64_t DueTime;  // absolute, machine time in 100-ns units
    int64_t Period;   // 100-ns units, 0 = one-shot
    KDPC* Dpc;
    uint64_t Sequence;
    uint8_t Inserted;
    uint8_t Synchronization;
};

struct KTHREAD;  // object-manager object; see PsCreateSystemThread
using PKTHREAD = KTHREAD*;
using PETHREAD = KTHREAD*;

enum KWAIT_REASON { Executive = 0, UserRequest = 6 };
enum WAIT_TYPE { WaitAll = 0, WaitAny = 1 };
inline constexpr ULONG MAXIMUM_WAIT_OBJECTS = 64;

// --- events ----------------------------------------------------------------------------
void KeInitializeEvent(KEVENT* event, EVENT_TYPE type, bool state);
LONG KeSetEvent(KEVENT* event, KPRIORITY increment, bool wait);
LONG KeResetEvent(KEVENT* event);
void KeClearEvent(KEVENT* event);
LONG KeReadStateEvent(KEVENT* event);

// Events linked to an event of the user-mode platform layer (see UserModeBridge): setting or
// resetting them is passed on, and a wait looks at the user side's state first (a wait
// already waiting is woken by the bridge when the user side is set).
inline constexpr uint8_t kLinkedEventFlag = 0x1;  // in DISPATCHER_HEADER::Reserved[0]
struct LinkedEventHooks {
    void (*set)(KEVENT* event);
    void (*reset)(KEVENT* event);
    bool (*poll)(KEVENT* event);  // true: the user side was signalled (and is consumed)
};
void setLinkedEventHooks(const LinkedEventHooks* hooks);
// Called when objects of the user-mode platform layer change state (its time host does; in
// real time the bridge does for event sets): a wait that polled linked events before the
// change polls again.
void userObjectsChanged();

// --- mutexes (recursive for their owner) ----------------------------------------------------
void KeInitializeMutex(KMUTEX* mutex, ULONG level);
LONG KeReleaseMutex(KMUTEX* mutex, bool wait);
LONG KeReadStateMutex(KMUTEX* mutex);

// --- waits ---------------------------------------------------------------------------------
// Time-outs in 100-ns units: negative relative, positive absolute system time, 0 polls,
// null waits without limit. Results: STATUS_WAIT_0 + index, STATUS_TIMEOUT.
NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON reason, KPROCESSOR_MODE mode, bool alertable,
                               const LARGE_INTEGER* timeout);
NTSTATUS KeWaitForMultipleObjects(ULONG count, PVOID objects[], WAIT_TYPE type, KWAIT_REASON reason,
                                  KPROCESSOR_MODE mode, bool alertable, const LARGE_INTEGER* timeout,
                                  PVOID waitBlockArray);
inline NTSTATUS KeWaitForMutexObject(KMUTEX* m, KWAIT_REASON r, KPROCESSOR_MODE mode, bool alertable,
                                     const LARGE_INTEGER* timeout) {
    return KeWaitForSingleObject(m, r, mode, alertable, timeout);
}
NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE mode, bool alertable, const LARGE_INTEGER* interval);
// Busy wait: advances virtual time by the given microseconds.
void KeStallExecutionProcessor(ULONG microseconds);

// --- IRQL and spin locks ------------------------------------------------------------------
KIRQL KeGetCurrentIrql();
void KeRaiseIrql(KIRQL newIrql, KIRQL* oldIrql);
KIRQL KeRaiseIrqlToDpcLevel();
void KeLowerIrql(KIRQL newIrql);
void KeInitializeSpinLock(KSPIN_LOCK* lock);
void KeAcquireSpinLock(KSPIN_LOCK* lock, KIRQL* oldIrql);
void KeReleaseSpinLock(KSPIN_LOCK* lock, KIRQL oldIrql);
void KeAcquireSpinLockAtDpcLevel(KSPIN_LOCK* lock);
void KeReleaseSpinLockFromDpcLevel(KSPIN_LOCK* lock);

// --- extended processor state ------------------------------------------------------------
// A driver that uses the AVX registers saves the extended processor state first and restores
// it before it leaves the IRQL of the save (at most DISPATCH_LEVEL), nested saves in reverse
// order. Each thread here keeps its own registers already, so nothing is stored: the calls
// keep the saves of each thread in order and report a break of those rules (IrqlMisuse). A
// save above DISPATCH_LEVEL fails; its caller must then leave the registers alone.
inline constexpr ULONGLONG XSTATE_MASK_LEGACY = 0x3;  // x87 and SSE
inline constexpr ULONGLONG XSTATE_MASK_AVX = 0x4;
struct XSTATE_SAVE {
    XSTATE_SAVE* Prev;  // the thread's save before this one
    ULONGLONG Mask;
    KIRQL Level;
};
NTSTATUS KeSaveExtendedProcessorState(ULONGLONG mask, XSTATE_SAVE* save);
void KeRestoreExtendedProcessorState(XSTATE_SAVE* save);

// --- DPCs ----------------------------------------------------------------------------------
void KeInitializeDpc(KDPC* dpc, KDEFERRED_ROUTINE routine, PVOID context);
bool KeInsertQueueDpc(KDPC* dpc, PVOID arg1, PVOID arg2);
bool KeRemoveQueueDpc(KDPC* dpc);
// Waits until every queued DPC has run.
void KeFlushQueuedDpcs();

// --- timers ----------------------------------------------------------------------------------
void KeInitializeTimer(KTIMER* timer);
void KeInitializeTimerEx(KTIMER* timer, TIMER_TYPE type);
// Due time as for waits; period in milliseconds. Returns true when the timer was already set.
bool KeSetTimer(KTIMER* timer, LARGE_INTEGER dueTime, KDPC* dpc);
bool KeSetTimerEx(KTIMER* timer, LARGE_INTEGER dueTime, LONG periodMs, KDPC* dpc);
bool KeCancelTimer(KTIMER* timer);
bool KeReadStateTimer(KTIMER* timer);

// High-resolution timers. The timer is waitable (it starts with a KTIMER).
struct EX_TIMER;
using EXT_CALLBACK = void (*)(EX_TIMER* timer, PVOID context);
inline constexpr ULONG EX_TIMER_HIGH_RESOLUTION = 0x4;
inline constexpr ULONG EX_TIMER_NOTIFICATION = 0x80000000;
struct EXT_SET_PARAMETERS {
    ULONG Version;
    LONGLONG NoWakeTolerance;
};
inline void ExInitializeSetTimerParameters(EXT_SET_PARAMETERS* p) {
    p->Version = 0;
    p->NoWakeTolerance = 0;
}
EX_TIMER* ExAllocateTimer(EXT_CALLBACK callback, PVOID context, ULONG attributes);
// Due time in 100-ns units (negative relative); period in 100-ns units, 0 = one-shot.
bool ExSetTimer(EX_TIMER* timer, LONGLONG dueTime, LONGLONG period, const EXT_SET_PARAMETERS* params);
bool ExCancelTimer(EX_TIMER* timer, PVOID params);
bool ExDeleteTimer(EX_TIMER* timer, bool cancel, bool wait, PVOID params);

// Timer resolution in 100-ns units. Returns the resolution in force afterwards.
ULONG ExSetTimerResolution(ULONG desiredTime, bool setResolution);
void ExQueryTimerResolution(ULONG* maximumTime, ULONG* minimumTime, ULONG* currentTime);

// --- time --------------------------------------------------------------------------------
void KeQuerySystemTime(LARGE_INTEGER* time);          // 100-ns units since 1601
void KeQuerySystemTimePrecise(LARGE_INTEGER* time);
ULONGLONG KeQueryInterruptTime();                       // 100-ns units since start
LARGE_INTEGER KeQueryPerformanceCounter(LARGE_INTEGER* frequency);
inline constexpr int64_t kPerformanceFrequency = 10'000'000;
// The performance counter in microseconds.
int64_t queryMicroseconds();

// --- interlocked -------------------------------------------------------------------------
LONG InterlockedIncrement(volatile LONG* p);
LONG InterlockedDecrement(volatile LONG* p);
LONG InterlockedExchange(volatile LONG* p, LONG v);
LONG InterlockedExchangeAdd(volatile LONG* p, LONG v);
LONG InterlockedCompareExchange(volatile LONG* p, LONG exchange, LONG comparand);
LONG InterlockedOr(volatile LONG* p, LONG v);
LONG InterlockedAnd(volatile LONG* p, LONG v);
LONGLONG InterlockedExchange64(volatile LONGLONG* p, LONGLONG v);
LONGLONG InterlockedCompareExchange64(volatile LONGLONG* p, LONGLONG exchange, LONGLONG comparand);
LONGLONG InterlockedExchangeAdd64(volatile LONGLONG* p, LONGLONG v);
LONGLONG InterlockedIncrement64(volatile LONGLONG* p);
PVOID InterlockedExchangePointer(PVOID volatile* p, PVOID v);
PVOID InterlockedCompareExchangePointer(PVOID volatile* p, PVOID exchange, PVOID comparand);

// --- pool ----------------------------------------------------------------------------------
enum POOL_TYPE { NonPagedPool = 0, PagedPool = 1, NonPagedPoolNx = 512 };
using POOL_FLAGS = uint64_t;
inline constexpr POOL_FLAGS POOL_FLAG_UNINITIALIZED = 0x2;
inline constexpr POOL_FLAGS POOL_FLAG_NON_PAGED = 0x40;
inline constexpr POOL_FLAGS POOL_FLAG_PAGED = 0x100;
PVOID ExAllocatePoolWithTag(POOL_TYPE type, SIZE_T size, ULONG tag);
PVOID ExAllocatePoolZero(POOL_TYPE type, SIZE_T size, ULONG tag);
PVOID ExAllocatePool2(POOL_FLAGS flags, SIZE_T size, ULONG tag);  // zeroed unless UNINITIALIZED
void ExFreePoolWithTag(PVOID p, ULONG tag);
void ExFreePool(PVOID p);
// Physically contiguous memory (the same pool here, accounted under tag "Cont").
PVOID MmAllocateContiguousMemory(SIZE_T size, PHYSICAL_ADDRESS highest);
void MmFreeContiguousMemory(PVOID p);
PHYSICAL_ADDRESS MmGetPhysicalAddress(PVOID p);

// --- system threads ------------------------------------------------------------------------
using KSTART_ROUTINE = void (*)(PVOID context);
NTSTATUS PsCreateSystemThread(HANDLE* threadHandle, ACCESS_MASK access, OBJECT_ATTRIBUTES* attributes,
                              HANDLE process, PVOID clientId, KSTART_ROUTINE routine, PVOID context);
[[noreturn]] NTSTATUS PsTerminateSystemThread(NTSTATUS status);
PKTHREAD KeGetCurrentThread();
KPRIORITY KeSetPriorityThread(PKTHREAD thread, KPRIORITY priority);
KPRIORITY KeQueryPriorityThread(PKTHREAD thread);
inline constexpr KPRIORITY LOW_REALTIME_PRIORITY = 16;
inline constexpr KPRIORITY HIGH_PRIORITY = 31;

// --- OS version ------------------------------------------------------------------------------
struct RTL_OSVERSIONINFOW {
    ULONG dwOSVersionInfoSize;
    ULONG dwMajorVersion;
    ULONG dwMinorVersion;
    ULONG dwBuildNumber;
    ULONG dwPlatformId;
    WCHAR szCSDVersion[128];
};
NTSTATUS RtlGetVersion(RTL_OSVERSIONINFOW* info);
bool RtlIsNtDdiVersionAvailable(ULONG version);  // e.g. 0x0A000000 for Windows 10

// --- work items ----------------------------------------------------------------------------
struct DEVICE_OBJECT;
struct IO_WORKITEM;
using IO_WORKITEM_ROUTINE = void (*)(DEVICE_OBJECT* device, PVOID context);
enum WORK_QUEUE_TYPE { CriticalWorkQueue = 0, DelayedWorkQueue = 1, HyperCriticalWorkQueue = 2 };
IO_WORKITEM* IoAllocateWorkItem(DEVICE_OBJECT* device);
void IoFreeWorkItem(IO_WORKITEM* item);
void IoQueueWorkItem(IO_WORKITEM* item, IO_WORKITEM_ROUTINE routine, WORK_QUEUE_TYPE queue, PVOID context);

}  // namespace xh::km
