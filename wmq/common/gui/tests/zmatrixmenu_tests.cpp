// Matrix menus with the scripted pop-up: the value-to-item mapping, choosing and
// dismissing, placement, stepping, the item list and the drawn variants.
#include <cstring>
#include <memory>
#include <string>

#include "controls/zmatrixmenu.h"
#include "editor_fixture.h"
#include "film_strip.h"
#include "gui/zheadlessmatrixmenuimp.h"

namespace {

using namespace wmqtest;

const char* const kNames[] = {"Low", "Mid", "High", "Max", nullptr};
const ZParameterTableEntry kMenuParameters[] = {
    {kZParameterContinuous, 0.0f, 1.0f, 0.0f, "Level", "", &kNoFunctions, nullptr, 0, 0},
    {kZParameterList, 0.0f, 3.0f, 0.0f, "Range", "", &kNoFunctions, kNames, 0, 0},
};
const float kMenuProgram[] = {0.0f, 1.0f};  // plain: Range at item 1, normalised 1 / 3
const ZBankTableEntry kMenuBank[] = {{"Init", kMenuProgram}};

class MatrixMenus : public EditorTest {
protected:
    MatrixMenus() {
        storage.Initialize(kMenuParameters, kMenuBank, 1, 2);
        editor.build = [this](TestEditor& e) {
            menu = ZMatrixMenu::Create(&e, {10, 10, 50, 30}, 1, 0, 4);
            e.AddControl(menu);
        };
        Open();
        editor.SetSize(200, 200);
    }
    ZHeadlessMatrixMenuImp* Popups(ZMatrixMenu* m) { return static_cast<ZHeadlessMatrixMenuImp*>(m->GetMatrixMenuImp()); }
    // An unbound menu (tag 9) with count items "0", "1", ...
    ZMatrixMenu* Unbound(float step, int32_t count) {
        ZMatrixMenu* m = ZMatrixMenu::Create(&editor, {100, 100, 140, 120}, 9, 0, 4);
        editor.AddControl(m);
        m->SetStep(step);
        for (int32_t i = 0; i < count; ++i) m->AddItem(std::to_string(i).c_str());
        return m;
    }

    ZMatrixMenu* menu = nullptr;
};

TEST_F(MatrixMenus, ValuesMapOntoItems) {
    ZMatrixMenu* m = Unbound(0.25f, 4);  // N = int(1 / 0.25 + 0.5) = 4
    const struct {
        float value;
        int32_t index;
    } cases[] = {{0.0f, 0}, {0.3f, 1}, {0.6f, 2}, {1.0f, 3}, {0.2499f, 0}, {0.25f, 1}, {1.5f, 3}, {-0.5f, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(m->ValueToIndex(c.value), c.index) << c.value;
        m->SetValue(c.value);
        EXPECT_EQ(m->GetSelectedIndex(), c.index) << c.value;
        for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(m->IsItemChecked(i), i == c.index) << c.value;
    }
    EXPECT_FLOAT_EQ(m->IndexToValue(2), 2.0f / 3.0f);  // 0.6667
    EXPECT_FLOAT_EQ(m->IndexToValue(3), 1.0f);
    EXPECT_FLOAT_EQ(m->IndexToValue(7), 1.0f);

    // No mapping below two items (step 0.75: int(1.33 + 0.5) = 1) or for a negative step.
    for (float step : {0.75f, -0.25f}) {
        m->SetStep(step);
        EXPECT_EQ(m->ValueToIndex(0.9f), 0) << step;
        EXPECT_EQ(m->IndexToValue(1), 0.0f) << step;
    }
}

TEST_F(MatrixMenus, ItemsAndSelectionComeFromTheParameter) {
    ASSERT_EQ(menu->GetItemCount(), 4);
    char text[256];
    ASSERT_TRUE(menu->GetItemText(2, text, 255));
    EXPECT_STREQ(text, "High");
    EXPECT_EQ(menu->GetSelectedIndex(), 1);
    EXPECT_TRUE(menu->IsItemChecked(1));
    // Refilled, not appended, on a second update.
    menu->UpdateFromStorage(1);
    EXPECT_EQ(menu->GetItemCount(), 4);
}

TEST_F(MatrixMenus, ChoosingNotifiesDismissingDoesNot) {
    auto* popups = Popups(menu);
    popups->answers = {2, -1, 2, 2, 7};
    popups->SetItemEnabled(3, false);

    // Item 2: the value 2 / 3, sent to the host; the editor hands it back.
    EXPECT_FALSE(Down({20, 20}, kZButtonLeft, 1000));
    EXPECT_EQ(editor.GetModalPane(), nullptr);
    ASSERT_EQ(wrapper.edits.size(), 1u);
    EXPECT_EQ(wrapper.edits[0].index, 1);
    EXPECT_FLOAT_EQ(wrapper.edits[0].value, 2.0f / 3.0f);
    EXPECT_EQ(menu->GetSelectedIndex(), 2);
    EXPECT_TRUE(menu->IsItemChecked(2));
    EXPECT_FALSE(menu->IsItemChecked(1));

    // Dismissed: nothing sent, the selection stays.
    Down({20, 20}, kZButtonLeft, 3000);
    EXPECT_EQ(wrapper.edits.size(), 1u);
    EXPECT_EQ(menu->GetSelectedIndex(), 2);

    // The same item again notifies again.
    Down({20, 20}, kZButtonLeft, 5000);
    ASSERT_EQ(wrapper.edits.size(), 2u);
    EXPECT_FLOAT_EQ(wrapper.edits[1].value, 2.0f / 3.0f);
    EXPECT_EQ(popups->closes, (std::vector<bool>{true, false, true}));

    // A greyed item or an index past the list cannot be chosen.
    popups->answers = {3, 7};
    Down({20, 20}, kZButtonLeft, 7000);
    Down({20, 20}, kZButtonLeft, 9000);
    EXPECT_EQ(wrapper.edits.size(), 2u);

    // A menu without items shows an empty pop-up that sends nothing.
    ZMatrixMenu* empty = Unbound(0.25f, 0);
    Popups(empty)->answers = {0};
    Down({110, 110}, kZButtonLeft, 11000);
    EXPECT_TRUE(Popups(empty)->shown.back().texts.empty());
    EXPECT_EQ(wrapper.edits.size(), 2u);
    EXPECT_EQ(empty->GetSelectedIndex(), -1);
}

TEST_F(MatrixMenus, PlacementCodesPickThePopupPoint) {
    // Hit rect {11, 10, 50, 30} in a view at {40, 50}; the click at editor (60, 65) is the
    // local point (20, 15). Middle: (11 + 50) / 2 = 30.
    ZView* view = new ZView(&editor, {40, 50, 140, 150});
    editor.AddView(view);
    ZMatrixMenu* m = ZMatrixMenu::Create(&editor, {11, 10, 50, 30}, 9, 0, 4);
    editor.AddControlToView(view, m);
    const struct {
        int32_t code;
        ZPoint at;
        bool centred;
    } cases[] = {
        {1, {51, 60}, false}, {2, {51, 80}, false}, {3, {90, 60}, false}, {4, {90, 80}, false},
        {5, {70, 60}, true},  {6, {70, 80}, true},  {0, {60, 65}, false}, {7, {60, 65}, false},
    };
    uint32_t time = 1000;
    for (const auto& c : cases) {
        m->SetPlacement(c.code);
        Down({60, 65}, kZButtonLeft, time += 1000);
        ASSERT_FALSE(Popups(m)->shown.empty());
        EXPECT_EQ(Popups(m)->shown.back().position, c.at) << c.code;
        EXPECT_EQ(Popups(m)->shown.back().centred, c.centred) << c.code;
    }
}

TEST_F(MatrixMenus, SteppingWithAndWithoutASelection) {
    // Step 0.2: N = 5; the value 0.5 is index int(2.5) = 2; the result is index / 4.
    ZMatrixMenu* none = Unbound(0.2f, 0);  // no items: nothing can be selected
    none->SetValue(0.5f);
    ASSERT_EQ(none->GetSelectedIndex(), -1);
    EXPECT_FLOAT_EQ(none->OffsetValue(0.5f, 1, 1.0f), 0.5f);    // index 2 again
    EXPECT_FLOAT_EQ(none->OffsetValue(0.5f, 2, 1.0f), 0.75f);   // index 3
    EXPECT_FLOAT_EQ(none->OffsetValue(0.5f, -2, 1.0f), 0.25f);  // index 1
    EXPECT_FLOAT_EQ(none->OffsetValue(0.5f, 0, 1.0f), 0.5f);
    // The wheel: +1 changes nothing, so nothing is sent.
    EXPECT_FALSE(none->OnMouseWheel(&event, {110, 110}, 1, 0));

    editor.RemoveControl(none, true);
    ZMatrixMenu* some = Unbound(0.2f, 5);
    some->SetValue(0.5f);
    ASSERT_EQ(some->GetSelectedIndex(), 2);
    EXPECT_FLOAT_EQ(some->OffsetValue(0.5f, 1, 1.0f), 0.75f);  // index 3
    EXPECT_FLOAT_EQ(some->OffsetValue(0.5f, 2, 1.0f), 1.0f);   // index 4
    EXPECT_FLOAT_EQ(some->OffsetValue(0.5f, 9, 1.0f), 1.0f);   // past the end
    EXPECT_FLOAT_EQ(some->OffsetValue(0.5f, 3, 0.5f), 0.75f);  // int(3 x 0.5) = 1 step
    EXPECT_TRUE(some->OnMouseWheel(&event, {110, 110}, 1, 0));

    // Bound: the parameter's own stepping; item 1 + 1 = item 2 = 2 / 3.
    wrapper.edits.clear();
    EXPECT_TRUE(menu->OnMouseWheel(&event, {20, 20}, 1, 0));
    ASSERT_EQ(wrapper.edits.size(), 1u);
    EXPECT_FLOAT_EQ(wrapper.edits[0].value, 2.0f / 3.0f);
}

TEST_F(MatrixMenus, ItemList) {
    ZMatrixMenu* m = Unbound(0.25f, 0);
    m->AddItem("b");
    m->InsertItem(0, "a");
    m->InsertItem(-1, "d");  // outside: appended
    m->InsertItem(2, "c");
    char text[256];
    std::string all;
    for (int32_t i = 0; i < m->GetItemCount(); ++i) {
        m->GetItemText(i, text, 255);
        all += text;
    }
    EXPECT_EQ(all, "abcd");
    EXPECT_FALSE(m->RemoveItem(4));
    EXPECT_TRUE(m->RemoveItem(1));
    m->GetItemText(1, text, 255);
    EXPECT_STREQ(text, "c");

    // GetItemText writes length + 1 bytes; a bad index leaves the buffer alone.
    m->SetItemText(0, "abcdefghijklmnop");
    std::memset(text, 'x', sizeof text);
    EXPECT_TRUE(m->GetItemText(0, text, 10));
    EXPECT_EQ(std::string(text, 11), std::string("abcdefghij") + '\0');
    EXPECT_EQ(text[11], 'x');
    EXPECT_FALSE(m->GetItemText(5, text, 10));
    EXPECT_EQ(text[0], 'a');

    // 300 bytes are stored as 255; a 2-byte character across byte 255 is dropped whole.
    const std::string longText = std::string(300, 'q');
    m->SetItemText(0, longText.c_str());
    m->GetItemText(0, text, 255);
    EXPECT_EQ(std::strlen(text), 255u);
    std::string split(254, 'q');
    split += "\xC3\xA9";
    m->AddItem(split.c_str());
    m->GetItemText(3, text, 255);
    EXPECT_EQ(std::string(text), std::string(254, 'q'));

    // The selection refuses indexes outside the list; checking an outside item unchecks all.
    m->SetSelectedIndex(1);
    EXPECT_EQ(m->GetSelectedIndex(), 1);
    m->SetSelectedIndex(9);
    EXPECT_EQ(m->GetSelectedIndex(), -1);
    m->SetAllItemsChecked(true);
    m->CheckOnlyItem(-1);
    for (int32_t i = 0; i < m->GetItemCount(); ++i) EXPECT_FALSE(m->IsItemChecked(i));
    m->SetAllItemsEnabled(false);
    EXPECT_FALSE(m->IsItemEnabled(0));
    EXPECT_FALSE(m->IsItemEnabled(-1));
    // A new selection marks the control for redrawing; the same one does not.
    std::unique_ptr<ZMatrixMenu> loose(ZMatrixMenu::Create(&editor, {0, 0, 10, 10}, 9, 0, 4));
    loose->AddItem("a");
    loose->AddItem("b");
    loose->SetSelectedIndex(0);
    loose->SetDirty(false);
    loose->SetSelectedIndex(0);
    EXPECT_FALSE(loose->IsDirty());
    loose->SetSelectedIndex(1);
    EXPECT_TRUE(loose->IsDirty());
    // Clearing the list keeps the selection index.
    m->SetSelectedIndex(2);
    m->RemoveAllItems();
    EXPECT_EQ(m->GetSelectedIndex(), 2);
}

TEST_F(MatrixMenus, DrawnVariantsShowTheSelection) {
    RegisterFilmStrip(wrapper, "menu4.png", 40, 20, 4);
    ZAnimMatrixMenu* anim =
        ZAnimMatrixMenu::Create(&editor, {100, 100, 140, 120}, 9, editor.GetBitmap("menu4.png"), 4, 20, {0, 0}, 0, 4);
    editor.AddControl(anim);
    anim->SetStep(0.25f);
    Screen screen(200, 200);
    auto frameShown = [&] {
        anim->Draw(&screen.canvas, 0);
        const ZRgba c = screen.At(120, 110);
        return xh::art::frameOfCode({c.r, c.g, c.b});
    };
    anim->SetValue(1.0f);  // no items: nothing selected, frame 0
    EXPECT_EQ(frameShown(), 0);
    for (const char* t : {"a", "b", "c", "d"}) anim->AddItem(t);
    anim->SetValue(0.6f);
    EXPECT_EQ(frameShown(), 2);

    // The text variant: a bound one shows the value's text, another the selected item.
    ZDrawMatrixMenu* bound = ZDrawMatrixMenu::Create(&editor, {0, 50, 40, 70}, 1, {0, 0, 0}, {255, 255, 255}, 0x12,
                                                     2, 0, 0, 4);
    editor.AddControl(bound);
    char text[256] = {};
    EXPECT_TRUE(bound->GetDisplayText(text, 255));
    EXPECT_STREQ(text, "Mid");
    // Bound to a parameter without a text function: the empty text, whatever the buffer held.
    ZDrawMatrixMenu* textless = ZDrawMatrixMenu::Create(&editor, {0, 120, 40, 140}, 0, {0, 0, 0}, {255, 255, 255},
                                                        0x12, 2, 0, 0, 4);
    editor.AddControl(textless);
    std::memset(text, 'x', sizeof text);
    text[20] = 0;
    EXPECT_TRUE(textless->GetDisplayText(text, 10));
    EXPECT_STREQ(text, "");
    ZDrawMatrixMenu* loose = ZDrawMatrixMenu::Create(&editor, {0, 80, 40, 100}, 9, {0, 0, 0}, {255, 255, 255}, 0x12,
                                                     2, 0, 0, 4);
    editor.AddControl(loose);
    loose->AddItem("one");
    loose->AddItem("two");
    loose->SetStep(0.5f);
    loose->SetValue(1.0f);
    std::memset(text, 0, sizeof text);
    EXPECT_TRUE(loose->GetDisplayText(text, 255));
    EXPECT_STREQ(text, "two");
    EXPECT_EQ(loose->GetBackInfo().kind, 2);
    EXPECT_EQ(loose->GetFontInfo().fontIndex, 2);
}

TEST_F(MatrixMenus, WithoutAnImpNothingIsDrawnAndNothingOpens) {
    wrapper.failImps = true;
    ZDrawMatrixMenu* blank =
        ZDrawMatrixMenu::Create(&editor, {100, 100, 140, 120}, 9, {0, 0, 0}, {255, 0, 0}, 0x12, 2, 0, 0, 4);
    ASSERT_FALSE(asserts.reports.empty());
    EXPECT_EQ(asserts.reports.front().expression, "mMatrixMenuImp != 0L");
    editor.AddControl(blank);
    EXPECT_EQ(blank->GetItemCount(), 0);
    EXPECT_EQ(blank->GetSelectedIndex(), -1);
    EXPECT_FALSE(blank->AddItem("x"));
    Screen screen(200, 200);
    blank->Draw(&screen.canvas, 0);
    EXPECT_FALSE(Is(screen.At(102, 102), {255, 0, 0}));
    EXPECT_FALSE(Down({110, 110}, kZButtonLeft, 1000));
    EXPECT_TRUE(wrapper.edits.empty());
}

}  // namespace
