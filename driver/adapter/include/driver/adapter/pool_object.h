// The driver's COM-style objects live in tagged pool: PoolNew places one there, and its
// Release frees it with the same tag once the last reference goes.
#pragma once

#include <new>
#include <utility>

#include "xhkernel/ke.h"

namespace xh::driver {

// A `T` made from `args` in `pool` under `tag`; null when the pool has no room.
template <typename T, typename... A>
T* PoolNew(POOL_TYPE pool, ULONG tag, A&&... args) {
    void* mem = ExAllocatePoolZero(pool, sizeof(T), tag);
    return mem ? new (mem) T(std::forward<A>(args)...) : nullptr;
}

template <typename T>
void PoolDelete(T* object, ULONG tag) {
    object->~T();
    ExFreePoolWithTag(object, tag);
}

// The bodies of AddRef and Release over an object's count `refs` (1 when made). Either may be
// called from any thread.
inline ULONG AddRefPooled(LONG& refs) { return static_cast<ULONG>(InterlockedIncrement(&refs)); }

template <typename T>
ULONG ReleasePooled(T* object, LONG& refs, ULONG tag) {
    const LONG n = InterlockedDecrement(&refs);
    if (n == 0) PoolDelete(object, tag);
    return static_cast<ULONG>(n);
}

}  // namespace xh::driver
