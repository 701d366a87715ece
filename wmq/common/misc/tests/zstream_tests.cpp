/*
 * Drives the two concrete streams, and the line layer on top of them, with small blocks and
 * literal texts. The stream tests pin how counts and seeks are cut to the available range. The
 * line tests pin both the text returned and the position left behind, because the next ReadLine
 * starts from there. The last test captures assertion reports to observe a failed precondition.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assert_capture.h"
#include "misc/zstream.h"

namespace {

TEST(ZNullStream, CountsAndSeeksWithinItsSize) {
    ZNullStream s;
    EXPECT_EQ(s.Write(nullptr, 10), 10);
    EXPECT_EQ(s.Write(nullptr, 5), 5);
    EXPECT_EQ(s.Write(nullptr, -1), 0);
    EXPECT_EQ(s.GetSize(), 15);
    EXPECT_EQ(s.Tell(), 15);
    EXPECT_EQ(s.Seek(-3, kZSeekEnd), 12);
    // Reading delivers no bytes yet still moves the position: 12 + 10 is cut to the size, 15.
    EXPECT_EQ(s.Read(nullptr, 10), 0);
    EXPECT_EQ(s.Tell(), 15);
    // The rows depend on their order, as each seek starts where the one before ended: 4 from the
    // beginning, then +2 gives 6, and the unknown mode 3 leaves 6 alone. The last row, 6 +
    // INT32_MAX, would overflow in 32 bits and must stop at 15.
    struct Case {
        int32_t offset, mode, expected;
    } cases[] = {{100, 0, 15}, {-100, 1, 0}, {4, 0, 4}, {2, 1, 6}, {9, 3, 6}, {INT32_MAX, 1, 15}};
    for (const Case& c : cases) EXPECT_EQ(s.Seek(c.offset, c.mode), c.expected) << c.offset << "," << c.mode;
}

TEST(ZMemoryStream, ReadsAndWritesWithinTheBlock) {
    uint8_t block[8] = {};
    ZMemoryStream s(block, 8, 0);
    EXPECT_EQ(s.Seek(4, kZSeekSet), 0);  // no valid data to seek into
    const char* ten = "0123456789";
    EXPECT_EQ(s.Write(ten, 10), 8);
    EXPECT_EQ(s.GetSize(), 8);
    EXPECT_EQ(std::memcmp(block, "01234567", 8), 0);
    EXPECT_EQ(s.Seek(4, kZSeekSet), 4);
    char out[10] = {};
    EXPECT_EQ(s.Read(out, 10), 4);
    EXPECT_EQ(std::string(out), "4567");
    EXPECT_EQ(s.Read(out, 10), 0);
}

TEST(ZMemoryStream, ConstructorClampsWhatTheCallerClaims) {
    // A negative size only empties the stream, so nothing can be read but all 8 bytes can be
    // written; a negative capacity or a missing block allows neither.
    struct Case {
        const char* name;
        bool block;
        int32_t capacity, size;
        int32_t expectedSize, writable;
    } cases[] = {
        {"size beyond capacity", true, 8, 20, 8, 8},
        {"negative size", true, 8, -3, 0, 8},
        {"negative capacity", true, -4, 2, 0, 0},
        {"no block", false, 8, 8, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> block(8, 'x');  // on the heap, so a stray access is caught
        ZMemoryStream s(c.block ? block.data() : nullptr, c.capacity, c.size);
        EXPECT_EQ(s.GetSize(), c.expectedSize) << c.name;
        EXPECT_EQ(s.Seek(0, kZSeekEnd), c.expectedSize) << c.name;
        char out[32] = {};
        EXPECT_EQ(s.Seek(0, kZSeekSet), 0) << c.name;
        EXPECT_EQ(s.Read(out, 32), c.expectedSize) << c.name;
        // Rewinding first offers the whole capacity to the write, not just what lies behind the
        // data already read.
        EXPECT_EQ(s.Seek(0, kZSeekSet), 0) << c.name;
        EXPECT_EQ(s.Write("0123456789abcdef", 16), c.writable) << c.name;
    }
}

TEST(ZStream, ReadLineDefault) {
    // The position counts the line end as consumed. In the second row the CR LF at index 3 is
    // matched first, then the LF at index 1 shortens the line to "a", which leaves position 2.
    struct Case {
        const char* data;
        const char* terminators;
        std::string line;
        int32_t position;
    } cases[] = {
        {"ab\r\nc", nullptr, "ab", 4}, {"a\nb\r\n", nullptr, "a", 2}, {"x;y\n", ";", "x", 2},
        {"a\rb", nullptr, "a", 2},     {"abc", nullptr, "abc", 3},
    };
    for (const Case& c : cases) {
        std::string data = c.data;
        ZMemoryStream s(data.data(), int32_t(data.size()), int32_t(data.size()));
        char buffer[11];
        EXPECT_EQ(s.ReadLine(buffer, 10, c.terminators), int32_t(c.line.size())) << c.data;
        EXPECT_EQ(std::string(buffer), c.line);
        EXPECT_EQ(s.Tell(), c.position) << c.data;
    }
    // The second call starts at position 4 and returns the last line, which has no line end.
    std::string data = "ab\r\nc";
    ZMemoryStream s(data.data(), 5, 5);
    char buffer[11];
    s.ReadLine(buffer, 10);
    EXPECT_EQ(s.ReadLine(buffer, 10), 1);
    EXPECT_STREQ(buffer, "c");
}

// A stream that claims to have read more than asked.
class Overreporting : public ZNullStream {
public:
    int32_t Read(void*, int32_t count) override { return count + 50; }
};

TEST(ZStream, ReadLineWritesNothingPastTheCallersBuffer) {
    Overreporting s;
    // The 'x' sits in the terminator's place. The stream claims 55 bytes for the 5 asked, so an
    // unbounded count would put the terminator at index 55.
    char buffer[6] = {'a', 'b', 'c', 'd', 'e', 'x'};  // size + 1 bytes
    EXPECT_EQ(ReadLineDefault(&s, buffer, 5, nullptr), 5);
    EXPECT_EQ(buffer[5], 0);
}

TEST(ZStream, WriteLineEndings) {
    struct Case {
        ZWriteLineFunc function;
        std::string expected;
    } cases[] = {{WriteLineCrLf, "hello\r\n"}, {WriteLineCr, "hello\r"}, {WriteLineLf, "hello\n"}};
    for (const Case& c : cases) {
        char block[16] = {};
        ZMemoryStream s(block, 16, 0);
        s.SetWriteLineFunction(c.function);
        // The line end is not part of the returned count: with CR LF the stream grows by 7 while
        // the result is 5.
        EXPECT_EQ(s.WriteLine("hello"), 5);
        EXPECT_EQ(std::string(block, size_t(s.GetSize())), c.expected);
    }
}

TEST(ZStream, MissingLineFunctionIsReported) {
    wmqtest::AssertCapture capture;
    ZNullStream s;
    s.SetReadLineFunction(nullptr);
    s.SetWriteLineFunction(nullptr);
    char buffer[4];
    EXPECT_EQ(s.ReadLine(buffer, 3), 0);
    EXPECT_EQ(s.WriteLine("x"), 0);
    ASSERT_EQ(wmqtest::AssertCapture::reports.size(), 2u);
    // WMQ_CHECK turns its condition into this text, so rewording the condition in the stream code
    // changes what is reported.
    EXPECT_EQ(wmqtest::AssertCapture::reports[0].expression, "mReadLineFunc != 0L");
    EXPECT_EQ(wmqtest::AssertCapture::reports[1].expression, "mWriteLineFunc != 0L");
    EXPECT_EQ(wmqtest::AssertCapture::reports[1].file, "wmq/common/misc/zstream");
}

}  // namespace
