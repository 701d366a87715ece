// The device's meters follow its own signal path. Values worked out by hand: a level of d dB
// shows as round((d + 80) * 8191 / 80), so -20 dB is 6143, -21 dB 6041, -30 dB 5119 and
// -13.98 dB (two signals of -20 dB in phase) 6760. Each 50 ms interval a level falls 1 dB; a
// peak waits 1000 ms (20 intervals) first.
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "xh/ids.h"
#include "xhclient/elements.h"
#include "xhsim/param_dialect.h"

using xh::sim::ParamDialect;
using xh::sim::SignalPath;
using namespace xh::client;

namespace signal_path_tests {

constexpr uint8_t M = xh::ids::kSysexManufacturerId;
using Bytes = std::vector<uint8_t>;

// Positions of the (level, peak) pairs in a frame.
constexpr size_t kInput1 = 0, kInput2 = 2, kReturnLeft = 8, kMasterLeft = 12, kMasterRight = 14;

std::vector<uint32_t> Values(const Bytes& frame) {
    std::vector<uint32_t> v;
    for (size_t i = 7; i + 3 < frame.size(); i += 3)
        v.push_back((uint32_t(frame[i]) << 14) | (uint32_t(frame[i + 1]) << 7) | frame[i + 2]);
    return v;
}

class DeviceMeters : public ::testing::Test {
protected:
    void SetUp() override {
        Bytes reply;
        ASSERT_TRUE(device.onFrame({0xF0, M, 0x30, 0x3E, 0x14, 0x02, 0x02, 0x32, 0x7F, 0xF7}, reply));
    }
    // The frame after `ticks` intervals.
    std::vector<uint32_t> After(int ticks) {
        Bytes frame;
        for (int i = 0; i < ticks; ++i) frame = device.meterTick();
        return Values(frame);
    }
    ParamDialect device;
};

TEST_F(DeviceMeters, AStillDeviceStaysAtTheFloor) {
    const auto v = After(100);
    ASSERT_EQ(v.size(), xh::client::kMeterFrameValues);
    EXPECT_EQ(v, std::vector<uint32_t>(xh::client::kMeterFrameValues, 0));
}

TEST_F(DeviceMeters, AnInputSignalMovesItsMeterAndTheMasterAndFallsBackWhenItStops) {
    device.signal().setInput(0, 0.1);  // -20 dB
    auto v = After(1);
    EXPECT_EQ(v[kInput1], 6143u);
    EXPECT_EQ(v[kInput1 + 1], 6143u);
    EXPECT_EQ(v[kInput2], 0u);
    EXPECT_EQ(v[kInput2 + 1], 0u);
    EXPECT_EQ(v[kMasterLeft], 6143u);
    EXPECT_EQ(v[kMasterRight + 1], 6143u);

    device.signal().setInput(0, 0.0);
    v = After(1);
    EXPECT_EQ(v[kInput1], 6041u);      // -21 dB
    EXPECT_EQ(v[kInput1 + 1], 6143u);  // the peak holds
    v = After(19);                     // 1000 ms after the signal's last interval
    EXPECT_EQ(v[kInput1], 4096u);      // -40 dB: 40 * 8191 / 80 = 4095.5, rounded up
    EXPECT_EQ(v[kInput1 + 1], 6143u);
    v = After(1);
    EXPECT_EQ(v[kInput1 + 1], 6041u);  // now the peak falls too
    v = After(60);
    EXPECT_EQ(v[kInput1], 0u);
    EXPECT_EQ(v[kInput1 + 1], 0u);
    EXPECT_EQ(v[kMasterLeft + 1], 0u);
}

TEST_F(DeviceMeters, FullScaleMarksTheOverStateForTheHoldTime) {
    device.signal().setInput(1, 1.0);
    auto v = After(1);
    EXPECT_EQ(v[kInput2], 8191u);
    EXPECT_EQ(v[kInput2 + 1], 32768u);
    device.signal().setInput(1, 0.0);
    v = After(19);
    EXPECT_EQ(v[kInput2 + 1], 32768u);
    v = After(1);
    EXPECT_EQ(v[kInput2 + 1], 8191u);
}

struct MixCase {
    const char* name;
    uint16_t element, channel;
    int32_t value;
    uint32_t masterLeft, masterRight;
};

TEST_F(DeviceMeters, TheMasterCarriesTheMixWithFadersPansAndSwitches) {
    const std::vector<MixCase> cases = {
        {"input fader at 63 (-10 dB)", ChSendMixBus1Level, 0, 63, 5119, 5119},
        {"input fader closed", ChSendMixBus1Level, 0, 0, 0, 0},
        {"input off", ChSendMixBus1Onf, 0, 0, 0, 0},
        {"input panned hard right", ChSendMixBus1Pan, 0, 16, 0, 6143},
        {"another input's fader", ChSendMixBus1Level, 1, 0, 6143, 6143},
        {"master fader at 63", MasterMixBus1Level, 0, 63, 5119, 5119},
        {"master off", MasterMixBus1Onf, 0, 0, 0, 0},
        {"master balance hard left", MasterMixBus1Bal, 0, -16, 6143, 0},
    };
    for (const MixCase& c : cases) {
        SCOPED_TRACE(c.name);
        ParamDialect fresh;
        Bytes reply;
        fresh.onFrame({0xF0, M, 0x30, 0x3E, 0x14, 0x02, 0x02, 0x32, 0x7F, 0xF7}, reply);
        ASSERT_FALSE(fresh.change(c.element, c.channel, c.value).empty());
        fresh.signal().setInput(0, 0.1);
        const auto v = Values(fresh.meterTick());
        EXPECT_EQ(v[kInput1], 6143u);  // the input meter shows the input as it comes in
        EXPECT_EQ(v[kMasterLeft], c.masterLeft);
        EXPECT_EQ(v[kMasterRight], c.masterRight);
    }
}

TEST_F(DeviceMeters, TheWorkstationReturnShowsWhatWasPlayedInTheInterval) {
    device.signal().setInput(0, 0.1);
    device.signal().playReturn(0, 0.05);
    device.signal().playReturn(0, 0.1);  // the loudest sample of the interval counts
    device.signal().playReturn(0, 0.02);
    auto v = After(1);
    EXPECT_EQ(v[kReturnLeft], 6143u);
    EXPECT_EQ(v[kReturnLeft + 2], 0u);  // nothing played on the right
    EXPECT_EQ(v[kMasterLeft], 6760u);   // input and return add up
    EXPECT_EQ(v[kMasterRight], 6143u);
    v = After(1);  // nothing played since
    EXPECT_EQ(v[kReturnLeft], 6041u);
    EXPECT_EQ(v[kReturnLeft + 1], 6143u);
    EXPECT_EQ(v[kMasterLeft], 6657u);  // -14.98 dB: 1 dB below the sum, on its way to the input
    v = After(80);
    EXPECT_EQ(v[kReturnLeft], 0u);
    EXPECT_EQ(v[kReturnLeft + 1], 0u);
}

struct ReturnCase {
    const char* name;
    uint16_t element;
    int32_t value;
    uint32_t left, right;  // return meters, both sides played at -20 dB
};

TEST_F(DeviceMeters, TheReturnMetersShowTheReturnWithItsFaderBalanceAndSwitch) {
    const std::vector<ReturnCase> cases = {
        {"as it starts", DawSendMixBus1Level, 103, 6143, 6143},
        {"fader at 63 (-10 dB)", DawSendMixBus1Level, 63, 5119, 5119},
        {"fader closed", DawSendMixBus1Level, 0, 0, 0},
        {"off", DawSendMixBus1Onf, 0, 0, 0},
        {"balance hard right", DawSendMixBus1Bal, 16, 0, 6143},
        {"balance halfway left", DawSendMixBus1Bal, -8, 6143, 5527},  // -20 dB - 6.02 dB
    };
    for (const ReturnCase& c : cases) {
        SCOPED_TRACE(c.name);
        ParamDialect fresh;
        Bytes reply;
        fresh.onFrame({0xF0, M, 0x30, 0x3E, 0x14, 0x02, 0x02, 0x32, 0x7F, 0xF7}, reply);
        ASSERT_FALSE(fresh.change(c.element, 0, c.value).empty());
        fresh.signal().playReturn(0, 0.1);
        fresh.signal().playReturn(1, 0.1);
        const auto v = Values(fresh.meterTick());
        EXPECT_EQ(v[kReturnLeft], c.left);
        EXPECT_EQ(v[kReturnLeft + 2], c.right);
        EXPECT_EQ(v[kMasterLeft], c.left);  // the master carries the return as its meters show it
        EXPECT_EQ(v[kMasterRight], c.right);
    }
}

// Each meter source has one setting on this device: value 0, the DAW meter on DAW 1/2 and the
// master meter on mix bus 1. The mixer writes its output (0) to both after connecting; a second
// mix (1) is none of this device's, so the change is refused as any value out of range is.
TEST_F(DeviceMeters, EachMeterSourceHasOneSetting) {
    for (const uint16_t element : {uint16_t(PatchMasterMeter), uint16_t(PatchDawMeter)})
        for (const uint8_t value : {0, 1}) {
            Bytes reply;
            ASSERT_TRUE(device.onFrame({0xF0, M, 0x10, 0x3E, 0x14, 0x01, 0x01, 0x00, 0x00, uint8_t(element), 0x00,
                                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, value, 0xF7},
                                       reply));
            EXPECT_TRUE(reply.empty());
        }
    EXPECT_EQ(device.log(), (std::vector<std::string>{"meters on", "change 84 0 0", "change 84 0 1 refused",
                                                      "change 83 0 0", "change 83 0 1 refused"}));
    EXPECT_EQ(device.value(PatchMasterMeter, 0), 0);
    EXPECT_EQ(device.value(PatchDawMeter, 0), 0);

    device.signal().setInput(0, 0.1);
    device.signal().playReturn(1, 0.1);
    const auto v = After(1);
    EXPECT_EQ(v[kReturnLeft], 0u);
    EXPECT_EQ(v[kReturnLeft + 2], 6143u);  // DAW 2
    EXPECT_EQ(v[kMasterLeft], 6143u);      // mix bus 1: the input
    EXPECT_EQ(v[kMasterRight], 6760u);     // and the return: 0.2, -13.98 dB
}

// On a device the meters move with its clock: one interval is 50 ms, 2400 frames at 48 kHz,
// and playback channels 1 and 2 are the return.
TEST_F(DeviceMeters, TheDeviceClockMovesTheMetersAndCarriesWhatWasPlayed) {
    Bytes sent;
    device.clockRan(1200, 48000, {0.1, 0.0, 0.9}, sent);
    EXPECT_TRUE(sent.empty());
    device.clockRan(1199, 48000, {}, sent);
    EXPECT_TRUE(sent.empty());
    device.clockRan(1, 48000, {}, sent);
    auto v = Values(sent);
    ASSERT_EQ(v.size(), xh::client::kMeterFrameValues);
    EXPECT_EQ(v[kReturnLeft], 6143u);
    EXPECT_EQ(v[kReturnLeft + 2], 0u);
    EXPECT_EQ(v[kInput1], 0u);  // the third playback channel goes nowhere
    sent.clear();
    device.clockRan(3 * 2400, 48000, {}, sent);  // three intervals: three frames, falling
    ASSERT_EQ(sent.size(), 3 * (8 + 3 * xh::client::kMeterFrameValues));
    v = Values(Bytes(sent.end() - (8 + 3 * xh::client::kMeterFrameValues), sent.end()));
    EXPECT_EQ(v[kReturnLeft], 5836u);  // -23 dB: 57 * 8191 / 80 = 5836.1
    sent.clear();
    device.clockRan(2400, 0, {0.5}, sent);  // no clock: nothing moves
    EXPECT_TRUE(sent.empty());
}

TEST_F(DeviceMeters, SwitchedOffMetersSendNothingAndBadSignalsAreIgnored) {
    device.signal().setInput(0, -1.0);
    device.signal().setInput(0, std::numeric_limits<double>::quiet_NaN());
    device.signal().setInput(7, 0.5);
    EXPECT_EQ(Values(device.meterTick()), std::vector<uint32_t>(xh::client::kMeterFrameValues, 0));
    Bytes reply;
    ASSERT_TRUE(device.onFrame({0xF0, M, 0x30, 0x3E, 0x14, 0x02, 0x02, 0x32, 0x00, 0xF7}, reply));
    EXPECT_TRUE(reply.empty());
    device.signal().setInput(0, 0.5);
    EXPECT_TRUE(device.meterTick().empty());
}

}  // namespace signal_path_tests
