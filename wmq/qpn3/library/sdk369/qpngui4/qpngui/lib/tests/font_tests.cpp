/*
 * Checks the platform font that a CFontDesc makes on demand, caches, and drops when its
 * description changes. The headless platform counts the fonts it creates and can be told to fail,
 * which lets the tests tell a cached font from a new one. The standard fonts are shared by the
 * whole process, so their platform fonts have to be freed between tests and when a platform goes
 * away.
 */
#include <gtest/gtest.h>

#include "qpngui/lib/cfont.h"
#include "qpngui/lib/platform/headless/headlessplatform.h"

using namespace QPNGUI;

namespace {

class FontTest : public testing::Test {
protected:
  HeadlessPlatform platform;
  // Runs while the platform member still exists. Platform fonts left in the shared standard fonts
  // would otherwise carry over and upset the creation counts of a later test.
  void TearDown() override { CFontDesc::freeStandardPlatformFonts(); }
};

TEST_F(FontTest, PlatformFontIsMadeLazilyWithTheDescription) {
  auto font = makeOwned<CFontDesc>("Arial", 14, kBoldFace | kItalicFace);
  EXPECT_FALSE(font->hasPlatformFont());
  auto pf = font->getPlatformFont();
  ASSERT_TRUE(pf);
  // The second request returns the cached object, which is why the creation count below stays at
  // 1.
  EXPECT_EQ(font->getPlatformFont().get(), pf.get());
  EXPECT_EQ(platform.getFontsCreated(), 1);
  auto* headless = dynamic_cast<HeadlessFont*>(pf.get());
  ASSERT_NE(headless, nullptr);
  EXPECT_EQ(headless->getName(), "Arial");
  EXPECT_EQ(headless->getSize(), 14);
  EXPECT_EQ(headless->getStyle(), kBoldFace | kItalicFace);
  EXPECT_EQ(pf->getNbReference(), 2);  // the font's and ours
}

TEST_F(FontTest, ChangesDropThePlatformFont) {
  struct Case {
    const char* name;
    void (*change)(CFontDesc&);
    bool keeps;
  };
  // Of the setters, setName() alone compares first and keeps the platform font for an equal value.
  // setSize() and setStyle() drop it even when nothing changes.
  const Case cases[] = {
      {"same name", [](CFontDesc& f) { f.setName("Arial"); }, true},
      {"other name", [](CFontDesc& f) { f.setName("Symbol"); }, false},
      {"same size", [](CFontDesc& f) { f.setSize(12); }, false},
      {"other size", [](CFontDesc& f) { f.setSize(13); }, false},
      {"same style", [](CFontDesc& f) { f.setStyle(0); }, false},
      {"assignment", [](CFontDesc& f) { f = CFontDesc("Arial", 12, 0); }, false},
  };
  for (const Case& c : cases) {
    CFontDesc font("Arial", 12, 0);
    // Without this call there would be no platform font to lose, and the cases that drop it would
    // pass without testing anything.
    font.getPlatformFont();
    c.change(font);
    EXPECT_EQ(font.hasPlatformFont(), c.keeps) << c.name;
  }
}

TEST_F(FontTest, CopiesAndComparisonIgnoreThePlatformFont) {
  CFontDesc a("Arial", 12, kUnderlineFace);
  a.getPlatformFont();
  // A copy takes name, size and style but starts with a reference count of its own and no platform
  // font.
  CFontDesc copy(a);
  EXPECT_FALSE(copy.hasPlatformFont());
  EXPECT_EQ(copy.getName(), "Arial");
  EXPECT_EQ(copy.getSize(), 12);
  EXPECT_EQ(copy.getStyle(), kUnderlineFace);
  EXPECT_EQ(copy.getNbReference(), 1);
  EXPECT_TRUE(copy == a);
  EXPECT_FALSE(copy != a);
  // Sizes are compared without a tolerance: a difference of 0.0000001 already makes the fonts
  // unequal.
  copy.setSize(12.0000001);
  EXPECT_TRUE(copy != a);
  CFontDesc longerName("Arial ", 12, kUnderlineFace);
  EXPECT_FALSE(longerName == a);
}

TEST_F(FontTest, FailedCreationGivesNoFontAndNoPainter) {
  platform.setFailFonts(true);
  auto font = makeOwned<CFontDesc>("Arial", 12);
  EXPECT_FALSE(font->getPlatformFont());
  EXPECT_EQ(font->getFontPainter(), nullptr);
  platform.setFailFonts(false);
  // A failure is not remembered: the same font object tries again, and asking for the painter is
  // enough to create the platform font.
  EXPECT_NE(font->getFontPainter(), nullptr);
}

TEST_F(FontTest, HeadlessPainterMeasuresWithFixedMetrics) {
  auto font = makeOwned<CFontDesc>("Arial", 10);
  auto pf = font->getPlatformFont();
  EXPECT_DOUBLE_EQ(pf->getAscent(), 8);
  EXPECT_DOUBLE_EQ(pf->getDescent(), 2);
  EXPECT_DOUBLE_EQ(pf->getLeading(), 12);
  EXPECT_EQ(pf->getCapHeight(), -1);
  UTF8String text("h\xC3\xA9llo");  // five characters, six bytes
  const IFontPainter* painter = font->getFontPainter();
  // Five characters at half the size of 10 give 25. Counting the six bytes instead would give 30.
  EXPECT_DOUBLE_EQ(painter->getStringWidth(nullptr, text.getPlatformString(), true), 25);
  painter->drawString(nullptr, text.getPlatformString(), CPoint(3, 4), false);
  // The painter draws through the cached platform font, so the call shows up in the object that pf
  // already holds.
  auto& calls = dynamic_cast<HeadlessFont&>(*pf).getDrawCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, "h\xC3\xA9llo");
  EXPECT_EQ(calls[0].point, CPoint(3, 4));
}

TEST_F(FontTest, StandardFontsAreDistinctAndFreedTogether) {
  EXPECT_NE(kSystemFont, kNormalFont);
  // Equal descriptions in two separate objects: a change to one does not reach the other.
  EXPECT_TRUE(*kSystemFont == *kNormalFont);
  EXPECT_EQ(kFontSymbol13->getName(), "Symbol");
  EXPECT_EQ(kFontArial9->getSize(), 9);
  const CFontRef all[] = {kSystemFont,  kNormalFont, kFontArial14, kFontArial11,
                          kFontArial10, kFontArial18, kFontArial9, kFontSymbol13};
  for (CFontRef f : all)
    f->getPlatformFont();
  CFontDesc::freeStandardPlatformFonts();
  for (CFontRef f : all)
    EXPECT_FALSE(f->hasPlatformFont());
  EXPECT_TRUE(kSystemFont->getPlatformFont());  // made anew on the next use
  // Eight fonts from the loop and one more for kSystemFont after the release.
  EXPECT_EQ(platform.getFontsCreated(), 9);
}

TEST_F(FontTest, LastReleaseFreesThePlatformFont) {
  auto* font = new CFontDesc("Arial", 11);
  SharedPointer<IPlatformFont> pf = font->getPlatformFont();
  EXPECT_EQ(pf->getNbReference(), 2);
  // Drops the one reference that came from new. The font's destructor then gives up its hold on
  // the platform font, and the test's own reference remains.
  font->forget();
  EXPECT_EQ(pf->getNbReference(), 1);
}

// Uses no fixture, because the test itself must decide when each platform begins and ends.
TEST(StandardFonts, APlatformShutDownFreesTheirPlatformFonts) {
  {
    HeadlessPlatform first;
    ASSERT_TRUE(kSystemFont->getPlatformFont());
    ASSERT_TRUE(kFontSymbol13->getPlatformFont());
    EXPECT_EQ(first.getFontsCreated(), 2);
  }
  // The standard fonts outlive the first platform; if they kept their platform fonts, they would
  // go on using objects of a platform that is gone.
  EXPECT_FALSE(kSystemFont->hasPlatformFont());
  EXPECT_FALSE(kFontSymbol13->hasPlatformFont());

  // A second platform in the same process makes its own fonts for them.
  HeadlessPlatform second;
  EXPECT_NE(kSystemFont->getFontPainter(), nullptr);
  EXPECT_EQ(second.getFontsCreated(), 1);
}

}  // namespace
