// Draw-info mix-ins: small descriptions of one visual element (background, film strip,
// glyph font, ASCII glyph font, system-font text, knob, line, two-bitmap bar) that a control
// combines with ZControl and draws into a rect of a ZCanvas.
//
// Every mix-in holds two records of one type, enabled first, then disabled: a control's
// enabled drawing uses the first, its disabled drawing the second. Each record starts with
// a kind; kind 0 draws nothing, and a kind that needs a bitmap draws nothing without one.
// Bitmaps are not owned (the editor owns them). Records start zeroed. UI thread only.
#pragma once

#include <cstdint>

#include "gui/zguitypes.h"

class ZBitmap;
class ZCanvas;

inline constexpr int32_t kZDrawTextSize = 256;  // 255 bytes and a terminating zero

// Alignment of the bitmap fonts: 1 left, 2 centre, otherwise right; 8 top, 0x10 middle,
// otherwise bottom. Flags of DrawPile: 1 horizontal (else vertical), 8 the second bitmap at
// the end (else at the start).
enum : int32_t { kZPileHorizontal = 0x01, kZPileAtEnd = 0x08 };

struct ZBackInfo {
    int32_t kind = 0;  // 0 none, 1 bitmap, 2 colour, 3 colour with alpha
    ZBitmap* bitmap = nullptr;
    ZPoint offset;
    ZColor color;
    int32_t alpha = 0;  // low 8 bits used
};

struct ZAnimInfo {
    int32_t kind = 0;  // 0 none, 1 film strip at the canvas scale, 2 stretched into the rect
    ZBitmap* bitmap = nullptr;
    int32_t frameCount = 0;
    int32_t frameWidth = 0;   // 0 = the rect's width
    int32_t frameHeight = 0;  // 0 = the rect's height
    ZPoint offset;
};

struct ZFontStyle {
    int32_t kind = 0;  // 0 none, 1 glyph font
    ZBitmap* bitmap = nullptr;
    char glyphs[kZDrawTextSize] = {};  // the characters in the order of their glyphs
    int32_t glyphWidth = 0;
    int32_t glyphHeight = 0;
    int32_t flags = 0;
    ZPoint offset;
};

struct ZAsciiFontInfo {
    int32_t kind = 0;  // 0 none, 1 glyph font: 16 glyphs per column, one column per 16 codes
    ZBitmap* bitmap = nullptr;
    int32_t glyphWidth = 0;
    int32_t glyphHeight = 0;
    int32_t flags = 0;
    ZPoint offset;
};

struct ZFontInfo {
    int32_t kind = 0;  // 0 none, 1 system font by index, 2 system font by name
    ZColor color;
    int32_t flags = 0;  // the canvas's text alignment flags
    int32_t fontIndex = 0;
    char name[kZDrawTextSize] = {};
    int32_t size = 0;   // pixels
    int32_t style = 0;  // kZStyle* bits
};

struct ZKnobInfo {
    int32_t kind = 0;  // 0 none, 1 bitmap
    ZBitmap* bitmap = nullptr;
    ZPoint offset;
};

struct ZLineInfo {
    int32_t kind = 0;  // 0 none, 1 line
    ZColor color;
    int32_t width = 0;
    int32_t style = 0;  // 1 dashed, else solid
};

struct ZPileInfo {
    int32_t kind = 0;  // 0 none, 1 two bitmaps
    ZBitmap* first = nullptr;
    ZPoint firstPoint;
    ZBitmap* second = nullptr;
    ZPoint secondPoint;
};

// Fill a record of one kind without a mix-in, for the Set...Info operations. Each takes the
// arguments of the setter of the same kind and the record to fill; the other fields are
// left as they were.
void FillBackBitmapInfo(ZBitmap* inBitmap, const ZPoint& inOffset, ZBackInfo& outInfo);
void FillBackColorInfo(const ZColor& inColor, ZBackInfo& outInfo);
void FillBackColorAlphaInfo(const ZColor& inColor, int32_t inAlpha, ZBackInfo& outInfo);
// The frame width is left as it was.
void FillFilmStripInfo(ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameHeight, const ZPoint& inOffset,
                       ZAnimInfo& outInfo);
void FillStretchedFilmStripInfo(ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameWidth, int32_t inFrameHeight,
                                const ZPoint& inOffset, ZAnimInfo& outInfo);
void FillGlyphFontStyle(ZBitmap* inBitmap, const char* inGlyphs, int32_t inGlyphWidth, int32_t inGlyphHeight,
                        int32_t inFlags, const ZPoint& inOffset, ZFontStyle& outStyle);
void FillAsciiFontInfo(ZBitmap* inBitmap, int32_t inGlyphWidth, int32_t inGlyphHeight, int32_t inFlags,
                       const ZPoint& inOffset, ZAsciiFontInfo& outInfo);
void FillTextFontInfo(const ZColor& inColor, int32_t inFlags, int32_t inFontIndex, int32_t inStyle,
                      ZFontInfo& outInfo);
void FillTextFontByNameInfo(const ZColor& inColor, int32_t inFlags, const char* inName, int32_t inSize,
                            int32_t inStyle, ZFontInfo& outInfo);
void FillKnobBitmapInfo(ZBitmap* inBitmap, const ZPoint& inOffset, ZKnobInfo& outInfo);
void FillLineInfo(const ZColor& inColor, int32_t inWidth, int32_t inStyle, ZLineInfo& outInfo);
void FillPileInfo(ZBitmap* inFirst, const ZPoint& inFirstPoint, ZBitmap* inSecond, const ZPoint& inSecondPoint,
                  ZPileInfo& outInfo);

class ZDrawBack {
public:
    virtual ~ZDrawBack() = default;
    virtual void SetBackBitmap(ZBitmap* inBitmap, const ZPoint& inOffset);
    virtual void SetDisabledBackBitmap(ZBitmap* inBitmap, const ZPoint& inOffset);
    virtual void SetBackColor(const ZColor& inColor);
    virtual void SetDisabledBackColor(const ZColor& inColor);
    virtual void SetBackColorAlpha(const ZColor& inColor, int32_t inAlpha);
    virtual void SetDisabledBackColorAlpha(const ZColor& inColor, int32_t inAlpha);
    virtual void SetBackInfo(const ZBackInfo& inInfo) { mBack[0] = inInfo; }
    virtual void SetDisabledBackInfo(const ZBackInfo& inInfo) { mBack[1] = inInfo; }
    virtual ZBackInfo GetBackInfo() { return mBack[0]; }
    virtual ZBackInfo GetDisabledBackInfo() { return mBack[1]; }
    virtual void UseNoBack() { mBack[0].kind = 0; }
    virtual void UseBackBitmap() { mBack[0].kind = 1; }
    virtual void UseBackColor() { mBack[0].kind = 2; }
    virtual void UseBackColorAlpha() { mBack[0].kind = 3; }
    virtual void UseNoDisabledBack() { mBack[1].kind = 0; }
    virtual void UseDisabledBackBitmap() { mBack[1].kind = 1; }
    virtual void UseDisabledBackColor() { mBack[1].kind = 2; }
    virtual void UseDisabledBackColorAlpha() { mBack[1].kind = 3; }
    virtual void DrawBack(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inRect);
    virtual void DrawDisabledBack(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inRect);

protected:
    ZBackInfo mBack[2];
};

class ZDrawAnim {
public:
    virtual ~ZDrawAnim() = default;
    virtual void SetFilmStrip(ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameHeight, const ZPoint& inOffset);
    virtual void SetDisabledFilmStrip(ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameHeight,
                                      const ZPoint& inOffset);
    virtual void SetStretchedFilmStrip(ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameWidth,
                                       int32_t inFrameHeight, const ZPoint& inOffset);
    virtual void SetDisabledStretchedFilmStrip(ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameWidth,
                                               int32_t inFrameHeight, const ZPoint& inOffset);
    virtual void SetAnimInfo(const ZAnimInfo& inInfo) { mAnim[0] = inInfo; }
    virtual void SetDisabledAnimInfo(const ZAnimInfo& inInfo) { mAnim[1] = inInfo; }
    virtual ZAnimInfo GetAnimInfo() { return mAnim[0]; }
    virtual ZAnimInfo GetDisabledAnimInfo() { return mAnim[1]; }
    virtual void UseNoAnim() { mAnim[0].kind = 0; }
    virtual void UseFilmStrip() { mAnim[0].kind = 1; }
    virtual void UseStretchedFilmStrip() { mAnim[0].kind = 2; }
    virtual void UseNoDisabledAnim() { mAnim[1].kind = 0; }
    virtual void UseDisabledFilmStrip() { mAnim[1].kind = 1; }
    virtual void UseDisabledStretchedFilmStrip() { mAnim[1].kind = 2; }
    // Frames below 0 draw frame 0, frames past the last draw the last; a strip with fewer
    // than one frame draws nothing.
    virtual void DrawAnim(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inRect, int32_t inFrame);
    virtual void DrawDisabledAnim(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inRect, int32_t inFrame);

protected:
    ZAnimInfo mAnim[2];
};

// The background, then frame inFrame of the film strip over it, both in inRect: the enabled
// look, or the disabled one.
void DrawBackAndFrame(ZDrawBack& inBack, ZDrawAnim& inAnim, ZCanvas* inCanvas, uint32_t inTime, const ZRect& inRect,
                      int32_t inFrame, bool inEnabled);

class ZDrawFont {
public:
    virtual ~ZDrawFont() = default;
    // The characters are copied up to 255 bytes and terminated.
    virtual void SetGlyphFont(ZBitmap* inBitmap, const char* inGlyphs, int32_t inGlyphWidth, int32_t inGlyphHeight,
                              int32_t inFlags, const ZPoint& inOffset);
    virtual void SetDisabledGlyphFont(ZBitmap* inBitmap, const char* inGlyphs, int32_t inGlyphWidth,
                                      int32_t inGlyphHeight, int32_t inFlags, const ZPoint& inOffset);
    virtual void SetFontStyle(const ZFontStyle& inStyle) { mFont[0] = inStyle; }
    virtual void SetDisabledFontStyle(const ZFontStyle& inStyle) { mFont[1] = inStyle; }
    virtual ZFontStyle GetFontStyle() { return mFont[0]; }
    virtual ZFontStyle GetDisabledFontStyle() { return mFont[1]; }
    virtual void UseNoFont() { mFont[0].kind = 0; }
    virtual void UseGlyphFont() { mFont[0].kind = 1; }
    virtual void UseNoDisabledFont() { mFont[1].kind = 0; }
    virtual void UseDisabledGlyphFont() { mFont[1].kind = 1; }
    // A byte that is not among the glyph characters draws glyph 0.
    virtual void DrawGlyphText(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inRect, const char* inText);
    virtual void DrawDisabledGlyphText(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inRect, const char* inText);

protected:
    ZFontStyle mFont[2];
};

class ZDrawAsciiFont {
public:
    virtual ~ZDrawAsciiFont() = default;
    virtual void SetAsciiFont(ZBitmap* inBitmap, int32_t inGlyphWidth, int32_t inGlyphHeight, int32_t inFlags,
                              const ZPoint& inOffset);
    virtual void SetDisabledAsciiFont(ZBitmap* inBitmap, int32_t inGlyphWidth, int32_t inGlyphHeight,
                                      int32_t inFlags, const ZPoint& inOffset);
    virtual void SetAsciiFontInfo(const ZAsciiFontInfo& inInfo) { mAscii[0] = inInfo; }
    virtual void SetDisabledAsciiFontInfo(const ZAsciiFontInfo& inInfo) { mAscii[1] = inInfo; }
    virtual ZAsciiFontInfo GetAsciiFontInfo() { return mAscii[0]; }
    virtual ZAsciiFontInfo GetDisabledAsciiFontInfo() { return mAscii[1]; }
    virtual void UseNoAsciiFont() { mAscii[0].kind = 0; }
    virtual void UseAsciiFont() { mAscii[0].kind = 1; }
    virtual void UseNoDisabledAsciiFont() { mAscii[1].kind = 0; }
    virtual void UseDisabledAsciiFont() { mAscii[1].kind = 1; }
    virtual void DrawAsciiText(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inRect, const char* inText);
    virtual void DrawDisabledAsciiText(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inRect, const char* inText);

protected:
    ZAsciiFontInfo mAscii[2];
};

class ZDrawText {
public:
    virtual ~ZDrawText() = default;
    virtual void SetTextFont(const ZColor& inColor, int32_t inFlags, int32_t inFontIndex, int32_t inStyle);
    virtual void SetDisabledTextFont(const ZColor& inColor, int32_t inFlags, int32_t inFontIndex, int32_t inStyle);
    // The name is copied up to 255 bytes and terminated.
    virtual void SetTextFontByName(const ZColor& inColor, int32_t inFlags, const char* inName, int32_t inSize,
                                   int32_t inStyle);
    virtual void SetDisabledTextFontByName(const ZColor& inColor, int32_t inFlags, const char* inName, int32_t inSize,
                                           int32_t inStyle);
    virtual void SetFontInfo(const ZFontInfo& inInfo) { mText[0] = inInfo; }
    virtual void SetDisabledFontInfo(const ZFontInfo& inInfo) { mText[1] = inInfo; }
    virtual ZFontInfo GetFontInfo() { return mText[0]; }
    virtual ZFontInfo GetDisabledFontInfo() { return mText[1]; }
    virtual void UseNoText() { mText[0].kind = 0; }
    virtual void UseTextFont() { mText[0].kind = 1; }
    virtual void UseTextFontByName() { mText[0].kind = 2; }
    virtual void UseNoDisabledText() { mText[1].kind = 0; }
    virtual void UseDisabledTextFont() { mText[1].kind = 1; }
    virtual void UseDisabledTextFontByName() { mText[1].kind = 2; }
    virtual void DrawText(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inRect, const char* inText);
    virtual void DrawDisabledText(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inRect, const char* inText);

protected:
    ZFontInfo mText[2];
};

class ZDrawKnob {
public:
    virtual ~ZDrawKnob() = default;
    virtual void SetKnobBitmap(ZBitmap* inBitmap, const ZPoint& inOffset);
    virtual void SetDisabledKnobBitmap(ZBitmap* inBitmap, const ZPoint& inOffset);
    virtual void SetKnobInfo(const ZKnobInfo& inInfo) { mKnob[0] = inInfo; }
    virtual void SetDisabledKnobInfo(const ZKnobInfo& inInfo) { mKnob[1] = inInfo; }
    virtual ZKnobInfo GetKnobInfo() { return mKnob[0]; }
    virtual ZKnobInfo GetDisabledKnobInfo() { return mKnob[1]; }
    virtual void UseNoKnob() { mKnob[0].kind = 0; }
    virtual void UseKnobBitmap() { mKnob[0].kind = 1; }
    virtual void UseNoDisabledKnob() { mKnob[1].kind = 0; }
    virtual void UseDisabledKnobBitmap() { mKnob[1].kind = 1; }
    virtual void DrawKnob(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inRect);
    virtual void DrawDisabledKnob(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inRect);

protected:
    ZKnobInfo mKnob[2];
};

class ZDrawLine {
public:
    virtual ~ZDrawLine() = default;
    virtual void SetLine(const ZColor& inColor, int32_t inWidth, int32_t inStyle);
    virtual void SetDisabledLine(const ZColor& inColor, int32_t inWidth, int32_t inStyle);
    virtual void SetLineInfo(const ZLineInfo& inInfo) { mLine[0] = inInfo; }
    virtual void SetDisabledLineInfo(const ZLineInfo& inInfo) { mLine[1] = inInfo; }
    virtual ZLineInfo GetLineInfo() { return mLine[0]; }
    virtual ZLineInfo GetDisabledLineInfo() { return mLine[1]; }
    virtual void UseNoLine() { mLine[0].kind = 0; }
    virtual void UseLine() { mLine[0].kind = 1; }
    virtual void UseNoDisabledLine() { mLine[1].kind = 0; }
    virtual void UseDisabledLine() { mLine[1].kind = 1; }
    virtual void DrawLine(ZCanvas* inCanvas, uint32_t inTime, const ZPoint& inFrom, const ZPoint& inTo);
    virtual void DrawDisabledLine(ZCanvas* inCanvas, uint32_t inTime, const ZPoint& inFrom, const ZPoint& inTo);

protected:
    ZLineInfo mLine[2];
};

class ZDrawPile {
public:
    virtual ~ZDrawPile() = default;
    virtual void SetPile(ZBitmap* inFirst, const ZPoint& inFirstPoint, ZBitmap* inSecond,
                         const ZPoint& inSecondPoint);
    virtual void SetDisabledPile(ZBitmap* inFirst, const ZPoint& inFirstPoint, ZBitmap* inSecond,
                                 const ZPoint& inSecondPoint);
    virtual void SetPileInfo(const ZPileInfo& inInfo) { mPile[0] = inInfo; }
    virtual void SetDisabledPileInfo(const ZPileInfo& inInfo) { mPile[1] = inInfo; }
    virtual ZPileInfo GetPileInfo() { return mPile[0]; }
    virtual ZPileInfo GetDisabledPileInfo() { return mPile[1]; }
    virtual void UseNoPile() { mPile[0].kind = 0; }
    virtual void UsePile() { mPile[0].kind = 1; }
    virtual void UseNoDisabledPile() { mPile[1].kind = 0; }
    virtual void UseDisabledPile() { mPile[1].kind = 1; }
    // The second bitmap over the first along one axis: `amount` pixels of it (limited to
    // the rect's length; below 1 none), at the start or, with kZPileAtEnd, at the end.
    virtual void DrawPile(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inRect, int32_t inFlags,
                          int32_t inAmount);
    virtual void DrawDisabledPile(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inRect, int32_t inFlags,
                                  int32_t inAmount);

protected:
    ZPileInfo mPile[2];
};
