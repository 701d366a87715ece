// The value text edit's messages, hidden text and glyph columns in a headless editor, the
// value analysers over the core's step conversion, and texts cut to their buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "chstrip_tables.h"
#include "gui/zheadlesstexteditimp.h"
#include "quiet_wrapper.h"
#include "strip_gui_fixture.h"
#include "zchannel_stripeffect.h"
#include "zdgm_fonttextedit.h"
#include "zdgm_messages.h"
#include "zferv_textanalyzer.h"

namespace chguitest {
namespace {

// 298 ASCII bytes and a 2-byte character ending at byte 300, crossing the 255-byte limit at
// its 254th byte when shifted: 254 ASCII bytes, then "é" (bytes 255-256), then more.
std::string LongName() {
    std::string name(254, 'a');
    name += "\xC3\xA9";
    name += std::string(42, 'b');
    name += "\xE2\x82\xAC";  // ends in a 3-byte character: 301 bytes
    return name;
}

// Tag 7 lies outside the test storage: the text edit converts with its own range.
class ValueTextTest : public StripGuiTest {
protected:
    static constexpr int32_t kTag = 7;
    void SetUp() override {
        editor.build = [this](wmqtest::TestEditor& e) {
            text = Add(ZDGM_FontTextEdit::Create(&e, {300, 20, 340, 31}, kTag, e.GetBitmap(kGlyphs), kGlyphChars, 5, 11,
                                                 2, {0, 0}, kZTextEditOpens | kZTextEditDrags, 0, 1, 2));
        };
        Open();
        recorder.Clear();
    }
    ZDGM_FontTextEdit* text = nullptr;
};

TEST_F(ValueTextTest, ReportsPressOnceThenEveryActivityAndRelease) {
    EXPECT_TRUE(Press({310, 25}, 1000));
    EXPECT_TRUE(text->IsPressed());
    Drag({310, 20}, 1010);
    Drag({310, 15}, 1020);
    Release({310, 15}, 1030);
    EXPECT_EQ(recorder.Codes(), (std::vector<int32_t>{2, 3, 3, 4}));
    EXPECT_EQ(recorder.notes[0].from, text);
    EXPECT_EQ(text->GetLastTime(), 1030u);
    EXPECT_FALSE(text->IsPressed());

    // Wheel and step keys press, further steps drag, the key's release releases.
    recorder.Clear();
    IdleAt(1100, {310, 25});
    EXPECT_TRUE(Wheel({310, 25}, 1, 1110));
    EXPECT_TRUE(Key(kZKeyUp, 1120));
    editor.OnKeyCommand(&event, 0, 0, kZKeyUp, 1130);
    EXPECT_EQ(recorder.Codes(), (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(text->GetLastTime(), 1130u);

    // ClearPressed ends it without a message; a right click does not press.
    recorder.Clear();
    Wheel({310, 25}, 1, 1200);
    text->ClearPressed();
    Press({310, 25}, 1300, kZButtonRight);
    EXPECT_EQ(recorder.Codes(), (std::vector<int32_t>{2}));
    EXPECT_FALSE(text->IsPressed());
}

TEST_F(ValueTextTest, LeavingTheControlWhilePressedReleases) {
    Press({310, 25}, 1000);
    text->OnMouseExit(&event, {320, 25}, kZButtonLeft, 0, 1010);  // still inside
    EXPECT_TRUE(text->IsPressed());
    text->OnMouseExit(&event, {350, 25}, kZButtonLeft, 0, 1020);
    EXPECT_FALSE(text->IsPressed());
    EXPECT_EQ(recorder.Codes(), (std::vector<int32_t>{2, 4}));
    EXPECT_EQ(text->GetLastTime(), 1020u);
}

TEST_F(ValueTextTest, DoubleClickOpensTheFieldWithPressAndTheEndReleases) {
    EXPECT_FALSE(text->OnModalMouseDown(&event, {310, 25}, kZButtonLeft, 0, 1000));
    EXPECT_TRUE(text->OnModalMouseDown(&event, {310, 25}, kZButtonLeft | kZButtonDoubleClick, 0, 1000));
    EXPECT_TRUE(text->IsNativeEditOpen());
    // The wheel is the field's while it is open.
    EXPECT_FALSE(text->OnMouseWheel(&event, {310, 25}, 1, 1010));
    text->OnModalEnd(false);
    EXPECT_FALSE(text->IsNativeEditOpen());
    EXPECT_EQ(recorder.Codes(), (std::vector<int32_t>{2, 4}));
}

TEST_F(ValueTextTest, HiddenTextDrawsNoGlyphsUntilShown) {
    text->SetToTextFunction([](float, char* out) { std::strcpy(out, "12"); });
    wmqtest::Screen screen(400, 300);
    const auto glyphDraws = [&] {
        screen.imp.ClearLog();
        editor.DrawAll(&screen.canvas, 1000);
        const auto& log = screen.imp.GetLog();
        return std::count_if(log.begin(), log.end(),
                             [](const std::string& l) { return l.rfind("DrawBitmap ", 0) == 0; });
    };
    EXPECT_EQ(glyphDraws(), 2);
    text->HideText();
    EXPECT_EQ(glyphDraws(), 0);
    text->ShowText();
    EXPECT_TRUE(text->IsDirty());
    EXPECT_EQ(glyphDraws(), 2);
    // Glyph '1' (index 1) of the normal column; centred "12" is 10 pixels wide in 300..340.
    EXPECT_EQ(FrameAt(screen, 317, 25), 1);
    EXPECT_EQ(FrameAt(screen, 322, 25), 2);
}

TEST_F(ValueTextTest, OnlyAPlainLeftPressPressesAndTheRightEdgeIsOutside) {
    // A double click's press leaves the report to the opening of the field.
    text->OnMouseDown(&event, {310, 25}, kZButtonLeft | kZButtonDoubleClick, 0, 1000);
    EXPECT_FALSE(text->IsPressed());
    EXPECT_TRUE(recorder.Codes().empty());
    Press({310, 25}, 1100);
    text->OnMouseExit(&event, {339, 30}, kZButtonLeft, 0, 1110);  // the last pixel inside
    EXPECT_TRUE(text->IsPressed());
    text->OnMouseExit(&event, {340, 25}, kZButtonLeft, 0, 1120);  // right is exclusive
    EXPECT_FALSE(text->IsPressed());
    EXPECT_EQ(recorder.Codes(), (std::vector<int32_t>{2, 4}));
}

TEST_F(ValueTextTest, AHiddenTypableTextStillDrawsItsBackground) {
    text->SetToTextFunction([](float, char* out) { std::strcpy(out, "12"); });
    text->SetBackBitmap(editor.GetBitmap(kBack), {300, 20});
    text->HideText();
    wmqtest::Screen screen(400, 300);
    screen.imp.ClearLog();
    editor.DrawAll(&screen.canvas, 1000);
    const auto& log = screen.imp.GetLog();
    // The background from the control's place; no glyphs.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("DrawBitmap ", 0) == 0; }),
              1);
    EXPECT_NE(std::find(log.begin(), log.end(), "DrawBitmap 300 20 340 31 300 20"), log.end());
}

TEST_F(ValueTextTest, HighlightPicksTheGlyphColumn) {
    EXPECT_EQ(text->GetDisabledFontStyle().offset, (ZPoint{10, 0}));
    text->ShowHighlight(true, false);
    EXPECT_EQ(text->GetFontStyle().offset, (ZPoint{5, 0}));
    text->ShowHighlight(false, true);
    EXPECT_EQ(text->GetFontStyle().offset, (ZPoint{0, 0}));
    EXPECT_TRUE(text->IsDirty());
}

TEST_F(ValueTextTest, TextsAreCutToWholeUtf8Characters) {
    // The displayed text holds at most 255 bytes.
    text->SetText(LongName().c_str());
    const std::string shown = text->GetDisplayedText();
    EXPECT_EQ(shown.size(), 254u);  // the 2-byte character at 255..256 does not fit
    EXPECT_TRUE(IsWholeUtf8(shown));

    // The morph-data name the editor draws.
    chstrip::QuietWrapper effectWrapper;
    ZChannel_StripEffect effect(&effectWrapper);
    effect.SetMorphDataName(LongName().c_str());
    const std::string name = effect.GetMorphDataName();
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name, std::string(254, 'a'));
    EXPECT_TRUE(IsWholeUtf8(name));
}

// Analysers over the mono and the stereo core: the same conversion.
template <class Core>
struct AnalyserRig {
    chstrip::QuietWrapper wrapper;
    ZOldEffect effect{&wrapper};
    Core core{&effect};
};

TEST(ValueAnalyserTest, NumbersWithAKiloSuffixAndBlanks) {
    AnalyserRig<chstrip::Channel_StripT<false>> mono;
    struct Case {
        const char* text;
        bool valid;
        const char* cleaned;
    };
    const Case cases[] = {
        {"12.5k", true, "12.5k"}, {"12.5K", true, "12.5K"}, {"k12", false, "k12"}, {"1k2", false, "1k2"},
        {"3 0", true, "30"},      {" -1.5 ", true, "-1.5"}, {"k", false, "k"},     {"", false, ""},
        {"   ", false, ""},       {"1e3", false, "1e3"},    {"12kk", false, "12kk"}, {"inf", false, "inf"},
    };
    ZFervTextAnalyzer analyser(chstrip::kHighF, &mono.core);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char buffer[32];
        std::strcpy(buffer, c.text);
        EXPECT_EQ(analyser.IsValidText(buffer), c.valid);
        EXPECT_STREQ(buffer, c.cleaned);
    }
    // 12500 Hz is entry 116 of the frequency table (112 + the R40 index of 125); 12.5 Hz would
    // clamp to the High F minimum, 60.
    EXPECT_EQ(analyser.TextToValue("12.5k"), 116.0f);
    EXPECT_EQ(analyser.TextToValue("12.5"), 60.0f);
    // 30 Hz is entry 11 (R40 index 19, 300, over 10).
    ZFervTextAnalyzer sideChain(chstrip::kSideChainF, &mono.core);
    char thirty[] = "3 0";
    ASSERT_TRUE(sideChain.IsValidText(thirty));
    EXPECT_EQ(sideChain.TextToValue(thirty), 11.0f);
    // Drive: 20 steps per dB; the leading number ends at the first other character.
    ZFervTextAnalyzer driveText(chstrip::kDrive, &mono.core);
    EXPECT_EQ(driveText.TextToValue("5.5"), 110.0f);
    EXPECT_EQ(driveText.TextToValue("0.005k"), 100.0f);
}

TEST(ValueAnalyserTest, RatioTakesInfInAnyCase) {
    AnalyserRig<chstrip::Channel_StripT<true>> stereo;
    ZRatioTextAnalyzer ratio(chstrip::kRatio, &stereo.core);
    char text[] = "in f";
    ASSERT_TRUE(ratio.IsValidText(text));
    EXPECT_STREQ(text, "INF");
    EXPECT_EQ(ratio.TextToValue(text), float(chstrip::kRatioCount - 1));  // 3000, the last entry
    char two[] = "2";
    ASSERT_TRUE(ratio.IsValidText(two));
    EXPECT_EQ(ratio.TextToValue(two), 20.0f);  // 1.0 + 20 x 0.05
    char other[] = "info";
    EXPECT_FALSE(ratio.IsValidText(other));
    EXPECT_STREQ(other, "INFO");
    EXPECT_EQ(ratio.TextToValue("inf"), 0.0f);  // only the exact upper-case text is infinite
}

TEST(ValueAnalyserTest, AMissingCoreIsReported) {
    wmqtest::AssertCapture capture;
    ZFervTextAnalyzer analyser(chstrip::kDrive, static_cast<chstrip::Channel_StripT<false>*>(nullptr));
    ASSERT_EQ(wmqtest::AssertCapture::reports.size(), 1u);
    EXPECT_EQ(wmqtest::AssertCapture::reports[0].expression, "0 != inPluginCore");
    EXPECT_EQ(analyser.TextToValue("1"), 20.0f);  // the conversion needs no core state
}

TEST_F(ValueTextTest, TypedTextReachesTheHostThroughTheAnalyser) {
    AnalyserRig<chstrip::Channel_StripT<false>> mono;
    text->SetTextAnalyzer(new ZFervTextAnalyzer(chstrip::kDrive, &mono.core));
    ASSERT_TRUE(text->OnModalMouseDown(&event, {310, 25}, kZButtonLeft | kZButtonDoubleClick, 0, 1000));
    auto* field = static_cast<ZHeadlessTextEditImp*>(text->GetTextEditImp());
    field->Type("0 5");
    text->OnModalEnd(true);
    ASSERT_FALSE(recorder.values.empty());
    EXPECT_EQ(recorder.values.back(), 100.0f);  // 5 dB is step 100; unbound, the step passes as it is
}

}  // namespace
}  // namespace chguitest
