// Driver settings: the named values under the per-user key, their defaults, the control
// panel's choices loaded from and saved to them, and the stream-parameter record built from
// them (by the control panel from its choices, by the low-latency driver from the registry
// alone). Also the per-machine install folder and About texts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xh/buffer_presets.h"
#include "xh/driver_registry.h"
#include "xhplat/registry.h"

namespace xhcp {

inline constexpr char16_t kSettingsKey[] = u"Software\\Teskar\\Teskar Kestrafin USB Driver";
using xh::driver_registry::kMachineEnvKey;
using xh::driver_registry::kMachineKey;

// One per-user value: its name, and the default each reader uses when it is missing
// (nullopt: that reader does not read it).
// Where the settings are read from: the registry key, or values held in memory. QueryValue
// keeps the registry's contract (`size` in and out, ERROR_MORE_DATA when `data` is too small,
// a null `data` asks the size only).
class ValueSource {
public:
    virtual ~ValueSource() = default;
    virtual uint32_t QueryValue(std::u16string_view name, uint32_t* type, void* data, uint32_t* size) const = 0;
};

class RegKeyValues final : public ValueSource {
public:
    explicit RegKeyValues(const xhplat::RegKey& key) : key_(key) {}
    uint32_t QueryValue(std::u16string_view name, uint32_t* type, void* data, uint32_t* size) const override;

private:
    const xhplat::RegKey& key_;
};

// Named values in memory; names compare as the registry compares them (ASCII case folded).
class MemoryValues final : public ValueSource {
public:
    void Set(std::u16string_view name, uint32_t type, const void* data, uint32_t size);
    void Clear() { values_.clear(); }
    uint32_t QueryValue(std::u16string_view name, uint32_t* type, void* data, uint32_t* size) const override;

private:
    struct Entry {
        std::u16string name;
        uint32_t type;
        std::vector<uint8_t> data;
    };
    size_t Find(std::u16string_view name) const;  // values_.size() when absent
    std::vector<Entry> values_;
};

struct SettingInfo {
    const char16_t* name;
    std::optional<uint32_t> controlPanelDefault;
    std::optional<uint32_t> lowLatencyDefault;
};

inline constexpr uint32_t kAuto = 0xFFFFFFFF;  // -1: "Auto" of BasePeriod, IsoOffset, BulkBuffer

// The numeric values (all REG_DWORD); "PlyxDevice" is the one REG_SZ value.
inline constexpr SettingInfo kSettingTable[] = {
    {u"PeriodFrames", 512, 512},
    {u"LatencyMode", 2, 2},
    {u"BufferFlagsSetting", 0, std::nullopt},
    {u"BufferFlags", 0x14434F, 0x14434F},
    {u"BasePeriod", kAuto, std::nullopt},
    {u"IsoOffset", kAuto, std::nullopt},
    {u"BulkBuffer", kAuto, std::nullopt},
    {u"ClassicFramesPerIrp", std::nullopt, 4},
    {u"ClassicFramesPerIrp2", std::nullopt, 4},
    {u"OutBufferOperationOffset", std::nullopt, 0x90000004},
    {u"InBufferOperationOffset", 0x90000000, 0x90000000},
    {u"BulkPacketsPerIrp", 0, 0},
    {u"OutBulkOperationOffset", std::nullopt, 8},
    {u"DropoutDetection", 1, 1},
    {u"FirstPacketLatency", 20, 20},
    {u"MaxIrpNumber", 4, 4},
    {u"PreSendFrames", 0, 0},
    {u"OutputFrameDelay", 0, 0},
    {u"DelayedOutputBufferSwitch", 0, 0},
    {u"InHubOffset", 0, 0},
    {u"OutHubOffset", 0, 0},
    {u"BufferThreadPriority", 30, 30},
    {u"BulkRequestPeriod", 10000, 10000},
    {u"FixedSamplingRate", std::nullopt, 0},
};
inline constexpr char16_t kPlyxDeviceValue[] = u"PlyxDevice";
// Largest "PlyxDevice" data the readers take, in bytes.
inline constexpr uint32_t kPlyxDeviceMaxBytes = 520;

// Choice lists of the control panel's pages.
inline constexpr size_t kOfferedBufferRows = 13;  // the preset rows from 2048 down to 32 frames
inline constexpr std::array<uint32_t, 9> kBasePeriodChoices = {kAuto, 1, 2, 3, 4, 5, 6, 7, 8};
inline constexpr std::array<uint32_t, 14> kExtraBufferChoices = {kAuto, 0, 1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64};

// Values never written by the control panel: read at start and passed through unchanged.
struct PassThroughValues {
    uint32_t FirstPacketLatency = 20;
    uint32_t MaxIrpNumber = 4;
    uint32_t PreSendFrames = 0;
    uint32_t OutputFrameDelay = 0;
    uint32_t DelayedOutputBufferSwitch = 0;
    uint32_t InHubOffset = 0;
    uint32_t OutHubOffset = 0;
    uint32_t BufferThreadPriority = 30;
    uint32_t BulkRequestPeriod = 10000;
};

// The control panel's selections. Indices are into the choice lists above; `flagOverride` is
// 0 for "Auto" or the fixed column group 1, 2 or 3.
struct ControlPanelSettings {
    size_t bufferRow = 4;  // 512 frames
    uint32_t latencyMode = xh::kLatencyModeStandard;
    uint32_t flagOverride = 0;
    size_t basePeriod = 0;
    size_t isoExtraBuffer = 0;
    size_t bulkBuffer = 0;
    bool skipInitialSamples = false;
    bool frameContinuousSync = false;
    bool overloadDetection = true;
    std::u16string plyxDevice;
    PassThroughValues passThrough;

    uint32_t PeriodFrames() const;
};

// Reads the per-user key as the control panel does at start. A missing key or value, or a
// value of another type or size, gives the default.
ControlPanelSettings LoadControlPanelSettings();
ControlPanelSettings LoadControlPanelSettings(const xhplat::RegKey& key);
ControlPanelSettings LoadControlPanelSettings(const ValueSource& values);

// The record Apply sends (and the latency-table request carries).
xh::ZKUSB_STREAM_PARAMS BuildBufferSettings(const ControlPanelSettings& settings);

// One value Apply writes; the list is in the order Apply writes them.
struct SettingWrite {
    std::u16string name;
    uint32_t dword = 0;
    bool isString = false;
    std::u16string text;
};
std::vector<SettingWrite> SettingsWrites(const ControlPanelSettings& settings);
// Writes them under the per-user key (created when missing); the first error, if any.
uint32_t SaveControlPanelSettings(const ControlPanelSettings& settings);

// What the low-latency driver reads when it opens its device.
struct LowLatencySettings {
    xh::ZKUSB_STREAM_PARAMS params{};
    uint32_t fixedSamplingRate = 0;
    bool dropoutDetection = true;
    std::u16string plyxDevice;  // empty: the first device that opens
};
// Each stored value of at most four bytes replaces its default, whatever its type; with a
// LatencyMode other than 0 the record's BufferFlags is the preset word with the stored bits
// 22 and 23.
LowLatencySettings LoadLowLatencySettings();
LowLatencySettings LoadLowLatencySettings(const xhplat::RegKey& key);
LowLatencySettings LoadLowLatencySettings(const ValueSource& values);

// "PlyxDevice" only when it is REG_SZ or REG_EXPAND_SZ, fits in 520 bytes and is empty or
// ends with a zero character; otherwise the stored choice is empty.
std::u16string ReadPlyxDevice(const xhplat::RegKey& key);
std::u16string ReadPlyxDevice(const ValueSource& values);

// Per-machine values (32-bit registry view): the install folder ("Path") and the About texts.
std::optional<std::u16string> ReadInstallFolder();
struct AboutTexts {
    std::u16string version;
    std::u16string copyrightYear;
};
AboutTexts ReadAboutTexts();

}  // namespace xhcp
