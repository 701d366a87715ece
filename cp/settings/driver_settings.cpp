/*
 * Translates between named registry values and the settings structs. Loading runs through a
 * ValueSource, so an open key and values held in memory share the same decoding, and a value that
 * is missing or fails its checks falls back to a default from kSettingTable. The control panel and
 * the low-latency driver decode numbers by different rules, so the same stored bytes can give each
 * a different result. Saving goes the other way: the selections become a stream-parameter record,
 * the record and selections become an ordered list of writes, and the list goes to the per-user
 * key.
 */
#include "settings/driver_settings.h"

#include <algorithm>
#include <cstring>

namespace xhcp {

using xhplat::RegKey;
using xhplat::RegRoot;

namespace {

// A linear search of kSettingTable. A name that is not in the table, or whose control panel column
// is nullopt, gives 0: "BasePeriod" gives 0xFFFFFFFF, but "ClassicFramesPerIrp" gives 0. A newly
// read value therefore needs a table entry unless 0 is its intended default.
uint32_t ControlPanelDefault(std::u16string_view name) {
    for (const auto& s : kSettingTable)
        if (name == s.name) return s.controlPanelDefault.value_or(0);
    return 0;
}

// The same search over the other column. "OutBulkOperationOffset" gives 8 here and 0 from
// ControlPanelDefault.
uint32_t LowLatencyDefault(std::u16string_view name) {
    for (const auto& s : kSettingTable)
        if (name == s.name) return s.lowLatencyDefault.value_or(0);
    return 0;
}

// The control panel takes REG_DWORD values of four bytes only.
uint32_t CpValue(const ValueSource& key, const char16_t* name) {
    // `size` goes in as the capacity and comes back as the stored length. An eight-byte value thus
    // fails in the query with ERROR_MORE_DATA, and a shorter one fails the length test below.
    uint32_t type = 0, value = 0, size = sizeof value;
    if (key.QueryValue(name, &type, &value, &size) != ERROR_SUCCESS || type != xhplat::kRegDword ||
        size != sizeof value)
        return ControlPanelDefault(name);
    return value;
}

// The low-latency driver takes any value of one to four bytes, zero-extended.
uint32_t LlValue(const ValueSource& key, const char16_t* name) {
    // Zeroed first, because a value shorter than four bytes fills only the front: the stored bytes
    // 40 00 read as 0x40.
    uint8_t bytes[4] = {};
    uint32_t type = 0, size = sizeof bytes;
    // The type is fetched but takes no part in the decision. Data of zero length counts as
    // missing, so it gives the default and not 0.
    if (key.QueryValue(name, &type, bytes, &size) != ERROR_SUCCESS || size == 0 ||
        size > sizeof bytes)
        return LowLatencyDefault(name);
    // Assembled byte by byte as little-endian, the byte order of a REG_DWORD.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// Turns a stored value into its position in a choice list. A value not in the list gives 0, which
// is the kAuto entry in both lists used here: an IsoOffset of 4 gives index 5, while 5 is not
// offered and gives Auto.
template <size_t N>
size_t IndexOf(const std::array<uint32_t, N>& list, uint32_t value) {
    const auto it = std::find(list.begin(), list.end(), value);
    return it == list.end() ? 0 : static_cast<size_t>(it - list.begin());
}

// REG_SZ or REG_EXPAND_SZ of at most `maxBytes`, empty or ending with a zero character.
std::optional<std::u16string> ReadBoundedString(const ValueSource& key, std::u16string_view name,
                                                uint32_t maxBytes) {
    // One unit more than the query may fill, so there is a zero after the data even when it takes
    // all of `maxBytes`.
    std::vector<char16_t> buffer(maxBytes / 2 + 1, u'\0');
    uint32_t type = 0, size = maxBytes;
    if (key.QueryValue(name, &type, buffer.data(), &size) != ERROR_SUCCESS) return std::nullopt;
    if ((type != xhplat::kRegSz && type != xhplat::kRegExpandSz) || size > maxBytes || size % 2 != 0)
        return std::nullopt;
    const size_t units = size / 2;
    // Must come before the terminator test, where `units - 1` would wrap for empty data. It also
    // keeps a stored empty string distinct from nullopt.
    if (units == 0) return std::u16string();
    if (buffer[units - 1] != u'\0') return std::nullopt;
    // Built from the pointer, so the text ends at the first zero character and whatever follows an
    // embedded one is dropped.
    return std::u16string(buffer.data());
}

// The result of Open is not needed: with a key that is not open, RegKeyValues returns
// ERROR_INVALID_HANDLE for each query, and the loaders take their defaults.
RegKey OpenSettings() {
    RegKey key;
    RegKey::Open(RegRoot::CurrentUser, kSettingsKey, key);
    return key;
}

}  // namespace

// The row is limited to the last offered one, so an index of 13 or more gives the 32 frames of row
// 12.
uint32_t ControlPanelSettings::PeriodFrames() const {
    return xh::BufferPresetTable[std::min(bufferRow, kOfferedBufferRows - 1)].PeriodFrames;
}

uint32_t RegKeyValues::QueryValue(std::u16string_view name, uint32_t* type, void* data, uint32_t* size) const {
    return key_.IsOpen() ? key_.QueryValue(name, type, data, size) : ERROR_INVALID_HANDLE;
}

size_t MemoryValues::Find(std::u16string_view name) const {
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    // The four-iterator form of std::equal also compares lengths, so a name that is only the start
    // of another does not match.
    for (size_t i = 0; i < values_.size(); ++i)
        if (std::equal(values_[i].name.begin(), values_[i].name.end(), name.begin(), name.end(),
                       [&](char16_t a, char16_t b) { return fold(a) == fold(b); }))
            return i;
    return values_.size();
}

void MemoryValues::Set(std::u16string_view name, uint32_t type, const void* data, uint32_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The bytes are copied, so the caller's buffer may go away after the call. A null `data`
    // stores an empty value, whatever `size` says.
    std::vector<uint8_t> copy(bytes, bytes + (bytes ? size : 0));
    const size_t i = Find(name);
    if (i == values_.size()) {
        values_.push_back({std::u16string(name), type, std::move(copy)});
        return;
    }
    // Replacing a value keeps the name as it was first spelled; only type and data change.
    values_[i].type = type;
    values_[i].data = std::move(copy);
}

uint32_t MemoryValues::QueryValue(std::u16string_view name, uint32_t* type, void* data, uint32_t* size) const {
    const size_t i = Find(name);
    if (i == values_.size()) return ERROR_FILE_NOT_FOUND;
    const Entry* e = &values_[i];
    // Set before the size checks, so the caller learns the type even when the call ends in
    // ERROR_MORE_DATA.
    if (type) *type = e->type;
    // Without `size` the capacity of `data` is unknown, so that pair is refused. With both null
    // the call only tests that the name exists.
    if (!size) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    const auto needed = static_cast<uint32_t>(e->data.size());
    // Nothing is copied in part. For eight stored bytes and a capacity of 2, `*size` becomes 8 and
    // the caller can retry with a larger buffer.
    if (data && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data && needed) std::memcpy(data, e->data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

// RegKeyValues holds a reference to the key, not a copy, so the key must outlive the adapter. The
// temporary here lasts until the call returns.
std::u16string ReadPlyxDevice(const RegKey& key) { return ReadPlyxDevice(RegKeyValues(key)); }

std::u16string ReadPlyxDevice(const ValueSource& key) {
    return ReadBoundedString(key, kPlyxDeviceValue, kPlyxDeviceMaxBytes).value_or(u"");
}

ControlPanelSettings LoadControlPanelSettings() { return LoadControlPanelSettings(OpenSettings()); }

ControlPanelSettings LoadControlPanelSettings(const RegKey& key) {
    return LoadControlPanelSettings(RegKeyValues(key));
}

ControlPanelSettings LoadControlPanelSettings(const ValueSource& key) {
    ControlPanelSettings s;
    const uint32_t period = CpValue(key, u"PeriodFrames");
    s.bufferRow = 3;  // 768 frames when no offered row has the stored value
    // Only the offered rows are searched. A missing value has already become 512 and finds row 4,
    // whereas a stored 100, or a smaller preset such as 24, matches nothing and stays at 768.
    for (size_t i = 0; i < kOfferedBufferRows; ++i)
        if (xh::BufferPresetTable[i].PeriodFrames == period) s.bufferRow = i;

    const uint32_t mode = CpValue(key, u"LatencyMode");
    s.latencyMode = mode >= xh::kLatencyModeLow && mode <= xh::kLatencyModeStable ? mode : xh::kLatencyModeStandard;
    const uint32_t flagSetting = CpValue(key, u"BufferFlagsSetting");
    // The stored number is one above the group: 2, 3 and 4 select groups 1, 2 and 3. Anything
    // else, such as 1 or 7, means Auto.
    s.flagOverride = flagSetting >= 2 && flagSetting <= 4 ? flagSetting - 1 : 0;
    s.basePeriod = IndexOf(kBasePeriodChoices, CpValue(key, u"BasePeriod"));
    s.isoExtraBuffer = IndexOf(kExtraBufferChoices, CpValue(key, u"IsoOffset"));
    s.bulkBuffer = IndexOf(kExtraBufferChoices, CpValue(key, u"BulkBuffer"));
    const uint32_t flags = CpValue(key, u"BufferFlags");
    s.skipInitialSamples = flags & xh::kBufferFlagSkipInitialSamples;
    s.frameContinuousSync = flags & xh::kBufferFlagFrameContinuousSync;
    s.overloadDetection = CpValue(key, u"DropoutDetection") != 0;
    s.plyxDevice = ReadPlyxDevice(key);

    // These go into the record built by BuildBufferSettings but are absent from SettingsWrites, so
    // saving leaves the stored ones alone.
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
    // Value-initialised, so a member that no line below assigns is sent as zero.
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
    // Auto uses the same six numbers as the low-latency defaults in kSettingTable and passes the
    // chosen latency mode along. The three extra choices (base period, iso, bulk) have no effect
    // on this branch.
    if (s.flagOverride == 0) {
        r.ClassicFramesPerIrp = 4;
        r.ClassicFramesPerIrp2 = 4;
        r.OutBufferOperationOffset = 0x90000004;
        r.InBufferOperationOffset = 0x90000000;
        r.BulkPacketsPerIrp = 0;
        r.OutBulkOperationOffset = 8;
        r.LatencyMode = s.latencyMode;
    } else {
        // `flagOverride` is 1 to 3 here and indexes the preset row's groups directly; the limit
        // keeps a larger number on group 3.
        const auto& g = xh::FindBufferPreset(r.PeriodFrames).Groups[std::min<uint32_t>(s.flagOverride, 3)];
        const uint32_t base = kBasePeriodChoices[std::min(s.basePeriod, kBasePeriodChoices.size() - 1)];
        const uint32_t iso = kExtraBufferChoices[std::min(s.isoExtraBuffer, kExtraBufferChoices.size() - 1)];
        const uint32_t bulk = kExtraBufferChoices[std::min(s.bulkBuffer, kExtraBufferChoices.size() - 1)];
        r.ClassicFramesPerIrp = base != kAuto ? base : g.ClassicFramesPerIrp;
        r.ClassicFramesPerIrp2 = base != kAuto ? base : g.ClassicFramesPerIrp2;
        // Unsigned arithmetic that wraps: a choice of 4 gives 4 - 0x20000000 = 0xE0000004. kAuto
        // is a marker and must be tested before the subtraction.
        r.OutBufferOperationOffset = iso != kAuto ? iso - 0x20000000u : g.OutBufferOperationOffset;
        r.InBufferOperationOffset = g.InBufferOperationOffset;
        r.BulkPacketsPerIrp = g.BulkPacketsPerIrp;
        r.OutBulkOperationOffset = bulk != kAuto ? bulk : g.OutBulkOperationOffset;
        // With no mode in the record, LoadLowLatencySettings keeps the stored BufferFlags and does
        // not rebuild them from the preset word.
        r.LatencyMode = xh::kLatencyModeNone;
    }
    // Each box sets or clears its bit outright, so the result does not depend on what
    // kPresetBufferFlags holds there.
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
    // Choices are stored as values, not indices, and the group as `flagOverride + 1`, which the
    // loader reverses. Under Auto the six group columns are written as 0. A stored 0 is a present
    // value, so LlValue returns 0 for it and not the table's default.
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
    // Listed even when empty, so that going back to no device replaces an earlier choice.
    w.push_back(SettingWrite{kPlyxDeviceValue, 0, true, s.plyxDevice});
    return w;
}

uint32_t SaveControlPanelSettings(const ControlPanelSettings& settings) {
    RegKey key;
    if (const uint32_t rc = RegKey::Create(RegRoot::CurrentUser, kSettingsKey, key)) return rc;
    uint32_t first = ERROR_SUCCESS;
    for (const auto& w : SettingsWrites(settings)) {
        const uint32_t rc = w.isString ? key.WriteString(w.name, w.text) : key.WriteDword(w.name, w.dword);
        // A failed write does not stop the rest; the first error is kept and returned. After an
        // error the key may therefore hold both old and new values.
        if (first == ERROR_SUCCESS) first = rc;
    }
    return first;
}

LowLatencySettings LoadLowLatencySettings() { return LoadLowLatencySettings(OpenSettings()); }

LowLatencySettings LoadLowLatencySettings(const RegKey& key) {
    return LoadLowLatencySettings(RegKeyValues(key));
}

LowLatencySettings LoadLowLatencySettings(const ValueSource& key) {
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
    // Taken as stored for now, then rebuilt once LatencyMode is known: 0x400000 with mode 3 ends
    // as 0x54434F, while with mode 0 the stored word stands.
    r.BufferFlags = LlValue(key, u"BufferFlags");
    r.ClassicFramesPerIrp2 = LlValue(key, u"ClassicFramesPerIrp2");
    r.BulkPacketsPerIrp = LlValue(key, u"BulkPacketsPerIrp");
    r.OutBulkOperationOffset = LlValue(key, u"OutBulkOperationOffset");
    r.LatencyMode = LlValue(key, u"LatencyMode");
    r.PeriodFrames = LlValue(key, u"PeriodFrames");
    // The preset word, keeping the user's two check boxes as the driver's preset does.
    if (r.LatencyMode != xh::kLatencyModeNone)
        r.BufferFlags = xh::kPresetBufferFlags | (r.BufferFlags & xh::kBufferFlagsUserBits);
    s.fixedSamplingRate = LlValue(key, u"FixedSamplingRate");
    s.dropoutDetection = LlValue(key, u"DropoutDetection") != 0;
    s.plyxDevice = ReadPlyxDevice(key);
    return s;
}

std::optional<std::u16string> ReadInstallFolder() {
    // Returns nullopt when the key does not open or the value is missing or malformed; a stored
    // empty path comes back as an empty string.
    RegKey key;
    if (RegKey::Open(RegRoot::LocalMachine, kMachineKey, key, xhplat::RegAccess::Read, xhplat::RegView::Bits32))
        return std::nullopt;
    return ReadBoundedString(RegKeyValues(key), xh::driver_registry::kPathValue, 32768);
}

AboutTexts ReadAboutTexts() {
    // In bytes with the terminator included, so at most 31 characters. A longer text is shown as
    // empty, not cut short.
    constexpr uint32_t kAboutTextMaxBytes = 64;
    RegKey key;
    // If this fails, both queries below return an error and both texts are empty.
    RegKey::Open(RegRoot::LocalMachine, kMachineEnvKey, key, xhplat::RegAccess::Read, xhplat::RegView::Bits32);
    const RegKeyValues values(key);
    return {ReadBoundedString(values, u"version", kAboutTextMaxBytes).value_or(u""),
            ReadBoundedString(values, u"CopyrightYear", kAboutTextMaxBytes).value_or(u"")};
}

}  // namespace xhcp
