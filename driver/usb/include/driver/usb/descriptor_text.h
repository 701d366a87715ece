// Text in USB string-descriptor form (byte 0 the length, byte 1 the type, UTF-16LE from byte
// 2), as string descriptors and the maker's vendor strings answer. Device data: every length
// is checked against what arrived.
#pragma once

#include <cstdint>

namespace xh::driver {

// Decodes the characters that both the length byte and the received byte count cover, cut to
// `capacity` - 1 and zero-terminated; the number of characters written (nothing at all when
// `capacity` is 0).
uint32_t DecodeDescriptorText(const uint8_t* data, uint32_t received, char16_t* text, uint32_t capacity);

// String descriptor 0: whether `language` is listed; `first` gets the first listed one (0: none).
bool LanguageListed(const uint8_t* data, uint32_t received, uint16_t language, uint16_t* first);

}  // namespace xh::driver
