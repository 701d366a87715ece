// Draw-info mix-ins: their records and the canvas calls they make.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../../misc/tests/assert_capture.h"
#include "gui/zbitmap.h"
#include "gui/zdrawinfo.h"
#include "gui/zheadlessbitmapimp.h"
#include "gui/zheadlesscanvasimp.h"
#include "gui/zonscreencanvas.h"

using wmqtest::AssertCapture;

namespace {

// Checks drawing mix-ins by filling their records and comparing the text log of a headless canvas
// with the expected calls. A test typically sets a record through a setter or a Fill function,
// draws on the shared canvas and reads the last log lines, where DrawBitmap carries the target
// rectangle followed by the source point. The canvas is built on the address of imp, so imp has to
// be declared before it. Drawing appends to the log, so a test that compares the whole log or
// expects silence after earlier drawing clears it first.
class DrawInfo : public ::testing::Test {
protected:
    // Four bytes per pixel, each 255. The cast on the first factor makes the whole product size_t
    // instead of int32_t. The caller owns the returned bitmap.
    static ZBitmap* NewBitmap(int32_t w, int32_t h) {
        return new ZBitmap(new ZHeadlessBitmapImp("t", w, h, std::vector<uint8_t>(size_t(w) * h * 4, 255)));
    }
    const std::vector<std::string>& Log() { return imp.GetLog(); }

    AssertCapture asserts;
    ZHeadlessCanvasImp imp{400, 400};
    ZOnscreenCanvas canvas{&imp};
    std::unique_ptr<ZBitmap> bitmap{NewBitmap(100, 400)};
    std::unique_ptr<ZBitmap> other{NewBitmap(100, 400)};
};

// A record pairs a kind with its data. Setters write both, while the Use selectors switch the kind
// and leave the data for later; the enabled and disabled records are independent.
TEST_F(DrawInfo, SettersFillTheirOwnRecordAndSelectorsChangeOnlyTheKind) {
    ZDrawBack back;
    EXPECT_EQ(back.GetBackInfo().kind, 0);
    EXPECT_EQ(back.GetBackInfo().bitmap, nullptr);
    back.SetBackBitmap(bitmap.get(), {1, 2});
    back.SetDisabledBackColorAlpha({4, 5, 6}, 7);
    EXPECT_EQ(back.GetBackInfo().kind, 1);
    EXPECT_EQ(back.GetBackInfo().bitmap, bitmap.get());
    EXPECT_EQ(back.GetBackInfo().offset, (ZPoint{1, 2}));
    EXPECT_EQ(back.GetDisabledBackInfo().kind, 3);
    EXPECT_EQ(back.GetDisabledBackInfo().color, (ZColor{4, 5, 6}));
    EXPECT_EQ(back.GetDisabledBackInfo().alpha, 7);
    EXPECT_EQ(back.GetDisabledBackInfo().bitmap, nullptr);

    // UseNoBack then UseBackBitmap draws the bitmap stored earlier again.
    back.UseNoBack();
    back.DrawBack(&canvas, 0, {0, 0, 10, 10});
    EXPECT_TRUE(Log().empty());
    back.UseBackBitmap();
    back.DrawBack(&canvas, 0, {0, 0, 10, 10});
    EXPECT_EQ(Log().back(), "DrawBitmap 0 0 10 10 1 2");
    back.UseBackColor();  // colour never set: zero, opaque
    back.DrawBack(&canvas, 0, {0, 0, 10, 10});
    // The colour is the second last line because the drawing call itself is logged after it.
    EXPECT_EQ(Log().end()[-2], "SetColor 0 0 0 255");
    // Switching to colour did not drop the bitmap, so UseBackBitmap could select it again.
    EXPECT_EQ(back.GetBackInfo().bitmap, bitmap.get());

    // The film strip setter leaves the frame width; the stretched one sets it.
    ZDrawAnim anim;
    anim.SetStretchedFilmStrip(bitmap.get(), 5, 30, 40, {1, 1});
    anim.SetFilmStrip(other.get(), 7, 20, {2, 2});
    // This is a copy, so the selector calls below do not alter it and it can be stored whole in
    // the disabled record at the end.
    const ZAnimInfo info = anim.GetAnimInfo();
    EXPECT_EQ(info.kind, 1);
    EXPECT_EQ(info.bitmap, other.get());
    EXPECT_EQ(info.frameCount, 7);
    EXPECT_EQ(info.frameWidth, 30);
    EXPECT_EQ(info.frameHeight, 20);
    EXPECT_EQ(info.offset, (ZPoint{2, 2}));
    anim.UseStretchedFilmStrip();
    EXPECT_EQ(anim.GetAnimInfo().kind, 2);
    // A selector does not look at the data: the kind becomes 1 although no disabled bitmap was
    // ever set.
    anim.UseDisabledFilmStrip();
    EXPECT_EQ(anim.GetDisabledAnimInfo().kind, 1);
    EXPECT_EQ(anim.GetDisabledAnimInfo().bitmap, nullptr);
    anim.SetDisabledAnimInfo(info);
    EXPECT_EQ(anim.GetDisabledAnimInfo().frameWidth, 30);
}

// A record built by a Fill function must equal one built by the matching setter, so that either
// can be passed on through the whole-record setters.
TEST_F(DrawInfo, RecordFillersMatchTheSetters) {
    ZFontInfo byName;
    FillTextFontByNameInfo({1, 2, 3}, 4, "Tahoma", 13, 2, byName);
    ZDrawText text;
    text.SetDisabledTextFontByName({1, 2, 3}, 4, "Tahoma", 13, 2);
    const ZFontInfo set = text.GetDisabledFontInfo();
    // One loop checks both records, so a field that differs between the two routes fails for one
    // of them.
    for (const ZFontInfo& info : {set, byName}) {
        EXPECT_EQ(info.kind, 2);
        EXPECT_EQ(info.color, (ZColor{1, 2, 3}));
        EXPECT_EQ(info.flags, 4);
        EXPECT_STREQ(info.name, "Tahoma");
        EXPECT_EQ(info.size, 13);
        EXPECT_EQ(info.style, 2);
    }

    ZPileInfo pile;
    FillPileInfo(bitmap.get(), {1, 2}, other.get(), {3, 4}, pile);
    EXPECT_EQ(pile.kind, 1);
    EXPECT_EQ(pile.first, bitmap.get());
    EXPECT_EQ(pile.second, other.get());
    EXPECT_EQ(pile.secondPoint, (ZPoint{3, 4}));

    ZLineInfo line;
    FillLineInfo({9, 8, 7}, 3, 1, line);
    ZDrawLine drawLine;
    drawLine.SetLineInfo(line);
    drawLine.DrawLine(&canvas, 0, {1, 1}, {5, 1});
    // The order matters: colour, width and style are set before the line is traced. The record has
    // no alpha here, and the colour arrives opaque, as 255.
    const std::vector<std::string> expected = {"SetColor 9 8 7 255", "SetLineWidth 3", "SetLineStyle 1", "MoveTo 1 1",
                                               "LineTo 5 1"};
    EXPECT_EQ(Log(), expected);
}

// Text fields are fixed arrays inside the record. Longer input is cut to 255 bytes plus a
// terminator, and a null name is stored as an empty string instead of keeping the previous one.
TEST_F(DrawInfo, TextsAreCutAt255BytesAndTerminated) {
    const std::string longText(300, 'g');
    ZDrawFont font;
    font.SetGlyphFont(bitmap.get(), longText.c_str(), 1, 1, 0, {0, 0});
    EXPECT_EQ(std::strlen(font.GetFontStyle().glyphs), 255u);
    ZDrawText text;
    text.SetTextFontByName({}, 0, longText.c_str(), 10, 0);
    EXPECT_EQ(std::strlen(text.GetFontInfo().name), 255u);
    text.SetTextFontByName({}, 0, nullptr, 10, 0);
    EXPECT_STREQ(text.GetFontInfo().name, "");

    // Records copied in whole need not be terminated; drawing stays inside them.
    ZFontStyle unterminated = font.GetFontStyle();
    // Every byte of the array is overwritten, the terminator included, so a search for "b" has to
    // stop at the array's size.
    std::memset(unterminated.glyphs, 'a', sizeof unterminated.glyphs);
    unterminated.glyphHeight = 1;
    font.SetFontStyle(unterminated);
    font.DrawGlyphText(&canvas, 0, {0, 0, 10, 10}, "b");
    // Flags 0 place the 1 x 1 glyph at the right and bottom of the rectangle: 10 - 1 = 9 on both
    // axes.
    EXPECT_EQ(Log().back(), "DrawBitmap 9 9 10 10 0 0");  // not found: glyph 0
    ZFontInfo name = text.GetFontInfo();
    name.kind = 2;
    std::memset(name.name, 'n', sizeof name.name);
    text.SetFontInfo(name);
    text.DrawText(&canvas, 0, {0, 0, 10, 10}, "x");
    // The whole array held 'n', yet the canvas receives 255 characters, the same limit as the
    // setter's.
    EXPECT_EQ(imp.GetFontName(), std::string(255, 'n'));
}

// The frame number is limited to the last frame and multiplied by the frame height, then the
// offset is added. A frame size of 0 falls back to the target rectangle's size. In the last row
// frame 2 starts at 1 + 2 * 20 = 41 and ends at 61, and the width runs from 1 to 1 + 30 = 31.
TEST_F(DrawInfo, FilmStripsPickTheirSourceRect) {
    ZDrawAnim anim;
    const struct {
        int32_t kind, count, width, height;
        ZPoint offset;
        ZRect rect;
        int32_t frame;
        const char* logged;
    } cases[] = {
        // Frame height 0: the rect's 40; frame 3 from 5 + 3 * 40 = 125.
        {1, 10, 0, 0, {2, 5}, {0, 0, 20, 40}, 3, "DrawBitmap 0 0 20 40 2 125"},
        {1, 10, 0, 30, {0, 0}, {0, 0, 20, 40}, 12, "DrawBitmap 0 0 20 40 0 270"},  // 9 * 30
        {1, 1, 0, 0, {0, 0}, {0, 0, 20, 40}, 5, "DrawBitmap 0 0 20 40 0 0"},
        // Kind 2 with width and height 0 stretches a frame of the rect's size: 1:1 at scale 1.
        {2, 10, 0, 0, {0, 0}, {0, 0, 20, 40}, 2, "DrawBitmap 0 0 20 40 0 80"},
        {2, 10, 30, 20, {1, 1}, {0, 0, 20, 40}, 2, "DrawBitmapStretched 0 0 20 40 1 41 31 61"},
    };
    for (const auto& t : cases) {
        ZAnimInfo info;
        // Only the stretched filler takes a frame width; a plain strip uses the width of the
        // target rectangle.
        if (t.kind == 1)
            FillFilmStripInfo(bitmap.get(), t.count, t.height, t.offset, info);
        else
            FillStretchedFilmStripInfo(bitmap.get(), t.count, t.width, t.height, t.offset, info);
        anim.SetAnimInfo(info);
        anim.DrawAnim(&canvas, 0, t.rect, t.frame);
        EXPECT_EQ(Log().back(), t.logged);
    }
    // Fewer than one frame, no bitmap or kind 0: nothing at all.
    imp.ClearLog();
    // The draws above may have marked the canvas, so the flag is reset to make the check at the
    // end speak for the calls below only.
    canvas.SetModified(false);
    for (int32_t count : {0, -3}) {
        anim.SetFilmStrip(bitmap.get(), count, 0, {0, 0});
        anim.DrawAnim(&canvas, 0, {0, 0, 20, 40}, 0);
        anim.SetStretchedFilmStrip(bitmap.get(), count, 0, 0, {0, 0});
        anim.DrawAnim(&canvas, 0, {0, 0, 20, 40}, 0);
    }
    anim.SetFilmStrip(nullptr, 10, 0, {0, 0});
    anim.DrawAnim(&canvas, 0, {0, 0, 20, 40}, 0);
    anim.SetDisabledFilmStrip(bitmap.get(), 10, 0, {0, 0});
    // The bitmap stays in the disabled record; kind 0 alone suppresses the drawing.
    anim.UseNoDisabledAnim();
    anim.DrawDisabledAnim(&canvas, 0, {0, 0, 20, 40}, 0);
    EXPECT_TRUE(Log().empty());
    EXPECT_FALSE(canvas.IsModified());
    // An empty strip or a null bitmap is a quiet no-op, unlike a null canvas, which is reported.
    EXPECT_TRUE(asserts.reports.empty());
}

// Font 2 comes out as Arial at size 12, while a font given by name brings its own size. The flags
// go through to the canvas unchanged and are logged in decimal, so 0x12 reads 18.
TEST_F(DrawInfo, TextRecordsSetTheCanvasFont) {
    ZDrawText text;
    text.SetTextFont({10, 20, 30}, 0x12, 2, 1);
    text.DrawText(&canvas, 0, {0, 0, 50, 20}, "ab");
    EXPECT_EQ(imp.GetFontName(), "Arial");
    EXPECT_EQ(imp.GetFontSizeExact(), 12.0f);
    EXPECT_EQ(imp.GetFontStyle(), 1);
    EXPECT_EQ(imp.GetColor(), (ZRgba{10, 20, 30, 255}));
    EXPECT_EQ(Log().back(), "DrawText ab 0 0 50 20 18");
    text.SetDisabledTextFontByName({1, 1, 1}, 4, "Tahoma", 17, 2);
    text.DrawDisabledText(&canvas, 0, {0, 0, 50, 20}, "c");
    EXPECT_EQ(imp.GetFontName(), "Tahoma");
    EXPECT_EQ(imp.GetFontSizeExact(), 17.0f);
    EXPECT_EQ(Log().back(), "DrawText c 0 0 50 20 4");
    imp.ClearLog();
    text.UseNoText();
    text.DrawText(&canvas, 0, {0, 0, 50, 20}, "ab");
    EXPECT_TRUE(Log().empty());
}

// The offset is the source point in the bitmap and does not move the target rectangle. UseNoKnob
// affects the enabled record only, so the disabled knob still draws.
TEST_F(DrawInfo, KnobDrawsItsBitmapAtTheOffset) {
    ZDrawKnob knob;
    knob.SetKnobBitmap(bitmap.get(), {4, 8});
    knob.DrawKnob(&canvas, 0, {10, 10, 20, 30});
    EXPECT_EQ(Log().back(), "DrawBitmap 10 10 20 30 4 8");
    knob.UseNoKnob();
    knob.SetDisabledKnobBitmap(other.get(), {0, 1});
    knob.DrawDisabledKnob(&canvas, 0, {0, 0, 5, 5});
    EXPECT_EQ(Log().back(), "DrawBitmap 0 0 5 5 0 1");
}

// A glyph font stacks its glyphs downwards in the order of its string, so '4' is row 4 because it
// is at index 4. The ASCII font is a grid filled column by column, 16 codes to a column: 65 / 16 =
// 4 gives the column and 65 % 16 = 1 the row.
TEST_F(DrawInfo, GlyphAndAsciiTextsPlaceTheirGlyphs) {
    ZDrawFont font;
    font.SetGlyphFont(bitmap.get(), "0123456789", 5, 7, kZAlignLeft | kZAlignTop, {3, 4});
    font.DrawGlyphText(&canvas, 0, {10, 20, 60, 40}, "42");
    // Glyph 4 from (3, 4 + 4 * 7) = (3, 32), glyph 2 from (3, 18).
    EXPECT_EQ(Log().end()[-2], "DrawBitmap 10 20 15 27 3 32");
    EXPECT_EQ(Log().back(), "DrawBitmap 15 20 20 27 3 18");

    ZDrawAsciiFont ascii;
    ascii.SetAsciiFont(bitmap.get(), 6, 9, kZAlignLeft | kZAlignTop, {1, 2});
    ascii.DrawAsciiText(&canvas, 0, {0, 0, 60, 20}, "A");
    // 65: (1 + 4 * 6, 2 + 1 * 9) = (25, 11).
    EXPECT_EQ(Log().back(), "DrawBitmap 0 0 6 9 25 11");
    // Right and bottom by default: x = 70 - 2 * 6 = 58, y = 24 - 9 = 15.
    ascii.SetAsciiFont(bitmap.get(), 6, 9, 0, {0, 0});
    ascii.DrawAsciiText(&canvas, 0, {10, 4, 70, 24}, "AB");
    // 'A' is still column 4, row 1, now without an offset: (4 * 6, 1 * 9) = (24, 9).
    EXPECT_EQ(Log().end()[-2], "DrawBitmap 58 15 64 24 24 9");
    // Centre and middle: x = (58 + 10) / 2 = 34, y = (4 + 24 - 9) / 2 = 9 (integer division).
    ascii.SetAsciiFont(bitmap.get(), 6, 9, kZAlignCenter | kZAlignMiddle, {0, 0});
    ascii.DrawAsciiText(&canvas, 0, {10, 4, 70, 24}, "AB");
    EXPECT_EQ(Log().end()[-2], "DrawBitmap 34 9 40 18 24 9");
    // The next glyph starts one cell width further on, 34 + 6 = 40, and 'B' is code 66, row 2: 2 *
    // 9 = 18.
    EXPECT_EQ(Log().back(), "DrawBitmap 40 9 46 18 24 18");
}

// The amount is the length of the second bitmap's part, limited to the rectangle, and the first
// bitmap gets the rest. Flag 1 splits across instead of down, and flag 8 moves the second part to
// the right or bottom end. Each source point shifts with its part: with amount 30 the first part
// starts at 30, so its source x is 1 + 30 = 31.
TEST_F(DrawInfo, PileSplitsItsRectAlongOneAxis) {
    ZDrawPile pile;
    pile.SetPile(bitmap.get(), {1, 2}, other.get(), {3, 4});
    const struct {
        int32_t flags, amount;
        const char* first;
        const char* second;
    } cases[] = {
        // Rect {0, 0, 100, 10} across, {0, 0, 10, 100} down.
        {1, 30, "DrawBitmap 30 0 100 10 31 2", "DrawBitmap 0 0 30 10 3 4"},
        {1, 150, "DrawBitmap 100 0 100 10 101 2", "DrawBitmap 0 0 100 10 3 4"},
        {1 | 8, 30, "DrawBitmap 0 0 70 10 1 2", "DrawBitmap 70 0 100 10 73 4"},
        {0, 30, "DrawBitmap 0 30 10 100 1 32", "DrawBitmap 0 0 10 30 3 4"},
        {8, 30, "DrawBitmap 0 0 10 70 1 2", "DrawBitmap 0 70 10 100 3 74"},
        {8, 0, "DrawBitmap 0 0 10 100 1 2", "DrawBitmap 0 100 10 100 3 104"},
    };
    for (const auto& t : cases) {
        imp.ClearLog();
        const ZRect rect = (t.flags & 1) ? ZRect{0, 0, 100, 10} : ZRect{0, 0, 10, 100};
        pile.DrawPile(&canvas, 0, rect, t.flags, t.amount);
        // An empty part draws nothing and so leaves no line.
        std::vector<std::string> expected;
        // The table lists both parts even when one has no area. Only the four target numbers are
        // read back, and a line is expected only if its rectangle has width and height. With
        // amount 150 the first part is 100..100 and drops out.
        for (const char* line : {t.first, t.second}) {
            int32_t l, tp, r, b;
            std::sscanf(line, "DrawBitmap %d %d %d %d", &l, &tp, &r, &b);
            if (r > l && b > tp) expected.push_back(line);
        }
        EXPECT_EQ(Log(), expected) << t.flags << " " << t.amount;
    }
    imp.ClearLog();
    // One null bitmap suppresses the whole pile, including the part whose bitmap is present.
    pile.SetPile(bitmap.get(), {0, 0}, nullptr, {0, 0});
    pile.DrawPile(&canvas, 0, {0, 0, 100, 10}, 1, 30);
    EXPECT_TRUE(Log().empty());
}

TEST_F(DrawInfo, NoCanvasIsReportedAndDrawsNothing) {
    ZDrawBack back;
    back.SetBackColor({1, 2, 3});
    back.DrawBack(nullptr, 0, {0, 0, 5, 5});
    ZDrawPile pile;
    pile.SetPile(bitmap.get(), {0, 0}, other.get(), {0, 0});
    pile.DrawPile(nullptr, 0, {0, 0, 5, 5}, 1, 2);
    // One report per draw call: the pile checks the canvas once, not once for each of its two
    // parts.
    ASSERT_EQ(asserts.reports.size(), 2u);
    EXPECT_EQ(asserts.reports[0].expression, "inCanvas != 0L");
    EXPECT_EQ(asserts.reports[0].file, "wmq/common/gui/zdrawinfo");
}

}  // namespace
