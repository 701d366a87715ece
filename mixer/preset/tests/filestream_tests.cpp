// The file stream over the C runtime and the read-only section stream.
#include <gtest/gtest.h>

#include <cerrno>

#include "preset_fakes.h"
#include "qpn3host/memorystream.h"
#include "qpnpreset/filestream.h"
#include "temp_folder.h"

using namespace presettest;

namespace {

const FUID kUnknownIid(0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10);

}  // namespace

TEST(FileStream, AnswersItsTwoInterfacesAndCountsReferences) {
    TempFolder dir;
    FileStream* s = openFileStream(pathText(dir / "a.bin"), "wb");
    ASSERT_NE(s, nullptr);
    void* obj = nullptr;
    ASSERT_EQ(s->queryInterface(IBStream::iid, &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<IBStream*>(s));
    ASSERT_EQ(s->queryInterface(FUnknown::iid, &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<IBStream*>(s));
    // A non-null start value shows that the refusal clears the pointer.
    obj = s;
    EXPECT_EQ(s->queryInterface(kUnknownIid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    // 1 at creation + 2 answers.
    EXPECT_EQ(s->addRef(), 4u);
    EXPECT_EQ(s->release(), 3u);
    EXPECT_EQ(s->release(), 2u);
    EXPECT_EQ(s->release(), 1u);
    EXPECT_EQ(s->release(), 0u);
}

TEST(FileStream, ReadWriteResultsAndSeekModes) {
    TempFolder dir;
    const auto path = pathText(dir / "rw.bin");
    FileStream* w = openFileStream(path, "wb");
    ASSERT_NE(w, nullptr);
    char text[] = "0123456789";
    int32 n = -1;
    EXPECT_EQ(w->write(text, 10, &n), kResultOk);
    EXPECT_EQ(n, 10);
    // n still holds 10 from the write before, so 0 shows that the count is reset before the
    // arguments are checked.
    EXPECT_EQ(w->write(text, -1, &n), kInvalidArgument);
    EXPECT_EQ(n, 0);
    // Releasing closes the file, which flushes the ten bytes before it is opened again for
    // reading.
    w->release();

    FileStream* r = openFileStream(path, "rb");
    ASSERT_NE(r, nullptr);
    char buf[16] = {};
    int64 pos = -1;
    // From the end, 10 - 4 = 6; the next seek starts there, so 6 - 2 = 4.
    EXPECT_EQ(r->seek(-4, IBStream::kIBSeekEnd, &pos), kResultOk);
    EXPECT_EQ(pos, 6);
    EXPECT_EQ(r->seek(-2, IBStream::kIBSeekCur, &pos), kResultOk);
    EXPECT_EQ(pos, 4);
    // 6 bytes are left: a short read reports them and answers false.
    EXPECT_EQ(r->read(buf, 8, &n), kResultFalse);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(std::string(buf, 6), "456789");
    // The short read set the runtime's end-of-file flag; a successful seek clears it, so reading
    // works again.
    EXPECT_EQ(r->seek(2, IBStream::kIBSeekSet, &pos), kResultOk);
    EXPECT_EQ(r->read(buf, 3, &n), kResultOk);
    EXPECT_EQ(std::string(buf, 3), "234");
    // Starting at 2 and reading 3 bytes leaves the position at 5, which the refused seeks below
    // must keep.
    EXPECT_EQ(r->tell(&pos), kResultOk);
    EXPECT_EQ(pos, 5);
    // Before the start: refused, position kept. An unknown mode: refused.
    EXPECT_EQ(r->seek(-1, IBStream::kIBSeekSet, &pos), kResultFalse);
    EXPECT_EQ(r->seek(0, 3, &pos), kResultFalse);
    EXPECT_EQ(r->tell(&pos), kResultOk);
    EXPECT_EQ(pos, 5);
    r->release();
}

// Nothing is written after the seek, so the file needs no room for the 4 GiB it skips.
TEST(FileStream, SeeksUseTheFull64BitPosition) {
    TempFolder dir;
    FileStream* s = openFileStream(pathText(dir / "far.bin"), "wb");
    ASSERT_NE(s, nullptr);
    // Low 32 bits alone would land at 48.
    const int64 far = (int64(1) << 32) + 48;
    int64 pos = 0;
    ASSERT_EQ(s->seek(far, IBStream::kIBSeekSet, &pos), kResultOk);
    EXPECT_EQ(pos, far);
    ASSERT_EQ(s->tell(&pos), kResultOk);
    EXPECT_EQ(pos, far);
    s->release();
}

TEST(FileStream, MissingFileGivesNoStream) {
    TempFolder dir;
    errno = 0;
    EXPECT_EQ(openFileStream(pathText(dir / "none.qpnpreset"), "rb"), nullptr);
    // The errno of the failed open must survive openFileStream, since PresetFileAccess::load
    // leaves it for its caller.
    EXPECT_EQ(errno, ENOENT);
}

TEST(ReadOnlyBStream, ReadsAreClampedToTheSection) {
    auto* src = new qpn3host::MemoryStream(bytesOf("0123456789"));
    auto* sec = new ReadOnlyBStream(src, 3, 4);  // "3456"
    char buf[16] = {};
    int32 n = -1;
    EXPECT_EQ(sec->read(buf, 10, &n), kResultOk);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(std::string(buf, 4), "3456");
    // The section is used up: this is success with 0 bytes, while FileStream answers kResultFalse
    // for a short read.
    EXPECT_EQ(sec->read(buf, 10, &n), kResultOk);
    EXPECT_EQ(n, 0);
    // The source is sought to offset + position before each read.
    int64 pos = 0;
    sec->seek(1, IBStream::kIBSeekSet, &pos);
    // Moving the source aside must not matter: the next read starts at 3 + 1 = 4 in it and returns
    // "45", which takes the section's position from 1 to 3.
    src->seek(0, IBStream::kIBSeekSet, nullptr);
    EXPECT_EQ(sec->read(buf, 2, &n), kResultOk);
    EXPECT_EQ(std::string(buf, 2), "45");
    EXPECT_EQ(sec->tell(&pos), kResultOk);
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(sec->write(buf, 2, &n), kNotImplemented);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(src->bytes(), bytesOf("0123456789"));
    // Interface requests are the source's.
    void* obj = nullptr;
    ASSERT_EQ(sec->queryInterface(IBStream::iid, &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<IBStream*>(src));
    // This gives back the reference that queryInterface added on the source. The test's own is
    // released last, after the section has dropped the one it held.
    src->release();
    sec->release();
    src->release();
}

TEST(ReadOnlyBStream, SeekModesClampToTheSection) {
    auto* src = new qpn3host::MemoryStream(bytesOf("0123456789"));
    auto* sec = new ReadOnlyBStream(src, 2, 5);
    struct Case {
        int64 start;
        int64 offset;
        int32 mode;
        int64 expected;
    };
    // A row is start, offset, mode and expected position in a section of 5. From 4, +3 gives 7,
    // cut to 5. From 3, adding INT64_MAX would overflow, so the sum saturates and is then cut to 5
    // as well.
    const Case cases[] = {
        {0, 3, IBStream::kIBSeekSet, 3},  {0, -1, IBStream::kIBSeekSet, 0}, {0, 9, IBStream::kIBSeekSet, 5},
        {2, 2, IBStream::kIBSeekCur, 4},  {2, -5, IBStream::kIBSeekCur, 0}, {4, 3, IBStream::kIBSeekCur, 5},
        {0, -2, IBStream::kIBSeekEnd, 3}, {0, 4, IBStream::kIBSeekEnd, 5},  {1, -9, IBStream::kIBSeekEnd, 0},
        {3, INT64_MAX, IBStream::kIBSeekCur, 5}, {3, INT64_MIN, IBStream::kIBSeekEnd, 0},
    };
    for (const auto& c : cases) {
        int64 pos = -1;
        // Sets the row's own start, so that no row depends on where the one before it ended.
        sec->seek(c.start, IBStream::kIBSeekSet, nullptr);
        EXPECT_EQ(sec->seek(c.offset, c.mode, &pos), kResultOk);
        EXPECT_EQ(pos, c.expected) << c.start << " " << c.offset << " " << c.mode;
    }
    // At the end (from the end with a positive offset) nothing more is read.
    sec->seek(4, IBStream::kIBSeekEnd, nullptr);
    char buf[4];
    int32 n = -1;
    EXPECT_EQ(sec->read(buf, 4, &n), kResultOk);
    EXPECT_EQ(n, 0);
    sec->release();
    src->release();
}

TEST(ReadOnlyBStream, NegativeSizeIsAnEmptySection) {
    auto* src = new qpn3host::MemoryStream(bytesOf("0123456789"));
    // The constructor raises -5 to 0. Without that, the clamp in seek would have an upper bound
    // below its lower one, which std::clamp does not allow.
    auto* sec = new ReadOnlyBStream(src, 2, -5);
    char buf[4];
    int32 n = -1;
    EXPECT_EQ(sec->read(buf, 4, &n), kResultOk);
    EXPECT_EQ(n, 0);
    int64 pos = -1;
    for (int32 mode : {IBStream::kIBSeekSet, IBStream::kIBSeekCur, IBStream::kIBSeekEnd}) {
        EXPECT_EQ(sec->seek(3, mode, &pos), kResultOk);
        EXPECT_EQ(pos, 0) << mode;
    }
    sec->release();
    src->release();
}

TEST(ReadOnlyBStream, WithoutSourceReadIsUnexpected) {
    auto* sec = new ReadOnlyBStream(nullptr, 0, 10);
    char buf[4];
    int32 n = -1;
    // The count is set to 0 before the source is checked, so the -1 is overwritten even on this
    // failure.
    EXPECT_EQ(sec->read(buf, 4, &n), kUnexpected);
    EXPECT_EQ(n, 0);
    sec->release();
}
