/*
 * Turns drawing requests in local coordinates into device pixels and hands them to the canvas's
 * back end. A request first fetches the implementation through CheckedImp, which reports a missing
 * one a single time, then converts its coordinates with the current origin and scale, calls the
 * back end and, for a drawing operation, sets the modified flag. Simple drawing runs through Mark,
 * canvas copies through CopyWith and bitmap draws through DrawBitmapWith; the last two choose
 * between the back end's 1:1 and stretched calls by comparing sizes. ZCanvasStateSt brackets such
 * work, so that the clip, pen and origin changes of one scope end with it.
 */
#include "gui/zcanvas.h"

#include <vector>

#include "gui/zbitmap.h"
#include "misc/zassert.h"

namespace {

constexpr const char* kCanvasSource = "wmq/common/gui/zcanvas";

// trunc((v + origin) * scale) in single precision, as the back ends compute in float.
int32_t ToDevice(int32_t inValue, int32_t inOrigin, float inScale) {
    // The sum is formed in 64 bits, so a large value plus a large origin cannot wrap before it
    // becomes a float. With value 10, origin 5 and scale 1.5 the result is 22 (from 22.5); with
    // value -3 and origin 0 it is -4 (from -4.5).
    const float sum = static_cast<float>(int64_t(inValue) + inOrigin);
    return ZTruncToInt(sum * inScale);
}

// Gives the source area that belongs to a destination rect: it starts at the point and has the
// rect's width and height, while the rect's own position is ignored. Point {10, 20} with a 30 x 40
// rect gives {10, 20, 40, 60}.
ZRect FromPointAndSize(const ZPoint& inPoint, const ZRect& inSizeOf) {
    return {inPoint.x, inPoint.y, ZClampToInt(inPoint.x + inSizeOf.Width()),
            ZClampToInt(inPoint.y + inSizeOf.Height())};
}

// Compares extents only; two rects at different positions still count as equal.
bool SameSize(const ZRect& a, const ZRect& b) {
    return a.Width() == b.Width() && a.Height() == b.Height();
}

ZPoint TopLeft(const ZRect& inRect) {
    return {inRect.left, inRect.top};
}

// One to one where the sizes match, else stretched.
void CopyOpaque(ZCanvasImp* inDst, ZCanvasImp* inSrc, const ZRect& inDevice, const ZRect& inSrcDevice) {
    if (SameSize(inDevice, inSrcDevice))
        inDst->CopyCanvas(inSrc, inDevice, TopLeft(inSrcDevice));
    else
        inDst->CopyCanvasStretched(inSrc, inDevice, inSrcDevice);
}

void DrawOpaque(ZCanvasImp* inDst, ZBitmapImp* inBitmap, const ZRect& inDevice, const ZRect& inSource) {
    if (SameSize(inDevice, inSource))
        inDst->DrawBitmap(inBitmap, inDevice, TopLeft(inSource));
    else
        inDst->DrawBitmapStretched(inBitmap, inDevice, inSource);
}

}  // namespace

// ---- coordinates ----

ZPoint ZCanvas::PointToDevice(const ZPoint& inPoint) const {
    return {ToDevice(inPoint.x, mOrigin.x, mScale.x), ToDevice(inPoint.y, mOrigin.y, mScale.y)};
}

ZRect ZCanvas::RectToDevice(const ZRect& inRect) const {
    // The four edges are converted one by one rather than as position plus size, so rects that
    // share a local edge also share the device edge, without gap or overlap. The price is that
    // equal local widths can differ by a pixel: at scale 1.5 and origin 0 the edges 0, 1, 2 become
    // 0, 1, 3.
    return {ToDevice(inRect.left, mOrigin.x, mScale.x), ToDevice(inRect.top, mOrigin.y, mScale.y),
            ToDevice(inRect.right, mOrigin.x, mScale.x), ToDevice(inRect.bottom, mOrigin.y, mScale.y)};
}

// Removes the origin only. The scale is not undone, so the argument must be in unscaled canvas
// units, not in device pixels.
ZPoint ZCanvas::PointToLocal(const ZPoint& inPoint) {
    return {ZClampToInt(int64_t(inPoint.x) - mOrigin.x), ZClampToInt(int64_t(inPoint.y) - mOrigin.y)};
}

// The inverse of PointToLocal as long as neither result had to be limited to the int32 range.
ZPoint ZCanvas::PointToCanvas(const ZPoint& inPoint) {
    return {ZClampToInt(int64_t(inPoint.x) + mOrigin.x), ZClampToInt(int64_t(inPoint.y) + mOrigin.y)};
}

ZRect ZCanvas::RectToLocal(const ZRect& inRect) {
    const ZPoint topLeft = PointToLocal(TopLeft(inRect)), bottomRight = PointToLocal({inRect.right, inRect.bottom});
    return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

ZRect ZCanvas::RectToCanvas(const ZRect& inRect) {
    const ZPoint topLeft = PointToCanvas(TopLeft(inRect)), bottomRight = PointToCanvas({inRect.right, inRect.bottom});
    return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

// To store a key without making it active, call SetColorKeyEnabled(false) afterwards. The key
// matters when this canvas is the source of CopyCanvas; drawing onto the canvas does not consult
// it.
void ZCanvas::SetColorKey(const ZColor& inColor) {
    mColorKey = inColor;
    mColorKeyEnabled = true;
}

// The implementation is fetched anew on each call, so one that turns up later is used from then
// on. The reported line is the same for all callers; the expression text is what tells a missing
// destination from a missing source.
ZCanvasImp* ZCanvas::CheckedImp(const char* inExpression) {
    ZCanvasImp* imp = GetCanvasImp();
    if (!imp && !mImpReported) {
        mImpReported = true;
        WMQ_ASSERT(inExpression, kCanvasSource, __LINE__);
    }
    return imp;
}

bool ZCanvas::CopyImps(ZCanvas* inSrc, ZCanvasImp*& outDst, ZCanvasImp*& outSrc) {
    if (!inSrc) {
        WMQ_ASSERT("inSrcCanvas != 0L", kCanvasSource, __LINE__);
        return false;
    }
    // Both sides are checked before the result is formed, so if both are missing, both get
    // reported. The outputs may be unset or null when the answer is false.
    outDst = CheckedImp("theDstCanvasImp != 0L");
    outSrc = inSrc->CheckedImp("theSrcCanvasImp != 0L");
    return outDst && outSrc;
}

bool ZCanvas::BitmapImps(ZBitmap* inBitmap, ZCanvasImp*& outDst, ZBitmapImp*& outBitmap) {
    // Checked ahead of the bitmap, so a missing implementation is reported even when the bitmap is
    // null too.
    outDst = CheckedImp("theDstCanvasImp != 0L");
    if (!inBitmap) {
        WMQ_ASSERT("inBitmap != 0L", kCanvasSource, __LINE__);
        return false;
    }
    // A bitmap without implementation was reported when it was made.
    outBitmap = inBitmap->GetBitmapImp();
    return outDst && outBitmap;
}

// ---- settings: no mark ----

void ZCanvas::SaveState() {
    // This saves the back end's state. The canvas's own origin, scale, colour key and modified
    // flag are not part of it; ZCanvasStateSt looks after the origin.
    if (ZCanvasImp* imp = CheckedImp("theCanvasImp != 0L")) imp->SaveState();
}

void ZCanvas::RestoreState() {
    if (ZCanvasImp* imp = CheckedImp("theCanvasImp != 0L")) imp->RestoreState();
}

void ZCanvas::SetClipRect(const ZRect& inRect) {
    // Converted with the origin and scale of this moment; a later SetOrigin or SetScale does not
    // move a clip that is already set.
    if (ZCanvasImp* imp = CheckedImp("theCanvasImp != 0L")) imp->SetClipRect(RectToDevice(inRect));
}

void ZCanvas::SetClipEllipse(const ZRect& inRect) {
    if (ZCanvasImp* imp = CheckedImp("theCanvasImp != 0L")) imp->SetClipEllipse(RectToDevice(inRect));
}

void ZCanvas::ResetClip() {
    if (ZCanvasImp* imp = CheckedImp("theCanvasImp != 0L")) imp->ResetClip();
}

void ZCanvas::ClearRect(const ZRect& inDeviceRect) {
    if (ZCanvasImp* imp = CheckedImp("theCanvasImp != 0L")) imp->ClearRect(inDeviceRect);
}

void ZCanvas::SetColor(const ZColor& inColor, ZAlpha inAlpha) {
    if (ZCanvasImp* imp = CheckedImp("theCanvasImp != 0L")) imp->SetColor(inColor, inAlpha);
}

void ZCanvas::SetLineWidth(int32_t inWidth) {
    if (ZCanvasImp* imp = CheckedImp("theCanvasImp != 0L")) imp->SetLineWidth(inWidth);
}

void ZCanvas::SetLineStyle(int32_t inStyle) {
    if (ZCanvasImp* imp = CheckedImp("theCanvasImp != 0L")) imp->SetLineStyle(inStyle);
}

int32_t ZCanvas::GetFontSize() {
    ZCanvasImp* imp = CheckedImp("theCanvasImp != 0L");
    return imp ? imp->GetFontSize() : 0;
}

int32_t ZCanvas::GetTextWidth(const char* inText) {
    ZCanvasImp* imp = CheckedImp("theCanvasImp != 0L");
    return imp ? imp->GetTextWidth(inText ? inText : "") : 0;
}

// ---- drawing: mark ----

void ZCanvas::MoveTo(int32_t inX, int32_t inY) {
    // Goes through the virtual point form, so a subclass that overrides that one also receives the
    // calls made with two integers.
    MoveTo(ZPoint{inX, inY});
}

void ZCanvas::MoveTo(const ZPoint& inPoint) {
    // The current point is kept by the back end in device pixels. Changing the origin between
    // MoveTo and LineTo therefore shifts only the end of the line.
    Mark([&](ZCanvasImp* imp) { imp->MoveTo(PointToDevice(inPoint)); });
}

void ZCanvas::LineTo(int32_t inX, int32_t inY) {
    LineTo(ZPoint{inX, inY});
}

void ZCanvas::LineTo(const ZPoint& inPoint) {
    Mark([&](ZCanvasImp* imp) { imp->LineTo(PointToDevice(inPoint)); });
}

void ZCanvas::FrameRect(const ZRect& inRect) {
    Mark([&](ZCanvasImp* imp) { imp->FrameRect(RectToDevice(inRect)); });
}

void ZCanvas::FillRect(const ZRect& inRect) {
    Mark([&](ZCanvasImp* imp) { imp->FillRect(RectToDevice(inRect)); });
}

template <class Draw>
void ZCanvas::Mark(Draw inDraw) {
    // Without an implementation the method leaves before the flag is touched, so a canvas that
    // could not draw does not become modified. Otherwise the flag is set whether or not a pixel
    // really changed.
    ZCanvasImp* imp = CheckedImp("theCanvasImp != 0L");
    if (!imp) return;
    inDraw(imp);
    mModified = true;
}

template <class Draw>
void ZCanvas::DrawPolygon(const ZPoint* inPoints, int32_t inCount, Draw inDraw) {
    Mark([&](ZCanvasImp* imp) {
        // No points (or a negative count) is nothing to convert; the back end is still
        // asked, so the flag follows the rule for drawing operations.
        std::vector<ZPoint> device;
        if (inPoints && inCount > 0) {
            device.reserve(size_t(inCount));
            for (int32_t i = 0; i < inCount; ++i) device.push_back(PointToDevice(inPoints[i]));
        }
        // The converted points live only until this lambda returns, so the back end must not keep
        // the pointer. For an empty list the pointer may be null, with count 0.
        inDraw(imp, device.data(), int32_t(device.size()));
    });
}

void ZCanvas::FramePolygon(const ZPoint* inPoints, int32_t inCount) {
    DrawPolygon(inPoints, inCount, [](ZCanvasImp* imp, const ZPoint* p, int32_t n) { imp->FramePolygon(p, n); });
}

void ZCanvas::FillPolygon(const ZPoint* inPoints, int32_t inCount) {
    DrawPolygon(inPoints, inCount, [](ZCanvasImp* imp, const ZPoint* p, int32_t n) { imp->FillPolygon(p, n); });
}

void ZCanvas::SetFont(const char* inName, int32_t inSize, int32_t inStyle) {
    Mark([&](ZCanvasImp* imp) {
        // At a vertical scale of 1.5, size 12 becomes 18 and size 11 becomes 16 (from 16.5). The
        // scale is applied now, so a later SetScale needs another SetFont to affect the text.
        imp->SetFont(inName ? inName : "", ZTruncToInt(static_cast<float>(inSize) * mScale.y), inStyle);
    });
}

void ZCanvas::SetFontByIndex(int32_t inIndex, int32_t inStyle) {
    Mark([&](ZCanvasImp* imp) { imp->SetFontByIndex(inIndex, inStyle); });
}

void ZCanvas::DrawText(const char* inText, const ZRect& inRect, int32_t inFlags) {
    Mark([&](ZCanvasImp* imp) { imp->DrawText(inText ? inText : "", RectToDevice(inRect), inFlags); });
}

// ---- canvas copies ----

void ZCanvas::CopyCanvas(ZCanvas* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint) {
    // Tested here because the source is asked for its key before CopyWith can check it. As a
    // result a null source is reported even for an empty rect, which the other copy methods pass
    // over silently.
    if (!inSrc) {
        WMQ_ASSERT("inSrcCanvas != 0L", kCanvasSource, __LINE__);
        return;
    }
    if (inSrc->IsColorKeyEnabled())
        CopyWith(CopyMode::kTransparent, inSrc, inRect, inSrcPoint, inSrc->GetColorKey(), 255);
    else
        CopyWith(CopyMode::kOpaque, inSrc, inRect, inSrcPoint, {}, 255);
}

void ZCanvas::CopyCanvasOpaque(ZCanvas* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint) {
    CopyWith(CopyMode::kOpaque, inSrc, inRect, inSrcPoint, {}, 255);
}

void ZCanvas::CopyCanvasTransparent(ZCanvas* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint,
                                    const ZColor& inKey) {
    CopyWith(CopyMode::kTransparent, inSrc, inRect, inSrcPoint, inKey, 255);
}

void ZCanvas::CopyCanvasAlpha(ZCanvas* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint, ZAlpha inAlpha) {
    CopyWith(CopyMode::kAlpha, inSrc, inRect, inSrcPoint, {}, inAlpha);
}

void ZCanvas::CopyWith(CopyMode inMode, ZCanvas* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint,
                       const ZColor& inKey, ZAlpha inAlpha) {
    if (inRect.IsEmpty()) return;
    ZCanvasImp *dst, *src;
    if (!CopyImps(inSrc, dst, src)) return;
    const ZRect device = RectToDevice(inRect);
    // The source area has the destination's local size but is converted by the source canvas.
    // Copying a 10 x 10 rect from a canvas at scale 1 to one at scale 2 gives a 20 x 20 device
    // rect and a 10 x 10 source, which the opaque mode stretches.
    const ZRect srcDevice = inSrc->RectToDevice(FromPointAndSize(inSrcPoint, inRect));
    const ZPoint srcTopLeft = TopLeft(srcDevice);
    switch (inMode) {
        case CopyMode::kOpaque: CopyOpaque(dst, src, device, srcDevice); break;
        case CopyMode::kTransparent: dst->CopyCanvasTransparent(src, device, srcTopLeft, inKey); break;
        case CopyMode::kAlpha: dst->CopyCanvasAlpha(src, device, srcTopLeft, inAlpha); break;
    }
    mModified = true;
}

void ZCanvas::CopyCanvasStretched(ZCanvas* inSrc, const ZRect& inRect, const ZRect& inSrcRect) {
    if (inRect.IsEmpty() || inSrcRect.IsEmpty()) return;
    ZCanvasImp *dst, *src;
    if (!CopyImps(inSrc, dst, src)) return;
    const ZRect device = RectToDevice(inRect);
    // The source's colour key is not consulted here, even when it is enabled.
    CopyOpaque(dst, src, device, inSrc->RectToDevice(inSrcRect));
    mModified = true;
}

// ---- bitmaps ----

void ZCanvas::DrawBitmap(ZBitmap* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint) {
    if (!inBitmap) {
        WMQ_ASSERT("inBitmap != 0L", kCanvasSource, __LINE__);
        return;
    }
    if (inBitmap->IsTransparent())
        DrawBitmapWith(BitmapMode::kTransparent, inBitmap, inRect, inSrcPoint, inBitmap->GetTransparentColor(), 255);
    else
        DrawBitmapWith(BitmapMode::kOpaque, inBitmap, inRect, inSrcPoint, {}, 255);
}

void ZCanvas::DrawBitmapOpaque(ZBitmap* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint) {
    DrawBitmapWith(BitmapMode::kOpaque, inBitmap, inRect, inSrcPoint, {}, 255);
}

void ZCanvas::DrawBitmapTransparent(ZBitmap* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint,
                                    const ZColor& inKey) {
    DrawBitmapWith(BitmapMode::kTransparent, inBitmap, inRect, inSrcPoint, inKey, 255);
}

void ZCanvas::DrawBitmapAlpha(ZBitmap* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint, ZAlpha inAlpha) {
    DrawBitmapWith(BitmapMode::kAlpha, inBitmap, inRect, inSrcPoint, {}, inAlpha);
}

void ZCanvas::DrawBitmapWith(BitmapMode inMode, ZBitmap* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint,
                             const ZColor& inKey, ZAlpha inAlpha) {
    if (inRect.IsEmpty()) return;
    ZCanvasImp* dst;
    ZBitmapImp* bitmap;
    if (!BitmapImps(inBitmap, dst, bitmap)) return;
    const ZRect source = FromPointAndSize(inSrcPoint, inRect);
    const ZRect device = RectToDevice(inRect);
    // Device pixels are compared with bitmap pixels. A 20 x 20 rect at scale 2 covers 40 x 40
    // device pixels but takes 20 x 20 from the bitmap, so it is stretched; at scale 1 both are 20
    // x 20 and the draw is 1:1.
    const bool oneToOne = SameSize(device, source);
    switch (inMode) {
        case BitmapMode::kOpaque: DrawOpaque(dst, bitmap, device, source); break;
        case BitmapMode::kTransparent:
            if (oneToOne)
                dst->DrawBitmapTransparent(bitmap, device, inSrcPoint, inKey);
            else
                dst->DrawBitmapStretchedTransparent(bitmap, device, source, inKey);
            break;
        case BitmapMode::kAlpha: dst->DrawBitmapAlpha(bitmap, device, inSrcPoint, inAlpha); break;
    }
    mModified = true;
}

void ZCanvas::DrawBitmapStretched(ZBitmap* inBitmap, const ZRect& inRect, const ZRect& inSrcRect) {
    if (inRect.IsEmpty() || inSrcRect.IsEmpty()) return;
    ZCanvasImp* dst;
    ZBitmapImp* bitmap;
    if (!BitmapImps(inBitmap, dst, bitmap)) return;
    // The source rect stays in bitmap pixels, and equal sizes still end in the 1:1 call. The
    // bitmap's transparent colour is not applied.
    DrawOpaque(dst, bitmap, RectToDevice(inRect), inSrcRect);
    mModified = true;
}

// ---- state scope ----

ZCanvasStateSt::ZCanvasStateSt(ZCanvas* inCanvas) : mCanvas(inCanvas) {
    WMQ_CHECK(inCanvas != 0L, kCanvasSource);
    if (!mCanvas) return;
    // The origin belongs to the canvas and not to the back end's state, so it is remembered
    // separately; RestoreState alone would leave a pane's origin in force.
    mOrigin = mCanvas->GetOrigin();
    mCanvas->SaveState();
}

ZCanvasStateSt::~ZCanvasStateSt() {
    // A missing canvas was reported by the constructor.
    if (!mCanvas) return;
    mCanvas->RestoreState();
    mCanvas->SetOrigin(mOrigin);
}
