/*
 * Converts between the numberings of effects by offset arithmetic, so the enumerators' order and
 * values are part of the contract.
 */
#include "devparam/effect_kinds.h"

namespace devparam {

HardwarePluginKind StripPluginKind(bool stereo) {
    return stereo ? kPluginStripStereo : kPluginStripMono;
}

// Relies on the three reverb plug-in kinds standing in ReverbType order: plate, 2, gives 2 + 2 =
// 4.
HardwarePluginKind ReverbPluginKind(ReverbType type) {
    return HardwarePluginKind(kPluginReverbHall + int32_t(type));
}

HardwarePluginKind AmpPluginKind(AmpKind kind) {
    return HardwarePluginKind(kPluginAmpClean + int32_t(kind));
}

int32_t ChannelEffectType(int32_t insert, int32_t ampKind) {
    if (insert == kInsertStrip) return kChannelEffectStrip;
    return ampKind >= 0 && ampKind < kAmpKindCount ? JoinChannelEffect({kInsertAmp, ampKind}) : -1;
}

int32_t AmpKindOfChannelEffect(int32_t type) {
    return type > kChannelEffectStrip && type < kChannelEffectTypeCount ? SplitChannelEffect(type).amp : -1;
}

ChannelEffectParts SplitChannelEffect(int32_t type) {
    if (type <= kChannelEffectStrip) return {type, 0};
    // kInsertAmp is 1, so type 4 splits into insert 1 and amp 3, and JoinChannelEffect adds them
    // back to 4.
    return {kInsertAmp, type - kInsertAmp};
}

int32_t JoinChannelEffect(ChannelEffectParts parts) {
    return parts.insert + parts.amp;
}

}  // namespace devparam
