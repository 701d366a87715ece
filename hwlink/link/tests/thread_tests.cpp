// Meters arriving on the service's meter thread while the audio thread runs process and the
// UI thread switches the processor between memories (built under ThreadSanitizer).
#include <atomic>
#include <thread>
#include <vector>

#include "link_test_support.h"
#include "qpn3host/processing.h"

using namespace hwlink_test;
using namespace Kestrafin;

namespace {

TEST(LinkThreads, MetersDuringProcessAndMemorySwitches) {
    LinkHost host;
    LinkedPair pair(host);
    ASSERT_EQ(pair.processorStarted, kResultOk);
    Qpn::ProcessSetup setup{Qpn::kRealtime, Qpn::kSample32, 64, 48000.0};
    ASSERT_EQ(pair.processor->setupProcessing(&setup), kResultOk);
    MemoryRef first = NewMemory();
    MemoryRef second = NewMemory();
    pair.Attach(first.p, 1);

    constexpr int kRounds = 300;
    std::atomic<bool> stop{false};
    std::thread meters([&] {
        std::vector<uint32_t> frame(40, 4000);
        for (uint32_t n = 0; !stop.load(); ++n) {
            frame[18] = 1000 + n % 7000;
            InjectMeters(first.p, frame);
            InjectMeters(second.p, frame);
        }
    });
    std::thread audio([&] {
        qpn3host::ProcessBlock block(Qpn::kSample32, 1, 1, 64);
        while (!stop.load()) pair.processor->process(&block.prepare(64));
    });
    for (int round = 0; round < kRounds; ++round) {
        pair.processor->attachDeviceMemory(round % 3 == 2 ? nullptr : round % 3 == 1 ? second.p : first.p,
                                           uint16_t(round % 4), 0);
    }
    stop = true;
    meters.join();
    audio.join();

    // Whatever arrived last is sent every block from here on.
    pair.Attach(first.p, 0);
    InjectMeters(first.p, std::vector<uint32_t>(40, 4000));
    qpn3host::ProcessBlock block(Qpn::kSample32, 1, 1, 64);
    ASSERT_EQ(pair.processor->process(&block.prepare(64)), kResultOk);
    EXPECT_EQ(block.outputChanges()->getParameterCount(), 3);
}

}  // namespace
