// The Qt canvas: surfaces, state defaults, clips, fills and outlines, fonts by index, text
// placement by the alignment flags, and copies from canvases and bitmaps.
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPen>
#include <QRect>

#include <cstdint>
#include <memory>

#include "support.h"
#include "xh/art/art.h"
#include "xhmodules/zfervbitmapimp.h"
#include "xhmodules/zfervcanvasimp.h"

namespace backend_test {
namespace {

using Kestrafin::Module::ZFervBitmapImp;
using Kestrafin::Module::ZFervCanvasImp;
using Kestrafin::Module::ZFervOffscreenCanvasImp;

// Red and blue share no non-zero channel, so a pixel of one never passes IsColour for the other.
// Alpha is not part of ZColor; SetColor takes it separately.
constexpr ZColor kRed{255, 0, 0};
constexpr ZColor kBlue{0, 0, 255};

// Keeps SaveState and RestoreState paired around a test's drawing, so it starts from the canvas
// defaults. The destructor body runs before the canvas member is destroyed, so the restore still
// reaches a live painter.
struct Surface {
    Surface(int32_t w, int32_t h) : canvas(w, h) { canvas.SaveState(); }
    ~Surface() { canvas.RestoreState(); }
    // Each call takes a fresh snapshot, so a test that draws again has to ask again. ARGB32 is not
    // premultiplied, which lets the colour channels be compared directly even where alpha is below
    // 255.
    QImage Image() const { return canvas.pixmap().toImage().convertToFormat(QImage::Format_ARGB32); }
    ZFervOffscreenCanvasImp canvas;
};

// Only a fully opaque pixel of the exact colour passes. A false answer can mean another colour, a
// blended edge or nothing drawn, so tests that need an empty pixel check its alpha as well.
bool IsColour(QRgb pixel, const ZColor& c) {
    return qAlpha(pixel) == 255 && qRed(pixel) == c.red && qGreen(pixel) == c.green && qBlue(pixel) == c.blue;
}

// The box of the pixels that are not transparent.
QRect Ink(const QImage& image) {
    // A null QRect united with a pixel gives that pixel, so the first hit starts the box. An image
    // without ink returns QRect(), the value the tests compare with for "nothing drawn".
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) box |= QRect(x, y, 1, 1);
    return box;
}

class Canvas : public BackendTest {};

TEST_F(Canvas, SurfacesStartTransparentAndRefuseUnusableSizes) {
    Surface s(8, 6);
    // The caller owns the canvas it gets back. Only the size of the rect counts: {5, 5, 25, 15}
    // gives 25 - 5 by 15 - 5, a surface of 20 x 10.
    std::unique_ptr<ZCanvasImp> offscreen(s.canvas.CreateOffscreenImp({5, 5, 25, 15}));
    auto* qt = dynamic_cast<ZFervCanvasImp*>(offscreen.get());
    ASSERT_NE(qt, nullptr);
    EXPECT_EQ(qt->pixmap().size(), QSize(20, 10));
    EXPECT_EQ(Ink(qt->pixmap().toImage()), QRect());
    EXPECT_NE(qt->painter(), nullptr);

    // No surface, nothing drawn, no complaint from Qt.
    const ZRect unusable[] = {{0, 0, 0, 10}, {0, 0, 10, -3}, {0, 0, 5000, 5000}};
    // One rect for each kind of refusal: no width, a negative height, and a size that is positive
    // but too large. Each still yields a canvas object, but one with a null pixmap and no painter.
    for (const ZRect& r : unusable) {
        std::unique_ptr<ZCanvasImp> none(s.canvas.CreateOffscreenImp(r));
        auto* c = dynamic_cast<ZFervCanvasImp*>(none.get());
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->pixmap().isNull()) << r.right << "x" << r.bottom;
        EXPECT_EQ(c->painter(), nullptr);
        // Every call from here on has to cope with the missing painter, the save and restore pair
        // included. The measuring calls answer 0 because there is no font to measure with.
        c->SaveState();
        c->FillRect({0, 0, 4, 4});
        c->DrawText("x", {0, 0, 4, 4}, 0x12);
        c->RestoreState();
        EXPECT_EQ(c->GetFontSize(), 0);
        EXPECT_EQ(c->GetTextWidth("abc"), 0);
    }
}

TEST_F(Canvas, SaveStateSetsTheDefaultsAndRestoreTakesThemBack) {
    // Not a Surface, whose constructor would already have called SaveState: this test needs the
    // painter as it is before that call.
    ZFervOffscreenCanvasImp canvas(4, 4);
    QPainter* p = canvas.painter();
    ASSERT_NE(p, nullptr);
    // Values unlike the defaults, so that SaveState has something to change and RestoreState
    // something recognisable to bring back.
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setPen(QPen(Qt::red, 5));
    canvas.SaveState();
    EXPECT_FALSE(p->testRenderHint(QPainter::Antialiasing));
    EXPECT_FALSE(p->testRenderHint(QPainter::TextAntialiasing));
    EXPECT_FALSE(p->testRenderHint(QPainter::SmoothPixmapTransform));
    EXPECT_EQ(p->pen().color(), QColor(0, 0, 0, 255));
    EXPECT_EQ(p->pen().width(), 1);
    EXPECT_EQ(p->pen().style(), Qt::SolidLine);
    EXPECT_EQ(p->pen().capStyle(), Qt::RoundCap);
    EXPECT_EQ(p->pen().joinStyle(), Qt::MiterJoin);
    EXPECT_EQ(p->brush().style(), Qt::SolidPattern);
    EXPECT_EQ(p->brush().color(), QColor(0, 0, 0, 255));
    // The requested font, whatever the machine substitutes for it.
    EXPECT_EQ(p->font().family(), QStringLiteral("Quentra font 7 Mono"));
    EXPECT_EQ(p->font().pixelSize(), 7);
    EXPECT_EQ(p->font().styleStrategy(), QFont::NoAntialias);

    // One call sets both pen and brush, alpha included, so outlines and fills drawn afterwards
    // agree.
    canvas.SetColor({1, 2, 3}, 128);
    EXPECT_EQ(p->pen().color(), QColor(1, 2, 3, 128));
    EXPECT_EQ(p->brush().color(), QColor(1, 2, 3, 128));
    canvas.SetLineWidth(3);
    EXPECT_EQ(p->pen().width(), 3);
    // Qt takes no negative width (and says so): the thinnest line.
    canvas.SetLineWidth(-2);
    // In Qt a width of 0 is a cosmetic pen, drawn one pixel wide whatever the transform.
    EXPECT_EQ(p->pen().width(), 0);
    canvas.SetLineWidth(3);

    // The restore has to undo the defaults and also what was set after them: colour (1, 2, 3) and
    // width 3 go, red and width 5 return.
    canvas.RestoreState();
    EXPECT_TRUE(p->testRenderHint(QPainter::Antialiasing));
    EXPECT_EQ(p->pen().color(), QColor(Qt::red));
    EXPECT_EQ(p->pen().width(), 5);
    // A restore too many is ignored, not passed to Qt (which would warn).
    canvas.RestoreState();
    EXPECT_EQ(p->pen().width(), 5);

    // The setters also work outside a save and restore pair. Antialiasing is on at this point, so
    // switching it off is a real change, and the differing values would show a setter that reached
    // the wrong hint.
    canvas.SetAntialiasing(false);
    canvas.SetTextAntialiasing(true);
    canvas.SetSmoothPixmapTransform(true);
    EXPECT_FALSE(p->testRenderHint(QPainter::Antialiasing));
    EXPECT_TRUE(p->testRenderHint(QPainter::TextAntialiasing));
    EXPECT_TRUE(p->testRenderHint(QPainter::SmoothPixmapTransform));
}

TEST_F(Canvas, AClipRectPassesItsPixelsAndNothingAtRightOrBottom) {
    Surface s(32, 32);
    s.canvas.SetColor(kRed, 255);
    // Right and bottom are exclusive: 10 to 20 lets columns and rows 10 to 19 through, 100 pixels
    // in all.
    s.canvas.SetClipRect({10, 10, 20, 20});
    s.canvas.FillRect({0, 0, 32, 32});
    QImage image = s.Image();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool inside = x >= 10 && x <= 19 && y >= 10 && y <= 19;
            // ASSERT, not EXPECT: the first wrong pixel ends the test instead of reporting up to
            // 1024 of them.
            ASSERT_EQ(IsColour(image.pixel(x, y), kRed), inside) << x << "," << y;
            // Not being red is too weak for the outside, since a faint blended edge would satisfy
            // it. The alpha has to be 0.
            if (!inside) {
                ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
            }
        }

    // A new clip replaces the old one; a reset lets everything through.
    s.canvas.SetColor(kBlue, 255);
    s.canvas.SetClipRect({0, 0, 3, 2});
    s.canvas.FillRect({0, 0, 32, 32});
    image = s.Image();
    // The box joins the old red square, ending at 19, with the new blue patch at the origin. Had
    // the new clip been intersected with the old one, no blue would appear and the box would start
    // at (10, 10).
    EXPECT_EQ(Ink(image), QRect(0, 0, 20, 20));
    EXPECT_TRUE(IsColour(image.pixel(2, 1), kBlue));
    EXPECT_FALSE(IsColour(image.pixel(3, 1), kBlue));
    EXPECT_FALSE(IsColour(image.pixel(2, 2), kBlue));
    s.canvas.ResetClip();
    s.canvas.FillRect({0, 0, 32, 32});
    EXPECT_TRUE(IsColour(s.Image().pixel(31, 31), kBlue));
}

TEST_F(Canvas, AnEllipseClipKeepsTheCornersOut) {
    Surface s(30, 30);
    s.canvas.SetColor(kRed, 255);
    s.canvas.SetClipEllipse({10, 10, 20, 20});  // the ellipse in (9, 9, 12, 12)
    s.canvas.FillRect({0, 0, 30, 30});
    const QImage image = s.Image();
    EXPECT_TRUE(IsColour(image.pixel(15, 15), kRed));
    EXPECT_TRUE(IsColour(image.pixel(10, 15), kRed));
    EXPECT_TRUE(IsColour(image.pixel(15, 19), kRed));
    // The centre of pixel (9, 9) lies 5.5 from the middle on both axes, about 7.8 in a straight
    // line, which is beyond the radius of 6.
    for (QPoint corner : {QPoint(9, 9), QPoint(20, 9), QPoint(9, 20), QPoint(20, 20)})
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
    // The ellipse's box covers 9 to 20; this rect covers 8 to 21 and so allows one pixel of slack
    // on each side.
    EXPECT_TRUE(QRect(8, 8, 14, 14).contains(Ink(image)));
    // Centre (15, 15), radius 6: a pixel passes when its centre is inside, so (9, 15) and
    // (20, 15) at 5.5 do and (8, 15) and (21, 15) at 6.5 do not; the same down the middle.
    for (QPoint in : {QPoint(9, 15), QPoint(20, 15), QPoint(15, 9), QPoint(15, 20)})
        EXPECT_TRUE(IsColour(image.pixel(in), kRed)) << in.x() << "," << in.y();
    for (QPoint out : {QPoint(8, 15), QPoint(21, 15), QPoint(15, 8), QPoint(15, 21)})
        EXPECT_EQ(qAlpha(image.pixel(out)), 0) << out.x() << "," << out.y();
}

TEST_F(Canvas, FillsCoverExactlyTheirRectWhateverThePen) {
    const struct {
        int32_t lineWidth;
        ZAlpha alpha;
    } pens[] = {{1, 255}, {3, 255}, {1, 100}, {4, 100}};
    for (const auto& pen : pens) {
        SCOPED_TRACE(::testing::Message() << "width " << pen.lineWidth << " alpha " << int(pen.alpha));
        // A new surface for each pen, since fills with alpha 100 would otherwise build up on those
        // of the row before.
        Surface s(12, 12);
        s.canvas.SetLineWidth(pen.lineWidth);
        s.canvas.SetColor(kRed, pen.alpha);
        s.canvas.FillRect({0, 0, 4, 4});
        // Covers columns 5 to 8 and rows 6 and 7, apart from the first rect, so no pixel is meant
        // to be filled twice. An outline blended over the fill would show: alpha 100 over alpha
        // 100 comes to about 161.
        s.canvas.FillRect({5, 6, 9, 8});
        const QImage image = s.Image();
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                const bool inside = (x < 4 && y < 4) || (x >= 5 && x < 9 && y >= 6 && y < 8);
                // Each pixel is covered once: the same alpha everywhere inside.
                ASSERT_EQ(qAlpha(image.pixel(x, y)), inside ? pen.alpha : 0) << x << "," << y;
            }
    }
}

TEST_F(Canvas, AFrameRunsThroughTheLastPixelsOfItsRect) {
    Surface s(10, 10);
    s.canvas.SetColor(kRed, 255);
    s.canvas.FrameRect({2, 2, 6, 7});
    const QImage image = s.Image();
    // Right 6 and bottom 7 are exclusive, so the outline's last column is 5 and its last row 6: a
    // box of 4 x 5 pixels. An outline drawn on the raw coordinates would be one pixel larger each
    // way.
    EXPECT_EQ(Ink(image), QRect(2, 2, 4, 5));
    for (int y = 2; y <= 6; ++y)
        for (int x = 2; x <= 5; ++x) {
            // The pixels within, columns 3 and 4 of rows 3 to 5, must stay free of red: a frame
            // does not fill.
            const bool edge = x == 2 || x == 5 || y == 2 || y == 6;
            EXPECT_EQ(IsColour(image.pixel(x, y), kRed), edge) << x << "," << y;
        }
    // The frame left the brush as it was.
    EXPECT_EQ(s.canvas.painter()->brush().style(), Qt::SolidPattern);
}

TEST_F(Canvas, LinesPointsAndThePenPoint) {
    Surface s(12, 12);
    s.canvas.SetColor(kRed, 255);
    s.canvas.MoveTo({1, 1});
    EXPECT_EQ(s.canvas.currentPoint(), QPoint(1, 1));
    // Moving sets only the start of the next line; nothing is drawn until LineTo.
    EXPECT_EQ(Ink(s.Image()), QRect());
    s.canvas.LineTo({8, 1});
    EXPECT_EQ(s.canvas.currentPoint(), QPoint(8, 1));
    EXPECT_TRUE(IsColour(s.Image().pixel(4, 1), kRed));

    s.canvas.DrawPoint({10, 10});
    // Drawing a point moves the pen point too, so a LineTo after it would start from there.
    EXPECT_EQ(s.canvas.currentPoint(), QPoint(10, 10));
    QImage image = s.Image();
    EXPECT_TRUE(IsColour(image.pixel(10, 10), kRed));
    // Alpha is never negative, so the sum is 0 only if all three neighbours are empty: the point
    // is a single pixel.
    EXPECT_EQ(qAlpha(image.pixel(9, 10)) + qAlpha(image.pixel(11, 10)) + qAlpha(image.pixel(10, 9)), 0);

    // Segments between neighbours only: no closing segment back to the first point.
    const ZPoint path[] = {{1, 5}, {8, 5}, {8, 9}};
    s.canvas.DrawLines(path, 3);
    image = s.Image();
    EXPECT_TRUE(IsColour(image.pixel(4, 5), kRed));
    EXPECT_TRUE(IsColour(image.pixel(8, 7), kRed));
    // A closing segment from (8, 9) to (1, 5) would pass x = 4 at y = 5 + 3 x 4 / 7, about 6.7,
    // and so colour this pixel in row 7.
    EXPECT_EQ(qAlpha(image.pixel(4, 7)), 0);
    EXPECT_EQ(qAlpha(image.pixel(3, 7)), 0);
}

TEST_F(Canvas, PolygonsFillByTheOddEvenRuleAndOutlinesStayOpen) {
    // A pentagram: its five tips are inside, its middle pentagon is crossed twice and stays
    // empty.
    Surface s(40, 40);
    s.canvas.SetColor(kRed, 255);
    // The order joins every second tip, which makes the edges cross. The first point is not
    // repeated at the end, because a fill closes its shape itself.
    const ZPoint star[] = {{20, 2}, {31, 36}, {2, 15}, {38, 15}, {9, 36}};
    s.canvas.FillPolygon(star, 5);
    QImage image = s.Image();
    // In the middle pentagon. The winding rule would fill it, so this pixel tells the two rules
    // apart.
    EXPECT_EQ(qAlpha(image.pixel(20, 20)), 0);
    EXPECT_TRUE(IsColour(image.pixel(20, 8), kRed));
    EXPECT_TRUE(IsColour(image.pixel(8, 17), kRed));

    // The outline runs through the points and does not go back from the last to the first.
    Surface o(12, 12);
    o.canvas.SetColor(kRed, 255);
    const ZPoint corner[] = {{1, 1}, {10, 1}, {10, 10}};
    o.canvas.FramePolygon(corner, 3);
    image = o.Image();
    EXPECT_TRUE(IsColour(image.pixel(5, 1), kRed));
    EXPECT_TRUE(IsColour(image.pixel(10, 5), kRed));
    // A segment from (10, 10) back to (1, 1) would run straight through this pixel.
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 0);
}

TEST_F(Canvas, FontsByIndexAreArialAtTheirSizes) {
    Surface s(4, 4);
    QPainter* p = s.canvas.painter();
    ASSERT_NE(p, nullptr);
    const struct {
        // As the rows show, style 1 is bold, 2 italic and 3 both, while 4 sets neither.
        int32_t index, style, pixels;
        bool bold, italic;
    } cases[] = {
        {2, 3, 12, true, true},  {0, 0, 18, false, false}, {1, 1, 14, true, false},
        {3, 2, 11, false, true}, {4, 0, 9, false, false},  {-1, 0, 18, false, false},
        {9, 4, 9, false, false},   {5, 0, 9, false, false},   {INT32_MIN, 0, 18, false, false},
    };
    // Indices outside 0 to 4 are held at the nearer end: -1 and INT32_MIN give the 18 pixels of
    // index 0, 5 and 9 the 9 pixels of index 4.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "index " << c.index << " style " << c.style);
        // The font is set on the same painter each time. The first row is bold and italic and the
        // second plain, so a style left over from the call before would be noticed.
        s.canvas.SetFontByIndex(c.index, c.style);
        const QFont font = p->font();
        EXPECT_EQ(font.family(), QStringLiteral("Arial"));
        EXPECT_EQ(font.pixelSize(), c.pixels);
        EXPECT_EQ(font.bold(), c.bold);
        EXPECT_EQ(font.weight(), c.bold ? QFont::Bold : QFont::Normal);
        EXPECT_EQ(font.italic(), c.italic);
        // GetFontSize answers with the height of a text line in the font's metrics, not with the
        // pixel size asked for.
        EXPECT_EQ(s.canvas.GetFontSize(), QFontMetrics(font).height());
        EXPECT_EQ(s.canvas.GetTextWidth("Level 12"), QFontMetrics(font).horizontalAdvance(QStringLiteral("Level 12")));
    }
    // Size 0 is raised to 1, as Qt accepts only pixel sizes above zero; the last argument is the
    // style, here bold.
    s.canvas.SetFont("Courier", 0, 1);
    EXPECT_EQ(p->font().family(), QStringLiteral("Courier"));
    EXPECT_EQ(p->font().pixelSize(), 1);
    EXPECT_TRUE(p->font().bold());
    EXPECT_EQ(s.canvas.GetTextWidth(nullptr), 0);
}

// Where the flags put the text box: measured by the shift of the drawn pixels against the
// text drawn at the rect's top-left corner.
TEST_F(Canvas, TextFlagsAlignTheTextBoxInItsRect) {
    const ZRect rect{10, 8, 130, 58};
    const char* text = "Ab8";
    QRect topLeft;
    int advance = 0, height = 0;
    const struct {
        // Read off the rows, the low three bits choose left (1), centre (2) or right (4), the next
        // three top (0x08), middle (0x10) or bottom (0x20). So 0x12 is centred both ways and 0x24
        // is bottom right.
        int32_t flags;
        double across, down;  // 0 left or top, 0.5 centred, 1 right or bottom
    } cases[] = {{0x09, 0, 0}, {0x12, 0.5, 0.5}, {0x24, 1, 1}, {0x11, 0, 0.5}, {0x22, 0.5, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "flags " << c.flags);
        // Larger than the rect, so text placed past its right or bottom edge still shows up in the
        // ink box.
        Surface s(140, 70);
        s.canvas.SetFontByIndex(0, 0);
        s.canvas.DrawText(text, rect, c.flags);
        const QRect ink = Ink(s.Image());
        ASSERT_FALSE(ink.isEmpty());
        // This row has to stay first in the table: the others are measured against the ink,
        // advance and height it records.
        if (c.flags == 0x09) {
            topLeft = ink;
            advance = s.canvas.GetTextWidth(text);
            height = s.canvas.GetFontSize();
            EXPECT_GE(ink.left(), rect.left - 1);
            EXPECT_GE(ink.top(), rect.top);
            continue;
        }
        // The text box: the top-left box moved as far as the ink moved.
        const double boxLeft = rect.left + (ink.left() - topLeft.left());
        const double boxTop = rect.top + (ink.top() - topLeft.top());
        // The free space is shared out by the factor. With the rect 120 wide and an advance of,
        // say, 30, centred text starts at 10 + 0.5 x 90 = 55 and right-aligned text at 100.
        const double wantLeft = rect.left + c.across * (rect.right - rect.left - advance);
        const double wantTop = rect.top + c.down * (rect.bottom - rect.top - height);
        // Ink moves by whole pixels while the wanted position can fall on a half, hence the
        // tolerance of one pixel.
        EXPECT_NEAR(boxLeft, wantLeft, 1.0);
        EXPECT_NEAR(boxTop, wantTop, 1.0);
        if (c.flags == 0x12) {
            EXPECT_NEAR(boxLeft + advance / 2.0, (rect.left + rect.right) / 2.0, 1.0);
            EXPECT_NEAR(boxTop + height / 2.0, (rect.top + rect.bottom) / 2.0, 1.0);
        }
    }
}

TEST_F(Canvas, ClearingMakesPixelsTransparentWithinTheClip) {
    Surface s(10, 10);
    s.canvas.SetColor(kRed, 255);
    s.canvas.FillRect({0, 0, 10, 10});
    // Set after the fill, so the whole surface is red and only the clearing is limited to rows 0
    // to 3.
    s.canvas.SetClipRect({0, 0, 10, 4});
    s.canvas.ClearRect({2, 2, 5, 6});
    const QImage image = s.Image();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            // Rows 4 and 5 belong to the cleared rect but not to the clip, so they keep their red.
            const bool cleared = x >= 2 && x < 5 && y >= 2 && y < 4;
            ASSERT_EQ(qAlpha(image.pixel(x, y)), cleared ? 0 : 255) << x << "," << y;
        }
}

TEST_F(Canvas, CopiesTakeTheSourceFromItsPointAndStretch) {
    Surface source(8, 8);
    source.canvas.SetColor(kBlue, 255);
    source.canvas.FillRect({4, 4, 6, 6});
    const struct {
        const char* name;
        // Lambdas without captures convert to this pointer type, which lets one loop put the three
        // copy calls through the same checks.
        void (*copy)(ZFervCanvasImp&, ZCanvasImp*);
    } copies[] = {
        {"plain", [](ZFervCanvasImp& c, ZCanvasImp* src) { c.CopyCanvas(src, {1, 1, 3, 3}, {4, 4}); }},
        {"keyed", [](ZFervCanvasImp& c, ZCanvasImp* src) { c.CopyCanvasTransparent(src, {1, 1, 3, 3}, {4, 4}, kBlue); }},
        {"alpha", [](ZFervCanvasImp& c, ZCanvasImp* src) { c.CopyCanvasAlpha(src, {1, 1, 3, 3}, {4, 4}, 0); }},
    };
    for (const auto& copy : copies) {
        SCOPED_TRACE(copy.name);
        Surface target(8, 8);
        copy.copy(target.canvas, &source.canvas);
        const QImage image = target.Image();
        // Source pixel (4, 4) lands on (1, 1), and the rect's size of 2 x 2 decides how much is
        // taken. The keyed and alpha copies are held to the plain result, even with the key equal
        // to the copied colour and alpha 0.
        EXPECT_EQ(Ink(image), QRect(1, 1, 2, 2));
        EXPECT_TRUE(IsColour(image.pixel(2, 2), kBlue));
    }
    Surface target(8, 8);
    // Here the second rect names the source area: 2 x 2 blue pixels, enlarged four times to fill
    // all of the target.
    target.canvas.CopyCanvasStretched(&source.canvas, {0, 0, 8, 8}, {4, 4, 6, 6});
    const QImage image = target.Image();
    EXPECT_EQ(Ink(image), QRect(0, 0, 8, 8));
    EXPECT_TRUE(IsColour(image.pixel(7, 7), kBlue));

    // A rect of 2 x 3 takes 2 x 3 source pixels from the point, unscaled: rows 4 and 5 of the
    // source are blue, row 6 is not.
    Surface tall(8, 8);
    tall.canvas.CopyCanvas(&source.canvas, {1, 1, 3, 4}, {4, 4});
    // The third target row receives the empty source row 6. Had the copy been stretched to fit,
    // the ink would be 2 x 3.
    EXPECT_EQ(Ink(tall.Image()), QRect(1, 1, 2, 2));
}

// Source points near the end of the int32 range: the source rect is held there, nothing is
// read beyond the surface and nothing overflows.
TEST_F(Canvas, CopiesFromTheFarEndOfTheCoordinatesDrawNothing) {
    Surface source(8, 8);
    source.canvas.SetColor(kBlue, 255);
    // Filled completely, so that a single pixel read by mistake would show as ink in the target.
    source.canvas.FillRect({0, 0, 8, 8});
    const xh::art::ImageInfo* knob = xh::art::findImage(kKnobName);
    ASSERT_NE(knob, nullptr);
    ZFervBitmapImp bitmap(kKnobName, QString::fromLatin1(knob->qtPath));
    // A width or height of 4 added to any of these points passes INT32_MAX on at least one axis.
    const ZPoint points[] = {{INT32_MAX - 1, 0}, {0, INT32_MAX - 2}, {INT32_MAX, INT32_MAX}};
    for (const ZPoint& at : points) {
        SCOPED_TRACE(::testing::Message() << at.x << "," << at.y);
        Surface target(8, 8);
        target.canvas.CopyCanvas(&source.canvas, {0, 0, 4, 4}, at);
        target.canvas.DrawBitmap(&bitmap, {0, 0, 4, 4}, at);
        EXPECT_EQ(Ink(target.Image()), QRect());
    }
}

TEST_F(Canvas, BitmapsDrawTheirFrames) {
    const xh::art::ImageInfo* knob = xh::art::findImage(kKnobName);
    ASSERT_NE(knob, nullptr);
    ZFervBitmapImp bitmap(kKnobName, QString::fromLatin1(knob->qtPath));
    ASSERT_EQ(bitmap.GetWidth(), knob->width);
    ASSERT_EQ(bitmap.GetHeight(), knob->height);
    // The frames lie one below another in the image, so a source point of (0, cellY(frame)) picks
    // one out.
    const int32_t w = knob->cellWidth(), h = knob->cellHeight();
    for (int32_t frame : {0, 17, knob->frames - 1}) {
        SCOPED_TRACE(frame);
        Surface s(w + 10, h + 10);
        const ZRect rect{5, 5, 5 + w, 5 + h};
        s.canvas.DrawBitmap(&bitmap, rect, {0, knob->cellY(frame)});
        EXPECT_EQ(FrameShownAt(s.Image(), kKnobName, 5 + w / 2, 5 + h / 2), frame);
        // The surface leaves a margin of 5 pixels all round; ink in it would mean that parts of
        // neighbouring frames were drawn as well.
        EXPECT_TRUE(QRect(5, 5, w, h).contains(Ink(s.Image())));
    }
    // Stretched: frame 3 scaled to twice its size is still frame 3.
    Surface s(2 * w, 2 * h);
    s.canvas.DrawBitmapStretched(&bitmap, {0, 0, 2 * w, 2 * h}, {0, knob->cellY(3), w, knob->cellY(3) + h});
    // Halving before doubling lands on the enlarged copy of the pixel that the unscaled check
    // looks at: for a width of 45, 2 x 22 = 44 and not 45. The last argument passes on the scale.
    EXPECT_EQ(FrameShownAt(s.Image(), kKnobName, 2 * (w / 2), 2 * (h / 2), 2), 3);
}

}  // namespace
}  // namespace backend_test
