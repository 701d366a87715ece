// The MIDI and bulk ports a configuration descriptor declares: which interface serves each of
// the transport's two endpoint sets and the kind of every cable on each side. Plain code over
// the descriptor bytes, so the fuzz target builds it alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace xh::driver {

inline constexpr uint32_t kMidiCables = 16;

// Port kinds; a kind-3 port is both.
inline constexpr uint8_t kPortMidi = 1;
inline constexpr uint8_t kPortBulk = 2;
inline constexpr uint8_t kPortBoth = 3;

// One side of a set: the cables host to device (OUT) or device to host (IN), by position.
struct MidiPortSide {
    uint8_t count;
    uint8_t kinds[kMidiCables];
    uint8_t midiCount;  // ports whose kind includes MIDI
    uint8_t bulkCount;  // ports whose kind includes bulk
};

struct MidiSetLayout {
    bool found;
    uint8_t interfaceNumber;
    MidiPortSide out;
    MidiPortSide in;
};

// Set 1: the maker's vendor interface of subclass 0xFF; set 0: the MIDI-streaming interface
// or a vendor interface of another subclass.
struct MidiPortLayout {
    MidiSetLayout sets[2];
    bool merged;
};

// Walks the configuration descriptor. False when a descriptor overruns the total length or a
// maker's vendor interface has a subclass the driver does not know; a descriptor shorter than
// 2 bytes ends the walk.
bool ParseMidiPorts(const uint8_t* config, size_t length, uint16_t vendorId, uint16_t makerVendorId,
                    uint32_t mergeBulkLibToMidi, MidiPortLayout* layout);

// The cable of the index-th port of a side whose kind includes `kindBit`; the side's count
// when there is none.
uint8_t CableOfKind(const MidiPortSide& side, uint8_t kindBit, uint32_t index);

// One MIDI port: the next MIDI-kind OUT cable paired with the next MIDI-kind IN cable, in
// cable order; either side may be missing. A cable without a port is its side's count.
struct MidiPortPair {
    uint8_t outCable;
    uint8_t inCable;
    bool render;
    bool capture;
};
inline constexpr uint32_t kMaxMidiPorts = 16;
uint32_t PairMidiPorts(const MidiPortSide& out, const MidiPortSide& in, MidiPortPair (&pairs)[kMaxMidiPorts]);

}  // namespace xh::driver
