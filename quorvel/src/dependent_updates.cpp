// The rules that run after an element changed: pairing, fader link, morphing, reverb and
// amp type defaults, solo and the sample-rate limit.
#include <cmath>

#include "quorvel/memory_model.h"

namespace xh::quorvel {
namespace {

// Per reverb type: time, diffusion, initial delay, HPF, LPF, room size, high ratio, low
// ratio, decay, low frequency.
constexpr uint16_t kReverbTypeElements[10] = {
    FxRevTime, FxRevDiff, FxRevIniDly, FxRevHpf, FxRevLpf, FxSorvoRoomSize,
    FxRevHighRatio, FxRevLowRatio, FxRevDecay, FxRevLowFreq};
// The row is the FxRevType value and the column the position in kReverbTypeElements, so both
// tables must keep the same order. Type 1 sets FxRevTime to 6 and FxRevDiff to 8.
constexpr int32_t kReverbTypeDefaults[3][10] = {
    {23, 10, 2, 4, 50, 29, 8, 12, 27, 32},  // Hall
    {6, 8, 2, 6, 47, 15, 7, 11, 15, 32},    // Room
    {21, 8, 2, 12, 52, 18, 9, 10, 5, 32},   // Plate
};

// Byte positions inside an input-channel record.
constexpr uint32_t kChannelBytes = 15;

}  // namespace

// Expects the new value to be stored already, since rules such as MorphRule read it back from the
// image. Only pairing can report anything but Ok.
WriteStatus MemoryModel::RunDependentUpdate(const ElementDescriptor& d, int32_t oldValue,
                                            int32_t newValue, uint16_t channel) {
    switch (d.dependentUpdate) {
    case kUpdateOwnRule:
        switch (d.element) {
        case ChPairOnf: return PairRule(channel, newValue);
        case ChFaderLinkOnf: FaderLinkRule(channel, newValue); break;
        case FxMorphValue: MorphRule(channel); break;
        // Writing the same type again must not reset parameters the user has changed since, hence
        // the comparison.
        case FxRevType: if (oldValue != newValue) ReverbTypeRule(newValue); break;
        case GtrFxType: if (oldValue != newValue) AmpTypeRule(newValue); break;
        default: break;
        }
        break;
    case kUpdateSolo:
        SoloRule();
        break;
    case kUpdateSampleRate:
        ApplySampleRateLimit(notify_);
        break;
    default:
        break;
    }
    return WriteStatus::Ok;
}

WriteStatus MemoryModel::PairRule(uint16_t channel, int32_t value) {
    // Clearing the lowest bit finds the pair from either side: channels 2 and 3 both give even 2
    // and odd 3.
    const uint16_t even = channel & ~1u;
    const uint16_t odd = even + 1;
    WriteStatus result = WriteStatus::Ok;
    if (value == 1) {
        // Read before the copy below, which can overwrite the odd channel's link flag.
        const bool oddFaderLinked = Get(ChFaderLinkOnf, odd) == 1;
        StoreDirect(ChPairOnf, even, 1, false);
        StoreDirect(ChPairOnf, odd, 1, false);
        // Records lie one stride of 15 bytes apart, so for pair 2 and 3 the copy runs from base +
        // 30 to base + 45.
        const uint32_t from = kInputChannelBase + even * kInputChannelStride;
        const uint32_t to = kInputChannelBase + odd * kInputChannelStride;
        for (uint16_t e = 0; e < kElementCount; ++e) {
            const ElementDescriptor& d = ElementMap()[e];
            if (d.group != kGroupInputChannel) continue;
            // Phase, pan and the insert patches stay the odd channel's own. Its level is replaced
            // only if its fader was linked. The bytes are assigned directly, so no rule runs for
            // them.
            switch (e) {
            case ChPhaseOnf: case ChSendMixBus1Pan: case ChFxInsPrePatch: case ChFxInsPostPatch:
            case ChGtrFxInsPrePatch: case ChGtrFxInsPostPatch:
                continue;
            case ChSendMixBus1Level:
                if (!oddFaderLinked) continue;
                break;
            default:
                break;
            }
            static_assert(kChannelBytes == kInputChannelStride);
            image_.bytes[to + d.offset] = image_.bytes[from + d.offset];
        }

        // The even channel's strip (its post one when it has both) comes back as a stereo
        // strip of the pair at the same insert point; the odd channel's strip and the amp go.
        SlotTable slots = ReadSlots();
        int keep = -1;
        for (uint16_t s = 0; s < kStripCount; ++s) {
            if (slots[s].owner == even && (keep < 0 || slots[s].point == InsertPoint::Post))
                keep = s;
        }
        std::optional<StripSettings> saved;
        InsertPoint point = InsertPoint::Pre;
        if (keep >= 0) {
            // Settings and insert point are taken before the removals below, which clear the strip
            // they come from.
            saved = SaveSlot(uint16_t(keep));
            point = slots[keep].point;
        }
        for (uint16_t c : {even, odd}) {
            // The table is read afresh for each channel, since the previous removal may have
            // changed it.
            if (HasStrip(ReadSlots(), c)) RemoveStrip(c, false);
            if (AmpChannel() == c) RemoveAmp(c);
        }
        if (saved && InsertStrip(even, point, &*saved) != EffectResult::Ok)
            result = WriteStatus::Refused;
    } else {
        // The flags are stored before the strips are inserted again, because InsertStrip's
        // arguments do not say whether a strip is single or stereo.
        StoreDirect(ChPairOnf, even, 0, false);
        StoreDirect(ChPairOnf, odd, 0, false);
        // Each strip of the two channels becomes a single strip at the same insert point.
        for (uint16_t c : {even, odd}) {
            const SlotTable slots = ReadSlots();
            for (uint16_t s = 0; s < kStripCount; ++s) {
                if (slots[s].owner != c) continue;
                const StripSettings saved = SaveSlot(s);
                RemoveStrip(c, false);
                if (InsertStrip(c, slots[s].point, &saved) != EffectResult::Ok)
                    result = WriteStatus::Refused;
                // The table read above is out of date once a strip has been moved, so the search
                // stops here.
                break;
            }
        }
    }
    for (uint16_t c : {even, odd})
        for (uint16_t e : kPairNotifiedElements) RaisePending(e, c);
    // Copying the even channel's record can change the odd channel's solo, so the overall flag is
    // worked out again.
    SoloRule();
    return result;
}

void MemoryModel::FaderLinkRule(uint16_t channel, int32_t value) {
    // Flipping the lowest bit gives the other channel of the pair: 2 becomes 3 and 3 becomes 2.
    const uint16_t partner = channel ^ 1;
    if (Get(ChFaderLinkOnf, partner) != value) StoreDirect(ChFaderLinkOnf, partner, value);
    if (value == 1 && IsPaired(channel)) {
        // The channel whose link was switched on sets the level for both.
        StoreDirect(ChSendMixBus1Level, partner, Get(ChSendMixBus1Level, channel));
        RaisePending(ChSendMixBus1Level, channel);
    }
}

// Blends two neighbouring rows, 15 steps apart. Value 100 gives k = 6 and f = 0.667, so entries of
// 10 in row 6 and 20 in row 7 give 16.67, stored as 16.
void MemoryModel::MorphRule(uint16_t strip) {
    const int32_t m = Get(FxMorphValue, strip);
    const long double d = (long double)m / 15.0L;
    const int32_t k = int32_t(d);
    const long double f = d - (long double)k;
    int32_t rowA = k, rowB = k + 1;
    if (m == 0) {
        rowA = rowB = 0;
    } else if (k >= 8) {
        // From 120 up the last row is used alone; k + 1 would reach beyond row 8.
        rowA = rowB = 8;
    }
    const uint16_t base = uint16_t(strip * kMorphRowsPerStrip);
    for (uint16_t p = 0; p < kMorphableStripElements.size(); ++p) {
        const uint16_t rowElement = uint16_t(kFirstMorphRowElement + p);
        const long double a = Get(rowElement, uint16_t(base + rowA));
        const long double b = Get(rowElement, uint16_t(base + rowB));
        const long double x = std::trunc(a + f * (b - a));
        const ElementDescriptor& target = *FindElement(kMorphableStripElements[p]);
        // Limited while still floating point, so the conversion to an integer only sees values
        // within the element's range.
        const int32_t v = x < target.minimum   ? target.minimum
                          : x > target.maximum ? target.maximum
                                               : int32_t(x);
        StoreDirect(target.element, strip, v);
    }
}

void MemoryModel::ReverbTypeRule(int32_t type) {
    // The type is also the table row, so anything outside 0 to 2 leaves the parameters alone.
    if (type < 0 || type > 2) return;
    for (int i = 0; i < 10; ++i)
        StoreDirect(kReverbTypeElements[i], 0, kReverbTypeDefaults[type][i]);
}

void MemoryModel::AmpTypeRule(int32_t type) {
    if (type < 0 || type > 3) return;
    for (uint16_t i = 0; i < kAmpModelLength; ++i) {
        // Each amp type has its own run of consecutive elements; only the chosen type's run
        // returns to its defaults.
        const uint16_t e = uint16_t(kAmpModelFirst[type] + i);
        StoreDirect(e, 0, FindElement(e)->defaultValue);
    }
}

void MemoryModel::SoloRule() {
    int32_t any = Get(DawSendMixBus1SoloOnf) == 1 ? 1 : 0;
    for (uint16_t c = 0; c < kInputChannelCount; ++c)
        if (Get(ChSendMixBus1SoloOnf, c) == 1) any = 1;
    // The flag is 1 while the DAW or at least one input channel is soloed, and is stored only when
    // it changes.
    if (Get(SysSoloOnf) != any) StoreDirect(SysSoloOnf, 0, any);
}

}  // namespace xh::quorvel
