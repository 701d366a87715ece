// Descriptor types the driver's parsers of configuration bytes look for: the standard
// interface and endpoint descriptors and the class-specific ones that follow them. Plain
// numbers, so the parsers build (and are fuzzed) without the kernel layer.
#pragma once

#include <cstdint>

namespace xh::driver {

inline constexpr uint8_t kInterfaceType = 4;
inline constexpr uint8_t kEndpointType = 5;
inline constexpr uint8_t kCsInterface = 0x24;
inline constexpr uint8_t kCsEndpoint = 0x25;

}  // namespace xh::driver
