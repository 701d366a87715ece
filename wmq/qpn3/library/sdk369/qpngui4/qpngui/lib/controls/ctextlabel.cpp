/*
 * Labels that show a text of their own. The single-line label keeps the full text beside a
 * shortened copy; changes of text, style, width or truncation mode recompute the copy, and draw
 * uses the full text while the copy is empty. The multi-line label caches laid-out lines instead:
 * an empty cache with a text present means the layout is out of date, and drawRect or
 * getMaxLineWidth rebuilds it on demand. With automatic height an attached label lays out as soon
 * as its text changes, because the height is taken from the last line.
 */
#include "ctextlabel.h"

#include <algorithm>

#include "../cdrawcontext.h"
#include "../platform/iplatformfont.h"

namespace QPNGUI {

const IdStringPtr CTextLabel::kMsgTruncatedTextChanged = "CTextLabel::kMsgTruncatedTextChanged";

namespace {

// The painter of a font that can measure, or null.
const IFontPainter* painterOf(CFontDesc* font) {
  if (!font || !font->getPlatformFont())
    return nullptr;
  return font->getFontPainter();
}

CCoord measureLabelText(const IFontPainter* painter, CDrawContext* context, const std::string& text) {
  const UTF8String s(text);
  return painter->getStringWidth(context, s.getPlatformString(), true);
}

// Bytes of the UTF-8 sequence that starts with lead (never past the end).
std::size_t utf8SequenceAt(const std::string& s, std::size_t pos) {
  const auto c = static_cast<unsigned char>(s[pos]);
  // 4 stands when all the tested bits are set. 0xC3 has bit 0x20 clear and gives 2; 0xE4 has it
  // set but 0x10 clear and gives 3.
  std::size_t n = 4;
  if ((c & 0x80) == 0)
    n = 1;
  else if ((c & 0x20) == 0)
    n = 2;
  else if ((c & 0x10) == 0)
    n = 3;
  return std::min(n, s.size() - pos);
}

// The classic locale's white space.
bool isClassicSpace(unsigned char c) {
  // Bytes of multi-byte UTF-8 characters are 0x80 or above and match none of these, so testing
  // single bytes can't split a character.
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Characters after which a line may break.
bool isBreakPunctuation(unsigned char c) {
  switch (c) {
    case '!': case '&': case '*': case '+': case ',': case '-': case '.':
    case '/': case ':': case ';': case '?': case '\\': case '_':
      return true;
    default:
      return false;
  }
}

bool touches(const CRect& a, const CRect& b) {
  // Edges count: rectangles that only share a border touch.
  return a.left <= b.right && a.right >= b.left && a.top <= b.bottom && a.bottom >= b.top;
}

}  // namespace

// ---- CTextLabel ----

CTextLabel::CTextLabel(const CRect& size, UTF8StringPtr txt, CBitmap* background, int32_t style)
    : CParamDisplay(size, background, style) {
  if (txt)
    setText(UTF8String(txt));
}

CTextLabel::CTextLabel(const CTextLabel& other) : CParamDisplay(other), textTruncateMode(other.textTruncateMode) {
  // Going through setText also computes the shortened text for this copy; the initialiser list has
  // already set the mode it depends on.
  setText(other.getText());
}

CTextLabel::~CTextLabel() = default;

void CTextLabel::setText(const UTF8String& txt) {
  if (text == txt)
    return;
  text = txt;
  if (textTruncateMode != kTruncateNone)
    updateShortenedText();
  setDirty(true);
}

void CTextLabel::setTextTruncateMode(int32_t mode) {
  if (mode == textTruncateMode)
    return;
  textTruncateMode = mode;
  // Needed for kTruncateNone too, where it empties the shortened text so that draw returns to the
  // full one.
  updateShortenedText();
}

void CTextLabel::updateShortenedText() {
  if (textRotation != 0) {
    if (!truncatedText.empty())
      truncatedText.clear();
    return;
  }
  if (textTruncateMode != kTruncateNone && !text.empty() && painterOf(fontID)) {
    const int32_t mode = textTruncateMode == kTruncateHead ? kTruncateHead : kTruncateTail;
    // The inset is taken off both sides: a view 100 wide with an inset of 2 leaves 96 for the
    // text.
    truncatedText = createTruncatedText(mode, text, fontID, getViewSize().getWidth() - textInset.x * 2., CPoint(0, 0), 0);
    if (truncatedText == text)
      truncatedText.clear();
    changed(kMsgTruncatedTextChanged);
    return;
  }
  if (!truncatedText.empty())
    truncatedText.clear();
}

void CTextLabel::draw(CDrawContext* context) {
  drawBack(context);
  drawPlatformText(context, truncatedText.empty() ? text.getPlatformString() : truncatedText.getPlatformString());
  setDirty(false);
}

bool CTextLabel::onWheel(const CPoint&, const CMouseWheelAxis&, const float&, const CButtonState&) { return false; }

bool CTextLabel::onWheel(const CPoint&, const float&, const CButtonState&) { return false; }

void CTextLabel::drawStyleChanged() {
  if (textTruncateMode != kTruncateNone)
    updateShortenedText();
  setDirty(true);
}

void CTextLabel::setViewSize(const CRect& rect, bool invalid) {
  // Read before the base call replaces it. A change of height alone keeps the shortened text.
  const CCoord oldWidth = getViewSize().getWidth();
  CParamDisplay::setViewSize(rect, invalid);
  if (textTruncateMode != kTruncateNone && getViewSize().getWidth() != oldWidth)
    updateShortenedText();
}

bool CTextLabel::sizeToFit() {
  const IFontPainter* painter = painterOf(fontID);
  if (!painter)
    return false;
  // Measures the full text, not the shortened one, so a truncated label can grow back to its whole
  // length.
  const CCoord width = painter->getStringWidth(nullptr, text.getPlatformString(), true);
  // The negated test refuses a NaN width as well as zero.
  if (!(width > 0))
    return false;
  CRect r(getViewSize());
  r.right = r.left + width + textInset.x * 2.;
  setViewSize(r, true);
  setMouseableArea(r);
  return true;
}

void CTextLabel::valueChanged() {
  if (valueToStringFunction) {
    std::string result;
    // When the function returns false the label keeps its present text.
    if (valueToStringFunction(getValue(), result, this))
      setText(UTF8String(std::move(result)));
  }
  CParamDisplay::valueChanged();
}

// ---- CMultiLineTextLabel ----

CMultiLineTextLabel::CMultiLineTextLabel(const CRect& size) : CTextLabel(size) {}

CMultiLineTextLabel::CMultiLineTextLabel(const CMultiLineTextLabel& other)
    : CTextLabel(other), autoHeight(other.autoHeight), lineLayout(other.lineLayout) {}

CMultiLineTextLabel::~CMultiLineTextLabel() = default;

void CMultiLineTextLabel::setLineLayout(LineLayout layout) {
  if (layout == lineLayout)
    return;
  lineLayout = layout;
  lines.clear();
}

void CMultiLineTextLabel::setAutoHeight(bool state) {
  if (state == autoHeight)
    return;
  autoHeight = state;
  if (autoHeight && isAttached())
    recalculateHeight();
}

CCoord CMultiLineTextLabel::getMaxLineWidth() {
  if (lines.empty() && !text.empty())
    layoutLines(nullptr);
  // Only the clip layout stores the measured text width in its rectangles. In the other layouts
  // each line spans the view less both insets, so a view 100 wide with an inset of 2 gives 96
  // however short the text is.
  CCoord width = 0;
  for (const Line& line : lines)
    width = std::max(width, line.r.getWidth());
  return width;
}

void CMultiLineTextLabel::layoutLines(CDrawContext* context) {
  lines.clear();
  // The shared pointer holds the platform font for as long as its painter is used below.
  SharedPointer<IPlatformFont> platformFont = fontID ? fontID->getPlatformFont() : nullptr;
  const IFontPainter* painter = platformFont ? platformFont->getPainter() : nullptr;
  if (!painter)
    return;
  const CCoord lineHeight = platformFont->getAscent() + platformFont->getDescent() + platformFont->getLeading();
  const CCoord width = getViewSize().getWidth();
  const CCoord maxWidth = width - textInset.x * 2.;

  std::vector<std::string> paragraphs;
  const std::string& all = text.getString();
  std::size_t begin = 0;
  // An empty paragraph between two newlines keeps its line, but a final newline adds none:
  // "a\n\nb" gives three paragraphs, "a\n" gives one.
  while (begin < all.size()) {
    const std::size_t nl = all.find('\n', begin);
    if (nl == std::string::npos) {
      paragraphs.push_back(all.substr(begin));
      break;
    }
    paragraphs.push_back(all.substr(begin, nl - begin));
    begin = nl + 1;
  }

  // Lines advance by lineHeight, while each rectangle is textInset.y taller, so neighbours overlap
  // by that inset. With an inset of 2 and a line height of 12 the tops are 2, 14, 26 and the
  // bottoms 16, 28, 40.
  CCoord y = textInset.y;
  for (const std::string& paragraph : paragraphs) {
    const CCoord paragraphWidth = measureLabelText(painter, context, paragraph);
    if (lineLayout == LineLayout::clip) {
      lines.push_back({CRect(textInset.x, y, textInset.x + paragraphWidth, y + lineHeight + textInset.y), paragraph});
      y += lineHeight;
    } else if (paragraphWidth <= maxWidth) {
      lines.push_back({CRect(textInset.x, y, width - textInset.x, y + lineHeight + textInset.y), paragraph});
      y += lineHeight;
    } else if (lineLayout == LineLayout::truncate) {
      const UTF8String shortened = createTruncatedText(kTruncateTail, UTF8String(paragraph), fontID, maxWidth);
      lines.push_back({CRect(textInset.x, y, width - textInset.x, y + lineHeight + textInset.y), shortened});
      y += lineHeight;
    } else {
      wrapParagraph(paragraph, painter, context, y, lineHeight);
    }
  }
}

void CMultiLineTextLabel::wrapParagraph(const std::string& p, const IFontPainter* painter, CDrawContext* context,
                                        CCoord& y, CCoord lineHeight) {
  const CCoord width = getViewSize().getWidth();
  const CCoord maxWidth = width - textInset.x * 2.;
  const std::size_t end = p.size();
  auto addLine = [&](std::size_t from, std::size_t to) {
    lines.push_back({CRect(textInset.x, y, width - textInset.x, y + lineHeight + textInset.y), p.substr(from, to - from)});
    y += lineHeight;
  };
  // Greedy wrapping over byte positions: start opens the line, brk is the last place to break and
  // current the character being tried. With room for five equally wide characters, "abc def"
  // overflows at "e"; brk is 3, so "abc" is added, the space is dropped and scanning resumes at
  // "d".
  std::size_t start = 0;
  // The value end means that no break position has been found on this line.
  std::size_t brk = end;
  std::size_t current = 0;
  while (current < end && p[current] != 0) {
    const auto c = static_cast<unsigned char>(p[current]);
    if (isClassicSpace(c)) {
      brk = current;
    } else if (isBreakPunctuation(c)) {
      // Breaking after the character keeps it on the upper line, whereas a space is broken before.
      ++current;
      brk = current;
    }
    if (current >= end)
      break;
    // The whole run from start is measured again for each character, including all bytes of the
    // current one, so a sequence is never cut for measuring.
    const CCoord candidateWidth = measureLabelText(painter, context, p.substr(start, current + utf8SequenceAt(p, current) - start));
    if (candidateWidth > maxWidth) {
      // A word longer than the line is split before the character that overflows: with room for
      // five, "abcdefg" becomes "abcde" and "fg".
      if (brk == end || brk == start)
        brk = current;
      current = brk;
      addLine(start, current);
      // One white-space character at the break is swallowed; further ones open the next line.
      start = (current < end && isClassicSpace(static_cast<unsigned char>(p[current]))) ? current + 1 : current;
      brk = end;
    }
    // Also runs after a line was added, which keeps the loop moving even when a single character
    // is wider than the line.
    current += utf8SequenceAt(p, current);
  }
  if (start < end)
    addLine(start, end);
}

void CMultiLineTextLabel::recalculateHeight() {
  const CRect old = getViewSize();
  CRect r(old);
  // Needs a current layout, since no lines means height 0. With an inset of 2 and a last bottom of
  // 40 the height becomes 42.
  r.bottom = lines.empty() ? r.top : r.top + textInset.y + lines.back().r.bottom;
  // Calls CView directly: this class's own setViewSize would clear the lines on the change of
  // height.
  CView::setViewSize(r, true);
  if (textTruncateMode != kTruncateNone && getViewSize().getWidth() != old.getWidth())
    updateShortenedText();
}

void CMultiLineTextLabel::drawRect(CDrawContext* context, const CRect& updateRect) {
  // Must precede the drawing below, which only walks the cached lines.
  if (!text.empty() && lines.empty())
    layoutLines(context);
  drawBack(context);
  context->saveGlobalState();
  CRect clip(updateRect);
  clip.inset(textInset.x, textInset.y);
  CRect current;
  context->getClipRect(current);
  clip.bound(current);
  context->setClipRect(clip);
  context->setDrawMode(CDrawMode::kAntiAliasing);
  context->setFont(fontID, 0, -1);
  const CPoint corner = getViewSize().getTopLeft();
  const bool moved = corner.x != 0 || corner.y != 0;
  if (moved)
    context->pushTransform(CGraphicsTransform().translate(corner.x, corner.y));
  // Line rectangles are relative to the view's corner, so the clip is shifted the same way before
  // the comparisons; the context has already received it unshifted.
  clip.offset(-corner.x, -corner.y);
  if (style & kStyleShadowText) {
    context->pushTransform(CGraphicsTransform().translate(shadowTextOffset.x, shadowTextOffset.y));
    context->setFontColor(shadowColor);
    for (Line& line : lines)
      if (touches(line.r, clip))
        context->drawString(line.str.getPlatformString(), line.r, horiTxtAlign, antialias);
    context->popTransform();
  }
  context->setFontColor(fontColor);
  for (Line& line : lines) {
    if (!touches(line.r, clip)) {
      // Lines are stored from top to bottom, so a miss that ends below the clip ends the loop,
      // while one above it is only skipped.
      if (line.r.bottom > clip.bottom)
        break;
      continue;
    }
    context->drawString(line.str.getPlatformString(), line.r, horiTxtAlign, antialias);
  }
  context->restoreGlobalState();
  setDirty(false);
  if (moved)
    context->popTransform();
}

void CMultiLineTextLabel::drawStyleChanged() {
  lines.clear();
  if (textTruncateMode != kTruncateNone)
    updateShortenedText();
  setDirty(true);
}

void CMultiLineTextLabel::setViewSize(const CRect& rect, bool invalid) {
  const CRect& old = getViewSize();
  // Compared before the base call changes the size. In the clip layout a new width alone keeps the
  // lines, as their rectangles don't depend on it.
  if (rect.getWidth() != old.getWidth() || rect.getHeight() != old.getHeight()) {
    if (lineLayout != LineLayout::clip || rect.getHeight() != old.getHeight())
      lines.clear();
  }
  CTextLabel::setViewSize(rect, invalid);
}

void CMultiLineTextLabel::setValue(float val) {
  CControl::setValue(val);
  if (valueToStringFunction) {
    std::string result;
    // Converts getValue() rather than val, so the text follows what the control stored.
    if (valueToStringFunction(getValue(), result, this))
      setText(UTF8String(std::move(result)));
  }
}

void CMultiLineTextLabel::setText(const UTF8String& txt) {
  if (txt == getText())
    return;
  // The base stores the text first, because layoutLines reads it from the member.
  CTextLabel::setText(txt);
  lines.clear();
  if (autoHeight && isAttached()) {
    layoutLines(nullptr);
    recalculateHeight();
  }
}

void CMultiLineTextLabel::setTextTruncateMode(int32_t) {
  if (textTruncateMode == kTruncateNone)
    return;
  // Set before the update, which then just empties the shortened text.
  textTruncateMode = kTruncateNone;
  updateShortenedText();
}

}  // namespace QPNGUI
