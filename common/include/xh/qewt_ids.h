// Ids and device models of the direct-monitoring extension: its three classes, the service
// interfaces that outside callers reach through the getter, and the device models whose
// direct monitoring it drives.
#pragma once

#include <array>
#include <cstdint>

#include "xh/ids.h"

namespace xh::ids::qewt {

// Classes of the extension's factory.
inline constexpr GuidValue kClsidService = {
    0x5B3E7A50, 0x4C21, 0x4F0B, {0x9A, 0x61, 0x2D, 0x7E, 0x10, 0xC4, 0x58, 0x50}};
inline constexpr GuidValue kClsidDirectMonitoring = {
    0x5B3E7A51, 0x4C21, 0x4F0B, {0x9A, 0x61, 0x2D, 0x7E, 0x10, 0xC4, 0x58, 0x51}};
inline constexpr GuidValue kClsidServiceGetter = {
    0x5B3E7A52, 0x4C21, 0x4F0B, {0x9A, 0x61, 0x2D, 0x7E, 0x10, 0xC4, 0x58, 0x52}};

// Interfaces of the service object and its getter.
inline constexpr GuidValue kIidZUsbPlyxService = {
    0x5B3E7A53, 0x4C21, 0x4F0B, {0x9A, 0x61, 0x2D, 0x7E, 0x10, 0xC4, 0x58, 0x53}};
inline constexpr GuidValue kIidZUsbPlyxServiceGetter = {
    0x5B3E7A54, 0x4C21, 0x4F0B, {0x9A, 0x61, 0x2D, 0x7E, 0x10, 0xC4, 0x58, 0x54}};

// The nine device models of the low-latency driver, in channel-table order. Row 6 is the
// XH-LN4; the other eight are ours (placeholders for the maker's other models).
inline constexpr std::array<uint16_t, 9> kModelProductIds = {
    0x0141, 0x0142, 0x0143, 0x0144, 0x0145, kProductIdXhLn4, 0x0147, 0x0148, 0x0149};

}  // namespace xh::ids::qewt
