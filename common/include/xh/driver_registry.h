// Where the driver's install folder is recorded: the per-machine key, its "Path" value (the
// folder, with its trailing backslash) and the control panel program that lives there. The
// applet and the mixer both start the control panel from it.
#pragma once

namespace xh::driver_registry {

// Under HKEY_LOCAL_MACHINE, as a 32-bit program sees it.
inline constexpr char16_t kMachineKey[] = u"SOFTWARE\\Teskar\\Teskar Kestrafin USB Driver";
// Its subkey with the About texts of the control panel.
inline constexpr char16_t kMachineEnvKey[] = u"SOFTWARE\\Teskar\\Teskar Kestrafin USB Driver\\env";
// The same key as a 64-bit program reaches the 32-bit view.
inline constexpr char16_t kMachineKeyWow64[] =
    u"SOFTWARE\\Wow6432Node\\Teskar\\Teskar Kestrafin USB Driver";
inline constexpr char16_t kPathValue[] = u"Path";
// The file name alone; each caller joins it to the folder its own way.
inline constexpr char16_t kControlPanelProgram[] = u"zkusb_cp.exe";

}  // namespace xh::driver_registry
