/*
 * Drives an effect through a wrapper that records messages and a core that logs calls, then
 * compares both records with exact expected lists. Most tests build the fixture, change one
 * setting or run one block, and read three places: the core's log, the wrapper's message codes and
 * the effect's own getters. Order matters throughout: storage is attached before the core, and the
 * records are cleared after the build so that a test sees only what it caused. Tests that need a
 * missing wrapper, core or storage make their own effect and capture the assertion reports. The
 * rest cover program sweeps, channel negotiation, block processing, silence rules and the registry
 * of live objects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "../../misc/tests/assert_capture.h"
#include "dsp/zliveobjects.h"
#include "dsp/zmidievent.h"
#include "dsp/zvubuffer.h"
#include "effect_fixture.h"
#include "old/zoldmidievent.h"

using namespace wmqtest;

namespace {

// The effect owns what is attached to it, so the fixture keeps only a plain pointer to the core.
// The tests that check attachment itself skip Build, because it clears the very records they
// compare.
class Effect : public ::testing::Test {
protected:
    // Storage first (the core's attachment needs it), then buffers and core.
    void Build(bool withCore = true) {
        // This already runs program 0 as a sweep, which is why the counters below have to be reset
        // before a test counts its own.
        effect.AttachParameterStorage(new ZParameterStorageBase, kTable, kBanks, 2, kParameterCount);
        effect.CreateVuBuffer(2);
        effect.CreateMidiEvent();
        if (withCore) {
            core = new RecordingCore(&effect, &log, &coreDeleted);
            effect.AttachPluginCore(core);
        }
        // From here a test can compare whole lists: without the clearing, the four attach messages
        // and the core's start-up calls would stand in front of every expected entry.
        wrapper.messages.clear();
        log.clear();
        effect.sweeps = 0;
        effect.programs.clear();
        effect.bulkDuringSet.clear();
    }
    // Members are destroyed in reverse order, so the log and the deleted flag go before the
    // effect. Terminating here deletes the core while both still live. A test may have terminated
    // already, so a second call must do no harm.
    void TearDown() override { effect.Terminate(); }

    RecordingWrapper wrapper;
    CountingEffect effect{&wrapper};
    std::vector<std::string> log;
    // Stays null without a core and dangles after Terminate; a test may then look at coreDeleted
    // but not through this pointer.
    RecordingCore* core = nullptr;
    bool coreDeleted = false;
};

// The capture collects assertion reports so that a test can read their expression and file text.
// It has to exist before the constructor runs, since the constructor itself reports.
TEST(EffectConstruction, NullWrapperIsReported) {
    AssertCapture capture;
    ZEffect effect(nullptr);
    // A fatal check, because the next lines index the first report.
    ASSERT_EQ(capture.reports.size(), 1u);
    EXPECT_EQ(capture.reports[0].expression, "inEffectWrapper != 0L");
    EXPECT_EQ(capture.reports[0].file, "wmq/common/dsp/zeffect");
    // Without a wrapper nothing can be sent; the call reports and answers false.
    EXPECT_FALSE(effect.SendToWrapper(1, nullptr));
    EXPECT_EQ(capture.reports.back().expression, "mEffectWrapper != 0L");
}

// The steps of Build are written out here so that the log still holds the whole hand-over: first
// the buffers, then channels, rate, block size and bypass, and last the program with its
// parameters. The values shown are the effect's defaults, 1 by 1 channels, 44100 and 1024.
TEST_F(Effect, AttachingTheCoreHandsItEverythingInOrder) {
    effect.AttachParameterStorage(new ZParameterStorageBase, kTable, kBanks, 2, kParameterCount);
    effect.CreateVuBuffer(2);
    effect.CreateMidiEvent();
    core = new RecordingCore(&effect, &log, &coreDeleted);
    effect.AttachPluginCore(core);
    // Program 0's plain values: gain 0 dB, list item 2, switch on.
    const std::vector<std::string> expected = {"vu", "midi", "channels 1 1", "rate 44100", "block 1024",
                                               "bypass 0", "program 0", "param 0 0", "param 1 2", "param 2 1"};
    EXPECT_EQ(log, expected);
    // One message for each member set, in the order of the calls above: 2 storage, 3 meter buffer,
    // 4 MIDI event, 1 core. The data of each is the new object, as the next line checks for the
    // core.
    EXPECT_EQ(wrapper.Codes(), (std::vector<int32_t>{2, 3, 4, 1}));
    EXPECT_EQ(wrapper.messages.back().data, core);
    // Attaching the storage ran program 0 as one ordered sweep.
    EXPECT_EQ(effect.sweeps, 1);
}

// The report does not undo the attachment: the effect still owns the core, and TearDown deletes
// it.
TEST_F(Effect, AttachingACoreWithoutStorageIsReported) {
    AssertCapture capture;
    core = new RecordingCore(&effect, &log, &coreDeleted);
    effect.AttachPluginCore(core);
    ASSERT_FALSE(capture.reports.empty());
    EXPECT_EQ(capture.reports[0].expression, "mParameterStorage != 0L");
    EXPECT_EQ(effect.GetPluginCore(), core);  // attached; the storage steps are skipped
}

// One list of parameter indexes to set in turn, with the number of full sweeps the effect should
// notice. The name also becomes part of the test's name.
struct SweepCase {
    const char* name;
    int32_t numParameters;
    std::vector<int32_t> indexes;
    int expectedSweeps;
};

class Sweep : public ::testing::TestWithParam<SweepCase> {};

// A sweep starts at index 0, must go up by one each time and counts when it reaches the last
// index. So 0, 1, 0, 1, 2 counts once, as the second 0 starts afresh, while 0, 1, 1, 2 counts
// none, as the repeated 1 breaks the run. A table of one parameter never counts, since there is no
// step from a first to a last index.
TEST_P(Sweep, OnlyCompleteOrderedPassesCount) {
    // A table of one entry with one bank of one value, the smallest storage the single-parameter
    // case can use.
    static const ZParameterTableEntry kOne[1] = {kTable[0]};
    static const float kValues[1] = {0.0f};
    static const ZBankTableEntry kBank[1] = {{"One", kValues}};
    const SweepCase& c = GetParam();
    RecordingWrapper wrapper;
    CountingEffect effect(&wrapper);
    if (c.numParameters == 1)
        effect.AttachParameterStorage(new ZParameterStorageBase, kOne, kBank, 1, 1);
    else
        effect.AttachParameterStorage(new ZParameterStorageBase, kTable, kBanks, 2, kParameterCount);
    // Attaching the storage may have counted program 0 as a sweep; only the passes made below are
    // wanted.
    effect.sweeps = 0;
    // The value is the same for all, so only the order of the indexes can decide the count. The
    // extreme pair INT32_MAX, INT32_MIN must neither look like a step up by one nor spoil the 0,
    // 1, 2 after it.
    for (int32_t i : c.indexes) effect.SetParameter(i, 0.5f);
    EXPECT_EQ(effect.sweeps, c.expectedSweeps) << c.name;
    effect.Terminate();
}

INSTANTIATE_TEST_SUITE_P(
    Effect, Sweep,
    ::testing::Values(SweepCase{"in order", 3, {0, 1, 2}, 1}, SweepCase{"swapped", 3, {0, 2, 1}, 0},
                      SweepCase{"no start", 3, {1, 2}, 0}, SweepCase{"twice", 3, {0, 1, 2, 0, 1, 2}, 2},
                      SweepCase{"restarted", 3, {0, 1, 0, 1, 2}, 1}, SweepCase{"gap", 3, {0, 1, 1, 2}, 0},
                      SweepCase{"one parameter", 1, {0, 0}, 0}, SweepCase{"out of range", 3, {0, 1, 2, 3}, 1},
                      SweepCase{"extreme indexes", 3, {INT32_MAX, INT32_MIN, 0, 1, 2}, 1}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "one
        // parameter" becomes "one_parameter". Two names that differ only in a space against an
        // underscore would clash.
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

TEST_F(Effect, SetParameterStoresNormalisedAndHandsTheCorePlain) {
    Build();
    effect.SetParameter(kGain, 0.75f);  // -20 + 40 * 0.75 = 10 dB
    EXPECT_FLOAT_EQ(effect.GetParameter(kGain), 0.75f);
    EXPECT_EQ(log, (std::vector<std::string>{"param 0 10"}));
    effect.SetParameter(99, 0.3f);  // out of range: storage and list ignore it
    // The read answers 0, not the 0.3 just set. The log was compared before that call, so this
    // test does not settle whether the core hears of index 99.
    EXPECT_EQ(effect.GetParameter(99), 0.0f);
}

TEST_F(Effect, SetProgramAppliesEveryValueAsOneBulkSweep) {
    Build();
    effect.SetProgram(1);
    // Program 1: gain 10 dB, item 0, switch off; the core hears the change before the values.
    EXPECT_EQ(log, (std::vector<std::string>{"program 1", "param 0 10", "param 1 0", "param 2 0"}));
    // One entry for each of the three parameters, taken while it was being set. The flag must be
    // up for all of them and down again once SetProgram returns, so that later single changes are
    // not taken for part of a program.
    EXPECT_EQ(effect.bulkDuringSet, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(effect.IsBulkUpdate());
    EXPECT_EQ(effect.sweeps, 1);
    EXPECT_EQ(effect.programs, (std::vector<int32_t>{1}));
    EXPECT_FLOAT_EQ(effect.GetParameter(kGain), 0.75f);  // (10 + 20) / 40
}

// With no storage there are no bank values to apply, so the log holds the program number alone,
// with no parameter lines after it.
TEST(EffectProgram, WithoutStorageTheCoreIsStillTold) {
    RecordingWrapper wrapper;
    CountingEffect effect(&wrapper);
    std::vector<std::string> log;
    AssertCapture capture;  // a core without storage is reported
    effect.AttachPluginCore(new RecordingCore(&effect, &log));
    // Drops the calls made by the attachment, so that only those of SetProgram remain.
    log.clear();
    effect.SetProgram(3);
    EXPECT_EQ(log, (std::vector<std::string>{"program 3"}));
    EXPECT_EQ(effect.programs, (std::vector<int32_t>{3}));
    effect.Terminate();
}

TEST_F(Effect, TerminateDeletesTheMembersWithNullMessagesInOrder) {
    Build();
    effect.Terminate();
    EXPECT_TRUE(coreDeleted);
    // The core goes first, before the storage and buffers it was handed, although it was attached
    // last. The null data tells the wrapper that the member is gone, and the codes are the same
    // ones that announced it.
    ASSERT_EQ(wrapper.Codes(), (std::vector<int32_t>{1, 2, 3, 4}));
    for (const auto& m : wrapper.messages) EXPECT_EQ(m.data, nullptr);
    EXPECT_EQ(effect.GetPluginCore(), nullptr);
    EXPECT_EQ(effect.GetParameterStorage(), nullptr);
    EXPECT_EQ(effect.GetVuBuffer(), nullptr);
    EXPECT_EQ(effect.GetMidiEvent(), nullptr);
}

TEST_F(Effect, SettingTheSameObjectAgainNeitherDeletesNorSends) {
    Build();
    // This flag is a local, and TearDown runs after the test body has ended. The tracked storage
    // must therefore be deleted inside the test, which the replacement at the end does; left
    // attached, it would write to a variable that no longer exists.
    bool storageDeleted = false;
    auto* storage = new TrackedStorage(&storageDeleted);
    effect.SetParameterStorage(storage);
    wrapper.messages.clear();
    ZVuBuffer* vu = effect.GetVuBuffer();
    ZMidiEvent* midi = effect.GetMidiEvent();
    // Setting the member it already holds must be a plain no-op. A setter that deleted the old
    // object first would keep a pointer to the one it had just destroyed.
    effect.SetPluginCore(core);
    effect.SetParameterStorage(storage);
    effect.SetVuBuffer(vu);
    effect.SetMidiEvent(midi);
    effect.AttachPluginCore(core);
    EXPECT_TRUE(wrapper.messages.empty());
    EXPECT_FALSE(coreDeleted);
    EXPECT_FALSE(storageDeleted);
    // A different object replaces and deletes the old one.
    effect.SetParameterStorage(new ZParameterStorageBase);
    EXPECT_TRUE(storageDeleted);
}

// A storage that replaces another takes the product's state from it while it still lives;
// the first storage, the same one again and none take nothing.
TEST_F(Effect, AReplacingStorageTakesTheProductStateOfTheOldOne) {
    // Stands in for a product's storage with one value of its own. The override casts the previous
    // storage to this same type without a check, so it may only ever follow another Handover.
    struct Handover : ZParameterStorageBase {
        explicit Handover(int state) : state(state) {}
        void TakeProductState(ZParameterStorageBase& previous) override {
            state = static_cast<Handover&>(previous).state;
            ++takes;
        }
        int state;
        int takes = 0;
    };
    Build();
    // Build attached a plain base storage, which the cast in TakeProductState could not take.
    // Removing it first also makes the next storage a first one, with nothing to take over.
    effect.SetParameterStorage(nullptr);
    auto* first = new Handover(7);
    effect.SetParameterStorage(first);
    EXPECT_EQ(first->takes, 0);
    effect.SetParameterStorage(first);
    EXPECT_EQ(first->takes, 0);
    auto* second = new Handover(0);
    // Uses the attach call, where the steps above used the plain setter, to show that both paths
    // hand the state over. The old storage is not read after this, as being replaced deletes it;
    // only the 7 it passed on is left to check.
    effect.AttachParameterStorage(second, kTable, kBanks, 2, kParameterCount);
    EXPECT_EQ(second->takes, 1);
    EXPECT_EQ(second->state, 7);
    effect.SetParameterStorage(nullptr);
}

TEST_F(Effect, NewBuffersReachTheCore) {
    Build();
    effect.CreateVuBuffer(4);
    EXPECT_EQ(core->Vu(), effect.GetVuBuffer());
    EXPECT_EQ(core->Vu()->GetChannelCount(), 4);
    effect.DeleteMidiEvent();
    EXPECT_EQ(core->Midi(), nullptr);
    // Replacing the buffer of 2 channels by one of 4 sends a single message 3, with no null
    // message in between; deleting the MIDI event sends the 4.
    EXPECT_EQ(wrapper.Codes(), (std::vector<int32_t>{3, 4}));
}

TEST_F(Effect, QueryObjectAnswersMembersAndSettings) {
    Build();
    effect.SetSampleRate(48000.0);
    effect.SetMaxBlockSize(512);
    effect.SetMeterOffset(100);
    effect.SetBypass(true);
    // Moves the pair away from its start of 1 and 1, so that the 2 answered for code 13 below
    // cannot be a default. The settings above differ from their defaults for the same reason.
    int32_t in = 2, out = 2;
    effect.NegotiateChannels(&in, &out);

    void* p = nullptr;
    ASSERT_TRUE(effect.QueryObject(0, &p));
    EXPECT_EQ(p, &effect);
    ASSERT_TRUE(effect.QueryObject(1, &p));
    EXPECT_EQ(p, core);
    ASSERT_TRUE(effect.QueryObject(2, &p));
    EXPECT_EQ(p, effect.GetParameterStorage());
    ASSERT_TRUE(effect.QueryObject(3, &p));
    EXPECT_EQ(p, effect.GetVuBuffer());
    ASSERT_TRUE(effect.QueryObject(4, &p));
    EXPECT_EQ(p, effect.GetMidiEvent());
    // The caller's variable must have the type that belongs to the code, as only an untyped
    // pointer is passed: a double for 5, an int32_t for 6, 10 and 13, a single byte for 9.
    double rate = 0;
    ASSERT_TRUE(effect.QueryObject(5, &rate));
    EXPECT_EQ(rate, 48000.0);
    int32_t value = 0;
    ASSERT_TRUE(effect.QueryObject(6, &value));
    EXPECT_EQ(value, 512);
    // The second byte is a guard: an answer written as a four-byte integer would overwrite its
    // 0xAA.
    uint8_t bytes[2] = {0xAA, 0xAA};
    ASSERT_TRUE(effect.QueryObject(9, bytes));
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 0xAA);  // one byte only
    ASSERT_TRUE(effect.QueryObject(10, &value));
    EXPECT_EQ(value, 100);
    ASSERT_TRUE(effect.QueryObject(13, &value));
    EXPECT_EQ(value, 2);
    // The tempo is set on the wrapper, not on the effect, so the query has to fetch the context
    // from there.
    wrapper.context.tempo = 120.0;
    WMQ_ProcessContext context{};
    ASSERT_TRUE(effect.QueryObject(11, &context));
    EXPECT_EQ(context.tempo, 120.0);
    char name[kWMQ_HostNameSize] = {};
    ASSERT_TRUE(effect.QueryObject(14, name));
    EXPECT_STREQ(name, "Test Host");
    wrapper.hostNameResult = 999;  // still answered
    EXPECT_TRUE(effect.QueryObject(14, name));

    // Codes 7, 8 and 12 are messages the effect sends but not questions it answers. The codes 0,
    // 5, 9 and 14 on the next line are answered above, so there the null pointer alone makes them
    // fail.
    for (int32_t code : {7, 8, 12, 15, -1, 10000}) EXPECT_FALSE(effect.QueryObject(code, &value)) << code;
    for (int32_t code : {0, 5, 9, 14}) EXPECT_FALSE(effect.QueryObject(code, nullptr)) << code;
}

TEST_F(Effect, SettingsTellTheCoreAndSendTheirMessages) {
    Build();
    effect.SetSampleRate(96000.0);
    effect.SetMaxBlockSize(256);
    effect.SetBypass(true);
    effect.SetSampleSize(1);
    effect.SetMeterOffset(7);
    effect.CoreEventA();
    effect.CoreEventB();
    effect.UpdateParameter(2);
    // Only rate, block size and bypass reach the core; the other five calls leave no line in its
    // log.
    EXPECT_EQ(log, (std::vector<std::string>{"rate 96000", "block 256", "bypass 1"}));
    ASSERT_EQ(wrapper.Codes(), (std::vector<int32_t>{5, 6, 9, 7, 8, 12}));
    // The wrapper recorded the pointers, and they are read here after the setters have returned.
    // They must therefore point at values that outlive the call, not at a setter's local copy.
    EXPECT_EQ(*static_cast<double*>(wrapper.messages[0].data), 96000.0);
    EXPECT_EQ(*static_cast<int32_t*>(wrapper.messages[1].data), 256);
    EXPECT_TRUE(*static_cast<bool*>(wrapper.messages[2].data));
    EXPECT_EQ(wrapper.messages[3].data, nullptr);
    EXPECT_EQ(wrapper.updated, (std::vector<int32_t>{2}));
}

// The first pair is what the host asks for. An answer of 0 means it was taken as asked, and 2 that
// it was changed to the result pair. The last flag tells whether the core had to be consulted.
struct NegotiateCase {
    int32_t in, out;
    int32_t answer, resultIn, resultOut;
    bool asksCore;
};

// Effect already derives from the GoogleTest base class, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class Negotiate : public Effect, public ::testing::WithParamInterface<NegotiateCase> {};

TEST_P(Negotiate, AsksTheCoreOnlyForANewPair) {
    const NegotiateCase& c = GetParam();
    Build();
    int32_t in = c.in, out = c.out;
    // The arguments are both input and output. Asking for 4 and 4 returns 2 and leaves 2 and 2 in
    // them, and it is this corrected pair that the effect stores, so host and effect agree
    // afterwards.
    EXPECT_EQ(effect.NegotiateChannels(&in, &out), c.answer);
    EXPECT_EQ(in, c.resultIn);
    EXPECT_EQ(out, c.resultOut);
    EXPECT_EQ(effect.GetInputChannels(), c.resultIn);
    EXPECT_EQ(effect.GetOutputChannels(), c.resultOut);
    // Build cleared the log, so a question to the core would be its first entry. An empty log
    // means the pair was the stored one and was answered without asking.
    const bool asked = !log.empty() && log[0] == "negotiate";
    EXPECT_EQ(asked, c.asksCore);
}

// The stored pair starts at (1, 1); the base core allows at most two equal channels.
INSTANTIATE_TEST_SUITE_P(Effect, Negotiate,
                         ::testing::Values(NegotiateCase{1, 1, 0, 1, 1, false}, NegotiateCase{1, 2, 2, 1, 1, true},
                                           NegotiateCase{4, 4, 2, 2, 2, true}, NegotiateCase{2, 2, 0, 2, 2, true},
                                           NegotiateCase{3, 1, 2, 2, 2, true}));

// The base core would not allow 2 into 1, so the 0 here shows that nothing but a core limits the
// pair.
TEST(EffectChannels, WithoutCoreThePairIsStoredAsAsked) {
    RecordingWrapper wrapper;
    ZEffect effect(&wrapper);
    int32_t in = 2, out = 1;
    EXPECT_EQ(effect.NegotiateChannels(&in, &out), 0);
    EXPECT_EQ(effect.GetInputChannels(), 2);
    EXPECT_EQ(effect.GetOutputChannels(), 1);
    // A null pointer is answered with 0 as well, though no pair can be read from it.
    EXPECT_EQ(effect.NegotiateChannels(nullptr, &out), 0);
}

TEST_F(Effect, ProcessRunsTheCoreBetweenTheBufferBlocks) {
    Build();
    // With no meter offset the value falls due at its own position, sample 10 of the block.
    effect.SetMeterOffset(0);
    effect.GetVuBuffer()->PutValue(0, 0.5f, 10);
    effect.AddMidiMessage(0x90, 60, 100, 3);
    // The core gets the message as soon as it is added, with its offset of 3 samples, not when the
    // block runs. 0x90 is a note-on, logged in decimal as 144.
    EXPECT_EQ(log.back(), "midi 144 60 100 @3");
    WMQ_ProcessData data{};
    data.numSamples = 64;
    // 5 is the recording core's answer to a normal block and 6, further down, to a bypassed one,
    // so the result shows which path ran and that Process passes it on.
    EXPECT_EQ(effect.Process(data), 5);
    EXPECT_EQ(log.back(), "process");
    EXPECT_EQ(effect.GetVuBuffer()->GetValue(0), 0.5f);  // due at 10 <= 64
    EXPECT_EQ(effect.GetMidiEvent()->GetVelocity(60), 100);  // the block took the note
    effect.SetBypass(true);
    EXPECT_EQ(effect.Process(data), 6);
    EXPECT_EQ(log.back(), "bypassed");
}

// ProcessBuffers gets bare channel pointers and a length, yet must move meters and MIDI on just as
// Process does. The two calls of 9 and 1 samples show that the time left is carried from block to
// block.
TEST_F(Effect, RawBuffersRunInTheSameBlockFrame) {
    Build();
    float a[16] = {}, b[16] = {};
    float* inputs[1] = {a};
    float* outputs[1] = {b};
    effect.GetVuBuffer()->PutValue(0, 0.5f, 10);
    effect.AddMidiMessage(0x90, 60, 100, 0);
    effect.ProcessBuffers(inputs, outputs, 9);  // due at 10: 10 - 9 = 1 still to go
    EXPECT_EQ(effect.GetVuBuffer()->GetValue(0), 0.0f);
    EXPECT_EQ(effect.GetMidiEvent()->GetVelocity(60), 100);  // the block took the note
    effect.ProcessBuffers(inputs, outputs, 1);  // 1 - 1 = 0: current
    EXPECT_EQ(effect.GetVuBuffer()->GetValue(0), 0.5f);
}

TEST(EffectProcess, BypassedRawBuffersCopyEveryNegotiatedChannel) {
    RecordingWrapper wrapper;
    ZOldEffect effect(&wrapper);
    AssertCapture capture;  // a core without storage is reported
    effect.AttachPluginCore(new ZOldPluginCore(&effect));
    int32_t in = 2, out = 2;
    // The raw call passes no channel count, so the negotiated pair alone decides how many pointers
    // are read. Left at 1 and 1, the second channel would not be covered.
    effect.NegotiateChannels(&in, &out);
    effect.SetBypass(true);
    float a[3] = {1, 2, 3}, b[3] = {4, 5, 6}, x[3] = {}, y[3] = {};
    float* inputs[2] = {a, b};
    float* outputs[2] = {x, y};
    effect.ProcessBuffers(inputs, outputs, 3);
    EXPECT_EQ(std::vector<float>(x, x + 3), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(std::vector<float>(y, y + 3), (std::vector<float>{4, 5, 6}));
    effect.Terminate();
}

// The bypass copy is what the host hears: a NaN or infinite sample comes out as silence,
// copied or in place; every finite sample is copied bit for bit.
TEST(EffectProcess, BypassedRawBuffersCopyNonFiniteSamplesAsSilence) {
    RecordingWrapper wrapper;
    ZOldEffect effect(&wrapper);
    AssertCapture capture;  // a core without storage is reported
    effect.AttachPluginCore(new ZOldPluginCore(&effect));
    int32_t in = 2, out = 2;
    effect.NegotiateChannels(&in, &out);
    effect.SetBypass(true);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float tiny = std::numeric_limits<float>::denorm_min(), big = std::numeric_limits<float>::max();
    // The right channel holds the finite values a careless filter would damage: negative zero, the
    // smallest denormal and the largest negative value. Its last sample is a NaN with the sign
    // turned, which must still give plain zero.
    const std::vector<float> left{1, nan, inf, -inf}, right{-0.0f, tiny, -big, -nan};
    const std::vector<float> leftOut{1, 0, 0, 0}, rightOut{-0.0f, tiny, -big, 0};
    for (bool inPlace : {false, true}) {
        // Fresh copies for each pass, since the in-place pass overwrites its input. The 7 in the
        // separate outputs shows up any sample that was never written.
        std::vector<float> a = left, b = right, x(4, 7.0f), y(4, 7.0f);
        float* inputs[2] = {a.data(), b.data()};
        float* separate[2] = {x.data(), y.data()};
        float** outputs = inPlace ? inputs : separate;
        effect.ProcessBuffers(inputs, outputs, 4);
        for (size_t i = 0; i < 4; ++i) {
            // Compares the bytes because == takes -0.0 and 0.0 as equal. It would miss a lost sign
            // on the right channel, or a silence written as negative zero.
            EXPECT_EQ(std::memcmp(&outputs[0][i], &leftOut[i], sizeof(float)), 0) << inPlace << " " << i;
            EXPECT_EQ(std::memcmp(&outputs[1][i], &rightOut[i], sizeof(float)), 0) << inPlace << " " << i;
        }
    }
    effect.Terminate();
}

// Before the core runs, an output with no input of its number is silence, in both sample
// sizes, and so is an output past the two channels the core takes; outputs that have an
// input the core reads are the core's, and an output buffer that is also such an input
// buffer keeps the input the core is about to read.
TEST_F(Effect, OutputsWithNoInputAreSilenceBeforeTheCoreRuns) {
    Build();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr int32_t kNone = -1;
    struct Case {
        const char* name;
        int32_t sampleSize, inputs, outputs;
        int32_t lastOutputOnInput;  // the last output's buffer is this input's, or kNone
        bool silenced[3];           // per output
    };
    const Case cases[] = {
        {"32-bit, mono into stereo", kWMQ_Sample32, 1, 2, kNone, {false, true}},
        {"64-bit, mono into stereo", kWMQ_Sample64, 1, 2, kNone, {false, true}},
        {"no input at all", kWMQ_Sample32, 0, 2, kNone, {true, true}},
        {"stereo into stereo", kWMQ_Sample32, 2, 2, kNone, {false, false}},
        {"second output on the input's buffer", kWMQ_Sample32, 1, 2, 0, {false, false}},
        {"32-bit, three into three", kWMQ_Sample32, 3, 3, kNone, {false, false, true}},
        {"64-bit, three into three", kWMQ_Sample64, 3, 3, kNone, {false, false, true}},
        {"three into three, in place", kWMQ_Sample32, 3, 3, 2, {false, false, true}},
        {"third output on the first input's buffer", kWMQ_Sample32, 3, 3, 0, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double in[3] = {0.25, 0.5, 0.75};
        std::vector<float> in32[3], out32[3];
        std::vector<double> in64[3], out64[3];
        float* inputs32[3];
        float* outputs32[3];
        double* inputs64[3];
        double* outputs64[3];
        for (int32_t ch = 0; ch < 3; ++ch) {
            in32[ch].assign(4, float(in[ch]));
            // Filling the outputs with NaN tells the two outcomes apart: silence turns it to 0,
            // and an output left to the core keeps it, as the recording core writes no samples.
            out32[ch].assign(4, float(kNaN));
            in64[ch].assign(4, in[ch]);
            out64[ch].assign(4, kNaN);
            inputs32[ch] = in32[ch].data();
            outputs32[ch] = out32[ch].data();
            inputs64[ch] = in64[ch].data();
            outputs64[ch] = out64[ch].data();
        }
        const int32_t last = c.outputs - 1;
        // Sharing matters only for inputs the core reads. Output 2 on input 0 must keep its 0.25,
        // but output 2 on input 2 is cleared, because the core takes two channels and never reads
        // the third input.
        if (c.lastOutputOnInput != kNone) {
            outputs32[last] = inputs32[c.lastOutputOnInput];
            outputs64[last] = inputs64[c.lastOutputOnInput];
        }
        WMQ_ProcessData data{};
        data.symbolicSampleSize = c.sampleSize;
        if (c.sampleSize == kWMQ_Sample64) {
            data.inputs64 = inputs64;
            data.outputs64 = outputs64;
        } else {
            data.inputs = inputs32;
            data.outputs = outputs32;
        }
        data.numInputs = c.inputs;
        data.numOutputs = c.outputs;
        data.numSamples = 4;
        // The answer 5 and the log line confirm that the core ran, so a NaN still in place was
        // left by the effect and not by a block that was skipped.
        EXPECT_EQ(effect.Process(data), 5);
        EXPECT_EQ(log.back(), "process");
        for (int32_t o = 0; o < c.outputs; ++o) {
            for (int32_t s = 0; s < 4; ++s) {
                // Reads through the pointer array, not the vectors, so that a shared last output
                // is looked up in the input buffer it really uses.
                const double v = c.sampleSize == kWMQ_Sample64 ? outputs64[o][s] : double(outputs32[o][s]);
                if (c.silenced[o])
                    EXPECT_EQ(v, 0.0) << "output " << o << ", sample " << s;
                else if (o == last && c.lastOutputOnInput != kNone)
                    EXPECT_EQ(v, in[c.lastOutputOnInput]) << "output " << o << ", sample " << s;
                else
                    EXPECT_TRUE(std::isnan(v)) << "output " << o << ", sample " << s;  // left to the core
            }
        }
    }
}

TEST(EffectProcess, WithoutCoreOrBuffersTheBlockAnswersZero) {
    RecordingWrapper wrapper;
    ZEffect effect(&wrapper);
    WMQ_ProcessData data{};
    data.numSamples = 16;
    EXPECT_EQ(effect.Process(data), 0);
    effect.PostProcess(data);
    // One channel pointer that is itself null. There is no result to compare, so the test passes
    // if the call returns without touching it.
    float* none[1] = {nullptr};
    effect.ProcessBuffers(none, none, 16);
}

TEST_F(Effect, ApplyOperationsTellStorageAndCore) {
    Build();
    ZParameterStorageBase* storage = effect.GetParameterStorage();
    effect.ApplyNormalizedValue(kGain, 0.25f);  // -20 + 40 * 0.25 = -10
    effect.ApplyPlainValue(kGain, 10.0f);       // normalised (10 + 20) / 40 = 0.75
    EXPECT_FLOAT_EQ(storage->GetNormalizedValue(kGain), 0.75f);
    // A switch goes to the core as a plain number, so off is logged as 0; a list index goes as
    // itself, so item 1 is logged as 1.
    effect.ApplySwitchValue(kOn, false);
    EXPECT_FALSE(storage->GetSwitchValue(kOn));
    effect.ApplyListIndex(kMode, 1);
    EXPECT_EQ(storage->GetStepIndex(kMode), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"param 0 -10", "param 0 10", "param 2 0", "param 1 1"}));
}

TEST(EffectApply, WithoutCoreOnlyTheStorageHears) {
    RecordingWrapper wrapper;
    CountingEffect effect(&wrapper);
    effect.AttachParameterStorage(new ZParameterStorageBase, kTable, kBanks, 2, kParameterCount);
    effect.ApplyPlainValue(kGain, -20.0f);
    // -20 is the bottom of the gain range, (-20 + 20) / 40 = 0. The storage is updated in full
    // although there is no core to tell.
    EXPECT_EQ(effect.GetParameterStorage()->GetNormalizedValue(kGain), 0.0f);
    effect.Terminate();
}

TEST(EffectApply, ACoreWithoutStorageIsReported) {
    RecordingWrapper wrapper;
    ZEffect effect(&wrapper);
    std::vector<std::string> log;
    AssertCapture capture;
    effect.AttachPluginCore(new RecordingCore(&effect, &log));
    capture.reports.clear();
    log.clear();
    effect.ApplyNormalizedValue(0, 0.5f);  // no plain value to hand on
    effect.ApplyPlainValue(0, 3.0f);       // the plain value needs no storage
    // Two calls give two reports, yet only the second reaches the core. Turning 0.5 into a plain
    // value takes the range kept in the storage, while 3 is plain already.
    ASSERT_EQ(capture.reports.size(), 2u);
    EXPECT_EQ(capture.reports[0].expression, "mParameterStorage != 0L");
    EXPECT_EQ(log, (std::vector<std::string>{"param 0 3"}));
    effect.Terminate();
}

TEST(EffectCoreQueries, WithoutCoreAreReported) {
    RecordingWrapper wrapper;
    ZEffect effect(&wrapper);
    AssertCapture capture;
    int32_t width = -1;
    EXPECT_EQ(effect.GetSideChainWidth(2, &width), 999);
    EXPECT_FALSE(effect.CanProcess64());
    // The count covers the two calls above it. It is taken before the three that follow, so for
    // those only the zero answers are checked.
    ASSERT_EQ(capture.reports.size(), 2u);
    EXPECT_EQ(capture.reports[1].expression, "mPluginCore != 0L");
    EXPECT_EQ(effect.GetLatencySamples(), 0u);
    EXPECT_EQ(effect.GetTailSamples(), 0u);
    EXPECT_EQ(effect.SetActive(true), 0);
}

TEST(EffectDefaults, FixedAnswersOfTheBase) {
    RecordingWrapper wrapper;
    ZEffect effect(&wrapper);
    EXPECT_EQ(effect.ReservedA(), 999);
    EXPECT_EQ(effect.ReservedB(), 999);
    EXPECT_EQ(effect.WriteXmlRepresentation(nullptr), 999);
    EXPECT_FALSE(effect.HasXmlRepresentation());
    EXPECT_EQ(effect.GetStateSize(), 0);
    EXPECT_FALSE(effect.ReceiveFromEditor(1, nullptr));
    EXPECT_EQ(effect.GetEffectWrapper(), &wrapper);
    EXPECT_FALSE(effect.IsBulkUpdate());
    effect.SetBulkUpdate(true);
    EXPECT_TRUE(effect.IsBulkUpdate());
}

TEST(OldEffect, KeepsTheOlderMidiViewAndMeterAccess) {
    RecordingWrapper wrapper;
    ZOldEffect effect(&wrapper);
    {
        // The inner block ends the capture once the two missing-buffer reports are read, so the
        // rest of the test runs with the usual assertion handling.
        AssertCapture capture;
        effect.PutVuValue(0, 1.0f);
        effect.SetVuValue(0, 1.0f);
        ASSERT_EQ(capture.reports.size(), 2u);
        EXPECT_EQ(capture.reports[0].expression, "mVuBuffer != 0L");
        EXPECT_EQ(capture.reports[0].file, "wmq/common/old/zoldeffect");
    }
    effect.CreateMidiEvent();
    ASSERT_NE(effect.GetOldMidiEvent(), nullptr);
    // Both getters must lead to one object. The cast brings the older type to its ZMidiEvent base
    // before the addresses are compared.
    EXPECT_EQ(static_cast<ZMidiEvent*>(effect.GetOldMidiEvent()), effect.GetMidiEvent());
    // A plain ZMidiEvent is not of the older type, so the older view has to become null; kept as
    // it was, it would point at the event just deleted.
    effect.SetMidiEvent(new ZMidiEvent);
    EXPECT_EQ(effect.GetOldMidiEvent(), nullptr);

    effect.CreateVuBuffer(2);
    effect.SetVuValue(1, 0.25f);
    EXPECT_EQ(effect.GetVuBuffer()->GetValue(1), 0.25f);
    effect.PutVuValue(0, 0.5f);  // queued at 0, current at the block end
    EXPECT_EQ(effect.GetVuBuffer()->GetValue(0), 0.0f);
    effect.GetVuBuffer()->EndBlock(1);
    EXPECT_EQ(effect.GetVuBuffer()->GetValue(0), 0.5f);

    wrapper.messages.clear();
    effect.SendProductMessage(3, &effect);
    // Product messages are sent with their number raised by 10000, so 3 arrives as 10003 and stays
    // clear of the effect's own low codes.
    ASSERT_EQ(wrapper.Codes(), (std::vector<int32_t>{10003}));
    wrapper.context.flags = kWMQ_Playing;
    EXPECT_EQ(effect.GetProcessContextCopy()->flags, kWMQ_Playing);
    effect.Terminate();
}

TEST(LiveObjects, EffectsAreFoundByAddressOnlyWhileAlive) {
    RecordingWrapper wrapper;
    // Other effects may be alive in the same process, so the count is compared with its value
    // before and not with a fixed number.
    const int32_t before = ZLiveObjects::Count(kZLiveEffect);
    auto effect = std::make_unique<ZOldEffect>(&wrapper);
    // The key is the address as a ZEffect. The cast comes before the conversion to an integer
    // because a base part need not start where the whole object does. The number is kept so that
    // it can still be looked up after the effect is gone.
    const uint64_t address = uint64_t(uintptr_t(static_cast<ZEffect*>(effect.get())));
    EXPECT_EQ(ZLiveObjects::FindAs<ZEffect>(kZLiveEffect, address), effect.get());
    EXPECT_EQ(ZLiveObjects::Find(kZLiveEditor, address), nullptr);  // another kind
    EXPECT_EQ(ZLiveObjects::Count(kZLiveEffect), before + 1);
    effect.reset();
    EXPECT_EQ(ZLiveObjects::Find(kZLiveEffect, address), nullptr);
    EXPECT_EQ(ZLiveObjects::Find(kZLiveEffect, 0), nullptr);
    if (sizeof(void*) == 4) {  // an address that does not fit a pointer is nobody's
        EXPECT_EQ(ZLiveObjects::Find(kZLiveEffect, address | (uint64_t(1) << 32)), nullptr);
    }
    // A plain int will do, as the registry goes by kind and address. The entry adds it when
    // constructed and removes it when its block ends, so the variable must outlive the entry.
    int other = 0;
    {
        ZLiveObjects::Entry entry(kZLiveEditor, &other);
        EXPECT_TRUE(ZLiveObjects::Contains(kZLiveEditor, &other));
    }
    EXPECT_FALSE(ZLiveObjects::Contains(kZLiveEditor, &other));
}

}  // namespace
