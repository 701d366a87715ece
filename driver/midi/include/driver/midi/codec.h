// The MIDI byte codec: a byte stream of one cable packed into 4-byte USB-MIDI event packets,
// and received packets (kept in receive rings) unpacked into bytes again. Plain code without
// kernel calls, so the fuzz target and the benchmark build it alone. Callers hold the lock
// that guards the parser state or the ring (the transport's write or client lock).
#pragma once

#include <cstddef>
#include <cstdint>

namespace xh::driver {

// Parser state of one OUT cable: 7 bytes.
struct MidiParserState {
    uint8_t runningStatus;
    uint8_t sysexActive;
    uint8_t expected;   // data bytes still expected
    uint8_t count;      // collected bytes
    uint8_t collected[3];
};
static_assert(sizeof(MidiParserState) == 7);

// Packs one byte; every finished packet goes to emit(const uint8_t packet[4]).
template <typename Emit>
void PacketiseByte(MidiParserState& s, uint8_t cable, uint8_t byte, Emit&& emit) {
    const auto head = static_cast<uint8_t>(cable << 4);
    auto send = [&](uint8_t cin, uint8_t b0, uint8_t b1, uint8_t b2) {
        const uint8_t packet[4] = {static_cast<uint8_t>(head | cin), b0, b1, b2};
        emit(packet);
    };
    // A status byte drops what an open system-exclusive message (or message) collected.
    auto cancel = [&] {
        s.sysexActive = 0;
        s.count = 0;
    };
    if (byte >= 0xF8) {  // real time: at once, the state untouched
        send(0xF, byte, 0, 0);
        return;
    }
    if (byte >= 0x80 && byte <= 0xEF) {
        cancel();
        s.runningStatus = byte;
        s.collected[0] = byte;
        s.count = 1;
        const uint8_t kind = byte & 0xF0;
        s.expected = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        return;
    }
    switch (byte) {
    case 0xF0:
        cancel();
        s.runningStatus = 0;
        s.collected[0] = 0xF0;
        s.count = 1;
        s.sysexActive = 1;
        return;
    case 0xF1:
    case 0xF3:
    case 0xF5:
    case 0xF2:
        cancel();
        s.runningStatus = 0;
        s.collected[0] = byte;
        s.count = 1;
        s.expected = byte == 0xF2 ? 2 : 1;
        return;
    case 0xF4:
    case 0xF6:
        cancel();
        s.runningStatus = 0;
        send(0xF, byte, 0, 0);
        return;
    case 0xF7:
        if (s.sysexActive) {
            s.collected[s.count++] = 0xF7;
            send(static_cast<uint8_t>(4 + s.count), s.collected[0], s.count > 1 ? s.collected[1] : 0,
                 s.count > 2 ? s.collected[2] : 0);
            s.sysexActive = 0;
            s.count = 0;
        } else {
            s.runningStatus = 0;
            s.count = 0;
        }
        return;
    default:
        break;
    }
    // Data byte.
    if (s.sysexActive) {
        s.collected[s.count++] = byte;
        if (s.count == 3) {
            send(4, s.collected[0], s.collected[1], s.collected[2]);
            s.count = 0;
        }
        return;
    }
    if (s.count == 0) return;  // stray data byte
    s.collected[s.count++] = byte;
    if (--s.expected > 0 && s.count < 3) return;
    const uint8_t status = s.collected[0];
    uint8_t cin = static_cast<uint8_t>(status >> 4);
    if (status == 0xF2) {
        cin = 3;
    } else if (status >= 0xF0) {
        cin = 2;
    }
    send(cin, status, s.count > 1 ? s.collected[1] : 0, s.count > 2 ? s.collected[2] : 0);
    if (s.runningStatus) {
        s.collected[0] = s.runningStatus;
        s.count = 1;
        const uint8_t kind = s.runningStatus & 0xF0;
        s.expected = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
    } else {
        s.count = 0;
    }
}

// The packets a block would make, counted on a copy of the state (the state is unchanged).
size_t CountPackets(const MidiParserState& state, uint8_t cable, const uint8_t* bytes, size_t length);

// --- received packets -------------------------------------------------------------------------
inline constexpr uint32_t kReceiveRingEntries = 4096;

// A packet as kept in a receive ring: the MIDI bytes lowest first, the code index number in
// the top byte; the cable nibble is cleared.
constexpr uint32_t StoredPacket(const uint8_t wire[4]) {
    return static_cast<uint32_t>(wire[1]) | static_cast<uint32_t>(wire[2]) << 8 |
           static_cast<uint32_t>(wire[3]) << 16 | static_cast<uint32_t>(wire[0] & 0x0F) << 24;
}
constexpr uint8_t CableOfWirePacket(const uint8_t wire[4]) { return wire[0] >> 4; }

// MIDI bytes a packet of this code index number carries.
constexpr uint32_t BytesOfCin(uint32_t cin) {
    switch (cin & 0xF) {
    case 0: case 1: return 0;
    case 5: case 15: return 1;
    case 2: case 6: case 12: case 13: return 2;
    default: return 3;
    }
}

// One receiving client's ring: written by the IN completion, read by its client, both under
// the transport's client lock. Full when advancing the write index would reach the read
// index, so 4095 entries are usable.
struct ReceiveRing {
    int32_t enabled;
    uint32_t readIndex;
    uint32_t writeIndex;
    uint32_t entries[kReceiveRingEntries];
    uint32_t current;    // the packet being unpacked
    uint32_t bytesLeft;  // and its bytes still to copy
    uint32_t bytesTotal;
};

// Stores the packet unless the ring is full; false when it was dropped.
bool PushReceivedPacket(ReceiveRing& ring, uint32_t stored);
// Unpacks up to `capacity` bytes; a packet cut by the capacity goes on at the next call.
uint32_t ReadPortData(ReceiveRing& ring, uint32_t capacity, uint8_t* buffer);

}  // namespace xh::driver
