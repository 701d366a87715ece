// The framework's drawing back end on Qt: a QPainter that stays active on a QPixmap of its
// own for the canvas's whole life. The onscreen kind is the editor's main surface, which the
// editor widget copies to the screen; the offscreen kind is a temporary surface that the
// framework asks for. Both start fully transparent.
//
// Coordinates are device pixels, rects {left, top, right, bottom} with right and bottom
// exclusive. Texts are 8-bit (Latin-1). Each pane's drawing starts from SaveState's defaults:
// no antialiasing, a 1-pixel opaque black pen with round caps and miter joins, a solid black
// brush and a 7-pixel "Quentra font 7 Mono" without antialiasing (requested by name; Qt
// substitutes a font when none of that name is installed).
//
// A size of 0 or less, or one above kMaxPixels, gives a surface of 0 x 0 that draws nothing.
// GUI thread only.
#pragma once

#include <cstdint>

#include <QPainter>
#include <QPixmap>
#include <QPoint>

#include "gui/zcanvas.h"

namespace Kestrafin::Module {

class ZFervCanvasImp : public ZCanvasImp {
public:
    static constexpr int64_t kMaxPixels = int64_t(1) << 24;

    // The painter ends before the pixmap goes.
    ~ZFervCanvasImp() override;
    ZFervCanvasImp(const ZFervCanvasImp&) = delete;
    ZFervCanvasImp& operator=(const ZFervCanvasImp&) = delete;

    // A new offscreen surface of the rect's size; the caller owns it.
    ZCanvasImp* CreateOffscreenImp(const ZRect& inRect) override;
    // Saves the painter's state and sets the defaults (see the top of the file).
    void SaveState() override;
    // A restore without a matching save is ignored.
    void RestoreState() override;
    // Replaces the clip; pixels left..right - 1 and top..bottom - 1 pass.
    void SetClipRect(const ZRect& inRect) override;
    // Replaces the clip by the ellipse in (left - 1, top - 1, width + 2, height + 2).
    void SetClipEllipse(const ZRect& inRect) override;
    void ResetClip() override;
    // The rect's pixels (within the clip) become fully transparent.
    void ClearRect(const ZRect& inRect) override;
    // Colour of the pen and of the brush.
    void SetColor(const ZColor& inColor, ZAlpha inAlpha) override;
    void SetLineWidth(int32_t inWidth) override;
    // Lines are always solid here.
    void SetLineStyle(int32_t /*inStyle*/) override {}
    void MoveTo(const ZPoint& inPoint) override;
    void LineTo(const ZPoint& inPoint) override;
    // The outline through (left, top) and (right - 1, bottom - 1).
    void FrameRect(const ZRect& inRect) override;
    // Solid brush over left <= x < right, top <= y < bottom, whatever the pen.
    void FillRect(const ZRect& inRect) override;
    // An open polyline through the points.
    void FramePolygon(const ZPoint* inPoints, int32_t inCount) override;
    // Outlined with the pen, filled with the brush by the odd-even rule.
    void FillPolygon(const ZPoint* inPoints, int32_t inCount) override;
    // Pixel size; style 1 bold, 2 italic (other style bits are not used).
    void SetFont(const char* inName, int32_t inSize, int32_t inStyle) override;
    // "Arial" at 18, 14, 12, 11 or 9 pixels for index 0 to 4; other indices take the nearest.
    void SetFontByIndex(int32_t inIndex, int32_t inStyle) override;
    // The current font's line height in pixels.
    int32_t GetFontSize() override;
    int32_t GetTextWidth(const char* inText) override;
    // Aligned in the rect by the flags: 1 left, 2 centre, 4 right, 8 top, 0x10 middle,
    // 0x20 bottom.
    void DrawText(const char* inText, const ZRect& inRect, int32_t inFlags) override;
    // Copies from another Qt canvas; the key colour and the alpha are not used, as the
    // surfaces carry their own alpha.
    void CopyCanvas(ZCanvasImp* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint) override;
    void CopyCanvasTransparent(ZCanvasImp* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint,
                               const ZColor& inKey) override;
    void CopyCanvasAlpha(ZCanvasImp* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint, ZAlpha inAlpha) override;
    void CopyCanvasStretched(ZCanvasImp* inSrc, const ZRect& inRect, const ZRect& inSrcRect) override;
    // Draws a Qt bitmap; the key colour and the alpha are not used either.
    void DrawBitmap(ZBitmapImp* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint) override;
    void DrawBitmapTransparent(ZBitmapImp* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint,
                               const ZColor& inKey) override;
    void DrawBitmapAlpha(ZBitmapImp* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint,
                         ZAlpha inAlpha) override;
    void DrawBitmapStretched(ZBitmapImp* inBitmap, const ZRect& inRect, const ZRect& inSrcRect) override;
    void DrawBitmapStretchedTransparent(ZBitmapImp* inBitmap, const ZRect& inRect, const ZRect& inSrcRect,
                                        const ZColor& inKey) override;

    // Render hints of the painter.
    virtual void SetAntialiasing(bool inOn);
    virtual void SetTextAntialiasing(bool inOn);
    virtual void SetSmoothPixmapTransform(bool inOn);
    // The count - 1 segments between consecutive points.
    virtual void DrawLines(const ZPoint* inPoints, int32_t inCount);
    // One pixel; the point becomes the current point.
    virtual void DrawPoint(const ZPoint& inPoint);

    const QPixmap& pixmap() const { return mPixmap; }
    // The painter; null for a surface of 0 x 0.
    QPainter* painter() { return mPainter.isActive() ? &mPainter : nullptr; }
    QPoint currentPoint() const { return mCurrent; }

protected:
    ZFervCanvasImp(int32_t inWidth, int32_t inHeight);

private:
    void CopyPixmap(const QPixmap& inSource, const ZRect& inRect, const ZPoint& inSrcPoint);
    void CopyPixmapStretched(const QPixmap& inSource, const ZRect& inRect, const ZRect& inSrcRect);

    QPixmap mPixmap;
    QPainter mPainter;
    QPoint mCurrent;
    int32_t mSavedStates = 0;
};

// A temporary surface of the framework.
class ZFervOffscreenCanvasImp : public ZFervCanvasImp {
public:
    ZFervOffscreenCanvasImp(int32_t inWidth, int32_t inHeight) : ZFervCanvasImp(inWidth, inHeight) {}
};

// The editor's main surface.
class ZFervOnscreenCanvasImp : public ZFervCanvasImp {
public:
    // Of the rect's size.
    explicit ZFervOnscreenCanvasImp(const ZRect& inRect);
};

}  // namespace Kestrafin::Module
