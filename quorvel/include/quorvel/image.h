// The device memory image: a host-side mirror of the DSP parameter memory, 2274 bytes with
// every multi-byte value little-endian and unaligned where the layout puts it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "quorvel/element_map.h"

namespace xh::quorvel {

struct DeviceMemoryImage {
    std::array<uint8_t, kImageSize> bytes{};
    bool operator==(const DeviceMemoryImage&) const = default;
};

// Region offsets that code outside the element map needs.
inline constexpr uint32_t kInputChannelBase = 0;
inline constexpr uint32_t kInputChannelStride = 15;
inline constexpr uint32_t kStripBase = 68;
inline constexpr uint32_t kStripStride = 32;
inline constexpr uint32_t kMorphSystemBase = 298;
inline constexpr uint32_t kMorphSystemStride = 260;
inline constexpr uint32_t kMorphRowBase = 1338;
inline constexpr uint32_t kMorphRowStride = 26;

// Reads an instance: sign-extended for signed elements, zero-extended otherwise.
// nullopt for a bad address.
std::optional<int32_t> ReadValue(const DeviceMemoryImage& image, uint16_t element,
                                 uint16_t channel, uint16_t index = 0);

// Raw access to a resolved place (no range check). The width comes from the descriptor.
int32_t LoadAt(const DeviceMemoryImage& image, const ElementDescriptor& d, uint32_t place);
void StoreAt(DeviceMemoryImage& image, const ElementDescriptor& d, uint32_t place, int32_t value);

// Start-up contents: map defaults, the default morph rows for every strip, morph systems
// "0001" / "01 Basic", and each strip's morphable parameters taken from its morph row 0.
DeviceMemoryImage MakeStartupImage();

// The reset a freed strip slot gets: default morph rows and morph system, strip parameters
// from row 0, morph value 0, compressor bypass 0, drive 100, EQ bypass 0; stereo link kept.
void ResetStrip(DeviceMemoryImage& image, uint16_t strip);

// Every amp element takes its map default.
void ResetGuitarAmp(DeviceMemoryImage& image);

}  // namespace xh::quorvel
