/*
 * Replaces the global operator new and delete with versions over the C heap that can count
 * allocations. Every new form goes through TryAllocate or TryAllocateAligned, which call Count
 * before asking for memory; the throwing forms add a null check on top. The delete forms end in
 * Free or FreeAligned, and plain and aligned memory must not be mixed between them.
 */
#include "alloc_counter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // the replaced pairs are malloc/free
#endif

namespace xhalloc {

// One flag per thread but one total for all, so threads with the flag clear add nothing.
thread_local bool tCounting = false;
std::atomic<long long> gAllocations{0};

namespace {

void Count() {
    // Counts attempts, so a request that then fails is included. Relaxed order is enough for a
    // bare total.
    if (tCounting) gAllocations.fetch_add(1, std::memory_order_relaxed);
}

void* TryAllocate(std::size_t size) {
    Count();
    // malloc(0) may return null, which Allocate would take for exhaustion, so an empty request
    // gets one byte.
    return std::malloc(size ? size : 1);
}

void* Allocate(std::size_t size) {
    if (void* p = TryAllocate(size)) return p;
    throw std::bad_alloc();
}

void* TryAllocateAligned(std::size_t size, std::align_val_t alignment) {
    Count();
    const std::size_t a = static_cast<std::size_t>(alignment);
#ifdef _WIN32
    return _aligned_malloc(size ? size : 1, a);
#else
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t rounded = ((size ? size : 1) + a - 1) / a * a;
    // 100 bytes aligned to 64 become (100 + 63) / 64 * 64 = 128; an empty request becomes 64.
    return std::aligned_alloc(a, rounded);
#endif
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    if (void* p = TryAllocateAligned(size, alignment)) return p;
    throw std::bad_alloc();
}

void Free(void* p) noexcept {
    std::free(p);
}

void FreeAligned(void* p) noexcept {
#ifdef _WIN32
    // Memory from _aligned_malloc must not go to free, which is why the aligned deletes have their
    // own path.
    _aligned_free(p);
#else
    std::free(p);
#endif
}

}  // namespace
}  // namespace xhalloc

using xhalloc::Allocate;
using xhalloc::AllocateAligned;
using xhalloc::Free;
using xhalloc::FreeAligned;
using xhalloc::TryAllocate;
using xhalloc::TryAllocateAligned;

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return TryAllocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return TryAllocate(n); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
// The size is ignored, as free needs only the pointer.
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
// The language calls this form when a constructor throws after a nothrow new.
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }

void* operator new(std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return TryAllocateAligned(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return TryAllocateAligned(n, a);
}
void operator delete(void* p, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { FreeAligned(p); }
