// The analysers of typed values and the OUTPUT level steps, and the about overlay's lines.
#include <cstdio>
#include <string>
#include <vector>

#include "amp_editor_fixture.h"
#include "zampsimwidgets.h"

namespace {

using namespace ampguitest;

// One case: the typed text, whether the analyser must accept it, and the value it must give. Check
// ignores value when valid is false, so the 0 in those rows tests nothing.
struct Typed {
    const char* text;
    bool valid;
    float value;
};

void Check(ZTextAnalyzer& analyzer, const Typed& c) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    // The analyser gets a writable, terminated copy instead of the literal; text over 255
    // characters would be cut.
    char text[256] = {};
    std::snprintf(text, sizeof text, "%s", c.text);
    EXPECT_EQ(analyzer.IsValidText(text), c.valid);
    if (c.valid) {
        EXPECT_FLOAT_EQ(analyzer.TextToValue(text), c.value);
    }
}

TEST(AmpAnalyzers, KnobValuesAreTypedAsTenths) {
    // A knob value is ten times the typed number, so "5.5" gives 55. Letters after a number do not
    // reject it: "2k" gives 20.
    ampsim::ZTextAnalyzerX10 x10;
    for (const Typed& c : {Typed{"5", true, 50}, Typed{"5.5", true, 55}, Typed{"0", true, 0}, Typed{"10", true, 100},
                           Typed{"2k", true, 20}, Typed{"off", false, 0}, Typed{"abc", false, 0}})
        Check(x10, c);
    // The word must be complete and start the text, so "of" and " off" fail.
    ampsim::ZTextAnalyzerX10AndOff off;
    for (const Typed& c : {Typed{"off", true, 0}, Typed{"Off", true, 0}, Typed{"OFF", true, 0}, Typed{"0", true, 0},
                           Typed{"7.5", true, 75}, Typed{" off", false, 0}, Typed{"of", false, 0}})
        Check(off, c);
}

TEST(AmpAnalyzers, OutputLevelsGiveTheFirstStepNotBelowThem) {
    // "-84.1" lies above step 1 (-84.2), so the first step not below it is step 2 (-72.1). Past
    // either end the result stays in range: "-1e3" gives 0 and "3" gives 127.
    ampsim::ZTextAnalyzerOutput output;
    for (const Typed& c : {Typed{"-inf", true, 0}, Typed{"INF", true, 0}, Typed{"-Inf", true, 0},
                           Typed{"-90", true, 0}, Typed{"-90.1", true, 0}, Typed{"-84.2", true, 1},
                           Typed{"-84.3", true, 1}, Typed{"-84.1", true, 2}, Typed{"-0.05", true, 127},
                           Typed{"0", true, 127}, Typed{"3", true, 127}, Typed{"-6", true, 90},
                           Typed{"-11.9", true, 64}, Typed{"-1e3", true, 0}, Typed{"- inf", false, 0}})
        Check(output, c);
    // 40 log10(i / 127) to one decimal.
    const struct {
        // Step 0 would need the logarithm of zero, so its level is fixed at -90.
        int32_t step;
        double level;
    } levels[] = {{0, -90.0}, {1, -84.2}, {2, -72.1}, {64, -11.9}, {89, -6.2}, {90, -6.0}, {126, -0.1}, {127, 0.0}};
    for (const auto& l : levels) EXPECT_DOUBLE_EQ(ampsim::ZTextAnalyzerOutput::StepLevel(l.step), l.level) << l.step;
}

// The lead panel is 190 high, which puts the overlay's lines at 190 - 34 = 156 and 190 - 22 = 168.
class LeadEditor : public AmpEditorTest {
protected:
    LeadEditor() : AmpEditorTest(ampsim::kAmpLead) {}
};

TEST_F(LeadEditor, TheOverlayWritesTheShortVersionAndTheLegalLine) {
    // The point lies inside the about button's rectangle, x 34 to 146 and y 8 to 38, so the click
    // opens the overlay before the draw is logged.
    Click({40, 20}, 1000);
    Draw(1100);
    std::vector<std::string> texts;
    for (const std::string& line : screen.GetLog())
        if (line.rfind("DrawText ", 0) == 0) texts.push_back(line);
    // An assert rather than an expect, because the checks below index both entries.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].rfind("DrawText Tubeline Ver 1.0.0 ", 0), 0u) << texts[0];
    EXPECT_NE(texts[1].find(ampsim::kAmpLegalText), std::string::npos) << texts[1];
    // Lines at (18, 156) and (18, 168), left and top.
    EXPECT_NE(texts[0].find(" 18 156 "), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find(" 18 168 "), std::string::npos) << texts[1];
    // The test canvas measures 4.5 pixels a character (rounded up) in size 9, 20 high;
    // 3 more on the right: 18 characters 81 wide, the 42 of the legal line 189.
    EXPECT_EQ(texts[0], "DrawText Tubeline Ver 1.0.0 18 156 102 176 9");
    EXPECT_EQ(texts[1], std::string("DrawText ") + ampsim::kAmpLegalText + " 18 168 210 188 9");
}

}  // namespace
