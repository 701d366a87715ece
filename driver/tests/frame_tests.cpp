// The driver frame on the simulated bus: start, device numbers, settings, the private
// channel's dispatch, power and removal.
#include <cstring>

#include "driver/adapter/settings.h"
#include "driver/control/handlers.h"
#include "driver/midi/transport.h"
#include "driver/wave/wave.h"
#include "driver_fixture.h"
#include "xhkernel/bridge.h"

namespace xh::driver::test {
namespace {

using zkusb::ZKUSB_DEVICE_INFO;

using Frame = DriverFixture;

// A device without port names gives an empty string, so a comparison fails with a message instead
// of reading through null. The extension itself must not be null.
std::u16string waveName(DEVEXT* e) { return e->portNames ? std::u16string(e->portNames->waveName) : u""; }

// Follows one start from both sides: first the state in the device extension, then what an
// application finds, namely the interface path and a handle opened by name.
TEST_F(Frame, StartPublishesTheDeviceAndEnablesTheControlInterface) {
    ASSERT_EQ(plug(), STATUS_SUCCESS);
    DEVEXT* e = ext();
    EXPECT_EQ(e->pnpState, ULONG{kPnpStarted});
    EXPECT_EQ(e->configured, ULONG{kConfigured});
    EXPECT_EQ(e->packetsPerMs, 8u);
    EXPECT_TRUE(e->osFlags & kOsStarted);
    const ZKUSB_DEVICE_INFO& r = *e->deviceInfo;
    EXPECT_EQ(r.VendorId, ids::kVendorId);
    EXPECT_EQ(r.ProductId, ids::kProductIdXhLn4);
    EXPECT_EQ(r.PacketsPerSecond, 8000u);
    // The product string "TESKAR XH-LN4" is published with the maker's own spelling.
    EXPECT_EQ(std::u16string(r.DeviceName), u"Teskar XH-LN4");
    EXPECT_EQ(std::u16string(view(e->serialString)), u"XH4-000001");
    // "Wave" + product id (4 hex digits) + device number (1 hex digit) + rate.
    EXPECT_EQ(waveName(e), u"Wave0104048000");
    EXPECT_EQ(view(e->instanceString).substr(0, 4), u"USB#");
    EXPECT_EQ(view(e->instanceString).back(), u'1');  // "...#XH4-000001", the '#' before '{' cut off

    UserModeBridge bridge(machine);
    const auto paths = bridge.Enumerate(zkusb::kControlInterfaceClass);
    ASSERT_EQ(paths.size(), 1u);
    // The path ends in the 12 characters of the backslash and the name, which is also the name a
    // handle is opened with.
    EXPECT_EQ(paths[0].substr(paths[0].size() - 12), u"\\PlyxControl");

    // The control handle's name is compared without regard to case.
    FILE_OBJECT* lower = nullptr;
    ASSERT_EQ(machine.io().createFile(pdo(), u"\\plyxCONTROL", nullptr, nullptr, UserMode, false, &lower),
              STATUS_SUCCESS);
    // The count shows that the driver took the differently spelled name for a control handle, and
    // its return to 0 that the close was matched to it.
    EXPECT_EQ(e->openControlHandles, 1);
    close(lower);
    EXPECT_EQ(e->openControlHandles, 0);
}

// Two devices tell two cases apart: the first has a product string in another language and keeps
// its own name, the second has none and gets the fallback.
TEST_F(Frame, ADeviceWithoutAProductStringKeepsTheFallbackName) {
    sim::DeviceConfig c;
    c.languages = {0x0407};  // strings only in German: the product read falls back and succeeds
    ASSERT_EQ(plug(c), STATUS_SUCCESS);
    EXPECT_EQ(std::u16string(ext()->deviceInfo->DeviceName), u"Teskar XH-LN4");
    // Request 6 with type 0x80 reads a descriptor, and for strings wIndex carries the language.
    // The last such read therefore used the device's own language.
    EXPECT_EQ(dev().log.controls(0x80, 6).back().setup.wIndex, 0x0407);

    // A new configuration with the default languages again, so the empty product string is the one
    // thing that differs.
    c = configWithSerial(2);
    c.product.clear();
    ASSERT_EQ(plug(c), STATUS_SUCCESS);
    EXPECT_EQ(std::u16string(view(ext(1)->productString)), std::u16string(kFallbackProductName));
    EXPECT_FALSE(ext(1)->productFromDevice);
    EXPECT_EQ(std::u16string(ext(1)->deviceInfo->DeviceName), u"USB Audio");
}

// The three devices stay plugged together, each with its own serial number, so the case order
// gives their index: ext(1) below is the chip codec.
TEST_F(Frame, VendorIdsDecideWhetherStartSucceeds) {
    struct Case {
        uint16_t vendor;
        uint16_t product;
        NTSTATUS expected;
    };
    int n = 0;
    for (Case c : {Case{ids::kVendorId, ids::kProductIdXhLn4, STATUS_SUCCESS},
                   Case{devices::kChipVendorId, 0x2900, STATUS_SUCCESS},
                   Case{0x1234, ids::kProductIdXhLn4, STATUS_DEVICE_CONFIGURATION_ERROR}}) {
        // The third case keeps the XH-LN4's product id under a foreign vendor, so its refusal can
        // come from the vendor id alone.
        sim::DeviceConfig config = configWithSerial(n++);
        config.vendorId = c.vendor;
        config.productId = c.product;
        EXPECT_EQ(plug(config), c.expected) << std::hex << c.vendor;
    }
    // The chip codec's row: no vendor requests.
    EXPECT_EQ(ext(1)->quirks.vendorRequestsAllowed, 0);
}

// Packets per millisecond: 8 at high speed, 1 at full speed, except the product that needs 8.
TEST_F(Frame, BusSpeedSetsThePacketRate) {
    struct Case {
        sim::Speed speed;
        uint16_t product;
        ULONG packets;
    };
    int n = 0;
    for (Case c : {Case{sim::Speed::High, ids::kProductIdXhLn4, 8}, Case{sim::Speed::Full, ids::kProductIdXhLn4, 1},
                   Case{sim::Speed::Full, devices::kProductIdForce8Packets, 8}}) {
        // `n` is both the serial number and the index of the device, so it goes up at the end of
        // the pass, after the checks.
        sim::DeviceConfig config = configWithSerial(n);
        config.speed = c.speed;
        config.productId = c.product;
        ASSERT_EQ(plug(config), STATUS_SUCCESS);
        EXPECT_EQ(ext(n)->packetsPerMs, c.packets) << n;
        EXPECT_EQ(ext(n)->deviceInfo->PacketsPerSecond, 1000 * c.packets) << n;
        ++n;
    }
}

// Numbers count separately for each product id: the two devices of the first product get 0 and 1,
// the one of product 0x0105 starts at 0 again. The number is the digit after the product id in the
// wave name, which keeps the names of equal devices apart.
TEST_F(Frame, DeviceNumbersArePerProductIdAndFreedAtRemoval) {
    ASSERT_EQ(plug(configWithSerial(0)), STATUS_SUCCESS);
    ASSERT_EQ(plug(configWithSerial(1)), STATUS_SUCCESS);
    sim::DeviceConfig other = configWithSerial(2);
    other.productId = 0x0105;
    ASSERT_EQ(plug(other), STATUS_SUCCESS);
    EXPECT_EQ(ext(0)->deviceNumber, 0u);
    EXPECT_EQ(ext(1)->deviceNumber, 1u);
    EXPECT_EQ(ext(2)->deviceNumber, 0u);
    EXPECT_EQ(waveName(ext(0)), u"Wave0104048000");
    EXPECT_EQ(waveName(ext(1)), u"Wave0104148000");
    EXPECT_EQ(waveName(ext(2)), u"Wave0105048000");

    // The first leaves; a new device of the same product takes the number 0 again.
    dev(0).usb.unplug(true);
    // Number 1 is still taken, so the new device shows that the lowest free number is reused
    // rather than the next one. The unplugged device keeps its place in the fixture's list, which
    // makes this one index 3.
    ASSERT_EQ(plug(configWithSerial(3)), STATUS_SUCCESS);
    EXPECT_EQ(ext(3)->deviceNumber, 0u);
}

TEST_F(Frame, ASeventeenthDeviceIsRefusedAtAddDevice) {
    // Devices of a foreign vendor take a slot at add-device and fail their start.
    for (int i = 0; i < 16; ++i) {
        sim::DeviceConfig c = configWithSerial(i);
        c.vendorId = 0x1234;
        c.speed = sim::Speed::Full;
        // A failed start keeps its slot: the limit counts devices added, not devices running.
        ASSERT_EQ(plug(c), STATUS_DEVICE_CONFIGURATION_ERROR) << i;
    }
    // This device has the right vendor id and would start if a slot were free, so the refusal
    // below is due to the table being full.
    sim::DeviceConfig c = configWithSerial(16);
    EXPECT_EQ(plug(c), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_FALSE(dev(16).usb.plugged());
    // One leaves: the next is taken.
    dev(0).usb.unplug(false);
    EXPECT_EQ(plug(configWithSerial(17)), STATUS_SUCCESS);
}

// The values are stored before the device is plugged because the start reads them. What is out of
// range is replaced by the default, not clamped to the nearest limit: a FirstPacketLatency of 1025
// becomes 20, not 1024.
TEST_F(Frame, SettingsAreBoundedAtStart) {
    struct Case {
        const char16_t* name;
        uint32_t stored;
        size_t offset;
        uint32_t expected;
    };
    // The two operation offsets are judged by their low 28 bits: 0x90000201 holds 513 there and
    // falls back, 0x50000200 holds 512 and stays.
    const Case cases[] = {
        {u"MaxIrpNumber", 9, offsetof(ZKUSB_STREAM_PARAMS, MaxIrpNumber), 4},
        {u"InHubOffset", 200, offsetof(ZKUSB_STREAM_PARAMS, InHubOffset), 0},
        {u"OutHubOffset", 128, offsetof(ZKUSB_STREAM_PARAMS, OutHubOffset), 128},
        {u"FirstPacketLatency", 1025, offsetof(ZKUSB_STREAM_PARAMS, FirstPacketLatency), 20},
        {u"BufferThreadPriority", 31, offsetof(ZKUSB_STREAM_PARAMS, BufferThreadPriority), 31},
        {u"InBufferOperationOffset", 0x90000201, offsetof(ZKUSB_STREAM_PARAMS, InBufferOperationOffset), 0x90000000},
        {u"OutBufferOperationOffset", 0x50000200, offsetof(ZKUSB_STREAM_PARAMS, OutBufferOperationOffset), 0x50000200},
        {u"BufferFlags", 0xFFFFFFFF, offsetof(ZKUSB_STREAM_PARAMS, BufferFlags), 0xFFFFFFFF},
    };
    for (const Case& c : cases) machine.registry().setDword(settingsPath(0), c.name, c.stored);
    machine.registry().setDword(settingsPath(0), u"DefaultSampleRate", 8000);
    // A value of the wrong type counts as missing; its text is not converted, so 0 is expected
    // below and not 12.
    machine.registry().setString(settingsPath(0), u"PreSendFrames", u"12");  // not a DWORD: the default
    ASSERT_EQ(plug(), STATUS_SUCCESS);
    DEVEXT* e = ext();
    for (const Case& c : cases) {
        uint32_t v = 0;
        // Each field in the table is 32 bits wide, so one loop can read them all by offset.
        std::memcpy(&v, reinterpret_cast<const uint8_t*>(&e->streamParams) + c.offset, 4);
        EXPECT_EQ(v, c.expected) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
    }
    EXPECT_EQ(e->streamParams.PreSendFrames, 0u);
    EXPECT_EQ(e->deviceInfo->SampleRate, 48000u);  // 8000 ignored: the device's own rate

    // The bus numbers driver keys in the order of plugging, so this is the key of the second
    // device.
    machine.registry().setDword(settingsPath(1), u"DefaultSampleRate", 96000);
    ASSERT_EQ(plug(configWithSerial(1)), STATUS_SUCCESS);
    EXPECT_EQ(ext(1)->deviceInfo->SampleRate, 96000u);
}

// Each bound taken at its limit and refused one past it (unsigned), with the default in its place.
TEST_F(Frame, SettingBoundsHoldAtTheirLimits) {
    ASSERT_EQ(plug(), STATUS_SUCCESS);
    DEVEXT* e = ext();
    struct Case {
        const char16_t* name;
        size_t offset;
        uint32_t stored;
        uint32_t expected;
    };
#define XH_AT(field) offsetof(ZKUSB_STREAM_PARAMS, field)
    // Rows of the same name overwrite each other's stored value in turn. A refused operation
    // offset loses its mode bits too: 0x00000201 becomes the full default 0x90000000. Settings
    // without a bound are tried with 0xFFFFFFFF and must come back unchanged.
    // SuggestedBufferPeriod is the one name here that differs from its field, PeriodFrames.
    const Case cases[] = {
        {u"FirstPacketLatency", XH_AT(FirstPacketLatency), 1024, 1024},
        {u"FirstPacketLatency", XH_AT(FirstPacketLatency), 1025, 20},
        {u"ClassicFramesPerIrp", XH_AT(ClassicFramesPerIrp), 8, 8},
        {u"ClassicFramesPerIrp", XH_AT(ClassicFramesPerIrp), 9, 4},
        {u"ClassicFramesPerIrp2", XH_AT(ClassicFramesPerIrp2), 8, 8},
        {u"ClassicFramesPerIrp2", XH_AT(ClassicFramesPerIrp2), 9, 4},
        {u"MaxIrpNumber", XH_AT(MaxIrpNumber), 2, 2},
        {u"MaxIrpNumber", XH_AT(MaxIrpNumber), 8, 8},
        {u"MaxIrpNumber", XH_AT(MaxIrpNumber), 1, 4},
        {u"MaxIrpNumber", XH_AT(MaxIrpNumber), 9, 4},
        {u"PreSendFrames", XH_AT(PreSendFrames), 1000, 1000},
        {u"PreSendFrames", XH_AT(PreSendFrames), 1001, 0},
        {u"OutputFrameDelay", XH_AT(OutputFrameDelay), 16, 16},
        {u"OutputFrameDelay", XH_AT(OutputFrameDelay), 17, 0},
        {u"DelayedOutputBufferSwitch", XH_AT(DelayedOutputBufferSwitch), 1, 1},
        {u"DelayedOutputBufferSwitch", XH_AT(DelayedOutputBufferSwitch), 2, 0},
        // Low 28 bits at most 512; the mode bits above are free.
        {u"InBufferOperationOffset", XH_AT(InBufferOperationOffset), 0xF0000200, 0xF0000200},
        {u"InBufferOperationOffset", XH_AT(InBufferOperationOffset), 0x00000201, 0x90000000},
        {u"OutBufferOperationOffset", XH_AT(OutBufferOperationOffset), 0x10000201, 0x90000004},
        {u"InHubOffset", XH_AT(InHubOffset), 128, 128},
        {u"InHubOffset", XH_AT(InHubOffset), 129, 0},
        {u"OutHubOffset", XH_AT(OutHubOffset), 129, 0},
        {u"BufferThreadPriority", XH_AT(BufferThreadPriority), 32, 30},
        {u"BulkRequestPeriod", XH_AT(BulkRequestPeriod), 80000, 80000},
        {u"BulkRequestPeriod", XH_AT(BulkRequestPeriod), 80001, 10000},
        {u"BulkPacketsPerIrp", XH_AT(BulkPacketsPerIrp), 0xFFFFFFFF, 0xFFFFFFFF},
        {u"OutBulkOperationOffset", XH_AT(OutBulkOperationOffset), 0xFFFFFFFF, 0xFFFFFFFF},
        {u"LatencyMode", XH_AT(LatencyMode), 0xFFFFFFFF, 0xFFFFFFFF},
        {u"SuggestedBufferPeriod", XH_AT(PeriodFrames), 7, 7},
    };
#undef XH_AT
    auto& reg = machine.registry();
    for (const Case& c : cases) {
        reg.setDword(settingsPath(0), c.name, c.stored);
        // Defaults go in first, so a value left by the case before cannot pass for this one's
        // result. Values stored by earlier cases stay in the registry, but each case looks at its
        // own field alone.
        LoadSettingDefaults(e);
        ReadStartSettings(e);
        uint32_t v = 0;
        std::memcpy(&v, reinterpret_cast<const uint8_t*>(&e->streamParams) + c.offset, 4);
        EXPECT_EQ(v, c.expected) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)) << " "
                                 << c.stored;
    }
    // The order matters: the stored 2 follows an accepted 1, so the read has to set the field back
    // to 0 and not just leave it.
    for (auto [stored, expected] : {std::pair{1u, 1u}, std::pair{2u, 0u}}) {
        reg.setDword(settingsPath(0), u"UseDeviceSampleFormat", stored);
        ReadStartSettings(e);
        EXPECT_EQ(e->useDeviceSampleFormat, expected) << stored;
    }
    // The stored rate: 11025 to 384000 Hz, else none (0).
    for (auto [stored, expected] : {std::pair{11024u, 0u}, std::pair{11025u, 11025u}, std::pair{384000u, 384000u},
                                    std::pair{384001u, 0u}, std::pair{8000u, 0u}}) {
        // The rate is the return value of the read, not a stream parameter. With 0 the start keeps
        // the device's own rate, as the test before shows for 8000.
        reg.setDword(settingsPath(0), u"DefaultSampleRate", stored);
        EXPECT_EQ(ReadStartSettings(e), expected) << stored;
    }
    // Leave the device's parameters as they were before it goes.
    reg.setDword(settingsPath(0), u"UseDeviceSampleFormat", 0);
    LoadSettingDefaults(e);
}

// Settings go back to the registry when the device leaves. The cases are a value changed while
// running, a stored value that was refused at start, values still at their defaults, and two
// devices that were not configured successfully.
TEST_F(Frame, OnlyChangedSettingsAreWrittenBackAndNothingBeforeStart) {
    // Below the lower bound of 2, so the start uses the default 4. The stored 1 must outlive the
    // removal.
    machine.registry().setDword(settingsPath(0), u"MaxIrpNumber", 1);
    ASSERT_EQ(plug(), STATUS_SUCCESS);
    ext()->streamParams.PreSendFrames = 100;
    dev().usb.unplug(false);
    auto& reg = machine.registry();
    EXPECT_EQ(reg.dword(settingsPath(0), u"PreSendFrames"), 100u);
    EXPECT_EQ(reg.dword(settingsPath(0), u"DefaultSampleRate"), 48000u);
    EXPECT_EQ(reg.dword(settingsPath(0), u"MaxIrpNumber"), 1u);  // read as 4 = the default: not written
    // Unchanged defaults leave no value behind, so a setting that was absent stays absent.
    EXPECT_FALSE(reg.value(settingsPath(0), u"FirstPacketLatency"));
    EXPECT_FALSE(reg.value(settingsPath(0), u"UseDeviceSampleFormat"));

    // A device whose start failed writes nothing.
    sim::DeviceConfig foreign = configWithSerial(1);
    foreign.vendorId = 0x1234;
    ASSERT_EQ(plug(foreign), STATUS_DEVICE_CONFIGURATION_ERROR);
    dev(1).usb.unplug(false);
    EXPECT_FALSE(reg.value(settingsPath(1), u"DefaultSampleRate"));

    // Nor does one whose configuration got as far as a rate and then failed.
    SetConfigureOverride([](DEVEXT* e, ULONG) {
        // Puts a plausible rate in the record before failing. A write-back that looked at the rate
        // alone, and not at the result of the configuration, would store 44100.
        e->deviceInfo->SampleRate = 44100;
        return STATUS_UNSUCCESSFUL;
    });
    ASSERT_EQ(plug(configWithSerial(2)), STATUS_UNSUCCESSFUL);
    SetConfigureOverride(nullptr);
    dev(2).usb.unplug(false);
    EXPECT_FALSE(reg.value(settingsPath(2), u"DefaultSampleRate"));
}

// A started device with an open control handle for the private requests. A test that closes `file`
// itself must set it to null.
struct Channel : DriverFixture {
    void SetUp() override {
        ASSERT_EQ(plug(), STATUS_SUCCESS);
        file = openControl();
        ASSERT_NE(file, nullptr);
    }
    void TearDown() override {
        // The handle goes before the base class unplugs the devices, shuts the machine down and
        // looks for leaks.
        if (file) close(file);
        DriverFixture::TearDown();
    }
    FILE_OBJECT* file = nullptr;
};

// The record has three sizes, 356, 636 and 724 bytes, and the caller gets the largest that fits
// its buffer: 723 bytes still give 636, and less than 356 gives an error and no data.
TEST_F(Channel, DeviceInformationVersionFollowsTheOutputLength) {
    struct Case {
        ULONG length;
        NTSTATUS status;
        ULONG_PTR returned;
    };
    for (Case c : {Case{100, STATUS_BUFFER_TOO_SMALL, 0}, Case{355, STATUS_BUFFER_TOO_SMALL, 0},
                   Case{356, STATUS_SUCCESS, 356}, Case{500, STATUS_SUCCESS, 356}, Case{635, STATUS_SUCCESS, 356},
                   Case{636, STATUS_SUCCESS, 636}, Case{700, STATUS_SUCCESS, 636}, Case{723, STATUS_SUCCESS, 636},
                   Case{724, STATUS_SUCCESS, 724}, Case{1000, STATUS_SUCCESS, 724}}) {
        std::vector<uint8_t> out(c.length, 0xAB);
        // Starts at a value that is no valid answer, so the 0 expected on failure must really have
        // been written.
        ULONG_PTR returned = 99;
        EXPECT_EQ(ioctl(file, zkusb::IOCTL_ZKUSB_GET_DEVICE_INFO, nullptr, 0, out.data(), c.length, &returned),
                  c.status)
            << c.length;
        EXPECT_EQ(returned, c.returned) << c.length;
        // Nothing past the version returned is touched.
        if (c.returned < c.length) {
            EXPECT_EQ(out[c.returned], 0xAB) << c.length;
        }
    }
    // The later versions' fields come from the device's state: the latency parts 3, 4, 8 and 9
    // of the eleven (input table, input transfer, output table, output transfer), the port
    // counts, the clock index, the format capability and mode.
    DEVEXT* e = ext();
    // Each part holds 100 plus its index, so a field filled from the wrong part shows which one it
    // took. Part 3 counted from one is index 2, hence 102.
    for (ULONG i = 0; i < 11; ++i) e->latencyParts[i] = 100 + i;
    e->formatCapability = 2;
    e->currentFormatMode = zkusb::ZkusbFormatDsdOverPcmSingle;
    e->currentClockSource = 1;
    e->clockSourceCount = 0;  // read as at least 1
    e->midi->midiInPorts = 3;
    e->midi->bulkOutPorts = 5;
    ZKUSB_DEVICE_INFO info{};
    ULONG_PTR returned = 0;
    ASSERT_EQ(ioctl(file, zkusb::IOCTL_ZKUSB_GET_DEVICE_INFO, nullptr, 0, &info, sizeof info, &returned),
              STATUS_SUCCESS);
    EXPECT_EQ(std::u16string(info.SerialNumber), u"XH4-000001");
    EXPECT_EQ(info.ClockSourceCount, 1u);
    EXPECT_EQ(info.CurrentClockSource, 1u);
    EXPECT_EQ(info.MidiInPorts, 3u);
    EXPECT_EQ(info.BulkOutPorts, 5u);
    EXPECT_EQ(info.SampleRate, 48000u);
    EXPECT_EQ(info.InTableLatency, 102u);
    EXPECT_EQ(info.InTransferLatency, 103u);
    EXPECT_EQ(info.OutTableLatency, 107u);
    EXPECT_EQ(info.OutTransferLatency, 108u);
    EXPECT_EQ(info.FormatCapability, 2u);
    EXPECT_EQ(info.FormatMode, 1u);
}

TEST_F(Channel, InterfaceVersionAndUnknownCodes) {
    ULONG version = 0;
    ULONG_PTR returned = 0;
    ASSERT_EQ(ioctl(file, zkusb::IOCTL_ZKUSB_GET_INTERFACE_VERSION, nullptr, 0, &version, 4, &returned),
              STATUS_SUCCESS);
    EXPECT_EQ(version, 0x02000000u);
    EXPECT_EQ(returned, 4u);
    // Codes the private channel does not know are refused on a configured device, so the status
    // speaks of the code and not of the device's state.
    for (ULONG code : {0x222008u, 0x22200Cu, 0x22201Cu, 0x222060u}) {
        EXPECT_EQ(ioctl(file, code, nullptr, 0, nullptr, 0, &returned), STATUS_INVALID_DEVICE_REQUEST) << code;
    }
}

// Device information never succeeds without data: a busy device mutex is a time-out.
TEST_F(Channel, DeviceInformationGivesUpAfterTwoSecondsOfABusyDevice) {
    DEVEXT* e = ext();
    // The lock is held for 3 s, longer than the 2 s the request is ready to wait.
    SystemThread holder([&] {
        LockDevice(e);
        LARGE_INTEGER t = relativeMs(3000);
        KeDelayExecutionThread(KernelMode, false, &t);
        UnlockDevice(e);
    });
    // Lets the holder run and take the lock before the request is sent.
    machine.runFor(1);
    ZKUSB_DEVICE_INFO info{};
    ULONG_PTR returned = 99;
    const int64_t start = machine.now();
    EXPECT_EQ(ioctl(file, zkusb::IOCTL_ZKUSB_GET_DEVICE_INFO, nullptr, 0, &info, sizeof info, &returned),
              STATUS_IO_TIMEOUT);
    EXPECT_EQ(returned, 0u);
    // Machine time counts in units of 100 ns, so 10000 of them make a millisecond. Virtual time
    // allows an exact comparison.
    EXPECT_EQ((machine.now() - start) / 10000, 2000);
    holder.join();
}

TEST_F(Channel, AStoppedDeviceRefusesPrivateRequestsButNotThePortClassPath) {
    // A device control on an audio-stack handle goes to PortCls while started, and is refused
    // with the device state once stopped.
    FILE_OBJECT pin{};
    pin.DeviceObject = pdo()->AttachedDevice;
    // This file object was not opened through the driver. Its name, beginning with the wave
    // filter's, is what marks the request as the audio stack's.
    RtlInitUnicodeString(&pin.FileName, u"\\Wave0104048000\\pin");
    auto pinControl = [&] {
        KEVENT done;
        IO_STATUS_BLOCK iosb{};
        KeInitializeEvent(&done, NotificationEvent, false);
        IRP* irp = IoBuildDeviceIoControlRequest(0x2F0003, pin.DeviceObject, nullptr, 0, nullptr, 0, false, &done, &iosb);
        // The call to the driver moves on to the next stack location, so the file object has to be
        // set there.
        IoGetNextIrpStackLocation(irp)->FileObject = &pin;
        NTSTATUS st = IoCallDriver(pin.DeviceObject, irp);
        // For a pending request the returned status says nothing about the outcome. The event
        // tells when it is done, and the status block then holds the result.
        if (st == STATUS_PENDING) {
            KeWaitForSingleObject(&done, Executive, KernelMode, false, nullptr);
            st = iosb.Status;
        }
        return st;
    };
    EXPECT_EQ(pinControl(), STATUS_INVALID_DEVICE_REQUEST);  // PortCls's answer: no such pin here
    // Started but not (or not yet) configured: the private channel is refused as well.
    ULONG version = 0;
    ULONG_PTR returned = 0;
    for (ULONG configured : {ULONG{kNotConfigured}, ULONG{kConfiguring}}) {
        // Sets the state by hand, since an ordinary start leaves the device configured. The device
        // remains started, so configuration alone decides the refusal.
        ext()->configured = configured;
        EXPECT_EQ(ioctl(file, zkusb::IOCTL_ZKUSB_GET_INTERFACE_VERSION, nullptr, 0, &version, 4, &returned),
                  STATUS_INVALID_DEVICE_STATE)
            << configured;
    }
    ext()->configured = kConfigured;
    ASSERT_EQ(machine.io().sendPnp(pdo(), IRP_MN_STOP_DEVICE), STATUS_SUCCESS);
    EXPECT_EQ(pinControl(), STATUS_INVALID_DEVICE_STATE);
    EXPECT_EQ(ioctl(file, zkusb::IOCTL_ZKUSB_GET_INTERFACE_VERSION, nullptr, 0, &version, 4, &returned),
              STATUS_INVALID_DEVICE_STATE);
    // A new control handle is refused as well, not just requests on the open one.
    openControl(0, STATUS_INVALID_DEVICE_STATE);
    // A pin or filter create is the audio stack's: PortCls answers it, the wave filter opens.
    FILE_OBJECT* filter = nullptr;
    EXPECT_EQ(machine.io().createFile(pdo(), u"\\Wave0104048000", nullptr, nullptr, KernelMode, false, &filter),
              STATUS_SUCCESS);
    if (filter) machine.io().closeFile(filter, KernelMode, false);
    // Just the fixture's handle is counted: neither the refused open nor the filter's open and
    // close changed the number.
    EXPECT_EQ(ext()->openControlHandles, 1);
}

// The configuration is replaced by one that takes 300 ms and notes its end. Comparing that with
// the time of the answer shows whether the request really waited.
TEST_F(Channel, AfterAResumePrivateRequestsWaitForTheReconfiguration) {
    static int64_t configuredAt = 0;
    static int configurations = 0;
    // Statics keep their values when the test is repeated in one process, so they are set again
    // here. The override captures nothing and reaches them directly.
    configuredAt = 0;
    configurations = 0;
    SetConfigureOverride([](DEVEXT*, ULONG) {
        ++configurations;
        LARGE_INTEGER t = relativeMs(300);
        KeDelayExecutionThread(KernelMode, false, &t);
        configuredAt = Machine::current().now();
        return STATUS_SUCCESS;
    });
    ASSERT_EQ(machine.usb().setSystemPower(PowerSystemSleeping3), STATUS_SUCCESS);
    // Going to sleep drops the configuration, and that is what the request below has to wait for.
    EXPECT_EQ(ext()->configured, ULONG{kNotConfigured});
    EXPECT_EQ(ext()->devicePowerState, ULONG{PowerDeviceD3});

    // A request sent while the device sleeps waits through the power-up.
    NTSTATUS status = STATUS_PENDING;
    int64_t answeredAt = 0;
    SystemThread client([&] {
        ULONG version = 0;
        ULONG_PTR returned = 0;
        status = ioctl(file, zkusb::IOCTL_ZKUSB_GET_INTERFACE_VERSION, nullptr, 0, &version, 4, &returned);
        answeredAt = machine.now();
    });
    // After 50 ms the request must still be open: neither answered nor refused while the device
    // sleeps.
    machine.runFor(50);
    EXPECT_EQ(status, STATUS_PENDING);
    ASSERT_EQ(machine.usb().setSystemPower(PowerSystemWorking), STATUS_SUCCESS);
    client.join();
    EXPECT_EQ(status, STATUS_SUCCESS);
    EXPECT_EQ(configurations, 1);
    EXPECT_GT(configuredAt, 0);
    EXPECT_GE(answeredAt, configuredAt);
    EXPECT_EQ(ext()->configured, ULONG{kConfigured});
    EXPECT_EQ(ext()->devicePowerState, ULONG{PowerDeviceD0});
    // The request that waited has given back its reference, which a later removal would otherwise
    // wait for.
    EXPECT_EQ(ext()->ioReference.count, 1);
    SetConfigureOverride(nullptr);
}

// Each pass puts the device to sleep, asks for a stop or a removal, wakes it and then cancels the
// question. The second pass starts from the state the first one left, so the cancel must fully
// restore the device.
TEST_F(Channel, AResumeWhileAStopOrRemovalIsPendingConfiguresTheDevice) {
    // The device is still started while a stop or removal is only asked for: a resume then
    // configures it, and a cancelled query leaves it usable.
    for (UCHAR query : {UCHAR(IRP_MN_QUERY_STOP_DEVICE), UCHAR(IRP_MN_QUERY_REMOVE_DEVICE)}) {
        SCOPED_TRACE(int(query));
        ASSERT_EQ(machine.usb().setSystemPower(PowerSystemSleeping3), STATUS_SUCCESS);
        EXPECT_EQ(ext()->configured, ULONG{kNotConfigured});
        ASSERT_EQ(machine.io().sendPnp(pdo(), query), STATUS_SUCCESS);
        ASSERT_EQ(machine.usb().setSystemPower(PowerSystemWorking), STATUS_SUCCESS);
        // Gives the reconfiguration machine time to finish before its result is checked.
        machine.runFor(100);
        EXPECT_EQ(ext()->configured, ULONG{kConfigured});
        const UCHAR cancel = query == IRP_MN_QUERY_STOP_DEVICE ? UCHAR(IRP_MN_CANCEL_STOP_DEVICE)
                                                                : UCHAR(IRP_MN_CANCEL_REMOVE_DEVICE);
        ASSERT_EQ(machine.io().sendPnp(pdo(), cancel), STATUS_SUCCESS);
        EXPECT_EQ(ext()->pnpState, ULONG{kPnpStarted});
        ULONG version = 0;
        ULONG_PTR returned = 0;
        EXPECT_EQ(ioctl(file, zkusb::IOCTL_ZKUSB_GET_INTERFACE_VERSION, nullptr, 0, &version, 4, &returned),
                  STATUS_SUCCESS);
    }
}

// Removal waits for a request in flight; the request finishes on a live record.
TEST_F(Channel, SurpriseRemovalWaitsForRequestsInFlight) {
    DEVEXT* e = ext();
    LockDevice(e);  // holds the device information request at its lock
    // Taken before the client starts, so the request's own reference shows as exactly one more.
    const LONG idle = e->ioReference.count;  // the device's own and the interrupt reads'
    NTSTATUS status = STATUS_PENDING;
    ULONG_PTR returned = 0;
    ZKUSB_DEVICE_INFO info{};
    SystemThread client([&] {
        status = ioctl(file, zkusb::IOCTL_ZKUSB_GET_DEVICE_INFO, nullptr, 0, &info, sizeof info, &returned);
    });
    machine.runFor(10);
    EXPECT_EQ(e->ioReference.count, idle + 1);
    // The removal needs a thread of its own: it blocks until the request's reference is gone, and
    // this thread has to release the lock first.
    SystemThread remover([&] { dev().usb.unplug(true); });
    machine.runFor(100);
    EXPECT_EQ(status, STATUS_PENDING);
    UnlockDevice(e);
    client.join();
    EXPECT_EQ(status, STATUS_SUCCESS);
    // The whole record arrives, although the removal began before the request could read the
    // device.
    EXPECT_EQ(returned, 724u);
    EXPECT_EQ(info.ProductId, ids::kProductIdXhLn4);
    remover.join();
    // Requests on the handle of a removed device fail; its close ends the removal.
    EXPECT_EQ(e->pnpState, ULONG{kPnpSurpriseRemoved});
    EXPECT_EQ(ioctl(file, zkusb::IOCTL_ZKUSB_GET_DEVICE_INFO, nullptr, 0, &info, sizeof info, &returned),
              STATUS_INVALID_DEVICE_STATE);
    close(file);
    // Keeps the fixture's TearDown from closing the handle a second time.
    file = nullptr;
    EXPECT_EQ(machine.io().openFiles(dev().usb.physicalDevice()), 0u);
}

}  // namespace
}  // namespace xh::driver::test
