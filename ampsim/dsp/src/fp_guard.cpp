/*
 * Detects floating-point underflow and denormal operands within a scope from the SSE status bits.
 * Construction clears the bits, Check reads and clears them, and the destructor passes what was
 * raised since the last Check to a shared hook, if set.
 */
#include "ampsim/dsp/fp_guard.h"

#include <atomic>
#include <xmmintrin.h>

namespace ampsim {

namespace {

// SSE status flags: all three targets compute doubles with SSE2.
constexpr unsigned kSseDenormal = 0x02;
constexpr unsigned kSseUnderflow = 0x10;
constexpr unsigned kSseFlags = 0x3f;

std::atomic<ZlibAbortUnderflow::ReportHook> gHook{nullptr};

uint32_t ReadAndClear() {
    const unsigned csr = _mm_getcsr();
    // The bits are sticky: left set, they would be reported again.
    _mm_setcsr(csr & ~kSseFlags);
    uint32_t flags = 0;
    if (csr & kSseUnderflow) flags |= ZlibAbortUnderflow::kUnderflow;
    if (csr & kSseDenormal) flags |= ZlibAbortUnderflow::kDenormal;
    return flags;
}

}  // namespace

void ZlibAbortUnderflow::SetReportHook(ReportHook hook) { gHook.store(hook); }

ZlibAbortUnderflow::ZlibAbortUnderflow() { ReadAndClear(); }

ZlibAbortUnderflow::~ZlibAbortUnderflow() {
    const uint32_t flags = Check();
    if (flags) {
        if (ReportHook hook = gHook.load()) hook(flags);
    }
}

uint32_t ZlibAbortUnderflow::Check() { return ReadAndClear() & kMask; }

}  // namespace ampsim
