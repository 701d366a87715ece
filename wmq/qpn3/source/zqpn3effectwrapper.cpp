/*
 * Runs a WMQ effect as a QPN3 audio processor. Initialising creates the effect, its parameter
 * storage, its core and the audio and event busses. Each process call then turns host parameter
 * points, notes and transport into the effect's change list, MIDI messages and context, runs one
 * block and reports the meters. The effect's address goes to the connected peer by message, and
 * editor links arrive the same way, so both sides must withdraw an address before the object
 * behind it goes. A change of bus arrangement may replace the storage while the effect stays, with
 * open editors closed around the swap.
 */
#include "zqpn3effectwrapper.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "dsp/parameterchangelist.h"
#include "dsp/zeffect.h"
#include "dsp/zliveobjects.h"
#include "dsp/zvubuffer.h"
#include "misc/zassert.h"
#include "old/zparameterstoragebase.h"
#include "wmq/dsp/dsp_guards.h"
#include "xhplat/process.h"
#include "xhplat/text.h"
#include "zeditorlink.h"
#include "zpluginfo.h"
#include "zqpn3classid.h"
#include "zqpn3messages.h"
#include "zqpn3presetstate.h"
#include "zqpn3stream.h"
#include "zwmqfactory.h"

using namespace Kestrafin;
using namespace Kestrafin::Qpn;
using namespace wmq::qpn3;

namespace {

constexpr const char* kEffectWrapperSource = "wmq/qpn3/source/zqpn3effectwrapper";

// Any object of this module: its address names the module file.
const char kModuleAnchor = 0;

// MIDI status bytes the host's events and controller parameters become.
constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kControlChange = 0xB0;
constexpr uint8_t kPitchBend = 0xE0;
constexpr double kMaxDataByte = 127.0;
// A bend value has 14 bits, so its top is 2^14 - 1 = 16383; it is sent as two 7-bit data bytes.
constexpr double kMaxBend = 16383.0;

// Host transport bits 1..3 and 8..15 keep their positions.
constexpr uint32 kContextFlagMask = 0xFF0Eu;

// GetHostName without a host, its application interface or its name.
constexpr int32_t kHostNameError = kZResultError;

// value x scale truncated to an integer in 0..scale; false for NaN.
bool ScaleToByteRange(double value, double scale, int32_t& out) {
    // With scale 127, 0.5 gives 63.5 and becomes 63, -0.1 becomes 0 and 1.5 becomes 127. NaN has
    // to be caught before the cast: clamp passes it through, and converting it to an integer is
    // undefined.
    const double scaled = value * scale;
    if (std::isnan(scaled)) return false;
    out = int32_t(std::clamp(scaled, 0.0, scale));
    return true;
}

// Speaker-list text of the common arrangements; null for any other.
const char16_t* SpeakerArrangementText(SpeakerArrangement arrangement) {
    struct Row {
        SpeakerArrangement arrangement;
        const char16_t* text;
    };
    // An arrangement is a bit mask with one bit per speaker, and each text names as many speakers
    // as its mask has bits: 0x33 has four, for L R Ls Rs.
    static constexpr Row kRows[] = {
        {SpeakerArr::kMono, u"M"},
        {SpeakerArr::kStereo, u"L R"},
        {0x7, u"L R C"},
        {0xB, u"L R LFE"},
        {0x33, u"L R Ls Rs"},
        {0x37, u"L R C Ls Rs"},
        {0x3F, u"L R C LFE Ls Rs"},
    };
    for (const Row& row : kRows)
        if (row.arrangement == arrangement) return row.text;
    return nullptr;
}

// Gives an unlisted arrangement an empty bus name, so the callers can hand the result straight to
// addAudioInput and addAudioOutput without a null check.
const char16_t* BusNameOf(SpeakerArrangement arrangement) {
    const char16_t* text = SpeakerArrangementText(arrangement);
    return text ? text : u"";
}

// Clears the process-thread mark on every way out of process.
class ProcessThreadMark {
public:
    explicit ProcessThreadMark(std::atomic<std::thread::id>& mark) : mMark(mark) {
        mMark.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    // A default-constructed id equals that of no running thread, so OnProcessThread answers false
    // for everybody once the mark is cleared.
    ~ProcessThreadMark() { mMark.store(std::thread::id(), std::memory_order_relaxed); }
    ProcessThreadMark(const ProcessThreadMark&) = delete;
    ProcessThreadMark& operator=(const ProcessThreadMark&) = delete;

private:
    std::atomic<std::thread::id>& mMark;
};

}  // namespace

// Takes a reference to the factory, which the destructor gives back, and tells the host which
// controller class belongs to this processor. That class id is derived from the plug-in's unique
// id and name, so the controller must be registered under an id made from the same two values.
ZQpn3EffectWrapper::ZQpn3EffectWrapper() {
    mWmqFactory = ZWmqFactory::Get();
    if (mWmqFactory == 0) WMQ_ASSERT("mWmqFactory != 0", kEffectWrapperSource, __LINE__);
    FUID controller;
    MakeClassId(controller, PluginInfo::GetUniqueId(), PluginInfo::GetName(), true);
    setControllerClass(controller);
}

ZQpn3EffectWrapper::~ZQpn3EffectWrapper() {
    // A host that skipped terminate still gets the effect back.
    if (mEffect) {
        mEffect->Terminate();
        delete mEffect;
    }
    // The effect is deleted before the factory that created it is released. After a regular
    // terminate both pointers are already null and only the release remains.
    delete mChangeList;
    if (mWmqFactory) mWmqFactory->Release();
}

// The busses are added before the effect exists, and SetupSideChain runs last because it needs
// both the effect and exactly one audio input. On a failure after CreateEffect the effect stays in
// mEffect until terminate or the destructor deletes it.
tresult XH_COMCALL ZQpn3EffectWrapper::initialize(FUnknown* context) {
    const tresult result = AudioEffect::initialize(context);
    if (result != kResultOk) return result;

    int32_t mainChannels = 2;
    if (PluginInfo::GetChannelSetting() == 0) {
        addAudioInput(u"Mono In", SpeakerArr::kMono);
        addAudioOutput(u"Mono Out", SpeakerArr::kMono);
        mainChannels = 1;
    } else {
        addAudioInput(u"Stereo In", SpeakerArr::kStereo);
        addAudioOutput(u"Stereo Out", SpeakerArr::kStereo);
    }
    const bool midi = PluginInfo::HasMidiInput();
    if (midi) addEventInput(u"Midi In", 1);

    // Without the product's factory or effect there is nothing to run.
    if (!mWmqFactory) return kResultFalse;
    mEffect = mWmqFactory->CreateEffect(this);
    if (!mEffect) return kResultFalse;
    // The effect starts with a storage for one channel; SetFlexibleArrangements replaces it once
    // the host has proposed an arrangement. The wrapper only borrows the pointer, since the
    // storage's lifetime is the effect's business.
    mStorage = mWmqFactory->CreateParameterStorage(mEffect, 1);
    ZPluginCore* core = mWmqFactory->CreatePluginCore(mEffect);
    mEffect->CreateVuBuffer(PluginInfo::GetMeterChannelCount());
    if (midi) mEffect->CreateMidiEvent();
    // The core is attached before Initialize, as are the meter buffer and, for plug-ins with MIDI
    // input, the MIDI event store.
    mEffect->AttachPluginCore(core);
    mEffect->Initialize();

    const tresult sideChain = SetupSideChain(mainChannels);
    if (sideChain != kResultOk) return sideChain;

    try {
        mChangeList = new ParameterChangeList(kChangeListCapacity);
    } catch (const std::bad_alloc&) {
        return kResultFalse;
    }
    return kResultOk;
}

// Asks the effect how wide its side chain is for the given main channel count and adds an
// auxiliary input to match. It must run when the main input is the only one, so a rebuild removes
// the old busses first. Width 0 means no side chain and counts as success, 1 gives a mono and 2 a
// stereo input, and a larger width is refused.
tresult ZQpn3EffectWrapper::SetupSideChain(int32_t numMainChannels) {
    if (!mEffect) {
        WMQ_ASSERT("mEffect", kEffectWrapperSource, __LINE__);
        return kResultFalse;
    }
    int32_t width = 0;
    if (mEffect->GetSideChainWidth(numMainChannels, &width) != kZResultOk) return kResultFalse;
    if (audioInputs.count() != 1) return kResultFalse;
    if (width == 0) return kResultOk;
    mSideChain = true;
    SpeakerArrangement arrangement = 0;
    if (width == 1)
        arrangement = SpeakerArr::kMono;
    else if (width == 2)
        arrangement = SpeakerArr::kStereo;
    else
        return kResultFalse;
    addAudioInput(u"SideChain In", arrangement, kAux, 0);
    return kResultOk;
}

tresult XH_COMCALL ZQpn3EffectWrapper::terminate() {
    if (mEffect) {
        // A host may terminate before it disconnects: the controller lets go of the effect first.
        SendAddress(*this, kDisconnectEffectPointer, mEffect);
        mEffect->Terminate();
        delete mEffect;
    }
    // The storage pointer is dropped without a delete because it belonged to the effect. Clearing
    // these pointers makes later calls such as getState or process skip the effect, and keeps the
    // destructor from deleting it twice.
    mEffect = nullptr;
    mStorage = nullptr;
    delete mChangeList;
    mChangeList = nullptr;
    return AudioEffect::terminate();
}

// Once the base class has accepted the peer, two messages follow: the effect's address, then a
// mono or stereo message chosen from the first input's arrangement. When there is an input, the
// second message decides the result.
tresult XH_COMCALL ZQpn3EffectWrapper::connect(IConnectionPoint* other) {
    tresult result = AudioEffect::connect(other);
    if (result != kResultOk) return result;
    result = SendAddress(*this, kConnectEffectPointer, mEffect);
    if (AudioBus* input = getAudioInput(0))
        result = SendAddress(*this, input->getArrangement() == SpeakerArr::kMono ? kMonoMessage : kStereoMessage,
                             mEffect);
    return result;
}

// The address is withdrawn while the connection still stands, because the message travels over it.
tresult XH_COMCALL ZQpn3EffectWrapper::disconnect(IConnectionPoint* other) {
    SendAddress(*this, kDisconnectEffectPointer, mEffect);
    return AudioEffect::disconnect(other);
}

tresult XH_COMCALL ZQpn3EffectWrapper::notify(IMessage* message) {
    if (!message || IsMessage(message, kTextMessageId)) return AudioEffect::notify(message);
    if (IsMessage(message, kConnectEditorPointer)) {
        auto* editor = static_cast<ZEditorLink*>(FindAddressedObject(message, kZLiveEditorLink));
        if (!editor) return kResultFalse;
        // Erasing before appending keeps each link in the list once and moves a reconnecting
        // editor to the end, the place SendToEditor2 asks first.
        std::erase(mEditors, editor);
        mEditors.push_back(editor);
        return kResultOk;
    }
    if (IsMessage(message, kDisconnectEditorPointer)) {
        // Only the sender's own editor goes; another open editor keeps its link. A disconnect
        // without an address names no editor: every link goes, so none is left to a closed one.
        if (!HasAddress(message))
            mEditors.clear();
        else
            std::erase_if(mEditors, [message](ZEditorLink* editor) { return IsAddressedTo(message, editor); });
        return kResultOk;
    }
    return kResultFalse;
}

tresult XH_COMCALL ZQpn3EffectWrapper::setActive(TBool state) {
    if (mEffect) mEffect->SetActive(state != 0);
    // The state travels in the first byte of a pointer-sized block, with the remaining bytes zero.
    uint8_t bytes[kPointerSize] = {};
    bytes[0] = state ? 1 : 0;
    SendBinaryMessage(kActiveMessage, kPointerAttribute, bytes, kPointerSize);
    return AudioEffect::setActive(state);
}

tresult XH_COMCALL ZQpn3EffectWrapper::getState(IBStream* state) {
    if (!state || !mEffect || !mStorage) return kResultFalse;
    return ZQpn3PresetState::Write(state, *mEffect, *mStorage);
}

// The stream holds the header, then one big-endian 4-byte float for each parameter of the current
// storage, then the data LoadState reads. With 10 parameters the floats take 40 bytes, and a
// stream that ends within them is refused with no parameter touched.
tresult XH_COMCALL ZQpn3EffectWrapper::setState(IBStream* state) {
    if (!state || !mEffect || !mStorage) return kResultFalse;
    // Everything is read before anything is applied, so a cut or damaged state changes nothing.
    uint8 header[kStateHeaderSize];
    int32 got = 0;
    tresult result = state->read(header, kStateHeaderSize, &got);
    if (result != kResultOk) return result;
    if (got != kStateHeaderSize) return kResultFalse;
    const int32_t count = mStorage->GetNumParameters();
    std::vector<float> values;
    values.reserve(size_t(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i) {
        uint8 bytes[4];
        got = 0;
        if (state->read(bytes, 4, &got) != kResultOk || got != 4) return kResultFalse;
        // The range test that follows is phrased as the negation of "inside 0..1" so that NaN, for
        // which both comparisons are false, is refused as well.
        const float value = ZQpn3PresetState::FloatFromBigEndian(bytes);
        // Normalised values only: anything else is a damaged state.
        if (!(value >= 0.0f && value <= 1.0f)) return kResultFalse;
        values.push_back(value);
    }
    // The bulk flag brackets both the parameters and LoadState, so no return may be added between
    // the two calls that would leave it set.
    mEffect->SetBulkUpdate(true);
    for (int32_t i = 0; i < count; ++i) mEffect->SetParameter(i, values[size_t(i)]);
    // The wrapper stream shares the host stream, which now stands just behind the last float, so
    // LoadState continues from there.
    ZQpn3Stream stream(state);
    mEffect->LoadState(&stream);
    mEffect->SetBulkUpdate(false);
    return kResultOk;
}

// Channel setting 0 accepts one channel in and out, 1 accepts two in and out, and 2 negotiates
// with the effect. Channels are counted as bits in the mask, so every two-speaker arrangement
// passes as stereo. Only the first input and output are judged for the fixed settings, and nothing
// is changed.
tresult XH_COMCALL ZQpn3EffectWrapper::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                          SpeakerArrangement* outputs, int32 numOuts) {
    const int32_t setting = PluginInfo::GetChannelSetting();
    if (setting == 2) return SetFlexibleArrangements(inputs, numIns, outputs, numOuts);
    if (setting != 0 && setting != 1) return kResultFalse;
    if (numIns < 1 || numOuts < 1 || !inputs || !outputs) return kResultFalse;
    const int in = std::popcount(inputs[0]);
    const int out = std::popcount(outputs[0]);
    if (setting == 0) return in == 1 && out == 1 ? kResultTrue : kResultFalse;
    return in == 2 && out == in ? kResultTrue : kResultFalse;
}

// Snapshots values and open editors, lets the effect negotiate, closes the editors, swaps the
// storage, restores values, rebuilds the busses if the input changed and reopens the editors. The
// order matters: the old storage is gone after the swap, so it must be read before, and no editor
// may be open on it then.
tresult ZQpn3EffectWrapper::SetFlexibleArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                    SpeakerArrangement* outputs, int32 numOuts) {
    std::vector<float> saved;
    std::vector<int32_t> changed;  // the indices whose value is not the old storage's default
    if (mStorage) {
        const int32_t count = mStorage->GetNumParameters();
        for (int32_t i = 0; i < count; ++i) {
            saved.push_back(mStorage->GetNormalizedValue(i));
            if (saved.back() != mStorage->GetDefaultNormalizedValue(i)) changed.push_back(i);
        }
    }
    struct OpenEditor {
        ZEditorLink* editor;
        ZEditorPosition position;
    };
    std::vector<OpenEditor> openEditors;
    for (ZEditorLink* editor : mEditors) {
        if (editor->IsEditorOpen()) openEditors.push_back({editor, editor->GetEditorPosition()});
    }
    // A second input is acceptable only as the side chain, so it needs a plug-in that has one.
    const bool inputCountOk = numIns == 1 || (numIns == 2 && mSideChain);
    if (!inputCountOk || numOuts != 1 || !inputs || !outputs) return kResultFalse;
    int32_t in = std::popcount(inputs[0]);
    int32_t out = std::popcount(outputs[0]);
    AudioBus* firstInput = getAudioInput(0);
    if (!firstInput || !mEffect || !mWmqFactory) return kResultFalse;

    // The effect may rewrite both counts. From here on, in is the width the effect settled on, not
    // the one the host proposed, and it sizes the new storage and side chain.
    const int32_t answer = mEffect->NegotiateChannels(&in, &out);
    // The link is looked up again before each use, because closing one editor can lead to another
    // being disconnected. The lookup compares addresses only and never touches the object.
    for (const OpenEditor& open : openEditors) {
        if (IsEditorConnected(open.editor)) open.editor->CloseEditor();
    }
    // The effect deletes the old storage when the new one attaches itself.
    mStorage = mWmqFactory->CreateParameterStorage(mEffect, in);
    // Every later rebuild restores the values. The first keeps the new storage's defaults, but
    // not over a value that was set before it (a restored state, an edit): that one stays.
    if (mStorage && (mKeepValues ? !saved.empty() : !changed.empty())) {
        // The new storage may have fewer or more parameters than the old one. Saved values beyond
        // its end are dropped, and parameters beyond the saved ones keep their defaults.
        const int32_t count = std::min(int32_t(saved.size()), mStorage->GetNumParameters());
        mEffect->SetBulkUpdate(true);
        if (mKeepValues) {
            for (int32_t i = 0; i < count; ++i) mEffect->SetParameter(i, saved[size_t(i)]);
        } else {
            // Example for the first rebuild: parameter 3 still at its old default 0.5 takes the
            // new storage's default, say 0.7, while parameter 5, restored to 0.2 from a default of
            // 0.5, is set to 0.2 again.
            for (int32_t i : changed)
                if (i < count) mEffect->SetParameter(i, saved[size_t(i)]);
        }
        mEffect->SetBulkUpdate(false);
    }
    mKeepValues = true;
    SendAddress(*this, kNumChannelMessage, mEffect);

    // Busses are rebuilt only when the input arrangement differs. If the host proposes 0x3F and
    // the effect changes that to two channels, the stereo pair is added; for a changed width other
    // than 1 or 2, the output takes over the input's arrangement.
    if (inputs[0] != firstInput->getArrangement()) {
        removeAudioBusses();
        if (answer == kZResultChanged && in == 1) {
            addAudioInput(u"Mono In", SpeakerArr::kMono);
            addAudioOutput(u"Mono Out", SpeakerArr::kMono);
        } else if (answer == kZResultChanged && in == 2) {
            addAudioInput(u"Stereo In", SpeakerArr::kStereo);
            addAudioOutput(u"Stereo Out", SpeakerArr::kStereo);
        } else if (answer == kZResultChanged) {
            addAudioInput(BusNameOf(inputs[0]), inputs[0]);
            addAudioOutput(BusNameOf(inputs[0]), inputs[0]);
        } else {
            addAudioInput(BusNameOf(inputs[0]), inputs[0]);
            addAudioOutput(BusNameOf(outputs[0]), outputs[0]);
        }
        const tresult sideChain = SetupSideChain(in);
        if (sideChain != kResultOk) return sideChain;
    }
    for (const OpenEditor& open : openEditors) {
        if (!IsEditorConnected(open.editor)) continue;
        // The editor gets the new storage and the channel count before it is opened, so it does
        // not come up with the deleted storage. One that has been opened again in the meantime is
        // left open.
        open.editor->EditorMessage(kZEffectParameterStorage, mStorage);
        open.editor->EditorMessage(kZEffectInputChannels, &in);
        if (!open.editor->IsEditorOpen()) open.editor->OpenEditor(open.position);
    }
    // Only an unmodified proposal returns true. After a changed one the busses may already be
    // rebuilt, yet the host is told false, so it can ask for the arrangement now in force.
    return answer == kZResultOk ? kResultTrue : kResultFalse;
}

tresult XH_COMCALL ZQpn3EffectWrapper::canProcessSampleSize(int32 symbolicSampleSize) {
    if (!mEffect) return kResultFalse;
    if (symbolicSampleSize == kSample32) return kResultTrue;
    if (symbolicSampleSize == kSample64) return mEffect->CanProcess64() ? kResultTrue : kResultFalse;
    return kResultFalse;
}

uint32 XH_COMCALL ZQpn3EffectWrapper::getLatencySamples() {
    return mEffect ? mEffect->GetLatencySamples() : 0;
}

uint32 XH_COMCALL ZQpn3EffectWrapper::getTailSamples() {
    return mEffect ? mEffect->GetTailSamples() : 0;
}

tresult XH_COMCALL ZQpn3EffectWrapper::setupProcessing(ProcessSetup* setup) {
    if (!setup) return kInvalidArgument;
    // A rate no core runs at (0, negative, NaN, beyond the cores' range) is refused with
    // nothing changed, rather than taken while the cores go on at their last rate.
    if (!wmq::IsUsableSampleRate(setup->sampleRate)) return kResultFalse;
    if (mEffect) {
        mEffect->SetSampleRate(setup->sampleRate);
        mEffect->SetMaxBlockSize(setup->maxSamplesPerBlock);
    }
    // This check also fails when there is no effect, which is why mEffect can be used on the next
    // line without a test. The sample rate and block size have been handed on by then;
    // processSetup is stored only on full success.
    if (canProcessSampleSize(setup->symbolicSampleSize) != kResultTrue) return kResultFalse;
    mEffect->SetSampleSize(setup->symbolicSampleSize);
    processSetup = *setup;
    return kResultOk;
}

// The order is fixed: the change list is emptied, then filled from this call's points, and the
// events and transport are converted before the effect runs, so that the block sees its own data.
tresult XH_COMCALL ZQpn3EffectWrapper::process(ProcessData* data) {
    if (!data) return kInvalidArgument;
    ProcessThreadMark mark(mProcessThread);
    // The offline state lasts one block beyond a render. For the modes offline, realtime,
    // realtime, the first two blocks run as offline: the second because the previous mode was
    // offline, after which the flag is cleared, so the third runs as realtime.
    if (mPreviousProcessMode == kOffline || data->processMode == kOffline) mOffline = true;
    if (mChangeList) mChangeList->Clear();
    ConvertParameterChanges(data->inputParameterChanges);
    ConvertEvents(data->inputEvents);
    CopyProcessContext(data->processContext);
    // A call without audio busses ends here. Its bypass, MIDI and transport have been taken over
    // already, while the meters and the mode bookkeeping below are left out.
    if (data->numInputs == 0 || data->numOutputs == 0) return kResultOk;

    if (data->inputs && data->outputs && data->numSamples > 0) {
        const AudioBusBuffers& input = data->inputs[0];
        AudioBusBuffers& output = data->outputs[0];
        WMQ_ProcessData block{};
        block.processMode = mOffline ? kOffline : data->processMode;
        block.symbolicSampleSize = data->symbolicSampleSize;
        block.inputs = input.channelBuffers32;
        block.outputs = output.channelBuffers32;
        block.sideChainInputs = nullptr;
        if (data->numInputs == 2) {
            block.sideChainInputs = data->inputs[1].channelBuffers32;
            block.numSideChainInputs = data->inputs[1].numChannels;
            AudioBus* sideChain = getAudioInput(1);
            // A connected second input is not enough: the bus must also be active. The flag is
            // worked out per block, so the host can switch the side chain between calls.
            block.sideChainActive = sideChain && sideChain->isActive();
        }
        block.numInputs = input.numChannels;
        block.numOutputs = output.numChannels;
        block.numSamples = data->numSamples;
        // The input's silence flags go in with the block, and whatever they are after processing
        // is reported for the output.
        block.silenceFlags = input.silenceFlags;
        block.parameterChanges = mChangeList;
        block.applyChanges = mOffline;
        if (mEffect) {
            mEffect->PreProcess();
            mEffect->Process(block);
            mEffect->PostProcess(block);
        }
        output.silenceFlags = block.silenceFlags;
    }

    ZVuBuffer* meters = nullptr;
    if (data->outputParameterChanges && mEffect && mEffect->QueryObject(kZEffectVuBuffer, &meters) && meters) {
        const int32_t channels = meters->GetChannelCount();
        for (int32_t n = 0; n < channels; ++n) {
            int32 index = 0;
            // Meters are output parameters with consecutive ids from kMeterIdBase, one per
            // channel. Each gets a single point at offset 0, and a queue the host declines to give
            // is skipped.
            IParamValueQueue* queue = data->outputParameterChanges->addParameterData(kMeterIdBase + uint32(n), &index);
            if (queue) queue->addPoint(0, meters->GetValue(n), &index);
        }
    }
    if (data->processMode != kOffline) mOffline = false;
    mPreviousProcessMode = data->processMode;
    return kResultOk;
}

// Sorts every point by parameter id: below kMeterIdBase it is an effect parameter, from
// kMidiIdBase to kLastControllerId a MIDI controller, and kPitchBendId is the bend. Other ids,
// meters among them, are ignored. Sample offsets are passed on unchanged.
void ZQpn3EffectWrapper::ConvertParameterChanges(IParameterChanges* changes) {
    if (!changes) return;
    const int32 queues = changes->getParameterCount();
    for (int32 q = 0; q < queues; ++q) {
        IParamValueQueue* queue = changes->getParameterData(q);
        if (!queue) continue;
        const ParamID id = queue->getParameterId();
        const int32 points = queue->getPointCount();
        for (int32 p = 0; p < points; ++p) {
            int32 offset = 0;
            ParamValue value = 0.0;
            if (queue->getPoint(p, &offset, &value) != kResultOk) continue;
            if (id < kMeterIdBase) {
                // The controller has already written the value: the bypass follows the storage.
                if (mEffect && mStorage && (mStorage->GetFlags(int32_t(id)) & kZParameterIsBypass))
                    mEffect->SetBypass(mStorage->GetPlainValue(int32_t(id)) != 0.0f);
                if (mChangeList) mChangeList->AddPoint(offset, int32_t(id), float(value));
            } else if (id >= kMidiIdBase && id <= kLastControllerId) {
                int32_t byte = 0;
                if (mEffect && ScaleToByteRange(value, kMaxDataByte, byte))
                    mEffect->AddMidiMessage(kControlChange, uint8_t(id - kMidiIdBase), uint8_t(byte), offset);
            } else if (id == kPitchBendId) {
                // The low seven bits go first. A value of 0.5 gives 8191.5, truncated to 8191,
                // which is sent as 0x7F and 0x3F.
                int32_t bend = 0;
                if (mEffect && ScaleToByteRange(value, kMaxBend, bend))
                    mEffect->AddMidiMessage(kPitchBend, uint8_t(bend & 0x7F), uint8_t((bend >> 7) & 0x7F), offset);
            }
        }
    }
}

// Note-on and note-off events become MIDI messages; other event types are skipped. The status byte
// carries no channel, so all notes go out on the first one.
void ZQpn3EffectWrapper::ConvertEvents(IEventList* events) {
    if (!events || !mEffect) return;
    const int32 count = events->getEventCount();
    for (int32 i = 0; i < count; ++i) {
        Event event{};
        if (events->getEvent(i, &event) != kResultOk) continue;
        int16 pitch = 0;
        float velocity = 0.0f;
        uint8_t status = 0;
        if (event.type == Event::kNoteOnEvent) {
            status = kNoteOn;
            pitch = event.noteOn.pitch;
            velocity = event.noteOn.velocity;
        } else if (event.type == Event::kNoteOffEvent) {
            status = kNoteOff;
            pitch = event.noteOff.pitch;
            velocity = event.noteOff.velocity;
        } else {
            continue;
        }
        int32_t byte = 0;
        // Pitch must fit a 7-bit data byte, so a note outside 0..127 is dropped rather than
        // wrapped to another key. A NaN velocity drops the note too.
        if (pitch < 0 || pitch > 127 || !ScaleToByteRange(velocity, kMaxDataByte, byte)) continue;
        mEffect->AddMidiMessage(status, uint8_t(pitch), uint8_t(byte), event.sampleOffset);
    }
}

void ZQpn3EffectWrapper::CopyProcessContext(const ProcessContext* context) {
    // The reset comes first, so a block without a host context reads as zeros instead of repeating
    // the previous block's position and tempo.
    mProcessContext = WMQ_ProcessContext{};
    if (!context) return;
    mProcessContext.projectTimeSamples = double(context->projectTimeSamples);
    mProcessContext.sampleRate = context->sampleRate;
    mProcessContext.systemTime = double(context->systemTime);
    mProcessContext.projectTimeMusic = context->projectTimeMusic;
    mProcessContext.tempo = context->tempo;
    mProcessContext.barPositionMusic = context->barPositionMusic;
    mProcessContext.cycleStartMusic = context->cycleStartMusic;
    mProcessContext.cycleEndMusic = context->cycleEndMusic;
    mProcessContext.timeSigNumerator = context->timeSigNumerator;
    mProcessContext.timeSigDenominator = context->timeSigDenominator;
    mProcessContext.smpteOffsetSubframes = context->smpteOffsetSubframes;
    mProcessContext.frameRate = int32_t(context->frameRate.framesPerSecond);
    mProcessContext.samplesToNextClock = context->samplesToNextClock;
    mProcessContext.flags = int32_t(context->state & kContextFlagMask);
}

tresult ZQpn3EffectWrapper::SendBinaryMessage(const char* messageId, const char* attributeId, const void* data,
                                              uint32 size) {
    return SendBinary(*this, messageId, attributeId, data, size);
}

bool ZQpn3EffectWrapper::OnProcessThread() const {
    // Relaxed order is enough: a thread always sees its own store, and a mark left by another
    // thread cannot equal the caller's id.
    return mProcessThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

bool ZQpn3EffectWrapper::IsEditorConnected(ZEditorLink* editor) const {
    return std::find(mEditors.begin(), mEditors.end(), editor) != mEditors.end();
}

// Returns true when at least one editor handled the message. It works on a copy of the list, since
// a handler may connect or disconnect editors and so change mEditors during the loop.
bool ZQpn3EffectWrapper::SendToEditor(int32_t code, void* data) {
    // The editor lives on the UI thread; what process raises reaches it through the controller.
    if (mEditors.empty() || OnProcessThread()) return false;
    // Every open editor hears it; one that a handler disconnects meanwhile is skipped.
    const std::vector<ZEditorLink*> editors = mEditors;
    bool handled = false;
    for (ZEditorLink* editor : editors) {
        if (IsEditorConnected(editor) && editor->EditorMessage(code, data)) handled = true;
    }
    return handled;
}

// Unlike SendToEditor, this stops at the first editor that answers, so data is filled by one
// editor only.
bool ZQpn3EffectWrapper::SendToEditor2(int32_t code, void* data) {
    if (mEditors.empty() || OnProcessThread()) return false;
    // The editor connected last answers first.
    const std::vector<ZEditorLink*> editors(mEditors.rbegin(), mEditors.rend());
    for (ZEditorLink* editor : editors) {
        if (IsEditorConnected(editor) && editor->EditorQuery(code, data)) return true;
    }
    return false;
}

void ZQpn3EffectWrapper::UpdateParameter(int32_t /*index*/) {}

void ZQpn3EffectWrapper::GetProcessContext(WMQ_ProcessContext* out) {
    if (out) *out = mProcessContext;
}

// Needs room for kWMQ_HostNameSize bytes at out: the whole zero-padded buffer is copied, whatever
// the name's length. On an error out is left untouched.
int32_t ZQpn3EffectWrapper::GetHostName(char* out) {
    if (!out) return kHostNameError;
    FUnknown* context = getHostContext();
    if (!context) return kHostNameError;
    FUnknownPtr<IHostApplication> application(context);
    if (!application) return kHostNameError;
    String128 name{};
    if (application->getName(name) != kResultOk) return kHostNameError;
    size_t length = 0;
    while (length < size_t(kString128Size) && name[length]) ++length;
    std::string text = xhplat::Utf16ToUtf8(std::u16string_view(name, length));
    // At most 255 bytes, never ending inside a character.
    constexpr size_t kMaxHostName = 255;
    if (text.size() > kMaxHostName) {
        // The cut moves back while the first dropped byte is a UTF-8 continuation byte (10xxxxxx).
        // If a three-byte character occupies bytes 254 to 256, byte 255 is such a byte, so the cut
        // moves to 254 and the character goes as a whole.
        size_t cut = kMaxHostName;
        while (cut > 0 && (uint8_t(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
    }
    char buffer[kWMQ_HostNameSize] = {};
    // The cut limits the text to 255 bytes, so with kWMQ_HostNameSize above that the zero fill
    // leaves a terminator.
    std::memcpy(buffer, text.data(), text.size());
    std::memcpy(out, buffer, sizeof buffer);
    return kZResultOk;
}

// Yields the module's folder, not the file: "/a/b.so" has its last separator at index 2, so three
// characters, "/a/", are copied. An empty path, one over 2048 bytes or one without a separator
// fails and leaves the buffer alone.
bool ZQpn3EffectWrapper::GetModulePath(char* buffer, int32_t length) {
    constexpr size_t kMaxModulePath = 2048;
    if (!buffer || length < 0) return false;
    const std::string path = xhplat::Utf16ToUtf8(xhplat::ModuleFilePath(&kModuleAnchor));
    if (path.empty() || path.size() > kMaxModulePath) return false;
    const size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos) return false;
    // The trailing separator is kept, so a file name can be appended directly. A folder longer
    // than length is shortened and the call still returns true.
    const size_t count = std::min(separator + 1, size_t(length));
    std::memcpy(buffer, path.data(), count);
    buffer[count] = '\0';
    return true;
}
