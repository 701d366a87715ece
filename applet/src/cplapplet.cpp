// The applet module's one export, called by Control Panel.
#include <windows.h>

#include "applet/applet.h"

extern "C" LONG APIENTRY CPlApplet(HWND, UINT message, LPARAM param1, LPARAM param2) {
    static const xhapplet::System system = xhapplet::System::Native();
    return xhapplet::AppletMessage(system, message, param1, param2);
}
