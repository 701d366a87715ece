// The MIDI input state of an effect. Messages of a block are added before the block, one
// time-stamped ring per kind (notes, controllers, pitch bend) storing a complete snapshot of
// that kind's state after every event. During the block a core asks for the state at any
// sample position: a walk over at most the block's events, without replay.
//
// Block protocol: AddMessage ... BeginBlock (the added messages become the block's events)
// ... queries ... EndBlock (the events are consumed). A time before the first event gives
// the state at the block start; at or after the last event, the state at the block end.
//
// Threads: added and read on the audio thread within one process call. No lock; no
// allocation after construction. Keys, controller numbers and held-key indexes outside
// 0..127 are reported through the framework assertion and the call is ignored.
#pragma once

#include <cstdint>

inline constexpr int32_t kWMQ_MidiData_Range = 128;
inline constexpr uint8_t kWMQ_NoKey = 0xFF;

template <typename T, int32_t N>
class ZTemplateMidiBufferInfo {
public:
    static_assert(N >= 2, "a ring needs room for one pending event");

    virtual ~ZTemplateMidiBufferInfo() {}

    virtual void Initialize(const T* state) {
        mStart = *state;
        mLast = *state;
        mEnd = *state;
        mRead = 0;
        mWrite = 0;
        mBlockEnd = 0;
    }

    // Stores {state, time} and returns the write index. A full ring (N - 1 waiting) folds
    // the state into the newest entry and keeps its time instead of wrapping onto the read
    // index, so the state after the burst is never lost.
    virtual int32_t Push(const T* state, int32_t time) {
        mLast = *state;
        const int32_t next = (mWrite + 1) % N;
        if (next == mRead) {
            mRing[(mWrite + N - 1) % N].state = *state;
            return mWrite;
        }
        mRing[mWrite].state = *state;
        mRing[mWrite].time = time;
        mWrite = next;
        return mWrite;
    }

    virtual T* GetStart(T* out) { return &(*out = mStart); }
    virtual T* GetLast(T* out) { return &(*out = mLast); }
    virtual T* GetEnd(T* out) { return &(*out = mEnd); }
    virtual T* GetAt(T* out, int32_t t) { return &(*out = *GetAtPtr(t)); }
    virtual T* GetStartPtr() { return &mStart; }
    virtual T* GetLastPtr() { return &mLast; }
    virtual T* GetEndPtr() { return &mEnd; }

    // The state including every event of the block with time <= t.
    virtual T* GetAtPtr(int32_t t) {
        int32_t passed = -1;
        int32_t i = mRead;
        for (; i != mBlockEnd && t >= mRing[i].time; i = (i + 1) % N) passed = i;
        if (passed < 0) return &mStart;
        if (i == mBlockEnd) return &mEnd;
        return &mRing[passed].state;
    }

    virtual int32_t GetEventCount() { return (mBlockEnd - mRead + N) % N; }

    // Time of the block's first event later than t; -1 when there is none.
    virtual int32_t GetNextEventTime(int32_t t) {
        for (int32_t i = mRead; i != mBlockEnd; i = (i + 1) % N)
            if (mRing[i].time > t) return mRing[i].time;
        return -1;
    }

    virtual void BeginBlock() {
        mBlockEnd = mWrite;
        mStart = mEnd;
        if (mWrite != mRead) mEnd = mRing[(mWrite + N - 1) % N].state;
    }

    virtual void EndBlock() { mRead = mBlockEnd; }

private:
    struct Entry {
        T state;
        int32_t time;
    };
    Entry mRing[N]{};
    T mStart{};
    T mLast{};
    T mEnd{};
    int32_t mRead = 0;
    int32_t mWrite = 0;
    int32_t mBlockEnd = 0;
};

class ZMidiNoteInfo {
public:
    struct WMQ_MidiNote_Data {
        uint8_t velocity[kWMQ_MidiData_Range];  // 0: key up
        uint8_t heldKeys[kWMQ_MidiData_Range];  // oldest first; kWMQ_NoKey past the count
        int32_t heldCount;                      // 0..127
    };

    ZMidiNoteInfo();
    virtual ~ZMidiNoteInfo();
    virtual void BeginBlock();
    virtual void EndBlock();
    virtual void NoteOff(uint8_t status, int32_t inKey, uint8_t velocity, int32_t time);
    // Velocity 0 releases the key; otherwise the key moves to the end of the held list.
    virtual void NoteOn(uint8_t status, int32_t inKey, uint8_t velocity, int32_t time);
    virtual void AllNotesOff(uint8_t status, uint8_t data1, uint8_t data2, int32_t time);
    virtual uint8_t GetVelocityAt(int32_t inKey, int32_t t);
    virtual uint8_t GetVelocity(int32_t inKey);
    virtual bool IsKeyOnAt(int32_t inKey, int32_t t);
    virtual bool IsKeyOn(int32_t inKey);
    // The most recently pressed key still down; kWMQ_NoKey when none is.
    virtual uint8_t GetLastKeyAt(int32_t t);
    virtual uint8_t GetLastKey();
    virtual uint8_t GetHeldKeyAt(int32_t inIndex, int32_t t);
    virtual uint8_t GetHeldKey(int32_t inIndex);
    virtual int32_t GetHeldKeyCountAt(int32_t t);
    virtual int32_t GetHeldKeyCount();
    // Whether the state at t differs from the one seen by the previous call; saves it.
    virtual bool NotesChanged(int32_t t);
    // The buffers hold 128 bytes.
    virtual void CopyVelocitiesAt(int32_t t, uint8_t* outVelocityBuffer);
    virtual void CopyVelocities(uint8_t* outVelocityBuffer);
    virtual void CopyHeldKeysAt(int32_t t, uint8_t* outMonoKasBuffer);
    virtual void CopyHeldKeys(uint8_t* outMonoKasBuffer);

    static WMQ_MidiNote_Data EmptyState();

private:
    ZTemplateMidiBufferInfo<WMQ_MidiNote_Data, 256> mRing;
    WMQ_MidiNote_Data mSaved;
};

class ZMidiControlChangeInfo {
public:
    struct WMQ_MidiControlChange_Data {
        uint8_t value[kWMQ_MidiData_Range];
    };

    ZMidiControlChangeInfo();
    virtual ~ZMidiControlChangeInfo();
    virtual void BeginBlock();
    virtual void EndBlock();
    virtual uint8_t GetControlAt(int32_t inNumber, int32_t t);
    virtual uint8_t GetControl(int32_t inNumber);
    virtual void ControlChange(uint8_t status, int32_t inNumber, uint8_t value, int32_t time);

private:
    ZTemplateMidiBufferInfo<WMQ_MidiControlChange_Data, 256> mRing;
};

// 14-bit value, centre 8192.
class ZMidiPitchBendInfo {
public:
    ZMidiPitchBendInfo();
    virtual ~ZMidiPitchBendInfo();
    virtual void BeginBlock();
    virtual void EndBlock();
    virtual int16_t GetPitchBendAt(int32_t t);
    virtual int16_t GetPitchBend();
    virtual void PitchBend(uint8_t status, uint8_t lsb, uint8_t msb, int32_t time);

private:
    ZTemplateMidiBufferInfo<int16_t, 256> mRing;
};

class ZMidiEvent {
public:
    ZMidiEvent();
    ZMidiEvent(const ZMidiEvent&) = delete;
    ZMidiEvent& operator=(const ZMidiEvent&) = delete;

    virtual ~ZMidiEvent();
    virtual void BeginBlock();
    virtual void EndBlock();
    virtual uint8_t GetVelocityAt(int32_t key, int32_t t);
    virtual uint8_t GetVelocity(int32_t key);
    virtual bool IsKeyOnAt(int32_t key, int32_t t);
    virtual bool IsKeyOn(int32_t key);
    virtual uint8_t GetLastKeyAt(int32_t t);
    virtual uint8_t GetLastKey();
    virtual uint8_t GetHeldKeyAt(int32_t index, int32_t t);
    virtual uint8_t GetHeldKey(int32_t index);
    virtual int32_t GetHeldKeyCountAt(int32_t t);
    virtual int32_t GetHeldKeyCount();
    virtual bool NotesChanged(int32_t t);
    virtual uint8_t GetControlAt(int32_t number, int32_t t);
    virtual uint8_t GetControl(int32_t number);
    virtual int16_t GetPitchBendAt(int32_t t);
    virtual int16_t GetPitchBend();
    // By the status's high nibble (every MIDI channel shares one state): 0x80 note off,
    // 0x90 note on, 0xB0 controller (123 also releases every key), 0xE0 pitch bend; other
    // messages are ignored.
    virtual void AddMessage(uint8_t status, uint8_t data1, uint8_t data2, int32_t sampleOffset);

protected:
    ZMidiNoteInfo mNotes;
    ZMidiControlChangeInfo mControls;
    ZMidiPitchBendInfo mPitchBend;
};
