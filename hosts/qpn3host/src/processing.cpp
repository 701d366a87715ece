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
    events.push_back(*e);
    return kResultOk;
}

Event EventList::noteOn(int32 sampleOffset, int16 pitch, float velocity) {
    Event e{};
    e.sampleOffset = sampleOffset;
    e.type = Event::kNoteOnEvent;
    e.noteOn.pitch = pitch;
    e.noteOn.velocity = velocity;
    e.noteOn.noteId = -1;
    return e;
}

Event EventList::noteOff(int32 sampleOffset, int16 pitch, float velocity) {
    Event e{};
    e.sampleOffset = sampleOffset;
    e.type = Event::kNoteOffEvent;
    e.noteOff.pitch = pitch;
    e.noteOff.velocity = velocity;
    e.noteOff.noteId = -1;
    return e;
}

ProcessBlock::ProcessBlock(int32 symbolicSampleSize, int32 inputChannels, int32 outputChannels, int32 maxSamples)
    : sampleSize_(symbolicSampleSize), maxSamples_(std::max<int32>(maxSamples, 1)),
      inChanges(new ParameterChanges), outChanges(new ParameterChanges), inEvents(new EventList),
      outEvents(new EventList) {
    const bool wide = symbolicSampleSize == kSample64;
    for (int32 c = 0; c < inputChannels; ++c) {
        if (wide) {
            in64.emplace_back(size_t(maxSamples_), 0.);
            inPointers.push_back(in64.back().data());
        } else {
            in32.emplace_back(size_t(maxSamples_), 0.f);
            inPointers.push_back(in32.back().data());
        }
    }
    for (int32 c = 0; c < outputChannels; ++c) {
        if (wide) {
            out64.emplace_back(size_t(maxSamples_), 0.);
            outPointers.push_back(out64.back().data());
        } else {
            out32.emplace_back(size_t(maxSamples_), 0.f);
            outPointers.push_back(out32.back().data());
        }
    }
    inputBus.numChannels = inputChannels;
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
    for (auto& c : out32) std::fill(c.begin(), c.end(), 0.f);
    for (auto& c : out64) std::fill(c.begin(), c.end(), 0.);
}

ProcessData& ProcessBlock::prepare(int32 numSamples, int32 processMode) {
    outChanges->clearQueues();
    outEvents->clear();
    data.processMode = processMode;
    data.symbolicSampleSize = sampleSize_;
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
