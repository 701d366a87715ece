// Typed values: the number-and-unit analyser and the byte cuts of the text fields. Nothing
// reads or writes outside the 256-byte text; a cut text is a prefix that ends on a
// character boundary; what the analyser accepts converts without trouble.
#include <cstdlib>
#include <cstring>

#include "controls/ztextanalyzer.h"
#include "controls/ztextcut.h"
#include "xh_fuzz.h"

std::vector<FuzzBytes> XhFuzzSeeds() {
    return TextSeeds({"12.5", "1 2 k", "2.2u", "-3m", "1e3", "12kk", "12 dB", "+.5e-7n", "1e999M",
                             "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5"});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A field's text: at most 255 bytes, zero-terminated, in a 256-byte buffer.
    char text[256] = {};
    std::memcpy(text, data, size < 255 ? size : 255);

    char cut[256];
    const size_t max = size % 256;
    const size_t length = ZCopyTextCut(cut, text, max);
    if (length > max || std::memcmp(cut, text, length) != 0 || cut[length] != 0) std::abort();
    // A cut gives up at most the three bytes of a character that does not fit.
    const size_t whole = std::strlen(text) < max ? std::strlen(text) : max;
    if (length + 3 < whole) std::abort();
    ZTrimCutCharacter(cut);

    char upper[256];
    std::memcpy(upper, text, sizeof upper);
    StringToUpper(upper);

    ZTextAnalyzerReal analyzer;
    if (analyzer.IsValidText(text)) {
        if (std::strchr(text, ' ')) std::abort();
        volatile float value = analyzer.TextToValue(text);
        (void)value;
    }
    return 0;
}
