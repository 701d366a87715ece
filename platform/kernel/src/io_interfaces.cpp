// Device interfaces and device registry keys. One simulated thread runs at a time (machine.h): no lock here.
#include <algorithm>
#include <cstring>

#include "xhkernel/registry.h"
#include "io_parts.h"
#include "scheduler.h"

namespace xh::km {

using iodetail::io;

namespace {
// Keeps the registered device interfaces and opens the registry keys that belong to interfaces and
// devices. Registration builds a symbolic link from the device's instance path, the class and an
// optional reference string; that link then identifies the interface, compared without regard to
// case, when it is enabled, listed or opened. The registry path of an interface is worked out from
// its link, so linkFor and interfaceKeyPath must agree on the format. Both kinds of key go through
// openPath, which creates the key before opening it.
std::u16string linkFor(DEVICE_OBJECT* pdo, const GUID& cls, std::u16string_view ref) {
    std::u16string inst = IoManager::instancePath(pdo);
    std::replace(inst.begin(), inst.end(), u'\\', u'#');
    std::u16string link = u"\\??\\" + inst + u"#" + guidToText(cls);
    if (!ref.empty()) link += u"\\" + std::u16string(ref);
    return link;
}

std::u16string interfaceKeyPath(const IoManager::Interface& i) {
    std::u16string name = i.link.substr(4);  // after "\??\"
    size_t slash = name.find(u'\\');
    std::u16string base = slash == std::u16string::npos ? name : name.substr(0, slash);
    std::u16string ref = slash == std::u16string::npos ? u"" : name.substr(slash + 1);
    return u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\" + guidToText(i.interfaceClass) +
           u"\\##?#" + base + u"\\#" + ref + u"\\Device Parameters";
}

NTSTATUS openPath(const std::u16string& path, ACCESS_MASK access, HANDLE* key, bool create) {
    // Points into path without copying it, so path must outlive the open call. The lengths are in
    // bytes and leave out the terminator.
    UNICODE_STRING name{static_cast<USHORT>(path.size() * 2), static_cast<USHORT>(path.size() * 2),
                        const_cast<WCHAR*>(path.data())};
    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
    if (create) Machine::current().registry().createKey(path);
    return ZwOpenKey(key, access, &oa);
}
}  // namespace

// Gives an empty string for a null device or one without a BusContext.
std::u16string IoManager::instancePath(DEVICE_OBJECT* pdo) {
    auto* info = pdo ? static_cast<PhysicalDeviceInfo*>(pdo->BusContext) : nullptr;
    return info ? info->instancePath : std::u16string();
}

// Registering the same device, class and reference again returns the existing link and leaves its
// enabled state alone. A new interface starts disabled and stays out of the default listing until
// IoSetDeviceInterfaceState enables it.
NTSTATUS IoRegisterDeviceInterface(DEVICE_OBJECT* pdo, const GUID* cls, UNICODE_STRING* ref, UNICODE_STRING* link) {
    KernelEntry e;
    if (!pdo || !pdo->BusContext) return STATUS_INVALID_DEVICE_REQUEST;
    std::u16string refText(ref ? view(*ref) : std::u16string_view());
    std::u16string l = linkFor(pdo, *cls, refText);
    auto& list = io().interfaces();
    auto it = std::find_if(list.begin(), list.end(), [&](auto& i) { return equalsNoCase(i.link, l); });
    if (it == list.end()) {
        list.push_back(IoManager::Interface{*cls, pdo, refText, l, false});
        Machine::current().registry().createKey(interfaceKeyPath(list.back()));
    }
    return RtlCreateUnicodeString(link, l);
}

NTSTATUS IoSetDeviceInterfaceState(UNICODE_STRING* link, bool enable) {
    KernelEntry e;
    for (auto& i : io().interfaces()) {
        if (equalsNoCase(i.link, view(*link))) {
            i.enabled = enable;
            return STATUS_SUCCESS;
        }
    }
    return STATUS_OBJECT_NAME_NOT_FOUND;
}

// Returns the links as one block, each ended by a zero, with one more zero after the last. Links
// ab and c give a, b, 0, c, 0, 0: six characters, 12 bytes. With no match the list is a single
// zero and the call still succeeds. The block comes from the pool and the caller must free it.
NTSTATUS IoGetDeviceInterfaces(const GUID* cls, DEVICE_OBJECT* pdo, ULONG flags, WCHAR** list) {
    KernelEntry e;
    std::u16string all;
    for (auto& i : io().interfaces()) {
        if (!(i.interfaceClass == *cls)) continue;
        // A null pdo means interfaces of every device.
        if (pdo && i.physicalDevice != pdo) continue;
        if (!i.enabled && !(flags & DEVICE_INTERFACE_INCLUDE_NONACTIVE)) continue;
        all += i.link;
        all.push_back(0);
    }
    all.push_back(0);
    auto* out = static_cast<WCHAR*>(ExAllocatePoolWithTag(PagedPool, all.size() * 2, poolTag("IoIf")));
    if (!out) return STATUS_INSUFFICIENT_RESOURCES;
    std::memcpy(out, all.data(), all.size() * 2);
    *list = out;
    return STATUS_SUCCESS;
}

NTSTATUS IoOpenDeviceInterfaceRegistryKey(UNICODE_STRING* link, ACCESS_MASK access, HANDLE* key) {
    KernelEntry e;
    const IoManager::Interface* i = io().findInterface(view(*link));
    if (!i) return STATUS_OBJECT_NAME_NOT_FOUND;
    return openPath(interfaceKeyPath(*i), access, key, true);
}

NTSTATUS IoOpenDeviceRegistryKey(DEVICE_OBJECT* device, ULONG keyType, ACCESS_MASK access, HANDLE* key) {
    KernelEntry e;
    // The key belongs to the physical device at the bottom of the stack.
    DEVICE_OBJECT* pdo = device;
    while (pdo->AttachedTo) pdo = pdo->AttachedTo;
    auto* info = static_cast<PhysicalDeviceInfo*>(pdo->BusContext);
    if (!info) return STATUS_INVALID_DEVICE_REQUEST;
    if (keyType == PLUGPLAY_REGKEY_DEVICE)
        return openPath(u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\" + info->instancePath +
                            u"\\Device Parameters",
                        access, key, true);
    if (keyType == PLUGPLAY_REGKEY_DRIVER)
        return openPath(u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\" + info->driverKeyName,
                        access, key, true);
    return STATUS_INVALID_PARAMETER;
}

// The result points into interfaces_ and is not a copy, so it must not be kept once its entry can
// be dropped.
const IoManager::Interface* IoManager::findInterface(std::u16string_view link) const {
    for (auto& i : interfaces_)
        if (equalsNoCase(i.link, link)) return &i;
    return nullptr;
}

// Forgets the device's interfaces altogether, so their links are no longer found; the registry
// keys are not touched here.
void IoManager::dropInterfaces(DEVICE_OBJECT* pdo) {
    std::erase_if(interfaces_, [&](const Interface& i) { return i.physicalDevice == pdo; });
}

// Keeps the entries, so the links still resolve and can be enabled again.
void IoManager::disableInterfaces(DEVICE_OBJECT* pdo) {
    for (Interface& i : interfaces_)
        if (i.physicalDevice == pdo) i.enabled = false;
}

}  // namespace xh::km
