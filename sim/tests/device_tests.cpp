/*
 * Drives the simulated USB audio device from the host side and checks its answers. Tests send raw
 * setup packets through a Simulation and compare the status and bytes with the device's own
 * descriptors and state, or change that state on the device and read it back over the bus. A
 * table-driven test instead builds the descriptors of several configurations and takes them apart
 * with walk. Each test makes its own Simulation, so no device state passes between tests. Requests
 * that depend on a chosen configuration come after configure, and interrupt messages arrive only
 * as readInterrupt lets simulated time run.
 */
#include <gtest/gtest.h>

#include <string>

#include "sim_test_util.h"
#include "xhsim/xhln4_device.h"

namespace xh::sim {
namespace {

using test::BulkRequest;
using test::vendorIn;
using test::vendorOut;

// Simulated time counts in nanoseconds, so this is one millisecond.
constexpr uint64_t kMs = 1000000;

// Keeps the low byte of each two-byte character after the length and type bytes. The loop ends at
// the received size or at the length byte d[0], whichever comes first, so a cut answer gives the
// start of the text. For "XH4-000001" d[0] is 22 and i runs from 2 to 20. Empty data gives an
// empty string, because the size test comes before d[0] is read.
std::string vendorText(const std::vector<uint8_t>& d) {
    std::string s;
    for (size_t i = 2; i + 1 < d.size() && i < d[0]; i += 2) s += static_cast<char>(d[i]);
    return s;
}

// What walk found, in descriptor order, each entry a full copy with its length and type bytes.
// total is where the walk stopped, which equals the input size only when the lengths add up
// exactly.
struct Walked {
    size_t total = 0;
    std::vector<std::vector<uint8_t>> interfaces;   // interface descriptors
    std::vector<std::vector<uint8_t>> endpoints;
    std::vector<std::vector<uint8_t>> classSpecific;
};

// Walks a configuration descriptor by bLength; fails on a descriptor that overruns it.
Walked walk(const std::vector<uint8_t>& c) {
    Walked w;
    size_t at = 0;
    while (at < c.size()) {
        uint8_t len = c[at];
        EXPECT_GE(len, 2);
        EXPECT_LE(at + len, c.size());
        // The expectations above record a failure but do not stop. Without this break a length of
        // 0 would loop forever, and an overrun would copy past the end of c.
        if (len < 2 || at + len > c.size()) break;
        std::vector<uint8_t> d(c.begin() + at, c.begin() + at + len);
        // Byte 1 is the descriptor type. Types not kept here are still stepped over and count
        // towards total.
        if (d[1] == 4) w.interfaces.push_back(d);
        if (d[1] == 5) w.endpoints.push_back(d);
        if (d[1] == 0x24 || d[1] == 0x25) w.classSpecific.push_back(d);
        at += len;
    }
    w.total = at;
    return w;
}

TEST(Descriptors, GetDescriptorReturnsTheConfiguredBytes) {
    Simulation sim;
    const DescriptorSet& d = sim.device.descriptors();
    // The fields are bmRequestType, bRequest, wValue, wIndex and wLength. Request 6 is
    // GET_DESCRIPTOR, with the type in the high byte of wValue and the index in the low byte; a
    // device descriptor is 18 bytes.
    auto dev = sim.control({0x80, 6, 0x0100, 0, 18});
    ASSERT_EQ(dev.status, UsbStatus::Success);
    EXPECT_EQ(dev.data, d.device);
    EXPECT_EQ(dev.data[8] | (dev.data[9] << 8), ids::kVendorId);
    EXPECT_EQ(dev.data[10] | (dev.data[11] << 8), ids::kProductIdXhLn4);

    // First the 9-byte header, then the whole length it reports.
    auto head = sim.control({0x80, 6, 0x0200, 0, 9});
    ASSERT_EQ(head.data.size(), 9u);
    uint16_t total = head.data[2] | (head.data[3] << 8);
    EXPECT_EQ(total, d.configuration.size());
    auto whole = sim.control({0x80, 6, 0x0200, 0, total});
    EXPECT_EQ(whole.data, d.configuration);
    EXPECT_EQ(walk(whole.data).total, total);

    // String index 0 is the list of languages: length 4, type 3, then 0x0409 with its low byte
    // first.
    auto langs = sim.control({0x80, 6, 0x0300, 0, 255});
    EXPECT_EQ(langs.data, (std::vector<uint8_t>{4, 3, 0x09, 0x04}));
    auto product = sim.control({0x80, 6, 0x0302, 0x0409, 255});
    // With a start position of 0, rfind can match only at the front, so this is a prefix test.
    EXPECT_EQ(vendorText(product.data).rfind("TESKAR ", 0), 0u);
    EXPECT_EQ(vendorText(sim.control({0x80, 6, 0x0303, 0x0409, 255}).data), "XH4-000001");
    // Language 0x0407 is not in the list read above, and the next request asks for string index
    // 0x19, which does not exist.
    EXPECT_EQ(sim.control({0x80, 6, 0x0302, 0x0407, 255}).status, UsbStatus::Stall);
    EXPECT_EQ(sim.control({0x80, 6, 0x0309 + 0x10, 0x0409, 255}).status, UsbStatus::Stall);
}

// One configuration and the layout expected of it; the fields after config are compared with
// values read from the built bytes.
struct VariantCase {
    const char* name;
    DeviceConfig config;
    // Protocol byte of the first interface: 0x20 for audio class version 2, 0x00 for version 1.
    uint8_t acProtocol;
    uint8_t captureAttributes;   // bmAttributes of the capture data endpoint
    bool feedback;
    bool captureStatus;
    uint8_t midiSubclass;        // of interface 3
    // Alternate settings share a number, so this can be smaller than the count of interface
    // descriptors that walk collects.
    size_t interfaces;           // interface numbers
};

TEST(Descriptors, VariantsHaveTheirLayout) {
    const VariantCase cases[] = {
        {"uac2", DeviceConfig::defaults(), 0x20, 0x05, true, false, 3, 5},
        {"uac1", DeviceConfig::uac1FullSpeed(), 0x00, 0x05, true, false, 3, 5},
        {"bulk", DeviceConfig::bulkAudio(), 0x20, 0x02, false, false, 3, 5},
        {"merged", DeviceConfig::mergedMidi(), 0x20, 0x05, true, false, 0xFE, 4},
        {"status", DeviceConfig::withCaptureStatus(), 0x20, 0x05, true, true, 3, 5},
    };
    for (const VariantCase& c : cases) {
        SCOPED_TRACE(c.name);
        DescriptorSet d = buildDescriptors(c.config);
        Walked w = walk(d.configuration);
        EXPECT_EQ(w.total, size_t(d.configuration[2] | (d.configuration[3] << 8)));
        EXPECT_EQ(d.configuration[4], c.interfaces);
        EXPECT_EQ(w.interfaces[0][7], c.acProtocol);
        bool feedback = false, status = false;
        // Zero matches none of the expected values, so a missing capture endpoint fails the check
        // below.
        uint8_t captureAttributes = 0;
        for (auto& e : w.endpoints) {
            if (e[2] == kEpFeedback) {
                feedback = true;
                EXPECT_EQ(e[4] | (e[5] << 8), 4);   // 4-byte 16.16 feedback
            }
            if (e[2] == kEpCaptureStatus) status = true;
            // The low two bits give the transfer type and the next two the synchronization: 0x05
            // is isochronous asynchronous, 0x02 is bulk.
            if (e[2] == kEpCapture) captureAttributes = e[3];
            if (e[2] == kEpInterrupt) {
                EXPECT_EQ(e[4] | (e[5] << 8), 6);
            }
        }
        EXPECT_EQ(feedback, c.feedback);
        EXPECT_EQ(status, c.captureStatus);
        EXPECT_EQ(captureAttributes, c.captureAttributes);
        uint8_t midiSubclass = 0;
        for (auto& i : w.interfaces)
            if (i[2] == kIfMidi) midiSubclass = i[6];
        EXPECT_EQ(midiSubclass, c.midiSubclass);
        EXPECT_EQ(std::count_if(d.cables.begin(), d.cables.end(), [](const MidiCable& m) { return m.control; }), 1);
    }
    // A version 1 format descriptor lists its rates as 3-byte values.
    Walked w = walk(buildDescriptors(DeviceConfig::uac1FullSpeed()).configuration);
    // The checks inside the loop run only on a match, so this flag makes a missing descriptor fail
    // too.
    bool listed = false;
    // Eight fixed bytes and two 3-byte rates make 14. The size also rules out an input terminal,
    // which shares subtype 2 but has 12 bytes.
    for (auto& d : w.classSpecific)
        if (d[1] == 0x24 && d[2] == 2 && d[3] == 1 && d.size() == 14) {
            listed = true;
            EXPECT_EQ(d[8] | (d[9] << 8) | (d[10] << 16), 44100);
            EXPECT_EQ(d[11] | (d[12] << 8) | (d[13] << 16), 48000);
        }
    EXPECT_TRUE(listed);
}

TEST(Requests, VendorAnswers) {
    DeviceConfig config;
    config.inputNames = {"Mic 1", "NA"};
    config.formatCapability = 3;
    config.preferredCaptureAlt = 2;
    Simulation sim(config);
    sim.configure();
    sim.device.setDeviceValue(1, 77);

    // The UAC2 device keeps its rate on the clock source and stalls the rate request.
    EXPECT_EQ(sim.control(vendorIn(kVrRate, 0, 3)).status, UsbStatus::Stall);
    Simulation uac1(DeviceConfig::uac1FullSpeed());
    uac1.configure();
    // 44100 is 0xAC44, sent low byte first in three bytes.
    EXPECT_EQ(uac1.control(vendorIn(kVrRate, 0, 3)).data, (std::vector<uint8_t>{0x44, 0xAC, 0x00}));
    EXPECT_EQ(sim.control(vendorIn(kVrClockIndex, 0, 1)).data, (std::vector<uint8_t>{0}));
    EXPECT_EQ(vendorText(sim.control(vendorIn(kVrClockName, 1, 256)).data), "External");
    EXPECT_EQ(sim.control(vendorIn(kVrClockName, 2, 256)).status, UsbStatus::Stall);
    // The top bit of the value picks the inputs and the rest is a channel counted from zero, so
    // 0x8000 is the first input and a plain 2 is the third output.
    EXPECT_EQ(vendorText(sim.control(vendorIn(kVrChannelName, 0x8000, 256)).data), "Mic 1");
    EXPECT_EQ(vendorText(sim.control(vendorIn(kVrChannelName, 0x8001, 256)).data), "NA");
    EXPECT_EQ(vendorText(sim.control(vendorIn(kVrChannelName, 2, 256)).data), "Out 3");
    EXPECT_EQ(sim.control(vendorIn(kVrChannelName, 0x8004, 256)).status, UsbStatus::Stall);
    // A short read gets the start of the string; its length byte tells the whole size.
    auto cut = sim.control(vendorIn(kVrChannelName, 0x8000, 4));
    EXPECT_EQ(cut.data.size(), 4u);
    // "Mic 1" takes 2 + 5 * 2 = 12 bytes, although only 4 were asked for.
    EXPECT_EQ(cut.data[0], 12);
    EXPECT_EQ(sim.control(vendorIn(kVrPreferredAlt, 0, 1, kIfCapture)).data, (std::vector<uint8_t>{2}));
    EXPECT_EQ(sim.control(vendorIn(kVrPreferredAlt, 0, 1, kIfPlayback)).data, (std::vector<uint8_t>{1}));
    EXPECT_EQ(sim.control(vendorIn(kVrFormatCapability, 0, 1)).data, (std::vector<uint8_t>{3}));
    EXPECT_EQ(sim.control(vendorOut(kVrSetFormatMode, 3)).status, UsbStatus::Success);
    EXPECT_EQ(sim.device.formatMode(), 3);
    EXPECT_EQ(sim.control(vendorIn(kVrDeviceValue, 1, 4)).data, (std::vector<uint8_t>{77, 0, 0, 0}));
    EXPECT_EQ(sim.control(vendorIn(kVrDeviceValue, 4, 4)).status, UsbStatus::Stall);   // not in the mask
    EXPECT_EQ(sim.control(vendorOut(kVrSelectClock, 1)).status, UsbStatus::Success);
    EXPECT_EQ(sim.device.currentClock(), 1u);
    EXPECT_EQ(sim.control({0x41, 0, 0, kIfPlayback, 0}).status, UsbStatus::Stall);   // no DSD modes
}

TEST(Requests, StartHintAndSwitchedStalls) {
    DeviceConfig config;
    config.startHintLimit = 64;
    Simulation sim(config);
    sim.configure();
    // The limit is inclusive: 64 is taken, 128 stalls, and the refused hint leaves nothing stored.
    EXPECT_EQ(sim.control(vendorOut(kVrStartHint, 128)).status, UsbStatus::Stall);
    EXPECT_FALSE(sim.device.lastStartHint());
    EXPECT_EQ(sim.control(vendorOut(kVrStartHint, 64)).status, UsbStatus::Success);
    EXPECT_EQ(sim.device.lastStartHint(), 64);

    // Each switch covers one request type and code and holds until it is called again with false.
    sim.device.stallRequest(kTypeVendor, kVrClockIndex);
    sim.device.stallRequest(kTypeClass, 1);
    EXPECT_EQ(sim.control(vendorIn(kVrClockIndex, 0, 1)).status, UsbStatus::Stall);
    EXPECT_EQ(sim.control({0xA1, 1, 0x0100, kIdFirstClock << 8, 4}).status, UsbStatus::Stall);
    sim.device.stallRequest(kTypeVendor, kVrClockIndex, false);
    EXPECT_EQ(sim.control(vendorIn(kVrClockIndex, 0, 1)).status, UsbStatus::Success);
}

TEST(Requests, AudioClassVersion2Controls) {
    Simulation sim;
    sim.configure(1, 2);
    const uint16_t clock = kIdFirstClock << 8;
    // The answer is a 2-byte count, then 12 bytes of minimum, maximum and step per range. The
    // request has room for twelve ranges and gets six.
    auto range = sim.control({0xA1, 2, 0x0100, clock, 146});
    ASSERT_EQ(range.data.size(), 2u + 6 * 12);
    EXPECT_EQ(range.data[0], 6);
    EXPECT_EQ(test::le32(&range.data[2]), 44100u);
    // The sixth range starts at 2 + 5 * 12 = 62, and its maximum lies 4 bytes further on.
    EXPECT_EQ(test::le32(&range.data[2 + 5 * 12 + 4]), 192000u);

    EXPECT_EQ(sim.control({0x21, 1, 0x0100, clock, 4}, {0x88, 0x58, 0x01, 0x00}).status, UsbStatus::Success);
    EXPECT_EQ(sim.device.rate(), 88200u);
    EXPECT_EQ(test::le32(sim.control({0xA1, 1, 0x0100, clock, 4}).data.data()), 88200u);
    EXPECT_EQ(sim.control({0x21, 1, 0x0100, clock, 4}, {0x11, 0x2B, 0, 0}).status, UsbStatus::Stall);   // 11025

    const uint16_t selector = kIdClockSelector << 8;
    // Selector pins count from 1 and the device's clock index from 0, so writing pin 2 below makes
    // clock 1 current.
    EXPECT_EQ(sim.control({0xA1, 1, 0x0100, selector, 1}).data, (std::vector<uint8_t>{1}));
    EXPECT_EQ(sim.control({0x21, 1, 0x0100, selector, 1}, {2}).status, UsbStatus::Success);
    EXPECT_EQ(sim.device.currentClock(), 1u);
    EXPECT_EQ(sim.control({0x21, 1, 0x0100, selector, 1}, {3}).status, UsbStatus::Stall);

    // One byte of bitmap follows the size byte; 0x07 marks settings 0, 1 and 2 as valid. The next
    // request reads the active one, 2, as chosen in configure.
    EXPECT_EQ(sim.control({0xA1, 1, 0x0200, kIfCapture, 4}).data, (std::vector<uint8_t>{1, 0x07}));
    EXPECT_EQ(sim.control({0xA1, 1, 0x0100, kIfCapture, 1}).data, (std::vector<uint8_t>{2}));

    // Mute on the master channel (read with either CUR code), volume on channels 1 and up.
    const uint16_t out = kIdPlaybackFeature << 8;
    EXPECT_EQ(sim.control({0xA1, 0x81, 0x0100, out, 1}).data, (std::vector<uint8_t>{0}));
    EXPECT_EQ(sim.control({0x21, 1, 0x0100, out, 1}, {1}).status, UsbStatus::Success);
    EXPECT_TRUE(sim.device.muted(false));
    // 0x0203 is the volume control of channel 3. The value 0xF600 is -2560 in steps of 1/256 dB,
    // which is -10 dB.
    EXPECT_EQ(sim.control({0x21, 1, 0x0203, out, 2}, {0x00, 0xF6}).status, UsbStatus::Success);
    EXPECT_EQ(sim.device.volume(false, 3), int16_t(0xF600));
    EXPECT_EQ(sim.control({0xA1, 1, 0x0203, out, 2}).data, (std::vector<uint8_t>{0x00, 0xF6}));
    EXPECT_EQ(sim.control({0xA1, 1, 0x0205, out, 2}).status, UsbStatus::Stall);   // no channel 5
}

TEST(Requests, AudioClassVersion1EndpointRate) {
    Simulation sim(DeviceConfig::uac1FullSpeed());
    sim.configure();
    EXPECT_EQ(sim.device.rate(), 44100u);
    EXPECT_EQ(sim.control({0x22, 1, 0x0100, kEpPlayback, 3}, {0x80, 0xBB, 0x00}).status, UsbStatus::Success);
    // Set on the playback endpoint and read on the capture one: both directions share a single
    // rate.
    EXPECT_EQ(sim.control({0xA2, 0x81, 0x0100, kEpCapture, 3}).data, (std::vector<uint8_t>{0x80, 0xBB, 0x00}));
    // 0x017700 is 96000, which this configuration does not offer.
    EXPECT_EQ(sim.control({0x22, 1, 0x0100, kEpPlayback, 3}, {0x00, 0x77, 0x01}).status, UsbStatus::Stall);
    EXPECT_EQ(sim.control({0xA1, 2, 0x0100, kIdFirstClock << 8, 146}).status, UsbStatus::Stall);
}

TEST(Requests, StandardInterfaceAndConfiguration) {
    Simulation sim;
    EXPECT_EQ(sim.control({0x01, 11, 1, kIfPlayback, 0}).status, UsbStatus::Stall);   // not configured
    sim.configure(2, 1);
    EXPECT_EQ(sim.control({0x80, 8, 0, 0, 1}).data, (std::vector<uint8_t>{1}));
    EXPECT_EQ(sim.control({0x81, 10, 0, kIfPlayback, 1}).data, (std::vector<uint8_t>{2}));
    EXPECT_EQ(sim.control({0x01, 11, 3, kIfPlayback, 0}).status, UsbStatus::Stall);
    // Configuration 0 unconfigures the device and puts its interfaces back to setting 0.
    EXPECT_EQ(sim.control({0x00, 9, 0, 0, 0}).status, UsbStatus::Success);
    EXPECT_FALSE(sim.device.configured());
    EXPECT_EQ(sim.device.alternateSetting(kIfPlayback), 0);
}

// Reads one interrupt message from the audio control interrupt endpoint.
std::vector<uint8_t> readInterrupt(Simulation& sim) {
    BulkRequest r(kEpInterrupt, std::vector<uint8_t>(6), EndpointType::Interrupt);
    EXPECT_EQ(sim.bus.submit(r.t), UsbStatus::Pending);
    sim.run(2 * kMs);
    if (r.t.status != UsbStatus::Success) {
        // An idle device leaves the transfer pending, so it is withdrawn before r and its buffer
        // go out of scope.
        sim.bus.cancel(r.t);
        return {};
    }
    return {r.buffer.begin(), r.buffer.begin() + r.t.actual};
}

TEST(Clocks, DeviceSideChangesUpdateTheAnswersAndTellTheHost) {
    Simulation sim;
    sim.configure();
    // No message is waiting after configure, so the ones read below come from the changes made
    // here.
    EXPECT_TRUE(readInterrupt(sim).empty());

    sim.device.setExternalRate(44100);   // not the current source: nothing to tell
    EXPECT_TRUE(readInterrupt(sim).empty());

    sim.device.selectClockSource(1);
    // The message holds an info byte, the attribute (1 is CUR), the channel and control, then the
    // interface and the entity that changed.
    EXPECT_EQ(readInterrupt(sim), (std::vector<uint8_t>{0x00, 0x01, 0x00, 0x01, kIfAudioControl, kIdClockSelector}));
    EXPECT_EQ(sim.control(vendorIn(kVrClockIndex, 0, 1)).data, (std::vector<uint8_t>{1}));
    // The rate set while this source was not current was kept and shows up now.
    EXPECT_EQ(test::le32(sim.control({0xA1, 1, 0x0100, (kIdFirstClock + 1) << 8, 4}).data.data()), 44100u);

    sim.device.setExternalRate(96000);
    EXPECT_EQ(readInterrupt(sim), (std::vector<uint8_t>{0x00, 0x01, 0x00, 0x01, kIfAudioControl, kIdFirstClock + 1}));
    EXPECT_EQ(test::le32(sim.control({0xA1, 1, 0x0100, (kIdFirstClock + 1) << 8, 4}).data.data()), 96000u);
    EXPECT_EQ(sim.control(vendorOut(kVrSelectClock, 5)).status, UsbStatus::Stall);
}

}  // namespace
}  // namespace xh::sim
