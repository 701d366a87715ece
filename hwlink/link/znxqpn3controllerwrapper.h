// The edit controller of every interface-model plug-in. Parameter values live in device
// memory: what the host or an editor sets is written to the device, what the device reports
// comes back to the host as an automatic edit, and the device's meters appear as read-only
// parameters. The parameters follow the storage's address table, then the meters.
//
// Threads: the host's UI thread (the one that initialises the controller), except
// onMemoryChanged, which runs on the thread that changed the value (the service's receive
// thread for device changes, the writer's thread for writes with notification). It only
// queues what the open editors should hear, and a change heard on another thread than the UI
// thread is queued for the parameters too; the controller's timer hands both on, on the UI
// thread, after applying the processor's attach queued from another thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dsp/zliveobjects.h"
#include "gui/zguieditor.h"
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

    // ZNXMemHandler: 1 while the storage is not ready, else 0. Every change is queued for the
    // open linked editor views, which get it as editor message 20000 on the next timer tick.
    // A changed parameter becomes an automatic edit at once on the UI thread; from another
    // thread on the next tick, in the order first heard, with the value the device holds then.
    int32_t onMemoryChanged(uint16_t address, uint16_t channel, int32_t value, const char16_t* text) override;

    // Framework controller
    void BuildParameters(ZParameterStorageBase* storage) override;
    void RebindStorage(ZParameterStorageBase* storage) override;
    void SetStorage(ZParameterStorageBase* storage) override;
    void BeginGuiEdit(int32 id) override;
    void BeginAutoEdit(int32 id) override;
    void AddEditorView(ZQpn3EditorViewLink* view) override;
    void RemoveEditorView(ZQpn3EditorViewLink* view) override;

    // The processor was attached to a device memory on `channel` (UI thread): on the next
    // timer tick the editors connected to the processor get every parameter again (message
    // 12) and then the morph name of the new channel (message 20000, address 65).
    void PostAttach(uint16_t channel);
    // The processor's queued attach, the timer's work, then what was queued for the open
    // editors.
    void OnTimerFired() override;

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
    // The plain value of an index as a device integer (the nearest).
    int32_t plainInteger(int32 index);
    void releasePlugin();
    // What onMemoryChanged and PostAttach queued, to the open linked editors (UI thread).
    void DeliverToEditors();
    // The device's changes of parameters heard on other threads, then `index` at `value`
    // when given (UI thread).
    void ApplyDeviceChanges();
    void ApplyDeviceChange(int32 index, int32_t value);

    // One queued notice: a device change, or an attach (parameters first, then the change).
    struct Pending {
        bool attach = false;
        ZEditorDeviceChange change{};
        bool hasText = false;
        std::u16string text;  // the service's text is valid during its call only
    };
    // The queued attach, or the queued change of that element and channel, else a new
    // notice at the end (under mPendingLock).
    Pending& PendingFor(bool attach, uint16_t address, uint16_t channel);

    ZLiveObjects::Entry mLive{kZLiveLinkController, static_cast<ITeskarPluginController*>(this)};
    ZFervParameterStorage* mLinkStorage = nullptr;
    ZNXMemObserver* mMemObserver = nullptr;
    ITeskarPlugin* mPlugin = nullptr;
    // The open linked editor views (changed on the UI thread, asked from any thread) and
    // the notices queued for them; both under mPendingLock.
    std::mutex mPendingLock;
    std::vector<ZNXQpn3EditorViewWrapper*> mLinkedViews;
    std::vector<Pending> mPending;
    // Device addresses whose change was heard on another thread (under mPendingLock).
    std::vector<uint16_t> mDeviceChanges;
    std::thread::id mUiThread;
    bool mApplying = false;  // UI thread
    // The index whose value the device delivered while it is being applied: it is not
    // written back (UI thread).
    int32 mDeviceHeldIndex = -1;
};

}  // namespace Kestrafin::Link
