// The loop sets of the sample copies, and the hook that picks one: internal to the stream (its
// tests and the benchmark include it), not part of its interface.
#pragma once

#include <cstdint>

namespace xh::driver {

// Word: word and byte moves only. SSE2: 128-bit transposes of channels side by side. SSSE3:
// with byte shuffles. AVX2: also 256-bit loops for long runs (with the extended processor
// state saved around them). The best the processor has is chosen when the driver loads; the
// bytes are the same with each.
enum class SampleCopyLoops : uint8_t { Word, Sse2, Ssse3, Avx2 };

// The best set this build and the processor have.
SampleCopyLoops BestSampleCopyLoops();

// Takes the given loops or the best below them the processor has; returns the previous
// choice. For tests, while no copy runs.
SampleCopyLoops UseSampleCopyLoops(SampleCopyLoops loops);

}  // namespace xh::driver
