// The native parts of a QPN3 editor, made by one back end: events, the onscreen canvas,
// bitmaps, pop-up menus, text fields and tooltip windows. The window handed to each create
// operation is the native window of the kit frame's platform frame. Windows builds use the
// GDI+ and Win32 back end; other builds a headless one that reads the mouse from the kit's
// platform frame and rasters drawing into memory, keeping the last picture of each window.
//
// UI thread only. The created objects belong to the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "gui/zevent.h"

class ZBitmapImp;
class ZCanvasImp;
class ZMatrixMenuImp;
class ZTextEditImp;
class ZTooltipWindow;

class ZQpn3GuiBackend {
public:
    virtual ~ZQpn3GuiBackend() = default;
    // Start-up and shut-down of the drawing library, paired; one editor view each.
    virtual void Start() {}
    virtual void Stop() {}
    virtual ZEventImp* CreateEventImp(void* inWindow) = 0;
    virtual ZCanvasImp* CreateOnscreenCanvasImp(void* inWindow) = 0;
    virtual ZBitmapImp* CreateBitmapImp(void* inInstance, const char* inName) = 0;
    virtual ZMatrixMenuImp* CreateMatrixMenuImp(void* inWindow) = 0;
    virtual ZTextEditImp* CreateTextEditImp(void* inWindow) = 0;
    virtual ZTooltipWindow* CreateTooltipWindow(void* inWindow) = 0;
};

// The picture a headless onscreen canvas left: straight RGBA rows, top to bottom.
struct ZQpn3Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
};

// The back end in use: the build's, unless one was installed (not owned; null restores the
// build's). Tests on the headless kit platform install the headless back end.
ZQpn3GuiBackend* ZQpn3GetGuiBackend();
void ZQpn3SetGuiBackend(ZQpn3GuiBackend* inBackend);

// The event of one call, over the back end's implementation on a window.
struct ZQpn3ScopedEvent {
    explicit ZQpn3ScopedEvent(void* inWindow)
        : imp(ZQpn3GetGuiBackend()->CreateEventImp(inWindow)), event(imp.get()) {}
    std::unique_ptr<ZEventImp> imp;
    ZEvent event;
};

// The headless back end, on every build; its window is the kit's IPlatformFrame.
ZQpn3GuiBackend* ZQpn3HeadlessGuiBackend();
// The last picture the headless back end drew on a window; false when none.
bool ZQpn3GetLastPicture(void* inWindow, ZQpn3Picture& outPicture);
#if defined(_WIN32)
ZQpn3GuiBackend* ZQpn3Win32GuiBackend();
// The bytes of a module's "PNG" resource of that name (UTF-8); empty when there is none.
std::span<const uint8_t> ZQpn3PngResource(void* inInstance, const char* inName);
#endif
