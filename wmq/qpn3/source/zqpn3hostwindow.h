// The parent "window" that a host hands to an editor view's attached() on systems without a
// window system, and on any system under the type kZQpn3PlatformTypeHostWindow. The module's kit frame binds to it when it opens on it and unbinds when it
// closes: it fills in the entry points through which the host moves and presses the mouse,
// paints the frame into pixels and lets the module's UI time pass. Keys, the wheel and the
// content scale go through the view's own interfaces.
//
// A plain record of fixed-width fields and C function pointers, shared between a host and
// the modules it loads (64-bit builds). Host UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct ZQpn3HostWindow {
    static constexpr uint32_t kMagic = 0x4E574858;  // "XHWN"
    static constexpr uint32_t kVersion = 1;

    uint32_t magic = kMagic;
    uint32_t version = kVersion;
    // Set by the module while a frame is open on this window; all null otherwise.
    void* frame = nullptr;
    // Window pixels; kit button bits (0x2 left, 0x4 middle, 0x8 right, 0x10 shift...).
    // The result is the kit's mouse result.
    int32_t (*mouseDown)(void* frame, double x, double y, uint32_t buttons) = nullptr;
    int32_t (*mouseUp)(void* frame, double x, double y, uint32_t buttons) = nullptr;
    int32_t (*mouseMoved)(void* frame, double x, double y, uint32_t buttons) = nullptr;
    // Paints the frame and copies its picture (RGBA rows, top first) into pixels when it
    // fits in capacity bytes; writes the size. False when nothing was drawn or it does not fit.
    bool (*paint)(void* frame, uint8_t* pixels, uint64_t capacity, int32_t* width, int32_t* height) = nullptr;
    // Lets milliseconds of the module's UI time pass: its timers fire on the way.
    void (*advance)(void* frame, uint32_t milliseconds) = nullptr;
};

static_assert(sizeof(void*) != 8 || (sizeof(ZQpn3HostWindow) == 56 && offsetof(ZQpn3HostWindow, frame) == 8 &&
                                     offsetof(ZQpn3HostWindow, advance) == 48));

// The platform type of such a window on every system; where "HWND" names no real window,
// an "HWND" parent is such a window too.
inline constexpr char kZQpn3PlatformTypeHostWindow[] = "XHHostWindow";

// The module's side: binds an opened kit frame to the parent when the frame is a headless
// one on such a window (a frame on a real window has nothing to bind), and unbinds it.
namespace QPNGUI {
class CFrame;
}
void ZQpn3BindHostWindow(void* inParent, QPNGUI::CFrame* inFrame);
void ZQpn3UnbindHostWindow(void* inParent, QPNGUI::CFrame* inFrame);
// Paired around the life of a frame on such a window: the kit's headless platform and the
// headless back end are in use in between (Windows builds, whose own are the Win32 ones;
// elsewhere they always are). Nested pairs share one platform.
void ZQpn3EnterHostWindow();
void ZQpn3LeaveHostWindow();
