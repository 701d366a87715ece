/*
 * Simulates the audio side of a device: sample packing, a playback FIFO and a capture source.
 * Received bytes become frames in the playback ring; play drains it by the device clock once it
 * has filled to its target, and feedback turns the fill level into a rate. For capture, produce
 * advances the count of frames made, and fillPacket or fillBlock turns them into bytes, from a
 * ramp or from what a playback stream played. A looped capture needs that playback's history
 * switched on.
 */
#include "xhsim/audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace xh::sim {

namespace {
constexpr uint32_t kBulkBacklogBlocks = 64;   // blocks a bulk capture holds before dropping
constexpr double kFullScale24 = 8388608.0;    // 2^23

// A sample as readSample gives it (24 bits, unsigned) as the signed number it stands for.
int32_t signed24(int32_t v) {
    // Flipping the sign bit and subtracting 2^23 extends the sign: 0xFFFFFF becomes 0x7FFFFF, then
    // -1.
    return int32_t((uint32_t(v) & 0xFFFFFFu) ^ 0x800000u) - 0x800000;
}
}

// Frame number in the upper 16 bits, channel in the low 8: channel 2 of frame 0x1234 gives
// 0x123402. The ramp repeats after 65536 frames, and a 2-byte subslot loses the channel.
int32_t rampSample(uint32_t channel, uint64_t frame) {
    return static_cast<int32_t>(((frame & 0xFFFF) << 8) | (channel & 0xFF));
}

// Little-endian and left-justified: two bytes drop the low 8 bits, four bytes put a zero byte
// below the sample.
void writeSample(uint8_t* slot, int32_t sample24, uint8_t subslot) {
    uint32_t v = static_cast<uint32_t>(sample24) & 0xFFFFFF;
    switch (subslot) {
        case 2:
            slot[0] = static_cast<uint8_t>(v >> 8);
            slot[1] = static_cast<uint8_t>(v >> 16);
            break;
        case 3:
            slot[0] = static_cast<uint8_t>(v);
            slot[1] = static_cast<uint8_t>(v >> 8);
            slot[2] = static_cast<uint8_t>(v >> 16);
            break;
        default:
            slot[0] = 0;
            slot[1] = static_cast<uint8_t>(v);
            slot[2] = static_cast<uint8_t>(v >> 8);
            slot[3] = static_cast<uint8_t>(v >> 16);
            break;
    }
}

int32_t readSample(const uint8_t* slot, uint8_t subslot) {
    uint32_t v;
    switch (subslot) {
        case 2: v = (uint32_t(slot[0]) << 8) | (uint32_t(slot[1]) << 16); break;
        case 3: v = slot[0] | (uint32_t(slot[1]) << 8) | (uint32_t(slot[2]) << 16); break;
        default: v = slot[1] | (uint32_t(slot[2]) << 8) | (uint32_t(slot[3]) << 16); break;
    }
    return static_cast<int32_t>(v);
}

// --- playback -----------------------------------------------------------------------------

void PlaybackStream::start(StreamFormat format, uint32_t targetFrames, uint32_t capacityFrames,
                           size_t keepBytes) {
    format_ = format;
    // A target above the capacity could never be reached, and play would never prime.
    target_ = std::min(targetFrames, capacityFrames);
    capacity_ = capacityFrames;
    fifo_.assign(size_t(capacity_) * format.channels, 0);
    head_ = count_ = 0;
    primed_ = false;
    keep_ = keepBytes;
    received_.clear();
    underruns_ = overruns_ = partial_ = 0;
    playedFrames_ = 0;
    peaks_.assign(format.channels, 0.0);
}

void PlaybackStream::stop() {
    format_ = {};
    peaks_.clear();
    count_ = 0;
    primed_ = false;
}

void PlaybackStream::receiveFrame(const uint8_t* frame) {
    // When full, the new frame is dropped and the older ones stay. A capacity of zero also returns
    // here, before the modulo below.
    if (count_ == capacity_) {
        ++overruns_;
        return;
    }
    uint32_t at = (head_ + count_) % capacity_;
    for (uint32_t c = 0; c < format_.channels; ++c)
        fifo_[size_t(at) * format_.channels + c] = readSample(frame + c * format_.subslot, format_.subslot);
    ++count_;
}

void PlaybackStream::receive(const uint8_t* data, uint32_t length) {
    if (!running()) return;
    // The inner min stops the subtraction from wrapping once the limit is reached. With keep_ 100
    // and 90 bytes held, a 20-byte packet adds 10.
    size_t keep = std::min<size_t>(length, keep_ - std::min(keep_, received_.size()));
    received_.insert(received_.end(), data, data + keep);
    uint32_t fb = format_.frameBytes();
    if (length % fb != 0) ++partial_;
    for (uint32_t off = 0; off + fb <= length; off += fb) receiveFrame(data + off);
}

void PlaybackStream::play(uint32_t frames, uint64_t clockFrame) {
    if (!running()) return;
    if (!primed_ && count_ >= target_ && count_ > 0) {
        primed_ = true;
        // Playing starts with the target held (at least one interval): a surplus that came
        // with the last packet is passed over, so that the FIFO delays by its target.
        const uint32_t keep = std::max(target_, frames);
        if (count_ > keep) {
            head_ = (head_ + (count_ - keep)) % capacity_;
            count_ = keep;
        }
    }
    uint32_t take = 0;
    if (primed_) {
        take = std::min(frames, count_);
        // Clearing primed_ means that one underrun is counted per drain, not one per silent
        // interval.
        if (take < frames) {
            ++underruns_;
            primed_ = false;   // wait for the FIFO to refill
        }
    }
    std::fill(peaks_.begin(), peaks_.end(), 0.0);
    for (uint32_t f = 0; f < take; ++f) {
        const int32_t* row = &fifo_[size_t((head_ + f) % capacity_) * format_.channels];
        for (uint32_t c = 0; c < format_.channels; ++c)
            peaks_[c] = std::max(peaks_[c], std::abs(double(signed24(row[c]))) / kFullScale24);
    }
    // Rows follow the device clock, not the FIFO, so missing frames are stored as silence and
    // played can look them up by clock frame.
    for (uint32_t f = 0; f < frames; ++f) {
        if (history_) {
            size_t row = size_t((clockFrame + f) % kHistoryFrames) * format_.channels;
            for (uint32_t c = 0; c < format_.channels; ++c)
                historyRing_[row + c] = f < take ? fifo_[size_t(head_) * format_.channels + c] : 0;
        }
        if (f < take) head_ = (head_ + 1) % capacity_;
    }
    count_ -= take;
    playedFrames_ += take;
    historyEnd_ = clockFrame + frames;
}

uint32_t PlaybackStream::feedback(uint32_t nominal1616) const {
    if (!primed_) return nominal1616;
    // Signed arithmetic is needed because count_ may exceed target_: target 48 with 50 held gives
    // -2 before the gain.
    int64_t correction = (int64_t(target_) - int64_t(count_)) * kFeedbackGain;
    correction = std::clamp<int64_t>(correction, -kFeedbackCorrectionLimit, kFeedbackCorrectionLimit);
    return static_cast<uint32_t>(int64_t(nominal1616) + correction);
}

// Call after start, since the ring is sized by the channel count then in force; each call wipes
// it.
void PlaybackStream::keepHistory(bool on) {
    history_ = on;
    historyRing_.assign(on ? size_t(kHistoryFrames) * std::max<uint8_t>(format_.channels, 1) : 0, 0);
}

int32_t PlaybackStream::played(uint32_t channel, uint64_t clockFrame) const {
    if (!history_ || !running() || channel >= format_.channels) return 0;
    if (clockFrame >= historyEnd_ || historyEnd_ - clockFrame > kHistoryFrames) return 0;
    return historyRing_[size_t(clockFrame % kHistoryFrames) * format_.channels + channel];
}

// --- capture ------------------------------------------------------------------------------

void CaptureStream::start(StreamFormat format) {
    format_ = format;
    made_ = delivered_ = 0;
    intervalFrames_ = 0;
    // Gives fillPacket nothing to send until the first produce.
    intervalTaken_ = true;
    bulkNext_ = 0;
    sequence_ = 0;
    droppedBlocks_ = 0;
    clockAtStart_ = UINT64_MAX;
}

void CaptureStream::stop() { format_ = {}; }

// Keeps the pointer, so the playback must outlive its use here; null goes back to the ramp.
void CaptureStream::loopFrom(const PlaybackStream* playback, uint32_t delayFrames) {
    loop_ = playback;
    loopDelay_ = delayFrames;
}

// Replaces the previous interval: frames that fillPacket did not take are passed over there, but
// fillBlock still reaches them through made_.
void CaptureStream::produce(uint32_t frames, uint64_t clockFrame) {
    if (!running()) return;
    if (clockAtStart_ == UINT64_MAX) clockAtStart_ = clockFrame;
    intervalFirst_ = made_;
    intervalFrames_ = frames;
    intervalTaken_ = false;
    made_ += frames;
}

int32_t CaptureStream::sample(uint32_t channel, uint64_t frame) const {
    if (loop_) {
        uint64_t clock = clockAtStart_ + frame;
        // With a start at clock 1000 and a delay of 48, frame 10 reads clock 962. The comparison
        // keeps the subtraction from wrapping.
        return clock >= loopDelay_ ? loop_->played(channel, clock - loopDelay_) : 0;
    }
    return rampSample(channel, frame);
}

// Hands out an interval once. Header mode puts the sequence and byte count before the samples and
// repeats the sequence after them, 12 bytes in all.
uint32_t CaptureStream::fillPacket(uint8_t* data, uint32_t room, bool headerMode) {
    if (!running() || intervalTaken_) return 0;
    intervalTaken_ = true;
    uint32_t fb = format_.frameBytes();
    uint32_t framing = headerMode ? 12 : 0;
    if (room < framing) return 0;
    // Room for 100 bytes with 8-byte frames and a header holds 11 frames; the rest of the interval
    // is not sent later by this path.
    uint32_t frames = std::min(intervalFrames_, (room - framing) / fb);
    uint8_t* out = data + (headerMode ? 8 : 0);
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < format_.channels; ++c)
            writeSample(out + f * fb + c * format_.subslot, sample(c, intervalFirst_ + f), format_.subslot);
    delivered_ += frames;
    uint32_t bytes = frames * fb;
    if (!headerMode) return bytes;
    ++sequence_;
    auto put32 = [](uint8_t* p, uint32_t v) {
        p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
    };
    put32(data, sequence_);
    put32(data + 4, bytes);
    put32(data + 8 + bytes, sequence_);
    return bytes + framing;
}

bool CaptureStream::fillBlock(uint8_t* data, uint32_t blockBytes, uint32_t framesPerBlock, uint32_t stride) {
    // Zero frames per block could make the loop below endless.
    if (!running() || framesPerBlock == 0) return false;
    uint64_t backlog = uint64_t(kBulkBacklogBlocks) * framesPerBlock;
    // Drops the oldest blocks whole: at 10 frames per block with 655 waiting, two go and 635
    // remain.
    while (made_ - bulkNext_ > backlog) {
        bulkNext_ += framesPerBlock;
        ++droppedBlocks_;
    }
    if (made_ - bulkNext_ < framesPerBlock) return false;
    std::memset(data, 0, blockBytes);
    for (uint32_t f = 0; f < framesPerBlock && (f + 1) * stride <= blockBytes; ++f)
        for (uint32_t c = 0; c < format_.channels; ++c)
            writeSample(data + f * stride + c * format_.subslot, sample(c, bulkNext_ + f), format_.subslot);
    bulkNext_ += framesPerBlock;
    delivered_ += framesPerBlock;
    return true;
}

}  // namespace xh::sim
