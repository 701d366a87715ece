/*
 * Answers the system seam with Configuration Manager, SetupAPI, service control and file calls.
 * Devices travel as plain instance ids: UsbDevices lists them, and a later DriverInfPath or
 * RemoveDevice opens the device again by its id, so no SetupAPI handle outlives a call. Services
 * follow the same pattern through a shared open helper that turns Windows errors into
 * ServiceStatus. Small owning structs close the handles on every return path.
 */
#include "win32_backends.h"

#include <cfgmgr32.h>
#include <newdev.h>
#include <setupapi.h>

#include <memory>

namespace xh::installer {

namespace {

constexpr DWORD kForceDelete = 0x0001;  // SUOI_FORCEDELETE

// Copies unit by unit, which loses nothing because wchar_t is 16 bits on Windows.
std::u16string Narrow16(std::wstring_view s) { return std::u16string(s.begin(), s.end()); }

// Owns a device information set. The test is against INVALID_HANDLE_VALUE because SetupAPI signals
// failure with that, not with null.
struct DevInfoSet {
    HDEVINFO set = INVALID_HANDLE_VALUE;
    ~DevInfoSet() {
        if (set != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(set);
    }
};

// Owns a service-control handle. Callers declare the manager before the service, so the service
// handle is closed first.
struct ScHandle {
    SC_HANDLE handle = nullptr;
    ~ScHandle() {
        if (handle) CloseServiceHandle(handle);
    }
};

// Opens one device by instance id, present or not.
bool OpenDevice(const Device& device, DevInfoSet& info, SP_DEVINFO_DATA& data) {
    // Starts with an empty set and adds just this device, so no enumeration is needed. The set
    // must outlive data, which is only meaningful together with it.
    info.set = SetupDiCreateDeviceInfoList(nullptr, nullptr);
    if (info.set == INVALID_HANDLE_VALUE) return false;
    data = {};
    data.cbSize = sizeof data;
    return SetupDiOpenDeviceInfoW(info.set, Wide(device.instanceId).c_str(), nullptr, 0, &data) !=
           FALSE;
}

// Splits a list of null-terminated strings that ends with an empty one. For A, 0, B, C, 0, 0 it
// takes units 0 to 1, then 2 to 4, and stops at the null in unit 5. The count check also ends the
// walk where no terminator is found.
std::vector<std::u16string> MultiSz(const std::vector<BYTE>& bytes) {
    std::vector<std::u16string> out;
    const auto* p = reinterpret_cast<const wchar_t*>(bytes.data());
    const size_t count = bytes.size() / sizeof(wchar_t);
    size_t i = 0;
    while (i < count && p[i] != L'\0') {
        size_t end = i;
        while (end < count && p[end] != L'\0') ++end;
        out.push_back(Narrow16(std::wstring_view(p + i, end - i)));
        i = end + 1;
    }
    return out;
}

std::vector<BYTE> DeviceProperty(HDEVINFO set, SP_DEVINFO_DATA& data, DWORD property) {
    DWORD size = 0;
    // Expected to fail: with no buffer it only reports the size needed. A size of 0 means the
    // device lacks the property.
    SetupDiGetDeviceRegistryPropertyW(set, &data, property, nullptr, nullptr, 0, &size);
    if (size == 0) return {};
    // Two extra zero characters guarantee the end of a string or string list even if the registry
    // data lacks it: 8 bytes of data get a 12-byte buffer. Readers of the result depend on this.
    std::vector<BYTE> bytes(size + 2 * sizeof(wchar_t), 0);
    if (!SetupDiGetDeviceRegistryPropertyW(set, &data, property, nullptr, bytes.data(), size,
                                           nullptr)) {
        return {};
    }
    return bytes;
}

// Keeps apart the three errors that have a status of their own; any other, such as
// ERROR_SERVICE_NOT_ACTIVE from a stop request, becomes Failed.
ServiceStatus FromError(DWORD error) {
    switch (error) {
        case ERROR_SERVICE_DOES_NOT_EXIST: return ServiceStatus::NotFound;
        case ERROR_SERVICE_MARKED_FOR_DELETE: return ServiceStatus::MarkedForDeletion;
        case ERROR_INVALID_SERVICE_CONTROL: return ServiceStatus::InvalidControl;
        default: return ServiceStatus::Failed;
    }
}

// Opens the manager, then the service with the given access. On failure status holds the reason;
// on success it is left alone, so callers set it first.
bool OpenService(std::u16string_view name, DWORD access, ScHandle& manager, ScHandle& service,
                 ServiceStatus& status) {
    // Full manager access needs administrator rights; without them even a probe ends in Failed
    // rather than NotFound.
    manager.handle = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager.handle) {
        status = ServiceStatus::Failed;
        return false;
    }
    service.handle = OpenServiceW(manager.handle, Wide(name).c_str(), access);
    if (!service.handle) {
        status = FromError(GetLastError());
        return false;
    }
    return true;
}

}  // namespace

std::optional<DevNode> WindowsSystem::RootNode() {
    DEVINST root = 0;
    // A null device id stands for the root of the device tree.
    if (CM_Locate_DevNodeW(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS) {
        return std::nullopt;
    }
    return root;
}

std::vector<DevNode> WindowsSystem::ChildNodes(DevNode node) {
    std::vector<DevNode> out;
    DEVINST child = 0;
    if (CM_Get_Child(&child, node, 0) != CR_SUCCESS) return out;
    // The first child comes from its parent, the others from one another as siblings; any error
    // ends the list just as its natural end does.
    do {
        out.push_back(child);
    } while (CM_Get_Sibling(&child, child, 0) == CR_SUCCESS);
    return out;
}

std::u16string WindowsSystem::NodeEnumerator(DevNode node) {
    wchar_t name[256] = {};
    // In bytes, not characters, and one character short, so the zeroed array stays terminated.
    ULONG size = sizeof name - sizeof(wchar_t);
    if (CM_Get_DevNode_Registry_PropertyW(node, CM_DRP_ENUMERATOR_NAME, nullptr, name, &size, 0) !=
        CR_SUCCESS) {
        return {};
    }
    return Narrow16(name);
}

void WindowsSystem::ReenumerateNode(DevNode node) { CM_Reenumerate_DevNode(node, 0); }

std::vector<Device> WindowsSystem::UsbDevices(bool presentOnly) {
    std::vector<Device> out;
    DevInfoSet info;
    // All classes are asked for because no class GUID is given; USB limits the set by enumerator.
    // Without DIGCF_PRESENT, devices that were once plugged in are listed too.
    info.set = SetupDiGetClassDevsW(nullptr, L"USB", nullptr,
                                    DIGCF_ALLCLASSES | (presentOnly ? DIGCF_PRESENT : 0));
    if (info.set == INVALID_HANDLE_VALUE) return out;
    SP_DEVINFO_DATA data = {};
    data.cbSize = sizeof data;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(info.set, i, &data); ++i) {
        Device d;
        wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
        // If the id cannot be read the device is still listed, with an empty instanceId.
        if (SetupDiGetDeviceInstanceIdW(info.set, &data, id, MAX_DEVICE_ID_LEN, nullptr)) {
            d.instanceId = Narrow16(id);
        }
        d.hardwareIds = MultiSz(DeviceProperty(info.set, data, SPDRP_HARDWAREID));
        const auto service = DeviceProperty(info.set, data, SPDRP_SERVICE);
        // Reading up to the first null relies on the padding added by DeviceProperty.
        if (!service.empty()) d.service = Narrow16(reinterpret_cast<const wchar_t*>(service.data()));
        ULONG status = 0, problem = 0;
        // The status query fails for a device that is known but not in the running tree, which
        // marks it as absent.
        d.present = CM_Get_DevNode_Status(&status, &problem, data.DevInst, 0) == CR_SUCCESS;
        out.push_back(std::move(d));
    }
    return out;
}

std::optional<std::u16string> WindowsSystem::DriverInfPath(const Device& device) {
    DevInfoSet info;
    SP_DEVINFO_DATA data;
    if (!OpenDevice(device, info, data)) return std::nullopt;
    HKEY key = SetupDiOpenDevRegKey(info.set, &data, DICS_FLAG_GLOBAL, 0, DIREG_DRV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) return std::nullopt;
    wchar_t inf[MAX_PATH + 1] = {};
    // 520 of the array's 522 bytes, so the last character stays zero even if the stored text has
    // no terminator.
    DWORD size = MAX_PATH * sizeof(wchar_t);
    DWORD type = 0;
    const LONG rc = RegQueryValueExW(key, L"InfPath", nullptr, &type,
                                     reinterpret_cast<BYTE*>(inf), &size);
    RegCloseKey(key);
    // The key did open, so the answer is an empty text, not nullopt.
    if (rc != ERROR_SUCCESS || type != REG_SZ) return std::u16string();
    return Narrow16(inf);
}

bool WindowsSystem::RemoveDevice(const Device& device, bool* rebootNeeded) {
    *rebootNeeded = false;
    DevInfoSet info;
    SP_DEVINFO_DATA data;
    if (!OpenDevice(device, info, data)) return false;
    // Goes through the class installer, so that and any co-installers take part in the removal.
    if (!SetupDiCallClassInstaller(DIF_REMOVE, info.set, &data)) return false;
    SP_DEVINSTALL_PARAMS_W params = {};
    params.cbSize = sizeof params;
    // The installer leaves its reboot wish in the device's install flags, so they are read after
    // the removal. If they cannot be read, the removal still counts and no reboot is reported.
    if (SetupDiGetDeviceInstallParamsW(info.set, &data, &params)) {
        *rebootNeeded = (params.Flags & (DI_NEEDREBOOT | DI_NEEDRESTART)) != 0;
    }
    return true;
}

bool WindowsSystem::UpdateDriver(std::u16string_view hardwareId, std::u16string_view infPath,
                                 bool* rebootNeeded) {
    BOOL reboot = FALSE;
    // INSTALLFLAG_FORCE installs the given INF even where the present driver is a better match.
    const BOOL ok = UpdateDriverForPlugAndPlayDevicesW(nullptr, Wide(hardwareId).c_str(),
                                                       Wide(infPath).c_str(), INSTALLFLAG_FORCE,
                                                       &reboot);
    *rebootNeeded = ok && reboot;
    return ok != FALSE;
}

bool WindowsSystem::CopyOemInf(std::u16string_view infPath, std::u16string_view sourceFolder,
                               std::u16string& storeInfName) {
    wchar_t dest[MAX_PATH] = {};
    PWSTR component = nullptr;
    // SPOST_PATH records the source folder as the place to find the package's files, and copy
    // style 0 asks for no special handling.
    if (!SetupCopyOEMInfW(Wide(infPath).c_str(), Wide(sourceFolder).c_str(), SPOST_PATH, 0, dest,
                          MAX_PATH, nullptr, &component)) {
        return false;
    }
    // component points into dest at the bare file name, the form UninstallOemInf takes; the full
    // path is only a fallback.
    storeInfName = Narrow16(component ? component : dest);
    return true;
}

bool WindowsSystem::UninstallOemInf(std::u16string_view storeInfName) {
    // The force flag removes the package even if a device still uses it.
    return SetupUninstallOEMInfW(Wide(storeInfName).c_str(), kForceDelete, nullptr) != FALSE;
}

ServiceStatus WindowsSystem::ProbeService(std::u16string_view name) {
    ScHandle manager, service;
    ServiceStatus status = ServiceStatus::Ok;
    if (!OpenService(name, SERVICE_CHANGE_CONFIG, manager, service, status)) return status;
    // Changes nothing, as each argument means keep; the call is made for its error, which reveals
    // a service already marked for deletion that could still be opened.
    if (!ChangeServiceConfigW(service.handle, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                              SERVICE_NO_CHANGE, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr)) {
        return FromError(GetLastError());
    }
    return ServiceStatus::Ok;
}

ServiceStatus WindowsSystem::StopService(std::u16string_view name) {
    ScHandle manager, service;
    ServiceStatus status = ServiceStatus::Ok;
    if (!OpenService(name, SERVICE_STOP, manager, service, status)) return status;
    SERVICE_STATUS state = {};
    // Success means the stop request was accepted; the service may still be stopping on return.
    if (!ControlService(service.handle, SERVICE_CONTROL_STOP, &state)) {
        return FromError(GetLastError());
    }
    return ServiceStatus::Ok;
}

bool WindowsSystem::DeleteService(std::u16string_view name) {
    ScHandle manager, service;
    ServiceStatus status = ServiceStatus::Ok;
    if (!OpenService(name, DELETE, manager, service, status)) return false;
    // The leading colons select the Windows function; without them the name would find this
    // method. Windows only marks the service, which goes once its handles are closed and it has
    // stopped.
    return ::DeleteService(service.handle) != FALSE;
}

bool WindowsSystem::FileExists(std::u16string_view path) {
    // True for a directory as well as a file.
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

uint64_t WindowsSystem::FileVersion(std::u16string_view path) {
    const auto wpath = Wide(path);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(wpath.c_str(), &handle);
    if (size == 0) return 0;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(wpath.c_str(), 0, size, block.data())) return 0;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // fixed points into block, so block must stay alive until the version is read.
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
        !fixed || length < sizeof(VS_FIXEDFILEINFO)) {
        return 0;
    }
    return (static_cast<uint64_t>(fixed->dwFileVersionMS) << 32) | fixed->dwFileVersionLS;
}

uint32_t WindowsSystem::CopyFileIfNewer(std::u16string_view source, std::u16string_view target) {
    BOOL inUse = FALSE;
    if (!SetupInstallFileExW(nullptr, nullptr, Wide(source).c_str(), nullptr,
                             Wide(target).c_str(), SP_COPY_NEWER_ONLY | SP_COPY_SOURCE_ABSOLUTE,
                             nullptr, nullptr, &inUse)) {
        const DWORD error = GetLastError();
        return inUse ? ERROR_SHARING_VIOLATION : (error ? error : ERROR_GEN_FAILURE);
    }
    // A target in use is reported as a sharing violation even when the call succeeded, since the
    // new file is not yet in place.
    return inUse ? ERROR_SHARING_VIOLATION : ERROR_SUCCESS;
}

void WindowsSystem::ClearReadOnly(std::u16string_view path) {
    // Replaces the whole attribute set, so hidden and system flags go as well.
    SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
}

uint32_t WindowsSystem::RemoveFile(std::u16string_view path) {
    return DeleteFileW(Wide(path).c_str()) ? ERROR_SUCCESS : GetLastError();
}

bool WindowsSystem::DeleteFileAtReboot(std::u16string_view path) {
    // A null destination with the delay flag means delete at the next start. Windows notes the
    // request in the machine registry, so it needs administrator rights.
    return MoveFileExW(Wide(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
}

std::u16string WindowsSystem::SystemFolder() {
    wchar_t folder[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    // 0 means failure, and a value of MAX_PATH or more is the size needed, with no path written;
    // both give an empty text.
    return n > 0 && n < MAX_PATH ? Narrow16(folder) : std::u16string();
}

std::u16string WindowsSystem::WindowsFolder() {
    wchar_t folder[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryW(folder, MAX_PATH);
    return n > 0 && n < MAX_PATH ? Narrow16(folder) : std::u16string();
}

std::optional<OsVersion> WindowsSystem::GetOsVersion() {
    OSVERSIONINFOEXW info = {};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) return std::nullopt;
    return OsVersion{info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion};
}

std::optional<bool> WindowsSystem::IsAdministrator() {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    // Builds the SID of the built-in Administrators group from its two parts, which does not
    // depend on the group's localized name.
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0,
                                  0, 0, 0, 0, 0, &admins)) {
        return std::nullopt;
    }
    // Membership, not presence in the group list: a deny-only entry of an administrator who
    // has not elevated does not count.
    BOOL member = FALSE;
    // A null token checks the calling thread's identity, so an impersonated user is judged rather
    // than the process.
    const BOOL ok = CheckTokenMembership(nullptr, admins, &member);
    // Freed before the result is tested, so both outcomes release it.
    FreeSid(admins);
    if (!ok) return std::nullopt;
    return member != FALSE;
}

}  // namespace xh::installer
