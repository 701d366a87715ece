/*
 * Makes drawing calls on small surfaces and compares single pixels with values worked out by hand,
 * so a back end that rounds, clips or samples differently fails at a printed coordinate. The
 * helpers build bitmaps whose pixels tell their own position or cell, so a read shows where in the
 * source it came from. The first cases drive the canvas itself, the later ones the draw-info
 * mix-ins. A case gets only a CanvasBackend and makes its own surfaces; the table at the end hands
 * the cases out.
 */
#include "canvas_cases.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>

#include "gui/zdrawinfo.h"
#include "gui/zoffscreencanvas.h"
#include "gui/zonscreencanvas.h"
#include "xh/art/frame_code.h"

namespace wmqtest {

// The channels go through int because a uint8_t streams as a character: 65 would print as A and 0
// as an unreadable byte in a failure message.
std::ostream& operator<<(std::ostream& out, const Rgba& c) {
    return out << "{" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << "}";
}

namespace {

constexpr Rgba kClear = {0, 0, 0, 0};
constexpr Rgba kWhite = {255, 255, 255, 255};
constexpr Rgba kRed = {255, 0, 0, 255};
constexpr Rgba kGreen = {0, 255, 0, 255};
constexpr Rgba kBlue = {0, 0, 255, 255};
constexpr Rgba kMagenta = {255, 0, 255, 255};

Rgba Code(int frame) {
    const xh::art::Rgb c = xh::art::frameCode(frame);
    return {c.r, c.g, c.b, 255};
}

// Pixels as a function of their position.
template <class Pixel>
std::vector<uint8_t> Pixels(int32_t w, int32_t h, Pixel pixel) {
    std::vector<uint8_t> rgba;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const Rgba c = pixel(x, y);
            rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
        }
    return rgba;
}

// Pixel (x, y) holds {x, y, 7}: a read tells where it came from.
std::unique_ptr<ZBitmap> CoordBitmap(CanvasBackend& b, int32_t w, int32_t h) {
    // Coordinates are stored in 8 bits, so they stay unambiguous only for bitmaps up to 256 pixels
    // a side; 300 would read back as 44. The cases here use at most 128.
    return std::make_unique<ZBitmap>(b.NewBitmap(w, h, Pixels(w, h, [](int32_t x, int32_t y) {
        return Rgba{uint8_t(x), uint8_t(y), 7, 255};
    })));
}

// Cells of w x h stacked vertically, cell k in the colour code of k.
std::unique_ptr<ZBitmap> StripBitmap(CanvasBackend& b, int32_t w, int32_t h, int32_t cells) {
    // Integer division picks the cell: with h = 40, rows 0 to 39 give code 0 and row 120 gives
    // code 3. The height is h * cells in both calls, so the byte count fits the bitmap.
    return std::make_unique<ZBitmap>(
        b.NewBitmap(w, h * cells, Pixels(w, h * cells, [h](int32_t, int32_t y) { return Code(y / h); })));
}

// A macro and not a function, so that a failure is reported at the line of the case that made the
// check. An expected value with commas in braces needs parentheses around it, as in (Rgba{0, 60,
// 7, 255}), or the preprocessor splits it into several arguments.
#define EXPECT_PIXEL(backend, surface, x, y, expected) \
    EXPECT_EQ((backend).ReadPixel((surface), (x), (y)), (expected)) << "at (" << (x) << ", " << (y) << ")"

// Each colour channel may miss by the back end's tolerance, while alpha must match exactly. The
// subtraction runs in int, so 99 against 100 gives -1 and not a wrapped byte.
void ExpectNear(CanvasBackend& b, ZCanvasImp* s, int32_t x, int32_t y, Rgba expected) {
    const Rgba got = b.ReadPixel(s, x, y);
    const int t = b.BlendTolerance();
    EXPECT_TRUE(std::abs(got.r - expected.r) <= t && std::abs(got.g - expected.g) <= t &&
                std::abs(got.b - expected.b) <= t && got.a == expected.a)
        << "at (" << x << ", " << y << "): " << got << " expected " << expected;
}

struct Probe {
    int32_t x, y;
    Rgba expected;
};

// Fills inRect in red through a canvas at origin (100, 50) and scale inScale on both axes,
// then reads the probes.
void FillRedAndProbe(CanvasBackend& b, int32_t inWidth, int32_t inHeight, float inScale, const ZRect& inRect,
                     std::initializer_list<Probe> inProbes) {
    auto s = b.NewSurface(inWidth, inHeight);
    ZOnscreenCanvas c(s.get());
    // The origin is added before scaling, so device = (user + origin) * scale. The other order
    // would put the corner of the scale 2 case at 0 * 2 + 100 = 100 instead of 200.
    c.SetOrigin({100, 50});
    c.SetScale(inScale, inScale);
    c.SetColor({255, 0, 0}, 255);
    c.FillRect(inRect);
    for (const Probe& p : inProbes) EXPECT_PIXEL(b, s.get(), p.x, p.y, p.expected);
}

void DeviceConversionAtScale2(CanvasBackend& b) {
    // (0 + 100) * 2 = 200, (0 + 50) * 2 = 100, (10 + 100) * 2 = 220, (10 + 50) * 2 = 120.
    FillRedAndProbe(b, 240, 130, 2.0f, {0, 0, 10, 10},
                    {{200, 100, kRed},
                     {219, 119, kRed},
                     {199, 100, kClear},
                     {200, 99, kClear},
                     {220, 119, kClear},
                     {219, 120, kClear}});
}

// One unit comes out 2 pixels wide but 1 high, because each edge is truncated on its own rather
// than the size being scaled. Rounding 154.5 up would leave column 154 clear.
void DeviceConversionTruncates(CanvasBackend& b) {
    // x: trunc(103 * 1.5) = trunc(154.5) = 154 to trunc(104 * 1.5) = 156;
    // y: trunc(50 * 1.5) = 75 to trunc(51 * 1.5) = trunc(76.5) = 76.
    FillRedAndProbe(b, 160, 80, 1.5f, {3, 0, 4, 1},
                    {{153, 75, kClear}, {154, 75, kRed}, {155, 75, kRed}, {156, 75, kClear}, {154, 76, kClear}});
}

void FontSizeFollowsVerticalScale(CanvasBackend& b) {
    auto s = b.NewSurface(10, 10);
    ZOnscreenCanvas c(s.get());
    // The two scales differ, so a font that followed the horizontal one would show: 12 * 3 = 36
    // instead of 15.
    c.SetScale(3.0f, 1.25f);
    c.SetFont("Arial", 12, 0);
    EXPECT_EQ(c.GetFontSize(), 15);  // trunc(12 * 1.25)
    c.SetFont("Arial", 13, 0);
    EXPECT_EQ(c.GetFontSize(), 16);  // trunc(16.25)
    c.SetFontByIndex(0, 0);
    EXPECT_EQ(c.GetFontSize(), 18);  // index sizes are not scaled
    c.SetFontByIndex(4, 0);
    EXPECT_EQ(c.GetFontSize(), 9);
}

void OffscreenCanvasAndCopyBack(CanvasBackend& b) {
    auto s = b.NewSurface(130, 100);
    ZOnscreenCanvas target(s.get());
    target.SetScale(2.0f, 2.0f);
    // The rect is in the target's user units and the new canvas takes over its scale. Its origin
    // is the negated top-left, so drawing code can go on using target coordinates: user (10, 20)
    // becomes ((10 - 10) * 2, (20 - 20) * 2) = (0, 0).
    ZOffscreenCanvas off(&target, {10, 20, 60, 45});
    // 60 * 2 - 10 * 2 = 100, 45 * 2 - 20 * 2 = 50.
    EXPECT_EQ(off.GetDeviceWidth(), 100);
    EXPECT_EQ(off.GetDeviceHeight(), 50);
    EXPECT_EQ(off.GetOrigin(), (ZPoint{-10, -20}));
    EXPECT_EQ(off.GetScale(), (ZScale{2.0f, 2.0f}));
    EXPECT_TRUE(off.IsOffscreen());
    off.SetColor({0, 255, 0}, 255);
    off.FillRect({10, 20, 60, 45});
    off.SetColor({0, 0, 255}, 255);
    off.FillRect({10, 20, 11, 21});  // the rect's top-left lands on the first pixels
    EXPECT_PIXEL(b, off.GetCanvasImp(), 0, 0, kBlue);
    EXPECT_PIXEL(b, off.GetCanvasImp(), 1, 1, kBlue);
    EXPECT_PIXEL(b, off.GetCanvasImp(), 2, 2, kGreen);
    EXPECT_PIXEL(b, off.GetCanvasImp(), 99, 49, kGreen);

    // The last argument is a source point in the offscreen canvas's own user units, which its
    // origin turns into pixel (0, 0). Both canvases are at scale 2, so 50 x 25 units are 100 x 50
    // pixels on either side.
    target.CopyCanvas(&off, {10, 20, 60, 45}, {10, 20});
    // Target device rect {20, 40, 120, 90}, copied 1:1.
    EXPECT_PIXEL(b, s.get(), 20, 40, kBlue);
    EXPECT_PIXEL(b, s.get(), 21, 41, kBlue);
    EXPECT_PIXEL(b, s.get(), 22, 42, kGreen);
    EXPECT_PIXEL(b, s.get(), 119, 89, kGreen);
    EXPECT_PIXEL(b, s.get(), 120, 89, kClear);
    EXPECT_PIXEL(b, s.get(), 19, 40, kClear);
}

void ModifiedFlag(CanvasBackend& b) {
    auto bitmapOwner = CoordBitmap(b, 8, 8);
    ZBitmap* bitmap = bitmapOwner.get();
    auto sourceSurface = b.NewSurface(8, 8);
    ZOnscreenCanvas source(sourceSurface.get());
    const ZPoint triangle[3] = {{0, 0}, {4, 0}, {0, 4}};
    struct Op {
        const char* name;
        std::function<void(ZCanvas&)> call;
        bool marks;
    };
    // The marks field says whether the call must raise the modified flag, and the name alone does
    // not settle it: ClearRect leaves the flag as it was, while MoveTo and both font setters raise
    // it. Draws with an empty rect leave it too, whether that is the destination or, when
    // stretching, the source.
    const Op ops[] = {
        {"SetColor", [](ZCanvas& c) { c.SetColor({1, 2, 3}, 255); }, false},
        {"SetLineWidth", [](ZCanvas& c) { c.SetLineWidth(3); }, false},
        {"SetLineStyle", [](ZCanvas& c) { c.SetLineStyle(1); }, false},
        {"SetClipRect", [](ZCanvas& c) { c.SetClipRect({0, 0, 4, 4}); }, false},
        {"SetClipEllipse", [](ZCanvas& c) { c.SetClipEllipse({0, 0, 4, 4}); }, false},
        {"ResetClip", [](ZCanvas& c) { c.ResetClip(); }, false},
        {"SaveState and RestoreState", [](ZCanvas& c) { c.SaveState(); c.RestoreState(); }, false},
        {"GetFontSize", [](ZCanvas& c) { c.GetFontSize(); }, false},
        {"GetTextWidth", [](ZCanvas& c) { c.GetTextWidth("abc"); }, false},
        {"ClearRect", [](ZCanvas& c) { c.ClearRect({0, 0, 4, 4}); }, false},
        {"SetColorKey", [](ZCanvas& c) { c.SetColorKey({1, 2, 3}); }, false},
        {"MoveTo", [](ZCanvas& c) { c.MoveTo(1, 1); }, true},
        {"LineTo", [](ZCanvas& c) { c.LineTo(3, 3); }, true},
        {"FrameRect", [](ZCanvas& c) { c.FrameRect({0, 0, 4, 4}); }, true},
        {"FillRect", [](ZCanvas& c) { c.FillRect({0, 0, 4, 4}); }, true},
        {"FramePolygon", [&](ZCanvas& c) { c.FramePolygon(triangle, 3); }, true},
        {"FillPolygon", [&](ZCanvas& c) { c.FillPolygon(triangle, 3); }, true},
        {"SetFont", [](ZCanvas& c) { c.SetFont("Arial", 12, 0); }, true},
        {"SetFontByIndex", [](ZCanvas& c) { c.SetFontByIndex(1, 0); }, true},
        {"DrawText", [](ZCanvas& c) { c.DrawText("a", {0, 0, 8, 8}, 0); }, true},
        {"DrawBitmap", [&](ZCanvas& c) { c.DrawBitmap(bitmap, {0, 0, 4, 4}, {0, 0}); }, true},
        {"DrawBitmapAlpha", [&](ZCanvas& c) { c.DrawBitmapAlpha(bitmap, {0, 0, 4, 4}, {0, 0}, 9); }, true},
        {"DrawBitmapStretched", [&](ZCanvas& c) { c.DrawBitmapStretched(bitmap, {0, 0, 4, 4}, {0, 0, 2, 2}); },
         true},
        {"CopyCanvas", [&](ZCanvas& c) { c.CopyCanvas(&source, {0, 0, 4, 4}, {0, 0}); }, true},
        {"CopyCanvasStretched", [&](ZCanvas& c) { c.CopyCanvasStretched(&source, {0, 0, 4, 4}, {0, 0, 2, 2}); },
         true},
        // Empty rects: right <= left or bottom <= top.
        {"DrawBitmap, empty", [&](ZCanvas& c) { c.DrawBitmap(bitmap, {4, 0, 4, 4}, {0, 0}); }, false},
        {"DrawBitmapOpaque, empty", [&](ZCanvas& c) { c.DrawBitmapOpaque(bitmap, {0, 4, 4, 3}, {0, 0}); }, false},
        {"DrawBitmapTransparent, empty",
         [&](ZCanvas& c) { c.DrawBitmapTransparent(bitmap, {5, 0, 4, 4}, {0, 0}, {}); }, false},
        {"DrawBitmapAlpha, empty", [&](ZCanvas& c) { c.DrawBitmapAlpha(bitmap, {0, 0, 0, 0}, {0, 0}, 9); }, false},
        {"DrawBitmapStretched, empty source",
         [&](ZCanvas& c) { c.DrawBitmapStretched(bitmap, {0, 0, 4, 4}, {2, 2, 2, 4}); }, false},
        {"CopyCanvas, empty", [&](ZCanvas& c) { c.CopyCanvas(&source, {0, 0, 4, 0}, {0, 0}); }, false},
        {"CopyCanvasAlpha, empty", [&](ZCanvas& c) { c.CopyCanvasAlpha(&source, {3, 3, 2, 4}, {0, 0}, 9); }, false},
        {"CopyCanvasStretched, empty", [&](ZCanvas& c) { c.CopyCanvasStretched(&source, {0, 0, 0, 4}, {0, 0, 2, 2}); },
         false},
    };
    for (const Op& op : ops) {
        // A fresh surface and canvas for each operation keep a clip, font or colour set by one
        // from reaching the next, and start the flag at false.
        auto s = b.NewSurface(8, 8);
        ZOnscreenCanvas c(s.get());
        op.call(c);
        EXPECT_EQ(c.IsModified(), op.marks) << op.name;
        // Second run with the flag already up: an operation that does not mark must leave it
        // alone, not write false.
        c.SetModified(true);
        op.call(c);
        EXPECT_TRUE(c.IsModified()) << op.name << " cleared the flag";
    }
}

void BitmapOpaqueAtScale1And2(CanvasBackend& b) {
    auto bitmap = CoordBitmap(b, 64, 128);
    auto s = b.NewSurface(100, 80);
    ZOnscreenCanvas c(s.get());
    c.DrawBitmapOpaque(bitmap.get(), {10, 10, 40, 30}, {0, 60});
    // Source {0, 60, 30, 80}, 1:1.
    EXPECT_PIXEL(b, s.get(), 10, 10, (Rgba{0, 60, 7, 255}));
    EXPECT_PIXEL(b, s.get(), 39, 29, (Rgba{29, 79, 7, 255}));
    EXPECT_PIXEL(b, s.get(), 40, 30, kClear);
    EXPECT_PIXEL(b, s.get(), 9, 9, kClear);

    // Needed for the outside probes: (19, 19) lies within the first drawing, columns 10 to 39 and
    // rows 10 to 29, and would still hold its pixel.
    b.Paint(s.get(), kClear);
    c.SetScale(2.0f, 2.0f);
    c.DrawBitmapOpaque(bitmap.get(), {10, 10, 40, 30}, {0, 60});
    // Device {20, 20, 80, 60}; nearest source of pixel centre i + 0.5 at 30/60 and 20/40:
    // (20, 20) -> (0, 60); (22, 22) -> (floor(2.5 / 2), ...) = (1, 61); (79, 59) -> (29, 79).
    EXPECT_PIXEL(b, s.get(), 20, 20, (Rgba{0, 60, 7, 255}));
    EXPECT_PIXEL(b, s.get(), 21, 21, (Rgba{0, 60, 7, 255}));
    EXPECT_PIXEL(b, s.get(), 22, 22, (Rgba{1, 61, 7, 255}));
    EXPECT_PIXEL(b, s.get(), 79, 59, (Rgba{29, 79, 7, 255}));
    EXPECT_PIXEL(b, s.get(), 80, 60, kClear);
    EXPECT_PIXEL(b, s.get(), 19, 19, kClear);
}

void StretchedOfSourceSizeIsOneToOne(CanvasBackend& b) {
    auto bitmap = CoordBitmap(b, 64, 64);
    auto s = b.NewSurface(40, 40);
    ZOnscreenCanvas c(s.get());
    c.SetScale(2.0f, 2.0f);
    // Device {10, 10, 20, 16}: 10 x 6, the source rect's size.
    c.DrawBitmapStretched(bitmap.get(), {5, 5, 10, 8}, {20, 30, 30, 36});
    // The scale applies to the destination only; the source rect is in bitmap pixels. Equal sizes
    // leave nothing to resample: the last pixel (19, 15) is 9 and 5 further on, so it reads (20 +
    // 9, 30 + 5) = (29, 35).
    EXPECT_PIXEL(b, s.get(), 10, 10, (Rgba{20, 30, 7, 255}));
    EXPECT_PIXEL(b, s.get(), 19, 15, (Rgba{29, 35, 7, 255}));
    EXPECT_PIXEL(b, s.get(), 20, 15, kClear);
}

void BitmapTransparentColor(CanvasBackend& b) {
    const std::vector<uint8_t> pixels = {255, 0, 255, 255, 0, 255, 0, 255, 255, 0, 255, 255, 0, 255, 0, 255};
    ZBitmap bitmap(b.NewBitmap(4, 1, pixels));
    auto s = b.NewSurface(8, 2);
    ZOnscreenCanvas c(s.get());
    b.Paint(s.get(), kWhite);
    bitmap.SetTransparentColor({255, 0, 255});
    c.DrawBitmap(&bitmap, {0, 0, 4, 1}, {0, 0});
    EXPECT_PIXEL(b, s.get(), 0, 0, kWhite);
    EXPECT_PIXEL(b, s.get(), 1, 0, kGreen);
    EXPECT_PIXEL(b, s.get(), 2, 0, kWhite);

    // The stretched path keeps the key.
    b.Paint(s.get(), kWhite);
    // At scale 2 bitmap pixel k covers columns 2k and 2k + 1, so the hole of pixel 0 is columns 0
    // and 1, and green fills 2 and 3. Mixing keyed pixels with their neighbours while stretching
    // would tint these.
    c.SetScale(2.0f, 2.0f);
    c.DrawBitmap(&bitmap, {0, 0, 4, 1}, {0, 0});
    EXPECT_PIXEL(b, s.get(), 0, 0, kWhite);
    EXPECT_PIXEL(b, s.get(), 1, 1, kWhite);
    EXPECT_PIXEL(b, s.get(), 2, 0, kGreen);
    EXPECT_PIXEL(b, s.get(), 3, 1, kGreen);

    bitmap.SetTransparent(false);
    c.DrawBitmap(&bitmap, {0, 0, 4, 1}, {0, 0});
    EXPECT_PIXEL(b, s.get(), 0, 0, kMagenta);
}

void SourceCanvasColorKey(CanvasBackend& b) {
    auto s = b.NewSurface(4, 1);
    ZOnscreenCanvas target(s.get());
    // The key sits on the source canvas and counts when that canvas is copied, not when it is
    // drawn into: the fill in the key colour still stores its pixel, as the last check shows.
    ZOffscreenCanvas off(&target, {0, 0, 2, 1});
    off.SetColor({10, 20, 30}, 255);
    off.FillRect({0, 0, 1, 1});
    off.SetColor({0, 255, 0}, 255);
    off.FillRect({1, 0, 2, 1});
    off.SetColorKey({10, 20, 30});
    b.Paint(s.get(), kWhite);
    target.CopyCanvas(&off, {0, 0, 2, 1}, {0, 0});
    EXPECT_PIXEL(b, s.get(), 0, 0, kWhite);
    EXPECT_PIXEL(b, s.get(), 1, 0, kGreen);
    off.SetColorKeyEnabled(false);
    target.CopyCanvas(&off, {0, 0, 2, 1}, {0, 0});
    EXPECT_PIXEL(b, s.get(), 0, 0, (Rgba{10, 20, 30, 255}));
}

void StateScopeRestoresOrigin(CanvasBackend& b) {
    auto s = b.NewSurface(40, 40);
    ZOnscreenCanvas c(s.get());
    c.SetOrigin({3, 4});
    {
        // The state object restores the canvas when it leaves the scope, so the check on the
        // origin has to come after the closing brace.
        ZCanvasStateSt state(&c);
        c.SetOrigin({30, 30});
        c.SetColor({255, 0, 0}, 255);
        c.FillRect({0, 0, 1, 1});
    }
    EXPECT_EQ(c.GetOrigin(), (ZPoint{3, 4}));
    EXPECT_PIXEL(b, s.get(), 30, 30, kRed);
}

// ---- draw-info mix-ins ----

void BackColorAlphaAndOpaque(CanvasBackend& b) {
    auto s = b.NewSurface(6, 6);
    ZOnscreenCanvas c(s.get());
    b.Paint(s.get(), {200, 100, 50, 255});
    ZDrawBack back;
    back.SetBackColorAlpha({0, 0, 0}, 0x180);  // low 8 bits: 128
    back.DrawBack(&c, 0, {0, 0, 4, 4});
    // c * (255 - 128) / 255 rounded: 200 -> 99.6 -> 100, 100 -> 49.8 -> 50, 50 -> 24.9 -> 25.
    ExpectNear(b, s.get(), 0, 0, {100, 50, 25, 255});
    ExpectNear(b, s.get(), 3, 3, {100, 50, 25, 255});
    EXPECT_PIXEL(b, s.get(), 4, 4, (Rgba{200, 100, 50, 255}));
    // Setting a plain colour also ends the blending set up before it: a second blend at 128 would
    // leave red at about 50, while full cover gives exactly 0.
    back.SetBackColor({0, 0, 0});
    back.DrawBack(&c, 0, {0, 0, 4, 4});
    EXPECT_PIXEL(b, s.get(), 2, 2, (Rgba{0, 0, 0, 255}));
    back.SetDisabledBackColor({0, 0, 255});
    back.DrawDisabledBack(&c, 0, {4, 4, 6, 6});
    EXPECT_PIXEL(b, s.get(), 5, 5, kBlue);
}

void FilmStripFrames(CanvasBackend& b) {
    auto strip = StripBitmap(b, 20, 40, 10);
    ZDrawAnim anim;
    anim.SetFilmStrip(strip.get(), 10, 0, {0, 0});
    // Frame height 0 = the rect's 40; frame f from y = f * 40 (frame 3 from 120).
    const struct {
        // Frames outside the strip are clamped: 12 shows 9, the last of ten, and -1 shows 0. The
        // extreme values catch a clamp done after the multiplication, since INT32_MAX * 40 does
        // not fit in 32 bits.
        int32_t frame, shown;
    } cases[] = {{3, 3}, {0, 0}, {9, 9}, {12, 9}, {-1, 0}, {INT32_MIN, 0}, {INT32_MAX, 9}};
    for (const auto& t : cases) {
        auto s = b.NewSurface(20, 40);
        ZOnscreenCanvas c(s.get());
        anim.DrawAnim(&c, 0, {0, 0, 20, 40}, t.frame);
        // Centre, first and last row: a frame drawn from a wrong row shows a neighbour.
        EXPECT_PIXEL(b, s.get(), 10, 20, Code(t.shown)) << "frame " << t.frame;
        EXPECT_PIXEL(b, s.get(), 10, 0, Code(t.shown)) << "frame " << t.frame;
        EXPECT_PIXEL(b, s.get(), 10, 39, Code(t.shown)) << "frame " << t.frame;
    }
    // The offset shifts the strip: 9 frames from y = 40.
    anim.SetFilmStrip(strip.get(), 9, 40, {0, 40});
    auto s = b.NewSurface(20, 40);
    ZOnscreenCanvas c(s.get());
    anim.DrawAnim(&c, 0, {0, 0, 20, 40}, 0);
    // Frame 0 now starts at strip row 40, so row 20 of the picture is strip row 60, and 60 / 40
    // gives cell 1.
    EXPECT_PIXEL(b, s.get(), 10, 20, Code(1));
    // Stretched: frame 3 of 20 x 40 from y = 120, into 10 x 20.
    anim.SetStretchedFilmStrip(strip.get(), 10, 20, 40, {0, 0});
    anim.DrawAnim(&c, 0, {0, 0, 10, 20}, 3);
    EXPECT_PIXEL(b, s.get(), 0, 0, Code(3));
    EXPECT_PIXEL(b, s.get(), 9, 19, Code(3));
}

void GlyphFontPlacement(CanvasBackend& b) {
    auto glyphs = StripBitmap(b, 5, 7, 10);
    ZDrawFont font;
    font.SetGlyphFont(glyphs.get(), "0123456789", 5, 7, kZAlignLeft | kZAlignTop, {0, 0});
    auto s = b.NewSurface(40, 10);
    ZOnscreenCanvas c(s.get());
    // A glyph's cell is its place in the string, so '4' is cell 4. Each one advances by 5, so the
    // three cover columns 0 to 14: 12 is inside the third and 15 is clear.
    font.DrawGlyphText(&c, 0, {0, 0, 40, 10}, "42x");
    EXPECT_PIXEL(b, s.get(), 0, 0, Code(4));
    EXPECT_PIXEL(b, s.get(), 4, 6, Code(4));
    EXPECT_PIXEL(b, s.get(), 5, 0, Code(2));
    EXPECT_PIXEL(b, s.get(), 12, 3, Code(0));  // 'x' is not a glyph: glyph 0
    EXPECT_PIXEL(b, s.get(), 15, 3, kClear);
    EXPECT_PIXEL(b, s.get(), 2, 7, kClear);

    // Right (no flag 1 or 2) and bottom (no 8 or 0x10): the last glyph ends on right, bottom.
    b.Paint(s.get(), kClear);
    font.SetGlyphFont(glyphs.get(), "0123456789", 5, 7, 0, {0, 0});
    font.DrawGlyphText(&c, 0, {0, 0, 40, 10}, "42");
    EXPECT_PIXEL(b, s.get(), 29, 3, kClear);
    EXPECT_PIXEL(b, s.get(), 30, 3, Code(4));
    EXPECT_PIXEL(b, s.get(), 39, 9, Code(2));
    EXPECT_PIXEL(b, s.get(), 39, 2, kClear);  // y = 10 - 7 = 3

    // Width 7, flag 2 (centre), middle: x = (40 - 21 + 0) / 2 = 9; y = (0 + 10 - 7) / 2 = 1.
    auto wide = StripBitmap(b, 7, 7, 10);
    b.Paint(s.get(), kClear);
    font.SetGlyphFont(wide.get(), "0123456789", 7, 7, kZAlignCenter | kZAlignMiddle, {0, 0});
    font.DrawGlyphText(&c, 0, {0, 0, 40, 10}, "123");
    // Three glyphs cover columns 9 to 29, the second starting at 9 + 7 = 16, and rows 1 to 7. Both
    // divisions drop their half: 19 / 2 = 9 and 3 / 2 = 1.
    EXPECT_PIXEL(b, s.get(), 8, 3, kClear);
    EXPECT_PIXEL(b, s.get(), 9, 3, Code(1));
    EXPECT_PIXEL(b, s.get(), 16, 3, Code(2));
    EXPECT_PIXEL(b, s.get(), 29, 3, Code(3));
    EXPECT_PIXEL(b, s.get(), 30, 3, kClear);
    EXPECT_PIXEL(b, s.get(), 9, 0, kClear);
    EXPECT_PIXEL(b, s.get(), 9, 1, Code(1));
    EXPECT_PIXEL(b, s.get(), 9, 7, Code(1));
    EXPECT_PIXEL(b, s.get(), 9, 8, kClear);
}

void AsciiFontGrid(CanvasBackend& b) {
    // 16 glyphs of 4 x 3 per column, one column per 16 codes: cell (col, row) is code
    // col * 16 + row.
    ZBitmap grid(b.NewBitmap(64, 48, Pixels(64, 48, [](int32_t x, int32_t y) { return Code(x / 4 * 16 + y / 3); })));
    ZDrawAsciiFont font;
    font.SetAsciiFont(&grid, 4, 3, kZAlignLeft | kZAlignTop, {0, 0});
    auto s = b.NewSurface(12, 3);
    ZOnscreenCanvas c(s.get());
    // The second character is above 127 and negative where char is signed; used directly as an
    // index it would be -23 and point to a cell outside the grid.
    font.DrawAsciiText(&c, 0, {0, 0, 12, 3}, "A\xE9");
    // 'A' = 65: (4 * 4, 1 * 3); 0xE9 = 233 taken unsigned: (14 * 4, 9 * 3).
    EXPECT_PIXEL(b, s.get(), 0, 0, Code(65));
    EXPECT_PIXEL(b, s.get(), 3, 2, Code(65));
    EXPECT_PIXEL(b, s.get(), 4, 0, Code(233));
    EXPECT_PIXEL(b, s.get(), 8, 0, kClear);
}

void PileHorizontal(CanvasBackend& b) {
    // First bitmap {x, 1, 0}, second {x, 2, 0}: a read tells which and from where.
    ZBitmap first(b.NewBitmap(100, 10, Pixels(100, 10, [](int32_t x, int32_t) { return Rgba{uint8_t(x), 1, 0, 255}; })));
    ZBitmap second(b.NewBitmap(100, 10, Pixels(100, 10, [](int32_t x, int32_t) { return Rgba{uint8_t(x), 2, 0, 255}; })));
    ZDrawPile pile;
    // Both bitmaps are read from the column where they land, so red equals the destination column
    // whichever bitmap shows, and green, 1 or 2, tells which one it is.
    pile.SetPile(&first, {0, 0}, &second, {0, 0});
    // One surface serves all four draws with no clearing in between: at each amount used here the
    // two pieces add up to the whole 100 x 10 rect.
    auto s = b.NewSurface(100, 10);
    ZOnscreenCanvas c(s.get());
    // Amount 30 at the start: first {30, 0, 100, 10} from (30, 0), second {0, 0, 30, 10}.
    pile.DrawPile(&c, 0, {0, 0, 100, 10}, kZPileHorizontal, 30);
    EXPECT_PIXEL(b, s.get(), 0, 5, (Rgba{0, 2, 0, 255}));
    EXPECT_PIXEL(b, s.get(), 29, 5, (Rgba{29, 2, 0, 255}));
    EXPECT_PIXEL(b, s.get(), 30, 5, (Rgba{30, 1, 0, 255}));
    EXPECT_PIXEL(b, s.get(), 99, 5, (Rgba{99, 1, 0, 255}));
    // 150 behaves as 100: all second.
    pile.DrawPile(&c, 0, {0, 0, 100, 10}, kZPileHorizontal, 150);
    EXPECT_PIXEL(b, s.get(), 99, 5, (Rgba{99, 2, 0, 255}));
    // At the end: first {0, 0, 70, 10}, second {70, 0, 100, 10} from (0 + 100 - 30, 0).
    pile.DrawPile(&c, 0, {0, 0, 100, 10}, kZPileHorizontal | kZPileAtEnd, 30);
    EXPECT_PIXEL(b, s.get(), 69, 5, (Rgba{69, 1, 0, 255}));
    EXPECT_PIXEL(b, s.get(), 70, 5, (Rgba{70, 2, 0, 255}));
    // Below 1: none of the second.
    pile.DrawPile(&c, 0, {0, 0, 100, 10}, kZPileHorizontal, -5);
    EXPECT_PIXEL(b, s.get(), 0, 5, (Rgba{0, 1, 0, 255}));
}

}  // namespace

const std::vector<CanvasCase>& CanvasCases() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. A case runs only when it has a row here. The name becomes part of a GoogleTest name,
    // so it must be unique and made of letters, digits and underscores.
    static const std::vector<CanvasCase> cases = {
        {"DeviceConversionAtScale2", DeviceConversionAtScale2},
        {"DeviceConversionTruncates", DeviceConversionTruncates},
        {"FontSizeFollowsVerticalScale", FontSizeFollowsVerticalScale},
        {"OffscreenCanvasAndCopyBack", OffscreenCanvasAndCopyBack},
        {"ModifiedFlag", ModifiedFlag},
        {"BitmapOpaqueAtScale1And2", BitmapOpaqueAtScale1And2},
        {"StretchedOfSourceSizeIsOneToOne", StretchedOfSourceSizeIsOneToOne},
        {"BitmapTransparentColor", BitmapTransparentColor},
        {"SourceCanvasColorKey", SourceCanvasColorKey},
        {"StateScopeRestoresOrigin", StateScopeRestoresOrigin},
        {"BackColorAlphaAndOpaque", BackColorAlphaAndOpaque},
        {"FilmStripFrames", FilmStripFrames},
        {"GlyphFontPlacement", GlyphFontPlacement},
        {"AsciiFontGrid", AsciiFontGrid},
        {"PileHorizontal", PileHorizontal},
    };
    return cases;
}

}  // namespace wmqtest

#undef EXPECT_PIXEL
