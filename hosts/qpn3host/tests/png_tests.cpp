// The tool's PNG writer, checked byte by byte on a picture small enough to work out by hand.
#include <gtest/gtest.h>

#include "qpn3host/editorsession.h"

namespace {

using namespace qpn3host;

uint32_t Be32(const std::vector<uint8>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

TEST(Png, OnePixelInOneStoredBlock) {
    Picture p;
    p.width = 1;
    p.height = 1;
    p.rgba = {1, 2, 3, 4};
    const std::vector<uint8> png = encodePng(p);
    const std::vector<uint8> signature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    ASSERT_GE(png.size(), 8u + 25u + 12u);
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
    // IHDR: length 13, 1 x 1, 8 bits, colour type 6 (RGBA).
    EXPECT_EQ(Be32(png, 8), 13u);
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    EXPECT_EQ(Be32(png, 16), 1u);
    EXPECT_EQ(Be32(png, 20), 1u);
    EXPECT_EQ(png[24], 8);
    EXPECT_EQ(png[25], 6);
    // IDAT: zlib header 78 01, a final stored block of 5 bytes (filter 0 and the pixel),
    // then Adler-32 of 00 01 02 03 04: a = 1 + 10 = 11, b = 1 + 2 + 4 + 7 + 11 = 25.
    const size_t idat = 8 + 25;
    EXPECT_EQ(std::string(png.begin() + idat + 4, png.begin() + idat + 8), "IDAT");
    EXPECT_EQ(Be32(png, idat), 2u + 5u + 5u + 4u);
    const std::vector<uint8> body(png.begin() + idat + 8, png.begin() + idat + 8 + 16);
    const std::vector<uint8> expected = {0x78, 0x01, 1, 5, 0, 0xFA, 0xFF, 0, 1, 2, 3, 4, 0x00, 0x19, 0x00, 0x0B};
    EXPECT_EQ(body, expected);
    // IEND closes it with the CRC of the bare type: AE 42 60 82.
    const std::vector<uint8> iend(png.end() - 12, png.end());
    EXPECT_EQ(iend, (std::vector<uint8>{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
}

TEST(Png, RefusesPicturesWhosePixelsDoNotMatchTheirSize) {
    Picture p;
    p.width = 2;
    p.height = 2;
    p.rgba.assign(12, 0);
    EXPECT_FALSE(writePng("unused.png", p));
    p.width = 0;
    EXPECT_FALSE(writePng("unused.png", p));
}

}  // namespace
