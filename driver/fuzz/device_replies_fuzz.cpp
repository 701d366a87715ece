// What the device answers on its audio control interface: the range reply of a clock (the
// rates it offers) and the control interrupt messages (a selector or clock changed). Any
// bytes give rates of the rate table only, read from the subranges the reply holds, and
// notification bits of the two kinds only.
#include <cstdlib>
#include <cstring>

#include "driver/config/configure.h"
#include "driver/usb/usb_device.h"
#include "xh_fuzz.h"

using namespace xh::driver;

namespace {

// The driver reads a range reply into this many bytes: a count and 12 subranges.
constexpr size_t kRangeReplyBytes = 2 + 12 * 12;

FuzzBytes Ranges(std::initializer_list<std::pair<uint32_t, uint32_t>> ranges) {
    FuzzBytes input{0, uint8_t(ranges.size()), 0};
    for (const auto& [lo, hi] : ranges) {
        const uint32_t step = 0;
        Append(input, &lo, 4);
        Append(input, &hi, 4);
        Append(input, &step, 4);
    }
    return input;
}

}  // namespace

std::vector<FuzzBytes> XhFuzzSeeds() {
    return {Ranges({{44100, 44100}, {48000, 48000}, {88200, 96000}}), Ranges({{8000, 384000}}),
            // interrupt: selector index 0x0A00, clock index 0x0900, a message for the clock
            {1, 0x00, 0x0A, 0x00, 0x09, 0x00, 0x01, 0x01, 0x00, 0x00, 0x09},
            {1, 0x00, 0x0A, 0x00, 0x09, 0x00, 0x01, 0x01, 0x00, 0x00, 0x0A}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    if (in.Byte() % 2 == 0) {
        const FuzzBytes reply = in.Take(kRangeReplyBytes);
        const ULONG mask = RateMaskOfClockRanges(reply.data(), ULONG(reply.size()));
        if (mask >> xh::devices::kRateTable.size()) std::abort();
        if (reply.size() < 2 + 12 || (reply[0] == 0 && reply[1] == 0)) {
            if (mask != 0) std::abort();
        }
        return 0;
    }
    const USHORT selector = in.U16(), clock = in.U16();
    const FuzzBytes message = in.Rest();
    const LONG bits = InterruptNotificationOf(message.data(), ULONG(message.size()), selector, clock);
    if (bits & ~(kNotifySelectorChanged | kNotifyClockChanged)) std::abort();
    if (message.size() < 6 && bits) std::abort();
    return 0;
}
