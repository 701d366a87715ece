/*
 * Converts GUIDs to and from the 38-character braced text form, writing upper case and reading
 * either case. Both directions work on field values rather than on memory, so the text does not
 * depend on byte order. The UTF-16 versions go through the narrow ones.
 */
#include "xhplat/com.h"
#include "xhplat/text.h"

namespace xhplat {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads `digits` hex digits at text[pos].
bool ReadHex(std::string_view text, size_t pos, int digits, uint32_t& out) {
    out = 0;
    for (int i = 0; i < digits; ++i) {
        // No bounds check here: ParseGuid has already made sure of 38 characters, and its last
        // read ends at index 36.
        const int v = HexValue(text[pos + i]);
        if (v < 0) return false;
        out = (out << 4) | static_cast<uint32_t>(v);
    }
    return true;
}

}  // namespace

std::string GuidToString(const GUID& g) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string s = "{";
    auto put = [&](uint32_t v, int digits) {
        // Highest digit first, with leading zeros: put(0x1A, 4) shifts by 12, 8, 4 and 0 and
        // appends 001A.
        for (int i = digits - 1; i >= 0; --i) s += kHex[(v >> (i * 4)) & 0xF];
    };
    put(g.Data1, 8);
    s += '-';
    put(g.Data2, 4);
    s += '-';
    put(g.Data3, 4);
    s += '-';
    put(g.Data4[0], 2);
    put(g.Data4[1], 2);
    s += '-';
    for (int i = 2; i < 8; ++i) put(g.Data4[i], 2);
    s += '}';
    return s;
}

std::u16string GuidToString16(const GUID& guid) { return Utf8ToUtf16(GuidToString(guid)); }

std::optional<GUID> ParseGuid(std::string_view t) {
    // The length test must come first, as the fixed indexes after it rely on it.
    if (t.size() != 38 || t.front() != '{' || t.back() != '}' || t[9] != '-' || t[14] != '-' ||
        t[19] != '-' || t[24] != '-')
        return std::nullopt;
    GUID g{};
    uint32_t v = 0;
    if (!ReadHex(t, 1, 8, v)) return std::nullopt;
    g.Data1 = v;
    if (!ReadHex(t, 10, 4, v)) return std::nullopt;
    g.Data2 = static_cast<uint16_t>(v);
    if (!ReadHex(t, 15, 4, v)) return std::nullopt;
    g.Data3 = static_cast<uint16_t>(v);
    // The step from 22 to 25 skips the dash at 24.
    const size_t bytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(t, bytePos[i], 2, v)) return std::nullopt;
        g.Data4[i] = static_cast<uint8_t>(v);
    }
    return g;
}

std::optional<GUID> ParseGuid(std::u16string_view text) {
    // Refusing non-ASCII first keeps one byte per character, so the fixed positions also hold
    // after the conversion.
    for (char16_t c : text)
        if (c > 0x7F) return std::nullopt;
    return ParseGuid(std::string_view(Utf16ToUtf8(text)));
}

}  // namespace xhplat
