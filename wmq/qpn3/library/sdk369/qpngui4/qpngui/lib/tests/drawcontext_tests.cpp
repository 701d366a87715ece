#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "qpngui/lib/cbitmap.h"
#include "qpngui/lib/cdrawcontext.h"
#include "qpngui/lib/cgradient.h"
#include "qpngui/lib/cgraphicspath.h"
#include "qpngui/lib/ctexttruncation.h"
#include "null_frame_callback.h"
#include "qpngui/lib/platform/headless/headlessdrawcontext.h"
#include "qpngui/lib/platform/headless/headlessplatform.h"
#include "qpngui/lib/qpnguidebug.h"
#include "xhplat/text.h"

using namespace QPNGUI;

namespace {

// A headless platform and a 100 x 100 point context on it; debug text and assertions are
// collected.
class DrawContextTest : public ::testing::Test {
protected:
  void SetUp() override {
    setDebugSink([this](const std::u16string& text) { debug.push_back(xhplat::Utf16ToUtf8(text)); });
    setAssertionHandler([this](const char* file, const char* line, const char* desc) {
      assertions.push_back(std::string(file) + ":" + line + (desc ? std::string(":") + desc : ""));
    });
    context = owned(HeadlessDrawContext::create(100, 100));
    context->clearPrimitives();
  }
  void TearDown() override {
    context = nullptr;
    setDebugSink(nullptr);
    setAssertionHandler(nullptr);
  }

  HeadlessPlatform platform;
  SharedPointer<HeadlessDrawContext> context;
  std::vector<std::string> debug;
  std::vector<std::string> assertions;
};

const std::string kContextFile = "wmq/qpn3/library/sdk369/qpngui4/qpngui/lib/cdrawcontext";

TEST_F(DrawContextTest, ClipIsStoredInSurfaceCoordinates) {
  struct Case {
    const char* name;
    CGraphicsTransform transform;
    CRect stored;
  };
  for (const Case& c : std::vector<Case>{
           {"scale 2", CGraphicsTransform(2, 0, 0, 2, 0, 0), CRect(20, 20, 40, 40)},
           // x -> -x: (10, 20) becomes (-10, -20), swapped to (-20, -10).
           {"mirror", CGraphicsTransform(-1, 0, 0, 1, 0, 0), CRect(-20, 10, -10, 20)},
           // (x, y) -> (-y, x): (10, 10) -> (-10, 10), (20, 20) -> (-20, 20).
           {"quarter turn", CGraphicsTransform(0, -1, 1, 0, 0, 0), CRect(-20, 10, -10, 20)},
           {"moved", CGraphicsTransform(1, 0, 0, 1, 5, -5), CRect(15, 5, 25, 15)},
       }) {
    SCOPED_TRACE(c.name);
    context->pushTransform(c.transform);
    context->setClipRect(CRect(10, 10, 20, 20));
    EXPECT_EQ(context->getStoredClipRect(), c.stored);
    CRect back;
    EXPECT_EQ(context->getClipRect(back), CRect(10, 10, 20, 20));
    context->popTransform();
  }
  context->resetClipRect();
  EXPECT_EQ(context->getStoredClipRect(), CRect(0, 0, 100, 100));
}

TEST_F(DrawContextTest, TransformStack) {
  // Translate by (5, 0), then scale by 2: (1, 1) -> (2, 2) -> (7, 2).
  context->pushTransform(CGraphicsTransform(1, 0, 0, 1, 5, 0));
  context->pushTransform(CGraphicsTransform(2, 0, 0, 2, 0, 0));
  CPoint p(1, 1);
  context->getCurrentTransform().transform(p);
  EXPECT_EQ(p, CPoint(7, 2));
  context->popTransform();
  context->popTransform();
  EXPECT_TRUE(assertions.empty());
  context->popTransform();  // never the identity at the bottom
  EXPECT_EQ(assertions, std::vector<std::string>{kContextFile + ":360"});
  EXPECT_TRUE(context->getCurrentTransform().isIdentity());

  {
    // The identity pushes nothing: the pop below finds only the bottom entry.
    CDrawContext::Transform identity(*context, CGraphicsTransform());
    context->popTransform();
  }
  EXPECT_EQ(assertions.size(), 2u);
  {
    CDrawContext::Transform moved(*context, CGraphicsTransform(1, 0, 0, 1, 3, 4));
    EXPECT_EQ(context->getCurrentTransform().dx, 3);
  }
  EXPECT_TRUE(context->getCurrentTransform().isIdentity());
  EXPECT_EQ(assertions.size(), 2u);
}

TEST_F(DrawContextTest, HairlineSize) {
  EXPECT_EQ(context->getHairlineSize(), 1);
  context->pushTransform(CGraphicsTransform(4, 0, 0, 1, 0, 0));
  EXPECT_EQ(context->getHairlineSize(), 0.25);  // 1 / (1 * 4)
  context->popTransform();
  context->pushTransform(CGraphicsTransform(0, 1, 1, 0, 0, 0));
  EXPECT_EQ(context->getHairlineSize(), 1);  // m11 0 has no pixel width: 1, not infinity
  context->popTransform();
  auto retina = owned(HeadlessDrawContext::create(10, 10, 2));
  EXPECT_EQ(retina->getHairlineSize(), 0.5);  // 1 / (2 * 1)
}

TEST_F(DrawContextTest, InitGivesWorkingDefaults) {
  EXPECT_EQ(context->getFrameColor(), kColorWhite);
  EXPECT_EQ(context->getFillColor(), kColorBlack);
  EXPECT_EQ(context->getFontColor(), kColorWhite);
  EXPECT_EQ(context->getLineWidth(), 1);
  EXPECT_EQ(context->getLineStyle(), kLineSolid);
  EXPECT_EQ(context->getDrawMode().value, 0u);
  EXPECT_EQ(context->getFont().get(), kSystemFont);
  EXPECT_EQ(context->getStoredClipRect(), CRect(0, 0, 100, 100));
  context->setGlobalAlpha(0.5f);
  context->init();
  EXPECT_EQ(context->getGlobalAlpha(), 0.5f);

  // A fresh state, before init.
  CDrawContext::State fresh;
  EXPECT_EQ(fresh.frameColor, kColorTransparent);
  EXPECT_EQ(fresh.lineStyle, kLineOnOffDash);
  EXPECT_EQ(kLineOnOffDash.getDashLengths(), (CoordVector{1, 1}));
  EXPECT_EQ(fresh.drawMode.value, 1u);
}

TEST_F(DrawContextTest, SaveAndRestoreTheWholeState) {
  auto font = makeOwned<CFontDesc>("Arial", 12);
  const int32_t references = font->getNbReference();
  context->setFont(font);
  context->setFillColor(kColorRed);
  context->setLineStyle(kLineOnOffDash);
  context->saveGlobalState();
  context->setFillColor(kColorGreen);
  context->setLineWidth(3);
  context->saveGlobalState();
  context->setFillColor(kColorBlue);
  context->setFont(kNormalFont);
  context->setLineStyle(kLineSolid);

  context->restoreGlobalState();  // back to the second save
  EXPECT_EQ(context->getFillColor(), kColorGreen);
  EXPECT_EQ(context->getLineWidth(), 3);
  EXPECT_EQ(context->getFont().get(), font.get());
  EXPECT_EQ(context->getLineStyle(), kLineOnOffDash);
  EXPECT_EQ(context->getSavedStateCount(), 1u);
  context->restoreGlobalState();
  EXPECT_EQ(context->getFillColor(), kColorRed);
  EXPECT_EQ(context->getLineWidth(), 1);
  EXPECT_EQ(context->getSavedStateCount(), 0u);
  EXPECT_EQ(font->getNbReference(), references + 1);  // the current state's reference only
  EXPECT_TRUE(debug.empty());

  context->restoreGlobalState();
  EXPECT_EQ(debug, std::vector<std::string>{"No saved global state in draw context !!!\n"});
  EXPECT_EQ(context->getFillColor(), kColorRed);

  debug.clear();
  context->saveGlobalState();
  context = nullptr;
  EXPECT_EQ(debug, std::vector<std::string>{
                       "Global state stack not empty. Save and restore global state must be called in sequence !\n"});
}

TEST_F(DrawContextTest, SetFontKeepsOrCopies) {
  auto font = makeOwned<CFontDesc>("Arial", 12, kBoldFace);
  context->setFont(font, 0, -1);
  EXPECT_EQ(context->getFont().get(), font.get());
  context->setFont(kNormalFont);
  context->setFont(font, 12, kBoldFace);
  EXPECT_EQ(context->getFont().get(), font.get());

  context->setFont(font, 20);
  ASSERT_NE(context->getFont().get(), font.get());
  EXPECT_EQ(context->getFont()->getSize(), 20);
  EXPECT_EQ(context->getFont()->getStyle(), kBoldFace);
  EXPECT_EQ(context->getFont()->getName(), "Arial");
  EXPECT_EQ(font->getSize(), 12);

  context->setFont(font, 0, kItalicFace);
  EXPECT_EQ(context->getFont()->getSize(), 12);
  EXPECT_EQ(context->getFont()->getStyle(), kItalicFace);
  EXPECT_EQ(context->getFont()->getNbReference(), 1);  // the copy is the state's alone

  const CFontDesc* before = context->getFont().get();
  context->setFont(nullptr);
  EXPECT_EQ(context->getFont().get(), before);
}

TEST_F(DrawContextTest, TilingAndNinePartRectangles) {
  auto bitmap = makeOwned<CBitmap>(30., 30.);
  context->fillRectWithBitmap(bitmap, CRect(3, 4, 13, 14), CRect(0, 0, 25, 10), 1.f);
  EXPECT_EQ(context->getCalls(), (std::vector<std::string>{"drawBitmap 0 0 10 10 3 4 1", "drawBitmap 10 0 20 10 3 4 1",
                                                           "drawBitmap 20 0 25 10 3 4 1"}));

  context->clearPrimitives();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const auto& [src, dst] : std::vector<std::pair<CRect, CRect>>{
           {CRect(0, 0, 0, 10), CRect(0, 0, 25, 10)},   // empty source
           {CRect(0, 0, 10, 10), CRect(5, 0, 5, 10)},   // empty destination
           {CRect(10, 0, 0, 10), CRect(0, 0, 25, 10)},  // inverted
           {CRect(0, 0, 10, 10), CRect(0, 0, inf, 10)},
           {CRect(0, 0, 10, 10), CRect(0, 0, 10, nan)},
           {CRect(0, 0, nan, 10), CRect(0, 0, 25, 10)},
       })
    context->fillRectWithBitmap(bitmap, src, dst, 1.f);
  EXPECT_TRUE(context->getPrimitives().empty());

  // A tile too small to move the coordinate ends the row instead of repeating for ever.
  context->fillRectWithBitmap(bitmap, CRect(0, 0, 1e-20, 1e-20), CRect(1e6, 1e6, 1e6 + 1, 1e6 + 1), 1.f);
  EXPECT_EQ(context->getPrimitives().size(), 1u);

  CRect parts[CNinePartTiledDescription::kPartCount];
  CNinePartTiledDescription(10, 5, 20, 15).calcRects(CRect(0, 0, 100, 50), parts);
  // x1 = 0 + 10, x2 = 100 - 20, y1 = 0 + 5, y2 = 50 - 15.
  EXPECT_EQ(std::vector<CRect>(parts, parts + 9),
            (std::vector<CRect>{CRect(0, 0, 10, 5), CRect(10, 0, 80, 5), CRect(80, 0, 100, 5), CRect(0, 5, 10, 35),
                                CRect(10, 5, 80, 35), CRect(80, 5, 100, 35), CRect(0, 35, 10, 50),
                                CRect(10, 35, 80, 50), CRect(80, 35, 100, 50)}));
  // Borders wider than the rectangle: x1 = 15 and x2 = 5 swap, the middle column stays 10 wide.
  CNinePartTiledDescription(15, 0, 15, 0).calcRects(CRect(0, 0, 20, 10), parts);
  EXPECT_EQ(parts[CNinePartTiledDescription::kPartLeft], CRect(0, 0, 5, 10));
  EXPECT_EQ(parts[CNinePartTiledDescription::kPartCenter], CRect(5, 0, 15, 10));
  EXPECT_EQ(parts[CNinePartTiledDescription::kPartRight], CRect(15, 0, 20, 10));
}

// The headless font is size / 2 wide per character and has no cap height, so a 12-point
// line in a rectangle of height h has its baseline at bottom - (h / 2 - 12 / 2 + 1).
TEST_F(DrawContextTest, TextInRectangle) {
  context->setFont(kNormalFont);  // Arial 12: "abcde" is 30 wide
  struct Case {
    CHoriTxtAlign align;
    const char* call;
  };
  // Baseline 20 - (10 - 6 + 1) = 15.
  for (const Case& c : std::vector<Case>{{kLeftText, "drawString 0 15 abcde"},
                                         {kCenterText, "drawString 35 15 abcde"},  // 50 - 30 / 2
                                         {kRightText, "drawString 70 15 abcde"}}) {  // 100 - 30
    context->clearPrimitives();
    context->drawString("abcde", CRect(0, 0, 100, 20), c.align);
    EXPECT_EQ(context->getCalls(), std::vector<std::string>{c.call});
  }
  EXPECT_EQ(context->getTextBuffer()->getString(), "");
  EXPECT_EQ(context->getStringWidth("abcde"), 30);
  EXPECT_EQ(context->getTextBuffer()->getString(), "abcde");

  context->clearPrimitives();
  context->drawString("xy", CPoint(3, 4));
  EXPECT_EQ(context->getCalls(), std::vector<std::string>{"drawString 3 4 xy"});
  EXPECT_EQ(context->getPrimitives()[0].state.fontColor, kColorWhite);

  // Without a painter nothing is drawn or measured.
  platform.setFailFonts(true);
  auto noPainter = makeOwned<CFontDesc>("Missing", 10);
  context->setFont(noPainter);
  context->clearPrimitives();
  context->drawString("abc", CRect(0, 0, 10, 10));
  EXPECT_TRUE(context->getPrimitives().empty());
  EXPECT_EQ(context->getStringWidth("abc"), -1);
  EXPECT_EQ(context->getStringWidth(static_cast<IPlatformString*>(nullptr)), -1);
}

// Rectangle (0, 0, 100, 40), margin 4, a 10 x 10 icon and "ab" in Arial 12 (12 wide);
// the text baseline in a 40-high rectangle is 40 - (20 - 6 + 1) = 25, in a 12-high one
// bottom - 1.
TEST_F(DrawContextTest, IconAndText) {
  auto icon = makeOwned<CBitmap>(10., 10.);
  struct Case {
    CBitmap* icon;
    int32_t position;
    CHoriTxtAlign align;
    std::vector<std::string> calls;
  };
  for (const Case& c : std::vector<Case>{
           // Icon moved right by 4 and centred at 20 - 5; text from its right edge + 4.
           {icon, CDrawContext::kIconLeft, kLeftText, {"drawBitmap 4 15 14 25 0 0 1", "drawString 18 25 ab"}},
           // Icon top 20 - ((4 + 12) / 2 + 5) = 7; text rectangle 21 .. 33, centred at 50 - 6.
           {icon, CDrawContext::kIconAbove, kCenterText, {"drawBitmap 45 7 55 17 0 0 1", "drawString 44 32 ab"}},
           // Icon top 20 - 5 + 8 = 23; text rectangle 23 - 16 = 7 .. 19; right edge 100 - 4.
           {icon, CDrawContext::kIconBelow, kRightText, {"drawBitmap 45 23 55 33 0 0 1", "drawString 84 18 ab"}},
           // Icon right edge 100 - 4; text rectangle 4 .. 86, right alignment 4 more in: 82 - 12.
           {icon, CDrawContext::kIconRight, kRightText, {"drawBitmap 86 15 96 25 0 0 1", "drawString 70 25 ab"}},
           {nullptr, CDrawContext::kIconLeft, kRightText, {"drawString 84 25 ab"}},
           {nullptr, CDrawContext::kIconLeft, kLeftText, {"drawString 4 25 ab"}},
       }) {
    SCOPED_TRACE(c.position);
    context->clearPrimitives();
    CDrawContext::drawIconAndText(context, c.icon, c.position, c.align, 4, CRect(0, 0, 100, 40), "ab", kNormalFont,
                                  kColorRed, kTruncateNone);
    EXPECT_EQ(context->getCalls(), c.calls);
    EXPECT_EQ(context->getPrimitives().back().state.fontColor, kColorRed);
  }

  // Only an icon: centred both ways.
  context->clearPrimitives();
  CDrawContext::drawIconAndText(context, icon, CDrawContext::kIconAbove, kCenterText, 4, CRect(0, 0, 100, 40), "",
                                kNormalFont, kColorRed, kTruncateNone);
  EXPECT_EQ(context->getCalls(), std::vector<std::string>{"drawBitmap 45 15 55 25 0 0 1"});

  // "abcdefghij" is 60 wide; in 40 the tail form keeps "abcd.." (6 x 6 = 36).
  context->clearPrimitives();
  CDrawContext::drawIconAndText(context, nullptr, 0, kLeftText, 0, CRect(0, 0, 40, 40), "abcdefghij", kNormalFont,
                                kColorRed, kTruncateTail);
  EXPECT_EQ(context->getCalls(), std::vector<std::string>{"drawString 0 25 abcd.."});
}

TEST_F(DrawContextTest, TextTruncation) {
  struct Case {
    int32_t mode;
    const char* text;
    CCoord width;
    int32_t flags;
    const char* expected;
  };
  // Arial 12: 6 per character.
  for (const Case& c : std::vector<Case>{
           {kTruncateNone, "abcdefghij", 10, 0, "abcdefghij"},
           {kTruncateTail, "abcdefghij", 60, 0, "abcdefghij"},  // fits exactly
           {kTruncateTail, "abcdefghij", 40, 0, "abcd.."},      // "abcde.." is 42
           {kTruncateHead, "abcdefghij", 40, 0, "..ghij"},
           {kTruncateTail, "abc", 5, 0, ".."},  // even ".." (12) does not fit
           {kTruncateTail, "abc", 5, kTruncateRemoveIfOnlyDots, ""},
           {kTruncateHead, "abc", 5, kTruncateRemoveIfOnlyDots, ""},
           // The two bytes of e-acute go together: "..bc" and "bc.." fit 24, a stray byte would
           // have been kept in their place.
           {kTruncateHead, "xy\xC3\xA9" "bc", 24, 0, "..bc"},
           {kTruncateTail, "bc\xC3\xA9" "xy", 24, 0, "bc.."},
           // A four-byte character (two UTF-16 units, 12 wide) goes whole: "..y" plus it and "bc"
           // is 42, "..bc" 24.
           {kTruncateHead, "xy\xF0\x9F\x98\x80" "bc", 24, 0, "..bc"},
           {kTruncateTail, "bc\xF0\x9F\x98\x80" "xy", 24, 0, "bc.."},
           // Broken sequences never move the ends past each other.
           {kTruncateHead, "ab\xF0", 0, 0, ".."},
           {kTruncateTail, "\x80\x80\x80", 0, 0, ".."},
           {kTruncateTail, "a\x80\x80", 0, kTruncateRemoveIfOnlyDots, ""},
           // No width to compare with: the text is kept, not emptied.
           {kTruncateTail, "abc", std::numeric_limits<double>::quiet_NaN(), 0, "abc"},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(createTruncatedText(c.mode, c.text, kNormalFont, c.width, CPoint(0, 0), c.flags).getString(),
              c.expected);
  }
  // The inset counts twice: 36 + 2 * 3 = 42 no longer fits in 40.
  EXPECT_EQ(createTruncatedText(kTruncateTail, "abcdefghij", kNormalFont, 40, CPoint(3, 0)).getString(), "abc..");
}

TEST_F(DrawContextTest, FillsAreRasterisedWithTheStateInForce) {
  auto retina = owned(HeadlessDrawContext::create(4, 4, 2));  // 8 x 8 pixels
  retina->setFillColor(kColorRed);
  retina->drawRect(CRect(1, 1, 3, 3), kDrawFilled);
  retina->drawRect(CRect(0, 0, 4, 4));  // stroked: recorded only
  ASSERT_EQ(retina->getPrimitives().size(), 2u);
  EXPECT_EQ(retina->getPrimitives()[0].call, "drawRect 1 1 3 3 1");
  EXPECT_EQ(retina->getPrimitives()[0].state.fillColor, kColorRed);
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
      EXPECT_EQ(retina->getPixel(x, y), inside ? kColorRed : CColor(0, 0, 0, 0)) << x << "," << y;
    }

  // Global alpha 0.5 of opaque blue over red: alpha 255, blue lround(255 * 0.5) = 128 of it.
  retina->setGlobalAlpha(0.5f);
  retina->setFillColor(kColorBlue);
  retina->setClipRect(CRect(0, 0, 2, 2));
  retina->drawRect(CRect(0, 0, 4, 4), kDrawFilledAndStroked);
  EXPECT_EQ(retina->getPixel(2, 2), CColor(127, 0, 128, 255));
  EXPECT_EQ(retina->getPixel(4, 4), kColorRed);                   // outside the clip
  EXPECT_EQ(retina->getPixel(0, 0), CColor(0, 0, 255, 128));      // over transparent

  // Through a transform: moved by (2, 0) points = 4 pixels.
  retina->setGlobalAlpha(1);
  retina->resetClipRect();
  retina->clearRect(CRect(0, 0, 4, 4));
  EXPECT_EQ(retina->getPixel(2, 2), CColor(0, 0, 0, 0));
  retina->setFillColor(kColorGreen);
  {
    CDrawContext::Transform moved(*retina, CGraphicsTransform(1, 0, 0, 1, 2, 0));
    retina->drawEllipse(CRect(0, 0, 2, 2), kDrawFilled);
    EXPECT_EQ(retina->getPrimitives().back().transform.dx, 2);
  }
  EXPECT_EQ(retina->getPixel(5, 1), kColorGreen);  // centre of the circle at pixel (6, 2)
  EXPECT_EQ(retina->getPixel(4, 0), CColor(0, 0, 0, 0));  // a corner of its box
  EXPECT_EQ(retina->getPixel(1, 1), CColor(0, 0, 0, 0));
}

TEST_F(DrawContextTest, PathsGradientsAndBitmapsAreRasterised) {
  auto canvas = owned(HeadlessDrawContext::create(10, 10));
  auto path = owned(canvas->createGraphicsPath());
  path->addRect(CRect(0, 0, 10, 10));
  path->addRect(CRect(2, 2, 8, 8));
  canvas->setFillColor(kColorRed);
  canvas->drawGraphicsPath(path, CDrawContext::kPathFilledEvenOdd);
  EXPECT_EQ(canvas->getPixel(1, 1), kColorRed);
  EXPECT_EQ(canvas->getPixel(5, 5), CColor(0, 0, 0, 0));  // the hole
  canvas->drawGraphicsPath(path, CDrawContext::kPathFilled);
  EXPECT_EQ(canvas->getPixel(5, 5), kColorRed);

  // Black to white from x = 0 to x = 10: pixel 4's centre 4.5 is at t = 0.45, 255 * 0.45 = 114.75.
  auto gradient = owned(CGradient::makeTwoStop(0, 1, kColorBlack, kColorWhite));
  canvas->fillLinearGradient(path, *gradient, CPoint(0, 0), CPoint(10, 0));
  EXPECT_EQ(canvas->getPixel(4, 0), CColor(115, 115, 115, 255));

  // A 2 x 2 source with one coded pixel, drawn at (6, 6) from offset (1, 0): pixel (6, 6) shows
  // source pixel (1, 0).
  auto source = makeOwned<CBitmap>(2., 2.);
  dynamic_cast<HeadlessBitmap*>(source->getPlatformBitmap())->setPixel(1, 0, CColor(1, 2, 3, 255));
  canvas->drawBitmap(source, CRect(6, 6, 8, 8), CPoint(1, 0));
  EXPECT_EQ(canvas->getPixel(6, 6), CColor(1, 2, 3, 255));
  // Pixel (7, 6) would need source pixel (2, 0), outside the source: the gradient stays
  // (7.5 / 10 * 255 = 191.25). Pixel (6, 7) shows the transparent source pixel (1, 1).
  EXPECT_EQ(canvas->getPixel(7, 6), CColor(191, 191, 191, 255));
  EXPECT_EQ(canvas->getPixel(6, 7), CColor(166, 166, 166, 255));  // 6.5 / 10 * 255 = 165.75
}

TEST_F(DrawContextTest, OffscreenContextsFromTheFrame) {
  test::NullFrameCallback callback;
  auto frame = IPlatformFrame::createPlatformFrame(&callback, CRect(0, 0, 50, 50), nullptr, PlatformType::kHWND);
  ASSERT_TRUE(frame);
  auto offscreen = owned(COffscreenContext::create(frame, 8, 6, 2));
  ASSERT_TRUE(offscreen);
  EXPECT_EQ(offscreen->getWidth(), 8);
  EXPECT_EQ(offscreen->getHeight(), 6);
  EXPECT_EQ(offscreen->getSurfaceRect(), CRect(0, 0, 8, 6));
  EXPECT_EQ(offscreen->getBitmap()->getPlatformBitmap()->getSize(), CPoint(16, 12));
  EXPECT_FALSE(COffscreenContext::create(frame, 0.5, 6));
  EXPECT_FALSE(COffscreenContext::create(frame, 8, 0));
  EXPECT_FALSE(COffscreenContext::create(nullptr, 8, 6));

  // Its bitmap copies into another context.
  offscreen->setFillColor(kColorMagenta);
  offscreen->drawRect(CRect(0, 0, 8, 6), kDrawFilled);
  offscreen->copyFrom(context, CRect(10, 10, 18, 16));
  EXPECT_EQ(context->getCalls(), std::vector<std::string>{"drawBitmap 10 10 18 16 0 0 1"});
  EXPECT_EQ(context->getPixel(10, 10), kColorMagenta);
  EXPECT_EQ(context->getPixel(17, 15), kColorMagenta);
  EXPECT_EQ(context->getPixel(18, 15), CColor(0, 0, 0, 0));
}

}  // namespace
