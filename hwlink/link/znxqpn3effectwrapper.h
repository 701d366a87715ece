// The processor of every interface-model plug-in. The effect runs on the interface's DSP, so
// process reads no audio and writes silence to its outputs; it publishes the device's last
// meter values to the controller as output parameter changes. The processor binds to the
// host extension's device service at initialise (no service, no plug-in), works on a
// private device memory object until the extension attaches the device memory, and keeps its
// state in device memory.
//
// Threads: the host's UI thread (the one that initialises the processor) calls everything but
// process (the audio thread) and onMeterValues (the service's meter thread). The meter table
// is made at initialise, one entry per meter with atomic values, so process neither locks nor
// allocates. The host extension may attach or set the hardware flag from the thread that saw
// the device move: such a call is queued and takes effect on the UI thread, on the
// controller's next timer tick or the processor's next UI-thread call, whichever comes first.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "dsp/zliveobjects.h"
#include "gui/zguieditor.h"
#include "hwlink/teskar.h"
#include "znxobservers.h"
#include "zqpn3effectwrapper.h"

namespace Kestrafin::Link {

class ZFervParameterStorage;

class ZNXQpn3EffectWrapper : public ZQpn3EffectWrapper,
                             public ITeskarPlugin,
                             public ZNXMemHandler,
                             public ZNXMeterHandler {
public:
    // Editor messages of an attach: update one parameter from the storage, device change.
    static constexpr int32_t kEditorUpdateParameter = kZEditorParameterChanged;
    static constexpr int32_t kEditorDeviceChange = kZEditorDeviceChange;
    using DeviceChange = ZEditorDeviceChange;

    ZNXQpn3EffectWrapper();
    ~ZNXQpn3EffectWrapper() override;

    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    uint32 XH_COMCALL addRef() override { return ZQpn3EffectWrapper::addRef(); }
    uint32 XH_COMCALL release() override { return ZQpn3EffectWrapper::release(); }

    // IPluginBase: kResultFalse (terminated again) without the host extension's service.
    tresult XH_COMCALL initialize(FUnknown* context) override;
    tresult XH_COMCALL terminate() override;

    // IConnectionPoint
    tresult XH_COMCALL connect(Qpn::IConnectionPoint* other) override;
    tresult XH_COMCALL disconnect(Qpn::IConnectionPoint* other) override;
    tresult XH_COMCALL notify(Qpn::IMessage* message) override;

    // IComponent: the state through the preset-state component on the current device memory.
    tresult XH_COMCALL getState(IBStream* state) override;
    tresult XH_COMCALL setState(IBStream* state) override;

    // IAudioProcessor: audio thread; silent outputs, the meters; always kResultOk.
    tresult XH_COMCALL process(Qpn::ProcessData* data) override;

    // ITeskarPlugin. From another thread than the UI thread, setHardwareActive and
    // attachDeviceMemory are queued (kResultOk with storage) and applied by
    // ApplyQueuedLinkCalls; on the UI thread they apply what is queued first, then their own.
    int32 XH_COMCALL getPluginKind() override;
    int32 XH_COMCALL getLinkVersion() override { return 1; }
    tresult XH_COMCALL setHardwareActive(TBool active) override;
    tresult XH_COMCALL attachDeviceMemory(xh::client::IXHQuorvel* memory, uint16 channel, uint32 reserved) override;
    void* XH_COMCALL getControllerHandler() override;

    // The attach and hardware flag queued from other threads, the attach first (UI thread;
    // the controller's timer calls it).
    void ApplyQueuedLinkCalls();

    // ZNXMemHandler: the controller turns device changes into edits; nothing here.
    int32_t onMemoryChanged(uint16_t address, uint16_t channel, int32_t value, const char16_t* text) override;
    // ZNXMeterHandler: the service's meter thread.
    int32_t onMeterValues(const uint32_t* values, uint32_t count) override;

    // For tests.
    ZFervParameterStorage* GetLinkStorage() const { return mLinkStorage; }
    bool HasMeterObserver() const { return mMeterObserver != nullptr; }
    bool HasService() const { return mService != nullptr; }

private:
    struct MeterSlot {
        std::atomic<bool> arrived{false};
        std::atomic<double> value{0.0};
    };

    // The last attach and hardware flag that arrived on another thread. With link version 1
    // an attach copies nothing from the memory it leaves, so the last one of a burst ends
    // where all of them would.
    struct QueuedLinkCalls {
        bool attach = false;
        xh::client::IXHQuorvel* memory = nullptr;  // one reference
        uint16 channel = 0;
        uint32 reserved = 0;
        bool hardware = false;
        bool active = false;
    };

    void releaseController();
    bool onUiThread() const { return std::this_thread::get_id() == mUiThread; }
    void applyAttach(xh::client::IXHQuorvel* memory, uint16 channel, uint32 reserved);
    // Takes what is queued, leaving nothing.
    QueuedLinkCalls takeQueuedLinkCalls();

    ZLiveObjects::Entry mLive{kZLiveLinkPlugin, static_cast<ITeskarPlugin*>(this)};
    ZFervParameterStorage* mLinkStorage = nullptr;
    ITeskarService* mService = nullptr;
    ZNXMemObserver* mMemObserver = nullptr;
    ZNXMeterObserver* mMeterObserver = nullptr;
    std::unique_ptr<MeterSlot[]> mMeters;
    int32_t mMeterCount = 0;
    ITeskarPluginController* mController = nullptr;
    std::thread::id mUiThread;
    std::mutex mQueuedLock;
    QueuedLinkCalls mQueued;  // under mQueuedLock
};

}  // namespace Kestrafin::Link
