// The headless back end: the native window is the kit's platform frame (IPlatformFrame*).
#include <map>
#include <memory>

#include "gui/zevent.h"
#include "gui/zheadlessbitmapimp.h"
#include "gui/zheadlesscanvasimp.h"
#include "gui/zheadlessmatrixmenuimp.h"
#include "gui/zheadlesstexteditimp.h"
#include "gui/zheadlesstooltipwindow.h"
#include "qpngui/lib/platform/iplatformfactory.h"
#include "qpngui/lib/platform/iplatformframe.h"
#include "zqpn3guibackend.h"

namespace {

std::map<void*, ZQpn3Picture>& Pictures() {
    static std::map<void*, ZQpn3Picture> pictures;
    return pictures;
}

QPNGUI::IPlatformFrame* FrameOf(void* inWindow) {
    return static_cast<QPNGUI::IPlatformFrame*>(inWindow);
}

// Mouse and buttons as the platform frame reports them; the modifiers come with the buttons.
class HeadlessWindowEventImp : public ZEventImp {
public:
    explicit HeadlessWindowEventImp(void* inWindow) : mFrame(FrameOf(inWindow)) {}

    void GetMousePosition(ZPoint& outPoint) override {
        QPNGUI::CPoint where;
        if (mFrame && mFrame->getCurrentMousePosition(where)) {
            outPoint.x = static_cast<int32_t>(where.x);
            outPoint.y = static_cast<int32_t>(where.y);
        } else {
            outPoint = ZPoint();
        }
    }
    int32_t GetMouseButtons() override {
        const uint32_t kit = KitButtons();
        int32_t buttons = 0;
        if (kit & QPNGUI::CButtonState::kLButton) buttons |= kZButtonLeft;
        if (kit & 0x4) buttons |= kZButtonMiddle;
        if (kit & 0x8) buttons |= kZButtonRight;
        return buttons;
    }
    int32_t GetModifiers() override {
        const uint32_t kit = KitButtons();
        int32_t modifiers = 0;
        if (kit & 0x10) modifiers |= kZModifierShift;
        if (kit & 0x20) modifiers |= kZModifierControl;
        if (kit & 0x40) modifiers |= kZModifierAlt;
        if (kit & 0x80) modifiers |= kZModifierCommand;
        return modifiers;
    }
    uint32_t GetTime() override { return QPNGUI::getPlatformTicks(); }
    uint32_t GetDoubleClickTime() override { return 500; }
    void SetDefaultCursor() override {}
    void SetCursor(int32_t) override {}
    void ShowCursor() override {}
    void HideCursor() override {}
    void SetMousePosition(const ZPoint&) override {}
    void GetCursorPosition(ZPoint& outPoint) override { GetMousePosition(outPoint); }
    void SetMouseInside(bool inInside) override { mInside = inInside; }
    bool IsMouseInside() override { return mInside; }

private:
    uint32_t KitButtons() const {
        QPNGUI::CButtonState buttons;
        if (!mFrame || !mFrame->getCurrentMouseButtons(buttons)) return 0;
        return buttons.getButtonState();
    }

    QPNGUI::IPlatformFrame* mFrame;
    bool mInside = false;
};

// A memory surface of the window's size; its picture stays with the window when it goes.
class HeadlessOnscreenImp : public ZHeadlessCanvasImp {
public:
    HeadlessOnscreenImp(void* inWindow, int32_t inWidth, int32_t inHeight)
        : ZHeadlessCanvasImp(inWidth, inHeight), mWindow(inWindow) {}
    ~HeadlessOnscreenImp() override {
        ZQpn3Picture& picture = Pictures()[mWindow];
        const ZHeadlessPixels& pixels = GetPixels();
        picture.width = pixels.width;
        picture.height = pixels.height;
        picture.rgba = pixels.rgba;
    }

private:
    void* mWindow;
};

class HeadlessBackend : public ZQpn3GuiBackend {
public:
    ZEventImp* CreateEventImp(void* inWindow) override { return new HeadlessWindowEventImp(inWindow); }
    ZCanvasImp* CreateOnscreenCanvasImp(void* inWindow) override {
        QPNGUI::CRect size;
        if (!inWindow || !FrameOf(inWindow)->getSize(size)) return new HeadlessOnscreenImp(inWindow, 0, 0);
        return new HeadlessOnscreenImp(inWindow, static_cast<int32_t>(size.getWidth()),
                                       static_cast<int32_t>(size.getHeight()));
    }
    ZBitmapImp* CreateBitmapImp(void*, const char* inName) override { return new ZHeadlessBitmapImp(inName); }
    ZMatrixMenuImp* CreateMatrixMenuImp(void*) override { return new ZHeadlessMatrixMenuImp(); }
    ZTextEditImp* CreateTextEditImp(void*) override { return new ZHeadlessTextEditImp(); }
    ZTooltipWindow* CreateTooltipWindow(void*) override {
        return new ZHeadlessTooltipWindow(std::make_shared<ZHeadlessTooltipWindow::Record>());
    }
};

HeadlessBackend gBuildBackend;
ZQpn3GuiBackend* gBackend = nullptr;

}  // namespace

ZQpn3GuiBackend* ZQpn3GetGuiBackend() {
    return gBackend ? gBackend : &gBuildBackend;
}

void ZQpn3SetGuiBackend(ZQpn3GuiBackend* inBackend) {
    gBackend = inBackend;
}

bool ZQpn3GetLastPicture(void* inWindow, ZQpn3Picture& outPicture) {
    auto it = Pictures().find(inWindow);
    if (it == Pictures().end()) return false;
    outPicture = it->second;
    return true;
}
