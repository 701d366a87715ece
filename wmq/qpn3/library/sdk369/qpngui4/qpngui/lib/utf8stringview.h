// Read-only helpers over UTF-8 text: numbers read in the classic locale, and trimming by a
// code-point predicate.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "cstring.h"

namespace QPNGUI {

class UTF8StringView {
public:
  UTF8StringView(UTF8StringPtr text) : text(text ? text : "") {}
  UTF8StringView(const UTF8String& text) : text(text.getString()) {}

  // The number at the start of the text (leading blanks skipped), with a full stop as
  // decimal point and no grouping, whatever the C locale; 0 when the text holds none. The
  // precision is that of the stream the text is read with and does not change the value.
  double toDouble(uint32_t precision = 8) const;
  float toFloat(uint32_t precision = 8) const { return static_cast<float>(toDouble(precision)); }

  std::string_view view() const { return text; }

private:
  std::string_view text;
};

// textToNumber of the kit: UTF8StringView (text).toDouble (precision).
double textToNumber(UTF8StringPtr text, uint32_t precision = 8);

struct TrimOptions {
  enum : uint32_t { kLeft = 1, kRight = 2, kBoth = kLeft | kRight };
  using Predicate = std::function<bool(char32_t)>;

  uint32_t where{kBoth};
  // Code points to remove; white space (isUnicodeSpace) when empty.
  Predicate predicate;
};

// A new text without the leading and/or trailing code points the options name. Bytes that
// are no valid UTF-8 stop the trimming on that side.
UTF8String trim(const UTF8String& text, const TrimOptions& options = TrimOptions());

}  // namespace QPNGUI
