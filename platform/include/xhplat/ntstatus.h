// NTSTATUS values as a driver reports them, and the Win32 error a user-mode caller sees for
// them. Plain integers only, so that the kernel layer's headers can include this one too.
#pragma once

#include <cstdint>

namespace xhplat {

inline constexpr uint32_t kStatusSuccess = 0x00000000;
inline constexpr uint32_t kStatusBufferOverflow = 0x80000005;
inline constexpr uint32_t kStatusDeviceRemoved = 0xC00002B6;

// Success and information codes (bit 31 clear) complete a request; warnings and errors fail it.
constexpr bool NtStatusSucceeded(uint32_t status) { return (status >> 31) == 0; }
// Warnings (bits 30-31 = 2, such as a buffer overflow) still carry the transfer size.
constexpr bool NtStatusIsWarning(uint32_t status) { return (status >> 30) == 2; }

// The Win32 error for a driver's NTSTATUS, as Windows converts it (unknown codes give
// ERROR_MR_MID_NOT_FOUND). Any thread; never blocks.
uint32_t NtStatusToWin32Error(uint32_t status);

}  // namespace xhplat
