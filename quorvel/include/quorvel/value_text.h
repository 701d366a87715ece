// Device values as the texts the device's own display shows ("-∞", "1.00k", "L16", "Plate"),
// and tolerant reading of typed texts back into device values. The tables are constant and
// built once; both functions are safe to call from any thread that owns the image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quorvel/image.h"

namespace xh::quorvel {

// The text of a value; nullopt for an element outside the map or a value outside its range.
// The reverb time's text depends on the reverb type and room size, which are read from
// the image.
std::optional<std::u16string> ValueText(const DeviceMemoryImage& image, uint16_t element,
                                        int32_t value);

struct ParsedValue {
    int32_t value = 0;  // also set when the text was not recognised: the last index reached
    bool ok = false;
};
ParsedValue ParseValueText(const DeviceMemoryImage& image, uint16_t element,
                           std::u16string_view text);

// The gain of a fader or send level value (0..127) in hundredths of a dB, as its text shows
// it: 103 is 0 dB, 127 is +6 dB; nullopt for 0 (no signal) and values outside the range.
std::optional<int32_t> LevelHundredthsDb(int32_t value);

}  // namespace xh::quorvel
