/*
 * Runs a plug-in's editor view as a host would, with scripted input in place of a user, and turns
 * what it draws into a PNG. The view is created on the first successful pass through `open`,
 * attached either to an in-memory host window or to a hidden native one, and kept through `close`
 * so that it can be opened again. Mouse, wheel and paint calls need an attached view; key, scale
 * and parameter queries need only its existence. Mouse calls share the record of held buttons and
 * the last position, which `close` uses to end a drag before the view is removed.
 */
#include "qpn3host/editorsession.h"

#include <cstring>

#include "interfaces/iplugviewsupport.h"
#include "qpn3host/wavfile.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace qpn3host {

namespace {

#if defined(_WIN32)
constexpr wchar_t kParentClass[] = L"XhQpn3HostEditorParent";

// The class is registered once per process, since a second registration under the same name fails.
// After a failed registration the flag stays false and the next call tries again.
HWND createParentWindow() {
    static bool registered = false;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!registered) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = instance;
        wc.lpszClassName = kParentClass;
        registered = RegisterClassW(&wc) != 0;
    }
    // Hidden: the editor's frame is a child window of it.
    return CreateWindowExW(0, kParentClass, L"qpn3host editor", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 800,
                           600, nullptr, nullptr, instance, nullptr);
}

// The kit's button bits as mouse message flags (command has no key of its own: control).
WPARAM messageKeys(uint32 buttons) {
    WPARAM keys = 0;
    if (buttons & EditorSession::kLeft) keys |= MK_LBUTTON;
    if (buttons & EditorSession::kMiddle) keys |= MK_MBUTTON;
    if (buttons & EditorSession::kRight) keys |= MK_RBUTTON;
    if (buttons & EditorSession::kShift) keys |= MK_SHIFT;
    if (buttons & (EditorSession::kControl | EditorSession::kCommand)) keys |= MK_CONTROL;
    return keys;
}

// Mouse messages carry no Alt: the system's key state does, so Alt is held as a key while
// the message is handled.
class AltKey {
public:
    // Press and release are paired by scope: `SendMessageW` returns only once the child has
    // handled the message, so an object living across that call covers the whole handling.
    explicit AltKey(bool down) : down(down) {
        if (down) send(0);
    }
    ~AltKey() {
        if (down) send(KEYEVENTF_KEYUP);
    }

private:
    static void send(DWORD flags) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = VK_MENU;
        input.ki.dwFlags = flags;
        SendInput(1, &input, sizeof input);
    }
    bool down;
};

// keys: the flags the message carries (the buttons held after it).
int32 sendMouse(void* parent, UINT message, double x, double y, uint32 keys) {
    // The editor's window is looked up for every message as the parent's first child; -1 tells the
    // caller there was none to send to.
    HWND child = GetWindow(static_cast<HWND>(parent), GW_CHILD);
    if (!child) return -1;
    // The kit reads the cursor from the system too (context menus, the wheel).
    POINT p{LONG(x), LONG(y)};
    ClientToScreen(child, &p);
    SetCursorPos(p.x, p.y);
    // The casts keep negative coordinates intact in their 16-bit halves: x = -3 is packed as
    // 0xFFFD. Fractions are dropped, so 10.7 becomes 10.
    const LPARAM where = MAKELPARAM(int16(x), int16(y));
    AltKey alt((keys & EditorSession::kAlt) != 0);
    SendMessageW(child, message, messageKeys(keys), where);
    return 1;
}
#endif

}  // namespace

// Outside Windows the requested window kind is ignored and the in-memory window is always used.
EditorSession::EditorSession(IEditController* controller, HostRunLoop* runLoop, Window window)
    : controller(controller),
      runLoop(runLoop),
      frame(new RecordingPlugFrame),
#if defined(_WIN32)
      onHostWindow(window == Window::headless)
#else
      onHostWindow((void(window), true))
#endif
{
}

EditorSession::~EditorSession() {
    // The order matters: closing needs the view, the view must let go of the frame before the
    // frame is released, and the native parent goes last because the editor's child window lives
    // inside it.
    close();
    if (plugView) {
        plugView->setFrame(nullptr);
        plugView->release();
    }
    frame->release();
#if defined(_WIN32)
    if (nativeWindow) DestroyWindow(static_cast<HWND>(nativeWindow));
#endif
}

// The in-memory parent is a member of this session, so its address is valid only as long as the
// session. The native one is made on first use and then reused; null means it could not be
// created.
void* EditorSession::parentWindow() {
    if (onHostWindow) return &headless;
#if defined(_WIN32)
    if (!nativeWindow) nativeWindow = createParentWindow();
#endif
    return nativeWindow;
}

bool EditorSession::open(std::string& error) {
    if (attached) return true;
    if (!plugView) {
        if (!controller) {
            error = "no controller";
            return false;
        }
        plugView = controller->createView("editor");
        if (!plugView) {
            error = "the plug-in has no editor";
            return false;
        }
        // The frame is set before attaching, so the view can already reach it while it builds its
        // window.
        plugView->setFrame(frame);
    }
    void* parent = parentWindow();
    if (!parent) {
        error = "cannot make a parent window";
        return false;
    }
    const char* type = onHostWindow ? kZQpn3PlatformTypeHostWindow : kPlatformTypeHWND;
    if (plugView->isPlatformTypeSupported(type) != kResultTrue) {
        error = "the editor does not take a window";
        return false;
    }
    plugView->attached(parent, type);
    // The result of `attached` is not consulted. Success is judged by what appeared: a frame
    // registered in the in-memory window, or a child under the native parent.
    if (onHostWindow) attached = headless.frame != nullptr;
#if defined(_WIN32)
    else
        attached = GetWindow(static_cast<HWND>(parent), GW_CHILD) != nullptr;
#endif
    if (!attached) {
        // Undoes a partial attach here, because `close` does nothing while `attached` is false.
        plugView->removed();
        error = "the editor did not open on its window";
    }
    return attached;
}

void EditorSession::close() {
    if (!attached) return;
    // Buttons still held are released where the mouse last was, as a window that goes
    // away ends the drag on it: the next open starts with none held.
    for (const uint32 button : {kLeft, kMiddle, kRight})
        if (held & button) mouseUp(lastX, lastY, button);
    held = 0;
    plugView->removed();
    attached = false;
}

int32 EditorSession::mouseDown(double x, double y, uint32 buttons) {
    const int32 result = mouseEvent(Mouse::down, x, y, held | buttons);
    // Only button bits are remembered, so a press with kLeft | kShift leaves just kLeft held. A
    // press on a closed editor is not recorded at all.
    if (attached) held |= buttons & kMouseButtons;
    return result;
}

int32 EditorSession::mouseUp(double x, double y, uint32 buttons) {
    // Sent before `held` is updated; `mouseEvent` takes the released button out by itself.
    const int32 result = mouseEvent(Mouse::up, x, y, buttons);
    held &= ~(buttons & kMouseButtons);
    return result;
}

int32 EditorSession::mouseMove(double x, double y, uint32 modifiers) {
    // Button bits in `modifiers` are masked out, so a move can report only buttons pressed through
    // `mouseDown`.
    return mouseEvent(Mouse::move, x, y, held | (modifiers & ~kMouseButtons));
}

int32 EditorSession::mouseEvent(Mouse kind, double x, double y, uint32 buttons) {
    if (!attached) return -1;
    lastX = x;
    lastY = y;
    if (onHostWindow) {
        auto* call =
            kind == Mouse::down ? headless.mouseDown : kind == Mouse::up ? headless.mouseUp : headless.mouseMoved;
        // On release this callback gets the released button and modifiers as passed in, not the
        // buttons still down. Without a callback the answer is -1.
        return call ? call(headless.frame, x, y, buttons) : -1;
    }
#if defined(_WIN32)
    // The button of a press or release: the right or middle one when named, else the left.
    const uint32 button = buttons & kRight ? kRight : buttons & kMiddle ? kMiddle : kLeft;
    UINT message = WM_MOUSEMOVE;
    uint32 keys = buttons;
    if (kind == Mouse::down) {
        message = button == kRight ? WM_RBUTTONDOWN : button == kMiddle ? WM_MBUTTONDOWN : WM_LBUTTONDOWN;
    } else if (kind == Mouse::up) {
        message = button == kRight ? WM_RBUTTONUP : button == kMiddle ? WM_MBUTTONUP : WM_LBUTTONUP;
        // An up message carries the buttons still held.
        keys = (held & ~button) | (buttons & ~kMouseButtons);
    }
    return sendMouse(nativeWindow, message, x, y, keys);
#else
    return -1;
#endif
}

tresult EditorSession::wheel(double x, double y, float distance, uint32 modifiers) {
    if (!attached) return kResultFalse;
    // `onWheel` carries no position, so the mouse is moved there first.
    mouseMove(x, y, modifiers);
#if defined(_WIN32)
    // The move has already let go of its own Alt key, so Alt is pressed again for the wheel call.
    AltKey alt(!onHostWindow && (modifiers & kAlt) != 0);
#endif
    return plugView->onWheel(distance);
}

tresult EditorSession::keyDown(char16 key, int16 keyCode, int16 modifiers) {
    return plugView ? plugView->onKeyDown(key, keyCode, modifiers) : kResultFalse;
}

tresult EditorSession::keyUp(char16 key, int16 keyCode, int16 modifiers) {
    return plugView ? plugView->onKeyUp(key, keyCode, modifiers) : kResultFalse;
}

void EditorSession::idle(uint32 milliseconds) {
    // Host and module time advance together, in steps of at most one kit timer period.
    constexpr uint32 kStep = 10;
    uint32 left = milliseconds;
    // 25 ms run as steps of 10, 10 and 5, the run loop going first in each; 0 does nothing.
    while (left > 0) {
        const uint32 step = left < kStep ? left : kStep;
        if (runLoop) runLoop->pump(step);
        if (headless.advance) headless.advance(headless.frame, step);
        left -= step;
    }
}

tresult EditorSession::setContentScale(float factor) {
    if (!plugView) return kResultFalse;
    IPlugViewContentScaleSupport* scale = nullptr;
    if (plugView->queryInterface(IPlugViewContentScaleSupport::iid.toTUID(), reinterpret_cast<void**>(&scale)) !=
            kResultOk ||
        !scale)
        return kNoInterface;
    const tresult result = scale->setContentScaleFactor(factor);
    // The query handed over a reference, which is given back before returning.
    scale->release();
    return result;
}

tresult EditorSession::findParameter(int32 x, int32 y, uint32& id) {
    if (!plugView) return kResultFalse;
    Qpn::IParameterFinder* finder = nullptr;
    if (plugView->queryInterface(Qpn::IParameterFinder::iid.toTUID(), reinterpret_cast<void**>(&finder)) !=
            kResultOk ||
        !finder)
        return kNoInterface;
    Qpn::ParamID found = 0;
    const tresult result = finder->findParameter(x, y, found);
    finder->release();
    // The caller's `id` is left untouched unless a parameter was found.
    if (result == kResultOk) id = found;
    return result;
}

bool EditorSession::paint(Picture& picture) {
    if (!attached || !headless.paint) return false;
    int32_t width = 0, height = 0;
    // A first call without a buffer asks only for the size; the second fills the pixels. If the
    // size changed in between, the result is false although `picture` has already been
    // overwritten.
    headless.paint(headless.frame, nullptr, 0, &width, &height);
    if (width <= 0 || height <= 0) return false;
    picture.width = width;
    picture.height = height;
    picture.rgba.assign(size_t(width) * size_t(height) * 4, 0);
    return headless.paint(headless.frame, picture.rgba.data(), picture.rgba.size(), &width, &height) &&
           width == picture.width && height == picture.height;
}

ViewRect EditorSession::size() const {
    ViewRect r;
    if (plugView) plugView->getSize(&r);
    return r;
}

// --- PNG -------------------------------------------------------------------------------------

namespace {

uint32 crc32(const uint8* data, size_t size, uint32 crc = 0) {
    // Inverting on entry and exit lets an earlier result be passed as `crc` to continue over more
    // data. In the loop, the low bit becomes a mask of all ones or zero, applying the polynomial
    // without a branch.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBigEndian32(std::vector<uint8>& out, uint32 v) {
    out.push_back(uint8(v >> 24));
    out.push_back(uint8(v >> 16));
    out.push_back(uint8(v >> 8));
    out.push_back(uint8(v));
}

void chunk(std::vector<uint8>& out, const char* type, const std::vector<uint8>& data) {
    putBigEndian32(out, uint32(data.size()));
    // Taken after the length field, because the checksum covers the type and the data but not the
    // length.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBigEndian32(out, crc32(out.data() + start, out.size() - start));
}

}  // namespace

// `picture.rgba` must hold width * height * 4 bytes, since rows are copied without a check here;
// `writePng` tests this before calling.
std::vector<uint8> encodePng(const Picture& picture) {
    std::vector<uint8> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8> header;
    putBigEndian32(header, uint32(picture.width));
    putBigEndian32(header, uint32(picture.height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
    chunk(png, "IHDR", header);

    // Filter byte 0 before each row, in stored deflate blocks of at most 65535 bytes.
    std::vector<uint8> raw;
    const size_t row = size_t(picture.width) * 4;
    for (int32 y = 0; y < picture.height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), picture.rgba.begin() + std::ptrdiff_t(size_t(y) * row),
                   picture.rgba.begin() + std::ptrdiff_t(size_t(y + 1) * row));
    }
    std::vector<uint8> z = {0x78, 0x01};
    size_t at = 0;
    // An 800 x 600 picture gives 600 * 3201 = 1920600 raw bytes, so 29 full blocks and a last one
    // of 20085. The body runs at least once, so even empty data gets its final block.
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);
        // The length goes low byte first, then its complement: 20085 (0x4E75) is written as 75 4E
        // 8A B1.
        z.push_back(uint8(n));
        z.push_back(uint8(n >> 8));
        z.push_back(uint8(~n));
        z.push_back(uint8(~n >> 8));
        z.insert(z.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + n));
        at += n;
    } while (at < raw.size());
    // Adler-32 over the unpacked rows, not over the block headers. Reducing at each step keeps
    // both sums far below 32-bit overflow.
    uint32 a = 1, b = 0;
    for (uint8 v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    putBigEndian32(z, (b << 16) | a);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    return png;
}

bool writePng(const std::string& path, const Picture& picture) {
    // A picture that was never painted, or whose pixels don't match its size, is refused before
    // any file is written.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgba.size() != size_t(picture.width) * size_t(picture.height) * 4)
        return false;
    std::string error;
    return xhplat::WriteWholeFile(path, encodePng(picture), error);
}

}  // namespace qpn3host
