/*
 * Feeds hand-built SysEx frames to ParamDialect and compares its replies, log entries and stored
 * values byte for byte. The static dumpFrame is checked first, since the damaged-dump test alters
 * one of its frames. Elsewhere a frame goes through onFrame, which tells by its result whether the
 * frame was the dialect's own and fills the reply if there is one.
 */
#include <vector>

#include <gtest/gtest.h>

#include "xh/ids.h"
#include "xhsim/param_dialect.h"

using xh::sim::ParamDialect;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint8_t M = xh::ids::kSysexManufacturerId;

TEST(ParamDialect, DumpOfSevenBytesIsTheWorkedExample) {
    // C = 7 + 8 = 15 (00 0F); checksum: 01+01+01+(1+2+...+7)+00 = 31 = 0x1F, 128 - 31 = 0x61.
    const Bytes expected = {0xF0, M, 0x00, 0x3E, 0x00, 0x0F, 0x14, 0x01, 0x01, 0x00, 0x00, 0x00,
                            0x00, 0x01, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x00, 0x61, 0xF7};
    // The count covers indexes 7 to 21: seven bytes before the data, seven data bytes and the byte
    // of top bits. The checksum brings their sum to a multiple of 128.
    EXPECT_EQ(ParamDialect::dumpFrame(1, {1, 2, 3, 4, 5, 6, 7}), expected);
    // Top bits of the first and second byte: bits 6 and 5 of the eighth, 0x60; checksum:
    // 01+01+01+01+02+0x60 = 102, 128 - 102 = 26 = 0x1A.
    const Bytes topBits = {0xF0, M, 0x00, 0x3E, 0x00, 0x0F, 0x14, 0x01, 0x01, 0x00, 0x00, 0x00,
                           0x00, 0x01, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x60, 0x1A, 0xF7};
    EXPECT_EQ(ParamDialect::dumpFrame(1, {0x81, 0x82, 0, 0, 0, 0, 0}), topBits);
}

struct Exchange {
    const char* name;
    Bytes frame;
    Bytes reply;
    const char* logged;
};

// One device serves all cases in order: the request can answer 50 because the change before it
// stored that value.
TEST(ParamDialect, AnswersRequestsAndAppliesChanges) {
    ParamDialect device;
    // Element 10 (00 00 0A), channel 0, value 50 (00 00 00 00 32).
    const Bytes change = {0xF0, M, 0x10, 0x3E, 0x14, 0x01, 0x01, 0x00, 0x00, 0x0A,
                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x32, 0xF7};
    Bytes stillFrame = {0xF0, M, 0x10, 0x3E, 0x14, 0x02, 0x02};
    // Each of the forty values takes three 7-bit bytes, so the frame is 7 + 120 + 1 = 128 bytes
    // long.
    stillFrame.insert(stillFrame.end(), 40 * 3, 0x00);
    stillFrame.push_back(0xF7);
    const std::vector<Exchange> cases = {
        {"change", change, {}, "change 10 0 50"},
        {"request answers with the change form", {0xF0, M, 0x30, 0x3E, 0x14, 0x01, 0x01, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0xF7},
         change, "request 10 0"},
        {"store request answers kind 1", {0xF0, M, 0x30, 0x3E, 0x14, 0x03, 0x02, 0x01, 0x00, 0x00, 0x01, 0xF7},
         {0xF0, M, 0x10, 0x3E, 0x14, 0x03, 0x02, 0x01, 0x00, 0x00, 0x01, 0xF7}, "store 1"},
        {"client value", {0xF0, M, 0x10, 0x3E, 0x14, 0x03, 0x09, 0x01, 0x01, 0xF7}, {}, "client value 1"},
        {"meters on sends the frame of still inputs: forty values at the floor",
         {0xF0, M, 0x30, 0x3E, 0x14, 0x02, 0x02, 0x32, 0x7F, 0xF7}, stillFrame, "meters on"},
    };
    for (const Exchange& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes reply;
        EXPECT_TRUE(device.onFrame(c.frame, reply));
        EXPECT_EQ(reply, c.reply);
        // Stops here on an empty log, because back() needs at least one entry.
        ASSERT_FALSE(device.log().empty());
        EXPECT_EQ(device.log().back(), c.logged);
    }
    EXPECT_EQ(device.value(10, 0), 50);
}

TEST(ParamDialect, LeavesOtherFramesAndRejectsDamagedOnes) {
    ParamDialect device;
    Bytes reply;
    EXPECT_FALSE(device.onFrame({0xF0, 0x41, 0x10, 0x3E, 0x14, 0x00, 0xF7}, reply));  // other maker
    // A dump whose count is one short of its length changes nothing.
    Bytes dump = ParamDialect::dumpFrame(1, {1, 2, 3, 4, 5, 6, 7});
    // The true count is 15. The checksum does not cover the count, so it still matches and the
    // count alone is wrong. The frame is still claimed, with true, but gets no reply.
    dump[5] = 0x0E;
    EXPECT_TRUE(device.onFrame(dump, reply));
    EXPECT_EQ(device.log().back(), "bad dump");
    EXPECT_TRUE(reply.empty());
}

TEST(ParamDialect, VersionReplyCarriesThreeEntriesOfSixteenBytes) {
    ParamDialect device;
    device.setVersions({"1.5", "2.0", "12345678"});
    Bytes reply;
    ASSERT_TRUE(device.onFrame({0xF0, M, 0x30, 0x3E, 0x14, 0x00, 0x70, 0x02, 0xF7}, reply));
    // Entry k starts at 9 + 16k and holds its text in the last eight bytes, so the first text is
    // at 17 and the third at 49. Shorter texts are padded with zeros; one of eight characters
    // leaves no room for a terminator.
    ASSERT_EQ(reply.size(), 9u + 3 * 16 + 1);
    const Bytes head = {0xF0, M, 0x10, 0x3E, 0x14, 0x00, 0x70, 0x02, 0x00};
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 9), head);
    EXPECT_EQ(Bytes(reply.begin() + 17, reply.begin() + 25), (Bytes{'1', '.', '5', 0, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes(reply.begin() + 49, reply.begin() + 57), (Bytes{'1', '2', '3', '4', '5', '6', '7', '8'}));
}

}  // namespace
