/*
 * Carries out the framework's canvas calls with one QPainter that the constructor opens on the
 * canvas's own pixmap. Colour, line width, font, clip and render hints live in the painter, so
 * SaveState and RestoreState cover them; the current point of MoveTo and LineTo lives in mCurrent
 * and is not restored. Copies from canvases and bitmaps first resolve their source to a QPixmap,
 * then share CopyPixmap (same size) or CopyPixmapStretched. Framework rects exclude their right
 * and bottom edges, while a QRect built from two corners includes them, hence the steps of 1 in
 * this code.
 */
#include "xhmodules/zfervcanvasimp.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include <QFont>
#include <QFontMetrics>
#include <QPainterPath>
#include <QPen>
#include <QPolygon>
#include <QString>
#include <QTextOption>

#include "gui/zindexfonts.h"
#include "xhmodules/zfervbitmapimp.h"

namespace Kestrafin::Module {

namespace {

constexpr const char* kDefaultFontFamily = "Quentra font 7 Mono";
constexpr int kDefaultFontPixels = 7;

// The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the limit.
bool UsableSize(int32_t width, int32_t height) {
    return width > 0 && height > 0 && int64_t(width) * height <= ZFervCanvasImp::kMaxPixels;
}

// Width and height held to int32.
int32_t Width(const ZRect& r) { return ZClampToInt(r.Width()); }
int32_t Height(const ZRect& r) { return ZClampToInt(r.Height()); }

// {left, top, width, height}.
QRect ToQRect(const ZRect& r) { return QRect(r.left, r.top, Width(r), Height(r)); }

QPoint ToQPoint(const ZPoint& p) { return QPoint(p.x, p.y); }

// The callers rule out null points and counts below 1 beforehand.
QPolygon ToPolygon(const ZPoint* points, int32_t count) {
    QPolygon polygon;
    polygon.reserve(count);
    for (int32_t i = 0; i < count; ++i) polygon << ToQPoint(points[i]);
    return polygon;
}

// The flags are independent bits and add up. A direction without a flag is left to Qt, which then
// aligns left or top.
Qt::Alignment AlignmentOf(int32_t flags) {
    Qt::Alignment alignment;
    if (flags & kZAlignLeft) alignment |= Qt::AlignLeft;
    if (flags & kZAlignCenter) alignment |= Qt::AlignHCenter;
    if (flags & kZAlignRight) alignment |= Qt::AlignRight;
    if (flags & kZAlignTop) alignment |= Qt::AlignTop;
    if (flags & kZAlignMiddle) alignment |= Qt::AlignVCenter;
    if (flags & kZAlignBottom) alignment |= Qt::AlignBottom;
    return alignment;
}

// Null for a null canvas and for one of another implementation, as dynamic_cast gives null for
// both; the callers then draw nothing. The pointer leads into the canvas and must not outlive it.
const QPixmap* PixmapOf(ZCanvasImp* canvas) {
    auto* qt = dynamic_cast<ZFervCanvasImp*>(canvas);
    return qt ? &qt->pixmap() : nullptr;
}

const QPixmap* PixmapOf(ZBitmapImp* bitmap) {
    auto* qt = dynamic_cast<ZFervBitmapImp*>(bitmap);
    return qt ? &qt->pixmap() : nullptr;
}

}  // namespace

// A size that is not usable leaves the pixmap null and the painter never begun.
ZFervCanvasImp::ZFervCanvasImp(int32_t inWidth, int32_t inHeight) {
    if (!UsableSize(inWidth, inHeight)) return;
    mPixmap = QPixmap(inWidth, inHeight);
    if (mPixmap.isNull()) return;
    // A new QPixmap holds undefined pixels. The fill has to come before begin, as Qt refuses to
    // fill a pixmap that is being painted on.
    mPixmap.fill(Qt::transparent);
    mPainter.begin(&mPixmap);
}

ZFervCanvasImp::~ZFervCanvasImp() {
    // A painter must end before its pixmap is destroyed; ending it here keeps that independent of
    // the order of the members.
    if (mPainter.isActive()) mPainter.end();
}

// Only the size of the rect counts. Its position is dropped, so drawing in the new canvas starts
// at 0, 0.
ZCanvasImp* ZFervCanvasImp::CreateOffscreenImp(const ZRect& inRect) {
    return new ZFervOffscreenCanvasImp(Width(inRect), Height(inRect));
}

// Saves first and then resets hints, pen, brush and font to fixed defaults, so that RestoreState
// brings back what the caller had. Clip and composition mode are not reset: they carry over from
// the outer state.
void ZFervCanvasImp::SaveState() {
    QPainter* p = painter();
    if (!p) return;
    p->save();
    ++mSavedStates;
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setRenderHint(QPainter::TextAntialiasing, false);
    p->setRenderHint(QPainter::SmoothPixmapTransform, false);
    p->setPen(QPen(QBrush(Qt::black), 1, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    p->setBrush(QBrush(Qt::black, Qt::SolidPattern));
    QFont font(QString::fromLatin1(kDefaultFontFamily));
    font.setPixelSize(kDefaultFontPixels);
    font.setStyleStrategy(QFont::NoAntialias);
    p->setFont(font);
}

// The count keeps a surplus call from popping a state that SaveState did not push.
void ZFervCanvasImp::RestoreState() {
    QPainter* p = painter();
    if (!p || mSavedStates == 0) return;
    --mSavedStates;
    p->restore();
}

void ZFervCanvasImp::SetClipRect(const ZRect& inRect) {
    QPainter* p = painter();
    if (!p) return;
    // The corners of a QRect are inclusive: left 10 and right 20 give the corners 10 and 19, a
    // width of 10. The subtraction runs in 64 bits so that the lowest int32 cannot overflow.
    const QRect clip(QPoint(inRect.left, inRect.top),
                     QPoint(ZClampToInt(int64_t(inRect.right) - 1), ZClampToInt(int64_t(inRect.bottom) - 1)));
    p->setClipRect(clip, Qt::ReplaceClip);
    p->setClipping(true);
}

void ZFervCanvasImp::SetClipEllipse(const ZRect& inRect) {
    QPainter* p = painter();
    if (!p) return;
    QPainterPath path;
    // The ellipse is one pixel larger on each side: a rect from 0, 0 to 10, 10 clips to an ellipse
    // from -1, -1 to 11, 11.
    path.addEllipse(QRectF(double(inRect.left) - 1, double(inRect.top) - 1, double(inRect.Width()) + 2,
                           double(inRect.Height()) + 2));
    p->setClipPath(path, Qt::ReplaceClip);
    p->setClipping(true);
}

void ZFervCanvasImp::ResetClip() {
    // Only switches clipping off. The next SetClipRect or SetClipEllipse replaces the old shape
    // and switches it on again.
    if (QPainter* p = painter()) p->setClipping(false);
}

void ZFervCanvasImp::ClearRect(const ZRect& inRect) {
    QPainter* p = painter();
    if (!p || inRect.IsEmpty()) return;
    const QPainter::CompositionMode mode = p->compositionMode();
    // Source mode overwrites the pixels. In the usual source-over mode a transparent fill would
    // leave them as they are. The previous mode is put back afterwards.
    p->setCompositionMode(QPainter::CompositionMode_Source);
    p->fillRect(ToQRect(inRect), Qt::transparent);
    p->setCompositionMode(mode);
}

// Pen and brush get the same colour, as lines and text use the pen and fills use the brush. Both
// are copied and changed, which keeps the pen's width and the brush's style.
void ZFervCanvasImp::SetColor(const ZColor& inColor, ZAlpha inAlpha) {
    QPainter* p = painter();
    if (!p) return;
    const QColor color(inColor.red, inColor.green, inColor.blue, inAlpha);
    QPen pen = p->pen();
    pen.setColor(color);
    p->setPen(pen);
    QBrush brush = p->brush();
    brush.setColor(color);
    p->setBrush(brush);
}

void ZFervCanvasImp::SetLineWidth(int32_t inWidth) {
    QPainter* p = painter();
    if (!p) return;
    QPen pen = p->pen();
    // Qt accepts no negative width; 0 is its cosmetic pen, one pixel wide under any
    // transformation.
    pen.setWidth(std::max(inWidth, 0));
    p->setPen(pen);
}

void ZFervCanvasImp::MoveTo(const ZPoint& inPoint) {
    mCurrent = ToQPoint(inPoint);
}

// The current point moves on even when there is no painter, so a chain of lines stays consistent.
void ZFervCanvasImp::LineTo(const ZPoint& inPoint) {
    const QPoint to = ToQPoint(inPoint);
    if (QPainter* p = painter()) p->drawLine(mCurrent, to);
    mCurrent = to;
}

void ZFervCanvasImp::FrameRect(const ZRect& inRect) {
    QPainter* p = painter();
    if (!p || inRect.IsEmpty()) return;
    // With a pen one pixel wide the outline stays inside the rect: {0, 0, 10, 5} is framed along x
    // 0 and 9 and y 0 and 4.
    const int32_t right = ZClampToInt(int64_t(inRect.right) - 1);
    const int32_t bottom = ZClampToInt(int64_t(inRect.bottom) - 1);
    // One closed outline, so that no corner is drawn twice.
    const QPoint corners[] = {{inRect.left, inRect.top}, {right, inRect.top}, {right, bottom}, {inRect.left, bottom}};
    // drawPolygon also fills with the current brush, so the brush is taken away for the call and
    // put back.
    const QBrush brush = p->brush();
    p->setBrush(Qt::NoBrush);
    p->drawPolygon(corners, int(std::size(corners)));
    p->setBrush(brush);
}

void ZFervCanvasImp::FillRect(const ZRect& inRect) {
    QPainter* p = painter();
    if (!p) return;
    // The solid style is stored in the painter even when the rect is empty, so it also holds for
    // later fills.
    QBrush brush = p->brush();
    brush.setStyle(Qt::SolidPattern);
    p->setBrush(brush);
    // The brush alone: a pen would add its width around the rect.
    if (!inRect.IsEmpty()) p->fillRect(ToQRect(inRect), brush);
}

// An open line: the last point is not joined to the first, and nothing is filled.
void ZFervCanvasImp::FramePolygon(const ZPoint* inPoints, int32_t inCount) {
    QPainter* p = painter();
    if (!p || !inPoints || inCount < 1) return;
    p->drawPolyline(ToPolygon(inPoints, inCount));
}

// Qt closes the shape and also strokes it with the current pen, so unlike FillRect it can reach
// beyond its points by part of the line width. Areas the outline encloses twice stay empty under
// the odd-even rule.
void ZFervCanvasImp::FillPolygon(const ZPoint* inPoints, int32_t inCount) {
    QPainter* p = painter();
    if (!p || !inPoints || inCount < 1) return;
    p->drawPolygon(ToPolygon(inPoints, inCount), Qt::OddEvenFill);
}

void ZFervCanvasImp::SetFont(const char* inName, int32_t inSize, int32_t inStyle) {
    QPainter* p = painter();
    if (!p) return;
    // Starting from the current font keeps the settings not named here, such as the style strategy
    // from SaveState.
    QFont font = p->font();
    font.setFamily(QString::fromLatin1(inName ? inName : ""));
    // Qt takes no pixel size below 1.
    font.setPixelSize(std::max(inSize, 1));
    // Weight and italic are set either way, so a style without the bit clears what an earlier call
    // had set.
    font.setWeight((inStyle & kZStyleBold) ? QFont::Bold : QFont::Normal);
    font.setItalic((inStyle & kZStyleItalic) != 0);
    p->setFont(font);
}

void ZFervCanvasImp::SetFontByIndex(int32_t inIndex, int32_t inStyle) {
    SetFont(kZIndexFontFamily, ZIndexFontPixels(inIndex), inStyle);
}

// The line height of the current font in pixels, ascent plus descent, which can differ from the
// size given to SetFont.
int32_t ZFervCanvasImp::GetFontSize() {
    QPainter* p = painter();
    return p ? QFontMetrics(p->font()).height() : 0;
}

int32_t ZFervCanvasImp::GetTextWidth(const char* inText) {
    QPainter* p = painter();
    if (!p || !inText) return 0;
    return QFontMetrics(p->font()).horizontalAdvance(QString::fromLatin1(inText));
}

// Drawn in the pen's colour. QTextOption wraps at words by default, so text wider than the rect
// continues on a further line.
void ZFervCanvasImp::DrawText(const char* inText, const ZRect& inRect, int32_t inFlags) {
    QPainter* p = painter();
    if (!p || !inText) return;
    p->drawText(QRectF(ToQRect(inRect)), QString::fromLatin1(inText), QTextOption(AlignmentOf(inFlags)));
}

// Copies without scaling by giving the source rect the destination's size: a destination {10, 10,
// 30, 20} with source point {5, 0} reads {5, 0, 25, 10}.
void ZFervCanvasImp::CopyPixmap(const QPixmap& inSource, const ZRect& inRect, const ZPoint& inSrcPoint) {
    QPainter* p = painter();
    if (!p || inRect.IsEmpty() || inSource.isNull()) return;
    // The source rect of the destination's size, its far corner held to int32.
    const ZRect source{inSrcPoint.x, inSrcPoint.y, ZClampToInt(int64_t(inSrcPoint.x) + inRect.Width()),
                       ZClampToInt(int64_t(inSrcPoint.y) + inRect.Height())};
    // The clamped corner can leave no width or height, and Qt would read a size of 0 as the rest
    // of the pixmap.
    if (source.IsEmpty()) return;
    p->drawPixmap(ToQRect(inRect), inSource, ToQRect(source));
}

// Scales when the two sizes differ; SetSmoothPixmapTransform decides whether the pixels are
// interpolated.
void ZFervCanvasImp::CopyPixmapStretched(const QPixmap& inSource, const ZRect& inRect, const ZRect& inSrcRect) {
    QPainter* p = painter();
    if (!p || inRect.IsEmpty() || inSrcRect.IsEmpty() || inSource.isNull()) return;
    p->drawPixmap(ToQRect(inRect), inSource, ToQRect(inSrcRect));
}

void ZFervCanvasImp::CopyCanvas(ZCanvasImp* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint) {
    if (const QPixmap* source = PixmapOf(inSrc)) CopyPixmap(*source, inRect, inSrcPoint);
}

// The colour has no effect here: what shows through is decided by the source pixmap's own alpha.
void ZFervCanvasImp::CopyCanvasTransparent(ZCanvasImp* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint,
                                           const ZColor&) {
    CopyCanvas(inSrc, inRect, inSrcPoint);
}

void ZFervCanvasImp::CopyCanvasAlpha(ZCanvasImp* inSrc, const ZRect& inRect, const ZPoint& inSrcPoint, ZAlpha) {
    CopyCanvas(inSrc, inRect, inSrcPoint);
}

void ZFervCanvasImp::CopyCanvasStretched(ZCanvasImp* inSrc, const ZRect& inRect, const ZRect& inSrcRect) {
    if (const QPixmap* source = PixmapOf(inSrc)) CopyPixmapStretched(*source, inRect, inSrcRect);
}

void ZFervCanvasImp::DrawBitmap(ZBitmapImp* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint) {
    if (const QPixmap* source = PixmapOf(inBitmap)) CopyPixmap(*source, inRect, inSrcPoint);
}

void ZFervCanvasImp::DrawBitmapTransparent(ZBitmapImp* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint,
                                           const ZColor&) {
    DrawBitmap(inBitmap, inRect, inSrcPoint);
}

void ZFervCanvasImp::DrawBitmapAlpha(ZBitmapImp* inBitmap, const ZRect& inRect, const ZPoint& inSrcPoint, ZAlpha) {
    DrawBitmap(inBitmap, inRect, inSrcPoint);
}

void ZFervCanvasImp::DrawBitmapStretched(ZBitmapImp* inBitmap, const ZRect& inRect, const ZRect& inSrcRect) {
    if (const QPixmap* source = PixmapOf(inBitmap)) CopyPixmapStretched(*source, inRect, inSrcRect);
}

void ZFervCanvasImp::DrawBitmapStretchedTransparent(ZBitmapImp* inBitmap, const ZRect& inRect,
                                                    const ZRect& inSrcRect, const ZColor&) {
    DrawBitmapStretched(inBitmap, inRect, inSrcRect);
}

// Like the two hints below, this is painter state: SaveState switches it off and RestoreState
// brings back the earlier setting.
void ZFervCanvasImp::SetAntialiasing(bool inOn) {
    if (QPainter* p = painter()) p->setRenderHint(QPainter::Antialiasing, inOn);
}

void ZFervCanvasImp::SetTextAntialiasing(bool inOn) {
    if (QPainter* p = painter()) p->setRenderHint(QPainter::TextAntialiasing, inOn);
}

void ZFervCanvasImp::SetSmoothPixmapTransform(bool inOn) {
    if (QPainter* p = painter()) p->setRenderHint(QPainter::SmoothPixmapTransform, inOn);
}

void ZFervCanvasImp::DrawLines(const ZPoint* inPoints, int32_t inCount) {
    QPainter* p = painter();
    // Besides having no line to draw, a count of 0 would wrap in the unsigned subtraction below.
    if (!p || !inPoints || inCount < 2) return;
    std::vector<QLine> lines;
    lines.reserve(size_t(inCount) - 1);
    // Each neighbouring pair gives a separate line, so 4 points make 3. The current point stays
    // where it was.
    for (int32_t i = 1; i < inCount; ++i) lines.emplace_back(ToQPoint(inPoints[i - 1]), ToQPoint(inPoints[i]));
    p->drawLines(lines.data(), int(lines.size()));
}

// Also moves the current point, so a following LineTo starts here.
void ZFervCanvasImp::DrawPoint(const ZPoint& inPoint) {
    mCurrent = ToQPoint(inPoint);
    if (QPainter* p = painter()) p->drawPoints(&mCurrent, 1);
}

ZFervOnscreenCanvasImp::ZFervOnscreenCanvasImp(const ZRect& inRect)
    : ZFervCanvasImp(ZClampToInt(inRect.Width()), ZClampToInt(inRect.Height())) {}

}  // namespace Kestrafin::Module
