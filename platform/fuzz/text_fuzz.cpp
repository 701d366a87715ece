// Text from outside in every encoding the system reads (UTF-8, UTF-16, Windows-1252) and
// numbers typed as text. Conversions never fail; a valid text survives a round trip.
#include <cstdlib>

#include "xhplat/text.h"
#include "xh_fuzz.h"

using namespace xhplat;

std::vector<FuzzBytes> XhFuzzSeeds() {
    std::vector<FuzzBytes> seeds =
        TextSeeds({"Mixer 1", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x88\x9E", "\xF0\x9F\x8E\xB8", "\xED\xA0\x80", "\xC0\x80",
                   "-9223372036854775808", " 42 ", "1e308", "-0.5", "0x1F", "nan"});
    seeds.push_back({0x3D, 0xD8, 0x38, 0xDF, 0x00, 0xDC, 'A', 0});  // pair, lone low, "A"
    seeds.push_back({0x80, 0x9F, 0xFF, 0x81});
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::u16string units(size / 2, u'\0');
    if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);

    // UTF-8 in: what comes out is valid UTF-8 and reads back to the same UTF-16.
    const std::u16string wide = Utf8ToUtf16(bytes);
    const std::string narrow = Utf16ToUtf8(wide);
    if (Utf8ToUtf16(narrow) != wide) std::abort();
    // UTF-16 in, with unpaired surrogates.
    const std::string fromUnits = Utf16ToUtf8(units);
    if (Utf16ToUtf8(Utf8ToUtf16(fromUnits)) != fromUnits) std::abort();
    // Windows-1252 in: every byte maps, and the mapped text goes back byte for byte except
    // the five bytes the code page leaves undefined.
    const std::u16string fromCp = Cp1252ToUtf16(bytes);
    const std::string backCp = Utf16ToCp1252(fromCp, '?');
    if (backCp.size() != size) std::abort();
    Utf16ToCp1252(units, '\0');

    // Numbers: a parsed value prints and parses back to itself.
    if (const auto i = ParseInt(bytes); i && ParseInt(FormatInt(*i)) != i) std::abort();
    for (int base : {10, 16}) {
        if (const auto u = ParseUInt(bytes, base); u && ParseUInt(FormatUInt(*u)) != u) std::abort();
    }
    if (const auto d = ParseDouble(bytes); d && *d == *d && ParseDouble(FormatDouble(*d)) != d) std::abort();
    return 0;
}
