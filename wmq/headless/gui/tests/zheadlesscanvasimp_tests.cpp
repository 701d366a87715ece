// The headless back end's raster rules, pixel by pixel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../common/misc/tests/assert_capture.h"
#include "gui/zbitmap.h"
#include "gui/zdrawinfo.h"
#include "gui/zheadlessbitmapimp.h"
#include "gui/zheadlesscanvasimp.h"
#include "gui/zonscreencanvas.h"
#include "xh/art/art.h"

using wmqtest::AssertCapture;

namespace {

constexpr ZRgba kClear = {0, 0, 0, 0};
constexpr ZRgba kWhite = {255, 255, 255, 255};
constexpr ZRgba kBlack = {0, 0, 0, 255};
constexpr ZRgba kRed = {255, 0, 0, 255};

// Rows of '#' (the colour given) and '.' (clear) of a surface area.
std::vector<std::string> Picture(const ZHeadlessCanvasImp& imp, ZRect area, ZRgba ink) {
    std::vector<std::string> rows;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        std::string row;
        for (int32_t x = area.left; x < area.right; ++x) {
            const ZRgba p = imp.GetPixel(x, y);
            row += p == ink ? '#' : p == kClear ? '.' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

using Rows = std::vector<std::string>;

TEST(ZBlendOverTest, SourceOverInStraightAlpha) {
    const struct {
        ZRgba dst, src, out;
    } cases[] = {
        {kWhite, kRed, kRed},
        {kWhite, {255, 0, 0, 0}, kWhite},
        // Opaque destination: (s * 128 + d * 127) / 255: 255 * 127 / 255 = 127.
        {{0, 0, 255, 255}, {255, 0, 0, 128}, {128, 0, 127, 255}},
        // Black at 128 halves: 200 * 127 / 255 = 99.6 -> 100, 100 -> 49.8 -> 50, 50 -> 24.9 -> 25.
        {{200, 100, 50, 255}, {0, 0, 0, 128}, {100, 50, 25, 255}},
        // Clear destination: the source as it is.
        {kClear, {255, 0, 0, 128}, {255, 0, 0, 128}},
        // Both at 128: a255 = 255 * 128 + 128 * 127 = 48896, out.a = 48896 / 255 = 191.7 -> 192;
        // red 255 * 255 * 128 / 48896 = 170.2 -> 170; blue 255 * 128 * 127 / 48896 = 84.8 -> 85.
        {{0, 0, 255, 128}, {255, 0, 0, 128}, {170, 0, 85, 192}},
    };
    for (const auto& t : cases) {
        const ZRgba got = ZBlendOver(t.dst, t.src);
        EXPECT_EQ(got, t.out) << int(got.r) << " " << int(got.g) << " " << int(got.b) << " " << int(got.a);
    }
}

TEST(HeadlessCanvas, NewSurfaceDrawsOpaqueBlackOnePixelArial12) {
    ZHeadlessCanvasImp imp(4, 4);
    EXPECT_EQ(imp.GetWidth(), 4);
    EXPECT_EQ(imp.GetPixel(0, 0), kClear);
    EXPECT_EQ(imp.GetColor(), kBlack);
    EXPECT_EQ(imp.GetLineWidth(), 1);
    EXPECT_EQ(imp.GetFontName(), "Arial");
    EXPECT_EQ(imp.GetFontSize(), 12);
    EXPECT_EQ(imp.GetFontStyle(), 0);
    imp.SetFontByIndex(4, 1);
    EXPECT_EQ(imp.GetFontSizeExact(), 9.0f);
    EXPECT_EQ(imp.GetFontStyle(), 1);
    // Outside 0 to 4 the nearest index font, as on every back end.
    const struct {
        int32_t index, pixels;
    } outside[] = {{5, 9}, {INT32_MAX, 9}, {-1, 18}, {INT32_MIN, 18}};
    for (const auto& f : outside) {
        imp.SetFont("Tahoma", 30, 0);
        imp.SetFontByIndex(f.index, 2);
        EXPECT_EQ(imp.GetFontName(), "Arial") << f.index;
        EXPECT_EQ(imp.GetFontSizeExact(), float(f.pixels)) << f.index;
        EXPECT_EQ(imp.GetFontStyle(), 2) << f.index;
    }
    imp.SetFont("Tahoma", 20, 0xFF);  // only bold, italic and underline kept
    EXPECT_EQ(imp.GetFontStyle(), 7);
}

TEST(HeadlessCanvas, FrameAndFillCoverLeftToRightMinusOne) {
    ZHeadlessCanvasImp imp(12, 12);
    imp.FrameRect({0, 0, 10, 10});
    EXPECT_EQ(Picture(imp, {0, 0, 11, 11}, kBlack), (Rows{
                                                       "##########.",
                                                       "#........#.",
                                                       "#........#.",
                                                       "#........#.",
                                                       "#........#.",
                                                       "#........#.",
                                                       "#........#.",
                                                       "#........#.",
                                                       "#........#.",
                                                       "##########.",
                                                       "...........",
                                                   }));
    ZHeadlessCanvasImp fill(12, 12);
    fill.FillRect({2, 3, 5, 4});
    EXPECT_EQ(Picture(fill, {1, 2, 6, 5}, kBlack), (Rows{".....", ".###.", "....."}));
    // Translucent outlines: each pixel, corners too, is covered once.
    ZHeadlessCanvasImp glass(6, 6);
    glass.Fill(kWhite);
    glass.SetColor({255, 0, 0}, 128);
    glass.FrameRect({0, 0, 5, 5});
    const ZRgba once = {255, 127, 127, 255};  // 255 * 127 / 255 = 127
    EXPECT_EQ(glass.GetPixel(0, 0), once);
    EXPECT_EQ(glass.GetPixel(4, 4), once);
    EXPECT_EQ(glass.GetPixel(2, 0), once);
    EXPECT_EQ(glass.GetPixel(2, 2), kWhite);
}

TEST(HeadlessCanvas, ClipRectEllipseAndClear) {
    ZHeadlessCanvasImp imp(30, 30);
    imp.SetClipRect({10, 10, 20, 20});
    imp.FillRect({0, 0, 100, 100});
    EXPECT_EQ(imp.GetPixel(10, 10), kBlack);
    EXPECT_EQ(imp.GetPixel(19, 19), kBlack);
    EXPECT_EQ(imp.GetPixel(9, 10), kClear);
    EXPECT_EQ(imp.GetPixel(20, 19), kClear);
    // ClearRect is clipped too, and makes pixels transparent.
    imp.ResetClip();
    imp.FillRect({0, 0, 30, 30});
    imp.SetClipRect({0, 0, 5, 5});
    imp.ClearRect({3, 3, 10, 10});
    EXPECT_EQ(imp.GetPixel(3, 3), kClear);
    EXPECT_EQ(imp.GetPixel(4, 4), kClear);
    EXPECT_EQ(imp.GetPixel(5, 5), kBlack);
    EXPECT_EQ(imp.GetPixel(2, 3), kBlack);

    // Ellipse of the box {-1, -1, 10, 10}: centre (4.5, 4.5), radii 5.5.
    ZHeadlessCanvasImp round(12, 12);
    round.SetClipEllipse({0, 0, 10, 10});
    round.FillRect({0, 0, 12, 12});
    // Row y keeps the columns with (x - 4)^2 + (y - 4)^2 <= 30.25 (centres x + 0.5 against 4.5).
    EXPECT_EQ(Picture(round, {0, 0, 11, 11}, kBlack), (Rows{
                                                         ".#######...",
                                                         "#########..",
                                                         "##########.",
                                                         "##########.",
                                                         "##########.",
                                                         "##########.",
                                                         "##########.",
                                                         "#########..",
                                                         ".#######...",
                                                         "..#####....",
                                                         "...........",
                                                     }));
}

TEST(HeadlessCanvas, LinesIncludeBothEndsDashesAndRoundCaps) {
    ZHeadlessCanvasImp imp(16, 10);
    imp.MoveTo({0, 0});
    imp.LineTo({4, 2});  // minor = floor((2 k 2 + 4) / 8): 0, 1, 1, 2, 2
    imp.SetLineStyle(1);
    imp.MoveTo({0, 5});
    imp.LineTo({11, 5});  // 3 on, 1 off per width: 3, 7 and 11 left out
    imp.SetLineStyle(2);  // solid
    imp.MoveTo({12, 6});
    imp.LineTo({15, 6});
    EXPECT_EQ(Picture(imp, {0, 0, 16, 7}, kBlack), (Rows{
                                                       "#...............",
                                                       ".##.............",
                                                       "...##...........",
                                                       "................",
                                                       "................",
                                                       "###.###.###.....",
                                                       "............####",
                                                   }));
    // Width 3: pixel centres within 1.5 of the segment (5.5, 5.5)-(9.5, 5.5).
    ZHeadlessCanvasImp wide(16, 10);
    wide.SetLineWidth(3);
    wide.MoveTo({5, 5});
    wide.LineTo({9, 5});
    EXPECT_EQ(Picture(wide, {2, 2, 13, 9}, kBlack), (Rows{
                                                       "...........",
                                                       "...........",
                                                       "..#######..",
                                                       "..#######..",
                                                       "..#######..",
                                                       "...........",
                                                       "...........",
                                                   }));
    // Ends far outside the surface cost nothing and still land on the diagonal.
    ZHeadlessCanvasImp far(10, 10);
    far.MoveTo({-2000000000, -2000000000});
    far.LineTo({2000000000, 2000000000});
    for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(far.GetPixel(i, i), kBlack) << i;
    EXPECT_EQ(far.GetPixel(1, 0), kClear);
}

TEST(HeadlessCanvas, PolygonsFillByEvenOddAtPixelCentres) {
    ZHeadlessCanvasImp square(6, 6);
    const ZPoint box[4] = {{1, 1}, {4, 1}, {4, 4}, {1, 4}};
    square.FillPolygon(box, 4);
    EXPECT_EQ(Picture(square, {0, 0, 6, 6}, kBlack), (Rows{"......", ".###..", ".###..", ".###..", "......",
                                                          "......"}));
    // A pentagram: the inner pentagon crosses the outline twice more, so even-odd leaves it out.
    ZHeadlessCanvasImp star(40, 40);
    const ZPoint points[5] = {{20, 2}, {31, 35}, {3, 14}, {37, 14}, {9, 35}};
    star.FillPolygon(points, 5);
    EXPECT_EQ(star.GetPixel(20, 20), kClear);
    EXPECT_EQ(star.GetPixel(20, 8), kBlack);   // top point
    EXPECT_EQ(star.GetPixel(8, 15), kBlack);   // left point
    EXPECT_EQ(star.GetPixel(20, 38), kClear);  // between the lower points
    // The outline closes the figure.
    ZHeadlessCanvasImp outline(6, 6);
    const ZPoint corner[3] = {{0, 0}, {4, 0}, {0, 4}};
    outline.FramePolygon(corner, 3);
    EXPECT_EQ(Picture(outline, {0, 0, 6, 6}, kBlack), (Rows{"#####.", "#..#..", "#.#...", "##....", "#.....",
                                                           "......"}));
}

TEST(HeadlessCanvas, TextIsLaidOutAsTheGdiPlusBackEndDoes) {
    ZHeadlessCanvasImp imp(110, 30);
    EXPECT_EQ(imp.GetTextWidth(""), 0);
    EXPECT_EQ(imp.GetTextWidth("abc"), 18);             // 3 * 12 / 2
    EXPECT_EQ(imp.GetTextWidth("\xC3\xA9"), 6);         // one UTF-16 unit
    EXPECT_EQ(imp.GetTextWidth("\xF0\x9F\x98\x80"), 12);  // a surrogate pair
    imp.SetFont("Arial", 11, 0);
    EXPECT_EQ(imp.GetTextWidth("abc"), 17);  // ceil(16.5)

    // Size 12: cells 6 wide, ascent 9.6, descent 2.4; the 5 x 8 font at scale 1 (5 <= 6,
    // 7 <= 9.6, 1 <= 2.4), its baseline at y + 9.6 rounded. "ab", right and bottom (4 | 0x20)
    // in {0, 0, 100, 20}: x = 100 - 12 = 88, y = bottom - S = 8, baseline 18, glyph tops at 11;
    // "a" at 88, "b" at 94.
    imp.SetFont("Arial", 12, 0);
    imp.DrawText("ab", {0, 0, 100, 20}, kZAlignRight | kZAlignBottom);
    EXPECT_EQ(Picture(imp, {86, 10, 101, 19}, kBlack), (Rows{
                                                           "...............",
                                                           "........#......",
                                                           "........#......",
                                                           "...###..#.##...",
                                                           "......#.##..#..",
                                                           "...####.#...#..",
                                                           "..#...#.#...#..",
                                                           "...####.####...",
                                                           "...............",
                                                       }));

    // Centred in {0, 0, 100, 21}: yTop = 0 - (9.6 + 0.5) - (2.4 + 0.5) + 12 = -1, yBottom = 9,
    // y = 4, baseline 14, tops at 7; x = (100 - 12) / 2 = 44: "a" at 44, "b" at 50.
    ZHeadlessCanvasImp centred(110, 30);
    centred.DrawText("ab", {0, 0, 100, 21}, 0);
    EXPECT_EQ(centred.GetPixel(50, 7), kBlack);   // b's stem
    EXPECT_EQ(centred.GetPixel(50, 6), kClear);
    EXPECT_EQ(centred.GetPixel(45, 9), kBlack);   // a's top stroke
    EXPECT_EQ(centred.GetPixel(44, 9), kClear);
    EXPECT_EQ(centred.GetPixel(53, 13), kBlack);  // b's bottom stroke
    EXPECT_EQ(centred.GetPixel(50, 14), kClear);

    // Wider than its rect: "abcd" (W = 24) centred in {10, 0, 30, 20} starts at x = (10 + 30 -
    // 24) / 2 = 8: glyphs at 8, 14, 20 and 26, cut to [10, 30). y = 3.5, baseline 13.1 -> 13,
    // tops at 6; glyph row 4 (y = 10): ".####", "#...#", "#....", "#...#". The clip does not
    // apply to text.
    ZHeadlessCanvasImp wide(40, 20);
    wide.SetClipRect({50, 50, 60, 60});
    wide.DrawText("abcd", {10, 0, 30, 20}, 0);
    EXPECT_EQ(Picture(wide, {6, 10, 34, 11}, kBlack), (Rows{"....###.#...#.#.....#......."}));

    // Size 8: cells 4 wide, ascent 6.4: the 3 x 5 font (upper case) at scale 1. Left and top
    // in {0, 0, 20, 20}: y = 0 - 6.9 - 2.1 + 8 = -1, baseline 5.4 -> 5, top 0. A space leaves its
    // cell empty; a character outside the font is its replacement box.
    ZHeadlessCanvasImp small(20, 10);
    small.SetFont("Arial", 8, 0);
    small.DrawText("a \xC3\xA9", {0, 0, 20, 20}, kZAlignLeft | kZAlignTop);
    EXPECT_EQ(Picture(small, {0, 0, 12, 6}, kBlack), (Rows{
                                                         ".#......###.",
                                                         "#.#.....#.#.",
                                                         "###.....#.#.",
                                                         "#.#.....#.#.",
                                                         "#.#.....###.",
                                                         "............",
                                                     }));

    // Size 20: cells 10, ascent 16, descent 4: the 5 x 8 font at scale 2. "g" left and top in
    // {0, 0, 40, 40}: y = -1, baseline 15, top 1; its descender row ".###." at rows 15 and 16.
    ZHeadlessCanvasImp large(12, 20);
    large.SetFont("Arial", 20, 0);
    large.DrawText("g", {0, 0, 40, 40}, kZAlignLeft | kZAlignTop);
    EXPECT_EQ(Picture(large, {0, 12, 10, 18}, kBlack), (Rows{
                                                           "..########",
                                                           "........##",
                                                           "........##",
                                                           "..######..",
                                                           "..######..",
                                                           "..........",
                                                       }));

    // Below size 6.25 (an ascent under 5 pixels) no glyph fits: each character is a box S high,
    // S / 2 wide less a 1-pixel gap. Size 4, "ab" left and top in {0, 0, 20, 20}: y = 0 - 3.7 - 1.3 + 4 = -1, rows
    // [-1, 3) cut to [0, 3); boxes [0, 1) and [2, 3).
    ZHeadlessCanvasImp tiny(6, 5);
    tiny.SetFont("Arial", 4, 0);
    tiny.DrawText("ab", {0, 0, 20, 20}, kZAlignLeft | kZAlignTop);
    EXPECT_EQ(Picture(tiny, {0, 0, 5, 4}, kBlack), (Rows{"#.#..", "#.#..", "#.#..", "....."}));

    // Size 18: cells 9 wide, ascent 14.4: the 5 x 8 font still at scale 1 (2 x 5 > 9). "a" and
    // U+0141 (outside the font: the replacement box, not the "A" of its low byte) left and top
    // in {0, 0, 40, 40}: y = 0 - 14.9 - 4.1 + 18 = -1, baseline 13.4 -> 13, tops at 6; "a" at
    // 0, the box at 9.
    ZHeadlessCanvasImp mid(16, 16);
    mid.SetFont("Arial", 18, 0);
    mid.DrawText("a\xC5\x81", {0, 0, 40, 40}, kZAlignLeft | kZAlignTop);
    EXPECT_EQ(Picture(mid, {0, 5, 15, 14}, kBlack), (Rows{
                                                        "...............",
                                                        ".........#####.",
                                                        ".........#...#.",
                                                        ".###.....#...#.",
                                                        "....#....#...#.",
                                                        ".####....#...#.",
                                                        "#...#....#...#.",
                                                        ".####....#####.",
                                                        "...............",
                                                    }));
}

// Size 10000 (the 5 x 8 font at scale 1000) and a long text: only what the surface shows is
// visited (painting every glyph's 10^7 pixels would take the test past its time limit). Left and top in {0, -990, 40, 40}: y = -990 - 8000.5 - 2000.5 + 10000 = -991,
// baseline 7009, the glyph's top at 9; the first row of "W" ("#...#") covers columns
// [0, 1000) from row 9 on; the next glyph starts at 5000.
TEST(HeadlessCanvas, LargeLongTextDrawsWhatTheSurfaceShows) {
    ZHeadlessCanvasImp big(8, 12);
    big.SetFont("Arial", 10000, 0);
    big.DrawText(std::string(100000, 'W').c_str(), {0, -990, 40, 40}, kZAlignLeft | kZAlignTop);
    EXPECT_EQ(Picture(big, {0, 8, 8, 12}, kBlack), (Rows{"........", "########", "########", "########"}));
}

TEST(HeadlessCanvas, CopiesKeysAlphaAndSourcesOutsideTheImage) {
    // Source row: red, key magenta (opaque), key magenta at alpha 128, green.
    ZHeadlessBitmapImp bitmap("row", 4, 1, {255, 0, 0, 255, 255, 0, 255, 255, 255, 0, 255, 128, 0, 255, 0, 255});
    ZHeadlessCanvasImp imp(8, 1);
    imp.Fill(kWhite);
    imp.DrawBitmapTransparent(&bitmap, {0, 0, 4, 1}, {0, 0}, {255, 0, 255});
    EXPECT_EQ(imp.GetPixel(0, 0), kRed);
    EXPECT_EQ(imp.GetPixel(1, 0), kWhite);                    // opaque key: left out
    EXPECT_EQ(imp.GetPixel(2, 0), (ZRgba{255, 127, 255, 255}));  // not opaque: drawn
    // Source pixels outside the bitmap draw nothing.
    imp.Fill(kWhite);
    imp.DrawBitmap(&bitmap, {0, 0, 8, 1}, {-2, 0});
    EXPECT_EQ(imp.GetPixel(1, 0), kWhite);
    EXPECT_EQ(imp.GetPixel(2, 0), kRed);
    EXPECT_EQ(imp.GetPixel(6, 0), kWhite);
    // Alpha: red at 255 * 128 / 255 = 128 over white: (0 * 128 + 255 * 127) / 255 = 127.
    imp.Fill(kWhite);
    imp.DrawBitmapAlpha(&bitmap, {0, 0, 1, 1}, {0, 0}, 128);
    EXPECT_EQ(imp.GetPixel(0, 0), (ZRgba{255, 127, 127, 255}));
    // A translucent source scales too: magenta at 128 * 128 / 255 = 64.25 -> 64 over clear.
    imp.Fill(kClear);
    imp.DrawBitmapAlpha(&bitmap, {0, 0, 1, 1}, {2, 0}, 128);
    EXPECT_EQ(imp.GetPixel(0, 0), (ZRgba{255, 0, 255, 64}));
    // Copying a surface onto itself reads the pixels from before the copy.
    imp.Fill(kClear);
    imp.DrawBitmap(&bitmap, {0, 0, 4, 1}, {0, 0});
    imp.CopyCanvas(&imp, {1, 0, 5, 1}, {0, 0});
    EXPECT_EQ(imp.GetPixel(1, 0), kRed);
    EXPECT_EQ(imp.GetPixel(4, 0), (ZRgba{0, 255, 0, 255}));
}

TEST(HeadlessCanvas, StretchesSampleTheNearestPixelOfEachCentre) {
    // Source columns {x * 10, 0, 0}.
    std::vector<uint8_t> rgba;
    for (uint8_t x = 0; x < 6; ++x) rgba.insert(rgba.end(), {uint8_t(x * 10), 0, 0, 255});
    ZHeadlessBitmapImp row("row", 6, 1, rgba);
    const struct {
        ZRect rect, source;
        std::vector<uint8_t> reds;
    } cases[] = {
        // 3 -> 2: floor((i + 0.5) * 3 / 2) = 0, 2.
        {{0, 0, 2, 1}, {0, 0, 3, 1}, {0, 20}},
        // 4 -> 2: floor((i + 0.5) * 2) = 1, 3.
        {{0, 0, 2, 1}, {0, 0, 4, 1}, {10, 30}},
        // 2 -> 5 from column 3: 3 + floor((i + 0.5) * 2 / 5) = 3, 3, 4, 4, 4.
        {{0, 0, 5, 1}, {3, 0, 5, 1}, {30, 30, 40, 40, 40}},
    };
    for (const auto& t : cases) {
        ZHeadlessCanvasImp imp(6, 1);
        imp.DrawBitmapStretched(&row, t.rect, t.source);
        for (size_t i = 0; i < t.reds.size(); ++i) EXPECT_EQ(imp.GetPixel(int32_t(i), 0).r, t.reds[i]) << i;
    }
}

TEST(HeadlessCanvas, OffscreenSurfacesAndRefusals) {
    AssertCapture asserts;
    ZHeadlessCanvasImp imp(4, 4);
    std::unique_ptr<ZCanvasImp> off(imp.CreateOffscreenImp({0, 0, 3, 2}));
    auto* surface = dynamic_cast<ZHeadlessCanvasImp*>(off.get());
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->GetWidth(), 3);
    EXPECT_EQ(surface->GetHeight(), 2);
    EXPECT_EQ(surface->GetPixel(2, 1), kClear);
    EXPECT_EQ(imp.GetLog().back(), "CreateOffscreenImp 0 0 3 2");
    std::unique_ptr<ZCanvasImp> none(imp.CreateOffscreenImp({5, 5, 0, 0}));
    EXPECT_EQ(dynamic_cast<ZHeadlessCanvasImp&>(*none).GetWidth(), 0);
    EXPECT_TRUE(asserts.reports.empty());
    // Too many pixels: refused once, then a 0 x 0 surface that draws nothing.
    ZHeadlessCanvasImp huge(100000, 100000);
    ASSERT_EQ(asserts.reports.size(), 1u);
    EXPECT_EQ(asserts.reports[0].expression, "mImage != 0L");
    EXPECT_EQ(huge.GetWidth(), 0);
    huge.FillRect({0, 0, 10, 10});
    huge.MoveTo({0, 0});
    huge.LineTo({5, 5});
    huge.DrawText("x", {0, 0, 10, 10}, 0);
    EXPECT_EQ(asserts.reports.size(), 1u);
}

TEST(HeadlessBitmap, BadPixelsOrUnknownNamesAreReportedOnceAndAnswerZero) {
    AssertCapture asserts;
    ZHeadlessBitmapImp shortData("short", 2, 2, std::vector<uint8_t>(15, 0));
    ZHeadlessBitmapImp unknown("no_such_image.png");
    ASSERT_EQ(asserts.reports.size(), 2u);
    EXPECT_EQ(asserts.reports[0].expression, "mImage != 0");
    EXPECT_EQ(asserts.reports[1].file, "wmq/headless/gui/zheadlessbitmapimp");
    EXPECT_STREQ(unknown.GetName(), "no_such_image.png");
    EXPECT_EQ(unknown.GetWidth(), 0);
    EXPECT_EQ(shortData.GetHeight(), 0);
    ZHeadlessCanvasImp imp(4, 4);
    imp.DrawBitmap(&unknown, {0, 0, 4, 4}, {0, 0});
    imp.DrawBitmapStretched(&shortData, {0, 0, 4, 4}, {0, 0, 2, 2});
    EXPECT_EQ(imp.GetPixel(0, 0), kClear);
    EXPECT_EQ(asserts.reports.size(), 2u);
}

#if XH_ART_HAVE_DATA
TEST(HeadlessBitmap, LoadsTheGeneratedArtAndAFilmStripShowsEachFrame) {
    AssertCapture asserts;
    const xh::art::ImageInfo* info = xh::art::findImage("klcs_mkr_low.png");
    ASSERT_NE(info, nullptr);
    ZBitmap strip(new ZHeadlessBitmapImp("klcs_mkr_low.png"));
    EXPECT_EQ(strip.GetWidth(), info->width);
    EXPECT_EQ(strip.GetHeight(), info->height);
    const int32_t w = info->cellWidth(), h = info->cellHeight();
    ZDrawAnim anim;
    anim.SetFilmStrip(&strip, info->frames, h, {0, 0});
    for (int32_t frame = 0; frame < info->frames; ++frame) {
        ZHeadlessCanvasImp imp(w, h);
        ZOnscreenCanvas canvas(&imp);
        anim.DrawAnim(&canvas, 0, {0, 0, w, h}, frame);
        EXPECT_EQ(xh::art::frameShown(*info, [&](int32_t x, int32_t y) {
                      const ZRgba c = imp.GetPixel(x, y);
                      return xh::art::Rgb{c.r, c.g, c.b};
                  }),
                  frame);
    }
    EXPECT_TRUE(asserts.reports.empty());
}
#endif

}  // namespace
