/*
 * Checks the text conversions and number formatting against exact expected values, so a change in
 * rounding, replacement or accepted syntax shows up as a failure. Conversions run both ways where
 * nothing is lost; malformed input must yield replacement characters, and number parsing must
 * yield an empty result.
 */
#include "xhplat/text.h"

#include <gtest/gtest.h>

using namespace xhplat;

TEST(Utf, NonAsciiRoundTrip) {
    const std::string s = "Zürich – 日本語 🎸 ok";
    const std::u16string w = Utf8ToUtf16(s);
    EXPECT_EQ(w, u"Zürich – 日本語 🎸 ok");
    EXPECT_EQ(Utf16ToUtf8(w), s);
}

TEST(Utf, MalformedUtf8GivesReplacement) {
    struct Case { std::string in; std::u16string out; };
    // A rejected sequence yields one U+FFFD as a whole: the four bytes F4 90 80 80 give one, not
    // four. The literal is split before "b" because b is a hex digit and would extend the \x80
    // escape.
    const Case cases[] = {
        {"a\x80" "b", u"a\uFFFDb"},                    // stray continuation byte
        {"a\xC3", u"a\uFFFD"},                          // truncated at end
        {"\xE6\x97" "x", u"\uFFFDx"},                   // truncated in the middle
        {"\xC0\xAF", u"\uFFFD"},                        // overlong
        {"\xED\xA0\x80", u"\uFFFD"},                    // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"},                // above U+10FFFF
        {"\xFF", u"\uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << c.in;
}

TEST(Utf, LoneSurrogatesGiveReplacement) {
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"a"), "\xEF\xBF\xBD" "a");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
}

TEST(Cp1252, HighRangeBothWays) {
    // Byte 0x81 has no character in code page 1252; it maps to U+0081 and back, which keeps the
    // round trip lossless.
    const std::string bytes = "\x80\x99\xA9\xE9\x81";
    const std::u16string w = Cp1252ToUtf16(bytes);
    EXPECT_EQ(w, std::u16string(u"\u20AC\u2122\u00A9\u00E9\u0081"));
    EXPECT_EQ(Utf16ToCp1252(w), bytes);
    // The guitar is a surrogate pair of two UTF-16 units but becomes a single question mark.
    EXPECT_EQ(Utf16ToCp1252(u"日🎸x"), "??x");
}

TEST(Numbers, FormatIsLocaleFree) {
    EXPECT_EQ(FormatInt(-1234567), "-1234567");
    EXPECT_EQ(FormatUInt(18446744073709551615ull), "18446744073709551615");
    EXPECT_EQ(FormatHex(0x14434F, 8), "0014434F");
    EXPECT_EQ(FormatFixed(-0.125, 2), "-0.12");  // round half to even, as printf
    EXPECT_EQ(FormatFixed(2.5, 0), "2");
    EXPECT_EQ(FormatFixed(1234.5678, 3), "1234.568");
    EXPECT_EQ(FormatFixed(-1.0 / 0.0, 1), "-inf");
    EXPECT_EQ(FormatDouble(0.1), "0.1");
    const std::string huge = FormatFixed(-1.7976931348623157e308, 100);
    // Sign, 309 integer digits, point and 100 decimals: 411 characters, so a small fixed buffer
    // cannot hold the result.
    EXPECT_EQ(huge.size(), 1 + 309 + 1 + 100u);
    EXPECT_EQ(huge.substr(0, 6), "-17976");
    EXPECT_EQ(FormatDouble(1e300), "1e+300");
}

TEST(Numbers, ParseWholeTextOnly) {
    EXPECT_EQ(ParseInt(" -42 "), -42);
    EXPECT_EQ(ParseInt("+7"), 7);
    EXPECT_FALSE(ParseInt("12abc"));
    EXPECT_FALSE(ParseInt(""));
    EXPECT_FALSE(ParseInt("99999999999999999999"));
    EXPECT_EQ(ParseUInt("ff", 16), 255u);
    EXPECT_EQ(ParseDouble("-3.25"), -3.25);
    EXPECT_FALSE(ParseDouble("3,25"));
}
