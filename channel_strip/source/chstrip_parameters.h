// The channel strip's 22 parameter definitions, its one program "Init1" and the display texts
// of the plain step values. Texts use '.' whatever the process locale.
#pragma once

#include <cstdint>

#include "old/zparameterstoragebase.h"

namespace chstrip {

inline constexpr int32_t kDefinitionCount = 22;
// Flag 2 marks every parameter except Drive, Morph and the two section bypasses; it is passed
// to the storage and means nothing further here.
inline constexpr int32_t kFlagMorphable = 2;

extern const ZParameterTableEntry kParameterTable[kDefinitionCount];
extern const float kInit1Values[kDefinitionCount];
extern const ZBankTableEntry kPrograms[1];
inline constexpr int32_t kProgramCount = 1;

// Display texts of plain step values (text holds at least 16 bytes). A step outside a table
// shows 0 in the function's form for small values.
void FormatDrive(float v, char* text);
void FormatAttackTime(float v, char* text);
void FormatReleaseTime(float v, char* text);
void FormatRatio(float v, char* text);
void FormatThresholdOffset(float v, char* text);
void FormatMakeupAmount(float v, char* text);
void FormatFrequency(float v, char* text);
void FormatGainDb(float v, char* text);
void FormatQValue(float v, char* text);

}  // namespace chstrip
