// Counts heap allocations made on a thread while its flag is set. A program that links this
// library gets every form of the global operator new and delete (plain, array, nothrow,
// sized, aligned) replaced by one allocator, so each allocation is freed by its own kind
// (sanitizers check that) and none escapes the count. Tests and benchmarks only.
#pragma once

#include <atomic>

namespace xhalloc {

extern thread_local bool tCounting;
extern std::atomic<long long> gAllocations;

// Counts on this thread for its lifetime; the count starts at 0.
class CountingScope {
public:
    CountingScope() {
        gAllocations.store(0, std::memory_order_relaxed);
        tCounting = true;
    }
    ~CountingScope() { tCounting = false; }
    CountingScope(const CountingScope&) = delete;
    CountingScope& operator=(const CountingScope&) = delete;
    long long Count() const { return gAllocations.load(std::memory_order_relaxed); }
};

}  // namespace xhalloc
