/*
 * Tests small value types without a frame or fixture: drag and drop packages and their iterator,
 * key and cursor numbers, colour conversions, and the parsing and trimming of text. Each test is
 * independent and compares with figures written out in it. The package tests also fix the answers
 * past the last block, where the package gives an error type and the iterator a null pointer and a
 * code of its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "qpngui/lib/ccolor.h"
#include "qpngui/lib/cdropsource.h"
#include "qpngui/lib/qpnguievents.h"
#include "qpngui/lib/utf8stringview.h"

using namespace QPNGUI;

namespace {

TEST(DropSource, KeepsCopiesAndAnswersOutOfRange) {
  // On the heap so that it can be freed before the package is read; a package that kept the
  // pointer would then read freed memory.
  auto bytes = std::make_unique<char[]>(3);
  std::memcpy(bytes.get(), "abc", 3);
  auto package = CDropSource::create(bytes.get(), 3, IDataPackage::kText);
  bytes.reset();  // the package has its own copy
  // Null with size 0 is a valid empty block and counts as one, while the refused block below is
  // not added, which leaves a count of 2.
  EXPECT_TRUE(package->add(nullptr, 0, IDataPackage::kBinary));
  EXPECT_FALSE(package->add(nullptr, 4, IDataPackage::kBinary));  // null bytes with a size
  ASSERT_EQ(package->getCount(), 2u);

  const void* data = nullptr;
  IDataPackage::Type type = IDataPackage::kError;
  EXPECT_EQ(package->getData(0, data, type), 3u);
  EXPECT_EQ(std::memcmp(data, "abc", 3), 0);
  EXPECT_EQ(type, IDataPackage::kText);
  EXPECT_EQ(package->getData(1, data, type), 0u);
  EXPECT_EQ(data, nullptr);

  // Both outputs get values that getData would not produce, so a write for an index out of range
  // would show.
  data = &type;
  type = IDataPackage::kFilePath;
  EXPECT_EQ(package->getData(2, data, type), 0u);  // outputs untouched
  EXPECT_EQ(data, &type);
  EXPECT_EQ(type, IDataPackage::kFilePath);
  EXPECT_EQ(package->getDataType(2), IDataPackage::kError);
  EXPECT_EQ(package->getDataSize(2), 0u);
}

TEST(DropSource, IteratorReportsTheOlderTypeCodes) {
  auto package = owned(new CDropSource);
  package->add("p", 1, IDataPackage::kFilePath);
  package->add("t", 1, IDataPackage::kText);
  package->add("r", 1, IDataPackage::kBinary);
  DataPackageIterator it(package);
  uint32_t size = 0;
  int32_t type = 99;
  std::vector<int32_t> types;
  for (const void* p = it.first(size, type); p; p = it.next(size, type))
    types.push_back(type);
  EXPECT_EQ(types, (std::vector<int32_t>{0, 2, -1}));
  EXPECT_EQ(size, 0u);  // past the last block
  // Each call of first or next moves the index on by one, including the one that finds nothing:
  // three blocks and one failed step make 4.
  EXPECT_EQ(it.index, 4);
  // Past the end the code is -2, distinct from the -1 of a binary block.
  EXPECT_EQ(it.typeAt(3), -2);

  auto empty = owned(new CDropSource);
  DataPackageIterator none(empty);
  EXPECT_EQ(none.first(size, type), nullptr);
  EXPECT_EQ(none.index, 1);
}

// The numbers are written out, so a name inserted among the others shows up here as a shifted
// value, even though code using the names still compiles.
TEST(KitValues, KeyAndCursorNumbers) {
  EXPECT_EQ(VKEY_BACK, 1);
  EXPECT_EQ(VKEY_TAB, 2);
  EXPECT_EQ(VKEY_RETURN, 4);
  EXPECT_EQ(VKEY_ESCAPE, 6);
  EXPECT_EQ(VKEY_SPACE, 7);
  EXPECT_EQ(VKEY_LEFT, 11);
  EXPECT_EQ(VKEY_PAGEDOWN, 16);
  EXPECT_EQ(VKEY_ENTER, 19);
  EXPECT_EQ(VKEY_NUMPAD9, 33);
  EXPECT_EQ(VKEY_DIVIDE, 39);
  EXPECT_EQ(VKEY_F12, 51);
  EXPECT_EQ(VKEY_SHIFT, 54);
  EXPECT_EQ(VKEY_ALT, 56);
  EXPECT_EQ(kCursorCopy, 7);
  EXPECT_EQ(MODIFIER_CONTROL, 8);
}

TEST(KitValues, HueConversions) {
  struct Case {
    CColor color;
    double h, s, v;     // toHSV
    double hl, sl, l;   // toHSL
  };
  // (255, 128, 0): the largest is red; hue (128/255) * 60 = 30.1176 either way.
  // (64, 128, 192): HSV s = 1 - 64/192 = 2/3, hue (0 - 0.5) * 60 + 240 = 210, v = 192/255;
  //   HSL l = (0.75294 + 0.25098) / 2 = 0.50196, chroma 0.50196, s = chroma / (2 - 2 l) = 0.503937.
  // Grey (90, 90, 90): hue and saturation 0.
  const Case cases[] = {
      {CColor(255, 128, 0), 30.117647, 1.0, 1.0, 30.117647, 1.0, 0.5},
      {CColor(64, 128, 192), 210.0, 2.0 / 3.0, 192.0 / 255.0, 210.0, 0.503937, 128.0 / 255.0},
      {CColor(90, 90, 90), 0, 0, 90.0 / 255.0, 0, 0, 90.0 / 255.0},
      {CColor(0, 0, 0), 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // -1 is no expected result, so an output left unset is noticed. The same variables are used
    // for HSL below, where the third one is the lightness.
    double h = -1, s = -1, v = -1;
    c.color.toHSV(h, s, v);
    // Hue and saturation are compared more loosely because some expected figures are rounded to
    // six decimals.
    EXPECT_NEAR(h, c.h, 1e-5);
    EXPECT_NEAR(s, c.s, 1e-5);
    EXPECT_NEAR(v, c.v, 1e-9);
    c.color.toHSL(h, s, v);
    EXPECT_NEAR(h, c.hl, 1e-5);
    EXPECT_NEAR(s, c.sl, 1e-5);
    EXPECT_NEAR(v, c.l, 1e-9);
  }
  // Red largest with blue above green: the hue wraps below 360.
  double h, s, v;
  CColor(255, 0, 51).toHSL(h, s, v);
  EXPECT_NEAR(h, 348.0, 1e-9);  // fmod(-0.2, 6) * 60 + 360
}

// Leading blanks are skipped and reading stops at the first character that does not belong to a
// number. Text without a number, and null, give 0, so the result alone cannot tell failure from a
// real zero.
TEST(KitValues, NumbersFromText) {
  EXPECT_DOUBLE_EQ(UTF8StringView("  3.25xyz").toDouble(), 3.25);
  EXPECT_DOUBLE_EQ(UTF8StringView("-1e2").toDouble(), -100);
  EXPECT_DOUBLE_EQ(UTF8StringView("+7").toDouble(), 7);
  EXPECT_DOUBLE_EQ(UTF8StringView("1,5").toDouble(), 1);  // a comma is no decimal point
  EXPECT_DOUBLE_EQ(UTF8StringView("abc").toDouble(), 0);
  EXPECT_DOUBLE_EQ(textToNumber(nullptr), 0);
}

TEST(KitValues, TrimmingByCodePoints) {
  EXPECT_EQ(trim(UTF8String(" \t ab c \n")), UTF8String("ab c"));
  // An empty test function means whitespace, so only the side is restricted here.
  TrimOptions left{TrimOptions::kLeft, {}};
  EXPECT_EQ(trim(UTF8String("  x  "), left), UTF8String("x  "));
  // Two-byte "é" (U+00E9) removed from the end, "ü" kept.
  TrimOptions accents{TrimOptions::kRight, [](char32_t cp) { return cp == 0xE9; }};
  // Both letters start with the byte C3, so trimming byte by byte could damage the one that stays;
  // the test function has to see whole code points.
  EXPECT_EQ(trim(UTF8String("\xC3\xBC\xC3\xA9\xC3\xA9"), accents), UTF8String("\xC3\xBC"));
  EXPECT_EQ(trim(UTF8String("   ")), UTF8String(""));
}

}  // namespace
