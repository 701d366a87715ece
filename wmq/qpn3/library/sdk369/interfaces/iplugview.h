// Editor views: the plug-in's view in a host window and the host's frame around it.
#pragma once

#include <cstddef>

#include "interfaces/funknown.h"
#include "xh/qpn3_iids.h"

namespace Kestrafin {

// A view's rectangle in pixels (16 bytes).
struct ViewRect {
    int32 left = 0;
    int32 top = 0;
    int32 right = 0;
    int32 bottom = 0;

    int32 getWidth() const { return right - left; }
    int32 getHeight() const { return bottom - top; }
};
static_assert(sizeof(ViewRect) == 16 && offsetof(ViewRect, left) == 0 && offsetof(ViewRect, top) == 4 &&
              offsetof(ViewRect, right) == 8 && offsetof(ViewRect, bottom) == 12);

// Platform type text of a Win32 parent window.
inline constexpr char8 kPlatformTypeHWND[] = "HWND";

class IPlugFrame;

class IPlugView : public FUnknown {
public:
    virtual tresult XH_COMCALL isPlatformTypeSupported(FIDString type) = 0;
    virtual tresult XH_COMCALL attached(void* parent, FIDString type) = 0;
    virtual tresult XH_COMCALL removed() = 0;
    virtual tresult XH_COMCALL onWheel(float distance) = 0;
    virtual tresult XH_COMCALL onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult XH_COMCALL onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult XH_COMCALL getSize(ViewRect* size) = 0;
    virtual tresult XH_COMCALL onSize(ViewRect* newSize) = 0;
    virtual tresult XH_COMCALL onFocus(TBool state) = 0;
    virtual tresult XH_COMCALL setFrame(IPlugFrame* frame) = 0;
    virtual tresult XH_COMCALL canResize() = 0;
    virtual tresult XH_COMCALL checkSizeConstraint(ViewRect* rect) = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidPlugView};
};

// The host's frame of a view.
class IPlugFrame : public FUnknown {
public:
    // kResultOk when the host resized the window to newSize.
    virtual tresult XH_COMCALL resizeView(IPlugView* view, ViewRect* newSize) = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidPlugFrame};
};

}  // namespace Kestrafin
