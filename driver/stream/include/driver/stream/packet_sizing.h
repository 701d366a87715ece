// Output packet sizing: how many sample frames each packet of an output request carries.
// Plain arithmetic over a small state, run by the output builder under the transfer lock.
#pragma once

#include <cstdint>

namespace xh::driver {

struct OutputSizing {
    int32_t accumulator;  // remainder against the packets per second
    int32_t correction;   // frames still to add (positive) or drop (negative)
    int32_t carry;        // frames still owed to (positive) or by (negative) the output
};

// Nominal sizing: `remainder` is added per packet; a packet gets nominal + 1 frames when the
// accumulator reaches the packets per second, nominal - 1 when it falls to minus that, else
// the correction counter and then a positive carry decide. Returns the request's frames.
uint32_t SizeNominal(OutputSizing& s, int32_t remainder, uint32_t packetsPerSecond, uint32_t nominal,
                     uint32_t packets, uint32_t* frames);

// Feedback sizing: `wanted` frames plus the carry, limited to packets x perPacketLimit (the
// excess goes back into the carry), spread evenly over the packets. Returns the frames used.
uint32_t SizeFromFeedback(OutputSizing& s, int64_t wanted, uint32_t packets, uint32_t perPacketLimit,
                          uint32_t* frames);

// The remainder of the nominal sizing: rate mod packets per second, or once a measured input
// rate exists, (measured - packets per second x nominal) mod packets per second, keeping the
// sign of the dividend.
int32_t NominalRemainder(uint32_t rate, uint32_t measuredRate, uint32_t packetsPerSecond, uint32_t nominal);

// An input packet's data length is acceptable: whole frames, nominal - 1 to nominal + 1 of them.
bool InputPacketSizeValid(uint32_t bytes, uint32_t frameBytes, uint32_t nominal);

// A header-mode input packet slot: 32-bit sequence number, 32-bit data length, the data and
// the sequence number again (little-endian). `recorded` is the data length the completion
// recorded (the USB length less the 12 framing bytes, 0 below 13 bytes); in marker mode the
// header's own length counts and the sequence numbers must grow past `*lastSequence`, which a
// valid packet moves on. Returns the data length, or 0 when the packet is not valid: a zero
// length field, a trailer beyond the slot or unlike the header.
uint32_t HeaderPacketLength(const uint8_t* slot, uint32_t slotBytes, uint32_t recorded, bool markerMode,
                            uint32_t* lastSequence);

// Marker mode: the data length of an input packet slot whose unfilled frames still carry the
// fill marker (32-bit, at each frame start), found by scanning in steps of `frameBytes`. 0 when
// the slot still starts with the marker (the device has not filled it); the slot's whole frames
// when no marker is left.
uint32_t FilledLength(const uint8_t* slot, uint32_t slotBytes, uint32_t frameBytes);

// Writes the fill marker at every `frameBytes` step of the first `bytes` of a slot (only at
// its start when the frames are narrower than the marker), so that a scan finds exactly the
// frames the device writes next.
void MarkInputSlot(uint8_t* slot, uint32_t bytes, uint32_t frameBytes);

// Header mode with marker mode and the status endpoint read: the client is held inactive
// until the status value changes. `Step` runs once a cycle with whether the client would be
// active and the value last read; it returns whether the client is active. In the cycle that
// sees the first change it is still held and `*listEnd` is set: the input list ends at the
// first packet whose sequence number is not below the value. From the next cycle on the
// client is free.
struct ClientHold {
    uint32_t previous = 0;  // the value of the previous cycle
    bool released = false;
    bool Step(bool wouldBeActive, uint32_t value, bool* listEnd);
};

// The output reserve is too small: the packets prepared beyond the input released, less one
// request and the input offset, are fewer than the output offset (or, when that offset is not
// below requests - 2 requests of packets, than that many less one).
bool OutputReserveShort(uint64_t prepared, uint64_t released, uint32_t packetsPerRequest, uint32_t inOffsetPackets,
                        uint32_t outOffsetPackets, uint32_t requests);

// A little-endian 32-bit word of device bytes.
inline uint32_t ReadLe32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// The sequence number has reached `value` (32-bit serial order).
inline bool SequenceReached(uint32_t sequence, uint32_t value) { return int32_t(sequence - value) >= 0; }

// Feedback packets per request: the request's packets shifted right by (exponent - 1); 0
// means one packet of the pipe's whole transfer size.
uint32_t FeedbackPacketCount(uint32_t requestPackets, uint32_t exponent);

// Bulk mode: frames per request. With `packetsPerIrp` the request carries that many packets of
// the input pipe (twice as many bytes above 50000 Hz); otherwise N frames' worth of blocks, N
// the client's period halved until it is at most 256 (256 without a client, period 0). The
// bytes are then cut to whole blocks of `framesPerBlock` frames.
uint32_t BulkFramesPerRequest(uint32_t packetsPerIrp, uint32_t inMaxPacket, uint32_t rate, uint32_t blockBytes,
                              uint32_t framesPerBlock, uint32_t clientPeriod);

// Bulk mode: bytes of a request of `frames` frames (whole blocks).
uint32_t BulkRequestBytes(uint32_t blockBytes, uint32_t frames, uint32_t framesPerBlock);

}  // namespace xh::driver
