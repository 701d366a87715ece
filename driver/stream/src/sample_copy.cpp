#include "driver/stream/sample_copy.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>

#include "driver/stream/format_modes.h"
#include "sample_copy_loops.h"
#include "xhkernel/ke.h"
#include "xhkernel/status.h"
#include "xhplat/cpu_features.h"

// Which loop sets the compiler can build: SSE2 where every processor the build runs on has it,
// SSSE3 and AVX2 beside it (GCC and clang, x86), chosen at run time.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define XH_SAMPLE_COPY_HAS_SSE2 1
#include <emmintrin.h>
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define XH_SAMPLE_COPY_HAS_SHUFFLES 1
#include <immintrin.h>
#include <tmmintrin.h>
#endif
#endif

namespace xh::driver {

namespace {

// Whether a wave sample of device channel `device` lies inside the frame.
inline bool waveFits(const SampleLayout& l, const WaveLayout& w, uint32_t device) {
    return device < FrameChannels(l) && uint64_t(device) * l.subslot + w.byteOffset + w.width <= l.frameBytes;
}

// The scratch's parts: joined input packets, the join of packet tails (four frames of up to
// 256 bytes) and the lists of groups. Joins up to half a level-1 data cache pay (three
// quarters of it for packets of five or six frames, whose ends cost more): longer ones push
// the rings out of it.
constexpr size_t kGatherAt = 0;
constexpr size_t kGatherBytes = 24576;
constexpr size_t kGatherBytesOfLongerPackets = 16384;
constexpr size_t kTailsAt = kGatherAt + kGatherBytes;
constexpr size_t kJoinFrameBytes = 256;
constexpr size_t kGroupsAt = kTailsAt + 4 * kJoinFrameBytes;

// The frames of a request's packets and whether a packet lies apart from the one before (else
// false), in one pass.
inline uint32_t framesOf(const SampleLayout& l, const PacketSpan* packets, uint32_t packetCount, bool& apart) {
    uint32_t frames = packets[0].frames;
    apart = false;
    for (uint32_t i = 1; i < packetCount; ++i) {
        apart |= packets[i].data != packets[i - 1].data + size_t(packets[i - 1].frames) * l.frameBytes;
        frames += packets[i].frames;
    }
    return frames;
}

// Each loop set: the plain loops, the vector loops of its level and those below, and the
// run scheduler over them.
namespace word {
#include "sample_copy_word.inc"
#include "sample_copy_runs.inc"
}  // namespace word

#ifdef XH_SAMPLE_COPY_HAS_SSE2
namespace sse2 {
#define XH_SAMPLE_COPY_SSE2 1
#include "sample_copy_word.inc"
#include "sample_copy_sse2.inc"
#include "sample_copy_runs.inc"
#undef XH_SAMPLE_COPY_SSE2
}  // namespace sse2
#endif

#ifdef XH_SAMPLE_COPY_HAS_SHUFFLES
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("ssse3"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("ssse3")
#endif
namespace ssse3 {
#define XH_SAMPLE_COPY_SSE2 1
#define XH_SAMPLE_COPY_SSSE3 1
#include "sample_copy_word.inc"
#include "sample_copy_sse2.inc"
#include "sample_copy_ssse3.inc"
#include "sample_copy_runs.inc"
#undef XH_SAMPLE_COPY_SSSE3
#undef XH_SAMPLE_COPY_SSE2
}  // namespace ssse3
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
#define XH_SAMPLE_COPY_SSE2 1
#define XH_SAMPLE_COPY_SSSE3 1
#define XH_SAMPLE_COPY_AVX2 1
#include "sample_copy_word.inc"
#include "sample_copy_sse2.inc"
#include "sample_copy_ssse3.inc"
#include "sample_copy_avx2.inc"
#include "sample_copy_runs.inc"
#include "sample_copy_rows.inc"
#undef XH_SAMPLE_COPY_AVX2
#undef XH_SAMPLE_COPY_SSSE3
#undef XH_SAMPLE_COPY_SSE2
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

// The best set this build and the processor have.
SampleCopyLoops bestLoops() {
#ifdef XH_SAMPLE_COPY_HAS_SHUFFLES
    const xhplat::CpuFeatures& f = xhplat::ProcessorFeatures();
    if (f.avx2) return SampleCopyLoops::Avx2;
    if (f.ssse3) return SampleCopyLoops::Ssse3;
#endif
#ifdef XH_SAMPLE_COPY_HAS_SSE2
    return SampleCopyLoops::Sse2;
#else
    return SampleCopyLoops::Word;
#endif
}

// Chosen once, when the driver loads.
SampleCopyLoops g_loops = bestLoops();

// Short input packets in slots of their own are joined back to back before the loops (at the
// scratch's start), where all of them fit there (a 4 ms request of 32 channels at 44.1 kHz, of
// 8 at 96 kHz): each packet's end (five or six frames at 44.1 kHz, 12 at 96 kHz) would
// otherwise cost more than moving its bytes once. Packets of one PCM channel, or of two of 2 or
// 3 bytes, are joined up to twice as long (24 frames at 192 kHz; DSD forms and two 4-byte
// channels move faster in place there). Longer packets go to the loops as they are, and so do
// requests too long for the room.
constexpr uint32_t kGatherFrames = 16;
constexpr uint32_t kShortPacketFrames = 8;
constexpr uint32_t kFewChannels = 2;

// The loops of the chosen set over one request; `saved`: the extended processor state is
// saved already.
template <bool Input>
void runLoops(const SampleLayout& l, const PacketSpan* packets, uint32_t packetCount, const RingChannel* channels,
              uint32_t count, uint8_t* room, [[maybe_unused]] bool saved) {
    bool apart;  // else the run is one packet
    const uint32_t frames = framesOf(l, packets, packetCount, apart);
    if (!frames) return;
    const PacketSpan whole{packets[0].data, frames};
    bool join = false;
    if (!apart) {
        packets = &whole, packetCount = 1;
    } else {
        const size_t bytes = size_t(frames) * l.frameBytes;
        const bool few = count <= kFewChannels && frames < 2 * kGatherFrames * packetCount &&
                         SlotFormatOf(l.formatMode) == SlotFormat::Pcm && (count == 1 || l.subslot < 4);
        join = Input && (frames < kGatherFrames * packetCount || few) &&
               bytes <= (frames < kShortPacketFrames * packetCount ? kGatherBytes : kGatherBytesOfLongerPackets);
    }
    switch (g_loops) {
    case SampleCopyLoops::Avx2:
#ifdef XH_SAMPLE_COPY_HAS_SHUFFLES
        if (word::widePays(l, frames, count)) {
            if (saved) return avx2::copy<Input>(l, packets, packetCount, frames, channels, count, room, join);
            km::XSTATE_SAVE save;
            if (km::NT_SUCCESS(km::KeSaveExtendedProcessorState(km::XSTATE_MASK_AVX, &save))) {
                avx2::copy<Input>(l, packets, packetCount, frames, channels, count, room, join);
                km::KeRestoreExtendedProcessorState(&save);
                return;
            }
        }
        [[fallthrough]];
    case SampleCopyLoops::Ssse3:
        return ssse3::copy<Input>(l, packets, packetCount, frames, channels, count, room, join);
#endif
    case SampleCopyLoops::Sse2:
#ifdef XH_SAMPLE_COPY_HAS_SSE2
        return sse2::copy<Input>(l, packets, packetCount, frames, channels, count, room, join);
#endif
    case SampleCopyLoops::Word:
        break;
    }
    word::copy<Input>(l, packets, packetCount, frames, channels, count, room, join);
}

// `room` is null only for one channel of one packet, which needs none.
template <bool Input>
void copy(const SampleLayout& l, const PacketSpan* packets, uint32_t packetCount, const RingChannel* channels,
          uint32_t count, uint8_t* room) {
    if (!l.ringFrames || !packetCount || !count) return;
#ifdef XH_SAMPLE_COPY_HAS_SHUFFLES
    // The list the stream passes takes the row path, with no join (it passes over the packets
    // itself); a single packet of too few samples keeps the scheduler's loops.
    if (g_loops == SampleCopyLoops::Avx2 && count >= avx2::kRowFewest && room &&
        (packetCount > 1 || uint64_t(packets[0].frames) * count >= avx2::kRowSamples)) {
        km::XSTATE_SAVE save;
        if (km::NT_SUCCESS(km::KeSaveExtendedProcessorState(km::XSTATE_MASK_AVX, &save))) {
            if (!avx2::copyRows<Input>(l, packets, packetCount, channels, count, room))
                runLoops<Input>(l, packets, packetCount, channels, count, room, true);
            km::KeRestoreExtendedProcessorState(&save);
            return;
        }
    }
#endif
    runLoops<Input>(l, packets, packetCount, channels, count, room, false);
}

// The sample bytes of `slots` slots from `s` on, silent.
inline void silenceSlots(const SampleLayout& l, uint8_t* s, uint32_t slots) {
    const uint32_t bytes = SampleBytesOfSlot(l.formatMode, l.subslot);
    const uint8_t silent = SilentSampleByte(l.formatMode);
    if (bytes == l.subslot) {
        std::memset(s, silent, size_t(slots) * l.subslot);
        return;
    }
    for (uint32_t k = 0; k < slots; ++k, s += l.subslot) std::memset(s, silent, bytes);
}

}  // namespace

uint32_t FrameChannels(const SampleLayout& l) { return FrameChannelsOf(l.formatMode, l.frameBytes, l.subslot); }

void CopyInputToRings(const SampleLayout& l, const PacketSpan* packets, uint32_t packetCount,
                      const RingChannel* channels, uint32_t count, SampleCopyScratch& scratch) {
    copy<true>(l, packets, packetCount, channels, count, scratch.bytes);
}

void CopyRingsToOutput(const SampleLayout& l, const PacketSpan* packets, uint32_t packetCount,
                       const RingChannel* channels, uint32_t count, SampleCopyScratch& scratch) {
    copy<false>(l, packets, packetCount, channels, count, scratch.bytes);
}

void CopyInputToRings(const SampleLayout& l, const uint8_t* packet, uint32_t frames, const RingChannel* channels,
                      uint32_t count, SampleCopyScratch& scratch) {
    const PacketSpan one{const_cast<uint8_t*>(packet), frames};
    copy<true>(l, &one, 1, channels, count, scratch.bytes);
}

void CopyRingsToOutput(const SampleLayout& l, uint8_t* packet, uint32_t frames, const RingChannel* channels,
                       uint32_t count, SampleCopyScratch& scratch) {
    const PacketSpan one{packet, frames};
    copy<false>(l, &one, 1, channels, count, scratch.bytes);
}

void CopyInputToRing(const SampleLayout& l, const uint8_t* packet, uint32_t frames, uint32_t device,
                     uint8_t* ringChannel, uint64_t position) {
    const RingChannel c{device, ringChannel, position};
    const PacketSpan one{const_cast<uint8_t*>(packet), frames};
    copy<true>(l, &one, 1, &c, 1, nullptr);
}

void CopyRingToOutput(const SampleLayout& l, uint8_t* packet, uint32_t frames, uint32_t device,
                      const uint8_t* ringChannel, uint64_t position) {
    const RingChannel c{device, const_cast<uint8_t*>(ringChannel), position};
    const PacketSpan one{packet, frames};
    copy<false>(l, &one, 1, &c, 1, nullptr);
}

SampleCopyLoops BestSampleCopyLoops() { return bestLoops(); }

SampleCopyLoops UseSampleCopyLoops(SampleCopyLoops loops) {
    const SampleCopyLoops before = g_loops;
    g_loops = std::min(loops, bestLoops());
    return before;
}

uint32_t WriteSilentFrames(const SampleLayout& l, uint8_t* packet, uint32_t frames, uint32_t phase) {
    std::memset(packet, 0, size_t(frames) * l.frameBytes);
    if (!l.subslot || SlotFormatOf(l.formatMode) == SlotFormat::Pcm) return phase ^ (frames & 1);
    const uint32_t slots = l.frameBytes / l.subslot;
    const bool markers = HasDopMarker(l.formatMode, l.subslot);
    for (uint32_t f = 0; f < frames; ++f, phase ^= 1) {
        uint8_t* frame = packet + size_t(f) * l.frameBytes;
        silenceSlots(l, frame, slots);
        if (markers)
            for (uint32_t k = 0; k < slots; ++k) frame[k * l.subslot + kDopMarkerAt] = DopMarker(l.formatMode, phase);
    }
    return phase;
}

void WriteSilence(const SampleLayout& l, uint8_t* packet, uint32_t frames) {
    if (!l.subslot) return;
    const uint32_t slots = l.frameBytes / l.subslot;
    if (slots * l.subslot == l.frameBytes && SampleBytesOfSlot(l.formatMode, l.subslot) == l.subslot) {
        silenceSlots(l, packet, slots * frames);
        return;
    }
    for (uint32_t f = 0; f < frames; ++f) silenceSlots(l, packet + size_t(f) * l.frameBytes, slots);
}

void SilenceChannel(const SampleLayout& l, uint8_t* packet, uint32_t frames, uint32_t device) {
    if (device >= FrameChannels(l)) return;
    const uint32_t slots = SlotsPerChannel(l.formatMode);
    for (uint32_t f = 0; f < frames; ++f) silenceSlots(l, packet + size_t(f) * l.frameBytes + device * slots * l.subslot, slots);
}

void MixWaveIntoOutput(const SampleLayout& l, const WaveLayout& w, uint8_t* packet, uint32_t frames,
                       uint32_t device, const uint8_t* ring, uint32_t channel, uint64_t positionFrames) {
    const uint32_t ringFrames = w.width ? w.ringBytes / (2 * w.width) : 0;
    if (!ringFrames || !waveFits(l, w, device)) return;
    uint32_t index = static_cast<uint32_t>(positionFrames % ringFrames);
    for (uint32_t f = 0; f < frames; ++f, index = index + 1 == ringFrames ? 0 : index + 1) {
        const uint8_t* src = ring + (index * 2 + channel) * w.width;
        uint8_t* dst = packet + f * l.frameBytes + device * l.subslot + w.byteOffset;
        if (w.width == 2) {
            const int32_t sum = int16_t(src[0] | (src[1] << 8)) + int16_t(dst[0] | (dst[1] << 8));
            const int32_t v = std::clamp(sum, -32768, 32767);
            dst[0] = uint8_t(v);
            dst[1] = uint8_t(v >> 8);
        } else {
            auto s24 = [](const uint8_t* p) { return int32_t(uint32_t(p[0] | (p[1] << 8) | (p[2] << 16)) << 8) >> 8; };
            const int32_t v = std::clamp(s24(src) + s24(dst), -0x800000, 0x7FFFFF);
            dst[0] = uint8_t(v);
            dst[1] = uint8_t(v >> 8);
            dst[2] = uint8_t(v >> 16);
        }
    }
}

void CopyInputToWave(const SampleLayout& l, const WaveLayout& w, const uint8_t* packet, uint32_t frames,
                     uint32_t device, uint8_t* ring, uint32_t channel, uint64_t positionFrames) {
    const uint32_t ringFrames = w.width ? w.ringBytes / (2 * w.width) : 0;
    if (!ringFrames || !waveFits(l, w, device)) return;
    uint32_t index = static_cast<uint32_t>(positionFrames % ringFrames);
    for (uint32_t f = 0; f < frames; ++f, index = index + 1 == ringFrames ? 0 : index + 1)
        std::memcpy(ring + (index * 2 + channel) * w.width, packet + f * l.frameBytes + device * l.subslot + w.byteOffset,
                    w.width);
}

}  // namespace xh::driver

#undef XH_SAMPLE_COPY_HAS_SHUFFLES
#undef XH_SAMPLE_COPY_HAS_SSE2
