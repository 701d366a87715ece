/*
 * Copies, measures, prints and scans text in fixed-size buffers owned by the caller. The copying
 * methods and the free copy functions all pass through copyLimited and differ only in the
 * character conversion they hand it. Printing formats into a std::string first and then cuts it to
 * the buffer. Scanning narrows the buffer to ASCII, strips blanks and one sign in startNumber, and
 * leaves the digits to std::from_chars, so the sign is put back at the end.
 */
#include "interfaces/ustring.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "xhplat/text.h"

namespace Kestrafin {

namespace {

// Copies up to limit characters, stopping after a terminator, then terminates the last
// position of the destination.
template <class D, class S, class Convert>
void copyLimited(D* dst, int32 dstSize, const S* src, int32 srcCount, Convert convert) {
    // A null pointer or a size of 0 or less leaves the destination untouched.
    if (!dst || !src || dstSize <= 0) return;
    // With dstSize 8, a srcCount of 3 gives a limit of 3, while -1 or 20 gives 8.
    const int32 limit = (srcCount >= 0 && srcCount < dstSize) ? srcCount : dstSize;
    for (int32 i = 0; i < limit; ++i) {
        dst[i] = convert(src[i]);
        // The test looks at the source character, not the converted one: 0x0100 narrows to a 0
        // byte, yet copying goes on.
        if (src[i] == 0) break;
    }
    // This cuts a text that filled the buffer. After a shorter copy without a terminator, the
    // positions in between keep their old content.
    dst[dstSize - 1] = 0;
}

// The step through int8 makes the sign extension independent of whether char8 is signed.
char16 widen(char8 c) {
    return char16(int16(int8(c)));
}
char8 lowByte(char16 c) {
    return char8(c & 0xFF);
}
char16 same16(char16 c) {
    return c;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The buffer as 8-bit text up to its terminator; a character outside 7-bit ends it and
// sets stoppedEarly (no number reads past it, but the text did not end there).
std::string asciiOf(const char16* text, int32 size, bool& stoppedEarly) {
    std::string out;
    stoppedEarly = false;
    // A negative size means no limit, so the text must then have a terminator.
    for (int32 i = 0; size < 0 || i < size; ++i) {
        const char16 c = text[i];
        if (c == 0) break;
        if (c > 0x7F) {
            stoppedEarly = true;
            break;
        }
        out.push_back(char(c));
    }
    return out;
}

// The scanner's start: the number text after blanks and an optional sign. End of input
// (nothing but blanks) is kEnd; a second sign or a non-ASCII character, which no number
// starts with, kNoNumber.
enum class NumberStart { kEnd, kNoNumber, kDigits };

struct NumberText {
    NumberStart start = NumberStart::kEnd;
    std::string text;
    size_t at = 0;  // where the digits start
    bool negative = false;
    // Computed from an offset on each call, because a stored pointer into a short string could
    // dangle once the struct is moved.
    const char* first() const { return text.c_str() + at; }
    const char* last() const { return text.c_str() + text.size(); }
};

NumberText startNumber(const char16* buffer, int32 size) {
    NumberText n;
    bool stoppedEarly = false;
    n.text = asciiOf(buffer, size, stoppedEarly);
    const std::string& s = n.text;
    size_t at = 0;
    while (at < s.size() && isBlank(s[at])) ++at;
    if (at == s.size()) {
        // Only blanks up to the end are end of input; a non-ASCII character is no number.
        if (stoppedEarly) n.start = NumberStart::kNoNumber;
        return n;
    }
    // This does not promise a digit: "abc" or a lone "-" also gets here and is turned down later
    // by from_chars.
    n.start = NumberStart::kDigits;
    // The sign is taken off here because from_chars accepts no '+', and no '-' for an unsigned
    // type. For " -12", at moves from 1 to 2 and negative is set.
    if (s[at] == '+' || s[at] == '-') {
        n.negative = s[at] == '-';
        ++at;
        // Without this check the floating-point from_chars would accept the second sign of "+-5".
        if (at < s.size() && (s[at] == '+' || s[at] == '-')) n.start = NumberStart::kNoNumber;
    }
    n.at = at;
    return n;
}

bool copyToWideBuffer(char16* buffer, int32 size, const std::string& text) {
    if (!buffer || size <= 0) return false;
    // One position is kept for the terminator: "12345" in a buffer of 4 becomes "123".
    const int32 n = int32(std::min<size_t>(text.size(), size_t(size - 1)));
    for (int32 i = 0; i < n; ++i) buffer[i] = char16(uchar(text[i]));
    buffer[n] = 0;
    return true;
}

}  // namespace

int32 UString::getLength() const {
    if (!thisBuffer || thisSize == 0) return 0;
    return lengthStr16(thisBuffer, thisSize);
}

UString& UString::assign(const char16* src, int32 count) {
    copyLimited(thisBuffer, thisSize, src, count, same16);
    return *this;
}

UString& UString::append(const char16* src, int32 count) {
    if (!thisBuffer || thisSize <= 0) return *this;
    const int32 length = getLength();
    // A full buffer without a terminator has length equal to its size, so room is 0 and only the
    // last position changes.
    const int32 room = thisSize - length;
    if (room > 0) {
        const int32 limit = (count >= 0 && count < room) ? count : room;
        copyLimited(thisBuffer + length, room, src, limit, same16);
    }
    thisBuffer[thisSize - 1] = 0;
    return *this;
}

UString& UString::fromAscii(const char8* src, int32 count) {
    copyLimited(thisBuffer, thisSize, src, count, widen);
    return *this;
}

const UString& UString::copyTo(char16* dst, int32 dstSize) const {
    copyLimited(dst, dstSize, thisBuffer, thisSize, same16);
    return *this;
}

const UString& UString::toAscii(char8* dst, int32 dstSize) const {
    copyLimited(dst, dstSize, thisBuffer, thisSize, lowByte);
    return *this;
}

bool UString::printFloat(double value, int32 precision) {
    return copyToWideBuffer(thisBuffer, thisSize, xhplat::FormatFixed(value, precision < 0 ? 6 : precision));
}

bool UString::printInt(int64 value) {
    return copyToWideBuffer(thisBuffer, thisSize, xhplat::FormatInt(value));
}

bool UString::scanFloat(double& value) const {
    if (!thisBuffer) return false;
    const NumberText n = startNumber(thisBuffer, thisSize);
    // kEnd returns false and kNoNumber true, both with value untouched.
    if (n.start != NumberStart::kDigits) return n.start == NumberStart::kNoNumber;
    double result = 0;
    const auto r = std::from_chars(n.first(), n.last(), result, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument) return true;
    // from_chars does not store a result when out of range, so the exponent's sign decides:
    // "1e-400" gives 0, "1e400" infinity.
    if (r.ec == std::errc::result_out_of_range) {
        // Like the C scanner: overflow gives infinity, underflow zero.
        const std::string digits(n.first(), r.ptr);
        const size_t e = digits.find_first_of("eE");
        const bool tiny = e != std::string::npos && digits.find('-', e) != std::string::npos;
        result = tiny ? 0.0 : HUGE_VAL;
    }
    value = n.negative ? -result : result;
    return true;
}

bool UString::scanInt(int64& value) const {
    if (!thisBuffer) return false;
    const NumberText n = startNumber(thisBuffer, thisSize);
    if (n.start != NumberStart::kDigits) return n.start == NumberStart::kNoNumber;
    // Parsing the magnitude as unsigned lets the most negative int64, whose magnitude is 2^63, be
    // read. Parsing stops at the first non-digit, so "12.7" gives 12.
    uint64 magnitude = 0;
    const auto r = std::from_chars(n.first(), n.last(), magnitude);
    if (r.ec == std::errc::invalid_argument) return true;
    const uint64 limit = n.negative ? uint64(INT64_MAX) + 1 : uint64(INT64_MAX);
    if (r.ec == std::errc::result_out_of_range || magnitude > limit) magnitude = limit;  // saturate
    // Negating in unsigned arithmetic avoids signed overflow: 0 - 2^63 wraps to 2^63, which
    // converts to INT64_MIN.
    value = n.negative ? int64(0 - magnitude) : int64(magnitude);
    return true;
}

void copyStr16ToStr8(char8* dst, const char16* src, int32 dstSize, int32 srcSize) {
    copyLimited(dst, dstSize, src, srcSize, lowByte);
}

void copyStr8ToStr16(char16* dst, const char8* src, int32 dstSize, int32 srcSize) {
    copyLimited(dst, dstSize, src, srcSize, widen);
}

void copyStr16(char16* dst, const char16* src, int32 dstSize, int32 srcSize) {
    copyLimited(dst, dstSize, src, srcSize, same16);
}

// The limit is tested before the character is read, so an unterminated buffer is not read past a
// positive max.
int32 lengthStr16(const char16* text, int32 max) {
    if (!text || max == 0) return 0;
    int32 n = 0;
    while ((max < 0 || n < max) && text[n] != 0) ++n;
    return n;
}

}  // namespace Kestrafin
