// The processor adapter over the gain product: buses and layouts, the conversion of host
// changes and events, the offline and bypass rules, meters, state, and the addresses and
// threads through which it reaches the editor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "adapter_fixture.h"
#include "dsp/parameterchangelist.h"
#include "gui/ztiming.h"
#include "qpn3host/memorystream.h"
#include "xhplat/process.h"
#include "xhplat/text.h"
#include "zqpn3messages.h"

using namespace adaptertest;
using namespace qgain;

namespace {

// What the host should see for one channel setting. The side chain is counted among the audio
// inputs, so a setting with one has two of them.
struct BusRow {
    int32_t setting;
    const char16_t* input;
    const char16_t* output;
    int32 channels;
    int32 audioInputs;  // with the side chain
    int32 eventInputs;
};

TEST(ProcessorBuses, FollowTheChannelSetting) {
    const BusRow rows[] = {
        {0, u"Mono In", u"Mono Out", 1, 1, 0},
        {1, u"Stereo In", u"Stereo Out", 2, 1, 0},
        {2, u"Stereo In", u"Stereo Out", 2, 2, 1},
    };
    for (const BusRow& row : rows) {
        // A new instance for each setting, since the setting is given at construction and decides
        // which buses exist.
        Instance plugin(row.setting);
        IComponent* component = plugin.processor;
        ASSERT_EQ(component->getBusCount(kAudio, kInput), row.audioInputs) << row.setting;
        ASSERT_EQ(component->getBusCount(kEvent, kInput), row.eventInputs) << row.setting;
        BusInfo info{};
        ASSERT_EQ(component->getBusInfo(kAudio, kInput, 0, &info), kResultOk);
        EXPECT_EQ(std::u16string(info.name), row.input);
        EXPECT_EQ(info.channelCount, row.channels);
        EXPECT_EQ(info.busType, kMain);
        // The main bus is active from the start. The side chain checked below carries no such
        // flag, so the host has to activate it before it is heard.
        EXPECT_EQ(info.flags, uint32(BusInfo::kDefaultActive));
        ASSERT_EQ(component->getBusInfo(kAudio, kOutput, 0, &info), kResultOk);
        EXPECT_EQ(std::u16string(info.name), row.output);
        // Only setting 2 has a second audio input and an event input; for the others, the counts
        // checked above already show there is nothing more to ask about.
        if (row.setting != 2) continue;
        ASSERT_EQ(component->getBusInfo(kAudio, kInput, 1, &info), kResultOk);
        EXPECT_EQ(std::u16string(info.name), u"SideChain In");
        EXPECT_EQ(info.channelCount, 1);
        EXPECT_EQ(info.busType, kAux);
        EXPECT_EQ(info.flags, 0u);
        ASSERT_EQ(component->getBusInfo(kEvent, kInput, 0, &info), kResultOk);
        EXPECT_EQ(std::u16string(info.name), u"Midi In");
        EXPECT_EQ(info.channelCount, 1);
    }
}

// For settings 0 and 1 both sides must have the setting's own width: stereo in with mono out fails
// on each. The surround value 0x3F has six speaker bits set, so it has too many channels even
// though both sides agree.
TEST(ProcessorBuses, FixedSettingsAcceptOnlyTheirSpeakerCounts) {
    const SpeakerArrangement mono = SpeakerArr::kMono, stereo = SpeakerArr::kStereo, surround = 0x3F;
    struct Row {
        int32_t setting;
        SpeakerArrangement in, out;
        tresult expected;
    } rows[] = {
        {0, mono, mono, kResultTrue},       {0, stereo, mono, kResultFalse}, {0, mono, stereo, kResultFalse},
        {1, stereo, stereo, kResultTrue},   {1, stereo, mono, kResultFalse}, {1, mono, mono, kResultFalse},
        {1, surround, surround, kResultFalse},
    };
    for (const Row& row : rows) {
        Instance plugin(row.setting);
        // Local copies, because the call takes pointers to values that may be changed.
        SpeakerArrangement in = row.in, out = row.out;
        EXPECT_EQ(plugin.processor->setBusArrangements(&in, 1, &out, 1), row.expected)
            << row.setting << " " << row.in << " " << row.out;
    }
    // Setting 3 refuses mono on both sides, a pair that settings 0 and 2 accept.
    Instance plugin(3);
    SpeakerArrangement in = SpeakerArr::kMono, out = SpeakerArr::kMono;
    EXPECT_EQ(plugin.processor->setBusArrangements(&in, 1, &out, 1), kResultFalse);
}

// Gives the name of an audio bus. A missing bus yields a readable marker, so a failed comparison
// shows that the bus was absent instead of printing an empty name.
std::u16string BusName(IComponent* component, BusDirection dir, int32 index) {
    BusInfo info{};
    if (component->getBusInfo(kAudio, dir, index, &info) != kResultOk) return u"<none>";
    return info.name;
}

// Setting 2 builds a new parameter storage for each accepted layout. The test follows the values,
// the controller's binding, the bus names and the parameter titles through two such changes.
TEST(ProcessorFlexibleLayout, FirstCallKeepsDefaultsLaterCallsRestoreValues) {
    Instance plugin(2);
    // Kept only to compare addresses: the accepted layout below replaces this storage.
    ZParameterStorageBase* before = plugin.storage();
    // Drops what the host recorded while the instance was being set up, so the list below holds
    // just the calls of the layout change.
    plugin.calls().clear();

    // First call: a new storage with its defaults (gain 0 dB = 0.5), "NUMCHANNEL" rebinds.
    SpeakerArrangement in = SpeakerArr::kMono, out = SpeakerArr::kMono;
    EXPECT_EQ(plugin.processor->setBusArrangements(&in, 1, &out, 1), kResultTrue);
    EXPECT_NE(plugin.storage(), before);
    EXPECT_FLOAT_EQ(plugin.storage()->GetNormalizedValue(kGain), 0.5f);
    // The controller must move to the new storage together with the processor, or it would go on
    // reading and writing the old one.
    EXPECT_EQ(plugin.controller->GetStorage(), plugin.storage());
    EXPECT_EQ(plugin.controller->GetChannelCount(), 1);
    EXPECT_EQ(plugin.calls(), (std::vector<std::string>{"restartComponent 16", "restartComponent 4", "setDirty 0"}));
    IComponent* component = plugin.processor;
    EXPECT_EQ(BusName(component, kInput, 0), u"M");
    EXPECT_EQ(BusName(component, kOutput, 0), u"M");
    EXPECT_EQ(BusName(component, kInput, 1), u"SideChain In");

    // Second call: the values saved before it come back in the stereo storage.
    plugin.controller->setParamNormalized(kGain, 0.25);
    plugin.controller->setParamNormalized(kDrive, 0.5);  // moves make-up to 0.25 as well
    const ParamID lastStep = kFirstStep + kStepCount - 1;   // the last index, 21
    plugin.controller->setParamNormalized(lastStep, 0.125);
    in = SpeakerArr::kStereo;
    out = SpeakerArr::kStereo;
    EXPECT_EQ(plugin.processor->setBusArrangements(&in, 1, &out, 1), kResultTrue);
    EXPECT_FLOAT_EQ(plugin.storage()->GetNormalizedValue(kGain), 0.25f);
    EXPECT_FLOAT_EQ(plugin.storage()->GetNormalizedValue(kDrive), 0.5f);
    EXPECT_FLOAT_EQ(plugin.storage()->GetNormalizedValue(kMakeup), 0.25f);
    // The highest index is checked too, so a restore that stops one short of the end would be
    // caught.
    EXPECT_FLOAT_EQ(plugin.storage()->GetNormalizedValue(int32_t(lastStep)), 0.125f);
    EXPECT_EQ(plugin.controller->GetChannelCount(), 2);
    ParameterInfo info{};
    ASSERT_EQ(plugin.controller->getParameterInfo(kGain, &info), kResultOk);
    // The title comes from the stereo storage: the controller's parameter list is renewed along
    // with the values.
    EXPECT_EQ(std::u16string(info.title), u"Stereo Gain");
    EXPECT_FLOAT_EQ(float(plugin.controller->getParamNormalized(kGain)), 0.25f);
    EXPECT_EQ(BusName(component, kInput, 0), u"L R");
    EXPECT_EQ(BusName(component, kInput, 1), u"SideChain In");
}

// A value set before the first call (an edit, a restored state) is not lost to the new
// storage's defaults; a value left at the old storage's default takes the new default.
TEST(ProcessorFlexibleLayout, FirstCallKeepsTheValuesSetBeforeIt) {
    Instance plugin(2);
    plugin.controller->setParamNormalized(kGain, 0.75);
    // Step Length left at the old storage's default, which is not the new one's (0.2424242).
    plugin.storage()->SetDefaultNormalizedValue(kStepLength, 0.5f);
    plugin.storage()->SetNormalizedValue(kStepLength, 0.5f);
    SpeakerArrangement in = SpeakerArr::kMono, out = SpeakerArr::kMono;
    ASSERT_EQ(plugin.processor->setBusArrangements(&in, 1, &out, 1), kResultTrue);
    EXPECT_FLOAT_EQ(plugin.storage()->GetNormalizedValue(kGain), 0.75f);
    EXPECT_FLOAT_EQ(float(plugin.controller->getParamNormalized(kGain)), 0.75f);
    EXPECT_NEAR(plugin.storage()->GetNormalizedValue(kStepLength), 240.0f / 990.0f, 1e-6f);
    EXPECT_FLOAT_EQ(plugin.storage()->GetNormalizedValue(kDrive), 0.0f);
}

// An adjusted layout is applied even though the answer is false. The host must therefore read the
// arrangement back to learn what it got, and the buses carry the setting's own names instead of
// the speaker names of an accepted pair.
TEST(ProcessorFlexibleLayout, AnAdjustedPairNamesTheBusesAndAnswersFalse) {
    Instance plugin(2);
    // Stereo in, mono out: the core makes the output as wide as the input (answer 2).
    SpeakerArrangement in = SpeakerArr::kStereo, out = SpeakerArr::kMono;
    // Mono first, so that the stereo request changes the input arrangement.
    SpeakerArrangement monoIn = SpeakerArr::kMono, monoOut = SpeakerArr::kMono;
    ASSERT_EQ(plugin.processor->setBusArrangements(&monoIn, 1, &monoOut, 1), kResultTrue);
    EXPECT_EQ(plugin.processor->setBusArrangements(&in, 1, &out, 1), kResultFalse);
    IComponent* component = plugin.processor;
    EXPECT_EQ(BusName(component, kInput, 0), u"Stereo In");
    EXPECT_EQ(BusName(component, kOutput, 0), u"Stereo Out");
    SpeakerArrangement chosen = 0;
    // Shows the adjustment: the output was asked for as mono and is stereo, matching the input.
    ASSERT_EQ(plugin.processor->getBusArrangement(kOutput, 0, &chosen), kResultOk);
    EXPECT_EQ(chosen, SpeakerArr::kStereo);
}

// The counts are checked before anything is rebuilt. An unchanged storage address proves that a
// refused call did not even replace it by an equal one.
TEST(ProcessorFlexibleLayout, WrongBusCountsChangeNothing) {
    Instance plugin(2);
    plugin.controller->setParamNormalized(kGain, 0.75);
    ZParameterStorageBase* before = plugin.storage();
    // Sized for the largest counts in the rows, three inputs and two outputs, so each call reads
    // existing entries.
    SpeakerArrangement ins[3] = {SpeakerArr::kMono, SpeakerArr::kMono, SpeakerArr::kMono};
    SpeakerArrangement outs[2] = {SpeakerArr::kMono, SpeakerArr::kMono};
    struct Row {
        int32 numIns, numOuts;
    } rows[] = {{3, 1}, {0, 1}, {1, 2}, {1, 0}};
    for (const Row& row : rows) {
        EXPECT_EQ(plugin.processor->setBusArrangements(ins, row.numIns, outs, row.numOuts), kResultFalse)
            << row.numIns << " " << row.numOuts;
    }
    EXPECT_EQ(plugin.storage(), before);
    EXPECT_FLOAT_EQ(plugin.storage()->GetNormalizedValue(kGain), 0.75f);
    EXPECT_EQ(BusName(plugin.processor, kInput, 0), u"Stereo In");
    // Two inputs are the main bus and the side chain: accepted.
    EXPECT_EQ(plugin.processor->setBusArrangements(ins, 2, outs, 1), kResultTrue);
}

TEST(ProcessorFlexibleLayout, AnOpenEditorIsClosedToldAndReopenedWhereItWas) {
    RecordingEditor editor;  // outlives the plug-in that knows it
    Instance plugin(2);
    editor.open = true;
    editor.position = {40, 30};
    // The address travels as raw bytes and is read back as a ZEditorLink pointer. The cast to that
    // base comes first, because the base part of an object may lie at another address than the
    // object itself.
    ASSERT_EQ(plugin.sendAddress(plugin.processorPoint(), wmq::qpn3::kConnectEditorPointer,
                                 static_cast<ZEditorLink*>(&editor)),
              kResultOk);
    SpeakerArrangement in = SpeakerArr::kMono, out = SpeakerArr::kMono;
    // Changing the layout replaces the storage the editor works on, so an open editor is closed
    // before the change and opened again after it, at the position it had.
    ASSERT_EQ(plugin.processor->setBusArrangements(&in, 1, &out, 1), kResultTrue);
    // The effect's own message 2 comes while the editor is closed; then 2 and 13 and the reopening.
    EXPECT_EQ(editor.log,
              (std::vector<std::string>{"close", "message 2", "message 2", "message 13", "open 40 30"}));
}

TEST(ProcessorFlexibleLayout, EveryOpenEditorIsClosedToldAndReopened) {
    RecordingEditor open, closed;  // outlive the plug-in that knows them
    Instance plugin(2);
    open.open = true;
    open.position = {40, 30};
    // Connects both, the open one first. The layout change has to visit every connected editor,
    // not just the one connected last.
    for (RecordingEditor* e : {&open, &closed})
        ASSERT_EQ(plugin.sendAddress(plugin.processorPoint(), wmq::qpn3::kConnectEditorPointer,
                                     static_cast<ZEditorLink*>(e)),
                  kResultOk);
    SpeakerArrangement in = SpeakerArr::kMono, out = SpeakerArr::kMono;
    ASSERT_EQ(plugin.processor->setBusArrangements(&in, 1, &out, 1), kResultTrue);
    EXPECT_EQ(open.log, (std::vector<std::string>{"close", "message 2", "message 2", "message 13", "open 40 30"}));
    // A closed editor hears only the effect's own message; it fetches the storage when it opens.
    EXPECT_EQ(closed.log, std::vector<std::string>{"message 2"});
}

// One host event and the MIDI messages it should become. An empty list means that the event is
// dropped.
struct MidiRow {
    const char* what;
    ParamID id;  // 0: a note event instead
    // Normalized controller value, or the velocity when the row is a note.
    double value;
    int16 pitch;
    // Read only for note rows; false sends a note off.
    bool noteOn;
    std::vector<MidiRecord> expected;
};

// All events are sent at sample 3, which must come back as the offset of each message. A bend
// splits a 14-bit number: 2.0 is held at 1.0, giving 16383 = 0x3FFF, so both 7-bit halves are
// 0x7F. A note velocity of 0.5 is cut from 63.5 to 63, as controllers are.
TEST(ProcessorEvents, ControllersBendsAndNotesBecomeMidiMessages) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const MidiRow rows[] = {
        // 1.0 x 127 = 127.
        {"controller 7", 0x20000007, 1.0, 0, false, {{0xB0, 7, 127, 3}}},
        // 0.5 x 16383 = 8191.5 -> 8191 = 0x1FFF: low 7 bits 0x7F, high 0x3F.
        {"bend", 0x20000081, 0.5, 0, false, {{0xE0, 0x7F, 0x3F, 3}}},
        {"aftertouch id", 0x20000080, 0.5, 0, false, {}},
        // 0.5 x 127 = 63.5 -> 63.
        {"controller 0 half", 0x20000000, 0.5, 0, false, {{0xB0, 0, 63, 3}}},
        // Out of range values clamp; NaN drops the event.
        {"controller high", 0x2000007F, 1.5, 0, false, {{0xB0, 127, 127, 3}}},
        {"controller low", 0x20000001, -0.25, 0, false, {{0xB0, 1, 0, 3}}},
        {"controller nan", 0x20000001, nan, 0, false, {}},
        {"bend high", 0x20000081, 2.0, 0, false, {{0xE0, 0x7F, 0x7F, 3}}},
        {"note on", 0, 0.5, 60, true, {{0x90, 60, 63, 3}}},
        {"note off", 0, 1.0, 61, false, {{0x80, 61, 127, 3}}},
        {"note loud", 0, 2.0, 62, true, {{0x90, 62, 127, 3}}},
        {"pitch 128", 0, 1.0, 128, true, {}},
        {"pitch -1", 0, 1.0, -1, true, {}},
        {"velocity nan", 0, nan, 64, true, {}},
    };
    // One instance and one block serve all rows, so the recorded MIDI, the parameter queues and
    // the events are emptied before each row. Otherwise the counts would include earlier rows.
    Instance plugin(2);
    ProcessBlock block(kSample32, 2, 2, 8);
    for (const MidiRow& row : rows) {
        plugin.core()->ClearMidi();
        block.inputChanges()->clearQueues();
        block.inputEvents()->clear();
        if (row.id) {
            addPoint(block, row.id, 3, row.value);
        } else {
            Event e = row.noteOn ? EventList::noteOn(3, row.pitch, float(row.value))
                                 : EventList::noteOff(3, row.pitch, float(row.value));
            block.inputEvents()->addEvent(&e);
        }
        ASSERT_EQ(plugin.processor->process(&prepareBlock(block, 8, 0.0)), kResultOk);
        // Fatal on a mismatch, because the loop below indexes the recorded messages by the
        // expected count.
        ASSERT_EQ(plugin.core()->GetMidiCount(), int32_t(row.expected.size())) << row.what;
        for (size_t i = 0; i < row.expected.size(); ++i) {
            const MidiRecord& got = plugin.core()->GetMidi(int32_t(i));
            EXPECT_EQ(got.status, row.expected[i].status) << row.what;
            EXPECT_EQ(got.data1, row.expected[i].data1) << row.what;
            EXPECT_EQ(got.data2, row.expected[i].data2) << row.what;
            EXPECT_EQ(got.offset, row.expected[i].offset) << row.what;
        }
    }
}

// Entering offline mode takes effect at once, while leaving it lags by one block: the realtime
// block after the offline one is still applied, the next is not. Prefetch does not count as
// offline.
TEST(ProcessorModes, AnOfflineBlockKeepsTheNextRealtimeBlockOffline) {
    Instance plugin(1);
    ProcessBlock block(kSample32, 2, 2, 4);
    // Gain points reach the storage only when the core applies the list (offline).
    const struct {
        int32 mode;
        double gain;
        bool applied;
    } blocks[] = {
        {kRealtime, 0.1, false}, {kOffline, 0.2, true}, {kRealtime, 0.3, true},
        {kRealtime, 0.4, false}, {kPrefetch, 0.6, false},
    };
    // Follows what the storage should hold. It moves only when a block is applied, so 0.3 stays in
    // place through the ignored points 0.4 and 0.6.
    float expected = plugin.storage()->GetNormalizedValue(kGain);
    for (const auto& b : blocks) {
        block.inputChanges()->clearQueues();
        // Each block carries a new gain value, so an applied list cannot be confused with one that
        // was ignored.
        addPoint(block, kGain, 0, b.gain);
        // The core's counter only grows, so each block is judged by the difference across its own
        // call.
        const int32_t appliedBefore = plugin.core()->GetAppliedBlocks();
        ASSERT_EQ(plugin.processor->process(&prepareBlock(block, 4, 0.5, b.mode)), kResultOk);
        EXPECT_EQ(plugin.core()->GetAppliedBlocks() - appliedBefore, b.applied ? 1 : 0) << b.gain;
        if (b.applied) expected = float(b.gain);
        EXPECT_FLOAT_EQ(plugin.storage()->GetNormalizedValue(kGain), expected) << b.gain;
    }
}

// The processing call changes the bypass state but must not call into the editor, which belongs to
// the user interface thread. The change waits for the run loop's timer to deliver it.
TEST(ProcessorBypass, FollowsTheStorageAndReachesTheEditorOnlyFromTheTimer) {
    RecordingEditor editor;  // outlives the plug-in that knows it
    Instance plugin(1);
    ASSERT_EQ(plugin.sendAddress(plugin.processorPoint(), wmq::qpn3::kConnectEditorPointer,
                                 static_cast<ZEditorLink*>(&editor)),
              kResultOk);
    // The host's automation: the controller first, then the point in the block.
    ASSERT_EQ(plugin.controller->setParamNormalized(kBypass, 1.0), kResultOk);
    plugin.controller->setParamNormalized(kGain, 1.0);  // +24 dB, not heard while bypassed
    ProcessBlock block(kSample32, 2, 2, 4);
    addPoint(block, kBypass, 0, 1.0);
    ASSERT_EQ(plugin.processor->process(&prepareBlock(block, 4, 0.25)), kResultOk);
    EXPECT_TRUE(plugin.effect()->GetBypass());
    // The input comes out unchanged although gain stands at +24 dB, so the bypass skips the gain
    // stage.
    EXPECT_EQ(block.output(0, 3), 0.25);
    // The streamed text is evaluated only when the check fails, that is when the log has a first
    // entry, so front() is not called on an empty log.
    EXPECT_TRUE(editor.log.empty()) << editor.log.front();

    plugin.runLoop().advance(kZGestureTimerInterval);
    EXPECT_EQ(editor.log, std::vector<std::string>{"message 9 ON"});
    // Five more intervals bring no second message: the timer reports a change of the bypass, not
    // its state on each tick.
    plugin.runLoop().advance(5 * kZGestureTimerInterval);
    EXPECT_EQ(editor.log.size(), 1u);

    // A point of a parameter that is not the bypass leaves it alone.
    block.inputChanges()->clearQueues();
    addPoint(block, kGain, 0, 0.5);
    plugin.processor->process(&prepareBlock(block, 4, 0.25));
    EXPECT_TRUE(plugin.effect()->GetBypass());
}

TEST(ProcessorEditor, MessagesFromTheUiThreadReachTheEditorThoseOfProcessDoNot) {
    RecordingEditor editor;  // outlives the plug-in that knows it
    Instance plugin(1);
    ASSERT_EQ(plugin.sendAddress(plugin.processorPoint(), wmq::qpn3::kConnectEditorPointer,
                                 static_cast<ZEditorLink*>(&editor)),
              kResultOk);
    EXPECT_TRUE(plugin.processor->SendToEditor(kZEffectParameterRefresh, nullptr));
    // The recording editor logs the query but does not answer it by default, so the call reports
    // false although the editor was reached.
    EXPECT_FALSE(plugin.processor->SendToEditor2(5000, nullptr));
    EXPECT_EQ(editor.log, (std::vector<std::string>{"message 12", "query 5000"}));
    // Another thread than the one running process may still reach it.
    bool fromOther = false;
    std::thread other([&] { fromOther = plugin.processor->SendToEditor(kZEffectParameterRefresh, nullptr); });
    // Joined before the result is read, so the write in the other thread is finished and visible.
    other.join();
    EXPECT_TRUE(fromOther);
    ASSERT_EQ(plugin.sendAddress(plugin.processorPoint(), wmq::qpn3::kDisconnectEditorPointer,
                                 static_cast<ZEditorLink*>(&editor)),
              kResultOk);
    // With no editor connected, false tells the sender that nobody received the message.
    EXPECT_FALSE(plugin.processor->SendToEditor(kZEffectParameterRefresh, nullptr));
}

// Messages go to all connected editors. Queries are asked from the newest to the oldest until one
// answers, and GetEditor names the newest.
TEST(ProcessorEditor, TwoEditorsEachDisconnectOnlyTheirOwnLink) {
    RecordingEditor first, second;  // outlive the plug-in that knows them
    Instance plugin(1);
    // The message id is a parameter, so the same helper connects and disconnects.
    auto connect = [&](const char* id, RecordingEditor& e) {
        return plugin.sendAddress(plugin.processorPoint(), id, static_cast<ZEditorLink*>(&e));
    };
    ASSERT_EQ(connect(wmq::qpn3::kConnectEditorPointer, first), kResultOk);
    ASSERT_EQ(connect(wmq::qpn3::kConnectEditorPointer, second), kResultOk);
    EXPECT_EQ(plugin.processor->GetEditorCount(), 2u);
    EXPECT_EQ(plugin.processor->GetEditor(), static_cast<ZEditorLink*>(&second));

    // Both hear the effect's messages; the one connected last answers queries.
    EXPECT_TRUE(plugin.processor->SendToEditor(kZEffectParameterRefresh, nullptr));
    EXPECT_FALSE(plugin.processor->SendToEditor2(5000, nullptr));
    // Neither editor answers, so the query is passed on from the second to the first and both log
    // it.
    EXPECT_EQ(first.log, (std::vector<std::string>{"message 12", "query 5000"}));
    EXPECT_EQ(second.log, (std::vector<std::string>{"message 12", "query 5000"}));
    // When both answer, the one connected last does, as a single editor would.
    first.answersQueries = second.answersQueries = true;
    EXPECT_TRUE(plugin.processor->SendToEditor2(5001, nullptr));
    // Still the earlier query: the second editor answered 5001, so the first was not asked.
    EXPECT_EQ(first.log.back(), "query 5000");
    EXPECT_EQ(second.log.back(), "query 5001");
    first.answersQueries = second.answersQueries = false;

    // A disconnect naming no connected editor drops nothing.
    RecordingEditor stranger;
    // Naming an unknown editor is accepted as done, not reported as a failure, and the count shows
    // that both links remain.
    EXPECT_EQ(connect(wmq::qpn3::kDisconnectEditorPointer, stranger), kResultOk);
    EXPECT_EQ(plugin.processor->GetEditorCount(), 2u);

    // The second closes: the first keeps its link.
    ASSERT_EQ(connect(wmq::qpn3::kDisconnectEditorPointer, second), kResultOk);
    first.log.clear();
    second.log.clear();
    // The older editor becomes the current one when the newer leaves.
    EXPECT_EQ(plugin.processor->GetEditor(), static_cast<ZEditorLink*>(&first));
    EXPECT_TRUE(plugin.processor->SendToEditor(kZEffectParameterRefresh, nullptr));
    EXPECT_EQ(first.log, std::vector<std::string>{"message 12"});
    EXPECT_TRUE(second.log.empty());
    ASSERT_EQ(connect(wmq::qpn3::kDisconnectEditorPointer, first), kResultOk);
    EXPECT_EQ(plugin.processor->GetEditor(), nullptr);

    // One without an address cannot tell its sender: no link is left behind.
    ASSERT_EQ(connect(wmq::qpn3::kConnectEditorPointer, first), kResultOk);
    ASSERT_EQ(connect(wmq::qpn3::kConnectEditorPointer, second), kResultOk);
    // With no address, every link is dropped. Keeping one could leave the processor pointing at an
    // editor that has gone.
    EXPECT_EQ(plugin.sendTo(plugin.processorPoint(), wmq::qpn3::kDisconnectEditorPointer, nullptr, 0), kResultOk);
    EXPECT_EQ(plugin.processor->GetEditorCount(), 0u);
}

// A host may terminate the processor while the controller is still connected. The controller holds
// pointers to the effect and its storage, so both must be cleared; later requests then answer
// false instead of reaching a dead object.
TEST(ProcessorEditor, TerminatingBeforeDisconnectingTakesTheEffectFromTheController) {
    Instance plugin(1);
    ASSERT_NE(plugin.controller->GetEffect(), nullptr);
    ASSERT_EQ(plugin.processor->terminate(), kResultOk);
    EXPECT_EQ(plugin.controller->GetEffect(), nullptr);
    EXPECT_EQ(plugin.controller->GetStorage(), nullptr);
    EXPECT_FALSE(plugin.controller->SendToEffect(1, nullptr));
    int32_t count = -1;
    EXPECT_FALSE(plugin.controller->QueryObject(13, &count));
}

TEST(ProcessorEditor, AnAddressMustBeEightBytesNamingALiveEditor) {
    RecordingEditor editor;  // outlives the plug-in that knows it
    Instance plugin(1);
    const ZEditorLink* link = &editor;
    // The eight encoded bytes of the connected link. The rows below reuse them with wrong sizes,
    // and the last call uses them correctly.
    uint8_t good[8];
    wmq::qpn3::EncodeAddress(link, good);
    uint8_t effect[8];
    wmq::qpn3::EncodeAddress(plugin.effect(), effect);
    uint8_t stale[8];
    {
        // Destroyed at the end of this block, so its bytes name an address that was a live editor
        // once and no longer is.
        RecordingEditor gone;
        wmq::qpn3::EncodeAddress(static_cast<const ZEditorLink*>(&gone), stale);
    }
    // A framework editor is live under its own kind but is no link.
    int frameworkEditor = 0;
    // Keeps the entry registered for the length of the test. The address is then known as live,
    // and the refusal must come from its kind.
    ZLiveObjects::Entry frameworkEntry(kZLiveEditor, &frameworkEditor);
    uint8_t framework[8];
    wmq::qpn3::EncodeAddress(&frameworkEditor, framework);
    struct Row {
        const char* what;
        const void* bytes;
        uint32 size;
    } rows[] = {
        {"missing", nullptr, 0}, {"four bytes", good, 4}, {"nine bytes", good, 9},
        {"an effect", effect, 8}, {"a gone editor", stale, 8}, {"a framework editor", framework, 8},
    };
    // A real nine-byte buffer: the good address plus one zero byte. The row is pointed at it
    // before the loop, since the good array holds only eight bytes and must not be read as nine.
    uint8_t nine[9] = {};
    std::memcpy(nine, good, 8);
    rows[2].bytes = nine;
    for (const Row& row : rows) {
        EXPECT_EQ(plugin.sendTo(plugin.processorPoint(), wmq::qpn3::kConnectEditorPointer, row.bytes, row.size),
                  kResultFalse)
            << row.what;
        EXPECT_EQ(plugin.processor->GetEditor(), nullptr) << row.what;
    }
    // The same eight bytes are accepted at their proper size, so the refusals above were due to
    // size and kind, not to the address.
    EXPECT_EQ(plugin.sendTo(plugin.processorPoint(), wmq::qpn3::kConnectEditorPointer, good, 8), kResultOk);
    EXPECT_EQ(plugin.processor->GetEditor(), link);
}

// Each block that runs publishes one point per meter at its start: meter 0 shows the input peak,
// 0.5, and meter 1 the output peak after the gain.
TEST(ProcessorMeters, LeaveAsOutputChangesOfEachBlock) {
    Instance plugin(1);
    ProcessBlock block(kSample32, 2, 2, 8);
    // Gain 0.625 = -24 + 48 x 0.625 = +6 dB: 0.5 x 10^(6/20) = 0.99763.
    plugin.controller->setParamNormalized(kGain, 0.625);
    ASSERT_EQ(plugin.processor->process(&prepareBlock(block, 8, 0.5)), kResultOk);
    // The last sample of the second channel, so the gain is shown to cover the whole block and
    // both channels.
    EXPECT_NEAR(block.output(1, 7), 0.5 * std::pow(10.0, 6.0 / 20.0), 1e-6);
    ParameterChanges* out = block.outputChanges();
    ASSERT_EQ(out->getParameterCount(), 2);
    const double expected[2] = {0.5, 0.5 * std::pow(10.0, 6.0 / 20.0)};
    for (int32 n = 0; n < 2; ++n) {
        IParamValueQueue* queue = out->getParameterData(n);
        EXPECT_EQ(queue->getParameterId(), 0x10000000u + uint32(n));
        ASSERT_EQ(queue->getPointCount(), 1);
        // Set to a value the meters do not send, so a queue that fails to fill it in is noticed.
        int32 offset = -1;
        ParamValue value = 0.0;
        queue->getPoint(0, &offset, &value);
        EXPECT_EQ(offset, 0);
        EXPECT_NEAR(value, expected[n], 1e-6);
    }
}

TEST(ProcessorMeters, ABlockWithoutBusesRunsNothingAndSendsNoMeters) {
    Instance plugin(1);
    ProcessBlock block(kSample32, 0, 0, 4);
    // This gain point must not cause any processing: without buses the core's block count stays at
    // 0.
    addPoint(block, kGain, 0, 0.9);
    ASSERT_EQ(plugin.processor->process(&block.prepare(4, kOffline)), kResultOk);
    EXPECT_EQ(plugin.core()->GetBlocks(), 0);
    EXPECT_EQ(block.outputChanges()->getParameterCount(), 0);
    // The offline flag stays set, and the previous mode stays realtime: the next realtime
    // block is still taken as offline, the one after it is not.
    ProcessBlock audio(kSample32, 2, 2, 4);
    ASSERT_EQ(plugin.processor->process(&prepareBlock(audio, 4, 0.5)), kResultOk);
    // The list was applied once, in the first realtime block. The count does not move for the
    // second.
    EXPECT_EQ(plugin.core()->GetAppliedBlocks(), 1);
    ASSERT_EQ(plugin.processor->process(&prepareBlock(audio, 4, 0.5)), kResultOk);
    EXPECT_EQ(plugin.core()->GetAppliedBlocks(), 1);
}

// The host's silence flags are only a claim about the input. They are passed on when the output
// really is silent and dropped when there is sound in it, since a host may skip a bus that is
// flagged silent.
TEST(ProcessorSilence, FlagsOfTheInputGoOutUnlessTheOutputIsHeard) {
    Instance plugin(1);
    ProcessBlock block(kSample32, 2, 2, 4);
    // Input flagged silent that is not: the output is heard, no flags go out.
    ProcessData& loud = prepareBlock(block, 4, 0.5);
    // One bit per channel: 0x3 marks both channels of the stereo bus.
    loud.inputs[0].silenceFlags = 0x3;
    ASSERT_EQ(plugin.processor->process(&loud), kResultOk);
    EXPECT_EQ(loud.outputs[0].silenceFlags, 0u);
    ProcessData& silent = prepareBlock(block, 4, 0.0);
    silent.inputs[0].silenceFlags = 0x3;
    ASSERT_EQ(plugin.processor->process(&silent), kResultOk);
    EXPECT_EQ(silent.outputs[0].silenceFlags, 0x3u);
}

// The buffers are built by hand because the main bus is stereo and the side chain mono. The block
// passes both from the beginning, so the activation of the bus is the only difference between the
// two calls.
TEST(ProcessorSideChain, DucksOnlyWhenTheBusIsActive) {
    Instance plugin(2);
    float main0[4] = {0.5f, 0.5f, 0.5f, 0.5f}, main1[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    // Covers both signs and a level above 1. Only the magnitude counts, so -0.75 ducks to 0.5 x
    // 0.25 = 0.125, and 2.0 is capped at 1, which gives 0 and not an inverted signal.
    float side[4] = {0.25f, 0.25f, -0.75f, 2.0f};
    float out0[4] = {}, out1[4] = {};
    float* mainChannels[2] = {main0, main1};
    float* sideChannels[1] = {side};
    float* outChannels[2] = {out0, out1};
    // Value-initialized, so the fields not set below, such as the silence flags, start at zero.
    AudioBusBuffers inputs[2]{};
    inputs[0].numChannels = 2;
    inputs[0].channelBuffers32 = mainChannels;
    inputs[1].numChannels = 1;
    inputs[1].channelBuffers32 = sideChannels;
    AudioBusBuffers output{};
    output.numChannels = 2;
    output.channelBuffers32 = outChannels;
    ProcessData data{};
    data.numSamples = 4;
    data.numInputs = 2;
    data.numOutputs = 1;
    data.inputs = inputs;
    data.outputs = &output;

    ASSERT_EQ(plugin.processor->process(&data), kResultOk);
    EXPECT_EQ(out0[2], 0.5f);  // inactive: heard as is
    ASSERT_EQ(plugin.processor->activateBus(kAudio, kInput, 1, true), kResultOk);
    ASSERT_EQ(plugin.processor->process(&data), kResultOk);
    // 0.5 x (1 - |side|), |side| capped at 1.
    const float expected[4] = {0.375f, 0.375f, 0.125f, 0.0f};
    for (int s = 0; s < 4; ++s) {
        EXPECT_FLOAT_EQ(out0[s], expected[s]) << s;
        // The single side channel ducks both main channels alike.
        EXPECT_FLOAT_EQ(out1[s], expected[s]) << s;
    }
}

// Each field gets its own recognizable value, so two fields swapped in the copy would not go
// unnoticed.
TEST(ProcessorContext, TimeAndTransportAreCopiedWithTheKnownBits) {
    Instance plugin(1);
    ProcessBlock block(kSample32, 2, 2, 4);
    ProcessContext& c = block.context();
    // Cleared first, so only the fields set here have values.
    c = ProcessContext{};
    // Playing, cycle, recording, tempo and time signature valid, plus bits that do not pass:
    // 0x1, 0x10, 0x10000 and continuous time (0x20000).
    c.state = 0x2 | 0x4 | 0x8 | 0x400 | 0x2000 | 0x1 | 0x10 | 0x10000 | 0x20000;
    c.sampleRate = 48000.0;
    c.projectTimeSamples = 96000;
    c.systemTime = 123456789;
    c.projectTimeMusic = 4.5;
    c.barPositionMusic = 4.0;
    c.cycleStartMusic = 1.0;
    c.cycleEndMusic = 9.0;
    c.tempo = 120.0;
    c.timeSigNumerator = 3;
    c.timeSigDenominator = 4;
    c.smpteOffsetSubframes = 80;
    c.frameRate = {25, 0};
    c.samplesToNextClock = 17;
    ASSERT_EQ(plugin.processor->process(&prepareBlock(block, 4, 0.0)), kResultOk);
    WMQ_ProcessContext got{};
    plugin.processor->GetProcessContext(&got);
    // The copied flags are the state masked to the bits the effect knows. The other four bits set
    // above must be gone.
    EXPECT_EQ(got.flags, 0x2 | 0x4 | 0x8 | 0x400 | 0x2000);
    // Sample position and system time are integers on the host's side and come out as floating
    // point.
    EXPECT_EQ(got.projectTimeSamples, 96000.0);
    EXPECT_EQ(got.sampleRate, 48000.0);
    EXPECT_EQ(got.systemTime, 123456789.0);
    EXPECT_EQ(got.projectTimeMusic, 4.5);
    EXPECT_EQ(got.barPositionMusic, 4.0);
    EXPECT_EQ(got.cycleStartMusic, 1.0);
    EXPECT_EQ(got.cycleEndMusic, 9.0);
    EXPECT_EQ(got.tempo, 120.0);
    EXPECT_EQ(got.timeSigNumerator, 3);
    EXPECT_EQ(got.timeSigDenominator, 4);
    EXPECT_EQ(got.smpteOffsetSubframes, 80);
    EXPECT_EQ(got.frameRate, 25);
    EXPECT_EQ(got.samplesToNextClock, 17);
    // Without a context every field is 0.
    ProcessData& bare = block.prepare(4);
    // The fields must go back to 0 rather than keep the values of the previous block, which the
    // same instance has just processed.
    bare.processContext = nullptr;
    plugin.processor->process(&bare);
    plugin.processor->GetProcessContext(&got);
    EXPECT_EQ(got.flags, 0);
    EXPECT_EQ(got.tempo, 0.0);
}

TEST(ProcessorSetup, SampleSizesAndSetupReachTheEffect) {
    Instance plugin(1);
    EXPECT_EQ(plugin.processor->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(plugin.processor->canProcessSampleSize(kSample64), kResultFalse);
    // A number that names no sample size is refused like the unsupported one.
    EXPECT_EQ(plugin.processor->canProcessSampleSize(7), kResultFalse);
    ProcessSetup setup{kRealtime, kSample64, 256, 96000.0};
    // The 64-bit sample size makes the call answer false, yet the sample rate from the same setup
    // has already reached the effect, as the query below shows.
    EXPECT_EQ(plugin.processor->setupProcessing(&setup), kResultFalse);
    double rate = 0.0;
    ASSERT_TRUE(plugin.effect()->QueryObject(kZEffectSampleRate, &rate));
    EXPECT_EQ(rate, 96000.0);
    setup.symbolicSampleSize = kSample32;
    EXPECT_EQ(plugin.processor->setupProcessing(&setup), kResultOk);
    EXPECT_EQ(plugin.processor->getProcessSetup().maxSamplesPerBlock, 256);
    EXPECT_EQ(plugin.processor->getTailSamples(), 0u);
}

// The rates the cores run at, 1 Hz to 32 x 384 kHz (the interface driver's highest), are
// taken; any other is refused and changes nothing, so the host is not told a rate is set
// while the cores go on at the last one.
TEST(ProcessorSetup, ARateNoCoreRunsAtIsRefused) {
    // The limits are tried from both sides: 0.5 lies below 1 Hz and 12288001 just above 32 x
    // 384000 = 12288000. NaN and infinity are included because a NaN fails every ordinary
    // comparison and so needs a range test written to refuse it.
    const struct {
        double rate;
        bool taken;
    } rates[] = {{1.0, true},         {8000.0, true},      {384000.0, true},     {11'289'600.0, true},
                 {12'288'000.0, true}, {0.0, false},        {0.5, false},         {-48000, false},
                 {12'288'001.0, false}, {std::nan(""), false}, {HUGE_VAL, false}};
    for (const auto& r : rates) {
        SCOPED_TRACE(r.rate);
        Instance plugin(1);
        ProcessSetup setup{kRealtime, kSample32, 64, 48000.0};
        // An accepted setup comes first, at 48000 Hz with 64 samples. After a refused rate, both
        // of these values must still be in force.
        ASSERT_EQ(plugin.processor->setupProcessing(&setup), kResultOk);
        setup = {kRealtime, kSample32, 128, r.rate};
        EXPECT_EQ(plugin.processor->setupProcessing(&setup), r.taken ? kResultOk : kResultFalse);
        double rate = 0.0;
        ASSERT_TRUE(plugin.effect()->QueryObject(kZEffectSampleRate, &rate));
        EXPECT_EQ(rate, r.taken ? r.rate : 48000.0);
        // The block size is part of the same refusal: 128 is not taken when the rate beside it is
        // not.
        EXPECT_EQ(plugin.processor->getProcessSetup().maxSamplesPerBlock, r.taken ? 128 : 64);
    }
}

// Writes the state into a new stream and copies the bytes out before releasing it, since the
// release ends the stream's life.
std::vector<uint8> SaveState(Instance& plugin) {
    auto* stream = new MemoryStream;
    EXPECT_EQ(plugin.processor->getState(stream), kResultOk);
    std::vector<uint8> bytes = stream->bytes();
    stream->release();
    return bytes;
}

// Reads from a new stream each time, so loading starts at the first byte. The result is handed
// back unchecked because several tests expect a refusal.
tresult LoadState(Instance& plugin, const std::vector<uint8>& bytes) {
    auto* stream = new MemoryStream(bytes);
    const tresult result = plugin.processor->setState(stream);
    stream->release();
    return result;
}

// Pins the layout byte by byte, since states already saved by a host must stay readable. The size
// is 4 + 88 + 8 = 100 bytes. The parameter values are big-endian, while the product's chunk holds
// its number little-endian.
TEST(ProcessorState, HeaderBigEndianValuesThenTheProductChunk) {
    Instance plugin(2);
    plugin.controller->setParamNormalized(kGain, 0.75);
    // Set on the core directly: this volume is not among the 22 parameter values and travels in
    // the product's chunk.
    plugin.core()->SetMidiVolume(0.5f);
    const std::vector<uint8> bytes = SaveState(plugin);
    // "0000" + 22 x 4 value bytes + the 8-byte chunk.
    ASSERT_EQ(bytes.size(), 4u + 22u * 4u + 8u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "0000");
    // 0.75f = 0x3F400000, big-endian; gain is the first value.
    EXPECT_EQ(std::vector<uint8>(bytes.begin() + 4, bytes.begin() + 8), (std::vector<uint8>{0x3F, 0x40, 0, 0}));
    // Step length default 250 ms on 10..1000: (250 - 10) / 990 = 0.2424242 = 1.9393939 x 2^-3:
    // exponent 124 (0x7C), mantissa 0.9393939 x 2^23 = 7880208 = 0x783E10 -> 0x3E783E10.
    const size_t step = 4 + 4 * kStepLength;
    EXPECT_EQ(std::vector<uint8>(bytes.begin() + long(step), bytes.begin() + long(step) + 4),
              (std::vector<uint8>{0x3E, 0x78, 0x3E, 0x10}));
    // The chunk: "QGN1" and 0.5f = 0x3F000000 little-endian.
    EXPECT_EQ(std::vector<uint8>(bytes.end() - 8, bytes.end()),
              (std::vector<uint8>{'Q', 'G', 'N', '1', 0, 0, 0, 0x3F}));

    // A second instance, still at its defaults, so the values found after loading can only have
    // come from the bytes.
    Instance fresh(2);
    ASSERT_EQ(LoadState(fresh, bytes), kResultOk);
    EXPECT_FLOAT_EQ(fresh.storage()->GetNormalizedValue(kGain), 0.75f);
    EXPECT_FLOAT_EQ(fresh.core()->GetMidiVolume(), 0.5f);
    // Saving again gives identical bytes, so nothing is lost or rounded on the way through.
    EXPECT_EQ(SaveState(fresh), bytes);
}

// A state is taken whole or not at all. The cut row ends after 21 complete values and two bytes of
// the last one, so even a long valid beginning must not be applied.
TEST(ProcessorState, ACutOrDamagedStateChangesNothing) {
    Instance source(1);
    source.controller->setParamNormalized(kGain, 0.75);
    const std::vector<uint8> good = SaveState(source);

    std::vector<uint8> nan = good;
    // Values follow the four header bytes at four bytes each, so the second one starts at byte 8
    // and the first at byte 4.
    nan[8] = 0x7F;  // the second value becomes 0x7FC00000, a NaN
    nan[9] = 0xC0;
    std::vector<uint8> big = good;
    big[4] = 0x40;  // the first value becomes 0x40400000 = 3.0
    struct Row {
        const char* what;
        std::vector<uint8> bytes;
    } rows[] = {
        {"empty", {}},
        {"header only", std::vector<uint8>(good.begin(), good.begin() + 4)},
        {"cut in the values", std::vector<uint8>(good.begin(), good.begin() + 4 + 21 * 4 + 2)},
        {"a NaN value", nan},
        {"a value above 1", big},
    };
    // One instance takes all the damaged states in turn. Its gain of 0.25 differs from the 0.75 in
    // the bytes, so a partial load shows at once.
    Instance plugin(1);
    plugin.controller->setParamNormalized(kGain, 0.25);
    for (const Row& row : rows) {
        EXPECT_EQ(LoadState(plugin, row.bytes), kResultFalse) << row.what;
        EXPECT_FLOAT_EQ(plugin.storage()->GetNormalizedValue(kGain), 0.25f) << row.what;
        // Loading may put the effect into a bulk update; the refusal must not leave it there.
        EXPECT_FALSE(plugin.effect()->IsBulkUpdate()) << row.what;
    }
    EXPECT_EQ(plugin.processor->setState(nullptr), kResultFalse);
    EXPECT_EQ(plugin.processor->getState(nullptr), kResultFalse);
}

// A host value beyond 0..1 (a host's own curve overshooting, a corrupt automation point) is
// held at its end on every path into the effect, and a NaN keeps the value there was, so the
// state saved after it is one the plug-in loads again.
TEST(ProcessorState, HostValuesBeyondTheEndsAreHeldThereSoTheStateLoadsAgain) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const struct {
        double sent;
        float kept;  // after 0.25
    } values[] = {{-0.25, 0.0f}, {1.5, 1.0f}, {-kInf, 0.0f}, {kInf, 1.0f}, {std::nan(""), 0.25f}, {0.5, 0.5f}};
    // Two paths lead into the storage, a call on the controller and a point in an offline block.
    // Both must hold the value in the same way.
    for (const bool offline : {false, true}) {
        for (const auto& v : values) {
            SCOPED_TRACE(testing::Message() << (offline ? "offline point " : "controller ") << v.sent);
            Instance plugin(1);
            // The value that a NaN leaves in place. It differs from both ends, so keeping it
            // cannot be mistaken for being held at 0 or 1.
            plugin.controller->setParamNormalized(kGain, 0.25);
            if (offline) {
                ProcessBlock block(kSample32, 1, 1, 4);
                addPoint(block, kGain, 0, v.sent);
                ASSERT_EQ(plugin.processor->process(&prepareBlock(block, 4, 0.5, kOffline)), kResultOk);
            } else {
                plugin.controller->setParamNormalized(kGain, v.sent);
            }
            EXPECT_EQ(plugin.storage()->GetNormalizedValue(kGain), v.kept);
            // -24 + 48 x kept dB reaches the core.
            EXPECT_FLOAT_EQ(plugin.core()->GetPlain(kGain), -24.0f + 48.0f * v.kept);
            Instance fresh(1);
            // This is what the holding is for: a saved value above 1 or a NaN would make the load
            // refuse the whole state.
            EXPECT_EQ(LoadState(fresh, SaveState(plugin)), kResultOk);
            EXPECT_EQ(fresh.storage()->GetNormalizedValue(kGain), v.kept);
        }
    }
    // The host hears no edit of the parameter it set itself.
    Instance plugin(1);
    plugin.calls().clear();
    plugin.controller->setParamNormalized(kGain, 1.5);
    // Although the value was held at 1, the correction is not reported back to the host as an
    // edit. The host reads it from the controller, as the next line does.
    EXPECT_EQ(plugin.calls(), std::vector<std::string>{});
    EXPECT_EQ(plugin.controller->getParamNormalized(kGain), 1.0);
}

TEST(ProcessorHost, NameAndModuleFolder) {
    Instance plugin(1);
    char name[kWMQ_HostNameSize];
    // Filled with a visible character, so a name left without its terminator would show.
    std::memset(name, 'x', sizeof name);
    ASSERT_EQ(plugin.processor->GetHostName(name), 0);
    EXPECT_STREQ(name, "qpn3host");
    EXPECT_EQ(name[kWMQ_HostNameSize - 1], 0);

    ZQpn3EffectWrapper* bare = new ZQpn3EffectWrapper;
    // A wrapper that was not given a host has no name to copy and answers 999 instead of 0.
    EXPECT_EQ(bare->GetHostName(name), 999);
    bare->release();

    char folder[4096];
    // The length does not include the terminator, so 4095 goes with a buffer of 4096.
    ASSERT_TRUE(plugin.processor->GetModulePath(folder, 4095));
    // These tests link the adapters into the program itself: its folder, with the separator.
    const std::string expected = xhplat::Utf16ToUtf8(xhplat::FolderOf(xhplat::ModuleFilePath())) + "/";
    std::string got = folder;
    ASSERT_FALSE(got.empty());
    // Either separator is accepted and then replaced by '/', so one comparison serves every
    // system.
    EXPECT_TRUE(got.back() == '/' || got.back() == '\\') << got;
    got.back() = '/';
    EXPECT_EQ(got, expected);
    // Cut to the length, always terminated there.
    char tiny[4] = {'x', 'x', 'x', 'x'};
    // Three characters and the terminator fill the four bytes exactly.
    ASSERT_TRUE(plugin.processor->GetModulePath(tiny, 3));
    EXPECT_EQ(std::string(tiny), std::string(folder, 3));
}

}  // namespace
