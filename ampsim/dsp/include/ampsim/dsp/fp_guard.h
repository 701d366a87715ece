// Floating-point underflow checker. Construction clears the processor's floating-point
// status; Check() and destruction read and clear it again and report when the underflow or
// denormal flags were raised in between. It never ends the process (a plug-in must never end
// its host): tests use it to show that a path keeps clear of denormal values.
#pragma once

#include <cstdint>

namespace ampsim {

class ZlibAbortUnderflow {
public:
    // Status bits in the classic status-word layout.
    static constexpr uint32_t kUnderflow = 0x00002;
    static constexpr uint32_t kDenormal = 0x80000;
    static constexpr uint32_t kMask = kUnderflow | kDenormal;

    using ReportHook = void (*)(uint32_t flags);
    // Called from the destructor when flags were raised; none by default.
    static void SetReportHook(ReportHook hook);

    ZlibAbortUnderflow();
    virtual ~ZlibAbortUnderflow();

    // The underflow and denormal bits raised since construction or the last Check(), then
    // cleared.
    uint32_t Check();
};

}  // namespace ampsim
