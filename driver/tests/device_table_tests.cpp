// The device table: rows chosen by vendor, product and release as the driver looks them up.
#include <gtest/gtest.h>

#include "xh/device_table.h"

namespace xh::devices {
namespace {

TEST(DeviceTable, QuirksTakeTheLastMatchingRowElseTheDefaults) {
    // The chip codecs: no vendor requests, skip unchanged rates, reselect alternate settings;
    // two transactions per interval for the first four products, one for the others.
    struct Case {
        uint16_t product;
        uint32_t transactions;
    };
    for (Case c : {Case{0x2900, 2}, Case{0x2906, 2}, Case{0x29B0, 1}, Case{0x29B6, 1}}) {
        const DeviceQuirks q = findQuirks(kChipVendorId, c.product, 0x0100);
        EXPECT_EQ(q.vendorRequestsAllowed, 0) << c.product;
        EXPECT_EQ(q.skipUnchangedRate, 1) << c.product;
        EXPECT_EQ(q.skipSameAltSetting, 0) << c.product;
        EXPECT_EQ(q.transactionsPerInterval, c.transactions) << c.product;
        EXPECT_EQ(q.requestAttempts, 3u) << c.product;
    }
    // The XH-LN4 has no row: the defaults.
    const DeviceQuirks d = findQuirks(ids::kVendorId, ids::kProductIdXhLn4, 0x0100);
    EXPECT_EQ(d.classRequestsAllowed, 1);
    EXPECT_EQ(d.vendorRequestsAllowed, 1);
    EXPECT_EQ(d.firstRequestTimeoutMs, 100u);
    EXPECT_EQ(d.requestAttempts, 3u);
    EXPECT_EQ(d.skipSameAltSetting, 1);
    // A row keyed by release bit 8 matches only releases that have it.
    EXPECT_EQ(findQuirks(ids::kVendorId, 0x0112, 0x0105).firstRequestTimeoutMs, 1000u);
    EXPECT_EQ(findQuirks(ids::kVendorId, 0x0112, 0x0005).firstRequestTimeoutMs, 100u);
}

TEST(DeviceTable, LatencyProfilesFallBackBySpeed) {
    const LatencyProfile* full = findLatencyProfile(0x1234, 0x0001, 0, false);
    const LatencyProfile* high = findLatencyProfile(0x1234, 0x0001, 0, true);
    EXPECT_EQ(full, &kLatencyProfiles[0]);
    EXPECT_EQ(high, &kLatencyProfiles[1]);
    EXPECT_EQ(full->outputHubMs, 2u);
    EXPECT_EQ(high->outputHubMs, 0u);
    EXPECT_EQ(full->outputOffsetMs, 3u);
    EXPECT_EQ(full->rowCount, 11);

    const LatencyProfile* chip = findLatencyProfile(kChipVendorId, 0x29B2, 0, true);
    ASSERT_EQ(chip->rowCount, 2);
    EXPECT_EQ(chip->rows[0].rate, 44100u);
    EXPECT_EQ(chip->rows[1].inputExtraFrames, 79u);
    EXPECT_EQ(chip->rows[1].outputExtraFrames, 53u);

    const LatencyProfile* xh = findLatencyProfile(ids::kVendorId, ids::kProductIdXhLn4, 0x0100, true);
    ASSERT_GE(xh->rowCount, 4);
    EXPECT_EQ(xh->rows[0].inputExtraFrames, 37u);
    EXPECT_EQ(xh->rows[3].outputExtraFrames, 49u);
}

TEST(DeviceTable, ChipDelaysMatchReleaseExactly) {
    const ChipDelayRow* row = findChipDelays(kChipVendorId, 0x2904, 0x0100);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->inputDelays[0], 1u);
    EXPECT_EQ(row->outputDelays[0], 1u);
    EXPECT_EQ(row->inputDelays[1], 0u);
    EXPECT_EQ(findChipDelays(kChipVendorId, 0x2904, 0x0101), nullptr);  // mask 0xFFFF
    EXPECT_EQ(findChipDelays(kChipVendorId, 0x29B0, 0x0100), nullptr);
}

TEST(DeviceTable, TheUac2ProfileDoesNotAnswerTheRateRequest) {
    EXPECT_EQ(kXhln4Profile.vendorRequests & vendorRequestBit(kVrRate), 0u);
    EXPECT_NE(kXhln4Profile.vendorRequests & vendorRequestBit(kVrClockIndex), 0u);
    EXPECT_NE(kXhln4Profile.vendorRequests & vendorRequestBit(kVrDeviceValue), 0u);
}

}  // namespace
}  // namespace xh::devices
