/*
 * A small plug-in written directly on the QPN3 base classes, with a processor half and a
 * controller half. The processor applies gain changes at their sample offsets, reports the last
 * note and the block's peak as output parameters, and saves the gain; the controller reads that
 * same state to show the gain. Each half holds a reference to the framework factory, whose
 * creations and deletions are counted. PluginInfo answers partly from gDescription, which has to
 * be filled in before a processor is made, because its constructor derives the controller's class
 * id from it.
 */
#include "probeplugin.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "interfaces/ihostrunloop.h"
#include "misc/zassert.h"
#include "qpn/audioeffect.h"
#include "qpn/editcontroller.h"
#include "zpluginfo.h"
#include "zqpn3classid.h"
#include "zqpn3pluginfactory.h"
#include "zwmqfactory.h"

using namespace Kestrafin;
using namespace Kestrafin::Qpn;

namespace probe {

Description gDescription;
// Created minus deleted is the number of factories alive, which shows whether the halves gave
// their references back.
int32_t gFactoriesCreated = 0;
int32_t gFactoriesDeleted = 0;

namespace {

// The create methods return null because both halves are built by the CreateQpn3 functions below,
// without framework effect objects; the constructor and destructor do the counting.
class ProbeFactory : public ZWmqFactory {
public:
    ProbeFactory() { ++gFactoriesCreated; }
    ~ProbeFactory() override { ++gFactoriesDeleted; }
    ZEffect* CreateEffect(ZEffectWrapper*) override { return nullptr; }
    ZPluginCore* CreatePluginCore(ZEffect*) override { return nullptr; }
    ZParameterStorageBase* CreateParameterStorage(ZEffect*, int32_t) override { return nullptr; }
    ZGuiEditor* CreateEditor(ZEditorWrapper*) override { return nullptr; }
};

// One framework factory reference for the lifetime of a half.
class FactoryReference {
public:
    FactoryReference() : factory(ZWmqFactory::Get()) {}
    ~FactoryReference() {
        if (factory) factory->Release();
    }
    // A copy would release the same reference a second time, so copying is ruled out.
    FactoryReference(const FactoryReference&) = delete;
    FactoryReference& operator=(const FactoryReference&) = delete;

private:
    ZWmqFactory* factory;
};

// The bits of the double follow the magic with the low byte first, whatever the machine's order. A
// gain of 0.5 ends in the bytes E0 3F after six zeros. readState must mirror any change of layout.
void writeState(IBStream* stream, double gain) {
    uint8 bytes[kStateSize];
    std::memcpy(bytes, kStateMagic, 4);
    uint64 bits;
    std::memcpy(&bits, &gain, 8);
    for (int i = 0; i < 8; ++i) bytes[4 + i] = uint8(bits >> (8 * i));
    stream->write(bytes, kStateSize, nullptr);
}

// False (nothing read into gain) for a short or foreign state.
bool readState(IBStream* stream, double& gain) {
    uint8 bytes[kStateSize];
    int32 got = 0;
    // The byte count is checked as well as the result, since a stream may succeed with fewer bytes
    // than asked for.
    if (!stream || stream->read(bytes, kStateSize, &got) != kResultOk || got != kStateSize) return false;
    if (std::memcmp(bytes, kStateMagic, 4) != 0) return false;
    uint64 bits = 0;
    for (int i = 0; i < 8; ++i) bits |= uint64(bytes[4 + i]) << (8 * i);
    double value;
    std::memcpy(&value, &bits, 8);
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!(value >= 0. && value <= 1.)) return false;
    gain = value;
    return true;
}

// The gain is the processor's whole state and carries over from block to block, so a block without
// changes continues with the last value.
class ProbeProcessor : public AudioEffect {
public:
    // The id comes from the unique id and name at this moment; changing gDescription later does
    // not alter a processor already made.
    ProbeProcessor() {
        FUID controller;
        MakeClassId(controller, PluginInfo::GetUniqueId(), PluginInfo::GetName(), true);
        setControllerClass(controller);
    }

    // Buses are added once the base class has succeeded, so a failed initialize adds none.
    tresult XH_COMCALL initialize(FUnknown* context) override {
        const tresult result = AudioEffect::initialize(context);
        if (result != kResultOk) return result;
        addAudioInput(u"Stereo In", SpeakerArr::kStereo);
        addAudioOutput(u"Stereo Out", SpeakerArr::kStereo);
        addEventInput(u"Midi In", 16);
        return kResultOk;
    }

    // Both sizes are accepted because process has a branch for each.
    tresult XH_COMCALL canProcessSampleSize(int32 size) override {
        return size == kSample32 || size == kSample64 ? kResultTrue : kResultFalse;
    }
    tresult XH_COMCALL setProcessing(TBool) override { return kResultOk; }

    // Works in a fixed order: find the gain queue, report notes, render while applying the
    // changes, take the points left over, then report the peak.
    tresult XH_COMCALL process(ProcessData* data) override {
        if (!data) return kInvalidArgument;
        // Stays null when the host sends no gain change; should two queues carry the gain, the
        // later one is used.
        IParamValueQueue* gainQueue = nullptr;
        if (data->inputParameterChanges) {
            for (int32 i = 0; i < data->inputParameterChanges->getParameterCount(); ++i) {
                IParamValueQueue* queue = data->inputParameterChanges->getParameterData(i);
                if (!queue) continue;
                // The gain is the one parameter a host may set here, the other two being
                // read-only, so another id raises an assertion.
                if (queue->getParameterId() == kGainId)
                    gainQueue = queue;
                else
                    WMQ_ASSERT("known parameter", "wmq/qpn3/source/tests/probeplugin", __LINE__);
            }
        }
        if (data->outputParameterChanges && data->inputEvents) {
            for (int32 i = 0; i < data->inputEvents->getEventCount(); ++i) {
                Event e{};
                // Other events are passed over. Each note-on becomes a point at its own offset,
                // with pitch 60 sent as 60 / 127 = 0.472.
                if (data->inputEvents->getEvent(i, &e) != kResultOk || e.type != Event::kNoteOnEvent) continue;
                int32 index = 0;
                if (IParamValueQueue* q = data->outputParameterChanges->addParameterData(kLastNoteId, &index))
                    q->addPoint(e.sampleOffset, double(e.noteOn.pitch) / 127., &index);
            }
        }
        double peak = 0.;
        int32 applied = 0;
        // A block may carry parameter changes and no audio; it skips this part and its points are
        // taken by the loop further down.
        if (data->numInputs > 0 && data->numOutputs > 0 && data->inputs && data->outputs) {
            const AudioBusBuffers& in = data->inputs[0];
            const AudioBusBuffers& out = data->outputs[0];
            const int32 channels = std::min(in.numChannels, out.numChannels);
            int32 point = 0;
            // From here on, point is the index of the next unread point and nextOffset the sample
            // at which it is due.
            int32 nextOffset = nextPoint(gainQueue, point);
            for (int32 s = 0; s < data->numSamples; ++s) {
                // A loop rather than a single test, because several points can fall due on one
                // sample; the last of them wins. With points 0.5 at offset 0 and 1.0 at offset 8,
                // samples 0 to 7 are multiplied by 1 and the rest by 2, with no ramp between.
                while (gainQueue && s >= nextOffset) {
                    int32 offset = 0;
                    // Starting from the current gain means that a point which cannot be read
                    // changes nothing.
                    ParamValue value = gain;
                    gainQueue->getPoint(point++, &offset, &value);
                    gain = value;
                    nextOffset = nextPoint(gainQueue, point);
                }
                // The normalized middle, 0.5, is unity gain, and 1 doubles the level.
                const double factor = 2. * gain;
                for (int32 c = 0; c < channels; ++c) {
                    double y;
                    if (data->symbolicSampleSize == kSample64) {
                        y = in.channelBuffers64[c][s] * factor;
                        out.channelBuffers64[c][s] = y;
                    } else {
                        const float v = in.channelBuffers32[c][s] * float(factor);
                        out.channelBuffers32[c][s] = v;
                        // The peak is taken from the sample as written, after rounding to single
                        // precision.
                        y = v;
                    }
                    peak = std::max(peak, std::fabs(y));
                }
            }
            // Carries the position on, so that no point is applied twice by the loop below.
            applied = point;
        }
        // Points past the block, or of a block without audio, still count.
        while (gainQueue && applied < gainQueue->getPointCount()) {
            int32 offset = 0;
            ParamValue value = gain;
            gainQueue->getPoint(applied++, &offset, &value);
            // The last point sent thus becomes the gain with which the next block starts.
            gain = value;
        }
        // Sent for each block, so the reading drops to 0 on silence or without audio. It is
        // limited to 1 because parameter values are normalized.
        if (data->outputParameterChanges) {
            int32 index = 0;
            if (IParamValueQueue* q = data->outputParameterChanges->addParameterData(kPeakId, &index))
                q->addPoint(0, std::min(peak, 1.), &index);
        }
        return kResultOk;
    }

    tresult XH_COMCALL getState(IBStream* state) override {
        if (!state) return kInvalidArgument;
        writeState(state, gain);
        return kResultOk;
    }
    // A refused state leaves the gain as it was, since readState assigns it after all its checks.
    tresult XH_COMCALL setState(IBStream* state) override { return readState(state, gain) ? kResultOk : kResultFalse; }

    tresult receiveText(const char8* text) override {
        // Lets a message raise an assertion on demand, with a fixed place and line; other texts
        // are accepted without effect.
        if (std::strcmp(text, "assert") == 0) WMQ_ASSERT("probe assertion", "wmq/qpn3/source/tests/probeplugin", 1);
        return kResultOk;
    }

private:
    // Returns the largest 32-bit offset when there is no queue, no further point or a point that
    // cannot be read. No sample index in a block reaches it, so the loop in process stops taking
    // points.
    static int32 nextPoint(IParamValueQueue* queue, int32 point) {
        int32 offset = 0;
        ParamValue value = 0.;
        if (!queue || point >= queue->getPointCount() || queue->getPoint(point, &offset, &value) != kResultOk)
            return 0x7FFFFFFF;
        return offset;
    }

    FactoryReference factory;
    // Has to equal the default of the controller's Gain parameter, or the two halves would
    // disagree before the first change.
    double gain = 0.5;
};

// Mirrors the gain for the host and counts timer ticks, which can be asked for by message.
class ProbeController : public EditController, public IHostTimerHandler {
public:
    tresult XH_COMCALL initialize(FUnknown* context) override {
        const tresult result = EditController::initialize(context);
        if (result != kResultOk) return result;
        parameters.addParameter(new Parameter(u"Gain", kGainId, u"x2", 0.5));
        parameters.addParameter(
            new Parameter(u"Last note", kLastNoteId, nullptr, 0., 0, ParameterInfo::kIsReadOnly));
        parameters.addParameter(new Parameter(u"Peak", kPeakId, nullptr, 0., 0, ParameterInfo::kIsReadOnly));
        // The host context may not offer a run loop; then no timer is registered, ticks stays 0
        // and initialize still succeeds.
        runLoop = FUnknownPtr<IHostRunLoop>(context);
        if (runLoop) runLoop->registerTimer(this, kTimerIntervalMs);
        return kResultOk;
    }

    tresult XH_COMCALL terminate() override {
        // The timer is taken back before the base class shuts down, so the run loop no longer
        // holds this object. Clearing the pointer afterwards makes a second terminate skip this
        // step.
        if (runLoop) runLoop->unregisterTimer(this);
        runLoop = nullptr;
        return EditController::terminate();
    }

    // Reads what the processor's getState wrote; a state that is refused leaves the parameter
    // alone.
    tresult XH_COMCALL setComponentState(IBStream* state) override {
        double gain = 0.;
        if (!readState(state, gain)) return kResultFalse;
        return setParamNormalized(kGainId, gain);
    }

    void XH_COMCALL onTimer() override { ++ticks; }

    tresult receiveText(const char8* text) override {
        // The answer goes back as decimal text, and the result of sending it is returned.
        if (std::strcmp(text, "ticks?") == 0) return sendTextMessage(std::to_string(ticks).c_str());
        return kResultOk;
    }

    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override {
        // The base class is not relied on for the timer interface, so it is answered here. The
        // pointer handed out carries a reference, which the caller must release.
        if (obj && iid && FUID::fromTUID(iid) == IHostTimerHandler::iid) {
            addRef();
            *obj = static_cast<IHostTimerHandler*>(this);
            return kResultOk;
        }
        return EditController::queryInterface(iid, obj);
    }
    // Sends the counting to EditController, so that references taken through either base share one
    // count.
    KESTRAFIN_REFCOUNT_METHODS(EditController)

private:
    FactoryReference factory;
    IPtr<IHostRunLoop> runLoop;
    int32 ticks = 0;
};

}  // namespace
}  // namespace probe

ZWmqFactory* CreateWmqPluginFactory() {
    return new probe::ProbeFactory;
}

// The cast picks one interface as the path to FUnknown. The new object is handed over with its
// first reference, which the caller must release.
FUnknown* CreateQpn3Processor(void*) {
    return static_cast<IAudioProcessor*>(new probe::ProbeProcessor);
}

FUnknown* CreateQpn3Controller(void*) {
    return static_cast<IEditController*>(new probe::ProbeController);
}

namespace PluginInfo {
using probe::gDescription;
// Read from gDescription at each call, so a change shows at once.
uint32_t GetUniqueId() { return gDescription.uniqueId; }
const char* GetName() { return gDescription.name; }
const char* GetVersionString() { return "1.0.0.1"; }
const char* GetControllerIdText() { return gDescription.controllerIdText; }
const char* GetProcessorIdText() { return gDescription.processorIdText; }
const char* GetAlternateName() { return gDescription.alternateName; }
const char* GetCategory() { return "Fx|Tools"; }
const char* GetVendorEmail() { return "support@teskar.example"; }
const char* GetVendorName() { return gDescription.vendor; }
const char* GetVendorUrl() { return "https://www.teskar.example"; }
int32_t GetChannelSetting() { return 1; }
// Agrees with the event input that the processor adds in initialize.
bool HasMidiInput() { return true; }
int32_t GetMeterChannelCount() { return 1; }
int32_t GetVersion() { return 0x010000; }
int32_t GetVersionBytes() { return 0x01000001; }
int32_t GetFileVersion() { return 0x01000001; }
const char* GetShortVersionString() { return "1.0.0"; }
uint32_t GetUniqueIdNumber() { return gDescription.uniqueId; }
const char* GetUniqueIdText() { return "PrOb"; }
const char* GetProductName() { return gDescription.name; }
const char* GetEffectName() { return gDescription.name; }
const char* GetProductString() { return gDescription.name; }
const char* GetPreferenceFileName() { return "Probe_Gain.pref"; }
const char* GetBaseName() { return "Probe_Gain"; }
// Counts the gain alone; the controller's two read-only parameters are not included.
int32_t GetParameterCount() { return 1; }
int32_t GetInitialDelay() { return 0; }
int32_t GetTailSize() { return 0; }
int32_t GetProgramCount() { return 0; }
// Two inputs and two outputs, matching the stereo buses of the processor.
int32_t GetInputCount() { return 2; }
int32_t GetOutputCount() { return 2; }
int32_t HasEditor() { return 0; }
int32_t CanProcessReplacing() { return 1; }
int32_t GetPluginType() { return 2; }
bool IsSynth() { return false; }
}  // namespace PluginInfo
