/*
 * Checks the plug-in core's block processing, its silence short-cut, channel negotiation and
 * parameter changes, together with the change list and the process block it works on. A block goes
 * through Process, which may apply the attached list and then either renders or copies the input;
 * UpdateSilenceState afterwards inspects the output and decides whether the next flagged block may
 * be copied. That state lives in the core between blocks, so most of the silence tests first run
 * one silent block to set it. The change list is a flat sequence that can also be grouped into
 * rows by sample position.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "../../misc/tests/assert_capture.h"
#include "dsp/parameterchangelist.h"
#include "dsp/wmqprocessblock.h"
#include "effect_fixture.h"

using namespace wmqtest;

namespace {

// Remembers which processing step ran and writes a chosen level to every output sample.
class LevelCore : public ZPluginCore {
public:
    using ZPluginCore::ZPluginCore;
    // The default of 0 makes the rendered output silent, so a test has to raise it to end the
    // short-cut.
    float level = 0.0f;
    int processed = 0;
    int silenced = 0;
    void ProcessBuffers(float**, float** outputs, int32_t n) override {
        ++processed;
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t i = 0; i < n; ++i) outputs[c][i] = level;
    }
    // Counts the call and then hands over to the base class, so tests can check the copied samples
    // as well as the route taken.
    void CopySilence(float** inputs, float** outputs, int32_t n) override {
        ++silenced;
        ZPluginCore::CopySilence(inputs, outputs, n);
    }
    // Fixed at two whatever the block holds, so a third output stays as it was before the call.
    int32_t channels = 2;
};

// A stereo block of 4 samples whose input is flagged silent.
struct Block {
    // The samples all differ, so a swapped channel or a shifted copy would show. They are not zero
    // although the block is flagged silent, which makes a copy distinguishable from silent
    // rendering.
    std::array<std::array<float, 4>, 2> in{{{1, 2, 3, 4}, {5, 6, 7, 8}}};
    std::array<std::array<float, 4>, 2> out{};
    // These point into the arrays of this same object. A copied Block would keep pointing at the
    // original's samples, so blocks are built in place.
    float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[2] = {out[0].data(), out[1].data()};
    WMQ_ProcessData data;
    Block(int32_t numInputs = 2, int32_t numOutputs = 2)
        : data(WMQ_MakeProcessData(inputs, numInputs, outputs, numOutputs, 4)) {
        // One bit per channel: 3 marks channels 0 and 1 as silent.
        data.silenceFlags = 3;
    }
};

// The order of the members matters: the effect takes the wrapper's address and the core takes the
// effect's, and destruction runs the other way round.
class Core : public ::testing::Test {
protected:
    RecordingWrapper wrapper;
    CountingEffect effect{&wrapper};
    LevelCore core{&effect};
};

TEST_F(Core, SilentInputIsShortCutOnlyAfterASilentOutput) {
    Block first;
    EXPECT_EQ(core.Process(first.data), 0);
    // Must come after Process, because it judges the samples that were just written. Only a
    // flagged input together with a silent output sets the state.
    core.UpdateSilenceState(first.data);
    EXPECT_EQ(core.processed, 1);  // the first silent block is processed
    EXPECT_TRUE(core.GetSilenceState());
    EXPECT_EQ(first.data.silenceFlags, 3u);

    Block second;
    core.Process(second.data);
    EXPECT_EQ(core.silenced, 1);
    EXPECT_EQ(second.out, second.in);  // both channels copied

    Block loud;
    loud.data.silenceFlags = 0;  // the host stops marking the input silent
    // This block's output is still all zeros, so the cleared flags alone are what ends the silence
    // state.
    core.UpdateSilenceState(loud.data);
    EXPECT_FALSE(core.GetSilenceState());
}

struct ThresholdCase {
    float level;
    bool staysSilent;
};

class SilenceThreshold : public Core, public ::testing::WithParamInterface<ThresholdCase> {};

// The threshold is 9.3132257462e-10; 9.3e-10f lies below it, 1e-9f above.
TEST_P(SilenceThreshold, OutputAtTheThresholdEndsTheShortCut) {
    core.level = GetParam().level;
    Block block;
    core.Process(block.data);
    core.UpdateSilenceState(block.data);
    EXPECT_EQ(core.GetSilenceState(), GetParam().staysSilent);
    EXPECT_EQ(block.data.silenceFlags, GetParam().staysSilent ? 3u : 0u);
    // A second flagged block shows the effect of the state: it is copied when the first output was
    // silent, leaving the count at 1, and rendered otherwise, making it 2.
    Block next;
    core.Process(next.data);
    EXPECT_EQ(core.processed, GetParam().staysSilent ? 1 : 2);
}

// The negative level shows that the magnitude is compared, not the signed value.
INSTANTIATE_TEST_SUITE_P(Core, SilenceThreshold,
                         ::testing::Values(ThresholdCase{0.0f, true}, ThresholdCase{9.3e-10f, true},
                                           ThresholdCase{1e-9f, false}, ThresholdCase{-1e-9f, false}));

// 64-bit output can sit exactly on the threshold: "at least" ends the short-cut there.
TEST_F(Core, SixtyFourBitOutputExactlyAtTheThresholdCounts) {
    for (const double level : {9.3132257462e-10, 9.3132257461e-10}) {
        // A new core for each level, so that the state left by the first round cannot influence
        // the second.
        ZPluginCore fresh(&effect);
        // The only sample that matters is negative and sits at the end of the first channel, so
        // the check has to take its magnitude and read the whole buffer.
        double left[2] = {0.0, -level}, right[2] = {};
        double* outputs[2] = {left, right};
        WMQ_ProcessData data{};
        data.symbolicSampleSize = kWMQ_Sample64;
        data.outputs64 = outputs;
        data.numOutputs = 2;
        data.numSamples = 2;
        data.silenceFlags = 1;
        fresh.UpdateSilenceState(data);
        // Exact comparison works here because both sides come from the same literal.
        const bool atThreshold = level == 9.3132257462e-10;
        EXPECT_EQ(fresh.GetSilenceState(), !atThreshold) << level;
        EXPECT_EQ(data.silenceFlags, atThreshold ? 0u : 1u) << level;
    }
}

// The bypassed step follows the silence state alone, whatever the block's flags say.
TEST_F(Core, BypassedBlocksFollowTheSilenceStateNotTheFlags) {
    Block silent;
    core.Process(silent.data);
    core.UpdateSilenceState(silent.data);
    ASSERT_TRUE(core.GetSilenceState());
    Block unflagged;
    unflagged.data.silenceFlags = 0;
    core.ProcessBypassed(unflagged.data);
    EXPECT_EQ(core.silenced, 1);
    EXPECT_EQ(unflagged.out, unflagged.in);
}

TEST_F(Core, OneLoudSampleOnTheSecondChannelCounts) {
    Block block;
    core.Process(block.data);
    // Overwrites the rendered zero after Process and before the update. It is the very last
    // sample, so a scan that stopped early or looked only at the first channel would miss it.
    block.out[1][3] = 1e-9f;
    core.UpdateSilenceState(block.data);
    EXPECT_FALSE(core.GetSilenceState());
}

TEST_F(Core, NoOutputChannelsKeepTheSilenceState) {
    // Without outputs there is nothing that could be loud, so the flagged input alone is enough to
    // set the state, even though no block has been processed.
    Block block(2, 0);
    core.UpdateSilenceState(block.data);
    EXPECT_TRUE(core.GetSilenceState());
}

TEST_F(Core, BypassCopiesEveryChannelBothSidesHave) {
    for (int32_t outputs : {2, 1}) {
        Block block(2, outputs);
        block.data.silenceFlags = 0;
        EXPECT_EQ(core.ProcessBypassed(block.data), 0);
        EXPECT_EQ(block.out[0], block.in[0]);
        // With a single output the second buffer is still there but not part of the block, so it
        // has to keep its zeros.
        EXPECT_EQ(block.out[1], (outputs == 2 ? block.in[1] : std::array<float, 4>{})) << outputs;
    }
}

// A block of more channels than the core takes: the copies stop at the core's two, so the
// third output is what the effect made of it before the core ran.
TEST_F(Core, CopiesStopAtTheCoresChannels) {
    float in[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    float out[3][4] = {};
    float* inputs[3] = {in[0], in[1], in[2]};
    float* outputs[3] = {out[0], out[1], out[2]};
    // The unflagged round must come first: the second round sets the silence state, and the core
    // is shared by both.
    for (const bool silent : {false, true}) {
        WMQ_ProcessData data = WMQ_MakeProcessData(inputs, 3, outputs, 3, 4);
        data.silenceFlags = silent ? 7 : 0;
        if (silent) {
            core.level = 0.0f;
            // Rendering zeros here wipes the first round's copy from the first two outputs, so the
            // 5, 6, 7, 8 expected below must come from the new copy.
            core.Process(data);
            core.UpdateSilenceState(data);
            ASSERT_TRUE(core.GetSilenceState());
        }
        EXPECT_EQ(core.ProcessBypassed(data), 0);
        EXPECT_EQ(std::vector<float>(out[1], out[1] + 4), (std::vector<float>{5, 6, 7, 8})) << silent;
        EXPECT_EQ(std::vector<float>(out[2], out[2] + 4), (std::vector<float>{0, 0, 0, 0})) << silent;
    }
}

// Both copies (bypass, and silence once the state allows it) write a NaN or infinite input
// sample as silence.
TEST_F(Core, CopiesWriteNonFiniteInputAsSilence) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    Block silent;
    core.Process(silent.data);
    core.UpdateSilenceState(silent.data);
    ASSERT_TRUE(core.GetSilenceState());
    // With the state already silent, both steps end up in CopySilence, which is why the count
    // below is 2. Process takes that route because the new block is flagged as well.
    for (auto step : {&ZPluginCore::ProcessBypassed, &ZPluginCore::Process}) {
        Block block;
        // Assigning the array replaces the samples in place, so the block's input pointers stay
        // valid.
        block.in = {{{nan, 2, inf, 4}, {5, -inf, 7, -nan}}};
        (core.*step)(block.data);
        // A NaN that got through would fail this comparison, since it equals nothing, not even
        // itself.
        EXPECT_EQ(block.out, (std::array<std::array<float, 4>, 2>{{{0, 2, 0, 4}, {5, 0, 7, 0}}}));
    }
    EXPECT_EQ(core.silenced, 2);
}

TEST_F(Core, SixtyFourBitBlocksAreRefusedUntouched) {
    ParameterChangeList list;
    list.AddPoint(0, kGain, 1.0f);
    effect.AttachParameterStorage(new ZParameterStorageBase, kTable, kBanks, 2, kParameterCount);
    const float before = effect.GetParameter(kGain);
    for (auto step : {&ZPluginCore::Process, &ZPluginCore::ProcessBypassed}) {
        Block block;
        block.data.symbolicSampleSize = kWMQ_Sample64;
        // Changes are requested on purpose: a core that applied the list before refusing the block
        // would move the gain to 1.0 and fail the check after the loop.
        block.data.applyChanges = true;
        block.data.parameterChanges = &list;
        // 999 is the answer for a refused call; the bad index lookups in the change list give the
        // same one.
        EXPECT_EQ((core.*step)(block.data), 999);
        EXPECT_EQ(block.out, (std::array<std::array<float, 4>, 2>{}));
    }
    EXPECT_EQ(effect.GetParameter(kGain), before);
    EXPECT_EQ(core.processed, 0);
    effect.Terminate();
}

TEST_F(Core, TheListIsAppliedInAddingOrderOnlyWhenAsked) {
    effect.AttachParameterStorage(new ZParameterStorageBase, kTable, kBanks, 2, kParameterCount);
    ParameterChangeList list;
    list.AddPoint(3, kGain, 0.25f);
    list.AddPoint(0, kGain, 0.75f);  // earlier offset, added later: it wins
    list.AddPoint(1, kMode, 0.0f);
    Block block;
    block.data.parameterChanges = &list;
    // The list is attached but applyChanges is still false, so this call must leave the parameters
    // alone.
    core.Process(block.data);
    EXPECT_FLOAT_EQ(effect.GetParameter(kGain), 0.5f);  // program 0's value, untouched
    block.data.applyChanges = true;
    core.Process(block.data);
    // The points are applied as added, 0.25 and then 0.75, and the offsets 3 and 0 play no part in
    // the order.
    EXPECT_FLOAT_EQ(effect.GetParameter(kGain), 0.75f);
    EXPECT_EQ(effect.GetParameterStorage()->GetStepIndex(kMode), 0);
    ParameterChangeList empty;
    // An empty list and a null one both count as success with nothing to do.
    EXPECT_EQ(core.ApplyParameterChanges(&empty), 0);
    EXPECT_EQ(core.ApplyParameterChanges(nullptr), 0);
    effect.Terminate();
}

// The requested channel counts, the expected return value, and the one count both sides must end
// up with.
struct NegotiateCase {
    int32_t in, out, answer, result;
};

class CoreNegotiate : public Core, public ::testing::WithParamInterface<NegotiateCase> {};

// The input count decides: both sides become the smaller of it and 2. The answer is 0 when the
// request already fits and 2 when a count was changed. For 3 in and 1 out, the input is cut to 2
// and the output raised to 2.
TEST_P(CoreNegotiate, LimitsToTwoEqualChannels) {
    const NegotiateCase& c = GetParam();
    int32_t in = c.in, out = c.out;
    EXPECT_EQ(core.NegotiateChannels(&in, &out), c.answer);
    EXPECT_EQ(in, c.result);
    EXPECT_EQ(out, c.result);
}

INSTANTIATE_TEST_SUITE_P(Core, CoreNegotiate,
                         ::testing::Values(NegotiateCase{2, 2, 0, 2}, NegotiateCase{1, 1, 0, 1},
                                           NegotiateCase{1, 2, 2, 1}, NegotiateCase{4, 4, 2, 2},
                                           NegotiateCase{2, 1, 2, 2}, NegotiateCase{3, 1, 2, 2}));

TEST_F(Core, BaseDefaults) {
    // Starts at -1 so that the 0 expected below proves the call wrote it.
    int32_t width = -1;
    EXPECT_EQ(core.GetSideChainWidth(2, &width), 0);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(core.GetTailSamples(), 0xFFFFFFFFu);
    EXPECT_EQ(core.GetLatencySamples(), 0u);
    EXPECT_EQ(core.NegotiateChannels(nullptr, &width), 0);
    core.SetCoreFlag(true);
    EXPECT_TRUE(core.GetCoreFlag());
}

TEST(CoreConstruction, BadEffectsAreReported) {
    {
        // The inner scope ends this capture before the second one begins, so the two report counts
        // stay separate.
        AssertCapture capture;
        ZPluginCore core(nullptr);
        ASSERT_EQ(capture.reports.size(), 1u);
        EXPECT_EQ(capture.reports[0].expression, "inEffect != 0L");
        EXPECT_EQ(capture.reports[0].file, "wmq/common/dsp/zplugincore");
    }
    RecordingWrapper wrapper;
    ZEffect plain(&wrapper);
    AssertCapture capture;
    // The older core needs more than a plain ZEffect. The base class accepts this one, so the
    // single report comes from the derived class's own check.
    ZOldPluginCore core(&plain);
    ASSERT_EQ(capture.reports.size(), 1u);
    EXPECT_EQ(capture.reports[0].expression, "mAudioEffect != 0L");
    EXPECT_EQ(capture.reports[0].file, "wmq/common/old/zoldplugincore");
}

TEST(OldCore, SettingsReachTheDoHooks) {
    RecordingWrapper wrapper;
    ZOldEffect effect(&wrapper);
    std::vector<std::string> log;
    RecordingCore core(&effect, &log);
    core.SetParameter(1, 0.5f);
    core.SetProgram(2);
    core.SetSampleRate(48000.0);
    core.SetMaxBlockSize(64);
    // One entry per setter, in calling order, shows that no hook is skipped or run twice.
    EXPECT_EQ(log, (std::vector<std::string>{"param 1 0.5", "program 2", "rate 48000", "block 64"}));
}

// ---- parameter-change list

TEST(ChangeList, EntriesInAddingOrderAndBadIndexes) {
    ParameterChangeList list;
    list.AddPoint(7, 3, 0.5f);
    int32_t count = 0;
    list.GetCount(&count);
    EXPECT_EQ(count, 1);
    // Values that no stored entry has, so a successful read and an untouched output can be told
    // apart.
    int32_t offset = -5, id = -5;
    float value = -5.0f;
    EXPECT_EQ(list.GetEntry(0, &offset, &id, &value), 0);
    EXPECT_EQ(offset, 7);
    EXPECT_EQ(id, 3);
    EXPECT_EQ(value, 0.5f);
    offset = -5;
    EXPECT_EQ(list.GetEntry(1, &offset, &id, &value), 999);  // index == count
    EXPECT_EQ(list.GetEntry(-1, &offset, &id, &value), 999);
    EXPECT_EQ(offset, -5);  // untouched
    list.Clear();
    list.GetCount(&count);
    EXPECT_EQ(count, 0);
    // Clearing removes the entries, but the capacity is still at least 64.
    EXPECT_GE(list.GetCapacity(), 64);
}

TEST(ChangeList, GroupingMakesOneRowPerSamplePosition) {
    ParameterChangeList list;
    list.AddPoint(2, 10, 0.1f);
    list.AddPoint(0, 11, 0.2f);
    list.AddPoint(2, 12, 0.3f);
    list.AddPoint(-1, 13, 0.4f);  // outside the block: no row
    list.AddPoint(4, 14, 0.5f);
    int32_t rows = -1;
    EXPECT_EQ(list.GetRowCount(0, &rows), 999);  // not grouped yet
    // Builds rows for positions 0 to 3. The points at -1 and 4 fall outside and appear in none of
    // them.
    list.GroupBySampleOffset(4);
    const int32_t expected[4] = {1, 0, 2, 0};
    for (int32_t j = 0; j < 4; ++j) {
        ASSERT_EQ(list.GetRowCount(j, &rows), 0);
        EXPECT_EQ(rows, expected[j]) << j;
    }
    EXPECT_EQ(list.GetRowCount(4, &rows), 999);
    EXPECT_EQ(list.GetRowCount(-1, &rows), 999);
    int32_t id = 0;
    float value = 0;
    EXPECT_EQ(list.GetPoint(0, 0, &id, &value), 0);
    EXPECT_EQ(id, 11);
    std::vector<int32_t> atTwo;
    for (int32_t c = 0; c < 2; ++c) {
        // Takes the position first and then the index within that position's row.
        ASSERT_EQ(list.GetPoint(2, c, &id, &value), 0);
        atTwo.push_back(id);
    }
    std::sort(atTwo.begin(), atTwo.end());  // equal offsets in no set order
    EXPECT_EQ(atTwo, (std::vector<int32_t>{10, 12}));
    EXPECT_EQ(list.GetPoint(2, 2, &id, &value), 999);
    EXPECT_EQ(list.GetPoint(1, 0, &id, &value), 999);

    // Grouping again replaces the rows instead of appending to them.
    list.GroupBySampleOffset(2);
    // Grouped for two samples, only rows 0 and 1 exist, so position 2 is refused although two
    // points carry that offset.
    EXPECT_EQ(list.GetRowCount(2, &rows), 999);
    list.Clear();
    // Clear drops the rows too, so the list counts as not grouped again.
    EXPECT_EQ(list.GetRowCount(0, &rows), 999);
}

TEST(ChangeList, RowsStayValidWhenPointsAreAddedLater) {
    ParameterChangeList list(2);
    list.AddPoint(1, 21, 0.25f);
    list.AddPoint(0, 20, 0.75f);
    list.GroupBySampleOffset(2);
    for (int32_t i = 0; i < 1000; ++i) list.AddPoint(1, 99, 0.0f);  // the storage moves
    int32_t rows = 0, id = 0;
    float value = 0;
    list.GetRowCount(1, &rows);
    // The thousand points added later share offset 1 but are in no row, because rows change only
    // when the list is grouped again.
    EXPECT_EQ(rows, 1);
    ASSERT_EQ(list.GetPoint(1, 0, &id, &value), 0);
    EXPECT_EQ(id, 21);
    EXPECT_EQ(value, 0.25f);
}

// A block built for either sample size: its own arrays and counts, every other field zero.
TEST(ProcessBlock, EachSampleSizeFillsItsOwnArraysAndNothingElse) {
    float f = 0;
    double d = 0;
    float* floatIn[1] = {&f};
    float* floatOut[2] = {&f, &f};
    double* doubleIn[1] = {&d};
    double* doubleOut[2] = {&d, &d};
    const WMQ_ProcessData narrow = WMQ_MakeProcessData(floatIn, 1, floatOut, 2, 64);
    EXPECT_EQ(narrow.symbolicSampleSize, kWMQ_Sample32);
    // Compares addresses: the block refers to the caller's channel array and does not copy it, so
    // that array has to outlive the block.
    EXPECT_EQ(narrow.inputs, floatIn);
    EXPECT_EQ(narrow.outputs, floatOut);
    const WMQ_ProcessData wide = WMQ_MakeProcessData(doubleIn, 1, doubleOut, 2, 64);
    EXPECT_EQ(wide.symbolicSampleSize, kWMQ_Sample64);
    EXPECT_EQ(wide.inputs64, doubleIn);
    EXPECT_EQ(wide.outputs64, doubleOut);
    // What is left does not depend on the sample size, so both blocks must agree on it.
    for (const WMQ_ProcessData* data : {&narrow, &wide}) {
        EXPECT_EQ(data->numInputs, 1);
        EXPECT_EQ(data->numOutputs, 2);
        EXPECT_EQ(data->numSamples, 64);
        EXPECT_EQ(data->processMode, kWMQ_Realtime);
        EXPECT_EQ(data->sideChainInputs, nullptr);
        EXPECT_EQ(data->numSideChainInputs, 0);
        EXPECT_EQ(data->silenceFlags, 0u);
        EXPECT_FALSE(data->sideChainActive);
        EXPECT_EQ(data->parameterChanges, nullptr);
        EXPECT_FALSE(data->applyChanges);
    }
}

}  // namespace
