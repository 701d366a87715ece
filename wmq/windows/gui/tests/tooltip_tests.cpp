// The editor's tooltip over the common-controls tooltip window: the window, its one tool,
// the tool rect in editor coordinates and names outside ASCII.
#include <string>

#include "test_window.h"
#include "gui/zwintooltipwindow.h"
#include "../../../common/gui/tests/editor_fixture.h"
#include "gui/ztooltip.h"

namespace {

using namespace wmqtest;

// Runs the editor's tooltip on the system's tooltip control, with two named panes inside an offset
// view. SetUp installs ZWinTooltipWindow::Create as the window factory and sets the parent window
// before the editor opens, so the tooltip is a native one. Tests then move an idle mouse over the
// panes and ask the control itself, by message, for its tool's rect and text.
class WinTooltip : public EditorTest {
protected:
    void SetUp() override {
        previous = ZTooltip::SetWindowFactory(ZWinTooltipWindow::Create);
        wrapper.parentWindow = window.hwnd;
        editor.build = [this](TestEditor& e) {
            auto* group = new ZView(&e, {100, 50, 300, 150});
            e.AddView(group);
            a = new ProbePane(&e, {10, 20, 60, 40}, "a", nullptr);
            b = new ProbePane(&e, {70, 20, 120, 40}, "b", nullptr);
            e.AddPaneToView(group, a);
            e.AddPaneToView(group, b);
        };
        Open();
    }
    // The factory is a static setting, so the old one goes back for whatever test runs next.
    void TearDown() override { ZTooltip::SetWindowFactory(previous); }

    HWND Tip() {
        // Gives null both without a tooltip and when its window is of another kind.
        auto* native = editor.GetTooltip() ? dynamic_cast<ZWinTooltipWindow*>(editor.GetTooltip()->GetWindow()) : nullptr;
        return native ? native->GetWindow() : nullptr;
    }
    // text must hold at least 80 characters. The tool is found by its window and id 0, and the
    // returned info carries its rect and flags.
    TOOLINFOW Tool(wchar_t* text) {
        TOOLINFOW info{};
        info.cbSize = sizeof info;
        info.hwnd = window.hwnd;
        info.uId = 0;
        info.lpszText = text;
        EXPECT_TRUE(SendMessageW(Tip(), TTM_GETTOOLINFOW, 0, LPARAM(&info)));
        // Emptied first, so an empty tool text cannot be confused with the string fetched just
        // before.
        text[0] = 0;
        SendMessageW(Tip(), TTM_GETTEXTW, 80, LPARAM(&info));
        return info;
    }

    TestWindow window{20, 20, 400, 300};
    ZTooltipWindowFactory previous = nullptr;
    ProbePane* a = nullptr;
    ProbePane* b = nullptr;
};

TEST_F(WinTooltip, OneToolFollowsTheHoveredPane) {
    a->SetName("Gain");
    b->SetName("H\xC3\xB6he \xE2\x9C\x93");  // "Höhe ✓"
    HWND tip = Tip();
    ASSERT_NE(tip, nullptr);
    wchar_t className[64] = {};
    GetClassNameW(tip, className, 64);
    EXPECT_STREQ(className, L"tooltips_class32");
    EXPECT_TRUE(GetWindowLongW(tip, GWL_STYLE) & TTS_ALWAYSTIP);
    EXPECT_EQ(GetWindow(tip, GW_OWNER), window.hwnd);
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);

    wchar_t text[80];
    TOOLINFOW info = Tool(text);
    // With TTF_SUBCLASS the control watches the parent's mouse messages itself, so nobody has to
    // relay them.
    EXPECT_TRUE(info.uFlags & TTF_SUBCLASS);
    // The text the tool holds until a pane is first hovered.
    EXPECT_STREQ(text, L"This is a tooltip");

    Idle({115, 75});
    // {10, 20, 60, 40} in a view at (100, 50): {110, 70, 160, 90}.
    info = Tool(text);
    EXPECT_EQ(info.rect.left, 110);
    EXPECT_EQ(info.rect.top, 70);
    EXPECT_EQ(info.rect.right, 160);
    EXPECT_EQ(info.rect.bottom, 90);
    EXPECT_STREQ(text, L"Gain");

    Idle({175, 75});
    info = Tool(text);
    // The second pane's edges are 100 + 70 and 100 + 120.
    EXPECT_EQ(info.rect.left, 170);
    EXPECT_EQ(info.rect.right, 220);
    EXPECT_STREQ(text, L"H\u00F6he \u2713");
    // The one tool is moved and renamed; hovering another pane does not add a second.
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);

    // A pane that loses its name shows the empty text.
    Idle({5, 5});
    b->SetName(nullptr);
    editor.ShowTooltip(b);
    Tool(text);
    EXPECT_STREQ(text, L"");
    EXPECT_TRUE(asserts.reports.empty());
}

TEST_F(WinTooltip, TheWindowGoesWithTheEditor) {
    // Declared outside the block, so the handle can still be tested once the editor is gone.
    HWND tip = nullptr;
    {
        TestEditor other(&wrapper);
        // This editor is never opened, so its tooltip is created by hand.
        other.CreateTooltip();
        auto* native = dynamic_cast<ZWinTooltipWindow*>(other.GetTooltip()->GetWindow());
        ASSERT_NE(native, nullptr);
        tip = native->GetWindow();
        EXPECT_TRUE(IsWindow(tip));
    }
    EXPECT_FALSE(IsWindow(tip));
}

}  // namespace
