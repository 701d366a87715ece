// Events of one processing block (notes, pressure, raw data) and their list.
#pragma once

#include <cstddef>

#include "interfaces/funknown.h"
#include "interfaces/qpntypes.h"
#include "xh/qpn3_iids.h"

namespace Kestrafin::Qpn {

// noteId links this note to later note-off and pressure events, which carry the same field.
struct NoteOnEvent {
    int16 channel;
    int16 pitch;  // 0..127
    float tuning;
    float velocity;  // 0..1
    int32 length;
    int32 noteId;
};
static_assert(sizeof(NoteOnEvent) == 20);

// The field order differs from NoteOnEvent: velocity comes at byte 4 and tuning last. Copy between
// the two by field, not as a block.
struct NoteOffEvent {
    int16 channel;
    int16 pitch;
    float velocity;
    int32 noteId;
    float tuning;
};
static_assert(sizeof(NoteOffEvent) == 16);

struct PolyPressureEvent {
    int16 channel;
    int16 pitch;
    float pressure;
    int32 noteId;
};
static_assert(sizeof(PolyPressureEvent) == 12);

// Raw bytes (system-exclusive messages), owned by the sender for the block.
struct DataEvent {
    enum DataTypes : uint32 { kMidiSysEx = 0 };
    uint32 size;
    uint32 type;
    const uint8* bytes;
};
// The pointer makes the size depend on the target: 8 + 8 = 16 or 8 + 4 = 12.
static_assert(sizeof(DataEvent) == (sizeof(void*) == 8 ? 16 : 12));

struct Event {
    enum EventFlags : uint16 { kIsLive = 1 << 0 };
    // The value in type tells which union member is valid; reading another one misinterprets the
    // bytes.
    enum EventTypes : uint16 { kNoteOnEvent = 0, kNoteOffEvent = 1, kDataEvent = 2, kPolyPressureEvent = 3 };

    int32 busIndex;
    // Position in samples from the start of the block.
    int32 sampleOffset;
    TQuarterNotes ppqPosition;
    uint16 flags;
    uint16 type;
    union {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data;
        PolyPressureEvent polyPressure;
    };
};
static_assert(offsetof(Event, ppqPosition) == 8 && offsetof(Event, flags) == 16 && offsetof(Event, type) == 18);
// NoteOnEvent, at 20 bytes, is the largest member. With 8-byte pointers the union starts at 24 and
// its end at 44 is rounded up to 48; with 4-byte pointers it runs from 20 to 40.
static_assert(sizeof(void*) == 8 ? (offsetof(Event, noteOn) == 24 && sizeof(Event) == 48)
                                 : (offsetof(Event, noteOn) == 20 && sizeof(Event) == 40));

class IEventList : public FUnknown {
public:
    virtual int32 XH_COMCALL getEventCount() = 0;
    // kInvalidArgument for a bad index or a null event.
    virtual tresult XH_COMCALL getEvent(int32 index, Event* e) = 0;
    virtual tresult XH_COMCALL addEvent(Event* e) = 0;

    static constexpr FUID iid{xh::ids::qpn3::kIidEventList};
};

}  // namespace Kestrafin::Qpn
