/*
 * Turns an element number, channel and index into a byte position in the device memory image. The
 * table is checked while compiling, so FindElement can index it directly by element number.
 * ResolveAddress builds on FindElement and answers -1 for anything outside the table, the
 * element's instances or its value count. The default morph rows used to fill strips are kept here
 * as well.
 */
#include "quorvel/element_map.h"
#include "quorvel/element_table.h"

namespace xh::quorvel {
namespace {

using detail::kElementTable;

constexpr bool MapIsConsistent() {
    for (uint16_t e = 0; e < kElementCount; ++e) {
        const ElementDescriptor& d = kElementTable[e];
        if (d.element != e || d.group > 6) return false;
        const GroupInfo g = kGroups[d.group];
        const uint32_t values = (d.array & kArrayBit) ? (d.array & 0x7FFF) : 1;
        // One past the last byte of the last instance: offset 100, 4 instances 20 bytes apart and
        // one 4-byte value give 100 + 60 + 4 = 164, which must not exceed kImageSize.
        const uint32_t last = d.offset + uint32_t(g.instances - 1) * g.stride + values * d.width;
        if (last > kImageSize) return false;
        if (d.minimum > d.maximum || d.defaultValue < d.minimum || d.defaultValue > d.maximum)
            return false;
    }
    return true;
}
static_assert(MapIsConsistent());

}  // namespace

// Columns follow the order of kMorphableStripElements; row 0 also supplies the own values of a
// reset strip.
const std::array<std::array<int32_t, 17>, kMorphRowsPerStrip> kDefaultMorphRows = {{
    {{184, 159,  30,   1, 100,  70,  30, 133,  12, 112, 180,  72, 180,  12,  32, 180, 180}},
    {{165, 170,  45,   1, 100,  70,  50, 205,  12, 116, 151,  53, 210,  14,  30, 152, 180}},
    {{147, 181,  60,   1, 100,  94,  71, 260,  12, 113, 100,  71, 269,  16,  28,  89, 180}},
    {{181, 135,  73,   1, 100,  64,  69, 135,  12, 118, 174,  67, 187,  16,  30, 163, 180}},
    {{215,  90,  86,   1,  90,  56,  68,  43,  12, 112, 260,  68, 105,  19,  31, 245, 180}},
    {{200,  83,  73,   0, 100,  64,  50, 138,  12, 113, 234,  80, 158,  16,  32, 250, 180}},
    {{185,  76,  60,   0, 100,  80,  32, 234,  12, 115, 180,  96, 160,  16,  36, 252, 180}},
    {{135, 118,  88,   1, 100,  70,  75, 254,  12, 116, 230, 107, 191,  16,  30, 208, 180}},
    {{ 95, 126,  96,   2, 100,  64, 119, 274,  12, 118, 285, 111, 210,  16,  11, 144, 180}},
}};

std::span<const ElementDescriptor, kElementCount> ElementMap() {
    return std::span<const ElementDescriptor, kElementCount>(kElementTable);
}

const ElementDescriptor* FindElement(uint16_t element) {
    return element < kElementCount ? &kElementTable[element] : nullptr;
}

int32_t ResolveAddress(uint16_t element, uint16_t channel, uint16_t index) {
    const ElementDescriptor* d = FindElement(element);
    if (!d) return -1;
    if (channel >= d->instances() || index >= d->count()) return -1;
    const uint32_t place = d->offset + uint32_t(channel) * d->stride() + uint32_t(index) * d->width;
    if (place + d->width > kImageSize) return -1;
    return int32_t(place);
}

}  // namespace xh::quorvel
