// The per-device settings as the registry holds them: any values of any type and size under
// the device's "Settings" key. The start reads take each stream parameter within its bounds
// (else its default), a default rate in range or none, and the mute and volume values the
// device is given; a restart of the device on such settings comes up again.
#include <cstdlib>
#include <cstring>

#include "driver/adapter/settings.h"
#include "driver/control/handlers.h"
#include "driver/usb/usb_device.h"
#include "xhkernel/registry.h"
#include "fuzz_machine.h"
#include "xh_fuzz.h"

using namespace xh::driver;
namespace km = xh::km;

namespace {

// Every value the driver reads from the key.
constexpr const char16_t* kNames[] = {
    u"FirstPacketLatency", u"ClassicFramesPerIrp", u"ClassicFramesPerIrp2", u"MaxIrpNumber", u"PreSendFrames",
    u"OutputFrameDelay", u"DelayedOutputBufferSwitch", u"InBufferOperationOffset", u"InHubOffset",
    u"OutBufferOperationOffset", u"OutHubOffset", u"BufferThreadPriority", u"BulkRequestPeriod", u"BufferFlags",
    u"BulkPacketsPerIrp", u"OutBulkOperationOffset", u"LatencyMode", u"SuggestedBufferPeriod",
    u"UseDeviceSampleFormat", u"DefaultSampleRate", u"InMute", u"OutMute", u"InVolume", u"OutVolume",
};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];

km::HANDLE OpenSettings(fuzz::FuzzMachine& m) {
    km::HANDLE driverKey = nullptr, settings = nullptr;
    if (!NT_SUCCESS(IoOpenDeviceRegistryKey(m.pdo(), PLUGPLAY_REGKEY_DRIVER, KEY_WRITE, &driverKey))) std::abort();
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, u"Settings");
    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, driverKey, nullptr);
    if (!NT_SUCCESS(ZwCreateKey(&settings, KEY_ALL_ACCESS, &oa, 0, nullptr, REG_OPTION_NON_VOLATILE, nullptr)))
        std::abort();
    ZwClose(driverKey);
    return settings;
}

// One value of an input: name index, type, data length, data.
void AddValue(FuzzBytes& input, size_t name, uint8_t type, uint32_t value) {
    input.push_back(uint8_t(name));
    input.push_back(type);
    input.push_back(4);
    Append(input, &value, 4);
}

}  // namespace

std::vector<FuzzBytes> XhFuzzSeeds() {
    // Byte 0: bit 0 restarts the device on the settings.
    FuzzBytes defaults{0}, stored{1}, odd{0};
    const uint32_t values[] = {20, 4, 4, 4, 0, 0, 0, 0x90000000, 0, 0x90000004, 0, 30, 10000, 0x14434F, 0, 8, 2, 512,
                               1, 48000, 0, 1, 0x8000, 0xF000};
    for (size_t i = 0; i < kNameCount; ++i) AddValue(stored, i, REG_DWORD, values[i]);
    AddValue(odd, 3, REG_DWORD, 9);
    AddValue(odd, 19, REG_SZ, 44100);
    AddValue(odd, 0, REG_BINARY, 7);
    AddValue(odd, 18, REG_DWORD, 2);
    return {defaults, stored, odd};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzMachine& m = fuzz::Machine();
    FuzzInput in(data, size);
    const bool restart = in.Byte() & 1;
    km::HANDLE key = OpenSettings(m);
    UNICODE_STRING name;
    for (const char16_t* n : kNames) {
        RtlInitUnicodeString(&name, n);
        ZwDeleteValueKey(key, &name);
    }
    while (in.left() > 0) {
        const char16_t* n = kNames[in.Byte() % kNameCount];
        const ULONG type = in.Byte() % 12;
        const FuzzBytes value = in.Take(in.Byte() % 16);
        RtlInitUnicodeString(&name, n);
        ZwSetValueKey(key, &name, 0, type, value.data(), ULONG(value.size()));
    }
    ZwClose(key);

    if (restart) {
        m.sim->usb.unplug(false);
        if (m.sim->usb.plug(m.driver) != STATUS_SUCCESS) std::abort();
    }
    DEVEXT* ext = m.ext();
    if (!ext) std::abort();
    const xh::ZKUSB_STREAM_PARAMS before = ext->streamParams;
    const ULONG rate = ReadStartSettings(ext);
    if (rate != 0 && (rate < kMinDefaultSampleRate || rate > kMaxDefaultSampleRate)) std::abort();
    if (ext->useDeviceSampleFormat > 1) std::abort();
    if (!ValidateStreamParamsV1(ext->streamParams)) std::abort();
    ext->streamParams = before;
    return 0;
}
