// The sample copies' loop sets as the copy tests walk them.
#pragma once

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

}  // namespace xh::driver::copy_tests
