// Basic types of the QPN3 plug-in standard.
#pragma once

#include <cstdint>

#include "xhplat/comcall.h"

namespace Kestrafin {

using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using char8 = char;
using char16 = char16_t;
using uchar = unsigned char;
using TBool = uint8;

// 8-bit ids and class names.
using FIDString = const char8*;

// Results. Callers compare with 0 (kResultOk / kResultTrue); any other value is a refusal.
using tresult = int32;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
inline constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
inline constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);

}  // namespace Kestrafin
