/*
 * Converts text between UTF-8, UTF-16 and Windows-1252, and numbers to and from text independently
 * of the locale. Malformed or unmappable characters become a replacement rather than an error, so
 * the converters report no failure. The number formatters build on to_chars and the parsers on
 * from_chars. A parser trims blanks, drops a leading plus and then needs the whole remainder to be
 * one number, or it returns nullopt.
 */
#include "xhplat/text.h"

#include <array>
#include <charconv>
#include <cmath>

namespace xhplat {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        // Above 0xFFFF the 20 bits left after the subtraction split into two halves: 0x1F600
        // becomes 0xF600, which gives 0xD83D and 0xDE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// The lead byte tells the length and each later byte carries six bits: 0x20AC becomes E2 82 AC.
// Surrogates are not checked here, so the caller replaces them first.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Windows-1252 0x80..0x9F; 0 marks the five undefined bytes, which map to C1 controls as
// Windows does.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Strips only spaces and tabs; a trailing newline stays and makes the parsers refuse the text.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view in) {
    std::u16string out;
    // Enough for any input, since no sequence yields more UTF-16 units than it has bytes.
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        const auto b0 = static_cast<uint8_t>(in[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        int len = 0;
        char32_t cp = 0;
        // The smallest code point that needs this many bytes. It exposes overlong forms: C0 80
        // decodes to 0, which is below 0x80, and is refused.
        char32_t min = 0;
        if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
        else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
        else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
        else { AppendUtf16(out, kReplacement); ++i; continue; }

        // Counts the lead byte plus the continuation bytes found. The byte that stops the loop is
        // not consumed, so it can start the next character.
        int got = 1;
        while (got < len && i + got < in.size() &&
               (static_cast<uint8_t>(in[i + got]) & 0xC0) == 0x80) {
            cp = (cp << 6) | (static_cast<uint8_t>(in[i + got]) & 0x3F);
            ++got;
        }
        if (got < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            // One replacement for the maximal bad prefix, then resynchronise.
            AppendUtf16(out, kReplacement);
            // E2 82 41 stops with got at 2, giving one replacement and then "A". A complete but
            // invalid sequence such as ED A0 80 is skipped whole, also for one replacement.
            i += got;
            continue;
        }
        AppendUtf16(out, cp);
        i += len;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view in) {
    std::string out;
    // Only a first guess: one unit can need three bytes, and the string then grows.
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        char32_t cp = in[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
            in[i + 1] <= 0xDFFF) {
            // Joins a high and a low surrogate: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The extra step of i passes over the low half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A surrogate without its partner has no valid UTF-8 form.
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::u16string Cp1252ToUtf16(std::string_view in) {
    std::u16string out;
    out.reserve(in.size());
    for (char c : in) {
        const auto b = static_cast<uint8_t>(c);
        // Outside the table a byte equals its code point: 0x80 becomes 0x20AC, while 0x81 has a 0
        // entry and stays 0x81.
        if (b >= 0x80 && b <= 0x9F && kCp1252High[b - 0x80] != 0)
            out.push_back(kCp1252High[b - 0x80]);
        else
            out.push_back(b);
    }
    return out;
}

std::string Utf16ToCp1252(std::u16string_view in, char replacement) {
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const char16_t c = in[i];
        // 0x80 to 0x9F are left out because those bytes mostly stand for other characters in
        // Windows-1252.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        char mapped = replacement;
        for (size_t k = 0; k < kCp1252High.size(); ++k) {
            // The second test sends the five undefined controls back to their own bytes, so they
            // survive a round trip. A null character was copied above and cannot match a 0 entry
            // here.
            if (kCp1252High[k] == c || (kCp1252High[k] == 0 && c == 0x80 + k)) {
                mapped = static_cast<char>(0x80 + k);
                break;
            }
        }
        // A surrogate pair is one character and gets one replacement.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
            in[i + 1] <= 0xDFFF)
            ++i;
        out.push_back(mapped);
    }
    return out;
}

std::string FormatInt(int64_t value) {
    // The longest result, INT64_MIN, takes 20 characters. to_chars writes no terminator, so the
    // length comes from r.ptr.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string FormatUInt(uint64_t value) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string FormatHex(uint64_t value, int minDigits, bool upper) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value, 16);
    std::string s(buf, r.ptr);
    if (upper)
        for (auto& ch : s) if (ch >= 'a' && ch <= 'f') ch = static_cast<char>(ch - 'a' + 'A');
    // Pads but never cuts: 0xAB with four digits gives "00AB", and 0x12345 keeps its five.
    if (static_cast<int>(s.size()) < minDigits) s.insert(0, minDigits - s.size(), '0');
    return s;
}

std::string FormatFixed(double value, int decimals) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // A negative count is treated as 0, which also keeps the size below from going under 312.
    if (decimals < 0) decimals = 0;
    // Largest finite double has 309 integer digits; add sign, point and the decimals.
    std::string out(312 + static_cast<size_t>(decimals), '\0');
    auto r = std::to_chars(out.data(), out.data() + out.size(), value, std::chars_format::fixed,
                           decimals);
    out.resize(r.ptr - out.data());
    return out;
}

std::string FormatDouble(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buf[64];
    // Without a precision to_chars writes the shortest text that reads back as the same double, so
    // 0.1 gives "0.1".
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::optional<int64_t> ParseInt(std::string_view text) {
    text = Trim(text);
    // from_chars does not accept a leading plus, so it is removed first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int64_t v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // An out-of-range number sets r.ec, and a leftover such as the "x" in "12x" leaves r.ptr short
    // of the end; both give nullopt.
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

// The base must be 2 to 36 and no prefix is understood: in base 16 "ff" gives 255, but "0xff"
// stops at the "x" and gives nullopt.
std::optional<uint64_t> ParseUInt(std::string_view text, int base) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    uint64_t v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v, base);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<double> ParseDouble(std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double v = 0;
    // Exponents such as "1e3" are accepted, and so are "inf" and "nan", so a caller that needs a
    // finite number must check for it.
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

}  // namespace xhplat
