/*
 * Checks a UTF-8 string that creates a platform string on demand and caches it. The cache belongs
 * to the text: copies share it by reference count, moves carry it along, and a change of text
 * drops it. Creation needs a live platform object, which the fixture supplies and one test does
 * without.
 */
#include <gtest/gtest.h>

#include "qpngui/lib/cstring.h"
#include "qpngui/lib/platform/headless/headlessplatform.h"

using namespace QPNGUI;

namespace {

class UTF8StringTest : public testing::Test {
protected:
  HeadlessPlatform platform;
  // Reaches the headless class behind the interface to read its UTF-16 text; asking for it creates
  // the platform string if there is none.
  static const HeadlessString* platformOf(const UTF8String& s) {
    return dynamic_cast<const HeadlessString*>(s.getPlatformString());
  }
};

TEST_F(UTF8StringTest, NullTextIsEmpty) {
  UTF8String s(nullptr);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s, "");
  EXPECT_EQ(s, static_cast<const char*>(nullptr));
  EXPECT_STREQ(s.data(), "");
}

TEST_F(UTF8StringTest, PlatformStringIsMadeOnceAndHoldsTheWideText) {
  UTF8String s("gr\xC3\xBC\xC3\x9F");
  EXPECT_FALSE(s.hasPlatformString());
  IPlatformString* first = s.getPlatformString();
  EXPECT_EQ(s.getPlatformString(), first);
  // The constructor created nothing and the second call reused the first result, so the count is
  // 1.
  EXPECT_EQ(platform.getStringsCreated(), 1);
  // The two-byte sequences C3 BC and C3 9F each become one UTF-16 unit: 6 bytes give 4 units.
  EXPECT_EQ(platformOf(s)->getUTF16(), u"gr\u00FC\u00DF");
}

TEST_F(UTF8StringTest, CacheIsKeptOnlyWhileTheTextIsUnchanged) {
  struct Case {
    const char* name;
    void (*change)(UTF8String&);
    bool keeps;
  };
  // Assigning equal text or appending nothing keeps the cache. Assigning null or moving in a plain
  // string drops it without regard to equal text.
  const Case cases[] = {
      {"assign same text", [](UTF8String& s) { s.assign(std::string("abc")); }, true},
      {"assign same C text", [](UTF8String& s) { s = "abc"; }, true},
      {"append empty", [](UTF8String& s) { s.append(""); }, true},
      {"assign other text", [](UTF8String& s) { s.assign("abd"); }, false},
      {"append", [](UTF8String& s) { s += "d"; }, false},
      {"clear", [](UTF8String& s) { s.clear(); }, false},
      {"assign null", [](UTF8String& s) { s.assign(static_cast<const char*>(nullptr)); }, false},
      {"move-assign same plain text", [](UTF8String& s) { s = std::string("abc"); }, false},
  };
  for (const Case& c : cases) {
    UTF8String s("abc");
    IPlatformString* before = s.getPlatformString();
    c.change(s);
    // The test for a cache must come first, because getPlatformString would create a new one,
    // possibly at the freed address of the old.
    EXPECT_EQ(s.hasPlatformString() && s.getPlatformString() == before, c.keeps) << c.name;
  }
}

TEST_F(UTF8StringTest, AssignNullDropsTheCacheOfAnEmptyStringToo) {
  UTF8String s;
  // Fills the cache while the text is empty, so the null assignment below leaves the text as it
  // was and still drops the cache.
  s.getPlatformString();
  s.assign(static_cast<const char*>(nullptr));
  EXPECT_FALSE(s.hasPlatformString());
  EXPECT_EQ(s, "");
}

TEST_F(UTF8StringTest, CopiesShareTheCacheAndMovesTakeIt) {
  UTF8String a("text");
  IPlatformString* ps = a.getPlatformString();
  EXPECT_EQ(ps->getNbReference(), 1);
  UTF8String copy(a);
  EXPECT_EQ(copy.getPlatformString(), ps);
  EXPECT_EQ(ps->getNbReference(), 2);

  UTF8String target("other");
  target.getPlatformString();
  // The target gives up its own platform string and takes over the copy's reference, so the count
  // stays at 2: a and target.
  target = std::move(copy);
  EXPECT_EQ(target, "text");
  EXPECT_EQ(target.getPlatformString(), ps);
  EXPECT_FALSE(copy.hasPlatformString());
  EXPECT_EQ(ps->getNbReference(), 2);

  UTF8String moved(std::move(target));
  EXPECT_FALSE(target.hasPlatformString());
  EXPECT_EQ(moved.getPlatformString(), ps);

  std::string plain = "taken";
  UTF8String fromPlain(std::move(plain));
  EXPECT_EQ(fromPlain, "taken");
  // The text was moved out of the plain string, not copied.
  EXPECT_TRUE(plain.empty());
}

TEST_F(UTF8StringTest, ConcatenationSharesTheCacheOnlyForAnEmptyTail) {
  UTF8String a("ab");
  IPlatformString* ps = a.getPlatformString();
  UTF8String same = a + "";
  EXPECT_TRUE(same.hasPlatformString());
  EXPECT_EQ(same.getPlatformString(), ps);
  UTF8String longer = a + "cd";
  EXPECT_EQ(longer, "abcd");
  EXPECT_EQ(a + UTF8String("x"), "abx");
  // The longer text does not match the cached "ab", so the result starts without a platform
  // string.
  EXPECT_FALSE(longer.hasPlatformString());
  EXPECT_EQ(a, "ab");
}

TEST_F(UTF8StringTest, ComparisonIsByBytes) {
  EXPECT_EQ(UTF8String("a\xC3\xA9"), std::string("a\xC3\xA9"));
  EXPECT_NE(UTF8String("a\xC3\xA9"), "ae\xCC\x81");  // same text in another normal form
  EXPECT_NE(UTF8String("ab"), UTF8String("abc"));
}

// Uses no fixture, since its platform member would make a platform available.
TEST(UTF8StringNoPlatform, PlatformStringIsNullWithoutAPlatform) {
  UTF8String s("x");
  EXPECT_EQ(s.getPlatformString(), nullptr);
}

TEST(IsUnicodeSpace, MatchesTheKitTable) {
  // The values probe the edges of ranges, such as 9 and 13 against 8 and 14. The table differs
  // from Unicode's White_Space property: it accepts 0x200B and 0xFEFF and leaves out 0x1680,
  // 0x2028 and 0x2029.
  for (uint32_t c : {9u, 13u, 32u, 0x85u, 0xA0u, 0x2000u, 0x200Bu, 0x202Fu, 0x205Fu, 0x3000u, 0xFEFFu})
    EXPECT_TRUE(isUnicodeSpace(c)) << c;
  for (uint32_t c : {0u, 8u, 14u, 33u, 0x1680u, 0x1FFFu, 0x200Cu, 0x2028u, 0x2029u, 0xFFFFFFFFu})
    EXPECT_FALSE(isUnicodeSpace(c)) << c;
}

}  // namespace
