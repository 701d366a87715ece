/*
 * Tests the owning String and the non-owning ConstString over 8-bit and 16-bit text. A String
 * holds one width at a time, and asking it for the other width converts its buffer, so many tests
 * check isWideString() after a read to see whether the storage changed. Contents are compared as
 * std::u16string through a small helper or as C strings. Where a conversion is lossy or refused, a
 * DebugCapture collects the message that goes with it.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/source/fstring.h"
#include "debug_capture.h"

using namespace Kestrafin;
using sdktest::DebugCapture;

namespace {

// Takes the length from the string rather than from a terminator. For a narrow String, fetching
// the 16-bit text converts it, so check the width before calling this.
std::u16string str16(const ConstString& s) {
    return std::u16string(s.text16(), size_t(s.length()));
}

TEST(String, DefaultIsWideAndEmpty) {
    String s;
    EXPECT_TRUE(s.isWideString());
    EXPECT_TRUE(s.isEmpty());
    EXPECT_STREQ(s.text8(), "");
    EXPECT_EQ(s.text16()[0], u'\0');
    EXPECT_EQ(s.getChar8(0), 0);
}

TEST(String, GettersOfTheOtherWidthConvertInPlace) {
    // text8() replaces the 16-bit buffer with an 8-bit one. The length counts characters, so it
    // stays 5.
    String wide(u"Hello");
    EXPECT_STREQ(wide.text8(), "Hello");
    EXPECT_FALSE(wide.isWideString());
    EXPECT_EQ(wide.length(), 5);

    String narrow("caf\xE9");  // system code page
    EXPECT_EQ(narrow.getChar16(3), u'\u00E9');
    EXPECT_TRUE(narrow.isWideString());
    EXPECT_EQ(narrow.length(), 4);

    ConstString view(u"abc");
    EXPECT_STREQ(view.text8(), "");  // a view never converts
    EXPECT_EQ(view.getChar8(0), 0);
    EXPECT_EQ(view.getChar16(2), u'c');
    // Index 3 is one past the last character and reads as zero.
    EXPECT_EQ(view.getChar16(3), 0);
}

TEST(String, Utf8CodePageRoundTrip) {
    // Ten bytes for six characters: the two letters and the space take one byte each, the next two
    // letters two each and the currency sign three.
    const char* utf8 = "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC";  // Grüß €
    String s(utf8, kCP_Utf8);
    EXPECT_TRUE(s.isWideString());
    EXPECT_EQ(str16(s), u"Gr\u00FC\u00DF \u20AC");
    ASSERT_TRUE(s.toMultiByte(kCP_Utf8));
    EXPECT_FALSE(s.isWideString());
    // The qualified call bypasses any override in String, so the stored bytes are read without a
    // conversion.
    EXPECT_STREQ(s.ConstString::text8(), utf8);

    // Invalid UTF-8 is refused and leaves the string as it was.
    DebugCapture capture;
    // 0xC3 opens a two-byte sequence, but the parenthesis is no continuation byte. The whole text
    // is refused with one assertion and the original bytes stay in the narrow string.
    String bad("a\xC3(b", kCP_Utf8);
    EXPECT_FALSE(bad.isWideString());
    EXPECT_STREQ(bad.ConstString::text8(), "a\xC3(b");
    ASSERT_EQ(DebugCapture::printed.size(), 1u);
    EXPECT_NE(DebugCapture::printed[0].find("Assert failed: result > 0"), std::string::npos);
}

TEST(String, CheckToMultiByteReportsNonAsciiCharacters) {
    DebugCapture capture;
    // Two non-ASCII characters out of ten; é has a system code page form, the CJK one not.
    String lossless(u"caf\u00E9 au l\u00E9");
    String lossy(u"abc \u4E2D defg");
    ASSERT_EQ(lossless.length(), 10);
    // Both accented letters have a one-byte form, so the message speaks of potential loss. It
    // still counts them as 2 of 10.
    ASSERT_TRUE(lossless.checkToMultiByte());
    EXPECT_EQ(DebugCapture::all(),
              "Indirect string potential conversion information loss !   2/10 non ASCII chars   result: \"caf\xE9 au "
              "l\xE9\"\n");
    // The same capture serves three conversions, so its record is emptied before the next one.
    DebugCapture::printed.clear();
    // Ten characters, two without a form in the system code page. Each becomes a question mark,
    // the message shows the original as UTF-8, and the call still returns true with the string
    // converted.
    String twoLost(u"ab\u4E2D\u6587cdefgh");
    ASSERT_TRUE(twoLost.checkToMultiByte());
    EXPECT_EQ(DebugCapture::all(),
              "Indirect string conversion information loss !   2/10 non ASCII chars:   \"ab\xE4\xB8\xAD\xE6\x96\x87"
              "cdefgh\"   ->    \"ab??cdefgh\"\n");
    EXPECT_FALSE(twoLost.isWideString());
    DebugCapture::printed.clear();
    String ascii(u"plain");
    ascii.checkToMultiByte();
    EXPECT_TRUE(DebugCapture::printed.empty());
}

TEST(String, Remove) {
    String s(std::string(300, 'a').c_str());
    // A count of -1 removes up to the end: 300 characters become 255. With 200 characters, index
    // 255 lies past the end and nothing is removed.
    s.remove(255, -1);
    EXPECT_EQ(s.length(), 255);
    String shorter(std::string(200, 'a').c_str());
    shorter.remove(255, -1);
    EXPECT_EQ(shorter.length(), 200);
    String w(u"abcdef");
    w.remove(1, 2);
    EXPECT_EQ(str16(w), u"adef");
    // Only two characters follow index 2, so the count of 100 is cut to 2.
    w.remove(2, 100);
    EXPECT_EQ(str16(w), u"ad");
    w.remove(0, 0);
    EXPECT_EQ(str16(w), u"ad");
}

TEST(String, RemoveChars) {
    struct Case {
        const char16_t* in;
        ConstString::CharGroup group;
        const char16_t* out;
    } cases[] = {
        {u"  a \t b  ", ConstString::kSpace, u"ab"},
        {u"a-b_1", ConstString::kNotAlphaNum, u"ab1"},
        {u"a-b_1", ConstString::kNotAlpha, u"ab"},
        {u"\u00E9 x", ConstString::kNotAlpha, u"\u00E9x"},
        {u"a b", ConstString::CharGroup(7), u"a b"},
    };
    // Each row runs on a wide and on a narrow string. The last row passes a value outside the
    // named groups, which leaves the text alone.
    for (const Case& c : cases) {
        String wide(c.in);
        wide.removeChars(c.group);
        EXPECT_EQ(str16(wide), c.out);
        String narrow(c.in);
        narrow.toMultiByte();
        narrow.removeChars(c.group);
        // c.out is turned into a string first because comparing the pointers would compare
        // addresses, not text.
        EXPECT_EQ(str16(narrow), std::u16string(c.out) == u"\u00E9x" ? u"x" : c.out);  // 8-bit: ASCII letters only
    }
}

TEST(String, SetChar16) {
    String one(u" ");
    ASSERT_TRUE(one.setChar16(0, u'x'));
    EXPECT_EQ(str16(one), u"x");
    String two(u"ab");
    // Writing past the end pads the gap with spaces: indexes 2 to 4 are filled and the length
    // becomes 6.
    ASSERT_TRUE(two.setChar16(5, u'z'));
    EXPECT_EQ(str16(two), u"ab   z");
    // Writing a zero ends the string at that index, so the length drops to 1.
    ASSERT_TRUE(two.setChar16(1, 0));
    EXPECT_EQ(two.length(), 1);

    String narrow("ab");
    // The string stays narrow and takes the character as its one-byte form instead of widening.
    EXPECT_TRUE(narrow.setChar16(0, u'\u00E9'));
    EXPECT_EQ(narrow.ConstString::getChar8(0), '\xE9');
    EXPECT_FALSE(narrow.setChar16(1, u'\u4E2D'));  // no one-byte form
    EXPECT_FALSE(narrow.isWideString());
}

TEST(String, Compare) {
    const String empty;
    const String abc("abc");
    const String abdWide(u"abd");
    EXPECT_LT(empty.compare(abc), 0);
    EXPECT_EQ(abc.compare(empty), 1);
    EXPECT_EQ(empty.compare(String()), 0);
    EXPECT_LT(abc.compare(abdWide), 0);
    EXPECT_GT(abdWide.compare(abc), 0);
    EXPECT_EQ(abc.compare(abdWide, 2), 0);
    // 'c' is 99 and 0xFF is 255 unsigned. As a signed byte 0xFF would be -1 and the order would
    // flip.
    EXPECT_EQ(abc.compare(String("ab\xFF")), -1);  // bytes compare unsigned
    EXPECT_EQ(String(u"ab").compare(String(u"abc")), -1);
    // Two wide strings give the difference of the first unequal characters, 99 - 65 = 34. When one
    // is a prefix of the other, as in the line above, the result is just -1.
    EXPECT_EQ(String(u"abc").compare(String(u"abA")), 'c' - 'A');
    EXPECT_EQ(String("ABC").compare(String("abc"), ConstString::kCaseInsensitive), 0);
    EXPECT_EQ(String(u"ABC").compare(String(u"abd"), ConstString::kCaseInsensitive), 'c' - 'd');
    EXPECT_EQ(String("xabc").compareAt(1, abc), 0);
    // Starting at index 3 leaves nothing of "abc", so the comparison is that of an empty string
    // with a non-empty one.
    EXPECT_EQ(abc.compareAt(3, abc), -1);
}

TEST(String, CopyTo16) {
    char16 out[16];
    String narrow("caf\xE9");
    // Starts at index 1 and takes the rest. The returned 3 leaves out the terminator, which is
    // written too.
    EXPECT_EQ(narrow.copyTo16(out, 1, -1), 3);
    EXPECT_EQ(std::u16string(out), u"af\u00E9");
    EXPECT_FALSE(narrow.isWideString());
    String wide(u"abcdef");
    EXPECT_EQ(wide.copyTo16(out, 2, 2), 2);
    EXPECT_EQ(std::u16string(out), u"cd");
    // A marker, so that the next check can tell a written terminator from an untouched buffer.
    out[0] = u'x';
    EXPECT_EQ(wide.copyTo16(out, 6), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(wide.copyTo16(nullptr), 0);
}

TEST(String, PrintfKeepsAtMost4095Characters) {
    String s;
    // The string starts out wide; formatting with an 8-bit format replaces both its text and its
    // width.
    s.printf("%s", std::string(5000, 'q').c_str());
    EXPECT_EQ(s.length(), 4095);
    EXPECT_FALSE(s.isWideString());
    s.printf("%d-%s", 42, "x");
    EXPECT_STREQ(s.text8(), "42-x");
}

TEST(String, AssignCopyAndMove) {
    String a("hello", 3);
    EXPECT_STREQ(a.text8(), "hel");
    String b("xyz", 2, false);
    EXPECT_STREQ(b.text8(), "xy");
    String c(u"wide");
    String copy(c);
    EXPECT_EQ(str16(copy), u"wide");
    // Copying duplicates the buffer, whereas the move below hands it over and leaves the source
    // with a null pointer.
    EXPECT_NE(copy.ptr(), c.ptr());
    String moved(std::move(c));
    EXPECT_EQ(str16(moved), u"wide");
    EXPECT_TRUE(c.isEmpty());
    EXPECT_EQ(c.ptr(), nullptr);
    String fromView(ConstString("view", 2));
    EXPECT_STREQ(fromView.text8(), "vi");
    String unchanged("keep");
    // With a count of -1 and false as the last argument the assignment is refused, and the old
    // text stays.
    unchanged.assign8("abc", -1, false);
    EXPECT_STREQ(unchanged.text8(), "keep");
    // Grows the narrow buffer from 4 to 6 characters, and the last argument has the new room
    // filled with spaces. The check below reads six characters explicitly because length() still
    // says 4.
    ASSERT_TRUE(unchanged.resize(6, false, true));
    EXPECT_EQ(unchanged.length(), 4);  // resize never sets the length
    EXPECT_EQ(std::string(unchanged.text8(), 6), "keep  ");
}

TEST(String, AssignFromInsideItsOwnBuffer) {
    // The source moves or is freed when the buffer is resized: each form must copy first.
    String wide(u"abcdefghij");
    wide.assign16(wide.text16() + 6);
    EXPECT_EQ(str16(wide), u"ghij");
    wide.assign16(wide.text16() + 1, 2);
    EXPECT_EQ(str16(wide), u"hi");
    wide = wide.text16() + 1;
    EXPECT_EQ(str16(wide), u"i");

    String narrow("abcdefghij");
    narrow.assign8(narrow.text8() + 3, 4);
    EXPECT_STREQ(narrow.text8(), "defg");
    // A count past the buffer's end is cut to what the buffer holds.
    narrow.assign8(narrow.text8() + 2, 50, false);
    EXPECT_STREQ(narrow.text8(), "fg");
    EXPECT_EQ(narrow.length(), 2);

    // A view into the buffer, assigned as a string.
    String viewed(u"0123456789");
    viewed = ConstString(viewed.text16() + 5, 3);
    EXPECT_EQ(str16(viewed), u"567");

    // The buffer itself: nothing happens, whatever the count.
    String same(u"keep");
    same.assign16(same.text16(), 2);
    EXPECT_EQ(str16(same), u"keep");
}

TEST(String, CodePagesBeyondThePortableTable) {
    const char* cyrillicA = "\xC0";  // Windows-1251: U+0410
#if defined(_WIN32)
    // Windows converts every page the system knows.
    String s(cyrillicA, MBCodePage(1251));
    EXPECT_EQ(str16(s), u"\u0410");
    ASSERT_TRUE(s.toMultiByte(1251));
    EXPECT_STREQ(s.ConstString::text8(), cyrillicA);
#else
    // The portable table refuses the page: the string stays as it was.
    DebugCapture capture;
    // The bytes stay narrow after the refusal, while a successful conversion from a code page
    // would have made the string wide.
    String s(cyrillicA, MBCodePage(1251));
    EXPECT_FALSE(s.isWideString());
    EXPECT_STREQ(s.ConstString::text8(), cyrillicA);
    String wide(u"\u0410");
    EXPECT_FALSE(wide.toMultiByte(1251));
    EXPECT_TRUE(wide.isWideString());
#endif
}

}  // namespace
