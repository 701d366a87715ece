// The processor feature check.
#include <gtest/gtest.h>

#include "xhplat/cpu_features.h"

namespace {

TEST(CpuFeatures, EachLevelImpliesTheOnesBelowItAndTheBuildsOwn) {
    const xhplat::CpuFeatures& f = xhplat::ProcessorFeatures();
    EXPECT_EQ(&f, &xhplat::ProcessorFeatures());  // read once
#if defined(__SSE2__) || defined(_M_X64)
    EXPECT_TRUE(f.sse2);  // every processor that runs this build has it
#endif
#if defined(__AVX2__)
    EXPECT_TRUE(f.avx2);
#endif
    if (f.avx2) EXPECT_TRUE(f.avx);
    if (f.avx) EXPECT_TRUE(f.ssse3);
    if (f.ssse3) EXPECT_TRUE(f.sse2);
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // The compiler's own check reads the same bits (AVX through XGETBV too).
    __builtin_cpu_init();
    EXPECT_EQ(f.ssse3, __builtin_cpu_supports("ssse3") != 0);
    EXPECT_EQ(f.avx, __builtin_cpu_supports("avx") != 0);
    EXPECT_EQ(f.avx2, __builtin_cpu_supports("avx2") != 0);
#endif
}

}  // namespace
