// Bytes from the port, cut into reads of fuzzed sizes (1 to 256 bytes, chosen by the first
// byte), framed by the receive side. The thread is not started: the frames are parsed by the
// sysex fuzz target; this one checks the framing, the pending part across reads and the
// length cap.
#include <algorithm>
#include <cstdlib>

#include "quorvel/service/service_threads.h"
#include "xh_fuzz.h"

using namespace xh::quorvel;

namespace {

// Every read ends by waking the receive thread's event, a system call into the platform's
// shared sync segment that cost more than the framing, for a thread this target never starts.
// A namespace that names no usable segment leaves the receiver without that event (its wakes
// then do nothing); the framing runs exactly as with it. Set before the first event exists.
const bool kNoSyncSegment = [] { return ::setenv("XH_SYNC_NAMESPACE", "/none/for/the/receive/fuzz/target", 1) == 0; }();

}  // namespace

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
