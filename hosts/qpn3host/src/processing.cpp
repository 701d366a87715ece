/*
 * Supplies what a host hands to a processor for one block: an event list and a set of audio
 * buffers with their bus descriptions. The block allocates its channels once, at construction, for
 * either 32-bit or 64-bit samples. The caller fills the inputs, calls prepare for the structure to
 * pass on, and reads the outputs afterwards.
 */
#include "qpn3host/processing.h"

#include <algorithm>
#include <cstring>

namespace qpn3host {

tresult XH_COMCALL EventList::queryInterface(const TUID iid, void** obj) {
    return answerOne<IEventList>(this, iid, obj);
}

tresult XH_COMCALL EventList::getEvent(int32 index, Event* e) {
    if (!e || index < 0 || index >= int32(events.size())) return kInvalidArgument;
    *e = events[size_t(index)];
    return kResultOk;
}

tresult XH_COMCALL EventList::addEvent(Event* e) {
    if (!e) return kInvalidArgument;
    // The event is stored by value, so the caller may reuse its own.
    events.push_back(*e);
    return kResultOk;
}

namespace {

// A note event of the kind that `note` names, with no note id.
template <class Note>
Event noteEvent(uint16 type, Note Event::*note, int32 sampleOffset, int16 pitch, float velocity) {
    Event e{};
    e.sampleOffset = sampleOffset;
    e.type = type;
    (e.*note).pitch = pitch;
    (e.*note).velocity = velocity;
    (e.*note).noteId = -1;
    return e;
}

}  // namespace

Event EventList::noteOn(int32 sampleOffset, int16 pitch, float velocity) {
    return noteEvent(Event::kNoteOnEvent, &Event::noteOn, sampleOffset, pitch, velocity);
}

Event EventList::noteOff(int32 sampleOffset, int16 pitch, float velocity) {
    return noteEvent(Event::kNoteOffEvent, &Event::noteOff, sampleOffset, pitch, velocity);
}

// Room for at least one sample is allocated per channel, so a maximum of 0 or less still gives
// valid buffers.
ProcessBlock::ProcessBlock(int32 symbolicSampleSize, int32 inputChannels, int32 outputChannels, int32 maxSamples)
    : sampleSize_(symbolicSampleSize), maxSamples_(std::max<int32>(maxSamples, 1)),
      inChanges(new ParameterChanges), outChanges(new ParameterChanges), inEvents(new EventList),
      outEvents(new EventList) {
    // Zeroed channel buffers of the block's sample size, and their pointers for the bus.
    const bool wide = symbolicSampleSize == kSample64;
    // The pointers stay good while the outer vector grows, because moving an inner vector keeps
    // its heap storage. Resizing a channel later would leave the bus with stale pointers.
    auto addChannels = [&](int32 count, std::vector<std::vector<float>>& narrow,
                           std::vector<std::vector<double>>& wideBuffers, std::vector<void*>& pointers) {
        for (int32 c = 0; c < count; ++c)
            pointers.push_back(wide ? static_cast<void*>(wideBuffers.emplace_back(size_t(maxSamples_), 0.).data())
                                    : static_cast<void*>(narrow.emplace_back(size_t(maxSamples_), 0.f).data()));
    };
    addChannels(inputChannels, in32, in64, inPointers);
    addChannels(outputChannels, out32, out64, outPointers);
    inputBus.numChannels = inputChannels;
    // The same field serves both widths; for 64-bit blocks the entries really point to doubles,
    // and symbolicSampleSize tells the processor how to read them.
    inputBus.channelBuffers32 = reinterpret_cast<float**>(inPointers.data());
    outputBus.numChannels = outputChannels;
    outputBus.channelBuffers32 = reinterpret_cast<float**>(outPointers.data());
}

ProcessBlock::~ProcessBlock() {
    inChanges->release();
    outChanges->release();
    inEvents->release();
    outEvents->release();
}

double ProcessBlock::input(int32 channel, int32 s) const {
    return sampleSize_ == kSample64 ? in64[size_t(channel)][size_t(s)] : in32[size_t(channel)][size_t(s)];
}

void ProcessBlock::setInput(int32 channel, int32 s, double value) {
    if (sampleSize_ == kSample64)
        in64[size_t(channel)][size_t(s)] = value;
    else
        in32[size_t(channel)][size_t(s)] = float(value);
}

double ProcessBlock::output(int32 channel, int32 s) const {
    return sampleSize_ == kSample64 ? out64[size_t(channel)][size_t(s)] : out32[size_t(channel)][size_t(s)];
}

void ProcessBlock::clearOutputs() {
    // Only the set matching the sample size has channels, so the other loop does nothing.
    for (auto& c : out32) std::fill(c.begin(), c.end(), 0.f);
    for (auto& c : out64) std::fill(c.begin(), c.end(), 0.);
}

// Returns the block's own structure, which the next call overwrites. Audio buffers are not
// touched, so old output stays until clearOutputs is called or the processor writes over it.
ProcessData& ProcessBlock::prepare(int32 numSamples, int32 processMode) {
    // Only the output queues are emptied; input changes and events queued beforehand must survive
    // to reach the processor.
    outChanges->clearQueues();
    outEvents->clear();
    data.processMode = processMode;
    data.symbolicSampleSize = sampleSize_;
    // The count cannot exceed the allocated buffers: with a maximum of 512, a request for 600
    // becomes 512 and -1 becomes 0.
    data.numSamples = std::clamp<int32>(numSamples, 0, maxSamples_);
    data.numInputs = inputBus.numChannels > 0 ? 1 : 0;
    data.numOutputs = outputBus.numChannels > 0 ? 1 : 0;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    data.inputParameterChanges = inChanges;
    data.outputParameterChanges = outChanges;
    data.inputEvents = inEvents;
    data.outputEvents = outEvents;
    data.processContext = &processContext;
    return data;
}

}  // namespace qpn3host
