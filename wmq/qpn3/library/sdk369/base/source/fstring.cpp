/*
 * Implements text that is stored either as 8-bit characters or as UTF-16, with isWide telling
 * which. ConstString only refers to its characters and compares or copies them; String owns a
 * malloc block and converts it in place when the other width is asked for. The assign functions,
 * setChar16, remove and removeChars size the block through resize, which leaves len to its caller
 * unless the new length is 0. Conversions build a new block, free the old one and recount the
 * length.
 */
#include "base/source/fstring.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "base/source/fdebug.h"
#include "base/source/fplatform.h"
#include "xhplat/text.h"

namespace Kestrafin {

namespace {

const char8 kEmpty8[] = "";
const char16 kEmpty16[] = u"";

size_t strlen16(const char16* s) {
    size_t n = 0;
    if (s)
        while (s[n]) ++n;
    return n;
}

// 8-bit text in codePage to UTF-16; false for invalid characters or a page the platform
// cannot convert.
bool multiByteToWide(const char8* src, size_t n, uint32 codePage, std::u16string& out) {
    return Platform::codePageToUtf16(codePage, std::string_view(src, n), out);
}

// UTF-16 to 8-bit text in codePage; characters without a form become '?'.
bool wideToMultiByte(const char16* src, size_t n, uint32 codePage, std::string& out) {
    return Platform::utf16ToCodePage(codePage, std::u16string_view(src, n), out);
}

bool isSpace16(char16 c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Only the ASCII digits count. Other scripts' digits above 0xFF pass as letters in isAlpha16
// unless they lie in one of its excluded ranges.
bool isDigit16(char16 c) {
    return c >= '0' && c <= '9';
}

// ASCII letters, the Latin-1 letters and, above 0xFF, everything outside the blank,
// punctuation, symbol and private ranges.
bool isAlpha16(char16 c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // 0xD7 and 0xF7 are the multiplication and division signs among the accented letters.
    if (c < 0x100) return c == 0xAA || c == 0xB5 || c == 0xBA || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
    // Needed for U+1680, the one blank above 0xFF that the ranges below do not cover.
    if (isSpace16(c)) return false;
    if (c >= 0x2000 && c <= 0x2BFF) return false;
    if (c >= 0x3000 && c <= 0x303F) return false;
    // Covers the surrogates too, so both halves of a character beyond U+FFFF count as no letter.
    if (c >= 0xD800 && c <= 0xF8FF) return false;
    if (c >= 0xFE30 && c <= 0xFE4F) return false;
    if ((c >= 0xFF00 && c <= 0xFF20) || c == 0xFFFD) return false;
    return true;
}

bool isSpace8(char8 c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}
// Bytes above 0x7F are not letters here, so kNotAlpha drops an 8-bit 0xE9 but keeps the wide
// U+00E9.
bool isAlpha8(char8 c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit8(char8 c) {
    return c >= '0' && c <= '9';
}

// Tells whether removeChars drops c for the given group. The character's width picks the 8-bit or
// the wide classification, and an unknown group drops nothing.
template <class C>
bool removesChar(C c, ConstString::CharGroup group) {
    const bool wide = sizeof(C) == 2;
    const bool space = wide ? isSpace16(char16(c)) : isSpace8(char8(c));
    const bool alpha = wide ? isAlpha16(char16(c)) : isAlpha8(char8(c));
    const bool digit = wide ? isDigit16(char16(c)) : isDigit8(char8(c));
    switch (group) {
        case ConstString::kSpace:
            return space;
        case ConstString::kNotAlphaNum:
            return !(alpha || digit);
        case ConstString::kNotAlpha:
            return !alpha;
    }
    return false;
}

// Folds ASCII letters only, so accented capitals stay different from their small forms even in a
// case-insensitive comparison.
template <class U>
U foldCase(U c) {
    return (c >= U('A') && c <= U('Z')) ? U(c + ('a' - 'A')) : c;
}

// Compares two texts of one width. n < 0: all characters. Case-sensitive 8-bit results are
// -1 or 1; otherwise the difference of the first differing characters, or -1 / 1 when one
// text ends first.
template <class C>
int32 compareTexts(const C* a, size_t lenA, const C* b, size_t lenB, int32 n, ConstString::CompareMode mode) {
    using U = std::make_unsigned_t<C>;
    // A negative n becomes the largest limit, and the loop then stops at the end of a text. With n
    // = 2, "abc" and "abd" compare equal.
    const size_t limit = n < 0 ? SIZE_MAX : size_t(n);
    for (size_t i = 0; i < limit; ++i) {
        const bool endA = i >= lenA, endB = i >= lenB;
        if (endA && endB) return 0;
        if (endA) return -1;
        if (endB) return 1;
        // Unsigned, so that a byte such as 0xE9 sorts after the ASCII letters whatever the sign of
        // char.
        U ca = U(a[i]), cb = U(b[i]);
        if (mode == ConstString::kCaseInsensitive) {
            ca = foldCase(ca);
            cb = foldCase(cb);
        }
        if (ca != cb) {
            if (sizeof(C) == 1 && mode == ConstString::kCaseSensitive) return ca < cb ? -1 : 1;
            // For example, 'a' against 'd' gives 97 - 100 = -3 in a case-insensitive or a wide
            // comparison.
            return int32(ca) - int32(cb);
        }
    }
    return 0;
}

}  // namespace

// --- ConstString ---------------------------------------------------------------------------

ConstString::ConstString(const char8* str, int32 length) {
    // The characters are borrowed, so they must outlive this object. The cast only fits the buffer
    // member that String shares and writes to.
    buffer = const_cast<char8*>(str);
    len = length < 0 ? (str ? uint32(std::strlen(str)) : 0) : uint32(length);
    isWide = 0;
}

ConstString::ConstString(const char16* str, int32 length) {
    buffer = const_cast<char16*>(str);
    len = length < 0 ? uint32(strlen16(str)) : uint32(length);
    isWide = 1;
}

// Returns the stored text without converting it; wide text yields the empty string here, and
// text16 does the same for 8-bit text.
const char8* ConstString::text8() const {
    return (!isWide && buffer) ? buffer8() : kEmpty8;
}

const char16* ConstString::text16() const {
    return (isWide && buffer) ? buffer16() : kEmpty16;
}

char8 ConstString::getChar8(uint32 index) const {
    return (index < len && buffer && !isWide) ? buffer8()[index] : 0;
}

char16 ConstString::getChar16(uint32 index) const {
    return (index < len && buffer && isWide) ? buffer16()[index] : 0;
}

int32 ConstString::compare(const ConstString& other, int32 n, CompareMode mode) const {
    if (n == 0) return 0;
    // Empty texts are settled before compareAt is reached, which would answer -1 for two empty
    // ones because index 0 is already past the end.
    if (other.isEmpty()) return isEmpty() ? 0 : 1;
    if (isEmpty()) return -1;
    if (!isWide && !other.isWide) return compareTexts(buffer8(), len, other.buffer8(), other.len, n, mode);
    if (isWide && other.isWide) return compareTexts(buffer16(), len, other.buffer16(), other.len, n, mode);
    return compareAt(0, other, n, mode);
}

int32 ConstString::compareAt(uint32 index, const ConstString& other, int32 n, CompareMode mode) const {
    if (n == 0) return 0;
    if (index >= len) return -1;
    if (other.isEmpty()) return 1;
    // index and rest count units of this text's stored width, before any conversion.
    const uint32 rest = len - index;
    if (isWide == other.isWide) {
        if (isWide) return compareTexts(buffer16() + index, rest, other.buffer16(), other.len, n, mode);
        return compareTexts(buffer8() + index, rest, other.buffer8(), other.len, n, mode);
    }
    // Different widths: the 8-bit side is compared as its wide form.
    std::u16string converted;
    if (isWide) {
        // Text that cannot be converted sorts as the greater one on either side: -1 here, where it
        // is the other text, and 1 below, where it is this one.
        if (!multiByteToWide(other.buffer8(), other.len, kCP_ANSI, converted)) return -1;
        return compareTexts(buffer16() + index, rest, converted.data(), converted.size(), n, mode);
    }
    if (!multiByteToWide(buffer8() + index, rest, kCP_ANSI, converted)) return 1;
    return compareTexts(converted.data(), converted.size(), other.buffer16(), other.len, n, mode);
}

// Copies at most n UTF-16 units from index on, or all the rest when n is negative, and returns the
// count without the terminator. The caller must provide room for one unit more than that count.
// From "Hello", index 1 and n = 3 give "ell" and write four units.
int32 ConstString::copyTo16(char16* dst, uint32 index, int32 n) const {
    if (!dst) return 0;
    if (isEmpty() || index >= len) {
        dst[0] = 0;
        return 0;
    }
    std::u16string converted;
    const char16* from = nullptr;
    uint32 available = len - index;
    if (isWide) {
        from = buffer16() + index;
    } else {
        // The whole text is converted before index is applied, so index counts UTF-16 units even
        // when the stored text is 8-bit.
        if (!multiByteToWide(buffer8(), len, kCP_ANSI, converted)) return 0;
        if (index >= converted.size()) {
            dst[0] = 0;
            return 0;
        }
        from = converted.data() + index;
        available = uint32(converted.size() - index);
    }
    const uint32 count = (n < 0 || uint32(n) > available) ? available : uint32(n);
    std::memcpy(dst, from, count * sizeof(char16));
    dst[count] = 0;
    return int32(count);
}

// --- String --------------------------------------------------------------------------------

String::String() {
    isWide = 1;
}

String::String(const char8* str, int32 n, bool isTerminated) {
    assign8(str, n, isTerminated);
}

String::String(const char8* str, MBCodePage codePage, int32 n, bool isTerminated) {
    // Stored as 8-bit first and then widened from codePage; if that conversion fails, the string
    // keeps the 8-bit text.
    assign8(str, n, isTerminated);
    toWideString(codePage);
}

String::String(const char16* str, int32 n, bool isTerminated) {
    // Set up front, so the string is wide even when assign16 refuses its arguments.
    isWide = 1;
    assign16(str, n, isTerminated);
}

String::String(const ConstString& other, int32 n) {
    isWide = other.isWideString();
    if (!other.isEmpty()) assignString(other, n);
}

// The base is built empty instead of copied, because a copied buffer pointer would be freed by
// both strings. An empty source still passes on its width.
String::String(const String& other, int32 n) : ConstString() {
    isWide = other.isWideString();
    if (!other.isEmpty()) assignString(other, n);
}

String::String(String&& other) noexcept : ConstString() {
    buffer = other.buffer;
    len = other.len;
    isWide = other.isWide;
    // Cleared so that the source's destructor does not free the block that now belongs here.
    other.buffer = nullptr;
    other.len = 0;
}

String::~String() {
    freeBuffer();
}

// Leaves len and isWide alone, so callers must set them or install a new buffer. Blocks have to
// come from malloc or realloc to match this free.
void String::freeBuffer() {
    std::free(buffer);
    buffer = nullptr;
}

String& String::operator=(const ConstString& other) {
    return assignString(other);
}

String& String::operator=(const String& other) {
    if (this != &other) assignString(other);
    return *this;
}

String& String::operator=(String&& other) noexcept {
    KESTRAFIN_ASSERT(buffer == 0 || buffer != other.buffer);
    // Moving a string onto itself would otherwise free the block that is then taken over.
    if (buffer != nullptr && buffer == other.buffer) return *this;
    freeBuffer();
    buffer = other.buffer;
    len = other.len;
    isWide = other.isWide;
    other.buffer = nullptr;
    other.len = 0;
    return *this;
}

// Converts the stored text in place although the method is const. Pointers obtained earlier become
// invalid, characters the code page lacks are replaced, and threads sharing a string need a lock
// even for this call. If the conversion fails, the text stays wide and the result is the empty
// string.
const char8* String::text8() const {
    if (isWide && !isEmpty()) const_cast<String*>(this)->checkToMultiByte();
    return ConstString::text8();
}

const char16* String::text16() const {
    if (!isWide && !isEmpty()) const_cast<String*>(this)->toWideString();
    return ConstString::text16();
}

char8 String::getChar8(uint32 index) const {
    // The whole string is converted, not one character, so alternating getChar8 and getChar16
    // converts it on each change. The index counts characters of the converted text.
    if (isWide && !isEmpty()) const_cast<String*>(this)->checkToMultiByte();
    return ConstString::getChar8(index);
}

char16 String::getChar16(uint32 index) const {
    if (!isWide && !isEmpty()) const_cast<String*>(this)->toWideString();
    return ConstString::getChar16(index);
}

// Replaces the text with at most n characters of str and makes the string 8-bit. For terminated
// input n is limited to the text's length: "Hello" with n = 10 gives 5 characters, and a null str
// empties the string. Unterminated input needs an exact n; a negative n, or a null str with a
// positive n, changes nothing.
String& String::assign8(const char8* str, int32 n, bool isTerminated) {
    if (str == buffer && str != nullptr) return *this;
    if (isTerminated) {
        const int32 textLength = str ? int32(std::strlen(str)) : 0;
        n = n < 0 ? textLength : std::min(n, textLength);
    } else if (n < 0 || (n > 0 && !str)) {
        return *this;
    }
    if (const int32 room = roomAfter(str); room >= 0) {
        // The text lies in our own buffer, which resize may move or free: copy it aside.
        const std::string aside(str, size_t(std::min(n, room)));
        // The copy lies outside the buffer, so this call recurses only once.
        return assign8(aside.c_str(), int32(aside.size()), false);
    }
    if (!resize(uint32(n), false)) return *this;
    if (n > 0) {
        std::memcpy(buffer8(), str, size_t(n));
        KESTRAFIN_ASSERT(buffer8()[n] == 0);
    }
    // Set only after resize, which computes the old block size from the previous len. The
    // terminator was already written by resize.
    len = uint32(n);
    return *this;
}

String& String::assign16(const char16* str, int32 n, bool isTerminated) {
    if (str == buffer && str != nullptr) return *this;
    if (isTerminated) {
        const int32 textLength = int32(strlen16(str));
        n = n < 0 ? textLength : std::min(n, textLength);
    } else if (n < 0 || (n > 0 && !str)) {
        return *this;
    }
    if (const int32 room = roomAfter(str); room >= 0) {
        // roomAfter answers in bytes, so the room is halved to get UTF-16 units.
        const std::u16string aside(str, size_t(std::min(n, room / int32(sizeof(char16)))));
        return assign16(aside.c_str(), int32(aside.size()), false);
    }
    if (!resize(uint32(n), true)) return *this;
    if (n > 0) {
        std::memcpy(buffer16(), str, size_t(n) * sizeof(char16));
        KESTRAFIN_ASSERT(buffer16()[n] == 0);
    }
    len = uint32(n);
    return *this;
}

String& String::assignString(const ConstString& other, int32 n) {
    if (&other == this) return *this;
    const int32 count = n < 0 ? other.length() : n;
    // The qualified calls read the stored text as it is, so other is not converted and this string
    // takes over its width.
    if (other.isWideString()) return assign16(other.ConstString::text16(), count);
    return assign8(other.ConstString::text8(), count);
}

// Returns the bytes of text from p to the end of the own buffer, or -1 when p lies outside it. For
// the 8-bit text "Hello" and p at index 2, the end is at 6, so 6 - 2 - 1 = 3 bytes remain: "llo".
int32 String::roomAfter(const void* p) const {
    if (!buffer || !p) return -1;
    const auto* first = static_cast<const char8*>(buffer);
    const auto* end = first + (size_t(len) + 1) * (isWide ? sizeof(char16) : 1);
    const auto* at = static_cast<const char8*>(p);
    // Ordered through std::less: the pointers may belong to unrelated blocks.
    if (std::less<const char8*>()(at, first) || !std::less<const char8*>()(at, end)) return -1;
    return int32(end - at) - int32(isWide ? sizeof(char16) : 1);  // the terminator excluded
}

// Makes room for newLength characters plus a terminator and sets the width, but converts nothing:
// after a change of width the caller must write the text anew. Length 0 frees the block. With
// fill, the new places from len on become blanks. On failure the old text and width remain.
bool String::resize(uint32 newLength, bool wide, bool fill) {
    if (newLength == 0) {
        freeBuffer();
        len = 0;
        isWide = wide ? 1 : 0;
        return true;
    }
    const size_t unit = wide ? 2 : 1;
    const size_t newSize = (size_t(newLength) + 1) * unit;
    const size_t oldSize = buffer ? (size_t(len) + 1) * (isWide ? 2 : 1) : 0;
    const bool widened = wide && !isWide;
    // A change of width can need the same number of bytes: three 8-bit characters and one wide
    // character both take 4 with their terminators.
    if (buffer && oldSize == newSize) {
        if (widened) static_cast<char16*>(buffer)[newLength] = 0;
    } else if (buffer) {
        // Held in a separate pointer, because a failed realloc leaves the old block allocated and
        // still in use.
        void* grown = std::realloc(buffer, newSize);
        if (!grown) return false;
        buffer = grown;
    } else {
        buffer = std::malloc(newSize);
        if (!buffer) return false;
        if (wide)
            static_cast<char16*>(buffer)[0] = 0;
        else
            static_cast<char8*>(buffer)[0] = 0;
    }
    isWide = wide ? 1 : 0;
    if (wide)
        buffer16()[newLength] = 0;
    else
        buffer8()[newLength] = 0;
    if (fill && len < newLength) {
        for (uint32 i = len; i < newLength; ++i) {
            if (wide)
                buffer16()[i] = u' ';
            else
                buffer8()[i] = ' ';
        }
    }
    return true;
}

// Returns the number of UTF-16 units including the terminator, so "Hi" gives 3. A null dst or a
// dstCount of 0 or less only asks for that size. Empty input gives 0, and so does a failed
// conversion or a dst that is too small; text is never cut to fit.
int32 String::multiByteToWideString(char16* dst, const char8* src, int32 dstCount, uint32 codePage) {
    if (!src || src[0] == 0) {
        if (dst && dstCount > 0) dst[0] = 0;
        return 0;
    }
    std::u16string wide;
    int32 result = 0;
    if (multiByteToWide(src, std::strlen(src), codePage, wide)) {
        const int32 needed = int32(wide.size()) + 1;
        if (!dst || dstCount <= 0)
            result = needed;
        else if (needed <= dstCount) {
            std::memcpy(dst, wide.c_str(), size_t(needed) * sizeof(char16));
            result = needed;
        }
    }
    KESTRAFIN_ASSERT(result > 0);
    return result;
}

bool String::toWideString(uint32 codePage) {
    if (isWide) return true;
    if (!buffer || len == 0) {
        isWide = 1;
        return true;
    }
    // The first call measures, the second converts into a new block. The old text is freed only
    // after both succeed, so a failure leaves the string as it was.
    const int32 needed = multiByteToWideString(nullptr, buffer8(), 0, codePage);
    if (needed < 1) return false;
    auto* converted = static_cast<char16*>(std::malloc((size_t(needed) + 1) * sizeof(char16)));
    if (!converted) return false;
    if (multiByteToWideString(converted, buffer8(), needed + 1, codePage) <= 0) {
        std::free(converted);
        return false;
    }
    freeBuffer();
    buffer = converted;
    isWide = 1;
    // The length can change: a two-byte UTF-8 character becomes one UTF-16 unit.
    updateLength();
    return true;
}

bool String::toMultiByte(uint32 codePage) {
    if (!isWide) {
        // 8-bit text is taken to be in the ANSI page already. For any other target page it goes
        // through UTF-16 first.
        if (codePage == kCP_ANSI) return true;
        if (!toWideString(kCP_ANSI)) return false;
    }
    if (buffer && len > 0) {
        std::string bytes;
        if (!wideToMultiByte(buffer16(), strlen16(buffer16()), codePage, bytes)) return false;
        auto* converted = static_cast<char8*>(std::malloc(bytes.size() + 2));
        if (!converted) return false;
        std::memcpy(converted, bytes.c_str(), bytes.size() + 1);
        freeBuffer();
        buffer = converted;
        isWide = 0;
        updateLength();
    }
    isWide = 0;
    return true;
}

// Does the work of toMultiByte and, in builds with development reports, prints a message when the
// text has non-ASCII characters. The result is converted back and compared with the original to
// tell a possible loss from a real one. For "a" followed by U+00E9 the message counts 1/2.
bool String::checkToMultiByte(uint32 codePage) {
    if (!isWide || isEmpty()) return true;
    if constexpr (!KESTRAFIN_DEV_REPORTS) return toMultiByte(codePage);
    int32 nonAscii = 0;
    for (uint32 i = 0; i < len; ++i)
        if (buffer16()[i] > 127) ++nonAscii;
    const int32 total = int32(len);
    std::u16string before;
    // Copied now because the conversion frees the wide buffer.
    if (nonAscii > 0) before.assign(buffer16(), len);
    const bool result = toMultiByte(codePage);
    if (nonAscii > 0) {
        // The qualified call matters: after a failed conversion the text is still wide, and
        // String::text8 would enter this function again.
        String back(ConstString::text8());
        back.toWideString(codePage);
        if (std::u16string_view(back.ConstString::text16(), size_t(back.length())) == before) {
            debugPrint("Indirect string potential conversion information loss !   %d/%d non ASCII chars   result: "
                       "\"%s\"\n",
                       int(nonAscii), int(total), ConstString::text8());
        } else {
            debugPrint("Indirect string conversion information loss !   %d/%d non ASCII chars:   \"%s\"   ->    "
                       "\"%s\"\n",
                       int(nonAscii), int(total), xhplat::Utf16ToUtf8(before).c_str(), ConstString::text8());
        }
    }
    return result;
}

// Counts up to the first zero character, so anything stored behind an embedded zero no longer
// belongs to the text.
void String::updateLength() {
    if (!buffer)
        len = 0;
    else if (isWide)
        len = uint32(strlen16(buffer16()));
    else
        len = uint32(std::strlen(buffer8()));
}

// Writes one character and extends the text with blanks when index lies past the end: 'x' at index
// 5 of "ab" gives "ab", three blanks and "x", with length 6. A zero past the end only extends the
// text to length index; a zero inside cuts it there, so index 2 turns "Hello" into "He".
bool String::setChar16(uint32 index, char16 c) {
    if (index == len && c == 0) return true;
    if (index >= len) {
        if (c == 0) {
            if (!resize(index, isWide, true)) return false;
            len = index;
            return true;
        }
        if (!resize(index + 1, isWide, true)) return false;
        len = index + 1;
    }
    if (isWide) {
        buffer16()[index] = c;
        KESTRAFIN_ASSERT(buffer16()[len] == 0);
    } else {
        KESTRAFIN_ASSERT(buffer8()[len] == 0);
        // One byte of the system code page that reads back as c; anything else has no form.
        std::string bytes;
        std::u16string back;
        if (!wideToMultiByte(&c, 1, kCP_ANSI, bytes) || bytes.size() != 1 ||
            !multiByteToWide(bytes.data(), 1, kCP_ANSI, back) || back.size() != 1 || back[0] != c)
            return false;
        buffer8()[index] = bytes[0];
    }
    if (c == 0) updateLength();
    return true;
}

// Removes n characters from index on, or all the rest when n is negative or reaches past the end.
// For "Hello", index 1 and n = 2, the tail is 5 - 1 - 2 = 2 characters and the result is "Hlo".
String& String::remove(uint32 index, int32 n) {
    if (!buffer || isEmpty() || index >= len || n == 0) return *this;
    const uint32 count = (n < 0 || index + uint32(n) > len) ? len - index : uint32(n);
    const size_t unit = isWide ? 2 : 1;
    const uint32 tail = len - index - count;
    char* bytes = static_cast<char*>(buffer);
    // Moves the tail together with its terminator. This must come before resize, which may cut off
    // the end of the block.
    std::memmove(bytes + index * unit, bytes + (index + count) * unit, (size_t(tail) + 1) * unit);
    const uint32 newLength = len - count;
    resize(newLength, isWide);
    len = newLength;
    updateLength();
    return *this;
}

bool String::removeChars(CharGroup group) {
    if (!buffer || isEmpty()) return true;
    if (group != kSpace && group != kNotAlphaNum && group != kNotAlpha) return true;
    // Characters are compacted in place: kept never passes i, so no unread character is
    // overwritten. With kNotAlpha, "a 1b" becomes "ab" and kept ends at 2.
    uint32 kept = 0;
    if (isWide) {
        char16* p = buffer16();
        for (uint32 i = 0; i < len; ++i)
            if (!removesChar(p[i], group)) p[kept++] = p[i];
        p[kept] = 0;
    } else {
        char8* p = buffer8();
        for (uint32 i = 0; i < len; ++i)
            if (!removesChar(p[i], group)) p[kept++] = p[i];
        p[kept] = 0;
    }
    if (kept != len) {
        if (kept == 0) return resize(0, isWide);
        // The text is already terminated at kept, so it stays correct even if the block cannot be
        // shrunk.
        resize(kept, isWide);
        len = kept;
    }
    return true;
}

// Replaces the text with the formatted result, cut to the buffer size, and makes the string 8-bit.
// Formatting ends before assign8 touches the old buffer, so an argument may point into this
// string's own text. A null format empties the string.
String& String::printf(const char8* format, ...) {
    char8 text[kPrintfBufferSize];
    text[0] = 0;
    if (format) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
    text[kPrintfBufferSize - 1] = 0;
    return assign8(text);
}

}  // namespace Kestrafin
