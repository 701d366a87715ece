/*
 * Writes and reads a preset as header, chunk data and a trailing chunk list. Saving runs in a
 * fixed order: the header with a zero list offset, then the chunks at the current position, then
 * the list, whose offset is patched into the header. Loading goes the other way: the header leads
 * to the list, the entries fill the table, and a chunk found there reaches the object as a section
 * of the stream. These steps share one stream and its position, so a step that moves it affects
 * the next.
 */
#include "qpnpreset/presetfile.h"

#include <cstring>
#include <limits>

#include "qpnpreset/sectionstream.h"

namespace Kestrafin::Qpn {

namespace {

bool sameId(const ChunkID a, const ChunkID b) { return std::memcmp(a, b, sizeof(ChunkID)) == 0; }

// The stream holds numbers little-endian on every target.
void putLE(uint8* out, uint64 value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = uint8(value >> (8 * i));
}
uint64 getLE(const uint8* in, int bytes) {
    uint64 value = 0;
    // The byte is widened before the shift, since a promoted int could not be shifted by 32 or
    // more. The bytes 0x30, 0, 0, 0 give 48.
    for (int i = 0; i < bytes; ++i) value |= uint64(in[i]) << (8 * i);
    return value;
}

// Keeps one reference to a section stream for one state transfer.
struct Section {
    // The new stream starts with one reference, which the destructor gives up, also when the
    // object's state reader throws.
    Section(IBStream* source, const PresetFile::Entry& e) : stream(new ReadOnlyBStream(source, e.offset, e.size)) {}
    ~Section() { stream->release(); }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;
    ReadOnlyBStream* stream;
};

// kNotImplemented passes too: an object that writes nothing and answers so gets a chunk of size 0
// instead of failing the save.
bool stateAccepted(tresult r) { return r == kResultOk || r == kNotImplemented; }

}  // namespace

PresetFile::PresetFile(IBStream* stream) : stream(stream), dataEnd(std::numeric_limits<int64>::max()) {
    if (stream) stream->addRef();
}

PresetFile::~PresetFile() {
    if (stream) stream->release();
}

const PresetFile::Entry* PresetFile::findChunk(const ChunkID id) const {
    for (int32 i = 0; i < entryCount; ++i)
        if (sameId(entries[i].id, id)) return &entries[i];
    return nullptr;
}

// ---- stream helpers

bool PresetFile::readExact(void* buffer, int32 size, bool allowNotImplemented) {
    int32 moved = 0;
    const tresult r = stream->read(buffer, size, &moved);
    // A short transfer fails even with kResultOk. The class id text alone is let through with
    // kNotImplemented, and still only if its 32 bytes moved.
    return (r == kResultOk || (allowNotImplemented && r == kNotImplemented)) && moved == size;
}

bool PresetFile::writeExact(const void* buffer, int32 size, bool allowNotImplemented) {
    int32 moved = 0;
    const tresult r = stream->write(const_cast<void*>(buffer), size, &moved);
    return (r == kResultOk || (allowNotImplemented && r == kNotImplemented)) && moved == size;
}

bool PresetFile::readInt32(int32& value) {
    uint8 b[4];
    if (!readExact(b, 4)) return false;
    value = int32(uint32(getLE(b, 4)));
    return true;
}

bool PresetFile::readInt64(int64& value) {
    uint8 b[8];
    if (!readExact(b, 8)) return false;
    value = int64(getLE(b, 8));
    return true;
}

bool PresetFile::writeInt32(int32 value) {
    uint8 b[4];
    putLE(b, uint32(value), 4);
    return writeExact(b, 4);
}

bool PresetFile::writeInt64(int64 value) {
    uint8 b[8];
    putLE(b, uint64(value), 8);
    return writeExact(b, 8);
}

bool PresetFile::seekTo(int64 pos) {
    int64 landed = -1;
    // The landing position is compared because a stream may clamp the target and still answer
    // kResultOk, as ReadOnlyBStream does.
    return stream->seek(pos, IBStream::kIBSeekSet, &landed) == kResultOk && landed == pos;
}

bool PresetFile::tellPos(int64& pos) { return stream->tell(&pos) == kResultOk && pos >= 0; }

// ---- reading

bool PresetFile::loadChunkTable() {
    // Emptied first, so a load that fails leaves no entries of an earlier file.
    entryCount = 0;
    if (!stream) return false;
    stream->seek(0, IBStream::kIBSeekSet, nullptr);

    char magic[4];
    int32 version = 0;
    char idText[kClassIdTextSize + 1] = {};
    int64 listOffset = 0;
    if (!readExact(magic, 4) || !sameId(magic, kChunkHeader)) return false;
    if (!readInt32(version)) return false;
    if (!readExact(idText, kClassIdTextSize, true)) return false;
    // This also stops at the 0 that writeFileHeader puts here, so a file whose list was never
    // written is refused.
    if (!readInt64(listOffset) || listOffset <= 0 || !seekTo(listOffset)) return false;

    // A text that is not exactly 32 characters (a zero inside) leaves the id all zero.
    classID = FUID();
    classID.fromString(idText);

    char listId[4];
    int32 count = 0;
    if (!readExact(listId, 4) || !sameId(listId, kChunkList) || !readInt32(count)) return false;
    if (count > kMaxEntries) count = kMaxEntries;
    for (int32 i = 0; i < count; ++i) {
        Entry& e = entries[entryCount];
        // A list cut short keeps the entries read whole; the partial one is not counted. A
        // negative count never gets here and ends as false.
        if (!readExact(e.id, 4) || !readInt64(e.offset) || !readInt64(e.size)) break;
        ++entryCount;
    }
    dataEnd = listOffset;
    return entryCount > 0;
}

bool PresetFile::usable(const Entry& e) const {
    // The size is compared with what is left after the offset, as offset + size could overflow.
    // With dataEnd 60, an offset of 48 admits sizes up to 12.
    return e.offset >= kHeaderSize && e.size >= 0 && e.offset <= dataEnd && e.size <= dataEnd - e.offset;
}

template <class F>
bool PresetFile::loadChunk(const ChunkID id, F&& setState) {
    const Entry* e = findChunk(id);
    if (!e || !usable(*e)) return false;
    Section section(stream, *e);
    return stateAccepted(setState(section.stream));
}

bool PresetFile::loadComponentChunk(IComponent* component) {
    if (!component) return false;
    return loadChunk(kChunkComponentState, [&](IBStream* s) { return component->setState(s); });
}

bool PresetFile::loadComponentChunkIntoController(IEditController* controller) {
    if (!controller) return false;
    return loadChunk(kChunkComponentState, [&](IBStream* s) { return controller->setComponentState(s); });
}

bool PresetFile::loadControllerChunk(IEditController* controller) {
    if (!controller) return false;
    return loadChunk(kChunkControllerState, [&](IBStream* s) { return controller->setState(s); });
}

// ---- writing

bool PresetFile::writeFileHeader() {
    if (!stream) return false;
    char idText[kClassIdTextSize + 1] = {};
    classID.toString(idText);
    // The final zero holds the place of the list offset and brings the position to 4 + 4 + 32 + 8
    // = 48, where the first chunk starts.
    return seekTo(0) && writeExact(kChunkHeader, 4) && writeInt32(kFormatVersion) &&
           writeExact(idText, kClassIdTextSize, true) && writeInt64(0);
}

bool PresetFile::writeChunkTable() {
    if (!stream) return false;
    int64 listOffset = 0;
    // The list goes where the data ended, so that position is taken first and returned to after
    // the patch at 40. A 12-byte state after the header puts the list at 60.
    if (!tellPos(listOffset) || !seekTo(kListOffsetPos) || !writeInt64(listOffset) || !seekTo(listOffset))
        return false;
    if (!writeExact(kChunkList, 4) || !writeInt32(entryCount)) return false;
    for (int32 i = 0; i < entryCount; ++i) {
        const Entry& e = entries[i];
        if (!writeExact(e.id, 4) || !writeInt64(e.offset) || !writeInt64(e.size)) return false;
    }
    return true;
}

bool PresetFile::beginChunk(Entry& entry, const ChunkID id) {
    if (!stream || entryCount >= kMaxEntries || findChunk(id)) return false;
    std::memcpy(entry.id, id, sizeof(ChunkID));
    return tellPos(entry.offset);
}

bool PresetFile::endChunk(Entry& entry) {
    int64 end = 0;
    // The size is how far the object moved the stream. The entry joins the table only after this
    // check, so a failed getState leaves none behind.
    if (!tellPos(end) || end < entry.offset) return false;
    entry.size = end - entry.offset;
    entries[entryCount++] = entry;
    return true;
}

bool PresetFile::storeComponentChunk(IComponent* component) {
    Entry e{};
    if (!component || !beginChunk(e, kChunkComponentState)) return false;
    return stateAccepted(component->getState(stream)) && endChunk(e);
}

bool PresetFile::storeControllerChunk(IEditController* controller) {
    Entry e{};
    if (!controller || !beginChunk(e, kChunkControllerState)) return false;
    return stateAccepted(controller->getState(stream)) && endChunk(e);
}

// ---- whole files

bool PresetFile::writePresetFile(IBStream* stream, const FUID& classID, IComponent* component,
                                 IEditController* controller) {
    PresetFile pf(stream);
    pf.setPresetClassId(classID);
    if (!pf.writeFileHeader() || !pf.storeComponentChunk(component)) return false;
    if (controller && !pf.storeControllerChunk(controller)) return false;
    return pf.writeChunkTable();
}

bool PresetFile::readPresetFile(IBStream* stream, const FUID& classID, IComponent* component,
                                IEditController* controller) {
    PresetFile pf(stream);
    if (!pf.loadChunkTable() || !(pf.presetClassId() == classID)) return false;
    if (!pf.loadComponentChunk(component)) return false;
    if (!controller) return true;
    if (!pf.loadComponentChunkIntoController(controller)) return false;
    // A missing controller chunk is accepted, but one that is present must load.
    return !pf.findChunk(kChunkControllerState) || pf.loadControllerChunk(controller);
}

}  // namespace Kestrafin::Qpn
