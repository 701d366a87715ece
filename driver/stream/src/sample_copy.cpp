#include "driver/stream/sample_copy.h"

#include <algorithm>
#include <cstring>

#include "driver/stream/format_modes.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#endif

namespace xh::driver {

namespace {

// Whether a wave sample of device channel `device` lies inside the frame.
inline bool waveFits(const SampleLayout& l, const WaveLayout& w, uint32_t device) {
    return device < FrameChannels(l) && uint64_t(device) * l.subslot + w.byteOffset + w.width <= l.frameBytes;
}

// How a format mode's samples move between a device slot and a client ring, decided once per
// copy; the loops below are specialised for each.
enum class Form : uint8_t {
    Word,       // 4 bytes in order: PCM of 4 or more bytes, native DSD output, the DSD interface
    Reverse,    // 4 bytes reversed: native DSD input
    DopSingle,  // one 16-bit DSD word of a slot
    DopDouble,  // two 16-bit DSD words, of slots 2d and 2d + 1
    Widen,      // PCM of 1 to 3 bytes in the high bytes of a 32-bit client sample
    Bytes,      // PCM in the device's own format of other than 4 bytes
};

struct Plan {
    Form form;
    bool swap;          // DSD over PCM: the word's bytes change places
    uint32_t step;      // device bytes from one channel's first slot to the next one's
    uint32_t bytes;     // Widen, Bytes: device bytes of a sample
    uint32_t clientBytes;
    uint32_t reach;     // a channel's sample lies inside the frame when d x step + reach <= frame bytes
};

inline Plan planOf(const SampleLayout& l, bool input) {
    Plan p{Form::Word, !l.dopInOrder, l.subslot, 0, 4, 0};
    uint32_t span = 4;
    switch (l.formatMode) {
    case zkusb::ZkusbFormatDsdOverPcmSingle:
        p.form = Form::DopSingle;
        p.clientBytes = span = 2;
        break;
    case zkusb::ZkusbFormatDsdOverPcmDouble:
        p.form = Form::DopDouble;
        p.step = 2 * l.subslot;
        span = l.subslot + 2;
        break;
    case zkusb::ZkusbFormatNativeDsd:
        p.form = input ? Form::Reverse : Form::Word;
        break;
    case zkusb::ZkusbFormatDsdInterface:
        break;
    default:
        if (l.deviceFormat && l.subslot != 4) {
            p.form = Form::Bytes;
            p.bytes = p.clientBytes = span = l.subslot;
        } else if (l.subslot < 4) {
            p.form = Form::Widen;
            p.bytes = span = l.subslot;
        }
    }
    // The channel's slots inside the frame (what FrameChannels counts) and its sample too.
    p.reach = std::max(p.step, span);
    return p;
}

inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// A sample of `n` bytes: the usual sizes as fixed moves, others by memcpy.
inline void copyBytes(uint32_t n, uint8_t* to, const uint8_t* from) {
    if (n == 3) {
        to[0] = from[0], to[1] = from[1], to[2] = from[2];
    } else if (n == 2) {
        to[0] = from[0], to[1] = from[1];
    } else {
        std::memcpy(to, from, n);
    }
}

inline void dopWord(bool swap, uint8_t* to, const uint8_t* from) {
    to[0] = from[swap ? 1 : 0];
    to[1] = from[swap ? 0 : 1];
}

// One sample from a device slot into the ring, and back.
template <Form F>
inline void toRing(const Plan& p, const uint8_t* s, uint8_t* r) {
    if constexpr (F == Form::Word) {
        store32(r, load32(s));
    } else if constexpr (F == Form::Reverse) {
        r[0] = s[3];
        r[1] = s[2];
        r[2] = s[1];
        r[3] = s[0];
    } else if constexpr (F == Form::DopSingle) {
        dopWord(p.swap, r, s);
    } else if constexpr (F == Form::DopDouble) {
        dopWord(p.swap, r, s);
        dopWord(p.swap, r + 2, s + p.step / 2);
    } else if constexpr (F == Form::Widen) {
        // 24 or 16 bits in the high bytes, zeros below.
        if (p.bytes == 3)
            store32(r, uint32_t(s[0]) << 8 | uint32_t(s[1]) << 16 | uint32_t(s[2]) << 24);
        else if (p.bytes == 2)
            store32(r, uint32_t(s[0]) << 16 | uint32_t(s[1]) << 24);
        else
            store32(r, uint32_t(s[0]) << 24);
    } else {
        copyBytes(p.bytes, r, s);
    }
}

template <Form F>
inline void fromRing(const Plan& p, uint8_t* s, const uint8_t* r) {
    if constexpr (F == Form::Word || F == Form::Reverse) {
        store32(s, load32(r));
    } else if constexpr (F == Form::DopSingle) {
        dopWord(p.swap, s, r);
    } else if constexpr (F == Form::DopDouble) {
        dopWord(p.swap, s, r);
        dopWord(p.swap, s + p.step / 2, r + 2);
    } else if constexpr (F == Form::Widen) {
        copyBytes(p.bytes, s, r + 4 - p.bytes);
    } else {
        copyBytes(p.bytes, s, r);
    }
}

// The frames of one channel between the packet (`slot`: its sample in the first frame) and
// one ring run (no wrap inside).
template <Form F, bool Input>
inline void channelRun(const Plan& p, uint32_t frameBytes, uint32_t width, uint8_t* slot, uint8_t* ring,
                       uint32_t frames) {
    for (uint32_t f = 0; f < frames; ++f, slot += frameBytes, ring += width) {
        if constexpr (Input)
            toRing<F>(p, slot, ring);
        else
            fromRing<F>(p, slot, ring);
    }
}

// A group of channels whose samples fill four neighbouring 4-byte slots of each frame (four
// channels, or two at double rate) moves four frames at a time as a 4 x 4 transposition of
// 32-bit words.
constexpr uint32_t kGroupSlots = 4;

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define XH_SAMPLE_COPY_VECTORS 1

inline void transpose(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
    const __m128i t0 = _mm_unpacklo_epi32(a, b), t1 = _mm_unpacklo_epi32(c, d);
    const __m128i t2 = _mm_unpackhi_epi32(a, b), t3 = _mm_unpackhi_epi32(c, d);
    a = _mm_unpacklo_epi64(t0, t1);
    b = _mm_unpackhi_epi64(t0, t1);
    c = _mm_unpacklo_epi64(t2, t3);
    d = _mm_unpackhi_epi64(t2, t3);
}

inline __m128i swapBytes16(__m128i v) { return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)); }

inline __m128i load128(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store128(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Four frames of a group into its rings: v[k] holds slot k of frames 0..3.
template <Form F>
inline void groupToRings(bool swap, const uint8_t* s, size_t frameBytes, uint8_t* r0, uint8_t* r1, uint8_t* r2,
                         uint8_t* r3) {
    __m128i v0 = load128(s), v1 = load128(s + frameBytes), v2 = load128(s + 2 * frameBytes),
            v3 = load128(s + 3 * frameBytes);
    transpose(v0, v1, v2, v3);
    if constexpr (F == Form::Word) {
        store128(r0, v0), store128(r1, v1), store128(r2, v2), store128(r3, v3);
    } else if constexpr (F == Form::Reverse) {
        auto reverse = [](__m128i v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(swapBytes16(v), 0xB1), 0xB1); };
        store128(r0, reverse(v0)), store128(r1, reverse(v1)), store128(r2, reverse(v2)),
            store128(r3, reverse(v3));
    } else if constexpr (F == Form::DopSingle) {
        // The slot's first two bytes, as four 16-bit words.
        auto words = [swap](__m128i v) {
            if (swap) v = swapBytes16(v);
            v = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
            return _mm_packs_epi32(v, v);
        };
        _mm_storel_epi64(reinterpret_cast<__m128i*>(r0), words(v0));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(r1), words(v1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(r2), words(v2));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(r3), words(v3));
    } else if constexpr (F == Form::DopDouble) {
        // Channel 0: slots 0 and 1, channel 1: slots 2 and 3.
        const __m128i low = _mm_set1_epi32(0xFFFF);
        auto join = [&](__m128i a, __m128i b) {
            if (swap) a = swapBytes16(a), b = swapBytes16(b);
            return _mm_or_si128(_mm_and_si128(a, low), _mm_slli_epi32(b, 16));
        };
        store128(r0, join(v0, v1));
        store128(r1, join(v2, v3));
    }
}

// Four frames of a group from its rings; DSD over PCM keeps the slots' last two bytes.
template <Form F>
inline void groupFromRings(bool swap, uint8_t* s, size_t frameBytes, const uint8_t* r0, const uint8_t* r1,
                           const uint8_t* r2, const uint8_t* r3) {
    __m128i v0, v1, v2, v3;
    if constexpr (F == Form::Word || F == Form::Reverse) {
        v0 = load128(r0), v1 = load128(r1), v2 = load128(r2), v3 = load128(r3);
    } else if constexpr (F == Form::DopSingle) {
        const __m128i zero = _mm_setzero_si128();
        auto words = [&](const uint8_t* p) {
            const __m128i v = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
            return swap ? swapBytes16(v) : v;
        };
        v0 = words(r0), v1 = words(r1), v2 = words(r2), v3 = words(r3);
    } else {
        const __m128i low = _mm_set1_epi32(0xFFFF);
        __m128i a = load128(r0), b = load128(r1);
        if (swap) a = swapBytes16(a), b = swapBytes16(b);
        v0 = _mm_and_si128(a, low), v1 = _mm_srli_epi32(a, 16), v2 = _mm_and_si128(b, low), v3 = _mm_srli_epi32(b, 16);
    }
    transpose(v0, v1, v2, v3);
    if constexpr (F == Form::DopSingle || F == Form::DopDouble) {
        const __m128i keep = _mm_set1_epi32(int32_t(0xFFFF0000u));
        v0 = _mm_or_si128(v0, _mm_and_si128(load128(s), keep));
        v1 = _mm_or_si128(v1, _mm_and_si128(load128(s + frameBytes), keep));
        v2 = _mm_or_si128(v2, _mm_and_si128(load128(s + 2 * frameBytes), keep));
        v3 = _mm_or_si128(v3, _mm_and_si128(load128(s + 3 * frameBytes), keep));
    }
    store128(s, v0), store128(s + frameBytes, v1), store128(s + 2 * frameBytes, v2), store128(s + 3 * frameBytes, v3);
}
#endif

template <Form F>
constexpr bool kGroupForm = F == Form::Word || F == Form::Reverse || F == Form::DopSingle || F == Form::DopDouble;

// Channels a group of four 4-byte slots holds.
template <Form F>
constexpr uint32_t kGroupChannels = F == Form::DopDouble ? 2 : 4;

// `frames` frames of a group (no ring wrap inside any of its runs).
template <Form F, bool Input>
inline void groupRun(const Plan& p, uint32_t frameBytes, uint8_t* slot, uint8_t* const* ring, uint32_t frames) {
    constexpr uint32_t n = kGroupChannels<F>;
    constexpr size_t clientBytes = F == Form::DopSingle ? 2 : 4;
    uint8_t* const r0 = ring[0];
    uint8_t* const r1 = ring[1];
    uint8_t* const r2 = ring[n > 2 ? 2 : 0];
    uint8_t* const r3 = ring[n > 2 ? 3 : 0];
    uint32_t f = 0;
#ifdef XH_SAMPLE_COPY_VECTORS
    const size_t stride = frameBytes;
    for (; f + 4 <= frames; f += 4) {
        const size_t o = f * clientBytes;
        uint8_t* const s = slot + f * stride;
        if constexpr (Input)
            groupToRings<F>(p.swap, s, stride, r0 + o, r1 + o, r2 + o, r3 + o);
        else
            groupFromRings<F>(p.swap, s, stride, r0 + o, r1 + o, r2 + o, r3 + o);
    }
#endif
    if (f < frames)
        for (uint32_t k = 0; k < n; ++k)
            channelRun<F, Input>(p, frameBytes, clientBytes, slot + size_t(f) * frameBytes + k * p.step,
                                 ring[k] + f * clientBytes, frames - f);
}

// Ring frame of a channel's first packet frame. Channels mostly share a position: the
// division is done again only when it changes.
struct RingIndex {
    uint64_t position = ~uint64_t(0);
    uint32_t index = 0;
    uint32_t of(const SampleLayout& l, const RingChannel& c) {
        if (c.position != position) {
            position = c.position;
            // A 32-bit division where the position allows it (the first hours of a stream).
            index = position >> 32 ? static_cast<uint32_t>(position % l.ringFrames)
                                   : static_cast<uint32_t>(position) % l.ringFrames;
        }
        return index;
    }
};

// One channel: runs up to the ring's end, as many as the frames need.
template <Form F, bool Input>
void copyChannel(const SampleLayout& l, const Plan& p, uint8_t* packet, uint32_t frames, const RingChannel& c,
                 RingIndex& ringIndex) {
    uint32_t index = ringIndex.of(l, c);
    uint8_t* slot = packet + size_t(c.device) * p.step;
    for (uint32_t f = 0; f < frames;) {
        const uint32_t run = std::min(frames - f, l.ringFrames - index);
        channelRun<F, Input>(p, l.frameBytes, l.width, slot + size_t(f) * l.frameBytes, c.ring + size_t(index) * l.width,
                             run);
        f += run;
        index = 0;
    }
}

// A group: runs up to the nearest ring end of its channels (their delays may differ).
template <Form F, bool Input>
void copyGroup(const SampleLayout& l, const Plan& p, uint8_t* packet, uint32_t frames, const RingChannel* c,
               RingIndex& ringIndex) {
    constexpr uint32_t n = kGroupChannels<F>;
    uint8_t* slot = packet + size_t(c[0].device) * p.step;
    uint32_t index[n];
    index[0] = ringIndex.of(l, c[0]);
    bool together = index[0] + frames <= l.ringFrames;
    for (uint32_t k = 1; k < n; ++k) together = together && c[k].position == c[0].position;
    if (together) {  // the usual case: one position, no wrap
        uint8_t* ring[n];
        for (uint32_t k = 0; k < n; ++k) ring[k] = c[k].ring + size_t(index[0]) * l.width;
        groupRun<F, Input>(p, l.frameBytes, slot, ring, frames);
        return;
    }
    for (uint32_t k = 1; k < n; ++k) index[k] = ringIndex.of(l, c[k]);
    for (uint32_t f = 0; f < frames;) {
        uint32_t run = frames - f;
        uint8_t* ring[n];
        for (uint32_t k = 0; k < n; ++k) {
            run = std::min(run, l.ringFrames - index[k]);
            ring[k] = c[k].ring + size_t(index[k]) * l.width;
        }
        groupRun<F, Input>(p, l.frameBytes, slot + size_t(f) * l.frameBytes, ring, run);
        f += run;
        for (uint32_t k = 0; k < n; ++k) index[k] = index[k] + run == l.ringFrames ? 0 : index[k] + run;
    }
}

template <Form F, bool Input>
void copyChannels(const SampleLayout& l, const Plan& p, uint8_t* packet, uint32_t frames, const RingChannel* c,
                  uint32_t count) {
    // Groups need packed ring samples and whole 4-byte slots inside the frame.
    constexpr uint32_t n = kGroupChannels<F>;
    const bool groups = kGroupForm<F> && l.subslot == 4 && l.width == p.clientBytes;
    RingIndex ringIndex;
    for (uint32_t i = 0; i < count;) {
        const uint32_t d = c[i].device;
        if (!p.step || uint64_t(d) * p.step + p.reach > l.frameBytes) {
            ++i;
            continue;
        }
        if constexpr (kGroupForm<F>) {
            bool group = groups && i + n <= count && (uint64_t(d) * p.step + kGroupSlots * 4 <= l.frameBytes);
            for (uint32_t k = 1; group && k < n; ++k) group = c[i + k].device == d + k;
            if (group) {
                copyGroup<F, Input>(l, p, packet, frames, c + i, ringIndex);
                i += n;
                continue;
            }
        }
        copyChannel<F, Input>(l, p, packet, frames, c[i], ringIndex);
        ++i;
    }
}

template <bool Input>
void copy(const SampleLayout& l, uint8_t* packet, uint32_t frames, const RingChannel* channels, uint32_t count) {
    if (!l.ringFrames || !frames) return;
    const Plan p = planOf(l, Input);
    switch (p.form) {
    case Form::Word: return copyChannels<Form::Word, Input>(l, p, packet, frames, channels, count);
    case Form::Reverse: return copyChannels<Form::Reverse, Input>(l, p, packet, frames, channels, count);
    case Form::DopSingle: return copyChannels<Form::DopSingle, Input>(l, p, packet, frames, channels, count);
    case Form::DopDouble: return copyChannels<Form::DopDouble, Input>(l, p, packet, frames, channels, count);
    case Form::Widen: return copyChannels<Form::Widen, Input>(l, p, packet, frames, channels, count);
    case Form::Bytes: return copyChannels<Form::Bytes, Input>(l, p, packet, frames, channels, count);
    }
}

// DSD over PCM silence: the slot's first two bytes, or its only one.
inline uint32_t dopSilenceBytes(const SampleLayout& l) { return std::min<uint32_t>(l.subslot, 2); }

}  // namespace

uint32_t FrameChannels(const SampleLayout& l) {
    if (!l.subslot) return 0;
    const uint32_t slots = l.frameBytes / l.subslot;
    return l.formatMode == zkusb::ZkusbFormatDsdOverPcmDouble ? slots / 2 : slots;
}

void CopyInputToRings(const SampleLayout& l, const uint8_t* packet, uint32_t frames, const RingChannel* channels,
                      uint32_t count) {
    copy<true>(l, const_cast<uint8_t*>(packet), frames, channels, count);
}

void CopyRingsToOutput(const SampleLayout& l, uint8_t* packet, uint32_t frames, const RingChannel* channels,
                       uint32_t count) {
    copy<false>(l, packet, frames, channels, count);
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
