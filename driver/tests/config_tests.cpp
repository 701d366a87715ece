// Configuration of the simulated device and its variants, and the latency of a rate.
#include <string>

#include "driver/config/configure.h"
#include "driver_fixture.h"

namespace xh::driver::test {
namespace {

struct Config : DriverFixture {};

TEST_F(Config, Uac2ClockRangeGivesTheRateMaskAndTheMakerName) {
    ASSERT_EQ(plug(), STATUS_SUCCESS);
    const zkusb::ZKUSB_DEVICE_INFO& r = *ext()->deviceInfo;
    // 44100..192000: bits 3 (44100) to 8 (192000) = 0x1F8.
    EXPECT_EQ(r.RateMask, 0x1F8u);
    EXPECT_EQ(std::u16string(r.DeviceName), u"Teskar XH-LN4");
    EXPECT_EQ(r.InChannels, 4u);
    EXPECT_EQ(r.OutChannels, 4u);
    EXPECT_GT(r.InFrameBytes, 0u);
    EXPECT_GT(r.OutFrameBytes, 0u);
}

TEST_F(Config, NaChannelsAreHidden) {
    sim::DeviceConfig c;
    c.inputNames = {"In 1", "NA", "In 3", "NA"};
    ASSERT_EQ(plug(c), STATUS_SUCCESS);
    EXPECT_EQ(ext()->deviceInfo->InChannels, 2u);
    EXPECT_EQ(ext()->deviceInfo->OutChannels, 4u);
}

TEST_F(Config, InputLatencyOfAFullSpeedDevice) {
    ASSERT_EQ(plug(), STATUS_SUCCESS);
    DEVEXT* e = ext();
    static constexpr devices::LatencyRateRow rows[1] = {{44100, 37, 0, 0}};
    const devices::LatencyProfile profile{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, rows};
    const devices::LatencyProfile* saved = e->latencyProfile;
    const ULONG savedPackets = e->packetsPerMs, savedHigh = e->highSpeed;
    e->latencyProfile = &profile;
    e->packetsPerMs = 1;
    e->highSpeed = 0;
    ZKUSB_STREAM_PARAMS p{};
    p.InBufferOperationOffset = 0x90000000;
    p.ClassicFramesPerIrp = 4;
    ULONG parts[11];
    ComputeRateLatency(e, p, 44100, parts);
    // transfer = 44100 x (4 x 1 + 0) / (1 x 1000) = 176; total = 37 + 176 = 213.
    EXPECT_EQ(parts[3], 176u);
    EXPECT_EQ(parts[4], 213u);
    // Without bit 31 the transfer part is rate x (hub + offset) / 1000 = 0.
    p.InBufferOperationOffset = 0x10000000;
    ComputeRateLatency(e, p, 44100, parts);
    EXPECT_EQ(parts[4], 37u);
    e->latencyProfile = saved;
    e->packetsPerMs = savedPackets;
    e->highSpeed = savedHigh;
}

}  // namespace
}  // namespace xh::driver::test
