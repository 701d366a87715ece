// Bulk-mode streaming against the simulated XH-LN4's bulk-audio variant: request sizes,
// output paced by the input, the client's ramp in loopback and the halts cleared at the stop.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "stream_fixture.h"
#include "xhsim/descriptors.h"

namespace xh::driver::test {
namespace {

using namespace zkusb;

struct BulkStream : StreamFixture {
    sim::DeviceConfig deviceConfig() override { return sim::DeviceConfig::bulkAudio(); }
    NTSTATUS setRate(ULONG rate) {
        ULONG_PTR r = 0;
        return ioctl(owner, IOCTL_ZKUSB_SET_SAMPLE_RATE, &rate, 4, nullptr, 0, &r);
    }
    // Lengths of the transfers sent to an endpoint, in order.
    std::vector<uint32_t> submitted(uint8_t endpoint) {
        std::vector<uint32_t> lengths;
        for (const auto& e : dev().log.entries())
            if (e.kind == sim::LogEntry::Kind::Submit && e.endpoint == endpoint) lengths.push_back(e.length);
        return lengths;
    }
};

TEST_F(BulkStream, RequestsComeInWholeBlocksSizedByPeriodOrPacketCount) {
    struct Case {
        ULONG rate, packetsPerIrp, period;
        ULONG framesPerBlock, frames, inputBytes, prerollBytes;
    };
    const Case cases[] = {
        // 192000 Hz: 512-byte blocks of 8 frames. Period 1024 halves to 256: 512 x 256 / 8 =
        // 16384 bytes, 32 blocks = 256 frames. Preroll 192000 x 8 / 8000 = 192 frames / 8 = 24
        // packets of 512 = 12288 bytes.
        {192000, 0, 1024, 8, 256, 16384, 12288},
        // 96000 Hz: blocks of 4 frames. 4 packets of 512, doubled above 50000 Hz: 4096 bytes =
        // 8 blocks = 32 frames. Preroll 96000 x 8 / 8000 = 96 / 4 = 24 packets = 12288 bytes.
        {96000, 4, 256, 4, 32, 4096, 12288},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        ASSERT_EQ(setRate(c.rate), STATUS_SUCCESS);
        ext()->streamParams.BulkPacketsPerIrp = c.packetsPerIrp;
        ext()->streamParams.OutBulkOperationOffset = 8;
        ClientBlocks b(c.period, 4, 4);
        ASSERT_EQ(map(b), STATUS_SUCCESS);
        Host host(b, nullptr);
        dev().log.clear();
        ASSERT_EQ(simple(IOCTL_ZKUSB_START_STREAMING), STATUS_SUCCESS);
        runMs(100);
        StreamEngine* e = ext()->engine;
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->framesPerBlock, c.framesPerBlock);
        EXPECT_EQ(e->bulkFrames, c.frames);
        const auto in = submitted(sim::kEpCapture);
        const auto out = submitted(sim::kEpPlayback);
        ASSERT_GT(in.size(), 10u);
        ASSERT_GT(out.size(), 10u);
        for (uint32_t length : in) EXPECT_EQ(length, c.inputBytes);
        // The zero preroll goes first, then outputs of one request each.
        EXPECT_EQ(out[0], c.prerollBytes);
        for (size_t i = 1; i < out.size(); ++i) EXPECT_EQ(out[i], c.inputBytes);
        EXPECT_GT(b.status().SwitchPosition, 0u);
        host.stop();
        EXPECT_EQ(simple(IOCTL_ZKUSB_STOP_STREAMING), STATUS_SUCCESS);
        EXPECT_EQ(simple(IOCTL_ZKUSB_UNMAP_BUFFERS), STATUS_SUCCESS);
    }
}

TEST_F(BulkStream, AnInputStallStopsTheOutputAndTheStopClearsBothHalts) {
    ClientBlocks b(256, 4, 4);
    const std::unique_ptr<Host> host = startHosted(b);
    ASSERT_TRUE(host);
    runMs(100);
    StreamEngine* e = ext()->engine;
    ASSERT_NE(e, nullptr);
    ASSERT_GT(e->outputRequestsSent, 10u);
    // From now on no input request comes back.
    injectFault(sim::FaultKind::NeverComplete, sim::kEpCapture, 0);
    // Outputs owed for input that came before the stall still go; then nothing. (Within the
    // thread's 100 ms wait: the stall recovery comes after it.)
    runMs(20);
    const uint64_t sent = e->outputRequestsSent;
    const size_t submits = submitted(sim::kEpPlayback).size();
    runMs(50);
    EXPECT_EQ(e->outputRequestsSent, sent);
    EXPECT_EQ(submitted(sim::kEpPlayback).size(), submits);
    EXPECT_EQ(counter(11), 0);

    dev().log.clear();
    const LONGLONG start = nowMs();
    EXPECT_EQ(simple(IOCTL_ZKUSB_STOP_STREAMING), STATUS_SUCCESS);
    // The hung input requests are cancelled after 256 ms.
    const LONGLONG took = nowMs() - start;
    EXPECT_GE(took, 256);
    EXPECT_LT(took, 400);
    host->stop();
    std::vector<uint16_t> cleared;
    for (const auto& c : dev().log.controls(0x02, 1))
        if (c.setup.wValue == 0) cleared.push_back(c.setup.wIndex);
    EXPECT_EQ(cleared, (std::vector<uint16_t>{sim::kEpPlayback, sim::kEpCapture}));
}

TEST_F(BulkStream, ABlockGeometryFramesDoNotFitRefusesTheStart) {
    ClientBlocks b(256, 4, 4);
    ASSERT_EQ(map(b), STATUS_SUCCESS);
    WalkResult& w = ext()->config->walk;
    const WalkResult good = w;
    struct Case {
        const char* what;
        void (*spoil)(WalkResult&);
    } cases[] = {
        {"no frames a block", [](WalkResult& r) { r.capture.packetsPerRequest = 0; }},
        {"no block bytes", [](WalkResult& r) { r.capture.maxBytesPerInterval = 0; }},
        {"input stride below a frame", [](WalkResult& r) { r.capture.bytesPerPacket = 1; }},
        {"output stride below a frame", [](WalkResult& r) { r.playback.bytesPerPacket = 1; }},
        {"frames past the block", [](WalkResult& r) { r.playback.bytesPerPacket = r.capture.maxBytesPerInterval; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w = good;
        c.spoil(w);
        EXPECT_EQ(simple(IOCTL_ZKUSB_START_STREAMING), STATUS_DEVICE_NOT_READY);
        EXPECT_EQ(ext()->engine, nullptr);
    }
    w = good;
    EXPECT_EQ(simple(IOCTL_ZKUSB_START_STREAMING), STATUS_SUCCESS);
    EXPECT_NE(ext()->engine, nullptr);
    EXPECT_EQ(simple(IOCTL_ZKUSB_STOP_STREAMING), STATUS_SUCCESS);
}

TEST_F(BulkStream, AStalledInputIsRecoveredAndStreamingGoesOn) {
    ClientBlocks b(256, 4, 4);
    const std::unique_ptr<Host> host = startHosted(b);
    ASSERT_TRUE(host);
    runMs(100);
    injectFault(sim::FaultKind::Stall, sim::kEpCapture);
    // The recovery reconfigures the device, which takes its control requests' time.
    runMs(1500);
    const uint64_t switches = switchesOver(*host, 200);
    EXPECT_EQ(counter(11), 1);
    EXPECT_EQ(events("reset pipe 0x82"), 1u);
    EXPECT_GE(switches, 30u);  // 200 ms are 37.5 periods of 256 frames
    EXPECT_EQ(simple(IOCTL_ZKUSB_STOP_STREAMING), STATUS_SUCCESS);
}

TEST_F(BulkStream, AnInputRequestThatNeverCompletesIsRecoveredAndStreamingGoesOn) {
    ClientBlocks b(256, 4, 4);
    const std::unique_ptr<Host> host = startHosted(b);
    ASSERT_TRUE(host);
    runMs(100);
    injectFault(sim::FaultKind::NeverComplete, sim::kEpCapture);
    // The stall time: four requests of 256 frames at 48 kHz (21.3 ms) and the first-packet
    // latency (20 ms), 41.3 ms from the hung request's send, the next one after the fault
    // (within one request, 5.3 ms); the thread looks at its next wake-up, one of the other
    // requests' completions (5.3 ms apart).
    runMs(41);
    EXPECT_EQ(counter(11), 0);
    runMs(12);
    EXPECT_EQ(counter(11), 1);
    // No input for longer than four requests of 256 frames and the first-packet latency: the
    // thread's next wake-up (100 ms at most) recovers; the stop of the transfers cancels the
    // hung request after 256 ms and the recovery reconfigures the device.
    runMs(1500);
    const uint64_t switches = switchesOver(*host, 200);
    EXPECT_EQ(counter(11), 1);
    EXPECT_GE(switches, 30u);  // 200 ms are 37.5 periods of 256 frames
    EXPECT_EQ(simple(IOCTL_ZKUSB_STOP_STREAMING), STATUS_SUCCESS);
}

// Input pacing needs a device that takes output as it comes; with the client pacing, the
// device takes no more than its small FIFO holds and the packer's lead covers it.
struct Pacing {
    ULONG flags;
    uint32_t fifoCapacity, fifoTarget;
    const char* name;
};
void PrintTo(const Pacing& p, std::ostream* os) { *os << p.name; }

struct BulkLoopback : BulkStream, ::testing::WithParamInterface<Pacing> {
    sim::DeviceConfig deviceConfig() override {
        sim::DeviceConfig c = sim::DeviceConfig::bulkAudio();
        if (GetParam().fifoCapacity) c.fifoCapacityFrames = GetParam().fifoCapacity;
        c.fifoTargetFrames = GetParam().fifoTarget;
        return c;
    }
};

TEST_P(BulkLoopback, TheClientsRampReturnsWholeAcrossRingWraps) {
    // 3 packets of 512 bytes at 48000 Hz: 3 blocks of 4 frames, 12 frames per request. The
    // 512-frame ring (period 256) is no multiple of 12, so requests straddle its end.
    constexpr uint32_t kPeriod = 256;
    ASSERT_EQ(setRate(48000), STATUS_SUCCESS);
    ext()->streamParams.BulkPacketsPerIrp = 3;
    ext()->streamParams.BufferFlags = (ext()->streamParams.BufferFlags & ~kBfBulkPacedByClient) | GetParam().flags;
    dev().device.setLoopback(true);
    dev().log.setTransferLogging(false);
    ClientBlocks b(kPeriod, 4, 4);
    RampLoop loop(b, {0, 1, 2, 3}, 8 * kPeriod);
    ASSERT_EQ(map(b), STATUS_SUCCESS);
    Host host(b, loop.handler());
    ASSERT_EQ(simple(IOCTL_ZKUSB_START_STREAMING), STATUS_SUCCESS);
    ASSERT_EQ(ext()->engine->bulkFrames, 12u);
    runMs(500);
    host.stop();
    // 500 ms at 48 kHz are 93.75 periods of 256 frames, 46 turns of the ring.
    EXPECT_GE(host.switches, 90u);
    EXPECT_GT(loop.offset, 0);
    EXPECT_GT(loop.checked, 80u * kPeriod * 4);
    EXPECT_EQ(loop.wrong, 0u);
    EXPECT_EQ(dev().device.playbackUnderruns(), 0u);
    EXPECT_EQ(dev().device.playbackOverruns(), 0u);
    for (ULONG slot : {8u, 11u}) EXPECT_EQ(counter(slot), 0) << "slot " << slot;
    EXPECT_EQ(simple(IOCTL_ZKUSB_STOP_STREAMING), STATUS_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Pacing, BulkLoopback,
                         ::testing::Values(Pacing{0, 0, 0, "ByInput"}, Pacing{kBfBulkPacedByClient, 128, 48, "ByClient"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the handlers alone ----------------------------------------------------------------------

// A bulk engine at 48000 Hz on its own: 64-byte blocks of 4 frames at a stride of 16 (two
// channels of 4 bytes, 8 bytes of each frame unused), 12 frames a request, and a client of
// period 48 (a 96-frame ring) with two channels each way.
struct BulkHandlers : ::testing::Test {
    static constexpr ULONG kPeriod = 48;
    BulkHandlers() {
        std::memset(static_cast<void*>(&ext), 0, sizeof ext);
        std::memset(static_cast<void*>(&engine), 0, sizeof engine);
        std::memset(static_cast<void*>(&context), 0, sizeof context);
        std::memset(static_cast<void*>(&config), 0, sizeof config);
        std::memset(static_cast<void*>(&client), 0, sizeof client);
        std::memset(&status, 0, sizeof status);
        std::memset(&header, 0, sizeof header);
        ext.engine = &engine;
        ext.config = &config;
        for (UCHAR c = 0; c < 2; ++c) config.inVisible[c] = config.outVisible[c] = config.outDevice[c] = c;
        engine.ext = &ext;
        engine.bulk = 1;
        engine.requests = 2;
        engine.rate = 48000;
        engine.subslot = 4;
        engine.inFrameBytes = engine.outFrameBytes = 8;
        engine.blockBytes = 64;
        engine.framesPerBlock = 4;
        engine.inStride = engine.outStride = 16;
        engine.bulkFrames = 12;
        KeInitializeSpinLock(&engine.transferLock);
        KeInitializeEvent(&engine.wakeEvent, SynchronizationEvent, false);
        context.engine = &engine;
        context.urb = &urb;
        context.buffer = buffer.data();
        context.bufferLength = static_cast<ULONG>(buffer.size());
        context.irp = IoAllocateIrp(1, false);
        header.SwitchEnable = 1;
        client.running = 1;
        client.header = &header;
        client.status = &status;
        client.period = kPeriod;
        client.ringFrames = 2 * kPeriod;
        client.width = 4;
        client.inputChannels = client.outputChannels = 2;
        client.inputRing = inputRing.data();
        client.outputRing = outputRing.data();
    }
    ~BulkHandlers() override { IoFreeIrp(context.irp); }
    void withClient() {
        ext.lowLatencyClient = &client;
        ext.clientStatusBlock = &status;
    }
    NTSTATUS complete(ULONG kind, ULONG bytes, NTSTATUS irpStatus = STATUS_SUCCESS,
                      USBD_STATUS usb = USBD_STATUS_SUCCESS) {
        context.kind = kind;
        context.irp->IoStatus.Status = irpStatus;
        urb.UrbBulkOrInterruptTransfer.Hdr.Status = usb;
        urb.UrbBulkOrInterruptTransfer.TransferBufferLength = bytes;
        return kind == kKindInput ? OnBulkInputCompleted(&context) : OnBulkOutputCompleted(&context);
    }
    int32_t ring(const std::vector<uint8_t>& r, ULONG channel, ULONG frame) {
        int32_t v;
        std::memcpy(&v, r.data() + (size_t(channel) * client.ringFrames + frame) * 4, 4);
        return v;
    }

    Machine machine;
    DEVEXT ext;
    StreamEngine engine;
    TransferContext context;
    ConfigState config;
    LowLatencyClient client;
    ZKUSB_STATUS_BLOCK status;
    ZKUSB_BUFFER_BLOCK header;
    URB urb{};
    std::array<uint8_t, 256> buffer{};
    std::vector<uint8_t> inputRing = std::vector<uint8_t>(2 * 2 * kPeriod * 4);
    std::vector<uint8_t> outputRing = std::vector<uint8_t>(2 * 2 * kPeriod * 4);
};

TEST_F(BulkHandlers, CompletionsCountWholeBlocksAndJudgeTheirStatus) {
    machine.runFor(10);
    // 3 blocks and part of a fourth: 196 / 64 = 3 blocks = 12 frames, one output owed.
    EXPECT_EQ(complete(kKindInput, 196), STATUS_SUCCESS);
    EXPECT_EQ(engine.bulkInputFrames, 12u);
    EXPECT_EQ(engine.outputOwed, 1);
    EXPECT_EQ(engine.state, kStateInputSeen | kStateInputValid);
    EXPECT_EQ(complete(kKindInput, 0, STATUS_UNSUCCESSFUL), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(complete(kKindInput, 64, STATUS_SUCCESS, USBD_STATUS_PENDING), STATUS_MORE_PROCESSING_REQUIRED);
    EXPECT_EQ(engine.bulkInputFrames, 12u);

    // A transaction error or a stall on the output passes; other errors stop the request.
    EXPECT_EQ(complete(kKindOutput, 128, STATUS_UNSUCCESSFUL, USBD_STATUS_XACT_ERROR), STATUS_SUCCESS);
    EXPECT_EQ(complete(kKindOutput, 64, STATUS_UNSUCCESSFUL, USBD_STATUS_STALL_PID), STATUS_SUCCESS);
    EXPECT_EQ(complete(kKindOutput, 64, STATUS_UNSUCCESSFUL, USBD_STATUS_CRC), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(engine.outputFramesCompleted, 12u);  // 2 blocks + 1 block of 4 frames
    EXPECT_EQ(engine.outputRequestsCompleted, 2u);
    EXPECT_EQ(engine.state, kStateRunning);
    // A device that stopped responding fails the input.
    EXPECT_EQ(complete(kKindInput, 64, STATUS_UNSUCCESSFUL, USBD_STATUS_DEV_NOT_RESPONDING), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(engine.notResponding, 1);
}

TEST_F(BulkHandlers, ACompletionCountsOnlyTheBlocksItsBufferHoldsAndAddsUpItsBytes) {
    machine.runFor(10);
    // 320 bytes told over a 256-byte buffer: the buffer's 4 blocks of 4 frames, not 5.
    EXPECT_EQ(complete(kKindOutput, 320), STATUS_SUCCESS);
    EXPECT_EQ(context.frames, 16u);
    EXPECT_EQ(engine.outputFramesCompleted, 16u);
    EXPECT_EQ(complete(kKindInput, 320), STATUS_SUCCESS);
    EXPECT_EQ(context.frames, 16u);
    EXPECT_EQ(engine.bulkInputFrames, 16u);
    // 100 bytes: one whole block.
    EXPECT_EQ(complete(kKindInput, 100), STATUS_SUCCESS);
    EXPECT_EQ(context.frames, 4u);
    EXPECT_EQ(engine.bulkInputFrames, 20u);
    // The context's byte count takes every completion in full: 320 + 320 + 100.
    EXPECT_EQ(context.bytes, 740u);
}

TEST_F(BulkHandlers, LateCompletionsCountSlot12WithTheExcess) {
    withClient();
    machine.runFor(10);
    const LONGLONG now = queryMicroseconds();
    struct Case {
        ULONG kind, frames;
        LONGLONG gap;
        LONG count, excess;
    } cases[] = {
        // 12 frames: 12 x 1500000 / 48000 = 375 us, below the 600 us floor.
        {kKindInput, 12, 600, 0, 0},
        {kKindInput, 12, 601, 1, 1},
        {kKindOutput, 12, 601, 1, 1},
        // 256 frames: 256 x 1500000 / 48000 = 8000 us.
        {kKindInput, 256, 8000, 0, 0},
        {kKindOutput, 256, 8003, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        ext.counters[12] = ext.counters[13] = 0;
        status.Flags = 0;
        engine.bulkFrames = c.frames;
        (c.kind == kKindInput ? engine.lastInputUs : engine.lastOutputUs) = now - c.gap;
        complete(c.kind, 64);
        EXPECT_EQ(ext.counters[12], c.count);
        EXPECT_EQ(ext.counters[13], c.excess);
        EXPECT_EQ(status.Flags & kFlagOverload, c.count ? kFlagOverload : 0u);
    }
}

TEST_F(BulkHandlers, InputBlocksLandInTheRingAndWrapAtItsEnd) {
    withClient();
    // Frame f of device channel d carries 1000 x d + f in its first four bytes.
    for (ULONG f = 0; f < 12; ++f)
        for (ULONG d = 0; d < 2; ++d) {
            const int32_t v = static_cast<int32_t>(1000 * d + f);
            std::memcpy(buffer.data() + (f / 4) * 64 + (f % 4) * 16 + d * 4, &v, 4);
        }
    // 90 frames in: the 12 new ones fill ring frames 90..95 and go on at 0..5.
    engine.bulkInputFrames = 90;
    client.switchPosition = 90;
    EXPECT_EQ(complete(kKindInput, 192), STATUS_SUCCESS);
    for (ULONG f = 0; f < 12; ++f)
        for (ULONG d = 0; d < 2; ++d) EXPECT_EQ(ring(inputRing, d, (90 + f) % 96), int32_t(1000 * d + f)) << f;
    EXPECT_EQ(status.InputWritePosition, 102u);
}

TEST_F(BulkHandlers, ThePackerFillsBlocksAtTheStrideAndSwitchesOnTheInput) {
    withClient();
    machine.runFor(10);
    for (ULONG f = 0; f < 96; ++f)
        for (ULONG c = 0; c < 2; ++c) {
            const int32_t v = static_cast<int32_t>(1000 * c + f);
            std::memcpy(outputRing.data() + (size_t(c) * 96 + f) * 4, &v, 4);
        }
    buffer.fill(0xEE);
    // Position 92: ring frames 92..95, then 0..7.
    FillBulkOutputPacket(&ext, buffer.data(), 92, 12);
    for (ULONG j = 0; j < 12; ++j) {
        for (ULONG c = 0; c < 2; ++c) {
            int32_t v;
            std::memcpy(&v, buffer.data() + (j / 4) * 64 + (j % 4) * 16 + c * 4, 4);
            EXPECT_EQ(v, int32_t(1000 * c + (92 + j) % 96)) << j;
        }
        // The frame's unused bytes are silence.
        EXPECT_EQ(buffer[(j / 4) * 64 + (j % 4) * 16 + 8], 0);
    }
    EXPECT_EQ(status.OutputReadPosition, 104u);
    EXPECT_EQ(status.SwitchPosition, 0u);  // no input yet: no switch

    // Switches as the input reaches switch position + period; the old position is published.
    status.AckedSwitchPosition = 7;
    engine.bulkInputFrames = 48;
    FillBulkOutputPacket(&ext, buffer.data(), 0, 12);
    EXPECT_EQ(client.switchPosition, 48);
    EXPECT_EQ(status.SwitchPosition, 0u);
    EXPECT_EQ(status.AckedSwitchPosition, 0u);
    EXPECT_EQ(engine.bulkSwitches, 1u);
    // From the second switch on an interval above max(48 x 1500000 / 48000, 600) = 1500 us
    // counts slot 9 with the interval in slot 10.
    const LONGLONG now = queryMicroseconds();
    engine.lastSwitchUs = now - 1500;
    engine.bulkInputFrames = 96;
    FillBulkOutputPacket(&ext, buffer.data(), 12, 12);
    EXPECT_EQ(status.SwitchPosition, 48u);
    EXPECT_EQ(ext.counters[9], 0);
    engine.lastSwitchUs = now - 1501;
    engine.bulkInputFrames = 144;
    FillBulkOutputPacket(&ext, buffer.data(), 24, 12);
    EXPECT_EQ(status.SwitchPosition, 96u);
    EXPECT_EQ(ext.counters[9], 1);
    EXPECT_EQ(ext.counters[10], 1501);

    // Without a client the blocks are zeros; with a recovery pending too.
    ext.lowLatencyClient = nullptr;
    buffer.fill(0xEE);
    FillBulkOutputPacket(&ext, buffer.data(), 0, 12);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + 192, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(buffer[192], 0xEE);
}

TEST_F(BulkHandlers, AnInputSwitchNeedsTheClientsOutputReadyAndHalfToOneAndAHalfPeriods) {
    withClient();
    machine.runFor(10);
    // Not pending: the input alone never switches.
    engine.bulkInputFrames = 36;
    complete(kKindInput, 64);
    EXPECT_EQ(client.switchPosition, 0);
    const LONGLONG now = queryMicroseconds();
    struct Case {
        LONGLONG interval;
        LONG counted;
    } cases[] = {
        // Period 48 at 48000 Hz: 500 to 1500 us.
        {499, 1}, {500, 0}, {1500, 0}, {1501, 1},
    };
    engine.bulkSwitches = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        ext.counters[9] = 0;
        engine.switchPending = true;
        engine.lastSwitchUs = now - c.interval;
        const LONGLONG before = client.switchPosition;
        engine.bulkInputFrames = uint64_t(before) + kPeriod - 4;
        complete(kKindInput, 64);  // 4 frames: reaches switch position + period
        EXPECT_EQ(client.switchPosition, before + kPeriod);
        EXPECT_FALSE(engine.switchPending);
        EXPECT_EQ(ext.counters[9], c.counted);
    }
}

TEST_F(BulkHandlers, OutputsWaitForTheInputOrTheClientsReadySignal) {
    withClient();
    // The only output context is still on the bus: whatever gets past the checks is refused
    // as busy (slot 8) and nothing is sent.
    context.kind = kKindOutput;
    context.busy = 1;
    engine.contexts[kKindOutput][0] = engine.contexts[kKindOutput][1] = &context;
    struct Case {
        const char* what;
        ULONG flags;
        uint64_t input;
        uint32_t handshake;
        uint64_t acked;
        NTSTATUS result;
        uint32_t handshakeAfter;
        bool pending;
    } cases[] = {
        // 12 frames in, 24 asked for: paced by the input, nothing goes.
        {"input behind", 0, 12, 0, 48, STATUS_SUCCESS, 0, false},
        {"input level", 0, 24, 0, 48, STATUS_DEVICE_BUSY, 0, false},
        // Output ready (bit 1) for the current switch (acked 48 = switch 48): one period of
        // allowance, the handshake cleared and the switch pending.
        {"client ready", kBfBulkSendOnReady, 12, 1, 48, STATUS_DEVICE_BUSY, 0, true},
        {"ready for an old switch", kBfBulkSendOnReady, 12, 1, 0, STATUS_SUCCESS, 1, false},
        {"ready not watched", 0, 12, 1, 48, STATUS_SUCCESS, 1, false},
        // The client pacing the output never waits for the input.
        {"paced by the client", kBfBulkPacedByClient, 0, 0, 48, STATUS_DEVICE_BUSY, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ext.counters[8] = 0;
        engine.flags = c.flags;
        engine.switchPending = false;
        engine.bulkInputFrames = c.input;
        engine.outputFramesRequested = 24;
        status.SwitchPosition = 48;
        status.AckedSwitchPosition = c.acked;
        status.Handshake = c.handshake;
        EXPECT_EQ(SubmitBulkOutput(&engine), c.result);
        EXPECT_EQ(ext.counters[8], c.result == STATUS_DEVICE_BUSY ? 1 : 0);
        EXPECT_EQ(status.Handshake, c.handshakeAfter);
        EXPECT_EQ(bool(engine.switchPending), c.pending);
        EXPECT_EQ(engine.outputFramesRequested, 24u);
        EXPECT_EQ(engine.outputRequestsSent, 0u);
    }
    // The preroll is refused as busy too, without counting.
    ext.counters[8] = 0;
    EXPECT_EQ(SendBulkOutputPreroll(&engine, 4), STATUS_DEVICE_BUSY);
    EXPECT_EQ(ext.counters[8], 0);
}

TEST_F(BulkHandlers, OutputCompletionsPublishTheFramesCompletedWhileTheClientRuns) {
    EXPECT_EQ(complete(kKindOutput, 128), STATUS_SUCCESS);  // 2 blocks of 4 frames
    EXPECT_EQ(status.OutputPosition, 0u);                    // no client yet
    withClient();
    EXPECT_EQ(complete(kKindOutput, 192), STATUS_SUCCESS);  // 3 blocks
    EXPECT_EQ(engine.outputFramesCompleted, 20u);
    EXPECT_EQ(status.OutputPosition, 20u);
    EXPECT_EQ(engine.outputRequestsCompleted, 2u);
}

TEST_F(BulkHandlers, NativeDsdIsReversedOnOutputOnlyAndARecoveryFillsItsSilence) {
    withClient();
    engine.formatMode = 3;
    // Ring sample of channel c, frame f: bytes c, f, 0xA0, 0xB0 in memory.
    auto sample = [](ULONG c, ULONG f) { return std::array<uint8_t, 4>{uint8_t(c), uint8_t(f), 0xA0, 0xB0}; };
    for (ULONG f = 0; f < 96; ++f)
        for (ULONG c = 0; c < 2; ++c) std::memcpy(outputRing.data() + (size_t(c) * 96 + f) * 4, sample(c, f).data(), 4);
    buffer.fill(0xEE);
    FillBulkOutputPacket(&ext, buffer.data(), 0, 4);
    for (ULONG f = 0; f < 4; ++f) {
        const uint8_t* frame = buffer.data() + f * 16;
        for (ULONG c = 0; c < 2; ++c) {
            const auto s = sample(c, f);
            EXPECT_EQ((std::array<uint8_t, 4>{frame[c * 4], frame[c * 4 + 1], frame[c * 4 + 2], frame[c * 4 + 3]}),
                      (std::array<uint8_t, 4>{s[3], s[2], s[1], s[0]}))
                << f << " " << c;
        }
        // Slots no client channel feeds carry DSD silence.
        EXPECT_EQ(frame[8], 0x96);
        EXPECT_EQ(frame[15], 0x96);
    }
    // The input keeps the device's byte order.
    for (ULONG f = 0; f < 4; ++f)
        for (ULONG d = 0; d < 2; ++d) std::memcpy(buffer.data() + f * 16 + d * 4, sample(d, f + 10).data(), 4);
    ASSERT_EQ(complete(kKindInput, 64), STATUS_SUCCESS);
    for (ULONG f = 0; f < 4; ++f)
        for (ULONG d = 0; d < 2; ++d)
            EXPECT_EQ(std::memcmp(inputRing.data() + (size_t(d) * 96 + f) * 4, sample(d, f + 10).data(), 4), 0) << f;

    // A recovery pending: DSD silence in mode 3, zeros in PCM, over whole blocks.
    engine.recoveryPending = 1;
    for (ULONG mode : {3u, 0u}) {
        engine.formatMode = mode;
        buffer.fill(0xEE);
        FillBulkOutputPacket(&ext, buffer.data(), 0, 6);  // 6 frames: 2 blocks of 64 bytes
        const uint8_t fill = mode == 3 ? 0x96 : 0;
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + 128, [&](uint8_t b) { return b == fill; })) << mode;
        EXPECT_EQ(buffer[128], 0xEE);
    }
}

TEST_F(BulkHandlers, DsdOverPcmFramesCarryTheirMarkersUnderTheClientsSamplesAndInThePreroll) {
    // Frames at a stride of 16 (8 bytes of two 4-byte slots, then two slots of padding), four
    // a block, from the odd position 1: the markers go by position (phase 1 first), under the
    // client's DSD bytes (copied in order) and in the slots no channel feeds. At double rate
    // only channel 0 fits the 8 bytes: its two DSD words in slots 0 and 1.
    withClient();
    struct Case {
        ULONG mode, width;
        std::array<uint8_t, 2> markers;  // phase 0, phase 1
    } cases[] = {{1, 2, {0x05, 0xFA}}, {2, 4, {0x06, 0xF9}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        engine.formatMode = c.mode;
        client.width = c.width;
        // Ring sample of channel ch, frame f: f, 0xC0 + ch, then (double rate) 0xE0, 0xF0.
        for (ULONG ch = 0; ch < 2; ++ch)
            for (ULONG f = 0; f < client.ringFrames; ++f) {
                uint8_t* s = outputRing.data() + (size_t(ch) * client.ringFrames + f) * c.width;
                s[0] = uint8_t(f);
                s[1] = uint8_t(0xC0 + ch);
                if (c.width == 4) s[2] = 0xE0, s[3] = 0xF0;
            }
        buffer.fill(0xEE);
        FillBulkOutputPacket(&ext, buffer.data(), 1, 4);
        for (ULONG j = 0; j < 4; ++j) {
            SCOPED_TRACE(j);
            const uint8_t m = c.markers[(1 + j) & 1];
            const uint8_t pos = uint8_t(1 + j);
            const std::array<uint8_t, 16> want =
                c.mode == 1 ? std::array<uint8_t, 16>{pos, 0xC0, m, 0, pos, 0xC1, m, 0, 0x96, 0x96, m, 0, 0x96, 0x96, m, 0}
                            : std::array<uint8_t, 16>{pos, 0xC0, m, 0, 0xE0, 0xF0, m, 0, 0x96, 0x96, m, 0, 0x96, 0x96, m, 0};
            std::array<uint8_t, 16> got;
            std::memcpy(got.data(), buffer.data() + j * 16, 16);
            EXPECT_EQ(got, want);
        }
        EXPECT_EQ(buffer[64], 0xEE);
    }

    // The preroll plays just before client frame 0: one 64-byte packet of one block of three
    // frames has the phases 1, 0, 1 (frame 0 is phase 0); the block's fourth stride is 0.
    engine.formatMode = 1;
    engine.framesPerBlock = 3;
    engine.pipeMaxPacket[kKindOutput] = 64;
    engine.pipes[kKindOutput] = reinterpret_cast<USBD_PIPE_HANDLE>(1);
    DRIVER_OBJECT lowerDriver{};
    for (auto& f : lowerDriver.MajorFunction) f = [](DEVICE_OBJECT*, IRP*) -> NTSTATUS { return STATUS_PENDING; };
    DEVICE_OBJECT lower{};
    lower.DriverObject = &lowerDriver;
    ext.physicalDevice = &lower;
    IRP* irp = IoAllocateIrp(2, false);
    std::swap(context.irp, irp);
    context.kind = kKindOutput;
    engine.contexts[kKindOutput][0] = &context;
    buffer.fill(0xEE);
    ASSERT_EQ(SendBulkOutputPreroll(&engine, 1), STATUS_SUCCESS);
    const std::array<uint8_t, 16> silent[] = {
        {0x96, 0x96, 0xFA, 0, 0x96, 0x96, 0xFA, 0, 0x96, 0x96, 0xFA, 0, 0x96, 0x96, 0xFA, 0},
        {0x96, 0x96, 0x05, 0, 0x96, 0x96, 0x05, 0, 0x96, 0x96, 0x05, 0, 0x96, 0x96, 0x05, 0},
        {0x96, 0x96, 0xFA, 0, 0x96, 0x96, 0xFA, 0, 0x96, 0x96, 0xFA, 0, 0x96, 0x96, 0xFA, 0},
        {},
    };
    for (ULONG j = 0; j < 4; ++j) {
        std::array<uint8_t, 16> got;
        std::memcpy(got.data(), buffer.data() + j * 16, 16);
        EXPECT_EQ(got, silent[j]) << j;
    }
    EXPECT_EQ(buffer[64], 0xEE);
    std::swap(context.irp, irp);
    IoFreeIrp(irp);
}

TEST_F(BulkHandlers, DoubleRateDsdStaysInsideItsFrames) {
    // Two device channels of 4 bytes, frames packed at a stride of 8 (32-byte blocks). DSD at
    // double rate takes two slots a channel, so only device channel 0 (slots 0 and 1) has room;
    // channel 1 would reach slots 2 and 3, past the frame and, in the last frame, the request.
    withClient();
    engine.formatMode = 2;
    engine.blockBytes = 32;
    engine.inStride = engine.outStride = 8;
    for (size_t i = 0; i < outputRing.size(); ++i) outputRing[i] = uint8_t(i);
    buffer.fill(0xEE);
    FillBulkOutputPacket(&ext, buffer.data(), 0, 12);  // 3 blocks = 96 bytes
    EXPECT_TRUE(std::all_of(buffer.begin() + 96, buffer.end(), [](uint8_t b) { return b == 0xEE; }));
    // Channel 0's first sample, bytes 0..3 of the ring: bytes 0, 1 then 2, 3 in slots 0 and 1,
    // unchanged as every bulk sample but native DSD's (no isochronous DSD-over-PCM swap).
    EXPECT_EQ((std::array<uint8_t, 4>{buffer[0], buffer[1], buffer[4], buffer[5]}),
              (std::array<uint8_t, 4>{0, 1, 2, 3}));

    // The input reads channel 0 alone, in order; the second ring channel keeps its contents.
    std::fill(inputRing.begin(), inputRing.end(), uint8_t(0x55));
    for (ULONG f = 0; f < 12; ++f) {
        const uint8_t frame[8] = {uint8_t(f), 0xA1, 0, 0, 0xB2, 0xC3, 0, 0};
        std::memcpy(buffer.data() + f * 8, frame, 8);
    }
    ASSERT_EQ(complete(kKindInput, 96), STATUS_SUCCESS);
    for (ULONG f = 0; f < 12; ++f)
        EXPECT_EQ((std::array<uint8_t, 4>{inputRing[f * 4], inputRing[f * 4 + 1], inputRing[f * 4 + 2],
                                          inputRing[f * 4 + 3]}),
                  (std::array<uint8_t, 4>{uint8_t(f), 0xA1, 0xB2, 0xC3}))
            << f;
    const size_t channelBytes = size_t(client.ringFrames) * 4;
    EXPECT_TRUE(std::all_of(inputRing.begin() + channelBytes, inputRing.begin() + 2 * channelBytes,
                            [](uint8_t b) { return b == 0x55; }));
}

TEST_F(BulkHandlers, WaveChannelsTheDeviceLacksAreLeftOut) {
    // A one-channel device: 4-byte frames at a stride of 4, 16-byte blocks, 12 frames = 48
    // bytes a request. The wave streams' second channel has no device channel to go to.
    engine.inFrameBytes = engine.outFrameBytes = 4;
    engine.inStride = engine.outStride = 4;
    engine.blockBytes = 16;
    PortNameBlock wave{};
    std::vector<uint8_t> renderRing(12 * 6, 0x10), captureRing(12 * 6, 0);
    RunWaveRing(wave.render, renderRing, 3, 1, 0, 1);
    RunWaveRing(wave.capture, captureRing, 3, 1, 0, 1);
    ext.portNames = &wave;

    buffer.fill(0xEE);
    FillBulkOutputPacket(&ext, buffer.data(), 0, 12);
    EXPECT_TRUE(std::all_of(buffer.begin() + 48, buffer.end(), [](uint8_t b) { return b == 0xEE; }));
    EXPECT_EQ(buffer[3], 0x10);  // channel 0's sample in the high bytes of the slot, onto silence

    std::fill(buffer.begin() + 48, buffer.end(), uint8_t(0x77));
    ASSERT_EQ(complete(kKindInput, 48), STATUS_SUCCESS);
    for (size_t f = 0; f < 12; ++f) EXPECT_EQ(captureRing[f * 6 + 3], 0) << f;  // channel 1 of frame f
    ext.portNames = nullptr;
}

TEST(BulkSizing, PrerollPackets) {
    // rate x offset / 8000 / frames per block, at most 8 x packets per USB frame.
    EXPECT_EQ(BulkPrerollPackets(48000, 8, 4, 8), 12u);    // 48 frames / 4
    EXPECT_EQ(BulkPrerollPackets(44100, 8, 4, 8), 11u);    // 44 frames / 4
    EXPECT_EQ(BulkPrerollPackets(192000, 80, 8, 8), 64u);  // 1920 / 8 = 240, at most 64
    EXPECT_EQ(BulkPrerollPackets(48000, 80, 4, 1), 8u);    // 480 / 4 = 120, at most 8
    EXPECT_EQ(BulkPrerollPackets(48000, 8, 0, 8), 0u);
}

}  // namespace
}  // namespace xh::driver::test
