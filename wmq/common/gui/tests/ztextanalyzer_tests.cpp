// The number-and-unit analyser and the text helpers of the text edits, under the C locale
// and under a locale whose decimal mark is a comma.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "../../old/tests/comma_locale.h"
#include "controls/ztextanalyzer.h"
#include "controls/ztextcut.h"

namespace {

struct Case {
    const char* text;
    bool valid;
    double value;  // when valid
};

// 2.2u: 2.2 x double(1e-6f) = 2.2 x 9.99999997e-7 = 2.19999999e-6; -3m: -3 x double(0.001f)
// = -0.0030000001; 1.5n: 1.5e-9; 4M: 4e6. Blanks anywhere are dropped: "1 2 k" is 12k.
const Case kCases[] = {
    {"12.5", true, 12.5},
    {"1 2 k", true, 12000.0},
    {"2.2u", true, 2.2e-6},
    {"-3m", true, -0.003},
    {"1e3", true, 1000.0},
    {"1.5n", true, 1.5e-9},
    {"4M", true, 4.0e6},
    {"+.5", true, 0.5},
    {"7.", true, 7.0},
    {"2e", false, 0},     // 'e' is not a unit and the exponent has no digit
    {"", false, 0},
    {"   ", false, 0},
    {"k", false, 0},      // a unit without a number
    {"12kk", false, 0},
    {"12 dB", false, 0},
    {"12K", false, 0},    // units are case-sensitive
    {"-", false, 0},
    {".", false, 0},
    {"12,5", false, 0},   // never the locale's decimal mark
    {"inf", false, 0},
    {"nan", false, 0},
    {"0x10", false, 0},
};

void CheckTable() {
    for (const Case& c : kCases) {
        char text[256] = {};
        std::strncpy(text, c.text, 255);
        ZTextAnalyzerReal analyzer;
        EXPECT_EQ(analyzer.IsValidText(text), c.valid) << "'" << c.text << "'";
        if (c.valid) {
            EXPECT_FLOAT_EQ(analyzer.TextToValue(text), float(c.value)) << "'" << c.text << "'";
        }
    }
}

TEST(TextAnalyzer, NumbersWithUnits) {
    CheckTable();
}

TEST(TextAnalyzer, SameUnderACommaLocale) {
    wmqtest::CommaLocale comma;
    if (!comma.active) GTEST_SKIP() << "no comma-decimal locale installed";
    CheckTable();
}

TEST(TextAnalyzer, ValidationStripsBlanksInPlace) {
    char text[256] = " 1 2 k ";
    ZTextAnalyzerReal analyzer;
    ASSERT_TRUE(analyzer.IsValidText(text));
    EXPECT_STREQ(text, "12k");
}

TEST(TextAnalyzer, HugeAndTinyNumbers) {
    char huge[] = "1e999";
    char tiny[] = "1e-999";
    ZTextAnalyzerReal analyzer;
    EXPECT_TRUE(analyzer.IsValidText(huge));
    EXPECT_TRUE(std::isinf(analyzer.TextToValue(huge)));
    EXPECT_TRUE(analyzer.IsValidText(tiny));
    EXPECT_EQ(analyzer.TextToValue(tiny), 0.0f);

    // Past the double range the digits decide, not the exponent's sign alone:
    // 0.(400 zeros)1e5 is about 1e-396 and 1(400 zeros)e-50 about 1e350.
    const std::string zeros(400, '0');
    EXPECT_EQ(analyzer.TextToValue(("0." + zeros + "1e5").c_str()), 0.0f);
    EXPECT_EQ(analyzer.TextToValue(("0." + zeros + "1").c_str()), 0.0f);
    EXPECT_TRUE(std::isinf(analyzer.TextToValue(("1" + zeros + "e-50").c_str())));
    EXPECT_TRUE(std::isinf(analyzer.TextToValue(("-" + zeros + "7" + zeros).c_str())));
    EXPECT_LT(analyzer.TextToValue(("-" + zeros + "7" + zeros).c_str()), 0.0f);
}

TEST(TextHelpers, RemoveBlanksAndUpperCase) {
    char text[] = " a b  c ";
    EXPECT_EQ(RemoveBlanks(text), 8);
    EXPECT_STREQ(text, "abc");

    // ASCII letters only: the bytes of "é" (C3 A9) stay.
    char mixed[] = "ab-z\xC3\xA9q";
    StringToUpper(mixed);
    EXPECT_STREQ(mixed, "AB-Z\xC3\xA9Q");
}

TEST(TextHelpers, CutsNeverSplitACharacter) {
    // "aé€" = 61 | C3 A9 | E2 82 AC: cuts at 1..6 bytes keep 1, 1, 3, 3, 3, 6 bytes.
    const char* text = "a\xC3\xA9\xE2\x82\xAC";
    const size_t expected[] = {0, 1, 1, 3, 3, 3, 6, 6};
    for (size_t max = 0; max < 8; ++max) EXPECT_EQ(ZCutUtf8Length(text, max), expected[max]) << max;

    // A four-byte character at the limit goes whole.
    EXPECT_EQ(ZCutUtf8Length("\xF0\x9F\x8E\xB5x", 3), 0u);
    EXPECT_EQ(ZCutUtf8Length("\xF0\x9F\x8E\xB5x", 4), 4u);

    char buffer[8];
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(ZCopyTextCut(buffer, text, 5), 3u);
    EXPECT_STREQ(buffer, "a\xC3\xA9");
    EXPECT_EQ(buffer[5], 0);

    char trimmed[] = "ab\xE2\x82";  // the last character lost its last byte
    ZTrimCutCharacter(trimmed);
    EXPECT_STREQ(trimmed, "ab");
    char whole[] = "ab\xE2\x82\xAC";
    ZTrimCutCharacter(whole);
    EXPECT_STREQ(whole, "ab\xE2\x82\xAC");
}

}  // namespace
