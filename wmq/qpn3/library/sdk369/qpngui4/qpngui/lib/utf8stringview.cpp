/*
 * Reads a number from the start of UTF-8 text and strips code points from its ends. Numbers go
 * through std::from_chars after ASCII blanks are skipped, so the C locale plays no part. Trimming
 * moves two byte offsets inwards over one view, one decoded code point at a time, and copies only
 * the range left between them.
 */
#include "utf8stringview.h"

#include <charconv>
#include <cstring>

namespace QPNGUI {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes the code point at pos; its length in bytes, 0 for malformed or cut-off bytes.
std::size_t decode(std::string_view s, std::size_t pos, char32_t& cp) {
  const auto lead = static_cast<unsigned char>(s[pos]);
  // The high bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes. A continuation
  // byte (0x80 to 0xBF) matches no pattern and gives 0.
  std::size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || pos + len > s.size())
    return 0;
  cp = len == 1 ? lead : len == 2 ? (lead & 0x1F) : len == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (std::size_t i = 1; i < len; ++i) {
    const auto c = static_cast<unsigned char>(s[pos + i]);
    if (!isContinuation(c))
      return 0;
    // Each continuation byte adds six bits: C3 BC starts as 3 and becomes (3 << 6) | 0x3C = 0xFC.
    cp = (cp << 6) | (c & 0x3F);
  }
  return len;
}

}  // namespace

double UTF8StringView::toDouble(uint32_t) const {
  std::size_t pos = 0;
  while (pos < text.size() && isBlank(text[pos]))
    ++pos;
  // A stream takes a leading plus sign; from_chars does not.
  if (pos < text.size() && text[pos] == '+' && pos + 1 < text.size() && text[pos + 1] != '-')
    ++pos;
  double value = 0;
  const char* first = text.data() + pos;
  const char* last = text.data() + text.size();
  // Parsing stops at the first character that does not fit, so "12abc" gives 12.
  auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  // A value out of double's range also sets ec and so reads as 0.
  if (ec != std::errc() || ptr == first)
    return 0;
  return value;
}

double textToNumber(UTF8StringPtr text, uint32_t precision) { return UTF8StringView(text).toDouble(precision); }

UTF8String trim(const UTF8String& text, const TrimOptions& options) {
  const std::string_view s = text.getString();
  auto remove = [&](char32_t cp) { return options.predicate ? options.predicate(cp) : isUnicodeSpace(cp); };
  std::size_t begin = 0;
  std::size_t end = s.size();
  if (options.where & TrimOptions::kLeft) {
    while (begin < end) {
      char32_t cp = 0;
      const std::size_t len = decode(s, begin, cp);
      if (len == 0 || !remove(cp))
        break;
      begin += len;
    }
  }
  if (options.where & TrimOptions::kRight) {
    while (end > begin) {
      // Back over the continuation bytes to the lead byte.
      std::size_t start = end - 1;
      while (start > begin && isContinuation(static_cast<unsigned char>(s[start])))
        --start;
      char32_t cp = 0;
      const std::size_t len = decode(s, start, cp);
      // The character must end exactly at end. In "A" followed by a stray 0x80, start is 0 and len
      // 1, but end is 2, so trimming stops there.
      if (len == 0 || start + len != end || !remove(cp))
        break;
      end = start;
    }
  }
  return UTF8String(std::string(s.substr(begin, end - begin)));
}

}  // namespace QPNGUI
