/*
 * Exercises the writer and loader that turn a MemoryModel image into a pair of chunks, an "F_"
 * chunk listing the elements and a "D_" chunk holding their values, and back again. Helpers build
 * chunks by hand or from an edited model, and the tests compare sizes, raw bytes, load status and
 * the model read back afterwards. Loads go into a separate target model, so a value that matches
 * the source must have travelled through the bytes. The later tests feed in mismatched, old,
 * damaged and random buffers, where a failed load has to leave the image untouched.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "quorvel/chunks.h"

using namespace xh::quorvel;

namespace {

// Format entries are big-endian even though the chunk headers are little-endian, so hand-built
// formats go through here: 0x8001 is stored as 0x80, 0x01.
void PutBe16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}

// A chunk header followed by its data, numbers little-endian.
void AppendChunk(std::vector<uint8_t>& out, const std::string& name,
                 const std::vector<uint8_t>& data, uint32_t version = kChunkFormatVersion) {
    // The header is 32 bytes: name in 0 to 15, version in 24 to 27, data size in 28 to 31. The
    // zero fill pads short names and clears bytes 16 to 23.
    uint8_t h[32] = {};
    // A name of 16 characters or more fills the field with no terminating zero.
    std::memcpy(h, name.data(), std::min<std::size_t>(name.size(), 16));
    for (int i = 0; i < 4; ++i) {
        h[24 + i] = uint8_t(version >> (8 * i));
        h[28 + i] = uint8_t(data.size() >> (8 * i));
    }
    out.insert(out.end(), h, h + 32);
    out.insert(out.end(), data.begin(), data.end());
}

// A scene that differs from the start-up contents almost everywhere it can.
MemoryModel EditedModel() {
    MemoryModel m;
    m.Write(ChPairOnf, 2, 1, kWriteClamp, kClientWrite);
    m.InsertEffect(EffectType::Strip, 2, InsertPoint::Post);
    m.InsertEffect(EffectType::GuitarAmp, 0, InsertPoint::Pre);
    m.Write(FxMorphValue, 3, 50, kWriteClamp, kClientWrite);
    m.Write(FxCompKnee, 2, 2, kWriteClamp, kClientWrite);
    // 0xE9 does not fit in 7 bits, so this name byte has its top bit set.
    m.Write(MorphSystemName, 1, 0xE9, 0, kClientWrite, 7);
    // 300 is 0x012C and needs two bytes, which makes a mix-up of byte order visible.
    m.Write(MorphEqLsvGain, 20, 300, kWriteClamp, kClientWrite);
    // A negative value, to show that the sign survives the trip.
    m.Write(ChSendMixBus1Pan, 1, -9, kWriteClamp, kClientWrite);
    m.Write(FxRevType, 0, 2, kWriteClamp, kClientWrite);
    m.Write(FxRevTime, 0, 44, kWriteClamp, kClientWrite);
    m.Write(GtrFxType, 0, 3, kWriteClamp, kClientWrite);
    m.Write(GtrFxDriveBass, 0, 99, kWriteClamp, kClientWrite);
    m.Write(MasterMixBus1Level, 0, 64, kWriteClamp, kClientWrite);
    m.Write(DawSendMixBus1Bal, 0, 5, kWriteClamp, kClientWrite);
    return m;
}

std::vector<uint8_t> SceneChunk(const MemoryModel& m, ByteOrder order = ByteOrder::Little) {
    return WriteMemoryChunk(SceneList(), m.image(), kCurrentSceneChunk, order);
}

}  // namespace

TEST(ChunkLists, SizesAndMembership) {
    EXPECT_EQ(SceneList().size(), 161u);
    EXPECT_EQ(MemoryChunkSize(SceneList()), 2888u);
    // Leaving out the master elements saves 10 bytes, counting both their format entries and their
    // values.
    EXPECT_EQ(MemoryChunkSize(SceneListWithoutMaster()), 2878u);
    EXPECT_EQ(MemoryChunkSize(ReducedSceneList()), 2698u);
    EXPECT_EQ(MemoryChunkSize(MorphingTableList()), 2056u);
    // The whole-memory list carries every byte of the image but the 85 spare ones.
    const ElementList all = AllMemoryList();
    uint32_t format = 0;
    // A marker entry is a code and a repeat count, a plain element is a number and a type, so both
    // take 4 bytes; an array adds a 2-byte length. The marker test comes first so that FindElement
    // is not called, and its result not dereferenced, for a marker.
    for (uint16_t e : all) format += (e & kListMarker) || !FindElement(e)->isArray() ? 4 : 6;
    // The 64 is the two 32-byte headers, one for the format chunk and one for the data chunk.
    EXPECT_EQ(MemoryChunkSize(all), 64 + format + kImageSize - 85);

    // The excluded numbers form short runs; 16, 20, 22, 27 and 82 in the next line sit right
    // beside them and catch a range that is off by one.
    for (uint16_t e : {17, 18, 19, 23, 24, 25, 26, 83, 84, 85, 86}) EXPECT_FALSE(IsSceneElement(e));
    for (uint16_t e : {0, 13, 16, 20, 22, 27, 48, 64, 82, 160, 161}) EXPECT_TRUE(IsSceneElement(e));

    const MemoryModel m;
    // The length the writer really produces must agree with the one computed from the list alone.
    EXPECT_EQ(SceneChunk(m).size(), 2888u);
}

TEST(ChunkWriter, HeadersAndFormatEntries) {
    const std::vector<uint8_t> c =
        WriteMemoryChunk(MorphingTableList(), MemoryModel().image(), "MorphingTableXYZ");
    // "F_" + the name cut to 14 characters fills the field without a terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.data()), 16), "F_MorphingTableX");
    EXPECT_EQ(c[16], 0);
    EXPECT_EQ(c[24] | c[25] << 8, 10100);
    EXPECT_EQ(c[28], 88);  // format size
    // A repeat count applies to the entries after it until the next marker. In the type word,
    // 0x4000 marks an array, 0x0100 an unsigned value, and the low byte is the width in bytes.
    const uint8_t firstEntries[] = {0x80, 0x01, 0x00, 0x04,               // repeat 4
                                    0x00, 0x40, 0x40, 0x01, 0x00, 0x04,   // 64: signed array [4]
                                    0x00, 0x41, 0x40, 0x01, 0x01, 0x00,   // 65: [256]
                                    0x80, 0x01, 0x00, 0x24,               // repeat 36
                                    0x00, 0x42, 0x01, 0x02};              // 66: unsigned 2
    EXPECT_EQ(std::vector<uint8_t>(c.begin() + 32, c.begin() + 32 + sizeof firstEntries),
              std::vector<uint8_t>(firstEntries, firstEntries + sizeof firstEntries));
    // The data chunk follows the format directly, at 32 + 88 = 120.
    const uint8_t* d = c.data() + 32 + 88;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d), 16), "D_MorphingTableX");
    // Matches the total size of 2056: 2056 - 32 - 88 - 32 = 1904.
    EXPECT_EQ(d[28] | d[29] << 8, 1904);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + 32), 24),
              "0001000100010001" "01 Basic");  // the identifiers of all strips, then names
    // Values are stored element by element, with all repeats of one before the next begins. The
    // first group takes 4 * (4 + 256) = 1040 bytes, so element 66 starts here.
    EXPECT_EQ(d[32 + 1040], 184);  // attack of row 0, little-endian
    EXPECT_EQ(d[32 + 1041], 0);
}

TEST(ChunkLoader, SceneRoundTripsInBothByteOrders) {
    const MemoryModel source = EditedModel();
    for (ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
        // A fresh target for each order, so the second pass cannot succeed on values left by the
        // first.
        MemoryModel target;
        const std::vector<uint8_t> chunk = SceneChunk(source, order);
        // The loader is not told the byte order; it has to work it out from the chunk.
        ASSERT_EQ(LoadMemoryChunk(target, chunk, kCurrentSceneChunk), ChunkStatus::Ok);
        // Every element instance of the list reads back, whatever rules ran on the way.
        for (const ElementDescriptor& d : ElementMap()) {
            // The map also describes elements that the scene does not carry, and those are not
            // expected to follow the source.
            if (!IsSceneElement(d.element)) continue;
            for (uint16_t c = 0; c < d.instances(); ++c)
                for (uint16_t i = 0; i < d.count(); ++i)
                    ASSERT_EQ(target.Read(d.element, c, i), source.Read(d.element, c, i))
                        << d.name << " " << c << " " << i;
        }
        // Loading also marks what it changed as pending, just as the values themselves arrive.
        EXPECT_TRUE(target.IsPending(FxCompKnee, 2));
        EXPECT_NE(target.pendingCategories() & kCatStrip, 0u);
    }
    // Each byte order's chunk differs only in the values' order.
    EXPECT_NE(SceneChunk(source), SceneChunk(source, ByteOrder::Big));

    MemoryModel all;
    const auto dump = WriteMemoryChunk(AllMemoryList(), source.image(), kAllChunk);
    ASSERT_EQ(LoadMemoryChunk(all, dump, kAllChunk), ChunkStatus::Ok);
    // The 85 spare bytes are not in the dump, so full equality also relies on both models holding
    // the same values there.
    EXPECT_EQ(all.image(), source.image());
}

TEST(ChunkLoader, FindsChunksInAStreamAndStopsAtTheEndChunk) {
    const MemoryModel source = EditedModel();
    std::vector<uint8_t> stream;
    // With 3 bytes of data this chunk is 35 bytes long, so the scene is found only if the search
    // steps by the stored size and assumes no alignment.
    AppendChunk(stream, "Other", {1, 2, 3});
    const std::vector<uint8_t> scene = SceneChunk(source);
    stream.insert(stream.end(), scene.begin(), scene.end());
    AppendChunk(stream, "END_CHUNK", {});
    MemoryModel target;
    EXPECT_EQ(LoadMemoryChunk(target, stream, kCurrentSceneChunk), ChunkStatus::Ok);
    EXPECT_EQ(target.Read(FxCompKnee, 2), 2);
    EXPECT_EQ(LoadMemoryChunk(target, stream, kMorphingTableChunk), ChunkStatus::Missing);

    // The same scene placed behind the end chunk must not be seen at all.
    std::vector<uint8_t> ended;
    AppendChunk(ended, "END_CHUNK", {});
    ended.insert(ended.end(), scene.begin(), scene.end());
    const MemoryModel before;
    MemoryModel fresh;
    EXPECT_EQ(LoadMemoryChunk(fresh, ended, kCurrentSceneChunk), ChunkStatus::Missing);
    EXPECT_EQ(fresh.image(), before.image());
}

TEST(ChunkLoader, SkipsUnknownAndMismatchedEntriesAndClamps) {
    std::vector<uint8_t> format, data;
    // Repeat 4: the three entries below take 4 * 2, 4 * 1 and 4 * 1 bytes of data, in that order.
    PutBe16(format, 0x8001); PutBe16(format, 4);
    PutBe16(format, 200); PutBe16(format, 0x0102);  // unknown element, 2 bytes per value
    PutBe16(format, ChSendMixBus1Pan); PutBe16(format, 0x0101);  // marked unsigned: dropped
    PutBe16(format, ChHpfFreq); PutBe16(format, 0x0101);
    PutBe16(format, 0x8001); PutBe16(format, 1);
    PutBe16(format, 201); PutBe16(format, 0x4001); PutBe16(format, 3);  // unknown array [3]
    PutBe16(format, FxCompRatio); PutBe16(format, 0x0101);  // group 2, one channel only
    // Skipped entries still use up their data. If these 8 bytes or the 4 after them were not
    // stepped over, ChHpfFreq would read 0xEE or 0xF0 instead of 0, 1, 3, 4.
    for (int i = 0; i < 8; ++i) data.push_back(0xEE);
    for (int i = 0; i < 4; ++i) data.push_back(0xF0);
    for (uint8_t v : {0, 1, 3, 4}) data.push_back(v);
    for (int i = 0; i < 3; ++i) data.push_back(0x77);
    data.push_back(44);  // 300 would need two bytes; 200 clamps to 120 below
    std::vector<uint8_t> stream;
    AppendChunk(stream, "F_Test", format);
    AppendChunk(stream, "D_Test", data);

    MemoryModel m;
    ASSERT_EQ(LoadMemoryChunk(m, stream, "Test"), ChunkStatus::Ok);
    // The dropped 0xF0 bytes must not reach the pan, which keeps its start-up value.
    for (uint16_t c = 0; c < 4; ++c) EXPECT_EQ(m.Read(ChSendMixBus1Pan, c), 0);
    EXPECT_EQ(m.Read(ChHpfFreq, 0), 0);
    EXPECT_EQ(m.Read(ChHpfFreq, 3), 4);
    EXPECT_EQ(m.Read(FxCompRatio, 0), 44);
    // The format repeats this element once, so channel 1 keeps its start-up value of 30.
    EXPECT_EQ(m.Read(FxCompRatio, 1), 30);

    // A value out of range is clamped.
    stream.clear();
    format.clear();
    // With no marker in front, the entry covers a single instance, matching the one data byte.
    PutBe16(format, FxCompRatio); PutBe16(format, 0x0101);
    AppendChunk(stream, "F_Test", format);
    AppendChunk(stream, "D_Test", {200});
    ASSERT_EQ(LoadMemoryChunk(m, stream, "Test"), ChunkStatus::Ok);
    EXPECT_EQ(m.Read(FxCompRatio, 0), 120);
}

TEST(ChunkLoader, OldFormatTakesTypesFromTheMap) {
    std::vector<uint8_t> format, stream;
    PutBe16(format, 0x8001); PutBe16(format, 2);
    // Entries of version 10000 are bare element numbers with no type word. The map supplies the
    // widths: 2 * 1 byte for HaInputGain, then 2 * 2 bytes for FxCompScGain, which makes the 6
    // data bytes.
    PutBe16(format, HaInputGain);
    PutBe16(format, FxCompScGain);
    AppendChunk(stream, "F_Old", format, 10000);
    AppendChunk(stream, "D_Old", {0, 0, 0x10, 0x01, 0x20, 0x01}, 10000);
    MemoryModel m;
    ASSERT_EQ(LoadMemoryChunk(m, stream, "Old"), ChunkStatus::Ok);
    EXPECT_EQ(m.Read(HaInputGain, 0), 0);
    // The bytes 0x10, 0x01 read as little-endian give 0x110.
    EXPECT_EQ(m.Read(FxCompScGain, 0), 0x110);
    EXPECT_EQ(m.Read(FxCompScGain, 1), 0x120);

    format.clear();
    stream.clear();
    // This element fails the whole load with BadElement, whereas unknown element 200 in the newer
    // format is skipped using the width stored in its entry.
    PutBe16(format, 163);
    AppendChunk(stream, "F_Old", format, 10000);
    AppendChunk(stream, "D_Old", {0}, 10000);
    EXPECT_EQ(LoadMemoryChunk(m, stream, "Old"), ChunkStatus::BadElement);
}

// Damaged buffers fail and leave the model exactly as it was, pending flags included.
TEST(ChunkLoader, DamagedBuffersChangeNothing) {
    const std::vector<uint8_t> good = SceneChunk(EditedModel());
    // The low 16 bits of the size are enough, since the whole scene is only 2888 bytes.
    const uint32_t formatSize = good[28] | good[29] << 8;
    const std::size_t dataHeader = 32 + formatSize;
    // One way of spoiling a good scene: damage edits a copy in place, and expected is the status
    // the loader must return. The offsets used below count from the format header at 0, its first
    // marker at 32, and the first element's width at 39. The "too small" case shortens both the
    // stored size and the buffer, so the two still agree and only the format's demand for data is
    // unmet.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        ChunkStatus expected;
    };
    const Case cases[] = {
        {"short header", [](auto& b) { b.resize(20); }, ChunkStatus::Missing},
        {"data past the end", [](auto& b) { b.pop_back(); }, ChunkStatus::BadFormat},
        {"format size past the end",
         [](auto& b) { b[31] = 0x7F; }, ChunkStatus::BadFormat},
        {"wrong version", [](auto& b) { b[24] = 0x75; }, ChunkStatus::BadFormat},  // 10101
        {"bad marker",
         [](auto& b) { b[32 + 1] = 0x02; }, ChunkStatus::BadFormat},
        {"data chunk too small",
         [&](auto& b) { b[dataHeader + 28] -= 1; b.pop_back(); }, ChunkStatus::BadFormat},
        {"no data chunk", [&](auto& b) { b[dataHeader] = 'X'; }, ChunkStatus::Missing},
        {"bad width", [](auto& b) { b[32 + 7] = 3; }, ChunkStatus::BadFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        c.damage(bad);
        MemoryModel m;
        // The model has already taken a client write, so the checks cover existing contents and
        // pending state as well as a newly built model.
        m.Write(FxRevBal, 0, 3, kWriteClamp, kClientWrite);
        const MemoryModel before = m;
        EXPECT_EQ(LoadMemoryChunk(m, bad, kCurrentSceneChunk), c.expected);
        EXPECT_EQ(m.image(), before.image());
        EXPECT_EQ(m.pendingCategories(), before.pendingCategories());
        // The categories are coarse; this also checks the flag of a single element that the scene
        // would have loaded.
        EXPECT_FALSE(m.IsPending(ChHpfFreq, 0));
    }
}

TEST(ChunkLoader, RandomAndTruncatedBuffersNeverCrash) {
    const std::vector<uint8_t> good = SceneChunk(EditedModel());
    // A fixed seed repeats the same sequence on each run, so a failing round can be reproduced.
    std::mt19937 rng(1234);
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> bad = good;
        if (round % 4 == 0) {
            // The remainder is below the full size, so this always cuts something off and may
            // leave an empty buffer.
            bad.resize(rng() % good.size());
        } else {
            for (int k = 0, n = 1 + int(rng() % 8); k < n; ++k) bad[rng() % bad.size()] = uint8_t(rng());
        }
        MemoryModel m;
        const MemoryModel before = m;
        // Ok is a permitted result, because a changed data byte can still be a valid value. Only a
        // failed load must leave the image alone.
        if (LoadMemoryChunk(m, bad, kCurrentSceneChunk) != ChunkStatus::Ok) {
            ASSERT_EQ(m.image(), before.image()) << round;
        }
    }
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> noise(rng() % 600);
        for (uint8_t& b : noise) b = uint8_t(rng());
        // A plausible name at the front of the noise; the size test keeps the 14-byte copy inside
        // the buffer.
        if (noise.size() > 40) std::memcpy(noise.data(), "F_CurrentScene", 14);
        MemoryModel m;
        const MemoryModel before = m;
        if (LoadMemoryChunk(m, noise, kCurrentSceneChunk) != ChunkStatus::Ok) {
            ASSERT_EQ(m.image(), before.image());
        }
    }
}
