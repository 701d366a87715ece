// USB descriptor types: the standard interface and endpoint descriptors and the
// class-specific ones that follow them. The simulated device writes them and the driver's
// parsers look for them; plain numbers, so the parsers build (and are fuzzed) without the
// kernel layer.
#pragma once

#include <cstdint>

namespace xh::usb {

inline constexpr uint8_t kInterfaceType = 4;
inline constexpr uint8_t kEndpointType = 5;
inline constexpr uint8_t kCsInterface = 0x24;
inline constexpr uint8_t kCsEndpoint = 0x25;

}  // namespace xh::usb
