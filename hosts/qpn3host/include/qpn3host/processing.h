// What a host hands a processor for one block: parameter changes (in and out), event
// lists, the process context and the audio buffers of 32- or 64-bit samples.
#pragma once

#include <memory>
#include <vector>

#include "extbase/parameterchanges.h"
#include "interfaces/iaudioprocessor.h"
#include "qpn3host/hostobjects.h"

namespace qpn3host {

// The project's host-side change list; clearQueues keeps the queues for the next block.
using Kestrafin::Qpn::ParameterChanges;

class EventList : public HostObject<IEventList> {
public:
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    int32 XH_COMCALL getEventCount() override { return int32(events.size()); }
    tresult XH_COMCALL getEvent(int32 index, Event* e) override;
    tresult XH_COMCALL addEvent(Event* e) override;
    void clear() { events.clear(); }

    // A note on or off on channel 0 at a sample offset.
    static Event noteOn(int32 sampleOffset, int16 pitch, float velocity);
    static Event noteOff(int32 sampleOffset, int16 pitch, float velocity = 0.f);

private:
    std::vector<Event> events;
};

// Channel buffers of the main input and output buses for blocks of up to maxSamples, in
// 32- or 64-bit samples, and the ProcessData that points at them and at the lists.
class ProcessBlock {
public:
    ProcessBlock(int32 symbolicSampleSize, int32 inputChannels, int32 outputChannels, int32 maxSamples);
    ~ProcessBlock();
    ProcessBlock(const ProcessBlock&) = delete;
    ProcessBlock& operator=(const ProcessBlock&) = delete;

    // Sample s of a channel as a double, whatever the sample size.
    double input(int32 channel, int32 s) const;
    void setInput(int32 channel, int32 s, double value);
    double output(int32 channel, int32 s) const;
    void clearOutputs();

    // Prepares the record for a block of numSamples (at most maxSamples): the lists are
    // attached, the output changes emptied.
    ProcessData& prepare(int32 numSamples, int32 processMode = kRealtime);

    ParameterChanges* inputChanges() { return inChanges; }
    ParameterChanges* outputChanges() { return outChanges; }
    EventList* inputEvents() { return inEvents; }
    EventList* outputEvents() { return outEvents; }
    ProcessContext& context() { return processContext; }
    int32 sampleSize() const { return sampleSize_; }
    int32 maxSamples() const { return maxSamples_; }

private:
    int32 sampleSize_;
    int32 maxSamples_;
    std::vector<std::vector<float>> in32, out32;
    std::vector<std::vector<double>> in64, out64;
    std::vector<void*> inPointers, outPointers;
    AudioBusBuffers inputBus{};
    AudioBusBuffers outputBus{};
    ParameterChanges* inChanges;
    ParameterChanges* outChanges;
    EventList* inEvents;
    EventList* outEvents;
    ProcessContext processContext{};
    ProcessData data{};
};

}  // namespace qpn3host
