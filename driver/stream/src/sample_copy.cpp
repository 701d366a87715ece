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
// copy; the loops below are specialised for each, slot widths included.
enum class Form : uint8_t {
    Word,       // 4 bytes in order: PCM of 4 or more bytes, native DSD output, the DSD interface
    Reverse,    // 4 bytes reversed: native DSD input
    DopSingle,  // one 16-bit DSD word of a slot
    DopDouble,  // two 16-bit DSD words, of slots 2d and 2d + 1
    Widen3,     // PCM of 3 bytes in the high bytes of a 32-bit client sample
    Widen2,     // of 2 bytes
    Widen1,     // of 1 byte
    Bytes3,     // PCM in the device's own format: 3 bytes
    Bytes2,     // 2 bytes
    BytesN,     // any other width but 4
};

struct Plan {
    Form form;
    bool swap;          // DSD over PCM: the word's bytes change places
    uint32_t step;      // device bytes from one channel's first slot to the next one's
    uint32_t bytes;     // BytesN: device bytes of a sample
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
            p.form = l.subslot == 3 ? Form::Bytes3 : l.subslot == 2 ? Form::Bytes2 : Form::BytesN;
            p.bytes = p.clientBytes = span = l.subslot;
        } else if (l.subslot < 4) {
            p.form = l.subslot == 3 ? Form::Widen3 : l.subslot == 2 ? Form::Widen2 : Form::Widen1;
            span = l.subslot;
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

inline void copy3(uint8_t* to, const uint8_t* from) { to[0] = from[0], to[1] = from[1], to[2] = from[2]; }
inline void copy2(uint8_t* to, const uint8_t* from) { to[0] = from[0], to[1] = from[1]; }

inline void dopWord(bool swap, uint8_t* to, const uint8_t* from) {
    to[0] = from[swap ? 1 : 0];
    to[1] = from[swap ? 0 : 1];
}

// Client bytes of a sample where the form fixes them.
template <Form F>
constexpr uint32_t kClientBytes = F == Form::DopSingle || F == Form::Bytes2 ? 2 : F == Form::Bytes3 ? 3 : 4;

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
    } else if constexpr (F == Form::Widen3) {
        // 24, 16 or 8 bits in the high bytes, zeros below.
        store32(r, uint32_t(s[0]) << 8 | uint32_t(s[1]) << 16 | uint32_t(s[2]) << 24);
    } else if constexpr (F == Form::Widen2) {
        store32(r, uint32_t(s[0]) << 16 | uint32_t(s[1]) << 24);
    } else if constexpr (F == Form::Widen1) {
        store32(r, uint32_t(s[0]) << 24);
    } else if constexpr (F == Form::Bytes3) {
        copy3(r, s);
    } else if constexpr (F == Form::Bytes2) {
        copy2(r, s);
    } else {
        std::memcpy(r, s, p.bytes);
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
    } else if constexpr (F == Form::Widen3 || F == Form::Bytes3) {
        copy3(s, r + (F == Form::Widen3 ? 1 : 0));
    } else if constexpr (F == Form::Widen2 || F == Form::Bytes2) {
        copy2(s, r + (F == Form::Widen2 ? 2 : 0));
    } else if constexpr (F == Form::Widen1) {
        s[0] = r[3];
    } else {
        std::memcpy(s, r, p.bytes);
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

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define XH_SAMPLE_COPY_VECTORS 1

// Channels whose samples sit side by side in each frame move four frames at a time as a
// transposition of 32-bit words: four channels (two at DSD double rate) as 4 x 4, two PCM
// channels of 4-byte slots as 2 x 4.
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
inline __m128i load64(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void store64(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

// Four 3-byte samples (12 bytes, read exactly) as 32-bit words with the sample in the high bytes.
inline __m128i widen24(const uint8_t* s) {
    const __m128i v = _mm_unpacklo_epi64(load64(s), _mm_cvtsi32_si128(int32_t(load32(s + 8))));
    const __m128i m0 = _mm_setr_epi32(int32_t(0xFFFFFF00u), 0, 0, 0);
    const __m128i m1 = _mm_setr_epi32(0, int32_t(0xFFFFFF00u), 0, 0);
    const __m128i m2 = _mm_setr_epi32(0, 0, int32_t(0xFFFFFF00u), 0);
    const __m128i m3 = _mm_setr_epi32(0, 0, 0, int32_t(0xFFFFFF00u));
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_slli_si128(v, 1), m0), _mm_and_si128(_mm_slli_si128(v, 2), m1)),
                        _mm_or_si128(_mm_and_si128(_mm_slli_si128(v, 3), m2), _mm_and_si128(_mm_slli_si128(v, 4), m3)));
}

// The high 3 bytes of four 32-bit words as four 3-byte samples (12 bytes written exactly).
inline void narrow24(uint8_t* s, __m128i v) {
    const __m128i m0 = _mm_setr_epi32(0x00FFFFFF, 0, 0, 0);
    const __m128i m1 = _mm_setr_epi32(int32_t(0xFF000000u), 0x0000FFFF, 0, 0);
    const __m128i m2 = _mm_setr_epi32(0, int32_t(0xFFFF0000u), 0x000000FF, 0);
    const __m128i m3 = _mm_setr_epi32(0, 0, int32_t(0xFFFFFF00u), 0);
    const __m128i n = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(_mm_srli_si128(v, 1), m0), _mm_and_si128(_mm_srli_si128(v, 2), m1)),
        _mm_or_si128(_mm_and_si128(_mm_srli_si128(v, 3), m2), _mm_and_si128(_mm_srli_si128(v, 4), m3)));
    store64(s, n);
    store32(s + 8, uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(n, 8))));
}

// Four frames of a group into its rings: v[k] holds slot k of frames 0..3.
template <Form F>
inline void groupToRings(bool swap, const uint8_t* s, size_t frameBytes, uint8_t* r0, uint8_t* r1, uint8_t* r2,
                         uint8_t* r3) {
    __m128i v0, v1, v2, v3;
    if constexpr (F == Form::Widen3) {
        v0 = widen24(s), v1 = widen24(s + frameBytes), v2 = widen24(s + 2 * frameBytes), v3 = widen24(s + 3 * frameBytes);
    } else if constexpr (F == Form::Widen2) {
        const __m128i zero = _mm_setzero_si128();
        v0 = _mm_unpacklo_epi16(zero, load64(s)), v1 = _mm_unpacklo_epi16(zero, load64(s + frameBytes)),
        v2 = _mm_unpacklo_epi16(zero, load64(s + 2 * frameBytes)), v3 = _mm_unpacklo_epi16(zero, load64(s + 3 * frameBytes));
    } else {
        v0 = load128(s), v1 = load128(s + frameBytes), v2 = load128(s + 2 * frameBytes), v3 = load128(s + 3 * frameBytes);
    }
    transpose(v0, v1, v2, v3);
    if constexpr (F == Form::Word || F == Form::Widen3 || F == Form::Widen2) {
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
        store64(r0, words(v0)), store64(r1, words(v1)), store64(r2, words(v2)), store64(r3, words(v3));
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
    if constexpr (F == Form::DopSingle) {
        const __m128i zero = _mm_setzero_si128();
        auto words = [&](const uint8_t* p) {
            const __m128i v = _mm_unpacklo_epi16(load64(p), zero);
            return swap ? swapBytes16(v) : v;
        };
        v0 = words(r0), v1 = words(r1), v2 = words(r2), v3 = words(r3);
    } else if constexpr (F == Form::DopDouble) {
        const __m128i low = _mm_set1_epi32(0xFFFF);
        __m128i a = load128(r0), b = load128(r1);
        if (swap) a = swapBytes16(a), b = swapBytes16(b);
        v0 = _mm_and_si128(a, low), v1 = _mm_srli_epi32(a, 16), v2 = _mm_and_si128(b, low), v3 = _mm_srli_epi32(b, 16);
    } else {
        v0 = load128(r0), v1 = load128(r1), v2 = load128(r2), v3 = load128(r3);
    }
    transpose(v0, v1, v2, v3);
    if constexpr (F == Form::Widen3) {
        narrow24(s, v0), narrow24(s + frameBytes, v1), narrow24(s + 2 * frameBytes, v2), narrow24(s + 3 * frameBytes, v3);
        return;
    } else if constexpr (F == Form::Widen2) {
        auto high = [](__m128i v) {
            v = _mm_srai_epi32(v, 16);
            return _mm_packs_epi32(v, v);
        };
        store64(s, high(v0)), store64(s + frameBytes, high(v1)), store64(s + 2 * frameBytes, high(v2)),
            store64(s + 3 * frameBytes, high(v3));
        return;
    } else if constexpr (F == Form::DopSingle || F == Form::DopDouble) {
        const __m128i keep = _mm_set1_epi32(int32_t(0xFFFF0000u));
        v0 = _mm_or_si128(v0, _mm_and_si128(load128(s), keep));
        v1 = _mm_or_si128(v1, _mm_and_si128(load128(s + frameBytes), keep));
        v2 = _mm_or_si128(v2, _mm_and_si128(load128(s + 2 * frameBytes), keep));
        v3 = _mm_or_si128(v3, _mm_and_si128(load128(s + 3 * frameBytes), keep));
    }
    store128(s, v0), store128(s + frameBytes, v1), store128(s + 2 * frameBytes, v2), store128(s + 3 * frameBytes, v3);
}

// Four frames of two neighbouring 4-byte slots into their rings, and back.
inline void pairToRings(const uint8_t* s, size_t frameBytes, uint8_t* r0, uint8_t* r1) {
    const __m128i a = _mm_unpacklo_epi64(load64(s), load64(s + frameBytes));  // c0f0 c1f0 c0f1 c1f1
    const __m128i b = _mm_unpacklo_epi64(load64(s + 2 * frameBytes), load64(s + 3 * frameBytes));
    const __m128i x = _mm_shuffle_epi32(a, 0xD8), y = _mm_shuffle_epi32(b, 0xD8);  // c0f0 c0f1 c1f0 c1f1
    store128(r0, _mm_unpacklo_epi64(x, y));
    store128(r1, _mm_unpackhi_epi64(x, y));
}

inline void pairFromRings(uint8_t* s, size_t frameBytes, const uint8_t* r0, const uint8_t* r1) {
    const __m128i a = load128(r0), b = load128(r1);
    const __m128i lo = _mm_unpacklo_epi32(a, b), hi = _mm_unpackhi_epi32(a, b);
    store64(s, lo), store64(s + frameBytes, _mm_unpackhi_epi64(lo, lo));
    store64(s + 2 * frameBytes, hi), store64(s + 3 * frameBytes, _mm_unpackhi_epi64(hi, hi));
}

template <Form F>
constexpr bool kGroupForm = F == Form::Word || F == Form::Reverse || F == Form::DopSingle || F == Form::DopDouble ||
                            F == Form::Widen3 || F == Form::Widen2;
template <Form F>
constexpr bool kPairForm = F == Form::Word;
#else
template <Form F>
constexpr bool kGroupForm = false;
template <Form F>
constexpr bool kPairForm = false;
#endif

// Channels a 4 x 4 group holds.
template <Form F>
constexpr uint32_t kGroupChannels = F == Form::DopDouble ? 2 : 4;

// Device slot bytes a group form is made for.
template <Form F>
constexpr uint32_t kGroupSlot = F == Form::Widen3 ? 3 : F == Form::Widen2 ? 2 : 4;

// `frames` frames of `N` channels (a group, a pair or one channel) between the packet and one
// ring run of each (no wrap inside).
template <Form F, uint32_t N, bool Input>
inline void stretch(const Plan& p, uint32_t frameBytes, uint32_t width, uint8_t* slot, uint8_t* const* ring,
                    uint32_t frames) {
    uint32_t f = 0;
#ifdef XH_SAMPLE_COPY_VECTORS
    if constexpr (N > 1) {
        constexpr size_t clientBytes = kClientBytes<F>;
        const size_t stride = frameBytes;
        for (; f + 4 <= frames; f += 4) {
            const size_t o = f * clientBytes;
            uint8_t* const s = slot + f * stride;
            if constexpr (N == 2 && F == Form::Word) {
                if constexpr (Input)
                    pairToRings(s, stride, ring[0] + o, ring[1] + o);
                else
                    pairFromRings(s, stride, ring[0] + o, ring[1] + o);
            } else {
                uint8_t* const r2 = ring[N > 2 ? 2 : 0];
                uint8_t* const r3 = ring[N > 2 ? 3 : 0];
                if constexpr (Input)
                    groupToRings<F>(p.swap, s, stride, ring[0] + o, ring[1] + o, r2 + o, r3 + o);
                else
                    groupFromRings<F>(p.swap, s, stride, ring[0] + o, ring[1] + o, r2 + o, r3 + o);
            }
        }
    }
#endif
    if (f < frames)
        for (uint32_t k = 0; k < N; ++k)
            channelRun<F, Input>(p, frameBytes, width, slot + size_t(f) * frameBytes + k * p.step,
                                 ring[k] + size_t(f) * width, frames - f);
}

// Ring frame of a channel's first run frame. Channels mostly share a position: the division
// is done again only when it changes.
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

// What one copy call moves: the layout, the plan and the packet run.
struct Run {
    const SampleLayout& l;
    const Plan& p;
    const PacketSpan* packets;
    uint32_t count;
    uint32_t frames;  // of all packets
};

// `N` channels (device channels d, d + 1, ...) over the whole packet run. Packets that lie
// back to back move as one stretch; the ring's end is looked for once when all channels share
// a position and the run fits before it, else at every packet.
template <Form F, uint32_t N, bool Input>
void copyRun(const Run& r, const RingChannel* c, RingIndex& ringIndex) {
    const SampleLayout& l = r.l;
    const size_t slotOffset = size_t(c[0].device) * r.p.step;
    uint32_t index[N];
    uint8_t* ring[N];
    index[0] = ringIndex.of(l, c[0]);
    bool together = index[0] + uint64_t(r.frames) <= l.ringFrames;
    for (uint32_t k = 1; k < N; ++k) together = together && c[k].position == c[0].position;
    if (together) {
        for (uint32_t k = 0; k < N; ++k) ring[k] = c[k].ring + size_t(index[0]) * l.width;
        for (uint32_t i = 0; i < r.count;) {
            uint8_t* const data = r.packets[i].data;
            uint32_t frames = r.packets[i].frames;
            for (++i; i < r.count && r.packets[i].data == data + size_t(frames) * l.frameBytes; ++i)
                frames += r.packets[i].frames;
            stretch<F, N, Input>(r.p, l.frameBytes, l.width, data + slotOffset, ring, frames);
            for (uint32_t k = 0; k < N; ++k) ring[k] += size_t(frames) * l.width;
        }
        return;
    }
    for (uint32_t k = 1; k < N; ++k) index[k] = ringIndex.of(l, c[k]);
    for (uint32_t i = 0; i < r.count; ++i) {
        uint8_t* const slot = r.packets[i].data + slotOffset;
        const uint32_t frames = r.packets[i].frames;
        for (uint32_t f = 0; f < frames;) {
            uint32_t run = frames - f;
            for (uint32_t k = 0; k < N; ++k) {
                run = std::min(run, l.ringFrames - index[k]);
                ring[k] = c[k].ring + size_t(index[k]) * l.width;
            }
            stretch<F, N, Input>(r.p, l.frameBytes, l.width, slot + size_t(f) * l.frameBytes, ring, run);
            f += run;
            for (uint32_t k = 0; k < N; ++k) index[k] = index[k] + run == l.ringFrames ? 0 : index[k] + run;
        }
    }
}

template <Form F, bool Input>
void copyChannels(const Run& r, const RingChannel* c, uint32_t count) {
    const SampleLayout& l = r.l;
    const Plan& p = r.p;
    // Groups need packed ring samples and the slots their form is made for.
    constexpr uint32_t n = kGroupChannels<F>;
    const bool groups = (kGroupForm<F> || kPairForm<F>) && l.subslot == kGroupSlot<F> && l.width == p.clientBytes;
    RingIndex ringIndex;
    for (uint32_t i = 0; i < count;) {
        const uint32_t d = c[i].device;
        if (!p.step || uint64_t(d) * p.step + p.reach > l.frameBytes) {
            ++i;
            continue;
        }
        if constexpr (kGroupForm<F> || kPairForm<F>) {
            // Channels d, d + 1, ... listed in order, with all their slots inside the frame.
            uint32_t along = 1;
            while (groups && along < n && i + along < count && c[i + along].device == d + along) ++along;
            const uint64_t first = uint64_t(d) * p.step;
            if constexpr (kGroupForm<F>) {
                if (along == n && first + 4 * kGroupSlot<F> <= l.frameBytes) {
                    copyRun<F, n, Input>(r, c + i, ringIndex);
                    i += n;
                    continue;
                }
            }
            if constexpr (kPairForm<F>) {
                if (along >= 2 && first + 2 * p.step <= l.frameBytes) {
                    copyRun<F, 2, Input>(r, c + i, ringIndex);
                    i += 2;
                    continue;
                }
            }
        }
        copyRun<F, 1, Input>(r, c + i, ringIndex);
        ++i;
    }
}

template <bool Input>
void copy(const SampleLayout& l, const PacketSpan* packets, uint32_t packetCount, const RingChannel* channels,
          uint32_t count) {
    uint32_t frames = 0;
    for (uint32_t i = 0; i < packetCount; ++i) frames += packets[i].frames;
    if (!l.ringFrames || !frames) return;
    const Plan p = planOf(l, Input);
    const Run r{l, p, packets, packetCount, frames};
    switch (p.form) {
    case Form::Word: return copyChannels<Form::Word, Input>(r, channels, count);
    case Form::Reverse: return copyChannels<Form::Reverse, Input>(r, channels, count);
    case Form::DopSingle: return copyChannels<Form::DopSingle, Input>(r, channels, count);
    case Form::DopDouble: return copyChannels<Form::DopDouble, Input>(r, channels, count);
    case Form::Widen3: return copyChannels<Form::Widen3, Input>(r, channels, count);
    case Form::Widen2: return copyChannels<Form::Widen2, Input>(r, channels, count);
    case Form::Widen1: return copyChannels<Form::Widen1, Input>(r, channels, count);
    case Form::Bytes3: return copyChannels<Form::Bytes3, Input>(r, channels, count);
    case Form::Bytes2: return copyChannels<Form::Bytes2, Input>(r, channels, count);
    case Form::BytesN: return copyChannels<Form::BytesN, Input>(r, channels, count);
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
