#include "zqpn3guibackend.h"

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

// On Windows parents are real windows: nothing to bind.
void ZQpn3BindHostWindow(void* inParent, QPNGUI::CFrame* inFrame) {
#if defined(_WIN32)
    (void)inParent;
    (void)inFrame;
#else
    ZQpn3BindHeadlessHostWindow(inParent, inFrame);
#endif
}

void ZQpn3UnbindHostWindow(void* inParent, QPNGUI::CFrame* inFrame) {
#if defined(_WIN32)
    (void)inParent;
    (void)inFrame;
#else
    ZQpn3UnbindHeadlessHostWindow(inParent, inFrame);
#endif
}
