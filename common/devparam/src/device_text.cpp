/*
 * Moves value texts between the device's 16-bit strings and plain char strings. DeviceTextHolder
 * owns a text fetched from the device until it is destroyed, NarrowDeviceText turns such a text
 * into bytes, and ParseDeviceText sends a typed text the other way. ReadLeadingNumber splits a
 * number from what follows it, such as a unit.
 */
#include "devparam/device_text.h"

#include <charconv>
#include <string>

namespace devparam {

namespace {

constexpr int32_t kWideTextChars = 256;

}  // namespace

DeviceTextHolder::DeviceTextHolder(xh::client::IXHQuorvel* memory, uint16_t element, uint16_t channel,
                                   int32_t value) {
    // Only S_OK with a text counts as success. A text that arrives with any other result is still
    // freed here, and text_ goes back to null so the destructor does not free it again.
    if (memory && (memory->GetValueText(element, channel, value, &text_) != S_OK || !text_)) {
        if (text_) xhplat::TaskMemFree(text_);
        text_ = nullptr;
    }
}

DeviceTextHolder::~DeviceTextHolder() {
    if (text_) xhplat::TaskMemFree(text_);
}

bool ParseDeviceText(xh::client::IXHQuorvel* memory, uint16_t element, uint16_t channel, const char* text,
                     int32_t* value) {
    if (!memory || !text || !value) return false;
    auto* wide = static_cast<char16_t*>(xhplat::TaskMemAlloc(kWideTextChars * sizeof(char16_t)));
    if (!wide) return false;
    int32_t n = 0;
    // Keeps at most 255 characters. The uint8_t step prevents sign extension: byte 0xC4 becomes
    // U+00C4, not U+FFC4.
    for (; n < kWideTextChars - 1 && text[n]; ++n) wide[n] = char16_t(uint8_t(text[n]));
    wide[n] = 0;
    int32_t parsed = 0;
    const HRESULT hr = memory->ParseValueText(element, channel, wide, &parsed);
    xhplat::TaskMemFree(wide);
    // A failed parse leaves the caller's value untouched.
    if (hr != S_OK) return false;
    *value = parsed;
    return true;
}

int32_t NarrowDeviceText(const char16_t* text, char* buffer, int32_t length) {
    if (!buffer || length < 1) return 0;
    int32_t n = 0;
    for (const char16_t* p = text; p && *p && n < length; ++p) {
        if (*p == u'\u221E') {
            for (char c : {'I', 'N', 'F'})
                if (n < length) buffer[n++] = c;
        } else {
            buffer[n++] = char(uint8_t(*p & 0xFF));
        }
    }
    if (n < length) buffer[n] = 0;
    // A text that fills the buffer loses its last character to the terminator: "12345" in 5 bytes
    // becomes "1234", and 4 is returned.
    buffer[length - 1] = 0;
    return n < length ? n : length - 1;
}

LeadingNumber ReadLeadingNumber(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    // Requiring a digit also keeps "INF" from from_chars, which would accept it as a number.
    if (digits == 0) return {std::nullopt, text};
    // from_chars takes no leading '+'.
    std::string number(text.substr(0, i));
    if (number[0] == '+') number.erase(0, 1);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size()) return {std::nullopt, text};
    return {value, text.substr(i)};
}

}  // namespace devparam
