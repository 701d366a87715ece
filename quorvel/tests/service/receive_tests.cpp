#include <vector>

#include <gtest/gtest.h>

#include "service_test_support.h"

using namespace xh::quorvel;
using namespace xh::quorvel::test;

namespace {

// Meter frame with the values 01 00 00 = 1 << 14 = 16384 and 00 00 05 = 5.
const std::vector<uint8_t> kMeterFrame = {0xF0, kSysexManufacturer, 0x10, 0x3E, 0x14, 0x02, 0x02,
                                          0x01, 0x00, 0x00, 0x00, 0x00, 0x05, 0xF7};
const std::vector<uint32_t> kMeterValues = {16384, 5};

TEST(ReceiveThread, FramesSplitAnywhereAcrossReadsAreParsedOnceWhole) {
    RecordingSinks sinks;
    MidiReceiveThread receiver(&sinks, &sinks, &sinks, kFastTiming);
    receiver.Start();
    size_t expected = 0;
    // Every split point, the first right after F0.
    for (size_t cut = 1; cut < kMeterFrame.size(); ++cut) {
        receiver.OnBytes(kMeterFrame.data(), uint32_t(cut));
        receiver.OnBytes(kMeterFrame.data() + cut, uint32_t(kMeterFrame.size() - cut));
        ++expected;
    }
    // Junk before the frame and bytes after its end that start no frame are discarded.
    std::vector<uint8_t> noisy = {0x12, 0x34};
    noisy.insert(noisy.end(), kMeterFrame.begin(), kMeterFrame.end());
    noisy.insert(noisy.end(), {0x05, 0x7F});
    receiver.OnBytes(noisy.data(), uint32_t(noisy.size()));
    ++expected;
    // An unfinished frame is dropped by the next F0.
    const std::vector<uint8_t> cutOff = {0xF0, kSysexManufacturer, 0x10, 0x3E};
    receiver.OnBytes(cutOff.data(), uint32_t(cutOff.size()));
    receiver.OnBytes(kMeterFrame.data(), uint32_t(kMeterFrame.size()));
    ++expected;

    ASSERT_TRUE(WaitFor([&] { return sinks.Locked([&] { return sinks.meters.size() >= expected; }); }));
    ASSERT_TRUE(WaitFor([&] { return receiver.queued() == 0; }));
    sinks.Locked([&] {
        EXPECT_EQ(sinks.meters.size(), expected);
        for (const auto& m : sinks.meters) EXPECT_EQ(m, kMeterValues);
        return 0;
    });
    EXPECT_EQ(receiver.codec().droppedFrames(), 0u);
}

TEST(ReceiveThread, UnfinishedFramesLongerThanTheLargestDumpAreDropped) {
    RecordingSinks sinks;
    MidiReceiveThread receiver(&sinks, &sinks, &sinks, kFastTiming);
    receiver.Start();
    // 16,392 bytes from F0 to F7 (the largest dump: count 0x3FFF + 9) still reach the parser,
    // which rejects this one; one byte more never does.
    auto frame = [](size_t size) {
        std::vector<uint8_t> f(size, 0x01);
        f.front() = 0xF0;
        f[1] = kSysexManufacturer;
        f.back() = 0xF7;
        return f;
    };
    const auto largest = frame(kMaxReceivedFrame);
    const auto tooLong = frame(kMaxReceivedFrame + 1);
    // Fed in pieces, so the cap applies to the pending part too.
    for (size_t at = 0; at < tooLong.size(); at += 1000)
        receiver.OnBytes(tooLong.data() + at, uint32_t(std::min<size_t>(1000, tooLong.size() - at)));
    receiver.OnBytes(largest.data(), uint32_t(largest.size()));
    receiver.OnBytes(kMeterFrame.data(), uint32_t(kMeterFrame.size()));
    ASSERT_TRUE(WaitFor([&] { return sinks.Locked([&] { return !sinks.meters.empty(); }); }));
    EXPECT_EQ(receiver.codec().droppedFrames(), 1u);
}

TEST(ReceiveThread, StoppedThreadDropsBytesAndFreesQueuedFrames) {
    RecordingSinks sinks;
    auto receiver = std::make_unique<MidiReceiveThread>(&sinks, &sinks, &sinks, kFastTiming);
    // Never started: frames pile up and go unparsed with the thread.
    for (int i = 0; i < 5; ++i) receiver->OnBytes(kMeterFrame.data(), uint32_t(kMeterFrame.size()));
    EXPECT_EQ(receiver->queued(), 5u);
    receiver->Stop();
    receiver->OnBytes(kMeterFrame.data(), uint32_t(kMeterFrame.size()));
    EXPECT_EQ(receiver->queued(), 5u);
    receiver.reset();
    EXPECT_TRUE(sinks.meters.empty());
}

}  // namespace
