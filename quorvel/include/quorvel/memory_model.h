// One device memory image with its write engine: range handling, stereo-pair mirroring,
// the dependent-update rules, the notification pending flags and the DSP effect assignment.
//
// Not thread-safe: the owner serialises every call (the service runs them under its object
// lock). Copies are independent, which is how scratch images are made.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "quorvel/element_map.h"
#include "quorvel/element_table.h"
#include "quorvel/image.h"

namespace xh::quorvel {

// Write flags (bit set).
inline constexpr uint32_t kWriteClamp = 1;     // out-of-range values take the nearest bound
inline constexpr uint32_t kWriteRelative = 2;  // the value is added to the current value
inline constexpr uint32_t kWriteForce = 4;     // counts as a change even when nothing differs

enum class WriteStatus {
    Ok,
    BadAddress,   // element, channel or index cannot be resolved
    OutOfRange,   // outside the range without the clamp flag; nothing stored
    Refused,      // the value was written but an effect re-arrangement it caused was refused
};

struct WriteMode {
    bool mirror;  // pass the value on to the stereo partner
    bool notify;  // raise notification pending flags
};
// Client writes and the morph-table write.
inline constexpr WriteMode kClientWrite{true, true};
// Chunk loading: no mirroring.
inline constexpr WriteMode kLoadWrite{false, true};
// Scratch images (use with kWriteClamp | kWriteForce): nothing is flagged.
inline constexpr WriteMode kScratchWrite{false, false};

enum class EffectType : uint16_t { Strip = 0, GuitarAmp = 1 };
enum class InsertPoint : uint8_t { Pre = 0, Post = 1 };

enum class EffectResult {
    Ok,
    Rate,      // sample rate too high, or the channel already holds that effect kind
    Full,      // not enough free DSP capacity
    Conflict,  // would fit once the other effect kind leaves this channel
    Paired,    // the guitar amp cannot go on a paired channel
    Absent,    // removal of an effect that is not there
};
// The number a resource check answers with: 0, 16, 256, 4096 or 1.
uint32_t ResourceAnswer(EffectResult result);

class MemoryModel {
public:
    // Start-up contents.
    MemoryModel();
    explicit MemoryModel(const DeviceMemoryImage& image);

    const DeviceMemoryImage& image() const { return image_; }

    std::optional<int32_t> Read(uint16_t element, uint16_t channel, uint16_t index = 0) const {
        return ReadValue(image_, element, channel, index);
    }

    // Writes one value. Channel kAllChannels writes channel 0 and then every other instance
    // of the group with the value the first write produced (no mirroring; fails for
    // ungrouped elements). Otherwise the instance is written and, with mode.mirror, its
    // stereo partner. A failing partner write fails the whole write; the first value stays.
    WriteStatus Write(uint16_t element, uint16_t channel, int32_t value, uint32_t flags,
                      WriteMode mode, uint16_t index = 0);

    // Notification pending flags: one per element instance (array elements one per channel).
    bool IsPending(uint16_t element, uint16_t channel) const;
    // Returns the flag and clears it.
    bool TakePending(uint16_t element, uint16_t channel);
    // Categories of elements whose flag was raised since the last call; clears them.
    uint32_t TakeCategories();
    uint32_t pendingCategories() const { return categories_; }
    void RaisePending(uint16_t element, uint16_t channel);

    // DSP effect assignment on input channels 0-3. Refusals change nothing.
    EffectResult CheckEffect(EffectType type, uint16_t channel) const;
    EffectResult InsertEffect(EffectType type, uint16_t channel, InsertPoint point,
                              bool notify = true);
    EffectResult RemoveEffect(EffectType type, uint16_t channel, bool notify = true);
    // Removes every strip and the amp when the sample-rate code cannot hold effects.
    void ApplySampleRateLimit(bool notify = true);

    // Scene-modified flag. The service reports each client write once it has delivered the
    // write's notifications (notified: at least one observer heard of it); only elements of
    // the scene list count.
    bool modified() const { return modified_; }
    // The single-value write: a notified write sets the flag; nothing clears it here.
    void NoteSceneChange(uint16_t element, bool notified);
    // The write-through form: the flag becomes whether an observer was notified, so a write
    // that changed nothing clears it.
    void NoteSceneWrite(uint16_t element, bool notified);
    void ClearModified() { modified_ = false; }

private:
    struct Slot {
        int8_t owner = -1;  // input channel, -1 free
        InsertPoint point = InsertPoint::Pre;
        bool operator==(const Slot&) const = default;
    };
    using SlotTable = std::array<Slot, kStripCount>;
    // Strip record, morph system and nine morph rows of one slot.
    struct StripSettings {
        std::array<uint8_t, kStripStride> strip;
        std::array<uint8_t, kMorphSystemStride> system;
        std::array<uint8_t, kMorphRowStride * kMorphRowsPerStrip> rows;
    };

    WriteStatus WriteOne(uint16_t element, uint16_t channel, uint16_t index, int32_t value,
                         uint32_t flags, int32_t* produced);
    int32_t Partner(const ElementDescriptor& d, uint16_t channel) const;
    WriteStatus RunDependentUpdate(const ElementDescriptor& d, int32_t oldValue,
                                   int32_t newValue, uint16_t channel);
    WriteStatus PairRule(uint16_t channel, int32_t value);
    void FaderLinkRule(uint16_t channel, int32_t value);
    void MorphRule(uint16_t strip);
    void ReverbTypeRule(int32_t type);
    void AmpTypeRule(int32_t type);
    void SoloRule();
    void StoreDirect(uint16_t element, uint16_t channel, int32_t value, bool flag = true);
    int32_t Get(uint16_t element, uint16_t channel = 0) const { return *Read(element, channel); }

    SlotTable ReadSlots() const;
    void CommitSlots(const SlotTable& before, const SlotTable& after);
    StripSettings SaveSlot(uint16_t slot) const;
    void LoadSlot(uint16_t slot, const StripSettings& settings);
    bool IsPaired(uint16_t channel) const { return Get(ChPairOnf, channel) == 1; }
    bool RateTooHigh() const;
    bool HasStrip(const SlotTable& slots, uint16_t channel) const;
    int AmpChannel() const;
    EffectResult CheckStrip(const SlotTable& slots, uint16_t channel) const;
    EffectResult CheckAmp(const SlotTable& slots, uint16_t channel) const;
    EffectResult InsertStrip(uint16_t channel, InsertPoint point, const StripSettings* saved);
    // whole: a paired channel loses the whole stereo strip; else only its own slots go.
    EffectResult RemoveStrip(uint16_t channel, bool whole);
    EffectResult InsertAmp(uint16_t channel, InsertPoint point);
    EffectResult RemoveAmp(uint16_t channel);

    // One pending flag per element instance.
    static constexpr std::size_t kInstanceCount = kElementInstanceCount;

    DeviceMemoryImage image_;
    std::array<uint8_t, kInstanceCount> pending_{};
    uint32_t categories_ = 0;
    bool notify_ = true;
    bool modified_ = false;
};

}  // namespace xh::quorvel
