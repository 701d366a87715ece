/*
 * Replaces the global operator new and delete so that a benchmark can count heap allocations. A
 * thread raises its own flag around the code it measures, while the count is one atomic total for
 * all threads.
 */
#include "alloc_counter.h"

#include <cstdlib>
#include <new>

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // the replaced pair is malloc/free
#endif

namespace xhbench {

thread_local bool tCounting = false;
std::atomic<long long> gAllocations{0};

namespace {
void* Allocate(std::size_t size) {
    if (tCounting) gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be mistaken for exhausted memory here.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

}  // namespace xhbench

void* operator new(std::size_t size) { return xhbench::Allocate(size); }
void* operator new[](std::size_t size) { return xhbench::Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
