// Windows back ends of the installation and system seams.
#pragma once

#include <windows.h>
#include <msi.h>

#include <string>
#include <string_view>

#include "installer/seams.h"

namespace xh::installer {

// Our UTF-16 texts as the wide strings the Windows calls take.
inline std::wstring Wide(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }

// Holds nothing but the session handle, so each property read asks the installer afresh. Results
// are Windows error codes, with 0 for success.
class MsiInstallation final : public Installation {
public:
    explicit MsiInstallation(MSIHANDLE handle) : handle_(handle) {}

    uint32_t GetProperty(std::u16string_view name, std::u16string& value) override;
    uint32_t SetProperty(std::u16string_view name, std::u16string_view value) override;
    void PostError(uint32_t number) override;
    void PostUserMessage(uint32_t number) override;
    uint32_t DoAction(std::u16string_view action) override;

private:
    // Borrowed from the export's caller; this class does not close it.
    MSIHANDLE handle_;
};

// Keeps no state between calls: each method opens what it needs and releases it before returning.
// Failures come back as empty values, false or codes.
class WindowsSystem final : public System {
public:
    std::optional<DevNode> RootNode() override;
    // Direct children only; a caller that wants the whole tree must descend itself.
    std::vector<DevNode> ChildNodes(DevNode node) override;
    std::u16string NodeEnumerator(DevNode node) override;
    void ReenumerateNode(DevNode node) override;

    std::vector<Device> UsbDevices(bool presentOnly) override;
    // Gives nullopt if the device or its driver key cannot be opened, but an empty text if the key
    // opens without a usable InfPath.
    std::optional<std::u16string> DriverInfPath(const Device& device) override;
    // On failure rebootNeeded is false.
    bool RemoveDevice(const Device& device, bool* rebootNeeded) override;
    bool UpdateDriver(std::u16string_view hardwareId, std::u16string_view infPath,
                      bool* rebootNeeded) override;

    bool CopyOemInf(std::u16string_view infPath, std::u16string_view sourceFolder,
                    std::u16string& storeInfName) override;
    bool UninstallOemInf(std::u16string_view storeInfName) override;

    ServiceStatus ProbeService(std::u16string_view name) override;
    ServiceStatus StopService(std::u16string_view name) override;
    bool DeleteService(std::u16string_view name) override;

    bool FileExists(std::u16string_view path) override;
    // Gives 0 for a file that is missing or has no version resource, which compares lower than any
    // real version.
    uint64_t FileVersion(std::u16string_view path) override;
    uint32_t CopyFileIfNewer(std::u16string_view source, std::u16string_view target) override;
    void ClearReadOnly(std::u16string_view path) override;
    uint32_t RemoveFile(std::u16string_view path) override;
    bool DeleteFileAtReboot(std::u16string_view path) override;

    std::u16string SystemFolder() override;
    std::u16string WindowsFolder() override;
    std::optional<OsVersion> GetOsVersion() override;
    // Gives nullopt if the check itself fails, so callers must not read that as false.
    std::optional<bool> IsAdministrator() override;
};

}  // namespace xh::installer
