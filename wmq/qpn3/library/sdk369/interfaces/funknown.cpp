/*
 * Turns 16-byte ids into text and back, obtains new ids from the platform, and provides the atomic
 * add for counters. Writers and parsers share one layout: the first three GUID fields are stored
 * little-endian, the last eight bytes in text order. The parsers check the length first and then
 * read hex groups at fixed positions, so a refused text leaves the id unchanged.
 */
#include "interfaces/funknown.h"

#include <atomic>
#include <cstdio>

#include "base/source/fdebug.h"
#include "base/source/fplatform.h"

namespace Kestrafin {

int32 atomicAdd(int32& counter, int32 delta) {
    // fetch_add returns the value before the addition, so delta is added once more: a counter of 1
    // with delta -1 returns 0.
    return std::atomic_ref<int32>(counter).fetch_add(delta) + delta;
}

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads the hex digits at the start of a group of count characters; a group that does not
// start with a digit reads as 0.
uint32 readHexGroup(const char8* text, int count) {
    // Reading stops at the first character that is not a digit and keeps what it has: "12G4" gives
    // 0x12. Eight digits just fill the 32 bits.
    uint32 value = 0;
    for (int i = 0; i < count; ++i) {
        const int d = hexDigit(text[i]);
        if (d < 0) break;
        value = (value << 4) | uint32(d);
    }
    return value;
}

bool hasLength(const char8* text, size_t length) {
    if (!text) return false;
    // Goes character by character so that a shorter text is not read past its terminator.
    for (size_t i = 0; i < length; ++i)
        if (text[i] == 0) return false;
    return text[length] == 0;
}

// Stores the GUID's first three fields (bytes 0-7, little-endian).
void setGuidFields(char* data, uint32 first, uint32 second, uint32 third) {
    // A first field of 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i) data[i] = char(first >> (8 * i));
    data[4] = char(second);
    data[5] = char(second >> 8);
    data[6] = char(third);
    data[7] = char(third >> 8);
}

}  // namespace

void FUID::toLongs(uint32& l1, uint32& l2, uint32& l3, uint32& l4) const {
    l1 = getLong1();
    l2 = getLong2();
    l3 = getLong3();
    l4 = getLong4();
}

bool FUID::newGuid() {
    uint8 bytes[16];
    if (!Platform::createGuid(bytes)) return false;
    std::memcpy(data, bytes, 16);
    return true;
}

void FUID::toString(char8* buffer) const {
    if (!buffer) return;
    // The bytes are read as unsigned because a signed char of 0x80 would print as FFFFFF80.
    const auto* b = reinterpret_cast<const uint8*>(data);
    std::snprintf(buffer, 33, "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X", unsigned(getLong1()),
                  unsigned(b[4] | (b[5] << 8)), unsigned(b[6] | (b[7] << 8)), b[8], b[9], b[10], b[11], b[12],
                  b[13], b[14], b[15]);
}

bool FUID::fromString(const char8* text) {
    if (!hasLength(text, 32)) return false;
    setGuidFields(data, readHexGroup(text, 8), readHexGroup(text + 8, 4), readHexGroup(text + 12, 4));
    for (int i = 0; i < 8; ++i) data[8 + i] = char(readHexGroup(text + 16 + 2 * i, 2));
    return true;
}

void FUID::toRegistryString(char8* buffer) const {
    if (!buffer) return;
    const auto* b = reinterpret_cast<const uint8*>(data);
    std::snprintf(buffer, 39, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(getLong1()),
                  unsigned(b[4] | (b[5] << 8)), unsigned(b[6] | (b[7] << 8)), b[8], b[9], b[10], b[11], b[12],
                  b[13], b[14], b[15]);
}

bool FUID::fromRegistryString(const char8* text) {
    if (!hasLength(text, 38)) return false;
    // Positions 0, 9, 14, 19, 24 and 37 are those of the braces and dashes and are skipped, so the
    // groups start at 1, 10, 15, 20 and 25.
    setGuidFields(data, readHexGroup(text + 1, 8), readHexGroup(text + 10, 4), readHexGroup(text + 15, 4));
    data[8] = char(readHexGroup(text + 20, 2));
    data[9] = char(readHexGroup(text + 22, 2));
    for (int i = 0; i < 6; ++i) data[10 + i] = char(readHexGroup(text + 25 + 2 * i, 2));
    return true;
}

void FUID::print(char8* buffer, int32 style) const {
    char8 own[128];
    // A caller's buffer is taken to hold 128 characters, the limit passed to snprintf below.
    char8* out = buffer ? buffer : own;
    const unsigned l1 = getLong1(), l2 = getLong2(), l3 = getLong3(), l4 = getLong4();
    switch (style) {
        case kINLINE_UID:
            std::snprintf(out, 128, "INLINE_UID (0x%08X, 0x%08X, 0x%08X, 0x%08X)", l1, l2, l3, l4);
            break;
        case kDECLARE_UID:
            std::snprintf(out, 128, "DECLARE_UID (0x%08X, 0x%08X, 0x%08X, 0x%08X)", l1, l2, l3, l4);
            break;
        case kFUID:
            std::snprintf(out, 128, "FUID (0x%08X, 0x%08X, 0x%08X, 0x%08X)", l1, l2, l3, l4);
            break;
        // Takes kCLASS_UID and also values outside the enum.
        default:
            std::snprintf(out, 128, "DECLARE_CLASS_IID (Interface, 0x%08X, 0x%08X, 0x%08X, 0x%08X)", l1, l2, l3,
                          l4);
            break;
    }
    if (!buffer) debugPrint("%s\n", own);
}

}  // namespace Kestrafin
