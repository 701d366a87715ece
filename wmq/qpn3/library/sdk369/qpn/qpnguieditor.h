// The bridge between a host's plug-in view and a GUI kit frame. A derived class opens the
// frame in the host's window (open) and closes it (close); the bridge sizes the view to the
// frame, drives the frame's idle redraw from a kit timer and passes the host's keys, wheel
// and size changes on. The kit reaches the editor through its QPNGUIEditorInterface face,
// and the timer through its CBaseObject face, whose count is the view's own.
//
// Host user-interface thread only; the timer fires on that thread.
#pragma once

#include <cstdint>

#include "qpn/editorview.h"
#include "qpngui/lib/cframe.h"
#include "qpngui/lib/cqpnguitimer.h"
#include "qpngui/lib/qpnguibase.h"
#include "qpngui/lib/qpnguieditorinterface.h"

namespace Kestrafin::Qpn {

class QPNGUIEditor : public EditorView, public QPNGUI::QPNGUIEditorInterface, public QPNGUI::CBaseObject {
public:
    // Period of the idle timer until setIdleRate changes it.
    static constexpr uint32_t kDefaultIdleRate = 100;

    // Sets the kit's module-instance handle to this module's, and makes the idle timer
    // (stopped).
    explicit QPNGUIEditor(EditController* controller, const ViewRect* size = nullptr);
    // Gives up the timer, then the controller is told the view is gone.
    ~QPNGUIEditor() override;

    // Opens the kit frame in the parent window and keeps it in frame; false when no frame
    // could be opened. Both are left to the derived class.
    virtual bool open(void* parent, QPNGUI::PlatformType platformType) {
        (void)parent;
        (void)platformType;
        return false;
    }
    // Closes the frame that open made. The bridge forgets the frame afterwards.
    virtual void close() {}

    // The idle timer's period; a running timer goes on with it.
    void setIdleRate(int32_t milliseconds);
    uint32_t getIdleRate() const { return timer->getFireTime(); }
    bool isIdleTimerRunning() const { return timer->isRunning(); }

    // IPlugView
    // kResultTrue for exactly "HWND"; kInvalidArgument for any other text or null.
    tresult XH_COMCALL isPlatformTypeSupported(FIDString type) override;
    // Opens the frame (the type text is not looked at), sizes the view to it, asks the host
    // frame to resize and starts the timer; kResultOk even when open fails.
    tresult XH_COMCALL attached(void* parent, FIDString type) override;
    // Stops the timer before close.
    tresult XH_COMCALL removed() override;
    // The last release of a view that is still attached (the host never called removed)
    // runs removed first, while the derived class still exists.
    uint32 XH_COMCALL release() override;
    tresult XH_COMCALL onWheel(float distance) override;
    tresult XH_COMCALL onKeyDown(char16 key, int16 keyCode, int16 modifiers) override;
    tresult XH_COMCALL onKeyUp(char16 key, int16 keyCode, int16 modifiers) override;
    // A null rectangle changes nothing.
    tresult XH_COMCALL onSize(ViewRect* newSize) override;

    // QPNGUIEditorInterface
    void doIdleStuff() override {}
    // 1 or 2 when the host chose that knob mode, else 0.
    int32_t getKnobMode() const override;
    void beginEdit(int32_t tag) override;
    void endEdit(int32_t tag) override;
    bool beforeSizeChange(const QPNGUI::CRect& newSize, const QPNGUI::CRect& oldSize) override;
    QPNGUI::CFrame* getFrame() const override { return frame; }

    // CBaseObject, over the view's own count.
    void forget() override { release(); }
    void remember() override { addRef(); }
    int32_t getNbReference() const override { return getRefCount(); }
    // The timer's "timer fired" runs the frame's idle step (kMessageNotified); anything
    // else is not handled.
    CMessageResult notify(QPNGUI::CBaseObject* sender, QPNGUI::IdStringPtr message) override;

    // The host's key event as the kit's key record: a missing character comes from the key
    // code (128 and up: code - 80; 7: space), only one-byte UTF-8 characters are kept, and
    // the host's 0x4 and 0x8 modifier bits swap places.
    static QPNGUI::KeyCode translateKey(char16 key, int16 keyCode, int16 modifiers);

    KESTRAFIN_OBJ_METHODS(QPNGUIEditor, EditorView)

protected:
    // Set by open; null while no frame is open.
    QPNGUI::CFrame* frame = nullptr;

private:
    QPNGUI::CQPNGUITimer* timer;
};

// Hands the plug-in module's instance handle to the kit (Windows); nothing elsewhere.
void setGuiKitInstance(void* moduleInstance);

}  // namespace Kestrafin::Qpn
