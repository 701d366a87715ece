// The two things the custom actions work on: the running installation and the system. The
// DLL supplies Windows back ends (msi, SetupAPI, configuration manager, newdev, service
// manager, version.dll); tests supply fakes. The registry is reached through xhplat.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xh::installer {

// The installation that called an export. Called on the installer's thread only.
class Installation {
public:
    // ERROR_SUCCESS with the text (empty for an unset property), or the error of the query.
    // The back end asks for the size first and reports ERROR_MORE_DATA with a zero size as an
    // empty value.
    virtual uint32_t GetProperty(std::u16string_view name, std::u16string& value) = 0;
    virtual uint32_t SetProperty(std::u16string_view name, std::u16string_view value) = 0;
    // A record with one integer field, sent as an error message or as a user message.
    virtual void PostError(uint32_t number) = 0;
    virtual void PostUserMessage(uint32_t number) = 0;
    virtual uint32_t DoAction(std::u16string_view action) = 0;

protected:
    ~Installation() = default;
};

// A device of the "USB" enumerator as the device-information set lists it.
struct Device {
    std::u16string instanceId;
    std::vector<std::u16string> hardwareIds;  // in the device's order
    std::u16string service;                   // empty when no driver is bound
    bool present = false;
};

using DevNode = uint32_t;

enum class ServiceStatus { Ok, NotFound, MarkedForDeletion, InvalidControl, Failed };

struct OsVersion {
    uint32_t platformId = 0;  // 2: the NT platform
    uint32_t major = 0;
    uint32_t minor = 0;
};

// The machine. Failures of single calls come back as results; nothing throws.
class System {
public:
    // Device tree of the configuration manager.
    virtual std::optional<DevNode> RootNode() = 0;
    virtual std::vector<DevNode> ChildNodes(DevNode node) = 0;
    virtual std::u16string NodeEnumerator(DevNode node) = 0;
    virtual void ReenumerateNode(DevNode node) = 0;

    // Every device of the "USB" enumerator, all setup classes; only present ones when asked.
    virtual std::vector<Device> UsbDevices(bool presentOnly) = 0;
    // The "InfPath" value of the device's driver key; nullopt when the key does not open.
    virtual std::optional<std::u16string> DriverInfPath(const Device& device) = 0;
    // Removes the device; *rebootNeeded when setup asks for a reboot or a restart.
    virtual bool RemoveDevice(const Device& device, bool* rebootNeeded) = 0;
    // Updates the driver of every device with that hardware id from the INF, forced.
    virtual bool UpdateDriver(std::u16string_view hardwareId, std::u16string_view infPath,
                              bool* rebootNeeded) = 0;

    // Driver store. CopyOemInf gives the store's INF file name (e.g. "oem12.inf").
    virtual bool CopyOemInf(std::u16string_view infPath, std::u16string_view sourceFolder,
                            std::u16string& storeInfName) = 0;
    virtual bool UninstallOemInf(std::u16string_view storeInfName) = 0;

    // Service control manager.
    // Asks for a configuration change that changes nothing.
    virtual ServiceStatus ProbeService(std::u16string_view name) = 0;
    virtual ServiceStatus StopService(std::u16string_view name) = 0;
    virtual bool DeleteService(std::u16string_view name) = 0;

    // Files. Error results are Win32 codes.
    virtual bool FileExists(std::u16string_view path) = 0;
    // 64-bit file version (high and low words of the fixed version information); 0 when the
    // file or its version information is missing.
    virtual uint64_t FileVersion(std::u16string_view path) = 0;
    // Copies only over an older file. ERROR_SHARING_VIOLATION when the target is in use.
    virtual uint32_t CopyFileIfNewer(std::u16string_view source, std::u16string_view target) = 0;
    virtual void ClearReadOnly(std::u16string_view path) = 0;
    virtual uint32_t RemoveFile(std::u16string_view path) = 0;
    virtual bool DeleteFileAtReboot(std::u16string_view path) = 0;

    virtual std::u16string SystemFolder() = 0;
    virtual std::u16string WindowsFolder() = 0;
    virtual std::optional<OsVersion> GetOsVersion() = 0;
    // Whether the caller's token has the built-in Administrators group enabled; a deny-only
    // entry (an administrator who has not elevated) is no membership. nullopt on failure.
    virtual std::optional<bool> IsAdministrator() = 0;

protected:
    ~System() = default;
};

}  // namespace xh::installer
