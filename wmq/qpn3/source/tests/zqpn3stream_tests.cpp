// The framework stream over a host stream.
#include <gtest/gtest.h>

#include "../../../common/misc/tests/assert_capture.h"
#include "qpn3host/memorystream.h"
#include "zqpn3stream.h"

using namespace Kestrafin;

namespace {

// Reports 64-bit positions past 2^31 and records the last seek.
class LargeStream : public qpn3host::HostObject<IBStream> {
public:
    tresult XH_COMCALL queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    tresult XH_COMCALL read(void*, int32, int32*) override { return kResultFalse; }
    tresult XH_COMCALL write(void*, int32, int32*) override { return kResultFalse; }
    // Accepts any position, even a negative one, so a test can read back exactly which 64-bit
    // offset arrived.
    tresult XH_COMCALL seek(int64 pos, int32 mode, int64* result) override {
        lastMode = mode;
        if (mode == kIBSeekEnd) position = kSize + pos;
        else if (mode == kIBSeekCur) position += pos;
        else position = pos;
        if (result) *result = position;
        return kResultOk;
    }
    tresult XH_COMCALL tell(int64* pos) override {
        *pos = position;
        return kResultOk;
    }
    // Cut to 32 bits this size is negative as an int32, which GetSize is expected to return
    // unchanged.
    static constexpr int64 kSize = 0x1'8000'0010;  // low 32 bits 0x80000010
    // The low 32 bits are 5, the value Tell must give.
    int64 position = 0x1'0000'0005;
    int32 lastMode = -1;
};

TEST(ZQpn3Stream, ForwardsToTheHostStream) {
    auto* host = new qpn3host::MemoryStream;
    {
        ZQpn3Stream stream(host);
        // One reference from creation and one held by the wrapper.
        EXPECT_EQ(host->refCount(), 2);
        EXPECT_EQ(stream.Write("abcdef", 6), 6);
        EXPECT_EQ(stream.Tell(), 6);
        EXPECT_EQ(stream.Seek(2, kZSeekSet), 2);
        // The size is had by seeking to the end and back.
        EXPECT_EQ(stream.GetSize(), 6);
        EXPECT_EQ(stream.Tell(), 2);
        char buffer[8] = {};
        // From position 2 only 4 of the 6 bytes remain. The zeroed buffer ends the string for the
        // comparison below.
        EXPECT_EQ(stream.Read(buffer, 8), 4);
        EXPECT_STREQ(buffer, "cdef");
        EXPECT_EQ(stream.Seek(-2, kZSeekEnd), 4);
        EXPECT_EQ(stream.Seek(-1, kZSeekCurrent), 3);
        // An unknown mode seeks from the beginning.
        EXPECT_EQ(stream.Seek(1, 7), 1);
        // A refused host call shows as 0.
        EXPECT_EQ(stream.Seek(-5, kZSeekSet), 0);
        // The refused seek left the position at 1, so "x" and the line end overwrite "bcd" and
        // "ef" survives. The result counts the text without its line end.
        EXPECT_EQ(stream.WriteLine("x"), 1);
    }
    EXPECT_EQ(host->refCount(), 1);
    EXPECT_EQ(std::string(host->bytes().begin(), host->bytes().end()), "ax\r\nef");
    host->release();
}

TEST(ZQpn3Stream, PositionsAreCutToThirtyTwoBits) {
    auto* host = new LargeStream;
    {
        ZQpn3Stream stream(host);
        EXPECT_EQ(stream.Tell(), 5);
        EXPECT_EQ(stream.GetSize(), int32_t(0x80000010u));
        // GetSize has to restore the full 64-bit position; going back to the cut value would land
        // on 5.
        EXPECT_EQ(host->position, 0x1'0000'0005);  // back where it was
        EXPECT_EQ(host->lastMode, IBStream::kIBSeekSet);
        // The offset is sign-extended.
        stream.Seek(-1, 9);
        // Mode 9 is unknown and counts from the beginning. Zero extension would have given
        // 0xFFFFFFFF here.
        EXPECT_EQ(host->position, -1);
        EXPECT_EQ(stream.Read(nullptr, 4), 0);
    }
    host->release();
}

// A null host stream is reported at construction under the argument's name, and the last report
// names the member instead. The calls themselves still return 0.
TEST(ZQpn3Stream, MissingHostStreamIsReported) {
    wmqtest::AssertCapture capture;
    {
        ZQpn3Stream stream(nullptr);
        EXPECT_EQ(stream.Read(nullptr, 1), 0);
        EXPECT_EQ(stream.GetSize(), 0);
    }
    // Stops the test before the indexing below if too few reports came in.
    ASSERT_GE(capture.reports.size(), 3u);
    EXPECT_EQ(capture.reports[0].expression, "inQpn3Stream != 0");
    EXPECT_EQ(capture.reports[0].file, "wmq/qpn3/source/zqpn3stream");
    EXPECT_EQ(capture.reports.back().expression, "mQpn3Stream != 0");
}

}  // namespace
