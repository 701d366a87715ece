// The linked controller of the mono channel strip: its parameters, the device writes of an
// edit, the coupled bypasses, device changes as automatic edits and the resynchronisation.
#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "link_test_support.h"
#include "zfervparameterstorage.h"

using namespace hwlink_test;
using namespace Kestrafin;

namespace {

// Strip indices of the elements the tests touch.
constexpr int32 kDrive = 0;            // FxCompDrive 29, 0..200
constexpr int32 kCompBypass = 19;      // FxCompBypass 28
constexpr int32 kEqBypass = 18;        // FxEqBypass 40
constexpr int32 kMorph = 20;           // FxMorphValue 39, 0..120
constexpr int32 kCombinedBypass = 21;  // no element (164)
constexpr uint16_t kChannel = 1;

class LinkedController : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pair.processorStarted, Kestrafin::kResultOk);
        ASSERT_TRUE(memory);
        pair.Attach(memory.p, kChannel);
        ClearLog(memory.p);
        pair.handler->calls.clear();
    }
    Link::ZNXQpn3ControllerWrapper& controller() { return *pair.controller; }

    LinkHost host;
    LinkedPair pair{host};
    MemoryRef memory = NewMemory();
};

TEST_F(LinkedController, StripParametersFollowTheAddressTableThenTheMeters) {
    const std::vector<Qpn::ParamID> expected = {19, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,         20,
                                                18, 10, 11, 12, 13, 14, 15, 16, 17, 21, 0x10000000, 0x10000001,
                                                0x10000002};
    ASSERT_EQ(controller().getParameterCount(), int32(expected.size()));
    for (int32 i = 0; i < int32(expected.size()); ++i) {
        Qpn::ParameterInfo info{};
        ASSERT_EQ(controller().getParameterInfo(i, &info), kResultOk);
        EXPECT_EQ(info.id, expected[size_t(i)]) << i;
        const bool meter = info.id >= 0x10000000;
        EXPECT_EQ((info.flags & Qpn::ParameterInfo::kIsReadOnly) != 0, meter) << i;
        if (!meter) continue;
        EXPECT_EQ(std::u16string(info.units), u"dB");
        EXPECT_EQ(info.stepCount, 0);
        EXPECT_EQ(info.unitId, -1);
        EXPECT_EQ(info.flags, Qpn::ParameterInfo::kIsReadOnly);
    }
    Qpn::ParameterInfo first{};
    controller().getParameterInfo(22, &first);
    EXPECT_EQ(std::u16string(first.title), u"Compressor GR");
    EXPECT_EQ(controller().getParamNormalized(0x10000000), 0.0);
    // A meter takes no text.
    Qpn::ParamValue parsed = 0.5;
    EXPECT_EQ(controller().getParamValueByString(0x10000000, const_cast<Qpn::TChar*>(u"-3"), &parsed), kResultFalse);
}

TEST_F(LinkedController, AnEditIsWrittenToTheDeviceAsItsInteger) {
    ASSERT_EQ(controller().setParamNormalized(kDrive, 0.75), kResultOk);  // 0.75 of 0..200
    EXPECT_EQ(Writes(memory.p), (std::vector<std::string>{"SetValue 29 1 150 0 1"}));
    EXPECT_EQ(Read(memory.p, FxCompDrive, kChannel), 150);
    // The device's echo of its own value makes no edit.
    EXPECT_TRUE(pair.handler->calls.empty());
}

TEST_F(LinkedController, CombinedBypassSetsBothBypasses) {
    ASSERT_EQ(controller().setParamNormalized(kCombinedBypass, 1.0), kResultOk);
    EXPECT_EQ(Writes(memory.p), (std::vector<std::string>{"SetValue 28 1 1 0 1", "SetValue 40 1 1 0 1"}));
    // Both bypasses go to the host as automatic edits.
    EXPECT_EQ(pair.Calls("performEdit"), (std::vector<std::string>{"performEdit 18 1", "performEdit 19 1"}));
    const std::vector<std::string> begun = pair.Calls("beginEdit");
    EXPECT_EQ(std::set<std::string>(begun.begin(), begun.end()),
              (std::set<std::string>{"beginEdit 18", "beginEdit 19", "beginEdit 21"}));
    EXPECT_EQ(controller().getParamNormalized(kCompBypass), 1.0);
    EXPECT_EQ(controller().getParamNormalized(kEqBypass), 1.0);
    // Off again: both follow.
    ClearLog(memory.p);
    ASSERT_EQ(controller().setParamNormalized(kCombinedBypass, 0.0), kResultOk);
    EXPECT_EQ(Writes(memory.p), (std::vector<std::string>{"SetValue 28 1 0 0 1", "SetValue 40 1 0 0 1"}));
}

TEST_F(LinkedController, OneBypassAloneLeavesTheCombinedBypassOff) {
    ASSERT_EQ(controller().setParamNormalized(kCompBypass, 1.0), kResultOk);
    EXPECT_EQ(Writes(memory.p), (std::vector<std::string>{"SetValue 28 1 1 0 1"}));
    EXPECT_EQ(controller().getParamNormalized(kCombinedBypass), 0.0);
    EXPECT_TRUE(pair.Calls("performEdit").empty());
    // The second one turns it on, as an automatic edit; 164 reaches no device element.
    ASSERT_EQ(controller().setParamNormalized(kEqBypass, 1.0), kResultOk);
    EXPECT_EQ(controller().getParamNormalized(kCombinedBypass), 1.0);
    EXPECT_EQ(pair.Calls("performEdit"), (std::vector<std::string>{"performEdit 21 1"}));
    EXPECT_EQ(Writes(memory.p), (std::vector<std::string>{"SetValue 28 1 1 0 1", "SetValue 40 1 1 0 1"}));
}

TEST_F(LinkedController, EditGesturesOpenTheCoupledParameters) {
    const struct {
        int32 index;
        std::vector<std::string> begun;
    } cases[] = {
        {kDrive, {"beginEdit 0"}},
        {kCompBypass, {"beginEdit 19", "beginEdit 21"}},
        {kCombinedBypass, {"beginEdit 21", "beginEdit 19", "beginEdit 18"}},
        {kMorph, {"beginEdit 20", "beginEdit 1", "beginEdit 2", "beginEdit 3", "beginEdit 4", "beginEdit 5",
                  "beginEdit 6", "beginEdit 7", "beginEdit 8", "beginEdit 9", "beginEdit 10", "beginEdit 11",
                  "beginEdit 12", "beginEdit 13", "beginEdit 14", "beginEdit 15", "beginEdit 16", "beginEdit 17"}},
    };
    for (const auto& c : cases) {
        pair.handler->calls.clear();
        controller().BeginGuiEdit(c.index);
        EXPECT_EQ(pair.Calls("beginEdit"), c.begun) << "gui " << c.index;
        controller().EndAllGuiEdits();
        pair.handler->calls.clear();
        controller().BeginAutoEdit(c.index);
        EXPECT_EQ(pair.Calls("beginEdit"), c.begun) << "auto " << c.index;
        controller().EndAllAutoEdits();
    }
}

TEST_F(LinkedController, ADeviceMorphChangeOpensEighteenGestures) {
    InjectChange(memory.p, FxMorphValue, kChannel, 60);
    std::set<std::string> expected = {"beginEdit 20"};
    for (int i = 1; i <= 17; ++i) expected.insert("beginEdit " + std::to_string(i));
    const std::vector<std::string> begun = pair.Calls("beginEdit");
    EXPECT_EQ(begun.size(), 18u);
    EXPECT_EQ(std::set<std::string>(begun.begin(), begun.end()), expected);
    EXPECT_EQ(controller().getParamNormalized(kMorph), 0.5);
    // The device already holds its own values: nothing is written back.
    EXPECT_TRUE(Writes(memory.p).empty());
}

TEST_F(LinkedController, ADeviceChangeBecomesAnAutomaticEditUnlessTheValueIsEqual) {
    InjectChange(memory.p, FxCompDrive, kChannel, Read(memory.p, FxCompDrive, kChannel));
    EXPECT_TRUE(pair.handler->calls.empty());
    InjectChange(memory.p, FxCompDrive, kChannel, 50);
    EXPECT_EQ(pair.handler->calls, (std::vector<std::string>{"beginEdit 0", "performEdit 0 0.25"}));
    EXPECT_EQ(controller().getParamNormalized(kDrive), 0.25);
    // Another channel's change is not this strip's; the morph name (65) maps no parameter.
    pair.handler->calls.clear();
    InjectChange(memory.p, FxCompDrive, 2, 10);
    EXPECT_EQ(controller().onMemoryChanged(65, kChannel, 3, nullptr), 0);
    EXPECT_TRUE(pair.handler->calls.empty());
}

// Changes the service hears on its own thread reach the host from the controller's timer, on
// the UI thread, in the order the device made them and with the device's latest value.
TEST_F(LinkedController, ADeviceChangeOnTheServicesThreadReachesTheHostOnTheNextTick) {
    const Qpn::ParamValue before = controller().getParamNormalized(kDrive);
    ASSERT_NE(before, 0.75);
    std::thread service([&] {
        InjectChange(memory.p, FxCompDrive, kChannel, 50);   // Drive, 0..200
        InjectChange(memory.p, FxEqBypass, kChannel, 1);    // Equalizer Bypass
        InjectChange(memory.p, FxCompDrive, kChannel, 150);  // Drive again, before the tick
    });
    service.join();
    EXPECT_TRUE(pair.handler->calls.empty());
    EXPECT_EQ(controller().getParamNormalized(kDrive), before);
    controller().OnTimerFired();
    EXPECT_EQ(pair.Calls("performEdit"), (std::vector<std::string>{"performEdit 0 0.75", "performEdit 18 1"}));
    EXPECT_EQ(pair.Calls("beginEdit").front(), "beginEdit 0");
    EXPECT_EQ(controller().getParamNormalized(kDrive), 0.75);
    EXPECT_EQ(controller().getParamNormalized(kEqBypass), 1.0);
    // A change queued for the channel the strip has left is read from where it works now.
    pair.handler->calls.clear();
    std::thread(InjectChange, memory.p, uint16_t(29), kChannel, 10).join();
    pair.Attach(memory.p, 2);
    pair.handler->calls.clear();
    const Qpn::ParamValue drive = controller().getParamNormalized(kDrive);
    const int32_t device = Read(memory.p, FxCompDrive, 2);
    controller().OnTimerFired();
    EXPECT_TRUE(pair.Calls("performEdit").empty());
    EXPECT_EQ(controller().getParamNormalized(kDrive), drive);
    EXPECT_EQ(Read(memory.p, FxCompDrive, 2), device);
}

// A device change is applied as the device delivers it: the queued one is read once on the
// tick, the one heard on the UI thread not at all, and neither goes back to the device. The
// host still hears both.
TEST_F(LinkedController, ADeviceChangeIsReadOnceAndNotWrittenBack) {
    std::thread(InjectChange, memory.p, uint16_t(29), kChannel, 50).join();  // Drive, 0..200
    LogReads(memory.p, true);
    ClearLog(memory.p);
    controller().OnTimerFired();
    EXPECT_EQ(Log(memory.p), (std::vector<std::string>{"GetValue 29 1"}));
    EXPECT_EQ(pair.Calls("performEdit"), (std::vector<std::string>{"performEdit 0 0.25"}));

    ClearLog(memory.p);
    pair.handler->calls.clear();
    InjectChange(memory.p, FxCompDrive, kChannel, 100);
    std::vector<std::string> log = Log(memory.p);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("GetValue", 0) == 0; }),
              0);
    EXPECT_TRUE(Writes(memory.p).empty());
    EXPECT_EQ(pair.Calls("performEdit"), (std::vector<std::string>{"performEdit 0 0.5"}));
    // Only the delivered value stays home: the host's own edit of the same parameter after
    // it still goes out, 0.75 of 0..200.
    ASSERT_EQ(controller().setParamNormalized(kDrive, 0.75), kResultOk);
    EXPECT_EQ(Writes(memory.p), (std::vector<std::string>{"SetValue 29 1 150 0 1"}));
    // A bypass from the device still moves the combined one, and only that goes out.
    ClearLog(memory.p);
    InjectChange(memory.p, FxEqBypass, kChannel, 1);
    InjectChange(memory.p, FxCompBypass, kChannel, 1);
    LogReads(memory.p, false);
    EXPECT_TRUE(Writes(memory.p).empty());
    EXPECT_EQ(controller().getParamNormalized(kCombinedBypass), 1.0);
}

// A change on the UI thread goes in at once, but after those still waiting for the tick: the
// host hears them in the order the device made them.
TEST_F(LinkedController, AUiThreadChangeComesAfterTheChangesWaitingForTheTick) {
    std::thread(InjectChange, memory.p, uint16_t(29), kChannel, 50).join();  // Drive
    EXPECT_TRUE(pair.handler->calls.empty());
    InjectChange(memory.p, FxEqBypass, kChannel, 1);  // Equalizer Bypass, on this thread
    EXPECT_EQ(pair.Calls("performEdit"), (std::vector<std::string>{"performEdit 0 0.25", "performEdit 18 1"}));
    pair.handler->calls.clear();
    controller().OnTimerFired();
    EXPECT_TRUE(pair.Calls("performEdit").empty());
}

TEST_F(LinkedController, ComponentStateWritesOnlyWhatTheDeviceLacksMorphFirst) {
    ASSERT_EQ(controller().setComponentState(nullptr), kResultOk);
    EXPECT_TRUE(Writes(memory.p).empty());
    // Values that only the controller's side holds go back, the morph value first.
    controller().setLocalAndPerform(kDrive, 1.0);
    controller().setLocalAndPerform(kMorph, 1.0);
    EXPECT_TRUE(Writes(memory.p).empty());
    ASSERT_EQ(controller().setComponentState(nullptr), kResultOk);
    EXPECT_EQ(Writes(memory.p), (std::vector<std::string>{"SetValue 39 1 120 0 1", "SetValue 29 1 200 0 1"}));
}

}  // namespace
