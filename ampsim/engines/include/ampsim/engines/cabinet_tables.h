// Speaker-cabinet tables shared by the four amp engines. Table 1 holds 21 entries, table 2
// two; controls 11 (type) and 13 (variant) select one entry.
#pragma once

#include <cstdint>

#include "ampsim/dsp/designers.h"

namespace ampsim {

inline constexpr int32_t kCabinetTable1Count = 21;
inline constexpr int32_t kCabinetTable2Count = 2;

extern const CabinetEntry kCabinetTable1[kCabinetTable1Count];
extern const CabinetEntry kCabinetTable2[kCabinetTable2Count];

// The entry of a cabinet type t and variant v: table 1 entry 0 for t = 0, table 1 entry
// 2t + v - 1 for t in 1..10, table 2 entry 2(t - 11) + v from t = 11. Out-of-table
// selections give the neutral entry.
const CabinetEntry& SelectCabinetEntry(int32_t type, int32_t variant);

// The longest tap of both tables in seconds (single precision).
float MaximumCabinetDelay();

}  // namespace ampsim
