/*
 * Computes how many frames or bytes each USB packet or request carries, and finds how much of a
 * received slot holds data. Output sizing works on an OutputSizing that the caller keeps between
 * requests, so fractions and unpaid frames of one request reach the next. NominalRemainder
 * supplies the remainder that SizeNominal accumulates, while SizeFromFeedback spreads a known
 * total. The slot functions rely on markers or sequence words written around the data.
 */
#include "driver/stream/packet_sizing.h"

#include <algorithm>

namespace xh::driver {

// With remainder 4100, 8000 packets per second and nominal 5, the accumulator goes 4100, 8200,
// wraps to 200, then 4300, so the packets get 5, 6, 5 frames. Correction and then positive carry
// are used only in packets where it does not wrap, so no packet is more than one frame off
// nominal.
uint32_t SizeNominal(OutputSizing& s, int32_t remainder, uint32_t packetsPerSecond, uint32_t nominal,
                     uint32_t packets, uint32_t* frames) {
    const int32_t pps = static_cast<int32_t>(packetsPerSecond);
    uint32_t total = 0;
    for (uint32_t k = 0; k < packets; ++k) {
        s.accumulator += remainder;
        uint32_t f = nominal;
        if (s.accumulator >= pps) {
            s.accumulator -= pps;
            // A negative carry is paid back by leaving out this extra frame.
            if (s.carry < 0)
                ++s.carry;
            else
                f = nominal + 1;
        } else if (s.accumulator <= -pps) {
            s.accumulator += pps;
            f = nominal ? nominal - 1 : 0;
        } else if (s.correction > 0) {
            f = nominal + 1;
            --s.correction;
        } else if (s.correction < 0) {
            f = nominal ? nominal - 1 : 0;
            ++s.correction;
        } else if (s.carry > 0) {
            f = nominal + 1;
            --s.carry;
        }
        frames[k] = f;
        total += f;
    }
    return total;
}

uint32_t SizeFromFeedback(OutputSizing& s, int64_t wanted, uint32_t packets, uint32_t perPacketLimit,
                          uint32_t* frames) {
    if (packets == 0) return 0;
    int64_t total = wanted + s.carry;
    s.carry = 0;
    if (total < 0) {
        // A debt larger than the request sends nothing and stays in `carry`.
        s.carry = static_cast<int32_t>(total);
        total = 0;
    }
    const int64_t limit = int64_t(packets) * perPacketLimit;
    if (total > limit) {
        // With 8 packets of at most 6 frames, 50 wanted frames send 48 and carry 2.
        s.carry = static_cast<int32_t>(total - limit);
        total = limit;
    }
    const uint32_t base = static_cast<uint32_t>(total / packets);
    const uint32_t rest = static_cast<uint32_t>(total % packets);
    // Starting one short of a wrap gives the first packet an extra frame if there is a rest: 44
    // frames over 8 packets become 6, 5, 6, 5 and so on.
    uint32_t sum = packets - 1;
    for (uint32_t k = 0; k < packets; ++k) {
        sum += rest;
        frames[k] = base;
        if (sum >= packets) {
            ++frames[k];
            sum -= packets;
        }
    }
    return static_cast<uint32_t>(total);
}

int32_t NominalRemainder(uint32_t rate, uint32_t measuredRate, uint32_t packetsPerSecond, uint32_t nominal) {
    if (packetsPerSecond == 0) return 0;
    if (!measuredRate) return static_cast<int32_t>(rate % packetsPerSecond);
    // Signed, since a device may run slow: 47900 measured at 8000 packets of 6 gives -100, and
    // SizeNominal then drops a frame every 80 packets.
    const int64_t dividend = int64_t(measuredRate) - int64_t(packetsPerSecond) * nominal;
    return static_cast<int32_t>(dividend % int64_t(packetsPerSecond));
}

bool InputPacketSizeValid(uint32_t bytes, uint32_t frameBytes, uint32_t nominal) {
    if (frameBytes == 0 || bytes % frameBytes) return false;
    const uint32_t frames = bytes / frameBytes;
    // Adding 1 on the left avoids a wrap below zero when nominal is 0. For nominal 6, packets of 5
    // to 7 frames pass.
    return frames + 1 >= nominal && frames <= nominal + 1;
}

uint32_t FeedbackPacketCount(uint32_t requestPackets, uint32_t exponent) {
    const uint32_t shift = exponent ? exponent - 1 : 0;
    // Exponent 4 means one value per 8 packets, so 32 packets give 4. Shifts of 32 or more are
    // undefined in C++ and yield 0 here.
    return std::min<uint32_t>(shift >= 32 ? 0 : requestPackets >> shift, 128);
}

uint32_t BulkFramesPerRequest(uint32_t packetsPerIrp, uint32_t inMaxPacket, uint32_t rate, uint32_t blockBytes,
                              uint32_t framesPerBlock, uint32_t clientPeriod) {
    if (!blockBytes || !framesPerBlock) return 0;
    uint64_t bytes;
    if (packetsPerIrp) {
        bytes = uint64_t(packetsPerIrp) * inMaxPacket * (rate > 50000 ? 2 : 1);
    } else {
        uint32_t n = clientPeriod ? clientPeriod : 256;
        while (n > 256) n /= 2;
        bytes = uint64_t(blockBytes) * n / framesPerBlock;
    }
    // Divides first to keep whole blocks only: 2048 bytes in blocks of 512 with 10 frames each
    // give 40 frames.
    return static_cast<uint32_t>(bytes / blockBytes * framesPerBlock);
}

uint32_t BulkRequestBytes(uint32_t blockBytes, uint32_t frames, uint32_t framesPerBlock) {
    return framesPerBlock ? static_cast<uint32_t>(uint64_t(blockBytes) * frames / framesPerBlock) : 0;
}

uint32_t HeaderPacketLength(const uint8_t* slot, uint32_t slotBytes, uint32_t recorded, bool markerMode,
                            uint32_t* lastSequence) {
    auto read32 = [](const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); };
    if (!slot || slotBytes < 12) return 0;
    const uint32_t sequence = read32(slot);
    const uint32_t field = read32(slot + 4);
    const uint32_t length = markerMode ? field : recorded;
    if (field == 0 || length == 0 || length > slotBytes - 12) return 0;
    // The sequence word is repeated right after the data, at 8 + length; a mismatch means the
    // packet is not complete. The length check above keeps this read inside the slot.
    if (read32(slot + 8 + length) != sequence) return 0;
    if (markerMode) {
        // A sequence not above the last one taken is refused, so a slot is not read twice.
        if (sequence <= *lastSequence) return 0;
        *lastSequence = sequence;
    }
    return length;
}

uint32_t FilledLength(const uint8_t* slot, uint32_t slotBytes, uint32_t frameBytes) {
    constexpr uint8_t kMarker[4] = {0x14, 0x66, 0xDD, 0x1F};  // 0x1FDD6614, little-endian
    if (!slot || frameBytes < 4) return 0;
    uint64_t at = 0;  // 64-bit: a step never wraps back into the slot
    // Steps by frames, as MarkInputSlot does, and stops at the first frame still marked. With no
    // marker left, the result is all whole frames in the slot.
    for (; at + frameBytes <= slotBytes; at += frameBytes)
        if (std::equal(kMarker, kMarker + 4, slot + at)) break;
    return static_cast<uint32_t>(at);
}

void MarkInputSlot(uint8_t* slot, uint32_t bytes, uint32_t frameBytes) {
    constexpr uint8_t kMarker[4] = {0x14, 0x66, 0xDD, 0x1F};
    if (!slot || bytes < 4) return;
    const uint32_t step = frameBytes >= 4 ? frameBytes : bytes;
    for (uint64_t at = 0; at + 4 <= bytes; at += step) std::copy(kMarker, kMarker + 4, slot + at);
}

// Holds the client inactive until the value differs from the previous call's while it would be
// active. That call sets listEnd but still returns false; only later calls pass wouldBeActive
// through.
bool ClientHold::Step(bool wouldBeActive, uint32_t value, bool* listEnd) {
    const bool changed = value != previous;
    previous = value;
    *listEnd = false;
    if (released) return wouldBeActive;
    if (wouldBeActive && changed) {
        released = true;
        *listEnd = true;
    }
    return false;
}

bool OutputReserveShort(uint64_t prepared, uint64_t released, uint32_t packetsPerRequest, uint32_t inOffsetPackets,
                        uint32_t outOffsetPackets, uint32_t requests) {
    // Signed, so a reserve below zero counts as short instead of wrapping. With 8 packets per
    // request and 4 requests the product is 16: an output offset of 8 is the floor itself, one of
    // 20 is cut to 15.
    const int64_t reserve =
        int64_t(prepared) - int64_t(released) - int64_t(packetsPerRequest) - int64_t(inOffsetPackets);
    const int64_t product = int64_t(packetsPerRequest) * (int64_t(requests) - 2);
    const int64_t floor = int64_t(outOffsetPackets) < product ? int64_t(outOffsetPackets) : product - 1;
    return reserve < floor;
}

}  // namespace xh::driver
