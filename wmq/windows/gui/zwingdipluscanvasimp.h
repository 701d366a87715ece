// The framework's drawing back end on GDI+: the drawing common to the window and the
// offscreen surfaces. Pen (rounded caps), brush, font and clip shape are state of the
// implementation; each drawing operation applies the clip shape for its own duration and
// puts the graphics' previous clip back (the clip guard). Text is clipped to its rect only.
//
// GDI+ must be running while implementations exist. GDI+ failures inside an operation are
// not reported: that drawing is missing. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/zcanvas.h"
#include "zwingdiplus.h"

class ZWinGDIPlusBitmapImp;

// Where DrawText puts its layout rect (x, y, W, H), from the text's measured width (whole
// pixels) and height, the font size S and the font's ascent A and descent D in pixels
// (cell metric * S / em height + 0.5, not rounded).
struct ZWinTextLayout {
    float x = 0, y = 0, width = 0, height = 0;
    Gdiplus::StringAlignment alignment = Gdiplus::StringAlignmentNear;
};
ZWinTextLayout ZWinComputeTextLayout(const ZRect& inRect, int32_t inFlags, float inWidth, float inHeight,
                                     float inSize, float inAscent, float inDescent);

inline constexpr int32_t kZWinFontNameUnits = 255;  // family name units, without the terminator

class ZWinGDIPlusCanvasImp : public ZCanvasImp {
public:
    ZWinGDIPlusCanvasImp();
    ~ZWinGDIPlusCanvasImp() override;
    ZWinGDIPlusCanvasImp(const ZWinGDIPlusCanvasImp&) = delete;
    ZWinGDIPlusCanvasImp& operator=(const ZWinGDIPlusCanvasImp&) = delete;

    ZCanvasImp* CreateOffscreenImp(const ZRect& inRect) override;
    // No state of its own to keep.
    void SaveState() override {}
    void RestoreState() override {}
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
    // A family name longer than 255 UTF-16 units is cut there.
    void SetFont(const char* inName, int32_t inSize, int32_t inStyle) override;
    // An index outside 0 to 4 is taken as the nearest of them.
    void SetFontByIndex(int32_t inIndex, int32_t inStyle) override;
    int32_t GetFontSize() override;
    int32_t GetTextWidth(const char* inText) override;
    void DrawText(const char* inText, const ZRect& inRect, int32_t inFlags) override;
    // Sources must be offscreen implementations of this back end.
    void CopyCanvas(ZCanvasImp* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint) override;
    void CopyCanvasTransparent(ZCanvasImp* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint,
                               const ZColor& inKey) override;
    void CopyCanvasAlpha(ZCanvasImp* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint, ZAlpha inAlpha) override;
    void CopyCanvasStretched(ZCanvasImp* inSrc, const ZRect& inRect, const ZRect& inSrcRect) override;
    // Bitmaps must be implementations of this back end; one without an image draws nothing.
    void DrawBitmap(ZBitmapImp* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint) override;
    void DrawBitmapTransparent(ZBitmapImp* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint,
                               const ZColor& inKey) override;
    void DrawBitmapAlpha(ZBitmapImp* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint,
                         ZAlpha inAlpha) override;
    // Nearest neighbour with half-pixel offset; the graphics keeps both settings.
    void DrawBitmapStretched(ZBitmapImp* inBitmap, const ZRect& inRect, const ZRect& inSrcRect) override;
    void DrawBitmapStretchedTransparent(ZBitmapImp* inBitmap, const ZRect& inRect, const ZRect& inSrcRect,
                                        const ZColor& inKey) override;

    // The graphics to draw on, and the bitmap behind the surface (none on the window).
    virtual Gdiplus::Graphics* GetGraphics() = 0;
    virtual Gdiplus::Bitmap* GetImage() = 0;

    // The drawing state, for inspection.
    Gdiplus::Pen& GetPen() { return mPen; }
    Gdiplus::SolidBrush& GetBrush() { return mBrush; }
    const wchar_t* GetFontFamily() const { return mFontFamily; }
    float GetFontSizeF() const { return mFontSize; }
    int32_t GetFontStyle() const { return mFontStyle; }

protected:
    // The source image of a canvas copy, with the assertions for a missing one.
    Gdiplus::Image* SourceImage(ZCanvasImp* inSrc);
    // The image of a bitmap draw; null (asserted only for a missing implementation) when
    // there is nothing to draw.
    Gdiplus::Image* BitmapImage(ZBitmapImp* inBitmap);
    // Draws (source x, y, w, h) of the image at the destination rect, 1:1 or scaled.
    void DrawImage(Gdiplus::Image* inImage, const ZRect& inRect, const Gdiplus::Rect& inSrc,
                   const Gdiplus::ImageAttributes* inAttributes, bool inNearest);

private:
    friend class ZWinClipGuard;

    std::vector<Gdiplus::Point> mPointBuffer;  // reused by the polygon calls
    ZPoint mCurrentPoint;
    Gdiplus::Pen mPen;
    Gdiplus::SolidBrush mBrush;
    wchar_t mFontFamily[kZWinFontNameUnits + 1] = L"Arial";
    float mFontSize = 12.0f;
    int32_t mFontStyle = 0;
    Gdiplus::Unit mFontUnit = Gdiplus::UnitPixel;
    Gdiplus::GraphicsPath mClipPath;  // no points: no clip of its own
};
