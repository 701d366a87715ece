// zkusb_cp: the driver's control panel program.
#include <windows.h>

#include "app.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    xhcp::win32::Czua_cp_mfc3App app(instance);
    app.InitInstance();
    return 0;
}
