// The Win32 pop-up of matrix menus: the built menu (ids, marks, column breaks, texts), where
// it opens, what a choice and a dismissal do, the menu text, and one real tracking.
#include <string>
#include <vector>

#include "test_window.h"
#include "gui/zwinmatrixmenuimp.h"
#include "../../../common/gui/tests/editor_fixture.h"
#include "controls/zmatrixmenu.h"

namespace {

using namespace wmqtest;

// Checks the native pop-up of a ZMatrixMenu that sits in a headless editor but opens over a real
// window. SetTrackFunction replaces the system's menu tracking with Answer, which copies the
// finished menu, flags and screen point into sTracked and returns sAnswer as the chosen id. A
// click runs all of this before it returns, so a test sets sAnswer first and then reads sTracked,
// the selection and wrapper.edits. One test puts the system's tracking back and ends it from a
// timer.
const char* const kNames[] = {"Low", "Mid", "A&B", "Max", "H\xC3\xB6he", "Six", "Seven", nullptr};
// The range 0 to 6 gives each of the seven names one whole value, so item i is stored as i / 6 in
// normalized form.
const ZParameterTableEntry kMenuParameters[] = {
    {kZParameterList, 0.0f, 6.0f, 0.0f, "Range", "", &kNoFunctions, kNames, 0, 0},
};
const float kMenuProgram[] = {1.0f};  // item 1
const ZBankTableEntry kMenuBank[] = {{"Init", kMenuProgram}};

class WinMenuWrapper : public ZHeadlessEditorWrapper {
public:
    // The window handle is passed on at creation, so hwnd has to be set before the editor builds
    // its menu.
    ZMatrixMenuImp* CreateMatrixMenuImp() override { return new ZWinMatrixMenuImp(hwnd); }
    HWND hwnd = nullptr;
};

struct ShownItem {
    UINT id;
    UINT state;
    UINT type;
    std::wstring text;
};

struct Tracking {
    std::vector<ShownItem> items;
    UINT flags = 0;
    POINT at{};
    HWND window = nullptr;
};

// What the seam saw, and its answer.
std::vector<Tracking> sTracked;
// 0 means a dismissal, as it does for TrackPopupMenu with TPM_RETURNCMD.
UINT sAnswer = 0;

UINT Answer(HMENU menu, UINT flags, int x, int y, HWND window) {
    Tracking t;
    t.flags = flags;
    t.at = {x, y};
    t.window = window;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[300] = {};
        // Filled anew for each item, because GetMenuItemInfoW overwrites cch with the length of
        // the text it found.
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_STATE | MIIM_FTYPE | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = 300;
        // TRUE looks items up by position, so the ids are results here and not assumptions.
        GetMenuItemInfoW(menu, UINT(i), TRUE, &info);
        t.items.push_back({info.wID, info.fState, info.fType, text});
    }
    sTracked.push_back(t);
    return sAnswer;
}

// Members are destroyed in reverse order, so the editor goes before the wrapper, storage and
// window it uses, and asserts, declared first, still catches reports made during that teardown.
class WinMatrixMenu : public ::testing::Test {
protected:
    WinMatrixMenu() : event(&eventImp) {
        storage.Initialize(kMenuParameters, kMenuBank, 1, 1);
        // The wrapper must be complete before Open, since building the menu needs both the storage
        // and the window.
        wrapper.storage = &storage;
        wrapper.hwnd = window.hwnd;
        editor.build = [this](TestEditor& e) {
            menu = ZMatrixMenu::Create(&e, {10, 10, 50, 30}, 0, 3, 4);
            e.AddControl(menu);
        };
        editor.Open({0, 0});
        editor.SetSize(200, 200);
        // These are globals shared by the tests in this file, so each test starts by resetting
        // them.
        sTracked.clear();
        sAnswer = 0;
        previous = ZWinMatrixMenuImp::SetTrackFunction(Answer);
    }
    ~WinMatrixMenu() override { ZWinMatrixMenuImp::SetTrackFunction(previous); }

    void Click(ZPoint p = {20, 20}) {
        // The jump of five seconds keeps one click from pairing with the last one as a double
        // click.
        time += 5000;
        editor.OnMouseDown(&event, p, kZButtonLeft, 0, time);
        editor.OnMouseUp(&event, p, 0, 0, time + 10);
    }

    AssertCapture asserts;
    TestWindow window{30, 40, 300, 200};
    ZParameterStorageBase storage;
    WinMenuWrapper wrapper;
    ZHeadlessEventImp eventImp;
    ZEvent event;
    TestEditor editor{&wrapper};
    ZMatrixMenu* menu = nullptr;
    ZWinMatrixMenuImp::TrackFunction previous = nullptr;
    uint32_t time = 0;
};

TEST_F(WinMatrixMenu, MenuShowsItemsMarksAndColumns) {
    ASSERT_EQ(menu->GetItemCount(), 7);
    menu->SetItemEnabled(5, false);
    Click();
    ASSERT_EQ(sTracked.size(), 1u);
    const Tracking& t = sTracked[0];
    ASSERT_EQ(t.items.size(), 7u);
    const wchar_t* texts[] = {L"Low", L"Mid", L"A&&B", L"Max", L"H\u00F6he", L"Six", L"Seven"};
    for (UINT i = 0; i < 7; ++i) {
        const ShownItem& item = t.items[i];
        // Ids start at 20000, which keeps the first item apart from the 0 of a dismissal.
        EXPECT_EQ(item.id, 20000 + i);
        EXPECT_EQ(item.text, texts[i]) << i;
        // Three per column: breaks before items 3 and 6.
        EXPECT_EQ((item.type & MFT_MENUBARBREAK) != 0, i == 3 || i == 6) << i;
        // Item 1 carries the mark because the bank's program starts the parameter at 1.0.
        EXPECT_EQ((item.state & MFS_CHECKED) != 0, i == 1) << i;
        // MFS_GRAYED is made of more than one bit, so the whole mask is compared and not just
        // tested for non-zero.
        EXPECT_EQ((item.state & MFS_GRAYED) == MFS_GRAYED, i == 5) << i;
    }
    EXPECT_EQ(t.window, window.hwnd);
    // An exact match: the choice comes back as the return value, and no centring flag is set for
    // this placement.
    EXPECT_EQ(t.flags, UINT(TPM_RETURNCMD));
    EXPECT_TRUE(asserts.reports.empty());
}

TEST_F(WinMatrixMenu, ColumnCountsZeroAndOne) {
    // Zero turns column breaks off altogether, whereas one puts a break before every item but the
    // first.
    menu->SetItemsPerColumn(0);
    Click();
    menu->SetItemsPerColumn(1);
    Click();
    ASSERT_EQ(sTracked.size(), 2u);
    for (UINT i = 0; i < 7; ++i) {
        EXPECT_EQ(sTracked[0].items[i].type & MFT_MENUBARBREAK, 0u) << i;
        EXPECT_EQ((sTracked[1].items[i].type & MFT_MENUBARBREAK) != 0, i > 0) << i;
    }
}

// Placements 1 to 4 are the corners of the hit rect and 5 and 6 the middles of its top and bottom
// edges, centred on the point. Other values fall back to the mouse. The scale applies to the point
// inside the window, before the window's own origin is added.
TEST_F(WinMatrixMenu, PlacementPicksTheScreenPoint) {
    // Hit rect {10, 10, 50, 30}, window at (30, 40), the click at (20, 20).
    const struct {
        int32_t placement;
        float sx, sy;
        POINT at;
        bool centred;
    } cases[] = {
        {1, 1.0f, 1.0f, {30 + 10, 40 + 10}, false},
        {2, 1.0f, 1.0f, {30 + 10, 40 + 30}, false},
        {3, 1.0f, 1.0f, {30 + 50, 40 + 10}, false},
        {4, 1.0f, 1.0f, {30 + 50, 40 + 30}, false},
        {5, 1.0f, 1.0f, {30 + 30, 40 + 10}, true},   // (10 + 50) / 2
        {6, 1.0f, 1.0f, {30 + 30, 40 + 30}, true},
        {0, 1.0f, 1.0f, {30 + 20, 40 + 20}, false},  // the mouse
        {7, 1.0f, 1.0f, {30 + 20, 40 + 20}, false},
        {4, 1.5f, 1.5f, {30 + 75, 40 + 45}, false},  // trunc(50 * 1.5), trunc(30 * 1.5)
        {4, 2.0f, 0.5f, {30 + 100, 40 + 15}, false},  // 50 * 2, 30 * 0.5: each axis its own scale
    };
    for (const auto& c : cases) {
        sTracked.clear();
        menu->SetPlacement(c.placement);
        event.SetScale(c.sx, c.sy);
        time += 5000;
        editor.OnMouseDown(&event, {20, 20}, kZButtonLeft, 0, time);
        editor.OnMouseUp(&event, {20, 20}, 0, 0, time + 10);
        ASSERT_EQ(sTracked.size(), 1u) << c.placement;
        EXPECT_EQ(sTracked[0].at.x, c.at.x) << c.placement << " " << c.sx << " " << c.sy;
        EXPECT_EQ(sTracked[0].at.y, c.at.y) << c.placement << " " << c.sx << " " << c.sy;
        // The middle placements pass the middle of the edge as the point and leave it to
        // TPM_CENTERALIGN to shift the menu by half its width.
        EXPECT_EQ((sTracked[0].flags & TPM_CENTERALIGN) != 0, c.centred) << c.placement;
    }
}

TEST_F(WinMatrixMenu, AChoiceSelectsAndCommitsADismissalDoesNothing) {
    sAnswer = 0;
    Click();
    EXPECT_EQ(menu->GetSelectedIndex(), 1);
    EXPECT_TRUE(wrapper.edits.empty());
    // The modal state has to end on a dismissal too, not only after a choice.
    EXPECT_EQ(editor.GetModalPane(), nullptr);

    // The index is the id less 20000, so this picks item 5.
    sAnswer = 20005;
    Click();
    EXPECT_EQ(menu->GetMatrixMenuImp()->GetSelectedIndex(), 5);
    ASSERT_EQ(wrapper.edits.size(), 1u);
    EXPECT_EQ(wrapper.edits[0].index, 0);
    EXPECT_FLOAT_EQ(wrapper.edits[0].value, 5.0f / 6.0f);  // seven items: 5 / (7 - 1)
    EXPECT_EQ(editor.GetModalPane(), nullptr);

    // An id that is not one of the items is taken as a dismissal.
    sAnswer = 20000 + 7;
    Click();
    EXPECT_EQ(wrapper.edits.size(), 1u);
}

TEST(WinMenuText, AmpersandsDoubleAndTheLengthStopsAt255) {
    // 254 characters leave room for just one half of a doubled '&' under the limit of 255.
    const std::string long255(254, 'x');
    const struct {
        std::string in;
        std::wstring out;
    } cases[] = {
        {"A&B", L"A&&B"},
        {"&&", L"&&&&"},
        {"", std::wstring()},
        {"H\xC3\xB6he", L"H\u00F6he"},
        {std::string(300, 'y'), std::wstring(255, L'y')},
        // 254 characters and an '&': its double would be unit 255, which ends the text.
        {long255 + "&z", std::wstring(254, L'x') + L"&"},
        {std::string(253, 'x') + "&z", std::wstring(253, L'x') + L"&&"},
        // 255 units written: the '&' after them is not begun, so nothing lands past unit 255.
        {std::string(255, 'x') + "&z", std::wstring(255, L'x')},
    };
    for (const auto& c : cases) {
        wchar_t buffer[258];
        // The filler shows writes past the limit: unit 256 must still be '?' afterwards.
        std::fill(std::begin(buffer), std::end(buffer), L'?');
        ZWinMatrixMenuImp::ToMenuText(c.in.c_str(), buffer, 255);
        EXPECT_EQ(std::wstring(buffer), c.out) << c.in;
        // Unit 255 is zero even after a short text, so the result is terminated at the limit
        // whatever the input.
        EXPECT_EQ(buffer[255], 0);
        EXPECT_EQ(buffer[256], L'?') << c.in;
    }
    AssertCapture asserts;
    wchar_t buffer[256];
    // A null on either side is reported once and otherwise ignored; the reports are checked in
    // call order.
    ZWinMatrixMenuImp::ToMenuText(nullptr, buffer, 255);
    ZWinMatrixMenuImp::ToMenuText("a", nullptr, 255);
    ASSERT_EQ(asserts.reports.size(), 2u);
    EXPECT_EQ(asserts.reports[0].expression, "inItemName != 0L");
    EXPECT_EQ(asserts.reports[1].expression, "outMenuName != 0L");
}

// A timer callback gets no user data, so it reports through a global.
bool sTimerFired = false;
void CALLBACK EndTheMenu(HWND, UINT, UINT_PTR, DWORD) {
    sTimerFired = true;
    // EndMenu closes the calling thread's menu, which works because the menu's loop dispatches
    // this timer on the same thread.
    EndMenu();
}

TEST_F(WinMatrixMenu, RealTrackingEndsWithEndMenu) {
    ZWinMatrixMenuImp::SetTrackFunction(nullptr);  // TrackPopupMenu
    SetForegroundWindow(window.hwnd);
    sTimerFired = false;
    // Set before the click, which blocks until the menu closes. With no window, SetTimer picks the
    // id itself, and KillTimer needs that one.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, EndTheMenu);
    Click();
    KillTimer(nullptr, timer);
    EXPECT_TRUE(sTimerFired);  // the menu's own loop ran the timer
    // A menu ended this way counts as dismissed, so the starting item stays selected.
    EXPECT_EQ(menu->GetSelectedIndex(), 1);
    EXPECT_TRUE(wrapper.edits.empty());
    EXPECT_EQ(editor.GetModalPane(), nullptr);
    Pump();
}

TEST(WinMatrixMenuAlone, MissingWindowIsReported) {
    AssertCapture asserts;
    ZWinMatrixMenuImp imp(nullptr);
    ASSERT_EQ(asserts.reports.size(), 1u);
    EXPECT_EQ(asserts.reports[0].expression, "inHWND != 0L");
    EXPECT_FALSE(imp.Popup(nullptr, {0, 0}));
    EXPECT_EQ(asserts.reports.back().expression, "mHWND != 0L");
}

}  // namespace
