/*
 * Runs the bitmap filters the way a caller does: create one by name from the factory, hand it the
 * input bitmap and settings as typed properties, call run, and read the result from the output
 * property. The argument of run chooses between writing into the input (true) and publishing a new
 * bitmap (false). Property and factory rules are checked first, then the per-pixel filters, the
 * box blur and the two scalers. Expected pixels are worked out by hand from small inputs, mostly
 * one bright pixel on transparent black.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "fake_bitmap.h"
#include "qpngui/lib/cbitmapfilter.h"
#include "qpngui/lib/platform/headless/headlessplatform.h"
#include "qpngui/lib/qpnguidebug.h"

using namespace QPNGUI;
using namespace QPNGUI::BitmapFilter;
using QPNGUI::test::FakeBitmap;

namespace {

// A headless bitmap of w x h pixels (scale factor scale), all transparent black.
SharedPointer<CBitmap> bitmapOf(uint32_t w, uint32_t h, double scale = 1) {
  // CBitmap takes points, so the pixel counts are divided by the scale first: 3 pixels at scale 2
  // are 1.5 points, which the constructor turns back into 3 pixels.
  return makeOwned<CBitmap>(CPoint(w / scale, h / scale), scale);
}

// The bitmap must have a headless platform bitmap, since the cast's result is dereferenced
// unchecked. Tests that wrap a FakeBitmap read its rows directly and use this only on the filter's
// output.
HeadlessBitmap& pixels(CBitmap* bitmap) { return *dynamic_cast<HeadlessBitmap*>(bitmap->getPlatformBitmap()); }

// Null means that nothing has been published. The type is looked at first because getObject on a
// property of another type reports an assertion.
CBitmap* output(IFilter& filter) {
  const Property& property = filter.getProperty(Properties::kOutputBitmap);
  return property.getType() == Property::kObject ? dynamic_cast<CBitmap*>(property.getObject()) : nullptr;
}

// The input is passed as IReference so that the property is built as an object. The checks are
// EXPECT because gtest's ASSERT macros work only in functions returning void; a failed creation is
// recorded and the next line then dereferences null.
SharedPointer<IFilter> filterWithInput(IdStringPtr name, CBitmap* input) {
  auto filter = Factory::getInstance().createFilter(name);
  EXPECT_TRUE(filter);
  EXPECT_TRUE(filter->setProperty(Properties::kInputBitmap, Property(static_cast<IReference*>(input))));
  return filter;
}

IFilter* makeCustom() { return new Standard::Grayscale; }

TEST(BitmapFilterFactory, StandardFiltersByName) {
  struct Case {
    const char* name;
    const char* description;
    // Properties are listed by index in byte order of their names, so "IgnoreAlphaColorValue"
    // comes before "InputBitmap": g sorts before n.
    std::vector<std::pair<std::string, Property::Type>> properties;  // in byte order
  };
  for (const Case& c : std::vector<Case>{
           {"Box Blur", "A Box Blur Filter", {{"InputBitmap", Property::kObject}, {"Radius", Property::kInteger}}},
           {"Set Color",
            "A Set Color Filter",
            {{"IgnoreAlphaColorValue", Property::kInteger},
             {"InputBitmap", Property::kObject},
             {"InputColor", Property::kColor}}},
           {"Grayscale", "A Grayscale Filter", {{"InputBitmap", Property::kObject}}},
           {"Replace Color",
            "A Replace Color Filter",
            {{"InputBitmap", Property::kObject}, {"InputColor", Property::kColor}, {"OutputColor", Property::kColor}}},
           {"Scale Biliniear",
            "A Biliniear Scale Filter",
            {{"InputBitmap", Property::kObject}, {"OutputRect", Property::kRect}}},
           {"Scale Linear",
            "A Linear Scale Filter",
            {{"InputBitmap", Property::kObject}, {"OutputRect", Property::kRect}}},
       }) {
    SCOPED_TRACE(c.name);
    auto filter = Factory::getInstance().createFilter(c.name);
    ASSERT_TRUE(filter);
    EXPECT_STREQ(filter->getDescription(), c.description);
    ASSERT_EQ(filter->getNumProperties(), c.properties.size());
    for (uint32_t i = 0; i < c.properties.size(); ++i) {
      EXPECT_EQ(filter->getPropertyName(i), c.properties[i].first);
      EXPECT_EQ(filter->getPropertyType(i), c.properties[i].second);
      EXPECT_EQ(filter->getPropertyType(c.properties[i].first.c_str()), c.properties[i].second);
    }
    // The index one past the end gives a null name and the type kNotFound, so a caller can detect
    // the end without the count.
    EXPECT_EQ(filter->getPropertyName(static_cast<uint32_t>(c.properties.size())), nullptr);
    EXPECT_EQ(filter->getPropertyType(static_cast<uint32_t>(c.properties.size())), Property::kNotFound);
    // The output property does not exist until a run publishes it, and it is not counted among the
    // filter's properties before that.
    EXPECT_EQ(filter->getPropertyType("OutputBitmap"), Property::kNotFound);
    // The returned pointer holds the only reference: the factory keeps none to the filters it
    // creates.
    EXPECT_EQ(filter->getNbReference(), 1);
  }
  EXPECT_FALSE(Factory::getInstance().createFilter("Sharpen"));

  // The factory is one shared instance, so the entry is removed again to keep it from reaching
  // other tests. The second removal finds nothing and says so.
  EXPECT_TRUE(Factory::getInstance().registerFilter("Custom", &makeCustom));
  EXPECT_STREQ(Factory::getInstance().createFilter("Custom")->getDescription(), "A Grayscale Filter");
  EXPECT_TRUE(Factory::getInstance().unregisterFilter("Custom"));
  EXPECT_FALSE(Factory::getInstance().unregisterFilter("Custom"));
  EXPECT_FALSE(Factory::getInstance().createFilter("Custom"));
}

TEST(BitmapFilterProperty, SetOnlyExistingNamesOfTheSameType) {
  auto blur = Factory::getInstance().createFilter("Box Blur");
  // A property's type is fixed by its default: Radius is an integer, so a double is refused and
  // not converted. The checks after these calls show that refusals keep the default of 2 and that
  // an unknown name adds no entry.
  EXPECT_FALSE(blur->setProperty("Radius", Property(2.0)));
  EXPECT_FALSE(blur->setProperty("Radius", Property(kColorRed)));
  EXPECT_FALSE(blur->setProperty("Radious", Property(int32_t{4})));
  EXPECT_FALSE(blur->setProperty(nullptr, Property(int32_t{4})));
  EXPECT_EQ(blur->getProperty("Radius").getInteger(), 2);
  EXPECT_EQ(blur->getNumProperties(), 2u);

  Property five(int32_t{5});
  EXPECT_TRUE(blur->setProperty("Radius", std::move(five)));
  // Moving out of a property empties it, and its type then reads kNotFound.
  EXPECT_EQ(five.getType(), Property::kNotFound);
  EXPECT_EQ(blur->getProperty("Radius").getInteger(), 5);
}

TEST(BitmapFilterProperty, ObjectsAreCountedAndWrongTypesReported) {
  HeadlessPlatform platform;
  auto bitmap = bitmapOf(2, 2);
  {
    Property a(static_cast<IReference*>(bitmap.get()));
    Property b(a);
    Property c(std::move(a));
    // The three references are the local pointer's, b's and c's. The move handed a's reference to
    // c without adding one.
    EXPECT_EQ(bitmap->getNbReference(), 3);
    // Assigning a value of another type releases the object b held.
    b = Property(int32_t{1});
    EXPECT_EQ(bitmap->getNbReference(), 2);
    EXPECT_EQ(a.getType(), Property::kNotFound);
  }
  EXPECT_EQ(bitmap->getNbReference(), 1);

  std::vector<std::string> lines;
  setAssertionHandler([&](const char* file, const char* line, const char*) {
    EXPECT_STREQ(file, "wmq/qpn3/library/sdk369/qpngui4/qpngui/lib/cbitmapfilter");
    lines.push_back(line);
  });
  // Each getter is called on a property of the wrong type: it reports one assertion and, where the
  // result is checked, returns a zero, null or default value. getColor needs an integer property
  // for that, as this one holds a colour. The matching getColor call at the end reports nothing,
  // so seven reports are expected from eight calls.
  const Property color(kColorRed);
  EXPECT_EQ(color.getInteger(), 0);
  color.getFloat();
  EXPECT_EQ(color.getObject(), nullptr);
  color.getRect();
  color.getPoint();
  EXPECT_EQ(Property(int32_t{1}).getColor(), CColor());
  color.getTransform();
  EXPECT_EQ(color.getColor(), kColorRed);
  // The handler holds a reference to the local vector, so it has to go before the vector does.
  setAssertionHandler(nullptr);
  EXPECT_EQ(lines, (std::vector<std::string>{"165", "172", "179", "186", "193", "200", "207"}));
}

TEST(SimpleFilters, PerPixelFunctions) {
  HeadlessPlatform platform;
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, Property>> settings;
    CColor in, out;
  };
  // Set Color by default replaces the colour and keeps the pixel's alpha, so 100 stays 100. With
  // IgnoreAlphaColorValue at 0 the alpha of the set colour is written as well, giving 255.
  // Grayscale drops the fraction and leaves alpha at 77.
  for (const Case& c : std::vector<Case>{
           // Defaults: opaque white becomes transparent; alpha 254 is another colour.
           {"Replace Color", {}, kColorWhite, kColorTransparent},
           {"Replace Color", {}, CColor(255, 255, 255, 254), CColor(255, 255, 255, 254)},
           // A half-transparent colour matches as it is stored.
           {"Replace Color", {{"InputColor", Property(CColor(200, 0, 0, 128))}}, CColor(200, 0, 0, 128),
            kColorTransparent},
           {"Set Color", {}, CColor(10, 20, 30, 100), CColor(255, 255, 255, 100)},
           {"Set Color", {{"IgnoreAlphaColorValue", Property(int32_t{0})}}, CColor(10, 20, 30, 100), kColorWhite},
           {"Set Color", {{"InputColor", Property(CColor(100, 50, 0, 255))}}, CColor(1, 2, 3, 100),
            CColor(100, 50, 0, 100)},
           // (0.3 * 100 + 0.59 * 150) + 0.11 * 200 = 118.5 + 22 = 140.5 -> 140
           {"Grayscale", {}, CColor(100, 150, 200, 77), CColor(140, 140, 140, 77)},
       }) {
    SCOPED_TRACE(c.name);
    auto input = bitmapOf(2, 1);
    pixels(input).setPixel(0, 0, c.in);
    // The neighbour gets a different colour from the pixel under test; only pixel 0, 0 is
    // compared.
    pixels(input).setPixel(1, 0, CColor(0, 0, 0, 255));
    auto filter = filterWithInput(c.name, input);
    for (const auto& [name, value] : c.settings)
      ASSERT_TRUE(filter->setProperty(name, value));
    ASSERT_TRUE(filter->run(false));
    CBitmap* result = output(*filter);
    ASSERT_NE(result, nullptr);
    // Without replacement the result has to be a separate bitmap; the input's pixel is compared
    // again below for the same reason.
    ASSERT_NE(result, input.get());
    EXPECT_EQ(pixels(result).getPixel(0, 0), c.out);
    EXPECT_EQ(pixels(input).getPixel(0, 0), c.in);  // the input is left alone

    // A second run publishes nothing new.
    EXPECT_FALSE(filter->run(false));
    EXPECT_EQ(output(*filter), result);
  }
}

TEST(SimpleFilters, InPlaceAndOutputSize) {
  HeadlessPlatform platform;
  // 3 x 2 pixels at scale 2 (1.5 x 1 points): the output keeps pixels and scale.
  auto input = bitmapOf(3, 2, 2);
  // The marked pixel is the last one, so the check on the output fails if the filter stops early
  // or works on 1.5 x 1 points instead of 3 x 2 pixels.
  pixels(input).setPixel(2, 1, kColorWhite);
  auto filter = filterWithInput("Replace Color", input);
  ASSERT_TRUE(filter->run(false));
  IPlatformBitmap* result = output(*filter)->getPlatformBitmap();
  // The platform bitmap's size is in pixels, so it is 3 x 2 here whatever the scale.
  EXPECT_EQ(result->getSize(), CPoint(3, 2));
  EXPECT_EQ(result->getScaleFactor(), 2);
  EXPECT_EQ(pixels(output(*filter)).getPixel(2, 1), kColorTransparent);

  // The input still holds its white pixel, because the first run wrote to a new bitmap. This run
  // changes it and publishes the input itself as the output.
  auto inPlace = filterWithInput("Replace Color", input);
  ASSERT_TRUE(inPlace->run(true));
  EXPECT_EQ(output(*inPlace), input.get());
  EXPECT_EQ(pixels(input).getPixel(2, 1), kColorTransparent);

  auto noInput = Factory::getInstance().createFilter("Grayscale");
  // Both a filter with no input and one whose input has no pixels refuse to run, the latter even
  // in place.
  EXPECT_FALSE(noInput->run(false));
  auto empty = filterWithInput("Grayscale", makeOwned<CBitmap>());
  EXPECT_FALSE(empty->run(true));
}

TEST(BoxBlur, OneWhitePixelBecomesABlock) {
  HeadlessPlatform platform;
  auto input = bitmapOf(5, 5);
  pixels(input).setPixel(2, 2, kColorWhite);
  auto blur = filterWithInput("Box Blur", input);
  ASSERT_TRUE(blur->run(false));
  // Radius 2: box radius 1, window 3. Across: 255 / 3 = 85; down: 85 / 3 = 28. Every byte is
  // blurred, premultiplied, so the block is white at alpha 28.
  HeadlessBitmap& result = pixels(output(*blur));
  for (uint32_t y = 0; y < 5; ++y)
    for (uint32_t x = 0; x < 5; ++x) {
      // One step either side of the white pixel at 2, 2 gives columns and rows 1 to 3. Stored
      // premultiplied, each channel there is 28, which reads back as 28 * 255 / 28 = 255.
      const bool block = x >= 1 && x <= 3 && y >= 1 && y <= 3;
      EXPECT_EQ(result.getPixel(x, y), block ? CColor(255, 255, 255, 28) : CColor(0, 0, 0, 0)) << x << "," << y;
    }
  EXPECT_FALSE(blur->run(false));
  EXPECT_EQ(&pixels(output(*blur)), &result);
}

TEST(BoxBlur, RadiusRules) {
  HeadlessPlatform platform;
  auto input = bitmapOf(4, 1);
  pixels(input).setPixel(0, 0, kColorWhite);

  // Radius 1 (box 0) changes nothing: the answer is the replace flag, nothing is published.
  auto one = filterWithInput("Box Blur", input);
  one->setProperty("Radius", Property(int32_t{1}));
  EXPECT_FALSE(one->run(false));
  EXPECT_TRUE(one->run(true));
  EXPECT_EQ(one->getPropertyType("OutputBitmap"), Property::kNotFound);
  EXPECT_EQ(pixels(input).getPixel(0, 0), kColorWhite);

  // Negative radii fail in both modes, unlike radius 1, which answers true in place. Since -1 / 2
  // is 0 in C++, halving alone would make -1 look like radius 1, so the sign matters before the
  // division. The minimum is included because it has no positive counterpart in 32 bits.
  for (int32_t negative : {-1, -2, -3, std::numeric_limits<int32_t>::min()}) {
    auto blur = filterWithInput("Box Blur", input);
    blur->setProperty("Radius", Property(negative));
    EXPECT_FALSE(blur->run(false)) << negative;
    EXPECT_FALSE(blur->run(true)) << negative;
  }

  // A huge radius is capped at the larger side, 4: box 2, window 5. Alpha of pixel 0 with the
  // row clamped at its ends: (255 + 255 + 255 + 0 + 0) / 5 = 153, and the single row adds up
  // to 5 x 153 down: 153.
  auto huge = filterWithInput("Box Blur", input);
  huge->setProperty("Radius", Property(std::numeric_limits<int32_t>::max()));
  ASSERT_TRUE(huge->run(false));
  EXPECT_EQ(pixels(output(*huge)).getPixel(0, 0).alpha, 153);
  // Pixel 3: columns 1 .. 5 clamped to 1, 2, 3, 3, 3 hold none of the white.
  EXPECT_EQ(pixels(output(*huge)).getPixel(3, 0).alpha, 0);

  // The cap never turns a blur into "nothing to blur": a 1 x 1 bitmap with radius 2 still runs
  // (box 1, every sample the one pixel: 3 * 255 / 3 = 255) and publishes its output.
  auto dot = bitmapOf(1, 1);
  pixels(dot).setPixel(0, 0, kColorWhite);
  auto single = filterWithInput("Box Blur", dot);
  ASSERT_TRUE(single->run(false));
  ASSERT_NE(output(*single), nullptr);
  EXPECT_EQ(pixels(output(*single)).getPixel(0, 0), kColorWhite);

  // Radius 1 at scale 2 is 2 pixels: a 3 x 3 box, in place.
  auto retina = bitmapOf(3, 3, 2);
  // The corner checked below sees the centre once in each direction: its clamped window covers
  // columns 0, 0, 1, giving 255 / 3 = 85, and the rows likewise give 85 / 3 = 28.
  pixels(retina).setPixel(1, 1, kColorWhite);
  auto scaled = filterWithInput("Box Blur", retina);
  scaled->setProperty("Radius", Property(int32_t{1}));
  ASSERT_TRUE(scaled->run(true));
  EXPECT_EQ(output(*scaled), retina.get());
  EXPECT_EQ(pixels(retina).getPixel(0, 0), CColor(255, 255, 255, 28));
}

TEST(BoxBlur, TheBoxIsHalfTheRadius) {
  HeadlessPlatform platform;
  struct Case {
    int32_t radius;
    uint32_t from, to;  // the block's columns and rows
    uint8_t alpha;
  };
  // The block reaches one box radius from the centre at 3: 3 - 1 to 3 + 1 is 2 to 4, and 3 - 2 to
  // 3 + 2 is 1 to 5. In a 7 x 7 bitmap that leaves at least one clear row and column on each side,
  // so clamping at the edges has no part in the result.
  for (const Case& c : std::vector<Case>{
           // Box radius 2 / 2 = 3 / 2 = 1, window 3: 255 / 3 = 85 across, 85 / 3 = 28 down.
           {2, 2, 4, 28},
           {3, 2, 4, 28},
           // Box radius 4 / 2 = 5 / 2 = 2, window 5: 255 / 5 = 51 across, 51 / 5 = 10 down.
           {4, 1, 5, 10},
           {5, 1, 5, 10},
       }) {
    SCOPED_TRACE(c.radius);
    auto input = bitmapOf(7, 7);
    pixels(input).setPixel(3, 3, kColorWhite);
    auto blur = filterWithInput("Box Blur", input);
    ASSERT_TRUE(blur->setProperty("Radius", Property(c.radius)));
    ASSERT_TRUE(blur->run(false));
    HeadlessBitmap& result = pixels(output(*blur));
    for (uint32_t y = 0; y < 7; ++y)
      for (uint32_t x = 0; x < 7; ++x) {
        const bool block = x >= c.from && x <= c.to && y >= c.from && y <= c.to;
        EXPECT_EQ(result.getPixel(x, y), block ? CColor(255, 255, 255, c.alpha) : CColor(0, 0, 0, 0))
            << x << "," << y;
      }
  }
}

TEST(BoxBlur, RowsLongerThanTheirPixels) {
  HeadlessPlatform platform;
  // 3 x 3 pixels in rows of 24 bytes whose padding is 0xFF: the padding is never read as
  // pixels nor written.
  auto fake = makeOwned<FakeBitmap>(3, 3, 24, IPlatformBitmapPixelAccess::kBGRA);
  // Each row is 3 * 4 = 12 bytes of pixels, which start as zero, and 12 bytes of padding. Any
  // value other than zero in the output could then come only from the padding.
  for (uint32_t y = 0; y < 3; ++y)
    std::fill(fake->row(y) + 12, fake->row(y) + 24, 0xFF);
  auto input = makeOwned<CBitmap>(fake.get());
  auto blur = filterWithInput("Box Blur", input);
  ASSERT_TRUE(blur->run(false));
  HeadlessBitmap& result = pixels(output(*blur));
  EXPECT_EQ(result.getWidth(), 3u);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 3; ++x)
      EXPECT_EQ(result.getPixel(x, y), CColor(0, 0, 0, 0));

  auto inPlace = filterWithInput("Box Blur", input);
  ASSERT_TRUE(inPlace->run(true));
  // In place, the blur writes into the fake's own rows, so all 24 bytes are compared: zeros for
  // the pixels and 0xFF untouched behind them.
  for (uint32_t y = 0; y < 3; ++y)
    EXPECT_EQ(std::vector<uint8_t>(fake->row(y), fake->row(y) + 24),
              [] {
                std::vector<uint8_t> row(24, 0);
                std::fill(row.begin() + 12, row.end(), 0xFF);
                return row;
              }());
}

TEST(Scalers, TargetSizeAndRefusals) {
  HeadlessPlatform platform;
  auto input = bitmapOf(1, 1);
  for (const char* name : {"Scale Linear", "Scale Biliniear"}) {
    SCOPED_TRACE(name);
    auto filter = filterWithInput(name, input);
    EXPECT_FALSE(filter->run(true));  // never in place
    ASSERT_TRUE(filter->setProperty("OutputRect", Property(CRect(0, 0, 0.4, 10))));
    EXPECT_FALSE(filter->run(false));  // floor(0.4 + 0.5) = 0 wide
    // A rectangle with a NaN edge is refused too, since no pixel count can be made from it.
    filter->setProperty("OutputRect", Property(CRect(0, 0, 10, std::numeric_limits<double>::quiet_NaN())));
    EXPECT_FALSE(filter->run(false));
    // floor(0.6 + 0.5) = 1 .. floor(2.5 + 0.5) = 3: 2 wide; 1 .. 3 high.
    filter->setProperty("OutputRect", Property(CRect(0.6, 1, 2.5, 3.4)));
    // The same filter that refused the earlier rectangles runs once it has a usable one. Edges are
    // rounded one by one and then subtracted, so the height is floor(3.4 + 0.5) - floor(1 + 0.5) =
    // 3 - 1 = 2.
    ASSERT_TRUE(filter->run(false));
    EXPECT_EQ(output(*filter)->getSize(), CPoint(2, 2));
  }
  auto noInput = Factory::getInstance().createFilter("Scale Linear");
  EXPECT_FALSE(noInput->run(false));
}

TEST(Scalers, Samples) {
  HeadlessPlatform platform;
  // All three are opaque, so premultiplying cannot change their channels and the sums below hold
  // exactly.
  const CColor a(10, 20, 30, 255), b(200, 100, 40, 255), c(0, 0, 0, 255);
  auto input = bitmapOf(3, 1);
  pixels(input).setPixel(0, 0, a);
  pixels(input).setPixel(1, 0, b);
  pixels(input).setPixel(2, 0, c);

  // Nearest: step 3 / 2 = 1.5, columns 0 and trunc(1.5) = 1.
  auto linear = filterWithInput("Scale Linear", input);
  linear->setProperty("OutputRect", Property(CRect(0, 0, 2, 1)));
  ASSERT_TRUE(linear->run(false));
  EXPECT_EQ(pixels(output(*linear)).getPixel(0, 0), a);
  EXPECT_EQ(pixels(output(*linear)).getPixel(1, 0), b);

  // Bilinear to 4 wide: x = (2 / 4) * i = 0, 0.5, 1, 1.5; red 10, 10 * 0.5 + 200 * 0.5 = 105,
  // 200, 200 * 0.5 + 0 * 0.5 = 100.
  auto bilinear = filterWithInput("Scale Biliniear", input);
  bilinear->setProperty("OutputRect", Property(CRect(0, 0, 4, 1)));
  ASSERT_TRUE(bilinear->run(false));
  HeadlessBitmap& out = pixels(output(*bilinear));
  EXPECT_EQ(out.getPixel(0, 0), a);
  // The other channels follow the same halves: green (20 + 100) / 2 = 60, blue (30 + 40) / 2 = 35.
  EXPECT_EQ(out.getPixel(1, 0), CColor(105, 60, 35, 255));
  EXPECT_EQ(out.getPixel(2, 0), b);
  EXPECT_EQ(out.getPixel(3, 0), CColor(100, 50, 20, 255));

  // 3 x 3 to 4 x 4, source pixel (x, y) = {20 x, 20 y, 7}.
  auto grid = bitmapOf(3, 3);
  // Red carries the column and green the row, so swapped axes would show up as swapped channels.
  // Blue is constant and must come through unchanged.
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 3; ++x)
      pixels(grid).setPixel(x, y, CColor(uint8_t(20 * x), uint8_t(20 * y), 7, 255));
  // Nearest: steps 3 / 4 = 0.75 both ways, sums 0, 0.75, 1.5, 2.25: columns and rows 0, 0, 1, 2.
  auto nearest = filterWithInput("Scale Linear", grid);
  nearest->setProperty("OutputRect", Property(CRect(0, 0, 4, 4)));
  ASSERT_TRUE(nearest->run(false));
  // Bilinear: positions (2 / 4) i = 0, 0.5, 1, 1.5 both ways; each channel is linear in its
  // axis, so red = 20 fx = 0, 10, 20, 30 and green likewise.
  auto smooth = filterWithInput("Scale Biliniear", grid);
  smooth->setProperty("OutputRect", Property(CRect(0, 0, 4, 4)));
  ASSERT_TRUE(smooth->run(false));
  // One table serves both axes: x picks red and y picks green. Pixel 3, 1 is therefore 40, 0 for
  // nearest and 30, 10 for bilinear.
  const uint8_t nearestValue[4] = {0, 0, 20, 40};
  const uint8_t smoothValue[4] = {0, 10, 20, 30};
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) {
      EXPECT_EQ(pixels(output(*nearest)).getPixel(x, y), CColor(nearestValue[x], nearestValue[y], 7, 255))
          << x << "," << y;
      EXPECT_EQ(pixels(output(*smooth)).getPixel(x, y), CColor(smoothValue[x], smoothValue[y], 7, 255))
          << x << "," << y;
    }

  // One pixel to 2 x 2: the missing neighbours read the last good position.
  auto dot = bitmapOf(1, 1);
  pixels(dot).setPixel(0, 0, b);
  auto grow = filterWithInput("Scale Biliniear", dot);
  // With a single source pixel the step is (1 - 1) / 2 = 0, so every sample sits at 0, 0 and the
  // output is one flat colour.
  grow->setProperty("OutputRect", Property(CRect(0, 0, 2, 2)));
  ASSERT_TRUE(grow->run(false));
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 2; ++x)
      EXPECT_EQ(pixels(output(*grow)).getPixel(x, y), b);

  // One pixel to 8194 wide: the float steps of 1 / 8194 add up to 1 before the last column,
  // which must still sample column 0.
  auto wide = filterWithInput("Scale Linear", dot);
  wide->setProperty("OutputRect", Property(CRect(0, 0, 8194, 1)));
  ASSERT_TRUE(wide->run(false));
  HeadlessBitmap& stretched = pixels(output(*wide));
  // ASSERT ends the test at the first wrong column, where EXPECT could print thousands of
  // failures.
  for (uint32_t x = 0; x < 8194; ++x)
    ASSERT_EQ(stretched.getPixel(x, 0), b) << x;
}

}  // namespace
