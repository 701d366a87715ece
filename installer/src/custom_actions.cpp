/*
 * Implements the package's actions as methods of one class over two seams, the running
 * installation and the system, with the registry used directly. What passes from one run to the
 * next lies in the installer key: numbered INF records, the "Argument" path for a repair after a
 * restart, and "RebootRequest", where 0 is the request. Install writes the records, the next
 * install or uninstall consumes them, and CleanupInstall turns a request into one reboot at the
 * end. Reboots are therefore only noted along the way through markRebootRequired. Update is
 * uninstall followed by install, in that order.
 */
#include "installer/custom_actions.h"

#include <cstdio>

#include "xh/hardware_ids.h"
#include "xhplat/errors.h"
#include "xhplat/registry.h"

namespace xh::installer {

namespace {

using xhplat::RegAccess;
using xhplat::RegKey;
using xhplat::RegRoot;
using xhplat::RegView;

constexpr uint32_t kPlatformNt = 2;
constexpr uint32_t kErrorSharingViolation = 32;
// Buffers of the recorded-INF enumeration: value names of up to 18 characters
// ("OemInfFileName" + 4 digits), data of up to 520 bytes (260 UTF-16 units).
constexpr size_t kMaxOemValueName = 18;
constexpr uint32_t kMaxOemValueData = 520;
// Deep enough for any real device tree; guards a cyclic fake or a broken tree.
constexpr int kMaxTreeDepth = 64;

// Folds only a to z, which is enough for the ASCII ids, service names and enumerators compared
// here. Other characters pass through unchanged.
std::u16string Upper(std::u16string_view s) {
    std::u16string out(s);
    for (auto& c : out) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return out;
}

bool Contains(std::u16string_view haystack, std::u16string_view needle) {
    return haystack.find(needle) != std::u16string_view::npos;
}

std::u16string Ascii(std::string_view s) { return std::u16string(s.begin(), s.end()); }

// The result has no trailing separator: "C:\Pkg\zkusb.inf" gives "C:\Pkg". A bare file name gives
// an empty folder, and Join then returns the plain name.
std::u16string FolderOfPath(std::u16string_view path) {
    const auto cut = path.find_last_of(u"\\/");
    return cut == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, cut));
}

std::u16string Join(std::u16string_view folder, std::u16string_view name) {
    std::u16string out(folder);
    if (!out.empty() && out.back() != u'\\') out += u'\\';
    out += name;
    return out;
}

uint32_t OpenInstallerKey(RegKey& key, RegAccess access) {
    return RegKey::Open(RegRoot::LocalMachine, kInstallerKey, key, access, RegView::Bits64);
}

// Opens without creating, so clearing a value does not bring an installer key into being on a
// machine that has none.
void DeleteInstallerValue(std::u16string_view name) {
    RegKey key;
    if (OpenInstallerKey(key, RegAccess::ReadWrite) == ERROR_SUCCESS) key.DeleteValue(name);
}

}  // namespace

// The remainder keeps the number to four digits and the name to 18 characters, the limit the
// enumeration accepts. 7 gives "OemInfFileName0007"; 10007 would give the same name, so callers
// stay below 10000.
std::u16string OemInfValueName(uint32_t number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04u", number % 10000u);
    return std::u16string(kOemInfValuePrefix) + Ascii(digits);
}

bool IsSupportedDevice(const Device& device) {
    for (const auto& id : device.hardwareIds) {
        const auto upper = Upper(id);
        for (const auto fragment : xh::ids::kHardwareIdFragments) {
            if (Contains(upper, Upper(Ascii(fragment)))) return true;
        }
    }
    return false;
}

bool IsBoundToOurService(const Device& device) {
    const auto upper = Upper(device.service);
    for (const auto name : kServiceNames) {
        if (Contains(upper, name)) return true;
    }
    return false;
}

std::u16string CustomActions::driversFolder() { return Join(sys_.SystemFolder(), u"drivers"); }

// Both keys are tried even when the first fails, because the write is done before its result is
// combined. A caller that ignores the result still gets the request into whichever key can be
// written.
bool CustomActions::markRebootRequired() {
    bool both = true;
    for (const auto& [path, view] : {std::pair{kIntegratedInstallerKey, RegView::Bits32},
                                     std::pair{kInstallerKey, RegView::Bits64}}) {
        RegKey key;
        const bool written = RegKey::Create(RegRoot::LocalMachine, path, key, view) == ERROR_SUCCESS &&
                             key.WriteDword(kRebootRequestValue, 0) == ERROR_SUCCESS;
        both = both && written;
    }
    return both;
}

// Leaves two halves of one message for the next start: RunOnce repairs the product by its code,
// and "Argument" holds the INF path that InstallKernelDriver then reads in place of the
// CustomActionData property.
void CustomActions::scheduleRepairOnReboot(std::u16string_view infPath) {
    std::u16string productCode;
    msi_.GetProperty(u"ProductCode", productCode);
    RegKey runOnce;
    if (RegKey::Create(RegRoot::LocalMachine, kRunOnceKey, runOnce, RegView::Bits64) ==
        ERROR_SUCCESS) {
        runOnce.WriteString(kRunOnceValue, u"msiexec /fa " + productCode);
    }
    RegKey key;
    if (RegKey::Create(RegRoot::LocalMachine, kInstallerKey, key, RegView::Bits64) ==
        ERROR_SUCCESS) {
        key.WriteString(kArgumentValue, infPath);
    }
}

// Works in two passes: the first takes each recorded INF out of the driver store and empties its
// value, the second deletes the values by number. Deleting during the enumeration would shift the
// indexes and skip records.
void CustomActions::uninstallRecordedOemInfs() {
    RegKey key;
    if (OpenInstallerKey(key, RegAccess::ReadWrite) != ERROR_SUCCESS) return;
    for (uint32_t index = 0;; ++index) {
        std::u16string name;
        uint32_t type = 0;
        const uint32_t rc = key.EnumValue(index, name, &type);
        // A value that does not fit the buffers (a long installation folder, a foreign name) is
        // passed over: stopping there would leave the INFs recorded after it in the store. Any
        // other error (the end, an unreadable key) ends the enumeration.
        if (rc == ERROR_MORE_DATA) continue;
        if (rc != ERROR_SUCCESS) break;
        if (name.size() > kMaxOemValueName) continue;
        if (!Contains(name, kOemInfValuePrefix)) continue;
        uint32_t size = 0;
        if (key.QueryValue(name, nullptr, nullptr, &size) != ERROR_SUCCESS ||
            size > kMaxOemValueData) {
            continue;
        }
        const auto inf = key.ReadString(name);
        if (inf && !inf->empty()) sys_.UninstallOemInf(*inf);
        // Emptied whether or not the store gave the INF up, so a value that outlives the second
        // pass is not uninstalled again later.
        key.WriteString(name, u"");
    }
    // Stops at the first number that cannot be deleted. With records 0, 1, 2 and 5, the first
    // three go and 5 stays behind as an empty value.
    for (uint32_t n = 0; n < 10000; ++n) {
        if (key.DeleteValue(OemInfValueName(n)) != ERROR_SUCCESS) break;
    }
}

// Takes the lowest free number, which keeps the records contiguous for the deletion pass of
// uninstallRecordedOemInfs.
void CustomActions::recordOemInf(std::u16string_view storeInfName) {
    RegKey key;
    if (RegKey::Create(RegRoot::LocalMachine, kInstallerKey, key, RegView::Bits64) !=
        ERROR_SUCCESS) {
        return;
    }
    for (uint32_t n = 0; n < 10000; ++n) {
        const auto name = OemInfValueName(n);
        uint32_t size = 0;
        // Only a missing value counts as free. An emptied record or one that cannot be read is
        // passed over rather than overwritten, and when no number is free the INF goes unrecorded.
        if (key.QueryValue(name, nullptr, nullptr, &size) == ERROR_FILE_NOT_FOUND) {
            key.WriteString(name, storeInfName);
            return;
        }
    }
}

// A node whose enumerator contains "USB" is re-enumerated and not descended into; other nodes are
// only walked through to reach the USB nodes below them.
void CustomActions::reenumerateBelow(DevNode node, int depth) {
    if (depth > kMaxTreeDepth) return;
    for (const DevNode child : sys_.ChildNodes(node)) {
        if (Contains(Upper(sys_.NodeEnumerator(child)), u"USB")) {
            sys_.ReenumerateNode(child);
        } else {
            reenumerateBelow(child, depth + 1);
        }
    }
}

void CustomActions::reenumerateUsbDevices() {
    const auto root = sys_.RootNode();
    if (!root) return;
    if (Contains(Upper(sys_.NodeEnumerator(*root)), u"USB")) {
        sys_.ReenumerateNode(*root);
        return;
    }
    reenumerateBelow(*root, 0);
}

uint32_t CustomActions::IsAdmin() {
    const auto admin = sys_.IsAdministrator();
    if (!admin || !*admin) {
        msi_.PostError(kErrNotAdmin);
        return kInstallFailure;
    }
    const auto os = sys_.GetOsVersion();
    // Accepts NT 5.1 and later: 6.0 passes on the major number alone, 5.0 fails on the minor one.
    // An unknown version is refused like an old one.
    if (os && os->platformId == kPlatformNt &&
        (os->major > 5 || (os->major == 5 && os->minor >= 1))) {
        return kContinue;
    }
    msi_.PostError(kErrOsTooOld);
    return kInstallFailure;
}

uint32_t CustomActions::IsDevicePresent() {
    // Re-enumerates first so that a device plugged in a moment ago can show up in the list read
    // next.
    reenumerateUsbDevices();
    for (const auto& device : sys_.UsbDevices(true)) {
        if (IsSupportedDevice(device)) return kContinue;
    }
    msi_.PostError(kErrNoDevice);
    return kInstallFailure;
}

// Tests nothing itself: the decision that a newer version is installed has to be made before this
// action is run.
uint32_t CustomActions::PreventDowngrade() {
    msi_.PostError(kErrNewerInstalled);
    return kInstallFailure;
}

// Clears the old records, finds the INF path, gives way to pending service deletions and newer
// files, removes absent devices, then updates the present ones. The package is copied into the
// driver store only when no device was updated. Several early returns report success with nothing
// installed.
uint32_t CustomActions::InstallKernelDriver() {
    uninstallRecordedOemInfs();

    std::u16string infPath;
    {
        RegKey key;
        if (OpenInstallerKey(key, RegAccess::ReadWrite) == ERROR_SUCCESS) {
            if (auto argument = key.ReadString(kArgumentValue)) {
                infPath = std::move(*argument);
                // The path serves one repair only; left in place, it would override
                // CustomActionData in a later install.
                key.DeleteValue(kArgumentValue);
            }
        }
    }
    if (infPath.empty()) {
        if (msi_.GetProperty(u"CustomActionData", infPath) != ERROR_SUCCESS || infPath.empty()) {
            return kInstallFailure;
        }
    }
    const auto infFolder = FolderOfPath(infPath);

    // A service still marked for deletion blocks a new one until the next start: let the
    // repair run after the reboot install instead.
    for (const auto service : kServices64) {
        if (sys_.ProbeService(service) == ServiceStatus::MarkedForDeletion) {
            markRebootRequired();
            scheduleRepairOnReboot(infPath);
            return kContinue;
        }
    }

    reenumerateUsbDevices();
    DeleteInstallerValue(kRebootRequestValue);

    const auto drivers = driversFolder();
    for (const auto file : kDriverFiles) {
        const uint64_t package = sys_.FileVersion(Join(infFolder, file));
        const uint64_t installed = sys_.FileVersion(Join(drivers, file));
        // Compares the packed 64-bit versions, so one build is enough to stop. A package version
        // of 0 means the file is missing from the package or has no version, which is no
        // downgrade.
        if (package != 0 && package < installed) {
            msi_.PostUserMessage(kErrNewerInstalled);
            return kContinue;
        }
        if (package > installed || (package == 0 && installed != 0)) uninstallRecordedOemInfs();
    }

    for (const auto& device : sys_.UsbDevices(false)) {
        // Only devices that are not plugged in are removed here. Those bound to our service also
        // lose their INF; one on another driver keeps its INF in the store.
        if (device.present || !IsSupportedDevice(device)) continue;
        if (IsBoundToOurService(device)) {
            if (const auto inf = sys_.DriverInfPath(device); inf && !inf->empty()) {
                sys_.UninstallOemInf(*inf);
            }
        }
        bool reboot = false;
        sys_.RemoveDevice(device, &reboot);
        if (reboot) markRebootRequired();
    }

    int updated = 0;
    bool updateNeedsReboot = false;
    for (const auto& device : sys_.UsbDevices(true)) {
        if (!IsSupportedDevice(device) || device.hardwareIds.empty()) continue;
        bool reboot = false;
        // A failed update is not counted, so when every update fails the package copy below still
        // runs.
        if (!sys_.UpdateDriver(device.hardwareIds.front(), infPath, &reboot)) continue;
        ++updated;
        updateNeedsReboot = updateNeedsReboot || reboot;
        // Read after the update, so the record names the INF the device has now, not the path
        // inside the package.
        if (const auto inf = sys_.DriverInfPath(device); inf && !inf->empty()) recordOemInf(*inf);
    }

    if (updated == 0) {
        std::u16string storeName;
        if (!sys_.CopyOemInf(infPath, infFolder, storeName)) {
            msi_.PostError(kErrCopyPackage);
            return kInstallFailure;
        }
        recordOemInf(storeName);
        for (const auto file : kCopiedDriverFiles) {
            // A file in use keeps its old copy until the restart. Other copy errors are ignored.
            if (sys_.CopyFileIfNewer(Join(infFolder, file), Join(drivers, file)) ==
                kErrorSharingViolation) {
                markRebootRequired();
            }
        }
    }
    if (updateNeedsReboot) markRebootRequired();
    return kContinue;
}

uint32_t CustomActions::UpdateKernelDriver() {
    const uint32_t rc = Uninstall();
    return rc != kContinue ? rc : InstallKernelDriver();
}

// Goes from the devices to the services to the files, so that the driver has as few users as
// possible by the time its files are deleted.
void CustomActions::uninstallDrivers() {
    DeleteInstallerValue(kRebootRequestValue);

    for (const auto& device : sys_.UsbDevices(false)) {
        if (!IsSupportedDevice(device) || !IsBoundToOurService(device)) continue;
        const auto inf = sys_.DriverInfPath(device);
        // Without a driver key the device is left in place; with an empty INF path it is still
        // removed.
        if (!inf) continue;
        if (!inf->empty()) sys_.UninstallOemInf(*inf);
        bool reboot = false;
        sys_.RemoveDevice(device, &reboot);
        if (reboot) markRebootRequired();
    }

    for (const auto service : kServices64) {
        // A service that does not accept the stop is deleted all the same, and the reboot request
        // covers the driver that is still running.
        if (sys_.StopService(service) == ServiceStatus::InvalidControl) markRebootRequired();
        sys_.DeleteService(service);
    }

    const auto drivers = driversFolder();
    for (const auto file : kDriverFiles) {
        const auto path = Join(drivers, file);
        if (!sys_.FileExists(path)) continue;
        sys_.ClearReadOnly(path);
        if (sys_.RemoveFile(path) == ERROR_ACCESS_DENIED) {
            sys_.DeleteFileAtReboot(path);
            markRebootRequired();
        }
    }
}

// The devices' own INFs go first, then the recorded ones, which also covers packages copied while
// no device was present. The RunOnce value is dropped so that the next start does not repair a
// product that is gone.
uint32_t CustomActions::Uninstall() {
    uninstallDrivers();
    uninstallRecordedOemInfs();
    DeleteInstallerValue(kInstalledDirectoryValue);
    RegKey runOnce;
    if (RegKey::Open(RegRoot::LocalMachine, kRunOnceKey, runOnce, RegAccess::ReadWrite,
                     RegView::Bits64) == ERROR_SUCCESS) {
        runOnce.DeleteValue(kRunOnceValue);
    }
    return kContinue;
}

uint32_t CustomActions::ReplaceDriverToInbox() {
    const auto inboxInf = Join(Join(sys_.WindowsFolder(), u"inf"), u"wdma_usb.inf");
    int rebootCount = 0;
    for (const auto& device : sys_.UsbDevices(false)) {
        if (!IsSupportedDevice(device) || !IsBoundToOurService(device)) continue;
        // Our INF leaves the store before the class driver is put on the device.
        if (const auto inf = sys_.DriverInfPath(device); inf && !inf->empty()) {
            sys_.UninstallOemInf(*inf);
        }
        if (device.hardwareIds.empty()) continue;
        bool reboot = false;
        if (sys_.UpdateDriver(device.hardwareIds.front(), inboxInf, &reboot) && reboot) {
            ++rebootCount;
        }
    }
    if (rebootCount > 0) markRebootRequired();
    return kContinue;
}

uint32_t CustomActions::CleanupInstall() {
    std::u16string launched;
    if (msi_.GetProperty(u"LAUNCHEDBYINTEGRATOR", launched) == ERROR_SUCCESS && launched == u"1") {
        return kContinue;
    }
    RegKey key;
    if (OpenInstallerKey(key, RegAccess::Read) == ERROR_SUCCESS &&
        key.ReadDword(kRebootRequestValue) == 0u) {
        msi_.DoAction(u"ScheduleReboot");
        msi_.SetProperty(kRebootRequestValue, u"0");
    }
    return kContinue;
}

}  // namespace xh::installer
