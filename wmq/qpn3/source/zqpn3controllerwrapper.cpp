/*
 * Keeps the host, the effect shared with the processor and the open editor views in step.
 * Connection messages reach notify, which installs the effect and its storage, and SetStorage
 * builds the host's parameter list from that storage. A host value then runs through
 * setParamNormalized into the effect, and whatever else the effect moved comes back as automatic
 * edits; editor values enter through SetParamFromGui or ReportParameter. The effect and storage
 * are not owned here and are null before a connection and after a disconnection, so the methods
 * that use them check first.
 */
#include "zqpn3controllerwrapper.h"

#include <cstring>

#include <algorithm>
#include <string>

#include "dsp/zeffect.h"
#include "dsp/zliveobjects.h"
#include "dsp/zvubuffer.h"
#include "gui/ztiming.h"
#include "interfaces/iplugview.h"
#include "misc/zassert.h"
#include "old/zparameterstoragebase.h"
#include "qpngui/lib/cqpnguitimer.h"
#include "xhplat/text.h"
#include "xhplat/thread.h"
#include "xmlrepresentationhelper.h"
#include "zpluginfo.h"
#include "zqpn3classid.h"
#include "zqpn3messages.h"
#include "zqpn3parameters.h"
#include "zqpn3stream.h"
#include "zwmqfactory.h"

using namespace Kestrafin;
using namespace Kestrafin::Qpn;
using namespace wmq::qpn3;

namespace {

constexpr const char* kControllerWrapperSource = "wmq/qpn3/source/zqpn3controllerwrapper";
constexpr const char* kGenericRepresentation = "Generic";

// BuildParameters and RebindStorage both count with this, so the expected length of the parameter
// list matches what was built.
int32_t MidiParameterCount() {
    return PluginInfo::HasMidiInput() ? kMidiParameterCount : 0;
}

// Restores the re-entry flag on every way out of setParamNormalized.
class ReentryGuard {
public:
    explicit ReentryGuard(bool& flag) : mFlag(flag), mOld(flag) { mFlag = true; }
    ~ReentryGuard() { mFlag = mOld; }
    ReentryGuard(const ReentryGuard&) = delete;
    ReentryGuard& operator=(const ReentryGuard&) = delete;

private:
    bool& mFlag;
    bool mOld;
};

}  // namespace

QPNGUI::CBaseObject::CMessageResult ZQpn3ControllerWrapper::TimerTarget::notify(CBaseObject* /*sender*/,
                                                                                QPNGUI::IdStringPtr message) {
    // Message ids are compared by address, not by text.
    if (message != QPNGUI::CQPNGUITimer::kMsgTimer) return kMessageUnknown;
    mOwner.OnTimerFired();
    return kMessageNotified;
}

ZQpn3ControllerWrapper::ZQpn3ControllerWrapper() {
    mWmqFactory = ZWmqFactory::Get();
    if (mWmqFactory == 0) WMQ_ASSERT("mWmqFactory != 0", kControllerWrapperSource, __LINE__);
    // The meter buffer lives as long as the controller, not the effect, so an editor can hold its
    // address across a disconnection.
    mVuBuffer = new ZVuBuffer(PluginInfo::GetMeterChannelCount(), 0.0f);
}

ZQpn3ControllerWrapper::~ZQpn3ControllerWrapper() {
    StopTimer();
    delete mVuBuffer;
    if (mWmqFactory) mWmqFactory->Release();
}

tresult XH_COMCALL ZQpn3ControllerWrapper::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    if (iid) {
        KESTRAFIN_QUERY_INTERFACE(iid, obj, IMidiMapping)
        KESTRAFIN_QUERY_INTERFACE(iid, obj, IXmlRepresentationController)
        KESTRAFIN_QUERY_INTERFACE(iid, obj, IHostTimerHandler)
    }
    return EditControllerEx1::queryInterface(iid, obj);
}

tresult XH_COMCALL ZQpn3ControllerWrapper::initialize(FUnknown* context) {
    const tresult result = EditControllerEx1::initialize(context);
    if (result != kResultOk) return result;
    StartTimer(context);
    return kResultOk;
}

// Stopping first keeps a second start from leaving two timers running. The kit timer is the
// fallback when the context has no run loop or the loop refuses the registration. mRunLoop is set
// only after a successful registration, so a non-null mRunLoop means there is a timer to
// unregister.
void ZQpn3ControllerWrapper::StartTimer(FUnknown* context) {
    StopTimer();
    FUnknownPtr<IHostRunLoop> runLoop(context);
    if (runLoop && runLoop->registerTimer(this, kZGestureTimerInterval) == kResultOk) {
        mRunLoop = runLoop;
        return;
    }
    mKitTimer = new QPNGUI::CQPNGUITimer(&mTimerTarget, kZGestureTimerInterval, true);
}

void ZQpn3ControllerWrapper::StopTimer() {
    if (mRunLoop) {
        // The run loop holds a reference to this controller until then.
        IPtr<IHostRunLoop> runLoop = mRunLoop;
        // The member is cleared before the call, so a nested StopTimer finds nothing to do, while
        // the local pointer keeps the loop alive until unregisterTimer has returned.
        mRunLoop = nullptr;
        runLoop->unregisterTimer(this);
    }
    if (mKitTimer) {
        mKitTimer->stop();
        mKitTimer->forget();
        mKitTimer = nullptr;
    }
}

bool ZQpn3ControllerWrapper::IsTimerRunning() const {
    return mRunLoop || (mKitTimer && mKitTimer->isRunning());
}

tresult XH_COMCALL ZQpn3ControllerWrapper::terminate() {
    // The order matters: with the timer stopped, no tick meets a half-cleared controller. Open
    // gestures end while the parameters and the base class are still in place, because the gesture
    // book reaches the host through this object's endEdit. The parameters, which hold the storage,
    // go before the effect pointer.
    StopTimer();
    EndAllAutoEdits();
    EndAllGuiEdits();
    SetStorage(nullptr);
    SetEffect(nullptr);
    mEditorViews.clear();
    mAttachedView = nullptr;
    return EditControllerEx1::terminate();
}

// Gesture starts and the overdue check both take their time from here, so they are measured on the
// same clock as long as the source stays the same. Losing the run loop or installing a clock
// changes the source.
uint32_t ZQpn3ControllerWrapper::NowMs() {
    if (mClock) return mClock->NowMs();
    if (mRunLoop) return mRunLoop->getTicks();
    return xhplat::TickCount32();
}

void XH_COMCALL ZQpn3ControllerWrapper::onTimer() {
    OnTimerFired();
}

void ZQpn3ControllerWrapper::OnTimerFired() {
    mGestures.EndOverdue(NowMs());
    ResendBypass();
}

void ZQpn3ControllerWrapper::ResendBypass() {
    // process may not call the editor; a bypass it changed reaches the editor from here.
    // A host that terminates the processor before disconnecting leaves the address behind.
    if (!mEffect || !ZLiveObjects::Contains(kZLiveEffect, mEffect)) return;
    const bool bypass = mEffect->GetBypass();
    if (bypass == mShownBypass) return;
    // Stored before sending, because the message carries the address of this member as its data
    // and the receiver must find the new value there.
    mShownBypass = bypass;
    mEffect->SendToWrapper(kZEffectBypass, &mShownBypass);
}

tresult XH_COMCALL ZQpn3ControllerWrapper::notify(IMessage* message) {
    if (!message || IsMessage(message, kTextMessageId)) return EditControllerEx1::notify(message);

    if (IsMessage(message, kConnectEffectPointer)) {
        auto* effect = static_cast<ZEffect*>(FindAddressedObject(message, kZLiveEffect));
        if (!effect) return kResultFalse;
        // Stays null when the effect does not answer the query; SetStorage then leaves the
        // parameter list empty.
        ZParameterStorageBase* storage = nullptr;
        effect->QueryObject(kZEffectParameterStorage, &storage);
        SetEffect(effect);
        SetStorage(storage);
        return kResultOk;
    }
    if (IsMessage(message, kDisconnectEffectPointer)) {
        // The parameter objects point into the storage, so they are removed before the effect is
        // let go.
        SetStorage(nullptr);
        SetEffect(nullptr);
        return kResultOk;
    }
    const bool stereo = IsMessage(message, kStereoMessage);
    const bool mono = IsMessage(message, kMonoMessage);
    const bool numChannel = IsMessage(message, kNumChannelMessage);
    if (stereo || mono || numChannel) {
        auto* effect = static_cast<ZEffect*>(FindAddressedObject(message, kZLiveEffect));
        if (!effect) return kResultFalse;
        // A channel change leaves mEffect as it is; the addressed effect is asked for its new
        // storage, and the existing parameter objects are bound to that instead of being built
        // anew.
        ZParameterStorageBase* storage = nullptr;
        effect->QueryObject(kZEffectParameterStorage, &storage);
        if (numChannel) {
            // Starts from the current count, so an effect that does not answer leaves it
            // unchanged.
            int32_t channels = mChannelCount;
            if (effect->QueryObject(kZEffectInputChannels, &channels)) mChannelCount = channels;
        } else {
            mChannelCount = stereo ? 2 : 1;
        }
        RebindStorage(storage);
        return kResultOk;
    }
    if (IsMessage(message, kActiveMessage)) {
        uint8_t active = 0;
        if (ReadFirstByte(message, active)) SetProcessorActive(active != 0);
        return kResultFalse;
    }
    return kResultFalse;
}

// The stream is not read: the values come from the storage shared with the effect. They go
// straight into the parameter objects, so neither the effect nor the host is sent an edit. Index i
// fits both sides because BuildParameters adds the storage parameters first.
tresult XH_COMCALL ZQpn3ControllerWrapper::setComponentState(IBStream* /*state*/) {
    if (!mStorage) return kResultOk;
    const int32_t count = mStorage->GetNumParameters();
    for (int32_t i = 0; i < count; ++i) {
        if (Parameter* parameter = parameters.getParameterByIndex(i))
            parameter->setNormalized(mStorage->GetNormalizedValue(i));
    }
    return kResultOk;
}

tresult XH_COMCALL ZQpn3ControllerWrapper::setState(IBStream* /*state*/) {
    return kResultOk;
}

tresult XH_COMCALL ZQpn3ControllerWrapper::getState(IBStream* /*state*/) {
    return kResultOk;
}

tresult XH_COMCALL ZQpn3ControllerWrapper::setParamNormalized(ParamID id, ParamValue value) {
    // An unchanged value ends here, before the effect, the meter buffer and the views, which also
    // stops a host from echoing a value round in circles.
    if (Parameter* parameter = getParameterObject(id); parameter && parameter->getNormalized() == value)
        return kResultOk;
    tresult result = EditControllerEx1::setParamNormalized(id, value);
    // A host callback made from below only sets the host parameter.
    if (mReentry) return kResultFalse;
    // The effect takes what the parameter holds: a value beyond 0..1 held at its end, a NaN
    // not taken.
    if (Parameter* parameter = id < kMeterIdBase ? getParameterObject(id) : nullptr) value = parameter->getNormalized();
    ReentryGuard guard(mReentry);

    if (id < kMeterIdBase) {
        if (mEffect && mStorage) {
            const int32_t count = mStorage->GetNumParameters();
            mValueCache.resize(size_t(std::max(count, 0)));
            // The values before the change are kept so that side effects can be told apart. If
            // parameter 3 is set to 0.5 and the effect thereby moves parameter 7 from 0.25 to
            // 0.75, then 7 is expected at 0.25, found at 0.75 and reported. Parameter 3 itself is
            // compared with the value sent, so it is reported too if the effect stored something
            // else.
            for (int32_t i = 0; i < count; ++i) mValueCache[size_t(i)] = mStorage->GetNormalizedValue(i);
            mEffect->SetParameter(int32_t(id), float(value));
            // Whatever else the effect moved goes to the host as an automatic edit.
            for (int32_t i = 0; i < count; ++i) {
                const float expected = uint32_t(i) == id ? float(value) : mValueCache[size_t(i)];
                const float now = mStorage->GetNormalizedValue(i);
                if (now == expected) continue;
                // The gesture is opened but not closed here: further changes can join it, and the
                // timer ends it once it is overdue.
                BeginAutoEdit(i);
                performEdit(ParamID(i), now);
                // The base class is called directly. The override would see mReentry set and
                // return kResultFalse, which would end this loop after the first reported
                // parameter.
                result = EditControllerEx1::setParamNormalized(ParamID(i), now);
                if (result != kResultOk) break;
            }
        }
    } else if (id < kMidiIdBase) {
        // The distance from kMeterIdBase is the meter channel. Ids from kMidiIdBase up take
        // neither branch, so MIDI values reach the views but not the effect.
        mVuBuffer->PutValue(int32_t(id - kMeterIdBase), float(value), 0);
        mVuBuffer->Flush();
    }
    // The list is walked in place, so ParameterChanged must not add or remove views;
    // SetProcessorActive works on a copy instead.
    for (ZQpn3EditorViewLink* view : mEditorViews) view->ParameterChanged(id, value);
    return result;
}

namespace {
ZQpn3EditorViewFactory gEditorViewFactory = nullptr;
}

void ZQpn3ControllerWrapper::SetEditorViewFactory(ZQpn3EditorViewFactory factory) {
    gEditorViewFactory = factory;
}

IPlugView* XH_COMCALL ZQpn3ControllerWrapper::createView(FIDString name) {
    if (!name || std::strcmp(name, "editor") != 0 || !gEditorViewFactory) return nullptr;
    return gEditorViewFactory(*this, mWmqFactory);
}

void ZQpn3ControllerWrapper::editorAttached(IPlugView* view) {
    // A view that does not implement the link is ignored, and the view attached before stays
    // current.
    if (auto* link = dynamic_cast<ZQpn3EditorViewLink*>(view)) mAttachedView = link;
}

void ZQpn3ControllerWrapper::editorRemoved(IPlugView* view) {
    auto* link = dynamic_cast<ZQpn3EditorViewLink*>(view);
    // Removing another view must not clear the attached one, as several can be open at once.
    if (link && link == mAttachedView) mAttachedView = nullptr;
}

tresult XH_COMCALL ZQpn3ControllerWrapper::getMidiControllerAssignment(int32 /*busIndex*/, int16 /*channel*/,
                                                                       CtrlNumber midiControllerNumber, ParamID& id) {
    // As an unsigned number a negative controller becomes large, -1 for instance 65535, so one
    // comparison rejects both ends of the range. Controller 7 gives kMidiIdBase + 7.
    const uint16_t number = uint16_t(midiControllerNumber);
    if (!PluginInfo::HasMidiInput() || number >= uint16_t(kCountCtrlNumber)) return kResultFalse;
    id = kMidiIdBase + number;
    return kResultTrue;
}

tresult XH_COMCALL ZQpn3ControllerWrapper::getXmlRepresentationStream(RepresentationInfo& info, IBStream* stream) {
    if (!mEffect || !mEffect->HasXmlRepresentation() || !stream) return kResultFalse;
    // The name is measured up to the array's size, so one that fills the array without a
    // terminator is not read past its end.
    size_t length = 0;
    while (length < size_t(RepresentationInfo::kNameSize) && info.name[length]) ++length;
    if (std::string(info.name, length) != kGenericRepresentation) return kResultFalse;
    FUID processorId;
    MakeClassId(processorId, PluginInfo::GetUniqueId(), PluginInfo::GetName(), false);
    {
        XmlRepresentationHelper writer(info, PluginInfo::GetVendorName(), PluginInfo::GetName(),
                                       processorId.toTUID(), stream);
        writer.StartPage("Main Page");
        // The effect writes the page's content to the same host stream the writer uses, so its
        // call has to stay between StartPage and EndPage.
        ZQpn3Stream framework(stream);
        mEffect->WriteXmlRepresentation(&framework);
        writer.EndPage();
    }
    return kResultOk;
}

tresult ZQpn3ControllerWrapper::SendBinaryMessage(const char* messageId, const char* attributeId, const void* data,
                                                  uint32 size) {
    return SendBinary(*this, messageId, attributeId, data, size);
}

void ZQpn3ControllerWrapper::AddEditorView(ZQpn3EditorViewLink* view) {
    mEditorViews.push_back(view);
}

void ZQpn3ControllerWrapper::RemoveEditorView(ZQpn3EditorViewLink* view) {
    // Removes each entry for the view, so one call is enough even if it was added twice; an
    // unknown view changes nothing.
    mEditorViews.erase(std::remove(mEditorViews.begin(), mEditorViews.end(), view), mEditorViews.end());
}

void ZQpn3ControllerWrapper::BuildUnits(ZParameterStorageBase* storage) {
    units.clear();
    if (!storage) return;
    const int32_t count = storage->GetNumUnits();
    for (int32_t u = 0; u < count; ++u) {
        ZUnitDefine unit;
        storage->GetUnit(u, unit);
        if (unit.id == 0) continue;
        const std::u16string name = xhplat::Utf8ToUtf16(unit.name.data());
        addUnit(new Unit(name.c_str(), unit.id, unit.parentId, kNoProgramListId));
    }
}

// The order is a rule other methods rely on: storage parameters first, so that list index,
// parameter id and storage index are the same number, then meters, then MIDI controllers. With 10
// storage parameters and 2 meters, indexes 0 to 9 belong to the storage and 10 and 11 to the
// meters.
void ZQpn3ControllerWrapper::BuildParameters(ZParameterStorageBase* storage) {
    parameters.removeAll();
    if (!storage) return;
    BuildUnits(storage);
    const int32_t count = storage->GetNumParameters();
    for (int32_t i = 0; i < count; ++i) parameters.addParameter(new WMQParameter(uint32(i), storage));
    const int32_t meters = PluginInfo::GetMeterChannelCount();
    for (int32_t n = 0; n < meters; ++n) parameters.addParameter(new WMQVuParameter(kMeterIdBase + uint32(n)));
    const int32_t midi = MidiParameterCount();
    for (int32_t c = 0; c < midi; ++c) parameters.addParameter(new WMQMidiParameter(kMidiIdBase + uint32(c)));
}

void ZQpn3ControllerWrapper::RebindStorage(ZParameterStorageBase* storage) {
    if (!storage) return;
    mStorage = storage;
    const int32_t numParams = storage->GetNumParameters();
    const int32_t numVus = PluginInfo::GetMeterChannelCount();
    const int32_t numMidiCtrl = MidiParameterCount();
    const int32_t numAllParams = parameters.getParameterCount();
    // Equal totals let the existing objects be kept, so the host's ids stay valid: 10 storage
    // parameters, 2 meters and no MIDI need a list of 12.
    if (numParams + numVus + numMidiCtrl != numAllParams) {
        WMQ_ASSERT("numParams + numVus + numMidiCtrl == numAllParams", kControllerWrapperSource, __LINE__);
        // No parameter may keep the storage the effect has deleted.
        BuildParameters(storage);
    }
    for (int32_t i = 0; i < numParams; ++i) {
        auto* parameter = dynamic_cast<WMQParameter*>(parameters.getParameterByIndex(i));
        if (parameter) parameter->SetStorage(storage, uint32(i));
    }
    TellHostParametersChanged();
}

void ZQpn3ControllerWrapper::TellHostParametersChanged() {
    if (!componentHandler) return;
    componentHandler->restartComponent(kParamTitlesChanged);
    componentHandler->restartComponent(kParamValuesChanged);
    // Rebinding is no edit by the user, so the host is told that nothing needs saving.
    if (componentHandler2) componentHandler2->setDirty(false);
}

void ZQpn3ControllerWrapper::SetParamFromGui(ParamID id, float value) {
    // The effect takes the value, and its side effects are reported, before the host hears of this
    // edit. performEdit follows even when setParamNormalized found the value unchanged. No gesture
    // is opened here; that is the job of BeginGuiEdit and EndGuiEdit.
    setParamNormalized(id, value);
    performEdit(id, value);
}

void ZQpn3ControllerWrapper::SetEffect(ZEffect* effect) {
    mEffect = effect;
    // The effect's present bypass counts as already shown, so the timer sends nothing until it
    // changes.
    mShownBypass = effect ? effect->GetBypass() : false;
}

void ZQpn3ControllerWrapper::SetStorage(ZParameterStorageBase* storage) {
    mStorage = storage;
    BuildParameters(storage);
}

void ZQpn3ControllerWrapper::BeginGuiEdit(int32 id) {
    mGestures.BeginGui(id, NowMs());
}

void ZQpn3ControllerWrapper::EndGuiEdit(int32 id) {
    mGestures.EndGui(id);
}

void ZQpn3ControllerWrapper::EndAllGuiEdits() {
    mGestures.EndAllGui();
}

void ZQpn3ControllerWrapper::BeginAutoEdit(int32 id) {
    // setParamNormalized comes here with the current time for each automatic change, so the wait
    // before the gesture ends runs from the latest one.
    mGestures.BeginAuto(id, NowMs());
}

void ZQpn3ControllerWrapper::EndAutoEdit(int32 id) {
    mGestures.EndAuto(id);
}

void ZQpn3ControllerWrapper::EndAllAutoEdits() {
    mGestures.EndAllAuto();
}

void ZQpn3ControllerWrapper::SetProcessorActive(bool active) {
    // Stored before the views are told, so a view that asks IsProcessorActive from its callback
    // gets the new state.
    mProcessorActive = active;
    // The attached view and every other open one: a host may show more than one editor.
    if (mAttachedView) mAttachedView->SetMeterActive(active);
    // A callback may add or remove views, so the loop runs over a copy and looks each view up in
    // the live list before calling it. The attached view is left out because it has already been
    // told.
    const std::vector<ZQpn3EditorViewLink*> views = mEditorViews;
    for (ZQpn3EditorViewLink* view : views) {
        if (view != mAttachedView && std::find(mEditorViews.begin(), mEditorViews.end(), view) != mEditorViews.end())
            view->SetMeterActive(active);
    }
}

bool ZQpn3ControllerWrapper::IsProcessorActive() {
    return mProcessorActive;
}

void ZQpn3ControllerWrapper::ReportValue(int32 index, float value) {
    // The storage already holds this value, so the base class setter is used: it updates the host
    // parameter without sending the value back through the effect.
    mGestures.Single(index, [&] {
        performEdit(ParamID(index), value);
        EditControllerEx1::setParamNormalized(ParamID(index), value);
    });
}

void ZQpn3ControllerWrapper::ReportParameter(int32 index) {
    if (!mStorage) return;
    if (index != -1) {
        // A single index is reported even when the host parameter already has the value, and it
        // goes to the storage unchecked, so it must be a valid storage index.
        ReportValue(index, mStorage->GetNormalizedValue(index));
        return;
    }
    const int32_t count = mStorage->GetNumParameters();
    for (int32_t i = 0; i < count; ++i) {
        const float value = mStorage->GetNormalizedValue(i);
        Parameter* parameter = getParameterObject(ParamID(i));
        // The exact comparison works because a parameter last set from the same float holds just
        // that number as a double. A storage value of 0.25 against a parameter at 0.5 is reported;
        // equal ones cost the host nothing.
        if (!parameter || parameter->getNormalized() != double(value)) ReportValue(i, value);
    }
}

bool ZQpn3ControllerWrapper::SendToEffect(int32_t code, void* data) {
    return mEffect ? mEffect->ReceiveFromEditor(code, data) : false;
}

bool ZQpn3ControllerWrapper::QueryObject(int32_t code, void* out) {
    // Answered before the effect is asked, so the editor reads the buffer that setParamNormalized
    // fills, and gets it even while no effect is connected.
    if (code == kZEffectVuBuffer && out) {
        *static_cast<ZVuBuffer**>(out) = mVuBuffer;
        return true;
    }
    return mEffect ? mEffect->QueryObject(code, out) : false;
}
