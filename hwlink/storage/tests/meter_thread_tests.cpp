// Meter conversions on the service's meter thread while the UI thread moves the storage
// between memories and channels (run under ThreadSanitizer).
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "chstrip_parameters.h"
#include "storage_test_support.h"
#include "zchannel_striplinkedstorage.h"

using namespace hwlink_test;

namespace {

TEST(LinkedStorageThreads, MeterSourcesWhileTheMemorySwitches) {
    auto privateMemory = NewMemory();
    auto device = NewMemory();
    Kestrafin::Link::ZChannel_StripLinkedStorage s(true, "hwlink-tests-no-such-folder");
    s.Initialize(chstrip::kParameterTable, chstrip::kPrograms, chstrip::kProgramCount, chstrip::kDefinitionCount);
    s.setLinkVersion(1);
    s.setAuxMemoryApi(privateMemory.p);

    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread meters([&] {
        while (!stop.load()) {
            const uint16_t gr = s.meterSource(0);
            // Channels 0..3 give 16..22; channel 0 of the private memory gives 16.
            if (gr < 16 || gr > 22 || gr % 2) ++bad;
            if (s.meterToNormalized(1, 9000.0) != 1.0f) ++bad;
        }
    });
    for (int i = 0; i < 200; ++i) s.setMemoryApi(i % 3 ? device.p : nullptr, uint16_t(i % 4), 0);
    stop = true;
    meters.join();
    EXPECT_EQ(bad.load(), 0);
    s.setMemoryApi(nullptr, 0, 0);
    s.setAuxMemoryApi(nullptr);
}

}  // namespace
