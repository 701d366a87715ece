/*
 * Exercises bitmaps and pixel accessors on the headless platform, with no window or screen. A
 * HeadlessPlatform is built first in each test, before any bitmap, and lives until the test ends.
 * Bitmaps come either from the platform, through a size and a scale factor, or from a FakeBitmap
 * whose row length, byte order and fill the test picks, so that stored bytes can be compared
 * directly. Drawing is judged by the call strings a headless context records, and refusals by the
 * strings an assertion handler collects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fake_bitmap.h"
#include "qpngui/lib/cbitmap.h"
#include "qpngui/lib/platform/headless/headlessdrawcontext.h"
#include "qpngui/lib/platform/headless/headlessplatform.h"
#include "qpngui/lib/qpnguidebug.h"
#include "xh/art/art.h"

using namespace QPNGUI;
using QPNGUI::test::FakeBitmap;

namespace {

// Collects assertion reports as "file:line:description" for as long as it lives. The handler
// captures this object's address, so the object must stay where it was built until its destructor
// clears the handler. A null description is stored as empty text, because building a std::string
// from null is undefined.
struct Assertions {
  Assertions() {
    setAssertionHandler([this](const char* file, const char* line, const char* desc) {
      seen.push_back(std::string(file) + ":" + line + ":" + (desc ? desc : ""));
    });
  }
  ~Assertions() { setAssertionHandler(nullptr); }
  std::vector<std::string> seen;
};

// Width and height are pixels here, not points: 20 x 20 at scale 2 covers 10 x 10 points. The
// scale is set after creation and may be one that CBitmap refuses, such as 0.
SharedPointer<IPlatformBitmap> platformBitmap(double width, double height, double scale) {
  CPoint size(width, height);
  auto bitmap = IPlatformBitmap::create(&size);
  bitmap->setScaleFactor(scale);
  return bitmap;
}

TEST(Bitmap, SizeInPixelsAndPoints) {
  HeadlessPlatform platform;
  struct Case {
    CPoint size;
    double scale;
    double pixelsX, pixelsY;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const Case& c : std::vector<Case>{
           {{10, 10}, 2, 20, 20},
           // floor(1.5 * 10.4 + 0.5) = floor(16.1) = 16, floor(1.5 * 10.6 + 0.5) = floor(16.4) = 16
           {{10.4, 10.6}, 1.5, 16, 16},
           {{3, 5}, 1, 3, 5},
           // No representation unless the scale is finite and above 0.
           {{10, 10}, 0, 0, 0},
           {{10, 10}, -2, 0, 0},
           {{10, 10}, nan, 0, 0},
           {{10, 10}, inf, 0, 0},
       }) {
    SCOPED_TRACE(c.scale);
    auto bitmap = makeOwned<CBitmap>(c.size, c.scale);
    // A pixel width of 0 in the table marks a refused scale. The case ends here, since the checks
    // below would divide by that scale and need a platform bitmap.
    if (c.pixelsX == 0) {
      EXPECT_EQ(bitmap->getPlatformBitmap(), nullptr);
      EXPECT_EQ(bitmap->getSize(), CPoint(0, 0));
      continue;
    }
    ASSERT_NE(bitmap->getPlatformBitmap(), nullptr);
    EXPECT_EQ(bitmap->getPlatformBitmap()->getSize(), CPoint(c.pixelsX, c.pixelsY));
    // The size in points follows from the rounded pixels, not from the size asked for: 10.4 points
    // at 1.5 become 16 pixels, which read back as 16 / 1.5 = 10.67 points.
    EXPECT_DOUBLE_EQ(bitmap->getWidth(), c.pixelsX / c.scale);
    EXPECT_DOUBLE_EQ(bitmap->getHeight(), c.pixelsY / c.scale);
  }
}

TEST(Bitmap, AddBitmapChecksSizeAndScale) {
  HeadlessPlatform platform;
  Assertions assertions;
  auto bitmap = makeOwned<CBitmap>(10., 10.);
  auto twice = platformBitmap(20, 20, 2);
  // 20 pixels at scale 2 are 10 points, the size of the representation already held, so this one
  // fits.
  EXPECT_TRUE(bitmap->addBitmap(twice));
  EXPECT_FALSE(bitmap->addBitmap(platformBitmap(20, 20, 2)));  // a 2x is held already
  EXPECT_FALSE(bitmap->addBitmap(platformBitmap(30, 30, 2)));  // 15 x 15 points
  EXPECT_FALSE(bitmap->addBitmap(platformBitmap(10, 10, 0)));  // no usable scale
  // The expected reports show which rule refused each bitmap: the duplicate scale is reported
  // without text, the other two as a wrong size. Their order is the order of the calls above.
  const std::string file = "wmq/qpn3/library/sdk369/qpngui4/qpngui/lib/cbitmap";
  EXPECT_EQ(assertions.seen, (std::vector<std::string>{file + ":152:", file + ":145:wrong bitmap size",
                                                       file + ":145:wrong bitmap size"}));
  // The three refused bitmaps leave the list alone: the first representation and the 2x one
  // remain.
  EXPECT_EQ(bitmap->getNumRepresentations(), 2u);

  // Without a representation only a bitmap of size zero fits.
  auto empty = makeOwned<CBitmap>();
  EXPECT_FALSE(empty->addBitmap(platformBitmap(1, 1, 1)));
  EXPECT_TRUE(empty->addBitmap(IPlatformBitmap::create(nullptr)));
}

TEST(Bitmap, FindPlatformBitmapForScale) {
  HeadlessPlatform platform;
  auto one = platformBitmap(10, 10, 1);
  auto two = platformBitmap(20, 20, 2);
  // Both bitmaps hold the same two representations and differ only in which came first. The search
  // depends on that order, so 1.2 finds the 1x in one and the 2x in the other.
  auto upward = makeOwned<CBitmap>(one.get());
  ASSERT_TRUE(upward->addBitmap(two));
  auto downward = makeOwned<CBitmap>(two.get());
  ASSERT_TRUE(downward->addBitmap(one));
  struct Case {
    CBitmap* bitmap;
    double scale;
    // Compared by address, so the table names the very object expected; one and two keep those
    // objects alive through the loop.
    IPlatformBitmap* expected;
  };
  for (const Case& c : std::vector<Case>{
           {upward, 1.2, one},  // |1.2 - 2| = 0.8 is farther than 0.2
           {upward, 1.5, two},  // a tie goes to the larger scale
           {upward, 3, two},
           {upward, 2, two},
           {downward, 1.2, two},  // a smaller scale than the first is taken only on an exact match
           {downward, 1, one},
       }) {
    SCOPED_TRACE(c.scale);
    EXPECT_EQ(c.bitmap->findPlatformBitmapForScale(c.scale).get(), c.expected);
  }
  EXPECT_FALSE(makeOwned<CBitmap>()->findPlatformBitmapForScale(1));
}

TEST(Bitmap, SetPlatformBitmapAppendsOrReplacesTheFirst) {
  HeadlessPlatform platform;
  auto first = platformBitmap(4, 4, 1);
  auto second = platformBitmap(8, 8, 1);
  auto bitmap = makeOwned<CBitmap>();
  bitmap->setPlatformBitmap(first);
  EXPECT_EQ(bitmap->getPlatformBitmap(), first.get());
  // One reference is the local pointer's, the other the bitmap's. After the replacement below the
  // count falls back to 1, which shows that the bitmap let go of the old representation.
  EXPECT_EQ(first->getNbReference(), 2);
  bitmap->setPlatformBitmap(second);
  EXPECT_EQ(bitmap->getPlatformBitmap(), second.get());
  EXPECT_EQ(first->getNbReference(), 1);
  // The second call took the first one's place; had it appended, the count would be 2.
  EXPECT_EQ(bitmap->getNumRepresentations(), 1u);
}

TEST(Bitmap, DrawTestsTheClipButPassesTheWholeRectangle) {
  HeadlessPlatform platform;
  auto context = owned(HeadlessDrawContext::create(50, 50));
  auto bitmap = makeOwned<CBitmap>(10., 10.);
  context->setClipRect(CRect(0, 0, 10, 10));
  // Emptying the record after the clip is set leaves only what the draws below add to it.
  context->clearPrimitives();
  bitmap->draw(context, CRect(20, 20, 30, 30));
  bitmap->draw(context, CRect(10, 0, 20, 10));  // touches the clip's edge only
  bitmap->draw(context, CRect(5, 5, 15, 15), CPoint(1, 2), 0.5f);
  // One call out of three is recorded. The first rectangle lies outside the clip and the second
  // shares only the edge x = 10, so neither reaches the context. The third overlaps and is passed
  // on unclipped, up to 15 although the clip ends at 10, followed by its offset and alpha.
  EXPECT_EQ(context->getCalls(), std::vector<std::string>{"drawBitmap 5 5 15 15 1 2 0.5"});
}

TEST(Bitmap, NinePartBitmapDrawsThroughTheContextTiling) {
  HeadlessPlatform platform;
  auto context = owned(HeadlessDrawContext::create(60, 60));
  auto nine =
      makeOwned<CNinePartTiledBitmap>(platformBitmap(30, 30, 1).get(), CNinePartTiledDescription(10, 10, 10, 10));
  context->clearPrimitives();
  // Margins of 10 leave a middle of 50 - 20 = 30 by 30 - 20 = 10, while the source's own middle is
  // 10 x 10. That makes three tiles across and one down, and the offset of 7, 7 does not alter the
  // count.
  nine->draw(context, CRect(0, 0, 50, 30), CPoint(7, 7));
  // Corners one tile each, top, bottom and centre 30 wide in tiles of 10, left and right one.
  EXPECT_EQ(context->getCalls().size(), 4u + 3 + 3 + 3 + 1 + 1);
}

TEST(Bitmap, ResourceBitmapsAreThePlaceholderArt) {
#if !XH_ART_HAVE_DATA
  // The skip returns from the test, so nothing below runs without the table.
  GTEST_SKIP() << "the art is linked as a data table only in Linux builds";
#endif
  HeadlessPlatform platform;
  auto knob = makeOwned<CBitmap>(CResourceDescription("klcs_knb.png"));
  // The sheet is 39 / 13 = 3 cells wide and 1313 / 13 = 101 cells high.
  EXPECT_EQ(knob->getSize(), CPoint(39, 1313));
  // Frames 0 and 57 of the first column: 13 x 13 cells, told apart by the art's frame table.
  auto* pixels = dynamic_cast<HeadlessBitmap*>(knob->getPlatformBitmap());
  ASSERT_NE(pixels, nullptr);
  const xh::art::ImageInfo* info = xh::art::findImage("klcs_knb.png");
  for (int32_t k : {0, 57}) {
    // The callback turns a position inside the cell into one on the sheet: frame 57 starts at row
    // 13 * 57 = 741. The frame number read back from the pixels must equal the cell's place in the
    // column, which fails if rows are shifted or flipped.
    EXPECT_EQ(xh::art::frameShown(*info, [&](int32_t x, int32_t y) {
                const CColor c = pixels->getPixel(x, 13 * k + y);
                return xh::art::Rgb{c.red, c.green, c.blue};
              }, 0),
              k);
  }
  // The name also resolves without its extension.
  EXPECT_EQ(makeOwned<CBitmap>(CResourceDescription("klcs_knb"))->getWidth(), 39);

  // An unknown name and a numeric id both give a bitmap object without a platform bitmap, not a
  // failure to construct.
  EXPECT_EQ(makeOwned<CBitmap>(CResourceDescription("no_such_image.png"))->getPlatformBitmap(), nullptr);
  EXPECT_EQ(makeOwned<CBitmap>(CResourceDescription(uint32_t{101}))->getPlatformBitmap(), nullptr);
}

TEST(BitmapPixelAccess, PositionAndRowOrderWalk) {
  HeadlessPlatform platform;
  auto bitmap = makeOwned<CBitmap>(CPoint(1.5, 1), 2.);  // 3 x 2 pixels
  auto access = CBitmapPixelAccess::create(bitmap);
  ASSERT_TRUE(access);
  EXPECT_EQ(access->getBitmapWidth(), 3u);
  EXPECT_EQ(access->getBitmapHeight(), 2u);

  EXPECT_TRUE(access->setPosition(2, 1));
  // Valid positions end at width - 1 and height - 1. Both refused calls leave the accessor at 2,
  // 1, as the next checks show.
  EXPECT_FALSE(access->setPosition(3, 0));
  EXPECT_FALSE(access->setPosition(0, 2));
  EXPECT_EQ(access->getX(), 2u);
  EXPECT_EQ(access->getY(), 1u);
  EXPECT_FALSE(++*access);  // the last pixel

  ASSERT_TRUE(access->setPosition(0, 0));
  // The start is entered by hand because the increment moves before the loop reads a position.
  std::vector<std::pair<uint32_t, uint32_t>> walk{{0, 0}};
  while (++*access)
    walk.emplace_back(access->getX(), access->getY());
  EXPECT_EQ(walk, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}));
}

TEST(BitmapPixelAccess, WalkFollowsTheRowStride) {
  HeadlessPlatform platform;
  // 3 x 2 pixels in rows of 16 bytes: the walk steps from the last pixel of a row to the
  // start of the next row, not to the padding.
  auto fake = makeOwned<FakeBitmap>(3, 2, 16, IPlatformBitmapPixelAccess::kBGRA, 0xEE);
  auto bitmap = makeOwned<CBitmap>(fake.get());
  // False asks for a lock without premultiplied alpha, so the colour bytes are compared as they
  // were set.
  auto access = CBitmapPixelAccess::create(bitmap, false);
  ASSERT_TRUE(access);
  uint8_t n = 1;
  // The body comes before the step so that pixel 0, 0 is written too. Six pixels take n from 1 to
  // 7.
  do
    access->setColor(CColor(n++, 0, 0, 0xAA));
  while (++*access);
  EXPECT_EQ(n, 7);
  // Blue, green, red, alpha.
  EXPECT_EQ(std::vector<uint8_t>(fake->row(0), fake->row(0) + 16),
            (std::vector<uint8_t>{0, 0, 1, 0xAA, 0, 0, 2, 0xAA, 0, 0, 3, 0xAA, 0xEE, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(std::vector<uint8_t>(fake->row(1), fake->row(1) + 16),
            (std::vector<uint8_t>{0, 0, 4, 0xAA, 0, 0, 5, 0xAA, 0, 0, 6, 0xAA, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST(BitmapPixelAccess, FourByteOrders) {
  HeadlessPlatform platform;
  struct Case {
    int32_t format;
    uint8_t bytes[4];  // red 1, green 2, blue 3, alpha 4 as stored
  };
  for (const Case& c : std::vector<Case>{
           {IPlatformBitmapPixelAccess::kARGB, {4, 1, 2, 3}},
           {IPlatformBitmapPixelAccess::kRGBA, {1, 2, 3, 4}},
           {IPlatformBitmapPixelAccess::kABGR, {4, 3, 2, 1}},
           {IPlatformBitmapPixelAccess::kBGRA, {3, 2, 1, 4}},
       }) {
    SCOPED_TRACE(c.format);
    auto fake = makeOwned<FakeBitmap>(2, 2, 12, c.format);
    auto bitmap = makeOwned<CBitmap>(fake.get());
    auto access = CBitmapPixelAccess::create(bitmap, false);
    ASSERT_TRUE(access);
    EXPECT_FALSE(fake->lastLockPremultiplied);
    ASSERT_TRUE(access->setPosition(1, 1));
    access->setColor(CColor(1, 2, 3, 4));
    // Pixel 1, 1 lies one 12-byte row and one 4-byte pixel into the buffer. The rows are 4 bytes
    // longer than their two pixels, so an offset worked out from the width alone would miss it.
    const uint8_t* pixel = fake->row(1) + 4;
    EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 4), std::vector<uint8_t>(c.bytes, c.bytes + 4));
    CColor back;
    // Reading back through the same accessor checks that getColor undoes the byte order setColor
    // used.
    access->getColor(back);
    EXPECT_EQ(back, CColor(1, 2, 3, 4));
  }
}

TEST(BitmapPixelAccess, RefusedWithoutPixels) {
  HeadlessPlatform platform;
  EXPECT_FALSE(CBitmapPixelAccess::create(nullptr));
  EXPECT_FALSE(CBitmapPixelAccess::create(makeOwned<CBitmap>()));
  // A zero-sized bitmap that would lock: its maxima would wrap round.
  EXPECT_FALSE(CBitmapPixelAccess::create(makeOwned<CBitmap>(makeOwned<FakeBitmap>(0, 4, 0, 3).get())));
  EXPECT_FALSE(CBitmapPixelAccess::create(makeOwned<CBitmap>(makeOwned<FakeBitmap>(4, 0, 16, 3).get())));
  // Here there is a pixel to reach, and the format number 7 alone gets the bitmap refused.
  EXPECT_FALSE(CBitmapPixelAccess::create(makeOwned<CBitmap>(makeOwned<FakeBitmap>(1, 1, 4, 7).get())));

  // The lock lasts as long as the accessor.
  auto bitmap = makeOwned<CBitmap>(2., 2.);
  auto* headless = dynamic_cast<HeadlessBitmap*>(bitmap->getPlatformBitmap());
  {
    auto access = CBitmapPixelAccess::create(bitmap);
    EXPECT_TRUE(headless->isLocked());
    // While the first accessor holds the lock a second one cannot be had; the end of the scope
    // releases it.
    EXPECT_FALSE(CBitmapPixelAccess::create(bitmap));
  }
  EXPECT_FALSE(headless->isLocked());
}

}  // namespace
