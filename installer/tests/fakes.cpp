/*
 * Plays the installation and the machine by reading and changing the containers that a test fills
 * beforehand and inspects afterwards. A lookup that finds nothing gives the answer for absence,
 * such as an empty text, 0 or NotFound, instead of throwing. Calls affect each other through these
 * containers: UpdateDriver rebinds a device to the INF name that DriverInfPath then returns, and a
 * read-only file can be removed only after ClearReadOnly.
 */
#include "fakes.h"

#include <algorithm>

#include "xhplat/errors.h"

namespace xh::installer::test {

uint32_t FakeInstallation::GetProperty(std::u16string_view name, std::u16string& value) {
    const auto it = properties.find(std::u16string(name));
    // An unset property reads as empty with success, as Windows Installer reports it, so a caller
    // cannot tell unset from empty.
    value = it == properties.end() ? std::u16string() : it->second;
    return ERROR_SUCCESS;
}

uint32_t FakeInstallation::SetProperty(std::u16string_view name, std::u16string_view value) {
    properties[std::u16string(name)] = std::u16string(value);
    return ERROR_SUCCESS;
}

uint32_t FakeInstallation::DoAction(std::u16string_view action) {
    actions.emplace_back(action);
    return ERROR_SUCCESS;
}

std::optional<DevNode> FakeSystem::RootNode() {
    if (nodes.count(0) == 0) return std::nullopt;
    return DevNode{0};
}

std::vector<DevNode> FakeSystem::ChildNodes(DevNode node) {
    const auto it = nodes.find(node);
    return it == nodes.end() ? std::vector<DevNode>{} : it->second.children;
}

std::u16string FakeSystem::NodeEnumerator(DevNode node) {
    const auto it = nodes.find(node);
    return it == nodes.end() ? std::u16string() : it->second.enumerator;
}

std::vector<Device> FakeSystem::UsbDevices(bool presentOnly) {
    std::vector<Device> out;
    for (const auto& d : devices) {
        if (!presentOnly || d.device.present) out.push_back(d.device);
    }
    return out;
}

std::optional<std::u16string> FakeSystem::DriverInfPath(const Device& device) {
    for (const auto& d : devices) {
        // An empty infPath does not match, so a closed driver key and an unknown device both end
        // in nullopt.
        if (d.device.instanceId == device.instanceId && !d.infPath.empty()) return d.infPath;
    }
    return std::nullopt;
}

bool FakeSystem::RemoveDevice(const Device& device, bool* rebootNeeded) {
    const auto it = std::find_if(devices.begin(), devices.end(), [&](const FakeDevice& d) {
        return d.device.instanceId == device.instanceId;
    });
    // An unknown device leaves rebootNeeded unwritten and records nothing.
    if (it == devices.end()) return false;
    *rebootNeeded = it->removeNeedsReboot;
    removedDevices.push_back(device.instanceId);
    devices.erase(it);
    return true;
}

bool FakeSystem::UpdateDriver(std::u16string_view hardwareId, std::u16string_view infPath,
                              bool* rebootNeeded) {
    bool any = false;
    for (auto& d : devices) {
        // Only the first hardware id counts: a device listing the wanted id second is skipped, as
        // is an absent one.
        if (!d.device.present || d.device.hardwareIds.empty() ||
            d.device.hardwareIds.front() != hardwareId) {
            continue;
        }
        any = true;
        d.device.service = u"zkusb_w10_64";
        // The device is bound to the configured store name, not to the infPath argument, which is
        // only recorded below.
        d.infPath = updateStoreInf;
    }
    // One record covers the whole call, however many devices matched; with no match the store and
    // rebootNeeded stay as they were.
    if (any) {
        updates.emplace_back(hardwareId, infPath);
        store.insert(updateStoreInf);
        *rebootNeeded = updateNeedsReboot;
    }
    return any;
}

bool FakeSystem::CopyOemInf(std::u16string_view, std::u16string_view, std::u16string& name) {
    if (copyOemInfFails) return false;
    name = nextStoreInf;
    store.insert(name);
    return true;
}

bool FakeSystem::UninstallOemInf(std::u16string_view name) {
    // Recorded before the lookup, so an attempt on a name missing from the store still shows,
    // although the result is false.
    uninstalledInfs.emplace_back(name);
    return store.erase(std::u16string(name)) > 0;
}

ServiceStatus FakeSystem::ProbeService(std::u16string_view name) {
    const auto it = services.find(std::u16string(name));
    return it == services.end() ? ServiceStatus::NotFound : it->second;
}

// Changes no state: the configured status answers a stop request just as it answers a probe.
ServiceStatus FakeSystem::StopService(std::u16string_view name) { return ProbeService(name); }

bool FakeSystem::DeleteService(std::u16string_view name) {
    return services.erase(std::u16string(name)) > 0;
}

bool FakeSystem::FileExists(std::u16string_view path) {
    return files.count(std::u16string(path)) > 0;
}

uint64_t FakeSystem::FileVersion(std::u16string_view path) {
    const auto it = files.find(std::u16string(path));
    return it == files.end() ? 0 : it->second.version;
}

uint32_t FakeSystem::CopyFileIfNewer(std::u16string_view source, std::u16string_view target) {
    const auto src = files.find(std::u16string(source));
    if (src == files.end()) return ERROR_FILE_NOT_FOUND;
    // Comes after the source check, so a missing source creates no target. A missing target starts
    // at version 0, and inserting it leaves the src iterator valid. Source 5 over target 3 gives
    // 5; over target 7 it stays 7, still with success.
    auto& dst = files[std::u16string(target)];
    if (dst.inUse) return 32;  // ERROR_SHARING_VIOLATION
    if (dst.version < src->second.version) dst.version = src->second.version;
    return ERROR_SUCCESS;
}

void FakeSystem::ClearReadOnly(std::u16string_view path) {
    const auto it = files.find(std::u16string(path));
    if (it != files.end()) it->second.readOnly = false;
}

uint32_t FakeSystem::RemoveFile(std::u16string_view path) {
    const auto it = files.find(std::u16string(path));
    if (it == files.end()) return ERROR_FILE_NOT_FOUND;
    // Clearing the read-only flag does not help a file in use; that one stays until the test
    // changes inUse.
    if (it->second.inUse || it->second.readOnly) return ERROR_ACCESS_DENIED;
    files.erase(it);
    return ERROR_SUCCESS;
}

bool FakeSystem::DeleteFileAtReboot(std::u16string_view path) {
    deleteAtReboot.emplace(path);
    return true;
}

}  // namespace xh::installer::test
