/*
 * Draws the parts of a control (background, animation frame, bitmap or system text, knob, line,
 * two-part pile) from small records that describe how each part looks. The Fill functions write a
 * record and set its kind; the Draw...Record functions read the kind and turn the record into
 * ZCanvas calls, drawing nothing for a kind they do not know. Each ZDraw class holds a pair of
 * records, index 0 for the enabled look and 1 for the disabled one, and its methods only choose
 * the index. A record should therefore be set before its draw method is called, and its bitmaps
 * must still exist at that time.
 */
#include "gui/zdrawinfo.h"

#include <algorithm>
#include <cstring>

#include "gui/zbitmap.h"
#include "gui/zcanvas.h"
#include "misc/zassert.h"

namespace {

constexpr const char* kDrawInfoSource = "wmq/common/gui/zdrawinfo";

// Clears the whole buffer and copies at most kZDrawTextSize - 1 bytes, so the result is always
// terminated; longer text is cut at that byte, and null gives an empty string. Taking the array by
// reference lets sizeof see the full buffer rather than a pointer.
void CopyText(char (&outText)[kZDrawTextSize], const char* inText) {
    std::memset(outText, 0, sizeof outText);
    if (inText) std::strncpy(outText, inText, kZDrawTextSize - 1);
}

// Unlike a canvas without an implementation, a null canvas is reported on every call.
bool CheckCanvas(ZCanvas* inCanvas) {
    if (inCanvas) return true;
    WMQ_ASSERT("inCanvas != 0L", kDrawInfoSource, __LINE__);
    return false;
}

// The distances are 64-bit, so the sums are too, and they are limited to int32 only at the end. A
// large frame or glyph index cannot wrap round to a wrong place in the bitmap.
ZPoint Offset(const ZPoint& inPoint, int64_t inDx, int64_t inDy) {
    return {ZClampToInt(inPoint.x + inDx), ZClampToInt(inPoint.y + inDy)};
}

// Top-left of a run of `inCount` glyphs of w x h in the rect under the bitmap fonts'
// alignment: 1 left, 2 centre, else right; 8 top, 0x10 middle, else bottom.
void PlaceGlyphs(const ZRect& inRect, int32_t inFlags, int64_t inCount, int32_t w, int32_t h, int64_t& outX,
                 int64_t& outY) {
    // Left is tested first and wins if the centre bit is set as well.
    if (inFlags & kZAlignLeft) {
        outX = inRect.left;
    } else {
        // The start for right alignment, which centring then averages with the left edge. For a
        // rect from 0 to 100 and three glyphs 10 wide, right alignment starts at 70 and centred at
        // 35. Text wider than the rect starts to the left of it.
        outX = int64_t(inRect.right) - int64_t(w) * inCount;
        if (inFlags & kZAlignCenter) outX = (outX + inRect.left) / 2;
    }
    // Top wins over middle. With top 10, bottom 30 and glyphs 8 high, y is 10 for top, 16 for
    // middle and 22 for bottom.
    if (inFlags & kZAlignTop)
        outY = inRect.top;
    else if (inFlags & kZAlignMiddle)
        outY = (int64_t(inRect.top) + inRect.bottom - h) / 2;
    else
        outY = int64_t(inRect.bottom) - h;
}

// Positions run in 64 bits along the text and are limited here, so a very long text cannot wrap
// back into view. A glyph wholly outside the int32 range shrinks to a rect without width or
// height.
ZRect GlyphRect(int64_t x, int64_t y, int32_t w, int32_t h) {
    return {ZClampToInt(x), ZClampToInt(y), ZClampToInt(x + w), ZClampToInt(y + h)};
}

void DrawBackRecord(const ZBackInfo& inInfo, ZCanvas* inCanvas, const ZRect& inRect) {
    if (!CheckCanvas(inCanvas)) return;
    switch (inInfo.kind) {
        case 1:
            // DrawBitmap is used rather than the opaque form, so the bitmap's own transparency
            // setting takes effect. The offset is the top-left of the area taken from the bitmap.
            if (inInfo.bitmap) inCanvas->DrawBitmap(inInfo.bitmap, inRect, inInfo.offset);
            break;
        case 2:
            // The colour stays set on the canvas afterwards, so whatever is drawn next must set
            // its own.
            inCanvas->SetColor(inInfo.color, 255);
            inCanvas->FillRect(inRect);
            break;
        case 3:
            // Only the low eight bits count: 255 is opaque, 300 acts as 44 and -1 as 255.
            inCanvas->SetColor(inInfo.color, static_cast<ZAlpha>(inInfo.alpha & 0xFF));
            inCanvas->FillRect(inRect);
            break;
        default: break;
    }
}

void DrawAnimRecord(const ZAnimInfo& inInfo, ZCanvas* inCanvas, const ZRect& inRect, int32_t inFrame) {
    if (!CheckCanvas(inCanvas)) return;
    if ((inInfo.kind != 1 && inInfo.kind != 2) || !inInfo.bitmap) return;
    // A strip without frames has nothing to show (and would give frame -1).
    if (inInfo.frameCount < 1) return;
    // Out-of-range frames are held at the ends of the strip: with 10 frames, -3 shows frame 0 and
    // 12 shows frame 9.
    const int64_t frame = std::min<int64_t>(std::max<int32_t>(inFrame, 0), inInfo.frameCount - 1);
    // A frame height of 0 means that a frame is as tall as the rect, in local units.
    const int64_t h = inInfo.frameHeight != 0 ? inInfo.frameHeight : inRect.Height();
    // Frames lie one below the other. With offset {0, 5} and height 20, frame 3 starts at y = 65.
    const ZPoint source = Offset(inInfo.offset, 0, frame * h);
    if (inInfo.kind == 1) {
        // Here the frame height is only the step between frames; the area shown has the rect's
        // size. A rect taller than a frame would also show the beginning of the next one.
        inCanvas->DrawBitmap(inInfo.bitmap, inRect, source);
        return;
    }
    // The stretched kind takes exactly one frame and fits it to the rect, so it needs a width as
    // well; 0 again means the rect's own.
    const int64_t w = inInfo.frameWidth != 0 ? inInfo.frameWidth : inRect.Width();
    const ZRect sourceRect = {source.x, source.y, ZClampToInt(source.x + w), ZClampToInt(source.y + h)};
    // The stretched draw ignores the bitmap's transparent colour, which the plain strip above
    // respects.
    inCanvas->DrawBitmapStretched(inInfo.bitmap, inRect, sourceRect);
}

void DrawGlyphRecord(const ZFontStyle& inInfo, ZCanvas* inCanvas, const ZRect& inRect, const char* inText) {
    if (!CheckCanvas(inCanvas)) return;
    if (inInfo.kind != 1 || !inInfo.bitmap || !inText) return;
    const int32_t w = inInfo.glyphWidth, h = inInfo.glyphHeight;
    // The text is handled byte by byte: a UTF-8 character of several bytes takes as many glyph
    // places, both in the alignment and in the loop.
    const size_t n = std::strlen(inText);
    int64_t x = 0, y = 0;
    PlaceGlyphs(inRect, inInfo.flags, int64_t(n), w, h, x, y);
    // A record copied in whole may lack its terminator: search only the buffer.
    const char* glyphs = inInfo.glyphs;
    const char* glyphsEnd = std::find(glyphs, glyphs + kZDrawTextSize, '\0');
    for (size_t i = 0; i < n; ++i, x += w) {
        const char* found = std::find(glyphs, glyphsEnd, inText[i]);
        // The position of the character in the glyph list is its row in the bitmap. With the list
        // "0123456789" and glyphs 12 high, '7' is taken 84 pixels below the offset. A character
        // that is not in the list shows the first glyph, and one listed twice uses its first
        // place.
        const int64_t index = found != glyphsEnd ? found - glyphs : 0;
        inCanvas->DrawBitmap(inInfo.bitmap, GlyphRect(x, y, w, h), Offset(inInfo.offset, 0, index * h));
    }
}

// Like DrawGlyphRecord, but the character code itself selects the cell, so no glyph list is needed
// and no lookup can fail.
void DrawAsciiRecord(const ZAsciiFontInfo& inInfo, ZCanvas* inCanvas, const ZRect& inRect, const char* inText) {
    if (!CheckCanvas(inCanvas)) return;
    if (inInfo.kind != 1 || !inInfo.bitmap || !inText) return;
    const int32_t w = inInfo.glyphWidth, h = inInfo.glyphHeight;
    const size_t n = std::strlen(inText);
    int64_t x = 0, y = 0;
    PlaceGlyphs(inRect, inInfo.flags, int64_t(n), w, h, x, y);
    for (size_t i = 0; i < n; ++i, x += w) {
        // Read as unsigned, because a plain char may be negative from 128 up and would then lead
        // to cells left of and above the bitmap's font area.
        const auto c = static_cast<unsigned char>(inText[i]);
        // The cells form 16 columns of 16 codes, counted downward within a column. 'A' is 65, so
        // it lies in column 4, row 1; with 8 x 10 glyphs that is 32 to the right and 10 below the
        // offset.
        inCanvas->DrawBitmap(inInfo.bitmap, GlyphRect(x, y, w, h),
                             Offset(inInfo.offset, int64_t(c / 16) * w, int64_t(c % 16) * h));
    }
}

void DrawTextRecord(const ZFontInfo& inInfo, ZCanvas* inCanvas, const ZRect& inRect, const char* inText) {
    if (!CheckCanvas(inCanvas)) return;
    switch (inInfo.kind) {
        case 1:
            // Colour and font are canvas settings that DrawText relies on, so both kinds set them
            // before the common call at the end.
            inCanvas->SetColor(inInfo.color, 255);
            inCanvas->SetFontByIndex(inInfo.fontIndex, inInfo.style);
            break;
        case 2: {
            char name[kZDrawTextSize];
            // The record is const, so its name is copied to a local buffer where the terminator
            // can be written.
            std::memcpy(name, inInfo.name, sizeof name);
            name[kZDrawTextSize - 1] = 0;  // a record copied in whole may lack it
            inCanvas->SetColor(inInfo.color, 255);
            inCanvas->SetFont(name, inInfo.size, inInfo.style);
            break;
        }
        // Returns instead of breaking: otherwise the text would be drawn in whatever font and
        // colour were used last.
        default: return;
    }
    inCanvas->DrawText(inText, inRect, inInfo.flags);
}

void DrawKnobRecord(const ZKnobInfo& inInfo, ZCanvas* inCanvas, const ZRect& inRect) {
    if (!CheckCanvas(inCanvas)) return;
    if (inInfo.kind == 1 && inInfo.bitmap) inCanvas->DrawBitmap(inInfo.bitmap, inRect, inInfo.offset);
}

void DrawLineRecord(const ZLineInfo& inInfo, ZCanvas* inCanvas, const ZPoint& inFrom, const ZPoint& inTo) {
    if (!CheckCanvas(inCanvas)) return;
    if (inInfo.kind != 1) return;
    inCanvas->SetColor(inInfo.color, 255);
    // Colour, width and style must be in place before LineTo, and they stay set on the canvas
    // after the line.
    inCanvas->SetLineWidth(inInfo.width);
    inCanvas->SetLineStyle(inInfo.style);
    inCanvas->MoveTo(inFrom);
    inCanvas->LineTo(inTo);
}

// Divides the rect at one edge between two bitmaps, as for a level or a filled bar: the second
// bitmap gets the strip of the given amount, the first gets the rest. The flags choose the axis
// and the end at which the strip lies.
void DrawPileRecord(const ZPileInfo& inInfo, ZCanvas* inCanvas, const ZRect& inRect, int32_t inFlags,
                    int32_t inAmount) {
    if (!CheckCanvas(inCanvas)) return;
    // Both bitmaps are required, even when the amount would leave one of the parts empty.
    if (inInfo.kind != 1 || !inInfo.first || !inInfo.second) return;
    const bool horizontal = (inFlags & kZPileHorizontal) != 0;
    const bool atEnd = (inFlags & kZPileAtEnd) != 0;
    const int64_t length = horizontal ? inRect.Width() : inRect.Height();
    // The amount is kept between 0 and the length, so the dividing edge cannot leave the rect. A
    // rect with negative length counts as length 0.
    const int64_t amount = inAmount < 1 ? 0 : std::min<int64_t>(inAmount, std::max<int64_t>(length, 0));
    ZRect first = inRect, second = inRect;
    ZPoint firstFrom = inInfo.firstPoint, secondFrom = inInfo.secondPoint;
    if (horizontal) {
        if (atEnd) {
            // For a rect from x = 0 to 100 and amount 30, the first part is 0 to 70 and the second
            // 70 to 100. The second bitmap is then read from 70 further right, so its picture
            // stays in place while the edge moves across it.
            first.right = second.left = ZClampToInt(inRect.right - amount);
            secondFrom = Offset(inInfo.secondPoint, inRect.Width() - amount, 0);
        } else {
            // The mirrored case: with the same numbers the second part is 0 to 30 and the first 30
            // to 100, and now the first bitmap's source moves by 30.
            first.left = second.right = ZClampToInt(inRect.left + amount);
            firstFrom = Offset(inInfo.firstPoint, amount, 0);
        }
    } else {
        if (atEnd) {
            // With y from 10 to 60 and amount 20, the first part is 10 to 40, the second 40 to 60,
            // and the second bitmap is read from 30 further down.
            first.bottom = second.top = ZClampToInt(inRect.bottom - amount);
            secondFrom = Offset(inInfo.secondPoint, 0, inRect.Height() - amount);
        } else {
            // With the same numbers the second part is 10 to 30 and the first 30 to 60, read from
            // 20 further down.
            first.top = second.bottom = ZClampToInt(inRect.top + amount);
            firstFrom = Offset(inInfo.firstPoint, 0, amount);
        }
    }
    // At amount 0 or the full length one of the two rects is empty; the canvas skips empty rects,
    // so no test is needed here.
    inCanvas->DrawBitmap(inInfo.first, first, firstFrom);
    inCanvas->DrawBitmap(inInfo.second, second, secondFrom);
}

}  // namespace

// ---- record fillers ----

void FillBackBitmapInfo(ZBitmap* inBitmap, const ZPoint& inOffset, ZBackInfo& outInfo) {
    // Only the fields that this kind uses are written; the others keep what an earlier fill left
    // there, which does no harm because drawing goes by the kind.
    outInfo.kind = 1;
    outInfo.bitmap = inBitmap;
    outInfo.offset = inOffset;
}

void FillBackColorInfo(const ZColor& inColor, ZBackInfo& outInfo) {
    outInfo.kind = 2;
    outInfo.color = inColor;
}

void FillBackColorAlphaInfo(const ZColor& inColor, int32_t inAlpha, ZBackInfo& outInfo) {
    outInfo.kind = 3;
    outInfo.color = inColor;
    // Stored as given; the reduction to eight bits happens when the record is drawn.
    outInfo.alpha = inAlpha;
}

void FillFilmStripInfo(ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameHeight, const ZPoint& inOffset,
                       ZAnimInfo& outInfo) {
    outInfo.kind = 1;
    outInfo.bitmap = inBitmap;
    outInfo.frameCount = inFrameCount;
    outInfo.frameHeight = inFrameHeight;
    outInfo.offset = inOffset;
}

void FillStretchedFilmStripInfo(ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameWidth, int32_t inFrameHeight,
                                const ZPoint& inOffset, ZAnimInfo& outInfo) {
    // Kind 2 is what makes the frame width count; a plain strip leaves that field alone.
    outInfo.kind = 2;
    outInfo.bitmap = inBitmap;
    outInfo.frameCount = inFrameCount;
    outInfo.frameWidth = inFrameWidth;
    outInfo.frameHeight = inFrameHeight;
    outInfo.offset = inOffset;
}

void FillGlyphFontStyle(ZBitmap* inBitmap, const char* inGlyphs, int32_t inGlyphWidth, int32_t inGlyphHeight,
                        int32_t inFlags, const ZPoint& inOffset, ZFontStyle& outStyle) {
    outStyle.kind = 1;
    outStyle.bitmap = inBitmap;
    // The glyph list is copied into the record, so the caller's string need not outlive the call.
    // Glyphs beyond the buffer are lost, and their characters then show the first glyph.
    CopyText(outStyle.glyphs, inGlyphs);
    outStyle.glyphWidth = inGlyphWidth;
    outStyle.glyphHeight = inGlyphHeight;
    outStyle.flags = inFlags;
    outStyle.offset = inOffset;
}

void FillAsciiFontInfo(ZBitmap* inBitmap, int32_t inGlyphWidth, int32_t inGlyphHeight, int32_t inFlags,
                       const ZPoint& inOffset, ZAsciiFontInfo& outInfo) {
    outInfo.kind = 1;
    outInfo.bitmap = inBitmap;
    outInfo.glyphWidth = inGlyphWidth;
    outInfo.glyphHeight = inGlyphHeight;
    outInfo.flags = inFlags;
    outInfo.offset = inOffset;
}

void FillTextFontInfo(const ZColor& inColor, int32_t inFlags, int32_t inFontIndex, int32_t inStyle,
                      ZFontInfo& outInfo) {
    outInfo.kind = 1;
    outInfo.color = inColor;
    outInfo.flags = inFlags;
    outInfo.fontIndex = inFontIndex;
    outInfo.style = inStyle;
}

void FillTextFontByNameInfo(const ZColor& inColor, int32_t inFlags, const char* inName, int32_t inSize,
                            int32_t inStyle, ZFontInfo& outInfo) {
    // Shares the record with FillTextFontInfo: here the font is chosen by name and size, there by
    // index, and the kind tells DrawTextRecord which fields to read.
    outInfo.kind = 2;
    outInfo.color = inColor;
    outInfo.flags = inFlags;
    CopyText(outInfo.name, inName);
    outInfo.size = inSize;
    outInfo.style = inStyle;
}

void FillKnobBitmapInfo(ZBitmap* inBitmap, const ZPoint& inOffset, ZKnobInfo& outInfo) {
    outInfo.kind = 1;
    outInfo.bitmap = inBitmap;
    outInfo.offset = inOffset;
}

void FillLineInfo(const ZColor& inColor, int32_t inWidth, int32_t inStyle, ZLineInfo& outInfo) {
    outInfo.kind = 1;
    outInfo.color = inColor;
    outInfo.width = inWidth;
    outInfo.style = inStyle;
}

void FillPileInfo(ZBitmap* inFirst, const ZPoint& inFirstPoint, ZBitmap* inSecond, const ZPoint& inSecondPoint,
                  ZPileInfo& outInfo) {
    // The order of the two bitmaps matters: the second is the one whose visible extent follows the
    // amount.
    outInfo.kind = 1;
    outInfo.first = inFirst;
    outInfo.firstPoint = inFirstPoint;
    outInfo.second = inSecond;
    outInfo.secondPoint = inSecondPoint;
}

// ---- ZDrawBack ----

void ZDrawBack::SetBackBitmap(ZBitmap* inBitmap, const ZPoint& inOffset) {
    FillBackBitmapInfo(inBitmap, inOffset, mBack[0]);
}
void ZDrawBack::SetDisabledBackBitmap(ZBitmap* inBitmap, const ZPoint& inOffset) {
    FillBackBitmapInfo(inBitmap, inOffset, mBack[1]);
}
void ZDrawBack::SetBackColor(const ZColor& inColor) {
    // Bitmap, colour and colour with alpha share this one record, so the latest call decides the
    // background and replaces the earlier choice.
    FillBackColorInfo(inColor, mBack[0]);
}
void ZDrawBack::SetDisabledBackColor(const ZColor& inColor) {
    FillBackColorInfo(inColor, mBack[1]);
}
void ZDrawBack::SetBackColorAlpha(const ZColor& inColor, int32_t inAlpha) {
    FillBackColorAlphaInfo(inColor, inAlpha, mBack[0]);
}
void ZDrawBack::SetDisabledBackColorAlpha(const ZColor& inColor, int32_t inAlpha) {
    FillBackColorAlphaInfo(inColor, inAlpha, mBack[1]);
}
void ZDrawBack::DrawBack(ZCanvas* inCanvas, uint32_t, const ZRect& inRect) {
    // The unnamed argument, the time in DrawBackAndFrame, has no influence on the drawing.
    DrawBackRecord(mBack[0], inCanvas, inRect);
}
void ZDrawBack::DrawDisabledBack(ZCanvas* inCanvas, uint32_t, const ZRect& inRect) {
    // The disabled record is used as it stands; there is no fall-back to the enabled one if it was
    // never set.
    DrawBackRecord(mBack[1], inCanvas, inRect);
}

// ---- ZDrawAnim ----

void ZDrawAnim::SetFilmStrip(ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameHeight, const ZPoint& inOffset) {
    FillFilmStripInfo(inBitmap, inFrameCount, inFrameHeight, inOffset, mAnim[0]);
}
void ZDrawAnim::SetDisabledFilmStrip(ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameHeight,
                                     const ZPoint& inOffset) {
    FillFilmStripInfo(inBitmap, inFrameCount, inFrameHeight, inOffset, mAnim[1]);
}
void ZDrawAnim::SetStretchedFilmStrip(ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameWidth,
                                      int32_t inFrameHeight, const ZPoint& inOffset) {
    // Writes the same record as SetFilmStrip, so a control has either a plain or a stretched strip
    // for a state, not both.
    FillStretchedFilmStripInfo(inBitmap, inFrameCount, inFrameWidth, inFrameHeight, inOffset, mAnim[0]);
}
void ZDrawAnim::SetDisabledStretchedFilmStrip(ZBitmap* inBitmap, int32_t inFrameCount, int32_t inFrameWidth,
                                              int32_t inFrameHeight, const ZPoint& inOffset) {
    FillStretchedFilmStripInfo(inBitmap, inFrameCount, inFrameWidth, inFrameHeight, inOffset, mAnim[1]);
}
void ZDrawAnim::DrawAnim(ZCanvas* inCanvas, uint32_t, const ZRect& inRect, int32_t inFrame) {
    DrawAnimRecord(mAnim[0], inCanvas, inRect, inFrame);
}
void ZDrawAnim::DrawDisabledAnim(ZCanvas* inCanvas, uint32_t, const ZRect& inRect, int32_t inFrame) {
    DrawAnimRecord(mAnim[1], inCanvas, inRect, inFrame);
}

void DrawBackAndFrame(ZDrawBack& inBack, ZDrawAnim& inAnim, ZCanvas* inCanvas, uint32_t inTime, const ZRect& inRect,
                      int32_t inFrame, bool inEnabled) {
    // The background goes first, because the frame is drawn over it in the same rect; the other
    // order would cover the frame. One flag picks the state for both, so they cannot disagree.
    if (inEnabled) {
        inBack.DrawBack(inCanvas, inTime, inRect);
        inAnim.DrawAnim(inCanvas, inTime, inRect, inFrame);
    } else {
        inBack.DrawDisabledBack(inCanvas, inTime, inRect);
        inAnim.DrawDisabledAnim(inCanvas, inTime, inRect, inFrame);
    }
}

// ---- ZDrawFont ----

void ZDrawFont::SetGlyphFont(ZBitmap* inBitmap, const char* inGlyphs, int32_t inGlyphWidth, int32_t inGlyphHeight,
                             int32_t inFlags, const ZPoint& inOffset) {
    FillGlyphFontStyle(inBitmap, inGlyphs, inGlyphWidth, inGlyphHeight, inFlags, inOffset, mFont[0]);
}
void ZDrawFont::SetDisabledGlyphFont(ZBitmap* inBitmap, const char* inGlyphs, int32_t inGlyphWidth,
                                     int32_t inGlyphHeight, int32_t inFlags, const ZPoint& inOffset) {
    FillGlyphFontStyle(inBitmap, inGlyphs, inGlyphWidth, inGlyphHeight, inFlags, inOffset, mFont[1]);
}
void ZDrawFont::DrawGlyphText(ZCanvas* inCanvas, uint32_t, const ZRect& inRect, const char* inText) {
    // A null text draws nothing here, as in DrawAsciiText.
    DrawGlyphRecord(mFont[0], inCanvas, inRect, inText);
}
void ZDrawFont::DrawDisabledGlyphText(ZCanvas* inCanvas, uint32_t, const ZRect& inRect, const char* inText) {
    DrawGlyphRecord(mFont[1], inCanvas, inRect, inText);
}

// ---- ZDrawAsciiFont ----

void ZDrawAsciiFont::SetAsciiFont(ZBitmap* inBitmap, int32_t inGlyphWidth, int32_t inGlyphHeight, int32_t inFlags,
                                  const ZPoint& inOffset) {
    FillAsciiFontInfo(inBitmap, inGlyphWidth, inGlyphHeight, inFlags, inOffset, mAscii[0]);
}
void ZDrawAsciiFont::SetDisabledAsciiFont(ZBitmap* inBitmap, int32_t inGlyphWidth, int32_t inGlyphHeight,
                                          int32_t inFlags, const ZPoint& inOffset) {
    FillAsciiFontInfo(inBitmap, inGlyphWidth, inGlyphHeight, inFlags, inOffset, mAscii[1]);
}
void ZDrawAsciiFont::DrawAsciiText(ZCanvas* inCanvas, uint32_t, const ZRect& inRect, const char* inText) {
    DrawAsciiRecord(mAscii[0], inCanvas, inRect, inText);
}
void ZDrawAsciiFont::DrawDisabledAsciiText(ZCanvas* inCanvas, uint32_t, const ZRect& inRect, const char* inText) {
    DrawAsciiRecord(mAscii[1], inCanvas, inRect, inText);
}

// ---- ZDrawText ----

void ZDrawText::SetTextFont(const ZColor& inColor, int32_t inFlags, int32_t inFontIndex, int32_t inStyle) {
    FillTextFontInfo(inColor, inFlags, inFontIndex, inStyle, mText[0]);
}
void ZDrawText::SetDisabledTextFont(const ZColor& inColor, int32_t inFlags, int32_t inFontIndex, int32_t inStyle) {
    FillTextFontInfo(inColor, inFlags, inFontIndex, inStyle, mText[1]);
}
void ZDrawText::SetTextFontByName(const ZColor& inColor, int32_t inFlags, const char* inName, int32_t inSize,
                                  int32_t inStyle) {
    FillTextFontByNameInfo(inColor, inFlags, inName, inSize, inStyle, mText[0]);
}
void ZDrawText::SetDisabledTextFontByName(const ZColor& inColor, int32_t inFlags, const char* inName, int32_t inSize,
                                          int32_t inStyle) {
    FillTextFontByNameInfo(inColor, inFlags, inName, inSize, inStyle, mText[1]);
}
void ZDrawText::DrawText(ZCanvas* inCanvas, uint32_t, const ZRect& inRect, const char* inText) {
    // Null text is passed on to the canvas, whose DrawText treats it as an empty string; colour
    // and font are still set.
    DrawTextRecord(mText[0], inCanvas, inRect, inText);
}
void ZDrawText::DrawDisabledText(ZCanvas* inCanvas, uint32_t, const ZRect& inRect, const char* inText) {
    DrawTextRecord(mText[1], inCanvas, inRect, inText);
}

// ---- ZDrawKnob ----

void ZDrawKnob::SetKnobBitmap(ZBitmap* inBitmap, const ZPoint& inOffset) {
    FillKnobBitmapInfo(inBitmap, inOffset, mKnob[0]);
}
void ZDrawKnob::SetDisabledKnobBitmap(ZBitmap* inBitmap, const ZPoint& inOffset) {
    FillKnobBitmapInfo(inBitmap, inOffset, mKnob[1]);
}
void ZDrawKnob::DrawKnob(ZCanvas* inCanvas, uint32_t, const ZRect& inRect) {
    DrawKnobRecord(mKnob[0], inCanvas, inRect);
}
void ZDrawKnob::DrawDisabledKnob(ZCanvas* inCanvas, uint32_t, const ZRect& inRect) {
    DrawKnobRecord(mKnob[1], inCanvas, inRect);
}

// ---- ZDrawLine ----

void ZDrawLine::SetLine(const ZColor& inColor, int32_t inWidth, int32_t inStyle) {
    FillLineInfo(inColor, inWidth, inStyle, mLine[0]);
}
void ZDrawLine::SetDisabledLine(const ZColor& inColor, int32_t inWidth, int32_t inStyle) {
    FillLineInfo(inColor, inWidth, inStyle, mLine[1]);
}
void ZDrawLine::DrawLine(ZCanvas* inCanvas, uint32_t, const ZPoint& inFrom, const ZPoint& inTo) {
    // The end points are local coordinates and follow the canvas scale, while the line width does
    // not.
    DrawLineRecord(mLine[0], inCanvas, inFrom, inTo);
}
void ZDrawLine::DrawDisabledLine(ZCanvas* inCanvas, uint32_t, const ZPoint& inFrom, const ZPoint& inTo) {
    DrawLineRecord(mLine[1], inCanvas, inFrom, inTo);
}

// ---- ZDrawPile ----

void ZDrawPile::SetPile(ZBitmap* inFirst, const ZPoint& inFirstPoint, ZBitmap* inSecond,
                        const ZPoint& inSecondPoint) {
    FillPileInfo(inFirst, inFirstPoint, inSecond, inSecondPoint, mPile[0]);
}
void ZDrawPile::SetDisabledPile(ZBitmap* inFirst, const ZPoint& inFirstPoint, ZBitmap* inSecond,
                                const ZPoint& inSecondPoint) {
    FillPileInfo(inFirst, inFirstPoint, inSecond, inSecondPoint, mPile[1]);
}
void ZDrawPile::DrawPile(ZCanvas* inCanvas, uint32_t, const ZRect& inRect, int32_t inFlags, int32_t inAmount) {
    // The amount is in the same local units as the rect, not a percentage; a caller must scale its
    // value to the rect's length first.
    DrawPileRecord(mPile[0], inCanvas, inRect, inFlags, inAmount);
}
void ZDrawPile::DrawDisabledPile(ZCanvas* inCanvas, uint32_t, const ZRect& inRect, int32_t inFlags,
                                 int32_t inAmount) {
    DrawPileRecord(mPile[1], inCanvas, inRect, inFlags, inAmount);
}
