/*
 * Chooses the back end that editors draw and read events with: an installed one wins, else the
 * build's own. On Windows, entering a host window swaps in the headless platform and back end, and
 * the last leave puts the former back end back.
 */
#include "zqpn3guibackend.h"

#include <memory>

#include "qpngui/lib/platform/headless/headlessplatform.h"
#include "zqpn3hostwindow.h"

void ZQpn3BindHeadlessHostWindow(void* inParent, QPNGUI::CFrame* inFrame);
void ZQpn3UnbindHeadlessHostWindow(void* inParent, QPNGUI::CFrame* inFrame);

namespace {

ZQpn3GuiBackend* gBackend = nullptr;

}  // namespace

ZQpn3GuiBackend* ZQpn3GetGuiBackend() {
    if (gBackend) return gBackend;
#if defined(_WIN32)
    return ZQpn3Win32GuiBackend();
#else
    return ZQpn3HeadlessGuiBackend();
#endif
}

void ZQpn3SetGuiBackend(ZQpn3GuiBackend* inBackend) {
    gBackend = inBackend;
}

void ZQpn3BindHostWindow(void* inParent, QPNGUI::CFrame* inFrame) {
    ZQpn3BindHeadlessHostWindow(inParent, inFrame);
}

void ZQpn3UnbindHostWindow(void* inParent, QPNGUI::CFrame* inFrame) {
    ZQpn3UnbindHeadlessHostWindow(inParent, inFrame);
}

#if defined(_WIN32)
namespace {

struct HostWindowUse {
    int count = 0;
    std::unique_ptr<QPNGUI::HeadlessPlatform> platform;
    ZQpn3GuiBackend* previousBackend = nullptr;
};

HostWindowUse& Use() {
    static HostWindowUse use;
    return use;
}

}  // namespace

void ZQpn3EnterHostWindow() {
    HostWindowUse& use = Use();
    // Only the outermost enter installs anything, so previousBackend never records the headless
    // one set by this function.
    if (use.count++ > 0) return;
    // The platform installs itself until it goes; the back end is set alike.
    use.platform = std::make_unique<QPNGUI::HeadlessPlatform>();
    use.previousBackend = gBackend;
    gBackend = ZQpn3HeadlessGuiBackend();
}

void ZQpn3LeaveHostWindow() {
    HostWindowUse& use = Use();
    // A leave without an enter changes nothing. After two enters the first leave takes the count
    // from 2 to 1 and keeps the platform; the second restores.
    if (use.count == 0 || --use.count > 0) return;
    gBackend = use.previousBackend;
    use.platform.reset();
}
#else
void ZQpn3EnterHostWindow() {}
void ZQpn3LeaveHostWindow() {}
#endif
