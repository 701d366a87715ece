/*
 * Checks how MIDI messages with sample offsets become key, controller and pitch bend state that
 * can be read at a position inside a block. Messages are queued first; BeginBlock turns the
 * waiting ones into the current block's events, the queries read that block, and EndBlock closes
 * it so that its final state is where the next one starts. The ring template is tested on its own
 * too, and a burst of notes is pushed past what can wait. Bad arguments are provoked on purpose,
 * and the captured assertion reports are compared with the expected expression.
 */
#include <gtest/gtest.h>

#include <vector>

#include "../../misc/tests/assert_capture.h"
#include "dsp/zmidievent.h"
#include "old/zoldmidievent.h"

using wmqtest::AssertCapture;

namespace {

TEST(MidiEvent, NoteStateAtEverySamplePosition) {
    ZMidiEvent midi;
    midi.AddMessage(0x90, 60, 100, 10);
    midi.AddMessage(0x80, 60, 0, 20);
    EXPECT_EQ(midi.GetVelocityAt(60, 15), 0);  // not the block's events yet
    midi.BeginBlock();
    EXPECT_EQ(midi.GetVelocityAt(60, 5), 0);
    // An event counts from its own sample on: the press at 10 is visible at 10, and the release at
    // 20 already reads as 0 at 20.
    EXPECT_EQ(midi.GetVelocityAt(60, 10), 100);
    EXPECT_EQ(midi.GetVelocityAt(60, 19), 100);
    EXPECT_EQ(midi.GetVelocityAt(60, 20), 0);
    EXPECT_EQ(midi.GetVelocity(60), 0);  // the block's end
    EXPECT_TRUE(midi.IsKeyOnAt(60, 12));
    midi.EndBlock();
}

// The single-key queries answer in pressing order, while the functions that fill a buffer sort by
// key number. The release of 70 at sample 3 separates the position queries from those for the
// block's end.
TEST(MidiEvent, HeldKeysKeepPressingOrder) {
    ZOldMidiEvent midi;
    midi.AddMessage(0x90, 70, 90, 0);
    midi.AddMessage(0x90, 50, 80, 1);
    midi.AddMessage(0x90, 60, 70, 2);
    midi.AddMessage(0x80, 70, 0, 3);
    midi.BeginBlock();
    EXPECT_EQ(midi.GetHeldKeyCount(), 2);
    EXPECT_EQ(midi.GetHeldKey(0), 50);
    EXPECT_EQ(midi.GetHeldKey(1), 60);
    EXPECT_EQ(midi.GetHeldKey(2), kWMQ_NoKey);
    EXPECT_EQ(midi.GetLastKey(), 60);
    EXPECT_EQ(midi.GetLastKeyAt(1), 50);
    // At sample 2 the release of key 70 is still to come, so all three keys count. The query on
    // the next line takes no position and relies on the 2 given here, so the order of these calls
    // matters.
    EXPECT_EQ(midi.GetHeldKeyCountAt(2), 3);
    EXPECT_EQ(midi.GetHeldKeyAtRemembered(0), 70);  // at the remembered time 2
    uint8_t keys[128] = {};
    EXPECT_EQ(midi.GetHeldKeysAt(2, keys), 3);
    EXPECT_EQ(std::vector<int>(keys, keys + 3), (std::vector<int>{50, 60, 70}));  // ascending
    EXPECT_EQ(midi.GetHeldKeys(keys), 2);
    EXPECT_EQ(std::vector<int>(keys, keys + 2), (std::vector<int>{50, 60}));
    // Pressing a held key again moves it to the end of the list.
    midi.EndBlock();
    // Key 60 is still held from the previous block and key 50 was not released, so this press only
    // reorders the list from 50, 60 to 60, 50 and replaces velocity 80 with 10.
    midi.AddMessage(0x90, 50, 10, 0);
    midi.BeginBlock();
    EXPECT_EQ(midi.GetHeldKey(0), 60);
    EXPECT_EQ(midi.GetHeldKey(1), 50);
    EXPECT_EQ(midi.GetVelocity(50), 10);
}

TEST(MidiEvent, ReleasesByNoteOnZeroAndAllNotesOff) {
    ZOldMidiEvent midi;
    midi.AddMessage(0x90, 60, 100, 0);
    midi.AddMessage(0x91, 64, 100, 0);  // channel 2 shares the state
    midi.AddMessage(0x90, 60, 0, 3);    // velocity 0 releases
    midi.AddMessage(0xB0, 123, 0, 5);   // all notes off
    midi.BeginBlock();
    EXPECT_EQ(midi.GetHeldKeyCountAt(2), 2);
    EXPECT_FALSE(midi.IsKeyOnAt(60, 3));
    EXPECT_TRUE(midi.IsKeyOnAt(64, 4));
    EXPECT_FALSE(midi.IsKeyOnAt(64, 5));
    EXPECT_EQ(midi.GetHeldKeyCount(), 0);
    // The signed variant answers -1 when no key is held, as is the case once all notes are off at
    // sample 5.
    EXPECT_EQ(midi.GetLastKeyAtSigned(5), -1);
    // Keys 60 and 64 are both pressed at offset 0, so the order of adding decides which one is
    // last.
    EXPECT_EQ(midi.GetLastKeyAtSigned(0), 64);
}

TEST(MidiEvent, ControllersKeepTheirValueAcrossBlocks) {
    ZOldMidiEvent midi;
    midi.AddMessage(0xB0, 7, 100, 0);
    // Status 0xB3 is a controller message on channel 4. It replaces the value set through channel
    // 1, so controllers share one state over these channels just as the notes do.
    midi.AddMessage(0xB3, 7, 20, 8);
    midi.AddMessage(0xA0, 7, 55, 9);  // aftertouch: ignored
    midi.AddMessage(0xC0, 7, 55, 9);  // program change: ignored
    midi.BeginBlock();
    EXPECT_EQ(midi.GetControlAt(7, 7), 100);
    EXPECT_EQ(midi.GetControl(7), 20);
    // The selected controller stays set, so the query after it needs only a position.
    midi.SelectController(7);
    EXPECT_EQ(midi.GetSelectedControlAt(0), 100);
    EXPECT_EQ(midi.GetControlAtOld(7, 8), 20);
    midi.EndBlock();
    midi.BeginBlock();
    EXPECT_EQ(midi.GetControl(7), 20);
    EXPECT_EQ(midi.GetControlAt(7, 0), 20);  // a block without events: its start state
    // A controller that no message has touched reads as 0.
    EXPECT_EQ(midi.GetControl(8), 0);
}

struct BendCase {
    uint8_t lsb, msb;
    int16_t value;
};

class PitchBend : public ::testing::TestWithParam<BendCase> {};

// (msb * 128) & 0x3FFF | (lsb & 0x7F); bytes above 127 lose their high bit:
// 255, 255 -> (32640 & 16383) | 127 = 16256 | 127 = 16383; 128, 128 -> (16384 & 16383) | 0 = 0.
TEST_P(PitchBend, FourteenBitsFromTwoBytes) {
    ZMidiEvent midi;
    EXPECT_EQ(midi.GetPitchBend(), 8192);  // centre before any message
    // The offset of 4 leaves samples 0 to 3 at the centre, which the query at position 3 relies
    // on.
    midi.AddMessage(0xE0, GetParam().lsb, GetParam().msb, 4);
    midi.BeginBlock();
    EXPECT_EQ(midi.GetPitchBend(), GetParam().value);
    EXPECT_EQ(midi.GetPitchBendAt(3), 8192);
}

// The pairs 1, 0 and 0, 1 pin down the byte order: the first byte is the low one, giving 1 and
// 128, and swapped bytes would exchange these results. The pair 0, 64 gives 64 * 128 = 8192, the
// same value as the untouched centre.
INSTANTIATE_TEST_SUITE_P(MidiEvent, PitchBend,
                         ::testing::Values(BendCase{0, 64, 8192}, BendCase{127, 127, 16383}, BendCase{0, 0, 0},
                                           BendCase{1, 0, 1}, BendCase{0, 1, 128},
                                           BendCase{255, 255, 16383}, BendCase{128, 128, 0}));

TEST(MidiBufferInfo, NextEventTimeAndBlockBoundaries) {
    ZTemplateMidiBufferInfo<int16_t, 256> ring;
    const int16_t zero = 0, one = 1, two = 2, three = 3;
    // The initial value is what positions before the first event report, as the query at 9 shows.
    ring.Initialize(&zero);
    ring.Push(&one, 10);
    ring.Push(&two, 20);
    ring.BeginBlock();
    ring.Push(&three, 0);  // after BeginBlock: the next block's
    EXPECT_EQ(ring.GetEventCount(), 2);
    EXPECT_EQ(ring.GetNextEventTime(5), 10);
    // The search is strictly after the given position: asking at 10 skips the event at 10 and
    // finds the one at 20. When nothing follows, the answer is -1.
    EXPECT_EQ(ring.GetNextEventTime(10), 20);
    EXPECT_EQ(ring.GetNextEventTime(20), -1);
    EXPECT_EQ(*ring.GetAtPtr(9), 0);
    EXPECT_EQ(*ring.GetAtPtr(15), 1);
    EXPECT_EQ(*ring.GetAtPtr(99), 2);
    int16_t out = -1;
    // GetLast looks past the block at the newest value pushed, so it already sees the 3 that waits
    // for the next block.
    EXPECT_EQ(*ring.GetLast(&out), 3);
    ring.EndBlock();
    ring.BeginBlock();
    EXPECT_EQ(ring.GetEventCount(), 1);
    // The new block starts with 2, the value the previous block ended on, and its single event
    // brings it to 3.
    EXPECT_EQ(*ring.GetStart(&out), 2);
    EXPECT_EQ(*ring.GetEnd(&out), 3);
}

// 255 events can wait per kind; further ones fold into the newest, so the state after the
// burst survives (a wrap onto the read index would have lost all of them).
TEST(MidiEvent, ABurstOfNotesEndsWithTheRightHeldKeys) {
    // The counts lie at the limit of 255 waiting events, one above it and well beyond it.
    for (int notes : {255, 256, 300}) {
        ZOldMidiEvent midi;
        // Keys 40..59 over and over with velocity 1 + i % 127; the last twenty presses are
        // notes - 20 .. notes - 1, so key 40 + j ends with velocity 1 + (notes - 20 + j) % 127.
        for (int i = 0; i < notes; ++i) midi.AddMessage(0x90, uint8_t(40 + i % 20), uint8_t(1 + i % 127), i);
        midi.BeginBlock();
        EXPECT_EQ(midi.GetHeldKeyCount(), 20) << notes;
        for (int j = 0; j < 20; ++j) {
            // With 256 notes the last twenty presses are 236 to 255. For j = 0 this gives key 40 +
            // 236 % 20 = 56 with velocity 1 + 236 % 127 = 110.
            const int key = 40 + (notes - 20 + j) % 20;  // pressing order of the last twenty
            EXPECT_EQ(midi.GetHeldKey(j), key) << notes << " " << j;
            EXPECT_EQ(midi.GetVelocity(key), 1 + (notes - 20 + j) % 127) << notes << " " << j;
        }
        midi.EndBlock();
    }
}

TEST(MidiEvent, AllKeysDownKeepEveryKeyListed) {
    ZMidiEvent midi;
    for (int key = 0; key < 128; ++key) midi.AddMessage(0x90, uint8_t(key), 100, 0);
    midi.BeginBlock();
    midi.EndBlock();
    EXPECT_EQ(midi.GetHeldKeyCount(), 127);  // the count stops at 127
    EXPECT_EQ(midi.GetHeldKey(127), 127);    // the 128th key is listed uncounted
    // Added between EndBlock and BeginBlock, the release belongs to the next block.
    midi.AddMessage(0x80, 5, 0, 0);
    midi.BeginBlock();
    EXPECT_EQ(midi.GetHeldKeyCount(), 127);  // 127 keys are still down
    // Removing key 5 closes the gap: indexes 0 to 4 keep their keys, and from index 5 on the key
    // is one higher, up to key 127 at index 126.
    for (int j = 0; j < 127; ++j) EXPECT_EQ(midi.GetHeldKey(j), j < 5 ? j : j + 1) << j;
    EXPECT_EQ(midi.GetHeldKey(127), kWMQ_NoKey);
    midi.EndBlock();
    midi.AddMessage(0x90, 5, 1, 0);  // pressed again: appended, nothing overwritten
    midi.BeginBlock();
    EXPECT_EQ(midi.GetHeldKey(126), 127);
    EXPECT_EQ(midi.GetHeldKey(127), 5);
}

// Each call compares the notes at its position with those at the previous call's position. Going
// 5, 10, 11, 0 crosses the press at 10 once forwards and once backwards, and those two calls
// report a change. NotesChangedOld shares the remembered state, or the call at 11 would report the
// press again.
TEST(MidiEvent, NotesChangedComparesWithTheLastLook) {
    ZOldMidiEvent midi;
    midi.AddMessage(0x90, 60, 100, 10);
    midi.BeginBlock();
    EXPECT_FALSE(midi.NotesChanged(5));
    EXPECT_TRUE(midi.NotesChangedOld(10));
    EXPECT_FALSE(midi.NotesChanged(11));
    EXPECT_TRUE(midi.NotesChanged(0));
}

// One call that must be refused, with the text of the check expected to report it. The lambdas in
// the table capture nothing, so they convert to the plain function pointer.
struct RefusedCase {
    const char* name;
    void (*call)(ZOldMidiEvent&);
    const char* expression;
};

class Refused : public ::testing::TestWithParam<RefusedCase> {};

// Data outside 0..127 is reported and the call is ignored; nothing is written out of bounds.
TEST_P(Refused, OutOfRangeDataIsReportedWithoutSideEffect) {
    ZOldMidiEvent midi;
    midi.AddMessage(0x90, 60, 100, 0);
    midi.AddMessage(0xB0, 1, 64, 0);
    midi.BeginBlock();
    midi.EndBlock();
    // The capture starts after the valid setup, so the single report expected below can come only
    // from the refused call.
    AssertCapture capture;
    GetParam().call(midi);
    ASSERT_EQ(capture.reports.size(), 1u) << GetParam().name;
    EXPECT_EQ(capture.reports[0].expression, GetParam().expression);
    EXPECT_TRUE(capture.reports[0].file == "wmq/common/dsp/zmidievent" ||
                capture.reports[0].file == "wmq/common/old/zoldmidievent");
    // A refused message that had been queued after all would still be waiting here. Opening
    // another block would make it show up in the state checked below.
    midi.BeginBlock();
    EXPECT_EQ(midi.GetHeldKeyCount(), 1);
    EXPECT_EQ(midi.GetHeldKey(0), 60);
    EXPECT_EQ(midi.GetVelocity(60), 100);
    EXPECT_EQ(midi.GetControl(1), 64);
    EXPECT_EQ(midi.GetPitchBend(), 8192);
}

// The value -1 trips the lower bound and 128 the first value past the upper one. Queries also have
// to return their fallback, which the lambdas check themselves.
INSTANTIATE_TEST_SUITE_P(
    MidiEvent, Refused,
    ::testing::Values(
        RefusedCase{"note on 200", [](ZOldMidiEvent& m) { m.AddMessage(0x90, 200, 100, 0); },
                    "inKey < kWMQ_MidiData_Range"},
        RefusedCase{"note off 128", [](ZOldMidiEvent& m) { m.AddMessage(0x80, 128, 0, 0); },
                    "inKey < kWMQ_MidiData_Range"},
        RefusedCase{"controller 200", [](ZOldMidiEvent& m) { m.AddMessage(0xB0, 200, 1, 0); },
                    "inNumber < kWMQ_MidiData_Range"},
        RefusedCase{"velocity of -1", [](ZOldMidiEvent& m) { EXPECT_EQ(m.GetVelocityAt(-1, 0), 0); },
                    "0 <= inKey"},
        RefusedCase{"velocity of 128", [](ZOldMidiEvent& m) { EXPECT_FALSE(m.IsKeyOn(128)); },
                    "inKey < kWMQ_MidiData_Range"},
        RefusedCase{"control -1", [](ZOldMidiEvent& m) { EXPECT_EQ(m.GetControl(-1), 0); }, "0 <= inNumber"},
        RefusedCase{"selected 300",
                    [](ZOldMidiEvent& m) {
                        // Selecting and then reading must raise one report between them, not one
                        // each.
                        m.SelectController(300);
                        EXPECT_EQ(m.GetSelectedControlAt(0), 0);
                    },
                    "inNumber < kWMQ_MidiData_Range"},
        RefusedCase{"held key 128", [](ZOldMidiEvent& m) { EXPECT_EQ(m.GetHeldKey(128), kWMQ_NoKey); },
                    "(0 <= inIndex) && (inIndex < kWMQ_MidiData_Range)"},
        RefusedCase{"remembered -1", [](ZOldMidiEvent& m) { EXPECT_EQ(m.GetHeldKeyAtRemembered(-1), kWMQ_NoKey); },
                    "(0 <= inIndex) && (inIndex < kWMQ_MidiData_Range)"},
        RefusedCase{"null key list", [](ZOldMidiEvent& m) { EXPECT_EQ(m.GetHeldKeys(nullptr), 0); },
                    "outBuffer != 0L"}),
    [](const auto& info) {
        // GoogleTest does not accept spaces or hyphens in a parameter name, so "velocity of -1"
        // becomes "velocity_of__1".
        std::string n = info.param.name;
        for (char& c : n)
            if (c == ' ' || c == '-') c = '_';
        return n;
    });

TEST(MidiNoteInfo, CopiesAndNullBuffers) {
    ZMidiNoteInfo notes;
    notes.NoteOn(0x90, 3, 77, 0);
    notes.BeginBlock();
    uint8_t velocities[128] = {};
    uint8_t held[128] = {};
    notes.CopyVelocities(velocities);
    notes.CopyHeldKeysAt(0, held);
    EXPECT_EQ(velocities[3], 77);
    EXPECT_EQ(held[0], 3);
    // The entry after the last held key reads kWMQ_NoKey, so a reader of the list can tell where
    // it ends.
    EXPECT_EQ(held[1], kWMQ_NoKey);
    AssertCapture capture;
    notes.CopyVelocitiesAt(0, nullptr);
    notes.CopyHeldKeys(nullptr);
    // This has to be an ASSERT, as the lines below index the reports and would read past the end
    // if one were absent.
    ASSERT_EQ(capture.reports.size(), 2u);
    EXPECT_EQ(capture.reports[0].expression, "outVelocityBuffer != 0L");
    EXPECT_EQ(capture.reports[1].expression, "outMonoKasBuffer != 0L");
}

}  // namespace
