// Texts of the device memory service as the storages use them: UTF-16 narrowed to bytes, and
// the number a value text stands for when it is drawn ("1.20k" is 1200).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace xhlink {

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

}  // namespace xhlink
