/*
 * Turns MIDI bytes into time-stamped snapshots of notes, controllers and pitch bend, and answers
 * queries about them. ZMidiEvent::AddMessage routes a message to one of three state holders, which
 * copies its newest state, changes the copy and pushes it to its own ring. BeginBlock makes the
 * pushed snapshots visible; then the queries ending in At look up a sample position, and their
 * counterparts without it read the state at the block's end. Messages must be added in time order,
 * because a lookup stops at the first event later than the asked position.
 */
#include "dsp/zmidievent.h"

#include <algorithm>
#include <cstring>

#include "misc/zassert.h"

namespace {

constexpr const char* kMidiEventSource = "wmq/common/dsp/zmidievent";

using NoteData = ZMidiNoteInfo::WMQ_MidiNote_Data;

// Keys and controller numbers are data bytes: anything outside 0..127 is reported.
bool CheckKey(int32_t inKey, int32_t line) {
    if (!(0 <= inKey)) {
        WMQ_ASSERT("0 <= inKey", kMidiEventSource, line);
        return false;
    }
    if (!(inKey < kWMQ_MidiData_Range)) {
        WMQ_ASSERT("inKey < kWMQ_MidiData_Range", kMidiEventSource, line);
        return false;
    }
    return true;
}

// The line comes from the caller's __LINE__, so a report points at the method that got the bad
// number. Callers must return on false, before the number indexes a 128-entry array.
bool CheckNumber(int32_t inNumber, int32_t line) {
    if (!(0 <= inNumber)) {
        WMQ_ASSERT("0 <= inNumber", kMidiEventSource, line);
        return false;
    }
    if (!(inNumber < kWMQ_MidiData_Range)) {
        WMQ_ASSERT("inNumber < kWMQ_MidiData_Range", kMidiEventSource, line);
        return false;
    }
    return true;
}

bool CheckIndex(int32_t inIndex, int32_t line) {
    if ((0 <= inIndex) && (inIndex < kWMQ_MidiData_Range)) return true;
    WMQ_ASSERT("(0 <= inIndex) && (inIndex < kWMQ_MidiData_Range)", kMidiEventSource, line);
    return false;
}

// The key must be in range.
void ReleaseKey(NoteData& s, int32_t key) {
    s.velocity[key] = 0;
    uint8_t* held = s.heldKeys;
    uint8_t* end = held + kWMQ_MidiData_Range;
    uint8_t* found = std::find(held, end, uint8_t(key));
    if (found == end) return;
    // A key pressed while 127 were counted sits uncounted in the last slot; when any key
    // goes up, it moves into the counted range and the count stays.
    const bool uncounted = s.heldCount == kWMQ_MidiData_Range - 1 && held[kWMQ_MidiData_Range - 1] != kWMQ_NoKey;
    // Closing the gap keeps the list oldest first: 60, 64, 67 without 64 becomes 60, 67, and the
    // freed last slot is marked empty.
    std::copy(found + 1, end, found);
    held[kWMQ_MidiData_Range - 1] = kWMQ_NoKey;
    if (!uncounted && s.heldCount > 0) --s.heldCount;
}

// The key must be in range.
void PressKey(NoteData& s, int32_t key, uint8_t velocity) {
    s.velocity[key] = velocity;
    // With 127 counted, the new key goes into slot 127 and the count stays. That slot is free
    // then, because NoteOn has released the key first and at most 127 others can be held.
    s.heldKeys[std::min(s.heldCount, kWMQ_MidiData_Range - 1)] = uint8_t(key);
    if (s.heldCount < kWMQ_MidiData_Range - 1) ++s.heldCount;
}

}  // namespace

// ---- notes

ZMidiNoteInfo::WMQ_MidiNote_Data ZMidiNoteInfo::EmptyState() {
    NoteData s;
    std::memset(s.velocity, 0, sizeof s.velocity);
    // A bytewise fill works because kWMQ_NoKey is one byte; zeros would read as key 0.
    std::memset(s.heldKeys, kWMQ_NoKey, sizeof s.heldKeys);
    s.heldCount = 0;
    return s;
}

ZMidiNoteInfo::ZMidiNoteInfo() : mSaved(EmptyState()) {
    mRing.Initialize(&mSaved);
}

ZMidiNoteInfo::~ZMidiNoteInfo() = default;

void ZMidiNoteInfo::BeginBlock() {
    mRing.BeginBlock();
}

void ZMidiNoteInfo::EndBlock() {
    mRing.EndBlock();
}

void ZMidiNoteInfo::NoteOff(uint8_t /*status*/, int32_t inKey, uint8_t /*velocity*/, int32_t time) {
    if (!CheckKey(inKey, __LINE__)) return;
    // Starts from the last pushed state, not the block's end state, so several messages added
    // before one BeginBlock build on each other.
    NoteData s = *mRing.GetLastPtr();
    ReleaseKey(s, inKey);
    mRing.Push(&s, time);
}

void ZMidiNoteInfo::NoteOn(uint8_t /*status*/, int32_t inKey, uint8_t velocity, int32_t time) {
    if (!CheckKey(inKey, __LINE__)) return;
    NoteData s = *mRing.GetLastPtr();
    // Released first, so a key is listed once at most: with 60, 64, 67 held, a second 60 gives 64,
    // 67, 60 and the count goes 3, 2, 3.
    ReleaseKey(s, inKey);
    if (velocity != 0) PressKey(s, inKey, velocity);
    mRing.Push(&s, time);
}

void ZMidiNoteInfo::AllNotesOff(uint8_t /*status*/, uint8_t /*data1*/, uint8_t /*data2*/, int32_t time) {
    const NoteData empty = EmptyState();
    mRing.Push(&empty, time);
}

uint8_t ZMidiNoteInfo::GetVelocityAt(int32_t inKey, int32_t t) {
    if (!CheckKey(inKey, __LINE__)) return 0;
    // With events at samples 10 and 20, t = 15 reads the snapshot from 10, and t = 5 the state at
    // the block's start.
    return mRing.GetAtPtr(t)->velocity[inKey];
}

uint8_t ZMidiNoteInfo::GetVelocity(int32_t inKey) {
    if (!CheckKey(inKey, __LINE__)) return 0;
    return mRing.GetEndPtr()->velocity[inKey];
}

bool ZMidiNoteInfo::IsKeyOnAt(int32_t inKey, int32_t t) {
    return GetVelocityAt(inKey, t) != 0;
}

bool ZMidiNoteInfo::IsKeyOn(int32_t inKey) {
    return GetVelocity(inKey) != 0;
}

namespace {
uint8_t LastKeyOf(const NoteData& s) {
    // The newest counted key is at count - 1; the test keeps an empty list from reading index -1.
    return s.heldCount > 0 ? s.heldKeys[s.heldCount - 1] : kWMQ_NoKey;
}
}  // namespace

uint8_t ZMidiNoteInfo::GetLastKeyAt(int32_t t) {
    return LastKeyOf(*mRing.GetAtPtr(t));
}

uint8_t ZMidiNoteInfo::GetLastKey() {
    return LastKeyOf(*mRing.GetEndPtr());
}

uint8_t ZMidiNoteInfo::GetHeldKeyAt(int32_t inIndex, int32_t t) {
    if (!CheckIndex(inIndex, __LINE__)) return kWMQ_NoKey;
    return mRing.GetAtPtr(t)->heldKeys[inIndex];
}

uint8_t ZMidiNoteInfo::GetHeldKey(int32_t inIndex) {
    if (!CheckIndex(inIndex, __LINE__)) return kWMQ_NoKey;
    return mRing.GetEndPtr()->heldKeys[inIndex];
}

int32_t ZMidiNoteInfo::GetHeldKeyCountAt(int32_t t) {
    return mRing.GetAtPtr(t)->heldCount;
}

int32_t ZMidiNoteInfo::GetHeldKeyCount() {
    return mRing.GetEndPtr()->heldCount;
}

bool ZMidiNoteInfo::NotesChanged(int32_t t) {
    const NoteData& now = *mRing.GetAtPtr(t);
    // The order of held keys counts too, so a retrigger at the same velocity shows as a change
    // unless that key was already the newest. A release and press that end in the same state
    // between two calls go unnoticed.
    const bool changed = now.heldCount != mSaved.heldCount ||
                         std::memcmp(now.velocity, mSaved.velocity, sizeof now.velocity) != 0 ||
                         std::memcmp(now.heldKeys, mSaved.heldKeys, sizeof now.heldKeys) != 0;
    // Saved on every call, so asking twice about the same position gives false the second time;
    // two independent callers would hide changes from each other.
    mSaved = now;
    return changed;
}

void ZMidiNoteInfo::CopyVelocitiesAt(int32_t t, uint8_t* outVelocityBuffer) {
    if (outVelocityBuffer == 0L) {
        WMQ_ASSERT("outVelocityBuffer != 0L", kMidiEventSource, __LINE__);
        return;
    }
    std::memcpy(outVelocityBuffer, mRing.GetAtPtr(t)->velocity, kWMQ_MidiData_Range);
}

void ZMidiNoteInfo::CopyVelocities(uint8_t* outVelocityBuffer) {
    if (outVelocityBuffer == 0L) {
        WMQ_ASSERT("outVelocityBuffer != 0L", kMidiEventSource, __LINE__);
        return;
    }
    std::memcpy(outVelocityBuffer, mRing.GetEndPtr()->velocity, kWMQ_MidiData_Range);
}

void ZMidiNoteInfo::CopyHeldKeysAt(int32_t t, uint8_t* outMonoKasBuffer) {
    if (outMonoKasBuffer == 0L) {
        WMQ_ASSERT("outMonoKasBuffer != 0L", kMidiEventSource, __LINE__);
        return;
    }
    // Free slots are copied as kWMQ_NoKey too, which marks the end of the list unless all 128
    // slots are taken.
    std::memcpy(outMonoKasBuffer, mRing.GetAtPtr(t)->heldKeys, kWMQ_MidiData_Range);
}

void ZMidiNoteInfo::CopyHeldKeys(uint8_t* outMonoKasBuffer) {
    if (outMonoKasBuffer == 0L) {
        WMQ_ASSERT("outMonoKasBuffer != 0L", kMidiEventSource, __LINE__);
        return;
    }
    std::memcpy(outMonoKasBuffer, mRing.GetEndPtr()->heldKeys, kWMQ_MidiData_Range);
}

// ---- controllers

ZMidiControlChangeInfo::ZMidiControlChangeInfo() {
    const WMQ_MidiControlChange_Data zero{};
    mRing.Initialize(&zero);
}

ZMidiControlChangeInfo::~ZMidiControlChangeInfo() = default;

void ZMidiControlChangeInfo::BeginBlock() {
    mRing.BeginBlock();
}

void ZMidiControlChangeInfo::EndBlock() {
    mRing.EndBlock();
}

uint8_t ZMidiControlChangeInfo::GetControlAt(int32_t inNumber, int32_t t) {
    if (!CheckNumber(inNumber, __LINE__)) return 0;
    return mRing.GetAtPtr(t)->value[inNumber];
}

uint8_t ZMidiControlChangeInfo::GetControl(int32_t inNumber) {
    if (!CheckNumber(inNumber, __LINE__)) return 0;
    return mRing.GetEndPtr()->value[inNumber];
}

void ZMidiControlChangeInfo::ControlChange(uint8_t /*status*/, int32_t inNumber, uint8_t value, int32_t time) {
    if (!CheckNumber(inNumber, __LINE__)) return;
    WMQ_MidiControlChange_Data s = *mRing.GetLastPtr();
    s.value[inNumber] = value;
    mRing.Push(&s, time);
}

// ---- pitch bend

ZMidiPitchBendInfo::ZMidiPitchBendInfo() {
    // The ring's own zero start would mean the bend fully down, so it is set to the middle of
    // 0..16383.
    const int16_t centre = 8192;
    mRing.Initialize(&centre);
}

ZMidiPitchBendInfo::~ZMidiPitchBendInfo() = default;

void ZMidiPitchBendInfo::BeginBlock() {
    mRing.BeginBlock();
}

void ZMidiPitchBendInfo::EndBlock() {
    mRing.EndBlock();
}

int16_t ZMidiPitchBendInfo::GetPitchBendAt(int32_t t) {
    return *mRing.GetAtPtr(t);
}

int16_t ZMidiPitchBendInfo::GetPitchBend() {
    return *mRing.GetEndPtr();
}

void ZMidiPitchBendInfo::PitchBend(uint8_t /*status*/, uint8_t lsb, uint8_t msb, int32_t time) {
    // Seven bits from each byte: msb 64, lsb 0 gives 8192, and 127, 127 gives 16383, which still
    // fits int16_t. The masks drop a stray top bit in either byte.
    const int16_t value = int16_t(((int32_t(msb) * 128) & 0x3FFF) | (lsb & 0x7F));
    mRing.Push(&value, time);
}

// ---- the three together

ZMidiEvent::ZMidiEvent() = default;
ZMidiEvent::~ZMidiEvent() = default;

// The three rings must turn over together, so that queries for one position refer to the same
// block. Messages added after this wait for the next one.
void ZMidiEvent::BeginBlock() {
    mNotes.BeginBlock();
    mControls.BeginBlock();
    mPitchBend.BeginBlock();
}

// Timed queries belong before this call: once the events are consumed, a lookup finds none and
// returns the state at the block's start.
void ZMidiEvent::EndBlock() {
    mNotes.EndBlock();
    mControls.EndBlock();
    mPitchBend.EndBlock();
}

uint8_t ZMidiEvent::GetVelocityAt(int32_t key, int32_t t) {
    return mNotes.GetVelocityAt(key, t);
}
uint8_t ZMidiEvent::GetVelocity(int32_t key) {
    return mNotes.GetVelocity(key);
}
bool ZMidiEvent::IsKeyOnAt(int32_t key, int32_t t) {
    return mNotes.IsKeyOnAt(key, t);
}
bool ZMidiEvent::IsKeyOn(int32_t key) {
    return mNotes.IsKeyOn(key);
}
uint8_t ZMidiEvent::GetLastKeyAt(int32_t t) {
    return mNotes.GetLastKeyAt(t);
}
uint8_t ZMidiEvent::GetLastKey() {
    return mNotes.GetLastKey();
}
uint8_t ZMidiEvent::GetHeldKeyAt(int32_t index, int32_t t) {
    return mNotes.GetHeldKeyAt(index, t);
}
uint8_t ZMidiEvent::GetHeldKey(int32_t index) {
    return mNotes.GetHeldKey(index);
}
int32_t ZMidiEvent::GetHeldKeyCountAt(int32_t t) {
    return mNotes.GetHeldKeyCountAt(t);
}
int32_t ZMidiEvent::GetHeldKeyCount() {
    return mNotes.GetHeldKeyCount();
}
bool ZMidiEvent::NotesChanged(int32_t t) {
    return mNotes.NotesChanged(t);
}
uint8_t ZMidiEvent::GetControlAt(int32_t number, int32_t t) {
    return mControls.GetControlAt(number, t);
}
uint8_t ZMidiEvent::GetControl(int32_t number) {
    return mControls.GetControl(number);
}
int16_t ZMidiEvent::GetPitchBendAt(int32_t t) {
    return mPitchBend.GetPitchBendAt(t);
}
int16_t ZMidiEvent::GetPitchBend() {
    return mPitchBend.GetPitchBend();
}

void ZMidiEvent::AddMessage(uint8_t status, uint8_t data1, uint8_t data2, int32_t sampleOffset) {
    switch (status & 0xF0) {
        case 0x80:
            mNotes.NoteOff(status, data1, data2, sampleOffset);
            break;
        case 0x90:
            mNotes.NoteOn(status, data1, data2, sampleOffset);
            break;
        case 0xB0:
            mControls.ControlChange(status, data1, data2, sampleOffset);
            // Notes and controllers have separate rings, so 123 is stored as a controller value
            // and also pushed as an empty note state with the same offset.
            if (data1 == 123) mNotes.AllNotesOff(status, data1, data2, sampleOffset);
            break;
        case 0xE0:
            mPitchBend.PitchBend(status, data1, data2, sampleOffset);
            break;
        default:
            break;
    }
}
