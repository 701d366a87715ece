// The headless drawing back end: rasters into straight RGBA memory and logs every call, for
// tests and for builds without a window system.
//
// Rules (device pixels; the clip limits every operation but text, which is limited to its
// own rect only):
// - Colours are drawn source over (ZBlendOver); each operation covers a pixel at most once.
// - FillRect fills left <= x < right, top <= y < bottom; FrameRect strokes the outline
//   through (left, top) and (right - 1, bottom - 1).
// - Lines of width 1 (or less) take one pixel per step along the longer axis, both ends
//   included; wider lines cover the pixels whose centres lie within width / 2 of the
//   segment, which gives round caps. Dashed lines (style 1) draw 3 widths and leave 1 width
//   out, from each line's start.
// - Polygons: outlines close the figure; fills take the pixels whose centres lie inside by
//   the even-odd rule.
// - The ellipse clip holds the pixels whose centres lie in the ellipse of the box
//   {left - 1, top - 1, right, bottom}.
// - ClearRect makes pixels transparent black. Copies and bitmap draws blend the source over
//   the destination; the key leaves out opaque source pixels of exactly that colour; the
//   alpha forms scale the source alpha by alpha / 255 (rounded); stretched forms sample the
//   nearest source pixel of each destination pixel's centre. Source pixels outside the
//   source draw nothing.
// - Text uses the kit's fixed headless metrics for size S: ascent 0.8 S, descent 0.2 S,
//   line height 1.2 S, every UTF-16 unit S / 2 wide. It is laid out like the GDI+ back end:
//   W = ceil(width), A = 0.8 S + 0.5, D = 0.2 S + 0.5, yTop = top - A - D + S,
//   yBottom = bottom - S, centred by default (x = (left + right - W) / 2,
//   y = (yTop + yBottom) / 2), flags 1/2/4 and 8/0x10/0x20 pick left/centre/right and
//   top/middle/bottom. Each character but a space is a glyph of the built-in bitmap fonts
//   (xh/art/bitmap_font.h; the replacement box for characters they lack) at its cell's
//   left edge, its baseline at y + 0.8 S: the 5 x 8 font at the largest whole scale k with
//   5 k <= S / 2, 7 k <= 0.8 S and k <= 0.2 S, else the 3 x 5 font at the largest k with
//   3 k <= S / 2 and 5 k <= 0.8 S, else (tiny sizes) a box S high, S / 2 wide less a 1-pixel
//   gap. The text's rows stay within [y, y + S).
// - SaveState and RestoreState keep nothing (as the GDI+ back end).
//
// Surfaces of more than kMaxPixels pixels are refused (reported once; 0 x 0). UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/zcanvas.h"
#include "gui/zheadlesspixels.h"

class ZHeadlessCanvasImp : public ZCanvasImp {
public:
    static constexpr int64_t kMaxPixels = int64_t(1) << 24;

    // A surface of width x height pixels, fully transparent; a size of 0 or below gives 0 x 0.
    ZHeadlessCanvasImp(int32_t inWidth, int32_t inHeight);

    int32_t GetWidth() const { return mPixels.width; }
    int32_t GetHeight() const { return mPixels.height; }
    // Transparent black outside the surface.
    ZRgba GetPixel(int32_t inX, int32_t inY) const { return mPixels.At(inX, inY); }
    const ZHeadlessPixels& GetPixels() const { return mPixels; }
    // Paints the whole surface without logging (test set-up).
    void Fill(ZRgba inColor);

    // One line per call, e.g. "FillRect 200 100 220 120"; shared with the offscreen
    // implementations made from this one.
    const std::vector<std::string>& GetLog() const { return *mLog; }
    void ClearLog() { mLog->clear(); }

    ZCanvasImp* CreateOffscreenImp(const ZRect& inRect) override;
    void SaveState() override;
    void RestoreState() override;
    void SetClipRect(const ZRect& inRect) override;
    void SetClipEllipse(const ZRect& inRect) override;
    void ResetClip() override;
    void ClearRect(const ZRect& inRect) override;
    void SetColor(const ZColor& inColor, ZAlpha inAlpha) override;
    void SetLineWidth(int32_t inWidth) override;
    void SetLineStyle(int32_t inStyle) override;
    void MoveTo(const ZPoint& inPoint) override;
    void LineTo(const ZPoint& inPoint) override;
    void FrameRect(const ZRect& inRect) override;
    void FillRect(const ZRect& inRect) override;
    void FramePolygon(const ZPoint* inPoints, int32_t inCount) override;
    void FillPolygon(const ZPoint* inPoints, int32_t inCount) override;
    void SetFont(const char* inName, int32_t inSize, int32_t inStyle) override;
    // An index outside 0 to 4 leaves the font as it is.
    void SetFontByIndex(int32_t inIndex, int32_t inStyle) override;
    int32_t GetFontSize() override;
    int32_t GetTextWidth(const char* inText) override;
    void DrawText(const char* inText, const ZRect& inRect, int32_t inFlags) override;
    void CopyCanvas(ZCanvasImp* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint) override;
    void CopyCanvasTransparent(ZCanvasImp* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint,
                               const ZColor& inKey) override;
    void CopyCanvasAlpha(ZCanvasImp* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint, ZAlpha inAlpha) override;
    void CopyCanvasStretched(ZCanvasImp* inSrc, const ZRect& inRect, const ZRect& inSrcRect) override;
    void DrawBitmap(ZBitmapImp* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint) override;
    void DrawBitmapTransparent(ZBitmapImp* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint,
                               const ZColor& inKey) override;
    void DrawBitmapAlpha(ZBitmapImp* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint,
                         ZAlpha inAlpha) override;
    void DrawBitmapStretched(ZBitmapImp* inBitmap, const ZRect& inRect, const ZRect& inSrcRect) override;
    void DrawBitmapStretchedTransparent(ZBitmapImp* inBitmap, const ZRect& inRect, const ZRect& inSrcRect,
                                        const ZColor& inKey) override;

    // Current settings, for tests.
    ZRgba GetColor() const { return mColor; }
    int32_t GetLineWidth() const { return mLineWidth; }
    int32_t GetLineStyle() const { return mLineStyle; }
    const std::string& GetFontName() const { return mFontName; }
    float GetFontSizeExact() const { return mFontSize; }
    int32_t GetFontStyle() const { return mFontStyle; }

private:
    enum class ClipKind { kNone, kRect, kEllipse };
    struct Blit {
        bool keyed = false;
        ZColor key;
        ZAlpha alpha = 255;
    };

    ZHeadlessCanvasImp(int32_t inWidth, int32_t inHeight, std::shared_ptr<std::vector<std::string>> inLog);
    void Log(std::string inLine);
    bool InClip(int64_t x, int64_t y) const;
    void Plot(int64_t x, int64_t y);
    // Collects the pixels of a stroke, then blends each once.
    void StrokeSegment(std::vector<int64_t>& ioCovered, ZPoint inFrom, ZPoint inTo) const;
    void StampPen(std::vector<int64_t>& ioCovered, int64_t inX, int64_t inY) const;
    void BlendCovered(std::vector<int64_t>& ioCovered);
    void StrokePolyline(const ZPoint* inPoints, int32_t inCount, bool inClosed);
    const ZHeadlessPixels* SourceOf(ZCanvasImp* inSrc);
    const ZHeadlessPixels* SourceOf(ZBitmapImp* inBitmap);
    void Copy(const ZHeadlessPixels* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint, const Blit& inBlit);
    void Stretch(const ZHeadlessPixels* inSrc, const ZRect& inRect, const ZRect& inSrcRect, const Blit& inBlit);
    void Put(int64_t x, int64_t y, ZRgba inSource, const Blit& inBlit);

    ZHeadlessPixels mPixels;
    std::shared_ptr<std::vector<std::string>> mLog;
    ZRgba mColor = {0, 0, 0, 255};
    int32_t mLineWidth = 1;
    int32_t mLineStyle = 0;
    ZPoint mCurrent;
    std::string mFontName = "Arial";
    float mFontSize = 12.0f;
    int32_t mFontStyle = 0;
    ClipKind mClipKind = ClipKind::kNone;
    ZRect mClip;
    bool mForeignSourceReported = false;
};
