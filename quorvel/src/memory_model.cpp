/*
 * Holds the device memory image and applies value changes to it, keeping one pending flag per
 * element and channel. Write finds the targets; WriteOne checks the range, stores the value,
 * raises the flag and runs the dependent update, and a linked partner can then get the same
 * result. RaisePending also collects category bits, and TakePending and TakeCategories hand these
 * marks over and clear them. The shared notify_ decides whether RaisePending does anything.
 */
#include "quorvel/memory_model.h"

#include <algorithm>
#include <utility>

#include "quorvel/chunks.h"

namespace xh::quorvel {
namespace {

// First pending-flag slot of each element; the last entry is the total.
std::array<uint16_t, kElementCount + 1> PendingBases() {
    // Running sum of instance counts: elements with 1, 4 and 4 instances get bases 0, 1 and 5, and
    // the last entry is 9.
    std::array<uint16_t, kElementCount + 1> bases{};
    uint16_t next = 0;
    for (const ElementDescriptor& d : ElementMap()) {
        bases[d.element] = next;
        next = uint16_t(next + d.instances());
    }
    bases[kElementCount] = next;
    return bases;
}

const std::array<uint16_t, kElementCount + 1>& Bases() {
    static const auto bases = PendingBases();
    return bases;
}

// An array element has one flag for all its indexes.
int32_t PendingIndex(uint16_t element, uint16_t channel) {
    const ElementDescriptor* d = FindElement(element);
    if (!d || channel >= d->instances()) return -1;
    return Bases()[element] + channel;
}

// Group-1 elements that are never passed on to the stereo partner.
bool NeverMirrored(uint16_t element) {
    // An insert field names a slot owned by one channel, so copying it to the partner would make
    // both claim the same slot.
    switch (element) {
    case ChPairOnf: case ChFaderLinkOnf: case ChPhaseOnf: case ChSendMixBus1Pan:
    case ChFxInsPrePatch: case ChFxInsPostPatch: case ChGtrFxInsPrePatch:
    case ChGtrFxInsPostPatch:
        return true;
    default:
        return false;
    }
}

}  // namespace

MemoryModel::MemoryModel() : MemoryModel(MakeStartupImage()) {}

MemoryModel::MemoryModel(const DeviceMemoryImage& image) : image_(image) {
    static_assert(kInstanceCount < 0x10000);
}

void MemoryModel::NoteSceneChange(uint16_t element, bool notified) {
    if (notified && IsSceneElement(element)) modified_ = true;
}

// Unlike NoteSceneChange, this also clears the mark when the write is not notified.
void MemoryModel::NoteSceneWrite(uint16_t element, bool notified) {
    if (IsSceneElement(element)) modified_ = notified;
}

bool MemoryModel::IsPending(uint16_t element, uint16_t channel) const {
    const int32_t i = PendingIndex(element, channel);
    return i >= 0 && pending_[i] != 0;
}

bool MemoryModel::TakePending(uint16_t element, uint16_t channel) {
    const int32_t i = PendingIndex(element, channel);
    if (i < 0 || !pending_[i]) return false;
    pending_[i] = 0;
    return true;
}

uint32_t MemoryModel::TakeCategories() {
    return std::exchange(categories_, 0u);
}

void MemoryModel::RaisePending(uint16_t element, uint16_t channel) {
    const int32_t i = PendingIndex(element, channel);
    if (i < 0 || !notify_) return;
    pending_[i] = 1;
    categories_ |= FindElement(element)->category;
}

// Skips the range check, dependent update and mirroring of Write, so element, channel and value
// must already be valid.
void MemoryModel::StoreDirect(uint16_t element, uint16_t channel, int32_t value, bool flag) {
    StoreAt(image_, *FindElement(element), uint32_t(ResolveAddress(element, channel, 0)), value);
    if (flag) RaisePending(element, channel);
}

WriteStatus MemoryModel::Write(uint16_t element, uint16_t channel, int32_t value,
                               uint32_t flags, WriteMode mode, uint16_t index) {
    const ElementDescriptor* d = FindElement(element);
    if (!d) return WriteStatus::BadAddress;
    const bool savedNotify = std::exchange(notify_, mode.notify);
    // Puts notify_ back on every return path below.
    struct Restore {
        bool& target;
        bool value;
        ~Restore() { target = value; }
    } restore{notify_, savedNotify};

    int32_t produced = 0;
    // A relative step is worked out once and its result is passed on as an absolute value. If
    // channel 0 holds 10 and the step is +5, the other channels are set to 15 whatever they held.
    const uint32_t followFlags = flags & ~kWriteRelative;
    if (channel == kAllChannels) {
        if (d->group == kGroupNone) return WriteStatus::BadAddress;
        WriteStatus result = WriteOne(element, 0, index, value, flags, &produced);
        if (result == WriteStatus::BadAddress || result == WriteStatus::OutOfRange) return result;
        for (uint16_t c = 1; c < d->instances(); ++c) {
            const WriteStatus s = WriteOne(element, c, index, produced, followFlags, nullptr);
            // A failure here does not stop the loop; the first status other than Ok is the one
            // returned.
            if (s != WriteStatus::Ok && result == WriteStatus::Ok) result = s;
        }
        return result;
    }

    WriteStatus result = WriteOne(element, channel, index, value, flags, &produced);
    if (result == WriteStatus::BadAddress || result == WriteStatus::OutOfRange) return result;
    if (mode.mirror) {
        const int32_t partner = Partner(*d, channel);
        if (partner >= 0) {
            const WriteStatus s =
                WriteOne(element, uint16_t(partner), index, produced, followFlags, nullptr);
            if (s != WriteStatus::Ok && result == WriteStatus::Ok) result = s;
        }
    }
    return result;
}

WriteStatus MemoryModel::WriteOne(uint16_t element, uint16_t channel, uint16_t index,
                                  int32_t value, uint32_t flags, int32_t* produced) {
    const ElementDescriptor& d = *FindElement(element);
    const int32_t place = ResolveAddress(element, channel, index);
    if (place < 0) return WriteStatus::BadAddress;
    const int32_t oldValue = LoadAt(image_, d, uint32_t(place));

    // The sum is made in 64 bits so that a large step cannot wrap around before the range check.
    int64_t v = d.rangeValue((flags & kWriteRelative) ? int64_t(oldValue) + value : value);
    if (!d.inRange(v)) {
        if (!(flags & kWriteClamp)) return WriteStatus::OutOfRange;
        v = std::clamp<int64_t>(v, d.minimum, d.maximum);
    }
    uint8_t before[4];
    std::copy_n(image_.bytes.begin() + place, d.width, before);
    StoreAt(image_, d, uint32_t(place), int32_t(v));
    if (produced) *produced = int32_t(v);
    // The stored bytes are compared, so writing the same value raises nothing and runs no update
    // unless the force flag is set.
    const bool changed = (flags & kWriteForce) ||
                         !std::equal(before, before + d.width, image_.bytes.begin() + place);
    if (!changed) return WriteStatus::Ok;
    RaisePending(element, channel);
    return RunDependentUpdate(d, oldValue, LoadAt(image_, d, uint32_t(place)), channel);
}

int32_t MemoryModel::Partner(const ElementDescriptor& d, uint16_t channel) const {
    switch (d.group) {
    case kGroupInputChannel:
        if (!IsPaired(channel) || NeverMirrored(d.element)) return -1;
        if (d.element == ChSendMixBus1Level && Get(ChFaderLinkOnf, channel) != 1) return -1;
        return channel ^ 1;
    case kGroupChannelStrip:
    case kGroupMorphSystem:
        return Get(FxStereoLinkOnf, channel) == 1 ? channel ^ 1 : -1;
    case kGroupMorphRow: {
        const uint16_t strip = channel / kMorphRowsPerStrip;
        if (Get(FxStereoLinkOnf, strip) != 1) return -1;
        // Keeps the row and swaps the strip: with nine rows per strip, channel 13 is row 4 of
        // strip 1 and its partner is row 4 of strip 0.
        return (strip ^ 1) * kMorphRowsPerStrip + channel % kMorphRowsPerStrip;
    }
    default:
        return -1;
    }
}

}  // namespace xh::quorvel
