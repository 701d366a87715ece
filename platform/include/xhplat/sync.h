// Events, mutexes, waitable timers and waits with Windows' semantics and result codes.
//
// Named events and mutexes are shared between processes on every platform. A mutex is
// recursive for its owning thread; when that thread ends (or its process dies) while owning
// it, the next wait gets it with kWaitAbandoned0 + index. Handles are closed with HandleClose.
// Every call may come from any thread; waits block, the rest do not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace xhplat {

using Handle = void*;

inline constexpr uint32_t kInfinite = 0xFFFFFFFF;
inline constexpr uint32_t kWaitObject0 = 0;
inline constexpr uint32_t kWaitAbandoned0 = 0x80;
inline constexpr uint32_t kWaitTimeout = 0x102;
inline constexpr uint32_t kWaitFailed = 0xFFFFFFFF;
inline constexpr size_t kMaxWaitObjects = 64;
// The longest name of a named event or mutex, in UTF-16 units; a longer one is refused.
inline constexpr size_t kMaxObjectName = 259;

// nullptr on failure (for example a name that belongs to an object of another kind).
// `alreadyExisted` tells whether a named object was opened rather than created.
Handle EventCreate(bool manualReset, bool initialState, std::u16string_view name = {},
                   bool* alreadyExisted = nullptr);
Handle EventOpen(std::u16string_view name);
bool EventSet(Handle event);
bool EventReset(Handle event);

// Told on the setting thread after every successful EventSet, whatever the time host; one per
// process (nullptr removes it). The kernel layer's bridge passes user-side signals on to
// kernel waits with it.
using EventSetListener = void (*)();
void SetEventSetListener(EventSetListener listener);

Handle MutexCreate(bool initialOwner, std::u16string_view name = {},
                   bool* alreadyExisted = nullptr);
Handle MutexOpen(std::u16string_view name);
// Fails for a thread that does not own the mutex.
bool MutexRelease(Handle mutex);

// A waitable timer: signalled `dueMs` after TimerSet, then every `periodMs` (0 = once).
// An auto-reset timer releases one wait per signal; a manual-reset one stays signalled until
// it is set again.
Handle TimerCreate(bool manualReset);
bool TimerSet(Handle timer, uint32_t dueMs, uint32_t periodMs);
bool TimerCancel(Handle timer);

// kWaitObject0, kWaitAbandoned0, kWaitTimeout or kWaitFailed.
uint32_t WaitOne(Handle handle, uint32_t timeoutMs);
// Waits until one of the objects is signalled; the lowest signalled index wins and only that
// object is acquired. kWaitObject0 + index, kWaitAbandoned0 + index, kWaitTimeout or
// kWaitFailed.
uint32_t WaitAny(const Handle* handles, size_t count, uint32_t timeoutMs);

// A second handle to the same object (for example for a driver that signals it later).
Handle HandleDuplicate(Handle handle);
bool HandleClose(Handle handle);

#if !defined(_WIN32)
// Off Windows every event, mutex and timer lives in one shared segment, a file of this user's
// private folder (xhplat/process.h; XH_SYNC_NAMESPACE="/name" names another one there, for
// tests). ERROR_SUCCESS once it is in use; ERROR_ACCESS_DENIED when it or its folder is not
// this user's own (said in one line on the debug output, and no object can be made then).
uint32_t SyncSegmentError();
#endif

// What a handle value stands for. Safe on any value: a null, junk or closed one is Invalid
// (nothing behind it is read), so values from outside (request records) can be checked.
enum class HandleKind { Invalid, Event, Mutex, Timer, Other };
HandleKind HandleGetKind(Handle handle);

}  // namespace xhplat
