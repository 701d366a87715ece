// The streaming thread's sample copies between USB packets and the rings of the low-latency
// client and of the wave streams. A copy takes a run of packets, decides its format mode and
// slot width once and runs a loop made for them; a ring copy is split at the ring's end, as
// often as the frames need, and neighbouring slots of a frame move as whole words. Real-time safe: no locks, no
// allocation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace xh::driver {

struct SampleLayout {
    uint32_t formatMode;    // ZkusbFormatMode
    uint32_t subslot;       // device bytes per channel sample
    uint32_t frameBytes;    // device bytes per frame
    uint32_t width;         // client bytes per sample
    bool deviceFormat;      // PCM: the client takes the device's own sample format
    uint32_t ringFrames;    // frames per client ring channel
    // DSD over PCM (modes 1 and 2): the bytes of each 16-bit word keep their order instead
    // of being swapped (bulk mode copies samples unchanged).
    bool dopInOrder = false;
};

// Device channels whose samples lie inside a frame: DSD at double rate (mode 2) takes two
// slots a channel. The copies below leave out any channel at or past this count.
uint32_t FrameChannels(const SampleLayout& l);

// One client ring channel of a packet copy.
struct RingChannel {
    uint32_t device;    // device channel
    uint8_t* ring;      // the ring channel's first byte (only read by output copies)
    uint64_t position;  // ring frame of the packet's first frame (taken modulo the ring)
};

// One packet of a run: its first frame and its frames.
struct PacketSpan {
    uint8_t* data;  // only read by input copies
    uint32_t frames;
};

// Room a run copy works in, so that it keeps little on the streaming thread's stack: short
// input packets are joined here (or a table of their frames kept), and the copy's lists of
// channel groups. The caller owns
// it (allocated once, with the stream, one for each direction) and passes it to each copy;
// one copy at a time uses it. Its bytes mean nothing between copies.
inline constexpr size_t kSampleCopyScratchBytes = 27136;
struct SampleCopyScratch {
    alignas(64) uint8_t bytes[kSampleCopyScratchBytes];
};

// The frames of a run of packets, one after the other in time, of every listed channel into
// (or out of) its client ring; a channel's position is the ring frame of the run's first
// frame. The format mode and slot width are decided once for the run; channels listed with
// neighbouring device channels in order (d, d + 1, ...) move together, four (two at DSD
// double rate) at a time, or two PCM channels of 4-byte slots, and eight of DSD over PCM or of
// 24-bit PCM in 32-bit client samples in long runs; packets that lie back to back
// move as one; where all channels stand at one ring frame, the ring's end is met by all at
// once; the list the stream passes (channels d, d + 1, ... at one position, their rings one
// distance apart) moves eight frames at a time over all its channels, with no join. The
// result is that of copying the packets one by one and, in each, the channels one by one in
// list order. Input rings of different channels must not overlap.
void CopyInputToRings(const SampleLayout& l, const PacketSpan* packets, uint32_t packetCount,
                      const RingChannel* channels, uint32_t count, SampleCopyScratch& scratch);
void CopyRingsToOutput(const SampleLayout& l, const PacketSpan* packets, uint32_t packetCount,
                       const RingChannel* channels, uint32_t count, SampleCopyScratch& scratch);
// A run of one packet.
void CopyInputToRings(const SampleLayout& l, const uint8_t* packet, uint32_t frames, const RingChannel* channels,
                      uint32_t count, SampleCopyScratch& scratch);
void CopyRingsToOutput(const SampleLayout& l, uint8_t* packet, uint32_t frames, const RingChannel* channels,
                       uint32_t count, SampleCopyScratch& scratch);

// Device channel `device` of `frames` packet frames into one client ring channel, starting at
// the ring frame `position` (taken modulo the ring). One channel of one packet needs no room.
void CopyInputToRing(const SampleLayout& l, const uint8_t* packet, uint32_t frames, uint32_t device,
                     uint8_t* ringChannel, uint64_t position);
// One client ring channel into device channel `device` of the packet.
void CopyRingToOutput(const SampleLayout& l, uint8_t* packet, uint32_t frames, uint32_t device,
                      const uint8_t* ringChannel, uint64_t position);
// Silence of the format mode, by the one rule (format_modes.h). Whole frames: every slot's
// sample bytes silent, DSD over PCM's marker byte the frame's marker (frames alternate from
// `phase` on), every other byte 0; returns the phase of the frame after them. For buffers and
// packets nothing else has laid out yet.
uint32_t WriteSilentFrames(const SampleLayout& l, uint8_t* packet, uint32_t frames, uint32_t phase);
// The sample bytes of every slot only (markers stay as they were laid), of the whole frame or
// of one device channel.
void WriteSilence(const SampleLayout& l, uint8_t* packet, uint32_t frames);
void SilenceChannel(const SampleLayout& l, uint8_t* packet, uint32_t frames, uint32_t device);

// Wave rings: two channels of `width`-byte samples, `ringBytes` long.
struct WaveLayout {
    uint32_t width;        // 2 or 3
    uint32_t byteOffset;   // of the sample inside the device slot
    uint32_t ringBytes;
};
// Adds ring channel `channel` into device channel `device` with saturation. A device
// channel whose sample would reach past the frame is left out.
void MixWaveIntoOutput(const SampleLayout& l, const WaveLayout& w, uint8_t* packet, uint32_t frames,
                       uint32_t device, const uint8_t* ring, uint32_t channel, uint64_t positionFrames);
void CopyInputToWave(const SampleLayout& l, const WaveLayout& w, const uint8_t* packet, uint32_t frames,
                     uint32_t device, uint8_t* ring, uint32_t channel, uint64_t positionFrames);

}  // namespace xh::driver
