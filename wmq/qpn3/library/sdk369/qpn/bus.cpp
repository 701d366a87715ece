/*
 * Copies each bus's stored description into a host BusInfo: the audio and event overrides set the
 * channel count first, then leave name, type and flags to the base, whose result they return.
 */
#include "qpn/bus.h"

#include <bit>

#include "interfaces/ustring.h"

namespace Kestrafin::Qpn {

Bus::Bus(const TChar* busName, BusType type, uint32 busFlags) : name(busName ? busName : u""), busType(type), flags(busFlags) {}

bool Bus::getInfo(BusInfo& info) {
    UString(info.name, kString128Size).assign(name.text16());
    info.busType = busType;
    info.flags = flags;
    return true;
}

AudioBus::AudioBus(const TChar* busName, BusType type, uint32 busFlags, SpeakerArrangement arrangement)
    : Bus(busName, type, busFlags), speakerArr(arrangement) {}

bool AudioBus::getInfo(BusInfo& info) {
    // Each set bit stands for one channel, so an arrangement of binary 11 gives 2 and an empty one
    // gives 0.
    info.channelCount = int32(std::popcount(speakerArr));
    return Bus::getInfo(info);
}

EventBus::EventBus(const TChar* busName, BusType type, uint32 busFlags, int32 channels)
    : Bus(busName, type, busFlags), channelCount(channels) {}

bool EventBus::getInfo(BusInfo& info) {
    info.channelCount = channelCount;
    return Bus::getInfo(info);
}

Bus* BusList::at(int32 index) const {
    if (index < 0 || index >= count()) return nullptr;
    return buses[size_t(index)];
}

}  // namespace Kestrafin::Qpn
