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

// Keyed by the window's address. Canvases write their picture here when they are destroyed and
// read it when they are created, which is how drawing outlives a single canvas.
std::map<void*, ZQpn3Picture>& Pictures() {
    static std::map<void*, ZQpn3Picture> pictures;
    return pictures;
}

// A cast from void* adjusts nothing, so the pointer must have been an IPlatformFrame* when it
// became void*.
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
            // The cast cuts toward zero: 12.7 becomes 12 and -0.5 becomes 0. Without a frame, or
            // when it has no position to give, the point is a default one.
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
        // The kit packs buttons and modifiers into one word, and each getter picks out its own
        // bits: 0x14 gives the middle button here and shift in GetModifiers.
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
    // The cursor operations above do nothing here, so the cursor has no position apart from the
    // mouse's.
    void GetCursorPosition(ZPoint& outPoint) override { GetMousePosition(outPoint); }
    // The flag is only what the caller last set, not worked out from the position. It lives in
    // this object, so an event made for one call starts at false again.
    void SetMouseInside(bool inInside) override { mInside = inInside; }
    bool IsMouseInside() override { return mInside; }

private:
    uint32_t KitButtons() const {
        QPNGUI::CButtonState buttons;
        // Zero stands for no frame or no answer, which both getters turn into nothing pressed.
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
        : ZHeadlessCanvasImp(inWidth, inHeight), mWindow(inWindow) {
        // The window keeps what was drawn before, as a real one does: editors draw only
        // what changed.
        auto it = Pictures().find(inWindow);
        if (it == Pictures().end()) return;
        auto& pixels = const_cast<ZHeadlessPixels&>(GetPixels());
        // Copied only when both dimensions agree, because the byte count must fit the surface: a
        // stored 400 x 300 picture is not put into a 500 x 300 canvas, which keeps what its base
        // class made.
        if (it->second.width == pixels.width && it->second.height == pixels.height) pixels.rgba = it->second.rgba;
    }
    // The picture is published only here, so ZQpn3GetLastPicture answers with the previous one
    // while a canvas is still alive. The base's pixels are still valid, as the base is destroyed
    // after this body. The first canvas on a window creates the entry.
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
        // Without a window or a size the caller still gets a canvas, of 0 x 0, and never null.
        if (!inWindow || !FrameOf(inWindow)->getSize(size)) return new HeadlessOnscreenImp(inWindow, 0, 0);
        return new HeadlessOnscreenImp(inWindow, static_cast<int32_t>(size.getWidth()),
                                       static_cast<int32_t>(size.getHeight()));
    }
    ZBitmapImp* CreateBitmapImp(void* inInstance, const char* inName) override {
#if defined(_WIN32)
        // Windows modules carry their images as "PNG" resources.
        return new ZHeadlessBitmapImp(inName, ZQpn3PngResource(inInstance, inName));
#else
        (void)inInstance;
        return new ZHeadlessBitmapImp(inName);
#endif
    }
    ZMatrixMenuImp* CreateMatrixMenuImp(void*) override { return new ZHeadlessMatrixMenuImp(); }
    ZTextEditImp* CreateTextEditImp(void*) override { return new ZHeadlessTextEditImp(); }
    ZTooltipWindow* CreateTooltipWindow(void*) override {
        // Each tooltip gets a record of its own, so two windows do not write into the same one.
        return new ZHeadlessTooltipWindow(std::make_shared<ZHeadlessTooltipWindow::Record>());
    }
};

}  // namespace

ZQpn3GuiBackend* ZQpn3HeadlessGuiBackend() {
    static HeadlessBackend backend;
    return &backend;
}

// Hands out a copy, which later drawing does not change; outPicture is left as it was when the
// answer is false.
bool ZQpn3GetLastPicture(void* inWindow, ZQpn3Picture& outPicture) {
    auto it = Pictures().find(inWindow);
    if (it == Pictures().end()) return false;
    outPicture = it->second;
    return true;
}

// --- the host's headless window ----------------------------------------------------------

#include <cstring>

#include "qpngui/lib/cframe.h"
#include "qpngui/lib/platform/headless/headlessdrawcontext.h"
#include "qpngui/lib/platform/headless/headlessplatform.h"
#include "zqpn3hostwindow.h"

namespace {

ZQpn3HostWindow* HostWindowOf(void* inParent) {
    auto* window = static_cast<ZQpn3HostWindow*>(inParent);
    if (!window) return nullptr;
    uint32_t magic = 0;
    std::memcpy(&magic, window, sizeof magic);
    // The version is read only after the magic matched, as || stops at the first true operand. A
    // record of another version counts as no host window, since its layout may differ.
    if (magic != ZQpn3HostWindow::kMagic || window->version != ZQpn3HostWindow::kVersion) return nullptr;
    return window;
}

QPNGUI::HeadlessFrame* HeadlessFrameOf(void* inFrame) {
    return static_cast<QPNGUI::HeadlessFrame*>(inFrame);
}

using MouseCall = QPNGUI::CMouseEventResult (QPNGUI::IPlatformFrameCallback::*)(QPNGUI::CPoint&,
                                                                                const QPNGUI::CButtonState&);

// Feeds one mouse call from the host into the kit. The frame's state is set before the callback
// runs, because handlers that ask HeadlessWindowEventImp read it from the frame. On a release held
// is false: with buttons 0x12 the frame reports 0 while the callback still receives 0x12.
int32_t SendMouse(void* inFrame, double x, double y, uint32_t buttons, MouseCall call, bool held) {
    QPNGUI::HeadlessFrame* frame = HeadlessFrameOf(inFrame);
    if (!frame || !frame->getCallback()) return QPNGUI::kMouseEventNotHandled;
    frame->setMouse(QPNGUI::CPoint(x, y), QPNGUI::CButtonState(held ? buttons : 0));
    // A named copy, since the callback takes the point by non-const reference.
    QPNGUI::CPoint where(x, y);
    return (frame->getCallback()->*call)(where, QPNGUI::CButtonState(buttons));
}

int32_t HostMouseDown(void* inFrame, double x, double y, uint32_t buttons) {
    return SendMouse(inFrame, x, y, buttons, &QPNGUI::IPlatformFrameCallback::platformOnMouseDown, true);
}

int32_t HostMouseUp(void* inFrame, double x, double y, uint32_t buttons) {
    return SendMouse(inFrame, x, y, buttons, &QPNGUI::IPlatformFrameCallback::platformOnMouseUp, false);
}

int32_t HostMouseMoved(void* inFrame, double x, double y, uint32_t buttons) {
    return SendMouse(inFrame, x, y, buttons, &QPNGUI::IPlatformFrameCallback::platformOnMouseMoved, true);
}

// Draws first and looks up afterwards: the pixels come from the picture that an onscreen canvas
// stored under this frame's address, not from the draw context passed to the kit.
bool HostPaint(void* inFrame, uint8_t* pixels, uint64_t capacity, int32_t* width, int32_t* height) {
    QPNGUI::HeadlessFrame* frame = HeadlessFrameOf(inFrame);
    if (!frame || !frame->getCallback()) return false;
    QPNGUI::CRect size;
    frame->getSize(size);
    QPNGUI::HeadlessDrawContext context(size);
    frame->getCallback()->platformDrawRect(&context, size);
    ZQpn3Picture picture;
    if (!ZQpn3GetLastPicture(frame, picture)) return false;
    // The size is written before the capacity check, so a host can call with null pixels to learn
    // it, although the answer is then false. A 400 x 300 picture needs 400 * 300 * 4 = 480000
    // bytes.
    if (width) *width = picture.width;
    if (height) *height = picture.height;
    if (!pixels || picture.rgba.size() > capacity) return false;
    std::memcpy(pixels, picture.rgba.data(), picture.rgba.size());
    return true;
}

// The frame is ignored because time belongs to the platform: every frame on it advances together.
// With another platform factory installed nothing happens.
void HostAdvance(void*, uint32_t milliseconds) {
    if (auto* platform = dynamic_cast<QPNGUI::HeadlessPlatform*>(QPNGUI::getPlatformFactory()))
        platform->advance(milliseconds);
}

// Only a headless frame has a host window to bind: a frame on a real window's parent is no record.
bool OnHeadlessFrame(QPNGUI::CFrame* inFrame) {
    return inFrame && dynamic_cast<QPNGUI::HeadlessFrame*>(inFrame->getPlatformFrame()) != nullptr;
}

}  // namespace

void ZQpn3BindHeadlessHostWindow(void* inParent, QPNGUI::CFrame* inFrame) {
    // Checked before the parent is looked at, so a real window's handle is never read as a record.
    if (!OnHeadlessFrame(inFrame)) return;
    ZQpn3HostWindow* window = HostWindowOf(inParent);
    if (!window) return;
    // The host passes this pointer back as the first argument of the entry points, where
    // HeadlessFrameOf casts it.
    window->frame = inFrame->getPlatformFrame()->getPlatformRepresentation();
    window->mouseDown = &HostMouseDown;
    window->mouseUp = &HostMouseUp;
    window->mouseMoved = &HostMouseMoved;
    window->paint = &HostPaint;
    window->advance = &HostAdvance;
}

void ZQpn3UnbindHeadlessHostWindow(void* inParent, QPNGUI::CFrame* inFrame) {
    if (!OnHeadlessFrame(inFrame)) return;
    ZQpn3HostWindow* window = HostWindowOf(inParent);
    if (!window) return;
    // Only the bound frame may clear the record. If frame B was bound to the same window before A
    // closes, A's unbind leaves B's entry points in place. The reset also writes magic and version
    // anew, so the window can be bound again.
    if (window->frame != inFrame->getPlatformFrame()->getPlatformRepresentation()) return;
    *window = ZQpn3HostWindow();
}
