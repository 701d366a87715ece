/*
 * Tests the data browser against a table delegate and then against the string-list source.
 * TableDelegate supplies the sizes and logs callbacks as text; Browser wraps a browser that is in
 * no frame and sends clicks and keys straight to it. The later fixtures put the browser into a
 * frame, which cell editing, focus colours and the type-ahead timer tests use. Tests change the
 * delegate's public fields between steps, and where the row count changes they ask for a new
 * layout before looking at the selection. Expected rows and columns follow from dividing points by
 * the row pitch and column widths.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qpngui/lib/cdatabrowser.h"
#include "qpngui/lib/cdropsource.h"
#include "qpngui/lib/cstringlistsource.h"
#include "qpngui/lib/controls/ctextedit.h"
#include "qpngui/lib/platform/headless/headlessdrawcontext.h"
#include "view_fixtures.h"

using namespace QPNGUI;
using namespace QPNGUI::test;

namespace {

constexpr uint32_t kL = CButtonState::kLButton;

// A table of rows x columns, 10 high rows and 50 wide columns, that records what it is told.
struct TableDelegate : IDataBrowserDelegate {
  int32_t rows{10};
  int32_t columns{2};
  CCoord rowHeight{10};
  // At 0 getLineWidthAndColor answers false, so the table has no lines unless a test sets a width.
  CCoord lineWidth{0};
  std::vector<CCoord> widths{50, 50};
  // Equal limits mean a column cannot be resized; the header test raises maxWidth to allow it.
  CCoord minWidth{20};
  CCoord maxWidth{20};
  int selectionChanges{0};
  std::vector<std::string> log;

  int32_t getNumRows(CDataBrowser*) override { return rows; }
  int32_t getNumColumns(CDataBrowser*) override { return columns; }
  bool getColumnDescription(int32_t, CCoord& mn, CCoord& mx, CDataBrowser*) override {
    mn = minWidth;
    mx = maxWidth;
    return true;
  }
  // The index is not checked, so widths needs at least as many entries as columns says.
  CCoord getColumnWidth(int32_t i, CDataBrowser*) override { return widths[static_cast<std::size_t>(i)]; }
  void setColumnWidth(int32_t i, const CCoord& w, CDataBrowser*) override {
    widths[static_cast<std::size_t>(i)] = w;
    log.push_back("setColumnWidth " + std::to_string(i) + " " + num(w));
  }
  CCoord getRowHeight(CDataBrowser*) override { return rowHeight; }
  bool getLineWidthAndColor(CCoord& w, CColor& c, CDataBrowser*) override {
    w = lineWidth;
    c = CColor(1, 2, 3, 255);
    return lineWidth > 0;
  }
  void drawHeader(CDrawContext*, const CRect& r, int32_t column, int32_t, CDataBrowser*) override {
    log.push_back("header " + std::to_string(column) + " " + num(r.left) + " " + num(r.right));
  }
  void drawCell(CDrawContext*, const CRect& r, int32_t row, int32_t column, int32_t flags, CDataBrowser*) override {
    // The entry reads row, column, left, top, right, bottom, flags.
    log.push_back("cell " + std::to_string(row) + " " + std::to_string(column) + " " + num(r.left) + " " +
                  num(r.top) + " " + num(r.right) + " " + num(r.bottom) + " " + std::to_string(flags));
  }
  CMouseEventResult onCellMouseDown(const CPoint&, const CButtonState&, int32_t row, int32_t column,
                                    CDataBrowser*) override {
    log.push_back("down " + std::to_string(row) + " " + std::to_string(column));
    return kMouseEventHandled;
  }
  void selectionChanged(CDataBrowser*) override { ++selectionChanges; }
  // The point is logged as received, which shows that it is relative to the cell: 55, 12 in cell 1
  // 1 arrives as 5, 2.
  void onDragEnterCell(int32_t row, int32_t column, const CPoint& p, IDataPackage*, CDataBrowser*) override {
    log.push_back("enter " + std::to_string(row) + " " + std::to_string(column) + " " + num(p.x) + " " + num(p.y));
  }
  void onDragMoveInCell(int32_t row, int32_t column, const CPoint&, IDataPackage*, CDataBrowser*) override {
    log.push_back("move " + std::to_string(row) + " " + std::to_string(column));
  }
  void onDragExitCell(int32_t row, int32_t column, IDataPackage*, CDataBrowser*) override {
    log.push_back("exit " + std::to_string(row) + " " + std::to_string(column));
  }
  bool onDropInCell(int32_t row, int32_t column, const CPoint& p, IDataPackage*, CDataBrowser*) override {
    log.push_back("drop " + std::to_string(row) + " " + std::to_string(column) + " " + num(p.x) + " " + num(p.y));
    return true;
  }
  void cellTextChanged(int32_t row, int32_t column, UTF8StringPtr text, CDataBrowser*) override {
    log.push_back("text " + std::to_string(row) + " " + std::to_string(column) + " " + text);
  }
};

struct Browser {
  // The browser gets the delegate's address, so the delegate must be declared before the Browser
  // and outlive it. No frame is involved, so the layout is requested by hand.
  explicit Browser(TableDelegate& db, int32_t style = CScrollView::kDontDrawFrame, CRect r = CRect(0, 0, 200, 100))
      : browser(owned(new CDataBrowser(r, &db, style, 16))) {
    browser->recalculateLayout(true);
  }
  CDataBrowserView* view() const { return browser->getDataBrowserView(); }
  CMouseEventResult click(CCoord x, CCoord y, uint32_t buttons = kL) {
    // Goes directly to the inner view, so the coordinates are those of the rows, with 0, 0 at the
    // top left of the first cell. The handler takes the point by reference, hence the named
    // variable.
    CPoint p(x, y);
    return view()->onMouseDown(p, buttons);
  }
  // Sends a key with no character, just the virtual code. The result is 1 for a key the browser
  // used and -1 for one it did not.
  int32_t key(uint8_t virt, uint8_t modifier = 0) {
    KeyCode k{0, virt, modifier};
    return browser->onKeyDown(k);
  }
  SharedPointer<CDataBrowser> browser;
};

TEST(DataBrowser, SelectionClampsAndReportsOnlyChanges) {
  TableDelegate db;
  Browser b(db);
  // Ten rows end at index 9, so setSelectedRow pulls 25 down to 9.
  b.browser->setSelectedRow(25);
  EXPECT_EQ(b.browser->getSelection(), (CDataBrowser::Selection{9}));
  EXPECT_EQ(db.selectionChanges, 1);
  // Unlike setSelectedRow, selectRow does not clamp: row 10 is ignored and row 9 stays selected.
  b.browser->selectRow(10);  // beyond the last row
  b.browser->setSelectedRow(9);  // the one selected row again: no report
  EXPECT_EQ(db.selectionChanges, 1);
  b.browser->selectRow(3);  // single selection: replaces
  EXPECT_EQ(b.browser->getSelection(), (CDataBrowser::Selection{3}));
  EXPECT_EQ(db.selectionChanges, 2);
  // Emptying the selection is a change too and brings the third report.
  b.browser->unselectRow(3);
  EXPECT_EQ(b.browser->getSelectedRow(), -1);
  b.browser->setSelectedRow(-1);  // already empty: no report
  EXPECT_EQ(db.selectionChanges, 3);

  // Fewer rows: a remembered selection beyond them goes, and that is reported.
  b.browser->setSelectedRow(8);
  // Taken after row 8 was selected, because that selection is itself reported.
  const int before = db.selectionChanges;
  // Rows now end at 4, so the remembered row 8 no longer exists. The true passed to
  // recalculateLayout asks for the selection to be kept where possible.
  db.rows = 5;
  b.browser->recalculateLayout(true);
  EXPECT_TRUE(b.browser->getSelection().empty());
  EXPECT_EQ(db.selectionChanges, before + 1);

  // No rows at all: nothing can be selected.
  db.rows = 0;
  b.browser->recalculateLayout(true);
  b.browser->setSelectedRow(3);
  EXPECT_TRUE(b.browser->getSelection().empty());
}

TEST(DataBrowser, MultipleSelectionWithModifiers) {
  TableDelegate db;
  Browser b(db, CScrollView::kDontDrawFrame | CDataBrowser::kMultiSelectionStyle);
  b.browser->selectRow(7);
  b.browser->selectRow(2);
  b.browser->setSelectedRow(2);  // re-selected with another row selected: one report, only row 2
  EXPECT_EQ(b.browser->getSelection(), (CDataBrowser::Selection{2}));

  // 55 / 10 gives row 5. The selection keeps the order in which rows joined, which the comparisons
  // below rely on.
  EXPECT_EQ(b.click(5, 55, kL | CButtonState::kShift), kMouseEventHandled);  // row 5 after 2
  EXPECT_EQ(b.browser->getSelection(), (CDataBrowser::Selection{2, 3, 4, 5}));
  // The range runs from row 5, the last to join, up to row 0. Rows 2 to 5 are already present and
  // keep their places; 0 and 1 are appended.
  b.click(5, 5, kL | CButtonState::kShift);  // row 0 before 5: 0 and 1 join
  EXPECT_EQ(b.browser->getSelection(), (CDataBrowser::Selection{2, 3, 4, 5, 0, 1}));
  b.click(5, 35, kL | CButtonState::kControl);  // toggles 3 off
  EXPECT_EQ(b.browser->getSelection(), (CDataBrowser::Selection{2, 4, 5, 0, 1}));
  // x = 60 lies in the second column, which starts at 50, so the delegate is told of column 1.
  b.click(60, 95, kL);  // plain click: row 9 alone
  EXPECT_EQ(b.browser->getSelection(), (CDataBrowser::Selection{9}));
  EXPECT_EQ(db.log.back(), "down 9 1");

  // The selected row is the first one selected; a shift range runs from the last one selected.
  b.click(5, 85, kL);                            // row 8 alone
  b.click(5, 15, kL | CButtonState::kControl);  // row 1 joins last
  EXPECT_EQ(b.browser->getSelectedRow(), 8);
  b.click(5, 35, kL | CButtonState::kShift);  // row 3 after 1: 1 to 3, not 3 to 8
  EXPECT_EQ(b.browser->getSelection(), (CDataBrowser::Selection{8, 1, 2, 3}));
  EXPECT_EQ(b.key(VKEY_DOWN), 1);  // from row 8: 9
  EXPECT_EQ(b.browser->getSelection(), (CDataBrowser::Selection{9}));
}

TEST(DataBrowser, CellsUnderPoints) {
  TableDelegate db;
  Browser b(db);
  struct Case {
    CCoord x, y;
    int32_t row, column;
  };
  // Left and top edges belong to a cell, right and bottom edges do not: 49.9 is still column 0, 50
  // is column 1.
  const Case cases[] = {
      {0, 0, 0, 0},    {49.9, 9.9, 0, 0}, {50, 10, 1, 1}, {99.9, 99, 9, 1},
      {100, 5, -1, -1},  // right of the last column
      {5, -3, -1, -1},   // above the first row: no cell, not row 0
      {5, 100, -1, -1},  // 100 / 10 = row 10, one past the last
      {5, 1e300, -1, -1},  // far below: no row number fits
  };
  for (const Case& c : cases) {
    CDataBrowser::Cell cell;
    // The result is read from the cell, which holds -1, -1 where no cell is found.
    b.view()->getCell(CPoint(c.x, c.y), cell);
    EXPECT_EQ(cell, CDataBrowser::Cell(c.row, c.column)) << c.x << " " << c.y;
  }
  // A press outside every cell is handled and selects nothing; releases and moves there are not handled.
  EXPECT_EQ(b.click(150, 5), kMouseEventHandled);
  EXPECT_TRUE(b.browser->getSelection().empty());
  CPoint p(150, 5);
  EXPECT_EQ(b.view()->onMouseUp(p, kL), kMouseEventNotHandled);

  // Rows without height hold no cell and give no page step.
  db.rowHeight = 0;
  CDataBrowser::Cell cell;
  EXPECT_FALSE(b.view()->getCell(CPoint(5, 5), cell));
  // The key still counts as used although no page step can be worked out.
  EXPECT_EQ(b.key(VKEY_PAGEDOWN), 1);
  EXPECT_TRUE(b.browser->getSelection().empty());
}

TEST(DataBrowser, KeysMoveTheSelection) {
  TableDelegate db;
  Browser b(db);
  EXPECT_EQ(b.key(VKEY_DOWN), 1);  // from nothing: row 0
  EXPECT_EQ(b.browser->getSelectedRow(), 0);
  EXPECT_EQ(b.key(VKEY_UP), 1);  // stays at 0
  EXPECT_EQ(b.browser->getSelectedRow(), 0);
  EXPECT_EQ(b.key(VKEY_PAGEDOWN), 1);  // 100 high / 10 = 10 rows: clamped to the last
  EXPECT_EQ(b.browser->getSelectedRow(), 9);
  const int reports = db.selectionChanges;
  EXPECT_EQ(b.key(VKEY_DOWN), 1);  // the last row keeps its selection
  EXPECT_EQ(b.browser->getSelectedRow(), 9);
  EXPECT_EQ(db.selectionChanges, reports);
  // From row 9 a page of 10 would lead to -1, which is raised to 0.
  EXPECT_EQ(b.key(VKEY_PAGEUP), 1);
  EXPECT_EQ(b.browser->getSelectedRow(), 0);
  // A modifier turns an arrow key into one the browser leaves to others, as it does with Left.
  EXPECT_EQ(b.key(VKEY_DOWN, MODIFIER_SHIFT), -1);
  EXPECT_EQ(b.key(VKEY_LEFT), -1);

  // Page steps count the whole rows that fit: 35 / 10 = 3.
  TableDelegate tall;
  tall.rows = 20;
  Browser small(tall, CScrollView::kDontDrawFrame, CRect(0, 0, 200, 35));
  // The first Down selects row 0, so the page step of 3 ends at row 3.
  small.key(VKEY_DOWN);
  small.key(VKEY_PAGEDOWN);
  EXPECT_EQ(small.browser->getSelectedRow(), 3);

  // An empty browser changes nothing.
  db.rows = 0;
  b.browser->recalculateLayout(false);
  EXPECT_EQ(b.key(VKEY_DOWN), 1);
  EXPECT_TRUE(b.browser->getSelection().empty());
}

TEST(DataBrowser, RowLinesWidenThePitchAndAreDrawn) {
  TableDelegate db;
  db.rows = 3;
  db.lineWidth = 1;
  Browser b(db, CScrollView::kDontDrawFrame | CDataBrowser::kDrawRowLines | CDataBrowser::kDrawColumnLines);
  // Pitch 10 + 1: row 2 starts at 22; column 1 at 50 + 1.
  EXPECT_EQ(b.browser->getCellBounds(CDataBrowser::Cell(2, 1)), CRect(51, 22, 101, 33));
  b.browser->setSelectedRow(1);
  auto context = owned(new HeadlessDrawContext(CRect(0, 0, 300, 300)));
  // Drops earlier entries, so that index 0 is the first cell drawn. Cells come row by row with two
  // columns, which puts row 1, column 1 at index 3.
  db.log.clear();
  b.view()->drawRect(context, CRect(0, 0, 300, 300));
  // Each cell rectangle is the cell enlarged by 1 to the right and bottom: 11 high.
  EXPECT_EQ(db.log[0], "cell 0 0 0 0 51 11 0");
  // Right is 51 + 51 = 102 and bottom 11 + 11 = 22. The closing 2 is the flags value of the
  // selected row; row 0 above has 0.
  EXPECT_EQ(db.log[3], "cell 1 1 51 11 102 22 2");
  const std::vector<std::string> calls = context->getCalls();
  // The view is at least as large as the browser: lines run over its 200 x 100.
  EXPECT_EQ(calls.back(), "drawLines 0 11 200 11 0 22 200 22 0 33 200 33 51 0 51 100");
}

TEST(DataBrowser, HeaderBordersResizeColumns) {
  TableDelegate db;
  db.maxWidth = 60;  // start width 50 + 10
  Browser b(db, CScrollView::kDontDrawFrame | CDataBrowser::kDrawHeader);
  CDataBrowserHeader* header = b.browser->getHeader();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->getViewSize(), CRect(0, 0, 100, 10));
  // A border is caught from a short distance. These two points fix its reach on the left as at
  // least 3 and less than 6.
  EXPECT_EQ(header->getColumnAt(CPoint(47, 5)), 0);   // 3 points left of the border
  EXPECT_EQ(header->getColumnAt(CPoint(44, 5)), -1);  // 6 points left of it
  EXPECT_EQ(header->getColumnAt(CPoint(97, 5)), 1);
  EXPECT_EQ(header->getColumnAt(CPoint(47, 10)), -1);  // below the header

  CPoint p(44, 5);
  // A press away from the borders starts no resize, and the result says that no moves or release
  // are wanted.
  EXPECT_EQ(header->onMouseDown(p, kL), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  p = CPoint(47, 5);
  EXPECT_EQ(header->onMouseDown(p, kL), kMouseEventHandled);
  // Moves are measured from the press at 47 and the width of 50 at that moment: 50 + 20 = 70, cut
  // to 60.
  p = CPoint(67, 5);  // 20 to the right, the maximum is 10 more
  EXPECT_EQ(header->onMouseMoved(p, kL), kMouseEventHandled);
  EXPECT_EQ(db.widths[0], 60);
  EXPECT_EQ(header->getViewSize(), CRect(0, 0, 110, 10));  // laid out again
  p = CPoint(10, 5);  // 37 to the left: 13, raised to the minimum
  header->onMouseMoved(p, kL);
  EXPECT_EQ(db.widths[0], 20);
  header->onMouseUp(p, kL);

  // A column whose limits are equal cannot be resized.
  db.maxWidth = db.minWidth = 20;
  // The first column is now 20 wide, so 17 is again 3 points left of its border. The press is
  // refused because of the limits, not because it misses.
  p = CPoint(17, 5);
  EXPECT_EQ(header->onMouseDown(p, kL), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
}

TEST(DataBrowser, DragsFollowTheCellsAndDropsAlwaysAsk) {
  TableDelegate db;
  Browser b(db);
  auto drag = CDropSource::create("x", 1, IDataPackage::kText);
  b.view()->onDragEnter(drag, CPoint(55, 12));
  b.view()->onDragMove(drag, CPoint(56, 13));
  // Going from cell 1 1 to cell 1 0 gives an exit and then an enter, with no move entry for either
  // cell.
  b.view()->onDragMove(drag, CPoint(5, 13));
  // No cell lies at x = 150, so the old cell is left and none is entered.
  b.view()->onDragMove(drag, CPoint(150, 13));
  b.view()->onDragMove(drag, CPoint(5, 25));
  b.view()->onDragLeave(drag, CPoint(5, 25));
  // A drop outside the cells is still put to the delegate, with row and column -1 and the point
  // unshifted. In the next one 57, 23 becomes 7, 3 within cell 2 1.
  EXPECT_TRUE(b.view()->onDrop(drag, CPoint(150, 3)));
  EXPECT_TRUE(b.view()->onDrop(drag, CPoint(57, 23)));
  EXPECT_EQ(db.log, (std::vector<std::string>{"enter 1 1 5 2", "move 1 1", "exit 1 1", "enter 1 0 5 3", "exit 1 0",
                                              "enter 2 0 5 5", "exit 2 0", "drop -1 -1 150 3", "drop 2 1 7 3"}));
}

class DataBrowserFrameTest : public FrameTest {
protected:
  void SetUp() override {
    // This override replaces the base fixture's SetUp, so the base version has to be called by
    // hand, and before the frame is used.
    FrameTest::SetUp();
    frame->platformOnActivate(true);
  }
  TableDelegate db;  // outlives the frame's views
};

TEST_F(DataBrowserFrameTest, CellEditReportsItsTextAndGoes) {
  auto* browser = new CDataBrowser(CRect(0, 0, 200, 100), &db, CScrollView::kDontDrawFrame, 16);
  frame->addView(browser);
  EXPECT_TRUE(browser->beginTextEdit(CDataBrowser::Cell(2, 1), "old"));
  // beginTextEdit returns no editor; the test gets hold of it as the view that now has the focus.
  auto* edit = dynamic_cast<CTextEdit*>(frame->getFocusView());
  ASSERT_NE(edit, nullptr);
  // Column 1 spans 50 to 100 and row 2 spans 20 to 30, so the editor covers the cell exactly.
  EXPECT_EQ(edit->getViewSize(), CRect(50, 20, 100, 30));
  HeadlessTextEdit* field = window->getLastTextEdit();
  ASSERT_NE(field, nullptr);
  field->userTypes("new");
  field->userLeaves(true);
  EXPECT_EQ(db.log.back(), "text 2 1 new");
  EXPECT_EQ(frame->getFocusView(), browser->getDataBrowserView());
  // By now the editor may have been deleted, so the pointer serves just as an address to look for
  // and is not dereferenced.
  EXPECT_FALSE(browser->getScrollContainer()->isChild(edit));
}

// ---- the string-list source ----

struct Listener : IGenericStringListDataBrowserSourceSelectionChanged {
  void rowSelected(int32_t row, GenericStringListDataBrowserSource*) override {
    log.push_back("selected " + std::to_string(row));
  }
  void rowDoubleClicked(int32_t row, GenericStringListDataBrowserSource*) override {
    log.push_back("double " + std::to_string(row));
  }
  std::vector<std::string> log;
};

class StringListTest : public DataBrowserFrameTest {
protected:
  void attach() {
    // The source is handed the addresses of texts and listener, so both must stay alive while it
    // is in use. Tests that need other source settings skip attach and build their own.
    source = owned(new GenericStringListDataBrowserSource(&texts, &listener));
    browser = new CDataBrowser(CRect(0, 0, 200, 100), source, CScrollView::kDontDrawFrame, 16);
    frame->addView(browser);
  }
  // Returns 1 when the key was used, for a character when the typed keys match a row, and -1
  // otherwise.
  int32_t type(int32_t character, uint8_t virt = 0, uint8_t modifier = 0) {
    KeyCode k{character, virt, modifier};
    return browser->onKeyDown(k);
  }
  // Mixed case on purpose: typed keys are kept in upper case, and matching has to ignore the case
  // of the texts.
  GenericStringListDataBrowserSource::StringVector texts{"Alpha", "beta", "Gamma"};
  Listener listener;
  SharedPointer<GenericStringListDataBrowserSource> source;
  CDataBrowser* browser{nullptr};
};

TEST_F(StringListTest, TypeAheadExpiresASecondAfterTheLastKey) {
  attach();
  EXPECT_EQ(type('b'), 1);
  EXPECT_EQ(browser->getSelectedRow(), 1);
  // One unit short of the limit, so the next key is added to the B instead of starting afresh.
  platform.advance(999);
  EXPECT_EQ(type('g'), -1);  // looks for "BG"
  EXPECT_EQ(source->getTypedKeys(), "BG");
  EXPECT_EQ(type('a', 0, MODIFIER_CONTROL), -1);  // modifiers and virtual keys leave the keys alone
  EXPECT_EQ(type(0, VKEY_LEFT), -1);
  EXPECT_EQ(source->getTypedKeys(), "BG");
  // The wait counts from the G, not from the B. At exactly 1000 the keys are gone, even though the
  // last search found nothing.
  platform.advance(1000);
  EXPECT_TRUE(source->getTypedKeys().empty());
  // With the keys cleared, g stands alone and finds Gamma in row 2.
  EXPECT_EQ(type('g'), 1);
  EXPECT_EQ(browser->getSelectedRow(), 2);
  platform.advance(1000);
  // A text shorter than the typed keys never matches; space counts as a character.
  EXPECT_EQ(type('B'), 1);
  EXPECT_EQ(type('E'), 1);
  EXPECT_EQ(type('T'), 1);
  EXPECT_EQ(type('A'), 1);
  // Five typed characters against the four of "beta" find no row, yet the space stays in the typed
  // keys.
  EXPECT_EQ(type(0, VKEY_SPACE), -1);
  EXPECT_EQ(source->getTypedKeys(), "BETA ");
  // E, T and A matched row 1 while it was already selected, so they add no entries here.
  EXPECT_EQ(listener.log, (std::vector<std::string>{"selected 1", "selected 2", "selected 1"}));
}

TEST_F(StringListTest, RowHeightFollowsTheFont) {
  // Built without a listener or a browser, which is why the calls below pass a null browser.
  source = owned(new GenericStringListDataBrowserSource(&texts));
  auto font = owned(new CFontDesc("Arial", 12));
  source->setupUI(CColor(), CColor(), CColor(), CColor(), CColor(), font);
  // Headless metrics of 12: ascent 9.6 + descent 2.4 + leading 14.4 + 2.5 = 28.9, floored.
  EXPECT_EQ(source->getRowHeight(nullptr), 28);
  platform.setFailFonts(true);
  // A fresh font object, so that a platform font obtained before the failure was switched on
  // cannot be used.
  auto plain = owned(new CFontDesc("Arial", 12));
  source->setupUI(CColor(), CColor(), CColor(), CColor(), CColor(), plain);
  EXPECT_EQ(source->getRowHeight(nullptr), 14);  // no platform font: size + 2
  // An explicit height of 0 is taken as given and does not fall back to the font.
  source->setupUI(CColor(), CColor(), CColor(), CColor(), CColor(), plain, 0);
  EXPECT_EQ(source->getRowHeight(nullptr), 0);
  // A null list is accepted and counts as having no rows.
  source->setStringList(nullptr);
  EXPECT_EQ(source->getNumRows(nullptr), 0);
}

TEST_F(StringListTest, DoubleClicksAreReported) {
  attach();
  // A single click on row 2 is not reported to the listener, so the log below holds just the
  // double click on row 1.
  EXPECT_EQ(source->onCellMouseDown(CPoint(), kL, 2, 0, browser), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  source->onCellMouseDown(CPoint(), kL | CButtonState::kDoubleClick, 1, 0, browser);
  EXPECT_EQ(listener.log, (std::vector<std::string>{"double 1"}));
}

TEST_F(StringListTest, SelectionIsPalerWithoutTheFocus) {
  attach();
  // Draws row 0 as selected into a new context and returns the fill colour of its last rectangle.
  // The rfind test with position 0 means that the call's text starts with drawRect.
  auto fillOfSelection = [&]() {
    auto context = owned(new HeadlessDrawContext(CRect(0, 0, 300, 300)));
    source->drawCell(context, CRect(0, 0, 100, 10), 0, 0, CDataBrowser::kRowSelected, browser);
    CColor fill;
    for (const auto& p : context->getPrimitives())
      if (p.call.rfind("drawRect", 0) == 0)
        fill = p.state.fillColor;  // the last fill is the selection's
    return fill;
  };
  // The focus has to be on the inner view, not on the browser around it, for the full colour to
  // appear.
  frame->setFocusView(browser->getDataBrowserView());
  EXPECT_EQ(fillOfSelection(), CColor(0, 0, 255, 255));
  frame->setFocusView(nullptr);
  const CColor pale = fillOfSelection();
  // Blue at half saturation: red and green 255 * (1 - 0.5) = 127.5.
  EXPECT_NEAR(pale.red, 127.5, 0.5);
  // Losing saturation lifts red and green equally, while blue and alpha keep their 255.
  EXPECT_EQ(pale.red, pale.green);
  EXPECT_EQ(pale.blue, 255);
  EXPECT_EQ(pale.alpha, 255);
}

TEST_F(StringListTest, ARowOutsideTheListDrawsOnlyItsBackground) {
  attach();
  // Must exist before drawCell is called, so that the reports raised there are recorded.
  AssertionRecorder assertions;
  auto context = owned(new HeadlessDrawContext(CRect(0, 0, 300, 300)));
  // Three texts fill rows 0 to 2, so row 3 is one past the end.
  source->drawCell(context, CRect(0, 0, 100, 10), 3, 1, 0, browser);
  EXPECT_EQ(assertions.reports,
            (std::vector<std::string>{"cdatabrowser:1278", "cdatabrowser:1279", "cdatabrowser:1233",
                                      "cdatabrowser:1263"}));
  for (const std::string& call : context->getCalls())
    EXPECT_EQ(call.rfind("drawString", 0), std::string::npos) << call;
  // The context is used again, so the earlier calls and reports are cleared first. Row 2 is the
  // last valid row and serves as the counterpart: no reports, and its text is drawn.
  context->clearPrimitives();
  assertions.reports.clear();
  source->drawCell(context, CRect(0, 0, 100, 10), 2, 0, 0, browser);
  EXPECT_TRUE(assertions.reports.empty());
  bool drewText = false;
  for (const std::string& call : context->getCalls())
    drewText = drewText || call.find("Gamma") != std::string::npos;
  EXPECT_TRUE(drewText);
}

}  // namespace
