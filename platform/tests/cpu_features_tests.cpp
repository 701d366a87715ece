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
    if (f.avx2) {
        EXPECT_TRUE(f.avx);
    }
    if (f.avx) {
        EXPECT_TRUE(f.ssse3);
    }
    if (f.ssse3) {
        EXPECT_TRUE(f.sse2);
    }
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // The compiler's own check reads the same bits (AVX through XGETBV too).
    __builtin_cpu_init();
    EXPECT_EQ(f.ssse3, __builtin_cpu_supports("ssse3") != 0);
    EXPECT_EQ(f.avx, __builtin_cpu_supports("avx") != 0);
    EXPECT_EQ(f.avx2, __builtin_cpu_supports("avx2") != 0);
#endif
}

TEST(CpuFeatures, TheBitsOfEachLevelAndTheSavedStateDecide) {
    // Leaf 1 EDX bit 26 SSE2; ECX bit 9 SSSE3, bit 27 OSXSAVE, bit 28 AVX; leaf 7 EBX bit 5
    // AVX2; XCR0 bits 1 and 2 the SSE and AVX state.
    constexpr unsigned kSse2 = 1u << 26, kSsse3 = 1u << 9, kOsxsave = 1u << 27, kAvx = 1u << 28, kAvx2 = 1u << 5;
    struct Case {
        const char* name;
        unsigned ecx, edx, ebx7;
        unsigned long long xcr0;
        bool sse2, ssse3, avx, avx2;
    } cases[] = {
        {"SSE2 only", 0, kSse2, 0, 0, true, false, false, false},
        {"SSSE3, no AVX", kSsse3, kSse2, kAvx2, 0, true, true, false, false},
        {"AVX without OSXSAVE", kSsse3 | kAvx, kSse2, kAvx2, 0, true, true, false, false},
        {"AVX, the system saves no AVX state", kSsse3 | kOsxsave | kAvx, kSse2, kAvx2, 0x3, true, true, false, false},
        {"AVX, the system saves no SSE state", kSsse3 | kOsxsave | kAvx, kSse2, kAvx2, 0x5, true, true, false, false},
        {"AVX without AVX2", kSsse3 | kOsxsave | kAvx, kSse2, 0, 0x7, true, true, true, false},
        {"AVX2", kSsse3 | kOsxsave | kAvx, kSse2, kAvx2, 0x7, true, true, true, true},
        {"AVX2 bit without AVX", kSsse3 | kOsxsave, kSse2, kAvx2, 0x7, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const xhplat::CpuFeatures f = xhplat::DecodeCpuFeatures(c.ecx, c.edx, c.ebx7, c.xcr0);
        EXPECT_EQ(f.sse2, c.sse2);
        EXPECT_EQ(f.ssse3, c.ssse3);
        EXPECT_EQ(f.avx, c.avx);
        EXPECT_EQ(f.avx2, c.avx2);
    }
}

}  // namespace
