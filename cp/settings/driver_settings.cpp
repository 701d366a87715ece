#include "settings/driver_settings.h"

#include <algorithm>
#include <cstring>

namespace xhcp {

using xhplat::RegKey;
using xhplat::RegRoot;

namespace {

uint32_t ControlPanelDefault(std::u16string_view name) {
    for (const auto& s : kSettingTable)
        if (name == s.name) return s.controlPanelDefault.value_or(0);
    return 0;
}

uint32_t LowLatencyDefault(std::u16string_view name) {
    for (const auto& s : kSettingTable)
        if (name == s.name) return s.lowLatencyDefault.value_or(0);
    return 0;
}

// The control panel takes REG_DWORD values of four bytes only.
uint32_t CpValue(const RegKey& key, const char16_t* name) {
    return key.ReadDword(name).value_or(ControlPanelDefault(name));
}

// The low-latency driver takes any value of one to four bytes, zero-extended.
uint32_t LlValue(const RegKey& key, const char16_t* name) {
    uint8_t bytes[4] = {};
    uint32_t type = 0, size = sizeof bytes;
    if (!key.IsOpen() || key.QueryValue(name, &type, bytes, &size) != ERROR_SUCCESS || size == 0 ||
        size > sizeof bytes)
        return LowLatencyDefault(name);
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

template <size_t N>
size_t IndexOf(const std::array<uint32_t, N>& list, uint32_t value) {
    const auto it = std::find(list.begin(), list.end(), value);
    return it == list.end() ? 0 : static_cast<size_t>(it - list.begin());
}

// REG_SZ or REG_EXPAND_SZ of at most `maxBytes`, empty or ending with a zero character.
std::optional<std::u16string> ReadBoundedString(const RegKey& key, std::u16string_view name, uint32_t maxBytes) {
    std::vector<char16_t> buffer(maxBytes / 2 + 1, u'\0');
    uint32_t type = 0, size = maxBytes;
    if (!key.IsOpen() || key.QueryValue(name, &type, buffer.data(), &size) != ERROR_SUCCESS) return std::nullopt;
    if ((type != xhplat::kRegSz && type != xhplat::kRegExpandSz) || size > maxBytes || size % 2 != 0)
        return std::nullopt;
    const size_t units = size / 2;
    if (units == 0) return std::u16string();
    if (buffer[units - 1] != u'\0') return std::nullopt;
    return std::u16string(buffer.data());
}

RegKey OpenSettings() {
    RegKey key;
    RegKey::Open(RegRoot::CurrentUser, kSettingsKey, key);
    return key;
}

}  // namespace

uint32_t ControlPanelSettings::PeriodFrames() const {
    return xh::BufferPresetTable[std::min(bufferRow, kOfferedBufferRows - 1)].PeriodFrames;
}

std::u16string ReadPlyxDevice(const RegKey& key) {
    return ReadBoundedString(key, kPlyxDeviceValue, kPlyxDeviceMaxBytes).value_or(u"");
}

ControlPanelSettings LoadControlPanelSettings() { return LoadControlPanelSettings(OpenSettings()); }

ControlPanelSettings LoadControlPanelSettings(const RegKey& key) {
    ControlPanelSettings s;
    const uint32_t period = CpValue(key, u"PeriodFrames");
    s.bufferRow = 3;  // 768 frames when no offered row has the stored value
    for (size_t i = 0; i < kOfferedBufferRows; ++i)
        if (xh::BufferPresetTable[i].PeriodFrames == period) s.bufferRow = i;

    const uint32_t mode = CpValue(key, u"LatencyMode");
    s.latencyMode = mode >= xh::kLatencyModeLow && mode <= xh::kLatencyModeStable ? mode : xh::kLatencyModeStandard;
    const uint32_t flagSetting = CpValue(key, u"BufferFlagsSetting");
    s.flagOverride = flagSetting >= 2 && flagSetting <= 4 ? flagSetting - 1 : 0;
    s.basePeriod = IndexOf(kBasePeriodChoices, CpValue(key, u"BasePeriod"));
    s.isoExtraBuffer = IndexOf(kExtraBufferChoices, CpValue(key, u"IsoOffset"));
    s.bulkBuffer = IndexOf(kExtraBufferChoices, CpValue(key, u"BulkBuffer"));
    const uint32_t flags = CpValue(key, u"BufferFlags");
    s.skipInitialSamples = flags & xh::kBufferFlagSkipInitialSamples;
    s.frameContinuousSync = flags & xh::kBufferFlagFrameContinuousSync;
    s.overloadDetection = CpValue(key, u"DropoutDetection") != 0;
    s.plyxDevice = ReadPlyxDevice(key);

    PassThroughValues& p = s.passThrough;
    p.FirstPacketLatency = CpValue(key, u"FirstPacketLatency");
    p.MaxIrpNumber = CpValue(key, u"MaxIrpNumber");
    p.PreSendFrames = CpValue(key, u"PreSendFrames");
    p.OutputFrameDelay = CpValue(key, u"OutputFrameDelay");
    p.DelayedOutputBufferSwitch = CpValue(key, u"DelayedOutputBufferSwitch");
    p.InHubOffset = CpValue(key, u"InHubOffset");
    p.OutHubOffset = CpValue(key, u"OutHubOffset");
    p.BufferThreadPriority = CpValue(key, u"BufferThreadPriority");
    p.BulkRequestPeriod = CpValue(key, u"BulkRequestPeriod");
    return s;
}

xh::ZKUSB_STREAM_PARAMS BuildBufferSettings(const ControlPanelSettings& s) {
    xh::ZKUSB_STREAM_PARAMS r{};
    const PassThroughValues& p = s.passThrough;
    r.FirstPacketLatency = p.FirstPacketLatency;
    r.MaxIrpNumber = p.MaxIrpNumber;
    r.PreSendFrames = p.PreSendFrames;
    r.OutputFrameDelay = p.OutputFrameDelay;
    r.DelayedOutputBufferSwitch = p.DelayedOutputBufferSwitch;
    r.InHubOffset = p.InHubOffset;
    r.OutHubOffset = p.OutHubOffset;
    r.BufferThreadPriority = p.BufferThreadPriority;
    r.BulkRequestPeriod = p.BulkRequestPeriod;
    r.PeriodFrames = s.PeriodFrames();
    r.BufferFlags = xh::kPresetBufferFlags;
    if (s.flagOverride == 0) {
        r.ClassicFramesPerIrp = 4;
        r.ClassicFramesPerIrp2 = 4;
        r.OutBufferOperationOffset = 0x90000004;
        r.InBufferOperationOffset = 0x90000000;
        r.BulkPacketsPerIrp = 0;
        r.OutBulkOperationOffset = 8;
        r.LatencyMode = s.latencyMode;
    } else {
        const auto& g = xh::FindBufferPreset(r.PeriodFrames).Groups[std::min<uint32_t>(s.flagOverride, 3)];
        const uint32_t base = kBasePeriodChoices[std::min(s.basePeriod, kBasePeriodChoices.size() - 1)];
        const uint32_t iso = kExtraBufferChoices[std::min(s.isoExtraBuffer, kExtraBufferChoices.size() - 1)];
        const uint32_t bulk = kExtraBufferChoices[std::min(s.bulkBuffer, kExtraBufferChoices.size() - 1)];
        r.ClassicFramesPerIrp = base != kAuto ? base : g.ClassicFramesPerIrp;
        r.ClassicFramesPerIrp2 = base != kAuto ? base : g.ClassicFramesPerIrp2;
        r.OutBufferOperationOffset = iso != kAuto ? iso - 0x20000000u : g.OutBufferOperationOffset;
        r.InBufferOperationOffset = g.InBufferOperationOffset;
        r.BulkPacketsPerIrp = g.BulkPacketsPerIrp;
        r.OutBulkOperationOffset = bulk != kAuto ? bulk : g.OutBulkOperationOffset;
        r.LatencyMode = xh::kLatencyModeNone;
    }
    if (s.skipInitialSamples) r.BufferFlags |= xh::kBufferFlagSkipInitialSamples;
    else r.BufferFlags &= ~xh::kBufferFlagSkipInitialSamples;
    if (s.frameContinuousSync) r.BufferFlags |= xh::kBufferFlagFrameContinuousSync;
    else r.BufferFlags &= ~xh::kBufferFlagFrameContinuousSync;
    return r;
}

std::vector<SettingWrite> SettingsWrites(const ControlPanelSettings& s) {
    const xh::ZKUSB_STREAM_PARAMS r = BuildBufferSettings(s);
    const bool fixed = s.flagOverride != 0;
    auto dword = [](const char16_t* name, uint32_t v) { return SettingWrite{name, v, false, {}}; };
    std::vector<SettingWrite> w = {
        dword(u"BufferFlagsSetting", fixed ? s.flagOverride + 1 : 0),
        dword(u"PeriodFrames", r.PeriodFrames),
        dword(u"BasePeriod", kBasePeriodChoices[std::min(s.basePeriod, kBasePeriodChoices.size() - 1)]),
        dword(u"IsoOffset", kExtraBufferChoices[std::min(s.isoExtraBuffer, kExtraBufferChoices.size() - 1)]),
        dword(u"BulkBuffer", kExtraBufferChoices[std::min(s.bulkBuffer, kExtraBufferChoices.size() - 1)]),
        dword(u"BufferFlags", fixed ? r.BufferFlags : r.BufferFlags & xh::kBufferFlagsUserBits),
        dword(u"ClassicFramesPerIrp", fixed ? r.ClassicFramesPerIrp : 0),
        dword(u"ClassicFramesPerIrp2", fixed ? r.ClassicFramesPerIrp2 : 0),
        dword(u"OutBufferOperationOffset", fixed ? r.OutBufferOperationOffset : 0),
        dword(u"InBufferOperationOffset", fixed ? r.InBufferOperationOffset : 0),
        dword(u"BulkPacketsPerIrp", fixed ? r.BulkPacketsPerIrp : 0),
        dword(u"OutBulkOperationOffset", fixed ? r.OutBulkOperationOffset : 0),
        dword(u"LatencyMode", fixed ? 0 : s.latencyMode),
        dword(u"DropoutDetection", s.overloadDetection ? 1 : 0),
    };
    w.push_back(SettingWrite{kPlyxDeviceValue, 0, true, s.plyxDevice});
    return w;
}

uint32_t SaveControlPanelSettings(const ControlPanelSettings& settings) {
    RegKey key;
    if (const uint32_t rc = RegKey::Create(RegRoot::CurrentUser, kSettingsKey, key)) return rc;
    uint32_t first = ERROR_SUCCESS;
    for (const auto& w : SettingsWrites(settings)) {
        const uint32_t rc = w.isString ? key.WriteString(w.name, w.text) : key.WriteDword(w.name, w.dword);
        if (first == ERROR_SUCCESS) first = rc;
    }
    return first;
}

LowLatencySettings LoadLowLatencySettings() { return LoadLowLatencySettings(OpenSettings()); }

LowLatencySettings LoadLowLatencySettings(const RegKey& key) {
    LowLatencySettings s;
    xh::ZKUSB_STREAM_PARAMS& r = s.params;
    r.FirstPacketLatency = LlValue(key, u"FirstPacketLatency");
    r.ClassicFramesPerIrp = LlValue(key, u"ClassicFramesPerIrp");
    r.MaxIrpNumber = LlValue(key, u"MaxIrpNumber");
    r.PreSendFrames = LlValue(key, u"PreSendFrames");
    r.OutputFrameDelay = LlValue(key, u"OutputFrameDelay");
    r.DelayedOutputBufferSwitch = LlValue(key, u"DelayedOutputBufferSwitch");
    r.InBufferOperationOffset = LlValue(key, u"InBufferOperationOffset");
    r.InHubOffset = LlValue(key, u"InHubOffset");
    r.OutBufferOperationOffset = LlValue(key, u"OutBufferOperationOffset");
    r.OutHubOffset = LlValue(key, u"OutHubOffset");
    r.BufferThreadPriority = LlValue(key, u"BufferThreadPriority");
    r.BulkRequestPeriod = LlValue(key, u"BulkRequestPeriod");
    r.BufferFlags = LlValue(key, u"BufferFlags");
    r.ClassicFramesPerIrp2 = LlValue(key, u"ClassicFramesPerIrp2");
    r.BulkPacketsPerIrp = LlValue(key, u"BulkPacketsPerIrp");
    r.OutBulkOperationOffset = LlValue(key, u"OutBulkOperationOffset");
    r.LatencyMode = LlValue(key, u"LatencyMode");
    r.PeriodFrames = LlValue(key, u"PeriodFrames");
    if (r.LatencyMode != xh::kLatencyModeNone) r.BufferFlags = xh::kPresetBufferFlags;
    s.fixedSamplingRate = LlValue(key, u"FixedSamplingRate");
    s.dropoutDetection = LlValue(key, u"DropoutDetection") != 0;
    s.plyxDevice = ReadPlyxDevice(key);
    return s;
}

std::optional<std::u16string> ReadInstallFolder() {
    RegKey key;
    if (RegKey::Open(RegRoot::LocalMachine, kMachineKey, key, xhplat::RegAccess::Read, xhplat::RegView::Bits32))
        return std::nullopt;
    return ReadBoundedString(key, u"Path", 32768);
}

AboutTexts ReadAboutTexts() {
    constexpr uint32_t kAboutTextMaxBytes = 64;
    RegKey key;
    RegKey::Open(RegRoot::LocalMachine, kMachineEnvKey, key, xhplat::RegAccess::Read, xhplat::RegView::Bits32);
    return {ReadBoundedString(key, u"version", kAboutTextMaxBytes).value_or(u""),
            ReadBoundedString(key, u"CopyrightYear", kAboutTextMaxBytes).value_or(u"")};
}

}  // namespace xhcp
