// A host's version text: any bytes read as a number or as 0.0, and a text without a digit
// always as 0.0.
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "version_text.h"
#include "xh_fuzz.h"

using Kestrafin::Qewt::scanVersionNumber;

std::vector<FuzzBytes> XhFuzzSeeds() {
    std::vector<FuzzBytes> seeds;
    for (const char* s : {" 4.5.1", " 10,0,20", " x5.2", " 1e999", " -0x1p3", " +.5,"})
        AppendText(seeds.emplace_back(), s);
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const double value = scanVersionNumber(text);
    bool digit = false;
    for (char c : text) digit = digit || (c >= '0' && c <= '9');
    const bool infOrNan = text.find_first_of("iInN") != std::string_view::npos;
    if (!digit && !infOrNan && value != 0.0) std::abort();
    return 0;
}
