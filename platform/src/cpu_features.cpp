/*
 * Detects which of SSE2, SSSE3, AVX and AVX2 can be used on the running processor. The first call
 * of ProcessorFeatures gathers the CPUID and XCR0 values through read() and keeps the decoded
 * result for later calls. The decoding itself touches no hardware, so it can be given any register
 * values.
 */
#include "xhplat/cpu_features.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#define XH_CPU_FEATURES_X86 1
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#include <immintrin.h>
#include <intrin.h>
#define XH_CPU_FEATURES_X86 1
#endif

namespace xhplat {

namespace {

#ifdef XH_CPU_FEATURES_X86
// Registers a, b, c, d of CPUID leaf `leaf`, sub-leaf `sub`; false for a leaf the processor lacks.
bool cpuid(unsigned leaf, unsigned sub, unsigned r[4]) {
#if defined(_MSC_VER)
    int max[4], v[4];
    // Asks for the highest leaf of the same range (basic or extended) first, because CPUID does
    // not fail on an unsupported leaf but may return unrelated data.
    __cpuid(max, int(leaf & 0x80000000u));
    if (unsigned(max[0]) < leaf) return false;
    __cpuidex(v, int(leaf), int(sub));
    for (int i = 0; i < 4; ++i) r[i] = unsigned(v[i]);
    return true;
#else
    return __get_cpuid_count(leaf, sub, &r[0], &r[1], &r[2], &r[3]) != 0;
#endif
}

// The state components the system saves (XCR0).
unsigned long long savedState() {
#if defined(_MSC_VER)
    return _xgetbv(0);
#else
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (static_cast<unsigned long long>(hi) << 32) | lo;
#endif
}
#endif

CpuFeatures read() {
#ifdef XH_CPU_FEATURES_X86
    unsigned r[4] = {};
    if (!cpuid(1, 0, r)) return {};
    const unsigned c = r[2], d = r[3];
    // XGETBV raises an invalid-opcode fault while this bit is clear; the 0 used instead makes the
    // decoder report no AVX.
    const unsigned long long xcr0 = (c >> 27) & 1 ? savedState() : 0;  // OSXSAVE: XGETBV runs
    // Stays 0 when leaf 7 is missing, which decodes as no AVX2.
    unsigned b7 = 0;
    if (cpuid(7, 0, r)) b7 = r[1];
    return DecodeCpuFeatures(c, d, b7, xcr0);
#else
    return {};
#endif
}

}  // namespace

CpuFeatures DecodeCpuFeatures(unsigned leaf1Ecx, unsigned leaf1Edx, unsigned leaf7Ebx, unsigned long long xcr0) {
    CpuFeatures f;
    f.sse2 = (leaf1Edx >> 26) & 1;
    f.ssse3 = (leaf1Ecx >> 9) & 1;
    const bool osxsave = (leaf1Ecx >> 27) & 1;
    // Both bits are needed: xcr0 = 7 gives 7 & 6 = 6 and passes, xcr0 = 3 gives 2 and turns AVX
    // off, and AVX2 with it.
    f.avx = osxsave && ((leaf1Ecx >> 28) & 1) && (xcr0 & 6) == 6;  // SSE and AVX state saved
    f.avx2 = f.avx && ((leaf7Ebx >> 5) & 1);
    return f;
}

const CpuFeatures& ProcessorFeatures() {
    static const CpuFeatures features = read();
    return features;
}

}  // namespace xhplat
