// Configuration of the simulated device and its variants, and the latency of a rate.
#include <string>
#include <vector>

#include "driver/config/configure.h"
#include "driver_fixture.h"
#include "xhsim/descriptors.h"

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

// Both directions by every offset mode, with and without eighths and the transfer flag; rate
// 48000 and the profile row {48000, in extra 10, out extra 20}.
TEST_F(Config, LatencyPartsByOperationOffset) {
    ASSERT_EQ(plug(), STATUS_SUCCESS);
    DEVEXT* e = ext();
    static constexpr devices::LatencyRateRow rows[2] = {{44100, 99, 99, 0}, {48000, 10, 20, 0}};
    // Offsets: input 1 ms, hub 2 ms; output 3 ms, hub 1 ms.
    const devices::LatencyProfile profile{0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 1, 2, rows};
    const devices::LatencyProfile* savedProfile = e->latencyProfile;
    const ULONG savedPackets = e->packetsPerMs, savedHigh = e->highSpeed, savedHubs = e->hubCount;
    const auto savedWalk = e->config->walk;
    e->latencyProfile = &profile;
    struct Case {
        const char* what;
        ULONG highSpeed, packets, hubs, inWord, inHub, outWord, outHub, bufferFlags;
        ULONG parts[11];
    };
    const Case cases[] = {
        // In mode 1 far, 3 ms: ms 3+2+1 = 6, packets 48; transfer 48000 x (2 x 8 + 48) / 8000 = 384.
        // Out mode 1, 4 ms: ms 4+1+3 = 8, packets 64, transfer 48000 x 64 / 8000 = 384; without
        // the transfer flag total 20 + 48000 x (1+3) / 1000 = 212; lead (4+1+1) x 8 = 48.
        {"milliseconds, profile offsets, far hub", 1, 8, 2, 0x90000003, 0, 0x10000004, 0, 0,
         {6, 48, 10, 384, 394, 8, 64, 20, 384, 212, 48}},
        // In mode 0 eighths, 5/8 ms over hub 3: packets 8 x 3 + 8 x 5 / 8 = 29, ms 3; bit 7 drops
        // the frames per request: transfer 48000 x 29 / 8000 = 174. Out mode 0 eighths 16/8 over
        // hub 2: packets 16 + 16 = 32, ms 4, transfer 192, total 20 + 48000 x 2 / 1000 = 116; lead 1.
        {"eighths and the hub parameter", 1, 8, 3, 0xC0000005, 3, 0x40000010, 2, 0x80,
         {3, 29, 10, 174, 184, 4, 32, 20, 192, 116, 1}},
        // Full speed near: hubs count 0. In mode 1, 2 ms: ms 2+1 = 3; without the transfer flag
        // 48000 x 1 / 1000 = 48. Out mode 1 eighths 16/8 with the flag: packets 3 + 2 = 5, ms 5,
        // transfer 48000 x 5 / 1000 = 240, total 260; lead 16 x 8 / 1 + 1 x (0+1) = 129.
        {"near hub, transfer from the offsets", 0, 1, 1, 0x10000002, 7, 0xD0000010, 7, 0,
         {3, 3, 10, 48, 58, 5, 5, 20, 240, 260, 129}},
        // Mode 2 takes neither, mode 3 the profile hub only: in 1 ms, out 2+1 = 3 ms.
        {"modes 2 and 3", 1, 8, 2, 0xA0000001, 0, 0xB0000002, 0, 0,
         {1, 8, 10, 48000 * (16 + 8) / 8000, 10 + 144, 3, 24, 20, 144, 20 + 144, 1}},
    };
    for (const Case& c : cases) {
        e->highSpeed = c.highSpeed;
        e->packetsPerMs = c.packets;
        e->hubCount = c.hubs;
        ZKUSB_STREAM_PARAMS p{};
        p.ClassicFramesPerIrp = 4;
        p.ClassicFramesPerIrp2 = 2;
        p.InBufferOperationOffset = c.inWord;
        p.InHubOffset = c.inHub;
        p.OutBufferOperationOffset = c.outWord;
        p.OutHubOffset = c.outHub;
        p.BufferFlags = c.bufferFlags;
        ULONG parts[11];
        ComputeRateLatency(e, p, 48000, parts);
        for (int i = 0; i < 11; ++i) EXPECT_EQ(parts[i], c.parts[i]) << c.what << " part " << i;
    }
    // 44.1 kHz high speed, near, four frames per request and 7 ms of output (mode 3: the hub
    // counts 0 when near). The input takes the profile's 1 ms offset: 44100 x (32 + 8) / 8000 =
    // 220.5, the output 44100 x 56 / 8000 = 308.7. Both together are 529.2 frames, so the output
    // part is 529 - 220 = 309 and its total 99 + 309: input + output are the frames both carry.
    {
        e->highSpeed = 1;
        e->packetsPerMs = 8;
        e->hubCount = 1;
        ZKUSB_STREAM_PARAMS p{};
        p.ClassicFramesPerIrp2 = 4;
        p.InBufferOperationOffset = 0x90000000;
        p.OutBufferOperationOffset = 0xB0000007;
        ULONG parts[11];
        ComputeRateLatency(e, p, 44100, parts);
        EXPECT_EQ(parts[3], 220u);
        EXPECT_EQ(parts[4], 99u + 220u);
        EXPECT_EQ(parts[8], 309u);
        EXPECT_EQ(parts[9], 99u + 309u);
    }
    // Bulk: 48000 x 100 / 8000 = 600, down to a multiple of 7 = 595; input transfer 0.
    e->config->walk.transferType = 2;
    e->config->walk.playback.packetsPerRequest = 7;
    ZKUSB_STREAM_PARAMS p{};
    p.OutBulkOperationOffset = 100;
    ULONG parts[11];
    ComputeRateLatency(e, p, 48000, parts);
    EXPECT_EQ(parts[3], 0u);
    EXPECT_EQ(parts[4], 10u);
    EXPECT_EQ(parts[8], 595u);
    EXPECT_EQ(parts[9], 615u);
    // A rate without a row has no table extra: 96000 x 100 / 8000 = 1200, down to 1197.
    ComputeRateLatency(e, p, 96000, parts);
    EXPECT_EQ(parts[4], 0u);
    EXPECT_EQ(parts[9], 1197u);

    e->config->walk = savedWalk;
    e->latencyProfile = savedProfile;
    e->packetsPerMs = savedPackets;
    e->highSpeed = savedHigh;
    e->hubCount = savedHubs;
}

}  // namespace
}  // namespace xh::driver::test

namespace xh::driver::test {
namespace {

// Version 1 devices that do not answer the rate request: the rate comes from the mask.
TEST_F(Config, Uac1RateChoiceWithoutARequestedRate) {
    struct Case {
        std::vector<uint32_t> rates;
        ULONG expected;
    };
    for (const Case& c : {Case{{44100, 48000}, 44100}, Case{{48000, 96000}, 96000}}) {
        sim::DeviceConfig d = sim::DeviceConfig::uac1FullSpeed();
        d.vendorRequests &= ~devices::vendorRequestBit(devices::kVrRate);
        d.rates = c.rates;
        d.initialRate = c.rates[0];
        ASSERT_EQ(plug(d), STATUS_SUCCESS);
        EXPECT_EQ(ext(sims.size() - 1)->deviceInfo->SampleRate, c.expected) << c.rates[1];
    }
}

TEST_F(Config, TheDevicesOwnAlternateSettingTakesOneRepeat) {
    sim::DeviceConfig d;
    d.secondAltSubslot = 4;  // both settings carry 4-byte samples: either may pair with the other
    d.preferredPlaybackAlt = 2;
    ASSERT_EQ(plug(d), STATUS_SUCCESS);
    const zkusb::ZKUSB_DEVICE_INFO& r = *ext()->deviceInfo;
    EXPECT_EQ(r.InAltSetting, 1);
    EXPECT_EQ(r.OutAltSetting, 2);
    // Every attempt reads the clock selector once: two attempts, the second agreed.
    size_t selectorReads = 0;
    for (const auto& l : dev().log.controls(0xA1, 1))
        if (l.setup.wValue == 0x0100 && (l.setup.wIndex >> 8) == sim::kIdClockSelector) ++selectorReads;
    EXPECT_EQ(selectorReads, 2u);
    EXPECT_EQ(dev().log.controls(0xC0, devices::kVrPreferredAlt).size(), 4u);
}

TEST_F(Config, CommonBuffersFollowTheLargestStreamingPacket) {
    sim::DeviceConfig d = sim::DeviceConfig::uac1FullSpeed();
    d.captureChannels = 8;
    ASSERT_EQ(plug(d), STATUS_SUCCESS);
    const ConfigState* s = ext()->config;
    ASSERT_EQ(ext()->quirks.transactionsPerInterval, 1u);
    // Capture: (48000 + 999) / 1000 + 1 = 49 frames x 8 channels x 4 bytes = 1568 bytes, x 1
    // transaction x 1 packet per ms x 8 = 12544. Playback (784 bytes) and feedback are raised to
    // 1024: 1024 x 8 = 8192.
    EXPECT_EQ(s->commonBufferBytes[kCaptureStream], 12544u);
    EXPECT_EQ(s->commonBufferBytes[kPlaybackStream], 8192u);
    EXPECT_EQ(s->commonBufferBytes[kFeedbackStream], 8192u);
    for (const auto& stream : s->commonBuffers)
        for (PVOID b : stream) EXPECT_NE(b, nullptr);
}

// High speed, and the outside codec with two transactions per interval: every stream's packet
// is below 1024 bytes, so 1024 x transactions x 8 packets per ms x 8.
TEST_F(Config, CommonBuffersScaleWithPacketsAndTransactions) {
    ASSERT_EQ(plug(), STATUS_SUCCESS);
    EXPECT_EQ(ext()->config->commonBufferBytes[kCaptureStream], 1024u * 1 * 8 * 8);
    EXPECT_EQ(ext()->config->commonBufferBytes[kFeedbackStream], 1024u * 1 * 8 * 8);
    sim::DeviceConfig codec;
    codec.vendorId = 0x08BB;
    codec.productId = 0x2900;
    plug(codec);
    ASSERT_EQ(ext(1)->quirks.transactionsPerInterval, 2u);
    EXPECT_EQ(ext(1)->config->commonBufferBytes[kPlaybackStream], 1024u * 2 * 8 * 8);
}

struct Monitor : DriverFixture {
    NTSTATUS claim(FILE_OBJECT* f) {
        ULONG_PTR returned = 0;
        return ioctl(f, zkusb::IOCTL_ZKUSB_CLAIM_PLYX, nullptr, 0, nullptr, 0, &returned);
    }
    int64_t nowMs() { return machine.now() / 10000; }
};

TEST_F(Monitor, AClockChangeOnTheDeviceIsFollowedAndHoldsClaimsOff) {
    // Full speed: the log's frame numbers are milliseconds.
    ASSERT_EQ(plug(sim::DeviceConfig::uac1FullSpeed()), STATUS_SUCCESS);
    DEVEXT* e = ext();
    ASSERT_EQ(e->deviceInfo->SampleRate, 44100u);
    FILE_OBJECT* file = openControl();
    const ULONG before = e->config->configurations;
    dev().device.selectClockSource(1);  // external, 48000 Hz
    const int64_t changed = nowMs();
    // The next poll, within a period and its two requests, starts the reconfiguration.
    machine.runFor(250 + 30);
    EXPECT_EQ(e->config->configurations, before + 1);
    machine.runFor(500);
    EXPECT_EQ(e->deviceInfo->SampleRate, 48000u);
    EXPECT_EQ(e->currentClockSource, 1u);
    // Claims are refused until 2 s after the poll that saw the change.
    EXPECT_EQ(claim(file), STATUS_ACCESS_DENIED);
    machine.runFor(2000 - (nowMs() - changed) - 100);
    EXPECT_EQ(claim(file), STATUS_ACCESS_DENIED);
    machine.runFor(350);
    EXPECT_EQ(claim(file), STATUS_SUCCESS);
    close(file);
}

// A new rate on the same source: followed with the rate flag alone, and claims are not held off.
TEST_F(Monitor, ARateChangeAloneIsFollowedWithoutAClaimHoldOff) {
    ASSERT_EQ(plug(sim::DeviceConfig::uac1FullSpeed()), STATUS_SUCCESS);
    DEVEXT* e = ext();
    FILE_OBJECT* file = openControl();
    dev().device.selectClockSource(1);  // external, 48000 Hz
    machine.runFor(2500);
    ASSERT_EQ(e->deviceInfo->SampleRate, 48000u);
    zkusb::ZKUSB_STATUS_BLOCK block{};
    KEVENT period;
    KeInitializeEvent(&period, SynchronizationEvent, false);
    e->lowLatencyClient = reinterpret_cast<LowLatencyClient*>(&block);
    e->clientStatusBlock = &block;
    e->clientPeriodEvent = &period;
    dev().device.setExternalRate(44100);
    machine.runFor(500);
    EXPECT_EQ(e->deviceInfo->SampleRate, 44100u);
    EXPECT_EQ(block.SampleRate, 44100u);
    EXPECT_EQ(block.Flags & zkusb::kFlagClockChanged, 0u);
    EXPECT_NE(block.Flags & zkusb::kFlagRateChanged, 0u);
    e->lowLatencyClient = nullptr;
    e->clientStatusBlock = nullptr;
    e->clientPeriodEvent = nullptr;
    EXPECT_EQ(claim(file), STATUS_SUCCESS);
    close(file);
}

// The interrupt names a source of the same rate: nothing to reconfigure.
TEST_F(Monitor, AnInterruptAtTheSameRateChangesNothing) {
    sim::DeviceConfig d;
    d.clocks[1].rate = 48000;
    ASSERT_EQ(plug(d), STATUS_SUCCESS);
    DEVEXT* e = ext();
    ASSERT_EQ(e->deviceInfo->SampleRate, 48000u);
    const ULONG before = e->config->configurations;
    dev().device.selectClockSource(1);
    machine.runFor(1000);
    EXPECT_EQ(e->config->configurations, before);
}

TEST_F(Monitor, TheControlInterruptReconfiguresAtTheNewRate) {
    sim::DeviceConfig d;
    d.clocks[1].rate = 96000;
    ASSERT_EQ(plug(d), STATUS_SUCCESS);
    DEVEXT* e = ext();
    ASSERT_EQ(e->deviceInfo->SampleRate, 48000u);
    dev().device.selectClockSource(1);
    machine.runFor(1000);
    EXPECT_EQ(e->deviceInfo->SampleRate, 96000u);
    EXPECT_EQ(e->currentClockSource, 1u);
    // The UAC2 device does not answer the rate request: the interrupt alone brought the change.
    EXPECT_FALSE(e->config->rateRequestSupported);
}

TEST_F(Monitor, FourFailedDeviceValueRoundsGiveUp) {
    ASSERT_EQ(plug(), STATUS_SUCCESS);
    DEVEXT* e = ext();
    ASSERT_EQ(e->config->deviceValueMask, 0xFu);
    dev().device.stallRequest(sim::kTypeVendor, devices::kVrDeviceValue);
    FILE_OBJECT* file = openControl();
    zkusb::ZKUSB_STATUS s{};
    ULONG_PTR returned = 0;
    // Three failed rounds in a row are still borne; the fourth gives up.
    for (int i = 0; i < 12 && e->config->failedValueRounds < 3; ++i) machine.runFor(250);
    ASSERT_EQ(e->config->failedValueRounds, 3u);
    EXPECT_EQ(e->config->deviceValueState, 0);
    EXPECT_EQ(e->config->deviceValueMask, 0xFu);
    machine.runFor(2000);
    ASSERT_EQ(ioctl(file, zkusb::IOCTL_ZKUSB_GET_STATUS, nullptr, 0, &s, sizeof s, &returned), STATUS_SUCCESS);
    EXPECT_EQ(s.DeviceValueState, -2);
    EXPECT_EQ(e->config->deviceValueMask, 0u);
    // Four rounds of four values each, then no more.
    const size_t asked = dev().log.controls(0xC0, devices::kVrDeviceValue).size();
    machine.runFor(1000);
    EXPECT_EQ(dev().log.controls(0xC0, devices::kVrDeviceValue).size(), asked);
    close(file);
}

}  // namespace
}  // namespace xh::driver::test
