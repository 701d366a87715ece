/*
 * Checks loading and saving of the driver settings, the buffer preset table and the in-memory
 * value source. A static initialiser sets up a private registry store before any test runs, and
 * the same initialiser turns a child process into a small reader that reports through its exit
 * code. Tests on the Settings fixture start from an empty per-user key, store values either
 * through SaveControlPanelSettings or raw through the open key, and then load them back. Several
 * load the same stored data with both readers, since their decoding rules differ.
 */
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "settings/driver_settings.h"
#include "xhplat/process.h"
#include "xhplat/sync.h"
#include "xhplat/testing/scratch_registry.h"
#include "xhplat/text.h"

using namespace xhcp;
using xhplat::RegKey;
using xhplat::RegRoot;
using xhplat_testing::ScratchRegistry;
using xhplat_testing::SetEnv;

namespace {

// Flattens the record so that a whole one can be compared, and printed on failure, as a list of
// numbers in memory order. The record must be no larger than 21 words (84 bytes), or the copy
// would run past the vector.
std::vector<uint32_t> Words(const xh::ZKUSB_STREAM_PARAMS& r) {
    std::vector<uint32_t> w(21);
    std::memcpy(w.data(), &r, sizeof r);
    return w;
}

// Sets (or, with an empty value, removes) a variable that children started later inherit.
// A private registry store for this test binary, inherited by its children (under Wine the
// build's own prefix holds the registry). A child started with XH_TEST_CHILD=<PeriodFrames>
// loads the settings and exits 0 when it sees that value.
const auto gStore = [] {
    // Runs during static initialisation, so a child exits here before main and before GoogleTest
    // starts. It must come before the store is made, because the child has to read its parent's
    // store and not a new one. An empty variable counts as unset.
    if (const char* role = std::getenv("XH_TEST_CHILD"); role && *role)
        std::exit(LoadControlPanelSettings().PeriodFrames() == std::stoul(role) ? 0 : 1);
    return std::make_unique<ScratchRegistry>("xhcp-test");
}();

// Gives each test an existing but empty per-user key, opened as `key_` so that tests can write raw
// values and read back what was stored.
class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        // Deleting first removes values left by an earlier test. A failed ASSERT in SetUp keeps
        // the test body from running.
        xhplat::RegDeleteKeyTree(RegRoot::CurrentUser, kSettingsKey);
        ASSERT_EQ(RegKey::Create(RegRoot::CurrentUser, kSettingsKey, key_), ERROR_SUCCESS);
    }
    RegKey key_;
};

}  // namespace

TEST_F(Settings, EmptyRegistryGivesTheDefaultRecord) {
    // The record's 21 words in memory order. Among them are the defaults 20 and 4 at the front,
    // the flag word 0x14434F, and near the end latency mode 2 and 512 frames.
    const std::vector<uint32_t> expected = {20, 4, 4, 0, 0, 0, 0, 0x90000000, 0, 0x90000004, 0, 30,
                                            10000, 0x14434F, 4, 0, 8, 0, 2, 512, 0};
    // Removes even the key that SetUp created, so this covers a user with no key at all and not
    // just one with no values.
    xhplat::RegDeleteKeyTree(RegRoot::CurrentUser, kSettingsKey);
    const LowLatencySettings ll = LoadLowLatencySettings();
    EXPECT_EQ(Words(ll.params), expected);
    EXPECT_TRUE(ll.dropoutDetection);
    EXPECT_EQ(ll.fixedSamplingRate, 0u);
    EXPECT_TRUE(ll.plyxDevice.empty());

    // A fresh user in the control panel: 512 frames, Standard, every Auto, boxes clear,
    // overload detection on; its record is the same.
    const ControlPanelSettings cp = LoadControlPanelSettings();
    EXPECT_EQ(cp.PeriodFrames(), 512u);
    EXPECT_EQ(cp.latencyMode, xh::kLatencyModeStandard);
    EXPECT_EQ(cp.flagOverride, 0u);
    // The indices are unsigned, so a sum of 0 shows in one check that all three are at Auto.
    EXPECT_EQ(cp.basePeriod + cp.isoExtraBuffer + cp.bulkBuffer, 0u);
    EXPECT_FALSE(cp.skipInitialSamples || cp.frameContinuousSync);
    EXPECT_TRUE(cp.overloadDetection);
    // Compared with the same list as the low-latency record: on a fresh system both programs must
    // arrive at identical parameters by their separate routes.
    EXPECT_EQ(Words(BuildBufferSettings(cp)), expected);
}

TEST(BufferPresets, TableHoldsItsRows) {
    using xh::BufferPresetTable;
    // The first 13 entries are the rows the control panel offers. The final row, with period 0, is
    // the one a lookup falls back to.
    const uint32_t periods[] = {2048, 1536, 1024, 768, 512, 384, 256, 192, 128, 96, 64, 48, 32, 24, 16, 12, 8, 4, 0};
    for (size_t i = 0; i < xh::kBufferPresetRows; ++i) {
        EXPECT_EQ(BufferPresetTable[i].PeriodFrames, periods[i]);
        for (const auto& g : BufferPresetTable[i].Groups) EXPECT_EQ(g.InBufferOperationOffset, 0x90000000u) << i;
    }
    // Each row is four groups of six words, and the fourth word of each group is
    // InBufferOperationOffset, 0x90000000 throughout.
    struct Row { size_t index; uint32_t values[24]; };
    const Row rows[] = {
        {0, {4, 4, 0xA0000004, 0x90000000, 0, 64, 3, 3, 0xB0000004, 0x90000000, 0, 0, 4, 4, 0xB0000008, 0x90000000, 0, 64, 8, 8, 0xB0000010, 0x90000000, 0, 128}},
        {9, {4, 4, 0xA0000001, 0x90000000, 0, 6, 2, 1, 0xB0000002, 0x90000000, 0, 0, 3, 2, 0xB0000003, 0x90000000, 0, 6, 6, 6, 0xB0000006, 0x90000000, 0, 12}},
        {13, {4, 4, 0xE0000004, 0x90000000, 0, 1, 2, 1, 0xB0000001, 0x90000000, 0, 0, 3, 1, 0xB0000002, 0x90000000, 0, 1, 6, 2, 0xB0000004, 0x90000000, 0, 2}},
        {14, {4, 4, 0xE0000004, 0x90000000, 1, 1, 2, 1, 0xB0000001, 0x90000000, 1, 0, 3, 1, 0xB0000002, 0x90000000, 1, 1, 6, 2, 0xB0000004, 0x90000000, 1, 2}},
        {18, {4, 4, 0xA0000003, 0x90000000, 0, 32, 3, 3, 0xB0000004, 0x90000000, 0, 0, 4, 4, 0xB0000007, 0x90000000, 0, 32, 8, 8, 0xB000000E, 0x90000000, 0, 32}},
    };
    // Compares raw memory, so it also relies on the groups lying one after another as plain 32-bit
    // words in this column order.
    for (const auto& r : rows)
        EXPECT_EQ(std::memcmp(BufferPresetTable[r.index].Groups, r.values, sizeof r.values), 0) << r.index;
    // The final row is the 512 row but for group 3's last column.
    xh::BufferPresetRow final = BufferPresetTable[18], row512 = BufferPresetTable[4];
    EXPECT_EQ(row512.Groups[3].OutBulkOperationOffset, 64u);
    // Evens out the two known differences, the period and group 3's last column, so that any other
    // difference between the rows fails the comparison.
    final.PeriodFrames = 512;
    final.Groups[3].OutBulkOperationOffset = 64;
    EXPECT_EQ(std::memcmp(&final, &row512, sizeof final), 0);
}

TEST(BufferPresets, LookupAndPresetByLatencyMode) {
    EXPECT_EQ(xh::FindBufferPreset(256).PeriodFrames, 256u);
    EXPECT_EQ(xh::FindBufferPreset(4).PeriodFrames, 4u);
    // Addresses are compared, not contents, to show that the lookup returns the table's own
    // fallback row. No row has 100 frames, and 0 is the fallback row's own period.
    EXPECT_EQ(&xh::FindBufferPreset(100), &xh::BufferPresetTable[18]);
    EXPECT_EQ(&xh::FindBufferPreset(0), &xh::BufferPresetTable[18]);

    struct Case {
        const char* name;
        uint32_t period, mode, flags;
        bool plyx;
        std::optional<uint32_t> wantFlags;
        uint32_t wantOffset;
        std::optional<uint32_t> wantBulkOffset;
    };
    // A period of 100 uses the fallback row, and incoming flags of all ones keep only bits 22 and
    // 23 (0xC00000) on top of the preset word. Mode 7 gives 0xB000000E, the value in group 3 of
    // the 512 row, so the mode is limited to the last group. An expectation left as nullopt is not
    // checked.
    const Case cases[] = {
        {"100 frames, mode 2", 100, 2, 0xFFFFFFFF, false, 0x14434Fu | 0xC00000u, 0xB0000007u, 32u},
        {"256 frames, mode 1, PLYX", 256, 1, 0x400000, true, 0x1540EFu | 0x400000u, 0xA0000002u, std::nullopt},
        // A mode past the table's groups stays inside it.
        {"512 frames, mode 7", 512, 7, 0, false, std::nullopt, 0xB000000Eu, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xh::ZKUSB_STREAM_PARAMS p{};
        p.PeriodFrames = c.period;
        p.LatencyMode = c.mode;
        p.BufferFlags = c.flags;
        xh::ApplyLatencyModePreset(p, c.plyx);
        if (c.wantFlags) {
            EXPECT_EQ(p.BufferFlags, *c.wantFlags);
        }
        EXPECT_EQ(p.OutBufferOperationOffset, c.wantOffset);
        if (c.wantBulkOffset) {
            EXPECT_EQ(p.OutBulkOperationOffset, *c.wantBulkOffset);
        }
    }

    // Mode 0 leaves alone a record that mode 1 filled.
    xh::ZKUSB_STREAM_PARAMS none{};
    none.PeriodFrames = 256;
    none.LatencyMode = 1;
    none.BufferFlags = 0x400000;
    xh::ApplyLatencyModePreset(none, true);
    none.LatencyMode = 0;
    // Taken after LatencyMode is changed to 0, so the comparison sees only what the second call
    // does.
    const xh::ZKUSB_STREAM_PARAMS before = none;
    xh::ApplyLatencyModePreset(none, true);
    EXPECT_EQ(std::memcmp(&none, &before, sizeof none), 0);
}

TEST_F(Settings, FixedGroupApplyStoresTheRecordsValues) {
    ControlPanelSettings s;
    s.bufferRow = 6;        // 256 frames
    s.flagOverride = 3;     // "14434f:Stable"
    s.isoExtraBuffer = 5;   // 4 (0.5 ms)
    s.latencyMode = 1;      // ignored with a fixed group
    // Choice 5 is the value 4, and 4 - 0x20000000 wraps to 0xE0000004. The base period and bulk
    // choices are Auto, so 8, 8 and 32 come from group 3 of the 256 row. LatencyMode comes out as
    // 0 although 1 was selected.
    const auto r = BuildBufferSettings(s);
    EXPECT_EQ(r.PeriodFrames, 256u);
    EXPECT_EQ(std::vector<uint32_t>({r.ClassicFramesPerIrp, r.ClassicFramesPerIrp2, r.OutBufferOperationOffset,
                                     r.InBufferOperationOffset, r.BulkPacketsPerIrp, r.OutBulkOperationOffset,
                                     r.LatencyMode, r.BufferFlags}),
              std::vector<uint32_t>({8, 8, 0xE0000004, 0x90000000, 0, 32, 0, 0x14434F}));

    ASSERT_EQ(SaveControlPanelSettings(s), ERROR_SUCCESS);
    std::vector<std::u16string> order;
    // The order of the writes is part of what is tested, so a new setting has to be added to this
    // list in the right place.
    for (const auto& w : SettingsWrites(s)) order.push_back(w.name);
    EXPECT_EQ(order, (std::vector<std::u16string>{u"BufferFlagsSetting", u"PeriodFrames", u"BasePeriod", u"IsoOffset",
                                                  u"BulkBuffer", u"BufferFlags", u"ClassicFramesPerIrp",
                                                  u"ClassicFramesPerIrp2", u"OutBufferOperationOffset",
                                                  u"InBufferOperationOffset", u"BulkPacketsPerIrp",
                                                  u"OutBulkOperationOffset", u"LatencyMode", u"DropoutDetection",
                                                  u"PlyxDevice"}));
    struct Stored { const char16_t* name; uint32_t value; };
    // The key holds values and not indices: IsoOffset is 4 for index 5, BufferFlagsSetting is 4
    // for group 3, and the Auto choices are 0xFFFFFFFF.
    const Stored stored[] = {{u"ClassicFramesPerIrp", 8}, {u"ClassicFramesPerIrp2", 8},
                             {u"OutBufferOperationOffset", 0xE0000004}, {u"InBufferOperationOffset", 0x90000000},
                             {u"BulkPacketsPerIrp", 0}, {u"OutBulkOperationOffset", 32}, {u"LatencyMode", 0},
                             {u"BufferFlagsSetting", 4}, {u"BasePeriod", 0xFFFFFFFF}, {u"IsoOffset", 4},
                             {u"BulkBuffer", 0xFFFFFFFF}, {u"PeriodFrames", 256}, {u"DropoutDetection", 1}};
    for (const auto& v : stored) EXPECT_EQ(key_.ReadDword(v.name), v.value) << xhplat::Utf16ToUtf8(v.name);

    // Read back, the choices are the same.
    const ControlPanelSettings back = LoadControlPanelSettings();
    // The load reverses both conversions: 256 frames finds row 6, the stored 4 in
    // BufferFlagsSetting gives group 3 again, and the 4 in IsoOffset gives index 5.
    EXPECT_EQ(back.bufferRow, 6u);
    EXPECT_EQ(back.flagOverride, 3u);
    EXPECT_EQ(back.isoExtraBuffer, 5u);
    EXPECT_EQ(back.bulkBuffer, 0u);
}

TEST_F(Settings, AutoApplyStoresZerosAndTheUserFlagBitsOnly) {
    ControlPanelSettings s;
    s.skipInitialSamples = true;
    s.latencyMode = 3;
    s.overloadDetection = false;
    s.plyxDevice = u"\\\\?\\usb#vid_2f3a&pid_0104#1#{5b3e7a10-4c21-4f0b-9a61-2d7e10c45801}\\ctl";
    ASSERT_EQ(SaveControlPanelSettings(s), ERROR_SUCCESS);
    for (const char16_t* name : {u"ClassicFramesPerIrp", u"ClassicFramesPerIrp2", u"OutBufferOperationOffset",
                                 u"InBufferOperationOffset", u"BulkPacketsPerIrp", u"OutBulkOperationOffset"})
        EXPECT_EQ(key_.ReadDword(name), 0u);
    // Under Auto only the check box bits are stored. The preset bits 0x14434F are left out, and
    // the low-latency driver adds them again when it loads.
    EXPECT_EQ(key_.ReadDword(u"BufferFlags"), 0x400000u);
    EXPECT_EQ(key_.ReadDword(u"LatencyMode"), 3u);
    EXPECT_EQ(key_.ReadDword(u"DropoutDetection"), 0u);

    // The low-latency driver reads it: the preset word replaces the stored flags except the
    // two check boxes (0x14434F | 0x400000), the zeros stand.
    const LowLatencySettings ll = LoadLowLatencySettings();
    EXPECT_EQ(ll.params.BufferFlags, 0x54434Fu);
    EXPECT_EQ(ll.params.LatencyMode, 3u);
    EXPECT_EQ(ll.params.ClassicFramesPerIrp, 0u);
    EXPECT_FALSE(ll.dropoutDetection);
    EXPECT_EQ(ll.plyxDevice, s.plyxDevice);
    const ControlPanelSettings back = LoadControlPanelSettings();
    EXPECT_TRUE(back.skipInitialSamples);
    EXPECT_FALSE(back.overloadDetection);
    EXPECT_EQ(back.plyxDevice, s.plyxDevice);
}

TEST_F(Settings, StoredValuesOutsideTheListsLoadAsDefaults) {
    struct Case { const char16_t* name; uint32_t stored; };
    // Each number is one the loader has to turn down: 9 is just past the base periods, 5 falls in
    // the gap between 4 and 6, and 65 is just past 64. All are proper DWORDs, so they pass CpValue
    // and are refused only by the range and list checks.
    const Case cases[] = {{u"PeriodFrames", 100}, {u"BufferFlagsSetting", 1}, {u"LatencyMode", 9},
                          {u"BasePeriod", 9}, {u"IsoOffset", 5}, {u"BulkBuffer", 65}};
    for (const auto& c : cases) key_.WriteDword(c.name, c.stored);
    ControlPanelSettings s = LoadControlPanelSettings();
    // An unknown frame count gives 768, not the 512 of a missing value.
    EXPECT_EQ(s.PeriodFrames(), 768u);
    EXPECT_EQ(s.flagOverride, 0u);
    EXPECT_EQ(s.latencyMode, 2u);
    EXPECT_EQ(s.basePeriod + s.isoExtraBuffer + s.bulkBuffer, 0u);
    // 7 lies above the accepted range of 2 to 4, and 2 is its lowest value, which maps to group 1.
    key_.WriteDword(u"BufferFlagsSetting", 7);
    EXPECT_EQ(LoadControlPanelSettings().flagOverride, 0u);
    key_.WriteDword(u"BufferFlagsSetting", 2);
    EXPECT_EQ(LoadControlPanelSettings().flagOverride, 1u);
}

TEST_F(Settings, WrongTypeOrSizeCountsAsAbsent) {
    const uint8_t two[] = {0x40, 0x00};
    const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    key_.WriteBinary(u"PeriodFrames", two, sizeof two);           // control panel: not a DWORD
    key_.WriteBinary(u"FirstPacketLatency", eight, sizeof eight);  // nobody takes 8 bytes
    key_.WriteString(u"MaxIrpNumber", u"8");                       // 4 bytes of text
    const ControlPanelSettings cp = LoadControlPanelSettings();
    // A value of the wrong type is treated as missing, so this is the table default of 512 and not
    // the 768 of an unknown frame count.
    EXPECT_EQ(cp.PeriodFrames(), 512u);
    EXPECT_EQ(cp.passThrough.FirstPacketLatency, 20u);
    EXPECT_EQ(cp.passThrough.MaxIrpNumber, 4u);
    const LowLatencySettings ll = LoadLowLatencySettings();
    EXPECT_EQ(ll.params.PeriodFrames, 64u);         // any type of at most four bytes
    EXPECT_EQ(ll.params.FirstPacketLatency, 20u);
    // The string is stored as the bytes 38 00 00 00 with its terminator, exactly four bytes, which
    // read as little-endian 0x38.
    EXPECT_EQ(ll.params.MaxIrpNumber, 0x38u);       // u"8" as stored bytes

    struct Plyx { uint32_t type; std::u16string data; bool terminated; std::u16string expected; };
    // With its terminator this takes 602 bytes, over the limit of 520.
    const std::u16string longPath(300, u'x');
    // Both string types are accepted. The others fail in turn on type, on the missing terminator
    // and on length, while the last has no data at all and reads as a valid empty string.
    const Plyx plyx[] = {
        {xhplat::kRegSz, u"dev", true, u"dev"},
        {xhplat::kRegExpandSz, u"dev", true, u"dev"},
        {xhplat::kRegBinary, u"dev", true, u""},
        {xhplat::kRegSz, u"dev", false, u""},
        {xhplat::kRegSz, longPath, true, u""},
        {xhplat::kRegSz, u"", false, u""},
    };
    for (const auto& p : plyx) {
        // Windows adds a terminator the size left out when the next unit is zero: keep one
        // that is not after an unterminated text.
        std::u16string data = p.data + (p.terminated ? u'\0' : u'!');
        // For the unterminated "dev" the buffer holds "dev!" but only three units, six bytes, are
        // passed on, so the '!' merely sits behind the data.
        const size_t units = p.terminated ? data.size() : p.data.size();
        key_.SetValue(kPlyxDeviceValue, p.type, data.data(), static_cast<uint32_t>(units * 2));
        EXPECT_EQ(LoadControlPanelSettings().plyxDevice, p.expected) << p.type << " " << data.size();
        EXPECT_EQ(LoadLowLatencySettings().plyxDevice, p.expected);
    }
}

TEST_F(Settings, ValueWrittenByOneProcessIsReadByAnother) {
    ControlPanelSettings s;
    // Differs from the default of 512, so a child that saw no stored value would exit with 1.
    s.bufferRow = 11;  // 48 frames
    ASSERT_EQ(SaveControlPanelSettings(s), ERROR_SUCCESS);
    SetEnv("XH_TEST_CHILD", "48");
    xhplat::Process child;
    // The filter excludes every test, so a child cannot come back to this one and start further
    // children. The child reads the variable at startup, so it must be set before this call.
    const bool started = child.Start(xhplat::ModuleFilePath(), {u"--gtest_filter=-*"});
    // Cleared before the assertion, which may leave the test early, so that no later child takes
    // on the reader role.
    SetEnv("XH_TEST_CHILD", "");
    ASSERT_TRUE(started);
    // Neither of the reader's exit codes, so a code that was never filled in shows up as a
    // failure.
    uint32_t code = 99;
    ASSERT_EQ(child.Wait(60000, &code), xhplat::kWaitObject0);
    EXPECT_EQ(code, 0u);
}

TEST(MachineSettings, InstallFolderComesFromTheThirtyTwoBitView) {
    RegKey key;
    // Created through the 64-bit view at the spelled-out Wow6432Node path, while ReadAboutTexts
    // uses the 32-bit view. The texts are found only if the reader is redirected to the same
    // place.
    ASSERT_EQ(RegKey::Create(RegRoot::LocalMachine, u"SOFTWARE\\Wow6432Node\\Teskar\\Teskar Kestrafin USB Driver\\env",
                             key, xhplat::RegView::Bits64),
              ERROR_SUCCESS);
    key.WriteString(u"version", u"1.2.3");
    key.WriteString(u"CopyrightYear", std::u16string(40, u'9'));  // 82 bytes: too long
    RegKey machine;
    // Here the value is written through the same 32-bit view that ReadInstallFolder opens.
    RegKey::Open(RegRoot::LocalMachine, kMachineKey, machine, xhplat::RegAccess::ReadWrite, xhplat::RegView::Bits32);
    machine.WriteString(u"Path", u"C:\\Program Files (x86)\\Teskar");
    EXPECT_EQ(ReadInstallFolder(), u"C:\\Program Files (x86)\\Teskar");
    const AboutTexts about = ReadAboutTexts();
    EXPECT_EQ(about.version, u"1.2.3");
    // The texts are read independently: one that is too long comes back empty while the version
    // beside it is still returned.
    EXPECT_EQ(about.copyrightYear, u"");
}

// Values held in memory read as the registry reads them: the same decoding, the same
// size contract.
TEST(MemoryValues, DecodeAsTheRegistryDoes) {
    MemoryValues v;
    const uint8_t two[] = {0x40, 0x00};
    const uint32_t irps = 6;
    v.Set(u"PeriodFrames", xhplat::kRegBinary, two, sizeof two);
    v.Set(u"maxirpnumber", xhplat::kRegDword, &irps, sizeof irps);  // names fold case
    // Eight bytes are three characters and the terminator. With a size of 6 the value would be
    // unterminated and read as empty.
    v.Set(kPlyxDeviceValue, xhplat::kRegSz, u"dev", 8);
    const ControlPanelSettings cp = LoadControlPanelSettings(v);
    EXPECT_EQ(cp.PeriodFrames(), 512u);  // two bytes are no DWORD
    EXPECT_EQ(cp.passThrough.MaxIrpNumber, 6u);
    EXPECT_EQ(cp.plyxDevice, u"dev");
    const LowLatencySettings ll = LoadLowLatencySettings(v);
    // The same two bytes that the control panel turns down are widened to 0x0040 here, just as
    // they are when read from a key.
    EXPECT_EQ(ll.params.PeriodFrames, 0x40u);
    EXPECT_EQ(ll.params.MaxIrpNumber, 6u);

    // The buffer is smaller than the eight stored bytes, so the query has to fail, yet report the
    // size needed.
    uint32_t type = 0, size = 2;
    uint8_t small[2];
    EXPECT_EQ(v.QueryValue(kPlyxDeviceValue, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 8u);
    // With a null buffer the incoming size does not matter. Starting from 0 shows that the 8 comes
    // from this call and not from the one before.
    size = 0;
    EXPECT_EQ(v.QueryValue(kPlyxDeviceValue, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(type, xhplat::kRegSz);
    EXPECT_EQ(v.QueryValue(u"Missing", &type, small, &size), ERROR_FILE_NOT_FOUND);
}
