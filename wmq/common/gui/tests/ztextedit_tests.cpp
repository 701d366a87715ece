// Text edits driven through the editor with the scripted edit field: the edit flags,
// dragging, opening, committing and discarding, text limits and a missing field.
#include <charconv>
#include <cstring>
#include <string>

#include "controls/zmatrixmenu.h"
#include "controls/ztextanalyzer.h"
#include "controls/ztextedit.h"
#include "editor_fixture.h"
#include "gui/zheadlesstexteditimp.h"
#include "old/zdisplayfunctions.h"

namespace {

using namespace wmqtest;

// The plain value in hundredths: 0.2 shows as "20".
void Percent(float plain, char* text) {
    const int value = int(plain * 100.0f + 0.5f);
    *std::to_chars(text, text + 16, value).ptr = 0;
}

void Bare(float, char* text) {
    std::strcpy(text, "bare");
}

class TextEdits : public EditorTest {
protected:
    static constexpr ZPoint kInside{20, 20};

    TextEdits() {
        storage.SetToTextFunction(1, Percent);
        editor.build = [this](TestEditor& e) {
            edit = ZDrawTextEdit::Create(&e, {10, 10, 50, 30}, 1, {0, 0, 0}, 0x12, 4, 0, 3);
            e.AddControl(edit);
        };
        Open();
        editor.SetSize(200, 200);
    }
    ZHeadlessTextEditImp* Field() { return static_cast<ZHeadlessTextEditImp*>(edit->GetTextEditImp()); }
    // A double click on the control: two presses at one point within the double-click time.
    bool DoubleClick(uint32_t time = 5000) {
        Down(kInside, kZButtonLeft, time);
        Up(kInside, time + 10);
        return Down(kInside, kZButtonLeft, time + 100);
    }
    float LastEdit() { return wrapper.edits.empty() ? -1.0f : wrapper.edits.back().value; }

    ZDrawTextEdit* edit = nullptr;
};

TEST_F(TextEdits, EditFlagsDecideWhatPressesDo) {
    const struct {
        int32_t flags;
        bool pressDrags;
        bool doubleClickOpens;
        bool doubleClickDrags;
    } cases[] = {
        {3, true, true, false},
        {2, true, false, true},
        {1, false, true, false},
        {0, false, false, false},  // the control refuses the mouse
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        edit->SetEditFlags(c.flags);
        edit->SetValue(0.2f);
        wrapper.edits.clear();

        EXPECT_EQ(Down(kInside, kZButtonLeft, 1000), c.pressDrags);
        Move({20, 10}, 1010);  // 10 px up
        Up({20, 10}, 1020);
        EXPECT_EQ(!wrapper.edits.empty(), c.pressDrags);

        wrapper.edits.clear();
        edit->SetValue(0.2f);
        const bool taken = DoubleClick();
        EXPECT_EQ(Field()->IsOpen(), c.doubleClickOpens);
        EXPECT_EQ(editor.GetModalPane() == edit, c.doubleClickOpens);
        if (c.doubleClickOpens) {
            EXPECT_EQ(Field()->GetFieldText(), "20");  // the value's text, selected
            EXPECT_TRUE(Field()->IsAllSelected());
            Field()->PressKey(kZKeyEscape);
        } else {
            EXPECT_EQ(taken, c.doubleClickDrags);
            Move({20, 10}, 5120);
            EXPECT_EQ(!wrapper.edits.empty(), c.doubleClickDrags);
        }
        Up({20, 10}, 5200);
        EXPECT_FALSE(Field()->IsOpen());
    }
}

TEST_F(TextEdits, DraggingCountsUpwardPixels) {
    edit->SetValue(0.2f);
    ASSERT_TRUE(Down(kInside));
    Move({45, 20});  // sideways: nothing
    EXPECT_TRUE(wrapper.edits.empty());
    Move({20, -30});  // 50 px up: 0.2 + 50 x 0.01 = 0.7
    EXPECT_FLOAT_EQ(LastEdit(), 0.7f);
    Move({20, -130});  // 150 px up: past the top gives 1, and the drag starts over there
    EXPECT_FLOAT_EQ(LastEdit(), 1.0f);
    Move({20, -120});  // 10 px back down from the top: 1 - 0.1
    EXPECT_FLOAT_EQ(LastEdit(), 0.9f);
    Move({20, 0});  // 120 px down: past the bottom gives 0, and the drag starts there
    EXPECT_FLOAT_EQ(LastEdit(), 0.0f);
    Move({20, -10});  // 10 px back up from the bottom: 0.1
    EXPECT_FLOAT_EQ(LastEdit(), 0.1f);
    Up({20, -10});

    // Shift drags a quarter as far: 40 px up from 0.2 gives 0.2 + 40 x 0.25 x 0.01 = 0.3.
    edit->SetValue(0.2f);
    eventImp.SetTime(2000);
    ASSERT_TRUE(editor.OnMouseDown(&event, kInside, kZButtonLeft, kZModifierShift, 2000));
    editor.OnMouseMove(&event, {20, -20}, kZButtonLeft, kZModifierShift, 2010);
    EXPECT_FLOAT_EQ(LastEdit(), 0.3f);
    Up({20, -20}, 2020);

    // Sensitivity 2: 10 px up from 0.2 gives 0.2 + 10 x 2 x 0.01 = 0.4.
    edit->SetSensitivity(2.0f);
    edit->SetValue(0.2f);
    Down(kInside, kZButtonLeft, 3000);
    Move({20, 10}, 3010);
    EXPECT_FLOAT_EQ(LastEdit(), 0.4f);
}

TEST_F(TextEdits, ReturnCommitsEscapeAndFocusLossDiscard) {
    edit->SetValue(0.2f);
    ASSERT_TRUE(DoubleClick());
    // The first typing replaces the selected text.
    Field()->Type("0.5");
    EXPECT_EQ(Field()->GetFieldText(), "0.5");
    editor.OnKeyDown(&event, 0, 0, kZKeyReturn, 6000);
    EXPECT_FALSE(Field()->IsOpen());
    EXPECT_EQ(editor.GetModalPane(), nullptr);
    ASSERT_EQ(wrapper.edits.size(), 1u);
    EXPECT_EQ(wrapper.edits[0].index, 1);
    EXPECT_FLOAT_EQ(wrapper.edits[0].value, 0.5f);
    EXPECT_TRUE(editor.NeedsRedraw());

    // Escape, the field's loss of focus and the editor's all throw the text away.
    for (int way = 0; way < 3; ++way) {
        wrapper.edits.clear();
        ASSERT_TRUE(DoubleClick(10000 + 1000 * way));
        Field()->Type("0.9");
        if (way == 0) editor.OnKeyDown(&event, 0, 0, kZKeyEscape, 0);
        if (way == 1) Field()->LoseFocus();
        if (way == 2) editor.OnFocusOut();
        EXPECT_FALSE(Field()->IsOpen()) << way;
        EXPECT_EQ(editor.GetModalPane(), nullptr) << way;
        EXPECT_TRUE(wrapper.edits.empty()) << way;
    }

    // Typed keys reach the field through the editor; an invalid commit keeps the value.
    ASSERT_TRUE(DoubleClick(20000));
    for (char ch : std::string("12 dB")) editor.OnKeyDown(&event, ch, 0, kZKeyNone, 0);
    EXPECT_EQ(Field()->GetFieldText(), "12 dB");
    Field()->PressKey(kZKeyReturn);
    EXPECT_FALSE(Field()->IsOpen());
    EXPECT_TRUE(wrapper.edits.empty());
    EXPECT_FLOAT_EQ(edit->GetValue(), 0.5f);
}

TEST_F(TextEdits, UnitsAndAnalysersDecideTheCommittedValue) {
    // "500m" is 500 x 0.001 = 0.5 plain, 0.5 normalised on the 0..1 parameter.
    ASSERT_TRUE(DoubleClick());
    Field()->Type("500m");
    Field()->PressKey(kZKeyReturn);
    EXPECT_FLOAT_EQ(LastEdit(), 0.5f);

    // A product analyser takes over validation and conversion.
    struct Words : ZTextAnalyzer {
        bool IsValidText(char* text) override { return std::strcmp(text, "half") == 0; }
        float TextToValue(const char*) override { return 0.25f; }
    };
    edit->SetTextAnalyzer(new Words);
    wrapper.edits.clear();
    ASSERT_TRUE(DoubleClick(9000));
    Field()->Type("0.7");
    Field()->PressKey(kZKeyReturn);
    EXPECT_TRUE(wrapper.edits.empty());
    ASSERT_TRUE(DoubleClick(12000));
    Field()->Type("half");
    Field()->PressKey(kZKeyReturn);
    EXPECT_FLOAT_EQ(LastEdit(), 0.25f);
}

TEST_F(TextEdits, ShiftDuringADragStartsOverFromTheValueReached) {
    edit->SetValue(0.2f);
    ASSERT_TRUE(Down(kInside, kZButtonLeft, 1000));
    Move({20, 0}, 1010);  // 20 px up: 0.2 + 20 x 0.01 = 0.4, handed back by the editor
    ASSERT_FLOAT_EQ(edit->GetValue(), 0.4f);
    // Shift from here: the drag starts over at 0.4; 20 px more up gives 0.4 + 20 x 0.25 x 0.01.
    editor.OnMouseMove(&event, {20, -20}, kZButtonLeft, kZModifierShift, 1020);
    EXPECT_FLOAT_EQ(LastEdit(), 0.45f);
    Up({20, -20}, 1030);
}

// A parameter from -10 to 10 whose text is the plain value as a whole number.
void WholeNumber(float plain, char* text) {
    *std::to_chars(text, text + 16, int(plain < 0 ? plain - 0.5f : plain + 0.5f)).ptr = 0;
}
const ZDisplayFunctions kRangeFunctions = {WholeNumber, ScaleLinearFromNormalized, ScaleLinearToNormalized};
const ZParameterTableEntry kRangeParameters[] = {
    {kZParameterContinuous, -10.0f, 10.0f, 0.0f, "Gain", "dB", &kRangeFunctions, nullptr, 0, 0},
};
const float kRangeProgram[] = {5.0f};  // plain: normalised (5 + 10) / 20 = 0.75
const ZBankTableEntry kRangeBank[] = {{"Init", kRangeProgram}};

class RangedTextEdit : public EditorTest {
protected:
    RangedTextEdit() {
        storage.Initialize(kRangeParameters, kRangeBank, 1, 1);
        editor.build = [this](TestEditor& e) {
            edit = ZTextEdit::Create(&e, {10, 10, 50, 30}, 0, 3);
            e.AddControl(edit);
        };
        Open();
        editor.SetSize(200, 200);
    }
    ZTextEdit* edit = nullptr;
};

TEST_F(RangedTextEdit, FieldShowsAndCommitsPlainValues) {
    // Normalised 0.75 is plain -10 + 0.75 x 20 = 5 in the field; "-5" committed is
    // (-5 + 10) / 20 = 0.25 normalised, "2.5" is 0.625.
    ASSERT_FLOAT_EQ(edit->GetValue(), 0.75f);
    Down({20, 20}, kZButtonLeft, 1000);
    Up({20, 20}, 1010);
    ASSERT_TRUE(Down({20, 20}, kZButtonLeft, 1100));
    auto* field = static_cast<ZHeadlessTextEditImp*>(edit->GetTextEditImp());
    EXPECT_EQ(field->GetFieldText(), "5");
    field->Type("-5");
    field->PressKey(kZKeyReturn);
    ASSERT_FALSE(wrapper.edits.empty());
    EXPECT_FLOAT_EQ(wrapper.edits.back().value, 0.25f);

    char text[256] = {};
    edit->GetEditText(0.625f, text, 255);
    EXPECT_STREQ(text, "3");  // 2.5 rounds to 3
    EXPECT_FLOAT_EQ(edit->ToNormalized(edit->TextToValue("2.5")), 0.625f);
}

TEST_F(TextEdits, TextCallbackFormatsTheFieldOnly) {
    edit->SetTextCallback(Bare);
    edit->SetValue(0.3f);
    Screen screen(200, 200);
    editor.DrawAll(&screen.canvas, 0);
    EXPECT_STREQ(edit->GetDisplayedText(), "30");
    ASSERT_TRUE(DoubleClick());
    EXPECT_EQ(Field()->GetFieldText(), "bare");
}

TEST_F(TextEdits, AValueWithoutATextGivesTheEmptyText) {
    // Tag 3 has no text function and the control none of its own: nothing is written, so
    // the caller's buffer must come back as the empty text, not as what it held before.
    ZTextEdit* plain = ZTextEdit::Create(&editor, {0, 100, 40, 120}, 3, 3);
    editor.AddControl(plain);
    char text[16];
    std::memset(text, 'x', sizeof text);
    text[15] = 0;
    plain->GetEditText(0.5f, text, 4);
    EXPECT_STREQ(text, "");
}

TEST_F(TextEdits, ALabelWithoutAValueTextKeepsItsTextWhenDrawn) {
    ZDrawTextEdit* label = ZDrawTextEdit::Create(&editor, {0, 100, 60, 120}, kZNoTag, {0, 0, 0}, 0x11, 2, 0, 0);
    editor.AddControl(label);
    label->SetText("Gain");
    edit->SetValue(0.3f);
    Screen screen(200, 200);
    editor.DrawAll(&screen.canvas, 0);
    EXPECT_STREQ(label->GetDisplayedText(), "Gain");
    EXPECT_STREQ(edit->GetDisplayedText(), "30");
}

TEST_F(TextEdits, OpenFieldIsAtLeast28By14AroundTheControl) {
    // A control 20 x 10 at {10, 10} in a view at {40, 50}: editor rect {50, 60, 70, 70},
    // centre (60, 65); the field is {46, 58, 74, 72} with a 14 px font.
    ZView* view = new ZView(&editor, {40, 50, 140, 150});
    editor.AddView(view);
    ZTextEdit* small = ZTextEdit::Create(&editor, {10, 10, 30, 20}, 2, 3);
    editor.AddControlToView(view, small);
    eventImp.SetTime(5000);
    editor.OnMouseDown(&event, {55, 65}, kZButtonLeft, 0, 5000);
    editor.OnMouseUp(&event, {55, 65}, 0, 0, 5010);
    editor.OnMouseDown(&event, {55, 65}, kZButtonLeft, 0, 5100);
    auto* field = static_cast<ZHeadlessTextEditImp*>(small->GetTextEditImp());
    ASSERT_TRUE(field->IsOpen());
    ZRect rect;
    field->GetRect(rect);
    EXPECT_EQ(rect, (ZRect{46, 58, 74, 72}));
    EXPECT_EQ(field->GetFontHeight(), 14);
    // The control's draw and hit rects are the field's, in the view's coordinates.
    EXPECT_EQ(small->GetDrawRect(), (ZRect{6, 8, 34, 22}));
    EXPECT_EQ(small->GetHitRect(), (ZRect{6, 8, 34, 22}));
    field->PressKey(kZKeyEscape);
    EXPECT_EQ(small->GetHitRect(), (ZRect{10, 10, 30, 20}));
}

TEST_F(TextEdits, LongTextsStopAtTheLimitsWithoutSplittingCharacters) {
    ASSERT_TRUE(DoubleClick());
    // The field takes 255 characters: 300 typed "é" (2 bytes each) leave 255 = 510 bytes.
    std::string typed;
    for (int i = 0; i < 300; ++i) typed += "\xC3\xA9";
    Field()->Type(typed.c_str());
    EXPECT_EQ(Field()->GetFieldText().size(), 510u);
    Field()->PressKey(kZKeyReturn);
    // The committed text is cut to 255 bytes: 127 whole characters, 254 bytes.
    char stored[300];
    std::memset(stored, 'x', sizeof stored);
    Field()->GetText(stored, 255);
    EXPECT_EQ(std::strlen(stored), 254u);
    EXPECT_EQ(std::string(stored).substr(252), "\xC3\xA9");

    // The control's own text holds 255 bytes at most, cut on a character boundary too.
    std::string text(254, 'a');
    text += "\xE2\x82\xAC";  // 3 bytes from byte 254: does not fit
    edit->SetText(text.c_str());
    char out[300];
    edit->GetText(out, 255);
    EXPECT_EQ(std::string(out), std::string(254, 'a'));
    // GetText writes at most length bytes and a zero at out[length].
    std::memset(out, 'x', sizeof out);
    edit->GetText(out, 10);
    EXPECT_EQ(out[10], 0);
    EXPECT_EQ(out[11], 'x');
}

TEST_F(TextEdits, CreatorsAndTheTextRect) {
    ZBitmap* glyphs = nullptr;  // the settings are what counts here
    ZFontTextEdit* font = ZFontTextEdit::Create(&editor, {0, 0, 30, 10}, 2, glyphs, "0123", 6, 9, 1, {1, 2}, 2);
    EXPECT_EQ(font->GetEditFlags(), 2);
    EXPECT_STREQ(font->GetFontStyle().glyphs, "0123");
    EXPECT_EQ(font->GetFontStyle().glyphHeight, 9);
    EXPECT_EQ(font->GetFontStyle().offset, (ZPoint{1, 2}));
    ZAsciiFontTextEdit* ascii = ZAsciiFontTextEdit::Create(&editor, {0, 0, 30, 10}, 2, glyphs, 7, 8, 0x14, {3, 4}, 1);
    EXPECT_EQ(ascii->GetEditFlags(), 1);
    EXPECT_EQ(ascii->GetAsciiFontInfo().glyphWidth, 7);
    EXPECT_EQ(ascii->GetAsciiFontInfo().flags, 0x14);
    EXPECT_EQ(edit->GetFontInfo().flags, 0x12);
    EXPECT_EQ(edit->GetFontInfo().fontIndex, 4);
    EXPECT_EQ(edit->GetEditFlags(), 3);
    delete font;
    delete ascii;

    // The text goes into the text rect shifted by the control's corner (10, 10), or into
    // the draw rect while the text rect is all zero.
    edit->SetValue(0.2f);
    Screen screen(200, 200);
    auto drawnText = [&] {
        screen.imp.ClearLog();
        edit->SetDirty(true);
        edit->Draw(&screen.canvas, 0);
        for (const std::string& line : screen.imp.GetLog())
            if (line.rfind("DrawText", 0) == 0) return line;
        return std::string();
    };
    EXPECT_EQ(drawnText(), "DrawText 20 10 10 50 30 18");
    edit->SetTextRect({2, 3, 30, 15});
    EXPECT_EQ(drawnText(), "DrawText 20 12 13 40 25 18");
}

TEST_F(TextEdits, WheelIsIgnoredWhileTheFieldIsOpen) {
    ASSERT_TRUE(DoubleClick());
    EXPECT_FALSE(edit->OnMouseWheel(&event, kInside, 1, 0));
    EXPECT_TRUE(wrapper.edits.empty());
    Field()->PressKey(kZKeyEscape);
    editor.OnMouseMove(&event, kInside, 0, 0, 0);  // hover for the wheel
    edit->SetValue(0.2f);
    EXPECT_TRUE(edit->OnMouseWheel(&event, kInside, 1, 0));
    EXPECT_FLOAT_EQ(LastEdit(), 0.21f);
}

TEST_F(TextEdits, WithoutAFieldNothingIsDrawnAndNothingOpens) {
    wrapper.failImps = true;
    ZDrawTextEdit* blank = ZDrawTextEdit::Create(&editor, {100, 100, 140, 120}, 0, {255, 255, 255}, 0x11, 0, 0, 3);
    ASSERT_FALSE(asserts.reports.empty());
    EXPECT_EQ(asserts.reports.back().expression, "mTextEditImp != 0L");
    EXPECT_EQ(asserts.reports.back().file, "wmq/common/controls/ztextedit");
    blank->SetBackColor({255, 0, 0});
    editor.AddControl(blank);
    Screen screen(200, 200);
    blank->Draw(&screen.canvas, 0);
    EXPECT_FALSE(Is(screen.At(102, 102), {255, 0, 0}));

    eventImp.SetTime(5000);
    editor.OnMouseDown(&event, {110, 110}, kZButtonLeft, 0, 5000);
    editor.OnMouseUp(&event, {110, 110}, 0, 0, 5010);
    editor.OnMouseDown(&event, {110, 110}, kZButtonLeft, 0, 5100);
    EXPECT_EQ(editor.GetModalPane(), nullptr);

    // The same control with its field draws its background.
    edit->SetBackColor({255, 0, 0});
    edit->SetDirty(true);
    edit->Draw(&screen.canvas, 0);
    EXPECT_TRUE(Is(screen.At(12, 12), {255, 0, 0}));
}

TEST(ControlImps, AMissingEditorOrWrapperIsReportedByTheControlAndLeavesNoImp) {
    AssertCapture asserts;
    TestEditor orphan(nullptr);  // itself reports the missing wrapper
    // Each control made on inEditor: whether it got its platform part.
    const struct {
        const char* file;
        bool (*makesImp)(ZGuiEditor* inEditor);
    } controls[] = {
        {"wmq/common/controls/ztextedit",
         [](ZGuiEditor* e) { return ZTextEdit(e, {0, 0, 10, 10}, 1).GetTextEditImp() != nullptr; }},
        {"wmq/common/controls/zmatrixmenu",
         [](ZGuiEditor* e) { return ZMatrixMenu(e, {0, 0, 10, 10}, 2).GetMatrixMenuImp() != nullptr; }},
    };
    const struct {
        ZGuiEditor* editor;
        const char* expression;
    } editors[] = {{nullptr, "inGuiEditor != 0L"}, {&orphan, "theEditorWrapper != 0L"}};
    for (const auto& c : controls)
        for (const auto& e : editors) {
            asserts.reports.clear();
            EXPECT_FALSE(c.makesImp(e.editor)) << c.file << " " << e.expression;
            ASSERT_FALSE(asserts.reports.empty()) << c.file << " " << e.expression;
            EXPECT_EQ(asserts.reports.back().expression, e.expression) << c.file;
            EXPECT_EQ(asserts.reports.back().file, c.file) << e.expression;
        }
}

}  // namespace
