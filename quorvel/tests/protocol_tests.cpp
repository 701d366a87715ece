/*
 * Checks the codecs in both directions: commands built into SysEx frames, and device frames
 * decoded into memory writes, meter values and status calls. In the send tests a Sender owns a
 * codec whose output lands in a RecordingSink, so frames are compared byte for byte with
 * written-out literals. In the receive tests a Receiver wires the codecs to recording fakes, and
 * Dispatch's result is checked together with what the fakes saw and the codec's count of dropped
 * frames. A bad frame must be refused whole: one more drop counted, no fake called and the memory
 * image unchanged. The random data comes from fixed seeds, so a failing length or round can be
 * repeated.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "quorvel/bulk_codec.h"
#include "quorvel/memory_model.h"
#include "quorvel/sysex_codec.h"

using namespace xh::quorvel;

namespace {

using Bytes = std::vector<uint8_t>;
// Short so that it fits into the literal frames below, where it is the second byte, directly after
// F0.
constexpr uint8_t M = kSysexManufacturer;

struct SentFrame {
    Bytes bytes;
    OutMode mode;
};

class RecordingSink : public FrameSink {
public:
    // Copies the bytes, so a recorded frame does not depend on the buffer the codec passed in.
    // With accept off nothing is recorded and false goes back, which is how a test plays an output
    // that refuses a frame.
    bool Post(const uint8_t* frame, uint32_t length, OutMode mode) override {
        if (!accept) return false;
        frames.push_back({Bytes(frame, frame + length), mode});
        return true;
    }
    std::vector<SentFrame> frames;
    bool accept = true;
};

// A send-form codec whose output is recorded.
struct Sender {
    // The raw pointer has to be taken before the move, because afterwards owned is null. The codec
    // then owns the sink, so sink may be used only while codec lives. The bulk codec is built on
    // *codec and is declared after it, so it is destroyed first.
    Sender() {
        auto owned = std::make_unique<RecordingSink>();
        sink = owned.get();
        codec = std::make_unique<SysexCodec>(std::move(owned));
        bulk = std::make_unique<BulkCodec>(*codec);
    }
    RecordingSink* sink;
    std::unique_ptr<SysexCodec> codec;
    std::unique_ptr<BulkCodec> bulk;
};

struct ValueCall {
    uint16_t element, channel;
    int32_t value;
    uint16_t index;
    uint32_t flags;
    // gtest compares whole vectors of calls with EXPECT_EQ, which needs this operator.
    bool operator==(const ValueCall&) const = default;
};

// Device memory stand-in: parameter changes go into a real image (client write with clamp,
// as the memory object does); chunk streams are recorded.
class FakeMemory : public DeviceMemorySink {
public:
    // The call is recorded before the model is asked, so values also holds changes the model
    // refuses. Tests that only care about decoding can look at values, while the return value
    // tells the codec whether to count a drop.
    bool ApplyValue(uint16_t element, uint16_t channel, int32_t value, uint16_t index,
                    uint32_t flags) override {
        values.push_back({element, channel, value, index, flags});
        return model.Write(element, channel, value, flags | kWriteClamp, kClientWrite, index) ==
               WriteStatus::Ok;
    }
    bool ApplyScene(const uint8_t* data, uint32_t length) override {
        scenes.emplace_back(data, data + length);
        return true;
    }
    bool ApplyAll(const uint8_t* data, uint32_t length) override {
        wholes.emplace_back(data, data + length);
        return true;
    }
    // Counts calls made, not writes that succeeded, so comparing it before and after a Dispatch
    // shows whether the memory was approached at all.
    std::size_t calls() const { return values.size() + scenes.size() + wholes.size(); }

    MemoryModel model;
    std::vector<ValueCall> values;
    std::vector<Bytes> scenes, wholes;
};

class RecordingMeters : public MeterSink {
public:
    void OnMeters(const uint32_t* v, uint32_t count) override {
        frames.emplace_back(v, v + count);
    }
    std::vector<std::vector<uint32_t>> frames;
};

struct StatusCall {
    uint32_t code;
    bool dataNull;
    uint32_t value;
    std::vector<std::u16string> texts;  // code 1: "(null)" for a missing entry
};

class RecordingStatus : public StatusSink {
public:
    // The texts are turned into strings during the call, so later comparisons do not rely on the
    // lifetime of the codec's pointers. Only the versions code has its data read as a text array;
    // for other codes just its nullness is kept.
    void OnStatus(uint32_t code, void* data, uint32_t value) override {
        StatusCall call{code, data == nullptr, value, {}};
        if (code == kStatusVersions && data != nullptr) {
            auto* texts = static_cast<const char16_t* const*>(data);
            for (int i = 0; i < kVersionTextCount; ++i)
                call.texts.push_back(texts[i] ? std::u16string(texts[i]) : u"(null)");
        }
        calls.push_back(call);
    }
    std::vector<StatusCall> calls;
};

// A receive-form codec pair over the fakes.
struct Receiver {
    // Members are built in declaration order. The codec takes the addresses of the four members
    // above it, so it stays last: it is built after them and destroyed before them.
    FakeMemory memory;
    RecordingMeters meters;
    RecordingStatus status;
    BulkCodec bulk{&memory};
    SysexCodec codec{&memory, &meters, &status, &bulk};

    bool Dispatch(const Bytes& frame) {
        return codec.Dispatch(frame.data(), uint32_t(frame.size()));
    }
    // Sums the calls on all three fakes. A total of 0 proves that a refused frame had no partial
    // effect anywhere.
    std::size_t reached() const {
        return memory.calls() + meters.frames.size() + status.calls.size();
    }
};

// Parameter change from the device in one of its three forms.
Bytes DeviceChange(uint8_t kind, uint8_t form, uint16_t element, uint16_t channel,
                   int32_t value, uint16_t index = 0) {
    // The kind goes into the high nibble and leaves the device number in the low nibble at 0; kind
    // 3 gives 0x30.
    Bytes f{0xF0, M, uint8_t(kind << 4), 0x3E, 0x14, 0x01, form};
    uint8_t b[5];
    Encode16(element, b);
    f.insert(f.end(), b, b + 3);
    Encode16(channel, b);
    f.insert(f.end(), b, b + 3);
    if (form == 0x02) {
        Encode16(index, b);
        f.insert(f.end(), b, b + 3);
    }
    Encode32(uint32_t(value), b);
    f.insert(f.end(), b, b + 5);
    f.push_back(0xF7);
    return f;
}

// The encoder's result is dereferenced unchecked, so the data must be something it can encode.
// Callers here pass between 1 and 700 bytes.
Bytes Dump(uint32_t kind, const Bytes& data) {
    return *EncodeBulkDump(kind, data.data(), uint32_t(data.size()));
}

// A version-reply entry: 8 skipped bytes, then 8 bytes of text (zero padded).
void AppendVersionEntry(Bytes& f, const std::string& text) {
    f.insert(f.end(), 8, 0x11);
    for (std::size_t i = 0; i < 8; ++i) f.push_back(i < text.size() ? uint8_t(text[i]) : 0);
}

}  // namespace

TEST(SysexWire, SevenBitNumbers) {
    struct Case16 {
        uint16_t value;
        Bytes bytes;
    };
    // The bits are split 2, 7 and 7, highest first. 0xC081 gives 3 from the top two bits, then 1
    // and 1. Each case is checked both ways, so an encoder and decoder that share one mistake
    // still fail on the literal.
    for (const Case16& c : std::vector<Case16>{
             {4, {0x00, 0x00, 0x04}}, {0xFFFF, {0x03, 0x7F, 0x7F}}, {0xC081, {0x03, 0x01, 0x01}}}) {
        uint8_t b[3];
        Encode16(c.value, b);
        EXPECT_EQ(Bytes(b, b + 3), c.bytes) << c.value;
        EXPECT_EQ(Decode16(b), c.value);
    }
    struct Case32 {
        int32_t value;
        Bytes bytes;
    };
    // A 32-bit value splits into 4, 7, 7, 7 and 7 bits, so the first byte never exceeds 0x0F.
    // Signed values travel as their two's complement pattern: INT_MIN has only the top bit set,
    // which becomes 0x08 in the first byte.
    for (const Case32& c : std::vector<Case32>{{3, {0, 0, 0, 0, 3}},
                                               {-1, {0x0F, 0x7F, 0x7F, 0x7F, 0x7F}},
                                               {INT_MIN, {0x08, 0, 0, 0, 0}},
                                               {INT_MAX, {0x07, 0x7F, 0x7F, 0x7F, 0x7F}}}) {
        uint8_t b[5];
        Encode32(uint32_t(c.value), b);
        EXPECT_EQ(Bytes(b, b + 5), c.bytes) << c.value;
        EXPECT_EQ(int32_t(Decode32(b)), c.value);
    }
    uint8_t b[3];
    Encode21(0x1FFFFF, b);
    EXPECT_EQ(Bytes(b, b + 3), (Bytes{0x7F, 0x7F, 0x7F}));
    // 1 shifted left by 14 is 16384. The first byte is the most significant, as in the other two
    // number formats.
    const uint8_t meter[3] = {0x01, 0x00, 0x00};
    EXPECT_EQ(Decode21(meter), 16384u);
}

TEST(SysexWire, PackingEightForSeven) {
    const Bytes data{0x80, 0x01, 0xFF};
    Bytes packed(PackedLength(3));
    Pack(data.data(), 3, packed.data());
    // Each group carries seven low parts and then one byte with the seven top bits, the first data
    // byte's in bit 6. Here bytes 0 and 2 have their top bit set, giving 0x40 + 0x10 = 0x50. The
    // missing four data bytes are packed as zeros.
    EXPECT_EQ(packed, (Bytes{0x00, 0x01, 0x7F, 0x00, 0x00, 0x00, 0x00, 0x50}));
    Bytes back(7);
    Unpack(packed.data(), 8, back.data());
    EXPECT_EQ(back, (Bytes{0x80, 0x01, 0xFF, 0, 0, 0, 0}));

    // Every length round-trips, padded to whole groups, and the packed bytes carry 7 bits.
    std::mt19937 rng(7);
    for (uint32_t n = 1; n <= 30; ++n) {
        Bytes in(n);
        for (auto& x : in) x = uint8_t(rng());
        Bytes p(PackedLength(n));
        Pack(in.data(), n, p.data());
        for (uint8_t x : p) ASSERT_LT(x, 0x80);
        // Every 8 packed bytes return 7, so the output is longer than the input unless n is a
        // multiple of 7. For n = 8 there are 16 packed bytes and 14 unpacked ones, the last 6 of
        // them zero.
        Bytes out(p.size() / 8 * 7);
        Unpack(p.data(), uint32_t(p.size()), out.data());
        Bytes expected = in;
        expected.resize(out.size(), 0);
        EXPECT_EQ(out, expected) << n;
    }
}

TEST(SysexSend, GoldenFrames) {
    // The fields are element, channel, value and flags. Any non-zero flags select form 03 in place
    // of 01; the flag value itself is not sent in a parameter change.
    const ParamChangeRecord change{4, 2, 3, 0};
    const ParamChangeRecord forced{4, 2, 3, 4};
    const ParamChangeRecord all{4, 0xFFFF, -1, 0};
    // The effect commands reuse the same record with other meanings: value is the effect type and,
    // for an insert, flags is the position. The remove frame carries type and channel but no
    // position.
    const ParamChangeRecord insert{0, 3, 1, 1};  // amp on channel 3, post
    const ParamChangeRecord remove{0, 2, 0, 0};  // strip off channel 2
    const char editor[] = "EDITOR\n1.0.1";
    struct Case {
        const char* name;
        uint32_t command;
        OutMode mode;
        uint32_t length;
        const void* data;
        Bytes expected;
        OutMode expectedMode;
    };
    const OutMode Q = OutMode::Queued, I = OutMode::Immediate;
    // For command 13 the length argument is itself the value and no data is passed; only its low
    // byte is sent, so 0x100 goes out as 0. For command 11 the length of 13 includes the closing
    // zero, and the newline in the text becomes a zero byte.
    const std::vector<Case> cases = {
        {"change", 0, I, 12, &change,
         {0xF0, M, 0x10, 0x3E, 0x14, 0x01, 0x01, 0, 0, 4, 0, 0, 2, 0, 0, 0, 0, 3, 0xF7}, I},
        {"change flagged", 0, Q, 12, &forced,
         {0xF0, M, 0x10, 0x3E, 0x14, 0x01, 0x03, 0, 0, 4, 0, 0, 2, 0, 0, 0, 0, 3, 0xF7}, Q},
        {"change all channels", 0, Q, 12, &all,
         {0xF0, M, 0x10, 0x3E, 0x14, 0x01, 0x01, 0, 0, 4, 3, 0x7F, 0x7F, 0x0F, 0x7F, 0x7F, 0x7F,
          0x7F, 0xF7},
         Q},
        {"parameter request", 10, I, 12, &change,
         {0xF0, M, 0x30, 0x3E, 0x14, 0x01, 0x01, 0, 0, 4, 0, 0, 2, 0xF7}, Q},
        {"store scene", 1, I, 0, nullptr,
         {0xF0, M, 0x30, 0x3E, 0x14, 0x03, 0x02, 0x01, 0, 0, 1, 0xF7}, Q},
        {"store morph table", 6, Q, 0, nullptr,
         {0xF0, M, 0x30, 0x3E, 0x14, 0x03, 0x02, 0x01, 0, 0, 2, 0xF7}, Q},
        {"request scene", 3, Q, 0, nullptr,
         {0xF0, M, 0x20, 0x3E, 0x14, 0x01, 0x01, 0, 0, 0, 0, 1, 0xF7}, Q},
        {"request morph table", 8, Q, 0, nullptr,
         {0xF0, M, 0x20, 0x3E, 0x14, 0x01, 0x01, 0, 0, 0, 0, 2, 0xF7}, Q},
        {"request all", 12, I, 0, nullptr,
         {0xF0, M, 0x20, 0x3E, 0x14, 0x01, 0x01, 0, 0, 0, 0, 3, 0xF7}, Q},
        {"meters on", 4, I, 0, nullptr, {0xF0, M, 0x30, 0x3E, 0x14, 0x02, 0x02, 0x32, 0x7F, 0xF7}, I},
        {"meters off", 5, I, 0, nullptr, {0xF0, M, 0x30, 0x3E, 0x14, 0x02, 0x02, 0x32, 0x00, 0xF7}, I},
        {"version request", 9, I, 0, nullptr, {0xF0, M, 0x30, 0x3E, 0x14, 0x00, 0x70, 0x02, 0xF7}, Q},
        {"client identification", 11, I, 13, editor,
         {0xF0, M, 0x10, 0x3E, 0x14, 0x00, 0x01, 0x45, 0x44, 0x49, 0x54, 0x4F, 0x52, 0x00, 0x31,
          0x2E, 0x30, 0x2E, 0x31, 0x00, 0xF7},
         Q},
        {"client value", 13, I, 1, nullptr,
         {0xF0, M, 0x10, 0x3E, 0x14, 0x03, 0x09, 0x01, 0x01, 0xF7}, I},
        {"client value low byte", 13, Q, 0x100, nullptr,
         {0xF0, M, 0x10, 0x3E, 0x14, 0x03, 0x09, 0x01, 0x00, 0xF7}, Q},
        {"effect insert", 14, I, 12, &insert,
         {0xF0, M, 0x10, 0x3E, 0x14, 0x03, 0x08, 0x01, 0x01, 0, 0, 3, 0x01, 0xF7}, Q},
        {"effect remove", 15, I, 12, &remove,
         {0xF0, M, 0x10, 0x3E, 0x14, 0x03, 0x08, 0x02, 0x00, 0, 0, 2, 0xF7}, Q},
    };
    for (const Case& c : cases) {
        // A new Sender for each case keeps the frame count at exactly 1 and stops one case from
        // affecting the next.
        Sender s;
        ASSERT_TRUE(s.codec->Build(c.command, c.mode, c.length, c.data)) << c.name;
        ASSERT_EQ(s.sink->frames.size(), 1u) << c.name;
        EXPECT_EQ(s.sink->frames[0].bytes, c.expected) << c.name;
        EXPECT_EQ(s.sink->frames[0].mode, c.expectedMode) << c.name;
    }
    // These checks pick cases by position, so a case added above them shifts the indexes. 19 is
    // the plain change; 21 is 7 of header, 13 of text and the F7.
    EXPECT_EQ(cases[0].expected.size(), 19u);
    EXPECT_EQ(cases[12].expected.size(), 21u);
}

TEST(SysexSend, CommandsWithoutAFrameAreRefused) {
    const ParamChangeRecord wideType{0, 1, 0x80, 0};
    const ParamChangeRecord widePosition{0, 1, 1, 0x80};
    const uint8_t highText[] = {'E', 0xE9, 0};
    const uint8_t endText[] = {'E', 0xF7, 0};
    // Shorter than the 12-byte record, on the heap so that reading past it is caught.
    const std::vector<uint8_t> shortRecord(11, 1);
    struct Case {
        const char* name;
        uint32_t command;
        uint32_t length;
        const void* data;
    };
    // Each refusal must also leave the sink empty. Payload bytes have to fit into 7 bits, so 0x80
    // is the first value refused for a client value, an effect type or a position, and text may
    // hold neither 0xE9 nor 0xF7.
    for (const Case& c : std::vector<Case>{
             {"scene dump goes to the bulk codec", 2, 0, nullptr},
             {"morph dump goes to the bulk codec", 7, 0, nullptr},
             {"number outside the table", 16, 0, nullptr},
             {"largest number", 0xFFFFFFFF, 0, nullptr},
             {"change without record", 0, 12, nullptr},
             {"request without record", 10, 12, nullptr},
             {"insert without record", 14, 12, nullptr},
             {"text without data", 11, 5, nullptr},
             {"text with a high byte", 11, 3, highText},
             {"text with an end byte", 11, 3, endText},
             {"client value of 0x80", 13, 0x80, nullptr},
             {"effect type of 0x80", 14, 12, &wideType},
             {"insert position of 0x80", 14, 12, &widePosition},
             {"change with a 4-byte record", 0, 4, shortRecord.data()},
             {"request with an 11-byte record", 10, 11, shortRecord.data()},
             {"insert with a 1-byte record", 14, 1, shortRecord.data()},
             {"remove with an 11-byte record", 15, 11, shortRecord.data()},
         }) {
        Sender s;
        EXPECT_FALSE(s.codec->Build(c.command, OutMode::Queued, c.length, c.data)) << c.name;
        EXPECT_TRUE(s.sink->frames.empty()) << c.name;
    }

    // A length of 0 states no size: the record's own is taken, as the service's callers
    // pass records.
    const ParamChangeRecord change{4, 2, 3, 0};
    Sender unsized;
    ASSERT_TRUE(unsized.codec->Build(kCmdParamChange, OutMode::Queued, 0, &change));
    EXPECT_EQ(unsized.sink->frames.at(0).bytes,
              (Bytes{0xF0, M, 0x10, 0x3E, 0x14, 0x01, 0x01, 0, 0, 4, 0, 0, 2, 0, 0, 0, 0, 3, 0xF7}));

    // The output side refusing the frame, and a receive-form codec, report failure.
    Sender s;
    s.sink->accept = false;
    EXPECT_FALSE(s.codec->Build(kCmdMeterOn, OutMode::Immediate, 0, nullptr));
    // A Receiver's codecs are constructed without a frame sink, so there is nowhere to post and
    // building must return false.
    Receiver r;
    EXPECT_FALSE(r.codec.Build(kCmdMeterOn, OutMode::Immediate, 0, nullptr));
    EXPECT_FALSE(r.bulk.BuildDump(kCmdDumpScene, "x", 1));
}

TEST(BulkSend, DumpFramesAndLimits) {
    Sender s;
    const Bytes data{1, 2, 3, 4, 5, 6, 7};
    ASSERT_TRUE(s.bulk->BuildDump(kCmdDumpScene, data.data(), 7));
    ASSERT_EQ(s.sink->frames.size(), 1u);
    // The count 00 0F is 15: 7 header bytes starting after the 14, plus one packed group of 8. The
    // checksum brings the 7-bit sum of those 15 bytes to zero: they add up to 3 + 28 = 0x1F, and
    // 0x80 - 0x1F = 0x61.
    EXPECT_EQ(s.sink->frames[0].bytes,
              (Bytes{0xF0, M, 0x00, 0x3E, 0x00, 0x0F, 0x14, 0x01, 0x01, 0, 0, 0, 0, 1, 1, 2, 3, 4,
                     5, 6, 7, 0x00, 0x61, 0xF7}));
    EXPECT_EQ(s.sink->frames[0].mode, OutMode::Queued);

    ASSERT_TRUE(s.bulk->BuildDump(kCmdDumpMorphTable, data.data(), 7));
    EXPECT_EQ(s.sink->frames[1].bytes[13], 2);  // kind 2

    EXPECT_FALSE(s.bulk->BuildDump(kCmdParamChange, data.data(), 7));
    EXPECT_FALSE(s.bulk->BuildDump(kCmdDumpScene, nullptr, 7));
    EXPECT_FALSE(s.bulk->BuildDump(kCmdDumpScene, data.data(), 0));

    // The largest dump fills the 14-bit count exactly; one byte more does not fit.
    const Bytes big(kMaxBulkData + 1, 0xA5);
    ASSERT_TRUE(s.bulk->BuildDump(kCmdDumpScene, big.data(), kMaxBulkData));
    // This refers into the sink's vector, so it must not be used after another dump has been
    // posted, since growth may move the elements.
    const Bytes& frame = s.sink->frames.back().bytes;
    EXPECT_EQ(frame.size(), 0x3FFFu + kBulkFrameOverhead);
    EXPECT_EQ(frame[4], 0x7F);
    EXPECT_EQ(frame[5], 0x7F);
    const std::size_t sent = s.sink->frames.size();
    // The size check comes before anything is posted, so the number of recorded frames must stay
    // the same.
    EXPECT_FALSE(s.bulk->BuildDump(kCmdDumpScene, big.data(), kMaxBulkData + 1));
    EXPECT_EQ(s.sink->frames.size(), sent);
}

TEST(SysexReceive, ParameterChangesReachTheMemory) {
    Receiver r;
    // The three forms; a request-kind frame from the device counts as a change.
    EXPECT_TRUE(r.Dispatch(DeviceChange(1, 0x01, ChHpfFreq, 2, 3)));
    EXPECT_TRUE(r.Dispatch(DeviceChange(1, 0x02, MorphSystemName, 1, 'Q', 5)));
    EXPECT_TRUE(r.Dispatch(DeviceChange(1, 0x03, ChHpfFreq, 2, 3)));
    EXPECT_TRUE(r.Dispatch(DeviceChange(3, 0x01, FxCompRatio, 1, 40)));
    // Form 02 delivers its index with no flags, form 03 delivers kWriteForce, and a form without
    // an index reports index 0.
    EXPECT_EQ(r.memory.values,
              (std::vector<ValueCall>{{ChHpfFreq, 2, 3, 0, 0},
                                      {MorphSystemName, 1, 'Q', 5, 0},
                                      {ChHpfFreq, 2, 3, 0, kWriteForce},
                                      {FxCompRatio, 1, 40, 0, 0}}));
    EXPECT_EQ(r.memory.model.Read(MorphSystemName, 1, 5), 'Q');
    EXPECT_EQ(r.memory.model.Read(FxCompRatio, 1), 40);

    // The device number nibble is ignored.
    Bytes other = DeviceChange(1, 0x01, FxCompRatio, 0, 50);
    other[2] = 0x1A;
    EXPECT_TRUE(r.Dispatch(other));
    EXPECT_EQ(r.memory.model.Read(FxCompRatio, 0), 50);

    // A change the memory refuses is dropped and counted.
    const uint32_t before = r.codec.droppedFrames();
    // The frame itself is well formed; it is the model that refuses element 200. A refusal by the
    // memory therefore counts as a drop just like a malformed frame does.
    EXPECT_FALSE(r.Dispatch(DeviceChange(1, 0x01, 200, 0, 1)));
    EXPECT_EQ(r.codec.droppedFrames(), before + 1);
}

TEST(SysexReceive, SentChangesRoundTrip) {
    for (const ParamChangeRecord& rec : std::vector<ParamChangeRecord>{
             {4, 2, 3, 0}, {4, 2, 3, 7}, {162, 0xFFFF, -1, 0}, {0, 0, INT_MIN, 1},
             {65, 3, INT_MAX, 0}}) {
        Receiver r;
        const auto frame = EncodeCommandFrame(kCmdParamChange, sizeof rec, &rec);
        ASSERT_TRUE(frame);
        // The result is left unchecked because only the decoding matters here. The fake records
        // the call even if the model turns the element or channel down.
        r.Dispatch(*frame);
        ASSERT_EQ(r.memory.values.size(), 1u);
        // Flags do not survive as they were: 7 and 1 both come back as kWriteForce, since the wire
        // only tells zero from non-zero.
        EXPECT_EQ(r.memory.values[0],
                  (ValueCall{rec.element, rec.channel, rec.value, 0,
                             rec.flags != 0 ? kWriteForce : 0}));
    }
}

TEST(BulkReceive, DumpsRoundTripByKind) {
    std::mt19937 rng(11);
    for (uint32_t n : {1u, 7u, 8u, 29u, 700u}) {
        Receiver r;
        Bytes data(n);
        for (auto& x : data) x = uint8_t(rng());
        Bytes padded = data;
        // The receiver cannot know the original length, because the frame holds whole groups only.
        // 1 byte arrives as 7, 8 as 14 and 29 as 35, while 7 and 700 arrive unpadded.
        padded.resize((n + 6) / 7 * 7, 0);

        EXPECT_TRUE(r.Dispatch(Dump(kBulkCurrentScene, data))) << n;
        EXPECT_TRUE(r.Dispatch(Dump(kBulkWholeMemory, data))) << n;
        // A morph table can be sent but is not accepted from the device: the frame decodes, yet it
        // must be refused and reach neither list.
        EXPECT_FALSE(r.Dispatch(Dump(kBulkMorphingTable, data))) << n;
        EXPECT_EQ(r.memory.scenes, std::vector<Bytes>{padded}) << n;
        EXPECT_EQ(r.memory.wholes, std::vector<Bytes>{padded}) << n;
    }
}

TEST(SysexReceive, MetersVersionsAndStoreReply) {
    Receiver r;
    EXPECT_TRUE(r.Dispatch({0xF0, M, 0x10, 0x3E, 0x14, 0x02, 0x02, 0x01, 0x00, 0x00, 0x00,
                            0x00, 0x05, 0xF7}));
    // A meter frame without values is valid and reports an empty list, not a drop.
    EXPECT_TRUE(r.Dispatch({0xF0, M, 0x10, 0x3E, 0x14, 0x02, 0x02, 0xF7}));
    EXPECT_EQ(r.meters.frames,
              (std::vector<std::vector<uint32_t>>{{16384, 5}, {}}));

    Bytes version{0xF0, M, 0x10, 0x3E, 0x14, 0x00, 0x70, 0x02, 0x00};
    AppendVersionEntry(version, "1.0.3");
    AppendVersionEntry(version, "INF");
    version.push_back(0xF7);
    EXPECT_TRUE(r.Dispatch(version));
    Bytes full{0xF0, M, 0x30, 0x3E, 0x14, 0x00, 0x70, 0x02, 0x00};
    AppendVersionEntry(full, "V2.10abc");  // all 8 bytes used
    AppendVersionEntry(full, "-INF");
    AppendVersionEntry(full, "0");
    full.push_back(0xF7);
    EXPECT_TRUE(r.Dispatch(full));

    EXPECT_TRUE(r.Dispatch({0xF0, M, 0x10, 0x3E, 0x14, 0x03, 0x02, 0x01, 0x7F, 0x00, 0x01, 0xF7}));

    ASSERT_EQ(r.status.calls.size(), 3u);
    EXPECT_EQ(r.status.calls[0].code, kStatusVersions);
    EXPECT_EQ(r.status.calls[0].value, 12u);
    // An entry that is absent from the frame arrives as a null pointer, and the text INF is
    // replaced by the infinity sign. The second reply, sent with kind 3, shows that a leading
    // minus is kept and that all 8 bytes of an entry can be text.
    EXPECT_EQ(r.status.calls[0].texts,
              (std::vector<std::u16string>{u"1.0.3", u"\u221E", u"(null)"}));
    EXPECT_EQ(r.status.calls[1].texts,
              (std::vector<std::u16string>{u"V2.10abc", u"-\u221E", u"0"}));
    EXPECT_EQ(r.status.calls[2].code, kStatusStoreReply);
    EXPECT_TRUE(r.status.calls[2].dataNull);
    // The three bytes 7F 00 01 are read as one 21-bit number, highest part first. It travels in
    // the value argument, so the data pointer is null.
    EXPECT_EQ(r.status.calls[2].value, (0x7Fu << 14) | 1u);
    EXPECT_EQ(r.codec.droppedFrames(), 0u);
}

TEST(SysexReceive, BadFramesAreDroppedWholeAndCounted) {
    Bytes change = DeviceChange(1, 0x01, ChHpfFreq, 2, 3);

    Bytes lastValueIsEnd = change;  // one value byte short: the F7 must not stand in for it
    lastValueIsEnd.erase(lastValueIsEnd.end() - 2);
    Bytes highValue = change;
    // Position 15 is the third of the five value bytes, which occupy 13 to 17.
    highValue[15] = 0x83;
    Bytes endInside = change;
    // Position 12 is the last channel byte. The frame still has its full length and its own F7, so
    // only a check of the inner bytes can refuse it.
    endInside[12] = 0xF7;
    Bytes longer = change;
    longer.insert(longer.end() - 1, 0x00);
    Bytes noEnd = change;
    noEnd.pop_back();
    Bytes foreign = change;
    foreign[1] = uint8_t(M ^ 0x01);
    Bytes bulkRequestKind = change;
    bulkRequestKind[2] = 0x20;
    Bytes unknownForm = change;
    unknownForm[6] = 0x04;
    Bytes indexedShort = DeviceChange(1, 0x02, MorphSystemName, 1, 'Q', 5);
    indexedShort.erase(indexedShort.end() - 4);

    const Bytes data{1, 2, 3, 4, 5, 6, 7, 8, 9};
    // 9 data bytes pack into 16, the 7 covered header bytes make 23, and 9 uncovered bytes bring
    // the frame to 32. The positions used below depend on this layout.
    const Bytes dump = Dump(kBulkCurrentScene, data);  // count 23, 32 bytes
    Bytes countOneLess = dump;
    countOneLess[5] = uint8_t(countOneLess[5] - 1);
    Bytes coveredChanged = dump;
    coveredChanged[16] ^= 0x01;
    Bytes checksumChanged = dump;
    checksumChanged[dump.size() - 2] ^= 0x40;
    // A top bit in the packed data, with a checksum that accounts for it.
    Bytes highPacked = dump;
    highPacked[15] = 0x81;
    // Recomputing the checksum over the 23 bytes from position 7 makes the top bit the only thing
    // wrong, so the case cannot pass merely because the checksum fails.
    highPacked[dump.size() - 2] = BulkChecksum(&highPacked[7], 23);
    // Counts that match their frame but hold no data or a partial group.
    const Bytes noData{0xF0, M, 0x00, 0x3E, 0x00, 0x07, 0x14, 0x01, 0x01, 0, 0, 0, 0, 1, 0x7D, 0xF7};
    Bytes partialGroup = dump;
    // The extra byte goes in front of the checksum, leaving 17 packed bytes. Count and checksum
    // are then corrected, so only the group size can cause the refusal.
    partialGroup.insert(partialGroup.end() - 2, 0x00);
    partialGroup[5] = 24;
    partialGroup[partialGroup.size() - 2] = BulkChecksum(&partialGroup[7], 24);
    Bytes dumpNoEnd = dump;
    dumpNoEnd.back() = 0x00;
    Bytes dumpBadModel = dump;
    // The model byte at position 6 lies outside the checksum, so it has to be compared on its own.
    dumpBadModel[6] = 0x15;

    struct Case {
        const char* name;
        Bytes frame;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"start only", {0xF0}},
        {"start and id", {0xF0, M}},
        {"start, id, end", {0xF0, M, 0xF7}},
        {"no start", {0x00, M, 0x10, 0x3E, 0x14, 0xF7}},
        {"other manufacturer", foreign},
        {"missing end", noEnd},
        {"end where the last value byte belongs", lastValueIsEnd},
        {"value byte with its top bit", highValue},
        {"end inside the frame", endInside},
        {"change with a byte left over", longer},
        {"indexed change short", indexedShort},
        {"unknown change form", unknownForm},
        {"bulk-request kind", bulkRequestKind},
        {"class 4", {0xF0, M, 0x10, 0x3E, 0x14, 0x04, 0x02, 0xF7}},
        {"no class", {0xF0, M, 0x10, 0x3E, 0x14, 0xF7}},
        {"meters in a request", {0xF0, M, 0x30, 0x3E, 0x14, 0x02, 0x02, 0, 0, 5, 0xF7}},
        {"meters without 02", {0xF0, M, 0x10, 0x3E, 0x14, 0x02, 0x01, 0, 0, 5, 0xF7}},
        {"meters with a partial value", {0xF0, M, 0x10, 0x3E, 0x14, 0x02, 0x02, 0, 0, 5, 1, 0xF7}},
        {"version without 70 02 00", {0xF0, M, 0x10, 0x3E, 0x14, 0x00, 0x70, 0x02, 0x01, 0xF7}},
        {"store reply form 01", {0xF0, M, 0x10, 0x3E, 0x14, 0x03, 0x01, 0x01, 0, 0, 1, 0xF7}},
        {"store reply short", {0xF0, M, 0x10, 0x3E, 0x14, 0x03, 0x02, 0x01, 0, 1, 0xF7}},
        {"dump count one less", countOneLess},
        {"dump covered byte changed", coveredChanged},
        {"dump checksum changed", checksumChanged},
        {"dump packed byte with its top bit", highPacked},
        {"dump without data", noData},
        {"dump with a partial group", partialGroup},
        {"dump without end", dumpNoEnd},
        {"dump with another model", dumpBadModel},
        {"dump header only", {0xF0, M, 0x00, 0x3E, 0x00, 0x0F, 0x14, 0xF7}},
    };
    // One Receiver serves all the cases. The reached total must therefore stay at 0 throughout,
    // and the drop count must rise by exactly one per frame.
    Receiver r;
    const DeviceMemoryImage image = r.memory.model.image();
    uint32_t dropped = 0;
    for (const Case& c : cases) {
        EXPECT_FALSE(r.Dispatch(c.frame)) << c.name;
        EXPECT_EQ(r.codec.droppedFrames(), ++dropped) << c.name;
        EXPECT_EQ(r.reached(), 0u) << c.name;
    }
    EXPECT_EQ(r.memory.model.image(), image);
    // The unchanged originals are taken.
    EXPECT_TRUE(r.Dispatch(change));
    EXPECT_TRUE(r.Dispatch(dump));
}

TEST(SysexReceive, FuzzedFramesNeverCrashOrReachTheImage) {
    Bytes version{0xF0, M, 0x10, 0x3E, 0x14, 0x00, 0x70, 0x02, 0x00};
    AppendVersionEntry(version, "1.0");
    version.push_back(0xF7);
    const Bytes dumpData{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0xFF, 0x80, 0x7F, 0x55, 0xAA};
    // Seeds that write to the memory, and seeds that only reach the relays.
    const std::vector<Bytes> memorySeeds = {
        DeviceChange(1, 0x01, ChHpfFreq, 2, 3), DeviceChange(1, 0x02, MorphSystemName, 1, 'Q', 5),
        DeviceChange(3, 0x03, FxCompRatio, 1, 40), Dump(kBulkCurrentScene, dumpData),
        Dump(kBulkWholeMemory, dumpData)};
    const std::vector<Bytes> relaySeeds = {
        {0xF0, M, 0x10, 0x3E, 0x14, 0x02, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x05, 0xF7},
        {0xF0, M, 0x10, 0x3E, 0x14, 0x03, 0x02, 0x01, 0x7F, 0x00, 0x01, 0xF7}, version};

    std::mt19937 rng(20240613);
    // Returns 0 to n - 1, so n must not be 0. The seeds are long enough for the size() - 1 and
    // size() - 3 arguments below.
    auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
    Receiver r;

    for (int round = 0; round < 4000; ++round) {
        const bool memorySeed = pick(2) == 0;
        const auto& seeds = memorySeed ? memorySeeds : relaySeeds;
        Bytes f = seeds[pick(uint32_t(seeds.size()))];
        // Only the two dump seeds have 0 as their third byte. It must be read before the mutation,
        // which may change it.
        const bool dumpSeed = f[2] == 0x00;
        // Neither flag may claim more than the mutation guarantees, or the test fails on correct
        // code. If both stay false, the round only checks that Dispatch survives.
        bool mustFail = false;     // no valid frame survives the mutation
        bool keepsMemory = false;  // the result may be valid, but it cannot write
        switch (pick(5)) {
            case 0:  // truncated by at least one byte besides the end, which may come back
                // The new length is at most size - 2, so even with F7 put back the frame is a byte
                // short. A shortened meter frame can still be valid, so only the memory is
                // required to stay untouched.
                f.resize(pick(uint32_t(f.size()) - 1));
                if (pick(2)) f.push_back(0xF7);
                keepsMemory = true;
                break;
            case 1:  // oversized: 7-bit bytes inserted before the end
                for (uint32_t k = 1 + pick(20); k > 0; --k)
                    f.insert(f.end() - 1, uint8_t(pick(0x80)));
                // Changes and dumps have an exact length, so any extra byte spoils them. A meter
                // frame that gains a multiple of 3 bytes is still valid, so relay seeds may be
                // taken.
                mustFail = memorySeed;
                keepsMemory = true;
                break;
            case 2:  // a byte inside replaced with one that has its top bit
                // Picks from position 2 up to the one before the F7, so the start, the
                // manufacturer and the end stay intact and the top bit alone must cause the
                // refusal.
                f[2 + pick(uint32_t(f.size()) - 3)] = uint8_t(0x80 | pick(0x80));
                mustFail = true;
                break;
            case 3: {  // a byte inside changed to another 7-bit value
                const std::size_t at = 2 + pick(uint32_t(f.size()) - 3);
                // Adds 1 to 127 modulo 128, so the new value always differs from the old. A single
                // change of that kind also always alters the 7-bit sum, so a dump's checksum
                // cannot miss it.
                f[at] = uint8_t((f[at] + 1 + pick(0x7F)) & 0x7F);
                // Only the device number of a dump may change; the rest is checked.
                mustFail = dumpSeed && at != 2;
                break;
            }
            default: {  // random bytes after F0 M, any values
                f.assign({0xF0, M});
                for (uint32_t k = pick(64); k > 0; --k) f.push_back(uint8_t(rng()));
                if (pick(2)) f.push_back(0xF7);
                // The last byte is left out because it may be the F7. Without a high byte inside,
                // nothing is claimed, since the random bytes could form a valid frame.
                for (std::size_t i = 2; i + 1 < f.size(); ++i) mustFail |= f[i] >= 0x80;
                break;
            }
        }
        // Taken anew each round, because one Receiver runs through all of them and accepted
        // mutations change its memory and call counts.
        const DeviceMemoryImage image = r.memory.model.image();
        const std::size_t memoryCalls = r.memory.calls();
        const std::size_t reached = r.reached();
        const bool taken = r.Dispatch(f);
        if (mustFail) {
            ASSERT_FALSE(taken) << "round " << round;
            ASSERT_EQ(r.reached(), reached) << "round " << round;
        }
        if (mustFail || keepsMemory) {
            ASSERT_EQ(r.memory.calls(), memoryCalls) << "round " << round;
            ASSERT_EQ(r.memory.model.image(), image) << "round " << round;
        }
    }
}
