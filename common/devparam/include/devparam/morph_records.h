// Conversion of a 512-byte morph-data block ("KLMD", nine morph points) into the device
// memory records that IXHQuorvel::SetMorphingTable loads: the morph name, the morph system id
// and the nine points of the morph table (channel field channel x 9 + point), ended by an
// end record.
#pragma once

#include <cstdint>

#include "xhclient/elements.h"
#include "xhclient/quorvel.h"

namespace devparam {

inline constexpr int32_t kMorphBlockBytes = 512;
inline constexpr int32_t kMorphPointCount = 9;
// The morph name's bytes (element MorphSystemName) and the morph system id's (MorphSystemId).
inline constexpr int32_t kMorphNameBytes = 256;
inline constexpr int32_t kMorphIdBytes = 4;
// The values of one morph point: elements MorphCompAttack .. MorphEqPeqGain.
inline constexpr int32_t kMorphPointValues = xh::client::MorphEqPeqGain - xh::client::MorphCompAttack + 1;
// Name, id, the points' values and the end record.
inline constexpr int32_t kMorphRecordCount = kMorphNameBytes + kMorphIdBytes + kMorphPointCount * kMorphPointValues + 1;
static_assert(kMorphPointValues == 17);

enum MorphBlockResult : int32_t {
    kMorphBlockOk = 0,
    kMorphBlockBadSize = 1,   // not 512 bytes (or no block)
    kMorphBlockBadMagic = 2,  // does not start with "KLMD"
};

// records must hold kMorphRecordCount entries; on an error nothing is written to them. The
// name (null for none) is read up to its terminator, at most 255 bytes.
int32_t KLMDBlockToMemoryRecords(const char* name, const uint8_t* block, int32_t size, uint16_t channel,
                                 xh::client::MemoryRecord* records);

}  // namespace devparam
