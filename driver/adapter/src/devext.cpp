// Global state, requests in flight, the device's locks and pool strings.
#include "driver/adapter/devext.h"

#include <cstring>

namespace xh::driver {

// Holds the driver-wide state and the small services the other code leans on: in-flight counting,
// the two device mutexes, error counts and owned strings. A device's request count starts at 1 for
// the device itself, each guarded request adds one, and removal drops the device's share and waits
// for zero. All callers of globals() share one object, which DriverEntry resets before use.
DriverGlobals& globals() {
    static DriverGlobals g{};
    return g;
}

// The count of 1 is the device's own share. `idle` is signalled while only that share is left,
// `removed` once it too is gone.
void InitializeIoReference(DEVEXT* ext) {
    IoReference& r = ext->ioReference;
    r.count = 1;
    KeInitializeSpinLock(&r.lock);
    KeInitializeEvent(&r.idle, NotificationEvent, true);
    KeInitializeEvent(&r.removed, NotificationEvent, false);
}

void AcquireIoReference(DEVEXT* ext) {
    IoReference& r = ext->ioReference;
    KIRQL old;
    KeAcquireSpinLock(&r.lock, &old);
    // Only the step from 1 to 2 ends the idle state. The spin lock keeps count and event in step;
    // without it a late clear could hide a release that had just made the device idle.
    if (++r.count == 2) KeClearEvent(&r.idle);
    KeReleaseSpinLock(&r.lock, old);
}

void ReleaseIoReference(DEVEXT* ext) {
    IoReference& r = ext->ioReference;
    KIRQL old;
    KeAcquireSpinLock(&r.lock, &old);
    const LONG count = --r.count;
    if (count == 1) KeSetEvent(&r.idle, 0, false);
    if (count == 0) KeSetEvent(&r.removed, 0, false);
    KeReleaseSpinLock(&r.lock, old);
}

void LockDevice(DEVEXT* ext) { KeWaitForSingleObject(&ext->deviceMutex, Executive, KernelMode, false, nullptr); }

// False only when the wait timed out, in which case the mutex is not held and UnlockDevice must
// not be called.
bool LockDevice(DEVEXT* ext, ULONG timeoutMs) {
    LARGE_INTEGER t = relativeMs(timeoutMs);
    return KeWaitForSingleObject(&ext->deviceMutex, Executive, KernelMode, false, &t) != STATUS_TIMEOUT;
}

void UnlockDevice(DEVEXT* ext) { KeReleaseMutex(&ext->deviceMutex, false); }
void LockPorts(DEVEXT* ext) { KeWaitForSingleObject(&ext->portMutex, Executive, KernelMode, false, nullptr); }
void UnlockPorts(DEVEXT* ext) { KeReleaseMutex(&ext->portMutex, false); }

// Pending stop and pending removal still count as usable, because either may be cancelled.
bool ControlChannelUsable(const DEVEXT* ext) {
    return ext->pnpState != kPnpStopped && ext->pnpState != kPnpRemoved && ext->pnpState != kPnpSurpriseRemoved &&
           ext->configured == kConfigured;
}

void CountControlRequestError(DEVEXT* ext) {
    InterlockedIncrement(&ext->totalErrors);
    InterlockedIncrement(&ext->counters[zkusb::kCounterAllErrors]);
    InterlockedIncrement(&ext->counters[zkusb::kCounterControlRequestErrors]);
}

NTSTATUS AllocString(UNICODE_STRING* out, const char16_t* text, size_t length) {
    *out = {};
    // Keeps the byte sizes within a USHORT: 0x7FFE characters plus the terminator take 65534
    // bytes, while one more character would make 65536 and wrap to 0.
    if (length > 0x7FFE) length = 0x7FFE;
    auto* buffer = static_cast<WCHAR*>(ExAllocatePoolWithTag(NonPagedPoolNx, (length + 1) * sizeof(WCHAR), kPoolTag));
    if (!buffer) return STATUS_INSUFFICIENT_RESOURCES;
    if (length) std::memcpy(buffer, text, length * sizeof(WCHAR));
    buffer[length] = 0;
    out->Buffer = buffer;
    out->Length = static_cast<USHORT>(length * sizeof(WCHAR));
    out->MaximumLength = static_cast<USHORT>((length + 1) * sizeof(WCHAR));
    return STATUS_SUCCESS;
}

// Clearing the string makes a second call do nothing. The buffer must carry kPoolTag.
void FreeString(UNICODE_STRING* s) {
    if (s->Buffer) ExFreePoolWithTag(s->Buffer, kPoolTag);
    *s = {};
}

}  // namespace xh::driver
