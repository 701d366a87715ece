// The extension's constant 16-bit texts and choice lists, made once from 8-bit literals
// through the module's literal table while the module loads. The host's list parameters
// hold the array pointers themselves, so the arrays live as long as the module.
#pragma once

#include "interfaces/funknown.h"

namespace Kestrafin::Xhln4 {

// Null-terminated lists.
extern const char16* kReverbTypeTexts[4];         // "Hall", "Room", "Plate"
extern const char16* kHpfTexts[6];                // " 40Hz" .. " 120Hz"
extern const char16* kInputLevelTexts[3];         // " +4dBu", "-10dBV"
extern const char16* kMixTexts[2];                // " Mix 1 L/R"
extern const char16* kEffectTypeTexts[6];         // one-channel pane: strip and four amps
extern const char16* kStereoEffectTypeTexts[2];   // pair pane: the strip only
// Four fixed entries, no terminator: index 0 to 3 only.
extern const char16* kInputPortNames[4];

extern const char16* kDriverName;      // the low-latency driver as the host names it
extern const char16* kSkinFileName;    // the skin bundle among the module's resources
extern const char16* kPellamHostName;
// Passed wherever a text argument must not be null.
extern const char16* kEmptyString;

// Interface ids the module compares or asks for, copied at load time.
extern const FUID kIidFUnknown;
extern const FUID kIidPluginBase;
extern const FUID kIidDependent;
extern const FUID kIidTeskarService;
extern const FUID kIidTeskarServiceGetter;
extern const FUID kIidTeskarPlugin;
extern const FUID kIidPlugDevice;

}  // namespace Kestrafin::Xhln4
