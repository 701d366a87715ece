// Internal: checked access to a caller's memory, as the system's probes and copies under an
// exception handler do it. A range that is not mapped with the access asked for (or wraps
// around) is refused without being touched.
#pragma once

#include <cstddef>

namespace xh::km::detail {

// Whether every page of [address, address + length) can be read (or read and written); an
// empty range always can. Pages without access (guard pages) and read-only pages for a
// write are refused.
bool callerRangeReadable(const void* address, size_t length);
bool callerRangeWritable(void* address, size_t length);
// Copies unless a page of either side is missing; false then, with the target unchanged or
// partly written.
bool copyFromCaller(void* to, const void* from, size_t length);
bool copyToCaller(void* to, const void* from, size_t length);

}  // namespace xh::km::detail
