// USB MIDI on the simulated device: port clients through the private channel, the transfers
// the transport makes, recovery after an OUT error, and the MIDI ports through the audio stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "../../tests/driver_fixture.h"
#include "driver/midi/miniport.h"
#include "driver/midi/transport.h"
#include "xhkernel/audiostack.h"
#include "xhkernel/ob.h"
#include "xhkernel/testing/test_pages.h"
#include "xhsim/faults.h"

namespace xh::driver::test {
namespace {

using namespace zkusb;
using Bytes = std::vector<uint8_t>;

const Bytes kFrame = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};

struct Client {
    uint32_t id = 0;
    HANDLE receive = nullptr;
    HANDLE send = nullptr;
    std::vector<uint8_t> buffer;
};

struct MidiDevice : DriverFixture {
    static constexpr uint32_t kOwnId = 0xFFFFFFFF;
    std::vector<HANDLE> handles;
    std::vector<FILE_OBJECT*> files;

    FILE_OBJECT* open() {
        FILE_OBJECT* f = openControl();
        files.push_back(f);
        return f;
    }
    HANDLE event() {
        HANDLE h = createUserEvent(false, false);
        handles.push_back(h);
        return h;
    }
    bool signalled(HANDLE h) {
        PVOID object = nullptr;
        if (!NT_SUCCESS(ObReferenceObjectByHandle(h, 0, ExEventObjectType, KernelMode, &object, nullptr))) return false;
        const bool set = KeReadStateEvent(static_cast<KEVENT*>(object)) != 0;
        KeClearEvent(static_cast<KEVENT*>(object));
        ObDereferenceObject(object);
        return set;
    }
    NTSTATUS openPort(FILE_OBJECT* f, uint32_t port, Client& c, uint32_t bufferSize = 4096) {
        c.buffer.assign(bufferSize, 0);
        c.receive = event();
        c.send = event();
        ZKUSB_PORT_OPEN in{};
        in.Size = sizeof in;
        in.PortIndex = port;
        in.ClientBufferSize = bufferSize;
        in.ClientBuffer = reinterpret_cast<uintptr_t>(c.buffer.data());
        in.ReceiveEvent = reinterpret_cast<uintptr_t>(c.receive);
        in.SendEvent = reinterpret_cast<uintptr_t>(c.send);
        ULONG_PTR returned = 0;
        return ioctl(f, IOCTL_ZKUSB_OPEN_PORT, &in, sizeof in, &c.id, 4, &returned);
    }
    // Writes the bytes from the start of the client's buffer; the bytes taken.
    uint32_t write(FILE_OBJECT* f, Client& c, const Bytes& bytes, NTSTATUS* status = nullptr, uint32_t id = kOwnId) {
        std::copy(bytes.begin(), bytes.end(), c.buffer.begin());
        ZKUSB_PORT_WRITE in{id == kOwnId ? c.id : id, 0, static_cast<uint32_t>(bytes.size())};
        uint32_t taken = 0xFFFFFFFF;
        ULONG_PTR returned = 0;
        const NTSTATUS st = ioctl(f, IOCTL_ZKUSB_WRITE_PORT, &in, sizeof in, &taken, 4, &returned);
        if (status) *status = st;
        return taken;
    }
    Bytes read(FILE_OBJECT* f, uint32_t id, uint32_t size = 256, NTSTATUS* status = nullptr) {
        std::vector<uint8_t> out(size, 0xEE);
        ZKUSB_PORT_READ in{size, id};
        ULONG_PTR returned = 0;
        const NTSTATUS st = ioctl(f, IOCTL_ZKUSB_READ_PORT, &in, sizeof in, out.data(), size, &returned);
        if (status) *status = st;
        if (!NT_SUCCESS(st)) return {};
        ZKUSB_PORT_READ_HEADER h;
        std::memcpy(&h, out.data(), sizeof h);
        EXPECT_EQ(h.HeaderSize, 16u);
        // Only what was filled comes back; the caller's bytes after it stay as they were.
        EXPECT_EQ(returned, 16u + h.ByteCount);
        EXPECT_TRUE(std::all_of(out.begin() + returned, out.end(), [](uint8_t b) { return b == 0xEE; }));
        return Bytes(out.begin() + 16, out.begin() + 16 + h.ByteCount);
    }
    NTSTATUS closePort(FILE_OBJECT* f, uint32_t id) {
        ULONG_PTR returned = 0;
        return ioctl(f, IOCTL_ZKUSB_CLOSE_PORT, &id, 4, nullptr, 0, &returned);
    }
    MidiTransport* transport() { return ext()->midi; }
    void TearDown() override {
        for (FILE_OBJECT* f : files) close(f);
        for (HANDLE h : handles) machine.objects().closeHandle(h, UserMode);
        DriverFixture::TearDown();
    }
};

TEST_F(MidiDevice, TwoClientsGetEveryPacketOfTheirCableAndAFifthOpenFails) {
    ASSERT_EQ(plug(), STATUS_SUCCESS);
    FILE_OBJECT* f = open();
    Client a, b;
    ASSERT_EQ(openPort(f, 0, a), STATUS_SUCCESS);
    ASSERT_EQ(openPort(f, 0, b), STATUS_SUCCESS);
    // Slot | port << 8 | OUT cable << 16 | IN cable << 20: port 0, cable 0, slots 0 and 1.
    EXPECT_EQ(a.id, 0u);
    EXPECT_EQ(b.id, 1u);
    dev().device.sendControlCable({0xF0, 0x01, 0x02, 0x03, 0xF7, 0xF8});
    machine.runFor(5);
    EXPECT_TRUE(signalled(a.receive));
    EXPECT_TRUE(signalled(b.receive));
    const Bytes sent = {0xF0, 0x01, 0x02, 0x03, 0xF7, 0xF8};
    EXPECT_EQ(read(f, a.id), sent);
    EXPECT_EQ(read(f, b.id), sent);
    EXPECT_EQ(read(f, a.id), Bytes{});
    // Zero packets (a padded transfer's rest) are skipped: no event, nothing to read.
    dev().device.sendRawMidi(sim::kEpControlIn, Bytes(16, 0));
    machine.runFor(5);
    EXPECT_FALSE(signalled(a.receive));
    EXPECT_EQ(read(f, a.id), Bytes{});

    Client c, d, e;
    EXPECT_EQ(openPort(f, 0, c), STATUS_SUCCESS);
    EXPECT_EQ(openPort(f, 0, d), STATUS_SUCCESS);
    EXPECT_EQ(openPort(f, 0, e), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(openPort(f, 1, e), STATUS_INVALID_PARAMETER);  // one bulk port only
    // Closing frees the slot; closing the handle releases the rest (the leak check sees it).
    EXPECT_EQ(closePort(f, c.id), STATUS_SUCCESS);
    EXPECT_EQ(closePort(f, c.id), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(openPort(f, 0, e), STATUS_SUCCESS);
    EXPECT_EQ(e.id, c.id);

    // The handle's close releases its four clients: another handle gets all four slots.
    close(f);
    files.erase(std::find(files.begin(), files.end(), f));
    FILE_OBJECT* g = open();
    Client fresh[4];
    for (Client& x : fresh) EXPECT_EQ(openPort(g, 0, x), STATUS_SUCCESS);
}

TEST_F(MidiDevice, OpenChecksItsRecord) {
    ASSERT_EQ(plug(), STATUS_SUCCESS);
    FILE_OBJECT* f = open();
    ZKUSB_PORT_OPEN in{};
    in.Size = 36;
    uint32_t id = 0;
    ULONG_PTR returned = 0;
    EXPECT_EQ(ioctl(f, IOCTL_ZKUSB_OPEN_PORT, &in, sizeof in, &id, 4, &returned), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(ioctl(f, IOCTL_ZKUSB_OPEN_PORT, &in, 36, &id, 4, &returned), STATUS_INVALID_PARAMETER);
    in.Size = sizeof in;
    EXPECT_EQ(ioctl(f, IOCTL_ZKUSB_OPEN_PORT, &in, sizeof in, &id, 2, &returned), STATUS_BUFFER_TOO_SMALL);
    // Without a buffer the client can read but not write.
    in.ReceiveEvent = 0x7777;  // no such handle
    EXPECT_NE(ioctl(f, IOCTL_ZKUSB_OPEN_PORT, &in, sizeof in, &id, 4, &returned), STATUS_SUCCESS);
    in.ReceiveEvent = 0;
    ASSERT_EQ(ioctl(f, IOCTL_ZKUSB_OPEN_PORT, &in, sizeof in, &id, 4, &returned), STATUS_SUCCESS);
    Client none;
    none.buffer.resize(8);
    NTSTATUS st = STATUS_SUCCESS;
    write(f, none, {0xF8}, &st, id);
    EXPECT_EQ(st, STATUS_DEVICE_NOT_READY);
}

TEST_F(MidiDevice, ForeignAndForgedIdsAreRefused) {
    // Merged: bulk port 0 is cable 1, beside the MIDI port's cable 0.
    ASSERT_EQ(plug(sim::DeviceConfig::mergedMidi()), STATUS_SUCCESS);
    FILE_OBJECT* mine = open();
    FILE_OBJECT* other = open();
    Client a;
    ASSERT_EQ(openPort(mine, 0, a), STATUS_SUCCESS);
    EXPECT_EQ(a.id, portClientId(0, 0, 1, 1));
    NTSTATUS st = STATUS_SUCCESS;
    read(other, a.id, 64, &st);
    EXPECT_EQ(st, STATUS_INVALID_PARAMETER);
    write(other, a, {0xF8}, &st, a.id);
    EXPECT_EQ(st, STATUS_INVALID_PARAMETER);
    EXPECT_EQ(closePort(other, a.id), STATUS_INVALID_PARAMETER);
    // The same entry with another cable would reach the MIDI port's cable 0.
    const uint32_t forged = portClientId(0, 0, 0, 0);
    read(mine, forged, 64, &st);
    EXPECT_EQ(st, STATUS_INVALID_PARAMETER);
    write(mine, a, {0x90, 0x3C, 0x40}, &st, forged);
    EXPECT_EQ(st, STATUS_INVALID_PARAMETER);
    EXPECT_EQ(closePort(mine, forged), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(closePort(mine, a.id | (3u << 8)), STATUS_INVALID_PARAMETER);  // port out of range
    // One bulk port on each side (cable 1 of two): port 1 does not exist.
    Client none;
    EXPECT_EQ(openPort(mine, 1, none), STATUS_INVALID_PARAMETER);
    // A closed client's receive slot, shared with the MIDI capture streams, is free again.
    Client b, more[3];
    ASSERT_EQ(openPort(mine, 0, b), STATUS_SUCCESS);
    EXPECT_EQ(closePort(mine, b.id), STATUS_SUCCESS);
    for (Client& x : more) EXPECT_EQ(openPort(mine, 0, x), STATUS_SUCCESS);
    machine.runFor(5);
    EXPECT_TRUE(dev().log.midiBytes(sim::kEpMidiOut, 0).empty());
    // A read whose given size is below the header's reads nothing.
    std::vector<uint8_t> out(64, 0xEE);
    ZKUSB_PORT_READ in{8, a.id};
    ULONG_PTR returned = 0;
    EXPECT_EQ(ioctl(mine, IOCTL_ZKUSB_READ_PORT, &in, sizeof in, out.data(), 64, &returned), STATUS_SUCCESS);
    EXPECT_EQ(out[4], 0);  // byte count
    EXPECT_EQ(returned, 16u);
    in.OutputBufferSize = 128;
    EXPECT_EQ(ioctl(mine, IOCTL_ZKUSB_READ_PORT, &in, sizeof in, out.data(), 64, &returned), STATUS_BUFFER_TOO_SMALL);
}

TEST_F(MidiDevice, AWriteBeyondTheRoomTakesNothingAndSendsNothing) {
    ASSERT_EQ(plug(), STATUS_SUCCESS);
    FILE_OBJECT* f = open();
    Client a;
    ASSERT_EQ(openPort(f, 0, a, 64 * 1024), STATUS_SUCCESS);
    // High speed: 2048 slots in groups of 8, 512 bytes (128 packets) a group:
    // 256 x 128 = 32768 packets. Each real-time byte is a packet of its own. A block of more
    // than the empty ring holds is refused: no wait would ever make room for it.
    NTSTATUS st = STATUS_UNSUCCESSFUL;
    write(f, a, Bytes(32769, 0xF8), &st);
    EXPECT_EQ(st, STATUS_INVALID_PARAMETER);
    machine.runFor(5);
    EXPECT_TRUE(dev().log.midiBytes(sim::kEpControlOut, 0).empty());
    EXPECT_EQ(write(f, a, Bytes(32768, 0xF8)), 32768u);
    machine.runFor(50);
    EXPECT_EQ(dev().log.midiBytes(sim::kEpControlOut, 0).size(), 32768u);
    EXPECT_TRUE(signalled(a.send));
    // A cable the set does not have (set 1 has cable 0 only), or none at all, takes nothing.
    const uint8_t clock = 0xF8;
    EXPECT_EQ(WritePortData(transport(), 1, 1u << 1, 1, &clock), 0u);
    EXPECT_EQ(WritePortData(transport(), 1, 1u << 16, 1, &clock), 0u);
    // Offset plus length past the client buffer.
    ZKUSB_PORT_WRITE in{a.id, 0xFFFFFFF0u, 0x20};
    uint32_t taken = 0;
    ULONG_PTR returned = 0;
    EXPECT_EQ(ioctl(f, IOCTL_ZKUSB_WRITE_PORT, &in, sizeof in, &taken, 4, &returned), STATUS_INVALID_PARAMETER);
}

TEST_F(MidiDevice, AFullRingLosesPacketsForItsClientOnly) {
    ASSERT_EQ(plug(), STATUS_SUCCESS);
    FILE_OBJECT* f = open();
    Client slow, quick;
    ASSERT_EQ(openPort(f, 0, slow), STATUS_SUCCESS);
    ASSERT_EQ(openPort(f, 0, quick), STATUS_SUCCESS);
    size_t quickGot = 0;
    for (int round = 0; round < 2; ++round) {
        dev().device.sendControlCable(Bytes(2050, 0xF8));
        machine.runFor(20);
        for (Bytes b; !(b = read(f, quick.id, 4096)).empty();) quickGot += b.size();
    }
    EXPECT_EQ(quickGot, 4100u);
    size_t slowGot = 0;
    for (Bytes b; !(b = read(f, slow.id, 4096)).empty();) slowGot += b.size();
    EXPECT_EQ(slowGot, 4095u);
}

struct SpeedCase {
    sim::Speed speed;
    ULONG slots;
    uint32_t transferBytes;
};

TEST_F(MidiDevice, OutTransfersAreOneMaximumSizePacketAndFramesArriveWhole) {
    for (const SpeedCase c : {SpeedCase{sim::Speed::Full, 1, 64}, SpeedCase{sim::Speed::High, 8, 512}}) {
        SCOPED_TRACE(c.transferBytes);
        sim::DeviceConfig config = configWithSerial(static_cast<int>(sims.size()));
        config.speed = c.speed;
        ASSERT_EQ(plug(config), STATUS_SUCCESS);
        const size_t n = sims.size() - 1;
        EXPECT_EQ(ext(n)->midi->sets[1].outSlotsPerTransfer, c.slots);
        FILE_OBJECT* f = openControl(n);
        files.push_back(f);
        Client a;
        ASSERT_EQ(openPort(f, 0, a), STATUS_SUCCESS);
        // A frame of 1000 bytes: 334 packets over several transfers.
        Bytes longFrame(1000, 0x11);
        longFrame.front() = 0xF0;
        longFrame.back() = 0xF7;
        EXPECT_EQ(write(f, a, kFrame), kFrame.size());
        EXPECT_EQ(write(f, a, longFrame), longFrame.size());
        machine.runFor(50);
        const auto frames = dev(n).device.unhandledSysex();
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0], kFrame);
        EXPECT_EQ(frames[1], longFrame);
        size_t outs = 0;
        for (const sim::LogEntry& e : dev(n).log.entries()) {
            if (e.kind != sim::LogEntry::Kind::Submit || e.endpoint != sim::kEpControlOut) continue;
            ++outs;
            EXPECT_EQ(e.length, c.transferBytes);
        }
        EXPECT_GE(outs, 2u);
    }
}

TEST_F(MidiDevice, AnOutErrorQueuesOneRecoveryAndLaterFramesGoOut) {
    ASSERT_EQ(plug(), STATUS_SUCCESS);
    FILE_OBJECT* f = open();
    Client a;
    ASSERT_EQ(openPort(f, 0, a), STATUS_SUCCESS);
    injectFault(sim::FaultKind::Stall, sim::kEpControlOut);
    const Bytes lost = {0xF0, 0x01, 0xF7};
    const Bytes second = {0xF0, 0x02, 0xF7};
    const Bytes third = {0xF0, 0x03, 0xF7};
    EXPECT_EQ(write(f, a, lost), 3u);
    machine.runFor(5);
    EXPECT_EQ(transport()->sets[1].outErrors, 1);
    EXPECT_EQ(write(f, a, second), 3u);
    EXPECT_EQ(write(f, a, third), 3u);
    machine.runFor(50);
    EXPECT_EQ(transport()->recoveriesQueued, 1);
    EXPECT_EQ(transport()->recoveryState, kRecoveryNone);
    EXPECT_EQ(dev().device.unhandledSysex(), (std::vector<Bytes>{second, third}));
    // Reading goes on after the recovery.
    dev().device.sendControlCable({0xF0, 0x05, 0xF7});
    machine.runFor(5);
    EXPECT_EQ(read(f, a.id), (Bytes{0xF0, 0x05, 0xF7}));
}

// A group the USB stack refuses at once stays queued until the recovery, then goes out whole.
TEST_F(MidiDevice, AGroupWhoseSubmissionFailsStaysQueued) {
    ASSERT_EQ(plug(), STATUS_SUCCESS);
    FILE_OBJECT* f = open();
    Client a;
    ASSERT_EQ(openPort(f, 0, a), STATUS_SUCCESS);
    MidiEndpointSet& s = transport()->sets[1];
    const USBD_PIPE_HANDLE pipe = s.outPipe;
    s.outPipe = nullptr;  // the stack refuses the request before it is queued
    EXPECT_EQ(write(f, a, kFrame), kFrame.size());
    // High speed: one group of 8 slots, the frame's two packets (8 bytes) in it.
    EXPECT_EQ(s.outRing.filled, 8);
    EXPECT_EQ(s.outRing.fillLength[s.outRing.submitIndex], 8u);
    EXPECT_NE(s.outErrors, 0);
    s.outPipe = pipe;
    machine.runFor(50);
    EXPECT_EQ(transport()->recoveriesQueued, 1);
    EXPECT_EQ(dev().device.unhandledSysex(), std::vector<Bytes>{kFrame});
}

TEST_F(MidiDevice, ClientsSurviveAPowerCycleAndReadsStopWithTheDevice) {
    ASSERT_EQ(plug(), STATUS_SUCCESS);
    FILE_OBJECT* f = open();
    Client a;
    ASSERT_EQ(openPort(f, 0, a), STATUS_SUCCESS);
    ASSERT_EQ(machine.usb().setSystemPower(PowerSystemSleeping3), STATUS_SUCCESS);
    EXPECT_EQ(transport()->stopped, 1);
    EXPECT_EQ(transport()->sets[1].inRing.transfersInFlight, 0);
    ASSERT_EQ(machine.usb().setSystemPower(PowerSystemWorking), STATUS_SUCCESS);
    machine.runFor(20);
    EXPECT_EQ(transport()->stopped, 0);
    dev().device.sendControlCable(kFrame);
    machine.runFor(5);
    EXPECT_EQ(read(f, a.id), kFrame);
    EXPECT_EQ(write(f, a, kFrame), kFrame.size());
    machine.runFor(5);
    EXPECT_EQ(dev().device.unhandledSysex(), std::vector<Bytes>{kFrame});

    // Pulled: the transport stops, private requests are refused, nothing is left behind.
    dev().usb.surpriseRemove();
    NTSTATUS st = STATUS_SUCCESS;
    read(f, a.id, 64, &st);
    EXPECT_EQ(st, STATUS_INVALID_DEVICE_STATE);
}

TEST_F(MidiDevice, AClientBufferWithoutAccessFailsTheOpenAndTheProcessLives) {
    ASSERT_EQ(plug(), STATUS_SUCCESS);
    FILE_OBJECT* f = open();
    using km::test::TestPages;
    TestPages pages(TestPages::countFor(65536), TestPages::Access::None);
    uint8_t* none = pages.page(0);
    ASSERT_NE(none, nullptr);
    ZKUSB_PORT_OPEN in{};
    in.Size = sizeof in;
    in.ClientBufferSize = 4096;
    in.ClientBuffer = reinterpret_cast<uintptr_t>(none);
    uint32_t id = 0;
    ULONG_PTR returned = 0;
    EXPECT_EQ(ioctl(f, IOCTL_ZKUSB_OPEN_PORT, &in, sizeof in, &id, 4, &returned), STATUS_INSUFFICIENT_RESOURCES);
    // No client was left behind to write from it; a good buffer opens.
    Client a;
    EXPECT_EQ(openPort(f, 0, a), STATUS_SUCCESS);
    EXPECT_EQ(write(f, a, kFrame), kFrame.size());
}

TEST_F(MidiDevice, AnOutTransferCancelledByAPowerDownLeavesTheDeviceUsable) {
    // The power-down cancels the OUT transfer that the device holds: that is the driver's own
    // cancel, not a device gone, so a later error is still recovered.
    ASSERT_EQ(plug(), STATUS_SUCCESS);
    FILE_OBJECT* f = open();
    Client a;
    ASSERT_EQ(openPort(f, 0, a), STATUS_SUCCESS);
    injectFault(sim::FaultKind::NeverComplete, sim::kEpControlOut);
    EXPECT_EQ(write(f, a, kFrame), kFrame.size());
    machine.runFor(5);
    ASSERT_EQ(transport()->sets[1].outRing.transfersInFlight, 1);
    ASSERT_EQ(machine.usb().setSystemPower(PowerSystemSleeping3), STATUS_SUCCESS);
    EXPECT_EQ(transport()->sets[1].outRing.transfersInFlight, 0);
    ASSERT_EQ(machine.usb().setSystemPower(PowerSystemWorking), STATUS_SUCCESS);
    machine.runFor(20);
    EXPECT_EQ(transport()->deviceGone, 0);
    EXPECT_EQ(transport()->sets[1].outErrors, 0);
    injectFault(sim::FaultKind::Stall, sim::kEpControlOut);
    const Bytes lost = {0xF0, 0x01, 0xF7};
    const Bytes later = {0xF0, 0x02, 0xF7};
    EXPECT_EQ(write(f, a, lost), 3u);
    machine.runFor(5);
    EXPECT_EQ(write(f, a, later), 3u);
    machine.runFor(50);
    EXPECT_EQ(transport()->recoveriesQueued, 1);
    EXPECT_EQ(dev().device.unhandledSysex(), std::vector<Bytes>{later});
}

TEST_F(MidiDevice, AStoppedDeviceStopsTheTransportAndAStartRunsItAgain) {
    ASSERT_EQ(plug(), STATUS_SUCCESS);
    FILE_OBJECT* f = open();
    Client a;
    ASSERT_EQ(openPort(f, 0, a), STATUS_SUCCESS);
    ASSERT_EQ(machine.io().sendPnp(pdo(), IRP_MN_QUERY_STOP_DEVICE), STATUS_SUCCESS);
    ASSERT_EQ(machine.io().sendPnp(pdo(), IRP_MN_STOP_DEVICE), STATUS_SUCCESS);
    EXPECT_EQ(transport()->stopped, 1);
    EXPECT_EQ(transport()->sets[1].inRing.transfersInFlight, 0);
    EXPECT_EQ(transport()->sets[0].inRing.transfersInFlight, 0);
    // Nothing is read or sent any more.
    dev().device.sendControlCable(kFrame);
    machine.runFor(20);
    EXPECT_EQ(transport()->sets[1].inRing.transfersInFlight, 0);
    NTSTATUS st = STATUS_SUCCESS;
    read(f, a.id, 64, &st);
    EXPECT_EQ(st, STATUS_INVALID_DEVICE_STATE);
}

// The streaming engine's recovery resets the port: transfers wait for it, then go on.
TEST_F(MidiDevice, TransfersWaitForTheEnginesPortReset) {
    ASSERT_EQ(plug(), STATUS_SUCCESS);
    FILE_OBJECT* f = open();
    Client a;
    ASSERT_EQ(openPort(f, 0, a), STATUS_SUCCESS);
    MidiBeginEnginePortReset(ext());
    EXPECT_EQ(transport()->recoveryState, kRecoveryEnginePortReset);
    EXPECT_EQ(write(f, a, kFrame), kFrame.size());
    machine.runFor(10);
    EXPECT_TRUE(dev().device.unhandledSysex().empty());
    MidiEndEnginePortReset(ext(), true);
    machine.runFor(10);
    EXPECT_EQ(transport()->recoveryState, kRecoveryNone);
    EXPECT_EQ(dev().device.unhandledSysex(), std::vector<Bytes>{kFrame});
}

// --- MIDI ports --------------------------------------------------------------------------------

struct PairCase {
    std::vector<uint8_t> out;
    std::vector<uint8_t> in;
    std::vector<MidiPortPair> pairs;
};

MidiPortSide side(const std::vector<uint8_t>& kinds) {
    MidiPortSide s{};
    for (uint8_t k : kinds) s.kinds[s.count++] = k;
    return s;
}

TEST(MidiPortPairs, CablesPairInOrderSkippingBulkPorts) {
    const PairCase cases[] = {
        // Two OUT, one IN: MIDI0 both ways, MIDI1 render only (its IN cable is the count).
        {{kPortMidi, kPortMidi}, {kPortMidi}, {{0, 0, true, true}, {1, 1, true, false}}},
        // OUT MIDI, bulk, MIDI with IN MIDI, MIDI: MIDI1 pairs OUT cable 2 with IN cable 1.
        {{kPortMidi, kPortBulk, kPortMidi}, {kPortMidi, kPortMidi}, {{0, 0, true, true}, {2, 1, true, true}}},
        // Render-only ports after the last IN cable all keep the IN side's count.
        {{kPortMidi, kPortMidi, kPortMidi}, {kPortMidi}, {{0, 0, true, true}, {1, 1, true, false}, {2, 1, true, false}}},
        {{kPortBulk}, {kPortBoth, kPortMidi}, {{1, 0, false, true}, {1, 1, false, true}}},
        {{kPortBulk}, {kPortBulk}, {}},
    };
    for (const PairCase& c : cases) {
        MidiPortPair pairs[kMaxMidiPorts];
        const uint32_t n = PairMidiPorts(side(c.out), side(c.in), pairs);
        ASSERT_EQ(n, c.pairs.size());
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_EQ(pairs[i].outCable, c.pairs[i].outCable) << i;
            EXPECT_EQ(pairs[i].inCable, c.pairs[i].inCable) << i;
            EXPECT_EQ(pairs[i].render, c.pairs[i].render) << i;
            EXPECT_EQ(pairs[i].capture, c.pairs[i].capture) << i;
        }
    }
}

struct MidiPorts : MidiDevice {
    AudioStack stack;
    std::vector<FILE_OBJECT*> streams;
    FILE_OBJECT* filter = nullptr;

    FILE_OBJECT* pin(ULONG id, NTSTATUS expected = STATUS_SUCCESS) {
        FILE_OBJECT* p = nullptr;
        EXPECT_EQ(stack.openPin(filter, id, nullptr, &p), expected);
        if (p) streams.push_back(p);
        return p;
    }
    // The MIDI filters of a category (the wave filter shares the audio categories).
    size_t midiFilters(const GUID& category) {
        size_t n = 0;
        for (const std::u16string& link : stack.filters(category)) n += link.find(u"\\MIDI") != std::u16string::npos;
        return n;
    }
    void openFilter(const char16_t* name) {
        for (const std::u16string& link : stack.filters(KSCATEGORY_RENDER))
            if (link.ends_with(name)) {
                ASSERT_EQ(stack.openFilter(link, &filter), STATUS_SUCCESS);
            }
        ASSERT_NE(filter, nullptr);
    }
    void TearDown() override {
        for (FILE_OBJECT* s : streams) stack.close(s);
        if (filter) stack.close(filter);
        MidiDevice::TearDown();
    }
};

TEST_F(MidiPorts, APausedCaptureStreamNeverReadsWhatCameMeanwhile) {
    ASSERT_EQ(plug(), STATUS_SUCCESS);
    EXPECT_EQ(midiFilters(KSCATEGORY_CAPTURE), 1u);
    openFilter(u"\\MIDI0");
    FILE_OBJECT* capture = pin(1);
    ASSERT_NE(capture, nullptr);
    ASSERT_EQ(stack.setState(capture, KSSTATE_RUN), STATUS_SUCCESS);
    dev().device.sendMidi(0, {0x90, 0x3C, 0x40});
    machine.runFor(5);
    stack.setState(capture, KSSTATE_PAUSE);
    dev().device.sendMidi(0, {0x80, 0x3C, 0x00});
    machine.runFor(5);
    stack.setState(capture, KSSTATE_RUN);
    dev().device.sendMidi(0, {0x90, 0x3E, 0x40});
    machine.runFor(5);
    EXPECT_EQ(stack.captured(capture), (Bytes{0x90, 0x3C, 0x40, 0x90, 0x3E, 0x40}));

    // Rendering: the bytes reach the device's MIDI cable 0.
    FILE_OBJECT* render = pin(0);
    ULONG taken = 0;
    const uint8_t note[] = {0x90, 0x40, 0x7F};
    EXPECT_EQ(stack.write(render, note, 3, &taken), STATUS_SUCCESS);
    EXPECT_EQ(taken, 3u);
    machine.runFor(5);
    EXPECT_EQ(dev().log.midiBytes(sim::kEpMidiOut, 0), (Bytes{0x90, 0x40, 0x7F}));
}

TEST_F(MidiPorts, TheFilterDescriptionOfAPortWithBothPins) {
    ASSERT_EQ(plug(), STATUS_SUCCESS);
    const PCFILTER_DESCRIPTOR* d = nullptr;
    ASSERT_EQ(MidiMiniportInterface(transport()->miniports[0])->GetDescription(&d), STATUS_SUCCESS);
    ASSERT_EQ(d->PinCount, 4u);
    EXPECT_EQ(d->NodeCount, 0u);
    EXPECT_EQ(d->CategoryCount, 3u);
    struct PinRow {
        ULONG instances;
        KSPIN_DATAFLOW flow;
        KSPIN_COMMUNICATION communication;
        ULONG rangeSize;
        bool named;
    };
    // Render stream, capture stream, render bridge, capture bridge.
    const PinRow rows[4] = {{4, KSPIN_DATAFLOW_IN, KSPIN_COMMUNICATION_SINK, 96, true},
                            {4, KSPIN_DATAFLOW_OUT, KSPIN_COMMUNICATION_SINK, 96, true},
                            {0, KSPIN_DATAFLOW_OUT, KSPIN_COMMUNICATION_NONE, 64, false},
                            {0, KSPIN_DATAFLOW_IN, KSPIN_COMMUNICATION_NONE, 64, false}};
    for (ULONG i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const PCPIN_DESCRIPTOR& p = d->Pins[i];
        EXPECT_EQ(p.MaxGlobalInstanceCount, rows[i].instances);
        EXPECT_EQ(p.MaxFilterInstanceCount, rows[i].instances);
        EXPECT_EQ(p.MinFilterInstanceCount, 0u);
        EXPECT_EQ(p.KsPinDescriptor.DataFlow, rows[i].flow);
        EXPECT_EQ(p.KsPinDescriptor.Communication, rows[i].communication);
        ASSERT_EQ(p.KsPinDescriptor.DataRangesCount, 1u);
        const KSDATARANGE* range = p.KsPinDescriptor.DataRanges[0];
        EXPECT_EQ(range->FormatSize, rows[i].rangeSize);
        EXPECT_TRUE(range->MajorFormat == KSDATAFORMAT_TYPE_MUSIC);
        EXPECT_TRUE(range->SubFormat == (rows[i].named ? KSDATAFORMAT_SUBTYPE_MIDI : KSDATAFORMAT_SUBTYPE_MIDI_BUS));
        EXPECT_TRUE(*p.KsPinDescriptor.Category == KSCATEGORY_AUDIO);
        ASSERT_EQ(p.KsPinDescriptor.Name != nullptr, rows[i].named);
        if (rows[i].named) {
            EXPECT_TRUE(*p.KsPinDescriptor.Name == KSAUDFNAME_MIDI);
            const auto* music = reinterpret_cast<const KSDATARANGE_MUSIC*>(range);
            EXPECT_TRUE(music->Technology == KSMUSIC_TECHNOLOGY_PORT);
            EXPECT_EQ(music->ChannelMask, 0xFFFFu);
        }
    }
    // Render stream (0) to render bridge (2); capture bridge (3) to capture stream (1).
    ASSERT_EQ(d->ConnectionCount, 2u);
    const ULONG pins[2][2] = {{0, 2}, {3, 1}};
    for (ULONG c = 0; c < 2; ++c) {
        EXPECT_EQ(d->Connections[c].FromNode, PCFILTER_NODE);
        EXPECT_EQ(d->Connections[c].FromNodePin, pins[c][0]);
        EXPECT_EQ(d->Connections[c].ToNode, PCFILTER_NODE);
        EXPECT_EQ(d->Connections[c].ToNodePin, pins[c][1]);
    }
}

// The power-down cancels the MIDI port's IN transfer too; reading goes on after the power-up.
TEST_F(MidiPorts, CaptureGoesOnAfterAPowerCycle) {
    ASSERT_EQ(plug(), STATUS_SUCCESS);
    openFilter(u"\\MIDI0");
    FILE_OBJECT* capture = pin(1);
    ASSERT_NE(capture, nullptr);
    ASSERT_EQ(stack.setState(capture, KSSTATE_RUN), STATUS_SUCCESS);
    ASSERT_EQ(machine.usb().setSystemPower(PowerSystemSleeping3), STATUS_SUCCESS);
    ASSERT_EQ(machine.usb().setSystemPower(PowerSystemWorking), STATUS_SUCCESS);
    machine.runFor(20);
    dev().device.sendMidi(0, {0x90, 0x3C, 0x40});
    machine.runFor(20);
    EXPECT_EQ(stack.captured(capture), (Bytes{0x90, 0x3C, 0x40}));
}

TEST_F(MidiPorts, AFifthStreamOfADirectionFails) {
    ASSERT_EQ(plug(), STATUS_SUCCESS);
    openFilter(u"\\MIDI0");
    for (int i = 0; i < 4; ++i) pin(0);
    pin(0, STATUS_INSUFFICIENT_RESOURCES);  // the port class counts the pin's instances
    // The miniport keeps its own count as well.
    IMiniportMidi* m = MidiMiniportInterface(transport()->miniports[0]);
    IMiniportMidiStream* s = nullptr;
    IServiceGroup* g = nullptr;
    EXPECT_EQ(m->NewStream(&s, nullptr, NonPagedPool, 0, false, nullptr, &g), STATUS_INVALID_DEVICE_REQUEST);
    EXPECT_EQ(s, nullptr);
    ASSERT_EQ(m->NewStream(&s, nullptr, NonPagedPool, 1, true, nullptr, &g), STATUS_SUCCESS);
    EXPECT_NE(g, nullptr);
    g->Release();
    s->Release();

    // A stopped transport refuses the streams' reads and writes.
    MidiMarkStopped(ext());
    ULONG taken = 5;
    const uint8_t note[] = {0x90, 0x40, 0x7F};
    EXPECT_EQ(stack.write(streams[0], note, 3, &taken), STATUS_IO_DEVICE_ERROR);
    EXPECT_EQ(taken, 0u);
}

TEST_F(MidiPorts, MergedMidiAndPortClientWritesLeaveWholeInCallOrder) {
    machine.registry().setDword(settingsPath(0), u"MergeBulkLibToMidi", 1);
    sim::DeviceConfig config;
    config.midi = sim::MidiLayout::VendorMidi;
    ASSERT_EQ(plug(config), STATUS_SUCCESS);
    EXPECT_TRUE(transport()->merged);
    EXPECT_EQ(transport()->bulkOutPorts, 2u);
    // Both cables are MIDI ports as well.
    EXPECT_EQ(midiFilters(KSCATEGORY_RENDER), 2u);
    openFilter(u"\\MIDI0");
    FILE_OBJECT* render = pin(0);
    FILE_OBJECT* f = open();
    Client a;
    ASSERT_EQ(openPort(f, 0, a), STATUS_SUCCESS);
    EXPECT_EQ(a.id, portClientId(0, 0, 0, 0));
    const uint8_t on[] = {0x90, 0x3C, 0x40};
    const uint8_t off[] = {0x80, 0x3C, 0x00};
    ULONG taken = 0;
    stack.write(render, on, 3, &taken);
    EXPECT_EQ(write(f, a, kFrame), kFrame.size());
    stack.write(render, off, 3, &taken);
    machine.runFor(10);
    EXPECT_EQ(dev().log.midiBytes(sim::kEpMidiOut, 0),
              (Bytes{0x90, 0x3C, 0x40, 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x80, 0x3C, 0x00}));
    // Frames from the device on cable 0 wake the port client.
    dev().device.sendMidi(0, kFrame);
    machine.runFor(5);
    EXPECT_TRUE(signalled(a.receive));
    EXPECT_EQ(read(f, a.id), kFrame);
}

}  // namespace
}  // namespace xh::driver::test
