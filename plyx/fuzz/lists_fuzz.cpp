// The driver's channel and clock-source lists as the low-latency class reads them, and the
// names it narrows for the host.
#include "plyx/plyx_driver.h"
#include "xh_fuzz.h"

using namespace xh::plyx;
using namespace xh::zkusb;

namespace {
template <class Entry>
FuzzBytes List(uint32_t count, uint32_t present, const char16_t* name) {
    // The size follows `present` while the header carries `count`, so a list can claim more
    // entries than it holds.
    FuzzBytes out(4 + present * sizeof(Entry));
    std::memcpy(out.data(), &count, 4);
    for (uint32_t i = 0; i < present; ++i) {
        Entry e{};
        e.Index = i;
        // Stopping at 31 units leaves the zeroed entry's terminator in place.
        for (size_t k = 0; name[k] && k < 31; ++k) e.Name[k] = name[k];
        std::memcpy(out.data() + 4 + i * sizeof e, &e, sizeof e);
    }
    return out;
}
}  // namespace

std::vector<FuzzBytes> XhFuzzSeeds() {
    FuzzBytes channels = List<ZKUSB_CHANNEL_ENTRY>(8, 8, u"In 1");
    // The target takes this first byte off as its selector: even for channels, odd for clock
    // sources.
    channels.insert(channels.begin(), 0);
    FuzzBytes clocks = List<ZKUSB_CLOCK_SOURCE_ENTRY>(3, 3, u"Internal \u00e9");
    clocks.insert(clocks.begin(), 1);
    // Claims 4294967295 entries but carries one; the parser has to cut the count to what the reply
    // holds.
    FuzzBytes overstated = List<ZKUSB_CLOCK_SOURCE_ENTRY>(0xFFFFFFFF, 1, u"ADAT");
    overstated.insert(overstated.begin(), 1);
    return {channels, clocks, overstated};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    // Only the low bit counts, so any mutated first byte still picks one of the two parsers.
    const bool clocks = in.Byte() & 1;
    const FuzzBytes reply = in.Rest();
    char name[32];
    if (clocks) {
        for (const auto& e : ParseClockList(reply.data(), reply.size())) NarrowName(name, sizeof name, e.Name, 32);
    } else {
        for (const auto& e : ParseChannelList(reply.data(), reply.size())) NarrowName(name, sizeof name, e.Name, 32);
    }
    return 0;
}
