// The default list editor over test effects of 12, 31 and 40 parameters: its size, the rows
// of each page, the page buttons and the rows' panes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../misc/tests/assert_capture.h"
#include "controls/zbutton.h"
#include "controls/zmatrixmenu.h"
#include "controls/zslider.h"
#include "controls/ztextedit.h"
#include "gui/zevent.h"
#include "gui/zheadlesseditorwrapper.h"
#include "gui/zheadlesseventimp.h"
#include "gui/zview.h"
#include "old/zdefaulteditor.h"
#include "old/zparameterstoragebase.h"
#include "film_strip.h"

namespace {

const ZDisplayFunctions kNoFunctions = {nullptr, nullptr, nullptr};
// The null ends the list. The three items match the list parameters' range of 0 to 2.
const char* const kItems[] = {"Low", "Mid", "High", nullptr};

// Parameter i: "P<i>" in unit "u<i>"; continuous, list and switch in turn.
class TestEffect {
public:
    explicit TestEffect(int32_t count) : program(size_t(count), 0.0f) {
        // All texts are stored before the table takes their c_str() pointers. Filling both in one
        // loop would leave dangling pointers, because a growing vector moves its strings, and
        // short strings keep their characters inside the object.
        for (int32_t i = 0; i < count; ++i) {
            names.push_back("P" + std::to_string(i));
            units.push_back("u" + std::to_string(i));
        }
        for (int32_t i = 0; i < count; ++i) {
            const int32_t type = i % 3;
            // Continuous parameters run from 0 to 1, lists and switches from 0 to 2. The name and
            // unit pointers stay valid only while names and units are left unchanged.
            table.push_back({type, 0.0f, type == kZParameterContinuous ? 1.0f : 2.0f, 0.0f, names[size_t(i)].c_str(),
                             units[size_t(i)].c_str(), &kNoFunctions, type == kZParameterList ? kItems : nullptr, 0,
                             0});
        }
        const ZBankTableEntry bank[] = {{"Init", program.data()}};
        storage.Initialize(table.data(), bank, 1, count);
        // The wrapper points into this same object, as the table does into names and units, so a
        // TestEffect must stay where it was built; the fixture holds it by unique_ptr.
        wrapper.storage = &storage;
        // The "def_" pictures at their art sizes, so every build has them.
        wmqtest::RegisterBackground(wrapper, "def_bak.png", 386, 640);
        wmqtest::RegisterFilmStrip(wrapper, "def_btn_chk.png", 16, 16, 2);
        wmqtest::RegisterBackground(wrapper, "def_sld_bak.png", 160, 16);
        wmqtest::RegisterBackground(wrapper, "def_sld_knb.png", 8, 16);
        wmqtest::RegisterBackground(wrapper, "def_btn_pup.png", 16, 16);
        wmqtest::RegisterBackground(wrapper, "def_btn_pdn.png", 16, 16);
    }

    std::vector<std::string> names;
    std::vector<std::string> units;
    std::vector<ZParameterTableEntry> table;
    std::vector<float> program;
    ZParameterStorageBase storage;
    ZHeadlessEditorWrapper wrapper;
};

class DefaultEditor : public ::testing::Test {
protected:
    // The editor is built but not opened, so a test can ask for its size first. GetRows() has
    // entries only between Open and Close.
    void Make(int32_t count) {
        effect = std::make_unique<TestEffect>(count);
        editor = std::make_unique<ZDefaultEditor>(&effect->wrapper);
    }
    // Every pane of row j shown (true) or hidden (false).
    bool RowShown(int32_t j) {
        // The name decides the answer and the other three panes are checked against it, so a row
        // that is only half hidden fails here.
        const ZDefaultEditor::Row& row = editor->GetRows()[size_t(j)];
        const bool shown = row.name->IsVisible();
        EXPECT_EQ(row.value->IsVisible(), shown) << j;
        EXPECT_EQ(row.valueText->IsVisible(), shown) << j;
        EXPECT_EQ(row.unit->IsVisible(), shown) << j;
        return shown;
    }
    void ExpectPage(int32_t page, int32_t count) {
        SCOPED_TRACE("page " + std::to_string(page));
        EXPECT_EQ(editor->GetCurrentPage(), page);
        // A page holds 31 rows: row 30 gives 30 / 31 = 0 and is the last of page 0, row 31 opens
        // page 1.
        for (int32_t j = 0; j < count; ++j) EXPECT_EQ(RowShown(j), j / 31 == page) << j;
    }
    void Click(const ZPoint& p, uint32_t time) {
        editor->OnMouseDown(&event, p, kZButtonLeft, 0, time);
        editor->OnMouseUp(&event, p, 0, 0, time + 10);
    }

    // Turns each assertion captured during the test into a failure of its own. ADD_FAILURE does
    // not stop the loop, so all of them are listed.
    void TearDown() override {
        for (const auto& r : wmqtest::AssertCapture::reports)
            ADD_FAILURE() << r.expression << " " << r.file << ":" << r.line;
    }

    wmqtest::AssertCapture asserts;
    std::unique_ptr<TestEffect> effect;
    // Declared after effect and so destroyed before it at the end of a test, because the editor
    // was given a pointer to the effect's wrapper.
    std::unique_ptr<ZDefaultEditor> editor;
    ZHeadlessEventImp eventImp;
    ZEvent event{&eventImp};
};

// A row takes 20 pixels, with 10 above the first and 10 below the last: 12 x 20 + 20 = 260 and 31
// x 20 + 20 = 640. Forty parameters keep the height of a full page and spill onto a second one.
TEST_F(DefaultEditor, SizePagesAndButtonsFollowTheParameterCount) {
    const struct {
        int32_t count;
        int32_t height;
        int32_t lastPage;
    } cases[] = {
        {12, 260, 0},
        {31, 640, 0},
        {40, 640, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        Make(c.count);
        int32_t w = 0, h = 0;
        editor->GetSize(w, h);  // known before it opens
        EXPECT_EQ(w, 386);
        EXPECT_EQ(h, c.height);
        editor->Open({0, 0});
        editor->GetSize(w, h);
        EXPECT_EQ(w, 386);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(editor->GetMainView()->GetRect(), (ZRect{0, 0, 386, c.height}));
        EXPECT_EQ(editor->GetLastPage(), c.lastPage);
        ASSERT_EQ(int32_t(editor->GetRows().size()), c.count);
        ExpectPage(0, c.count);
        EXPECT_FALSE(editor->GetPageUpButton()->IsVisible());
        EXPECT_EQ(editor->GetPageDownButton()->IsVisible(), c.lastPage > 0);
        // The 16 x 16 button keeps 10 pixels from the right and bottom edges: 386 - 10 = 376
        // across, and for a height of 260 it spans 234 to 250.
        EXPECT_EQ(editor->GetPageDownButton()->GetRect(), (ZRect{360, c.height - 26, 376, c.height - 10}));
        editor->Close();
        // Closing empties the row list and resets the button pointer, so panes fetched from the
        // editor earlier must not be used after this.
        EXPECT_TRUE(editor->GetRows().empty());
        EXPECT_EQ(editor->GetPageUpButton(), nullptr);
    }
}

TEST_F(DefaultEditor, PageButtonsTurnBetweenTheTwoPagesOfFortyParameters) {
    Make(40);
    editor->Open({0, 0});
    // At a height of 640 the page-down button covers 360 to 376 by 614 to 630, so this point is
    // inside it.
    Click({368, 620}, 1000);  // page down
    ExpectPage(1, 40);
    EXPECT_TRUE(editor->GetPageUpButton()->IsVisible());
    EXPECT_FALSE(editor->GetPageDownButton()->IsVisible());
    Click({368, 620}, 2000);  // the hidden page-down button is not there any more
    ExpectPage(1, 40);
    Click({368, 20}, 3000);  // page up
    ExpectPage(0, 40);
    EXPECT_FALSE(editor->GetPageUpButton()->IsVisible());
    EXPECT_TRUE(editor->GetPageDownButton()->IsVisible());
    // The pages here are 0 and 1, so both numbers lie outside; page 0 is still shown after the two
    // calls.
    editor->ShowPage(2);
    editor->ShowPage(-1);
    ExpectPage(0, 40);
    // Calls the listener directly to find the switching point: a button value turns the page from
    // 0.5 upwards, and 0.49 does nothing.
    editor->ValueChanged(ZDefaultEditor::kPageDownTag, 0.49f);
    ExpectPage(0, 40);
    editor->ValueChanged(ZDefaultEditor::kPageDownTag, 0.5f);
    ExpectPage(1, 40);
    editor->ValueChanged(ZDefaultEditor::kPageUpTag, 0.49f);
    ExpectPage(1, 40);
    editor->ValueChanged(ZDefaultEditor::kPageUpTag, 0.5f);
    ExpectPage(0, 40);
    EXPECT_TRUE(effect->wrapper.edits.empty());  // the buttons are no parameters
}

TEST_F(DefaultEditor, RowsHoldNameControlValueAndUnitByTheParameterType) {
    Make(40);
    editor->Open({0, 0});
    // Rows 34, 35 and 36 (a list, a switch and a continuous parameter) are the fourth,
    // fifth and sixth rows of page 1 (y = 70, 90, 110).
    const auto& rows = editor->GetRows();
    // Rows are indexed by parameter number, not by place on the page. Row 34 is at place 34 - 31 =
    // 3, so it starts at y = 10 + 3 x 20 = 70, and its panes sit 2 pixels lower with a height of
    // 16.
    const ZDefaultEditor::Row& list = rows[34];
    EXPECT_EQ(list.name->GetRect(), (ZRect{10, 72, 70, 88}));
    // Name and unit carry no tag, so they are not tied to a parameter's value; the value text and
    // the control both carry the parameter number.
    EXPECT_EQ(list.name->GetTag(), kZNoTag);
    EXPECT_FALSE(list.name->IsMouseEnabled());
    EXPECT_EQ(list.valueText->GetRect(), (ZRect{250, 72, 305, 88}));
    EXPECT_EQ(list.valueText->GetTag(), 34);
    EXPECT_EQ(list.unit->GetRect(), (ZRect{315, 72, 350, 88}));
    EXPECT_EQ(list.unit->GetTag(), kZNoTag);
    ASSERT_NE(dynamic_cast<ZDrawMatrixMenu*>(list.value), nullptr);
    EXPECT_EQ(list.value->GetRect(), (ZRect{80, 72, 240, 88}));
    EXPECT_EQ(list.value->GetTag(), 34);

    // White text in font 2: name and unit left (17) over their slice of the background,
    // the value right (20) and the menu centred (18) on black.
    const struct {
        const char* what;
        ZPane* pane;
        int32_t flags;
        int32_t backKind;
        ZPoint backOffset;
    } looks[] = {
        {"name", list.name, 17, 1, {10, 72}},
        {"value", list.valueText, 20, 2, {}},
        {"unit", list.unit, 17, 1, {315, 72}},
        {"menu", list.value, 18, 2, {}},
    };
    for (const auto& l : looks) {
        SCOPED_TRACE(l.what);
        auto* text = dynamic_cast<ZDrawText*>(l.pane);
        auto* back = dynamic_cast<ZDrawBack*>(l.pane);
        // A dynamic_cast gives null when the pane lacks that base, so the test has to stop here
        // before either pointer is used.
        ASSERT_TRUE(text && back);
        EXPECT_EQ(text->GetFontInfo().flags, l.flags);
        EXPECT_EQ(text->GetFontInfo().fontIndex, 2);
        EXPECT_EQ(text->GetFontInfo().color, (ZColor{255, 255, 255}));
        EXPECT_EQ(back->GetBackInfo().kind, l.backKind);
        if (l.backKind == 1) {
            EXPECT_EQ(back->GetBackInfo().offset, l.backOffset);
        }
        if (l.backKind == 2) {
            EXPECT_EQ(back->GetBackInfo().color, (ZColor{0, 0, 0}));
        }
    }

    // def_btn_chk.png is 16 x 32: two frames of 16; on and off while held (mode 3).
    auto* onOff = dynamic_cast<ZAnimOnOffButton*>(rows[35].value);
    ASSERT_NE(onOff, nullptr);
    // The pane takes its 16 x 16 size from a single frame, not from the whole 16 x 32 strip. Its
    // top is 10 + 4 x 20 + 2 = 92.
    EXPECT_EQ(onOff->GetRect(), (ZRect{80, 92, 96, 108}));
    EXPECT_EQ(onOff->GetTag(), 35);
    EXPECT_EQ(onOff->GetMode(), 3);

    // def_sld_bak.png is 160 x 16.
    auto* slider = dynamic_cast<ZKnobSlider*>(rows[36].value);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetRect(), (ZRect{80, 112, 240, 128}));

    // No page is turned in this test, so row 33 belongs to the hidden page 1. Its texts are filled
    // in all the same.
    EXPECT_STREQ(rows[33].name->GetDisplayedText(), "P33");
    EXPECT_STREQ(rows[33].unit->GetDisplayedText(), "u33");
    effect->storage.SetParameterName(33, "Drive");
    effect->storage.SetParameterLabel(33, "dB");
    // New texts in the storage are shown once the editor is told which parameter changed. This
    // also works for a hidden row and marks the name for redrawing.
    editor->UpdateParameter(33);
    EXPECT_STREQ(rows[33].name->GetDisplayedText(), "Drive");
    EXPECT_STREQ(rows[33].unit->GetDisplayedText(), "dB");
    EXPECT_TRUE(rows[33].name->IsDirty());
}

}  // namespace
