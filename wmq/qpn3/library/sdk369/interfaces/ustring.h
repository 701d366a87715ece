// UString: a view of a caller-owned fixed-size 16-bit text buffer (the texts of the records
// exchanged with hosts). Copying never writes past the buffer and always sets its last
// position to 0.
#pragma once

#include "interfaces/ftypes.h"

namespace Kestrafin {

class UString {
public:
    // size counts characters, terminator included. Creating the view writes nothing.
    UString(char16* buffer, int32 size) : thisBuffer(buffer), thisSize(size) {}

    int32 getSize() const { return thisSize; }
    operator const char16*() const { return thisBuffer; }
    // Characters before the first terminator; at most the size when that is positive.
    int32 getLength() const;

    // Copy up to count characters (the buffer size when count is negative or not below it),
    // stopping after a terminator; the last position becomes 0. src must not be null.
    UString& assign(const char16* src, int32 count = -1);
    // The same from the current length, limited to the room left.
    UString& append(const char16* src, int32 count = -1);
    // Each byte becomes one character by sign extension (0xE9 -> 0xFFE9).
    UString& fromAscii(const char8* src, int32 count = -1);
    UString& assign(const char8* src, int32 count = -1) { return fromAscii(src, count); }

    const UString& copyTo(char16* dst, int32 dstSize) const;
    // As copyTo, each character giving its low byte.
    const UString& toAscii(char8* dst, int32 dstSize) const;

    // Fixed-point text with precision decimals, always with '.'; cut to the buffer.
    bool printFloat(double value, int32 precision = 4);
    bool printInt(int64 value);
    // Reads a number at the start (after blanks). False only when the text holds nothing but
    // blanks; a text that does not start with a number gives true and leaves value unchanged.
    bool scanFloat(double& value) const;
    bool scanInt(int64& value) const;

protected:
    char16* thisBuffer;
    int32 thisSize;
};
static_assert(sizeof(UString) == (sizeof(void*) == 8 ? 16 : 8));

// A UString with its own buffer.
template <int32 maxSize>
class UStringBuffer : public UString {
public:
    UStringBuffer() : UString(data, maxSize) { data[0] = 0; }
    explicit UStringBuffer(const char16* src, int32 count = -1) : UStringBuffer() {
        if (src) assign(src, count);
    }
    explicit UStringBuffer(const char8* src, int32 count = -1) : UStringBuffer() {
        if (src) fromAscii(src, count);
    }

private:
    char16 data[maxSize];
};

using UString128 = UStringBuffer<128>;
using UString256 = UStringBuffer<256>;

// Companion copies with the same rule: the count limit is the source size when that is 0
// or more and below the destination size, else the destination size.
void copyStr16ToStr8(char8* dst, const char16* src, int32 dstSize, int32 srcSize = -1);
void copyStr8ToStr16(char16* dst, const char8* src, int32 dstSize, int32 srcSize = -1);
void copyStr16(char16* dst, const char16* src, int32 dstSize, int32 srcSize = -1);
// Characters before the terminator, at most max when positive; 0 for a max of 0.
int32 lengthStr16(const char16* text, int32 max = -1);

}  // namespace Kestrafin
