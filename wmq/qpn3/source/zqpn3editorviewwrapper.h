// The editor view a QPN3 host gets from the controller's "editor" view. It opens a kit
// frame in the host's window, fills it with one control bridge (ZQpn3ControlWrapper) that
// draws the framework editor and hands it the input, and runs the editor's idle step from a
// 30 ms timer. Towards the framework editor it is the ZEditorWrapper: effect messages,
// queries and parameter edits go to the controller, native parts come from the GUI back end.
// Towards the host it adds the parameter finder, content scaling and the host's context menu
// for the parameter under a right click.
//
// The view owns the framework editor; the processor reaches it through a link whose address
// travels in "ConnectEditorPointer" and is withdrawn with "DisconnectEditorPointer".
//
// Host UI thread only: host calls, kit events and the idle timer.
#pragma once

#include <cstdint>

#include "gui/zeditorwrapper.h"
#include "interfaces/iplugviewsupport.h"
#include "qpn/qpnguieditor.h"
#include "qpngui/lib/cframe.h"
#include "qpngui/lib/controls/ccontrol.h"
#include "zeditorlink.h"
#include "zqpn3controllerwrapper.h"

class ZGuiEditor;
class ZPane;
class ZQpn3ControlWrapper;

class ZQpn3EditorViewWrapper : public Kestrafin::Qpn::QPNGUIEditor,
                               public Kestrafin::Qpn::IParameterFinder,
                               public QPNGUI::IControlListener,
                               public ZEditorWrapper,
                               public Kestrafin::IPlugViewContentScaleSupport,
                               public QPNGUI::IMouseObserver,
                               public QPNGUI::IKeyboardHook,
                               public ZQpn3EditorViewLink {
public:
    using tresult = Kestrafin::tresult;

    static constexpr int32_t kIdleRateMs = 30;
    // Parameter ids from here on are not offered to the host's context menu.
    static constexpr Kestrafin::Qpn::ParamID kFirstUnlistedId = 1000;

    explicit ZQpn3EditorViewWrapper(Kestrafin::Qpn::EditController* inController);
    // Withdraws and deletes the editor, then the drawing library.
    ~ZQpn3EditorViewWrapper() override;

    tresult XH_COMCALL queryInterface(const Kestrafin::TUID iid, void** obj) override;
    KESTRAFIN_REFCOUNT_METHODS(QPNGUIEditor)

    // Takes the editor over (the old one is withdrawn and deleted); null leaves none.
    virtual void SetGuiEditor(ZGuiEditor* inEditor);
    virtual ZGuiEditor* GetGuiEditor() { return mGuiEditor; }

    // False on an open view, and when frame or bridge cannot be made or the frame does not
    // open on the parent; nothing is left half-built then.
    bool open(void* parent, QPNGUI::PlatformType platformType) override;
    void close() override;

    // IPlugView. A parent of the type kZQpn3PlatformTypeHostWindow is the host's headless
    // window on every system: the frame opens on the headless kit platform there.
    tresult XH_COMCALL isPlatformTypeSupported(Kestrafin::FIDString type) override;
    tresult XH_COMCALL attached(void* parent, Kestrafin::FIDString type) override;
    tresult XH_COMCALL onSize(Kestrafin::ViewRect* newSize) override;
    tresult XH_COMCALL onFocus(Kestrafin::TBool state) override;
    tresult XH_COMCALL onWheel(float distance) override;
    tresult XH_COMCALL canResize() override { return Kestrafin::kResultFalse; }
    tresult XH_COMCALL checkSizeConstraint(Kestrafin::ViewRect*) override { return Kestrafin::kResultFalse; }

    // IPlugViewContentScaleSupport
    tresult XH_COMCALL setContentScaleFactor(ScaleFactor factor) override;

    // IParameterFinder
    tresult XH_COMCALL findParameter(Kestrafin::int32 xPos, Kestrafin::int32 yPos,
                                     Kestrafin::Qpn::ParamID& resultTag) override;

    // QPNGUIEditorInterface
    bool beforeSizeChange(const QPNGUI::CRect& newSize, const QPNGUI::CRect& oldSize) override;

    // CBaseObject: the idle timer's tick.
    CMessageResult notify(QPNGUI::CBaseObject* sender, QPNGUI::IdStringPtr message) override;

    // IControlListener
    void valueChanged(QPNGUI::CControl*) override {}
    // A right (or command) click asks the host for its context menu; 1 when handled.
    int32_t controlModifierClicked(QPNGUI::CControl* control, QPNGUI::CButtonState button) override;

    // ZEditorWrapper
    bool SendToEffect(int32_t inCode, void* inData) override;
    bool QueryObject(int32_t inCode, void* outData) override;
    void EditParameter(int32_t inIndex, float inValue) override;
    void ReportParameter(int32_t inIndex) override;
    // The editor's new size reaches bridge, frame and host window.
    void Resize(int32_t inWidth, int32_t inHeight) override;
    bool QueryEditorState() override { return false; }
    ZBitmapImp* CreateBitmapImp(const char* inName) override;
    ZMatrixMenuImp* CreateMatrixMenuImp() override;
    ZTextEditImp* CreateTextEditImp() override;
    void* GetInstance() override;
    void* GetParentWindow() override;

    // IMouseObserver
    void onMouseEntered(QPNGUI::CView*, QPNGUI::CFrame*) override { mMouseInside = true; }
    void onMouseExited(QPNGUI::CView*, QPNGUI::CFrame*) override { mMouseInside = false; }
    QPNGUI::CMouseEventResult onMouseMoved(QPNGUI::CFrame*, const QPNGUI::CPoint&, const QPNGUI::CButtonState&) override {
        return QPNGUI::kMouseEventNotHandled;
    }
    QPNGUI::CMouseEventResult onMouseDown(QPNGUI::CFrame*, const QPNGUI::CPoint&, const QPNGUI::CButtonState&) override {
        return QPNGUI::kMouseEventNotHandled;
    }

    // IKeyboardHook: the bridge takes the keys.
    int32_t onKeyDown(const QPNGUI::KeyCode& code, QPNGUI::CFrame* frame) override;
    int32_t onKeyUp(const QPNGUI::KeyCode& code, QPNGUI::CFrame* frame) override;
    using QPNGUIEditor::onKeyDown;
    using QPNGUIEditor::onKeyUp;

    // From the controller.
    void SetMeterActive(bool inActive) override;
    void ParameterChanged(Kestrafin::Qpn::ParamID, Kestrafin::Qpn::ParamValue) override {}
    // Ends the host gestures the editor's edits opened.
    virtual void EndGuiEdits();

    ZQpn3ControlWrapper* GetControlWrapper() const { return mQpn3ControlWrapper; }
    bool IsMouseInside() const { return mMouseInside; }
    bool IsMeterActive() const { return mMeterActive; }
    ZEditorLink* GetEditorLink() { return &mLink; }

    KESTRAFIN_OBJ_METHODS(ZQpn3EditorViewWrapper, QPNGUIEditor)

protected:
    // The editor's pane under a point of the open view; null when the view has no frame or
    // editor, the editor is closed or nothing lies there.
    ZPane* PaneAt(Kestrafin::int32 xPos, Kestrafin::int32 yPos);

private:
    // The processor's way to the editor: messages, queries, opening and closing.
    class Link : public ZEditorLink {
    public:
        explicit Link(ZQpn3EditorViewWrapper& inView) : mView(inView) {}
        bool EditorMessage(int32_t code, void* data) override;
        bool EditorQuery(int32_t code, void* out) override;
        bool IsEditorOpen() override;
        ZEditorPosition GetEditorPosition() override;
        void OpenEditor(const ZEditorPosition& position) override;
        void CloseEditor() override;

    private:
        ZQpn3EditorViewWrapper& mView;
    };

    ZQpn3ControllerWrapper* Controller() const;
    void SendEditorPointer(const char* inMessage);
    void* FrameWindow() const;

    bool mMouseInside = false;
    ZGuiEditor* mGuiEditor = nullptr;
    ZQpn3ControlWrapper* mQpn3ControlWrapper = nullptr;
    bool mMeterActive = true;
    bool mResizeInProgress = false;
    Link mLink{*this};
    bool mLinkLive = false;
    // The window the frame is open on.
    void* mParent = nullptr;
    // The parent being attached is a host window; the open frame is on one.
    bool mAttachingHostWindow = false;
    bool mOnHostWindow = false;
};
