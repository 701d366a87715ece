// The edit controller of every interface-model plug-in. Parameter values live in device
// memory: what the host or an editor sets is written to the device, what the device reports
// comes back to the host as an automatic edit, and the device's meters appear as read-only
// parameters. The parameters follow the storage's address table, then the meters.
//
// Threads: the host's UI thread, except onMemoryChanged, which runs on the thread that
// changed the value (the service's receive thread for device changes, the writer's thread
// for writes with notification) and takes no lock.
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/zliveobjects.h"
#include "hwlink/teskar.h"
#include "znxobservers.h"
#include "zqpn3controllerwrapper.h"

namespace Kestrafin::Link {

class ZFervParameterStorage;
class ZNXQpn3EditorViewWrapper;

class ZNXQpn3ControllerWrapper : public ZQpn3ControllerWrapper,
                                 public IExternalEffectUsingHVL,
                                 public ITeskarPluginController,
                                 public ZNXMemHandler {
public:
    static constexpr uint32_t kMeterIdBase = 0x10000000;

    ZNXQpn3ControllerWrapper();
    ~ZNXQpn3ControllerWrapper() override;

    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    uint32 XH_COMCALL addRef() override { return ZQpn3ControllerWrapper::addRef(); }
    uint32 XH_COMCALL release() override { return ZQpn3ControllerWrapper::release(); }

    // IPluginBase
    tresult XH_COMCALL initialize(FUnknown* context) override;
    tresult XH_COMCALL terminate() override;

    // IConnectionPoint
    tresult XH_COMCALL connect(Qpn::IConnectionPoint* other) override;
    tresult XH_COMCALL disconnect(Qpn::IConnectionPoint* other) override;
    tresult XH_COMCALL notify(Qpn::IMessage* message) override;

    // IEditController
    // Writes the storage's values back to the device (the morph value first); the stream is
    // not read.
    tresult XH_COMCALL setComponentState(IBStream* state) override;
    Qpn::ParamValue XH_COMCALL getParamNormalized(Qpn::ParamID id) override;
    tresult XH_COMCALL setParamNormalized(Qpn::ParamID id, Qpn::ParamValue value) override;
    // "editor" only: a linked editor view with the product's editor, which gets the storage;
    // the device is asked to switch its control on. Null for any other name.
    IPlugView* XH_COMCALL createView(FIDString name) override;

    // IExternalEffectUsingHVL
    tresult XH_COMCALL connectHostService() override;
    tresult XH_COMCALL getHvlVersion(float* version) override;

    // ITeskarPluginController
    void* XH_COMCALL getComponentHandler() override;

    // ZNXMemHandler: 1 while the storage is not ready, else 0. Open linked editor views get
    // every change as editor message 20000 first.
    int32_t onMemoryChanged(uint16_t address, uint16_t channel, int32_t value, const char16_t* text) override;

    // Framework controller
    void BuildParameters(ZParameterStorageBase* storage) override;
    void RebindStorage(ZParameterStorageBase* storage) override;
    void SetStorage(ZParameterStorageBase* storage) override;
    void BeginGuiEdit(int32 id) override;
    void BeginAutoEdit(int32 id) override;
    void AddEditorView(ZQpn3EditorViewLink* view) override;
    void RemoveEditorView(ZQpn3EditorViewLink* view) override;

    // setParamNormalized of this class, then performEdit.
    virtual void setAndPerform(int32 index, Qpn::ParamValue value);
    // The framework's setParamNormalized (no device write), then performEdit.
    virtual void setLocalAndPerform(int32 index, Qpn::ParamValue value);

    // For tests.
    ZFervParameterStorage* GetLinkStorage() const { return mLinkStorage; }
    bool IsLinked() const { return mPlugin != nullptr; }

private:
    // The indices whose edit bookkeeping follows `index`'s (by device address); returns the
    // count written into out.
    int32_t coupledIndices(int32 index, int32 (&out)[17]);
    // The plain value of an index as a device integer (plus 0.5, truncated).
    int32_t plainInteger(int32 index);
    void releasePlugin();

    ZLiveObjects::Entry mLive{kZLiveLinkController, static_cast<ITeskarPluginController*>(this)};
    ZFervParameterStorage* mLinkStorage = nullptr;
    ZNXMemObserver* mMemObserver = nullptr;
    ITeskarPlugin* mPlugin = nullptr;
    // The open linked editor views.
    std::vector<ZNXQpn3EditorViewWrapper*> mLinkedViews;
};

}  // namespace Kestrafin::Link
