// Text and number conversion that never depends on the C locale.
//
// 16-bit text is UTF-16 in char16_t. Malformed input never fails: every invalid UTF-8
// sequence or unpaired surrogate becomes U+FFFD, and a character that Windows-1252 cannot
// hold becomes the caller's replacement byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace xhplat {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

std::u16string Cp1252ToUtf16(std::string_view cp1252);
std::string Utf16ToCp1252(std::u16string_view utf16, char replacement = '?');

// Decimal integers and fixed-point numbers, always with '.' as the decimal mark.
std::string FormatInt(int64_t value);
std::string FormatUInt(uint64_t value);
std::string FormatHex(uint64_t value, int minDigits = 0, bool upper = true);
// Like printf("%.*f", decimals, value); non-finite values give "inf", "-inf" or "nan".
std::string FormatFixed(double value, int decimals);
// Shortest text that reads back to the same double.
std::string FormatDouble(double value);

// Parse the whole text (leading and trailing blanks allowed); nullopt on any other text or
// on overflow.
std::optional<int64_t> ParseInt(std::string_view text);
std::optional<uint64_t> ParseUInt(std::string_view text, int base = 10);
std::optional<double> ParseDouble(std::string_view text);

}  // namespace xhplat
