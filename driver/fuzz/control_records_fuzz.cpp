// The private control records as user mode hands them in: a handle on the control channel
// gets a short run of codes (stream parameters, rates, lists, clock sources, ports, status,
// device values, the low-latency codes) with any record bytes and any output size. Every
// code answers with a status and reports no more bytes than the output holds (a size query
// excepted); closing the handle gives back whatever the run claimed, opened or mapped.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/control/zkusb.h"
#include "driver_records.h"
#include "fuzz_machine.h"
#include "xh_fuzz.h"

using namespace xh::driver;
using namespace xh::zkusb;
namespace km = xh::km;

namespace {

constexpr uint32_t kCodes[] = {
    IOCTL_ZKUSB_GET_DEVICE_INFO,        IOCTL_ZKUSB_SET_STREAM_PARAMS,   IOCTL_ZKUSB_SET_SAMPLE_RATE,
    IOCTL_ZKUSB_START_STREAMING,        IOCTL_ZKUSB_STOP_STREAMING,      IOCTL_ZKUSB_MAP_BUFFERS,
    IOCTL_ZKUSB_UNMAP_BUFFERS,          IOCTL_ZKUSB_GET_INTERFACE_VERSION, IOCTL_ZKUSB_RESET,
    IOCTL_ZKUSB_SET_STREAM_PARAMS_AND_RATE, IOCTL_ZKUSB_GET_LATENCY_TABLE, IOCTL_ZKUSB_CLAIM_PLYX,
    IOCTL_ZKUSB_GET_CHANNEL_LIST,       IOCTL_ZKUSB_GET_CLOCK_SOURCES,   IOCTL_ZKUSB_SELECT_CLOCK_SOURCE,
    IOCTL_ZKUSB_OPEN_PORT,              IOCTL_ZKUSB_CLOSE_PORT,          IOCTL_ZKUSB_READ_PORT,
    IOCTL_ZKUSB_WRITE_PORT,             IOCTL_ZKUSB_SET_FORMAT_MODE,     IOCTL_ZKUSB_GET_STATUS,
    IOCTL_ZKUSB_READ_DEVICE_VALUE,
};
constexpr size_t kCodeCount = sizeof kCodes / sizeof kCodes[0];
constexpr int kMaxCalls = 8;
constexpr uint32_t kMaxOutput = 8192;

size_t CodeIndex(uint32_t code) {
    for (size_t i = 0; i < kCodeCount; ++i)
        if (kCodes[i] == code) return i;
    std::abort();
}

// One call of an input: code (index into the table, or past it a code of the device type
// no handler knows), output size in 32-byte steps, record length, record.
void AddCall(FuzzBytes& input, uint32_t code, uint32_t outputSize, const void* record, size_t length) {
    input.push_back(uint8_t(CodeIndex(code)));
    input.push_back(uint8_t((outputSize + 31) / 32));
    input.push_back(uint8_t(length));
    Append(input, record, length);
}


}  // namespace

std::vector<FuzzBytes> XhFuzzSeeds() {
    std::vector<FuzzBytes> seeds;
    FuzzBytes info;
    AddCall(info, IOCTL_ZKUSB_GET_DEVICE_INFO, sizeof(ZKUSB_DEVICE_INFO), nullptr, 0);
    AddCall(info, IOCTL_ZKUSB_GET_INTERFACE_VERSION, 4, nullptr, 0);
    AddCall(info, IOCTL_ZKUSB_GET_CHANNEL_LIST, channelListSize(32), nullptr, 0);
    AddCall(info, IOCTL_ZKUSB_GET_CLOCK_SOURCES, clockListSize(8), nullptr, 0);
    AddCall(info, IOCTL_ZKUSB_GET_LATENCY_TABLE, 12 * 11 + 4, nullptr, 0);
    AddCall(info, IOCTL_ZKUSB_GET_STATUS, sizeof(ZKUSB_STATUS), nullptr, 0);
    seeds.push_back(info);

    FuzzBytes params;
    const ZKUSB_STREAM_PARAMS p = xh::driver::test::validParams();
    AddCall(params, IOCTL_ZKUSB_CLAIM_PLYX, 0, nullptr, 0);
    AddCall(params, IOCTL_ZKUSB_SET_STREAM_PARAMS, 0, &p, kStreamParamsSizeV4);
    ZKUSB_STREAM_PARAMS_RATE withRate{p, 48000, 0};
    AddCall(params, IOCTL_ZKUSB_SET_STREAM_PARAMS_AND_RATE, 0, &withRate, sizeof withRate);
    const uint32_t rate = 96000;
    AddCall(params, IOCTL_ZKUSB_SET_SAMPLE_RATE, 4, &rate, sizeof rate);
    const uint32_t clock = 0, mode = 0, value = 0;
    AddCall(params, IOCTL_ZKUSB_SELECT_CLOCK_SOURCE, 0, &clock, sizeof clock);
    AddCall(params, IOCTL_ZKUSB_SET_FORMAT_MODE, 0, &mode, sizeof mode);
    AddCall(params, IOCTL_ZKUSB_READ_DEVICE_VALUE, 4, &value, sizeof value);
    AddCall(params, IOCTL_ZKUSB_RESET, 0, nullptr, 0);
    seeds.push_back(params);

    FuzzBytes ports;
    static uint8_t clientBuffer[256];
    ZKUSB_PORT_OPEN open{};
    open.Size = sizeof open;
    open.ClientBufferSize = sizeof clientBuffer;
    open.ClientBuffer = reinterpret_cast<uintptr_t>(clientBuffer);
    AddCall(ports, IOCTL_ZKUSB_OPEN_PORT, 4, &open, sizeof open);
    const ZKUSB_PORT_WRITE write{portClientId(0, 0, 0, 0), 0, 16};
    AddCall(ports, IOCTL_ZKUSB_WRITE_PORT, 0, &write, sizeof write);
    const ZKUSB_PORT_READ read{256, portClientId(0, 0, 0, 0)};
    AddCall(ports, IOCTL_ZKUSB_READ_PORT, 256, &read, sizeof read);
    const uint32_t id = portClientId(0, 0, 0, 0);
    AddCall(ports, IOCTL_ZKUSB_CLOSE_PORT, 0, &id, sizeof id);
    seeds.push_back(ports);

    FuzzBytes streaming;
    static ZKUSB_BUFFER_BLOCK block{};
    block.HeaderSize = sizeof block;
    block.BufferFrames = 256;
    block.InputChannels = 2;
    block.OutputChannels = 2;
    AddCall(streaming, IOCTL_ZKUSB_MAP_BUFFERS, 4096, &block, sizeof block);
    AddCall(streaming, IOCTL_ZKUSB_START_STREAMING, 0, nullptr, 0);
    AddCall(streaming, IOCTL_ZKUSB_STOP_STREAMING, 0, nullptr, 0);
    AddCall(streaming, IOCTL_ZKUSB_UNMAP_BUFFERS, 0, nullptr, 0);
    seeds.push_back(streaming);
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzMachine& m = fuzz::Machine();
    FuzzInput in(data, size);
    km::FILE_OBJECT* file = m.openControl();
    for (int call = 0; call < kMaxCalls && in.left() > 0; ++call) {
        const uint8_t pick = in.Byte();
        const uint32_t code = pick < kCodeCount ? kCodes[pick] : controlCode(0x800 + pick, pick % 4);
        const uint32_t outputSize = std::min<uint32_t>(in.Byte() * 32u, kMaxOutput);
        const FuzzBytes record = in.Take(in.Byte());
        FuzzBytes output(outputSize);
        // An empty output is a null pointer in the clients' size query (no input either);
        // beside an input it is a pointer with a length of 0, which the system copies back to.
        uint8_t emptyOutput = 0;
        uint8_t* outputPointer = !output.empty() ? output.data() : record.empty() ? nullptr : &emptyOutput;
        ULONG_PTR returned = 0;
        const NTSTATUS status =
            m.machine.io().deviceControl(file, code, record.empty() ? nullptr : record.data(), ULONG(record.size()),
                                         outputPointer, outputSize, km::UserMode, false, &returned);
        // A list asked with neither input nor output answers its size that way (the size
        // query of the clients: no system buffer, nothing copied back); any other answer
        // fits the output.
        const bool sizeQuery = status == STATUS_BUFFER_OVERFLOW && outputSize == 0 && record.empty();
        if (returned > outputSize && !sizeQuery && (code & 3) != kMethodNeither) {
            std::fprintf(stderr, "code %x: %lu bytes returned into %u\n", code, (unsigned long)returned, outputSize);
            std::abort();
        }
    }
    m.close(file);
    return 0;
}
