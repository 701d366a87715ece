// The custom actions of the driver package: administrator and device checks, the downgrade
// guard, installing, updating and removing the kernel driver, handing the devices back to the
// system's class driver and asking for one reboot at the end.
//
// Every action returns kContinue or kInstallFailure; before kInstallFailure it posts one of
// the error numbers below (the package's error table holds the texts). Failures of single
// system, registry and file calls are ignored. Installer thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "installer/seams.h"

namespace xh::installer {

inline constexpr uint32_t kContinue = 0;
inline constexpr uint32_t kInstallFailure = 1603;  // ERROR_INSTALL_FAILURE

inline constexpr uint32_t kErrNoDevice = 25001;
inline constexpr uint32_t kErrNotAdmin = 25003;
inline constexpr uint32_t kErrOsTooOld = 25004;
inline constexpr uint32_t kErrCopyPackage = 25005;
inline constexpr uint32_t kErrNewerInstalled = 25008;

// HKLM, 64-bit view.
inline constexpr std::u16string_view kInstallerKey =
    u"Software\\Teskar\\Teskar Kestrafin USB Driver Installer";
// HKLM, 32-bit view.
inline constexpr std::u16string_view kIntegratedInstallerKey =
    u"Software\\Teskar\\IntegratedInstaller";
inline constexpr std::u16string_view kRunOnceKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
inline constexpr std::u16string_view kRunOnceValue = u"TeskarKestrafinUsbDriver";
inline constexpr std::u16string_view kRebootRequestValue = u"RebootRequest";
inline constexpr std::u16string_view kArgumentValue = u"Argument";
inline constexpr std::u16string_view kOemInfValuePrefix = u"OemInfFileName";
inline constexpr std::u16string_view kInstalledDirectoryValue = u"InstalledDirectory";

// Upper-case substrings of the service of a device bound to our driver.
inline constexpr std::array<std::u16string_view, 6> kServiceNames = {
    u"ZKUSB32", u"ZKUSB64", u"ZKUSB_W8_1_32", u"ZKUSB_W8_1_64", u"ZKUSB_W10_32", u"ZKUSB_W10_64"};
// The services the x64 build stops, deletes and checks.
inline constexpr std::array<std::u16string_view, 3> kServices64 = {
    u"ZKUSB64", u"ZKUSB_W8_1_64", u"ZKUSB_W10_64"};
// In the system folder's "drivers" folder.
inline constexpr std::array<std::u16string_view, 3> kDriverFiles = {
    u"zkusb64.sys", u"zkusb_w8_1_64.sys", u"zkusb_w10_64.sys"};
inline constexpr std::array<std::u16string_view, 2> kCopiedDriverFiles = {
    u"zkusb_w8_1_64.sys", u"zkusb_w10_64.sys"};

// "OemInfFileName" followed by four decimal digits.
std::u16string OemInfValueName(uint32_t number);
// True when one of the device's hardware ids contains a supported fragment (upper case).
bool IsSupportedDevice(const Device& device);
bool IsBoundToOurService(const Device& device);

class CustomActions {
public:
    CustomActions(Installation& installation, System& system)
        : msi_(installation), sys_(system) {}

    uint32_t IsAdmin();
    uint32_t IsDevicePresent();
    uint32_t PreventDowngrade();
    uint32_t InstallKernelDriver();
    uint32_t UpdateKernelDriver();
    uint32_t Uninstall();
    uint32_t ReplaceDriverToInbox();
    uint32_t CleanupInstall();

    // RebootRequest = 0 under the integrated installer's key and then the installer key; true
    // when both were written.
    bool markRebootRequired();
    void scheduleRepairOnReboot(std::u16string_view infPath);
    void uninstallRecordedOemInfs();
    void uninstallDrivers();
    void reenumerateUsbDevices();

private:
    void reenumerateBelow(DevNode node, int depth);
    void recordOemInf(std::u16string_view storeInfName);
    std::u16string driversFolder();

    Installation& msi_;
    System& sys_;
};

}  // namespace xh::installer
