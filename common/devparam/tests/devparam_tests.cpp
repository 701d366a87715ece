// The base-free tables: meter texts and conversions, meter sources, the morph-block
// conversion and the device-text helpers. Expected values are read off the tables by hand.
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "devparam/device_text.h"
#include "devparam/device_value.h"
#include "devparam/effect_kinds.h"
#include "devparam/meters.h"
#include "devparam/address_tables.h"
#include "devparam/morph_records.h"

using namespace devparam;

namespace {

std::string Text(MeterToTextFunc f, float v) {
    char text[kMeterTextSize];
    std::memset(text, 'x', sizeof text);
    f(v, 0.0f, 8191.0f, text);
    return text;
}

TEST(LinkMeters, LevelAndGainReductionTexts) {
    struct Case {
        MeterToTextFunc f;
        float plain;
        const char* text;
    };
    // VU: the first threshold the value is below picks the text; 8191 reaches all 34.
    // GR: 8189 is below the last threshold 8190 ("-0.333"); 8190 reaches all 36.
    const Case cases[] = {
        {&VuToText, 0.0f, "-oo"},    {&VuToText, 1732.0f, "-oo"}, {&VuToText, 1733.0f, "-63"},
        {&VuToText, 6429.0f, "-18"}, {&VuToText, 6430.0f, "-17"}, {&VuToText, 8169.0f, "-3"},
        {&VuToText, 8190.0f, "0"},   {&VuToText, 8191.0f, "OVER"}, {&VuToText, 9000.0f, "OVER"},
        {&GrToText, 0.0f, "-24.0"},  {&GrToText, 5917.0f, "-22.0"}, {&GrToText, 7300.0f, "-8.5"},
        {&GrToText, 8189.0f, "-0.333"}, {&GrToText, 8190.0f, "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.f, c.plain), c.text) << c.plain;
}

TEST(LinkMeters, StripConversions) {
    // scale: trunc(v * 8191 + 0.5): 0.5 -> 4096.0, 1 -> 8191; outside 0..1 held to the
    // unsigned range instead of converting out of range.
    EXPECT_FLOAT_EQ(StripScaleToPlain(0.5f, 0, 8191), 4096.0f);
    EXPECT_FLOAT_EQ(StripScaleToPlain(1.0f, 0, 8191), 8191.0f);
    EXPECT_FLOAT_EQ(StripScaleToPlain(0.0001f, 0, 8191), 1.0f);  // 0.8191 + 0.5
    EXPECT_FLOAT_EQ(StripScaleToPlain(-3.0f, 0, 8191), 0.0f);
    EXPECT_FLOAT_EQ(StripScaleToPlain(1e6f, 0, 8191), 4294967295.0f);  // 8.191e9 held to 2^32 - 1
    // GR keeps the low 13 bits: 8192 + 100 -> 100 / 8191.
    EXPECT_FLOAT_EQ(GrToNormalized(8292.0f, 0, 8191), 100.0f / 8191.0f);
    EXPECT_FLOAT_EQ(GrToNormalized(8191.0f, 0, 8191), 1.0f);
    // VU: value / 8191 up to full scale, 1 above it.
    EXPECT_FLOAT_EQ(VuToNormalized(4095.5f, 0, 8191), 4095.0f / 8191.0f);
    EXPECT_FLOAT_EQ(VuToNormalized(9000.0f, 0, 8191), 1.0f);
}

TEST(LinkMeters, AmpConversionsOnTheLevelSteps) {
    // to-normalised: step / 34. 1732 is below the first threshold (step 0); 6430 reaches
    // 18 thresholds (18 / 34); 8191 and above are step 34.
    EXPECT_FLOAT_EQ(AmpToNormalized(1732.0f, 0, 8191), 0.0f);
    EXPECT_FLOAT_EQ(AmpToNormalized(6430.0f, 0, 8191), 18.0f / 34.0f);
    EXPECT_FLOAT_EQ(AmpToNormalized(8191.0f, 0, 8191), 1.0f);
    EXPECT_FLOAT_EQ(AmpToNormalized(100000.0f, 0, 8191), 1.0f);
    EXPECT_FLOAT_EQ(AmpToNormalized(-5000.0f, 0, 8191), 0.0f);
    // to-plain: step = trunc(n * 34 + 0.5); threshold - 1, or 8191 for step 34.
    // 0.5 -> 17.5 -> 17 -> 6430 - 1; 0 -> threshold 0 - 1 = 1732; 1 -> 8191.
    EXPECT_FLOAT_EQ(AmpToPlain(0.5f, 0, 8191), 6429.0f);
    EXPECT_FLOAT_EQ(AmpToPlain(0.0f, 0, 8191), 1732.0f);
    EXPECT_FLOAT_EQ(AmpToPlain(1.0f, 0, 8191), 8191.0f);
    // Outside 0..1 the step is held to 0..34 rather than read past the table.
    EXPECT_FLOAT_EQ(AmpToPlain(1.5f, 0, 8191), 8191.0f);
    EXPECT_FLOAT_EQ(AmpToPlain(-1.0f, 0, 8191), 1732.0f);
    EXPECT_EQ(Text(kAmpConverter.toText, AmpToPlain(0.5f, 0, 8191)), "-18");
}

TEST(LinkMeters, Sources) {
    // GR 16 + 2 x channel; levels by channel pair: 24/26 for 0-1, 28/30 for 2-3.
    const uint16_t strip[4][3] = {{16, 24, 26}, {18, 24, 26}, {20, 28, 30}, {22, 28, 30}};
    for (uint32_t ch = 0; ch < 4; ++ch)
        for (int32_t m = 0; m < 3; ++m) EXPECT_EQ(StripMeterSource(m, ch), strip[ch][m]) << ch << " " << m;
    for (int32_t m = 0; m < 3; ++m) EXPECT_EQ(StripMeterSource(m, 4), kNoMeterSource);
    EXPECT_EQ(StripMeterSource(3, 0), kNoMeterSource);
    EXPECT_EQ(StripMeterSource(-1, 0), kNoMeterSource);
    const uint16_t amp[4] = {32, 34, 36, 38};
    for (int32_t m = 0; m < 4; ++m) EXPECT_EQ(AmpMeterSource(m), amp[m]);
    EXPECT_EQ(AmpMeterSource(4), kNoMeterSource);
    EXPECT_EQ(AmpMeterSource(-1), kNoMeterSource);
}

// The published thresholds and texts: a value one below threshold i shows text i, the
// threshold itself shows text i + 1 ("OVER" / "0" past the last).
TEST(LinkMeters, EveryLevelAndGainReductionStep) {
    const int32_t vu[34] = {1733, 2037, 2578, 2804, 3108, 3528, 3773, 4079, 4492, 4789, 5097, 5303,
                            5507, 5714, 5918, 6122, 6327, 6430, 6532, 6634, 6737, 6839, 6942, 7044,
                            7146, 7249, 7351, 7454, 7556, 7658, 7761, 7863, 8170, 8191};
    const char* const vuText[35] = {"-oo", "-63", "-60", "-56", "-53", "-50", "-46", "-43", "-40",
                                    "-36", "-33", "-30", "-28", "-26", "-24", "-22", "-20", "-18",
                                    "-17", "-16", "-15", "-14", "-13", "-12", "-11", "-10", "-9",
                                    "-8",  "-7",  "-6",  "-5",  "-4",  "-3",  "0",   "OVER"};
    for (int i = 0; i < 34; ++i) {
        EXPECT_EQ(Text(&VuToText, float(vu[i] - 1)), vuText[i]) << i;
        EXPECT_EQ(Text(&VuToText, float(vu[i])), vuText[i + 1]) << i;
        // Amp meters on the same steps: step i is i / 34, and back to threshold i - 1.
        EXPECT_FLOAT_EQ(AmpToNormalized(float(vu[i] - 1), 0, 8191), float(i) / 34.0f) << i;
        EXPECT_FLOAT_EQ(AmpToPlain(float(i) / 34.0f, 0, 8191), float(vu[i] - 1)) << i;
    }
    const int32_t gr[36] = {5917, 6122, 6327, 6430, 6532, 6634, 6737, 6839, 6942, 7044, 7146, 7249,
                            7300, 7351, 7402, 7454, 7505, 7556, 7591, 7626, 7658, 7694, 7728, 7761,
                            7797, 7831, 7863, 7899, 7933, 7966, 8002, 8036, 8068, 8104, 8138, 8190};
    const char* const grText[37] = {
        "-24.0", "-22.0",  "-20.0",  "-18.0", "-17.0",  "-16.0",  "-15.0", "-14.0",  "-13.0",  "-12.0",
        "-11.0", "-10.0",  "-9.0",   "-8.5",  "-8.0",   "-7.5",   "-7.0",  "-6.5",   "-6.0",   "-5.666",
        "-5.333", "-5.0",  "-4.666", "-4.333", "-4.0",  "-3.666", "-3.333", "-3.0",  "-2.666", "-2.333",
        "-2.0",  "-1.666", "-1.333", "-1.0",  "-0.666", "-0.333", "0"};
    for (int i = 0; i < 36; ++i) {
        EXPECT_EQ(Text(&GrToText, float(gr[i] - 1)), grText[i]) << i;
        EXPECT_EQ(Text(&GrToText, float(gr[i])), grText[i + 1]) << i;
    }
}

// The address tables as published, entry by entry, and the builds' plug-in kinds.
TEST(LinkTables, AddressTablesAndKinds) {
    using Table = std::vector<std::pair<int32_t, uint16_t>>;
    const auto read = [](const AddressTableEntry* t) {
        Table out;
        for (; t->index != kAddressTableEnd; ++t) out.emplace_back(t->index, t->address);
        return out;
    };
    const Table strip = {{19, 28}, {0, 29},  {1, 30},  {2, 31},  {3, 32},  {4, 33},  {5, 34},  {6, 35},
                         {7, 36},  {8, 37},  {9, 38},  {20, 39}, {18, 40}, {10, 41}, {11, 42}, {12, 43},
                         {13, 44}, {14, 45}, {15, 46}, {16, 47}, {17, 48}, {21, 164}};
    const Table reverb = {{0, 51}, {4, 52}, {1, 53}, {5, 54},  {6, 55}, {3, 56},
                          {7, 57}, {8, 58}, {2, 59}, {10, 60}, {9, 61}, {11, 49}};
    const Table clean = {{7, 89}, {0, 90},  {2, 94},  {3, 93},   {4, 92},  {5, 95},
                         {1, 91}, {6, 97}, {8, 102}, {9, 103}, {10, 104}, {11, 87}};
    const Table drive = {{0, 143}, {1, 144}, {3, 148}, {4, 147}, {5, 146}, {6, 149}, {2, 150}, {7, 151}, {8, 87}};
    const Table lead = {{0, 125}, {1, 126}, {3, 130}, {4, 129}, {5, 128}, {6, 131}, {2, 132}, {7, 133}, {8, 87}};
    const Table crunch = {{0, 107}, {1, 108}, {2, 112}, {3, 111}, {4, 110}, {5, 113}, {6, 115}, {7, 87}};
    EXPECT_EQ(read(kStripAddressTable), strip);
    EXPECT_EQ(read(kReverbAddressTable), reverb);
    EXPECT_EQ(read(AmpAddressTable(kAmpClean)), clean);
    EXPECT_EQ(read(AmpAddressTable(kAmpDrive)), drive);
    EXPECT_EQ(read(AmpAddressTable(kAmpLead)), lead);
    EXPECT_EQ(read(AmpAddressTable(kAmpCrunch)), crunch);
    EXPECT_EQ(ReverbPluginKind(kReverbHall), 2);
    EXPECT_EQ(ReverbPluginKind(kReverbRoom), 3);
    EXPECT_EQ(ReverbPluginKind(kReverbPlate), 4);
    EXPECT_EQ(AmpPluginKind(kAmpClean), 5);
    EXPECT_EQ(AmpPluginKind(kAmpCrunch), 6);
    EXPECT_EQ(AmpPluginKind(kAmpLead), 7);
    EXPECT_EQ(AmpPluginKind(kAmpDrive), 8);
    EXPECT_EQ(StripPluginKind(false), 0);
    EXPECT_EQ(StripPluginKind(true), 1);
}

// The device numbers its amps CLEAN 0, CRUNCH 1, LEAD 2, DRIVE 3; a channel's effect type is 0
// for the strip and 1 + the amp's number, and a number the device does not have is no type.
TEST(EffectKinds, ChannelEffectTypesAndBack) {
    const struct {
        int32_t insert, amp, type;
    } cases[] = {{kInsertStrip, 3, 0},  {kInsertStrip, 9, 0}, {kInsertAmp, kAmpClean, 1}, {kInsertAmp, kAmpCrunch, 2},
                 {kInsertAmp, kAmpLead, 3}, {kInsertAmp, kAmpDrive, 4}, {kInsertAmp, 4, -1},   {kInsertAmp, -1, -1}};
    for (const auto& c : cases) EXPECT_EQ(ChannelEffectType(c.insert, c.amp), c.type) << c.insert << " " << c.amp;
    const int32_t back[][2] = {{0, -1}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, -1}, {-1, -1}};
    for (const auto& b : back) EXPECT_EQ(AmpKindOfChannelEffect(b[0]), b[1]) << b[0];
}

// As the mixer keeps a channel's type: a type past the amps is kept as amp number type - 1, and
// every type, a negative one too, comes back whole.
TEST(EffectKinds, ChannelEffectPartsKeepEveryType) {
    const struct {
        int32_t type, insert, amp;
    } cases[] = {{0, kInsertStrip, 0}, {1, kInsertAmp, kAmpClean}, {4, kInsertAmp, kAmpDrive},
                 {5, kInsertAmp, 4},   {255, kInsertAmp, 254},      {-3, -3, 0}};
    for (const auto& c : cases) {
        const ChannelEffectParts parts = SplitChannelEffect(c.type);
        EXPECT_EQ(parts.insert, c.insert) << c.type;
        EXPECT_EQ(parts.amp, c.amp) << c.type;
        EXPECT_EQ(JoinChannelEffect(parts), c.type);
    }
}

// A valid block: magic, id bytes 16..19, and point p value k = 1000 * p + k, big-endian.
std::vector<uint8_t> MorphBlock() {
    std::vector<uint8_t> b(kMorphBlockBytes, 0);
    std::memcpy(b.data(), "KLMD", 4);
    b[16] = 'A';
    b[17] = 0x80;  // read as signed: -128
    b[18] = 3;
    b[19] = 4;
    for (int p = 0; p < 9; ++p)
        for (int k = 0; k < 17; ++k) {
            const int v = 1000 * p + k;
            b[size_t(32 + 40 * p + 2 * k)] = uint8_t(v >> 8);
            b[size_t(33 + 40 * p + 2 * k)] = uint8_t(v);
        }
    return b;
}

TEST(LinkTables, DeviceValueIsTheNearestInteger) {
    struct Case {
        double plain;
        int32_t device;
    };
    // 14.999999 is 15 handed through a normalised float; halves go away from zero.
    const Case cases[] = {
        {14.999999, 15},       {15.000001, 15},       {-14.999999, -15},     {2.5, 3},
        {-2.5, -3},            {0.49, 0},             {-0.49, 0},            {std::nan(""), 0},
        {1e10, INT32_MAX},     {-1e10, INT32_MIN},    {2147483647.0, INT32_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(DeviceValue(c.plain), c.device) << c.plain;
}

TEST(MorphRecords, ConvertsNameIdAndNinePoints) {
    std::vector<uint8_t> block = MorphBlock();
    block[32] = 0x01;  // point 0, first value: 0x012C = 300
    block[33] = 0x2C;
    EXPECT_EQ(kMorphRecordCount, 414);  // 256 name bytes + 4 id bytes + 9 x 17 point values + end
    std::vector<xh::client::MemoryRecord> r(kMorphRecordCount);
    ASSERT_EQ(KLMDBlockToMemoryRecords("Vocal", block.data(), 512, 3, r.data()), kMorphBlockOk);
    const char* name = "Vocal";
    for (uint16_t i = 0; i < 5; ++i) {
        EXPECT_EQ(r[i].element, 65);
        EXPECT_EQ(r[i].index, i);
        EXPECT_EQ(r[i].value, name[i]);
        EXPECT_EQ(r[i].channel, 3);
    }
    for (int i = 5; i < 256; ++i) EXPECT_EQ(r[size_t(i)].value, 0) << i;
    EXPECT_EQ(r[255].index, 255);
    const int32_t id[4] = {'A', -128, 3, 4};
    for (uint16_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r[256 + i].element, 64);
        EXPECT_EQ(r[256 + i].index, i);
        EXPECT_EQ(r[256 + i].value, id[i]);
    }
    // Record 260 = {66, 0, 300, channel x 9 + 0}.
    EXPECT_EQ(r[260].element, 66);
    EXPECT_EQ(r[260].index, 0);
    EXPECT_EQ(r[260].value, 300);
    EXPECT_EQ(r[260].channel, 27);
    // Record 260 + 17p + k = {66 + k, 0, 1000p + k, 27 + p}; the last is point 8, value 16.
    const auto& last = r[260 + 17 * 8 + 16];
    EXPECT_EQ(last.element, 82);
    EXPECT_EQ(last.value, 8016);
    EXPECT_EQ(last.channel, 35);
    EXPECT_EQ(r[260 + 17 * 4 + 2].value, 4002);
    EXPECT_EQ(r[413].element, xh::client::kMemoryRecordEnd);
    EXPECT_EQ(r[413].value, 0);
    EXPECT_EQ(r[413].channel, 0);
    // Name bytes are signed: 0xC4 is 196 - 256 = -60.
    ASSERT_EQ(KLMDBlockToMemoryRecords("\xC4", block.data(), 512, 0, r.data()), kMorphBlockOk);
    EXPECT_EQ(r[0].value, -60);
}

TEST(MorphRecords, RefusesBadBlocksWithoutWriting) {
    std::vector<uint8_t> block = MorphBlock();
    std::vector<xh::client::MemoryRecord> r(kMorphRecordCount, xh::client::MemoryRecord{7, 7, 7, 7, 7});
    EXPECT_EQ(KLMDBlockToMemoryRecords("x", block.data(), 511, 0, r.data()), kMorphBlockBadSize);
    EXPECT_EQ(KLMDBlockToMemoryRecords("x", block.data(), 513, 0, r.data()), kMorphBlockBadSize);
    EXPECT_EQ(KLMDBlockToMemoryRecords("x", nullptr, 512, 0, r.data()), kMorphBlockBadSize);
    block[3] = 'X';  // "KLMX"
    EXPECT_EQ(KLMDBlockToMemoryRecords("x", block.data(), 512, 0, r.data()), kMorphBlockBadMagic);
    for (const auto& rec : r) ASSERT_EQ(rec.element, 7);
    // A name of 300 letters keeps 255 and a terminator.
    const std::string longName(300, 'n');
    block[3] = 'D';
    ASSERT_EQ(KLMDBlockToMemoryRecords(longName.c_str(), block.data(), 512, 0, r.data()), kMorphBlockOk);
    EXPECT_EQ(r[254].value, 'n');
    EXPECT_EQ(r[255].value, 0);
}

TEST(DeviceText, NarrowsWithInfinityAndAlwaysTerminates) {
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(NarrowDeviceText(u"-\u221E", buffer, 16), 4);
    EXPECT_STREQ(buffer, "-INF");
    std::memset(buffer, 'x', sizeof buffer);
    NarrowDeviceText(u"-\u221E", buffer, 3);  // "-IN" cut to "-I" and its terminator
    EXPECT_STREQ(buffer, "-I");
    std::memset(buffer, 'x', sizeof buffer);
    NarrowDeviceText(u"12345", buffer, 5);
    EXPECT_STREQ(buffer, "1234");
    NarrowDeviceText(u"\u0141x", buffer, 16);  // low byte of U+0141
    EXPECT_EQ(uint8_t(buffer[0]), 0x41);
    NarrowDeviceText(nullptr, buffer, 16);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(NarrowDeviceText(u"abc", buffer, 0), 0);
}

TEST(DeviceText, LeadingNumber) {
    struct Case {
        const char* text;
        bool found;
        double value;
        const char* rest;
    };
    const Case cases[] = {
        {"1.20k", true, 1.2, "k"},  {"2.5k", true, 2.5, "k"},   {"-0.333", true, -0.333, ""},
        {"24", true, 24.0, ""},     {"3.", true, 3.0, ""},      {".5ms", true, 0.5, "ms"},
        {"+7 dB", true, 7.0, " dB"}, {"INF", false, 0.0, "INF"}, {"inf", false, 0.0, "inf"},
        {"-", false, 0.0, "-"},     {"", false, 0.0, ""},       {"L16", false, 0.0, "L16"},
    };
    for (const Case& c : cases) {
        const LeadingNumber n = ReadLeadingNumber(c.text);
        EXPECT_EQ(n.value.has_value(), c.found) << c.text;
        if (c.found) {
            EXPECT_DOUBLE_EQ(*n.value, c.value) << c.text;
        }
        EXPECT_EQ(n.rest, c.rest) << c.text;
    }
}

}  // namespace
