// Taking the device from the mixer, attaching it, the idle work and leaving it again, with
// the host double and the fake bulk library and device memory.
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "factory.h"
#include "hvl.h"
#include "nx_switcher_high.h"
#include "nxsync/nx_switcher.h"
#include "observed_elements.h"
#include "test_support.h"
#include "wshost/host.h"
#include "xhplat/process.h"
#include "xhplat/thread.h"
#include "xhclient/elements.h"

using namespace Kestrafin;
using namespace Kestrafin::Xhln4;
using xh::wshost::Host;
using xh::wshost::HostOptions;
using enum xh::client::Element;

namespace {

using Names = xhln4_test::HandoverNames;

Names UniqueNames() { return xhln4_test::UniqueHandoverNames("xhln4-test"); }

// Holds the shared mutex on a thread of its own, as a mixer that never answers would.
class SilentMixer {
public:
    explicit SilentMixer(const std::string& mutexName) {
        thread_ = std::thread([this, mutexName] {
            nxsync::CNXMutex m;
            m.create(mutexName.c_str());
            held_ = m.wait(0) == nxsync::kWaitSignaled;
            ready_ = true;
            while (!quit_) xhplat::SleepMs(2);
            if (held_) releasedOk_ = m.release() != 0;
        });
        while (!ready_) xhplat::SleepMs(1);
    }
    ~SilentMixer() { stop(); }
    void stop() {
        quit_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool held() const { return held_; }
    bool releasedOk() const { return releasedOk_; }

private:
    std::thread thread_;
    std::atomic<bool> ready_{false}, quit_{false}, held_{false}, releasedOk_{false};
};

// True when another thread can take the mutex at once (it is free).
bool MutexFree(const std::string& name) {
    bool free = false;
    std::thread([&] {
        nxsync::CNXMutex m;
        m.create(name.c_str());
        free = m.wait(0) == nxsync::kWaitSignaled;
        if (free) m.release();
    }).join();
    return free;
}

bool EventSet(const std::string& name) {
    nxsync::CNXEvent e;
    if (!e.open(name.c_str())) return false;
    const bool set = e.waitSignaled(0);
    if (set) e.set();  // put it back
    return set;
}

// The mixer's side: takes the mutex whenever it is free, lets it go when asked.
class GivingHandler : public nxsync::CNXSwitcherHandler {
public:
    explicit GivingHandler(std::atomic<int>& acquired) : acquired_(acquired) {}
    void beforeLock() override {}
    void onAcquired() override { ++acquired_; }
    void onRequested() override {}
    void onReleased() override {}

private:
    std::atomic<int>& acquired_;
};

bool WaitFor(const std::atomic<int>& value, int atLeast, int ms = 5000) {
    for (int t = 0; t < ms && value < atLeast; t += 5) xhplat::SleepMs(5);
    return value >= atLeast;
}

}  // namespace

TEST(DeviceHandover, WithoutAMixerTheMutexIsTakenAtOnceAndGivenBack) {
    const Names n = UniqueNames();
    {
        CNXSwitcherHigh switcher(n.event.c_str(), n.mutex.c_str());
        EXPECT_TRUE(switcher.take(3000));
        EXPECT_TRUE(switcher.owned());
        EXPECT_FALSE(EventSet(n.event));
        EXPECT_FALSE(MutexFree(n.mutex));
    }
    EXPECT_TRUE(MutexFree(n.mutex));
}

TEST(DeviceHandover, AMixerThatNeverAnswersKeepsTheDeviceAndTheRequestIsWithdrawn) {
    const Names n = UniqueNames();
    SilentMixer mixer(n.mutex);
    ASSERT_TRUE(mixer.held());
    {
        CNXSwitcherHigh switcher(n.event.c_str(), n.mutex.c_str());
        EXPECT_FALSE(switcher.take(50));
        EXPECT_FALSE(switcher.owned());
        EXPECT_FALSE(EventSet(n.event));
    }
    mixer.stop();
    EXPECT_TRUE(mixer.releasedOk());  // still the mixer's: nothing released it under its feet
}

TEST(DeviceHandover, TheMixerLetsGoWhenAskedAndRegainsTheDeviceAfterwards) {
    const Names n = UniqueNames();
    std::atomic<int> acquired{0};
    // The mixer's own times: with a shorter pause it may take the mutex back before a loaded
    // test thread wakes to its release.
    nxsync::CNXSwitcherLow low(n.event.c_str(), n.mutex.c_str(), nxsync::NXSwitchTimes{});
    ASSERT_TRUE(low.start(new GivingHandler(acquired)));
    ASSERT_TRUE(WaitFor(acquired, 1));
    {
        CNXSwitcherHigh switcher(n.event.c_str(), n.mutex.c_str());
        EXPECT_TRUE(switcher.take(3000));
        EXPECT_EQ(acquired.load(), 1);
    }
    EXPECT_TRUE(WaitFor(acquired, 2));
    low.stop();
}

TEST(DeviceHandover, TheObservedElementsAreTheListedPairsInOrder) {
    const auto& list = observedElements();
    // 4 x (5 + 21) + 2 + 1 + 4 + 15 + (2 + 75) + 2 x 4 = 104 + 7 + 15 + 77 + 8 = 211
    ASSERT_EQ(list.size(), 211u);
    EXPECT_EQ(list[0].element, 2);
    EXPECT_EQ(list[3].channel, 3);
    EXPECT_EQ(list[4].element, 3);
    EXPECT_EQ(list[16].element, 0);   // ChPairOnf after the four 4-channel switches
    EXPECT_EQ(list[20].element, 28);
    EXPECT_EQ(list[103].element, 48);
    EXPECT_EQ(list[104].element, 25);  // HaP48VOnf on 0 and 1
    EXPECT_EQ(list[106].element, 26);
    EXPECT_EQ(list[106].channel, 1);
    EXPECT_EQ(list[107].element, 11);
    EXPECT_EQ(list[111].element, 49);
    EXPECT_EQ(list[126].element, 4);
    EXPECT_EQ(list[127].element, 85);
    EXPECT_EQ(list[128].element, 86);
    EXPECT_EQ(list[202].element, 160);
    EXPECT_EQ(list[203].element, 161);
    EXPECT_EQ(list[210].element, 162);
    EXPECT_EQ(list[210].channel, 3);
}

namespace {

// The main object on the host double with the interface listed, the live device memory's
// script at hand and hand-over names of its own.
class Attached : public ::testing::Test {
protected:
    void SetUp() override { Start(HostOptions{}, true); }
    void TearDown() override {
        xhln4_test::StopHvl(hvl, memory);
        xhln4_test::ReleaseHub(hub);
    }

    void Start(const HostOptions& options, bool plyx) {
        TearDown();
        hub = xhln4_test::HubWithOneDevice(plyx);
        ASSERT_NE(hub, nullptr);
        host = std::make_unique<Host>(options);
        names = UniqueNames();
        hvl = xhln4_test::StartHvl(*host, names);
        ASSERT_NE(hvl, nullptr);
        gIdleCounter = 0;
        memory = xhln4_test::FakeMemoryOf(hvl);
        ASSERT_NE(memory, nullptr);
        memory->ClearLog();
    }

    // Request, switch and scene lines of the live device memory's log.
    std::vector<std::string> Traffic() const {
        std::vector<std::string> out;
        for (const std::string& line : xh::fakes::ReadLog(memory))
            if (line.rfind("SendRequest", 0) == 0 || line == "SwitchOff" || line.rfind("SetCurrentScene", 0) == 0)
                out.push_back(line);
        return out;
    }
    size_t Count(const std::string& line) const {
        const auto t = Traffic();
        return size_t(std::count(t.begin(), t.end(), line));
    }
    int32_t Value(uint16_t element, uint16_t channel) const {
        int32_t v = -1;
        EXPECT_EQ(hvl->deviceMemory()->GetValue(element, channel, &v, 0), S_OK);
        return v;
    }
    void ListChanged() { host->TriggerUpdate("port registry", 100); }
    // Idle calls, a few milliseconds apart, until the device is taken (at most 10 s).
    bool IdleUntilTaken() {
        for (int t = 0; t < 10000 && !hvl->deviceTaken(); t += 5) {
            host->Idle();
            if (!hvl->deviceTaken()) xhplat::SleepMs(5);
        }
        return hvl->deviceTaken();
    }
    void Answer() { ASSERT_EQ(memory->InjectStatus(xh::client::kStatusVersions, nullptr, 0), S_OK); }
    int32_t MemObserverRefs() const { return static_cast<CmyMemObserver*>(hvl)->observerRefs(); }

    xh::fakes::IFakeUsbBulkHub* hub = nullptr;
    std::unique_ptr<Host> host;
    XH_HVL* hvl = nullptr;
    xh::fakes::IFakeDeviceMemory* memory = nullptr;
    Names names;
};

}  // namespace

TEST_F(Attached, AListChangeTakesTheDeviceAndAsksUntilItAnswers) {
    ListChanged();
    host->Idle();
    EXPECT_TRUE(hvl->deviceTaken());
    // The attachment's three requests, then step 3's first version request on the same call.
    EXPECT_EQ(Traffic(), (std::vector<std::string>{"SendRequest 13 1", "SendRequest 12 0", "SendRequest 9 0",
                                                   "SendRequest 9 0"}));
    EXPECT_EQ(MemObserverRefs(), 1 + 211);
    EXPECT_EQ(host->Devices(), (std::vector<std::string>{"Audio Hardware Setup     "}));
    host->Idle(49);  // calls 2..50
    EXPECT_EQ(Count("SendRequest 9 0"), 2u);
    host->Idle();  // call 51
    EXPECT_EQ(Count("SendRequest 9 0"), 3u);

    Answer();
    host->Idle(60);
    EXPECT_EQ(Count("SendRequest 9 0"), 3u);
    const auto t = Traffic();
    EXPECT_TRUE(std::any_of(t.begin(), t.end(), [](const std::string& l) { return l.rfind("SetCurrentScene", 0) == 0 && l.back() == '2'; }));

    // A second change while the device answers changes nothing.
    memory->ClearLog();
    ListChanged();
    host->Idle(3);
    EXPECT_TRUE(Traffic().empty());
    EXPECT_TRUE(hvl->deviceTaken());
}

TEST_F(Attached, TheDefaultSceneKeepsTheInputsPairingAndStartsAllElseAnew) {
    // Pairing of inputs 0-3 as the device has it, each against its initial value
    // (ChPairOnf starts at 0, ChFaderLinkOnf at 1); another value changed on the device.
    ASSERT_EQ(memory->InjectChange(ChPairOnf, 0, 1), S_OK);
    ASSERT_EQ(memory->InjectChange(ChPairOnf, 3, 1), S_OK);
    ASSERT_EQ(memory->InjectChange(ChFaderLinkOnf, 2, 0), S_OK);
    ASSERT_EQ(memory->InjectChange(ChFaderLinkOnf, 3, 0), S_OK);
    int32_t initial = 0, isSigned = 0;
    ASSERT_EQ(hvl->deviceMemory()->GetInitialValue(FxCompDrive, 1, &initial, &isSigned), S_OK);
    ASSERT_EQ(memory->InjectChange(FxCompDrive, 1, initial == 0 ? 1 : 0), S_OK);
    ListChanged();
    host->Idle();
    Answer();
    host->Idle();
    EXPECT_EQ(Value(ChPairOnf, 0), 1);
    EXPECT_EQ(Value(ChPairOnf, 3), 1);
    EXPECT_EQ(Value(ChFaderLinkOnf, 2), 0);
    EXPECT_EQ(Value(ChFaderLinkOnf, 3), 0);
    EXPECT_EQ(Value(ChFaderLinkOnf, 0), 1);  // an untouched input keeps its initial fader link
    EXPECT_EQ(Value(FxCompDrive, 1), initial);
    EXPECT_TRUE(hvl->flags().deviceAnswered);
}

TEST_F(Attached, AnInterfaceThatIsNotTheLowLatencyDeviceCountsAsAbsent) {
    struct Case {
        const char* driver;
        bool plyx;
    } cases[] = {{"Teskar Kestrafin USB PLYX", false}, {"Another ASIO Driver", true}, {"Teskar Kestrafin USB PLYX ", true}};
    for (const Case& c : cases) {
        HostOptions o;
        o.activeDriver = c.driver;
        Start(o, c.plyx);
        ListChanged();
        host->Idle();
        EXPECT_FALSE(hvl->deviceTaken()) << c.driver;
        // Never taken, so nothing is given back either: the mixer keeps control.
        EXPECT_TRUE(Traffic().empty()) << c.driver;
    }
}

TEST_F(Attached, InsertsFollowTheSampleRate) {
    ListChanged();
    host->Idle();
    Answer();
    host->Idle(2);
    ASSERT_TRUE(hvl->flags().insertsAvailable);  // 48000 Hz at first
    for (uint32_t high : {192000u, 176400u}) {
        memory->InjectStatus(xh::client::kStatusSampleRate, nullptr, high);
        host->Idle();
        EXPECT_FALSE(hvl->flags().insertsAvailable) << high;
        EXPECT_TRUE(hvl->flags().rebuildPanesRequested) << high;
        const int rebuilt = hvl->paneWork().rebuilt;
        host->Idle();
        EXPECT_EQ(hvl->paneWork().rebuilt, rebuilt + 1);
        memory->InjectStatus(xh::client::kStatusSampleRate, nullptr, 48000);
        host->Idle();
        EXPECT_TRUE(hvl->flags().insertsAvailable);
        EXPECT_TRUE(hvl->flags().rebuildPanesRequested);
        host->Idle();
    }
    // 96000 after 48000: still available, no rebuild.
    memory->InjectStatus(xh::client::kStatusSampleRate, nullptr, 96000);
    host->Idle();
    EXPECT_FALSE(hvl->flags().rebuildPanesRequested);
}

TEST_F(Attached, RemovalLeavesTheDeviceAndGivesItBack) {
    ListChanged();
    host->Idle();
    Answer();
    host->Idle();
    ASSERT_FALSE(MutexFree(names.mutex));
    const int removed = hvl->paneWork().removed;
    memory->ClearLog();
    ASSERT_EQ(hub->SetDevices(nullptr, 0), S_OK);
    hub->Flush();
    host->Idle();
    EXPECT_EQ(hvl->paneWork().removed, removed + 1);
    EXPECT_FALSE(hvl->deviceTaken());
    EXPECT_FALSE(hvl->flags().deviceAnswered);
    EXPECT_EQ(Traffic(), (std::vector<std::string>{"SwitchOff", "SendRequest 13 0"}));
    EXPECT_EQ(MemObserverRefs(), 1);
    EXPECT_TRUE(host->Devices().empty());
    EXPECT_TRUE(MutexFree(names.mutex));

    // Plugged in again: taken anew, as the first time.
    memory->ClearLog();
    ASSERT_TRUE(xhln4_test::ListOneDevice(hub));
    host->Idle();
    EXPECT_TRUE(hvl->deviceTaken());
    // The idle counter is not reset: this call is no 50th one, so no extra version request.
    EXPECT_EQ(Traffic(), (std::vector<std::string>{"SendRequest 13 1", "SendRequest 12 0", "SendRequest 9 0"}));
    EXPECT_EQ(MemObserverRefs(), 1 + 211);
    EXPECT_EQ(host->Devices(), (std::vector<std::string>{"Audio Hardware Setup     "}));
    EXPECT_FALSE(MutexFree(names.mutex));
}

TEST_F(Attached, ADeviceGoneBeforeAnsweringIsStillLeft) {
    ListChanged();
    host->Idle();
    ASSERT_TRUE(hvl->deviceTaken());
    ASSERT_EQ(hub->SetDevices(nullptr, 0), S_OK);
    hub->Flush();
    memory->ClearLog();
    host->Idle();
    EXPECT_FALSE(hvl->deviceTaken());
    EXPECT_EQ(Traffic(), (std::vector<std::string>{"SwitchOff", "SendRequest 13 0"}));
    host->Idle(120);
    EXPECT_EQ(Count("SendRequest 9 0"), 0u);  // no more version requests
    EXPECT_TRUE(MutexFree(names.mutex));
    EXPECT_EQ(MemObserverRefs(), 1);
}

TEST_F(Attached, ARefusedHandoverTakesNothingAndIsTriedAgain) {
    auto mixer = std::make_unique<SilentMixer>(names.mutex);
    ASSERT_TRUE(mixer->held());
    ListChanged();
    host->Idle();
    // Asked, and not waited for: the request stands while the idle calls look again.
    EXPECT_FALSE(hvl->deviceTaken());
    EXPECT_TRUE(hvl->handoverPending());
    EXPECT_TRUE(EventSet(names.event));
    xhplat::SleepMs(120);  // past the hand-over wait (100 ms here)
    host->Idle();
    EXPECT_FALSE(hvl->handoverPending());
    EXPECT_FALSE(hvl->deviceTaken());
    EXPECT_EQ(Count("SendRequest 13 1"), 0u);
    EXPECT_EQ(MemObserverRefs(), 1);
    EXPECT_FALSE(EventSet(names.event));  // withdrawn
    // Once the mixer lets go, the next try after the pause takes it.
    mixer.reset();
    xhplat::SleepMs(40);
    host->Idle();
    EXPECT_TRUE(hvl->deviceTaken());
    EXPECT_EQ(Count("SendRequest 13 1"), 1u);
}

TEST_F(Attached, ADeviceGoneWhileTheMixerIsAskedTakesTheRequestBack) {
    auto mixer = std::make_unique<SilentMixer>(names.mutex);
    ASSERT_TRUE(mixer->held());
    hvl->setHandoverTimes(3000, 30);
    ListChanged();
    host->Idle();
    ASSERT_TRUE(hvl->handoverPending());
    ASSERT_TRUE(EventSet(names.event));
    // Unplugged before the mixer answers: the request is withdrawn, and none of what a
    // taken device is sent on leaving goes out.
    ASSERT_EQ(hub->SetDevices(nullptr, 0), S_OK);
    hub->Flush();
    memory->ClearLog();
    host->Idle();
    EXPECT_FALSE(hvl->handoverPending());
    EXPECT_FALSE(hvl->deviceTaken());
    EXPECT_FALSE(EventSet(names.event));
    EXPECT_TRUE(Traffic().empty());
    // Plugged in again with the mixer gone: taken on the next look.
    mixer.reset();
    ASSERT_TRUE(xhln4_test::ListOneDevice(hub));
    host->Idle();
    EXPECT_TRUE(hvl->deviceTaken());
    EXPECT_FALSE(hvl->handoverPending());
    EXPECT_EQ(Count("SendRequest 13 1"), 1u);
}

TEST_F(Attached, AFailedConnectGivesTheDeviceBackAndIsTriedAgain) {
    // Taken and left once (left disconnected), then plugged in while the device memory
    // cannot reach it.
    ListChanged();
    host->Idle();
    ASSERT_TRUE(hvl->deviceTaken());
    ASSERT_EQ(hub->SetDevices(nullptr, 0), S_OK);
    hub->Flush();
    host->Idle();
    ASSERT_FALSE(hvl->deviceTaken());
    memory->SetDevicePresent(false);
    memory->ClearLog();
    ASSERT_TRUE(xhln4_test::ListOneDevice(hub));
    host->Idle();
    EXPECT_FALSE(hvl->deviceTaken());
    EXPECT_TRUE(MutexFree(names.mutex));  // the mixer is not locked out
    EXPECT_EQ(Count("SendRequest 13 1"), 0u);
    EXPECT_EQ(MemObserverRefs(), 1);
    memory->SetDevicePresent(true);
    xhplat::SleepMs(40);  // past the retry pause
    host->Idle();
    EXPECT_TRUE(hvl->deviceTaken());
    EXPECT_EQ(Count("SendRequest 13 1"), 1u);
    EXPECT_FALSE(MutexFree(names.mutex));
}

TEST_F(Attached, WithoutTheRequestEventAFreeDeviceIsTakenAndAHeldOneNeverWaited) {
    // A mutex under the event's name: the event cannot be made, the mixer cannot be asked.
    nxsync::CNXMutex squatter;
    ASSERT_TRUE(squatter.create(names.event.c_str()));
    auto mixer = std::make_unique<SilentMixer>(names.mutex);
    ListChanged();
    host->Idle();
    EXPECT_FALSE(hvl->deviceTaken());
    EXPECT_FALSE(hvl->handoverPending());  // nothing to wait for
    mixer.reset();
    xhplat::SleepMs(40);
    host->Idle();
    EXPECT_TRUE(hvl->deviceTaken());
    EXPECT_EQ(Count("SendRequest 13 1"), 1u);
}

TEST_F(Attached, TheMixerConsoleAndThePortRegistryUpdates) {
    ListChanged();
    host->Idle();
    hvl->flags().assignPanesRequested = 0;
    xh::wshost::ChannelOptions ch;
    ch.name = u"Audio 1";
    host->AddChannel(ch);  // message 1 from "QPN Mixer": one qualifying channel now
    EXPECT_TRUE(hvl->flags().assignPanesRequested);
    hvl->flags().assignPanesRequested = 0;
    host->TriggerUpdate("QPN Mixer", 1);  // same count
    EXPECT_FALSE(hvl->flags().assignPanesRequested);
    ch.qualifying = false;
    host->AddChannel(ch);  // not counted
    EXPECT_FALSE(hvl->flags().assignPanesRequested);
    ASSERT_TRUE(host->RemoveChannel(0));  // one qualifying channel fewer: 1 -> 0
    EXPECT_TRUE(hvl->flags().assignPanesRequested);
    hvl->flags().assignPanesRequested = 0;

    host->TriggerUpdate("port registry", 7);
    EXPECT_FALSE(hvl->flags().assignPanesRequested);
    hvl->flags().inputPortsChanged = 1;
    host->TriggerUpdate("port registry", 7);
    EXPECT_TRUE(hvl->flags().assignPanesRequested);
    EXPECT_FALSE(hvl->flags().inputPortsChanged);
}

TEST_F(Attached, DeviceChangesDuringDetachStayClean) {
    ListChanged();
    host->Idle();
    Answer();
    host->Idle();
    std::atomic<bool> stop{false};
    std::thread device([&] {
        for (int i = 0; !stop; ++i) memory->InjectChange(uint16_t(28 + i % 20), uint16_t(i % 4), i % 2);
    });
    ASSERT_EQ(hub->SetDevices(nullptr, 0), S_OK);
    hub->Flush();
    host->Idle();
    stop = true;
    device.join();
    EXPECT_FALSE(hvl->deviceTaken());
    EXPECT_EQ(MemObserverRefs(), 1);
}

namespace {

using xhln4_test::Beside;

using xhln4_test::Logged;

// The newest fake device memory object: the started extension's live one.
xh::fakes::IFakeDeviceMemory* NewestDeviceMemory() {
    xh::fakes::IFakeDeviceMemoryHub* hub = nullptr;
    if (xhplat::CreateInstance(xh::fakes::kCLSID_FakeDeviceMemoryHub, nullptr, xh::fakes::kIID_IFakeDeviceMemoryHub,
                               reinterpret_cast<void**>(&hub)) != S_OK)
        return nullptr;
    xh::client::IXHQuorvel* q = nullptr;
    xh::fakes::IFakeDeviceMemory* memory = nullptr;
    if (hub->InstanceCount() && hub->GetInstance(hub->InstanceCount() - 1, &q) == S_OK) {
        q->QueryInterface(xh::fakes::kIID_IFakeDeviceMemory, reinterpret_cast<void**>(&memory));
        q->Release();
    }
    hub->Release();
    return memory;
}

}  // namespace

TEST(DeviceWindows, TheSetupWindowOpensOnRequestAndClosesWhenTheDeviceGoes) {
    xh::fakes::IFakeUsbBulkHub* bulk = xhln4_test::HubWithOneDevice();
    ASSERT_NE(bulk, nullptr);
    {
        Host host;
        ASSERT_TRUE(host.LoadModule(Beside(XHLN4_EXTENSION_FILE)));
        ASSERT_EQ(host.StartExtensions(), 1);
        xh::fakes::IFakeDeviceMemory* memory = NewestDeviceMemory();
        ASSERT_NE(memory, nullptr);
        host.TriggerUpdate("port registry", 100);
        // The module uses the mixer's own hand-over names, which a mixer elsewhere on the
        // machine may hold for a moment: idle until the device is taken.
        auto taken = [&] {
            const auto log = xh::fakes::ReadLog(memory);
            return std::find(log.begin(), log.end(), "SendRequest 13 1") != log.end();
        };
        for (int t = 0; t < 10000 && !taken(); t += 5) {
            host.Idle();
            if (!taken()) xhplat::SleepMs(5);
        }
        ASSERT_TRUE(taken());
        ASSERT_EQ(memory->InjectStatus(xh::client::kStatusVersions, nullptr, 0), S_OK);
        host.Idle();

        // The device answers: the action opens the window.
        ASSERT_EQ(host.PerformAction("Devices", "Audio Hardware Setup     ", false), 0);
        host.Idle();
        auto windows = host.Windows();
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(windows[0].templateName, "AudioHardwareSetupPanel");
        EXPECT_EQ(windows[0].title, u"Kestrafin XH-LN4 Hardware Setup");
        EXPECT_TRUE(windows[0].open);
        // Asked again while open: brought forward.
        ASSERT_EQ(host.PerformAction("Devices", "Audio Hardware Setup     ", false), 0);
        EXPECT_TRUE(Logged(host, "window 0: activated"));

        // The user closes it; the next request opens a new one.
        host.CloseWindow(0);
        ASSERT_EQ(host.PerformAction("Devices", "Audio Hardware Setup     ", false), 0);
        host.Idle();
        windows = host.Windows();
        ASSERT_EQ(windows.size(), 2u);
        EXPECT_TRUE(windows[1].open);

        // The device goes: the window closes on the next idle call and the device is left.
        ASSERT_EQ(bulk->SetDevices(nullptr, 0), S_OK);
        bulk->Flush();
        host.Idle();
        EXPECT_FALSE(host.Windows()[1].open);
        EXPECT_TRUE(Logged(host, "devices: \"Audio Hardware Setup     \" removed"));
        const auto log = xh::fakes::ReadLog(memory);
        EXPECT_NE(std::find(log.begin(), log.end(), "SendRequest 13 0"), log.end());
        memory->Release();
        EXPECT_EQ(host.StopExtensions(), 1);
    }
    xhln4_test::ReleaseHub(bulk);
}

namespace {

bool StartMixerSide(xhplat::Process& process, const std::vector<std::string>& args) {
    std::vector<std::u16string> wide;
    for (const std::string& a : args) wide.emplace_back(a.begin(), a.end());
    return process.Start(Beside(XHLN4_MIXER_SIDE_FILE), wide);
}

}  // namespace

TEST_F(Attached, TheMixerInAnotherProcessGivesTheDeviceAndRegainsItAfterTheDetach) {
    const std::string heldName = names.event + "-held";
    nxsync::CNXEvent held;
    ASSERT_TRUE(held.create(heldName.c_str(), false));
    xhplat::Process mixer;
    ASSERT_TRUE(StartMixerSide(mixer, {"give", names.event, names.mutex, heldName}));
    ASSERT_TRUE(held.waitSignaled(10000));  // the mixer owns the device

    hvl->setHandoverTimes(3000, 30);
    ListChanged();
    ASSERT_TRUE(IdleUntilTaken());
    EXPECT_EQ(Count("SendRequest 13 1"), 1u);

    ASSERT_EQ(hub->SetDevices(nullptr, 0), S_OK);
    hub->Flush();
    host->Idle();
    EXPECT_FALSE(hvl->deviceTaken());
    EXPECT_TRUE(held.waitSignaled(10000));  // the mixer has it again
    uint32_t code = 99;
    mixer.Wait(10000, &code);
    EXPECT_EQ(code, 0u);
}

// A hung mixer holds the device: the UI thread asks and goes on; each idle call only looks.
// Had the call waited the 3000 ms out, the request would be withdrawn by now.
TEST_F(Attached, AHungMixerInAnotherProcessNeverHoldsTheUiThread) {
    const std::string heldName = names.event + "-held";
    nxsync::CNXEvent held;
    ASSERT_TRUE(held.create(heldName.c_str(), false));
    xhplat::Process mixer;
    ASSERT_TRUE(StartMixerSide(mixer, {"silent", names.mutex, heldName, "300"}));
    ASSERT_TRUE(held.waitSignaled(10000));

    hvl->setHandoverTimes(3000, 30);
    ListChanged();
    host->Idle(3);
    EXPECT_FALSE(hvl->deviceTaken());
    EXPECT_TRUE(EventSet(names.event));
    EXPECT_EQ(Count("SendRequest 13 1"), 0u);
    uint32_t code = 99;
    mixer.Wait(10000, &code);
    ASSERT_EQ(code, 0u);
    host->Idle();  // let go within the wait: taken on the next look
    EXPECT_TRUE(hvl->deviceTaken());
    EXPECT_FALSE(EventSet(names.event));
}

TEST_F(Attached, AMixerKilledHoldingTheDeviceLeavesItToTheExtension) {
    const std::string heldName = names.event + "-held";
    nxsync::CNXEvent held;
    ASSERT_TRUE(held.create(heldName.c_str(), false));
    xhplat::Process mixer;
    ASSERT_TRUE(StartMixerSide(mixer, {"dies", names.mutex, heldName, "200"}));
    ASSERT_TRUE(held.waitSignaled(10000));

    hvl->setHandoverTimes(3000, 30);
    ListChanged();
    host->Idle();
    uint32_t code = 99;
    mixer.Wait(10000, &code);
    ASSERT_EQ(code, 5u);  // ended owning the mutex
    host->Idle();
    EXPECT_TRUE(hvl->deviceTaken());
    EXPECT_EQ(Count("SendRequest 13 1"), 1u);
    EXPECT_FALSE(MutexFree(names.mutex));

    // Left again: the mutex is released, not kept by the dead mixer's turn.
    ASSERT_EQ(hub->SetDevices(nullptr, 0), S_OK);
    hub->Flush();
    host->Idle();
    EXPECT_FALSE(hvl->deviceTaken());
    EXPECT_TRUE(MutexFree(names.mutex));
}
