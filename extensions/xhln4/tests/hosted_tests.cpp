// The hosted plug-in slots and their editor windows, with the interface-model plug-ins'
// stand-in loaded into the host double: loading and releasing, attaching by reverb type and
// insert patch, the processing set-up, edits on the idle pass, the editor template and the
// windows' parameters.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "custom_pane_plugin.h"
#include "editor_window.h"
#include "extbase/modulefactory.h"
#include "factory.h"
#include "hvl.h"
#include "interfaces/ihostrunloop.h"
#include "pane_controller.h"
#include "setup_controller.h"
#include "test_support.h"
#include "wshost/host.h"
#include "wshost/track.h"
#include "xh/effect_class_ids.h"
#include "xhplat/process.h"
#include "xhplat/thread.h"
#include "xhclient/elements.h"

using namespace Kestrafin;
using namespace Kestrafin::Xhln4;
using xh::wshost::Host;
using xh::wshost::HostOptions;
using xhln4_test::Channel;
using enum xh::client::Element;

namespace {

std::mutex gLogLock;
std::vector<std::string> gPluginLog;

void Record(const char* line) {
    std::lock_guard guard(gLogLock);
    gPluginLog.emplace_back(line);
}

std::vector<std::string> PluginLog() {
    std::lock_guard guard(gLogLock);
    return gPluginLog;
}

void ClearPluginLog() {
    std::lock_guard guard(gLogLock);
    gPluginLog.clear();
}

size_t Count(const std::vector<std::string>& lines, const std::string& line) {
    return size_t(std::count(lines.begin(), lines.end(), line));
}

using xhln4_test::Beside;

// The interface-model plug-ins the hosted slots load: the stand-in (one module with every
// kind, which logs what it is asked), or the nine real modules with the extension's service.
struct PluginModules {
    const char* name;
    std::vector<std::u16string> files;
    bool standIn;
};

void PrintTo(const PluginModules& modules, std::ostream* out) {
    *out << modules.name;
}

const PluginModules kPluginModules[] = {
    {"StandIn", {XHLN4_LINKED_DOUBLE_FILE}, true},
    {"Linked", xhln4_test::LinkedPluginFiles(), false},
};

// The plug-in kind of a slot's processor, -1 without one.
int32 KindOf(CustomPaneQpnPlugin* slot) {
    if (!slot || !slot->component()) return -1;
    void* link = nullptr;
    if (slot->component()->queryInterface(Link::ITeskarPlugin::iid, &link) != 0 || !link) return -1;
    auto* plugin = static_cast<Link::ITeskarPlugin*>(link);
    const int32 kind = plugin->getPluginKind();
    plugin->release();
    return kind;
}

class Hosted : public ::testing::TestWithParam<PluginModules> {
protected:
    void SetUp() override { Start(HostOptions{}); }
    bool StandIn() const { return GetParam().standIn; }
    void Start(const HostOptions& options) {
        hub = xhln4_test::HubWithOneDevice();
        ASSERT_NE(hub, nullptr);
        if (StandIn()) {
            module = xhplat::ModuleLoad(Beside(GetParam().files[0]));
            ASSERT_NE(module, nullptr);
            auto setLog =
                reinterpret_cast<void (*)(void (*)(const char*))>(xhplat::ModuleSymbol(module, "LinkedDoubleSetLog"));
            ASSERT_NE(setLog, nullptr);
            setLog(&Record);
        }
        ClearPluginLog();
        host = std::make_unique<Host>(options);
        if (StandIn()) {
            std::string error;
            ASSERT_TRUE(host->LoadModule(Beside(GetParam().files[0]), &error)) << error;
        } else {
            ASSERT_TRUE(xhln4_test::LoadLinkedPlugins(*host));
        }
        hvl = xhln4_test::StartHvl(*host, xhln4_test::UniqueHandoverNames("xhln4-hosted"));
        ASSERT_NE(hvl, nullptr);
        memory = xhln4_test::FakeMemoryOf(hvl);
        ASSERT_NE(memory, nullptr);
    }
    void TearDown() override {
        xhln4_test::StopHvl(hvl, memory);
        host.reset();
        if (module) {
            auto setLog = reinterpret_cast<void (*)(void (*)(const char*))>(xhplat::ModuleSymbol(module, "LinkedDoubleSetLog"));
            if (setLog) setLog(nullptr);
            xhplat::ModuleFree(module);
        }
        module = nullptr;
        xhln4_test::ReleaseHub(hub);
    }
    // Takes the device; the slots load over the next idle calls, one plug-in per call.
    void TakeDevice() {
        host->TriggerUpdate("port registry", 100);
        host->Idle();
        for (int calls = 1; hvl->hostedSlotsLoading(); ++calls) {
            ASSERT_LE(calls, XH_HVL::kHostedSlots);
            host->Idle();
        }
    }
    void Attach() {
        ASSERT_NO_FATAL_FAILURE(TakeDevice());
        ASSERT_EQ(memory->InjectStatus(xh::client::kStatusVersions, nullptr, 0), S_OK);
        host->Idle(2);  // the first rate check rebuilds the panes once
    }
    // A slot's hosted controller's normalised value of a parameter.
    double Shown(int slot, int32 index) { return hvl->hostedSlot(slot)->controller()->getParamNormalized(index); }
    std::vector<std::string> HostLog(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& l : host->Log())
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }

    xh::fakes::IFakeUsbBulkHub* hub = nullptr;
    xhplat::ModuleHandle module = nullptr;
    std::unique_ptr<Host> host;
    XH_HVL* hvl = nullptr;
    xh::fakes::IFakeDeviceMemory* memory = nullptr;
};

}  // namespace

TEST_P(Hosted, TakingTheDeviceLoadsThirteenDetachedSlotsAndAttachesTheReverbInUse) {
    ASSERT_EQ(memory->InjectChange(FxRevType, 0, 1), S_OK);  // Room
    ASSERT_NO_FATAL_FAILURE(TakeDevice());
    // 3 reverbs, 4 + 2 strips, 4 amps.
    const int32 kinds[XH_HVL::kHostedSlots] = {2, 3, 4, 0, 0, 0, 0, 1, 1, 5, 6, 7, 8};
    for (int i = 0; i < XH_HVL::kHostedSlots; ++i) EXPECT_EQ(KindOf(hvl->hostedSlot(i)), kinds[i]) << i;
    EXPECT_EQ(hvl->hostedSlot(1)->assignment, 255);
    EXPECT_EQ(hvl->hostedSlot(0)->assignment, -1);
    EXPECT_EQ(hvl->hostedSlot(2)->assignment, -1);
    if (!StandIn()) {
        // Only the Room follows the device's reverb (Reverb Time: element 51, plain / 69).
        ASSERT_EQ(memory->InjectChange(FxRevTime, 0, 20), S_OK);
        EXPECT_NEAR(Shown(1, 0), 20.0 / 69.0, 1e-6);
        EXPECT_NE(Shown(0, 0), Shown(1, 0));
        EXPECT_NE(Shown(2, 0), Shown(1, 0));
    }
    const auto log = PluginLog();
    struct Loaded {
        int kind;
        size_t count;
    } loaded[] = {{2, 1}, {3, 1}, {4, 1}, {0, 4}, {1, 2}, {5, 1}, {6, 1}, {7, 1}, {8, 1}};
    for (const Loaded& k : StandIn() ? loaded : std::span<const Loaded>()) {
        const std::string kind = "kind " + std::to_string(k.kind) + ": ";
        EXPECT_EQ(Count(log, kind + "initialize"), k.count) << k.kind;
        EXPECT_EQ(Count(log, kind + "active"), k.count) << k.kind;
        EXPECT_EQ(Count(log, kind + "setup 2 0 64 48000"), k.count) << k.kind;
        EXPECT_EQ(Count(log, kind + "detach"), k.count) << k.kind;
        EXPECT_EQ(Count(log, kind + "connect"), k.count) << k.kind;
        EXPECT_EQ(Count(log, "controller: component state " + std::to_string(k.kind)), k.count) << k.kind;
    }
    if (StandIn()) {
        EXPECT_EQ(Count(log, "controller: handler set"), 13u);
        EXPECT_EQ(Count(log, "kind 3: attach 0"), 1u);
        EXPECT_EQ(Count(log, "kind 3: hardware on"), 1u);
    }
    EXPECT_STREQ(hvl->hostedSlot(7)->name, "Kaleo Strip [s]");
    EXPECT_STREQ(hvl->hostedSlot(7)->vendor, "Kestrafin Media Technologies");
    // Legacy controller ids: the processor ids of the slots' effect class-id rows.
    using namespace xh::ids::effects;
    const EffectRow rows[XH_HVL::kHostedSlots] = {
        kHallRow,        kRoomRow,        kPlateRow,                       // 0-2
        kStripMonoRow,   kStripMonoRow,   kStripMonoRow, kStripMonoRow,    // 3-6
        kStripStereoRow, kStripStereoRow,                                  // 7, 8
        kCleanRow,       kCrunchRow,      kLeadRow,      kDriveRow};       // 9-12
    for (int i = 0; i < XH_HVL::kHostedSlots; ++i) {
        char digits[33] = {};
        hvl->hostedSlot(i)->controllerClassId().toString(digits);
        EXPECT_STREQ(digits, kEffectClasses[rows[i]].processorIdText) << i;
    }

    // The device answers at 96000 Hz: the rate check sets every slot up for it.
    ClearPluginLog();
    memory->InjectStatus(xh::client::kStatusSampleRate, nullptr, 96000);
    ASSERT_EQ(memory->InjectStatus(xh::client::kStatusVersions, nullptr, 0), S_OK);
    host->Idle(2);
    auto after = PluginLog();
    if (StandIn()) {
        EXPECT_EQ(std::count_if(after.begin(), after.end(), [](const std::string& l) {
                      return l.find(": setup 2 0 64 96000") != std::string::npos;
                  }),
                  13);
    }

    // A reverb type change on the device moves the attachment: Plate on, Hall and Room off.
    ClearPluginLog();
    ASSERT_EQ(memory->InjectChange(FxRevType, 0, 2), S_OK);
    after = PluginLog();
    if (StandIn()) {
        EXPECT_EQ(Count(after, "kind 4: attach 0"), 1u);
        EXPECT_EQ(Count(after, "kind 2: detach"), 1u);
        EXPECT_EQ(Count(after, "kind 3: detach"), 1u);
    }
    EXPECT_EQ(hvl->hostedSlot(2)->assignment, 255);
    EXPECT_EQ(hvl->hostedSlot(1)->assignment, -1);

    // Leaving the device releases every slot: terminated, handed back, gone.
    ClearPluginLog();
    ASSERT_EQ(hub->SetDevices(nullptr, 0), S_OK);
    hub->Flush();
    host->TriggerUpdate("port registry", 100);
    host->Idle();
    after = PluginLog();
    if (StandIn()) {
        EXPECT_EQ(std::count_if(after.begin(), after.end(),
                                [](const std::string& l) { return l.find(": gone") != std::string::npos; }),
                  13);
        EXPECT_EQ(Count(after, "controller: terminate"), 13u);
        EXPECT_EQ(Count(after, "controller: handler cleared"), 13u);
    }
    EXPECT_EQ(hvl->hostedSlot(0), nullptr);
}

// The device answers while the slots still load: its work (the default scene, the rate check)
// waits for the last slot, so every slot is set up for the device's rate.
TEST_P(Hosted, ADeviceAnsweringWhileTheSlotsLoadSetsUpEverySlotOnceTheyHave) {
    host->TriggerUpdate("port registry", 100);
    host->Idle();
    ASSERT_TRUE(hvl->hostedSlotsLoading());
    memory->InjectStatus(xh::client::kStatusSampleRate, nullptr, 96000);
    ASSERT_EQ(memory->InjectStatus(xh::client::kStatusVersions, nullptr, 0), S_OK);
    for (int calls = 0; hvl->hostedSlotsLoading(); ++calls) {
        ASSERT_LE(calls, XH_HVL::kHostedSlots);
        host->Idle();
    }
    host->Idle(2);
    if (StandIn()) {
        const auto log = PluginLog();
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const std::string& l) { return l.find(": setup 2 0 64 96000") != std::string::npos; }),
                  13);
    }
}

TEST_P(Hosted, InsertPatchesAttachStripsToTheirPaneAndTheEditorWindowFollows) {
    host->AddChannel(Channel(u"Mono 3", {u"XH-LN4 Input 3"}));
    Attach();
    ASSERT_NE(hvl->paneContainer(2), nullptr);
    PValueContainer* pane = hvl->paneContainer(2);
    pane->addParameter(10011, "editInsert");
    pane->addRangeParameter(10008, "insertMode", 2, 1);

    // Strip instance 2 before the processing on input 3 (channel 2), unlinked: the strip works
    // on device channel 1 (its Drive, element 29, 0..200).
    ASSERT_EQ(memory->InjectChange(FxCompDrive, 1, 150), S_OK);
    ClearPluginLog();
    ASSERT_EQ(memory->InjectChange(ChFxInsPrePatch, 2, 2), S_OK);
    if (StandIn()) EXPECT_EQ(Count(PluginLog(), "kind 0: attach 1"), 1u);
    else EXPECT_NEAR(Shown(3, 0), 0.75, 1e-6);
    EXPECT_EQ(hvl->hostedSlot(3)->assignment, 2);
    EXPECT_EQ(parameterValue(pane->findParameter(10008)), 2);
    // Post as well while pre is set: an inconsistent patch, ignored.
    ClearPluginLog();
    ASSERT_EQ(memory->InjectChange(ChFxInsPostPatch, 2, 3), S_OK);
    EXPECT_TRUE(PluginLog().empty());
    EXPECT_EQ(hvl->hostedSlot(4)->assignment, -1);
    ASSERT_EQ(memory->InjectChange(ChFxInsPostPatch, 2, 0), S_OK);

    // The pane's editor: a window from the host's template, titled with the input.
    hvl->flags().toggleInsertWindow[2] = 1;
    host->Idle();
    auto windows = host->Windows();
    ASSERT_FALSE(windows.empty());
    EXPECT_EQ(windows.back().templateName, "TeskarQpnEditor55");  // Orvane 6.5
    EXPECT_EQ(windows.back().title, u"Kestrafin XH-LN4 Channel Strip 3");
    EXPECT_TRUE(windows.back().shown);
    if (StandIn()) {
        EXPECT_EQ(Count(PluginLog(), "controller: view asked"), 1u);
    }
    EXPECT_EQ(parameterValue(pane->findParameter(10011)), 1);

    // Closing it resets "editInsert" without telling the pane.
    host->CloseWindow(windows.size() - 1);
    EXPECT_EQ(parameterValue(pane->findParameter(10011)), 0);
    EXPECT_EQ(HostLog("window " + std::to_string(windows.size() - 1) + ": close notification removed").size(), 1u);

    // Clearing the patch detaches the strip.
    ClearPluginLog();
    ASSERT_EQ(memory->InjectChange(ChFxInsPrePatch, 2, 0), S_OK);
    if (StandIn()) {
        EXPECT_EQ(Count(PluginLog(), "kind 0: detach"), 1u);
    }
    // Detached: the device's channel 1 no longer reaches the strip.
    ASSERT_EQ(memory->InjectChange(FxCompDrive, 1, 50), S_OK);
    if (!StandIn()) {
        EXPECT_NE(Shown(3, 0), 0.25);
    }
    EXPECT_EQ(hvl->hostedSlot(3)->assignment, -1);
    EXPECT_EQ(parameterValue(pane->findParameter(10008)), 0);
}

// The device changes the reverb type on its own thread: the extension marks the slots at once,
// and each hosted plug-in switches its device memory on its controller's next timer tick, on
// the UI thread.
TEST_P(Hosted, AReverbTypeChangeOnTheDeviceThreadSwitchesTheHostedReverbsOnTheUiThread) {
    if (StandIn()) GTEST_SKIP() << "the stand-in logs each attach when it is called";
    Attach();
    ASSERT_EQ(hvl->hostedSlot(0)->assignment, 255);  // Hall
    std::thread([&] { EXPECT_EQ(memory->InjectChange(FxRevType, 0, 2), S_OK); }).join();  // Plate
    EXPECT_EQ(hvl->hostedSlot(2)->assignment, 255);
    EXPECT_EQ(hvl->hostedSlot(0)->assignment, -1);

    // Until the tick the Hall still hears the device's Reverb Time (element 51, plain / 69)
    // and the Plate does not.
    ASSERT_EQ(memory->InjectChange(FxRevTime, 0, 20), S_OK);
    EXPECT_NEAR(Shown(0, 0), 20.0 / 69.0, 1e-6);
    EXPECT_NE(Shown(2, 0), Shown(0, 0));
    for (int slot : {0, 2}) {
        void* timer = nullptr;
        ASSERT_EQ(hvl->hostedSlot(slot)->controller()->queryInterface(IHostTimerHandler::iid, &timer), 0);
        static_cast<IHostTimerHandler*>(timer)->onTimer();
        static_cast<IHostTimerHandler*>(timer)->release();
    }
    EXPECT_NEAR(Shown(2, 0), 20.0 / 69.0, 1e-6);
    ASSERT_EQ(memory->InjectChange(FxRevTime, 0, 30), S_OK);
    EXPECT_NEAR(Shown(2, 0), 30.0 / 69.0, 1e-6);
    EXPECT_NE(Shown(0, 0), Shown(2, 0)) << "the Hall is back on its own memory";
}

TEST_P(Hosted, TheReverbEditorSetsTheEditButtonsAndAReverbTypeChangeReopensIt) {
    host->AddChannel(Channel(u"Stereo 1/2", {u"XH-LN4 Input 1", u"XH-LN4 Input 2"}));
    Attach();
    ASSERT_EQ(host->PerformAction("Devices", "Audio Hardware Setup     ", false), 0);
    host->Idle();
    PValueContainer* setup = hvl->setupContainer();
    PValueContainer* pane = hvl->paneContainer(4);
    ASSERT_NE(setup, nullptr);
    ASSERT_NE(pane, nullptr);
    setup->addParameter(3103, "eButton");
    pane->addParameter(10003, "editReverb");

    hvl->flags().toggleReverbWindow = 1;
    host->Idle();
    auto windows = host->Windows();
    EXPECT_EQ(windows.back().title, u"Kestrafin XH-LN4 SORVO");
    EXPECT_EQ(parameterValue(setup->findParameter(3103)), 1);
    EXPECT_EQ(parameterValue(pane->findParameter(10003)), 1);
    // The Hall's editor is the attached reverb's: a knob the hosted controller sets writes its
    // element (Reverb Time 51, plain / 69), and the device's changes come back to it.
    ASSERT_EQ(hvl->hostedSlot(0)->assignment, 255);
    if (!StandIn()) {
        ASSERT_EQ(hvl->hostedSlot(0)->controller()->setParamNormalized(0, 10.0 / 69.0), kResultOk);
        int32_t time = -1;
        ASSERT_EQ(hvl->deviceMemory()->GetValue(FxRevTime, 0, &time, 0), S_OK);
        EXPECT_EQ(time, 10);
        ASSERT_EQ(memory->InjectChange(FxRevTime, 0, 30), S_OK);
        EXPECT_NEAR(Shown(0, 0), 30.0 / 69.0, 1e-6);
    }

    host->CloseWindow(windows.size() - 1);
    EXPECT_EQ(parameterValue(setup->findParameter(3103)), 0);
    EXPECT_EQ(parameterValue(pane->findParameter(10003)), 0);
    EXPECT_FALSE(hvl->flags().toggleReverbWindow);

    // Closed with the reopen flag: the next idle call opens the editor again.
    hvl->flags().toggleReverbWindow = 1;
    host->Idle();
    hvl->flags().reopenReverbWindow = 1;
    host->CloseWindow(host->Windows().size() - 1);
    EXPECT_TRUE(hvl->flags().toggleReverbWindow);
    host->Idle();
    EXPECT_TRUE(host->Windows().back().open);
    EXPECT_EQ(parameterValue(setup->findParameter(3103)), 1);

    // Choosing another reverb type on the page closes the editor and opens the new type's.
    const size_t before = host->Windows().size();
    xh::host::IHostParameter* type = asParameter(setup->findParameter(3104));
    ASSERT_NE(type, nullptr);
    type->setValue(1, true);
    type->release();
    EXPECT_FALSE(host->Windows()[before - 1].open);
    EXPECT_EQ(hvl->hostedSlot(1)->assignment, 255);
    host->Idle();
    ASSERT_EQ(host->Windows().size(), before + 1);
    EXPECT_TRUE(host->Windows().back().open);
    EXPECT_EQ(host->Windows().back().title, u"Kestrafin XH-LN4 SORVO");

    // The set-up window's close forgets its container.
    host->CloseWindow(0);
    EXPECT_EQ(hvl->setupContainer(), nullptr);
}

TEST_P(Hosted, EditsReachTheProcessorOnceAnIdlePassAndItsOutputsTheController) {
    if (!StandIn()) GTEST_SKIP() << "the stand-in's processor echoes its input points; a real one reads none";
    Attach();
    CustomPaneQpnPlugin* slot = hvl->hostedSlot(9);
    ASSERT_NE(slot, nullptr);
    void* link = nullptr;
    ASSERT_EQ(slot->controller()->queryInterface(Link::ITeskarPluginController::iid, &link), 0);
    auto* handler = static_cast<Qpn::IComponentHandler*>(static_cast<Link::ITeskarPluginController*>(link)->getComponentHandler());
    static_cast<Link::ITeskarPluginController*>(link)->release();
    ASSERT_NE(handler, nullptr);
    ClearPluginLog();
    for (double v : {0.1, 0.2, 0.3}) EXPECT_EQ(handler->performEdit(7, v), 0);
    EXPECT_EQ(handler->performEdit(8, 1.0), 0);
    host->Idle();
    auto log = PluginLog();
    // One point per parameter at offset 0 with the last value; the outputs go back.
    EXPECT_EQ(Count(log, "kind 5: process 0 samples: 7@0 = 0.30"), 1u);
    EXPECT_EQ(Count(log, "kind 5: process 0 samples: 8@0 = 1.00"), 1u);
    EXPECT_EQ(Count(log, "controller: output 10000007 = 0.30"), 1u);
    EXPECT_EQ(Count(log, "controller: output 10000008 = 1.00"), 1u);
    using Output = std::pair<Qpn::ParamID, Qpn::ParamValue>;
    EXPECT_EQ(slot->handler()->lastOutputs(), (std::vector<Output>{{0x10000007, 0.3}, {0x10000008, 1.0}}));
    // The lists are emptied: the next pass carries nothing.
    ClearPluginLog();
    host->Idle();
    log = PluginLog();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.find("process") != std::string::npos; }), 0);
}

// The device's meter frame reaches the attached amp's processor; the next idle pass hands its
// four meters to the controller, and every later pass the same values again.
TEST_P(Hosted, MeterFramesReachTheAttachedAmpsControllerOnTheIdlePass) {
    if (StandIn()) GTEST_SKIP() << "the stand-in's processors have no meters";
    host->AddChannel(Channel(u"Mono 2", {u"XH-LN4 Input 2"}));
    Attach();
    ASSERT_EQ(memory->InjectChange(GtrFxType, 0, 0), S_OK);  // CLEAN after the processing of input 2
    ASSERT_EQ(memory->InjectChange(ChGtrFxInsPostPatch, 1, 1), S_OK);
    CustomPaneQpnPlugin* clean = hvl->hostedSlot(9);
    CustomPaneQpnPlugin* crunch = hvl->hostedSlot(10);
    ASSERT_EQ(clean->assignment, 1);
    ASSERT_EQ(crunch->assignment, -1);
    host->Idle();
    EXPECT_TRUE(clean->handler()->lastOutputs().empty());  // no frame yet

    // The amps read the device's meters 32, 34, 36 and 38; a value's step is the number of
    // VU thresholds it reaches, over 34: 6429 reaches 6327 (step 17), 8191 all of them,
    // 1000 none, 2600 reaches 2578 (step 3).
    std::vector<uint32_t> frame(40, 0);
    frame[32] = 6429;
    frame[34] = 8191;
    frame[36] = 1000;
    frame[38] = 2600;
    ASSERT_EQ(memory->InjectMeters(frame.data(), uint32_t(frame.size())), S_OK);
    const std::pair<Qpn::ParamID, double> expected[] = {
        {0x10000000, 17.0 / 34.0}, {0x10000001, 1.0}, {0x10000002, 0.0}, {0x10000003, 3.0 / 34.0}};
    for (int pass = 0; pass < 2; ++pass) {
        host->Idle();
        const auto outputs = clean->handler()->lastOutputs();
        ASSERT_EQ(outputs.size(), std::size(expected)) << pass;
        for (size_t m = 0; m < outputs.size(); ++m) {
            EXPECT_EQ(outputs[m].first, expected[m].first) << pass;
            EXPECT_NEAR(outputs[m].second, expected[m].second, 1e-6) << pass << " meter " << m;
        }
    }
    // A detached amp stays on its own memory and hears no frame.
    EXPECT_TRUE(crunch->handler()->lastOutputs().empty());
}

TEST_P(Hosted, LoadingTwiceIntoOneInstanceKeepsTheFirstPlugin) {
    auto* plugin = new CustomPaneQpnPlugin2;
    const FUID hall(xh::ids::link::kClsidLinkedProcessors[0]);
    const FUID room(xh::ids::link::kClsidLinkedProcessors[1]);
    ASSERT_TRUE(plugin->load(hall, FUID(), host->context()));
    Qpn::IComponent* first = plugin->component();
    EXPECT_FALSE(plugin->load(room, FUID(), host->context()));
    EXPECT_EQ(plugin->component(), first);
    EXPECT_EQ(KindOf(plugin), 2);
    if (StandIn()) {
        EXPECT_EQ(Count(PluginLog(), "kind 3: initialize"), 0u);
    }
    // An unknown class loads nothing.
    auto* unknown = new CustomPaneQpnPlugin2;
    EXPECT_FALSE(unknown->load(FUID(0x1, 0x2, 0x3, 0x4), FUID(), host->context()));
    EXPECT_EQ(unknown->component(), nullptr);
    unknown->release();
    plugin->release();
    if (StandIn()) {
        EXPECT_EQ(Count(PluginLog(), "kind 2: gone"), 1u);
    }
}

TEST(EditorTemplate, FollowsTheHostsNameAndVersion) {
    struct Case {
        const char16_t* name;
        const char16_t* version;
        const char* expected;  // null: no template
    } cases[] = {
        {u"Pellam", u"Version 5.0.2", "TeskarQpnEditor55"},
        {u"Pellam", u"Version 4.9", "TeskarQpnEditor"},
        {u"Orvane", u"Version 5.1", "TeskarQpnEditor"},
        {u"Orvane", u"Version 5,5", "TeskarQpnEditor55"},  // a comma as the decimal point
        {u"Orvane", u"7.0.1", "TeskarQpnEditor"},          // no blank: version 0.0
        {u"Orvane", u" 7.0", nullptr},                     // starts with its last blank
    };
    for (const Case& c : cases) {
        HostOptions o;
        o.name = c.name;
        o.version = c.version;
        Host host(o);
        const char8* t = editorTemplateName(host.context());
        if (c.expected) {
            ASSERT_NE(t, nullptr) << std::string(c.version, c.version + std::char_traits<char16_t>::length(c.version));
            EXPECT_STREQ(t, c.expected);
        } else {
            EXPECT_EQ(t, nullptr);
        }
    }
}

namespace {

std::vector<std::string> SceneAndEffects(xh::fakes::IFakeDeviceMemory* memory) {
    std::vector<std::string> out;
    for (const std::string& l : xh::fakes::ReadLog(memory))
        if (l.rfind("SetCurrentScene", 0) == 0 || l.rfind("RemoveEffect", 0) == 0) out.push_back(l.substr(0, l.size() - 2));
    return out;
}

int64 IntOf(Kestrafin::IAttributes* a, const char* key) {
    Kestrafin::FVariant v;
    return a->get(key, v) == kResultOk ? v.getInt() : -1;
}

}  // namespace

TEST_P(Hosted, AProjectKeepsTheSceneAndTheOpenEditorsAndReopensThem) {
    host->AddChannel(Channel(u"Stereo 1/2", {u"XH-LN4 Input 1", u"XH-LN4 Input 2"}));
    ASSERT_EQ(memory->InjectChange(ChPairOnf, 0, 1), S_OK);  // inputs 1 and 2 linked
    Attach();
    host->OpenProject(u"Song");
    host->Idle(3);  // no stored image: the default scene, then the device answers again
    ASSERT_EQ(memory->InjectStatus(xh::client::kStatusVersions, nullptr, 0), S_OK);
    host->Idle(2);
    // Stereo strip instance 1 after the processing of the pair: pane 4, slot 7.
    ASSERT_EQ(memory->InjectChange(ChFxInsPostPatch, 0, 1), S_OK);
    ASSERT_EQ(hvl->hostedSlot(7)->assignment, 4);
    hvl->flags().toggleReverbWindow = 1;
    hvl->flags().toggleInsertWindow[4] = 1;
    host->Idle();
    ASSERT_EQ(host->Windows().size(), 2u);
    EXPECT_EQ(host->Windows()[1].title, u"Kestrafin XH-LN4 Channel Strip 1-2");

    host->StoreProject();
    Kestrafin::IAttributes* attributes = host->projectAttributes();
    ASSERT_NE(attributes, nullptr);
    Kestrafin::FVariant stored;
    ASSERT_EQ(attributes->get("XHLN4", stored), kResultOk);
    auto* image = static_cast<Kestrafin::IAttributes*>(stored.getObject());
    ASSERT_NE(image, nullptr);
    image->addRef();
    EXPECT_GT(image->getBinaryDataSize("Quorvel"), 0u);
    EXPECT_EQ(IntOf(image, "WindowState-Size"), 8);
    // Window 1 the reverb editor, window 6 the insert editor of pane 4 (2 + 4).
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(IntOf(image, ("WindowState-" + std::to_string(i)).c_str()), (i == 1 || i == 6) ? 1 : 0) << i;
    EXPECT_EQ(IntOf(image, "WindowHWSetupTab"), 0);

    // Closing the project closes the editors; reopening it loads the scene and opens them.
    host->CloseProject();
    for (const auto& w : host->Windows()) EXPECT_FALSE(w.open);
    memory->ClearLog();
    host->OpenProject(u"Song");
    host->projectAttributes()->set("XHLN4", Kestrafin::FVariant(image, false));
    image->release();
    host->Idle();
    const auto loaded = SceneAndEffects(memory);
    EXPECT_TRUE(std::any_of(loaded.begin(), loaded.end(), [](const std::string& l) { return l.rfind("SetCurrentScene", 0) == 0; }));
    EXPECT_FALSE(hvl->flags().deviceAnswered);  // asked again for its versions
    ASSERT_EQ(memory->InjectStatus(xh::client::kStatusVersions, nullptr, 0), S_OK);
    host->Idle(2);
    const auto windows = host->Windows();
    ASSERT_EQ(windows.size(), 4u);
    EXPECT_TRUE(windows[2].open && windows[3].open);
    EXPECT_EQ(windows[2].title + windows[3].title, u"Kestrafin XH-LN4 SORVOKestrafin XH-LN4 Channel Strip 1-2");
}

TEST_P(Hosted, AnEarlyHostLoadsAProjectWithoutAmpsInserted) {
    TearDown();
    HostOptions early;
    early.name = u"Pellam";
    early.version = u"Version 6.0.2";
    Start(early);
    ASSERT_TRUE(hvl->flags().earlyHost);
    Attach();
    memory->ClearLog();
    host->OpenProject(u"Old song");  // no stored image: the default scene
    host->Idle();
    // Strip and amp out of every input, the scene, then the amps out again.
    std::vector<std::string> expected;
    for (int c = 0; c < 4; ++c) {
        expected.push_back("RemoveEffect 0 " + std::to_string(c));
        expected.push_back("RemoveEffect 1 " + std::to_string(c));
    }
    const auto log = SceneAndEffects(memory);
    ASSERT_EQ(log.size(), 13u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 8), expected);
    EXPECT_EQ(log[8].rfind("SetCurrentScene", 0), 0u);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(log[size_t(9 + c)], "RemoveEffect 1 " + std::to_string(c));
}

// Reverb type and insert patch changes on the device's thread while the UI thread rebuilds
// the panes and then leaves the device and releases the slots (run under ThreadSanitizer too).
TEST_P(Hosted, SlotChangesOnTheDeviceThreadDuringPaneWorkAndDetachStayClean) {
    host->AddChannel(Channel(u"Mono 1", {u"XH-LN4 Input 1"}));
    Attach();
    std::atomic<bool> stop{false};
    std::thread device([&] {
        for (int i = 0; !stop; ++i) {
            memory->InjectChange(FxRevType, 0, i % 3);
            memory->InjectChange(ChFxInsPrePatch, uint16_t(i % 4), i % 2);
            memory->InjectChange(ChGtrFxInsPrePatch, uint16_t(i % 4), 0);
        }
    });
    for (int i = 0; i < 5; ++i) {
        memory->InjectStatus(xh::client::kStatusSampleRate, nullptr, i % 2 ? 192000 : 48000);
        host->Idle(2);
    }
    ASSERT_EQ(hub->SetDevices(nullptr, 0), S_OK);
    hub->Flush();
    host->TriggerUpdate("port registry", 100);
    host->Idle();
    stop = true;
    device.join();
    EXPECT_FALSE(hvl->deviceTaken());
    EXPECT_EQ(hvl->hostedSlot(0), nullptr);
}

// The device patches and unpatches the strip on input 1 from its thread while the UI thread
// opens and closes the pane's insert editor, which looks for the slot marked with the pane.
TEST_P(Hosted, TheInsertEditorLooksForItsSlotWhileTheDeviceThreadMovesTheInsert) {
    host->AddChannel(Channel(u"Mono 1", {u"XH-LN4 Input 1"}));
    Attach();
    ASSERT_NE(hvl->paneContainer(0), nullptr);
    std::atomic<bool> stop{false};
    std::thread device([&] {
        for (int i = 0; !stop; ++i) memory->InjectChange(ChFxInsPrePatch, 0, i % 2);
        memory->InjectChange(ChFxInsPrePatch, 0, 1);
    });
    for (int i = 0; i < 200; ++i) {
        hvl->flags().toggleInsertWindow[0] = 1;
        host->Idle();
    }
    stop = true;
    device.join();
    EXPECT_EQ(hvl->hostedSlot(3)->assignment, 0);
    for (int i = 0; i < 2 && !(!host->Windows().empty() && host->Windows().back().open); ++i) {
        hvl->flags().toggleInsertWindow[0] = 1;
        host->Idle();
    }
    ASSERT_FALSE(host->Windows().empty());
    EXPECT_TRUE(host->Windows().back().open);
    EXPECT_EQ(host->Windows().back().title, u"Kestrafin XH-LN4 Channel Strip 1");
}

TEST_P(Hosted, TheEditorsPresetBrowserSavesLoadsAndGoesBack) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("xhln4-presets-" + std::to_string(xhplat::CurrentProcessId()));
    fs::remove_all(root);
    TearDown();
    HostOptions options;
    options.mediaRoot = root.u16string();
    Start(options);
    Attach();
    CustomPaneQpnPlugin* hall = hvl->hostedSlot(0);
    CustomPaneQpnPlugin* room = hvl->hostedSlot(1);
    ASSERT_TRUE(hall && room);
    auto* hallEditor = new CustomPanePluginEditController(host->context(), hall);
    auto* roomEditor = new CustomPanePluginEditController(host->context(), room);

    FUnknown* view = nullptr;
    EXPECT_EQ(hallEditor->createView("presets", 0, &view), 0);
    if (view) view->release();
    ASSERT_EQ(host->MediaBrowserCount(), 1u);
    EXPECT_EQ(host->Media(0).folder, u"Presets/QPN Presets/Kestrafin Media Technologies/Sorvo Hall");
    EXPECT_EQ(host->Media(0).settingsKey, "DarvelHardwarePaneKestrafin Media Technologies/Sorvo Hall");
    view = nullptr;
    EXPECT_EQ(hallEditor->createView("presets", 0, &view), 0);  // the same browser again
    if (view) view->release();
    EXPECT_EQ(host->MediaBrowserCount(), 1u);
    EXPECT_EQ(hallEditor->createView("Presets", 0, &view), 1);
    ASSERT_EQ(roomEditor->createView("presets", 0, &view), 0);
    if (view) view->release();

    // No snapshot yet: nothing to go back to.
    EXPECT_FALSE(host->MediaCancelBrowse(0));
    // The real Hall keeps its Reverb Time (element 51, plain / 69) in the preset.
    auto setTime = [&](int32 time) {
        if (!StandIn()) {
            ASSERT_EQ(hall->controller()->setParamNormalized(0, time / 69.0), kResultOk);
        }
    };
    auto expectTime = [&](int32 time) {
        if (!StandIn()) {
            EXPECT_NEAR(hall->controller()->getParamNormalized(0), time / 69.0, 1e-6);
        }
    };
    setTime(10);
    EXPECT_TRUE(host->MediaCreate(0, u"Big.qpnpreset"));
    setTime(40);
    EXPECT_NE(host->MediaCurrent(0).find(u"Big.qpnpreset"), std::u16string::npos);
    const auto log = host->Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "media: attribute PlugInName = \"Sorvo Hall\" (mode 2)"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "media: attribute Fx|Darvel|OnlyRT|External|DSPBased = \"\" (mode 2)"),
              log.end());
    // The file names the hosted plug-in by its row of the effect class-id table.
    {
        std::ifstream file(root / "Presets" / "QPN Presets" / "Kestrafin Media Technologies" / "Sorvo Hall" /
                               "Big.qpnpreset",
                           std::ios::binary);
        std::string header(40, '\0');
        ASSERT_TRUE(file.read(header.data(), 40));
        EXPECT_EQ(header.substr(0, 4), "QPN3");
        EXPECT_EQ(header.substr(8, 32), xh::ids::effects::kEffectClasses[xh::ids::effects::kHallRow].processorIdText);
    }
    EXPECT_TRUE(host->MediaSelect(0, u"Big.qpnpreset"));
    expectTime(10);
    setTime(40);

    // A Room preset in the Hall's folder is refused; the current item stays.
    ASSERT_TRUE(host->MediaCreate(1, u"Small.qpnpreset"));
    const fs::path hallFolder = root / "Presets" / "QPN Presets" / "Kestrafin Media Technologies" / "Sorvo Hall";
    fs::copy_file(root / "Presets" / "QPN Presets" / "Kestrafin Media Technologies" / "Sorvo Room" / "Small.qpnpreset",
                  hallFolder / "Small.qpnpreset");
    EXPECT_FALSE(host->MediaSelect(0, u"Small.qpnpreset"));
    expectTime(40);
    EXPECT_NE(host->MediaCurrent(0).find(u"Big.qpnpreset"), std::u16string::npos);

    // Browsing from a snapshot and cancelling goes back to it and its item.
    EXPECT_TRUE(host->MediaBeginBrowse(0));
    EXPECT_TRUE(host->MediaCancelBrowse(0));
    EXPECT_NE(host->MediaCurrent(0).find(u"Big.qpnpreset"), std::u16string::npos);

    hallEditor->release();
    roomEditor->release();
    TearDown();  // the browsers go before the folder
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

TEST_P(Hosted, TheProjectItemIsMarkedOnlyWhileTheDeviceMemoryDiffersFromItsScene) {
    Attach();
    host->OpenProject(u"Song");
    xh::client::IXHQuorvel* live = hvl->deviceMemory();
    ASSERT_EQ(live->ClearModified(), S_OK);
    host->RefreshProject();
    EXPECT_FALSE(host->ProjectModified());
    ASSERT_EQ(live->SetValue(FxCompDrive, 0, 5, 0, 1, true), S_OK);
    ASSERT_EQ(live->IsModified(), S_OK);
    host->RefreshProject();
    EXPECT_TRUE(host->ProjectModified());
}

TEST_P(Hosted, TheAmpSlotFollowsTheAmpTypeForItsPane) {
    host->AddChannel(Channel(u"Mono 2", {u"XH-LN4 Input 2"}));
    Attach();
    PValueContainer* pane = hvl->paneContainer(1);
    ASSERT_NE(pane, nullptr);
    pane->addListParameter(10012, "effectType", nullptr);
    xh::host::IHostParameter* kind = asParameter(pane->findParameter(10012));
    kind->setMaximum(4);
    kind->release();

    // CLEAN (type 0) after the processing of input 2: slot 9 serves pane 1.
    ASSERT_EQ(memory->InjectChange(GtrFxType, 0, 0), S_OK);
    ASSERT_EQ(memory->InjectChange(ChGtrFxInsPostPatch, 1, 1), S_OK);
    ASSERT_EQ(hvl->hostedSlot(9)->assignment, 1);
    // DRIVE: slot 12 takes over and the pane shows kind 4.
    ClearPluginLog();
    ASSERT_EQ(memory->InjectChange(GtrFxType, 0, 3), S_OK);
    EXPECT_EQ(hvl->hostedSlot(9)->assignment, -1);
    EXPECT_EQ(hvl->hostedSlot(12)->assignment, 1);
    if (StandIn()) {
        EXPECT_EQ(Count(PluginLog(), "kind 8: attach 0"), 1u);
    }
    EXPECT_EQ(KindOf(hvl->hostedSlot(12)), 8);
    EXPECT_EQ(parameterValue(pane->findParameter(10012)), 4);
    // With no amp attached to a pane, a type change moves nothing.
    ASSERT_EQ(memory->InjectChange(ChGtrFxInsPostPatch, 1, 0), S_OK);
    ASSERT_EQ(hvl->hostedSlot(12)->assignment, -1);
    ClearPluginLog();
    ASSERT_EQ(memory->InjectChange(GtrFxType, 0, 1), S_OK);
    EXPECT_TRUE(PluginLog().empty());
}

TEST_P(Hosted, DeviceChangesReachTheSetupAndPaneParametersOfTheirChannel) {
    host->AddChannel(Channel(u"Mono 3", {u"XH-LN4 Input 3"}));                    // pane 2, channel 2 unlinked
    host->AddChannel(Channel(u"Stereo 1/2", {u"XH-LN4 Input 1", u"XH-LN4 Input 2"}));  // pane 4, channels 0 and 1 linked
    Attach();
    ASSERT_EQ(host->PerformAction("Devices", "Audio Hardware Setup     ", false), 0);
    host->Idle();
    PValueContainer* setup = hvl->setupContainer();
    PValueContainer* mono3 = hvl->paneContainer(2);
    PValueContainer* pair12 = hvl->paneContainer(4);
    ASSERT_NE(setup, nullptr);
    ASSERT_NE(mono3, nullptr);
    ASSERT_NE(pair12, nullptr);
    for (PValueContainer* pane : {mono3, pair12})
        for (int32 id : {10000, 10001, 10002, 10007, 10009, 10010, 10013, 10014, 10015, 10016})
            pane->addRangeParameter(id, "p", 255, 0);
    host->Idle();  // the reverb time's texts
    // The device's reverb destination ranges 0..0; widen the parameter to see it move.
    xh::host::IHostParameter* destination = asParameter(setup->findParameter(3106));
    ASSERT_NE(destination, nullptr);
    destination->setMaximum(1);
    destination->release();

    // Strip instance 3 before input 3's processing; amp instance 1 before input 1's.
    ASSERT_EQ(memory->InjectChange(ChFxInsPrePatch, 2, 3), S_OK);
    ASSERT_EQ(memory->InjectChange(ChGtrFxInsPrePatch, 0, 1), S_OK);

    struct Case {
        uint16_t element, channel;
        int32_t value;
        PValueContainer* container;
        int32 id;
    } cases[] = {
        {2, 1, 1, pair12, 10000},    // channel 1 is linked: the pair's pane
        {3, 2, 1, mono3, 10001},     {11, 2, 77, mono3, 10002},
        {25, 1, 1, mono3, 10007},    // phantom power of inputs 3/4 -> channel 2
        {29, 2, 150, mono3, 10009},  // instance 3 = channel 2 + 1, patched on input 3
        {39, 2, 60, mono3, 10010},
        {97, 0, 11, pair12, 10013},  {115, 0, 12, pair12, 10014},
        {133, 0, 13, pair12, 10016},  // LEAD's output is 10016, DRIVE's 10015
        {151, 0, 14, pair12, 10015},
        {4, 0, 3, setup, 4000},      {26, 1, 0, setup, 4001},
        {63, 0, 90, setup, 3101},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(memory->InjectChange(c.element, c.channel, c.value), S_OK) << c.element;
        EXPECT_EQ(parameterValue(c.container->findParameter(c.id)), c.value) << c.element << "/" << c.channel;
    }
    // Nothing else moved: the other pane's twin parameters kept 0.
    EXPECT_EQ(parameterValue(mono3->findParameter(10000)), 0);
    EXPECT_EQ(parameterValue(pair12->findParameter(10009)), 0);
    EXPECT_EQ(parameterValue(mono3->findParameter(10013)), 0);

    // Linked inputs 1/2 share one phantom switch and one pane.
    ASSERT_EQ(memory->InjectChange(HaP48VOnf, 0, 1), S_OK);
    EXPECT_EQ(parameterValue(pair12->findParameter(10007)), 1);
    // An instance that no input holds changes nothing (instance 2 is not patched).
    ASSERT_EQ(memory->InjectChange(FxCompDrive, 1, 42), S_OK);
    EXPECT_EQ(parameterValue(mono3->findParameter(10009)), 150);
    EXPECT_EQ(parameterValue(pair12->findParameter(10009)), 0);
    // Nor does one on an input whose patch is inconsistent (pre 3 and post 2 at once).
    ASSERT_EQ(memory->InjectChange(ChFxInsPostPatch, 2, 2), S_OK);
    ASSERT_EQ(memory->InjectChange(FxCompDrive, 1, 43), S_OK);
    EXPECT_EQ(parameterValue(mono3->findParameter(10009)), 150);
    // The input gain is read from channel 1 only.
    hvl->onMemoryChanged(HaInputGain, 0, 1, nullptr);
    EXPECT_EQ(parameterValue(setup->findParameter(4001)), 0);
    // The reverb destination (the device's range is 0..0, so told directly).
    hvl->onMemoryChanged(PatchFxSend, 0, 1, nullptr);
    EXPECT_EQ(parameterValue(setup->findParameter(3106)), 1);

    // Channels outside the inputs reach no pane.
    for (uint16_t element :
         {ChPhaseOnf, ChFxInsPrePatch, HaP48VOnf, FxCompDrive, GtrFxCleanOutput, ChGtrFxInsPostPatch}) {
        hvl->onMemoryChanged(element, 0xFFFF, 1, nullptr);
        hvl->onMemoryChanged(element, 9, 1, nullptr);
    }
    EXPECT_EQ(parameterValue(mono3->findParameter(10000)), 0);
    EXPECT_EQ(parameterValue(pair12->findParameter(10013)), 11);

    // The reverb time follows the device unless a refresh of its texts is pending; a room
    // size change asks for that refresh.
    hvl->flags().reverbTimeRefresh = 0;
    ASSERT_EQ(memory->InjectChange(FxRevTime, 0, 3), S_OK);
    EXPECT_EQ(parameterValue(setup->findParameter(3105)), 3);
    ASSERT_EQ(memory->InjectChange(FxSorvoRoomSize, 0, 1), S_OK);
    EXPECT_TRUE(hvl->flags().reverbTimeRefresh);
    ASSERT_EQ(memory->InjectChange(FxRevTime, 0, 5), S_OK);
    EXPECT_EQ(parameterValue(setup->findParameter(3105)), 3);
}

TEST_P(Hosted, SetupFeaturesAndValuesFromText) {
    for (const char* name : {"showHeadphoneRouting", "showReverbRouting", "showMasterLevel", "showSettings",
                             "showOutputRouting"})
        EXPECT_TRUE(hvl->hasSetupFeature(name)) << name;
    for (const char* name : {"showInserts", "showsettings", "showSettings ", ""})
        EXPECT_FALSE(hvl->hasSetupFeature(name)) << name;
    EXPECT_FALSE(hvl->hasSetupFeature(nullptr));

    // A value's own text parses back to it, whatever channel is named.
    char16_t* text = nullptr;
    ASSERT_EQ(hvl->deviceMemory()->GetValueText(FxRevBus1Level, 0, 90, &text), S_OK);
    int32 value = -1;
    EXPECT_TRUE(hvl->setupValueFromText(63, 7, text, &value));
    EXPECT_EQ(value, 90);
    xhplat::TaskMemFree(text);
    value = -1;
    EXPECT_FALSE(hvl->setupValueFromText(63, 0, u"no such level", &value));
    EXPECT_EQ(value, -1);
    EXPECT_FALSE(hvl->setupValueFromText(63, 0, nullptr, &value));
    EXPECT_FALSE(hvl->setupValueFromText(63, 0, u"0", nullptr));
}

namespace {

// A user's edit of a host parameter: the host tells the window's controller.
void Edit(PValueContainer* container, int32 id, int32 value) {
    xh::host::IHostParameter* p = asParameter(container->findParameter(id));
    ASSERT_NE(p, nullptr) << id;
    p->setValue(value, true);
    p->release();
}

}  // namespace

TEST_P(Hosted, TheSetupPageShowsTheDeviceAndWritesTheUsersChanges) {
    Attach();
    // Device values the page must show (each differs from its initial value).
    ASSERT_EQ(memory->InjectChange(ChHpfFreq, 0, 3), S_OK);   // hpf " 100Hz"
    ASSERT_EQ(memory->InjectChange(HaInputGain, 1, 0), S_OK);  // " +4dBu"
    ASSERT_EQ(memory->InjectChange(PatchLoopbackMode, 0, 1), S_OK);  // loop-back on
    ASSERT_EQ(memory->InjectChange(FxRevBus1Level, 0, 90), S_OK);
    ASSERT_EQ(host->PerformAction("Devices", "Audio Hardware Setup     ", false), 0);
    host->Idle(2);  // the window, then the reverb time's texts
    PValueContainer* setup = hvl->setupContainer();
    ASSERT_NE(setup, nullptr);
    for (const char* name : {"pageSelectRR", "pageSelectSt", "pageSelect", "reverbLevel0", "eButton", "reverbType",
                             "reverbTime", "reverbDestination", "inputLevel", "hpf", "loopBack"}) {
        FUnknown* object = nullptr;
        EXPECT_TRUE(setup->findByName(name, &object) && object) << name;
    }
    int32_t time = -1;
    ASSERT_EQ(hvl->deviceMemory()->GetValue(FxRevTime, 0, &time, 0), S_OK);
    const struct {
        int32 id, value;
    } shown[] = {{2000, 0}, {4000, 3}, {4001, 0}, {4002, 1}, {3101, 90}, {3103, 0}, {3104, 0}, {3105, time}};
    for (const auto& s : shown) EXPECT_EQ(parameterValue(setup->findParameter(s.id), -1), s.value) << s.id;

    // Asked again for the same container: the same objects, nothing added.
    FUnknown* hpf = setup->findParameter(4000);
    EXPECT_TRUE(hvl->createSetupParameters(setup, nullptr));
    EXPECT_EQ(setup->findParameter(4000), hpf);

    // The user's changes reach the device; "hpf" on all four inputs.
    Edit(setup, 4000, 1);
    Edit(setup, 4001, 1);
    Edit(setup, 4002, 0);
    Edit(setup, 3101, 12);
    const struct {
        uint16_t element, channel;
        int32_t value;
    } written[] = {{4, 0, 1}, {4, 1, 1}, {4, 2, 1}, {4, 3, 1}, {26, 1, 1}, {86, 0, 0}, {63, 0, 12}};
    for (const auto& w : written) {
        int32_t v = -1;
        ASSERT_EQ(hvl->deviceMemory()->GetValue(w.element, w.channel, &v, 0), S_OK);
        EXPECT_EQ(v, w.value) << w.element << "/" << w.channel;
    }

    // Page buttons: "pageSelectSt" on selects page 1 and turns "pageSelectRR" off; off alone
    // does nothing.
    Edit(setup, 2001, 1);
    Edit(setup, 2002, 1);
    EXPECT_EQ(parameterValue(setup->findParameter(2000)), 1);
    EXPECT_EQ(parameterValue(setup->findParameter(2001)), 0);
    EXPECT_EQ(parameterValue(setup->findParameter(2002)), 1);
    Edit(setup, 2002, 0);
    EXPECT_EQ(parameterValue(setup->findParameter(2000)), 1);
    EXPECT_FALSE(hvl->setupParameterChanged(setup->findParameter(2002), 2002));

    // "eButton" on while the reverb editor is closed asks for it; unknown ids are not taken.
    hvl->flags().toggleReverbWindow = 0;
    Edit(setup, 3103, 1);
    EXPECT_TRUE(hvl->flags().toggleReverbWindow);
    EXPECT_FALSE(hvl->setupParameterChanged(setup->findParameter(4000), 4999));
}

TEST_P(Hosted, TheSetupPageMakesOneReverbMatrixAndDeviceChangesRefreshItsItems) {
    TearDown();
    HostOptions options;
    options.matrixItems = 3;
    Start(options);
    Attach();
    void* f = nullptr;
    ASSERT_EQ(static_cast<xh::host::IHostServices*>(host->context())->getService(xh::host::IObjectFactory::iid, &f), 0);
    auto* factory = static_cast<xh::host::IObjectFactory*>(f);
    host->ClearLog();
    auto* setup = new ZHWSetupController(factory, hvl);  // as the set-up window makes it
    EXPECT_EQ(HostLog("matrix"), (std::vector<std::string>{"matrix 0: made", "matrix 0: definition set",
                                                           "matrix 0: first setting 1", "matrix 0: second setting 0"}));
    const ZMatrixItem* name = setup->reverbMatrix()->find(0, "name");
    const ZMatrixItem* level = setup->reverbMatrix()->find(0, "value");
    ASSERT_TRUE(name && level);
    EXPECT_EQ(std::u16string(name->text), u" Mix 1 L/R");
    EXPECT_EQ(level->parameterId, 3101);
    EXPECT_EQ(setup->reverbMatrix()->itemParameter, 3106);
    FUnknown* matrix = nullptr;
    ASSERT_EQ(setup->getParameter("reverbMatrix", &matrix), 0);
    EXPECT_EQ(matrix, setup->parameters()->findParameter(3100));

    // Asked again, the page makes no second matrix.
    host->ClearLog();
    EXPECT_TRUE(hvl->createSetupParameters(setup->parameters(), static_cast<xh::host::IPlugController*>(setup)));
    EXPECT_TRUE(HostLog("matrix").empty());

    // The send level refreshes item 0; the destination every item.
    ASSERT_EQ(memory->InjectChange(FxRevBus1Level, 0, 50), S_OK);
    EXPECT_EQ(HostLog("matrix"), (std::vector<std::string>{"matrix 0: refresh item 0"}));
    EXPECT_EQ(parameterValue(setup->parameters()->findParameter(3101)), 50);
    host->ClearLog();
    // The destination has one value: told again as a forced write (flag 4).
    ASSERT_EQ(hvl->deviceMemory()->SetValue(PatchFxSend, 0, 0, 0, 4, false), S_OK);
    EXPECT_EQ(HostLog("matrix"), (std::vector<std::string>{"matrix 0: item count 3", "matrix 0: refresh item 0",
                                                           "matrix 0: refresh item 1", "matrix 0: refresh item 2"}));

    hvl->createSetupParameters(nullptr, nullptr);  // the window goes
    setup->release();
    factory->release();
}

TEST_P(Hosted, AProjectSceneThatDoesNotLoadChangesNothing) {
    Attach();
    ASSERT_EQ(hvl->deviceMemory()->InsertEffect(0, 1, 1), S_OK);  // a strip post on input 2
    ASSERT_EQ(memory->InjectChange(FxRevBus1Level, 0, 77), S_OK);
    void* f = nullptr;
    ASSERT_EQ(static_cast<xh::host::IHostServices*>(host->context())->getService(xh::host::IObjectFactory::iid, &f), 0);
    auto* factory = static_cast<xh::host::IObjectFactory*>(f);
    void* a = nullptr;
    ASSERT_EQ(factory->createObject(FUID(xh::ids::host::kClsidAttributes).toTUID(), Kestrafin::IAttributes::iid, &a), 0);
    factory->release();
    auto* stored = static_cast<Kestrafin::IAttributes*>(a);
    const char junk[] = "CurrentScene but not a chunk stream at all";
    ASSERT_EQ(stored->setBinaryData("Quorvel", junk, sizeof junk, true), kResultOk);
    memory->ClearLog();
    host->OpenProject(u"Damaged");
    host->projectAttributes()->set("XHLN4", Kestrafin::FVariant(stored, false));
    stored->release();
    host->Idle(2);
    EXPECT_TRUE(SceneAndEffects(memory).empty());
    int32_t level = 0, post = 0;
    hvl->deviceMemory()->GetValue(FxRevBus1Level, 0, &level, 0);
    hvl->deviceMemory()->GetValue(ChFxInsPostPatch, 1, &post, 0);
    EXPECT_EQ(level, 77);
    EXPECT_GT(post, 0);
}

TEST_P(Hosted, ATrackTellsALinkedControllerItsHostIsReadyOnce) {
    char uid[33] = {};
    FUID(xh::ids::link::kClsidLinkedProcessors[0]).toString(uid);
    ClearPluginLog();
    {
        xh::wshost::Track track(*host, uid);
        ASSERT_TRUE(track.valid()) << track.error();
        if (StandIn()) {
            EXPECT_EQ(Count(PluginLog(), "controller: host service"), 1u);
        }
    }
    if (StandIn()) {
        EXPECT_EQ(Count(PluginLog(), "controller: host service"), 1u);
    }
}

TEST_P(Hosted, OnlyTheirOwnTypesAttachAReverbOrAnAmpSlot) {
    // A reverb type that no reverb has at load: no slot is attached, a strip's neither.
    memory->AnswerRead(FxRevType, 0, 5);
    ASSERT_NO_FATAL_FAILURE(TakeDevice());
    ASSERT_NE(hvl->hostedSlot(5), nullptr);
    for (int slot = 0; slot < XH_HVL::kHostedSlots; ++slot) EXPECT_EQ(hvl->hostedSlot(slot)->assignment, -1) << slot;
    for (const std::string& line : PluginLog()) EXPECT_EQ(line.find(": attach"), std::string::npos) << line;

    // An amp model that no amp has: patching the amp after input 2 attaches no amp slot.
    host->AddChannel(Channel(u"Mono 2", {u"XH-LN4 Input 2"}));
    Attach();
    memory->AnswerRead(GtrFxType, 0, 4);
    ClearPluginLog();
    ASSERT_EQ(memory->InjectChange(ChGtrFxInsPostPatch, 1, 1), S_OK);
    for (int slot = 9; slot <= 12; ++slot) EXPECT_EQ(hvl->hostedSlot(slot)->assignment, -1) << slot;
    EXPECT_TRUE(PluginLog().empty());
}

INSTANTIATE_TEST_SUITE_P(PluginModules, Hosted, ::testing::ValuesIn(kPluginModules),
                         [](const auto& info) { return std::string(info.param.name); });
