/*
 * Saves and restores a channel strip's state as a CHST chunk holding FINF, KLD and PRM chunks. The
 * writer nests chunk objects whose scopes set where each one ends. The reader first finds out
 * whether header fields are 4 or 8 bytes wide, demands FINF at the front, then walks the remaining
 * chunks by their sizes, skipping unknown ids. Stream failures travel as exceptions inside and
 * come out as a false result or a filled error buffer.
 */
#include "teskar/chstrip_state.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "misc/zstream.h"

namespace teskar {

namespace {

using Bin = ChStripFileBinException;

struct Header {
    uint8_t id[8];  // 32-bit form: the first four bytes
    int64_t size;
};

class StateReader {
public:
    StateReader(EndianKind kind, ZStream* stream) : mKind(kind), mStream(stream) {}

    int64_t HeaderLength() const { return mWide ? 16 : 8; }

    void Fail(int32_t index) { throw Bin(Bin::kRead, index, mStream); }

    void ReadExact(void* buffer, int32_t count) {
        if (mStream->Read(buffer, count) != count) Fail(kChunkSizeAbnormal);
    }

    // Finds the header form from the first eight bytes and returns to where it started.
    void Probe() {
        const int32_t start = mStream->Tell();
        uint8_t bytes[8];
        // Filler that matches no id, so a stream shorter than eight bytes is judged only by what
        // was read.
        std::memset(bytes, '-', sizeof bytes);
        for (int i = 0; i < 8; ++i)
            if (mStream->Read(&bytes[i], 1) != 1) break;
        if (std::memcmp(bytes, "CHST", 4) == 0) mWide = false;
        else if (std::memcmp(bytes + 4, "CHST", 4) == 0) mWide = true;
        else Fail(kChunkIdAbnormal);
        mStream->Seek(start, kZSeekSet);
    }

    Header ReadHeader() {
        const Header h = mWide ? ReadHeaderOf<uint64_t>() : ReadHeaderOf<uint32_t>();
        if (h.size < 0) Fail(kChunkSizeAbnormal);
        return h;
    }

    // An id and a size of the same width, the size signed.
    template <typename Size>
    Header ReadHeaderOf() {
        constexpr int32_t kWidth = int32_t(sizeof(Size));
        uint8_t bytes[2 * kWidth];
        ReadExact(bytes, 2 * kWidth);
        Header h{};
        std::memcpy(h.id, bytes, kWidth);
        Size size;
        std::memcpy(&size, bytes + kWidth, kWidth);
        if constexpr (kWidth == 8) size = ToStream64(mKind, size);
        else size = ToStream32(mKind, size);
        // The signed type matters: a 32-bit size of 0xFFFFFFFF becomes -1, which ReadHeader
        // refuses, rather than about 4 billion.
        h.size = std::make_signed_t<Size>(size);
        return h;
    }

    // The 64-bit form holds the four characters behind four zero bytes.
    bool Is(const Header& h, const char (&id)[5]) const {
        if (!mWide) return std::memcmp(h.id, id, 4) == 0;
        static const uint8_t kZero[4] = {0, 0, 0, 0};
        return std::memcmp(h.id, kZero, 4) == 0 && std::memcmp(h.id + 4, id, 4) == 0;
    }

    // The position after a chunk of this body size at from, or limit when it lies beyond.
    int64_t Advance(int64_t from, int64_t size, int64_t limit) const {
        // The size is compared with the room left instead of being added first, so a huge 64-bit
        // size cannot overflow. From 12 with limit 100 and an 8-byte header, room is 80: a size of
        // 20 gives 40, and 80 or more gives 100.
        const int64_t room = limit - from - HeaderLength();
        return size >= room ? limit : from + HeaderLength() + size;
    }

    int16_t Read16() {
        uint16_t v;
        ReadExact(&v, 2);
        return int16_t(ToStream16(mKind, v));
    }

    float ReadFloat() {
        uint32_t v;
        ReadExact(&v, 4);
        v = ToStream32(mKind, v);
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }

    // Fills the caller's arrays as it goes, so what was read before a failure stays in them.
    void Run(float* values, char* name, StateTable& table) {
        Probe();
        const int64_t start = mStream->Tell();
        const Header outer = ReadHeader();
        if (!Is(outer, "CHST")) Fail(kNotChStripFile);
        // A stream that cannot tell its size (a host stream without seeking to its end says 0)
        // bounds nothing: the walk then ends at the chunk's end or at the first short read.
        int64_t length = mStream->GetSize();
        if (length < mStream->Tell()) length = INT32_MAX;
        const int64_t end = Advance(start, outer.size, length);

        const int64_t infoStart = mStream->Tell();
        const Header info = ReadHeader();
        if (!Is(info, "FINF")) Fail(kNoFileInfo);
        const int64_t versionSize = mWide ? 8 : 4;
        if (info.size < versionSize) Fail(kChunkSizeAbnormal);
        uint8_t version[8];
        ReadExact(version, int32_t(versionSize));

        // Positions are 64-bit and never pass the stream's length, so a huge size ends the walk.
        int64_t pos = Advance(infoStart, info.size, end);
        while (pos < end) {
            // Seeking to the chunk's start makes it irrelevant how much of the last one was read.
            // Sizes are never negative here, so each turn moves on by at least a header or reaches
            // the end.
            mStream->Seek(int32_t(pos), kZSeekSet);
            const Header h = ReadHeader();
            if (Is(h, "PRM ")) {
                // A size of 10 holds 2 whole floats. With fewer than kStateValueCount, the
                // remaining values keep what the caller had; extra ones are skipped.
                const int64_t count = std::min<int64_t>(h.size / 4, kStateValueCount);
                for (int64_t i = 0; i < count; ++i) values[i] = ReadFloat();
            } else if (Is(h, "KLD ")) {
                if (h.size < kKldBodySize) Fail(kChunkSizeAbnormal);
                ReadExact(name, kStateNameSize);
                name[kStateNameSize - 1] = '\0';
                for (int32_t r = 0; r < kStateRows; ++r)
                    for (int32_t c = 0; c < kStateColumns; ++c) table[r][c] = Read16();
            }
            pos = Advance(pos, h.size, end);
        }
    }

private:
    EndianKind mKind;
    ZStream* mStream;
    bool mWide = false;
};

// The flag is error[0] and the text starts at error[1], so the buffer needs 1025 bytes: a long
// text is cut to 1020 characters, three dots and a NUL.
void PutError(char* error, const char* message) {
    if (!error) return;
    error[0] = 1;
    const size_t length = std::strlen(message);
    char* out = error + 1;
    if (length >= 1024) {
        std::memcpy(out, message, 1020);
        std::memcpy(out + 1020, "...", 4);
    } else {
        std::memcpy(out, message, length + 1);
    }
}

}  // namespace

bool WriteKaleoFxState(EndianKind kind, ZStream* stream, const float values[kStateValueCount],
                       const char name[kStateNameSize], const StateTable& table) {
    if (!stream) return false;
    // Zero-filled and copied only up to the terminator, so nothing behind the caller's name
    // reaches the stream; a null name is stored as zeros.
    char cleanName[kStateNameSize] = {};
    if (name) {
        size_t length = 0;
        while (length < size_t(kStateNameSize - 1) && name[length]) ++length;
        std::memcpy(cleanName, name, length);
    }
    try {
        ZWriteBinChunk state(stream, kind, ChunkId("CHST"));
        {
            // Each inner chunk has its own scope, so its size is filled in before the next one
            // starts, and the outer size is filled in last.
            ZWriteBinChunk info(stream, kind, ChunkId("FINF"));
            info.Write32(kStateVersion);
        }
        {
            ZWriteBinChunk kld(stream, kind, ChunkId("KLD "));
            kld.WriteBytes(cleanName, kStateNameSize);
            for (int32_t r = 0; r < kStateRows; ++r)
                for (int32_t c = 0; c < kStateColumns; ++c) kld.Write16(table[r][c]);
        }
        {
            ZWriteBinChunk prm(stream, kind, ChunkId("PRM "));
            for (int32_t i = 0; i < kStateValueCount; ++i) prm.WriteFloat(values[i]);
        }
    } catch (const ChStripFileBinException&) {
        // The chunks that were open are already destroyed here, and the bytes written so far stay
        // in the stream.
        return false;
    }
    return true;
}

// A null error is allowed; otherwise its first byte is 0 on success and 1 on failure, followed by
// the message.
void ReadKaleoFxState(EndianKind kind, ZStream* stream, char* error, float values[kStateValueCount],
                      char name[kStateNameSize], StateTable& table) {
    if (error) error[0] = 0;
    if (!stream || !values || !name) {
        PutError(error, ChStripFileMessage(kUnknownError));
        return;
    }
    try {
        StateReader(kind, stream).Run(values, name, table);
    } catch (const ChStripFileBinException& e) {
        PutError(error, e.what());
    }
}

}  // namespace teskar
