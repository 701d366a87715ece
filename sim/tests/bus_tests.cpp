/*
 * Checks how the simulated USB bus schedules, completes, refuses, cancels and logs transfers, and
 * how injected faults and port events change their outcome. A transfer is submitted to the bus and
 * stays Pending until virtual time moved by sim.run() completes it, or until a cancel, abort or
 * removal ends it at once. Requests and fault rules are consumed in submission order, so the order
 * of these calls decides which transfer a rule hits. The last case replaces virtual time with a
 * steady clock and a bus thread, and therefore needs real locking.
 */
#include <gtest/gtest.h>

#include "sim_test_util.h"
#include "xhsim/xhln4_device.h"

namespace xh::sim {
namespace {

using test::BulkRequest;
using test::IsoRequest;

constexpr uint64_t kMs = 1000000;

// A transfer is reported when the frame after its last packet begins, not when its data is ready.
// The single nanosecond steps below pin that boundary exactly.
TEST(BusIso, HighSpeedInCompletesOneFrameAfterItsStartWithSixFramesPerPacket) {
    Simulation sim;
    sim.configure();
    ASSERT_EQ(sim.device.rate(), 48000u);
    // When the bus already stands on a boundary this runs one full frame, which still ends on a
    // boundary.
    sim.run(kMs - sim.bus.busTimeNs() % kMs);   // to the start of a frame
    // Two frames ahead, so the start frame begins exactly 2 ms from here.
    uint32_t start = sim.bus.currentFrame() + 2;
    IsoRequest r(kEpCapture, 8, 400, false, start);
    uint32_t completions = 0;
    r.t.onComplete = [&](Transfer&) { ++completions; };
    ASSERT_EQ(sim.bus.submit(r.t), UsbStatus::Pending);

    sim.run(2 * kMs);                      // up to the start of the start frame
    EXPECT_EQ(completions, 0u);
    sim.run(kMs - 1);                      // through the start frame
    EXPECT_EQ(completions, 0u);
    sim.run(1);                            // the next frame begins
    ASSERT_EQ(completions, 1u);
    EXPECT_EQ(r.t.status, UsbStatus::Success);
    EXPECT_EQ(r.t.startFrame, start);
    EXPECT_EQ(r.t.completedFrame, start + 1);
    const uint32_t frameBytes = 4 * 4;      // 4 channels, 4-byte subslots
    // Eight packets of 6 frames at 16 bytes make 768 bytes, although 3200 were offered.
    EXPECT_EQ(r.t.actual, 8 * 6 * frameBytes);
    for (uint32_t k = 0; k < 8; ++k) {
        EXPECT_EQ(r.t.packets[k].status, UsbStatus::Success);
        EXPECT_EQ(r.t.packets[k].length, 6 * frameBytes) << k;
    }
}

TEST(BusIso, AsapTransfersFollowEachOtherWithoutGaps) {
    Simulation sim;
    sim.configure();
    IsoRequest a(kEpCapture, 8, 400, true), b(kEpCapture, 8, 400, true);
    ASSERT_EQ(sim.bus.submit(a.t), UsbStatus::Pending);
    ASSERT_EQ(sim.bus.submit(b.t), UsbStatus::Pending);
    // Eight packets of one microframe each fill a single frame, so the second request starts in
    // the very next one. Its ramp is therefore 8 * 6 = 48 frames further on.
    EXPECT_EQ(b.t.startFrame, a.t.startFrame + 1);
    sim.run(4 * kMs);
    EXPECT_EQ(a.t.status, UsbStatus::Success);
    EXPECT_EQ(b.t.completedFrame, b.t.startFrame + 1);
    // The ramp runs on from one request to the next.
    EXPECT_EQ(readSample(b.buffer.data(), 4) >> 8, (readSample(a.buffer.data(), 4) >> 8) + 48);
}

TEST(BusIso, LateAndFarStartFrames) {
    Simulation sim;
    sim.configure();
    // Adding the distance to a frame boundary to four microframes of 125 us stops the bus halfway
    // through a frame, so that part of it has already passed.
    sim.run(3 * kMs - sim.bus.busTimeNs() % kMs + 4 * kMicroframeNs);   // at microframe 4
    uint32_t now = sim.bus.currentFrame();

    // The 16 packets span two frames from the current one. Packets 0 to 4 belong to microframes
    // that have already begun and are marked late, while packet 5 is the first that can still be
    // served. The transfer as a whole still succeeds, with the five misses in errorCount.
    IsoRequest late(kEpCapture, 16, 400, false, now);
    ASSERT_EQ(sim.bus.submit(late.t), UsbStatus::Pending);
    sim.run(3 * kMs);
    EXPECT_EQ(late.t.status, UsbStatus::Success);
    EXPECT_EQ(late.t.packets[0].status, UsbStatus::IsoNotAccessedLate);
    EXPECT_EQ(late.t.packets[4].status, UsbStatus::IsoNotAccessedLate);
    EXPECT_EQ(late.t.packets[5].status, UsbStatus::Success);
    EXPECT_EQ(late.t.errorCount, 5u);

    // Both requests are refused by submit() itself and do not become pending: the first starts too
    // far ahead, the second has no packets.
    IsoRequest far(kEpCapture, 8, 400, false, sim.bus.currentFrame() + 5000);
    EXPECT_EQ(sim.bus.submit(far.t), UsbStatus::BadStartFrame);
    IsoRequest none(kEpCapture, 0, 400, true);
    EXPECT_EQ(sim.bus.submit(none.t), UsbStatus::InvalidParameter);
}

TEST(BusIso, EndpointsExistOnlyInTheSelectedAlternateSetting) {
    Simulation sim;
    IsoRequest r(kEpCapture, 8, 400, true);
    EXPECT_EQ(sim.bus.submit(r.t), UsbStatus::InvalidParameter);   // not configured
    sim.configure(1, 0);
    EXPECT_EQ(sim.bus.submit(r.t), UsbStatus::InvalidParameter);   // capture at setting 0
    // A standard SET_INTERFACE request (11) addressed to an interface, choosing alternate setting
    // 2. The same request object that was refused twice is now accepted.
    sim.control({0x01, 11, 2, kIfCapture, 0});
    EXPECT_EQ(sim.bus.submit(r.t), UsbStatus::Pending);
}

TEST(BusBulk, CancelledPendingInCompletesAsCancelled) {
    Simulation sim;
    sim.configure();
    BulkRequest in(kEpMidiIn, std::vector<uint8_t>(512));
    UsbStatus seen = UsbStatus::Pending;
    in.t.onComplete = [&](Transfer& t) { seen = t.status; };
    ASSERT_EQ(sim.bus.submit(in.t), UsbStatus::Pending);
    sim.run(5 * kMs);
    EXPECT_EQ(seen, UsbStatus::Pending);   // nothing to read: the device NAKs
    // cancel() runs the completion handler before it returns, so the new status is visible without
    // advancing time. A second cancel finds nothing pending and returns false.
    EXPECT_TRUE(sim.bus.cancel(in.t));
    EXPECT_EQ(seen, UsbStatus::Canceled);
    EXPECT_FALSE(sim.bus.cancel(in.t));

    BulkRequest again(kEpMidiIn, std::vector<uint8_t>(512));
    ASSERT_EQ(sim.bus.submit(again.t), UsbStatus::Pending);
    // Aborting the pipe ends whatever is pending on that endpoint, again without a run.
    sim.bus.abortPipe(kEpMidiIn);
    EXPECT_EQ(again.t.status, UsbStatus::Canceled);
}

TEST(BusFaults, InjectedStallArrivesAsStall) {
    Simulation sim;
    sim.configure();
    // With its default counts a rule fires once, so the second identical request succeeds.
    sim.bus.addFault({FaultKind::Stall, 0, kVrClockIndex});
    EXPECT_EQ(sim.control(test::vendorIn(kVrClockIndex, 0, 1)).status, UsbStatus::Stall);
    EXPECT_EQ(sim.control(test::vendorIn(kVrClockIndex, 0, 1)).status, UsbStatus::Success);

    // A stalled bulk endpoint stays halted until its pipe is reset.
    sim.bus.addFault({FaultKind::Stall, kEpControlOut});
    BulkRequest out(kEpControlOut, {0x04, 0xF0, 0x01, 0x02});
    ASSERT_EQ(sim.bus.submit(out.t), UsbStatus::Pending);
    sim.run(kMs);
    EXPECT_EQ(out.t.status, UsbStatus::Stall);
    EXPECT_TRUE(sim.bus.halted(kEpControlOut));
    // A halted endpoint refuses new requests straight away, whereas the stall itself arrived as
    // the completion status of an accepted one.
    EXPECT_EQ(sim.bus.submit(out.t), UsbStatus::EndpointHalted);
    EXPECT_EQ(sim.bus.resetPipe(kEpControlOut), UsbStatus::Success);
    ASSERT_EQ(sim.bus.submit(out.t), UsbStatus::Pending);
    sim.run(kMs);
    EXPECT_EQ(out.t.status, UsbStatus::Success);
}

// With onMatch 2 and times 2 the rule skips the first matching request, hits the second and third,
// and is then used up.
TEST(BusFaults, RulesHitTheirAttemptAndCount) {
    Simulation sim;
    sim.configure();
    FaultRule babble{FaultKind::Babble, 0, kVrClockIndex};
    babble.onMatch = 2;
    babble.times = 2;
    sim.bus.addFault(babble);
    std::vector<UsbStatus> seen;
    for (int i = 0; i < 4; ++i) seen.push_back(sim.control(test::vendorIn(kVrClockIndex, 0, 1)).status);
    EXPECT_EQ(seen, (std::vector<UsbStatus>{UsbStatus::Success, UsbStatus::Babble, UsbStatus::Babble,
                                            UsbStatus::Success}));
}

TEST(BusFaults, PacketFaultsOnIsochronousTransfers) {
    Simulation sim;
    sim.configure();
    FaultRule packet{FaultKind::PacketError, kEpCapture};
    // A packet rule damages only packet 3: it ends with length 0 and one error is counted, but the
    // transfer still reports Success.
    packet.packet = 3;
    packet.status = UsbStatus::IsoTdError;
    sim.bus.addFault(packet);
    // The final 2 is the match to act on, so this rule passes over `a` and fails `b`. Submitting
    // them in the other order would swap the results.
    sim.bus.addFault({FaultKind::NotResponding, kEpCapture, kAnyRequest, 2});
    sim.bus.addFault({FaultKind::DataOverrun, kEpPlayback});

    IsoRequest a(kEpCapture, 8, 400, true), b(kEpCapture, 8, 400, true);
    IsoRequest out(kEpPlayback, 8, 96, true);
    for (Transfer* t : {&a.t, &b.t, &out.t}) ASSERT_EQ(sim.bus.submit(*t), UsbStatus::Pending);
    sim.run(4 * kMs);
    EXPECT_EQ(a.t.status, UsbStatus::Success);
    EXPECT_EQ(a.t.packets[3].status, UsbStatus::IsoTdError);
    EXPECT_EQ(a.t.packets[3].length, 0u);
    EXPECT_EQ(a.t.errorCount, 1u);
    EXPECT_EQ(b.t.status, UsbStatus::IsochRequestFailed);
    EXPECT_EQ(b.t.packets[0].status, UsbStatus::DevNotResponding);
    EXPECT_EQ(out.t.packets[7].status, UsbStatus::DataOverrun);
    // A transfer that fails with an overrun delivers no audio to the device.
    EXPECT_TRUE(sim.device.playbackReceived().empty());
}

TEST(BusFaults, NeverCompletingRequestEndsOnlyByAbort) {
    Simulation sim;
    sim.configure();
    sim.bus.addFault({FaultKind::NeverComplete, kEpCapture});
    IsoRequest r(kEpCapture, 8, 400, true);
    ASSERT_EQ(sim.bus.submit(r.t), UsbStatus::Pending);
    // An undisturbed request of this size completes within a few milliseconds, so still being
    // pending after 50 shows that time alone does not end it.
    sim.run(50 * kMs);
    EXPECT_EQ(r.t.status, UsbStatus::Pending);
    sim.bus.abortPipe(kEpCapture);
    EXPECT_EQ(r.t.status, UsbStatus::Canceled);
    // The abort marks the packets as well as the transfer.
    EXPECT_EQ(r.t.packets[0].status, UsbStatus::Canceled);
}

TEST(BusPort, DisableResetRemoveAndFrameJump) {
    Simulation sim;
    sim.configure();
    EXPECT_EQ(sim.bus.hubCount(), 1u);

    // Disabling leaves the device attached but unreachable, so control requests fail until the
    // port is reset.
    sim.bus.disablePort();
    EXPECT_TRUE(sim.bus.portStatus().connected);
    EXPECT_FALSE(sim.bus.portStatus().enabled);
    EXPECT_EQ(sim.control(test::vendorIn(kVrClockIndex, 0, 1)).status, UsbStatus::DevNotResponding);
    EXPECT_EQ(sim.bus.resetPort(), UsbStatus::Success);
    EXPECT_TRUE(sim.bus.portStatus().enabled);
    EXPECT_FALSE(sim.device.configured());   // a reset leaves the device unconfigured
    EXPECT_EQ(sim.bus.cyclePort(), UsbStatus::Success);
    EXPECT_EQ(sim.bus.cycleCount(), 1u);

    // The reset dropped the configuration, and the capture endpoint does not exist without one.
    sim.configure();
    uint32_t before = sim.bus.currentFrame();
    sim.bus.jumpFrameNumber(1000);
    EXPECT_EQ(sim.bus.currentFrame(), before + 1000);

    IsoRequest r(kEpCapture, 8, 400, true);
    ASSERT_EQ(sim.bus.submit(r.t), UsbStatus::Pending);
    // Removal completes the pending request immediately. Later submissions and port resets are
    // refused with the same status, as nothing is left to talk to.
    sim.bus.surpriseRemove();
    EXPECT_EQ(r.t.status, UsbStatus::DeviceGone);
    EXPECT_FALSE(sim.bus.portStatus().connected);
    EXPECT_EQ(sim.bus.submit(r.t), UsbStatus::DeviceGone);
    EXPECT_EQ(sim.bus.resetPort(), UsbStatus::DeviceGone);
    EXPECT_TRUE(sim.log.hasEvent("surprise removal"));
}

// The handler calls back into the bus for the frame number and to resubmit, which works only if
// the bus does not hold its lock while calling it.
TEST(BusCompletion, CallbacksMayResubmitAndRunWithoutTheBusLock) {
    Simulation sim;
    sim.configure();
    IsoRequest r(kEpCapture, 8, 400, true);
    int rounds = 0;
    r.t.onComplete = [&](Transfer& t) {
        EXPECT_GE(sim.bus.currentFrame(), t.startFrame + 1);   // the bus lock is free here
        // The first submission plus nine resubmissions give ten rounds of 48 frames each; the
        // tenth completion stops the chain.
        if (++rounds < 10) {
            EXPECT_EQ(sim.bus.submit(t), UsbStatus::Pending);
        }
    };
    ASSERT_EQ(sim.bus.submit(r.t), UsbStatus::Pending);
    sim.run(20 * kMs);
    EXPECT_EQ(rounds, 10);
    EXPECT_EQ(sim.device.captureFramesDelivered(), 10u * 48);
}

TEST(BusLog, TransfersAreLoggedWhenSubmittedAndCompletedAndARefusalCompletesWithNothing) {
    Simulation sim;
    sim.configure();
    // Drops the entries that configuring the device produced, so only this test's transfers are
    // examined.
    sim.log.clear();
    IsoRequest r(kEpCapture, 8, 400, true);
    const uint32_t submitted = sim.bus.currentFrame();
    ASSERT_EQ(sim.bus.submit(r.t), UsbStatus::Pending);
    sim.run(3 * kMs);
    ASSERT_EQ(r.t.status, UsbStatus::Success);
    sim.bus.surpriseRemove();
    EXPECT_EQ(sim.bus.submit(r.t), UsbStatus::DeviceGone);

    std::vector<LogEntry> transfers;
    for (const LogEntry& e : sim.log.entries())
        if (e.kind == LogEntry::Kind::Submit || e.kind == LogEntry::Kind::Complete) transfers.push_back(e);
    // A refused submission leaves a single Complete entry with length 0 and no Submit entry, so
    // two submissions give three entries. The count is asserted before the entries are indexed.
    ASSERT_EQ(transfers.size(), 3u);
    struct Expected {
        LogEntry::Kind kind;
        uint32_t frame, length;
        UsbStatus status;
    } const expected[] = {
        {LogEntry::Kind::Submit, submitted, 8 * 400, UsbStatus::Success},        // requested bytes
        {LogEntry::Kind::Complete, r.t.completedFrame, 8 * 6 * 16, UsbStatus::Success},  // 6 frames of 4 x 4 bytes a packet
        {LogEntry::Kind::Complete, sim.bus.currentFrame(), 0, UsbStatus::DeviceGone},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(transfers[i].kind, expected[i].kind);
        EXPECT_EQ(transfers[i].frame, expected[i].frame);
        EXPECT_EQ(transfers[i].endpoint, kEpCapture);
        EXPECT_EQ(transfers[i].type, EndpointType::Isochronous);
        EXPECT_EQ(transfers[i].length, expected[i].length);
        EXPECT_EQ(transfers[i].status, expected[i].status);
    }
}

// Completion arrives on the bus thread here, so `done` is guarded by a mutex. The thread is
// declared after the transfer, buffer and synchronisation objects and is thus destroyed before
// them.
TEST(BusThreadRun, ServicesTheBusInRealTimeAndStops) {
    SteadyClock clock;
    Log log;
    Xhln4Device device(DeviceConfig::uac1FullSpeed(), log);
    Bus bus(device, clock, log);
    std::vector<uint8_t> buffer(64);
    Transfer t;
    t.setup = test::vendorIn(kVrRate, 0, 3);
    t.buffer = buffer.data();
    t.length = 3;
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    t.onComplete = [&](Transfer&) {
        std::lock_guard lock(m);
        done = true;
        cv.notify_all();
    };
    BusThread thread(bus);
    ASSERT_EQ(bus.submit(t), UsbStatus::Pending);
    std::unique_lock lock(m);
    // Waits for the bus thread's completion; not a timing assertion.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return done; }));
    EXPECT_EQ(t.status, UsbStatus::Success);
    // The rate comes back as three bytes, lowest first: 0x44, 0xAC, 0x00 is 44100.
    EXPECT_EQ(buffer[0] | (buffer[1] << 8) | (buffer[2] << 16), 44100);
    // The mutex is released before stopping, so no handler can be left waiting for it while the
    // thread ends.
    lock.unlock();
    thread.stop();
}

}  // namespace
}  // namespace xh::sim
