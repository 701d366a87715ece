// Types shared by the processor, controller and unit interfaces.
#pragma once

#include "interfaces/ftypes.h"

namespace Kestrafin::Qpn {

using TChar = char16;
// The standard's fixed 128-character text of records and text out-parameters.
using String128 = TChar[128];
inline constexpr int32 kString128Size = 128;

using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ProgramListID = int32;
using ParamID = uint32;
using ParamValue = double;
using SampleRate = double;
using TSamples = int64;
using TQuarterNotes = double;
using KnobMode = int32;

enum MediaTypes : MediaType { kAudio = 0, kEvent = 1, kNumMediaTypes };
enum BusDirections : BusDirection { kInput = 0, kOutput = 1 };
enum BusTypes : BusType { kMain = 0, kAux = 1 };
enum IoModes : IoMode { kSimple = 0, kAdvanced = 1, kOfflineProcessing = 2 };

// One bit per speaker.
using SpeakerArrangement = uint64;
namespace SpeakerArr {
inline constexpr SpeakerArrangement kEmpty = 0;
inline constexpr SpeakerArrangement kStereo = 0x3;   // left, right
inline constexpr SpeakerArrangement kMono = 0x80000;  // centre
}  // namespace SpeakerArr

inline constexpr UnitID kRootUnitId = 0;
inline constexpr UnitID kNoParentUnitId = -1;
inline constexpr ProgramListID kNoProgramListId = -1;
inline constexpr int32 kAllProgramInvalid = -1;

}  // namespace Kestrafin::Qpn
