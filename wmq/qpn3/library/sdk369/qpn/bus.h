// The processor's bus model: audio and event buses in four lists (audio and event, input
// and output), each bus reporting itself into the host's BusInfo.
#pragma once

#include <vector>

#include "base/source/fobject.h"
#include "base/source/fstring.h"
#include "interfaces/icomponent.h"

namespace Kestrafin::Qpn {

class Bus : public FObject {
public:
    Bus(const TChar* name, BusType busType, uint32 flags);

    bool isActive() const { return active; }
    void setActive(TBool state) { active = state != 0; }
    void setName(const TChar* newName) { name = newName ? newName : u""; }
    const String& getName() const { return name; }
    BusType getBusType() const { return busType; }
    uint32 getFlags() const { return flags; }

    // Fills name (at most 127 characters and a terminator), bus type and flags.
    virtual bool getInfo(BusInfo& info);

    KESTRAFIN_OBJ_METHODS(Qpn::Bus, FObject)

protected:
    String name;  // kept wide
    BusType busType;
    uint32 flags;
    bool active = false;
};

class AudioBus : public Bus {
public:
    AudioBus(const TChar* name, BusType busType, uint32 flags, SpeakerArrangement arrangement);

    SpeakerArrangement getArrangement() const { return speakerArr; }
    void setArrangement(SpeakerArrangement arrangement) { speakerArr = arrangement; }

    // Also the channel count: one channel per set bit of the arrangement.
    bool getInfo(BusInfo& info) override;

    KESTRAFIN_OBJ_METHODS(Qpn::AudioBus, Bus)

protected:
    SpeakerArrangement speakerArr;
};

class EventBus : public Bus {
public:
    EventBus(const TChar* name, BusType busType, uint32 flags, int32 channelCount);

    bool getInfo(BusInfo& info) override;

    KESTRAFIN_OBJ_METHODS(Qpn::EventBus, Bus)

protected:
    int32 channelCount;
};

// Buses of one media type and direction, in order of addition; holds one reference each.
class BusList : public FObject {
public:
    BusList(MediaType type, BusDirection direction) : type(type), direction(direction) {}

    MediaType getType() const { return type; }
    BusDirection getDirection() const { return direction; }
    int32 count() const { return int32(buses.size()); }
    // Null outside 0..count-1.
    Bus* at(int32 index) const;
    // Takes over the caller's reference.
    void append(Bus* bus) { buses.push_back(owned(bus)); }
    void clear() { buses.clear(); }

    KESTRAFIN_OBJ_METHODS(Qpn::BusList, FObject)

private:
    MediaType type;
    BusDirection direction;
    std::vector<IPtr<Bus>> buses;
};

}  // namespace Kestrafin::Qpn
