// Values typed into the amp panels' boxes: every analyser on any 255-byte text. An OUTPUT
// level always gives a whole step 0..127; nothing reads past the text.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "xh_fuzz.h"
#include "zampsimwidgets.h"

std::vector<FuzzBytes> XhFuzzSeeds() {
    return TextSeeds({"5", "5.5", "off", " OFF", "-inf", "INF", "-84.2", "-0.05", "-1e999", "3k", "nan"});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char typed[256] = {};
    std::memcpy(typed, data, size < 255 ? size : 255);

    ampsim::ZTextAnalyzerX10 x10;
    ampsim::ZTextAnalyzerX10AndOff x10Off;
    ampsim::ZTextAnalyzerOutput output;
    ZTextAnalyzer* analyzers[] = {&x10, &x10Off, &output};
    for (ZTextAnalyzer* analyzer : analyzers) {
        char text[256];
        std::memcpy(text, typed, sizeof text);
        if (!analyzer->IsValidText(text)) continue;
        const float value = analyzer->TextToValue(text);
        if (analyzer == &output && !(value >= 0.0f && value <= 127.0f && value == std::floor(value))) std::abort();
    }
    return 0;
}
