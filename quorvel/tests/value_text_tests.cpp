/*
 * Checks the conversion between stored element values and their display texts in both directions:
 * ValueText for showing, ParseValueText for typed input. Both take a device memory image besides
 * the element and value, because some texts depend on other stored values; the helpers use a
 * startup image unless a test passes its own. Case tables pin single texts and readings, while
 * loops over ElementMap() cover whole ranges. The round-trip test joins the two directions by
 * feeding each shown text back into the parser.
 */
#include <gtest/gtest.h>

#include <string>

#include "quorvel/memory_model.h"
#include "quorvel/value_text.h"
#include "xhplat/text.h"

using namespace xh::quorvel;

namespace {

std::string Text(uint16_t element, int32_t value, const DeviceMemoryImage& image = MakeStartupImage()) {
    const auto t = ValueText(image, element, value);
    return t ? xhplat::Utf16ToUtf8(*t) : "<none>";
}

// The UTF-8 literals of the tests are converted to UTF-16 first, the form ParseValueText reads;
// this is also what lets cases contain "∞".
ParsedValue Parse(uint16_t element, const char* text,
                  const DeviceMemoryImage& image = MakeStartupImage()) {
    return ParseValueText(image, element, xhplat::Utf8ToUtf16(text));
}

}  // namespace

TEST(ValueText, EveryValueInRangeHasAText) {
    const DeviceMemoryImage image = MakeStartupImage();
    for (const ElementDescriptor& d : ElementMap()) {
        for (int32_t v = d.minimum; v <= d.maximum; ++v) {
            const auto t = ValueText(image, d.element, v);
            // The optional is tested before empty() is called on it. ASSERT ends the whole test at
            // the first value without a text, so later elements then go unchecked.
            ASSERT_TRUE(t && !t->empty()) << d.name << " " << v;
        }
        // One step past the maximum must give no text, for the byte elements as well.
        EXPECT_FALSE(ValueText(image, d.element, d.maximum + 1)) << d.name;
        // Identifier and name bytes take -128..-1 as the characters 128..255.
        const bool bytes = d.element == MorphSystemId || d.element == MorphSystemName;
        // The first ! turns the optional into "has no text". One below the minimum must have none,
        // except for the two byte elements, where that value still denotes a character.
        EXPECT_EQ(!ValueText(image, d.element, d.minimum - 1), !bytes) << d.name;
    }
    // 163 is no valid element number; writes to it are refused with BadAddress too.
    EXPECT_FALSE(ValueText(image, 163, 0));
    EXPECT_FALSE(ValueText(image, ChSendMixBus1Level, -1));  // unsigned: never negative
    // The range of FxCompAttack does not begin at 0: 57 is its first value with a text, "0.092",
    // so 56 already falls outside.
    EXPECT_EQ(Text(FxCompAttack, 56), "<none>");
}

// Texts the rules and lists fix, including the first and last of every long table.
TEST(ValueText, TablesMatchTheirRowsAndLists) {
    struct Case { uint16_t element; int32_t value; const char* text; };
    // Level cases sit on both sides of each change of step: 1 to 13 covers -74 to -50 in steps of
    // 2 dB, 14 to 43 runs in 1 dB, 44 to 63 in 0.5 dB, and 64 to 127 in 0.25 dB. Offsets and gains
    // are linear around a centre: threshold offset 99 gives (99 - 100) * 0.2 = -0.20, side-chain
    // gain 360 gives (360 - 180) / 10 = 18.0. Amp outputs follow 40 log10(v / 127), so 2 gives
    // -72.1dB.
    const Case cases[] = {
        {ChPairOnf, 1, "On"}, {ChPhaseOnf, 0, "Norma"}, {ChHpfFreq, 4, "120"},
        {ChFxInsPostPatch, 3, "CHSTRIP 3"}, {ChSendMixBus1Pan, -16, "L16"},
        {ChSendMixBus1Pan, -5, "L5"}, {ChSendMixBus1Pan, 0, "C"}, {MasterMixBus1Bal, 16, "R16"},
        {SysFsCode, 4, "176.4k"}, {HaInputGain, 1, "-10dBV"}, {MorphCompKnee, 2, "Hard"},
        {FxRevType, 2, "Plate"}, {FxRevHighRatio, 1, "0.1"}, {FxRevLowRatio, 14, "1.4"},
        {PatchDawMeter, 0, "DAW 1/2"}, {PatchFxSend, 0, "MIXBUS 1"}, {GtrFxType, 3, "Drive"},
        {GtrFxCleanSpType, 10, "OC 1x8"}, {GtrFxLeadSpType, 1, "BS 4x12"},
        {GtrFxCleanChorus, 2, "Vib"}, {GtrFxDriveType, 5, "Modern2"},
        {ChGtrFxInsPrePatch, 1, "GUITER FX"}, {GtrFxLeadSensitivity, 1, "Low"},
        // levels
        {ChSendMixBus1Level, 0, "-∞"}, {ChSendMixBus1Level, 1, "-74.00"},
        {ChSendFxBusLevel, 13, "-50.00"}, {DawSendMixBus1Level, 14, "-49.00"},
        {FxRevBus1Level, 43, "-20.00"}, {MasterMixBus1Level, 44, "-19.50"},
        {MasterMixBus1Level, 63, "-10.00"}, {MasterMixBus1Level, 64, "-9.75"},
        {MasterMixBus1Level, 103, "0.00"}, {MasterMixBus1Level, 127, "6.00"},
        {FxCompDrive, 0, "0.00"}, {FxCompDrive, 200, "10.00"}, {FxCompDrive, 7, "0.35"},
        {FxCompAttack, 57, "0.092"}, {FxCompAttack, 213, "9.826"}, {MorphCompAttack, 214, "10.12"},
        {FxCompAttack, 283, "80.00"}, {FxCompRelease, 24, "9.3"}, {MorphCompRelease, 300, "999.0"},
        {FxCompRatio, 0, "1.00"}, {FxCompRatio, 60, "4.00"}, {FxCompRatio, 61, "4.10"},
        {FxCompRatio, 71, "5.20"}, {FxCompRatio, 81, "7.50"}, {FxCompRatio, 85, "9.50"},
        {FxCompRatio, 86, "10.0"}, {FxCompRatio, 97, "22.0"}, {FxCompRatio, 112, "70.0"},
        {FxCompRatio, 113, "80.0"}, {FxCompRatio, 115, "100"}, {FxCompRatio, 119, "500"},
        {FxCompRatio, 120, "∞"},
        {FxCompThreshOfst, 0, "-20.00"}, {FxCompThreshOfst, 99, "-0.20"},
        {FxCompThreshOfst, 100, "0.00"}, {MorphCompThreshOfst, 200, "20.00"},
        {FxCompMakeupOfst, 1, "0.005"}, {FxCompMakeupOfst, 200, "1.000"},
        {FxCompScFreq, 4, "20.0"}, {FxEqHsvFreq, 68, "800.0"}, {FxEqLsvFreq, 32, "100.0"},
        {FxEqMidFreq, 71, "950.0"}, {FxEqMidFreq, 72, "1.00k"}, {FxEqMidFreq, 73, "1.06k"},
        {MorphEqMidFreq, 111, "9.50k"}, {MorphEqHsvFreq, 112, "10.0k"},
        {MorphEqHsvFreq, 124, "20.0k"}, {FxCompScFreq, 5, "21.2"}, {FxCompScFreq, 7, "23.6"},
        {FxCompScGain, 0, "-18.0"}, {FxEqPeqGain, 180, "0.0"}, {MorphEqLsvGain, 360, "18.0"},
        {FxCompScQual, 0, "0.50"}, {FxEqMidQual, 12, "1.00"}, {MorphCompScQual, 24, "2.00"},
        {MorphEqMidQual, 60, "16.00"}, {FxCompScQual, 1, "0.53"},
        {FxRevIniDly, 0, "0.1"}, {FxRevIniDly, 1, "1.7"}, {FxRevIniDly, 2, "3.2"},
        {FxRevIniDly, 126, "198.4"}, {FxRevIniDly, 127, "200.0"},
        {FxRevHpf, 0, "20"}, {FxRevLpf, 34, "1.0k"}, {FxRevLpf, 60, "20k"},
        {FxRevBal, 1, "0.0"}, {FxRevBal, 127, "100.0"}, {FxRevBal, 64, "50.0"}, {FxRevBal, 2, "1.0"},
        {FxRevLowFreq, 1, "22"}, {FxRevLowFreq, 59, "18k"},
        {GtrFxCleanBlend, 0, "0.0"}, {GtrFxDriveMaster, 100, "10.0"},
        {GtrFxCleanDistortion, 0, "Off"}, {GtrFxCleanDistortion, 1, "0.1"},
        {GtrFxCleanOutput, 0, "-INFdB"}, {GtrFxCleanOutput, 1, "-84.2dB"},
        {GtrFxCrunchOutput, 2, "-72.1dB"}, {GtrFxLeadOutput, 3, "-65.1dB"},
        {GtrFxDriveOutput, 80, "-8dB"}, {GtrFxDriveOutput, 81, "-7.8dB"},
        {GtrFxDriveOutput, 125, "-0.3dB"}, {GtrFxDriveOutput, 126, "-0.1dB"},
        {GtrFxDriveOutput, 127, "0.0dB"},
        // no text record
        {FxMorphValue, 77, "77"}, {FxSorvoRoomSize, 31, "31"}, {GtrFxDriveHidMaxOut, 34, "34"},
        {MorphSystemName, 65, "65"},
    };
    // EXPECT lets the remaining cases run after a failure, and the streamed element and value tell
    // which row failed.
    for (const Case& c : cases) EXPECT_EQ(Text(c.element, c.value), c.text) << c.element << " " << c.value;
}

TEST(ValueText, ReverbTimeFollowsTypeAndRoomSizeOfChannelZero) {
    MemoryModel m;  // Hall, room size 29: b = 1
    // The factor is 0.965 to the power b. With b = 1, 2600 * 0.965 = 2509, shown as 2.51. Three
    // significant digits are kept, hence 0.290 and 29.0.
    EXPECT_EQ(Text(FxRevTime, 23, m.image()), "2.51");
    EXPECT_EQ(Text(FxRevTime, 0, m.image()), "0.290");
    EXPECT_EQ(Text(FxRevTime, 69, m.image()), "29.0");
    // Only the room size changes here, yet the text for the same time value 23 moves from 2.51 to
    // 2.60. The current image must therefore be passed after each write.
    m.Write(FxSorvoRoomSize, 0, 30, kWriteClamp, kClientWrite);  // b = 0: f = 1
    EXPECT_EQ(Text(FxRevTime, 23, m.image()), "2.60");
    EXPECT_EQ(Text(FxRevTime, 48, m.image()), "5.50");
    EXPECT_EQ(Text(FxRevTime, 68, m.image()), "25.0");
    m.Write(FxRevType, 0, 1, kWriteClamp, kClientWrite);  // Room defaults: room size 15, b = 4
    EXPECT_EQ(Text(FxRevTime, 23, m.image()), "2.26");  // trunc(0.965^4 * 2600 + 0.5) = 2255
    // Parsing needs the same image as showing: under the startup settings value 23 reads 2.51, not
    // 2.26.
    EXPECT_EQ(Parse(FxRevTime, "2.26", m.image()).value, 23);
}

TEST(ParseValueText, Examples) {
    // The value is expected even where ok is false. A failed read still returns one, such as 127
    // for "dB", so ok alone tells whether the text was understood.
    struct Case { uint16_t element; const char* text; int32_t value; bool ok; };
    // Numbers go to the nearest shown value: -9.8 lies 0.05 from -9.75 (64) but 0.2 from -10.00
    // (63). Numbers beyond the table end at its first or last value, as pan 99 does at 16. For
    // SysFsCode a bare "2" is the value itself, not a frequency. Elements without a text table
    // read leading digits, so "42abc" gives 42, and "x" gives 0 with ok still true.
    const Case cases[] = {
        {ChSendMixBus1Level, "-inf", 0, true}, {ChSendMixBus1Level, "-INFINITY", 0, true},
        {ChSendMixBus1Level, "-∞", 0, true}, {ChSendMixBus1Level, "-100", 0, true},
        {ChSendMixBus1Level, "0", 103, true}, {ChSendMixBus1Level, "-9.8", 64, true},
        {ChSendMixBus1Level, "6", 127, true},
        {FxCompRatio, "1000", 120, true}, {FxCompRatio, "inf", 120, true},
        {FxCompRatio, "∞", 120, true}, {FxCompRatio, "4.1", 61, true},
        {FxEqMidFreq, "1k", 72, true}, {FxEqMidFreq, "1000", 72, true},
        {FxEqMidFreq, "1.00K", 124, false},  // only a lower-case "k" makes a number
        {FxEqMidFreq, "16", 4, true},
        {ChSendMixBus1Pan, "-5", -5, true}, {ChSendMixBus1Pan, "L5", -5, true},
        {ChSendMixBus1Pan, "c", 0, true}, {ChSendMixBus1Pan, "99", 16, true},
        {DawSendMixBus1Bal, "2.5", 2, true},  // nearest, the first on a tie
        {SysFsCode, "2", 2, true}, {SysFsCode, "48k", 1, true}, {SysFsCode, "192K", 5, true},
        {SysFsCode, "44.1k", 0, true},
        {FxRevType, "room", 1, true}, {FxRevType, "Cathedral", 2, false},
        {GtrFxCleanOutput, "-INFdB", 0, true},
        // The amp outputs' unit belongs to the shown text only: typed numbers read with or
        // without it. -4.2 is 40 log10(100 / 127) = -4.152; -90 lies below -84.2 (v 1).
        {GtrFxCleanOutput, "-8", 80, true}, {GtrFxCrunchOutput, "-8.0", 80, true},
        {GtrFxLeadOutput, "-4.2", 100, true}, {GtrFxDriveOutput, "-90", 0, true},
        {GtrFxCleanOutput, "-8dB", 80, true}, {GtrFxCleanOutput, "-8 DB", 127, false},
        {GtrFxDriveOutput, "0.0db", 127, true}, {GtrFxDriveOutput, "-inf", 0, true},
        {GtrFxDriveOutput, "dB", 127, false},
        {ChPairOnf, "on", 1, true},
        {FxMorphValue, "42abc", 42, true}, {FxMorphValue, "x", 0, true},
        {GtrFxCleanDistortion, "off", 0, true}, {GtrFxCleanDistortion, "0.3", 3, true},
        {HaInputGain, "+4dBu", 0, true},
    };
    for (const Case& c : cases) {
        const ParsedValue p = Parse(c.element, c.text);
        EXPECT_EQ(p.value, c.value) << c.element << " '" << c.text << "'";
        EXPECT_EQ(p.ok, c.ok) << c.element << " '" << c.text << "'";
    }
    // For an unknown element only the failure is fixed, not the value that comes with it.
    EXPECT_FALSE(Parse(163, "1").ok);
}

// Every text of every table reads back to its own value.
TEST(ParseValueText, EveryTextRoundTrips) {
    const DeviceMemoryImage image = MakeStartupImage();
    for (const ElementDescriptor& d : ElementMap()) {
        // Identifier and name bytes stay outside the round trip, so this test says nothing about
        // reading them back.
        if (d.element == MorphSystemId || d.element == MorphSystemName) continue;
        for (int32_t v = d.minimum; v <= d.maximum; ++v) {
            // The dereference relies on every value in range having a text, which
            // EveryValueInRangeHasAText checks.
            const std::u16string text = *ValueText(image, d.element, v);
            const ParsedValue p = ParseValueText(image, d.element, text);
            // A table may repeat a text ("MIXBUS 1"): the first value that shows it wins.
            if (p.value != v) {
                // A failed read returns a value as well, so ok is asserted before that value is
                // turned back into text for the comparison.
                ASSERT_TRUE(p.ok);
                EXPECT_EQ(*ValueText(image, d.element, p.value), text) << d.name << " " << v;
            }
        }
    }
}
