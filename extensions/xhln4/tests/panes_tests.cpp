// Channel panes on the host double's mixer: which channel shows which pane, what assigning
// and removing a pane writes to the device, rebuilds, and the pane controller's own answers.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "factory.h"
#include "hvl.h"
#include "pane_controller.h"
#include "test_support.h"
#include "wshost/host.h"
#include "xhclient/elements.h"

using namespace Kestrafin;
using namespace Kestrafin::Xhln4;
using xh::wshost::ChannelOptions;
using xh::wshost::Host;
using xhln4_test::Channel;
using enum xh::client::Element;

namespace {

constexpr char16_t kIn1[] = u"XH-LN4 Input 1";
constexpr char16_t kIn2[] = u"XH-LN4 Input 2";
constexpr char16_t kIn3[] = u"XH-LN4 Input 3";
constexpr char16_t kIn4[] = u"XH-LN4 Input 4";

// The main object attached to the fake device memory, the device answering.
class Panes : public ::testing::Test {
protected:
    void SetUp() override {
        hub = xhln4_test::HubWithOneDevice();
        ASSERT_NE(hub, nullptr);
        host = std::make_unique<Host>();
        hvl = xhln4_test::StartHvl(*host, xhln4_test::UniqueHandoverNames("xhln4-panes"));
        ASSERT_NE(hvl, nullptr);
        memory = xhln4_test::FakeMemoryOf(hvl);
        ASSERT_NE(memory, nullptr);
    }
    void TearDown() override {
        xhln4_test::StopHvl(hvl, memory);
        host.reset();
        xhln4_test::ReleaseHub(hub);
    }
    void Attach() {
        host->TriggerUpdate("port registry", 100);
        host->Idle();
        ASSERT_EQ(memory->InjectStatus(xh::client::kStatusVersions, nullptr, 0), S_OK);
        host->Idle();
    }
    // The pane that channel i shows, -1 for none, -2 for a controller that is not ours.
    int PaneOf(size_t i) {
        FUnknown* c = host->PaneController(i);
        if (!c) return -1;
        ZCustomPaneController* ours = ZCustomPaneController::fromObject(c);
        c->release();
        return ours ? ours->pane() : -2;
    }
    FUnknown* Controller(size_t i) {
        FUnknown* c = host->PaneController(i);
        if (c) c->release();  // the holder keeps it
        return c;
    }
    // Writes and effect calls of the live device memory since the last clear.
    std::vector<std::string> DeviceWork() {
        std::vector<std::string> out;
        for (const std::string& line : xh::fakes::ReadLog(memory))
            if (line.rfind("SetValue", 0) == 0 || line.rfind("RemoveEffect", 0) == 0) out.push_back(line);
        return out;
    }
    int32_t Value(uint16_t element, uint16_t channel) {
        int32_t v = -1;
        hvl->deviceMemory()->GetValue(element, channel, &v, 0);
        return v;
    }

    xh::fakes::IFakeUsbBulkHub* hub = nullptr;
    std::unique_ptr<Host> host;
    XH_HVL* hvl = nullptr;
    xh::fakes::IFakeDeviceMemory* memory = nullptr;
};

}  // namespace

TEST_F(Panes, ChannelsGetThePaneOfTheirInputsOnceAndPairingFollows) {
    // Input 4 starts paired on the device; a one-channel pane unpairs it.
    ASSERT_EQ(memory->InjectChange(ChPairOnf, 3, 1), S_OK);
    host->AddChannel(Channel(u"Stereo 1/2", {kIn1, kIn2}));
    host->AddChannel(Channel(u"Mono 1", {kIn1}));  // input 1 already shown by the pair
    host->AddChannel(Channel(u"Mono 4", {kIn4}));
    ChannelOptions plain = Channel(u"FX return", {kIn3});
    plain.qualifying = false;
    host->AddChannel(plain);
    ChannelOptions reversed = Channel(u"Stereo 4/3", {kIn4, kIn3});
    host->AddChannel(reversed);
    ChannelOptions idle = Channel(u"Stereo 3/4 off", {kIn3, kIn4});
    idle.inputsActive = false;
    host->AddChannel(idle);
    memory->ClearLog();
    Attach();

    EXPECT_EQ(PaneOf(0), 4);
    EXPECT_EQ(PaneOf(1), -1);
    EXPECT_EQ(PaneOf(2), 3);
    EXPECT_EQ(PaneOf(3), -1);
    EXPECT_EQ(PaneOf(4), -1);  // ports out of order match no pane
    EXPECT_EQ(PaneOf(5), -1);  // inactive ports match no pane
    // Pair pane: ChPairOnf and ChFaderLinkOnf of channel 0 to 1, pane 3: channel 3 to 0,
    // each only where it differs (the fader link starts on).
    EXPECT_EQ(DeviceWork(), (std::vector<std::string>{"SetValue 0 0 1 1 1", "SetValue 0 3 0 1 1", "SetValue 1 3 0 1 1"}));
    EXPECT_EQ(Value(ChFaderLinkOnf, 0), 1);

    // Features per pane.
    auto feature = [&](size_t channel, const char* name) {
        xh::host::IPlugController2* c2 = nullptr;
        Controller(channel)->queryInterface(xh::host::IPlugController2::iid, reinterpret_cast<void**>(&c2));
        const tresult r = c2->queryFeature(name);
        c2->release();
        return r;
    };
    EXPECT_EQ(feature(0, "showPhantomPower"), 0);  // pane 4
    EXPECT_EQ(feature(2, "showPhantomPower"), 1);  // pane 3
    EXPECT_EQ(feature(2, "hasHardwareCustomPane"), 0);
    EXPECT_EQ(feature(2, "showSetupPhones"), 1);
    EXPECT_EQ(feature(0, "showInserts"), 0);  // 48000 Hz
    EXPECT_EQ(feature(0, "ShowInserts"), 1);
}

TEST_F(Panes, AChannelThatGoesTakesItsPaneAndItsChannelSettingsWithIt) {
    host->AddChannel(Channel(u"Mono 2", {kIn2}));
    host->AddChannel(Channel(u"Mono 3", {kIn3}));
    Attach();
    ASSERT_EQ(PaneOf(0), 1);
    ASSERT_EQ(PaneOf(1), 2);
    // Phase, filter and reverb send on input 2 (channel 1).
    for (uint16_t element : {ChPhaseOnf, ChHpfOnf, ChSendFxBusLevel})
        ASSERT_EQ(memory->InjectChange(element, 1, 1), S_OK);
    memory->ClearLog();

    ASSERT_TRUE(host->RemoveChannel(0));  // the host drops the pane with its channel
    host->Idle();
    EXPECT_EQ(DeviceWork(), (std::vector<std::string>{"SetValue 2 1 0 1 1", "SetValue 3 1 0 1 1", "SetValue 11 1 0 1 1",
                                                      "RemoveEffect 0 1 0", "RemoveEffect 1 1 0"}));
    EXPECT_EQ(PaneOf(0), 2);  // the other channel keeps its pane untouched

    // The same input comes back: a new pane, one-channel pairing already as it should be.
    memory->ClearLog();
    host->AddChannel(Channel(u"Mono 2 again", {kIn2}));
    host->Idle();
    EXPECT_EQ(PaneOf(1), 1);
    EXPECT_TRUE(DeviceWork().empty());
}

TEST_F(Panes, ARateChangeRebuildsThePanesAndTheDeviceGoingRemovesThem) {
    host->AddChannel(Channel(u"Stereo 3/4", {kIn3, kIn4}));
    Attach();
    ASSERT_EQ(PaneOf(0), 5);
    FUnknown* before = Controller(0);
    before->addRef();  // its address stays taken
    memory->ClearLog();

    memory->InjectStatus(xh::client::kStatusSampleRate, nullptr, 192000);
    host->Idle(2);
    EXPECT_EQ(PaneOf(0), 5);
    EXPECT_NE(Controller(0), before);  // a new controller for the same pane
    EXPECT_TRUE(DeviceWork().empty());
    before->release();

    // The interface goes: the panes are removed without touching device values.
    ASSERT_EQ(hub->SetDevices(nullptr, 0), S_OK);
    hub->Flush();
    host->TriggerUpdate("port registry", 100);
    host->Idle();
    EXPECT_EQ(PaneOf(0), -1);
    EXPECT_TRUE(DeviceWork().empty());
}

TEST_F(Panes, ThePaneControllerAnswersByNameAndBuildsItsTwoViews) {
    struct Manager : ZCustomPaneManager {
        bool XH_COMCALL getCustomPaneStyle(FUnknown** view, FUnknown*, int32 flag) override {
            flags.push_back(flag);
            if (view) *view = nullptr;
            return flag == 1;
        }
        bool XH_COMCALL hasCustomPaneFeature(const char8*, int32 pane) override { return pane == 4; }
        bool XH_COMCALL createCustomPaneParameters(PValueContainer* c, int32 pane) override {
            container = c;
            created = pane;
            return false;
        }
        bool XH_COMCALL customPaneParameterChanged(FUnknown*, int32 id, int32 pane) override {
            return id == 10000 && pane == 4;
        }
        void XH_COMCALL paneContainerGone(PValueContainer* c, int32 pane) override {
            gone = c == container ? pane : -1;
        }
        std::vector<int32> flags;
        PValueContainer* container = nullptr;
        int32 created = -1, gone = -1;
    } manager;
    auto* c = new ZCustomPaneController(nullptr, &manager, 4);
    EXPECT_EQ(manager.created, 4);
    EXPECT_EQ(manager.container, c->parameters());

    FUnknown* view = nullptr;
    EXPECT_EQ(c->createView("HardwareCustomPane", 0, &view), 1);  // the manager said no
    EXPECT_EQ(c->createView("HardwareCustomPaneInChanSettingWindow", 0, &view), 0);
    EXPECT_EQ(c->createView("hardwareCustomPane", 0, &view), 1);
    EXPECT_EQ(manager.flags, (std::vector<int32>{0, 1}));

    FUnknown* out = reinterpret_cast<FUnknown*>(0x1234);
    EXPECT_EQ(c->getParameter("phaseInvert", &out), 1);
    EXPECT_EQ(out, nullptr);  // cleared, unlike the set-up controller
    EXPECT_EQ(c->parameterChanged(nullptr, 10000), 0);
    EXPECT_EQ(c->parameterChanged(nullptr, 10001), 1);
    EXPECT_EQ(c->queryFeature("showReverb"), 0);

    ZCustomPaneController::forgetManager(&manager);
    c->release();
    EXPECT_EQ(manager.gone, -1);  // a forgotten manager is not called
    auto* d = new ZCustomPaneController(nullptr, &manager, 2);
    d->release();
    EXPECT_EQ(manager.gone, 2);
}

namespace {

// Pane parameter `name` of the controller channel i shows.
FUnknown* PaneParameter(FUnknown* controller, const char* name) {
    FUnknown* p = nullptr;
    auto* c = ZCustomPaneController::fromObject(controller);
    return c && c->getParameter(name, &p) == 0 ? p : nullptr;
}

int32 PaneValue(FUnknown* controller, const char* name) {
    return parameterValue(PaneParameter(controller, name), -99);
}

// The user changes a pane control (the host tells the controller).
void UserSets(FUnknown* controller, const char* name, int32 value) {
    xh::host::IHostParameter* p = asParameter(PaneParameter(controller, name));
    ASSERT_NE(p, nullptr) << name;
    p->setValue(value, true);
    p->release();
}

std::vector<std::string> EffectWork(xh::fakes::IFakeDeviceMemory* memory) {
    std::vector<std::string> out;
    for (const std::string& line : xh::fakes::ReadLog(memory))
        if (line.rfind("InsertEffect", 0) == 0 || line.rfind("RemoveEffect", 0) == 0 || line.rfind("SetValue 88", 0) == 0)
            out.push_back(line);
    return out;
}

}  // namespace

TEST_F(Panes, EveryPaneControlFindsItsParameterAndNothingReadsChannel0xFFFF) {
    memory->LogReads(true);
    host->AddChannel(Channel(u"Mono 1", {kIn1}));
    host->AddChannel(Channel(u"Stereo 3/4", {kIn3, kIn4}));
    Attach();
    ASSERT_EQ(memory->InjectChange(ChSendFxBusLevel, 0, 40), S_OK);  // reverb send of input 1
    int asked = 0;
    for (const std::string& line : host->Log())
        if (line.rfind("skin: view TeskarInputHardware", 0) == 0) {
            ++asked;
            EXPECT_EQ(line.find("(none)"), std::string::npos) << line;
        }
    EXPECT_GE(asked, 32);  // both panes' views
    // The ids in creation order; 10006 is never made.
    PValueContainer* c = hvl->paneContainer(0);
    ASSERT_NE(c, nullptr);
    for (int32 id = 10000; id <= 10016; ++id) EXPECT_EQ(c->findParameter(id) != nullptr, id != 10006) << id;
    EXPECT_EQ(PaneValue(Controller(0), "reverbSend"), 40);
    EXPECT_EQ(PaneValue(Controller(0), "insertMode"), 0);  // nothing inserted
    // One-channel panes choose among the strip and four amps, pair panes the strip only.
    auto texts = [&](size_t channel) {
        xh::host::IParameterTextList* list = nullptr;
        PaneParameter(Controller(channel), "effectType")->queryInterface(xh::host::IParameterTextList::iid,
                                                                          reinterpret_cast<void**>(&list));
        const int32 n = list ? list->countTexts() : -1;
        if (list) list->release();
        return n;
    };
    EXPECT_EQ(texts(0), 5);
    EXPECT_EQ(texts(1), 1);

    // Strip controls of an empty channel read and write nothing at the no-instance address.
    UserSets(Controller(0), "driveAmount", 120);
    UserSets(Controller(0), "gcleanOutputLevel", 10);
    for (const std::string& line : xh::fakes::ReadLog(memory))
        EXPECT_EQ(line.find(" 65535"), std::string::npos) << line;
}

TEST_F(Panes, InsertModeAndEffectTypeInsertTheStripAndTheAmps) {
    host->AddChannel(Channel(u"Mono 1", {kIn1}));
    Attach();
    FUnknown* pane = Controller(0);

    // Pre on an empty channel: the channel strip before the processing, whatever model the
    // pane showed.
    UserSets(pane, "effectType", 3);
    EXPECT_EQ(PaneValue(pane, "effectType"), 3);
    memory->ClearLog();
    UserSets(pane, "insertMode", 2);
    EXPECT_EQ(EffectWork(memory), (std::vector<std::string>{"RemoveEffect 1 0 0", "InsertEffect 0 0 0 1"}));
    EXPECT_EQ(PaneValue(pane, "insertMode"), 2);
    EXPECT_EQ(PaneValue(pane, "effectType"), 0);  // "ChStrp"
    ASSERT_GT(Value(ChFxInsPrePatch, 0), 0);

    // Post, then CLEAN: the strip goes, the amp comes post with GtrFxType 0.
    UserSets(pane, "insertMode", 1);
    ASSERT_GT(Value(ChFxInsPostPatch, 0), 0);
    memory->ClearLog();
    UserSets(pane, "effectType", 1);
    EXPECT_EQ(EffectWork(memory), (std::vector<std::string>{"RemoveEffect 0 0 1", "InsertEffect 1 0 1 1"}));
    EXPECT_EQ(Value(ChGtrFxInsPostPatch, 0), 1);
    EXPECT_EQ(Value(GtrFxType, 0), 0);
    EXPECT_EQ(PaneValue(pane, "effectType"), 1);
    EXPECT_EQ(PaneValue(pane, "insertMode"), 1);
    // Only the inserted model's output level reaches the amp (instance 1).
    memory->ClearLog();
    UserSets(pane, "gcrunchOutputLevel", 5);
    UserSets(pane, "gcleanOutputLevel", 5);
    EXPECT_EQ(DeviceWork(), (std::vector<std::string>{"SetValue 97 0 5 1 1"}));

    // Another model for the amp in place: GtrFxType follows the choice.
    UserSets(pane, "effectType", 3);
    EXPECT_EQ(Value(GtrFxType, 0), 2);
    EXPECT_EQ(Value(ChGtrFxInsPostPatch, 0), 1);
    EXPECT_EQ(PaneValue(pane, "effectType"), 3);

    // The device switches the model: the amp's pane follows, with no hosted amp slot at all.
    ASSERT_EQ(memory->InjectChange(GtrFxType, 0, 3), S_OK);
    EXPECT_EQ(PaneValue(pane, "effectType"), 4);

    // Off: the amp is removed.
    memory->ClearLog();
    UserSets(pane, "insertMode", 0);
    EXPECT_EQ(EffectWork(memory), (std::vector<std::string>{"RemoveEffect 1 0 1"}));
    EXPECT_EQ(PaneValue(pane, "insertMode"), 0);
}

TEST_F(Panes, ARefusedInsertChangesNothingAndShowsTheRealPosition) {
    host->AddChannel(Channel(u"Mono 1", {kIn1}));
    host->AddChannel(Channel(u"Mono 2", {kIn2}));
    Attach();
    FUnknown* first = Controller(0);
    FUnknown* second = Controller(1);
    // The amp post on input 2 and strips on inputs 3 and 4 leave too few units for a strip
    // on input 1 (answer 256).
    UserSets(second, "insertMode", 1);
    UserSets(second, "effectType", 1);
    ASSERT_EQ(Value(ChGtrFxInsPostPatch, 1), 1);
    for (uint32_t channel : {2u, 3u}) ASSERT_EQ(hvl->deviceMemory()->InsertEffect(0, channel, 1), S_OK);
    ASSERT_EQ(hvl->deviceMemory()->CheckEffectResources(0, 0), 256);
    memory->ClearLog();
    UserSets(first, "insertMode", 2);
    EXPECT_TRUE(EffectWork(memory).empty());
    EXPECT_EQ(PaneValue(first, "insertMode"), 0);

    // The device reports a strip (instance 2) after input 1's processing: a refused move
    // before it shows that position, not 0.
    memory->AnswerRead(ChFxInsPostPatch, 0, 2);
    memory->ClearLog();
    UserSets(first, "insertMode", 2);
    EXPECT_TRUE(EffectWork(memory).empty());
    EXPECT_EQ(PaneValue(first, "insertMode"), 1);
}

TEST_F(Panes, PaneParametersReadTheirElementsInTableOrderAtTheInstanceOfTheChannel) {
    host->AddChannel(Channel(u"Mono 4", {kIn4}));
    Attach();
    // Strips after inputs 4 and 1: the newer one takes instance 1, input 4's moves on.
    UserSets(Controller(0), "insertMode", 1);
    ASSERT_EQ(hvl->deviceMemory()->InsertEffect(0, 0, 1), S_OK);
    const int32_t instance = Value(ChFxInsPostPatch, 3);
    ASSERT_GT(instance, 1);
    const std::string at = " " + std::to_string(instance - 1);
    memory->LogReads(true);
    memory->ClearLog();
    ASSERT_TRUE(hvl->createCustomPaneParameters(hvl->paneContainer(3), 3));  // all there: reused
    std::vector<std::string> reads;
    for (const std::string& line : xh::fakes::ReadLog(memory)) {
        if (line.rfind("GetValue", 0) != 0) continue;
        const int element = std::stoi(line.substr(9));
        if (element != 5 && element != 6 && element != 88 && element != 161 && element != 162) reads.push_back(line);
    }
    // Phase, filter, send at input 4; phantom power of inputs 3/4 at channel 1; drive,
    // morph and the CLEAN, CRUNCH, LEAD, DRIVE outputs at the instance.
    EXPECT_EQ(reads, (std::vector<std::string>{"GetValue 2 3", "GetValue 3 3", "GetValue 11 3", "GetValue 25 1",
                                               "GetValue 29" + at, "GetValue 39" + at, "GetValue 97" + at,
                                               "GetValue 115" + at, "GetValue 133" + at, "GetValue 151" + at}));
}

TEST_F(Panes, DeviceChangesOfAnEffectInstanceReachThePaneOfItsChannel) {
    host->AddChannel(Channel(u"Mono 3", {kIn3}));
    Attach();
    FUnknown* pane = Controller(0);
    UserSets(pane, "insertMode", 1);  // a strip post on input 3
    const int32_t instance = Value(ChFxInsPostPatch, 2);
    ASSERT_GT(instance, 0);
    ASSERT_EQ(memory->InjectChange(FxCompDrive, uint16_t(instance - 1), 150), S_OK);
    EXPECT_EQ(PaneValue(pane, "driveAmount"), 150);
    ASSERT_EQ(memory->InjectChange(FxCompDrive, uint16_t(instance % 4), 10), S_OK);  // another instance: not this pane
    EXPECT_EQ(PaneValue(pane, "driveAmount"), 150);
    // And the pane's edits go to that instance.
    memory->ClearLog();
    UserSets(pane, "morphFactor", 60);
    EXPECT_EQ(DeviceWork(), (std::vector<std::string>{"SetValue 39 " + std::to_string(instance - 1) + " 60 1 1"}));
}

TEST_F(Panes, AnAmpModelWithoutRoomForTheAmpFallsBackToTheStrip) {
    host->AddChannel(Channel(u"Mono 1", {kIn1}));
    Attach();
    // The one amp is after input 2; input 1 is empty and a strip would still fit there.
    ASSERT_EQ(hvl->deviceMemory()->InsertEffect(1, 1, 1), S_OK);
    ASSERT_EQ(hvl->deviceMemory()->CheckEffectResources(1, 0), 256);
    ASSERT_EQ(hvl->deviceMemory()->CheckEffectResources(0, 0), 0);
    memory->ClearLog();
    UserSets(Controller(0), "effectType", 1);
    EXPECT_EQ(PaneValue(Controller(0), "effectType"), 0);
    EXPECT_TRUE(EffectWork(memory).empty());
}

TEST_F(Panes, WithNoPluginsTheReverbTypeStillFollowsTheDevice) {
    hvl->flags().toggleSetupWindow = 1;
    Attach();
    host->Idle();
    ASSERT_NE(hvl->setupContainer(), nullptr);
    ASSERT_EQ(hvl->hostedSlot(0), nullptr);  // no interface-model plug-ins here
    ASSERT_EQ(memory->InjectChange(FxRevType, 0, 2), S_OK);
    EXPECT_EQ(parameterValue(hvl->setupContainer()->findParameter(3104), -1), 2);
    // The set-up panel's controls, the reverb matrix among them, each find their parameter.
    int asked = 0;
    for (const std::string& line : host->Log())
        if (line.rfind("skin: view AudioHardwareSetupPanel asks", 0) == 0) {
            ++asked;
            EXPECT_EQ(line.find("(none)"), std::string::npos) << line;
        }
    EXPECT_EQ(asked, 12);
}
