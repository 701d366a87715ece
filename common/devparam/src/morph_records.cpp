#include "devparam/morph_records.h"

#include <cstring>

namespace xhlink {

namespace {

constexpr int32_t kNameBytes = 256;
constexpr int32_t kIdOffset = 16;
constexpr int32_t kPointsOffset = 32;
constexpr int32_t kPointBytes = 40;
constexpr int32_t kPointValues = 17;

xh::client::MemoryRecord Record(uint16_t element, uint16_t index, int32_t value, uint16_t channel) {
    return {element, index, value, channel, 0};
}

}  // namespace

int32_t KLMDBlockToMemoryRecords(const char* name, const uint8_t* block, int32_t size, uint16_t channel,
                                 xh::client::MemoryRecord* records) {
    char text[kNameBytes] = {};
    if (name) std::strncpy(text, name, kNameBytes - 1);
    if (size != kMorphBlockBytes || !block) return kMorphBlockBadSize;
    if (std::memcmp(block, "KLMD", 4) != 0) return kMorphBlockBadMagic;
    if (!records) return kMorphBlockBadSize;

    int32_t n = 0;
    for (int32_t i = 0; i < kNameBytes; ++i)
        records[n++] = Record(65, uint16_t(i), int8_t(text[i]), channel);
    for (int32_t i = 0; i < 4; ++i)
        records[n++] = Record(64, uint16_t(i), int8_t(block[kIdOffset + i]), channel);
    for (int32_t p = 0; p < kMorphPointCount; ++p) {
        const uint8_t* point = block + kPointsOffset + kPointBytes * p;
        for (int32_t k = 0; k < kPointValues; ++k) {
            const int32_t value = point[2 * k] * 256 + point[2 * k + 1];
            records[n++] = Record(uint16_t(66 + k), 0, value, uint16_t(channel * 9 + p));
        }
    }
    records[n] = Record(xh::client::kMemoryRecordEnd, 0, 0, 0);
    return kMorphBlockOk;
}

}  // namespace xhlink
