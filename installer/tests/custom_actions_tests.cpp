/*
 * Runs the custom actions against a fake installation and a fake system, while the registry calls
 * go through the real xhplat code. Each test sets up devices, services and files in the fakes,
 * calls an action, then checks what the fakes collected and what the registry holds. The registry
 * outlives a single test, so the fixture clears the keys and the RunOnce value before each one.
 * Several tests call actions in sequence on purpose, because one run leaves records, an INF path
 * or a reboot request for the next.
 */
#include "installer/custom_actions.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "fakes.h"
#include "xh/hardware_ids.h"
#include "xhplat/errors.h"
#include "xhplat/registry.h"
#include "xhplat/testing/scratch_registry.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace xh::installer {
namespace {

using test::FakeDevice;
using test::FakeInstallation;
using test::FakeSystem;
using xhplat::RegAccess;
using xhplat::RegKey;
using xhplat::RegRoot;
using xhplat::RegView;

// The folder part matters as much as the name: the actions look for the package's driver files in
// "C:\Pkg", so the tests place them there.
const std::u16string kInf = u"C:\\Pkg\\zkusb.inf";
// Ends in a backslash so that a file name can be appended directly. It must match the path that
// driversFolder builds from the fake's system folder, or the file checks would look in the wrong
// place.
const std::u16string kDrivers = u"C:\\Windows\\System32\\drivers\\";

// Off Windows the registry is a private folder of this run.
class RegistryEnvironment : public ::testing::Environment {
public:
    void SetUp() override { registry_.emplace("xh-installer-test"); }
    void TearDown() override { registry_.reset(); }

private:
    // Optional, so that the scratch registry is made in SetUp and released in TearDown instead of
    // living as long as the environment object.
    std::optional<xhplat_testing::ScratchRegistry> registry_;
};
// GoogleTest takes ownership of the environment, so nothing deletes it here. The variable exists
// only to make the registration run during static initialization.
[[maybe_unused]] auto* gRegistry = ::testing::AddGlobalTestEnvironment(new RegistryEnvironment);

// A missing key and a missing value both come back as nullopt, so a test for "nothing written"
// does not depend on whether the key exists.
std::optional<uint32_t> Dword(std::u16string_view path, RegView view, std::u16string_view name) {
    RegKey key;
    if (RegKey::Open(RegRoot::LocalMachine, path, key, RegAccess::Read, view) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return key.ReadDword(name);
}

std::optional<std::u16string> String(std::u16string_view path, std::u16string_view name) {
    RegKey key;
    if (RegKey::Open(RegRoot::LocalMachine, path, key, RegAccess::Read, RegView::Bits64) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    return key.ReadString(name);
}

// 0 means a reboot was requested and nullopt that none was. Comparing with 0u therefore checks for
// a request, and has_value() being false checks that there is none. The two keys live in different
// registry views.
std::optional<uint32_t> RebootRequest(bool integrated) {
    return integrated ? Dword(kIntegratedInstallerKey, RegView::Bits32, kRebootRequestValue)
                      : Dword(kInstallerKey, RegView::Bits64, kRebootRequestValue);
}

#if !defined(_WIN32)
// Overwrites the value file of a key as a damaged store would leave it: its value calls then
// fail with ERROR_BADDB. Keys are found by their folded folder names.
void DamageKey(const std::string& parentFolder, const std::string& leafFolder) {
    const std::filesystem::path root = std::getenv("XH_REGISTRY_ROOT");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // The parent's name is compared as well, so that a key with the same last name elsewhere
        // in the tree is not damaged by mistake.
        if (entry.is_directory() && entry.path().filename() == leafFolder &&
            entry.path().parent_path().filename() == parentFolder) {
            std::ofstream(entry.path() / "key", std::ios::trunc) << "XHREG 1\nvalue 4 zz";
            return;
        }
    }
    FAIL() << "no key folder " << leafFolder;
}
#endif

// The id with the revision comes first, which is the one the actions hand to UpdateDriver. The
// service is left empty, so the device is supported but not bound to our driver until a test sets
// one.
FakeDevice Xhln4(bool present, std::u16string instance = u"USB\\VID_2F3A&PID_0104\\1") {
    FakeDevice d;
    d.device.instanceId = std::move(instance);
    d.device.hardwareIds = {u"USB\\VID_2F3A&PID_0104&REV_0100", u"USB\\VID_2F3A&PID_0104"};
    d.device.present = present;
    return d;
}

class CustomActionsTest : public ::testing::Test {
protected:
    // Gives every test the same start: no installer keys, no RunOnce value, an INF path, a product
    // code and a package of two files. The RunOnce key belongs to the system, so only our value is
    // deleted there and not the tree.
    void SetUp() override {
        xhplat::RegDeleteKeyTree(RegRoot::LocalMachine, kInstallerKey, RegView::Bits64);
        xhplat::RegDeleteKeyTree(RegRoot::LocalMachine, kIntegratedInstallerKey, RegView::Bits32);
        RegKey runOnce;
        if (RegKey::Open(RegRoot::LocalMachine, kRunOnceKey, runOnce, RegAccess::ReadWrite,
                         RegView::Bits64) == ERROR_SUCCESS) {
            runOnce.DeleteValue(kRunOnceValue);
        }
        msi.properties[u"CustomActionData"] = kInf;
        msi.properties[u"ProductCode"] = u"{11111111-2222-3333-4444-555555555555}";
        // The package's two driver files.
        sys.files[u"C:\\Pkg\\zkusb_w8_1_64.sys"].version = 0x0002000000000000ull;
        // The major number sits in the top 16 bits, so both package files are version 2.0.0.0. The
        // tests place older, equal and newer files around this value.
        sys.files[u"C:\\Pkg\\zkusb_w10_64.sys"].version = 0x0002000000000000ull;
    }

    // The marker keeps a missing value apart from one that is there but empty, a difference the
    // tests of the INF records rely on.
    std::u16string InstallerString(std::u16string_view name) {
        return String(kInstallerKey, name).value_or(u"<absent>");
    }

    FakeInstallation msi;
    FakeSystem sys;
    // Declared after the two fakes because it keeps references to them, and members are
    // constructed in the order of declaration.
    CustomActions actions{msi, sys};
};

// Pins the layout of the table: 65 entries of one vendor id, six of them for interface 0 of a
// composite device, then four of another vendor id. A new entry has to come with new counts and
// indexes here.
TEST(HardwareIds, OursFirstThenTheChipVendorsFour) {
    const auto& f = xh::ids::kHardwareIdFragments;
    int ours = 0, composite = 0;
    bool xhln4 = false;
    for (size_t i = 0; i < 65; ++i) {
        // Makes sure the entry has at least 17 characters, since substr(17) below throws on a
        // shorter one.
        ASSERT_EQ(f[i].substr(0, 17).size(), 17u);
        EXPECT_EQ(f[i].substr(0, 13), "VID_2F3A&PID_") << f[i];
        ++ours;
        // 17 characters for the vendor and product ids plus the six of "&MI_00" give 23; any other
        // entry must be exactly 17 long.
        if (f[i].size() == 23) {
            EXPECT_EQ(f[i].substr(17), "&MI_00");
            ++composite;
        } else {
            EXPECT_EQ(f[i].size(), 17u) << f[i];
        }
        xhln4 = xhln4 || f[i] == "VID_2F3A&PID_0104";
    }
    EXPECT_EQ(ours, 65);
    EXPECT_EQ(composite, 6);
    EXPECT_TRUE(xhln4);
    EXPECT_EQ(f[65], "VID_08BB&PID_2900&MI_00");
    EXPECT_EQ(f[66], "VID_08BB&PID_2904&MI_00");
    EXPECT_EQ(f[67], "VID_08BB&PID_29B0&MI_00");
    EXPECT_EQ(f[68], "VID_08BB&PID_29B6&MI_00");
}

TEST(Matching, HardwareIdsAndServicesInUpperCase) {
    struct Case {
        std::u16string id;
        bool supported;
    } cases[] = {
        {u"USB\\VID_2F3A&PID_0104&REV_0100", true},
        {u"usb\\vid_2f3a&pid_0104", true},                 // compared in upper case
        {u"USB\\VID_08BB&PID_29B6&MI_00&REV_0001", true},  // interface-level id only
        {u"USB\\VID_08BB&PID_29B6", false},                // fragment needs "&MI_00"
        {u"USB\\VID_2F3A&PID_0142", false},
        {u"USB\\VID_1234&PID_0104", false},
    };
    for (const auto& c : cases) {
        Device d;
        // The id under test comes second, so a match proves that the search goes beyond the
        // device's first hardware id.
        d.hardwareIds = {u"USB\\OTHER", c.id};
        EXPECT_EQ(IsSupportedDevice(d), c.supported) << std::string(c.id.begin(), c.id.end());
    }
    Device d;
    // Lower case on purpose: the service names are kept in upper case and the device's service is
    // folded before the comparison.
    d.service = u"zkusb_w10_64";
    EXPECT_TRUE(IsBoundToOurService(d));
    d.service = u"usbaudio";
    EXPECT_FALSE(IsBoundToOurService(d));
    // Short numbers are padded to four digits, so that every record name has the same length.
    EXPECT_EQ(OemInfValueName(7), u"OemInfFileName0007");
    EXPECT_EQ(OemInfValueName(1234), u"OemInfFileName1234");
}

TEST_F(CustomActionsTest, IsAdminAsksMembershipAndVersion) {
    struct Case {
        std::optional<bool> admin;
        std::optional<OsVersion> os;
        uint32_t error;  // 0: none
    } cases[] = {
        {true, OsVersion{2, 10, 0}, 0},
        {true, OsVersion{2, 5, 1}, 0},             // XP
        {true, OsVersion{2, 5, 0}, kErrOsTooOld},  // 2000
        {true, OsVersion{1, 10, 0}, kErrOsTooOld}, // not the NT platform
        {true, std::nullopt, kErrOsTooOld},
        {false, OsVersion{2, 10, 0}, kErrNotAdmin},  // e.g. only a deny-only entry
        {std::nullopt, OsVersion{2, 10, 0}, kErrNotAdmin},
    };
    // Each case gets its own fakes, so the error list holds only what that case posted.
    for (const auto& c : cases) {
        FakeInstallation m;
        FakeSystem s;
        s.admin = c.admin;
        s.os = c.os;
        CustomActions a(m, s);
        if (c.error == 0) {
            EXPECT_EQ(a.IsAdmin(), kContinue);
            EXPECT_TRUE(m.errors.empty());
        } else {
            EXPECT_EQ(a.IsAdmin(), kInstallFailure);
            // Comparing the whole list shows that exactly one error is posted; a missing
            // membership ends the action before the version is looked at.
            EXPECT_EQ(m.errors, std::vector<uint32_t>{c.error});
        }
    }
}

TEST_F(CustomActionsTest, IsDevicePresentReenumeratesUsbNodesAndFindsInterfaceOnlyDevice) {
    // root(ROOT) -> 1 ACPI -> 2 PCI -> 3 USB -> 4 USB ; root -> 5 HDAUDIO
    sys.nodes[0] = {u"ROOT", {1, 5}};
    sys.nodes[1] = {u"ACPI", {2}};
    sys.nodes[2] = {u"PCI", {3}};
    sys.nodes[3] = {u"USB", {4}};
    sys.nodes[4] = {u"USB", {}};
    sys.nodes[5] = {u"HDAUDIO", {}};

    // The device is supported but not plugged in, so the list of present devices must leave it out
    // and the action must fail.
    FakeDevice absent = Xhln4(false);
    sys.devices = {absent};
    EXPECT_EQ(actions.IsDevicePresent(), kInstallFailure);
    EXPECT_EQ(msi.errors, std::vector<uint32_t>{kErrNoDevice});
    // The USB node is re-enumerated, not descended into.
    EXPECT_EQ(sys.reenumerated, std::vector<DevNode>{3});

    FakeDevice composite;
    composite.device.instanceId = u"USB\\VID_08BB&PID_2900&MI_00\\7";
    // The revision stands between the product id and "&MI_00" here, so this id does not contain
    // the fragment. Only the second id, without the revision, makes the device supported.
    composite.device.hardwareIds = {u"USB\\VID_08BB&PID_2900&REV_0100&MI_00",
                                    u"USB\\VID_08BB&PID_2900&MI_00"};
    composite.device.present = true;
    sys.devices.push_back(composite);
    msi.errors.clear();
    EXPECT_EQ(actions.IsDevicePresent(), kContinue);
    EXPECT_TRUE(msi.errors.empty());
}

// No setup is needed, because the action looks at neither the devices nor the files.
TEST_F(CustomActionsTest, PreventDowngradeAlwaysStops) {
    EXPECT_EQ(actions.PreventDowngrade(), kInstallFailure);
    EXPECT_EQ(msi.errors, std::vector<uint32_t>{kErrNewerInstalled});
}

TEST_F(CustomActionsTest, ServiceMarkedForDeletionSchedulesRepairAndInstallsNothing) {
    // The second of the three services checked, so the search has to go past the first one, which
    // is not marked.
    sys.services[u"ZKUSB_W8_1_64"] = ServiceStatus::MarkedForDeletion;
    EXPECT_EQ(actions.InstallKernelDriver(), kContinue);
    EXPECT_TRUE(msi.errors.empty());
    EXPECT_TRUE(sys.store.empty());
    // The return comes before any file is copied, so the drivers folder must still be empty.
    EXPECT_EQ(sys.FileVersion(kDrivers + u"zkusb_w10_64.sys"), 0u);
    EXPECT_EQ(RebootRequest(true), 0u);
    EXPECT_EQ(RebootRequest(false), 0u);
    EXPECT_EQ(InstallerString(kArgumentValue), kInf);
    RegKey runOnce;
    ASSERT_EQ(RegKey::Open(RegRoot::LocalMachine, kRunOnceKey, runOnce, RegAccess::Read,
                           RegView::Bits64),
              ERROR_SUCCESS);
    EXPECT_EQ(runOnce.ReadString(kRunOnceValue),
              u"msiexec /fa {11111111-2222-3333-4444-555555555555}");

    // The repair run after the reboot takes the INF from "Argument", not the property.
    sys.services.clear();
    // Without the property the install can only succeed by reading "Argument", so success proves
    // where the path came from.
    msi.properties.erase(u"CustomActionData");
    EXPECT_EQ(actions.InstallKernelDriver(), kContinue);
    // The path is used up by the run that reads it.
    EXPECT_EQ(InstallerString(kArgumentValue), u"<absent>");
    // No device is listed, so the INF arrives through the package copy, which the fake names
    // oem42.inf.
    EXPECT_EQ(sys.store.count(u"oem42.inf"), 1u);
}

TEST_F(CustomActionsTest, InstallWithoutDeviceCopiesPackageAndRecordsFirstNumber) {
    // A package that still carries the old driver file: only the two current ones are copied.
    sys.files[u"C:\\Pkg\\zkusb64.sys"].version = 0x0002000000000000ull;
    EXPECT_EQ(actions.InstallKernelDriver(), kContinue);
    EXPECT_TRUE(msi.errors.empty());
    EXPECT_EQ(sys.store, std::set<std::u16string>{u"oem42.inf"});
    EXPECT_EQ(InstallerString(u"OemInfFileName0000"), u"oem42.inf");
    EXPECT_EQ(InstallerString(u"OemInfFileName0001"), u"<absent>");
    EXPECT_EQ(sys.FileVersion(kDrivers + u"zkusb_w8_1_64.sys"), 0x0002000000000000ull);
    EXPECT_EQ(sys.FileVersion(kDrivers + u"zkusb_w10_64.sys"), 0x0002000000000000ull);
    // The version comparison covers all three driver files, the copy only the two current ones.
    EXPECT_FALSE(sys.FileExists(kDrivers + u"zkusb64.sys"));
    // Copying over files that nobody holds open asks for no reboot.
    EXPECT_FALSE(RebootRequest(false).has_value());
}

TEST_F(CustomActionsTest, InstallFailures) {
    // No INF path: stop without a message.
    msi.properties.erase(u"CustomActionData");
    // Neither "Argument" nor the property is there, and this is the one install failure that posts
    // no error number.
    EXPECT_EQ(actions.InstallKernelDriver(), kInstallFailure);
    EXPECT_TRUE(msi.errors.empty());

    msi.properties[u"CustomActionData"] = kInf;
    sys.copyOemInfFails = true;
    EXPECT_EQ(actions.InstallKernelDriver(), kInstallFailure);
    EXPECT_EQ(msi.errors, std::vector<uint32_t>{kErrCopyPackage});
    // The driver files are copied only after the store has accepted the package, so a refusal
    // leaves the drivers folder as it was.
    EXPECT_FALSE(sys.FileExists(kDrivers + u"zkusb_w10_64.sys"));
}

TEST_F(CustomActionsTest, OlderPackageIsAUserMessageAndInstallsNothing) {
    sys.files[kDrivers + u"zkusb_w10_64.sys"].version = 0x0002000000000001ull;  // one build newer
    EXPECT_EQ(actions.InstallKernelDriver(), kContinue);
    EXPECT_EQ(msi.userMessages, std::vector<uint32_t>{kErrNewerInstalled});
    EXPECT_TRUE(msi.errors.empty());
    EXPECT_TRUE(sys.store.empty());
    // The zkusb_w8_1_64.sys file passes its own comparison before the newer one is reached. It
    // must still not be copied, because all files are compared before anything is installed.
    EXPECT_EQ(sys.FileVersion(kDrivers + u"zkusb_w8_1_64.sys"), 0u);

    // An equal version installs.
    sys.files[kDrivers + u"zkusb_w10_64.sys"].version = 0x0002000000000000ull;
    // The first run left a message in the list, which would hide whether the second run posted
    // one.
    msi.userMessages.clear();
    EXPECT_EQ(actions.InstallKernelDriver(), kContinue);
    EXPECT_TRUE(msi.userMessages.empty());
    EXPECT_EQ(sys.store.size(), 1u);
}

TEST_F(CustomActionsTest, NewerPackageDropsRecordedInfs) {
    RegKey key;
    ASSERT_EQ(RegKey::Create(RegRoot::LocalMachine, kInstallerKey, key, RegView::Bits64),
              ERROR_SUCCESS);
    key.WriteString(u"OemInfFileName0000", u"oem3.inf");
    sys.store.insert(u"oem3.inf");
    sys.files[kDrivers + u"zkusb_w10_64.sys"].version = 0x0001000000000000ull;
    EXPECT_EQ(actions.InstallKernelDriver(), kContinue);
    EXPECT_EQ(sys.store, std::set<std::u16string>{u"oem42.inf"});
    // The old record is deleted before the new one is written, so number 0000 is free again and is
    // reused.
    EXPECT_EQ(InstallerString(u"OemInfFileName0000"), u"oem42.inf");
}

TEST_F(CustomActionsTest, OldDriverFileThePackageNoLongerCarriesIsNoDowngrade) {
    // The package holds no zkusb64.sys; the machine still has an old one and a recorded INF.
    sys.files[kDrivers + u"zkusb64.sys"].version = 0x0001000000000000ull;
    RegKey key;
    ASSERT_EQ(RegKey::Create(RegRoot::LocalMachine, kInstallerKey, key, RegView::Bits64),
              ERROR_SUCCESS);
    key.WriteString(u"OemInfFileName0000", u"oem3.inf");
    sys.store.insert(u"oem3.inf");
    EXPECT_EQ(actions.InstallKernelDriver(), kContinue);
    EXPECT_TRUE(msi.userMessages.empty());
    EXPECT_TRUE(msi.errors.empty());
    EXPECT_EQ(sys.store, std::set<std::u16string>{u"oem42.inf"});
    EXPECT_EQ(InstallerString(u"OemInfFileName0000"), u"oem42.inf");
    EXPECT_EQ(sys.FileVersion(kDrivers + u"zkusb_w10_64.sys"), 0x0002000000000000ull);
}

TEST_F(CustomActionsTest, InstallUpdatesPresentDevicesAndRemovesStaleOnes) {
    FakeDevice stale = Xhln4(false, u"USB\\VID_2F3A&PID_0104\\OLD");
    stale.device.service = u"ZKUSB64";
    stale.infPath = u"oem3.inf";
    // The removal asks for a reboot by itself, in addition to the update of the present device
    // below.
    stale.removeNeedsReboot = true;
    sys.store.insert(u"oem3.inf");
    FakeDevice other;  // not ours: left alone
    other.device.instanceId = u"USB\\VID_1234&PID_0001\\1";
    other.device.hardwareIds = {u"USB\\VID_1234&PID_0001"};
    sys.devices = {stale, Xhln4(true), other};
    sys.updateNeedsReboot = true;

    EXPECT_EQ(actions.InstallKernelDriver(), kContinue);
    EXPECT_EQ(sys.removedDevices, std::vector<std::u16string>{u"USB\\VID_2F3A&PID_0104\\OLD"});
    EXPECT_EQ(sys.store.count(u"oem3.inf"), 0u);
    // One update for three devices: the absent one is removed instead, and the unsupported one is
    // never touched.
    ASSERT_EQ(sys.updates.size(), 1u);
    EXPECT_EQ(sys.updates[0].first, u"USB\\VID_2F3A&PID_0104&REV_0100");
    EXPECT_EQ(sys.updates[0].second, kInf);
    // The name comes from the device's driver key after the update, so it is neither the package
    // path nor the store name of a package copy.
    EXPECT_EQ(InstallerString(u"OemInfFileName0000"), u"oem7.inf");
    // Updated devices: no package copy of its own.
    EXPECT_EQ(sys.store.count(u"oem42.inf"), 0u);
    EXPECT_FALSE(sys.FileExists(kDrivers + u"zkusb_w10_64.sys"));
    EXPECT_EQ(RebootRequest(true), 0u);
    EXPECT_EQ(RebootRequest(false), 0u);
}

TEST_F(CustomActionsTest, StaleDevicesAreRemovedButOnlyOurInfLeavesTheStore) {
    FakeDevice ours = Xhln4(false, u"USB\\VID_2F3A&PID_0104\\OURS");
    ours.device.service = u"zkusb_w8_1_64";
    ours.infPath = u"oem3.inf";
    FakeDevice inbox = Xhln4(false, u"USB\\VID_2F3A&PID_0104\\INBOX");
    // Same hardware, but running on the class driver. The device entry is stale and goes; its INF
    // belongs to the system and has to stay.
    inbox.device.service = u"usbaudio";
    inbox.infPath = u"wdma_usb.inf";
    sys.devices = {ours, inbox};
    sys.store = {u"oem3.inf", u"wdma_usb.inf"};

    EXPECT_EQ(actions.InstallKernelDriver(), kContinue);
    EXPECT_EQ(sys.removedDevices.size(), 2u);
    EXPECT_EQ(sys.uninstalledInfs, std::vector<std::u16string>{u"oem3.inf"});
    EXPECT_EQ(sys.store.count(u"wdma_usb.inf"), 1u);
    EXPECT_FALSE(RebootRequest(true).has_value());  // nothing asked for a reboot
}

TEST_F(CustomActionsTest, UpdateThatNeedsARebootAsksForOne) {
    sys.devices = {Xhln4(true)};
    sys.updateNeedsReboot = true;
    EXPECT_EQ(actions.InstallKernelDriver(), kContinue);
    EXPECT_EQ(sys.updates.size(), 1u);
    EXPECT_EQ(RebootRequest(true), 0u);
    EXPECT_EQ(RebootRequest(false), 0u);

    sys.updateNeedsReboot = false;
    // The install clears an old request only in its own key. The integrated installer's key keeps
    // its value, so the test removes it before checking that the second run writes nothing.
    xhplat::RegDeleteKeyTree(RegRoot::LocalMachine, kIntegratedInstallerKey, RegView::Bits32);
    EXPECT_EQ(actions.InstallKernelDriver(), kContinue);
    EXPECT_FALSE(RebootRequest(true).has_value());
    EXPECT_FALSE(RebootRequest(false).has_value());
}

#if !defined(_WIN32)
TEST_F(CustomActionsTest, DamagedRegistryKeysEndTheWorkWithoutHanging) {
    // Both keys written: true. The integrated installer's key unreadable: false.
    EXPECT_TRUE(actions.markRebootRequired());
    DamageKey("k.teskar", "k.integratedinstaller");
    EXPECT_FALSE(actions.markRebootRequired());
    // The failure on the first key must not keep the second one from being written.
    EXPECT_EQ(RebootRequest(false), 0u);  // the installer key is still written

    // An installer key whose values cannot be read ends the enumeration of recorded INFs.
    DamageKey("k.teskar", "k.teskar kestrafin usb driver installer");
    // The enumeration has to end on an error other than "more data"; going on with the next index
    // would never finish.
    actions.uninstallRecordedOemInfs();
    EXPECT_TRUE(sys.uninstalledInfs.empty());
    EXPECT_EQ(actions.Uninstall(), kContinue);
    // "Argument" cannot be read here, so the install falls back to the path that SetUp put in the
    // property.
    EXPECT_EQ(actions.InstallKernelDriver(), kContinue);
    EXPECT_EQ(sys.store, std::set<std::u16string>{u"oem42.inf"});
}
#endif

TEST_F(CustomActionsTest, InstallThenUninstallLeavesNothingAndAsksOneReboot) {
    sys.services[u"ZKUSB_W10_64"] = ServiceStatus::Ok;
    sys.devices = {Xhln4(true)};
    ASSERT_EQ(actions.InstallKernelDriver(), kContinue);
    EXPECT_EQ(InstallerString(u"OemInfFileName0000"), u"oem7.inf");
    // A second install while the device is away copies the package too.
    sys.devices.clear();
    // This run first drops the record of oem7.inf, then copies the package and records oem42.inf
    // under the freed number.
    ASSERT_EQ(actions.InstallKernelDriver(), kContinue);
    sys.devices = {Xhln4(true)};
    // The devices are listed again as bound to our service, since uninstall leaves alone supported
    // devices that run on another driver.
    sys.devices[0].device.service = u"zkusb_w10_64";
    sys.devices[0].infPath = u"oem7.inf";
    // Puts the device's INF back in the store after the second install took its record away, so
    // that uninstall has to remove it through the device.
    sys.store.insert(u"oem7.inf");
    // A second unit already back on the class driver is not ours to remove.
    FakeDevice inbox = Xhln4(true, u"USB\\VID_2F3A&PID_0104\\2");
    inbox.device.service = u"usbaudio";
    inbox.infPath = u"wdma_usb.inf";
    sys.devices.push_back(inbox);
    // An old driver file that the running driver holds open.
    sys.files[kDrivers + u"zkusb64.sys"] = {0x0001000000000000ull, true, true};
    {
        RegKey key;
        ASSERT_EQ(RegKey::Create(RegRoot::LocalMachine, kInstallerKey, key, RegView::Bits64),
                  ERROR_SUCCESS);
        key.WriteString(kInstalledDirectoryValue, u"C:\\Program Files\\Teskar");
        RegKey runOnce;
        ASSERT_EQ(RegKey::Create(RegRoot::LocalMachine, kRunOnceKey, runOnce, RegView::Bits64),
                  ERROR_SUCCESS);
        runOnce.WriteString(kRunOnceValue, u"msiexec /fa {x}");
    }

    EXPECT_EQ(actions.Uninstall(), kContinue);
    // The two INFs leave by different ways: oem7.inf through the device's driver key, oem42.inf
    // through its record.
    EXPECT_TRUE(sys.store.empty());
    EXPECT_TRUE(sys.services.empty());
    EXPECT_FALSE(sys.FileExists(kDrivers + u"zkusb_w8_1_64.sys"));
    EXPECT_FALSE(sys.FileExists(kDrivers + u"zkusb_w10_64.sys"));
    // Deletion of the open file is denied, so it is handed over to the restart, while the two
    // files nobody holds are gone at once.
    EXPECT_EQ(sys.deleteAtReboot, std::set<std::u16string>{kDrivers + u"zkusb64.sys"});
    EXPECT_EQ(sys.removedDevices, std::vector<std::u16string>{u"USB\\VID_2F3A&PID_0104\\1"});
    EXPECT_EQ(sys.uninstalledInfs.front(), u"oem7.inf");
    for (const auto& inf : sys.uninstalledInfs) EXPECT_NE(inf, u"wdma_usb.inf");
    for (uint32_t n = 0; n < 3; ++n) {
        EXPECT_EQ(InstallerString(OemInfValueName(n)), u"<absent>") << n;
    }
    EXPECT_EQ(InstallerString(kInstalledDirectoryValue), u"<absent>");
    // A leftover value would start a repair of the removed product at the next logon.
    EXPECT_EQ(String(kRunOnceKey, kRunOnceValue), std::nullopt);
    // The file that has to wait for the restart is enough to request the reboot in both keys.
    EXPECT_EQ(RebootRequest(true), 0u);
    EXPECT_EQ(RebootRequest(false), 0u);

    // The integrated installer handles the reboot itself.
    msi.properties[u"LAUNCHEDBYINTEGRATOR"] = u"1";
    EXPECT_EQ(actions.CleanupInstall(), kContinue);
    EXPECT_TRUE(msi.actions.empty());
    // The property is compared as a whole, so "10" does not count as "1" and the reboot is
    // scheduled.
    msi.properties[u"LAUNCHEDBYINTEGRATOR"] = u"10";
    EXPECT_EQ(actions.CleanupInstall(), kContinue);
    EXPECT_EQ(msi.actions, std::vector<std::u16string>{u"ScheduleReboot"});
    EXPECT_EQ(msi.properties[u"RebootRequest"], u"0");
}

TEST_F(CustomActionsTest, ServiceThatRefusesToStopAsksForAReboot) {
    sys.services[u"ZKUSB64"] = ServiceStatus::InvalidControl;
    sys.services[u"ZKUSB_W10_64"] = ServiceStatus::Ok;
    EXPECT_EQ(actions.Uninstall(), kContinue);
    EXPECT_TRUE(sys.services.empty());  // deleted all the same
    EXPECT_EQ(RebootRequest(true), 0u);
    EXPECT_EQ(RebootRequest(false), 0u);

    // Uninstall clears the request only in the installer key, so the other key is removed here to
    // see whether the second run writes it again.
    xhplat::RegDeleteKeyTree(RegRoot::LocalMachine, kIntegratedInstallerKey, RegView::Bits32);
    sys.services[u"ZKUSB_W10_64"] = ServiceStatus::Ok;
    EXPECT_EQ(actions.Uninstall(), kContinue);
    // The service that refused is already deleted and the remaining one stops normally, so nothing
    // asks for a reboot.
    EXPECT_FALSE(RebootRequest(true).has_value());
}

TEST_F(CustomActionsTest, CleanupWithoutRebootRequestSchedulesNothing) {
    // SetUp deleted the installer key, so this first call covers the case where the key does not
    // open.
    EXPECT_EQ(actions.CleanupInstall(), kContinue);
    RegKey key;
    ASSERT_EQ(RegKey::Create(RegRoot::LocalMachine, kInstallerKey, key, RegView::Bits64),
              ERROR_SUCCESS);
    // The value is there but is not 0, and only 0 is a request.
    key.WriteDword(kRebootRequestValue, 1);
    EXPECT_EQ(actions.CleanupInstall(), kContinue);
    EXPECT_TRUE(msi.actions.empty());
}

TEST_F(CustomActionsTest, RecordedInfsAfterAnOversizedValueAreStillRemoved) {
    RegKey key;
    ASSERT_EQ(RegKey::Create(RegRoot::LocalMachine, kInstallerKey, key, RegView::Bits64),
              ERROR_SUCCESS);
    // 300 characters: 602 bytes with the terminator, over the 520-byte buffer.
    key.WriteString(u"AnInstalledDirectory", std::u16string(300, u'x'));
    // The name contains the prefix but has 29 characters, over the limit of 18, so it does not
    // count as a record and oem9.inf must stay in the store.
    key.WriteString(u"OemInfFileName0000-LongerName", u"oem9.inf");  // name too long: skipped
    key.WriteString(kInstalledDirectoryValue, std::u16string(300, u'y'));
    for (uint32_t n = 0; n < 3; ++n) {
        // Gives oem10.inf, oem11.inf and oem12.inf for the numbers 0 to 2.
        const std::u16string inf = u"oem1" + std::u16string(1, static_cast<char16_t>(u'0' + n)) +
                                   u".inf";
        key.WriteString(OemInfValueName(n), inf);
        sys.store.insert(inf);
    }
    sys.store.insert(u"oem9.inf");

    // A record after a gap in the numbers outlives the deletions but is emptied.
    key.WriteString(OemInfValueName(5), u"oem15.inf");
    sys.store.insert(u"oem15.inf");

    actions.uninstallRecordedOemInfs();
    EXPECT_EQ(sys.store, std::set<std::u16string>{u"oem9.inf"});
    // Empty, not absent: a later pass finds the value but has no INF to uninstall.
    EXPECT_EQ(InstallerString(OemInfValueName(5)), u"");
    for (uint32_t n = 0; n < 3; ++n) {
        EXPECT_EQ(InstallerString(OemInfValueName(n)), u"<absent>") << n;
    }
    // A value without the prefix is neither emptied nor deleted here; removing the installation
    // folder's value is left to Uninstall.
    EXPECT_EQ(InstallerString(kInstalledDirectoryValue), std::u16string(300, u'y'));
}

TEST_F(CustomActionsTest, ReplaceDriverToInboxUsesTheClassDriverInf) {
    FakeDevice ours = Xhln4(true);
    ours.device.service = u"zkusb_w10_64";
    ours.infPath = u"oem7.inf";
    sys.store.insert(u"oem7.inf");
    FakeDevice inbox = Xhln4(true, u"USB\\VID_2F3A&PID_0104\\2");
    // Already on the class driver, so there is nothing to replace and it must not show up among
    // the updates.
    inbox.device.service = u"usbaudio";
    sys.devices = {ours, inbox};
    sys.updateNeedsReboot = true;

    EXPECT_EQ(actions.ReplaceDriverToInbox(), kContinue);
    EXPECT_EQ(sys.uninstalledInfs, std::vector<std::u16string>{u"oem7.inf"});
    // Only the device bound to our service is updated, with its first hardware id and the class
    // driver's INF from the Windows folder.
    ASSERT_EQ(sys.updates.size(), 1u);
    EXPECT_EQ(sys.updates[0].first, u"USB\\VID_2F3A&PID_0104&REV_0100");
    EXPECT_EQ(sys.updates[0].second, u"C:\\Windows\\inf\\wdma_usb.inf");
    // The update asked for a reboot, which is noted once after all devices are done.
    EXPECT_EQ(RebootRequest(false), 0u);
}

TEST_F(CustomActionsTest, UpdateUninstallsThenInstalls) {
    sys.files[kDrivers + u"zkusb64.sys"].version = 0x0003000000000000ull;
    // The old driver file goes first, so the newer one on disk does not block the install.
    EXPECT_EQ(actions.UpdateKernelDriver(), kContinue);
    EXPECT_TRUE(msi.userMessages.empty());
    // Install itself deletes no driver files, so the missing file shows that uninstall ran.
    EXPECT_FALSE(sys.FileExists(kDrivers + u"zkusb64.sys"));
    // No device is listed, so the install half copies the package and records its store name under
    // the first number.
    EXPECT_EQ(InstallerString(u"OemInfFileName0000"), u"oem42.inf");
}

}  // namespace
}  // namespace xh::installer
