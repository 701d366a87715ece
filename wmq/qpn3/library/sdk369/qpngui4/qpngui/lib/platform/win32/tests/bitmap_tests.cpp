// GDI+ bitmaps: sizes, resource and stream loading, pixel access and GDI handles.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "pixels.h"
#include "qpngui/lib/cbitmap.h"
#include "qpngui/lib/platform/win32/gdiplusglobals.h"
#include "xh/art/art.h"

namespace QPNGUI {
namespace {

using test::readPixels;

class GdiplusBitmapTest : public testing::Test {
protected:
  // As a fixture member this is built before a test body runs and destroyed after it, so GDI+
  // outlasts the bitmaps that are local to the test.
  GDIPlusScope gdiplus;
};

// The bytes of a "PNG" resource of the test module.
std::string resourceBytes(const char* name) {
  // A null module means the executable of the running process. A resource that is not found gives
  // an empty string, which the caller has to check.
  HRSRC res = FindResourceA(nullptr, name, "PNG");
  if (!res)
    return {};
  const auto* bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, res)));
  return std::string(bytes, SizeofResource(nullptr, res));
}

TEST_F(GdiplusBitmapTest, SizeIsKeptAsGivenAndThePictureCutToWholePixels) {
  // The fractions separate the two sizes: getSize must still answer 10.7 x 5.2, while the GDI+
  // image is 10 x 5, which makes the 50 pixels counted below.
  const CPoint size(10.7, 5.2);
  auto bitmap = IPlatformBitmap::create(&size);
  auto* gdi = dynamic_cast<GdiplusBitmap*>(bitmap.get());
  ASSERT_NE(gdi, nullptr);
  EXPECT_EQ(gdi->getSize(), size);
  UINT width = 0;
  UINT height = 0;
  GdipGetImageWidth(gdi->getBitmap(), &width);
  GdipGetImageHeight(gdi->getBitmap(), &height);
  EXPECT_EQ(width, 10u);
  EXPECT_EQ(height, 5u);
  EXPECT_EQ(gdi->getScaleFactor(), 1.);
  // Setting a scale factor is expected to have no effect: it stays 1.
  gdi->setScaleFactor(2.);
  EXPECT_EQ(gdi->getScaleFactor(), 1.);
  // A new picture is transparent black.
  const test::Pixels pixels = readPixels(*gdi);
  ASSERT_EQ(pixels.colors.size(), 50u);
  for (const CColor& c : pixels.colors)
    EXPECT_EQ(c, CColor(0, 0, 0, 0));

  // A null size still gives an object, but one without a picture: its size is 0 x 0, and both the
  // pixel lock and the GDI handle come back null.
  auto empty = IPlatformBitmap::create(nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->getSize(), CPoint(0, 0));
  EXPECT_EQ(empty->lockPixels(false), nullptr);
  EXPECT_EQ(static_cast<GdiplusBitmap*>(empty.get())->createHBitmap(), nullptr);
}

TEST_F(GdiplusBitmapTest, FilmStripLoadsByNameAndEachFrameIsToldApart) {
  const xh::art::ImageInfo* info = xh::art::findImage("klcs_tsw.png");
  ASSERT_NE(info, nullptr);
  CBitmap bitmap(CResourceDescription("klcs_tsw.png"));
  auto* gdi = dynamic_cast<GdiplusBitmap*>(bitmap.getPlatformBitmap());
  ASSERT_NE(gdi, nullptr);
  EXPECT_EQ(gdi->getSize(), CPoint(info->width, info->height));
  const test::Pixels pixels = readPixels(*gdi);
  ASSERT_FALSE(pixels.colors.empty());
  // The centre of each cell in the strip's first column is handed to frameAround together with a
  // pixel reader. It must answer the same k the cell was computed from, so a strip decoded with
  // shifted or reordered frames fails here.
  for (int k = 0; k < info->frames; ++k) {
    const int32_t cx = info->cellX(0) + info->cellWidth() / 2, cy = info->cellY(k) + info->cellHeight() / 2;
    EXPECT_EQ(xh::art::frameAround(*info, cx, cy, [&](int32_t x, int32_t y) {
                const CColor& c = pixels.at(x, y);
                return xh::art::Rgb{c.red, c.green, c.blue};
              }, 0),
              k);
  }
  // A second load is refused and keeps the picture.
  EXPECT_FALSE(gdi->load(CResourceDescription("klcs_led_low.png")));
  // The size must still be that of the strip, not of the refused image.
  EXPECT_EQ(gdi->getSize(), CPoint(info->width, info->height));
}

TEST_F(GdiplusBitmapTest, NameFoundOnlyAsBitmapResourceLoadsFromThere) {
  auto bitmap = owned(new GdiplusBitmap);
  ASSERT_TRUE(bitmap->load(CResourceDescription("ONLY_BITMAP")));
  EXPECT_EQ(bitmap->getSize(), CPoint(2, 2));
  // Top row red, white; bottom row blue, green.
  const test::Pixels pixels = readPixels(*bitmap);
  // The count is asserted first because the lookups below need all 2 x 2 pixels.
  ASSERT_EQ(pixels.colors.size(), 4u);
  // Four different colours reveal swapped rows, swapped columns and exchanged red and blue
  // channels alike.
  EXPECT_EQ(pixels.at(0, 0), CColor(255, 0, 0, 255));
  EXPECT_EQ(pixels.at(1, 0), CColor(255, 255, 255, 255));
  EXPECT_EQ(pixels.at(0, 1), CColor(0, 0, 255, 255));
  EXPECT_EQ(pixels.at(1, 1), CColor(0, 255, 0, 255));
}

TEST_F(GdiplusBitmapTest, MissingOrUndecodableSourcesGiveNoBitmap) {
  // A name that does not exist, an integer id that does not exist, and a resource whose bytes are
  // no image must all fail and leave the GDI+ bitmap null.
  for (const CResourceDescription& desc : {CResourceDescription("no_such_image.png"), CResourceDescription(4711u),
                                           CResourceDescription("TEN_BYTES")}) {
    auto bitmap = owned(new GdiplusBitmap);
    EXPECT_FALSE(bitmap->load(desc));
    EXPECT_EQ(bitmap->getBitmap(), nullptr);
  }
  // The factory functions report failure by a null pointer, for bytes that are no image as well as
  // for null arguments.
  EXPECT_EQ(GdiplusBitmap::createFromMemory("0123456789", 10), nullptr);
  EXPECT_EQ(GdiplusBitmap::createFromMemory(nullptr, 10), nullptr);
  EXPECT_EQ(GdiplusBitmap::createFromPath("C:\\no\\such\\file.png"), nullptr);
  EXPECT_EQ(GdiplusBitmap::createFromPath(nullptr), nullptr);
}

TEST_F(GdiplusBitmapTest, DecodesFromMemoryAndFromAFile) {
  const std::string png = resourceBytes("klcs_led_low.png");
  ASSERT_FALSE(png.empty());
  auto fromMemory = GdiplusBitmap::createFromMemory(png.data(), static_cast<uint32_t>(png.size()));
  ASSERT_NE(fromMemory, nullptr);
  EXPECT_EQ(fromMemory->getSize(), CPoint(26, 26));

  // A path with a character outside every ANSI code page.
  wchar_t dir[MAX_PATH] = {};
  ASSERT_NE(GetTempPathW(MAX_PATH, dir), 0u);
  const std::wstring path = std::wstring(dir) + L"kit_\u0416.png";
  FILE* file = _wfopen(path.c_str(), L"wb");
  ASSERT_NE(file, nullptr);
  fwrite(png.data(), 1, png.size(), file);
  fclose(file);
  // The length -1 makes the conversion include the terminating zero, so n counts it and the string
  // holds one zero more than the path. Passing c_str() makes that harmless.
  const int n = WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, utf8.data(), n, nullptr, nullptr);
  auto fromFile = GdiplusBitmap::createFromPath(utf8.c_str());
  ASSERT_NE(fromFile, nullptr);
  EXPECT_EQ(fromFile->getSize(), CPoint(26, 26));
  // GDI+ can keep the file of a bitmap open while the bitmap lives, so the bitmap goes before the
  // file is deleted.
  fromFile = nullptr;
  DeleteFileW(path.c_str());

  // An empty result is expected even for a bitmap that decoded properly.
  EXPECT_TRUE(GdiplusBitmap::createMemoryPNGRepresentation(fromMemory).empty());
  EXPECT_TRUE(GdiplusBitmap::createMemoryPNGRepresentation(nullptr).empty());
}

TEST_F(GdiplusBitmapTest, PremultipliedLockScalesColoursByAlpha) {
  const CPoint size(3, 2);
  auto bitmap = owned(new GdiplusBitmap(size));
  test::writePixels(*bitmap, [](int, int) { return CColor(200, 100, 50, 128); });
  // Written back on unlock; read straight it is unchanged.
  EXPECT_EQ(readPixels(*bitmap).at(2, 1), CColor(200, 100, 50, 128));
  // Premultiplied: 200 * 128 / 255 = 100.4, 100 * 128 / 255 = 50.2, 50 * 128 / 255 = 25.1.
  const CColor c = readPixels(*bitmap, true).at(1, 1);
  // The tolerance of 1 allows for the rounding of the conversion. Alpha itself is not scaled and
  // must match exactly.
  EXPECT_NEAR(c.red, 100, 1);
  EXPECT_NEAR(c.green, 50, 1);
  EXPECT_NEAR(c.blue, 25, 1);
  EXPECT_EQ(c.alpha, 128);

  auto access = bitmap->lockPixels(false);
  ASSERT_NE(access, nullptr);
  // Three pixels of 4 bytes make 12. A row may be padded, so more is accepted.
  EXPECT_GE(access->getBytesPerRow(), 12u);
  // The pixel access keeps its bitmap alive.
  GdiplusBitmap* raw = bitmap.get();
  bitmap = nullptr;
  // The one reference left is the one held by the pixel access. raw may be used just up to the
  // next line, where dropping the access lets the bitmap go.
  EXPECT_EQ(raw->getNbReference(), 1);
  access = nullptr;
}

TEST_F(GdiplusBitmapTest, GdiHandleOfThePicture) {
  const CPoint size(4, 3);
  auto bitmap = owned(new GdiplusBitmap(size));
  HBITMAP handle = bitmap->createHBitmap();
  ASSERT_NE(handle, nullptr);
  BITMAP info{};
  // The dimensions are read back from GDI itself, independently of the bitmap object.
  ASSERT_NE(GetObjectW(handle, sizeof info, &info), 0);
  EXPECT_EQ(info.bmWidth, 4);
  EXPECT_EQ(info.bmHeight, 3);
  // The caller owns the handle that createHBitmap returns and has to delete it.
  DeleteObject(handle);
}

}  // namespace
}  // namespace QPNGUI
