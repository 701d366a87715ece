// The MIDI buffer with the older queries that product cores use: a remembered sample time,
// a selected controller and key lists in ascending key order. Threads as ZMidiEvent.
#pragma once

#include <cstdint>

#include "dsp/zmidievent.h"

class ZOldMidiEvent : public ZMidiEvent {
public:
    ZOldMidiEvent();

    ~ZOldMidiEvent() override;
    // Also remembers t for GetHeldKeyAtRemembered.
    int32_t GetHeldKeyCountAt(int32_t t) override;
    virtual int32_t GetHeldKeyCountAtOld(int32_t t);
    virtual uint8_t GetHeldKeyAtRemembered(int16_t index);
    // Writes the keys down at t in ascending key order (at most the held count of them)
    // and returns the held count.
    virtual uint16_t GetHeldKeysAt(int32_t t, uint8_t* outBuffer);
    virtual uint16_t GetHeldKeys(uint8_t* outBuffer);
    // -1 when no key is down.
    virtual int32_t GetLastKeyAtSigned(int32_t t);
    virtual bool NotesChangedOld(int32_t t);
    virtual void SelectController(int16_t number);
    virtual uint8_t GetControlAtOld(int32_t number, int32_t t);
    virtual uint8_t GetSelectedControlAt(int32_t t);

protected:
    int32_t mRememberedTime = 0;
    int16_t mSelectedController = 0;
};
