/*
 * Holds small runtime helpers: GUID and pool tag text, case folding, counted UNICODE_STRING
 * handling and USB status mapping. The folding covers ASCII letters only, and upcase and
 * equalsNoCase must fold alike, because the registry uses both to match path parts.
 * RtlCreateUnicodeString and RtlFreeUnicodeString form an allocating pair, while
 * RtlInitUnicodeString only borrows its source.
 */
#include <cstring>

#include "xhkernel/ke.h"

namespace xh::km {

bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

std::u16string guidToText(const GUID& g) {
    // The text is 38 characters, 32 digits plus four dashes and two braces, so it fits with its
    // null.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g.data1, g.data2, g.data3,
                  g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return std::u16string(buf, buf + std::strlen(buf));
}

std::string poolTagText(ULONG tag) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) {
        // Reads the lowest byte first, so 0x00636261 gives "abc?", the zero byte being
        // unprintable.
        char c = static_cast<char>((tag >> (8 * i)) & 0xFF);
        s[i] = (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return s;
}

std::u16string upcase(std::u16string_view s) {
    std::u16string out(s);
    for (auto& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return out;
}

bool equalsNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// Lengths are in bytes: "ab" gives Length 4 and MaximumLength 6, and a null source gives 0 for
// both. The source must outlive dest, and dest must not go to RtlFreeUnicodeString, which would
// free memory that is not from the pool.
void RtlInitUnicodeString(UNICODE_STRING* dest, const WCHAR* source) {
    size_t n = 0;
    if (source)
        while (source[n]) ++n;
    dest->Buffer = const_cast<WCHAR*>(source);
    dest->Length = static_cast<USHORT>(n * 2);
    dest->MaximumLength = static_cast<USHORT>(source ? n * 2 + 2 : 0);
}

NTSTATUS RtlCreateUnicodeString(UNICODE_STRING* dest, std::u16string_view text) {
    // Both lengths are 16-bit byte counts, so 32766 characters (65534 bytes with the null) is the
    // most that fits.
    if (text.size() * 2 + 2 > 0xFFFF) return STATUS_INVALID_PARAMETER;
    auto* buf = static_cast<WCHAR*>(ExAllocatePoolWithTag(PagedPool, text.size() * 2 + 2, poolTag("Strg")));
    if (!buf) return STATUS_INSUFFICIENT_RESOURCES;
    std::memcpy(buf, text.data(), text.size() * 2);
    buf[text.size()] = 0;
    dest->Buffer = buf;
    dest->Length = static_cast<USHORT>(text.size() * 2);
    dest->MaximumLength = static_cast<USHORT>(text.size() * 2 + 2);
    return STATUS_SUCCESS;
}

void RtlFreeUnicodeString(UNICODE_STRING* s) {
    if (s->Buffer) ExFreePool(s->Buffer);
    // Clearing the fields makes a second call on the same string do nothing.
    s->Buffer = nullptr;
    s->Length = s->MaximumLength = 0;
}

LONG RtlCompareUnicodeString(const UNICODE_STRING* a, const UNICODE_STRING* b, bool caseInsensitive) {
    std::u16string x(view(*a)), y(view(*b));
    if (caseInsensitive) {
        x = upcase(x);
        y = upcase(y);
    }
    // Compares by code unit, not by language rules, and a prefix sorts first. Folding to upper
    // case affects the order too: ignoring case, "a_" comes after "ab", as '_' lies above 'B'.
    return x < y ? -1 : x == y ? 0 : 1;
}

bool RtlEqualUnicodeString(const UNICODE_STRING* a, const UNICODE_STRING* b, bool caseInsensitive) {
    return RtlCompareUnicodeString(a, b, caseInsensitive) == 0;
}

NTSTATUS usbdStatusToNtStatus(USBD_STATUS s) {
    if (USBD_SUCCESS(s)) return STATUS_SUCCESS;
    if (s == USBD_STATUS_CANCELED) return STATUS_CANCELLED;
    if (s == USBD_STATUS_INVALID_PARAMETER) return STATUS_INVALID_PARAMETER;
    if (s == USBD_STATUS_DEVICE_GONE) return STATUS_NO_SUCH_DEVICE;
    if (s == USBD_STATUS_ERROR_BUSY) return STATUS_DEVICE_BUSY;
    // Every other failure ends up here, so callers that need the exact USB error must keep the
    // original status.
    return STATUS_UNSUCCESSFUL;
}

}  // namespace xh::km
