// DSP effect assignment: four strip slots (one unit each) and one guitar amp (two units)
// shared by the four input channels, recorded in the channels' insert fields.
#include <algorithm>
#include <cstring>
#include <utility>

#include "quorvel/memory_model.h"

namespace xh::quorvel {
namespace {

constexpr int kCapacityUnits = 4;
constexpr int32_t kHighestEffectRateCode = 3;  // 176.4 kHz and 192 kHz hold no effects

uint16_t InsertField(InsertPoint point) {
    return point == InsertPoint::Pre ? ChFxInsPrePatch : ChFxInsPostPatch;
}
uint16_t AmpField(InsertPoint point) {
    return point == InsertPoint::Pre ? ChGtrFxInsPrePatch : ChGtrFxInsPostPatch;
}
InsertPoint Other(InsertPoint point) {
    return point == InsertPoint::Pre ? InsertPoint::Post : InsertPoint::Pre;
}

}  // namespace

// Each refusal named here has its own bit and 0 means success. The remaining results, such as
// Paired and Absent, share the answer 1.
uint32_t ResourceAnswer(EffectResult result) {
    switch (result) {
    case EffectResult::Ok: return 0;
    case EffectResult::Rate: return 16;
    case EffectResult::Full: return 256;
    case EffectResult::Conflict: return 4096;
    default: return 1;
    }
}

// The slot table is rebuilt from the channel insert fields on each call, because those fields are
// the record. A field holds the slot number plus one: 3 on channel 5 means that channel 5 owns
// slot 2, and 0 means no strip. Values outside 1 to kStripCount are ignored, and a negative owner
// marks a free slot.
MemoryModel::SlotTable MemoryModel::ReadSlots() const {
    SlotTable slots;
    for (uint16_t c = 0; c < kInputChannelCount; ++c) {
        for (InsertPoint p : {InsertPoint::Pre, InsertPoint::Post}) {
            const int32_t v = Get(InsertField(p), c);
            // A slot claimed twice (damaged data) belongs to its first claimant.
            if (v >= 1 && v <= kStripCount && slots[v - 1].owner < 0)
                slots[v - 1] = Slot{int8_t(c), p};
        }
    }
    return slots;
}

// Turns a new slot table back into insert fields. Both fields of each channel start at 0, so a
// channel that lost its slot is cleared. The slot contents must already be in place, because this
// only raises flags and writes the fields.
void MemoryModel::CommitSlots(const SlotTable& before, const SlotTable& after) {
    int32_t fields[kInputChannelCount][2] = {};
    for (uint16_t s = 0; s < kStripCount; ++s) {
        if (after[s].owner >= 0) fields[after[s].owner][int(after[s].point)] = s + 1;
        // A slot whose entry changed has all its strip parameters raised. This is how settings
        // moved by LoadSlot get reported, since LoadSlot itself raises nothing.
        if (before[s] == after[s]) continue;
        for (uint16_t e = kFirstStripParameter; e <= kLastStripParameter; ++e) RaisePending(e, s);
    }
    for (uint16_t c = 0; c < kInputChannelCount; ++c) {
        for (InsertPoint p : {InsertPoint::Pre, InsertPoint::Post}) {
            const int32_t v = fields[c][int(p)];
            if (Get(InsertField(p), c) != v) StoreDirect(InsertField(p), c, v);
        }
    }
}

// Takes a raw copy of the three image areas that make up one slot: strip, morph system and morph
// rows. LoadSlot must use the same bases and strides, or a moved strip would lose part of its
// settings.
MemoryModel::StripSettings MemoryModel::SaveSlot(uint16_t slot) const {
    StripSettings s;
    const uint8_t* bytes = image_.bytes.data();
    std::memcpy(s.strip.data(), bytes + kStripBase + slot * kStripStride, s.strip.size());
    std::memcpy(s.system.data(), bytes + kMorphSystemBase + slot * kMorphSystemStride,
                s.system.size());
    std::memcpy(s.rows.data(), bytes + kMorphRowBase + slot * s.rows.size(), s.rows.size());
    return s;
}

void MemoryModel::LoadSlot(uint16_t slot, const StripSettings& s) {
    uint8_t* bytes = image_.bytes.data();
    std::memcpy(bytes + kStripBase + slot * kStripStride, s.strip.data(), s.strip.size());
    std::memcpy(bytes + kMorphSystemBase + slot * kMorphSystemStride, s.system.data(),
                s.system.size());
    std::memcpy(bytes + kMorphRowBase + slot * s.rows.size(), s.rows.data(), s.rows.size());
}

bool MemoryModel::RateTooHigh() const {
    return Get(SysFsCode) > kHighestEffectRateCode;
}

bool MemoryModel::HasStrip(const SlotTable& slots, uint16_t channel) const {
    return std::any_of(slots.begin(), slots.end(),
                       [&](const Slot& s) { return s.owner == channel; });
}

int MemoryModel::AmpChannel() const {
    for (uint16_t c = 0; c < kInputChannelCount; ++c)
        if (Get(ChGtrFxInsPrePatch, c) == 1 || Get(ChGtrFxInsPostPatch, c) == 1) return c;
    return -1;
}

// Free slots are counted without the amp, so its two units show up in the thresholds. With the amp
// on another channel and one strip in use, three slots are free and a new single strip makes 1 + 2
// + 1 = 4 units, which fits; with two strips in use the answer is Full. A channel that already has
// a strip gets the same Rate answer as a rate that is too high.
EffectResult MemoryModel::CheckStrip(const SlotTable& slots, uint16_t channel) const {
    if (RateTooHigh() || HasStrip(slots, channel)) return EffectResult::Rate;
    const int free = int(std::count_if(slots.begin(), slots.end(),
                                       [](const Slot& s) { return s.owner < 0; }));
    const int amp = AmpChannel();
    if (IsPaired(channel)) {
        if ((free >= 2 && amp < 0) || (free == kCapacityUnits && amp >= 0))
            return EffectResult::Ok;
        return EffectResult::Full;
    }
    if (amp < 0) return free >= 1 ? EffectResult::Ok : EffectResult::Full;
    if (amp != channel) return free >= 3 ? EffectResult::Ok : EffectResult::Full;
    return free >= 2 ? EffectResult::Conflict : EffectResult::Full;
}

EffectResult MemoryModel::CheckAmp(const SlotTable& slots, uint16_t channel) const {
    const int amp = AmpChannel();
    if (RateTooHigh() || amp == channel) return EffectResult::Rate;
    if (IsPaired(channel)) return EffectResult::Paired;
    if (amp >= 0) return EffectResult::Full;
    const int free = int(std::count_if(slots.begin(), slots.end(),
                                       [](const Slot& s) { return s.owner < 0; }));
    if (!HasStrip(slots, channel)) return free >= 2 ? EffectResult::Ok : EffectResult::Full;
    // The channel's own strip would give back one slot, so a single free slot is enough for
    // Conflict instead of Full.
    return free >= 1 ? EffectResult::Conflict : EffectResult::Full;
}

EffectResult MemoryModel::CheckEffect(EffectType type, uint16_t channel) const {
    if (channel >= kInputChannelCount) return EffectResult::Absent;
    switch (type) {
    case EffectType::Strip: return CheckStrip(ReadSlots(), channel);
    case EffectType::GuitarAmp: return CheckAmp(ReadSlots(), channel);
    }
    return EffectResult::Absent;
}

EffectResult MemoryModel::InsertEffect(EffectType type, uint16_t channel, InsertPoint point,
                                       bool notify) {
    if (channel >= kInputChannelCount) return EffectResult::Absent;
    // RaisePending reads notify_, so it is swapped for the length of the call and the saved value
    // goes back afterwards.
    const bool savedNotify = std::exchange(notify_, notify);
    EffectResult result = EffectResult::Absent;
    if (type == EffectType::Strip) result = InsertStrip(channel, point, nullptr);
    if (type == EffectType::GuitarAmp) result = InsertAmp(channel, point);
    notify_ = savedNotify;
    return result;
}

EffectResult MemoryModel::RemoveEffect(EffectType type, uint16_t channel, bool notify) {
    if (channel >= kInputChannelCount) return EffectResult::Absent;
    const bool savedNotify = std::exchange(notify_, notify);
    EffectResult result = EffectResult::Absent;
    // whole is true here, so removing the strip of one paired channel also removes its partner's.
    if (type == EffectType::Strip) result = RemoveStrip(channel, true);
    if (type == EffectType::GuitarAmp) result = RemoveAmp(channel);
    notify_ = savedNotify;
    return result;
}

void MemoryModel::ApplySampleRateLimit(bool notify) {
    if (!RateTooHigh()) return;
    const bool savedNotify = std::exchange(notify_, notify);
    // The slots are read again for each channel, because RemoveStrip renumbers them and may
    // already have cleared the partner.
    for (uint16_t c = 0; c < kInputChannelCount; ++c)
        if (HasStrip(ReadSlots(), c)) RemoveStrip(c, true);
    for (uint16_t c = 0; c < kInputChannelCount; ++c)
        if (AmpChannel() == c) RemoveAmp(c);
    notify_ = savedNotify;
}

// Places a new strip, or moves an existing one to the other insert point. Strips of paired
// channels go into the lowest slots, ahead of those of single channels, so that a pair starts at
// an even slot, as the strip ^ 1 in Partner needs. saved supplies the settings for the new slots;
// with null they are reset.
EffectResult MemoryModel::InsertStrip(uint16_t channel, InsertPoint point,
                                      const StripSettings* saved) {
    if (RateTooHigh()) return EffectResult::Rate;
    const SlotTable before = ReadSlots();
    const bool paired = IsPaired(channel);
    bool atPoint = false, atOther = false;
    for (const Slot& s : before) {
        if (s.owner != channel) continue;
        (s.point == point ? atPoint : atOther) = true;
    }
    if (atOther && !atPoint) {
        // A move: the strip (for a pair, both channels' strips) changes insert point.
        SlotTable after = before;
        for (Slot& s : after) {
            if (s.owner == channel || (paired && s.owner == (channel ^ 1))) s.point = point;
        }
        CommitSlots(before, after);
        return EffectResult::Ok;
    }
    const EffectResult check = CheckStrip(before, channel);
    if (check != EffectResult::Ok) return check;

    int firstSingle = 0, lastUsed = -1;
    for (int s = 0; s < kStripCount; ++s) {
        if (before[s].owner < 0) continue;
        lastUsed = s;
        if (IsPaired(uint16_t(before[s].owner))) firstSingle = s + 1;
    }
    const int shift = paired ? 2 : 1;
    // CheckStrip only counts free slots, while the shift needs them above lastUsed. A lone strip
    // in slot 3 leaves three free, yet 3 + 1 runs past the end, so this returns before anything is
    // changed.
    if (lastUsed + shift >= kStripCount) return EffectResult::Full;  // damaged slot table

    SlotTable after = before;
    // Works from the top down, since going up would overwrite a slot before it was copied. With
    // one single strip in slot 0 and a new pair, slot 0 moves to slot 2 and the pair takes slots 0
    // and 1.
    for (int s = lastUsed; s >= firstSingle; --s) {
        LoadSlot(uint16_t(s + shift), SaveSlot(uint16_t(s)));
        after[s + shift] = before[s];
    }
    // The even channel of a pair gets the lower slot, whichever one was asked for: channel 3 gives
    // owners 2 and 3.
    const uint16_t owners[2] = {uint16_t(paired ? channel & ~1u : channel),
                                uint16_t((channel & ~1u) + 1)};
    for (int i = 0; i < shift; ++i) {
        const uint16_t slot = uint16_t(firstSingle + i);
        if (saved) {
            LoadSlot(slot, *saved);
        } else {
            ResetStrip(image_, slot);
        }
        // Set after the slot is filled, so that the link matches the new owner whatever settings
        // were loaded.
        StoreDirect(FxStereoLinkOnf, slot, paired ? 1 : 0, false);
        after[slot] = Slot{int8_t(owners[i]), point};
    }
    CommitSlots(before, after);
    return EffectResult::Ok;
}

EffectResult MemoryModel::RemoveStrip(uint16_t channel, bool whole) {
    const SlotTable before = ReadSlots();
    if (!HasStrip(before, channel)) return EffectResult::Absent;
    const bool pairWide = whole && IsPaired(channel);
    auto removed = [&](const Slot& s) {
        return s.owner == channel || (pairWide && s.owner == (channel ^ 1));
    };
    // The remaining slots move down in order; the freed ones at the top get the reset.
    std::array<StripSettings, kStripCount> contents;
    for (uint16_t s = 0; s < kStripCount; ++s) contents[s] = SaveSlot(s);
    SlotTable after;
    uint16_t next = 0;
    for (uint16_t s = 0; s < kStripCount; ++s) {
        // With slots 0 and 1 owned by the pair 0/1 and slot 2 by channel 5, removing the pair
        // brings channel 5 down to slot 0 and resets slots 1 to 3.
        if (removed(before[s])) continue;
        if (next != s) LoadSlot(next, contents[s]);
        after[next++] = before[s];
    }
    for (uint16_t s = next; s < kStripCount; ++s) {
        ResetStrip(image_, s);
        after[s] = Slot{};
    }
    CommitSlots(before, after);
    return EffectResult::Ok;
}

EffectResult MemoryModel::InsertAmp(uint16_t channel, InsertPoint point) {
    if (RateTooHigh()) return EffectResult::Rate;
    // The amp sits at this channel's other point, so this is a move: its settings stay and no
    // units are checked.
    if (Get(AmpField(Other(point)), channel) == 1 && Get(AmpField(point), channel) != 1) {
        if (IsPaired(channel)) return RemoveAmp(channel);  // a pair cannot keep the amp
        StoreDirect(AmpField(Other(point)), channel, 0);
        StoreDirect(AmpField(point), channel, 1);
        return EffectResult::Ok;
    }
    const EffectResult check = CheckAmp(ReadSlots(), channel);
    if (check != EffectResult::Ok) return check;
    StoreDirect(AmpField(point), channel, 1);
    // The other field was not set, but it is raised too, so both insert fields of the channel are
    // reported.
    RaisePending(AmpField(Other(point)), channel);
    ResetGuitarAmp(image_);
    for (uint16_t e = kFirstAmpElement; e <= kLastAmpElement; ++e) RaisePending(e, 0);
    return EffectResult::Ok;
}

EffectResult MemoryModel::RemoveAmp(uint16_t channel) {
    if (Get(ChGtrFxInsPrePatch, channel) != 1 && Get(ChGtrFxInsPostPatch, channel) != 1)
        return EffectResult::Absent;
    StoreDirect(ChGtrFxInsPrePatch, channel, 0);
    StoreDirect(ChGtrFxInsPostPatch, channel, 0);
    ResetGuitarAmp(image_);
    for (uint16_t e = kFirstAmpElement; e <= kLastAmpElement; ++e) RaisePending(e, 0);
    return EffectResult::Ok;
}

}  // namespace xh::quorvel
