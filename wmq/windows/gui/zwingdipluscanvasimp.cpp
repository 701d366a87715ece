/*
 * Draws lines, shapes, text and images through the GDI+ graphics that a derived class supplies.
 * Setters only change stored state such as pen, brush, font and clip path; each drawing operation
 * then opens a ZWinClipGuard, which applies the path and restores the earlier clip when the
 * operation ends. Canvas and bitmap copies first resolve their source to a GDI+ image and then all
 * meet in DrawImage, differing only in source rect, attributes and scaling mode.
 */
#include "zwingdipluscanvasimp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gui/zindexfonts.h"
#include "misc/zassert.h"
#include "zwingdiplusbitmapimp.h"
#include "zwingdiplusoffscreencanvasimp.h"

namespace {

constexpr const char* kWinCanvasSource = "wmq/windows/gui/zwingdipluscanvasimp";

Gdiplus::Color Argb(const ZColor& inColor, ZAlpha inAlpha) {
    return Gdiplus::Color(inAlpha, inColor.red, inColor.green, inColor.blue);
}

// GDI+ wants origin and size instead of edges; the size is clamped to what an int can hold.
Gdiplus::Rect ToRect(const ZRect& r) {
    return Gdiplus::Rect(r.left, r.top, ZClampToInt(r.Width()), ZClampToInt(r.Height()));
}

}  // namespace

// Applies the implementation's clip shape for one drawing operation and puts the graphics'
// clip back afterwards.
class ZWinClipGuard {
public:
    // Without graphics the guard asserts and stays inert, so callers must test Graphics() before
    // drawing.
    explicit ZWinClipGuard(ZWinGDIPlusCanvasImp* inImp) : mGraphics(inImp->GetGraphics()) {
        if (!mGraphics) {
            WMQ_ASSERT("theGraphics != 0L", kWinCanvasSource, __LINE__);
            return;
        }
        mGraphics->GetClip(&mSaved);
        // The path replaces the graphics' clip instead of narrowing it. An empty path leaves the
        // clip as it was.
        if (inImp->mClipPath.GetPointCount() > 0) mGraphics->SetClip(&inImp->mClipPath, Gdiplus::CombineModeReplace);
    }
    ~ZWinClipGuard() {
        // Restoring by replacement also undoes clip changes made during the operation, which
        // ClearRect and DrawText rely on.
        if (mGraphics) mGraphics->SetClip(&mSaved, Gdiplus::CombineModeReplace);
    }
    ZWinClipGuard(const ZWinClipGuard&) = delete;
    ZWinClipGuard& operator=(const ZWinClipGuard&) = delete;

    Gdiplus::Graphics* Graphics() const { return mGraphics; }

private:
    Gdiplus::Graphics* mGraphics;
    Gdiplus::Region mSaved;
};

// Starts from the centred position and lets the flags override it. With a rect from 0 to 100
// across and 0 to 20 down, width 40, size 12, ascent 11 and descent 3, yTop is -2, yBottom is 8
// and the middle is 3; x is 0 at the left, 30 centred and 60 at the right.
ZWinTextLayout ZWinComputeTextLayout(const ZRect& inRect, int32_t inFlags, float inWidth, float inHeight,
                                     float inSize, float inAscent, float inDescent) {
    ZWinTextLayout layout;
    layout.width = inWidth;
    layout.height = inHeight;
    const float yTop = float(inRect.top) - inAscent - inDescent + inSize;
    const float yBottom = float(inRect.bottom) - inSize;
    layout.x = (float(inRect.left) + float(inRect.right) - inWidth) / 2.0f;
    layout.y = (yTop + yBottom) / 2.0f;
    // If several horizontal flags are set, left wins over centre and centre over right. With none,
    // x stays centred but the alignment stays near.
    if (inFlags & kZAlignLeft) {
        layout.x = float(inRect.left);
    } else if (inFlags & kZAlignCenter) {
        layout.alignment = Gdiplus::StringAlignmentCenter;
    } else if (inFlags & kZAlignRight) {
        layout.alignment = Gdiplus::StringAlignmentFar;
        layout.x = float(inRect.right) - inWidth;
    }
    // Top wins over middle and middle over bottom; middle, or no vertical flag, keeps the y
    // computed above.
    if (inFlags & kZAlignTop)
        layout.y = yTop;
    else if (inFlags & kZAlignMiddle) {
    } else if (inFlags & kZAlignBottom)
        layout.y = yBottom;
    return layout;
}

ZWinGDIPlusCanvasImp::ZWinGDIPlusCanvasImp() : mPen(Gdiplus::Color(255, 0, 0, 0), 1.0f), mBrush(Gdiplus::Color(255, 0, 0, 0)) {
    mPen.SetStartCap(Gdiplus::LineCapRound);
    mPen.SetEndCap(Gdiplus::LineCapRound);
    mPen.SetDashCap(Gdiplus::DashCapRound);
}

ZWinGDIPlusCanvasImp::~ZWinGDIPlusCanvasImp() = default;

// The new surface is not kept here, so it belongs to the caller.
ZCanvasImp* ZWinGDIPlusCanvasImp::CreateOffscreenImp(const ZRect& inRect) {
    return new ZWinGDIPlusOffscreenCanvasImp(this, inRect);
}

// The reset makes the new rect replace the previous clip shape; successive calls do not intersect.
void ZWinGDIPlusCanvasImp::SetClipRect(const ZRect& inRect) {
    mClipPath.Reset();
    mClipPath.AddRectangle(ToRect(inRect));
}

void ZWinGDIPlusCanvasImp::SetClipEllipse(const ZRect& inRect) {
    mClipPath.Reset();
    // The box starts one pixel further up and left and is one larger, so its right and bottom
    // edges stay put: left 10 and width 20 become 9 and 21, still ending at 30.
    mClipPath.AddEllipse(inRect.left - 1, inRect.top - 1, ZClampToInt(inRect.Width() + 1),
                         ZClampToInt(inRect.Height() + 1));
}

void ZWinGDIPlusCanvasImp::ResetClip() {
    mClipPath.Reset();
}

void ZWinGDIPlusCanvasImp::ClearRect(const ZRect& inRect) {
    ZWinClipGuard guard(this);
    if (!guard.Graphics()) return;
    // Clear fills the whole clip area, so the clip is first narrowed to the rect. It overwrites
    // pixels with transparent black where a fill with that colour would blend and change nothing.
    guard.Graphics()->SetClip(ToRect(inRect), Gdiplus::CombineModeIntersect);
    guard.Graphics()->Clear(Gdiplus::Color(0));
}

// Pen and brush change together, so outlines, fills and text share one colour and alpha.
void ZWinGDIPlusCanvasImp::SetColor(const ZColor& inColor, ZAlpha inAlpha) {
    mPen.SetColor(Argb(inColor, inAlpha));
    mBrush.SetColor(Argb(inColor, inAlpha));
}

void ZWinGDIPlusCanvasImp::SetLineWidth(int32_t inWidth) {
    mPen.SetWidth(Gdiplus::REAL(inWidth));
}

void ZWinGDIPlusCanvasImp::SetLineStyle(int32_t inStyle) {
    // Only style 1 gives dashes; any other value gives a solid line.
    mPen.SetDashStyle(inStyle == 1 ? Gdiplus::DashStyleDash : Gdiplus::DashStyleSolid);
}

void ZWinGDIPlusCanvasImp::MoveTo(const ZPoint& inPoint) {
    mCurrentPoint = inPoint;
}

void ZWinGDIPlusCanvasImp::LineTo(const ZPoint& inPoint) {
    {
        ZWinClipGuard guard(this);
        if (guard.Graphics())
            guard.Graphics()->DrawLine(&mPen, mCurrentPoint.x, mCurrentPoint.y, inPoint.x, inPoint.y);
    }
    // The point advances even when nothing could be drawn, so a chain of LineTo calls keeps its
    // shape.
    mCurrentPoint = inPoint;
}

void ZWinGDIPlusCanvasImp::FrameRect(const ZRect& inRect) {
    ZWinClipGuard guard(this);
    if (!guard.Graphics()) return;
    // GDI+ draws the far edges at x + width and y + height. One less keeps a one-pixel outline
    // inside the rect: left 10 and width 20 cover columns 10 to 29.
    guard.Graphics()->DrawRectangle(&mPen, inRect.left, inRect.top, ZClampToInt(inRect.Width() - 1),
                                    ZClampToInt(inRect.Height() - 1));
}

void ZWinGDIPlusCanvasImp::FillRect(const ZRect& inRect) {
    ZWinClipGuard guard(this);
    if (!guard.Graphics()) return;
    guard.Graphics()->FillRectangle(&mBrush, ToRect(inRect));
}

void ZWinGDIPlusCanvasImp::FramePolygon(const ZPoint* inPoints, int32_t inCount) {
    ZWinClipGuard guard(this);
    if (!guard.Graphics() || !inPoints || inCount < 1) return;
    // The buffer keeps its capacity between calls, which saves an allocation per polygon.
    // FillPolygon overwrites the same buffer, so its contents hold for one call only.
    mPointBuffer.resize(size_t(inCount));
    for (int32_t i = 0; i < inCount; ++i) mPointBuffer[size_t(i)] = Gdiplus::Point(inPoints[i].x, inPoints[i].y);
    guard.Graphics()->DrawPolygon(&mPen, mPointBuffer.data(), inCount);
}

void ZWinGDIPlusCanvasImp::FillPolygon(const ZPoint* inPoints, int32_t inCount) {
    ZWinClipGuard guard(this);
    if (!guard.Graphics() || !inPoints || inCount < 1) return;
    mPointBuffer.resize(size_t(inCount));
    for (int32_t i = 0; i < inCount; ++i) mPointBuffer[size_t(i)] = Gdiplus::Point(inPoints[i].x, inPoints[i].y);
    // Alternate mode leaves areas enclosed an even number of times unfilled, so a self-crossing
    // outline gets holes.
    guard.Graphics()->FillPolygon(&mBrush, mPointBuffer.data(), inCount, Gdiplus::FillModeAlternate);
}

// Only stores the description; GetTextWidth and DrawText build the GDI+ font from it on each call.
// A null name stores an empty family, not the previous one.
void ZWinGDIPlusCanvasImp::SetFont(const char* inName, int32_t inSize, int32_t inStyle) {
    std::wstring name;
    ZWinWideFromUtf8(inName, name);
    const size_t units = std::min(name.size(), size_t(kZWinFontNameUnits));
    std::memcpy(mFontFamily, name.data(), units * sizeof(wchar_t));
    mFontFamily[units] = 0;
    mFontSize = float(inSize);
    // The remaining bits go to GDI+ unchanged as its font style, so the kZStyle values must match
    // the GDI+ ones.
    mFontStyle = inStyle & (kZStyleBold | kZStyleItalic | kZStyleUnderline);
}

void ZWinGDIPlusCanvasImp::SetFontByIndex(int32_t inIndex, int32_t inStyle) {
    SetFont(kZIndexFontFamily, ZIndexFontPixels(inIndex), inStyle);
}

int32_t ZWinGDIPlusCanvasImp::GetFontSize() {
    return ZTruncToInt(mFontSize);
}

int32_t ZWinGDIPlusCanvasImp::GetTextWidth(const char* inText) {
    Gdiplus::Graphics* graphics = GetGraphics();
    if (!graphics) {
        WMQ_ASSERT("theGraphics != 0L", kWinCanvasSource, __LINE__);
        return 0;
    }
    std::wstring text;
    ZWinWideFromUtf8(inText, text);
    if (text.empty()) return 0;
    Gdiplus::Font font(mFontFamily, mFontSize, mFontStyle, mFontUnit);
    Gdiplus::StringFormat format;
    Gdiplus::RectF bounds;
    // The empty layout rect sets no limit, so the text is measured without wrapping.
    if (graphics->MeasureString(text.c_str(), INT(text.size()), &font, Gdiplus::RectF(0, 0, 0, 0), &format,
                                &bounds) != Gdiplus::Ok)
        return 0;
    // Rounds up so that a caller reserving this width has room for the text: 41.2 becomes 42.
    return ZTruncToInt(std::ceil(double(bounds.Width)));
}

// Measures the text, scales the font's metrics to pixels, lets ZWinComputeTextLayout place the box
// and draws there with the brush. The guard puts back the clip that is replaced here.
void ZWinGDIPlusCanvasImp::DrawText(const char* inText, const ZRect& inRect, int32_t inFlags) {
    ZWinClipGuard guard(this);
    Gdiplus::Graphics* graphics = guard.Graphics();
    if (!graphics) return;
    graphics->SetClip(ToRect(inRect), Gdiplus::CombineModeReplace);  // the clip shape does not apply to text
    std::wstring text;
    ZWinWideFromUtf8(inText, text);
    Gdiplus::Font font(mFontFamily, mFontSize, mFontStyle, mFontUnit);
    Gdiplus::StringFormat format;
    Gdiplus::RectF bounds(0, 0, 0, 0);
    if (text.empty() || graphics->MeasureString(text.c_str(), INT(text.size()), &font, Gdiplus::RectF(0, 0, 0, 0),
                                                &format, &bounds) != Gdiplus::Ok)
        bounds = Gdiplus::RectF(0, 0, 0, 0);
    // Rounded up as in GetTextWidth, so both work with the same width.
    const float width = std::ceil(bounds.Width);
    const float size = mFontSize;
    float ascent = 0, descent = 0;
    Gdiplus::FontFamily family;
    if (font.GetFamily(&family) == Gdiplus::Ok) {
        const float em = float(family.GetEmHeight(mFontStyle));
        // Metrics are in design units and need dividing by the em height; if that is not positive,
        // ascent and descent stay 0. A cell ascent of 1854 with em 2048 at size 12 gives about
        // 10.86, plus 0.5 is 11.36.
        if (em > 0) {
            ascent = float(family.GetCellAscent(mFontStyle)) * size / em + 0.5f;
            descent = float(family.GetCellDescent(mFontStyle)) * size / em + 0.5f;
        }
    }
    const ZWinTextLayout layout =
        ZWinComputeTextLayout(inRect, inFlags, width, bounds.Height, size, ascent, descent);
    // The box is only as wide as the text, so x has already placed it; the alignment mainly
    // matters between the lines of multi-line text.
    format.SetAlignment(layout.alignment);
    graphics->DrawString(text.c_str(), INT(text.size()), &font,
                         Gdiplus::RectF(layout.x, layout.y, layout.width, layout.height), &format, &mBrush);
}

Gdiplus::Image* ZWinGDIPlusCanvasImp::SourceImage(ZCanvasImp* inSrc) {
    if (!inSrc) {
        WMQ_ASSERT("inSrcCanvasImp != 0L", kWinCanvasSource, __LINE__);
        return nullptr;
    }
    // An implementation of another back end fails the cast and is reported like a canvas without
    // an image.
    auto* source = dynamic_cast<ZWinGDIPlusCanvasImp*>(inSrc);
    Gdiplus::Image* srcImage = source ? source->GetImage() : nullptr;
    if (!srcImage) WMQ_ASSERT("srcImage != 0L", kWinCanvasSource, __LINE__);
    return srcImage;
}

Gdiplus::Image* ZWinGDIPlusCanvasImp::BitmapImage(ZBitmapImp* inBitmap) {
    if (!inBitmap) {
        WMQ_ASSERT("inBitmapImp != 0L", kWinCanvasSource, __LINE__);
        return nullptr;
    }
    auto* bitmap = dynamic_cast<ZWinGDIPlusBitmapImp*>(inBitmap);
    // A foreign or imageless bitmap gives null without an assertion, and DrawImage then skips it
    // quietly.
    return bitmap ? bitmap->GetImage() : nullptr;
}

void ZWinGDIPlusCanvasImp::DrawImage(Gdiplus::Image* inImage, const ZRect& inRect, const Gdiplus::Rect& inSrc,
                                     const Gdiplus::ImageAttributes* inAttributes, bool inNearest) {
    // Tested before the guard, so a missing source neither touches the clip nor asserts about the
    // graphics.
    if (!inImage) return;
    ZWinClipGuard guard(this);
    Gdiplus::Graphics* dstGraphics = guard.Graphics();
    if (!dstGraphics) return;
    if (inNearest) {
        dstGraphics->SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
        // The half-pixel offset samples at pixel centres; without it, enlarged images appear
        // shifted by half a source pixel.
        dstGraphics->SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    }
    // UnitPixel makes the source rect count image pixels, whatever resolution the image carries.
    dstGraphics->DrawImage(inImage, ToRect(inRect), inSrc.X, inSrc.Y, inSrc.Width, inSrc.Height, Gdiplus::UnitPixel,
                           inAttributes);
}

namespace {

Gdiplus::Rect SourceAt(const ZPoint& inPoint, const ZRect& inRect) {
    // Taking the size from the destination gives a 1:1 copy: a 40 x 20 target with source point
    // (5, 0) reads columns 5 to 44.
    return Gdiplus::Rect(inPoint.x, inPoint.y, ZClampToInt(inRect.Width()), ZClampToInt(inRect.Height()));
}

// Leaves out opaque source pixels of exactly the key colour.
struct KeyAttributes {
    explicit KeyAttributes(const ZColor& inKey) {
        const Gdiplus::Color key = Argb(inKey, 255);
        // The key is an inclusive colour range; equal ends narrow it to a single colour.
        attributes.SetColorKey(key, key);
    }
    Gdiplus::ImageAttributes attributes;
};

// Multiplies the source alpha by alpha / 255.
struct AlphaAttributes {
    explicit AlphaAttributes(ZAlpha inAlpha) {
        Gdiplus::ColorMatrix matrix = {};
        // The identity diagonal keeps each channel as it is; only the alpha entry is then
        // replaced, so 128 scales alpha by about 0.502.
        for (int i = 0; i < 5; ++i) matrix.m[i][i] = 1.0f;
        matrix.m[3][3] = float(inAlpha) / 255.0f;
        attributes.SetColorMatrix(&matrix);
    }
    Gdiplus::ImageAttributes attributes;
};

}  // namespace

void ZWinGDIPlusCanvasImp::CopyCanvas(ZCanvasImp* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint) {
    DrawImage(SourceImage(inSrc), inRect, SourceAt(inSrcPoint, inRect), nullptr, false);
}

void ZWinGDIPlusCanvasImp::CopyCanvasTransparent(ZCanvasImp* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint,
                                                 const ZColor& inKey) {
    KeyAttributes key(inKey);
    DrawImage(SourceImage(inSrc), inRect, SourceAt(inSrcPoint, inRect), &key.attributes, false);
}

void ZWinGDIPlusCanvasImp::CopyCanvasAlpha(ZCanvasImp* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint,
                                           ZAlpha inAlpha) {
    AlphaAttributes alpha(inAlpha);
    DrawImage(SourceImage(inSrc), inRect, SourceAt(inSrcPoint, inRect), &alpha.attributes, false);
}

void ZWinGDIPlusCanvasImp::CopyCanvasStretched(ZCanvasImp* inSrc, const ZRect& inRect, const ZRect& inSrcRect) {
    // Sets no scaling mode, so the result follows the graphics' current one, which stretched
    // bitmap draws change.
    DrawImage(SourceImage(inSrc), inRect, ToRect(inSrcRect), nullptr, false);
}

void ZWinGDIPlusCanvasImp::DrawBitmap(ZBitmapImp* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint) {
    DrawImage(BitmapImage(inBitmap), inRect, SourceAt(inSrcPoint, inRect), nullptr, false);
}

void ZWinGDIPlusCanvasImp::DrawBitmapTransparent(ZBitmapImp* inBitmap, const ZRect& inRect,
                                                 const ZPoint& inSrcPoint, const ZColor& inKey) {
    KeyAttributes key(inKey);
    DrawImage(BitmapImage(inBitmap), inRect, SourceAt(inSrcPoint, inRect), &key.attributes, false);
}

void ZWinGDIPlusCanvasImp::DrawBitmapAlpha(ZBitmapImp* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint,
                                           ZAlpha inAlpha) {
    AlphaAttributes alpha(inAlpha);
    DrawImage(BitmapImage(inBitmap), inRect, SourceAt(inSrcPoint, inRect), &alpha.attributes, false);
}

void ZWinGDIPlusCanvasImp::DrawBitmapStretched(ZBitmapImp* inBitmap, const ZRect& inRect, const ZRect& inSrcRect) {
    DrawImage(BitmapImage(inBitmap), inRect, ToRect(inSrcRect), nullptr, true);
}

void ZWinGDIPlusCanvasImp::DrawBitmapStretchedTransparent(ZBitmapImp* inBitmap, const ZRect& inRect,
                                                          const ZRect& inSrcRect, const ZColor& inKey) {
    KeyAttributes key(inKey);
    // Nearest neighbour takes whole source pixels, so scaling does not mix the key colour into the
    // edges of the visible parts.
    DrawImage(BitmapImage(inBitmap), inRect, ToRect(inSrcRect), &key.attributes, true);
}
