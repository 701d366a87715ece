// GDI+ fonts (fallback, metrics, painter, family list), graphics paths and gradients.
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <string>

#include "pixels.h"
#include "qpngui/lib/cfont.h"
#include "qpngui/lib/cgradient.h"
#include "qpngui/lib/platform/iplatformstring.h"
#include "qpngui/lib/platform/win32/gdiplusdrawcontext.h"
#include "qpngui/lib/platform/win32/gdiplusfont.h"
#include "qpngui/lib/platform/win32/gdiplusglobals.h"
#include "qpngui/lib/platform/win32/gdiplusgraphicspath.h"
#include "qpngui/lib/platform/win32/win32support.h"

namespace QPNGUI {
namespace {

class GdiPlusFontTest : public testing::Test {
protected:
  // Lives longer than the locals of a test body, so fonts, bitmaps and contexts made there are
  // deleted while GDI+ is running. It is also the one use that the family list test counts.
  GDIPlusScope gdiplus;
};

// Asks GDI+ for its own generic sans serif family, so the expected fallback follows the machine
// the test runs on and is not a fixed font name.
std::string genericSansSerifName() {
  GpFontFamily* family = nullptr;
  GdipGetGenericFontFamilySansSerif(&family);
  WCHAR name[LF_FACESIZE] = {};
  GdipGetFamilyName(family, name, LANG_NEUTRAL);
  GdipDeleteFontFamily(family);
  UTF8StringHelper utf8(name);
  // The text is copied into the returned string before the helper that owns the UTF-8 buffer goes.
  return utf8.getUTF8String();
}

// Goes through the platform's general factory and casts to the GDI+ class to reach its getters. A
// failed creation or another font type comes out as null, so callers check before use.
SharedPointer<GdiPlusFont> makeFont(const char* name, CCoord size, int32_t style = 0) {
  auto font = IPlatformFont::create(name, size, style);
  return SharedPointer<GdiPlusFont>(dynamic_cast<GdiPlusFont*>(font.get()));
}

TEST_F(GdiPlusFontTest, MissingFamilyFallsBackToSansSerifAndIsReturned) {
  const std::string fallback = genericSansSerifName();
  ASSERT_FALSE(fallback.empty());
  // Names with characters outside every ANSI code page, and no name.
  for (const char* name : {"No Such Family 4711", "\xC3\x9C" "bel \xE2\x82\xAC Sans", ""}) {
    auto font = makeFont(name, 12);
    ASSERT_NE(font, nullptr) << name;
    // The font reports the family it really uses, not the one that was asked for. The empty name
    // takes the same way as an unknown one.
    EXPECT_EQ(std::string(font->getFamilyName().data()), fallback) << name;
  }
}

TEST_F(GdiPlusFontTest, StylesAndMetrics) {
  const struct {
    int32_t kit;
    INT gdi;
  } styles[] = {{0, FontStyleRegular},
                {kBoldFace, FontStyleBold},
                {kItalicFace, FontStyleItalic},
                {kUnderlineFace, FontStyleUnderline},
                {kStrikethroughFace, FontStyleStrikeout},
                {kBoldFace | kItalicFace | kUnderlineFace | kStrikethroughFace, FontStyleBoldItalic | FontStyleUnderline |
                                                                                    FontStyleStrikeout}};
  // The style is checked twice, in the font object and in the GDI+ font behind it, so a flag lost
  // between the two is noticed.
  for (const auto& s : styles) {
    auto font = makeFont("Arial", 20, s.kit);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getFontStyle(), s.gdi) << s.kit;
    // Starts at -1 because 0 is the regular style; a failed query would otherwise pass for the
    // first row.
    INT style = -1;
    GdipGetFontStyle(font->getFont(), &style);
    EXPECT_EQ(style, s.gdi) << s.kit;
  }
  auto small = makeFont("Arial", 10);
  auto large = makeFont("Arial", 20);
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  REAL size = 0;
  GdipGetFontSize(large->getFont(), &size);
  // The size is in pixels, so 20 must arrive unchanged and with the pixel unit. Taken as points it
  // would depend on the screen resolution.
  EXPECT_EQ(size, 20.f);
  Unit unit{};
  GdipGetFontUnit(large->getFont(), &unit);
  EXPECT_EQ(unit, UnitPixel);
  // Design units scaled by size / em height: twice the size, twice each metric.
  EXPECT_GT(small->getAscent(), 0);
  EXPECT_GT(small->getDescent(), 0);
  // Leading is the distance from line to line here, so it holds at least ascent and descent
  // together.
  EXPECT_GE(small->getLeading(), small->getAscent() + small->getDescent());
  EXPECT_DOUBLE_EQ(large->getAscent(), 2 * small->getAscent());
  EXPECT_DOUBLE_EQ(large->getDescent(), 2 * small->getDescent());
  EXPECT_DOUBLE_EQ(large->getLeading(), 2 * small->getLeading());
  EXPECT_LT(large->getAscent(), 20);
  // No cap height is available from this font, and -1 says so.
  EXPECT_EQ(large->getCapHeight(), -1);
  // The font is its own painter. The cast matters for the comparison, since the painter base may
  // sit at another address within the object.
  EXPECT_EQ(large->getPainter(), static_cast<const IFontPainter*>(large.get()));
}

TEST_F(GdiPlusFontTest, StringWidths) {
  auto font = makeFont("Arial", 20);
  ASSERT_NE(font, nullptr);
  auto empty = IPlatformString::createWithUTF8String("");
  auto one = IPlatformString::createWithUTF8String("Hello");
  auto two = IPlatformString::createWithUTF8String("HelloHello");
  // Empty text must measure exactly 0, without any padding.
  EXPECT_EQ(font->getStringWidth(nullptr, empty), 0);
  // Without a context the text is still measured.
  const CCoord width = font->getStringWidth(nullptr, one);
  EXPECT_GT(width, 20);
  // Twice the text need not be exactly twice as wide, because a fixed margin would count once in
  // each. The factor 1.5 leaves room for that and still shows that the width grows with the text.
  EXPECT_GT(font->getStringWidth(nullptr, two), width * 1.5);

  const CPoint size(4, 4);
  auto bitmap = owned(new GdiplusBitmap(size));
  auto context = owned(new GdiplusDrawContext(bitmap.get()));
  // Measuring with and without a context may differ slightly; two pixels are allowed.
  EXPECT_NEAR(font->getStringWidth(context, one), width, 2);
  EXPECT_EQ(font->getStringWidth(context, nullptr), 0);
}

// The font and its colour are set on the context, the string is drawn with its baseline at y = 30,
// and the painted pixels are counted on either side of that line.
TEST_F(GdiPlusFontTest, PainterDrawsInTheFontColourAboveTheBaseline) {
  const CPoint size(60, 40);
  auto bitmap = owned(new GdiplusBitmap(size));
  auto context = owned(new GdiplusDrawContext(bitmap.get()));
  auto font = owned(new CFontDesc("Arial", 20));
  context->setFont(font);
  context->setFontColor(CColor(0, 0, 255, 255));
  context->drawString("HH", CPoint(2, 30));
  // Releases the context before the bitmap is read, as the drawing has to be finished by then.
  context = nullptr;
  const test::Pixels pixels = test::readPixels(*bitmap);
  int above = 0;
  int below = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 60; ++x) {
      if (pixels.at(x, y).alpha == 0)
        continue;
      // Edge pixels may be partly covered, so the test does not ask for pure blue, only for more
      // blue than red wherever something was painted.
      EXPECT_GT(pixels.at(x, y).blue, pixels.at(x, y).red);
      (y <= 30 ? above : below)++;
    }
  }
  // Capital letters stand on the baseline.
  EXPECT_GT(above, 20);
  // Row 30 itself still counts as above, which leaves the baseline row free to be touched or not.
  // "HH" has no descenders, so anything lower means the text was placed wrongly.
  EXPECT_EQ(below, 0);
}

TEST_F(GdiPlusFontTest, FamilyListHoldsTheInstalledFamilies) {
  std::list<UTF8String> names;
  ASSERT_TRUE(IPlatformFont::getAllFamilies(names));
  EXPECT_FALSE(names.empty());
  const std::string fallback = genericSansSerifName();
  // The generic sans serif is a family known to exist on the machine, which makes it a fair sample
  // to look for.
  EXPECT_NE(std::find_if(names.begin(), names.end(), [&](const UTF8String& n) { return fallback == n.data(); }),
            names.end());
  EXPECT_EQ(GDIPlusGlobals::getUseCount(), 1);  // the listing entered and left again
}

// ---- paths ----

class GdiplusPathTest : public testing::Test {
protected:
  // Must stand before the path: members are built in this order and destroyed in reverse, so the
  // path's GDI+ object exists only while GDI+ runs.
  GDIPlusScope gdiplus;
  SharedPointer<GdiplusGraphicsPath> path = owned(new GdiplusGraphicsPath);
};

TEST_F(GdiplusPathTest, ClosedTriangleHasItsBoundsAndHits) {
  // A path without elements answers with an empty box and the origin, not with an error.
  EXPECT_EQ(path->getBoundingBox(), CRect(0, 0, 0, 0));
  EXPECT_EQ(path->getCurrentPosition(), CPoint(0, 0));
  path->beginSubpath(CPoint(0, 0));
  path->addLine(CPoint(10, 0));
  path->addLine(CPoint(10, 10));
  // Closing adds the side from (10, 10) back to (0, 0), the line y = x. The inside is where x is
  // larger than y, so (8, 2) hits and (2, 8) misses although both are within the bounding box.
  path->closeSubpath();
  EXPECT_EQ(path->getBoundingBox(), CRect(0, 0, 10, 10));
  EXPECT_TRUE(path->hitTest(CPoint(8, 2)));
  EXPECT_FALSE(path->hitTest(CPoint(2, 8)));
  // Changes rebuild the GDI+ path.
  path->addLine(CPoint(20, 5));
  // The box was already asked for above, so a stale path would still answer (0, 0)-(10, 10) here.
  EXPECT_EQ(path->getCurrentPosition(), CPoint(20, 5));
  EXPECT_EQ(path->getBoundingBox(), CRect(0, 0, 20, 10));
}

TEST_F(GdiplusPathTest, HitTestMapsThePathByTheKitTransform) {
  path->addRect(CRect(0, 0, 10, 10));
  // x' = x + y: the square becomes a parallelogram leaning right. (14, 9) comes from
  // (5, 9), inside; with m12 and m21 swapped (y' = x + y) it would come from x = 14.
  const CGraphicsTransform shear(1, 1, 0, 1, 0, 0);
  EXPECT_TRUE(path->hitTest(CPoint(14, 9), false, &shear));
  EXPECT_FALSE(path->hitTest(CPoint(14, 9)));
  // Under the shear (1, 8) comes from x = 1 - 8 = -7, outside the square. Each point is tested
  // with and without the transform, and the answers must swap.
  EXPECT_FALSE(path->hitTest(CPoint(1, 8), false, &shear));
  EXPECT_TRUE(path->hitTest(CPoint(1, 8)));
}

// Clockwise sweeps come out positive and the others negative, by adding or taking off full turns:
// 0 to -90 clockwise is -90 + 360 = 270, and 0 to 450 clockwise is 450 - 360 = 90. A difference of
// exactly 360 stays a full circle and does not collapse to 0.
TEST_F(GdiplusPathTest, ArcSweepsBySenseOfRotation) {
  const struct {
    double start, end;
    bool clockwise;
    double sweep;
  } cases[] = {{0, -90, true, 270}, {0, -90, false, -90}, {0, 90, true, 90},   {0, 90, false, -270},
               {0, 360, true, 360}, {0, 450, true, 90},   {0, -360, false, -360}};
  for (const auto& c : cases)
    EXPECT_EQ(GdiplusGraphicsPath::arcSweep(c.start, c.end, c.clockwise), c.sweep)
        << c.start << " to " << c.end << (c.clockwise ? " clockwise" : "");
  // A quarter arc clockwise from 0 to 90 in the circle (0, 0)-(20, 20) ends at the bottom.
  path->addArc(CRect(0, 0, 20, 20), 0, 90, true);
  const CPoint end = path->getCurrentPosition();
  EXPECT_NEAR(end.x, 10, 1e-3);
  EXPECT_NEAR(end.y, 20, 1e-3);
  const CRect box = path->getBoundingBox();
  // The box fits the quarter arc, from (10, 10) to (20, 20), and not the whole circle, whose left
  // edge would be 0. Small tolerances cover the rounding of the curve.
  EXPECT_NEAR(box.left, 10, 1e-3);
  EXPECT_NEAR(box.bottom, 20, 1e-3);
}

TEST_F(GdiplusPathTest, ElementsOfEveryKind) {
  path->addEllipse(CRect(0, 0, 10, 10));
  path->addRect(CRect(20, 0, 30, 5));
  // Starts a new figure, so the curve begins at (0, 20) and is not joined to the rectangle before
  // it.
  path->beginSubpath(CPoint(0, 20));
  path->addBezierCurve(CPoint(0, 30), CPoint(10, 30), CPoint(10, 20));
  EXPECT_EQ(path->getCurrentPosition(), CPoint(10, 20));
  const CRect box = path->getBoundingBox();
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.right, 30);
  // The curve reaches y = 27.5; bounds may include its control points at y = 30.
  EXPECT_GE(box.bottom, 27.5);
  EXPECT_LE(box.bottom, 30);
  EXPECT_TRUE(path->hitTest(CPoint(5, 5)));
  EXPECT_TRUE(path->hitTest(CPoint(25, 2)));
  // Lies in the gap between the ellipse, which ends at x = 10, and the rectangle, which starts at
  // 20.
  EXPECT_FALSE(path->hitTest(CPoint(15, 2)));
}

// Exact outlines depend on the installed font, so the limits are loose: at size 20 the two letters
// must be taller than 10 and lower than 25.
TEST_F(GdiplusPathTest, TextPathOutlinesTheText) {
  const CPoint size(4, 4);
  auto bitmap = owned(new GdiplusBitmap(size));
  auto context = owned(new GdiplusDrawContext(bitmap.get()));
  auto font = owned(new CFontDesc("Arial", 20));
  SharedPointer<CGraphicsPath> text = owned(context->createTextPath(font, "Hi"));
  ASSERT_NE(text, nullptr);
  const CRect box = text->getBoundingBox();
  EXPECT_GT(box.getWidth(), 5);
  EXPECT_GT(box.getHeight(), 10);
  EXPECT_LT(box.getHeight(), 25);
  // The outline is no element: the first change drops it.
  text->addRect(CRect(0, 0, 1, 1));
  // Had the outline been kept, the box would still be as large as the letters.
  EXPECT_EQ(text->getBoundingBox(), CRect(0, 0, 1, 1));
  // Without a font there is nothing to outline, and the result is null instead of an empty path.
  EXPECT_EQ(context->createTextPath(nullptr, "Hi"), nullptr);
}

TEST_F(GdiplusPathTest, GradientsKeepTheirStopsInOrder) {
  const CColor red(255, 0, 0, 255);
  const CColor blue(0, 0, 255, 255);
  const CColor green(0, 255, 0, 255);
  SharedPointer<CGradient> gradient = owned(path->createGradient(0, 1, red, blue));
  ASSERT_NE(gradient, nullptr);
  ASSERT_EQ(gradient->getColorStops().size(), 2u);
  // Shares offset 0 with the red stop. Three stops afterwards show that an equal offset adds an
  // entry and does not replace one.
  gradient->addColorStop(CGradient::ColorStop(0, green));
  const CGradient::ColorStopMap& stops = gradient->getColorStops();
  ASSERT_EQ(stops.size(), 3u);
  // Equal offsets stay in the order they were added.
  auto stop = stops.begin();
  EXPECT_EQ(stop->second, red);
  EXPECT_EQ((++stop)->second, green);
  EXPECT_EQ((++stop)->second, blue);
}

}  // namespace
}  // namespace QPNGUI
