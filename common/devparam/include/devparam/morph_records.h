// Conversion of a 512-byte morph-data block ("KLMD", nine morph points) into the device
// memory records that IXHQuorvel::SetMorphingTable loads: the morph name (element 65), the
// morph system id (64) and the nine points of the morph table (66..82, channel field
// channel x 9 + point), ended by an end record.
#pragma once

#include <cstdint>

#include "xhclient/quorvel.h"

namespace xhlink {

inline constexpr int32_t kMorphBlockBytes = 512;
inline constexpr int32_t kMorphRecordCount = 414;  // 256 name + 4 id + 9 x 17 points + end
inline constexpr int32_t kMorphPointCount = 9;

enum MorphBlockResult : int32_t {
    kMorphBlockOk = 0,
    kMorphBlockBadSize = 1,   // not 512 bytes (or no block)
    kMorphBlockBadMagic = 2,  // does not start with "KLMD"
};

// records must hold kMorphRecordCount entries; on an error nothing is written to them. The
// name (null for none) is read up to its terminator, at most 255 bytes.
int32_t KLMDBlockToMemoryRecords(const char* name, const uint8_t* block, int32_t size, uint16_t channel,
                                 xh::client::MemoryRecord* records);

}  // namespace xhlink
