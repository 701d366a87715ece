// The framework's drawing interface and its back end.
//
// Panes draw through a ZCanvas in local coordinates. The canvas adds its origin, applies its
// scale (the host's content scale) and passes device pixels to a ZCanvasImp:
//     device = trunc((local + origin) * scale), per axis, toward zero, limited to int32.
// It remembers whether anything was drawn (the modified flag) and carries a colour key that
// applies when it is the source of a copy. Bitmap draws and canvas copies use the back end's
// 1:1 operations when the device size equals the source size, its stretched ones otherwise.
//
// UI thread only; nothing here locks or blocks.
#pragma once

#include <cstdint>

#include "gui/zguitypes.h"

class ZBitmap;
class ZBitmapImp;

// The drawing back end (GDI+, Qt, headless memory). Coordinates are device pixels; the
// current clip limits every drawing operation. Every surface has alpha; colours are drawn
// over the destination (source over).
class ZCanvasImp {
public:
    virtual ~ZCanvasImp() = default;

    // A new surface of (right - left) x (bottom - top) pixels, fully transparent; the caller
    // owns it.
    virtual ZCanvasImp* CreateOffscreenImp(const ZRect& inRect) = 0;
    // Called around each pane's drawing, always in pairs.
    virtual void SaveState() = 0;
    virtual void RestoreState() = 0;
    virtual void SetClipRect(const ZRect& inRect) = 0;
    // The clip becomes the ellipse in the box {left - 1, top - 1, right, bottom}.
    virtual void SetClipEllipse(const ZRect& inRect) = 0;
    virtual void ResetClip() = 0;
    // Every pixel of the rect becomes fully transparent.
    virtual void ClearRect(const ZRect& inRect) = 0;
    // Colour of lines, outlines, fills and text.
    virtual void SetColor(const ZColor& inColor, ZAlpha inAlpha) = 0;
    virtual void SetLineWidth(int32_t inWidth) = 0;
    // 1 dashed, anything else solid.
    virtual void SetLineStyle(int32_t inStyle) = 0;
    virtual void MoveTo(const ZPoint& inPoint) = 0;
    // From the current point, rounded caps; the point becomes current.
    virtual void LineTo(const ZPoint& inPoint) = 0;
    // Outline through (left, top) and (right - 1, bottom - 1).
    virtual void FrameRect(const ZRect& inRect) = 0;
    // Fills left <= x < right, top <= y < bottom.
    virtual void FillRect(const ZRect& inRect) = 0;
    virtual void FramePolygon(const ZPoint* inPoints, int32_t inCount) = 0;
    // Even-odd rule.
    virtual void FillPolygon(const ZPoint* inPoints, int32_t inCount) = 0;
    // UTF-8 family name, size in pixels, style bits kZStyle*.
    virtual void SetFont(const char* inName, int32_t inSize, int32_t inStyle) = 0;
    // "Arial" at 18, 14, 12, 11 or 9 pixels for index 0 to 4.
    virtual void SetFontByIndex(int32_t inIndex, int32_t inStyle) = 0;
    virtual int32_t GetFontSize() = 0;
    // Rounded up to a whole pixel; 0 when the text cannot be measured.
    virtual int32_t GetTextWidth(const char* inText) = 0;
    virtual void DrawText(const char* inText, const ZRect& inRect, int32_t inFlags) = 0;
    // The source's pixels from the point, the rect's size, drawn over the rect with their alpha.
    virtual void CopyCanvas(ZCanvasImp* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint) = 0;
    // The same; opaque source pixels of exactly the key colour are left out.
    virtual void CopyCanvasTransparent(ZCanvasImp* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint,
                                       const ZColor& inKey) = 0;
    // The same with the source alpha multiplied by alpha / 255.
    virtual void CopyCanvasAlpha(ZCanvasImp* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint,
                                 ZAlpha inAlpha) = 0;
    // The source rect scaled to the rect.
    virtual void CopyCanvasStretched(ZCanvasImp* inSrc, const ZRect& inRect, const ZRect& inSrcRect) = 0;
    virtual void DrawBitmap(ZBitmapImp* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint) = 0;
    virtual void DrawBitmapTransparent(ZBitmapImp* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint,
                                       const ZColor& inKey) = 0;
    virtual void DrawBitmapAlpha(ZBitmapImp* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint,
                                 ZAlpha inAlpha) = 0;
    // Nearest-neighbour sampling.
    virtual void DrawBitmapStretched(ZBitmapImp* inBitmap, const ZRect& inRect, const ZRect& inSrcRect) = 0;
    virtual void DrawBitmapStretchedTransparent(ZBitmapImp* inBitmap, const ZRect& inRect, const ZRect& inSrcRect,
                                                const ZColor& inKey) = 0;
};

struct ZScale {
    float x = 1.0f;
    float y = 1.0f;
    constexpr bool operator==(const ZScale&) const = default;
};

class ZCanvas {
public:
    ZCanvas() = default;
    ZCanvas(const ZCanvas&) = delete;
    ZCanvas& operator=(const ZCanvas&) = delete;
    virtual ~ZCanvas() = default;

    virtual bool IsOffscreen() = 0;
    virtual ZCanvasImp* GetCanvasImp() = 0;
    // A new offscreen implementation of the device rect's size, owned by the caller; null
    // when this canvas has no implementation.
    virtual ZCanvasImp* CreateOffscreenImp(const ZRect& inDeviceRect) = 0;

    virtual void SetOrigin(const ZPoint& inOrigin) { mOrigin = inOrigin; }
    virtual ZPoint GetOrigin() { return mOrigin; }
    virtual ZPoint PointToLocal(const ZPoint& inPoint);
    virtual ZPoint PointToCanvas(const ZPoint& inPoint);
    virtual ZRect RectToLocal(const ZRect& inRect);
    virtual ZRect RectToCanvas(const ZRect& inRect);
    virtual void SetModified(bool inModified) { mModified = inModified; }
    virtual bool IsModified() { return mModified; }
    // Stores the colour and enables the key.
    virtual void SetColorKey(const ZColor& inColor);
    virtual ZColor GetColorKey() { return mColorKey; }
    virtual void SetColorKeyEnabled(bool inEnabled) { mColorKeyEnabled = inEnabled; }
    virtual bool IsColorKeyEnabled() { return mColorKeyEnabled; }

    // State, clip, colour and pen settings leave the modified flag alone.
    virtual void SaveState();
    virtual void RestoreState();
    virtual void SetClipRect(const ZRect& inRect);
    virtual void SetClipEllipse(const ZRect& inRect);
    virtual void ResetClip();
    // The rect is in device pixels and passed unconverted.
    virtual void ClearRect(const ZRect& inDeviceRect);
    virtual void SetColor(const ZColor& inColor, ZAlpha inAlpha);
    // Device pixels, not scaled.
    virtual void SetLineWidth(int32_t inWidth);
    virtual void SetLineStyle(int32_t inStyle);

    // Drawing operations set the modified flag.
    virtual void MoveTo(int32_t inX, int32_t inY);
    virtual void MoveTo(const ZPoint& inPoint);
    virtual void LineTo(int32_t inX, int32_t inY);
    virtual void LineTo(const ZPoint& inPoint);
    virtual void FrameRect(const ZRect& inRect);
    virtual void FillRect(const ZRect& inRect);
    virtual void FramePolygon(const ZPoint* inPoints, int32_t inCount);
    virtual void FillPolygon(const ZPoint* inPoints, int32_t inCount);
    // The size is scaled by the vertical scale; the font index's size is not.
    virtual void SetFont(const char* inName, int32_t inSize, int32_t inStyle);
    virtual void SetFontByIndex(int32_t inIndex, int32_t inStyle);
    // Device pixels; no mark.
    virtual int32_t GetFontSize();
    virtual int32_t GetTextWidth(const char* inText);
    virtual void DrawText(const char* inText, const ZRect& inRect, int32_t inFlags);

    // Copies from another canvas, whose own origin and scale convert the source coordinates.
    // An empty rect copies nothing and leaves the modified flag alone. When the device sizes
    // differ, CopyCanvasTransparent and CopyCanvasAlpha copy the destination's device size
    // 1:1 from the source's device top-left (the back end has no stretched form of them).
    virtual void CopyCanvas(ZCanvas* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint);
    virtual void CopyCanvasOpaque(ZCanvas* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint);
    virtual void CopyCanvasTransparent(ZCanvas* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint,
                                       const ZColor& inKey);
    virtual void CopyCanvasAlpha(ZCanvas* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint, ZAlpha inAlpha);
    virtual void CopyCanvasStretched(ZCanvas* inSrc, const ZRect& inRect, const ZRect& inSrcRect);

    // Bitmap sources are in the bitmap's own pixels, never scaled. The source rect of the
    // point forms is {point, point + the rect's local size}. An empty rect draws nothing and
    // leaves the modified flag alone. DrawBitmapAlpha at a scaled size draws 1:1.
    virtual void DrawBitmap(ZBitmap* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint);
    virtual void DrawBitmapOpaque(ZBitmap* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint);
    virtual void DrawBitmapTransparent(ZBitmap* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint,
                                       const ZColor& inKey);
    virtual void DrawBitmapAlpha(ZBitmap* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint, ZAlpha inAlpha);
    virtual void DrawBitmapStretched(ZBitmap* inBitmap, const ZRect& inRect, const ZRect& inSrcRect);

    virtual void SetScale(float inX, float inY) { mScale = {inX, inY}; }
    virtual ZScale GetScale() { return mScale; }

    // Local to device pixels.
    ZPoint PointToDevice(const ZPoint& inPoint) const;
    ZRect RectToDevice(const ZRect& inRect) const;

protected:
    // Called by a subclass whose implementation is missing from the start, after it has
    // reported that; later operations then draw nothing without a further report.
    void MarkImpReported() { mImpReported = true; }

private:
    enum class BitmapMode { kOpaque, kTransparent, kAlpha };
    enum class CopyMode { kOpaque, kTransparent, kAlpha };

    // The implementation, or null after one report of its absence for this canvas.
    ZCanvasImp* CheckedImp(const char* inExpression);
    void DrawBitmapWith(BitmapMode inMode, ZBitmap* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint,
                        const ZColor& inKey, ZAlpha inAlpha);
    void CopyWith(CopyMode inMode, ZCanvas* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint,
                  const ZColor& inKey, ZAlpha inAlpha);
    // The destination's and the source's implementations (each checked); false, drawing
    // nothing, when the source canvas (reported) or either implementation is missing.
    bool CopyImps(ZCanvas* inSrc, ZCanvasImp*& outDst, ZCanvasImp*& outSrc);
    bool BitmapImps(ZBitmap* inBitmap, ZCanvasImp*& outDst, ZBitmapImp*& outBitmap);
    // A drawing operation: runs inDraw on the implementation and marks the canvas modified.
    template <class Draw>
    void Mark(Draw inDraw);
    template <class Draw>
    void DrawPolygon(const ZPoint* inPoints, int32_t inCount, Draw inDraw);

    ZPoint mOrigin;
    bool mModified = false;
    ZColor mColorKey = kZMagenta;
    bool mColorKeyEnabled = false;
    ZScale mScale;
    bool mImpReported = false;
};

// Saves the canvas state for one scope: remembers the origin and calls SaveState; the
// destructor calls RestoreState and puts the origin back, whatever the pane did meanwhile.
class ZCanvasStateSt {
public:
    explicit ZCanvasStateSt(ZCanvas* inCanvas);
    ~ZCanvasStateSt();
    ZCanvasStateSt(const ZCanvasStateSt&) = delete;
    ZCanvasStateSt& operator=(const ZCanvasStateSt&) = delete;

private:
    ZCanvas* mCanvas;
    ZPoint mOrigin;
};
