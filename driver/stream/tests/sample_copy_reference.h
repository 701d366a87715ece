// The sample copies as they were written first, one sample at a time with the format mode
// decided for every sample: the path the specialised copies must match byte for byte (the
// tests and the benchmark check them against it).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "driver/control/zkusb.h"
#include "driver/stream/sample_copy.h"

namespace xh::driver::reference {

// Moves two bytes, swapped unless `dopInOrder` is set. On output the slot's other bytes keep what
// the packet held.
inline void dopWord(const SampleLayout& l, uint8_t* to, const uint8_t* from) {
    to[0] = from[l.dopInOrder ? 0 : 1];
    to[1] = from[l.dopInOrder ? 1 : 0];
}

inline void toClient(const SampleLayout& l, const uint8_t* frame, uint32_t d, uint8_t* out) {
    switch (l.formatMode) {
    case zkusb::ZkusbFormatDsdOverPcmSingle:
        dopWord(l, out, frame + d * l.subslot);
        break;
    // Each sample takes two slots in a row: with 4-byte slots, device 1 reads its words at frame
    // bytes 8 and 12 and packs them into ring bytes 0-1 and 2-3.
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
            // Shorter slots land in the high bytes of the 4-byte ring sample, with zeros below: a
            // 3-byte slot gives `low` = 1, so byte 0 is cleared and bytes 1 to 3 are filled.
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
            // Takes the sample's last `n` bytes, the reverse of the input side: a 2-byte slot gets
            // ring bytes 2 and 3, and the low two are dropped without rounding.
            const uint32_t n = std::min<uint32_t>(l.subslot, 4);
            std::memcpy(frame + d * l.subslot, in + 4 - n, n);
        }
    }
}

// Bytes from the start of a sample's first slot to the last byte touched; at double rate with
// 4-byte slots that is 4 + 2 = 6, not 8.
inline uint32_t sampleSpan(const SampleLayout& l) {
    switch (l.formatMode) {
    case zkusb::ZkusbFormatDsdOverPcmSingle: return 2;
    case zkusb::ZkusbFormatDsdOverPcmDouble: return l.subslot + 2;
    case zkusb::ZkusbFormatNativeDsd:
    case zkusb::ZkusbFormatDsdInterface: return 4;
    default: return l.deviceFormat ? l.subslot : std::min<uint32_t>(l.subslot, 4);
    }
}

// The offset is widened to 64 bits before multiplying, so a large device number can't wrap round
// and seem to fit.
inline bool sampleFits(const SampleLayout& l, uint32_t device) {
    const uint32_t slots = l.formatMode == zkusb::ZkusbFormatDsdOverPcmDouble ? 2 : 1;
    return device < FrameChannels(l) && uint64_t(device) * slots * l.subslot + sampleSpan(l) <= l.frameBytes;
}

// Calls `copy` with packet frame and ring frame in pairs, in runs split at the ring's end. In a
// ring of 29, position 142 starts at index 26, so five frames go to 26-28, then 0-1.
template <typename F>
inline void forEachRingFrame(const SampleLayout& l, uint32_t frames, uint32_t device, uint64_t position, F copy) {
    // Has to come before the modulo, which would divide by zero for an empty ring. A device
    // outside the frame copies nothing.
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

// Handles one channel of one packet; for packets in a row the caller advances `position` by each
// one's frames.
inline void inputToRing(const SampleLayout& l, const uint8_t* packet, uint32_t frames, uint32_t device, uint8_t* ring,
                 uint64_t position) {
    forEachRingFrame(l, frames, device, position, [&](uint32_t f, uint32_t r) {
        toClient(l, packet + f * l.frameBytes, device, ring + r * l.width);
    });
}

// Writes only this device's bytes, so other channels in the packet stay as they were.
inline void ringToOutput(const SampleLayout& l, uint8_t* packet, uint32_t frames, uint32_t device, const uint8_t* ring,
                  uint64_t position) {
    forEachRingFrame(l, frames, device, position, [&](uint32_t f, uint32_t r) {
        fromClient(l, packet + f * l.frameBytes, device, ring + r * l.width);
    });
}


}  // namespace xh::driver::reference
