// Page contents: rate entries, buffer sizes, latencies, format text and the Error Info log.
#include <gtest/gtest.h>

#include <cstring>

#include "panel/pages.h"

namespace xhcp::panel {
namespace {

using namespace xh::zkusb;

// Bit i stands for RateTable[i]. A rate that is not in the table sets no bit and raises no error;
// it just yields no entry.
uint32_t Mask(std::initializer_list<uint32_t> rates) {
    uint32_t m = 0;
    for (uint32_t r : rates)
        for (size_t i = 0; i < RateTable.size(); ++i)
            if (RateTable[i] == r) m |= 1u << i;
    return m;
}

TEST(RateEntries, TextsAndDsdEntriesByCapability) {
    auto e = BuildRateEntries(Mask({11025, 22050, 44100, 48000}), 0);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].text, "11.0 kHz");
    // 22050 is shown as 22.0, not 22.1, and a whole number of kHz such as 48 has no decimal.
    EXPECT_EQ(e[1].text, "22.0 kHz");
    EXPECT_EQ(e[2].text, "44.1 kHz");
    EXPECT_EQ(e[3].text, "48 kHz");

    e = BuildRateEntries(Mask({44100, 176400}), 2);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[1], (RateEntry{"176.4 kHz", 176400, 0}));
    // Both DSD entries use 176400, and so does the PCM entry before them. The rate alone therefore
    // does not identify an entry; the third field, the mode, tells them apart (0, 1 and 2).
    EXPECT_EQ(e[2], (RateEntry{"DSD 2.8 MHz", 176400, 1}));
    EXPECT_EQ(e[3], (RateEntry{"DSD 5.6 MHz", 176400, 2}));
    // Capability 1 without 176400: no DSD entry.
    EXPECT_EQ(BuildRateEntries(Mask({88200}), 1).size(), 1u);

    e = BuildRateEntries(Mask({88200, 176400, 352800}), 256);
    ASSERT_EQ(e.size(), 6u);
    // In mode 256 the mode stays the same and the rate changes instead. The text fits 32 bits per
    // sample period: 88200 x 32 = 2822400, shown as 2.8 MHz.
    EXPECT_EQ(e[3], (RateEntry{"DSD 2.8 MHz", 88200, 256}));
    EXPECT_EQ(e[4], (RateEntry{"DSD 5.6 MHz", 176400, 256}));
    EXPECT_EQ(e[5], (RateEntry{"DSD 11.2 MHz", 352800, 256}));
}

// The bands leave gaps at their edges: 99999 and 199999 give 1, although 96000 gives 2 and 199998
// gives 4. The mode adds a second factor: at 88200, mode 1 gives 2 x 16 = 32 and modes 3 and 256
// give 2 x 32 = 64. Mode 4 adds none.
TEST(BufferSizes, MultiplierByRateAndMode) {
    struct Case {
        uint32_t rate, mode, multiplier;
    } cases[] = {
        {44100, 0, 1},  {50000, 0, 1},  {50001, 0, 2},  {96000, 0, 2},  {99999, 0, 1},
        {100001, 0, 4}, {199998, 0, 4}, {199999, 0, 1}, {200001, 0, 8}, {176400, 2, 4 * 32},
        {88200, 1, 32}, {88200, 3, 64}, {88200, 256, 64}, {44100, 4, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(BufferMultiplier(c.rate, c.mode), c.multiplier) << c.rate << "/" << c.mode;

    // The rows run from the largest period down to the smallest. The multiplier changes the text
    // of a row but not its index, so a selected row keeps its meaning when the rate changes.
    const auto rows = OfferedPeriodFrames();
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows.front(), 2048u);
    EXPECT_EQ(rows.back(), 32u);
    // The 256 row (index 6): 256 x 2 = 512 at 96 kHz; 256 x 4 x 32 = 32768 for DSD 5.6 MHz.
    EXPECT_EQ(BufferSizeEntries(BufferMultiplier(96000, 0))[6], "512 Samples");
    EXPECT_EQ(BufferSizeEntries(BufferMultiplier(176400, 2))[6], "32768 Samples");
    EXPECT_EQ(BufferSizeEntries(1)[6], "256 Samples");
}

TEST(Latency, FromTheTableRowElseTheDeviceInformation) {
    ZKUSB_DEVICE_INFO info{};
    // The fallback values 7 and 9 appear nowhere in the table, so a result shows which source it
    // came from.
    info.InLatency = 7;
    info.OutLatency = 9;
    const std::vector<ZKUSB_LATENCY_ENTRY> table = {{44100, 1, 2}, {48000, 40, 60}};
    auto [in, out] = LatenciesFor(table, info, 48000);
    // (256 x 1 + 40) x 1000 / 48000 = 296000 / 48000 = 6.1666...; (256 + 60) / 48 = 6.5833...
    EXPECT_EQ(LatencyText(256, RateMultiplier(48000), in, 48000), "6.167 msec");
    EXPECT_EQ(LatencyText(256, RateMultiplier(48000), out, 48000), "6.583 msec");
    // The table has no row for 96000. It is not matched to the nearest rate; both values come from
    // the device information.
    std::tie(in, out) = LatenciesFor(table, info, 96000);
    EXPECT_EQ(in, 7u);
    EXPECT_EQ(out, 9u);
    // (512 x 2 + 7) x 1000 / 96000 = 1031000 / 96000 = 10.739583...
    EXPECT_EQ(LatencyText(512, RateMultiplier(96000), in, 96000), "10.740 msec");
}

TEST(PageTexts, FormatFirmwareAndBoundedNames) {
    EXPECT_EQ(FormatText(0), "PCM");
    EXPECT_EQ(FormatText(1), "DoP SINGLE");
    EXPECT_EQ(FormatText(2), "DoP DOUBLE");
    EXPECT_EQ(FormatText(3), "DSD NATIVE");
    EXPECT_EQ(FormatText(256), "DSD INTERFACE");
    // A mode without a text of its own reads as PCM, so no caller gets an empty string.
    EXPECT_EQ(FormatText(7), "PCM");
    // The high byte is padded with a space to two places and the low byte with a zero, both in
    // hex: 0x0103 gives " 1.03".
    EXPECT_EQ(FirmwareText(0x0103), " 1.03");
    EXPECT_EQ(FirmwareText(0x1A0F), "1a.0f");
    // A name that fills its field without a null ends at the field.
    char16_t field[4] = {u'A', u'B', u'C', u'D'};
    EXPECT_EQ(FieldText(field, 4), "ABCD");
    char16_t shorter[4] = {u'A', 0, u'C', u'D'};
    EXPECT_EQ(FieldText(shorter, 4), "A");
}

TEST(ErrorInfoPage, CountersDeviceValuesAndLog) {
    ZKUSB_STATUS s{};
    std::memset(&s, 0, sizeof s);
    for (int i = 16; i < 21; ++i) s.Counters[i] = 0;
    s.EngineMicroseconds = 3723000000ll;  // 1 h 2 min 3 s
    s.InputFrames = 1000;
    s.OutputFrames = 990;
    // A feedback count of 0 means there is none yet, and the difference reads 0 rather than 1000 -
    // 0. Once it is 1003, the text shows 1000 - 1003 = -3, while I-O is 1000 - 990 = 10.
    s.FeedbackFrames = 0;
    PageModel page, about;
    ErrorInfo e;
    EXPECT_TRUE(e.Refresh(s, page, &about));
    EXPECT_EQ(page.at(1031).text, "USBTS 0");
    EXPECT_EQ(page.at(1050).text, "ALL  0");
    EXPECT_EQ(page.at(1053).text, "P00000000");
    EXPECT_EQ(page.at(1047).text, " 1: 2. 3 : I-O 10, I-F 0\r\n");
    EXPECT_EQ(about.at(1047).text, page.at(1047).text);
    EXPECT_EQ(page.at(1049).text, "0");
    // The return value tells whether anything changed since the pass before; the same status again
    // returns false and adds no log line.
    EXPECT_FALSE(e.Refresh(s, page, &about));

    s.Counters[1] = 5;
    s.EngineMicroseconds += 1000000;
    s.FeedbackFrames = 1003;
    EXPECT_TRUE(e.Refresh(s, page, &about));
    EXPECT_EQ(page.at(1031).text, "USBTS 5");
    EXPECT_EQ(page.at(1047).text, " 1: 2. 4 : I-O 10, I-F -3\r\n");
    // First pass: every counter, slot 16 ("P%08x I%08x ") and the device value were new.
    // Second: counter 1 alone; the same stream time in between does not restart the log.
    EXPECT_EQ(e.Log(),
              "Error Timestamp:\r\n"
              " 1: 2. 3 : 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 P00000000 I00000000  00000000\r\n"
              " 1: 2. 4 : 1  00000000\r\n");

    // Unset values read "N/A"; an earlier stream time restarts the log.
    s.Counters[2] = 0xFFFFFFFFu;
    s.PacketErrors = 0xFFFFFFFFu;
    s.Counters[16] = 1;
    s.DeviceValueState = -2;
    // 5 microseconds lies before the last stream time, so the old lines go and the heading is
    // written again.
    s.EngineMicroseconds = 5;
    // The second page is optional: a null pointer leaves out the copy.
    EXPECT_TRUE(e.Refresh(s, page, nullptr));
    EXPECT_EQ(page.at(1032).text, "N/A");
    EXPECT_EQ(page.at(1051).text, "N/A");
    EXPECT_EQ(page.at(1049).text, "FAILED");
    // Counter 2 is logged although the page shows it as N/A. The restart clears the text but not
    // the remembered counters, otherwise 0 to 15 would all be listed again.
    EXPECT_EQ(e.Log(), "Error Timestamp:\r\n 0: 0. 0 : 2 P00000000 I00000000  00000000\r\n");
}

}  // namespace
}  // namespace xhcp::panel
