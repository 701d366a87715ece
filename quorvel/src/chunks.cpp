/*
 * Saves device memory as a byte stream and loads it back, driven by ordered lists of elements and
 * repeat markers. Writing produces two chunks: a format chunk naming each element with its kind,
 * width and count, then a data chunk holding the bare values in the same order. Loading finds both
 * chunks by name and walks the format while consuming the data in step, so the two sides must
 * agree on how many values each entry stands for. Values go through the model's write path on a
 * copy, which replaces the caller's model only after the whole stream has loaded.
 */
#include "quorvel/chunks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace xh::quorvel {
namespace {

// --- Element lists ------------------------------------------------------------------------

struct List {
    // Fixed capacity, so that the lists can be built at compile time. Adding past 200 entries in a
    // constexpr list is a compile error, not an overrun.
    std::array<uint16_t, 200> entries{};
    std::size_t size = 0;
    constexpr List& add(std::initializer_list<uint16_t> values) {
        for (uint16_t v : values) entries[size++] = v;
        return *this;
    }
    // Both ends are included, so the contents of a range follow the numbering of the element map:
    // an element numbered between the two ends joins the list by itself.
    constexpr List& range(uint16_t first, uint16_t last) {
        for (uint16_t e = first; e <= last; ++e) entries[size++] = e;
        return *this;
    }
    constexpr List& without(std::initializer_list<uint16_t> values) {
        // Compacts in place: kept never overtakes i, so no entry is overwritten before it is read.
        // Old entries stay behind beyond size, where span does not reach.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < size; ++i) {
            if (std::find(values.begin(), values.end(), entries[i]) == values.end())
                entries[kept++] = entries[i];
        }
        size = kept;
        return *this;
    }
    // The view points into this list's own array, so the list must outlive it; the public lists
    // are namespace constants for that reason.
    ElementList span() const { return ElementList(entries.data(), size); }
};

// Values that trigger rules come before the values those rules overwrite: a strip's morph
// value before its compressor and EQ values, reverb and amp types before their parameters.
constexpr List& Morphing(List& l) {
    // A repeat marker stays in force until the next one, so the system id and name are taken for 4
    // instances and the row elements after them for 36.
    return l.add({Repeat(4), MorphSystemId, MorphSystemName, Repeat(36)})
        .range(MorphCompAttack, MorphEqPeqGain);
}
constexpr List& Strips(List& l) {
    return l.add({Repeat(4), FxStereoLinkOnf, FxMorphValue})
        .range(FxCompBypass, FxCompScQual)
        .range(FxEqBypass, FxEqPeqGain);
}
constexpr List& InputChannels(List& l) {
    return l.add({Repeat(4)}).range(ChPairOnf, ChFxInsPostPatch)
        .add({ChGtrFxInsPrePatch, ChGtrFxInsPostPatch}).range(ChSendMixBus1SoloOnf,
                                                              ChSendMixBus1Pan);
}

constexpr List MakeScene() {
    List l;
    InputChannels(l);
    l.add({Repeat(1)}).range(DawSendMixBus1SoloOnf, DawSendMixBus1Bal);
    Morphing(l);
    Strips(l);
    l.add({Repeat(1)}).range(FxRevBypass, FxRevBus1Level);
    l.add({Repeat(1)}).range(GtrFxBypass, GtrFxDriveHidMaxOut);
    l.add({Repeat(1)}).range(MasterMixBus1Onf, MasterMixBus1Bal);
    // This last marker has no element after it, yet it takes four format bytes and counts among
    // the 161 entries. The loader reads it and simply reaches the end.
    l.add({Repeat(1)});
    return l;
}

constexpr List MakeSceneWithoutMaster() {
    List l = MakeScene();
    // Only the two elements go; the repeat markers stay, so the entries around them keep their
    // counts.
    l.without({MasterMixBus1Level, MasterMixBus1Bal});
    return l;
}

constexpr List MakeReducedScene() {
    List l;
    l.add({Repeat(4), ChPairOnf}).range(ChPhaseOnf, ChFxInsPostPatch).add({ChSendFxBusLevel});
    Morphing(l);
    Strips(l);
    l.add({Repeat(1)}).range(GtrFxBypass, GtrFxDriveHidMaxOut);
    return l;
}

constexpr List MakeMorphingTable() {
    List l;
    return Morphing(l);
}

constexpr List MakeAllMemory() {
    List l;
    l.add({Repeat(1), SysFsCode, SysSoloOnf}).range(DawSendMixBus1SoloOnf, MasterMixBus1Bal)
        .range(PatchDawMeter, PatchLoopbackMode);
    l.add({Repeat(2), HaP48VOnf, HaInputGain});
    InputChannels(l);
    Morphing(l);
    Strips(l);
    l.add({Repeat(1)}).range(FxRevBypass, FxRevBus1Level).range(GtrFxBypass, GtrFxDriveHidMaxOut);
    return l;
}

constexpr List kScene = MakeScene();
constexpr List kSceneWithoutMaster = MakeSceneWithoutMaster();
constexpr List kReducedScene = MakeReducedScene();
constexpr List kMorphingTable = MakeMorphingTable();
constexpr List kAllMemory = MakeAllMemory();
// Ties the scene's layout to its entry count, so that a change in the element map that makes a
// range longer or shorter does not alter saved scenes unnoticed.
static_assert(kScene.size == 161);

// --- Byte access --------------------------------------------------------------------------

uint32_t Get(const uint8_t* p, uint32_t width, bool big) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < width; ++i) {
        const uint32_t shift = 8 * (big ? width - 1 - i : i);
        v |= uint32_t(p[i]) << shift;
    }
    return v;
}

// Bits above the width are dropped, so -2 in one byte becomes FE; the loader restores the sign
// from the element's kind.
void Put(uint8_t* p, uint32_t value, uint32_t width, bool big) {
    for (uint32_t i = 0; i < width; ++i) {
        const uint32_t shift = 8 * (big ? width - 1 - i : i);
        p[i] = uint8_t(value >> shift);
    }
}

bool IsMarker(uint16_t entry) { return (entry & kListMarker) != 0; }

// A marker or a plain element takes two 16-bit fields, and an array adds its count. Entries must
// be known elements, since the lookup result is used unchecked.
uint32_t FormatEntrySize(uint16_t entry) {
    if (IsMarker(entry)) return 4;
    return FindElement(entry)->isArray() ? 6 : 4;
}

// Values of an element entry under a repeat count: instances beyond the group are left out.
uint32_t DataSize(const ElementDescriptor& d, uint16_t repeat) {
    return uint32_t(std::min(repeat, d.instances())) * d.count() * d.width;
}

// Writes only the fields it knows; the remaining header bytes and the name's padding rely on the
// buffer being zero-filled. The size excludes the header itself.
void PutHeader(uint8_t* p, std::string_view name, bool big, uint32_t size) {
    std::memcpy(p, name.data(), std::min<std::size_t>(name.size(), kChunkNameSize));
    p[16] = big ? 1 : 0;
    Put(p + 24, kChunkFormatVersion, 4, big);
    Put(p + 28, size, 4, big);
}

// --- Reading ------------------------------------------------------------------------------

struct Chunk {
    uint32_t version = 0;
    bool big = false;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

// Walks the stream from its start for the named chunk. Missing when the walk reaches an
// end chunk, the end of the buffer or a header it cannot step over; BadFormat when the
// named chunk's data would run past the buffer.
ChunkStatus FindChunk(std::span<const uint8_t> buffer, std::string_view name, Chunk& out) {
    // Padding with zeros lets the whole name field be compared, so a name that is merely the
    // beginning of a longer one does not match.
    char wanted[kChunkNameSize] = {};
    std::memcpy(wanted, name.data(), std::min<std::size_t>(name.size(), kChunkNameSize));
    char end[kChunkNameSize] = {};
    std::memcpy(end, kEndChunkName, sizeof kEndChunkName - 1);

    std::size_t pos = 0;
    // pos never passes the buffer's end, because a chunk is stepped over only when its size fits
    // the room left; the subtraction therefore cannot wrap.
    while (buffer.size() - pos >= kChunkHeaderSize) {
        const uint8_t* h = buffer.data() + pos;
        const bool big = h[16] != 0;
        const uint32_t size = Get(h + 28, 4, big);
        const std::size_t room = buffer.size() - pos - kChunkHeaderSize;
        // Tested before the end check, so a wanted chunk is found even when it is empty.
        if (std::memcmp(h, wanted, kChunkNameSize) == 0) {
            if (size > room) return ChunkStatus::BadFormat;
            out = Chunk{Get(h + 24, 4, big), big, h + kChunkHeaderSize, size};
            return ChunkStatus::Ok;
        }
        if (size == 0 && std::memcmp(h, end, kChunkNameSize) == 0) break;
        if (size > room) break;
        pos += kChunkHeaderSize + size;
    }
    return ChunkStatus::Missing;
}

std::string ChunkName(char prefix, std::string_view name) {
    // F marks the format chunk and D the data chunk. The name is cut to leave room for the two
    // prefix characters, so names differing only beyond that point share a chunk name.
    std::string full = {prefix, '_'};
    full.append(name.substr(0, kChunkNameSize - 2));
    return full;
}

// Walks the format chunk and takes matching values from the data chunk, with pos_ as the shared
// read position. A failure can leave the model partly written, so the caller hands in a copy.
class Loader {
public:
    Loader(MemoryModel& model, const Chunk& format, const Chunk& data)
        : model_(model), format_(format), data_(data) {}

    ChunkStatus Run() {
        // Older streams carry only the 2-byte element number for each entry and rely on our map
        // for kind and width.
        const bool current = format_.version >= kChunkFormatVersion;
        const uint32_t entrySize = current ? 4 : 2;
        uint16_t repeat = 1;
        uint32_t pos = 0;
        while (pos < format_.size) {
            if (format_.size - pos < entrySize) return ChunkStatus::BadFormat;
            const uint16_t first = uint16_t(Get(format_.data + pos, 2, true));
            if (first == kChunkRepeatMarker) {
                // In an older stream only two bytes have been checked so far, but a marker takes
                // four in both versions.
                if (format_.size - pos < 4) return ChunkStatus::BadFormat;
                repeat = uint16_t(Get(format_.data + pos + 2, 2, true));
                pos += 4;
                continue;
            }
            Entry entry{first, 0, 0, 1};
            if (current) {
                if (IsMarker(first)) return ChunkStatus::BadFormat;
                const uint16_t type = uint16_t(Get(format_.data + pos + 2, 2, true));
                // The high byte holds the kind plus the array flag 0x40, the low byte the width.
                // So 0x4102 is kind 1, width 2, with a count field following.
                entry.kind = uint8_t((type >> 8) & ~0x40u);
                entry.width = uint8_t(type & 0xFF);
                pos += 4;
                if (type & 0x4000) {
                    if (format_.size - pos < 2) return ChunkStatus::BadFormat;
                    entry.count = uint16_t(Get(format_.data + pos, 2, true) & 0x7FFF);
                    pos += 2;
                }
            } else {
                const ElementDescriptor* d = FindElement(first);
                // Without a width in the stream, an unknown element's data cannot be stepped over,
                // so an older stream has to fail here.
                if (!d) return ChunkStatus::BadElement;
                entry.kind = d->kind;
                entry.width = d->width;
                pos += 2;
            }
            const ChunkStatus s = LoadEntry(entry, repeat, current);
            if (s != ChunkStatus::Ok) return s;
        }
        return ChunkStatus::Ok;
    }

private:
    struct Entry {
        uint16_t element;
        uint8_t kind;
        uint8_t width;
        uint16_t count;
    };

    ChunkStatus LoadEntry(const Entry& entry, uint16_t repeat, bool current) {
        if (entry.width != 1 && entry.width != 2 && entry.width != 4)
            return ChunkStatus::BadFormat;
        const ElementDescriptor* d = FindElement(entry.element);
        // An element we do not know, or know with another kind, is still read through to keep
        // later entries aligned. A different width alone is accepted.
        const bool take = d && (!current || entry.kind == d->kind);
        // The writer leaves out the channels its map cannot address; ours is the best guess.
        const uint16_t channels = d ? std::min(repeat, d->instances()) : repeat;
        for (uint16_t c = 0; c < channels; ++c) {
            for (uint16_t i = 0; i < entry.count; ++i) {
                if (data_.size - pos_ < entry.width) return ChunkStatus::BadFormat;
                uint32_t raw = Get(data_.data + pos_, entry.width, data_.big);
                pos_ += entry.width;
                if (!take) continue;
                if (entry.kind == kSigned && entry.width < 4) {
                    // Extends the sign: for width 1, FE xor 80 is 7E, and 7E minus 80 wraps to
                    // FFFFFFFE, which is -2.
                    const uint32_t sign = 1u << (8 * entry.width - 1);
                    raw = (raw ^ sign) - sign;
                }
                // Positions beyond our array are dropped like unknown elements.
                if (ResolveAddress(entry.element, c, i) >= 0)
                    model_.Write(entry.element, c, int32_t(raw), kWriteClamp, kLoadWrite, i);
            }
        }
        return ChunkStatus::Ok;
    }

    MemoryModel& model_;
    const Chunk& format_;
    const Chunk& data_;
    uint32_t pos_ = 0;
};

}  // namespace

ElementList SceneList() { return kScene.span(); }
ElementList SceneListWithoutMaster() { return kSceneWithoutMaster.span(); }
ElementList ReducedSceneList() { return kReducedScene.span(); }
ElementList MorphingTableList() { return kMorphingTable.span(); }
ElementList AllMemoryList() { return kAllMemory.span(); }

bool IsSceneElement(uint16_t element) {
    const ElementList list = SceneList();
    return std::find(list.begin(), list.end(), element) != list.end();
}

uint32_t MemoryChunkSize(ElementList list) {
    // Starts with the two headers. A marker of 4 and a plain one-byte element with at least 4
    // instances add 8 format bytes and 4 data bytes.
    uint32_t size = 2 * kChunkHeaderSize;
    uint16_t repeat = 1;
    for (uint16_t entry : list) {
        size += FormatEntrySize(entry);
        if (IsMarker(entry)) {
            repeat = entry & ~kListMarker;
        } else {
            size += DataSize(*FindElement(entry), repeat);
        }
    }
    return size;
}

std::vector<uint8_t> WriteMemoryChunk(ElementList list, const DeviceMemoryImage& image,
                                      std::string_view name, ByteOrder order) {
    const bool big = order == ByteOrder::Big;
    std::vector<uint8_t> out(MemoryChunkSize(list), 0);
    uint32_t formatSize = 0;
    for (uint16_t entry : list) formatSize += FormatEntrySize(entry);
    const uint32_t dataSize = uint32_t(out.size()) - 2 * kChunkHeaderSize - formatSize;

    uint8_t* format = out.data() + kChunkHeaderSize;
    uint8_t* dataHeader = format + formatSize;
    uint8_t* data = dataHeader + kChunkHeaderSize;
    PutHeader(out.data(), ChunkName('F', name), big, formatSize);
    PutHeader(dataHeader, ChunkName('D', name), big, dataSize);

    uint16_t repeat = 1;
    for (uint16_t entry : list) {
        if (IsMarker(entry)) {
            repeat = entry & ~kListMarker;
            // Format entries are big-endian whatever order is asked for; only the header numbers
            // and the values follow it, and the loader reads them the same way.
            Put(format, kChunkRepeatMarker, 2, true);
            Put(format + 2, repeat, 2, true);
            format += 4;
            continue;
        }
        const ElementDescriptor& d = *FindElement(entry);
        Put(format, entry, 2, true);
        Put(format + 2, uint32_t((d.kind | (d.isArray() ? 0x40 : 0)) << 8 | d.width), 2, true);
        format += 4;
        if (d.isArray()) {
            Put(format, d.count(), 2, true);
            format += 2;
        }
        const uint16_t channels = std::min(repeat, d.instances());
        for (uint16_t c = 0; c < channels; ++c) {
            for (uint16_t i = 0; i < d.count(); ++i) {
                // The read always has a value, since c and i stay within the element's instances
                // and count.
                Put(data, uint32_t(*ReadValue(image, entry, c, i)), d.width, big);
                data += d.width;
            }
        }
    }
    return out;
}

ChunkStatus LoadMemoryChunk(MemoryModel& model, std::span<const uint8_t> buffer,
                            std::string_view name) {
    Chunk format, data;
    ChunkStatus s = FindChunk(buffer, ChunkName('F', name), format);
    // This search starts again from the beginning, so the two chunks may come in either order.
    if (s == ChunkStatus::Ok) s = FindChunk(buffer, ChunkName('D', name), data);
    if (s != ChunkStatus::Ok) return s;
    if (format.version > kChunkFormatVersion || data.version > kChunkFormatVersion)
        return ChunkStatus::BadFormat;

    // Loading into a copy leaves the caller's model untouched when any entry fails halfway.
    MemoryModel work = model;
    s = Loader(work, format, data).Run();
    if (s != ChunkStatus::Ok) return s;
    // Applied once after the last entry, so the limit acts on the final values, not on their order
    // in the stream.
    work.ApplySampleRateLimit(true);
    model = work;
    return ChunkStatus::Ok;
}

}  // namespace xh::quorvel
