/*
 * Ties the framework's processor to the host extension's device service and to the linked storage.
 * initialize hooks observers to the storage, obtains the service and gives the storage a private
 * memory object; terminate takes this down again, with the service going after the memory it gave.
 * Meter values go from onMeterValues through atomic slots to process. Attach and hardware calls
 * from other threads wait in one locked record that UI-thread calls drain, while connect and
 * notify exchange interface pointers with the controller.
 */
#include "znxqpn3effectwrapper.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "dsp/zeffect.h"
#include "dsp/zplugincore.h"
#include "old/zparameterstoragebase.h"
#include "xhclient/elements.h"
#include "xhmodules/myqpn_component.h"
#include "znxhostservice.h"
#include "znxmessages.h"
#include "znxqpn3controllerwrapper.h"
#include "zfervparameterstorage.h"
#include "zqpn3messages.h"

namespace Kestrafin::Link {

using namespace Kestrafin::Qpn;
using wmq::qpn3::kMeterIdBase;

using LinkedComponent = MyQpn::Component<ZFervParameterStorage>;

namespace {

// The device's meters lag the host's block: a twentieth of a second plus the block, as a
// negative sample offset truncated toward zero. A rate or block beyond any device is held
// to the 32-bit range.
int32 MeterOffset(double sampleRate, int32 samples) {
    // At 48000 Hz and 512 samples the lag is 2400 + 512 = 2912, so the offset is -2912.
    const double lag = sampleRate / 20.0 + double(samples);
    // NaN would pass through the clamp, and converting it to an integer is undefined. The clamp's
    // bounds are symmetric, so the negated value fits as well.
    if (std::isnan(lag)) return 0;
    return int32(-std::clamp(lag, -2147483647.0, 2147483647.0));
}

// The effect runs on the device, not here: every output channel of the block is silence,
// whatever the host's buffers held. The block's buffers hold its sample count, as every
// processor takes them, so a block longer than the set-up's maximum is silence all through.
void WriteSilence(ProcessData& data) {
    const int32 samples = data.numSamples;
    if (!data.outputs || samples <= 0) return;
    const bool wide = data.symbolicSampleSize == kSample64;
    for (int32 b = 0; b < data.numOutputs; ++b) {
        AudioBusBuffers& bus = data.outputs[b];
        if (!bus.channelBuffers32) continue;
        for (int32 c = 0; c < bus.numChannels; ++c) {
            if (wide && bus.channelBuffers64[c]) std::fill_n(bus.channelBuffers64[c], samples, 0.0);
            else if (!wide && bus.channelBuffers32[c]) std::fill_n(bus.channelBuffers32[c], samples, 0.0f);
        }
        // One bit per channel: two channels give (1 << 2) - 1 = 3. A shift by 64 would be
        // undefined, so 64 channels or more set every bit; a negative count is taken as 0 and sets
        // none.
        bus.silenceFlags = bus.numChannels >= 64 ? ~uint64(0) : (uint64(1) << uint32(std::max(bus.numChannels, 0))) - 1;
    }
}

}  // namespace

ZNXQpn3EffectWrapper::ZNXQpn3EffectWrapper() = default;

ZNXQpn3EffectWrapper::~ZNXQpn3EffectWrapper() {
    // A host that skipped disconnect or terminate.
    releaseController();
    // In a destructor this virtual call resolves to this class's terminate. It is skipped when no
    // service is held, which is why the queue is emptied once more below.
    if (mService) terminate();
    if (xh::client::IXHQuorvel* memory = takeQueuedLinkCalls().memory) memory->Release();
}

tresult XH_COMCALL ZNXQpn3EffectWrapper::queryInterface(const TUID iid, void** obj) {
    if (iid && obj && FUID::fromTUID(iid) == ITeskarPlugin::iid) {
        // The caller gets a counted pointer and must release it. The cast picks the ITeskarPlugin
        // base, whose address can differ from that of the object.
        addRef();
        *obj = static_cast<ITeskarPlugin*>(this);
        return kResultOk;
    }
    return ZQpn3EffectWrapper::queryInterface(iid, obj);
}

tresult XH_COMCALL ZNXQpn3EffectWrapper::initialize(FUnknown* context) {
    const tresult result = ZQpn3EffectWrapper::initialize(context);
    if (result != kResultOk) return result;
    // onUiThread compares against this id, so it decides whether a link call is applied at once or
    // queued.
    mUiThread = std::this_thread::get_id();

    // A storage of another class leaves this null: no observers or meters are made, and the link
    // calls return kResultFalse.
    mLinkStorage = dynamic_cast<ZFervParameterStorage*>(mStorage);
    if (mLinkStorage) {
        ZPluginCore* core = nullptr;
        if (mEffect && mEffect->QueryObject(kZEffectPluginCore, &core)) mLinkStorage->setValueListener(core);
        mLinkStorage->setLinkVersion(getLinkVersion());
        mMemObserver = new ZNXMemObserver;
        mMemObserver->setHandler(this);
        mLinkStorage->addMemoryObserver(mMemObserver);
        // Every meter's entry exists from here on: the meter thread only stores into it.
        mMeterCount = int32_t(mLinkStorage->getMeterDefinitions().size());
        // The slots exist before the observer is added, since values may come in from then on.
        // Without meters mMeters stays null, which process and onMeterValues take as nothing to
        // do.
        if (mMeterCount > 0) {
            mMeters = std::make_unique<MeterSlot[]>(size_t(mMeterCount));
            mMeterObserver = new ZNXMeterObserver;
            mMeterObserver->setHandler(this);
            mLinkStorage->addMeterObserver(mMeterObserver);
        }
    }

    // The getter lives as long as the lookup: the service is used before it goes.
    char8 classText[33];
    ServiceGetterClassText(classText);
    ZNXHostServiceLookup lookup;
    if (ITeskarServiceGetter* getter = lookup.findHostService(context, kServiceKey, classText)) {
        if (ITeskarService* service = getter->getService()) {
            service->addRef();
            mService = service;
        }
    }
    if (!mService) {
        // An interface-model plug-in does not run without the host extension.
        lookup.cleanup();
        // With mService null, terminate skips the service part and still removes the observers
        // made above.
        terminate();
        return kResultFalse;
    }
    xh::client::IXHQuorvel* privateMemory = nullptr;
    if (mService->createMemoryApi(&privateMemory) != kResultOk || !privateMemory) {
        // An extension whose own start failed has a service but no device memory to give:
        // without memory the plug-in does not run either.
        mService->release();
        // Cleared before terminate runs, which would otherwise release the service a second time
        // and detach a plug-in that was never attached.
        mService = nullptr;
        lookup.cleanup();
        terminate();
        return kResultFalse;
    }
    // The storage keeps the private memory until terminate asks for it back; without a linked
    // storage nothing here would use it, so it is returned at once.
    if (mLinkStorage)
        mLinkStorage->setAuxMemoryApi(privateMemory);
    else
        mService->releaseObject(privateMemory);
    // Comes last, so that the extension meets a plug-in whose storage already has its memory.
    mService->attachPlugin(this);
    return kResultOk;
}

tresult XH_COMCALL ZNXQpn3EffectWrapper::terminate() {
    // An attach still queued has nothing left to switch.
    if (xh::client::IXHQuorvel* memory = takeQueuedLinkCalls().memory) memory->Release();
    if (mService) {
        // The storage lets go of the memory before the service takes it back, and the service
        // reference is dropped last because both calls before it still need the service.
        xh::client::IXHQuorvel* privateMemory = mLinkStorage ? mLinkStorage->getAuxMemoryApi() : nullptr;
        if (mLinkStorage) mLinkStorage->setAuxMemoryApi(nullptr);
        if (privateMemory) mService->releaseObject(privateMemory);
        mService->detachPlugin(this);
        mService->release();
        mService = nullptr;
    }
    if (mMeterObserver) {
        if (mLinkStorage) mLinkStorage->removeMeterObserver(mMeterObserver);
        mMeterObserver->setHandler(nullptr);
        mMeterObserver->Release();
        mMeterObserver = nullptr;
    }
    if (mMemObserver) {
        if (mLinkStorage) mLinkStorage->removeMemoryObserver(mMemObserver);
        mMemObserver->setHandler(nullptr);
        mMemObserver->Release();
        mMemObserver = nullptr;
    }
    // From here on the state and link calls are refused, and a second terminate finds nothing left
    // to release.
    mLinkStorage = nullptr;
    return ZQpn3EffectWrapper::terminate();
}

tresult XH_COMCALL ZNXQpn3EffectWrapper::connect(IConnectionPoint* other) {
    const tresult result = ZQpn3EffectWrapper::connect(other);
    if (result != kResultOk) return result;
    // Sent only once the base class has accepted the connection; queryInterface has already added
    // a reference to the pointer.
    void* face = nullptr;
    if (queryInterface(ITeskarPlugin::iid, &face) == kResultOk)
        SendLinkInterface(*this, kLinkPluginMessage, static_cast<ITeskarPlugin*>(face));
    return result;
}

tresult XH_COMCALL ZNXQpn3EffectWrapper::disconnect(IConnectionPoint* other) {
    releaseController();
    return ZQpn3EffectWrapper::disconnect(other);
}

tresult XH_COMCALL ZNXQpn3EffectWrapper::notify(IMessage* message) {
    // The base class sees each message first, and only its kResultFalse leads on to the link
    // message. A controller that arrives later replaces the earlier one, whose reference is
    // released.
    const tresult result = ZQpn3EffectWrapper::notify(message);
    if (result != kResultFalse) return result;
    void* object = ReceiveLinkInterface(message, kLinkControllerMessage, kZLiveLinkController);
    if (!object) return result;
    releaseController();
    mController = static_cast<ITeskarPluginController*>(object);
    return kResultOk;
}

void ZNXQpn3EffectWrapper::releaseController() {
    if (!mController) return;
    ITeskarPluginController* controller = mController;
    // Cleared before the release, so a call that comes back in during it finds no controller.
    mController = nullptr;
    controller->release();
}

tresult XH_COMCALL ZNXQpn3EffectWrapper::getState(IBStream* state) {
    // Drained first, so that the state is read from the memory attached last. The component is
    // built anew on each call because an attach can change both memory and channel.
    ApplyQueuedLinkCalls();
    if (!state || !mEffect || !mLinkStorage || !mLinkStorage->getMemoryApi()) return kResultFalse;
    LinkedComponent component(mLinkStorage->getMemoryApi(), mEffect, mLinkStorage, mLinkStorage->getChannel());
    return component.getState(state);
}

tresult XH_COMCALL ZNXQpn3EffectWrapper::setState(IBStream* state) {
    // Without this a waiting attach would switch the memory after the restore, and the state would
    // have gone to the memory being left.
    ApplyQueuedLinkCalls();
    if (!state || !mEffect || !mLinkStorage || !mLinkStorage->getMemoryApi()) return kResultFalse;
    LinkedComponent component(mLinkStorage->getMemoryApi(), mEffect, mLinkStorage, mLinkStorage->getChannel());
    return component.setState(state);
}

tresult XH_COMCALL ZNXQpn3EffectWrapper::process(ProcessData* data) {
    if (!data) return kResultOk;
    WriteSilence(*data);
    if (!data->outputParameterChanges || !mMeters) return kResultOk;
    const int32 offset = MeterOffset(processSetup.sampleRate, data->numSamples);
    for (int32_t i = 0; i < mMeterCount; ++i) {
        const MeterSlot& slot = mMeters[size_t(i)];
        // The acquire pairs with the release in onMeterValues: once the flag is seen, the value
        // stored before it is visible too. The flag stays set, so the last value is sent again in
        // every later block.
        if (!slot.arrived.load(std::memory_order_acquire)) continue;
        int32 index = 0;
        IParamValueQueue* queue = data->outputParameterChanges->addParameterData(kMeterIdBase + uint32(i), &index);
        if (queue) queue->addPoint(offset, slot.value.load(std::memory_order_relaxed), &index);
    }
    return kResultOk;
}

int32 XH_COMCALL ZNXQpn3EffectWrapper::getPluginKind() {
    return mLinkStorage ? mLinkStorage->getPluginKind() : -1;
}

tresult XH_COMCALL ZNXQpn3EffectWrapper::setHardwareActive(TBool active) {
    if (!mLinkStorage) return kResultFalse;
    if (!onUiThread()) {
        // After the attach that came before it, on the UI thread.
        std::lock_guard lock(mQueuedLock);
        // Marks that a call is waiting, since active alone could not tell a queued false from no
        // call.
        mQueued.hardware = true;
        mQueued.active = active != 0;
        return kResultOk;
    }
    // Older queued calls go first; applied later, they would overwrite this newer flag.
    ApplyQueuedLinkCalls();
    mLinkStorage->setHardwareActive(active != 0);
    return kResultOk;
}

// A queued attach holds its own reference on the memory until it is applied, replaced or dropped;
// a direct one hands the pointer on without adding any.
tresult XH_COMCALL ZNXQpn3EffectWrapper::attachDeviceMemory(xh::client::IXHQuorvel* memory, uint16 channel,
                                                            uint32 reserved) {
    if (!mLinkStorage) return kResultFalse;
    if (!onUiThread()) {
        // The switch rewrites the storage's and the core's values, which the UI thread reads:
        // it waits for the UI thread.
        if (memory) memory->AddRef();
        // If A and then B arrive before the UI thread acts, B stays queued and A is released here,
        // outside the lock, so that whatever its Release runs does not hold up the queue.
        xh::client::IXHQuorvel* replaced = nullptr;
        {
            std::lock_guard lock(mQueuedLock);
            replaced = std::exchange(mQueued.memory, memory);
            // A null memory is queued as well, so this flag and not the pointer says that an
            // attach is waiting.
            mQueued.attach = true;
            mQueued.channel = channel;
            mQueued.reserved = reserved;
        }
        if (replaced) replaced->Release();
        return kResultOk;
    }
    ApplyQueuedLinkCalls();
    applyAttach(memory, channel, reserved);
    return kResultOk;
}

// The caller takes over the reference in the record and works on it without holding the lock.
ZNXQpn3EffectWrapper::QueuedLinkCalls ZNXQpn3EffectWrapper::takeQueuedLinkCalls() {
    std::lock_guard lock(mQueuedLock);
    return std::exchange(mQueued, QueuedLinkCalls{});
}

// With nothing queued all tests fail and the call does nothing. The queue's reference is given
// back only after the attach has used the memory, and also when the storage is gone.
void ZNXQpn3EffectWrapper::ApplyQueuedLinkCalls() {
    const QueuedLinkCalls queued = takeQueuedLinkCalls();
    if (queued.attach && mLinkStorage) applyAttach(queued.memory, queued.channel, queued.reserved);
    if (queued.memory) queued.memory->Release();
    if (queued.hardware && mLinkStorage) mLinkStorage->setHardwareActive(queued.active);
}

// Callers must have checked mLinkStorage. The memory is switched first, so the loop copies the
// storage's values as they stand after the switch into the core; without a core only the storage
// changes.
void ZNXQpn3EffectWrapper::applyAttach(xh::client::IXHQuorvel* memory, uint16 channel, uint32 reserved) {
    mLinkStorage->setMemoryApi(memory, channel, reserved);
    const int32_t count = mLinkStorage->GetNumParameters();
    ZPluginCore* core = nullptr;
    if (mEffect && mEffect->QueryObject(kZEffectPluginCore, &core) && core) {
        for (int32_t i = 0; i < count; ++i) core->SetParameter(i, mLinkStorage->GetPlainValue(i));
    }
    // The editors hear of it from the controller's timer.
    if (auto* controller = dynamic_cast<ZNXQpn3ControllerWrapper*>(mController))
        controller->PostAttach(mLinkStorage->getChannel());
}

// Null until the controller's message has arrived, and again after a disconnect.
void* XH_COMCALL ZNXQpn3EffectWrapper::getControllerHandler() {
    return mController ? mController->getComponentHandler() : nullptr;
}

int32_t ZNXQpn3EffectWrapper::onMemoryChanged(uint16_t, uint16_t, int32_t, const char16_t*) {
    return 0;
}

int32_t ZNXQpn3EffectWrapper::onMeterValues(const uint32_t* values, uint32_t count) {
    if (!mLinkStorage || !values || !mMeters) return 0;
    for (int32_t i = 0; i < mMeterCount; ++i) {
        const uint16_t source = mLinkStorage->meterSource(i);
        // A meter whose source lies beyond the delivered values keeps its last state: with count
        // 3, source 3 is skipped.
        if (source >= count) continue;
        MeterSlot& slot = mMeters[size_t(i)];
        // The integer is converted by value, not reinterpreted as float bits. The value is stored
        // before the flag, or process could publish the initial 0.0.
        slot.value.store(double(mLinkStorage->meterToNormalized(i, double(float(values[source])))),
                         std::memory_order_relaxed);
        slot.arrived.store(true, std::memory_order_release);
    }
    return 0;
}

}  // namespace Kestrafin::Link
