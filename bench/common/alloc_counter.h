// The benchmarks' names for the shared counting allocator (xh::alloc_counter): heap
// allocations made on this thread while tCounting is set.
#pragma once

#include "../../wmq/common/dsp/testing/alloc_counter.h"

namespace xhbench {

using xhalloc::gAllocations;
using xhalloc::tCounting;

}  // namespace xhbench
