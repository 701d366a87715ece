// Bytes from the port, cut into reads of fuzzed sizes (1 to 256 bytes, chosen by the first
// byte), framed by the receive side. The thread is not started: the frames are parsed by the
// sysex fuzz target; this one checks the framing, the pending part across reads and the
// length cap. Every read wakes the (idle) thread's event, a system call, so reads are not
// kept shorter than an input needs.
#include <algorithm>

#include "quorvel/service/service_threads.h"
#include "xh_fuzz.h"

using namespace xh::quorvel;

std::vector<FuzzBytes> XhFuzzSeeds() {
    constexpr uint8_t M = kSysexManufacturer;
    return {
        {3, 0x12, 0x34, 0xF0, M, 0x10, 0x3E, 0x14, 0x02, 0x02, 0x01, 0x00, 0x00, 0xF7, 0x05},
        {1, 0xF0, M, 0xF0, M, 0x10, 0x3E, 0xF7, 0xF7, 0xF0},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t read = size_t(data[0]) + 1;
    MidiReceiveThread receiver(nullptr, nullptr, nullptr);
    for (size_t at = 1; at < size; at += read)
        receiver.OnBytes(data + at, uint32_t(std::min(read, size - at)));
    return 0;
}
