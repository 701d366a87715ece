// The reverb's parameter list, the "Zoom Menu" record the editor uses, and the six programs
// of a build (its named program 0, then five empty ones).
#pragma once

#include <cstdint>

#include "old/zparameterstoragebase.h"

namespace sreverb {

inline constexpr int32_t kProgramCount = 6;

// Twelve records in index order, then "Zoom Menu" (not part of the list).
extern const ZParameterTableEntry kParameterTable[13];
inline const ZParameterTableEntry& kZoomMenuRecord = kParameterTable[12];

// The programs of the build of a type (plain values); program 0 is the type's record.
const ZBankTableEntry* ProgramTable(int16_t type);

}  // namespace sreverb
