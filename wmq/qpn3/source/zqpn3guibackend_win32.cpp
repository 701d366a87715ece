// The Windows back end: GDI+ drawing and bitmaps, Win32 events, menus, fields and tooltips.
// The native window is the HWND of the kit's platform frame.
#include <windows.h>

#include "gui/zwingdieventimp.h"
#include "gui/zwingdiplus.h"
#include "gui/zwingdiplusbitmapimp.h"
#include "gui/zwingdiplusonscreencanvasimp.h"
#include "gui/zwinmatrixmenuimp.h"
#include "gui/zwintexteditimp.h"
#include "gui/zwintooltipwindow.h"
#include "zqpn3guibackend.h"

namespace {

HWND WindowOf(void* inWindow) {
    return static_cast<HWND>(inWindow);
}

// One instance serves all editor views, so the tokens of their drawing library starts collect in
// one list.
class Win32Backend : public ZQpn3GuiBackend {
public:
    void Start() override {
        ULONG_PTR token = 0;
        // A failed start leaves no token.
        if (StartGdiplus(token)) mTokens.push_back(token);
    }
    void Stop() override {
        if (mTokens.empty()) return;
        // Tokens are not tied to views. With two views open, the first to close gives back the
        // newest token, and the other start stays in force until the second closes. A Stop that
        // finds no token does nothing.
        ShutdownGdiplus(mTokens.back());
        mTokens.pop_back();
    }
    ZEventImp* CreateEventImp(void* inWindow) override { return new ZWinGDIEventImp(WindowOf(inWindow)); }
    ZCanvasImp* CreateOnscreenCanvasImp(void* inWindow) override {
        return new ZWinGDIPlusOnscreenCanvasImp(WindowOf(inWindow));
    }
    ZBitmapImp* CreateBitmapImp(void* inInstance, const char* inName) override {
        // inInstance must hold an HINSTANCE, as it is cast without a check.
        return new ZWinGDIPlusBitmapImp(static_cast<HINSTANCE>(inInstance), inName);
    }
    ZMatrixMenuImp* CreateMatrixMenuImp(void* inWindow) override { return new ZWinMatrixMenuImp(WindowOf(inWindow)); }
    ZTextEditImp* CreateTextEditImp(void* inWindow) override {
        return new ZWinTextEditImpWithHandleEvent(WindowOf(inWindow));
    }
    ZTooltipWindow* CreateTooltipWindow(void* inWindow) override { return ZWinTooltipWindow::Create(inWindow); }

private:
    std::vector<ULONG_PTR> mTokens;
};

}  // namespace

std::span<const uint8_t> ZQpn3PngResource(void* inInstance, const char* inName) {
    std::wstring name;
    // A null name, a failed conversion and an empty result all answer with an empty span, before
    // any resource is looked up.
    if (!inName || !ZWinWideFromUtf8(inName, name, true) || name.empty()) return {};
    return ZWinPngResource(static_cast<HINSTANCE>(inInstance), name);
}

ZQpn3GuiBackend* ZQpn3Win32GuiBackend() {
    static Win32Backend backend;
    return &backend;
}
