// Text types of the SDK. ConstString views a text owned elsewhere; String owns its text,
// held as 8-bit characters in a Windows code page or as 16-bit UTF-16, and converts
// between the two on demand (its getters of the other width convert the string itself).
//
// Code pages are Windows code page numbers, 0 being the system's ANSI code page. Windows
// builds convert every page the system knows with its own converters. Linux builds carry
// a portable table: the system page is Windows-1252 there, 1252 and 65001 (UTF-8) are the
// other pages, and any other page is refused (the conversion fails). Strings are not
// shared between threads without outside locking.
#pragma once

#include "interfaces/ftypes.h"

namespace Kestrafin {

enum MBCodePage : uint32 {
    kCP_ANSI = 0,  // the system code page
    kCP_ANSI_WEL = 1252,
    kCP_Utf8 = 65001,
    kCP_Default = kCP_ANSI
};

// The platform's text: 16-bit on every target.
using tchar = char16;

class ConstString {
public:
    enum CompareMode { kCaseSensitive = 0, kCaseInsensitive = 1 };
    // Character groups of removeChars.
    enum CharGroup : int32 { kSpace = 0, kNotAlphaNum = 1, kNotAlpha = 2 };  // any other value removes nothing

    ConstString() = default;
    // A negative length means up to the terminator (0 for null).
    ConstString(const char8* str, int32 length = -1);
    ConstString(const char16* str, int32 length = -1);
    virtual ~ConstString() {}

    virtual int32 length() const { return int32(len); }
    // The 8-bit text; "" when the string is wide or has no buffer.
    virtual const char8* text8() const;
    // The 16-bit text; an empty text when the string is 8-bit or has no buffer.
    virtual const char16* text16() const;
    virtual const tchar* text() const { return text16(); }
    virtual const void* ptr() const { return buffer; }
    // 0 for an index not below the length, without buffer, or of the other width.
    virtual char8 getChar8(uint32 index) const;
    virtual char16 getChar16(uint32 index) const;

    bool isEmpty() const { return buffer == nullptr || len == 0; }
    bool isWideString() const { return isWide != 0; }

    int32 compare(const ConstString& other, CompareMode mode = kCaseSensitive) const {
        return compare(other, -1, mode);
    }
    // Negative, zero or positive; at most n characters (all when n is negative).
    int32 compare(const ConstString& other, int32 n, CompareMode mode = kCaseSensitive) const;
    // The same from character index of this string; -1 for an index past the end.
    int32 compareAt(uint32 index, const ConstString& other, int32 n = -1, CompareMode mode = kCaseSensitive) const;

    // Copies n characters from index (to the end when n is negative or reaches past it) and
    // a terminator; returns the number copied. An 8-bit string copies from a wide copy made
    // with the system code page.
    int32 copyTo16(char16* dst, uint32 index = 0, int32 n = -1) const;

protected:
    char8* buffer8() const { return static_cast<char8*>(buffer); }
    char16* buffer16() const { return static_cast<char16*>(buffer); }

    // Mutable: the getters of String convert the string in place.
    mutable void* buffer = nullptr;
    mutable uint32 len : 30 = 0;
    mutable uint32 isWide : 1 = 0;
};
static_assert(sizeof(ConstString) == (sizeof(void*) == 8 ? 24 : 12));

class String : public ConstString {
public:
    // Empty and wide.
    String();
    String(const char8* str, int32 n = -1, bool isTerminated = true);
    // 8-bit text in codePage, made wide (e.g. UTF-8 input with kCP_Utf8).
    String(const char8* str, MBCodePage codePage, int32 n = -1, bool isTerminated = true);
    String(const char16* str, int32 n = -1, bool isTerminated = true);
    String(const ConstString& other, int32 n = -1);
    String(const String& other, int32 n = -1);
    String(String&& other) noexcept;
    ~String() override;

    String& operator=(const ConstString& other);
    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    String& operator=(const char8* str) { return assign8(str); }
    String& operator=(const char16* str) { return assign16(str); }

    const char8* text8() const override;
    const char16* text16() const override;
    char8 getChar8(uint32 index) const override;
    char16 getChar16(uint32 index) const override;

    // With isTerminated, n is cut to the text's length; without it a negative n changes
    // nothing. The string's own buffer as the text changes nothing; a text further inside
    // the buffer is copied aside first (and cut to what the buffer holds).
    String& assign8(const char8* str, int32 n = -1, bool isTerminated = true);
    String& assign16(const char16* str, int32 n = -1, bool isTerminated = true);
    String& assignString(const ConstString& other, int32 n = -1);

    // Sets the width and makes room for newLength characters and a terminator; with fill,
    // pads with spaces from the current length. Never changes the length field (except
    // for newLength 0). False when memory runs out (the string is unchanged).
    bool resize(uint32 newLength, bool wide, bool fill = false);

    bool toWideString(uint32 codePage = kCP_Default);
    bool toMultiByte(uint32 codePage = kCP_Default);
    // toMultiByte that reports lost non-ASCII characters through the debug reporter.
    bool checkToMultiByte(uint32 codePage = kCP_Default);
    void updateLength();

    // Converts a terminated 8-bit text; returns the characters written, terminator
    // included (the count needed for a null destination); 0 for a null or empty source or
    // a failed conversion.
    static int32 multiByteToWideString(char16* dst, const char8* src, int32 dstCount,
                                       uint32 codePage = kCP_Default);

    // Sets one character, growing the string with spaces when index is past the end.
    bool setChar16(uint32 index, char16 c);
    bool setChar(uint32 index, char16 c) { return setChar16(index, c); }
    // Removes n characters at index (all from index on when n is negative or too large).
    String& remove(uint32 index = 0, int32 n = -1);
    // Removes every character of the group: white space, not letter or digit, not letter.
    bool removeChars(CharGroup group = kSpace);
    // Formats into at most 4095 characters and assigns the result as 8-bit text.
    String& printf(const char8* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

    static constexpr int32 kPrintfBufferSize = 4096;

private:
    void freeBuffer();
    // Bytes from p to the terminator when p points into this string's buffer, else -1.
    int32 roomAfter(const void* p) const;
};

}  // namespace Kestrafin
