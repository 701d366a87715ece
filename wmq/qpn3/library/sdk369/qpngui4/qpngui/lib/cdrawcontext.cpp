/*
 * Keeps the platform-independent half of drawing. Colours, font, line, clip and alpha live in one
 * State value, which is copied to a stack on save and moved back on restore. Transforms have a
 * stack of their own whose top is the product of those still pushed; saving and restoring the
 * state does not touch it, so pushes and pops must be paired separately. The clip is stored in
 * surface coordinates and converted through the top transform when set or read. Tiling, nine-part
 * bitmaps and icon-with-title layout are built on the virtual drawBitmap and on the current font's
 * painter.
 */
#include "cdrawcontext.h"

#include <algorithm>
#include <cmath>

#include "cbitmap.h"
#include "cgraphicspath.h"
#include "ctexttruncation.h"
#include "platform/iplatformfont.h"
#include "platform/iplatformframe.h"
#include "qpnguidebug.h"

namespace QPNGUI {

namespace {

constexpr const char* kDrawContextFile = "wmq/qpn3/library/sdk369/qpngui4/qpngui/lib/cdrawcontext";

// Mapping through a mirroring transform can exchange edges: left 10 and right 30 become -10 and
// -30, which this turns into -30 and -10.
void order(CRect& r) {
  if (r.left > r.right)
    std::swap(r.left, r.right);
  if (r.top > r.bottom)
    std::swap(r.top, r.bottom);
}

bool isFinite(const CRect& r) {
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

}  // namespace

// ---- nine-part rectangles ----

void CNinePartTiledDescription::calcRects(const CRect& rect, CRect (&parts)[kPartCount]) const {
  // The insets cut the width into three columns: for 0 to 100 with left 10 and right 20 they are
  // 0-10, 10-80 and 80-100. Rows are cut the same way.
  CCoord x1 = rect.left + left;
  CCoord x2 = rect.right - right;
  // Insets wider together than the rectangle cross over. For width 20 with left 15 and right 12
  // the lines are 15 and 8, and after the swap the columns are 0-8, 8-15 and 15-20.
  if (x1 > x2)
    std::swap(x1, x2);
  CCoord y1 = rect.top + top;
  CCoord y2 = rect.bottom - bottom;
  if (y1 > y2)
    std::swap(y1, y2);
  const CCoord xs[4] = {rect.left, x1, x2, rect.right};
  const CCoord ys[4] = {rect.top, y1, y2, rect.bottom};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      // Parts run row by row: 0 is the top left, 4 the centre, 8 the bottom right.
      // drawBitmapNinePartTiled pairs source and destination by this index.
      CRect& r = parts[row * 3 + column];
      // The swap orders only the inner lines. With width 20, left 30 and right 0, the lines are 20
      // and 30, so the last column would run from 30 back to 20 without this min and max.
      r.left = std::min(xs[column], xs[column + 1]);
      r.right = std::max(xs[column], xs[column + 1]);
      r.top = std::min(ys[row], ys[row + 1]);
      r.bottom = std::max(ys[row], ys[row + 1]);
    }
  }
}

// ---- transform record ----

CDrawContext::Transform::Transform(CDrawContext& c, const CGraphicsTransform& t) : context(c), transform(t) {
  if (!transform.isIdentity())
    context.pushTransform(transform);
}

CDrawContext::Transform::~Transform() {
  // Tests the record's own copy, so the answer matches the constructor's even if the caller's
  // transform has changed since, and each push gets exactly one pop.
  if (!transform.isIdentity())
    context.popTransform();
}

// ---- construction ----

CDrawContext::CDrawContext(const CRect& surface) : surfaceRect(surface) { transformStack.emplace_back(); }

CDrawContext::~CDrawContext() {
  if (!globalStatesStack.empty())
    printDebugMessage("Global state stack not empty. Save and restore global state must be called in sequence !\n");
}

// Kept apart from the constructor because virtual calls made there would not reach a derived
// context's setters.
void CDrawContext::init() {
  setFrameColor(kColorWhite);
  setLineStyle(kLineSolid);
  setLineWidth(1);
  setFillColor(kColorBlack);
  setFontColor(kColorWhite);
  setFont(kSystemFont);
  setDrawMode(CDrawMode::kAliasing);
  // Unlike resetClipRect, this maps the surface rectangle through the current transform; both
  // agree while only the identity is on the stack.
  setClipRect(surfaceRect);
}

// ---- state ----

void CDrawContext::setLineStyle(const CLineStyle& style) { currentState.lineStyle = style; }

void CDrawContext::setLineWidth(CCoord width) { currentState.frameWidth = width; }

void CDrawContext::setDrawMode(CDrawMode mode) { currentState.drawMode = mode; }

// Replaces the clip instead of intersecting it with the old one. Under a scale of 2, a clip from
// 10 to 20 is stored as 20 to 40 and stays there when the transform is popped; getClipRect then
// reports 20 to 40.
void CDrawContext::setClipRect(const CRect& clip) {
  CRect mapped = clip;
  getCurrentTransform().transform(mapped);
  order(mapped);
  currentState.clipRect = mapped;
}

void CDrawContext::resetClipRect() { currentState.clipRect = surfaceRect; }

// Fills the caller's rectangle and returns a reference to that same object, so the call can be
// used inside an expression.
CRect& CDrawContext::getClipRect(CRect& clip) const {
  clip = currentState.clipRect;
  getCurrentTransform().inverse().transform(clip);
  order(clip);
  return clip;
}

void CDrawContext::setFillColor(const CColor& color) { currentState.fillColor = color; }

void CDrawContext::setFrameColor(const CColor& color) { currentState.frameColor = color; }

void CDrawContext::setFontColor(const CColor& color) { currentState.fontColor = color; }

void CDrawContext::setFont(const CFontDesc* font, const CCoord& size, const int32_t& style) {
  if (!font)
    return;
  // With no real change the font is shared, not copied. For a font of size 12, passing 12 with
  // style -1 shares it, while passing 14 goes on to make a copy.
  if ((size <= 0 || size == font->getSize()) && (style == -1 || style == font->getStyle())) {
    currentState.font = const_cast<CFontDesc*>(font);
    return;
  }
  // owned takes over the reference the new object starts with; adding another would leak the copy.
  auto copy = owned(new CFontDesc(*font));
  if (size > 0)
    copy->setSize(size);
  if (style != -1)
    copy->setStyle(style);
  currentState.font = std::move(copy);
}

void CDrawContext::setGlobalAlpha(float newAlpha) { currentState.globalAlpha = newAlpha; }

void CDrawContext::saveGlobalState() { globalStatesStack.push_back(currentState); }

void CDrawContext::restoreGlobalState() {
  if (globalStatesStack.empty()) {
    printDebugMessage("No saved global state in draw context !!!\n");
    return;
  }
  // Must come before pop_back, which destroys the entry. The state is assigned as a whole, without
  // the virtual setters, so a derived context that mirrors values elsewhere has to override this
  // method as well.
  currentState = std::move(globalStatesStack.back());
  globalStatesStack.pop_back();
}

// ---- transforms ----

const CGraphicsTransform& CDrawContext::getCurrentTransform() const { return transformStack.back(); }

CCoord CDrawContext::getHairlineSize() const {
  // Device pixels per user unit along x. A scale factor of 2 with m11 of 1.5 gives 3, so the
  // hairline is a third of a unit.
  const double pixels = getScaleFactor() * getCurrentTransform().m11;
  // A collapsed axis has no pixel size to speak of; one point is the safe answer.
  if (pixels == 0)
    return 1;
  return 1. / pixels;
}

void CDrawContext::pushTransform(const CGraphicsTransform& transformation) {
  // The constructor puts one identity on the stack and popTransform refuses to remove the last
  // entry, so this branch only guards that rule.
  if (transformStack.empty()) {
    reportAssertion(kDrawContextFile, "351");
    transformStack.emplace_back();
  }
  // Each entry holds the full product, so reading the current transform takes only the top and a
  // pop needs no inverse.
  transformStack.push_back(transformStack.back() * transformation);
}

void CDrawContext::popTransform() {
  // The bottom entry has to stay, because getCurrentTransform reads back() without checking.
  if (transformStack.size() < 2) {
    reportAssertion(kDrawContextFile, "360");
    return;
  }
  transformStack.pop_back();
}

CGraphicsPath* CDrawContext::createRoundRectGraphicsPath(const CRect& size, CCoord radius) {
  CGraphicsPath* path = createGraphicsPath();
  if (path)
    path->addRoundRect(size, radius);
  return path;
}

// ---- tiling ----

void CDrawContext::fillRectWithBitmap(CBitmap* bitmap, const CRect& srcRect, const CRect& dstRect, float alpha) {
  if (!bitmap || srcRect.isEmpty() || dstRect.isEmpty())
    return;
  // NaN passes the emptiness test and an infinite edge is never reached.
  if (!isFinite(srcRect) || !isFinite(dstRect))
    return;
  const CCoord tileWidth = srcRect.getWidth();
  const CCoord tileHeight = srcRect.getHeight();
  const CPoint offset(srcRect.left, srcRect.top);
  // Walks the target in steps of one tile. Tiles 10 wide over 0 to 25 are drawn at 0-10, 10-20 and
  // 20-25, the last one cut by the min below.
  for (CCoord y = dstRect.top; y < dstRect.bottom;) {
    for (CCoord x = dstRect.left; x < dstRect.right;) {
      CRect tile(x, y, std::min(x + tileWidth, dstRect.right), std::min(y + tileHeight, dstRect.bottom));
      drawBitmap(bitmap, tile, offset, alpha);
      // A tile too small to move a large coordinate would repeat for ever.
      const CCoord nextX = x + tileWidth;
      if (nextX <= x)
        break;
      x = nextX;
    }
    const CCoord nextY = y + tileHeight;
    if (nextY <= y)
      break;
    y = nextY;
  }
}

void CDrawContext::drawBitmapNinePartTiled(CBitmap* bitmap, const CRect& dest, const CNinePartTiledDescription& desc,
                                           float alpha) {
  if (!bitmap)
    return;
  CRect sources[CNinePartTiledDescription::kPartCount];
  CRect destinations[CNinePartTiledDescription::kPartCount];
  // The same insets cut the bitmap and the target, so corners normally keep their size while edges
  // and centre repeat. With insets of 10, a bitmap 30 wide has a middle part of 10, which fills
  // the 80 between the corners of a target 100 wide with 8 tiles.
  desc.calcRects(CRect(0, 0, bitmap->getWidth(), bitmap->getHeight()), sources);
  desc.calcRects(dest, destinations);
  // An inset of 0 gives empty parts, which fillRectWithBitmap skips.
  for (int i = 0; i < CNinePartTiledDescription::kPartCount; ++i)
    fillRectWithBitmap(bitmap, sources[i], destinations[i], alpha);
}

// ---- text ----

UTF8String& CDrawContext::textBuffer(UTF8StringPtr text) {
  // One buffer, made on first use, serves all UTF-8 calls. The returned reference is to that
  // buffer, so the next text call overwrites its contents.
  if (!drawStringHelper)
    drawStringHelper = std::make_unique<UTF8String>();
  drawStringHelper->assign(text ? text : "");
  return *drawStringHelper;
}

void CDrawContext::clearTextBuffer() {
  if (drawStringHelper)
    drawStringHelper->assign(static_cast<UTF8StringPtr>(nullptr));
}

void CDrawContext::drawString(IPlatformString* string, const CPoint& point, bool antialias) {
  if (!string || !currentState.font)
    return;
  if (const IFontPainter* painter = currentState.font->getFontPainter())
    painter->drawString(this, string, point, antialias);
}

void CDrawContext::drawString(IPlatformString* string, const CRect& rect, const CHoriTxtAlign hAlign, bool antialias) {
  if (!string || !currentState.font)
    return;
  const IFontPainter* painter = currentState.font->getFontPainter();
  if (!painter)
    return;
  CCoord gap = (rect.bottom - rect.top) / 2;
  auto platformFont = currentState.font->getPlatformFont();
  const double capHeight = platformFont ? platformFont->getCapHeight() : -1.;
  // Centres the capitals on the rectangle's middle. For 0 to 40 and a cap height of 10 the gap is
  // 20 - 5 = 15, the baseline is at 25 and capitals span 15 to 25. Without a cap height the font
  // size stands in: size 12 gives 20 - 6 + 1 = 15.
  if (capHeight > 0)
    gap -= capHeight / 2;
  else
    gap = gap - currentState.font->getSize() / 2 + 1;
  CPoint point(rect.left, rect.bottom - gap);
  // Only centred and right-aligned text needs measuring. In 0 to 100, text 30 wide starts at 35
  // when centred and at 70 when right aligned.
  if (hAlign != kLeftText) {
    const CCoord width = painter->getStringWidth(this, string, antialias);
    if (hAlign == kCenterText)
      point.x = rect.left + (rect.right - rect.left) / 2 - width / 2;
    else
      point.x = rect.right - width;
  }
  painter->drawString(this, string, point, antialias);
}

void CDrawContext::drawString(UTF8StringPtr string, const CPoint& point, bool antialias) {
  drawString(textBuffer(string).getPlatformString(), point, antialias);
  clearTextBuffer();
}

void CDrawContext::drawString(UTF8StringPtr string, const CRect& rect, const CHoriTxtAlign hAlign, bool antialias) {
  drawString(textBuffer(string).getPlatformString(), rect, hAlign, antialias);
  clearTextBuffer();
}

CCoord CDrawContext::getStringWidth(IPlatformString* string) {
  // Callers should test for the negative result before using it in a layout, as it is not a width.
  if (!string || !currentState.font)
    return -1.;
  const IFontPainter* painter = currentState.font->getFontPainter();
  if (!painter)
    return -1.;
  return painter->getStringWidth(this, string, true);
}

CCoord CDrawContext::getStringWidth(UTF8StringPtr string) {
  // The text stays in the buffer until the next text operation.
  return getStringWidth(textBuffer(string).getPlatformString());
}

void CDrawContext::drawIconAndText(CDrawContext* context, CBitmap* icon, int32_t iconPosition,
                                   CHoriTxtAlign textAlignment, CCoord margin, CRect r, const UTF8String& title,
                                   CFontDesc* font, const CColor& textColor, int32_t textTruncateMode) {
  // Works in two steps: it places and draws the icon while narrowing the text rectangle, then
  // draws the title there. The context's font and font colour stay changed afterwards.
  if (!context)
    return;
  const bool hasText = !title.empty();
  const CCoord fontSize = font ? font->getSize() : 0;
  CRect textRect = r;
  if (!icon) {
    if (textAlignment == kLeftText)
      textRect.left += margin;
    else if (textAlignment == kRightText)
      textRect.right -= margin;
  } else {
    const CCoord iw = icon->getWidth();
    const CCoord ih = icon->getHeight();
    const CCoord midY = r.top + r.getHeight() / 2;
    CRect iconRect(r.left, r.top, r.left + iw, r.top + ih);
    // placeY and placeX move the icon to an absolute top or left, keeping its size.
    auto placeY = [&](CCoord top) { iconRect.offset(0, top - iconRect.top); };
    auto placeX = [&](CCoord left) { iconRect.offset(left - iconRect.left, 0); };
    switch (iconPosition) {
      case kIconLeft:
        // With r from 0 to 100, an icon 16 wide and margin 4, the icon takes 4-20 and the text
        // 20-96, or 24-96 when left aligned.
        iconRect.offset(margin, 0);
        placeY(midY - ih / 2);
        textRect = CRect(iconRect.right, r.top, r.right - margin, r.bottom);
        if (textAlignment == kLeftText)
          textRect.left += margin;
        break;
      case kIconAbove:
      case kIconBelow:
        placeX(r.left + r.getWidth() / 2 - iw / 2);
        if (!hasText) {
          placeY(midY - ih / 2);
          break;
        }
        if (iconPosition == kIconAbove) {
          // Centres icon, margin and text line as one block. For height 60, icon 20, margin 4 and
          // font size 12, the icon spans 12-32 and the text 36-48, so the block 12-48 has its
          // middle at 30.
          placeY(midY - ((margin + fontSize) / 2 + ih / 2));
          textRect = CRect(r.left, iconRect.bottom + margin, r.right, iconRect.bottom + margin + fontSize);
        } else {
          // The mirrored case: with the same numbers the icon spans 28-48 and the text above it
          // 12-24.
          placeY(midY - ih / 2 + (margin + fontSize) / 2);
          const CCoord top = iconRect.top - (margin + fontSize);
          textRect = CRect(r.left, top, r.right, top + fontSize);
        }
        if (textAlignment == kLeftText)
          textRect.left = r.left + margin;
        else if (textAlignment == kRightText)
          textRect.right = r.right - margin;
        break;
      case kIconRight:
        placeX(r.right - margin - iw);
        placeY(midY - ih / 2);
        textRect = CRect(r.left + margin, r.top, iconRect.left, r.bottom);
        if (textAlignment == kRightText)
          textRect.right -= margin;
        break;
      // An unknown position leaves the icon at the top left of r and the text over all of r.
      default:
        break;
    }
    context->drawBitmap(icon, iconRect, CPoint(0, 0), 1.f);
  }
  if (!hasText)
    return;
  // setFont ignores null, so without a font the title is drawn in the context's current one.
  context->setFont(font);
  context->setFontColor(textColor);
  if (textTruncateMode != kTruncateNone) {
    // The shortened text is a named local so that its platform string lasts through the draw call.
    UTF8String shortened =
        createTruncatedText(textTruncateMode, title, font, textRect.getWidth(), CPoint(0, 0), 0);
    context->drawString(shortened.getPlatformString(), textRect, textAlignment, true);
  } else {
    context->drawString(title.getPlatformString(), textRect, textAlignment, true);
  }
}

// ---- offscreen ----

COffscreenContext::COffscreenContext(const CRect& surface) : CDrawContext(surface) {}

// The base is initialised before the bitmap member, so the size comes from b; a null bitmap gives
// an empty surface.
COffscreenContext::COffscreenContext(CBitmap* b)
    : CDrawContext(CRect(0, 0, b ? b->getWidth() : 0, b ? b->getHeight() : 0)), bitmap(b) {}

COffscreenContext::~COffscreenContext() { bitmap = nullptr; }

CCoord COffscreenContext::getWidth() const { return bitmap ? bitmap->getWidth() : 0; }

CCoord COffscreenContext::getHeight() const { return bitmap ? bitmap->getHeight() : 0; }

void COffscreenContext::copyFrom(CDrawContext* context, CRect destRect, CPoint srcOffset) {
  if (bitmap)
    bitmap->draw(context, destRect, srcOffset, 1.f);
}

COffscreenContext* COffscreenContext::create(IPlatformFrame* platformFrame, CCoord width, CCoord height,
                                             double scaleFactor) {
  // Written as a negated test so that NaN is refused too; width < 1 would be false for NaN and let
  // it through.
  if (!(width >= 1 && height >= 1) || !platformFrame)
    return nullptr;
  return platformFrame->createOffscreenContext(width, height, scaleFactor);
}

}  // namespace QPNGUI
