// The Control Panel item of the driver: answers Control Panel's applet messages, files the
// item under its category and starts the control panel program from the install folder.
// Control Panel calls everything here on its GUI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "xh/driver_registry.h"

namespace xhapplet {

inline constexpr int32_t kIconId = 102;
inline constexpr int32_t kNameId = 101;
inline constexpr int32_t kInfoId = 102;

inline constexpr char16_t kItemName[] = u"Teskar Kestrafin USB Driver";
inline constexpr char16_t kLaunchFailed[] = u"Control Panel could not be launched.";
using xh::driver_registry::kPathValue;
// "Path" is read into this many 16-bit characters, terminator included (MAX_PATH + 1).
inline constexpr uint32_t kPathChars = 261;

// Control Panel's applet messages.
inline constexpr uint32_t kCplInit = 1;
inline constexpr uint32_t kCplGetCount = 2;
inline constexpr uint32_t kCplInquire = 3;
inline constexpr uint32_t kCplDoubleClick = 5;

// The item record of the inquire message, laid out as Control Panel's CPLINFO.
struct CplInfo {
    int32_t idIcon;
    int32_t idName;
    int32_t idInfo;
    intptr_t lData;
};
static_assert(sizeof(void*) != 8 || (sizeof(CplInfo) == 24 && offsetof(CplInfo, lData) == 16));
static_assert(sizeof(void*) != 4 || (sizeof(CplInfo) == 16 && offsetof(CplInfo, lData) == 12));

enum class Build { X64, X86 };

// What the applet needs of the system; tests replace any of it.
struct System {
    Build build = sizeof(void*) == 8 ? Build::X64 : Build::X86;
    // Registry reflection of an open key (native handle). `query` returns true when it could
    // ask and stores whether reflection is disabled; empty functions: not offered.
    std::function<bool(void* key, bool* disabled)> queryReflection;
    std::function<void(void* key)> disableReflection;
    std::function<void(void* key)> enableReflection;
    // Starts `program` with an empty command line; true when the process was created.
    std::function<bool(const std::u16string& program)> startProgram;
    // Major and minor version of Windows.
    std::function<std::pair<uint32_t, uint32_t>()> windowsVersion;

    static System Native();
};

// The per-machine driver key as each build opens it (the 32-bit view's key).
std::u16string MachineKeyPath(Build build);
// The applet's value under the category key, named after its file.
std::u16string CategoryValueName(Build build);

struct Category {
    std::u16string key;  // under HKEY_LOCAL_MACHINE
    uint32_t number;
};
// Nothing before Windows XP.
std::optional<Category> CategoryFor(uint32_t major, uint32_t minor);

// The program that "Path" names: the control panel program in that folder, whether or not the
// folder ends in its separator. Empty when the data (`bytes` read of a 261-character buffer) is
// empty, fills the buffer without a terminator or when the program path would not fit in it.
std::u16string ProgramPath(const char16_t* buffer, uint32_t bytes);

// Non-zero when the program was started.
int LaunchControlPanel(const System& system);
void SetCplCategory(const System& system);

// The applet entry: Control Panel's message and its two parameters.
int32_t AppletMessage(const System& system, uint32_t message, intptr_t param1, intptr_t param2);

}  // namespace xhapplet
