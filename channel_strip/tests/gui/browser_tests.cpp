// The morph-data browser over a library built in a temporary folder: the thumb, the OK
// button's looks, the held scroll button's repeats, list clicks, keys, the ways out, and a
// browser without room for a row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../klmd_temp_folder.h"
#include "klmd_manager.h"
#include "strip_gui_fixture.h"
#include "zdgm_filedialog.h"

namespace chguitest {
namespace {

using chstriptest::TempFolder;

constexpr const char* kOk = "test ok";
constexpr int32_t kBrowserTag = 9;  // outside the test storage

// The browser's layout: a list of 12 rows of 14 pixels and a track of 168 pixels.
constexpr ZRect kDialog{0, 0, 240, 240};
constexpr ZRect kOkRect{10, 200, 50, 215};
constexpr ZRect kCancelRect{60, 200, 100, 215};
constexpr ZRect kListRect{10, 10, 150, 178};
constexpr ZRect kTopRect{180, 10, 200, 20};
constexpr ZRect kBottomRect{180, 220, 200, 230};
constexpr ZRect kUpRect{160, 10, 170, 30};
constexpr ZRect kDownRect{160, 198, 170, 218};
constexpr ZRect kTrackRect{160, 30, 170, 198};
constexpr ZRect kIcon{0, 0, 9, 8};  // the folder icon column: x 10 to 10 + 9 + 6 = 25
constexpr int32_t kIndent = 6;
constexpr int32_t kRowHeight = 14;

ZPoint Centre(const ZRect& r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}
// A point on the name of a visible row.
ZPoint OnRow(int32_t visibleRow, int32_t x = 80) {
    return {x, kListRect.top + visibleRow * kRowHeight + kRowHeight / 2};
}

class BrowserTest : public StripGuiTest {
protected:
    BrowserTest() { wmqtest::RegisterFilmStrip(wrapper, kOk, 40, 15, 3); }

    // Opens an editor with a hidden browser over the folder's library.
    void Build(int32_t rowsPerPage = 12, ZRect listRect = kListRect) {
        manager = std::make_unique<KLMD_Manager>(nullptr, folder.utf8());
        manager->Load();
        editor.build = [&, rowsPerPage, listRect](wmqtest::TestEditor& e) {
            dialog = Add(ZDGM_FileDialog::Create(&e, kDialog, kBrowserTag, e.GetBitmap(kBack)));
            dialog->SetRowsPerPage(rowsPerPage);
            dialog->SetPart(ZDGM_FileDialog::kPartOk, e.GetBitmap(kOk), 3, kOkRect);
            dialog->SetPart(ZDGM_FileDialog::kPartCancel, nullptr, 2, kCancelRect);
            dialog->SetPart(ZDGM_FileDialog::kPartList, nullptr, 0, listRect);
            dialog->SetPart(ZDGM_FileDialog::kPartTop, nullptr, 2, kTopRect);
            dialog->SetPart(ZDGM_FileDialog::kPartBottom, nullptr, 2, kBottomRect);
            dialog->SetPart(ZDGM_FileDialog::kPartUp, nullptr, 2, kUpRect);
            dialog->SetPart(ZDGM_FileDialog::kPartDown, nullptr, 2, kDownRect);
            dialog->SetPart(ZDGM_FileDialog::kPartTrack, nullptr, 0, kTrackRect);
            dialog->SetFolderIcon(e.GetBitmap(kBack), kIcon, 2, kIndent);
            dialog->SetManager(manager.get());
            dialog->Hide();
        };
        Open();
        recorder.Clear();
    }
    // 30 data sets, s00 to s29.
    void ThirtySets() {
        for (int i = 0; i < 30; ++i) folder.file((i < 10 ? "s0" : "s") + std::to_string(i) + ".kld", 512);
    }
    // Folder "bank" with b1 and b2, then a1 and a2 at the top level.
    void SmallTree() {
        folder.file("bank/b1.kld", 512);
        folder.file("bank/b2.kld", 512);
        folder.file("a1.kld", 512);
        folder.file("a2.kld", 512);
    }
    // Two presses at one point within the double-click time; the first is a single click.
    void DoubleClick(ZPoint p, uint32_t t) {
        Press(p, t);
        Release(p, t + 10);
        Press(p, t + 100);
        Release(p, t + 110);
    }
    std::string NameAt(int32_t row) {
        KLMD_Data* e = dialog->EntryAt(row);
        return e ? e->GetName() : "";
    }
    int32_t OkFrame() {
        wmqtest::Screen screen(240, 240);
        editor.DrawAll(&screen.canvas, 5000);
        return FrameAt(screen, kOkRect.left + 2, kOkRect.top + 2);
    }

    TempFolder folder;  // before the manager, which it outlives
    std::unique_ptr<KLMD_Manager> manager;
    ZDGM_FileDialog* dialog = nullptr;
};

// 30 lines, 12 per page, a track of 168: the thumb is int(168 / 30 x 12) = 67 high; at first
// row 9 it starts int(9 x 101 / 18) = 50 pixels down. Dragging it 50 pixels from the top
// scrolls int(50 x 18 / 101) = 8 rows.
TEST_F(BrowserTest, ThumbSizeOffsetAndDrag) {
    ThirtySets();
    Build();
    dialog->Show();
    ASSERT_EQ(dialog->RowCount(), 30);
    dialog->UpdateThumb();
    ZRect thumb = dialog->GetPart(ZDGM_FileDialog::kPartThumb).rect;
    EXPECT_EQ(thumb.top, kTrackRect.top);
    EXPECT_EQ(thumb.bottom - thumb.top, 67);
    dialog->SetFirstRow(9);
    dialog->UpdateThumb();
    thumb = dialog->GetPart(ZDGM_FileDialog::kPartThumb).rect;
    EXPECT_EQ(thumb.top - kTrackRect.top, 50);
    EXPECT_EQ(thumb.bottom - thumb.top, 67);

    dialog->SetFirstRow(0);
    const ZPoint grip{165, kTrackRect.top + 10};
    EXPECT_TRUE(Press(grip, 1000));
    EXPECT_EQ(dialog->GetPressedPart(), ZDGM_FileDialog::kPartThumb);
    Drag({165, grip.y + 50}, 1010);
    EXPECT_EQ(dialog->GetFirstRow(), 8);
    Drag({165, grip.y + 500}, 1020);  // held to the last page
    EXPECT_EQ(dialog->GetFirstRow(), 18);
    Release({165, grip.y + 500}, 1030);
    EXPECT_TRUE(recorder.values.empty());

    // A track of 17: int(17 / 30 x 12) = 6 is raised to 7; on the last page the thumb ends
    // the track (offset int(18 x 10 / 18) = 10).
    dialog->SetPart(ZDGM_FileDialog::kPartTrack, nullptr, 0, {160, 30, 170, 47});
    dialog->UpdateThumb();
    thumb = dialog->GetPart(ZDGM_FileDialog::kPartThumb).rect;
    EXPECT_EQ(thumb.top, 40);
    EXPECT_EQ(thumb.bottom, 47);
}

// A press on the track pages toward the mouse, and stops at the last page.
TEST_F(BrowserTest, TrackPagesTowardTheMouse) {
    ThirtySets();
    Build();
    dialog->Show();
    Press({165, 190}, 1000);  // below the thumb
    Release({165, 190}, 1050);
    EXPECT_EQ(dialog->GetFirstRow(), 12);
    Press({165, 190}, 2000);  // a second page would pass the end: the last page
    Release({165, 190}, 2050);
    EXPECT_EQ(dialog->GetFirstRow(), 18);

    // Held at y 110 from the top with nothing drawn between: one page at 1000 ms moves the
    // thumb to 97..164 (30 + int(12 x 101 / 18)), under the mouse, so the next repeat stops.
    dialog->SetFirstRow(0);
    Press({165, 110}, 3000);
    Drag({165, 110}, 4000);
    EXPECT_EQ(dialog->GetFirstRow(), 12);
    Drag({165, 110}, 4500);
    Release({165, 110}, 4600);
    EXPECT_EQ(dialog->GetFirstRow(), 12);
}

TEST_F(BrowserTest, FiveLinesFillTheTrackAndIgnoreThePress) {
    SmallTree();
    folder.file("a3.kld", 512);
    folder.file("a4.kld", 512);
    Build();
    dialog->Show();
    ASSERT_EQ(dialog->RowCount(), 5);
    dialog->UpdateThumb();
    EXPECT_EQ(dialog->GetPart(ZDGM_FileDialog::kPartThumb).rect, kTrackRect);
    Press({165, 100}, 1000);
    EXPECT_EQ(dialog->GetPressedPart(), ZDGM_FileDialog::kNoPart);
    Release({165, 100}, 1010);
    // Opening the folder keeps the first row at 0.
    dialog->ToggleFolder(dialog->EntryAt(0), true);
    EXPECT_EQ(dialog->RowCount(), 7);
    EXPECT_EQ(dialog->GetFirstRow(), 0);
}

// Held down button: one row at 1000 ms, one more at 1500 ms, then one every 150 ms; nothing
// more on release. A short click scrolls one row on release.
TEST_F(BrowserTest, HeldDownButtonRepeats) {
    ThirtySets();
    Build();
    dialog->Show();
    const ZPoint down = Centre(kDownRect);
    Press(down, 1000);
    EXPECT_EQ(dialog->GetPressedPart(), ZDGM_FileDialog::kPartDown);
    const struct {
        uint32_t time;
        int32_t firstRow;
    } steps[] = {{1999, 0}, {2000, 1}, {2499, 1}, {2500, 2}, {2649, 2}, {2650, 3}, {2800, 4}, {2950, 5}};
    for (const auto& s : steps) {
        Drag(down, s.time);
        EXPECT_EQ(dialog->GetFirstRow(), s.firstRow) << "at " << s.time;
    }
    Release(down, 3000);
    EXPECT_EQ(dialog->GetFirstRow(), 5);

    Press(down, 4000);
    Release(down, 4100);
    EXPECT_EQ(dialog->GetFirstRow(), 6);
    // Leaving the button abandons the press: no row on release.
    Press(down, 5000);
    Drag({100, 100}, 5010);
    Release({100, 100}, 5020);
    EXPECT_EQ(dialog->GetFirstRow(), 6);
}

// OK is inactive (frame 0) and refuses a press on a folder or on the current set; active
// (frame 1) on another set, pressed (frame 2) while held, and choosing on release.
TEST_F(BrowserTest, OkFollowsTheCursor) {
    SmallTree();
    Build();
    manager->SetCurrent(manager->FindByName("a1"));
    dialog->Show();
    ASSERT_EQ(NameAt(0), "bank");
    ASSERT_EQ(NameAt(1), "a1");
    EXPECT_EQ(dialog->GetCursor(), dialog->EntryAt(1));
    EXPECT_TRUE(dialog->IsCurrentData());
    EXPECT_EQ(OkFrame(), 0);
    Press(Centre(kOkRect), 1000);
    EXPECT_EQ(dialog->GetPressedPart(), ZDGM_FileDialog::kNoPart);
    Release(Centre(kOkRect), 1010);

    Press(OnRow(0), 2000);  // the folder's name: the cursor only
    Release(OnRow(0), 2010);
    EXPECT_EQ(dialog->GetCursor(), dialog->EntryAt(0));
    EXPECT_FALSE(dialog->EntryAt(0)->IsOpen());
    EXPECT_EQ(OkFrame(), 0);
    Press(Centre(kOkRect), 2100);
    Release(Centre(kOkRect), 2110);
    EXPECT_TRUE(recorder.values.empty());

    Press(OnRow(2), 3000);
    Release(OnRow(2), 3010);
    EXPECT_EQ(OkFrame(), 1);
    Press(Centre(kOkRect), 3100);
    EXPECT_EQ(OkFrame(), 2);
    Release(Centre(kOkRect), 3110);
    EXPECT_EQ(recorder.values, (std::vector<float>{0.0f}));
    EXPECT_TRUE(dialog->IsChosen());
    EXPECT_EQ(manager->GetCurrent(), manager->FindByName("a2"));
}

// A click in the icon column or a double click on the name opens a folder; a double click
// on a data set chooses it, on the current one it only moves the cursor.
TEST_F(BrowserTest, ListClicks) {
    SmallTree();
    Build();
    manager->SetCurrent(manager->FindByName("a1"));
    dialog->Show();
    Press(OnRow(0, 12), 1000);  // icon column
    Release(OnRow(0, 12), 1010);
    EXPECT_TRUE(dialog->EntryAt(0)->IsOpen());
    EXPECT_EQ(NameAt(1), "b1");
    DoubleClick(OnRow(0), 2000);  // closes it again
    EXPECT_FALSE(dialog->EntryAt(0)->IsOpen());

    DoubleClick(OnRow(1), 3000);  // a1, current
    EXPECT_TRUE(recorder.values.empty());
    EXPECT_FALSE(dialog->IsChosen());
    DoubleClick(OnRow(2), 4000);  // a2
    EXPECT_EQ(recorder.values, (std::vector<float>{0.0f}));
    EXPECT_TRUE(dialog->IsChosen());
    EXPECT_EQ(manager->GetCurrent(), manager->FindByName("a2"));
}

// A click's row comes from the list height over the rows rounded: 175 / 12 + 0.5 gives 15,
// so y 66 (56 below the top) is row 3, though rows are drawn 14 high.
TEST_F(BrowserTest, ClickRowUsesTheRoundedRowHeight) {
    ThirtySets();
    Build(12, {10, 10, 150, 185});
    dialog->Show();
    Press({80, 66}, 1000);
    Release({80, 66}, 1010);
    EXPECT_EQ(dialog->RowOf(dialog->GetCursor()), 3);
}

// The icon column is x 10 to 24 (x0 = 10 + 9 + 6 = 25): a single click opens the folder
// left of x0, a double click right of it.
TEST_F(BrowserTest, IconColumnEdges) {
    SmallTree();
    Build();
    dialog->Show();
    const struct {
        int32_t x;
        int32_t buttons;
        bool opens;
    } cases[] = {
        {10, kZButtonLeft, true},
        {24, kZButtonLeft, true},
        {25, kZButtonLeft, false},
        {25, kZButtonLeft | kZButtonDoubleClick, false},
        {26, kZButtonLeft | kZButtonDoubleClick, true},
        {149, kZButtonLeft | kZButtonDoubleClick, true},
    };
    uint32_t t = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        KLMD_Data* bank = dialog->EntryAt(0);
        ASSERT_TRUE(bank && bank->IsFolder());
        if (bank->IsOpen()) dialog->ToggleFolder(bank, false);
        EXPECT_TRUE(dialog->OnMouseDown(&event, OnRow(0, c.x), c.buttons, 0, t));
        dialog->OnMouseUp(&event, OnRow(0, c.x), 0, 0, t + 10);
        EXPECT_EQ(bank->IsOpen(), c.opens);
        EXPECT_EQ(dialog->GetCursor(), bank);
        t += 1000;
    }
}

// Rows 14 high and one pixel apart; names from x0 = 25, each level deeper by
// 6 / 2 - 1 + 8 = 10; folders one size larger and bold with the icon centred in the row
// (open: its second frame); the cursor row filled across the list.
TEST_F(BrowserTest, ListDrawing) {
    SmallTree();
    Build();
    manager->SetCurrent(manager->FindByName("b2"));
    dialog->Show();
    wmqtest::Screen screen(240, 240);
    editor.DrawAll(&screen.canvas, 1000);
    std::vector<std::string> lines;
    for (const std::string& l : screen.imp.GetLog())
        if (l.rfind("DrawText", 0) == 0 || l.rfind("FillRect", 0) == 0 || l.rfind("SetFont", 0) == 0 ||
            (l.rfind("DrawBitmap 13 ", 0) == 0))
            lines.push_back(l);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "SetFont Arial 9 1",
                         "DrawBitmap 13 13 22 21 0 8",
                         "DrawText bank 25 10 150 24 17",
                         "SetFont Arial 8 0",
                         "DrawText b1 35 25 150 39 17",
                         "SetFont Arial 8 0",
                         "FillRect 10 40 150 54",
                         "DrawText b2 35 40 150 54 17",
                         "SetFont Arial 8 0",
                         "DrawText a1 25 55 150 69 17",
                         "SetFont Arial 8 0",
                         "DrawText a2 25 70 150 84 17",
                         "FillRect 160 30 170 198",  // the thumb fills the track
                     }));
}

// Showing puts the cursor on the current set, opening its folder and scrolling to it; each
// showing resets the choice.
TEST_F(BrowserTest, ShowFindsTheCurrentSet) {
    ThirtySets();
    folder.file("bank/b1.kld", 512);
    Build();
    manager->SetCurrent(manager->FindByName("b1"));
    dialog->Show();
    EXPECT_TRUE(dialog->EntryAt(0)->IsOpen());
    EXPECT_EQ(dialog->GetCursor(), dialog->EntryAt(1));
    EXPECT_EQ(dialog->GetFirstRow(), 0);
    dialog->Hide();
    // s25 lies on line 27 of 32: first row 27 - 6 = 21 would pass the end, so 32 - 12.
    manager->SetCurrent(manager->FindByName("s25"));
    dialog->Show();
    EXPECT_EQ(dialog->RowOf(dialog->GetCursor()), 27);
    EXPECT_EQ(dialog->GetFirstRow(), 20);
    dialog->Hide();
    // s09 on line 11, below the page from 20: centred, 11 - 12 / 2 = 5.
    manager->SetCurrent(manager->FindByName("s09"));
    dialog->Show();
    EXPECT_EQ(dialog->RowOf(dialog->GetCursor()), 11);
    EXPECT_EQ(dialog->GetFirstRow(), 5);
}

// Escape leaves unchosen; return on a new set chooses it, on the current set does nothing;
// arrows and pages move the cursor and scroll just enough; page down on the last page goes to
// the last line; left and right close and open a folder.
TEST_F(BrowserTest, Keys) {
    ThirtySets();
    folder.file("bank/b1.kld", 512);
    Build();
    manager->SetCurrent(manager->FindByName("s00"));
    dialog->Show();
    ASSERT_EQ(dialog->RowOf(dialog->GetCursor()), 1);
    EXPECT_TRUE(dialog->OnKeyDown(&event, 0, 0, kZKeyEscape, 1000));
    EXPECT_EQ(recorder.values, (std::vector<float>{0.0f}));
    EXPECT_FALSE(dialog->IsChosen());
    recorder.Clear();

    EXPECT_TRUE(dialog->OnKeyDown(&event, 0, 0, kZKeyReturn, 1100));  // the current set
    EXPECT_TRUE(recorder.values.empty());

    EXPECT_TRUE(dialog->OnKeyDown(&event, 0, 0, kZKeyUp, 1200));
    EXPECT_EQ(dialog->GetCursor(), dialog->EntryAt(0));
    EXPECT_TRUE(dialog->OnKeyDown(&event, 0, 0, kZKeyRight, 1300));  // opens bank
    EXPECT_EQ(NameAt(1), "b1");
    EXPECT_TRUE(dialog->OnKeyDown(&event, 0, 0, kZKeyLeft, 1400));
    EXPECT_EQ(NameAt(1), "s00");
    EXPECT_FALSE(dialog->OnKeyDown(&event, 0, 0, kZKeyLeft, 1500));  // already closed

    // From line 0 a page down goes to line 12, scrolled just into view.
    EXPECT_TRUE(dialog->OnKeyDown(&event, 0, 0, kZKeyPageDown, 1600));
    EXPECT_EQ(dialog->RowOf(dialog->GetCursor()), 12);
    EXPECT_EQ(dialog->GetFirstRow(), 1);
    dialog->OnKeyDown(&event, 0, 0, kZKeyPageDown, 1700);  // line 24
    EXPECT_EQ(dialog->GetFirstRow(), 13);
    dialog->OnKeyDown(&event, 0, 0, kZKeyPageDown, 1800);  // no line 36: the last line
    EXPECT_EQ(dialog->RowOf(dialog->GetCursor()), 30);
    EXPECT_EQ(dialog->GetFirstRow(), 19);
    EXPECT_TRUE(dialog->OnKeyDown(&event, 0, 0, kZKeyDown, 1900));  // no further line: stays
    EXPECT_EQ(dialog->RowOf(dialog->GetCursor()), 30);

    EXPECT_TRUE(dialog->OnKeyDown(&event, 0, 0, kZKeyEnter, 2000));
    EXPECT_EQ(recorder.values, (std::vector<float>{0.0f}));
    EXPECT_TRUE(dialog->IsChosen());
    EXPECT_EQ(manager->GetCurrent(), manager->FindByName("s29"));
}

// The wheel scrolls over the list and the track (thumb included) only, a positive delta
// toward the top.
TEST_F(BrowserTest, Wheel) {
    ThirtySets();
    Build();
    dialog->Show();
    EXPECT_TRUE(dialog->OnMouseWheel(&event, OnRow(3), -3, 1000));
    EXPECT_EQ(dialog->GetFirstRow(), 3);
    dialog->UpdateThumb();
    EXPECT_TRUE(dialog->OnMouseWheel(&event, {165, 100}, 1, 1010));  // on the thumb
    EXPECT_EQ(dialog->GetFirstRow(), 2);
    EXPECT_FALSE(dialog->OnMouseWheel(&event, Centre(kOkRect), -1, 1020));
    EXPECT_TRUE(dialog->OnMouseWheel(&event, OnRow(3), 5, 1030));  // to the top, then no further
    EXPECT_FALSE(dialog->OnMouseWheel(&event, OnRow(3), 1, 1040));
    EXPECT_EQ(dialog->GetFirstRow(), 0);
}

// No rows per page (or fewer than none), or a list area lower than its rows: no row is drawn
// or hit (the row height would divide by zero).
TEST_F(BrowserTest, NoRoomForARowDrawsAndHitsNothing) {
    const struct {
        int32_t rows;
        ZRect list;
    } cases[] = {{0, kListRect}, {12, {10, 10, 150, 21}}, {INT32_MIN, kListRect}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        SmallTree();
        Build(c.rows, c.list);
        dialog->Show();
        dialog->SetCursor(nullptr);
        wmqtest::Screen screen(240, 240);
        editor.DrawAll(&screen.canvas, 1000);
        const auto& calls = screen.imp.GetLog();
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                [](const std::string& l) { return l.rfind("DrawText", 0) == 0; }),
                  0);
        Press({12, c.list.top + 1}, 2000);
        Release({12, c.list.top + 1}, 2010);
        DoubleClick({80, c.list.top + 1}, 3000);
        Wheel({80, c.list.top + 1}, -1, 4000);  // a count below 0 is none: no row count minus it
        EXPECT_EQ(dialog->GetCursor(), nullptr);
        EXPECT_FALSE(dialog->EntryAt(0)->IsOpen());
        EXPECT_TRUE(recorder.values.empty());
        editor.Close();
    }
}

}  // namespace
}  // namespace chguitest
