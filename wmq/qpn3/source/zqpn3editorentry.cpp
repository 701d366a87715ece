// Linked as an object into plug-in modules with editors: the controllers of the module
// offer editor views from load on. Without a window system the module's kit runs on the
// headless platform, whose frames bind to the host's headless windows.
#include "zqpn3editorviewfactory.h"

#if !defined(_WIN32)
#include "qpngui/lib/platform/headless/headlessplatform.h"
#endif

namespace {

const bool gInstalled = (ZQpn3InstallEditorViews(), true);

#if !defined(_WIN32)
QPNGUI::HeadlessPlatform gPlatform;
#endif

}  // namespace
