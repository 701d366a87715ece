// The DLL's exports: each takes the running installation's handle and returns 0 to go on or
// 1603 to stop it.
#include "installer/custom_actions.h"
#include "win32_backends.h"

using xh::installer::CustomActions;
using xh::installer::MsiInstallation;
using xh::installer::WindowsSystem;

namespace {

// Runs one custom action on back ends built for this call alone, so nothing in these objects
// carries over from one action to the next. The action is a pointer to a CustomActions member, and
// its result goes back to the installer unchanged.
template <typename Action>
UINT Run(MSIHANDLE handle, Action action) {
    MsiInstallation installation(handle);
    WindowsSystem system;
    CustomActions actions(installation, system);
    try {
        return (actions.*action)();
    } catch (...) {
        return xh::installer::kInstallFailure;  // nothing crosses the module boundary
    }
}

}  // namespace

extern "C" {

// Does no setup, so loading the DLL has no side effects.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

// The DLL test looks these exports up by exact name, so a rename must be made there too.
UINT __stdcall IsAdmin(MSIHANDLE h) { return Run(h, &CustomActions::IsAdmin); }
UINT __stdcall IsDevicePresent(MSIHANDLE h) {
    return Run(h, &CustomActions::IsDevicePresent);
}
UINT __stdcall PreventDowngrade(MSIHANDLE h) {
    return Run(h, &CustomActions::PreventDowngrade);
}
UINT __stdcall InstallKernelDriver(MSIHANDLE h) {
    return Run(h, &CustomActions::InstallKernelDriver);
}
UINT __stdcall UpdateKernelDriver(MSIHANDLE h) {
    return Run(h, &CustomActions::UpdateKernelDriver);
}
UINT __stdcall Uninstall(MSIHANDLE h) {
    return Run(h, &CustomActions::Uninstall);
}
UINT __stdcall ReplaceDriverToInbox(MSIHANDLE h) {
    return Run(h, &CustomActions::ReplaceDriverToInbox);
}
UINT __stdcall CleanupInstall(MSIHANDLE h) {
    return Run(h, &CustomActions::CleanupInstall);
}

}  // extern "C"
