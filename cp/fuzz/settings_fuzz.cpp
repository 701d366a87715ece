// Driver settings read from registry values of any type and size, by the control panel and
// by the low-latency driver, and the per-machine texts.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "settings/driver_settings.h"
#include "xh_fuzz.h"

using namespace xhcp;
using xhplat::RegKey;
using xhplat::RegRoot;

namespace {

constexpr size_t kNumericValues = std::size(kSettingTable);
// The value names the readers look at: the numeric ones, then "PlyxDevice".
const char16_t* ValueName(uint8_t i) {
    i %= kNumericValues + 1;
    return i < kNumericValues ? kSettingTable[i].name : kPlyxDeviceValue;
}

// A private registry store in memory-backed storage where the system has one, removed at exit.
struct Store {
    Store() {
        const std::filesystem::path shm = "/dev/shm";
        const auto base = std::filesystem::exists(shm) ? shm : std::filesystem::temp_directory_path();
        dir = base / ("xhcp-fuzz-" + std::to_string(::getpid()));
        ::setenv("XH_REGISTRY_ROOT", dir.c_str(), 1);
    }
    ~Store() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
} gStore;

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
// below 1024: past the text limit) and the data. Each is stored under the per-user key,
// both readers load, and the key is emptied again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RegKey key;
    if (RegKey::Create(RegRoot::CurrentUser, kSettingsKey, key) != ERROR_SUCCESS) std::abort();
    FuzzInput in(data, size);
    std::vector<const char16_t*> written;
    while (in.left() >= 4 && written.size() < 2) {
        const char16_t* name = ValueName(in.Byte());
        const uint32_t type = in.Byte() % 12;
        const FuzzBytes bytes = in.Take(in.U16() % 1024);
        key.SetValue(name, type, bytes.data(), uint32_t(bytes.size()));
        written.push_back(name);
    }
    const ControlPanelSettings cp = LoadControlPanelSettings(key);
    BuildBufferSettings(cp);
    SettingsWrites(cp);
    LoadLowLatencySettings(key);
    ReadPlyxDevice(key);
    for (const char16_t* name : written) key.DeleteValue(name);
    return 0;
}
