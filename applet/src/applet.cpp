/*
 * Answers Control Panel's applet messages by reading and writing the registry and starting a
 * program, with the replaceable system calls taken from the System passed in. The inquire message
 * fills the item record and then stores the category number that suits the Windows version. A
 * double click reads "Path" from the machine key, builds the program path from it and starts the
 * program, with a warning box on failure. The build in System picks both the machine key and the
 * name of the category value. Functions in System may be empty and are tested before each call.
 */
#include "applet/applet.h"

#include <cstring>

#include "xhplat/errors.h"
#include "xhplat/process.h"
#include "xhplat/registry.h"

namespace xhapplet {

namespace {

using xh::driver_registry::kMachineKey;
using xh::driver_registry::kMachineKeyWow64;
constexpr char16_t kCategoryKeyXp[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\Extended Properties\\"
    u"{305CA226-D286-468e-B848-2B2E8E697B74} 2";
constexpr char16_t kCategoryKey[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\Extended Properties\\"
    u"System.ControlPanel.Category";
constexpr uint32_t kCategoryXp = 4;
constexpr uint32_t kCategory = 2;  // hardware and sound

}  // namespace

std::u16string MachineKeyPath(Build build) { return build == Build::X64 ? kMachineKeyWow64 : kMachineKey; }

std::u16string CategoryValueName(Build build) {
    return build == Build::X64 ? u"%SystemRoot%\\System32\\zkusb_applet64.cpl"
                               : u"%SystemRoot%\\System32\\zkusb_applet32.cpl";
}

std::optional<Category> CategoryFor(uint32_t major, uint32_t minor) {
    if (major < 5 || (major == 5 && minor == 0)) return std::nullopt;
    if (major == 5) return Category{kCategoryKeyXp, kCategoryXp};
    return Category{kCategoryKey, kCategory};
}

// Counts 16-bit characters up to the first null, so an odd last byte is dropped and a missing
// terminator is tolerated in a shorter value. For C:\F with its terminator, 10 bytes give 5
// characters and a length of 4.
std::u16string ProgramPath(const char16_t* buffer, uint32_t bytes) {
    const uint32_t chars = std::min<uint32_t>(bytes / 2, kPathChars);
    uint32_t length = 0;
    while (length < chars && buffer[length] != 0) ++length;
    // A value that fills the whole buffer has no terminator inside it; an empty one names no
    // folder (the program would be looked for at the root of the current drive).
    if (length == 0 || length >= kPathChars) return {};
    const std::u16string program =
        xh::driver_registry::ControlPanelProgramIn(std::u16string_view(buffer, length));
    // 260 characters is the longest path that passes, which leaves room for a terminator in 261.
    if (program.size() >= kPathChars) return {};  // would be cut
    return program;
}

int LaunchControlPanel(const System& system) {
    xhplat::RegKey key;
    if (xhplat::RegKey::Open(xhplat::RegRoot::LocalMachine, MachineKeyPath(system.build), key) != ERROR_SUCCESS)
        return 0;
    // Set when this call switched reflection off, so a key where it was already off is not
    // switched on afterwards.
    bool restoreReflection = false;
    if (system.build == Build::X64 && system.queryReflection) {
        bool disabled = true;
        if (system.queryReflection(key.NativeHandle(), &disabled) && !disabled && system.disableReflection) {
            system.disableReflection(key.NativeHandle());
            restoreReflection = true;
        }
    }
    char16_t buffer[kPathChars] = {};
    uint32_t type = 0;
    uint32_t size = sizeof buffer;
    const uint32_t rc = key.QueryValue(kPathValue, &type, buffer, &size);
    // Done before the result is checked and before the handle is closed, so a failed read restores
    // reflection too.
    if (restoreReflection && system.enableReflection) system.enableReflection(key.NativeHandle());
    key.Close();
    if (rc != ERROR_SUCCESS || type != xhplat::kRegSz) return 0;
    const std::u16string program = ProgramPath(buffer, std::min<uint32_t>(size, sizeof buffer));
    if (program.empty() || !system.startProgram) return 0;
    return system.startProgram(program) ? 1 : 0;
}

void SetCplCategory(const System& system) {
    if (!system.windowsVersion) return;
    const auto [major, minor] = system.windowsVersion();
    const std::optional<Category> category = CategoryFor(major, minor);
    if (!category) return;
    xhplat::RegKey key;
    // Opened, not created: without the category key nothing is written.
    if (xhplat::RegKey::Open(xhplat::RegRoot::LocalMachine, category->key, key, xhplat::RegAccess::ReadWrite) !=
        ERROR_SUCCESS)
        return;
    const std::u16string name = CategoryValueName(system.build);
    uint32_t type = 0, value = 0, size = sizeof value;
    const uint32_t rc = key.QueryValue(name, &type, &value, &size);
    bool write = false;
    if (rc == ERROR_MORE_DATA) {
        write = false;  // a longer value is someone else's: leave it
    } else if (rc != ERROR_SUCCESS) {
        write = true;
    } else {
        // The size counts too: a two-byte number 4 read into the zeroed variable would compare
        // equal to 4.
        write = type != xhplat::kRegDword || size != sizeof value || value != category->number;
    }
    if (write) key.WriteDword(name, category->number);
}

int32_t AppletMessage(const System& system, uint32_t message, intptr_t, intptr_t param2) {
    switch (message) {
    case kCplInit:
    case kCplGetCount:
        return 1;
    case kCplInquire: {
        // A null record is skipped, yet the category is still filed.
        if (auto* info = reinterpret_cast<CplInfo*>(param2)) {
            info->idIcon = kIconId;
            info->idName = kNameId;
            info->idInfo = kInfoId;
            info->lData = 0;
        }
        SetCplCategory(system);
        return 0;
    }
    case kCplDoubleClick:
        if (LaunchControlPanel(system) == 0)
            xhplat::ShowMessageBox(nullptr, kLaunchFailed, kItemName, xhplat::kMbOk | xhplat::kMbIconWarning);
        return 0;
    default:
        return 0;
    }
}

}  // namespace xhapplet
