// A colour dropped on the colour chooser as text: any bytes give no colour or one that
// prints back as the same "#RRGGBB[AA]" text (letter case aside).
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

#include "qpngui/lib/controls/ccolorchooser.h"
#include "xh_fuzz.h"

using QPNGUI::CColorChooserInternal::parseColorText;

std::vector<FuzzBytes> XhFuzzSeeds() {
    std::vector<FuzzBytes> seeds;
    for (const char* s : {"#00FF00", "#00ff0080", "00FF00", "#0G0000", "#12345678", "#"})
        AppendText(seeds.emplace_back(), s);
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto color = parseColorText(text);
    if (!color)
        return 0;
    static const char digits[] = "0123456789ABCDEF";
    std::string printed = "#";
    const uint8_t bytes[4] = {color->red, color->green, color->blue, color->alpha};
    for (std::size_t i = 0; i < (text.size() == 9 ? 4u : 3u); ++i) {
        printed += digits[bytes[i] >> 4];
        printed += digits[bytes[i] & 0xF];
    }
    if (printed.size() != text.size())
        std::abort();
    for (std::size_t i = 0; i < text.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != printed[i])
            std::abort();
    if (text.size() == 7 && color->alpha != 255)
        std::abort();
    return 0;
}
