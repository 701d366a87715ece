// The plug-in view a host attaches to a window of its own: the view rectangle, the parent
// window while attached and the host's plug frame. Every operation answers the plain
// default; editors derive from it. Host user-interface thread only.
#pragma once

#include "base/source/fobject.h"
#include "interfaces/iplugview.h"

namespace Kestrafin {

class CPluginView : public FObject, public IPlugView {
public:
    // The rectangle is copied when given; all zero otherwise.
    explicit CPluginView(const ViewRect* rect = nullptr);
    ~CPluginView() override = default;

    // Called by attached and removed after the parent has been kept or cleared.
    virtual void attachedToParent() {}
    virtual void removedFromParent() {}

    // IPlugView
    tresult XH_COMCALL isPlatformTypeSupported(FIDString type) override;
    tresult XH_COMCALL attached(void* parent, FIDString type) override;
    tresult XH_COMCALL removed() override;
    tresult XH_COMCALL onWheel(float distance) override;
    tresult XH_COMCALL onKeyDown(char16 key, int16 keyCode, int16 modifiers) override;
    tresult XH_COMCALL onKeyUp(char16 key, int16 keyCode, int16 modifiers) override;
    // kInvalidArgument for a null rectangle.
    tresult XH_COMCALL getSize(ViewRect* size) override;
    // Takes the rectangle over when it is not null.
    tresult XH_COMCALL onSize(ViewRect* newSize) override;
    tresult XH_COMCALL onFocus(TBool state) override;
    // The frame is kept without a reference: the host keeps it alive while the view lives.
    tresult XH_COMCALL setFrame(IPlugFrame* frame) override;
    tresult XH_COMCALL canResize() override;
    tresult XH_COMCALL checkSizeConstraint(ViewRect* rect) override;

    const ViewRect& getRect() const { return rect; }
    void setRect(const ViewRect& r) { rect = r; }
    void* getSystemWindow() const { return systemWindow; }
    IPlugFrame* getPlugFrame() const { return plugFrame; }
    bool isAttached() const { return systemWindow != nullptr; }

    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    KESTRAFIN_REFCOUNT_METHODS(FObject)
    KESTRAFIN_OBJ_METHODS(CPluginView, FObject)

protected:
    ViewRect rect;
    void* systemWindow = nullptr;
    IPlugFrame* plugFrame = nullptr;
};

}  // namespace Kestrafin
