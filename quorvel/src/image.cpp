/*
 * Reads and writes typed values in the flat device memory image and fills it with defaults.
 * Element numbers become positions through ResolveAddress; LoadAt and StoreAt then handle the
 * bytes in little-endian order. The reset functions write straight into the image and report
 * nothing, so their caller raises any pending flags.
 */
#include "quorvel/image.h"

#include <cstring>

namespace xh::quorvel {
namespace {

constexpr char kDefaultMorphId[4] = {'0', '0', '0', '1'};
constexpr char kDefaultMorphName[] = "01 Basic";

void StoreElement(DeviceMemoryImage& image, uint16_t element, uint16_t channel, int32_t value,
                  uint16_t index = 0) {
    // Nothing is checked here, so element, channel and index must exist in the map.
    StoreAt(image, *FindElement(element), uint32_t(ResolveAddress(element, channel, index)),
            value);
}

void ResetMorphSystemAndRows(DeviceMemoryImage& image, uint16_t strip) {
    uint8_t* system = image.bytes.data() + kMorphSystemBase + strip * kMorphSystemStride;
    std::memset(system, 0, kMorphSystemStride);
    std::memcpy(system, kDefaultMorphId, sizeof kDefaultMorphId);
    // The name is copied without its terminator; the memset above leaves zeros behind it.
    std::memcpy(system + 4, kDefaultMorphName, sizeof kDefaultMorphName - 1);
    for (uint16_t r = 0; r < kMorphRowsPerStrip; ++r) {
        for (uint16_t p = 0; p < kMorphableStripElements.size(); ++p)
            StoreElement(image, uint16_t(kFirstMorphRowElement + p),
                         uint16_t(strip * kMorphRowsPerStrip + r), kDefaultMorphRows[r][p]);
    }
}

void StripFromRowZero(DeviceMemoryImage& image, uint16_t strip) {
    for (uint16_t p = 0; p < kMorphableStripElements.size(); ++p)
        StoreElement(image, kMorphableStripElements[p], strip, kDefaultMorphRows[0][p]);
}

}  // namespace

int32_t LoadAt(const DeviceMemoryImage& image, const ElementDescriptor& d, uint32_t place) {
    uint32_t raw = 0;
    for (uint32_t i = 0; i < d.width; ++i) raw |= uint32_t(image.bytes[place + i]) << (8 * i);
    if (d.isSigned() && d.width < 4) {
        // Sign extension for narrow values: the bytes FE FF read as 0xFFFE, become 0x7FFE after
        // the XOR, and minus 0x8000 gives -2. Four-byte values already fill the result.
        const uint32_t sign = 1u << (8 * d.width - 1);
        raw = (raw ^ sign) - sign;
    }
    return int32_t(raw);
}

void StoreAt(DeviceMemoryImage& image, const ElementDescriptor& d, uint32_t place,
             int32_t value) {
    const uint32_t raw = uint32_t(value);
    // Only the low width bytes are kept; no range check is made.
    for (uint32_t i = 0; i < d.width; ++i) image.bytes[place + i] = uint8_t(raw >> (8 * i));
}

std::optional<int32_t> ReadValue(const DeviceMemoryImage& image, uint16_t element,
                                 uint16_t channel, uint16_t index) {
    const int32_t place = ResolveAddress(element, channel, index);
    if (place < 0) return std::nullopt;
    return LoadAt(image, *FindElement(element), uint32_t(place));
}

DeviceMemoryImage MakeStartupImage() {
    DeviceMemoryImage image;
    for (const ElementDescriptor& d : ElementMap()) {
        for (uint16_t c = 0; c < d.instances(); ++c)
            for (uint16_t i = 0; i < d.count(); ++i)
                StoreElement(image, d.element, c, d.defaultValue, i);
    }
    // Runs after the general defaults, because it replaces those of the morph data and the
    // morphable strip elements.
    for (uint16_t s = 0; s < kStripCount; ++s) {
        ResetMorphSystemAndRows(image, s);
        StripFromRowZero(image, s);
    }
    return image;
}

// Only the morph data, the morphable elements and the four named below are written; other strip
// elements keep their bytes.
void ResetStrip(DeviceMemoryImage& image, uint16_t strip) {
    ResetMorphSystemAndRows(image, strip);
    StripFromRowZero(image, strip);
    StoreElement(image, FxMorphValue, strip, 0);
    StoreElement(image, FxCompBypass, strip, 0);
    StoreElement(image, FxCompDrive, strip, 100);
    StoreElement(image, FxEqBypass, strip, 0);
}

void ResetGuitarAmp(DeviceMemoryImage& image) {
    for (uint16_t e = kFirstAmpElement; e <= kLastAmpElement; ++e)
        StoreElement(image, e, 0, FindElement(e)->defaultValue);
}

}  // namespace xh::quorvel
