// Packet counting for the room check, and the receive rings' store and unpack steps.
#include "driver/midi/codec.h"

namespace xh::driver {

// Counts the packets a block would make without touching the caller's parser state, and moves
// received packets through a ring: PushReceivedPacket appends at writeIndex, and ReadPortData
// unpacks them into bytes from readIndex.
size_t CountPackets(const MidiParserState& state, uint8_t cable, const uint8_t* bytes, size_t length) {
    MidiParserState copy = state;
    size_t packets = 0;
    for (size_t i = 0; i < length; ++i) PacketiseByte(copy, cable, bytes[i], [&](const uint8_t*) { ++packets; });
    return packets;
}

bool PushReceivedPacket(ReceiveRing& ring, uint32_t stored) {
    const uint32_t next = (ring.writeIndex + 1) % kReceiveRingEntries;
    // One entry stays unused, because equal indexes mean an empty ring; a full ring refuses the
    // packet.
    if (next == ring.readIndex % kReceiveRingEntries) return false;
    ring.entries[ring.writeIndex % kReceiveRingEntries] = stored;
    ring.writeIndex = next;
    return true;
}

uint32_t ReadPortData(ReceiveRing& ring, uint32_t capacity, uint8_t* buffer) {
    uint32_t copied = 0;
    while (copied < capacity) {
        if (ring.bytesLeft == 0) {
            if (ring.readIndex % kReceiveRingEntries == ring.writeIndex % kReceiveRingEntries) break;
            ring.current = ring.entries[ring.readIndex % kReceiveRingEntries];
            ring.readIndex = (ring.readIndex + 1) % kReceiveRingEntries;
            ring.bytesTotal = BytesOfCin(ring.current >> 24);
            ring.bytesLeft = ring.bytesTotal;
            continue;
        }
        const uint32_t index = ring.bytesTotal - ring.bytesLeft;
        // The lowest byte comes first: 0x097F3C90 has three bytes and yields 0x90, 0x3C, 0x7F.
        buffer[copied++] = static_cast<uint8_t>(ring.current >> (8 * index));
        --ring.bytesLeft;
    }
    return copied;
}

}  // namespace xh::driver
