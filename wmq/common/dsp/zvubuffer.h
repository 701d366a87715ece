// Meter values carried from the DSP core to whoever displays them. Each channel is a small
// ring of timed values plus the value that counts as current: the core pushes a value with
// its sample position in the block, the block end shifts every pending time by the block
// length, and values whose time has come become current.
//
// Threads: the effect's buffer is written and consumed on the audio thread, the
// controller's on the UI thread. No lock; no allocation after construction.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

template <typename T, int32_t N>
class ZTemplateVuBufferInfo {
public:
    static_assert(N >= 2, "a ring needs room for one pending value");

    virtual ~ZTemplateVuBufferInfo() {}

    // The value becomes current; everything pending is dropped.
    virtual int32_t Reset(const T* value) {
        mCurrent = *value;
        mRead = 0;
        mWrite = 0;
        return 0;
    }

    // Queues the value at time + offset and returns the write index. A full ring (N - 1
    // pending) replaces the newest pending value and keeps its time, so a burst never
    // wraps onto the read index and loses what is waiting.
    virtual int32_t Push(const T* value, int32_t time) {
        const int32_t next = (mWrite + 1) % N;
        if (next == mRead) {
            mRing[(mWrite + N - 1) % N].value = *value;
            return mWrite;
        }
        mRing[mWrite] = {*value, AddTime(time, mTimeOffset)};
        mWrite = next;
        return mWrite;
    }

    virtual T* GetCurrent(T* out) {
        *out = mCurrent;
        return out;
    }

    // The value at time: the newest pending value whose time is not later, else the
    // current one. Nothing is consumed.
    virtual T* GetValueAt(T* out, int32_t time) {
        *out = mCurrent;
        for (int32_t i = mRead; i != mWrite && time >= mRing[i].time; i = (i + 1) % N) *out = mRing[i].value;
        return out;
    }

    virtual void SetTimeOffset(int32_t offset) { mTimeOffset = offset; }

    virtual void ShiftTimes(int32_t count) {
        for (int32_t i = mRead; i != mWrite; i = (i + 1) % N) mRing[i].time = AddTime(mRing[i].time, -int64_t(count));
    }

    virtual void Consume() {
        while (mRead != mWrite && mRing[mRead].time <= 0) {
            mCurrent = mRing[mRead].value;
            mRead = (mRead + 1) % N;
        }
    }

    int32_t GetPendingCount() const { return (mWrite - mRead + N) % N; }

private:
    struct Entry {
        T value;
        int32_t time;
    };

    // Times saturate at the ends of the 32-bit range instead of wrapping.
    static int32_t AddTime(int32_t time, int64_t delta) {
        const int64_t sum = int64_t(time) + delta;
        if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
        if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
        return int32_t(sum);
    }

    Entry mRing[N]{};
    T mCurrent{};
    int32_t mTimeOffset = 0;
    int32_t mRead = 0;
    int32_t mWrite = 0;
};

using ZVuChannel = ZTemplateVuBufferInfo<float, 256>;

// A channel index outside 0..count-1 is ignored by setters and reads 0.0.
class ZVuBuffer {
public:
    ZVuBuffer(int32_t numChannels, float initialValue);
    ZVuBuffer(const ZVuBuffer&) = delete;
    ZVuBuffer& operator=(const ZVuBuffer&) = delete;

    virtual ~ZVuBuffer();
    // Queues a value at a sample position of the current block.
    virtual void PutValue(int32_t channel, float value, int32_t samplePosition);
    virtual float GetValue(int32_t channel);
    virtual void BeginBlock(int32_t timeOffset);
    virtual void EndBlock(int32_t numSamples);
    // Values whose time has come become current (a value pushed at 0 with offset 0 does).
    virtual void Flush();
    // The value becomes current at once; pending values are dropped.
    virtual void SetValue(int32_t channel, float value);
    virtual void SetAllValues(float value);
    virtual int32_t GetChannelCount();

private:
    ZVuChannel* Channel(int32_t channel);

    std::vector<ZVuChannel> mChannels;
};
