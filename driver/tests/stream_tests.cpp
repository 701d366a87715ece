// Packet sizing and the sample copies of the streaming engine, as plain arithmetic.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <numeric>
#include <vector>

#include "driver/stream/engine.h"
#include "driver/stream/packet_sizing.h"
#include "driver/stream/sample_copy.h"
#include "driver/stream/stream_engine.h"
#include "xhkernel/machine.h"

namespace xh::driver {
namespace {

TEST(PacketSizing, BulkFramesPerRequest) {
    struct Case {
        uint32_t packetsPerIrp, maxPacket, rate, blockBytes, framesPerBlock, period, frames, bytes;
    };
    const Case cases[] = {
        // Period 1024 halves to 256: 192-byte blocks of 8 frames, 192 x 256 / 8 = 6144 bytes = 32
        // blocks = 256 frames.
        {0, 512, 48000, 192, 8, 1024, 256, 6144},
        // No client: 256. Period 96 stays 96: 192 x 96 / 8 = 2304 bytes = 12 blocks = 96 frames.
        {0, 512, 48000, 192, 8, 0, 256, 6144},
        {0, 512, 48000, 192, 8, 96, 96, 2304},
        // Period 300 halves once to 150: 192 x 150 / 8 = 3600 bytes, 18 whole blocks = 144 frames.
        {0, 512, 48000, 192, 8, 300, 144, 3456},
        // 96000 Hz, 4 packets of 512 bytes, doubled above 50000: 4096 bytes; 512-byte blocks of
        // 8 frames: 8 blocks = 64 frames, 512 x 64 / 8 = 4096 bytes.
        {4, 512, 96000, 512, 8, 256, 64, 4096},
        // 48000 Hz: not doubled, 2048 bytes = 4 blocks = 32 frames.
        {4, 512, 48000, 512, 8, 256, 32, 2048},
        // 50000 Hz exactly is not above: 2048 bytes.
        {4, 512, 50000, 512, 8, 256, 32, 2048},
    };
    for (const Case& c : cases) {
        const uint32_t frames = BulkFramesPerRequest(c.packetsPerIrp, c.maxPacket, c.rate, c.blockBytes,
                                                     c.framesPerBlock, c.period);
        EXPECT_EQ(frames, c.frames) << c.packetsPerIrp << " " << c.rate << " " << c.period;
        EXPECT_EQ(BulkRequestBytes(c.blockBytes, frames, c.framesPerBlock), c.bytes);
    }
    EXPECT_EQ(BulkFramesPerRequest(0, 512, 48000, 0, 8, 256), 0u);
    EXPECT_EQ(BulkFramesPerRequest(0, 512, 48000, 192, 0, 256), 0u);
}

TEST(PacketSizing, NominalFullSpeed44100GivesOne45InTen) {
    // 44100 Hz at 1000 packets/s: nominal 44, remainder 100; the accumulator reaches 1000
    // on every tenth packet, so packets 10, 20, ... carry 45: 900 x 44 + 100 x 45 = 44100.
    OutputSizing s{};
    std::vector<uint32_t> frames(1000);
    const int32_t r = NominalRemainder(44100, 0, 1000, 44);
    EXPECT_EQ(r, 100);
    EXPECT_EQ(SizeNominal(s, r, 1000, 44, 1000, frames.data()), 44100u);
    for (uint32_t k = 0; k < 1000; ++k) EXPECT_EQ(frames[k], (k + 1) % 10 == 0 ? 45u : 44u) << k;
    EXPECT_EQ(s.accumulator, 0);
}

TEST(PacketSizing, NominalHighSpeed48000IsSixEveryPacket) {
    OutputSizing s{};
    std::array<uint32_t, 32> frames{};
    // 48000 mod 8000 = 0: no remainder, 6 frames in every packet.
    EXPECT_EQ(SizeNominal(s, NominalRemainder(48000, 0, 8000, 6), 8000, 6, 32, frames.data()), 192u);
    for (uint32_t f : frames) EXPECT_EQ(f, 6u);
}

TEST(PacketSizing, CorrectionCarryAndMeasuredRateSteerTheNominalSizes) {
    std::array<uint32_t, 4> frames{};
    // Correction 2 adds a frame to the first two packets: 7 7 6 6.
    OutputSizing s{0, 2, 0};
    EXPECT_EQ(SizeNominal(s, 0, 8000, 6, 4, frames.data()), 26u);
    EXPECT_EQ(frames, (std::array<uint32_t, 4>{7, 7, 6, 6}));
    // A negative correction drops frames; then a positive carry adds them: 5 7 6 6.
    s = {0, -1, 1};
    SizeNominal(s, 0, 8000, 6, 4, frames.data());
    EXPECT_EQ(frames, (std::array<uint32_t, 4>{5, 7, 6, 6}));
    EXPECT_EQ(s.carry, 0);
    // The accumulator reaching the packet rate with a negative carry pays the carry back.
    s = {999, 0, -1};
    SizeNominal(s, 1, 1000, 44, 1, frames.data());
    EXPECT_EQ(frames[0], 44u);
    EXPECT_EQ(s.carry, 0);
    // Falling to minus the packet rate drops a frame.
    s = {-999, 0, 0};
    SizeNominal(s, -1, 1000, 44, 1, frames.data());
    EXPECT_EQ(frames[0], 43u);
    // A measured rate: (44090 - 44000) mod 1000 = 90; (43990 - 44000) keeps its sign: -10.
    EXPECT_EQ(NominalRemainder(44100, 44090, 1000, 44), 90);
    EXPECT_EQ(NominalRemainder(44100, 43990, 1000, 44), -10);
}

TEST(PacketSizing, FeedbackSizingSpreadsFramesAndCarriesTheExcess) {
    std::array<uint32_t, 8> frames{};
    OutputSizing s{};
    // 13 frames over 8 packets: base 1, remainder 5; the running sum starts at 7 and adds 5,
    // an extra frame at every reach of 8: 2 2 1 2 2 1 2 1.
    EXPECT_EQ(SizeFromFeedback(s, 13, 8, 7, frames.data()), 13u);
    EXPECT_EQ(frames, (std::array<uint32_t, 8>{2, 2, 1, 2, 2, 1, 2, 1}));
    // 60 frames with at most 7 per packet: 56 now, 4 carried into the next request.
    EXPECT_EQ(SizeFromFeedback(s, 60, 8, 7, frames.data()), 56u);
    EXPECT_EQ(s.carry, 4);
    EXPECT_EQ(SizeFromFeedback(s, 44, 8, 7, frames.data()), 48u);
    EXPECT_EQ(s.carry, 0);
    // A negative carry larger than the frames leaves an empty request and the rest owed.
    s.carry = -10;
    EXPECT_EQ(SizeFromFeedback(s, 4, 8, 7, frames.data()), 0u);
    EXPECT_EQ(s.carry, -6);
}

TEST(PacketSizing, InputPacketSizesAndFeedbackPackets) {
    struct Case {
        uint32_t bytes, frameBytes, nominal;
        bool valid;
    } cases[] = {
        {47 * 8, 8, 44, false},  // 47 frames at a nominal 44
        {45 * 8, 8, 44, true},  {43 * 8, 8, 44, true},  {42 * 8, 8, 44, false},
        {44 * 8 + 4, 8, 44, false},  // not whole frames
        {0, 8, 1, true},  // nominal 1: 0 to 2 frames
    };
    for (const Case& c : cases) EXPECT_EQ(InputPacketSizeValid(c.bytes, c.frameBytes, c.nominal), c.valid) << c.bytes;
    // Exponent 4: one feedback packet every 8 packets; 8 packets make one.
    EXPECT_EQ(FeedbackPacketCount(8, 4), 1u);
    EXPECT_EQ(FeedbackPacketCount(32, 4), 4u);
    EXPECT_EQ(FeedbackPacketCount(4, 4), 0u);  // one packet of the whole transfer size
    EXPECT_EQ(FeedbackPacketCount(1024, 1), 128u);
}

TEST(PacketSizing, TheOutputReserveFloor) {
    // High speed, four requests: 64-frame preset (2 ms requests of 16 packets, output offset
    // 3 ms = 24 packets, below 2 x 16 x 2), the 1024-frame preset (4 ms requests of 32 packets,
    // offset 8 ms = 64 packets, not below 2 x 32: the floor is 63).
    struct Case {
        uint64_t prepared, released;
        uint32_t ppr, inOffset, outOffset;
        bool shortOfFloor;
    } cases[] = {
        {140, 100, 16, 0, 24, false},  // reserve 40 - 16 = 24, the floor itself
        {139, 100, 16, 0, 24, true},   // 23
        {132, 100, 16, 0, 24, true},   // 16
        {148, 100, 16, 8, 24, false},  // the input offset counts against it: 48 - 16 - 8 = 24
        {147, 100, 16, 8, 24, true},
        {195, 100, 32, 0, 64, false},  // 95 - 32 = 63
        {194, 100, 32, 0, 64, true},
        {90, 100, 16, 0, 24, true},  // output behind the input
    };
    for (const Case& c : cases)
        EXPECT_EQ(OutputReserveShort(c.prepared, c.released, c.ppr, c.inOffset, c.outOffset, 4), c.shortOfFloor)
            << c.prepared << " " << c.ppr << " " << c.inOffset;
}

// --- sample copies ------------------------------------------------------------------------------

SampleLayout layout(uint32_t mode, uint32_t subslot, uint32_t channels, uint32_t width, uint32_t ringFrames,
                    bool deviceFormat = false) {
    return {mode, subslot, subslot * channels * (mode == 2 ? 2 : 1), width, deviceFormat, ringFrames};
}

TEST(SampleCopy, FormatModesMoveBytesAsTheDeviceAndClientExpect) {
    struct Case {
        const char* name;
        uint32_t mode, subslot, width;
        bool deviceFormat;
        std::vector<uint8_t> slot;    // device bytes of channel 1 (channel 0 is junk)
        std::vector<uint8_t> client;  // what the client reads from it
        std::vector<uint8_t> back;    // what the client's same bytes make on output
    } cases[] = {
        {"mode 1", 1, 4, 2, false, {0x11, 0x22, 0x05, 0x33}, {0x22, 0x11}, {0x11, 0x22, 0x05, 0x33}},
        {"mode 3 reverses input only", 3, 4, 4, false, {1, 2, 3, 4}, {4, 3, 2, 1}, {4, 3, 2, 1}},
        {"mode 256 copies", 256, 4, 4, false, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"pcm 24 in 32", 0, 3, 4, false, {0xAA, 0xBB, 0xCC}, {0, 0xAA, 0xBB, 0xCC}, {0xAA, 0xBB, 0xCC}},
        {"pcm device format", 0, 3, 3, true, {0xAA, 0xBB, 0xCC}, {0xAA, 0xBB, 0xCC}, {0xAA, 0xBB, 0xCC}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SampleLayout l = layout(c.mode, c.subslot, 2, c.width, 4, c.deviceFormat);
        std::vector<uint8_t> packet(l.frameBytes, 0xEE);
        std::copy(c.slot.begin(), c.slot.end(), packet.begin() + c.subslot);
        std::vector<uint8_t> ring(4 * c.width, 0);
        CopyInputToRing(l, packet.data(), 1, 1, ring.data(), 2);
        EXPECT_EQ(std::vector<uint8_t>(ring.begin() + 2 * c.width, ring.begin() + 3 * c.width), c.client);
        std::vector<uint8_t> out(l.frameBytes, 0);
        if (c.mode == 1) out[c.subslot + 2] = 0x05, out[c.subslot + 3] = 0x33;  // marker bytes stay
        CopyRingToOutput(l, out.data(), 1, 1, ring.data(), 2);
        // Output takes the client's bytes as they are in the ring (mode 3 does not reverse back).
        const std::vector<uint8_t> expected = c.mode == 3 ? std::vector<uint8_t>{4, 3, 2, 1} : c.back;
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + c.subslot, out.begin() + c.subslot + c.back.size()), expected);
        EXPECT_EQ(out[0], 0);  // channel 0 untouched
    }
}

TEST(SampleCopy, RingCopiesWrapAsOftenAsTheFramesNeed) {
    // 10 frames into a ring of 4: positions 3, 0, 1, 2, 3, 0, ...; the last write of each
    // slot wins: frame 9 lands on (3 + 9) mod 4 = 0.
    const SampleLayout l = layout(256, 4, 1, 4, 4);
    std::vector<uint8_t> packet(10 * 4);
    for (uint32_t f = 0; f < 10; ++f) packet[f * 4] = static_cast<uint8_t>(f + 1);
    std::vector<uint8_t> ring(4 * 4 + 4, 0xFF);  // one guard sample past the end
    CopyInputToRing(l, packet.data(), 10, 0, ring.data(), 3);
    EXPECT_EQ(ring[0 * 4], 10);  // frame 9
    EXPECT_EQ(ring[1 * 4], 7);   // frame 6
    EXPECT_EQ(ring[2 * 4], 8);   // frame 7
    EXPECT_EQ(ring[3 * 4], 9);   // frame 8
    EXPECT_EQ(ring[16], 0xFF);
}

TEST(SampleCopy, SilenceFollowsTheFormatMode) {
    std::vector<uint8_t> p(8, 0x11);
    WriteSilence(layout(1, 4, 2, 2, 4), p.data(), 1);
    EXPECT_EQ(p, (std::vector<uint8_t>{0x96, 0x96, 0x11, 0x11, 0x96, 0x96, 0x11, 0x11}));
    WriteSilence(layout(3, 4, 2, 4, 4), p.data(), 1);
    EXPECT_EQ(p, std::vector<uint8_t>(8, 0x96));
    WriteSilence(layout(0, 4, 2, 4, 4), p.data(), 1);
    EXPECT_EQ(p, std::vector<uint8_t>(8, 0));
}

TEST(SampleCopy, WaveRenderMixesWithSaturation) {
    // 16-bit: 0x7000 + 0x2000 = 0x9000 clamps to 0x7FFF; -0x7000 + -0x2000 clamps to -0x8000.
    const SampleLayout l = layout(0, 4, 1, 4, 4);
    const WaveLayout w16{2, 2, 8};  // high two bytes of a 4-byte slot, ring of 2 frames
    std::vector<uint8_t> packet = {0, 0, 0x00, 0x20, 0, 0, 0x00, 0xE0};
    const std::vector<uint8_t> ring = {0x00, 0x70, 0, 0, 0x00, 0x90, 0, 0};  // ch0: 0x7000, -0x7000
    MixWaveIntoOutput(l, w16, packet.data(), 2, 0, ring.data(), 0, 0);
    EXPECT_EQ(packet, (std::vector<uint8_t>{0, 0, 0xFF, 0x7F, 0, 0, 0x00, 0x80}));
    // 24-bit: positive overflow writes FF FF 7F, negative 00 00 80.
    const WaveLayout w24{3, 1, 12};
    std::vector<uint8_t> p24 = {0, 0x00, 0x00, 0x40, 0, 0x00, 0x00, 0xC0};
    const std::vector<uint8_t> r24 = {0x00, 0x00, 0x50, 0, 0, 0, 0x00, 0x00, 0xB0, 0, 0, 0};
    MixWaveIntoOutput(l, w24, p24.data(), 2, 0, r24.data(), 0, 0);
    EXPECT_EQ(p24, (std::vector<uint8_t>{0, 0xFF, 0xFF, 0x7F, 0, 0x00, 0x00, 0x80}));
}

TEST(SampleCopy, DoubleRateDsdStaysInsideItsFrames) {
    // Two frames of 8 bytes and an 8-byte guard behind them, all 0xEE. DSD at double rate
    // takes slots 2d and 2d + 1, so in an 8-byte frame of 4-byte slots only channel 0 fits;
    // channel 1 would write bytes 8..13 of each frame, the last one past the packet.
    const SampleLayout dsd{2, 4, 8, 4, false, 4};
    EXPECT_EQ(FrameChannels(dsd), 1u);
    std::vector<uint8_t> ring(4 * 4);
    std::iota(ring.begin(), ring.end(), uint8_t(1));
    std::vector<uint8_t> packet(24, 0xEE);
    CopyRingToOutput(dsd, packet.data(), 2, 1, ring.data(), 0);
    SilenceChannel(dsd, packet.data(), 2, 1);
    EXPECT_EQ(packet, std::vector<uint8_t>(24, 0xEE));
    std::vector<uint8_t> in(4 * 4, 0x55);
    CopyInputToRing(dsd, packet.data(), 2, 1, in.data(), 0);
    EXPECT_EQ(in, std::vector<uint8_t>(16, 0x55));
    // Channel 0 still goes: ring bytes 1 2 3 4 as 2 1 in slot 0 and 4 3 in slot 1.
    CopyRingToOutput(dsd, packet.data(), 1, 0, ring.data(), 0);
    EXPECT_EQ((std::vector<uint8_t>{packet[0], packet[1], packet[4], packet[5]}), (std::vector<uint8_t>{2, 1, 4, 3}));
}

TEST(SampleCopy, WaveChannelsTheDeviceLacksAreLeftOut) {
    // A one-channel PCM device (4-byte frames): the wave streams' channel 1 has no slot. Mixed
    // into device channel 1 it would write bytes 5..7 of each frame, into the next frame and
    // past the packet; captured from it, it would read there.
    const SampleLayout mono{0, 4, 4, 4, false, 0};
    const WaveLayout w{3, 1, 2 * 6};
    const std::vector<uint8_t> render(12, 0x10);
    std::vector<uint8_t> out(2 * 4 + 4, 0);
    MixWaveIntoOutput(mono, w, out.data(), 2, 1, render.data(), 1, 0);
    EXPECT_EQ(out, std::vector<uint8_t>(12, 0));
    std::vector<uint8_t> capture(12, 0);
    std::vector<uint8_t> frames = {0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9};
    CopyInputToWave(mono, w, frames.data(), 2, 1, capture.data(), 1, 0);
    EXPECT_EQ(capture, std::vector<uint8_t>(12, 0));
    // Channel 0 lands in ring channel 0 of each frame: bytes 1..3 of the slot.
    CopyInputToWave(mono, w, frames.data(), 2, 0, capture.data(), 0, 0);
    EXPECT_EQ(capture, (std::vector<uint8_t>{1, 2, 3, 0, 0, 0, 4, 5, 6, 0, 0, 0}));
}

TEST(InputPackets, HeaderModePacketsAreCheckedByLengthTrailerAndSequence) {
    // A 32-byte slot: sequence, length, data, sequence. 8 data bytes put the trailer at 8 + 8.
    auto packet = [](uint32_t seq, uint32_t field, uint32_t trailerAt, uint32_t trailer) {
        std::vector<uint8_t> p(32, 0xAB);
        auto put = [&](uint32_t at, uint32_t v) { for (int i = 0; i < 4; ++i) p[at + i] = uint8_t(v >> (8 * i)); };
        put(0, seq);
        put(4, field);
        put(trailerAt, trailer);
        return p;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> slot;
        uint32_t recorded;  // USB length - 12
        bool marker;
        uint32_t last, expected, lastAfter;
    } cases[] = {
        {"valid", packet(5, 8, 16, 5), 8, false, 0, 8, 0},
        {"zero length field", packet(5, 0, 16, 5), 8, false, 0, 0, 0},
        {"trailer differs", packet(5, 8, 16, 6), 8, false, 0, 0, 0},
        {"short packet", packet(5, 8, 16, 5), 0, false, 0, 0, 0},
        // Without marker mode the recorded length places the trailer, whatever the field says.
        {"recorded length rules", packet(5, 4, 20, 5), 12, false, 0, 12, 0},
        {"trailer past the slot", packet(5, 8, 16, 5), 24, false, 0, 0, 0},
        // Marker mode: the field places the trailer and the sequence must grow.
        {"marker mode", packet(7, 8, 16, 7), 0, true, 6, 8, 7},
        {"marker mode, old sequence", packet(7, 8, 16, 7), 0, true, 7, 0, 7},
        {"marker mode, field past the slot", packet(7, 21, 16, 7), 0, true, 0, 0, 0},
        // 32 - 12 = 20 data bytes fill the slot: the trailer takes its last 4 bytes.
        {"data filling the slot", packet(7, 20, 28, 7), 0, true, 6, 20, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t last = c.last;
        EXPECT_EQ(HeaderPacketLength(c.slot.data(), 32, c.recorded, c.marker, &last), c.expected);
        EXPECT_EQ(last, c.lastAfter);
    }
}

TEST(InputPackets, MarkerModeLengthsEndAtTheFirstFrameStillMarked) {
    // 8-byte frames in a 32-byte slot; the marker 0x1FDD6614 reads 14 66 DD 1F in memory.
    const std::array<uint8_t, 4> marker = {0x14, 0x66, 0xDD, 0x1F};
    auto slot = [&](std::initializer_list<size_t> marked) {
        std::vector<uint8_t> s(32, 0x01);
        for (size_t at : marked) std::copy(marker.begin(), marker.end(), s.begin() + at);
        return s;
    };
    EXPECT_EQ(FilledLength(slot({0, 8}).data(), 32, 8), 0u);   // not filled: ends the list
    EXPECT_EQ(FilledLength(slot({16}).data(), 32, 8), 16u);    // two frames, then the marker
    EXPECT_EQ(FilledLength(slot({}).data(), 32, 8), 32u);      // filled to the end
    EXPECT_EQ(FilledLength(slot({}).data(), 30, 8), 24u);      // whole frames only
    EXPECT_EQ(FilledLength(slot({12}).data(), 32, 8), 32u);    // off the frame grid: data
}

TEST(InputPackets, MarkedSlotsShowOnlyTheFramesWrittenSince) {
    // A 36-byte slot of 12-byte frames, marked at 0, 12 and 24: the device writes two
    // frames (24 bytes), then one (12 bytes) after the taken packet was marked again.
    std::vector<uint8_t> slot(36, 0x55);
    MarkInputSlot(slot.data(), 36, 12);
    EXPECT_EQ(FilledLength(slot.data(), 36, 12), 0u);
    std::fill_n(slot.begin(), 24, 0x01);
    EXPECT_EQ(FilledLength(slot.data(), 36, 12), 24u);
    MarkInputSlot(slot.data(), 24, 12);
    std::fill_n(slot.begin(), 12, 0x02);
    // The shorter packet reads as one frame: its predecessor's second frame was marked over.
    EXPECT_EQ(FilledLength(slot.data(), 36, 12), 12u);
    // Frames narrower than the marker: only the slot start is marked, nothing past the end.
    std::vector<uint8_t> narrow(7, 0);
    MarkInputSlot(narrow.data(), 6, 2);
    EXPECT_EQ(narrow, (std::vector<uint8_t>{0x14, 0x66, 0xDD, 0x1F, 0, 0, 0}));
    // Frames wider than the slot: the start only, and no step wraps back into or past it.
    for (const uint32_t wide : {9u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(wide);
        std::vector<uint8_t> small(8, 0);
        MarkInputSlot(small.data(), 8, wide);
        EXPECT_EQ(small, (std::vector<uint8_t>{0x14, 0x66, 0xDD, 0x1F, 0, 0, 0, 0}));
        EXPECT_EQ(FilledLength(small.data(), 8, wide), 0u);
    }
}

TEST(InputPackets, TheStatusValueHoldsTheClientUntilItChanges) {
    // Cycle by cycle: would the client be active, the status value read; then whether it
    // is active and whether this cycle's input list ends at the value.
    struct Step {
        bool wouldBeActive;
        uint32_t value;
        bool active, listEnd;
    } steps[] = {
        {false, 5, false, false},  // a change before the client wants to run does not count
        {true, 5, false, false},   // held: no change since the previous cycle
        {true, 5, false, false},
        {true, 9, false, true},    // first change: still held, the list ends at 9
        {true, 9, true, false},    // free from the next cycle on
        {false, 12, false, false},
        {true, 12, true, false},   // and stays free
    };
    ClientHold hold;
    hold.previous = 0;
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        bool listEnd = true;
        EXPECT_EQ(hold.Step(steps[i].wouldBeActive, steps[i].value, &listEnd), steps[i].active);
        EXPECT_EQ(listEnd, steps[i].listEnd);
    }
    // Sequence numbers in serial order: 0xFFFFFFFF is below 2 after the wrap.
    EXPECT_TRUE(SequenceReached(9, 9));
    EXPECT_FALSE(SequenceReached(8, 9));
    EXPECT_FALSE(SequenceReached(0xFFFFFFFF, 2));
    EXPECT_TRUE(SequenceReached(2, 0xFFFFFFFF));
}

// --- input completion checks -------------------------------------------------------------------

// One input request of one packet at 44 frames nominal, 8 bytes a frame, handled alone.
struct InputCompletion : ::testing::Test {
    InputCompletion() {
        // Plain records that the driver keeps zero-filled in pool.
        std::memset(static_cast<void*>(&ext), 0, sizeof ext);
        std::memset(static_cast<void*>(&engine), 0, sizeof engine);
        std::memset(static_cast<void*>(&context), 0, sizeof context);
        engine.ext = &ext;
        engine.requests = 2;
        engine.framesPerRequest = 1;
        engine.packetsPerFrame = 1;
        engine.inPacketsPerRequest = 1;
        engine.packetsPerSecond = 1000;
        engine.nominalFrames = 44;
        engine.inFrameBytes = 8;
        engine.lastInputRequest = -1;
        KeInitializeSpinLock(&engine.transferLock);
        KeInitializeSpinLock(&engine.positionLock);
        urb.resize(GET_ISO_URB_SIZE(1));
        context.engine = &engine;
        context.urb = reinterpret_cast<URB*>(urb.data());
        context.buffer = buffer.data();
        context.slotBytes = static_cast<ULONG>(buffer.size());
        context.packetLengths = lengths;
        context.urb->UrbIsochronousTransfer.NumberOfPackets = 1;
    }
    NTSTATUS complete(ULONG length, USBD_STATUS status = USBD_STATUS_SUCCESS) {
        USBD_ISO_PACKET_DESCRIPTOR& p = context.urb->UrbIsochronousTransfer.IsoPacket[0];
        p.Offset = 0;
        p.Length = length;
        p.Status = status;
        return OnIsoInputCompleted(&context);
    }
    Machine machine;
    DEVEXT ext;
    StreamEngine engine;
    TransferContext context;
    std::vector<uint8_t> urb;
    std::array<uint8_t, 512> buffer{};
    ULONG lengths[1] = {};
};

TEST_F(InputCompletion, APacketOf47FramesAtANominal44FailsAndCountsSlot3) {
    EXPECT_EQ(complete(47 * 8), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(ext.counters[3], 1);
    EXPECT_EQ(ext.counters[0], 0);  // slot 3 adds nothing to the totals
    EXPECT_EQ(engine.completedInputPackets, 0u);
    // 45 frames are in range: the completion goes through and the frames are recorded.
    EXPECT_EQ(complete(45 * 8), STATUS_SUCCESS);
    EXPECT_EQ(engine.completedInputPackets, 1u);
    EXPECT_EQ(engine.inputFrames, 45u);
}

TEST_F(InputCompletion, EmptyInputAndPacketErrorsAreCountedAsTheDeviceDemands) {
    // No bytes at all: the device stopped responding (and 0 frames is out of range too).
    EXPECT_EQ(complete(0), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(engine.notResponding, 1);
    engine.notResponding = 0;

    struct Case {
        USBD_STATUS status;
        LONG slot;  // the slot besides 16 that counts it, or 0
        ULONG errorFlags;
        LONG notResponding;
    } cases[] = {
        {USBD_STATUS_XACT_ERROR, 17, 2, 0},
        {USBD_STATUS_ISO_TD_ERROR, 18, 2, 0},
        {USBD_STATUS_DEV_NOT_RESPONDING, 0, 0, 1},
        {USBD_STATUS_CRC, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        std::memset(ext.counters, 0, sizeof ext.counters);
        ext.errorFlags = 0;
        ext.packetErrors = 0;
        engine.notResponding = 0;
        engine.completedInputPackets = 0;  // each case is the request's turn
        complete(44 * 8, c.status);
        EXPECT_EQ(ext.counters[16], 1);
        EXPECT_EQ(ext.counters[0], 1);
        EXPECT_EQ(ext.packetErrors, 1);
        EXPECT_EQ(ext.counters[19], c.status);
        if (c.slot) {
            EXPECT_EQ(ext.counters[c.slot], 1);
        }
        EXPECT_EQ(ext.errorFlags, c.errorFlags);
        // A failed packet leaves no data: an empty request also means not responding.
        EXPECT_EQ(engine.notResponding, c.notResponding + 1);
    }
}

TEST_F(InputCompletion, HeaderModePacketsCarryTwelveBytesOfFraming) {
    engine.headerMode = true;
    const uint32_t sequence = 0x1234;
    std::memcpy(buffer.data(), &sequence, 4);
    // 44 frames of data inside 12 bytes of framing.
    EXPECT_EQ(complete(44 * 8 + 12), STATUS_SUCCESS);
    EXPECT_EQ(lengths[0], 44u * 8);
    EXPECT_EQ(engine.lastHeaderWord, sequence);
    // A packet error next records that header word in slot 20, not the status endpoint's value.
    engine.statusValue = 0x77;
    engine.completedInputPackets = 0;  // the request's turn again
    complete(44 * 8 + 12, USBD_STATUS_CRC);
    EXPECT_EQ(ext.counters[16], 1);
    EXPECT_EQ(ext.counters[20], 0x1234);
}

TEST_F(InputCompletion, ACompletionLaterThanTwoRequestPeriodsCountsSlot12AndTheExcess) {
    // One USB frame a request: late past 1 x 2000 - 500 = 1500 us since the previous one.
    machine.runFor(10);
    const LONGLONG now = queryMicroseconds();
    engine.lastInputUs = now - 1500;
    complete(44 * 8);
    EXPECT_EQ(ext.counters[12], 0);
    engine.lastInputUs = now - 1503;
    complete(44 * 8);
    EXPECT_EQ(ext.counters[12], 1);
    EXPECT_EQ(ext.counters[13], 3);  // 1503 - 1500 us
    EXPECT_EQ(ext.counters[0], 1);
    EXPECT_EQ(engine.lastInputUs, now);
}

// One output request of 8 packets at high speed (6 frames nominal), 2 channels of 4 bytes.
struct OutputBuild : InputCompletion {
    OutputBuild() {
        engine.outPacketsPerRequest = 8;
        engine.packetsPerFrame = 8;
        engine.packetsPerSecond = 8000;
        engine.nominalFrames = 6;
        engine.rate = 48000;
        engine.outFrameBytes = 8;
        engine.subslot = 4;
        engine.outMaxTransfer = 512;
        engine.outMaxFramesPerPacket = 8;
        urb.assign(GET_ISO_URB_SIZE(8), 0);
        context.urb = reinterpret_cast<URB*>(urb.data());
        context.kind = kKindOutput;
        context.packetLengths = frames;
        context.fromClient = fromClient;
    }
    uint8_t marker(uint32_t frame, uint32_t channel) const { return buffer[frame * 8 + channel * 4 + 2]; }
    ULONG frames[8] = {};
    UCHAR fromClient[8] = {};
};

TEST_F(OutputBuild, FeedbackSizingStopsAtOneFrameAboveNominalAndCarriesTheRest) {
    // Input runs and brought 60 frames: at most 6 + 1 = 7 a packet, 56 now and 4 carried.
    engine.state = kStateRunning;
    engine.inputBytes = 60 * 8;
    engine.inputFrames = 60;
    BuildIsoOutputUrb(&ext, &context);
    const URB_ISOCH_TRANSFER& u = context.urb->UrbIsochronousTransfer;
    ASSERT_EQ(u.NumberOfPackets, 8u);
    for (ULONG k = 0; k < 8; ++k) {
        EXPECT_EQ(u.IsoPacket[k].Length, 7u * 8) << k;
        EXPECT_EQ(u.IsoPacket[k].Offset, k * 7 * 8) << k;
    }
    EXPECT_EQ(u.TransferBufferLength, 56u * 8);
    EXPECT_EQ(engine.carry, 4);
    EXPECT_EQ(engine.outputFramesIssued, 56u);
    EXPECT_EQ(context.frames, 56u);
}

TEST_F(OutputBuild, DopMarkersAlternateFromFrameToFrameAcrossRequests) {
    struct Case {
        ULONG mode;
        uint8_t even, odd;
    } cases[] = {{1, 0x05, 0xFA}, {2, 0x06, 0xF9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        engine.formatMode = c.mode;
        engine.dopPhase = 0;
        engine.state = 0;
        // A correction of one makes the first request 7 + 7 x 6 = 49 frames, an odd count.
        engine.correction = 1;
        buffer.fill(0);
        BuildIsoOutputUrb(&ext, &context);
        ASSERT_EQ(context.frames, 49u);
        for (uint32_t f = 0; f < 49; ++f)
            for (uint32_t ch = 0; ch < 2; ++ch) {
                EXPECT_EQ(buffer[f * 8 + ch * 4], 0x96);
                EXPECT_EQ(buffer[f * 8 + ch * 4 + 1], 0x96);
                EXPECT_EQ(marker(f, ch), f % 2 ? c.odd : c.even) << f;
            }
        // The phase goes on: the next request's first frame carries the odd marker.
        BuildIsoOutputUrb(&ext, &context);
        EXPECT_EQ(marker(0, 0), c.odd);
        EXPECT_EQ(marker(1, 1), c.even);
    }
}

TEST_F(OutputBuild, EveryWriterLeavesTheSilenceOfTheFormatMode) {
    // Two slots a frame (one channel at double rate), two frames: the start's fill, a request
    // built for the bus, the streaming thread's silence while the stream does not run, the
    // recovery's clear and the bulk packer without a client or during a recovery all leave
    // these bytes. DSD over PCM: two DSD bytes of 0x96, the frame's marker, a 4-byte slot's
    // last byte 0.
    struct Case {
        uint32_t mode, subslot;
        std::vector<uint8_t> frames;  // frame 0, then frame 1
    } cases[] = {
        {0, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {0, 4, std::vector<uint8_t>(16, 0)},
        {1, 3, {0x96, 0x96, 0x05, 0x96, 0x96, 0x05, 0x96, 0x96, 0xFA, 0x96, 0x96, 0xFA}},
        {1, 4, {0x96, 0x96, 0x05, 0, 0x96, 0x96, 0x05, 0, 0x96, 0x96, 0xFA, 0, 0x96, 0x96, 0xFA, 0}},
        {2, 3, {0x96, 0x96, 0x06, 0x96, 0x96, 0x06, 0x96, 0x96, 0xF9, 0x96, 0x96, 0xF9}},
        {2, 4, {0x96, 0x96, 0x06, 0, 0x96, 0x96, 0x06, 0, 0x96, 0x96, 0xF9, 0, 0x96, 0x96, 0xF9, 0}},
        {3, 3, std::vector<uint8_t>(12, 0x96)},
        {3, 4, std::vector<uint8_t>(16, 0x96)},
        {256, 3, std::vector<uint8_t>(12, 0x96)},
        {256, 4, std::vector<uint8_t>(16, 0x96)},
    };
    auto first = [&](size_t n) { return std::vector<uint8_t>(buffer.begin(), buffer.begin() + n); };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << ", " << c.subslot << "-byte slots");
        const ULONG frameBytes = 2 * c.subslot;
        const size_t two = 2 * frameBytes;
        engine.formatMode = c.mode;
        engine.subslot = c.subslot;
        engine.outFrameBytes = frameBytes;
        engine.outMaxTransfer = 64 * frameBytes;
        engine.bulk = 0;
        // Start: the request's buffer before its first trip.
        buffer.fill(0x55);
        context.bufferLength = ULONG(two);
        SilenceTransferBuffer(&engine, &context);
        EXPECT_EQ(first(two), c.frames) << "start";
        // A request for the bus, over what an earlier trip left.
        buffer.fill(0x55);
        engine.dopPhase = 0;
        engine.state = 0;
        BuildIsoOutputUrb(&ext, &context);
        ASSERT_GE(context.frames, 2u);
        EXPECT_EQ(first(two), c.frames) << "request";
        // The streaming thread while the stream does not run: the DSD bytes silent, the
        // markers kept.
        const SampleLayout l{c.mode, c.subslot, frameBytes, 4, false, 8};
        WriteSilence(l, buffer.data(), 2);
        EXPECT_EQ(first(two), c.frames) << "stream not running";
        // Recovery: every output request's buffer cleared to silence. A request never built
        // from its start; a built one (here from phase 1, with audio in its sample bytes)
        // keeps the markers of its frames.
        std::vector<uint8_t> odd(c.frames.begin() + frameBytes, c.frames.end());
        odd.insert(odd.end(), c.frames.begin(), c.frames.begin() + frameBytes);
        buffer.fill(0x55);
        ext.engine = &engine;
        engine.pipes[kKindInput] = engine.pipes[kKindOutput] = reinterpret_cast<USBD_PIPE_HANDLE>(1);
        engine.contexts[kKindOutput][0] = &context;
        engine.recoveryPending = 1;  // one is pending already: only the clear
        context.frames = 0;
        EXPECT_EQ(RequestStreamRecovery(&ext, &engine), STATUS_SUCCESS);
        EXPECT_EQ(first(two), c.frames) << "recovery, request not built";
        engine.dopPhase = 1;
        context.bufferLength = engine.outMaxTransfer;  // room for every frame a build gives
        BuildIsoOutputUrb(&ext, &context);
        for (size_t f = 0; f < 2; ++f)
            for (size_t k = 0; k < 2; ++k)
                for (size_t b = 0; b < (c.mode == 1 || c.mode == 2 ? 2 : c.subslot); ++b)
                    buffer[f * frameBytes + k * c.subslot + b] = 0x55;  // the client's audio
        EXPECT_EQ(RequestStreamRecovery(&ext, &engine), STATUS_SUCCESS);
        EXPECT_EQ(first(two), odd) << "recovery, request built";
        // Bulk: blocks of two frames, no client, then a recovery pending with frames from an
        // odd position: the markers follow the position.
        engine.bulk = 1;
        engine.blockBytes = ULONG(two);
        engine.framesPerBlock = 2;
        engine.outStride = frameBytes;
        for (const LONG pending : {0, 1}) {
            engine.recoveryPending = pending;
            buffer.fill(0x55);
            FillBulkOutputPacket(&ext, buffer.data(), 0, 2);
            EXPECT_EQ(first(two), c.frames) << "bulk, recovery pending " << pending;
        }
        buffer.fill(0x55);
        FillBulkOutputPacket(&ext, buffer.data(), 1, 2);
        EXPECT_EQ(first(two), odd) << "bulk from an odd position";
        EXPECT_EQ(buffer[two], 0x55);
        engine.contexts[kKindOutput][0] = nullptr;
        ext.engine = nullptr;
        engine.recoveryPending = 0;
    }
}

TEST_F(InputCompletion, FeedbackValuesAreFixedPointFramesScaledByTheInterval) {
    // Exponent 4: each value counts for 2^3 packets. 0x60001 is 6 + 1/65536 frames a packet:
    // 0x60001 << 3 = 0x300008, 48 frames and 8/65536 kept in the fraction.
    engine.feedbackExponent = 4;
    context.kind = kKindFeedback;
    auto feed = [&](uint32_t value) {
        std::memcpy(buffer.data(), &value, 4);
        USBD_ISO_PACKET_DESCRIPTOR& p = context.urb->UrbIsochronousTransfer.IsoPacket[0];
        p.Offset = 0;
        p.Length = 4;
        p.Status = USBD_STATUS_SUCCESS;
        return OnFeedbackCompleted(&context);
    };
    // Counting starts with a non-zero first value.
    EXPECT_EQ(feed(0), STATUS_SUCCESS);
    EXPECT_FALSE(engine.feedbackStarted);
    EXPECT_EQ(engine.feedbackFramesTotal, 0u);
    context.promisedFrames = 50;
    EXPECT_EQ(feed(0x60001), STATUS_SUCCESS);
    EXPECT_EQ(engine.lastFeedback, 48u);
    EXPECT_EQ(engine.feedbackFraction, 8u);
    EXPECT_EQ(engine.carry, -2);  // 48 came of the 50 promised
    // The fraction adds up: 8 + 0x300008 = 0x300010, 48 again.
    EXPECT_EQ(feed(0x60001), STATUS_SUCCESS);
    EXPECT_EQ(engine.feedbackFramesTotal, 96u);
    EXPECT_EQ(engine.feedbackFraction, 16u);
}

TEST_F(InputCompletion, FeedbackCountingStartsWithAValueInPacketZeroOnly) {
    // A request of two feedback packets (exponent 1: each value counts for one packet).
    urb.assign(GET_ISO_URB_SIZE(2), 0);
    context.urb = reinterpret_cast<URB*>(urb.data());
    context.urb->UrbIsochronousTransfer.NumberOfPackets = 2;
    context.kind = kKindFeedback;
    engine.feedbackExponent = 1;
    auto feed = [&](uint32_t first, uint32_t second) {
        std::memcpy(buffer.data(), &first, 4);
        std::memcpy(buffer.data() + 4, &second, 4);
        for (ULONG k = 0; k < 2; ++k) {
            USBD_ISO_PACKET_DESCRIPTOR& p = context.urb->UrbIsochronousTransfer.IsoPacket[k];
            p.Offset = 4 * k;
            p.Length = 4;
            p.Status = USBD_STATUS_SUCCESS;
        }
        return OnFeedbackCompleted(&context);
    };
    // {0, 6 frames}: packet 0 is empty, nothing counts yet.
    EXPECT_EQ(feed(0, 0x60000), STATUS_SUCCESS);
    EXPECT_FALSE(engine.feedbackStarted);
    EXPECT_EQ(engine.feedbackFramesTotal, 0u);
    // {6, 6}: counting starts, 12 frames.
    EXPECT_EQ(feed(0x60000, 0x60000), STATUS_SUCCESS);
    EXPECT_EQ(engine.feedbackFramesTotal, 12u);
    EXPECT_EQ(engine.lastFeedback, 12u);
    // Once started every value counts, a zero first one too.
    EXPECT_EQ(feed(0, 0x60000), STATUS_SUCCESS);
    EXPECT_EQ(engine.feedbackFramesTotal, 18u);
}

TEST_F(InputCompletion, ALateFeedbackCompletionCountsTheTotalsAndTheFlagButNoSlot) {
    // One frame a request: a completion more than 2000 - 500 us after the previous is late.
    zkusb::ZKUSB_STATUS_BLOCK block{};
    ext.lowLatencyClient = reinterpret_cast<LowLatencyClient*>(&block);
    ext.clientStatusBlock = &block;
    context.kind = kKindFeedback;
    USBD_ISO_PACKET_DESCRIPTOR& p = context.urb->UrbIsochronousTransfer.IsoPacket[0];
    p.Length = 4;
    p.Status = USBD_STATUS_SUCCESS;
    machine.runFor(10);
    const LONGLONG now = queryMicroseconds();
    engine.lastFeedbackUs = now - 1503;
    ASSERT_EQ(OnFeedbackCompleted(&context), STATUS_SUCCESS);
    EXPECT_EQ(ext.totalErrors, 1);
    EXPECT_EQ(ext.counters[0], 1);
    EXPECT_EQ(ext.counters[12], 0);
    EXPECT_EQ(ext.counters[13], 0);
    EXPECT_EQ(block.Flags, zkusb::kFlagOverload);
    EXPECT_EQ(engine.lastFeedbackUs, now);
    // The same gap on an input completion has slot 12 and the excess in slot 13.
    context.kind = kKindInput;
    engine.lastInputUs = now - 1503;
    EXPECT_EQ(complete(44 * 8), STATUS_SUCCESS);
    EXPECT_EQ(ext.counters[12], 1);
    EXPECT_EQ(ext.counters[13], 3);
    ext.lowLatencyClient = nullptr;
    ext.clientStatusBlock = nullptr;
}

}  // namespace
}  // namespace xh::driver
