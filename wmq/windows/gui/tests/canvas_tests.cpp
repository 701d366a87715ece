// The GDI+ back end: the shared canvas table on the offscreen surface, the drawing state,
// clips, text placement, resource bitmaps and the window surface.
#include <algorithm>
#include <memory>
#include <string>

#include "../../../common/gui/tests/canvas_cases.h"
#include "gdiplus_fixture.h"
#include "test_window.h"
#include "gui/zoffscreencanvas.h"
#include "gui/zonscreencanvas.h"
#include "gui/zwingdiplusbitmapimp.h"
#include "gui/zwingdiplusoffscreencanvasimp.h"
#include "gui/zwingdiplusonscreencanvasimp.h"

namespace {

using wmqtest::ArgbAt;
using wmqtest::GdiplusTest;
using wmqtest::Rgba;
using wmqtest::TestWindow;

// Pixels are compared as 32-bit values with alpha in the top byte, then red, green and blue.
// kClear is what a pixel of a new surface reads before anything is drawn on it.
constexpr uint32_t kClear = 0x00000000;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlack = 0xFF000000;

// Lets the shared canvas cases run on GDI+ by translating between their RGBA colours and the ARGB
// words used here. Surfaces come back as the general canvas type, so pixel access casts them down
// to the GDI+ class first.
class GdiplusBackend : public wmqtest::CanvasBackend {
public:
    std::unique_ptr<ZCanvasImp> NewSurface(int32_t width, int32_t height) override {
        return std::make_unique<ZWinGDIPlusOffscreenCanvasImp>(nullptr, ZRect{0, 0, width, height});
    }
    Rgba ReadPixel(ZCanvasImp* surface, int32_t x, int32_t y) override {
        const uint32_t c = ArgbAt(dynamic_cast<ZWinGDIPlusCanvasImp*>(surface), x, y);
        // Reorders ARGB into red, green, blue, alpha: 0x80FF0000 becomes {255, 0, 0, 128}.
        return {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)};
    }
    void Paint(ZCanvasImp* surface, Rgba color) override {
        Gdiplus::Graphics* g = dynamic_cast<ZWinGDIPlusCanvasImp*>(surface)->GetGraphics();
        // Clear replaces the pixels instead of blending over them, so a half-transparent colour
        // lands with its own alpha.
        g->Clear(Gdiplus::Color(color.a, color.r, color.g, color.b));
    }
    ZBitmapImp* NewBitmap(int32_t width, int32_t height, const std::vector<uint8_t>& rgba) override {
        std::vector<uint32_t> argb;
        // Four bytes make one pixel: 255, 0, 0, 128 becomes 0x80FF0000. The bound i + 3 skips an
        // incomplete group at the end.
        for (size_t i = 0; i + 3 < rgba.size(); i += 4)
            argb.push_back(uint32_t(rgba[i + 3]) << 24 | uint32_t(rgba[i]) << 16 | uint32_t(rgba[i + 1]) << 8 |
                           rgba[i + 2]);
        return new ZWinGDIPlusBitmapImp("test", wmqtest::ArgbBitmap(width, height, argb));
    }
    // Premultiplied surfaces round a blended channel once more.
    int BlendTolerance() const override { return 1; }
};

// Starts and stops GDI+ itself, because its base is the parameterised test class and not the GDI+
// fixture used by the tests further down.
class GdiplusCanvasTable : public ::testing::TestWithParam<wmqtest::CanvasCase> {};

TEST_P(GdiplusCanvasTable, Offscreen) {
    ULONG_PTR token = 0;
    ASSERT_TRUE(StartGdiplus(token));
    {
        // The inner block ends the life of the backend before GDI+ is shut down, as GDI+ objects
        // must not outlive the shutdown.
        wmqtest::AssertCapture asserts;
        GdiplusBackend backend;
        GetParam().run(backend);
        // The message after << is evaluated only when the expectation fails, so front() is never
        // called on an empty list.
        EXPECT_TRUE(asserts.reports.empty()) << asserts.reports.front().expression;
    }
    ShutdownGdiplus(token);
}

// The case names become part of the test names, so they have to be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, GdiplusCanvasTable, ::testing::ValuesIn(wmqtest::CanvasCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Adds an offscreen surface of a chosen size to the GDI+ fixture; each test draws on surfaces of
// its own, so no drawing state carries over.
class GdiplusCanvas : public GdiplusTest {
protected:
    std::unique_ptr<ZWinGDIPlusOffscreenCanvasImp> Surface(int32_t w, int32_t h) {
        return std::make_unique<ZWinGDIPlusOffscreenCanvasImp>(nullptr, ZRect{0, 0, w, h});
    }
};

// Checks the state of a new surface first, then each setter through the pen, brush and font
// getters. The order matters, as the defaults can only be seen before the first setter runs.
TEST_F(GdiplusCanvas, NewImpStateAndSetters) {
    auto s = Surface(4, 4);
    Gdiplus::Color c;
    s->GetPen().GetColor(&c);
    EXPECT_EQ(c.GetValue(), kBlack);
    s->GetBrush().GetColor(&c);
    EXPECT_EQ(c.GetValue(), kBlack);
    EXPECT_EQ(s->GetPen().GetWidth(), 1.0f);
    EXPECT_EQ(s->GetPen().GetStartCap(), Gdiplus::LineCapRound);
    EXPECT_EQ(s->GetPen().GetEndCap(), Gdiplus::LineCapRound);
    EXPECT_EQ(s->GetPen().GetDashCap(), Gdiplus::DashCapRound);
    EXPECT_STREQ(s->GetFontFamily(), L"Arial");
    EXPECT_EQ(s->GetFontSize(), 12);
    EXPECT_EQ(s->GetFontStyle(), 0);

    // (128 << 24) | (255 << 16) | (0 << 8) | 0.
    s->SetColor({255, 0, 0}, 128);
    s->GetPen().GetColor(&c);
    EXPECT_EQ(c.GetValue(), 0x80FF0000u);
    s->GetBrush().GetColor(&c);
    EXPECT_EQ(c.GetValue(), 0x80FF0000u);
    s->SetLineWidth(3);
    EXPECT_EQ(s->GetPen().GetWidth(), 3.0f);
    s->SetLineStyle(1);
    EXPECT_EQ(s->GetPen().GetDashStyle(), Gdiplus::DashStyleDash);
    s->SetLineStyle(2);
    EXPECT_EQ(s->GetPen().GetDashStyle(), Gdiplus::DashStyleSolid);

    s->SetFont("Times New Roman", 15, kZStyleBold | kZStyleItalic | 0x10);
    EXPECT_STREQ(s->GetFontFamily(), L"Times New Roman");
    EXPECT_EQ(s->GetFontSize(), 15);
    EXPECT_EQ(s->GetFontStyle(), 3);  // bit 0x10 is not a style

    // Indices 0 to 4 select the sizes 18, 14, 12, 11 and 9. Indices outside that range take the
    // nearest end: -7 gives 18 like index 0, while 5 and INT32_MAX give 9 like index 4. The family
    // goes back to Arial from the Times New Roman set above.
    const struct {
        int32_t index, style, size;
    } fonts[] = {{4, 1, 9}, {0, 0, 18}, {1, 2, 14}, {2, 0, 12}, {3, 4, 11}, {-7, 0, 18}, {5, 0, 9}, {INT32_MAX, 0, 9}};
    for (const auto& f : fonts) {
        s->SetFontByIndex(f.index, f.style);
        EXPECT_STREQ(s->GetFontFamily(), L"Arial") << f.index;
        EXPECT_EQ(s->GetFontSize(), f.size) << f.index;
        EXPECT_EQ(s->GetFontStyle(), f.style) << f.index;
    }

    // 300 units of family name keep their first 255.
    s->SetFont(std::string(300, 'x').c_str(), 12, 0);
    EXPECT_EQ(std::wstring(s->GetFontFamily()), std::wstring(255, L'x'));
    EXPECT_TRUE(asserts.reports.empty());
}

// Right and bottom edges are exclusive for both frames and fills: a rect from 0 to 10 touches
// pixels 0 to 9 and leaves pixel 10 clear. The shapes and lines lie apart on one surface, so no
// check sees the ink of another.
TEST_F(GdiplusCanvas, RectsLinesAndDashes) {
    auto s = Surface(80, 20);
    s->FrameRect({0, 0, 10, 10});
    for (int32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(ArgbAt(s.get(), i, 0), kBlack) << i;
        EXPECT_EQ(ArgbAt(s.get(), i, 9), kBlack) << i;
        EXPECT_EQ(ArgbAt(s.get(), 0, i), kBlack) << i;
        EXPECT_EQ(ArgbAt(s.get(), 9, i), kBlack) << i;
    }
    EXPECT_EQ(ArgbAt(s.get(), 5, 5), kClear);
    EXPECT_EQ(ArgbAt(s.get(), 10, 5), kClear);
    EXPECT_EQ(ArgbAt(s.get(), 5, 10), kClear);

    s->SetColor({255, 0, 0}, 255);
    s->FillRect({20, 0, 30, 10});
    EXPECT_EQ(ArgbAt(s.get(), 20, 0), kRed);
    EXPECT_EQ(ArgbAt(s.get(), 29, 9), kRed);
    EXPECT_EQ(ArgbAt(s.get(), 30, 9), kClear);
    EXPECT_EQ(ArgbAt(s.get(), 29, 10), kClear);

    // A 1-pixel line from x 10 to 70 at y 15: solid covers every pixel between; dashed
    // (dashes and gaps of 3 widths, round caps) leaves gaps.
    auto covered = [&](int32_t y) {
        int32_t n = 0;
        // Two pixels at each end of the line are left out, so the round caps cannot affect the
        // count.
        for (int32_t x = 12; x < 68; ++x) n += ArgbAt(s.get(), x, y) != kClear;
        return n;
    };
    s->SetLineStyle(2);
    s->MoveTo({10, 13});
    s->LineTo({70, 13});
    // Columns 12 to 67 are 68 - 12 = 56 pixels, all of them covered by the solid line.
    EXPECT_EQ(covered(13), 56);
    s->SetLineStyle(1);
    s->MoveTo({10, 17});
    s->LineTo({70, 17});
    // The bounds are wide on purpose: they prove that there are both dashes and gaps without
    // fixing how the caps are rasterised.
    EXPECT_GT(covered(17), 10);
    EXPECT_LT(covered(17), 50);
}

// Opaque red at alpha 128 over opaque blue: red 255 * 128 / 255 = 128, blue
// 255 * (255 - 128) / 255 = 127, each within one step of rounding. Stretched bitmaps take the
// nearest source pixel: a 2 x 2 bitmap drawn 8 x 8 gives four solid 4 x 4 quadrants.
TEST_F(GdiplusCanvas, AlphaDrawsBlendAndStretchedBitmapsTakeTheNearestPixel) {
    auto source = Surface(4, 4);
    source->SetColor({255, 0, 0}, 255);
    source->FillRect({0, 0, 4, 4});
    ZWinGDIPlusBitmapImp bitmap("test",
                                wmqtest::ArgbBitmap(2, 2, {0xFFFF0000, 0xFF0000FF, 0xFF00FF00, 0xFFFFFFFF}));
    auto s = Surface(20, 8);
    s->SetColor({0, 0, 255}, 255);
    s->FillRect({0, 0, 20, 8});
    // Covers columns 0 to 3 from a canvas; the next draw adds column 4 from a bitmap. Both alpha
    // paths are then held to the same blended colour.
    s->CopyCanvasAlpha(source.get(), {0, 0, 4, 4}, {0, 0}, 128);
    s->DrawBitmapAlpha(&bitmap, {4, 0, 5, 1}, {0, 0}, 128);  // the red pixel alone
    // Columns 0 and 3 are the two edges of the canvas copy, column 4 is the bitmap's single pixel.
    for (const int32_t x : {0, 3, 4}) {
        const uint32_t c = ArgbAt(s.get(), x, 0);
        EXPECT_EQ(c >> 24, 0xFFu) << x;
        EXPECT_NEAR(int((c >> 16) & 0xFF), 128, 1) << x;
        EXPECT_EQ((c >> 8) & 0xFF, 0u) << x;
        EXPECT_NEAR(int(c & 0xFF), 127, 1) << x;
    }
    EXPECT_EQ(ArgbAt(s.get(), 5, 0), 0xFF0000FFu);  // outside both

    s->DrawBitmapStretched(&bitmap, {8, 0, 16, 8}, {0, 0, 2, 2});
    // Each quadrant is probed at two opposite corners. Columns 8 to 11 come from source column 0
    // and columns 12 to 15 from column 1, so an interpolating stretch would show mixed colours at
    // inner corners such as 11, 3.
    const struct {
        int32_t x, y;
        uint32_t argb;
    } quadrants[] = {{8, 0, 0xFFFF0000},  {11, 3, 0xFFFF0000}, {12, 0, 0xFF0000FF}, {15, 3, 0xFF0000FF},
                     {8, 4, 0xFF00FF00},  {11, 7, 0xFF00FF00}, {12, 4, 0xFFFFFFFF}, {15, 7, 0xFFFFFFFF}};
    for (const auto& q : quadrants) EXPECT_EQ(ArgbAt(s.get(), q.x, q.y), q.argb) << q.x << "," << q.y;
    // Column 16 is the first one right of the stretched rect and keeps the blue background.
    EXPECT_EQ(ArgbAt(s.get(), 16, 0), 0xFF0000FFu);
    EXPECT_TRUE(asserts.reports.empty());
}

TEST_F(GdiplusCanvas, PolygonsFillEvenOdd) {
    auto s = Surface(40, 40);
    // A square traced twice in the same direction: even-odd leaves it empty; an outer square
    // with an inner one leaves a hole.
    const ZPoint ring[] = {{0, 0}, {30, 0}, {30, 30}, {0, 30}, {0, 0}, {10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}};
    // Both squares run in the same direction, so a winding fill would count 2 at 15, 15 and paint
    // it. Even-odd counts two crossings there and leaves the hole, while 5, 5 is crossed once and
    // filled.
    s->FillPolygon(ring, 10);
    EXPECT_EQ(ArgbAt(s.get(), 5, 5), kBlack);
    EXPECT_EQ(ArgbAt(s.get(), 15, 15), kClear);
    EXPECT_EQ(ArgbAt(s.get(), 35, 35), kClear);
    s->SetColor({255, 0, 0}, 255);
    const ZPoint triangle[] = {{0, 35}, {20, 35}, {20, 39}};
    // The probes lie on the first two edges, the horizontal one at y 35 and the vertical one at x
    // 20.
    s->FramePolygon(triangle, 3);
    EXPECT_EQ(ArgbAt(s.get(), 10, 35), kRed);
    EXPECT_EQ(ArgbAt(s.get(), 20, 37), kRed);
}

TEST_F(GdiplusCanvas, ClipShapesLimitDrawingButNotText) {
    auto s = Surface(100, 40);
    // The fill is far larger than the clip, so the clip alone decides the result: pixels 10 to 19
    // are painted, while 9 and 20 stay clear.
    s->SetClipRect({10, 10, 20, 20});
    s->FillRect({0, 0, 100, 100});
    EXPECT_EQ(ArgbAt(s.get(), 10, 10), kBlack);
    EXPECT_EQ(ArgbAt(s.get(), 19, 19), kBlack);
    EXPECT_EQ(ArgbAt(s.get(), 9, 10), kClear);
    EXPECT_EQ(ArgbAt(s.get(), 20, 19), kClear);
    EXPECT_EQ(ArgbAt(s.get(), 19, 20), kClear);

    // Text is clipped to its own rect only: ink left of the clip rect.
    s->SetFont("Arial", 14, 0);
    // The text rect starts at x 30, wholly right of the clip that ends at 20, so any ink found
    // there shows that the clip did not apply to text.
    s->DrawText("HHHH", {30, 0, 100, 20}, kZAlignLeft | kZAlignTop);
    int32_t ink = 0;
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 30; x < 100; ++x) ink += ArgbAt(s.get(), x, y) != kClear;
    EXPECT_GT(ink, 20);

    // The ellipse in {9, 9, 30, 30} (box {left - 1, top - 1, width + 1, height + 1}).
    s->SetClipEllipse({10, 10, 30, 30});
    s->SetColor({255, 0, 0}, 255);
    s->FillRect({0, 0, 100, 40});
    // The ellipse has its centre at 19.5 and a radius of 10.5. Pixel 10, 19 is about 9.5 from the
    // centre and inside; 11, 11 is about 12 away and outside. It keeps the black of the first
    // fill, which also shows that the old rect is no longer part of the clip.
    EXPECT_EQ(ArgbAt(s.get(), 19, 19), kRed);
    EXPECT_EQ(ArgbAt(s.get(), 10, 19), kRed);
    EXPECT_EQ(ArgbAt(s.get(), 11, 11), kBlack);  // outside the ellipse, inside the old rect
    EXPECT_EQ(ArgbAt(s.get(), 40, 19), kClear);

    // ClearRect inside the clip only; then no clip at all.
    s->ClearRect({0, 0, 100, 40});
    EXPECT_EQ(ArgbAt(s.get(), 19, 19), kClear);
    EXPECT_EQ(ArgbAt(s.get(), 11, 11), kBlack);
    // Both following draws hit pixels that the ellipse kept out: 60, 30 can now be filled, and 11,
    // 11, which survived the clipped ClearRect, can now be cleared.
    s->ResetClip();
    s->FillRect({60, 30, 61, 31});
    EXPECT_EQ(ArgbAt(s.get(), 60, 30), kRed);
    s->ClearRect({11, 11, 12, 12});
    EXPECT_EQ(ArgbAt(s.get(), 11, 11), kClear);
}

// Pure arithmetic on given text measures, so it needs neither the GDI+ fixture nor a font.
TEST(GdiplusTextLayout, FlagsPlaceTheLayoutRect) {
    // Rect {10, 20, 110, 60}, W 40, H 14, S 12, A 11.5, D 3:
    // yTop = 20 - 11.5 - 3 + 12 = 17.5, yBottom = 60 - 12 = 48;
    // centred x = (10 + 110 - 40) / 2 = 40, y = (17.5 + 48) / 2 = 32.75; right x = 110 - 40 = 70.
    using A = Gdiplus::StringAlignment;
    // Without any flag the text is placed in the centre both ways, just as with the explicit
    // centre and middle flags, but the alignment is Near instead of Center. Vertical flags have no
    // effect on the alignment.
    const struct {
        int32_t flags;
        float x, y;
        A alignment;
    } cases[] = {
        {0, 40, 32.75f, Gdiplus::StringAlignmentNear},
        {kZAlignLeft | kZAlignTop, 10, 17.5f, Gdiplus::StringAlignmentNear},
        {kZAlignCenter | kZAlignMiddle, 40, 32.75f, Gdiplus::StringAlignmentCenter},
        {kZAlignRight | kZAlignBottom, 70, 48, Gdiplus::StringAlignmentFar},
        {kZAlignLeft | kZAlignRight, 10, 32.75f, Gdiplus::StringAlignmentNear},   // the first bit wins
        {kZAlignTop | kZAlignBottom, 40, 17.5f, Gdiplus::StringAlignmentNear},
        {kZAlignCenter | kZAlignRight | kZAlignMiddle | kZAlignBottom, 40, 32.75f, Gdiplus::StringAlignmentCenter},
    };
    for (const auto& c : cases) {
        const ZWinTextLayout l = ZWinComputeTextLayout({10, 20, 110, 60}, c.flags, 40, 14, 12, 11.5f, 3);
        EXPECT_FLOAT_EQ(l.x, c.x) << c.flags;
        EXPECT_FLOAT_EQ(l.y, c.y) << c.flags;
        EXPECT_EQ(l.alignment, c.alignment) << c.flags;
        EXPECT_EQ(l.width, 40);
        EXPECT_EQ(l.height, 14);
    }
}

// The box around every non-clear pixel.
ZRect Ink(ZWinGDIPlusCanvasImp* s, int32_t w, int32_t h) {
    // Starts inside out so that the first inked pixel sets all four sides: a lone pixel at 3, 4
    // gives {3, 4, 4, 5}, with right and bottom one past the ink. A surface without ink returns
    // {w, h, 0, 0}, whose width is negative.
    ZRect box{w, h, 0, 0};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (ArgbAt(s, x, y) != kClear) box = {std::min(box.left, x), std::min(box.top, y),
                                                 std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
    return box;
}

// Compares ink with the measured width instead of exact pixels, since glyph shapes depend on the
// installed font and its rasterising.
TEST_F(GdiplusCanvas, TextSitsWhereTheFlagsSay) {
    EXPECT_EQ(Surface(4, 4)->GetTextWidth(""), 0);
    auto s = Surface(200, 60);
    s->SetFont("Arial", 16, 0);
    const int32_t w = s->GetTextWidth("HHHH");
    EXPECT_GT(w, 20);
    EXPECT_LT(w, 80);

    // Right and bottom: the layout rect is (right - W, bottom - S) = (200 - W, 44), so the
    // ink lies within x 200 - W .. 200 and starts at or below y 44.
    s->DrawText("HHHH", {0, 0, 200, 60}, kZAlignRight | kZAlignBottom);
    const ZRect right = Ink(s.get(), 200, 60);
    EXPECT_GE(right.left, 200 - w);
    EXPECT_LE(right.right, 200);
    // At size 16 that padding is about 2.7 pixels; 8 leaves room for the space beside the glyph as
    // well.
    EXPECT_GE(right.right, 200 - 8);  // the measure's padding: 1/6 em a side
    EXPECT_GE(right.top, 44);
    EXPECT_LE(right.bottom, 60);

    // Left and top: ink from x 0 .. W.
    auto l = Surface(200, 60);
    l->SetFont("Arial", 16, 0);
    l->DrawText("HHHH", {0, 0, 200, 60}, kZAlignLeft | kZAlignTop);
    const ZRect left = Ink(l.get(), 200, 60);
    EXPECT_LE(left.left, 8);
    EXPECT_LE(left.right, w);
    // Shows that the vertical flags took effect: the top text ends above the row where the bottom
    // text begins.
    EXPECT_LT(left.bottom, right.top);
    // The same glyphs: equal ink sizes.
    EXPECT_EQ(left.Width(), right.Width());
    EXPECT_EQ(left.Height(), right.Height());
    EXPECT_TRUE(asserts.reports.empty());
}

TEST_F(GdiplusCanvas, TextWiderThanItsRectIsCutAtTheRect) {
    // Centred in {30, 0, 60, 40}, eight letters of about 11 pixels spill far past both sides.
    auto s = Surface(100, 40);
    s->SetFont("Arial", 16, 0);
    // A precondition: with more than 60 pixels of text around the centre at x 45, uncut ink would
    // reach from about 15 to 75. A narrower text could pass the checks below without being cut.
    ASSERT_GT(s->GetTextWidth("HHHHHHHH"), 60);
    s->DrawText("HHHHHHHH", {30, 0, 60, 40}, 0);
    const ZRect ink = Ink(s.get(), 100, 40);
    EXPECT_GE(ink.left, 30);
    EXPECT_LE(ink.right, 60);
    // Needed beside the two edge checks, because a surface without ink gives a box with left 100
    // and right 0, which passes both of them.
    EXPECT_GT(ink.Width(), 20);
    EXPECT_TRUE(asserts.reports.empty());
}

// Loads the picture from the resources of the test program itself, so the resource must be linked
// into it. The size is asserted first because the pixel probes rely on it.
TEST_F(GdiplusCanvas, PngResourceLoadsByName) {
    ZBitmap bitmap(new ZWinGDIPlusBitmapImp(GetModuleHandleW(nullptr), "klcs_bak.png"));
    EXPECT_STREQ(bitmap.GetName(), "klcs_bak.png");
    ASSERT_EQ(bitmap.GetWidth(), 560);
    ASSERT_EQ(bitmap.GetHeight(), 315);
    auto s = Surface(560, 315);
    ZOnscreenCanvas canvas(s.get());
    canvas.DrawBitmap(&bitmap, {0, 0, 560, 315}, {0, 0});
    // The generated background: a panel with a dark socket behind each knob (the Attack
    // knob's at 82, 64, 15 x 15).
    const uint32_t panel = ArgbAt(s.get(), 100, 75), socket = ArgbAt(s.get(), 89, 71);
    // The socket probe at 89, 71 is the middle of its 15 x 15 square (82 + 7, 64 + 7); the panel
    // probe at 100, 75 lies right of the square's last column, 96.
    EXPECT_EQ(panel >> 24, 0xFFu);
    EXPECT_EQ(socket >> 24, 0xFFu);
    // Compares the blue channels with a margin of 30, so the exact shades of the picture may
    // change.
    EXPECT_LT(socket & 0xFF, (panel & 0xFF) - 30);
    EXPECT_TRUE(asserts.reports.empty());
}

// A bitmap that failed to load stays a usable object of size 0 x 0: the failure is reported once,
// on loading, and each kind of draw then skips it silently.
TEST_F(GdiplusCanvas, UnloadableBitmapIsReportedAndDrawsNothing) {
    const struct {
        const char* name;
        const char* report;
    } cases[] = {
        {"missing.png", "pResData != 0"},
        {"\xC3(", "inName != 0L"},  // not UTF-8
        {"", "inName != 0L"},
    };
    for (const auto& c : cases) {
        // The capture is shared by all cases, so the previous report has to go before the next
        // load is counted.
        asserts.reports.clear();
        ZBitmap bitmap(new ZWinGDIPlusBitmapImp(GetModuleHandleW(nullptr), c.name));
        ASSERT_EQ(asserts.reports.size(), 1u) << c.name;
        EXPECT_EQ(asserts.reports[0].expression, c.report);
        EXPECT_EQ(bitmap.GetWidth(), 0);
        EXPECT_EQ(bitmap.GetHeight(), 0);
        auto s = Surface(8, 8);
        ZOnscreenCanvas canvas(s.get());
        canvas.DrawBitmap(&bitmap, {0, 0, 8, 8}, {0, 0});
        canvas.DrawBitmapStretched(&bitmap, {0, 0, 8, 8}, {0, 0, 2, 2});
        canvas.DrawBitmapAlpha(&bitmap, {0, 0, 8, 8}, {0, 0}, 100);
        EXPECT_EQ(ArgbAt(s.get(), 3, 3), kClear);
        // The count is still 1 after three draws, so none of them added a report.
        EXPECT_EQ(asserts.reports.size(), 1u) << c.name;
    }
}

// Fills reach only the memory bitmap; a one-to-one bitmap draw is what copies its own rect to the
// window. Pixels are read from both sides to tell the two stages apart.
TEST_F(GdiplusCanvas, WindowShowsOnlyWhatTheOneToOneDrawsPush) {
    TestWindow window(50, 60, 40, 20);
    ASSERT_NE(window.hwnd, nullptr);
    HDC dc = GetWindowDC(window.hwnd);
    RECT all{0, 0, 40, 20};
    // Gives the window a known colour, so that a later change can only come from the canvas.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const COLORREF white = GetPixel(dc, 5, 5);
    // Stops here when the screen cannot be read, since GetPixel then returns an invalid colour and
    // the later comparisons would mean nothing.
    ASSERT_EQ(white, RGB(255, 255, 255)) << "the window's pixels cannot be read here";
    {
        ZWinGDIPlusOnscreenCanvasImp imp(window.hwnd);
        imp.SetColor({255, 0, 0}, 255);
        imp.FillRect({0, 0, 20, 10});
        EXPECT_EQ(GetPixel(dc, 5, 5), white);  // only in the memory bitmap
        EXPECT_EQ(GetPixel(imp.GetMemoryDC(), 5, 5), RGB(255, 0, 0));

        // A bitmap with a transparent left half over the same area: both show.
        std::vector<uint32_t> argb(20 * 10);
        // The column is i % 20: columns 0 to 9 are fully transparent, 10 to 19 opaque blue.
        for (size_t i = 0; i < argb.size(); ++i) argb[i] = (i % 20) < 10 ? 0x00000000u : 0xFF0000FFu;
        ZWinGDIPlusBitmapImp bitmap("half", wmqtest::ArgbBitmap(20, 10, argb));
        imp.DrawBitmap(&bitmap, {0, 0, 20, 10}, {0, 0});
        // Red shows through the transparent half, so the window received the composed memory
        // bitmap, including the earlier fill, and not just the source picture.
        EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 0, 0));
        EXPECT_EQ(GetPixel(dc, 15, 5), RGB(0, 0, 255));
        EXPECT_EQ(GetPixel(dc, 25, 5), white);  // outside the pushed rect
    }
    ReleaseDC(window.hwnd, dc);
    EXPECT_TRUE(asserts.reports.empty());
}

// An onscreen canvas can be drawn on but has no image to copy from, so using it as a source is
// reported, under a different expression than a null source.
TEST_F(GdiplusCanvas, CopyFromASurfaceWithoutImageIsReported) {
    TestWindow window(50, 60, 10, 10);
    ZWinGDIPlusOnscreenCanvasImp onscreen(window.hwnd);
    auto s = Surface(10, 10);
    s->CopyCanvas(&onscreen, {0, 0, 4, 4}, {0, 0});
    ASSERT_EQ(asserts.reports.size(), 1u);
    EXPECT_EQ(asserts.reports[0].expression, "srcImage != 0L");
    s->CopyCanvas(nullptr, {0, 0, 4, 4}, {0, 0});
    // The reports add up within the test: the second copy brings the count to 2 and its report is
    // at index 1.
    ASSERT_EQ(asserts.reports.size(), 2u);
    EXPECT_EQ(asserts.reports[1].expression, "inSrcCanvasImp != 0L");
}

}  // namespace
