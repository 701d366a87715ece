/*
 * Checks the arithmetic of rectangles, 2D transforms and colour conversion against results worked
 * out by hand. The rectangle and transform tests compare whole objects, while the hue conversions
 * run from one table of inputs and expected bytes through a parameterized fixture. The later
 * colour tests go the other way, from bytes to hue, and feed the result back through the setter.
 * No state is shared between tests, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qpngui/lib/ccolor.h"
#include "qpngui/lib/cgraphicstransform.h"
#include "qpngui/lib/crect.h"

using namespace QPNGUI;

namespace {

TEST(CRect, EdgesBoundAndOverlap) {
  CRect r(0, 0, 10, 20);
  EXPECT_TRUE(r.pointInside({0, 0}));
  EXPECT_FALSE(r.pointInside({10, 5}));  // right edge is outside
  EXPECT_FALSE(r.pointInside({5, 20}));  // bottom edge is outside
  EXPECT_TRUE(r.rectOverlap(CRect(10, 0, 20, 20)));  // sharing an edge overlaps
  EXPECT_FALSE(r.rectOverlap(CRect(10.5, 0, 20, 20)));

  // With no common area the left edge is max(0, 20) = 20 and the right edge min(10, 30) = 10,
  // which is raised to the left edge. The result is empty but never has a negative width.
  CRect disjointRight = CRect(0, 0, 10, 10).bound(CRect(20, 0, 30, 10));
  EXPECT_EQ(disjointRight, CRect(20, 0, 20, 10));
  EXPECT_TRUE(disjointRight.isEmpty());
  CRect disjointBelow = CRect(0, 0, 10, 10).bound(CRect(0, 15, 10, 30));
  EXPECT_EQ(disjointBelow, CRect(0, 15, 10, 15));
  EXPECT_EQ(CRect(0, 0, 10, 10).bound(CRect(5, -5, 15, 5)), CRect(5, 0, 10, 5));

  // A positive amount moves both opposite edges outwards and a negative one inwards: x gives 5 - 2
  // and 10 + 2, y gives 5 + 1 and 10 - 1.
  EXPECT_EQ(CRect(5, 5, 10, 10).extend(2, -1), CRect(3, 6, 12, 9));
  EXPECT_EQ(CRect(5, 5, 10, 10).offset(1, 2), CRect(6, 7, 11, 12));
  EXPECT_TRUE(CRect().isEmpty());
}

TEST(CGraphicsTransform, InverseGoldenAndSingular) {
  CGraphicsTransform t(2, 0, 0, 4, 10, 20);
  // Undoing x' = 2x + 10 gives x = 0.5x' - 5, and y' = 4y + 20 gives y = 0.25y' - 5.
  EXPECT_EQ(t.inverse(), CGraphicsTransform(0.5, 0, 0, 0.25, -5, -5));
  EXPECT_TRUE(CGraphicsTransform().scale(0, 1).inverse().isIdentity());
  // The determinant is 1 * 4 - 2 * 2 = 0, so no inverse exists and the identity is returned
  // instead of a division by zero.
  EXPECT_TRUE(CGraphicsTransform(1, 2, 2, 4, 3, 3).inverse().isIdentity());

  CGraphicsTransform shear(1, 2, 3, 5, 7, -11);
  CPoint p(3, -4);
  shear.transform(p);
  shear.inverse().transform(p);
  EXPECT_DOUBLE_EQ(p.x, 3);
  EXPECT_DOUBLE_EQ(p.y, -4);
}

TEST(CGraphicsTransform, TranslateScaleAndCompositionApplyAfterTheMapping) {
  EXPECT_EQ(CGraphicsTransform().translate(3, 4), CGraphicsTransform(1, 0, 0, 1, 3, 4));
  // Shift then scale: the scale applies to the shift too.
  CGraphicsTransform t = CGraphicsTransform().translate(3, 4).scale(2, 10);
  CPoint p(1, 1);
  // (1 + 3) * 2 = 8 and (1 + 4) * 10 = 50. Scaling first would give (5, 14).
  EXPECT_EQ(t.transform(p), CPoint(8, 50));

  CGraphicsTransform a(2, 0, 0, 2, 0, 0), b(1, 0, 0, 1, 5, 0);
  CPoint q(1, 1);
  EXPECT_EQ((a * b).transform(q), CPoint(12, 2));  // first b, then a

  CRect r(0, 0, 10, 10);
  CGraphicsTransform(-1, 0, 0, 1, 0, 0).transform(r);
  EXPECT_EQ(r, CRect(0, 0, -10, 10));  // corners are not reordered
}

struct HueCase {
  const char* model;
  double h, s, x;
  CColor expected;
};

class ColorConversions : public testing::TestWithParam<HueCase> {};

TEST_P(ColorConversions, GiveTheDocumentedBytesAndKeepAlpha) {
  const HueCase& c = GetParam();
  CColor color(9, 9, 9, 77);
  // Only the first letter selects the model; anything but 'v' goes to HSL, where x is the
  // lightness instead of the value.
  if (c.model[0] == 'v')
    color.setHSV(c.h, c.s, c.x);
  else
    color.setHSL(c.h, c.s, c.x);
  // The channels are compared one by one because the expected colour does not carry the alpha of
  // 77 that must survive.
  EXPECT_EQ(color.red, c.expected.red);
  EXPECT_EQ(color.green, c.expected.green);
  EXPECT_EQ(color.blue, c.expected.blue);
  EXPECT_EQ(color.alpha, 77);
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Rounding depends on the path: an HSV grey of 0.5 gives 127, but the same 127.5 gives 128 in a
// coloured HSV case and in HSL. An infinite hue is black in HSV and red in HSL. An HSL saturation
// of -3 gives cyan, where clamping the saturation to 0 first would give grey.
INSTANTIATE_TEST_SUITE_P(
    Table, ColorConversions,
    testing::Values(
        HueCase{"v", 210, 1, 1, {0, 128, 255}}, HueCase{"v", 0, 0, 0.5, {127, 127, 127}},
        HueCase{"v", 0, 1, 0.5, {128, 0, 0}}, HueCase{"v", 123, 0.7, 0, {0, 0, 0}},
        HueCase{"v", 360, 1, 1, {255, 0, 0}}, HueCase{"v", 720, 1, 1, {255, 0, 0}},
        HueCase{"v", -120, 1, 1, {0, 0, 255}}, HueCase{"v", 60, 2, 3, {255, 255, 0}},
        HueCase{"v", 300, 0.5, 1, {255, 128, 255}}, HueCase{"v", 3.6e20, 1, 1, {255, 0, 0}},
        HueCase{"v", kInf, 1, 1, {0, 0, 0}}, HueCase{"v", -kInf, 1, 1, {0, 0, 0}},
        HueCase{"v", kNaN, 1, 1, {0, 0, 0}}, HueCase{"v", 10, 1, kNaN, {0, 0, 0}},
        HueCase{"l", 120, 1, 0.25, {0, 128, 0}}, HueCase{"l", 240, 1, 0.5, {0, 0, 255}},
        HueCase{"l", 0, 0, 0.5, {128, 128, 128}}, HueCase{"l", 360, 1, 0.5, {255, 0, 0}},
        HueCase{"l", 330, 1, 0.5, {255, 0, 128}},
        // Out-of-range saturation, lightness and hue clamp to the byte range.
        HueCase{"l", 0, 1, 2, {255, 255, 255}}, HueCase{"l", 0, 5, 0.5, {255, 0, 0}},
        HueCase{"l", 0, -3, 0.5, {0, 255, 255}}, HueCase{"l", kInf, 1, 0.5, {255, 0, 0}},
        HueCase{"l", 0, kNaN, 0.5, {0, 0, 0}}));

TEST(CColor, GetHSVRoundTripsAndHandlesGreys) {
  double h, s, v;
  CColor(0, 0, 0).getHSV(h, s, v);
  EXPECT_EQ(h + s + v, 0);
  CColor(100, 100, 100).getHSV(h, s, v);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(s, 0);
  EXPECT_DOUBLE_EQ(v, 100 / 255.);
  // 240 - 60 * 128 / 255 = 209.88; it misses 210 because 128 is not exactly half of 255.
  CColor(0, 128, 255).getHSV(h, s, v);
  EXPECT_NEAR(h, 209.88, 0.01);
  for (CColor c : {CColor(12, 200, 90), CColor(255, 0, 128), CColor(3, 4, 250), CColor(255, 255, 0)}) {
    c.getHSV(h, s, v);
    CColor back(0, 0, 0, c.alpha);
    back.setHSV(h, s, v);
    EXPECT_EQ(back, c);
  }
  CColor(255, 0, 255).getHSV(h, s, v);  // red and blue tie: red wins
  EXPECT_DOUBLE_EQ(h, 300);
}

TEST(CColor, LightnessByteAndConstants) {
  // 254 fits halving the largest and smallest channel separately, 127 + 127; halving their sum
  // would give 255.
  EXPECT_EQ(CColor(255, 255, 255).getLightnessByte(), 254);
  EXPECT_EQ(CColor(255, 0, 0).getLightnessByte(), 127);
  EXPECT_EQ(kColorTransparent, CColor(255, 255, 255, 0));
  EXPECT_EQ(kColorGrey, CColor(127, 127, 127, 255));
  EXPECT_NE(kColorTransparent, kColorWhite);
}

}  // namespace

namespace {

// At 1e300 neighbouring doubles lie much further apart than 360, so taking off 360 repeatedly
// would never change the hue. fmod is exact, but keeps the sign of its first argument, hence the
// added 360 for the negative hue.
TEST(CColor, HugeHueEndsAsItsRemainder) {
  CColor huge, reduced;
  huge.setHSV(1e300, 0.8, 0.9);
  reduced.setHSV(std::fmod(1e300, 360.), 0.8, 0.9);
  EXPECT_EQ(huge, reduced);
  huge.setHSL(-1e300, 0.8, 0.4);
  reduced.setHSL(std::fmod(-1e300, 360.) + 360., 0.8, 0.4);
  EXPECT_EQ(huge, reduced);
}

}  // namespace
