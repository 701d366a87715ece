// The effect kinds of the device's DSP in every numbering the system gives them, and the one
// mapping between each pair: the amp models as the device's GtrFxType holds them, the reverb
// types as FxRevType holds them, the plug-in kinds of the interface-model builds and the
// effect type of a mixer channel. Stored files, device memory and peers hold these values.
#pragma once

#include <cstdint>

namespace devparam {

// What a channel inserts, numbered as the device's insert calls take it; the insert modules'
// marker (getEffectKind) answers the same numbers.
enum InsertKind : int32_t { kInsertStrip = 0, kInsertAmp = 1 };

// Amp models, numbered as GtrFxType holds them; the amp modules' marker (getAmpType) and the
// amp plug-ins use the same numbers.
enum AmpKind : int32_t { kAmpClean = 0, kAmpCrunch = 1, kAmpLead = 2, kAmpDrive = 3, kAmpKindCount = 4 };

// Reverb types, numbered as FxRevType holds them; the reverb modules' marker (getReverbType)
// answers the same numbers.
enum ReverbType : int32_t { kReverbHall = 0, kReverbRoom = 1, kReverbPlate = 2 };

// The plug-in kind of an interface-model build, as getPluginKind answers it.
enum HardwarePluginKind : int32_t {
    kPluginStripMono = 0,
    kPluginStripStereo = 1,
    kPluginReverbHall = 2,
    kPluginReverbRoom = 3,
    kPluginReverbPlate = 4,
    kPluginAmpClean = 5,
    kPluginAmpCrunch = 6,
    kPluginAmpLead = 7,
    kPluginAmpDrive = 8,
};

HardwarePluginKind StripPluginKind(bool stereo);
HardwarePluginKind ReverbPluginKind(ReverbType type);
HardwarePluginKind AmpPluginKind(AmpKind kind);

// The effect type of a mixer channel and of the host extension's insert panes: the channel
// strip, or an amp as 1 + its kind.
inline constexpr int32_t kChannelEffectStrip = 0;
inline constexpr int32_t kChannelEffectTypeCount = 1 + kAmpKindCount;
// The type of a channel that inserts `insert` (an amp of kind ampKind); -1 for an amp kind
// the device does not have.
int32_t ChannelEffectType(int32_t insert, int32_t ampKind);
// The amp kind of an amp's effect type; -1 for the strip or a type out of range.
int32_t AmpKindOfChannelEffect(int32_t type);

// A channel's effect type as the mixer keeps it and scene files carry it: an insert kind and
// an amp number whose sum is the type. Types of 0 and below are the strip's (the insert part
// holds the type itself, amp 0); any type above is an amp, 1 + its number, also past the amps
// the device has, so a type read from a file comes back whole.
struct ChannelEffectParts {
    int32_t insert;
    int32_t amp;
};
ChannelEffectParts SplitChannelEffect(int32_t type);
int32_t JoinChannelEffect(ChannelEffectParts parts);

}  // namespace devparam
