// Input packets apart whose last frames move with the next packet's first ones, and rows of
// channels that end in one to three channels past the last whole group: against the
// sample-by-sample copy, in every loop set, with the ring's end at every frame of the run.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "driver/stream/sample_copy.h"
#include "sample_copy_loop_sets.h"
#include "sample_copy_loops.h"
#include "sample_copy_reference.h"

namespace xh::driver {
namespace {

using copy_tests::KeepLoops;
using copy_tests::kLoopSets;
using copy_tests::Scratch;

// The forms with pair or group loops: mode, device slot bytes and ring sample bytes.
struct Form {
    const char* name;
    uint32_t mode, subslot, width;
};
constexpr Form kForms[] = {{"pcm 32", 0, 4, 4},       {"pcm 24 in 32", 0, 3, 4},          {"pcm 16 in 32", 0, 2, 4},
                           {"dsd over pcm", 1, 4, 2}, {"dsd over pcm double rate", 2, 4, 4}, {"native dsd", 3, 4, 4}};

// Packets of `shape` frames, each in a buffer of its own (a load past one is seen under
// AddressSanitizer), into `count` rings of `l.ringFrames` from `position` and back out again:
// against the sample-by-sample copy.
void expectPacketsMatchTheReference(const SampleLayout& l, const std::vector<uint32_t>& shape, uint32_t count,
                                    uint64_t position) {
    std::vector<std::vector<uint8_t>> packets;
    for (size_t k = 0; k < shape.size(); ++k) {
        packets.emplace_back(size_t(shape[k]) * l.frameBytes);
        for (size_t i = 0; i < packets[k].size(); ++i) packets[k][i] = uint8_t(i * 11 + k * 37 + 3);
    }
    std::vector<std::vector<uint8_t>> rings(count, std::vector<uint8_t>(size_t(l.ringFrames) * l.width));
    for (uint32_t c = 0; c < count; ++c)
        for (size_t i = 0; i < rings[c].size(); ++i) rings[c][i] = uint8_t(i * 5 + c * 23 + 1);
    std::vector<std::vector<uint8_t>> want = rings, got = rings;
    std::vector<std::vector<uint8_t>> expected = packets, out = packets;
    std::vector<RingChannel> in(count), from(count);
    for (uint32_t c = 0; c < count; ++c) {
        in[c] = {c, got[c].data(), position};
        from[c] = {c, rings[c].data(), position};
        uint64_t at = position;
        for (size_t k = 0; k < shape.size(); at += shape[k], ++k) {
            reference::inputToRing(l, packets[k].data(), shape[k], c, want[c].data(), at);
            reference::ringToOutput(l, expected[k].data(), shape[k], c, rings[c].data(), at);
        }
    }
    std::vector<PacketSpan> spans;
    for (size_t k = 0; k < shape.size(); ++k) spans.push_back({packets[k].data(), shape[k]});
    CopyInputToRings(l, spans.data(), uint32_t(spans.size()), in.data(), count, Scratch());
    ASSERT_EQ(got, want) << "input";
    for (size_t k = 0; k < shape.size(); ++k) spans[k].data = out[k].data();
    CopyRingsToOutput(l, spans.data(), uint32_t(spans.size()), from.data(), count, Scratch());
    ASSERT_EQ(out, expected) << "output";
}

TEST(SampleCopyJoins, PacketTailsAndTheLastChannelsOfARowMatchTheSampleBySampleCopy) {
    // Packets shorter than a block (a join over several of them), and those of 44.1 kHz: a
    // request that fits the scratch, and of 32 channels one that fills its join (192 frames
    // of 128 bytes), one just past it (203) and one far past it (each packet's tail moves
    // with the next packet's first frames).
    std::vector<std::vector<uint32_t>> shapes = {{1, 2, 3, 1, 5, 6, 2, 7, 3}, {5, 6, 5, 6, 5, 6, 5, 6}, {5}, {5}, {}};
    for (int k = 0; k < 17; ++k) shapes[2].insert(shapes[2].end(), {5, 6});
    for (int k = 0; k < 18; ++k) shapes[3].insert(shapes[3].end(), {5, 6});
    for (int k = 0; k < 48; ++k) shapes[4].insert(shapes[4].end(), {5, 6});
    constexpr uint32_t kRingFrames = 32;
    const KeepLoops keep;
    for (const SampleCopyLoops loops : kLoopSets) {
        UseSampleCopyLoops(loops);
        for (const Form& form : kForms)
            for (const uint32_t count : {3u, 5u, 7u, 9u, 10u, 11u, 32u})
                for (const std::vector<uint32_t>& shape : shapes)
                    for (uint32_t before = 0; before <= 13; ++before) {
                        SCOPED_TRACE(::testing::Message()
                                     << copy_tests::LoopSetName(loops) << ", " << form.name << ", " << count
                                     << " channels, " << shape.size() << " packets, ring end " << before
                                     << " frames in");
                        SampleLayout l{form.mode, form.subslot, count * form.subslot * (form.mode == 2 ? 2 : 1),
                                       form.width, false, kRingFrames};
                        expectPacketsMatchTheReference(l, shape, count, 3 * kRingFrames - before);
                        if (HasFatalFailure()) return;
                    }
    }
}

// A device of one or two channels in packets apart: two channels move each packet (or their
// join) in steps of four or eight frames, the last one ending with the packet, unless the
// ring's end splits it; one channel of 4-byte slots goes packet by packet straight to the ring.
TEST(SampleCopyJoins, PacketsOfOneOrTwoChannelsMatchTheSampleBySampleCopy) {
    // 44.1, 96 and 192 kHz; packets of 8 to 17 frames (a last step over 1 to 7 frames moved);
    // short ones joined into a run that ends inside a step; and longer ones of 17 to 30
    // frames that are not joined; and one longer than the ring, joined with short ones.
    const std::vector<std::vector<uint32_t>> shapes = {{5, 6, 5, 6, 5, 6, 5, 6},
                                                       {12, 12, 12, 12, 12, 12, 12, 12},
                                                       {24, 24, 24, 24, 24, 24, 24, 24},
                                                       {8, 9, 15, 16, 17, 8, 11, 13},
                                                       {1, 2, 3, 1, 5, 6, 2, 7, 3},
                                                       {17, 18, 19, 21, 22, 23, 25, 30},
                                                       {90, 1, 2, 3}};
    constexpr uint32_t kRingFrames = 80;
    const KeepLoops keep;
    for (const SampleCopyLoops loops : kLoopSets) {
        UseSampleCopyLoops(loops);
        for (const Form& form : kForms)
            for (const uint32_t count : {1u, 2u})
                for (const std::vector<uint32_t>& shape : shapes)
                    for (uint32_t before = 0; before <= 25; ++before) {
                        SCOPED_TRACE(::testing::Message()
                                     << copy_tests::LoopSetName(loops) << ", " << form.name << ", " << count
                                     << " channels, " << shape[0] << "-frame packets, ring end " << before
                                     << " frames in");
                        SampleLayout l{form.mode, form.subslot, count * form.subslot * (form.mode == 2 ? 2 : 1),
                                       form.width, false, kRingFrames};
                        expectPacketsMatchTheReference(l, shape, count, 2 * kRingFrames - before);
                        if (HasFatalFailure()) return;
                    }
    }
}

TEST(SampleCopyJoins, AnEmptyPacketWithNoBufferIsPassedOver) {
    // Short packets to be joined, one of them empty and without a buffer: nothing is read
    // from it (seen under UndefinedBehaviorSanitizer), the others land one after the other.
    const SampleLayout l{0, 4, 16, 4, false, 32};
    std::vector<uint8_t> first(3 * 16), last(4 * 16);
    for (size_t i = 0; i < first.size(); ++i) first[i] = uint8_t(i + 1);
    for (size_t i = 0; i < last.size(); ++i) last[i] = uint8_t(i + 101);
    const KeepLoops keep;
    for (const SampleCopyLoops loops : kLoopSets) {
        UseSampleCopyLoops(loops);
        SCOPED_TRACE(copy_tests::LoopSetName(loops));
        std::vector<std::vector<uint8_t>> got(4, std::vector<uint8_t>(32 * 4)), want = got;
        std::vector<RingChannel> list(4);
        for (uint32_t c = 0; c < 4; ++c) {
            list[c] = {c, got[c].data(), 0};
            reference::inputToRing(l, first.data(), 3, c, want[c].data(), 0);
            reference::inputToRing(l, last.data(), 4, c, want[c].data(), 3);
        }
        const PacketSpan spans[] = {{first.data(), 3}, {nullptr, 0}, {last.data(), 4}};
        CopyInputToRings(l, spans, 3, list.data(), 4, Scratch());
        EXPECT_EQ(got, want);
    }
}

}  // namespace
}  // namespace xh::driver
