// In-memory installation and system for the custom-action tests.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "installer/seams.h"

namespace xh::installer::test {

// Stands in for the running installation: properties can be preset, and posted numbers and
// requested actions pile up in call order for the test to compare. No call here fails.
class FakeInstallation : public Installation {
public:
    std::map<std::u16string, std::u16string> properties;
    std::vector<uint32_t> errors;
    // Kept apart from errors, so a test can tell which kind of message carried a number.
    std::vector<uint32_t> userMessages;
    std::vector<std::u16string> actions;

    uint32_t GetProperty(std::u16string_view name, std::u16string& value) override;
    uint32_t SetProperty(std::u16string_view name, std::u16string_view value) override;
    void PostError(uint32_t number) override { errors.push_back(number); }
    void PostUserMessage(uint32_t number) override { userMessages.push_back(number); }
    uint32_t DoAction(std::u16string_view action) override;
};

// A device together with what the fake needs to answer for it; device is the part handed to
// callers, by copy.
struct FakeDevice {
    Device device;
    std::u16string infPath;  // driver key "InfPath"; empty: the driver key does not open
    bool removeNeedsReboot = false;
};

// A file is its version and two obstacles, with no content. Either flag blocks RemoveFile, but
// only inUse blocks CopyFileIfNewer as a target.
struct FakeFile {
    uint64_t version = 0;
    bool inUse = false;
    bool readOnly = false;
};

// Children are numbers to look up in FakeSystem::nodes; a number without an entry there reads as a
// node with no enumerator and no children.
struct FakeNode {
    std::u16string enumerator;
    std::vector<DevNode> children;
};

// One machine whose state lives in public members, so a test arranges it directly and checks the
// same members after the action. As constructed it has no device tree, devices, services or files,
// and runs as an administrator.
class FakeSystem : public System {
public:
    // Nodes by number; node 0 is the root.
    std::map<DevNode, FakeNode> nodes;
    // Nodes passed to ReenumerateNode, in call order; the request adds no devices.
    std::vector<DevNode> reenumerated;

    std::vector<FakeDevice> devices;
    // Instance ids of devices that were found and erased; failed removals do not appear.
    std::vector<std::u16string> removedDevices;
    std::vector<std::pair<std::u16string, std::u16string>> updates;  // hardware id, INF
    // Reaches the caller only if the update matched at least one device.
    bool updateNeedsReboot = false;
    // Present devices that an update binds to this INF in the store.
    std::u16string updateStoreInf = u"oem7.inf";

    std::set<std::u16string> store;  // driver-store INF names
    bool copyOemInfFails = false;
    // The name CopyOemInf hands out on every success; it does not advance, so two copies share one
    // store entry.
    std::u16string nextStoreInf = u"oem42.inf";
    std::vector<std::u16string> uninstalledInfs;

    // A name missing here is NotFound, so MarkedForDeletion and the like need an entry.
    std::map<std::u16string, ServiceStatus> services;  // present services and their state
    std::map<std::u16string, FakeFile> files;
    // Paths only noted for deletion; their entries in files remain.
    std::set<std::u16string> deleteAtReboot;

    // Set to nullopt to play a membership check that could not be made, as distinct from false.
    std::optional<bool> admin = true;
    // Platform id, major and minor, in the order WindowsSystem::GetOsVersion fills them: here
    // Windows 10.
    std::optional<OsVersion> os = OsVersion{2, 10, 0};

    std::optional<DevNode> RootNode() override;
    std::vector<DevNode> ChildNodes(DevNode node) override;
    std::u16string NodeEnumerator(DevNode node) override;
    void ReenumerateNode(DevNode node) override { reenumerated.push_back(node); }

    std::vector<Device> UsbDevices(bool presentOnly) override;
    std::optional<std::u16string> DriverInfPath(const Device& device) override;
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
    uint64_t FileVersion(std::u16string_view path) override;
    uint32_t CopyFileIfNewer(std::u16string_view source, std::u16string_view target) override;
    void ClearReadOnly(std::u16string_view path) override;
    uint32_t RemoveFile(std::u16string_view path) override;
    bool DeleteFileAtReboot(std::u16string_view path) override;

    std::u16string SystemFolder() override { return u"C:\\Windows\\System32"; }
    std::u16string WindowsFolder() override { return u"C:\\Windows"; }
    std::optional<OsVersion> GetOsVersion() override { return os; }
    std::optional<bool> IsAdministrator() override { return admin; }
};

}  // namespace xh::installer::test
