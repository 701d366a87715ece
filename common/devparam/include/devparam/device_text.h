// Texts of the device memory service as the storages use them: UTF-16 narrowed to bytes, and
// the number a value text stands for when it is drawn ("1.20k" is 1200).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "xhclient/quorvel.h"

namespace devparam {

// The service's text of value on element and channel, freed with the task allocator when the
// holder goes; empty when the service has none.
class DeviceTextHolder {
public:
    DeviceTextHolder(xh::client::IXHQuorvel* memory, uint16_t element, uint16_t channel, int32_t value);
    ~DeviceTextHolder();
    DeviceTextHolder(const DeviceTextHolder&) = delete;
    DeviceTextHolder& operator=(const DeviceTextHolder&) = delete;
    const char16_t* get() const { return text_; }
    explicit operator bool() const { return text_ != nullptr; }

private:
    char16_t* text_ = nullptr;
};

// Parses an 8-bit text with the element's text table of the service: the text is widened
// byte by byte (at most 255 characters) into a task-allocated buffer. False, value untouched,
// without memory or text, or when the service cannot parse it.
bool ParseDeviceText(xh::client::IXHQuorvel* memory, uint16_t element, uint16_t channel, const char* text,
                     int32_t* value);

// Copies the low byte of each UTF-16 unit until the terminator or until length bytes were
// written; U+221E (infinity) becomes "INF", cut where the buffer ends. The byte at
// length - 1 is always 0, and a shorter text is terminated after its last byte. Returns the
// length of the resulting text. Nothing is written for a null buffer or length < 1; a null
// text reads as empty.
int32_t NarrowDeviceText(const char16_t* text, char* buffer, int32_t length);

// A decimal number at the start of a text ("-12.5", ".5", "3."), read with '.' whatever the
// locale, and the text that follows it. No number (also "INF", "nan" or a bare sign): value
// empty and rest the whole text.
struct LeadingNumber {
    std::optional<double> value;
    std::string_view rest;
};
LeadingNumber ReadLeadingNumber(std::string_view text);

}  // namespace devparam
