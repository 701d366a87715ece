// State files given to the host tool: any bytes parse to a clear answer, and an accepted
// file writes back byte for byte.
#include <algorithm>
#include <cstdlib>

#include "qpn3host/statefile.h"
#include "xh_fuzz.h"

std::vector<FuzzBytes> XhFuzzSeeds() {
    qpn3host::PluginState empty;
    qpn3host::PluginState state;
    state.processor = {1, 2, 3, 4, 5};
    state.controller = {0xFF, 0x00, 0x80};
    qpn3host::PluginState big;
    big.processor.assign(300, 0x5A);
    return {qpn3host::makeStateFile(empty), qpn3host::makeStateFile(state), qpn3host::makeStateFile(big)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<Kestrafin::uint8> bytes(data, data + size);
    qpn3host::PluginState state;
    std::string error;
    if (!qpn3host::parseStateFile(bytes, state, error)) {
        if (error.empty() || !state.processor.empty() || !state.controller.empty()) std::abort();
        return 0;
    }
    // Trailing bytes are allowed; everything before them round-trips.
    const std::vector<Kestrafin::uint8> again = qpn3host::makeStateFile(state);
    if (again.size() > bytes.size() || !std::equal(again.begin(), again.end(), bytes.begin())) std::abort();
    return 0;
}
