// What the processor and the system let a program run: the one place that reads CPUID (and,
// for the 256-bit registers, XGETBV). Read once, on the first call; any thread may call it,
// and it neither locks nor allocates after that first call.
#pragma once

namespace xhplat {

struct CpuFeatures {
    bool sse2 = false;
    bool ssse3 = false;
    // AVX and AVX2 also need the system to save the 256-bit registers (XCR0: SSE and AVX state).
    bool avx = false;
    bool avx2 = false;
};

const CpuFeatures& ProcessorFeatures();

// The features that CPUID leaf 1 (ECX, EDX), leaf 7 (EBX; 0 where the processor lacks the
// leaf) and XCR0 (0 where OSXSAVE is clear: XGETBV is not run then) describe.
CpuFeatures DecodeCpuFeatures(unsigned leaf1Ecx, unsigned leaf1Edx, unsigned leaf7Ebx, unsigned long long xcr0);

}  // namespace xhplat
