// Commands handed in by clients across the module boundary: a command number, a length and
// that many bytes, built into frames and bulk dumps.
#include <memory>

#include "quorvel/bulk_codec.h"
#include "quorvel/element_map.h"
#include "quorvel/sysex_codec.h"
#include "xh_fuzz.h"

using namespace xh::quorvel;

namespace {

class DiscardingSink : public FrameSink {
public:
    bool Post(const uint8_t* frame, uint32_t length, OutMode) override {
        return length >= 2 && frame[0] == kSysexStart && frame[length - 1] == kSysexEnd;
    }
};

FuzzBytes Command(uint8_t command, const void* data, size_t n) {
    FuzzBytes seed{command, 0};
    Append(seed, data, n);
    return seed;
}

}  // namespace

std::vector<FuzzBytes> XhFuzzSeeds() {
    const ParamChangeRecord change{ChHpfFreq, 2, -3, 1};
    const ParamChangeRecord effect{0, 2, 1, 1};
    std::vector<FuzzBytes> seeds;
    for (uint8_t c : {kCmdParamChange, kCmdParamRequest, kCmdClientValue})
        seeds.push_back(Command(c, &change, sizeof change));
    for (uint8_t c : {kCmdEffectInsert, kCmdEffectRemove}) seeds.push_back(Command(c, &effect, sizeof effect));
    for (uint8_t c : {kCmdStoreScene, kCmdRequestAll, kCmdMeterOn, kCmdVersionRequest}) seeds.push_back({c, 1});
    seeds.push_back(Command(kCmdClientIdentification, "Mixer", 6));
    seeds.push_back(Command(kCmdDumpScene, "0123456789abcdef", 16));
    return seeds;
}

// Byte 0: command number (values past the table included), byte 1: output mode; the rest
// is the data, its length the count of bytes left (none: no data).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint32_t command = in.Byte() % (kCommandCount + 2);
    const OutMode mode = OutMode(in.Byte() & 1);
    const FuzzBytes rest = in.Rest();
    const void* p = rest.empty() ? nullptr : rest.data();
    const auto length = uint32_t(rest.size());

    SysexCodec sender(std::make_unique<DiscardingSink>());
    BulkCodec bulk(sender);
    sender.Build(command, mode, length, p);
    bulk.BuildDump(command, p, length);
    EncodeCommandFrame(command, length, p);
    EncodeBulkDump(command, static_cast<const uint8_t*>(p), length);
    // Unpacking reads whole groups of 8 and writes 7 bytes for each.
    FuzzBytes unpacked(length / 8 * 7);
    Unpack(static_cast<const uint8_t*>(p), length, unpacked.data());
    return 0;
}
