/*
 * Draws in software into an RGBA buffer and records the drawing and state calls as text lines in a
 * log that offscreen canvases share with their creator. The setters store clip, colour, pen and
 * font, which later drawing calls read. Fills and strokes end in Plot, which applies bounds, clip
 * and blending; strokes first collect their pixels so that overlaps are blended once. Copies find
 * their source with SourceOf, then run through Copy or Stretch into Put. Text ignores the clip and
 * keeps to its own rect.
 */
#include "gui/zheadlesscanvasimp.h"

#include <algorithm>
#include <cmath>

#include "gui/zindexfonts.h"
#include "misc/zassert.h"
#include "xh/art/bitmap_font.h"
#include "xhplat/text.h"
#include "gui/zheadlessbitmapimp.h"

namespace {

constexpr const char* kHeadlessCanvasSource = "wmq/headless/gui/zheadlesscanvasimp";

std::string Text(const ZRect& r) {
    return xhplat::FormatInt(r.left) + " " + xhplat::FormatInt(r.top) + " " + xhplat::FormatInt(r.right) + " " +
           xhplat::FormatInt(r.bottom);
}

std::string Text(const ZPoint& p) {
    return xhplat::FormatInt(p.x) + " " + xhplat::FormatInt(p.y);
}

// The count comes first and is written even when points is null, so the log still shows what was
// asked for.
std::string Text(const ZPoint* points, int32_t count) {
    std::string text = xhplat::FormatInt(count);
    for (int32_t i = 0; points && i < count; ++i) text += " " + Text(points[i]);
    return text;
}

std::string Text(const ZColor& c) {
    return xhplat::FormatInt(c.red) + " " + xhplat::FormatInt(c.green) + " " + xhplat::FormatInt(c.blue);
}

// Half-open pixel range [from, to) of a span limited to 0 .. size.
struct Span {
    int64_t from, to;
};
// A span wholly off the surface comes back reversed: 12 .. 20 on a size of 10 gives [12, 10).
// Loops of the form from; < to then run zero times, so callers need no test for empty spans.
Span Limit(int64_t from, int64_t to, int32_t size) {
    return {std::max<int64_t>(from, 0), std::min<int64_t>(to, size)};
}

// Halves go up for negative values too: 2.5 gives 3 and -2.5 gives -2, so the rounding does not
// change direction at zero.
int64_t RoundHalfUp(double v) {
    return static_cast<int64_t>(std::floor(v + 0.5));
}

// The built-in font and whole scale that fit a character cell of size S: S / 2 wide, the
// glyph's rows above the baseline within the ascent 0.8 S, its descender within 0.2 S. The
// 5 x 8 font where it fits, else the 3 x 5 one; neither (glyphs null) below that.
struct TextFont {
    const xh::artgen::BitmapFont* glyphs = nullptr;
    int32_t scale = 0;
    int32_t above = 0;  // glyph rows above the baseline
};

// Takes the largest whole scale at which all limits hold. Size 20 has a cell of 10, ascent 16 and
// descent 4, so min(2, 2.28, 4) gives the 5 x 8 font at scale 2. Size 8 gives 0.8 there and falls
// to the 3 x 5 font at scale 1; size 5 gets no glyphs.
TextFont TextFontFor(float inSize) {
    const double cell = double(inSize) / 2, ascent = 0.8 * double(inSize), descent = 0.2 * double(inSize);
    const double large = std::floor(std::min({cell / 5, ascent / 7, descent}));
    // The cap keeps the scale, and the glyph sizes multiplied from it, small for huge font sizes.
    if (large >= 1) return {&xh::artgen::font5x8(), int32_t(std::min(large, 1024.0)), 7};
    const double small = std::floor(std::min(cell / 3, ascent / 5));
    // This scale needs no cap: it is reached only for sizes below 10, where it is 1 at most.
    if (small >= 1) return {&xh::artgen::font3x5(), int32_t(small), 5};
    return {};
}

}  // namespace

// Starts a new log; CreateOffscreenImp uses the other constructor to pass on its own.
ZHeadlessCanvasImp::ZHeadlessCanvasImp(int32_t inWidth, int32_t inHeight)
    : ZHeadlessCanvasImp(inWidth, inHeight, std::make_shared<std::vector<std::string>>()) {}

ZHeadlessCanvasImp::ZHeadlessCanvasImp(int32_t inWidth, int32_t inHeight,
                                       std::shared_ptr<std::vector<std::string>> inLog)
    : mLog(std::move(inLog)) {
    // An empty size is accepted without a report and leaves the surface without pixels; only a
    // size above kMaxPixels is reported.
    if (inWidth <= 0 || inHeight <= 0) return;
    if (int64_t(inWidth) * inHeight > kMaxPixels) {
        WMQ_ASSERT("mImage != 0L", kHeadlessCanvasSource, __LINE__);
        return;
    }
    mPixels.width = inWidth;
    mPixels.height = inHeight;
    // All bytes zero, alpha included: a new surface is fully transparent.
    mPixels.rgba.assign(size_t(inWidth) * size_t(inHeight) * 4, 0);
}

// Sets the colour as given, alpha included, without blending, clip or a log line.
void ZHeadlessCanvasImp::Fill(ZRgba inColor) {
    for (int32_t y = 0; y < mPixels.height; ++y)
        for (int32_t x = 0; x < mPixels.width; ++x) mPixels.Set(x, y, inColor);
}

void ZHeadlessCanvasImp::Log(std::string inLine) {
    mLog->push_back(std::move(inLine));
}

// Only the size of the rect counts, not its position. The new canvas is not kept here, and since
// it appends to the same log, its calls appear there in order among those of this canvas.
ZCanvasImp* ZHeadlessCanvasImp::CreateOffscreenImp(const ZRect& inRect) {
    Log("CreateOffscreenImp " + Text(inRect));
    return new ZHeadlessCanvasImp(ZClampToInt(inRect.Width()), ZClampToInt(inRect.Height()), mLog);
}

void ZHeadlessCanvasImp::SaveState() {
    Log("SaveState");
}

void ZHeadlessCanvasImp::RestoreState() {
    Log("RestoreState");
}

// ---- clip ----

void ZHeadlessCanvasImp::SetClipRect(const ZRect& inRect) {
    Log("SetClipRect " + Text(inRect));
    // The new clip replaces the one before, of either kind; the two are not intersected.
    mClipKind = ClipKind::kRect;
    mClip = inRect;
}

void ZHeadlessCanvasImp::SetClipEllipse(const ZRect& inRect) {
    Log("SetClipEllipse " + Text(inRect));
    mClipKind = ClipKind::kEllipse;
    mClip = inRect;
}

void ZHeadlessCanvasImp::ResetClip() {
    Log("ResetClip");
    // mClip keeps its old rect, which InClip does not read while the kind is kNone.
    mClipKind = ClipKind::kNone;
}

// Tells whether the clip lets a pixel through; it does not test the surface's bounds. The rect is
// half open, while the ellipse is tested at pixel centres. An ellipse clip with left 0 and right
// 10 has rx 5.5 and centre 4.5, so its middle row spans pixels -1 to 9.
bool ZHeadlessCanvasImp::InClip(int64_t x, int64_t y) const {
    switch (mClipKind) {
        case ClipKind::kNone: return true;
        case ClipKind::kRect: return x >= mClip.left && x < mClip.right && y >= mClip.top && y < mClip.bottom;
        case ClipKind::kEllipse: {
            // Box {left - 1, top - 1, right, bottom}.
            const double rx = (double(mClip.right) - mClip.left + 1) / 2, ry = (double(mClip.bottom) - mClip.top + 1) / 2;
            // A reversed rect (right < left or bottom < top) contains nothing, and leaving here
            // keeps the divisions below from dividing by zero.
            if (rx <= 0 || ry <= 0) return false;
            const double cx = (double(mClip.left) - 1 + mClip.right) / 2, cy = (double(mClip.top) - 1 + mClip.bottom) / 2;
            const double ex = (double(x) + 0.5 - cx) / rx, ey = (double(y) + 0.5 - cy) / ry;
            return ex * ex + ey * ey <= 1.0;
        }
    }
    return true;
}

// Blends the current colour over one pixel. Bounds are tested before the pixel is read, so callers
// may pass points off the surface. A shape must plot a pixel only once, as a translucent colour
// would otherwise build up where its parts overlap.
void ZHeadlessCanvasImp::Plot(int64_t x, int64_t y) {
    if (mPixels.Contains(x, y) && InClip(x, y)) mPixels.Set(x, y, ZBlendOver(mPixels.At(x, y), mColor));
}

// ---- settings ----

void ZHeadlessCanvasImp::SetColor(const ZColor& inColor, ZAlpha inAlpha) {
    Log("SetColor " + Text(inColor) + " " + xhplat::FormatInt(inAlpha));
    mColor = {inColor.red, inColor.green, inColor.blue, inAlpha};
}

void ZHeadlessCanvasImp::SetLineWidth(int32_t inWidth) {
    Log("SetLineWidth " + xhplat::FormatInt(inWidth));
    // Stored as given; StrokeSegment treats values below 1 as 1.
    mLineWidth = inWidth;
}

void ZHeadlessCanvasImp::SetLineStyle(int32_t inStyle) {
    Log("SetLineStyle " + xhplat::FormatInt(inStyle));
    // StrokeSegment draws dashes for the value 1 and a solid line for other values.
    mLineStyle = inStyle;
}

// A null name becomes an empty one. The log line is written last and so shows the style after
// masking, whereas SetFontByIndex logs the style it was given.
void ZHeadlessCanvasImp::SetFont(const char* inName, int32_t inSize, int32_t inStyle) {
    mFontName = inName ? inName : "";
    mFontSize = static_cast<float>(inSize);
    mFontStyle = inStyle & (kZStyleBold | kZStyleItalic | kZStyleUnderline);
    Log("SetFont " + mFontName + " " + xhplat::FormatInt(inSize) + " " + xhplat::FormatInt(mFontStyle));
}

void ZHeadlessCanvasImp::SetFontByIndex(int32_t inIndex, int32_t inStyle) {
    Log("SetFontByIndex " + xhplat::FormatInt(inIndex) + " " + xhplat::FormatInt(inStyle));
    mFontName = kZIndexFontFamily;
    // The index picks only the pixel size; the family is the same for all indices.
    mFontSize = static_cast<float>(ZIndexFontPixels(inIndex));
    mFontStyle = inStyle & (kZStyleBold | kZStyleItalic | kZStyleUnderline);
}

int32_t ZHeadlessCanvasImp::GetFontSize() {
    return ZTruncToInt(mFontSize);
}

// Counts UTF-16 units, each half the font size wide, as DrawText lays them out: 3 units at size 15
// give ceil(22.5) = 23. A character that needs a surrogate pair counts twice.
int32_t ZHeadlessCanvasImp::GetTextWidth(const char* inText) {
    const size_t units = xhplat::Utf8ToUtf16(inText ? inText : "").size();
    return ZTruncToInt(std::ceil(double(units) * mFontSize / 2));
}

// ---- fills ----

void ZHeadlessCanvasImp::ClearRect(const ZRect& inRect) {
    Log("ClearRect " + Text(inRect));
    const Span xs = Limit(inRect.left, inRect.right, mPixels.width), ys = Limit(inRect.top, inRect.bottom, mPixels.height);
    // The pixels are overwritten, not blended, because blending a transparent colour would leave
    // them as they were. The clip still applies.
    for (int64_t y = ys.from; y < ys.to; ++y)
        for (int64_t x = xs.from; x < xs.to; ++x)
            if (InClip(x, y)) mPixels.Set(x, y, {});
}

void ZHeadlessCanvasImp::FillRect(const ZRect& inRect) {
    Log("FillRect " + Text(inRect));
    // The right and bottom edges are excluded: left 2 and right 5 fill columns 2, 3 and 4.
    const Span xs = Limit(inRect.left, inRect.right, mPixels.width), ys = Limit(inRect.top, inRect.bottom, mPixels.height);
    for (int64_t y = ys.from; y < ys.to; ++y)
        for (int64_t x = xs.from; x < xs.to; ++x) Plot(x, y);
}

// Fills row by row: the places where edges cross the row's centre line are collected, sorted and
// filled in pairs. For the triangle (0,0), (4,0), (0,4), row 0 has crossings at 0 and 3.5 and
// fills pixels 0 to 2.
void ZHeadlessCanvasImp::FillPolygon(const ZPoint* inPoints, int32_t inCount) {
    Log("FillPolygon " + Text(inPoints, inCount));
    if (!inPoints || inCount < 3) return;
    int64_t minY = inPoints[0].y, maxY = inPoints[0].y;
    for (int32_t i = 1; i < inCount; ++i) {
        minY = std::min<int64_t>(minY, inPoints[i].y);
        maxY = std::max<int64_t>(maxY, inPoints[i].y);
    }
    const Span ys = Limit(minY, maxY + 1, mPixels.height);
    std::vector<double> crossings;
    for (int64_t y = ys.from; y < ys.to; ++y) {
        // Vertices have whole coordinates and yc ends in .5, so a row never runs through a vertex,
        // and the closed outline gives an even number of crossings.
        const double yc = double(y) + 0.5;
        crossings.clear();
        for (int32_t i = 0; i < inCount; ++i) {
            const ZPoint& a = inPoints[i];
            // The modulo joins the last point to the first, so callers need not repeat the first
            // point.
            const ZPoint& b = inPoints[(i + 1) % inCount];
            // A horizontal edge cannot cross a row's centre line, and would divide by zero below.
            if (a.y == b.y) continue;
            const double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
            if (yc < y0 || yc >= y1) continue;
            crossings.push_back(a.x + (yc - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y));
        }
        std::sort(crossings.begin(), crossings.end());
        // Even-odd: inside between the 1st and 2nd crossing, the 3rd and 4th, ...
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // Pixel centres x + 0.5 in [c0, c1).
            const int64_t from = int64_t(std::ceil(std::max(crossings[i] - 0.5, -1.0)));
            // Rounding both ends up makes neighbouring spans meet without gap or overlap:
            // crossings at 2.5 and 5 fill pixels 2 to 4, and a span that starts at 5 begins with
            // pixel 5.
            const int64_t to = int64_t(std::ceil(std::min(crossings[i + 1] - 0.5, double(mPixels.width) + 1)));
            const Span xs = Limit(from, to, mPixels.width);
            for (int64_t x = xs.from; x < xs.to; ++x) Plot(x, y);
        }
    }
}

// ---- strokes ----

void ZHeadlessCanvasImp::StrokeSegment(std::vector<int64_t>& ioCovered, ZPoint inFrom, ZPoint inTo) const {
    // Draws nothing itself: it appends the index y * width + x of each covered pixel to ioCovered,
    // where duplicates are allowed, and BlendCovered paints them later.
    const int64_t width = std::max<int32_t>(mLineWidth, 1);
    const bool dashed = mLineStyle == 1;
    // A dash is three pen widths on and one off: at width 2, 6 pixels drawn and 2 left out. The
    // pattern starts anew with each segment.
    const int64_t dashOn = 3 * width, dashPeriod = 4 * width;
    const int64_t dx = int64_t(inTo.x) - inFrom.x, dy = int64_t(inTo.y) - inFrom.y;
    if (width == 1) {
        // One pixel per step along the longer axis, both ends included. The steps are
        // limited to those that can reach the surface, so far-away ends cost nothing.
        const int64_t n = std::max(std::abs(dx), std::abs(dy));
        // Both ends are the same pixel, which is stamped once; going on would divide by n = 0.
        if (n == 0) {
            StampPen(ioCovered, inFrom.x, inFrom.y);
            return;
        }
        // An exact diagonal counts as x-major.
        const bool xMajor = std::abs(dx) >= std::abs(dy);
        const int64_t major0 = xMajor ? inFrom.x : inFrom.y, minor0 = xMajor ? inFrom.y : inFrom.x;
        const int64_t majorStep = (xMajor ? dx : dy) > 0 ? 1 : -1, minorDelta = xMajor ? dy : dx;
        const int64_t majorSize = xMajor ? mPixels.width : mPixels.height;
        const int64_t minorSize = xMajor ? mPixels.height : mPixels.width;
        // Major: major0 + majorStep * k in [0, majorSize).
        int64_t kFrom = majorStep > 0 ? -major0 : major0 - (majorSize - 1);
        // Starting at x = -5 and going right on a surface 100 wide, k may run from 5 to 104;
        // starting at 120 and going left, from 21 to 120.
        int64_t kTo = majorStep > 0 ? majorSize - 1 - major0 : major0;
        // Minor: roughly minor0 + k * minorDelta / n in [0, minorSize), with a margin.
        if (minorDelta != 0) {
            double k0 = (0.0 - double(minor0)) * double(n) / double(minorDelta);
            double k1 = (double(minorSize) - double(minor0)) * double(n) / double(minorDelta);
            // When the minor coordinate falls, it meets the far limit first, so the two are put in
            // order.
            if (k0 > k1) std::swap(k0, k1);
            kFrom = std::max<int64_t>(kFrom, int64_t(std::max(std::floor(k0) - 2, -1.0)));
            kTo = std::min<int64_t>(kTo, int64_t(std::min(std::ceil(k1) + 2, double(n) + 1)));
        } else if (minor0 < 0 || minor0 >= minorSize) {
            return;
        }
        // Last, k is held to the segment's own steps, 0 .. n. It still counts from the segment's
        // start, so the dashes keep their places when that start lies off the surface.
        kFrom = std::max<int64_t>(kFrom, 0);
        kTo = std::min<int64_t>(kTo, n);
        for (int64_t k = kFrom; k <= kTo; ++k) {
            if (dashed && k % dashPeriod >= dashOn) continue;
            const int64_t major = major0 + majorStep * k;
            // Rounds k * minorDelta / n to the nearest whole number, halves up. With n = 4 and
            // minorDelta = 2, steps 0 to 4 give offsets 0, 1, 1, 2, 2, so the last step lands
            // exactly on the end.
            const int64_t minor =
                minor0 + int64_t(std::floor((2.0 * double(k) * double(minorDelta) + double(n)) / (2.0 * double(n))));
            if (xMajor)
                StampPen(ioCovered, major, minor);
            else
                StampPen(ioCovered, minor, major);
        }
        return;
    }
    // Wider pens: every pixel whose centre lies within width / 2 of the segment (a capsule,
    // so the caps are round). Only the segment's box on the surface is visited.
    const double radius = double(width) / 2;
    // The ends sit at pixel centres, so a horizontal line of width 3 covers its own row and one
    // row on either side.
    const double x0 = double(inFrom.x) + 0.5, y0 = double(inFrom.y) + 0.5;
    const double ddx = double(dx), ddy = double(dy);
    const double length2 = ddx * ddx + ddy * ddy, length = std::sqrt(length2);
    const Span xs = Limit(int64_t(std::floor(std::min(x0, x0 + ddx) - radius)),
                          int64_t(std::ceil(std::max(x0, x0 + ddx) + radius)) + 1, mPixels.width);
    const Span ys = Limit(int64_t(std::floor(std::min(y0, y0 + ddy) - radius)),
                          int64_t(std::ceil(std::max(y0, y0 + ddy) + radius)) + 1, mPixels.height);
    for (int64_t y = ys.from; y < ys.to; ++y) {
        for (int64_t x = xs.from; x < xs.to; ++x) {
            const double px = double(x) + 0.5 - x0, py = double(y) + 0.5 - y0;
            // t is where the pixel's centre projects onto the segment, 0 at inFrom and 1 at inTo.
            // Clamping it measures pixels beyond an end from that end, which rounds the caps; a
            // segment without length keeps t = 0 and becomes a dot.
            const double t = length2 > 0 ? std::clamp((px * ddx + py * ddy) / length2, 0.0, 1.0) : 0.0;
            const double ex = px - t * ddx, ey = py - t * ddy;
            if (ex * ex + ey * ey > radius * radius) continue;
            // t * length is the distance along the line, so dashes are cut at right angles to it.
            // The cap before the start has distance 0 and is drawn with the first dash.
            if (dashed && std::fmod(t * length, double(dashPeriod)) >= double(dashOn)) continue;
            ioCovered.push_back(y * mPixels.width + x);
        }
    }
}

// The bounds test must come before the index is formed: on a surface 10 wide, (-1, 2) would become
// 19, which is pixel (9, 1).
void ZHeadlessCanvasImp::StampPen(std::vector<int64_t>& ioCovered, int64_t inX, int64_t inY) const {
    if (mPixels.Contains(inX, inY)) ioCovered.push_back(inY * mPixels.width + inX);
}

// Paints the collected pixels once each. The sort is needed because std::unique drops only equal
// neighbours. Each index is then split again: on a width of 10, 23 is pixel (3, 2). Plot applies
// the clip, which the collecting step leaves out.
void ZHeadlessCanvasImp::BlendCovered(std::vector<int64_t>& ioCovered) {
    if (ioCovered.empty()) return;
    std::sort(ioCovered.begin(), ioCovered.end());
    ioCovered.erase(std::unique(ioCovered.begin(), ioCovered.end()), ioCovered.end());
    for (int64_t index : ioCovered) Plot(index % mPixels.width, index / mPixels.width);
}

// All segments share one list, so a corner where two of them meet is blended once even in a
// translucent colour. Fewer than two points draw nothing.
void ZHeadlessCanvasImp::StrokePolyline(const ZPoint* inPoints, int32_t inCount, bool inClosed) {
    std::vector<int64_t> covered;
    for (int32_t i = 0; i + 1 < inCount; ++i) StrokeSegment(covered, inPoints[i], inPoints[i + 1]);
    // With two points the closing segment would only retrace the first one.
    if (inClosed && inCount > 2) StrokeSegment(covered, inPoints[inCount - 1], inPoints[0]);
    BlendCovered(covered);
}

void ZHeadlessCanvasImp::MoveTo(const ZPoint& inPoint) {
    Log("MoveTo " + Text(inPoint));
    mCurrent = inPoint;
}

void ZHeadlessCanvasImp::LineTo(const ZPoint& inPoint) {
    Log("LineTo " + Text(inPoint));
    // Each call blends on its own list, so the point where two successive lines meet is painted by
    // both.
    const ZPoint line[2] = {mCurrent, inPoint};
    StrokePolyline(line, 2, false);
    mCurrent = inPoint;
}

void ZHeadlessCanvasImp::FrameRect(const ZRect& inRect) {
    Log("FrameRect " + Text(inRect));
    // An empty rect has no last column or row, and the corners below would come out reversed.
    if (inRect.IsEmpty()) return;
    // The last column and row are right - 1 and bottom - 1, matching the edge of FillRect: {0, 0,
    // 4, 3} has the corners (0,0), (3,0), (3,2) and (0,2).
    const ZPoint corners[4] = {{inRect.left, inRect.top},
                               {inRect.right - 1, inRect.top},
                               {inRect.right - 1, inRect.bottom - 1},
                               {inRect.left, inRect.bottom - 1}};
    StrokePolyline(corners, 4, true);
}

void ZHeadlessCanvasImp::FramePolygon(const ZPoint* inPoints, int32_t inCount) {
    Log("FramePolygon " + Text(inPoints, inCount));
    // Two points are allowed and give a single line, as StrokePolyline closes only longer
    // outlines.
    if (!inPoints || inCount < 2) return;
    StrokePolyline(inPoints, inCount, true);
}

// ---- text ----

void ZHeadlessCanvasImp::DrawText(const char* inText, const ZRect& inRect, int32_t inFlags) {
    const std::string text = inText ? inText : "";
    Log("DrawText " + text + " " + Text(inRect) + " " + xhplat::FormatInt(inFlags));
    const std::u16string units = xhplat::Utf8ToUtf16(text);
    const float size = mFontSize;
    if (units.empty() || !(size > 0)) return;
    // The GDI+ layout, with the fixed metrics in single precision.
    const float cell = size / 2;
    const float width = std::ceil(float(units.size()) * cell);
    const float ascent = 0.8f * size + 0.5f, descent = 0.2f * size + 0.5f;
    // The two halves added to ascent and descent put yTop one pixel above the rect. For size 20 in
    // rows 0 .. 40, yTop is -1, yBottom is 20 and the centred y is 9.5.
    const float yTop = float(inRect.top) - ascent - descent + size;
    const float yBottom = float(inRect.bottom) - size;
    // Centred unless the first matching flag says otherwise.
    float x = (float(inRect.left) + float(inRect.right) - width) / 2;
    float y = (yTop + yBottom) / 2;
    // Left wins over the other flags, and centre over right, because the masked test matches only
    // while kZAlignCenter is clear. The vertical flags follow the same order: top, middle, bottom.
    if (inFlags & kZAlignLeft)
        x = float(inRect.left);
    else if ((inFlags & (kZAlignCenter | kZAlignRight)) == kZAlignRight)
        x = float(inRect.right) - width;
    if (inFlags & kZAlignTop)
        y = yTop;
    else if ((inFlags & (kZAlignMiddle | kZAlignBottom)) == kZAlignBottom)
        y = yBottom;

    // Only the text's rect clips it.
    const Span rows = Limit(std::max<int64_t>(RoundHalfUp(y), inRect.top),
                            std::min<int64_t>(RoundHalfUp(double(y) + size), inRect.bottom), mPixels.height);
    const Span limit = Limit(inRect.left, inRect.right, mPixels.width);
    // Used in place of Plot, which would apply the canvas clip. limit and rows already lie within
    // the surface, so this test also covers the bounds.
    auto paint = [&](int64_t px, int64_t py) {
        if (px >= limit.from && px < limit.to && py >= rows.from && py < rows.to)
            mPixels.Set(px, py, ZBlendOver(mPixels.At(px, py), mColor));
    };
    const TextFont font = TextFontFor(size);
    // With y = 9.5 and size 20 the baseline is at 25.5, rounded to 26; the 5 x 8 font at scale 2
    // then starts 14 rows higher, at row 12.
    const int64_t baseline = RoundHalfUp(double(y) + 0.8 * double(size));
    for (size_t i = 0; i < units.size(); ++i) {
        if (units[i] == u' ') continue;
        // Computed from i, not summed up, so rounding errors do not add up along the text, and a
        // skipped space still takes its cell.
        const double left = double(x) + double(i) * cell;
        if (!font.glyphs) {
            // Too small for a glyph: a box less a 1-pixel gap.
            const float gap = cell >= 2 ? 1.0f : 0.0f;
            for (int64_t py = rows.from; py < rows.to; ++py)
                for (int64_t px = RoundHalfUp(left); px < RoundHalfUp(left + cell - gap); ++px) paint(px, py);
            continue;
        }
        // Units from 0x7F up all use the glyph of \x7f; a surrogate pair therefore draws it twice.
        const char c = units[i] < 0x7F ? char(units[i]) : '\x7f';
        const uint8_t* mask = font.glyphs->rows(c);
        const int64_t gx = RoundHalfUp(left), gy = baseline - int64_t(font.above) * font.scale;
        if (gx >= limit.to) break;  // this glyph and the ones after it lie right of the text's rect
        // Only the glyph's visible pixels are visited: large sizes and long texts stay cheap.
        const int64_t w = int64_t(font.glyphs->width) * font.scale, h = int64_t(font.glyphs->height) * font.scale;
        const int64_t x0 = std::max(gx, limit.from), x1 = std::min(gx + w, limit.to);
        const int64_t y0 = std::max(gy, rows.from), y1 = std::min(gy + h, rows.to);
        for (int64_t py = y0; py < y1; ++py) {
            // One byte holds a glyph row, with bit width - 1 as its leftmost pixel. Dividing by
            // the scale repeats rows and columns: in the 5-wide font at scale 2, columns 0 and 1
            // read bit 4, and columns 8 and 9 read bit 0.
            const uint8_t bits = mask[(py - gy) / font.scale];
            for (int64_t px = x0; px < x1; ++px)
                if (bits & (1u << (font.glyphs->width - 1 - (px - gx) / font.scale))) paint(px, py);
        }
    }
}

// ---- copies ----

const ZHeadlessPixels* ZHeadlessCanvasImp::SourceOf(ZCanvasImp* inSrc) {
    if (!inSrc) {
        WMQ_ASSERT("inSrcCanvasImp != 0L", kHeadlessCanvasSource, __LINE__);
        return nullptr;
    }
    // The pointer still belongs to the source and may be this canvas's own mPixels, which Copy and
    // Stretch check for.
    if (auto* headless = dynamic_cast<ZHeadlessCanvasImp*>(inSrc)) return &headless->mPixels;
    // A source of another class is reported once per canvas, while a null one is reported on each
    // call. Both overloads share the flag, so a foreign canvas also silences the report for a
    // later foreign bitmap.
    if (!mForeignSourceReported) {
        mForeignSourceReported = true;
        WMQ_ASSERT("srcImage != 0L", kHeadlessCanvasSource, __LINE__);
    }
    return nullptr;
}

const ZHeadlessPixels* ZHeadlessCanvasImp::SourceOf(ZBitmapImp* inBitmap) {
    if (!inBitmap) {
        WMQ_ASSERT("inBitmapImp != 0L", kHeadlessCanvasSource, __LINE__);
        return nullptr;
    }
    // A bitmap whose image could not be had passes here too; its empty pixels then draw nothing.
    if (auto* headless = dynamic_cast<ZHeadlessBitmapImp*>(inBitmap)) return &headless->GetPixels();
    if (!mForeignSourceReported) {
        mForeignSourceReported = true;
        WMQ_ASSERT("srcImage != 0L", kHeadlessCanvasSource, __LINE__);
    }
    return nullptr;
}

// The caller must keep x and y on the surface, as Copy and Stretch do with Limit; only the clip is
// tested here.
void ZHeadlessCanvasImp::Put(int64_t x, int64_t y, ZRgba inSource, const Blit& inBlit) {
    if (!InClip(x, y)) return;
    // The key matches opaque pixels only, so a translucent pixel of the same colour is still
    // drawn. The test must come before the alpha is scaled, which would lower the 255 it looks
    // for.
    if (inBlit.keyed && inSource.a == 255 && inSource.r == inBlit.key.red && inSource.g == inBlit.key.green &&
        inSource.b == inBlit.key.blue)
        return;
    // Multiplies the two alphas, rounding to nearest: 200 at alpha 128 gives 25727 / 255 = 100.
    if (inBlit.alpha != 255) inSource.a = static_cast<uint8_t>((uint32_t(inSource.a) * inBlit.alpha + 127) / 255);
    mPixels.Set(x, y, ZBlendOver(mPixels.At(x, y), inSource));
}

void ZHeadlessCanvasImp::Copy(const ZHeadlessPixels* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint,
                              const Blit& inBlit) {
    // SourceOf has already reported the missing source.
    if (!inSrc) return;
    // Reading from this surface itself: copy the source first, the areas may overlap.
    ZHeadlessPixels snapshot;
    if (inSrc == &mPixels) {
        snapshot = mPixels;
        inSrc = &snapshot;
    }
    const Span xs = Limit(inRect.left, inRect.right, mPixels.width), ys = Limit(inRect.top, inRect.bottom, mPixels.height);
    for (int64_t y = ys.from; y < ys.to; ++y) {
        // The offset is taken from the rect's own edge, not the limited one, so cutting off the
        // left or top does not shift the image: with left = -3, column 0 shows source column
        // inSrcPoint.x + 3.
        const int64_t sy = inSrcPoint.y + (y - inRect.top);
        for (int64_t x = xs.from; x < xs.to; ++x) {
            const int64_t sx = inSrcPoint.x + (x - inRect.left);
            // Where the source has no pixel, the destination stays as it was.
            if (inSrc->Contains(sx, sy)) Put(x, y, inSrc->At(sx, sy), inBlit);
        }
    }
}

void ZHeadlessCanvasImp::Stretch(const ZHeadlessPixels* inSrc, const ZRect& inRect, const ZRect& inSrcRect,
                                 const Blit& inBlit) {
    // Empty rects leave nothing to draw, and a zero width or height would be a divisor below.
    if (!inSrc || inRect.IsEmpty() || inSrcRect.IsEmpty()) return;
    ZHeadlessPixels snapshot;
    // As in Copy, reading from the live surface would pick up pixels this loop has already
    // written.
    if (inSrc == &mPixels) {
        snapshot = mPixels;
        inSrc = &snapshot;
    }
    const double w = double(inRect.Width()), h = double(inRect.Height());
    const double sw = double(inSrcRect.Width()), sh = double(inSrcRect.Height());
    const Span xs = Limit(inRect.left, inRect.right, mPixels.width), ys = Limit(inRect.top, inRect.bottom, mPixels.height);
    for (int64_t y = ys.from; y < ys.to; ++y) {
        // Nearest source pixel of the destination pixel's centre.
        const int64_t sy = inSrcRect.top + int64_t(std::floor((double(y - inRect.top) + 0.5) * sh / h));
        for (int64_t x = xs.from; x < xs.to; ++x) {
            // Widening 2 source pixels to 4 reads columns 0, 0, 1, 1; shrinking 4 to 2 reads
            // columns 1 and 3.
            const int64_t sx = inSrcRect.left + int64_t(std::floor((double(x - inRect.left) + 0.5) * sw / w));
            if (inSrc->Contains(sx, sy)) Put(x, y, inSrc->At(sx, sy), inBlit);
        }
    }
}

void ZHeadlessCanvasImp::CopyCanvas(ZCanvasImp* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint) {
    // Logged before the source is looked up, so calls that draw nothing appear in the log too; the
    // other copies do the same.
    Log("CopyCanvas " + Text(inRect) + " " + Text(inSrcPoint));
    Copy(SourceOf(inSrc), inRect, inSrcPoint, {});
}

void ZHeadlessCanvasImp::CopyCanvasTransparent(ZCanvasImp* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint,
                                               const ZColor& inKey) {
    Log("CopyCanvasTransparent " + Text(inRect) + " " + Text(inSrcPoint) + " " + Text(inKey));
    Copy(SourceOf(inSrc), inRect, inSrcPoint, {true, inKey, 255});
}

void ZHeadlessCanvasImp::CopyCanvasAlpha(ZCanvasImp* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint,
                                         ZAlpha inAlpha) {
    Log("CopyCanvasAlpha " + Text(inRect) + " " + Text(inSrcPoint) + " " + xhplat::FormatInt(inAlpha));
    // inAlpha multiplies each pixel's own alpha and does not replace it.
    Copy(SourceOf(inSrc), inRect, inSrcPoint, {false, {}, inAlpha});
}

void ZHeadlessCanvasImp::CopyCanvasStretched(ZCanvasImp* inSrc, const ZRect& inRect, const ZRect& inSrcRect) {
    Log("CopyCanvasStretched " + Text(inRect) + " " + Text(inSrcRect));
    // The source rect may reach beyond the source; destination pixels that map there are left
    // alone.
    Stretch(SourceOf(inSrc), inRect, inSrcRect, {});
}

void ZHeadlessCanvasImp::DrawBitmap(ZBitmapImp* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint) {
    Log("DrawBitmap " + Text(inRect) + " " + Text(inSrcPoint));
    // From here a bitmap takes the same path as a canvas; only the SourceOf overload differs.
    Copy(SourceOf(inBitmap), inRect, inSrcPoint, {});
}

void ZHeadlessCanvasImp::DrawBitmapTransparent(ZBitmapImp* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint,
                                               const ZColor& inKey) {
    Log("DrawBitmapTransparent " + Text(inRect) + " " + Text(inSrcPoint) + " " + Text(inKey));
    Copy(SourceOf(inBitmap), inRect, inSrcPoint, {true, inKey, 255});
}

void ZHeadlessCanvasImp::DrawBitmapAlpha(ZBitmapImp* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint,
                                         ZAlpha inAlpha) {
    Log("DrawBitmapAlpha " + Text(inRect) + " " + Text(inSrcPoint) + " " + xhplat::FormatInt(inAlpha));
    Copy(SourceOf(inBitmap), inRect, inSrcPoint, {false, {}, inAlpha});
}

void ZHeadlessCanvasImp::DrawBitmapStretched(ZBitmapImp* inBitmap, const ZRect& inRect, const ZRect& inSrcRect) {
    Log("DrawBitmapStretched " + Text(inRect) + " " + Text(inSrcRect));
    Stretch(SourceOf(inBitmap), inRect, inSrcRect, {});
}

void ZHeadlessCanvasImp::DrawBitmapStretchedTransparent(ZBitmapImp* inBitmap, const ZRect& inRect,
                                                        const ZRect& inSrcRect, const ZColor& inKey) {
    Log("DrawBitmapStretchedTransparent " + Text(inRect) + " " + Text(inSrcRect) + " " + Text(inKey));
    // The key is compared with whole source pixels, never with mixtures, so stretching leaves no
    // fringe of half-matching key colour.
    Stretch(SourceOf(inBitmap), inRect, inSrcRect, {true, inKey, 255});
}
