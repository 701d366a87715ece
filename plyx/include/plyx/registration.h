// Registration of the low-latency driver class: the in-process server key under HKCR\CLSID
// and the PLYX driver list entry under HKLM\SOFTWARE\PLYX. Failures show a message box with
// their code and return -1.
#pragma once

#include <cstdint>

#include "xhplat/com.h"

namespace xh::plyx {

inline constexpr char16_t kRegistrationName[] = u"Teskar Kestrafin USB PLYX";
inline constexpr char16_t kPlyxListKey[] = u"SOFTWARE\\PLYX";
inline constexpr char16_t kPlyxDriverKey[] = u"SOFTWARE\\PLYX\\Teskar Kestrafin USB PLYX";

// Failure codes shown in the message box.
inline constexpr int32_t kRegNoModule = -101;
inline constexpr int32_t kRegNoPath = -102;
inline constexpr int32_t kRegNoClassText = -103;
inline constexpr int32_t kRegNoNarrowClassText = -104;
inline constexpr int32_t kRegWriteFailed = -105;

// `moduleAddress`: any address inside the module being registered.
HRESULT RegisterServer(const void* moduleAddress);
HRESULT UnregisterServer(const void* moduleAddress);

}  // namespace xh::plyx
