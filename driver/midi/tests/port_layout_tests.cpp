// The port parse of configuration descriptors: the simulated device's layouts and hand-built
// descriptors for the cases the device never shows.
#include <gtest/gtest.h>

#include <vector>

#include "driver/midi/port_layout.h"
#include "xh/ids.h"
#include "xhsim/descriptors.h"

namespace xh::driver {
namespace {

constexpr uint16_t kMaker = ids::kVendorId;
constexpr uint16_t kOther = 0x1234;

std::vector<uint8_t> simConfig(sim::MidiLayout layout) {
    sim::DeviceConfig c;
    c.midi = layout;
    return sim::buildDescriptors(c).configuration;
}

MidiPortLayout parse(const std::vector<uint8_t>& d, uint16_t vendor, uint32_t merge = 0, bool* ok = nullptr) {
    MidiPortLayout l{};
    const bool r = ParseMidiPorts(d.data(), d.size(), vendor, kMaker, merge, &l);
    if (ok) *ok = r;
    return l;
}

// A configuration built by hand: header plus the given descriptors, total length patched.
struct Builder {
    static constexpr uint8_t kHeader[9] = {9, 2, 9, 0, 1, 1, 0, 0x80, 50};
    std::vector<uint8_t> d{std::begin(kHeader), std::end(kHeader)};
    Builder& raw(std::initializer_list<uint8_t> bytes) {
        d.insert(d.end(), bytes);
        d[2] = static_cast<uint8_t>(d.size());
        d[3] = static_cast<uint8_t>(d.size() >> 8);
        return *this;
    }
    Builder& interface(uint8_t number, uint8_t cls, uint8_t sub) { return raw({9, 4, number, 0, 2, cls, sub, 0, 0}); }
    Builder& bulk(uint8_t address) { return raw({7, 5, address, 2, 0x40, 0, 0}); }
    Builder& jack(uint8_t subtype, uint8_t type) { return raw({6, 0x24, subtype, type, 1, 0}); }
    Builder& rawEmbedded(uint8_t count) {
        std::vector<uint8_t> e = {static_cast<uint8_t>(4 + count), 0x25, 1, count};
        for (uint8_t i = 0; i < count; ++i) e.push_back(static_cast<uint8_t>(1 + i));
        d.insert(d.end(), e.begin(), e.end());
        d[2] = static_cast<uint8_t>(d.size());
        d[3] = static_cast<uint8_t>(d.size() >> 8);
        return *this;
    }
    // A MIDI-streaming interface with `count` embedded jacks on each endpoint.
    Builder& streaming(uint8_t number, uint8_t count) {
        interface(number, 1, 3);
        bulk(0x01);
        rawEmbedded(count);
        bulk(0x81);
        return rawEmbedded(count);
    }
};

TEST(MidiPortLayout, SeparateDeviceHasMidiOnSetZeroAndTheControlCableOnSetOne) {
    const MidiPortLayout l = parse(simConfig(sim::MidiLayout::Separate), kMaker);
    EXPECT_FALSE(l.merged);
    ASSERT_TRUE(l.sets[0].found);
    EXPECT_EQ(l.sets[0].interfaceNumber, sim::kIfMidi);
    EXPECT_EQ(l.sets[0].out.count, 1);
    EXPECT_EQ(l.sets[0].in.count, 1);
    EXPECT_EQ(l.sets[0].in.kinds[0], kPortMidi);
    ASSERT_TRUE(l.sets[1].found);
    EXPECT_EQ(l.sets[1].interfaceNumber, sim::kIfControlCable);
    EXPECT_EQ(l.sets[1].out.bulkCount, 1);
    EXPECT_EQ(l.sets[1].in.bulkCount, 1);
    EXPECT_EQ(l.sets[1].in.midiCount, 0);
}

TEST(MidiPortLayout, MergedKindsFollowTheJackTypeOrTheSetting) {
    // Subclass 0xFE: jack type 3 marks the bulk port (the last cable).
    MidiPortLayout l = parse(simConfig(sim::MidiLayout::Merged), kMaker);
    EXPECT_TRUE(l.merged);
    EXPECT_FALSE(l.sets[1].found);
    ASSERT_EQ(l.sets[0].in.count, 2);
    EXPECT_EQ(l.sets[0].in.kinds[0], kPortMidi);
    EXPECT_EQ(l.sets[0].in.kinds[1], kPortBulk);
    EXPECT_EQ(CableOfKind(l.sets[0].in, kPortBulk, 0), 1);
    EXPECT_EQ(CableOfKind(l.sets[0].in, kPortBulk, 1), 2);  // no second bulk port: the count
    EXPECT_EQ(CableOfKind(l.sets[0].out, kPortMidi, 0), 0);

    // Subclass 0: MIDI only, unless the setting makes every jack both.
    l = parse(simConfig(sim::MidiLayout::VendorMidi), kMaker, 0);
    EXPECT_FALSE(l.merged);
    EXPECT_EQ(l.sets[0].out.kinds[1], kPortMidi);
    EXPECT_EQ(l.sets[0].out.bulkCount, 0);
    l = parse(simConfig(sim::MidiLayout::VendorMidi), kMaker, 1);
    EXPECT_TRUE(l.merged);
    EXPECT_EQ(l.sets[0].out.kinds[0], kPortBoth);
    EXPECT_EQ(l.sets[0].out.bulkCount, 2);
    EXPECT_EQ(l.sets[0].in.midiCount, 2);
}

TEST(MidiPortLayout, AnotherVendorGetsItsFirstStreamingInterfaceOnly) {
    Builder b;
    b.streaming(0, 2).streaming(1, 3);
    MidiPortLayout l = parse(b.d, kOther);
    EXPECT_EQ(l.sets[0].interfaceNumber, 0);
    EXPECT_EQ(l.sets[0].out.count, 2);
    EXPECT_EQ(l.sets[0].in.count, 2);
    // The maker's own device walks on; the second interface adds to set 0.
    l = parse(b.d, kMaker);
    EXPECT_EQ(l.sets[0].interfaceNumber, 1);
    EXPECT_EQ(l.sets[0].out.count, 5);
    // Another vendor's vendor interface of subclass 0xFF is MIDI on set 0.
    Builder v;
    v.interface(0, 0xFF, 0xFF).jack(2, 1).jack(3, 1).bulk(0x02).bulk(0x82);
    l = parse(v.d, kOther);
    EXPECT_FALSE(l.sets[1].found);
    EXPECT_EQ(l.sets[0].in.kinds[0], kPortMidi);
}

TEST(MidiPortLayout, BadDescriptorsEndTheWalk) {
    // An interface without a bulk endpoint gives no ports.
    Builder none;
    none.interface(0, 0xFF, 0xFF).jack(2, 1).raw({7, 5, 0x81, 3, 8, 0, 1});
    bool ok = false;
    MidiPortLayout l = parse(none.d, kMaker, 0, &ok);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(l.sets[1].found);

    // A descriptor that runs past the total length fails the parse.
    std::vector<uint8_t> cut = simConfig(sim::MidiLayout::Separate);
    cut.resize(cut.size() - 3);
    cut[2] = static_cast<uint8_t>(cut.size());
    cut[3] = static_cast<uint8_t>(cut.size() >> 8);
    parse(cut, kMaker, 0, &ok);
    EXPECT_FALSE(ok);

    // A zero-length descriptor ends the walk instead of looping on it.
    Builder zero;
    zero.interface(0, 0xFF, 0xFF).jack(2, 1).bulk(0x02).bulk(0x82).raw({0, 0x24, 2, 1});
    zero.interface(1, 0xFF, 0x00).jack(2, 1).bulk(0x03).bulk(0x83);
    l = parse(zero.d, kMaker, 0, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(l.sets[1].in.count, 1);
    EXPECT_FALSE(l.sets[0].found);
}

TEST(MidiPortLayout, SidesStopAtSixteenPorts) {
    Builder b;
    b.interface(0, 0xFF, 0xFF);
    for (int i = 0; i < 18; ++i) b.jack(2, 1);
    b.bulk(0x02).bulk(0x82);
    const MidiPortLayout l = parse(b.d, kMaker);
    EXPECT_EQ(l.sets[1].in.count, 16);
    EXPECT_EQ(l.sets[1].in.bulkCount, 16);
}

}  // namespace
}  // namespace xh::driver
