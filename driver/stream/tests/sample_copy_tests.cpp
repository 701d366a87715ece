// The streaming thread's sample copies between packets and client rings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "driver/control/zkusb.h"
#include "driver/stream/sample_copy.h"
#include "sample_copy_loop_sets.h"
#include "sample_copy_loops.h"
#include "sample_copy_reference.h"
#include "xhkernel/ke.h"
#include "xhkernel/machine.h"
#include "xhkernel/status.h"

namespace xh::driver {
namespace {

using copy_tests::KeepLoops;
using copy_tests::kLoopSets;
using copy_tests::Scratch;


TEST(SampleCopy, EveryFormatModeMatchesTheSampleBySampleCopy) {
    struct Case {
        const char* name;
        uint32_t mode, subslot, width;
        bool deviceFormat, dopInOrder;
        uint32_t extraFrameBytes;  // bytes of a frame behind its last whole slot
    } cases[] = {
        {"pcm 32", 0, 4, 4, false, false, 0},
        {"pcm 32 device format", 0, 4, 4, true, false, 0},
        {"pcm 24 in 32", 0, 3, 4, false, false, 0},
        {"pcm 16 in 32", 0, 2, 4, false, false, 0},
        {"pcm 24 device format", 0, 3, 3, true, false, 0},
        {"pcm 16 device format", 0, 2, 2, true, false, 0},
        {"pcm 32 of an 8-byte slot", 0, 8, 4, false, false, 0},
        {"pcm 32 with a frame tail", 0, 4, 4, true, false, 3},
        {"dsd over pcm", 1, 4, 2, false, false, 0},
        {"dsd over pcm in order", 1, 4, 2, false, true, 0},
        {"dsd over pcm in 4-byte client samples", 1, 4, 4, false, false, 0},
        {"dsd over pcm with a frame tail", 1, 4, 2, false, false, 2},
        {"dsd over pcm double rate", 2, 4, 4, false, false, 0},
        {"dsd over pcm double rate in order", 2, 4, 4, false, true, 0},
        {"dsd over pcm double rate with a frame tail", 2, 4, 4, false, false, 5},
        {"native dsd", 3, 4, 4, false, false, 0},
        {"native dsd in 3-byte slots", 3, 3, 4, false, false, 0},
        {"dsd interface", 256, 4, 4, false, false, 0},
        {"dsd interface with a frame tail", 256, 4, 4, false, false, 1},
    };
    std::mt19937 random(1234);
    auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(random); };
    const KeepLoops keep;
    for (const SampleCopyLoops loops : kLoopSets)
    for (const Case& c : cases) {
        UseSampleCopyLoops(loops);
        SCOPED_TRACE(copy_tests::LoopSetName(loops));
        SCOPED_TRACE(c.name);
        for (int trial = 0; trial < 300; ++trial) {
            const uint32_t slotsPerChannel = c.mode == 2 ? 2 : 1;
            const uint32_t deviceChannels = pick(1, 10);
            SampleLayout l{c.mode, c.subslot, deviceChannels * slotsPerChannel * c.subslot + c.extraFrameBytes,
                           c.width, c.deviceFormat, pick(1, 40)};
            l.dopInOrder = c.dopInOrder;
            const uint32_t frames = pick(1, 70);
            // Client channels: mostly the device's in order (so whole groups form), else shuffled;
            // now and then a device channel past the frame. Positions the same for all channels
            // or, as with per-channel delays, each its own; large ones reach far past the ring.
            const uint32_t count = pick(1, 12);
            std::vector<uint32_t> devices(count);
            const uint32_t first = pick(0, 2);
            for (uint32_t i = 0; i < count; ++i) devices[i] = first + i;
            if (pick(0, 3) == 0) std::shuffle(devices.begin(), devices.end(), random);
            if (pick(0, 3) == 0) devices[pick(0, count - 1)] = pick(0, 14);
            const bool samePosition = pick(0, 1) == 0;
            const uint64_t base = pick(0, 1) ? pick(0, 3 * l.ringFrames) : (uint64_t(1) << 40) + pick(0, 999);
            const size_t ringBytes = size_t(l.ringFrames) * l.width + 4;  // a guard behind each ring
            std::vector<uint8_t> packet(size_t(frames) * l.frameBytes + 8);
            for (uint8_t& b : packet) b = static_cast<uint8_t>(random());
            std::vector<std::vector<uint8_t>> rings(count, std::vector<uint8_t>(ringBytes));
            for (auto& r : rings)
                for (uint8_t& b : r) b = static_cast<uint8_t>(random());
            std::vector<RingChannel> list(count);
            for (uint32_t i = 0; i < count; ++i)
                list[i] = {devices[i], rings[i].data(), samePosition ? base : base + pick(0, 2 * l.ringFrames)};

            // Input: every ring as the reference writes it, one channel after the other.
            std::vector<std::vector<uint8_t>> expected = rings, got = rings, single = rings;
            for (uint32_t i = 0; i < count; ++i) {
                reference::inputToRing(l, packet.data(), frames, devices[i], expected[i].data(), list[i].position);
                CopyInputToRing(l, packet.data(), frames, devices[i], single[i].data(), list[i].position);
            }
            std::vector<RingChannel> to = list;
            for (uint32_t i = 0; i < count; ++i) to[i].ring = got[i].data();
            CopyInputToRings(l, packet.data(), frames, to.data(), count, Scratch());
            ASSERT_EQ(got, expected) << "input, trial " << trial;
            ASSERT_EQ(single, expected) << "input one channel a call, trial " << trial;

            // Output: the packet as the reference fills it.
            std::vector<uint8_t> want = packet, out = packet, one = packet;
            for (uint32_t i = 0; i < count; ++i) {
                reference::ringToOutput(l, want.data(), frames, devices[i], rings[i].data(), list[i].position);
                CopyRingToOutput(l, one.data(), frames, devices[i], rings[i].data(), list[i].position);
            }
            CopyRingsToOutput(l, out.data(), frames, list.data(), count, Scratch());
            ASSERT_EQ(out, want) << "output, trial " << trial;
            ASSERT_EQ(one, want) << "output one channel a call, trial " << trial;

            // The same frames as a run of packets, back to back or apart (as input slots are),
            // against the reference copying packet after packet.
            std::vector<uint32_t> sizes;
            for (uint32_t left = frames; left;) {
                const uint32_t n = std::min(left, pick(0, 2) ? pick(1, 8) : pick(1, 30));
                sizes.push_back(n);
                left -= n;
            }
            const bool apart = pick(0, 1) == 1;
            // The run ends with its buffer, so that a load or store past it is seen under
            // AddressSanitizer.
            std::vector<size_t> starts;
            size_t runBytes = 0;
            for (uint32_t n : sizes) {
                runBytes += starts.empty() || !apart ? 0 : pick(1, 7);
                starts.push_back(runBytes);
                runBytes += size_t(n) * l.frameBytes;
            }
            std::vector<uint8_t> runBuffer(runBytes);
            for (uint8_t& b : runBuffer) b = static_cast<uint8_t>(random());
            std::vector<PacketSpan> spans;
            for (size_t k = 0, from = 0; k < sizes.size(); ++k) {
                std::copy_n(packet.begin() + from, size_t(sizes[k]) * l.frameBytes, runBuffer.begin() + starts[k]);
                spans.push_back({runBuffer.data() + starts[k], sizes[k]});
                from += size_t(sizes[k]) * l.frameBytes;
            }
            std::vector<std::vector<uint8_t>> runExpected = rings, runGot = rings;
            std::vector<uint8_t> runWant = runBuffer, runOut = runBuffer;
            for (uint32_t i = 0; i < count; ++i)
                for (uint64_t done = 0; const PacketSpan& sp : spans) {
                    reference::inputToRing(l, sp.data, sp.frames, devices[i], runExpected[i].data(),
                                           list[i].position + done);
                    reference::ringToOutput(l, runWant.data() + (sp.data - runBuffer.data()), sp.frames, devices[i],
                                            rings[i].data(), list[i].position + done);
                    done += sp.frames;
                }
            for (uint32_t i = 0; i < count; ++i) to[i].ring = runGot[i].data();
            CopyInputToRings(l, spans.data(), uint32_t(spans.size()), to.data(), count, Scratch());
            ASSERT_EQ(runGot, runExpected) << "input run of " << spans.size() << ", trial " << trial;
            std::vector<PacketSpan> outSpans = spans;
            for (PacketSpan& sp : outSpans) sp.data = runOut.data() + (sp.data - runBuffer.data());
            CopyRingsToOutput(l, outSpans.data(), uint32_t(outSpans.size()), list.data(), count, Scratch());
            ASSERT_EQ(runOut, runWant) << "output run of " << spans.size() << ", trial " << trial;
        }
    }
}

// A run of packets (`frames` of each, at `starts` in `buffer`) into `count` rings from
// `position` on and back, channel c on device `device(c)`, against the sample-by-sample copy;
// the rings start filled from `ringSeed`.
template <class Device>
void expectRunMatchesTheReference(const SampleLayout& l, const std::vector<uint8_t>& buffer,
                                  const std::vector<size_t>& starts, const std::vector<uint32_t>& frames,
                                  uint32_t count, Device device, uint64_t position, uint32_t ringSeed) {
    std::vector<uint8_t> packets = buffer, expected = buffer, out = buffer;
    std::vector<PacketSpan> spans;
    for (size_t k = 0; k < starts.size(); ++k) spans.push_back({packets.data() + starts[k], frames[k]});
    std::vector<std::vector<uint8_t>> rings(count, std::vector<uint8_t>(size_t(l.ringFrames) * l.width));
    for (uint32_t c = 0; c < count; ++c)
        for (size_t i = 0; i < rings[c].size(); ++i) rings[c][i] = uint8_t(i * 3 + c * ringSeed + 1);
    std::vector<std::vector<uint8_t>> want = rings, got = rings;
    std::vector<RingChannel> in(count), from(count);
    for (uint32_t c = 0; c < count; ++c) {
        in[c] = {device(c), got[c].data(), position};
        from[c] = {device(c), rings[c].data(), position};
        uint64_t at = position;
        for (size_t k = 0; k < spans.size(); at += spans[k].frames, ++k) {
            reference::inputToRing(l, spans[k].data, spans[k].frames, device(c), want[c].data(), at);
            reference::ringToOutput(l, expected.data() + starts[k], spans[k].frames, device(c), rings[c].data(), at);
        }
    }
    CopyInputToRings(l, spans.data(), uint32_t(spans.size()), in.data(), count, Scratch());
    ASSERT_EQ(got, want) << "input";
    for (size_t k = 0; k < spans.size(); ++k) spans[k].data = out.data() + starts[k];
    CopyRingsToOutput(l, spans.data(), uint32_t(spans.size()), from.data(), count, Scratch());
    ASSERT_EQ(out, expected) << "output";
}

TEST(SampleCopy, EveryChannelCountMatchesTheSampleBySampleCopyInEveryLoopSet) {
    // The channel counts a client opens, with their device channels side by side in the frame,
    // apart (every other slot), or in two halves with a slot between; a run of packets from
    // seven frames before the ring's end, so that the end falls inside it: packets of a 192 kHz
    // request (24 frames, back to back as output packets lie, and apart as input packets sit),
    // of a 96 kHz one (12 frames, apart) and of a 44.1 kHz one (5 and 6 frames, apart).
    struct Form {
        const char* name;
        uint32_t mode, subslot, width;
        bool deviceFormat, dopInOrder;
    } forms[] = {
        {"pcm 32", 0, 4, 4, true, false},          {"pcm 24 in 32", 0, 3, 4, false, false},
        {"pcm 16 in 32", 0, 2, 4, false, false},   {"pcm 24 device format", 0, 3, 3, true, false},
        {"dsd over pcm", 1, 4, 2, false, false},   {"dsd over pcm in order", 1, 4, 2, false, true},
        {"dsd over pcm in 3-byte slots", 1, 3, 2, false, false}, {"dsd over pcm double rate in 3-byte slots", 2, 3, 4, false, false},
        {"dsd over pcm double rate", 2, 4, 4, false, false}, {"native dsd", 3, 4, 4, false, false},
        {"dsd interface", 256, 4, 4, false, false},
    };
    enum class Place { SideBySide, Apart, Halves };
    struct Shape {
        const char* name;
        std::vector<uint32_t> packets;
        uint32_t gap;  // bytes between packets
    } shapes[] = {{"192 kHz", {24, 24, 24, 24, 24}, 0},
                  {"192 kHz apart", {24, 24, 24, 24, 24}, 8},
                  {"96 kHz apart", {12, 12, 12, 12, 12, 12}, 8},
                  {"44.1 kHz", {5, 6, 5, 6, 5, 6, 5, 6}, 8}};
    constexpr uint32_t kRingFrames = 64;
    const KeepLoops keep;
    for (const SampleCopyLoops loops : kLoopSets) {
        UseSampleCopyLoops(loops);
        SCOPED_TRACE(copy_tests::LoopSetName(loops));
        for (const Form& form : forms)
            for (const uint32_t count : {1u, 2u, 4u, 6u, 8u, 12u, 16u, 32u})
                for (const Place place : {Place::SideBySide, Place::Apart, Place::Halves})
                    for (const Shape& shape : shapes) {
                        SCOPED_TRACE(::testing::Message() << form.name << ", " << count << " channels "
                                                          << (place == Place::SideBySide ? "side by side"
                                                              : place == Place::Apart    ? "apart"
                                                                                         : "in halves")
                                                          << ", " << shape.name);
                        auto device = [&](uint32_t k) {
                            return place == Place::Apart ? 2 * k : place == Place::Halves && k >= count / 2 ? k + 1 : k;
                        };
                        const uint32_t deviceChannels = device(count - 1) + 1;
                        SampleLayout l{form.mode, form.subslot,
                                       deviceChannels * form.subslot * (form.mode == 2 ? 2 : 1), form.width,
                                       form.deviceFormat, kRingFrames};
                        l.dopInOrder = form.dopInOrder;
                        std::vector<size_t> starts;
                        size_t bytes = 0;
                        for (uint32_t n : shape.packets) {
                            starts.push_back(bytes);
                            bytes += size_t(n) * l.frameBytes + shape.gap;
                        }
                        std::vector<uint8_t> buffer(bytes);
                        for (size_t i = 0; i < bytes; ++i) buffer[i] = uint8_t(i * 13 + 5);
                        expectRunMatchesTheReference(l, buffer, starts, shape.packets, count, device,
                                                     5 * kRingFrames - 7, 29);
                        if (::testing::Test::HasFatalFailure()) return;
                    }
    }
}

TEST(SampleCopy, LongRunsOfGroupedChannelsStayInsideTheirPacket) {
    // 24-bit samples in 32-bit client samples and DSD over PCM, groups of four channels (and
    // eight side by side; two and four at double rate) at the end of the frame or short of it,
    // devices of two 24- or 16-bit channels, and a run long enough for the widest loops, in packets that end with their buffer: no load or store past the packet
    // (seen under AddressSanitizer) or into a slot not listed, the same bytes as the
    // sample-by-sample copy. `gap`: channels left out between the first four and the rest.
    struct Case {
        const char* name;
        uint32_t mode, subslot, width, deviceChannels, first, count;
        bool dopInOrder;
        uint32_t gap = 0;
    } cases[] = {
        {"24-bit, one group filling the frame", 0, 3, 4, 4, 0, 4, false},
        {"24-bit, a group at the frame's end", 0, 3, 4, 8, 0, 8, false},
        {"24-bit, a group one slot into the frame", 0, 3, 4, 5, 1, 4, false},
        {"24-bit, eight channels one slot into the frame", 0, 3, 4, 9, 1, 8, false},
        {"24-bit, eight channels before one not listed", 0, 3, 4, 9, 0, 8, false},
        {"dsd over pcm, eight channels filling the frame", 1, 4, 2, 8, 0, 8, false},
        {"dsd over pcm in order, eight channels filling the frame", 1, 4, 2, 8, 0, 8, true},
        {"dsd over pcm, eight channels one slot into the frame", 1, 4, 2, 9, 1, 8, false},
        {"dsd over pcm, twelve channels", 1, 4, 2, 12, 0, 12, false},
        {"24-bit, two groups with a channel between", 0, 3, 4, 9, 0, 8, false, 1},
        {"dsd over pcm, two groups with a channel between", 1, 4, 2, 9, 0, 8, false, 1},
        {"dsd over pcm, two groups four channels apart", 1, 4, 2, 12, 0, 8, false, 4},
        {"dsd over pcm double rate, four channels filling the frame", 2, 4, 4, 4, 0, 4, false},
        {"dsd over pcm double rate, eight channels one slot into the frame", 2, 4, 4, 9, 1, 8, false},
        {"dsd over pcm double rate, four channels before one not listed", 2, 4, 4, 5, 0, 4, false},
        {"24-bit, a group at the frame's start before one not listed", 0, 3, 4, 5, 0, 4, false},
        {"24-bit, a device of two channels", 0, 3, 4, 2, 0, 2, false},
        {"16-bit, a device of two channels", 0, 2, 4, 2, 0, 2, false},
    };
    const KeepLoops keep;
    // Long enough for the widest loops with two channels.
    constexpr uint32_t kFrames = 128;
    for (const SampleCopyLoops loops : kLoopSets)
        for (const Case& c : cases) {
            UseSampleCopyLoops(loops);
            SCOPED_TRACE(copy_tests::LoopSetName(loops));
            SCOPED_TRACE(c.name);
            SampleLayout l{c.mode, c.subslot, c.subslot * c.deviceChannels * (c.mode == 2 ? 2 : 1), c.width, false, kFrames};
            l.dopInOrder = c.dopInOrder;
            std::vector<uint8_t> packet(size_t(kFrames) * l.frameBytes);
            for (size_t i = 0; i < packet.size(); ++i) packet[i] = uint8_t(i * 7 + 1);
            std::vector<std::vector<uint8_t>> rings(c.count, std::vector<uint8_t>(kFrames * c.width));
            for (uint32_t k = 0; k < c.count; ++k)
                for (size_t i = 0; i < rings[k].size(); ++i) rings[k][i] = uint8_t(i * 5 + k);
            auto device = [&](uint32_t k) { return c.first + k + (k >= 4 ? c.gap : 0); };
            std::vector<RingChannel> list(c.count);
            for (uint32_t k = 0; k < c.count; ++k) list[k] = {device(k), rings[k].data(), 0};

            std::vector<std::vector<uint8_t>> got = rings, want = rings;
            for (uint32_t k = 0; k < c.count; ++k) {
                list[k].ring = got[k].data();
                reference::inputToRing(l, packet.data(), kFrames, device(k), want[k].data(), 0);
            }
            CopyInputToRings(l, packet.data(), kFrames, list.data(), c.count, Scratch());
            EXPECT_EQ(got, want);

            std::vector<uint8_t> out = packet, expected = packet;
            for (uint32_t k = 0; k < c.count; ++k) {
                list[k].ring = rings[k].data();
                reference::ringToOutput(l, expected.data(), kFrames, device(k), rings[k].data(), 0);
            }
            CopyRingsToOutput(l, out.data(), kFrames, list.data(), c.count, Scratch());
            EXPECT_EQ(out, expected);
        }
}

TEST(SampleCopy, RunsOfOneOrTwoChannelsThatFillTheFrameMatchTheSampleBySampleCopy) {
    // One channel or two that fill the frame, in a run long enough for the 256-bit loops and
    // not a whole number of their blocks, with the ring's end inside it: one packet, and
    // packets of 44.1 kHz apart (joined before the loops). Then shorter requests that take
    // those loops where they are of two channels, or of one of 24-bit PCM or DSD over PCM at
    // double rate: 1 ms of 96 kHz packets apart, and of 192 kHz ones (joined where they are
    // of PCM).
    struct Form {
        const char* name;
        uint32_t mode, subslot, width;
        bool dopInOrder;
    } forms[] = {{"pcm 32", 0, 4, 4, false},        {"pcm 24 in 32", 0, 3, 4, false},
                 {"pcm 16 in 32", 0, 2, 4, false},  {"dsd over pcm", 1, 4, 2, false},
                 {"dsd over pcm in order", 1, 4, 2, true}, {"dsd over pcm double rate", 2, 4, 4, false},
                 {"dsd over pcm double rate in order", 2, 4, 4, true}, {"native dsd", 3, 4, 4, false}};
    constexpr uint32_t kFrames = 283, kRingFrames = 256;
    const std::vector<std::vector<uint32_t>> shapes = {{kFrames}, {5, 6, 5, 6, 5, 6, 5, 6, 5, 6, 5, 6, 5, 6, 5, 6, 5,
                                                                   6, 5, 6, 5, 6, 5, 6, 5, 6, 5, 6, 5, 6, 5, 6, 5, 6,
                                                                   5, 6, 85},
                                                       std::vector<uint32_t>(8, 12), std::vector<uint32_t>(8, 24)};
    const KeepLoops keep;
    for (const SampleCopyLoops loops : kLoopSets)
        for (const Form& form : forms)
            for (const uint32_t count : {1u, 2u})
                for (const std::vector<uint32_t>& shape : shapes) {
                    UseSampleCopyLoops(loops);
                    SCOPED_TRACE(::testing::Message() << copy_tests::LoopSetName(loops) << ", " << form.name << ", "
                                                      << count << " channels, " << shape.size() << " packets");
                    SampleLayout l{form.mode, form.subslot, count * form.subslot * (form.mode == 2 ? 2 : 1), form.width,
                                   false, kRingFrames};
                    l.dopInOrder = form.dopInOrder;
                    // Packets one frame apart, as input slots are, or the one packet.
                    std::vector<size_t> starts;
                    size_t bytes = 0;
                    for (uint32_t n : shape) {
                        starts.push_back(bytes);
                        bytes += size_t(n) * l.frameBytes + (shape.size() > 1 ? l.frameBytes : 0);
                    }
                    std::vector<uint8_t> buffer(bytes);
                    for (size_t i = 0; i < bytes; ++i) buffer[i] = uint8_t(i * 13 + 7);
                    expectRunMatchesTheReference(l, buffer, starts, shape, count, [](uint32_t c) { return c; },
                                                 2 * kRingFrames - 77, 41);
                    if (::testing::Test::HasFatalFailure()) return;
                }
}

TEST(SampleCopy, LongRunsRestoreTheExtendedStateTheySave) {
    // A copy long enough for the 256-bit loops, inside a save of the caller's own: the
    // caller's restore finds its save the thread's last again, with nothing reported.
    km::Machine machine;
    std::vector<std::string> diagnostics;
    machine.setDiagnosticHook([&](const km::Diagnostic& d) { diagnostics.push_back(d.message); });
    const KeepLoops keep;
    const SampleLayout l{0, 4, 32, 4, true, 128};
    std::vector<uint8_t> packet(64 * l.frameBytes, 1);
    std::vector<std::vector<uint8_t>> rings(8, std::vector<uint8_t>(128 * 4, 2));
    std::vector<RingChannel> list(8);
    for (uint32_t k = 0; k < 8; ++k) list[k] = {k, rings[k].data(), 0};
    km::XSTATE_SAVE outer;
    ASSERT_EQ(km::KeSaveExtendedProcessorState(km::XSTATE_MASK_AVX, &outer), km::STATUS_SUCCESS);
    CopyInputToRings(l, packet.data(), 64, list.data(), 8, Scratch());
    CopyRingsToOutput(l, packet.data(), 64, list.data(), 8, Scratch());
    km::KeRestoreExtendedProcessorState(&outer);
    EXPECT_TRUE(diagnostics.empty()) << diagnostics.front();
    EXPECT_EQ(rings[3][0], 1);
}

TEST(SampleCopy, APositionAtTheLastOf64BitsLandsAtItsRingFrame) {
    // 2^64 - 1 frames: ring frame 3 of a ring of 6 (2^64 is 4 modulo 6), 1 of a ring of 7
    // (2^64 = 2 x 8^21, and 8 is 1 modulo 7). Two frames of PCM 32 from there, one channel
    // and a group of four, both ways; one channel's input also as two packets apart.
    const KeepLoops keep;
    for (const SampleCopyLoops loops : kLoopSets)
        for (const uint32_t ringFrames : {6u, 7u})
            for (const uint32_t count : {1u, 4u}) {
                UseSampleCopyLoops(loops);
                SCOPED_TRACE(::testing::Message() << copy_tests::LoopSetName(loops) << ", ring of " << ringFrames
                                                  << ", " << count << " channels");
                const uint32_t at = ringFrames == 6 ? 3 : 1;
                const SampleLayout l{0, 4, 4 * count, 4, true, ringFrames};
                std::vector<uint8_t> packet(2 * l.frameBytes);
                for (size_t i = 0; i < packet.size(); ++i) packet[i] = uint8_t(i + 1);
                std::vector<std::vector<uint8_t>> rings(count, std::vector<uint8_t>(ringFrames * 4, 0xEE));
                std::vector<RingChannel> list(count);
                for (uint32_t c = 0; c < count; ++c) list[c] = {c, rings[c].data(), ~uint64_t(0)};
                std::vector<uint8_t> want(ringFrames * 4, 0xEE);
                CopyInputToRings(l, packet.data(), 2, list.data(), count, Scratch());
                for (uint32_t c = 0; c < count; ++c) {
                    for (uint32_t f = 0; f < 2; ++f)
                        for (uint32_t b = 0; b < 4; ++b) want[(at + f) * 4 + b] = uint8_t(f * l.frameBytes + c * 4 + b + 1);
                    EXPECT_EQ(rings[c], want) << "input, channel " << c;
                }
                if (count == 1) {
                    std::vector<uint8_t> first(packet.begin(), packet.begin() + 4), second(packet.begin() + 4, packet.end());
                    const PacketSpan apart[] = {{first.data(), 1}, {second.data(), 1}};
                    std::vector<uint8_t> ring(ringFrames * 4, 0xEE);
                    list[0].ring = ring.data();
                    CopyInputToRings(l, apart, 2, list.data(), 1, Scratch());
                    EXPECT_EQ(ring, want) << "input, two packets apart";
                    list[0].ring = rings[0].data();
                }
                std::vector<uint8_t> out(packet.size(), 0);
                CopyRingsToOutput(l, out.data(), 2, list.data(), count, Scratch());
                EXPECT_EQ(out, packet) << "output";
            }
}

TEST(SampleCopy, TheLastDeviceNumberBeforeChannelsFromZeroIsLeftOut) {
    // Device channels 2^32 - 1, 0, 1 and 2: counted on in 32 bits they look like a row in
    // order, but the first lies past every frame. It is left out (its ring untouched, its
    // packet slot never written); channels 0..2 of a three-channel PCM 32 device move.
    const KeepLoops keep;
    for (const SampleCopyLoops loops : kLoopSets)
        for (const uint32_t count : {2u, 4u}) {
            UseSampleCopyLoops(loops);
            SCOPED_TRACE(::testing::Message() << copy_tests::LoopSetName(loops) << ", " << count << " channels");
            const SampleLayout l{0, 4, 12, 4, true, 8};
            std::vector<uint8_t> packet(4 * l.frameBytes);
            for (size_t i = 0; i < packet.size(); ++i) packet[i] = uint8_t(i + 1);
            std::vector<std::vector<uint8_t>> rings(count, std::vector<uint8_t>(8 * 4, 0xEE));
            std::vector<RingChannel> list(count);
            for (uint32_t c = 0; c < count; ++c) list[c] = {c - 1, rings[c].data(), 0};
            CopyInputToRings(l, packet.data(), 4, list.data(), count, Scratch());
            EXPECT_EQ(rings[0], std::vector<uint8_t>(8 * 4, 0xEE));
            for (uint32_t c = 1; c < count; ++c) {
                std::vector<uint8_t> want(8 * 4, 0xEE);
                for (uint32_t f = 0; f < 4; ++f)
                    for (uint32_t b = 0; b < 4; ++b) want[f * 4 + b] = uint8_t(f * 12 + (c - 1) * 4 + b + 1);
                EXPECT_EQ(rings[c], want) << "input, device channel " << c - 1;
            }
            std::vector<uint8_t> out(packet.size(), 0);
            CopyRingsToOutput(l, out.data(), 4, list.data(), count, Scratch());
            std::vector<uint8_t> want(packet.size(), 0);
            for (uint32_t f = 0; f < 4; ++f)
                for (uint32_t b = 0; b < 4 * (count - 1); ++b) want[f * 12 + b] = packet[f * 12 + b];
            EXPECT_EQ(out, want) << "output";
        }
}

TEST(SampleCopy, DsdSamplesWiderThanTheirSlotsStayInsideTheFrame) {
    // Two channels in 3-byte slots, one 6-byte frame and a guard byte behind it. A 4-byte DSD
    // sample of channel 1 would cover bytes 3..6, the last one past the frame: channel 1 is
    // left out, channel 0 (bytes 0..3) still goes.
    for (const uint32_t mode : {3u, 256u}) {
        SCOPED_TRACE(mode);
        const SampleLayout l{mode, 3, 6, 4, false, 2};
        const std::vector<uint8_t> ring = {1, 2, 3, 4, 5, 6, 7, 8};
        std::vector<uint8_t> packet(7, 0xEE);
        CopyRingToOutput(l, packet.data(), 1, 1, ring.data(), 0);
        EXPECT_EQ(packet, std::vector<uint8_t>(7, 0xEE));
        CopyRingToOutput(l, packet.data(), 1, 0, ring.data(), 1);
        EXPECT_EQ(packet, (std::vector<uint8_t>{5, 6, 7, 8, 0xEE, 0xEE, 0xEE}));
        std::vector<uint8_t> in(8, 0x55);
        CopyInputToRing(l, packet.data(), 1, 1, in.data(), 0);
        EXPECT_EQ(in, std::vector<uint8_t>(8, 0x55));
    }
    // DSD over PCM at double rate in 2-byte slots: channel 0 covers slot 0 and bytes 0, 1 of
    // slot 1 (bytes 0..3), channel 1 would reach byte 7 of a 6-byte frame.
    const SampleLayout dop{2, 2, 6, 4, false, 2};
    const std::vector<uint8_t> ring = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> packet(8, 0xEE);
    CopyRingToOutput(dop, packet.data(), 1, 1, ring.data(), 0);
    EXPECT_EQ(packet, std::vector<uint8_t>(8, 0xEE));
    CopyRingToOutput(dop, packet.data(), 1, 0, ring.data(), 0);
    EXPECT_EQ(packet, (std::vector<uint8_t>{2, 1, 4, 3, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST(SampleCopy, DsdSilenceInOneByteSlotsStaysInItsSlots) {
    // Three channels of 1-byte slots (two slots a channel at double rate), two frames and a
    // guard byte behind them. A slot holds one of the two silence bytes; the next slot, the
    // next frame and the guard keep theirs.
    struct Case {
        const char* name;
        uint32_t mode;
        std::vector<uint8_t> whole;    // WriteSilence
        std::vector<uint8_t> channel;  // SilenceChannel of device channel 1
    } cases[] = {
        {"dsd over pcm", 1, {0x96, 0x96, 0x96, 0x96, 0x96, 0x96, 0xEE}, {0xEE, 0x96, 0xEE, 0xEE, 0x96, 0xEE, 0xEE}},
        {"dsd over pcm double rate", 2,
         {0x96, 0x96, 0x96, 0x96, 0x96, 0x96, 0x96, 0x96, 0x96, 0x96, 0x96, 0x96, 0xEE},
         {0xEE, 0xEE, 0x96, 0x96, 0xEE, 0xEE, 0xEE, 0xEE, 0x96, 0x96, 0xEE, 0xEE, 0xEE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t frameBytes = 3 * (c.mode == 2 ? 2 : 1);
        const SampleLayout l{c.mode, 1, frameBytes, 2, false, 4};
        std::vector<uint8_t> packet(2 * frameBytes + 1, 0xEE);
        WriteSilence(l, packet.data(), 2);
        EXPECT_EQ(packet, c.whole);
        std::fill(packet.begin(), packet.end(), 0xEE);
        SilenceChannel(l, packet.data(), 2, 1);
        EXPECT_EQ(packet, c.channel);
    }
}

}  // namespace
}  // namespace xh::driver
