// The driver's USB services against the simulated XH-LN4 in virtual time.
#include <cstring>

#include "driver/usb/descriptor_text.h"
#include "driver/usb/usb_device.h"
#include "driver_fixture.h"
#include "xh/device_table.h"

namespace xh::driver::test {
namespace {

constexpr UCHAR kVendorIn = 0xC0;
constexpr UCHAR kClockIndex = devices::kVrClockIndex;

struct UsbServices : DriverFixture {
    void SetUp() override {
        ASSERT_EQ(plug(), STATUS_SUCCESS);
        e = ext();
        ASSERT_NE(e, nullptr);
        dev().log.clear();
    }
    NTSTATUS clockIndex(ULONG timeoutMs = 1000) {
        UCHAR v = 0xEE;
        ULONG got = 0;
        return SubmitControlRequest(e, kVendorIn, kClockIndex, 0, 0, &v, 1, &got, timeoutMs);
    }
    size_t sent(UCHAR type, UCHAR request) { return dev().log.controls(type, request).size(); }
    int64_t nowMs() { return machine.now() / 10000; }
    DEVEXT* e = nullptr;
};

TEST_F(UsbServices, ControlRequestsStartAtLeastTenMillisecondsApart) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(clockIndex(), STATUS_SUCCESS);
    const auto log = dev().log.controls(kVendorIn, kClockIndex);
    ASSERT_EQ(log.size(), 3u);
    for (size_t i = 1; i < log.size(); ++i) EXPECT_GE(log[i].frame - log[i - 1].frame, 10u) << i;
}

TEST_F(UsbServices, AStallIsNeitherRetriedNorCounted) {
    dev().device.stallRequest(sim::kTypeVendor, kClockIndex);
    EXPECT_FALSE(NT_SUCCESS(clockIndex()));
    EXPECT_EQ(sent(kVendorIn, kClockIndex), 1u);
    EXPECT_EQ(e->totalErrors, 0);
    EXPECT_EQ(e->counters[zkusb::kCounterAllErrors], 0);
    EXPECT_EQ(e->counters[zkusb::kCounterControlRequestErrors], 0);
}

// The first attempt waits 100 ms (the quirk's first time-out); the repeat gets the caller's.
TEST_F(UsbServices, AFirstTimeOutIsRetriedWithTheCallersTimeOut) {
    dev().bus.addFault({sim::FaultKind::NeverComplete, 0, kClockIndex, 1, 1});
    int64_t start = nowMs();
    EXPECT_EQ(clockIndex(1000), STATUS_SUCCESS);
    const int64_t once = nowMs() - start;
    EXPECT_GE(once, 100);
    EXPECT_LT(once, 200);
    EXPECT_EQ(e->totalErrors, 1);
    EXPECT_EQ(e->counters[zkusb::kCounterControlRequestErrors], 1);

    // Both attempts time out: 100 ms, then the caller's 1000 ms, and no third attempt.
    dev().bus.addFault({sim::FaultKind::NeverComplete, 0, kClockIndex, 1, 2});
    start = nowMs();
    EXPECT_EQ(clockIndex(1000), STATUS_IO_TIMEOUT);
    const int64_t twice = nowMs() - start;
    EXPECT_GE(twice, 1100);
    EXPECT_LT(twice, 1200);
    EXPECT_EQ(e->totalErrors, 3);
}

// A configuration holding DeviceMutex makes a short request give up, uncounted.
TEST_F(UsbServices, ABusyDeviceMutexIsDeviceBusyAndNotCounted) {
    SystemThread holder([&] {
        LockDevice(e);
        LARGE_INTEGER t = relativeMs(500);
        KeDelayExecutionThread(KernelMode, false, &t);
        UnlockDevice(e);
    });
    machine.runFor(1);
    const int64_t start = nowMs();
    EXPECT_EQ(clockIndex(10), STATUS_DEVICE_BUSY);
    // 100 ms for the first attempt, 10 ms plus the spacing for the second.
    EXPECT_GE(nowMs() - start, 110);
    EXPECT_LT(nowMs() - start, 200);
    EXPECT_EQ(e->totalErrors, 0);
    EXPECT_TRUE(dev().log.controls(kVendorIn, kClockIndex).empty());
    holder.join();
}

// Babble: 100 ms pause, the repeat, and after its success one more send after another pause.
TEST_F(UsbServices, BabbleIsRepeatedAndConfirmed) {
    dev().bus.addFault({sim::FaultKind::Babble, 0, kClockIndex, 1, 1});
    const int64_t start = nowMs();
    EXPECT_EQ(clockIndex(), STATUS_SUCCESS);
    EXPECT_EQ(sent(kVendorIn, kClockIndex), 3u);
    EXPECT_GE(nowMs() - start, 200);

    // On the last attempt it ends as a buffer too small.
    e->quirks.requestAttempts = 1;
    dev().bus.addFault({sim::FaultKind::Babble, 0, kClockIndex, 1, 1});
    EXPECT_EQ(clockIndex(), STATUS_BUFFER_TOO_SMALL);
}

TEST_F(UsbServices, QuirksAndRequestTypesRefuseWithoutSending) {
    e->quirks.vendorRequestsAllowed = 0;
    EXPECT_EQ(clockIndex(), STATUS_UNSUCCESSFUL);
    e->quirks.vendorRequestsAllowed = 1;
    e->quirks.classRequestsAllowed = 0;
    UCHAR v = 0;
    EXPECT_EQ(SubmitControlRequest(e, 0xA1, 0x81, 0x0100, 0x0500, &v, 1, nullptr, 100), STATUS_UNSUCCESSFUL);
    // Type 3 (reserved) and recipient "other" are not built.
    EXPECT_EQ(SubmitControlRequest(e, 0xE0, 1, 0, 0, &v, 1, nullptr, 100), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(SubmitControlRequest(e, 0xC3, 1, 0, 0, &v, 1, nullptr, 100), STATUS_INVALID_PARAMETER);
    EXPECT_TRUE(dev().log.controls().empty());
}

// A 19-character name is a 40-byte answer: 2 + 19 x 2.
TEST_F(UsbServices, VendorStringsHaveTheDescriptorForm) {
    dev().device.setChannelName(true, 0, "ABCDEFGHIJKLMNOPQRS");
    char16_t text[64];
    ASSERT_EQ(GetVendorString(e, kVendorIn, devices::kVrChannelName, 0x8000, 0, text, 64), STATUS_SUCCESS);
    EXPECT_EQ(std::u16string(text), u"ABCDEFGHIJKLMNOPQRS");
    // Cut to the caller's room, always terminated.
    char16_t small[8];
    ASSERT_EQ(GetVendorString(e, kVendorIn, devices::kVrChannelName, 0x8000, 0, small, 8), STATUS_SUCCESS);
    EXPECT_EQ(std::u16string(small), u"ABCDEFG");
}

TEST_F(UsbServices, AlternateSettingsReplaceTheInterfaceAndSkipRepeats) {
    ASSERT_EQ(SelectAlternateSetting(e, sim::kIfCapture, 1), STATUS_SUCCESS);
    EXPECT_EQ(dev().device.alternateSetting(sim::kIfCapture), 1);
    const USBD_PIPE_INFORMATION* pipe = FindPipe(e, sim::kIfCapture, sim::kEpCapture);
    ASSERT_NE(pipe, nullptr);
    // High speed: packet size x 8 packets per ms x 1 transaction x 8.
    EXPECT_EQ(pipe->MaximumTransferSize, ULONG{pipe->MaximumPacketSize} * 8 * 1 * 8);
    // Full speed with three transactions per interval: packet size x 1 x 3 x 8.
    e->packetsPerMs = 1;
    e->quirks.transactionsPerInterval = 3;
    ASSERT_EQ(SelectAlternateSetting(e, sim::kIfCapture, 0), STATUS_SUCCESS);
    ASSERT_EQ(SelectAlternateSetting(e, sim::kIfCapture, 1), STATUS_SUCCESS);
    pipe = FindPipe(e, sim::kIfCapture, sim::kEpCapture);
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(pipe->MaximumTransferSize, ULONG{pipe->MaximumPacketSize} * 24);
    const size_t selects = sent(0x01, 11);
    EXPECT_EQ(SelectAlternateSetting(e, sim::kIfCapture, 1), STATUS_SUCCESS);
    EXPECT_EQ(sent(0x01, 11), selects);
    EXPECT_EQ(SelectAlternateSetting(e, 9, 1), STATUS_DEVICE_CONFIGURATION_ERROR);
    EXPECT_EQ(SelectAlternateSetting(e, sim::kIfCapture, 7), STATUS_INVALID_PARAMETER);
}

TEST_F(UsbServices, FeatureUnitMuteAndVolume) {
    zkusb::ZKUSB_DEVICE_INFO& r = *e->deviceInfo;
    r.InMuteChannel = 255;
    EXPECT_EQ(SetMute(e, true, 1), STATUS_NOT_SUPPORTED);  // no mute control recorded
    const auto gets = sent(0xA1, 0x81), sets = sent(0x21, 0x01);
    r.InFeatureUnit = sim::kIdCaptureFeature;
    r.InMuteChannel = 0;
    r.InVolumeChannel = 1;
    ASSERT_EQ(SetMute(e, true, 1), STATUS_SUCCESS);
    EXPECT_TRUE(dev().device.muted(true));
    ASSERT_EQ(SetVolume(e, true, static_cast<USHORT>(-0x0A00)), STATUS_SUCCESS);
    EXPECT_EQ(dev().device.volume(true, 1), -0x0A00);
    EXPECT_EQ(dev().device.volume(true, 2), -0x0A00);
    // GET CUR of both channels before SET CUR of both.
    EXPECT_EQ(sent(0xA1, 0x81) - gets, 3u);
    EXPECT_EQ(sent(0x21, 0x01) - sets, 3u);
}

TEST_F(UsbServices, BusQueries) {
    EXPECT_TRUE(IsHighSpeed(e));
    const ULONG f0 = GetCurrentFrameNumber(e);
    machine.runFor(5);
    EXPECT_EQ(GetCurrentFrameNumber(e), f0 + 5);
    ULONG status = 0;
    EXPECT_EQ(GetPortStatus(e, &status), STATUS_SUCCESS);
    EXPECT_EQ(status & (USBD_PORT_ENABLED | USBD_PORT_CONNECTED), USBD_PORT_ENABLED | USBD_PORT_CONNECTED);
}

TEST_F(UsbServices, SettingsAreDwordsUnderTheSettingsKey) {
    ULONG v = 0;
    EXPECT_EQ(ReadSetting(e, u"Nothing", &v), STATUS_OBJECT_NAME_NOT_FOUND);
    ASSERT_EQ(WriteSetting(e, u"InMute", 7), STATUS_SUCCESS);
    EXPECT_EQ(machine.registry().dword(settingsPath(0), u"InMute"), 7u);
    ASSERT_EQ(ReadSetting(e, u"InMute", &v), STATUS_SUCCESS);
    EXPECT_EQ(v, 7u);
    // Not a DWORD, or shorter than 4 bytes: not a value.
    machine.registry().setString(settingsPath(0), u"Text", u"12");
    machine.registry().setValue(settingsPath(0), u"Short", REG_DWORD, {1, 2});
    EXPECT_FALSE(NT_SUCCESS(ReadSetting(e, u"Text", &v)));
    EXPECT_FALSE(NT_SUCCESS(ReadSetting(e, u"Short", &v)));
}

// The device reports a selector change on its interrupt endpoint; both reads stay in flight.
TEST_F(UsbServices, InterruptReadsCollectNotificationsUntilStopped) {
    ASSERT_EQ(StartControlInterruptReads(e, sim::kIfAudioControl, sim::kEpInterrupt), STATUS_SUCCESS);
    SetInterruptEntities(e, sim::kIdClockSelector * 256, sim::kIdFirstClock * 256);
    dev().device.selectClockSource(1);
    machine.runFor(20);
    EXPECT_EQ(TakeInterruptNotifications(e), kNotifySelectorChanged | kNotifyClockChanged);
    EXPECT_EQ(TakeInterruptNotifications(e), 0);
    StopControlInterruptReads(e);
    EXPECT_EQ(e->interrupt, nullptr);
    EXPECT_EQ(e->ioReference.count, 1);
}

// What arrived bounds the text as much as the length byte does.
TEST(DescriptorText, LengthByteAndReceivedBytesBothBound) {
    const uint8_t abc[] = {8, 3, 'a', 0, 'b', 0, 'c', 0};
    struct Case {
        uint32_t received;
        uint8_t lengthByte;
        uint32_t capacity;
        std::u16string expected;
    };
    for (const Case& c : {Case{8, 8, 16, u"abc"}, Case{5, 8, 16, u"a"}, Case{8, 7, 16, u"ab"},
                          Case{8, 2, 16, u""}, Case{0, 8, 16, u""}, Case{8, 8, 3, u"ab"}, Case{8, 8, 1, u""}}) {
        uint8_t data[8];
        std::memcpy(data, abc, sizeof data);
        data[0] = c.lengthByte;
        char16_t text[16];
        std::fill(std::begin(text), std::end(text), u'#');
        const uint32_t n = DecodeDescriptorText(data, c.received, text, c.capacity);
        EXPECT_EQ(std::u16string(text, n), c.expected) << c.received << " " << int(c.lengthByte);
        EXPECT_EQ(text[n], 0);
    }
    // No room at all: nothing is written, not even the terminator.
    char16_t none[1] = {u'#'};
    EXPECT_EQ(DecodeDescriptorText(abc, 8, none, 0), 0u);
    EXPECT_EQ(none[0], u'#');

    const uint8_t langs[] = {6, 3, 0x07, 0x04, 0x09, 0x04};
    uint16_t first = 0;
    EXPECT_TRUE(LanguageListed(langs, 6, 0x0409, &first));
    EXPECT_EQ(first, 0x0407);
    EXPECT_FALSE(LanguageListed(langs, 5, 0x0409, &first));  // the second id did not fully arrive
}

TEST(UsbHubCount, ZeroHubsReadAsTwo) {
    struct Fixture : DriverFixture {
        void TestBody() override {}
    };
    for (auto [hubs, expected] : {std::pair{0u, 2u}, std::pair{3u, 3u}}) {
        Fixture f;
        sim::BusConfig bus;
        bus.hubCount = hubs;
        ASSERT_EQ(f.plug({}, bus), STATUS_SUCCESS);
        EXPECT_EQ(f.ext()->hubCount, expected);
        f.TearDown();
    }
}

}  // namespace
}  // namespace xh::driver::test
