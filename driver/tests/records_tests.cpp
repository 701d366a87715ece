// The control channel's records: what the three clients and the driver must agree on.
#include <gtest/gtest.h>

#include <cstddef>

#include "driver/control/zkusb.h"

namespace xh::zkusb {
namespace {

// Every code: device type 0x22 << 16, function << 2, method (only the mapping is neither).
TEST(ControlRecords, CodesFollowTheirFunctionNumbers) {
    const uint32_t codes[] = {IOCTL_ZKUSB_GET_DEVICE_INFO,   IOCTL_ZKUSB_SET_STREAM_PARAMS,
                              IOCTL_ZKUSB_SET_SAMPLE_RATE,   IOCTL_ZKUSB_START_STREAMING,
                              IOCTL_ZKUSB_STOP_STREAMING,    IOCTL_ZKUSB_MAP_BUFFERS,
                              IOCTL_ZKUSB_UNMAP_BUFFERS,     IOCTL_ZKUSB_GET_INTERFACE_VERSION,
                              IOCTL_ZKUSB_RESET,             IOCTL_ZKUSB_SET_STREAM_PARAMS_AND_RATE,
                              IOCTL_ZKUSB_GET_LATENCY_TABLE, IOCTL_ZKUSB_CLAIM_PLYX,
                              IOCTL_ZKUSB_GET_CHANNEL_LIST,  IOCTL_ZKUSB_GET_CLOCK_SOURCES,
                              IOCTL_ZKUSB_SELECT_CLOCK_SOURCE, IOCTL_ZKUSB_OPEN_PORT,
                              IOCTL_ZKUSB_CLOSE_PORT,        IOCTL_ZKUSB_READ_PORT,
                              IOCTL_ZKUSB_WRITE_PORT,        IOCTL_ZKUSB_SET_FORMAT_MODE,
                              IOCTL_ZKUSB_GET_STATUS,        IOCTL_ZKUSB_READ_DEVICE_VALUE};
    const uint32_t expected[] = {0x222000, 0x222004, 0x222010, 0x222014, 0x222018, 0x22201F,
                                 0x222020, 0x222024, 0x222028, 0x22202C, 0x222030, 0x222034,
                                 0x222038, 0x22203C, 0x222040, 0x222044, 0x222048, 0x22204C,
                                 0x222050, 0x222054, 0x222058, 0x22205C};
    static_assert(std::size(codes) == std::size(expected));
    for (size_t i = 0; i < std::size(codes); ++i) EXPECT_EQ(codes[i], expected[i]) << i;
}

// Lists: 4 + n x entry size. Two inputs and two outputs: 4 + 4 x 80 = 324 bytes.
TEST(ControlRecords, ListSizes) {
    EXPECT_EQ(channelListSize(4), 324u);
    EXPECT_EQ(clockListSize(2), 4u + 2 * 84);
}

// Port-client id: bits 0-1 slot, 8-11 port, 16-19 output cable, 20-23 input cable.
TEST(ControlRecords, PortClientIdFields) {
    const uint32_t id = portClientId(3, 0xA, 0x5, 0xC);
    EXPECT_EQ(id, 0x00C50A03u);  // 3 | 0xA << 8 | 0x5 << 16 | 0xC << 20
    EXPECT_EQ(portClientSlot(id), 3u);
    EXPECT_EQ(portClientPort(id), 0xAu);
    EXPECT_EQ(portClientOutCable(id), 5u);
    EXPECT_EQ(portClientInCable(id), 0xCu);
}

TEST(ControlRecords, RateTableIndexesTheRateMaskBits) {
    EXPECT_EQ(RateTable[0], 11025u);
    EXPECT_EQ(RateTable[3], 44100u);
    EXPECT_EQ(RateTable[4], 48000u);
    EXPECT_EQ(RateTable[10], 384000u);
}

}  // namespace
}  // namespace xh::zkusb
