// The driver's usual list (channels d, d + 1, ... at one position, their rings one distance
// apart in one buffer), which the widest loops take whole: against the sample-by-sample copy,
// with the blocks that meet the ring's end or the request's end, packets of one to seven
// frames apart, rows whose last group overlaps the one before, and the lists that look like
// it but are not (a ring moved, a device left out, a channel at another position).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "driver/stream/sample_copy.h"
#include "sample_copy_loop_sets.h"
#include "sample_copy_loops.h"
#include "sample_copy_reference.h"
#include "xhkernel/testing/test_pages.h"

namespace xh::driver {
namespace {

using copy_tests::KeepLoops;
using copy_tests::Scratch;

struct Form {
    const char* name;
    uint32_t mode, subslot, width;
    bool dopInOrder = false;
};
constexpr Form kForms[] = {{"pcm 32", 0, 4, 4},
                           {"pcm 24 in 32", 0, 3, 4},
                           {"pcm 16 in 32", 0, 2, 4},
                           {"dsd over pcm", 1, 4, 2},
                           {"dsd over pcm double rate", 2, 4, 4},
                           {"dsd over pcm, words in order", 1, 4, 2, true},
                           {"dsd over pcm double rate, words in order", 2, 4, 4, true},
                           {"native dsd", 3, 4, 4},
                           {"dsd interface", 256, 4, 4}};

// How the list and its rings lie: the odd one (moved, the first device past the one left out,
// of the device after the row's last, at another position) is list channel `odd`.
enum class Rings { OneDistance, WithGaps, OneMoved, DeviceLeftOut, DeviceAfterTheRow, OneElsewhere };

struct Request {
    std::vector<uint32_t> packets;  // frames of each
    bool apart;                     // each packet in a buffer of its own
    // Else one buffer; packets from this one on a frame further, so that one lies apart.
    size_t gapBefore = 0;
};

// Copies the request both ways with the list `count` channels from device 1 on (the frame has
// a channel before and after them; or, for `wholeFrame`, the list is the frame) and compares
// rings, gaps between rings and packets with the sample-by-sample copy.
void expectSame(const Form& form, uint32_t count, const Request& q, Rings kind, uint32_t ringFrames,
                uint64_t position, bool wholeFrame = false, uint32_t odd = 0) {
    const uint32_t slots = form.mode == 2 ? 2 : 1, first = wholeFrame ? 0 : 1;
    const SampleLayout l{form.mode, form.subslot, (count + 2 * first) * slots * form.subslot, form.width, false,
                         ringFrames, form.dopInOrder};
    const size_t ringBytes = size_t(ringFrames) * form.width;
    const size_t stride = ringBytes + (kind == Rings::OneDistance ? 0 : 12);
    std::vector<uint8_t> rings(count * stride + 16);
    for (size_t i = 0; i < rings.size(); ++i) rings[i] = uint8_t(i * 5 + 1);
    std::vector<std::vector<uint8_t>> packets;
    std::vector<uint8_t> whole;
    uint32_t frames = 0;
    for (uint32_t f : q.packets) frames += f;
    if (q.apart)
        for (size_t k = 0; k < q.packets.size(); ++k) packets.emplace_back(size_t(q.packets[k]) * l.frameBytes);
    else
        packets.emplace_back(size_t(frames + (q.gapBefore ? 1 : 0)) * l.frameBytes);
    for (size_t k = 0; k < packets.size(); ++k)
        for (size_t i = 0; i < packets[k].size(); ++i) packets[k][i] = uint8_t(i * 11 + k * 37 + 3);
    auto spansOf = [&](std::vector<std::vector<uint8_t>>& buffers) {
        std::vector<PacketSpan> spans;
        for (size_t k = 0, at = 0; k < q.packets.size(); at += size_t(q.packets[k]) * l.frameBytes, ++k) {
            const size_t gap = q.gapBefore && k >= q.gapBefore ? l.frameBytes : 0;
            spans.push_back({q.apart ? buffers[k].data() : buffers[0].data() + at + gap, q.packets[k]});
        }
        return spans;
    };
    auto listOf = [&](std::vector<uint8_t>& buffer) {
        // Padding bytes that are not 0, as a list written field by field may have.
        std::vector<RingChannel> list(count);
        std::memset(static_cast<void*>(list.data()), 0xA5, count * sizeof(RingChannel));
        for (uint32_t c = 0; c < count; ++c) {
            list[c].device = first + c + (kind == Rings::DeviceLeftOut && c >= odd ? 1 : 0);
            if (kind == Rings::DeviceAfterTheRow && c == odd) list[c].device = first + count;
            list[c].ring = buffer.data() + c * stride + (kind == Rings::OneMoved && c == odd ? 4 : 0);
            list[c].position = position + (kind == Rings::OneElsewhere && c == odd ? 1 : 0);
        }
        return list;
    };
    std::vector<uint8_t> got = rings, want = rings;
    std::vector<std::vector<uint8_t>> out = packets, expected = packets;
    const std::vector<RingChannel> in = listOf(got), wanted = listOf(want), from = listOf(rings);
    const std::vector<PacketSpan> inSpans = spansOf(packets), outSpans = spansOf(out),
                                  expectedSpans = spansOf(expected);
    for (uint32_t c = 0; c < count; ++c) {
        uint64_t at = wanted[c].position;
        for (size_t k = 0; k < q.packets.size(); at += q.packets[k], ++k) {
            reference::inputToRing(l, inSpans[k].data, q.packets[k], wanted[c].device, wanted[c].ring, at);
            reference::ringToOutput(l, expectedSpans[k].data, q.packets[k], from[c].device, from[c].ring, at);
        }
    }
    CopyInputToRings(l, inSpans.data(), uint32_t(inSpans.size()), in.data(), count, Scratch());
    ASSERT_EQ(got, want) << "input";
    CopyRingsToOutput(l, outSpans.data(), uint32_t(outSpans.size()), from.data(), count, Scratch());
    ASSERT_EQ(out, expected) << "output";
}

TEST(SampleCopyRows, TheUsualListMatchesTheSampleBySampleCopyAtEveryEdge) {
    // Packets of one to seven frames apart, of 44.1 kHz apart, and one packet; each request
    // ends inside a block. Rings of 29 frames (their end at every place in a block along the
    // request) and of 3 (shorter than a block: it wraps inside one).
    std::vector<Request> requests = {{{}, true}, {{}, true}, {{141}, false}, {{}, false}};
    for (int k = 0; k < 5; ++k)
        for (uint32_t f = 1; f <= 7; ++f) requests[0].packets.push_back(f);
    for (int k = 0; k < 12; ++k) requests[1].packets.insert(requests[1].packets.end(), {5, 6});
    requests[3].packets = requests[0].packets;
    const KeepLoops keep;
    UseSampleCopyLoops(SampleCopyLoops::Avx2);
    for (const Form& form : kForms)
        for (uint32_t count = 2; count <= 32; count += count < 12 ? 1 : count == 12 ? 3 : count == 17 ? 14 : 1)
            for (const Request& q : requests)
                for (const uint32_t ringFrames : {29u, 3u})
                    for (uint64_t before = 0; before < 8; ++before) {
                        SCOPED_TRACE(::testing::Message() << form.name << ", " << count << " channels, "
                                                          << q.packets.size() << " packets, ring of " << ringFrames
                                                          << ", " << before << " frames before its end");
                        expectSame(form, count, q, Rings::OneDistance, ringFrames, 5 * uint64_t(ringFrames) - before);
                    }
}

TEST(SampleCopyRows, PacketsBackToBackButForOneGapMatchTheSampleBySampleCopy) {
    // Packets of 12 frames, and of 12 with a last of 13 (a gap of a frame before it as long as
    // the step in size), back to back but for a frame between two of them: after the first, in
    // the middle, before the last; the ring's end inside the request.
    const std::vector<std::vector<uint32_t>> shapes = {std::vector<uint32_t>(8, 12), {12, 12, 12, 12, 12, 12, 12, 13}};
    const KeepLoops keep;
    UseSampleCopyLoops(SampleCopyLoops::Avx2);
    for (const Form& form : kForms)
        for (const uint32_t count : {4u, 8u, 13u})
            for (const std::vector<uint32_t>& packets : shapes)
                for (const size_t gapBefore : {1u, 4u, 7u}) {
                    SCOPED_TRACE(::testing::Message() << form.name << ", " << count << " channels, packets of "
                                                      << packets[0] << ", gap before packet " << gapBefore);
                    const Request q{packets, false, gapBefore};
                    expectSame(form, count, q, Rings::OneDistance, 29, 5 * 29 - 3);
                }
}

TEST(SampleCopyRows, ListsLikeTheUsualOneMatchTheSampleBySampleCopy) {
    // Rings with gaps between them; one ring moved off the distance, a device left out of the
    // row, one channel of the device after the row, one channel a frame further on, each at the list's first, second, middle and last
    // channel; two positions near the ends of 32 and 64 bits, in rings of a power of two
    // frames and of another size (whose request ends before 2^64: the ring frames of
    // positions past it do not follow on).
    const Request q{{5, 6, 5, 6, 5, 6, 5, 6, 5, 6, 5, 6, 5, 6, 5, 6, 5, 6, 5, 6, 5, 6, 5, 6, 3}, true};
    const KeepLoops keep;
    UseSampleCopyLoops(SampleCopyLoops::Avx2);
    for (const Form& form : kForms)
        for (const uint32_t count : {2u, 3u, 6u, 8u, 13u, 32u})
            for (const Rings kind : {Rings::WithGaps, Rings::OneMoved, Rings::DeviceLeftOut, Rings::DeviceAfterTheRow,
                                     Rings::OneElsewhere})
                for (const uint32_t odd : {0u, 1u, count / 2, count - 1})
                    for (const uint32_t ringFrames : {64u, 61u})
                        for (const uint64_t position :
                             {(uint64_t(1) << 32) - 3, ~uint64_t(0) - (ringFrames == 64 ? 40 : 200)}) {
                            SCOPED_TRACE(::testing::Message()
                                         << form.name << ", " << count << " channels, list kind " << int(kind)
                                         << ", odd channel " << odd << ", ring of " << ringFrames << ", position "
                                         << position);
                            expectSame(form, count, q, kind, ringFrames, position, false, odd);
                        }
}

TEST(SampleCopyRows, PacketsApartLongerThanTheFrameTableMatchTheSampleBySampleCopy) {
    // Packets apart (of 24, or of 5 and 6 frames) up to the row path's table of 2048 frames
    // and past it, where the request goes to the other loops.
    const KeepLoops keep;
    UseSampleCopyLoops(SampleCopyLoops::Avx2);
    for (const uint32_t frames : {2040u, 2048u, 2049u, 4100u, 9000u}) {
        Request q{{}, true};
        for (uint32_t left = frames; left;) {
            const uint32_t f = std::min(left, frames < 4096 ? 24u : 5u + left % 2);
            q.packets.push_back(f), left -= f;
        }
        for (const Form& form : {kForms[0], kForms[3]}) {
            SCOPED_TRACE(::testing::Message() << form.name << ", " << frames << " frames");
            expectSame(form, 8, q, Rings::OneDistance, 3001, 2990);
        }
    }
}

TEST(SampleCopyRows, RowsOfChannelsThatFillTheFrameMatchTheSampleBySampleCopy) {
    // The list from device 0 to the frame's last channel, so that a group's bytes of frames in
    // one packet lie back to back and blocks may move several frames a load or store: one
    // packet, packets apart of 24 and of 12 frames (blocks in one packet or in two halves), of
    // one to seven, and of one to seven each followed by 24, apart and back to back; each request
    // long enough for the row path with four channels; rings of 29 frames from every place in a
    // block before their end.
    std::vector<Request> requests = {{{141}, false}, {{24, 24, 24, 24}, true}, {std::vector<uint32_t>(8, 12), true},
                                     {{}, true}, {{}, true}, {{}, false}};
    for (int k = 0; k < 2; ++k)
        for (uint32_t f = 1; f <= 7; ++f) requests[3].packets.insert(requests[3].packets.end(), {f, 8 - f});
    for (uint32_t f = 1; f <= 7; ++f) requests[4].packets.insert(requests[4].packets.end(), {f, 24});
    requests[5].packets = requests[4].packets;
    const KeepLoops keep;
    UseSampleCopyLoops(SampleCopyLoops::Avx2);
    for (const Form& form : kForms)
        for (const uint32_t count : {4u, 5u, 6u, 7u, 8u, 10u, 12u, 14u, 16u})
            for (const Request& q : requests)
                for (uint64_t before = 0; before < 8; ++before) {
                    SCOPED_TRACE(::testing::Message() << form.name << ", " << count << " channels, "
                                                      << q.packets.size() << " packets, " << before
                                                      << " frames before the ring's end");
                    expectSame(form, count, q, Rings::OneDistance, 29, 5 * uint64_t(29) - before, true);
                }
}

TEST(SampleCopyRows, InputPacketsOfWholeBlocksApartMatchTheSampleBySampleCopy) {
    // Packets apart of whole blocks (moved packet by packet, with no table): of 8 to 32 frames,
    // with empty ones among them; next to them packets of 8 frames or more that are not whole
    // blocks, and short ones among long ones (the second or the last one alone among them).
    // Rings of 131 (longer than the requests: short packets inside a pass), 29 and 11 frames (the ring's end at
    // every place in the packets, a pass over it starting or ending, or both, with fewer than
    // eight frames of a packet) and of 3 (shorter than a block); the row the frame or not.
    const std::vector<Request> requests = {{{8, 16, 24, 0, 8, 32, 24, 16}, true},
                                           {{24, 0, 0, 24, 24, 8, 0}, true},
                                           {{8, 9, 16, 17, 23, 8, 31, 15}, true},
                                           {{24, 5, 24, 1, 7, 16, 24}, true},
                                           {{24, 5, 24, 16, 24}, true},
                                           {{16, 24, 24, 7}, true}};
    const KeepLoops keep;
    UseSampleCopyLoops(SampleCopyLoops::Avx2);
    for (const Form& form : kForms)
        for (const uint32_t count : {4u, 5u, 6u, 8u, 12u, 13u, 16u})
            for (const Request& q : requests)
                for (const uint32_t ringFrames : {131u, 29u, 11u, 3u})
                    for (uint64_t before = 0; before < ringFrames; before += ringFrames > 29 ? 5 : 1) {
                        SCOPED_TRACE(::testing::Message() << form.name << ", " << count << " channels, "
                                                          << q.packets.size() << " packets, ring of " << ringFrames
                                                          << ", " << before << " frames before its end");
                        expectSame(form, count, q, Rings::OneDistance, ringFrames, 5 * uint64_t(ringFrames) - before,
                                   before % 2 == 0);
                    }
}

TEST(SampleCopyRows, ShortRequestsOfTwoByteRingSamplesMatchTheSampleBySampleCopy) {
    // DSD over PCM at single rate in requests of 160 to 255 samples (four channels of a
    // millisecond at 44.1 and 48 kHz, six and eight of fewer frames): packets of 5 and 6 frames
    // apart, one packet, and packets back to back but for a gap; rings of 29 frames (the end at
    // every place in a block along the request), of 88 and of 3.
    const KeepLoops keep;
    UseSampleCopyLoops(SampleCopyLoops::Avx2);
    struct Shape {
        uint32_t count, frames;
    };
    for (const Form& form : {kForms[3], kForms[5]})
        for (const Shape s : {Shape{4, 40}, Shape{4, 44}, Shape{4, 48}, Shape{4, 63}, Shape{5, 33}, Shape{6, 27},
                              Shape{6, 42}, Shape{8, 20}, Shape{8, 31}}) {
            std::vector<uint32_t> fives;
            for (uint32_t left = s.frames; left;) {
                const uint32_t f = std::min(left, 5u + uint32_t(fives.size() % 2));
                fives.push_back(f), left -= f;
            }
            const Request requests[] = {{fives, true}, {{s.frames}, false}, {fives, false, fives.size() / 2}};
            for (const Request& q : requests)
                for (const uint32_t ringFrames : {29u, 88u, 3u})
                    for (uint64_t before = 0; before < 8; ++before) {
                        SCOPED_TRACE(::testing::Message() << form.name << ", " << s.count << " channels of "
                                                          << s.frames << " frames, " << q.packets.size()
                                                          << " packets, ring of " << ringFrames << ", " << before
                                                          << " frames before its end");
                        expectSame(form, s.count, q, Rings::OneDistance, ringFrames,
                                   5 * uint64_t(ringFrames) - before);
                    }
        }
}

// Packets against pages no one may read or write: each on a page of its own between two
// guard pages, one flush with the page's end and the next with its start, so that a load or
// store that reaches a byte past a packet (a vector's masked-off or spare part included)
// ends the test. Every loop set, the rates' packet sizes, rows that are the frame and rows
// inside a wider one.
TEST(SampleCopyRows, PacketsBetweenGuardPagesMatchTheSampleBySampleCopy) {
    using Pages = km::test::TestPages;
    const KeepLoops keep;
    // Packets of 44.1, 96 and 192 kHz, and of whole blocks (moved packet by packet).
    const std::vector<uint32_t> requests[] = {
        {5, 6, 5, 6, 5, 6, 5, 6}, {12, 12, 12, 12}, {24, 24, 7, 24}, {24, 16, 24, 8}};
    for (const SampleCopyLoops loops : copy_tests::kLoopSets) {
        UseSampleCopyLoops(loops);
        for (const Form& form : kForms)
            for (const uint32_t count : {1u, 2u, 3u, 4u, 6u, 8u, 12u, 16u})
                for (const uint32_t first : {0u, 1u})
                    for (const std::vector<uint32_t>& frames : requests) {
                        SCOPED_TRACE(::testing::Message() << copy_tests::LoopSetName(loops) << ", " << form.name
                                                          << ", " << count << " channels from " << first << ", "
                                                          << frames.size() << " packets of " << frames[0]);
                        const uint32_t slots = form.mode == 2 ? 2 : 1, ringFrames = 29;
                        const SampleLayout l{form.mode, form.subslot, (count + 2 * first) * slots * form.subslot,
                                             form.width, false, ringFrames, form.dopInOrder};
                        ASSERT_LE(size_t(frames[0]) * l.frameBytes, Pages::size());
                        Pages pages(2 * frames.size() + 1, Pages::Access::None);
                        std::vector<PacketSpan> spans;
                        for (size_t k = 0; k < frames.size(); ++k) {
                            uint8_t* const page = pages.page(2 * k + 1);
                            pages.protect(2 * k + 1, Pages::Access::ReadWrite);
                            const size_t bytes = size_t(frames[k]) * l.frameBytes;
                            spans.push_back({k % 2 ? page : page + Pages::size() - bytes, frames[k]});
                            for (size_t i = 0; i < bytes; ++i) spans[k].data[i] = uint8_t(i * 11 + k * 37 + 3);
                        }
                        const size_t ringBytes = size_t(ringFrames) * form.width;
                        std::vector<uint8_t> rings(count * ringBytes), want;
                        for (size_t i = 0; i < rings.size(); ++i) rings[i] = uint8_t(i * 5 + 1);
                        want = rings;
                        std::vector<RingChannel> list(count);
                        const uint64_t position = 4 * uint64_t(ringFrames) - 3;
                        for (uint32_t c = 0; c < count; ++c) list[c] = {first + c, rings.data() + c * ringBytes, position};
                        // Input: the rings as the sample-by-sample copy leaves them.
                        for (uint32_t c = 0; c < count; ++c) {
                            uint64_t at = position;
                            for (size_t k = 0; k < frames.size(); at += frames[k], ++k)
                                reference::inputToRing(l, spans[k].data, frames[k], first + c,
                                                       want.data() + c * ringBytes, at);
                        }
                        CopyInputToRings(l, spans.data(), uint32_t(spans.size()), list.data(), count, Scratch());
                        ASSERT_EQ(rings, want) << "input";
                        // Output: the packets as the sample-by-sample copy leaves them.
                        std::vector<std::vector<uint8_t>> expected;
                        for (size_t k = 0; k < frames.size(); ++k) {
                            expected.emplace_back(spans[k].data, spans[k].data + size_t(frames[k]) * l.frameBytes);
                            for (uint32_t c = 0; c < count; ++c)
                                reference::ringToOutput(l, expected[k].data(), frames[k], first + c,
                                                        rings.data() + c * ringBytes,
                                                        position + [&] {
                                                            uint64_t before = 0;
                                                            for (size_t j = 0; j < k; ++j) before += frames[j];
                                                            return before;
                                                        }());
                        }
                        CopyRingsToOutput(l, spans.data(), uint32_t(spans.size()), list.data(), count, Scratch());
                        for (size_t k = 0; k < frames.size(); ++k)
                            ASSERT_TRUE(std::equal(expected[k].begin(), expected[k].end(), spans[k].data))
                                << "output packet " << k;
                    }
    }
}

}  // namespace
}  // namespace xh::driver
