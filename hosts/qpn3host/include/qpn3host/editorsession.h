// A plug-in's editor opened by the test host on a parent of its own: a headless window record
// (the module's frame binds to it), or under Windows a hidden window unless a headless one is
// asked for. The session sends mouse, wheel and keys at editor points, lets UI time pass, sets
// the content scale, paints the editor into pixels (headless windows: the same picture on
// every system) and records the host calls it gets (resizeView; the component handler keeps
// its own record). Host UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "interfaces/ieditcontroller.h"
#include "interfaces/iplugview.h"
#include "qpn3host/hostobjects.h"
#include "qpn3host/runloop.h"
#include "zqpn3hostwindow.h"

namespace qpn3host {

struct Picture {
    int32 width = 0;
    int32 height = 0;
    std::vector<uint8> rgba;  // rows top first
};

class EditorSession {
public:
    // The parent: a system window (Windows builds; elsewhere there is none) or headless.
    enum class Window { native, headless };

    EditorSession(IEditController* controller, HostRunLoop* runLoop, Window window = Window::native);
    ~EditorSession();
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    // Creates the "editor" view once and attaches it; false with a reason.
    bool open(std::string& error);
    // Releases the mouse buttons held and removes the view from its window (it may be
    // opened again).
    void close();
    bool isOpen() const { return attached; }

    // Kit button bits: mouse buttons and modifiers, as the kit's mouse events carry them.
    static constexpr uint32 kLeft = 0x2, kMiddle = 0x4, kRight = 0x8, kShift = 0x10, kControl = 0x20, kAlt = 0x40,
                            kCommand = 0x80;
    static constexpr uint32 kMouseButtons = kLeft | kMiddle | kRight | 0x100 | 0x200;

    // Window pixels; kit button bits: the button pressed or released (with any others held)
    // and the modifiers. The kit's mouse result, or -1 without an open editor.
    int32 mouseDown(double x, double y, uint32 buttons);
    int32 mouseUp(double x, double y, uint32 buttons);
    // A move carries the buttons held (pressed and not released) with the given modifiers.
    int32 mouseMove(double x, double y, uint32 modifiers);
    // The mouse buttons pressed and not released.
    uint32 heldButtons() const { return held; }
    // The view's onWheel with the mouse moved to (x, y) with the modifiers.
    tresult wheel(double x, double y, float distance, uint32 modifiers = 0);
    tresult keyDown(char16 key, int16 keyCode, int16 modifiers);
    tresult keyUp(char16 key, int16 keyCode, int16 modifiers);
    // Lets milliseconds of UI time pass for host and module.
    void idle(uint32 milliseconds);
    tresult setContentScale(float factor);
    // kResultOk and the parameter id at a view point.
    tresult findParameter(int32 x, int32 y, uint32& id);
    // The painted editor; false when it cannot be painted here.
    bool paint(Picture& picture);

    IPlugView* view() const { return plugView; }
    RecordingPlugFrame* plugFrame() const { return frame; }
    // The view's size as the host last knows it.
    ViewRect size() const;

private:
    enum class Mouse { down, up, move };

    void* parentWindow();
    int32 mouseEvent(Mouse kind, double x, double y, uint32 buttons);

    IEditController* controller;
    HostRunLoop* runLoop;
    IPlugView* plugView = nullptr;
    RecordingPlugFrame* frame;
    bool attached = false;
    uint32 held = 0;
    double lastX = 0, lastY = 0;  // where the mouse last was
    const bool onHostWindow;
    ZQpn3HostWindow headless;
    void* nativeWindow = nullptr;
};

// An 8-bit RGBA PNG of the picture (stored deflate blocks); false when the file cannot be
// written.
bool writePng(const std::string& path, const Picture& picture);
std::vector<uint8> encodePng(const Picture& picture);

}  // namespace qpn3host
