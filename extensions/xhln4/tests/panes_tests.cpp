// Channel panes on the host double's mixer: which channel shows which pane, what assigning
// and removing a pane writes to the device, rebuilds, and the pane controller's own answers.
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "factory.h"
#include "hvl.h"
#include "pane_controller.h"
#include "test_support.h"
#include "wshost/host.h"
#include "xhplat/process.h"
#include "xhplat/thread.h"

using namespace Kestrafin;
using namespace Kestrafin::Xhln4;
using xh::wshost::ChannelOptions;
using xh::wshost::Host;

namespace {

constexpr char16_t kIn1[] = u"XH-LN4 Input 1";
constexpr char16_t kIn2[] = u"XH-LN4 Input 2";
constexpr char16_t kIn3[] = u"XH-LN4 Input 3";
constexpr char16_t kIn4[] = u"XH-LN4 Input 4";

// The main object attached to the fake device memory, the device answering.
class Panes : public ::testing::Test {
protected:
    void SetUp() override {
        hub = xhln4_test::BulkHub();
        ASSERT_NE(hub, nullptr);
        const auto record = xh::fakes::MakeDeviceRecord(true);
        ASSERT_EQ(hub->SetDevices(&record, 1), S_OK);
        hub->Flush();
        host = std::make_unique<Host>();
        hvl = static_cast<XH_HVL*>(static_cast<IPluginBase*>(createHvlInstance(nullptr)));
        ASSERT_EQ(hvl->initialize(host->context()), 0);
        static std::atomic<int> run{0};
        const std::string names = "xhln4-panes-" + std::to_string(xhplat::CurrentProcessId()) + "-" + std::to_string(++run);
        hvl->setHandoverNames(names + "-request", names + "-owner");
        hvl->setHandoverTimes(100, 30);
        ASSERT_EQ(hvl->deviceMemory()->QueryInterface(xh::fakes::kIID_IFakeDeviceMemory,
                                                      reinterpret_cast<void**>(&memory)),
                  S_OK);
    }
    void TearDown() override {
        if (memory) memory->Release();
        if (hvl) {
            hvl->terminate();
            hvl->release();
        }
        host.reset();
        if (hub) {
            hub->Reset();
            hub->Release();
        }
    }
    void Attach() {
        host->TriggerUpdate("port registry", 100);
        host->Idle();
        ASSERT_EQ(memory->InjectStatus(xh::client::kStatusVersions, nullptr, 0), S_OK);
        host->Idle();
    }
    static ChannelOptions Channel(std::u16string name, std::vector<std::u16string> inputs) {
        ChannelOptions o;
        o.name = std::move(name);
        o.inputs = std::move(inputs);
        return o;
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
    ASSERT_EQ(memory->InjectChange(0, 3, 1), S_OK);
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
    EXPECT_EQ(Value(1, 0), 1);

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
    for (uint16_t element : {2, 3, 11}) ASSERT_EQ(memory->InjectChange(element, 1, 1), S_OK);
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
