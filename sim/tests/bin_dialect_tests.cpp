// The "BIN " option dialect: queries, sets and its scripted misbehaviour.
#include <gtest/gtest.h>

#include "xhsim/bin_dialect.h"

namespace xh::sim {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds a host request: a two-letter option code and one value character, where 'S' asks for the
// current value and a digit sets it.
Bytes Frame(char c1, char c2, uint8_t v) {
    return {0xF0, 0x7E, 0x00, 0x07, 0x03, 0x00, 'B', 'I', 'N', ' ', uint8_t(c1), uint8_t(c2), v, 0xF7};
}
// The device's answer differs from a request in its third and fifth bytes; the rest of the layout
// is the same.
Bytes Reply(char c1, char c2, uint8_t v) {
    return {0xF0, 0x7E, 0x10, 0x07, 0x02, 0x00, 'B', 'I', 'N', ' ', uint8_t(c1), uint8_t(c2), v, 0xF7};
}

TEST(BinDialect, QueriesAnswerAndSetsStore) {
    BinDialect d;
    Bytes r;
    EXPECT_TRUE(d.onFrame(Frame('P', 'M', 'S'), r));
    EXPECT_EQ(r, Reply('P', 'M', '0'));
    // Replies are appended to `r`, so it is emptied before checking that a set produces none.
    r.clear();
    EXPECT_TRUE(d.onFrame(Frame('A', 'L', '1'), r));
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(d.value("AL"), 1);
    ASSERT_EQ(d.sets().size(), 1u);
    EXPECT_TRUE(d.onFrame(Frame('A', 'L', 'S'), r));
    EXPECT_EQ(r, Reply('A', 'L', '1'));
    // The earlier set of AL is not counted as a query.
    EXPECT_EQ(d.queries("AL"), 1u);
    EXPECT_EQ(d.queries("PM"), 1u);
}

TEST(BinDialect, OtherFramesAreLeftToOtherDialects) {
    BinDialect d;
    Bytes r;
    // Each frame breaks one condition: the header, the direction byte, the dialect name, and the
    // exact length with one extra byte before the end.
    const Bytes others[] = {
        {0xF0, 0x7D, 0x10, 0x3E, 0x14, 0x00, 0xF7},
        {0xF0, 0x7E, 0x00, 0x07, 0x02, 0x00, 'B', 'I', 'N', ' ', 'P', 'M', 'S', 0xF7},  // a reply
        {0xF0, 0x7E, 0x00, 0x07, 0x03, 0x00, 'B', 'I', 'X', ' ', 'P', 'M', 'S', 0xF7},
        {0xF0, 0x7E, 0x00, 0x07, 0x03, 0x00, 'B', 'I', 'N', ' ', 'P', 'M', 'S', 0x00, 0xF7},
    };
    for (const auto& f : others) EXPECT_FALSE(d.onFrame(f, r));
    EXPECT_TRUE(r.empty());
}

TEST(BinDialect, SilentSplitAndRealTimeReplies) {
    BinDialect d;
    Bytes r;
    d.setSilent(true);
    EXPECT_TRUE(d.onFrame(Frame('P', 'M', 'S'), r));
    EXPECT_TRUE(r.empty());
    // Silence suppresses the answer only; the frame is still accepted and counted.
    EXPECT_EQ(d.queries("PM"), 1u);

    d.setSilent(false);
    d.setValue("LM", 1);
    // The first 5 of 14 reply bytes go out now, and the other 9 are held until the next frame
    // arrives.
    d.setSplit(5);
    d.onFrame(Frame('L', 'M', 'S'), r);
    const Bytes whole = Reply('L', 'M', '1');
    EXPECT_EQ(r, Bytes(whole.begin(), whole.begin() + 5));
    r.clear();
    d.setSplit(0);
    d.onFrame(Frame('P', 'M', 'S'), r);  // the held tail goes first
    Bytes expect(whole.begin() + 5, whole.end());
    const Bytes pm = Reply('P', 'M', '0');
    expect.insert(expect.end(), pm.begin(), pm.end());
    EXPECT_EQ(r, expect);

    r.clear();
    d.setRealTimeBytes(true);
    d.onFrame(Frame('P', 'M', 'S'), r);
    // MIDI allows real-time bytes inside a system exclusive message, so a reader has to skip the
    // 0xF8 in the middle as well as the 0xFE after the end.
    EXPECT_EQ(r, (Bytes{0xF0, 0x7E, 0x10, 0xF8, 0x07, 0x02, 0x00, 'B', 'I', 'N', ' ', 'P', 'M', '0', 0xF7, 0xFE}));
}

}  // namespace
}  // namespace xh::sim
