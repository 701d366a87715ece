/*
 * Keeps an effect's audio and event buses and answers the host's questions about them and about
 * the processing setup. A derived class fills the four lists through the add methods; host calls
 * then find a list by media type and direction through getBusList and a bus by its index.
 * AudioEffect builds on Component and adds arrangements and the processing setup, which it stores
 * for derived classes to read. The lists last until terminate empties them.
 */
#include "qpn/audioeffect.h"

#include <bit>
#include <cstring>

namespace Kestrafin::Qpn {

Component::Component() = default;

// A null interface id skips the comparisons and goes to the base class, while a null obj is
// refused at once.
tresult XH_COMCALL Component::queryInterface(const TUID iidArg, void** obj) {
    if (!obj) return kInvalidArgument;
    if (iidArg) {
        KESTRAFIN_QUERY_INTERFACE(iidArg, obj, IComponent)
        KESTRAFIN_QUERY_INTERFACE_VIA(iidArg, obj, IPluginBase, IComponent)
        KESTRAFIN_QUERY_INTERFACE(iidArg, obj, IConnectionPoint)
    }
    return FObject::queryInterface(iidArg, obj);
}

// The one place where type and direction are mapped to a list. For example, kEvent with kOutput
// gives eventOutputs, and kAudio with a direction of 2 gives null, so callers must test the
// result.
BusList* Component::getBusList(MediaType type, BusDirection dir) {
    if (type == kAudio) return dir == kInput ? &audioInputs : dir == kOutput ? &audioOutputs : nullptr;
    if (type == kEvent) return dir == kInput ? &eventInputs : dir == kOutput ? &eventOutputs : nullptr;
    return nullptr;
}

void Component::removeAllBusses() {
    audioInputs.clear();
    audioOutputs.clear();
    eventInputs.clear();
    eventOutputs.clear();
}

void Component::removeAudioBusses() {
    audioInputs.clear();
    audioOutputs.clear();
}

void Component::removeEventBusses() {
    eventInputs.clear();
    eventOutputs.clear();
}

tresult Component::renameBus(MediaType type, BusDirection dir, int32 index, const TChar* newName) {
    BusList* list = getBusList(type, dir);
    // An unknown list and an index outside the list both end as a null bus, so one test covers
    // them.
    Bus* bus = list ? list->at(index) : nullptr;
    if (!bus || !newName) return kInvalidArgument;
    bus->setName(newName);
    return kResultOk;
}

// The buses go before the base class shuts down. Bus pointers obtained earlier from the add or get
// methods must not be relied on afterwards.
tresult XH_COMCALL Component::terminate() {
    removeAllBusses();
    return ComponentBase::terminate();
}

tresult XH_COMCALL Component::getControllerClassId(TUID classId) {
    if (!classId) return kInvalidArgument;
    // Until setControllerClass has supplied a valid id, the host gets kResultFalse and classId is
    // left as it was.
    if (!controllerClass.isValid()) return kResultFalse;
    std::memcpy(classId, controllerClass.toTUID(), sizeof(TUID));
    return kResultOk;
}

tresult XH_COMCALL Component::setIoMode(IoMode) {
    return kNotImplemented;
}

int32 XH_COMCALL Component::getBusCount(MediaType type, BusDirection dir) {
    BusList* list = getBusList(type, dir);
    // The return value is a count, so an unknown type or direction reads as 0 buses instead of an
    // error.
    return list ? list->count() : 0;
}

tresult XH_COMCALL Component::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo* info) {
    BusList* list = getBusList(type, dir);
    if (!info || !list) return kInvalidArgument;
    Bus* bus = list->at(index);
    if (!bus) return kInvalidArgument;
    // These two fields come from the request and are set before the bus is asked for its info, so
    // they are already written if getInfo fails.
    info->mediaType = type;
    info->direction = dir;
    return bus->getInfo(*info) ? kResultTrue : kResultFalse;
}

tresult XH_COMCALL Component::getRoutingInfo(RoutingInfo*, RoutingInfo*) {
    return kNotImplemented;
}

tresult XH_COMCALL Component::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
    BusList* list = getBusList(type, dir);
    Bus* bus = list ? list->at(index) : nullptr;
    if (!bus) return kInvalidArgument;
    // A bus added with kDefaultActive still starts inactive; the flag alone does not switch it on.
    bus->setActive(state);
    return kResultOk;
}

// Succeeds by default, so an effect with nothing to prepare need not override it, unlike setState
// and getState, which report kNotImplemented.
tresult XH_COMCALL Component::setActive(TBool) {
    return kResultOk;
}

tresult XH_COMCALL Component::setState(IBStream*) {
    return kNotImplemented;
}

tresult XH_COMCALL Component::getState(IBStream*) {
    return kNotImplemented;
}

AudioEffect::AudioEffect() = default;

tresult XH_COMCALL AudioEffect::queryInterface(const TUID iidArg, void** obj) {
    if (!obj) return kInvalidArgument;
    if (iidArg) KESTRAFIN_QUERY_INTERFACE(iidArg, obj, IAudioProcessor)
    return Component::queryInterface(iidArg, obj);
}

namespace {
// The new bus is handed to the list, which releases it when emptied, so callers must not delete
// the returned pointer. Layout is the speaker arrangement for an audio bus and the channel count
// for an event bus.
template <class T, class Layout>
T* appendBus(BusList& list, const TChar* name, BusType busType, uint32 flags, Layout layout) {
    auto* bus = new T(name, busType, flags, layout);
    list.append(bus);
    return bus;
}
}  // namespace

AudioBus* AudioEffect::addAudioInput(const TChar* name, SpeakerArrangement arr, BusType busType, uint32 flags) {
    return appendBus<AudioBus>(audioInputs, name, busType, flags, arr);
}

AudioBus* AudioEffect::addAudioOutput(const TChar* name, SpeakerArrangement arr, BusType busType, uint32 flags) {
    return appendBus<AudioBus>(audioOutputs, name, busType, flags, arr);
}

EventBus* AudioEffect::addEventInput(const TChar* name, int32 channels, BusType busType, uint32 flags) {
    return appendBus<EventBus>(eventInputs, name, busType, flags, channels);
}

EventBus* AudioEffect::addEventOutput(const TChar* name, int32 channels, BusType busType, uint32 flags) {
    return appendBus<EventBus>(eventOutputs, name, busType, flags, channels);
}

namespace {
template <class T>
T* busOfClass(BusList& list, int32 index) {
    Bus* bus = list.at(index);
    // The class test must come before the cast: a static_cast checks nothing at run time, and the
    // list holds plain Bus pointers.
    return bus && bus->isTypeOf(T::getFClassID(), true) ? static_cast<T*>(bus) : nullptr;
}
}  // namespace

AudioBus* AudioEffect::getAudioInput(int32 index) {
    return busOfClass<AudioBus>(audioInputs, index);
}
AudioBus* AudioEffect::getAudioOutput(int32 index) {
    return busOfClass<AudioBus>(audioOutputs, index);
}
EventBus* AudioEffect::getEventInput(int32 index) {
    return busOfClass<EventBus>(eventInputs, index);
}
EventBus* AudioEffect::getEventOutput(int32 index) {
    return busOfClass<EventBus>(eventOutputs, index);
}

tresult XH_COMCALL AudioEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                   SpeakerArrangement* outputs, int32 numOuts) {
    // All checks come before the first write, so a refused call leaves every arrangement
    // unchanged.
    if (numIns < 0 || numOuts < 0) return kInvalidArgument;
    // An array the host announces must be there.
    if ((numIns > 0 && !inputs) || (numOuts > 0 && !outputs)) return kInvalidArgument;
    // Fewer arrangements than buses are accepted: with two inputs and numIns 1, the second input
    // keeps its arrangement.
    if (numIns > audioInputs.count() || numOuts > audioOutputs.count()) return kResultFalse;
    // A bus that is not an AudioBus is skipped without changing the result.
    for (int32 i = 0; i < numIns; ++i)
        if (AudioBus* bus = getAudioInput(i)) bus->setArrangement(inputs[i]);
    for (int32 i = 0; i < numOuts; ++i)
        if (AudioBus* bus = getAudioOutput(i)) bus->setArrangement(outputs[i]);
    return kResultOk;
}

tresult XH_COMCALL AudioEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement* arr) {
    BusList* list = getBusList(kAudio, dir);
    // The index is checked here because busOfClass returns null both for a bad index and for a bus
    // of another class, and the host gets a different code for each.
    if (!arr || !list || index < 0 || index >= list->count()) return kInvalidArgument;
    AudioBus* bus = busOfClass<AudioBus>(*list, index);
    if (!bus) return kResultFalse;
    *arr = bus->getArrangement();
    return kResultOk;
}

// For kStereo (0x3) and speaker 0x2, the mask of lower bits is 0x1 and one speaker matches, so the
// channel is 1. Speaker 0x80000 is not in kStereo and gives -1. A value with several bits, such as
// 0x3, is refused too, since 0x3 & 0x2 is not 0.
tresult AudioEffect::getSpeakerChannelIndex(SpeakerArrangement arrangement, uint64 speaker, int32& channel) {
    // A speaker is one bit; its channel counts the speakers on lower bits.
    if (speaker == 0 || (speaker & (speaker - 1)) != 0 || (arrangement & speaker) == 0) {
        channel = -1;
        return kResultFalse;
    }
    channel = int32(std::popcount(arrangement & (speaker - 1)));
    return kResultOk;
}

// setupProcessing asks this virtual method, so an override that accepts another sample size widens
// what setup accepts as well.
tresult XH_COMCALL AudioEffect::canProcessSampleSize(int32 symbolicSampleSize) {
    return symbolicSampleSize == kSample32 ? kResultOk : kResultFalse;
}

tresult XH_COMCALL AudioEffect::setupProcessing(ProcessSetup* setup) {
    if (!setup) return kInvalidArgument;
    // Mode, block size and rate are stored before the sample size is tested. After kResultFalse
    // they hold the new values, while symbolicSampleSize keeps its previous one.
    processSetup.processMode = setup->processMode;
    processSetup.maxSamplesPerBlock = setup->maxSamplesPerBlock;
    processSetup.sampleRate = setup->sampleRate;
    if (canProcessSampleSize(setup->symbolicSampleSize) != kResultOk) return kResultFalse;
    processSetup.symbolicSampleSize = setup->symbolicSampleSize;
    return kResultOk;
}

tresult XH_COMCALL AudioEffect::setProcessing(TBool) {
    return kNotImplemented;
}

// A derived class must override this to produce audio; the default leaves the data untouched.
tresult XH_COMCALL AudioEffect::process(ProcessData*) {
    return kNotImplemented;
}

}  // namespace Kestrafin::Qpn
