// Option switch messages: the bytes sent, the reply parser and what reaches the page.
#include <gtest/gtest.h>

#include "panel/option_messages.h"

namespace xhcp::panel {
namespace {

using Bytes = std::vector<uint8_t>;

// The fifth byte, 0x02, marks a reply; the queries and set messages below carry 0x03 there, and
// the parser ignores those. The default device number 0x10 differs from the 0x00 in the sent
// messages, so these tests also rely on the parser accepting a number the panel did not use.
Bytes Reply(char c1, char c2, uint8_t v, uint8_t dev = 0x10) {
    return {0xF0, 0x7E, dev, 0x07, 0x02, 0x00, 'B', 'I', 'N', ' ', uint8_t(c1), uint8_t(c2), v, 0xF7};
}

struct Options : ::testing::Test {
    // AppendPortBytes drops its input while the state has no buffer, so a test that makes its own
    // OptionState must allocate one as well.
    Options() { s.AllocateBuffer(); }
    void Feed(const Bytes& b) { AppendPortBytes(s, b.data(), b.size()); }
    OptionState s;
    PageModel page;
};

TEST(OptionMessage, LengthCountsTheClosingByteOnlyAfterAnOpening) {
    EXPECT_EQ(MessageLength(DeviceOptionTable()[0].query), 14u);
    MessageImage m{};
    // Without a leading F0 the count stops in front of F7: 0x41 is counted, F7 is not, giving 1.
    // With F0 first, the closing byte belongs to the message, hence 14 above.
    m[0] = 0x41;
    m[1] = 0xF7;
    EXPECT_EQ(MessageLength(m), 1u);
}

TEST_F(Options, QueriesRunTenTimesAndRestartWhenForced) {
    const Bytes pm = {0xF0, 0x7E, 0x00, 0x07, 0x03, 0x00, 0x42, 0x49, 0x4E, 0x20, 0x50, 0x4D, 0x53, 0xF7};
    // Each call takes one query per row and uses up one of its ten attempts, so ten calls return
    // three messages each and the eleventh returns none.
    for (int i = 0; i < 10; ++i) {
        auto q = TakeOptionQueries(s, false);
        ASSERT_EQ(q.size(), 3u) << i;
        EXPECT_EQ(q[0], pm);
    }
    EXPECT_TRUE(TakeOptionQueries(s, false).empty());
    // The forced call returns queries itself; it does not merely reset the counts for a later
    // call.
    EXPECT_EQ(TakeOptionQueries(s, true).size(), 3u);
    // A reply ends the asking for its row.
    Feed(Reply('A', 'L', '0'));
    EXPECT_EQ(TakeOptionQueries(s, false).size(), 2u);
}

TEST_F(Options, RepliesSetValuesWhateverTheDeviceNumber) {
    Feed(Reply('P', 'M', '1'));
    Feed(Reply('L', 'M', '1', 0x7F));
    // Rows are in the order PM, AL, LM. A reply writes its own row and sets that row's counter to
    // 0, while AL stays unknown here.
    EXPECT_EQ(s.values[0], 1);
    EXPECT_EQ(s.values[1], kOptionUnknown);
    EXPECT_EQ(s.values[2], 1);
    EXPECT_EQ(s.counters[0], 0);
    EXPECT_EQ(s.counters[2], 0);
}

TEST_F(Options, SplitRepliesWithRealTimeBytesAreAssembled) {
    const Bytes r = Reply('P', 'M', '1');
    // The cut falls after the fifth byte, so neither half is a reply by itself and the state has
    // to carry the first half over to the next call.
    Bytes a(r.begin(), r.begin() + 5), b(r.begin() + 5, r.end());
    // MIDI allows the real-time bytes F8 to FF in the middle of a system exclusive message. The
    // parser must leave them out without ending the message, unlike 0x80, which cuts it in the
    // malformed cases below.
    a.insert(a.begin() + 2, 0xF8);
    b.insert(b.begin() + 3, 0xFE);
    b.push_back(0xFF);
    Feed({0x90, 0x40});  // junk before: the F0 starts over
    Feed(a);
    EXPECT_EQ(s.values[0], kOptionUnknown);
    Feed(b);
    EXPECT_EQ(s.values[0], 1);
}

// A switch reads the lowest bit of any value character; a list only its listed positions.
TEST_F(Options, SwitchesReadTheLowestBitOfTheValueCharacter) {
    struct Case { char c1, c2; uint8_t v; size_t row; int32_t value; };
    // '2' is 0x32 and 0x7E is even, so both read as 0; 'a' is 0x61 and reads as 1. Row 2 is the
    // list: its value is the character minus '0', and it has two positions.
    const Case cases[] = {
        {'P', 'M', '0', 0, 0}, {'P', 'M', '1', 0, 1}, {'P', 'M', '2', 0, 0},
        {'P', 'M', '3', 0, 1}, {'A', 'L', 'a', 1, 1}, {'A', 'L', 0x7E, 1, 0},
        {'L', 'M', '0', 2, 0}, {'L', 'M', '1', 2, 1},
    };
    for (const Case& c : cases) {
        // A fresh state for each case keeps an ignored reply from passing on the value left by the
        // case before it.
        OptionState fresh;
        fresh.AllocateBuffer();
        const Bytes r = Reply(c.c1, c.c2, c.v);
        AppendPortBytes(fresh, r.data(), r.size());
        EXPECT_EQ(fresh.values[c.row], c.value) << c.c1 << c.c2 << " " << int(c.v);
        EXPECT_EQ(fresh.counters[c.row], 0) << c.c1 << c.c2 << " " << int(c.v);
    }
}

// Replies that must change nothing: each leaves every row unknown.
TEST_F(Options, MalformedRepliesAreIgnored) {
    // For the two mix cases, '2' would be position 2 of a list that ends at 1, and '/' (0x2F) lies
    // one below '0' (0x30), which would give -1.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        // Cut short: the wildcard value byte would have taken the F7.
        {"short", {0xF0, 0x7E, 0x10, 0x07, 0x02, 0x00, 'B', 'I', 'N', ' ', 'P', 'M', 0xF7}},
        {"request sub-id", {0xF0, 0x7E, 0x10, 0x07, 0x03, 0x00, 'B', 'I', 'N', ' ', 'P', 'M', '1', 0xF7}},
        {"unknown code", Reply('X', 'X', '1')},
        {"mix past the entries", Reply('L', 'M', '2')},
        {"mix below '0'", Reply('L', 'M', '/')},
        // A status byte cuts the message: what follows is no reply.
        {"status byte before the end", {0xF0, 0x7E, 0x10, 0x07, 0x02, 0x00, 'B', 'I', 'N', ' ', 'P', 'M', '1', 0x80, 0xF7}},
    };
    for (const auto& [name, bytes] : cases) {
        OptionState fresh;
        fresh.AllocateBuffer();
        AppendPortBytes(fresh, bytes.data(), bytes.size());
        for (size_t r = 0; r < kOptionRows; ++r) {
            EXPECT_EQ(fresh.values[r], kOptionUnknown) << name << " row " << r;
            // A rejected message must not count as an answer either: the row keeps its full number
            // of attempts and goes on being asked.
            EXPECT_EQ(fresh.counters[r], kOptionQueries) << name;
        }
        EXPECT_EQ(fresh.fill, 0u) << name;
    }
}

TEST_F(Options, BytesThatDoNotFitOrHaveNoBufferAreDropped) {
    OptionState none;
    const Bytes r = Reply('P', 'M', '1');
    AppendPortBytes(none, r.data(), r.size());
    EXPECT_EQ(none.values[0], kOptionUnknown);

    Bytes big(kReceiveBufferBytes + 1, 0x01);
    // A complete, valid reply sits at the front of a block one byte too large. The value stays
    // unknown, which shows that such a block is dropped whole and its fitting part is not parsed.
    std::copy(r.begin(), r.end(), big.begin());
    Feed(big);
    EXPECT_EQ(s.values[0], kOptionUnknown);
    // 64 bytes without F7 end a message: the buffer never overflows with endless data.
    Feed(Bytes(kReceiveBufferBytes, 0x01));
    EXPECT_LT(s.fill, kMessageImageBytes);
    // Whatever filler is still held, the F0 of this reply starts a new message, so the parser
    // recovers without a reset.
    Feed(r);
    EXPECT_EQ(s.values[0], 1);
}

TEST_F(Options, ShowingRevealsControlsAndTheMixFollowsLoopback) {
    Feed(Reply('A', 'L', '0'));
    Feed(Reply('L', 'M', '1'));
    // Until the loopback box is shown, the mix list is left alone.
    UpdateDependentControls(s, page);
    EXPECT_FALSE(page.has(1200));
    EXPECT_TRUE(ShowOptionValues(s, page));
    // Showing turns a value into kOptionShown, so a second call finds nothing new and returns
    // false. This keeps a later pass from overwriting what the user has changed on the page.
    EXPECT_FALSE(ShowOptionValues(s, page));
    EXPECT_TRUE(page.at(1101).visible);
    EXPECT_FALSE(page.at(1101).checked);
    EXPECT_TRUE(page.at(1201).visible);
    EXPECT_EQ(page.at(1200).entries, (std::vector<std::string>{"Mono", "Stereo"}));
    EXPECT_EQ(page.at(1200).selection, 1);
    EXPECT_EQ(s.values[1], kOptionShown);

    // The mix controls follow the check box on the page, not the reply: s.values[1] is already
    // kOptionShown, and checking 1101 by hand is enough to enable them.
    UpdateDependentControls(s, page);
    EXPECT_FALSE(page.at(1200).enabled);
    EXPECT_FALSE(page.at(1201).enabled);
    page[1101].checked = true;
    UpdateDependentControls(s, page);
    EXPECT_TRUE(page.at(1200).enabled);
    EXPECT_TRUE(page.at(1201).enabled);
}

// PM never gets a reply in this test, so its row yields no message although the other two do.
TEST_F(Options, SetMessagesFollowTheControlsOfKnownRowsOnly) {
    EXPECT_TRUE(BuildSetMessages(s, page).empty());
    Feed(Reply('A', 'L', '0'));
    Feed(Reply('L', 'M', '0'));
    ShowOptionValues(s, page);
    // Both replies said '0'. The expected messages end in 0x31 ('1') before F7, so the value sent
    // comes from the control and not from the last reply.
    page[1101].checked = true;
    page[1200].selection = 1;
    const auto sets = BuildSetMessages(s, page);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0], (Bytes{0xF0, 0x7E, 0x00, 0x07, 0x03, 0x00, 0x42, 0x49, 0x4E, 0x20, 0x41, 0x4C, 0x31, 0xF7}));
    EXPECT_EQ(sets[1], (Bytes{0xF0, 0x7E, 0x00, 0x07, 0x03, 0x00, 0x42, 0x49, 0x4E, 0x20, 0x4C, 0x4D, 0x31, 0xF7}));
}

}  // namespace
}  // namespace xhcp::panel
