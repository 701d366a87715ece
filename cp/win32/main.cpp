// zkusb_cp: the driver's control panel program. It takes no arguments; --help and a wrong
// argument are answered on the standard streams the starter attached (none: nothing shows,
// the exit code still tells) before anything else starts.
#include <windows.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "app.h"
#include "xh/tool_args.h"
#include "xhplat/text.h"

namespace {

const xh::tool::Reporter kReport{"zkusb_cp",
                                 "usage: zkusb_cp\n"
                                 "  Opens the control panel of the USB driver; it takes no arguments.\n"};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // The C runtime's own split of the command line (an empty one gives no arguments).
    std::vector<std::string> text;
    for (int i = 0; i < __argc && __wargv; ++i)
        text.push_back(xhplat::Utf16ToUtf8(reinterpret_cast<const char16_t*>(__wargv[i])));
    std::vector<const char*> args;
    for (const std::string& a : text) args.push_back(a.c_str());
    if (const auto code = kReport.takeNoArguments(int(args.size()), args.data())) return *code;

    xhcp::win32::Czua_cp_mfc3App app(instance);
    app.InitInstance();
    return 0;
}
