// Counts heap allocations made on this thread while tCounting is set: a benchmark linking
// alloc_counter.cpp replaces the global operator new and delete.
#pragma once

#include <atomic>

namespace xhbench {

extern thread_local bool tCounting;
extern std::atomic<long long> gAllocations;

}  // namespace xhbench
