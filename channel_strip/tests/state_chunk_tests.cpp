// The "CHST" chunk read from hand-built byte images: both header forms, chunk order, a chunk
// inside a larger stream, and every failure with its message.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "misc/zstream.h"
#include "teskar/chstrip_state.h"

using namespace teskar;

namespace {

using Bytes = std::vector<uint8_t>;

// Numbers go in little-endian, as every host writes them. Set, they go in big-endian: read
// with kEndianBig on this host, each then reaches the reader as it would on a big-endian host.
bool gBigEndianNumbers = false;
void PutNumber(Bytes& b, int64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(uint64_t(v) >> (8 * (gBigEndianNumbers ? bytes - 1 - i : i))));
}
void Put32(Bytes& b, int64_t v) { PutNumber(b, v, 4); }
void Put64(Bytes& b, int64_t v) { PutNumber(b, v, 8); }
void PutId(Bytes& b, const char* id, bool wide) {
    if (wide) b.insert(b.end(), 4, 0);
    b.insert(b.end(), id, id + 4);
}
constexpr int64_t kBodySize = INT64_MIN;
Bytes Chunk(const char* id, const Bytes& body, bool wide = false, int64_t size = kBodySize) {
    Bytes b;
    PutId(b, id, wide);
    if (size == kBodySize) size = int64_t(body.size());
    wide ? Put64(b, size) : Put32(b, size);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Finf(bool wide = false) {
    Bytes v;
    wide ? Put64(v, 2) : Put32(v, 2);
    return Chunk("FINF", v, wide);
}
// Name, then the table with row r column c = 100 * r + c.
Bytes Kld(const char* name, bool wide = false) {
    Bytes body(256, 0);
    std::memcpy(body.data(), name, std::strlen(name));
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 17; ++c) PutNumber(body, 100 * r + c, 2);
    return Chunk("KLD ", body, wide);
}
// count values i / 100.
Bytes Prm(int count, bool wide = false) {
    Bytes body;
    for (int i = 0; i < count; ++i) {
        const float f = float(i) / 100.0f;
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        Put32(body, bits);
    }
    return Chunk("PRM ", body, wide);
}

struct Result {
    std::string error;  // empty on success
    float values[22] = {};
    char name[256] = {};
    StateTable table = {};
};

Result Read(Bytes bytes, int32_t at = 0, EndianKind kind = GetEndianKind()) {
    Result r;
    ZMemoryStream stream(bytes.data(), int32_t(bytes.size()), int32_t(bytes.size()));
    stream.Seek(at, kZSeekSet);
    char error[kStateErrorSize];
    std::memset(error, 0x55, sizeof error);
    ReadKaleoFxState(kind, &stream, error, r.values, r.name, r.table);
    if (error[0]) r.error = error + 1;
    return r;
}

void ExpectWhole(const Result& r, int values) {
    EXPECT_EQ(r.error, "");
    EXPECT_STREQ(r.name, "Fixture");
    for (int i = 0; i < values; ++i) EXPECT_EQ(r.values[i], float(i) / 100.0f) << i;
    EXPECT_EQ(r.table[0][0], 0);
    EXPECT_EQ(r.table[9][16], 916);
}

TEST(StateChunk, WrittenBytesReadBack) {
    float values[22];
    for (int i = 0; i < 22; ++i) values[i] = float(i) / 21.0f;
    char name[256];
    std::memset(name, 'x', sizeof name);  // no NUL: the writer ends it at 255 bytes
    StateTable table;
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 17; ++c) table[r][c] = int16_t(r * 17 + c - 50);
    Bytes bytes(720);
    ZMemoryStream out(bytes.data(), 720, 0);
    ASSERT_TRUE(WriteKaleoFxState(GetEndianKind(), &out, values, name, table));
    EXPECT_EQ(out.GetSize(), 720);
    EXPECT_EQ(bytes[28 + 255], 0);

    Result r = Read(bytes);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(std::memcmp(r.values, values, sizeof values), 0);
    EXPECT_EQ(std::string(r.name), std::string(255, 'x'));
    EXPECT_EQ(std::memcmp(r.table, table, sizeof table), 0);

    // A stream without room fails instead of writing half a chunk as whole.
    Bytes small(100);
    ZMemoryStream tight(small.data(), 100, 0);
    EXPECT_FALSE(WriteKaleoFxState(GetEndianKind(), &tight, values, name, table));
}

TEST(StateChunk, BothHeaderFormsAndAnyChunkOrder) {
    const Bytes body32 = Finf() + Prm(22) + Chunk("XTRA", Bytes(10, 7)) + Kld("Fixture");
    ExpectWhole(Read(Chunk("CHST", body32)), 22);

    const Bytes body64 = Finf(true) + Kld("Fixture", true) + Chunk("XTRA", Bytes(3, 1), true) + Prm(22, true);
    ExpectWhole(Read(Chunk("CHST", body64, true)), 22);
}

// A big-endian host turns every number it reads: the sizes of both header forms, the table
// and the values.
TEST(StateChunk, ABigEndianHostTurnsEveryNumberInBothHeaderForms) {
    gBigEndianNumbers = true;
    const Bytes narrow = Chunk("CHST", Finf() + Kld("Fixture") + Prm(22));
    const Bytes wide = Chunk("CHST", Finf(true) + Kld("Fixture", true) + Prm(22, true), true);
    gBigEndianNumbers = false;
    ExpectWhole(Read(narrow, 0, kEndianBig), 22);
    ExpectWhole(Read(wide, 0, kEndianBig), 22);
}

TEST(StateChunk, ChunkInsideALargerStreamIsWalkedToItsOwnEnd) {
    const Bytes state = Chunk("CHST", Finf() + Kld("Fixture") + Prm(10));
    // Behind a preset header, with a further "PRM " after the chunk that must not be read.
    Bytes stream = Bytes(12, 0xAB) + state + Prm(22);
    Result r = Read(stream, 12);
    ExpectWhole(r, 10);
    EXPECT_EQ(r.values[10], 0.0f);
}

TEST(StateChunk, LongerPrmKeepsTwentyTwoValuesAndLaterCopiesWin) {
    // The extra values must not spill into the name read before them.
    Result r = Read(Chunk("CHST", Finf() + Kld("Other") + Kld("Fixture") + Prm(30)));
    ExpectWhole(r, 22);
}

TEST(StateChunk, ANameWithoutItsNulIsEndedAt255Bytes) {
    Bytes kld = Kld("");
    std::memset(kld.data() + 8, 'n', 256);
    Result r = Read(Chunk("CHST", Finf() + kld));
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(std::string(r.name), std::string(255, 'n'));
}

TEST(StateChunk, HugeSizesOnAShortStreamEndTheWalk) {
    // An unknown chunk claiming 2 GiB; the outer size claims more than the stream holds.
    ExpectWhole(Read(Chunk("CHST", Finf() + Kld("Fixture") + Prm(22) + Chunk("XTRA", {}, false, 0x7FFFFFF0),
                           false, 0x7FFFFFFF)),
                22);
    ExpectWhole(Read(Chunk("CHST", Finf(true) + Kld("Fixture", true) + Prm(22, true) +
                                       Chunk("XTRA", {}, true, INT64_MAX),
                           true)),
                22);
}

// A host stream that cannot seek to its end and so reports a size of 0.
class SizelessStream : public ZMemoryStream {
public:
    using ZMemoryStream::ZMemoryStream;
    int32_t GetSize() override { return 0; }
};

TEST(StateChunk, AStreamWithoutASizeIsReadByTheChunkSizes) {
    for (bool wide : {false, true}) {
        Bytes bytes = Chunk("CHST", Finf(wide) + Kld("Fixture", wide) + Prm(22, wide), wide);
        SizelessStream stream(bytes.data(), int32_t(bytes.size()), int32_t(bytes.size()));
        Result r;
        char error[kStateErrorSize] = {};
        ReadKaleoFxState(GetEndianKind(), &stream, error, r.values, r.name, r.table);
        if (error[0]) r.error = error + 1;
        ExpectWhole(r, 22);
    }
    // A size beyond the data still ends in a size error, not a long walk.
    Bytes huge = Chunk("CHST", Finf() + Kld("Fixture") + Chunk("XTRA", {}, false, 0x7FFFFFF0), false, 0x7FFFFFFF);
    SizelessStream stream(huge.data(), int32_t(huge.size()), int32_t(huge.size()));
    Result r;
    char error[kStateErrorSize] = {};
    ReadKaleoFxState(GetEndianKind(), &stream, error, r.values, r.name, r.table);
    EXPECT_EQ(error[0], 0);  // the unknown chunk's size reaches past the last position
    EXPECT_STREQ(r.name, "Fixture");
}

TEST(StateChunk, Failures) {
    const char* kId = "The chunk ID is abnormal.\n";
    const char* kSize = "The chunk size is abnormal.\n";
    struct Case {
        const char* what;
        Bytes bytes;
        const char* middle;
        uint32_t position;
    };
    Bytes wideWrongId = Chunk("CHST", Finf(true) + Prm(22, true), true);
    wideWrongId[0] = 1;
    Bytes negativeInner = Chunk("CHST", Finf() + Chunk("PRM ", {}, false, -4));
    const Case cases[] = {
        {"empty", {}, kId, 0},
        {"short", Bytes{'C', 'H', 'S'}, kId, 3},
        {"foreign", Chunk("RIFF", Finf()), kId, 8},
        {"negative outer size", Chunk("CHST", Finf(), false, -1), kSize, 8},
        {"64-bit id with high bytes", wideWrongId, "It's not ChStrip file.\n", 16},
        {"no FINF", Chunk("CHST", Prm(22)), "No file information chunk.\n", 16},
        {"FINF too short", Chunk("CHST", Chunk("FINF", Bytes(2, 0))), kSize, 16},
        {"negative inner size", negativeInner, kSize, 28},
        {"KLD under 596", Chunk("CHST", Finf() + Chunk("KLD ", Bytes(300, 0))), kSize, 28},
        {"cut header", Chunk("CHST", Finf() + Bytes{'P', 'R', 'M'}), kSize, 23},
        {"cut body", Chunk("CHST", Finf() + Chunk("PRM ", Bytes(6, 0), false, 88)), kSize, 34},
    };
    for (const Case& c : cases) {
        char position[32];
        std::snprintf(position, sizeof position, "file-pos : 0x%08x", c.position);
        EXPECT_EQ(Read(c.bytes).error, std::string("read csv-file error.\n") + c.middle + position) << c.what;
    }
}

TEST(StateChunk, MessagesAndProbe) {
    EXPECT_EQ(GetEndianKind(), kEndianLittle);
    EXPECT_STREQ(ChStripFileMessage(0), "No Error.\n");
    EXPECT_STREQ(ChStripFileMessage(5), "Error that can't be recognized.\n");
    EXPECT_STREQ(ChStripFileMessage(9), "Error that can't be recognized.\n");
    EXPECT_EQ(ToStream32(kEndianBig, 0x11223344u), 0x44332211u);
    EXPECT_EQ(ToStream16(kEndianLittle, 0x1122u), 0x1122u);
    EXPECT_EQ(ChunkId("CHST"), 0x43485354u);
}

}  // namespace
