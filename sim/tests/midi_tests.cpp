/*
 * Checks how MIDI bytes become four-byte USB-MIDI packets and how the simulated device carries
 * them. The packing test works on bytes alone; the device tests build a MidiSim, configure it,
 * then write and read packets over bulk endpoints while simulated time runs. Complete SysEx frames
 * on the control cable go to a dialect, whose answer is read back from the matching IN endpoint.
 * The device's log is checked beside the packets.
 */
#include <gtest/gtest.h>

#include "sim_test_util.h"
#include "xhsim/xhln4_device.h"

namespace xh::sim {
namespace {

using test::BulkRequest;

constexpr uint64_t kMs = 1000000;

// Uses a new packer for each call, so neither running status nor a half-sent SysEx carries over
// between calls.
std::vector<uint8_t> pack(uint8_t cable, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> packets;
    MidiPacker packer(cable);
    packer.pack(bytes.data(), bytes.size(), packets);
    return packets;
}

TEST(MidiPacking, CodeIndexNumbersAndRunningStatus) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> packets;
    };
    // The first packet byte is the cable in the high nibble and the code index in the low one:
    // 0x19 is cable 1, note on. SysEx uses 4 while it continues and 5, 6 or 7 when one, two or
    // three bytes end it. A real-time byte inside a SysEx goes out ahead of the bytes still
    // waiting.
    const Case cases[] = {
        {{0x90, 0x40, 0x7F, 0x41, 0x00}, {0x19, 0x90, 0x40, 0x7F, 0x19, 0x90, 0x41, 0x00}},
        {{0xC2, 0x05}, {0x1C, 0xC2, 0x05, 0x00}},
        {{0xF0, 0x01, 0x02, 0x03, 0xF7}, {0x14, 0xF0, 0x01, 0x02, 0x16, 0x03, 0xF7, 0x00}},
        {{0xF0, 0x01, 0xF7}, {0x17, 0xF0, 0x01, 0xF7}},
        {{0xF0, 0x01, 0x02, 0xF7}, {0x14, 0xF0, 0x01, 0x02, 0x15, 0xF7, 0x00, 0x00}},
        {{0xF0, 0xF8, 0x01, 0xF7}, {0x1F, 0xF8, 0x00, 0x00, 0x17, 0xF0, 0x01, 0xF7}},
        {{0xF2, 0x01, 0x02, 0xF6}, {0x13, 0xF2, 0x01, 0x02, 0x15, 0xF6, 0x00, 0x00}},
    };
    for (const Case& c : cases) EXPECT_EQ(pack(1, c.bytes), c.packets);
}

struct MidiSim : Simulation {
    using Simulation::Simulation;

    std::vector<uint8_t> read(uint8_t ep) {
        BulkRequest in(ep, std::vector<uint8_t>(512));
        EXPECT_EQ(bus.submit(in.t), UsbStatus::Pending);
        run(kMs);
        // Still pending means the device had nothing to send. The transfer points into a local
        // buffer, so it is cancelled before that buffer goes away.
        if (in.t.status == UsbStatus::Pending) {
            bus.cancel(in.t);
            return {};
        }
        return {in.buffer.begin(), in.buffer.begin() + in.t.actual};
    }
    void write(uint8_t ep, std::vector<uint8_t> packets) {
        BulkRequest out(ep, std::move(packets));
        EXPECT_EQ(bus.submit(out.t), UsbStatus::Pending);
        run(kMs);
        EXPECT_EQ(out.t.status, UsbStatus::Success);
    }
};

// Answers frames that start F0 7D with F0 7D 01 F7.
struct EchoDialect : SysexDialect {
    std::vector<std::vector<uint8_t>> seen;
    bool onFrame(const std::vector<uint8_t>& frame, std::vector<uint8_t>& reply) override {
        // Returning false leaves the frame unclaimed; the size test must come first because
        // frame[1] is read next.
        if (frame.size() < 2 || frame[1] != 0x7D) return false;
        seen.push_back(frame);
        reply = {0xF0, 0x7D, 0x01, 0xF7};
        return true;
    }
};

TEST(MidiDevice, ControlCableFramesReachTheDialectsAndAnswersComeBack) {
    MidiSim sim;
    EchoDialect dialect;
    sim.device.addSysexDialect(&dialect);
    sim.configure();

    // A frame split over two transfers, padded with zero packets, a real-time byte inside.
    MidiPacker packer(0);
    // One packer serves both halves: 0x11 waits in it after the first call and leaves with 12 F7
    // in the second, behind F8.
    std::vector<uint8_t> first, second;
    const uint8_t head[] = {0xF0, 0x7D, 0x10, 0x11}, tail[] = {0xF8, 0x12, 0xF7};
    packer.pack(head, sizeof head, first);
    packer.pack(tail, sizeof tail, second);
    first.resize(512, 0);
    sim.write(kEpControlOut, first);
    sim.write(kEpControlOut, second);
    ASSERT_EQ(dialect.seen.size(), 1u);
    EXPECT_EQ(dialect.seen[0], (std::vector<uint8_t>{0xF0, 0x7D, 0x10, 0x11, 0x12, 0xF7}));
    EXPECT_EQ(sim.read(kEpControlIn), pack(0, {0xF0, 0x7D, 0x01, 0xF7}));
    // The log keeps F8 where it crossed the bus, while the dialect's frame above lacks it.
    EXPECT_EQ(sim.log.midiBytes(kEpControlOut, 0),
              (std::vector<uint8_t>{0xF0, 0x7D, 0x10, 0xF8, 0x11, 0x12, 0xF7}));
    EXPECT_EQ(sim.log.midiBytes(kEpControlIn, 0), (std::vector<uint8_t>{0xF0, 0x7D, 0x01, 0xF7}));

    // A frame no dialect takes is kept for the test to see.
    sim.write(kEpControlOut, pack(0, {0xF0, 0x7E, 0x00, 0xF7}));
    ASSERT_EQ(sim.device.unhandledSysex().size(), 1u);
    EXPECT_TRUE(sim.read(kEpControlIn).empty());
}

TEST(MidiDevice, ScriptedInputEchoAndMergedCables) {
    MidiSim sim;
    sim.configure();
    sim.device.sendMidi(0, {0x90, 0x3C, 0x64});
    EXPECT_EQ(sim.read(kEpMidiIn), pack(0, {0x90, 0x3C, 0x64}));

    sim.device.setMidiEcho(true);
    sim.write(kEpMidiOut, pack(0, {0xB0, 0x07, 0x40}));
    EXPECT_EQ(sim.read(kEpMidiIn), pack(0, {0xB0, 0x07, 0x40}));
    EXPECT_EQ(sim.log.midiBytes(kEpMidiOut, 0), (std::vector<uint8_t>{0xB0, 0x07, 0x40}));

    // Junk from the device reaches the host as it is.
    sim.device.sendRawMidi(kEpMidiIn, {0, 0, 0, 0, 0x0F, 0xF8, 0, 0});
    EXPECT_EQ(sim.read(kEpMidiIn), (std::vector<uint8_t>{0, 0, 0, 0, 0x0F, 0xF8, 0, 0}));

    // With merged cables, control and MIDI traffic share endpoints, so the same frame is sent on
    // both and just the cable number decides whether the dialect sees it.
    MidiSim merged(DeviceConfig::mergedMidi());
    EchoDialect dialect;
    merged.device.addSysexDialect(&dialect);
    merged.configure();
    merged.write(kEpMidiOut, pack(1, {0xF0, 0x7D, 0xF7}));   // cable 1 is the control cable
    merged.write(kEpMidiOut, pack(0, {0xF0, 0x7D, 0xF7}));   // cable 0 is a MIDI port
    EXPECT_EQ(dialect.seen.size(), 1u);
    EXPECT_EQ(merged.read(kEpMidiIn), pack(1, {0xF0, 0x7D, 0x01, 0xF7}));
}

}  // namespace
}  // namespace xh::sim
