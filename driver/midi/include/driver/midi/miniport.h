// The MIDI ports of endpoint set 0 as PortCls MIDI filters: one MidiMiniport per pair of
// cables, with render and capture streams over the transport.
#pragma once

#include "driver/midi/transport.h"

namespace xh::driver {

inline constexpr ULONG kMidiStreamsPerDirection = 4;

// Packets arrived for the cables of the mask (IN completion, DISPATCH_LEVEL).
void MidiMiniportPacketsArrived(MidiMiniport* miniport, ULONG cableMask);
// Drops the transport's reference.
void MidiMiniportRelease(MidiMiniport* miniport);

// For tests: the miniport behind a port's IUnknown.
struct MidiMiniportInfo {
    ULONG portNumber;
    ULONG outCable;
    ULONG inCable;
    bool hasRender;
    bool hasCapture;
};
bool MidiMiniportDescribe(const MidiMiniport* miniport, MidiMiniportInfo* info);
IMiniportMidi* MidiMiniportInterface(MidiMiniport* miniport);

}  // namespace xh::driver
