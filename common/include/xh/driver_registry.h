// Where the driver's install folder is recorded: the per-machine key, its "Path" value (the
// folder) and the control panel program that lives there. The applet, the mixer and the
// low-latency driver all start the control panel through ControlPanelProgramIn.
#pragma once

#include <string>
#include <string_view>

namespace xh::driver_registry {

// Under HKEY_LOCAL_MACHINE, as a 32-bit program sees it.
inline constexpr char16_t kMachineKey[] = u"SOFTWARE\\Teskar\\Teskar Kestrafin USB Driver";
// Its subkey with the About texts of the control panel.
inline constexpr char16_t kMachineEnvKey[] = u"SOFTWARE\\Teskar\\Teskar Kestrafin USB Driver\\env";
// The same key as a 64-bit program reaches the 32-bit view.
inline constexpr char16_t kMachineKeyWow64[] =
    u"SOFTWARE\\Wow6432Node\\Teskar\\Teskar Kestrafin USB Driver";
inline constexpr char16_t kPathValue[] = u"Path";
// The file name alone; ControlPanelProgramIn joins it to a folder.
inline constexpr char16_t kControlPanelProgram[] = u"zkusb_cp.exe";

// The control panel program in `folder`, which may or may not end in its separator:
// "C:\A B\C" and "C:\A B\C\" both give "C:\A B\C\zkusb_cp.exe". Installations have written
// "Path" both ways. A folder without a trailing separator is joined with the separator it uses
// itself (a backslash when it has none), so the same text gives the same program on every
// platform. Empty for an empty folder, which names none.
inline std::u16string ControlPanelProgramIn(std::u16string_view folder) {
    if (folder.empty()) return {};
    std::u16string program(folder);
    const char16_t last = folder.back();
    if (last != u'\\' && last != u'/') {
        const size_t separator = folder.find_last_of(u"\\/");
        program += separator == std::u16string_view::npos ? u'\\' : folder[separator];
    }
    return program + kControlPanelProgram;
}

}  // namespace xh::driver_registry
