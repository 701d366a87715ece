// Driver settings decoded from registry values of any type and size, as the control panel
// and the low-latency driver read them.
#include "settings/driver_settings.h"
#include "xh_fuzz.h"

using namespace xhcp;

namespace {

constexpr size_t kNumericValues = std::size(kSettingTable);
// The value names the readers look at: the numeric ones, then "PlyxDevice".
const char16_t* ValueName(uint8_t i) {
    i %= kNumericValues + 1;
    return i < kNumericValues ? kSettingTable[i].name : kPlyxDeviceValue;
}

struct Value {
    uint8_t name, type;
    FuzzBytes data;
};

FuzzBytes Seed(std::initializer_list<Value> values) {
    FuzzBytes seed;
    for (const Value& v : values) {
        seed.push_back(v.name);
        seed.push_back(v.type);
        seed.push_back(uint8_t(v.data.size()));
        seed.push_back(uint8_t(v.data.size() >> 8));
        seed.insert(seed.end(), v.data.begin(), v.data.end());
    }
    return seed;
}

FuzzBytes Dword(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

}  // namespace

std::vector<FuzzBytes> XhFuzzSeeds() {
    const uint8_t plyx = kNumericValues;
    return {
        Seed({{0, xhplat::kRegDword, Dword(48)}, {1, xhplat::kRegDword, Dword(1)}}),
        Seed({{15, xhplat::kRegSz, {'8', 0}}, {3, xhplat::kRegBinary, {1, 2, 3}}}),
        Seed({{4, xhplat::kRegDword, Dword(0xFFFFFFFF)}, {13, xhplat::kRegDword, {0, 0, 0, 0, 0}}}),
        Seed({{plyx, xhplat::kRegSz, {'d', 0, 'e', 0, 'v', 0, 0, 0}}}),
        Seed({{plyx, xhplat::kRegExpandSz, {'d', 0, 'e', 0, 'v', 0}}}),
        Seed({{plyx, xhplat::kRegSz, FuzzBytes(kPlyxDeviceMaxBytes + 4, 0)}}),  // two units too long
        Seed({{2, xhplat::kRegDword, {7}}, {5, xhplat::kRegBinary, {1, 2, 3}}}),
    };
}

// A list of values: name index and type (one byte each), size (two bytes, little-endian,
// below 1024: past the text limit) and the data. Both readers load them from memory (the
// registry's own storage has its tests; a store on disk would allow a few hundred runs a
// second).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryValues values;
    FuzzInput in(data, size);
    for (int n = 0; in.left() >= 4 && n < 2; ++n) {
        const char16_t* name = ValueName(in.Byte());
        const uint32_t type = in.Byte() % 12;
        const FuzzBytes bytes = in.Take(in.U16() % 1024);
        values.Set(name, type, bytes.data(), uint32_t(bytes.size()));
    }
    const ControlPanelSettings cp = LoadControlPanelSettings(values);
    BuildBufferSettings(cp);
    SettingsWrites(cp);
    LoadLowLatencySettings(values);
    ReadPlyxDevice(values);
    return 0;
}
