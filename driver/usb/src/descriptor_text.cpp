/*
 * Reads USB string-descriptor bytes, either as text or as the list of language ids in descriptor
 * 0. Both functions limit themselves to the smaller of byte 0 and the received count, so bytes
 * that did not arrive are never read.
 */
#include "driver/usb/descriptor_text.h"

#include <algorithm>

namespace xh::driver {

uint32_t DecodeDescriptorText(const uint8_t* data, uint32_t received, char16_t* text, uint32_t capacity) {
    if (capacity == 0) return 0;  // no room even for the terminator
    const uint32_t length = received ? std::min<uint32_t>(data[0], received) : 0;
    // A length of 9 gives (9 - 2) / 2 = 3 characters; the odd last byte is dropped.
    const uint32_t chars = length > 2 ? (length - 2) / 2 : 0;
    const uint32_t take = std::min(chars, capacity - 1);
    for (uint32_t i = 0; i < take; ++i) text[i] = static_cast<char16_t>(data[2 + 2 * i] | (data[3 + 2 * i] << 8));
    text[take] = 0;
    return take;
}

bool LanguageListed(const uint8_t* data, uint32_t received, uint16_t language, uint16_t* first) {
    *first = 0;
    const uint32_t length = received ? std::min<uint32_t>(data[0], received) : 0;
    bool listed = false;
    for (uint32_t i = 2; i + 1 < length; i += 2) {
        const uint16_t id = static_cast<uint16_t>(data[i] | (data[i + 1] << 8));
        if (i == 2) *first = id;
        listed = listed || id == language;
    }
    return listed;
}

}  // namespace xh::driver
