// Port bytes from the device in pieces of any size, as the option switches receive them.
#include "panel/option_messages.h"
#include "xh_fuzz.h"

using namespace xhcp::panel;

std::vector<FuzzBytes> XhFuzzSeeds() {
    // Piece length, then its bytes.
    return {
        {14, 0xF0, 0x7E, 0x10, 0x07, 0x02, 0x00, 'B', 'I', 'N', ' ', 'P', 'M', '1', 0xF7},
        {5, 0xF0, 0x7E, 0xF8, 0x10, 0x07, 10, 0x02, 0x00, 'B', 'I', 'N', ' ', 'L', 'M', '1', 0xFE, 0xF7},
        {13, 0xF0, 0x7E, 0x10, 0x07, 0x02, 0x00, 'B', 'I', 'N', ' ', 'A', 'L', 0xF7},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OptionState s;
    s.AllocateBuffer();
    FuzzInput in(data, size);
    while (in.left() > 0) {
        const FuzzBytes piece = in.Take(in.Byte());
        AppendPortBytes(s, piece.data(), piece.size());
        if (s.fill >= kMessageImageBytes) __builtin_trap();
    }
    for (int32_t v : s.values)
        if (v < kOptionUnknown || v > 1) __builtin_trap();
    PageModel page;
    ShowOptionValues(s, page);
    UpdateDependentControls(s, page);
    BuildSetMessages(s, page);
    return 0;
}
