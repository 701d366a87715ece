// The preset file format on an in-memory stream: the exact bytes written, and a reader that
// answers every malformed file with a clean failure.
#include <gtest/gtest.h>

#include "preset_fakes.h"
#include "qpn3host/memorystream.h"
#include "qpnpreset/presetfile.h"

using namespace presettest;
using qpn3host::MemoryStream;

namespace {

// Owns the one reference made by new and gives it back in the destructor, so a test that leaves
// early through a failed ASSERT still frees the stream. Not to be copied: both copies would
// release the same object.
struct Stream {
    explicit Stream(Bytes b = {}) : s(new MemoryStream(std::move(b))) {}
    ~Stream() { s->release(); }
    MemoryStream* s;
};

// Loads from a new stream over a copy of the bytes, so one file can be loaded repeatedly with no
// position left over. The recorders are the caller's and keep adding up across calls.
bool readInto(const Bytes& file, RecordingComponent& comp, RecordingController* ctrl = nullptr,
              const FUID& id = kEffectId) {
    Stream st(file);
    return PresetFile::readPresetFile(st.s, id, &comp, ctrl);
}

// A file whose chunks are the given states, listed in the given order.
Bytes fileWithChunks(const std::vector<std::pair<std::string, Bytes>>& chunks, const std::string& idText = kEffectIdText) {
    // The chunk data is built first because the header, which comes before it, needs its total
    // size for the list offset.
    FileBuilder data;
    std::vector<std::pair<int64, int64>> where;
    for (const auto& [id, state] : chunks) {
        where.emplace_back(48 + data.size(), int64(state.size()));
        // Appended only after the offset was noted, so each offset is the chunk's start. With
        // "<xml/>", "ctl" and "component" in that order, the offsets are 48, 54 and 57, and the
        // list begins at 66.
        data.raw(state);
    }
    FileBuilder f;
    // The field after the magic is 7 here and 1 in written files, so loading these files also
    // shows that the reader accepts a value other than 1.
    f.text("QPN3").i32(7).text(idText).i64(48 + data.size()).raw(data.bytes).text("List").i32(int32(chunks.size()));
    for (size_t i = 0; i < chunks.size(); ++i) f.entry(chunks[i].first, where[i].first, where[i].second);
    return f.bytes;
}

}  // namespace

TEST(PresetFileWrite, SavedBytesAreHeaderStateAndOneEntryList) {
    RecordingComponent comp;
    comp.state = bytesOf("state-of-5");  // 10 bytes: list offset 48 + 10 = 58
    Stream st;
    ASSERT_TRUE(PresetFile::writePresetFile(st.s, kEffectId, &comp));
    EXPECT_EQ(st.s->bytes(), expectedPreset(kEffectIdText, comp.state));
    // The list offset field begins after 4 + 4 + 32 bytes, and byte 40 is its lowest. Checking it
    // directly does not depend on FileBuilder, which made the expected bytes above.
    EXPECT_EQ(st.s->bytes()[40], 58);

    RecordingComponent back;
    ASSERT_TRUE(readInto(st.s->bytes(), back));
    ASSERT_EQ(back.received.size(), 1u);
    EXPECT_EQ(back.received[0], comp.state);
}

TEST(PresetFileWrite, ControllerStateFollowsComponentAndLoadsInOrder) {
    RecordingComponent comp;
    comp.state = bytesOf("AB");
    RecordingController ctrl;
    ctrl.state = bytesOf("xyz");
    Stream st;
    ASSERT_TRUE(PresetFile::writePresetFile(st.s, kEffectId, &comp, &ctrl));
    // "Comp" at 48 (2 bytes), "Cont" at 50 (3 bytes), list at 53.
    FileBuilder f;
    f.text("QPN3").i32(1).text(kEffectIdText).i64(53).text("ABxyz").text("List").i32(2);
    f.entry("Comp", 48, 2).entry("Cont", 50, 3);
    EXPECT_EQ(st.s->bytes(), f.bytes);

    RecordingComponent comp2;
    RecordingController ctrl2;
    // The controller gets two calls from one load: first the component's state through
    // setComponentState, then its own through setState. Both land in the same received list, so
    // their order there is the call order.
    ASSERT_TRUE(readInto(st.s->bytes(), comp2, &ctrl2));
    EXPECT_EQ(comp2.received, std::vector<Bytes>{bytesOf("AB")});
    EXPECT_EQ(ctrl2.calls, (std::vector<std::string>{"component", "state"}));
    EXPECT_EQ(ctrl2.received, (std::vector<Bytes>{bytesOf("AB"), bytesOf("xyz")}));
}

TEST(PresetFileWrite, FailingOrUnimplementedGetState) {
    RecordingComponent comp;
    comp.getMode = Mode::fail;
    Stream st;
    // The fake writes two bytes before it fails, so the result of getState has to decide, not
    // whether bytes arrived.
    EXPECT_FALSE(PresetFile::writePresetFile(st.s, kEffectId, &comp));
    EXPECT_FALSE(PresetFile::writePresetFile(st.s, kEffectId, nullptr));

    // kNotImplemented counts as success: its partial bytes become the state.
    comp.getMode = Mode::notImplemented;
    // A new stream, because the exact bytes are compared below and the failed write may have left
    // some in st.
    Stream st2;
    ASSERT_TRUE(PresetFile::writePresetFile(st2.s, kEffectId, &comp));
    EXPECT_EQ(st2.s->bytes(), expectedPreset(kEffectIdText, Bytes{0xEE, 0xEE}));
}

TEST(PresetFileWrite, SecondComponentChunkAndFullTableRefused) {
    RecordingComponent comp;
    comp.state = bytesOf("s");
    Stream st;
    PresetFile pf(st.s);
    // Uses PresetFile step by step instead of through writePresetFile, which has no way to ask for
    // a second component chunk. The header goes first, as chunk data follows its 48 bytes.
    ASSERT_TRUE(pf.writeFileHeader());
    ASSERT_TRUE(pf.storeComponentChunk(&comp));
    EXPECT_FALSE(pf.storeComponentChunk(&comp));
    // The refused call must leave the table as it was, with the first entry only.
    EXPECT_EQ(pf.getEntryCount(), 1);
}

// Some streams answer kNotImplemented for a text transfer that did move every byte; the
// class-id text is the one field where the format accepts that answer.
class IdTextNotImplementedStream : public MemoryStream {
public:
    // The base class moves the bytes and sets the count first; only the answer is changed. The
    // text is recognised by its length alone, so any other successful 32-byte transfer would be
    // answered this way too.
    tresult XH_COMCALL read(void* buffer, int32 numBytes, int32* numBytesRead) override {
        const tresult r = MemoryStream::read(buffer, numBytes, numBytesRead);
        return numBytes == 32 && r == kResultOk ? kNotImplemented : r;
    }
    tresult XH_COMCALL write(void* buffer, int32 numBytes, int32* numBytesWritten) override {
        const tresult r = MemoryStream::write(buffer, numBytes, numBytesWritten);
        return numBytes == 32 && r == kResultOk ? kNotImplemented : r;
    }
};

TEST(PresetFileWrite, ClassIdTextAnsweredNotImplementedStillCounts) {
    RecordingComponent comp;
    // Three bytes, well away from the 32 that the stream reacts to.
    comp.state = bytesOf("abc");
    // Made by hand because Stream can only hold a plain MemoryStream. The same object is written
    // and then read with no rewind in between, so the reader has to find the start itself.
    auto* s = new IdTextNotImplementedStream;
    ASSERT_TRUE(PresetFile::writePresetFile(s, kEffectId, &comp));
    EXPECT_EQ(s->bytes(), expectedPreset(kEffectIdText, comp.state));
    RecordingComponent back;
    ASSERT_TRUE(PresetFile::readPresetFile(s, kEffectId, &back));
    EXPECT_EQ(back.received, std::vector<Bytes>{comp.state});
    s->release();
}

TEST(PresetFileRead, ComponentChunkFoundInAnyListOrder) {
    const Bytes comp = bytesOf("component"), cont = bytesOf("ctl"), info = bytesOf("<xml/>");
    const std::vector<std::vector<std::string>> orders = {
        {"Info", "Cont", "Comp"}, {"Comp", "Info", "Cont"}, {"Cont", "Comp", "Info"}};
    for (const auto& order : orders) {
        std::vector<std::pair<std::string, Bytes>> chunks;
        // Ties each state to its id, not to its place, so the expectations below are the same for
        // every order.
        for (const auto& id : order) chunks.emplace_back(id, id == "Comp" ? comp : id == "Cont" ? cont : info);
        RecordingComponent c;
        RecordingController ctrl;
        ASSERT_TRUE(readInto(fileWithChunks(chunks), c, &ctrl)) << order[0];
        EXPECT_EQ(c.received, std::vector<Bytes>{comp});
        EXPECT_EQ(ctrl.received, (std::vector<Bytes>{comp, cont}));
    }
}

TEST(PresetFileRead, ControllerWithoutContChunkGetsOnlyComponentState) {
    RecordingComponent c;
    RecordingController ctrl;
    ASSERT_TRUE(readInto(fileWithChunks({{"Comp", bytesOf("q")}}), c, &ctrl));
    EXPECT_EQ(ctrl.calls, std::vector<std::string>{"component"});

    // The recorders are reused from here on, so their lists hold earlier calls as well; only the
    // results are checked. A failing setComponentState fails the whole load, while kNotImplemented
    // is accepted.
    ctrl.componentStateMode = Mode::fail;
    EXPECT_FALSE(readInto(fileWithChunks({{"Comp", bytesOf("q")}}), c, &ctrl));
    ctrl.componentStateMode = Mode::notImplemented;
    EXPECT_TRUE(readInto(fileWithChunks({{"Comp", bytesOf("q")}}), c, &ctrl));
}

TEST(PresetFileRead, SetStateResultDecides) {
    const Bytes file = fileWithChunks({{"Comp", bytesOf("q")}});
    // A new component for each mode keeps the cases apart. Mode::throws is not among them.
    for (auto [mode, ok] : {std::pair{Mode::ok, true}, {Mode::notImplemented, true}, {Mode::fail, false}}) {
        RecordingComponent c;
        c.setMode = mode;
        EXPECT_EQ(readInto(file, c), ok);
    }
}

TEST(PresetFileRead, CountAbove128ReadsAtMost128Entries) {
    FileBuilder f;
    // One byte of data, "Z" at 48, puts the list at 49. All entries point at that byte, so each
    // has a valid range.
    const int64 listOffset = 48 + 1;
    f.text("QPN3").i32(1).text(kEffectIdText).i64(listOffset).text("Z").text("List").i32(500);
    // The count claims 500 but 130 entries are present. That is more than 128, so reading stops at
    // the limit and not at the end of the file.
    for (int i = 0; i < 130; ++i) f.entry("Xtra", 48, 1);
    Stream st(f.bytes);
    PresetFile pf(st.s);
    ASSERT_TRUE(pf.loadChunkTable());
    EXPECT_EQ(pf.getEntryCount(), 128);
    // The table is filled with "Xtra" only, so a lookup in a full table must end with null.
    EXPECT_EQ(pf.findChunk(kChunkComponentState), nullptr);
    // The table is full: no chunk can be added.
    RecordingComponent comp;
    EXPECT_FALSE(pf.storeComponentChunk(&comp));
}

TEST(PresetFileRead, ClassIdTextOf31CharactersReadsAllZero) {
    std::string shortText = kEffectIdText.substr(0, 31);
    // The zero byte keeps the field 32 bytes long, so the list offset and everything after it stay
    // in place and only the id text is bad.
    shortText.push_back('\0');
    const Bytes file = fileWithChunks({{"Comp", bytesOf("q")}}, shortText);
    Stream st(file);
    PresetFile pf(st.s);
    // A bad id text does not fail the table load; it shows only in the id. Code that uses the
    // table directly must therefore check the id itself.
    ASSERT_TRUE(pf.loadChunkTable());
    EXPECT_FALSE(pf.presetClassId().isValid());

    RecordingComponent c;
    EXPECT_FALSE(readInto(file, c, nullptr, kEffectId));
    EXPECT_TRUE(c.received.empty());
}

TEST(PresetFileRead, ClassIdTextParsedByFields) {
    // "00000001" "0002" "0003" then bytes 04..0B: l2 = 0x00020003, l3 = 0x04050607, l4 = 0x08090A0B.
    Stream st(fileWithChunks({{"Comp", bytesOf("q")}}, "00000001000200030405060708090A0B"));
    PresetFile pf(st.s);
    ASSERT_TRUE(pf.loadChunkTable());
    // Neighbouring fields differ, so an exchange would show: swapping the 16-bit halves would give
    // l2 = 0x00030002.
    EXPECT_EQ(pf.presetClassId(), FUID(0x00000001, 0x00020003, 0x04050607, 0x08090A0B));
}

TEST(PresetFileRead, MismatchingClassIdFailsWithoutSetState) {
    RecordingComponent c;
    RecordingController ctrl;
    // Both chunks are sound and the id text is valid, so the requested id is the only reason to
    // refuse. The id has to be checked before any state is handed over.
    EXPECT_FALSE(readInto(fileWithChunks({{"Comp", bytesOf("q")}, {"Cont", bytesOf("r")}}), c, &ctrl, kOtherId));
    EXPECT_TRUE(c.received.empty());
    EXPECT_TRUE(ctrl.calls.empty());
}

TEST(PresetFileRead, MalformedFilesFailCleanly) {
    const std::string id = kEffectIdText;
    // Returns the builder so that each case can chain the rest. With "abcd" as data the right list
    // offset is 48 + 4 = 52.
    auto header = [&](const std::string& magic, int64 listOffset) {
        FileBuilder f;
        f.text(magic).i32(1).text(id).i64(listOffset);
        return f;
    };
    struct Case {
        const char* name;
        Bytes file;
    };
    // Each case departs from the sound file in one place. The offset beyond 32 bits becomes the
    // correct 52 if cut to 32 bits. The entry at 50 with size 4 ends at 54, inside the file but
    // past the list at 52. INT64_MAX - 2 plus 4 does not fit in 64 bits; wrapped, it would be
    // negative and pass a plain comparison with the list offset, so range checks must not rely on
    // that sum.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"no magic", header("QPN2", 52).text("abcd").text("List").i32(1).entry("Comp", 48, 4).bytes},
        {"text file", bytesOf("This is not a preset file at all, just some words in a row.\n")},
        {"list offset 0", header("QPN3", 0).text("abcd").text("List").i32(1).entry("Comp", 48, 4).bytes},
        {"list offset negative", header("QPN3", -52).text("abcd").text("List").i32(1).entry("Comp", 48, 4).bytes},
        {"list offset past the end", header("QPN3", 4096).text("abcd").text("List").i32(1).entry("Comp", 48, 4).bytes},
        {"list offset beyond 32 bits", header("QPN3", (int64(1) << 32) + 52).text("abcd").text("List").i32(1)
                                           .entry("Comp", 48, 4).bytes},
        {"no List id", header("QPN3", 52).text("abcd").text("Lost").i32(1).entry("Comp", 48, 4).bytes},
        {"count 0", header("QPN3", 52).text("abcd").text("List").i32(0).entry("Comp", 48, 4).bytes},
        {"count negative", header("QPN3", 52).text("abcd").text("List").i32(-3).entry("Comp", 48, 4).bytes},
        {"first entry incomplete", header("QPN3", 52).text("abcd").text("List").i32(1).text("Comp").i64(48).bytes},
        {"no Comp entry", header("QPN3", 52).text("abcd").text("List").i32(1).entry("Prog", 48, 4).bytes},
        {"entry inside the header", header("QPN3", 52).text("abcd").text("List").i32(1).entry("Comp", 8, 4).bytes},
        {"entry size negative", header("QPN3", 52).text("abcd").text("List").i32(1).entry("Comp", 48, -4).bytes},
        {"entry past the list", header("QPN3", 52).text("abcd").text("List").i32(1).entry("Comp", 50, 4).bytes},
        {"entry far past the end", header("QPN3", 52).text("abcd").text("List").i32(1)
                                       .entry("Comp", 48, INT64_MAX).bytes},
        {"entry offset overflows", header("QPN3", 52).text("abcd").text("List").i32(1)
                                       .entry("Comp", INT64_MAX - 2, 4).bytes},
    };
    for (const auto& c : cases) {
        // New recorders for each case, so an empty list proves that this file caused no state
        // call.
        RecordingComponent comp;
        RecordingController ctrl;
        EXPECT_FALSE(readInto(c.file, comp, &ctrl)) << c.name;
        EXPECT_TRUE(comp.received.empty()) << c.name;
        EXPECT_TRUE(ctrl.calls.empty()) << c.name;
    }
    // The same layout with a sound entry loads: the cases above fail for their one fault.
    RecordingComponent comp;
    EXPECT_TRUE(readInto(header("QPN3", 52).text("abcd").text("List").i32(1).entry("Comp", 48, 4).bytes, comp));
    EXPECT_EQ(comp.received, std::vector<Bytes>{bytesOf("abcd")});
}

TEST(PresetFileRead, BadControllerEntryFailsAfterComponent) {
    FileBuilder f;
    f.text("QPN3").i32(1).text(kEffectIdText).i64(52).text("abcd").text("List").i32(2);
    // The "Cont" range ends at 49 + 40 = 89. The file has 100 bytes, so the data could be read;
    // the entry is refused because it runs past the list at 52.
    f.entry("Comp", 48, 4).entry("Cont", 49, 40);
    RecordingComponent comp;
    RecordingController ctrl;
    EXPECT_FALSE(readInto(f.bytes, comp, &ctrl));
    // A false result does not mean that nothing was applied: the component state has already been
    // handed over when the controller entry is refused.
    EXPECT_EQ(ctrl.calls, std::vector<std::string>{"component"});
}

TEST(PresetFileRead, TruncationAtEveryByteFails) {
    RecordingComponent writer;
    writer.state = bytesOf("0123456789abcdef");
    RecordingController wctrl;
    wctrl.state = bytesOf("ctl");
    Stream st;
    ASSERT_TRUE(PresetFile::writePresetFile(st.s, kEffectId, &writer, &wctrl));
    // A reference into st, which must stay alive and unwritten during the loop. Each cut is a copy
    // loaded through its own stream.
    const Bytes& full = st.s->bytes();
    for (size_t n = 0; n < full.size(); ++n) {
        RecordingComponent comp;
        RecordingController ctrl;
        const Bytes cut(full.begin(), full.begin() + std::ptrdiff_t(n));
        // Cut inside the second entry the first still loads; the controller state is then
        // simply absent.
        const bool ok = readInto(cut, comp, &ctrl);
        // An entry takes 4 + 8 + 8 = 20 bytes. Here the list is at 48 + 16 + 3 = 67, the entries
        // start at 75 and 95, and the file has 115 bytes. Lengths 0 to 94 must fail and 95 to 114
        // must load, although the count still says 2.
        const size_t secondEntry = full.size() - 20;
        if (n >= secondEntry) {
            EXPECT_TRUE(ok) << n;
            EXPECT_EQ(ctrl.calls, std::vector<std::string>{"component"}) << n;
        } else {
            EXPECT_FALSE(ok) << n;
            EXPECT_TRUE(comp.received.empty()) << n;
        }
    }
}
