// A private instance of an interface-model plug-in inside the workstation host: its component
// and controller made through the host's class creator and wired as a QPN3 host wires them.
// No audio is processed: on every idle pass the handler runs the processor with 0 samples,
// handing it the controller's queued edits and the processor's output changes (its meters)
// back to the controller.
//
// Threads: load, destruction and the editor window on the host's UI thread; performEdit on
// whatever thread the hosted controller uses; the idle pass on the host's idle callback. The
// handler's lock guards its change lists and the process call; nothing else is locked.
#pragma once

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "extbase/parameterchanges.h"
#include "interfaces/iaudioprocessor.h"
#include "interfaces/icomponent.h"
#include "interfaces/ieditcontroller.h"
#include "interfaces/imessage.h"
#include "wshost/host_services.h"

namespace Kestrafin::Xhln4 {

class CustomPaneQpnPlugin : public FUnknown {
public:
    // The component handler the hosted controller edits through, and the idle pass.
    class Handler final : public Qpn::IComponentHandler, public xh::host::IIdleHandler {
    public:
        explicit Handler(CustomPaneQpnPlugin* owner);

        tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
        uint32 XH_COMCALL addRef() override;
        uint32 XH_COMCALL release() override;
        tresult XH_COMCALL beginEdit(Qpn::ParamID) override { return kResultOk; }
        tresult XH_COMCALL performEdit(Qpn::ParamID id, Qpn::ParamValue valueNormalized) override;
        tresult XH_COMCALL endEdit(Qpn::ParamID) override { return kResultOk; }
        tresult XH_COMCALL restartComponent(int32) override { return kResultOk; }
        void XH_COMCALL onIdle() override;
        // The owner goes: leave the idle registry and stop reaching the owner. A host that
        // counts its idle handlers would otherwise keep this one past its owner.
        void detachOwner();
        // What the last idle pass handed the controller: {id, value} per output queue, in order.
        std::vector<std::pair<Qpn::ParamID, Qpn::ParamValue>> lastOutputs();

    private:
        virtual ~Handler();
        void unregister();
        bool registered_ = false;

        std::atomic<int32> refs_{1};
        CustomPaneQpnPlugin* owner_;
        Qpn::ParameterChanges inputChanges_;
        Qpn::ParameterChanges outputChanges_;
        Qpn::ProcessData data_{};
        Qpn::ProcessContext context_{};
        std::vector<std::pair<Qpn::ParamID, Qpn::ParamValue>> passed_;
        std::mutex lock_;  // "parameterChangesLock"
    };

    CustomPaneQpnPlugin();

    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    uint32 XH_COMCALL addRef() override;
    uint32 XH_COMCALL release() override;
    virtual ~CustomPaneQpnPlugin();

    // False when a component is loaded already or cannot be made; the caller then releases
    // the instance. A missing processor, controller or connection is left out.
    bool load(const FUID& processorClassId, const FUID& controllerClassId, FUnknown* hostContext);
    // The editor window from the host's window factory, or null (see editor_window.cpp).
    xh::host::IWindow* createEditorWindow(xh::host::IWindowFactory* windowFactory);

    Qpn::IComponent* component() const { return component_.object; }
    Qpn::IEditController* controller() const { return controller_.object; }
    Qpn::IAudioProcessor* processor() const { return processor_; }
    // The component handler the controller holds, null without a controller.
    Handler* handler() const { return handler_; }
    FUnknown* hostContext() const { return context_; }
    // The controller class given to load (presets are also read and written under it).
    const FUID& controllerClassId() const { return controllerClassId_; }
    // Drops the preset browser's current item.
    void releaseCurrentItem() {
        if (currentItem_) currentItem_->release();
        currentItem_ = nullptr;
    }

    const char8* vendor = nullptr;  // the main object's table, not owned
    const char8* name = nullptr;
    int32 assignment = -1;  // -1 free, 255 the attached reverb, 0-5 the pane served

private:
    friend class CustomPanePluginEditController;

    template <class T>
    struct Holder {
        xh::host::IClassCreator* creator = nullptr;
        T* object = nullptr;
        bool create(FUnknown* context, const FUID& cid);
        void release();
    };

    std::atomic<int32> refs_{1};
    FUnknown* context_ = nullptr;
    Holder<Qpn::IComponent> component_;
    Holder<Qpn::IEditController> controller_;
    Qpn::IAudioProcessor* processor_ = nullptr;
    Handler* handler_ = nullptr;  // the controller holds it
    Qpn::IConnectionPoint* componentConnection_ = nullptr;
    Qpn::IConnectionPoint* controllerConnection_ = nullptr;
    FUID processorClassId_;
    FUID controllerClassId_;
    FUnknown* currentItem_ = nullptr;
    FUnknown* snapshotStream_ = nullptr;
    FUnknown* snapshotItem_ = nullptr;
};

// Adds nothing; the name the main object's slots use.
class CustomPaneQpnPlugin2 final : public CustomPaneQpnPlugin {};

// The processing set-up of the hosted processors: offline, 32-bit samples, blocks of at most
// 64 samples.
Qpn::ProcessSetup hostedProcessSetup(double sampleRate);

}  // namespace Kestrafin::Xhln4
