// The sample copies' loop sets as the copy tests walk them.
#pragma once

#include <cstring>
#include <memory>

#include "driver/stream/sample_copy.h"
#include "sample_copy_loops.h"

namespace xh::driver::copy_tests {

// Every loop set, the widest first (a set the processor lacks runs the best one below it).
inline constexpr SampleCopyLoops kLoopSets[] = {SampleCopyLoops::Avx2, SampleCopyLoops::Ssse3,
                                                SampleCopyLoops::Sse2, SampleCopyLoops::Word};

inline const char* LoopSetName(SampleCopyLoops loops) {
    switch (loops) {
    case SampleCopyLoops::Avx2: return "avx2";
    case SampleCopyLoops::Ssse3: return "ssse3";
    case SampleCopyLoops::Sse2: return "sse2";
    case SampleCopyLoops::Word: return "word";
    }
    return "?";
}

// Leaves the process on the loops it had (the best) whatever a test picked.
struct KeepLoops {
    SampleCopyLoops before = UseSampleCopyLoops(BestSampleCopyLoops());
    ~KeepLoops() { UseSampleCopyLoops(before); }
};

// The scratch of the copies under test: on the heap, so that a reach past it is seen under
// AddressSanitizer, and filled anew for every copy with bytes no copy leaves there, so that a
// copy that takes anything from an earlier one (or from bytes it never wrote) fails.
inline SampleCopyScratch& Scratch() {
    static const std::unique_ptr<SampleCopyScratch> room = std::make_unique<SampleCopyScratch>();
    static uint8_t fill = 0x5A;
    std::memset(room->bytes, fill += 0x3B, sizeof room->bytes);
    return *room;
}

}  // namespace xh::driver::copy_tests
