// The extension on the real device memory server and the simulated XH-LN4 behind the bulk
// library double: taking the device, the default scene reaching the device's memory, and
// leaving it again.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "factory.h"
#include "hvl.h"
#include "test_support.h"
#include "wshost/host.h"
#include "xhplat/com.h"
#include "xhplat/process.h"
#include "xhplat/thread.h"
#include "xhclient/elements.h"

using namespace Kestrafin;
using namespace Kestrafin::Xhln4;
using enum xh::client::Element;

namespace {

template <class F>
bool WaitUntil(F done, int ms = 5000) {
    for (int t = 0; t < ms; t += 5) {
        if (done()) return true;
        xhplat::SleepMs(5);
    }
    return done();
}

class OnTheSimulatedDevice : public ::testing::Test {
protected:
    void SetUp() override {
        hub = xhln4_test::BulkHub();
        ASSERT_NE(hub, nullptr);
        hub->Reset();
        hub->SetSimulatedDevice(true);
        ASSERT_TRUE(xhln4_test::ListOneDevice(hub));
        const std::u16string server =
            xhplat::FolderOf(xhplat::ModuleFilePath()) + xhplat::kPathSeparator + XH_QUORVEL_SERVER_FILE;
        ASSERT_EQ(xhplat::RegisterInprocServer(xhplat::ToGuid(xh::ids::kClsidQuorvel), server, u"Both", u"Quorvel"),
                  S_OK);
    }
    void TearDown() override {
        if (hvl) {
            hvl->terminate();
            hvl->release();
        }
        host.reset();
        if (hub) hub->Flush();
        xhln4_test::ReleaseHub(hub);
        xhln4_test::RestoreServers();
    }

    int32_t Device(uint16_t element, uint16_t channel) {
        int32_t v = -1;
        hub->SimulatedValue(element, channel, &v);
        return v;
    }
    // Idle passes until `done`, as the host's idle timer would run them.
    template <class F>
    bool IdleUntil(F done) {
        return WaitUntil([&] {
            host->Idle();
            return done();
        });
    }

    xh::fakes::IFakeUsbBulkHub* hub = nullptr;
    std::unique_ptr<xh::wshost::Host> host;
    XH_HVL* hvl = nullptr;
};

}  // namespace

TEST_F(OnTheSimulatedDevice, TheDefaultSceneReachesTheDeviceAndTheDeviceIsLeftAgain) {
    // The device as another panel left it: inputs 1 and 2 paired (ChPairOnf 0, ChFaderLinkOnf 1
    // on channel 0) and a compressor drive (FxCompDrive 29, instance 2) away from its start.
    ASSERT_EQ(hub->SimulateChange(ChPairOnf, 0, 1), S_OK);
    ASSERT_EQ(hub->SimulateChange(ChFaderLinkOnf, 0, 1), S_OK);
    const int32_t drive = Device(FxCompDrive, 1);
    ASSERT_EQ(hub->SimulateChange(FxCompDrive, 1, drive + 7), S_OK);
    ASSERT_EQ(Device(FxCompDrive, 1), drive + 7);

    host = std::make_unique<xh::wshost::Host>();
    hvl = xhln4_test::StartHvl(*host, xhln4_test::UniqueHandoverNames("xhln4-stack"));
    ASSERT_NE(hvl, nullptr);
    // The live object is the real one, not the double.
    void* fake = nullptr;
    EXPECT_EQ(hvl->deviceMemory()->QueryInterface(xh::fakes::kIID_IFakeDeviceMemory, &fake), E_NOINTERFACE);
    gIdleCounter = 0;

    host->TriggerUpdate("port registry", 100);
    host->Idle();
    ASSERT_TRUE(hvl->deviceTaken());
    // The device's version answer comes back through the server's status observer.
    ASSERT_TRUE(IdleUntil([&] { return hvl->flags().deviceAnswered != 0; }));
    host->Idle();
    // The pairing stays; the drive is back at its start value, in the device itself.
    EXPECT_TRUE(WaitUntil([&] { return Device(FxCompDrive, 1) == drive; }));
    EXPECT_EQ(Device(ChPairOnf, 0), 1);
    EXPECT_EQ(Device(ChFaderLinkOnf, 0), 1);
    int32_t live = -1;
    EXPECT_EQ(hvl->deviceMemory()->GetValue(FxCompDrive, 1, &live, 0), S_OK);
    EXPECT_EQ(live, drive);

    // A device change reaches the live object through the observers the attachment advised.
    ASSERT_EQ(hub->SimulateChange(FxCompDrive, 2, drive + 3), S_OK);
    EXPECT_TRUE(WaitUntil([&] {
        int32_t v = -1;
        return hvl->deviceMemory()->GetValue(FxCompDrive, 2, &v, 0) == S_OK && v == drive + 3;
    }));

    // The interface goes: the next idle call leaves it and the service disconnects.
    ASSERT_EQ(hub->SetDevices(nullptr, 0), S_OK);
    hub->Flush();
    host->TriggerUpdate("port registry", 100);
    host->Idle();
    EXPECT_FALSE(hvl->deviceTaken());
    EXPECT_FALSE(hvl->flags().deviceAnswered);
    EXPECT_EQ(hvl->deviceMemory()->IsConnected(), S_FALSE);
}

// Processor time of the calling thread, in microseconds.
uint64_t CpuMicros() {
    const xhplat::ThreadCpuTimes t = xhplat::CurrentThreadCpuTimes();
    return t.userMicros + t.systemMicros;
}

// How much slower than an idle machine this one runs now: the processor time of work like a
// plug-in's load (fresh memory filled, 32 MiB), the fastest of three, against what it takes
// on an idle machine. At least 1.
double MachineSlowdown() {
    constexpr size_t kBytes = size_t(32) << 20;
    constexpr double kIdleMachineMicros = 10'000;
    uint64_t fastest = ~uint64_t(0);
    for (int i = 0; i < 3; ++i) {
        const uint64_t start = CpuMicros();
        auto block = std::make_unique<double[]>(kBytes / sizeof(double));
        fastest = std::min(fastest, CpuMicros() - start + uint64_t(block[kBytes / sizeof(double) - 1]));
    }
    return std::max(1.0, double(fastest) / kIdleMachineMicros);
}

// The host's UI thread through an attach and a replug, with the real device memory server and
// the nine real interface-model plug-ins in the hosted slots: no idle call works longer than
// 50 ms on an idle machine. Held to it is the UI thread's processor time in the call, which
// other programs on a loaded machine do not add to. The bound holds unscaled; only as a guard
// for a machine under heavy load (a virtual one above all), which makes the thread's own work
// slower too, it grows with the slowdown of a reference job measured in the same run. What does not depend on the machine is held
// exactly: no idle call loads more than one plug-in. A call that waits (for the mixer, the
// device) shows in its wall time, held to 1 s on an idle machine, and likewise grown with the
// slowdown (so a wait is caught where the machine is idle enough to tell).
TEST_F(OnTheSimulatedDevice, NoIdleCallHoldsTheUiThreadThroughAnAttachAndAReplug) {
    constexpr double kLongestIdleWorkMicros = 50'000;
    constexpr double kLongestIdleWaitMicros = 1'000'000;
    host = std::make_unique<xh::wshost::Host>();
    ASSERT_TRUE(xhln4_test::LoadLinkedPlugins(*host));
    hvl = xhln4_test::StartHvl(*host, xhln4_test::UniqueHandoverNames("xhln4-idle"));
    ASSERT_NE(hvl, nullptr);
    const double slowdownBefore = MachineSlowdown();
    host->ResetIdleTimes();
    int mostPluginsInACall = 0;
    auto idle = [&] {
        const int before = hvl->hostedPluginsLoaded();
        host->Idle();
        mostPluginsInACall = std::max(mostPluginsInACall, hvl->hostedPluginsLoaded() - before);
    };
    auto attached = [&] {
        return hvl->deviceTaken() && hvl->flags().deviceAnswered && !hvl->hostedSlotsLoading() &&
               hvl->hostedSlot(XH_HVL::kHostedSlots - 1) != nullptr;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round ? "replugged" : "attached");
        host->TriggerUpdate("port registry", 100);
        ASSERT_TRUE(WaitUntil([&] {
            idle();
            return attached();
        }));
        EXPECT_EQ(hvl->hostedPluginsLoaded(), XH_HVL::kHostedSlots);
        for (int i = 0; i < 5; ++i) idle();  // the default scene, the panes, the rate
        // The interface goes and comes back.
        ASSERT_EQ(hub->SetDevices(nullptr, 0), S_OK);
        hub->Flush();
        host->TriggerUpdate("port registry", 100);
        idle();
        ASSERT_FALSE(hvl->deviceTaken());
        ASSERT_TRUE(xhln4_test::ListOneDevice(hub));
    }
    const xh::wshost::Host::IdleCallTimes t = host->IdleTimes();
    const double slowdown = std::min(slowdownBefore, MachineSlowdown());
    std::printf("idle calls: %llu, longest: %.1f ms processor time (%.1f ms in its own code), %.1f ms wall time; "
                "machine %.1f times slower than idle\n",
                static_cast<unsigned long long>(t.calls), t.longestCpuMicros / 1000.0, t.longestUserMicros / 1000.0,
                t.longestWallMicros / 1000.0, slowdown);
    EXPECT_EQ(mostPluginsInACall, 1);
    EXPECT_LE(double(t.longestCpuMicros), kLongestIdleWorkMicros * slowdown);
    EXPECT_LE(double(t.longestWallMicros), kLongestIdleWaitMicros * slowdown);
}
