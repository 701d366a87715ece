// The QPN3 preset file: the state of one effect, tagged with the effect's class id.
//
//   0   "QPN3"
//   4   version, int32 (1 when written; any value read)
//   8   class id as 32 upper-case hex digits, no terminator
//   40  offset of the chunk list, int64
//   48  chunk data, in the order stored
//   list offset: "List", entry count int32, entries {id[4], offset int64, size int64}
//
// Numbers are little-endian. One PresetFile serves one save or load on the caller's thread.
#pragma once

#include "interfaces/ibstream.h"
#include "interfaces/icomponent.h"
#include "interfaces/ieditcontroller.h"

namespace Kestrafin::Qpn {

using ChunkID = char[4];

inline constexpr ChunkID kChunkHeader = {'Q', 'P', 'N', '3'};
inline constexpr ChunkID kChunkComponentState = {'C', 'o', 'm', 'p'};
inline constexpr ChunkID kChunkControllerState = {'C', 'o', 'n', 't'};
inline constexpr ChunkID kChunkProgramData = {'P', 'r', 'o', 'g'};
inline constexpr ChunkID kChunkMetaInfo = {'I', 'n', 'f', 'o'};
inline constexpr ChunkID kChunkList = {'L', 'i', 's', 't'};

class PresetFile {
public:
    static constexpr int32 kFormatVersion = 1;
    static constexpr int64 kHeaderSize = 48;
    static constexpr int64 kListOffsetPos = 40;
    static constexpr int32 kClassIdTextSize = 32;
    static constexpr int32 kMaxEntries = 128;

    struct Entry {
        ChunkID id;
        int64 offset;
        int64 size;
    };

    // Holds a reference to the stream for its lifetime.
    explicit PresetFile(IBStream* stream);
    ~PresetFile();
    PresetFile(const PresetFile&) = delete;
    PresetFile& operator=(const PresetFile&) = delete;

    IBStream* getStream() const { return stream; }
    const FUID& presetClassId() const { return classID; }
    void setPresetClassId(const FUID& id) { classID = id; }

    int32 getEntryCount() const { return entryCount; }
    const Entry& at(int32 index) const { return entries[index]; }
    // The first entry with that id, or null.
    const Entry* findChunk(const ChunkID id) const;

    // Reads header and chunk list; true when at least one entry was read. At most 128
    // entries are taken, whatever count the file gives.
    bool loadChunkTable();
    bool writeFileHeader();
    bool writeChunkTable();

    // Write one chunk from the object's getState at the stream's position. False when the
    // chunk exists already, the table is full, or the object or stream fails.
    bool storeComponentChunk(IComponent* component);
    bool storeControllerChunk(IEditController* controller);

    // Hand a stored chunk to the object through a section stream. False when the chunk is
    // missing, lies outside the file's chunk data, or the object refuses it.
    bool loadComponentChunk(IComponent* component);
    bool loadComponentChunkIntoController(IEditController* controller);
    bool loadControllerChunk(IEditController* controller);

    // Whole-file operations; what was written before a failure stays in the stream.
    static bool writePresetFile(IBStream* stream, const FUID& classID, IComponent* component,
                                IEditController* controller = nullptr);
    // Fails without touching component or controller when the file's class id differs.
    static bool readPresetFile(IBStream* stream, const FUID& classID, IComponent* component,
                               IEditController* controller = nullptr);

private:
    bool readExact(void* buffer, int32 size, bool allowNotImplemented = false);
    bool writeExact(const void* buffer, int32 size, bool allowNotImplemented = false);
    bool readInt32(int32& value);
    bool readInt64(int64& value);
    bool writeInt32(int32 value);
    bool writeInt64(int64 value);
    bool seekTo(int64 pos);
    bool tellPos(int64& pos);
    bool beginChunk(Entry& entry, const ChunkID id);
    bool endChunk(Entry& entry);
    // Whether a chunk lies within the data between header and chunk list.
    bool usable(const Entry& entry) const;
    // Passes the chunk's section to one of the object's state readers.
    template <class F>
    bool loadChunk(const ChunkID id, F&& setState);

    IBStream* stream;
    FUID classID;
    Entry entries[kMaxEntries] = {};
    int32 entryCount = 0;
    // Where the chunk data ends: the list offset of a loaded file; unbounded while writing.
    int64 dataEnd;
};

}  // namespace Kestrafin::Qpn
