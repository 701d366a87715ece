/*
 * Answers older MIDI queries on top of ZMidiEvent. Two pieces of state link calls:
 * GetHeldKeyCountAt stores the time that GetHeldKeyAtRemembered uses, and SelectController picks
 * the controller for GetSelectedControlAt, so each pair must be called in that order.
 */
#include "old/zoldmidievent.h"

#include "misc/zassert.h"

namespace {
constexpr const char* kOldMidiEventSource = "wmq/common/old/zoldmidievent";
}  // namespace

ZOldMidiEvent::ZOldMidiEvent() = default;
ZOldMidiEvent::~ZOldMidiEvent() = default;

int32_t ZOldMidiEvent::GetHeldKeyCountAt(int32_t t) {
    mRememberedTime = t;
    return ZMidiEvent::GetHeldKeyCountAt(t);
}

int32_t ZOldMidiEvent::GetHeldKeyCountAtOld(int32_t t) {
    return GetHeldKeyCountAt(t);
}

uint8_t ZOldMidiEvent::GetHeldKeyAtRemembered(int16_t index) {
    return GetHeldKeyAt(index, mRememberedTime);
}

uint16_t ZOldMidiEvent::GetHeldKeysAt(int32_t t, uint8_t* outBuffer) {
    if (outBuffer == 0L) {
        WMQ_ASSERT("outBuffer != 0L", kOldMidiEventSource, __LINE__);
        return 0;
    }
    // This call also moves the remembered time to t.
    const int32_t n = GetHeldKeyCountAt(t);
    int32_t written = 0;
    // Stops once n keys are written; the buffer needs room for as many keys as are held.
    for (int32_t key = 0; key < kWMQ_MidiData_Range && written < n; ++key)
        if (IsKeyOnAt(key, t)) outBuffer[written++] = uint8_t(key);
    return uint16_t(n);
}

uint16_t ZOldMidiEvent::GetHeldKeys(uint8_t* outBuffer) {
    if (outBuffer == 0L) {
        WMQ_ASSERT("outBuffer != 0L", kOldMidiEventSource, __LINE__);
        return 0;
    }
    const int32_t n = GetHeldKeyCount();
    int32_t written = 0;
    for (int32_t key = 0; key < kWMQ_MidiData_Range && written < n; ++key)
        if (IsKeyOn(key)) outBuffer[written++] = uint8_t(key);
    return uint16_t(n);
}

int32_t ZOldMidiEvent::GetLastKeyAtSigned(int32_t t) {
    // The signed cast turns 255 into -1 and leaves keys 0 to 127 unchanged.
    return int32_t(int8_t(GetLastKeyAt(t)));
}

bool ZOldMidiEvent::NotesChangedOld(int32_t t) {
    return NotesChanged(t);
}

void ZOldMidiEvent::SelectController(int16_t number) {
    mSelectedController = number;
}

uint8_t ZOldMidiEvent::GetControlAtOld(int32_t number, int32_t t) {
    return GetControlAt(number, t);
}

uint8_t ZOldMidiEvent::GetSelectedControlAt(int32_t t) {
    return GetControlAt(mSelectedController, t);
}
