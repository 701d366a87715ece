// The streaming thread's sample copies between packets and client rings.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "driver/stream/sample_copy.h"

namespace xh::driver {
namespace {

TEST(SampleCopy, DsdSamplesWiderThanTheirSlotsStayInsideTheFrame) {
    // Two channels in 3-byte slots, one 6-byte frame and a guard byte behind it. A 4-byte DSD
    // sample of channel 1 would cover bytes 3..6, the last one past the frame: channel 1 is
    // left out, channel 0 (bytes 0..3) still goes.
    for (const uint32_t mode : {3u, 256u}) {
        SCOPED_TRACE(mode);
        const SampleLayout l{mode, 3, 6, 4, false, 2};
        const std::vector<uint8_t> ring = {1, 2, 3, 4, 5, 6, 7, 8};
        std::vector<uint8_t> packet(7, 0xEE);
        CopyRingToOutput(l, packet.data(), 1, 1, ring.data(), 0);
        EXPECT_EQ(packet, std::vector<uint8_t>(7, 0xEE));
        CopyRingToOutput(l, packet.data(), 1, 0, ring.data(), 1);
        EXPECT_EQ(packet, (std::vector<uint8_t>{5, 6, 7, 8, 0xEE, 0xEE, 0xEE}));
        std::vector<uint8_t> in(8, 0x55);
        CopyInputToRing(l, packet.data(), 1, 1, in.data(), 0);
        EXPECT_EQ(in, std::vector<uint8_t>(8, 0x55));
    }
    // DSD over PCM at double rate in 2-byte slots: channel 0 covers slot 0 and bytes 0, 1 of
    // slot 1 (bytes 0..3), channel 1 would reach byte 7 of a 6-byte frame.
    const SampleLayout dop{2, 2, 6, 4, false, 2};
    const std::vector<uint8_t> ring = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> packet(8, 0xEE);
    CopyRingToOutput(dop, packet.data(), 1, 1, ring.data(), 0);
    EXPECT_EQ(packet, std::vector<uint8_t>(8, 0xEE));
    CopyRingToOutput(dop, packet.data(), 1, 0, ring.data(), 0);
    EXPECT_EQ(packet, (std::vector<uint8_t>{2, 1, 4, 3, 0xEE, 0xEE, 0xEE, 0xEE}));
}

}  // namespace
}  // namespace xh::driver
