// The extension on the real device memory server and the simulated XH-LN4 behind the bulk
// library double: taking the device, the default scene reaching the device's memory, and
// leaving it again.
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
