// The host's name and version texts at the start-up gate: any bytes are read or refused,
// and only a table host at or above its minimum passes.
#include <cstdlib>
#include <string_view>

#include "hostgate.h"
#include "xh_fuzz.h"

using namespace Kestrafin::Xhln4;

std::vector<FuzzBytes> XhFuzzSeeds() {
    std::vector<FuzzBytes> seeds;
    for (const char* s : {"Orvane\nVersion 6.5.0", "Pellam\nVersion 6.0.2", "Orvane AI\nVersion -7.+0.99999999999"})
        AppendText(seeds.emplace_back(), s);
    return seeds;
}

// Input: the name, a newline, the version text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t split = text.find('\n');
    const std::string_view name = text.substr(0, split);
    const std::string_view version = split == std::string_view::npos ? std::string_view() : text.substr(split + 1);
    const HostVersion v = parseHostVersion(version);
    const GateResult r = checkHost(name, v);
    if (!r.accepted && (r.newStyleHost || r.earlyHost)) std::abort();
    if (r.accepted && (v.major < 5 || (name != "Pellam" && !name.starts_with("Orvane")))) std::abort();
    return 0;
}
