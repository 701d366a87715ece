// Canvas rules seen at the back end's interface: what reaches the implementation, which
// operation is chosen, and how missing pieces are reported.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "../../misc/tests/assert_capture.h"
#include "gui/zbitmap.h"
#include "gui/zheadlessbitmapimp.h"
#include "gui/zheadlesscanvasimp.h"
#include "gui/zoffscreencanvas.h"
#include "gui/zonscreencanvas.h"

using wmqtest::AssertCapture;

namespace {

// The two ends of the int32 range, which conversions clamp to instead of wrapping.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// The table covers both sides of each limit. 2147483646.9 still truncates to an int32 value, while
// 2147483647.0 is exactly the largest one; -2147483648.9 lies below the range but gives the
// smallest value whether truncated or clamped. NaN has no side to clamp to, so it needs its own
// answer, 0.
TEST(ZTruncToInt, TruncatesTowardZeroClampsAndMapsNaNToZero) {
    const struct {
        double in;
        int32_t out;
    } cases[] = {
        {4.9, 4},
        {-4.9, -4},
        {-4.5, -4},
        {0.0, 0},
        {2147483646.9, 2147483646},
        {2147483647.0, kMax},
        {1e12, kMax},
        {-2147483648.0, kMin},
        {-2147483648.9, kMin},
        {-1e12, kMin},
        {std::numeric_limits<double>::infinity(), kMax},
        {-std::numeric_limits<double>::infinity(), kMin},
        {std::nan(""), 0},
    };
    for (const auto& t : cases) EXPECT_EQ(ZTruncToInt(t.in), t.out) << t.in;
}

// Canvas coordinates become device pixels by adding the origin first and scaling the sum. Local
// and canvas coordinates differ by the origin alone.
TEST(ZCanvas, CoordinateConversions) {
    ZHeadlessCanvasImp imp(10, 10);
    ZOnscreenCanvas c(&imp);
    c.SetScale(1.5f, 1.5f);
    // trunc(-3 * 1.5) = trunc(-4.5) = -4 (toward zero, not -5); trunc(3 * 1.5) = 4.
    EXPECT_EQ(c.PointToDevice({-3, 3}), (ZPoint{-4, 4}));
    c.SetOrigin({10, -20});
    // The scale is still 1.5 here and must play no part: 15 - 10 = 5 and 5 - (-20) = 25. The next
    // check runs the same numbers back.
    EXPECT_EQ(c.PointToLocal({15, 5}), (ZPoint{5, 25}));
    EXPECT_EQ(c.PointToCanvas({5, 25}), (ZPoint{15, 5}));
    EXPECT_EQ(c.RectToLocal({10, 0, 20, 5}), (ZRect{0, 20, 10, 25}));
    EXPECT_EQ(c.RectToCanvas({0, 20, 10, 25}), (ZRect{10, 0, 20, 5}));
    // Sums past the int32 range clamp instead of wrapping.
    c.SetOrigin({kMax, kMin});
    // Here 1 + kMax and -1 + kMin each leave the range by one, the smallest overflow that could
    // wrap to the opposite end.
    EXPECT_EQ(c.PointToCanvas({1, -1}), (ZPoint{kMax, kMin}));
    // A scale of 1 leaves the addition of the origin as the one step that can overflow, so this
    // shows that the device conversion clamps too.
    c.SetScale(1.0f, 1.0f);
    EXPECT_EQ(c.PointToDevice({kMax, -1}), (ZPoint{kMax, kMin}));
    // A scale of 1e30 or NaN: clamped, or 0.
    c.SetOrigin({0, 0});
    // The axes are scaled apart: x is 2 * 1e30, far past the range, and y is NaN whatever the
    // point, which truncates to 0. The second point shows that clamping keeps the sign of x.
    c.SetScale(1e30f, std::nanf(""));
    EXPECT_EQ(c.PointToDevice({2, 2}), (ZPoint{kMax, 0}));
    EXPECT_EQ(c.PointToDevice({-2, 2}), (ZPoint{kMin, 0}));
}

// A canvas over a logging surface, with bitmaps and a second canvas as sources.
class CanvasCalls : public ::testing::Test {
protected:
    // Answers the newest log entry. Calling back() on an empty container is undefined, so an empty
    // log gives an empty string, which then fails the comparison in the test.
    std::string Last() { return imp.GetLog().empty() ? "" : imp.GetLog().back(); }

    // Members are built in this order and destroyed in reverse. The capture comes first so that it
    // is already listening while the canvases and the bitmap are built, and still is when they go.
    AssertCapture asserts;
    // Must stand before the canvas, which is given its address.
    ZHeadlessCanvasImp imp{200, 200};
    ZOnscreenCanvas canvas{&imp};
    // The bitmap deletes the implementation it is given. The pixel data holds four bytes for each
    // of the 64 x 128 pixels.
    ZBitmap bitmap{new ZHeadlessBitmapImp("b", 64, 128, std::vector<uint8_t>(64 * 128 * 4, 255))};
    // The source has a surface of its own, so whatever the source logs stays out of the log that
    // Last() reads.
    ZHeadlessCanvasImp sourceImp{200, 200};
    ZOnscreenCanvas source{&sourceImp};
};

// With origin {10, 20} and scale 2, the point {1, 2} is logged as (1 + 10) * 2 = 22 and (2 + 20) *
// 2 = 44. A font size is scaled but gets no origin, 12 * 2 = 24, and a line width stays as given.
// Text flags are logged in decimal, so 0x24 reads 36.
TEST_F(CanvasCalls, EachOperationReachesTheImplementationInDevicePixels) {
    ZBitmap keyed{new ZHeadlessBitmapImp("k", 4, 4, std::vector<uint8_t>(64, 255))};
    // Setting the colour also switches transparency on, which is what makes DrawBitmap choose the
    // transparent variants for this bitmap.
    keyed.SetTransparentColor({1, 2, 3});
    // The log shows the point count and then the converted pairs: at scale 2, {10, 0} becomes (10
    // + 10) * 2 = 40 and (0 + 20) * 2 = 40.
    const ZPoint triangle[3] = {{0, 0}, {10, 0}, {0, 5}};
    const struct {
        // Applied to both axes before the call. Source rectangles in a bitmap are not scaled: a 30
        // x 20 target at scale 2 covers 60 x 40 pixels, and the source from {0, 60} stays 30 x 20,
        // giving 0 60 30 80.
        float scale;
        std::function<void(ZCanvas&)> call;
        const char* logged;
    } cases[] = {
        // Settings: unconverted or unscaled where the rules say so.
        {2, [](ZCanvas& c) { c.ClearRect({1, 2, 3, 4}); }, "ClearRect 1 2 3 4"},
        {2, [](ZCanvas& c) { c.SetLineWidth(3); }, "SetLineWidth 3"},
        {2, [](ZCanvas& c) { c.SetClipRect({1, 2, 3, 4}); }, "SetClipRect 22 44 26 48"},
        {2, [](ZCanvas& c) { c.SetClipEllipse({1, 2, 3, 4}); }, "SetClipEllipse 22 44 26 48"},
        {2, [](ZCanvas& c) { c.SetFontByIndex(2, 1); }, "SetFontByIndex 2 1"},
        {2, [](ZCanvas& c) { c.SetFont("Arial", 12, 5); }, "SetFont Arial 24 5"},
        {2, [](ZCanvas& c) { c.MoveTo(1, 2); }, "MoveTo 22 44"},
        {2, [](ZCanvas& c) { c.LineTo({3, 4}); }, "LineTo 26 48"},
        {2, [](ZCanvas& c) { c.FrameRect({0, 0, 5, 5}); }, "FrameRect 20 40 30 50"},
        {2, [&](ZCanvas& c) { c.FillPolygon(triangle, 3); }, "FillPolygon 3 20 40 40 40 20 50"},
        {2, [&](ZCanvas& c) { c.FramePolygon(triangle, 3); }, "FramePolygon 3 20 40 40 40 20 50"},
        {2, [](ZCanvas& c) { c.DrawText("hi", {0, 0, 5, 5}, 0x24); }, "DrawText hi 20 40 30 50 36"},
        // Bitmaps: 1:1 when the device size is the source size, else stretched.
        {1, [&](ZCanvas& c) { c.DrawBitmapOpaque(&bitmap, {10, 10, 40, 30}, {0, 60}); },
         "DrawBitmap 20 30 50 50 0 60"},
        {2, [&](ZCanvas& c) { c.DrawBitmapOpaque(&bitmap, {10, 10, 40, 30}, {0, 60}); },
         "DrawBitmapStretched 40 60 100 100 0 60 30 80"},
        {1, [&](ZCanvas& c) { c.DrawBitmap(&keyed, {0, 0, 4, 4}, {0, 0}); }, "DrawBitmapTransparent 10 20 14 24 0 0 1 2 3"},
        {2, [&](ZCanvas& c) { c.DrawBitmap(&keyed, {0, 0, 4, 4}, {0, 0}); },
         "DrawBitmapStretchedTransparent 20 40 28 48 0 0 4 4 1 2 3"},
        {1, [&](ZCanvas& c) { c.DrawBitmapAlpha(&bitmap, {0, 0, 4, 4}, {1, 2}, 77); }, "DrawBitmapAlpha 10 20 14 24 1 2 77"},
        {2, [&](ZCanvas& c) { c.DrawBitmapAlpha(&bitmap, {0, 0, 4, 4}, {1, 2}, 77); }, "DrawBitmapAlpha 20 40 28 48 1 2 77"},
        // Device {40, 50, 50, 56} is 10 x 6 like the source rect: 1:1 from its top-left.
        {2, [&](ZCanvas& c) { c.DrawBitmapStretched(&bitmap, {10, 5, 15, 8}, {20, 30, 30, 36}); },
         "DrawBitmap 40 50 50 56 20 30"},
        {1, [&](ZCanvas& c) { c.DrawBitmapStretched(&bitmap, {10, 5, 15, 8}, {20, 30, 30, 36}); },
         "DrawBitmapStretched 20 25 25 28 20 30 30 36"},
        // Canvas copies: the source converts with its own origin (0, 0) and scale 1.
        {1, [&](ZCanvas& c) { c.CopyCanvas(&source, {0, 0, 5, 5}, {3, 4}); }, "CopyCanvas 10 20 15 25 3 4"},
        {2, [&](ZCanvas& c) { c.CopyCanvas(&source, {0, 0, 5, 5}, {3, 4}); },
         "CopyCanvasStretched 20 40 30 50 3 4 8 9"},
        {1, [&](ZCanvas& c) { c.CopyCanvasStretched(&source, {0, 0, 5, 5}, {3, 4, 8, 9}); },
         "CopyCanvas 10 20 15 25 3 4"},
        {1, [&](ZCanvas& c) { c.CopyCanvasStretched(&source, {0, 0, 5, 5}, {3, 4, 13, 9}); },
         "CopyCanvasStretched 10 20 15 25 3 4 13 9"},
        {2, [&](ZCanvas& c) { c.CopyCanvasTransparent(&source, {0, 0, 5, 5}, {3, 4}, {9, 8, 7}); },
         "CopyCanvasTransparent 20 40 30 50 3 4 9 8 7"},
        {2, [&](ZCanvas& c) { c.CopyCanvasAlpha(&source, {0, 0, 5, 5}, {3, 4}, 50); },
         "CopyCanvasAlpha 20 40 30 50 3 4 50"},
    };
    // The cases share one canvas, so origin and scale are set anew each time. Clearing the log
    // just before the call means that an operation which logs nothing is compared as an empty
    // string, not as the entry of the case before.
    for (const auto& t : cases) {
        canvas.SetOrigin({10, 20});
        canvas.SetScale(t.scale, t.scale);
        imp.ClearLog();
        t.call(canvas);
        EXPECT_EQ(Last(), t.logged);
    }
    EXPECT_TRUE(asserts.reports.empty());
}

// The key belongs to the source canvas, yet it decides which operation the target's implementation
// receives.
TEST_F(CanvasCalls, SourceColorKeySelectsTheTransparentCopy) {
    source.SetColorKey({4, 5, 6});
    canvas.CopyCanvas(&source, {0, 0, 5, 5}, {0, 0});
    EXPECT_EQ(Last(), "CopyCanvasTransparent 0 0 5 5 0 0 4 5 6");
    // Switching the key off is enough to return to the plain copy; the colour need not be changed.
    source.SetColorKeyEnabled(false);
    canvas.CopyCanvas(&source, {0, 0, 5, 5}, {0, 0});
    EXPECT_EQ(Last(), "CopyCanvas 0 0 5 5 0 0");
    // The source's own origin and scale convert the source point.
    source.SetOrigin({-10, -20});
    // Source point: (10 - 10) * 2 = 0 and (20 - 20) * 2 = 0. Both canvases now have scale 2, so
    // the 5 x 5 area is 10 x 10 pixels on either side and the copy is plain, not stretched.
    source.SetScale(2.0f, 2.0f);
    canvas.SetScale(2.0f, 2.0f);
    canvas.CopyCanvas(&source, {10, 20, 15, 25}, {10, 20});
    EXPECT_EQ(Last(), "CopyCanvas 20 40 30 50 0 0");
}

// Two bitmap calls and two canvas calls must give four reports in call order, with no entry in the
// log and the modified flag untouched.
TEST_F(CanvasCalls, NullArgumentsAreReportedOncePerCallAndDrawNothing) {
    canvas.DrawBitmap(nullptr, {0, 0, 5, 5}, {0, 0});
    canvas.DrawBitmapStretched(nullptr, {0, 0, 5, 5}, {0, 0, 5, 5});
    canvas.CopyCanvas(nullptr, {0, 0, 5, 5}, {0, 0});
    canvas.CopyCanvasStretched(nullptr, {0, 0, 5, 5}, {0, 0, 5, 5});
    // Must stop the test on a wrong count, because the lines below index into the reports.
    ASSERT_EQ(asserts.reports.size(), 4u);
    EXPECT_EQ(asserts.reports[0].expression, "inBitmap != 0L");
    EXPECT_EQ(asserts.reports[1].expression, "inBitmap != 0L");
    EXPECT_EQ(asserts.reports[2].expression, "inSrcCanvas != 0L");
    EXPECT_EQ(asserts.reports[3].expression, "inSrcCanvas != 0L");
    // The reported file is a path without its extension.
    EXPECT_EQ(asserts.reports[0].file, "wmq/common/gui/zcanvas");
    EXPECT_FALSE(canvas.IsModified());
    EXPECT_TRUE(imp.GetLog().empty());
}

TEST(ZCanvasMissingPieces, CanvasWithoutImplementationReportsOnceAndDrawsNothing) {
    AssertCapture asserts;
    ZHeadlessCanvasImp imp(20, 20);
    ZOnscreenCanvas good(&imp);
    // The missing implementation is reported here, at construction. Later calls on this canvas
    // must stay quiet, so one mistake doesn't flood the reports.
    ZOnscreenCanvas broken(nullptr);
    ASSERT_EQ(asserts.reports.size(), 1u);
    EXPECT_EQ(asserts.reports[0].expression, "inCanvasImp != 0L");
    EXPECT_EQ(asserts.reports[0].file, "wmq/common/gui/zonscreencanvas");
    broken.FillRect({0, 0, 5, 5});
    broken.SetFont("Arial", 12, 0);
    broken.DrawText("x", {0, 0, 5, 5}, 0);
    // Queries still need an answer without an implementation: 0 for sizes, null for an offscreen
    // implementation. The font size is 0 even though SetFont was just called with 12.
    EXPECT_EQ(broken.GetFontSize(), 0);
    EXPECT_EQ(broken.GetTextWidth("abc"), 0);
    EXPECT_EQ(broken.CreateOffscreenImp({0, 0, 5, 5}), nullptr);
    // The broken canvas is tried as source and then as target. Neither may mark the good canvas as
    // modified or leave an entry in its log.
    good.CopyCanvas(&broken, {0, 0, 5, 5}, {0, 0});
    broken.CopyCanvas(&good, {0, 0, 5, 5}, {0, 0});
    EXPECT_FALSE(broken.IsModified());
    EXPECT_FALSE(good.IsModified());
    EXPECT_EQ(asserts.reports.size(), 1u);
    EXPECT_TRUE(imp.GetLog().empty());
}

TEST(ZCanvasMissingPieces, OffscreenOfEmptySizeOrWithoutTargetReportsOnceAndAnswersZero) {
    ZHeadlessCanvasImp imp(20, 20);
    ZOnscreenCanvas target(&imp);
    const struct {
        const char* name;
        float scale;
        ZRect rect;
        // False passes a null target instead of the canvas. The rectangle of that case is valid,
        // so the null pointer is what gets reported.
        bool target;
        const char* report;
    } cases[] = {
        {"empty", 1.0f, {5, 5, 5, 10}, true, "(theDeviceRect.right > 0) && (theDeviceRect.bottom > 0)"},
        {"negative", 1.0f, {10, 10, 0, 0}, true, "(theDeviceRect.right > 0) && (theDeviceRect.bottom > 0)"},
        // trunc(2 * 0.4) - trunc(0 * 0.4) = 0.
        {"scaled to nothing", 0.4f, {0, 0, 2, 2}, true, "(theDeviceRect.right > 0) && (theDeviceRect.bottom > 0)"},
        {"no target", 1.0f, {0, 0, 5, 5}, false, "inCanvas != 0L"},
    };
    for (const auto& t : cases) {
        // A fresh capture for each case, so the count of one below covers this case alone.
        AssertCapture asserts;
        imp.ClearLog();
        target.SetScale(t.scale, t.scale);
        // In the "empty" case the width is 5 - 5 = 0 while the height is 5: one side without
        // pixels is enough for the report.
        ZOffscreenCanvas off(t.target ? &target : nullptr, t.rect);
        ASSERT_EQ(asserts.reports.size(), 1u) << t.name;
        EXPECT_EQ(asserts.reports[0].expression, t.report) << t.name;
        EXPECT_EQ(off.GetDeviceWidth(), 0) << t.name;
        EXPECT_EQ(off.GetDeviceHeight(), 0) << t.name;
        EXPECT_EQ(off.GetCanvasImp(), nullptr) << t.name;
        // Drawing into the offscreen and copying from it must both do nothing, without adding a
        // second report.
        off.FillRect(t.rect);
        target.CopyCanvas(&off, {0, 0, 5, 5}, {0, 0});
        EXPECT_FALSE(target.IsModified()) << t.name;
        EXPECT_EQ(asserts.reports.size(), 1u) << t.name;
        // The streamed message is evaluated only when the check fails, which means the log has an
        // entry, so front() is never called on an empty log. An empty log also shows that no
        // offscreen implementation was requested.
        EXPECT_TRUE(imp.GetLog().empty()) << t.name << ": " << imp.GetLog().front();
    }
}

TEST(ZCanvasMissingPieces, OffscreenAsksItsTargetForTheDeviceRect) {
    AssertCapture asserts;
    ZHeadlessCanvasImp imp(20, 20);
    ZOnscreenCanvas target(&imp);
    target.SetScale(1.5f, 1.5f);
    target.SetOrigin({7, 7});  // the target's origin plays no part
    // Each edge is truncated before the subtraction. The height shows the difference: truncating 3
    // * 1.5 = 4.5 directly would give 4, not 5.
    ZOffscreenCanvas off(&target, {3, 1, 7, 4});
    // trunc(7 * 1.5) - trunc(3 * 1.5) = 10 - 4 = 6; trunc(4 * 1.5) - trunc(1 * 1.5) = 6 - 1 = 5.
    EXPECT_EQ(imp.GetLog().back(), "CreateOffscreenImp 0 0 6 5");
    EXPECT_EQ(off.GetDeviceWidth(), 6);
    EXPECT_EQ(off.GetDeviceHeight(), 5);
    // Offscreen implementations log to their parent's log.
    off.FillRect({3, 1, 4, 2});
    // The offscreen is drawn to in the target's coordinates: {3, 1}, the corner of its rectangle,
    // lands on pixel 0 0.
    EXPECT_EQ(imp.GetLog().back(), "FillRect 0 0 1 1");
    EXPECT_TRUE(asserts.reports.empty());
}

// Counts its own destruction. Width and height differ, so swapped getters would be noticed.
struct CountingBitmapImp : ZBitmapImp {
    explicit CountingBitmapImp(int& deleted) : mDeleted(deleted) {}
    ~CountingBitmapImp() override { ++mDeleted; }
    const char* GetName() override { return "counted"; }
    int32_t GetWidth() override { return 3; }
    int32_t GetHeight() override { return 4; }
    // A reference to a counter outside the object, since the count is read after the object is
    // gone. The counter must outlive it.
    int& mDeleted;
};

TEST(ZBitmapTest, OwnsItsImplementationAndKeepsItsTransparency) {
    int deleted = 0;
    {
        ZBitmap bitmap(new CountingBitmapImp(deleted));
        EXPECT_STREQ(bitmap.GetName(), "counted");
        EXPECT_EQ(bitmap.GetWidth(), 3);
        EXPECT_EQ(bitmap.GetHeight(), 4);
        EXPECT_FALSE(bitmap.IsTransparent());
        // A colour can be read while transparency is still off; this is the one a new bitmap
        // starts with.
        EXPECT_EQ(bitmap.GetTransparentColor(), (ZColor{255, 0, 255}));
        bitmap.SetTransparentColor({1, 2, 3});
        EXPECT_TRUE(bitmap.IsTransparent());
        EXPECT_EQ(bitmap.GetTransparentColor(), (ZColor{1, 2, 3}));
        bitmap.SetTransparent(false);
        EXPECT_FALSE(bitmap.IsTransparent());
    }
    // Exactly one: 0 would mean the implementation leaked, and 2 that it was deleted twice.
    EXPECT_EQ(deleted, 1);
}

TEST(ZBitmapTest, WithoutImplementationReportsOnceAndDrawsNothing) {
    AssertCapture asserts;
    ZBitmap bitmap(nullptr);
    ASSERT_EQ(asserts.reports.size(), 1u);
    EXPECT_EQ(asserts.reports[0].expression, "inBitmapImp != 0L");
    EXPECT_EQ(asserts.reports[0].file, "wmq/common/gui/zbitmap");
    // The name is an empty string and not null, so callers can use it as text without a check;
    // EXPECT_STREQ tells the two apart.
    EXPECT_STREQ(bitmap.GetName(), "");
    EXPECT_EQ(bitmap.GetWidth(), 0);
    EXPECT_EQ(bitmap.GetHeight(), 0);
    ZHeadlessCanvasImp imp(10, 10);
    ZOnscreenCanvas canvas(&imp);
    // The bitmap pointer itself is valid here, so the null check on the argument passes. The draw
    // has to stop because the bitmap has no implementation, and without another report.
    canvas.DrawBitmap(&bitmap, {0, 0, 5, 5}, {0, 0});
    canvas.DrawBitmapAlpha(&bitmap, {0, 0, 5, 5}, {0, 0}, 3);
    canvas.DrawBitmapStretched(&bitmap, {0, 0, 5, 5}, {0, 0, 2, 2});
    EXPECT_FALSE(canvas.IsModified());
    EXPECT_TRUE(imp.GetLog().empty());
    EXPECT_EQ(asserts.reports.size(), 1u);
}

TEST(ZCanvasStateStTest, SavesAndRestoresAroundTheScopeAndSurvivesNoCanvas) {
    AssertCapture asserts;
    ZHeadlessCanvasImp imp(10, 10);
    ZOnscreenCanvas canvas(&imp);
    {
        ZCanvasStateSt state(&canvas);
        canvas.SetOrigin({4, 4});
        // The newest entry is still SaveState although the origin was changed after it, so
        // SetOrigin logs nothing.
        EXPECT_EQ(imp.GetLog().back(), "SaveState");
    }
    EXPECT_EQ(imp.GetLog().back(), "RestoreState");
    // The origin comes back as well as the implementation's state: the scope object restores both
    // at its closing brace.
    EXPECT_EQ(canvas.GetOrigin(), (ZPoint{0, 0}));
    EXPECT_FALSE(canvas.IsModified());
    { ZCanvasStateSt state(nullptr); }
    // One report covers the whole life of the object: the constructor reports the null canvas and
    // the destructor stays silent.
    ASSERT_EQ(asserts.reports.size(), 1u);
    EXPECT_EQ(asserts.reports[0].expression, "inCanvas != 0L");
}

}  // namespace
