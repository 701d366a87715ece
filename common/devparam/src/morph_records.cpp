/*
 * Unpacks a morph block into a flat run of device memory records. The input is checked first; then
 * name, id and points are appended through one running index, and an end record closes the run.
 */
#include "devparam/morph_records.h"

#include <cstring>

namespace devparam {

namespace {

using namespace xh::client;

// Where the block keeps the id and the points; a point's values are big-endian 16-bit words.
constexpr int32_t kIdOffset = 16;
constexpr int32_t kPointsOffset = 32;
constexpr int32_t kPointBytes = 40;
static_assert(kPointsOffset + kPointBytes * kMorphPointCount <= kMorphBlockBytes);
// The 17 values fill 34 of a point's 40 bytes; the remaining 6 are not read.
static_assert(2 * kMorphPointValues <= kPointBytes);

MemoryRecord Record(uint16_t element, uint16_t index, int32_t value, uint16_t channel) {
    return {element, index, value, channel, 0};
}

}  // namespace

int32_t KLMDBlockToMemoryRecords(const char* name, const uint8_t* block, int32_t size, uint16_t channel,
                                 xh::client::MemoryRecord* records) {
    char text[kMorphNameBytes] = {};
    if (name) std::strncpy(text, name, kMorphNameBytes - 1);
    if (size != kMorphBlockBytes || !block) return kMorphBlockBadSize;
    if (std::memcmp(block, "KLMD", 4) != 0) return kMorphBlockBadMagic;
    // A missing output array is also reported as a bad size.
    if (!records) return kMorphBlockBadSize;

    int32_t n = 0;
    // All 256 name bytes are sent, zeros after the text included; int8_t makes 0xC4 arrive as -60.
    for (int32_t i = 0; i < kMorphNameBytes; ++i)
        records[n++] = Record(MorphSystemName, uint16_t(i), int8_t(text[i]), channel);
    for (int32_t i = 0; i < kMorphIdBytes; ++i)
        records[n++] = Record(MorphSystemId, uint16_t(i), int8_t(block[kIdOffset + i]), channel);
    for (int32_t p = 0; p < kMorphPointCount; ++p) {
        const uint8_t* point = block + kPointsOffset + kPointBytes * p;
        for (int32_t k = 0; k < kMorphPointValues; ++k) {
            // High byte first: 0x01, 0x2C gives 1 * 256 + 44 = 300. The result is unsigned, 0 to
            // 65535.
            const int32_t value = point[2 * k] * 256 + point[2 * k + 1];
            // Point 8 of channel 3 goes to channel field 3 * 9 + 8 = 35.
            records[n++] = Record(uint16_t(MorphCompAttack + k), 0, value, uint16_t(channel * kMorphPointCount + p));
        }
    }
    records[n] = Record(kMemoryRecordEnd, 0, 0, 0);
    return kMorphBlockOk;
}

}  // namespace devparam
