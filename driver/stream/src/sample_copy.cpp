#include "driver/stream/sample_copy.h"

#include <algorithm>
#include <cstring>

#include "driver/stream/format_modes.h"

namespace xh::driver {

namespace {

// One 16-bit DSD word between a device slot and the client: swapped, or in order.
inline void dopWord(const SampleLayout& l, uint8_t* to, const uint8_t* from) {
    to[0] = from[l.dopInOrder ? 0 : 1];
    to[1] = from[l.dopInOrder ? 1 : 0];
}

// Client bytes of one frame from the device frame.
inline void toClient(const SampleLayout& l, const uint8_t* frame, uint32_t d, uint8_t* out) {
    switch (l.formatMode) {
    case zkusb::ZkusbFormatDsdOverPcmSingle:
        dopWord(l, out, frame + d * l.subslot);
        break;
    case zkusb::ZkusbFormatDsdOverPcmDouble: {
        const uint8_t* a = frame + 2 * d * l.subslot;
        dopWord(l, out, a);
        dopWord(l, out + 2, a + l.subslot);
        break;
    }
    case zkusb::ZkusbFormatNativeDsd: {
        const uint8_t* s = frame + d * l.subslot;
        out[0] = s[3];
        out[1] = s[2];
        out[2] = s[1];
        out[3] = s[0];
        break;
    }
    case zkusb::ZkusbFormatDsdInterface:
        std::memcpy(out, frame + d * l.subslot, 4);
        break;
    default:
        if (l.deviceFormat) {
            std::memcpy(out, frame + d * l.subslot, l.subslot);
        } else {
            const uint32_t low = 4 - std::min<uint32_t>(l.subslot, 4);
            std::memset(out, 0, low);
            std::memcpy(out + low, frame + d * l.subslot, 4 - low);
        }
    }
}

inline void fromClient(const SampleLayout& l, uint8_t* frame, uint32_t d, const uint8_t* in) {
    switch (l.formatMode) {
    case zkusb::ZkusbFormatDsdOverPcmSingle:
        dopWord(l, frame + d * l.subslot, in);
        break;
    case zkusb::ZkusbFormatDsdOverPcmDouble: {
        uint8_t* a = frame + 2 * d * l.subslot;
        dopWord(l, a, in);
        dopWord(l, a + l.subslot, in + 2);
        break;
    }
    case zkusb::ZkusbFormatNativeDsd:
    case zkusb::ZkusbFormatDsdInterface:
        std::memcpy(frame + d * l.subslot, in, 4);
        break;
    default:
        if (l.deviceFormat) {
            std::memcpy(frame + d * l.subslot, in, l.subslot);
        } else {
            const uint32_t n = std::min<uint32_t>(l.subslot, 4);
            std::memcpy(frame + d * l.subslot, in + 4 - n, n);
        }
    }
}

// Whether a wave sample of device channel `device` lies inside the frame.
inline bool waveFits(const SampleLayout& l, const WaveLayout& w, uint32_t device) {
    return device < FrameChannels(l) && uint64_t(device) * l.subslot + w.byteOffset + w.width <= l.frameBytes;
}

}  // namespace

uint32_t FrameChannels(const SampleLayout& l) {
    if (!l.subslot) return 0;
    const uint32_t slots = l.frameBytes / l.subslot;
    return l.formatMode == zkusb::ZkusbFormatDsdOverPcmDouble ? slots / 2 : slots;
}

namespace {

// Device bytes a client sample touches from its channel's first slot.
uint32_t sampleSpan(const SampleLayout& l) {
    switch (l.formatMode) {
    case zkusb::ZkusbFormatDsdOverPcmSingle: return 2;
    case zkusb::ZkusbFormatDsdOverPcmDouble: return l.subslot + 2;
    case zkusb::ZkusbFormatNativeDsd:
    case zkusb::ZkusbFormatDsdInterface: return 4;
    default: return l.deviceFormat ? l.subslot : std::min<uint32_t>(l.subslot, 4);
    }
}

// Whether device channel `device`'s sample lies inside the frame: a 4-byte DSD sample in
// narrower slots reaches into the next slot, and for the last channel past the frame.
bool sampleFits(const SampleLayout& l, uint32_t device) {
    const uint32_t slots = l.formatMode == zkusb::ZkusbFormatDsdOverPcmDouble ? 2 : 1;
    return device < FrameChannels(l) && uint64_t(device) * slots * l.subslot + sampleSpan(l) <= l.frameBytes;
}

// Calls copy(packet frame, ring frame) for `frames` frames of a packet, the ring's from
// `position` on, wrapping at the ring's end; nothing for a device channel whose sample the
// frame lacks.
template <typename F>
inline void forEachRingFrame(const SampleLayout& l, uint32_t frames, uint32_t device, uint64_t position, F copy) {
    if (!l.ringFrames || !sampleFits(l, device)) return;
    uint32_t index = static_cast<uint32_t>(position % l.ringFrames);
    uint32_t f = 0;
    while (f < frames) {
        const uint32_t run = std::min(frames - f, l.ringFrames - index);
        for (uint32_t i = 0; i < run; ++i) copy(f + i, index + i);
        f += run;
        index = 0;
    }
}

}  // namespace

void CopyInputToRing(const SampleLayout& l, const uint8_t* packet, uint32_t frames, uint32_t device,
                     uint8_t* ringChannel, uint64_t position) {
    forEachRingFrame(l, frames, device, position, [&](uint32_t f, uint32_t r) {
        toClient(l, packet + f * l.frameBytes, device, ringChannel + r * l.width);
    });
}

void CopyRingToOutput(const SampleLayout& l, uint8_t* packet, uint32_t frames, uint32_t device,
                      const uint8_t* ringChannel, uint64_t position) {
    forEachRingFrame(l, frames, device, position, [&](uint32_t f, uint32_t r) {
        fromClient(l, packet + f * l.frameBytes, device, ringChannel + r * l.width);
    });
}

void WriteSilence(const SampleLayout& l, uint8_t* packet, uint32_t frames) {
    const uint32_t bytes = frames * l.frameBytes;
    if (l.formatMode == zkusb::ZkusbFormatPcm || !l.subslot) {
        std::memset(packet, 0, bytes);
        return;
    }
    const uint32_t fill = SlotFormatOf(l.formatMode) == SlotFormat::DsdOverPcm ? 2 : l.subslot;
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
                s[0] = s[1] = kDsdSilence;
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
