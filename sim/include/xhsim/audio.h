// The device's audio streams: capture makes a deterministic ramp (or plays back what the
// host sent, after a fixed delay) at the device clock; playback feeds a FIFO that the device
// clock drains, and the FIFO level steers the 16.16 feedback value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace xh::sim {

// Capture sample of a channel at a frame (frames count from the start of capture):
// 24 bits, the frame number in the upper 16 and the channel in the lower 8.
int32_t rampSample(uint32_t channel, uint64_t frame);
// A 24-bit sample in a subslot of 2, 3 or 4 bytes (little endian, left-justified).
void writeSample(uint8_t* slot, int32_t sample24, uint8_t subslot);
int32_t readSample(const uint8_t* slot, uint8_t subslot);

struct StreamFormat {
    uint8_t channels = 0;
    uint8_t subslot = 0;
    uint32_t frameBytes() const { return uint32_t(channels) * subslot; }
};

class PlaybackStream {
public:
    // One frame of FIFO error moves the feedback by this many 1/65536 frames.
    static constexpr int32_t kFeedbackGain = 64;
    static constexpr int32_t kFeedbackCorrectionLimit = 32768;
    static constexpr uint32_t kHistoryFrames = 16384;

    void start(StreamFormat format, uint32_t targetFrames, uint32_t capacityFrames, size_t keepBytes);
    void stop();
    bool running() const { return format_.channels != 0; }

    // Host data: whole frames of the stream format.
    void receive(const uint8_t* data, uint32_t length);
    void receiveFrame(const uint8_t* frame);
    // The device clock plays frames; clockFrame numbers the first of them.
    void play(uint32_t frames, uint64_t clockFrame);
    uint32_t feedback(uint32_t nominal1616) const;

    // The largest magnitude of each channel among the frames the last play() took (1.0 full
    // scale, 0 for a channel that played nothing); empty while stopped.
    const std::vector<double>& playedPeaks() const { return peaks_; }

    // Loopback source: the sample played at a device clock frame (0 when none).
    void keepHistory(bool on);
    int32_t played(uint32_t channel, uint64_t clockFrame) const;

    uint32_t level() const { return count_; }
    uint32_t room() const { return capacity_ - count_; }
    uint32_t underruns() const { return underruns_; }
    uint32_t overruns() const { return overruns_; }
    uint32_t partialPackets() const { return partial_; }
    uint64_t framesPlayed() const { return playedFrames_; }
    const std::vector<uint8_t>& received() const { return received_; }
    StreamFormat format() const { return format_; }

private:
    StreamFormat format_;
    uint32_t target_ = 0;
    uint32_t capacity_ = 0;
    std::vector<int32_t> fifo_;
    uint32_t head_ = 0;
    uint32_t count_ = 0;
    bool primed_ = false;
    uint32_t underruns_ = 0;
    uint32_t overruns_ = 0;
    uint32_t partial_ = 0;
    uint64_t playedFrames_ = 0;
    size_t keep_ = 0;
    std::vector<uint8_t> received_;
    bool history_ = false;
    std::vector<int32_t> historyRing_;
    uint64_t historyEnd_ = 0;   // clock frame after the last one recorded
    std::vector<double> peaks_;
};

class CaptureStream {
public:
    void start(StreamFormat format);
    void stop();
    bool running() const { return format_.channels != 0; }

    // The device clock made frames in this interval; clockFrame numbers the first of them.
    void produce(uint32_t frames, uint64_t clockFrame);
    // One isochronous packet with this interval's frames; header mode adds the sequence
    // framing. Returns the bytes written.
    uint32_t fillPacket(uint8_t* data, uint32_t room, bool headerMode);
    // Bulk: one block of framesPerBlock frames at the stride, when enough frames are ready.
    bool fillBlock(uint8_t* data, uint32_t blockBytes, uint32_t framesPerBlock, uint32_t stride);

    void loopFrom(const PlaybackStream* playback, uint32_t delayFrames);
    uint64_t framesDelivered() const { return delivered_; }
    uint64_t framesMade() const { return made_; }
    uint32_t lastSequence() const { return sequence_; }
    uint32_t droppedBlocks() const { return droppedBlocks_; }

private:
    int32_t sample(uint32_t channel, uint64_t frame) const;

    StreamFormat format_;
    uint64_t made_ = 0;          // frames made since the start (the ramp position)
    uint64_t clockAtStart_ = 0;  // device clock frame of ramp frame 0
    uint64_t delivered_ = 0;
    uint64_t intervalFirst_ = 0;
    uint32_t intervalFrames_ = 0;
    bool intervalTaken_ = true;
    uint64_t bulkNext_ = 0;      // next ramp frame a bulk block carries
    uint32_t sequence_ = 0;
    uint32_t droppedBlocks_ = 0;
    const PlaybackStream* loop_ = nullptr;
    uint32_t loopDelay_ = 0;
};

}  // namespace xh::sim
