/*
 * Pins down how UString, UString128, UStringBuffer and the free copy functions treat char16 text
 * at its limits. The cases cover text longer than the buffer, counted copies, arrays with no
 * terminator, and scans that find no number. Each test builds its own buffers, so no state passes
 * from one test to another.
 */
#include <gtest/gtest.h>

#include <string>

#include "interfaces/ustring.h"

using namespace Kestrafin;

namespace {

TEST(UString, AssignKeepsTheTerminatorInsideTheBuffer) {
    char16 buffer[128];
    const std::u16string longText(200, u'x');
    UString(buffer, 128).assign(longText.c_str());
    EXPECT_EQ(std::u16string(buffer), std::u16string(127, u'x'));

    // Exactly the buffer size: still terminated.
    char16 small[4];
    UString(small, 4).assign(u"abcd");
    EXPECT_EQ(std::u16string(small), u"abc");
}

TEST(UString, AssignWithCountLeavesTheRestOfTheBuffer) {
    char16 buffer[10];
    UString view(buffer, 10);
    view.assign(u"zzzzzzzz");
    // A count of 3 writes a, b and c but no terminator after them, so five of the eight z stay
    // visible.
    view.assign(u"abcdef", 3);
    EXPECT_EQ(std::u16string(buffer), u"abczzzzz");
}

TEST(UString, AppendIsLimitedToTheRoomLeft) {
    char16 buffer[8];
    UString view(buffer, 8);
    // Three characters are in place and one slot is kept for the terminator, so only d, e, f and g
    // still fit.
    view.assign(u"abc").append(u"defghijk");
    EXPECT_EQ(std::u16string(buffer), u"abcdefg");
    // A counted copy sets only the last position, like assign with a count.
    view.assign(u"ab").append(u"xyz", 1);
    // The assign put its terminator over the c at index 2; the append replaced that with x, which
    // brings the old defg back into view.
    EXPECT_EQ(std::u16string(buffer), u"abxdefg");
}

TEST(UString, AsciiConversionsAndLength) {
    char16 buffer[8];
    UString view(buffer, 8);
    view.fromAscii("a\xE9");
    EXPECT_EQ(buffer[0], u'a');
    // The byte E9 is widened with its sign, giving FFE9; narrowing it again must return E9.
    EXPECT_EQ(buffer[1], char16(0xFFE9));
    char narrow[4];
    view.toAscii(narrow, 4);
    EXPECT_STREQ(narrow, "a\xE9");

    char16 full[4] = {u'a', u'b', u'c', u'd'};
    // The array holds no zero, so only the given size ends the count.
    EXPECT_EQ(UString(full, 4).getLength(), 4);
    EXPECT_EQ(UString(full, 0).getLength(), 0);

    char16 copy[3];
    view.assign(u"long text").copyTo(copy, 3);
    EXPECT_EQ(std::u16string(copy), u"lo");
}

TEST(UString, NumbersAreLocaleFreeAndBounded) {
    UString128 text;
    ASSERT_TRUE(text.printFloat(0.5, 4));
    EXPECT_EQ(std::u16string(text), u"0.5000");
    ASSERT_TRUE(text.printInt(-3));
    EXPECT_EQ(std::u16string(text), u"-3");

    UStringBuffer<6> tiny;
    // The full number has 31 digits before the point; five and the terminator fit, and the call
    // still succeeds.
    ASSERT_TRUE(tiny.printFloat(1e30, 2));
    EXPECT_EQ(std::u16string(tiny), u"10000");
}

TEST(UString, Scanning) {
    struct Case {
        const char16_t* text;
        bool ok;
        double value;
    } cases[] = {
        {u"", false, -1}, {u"   ", false, -1}, {u" 2.5", true, 2.5}, {u"-1e3x", true, -1000},
        {u"abc", true, -1},  // no number: success, value unchanged
        {u"+-1", true, -1},
        // A non-ASCII character is no number, but not the end of input either.
        {u"\u00E92", true, -1}, {u"\u00A0" u"2", true, -1}, {u" \u00A0", true, -1}, {u"-\u00E9", true, -1},
        {u"2\u00E9", true, 2},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows whether a scan stored anything.
        double value = -1;
        UString128 text(c.text);
        EXPECT_EQ(text.scanFloat(value), c.ok) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        EXPECT_EQ(value, c.value);
    }
    int64 n = 0;
    EXPECT_TRUE(UString128(u" -42 rest").scanInt(n));
    EXPECT_EQ(n, -42);
    EXPECT_FALSE(UString128(u"").scanInt(n));
    EXPECT_TRUE(UString128(u"\u00E92").scanInt(n));
    // Neither the empty text nor the one starting with a letter may overwrite the earlier -42.
    EXPECT_EQ(n, -42);
    EXPECT_TRUE(UString128(u"99999999999999999999").scanInt(n));
    // A value beyond the int64 range is clamped, not refused.
    EXPECT_EQ(n, INT64_MAX);
}

TEST(UString, CompanionCopies) {
    char narrow[4];
    copyStr16ToStr8(narrow, u"abcdef", 4);
    EXPECT_STREQ(narrow, "abc");
    char16 wide[8];
    copyStr8ToStr16(wide, "xy", 8);
    EXPECT_EQ(std::u16string(wide), u"xy");
    copyStr16(wide, u"abcdef", 8, 2);
    EXPECT_EQ(wide[0], u'a');
    EXPECT_EQ(wide[1], u'b');
    EXPECT_EQ(lengthStr16(u"abcdef", 3), 3);
    EXPECT_EQ(lengthStr16(u"abcdef", 0), 0);
    EXPECT_EQ(lengthStr16(u"abcdef"), 6);
}

}  // namespace
