#include "znxqpn3controllerwrapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "dsp/zeffect.h"
#include "dsp/zvubuffer.h"
#include "gui/zguieditor.h"
#include "interfaces/iplugview.h"
#include "devparam/address_tables.h"
#include "devparam/device_value.h"
#include "xhclient/elements.h"
#include "znxhostservice.h"
#include "znxmessages.h"
#include "znxparameters.h"
#include "znxqpn3editorviewwrapper.h"
#include "znxqpn3effectwrapper.h"
#include "zwmqfactory.h"
#include "zfervparameterstorage.h"
#include "zqpn3messages.h"

namespace Kestrafin::Link {

using namespace Kestrafin::Qpn;
using wmq::qpn3::kMeterIdBase;
using xh::client::Element;

namespace {

constexpr uint16_t kCombinedBypass = devparam::kStripBypassAddress;
using devparam::kNoAddress;

// Elements that a device write can reach; the combined bypass and unmapped indices are not.
bool IsDeviceElement(uint16_t address) {
    return address < xh::client::kElementCount;
}

}  // namespace

ZNXQpn3ControllerWrapper::ZNXQpn3ControllerWrapper() = default;

ZNXQpn3ControllerWrapper::~ZNXQpn3ControllerWrapper() {
    releasePlugin();
    if (mMemObserver) {
        mMemObserver->setHandler(nullptr);
        mMemObserver->Release();
    }
}

tresult XH_COMCALL ZNXQpn3ControllerWrapper::queryInterface(const TUID iid, void** obj) {
    if (iid && obj) {
        const FUID asked = FUID::fromTUID(iid);
        if (asked == IExternalEffectUsingHVL::iid) {
            addRef();
            *obj = static_cast<IExternalEffectUsingHVL*>(this);
            return kResultOk;
        }
        if (asked == ITeskarPluginController::iid) {
            addRef();
            *obj = static_cast<ITeskarPluginController*>(this);
            return kResultOk;
        }
    }
    return ZQpn3ControllerWrapper::queryInterface(iid, obj);
}

tresult XH_COMCALL ZNXQpn3ControllerWrapper::initialize(FUnknown* context) {
    const tresult result = ZQpn3ControllerWrapper::initialize(context);
    if (result != kResultOk) return result;
    mUiThread = std::this_thread::get_id();
    if (!mMemObserver) {
        mMemObserver = new ZNXMemObserver;
        mMemObserver->setHandler(this);
    }
    return kResultOk;
}

tresult XH_COMCALL ZNXQpn3ControllerWrapper::terminate() {
    if (mMemObserver) {
        if (mLinkStorage) mLinkStorage->removeMemoryObserver(mMemObserver);
        mMemObserver->setHandler(nullptr);
        mMemObserver->Release();
        mMemObserver = nullptr;
    }
    {
        // as the framework forgets its views
        std::lock_guard<std::mutex> lock(mPendingLock);
        mLinkedViews.clear();
        mPending.clear();
        mDeviceChanges.clear();
    }
    return ZQpn3ControllerWrapper::terminate();
}

tresult XH_COMCALL ZNXQpn3ControllerWrapper::connect(IConnectionPoint* other) {
    const tresult result = ZQpn3ControllerWrapper::connect(other);
    if (result != kResultOk) return result;
    void* face = nullptr;
    if (queryInterface(ITeskarPluginController::iid, &face) == kResultOk)
        SendLinkInterface(*this, kLinkControllerMessage, static_cast<ITeskarPluginController*>(face));
    return result;
}

tresult XH_COMCALL ZNXQpn3ControllerWrapper::disconnect(IConnectionPoint* other) {
    releasePlugin();
    return ZQpn3ControllerWrapper::disconnect(other);
}

tresult XH_COMCALL ZNXQpn3ControllerWrapper::notify(IMessage* message) {
    const tresult result = ZQpn3ControllerWrapper::notify(message);
    if (result != kResultFalse) return result;
    void* object = ReceiveLinkInterface(message, kLinkPluginMessage, kZLiveLinkPlugin);
    if (!object) return result;
    releasePlugin();
    mPlugin = static_cast<ITeskarPlugin*>(object);
    return kResultOk;
}

void ZNXQpn3ControllerWrapper::releasePlugin() {
    if (!mPlugin) return;
    ITeskarPlugin* plugin = mPlugin;
    mPlugin = nullptr;
    plugin->release();
}

void ZNXQpn3ControllerWrapper::SetStorage(ZParameterStorageBase* storage) {
    if (mMemObserver && mLinkStorage) mLinkStorage->removeMemoryObserver(mMemObserver);
    mLinkStorage = dynamic_cast<ZFervParameterStorage*>(storage);
    ZQpn3ControllerWrapper::SetStorage(storage);
    if (mMemObserver && mLinkStorage) mLinkStorage->addMemoryObserver(mMemObserver);
}

void ZNXQpn3ControllerWrapper::RebindStorage(ZParameterStorageBase* storage) {
    // The parameters follow the address table, not the storage's index order: a channel
    // message for the bound storage keeps them, another storage is bound anew. Either way the
    // host reads them again, as after the framework's rebinding.
    if (!storage) return;
    if (storage != GetStorage()) SetStorage(storage);
    TellHostParametersChanged();
}

void ZNXQpn3ControllerWrapper::BuildParameters(ZParameterStorageBase* storage) {
    parameters.removeAll();
    auto* linked = dynamic_cast<ZFervParameterStorage*>(storage);
    if (!linked) return;
    for (const AddressTableEntry& entry : linked->getAddressTable())
        parameters.addParameter(new WMQNXParameter(uint32(entry.index), storage));
    const int32_t meters = int32_t(linked->getMeterDefinitions().size());
    for (int32_t m = 0; m < meters; ++m) parameters.addParameter(new WMQNXMeterParameter(m, linked));
}

int32_t ZNXQpn3ControllerWrapper::coupledIndices(int32 index, int32 (&out)[17]) {
    if (!mLinkStorage) return 0;
    const uint16_t address = mLinkStorage->indexToAddress(index);
    int32_t count = 0;
    auto add = [&](uint16_t coupled) {
        const int32_t i = mLinkStorage->addressToIndex(coupled);
        if (i >= 0) out[count++] = i;
    };
    if (address == Element::FxCompBypass || address == Element::FxEqBypass) {
        add(kCombinedBypass);
    } else if (address == kCombinedBypass) {
        add(Element::FxCompBypass);
        add(Element::FxEqBypass);
    } else if (address == Element::FxMorphValue) {
        for (uint16_t a = Element::FxCompAttack; a <= Element::FxCompScQual; ++a) add(a);
        for (uint16_t a = Element::FxEqHsvFreq; a <= Element::FxEqPeqGain; ++a) add(a);
    }
    return count;
}

void ZNXQpn3ControllerWrapper::BeginGuiEdit(int32 id) {
    ZQpn3ControllerWrapper::BeginGuiEdit(id);
    int32 coupled[17];
    const int32_t n = coupledIndices(id, coupled);
    for (int32_t i = 0; i < n; ++i) ZQpn3ControllerWrapper::BeginGuiEdit(coupled[i]);
}

void ZNXQpn3ControllerWrapper::BeginAutoEdit(int32 id) {
    ZQpn3ControllerWrapper::BeginAutoEdit(id);
    int32 coupled[17];
    const int32_t n = coupledIndices(id, coupled);
    for (int32_t i = 0; i < n; ++i) ZQpn3ControllerWrapper::BeginAutoEdit(coupled[i]);
}

ParamValue XH_COMCALL ZNXQpn3ControllerWrapper::getParamNormalized(ParamID id) {
    if (!mLinkStorage || id >= kMeterIdBase) return 0.0;
    return mLinkStorage->GetNormalizedValue(int32_t(id));
}

int32_t ZNXQpn3ControllerWrapper::plainInteger(int32 index) {
    return devparam::DeviceValue(mLinkStorage->GetPlainValue(index));
}

tresult XH_COMCALL ZNXQpn3ControllerWrapper::setParamNormalized(ParamID id, ParamValue value) {
    const float old = id < kMeterIdBase && mLinkStorage ? mLinkStorage->GetNormalizedValue(int32_t(id)) : 0.0f;
    ZQpn3ControllerWrapper::setParamNormalized(id, value);
    if (id >= kMeterIdBase) {
        if (ZVuBuffer* meters = GetVuBuffer()) {
            meters->PutValue(int32_t(id - kMeterIdBase), float(value), 0);
            meters->Flush();
        }
        return kResultOk;
    }
    if (!mLinkStorage) return kResultOk;
    const int32 index = int32(id);
    const uint16_t address = mLinkStorage->indexToAddress(index);
    // A value the device delivered is not sent back to it.
    if (index != mDeviceHeldIndex)
        mLinkStorage->writeDeviceValue(address, devparam::DeviceValue(mLinkStorage->NormalizedToPlain(index, float(value))));
    if (old == float(value)) return kResultOk;

    if (address != Element::FxCompBypass && address != Element::FxEqBypass && address != kCombinedBypass)
        return kResultOk;
    const int32_t combinedIndex = mLinkStorage->addressToIndex(kCombinedBypass);
    const int32_t compIndex = mLinkStorage->addressToIndex(Element::FxCompBypass);
    const int32_t eqIndex = mLinkStorage->addressToIndex(Element::FxEqBypass);
    if (combinedIndex < 0 || compIndex < 0 || eqIndex < 0) return kResultOk;
    if (address == kCombinedBypass) {
        // The strip effect may already have set both bypasses itself: they reach the device
        // here, which writes only what it does not hold.
        mLinkStorage->writeDeviceValue(Element::FxCompBypass, plainInteger(compIndex));
        mLinkStorage->writeDeviceValue(Element::FxEqBypass, plainInteger(eqIndex));
    }
    const int32_t combined = plainInteger(combinedIndex);
    const int32_t both = plainInteger(compIndex) & plainInteger(eqIndex);
    if (combined == both) return kResultOk;
    if (address == kCombinedBypass) {
        // The combined bypass sets both bypasses.
        const struct {
            int32_t index;
            uint16_t address;
        } parts[2] = {{compIndex, Element::FxCompBypass}, {eqIndex, Element::FxEqBypass}};
        for (const auto& part : parts) {
            if (plainInteger(part.index) == combined) continue;
            BeginAutoEdit(part.index);
            setLocalAndPerform(part.index, mLinkStorage->PlainToNormalized(part.index, float(combined)));
            mLinkStorage->writeDeviceValue(part.address, combined);
        }
    } else {
        // A single bypass moves the combined one to "both on".
        BeginAutoEdit(combinedIndex);
        setLocalAndPerform(combinedIndex, mLinkStorage->PlainToNormalized(combinedIndex, float(both)));
        mLinkStorage->writeDeviceValue(kCombinedBypass, both);
    }
    return kResultOk;
}

void ZNXQpn3ControllerWrapper::setAndPerform(int32 index, ParamValue value) {
    setParamNormalized(ParamID(index), value);
    performEdit(ParamID(index), value);
}

void ZNXQpn3ControllerWrapper::setLocalAndPerform(int32 index, ParamValue value) {
    ZQpn3ControllerWrapper::setParamNormalized(ParamID(index), value);
    performEdit(ParamID(index), value);
}

tresult XH_COMCALL ZNXQpn3ControllerWrapper::setComponentState(IBStream*) {
    if (!mLinkStorage) return kResultOk;
    const auto& table = mLinkStorage->getAddressTable();
    // The morph value first, so that the device's own morphing cannot overwrite the
    // individual values written after it.
    for (const AddressTableEntry& entry : table) {
        if (entry.address == Element::FxMorphValue) {
            mLinkStorage->writeDeviceValue(entry.address, plainInteger(entry.index));
            break;
        }
    }
    for (const AddressTableEntry& entry : table) {
        if (!IsDeviceElement(entry.address) || entry.address == Element::FxMorphValue) continue;
        mLinkStorage->writeDeviceValue(entry.address, plainInteger(entry.index));
    }
    return kResultOk;
}

IPlugView* XH_COMCALL ZNXQpn3ControllerWrapper::createView(FIDString name) {
    if (!name || std::strcmp(name, "editor") != 0) return nullptr;
    auto* view = new ZNXQpn3EditorViewWrapper(this);
    ZWmqFactory* factory = GetWmqFactory();
    ZGuiEditor* editor = factory ? factory->CreateEditor(static_cast<ZEditorWrapper*>(view)) : nullptr;
    view->SetGuiEditor(editor);
    if (editor) editor->HandleMessage(kZEditorStorage, GetStorage());
    if (mLinkStorage) mLinkStorage->sendControlSwitchOn();
    return static_cast<IPlugView*>(view);
}

void ZNXQpn3ControllerWrapper::AddEditorView(ZQpn3EditorViewLink* view) {
    ZQpn3ControllerWrapper::AddEditorView(view);
    if (auto* linked = dynamic_cast<ZNXQpn3EditorViewWrapper*>(view)) {
        std::lock_guard<std::mutex> lock(mPendingLock);
        mLinkedViews.push_back(linked);
    }
}

void ZNXQpn3ControllerWrapper::RemoveEditorView(ZQpn3EditorViewLink* view) {
    ZQpn3ControllerWrapper::RemoveEditorView(view);
    std::lock_guard<std::mutex> lock(mPendingLock);
    mLinkedViews.erase(std::remove(mLinkedViews.begin(), mLinkedViews.end(), view), mLinkedViews.end());
}

ZNXQpn3ControllerWrapper::Pending& ZNXQpn3ControllerWrapper::PendingFor(bool attach, uint16_t address,
                                                                         uint16_t channel) {
    // The editors read the device when they hear of it: a notice not yet handed on only
    // takes the newer values, so a burst of device changes keeps the queue short.
    for (Pending& notice : mPending) {
        if (notice.attach == attach && (attach || (notice.change.address == address && notice.change.channel == channel)))
            return notice;
    }
    return mPending.emplace_back();
}

void ZNXQpn3ControllerWrapper::PostAttach(uint16_t channel) {
    std::lock_guard<std::mutex> lock(mPendingLock);
    Pending& notice = PendingFor(true, xh::client::MorphSystemName, channel);
    notice.attach = true;
    notice.change = {xh::client::MorphSystemName, channel, 0, nullptr};
}

void ZNXQpn3ControllerWrapper::OnTimerFired() {
    // An attach from another thread first: the device changes below are read on the memory
    // and channel it leaves the storage on.
    if (auto* processor = dynamic_cast<ZNXQpn3EffectWrapper*>(mPlugin)) processor->ApplyQueuedLinkCalls();
    ApplyDeviceChanges();
    ZQpn3ControllerWrapper::OnTimerFired();
    DeliverToEditors();
}

void ZNXQpn3ControllerWrapper::ApplyDeviceChanges() {
    // A change that an applied one causes (a write with notification) comes back on this
    // thread and goes in at once, before the rest, as it would without the queue.
    if (mApplying) return;
    std::vector<uint16_t> addresses;
    {
        std::lock_guard<std::mutex> lock(mPendingLock);
        addresses.swap(mDeviceChanges);
    }
    mApplying = true;
    for (uint16_t address : addresses) {
        if (!mLinkStorage) break;
        // The device's value now, on the memory and channel the storage works on now: a
        // change heard before an attach cannot land on the new channel.
        const int32_t index = mLinkStorage->addressToIndex(address);
        if (index >= 0) ApplyDeviceChange(index, mLinkStorage->readDeviceValue(address));
    }
    mApplying = false;
}

void ZNXQpn3ControllerWrapper::ApplyDeviceChange(int32 index, int32_t value) {
    if (int32_t(mLinkStorage->GetPlainValue(index)) == value) return;
    const float normalized = mLinkStorage->PlainToNormalized(index, float(value));
    BeginAutoEdit(index);
    const int32 held = std::exchange(mDeviceHeldIndex, index);
    setAndPerform(index, normalized);
    mDeviceHeldIndex = held;
}

void ZNXQpn3ControllerWrapper::DeliverToEditors() {
    std::vector<Pending> pending;
    std::vector<ZNXQpn3EditorViewWrapper*> views;
    {
        std::lock_guard<std::mutex> lock(mPendingLock);
        pending.swap(mPending);
        views = mLinkedViews;
    }
    for (Pending& notice : pending) {
        notice.change.text = notice.hasText ? notice.text.c_str() : nullptr;
        if (notice.attach) {
            // Through the processor, to every editor connected to it, as the attach would.
            // A host that terminates the processor first leaves the effect's address behind.
            ZEffect* effect = GetEffect();
            if (!effect || !ZLiveObjects::Contains(kZLiveEffect, effect)) continue;
            const int32_t count = mLinkStorage ? mLinkStorage->GetNumParameters() : 0;
            for (int32_t i = 0; i < count; ++i) {
                int32_t index = i;
                effect->SendToWrapper(kZEditorParameterChanged, &index);
            }
            effect->SendToWrapper(kZEditorDeviceChange, &notice.change);
            continue;
        }
        for (ZNXQpn3EditorViewWrapper* view : views)
            if (ZGuiEditor* editor = view->GetGuiEditor()) editor->HandleMessage(kZEditorDeviceChange, &notice.change);
    }
}

tresult XH_COMCALL ZNXQpn3ControllerWrapper::connectHostService() {
    char8 classText[33];
    ServiceGetterClassText(classText);
    ZNXHostServiceLookup lookup;
    ITeskarServiceGetter* getter = lookup.findHostService(getHostContext(), kServiceKey, classText);
    if (!getter) return kResultFalse;
    ITeskarService* service = getter->getService();
    if (!service || !mPlugin) return kResultFalse;
    return service->connectPlugin(mPlugin);
}

tresult XH_COMCALL ZNXQpn3ControllerWrapper::getHvlVersion(float* version) {
    if (!version) return kInvalidArgument;
    *version = 1.0f;
    return kResultOk;
}

void* XH_COMCALL ZNXQpn3ControllerWrapper::getComponentHandler() {
    return EditController::getComponentHandler();
}

int32_t ZNXQpn3ControllerWrapper::onMemoryChanged(uint16_t address, uint16_t channel, int32_t value,
                                                  const char16_t* text) {
    if (mLinkStorage && !mLinkStorage->isReady()) return 1;
    {
        std::lock_guard<std::mutex> lock(mPendingLock);
        if (!mLinkedViews.empty()) {
            Pending& notice = PendingFor(false, address, channel);
            notice.change = {address, channel, value, nullptr};
            notice.hasText = text != nullptr;
            notice.text = text ? text : u"";
        }
    }
    if (!mLinkStorage) return 0;
    const int32_t index = mLinkStorage->addressToIndex(address);
    // Elements that no parameter maps (the morph name) concern only the editors.
    if (index < 0) return 0;
    if (std::this_thread::get_id() != mUiThread) {
        // The framework's values, gestures and views and the host's handler belong to the UI
        // thread: the timer applies it there.
        // One entry per address: the tick reads the device's value then, so a burst of
        // changes keeps the queue as short as the address table.
        std::lock_guard<std::mutex> lock(mPendingLock);
        if (std::find(mDeviceChanges.begin(), mDeviceChanges.end(), address) == mDeviceChanges.end())
            mDeviceChanges.push_back(address);
        return 0;
    }
    ApplyDeviceChanges();
    ApplyDeviceChange(index, value);
    return 0;
}

}  // namespace Kestrafin::Link
