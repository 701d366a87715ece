// Shortening a text to a width with "..".
#pragma once

#include <cstdint>

#include "cpoint.h"
#include "cstring.h"

namespace QPNGUI {

enum CTextTruncateMode : int32_t {
  kTruncateNone = 0,
  kTruncateHead = 1,  // characters are removed at the start
  kTruncateTail = 2,  // characters are removed at the end
};

// Flag bit of createTruncatedText: empty result when nothing but ".." would remain.
inline constexpr int32_t kTruncateRemoveIfOnlyDots = 1;

// The longest shortened form of text whose width (the font painter's, plus 2 * offset.x)
// fits maxWidth, with ".." where characters went. A copy of text for mode 0, without a
// painter, or when it fits. Never splits or runs past a UTF-8 sequence, even a broken one.
UTF8String createTruncatedText(int32_t mode, const UTF8String& text, CFontDesc* font, CCoord maxWidth,
                               const CPoint& textInset = CPoint(0, 0), int32_t flags = 0);

}  // namespace QPNGUI
