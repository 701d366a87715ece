// The byte codec: packets worked out by hand from the packetiser table, the dry-run count,
// and the receive ring's unpacking and capacity.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "driver/midi/codec.h"

namespace xh::driver {
namespace {

using Packet = std::array<uint8_t, 4>;

std::vector<Packet> pack(MidiParserState& s, uint8_t cable, const std::vector<uint8_t>& bytes) {
    std::vector<Packet> out;
    for (uint8_t b : bytes) PacketiseByte(s, cable, b, [&](const uint8_t* p) { out.push_back({p[0], p[1], p[2], p[3]}); });
    return out;
}

struct PackCase {
    const char* name;
    uint8_t cable;
    std::vector<uint8_t> bytes;
    std::vector<Packet> packets;
};

TEST(MidiCodec, PacketiserTable) {
    const PackCase cases[] = {
        // Running status: the second note reuses 0x90; cable 1, CIN 9 -> 0x19.
        {"running status", 1, {0x90, 0x3C, 0x40, 0x3E, 0x40}, {{0x19, 0x90, 0x3C, 0x40}, {0x19, 0x90, 0x3E, 0x40}}},
        // Three bytes per CIN 4 packet; the end with two bytes (09 01) plus F7 is CIN 7.
        {"sysex", 0, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, {{0x04, 0xF0, 0x7E, 0x7F}, {0x07, 0x09, 0x01, 0xF7}}},
        // F8 leaves at once; F0 01 02 then fill a packet; 03 F7 is an end with two bytes (CIN 6).
        {"real time inside sysex", 0, {0xF0, 0x01, 0xF8, 0x02, 0x03, 0xF7},
         {{0x0F, 0xF8, 0, 0}, {0x04, 0xF0, 0x01, 0x02}, {0x06, 0x03, 0xF7, 0}}},
        // 0x90 drops the collected F0 01; the note goes as usual.
        {"sysex interrupted", 0, {0xF0, 0x01, 0x90, 0x3C, 0x40}, {{0x09, 0x90, 0x3C, 0x40}}},
        {"sysex ends alone", 2, {0xF0, 0x01, 0x02, 0xF7}, {{0x24, 0xF0, 0x01, 0x02}, {0x25, 0xF7, 0, 0}}},
        {"empty sysex", 0, {0xF0, 0xF7}, {{0x06, 0xF0, 0xF7, 0}}},
        // Program change: one data byte, running status again.
        {"two-byte channel message", 3, {0xC5, 0x05, 0x06}, {{0x3C, 0xC5, 0x05, 0}, {0x3C, 0xC5, 0x06, 0}}},
        {"channel pressure", 0, {0xD0, 0x7F}, {{0x0D, 0xD0, 0x7F, 0}}},
        {"pitch bend", 0, {0xE1, 0x00, 0x40}, {{0x0E, 0xE1, 0x00, 0x40}}},
        // System common: F1/F3/F5 CIN 2, F2 CIN 3, F6 and F4 at once as CIN 15.
        {"system common", 0, {0xF1, 0x23, 0xF2, 0x01, 0x02, 0xF3, 0x05, 0xF6, 0xF4},
         {{0x02, 0xF1, 0x23, 0}, {0x03, 0xF2, 0x01, 0x02}, {0x02, 0xF3, 0x05, 0}, {0x0F, 0xF6, 0, 0}, {0x0F, 0xF4, 0, 0}}},
        // System common clears running status: the following data bytes are stray.
        {"system common ends running status", 0, {0x90, 0x3C, 0x40, 0xF1, 0x01, 0x3E, 0x40},
         {{0x09, 0x90, 0x3C, 0x40}, {0x02, 0xF1, 0x01, 0}}},
        {"stray data bytes", 0, {0x3C, 0x40}, {}},
        // The end of a system-exclusive message leaves nothing collected: what follows is stray.
        {"data after a sysex end", 0, {0xF0, 0x01, 0xF7, 0x05, 0x06, 0x07}, {{0x07, 0xF0, 0x01, 0xF7}}},
        // F7 outside a sysex clears running status and sends nothing.
        {"lone F7", 0, {0x90, 0x3C, 0x40, 0xF7, 0x3E, 0x40}, {{0x09, 0x90, 0x3C, 0x40}}},
        {"real time alone", 15, {0xFE, 0xFF}, {{0xFF, 0xFE, 0, 0}, {0xFF, 0xFF, 0, 0}}},
    };
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.name);
        MidiParserState s{};
        const size_t counted = CountPackets(s, c.cable, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(pack(s, c.cable, c.bytes), c.packets);
        EXPECT_EQ(counted, c.packets.size());
    }
}

TEST(MidiCodec, StateCarriesAcrossCallsAndTheDryRunLeavesItAlone) {
    MidiParserState s{};
    EXPECT_TRUE(pack(s, 0, {0x90, 0x3C}).empty());
    const MidiParserState before = s;
    const uint8_t rest[] = {0x40};
    EXPECT_EQ(CountPackets(s, 0, rest, 1), 1u);
    EXPECT_EQ(std::memcmp(&before, &s, sizeof s), 0);
    EXPECT_EQ(pack(s, 0, {0x40}), (std::vector<Packet>{{0x09, 0x90, 0x3C, 0x40}}));
}

TEST(MidiCodec, CodeIndexByteCounts) {
    const uint32_t expected[16] = {0, 0, 2, 3, 3, 1, 2, 3, 3, 3, 3, 3, 2, 2, 3, 1};
    for (uint32_t cin = 0; cin < 16; ++cin) EXPECT_EQ(BytesOfCin(cin), expected[cin]) << cin;
}

TEST(MidiCodec, ReadCutByTheCapacityGoesOnAtTheNextCall) {
    ReceiveRing ring{};
    const uint8_t wire[4] = {0x22, 0xF1, 0x23, 0x00};
    // Cable nibble cleared, CIN 2 on top, MIDI bytes lowest first.
    EXPECT_EQ(StoredPacket(wire), 0x020023F1u);
    EXPECT_EQ(CableOfWirePacket(wire), 2);
    ASSERT_TRUE(PushReceivedPacket(ring, StoredPacket(wire)));
    uint8_t b[4] = {};
    EXPECT_EQ(ReadPortData(ring, 1, b), 1u);
    EXPECT_EQ(b[0], 0xF1);
    EXPECT_EQ(ReadPortData(ring, 4, b), 1u);
    EXPECT_EQ(b[0], 0x23);
    EXPECT_EQ(ReadPortData(ring, 4, b), 0u);

    // CIN 0 and 1 carry nothing and are skipped; a note then reads whole.
    const uint8_t reserved[4] = {0x01, 0x11, 0x22, 0x33};
    const uint8_t note[4] = {0x09, 0x90, 0x3C, 0x40};
    PushReceivedPacket(ring, StoredPacket(reserved));
    PushReceivedPacket(ring, StoredPacket(note));
    EXPECT_EQ(ReadPortData(ring, 4, b), 3u);
    EXPECT_EQ(b[0], 0x90);
    EXPECT_EQ(b[1], 0x3C);
    EXPECT_EQ(b[2], 0x40);
}

TEST(MidiCodec, ARingHolds4095Packets) {
    ReceiveRing ring{};
    for (uint32_t i = 0; i < kReceiveRingEntries - 1; ++i) ASSERT_TRUE(PushReceivedPacket(ring, 0x0F0000F8u)) << i;
    EXPECT_FALSE(PushReceivedPacket(ring, 0x0F0000F8u));
    uint8_t b;
    EXPECT_EQ(ReadPortData(ring, 1, &b), 1u);
    EXPECT_TRUE(PushReceivedPacket(ring, 0x0F0000FAu));
    EXPECT_FALSE(PushReceivedPacket(ring, 0x0F0000FAu));
}

}  // namespace
}  // namespace xh::driver
