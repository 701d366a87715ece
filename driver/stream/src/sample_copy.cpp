#include "driver/stream/sample_copy.h"

#include <algorithm>
#include <cstring>

#include "driver/stream/format_modes.h"
#include "xhkernel/ke.h"
#include "xhkernel/status.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define XH_SAMPLE_COPY_VECTORS 1
#include <emmintrin.h>
// The byte-shuffle loops are compiled for SSSE3 beside the SSE2 ones and chosen at run time.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define XH_SAMPLE_COPY_SHUFFLES 1
#include <cpuid.h>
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

namespace sse2 {
#include "sample_copy_loops.inc"
}  // namespace sse2

#ifdef XH_SAMPLE_COPY_SHUFFLES
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("ssse3"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("ssse3")
#endif
namespace ssse3 {
#define XH_SAMPLE_COPY_SSSE3 1
#include "sample_copy_loops.inc"
#undef XH_SAMPLE_COPY_SSSE3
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
#define XH_SAMPLE_COPY_SSSE3 1
#define XH_SAMPLE_COPY_AVX2 1
#include "sample_copy_loops.inc"
#undef XH_SAMPLE_COPY_AVX2
#undef XH_SAMPLE_COPY_SSSE3
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

SampleCopyLoops bestLoops() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSSE3)) return SampleCopyLoops::Sse2;
    // AVX2 also needs the system to keep the 256-bit registers (XCR0: SSE and AVX state).
    const bool osAvx = (c & bit_OSXSAVE) && (c & bit_AVX) && [] {
        unsigned lo = 0, hi = 0;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        return (lo & 6) == 6;
    }();
    if (osAvx && __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2)) return SampleCopyLoops::Avx2;
    return SampleCopyLoops::Ssse3;
}

// Chosen once, when the driver loads.
SampleCopyLoops g_loops = bestLoops();
#endif

// Runs at least this long take the 256-bit loops: below it their gain does not pay for
// saving the extended processor state.
constexpr uint64_t kWideSamples = 256;

template <bool Input>
void copy(const SampleLayout& l, const PacketSpan* packets, uint32_t packetCount, const RingChannel* channels,
          uint32_t count) {
    uint32_t frames = 0;
    for (uint32_t i = 0; i < packetCount; ++i) frames += packets[i].frames;
    if (!l.ringFrames || !frames || !count) return;
#ifdef XH_SAMPLE_COPY_SHUFFLES
    if (g_loops == SampleCopyLoops::Avx2 && uint64_t(frames) * count >= kWideSamples) {
        km::XSTATE_SAVE save;
        if (km::NT_SUCCESS(km::KeSaveExtendedProcessorState(km::XSTATE_MASK_AVX, &save))) {
            avx2::copy<Input>(l, packets, packetCount, frames, channels, count);
            km::KeRestoreExtendedProcessorState(&save);
            return;
        }
    }
    if (g_loops != SampleCopyLoops::Sse2) return ssse3::copy<Input>(l, packets, packetCount, frames, channels, count);
#endif
    sse2::copy<Input>(l, packets, packetCount, frames, channels, count);
}

// DSD over PCM silence: the slot's first two bytes, or its only one.
inline uint32_t dopSilenceBytes(const SampleLayout& l) { return std::min<uint32_t>(l.subslot, 2); }

}  // namespace

uint32_t FrameChannels(const SampleLayout& l) {
    if (!l.subslot) return 0;
    const uint32_t slots = l.frameBytes / l.subslot;
    return l.formatMode == zkusb::ZkusbFormatDsdOverPcmDouble ? slots / 2 : slots;
}

void CopyInputToRings(const SampleLayout& l, const PacketSpan* packets, uint32_t packetCount,
                      const RingChannel* channels, uint32_t count) {
    copy<true>(l, packets, packetCount, channels, count);
}

void CopyRingsToOutput(const SampleLayout& l, const PacketSpan* packets, uint32_t packetCount,
                       const RingChannel* channels, uint32_t count) {
    copy<false>(l, packets, packetCount, channels, count);
}

void CopyInputToRings(const SampleLayout& l, const uint8_t* packet, uint32_t frames, const RingChannel* channels,
                      uint32_t count) {
    const PacketSpan one{const_cast<uint8_t*>(packet), frames};
    copy<true>(l, &one, 1, channels, count);
}

void CopyRingsToOutput(const SampleLayout& l, uint8_t* packet, uint32_t frames, const RingChannel* channels,
                       uint32_t count) {
    const PacketSpan one{packet, frames};
    copy<false>(l, &one, 1, channels, count);
}

void CopyInputToRing(const SampleLayout& l, const uint8_t* packet, uint32_t frames, uint32_t device,
                     uint8_t* ringChannel, uint64_t position) {
    const RingChannel c{device, ringChannel, position};
    CopyInputToRings(l, packet, frames, &c, 1);
}

void CopyRingToOutput(const SampleLayout& l, uint8_t* packet, uint32_t frames, uint32_t device,
                      const uint8_t* ringChannel, uint64_t position) {
    const RingChannel c{device, const_cast<uint8_t*>(ringChannel), position};
    CopyRingsToOutput(l, packet, frames, &c, 1);
}

SampleCopyLoops UseSampleCopyLoops(SampleCopyLoops loops) {
#ifdef XH_SAMPLE_COPY_SHUFFLES
    const SampleCopyLoops before = g_loops;
    g_loops = std::min(loops, bestLoops());
    return before;
#else
    (void)loops;
    return SampleCopyLoops::Sse2;
#endif
}

void WriteSilence(const SampleLayout& l, uint8_t* packet, uint32_t frames) {
    const uint32_t bytes = frames * l.frameBytes;
    if (l.formatMode == zkusb::ZkusbFormatPcm || !l.subslot) {
        std::memset(packet, 0, bytes);
        return;
    }
    const uint32_t fill = SlotFormatOf(l.formatMode) == SlotFormat::DsdOverPcm ? dopSilenceBytes(l) : l.subslot;
    for (uint32_t s = 0; s + l.subslot <= bytes; s += l.subslot) std::memset(packet + s, kDsdSilence, fill);
}

void SilenceChannel(const SampleLayout& l, uint8_t* packet, uint32_t frames, uint32_t device) {
    if (device >= FrameChannels(l)) return;
    const uint32_t slots = l.formatMode == zkusb::ZkusbFormatDsdOverPcmDouble ? 2 : 1;
    const uint32_t first = device * slots;
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t k = 0; k < slots; ++k) {
            uint8_t* s = packet + f * l.frameBytes + (first + k) * l.subslot;
            switch (SlotFormatOf(l.formatMode)) {
            case SlotFormat::DsdOverPcm:
                std::memset(s, kDsdSilence, dopSilenceBytes(l));
                break;
            case SlotFormat::Dsd:
                std::memset(s, kDsdSilence, l.subslot);
                break;
            case SlotFormat::Pcm:
                std::memset(s, 0, l.subslot);
                break;
            }
        }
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

#undef XH_SAMPLE_COPY_SHUFFLES
#undef XH_SAMPLE_COPY_VECTORS
