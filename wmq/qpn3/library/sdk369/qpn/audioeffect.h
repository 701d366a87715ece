// The processor half: Component (controller class id, the four bus lists, IComponent) and
// AudioEffect (processing setup, IAudioProcessor, bus creation). The defaults answer the
// host as an effect that processes nothing; derived classes override the processing.
#pragma once

#include "interfaces/iaudioprocessor.h"
#include "qpn/bus.h"
#include "qpn/componentbase.h"

namespace Kestrafin::Qpn {

class Component : public ComponentBase, public IComponent {
public:
    Component();

    void setControllerClass(const FUID& cid) { controllerClass = cid; }
    const FUID& getControllerClass() const { return controllerClass; }

    // The list of a media type and direction; null for any other value.
    BusList* getBusList(MediaType type, BusDirection dir);
    void removeAllBusses();
    // Empties both audio lists (both event lists), releasing each bus.
    void removeAudioBusses();
    void removeEventBusses();
    // kInvalidArgument for an unknown list, an index outside it or a null name.
    tresult renameBus(MediaType type, BusDirection dir, int32 index, const TChar* newName);

    // IPluginBase
    tresult XH_COMCALL initialize(FUnknown* context) override { return ComponentBase::initialize(context); }
    // Empties the four bus lists, then terminates the base.
    tresult XH_COMCALL terminate() override;

    // IComponent
    tresult XH_COMCALL getControllerClassId(TUID classId) override;
    tresult XH_COMCALL setIoMode(IoMode mode) override;
    int32 XH_COMCALL getBusCount(MediaType type, BusDirection dir) override;
    tresult XH_COMCALL getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo* info) override;
    tresult XH_COMCALL getRoutingInfo(RoutingInfo* inInfo, RoutingInfo* outInfo) override;
    tresult XH_COMCALL activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;
    tresult XH_COMCALL setActive(TBool state) override;
    tresult XH_COMCALL setState(IBStream* state) override;
    tresult XH_COMCALL getState(IBStream* state) override;

    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    KESTRAFIN_REFCOUNT_METHODS(ComponentBase)
    KESTRAFIN_OBJ_METHODS(Component, ComponentBase)

protected:
    FUID controllerClass;
    BusList audioInputs{kAudio, kInput};
    BusList audioOutputs{kAudio, kOutput};
    BusList eventInputs{kEvent, kInput};
    BusList eventOutputs{kEvent, kOutput};
};

class AudioEffect : public Component, public IAudioProcessor {
public:
    AudioEffect();

    // Each creates an inactive bus, appends it to its list and returns it.
    AudioBus* addAudioInput(const TChar* name, SpeakerArrangement arr, BusType busType = kMain,
                            uint32 flags = BusInfo::kDefaultActive);
    AudioBus* addAudioOutput(const TChar* name, SpeakerArrangement arr, BusType busType = kMain,
                             uint32 flags = BusInfo::kDefaultActive);
    EventBus* addEventInput(const TChar* name, int32 channels = 16, BusType busType = kMain,
                            uint32 flags = BusInfo::kDefaultActive);
    EventBus* addEventOutput(const TChar* name, int32 channels = 16, BusType busType = kMain,
                             uint32 flags = BusInfo::kDefaultActive);
    // Null outside the list or for a bus of another class.
    AudioBus* getAudioInput(int32 index);
    AudioBus* getAudioOutput(int32 index);
    EventBus* getEventInput(int32 index);
    EventBus* getEventOutput(int32 index);

    const ProcessSetup& getProcessSetup() const { return processSetup; }

    // The channel of a speaker (one bit) within an arrangement: the number of speakers below
    // it and kResultOk, or -1 and kResultFalse when the arrangement lacks the speaker.
    static tresult getSpeakerChannelIndex(SpeakerArrangement arrangement, uint64 speaker, int32& channel);

    // IAudioProcessor
    tresult XH_COMCALL setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                          int32 numOuts) override;
    tresult XH_COMCALL getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement* arr) override;
    tresult XH_COMCALL canProcessSampleSize(int32 symbolicSampleSize) override;
    uint32 XH_COMCALL getLatencySamples() override { return 0; }
    // Takes over mode, block size and rate; refuses a sample size canProcessSampleSize refuses.
    tresult XH_COMCALL setupProcessing(ProcessSetup* setup) override;
    tresult XH_COMCALL setProcessing(TBool state) override;
    tresult XH_COMCALL process(ProcessData* data) override;
    uint32 XH_COMCALL getTailSamples() override { return 0; }

    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    KESTRAFIN_REFCOUNT_METHODS(Component)
    KESTRAFIN_OBJ_METHODS(AudioEffect, Component)

protected:
    ProcessSetup processSetup{kRealtime, kSample32, 1024, 44100.0};
};

}  // namespace Kestrafin::Qpn
