/*
 * Spreads calls over a row of per-channel rings: methods that take an index go through one bounds
 * check, the others loop over all channels. A block runs BeginBlock, PutValue, EndBlock, and
 * GetValue then reads what became current.
 */
#include "dsp/zvubuffer.h"

#include <cstddef>

ZVuBuffer::ZVuBuffer(int32_t numChannels, float initialValue)
    : mChannels(std::size_t(numChannels > 0 ? numChannels : 0)) {
    SetAllValues(initialValue);
}

ZVuBuffer::~ZVuBuffer() = default;

ZVuChannel* ZVuBuffer::Channel(int32_t channel) {
    if (channel < 0 || channel >= int32_t(mChannels.size())) return nullptr;
    return &mChannels[std::size_t(channel)];
}

void ZVuBuffer::PutValue(int32_t channel, float value, int32_t samplePosition) {
    if (ZVuChannel* c = Channel(channel)) c->Push(&value, samplePosition);
}

float ZVuBuffer::GetValue(int32_t channel) {
    float value = 0.0f;
    if (ZVuChannel* c = Channel(channel)) c->GetCurrent(&value);
    return value;
}

void ZVuBuffer::BeginBlock(int32_t timeOffset) {
    for (ZVuChannel& c : mChannels) c.SetTimeOffset(timeOffset);
}

void ZVuBuffer::EndBlock(int32_t numSamples) {
    for (ZVuChannel& c : mChannels) {
        // Shift first: with offset 0 and 64 samples, a value pushed at 10 moves to -54 and becomes
        // current now, while one at 100 moves to 36 and waits.
        c.ShiftTimes(numSamples);
        c.Consume();
    }
}

void ZVuBuffer::Flush() {
    for (ZVuChannel& c : mChannels) c.Consume();
}

void ZVuBuffer::SetValue(int32_t channel, float value) {
    if (ZVuChannel* c = Channel(channel)) c->Reset(&value);
}

void ZVuBuffer::SetAllValues(float value) {
    for (ZVuChannel& c : mChannels) c.Reset(&value);
}

int32_t ZVuBuffer::GetChannelCount() {
    return int32_t(mChannels.size());
}
