#include "ctexttruncation.h"

#include <algorithm>
#include <string>

#include "cfont.h"
#include "platform/iplatformfont.h"

namespace QPNGUI {

namespace {

CCoord measureTruncated(const IFontPainter* painter, const UTF8String& text, const CPoint& inset) {
  return painter->getStringWidth(nullptr, text.getPlatformString(), true) + inset.x * 2;
}

// Length of the sequence that starts with lead byte c.
std::size_t utf8SequenceLength(unsigned char c) {
  if ((c & 0x80) == 0)
    return 1;
  if ((c & 0x20) == 0)
    return 2;
  if ((c & 0x10) == 0)
    return 3;
  return 4;
}

}  // namespace

UTF8String createTruncatedText(int32_t mode, const UTF8String& text, CFontDesc* font, CCoord maxWidth,
                               const CPoint& textInset, int32_t flags) {
  if (mode == kTruncateNone || !font)
    return text;
  const IFontPainter* painter = font->getFontPainter();
  if (!painter)
    return text;
  CCoord width = measureTruncated(painter, text, textInset);
  // Also when either width is NaN: nothing says the text is too wide.
  if (!(width > maxWidth))
    return text;

  const std::string& bytes = text.getString();
  std::size_t left = 0;
  std::size_t right = bytes.size();
  UTF8String result;
  while (width > maxWidth && left != right) {
    std::string candidate;
    if (mode == kTruncateHead) {
      // A lead byte that promises more bytes than remain stops at the end.
      left += std::min(utf8SequenceLength(static_cast<unsigned char>(bytes[left])), right - left);
      candidate = "..";
    } else {
      std::size_t back = 1;
      if (static_cast<unsigned char>(bytes[right - 1]) & 0x80) {
        back = 2;
        while (back < 4 && back < right - left && !(static_cast<unsigned char>(bytes[right - back]) & 0x40))
          ++back;
      }
      right -= std::min(back, right - left);
    }
    candidate.append(bytes, left, right - left);
    if (mode != kTruncateHead)
      candidate += "..";
    result = std::move(candidate);
    width = measureTruncated(painter, result, textInset);
  }
  if (left == right && (flags & kTruncateRemoveIfOnlyDots))
    return UTF8String();
  return result;
}

}  // namespace QPNGUI
