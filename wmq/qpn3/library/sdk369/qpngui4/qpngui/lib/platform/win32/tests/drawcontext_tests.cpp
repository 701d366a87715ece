// The GDI+ drawing context on a bitmap, read back through the bitmap's pixel access.
// Drawing is aliased (the context's default), so every pixel is either hit or not.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "pixels.h"
#include "qpngui/lib/cbitmap.h"
#include "qpngui/lib/cgradient.h"
#include "qpngui/lib/cgraphicspath.h"
#include "qpngui/lib/qpnguidebug.h"
#include "qpngui/lib/platform/win32/gdiplusdrawcontext.h"
#include "qpngui/lib/platform/win32/gdiplusglobals.h"

namespace QPNGUI {
namespace {

// Both colours are opaque, so at global alpha 1 they reach GDI+ as 0xFFFF0000 and 0xFF0000FF. The
// tests that read brushes and pens back compare with these numbers.
const CColor kRed(255, 0, 0, 255);
const CColor kBlue(0, 0, 255, 255);

// Each test starts with an empty 40 x 40 bitmap and a context that fills and strokes in red. A
// test draws, calls finish() to end the drawing and get the pixels, and then checks them. Tests
// that need several pictures call SetUp() again, because finish() leaves no context to draw with.
class GdiplusDrawContextTest : public testing::Test {
protected:
  void SetUp() override {
    const CPoint size(40, 40);
    bitmap = owned(new GdiplusBitmap(size));
    context = owned(new GdiplusDrawContext(bitmap.get()));
    // When gtest itself runs SetUp, a failure here skips the test body. When a test calls SetUp()
    // directly, the assertion only leaves SetUp, and the body goes on.
    ASSERT_NE(context->getGraphics(), nullptr);
    context->setFillColor(kRed);
    context->setFrameColor(kRed);
  }

  // Ends drawing (the context goes) and reads the picture.
  test::Pixels finish() {
    // The context has to let go of the bitmap before its pixels are read. From here on the member
    // is null, so any further drawing in the same test needs a new SetUp().
    context = nullptr;
    return test::readPixels(*bitmap);
  }

  // Pixels that are set, listed against the expectation.
  static void expectSetExactly(const test::Pixels& pixels, const std::function<bool(int, int)>& expected) {
    // An assertion that fails here returns from this helper only, and the calling test carries on.
    // Both directions count as wrong: a pixel set outside the expected shape and a pixel missing
    // inside it.
    ASSERT_EQ(pixels.width, 40);
    int wrong = 0;
    for (int y = 0; y < pixels.height; ++y) {
      for (int x = 0; x < pixels.width; ++x) {
        // The counter moves only for a mismatch, since && evaluates it last. With 100 wrong pixels
        // the first ten are listed by place and the rest are just counted.
        if (pixels.isSet(x, y) != expected(x, y) && ++wrong <= 10)
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << (pixels.isSet(x, y) ? "set" : "not set");
      }
    }
    // Gives the total, which the listing above cuts off at ten.
    EXPECT_EQ(wrong, 0);
  }

  // Any pixel within one of (x, y) set.
  static bool hitNear(const test::Pixels& pixels, int x, int y) {
    // Aliased curves may land one pixel beside the computed point, so the 3 x 3 block around it is
    // searched. The callers pass 2 to 38, which keeps the neighbours within 1 to 39 and so inside
    // the 40 pixel picture.
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (pixels.isSet(x + dx, y + dy))
          return true;
    return false;
  }

  // Declared first so that it is destroyed last: the bitmap and the context below hold GDI+
  // objects, which must be deleted while GDI+ is still running.
  GDIPlusScope gdiplus;
  SharedPointer<GdiplusBitmap> bitmap;
  // Stands after the bitmap so that it is destroyed before it, as the context was made from the
  // bitmap's plain pointer.
  SharedPointer<GdiplusDrawContext> context;
};

// Both ends count, so a rectangle from 10 to 20, whose right and bottom edges are exclusive, is
// written as 10 to 19.
bool inside(int v, int low, int high) { return v >= low && v <= high; }

// The second rectangle has its corners swapped and must give the same 100 pixels as the first, so
// the context has to put the edges in order before it fills.
TEST_F(GdiplusDrawContextTest, FilledRectangleCoversExactlyItsPixels) {
  for (const CRect& rect : {CRect(10, 10, 20, 20), CRect(20, 20, 10, 10)}) {
    // finish() took the context away in the previous pass, and the new bitmap keeps the first
    // picture from hiding gaps in the second.
    SetUp();
    context->drawRect(rect, kDrawFilled);
    expectSetExactly(finish(), [](int x, int y) { return inside(x, 10, 19) && inside(y, 10, 19); });
  }
}

// A one pixel frame stays within the pixels that the fill would cover: 36 pixels on columns and
// rows 10 and 19, with nothing on 20. Swapped corners must not shift it.
TEST_F(GdiplusDrawContextTest, StrokedRectangleIsItsBorderInsideTheRectangle) {
  for (const CRect& rect : {CRect(10, 10, 20, 20), CRect(20, 20, 10, 10)}) {
    SetUp();
    context->drawRect(rect, kDrawStroked);
    expectSetExactly(finish(), [](int x, int y) {
      return inside(x, 10, 19) && inside(y, 10, 19) && (x == 10 || x == 19 || y == 10 || y == 19);
    });
  }
}

// The line from x = 0 to x = 10 has to set columns 0 to 9 and leave all other rows alone.
TEST_F(GdiplusDrawContextTest, HorizontalLineLiesOnItsRow) {
  context->drawLine({CPoint(0, 0), CPoint(10, 0)});
  const test::Pixels pixels = finish();
  for (int x = 0; x < 10; ++x)
    EXPECT_TRUE(pixels.isSet(x, 0)) << x;
  for (int y = 1; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      EXPECT_FALSE(pixels.isSet(x, y)) << x << ", " << y;
  // Columns 10 and 11 are left unchecked, because the treatment of a line's end may add a pixel
  // there.
  for (int x = 12; x < 40; ++x)
    EXPECT_FALSE(pixels.isSet(x, 0)) << x;
}

// drawPoint brings its own colour and must draw one pixel wide whatever the line width is. The
// width of 3 set first would show as extra pixels if it were used, and as a changed getter if it
// were not put back.
TEST_F(GdiplusDrawContextTest, PointSetsOnePixelAndKeepsTheState) {
  context->setLineWidth(3);
  context->drawPoint(CPoint(5, 7), kBlue);
  EXPECT_EQ(context->getFrameColor(), kRed);
  EXPECT_EQ(context->getLineWidth(), 3);
  // Whatever drawPoint may save for its own use has to be restored by the time it returns; a
  // leftover entry would unbalance the caller's later restore.
  EXPECT_EQ(context->getSavedStateCount(), 0u);
  const test::Pixels pixels = finish();
  EXPECT_EQ(pixels.at(5, 7), kBlue);
  // The line's end pixel may be drawn too, depending on how the rasteriser treats ends.
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      // Only (5, 7) and its right neighbour (6, 7) are exempt, so a point drawn three pixels wide
      // would fail in rows 6 and 8.
      if (!(y == 7 && (x == 5 || x == 6))) {
        EXPECT_FALSE(pixels.isSet(x, y)) << x << ", " << y;
      }
    }
  }
}

TEST_F(GdiplusDrawContextTest, ClipAndTransformApplyToEveryPrimitive) {
  // Clipping at 15 leaves columns and rows 10 to 14 of the next rectangle. The clip is taken off
  // again afterwards, since the transformed rectangle lies wholly outside it.
  context->setClipRect(CRect(0, 0, 15, 15));
  context->drawRect(CRect(10, 10, 20, 20), kDrawFilled);
  context->resetClipRect();
  {
    // Scale 2, then move by (20, 0): the rectangle (0, 15)-(5, 18) lands on (20, 30)-(30, 36).
    CDrawContext::Transform transform(*context, CGraphicsTransform(2, 0, 0, 2, 20, 0));
    // The transform holds for the life of the scoped object, so the closing brace is what puts the
    // old one back.
    context->drawRect(CRect(0, 15, 5, 18), kDrawFilled);
  }
  // Nothing of the world transform stays behind.
  context->drawRect(CRect(0, 38, 1, 39), kDrawFilled);
  // Three areas are expected: 25 clipped pixels, 10 x 6 transformed ones and the single pixel (0,
  // 38). Had the transform stayed, that last one would have gone to (20, 76), off the picture.
  expectSetExactly(finish(), [](int x, int y) {
    return (inside(x, 10, 14) && inside(y, 10, 14)) || (inside(x, 20, 29) && inside(y, 30, 35)) ||
           (x == 0 && y == 38);
  });
}

// Slanted and curved edges depend on the rasteriser, so this test probes points well inside or
// outside the shapes and does not compare the whole picture.
TEST_F(GdiplusDrawContextTest, PolygonsAndEllipses) {
  // A filled right triangle and a stroked square as polygons; a filled ellipse.
  context->drawPolygon({CPoint(0, 0), CPoint(8, 0), CPoint(0, 8)}, kDrawFilled);
  // Each loop adds one side without its last corner, which the next loop starts with. That gives
  // 40 points without repeats, and the polygon itself closes the gap from (20, 1) back to (20, 0).
  std::vector<CPoint> square;
  // More points than fit on the stack: the square's edges in one-pixel steps.
  for (int i = 0; i < 10; ++i)
    square.emplace_back(20 + i, 0);
  for (int i = 0; i < 10; ++i)
    square.emplace_back(30, i);
  for (int i = 0; i < 10; ++i)
    square.emplace_back(30 - i, 10);
  for (int i = 0; i < 10; ++i)
    square.emplace_back(20, 10 - i);
  context->drawPolygon(square, kDrawStroked);
  // The corners are given in reverse order; the ellipse still has to span (10, 10) to (30, 30).
  context->drawEllipse(CRect(30, 30, 10, 10), kDrawFilled);
  // An empty point list is allowed and must simply draw nothing.
  context->drawPolygon({}, kDrawFilled);
  const test::Pixels pixels = finish();
  EXPECT_TRUE(pixels.isSet(1, 1));
  // The slanted side runs along x + y = 8, and 7 + 7 = 14 lies far beyond it.
  EXPECT_FALSE(pixels.isSet(7, 7));
  EXPECT_TRUE(pixels.isSet(20, 0));
  EXPECT_TRUE(pixels.isSet(30, 10));
  // The middle of the square stays clear because it was stroked and not filled.
  EXPECT_FALSE(pixels.isSet(25, 5));
  EXPECT_TRUE(pixels.isSet(20, 20));  // centre of the ellipse from (10, 10) to (30, 30)
  // This point is inside the bounding rectangle but 9 away from the centre in both directions,
  // about 12.7 in all, while the radius is 10. It would be set if a rectangle were filled.
  EXPECT_FALSE(pixels.isSet(11, 11));
}

// The sweep is end minus start, with 360 added when that is negative: 10 - 350 = -340 becomes 20,
// and 0 - 90 becomes 270. Equal angles give 0, not a full circle.
TEST_F(GdiplusDrawContextTest, ArcSweepGoesOnThroughZeroWhenStartIsGreater) {
  const struct {
    double start, end, sweep;
  } sweeps[] = {{350, 10, 20}, {10, 350, 340}, {0, 90, 90}, {90, 0, 270}, {45, 45, 0}};
  for (const auto& s : sweeps)
    EXPECT_EQ(GdiplusDrawContext::arcSweep(s.start, s.end), s.sweep) << s.start << " to " << s.end;

  // A circle of radius 18 about (20, 20): 0 degrees at (38, 20), 180 at (2, 20).
  context->drawArc(CRect(2, 2, 38, 38), 350, 10, kDrawStroked);
  test::Pixels pixels = finish();
  // The short arc crosses 0 degrees, at the right. Angles grow clockwise because y points down, so
  // (20, 38) is 90 degrees and lies outside this arc, as does (2, 20).
  EXPECT_TRUE(hitNear(pixels, 38, 20));
  EXPECT_FALSE(hitNear(pixels, 2, 20));
  EXPECT_FALSE(hitNear(pixels, 20, 38));

  // The long arc needs an empty picture, or the short one would fill its gap.
  SetUp();
  context->drawArc(CRect(2, 2, 38, 38), 10, 350, kDrawStroked);
  pixels = finish();
  // The gap is 20 degrees wide. Its ends lie 18 x sin 10, about 3 pixels, above and below (38,
  // 20), so the one pixel margin of hitNear does not touch them.
  EXPECT_FALSE(hitNear(pixels, 38, 20));
  EXPECT_TRUE(hitNear(pixels, 2, 20));
  EXPECT_TRUE(hitNear(pixels, 20, 38));
}

TEST_F(GdiplusDrawContextTest, BitmapIsCopiedUnscaledFromTheOffset) {
  const CPoint size(40, 10);
  // The last column gets 5 x 39 = 195, so the red values stay within a byte and no two columns
  // share one.
  auto source = owned(new GdiplusBitmap(size));
  // Column x has red 5 x, so each column tells where it came from.
  test::writePixels(*source, [](int x, int) { return CColor(static_cast<uint8_t>(5 * x), 0, 0, 255); });
  CBitmap image(source.get());
  // The offset picks the first source column: source columns 5 to 24 land on 0 to 19, so
  // destination column 0 shows red 25. Scaling would squeeze all 40 columns into the 20 and give
  // other values.
  context->drawBitmap(&image, CRect(0, 0, 20, 10), CPoint(5, 0));
  const test::Pixels pixels = finish();
  for (int x = 0; x < 20; ++x)
    EXPECT_EQ(pixels.at(x, 4), CColor(static_cast<uint8_t>(5 * (x + 5)), 0, 0, 255)) << x;
  // The source still has columns to the right of the part that was copied, so a clear column 20
  // shows that the destination rectangle limits the copy.
  EXPECT_FALSE(pixels.isSet(20, 4));
  EXPECT_FALSE(pixels.isSet(0, 10));
}

TEST_F(GdiplusDrawContextTest, BitmapAlphaAndGlobalAlphaMultiply) {
  const CPoint size(4, 4);
  auto source = owned(new GdiplusBitmap(size));
  test::writePixels(*source, [](int, int) { return CColor(0, 0, 255, 255); });
  CBitmap image(source.get());
  const struct {
    float alpha, globalAlpha;
    // The product is cut, not rounded: 255 x 0.5 x 0.5 = 63.75 becomes 63.
    int expectedAlpha;  // 255 x alpha x global alpha
  } cases[] = {{1, 1, 255}, {0.5f, 1, 127}, {1, 0.5f, 127}, {0, 1, 0}, {1, 0, 0}, {0.5f, 0.5f, 63}};
  for (const auto& c : cases) {
    // Each case blends onto an empty picture; on top of an earlier one the alphas would add up.
    SetUp();
    context->setGlobalAlpha(c.globalAlpha);
    context->drawBitmap(&image, CRect(0, 0, 4, 4), CPoint(), c.alpha);
    const int alpha = finish().at(1, 1).alpha;
    // Blending may round differently from the product above, so one step either way is accepted.
    EXPECT_NEAR(alpha, c.expectedAlpha, 1) << c.alpha << " x " << c.globalAlpha;
  }
}

TEST_F(GdiplusDrawContextTest, GlobalAlphaHalvesOpaqueColours) {
  context->setGlobalAlpha(0.5f);
  context->drawRect(CRect(0, 0, 10, 10), kDrawFilled);
  // Were this call to erase the area, the alpha checked below would be 0.
  context->clearRect(CRect(0, 0, 40, 40));  // leaves the pixels as they are
  const test::Pixels pixels = finish();
  // 255 x 0.5 = 127.5, cut to 127.
  EXPECT_EQ(pixels.at(5, 5).alpha, 127);
  // The red is read back at full strength: the global alpha goes into the alpha byte alone and
  // does not darken the colour.
  EXPECT_EQ(pixels.at(5, 5).red, 255);
}

// toARGB is static and pure arithmetic, so no GDI+ scope is needed. The result has alpha in the
// top byte, then red, green and blue, and only alpha changes. Not-a-number counts as 0 and
// infinity as 255, which keeps the conversion to a byte defined.
TEST(GdiplusColour, AlphaTimesGlobalAlphaIsCutAndHeldInAByte) {
  const struct {
    CColor color;
    float globalAlpha;
    ARGB expected;
  } cases[] = {
      {CColor(1, 2, 3, 255), 1.f, 0xFF010203u},
      {CColor(0x12, 0x34, 0x56, 255), 0.5f, 0x7F123456u},  // 127.5 -> 127
      {CColor(0, 0, 0, 100), 0.5f, 0x32000000u},           // 50
      {CColor(0, 0, 0, 255), 2.f, 0xFF000000u},            // 510 held at 255
      {CColor(9, 9, 9, 200), -1.f, 0x00090909u},           // negative held at 0
      {CColor(9, 9, 9, 200), std::numeric_limits<float>::quiet_NaN(), 0x00090909u},
      {CColor(0, 0, 0, 255), std::numeric_limits<float>::infinity(), 0xFF000000u},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GdiplusDrawContext::toARGB(c.color, c.globalAlpha), c.expected) << c.globalAlpha;
}

// Reads the colour from the GDI+ brush itself, not the value the context remembers. Comparing the
// two views is how the tests below see whether a setter reached GDI+.
ARGB fillColour(GdiplusDrawContext& context) {
  ARGB colour = 0;
  GdipGetSolidFillColor(context.getBrush(), &colour);
  return colour;
}

// The frame colour lives in the pen, so this is the counterpart of fillColour for strokes.
ARGB penColour(GdiplusDrawContext& context) {
  ARGB colour = 0;
  GdipGetPenColor(context.getPen(), &colour);
  return colour;
}

// The context is expected to skip the GDI+ call when the new value equals the one it remembers.
// Each step plants a foreign value directly in a GDI+ object: it survives an equal set and is
// overwritten by a different one.
TEST_F(GdiplusDrawContextTest, SettersCompareFirst) {
  // A brush changed behind the context's back shows whether a setter touched it.
  GdipSetSolidFillColor(context->getBrush(), 0x11223344u);
  context->setFillColor(kRed);
  EXPECT_EQ(fillColour(*context), 0x11223344u);
  context->setFillColor(kBlue);
  EXPECT_EQ(fillColour(*context), 0xFF0000FFu);

  GdipSetPenColor(context->getPen(), 0x11223344u);
  context->setFrameColor(kRed);
  EXPECT_EQ(penColour(*context), 0x11223344u);

  GdipSetPenWidth(context->getPen(), 7.f);
  // A width of 1 is what the context already has, so the planted 7 must remain in the pen.
  context->setLineWidth(1);
  REAL width = 0;
  GdipGetPenWidth(context->getPen(), &width);
  EXPECT_EQ(width, 7.f);

  // The flag bits do not count as a change of mode.
  SmoothingMode smoothing{};
  // A real change from the aliased default comes first, so that the next call can ask for the same
  // mode with only a flag added.
  context->setDrawMode(CDrawMode(CDrawMode::kAntiAliasing));
  GdipGetSmoothingMode(context->getGraphics(), &smoothing);
  EXPECT_EQ(smoothing, SmoothingModeAntiAlias);
  GdipSetSmoothingMode(context->getGraphics(), SmoothingModeHighSpeed);
  // Only the flag is new here and the mode part is still anti-aliasing, so the planted high speed
  // setting stays.
  context->setDrawMode(CDrawMode(CDrawMode::kAntiAliasing | CDrawMode::kNonIntegralMode));
  GdipGetSmoothingMode(context->getGraphics(), &smoothing);
  EXPECT_EQ(smoothing, SmoothingModeHighSpeed);
  // The flag is unchanged but the mode differs, which does reach GDI+.
  context->setDrawMode(CDrawMode(CDrawMode::kAliasing | CDrawMode::kNonIntegralMode));
  GdipGetSmoothingMode(context->getGraphics(), &smoothing);
  EXPECT_EQ(smoothing, SmoothingModeNone);
}

// The global alpha is multiplied into the colours held by GDI+. A restore that changes it must
// therefore write pen, fill and font colours again, even those whose own value did not change
// since the save.
TEST_F(GdiplusDrawContextTest, RestoreAfterAGlobalAlphaChangeSetsAllColours) {
  context->setFontColor(kBlue);
  context->saveGlobalState();
  context->setGlobalAlpha(0.5f);
  EXPECT_EQ(penColour(*context), 0x7FFF0000u);
  // The font colour was not touched after the save, so the planted value can only disappear if the
  // restore writes every colour.
  GdipSetSolidFillColor(context->getFontBrush(), 0x11223344u);
  context->restoreGlobalState();
  EXPECT_EQ(penColour(*context), 0xFFFF0000u);
  EXPECT_EQ(fillColour(*context), 0xFFFF0000u);
  ARGB font = 0;
  GdipGetSolidFillColor(context->getFontBrush(), &font);
  EXPECT_EQ(font, 0xFF0000FFu);

  // Without an alpha change only the changed colours and pen settings are set again.
  context->saveGlobalState();
  context->setFillColor(kBlue);
  context->setLineWidth(4);
  context->setLineStyle(CLineStyle(CLineStyle::kLineCapRound, CLineStyle::kLineJoinBevel, 1, {2, 3}));
  // The frame colour is the same before and after this restore, so the planted pen colour has to
  // outlive it while width and dashes return to their saved values.
  GdipSetPenColor(context->getPen(), 0x11223344u);
  context->restoreGlobalState();
  EXPECT_EQ(fillColour(*context), 0xFFFF0000u);
  EXPECT_EQ(penColour(*context), 0x11223344u);
  REAL width = 0;
  GdipGetPenWidth(context->getPen(), &width);
  EXPECT_EQ(width, 1.f);
  DashStyle dash{};
  GdipGetPenDashStyle(context->getPen(), &dash);
  EXPECT_EQ(dash, DashStyleSolid);
}

TEST_F(GdiplusDrawContextTest, LineStyleBecomesThePens) {
  // Cap, join, dash phase 2 and the three dash lengths should all arrive in the pen. Both ends are
  // checked, since GDI+ keeps a start and an end cap separately.
  context->setLineStyle(CLineStyle(CLineStyle::kLineCapSquare, CLineStyle::kLineJoinRound, 2, {4, 1, 2}));
  GpLineCap start{}, end{};
  GdipGetPenStartCap(context->getPen(), &start);
  GdipGetPenEndCap(context->getPen(), &end);
  EXPECT_EQ(start, LineCapSquare);
  EXPECT_EQ(end, LineCapSquare);
  GpLineJoin join{};
  GdipGetPenLineJoin(context->getPen(), &join);
  EXPECT_EQ(join, LineJoinRound);
  REAL offset = 0;
  GdipGetPenDashOffset(context->getPen(), &offset);
  EXPECT_EQ(offset, 2.f);
  INT count = 0;
  GdipGetPenDashCount(context->getPen(), &count);
  // The count has to be 3 before the array is read, as GDI+ is asked for exactly that many values.
  ASSERT_EQ(count, 3);
  REAL dashes[3] = {};
  GdipGetPenDashArray(context->getPen(), dashes, 3);
  EXPECT_EQ(dashes[0], 4.f);
  EXPECT_EQ(dashes[1], 1.f);
  EXPECT_EQ(dashes[2], 2.f);
  // A style without dash lengths must turn dashing off again, not keep the earlier pattern.
  context->setLineStyle(CLineStyle(CLineStyle::kLineCapButt, CLineStyle::kLineJoinBevel));
  GdipGetPenStartCap(context->getPen(), &start);
  EXPECT_EQ(start, LineCapFlat);
  DashStyle dash{};
  GdipGetPenDashStyle(context->getPen(), &dash);
  EXPECT_EQ(dash, DashStyleSolid);
}

TEST_F(GdiplusDrawContextTest, PathsFillStrokeAndTakeATransform) {
  SharedPointer<CGraphicsPath> path = owned(context->createGraphicsPath());
  ASSERT_NE(path, nullptr);
  path->addRect(CRect(0, 0, 5, 5));
  context->drawGraphicsPath(path, CDrawContext::kPathFilled);
  // Moves by (30, 30), so the same 5 x 5 square is expected a second time on pixels 30 to 34. The
  // first copy shows that drawing without a transform uses the path as it stands.
  CGraphicsTransform moved(1, 0, 0, 1, 30, 30);
  context->drawGraphicsPath(path, CDrawContext::kPathFilled, &moved);
  expectSetExactly(finish(), [](int x, int y) {
    return (inside(x, 0, 4) && inside(y, 0, 4)) || (inside(x, 30, 34) && inside(y, 30, 34));
  });
}

// The debug sink collects what the fills print. The warning is expected once per call, not once
// per run, and the fills must still colour the path.
TEST_F(GdiplusDrawContextTest, GradientFillsPrintTheirWarningEveryTime) {
  std::vector<std::u16string> printed;
  // The sink refers to the local vector, so it has to be taken off before the test ends; that
  // happens right after the last fill.
  setDebugSink([&](const std::u16string& text) { printed.push_back(text); });
  SharedPointer<CGraphicsPath> path = owned(context->createGraphicsPath());
  path->addRect(CRect(0, 0, 40, 20));
  SharedPointer<CGradient> gradient = owned(path->createGradient(0, 1, kRed, kBlue));
  context->fillLinearGradient(path, *gradient, CPoint(0, 0), CPoint(40, 0));
  context->fillLinearGradient(path, *gradient, CPoint(0, 0), CPoint(40, 0));
  context->fillRadialGradient(path, *gradient, CPoint(20, 10), 10);
  // A gradient without stops has no colours to fill with, yet its call prints the warning too.
  SharedPointer<CGradient> none = owned(CGradient::create({}));
  context->fillRadialGradient(path, *none, CPoint(20, 10), 10);
  setDebugSink(nullptr);
  // The comparison is exact: the linear text ends without a line feed and the radial one has it.
  const std::u16string linear = u"WARNING: GdiplusDrawContext::fillLinearGradient is not working as expected ! FIXME";
  const std::u16string radial = u"WARNING: GdiplusDrawContext::fillRadialGradient is not working as expected ! FIXME\n";
  EXPECT_EQ(printed, (std::vector<std::u16string>{linear, linear, radial, radial}));
  const test::Pixels pixels = finish();
  // Points near both ends of the 40 wide path are coloured, while (20, 30) lies below its bottom
  // edge at 20 and stays clear.
  EXPECT_TRUE(pixels.isSet(2, 10));
  EXPECT_TRUE(pixels.isSet(38, 10));
  EXPECT_FALSE(pixels.isSet(20, 30));
}

// A bitmap without a picture gives a context without a GDI+ graphics, but pen and brushes exist
// all the same. Drawing calls must return without effect, and setters must keep both the
// remembered state and the brush up to date.
TEST(GdiplusDrawContextWithoutPicture, DrawsNothingAndKeepsItsState) {
  GDIPlusScope gdiplus;
  auto empty = owned(new GdiplusBitmap);
  auto context = owned(new GdiplusDrawContext(empty.get()));
  EXPECT_EQ(context->getGraphics(), nullptr);
  ASSERT_NE(context->getPen(), nullptr);
  context->drawRect(CRect(0, 0, 10, 10), kDrawFilled);
  context->drawLine({CPoint(0, 0), CPoint(5, 5)});
  context->setFillColor(kBlue);
  EXPECT_EQ(context->getFillColor(), kBlue);
  EXPECT_EQ(fillColour(*context), 0xFF0000FFu);
}

}  // namespace
}  // namespace QPNGUI

namespace QPNGUI {
namespace {

TEST(GdiplusDrawContextOnWindow, DrawsThroughTheWindow) {
  GDIPlusScope gdiplus;
  // STATIC is a class that Windows provides, so nothing has to be registered. The popup is created
  // without WS_VISIBLE and stays hidden.
  HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 50, 40, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  {
    // With no device context passed in, the context has to get its graphics from the window. The
    // surrounding block releases it before the window is destroyed.
    auto context = owned(GdiplusDrawContext::createDrawContext(window, nullptr, CRect(0, 0, 50, 40)));
    EXPECT_EQ(context->getWindow(), window);
    EXPECT_NE(context->getGraphics(), nullptr);
    EXPECT_EQ(context->getSurfaceRect(), CRect(0, 0, 50, 40));
    EXPECT_EQ(context->getBitmap(), nullptr);
    // Nothing is read back, as a hidden window keeps no picture; the call only has to run.
    context->drawRect(CRect(1, 1, 10, 10), kDrawFilledAndStroked);
  }
  DestroyWindow(window);
}

}  // namespace
}  // namespace QPNGUI
