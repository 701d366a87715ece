// A scrolling table whose rows and columns come from a delegate: optional header row with
// draggable column borders, row and column lines, single or multiple selection, keyboard
// navigation, in-place cell text editing and drag and drop per cell. The browser draws
// nothing itself; the delegate sizes and draws every cell and header cell.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "ccolor.h"
#include "cscrollview.h"
#include "ifocusdrawing.h"

namespace QPNGUI {

class CDataBrowser;
class CDataBrowserView;
class CDataBrowserHeader;
class CTextEdit;

// Supplies the counts, sizes and drawing for a browser. The row and column counts, column width,
// row height and both draw calls are pure virtual; the rest have defaults, so a plain read-only
// table needs just those six. Each of these calls passes the browser, so one delegate can serve
// several of them.
class IDataBrowserDelegate {
public:
  virtual ~IDataBrowserDelegate() = default;

  virtual int32_t getNumRows(CDataBrowser* browser) = 0;
  virtual int32_t getNumColumns(CDataBrowser* browser) = 0;
  // False: the column has no size limits and cannot be resized.
  virtual bool getColumnDescription(int32_t index, CCoord& minWidth, CCoord& maxWidth, CDataBrowser* browser) {
    (void)index, (void)minWidth, (void)maxWidth, (void)browser;
    // The two limits are left untouched here, so a caller may read minWidth and maxWidth only
    // after a true result.
    return false;
  }
  virtual CCoord getColumnWidth(int32_t index, CDataBrowser* browser) = 0;
  // The default drops the new width. The browser classes have no field for column widths, so a
  // delegate with resizable columns has to store the width here and return it from getColumnWidth.
  virtual void setColumnWidth(int32_t index, const CCoord& width, CDataBrowser* browser) {
    (void)index, (void)width, (void)browser;
  }
  virtual CCoord getRowHeight(CDataBrowser* browser) = 0;
  // A header is as tall as a row unless this is overridden.
  virtual CCoord getHeaderHeight(CDataBrowser* browser) { return getRowHeight(browser); }
  virtual bool getLineWidthAndColor(CCoord& width, CColor& color, CDataBrowser* browser) {
    (void)width, (void)color, (void)browser;
    // As with the column limits, false leaves width and color unset.
    return false;
  }
  virtual void browserAttached(CDataBrowser* browser) { (void)browser; }
  virtual void browserRemoved(CDataBrowser* browser) { (void)browser; }
  // Pure virtual even for a browser without the header style; such a delegate still needs a body,
  // which may be empty.
  virtual void drawHeader(CDrawContext* context, const CRect& size, int32_t column, int32_t flags,
                            CDataBrowser* browser) = 0;
  // Test flags with a bitwise and against kRowSelected (value 2) rather than with ==, so that
  // further bits do not break the test.
  virtual void drawCell(CDrawContext* context, const CRect& size, int32_t row, int32_t column, int32_t flags,
                          CDataBrowser* browser) = 0;
  virtual CMouseEventResult onCellMouseDown(const CPoint& where, const CButtonState& buttons, int32_t row,
                                          int32_t column, CDataBrowser* browser) {
    (void)where, (void)buttons, (void)row, (void)column, (void)browser;
    // This result claims the press but asks for no move or up events. A delegate that wants to
    // follow a press through onCellMouseMoved and onCellMouseUp has to override this method too.
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  virtual CMouseEventResult onCellMouseMoved(const CPoint& where, const CButtonState& buttons, int32_t row,
                                           int32_t column, CDataBrowser* browser) {
    (void)where, (void)buttons, (void)row, (void)column, (void)browser;
    return kMouseEventNotHandled;
  }
  virtual CMouseEventResult onCellMouseUp(const CPoint& where, const CButtonState& buttons, int32_t row,
                                        int32_t column, CDataBrowser* browser) {
    (void)where, (void)buttons, (void)row, (void)column, (void)browser;
    return kMouseEventNotHandled;
  }
  virtual void onDragEnterBrowser(IDataPackage* drag, CDataBrowser* browser) { (void)drag, (void)browser; }
  virtual void onDragExitBrowser(IDataPackage* drag, CDataBrowser* browser) { (void)drag, (void)browser; }
  virtual void onDragEnterCell(int32_t row, int32_t column, const CPoint& where, IDataPackage* drag,
                                 CDataBrowser* browser) {
    (void)row, (void)column, (void)where, (void)drag, (void)browser;
  }
  virtual void onDragMoveInCell(int32_t row, int32_t column, const CPoint& where, IDataPackage* drag,
                                  CDataBrowser* browser) {
    (void)row, (void)column, (void)where, (void)drag, (void)browser;
  }
  virtual void onDragExitCell(int32_t row, int32_t column, IDataPackage* drag, CDataBrowser* browser) {
    (void)row, (void)column, (void)drag, (void)browser;
  }
  virtual bool onDropInCell(int32_t row, int32_t column, const CPoint& where, IDataPackage* drag,
                              CDataBrowser* browser) {
    (void)row, (void)column, (void)where, (void)drag, (void)browser;
    // False reports that the drop was not taken.
    return false;
  }
  // Carries no rows; read the new state from browser->getSelection().
  virtual void selectionChanged(CDataBrowser* browser) { (void)browser; }
  // The text comes as a bare pointer without ownership, so a delegate that keeps it should store
  // its own copy.
  virtual void cellTextChanged(int32_t row, int32_t column, UTF8StringPtr newText, CDataBrowser* browser) {
    (void)row, (void)column, (void)newText, (void)browser;
  }
  virtual void setupCellTextEdit(int32_t row, int32_t column, CTextEdit* textEditControl,
                                   CDataBrowser* browser) {
    (void)row, (void)column, (void)textEditControl, (void)browser;
  }
  virtual int32_t onBrowserKeyDown(const KeyCode& key, CDataBrowser* browser) {
    (void)key, (void)browser;
    return -1;
  }
};

// Joins the delegate, the view of the rows and the optional header inside a scroll view. The
// table's contents stay with the delegate; what is kept here is the selection, as row numbers.
// After rows are inserted or reordered in the data, the same number therefore stands for a
// different row.
class CDataBrowser : public CScrollView {
public:
  // Style bits above the scroll view's (plain constants, so they combine with those).
  static constexpr int32_t kDrawRowLines = 1 << 7;
  static constexpr int32_t kDrawColumnLines = 1 << 8;
  // Styles combine with a bitwise or: row lines plus a header is 128 | 512 = 640.
  static constexpr int32_t kDrawHeader = 1 << 9;
  static constexpr int32_t kMultiSelectionStyle = 1 << 10;
  // These four are second names for the bits above, with equal values, so either set may be used.
  static constexpr int32_t rowLinesStyle = kDrawRowLines;
  static constexpr int32_t columnLinesStyle = kDrawColumnLines;
  static constexpr int32_t headerStyle = kDrawHeader;
  static constexpr int32_t multipleSelectionStyle = kMultiSelectionStyle;

  // Cell draw flags.
  enum : int32_t { kRowSelected = 1 << 1 };

  // Names a cell by zero-based row and column; the default of -1 in both means no cell.
  struct Cell {
    int32_t row{-1};
    int32_t column{-1};
    Cell() = default;
    Cell(int32_t row, int32_t column) : row(row), column(column) {}
    // Checks the lower bounds only. Cell(500, 0) is valid even in a table of ten rows, so compare
    // with the delegate's counts before using it as an index.
    bool isValid() const { return row >= 0 && column >= 0; }
    // Compares the raw numbers: two default cells are equal, but Cell(-1, 3) and Cell() differ
    // although both are invalid.
    bool operator==(const Cell& o) const { return row == o.row && column == o.column; }
  };
  using Selection = std::vector<int32_t>;

  // A delegate that is also an IReference is held with a reference.
  CDataBrowser(const CRect& size, IDataBrowserDelegate* delegate, int32_t style = 0, CCoord scrollbarWidth = 16,
               CBitmap* background = nullptr);
  ~CDataBrowser() override;

  // Lays out header and rows again; call after the delegate's data changed.
  virtual void recalculateLayout(bool rememberSelection = false);
  virtual void invalidateCell(const Cell& cell);
  virtual void invalidateRow(int32_t row);
  virtual void makeRowVisible(int32_t row);
  virtual CRect getCellBounds(const Cell& cell);
  virtual int32_t getSelectedRow() const;  // the first selected row, -1 when none
  virtual void setSelectedRow(int32_t row, bool makeVisible = false);
  virtual void selectRow(int32_t row);
  virtual void unselectRow(int32_t row);
  virtual void unselectAll();
  // Refers to the live vector. Changing the selection can invalidate iterators into it, so copy it
  // before a loop that selects or unselects rows.
  const Selection& getSelection() const { return selection; }
  // Opens a text edit over the cell; it reports its text (cellTextChanged) when it loses the focus.
  virtual bool beginTextEdit(const Cell& cell, UTF8StringPtr initialText);
  // Check isValid on the result, since the return type has no other way to tell that no cell was
  // hit.
  Cell getCellAt(const CPoint& where) const;  // where in browser coordinates

  IDataBrowserDelegate* getDelegate() const { return db; }
  CDataBrowserView* getDataBrowserView() const { return dbView; }
  // The pointer starts as null and the header row is optional, so test it before use.
  CDataBrowserHeader* getHeader() const { return dbHeader; }

  // Row and column pitch (with the line width of their line style).
  CCoord getLineWidth(CColor* color = nullptr);
  CCoord getRowPitch();
  CCoord getColumnPitch(int32_t column);

  // ---- CView / CViewContainer ----
  CMessageResult notify(CBaseObject* sender, IdStringPtr message) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  int32_t onKeyDown(KeyCode& keyCode) override;
  void setViewSize(const CRect& size, bool invalid = true) override;
  void setAutosizeFlags(uint32_t flags) override;
  bool wantsFocus() const override;
  void setWantsFocus(bool state) override;
  bool removed(CView* parent) override;
  bool attached(CView* parent) override;
  // A browser cannot be duplicated; code that copies views generically has to expect null here.
  CBaseObject* newCopy() const override { return nullptr; }

private:
  // A bare pointer, also handed to the view and the header. A delegate that is not reference
  // counted must outlive all three.
  IDataBrowserDelegate* db;
  CDataBrowserView* dbView{nullptr};
  CDataBrowserHeader* dbHeader{nullptr};
  CViewContainer* dbHeaderContainer{nullptr};
  Selection selection;
};

// Shows the rows and takes their mouse, key and drag events. It has no field for the cell under a
// drag; the two attribute keys below are there for its row and column.
class CDataBrowserView : public CView, public IFocusDrawing {
public:
  // The row and column keys must stay different from each other and from other attributes set on
  // the same view, or one value would overwrite another.
  static constexpr CViewAttributeID kDragRowAttribute = 0x76646472;     // 'vddr'
  static constexpr CViewAttributeID kDragColumnAttribute = 0x76646463;  // 'vddc'

  CDataBrowserView(const CRect& size, IDataBrowserDelegate* db, CDataBrowser* browser);

  CRect getRowBounds(int32_t row);
  // where in the parent's coordinates, as the view's own rectangle.
  bool getCell(const CPoint& where, CDataBrowser::Cell& cell);

  void draw(CDrawContext* context) override;
  void drawRect(CDrawContext* context, const CRect& updateRect) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override;
  int32_t onKeyDown(KeyCode& keyCode) override;
  bool onDrop(IDataPackage* drag, const CPoint& where) override;
  void onDragEnter(IDataPackage* drag, const CPoint& where) override;
  void onDragLeave(IDataPackage* drag, const CPoint& where) override;
  void onDragMove(IDataPackage* drag, const CPoint& where) override;
  // False asks for the focus to be drawn beneath the view, so it does not cover what the delegate
  // paints in the cells.
  bool drawFocusOnTop() override { return false; }
  bool getFocusPath(CGraphicsPath& outPath) override;

private:
  CDataBrowser::Cell getDragCell() const;
  void setDragCell(const CDataBrowser::Cell& cell);
  CPoint inCell(const CPoint& where, const CDataBrowser::Cell& cell);

  IDataBrowserDelegate* db;
  // An uncounted back pointer; a counted one would form a cycle with the browser that holds this
  // view.
  CDataBrowser* browser;
};

// Shows the column titles and lets the user drag column borders. A drag spans several mouse
// events, so its state is kept in the three fields at the end. With a right border at x = 100 and
// a grip of 5, a press at 97 takes the border and one at 90 does not.
class CDataBrowserHeader : public CView {
public:
  // A press this close to a column's right border (and left of it) grabs the border.
  static constexpr CCoord kResizeGrip = 5;

  CDataBrowserHeader(const CRect& size, IDataBrowserDelegate* db, CDataBrowser* browser);

  int32_t getColumnAt(const CPoint& where);

  void draw(CDrawContext* context) override;
  void drawRect(CDrawContext* context, const CRect& updateRect) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
  CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override;

private:
  // minWidth and maxWidth are outputs. They mean something only after a true result, because the
  // delegate's default leaves them unset.
  bool isResizable(int32_t column, CCoord& minWidth, CCoord& maxWidth);
  void setCursor(CCursorType type);

  IDataBrowserDelegate* db;
  CDataBrowser* browser;
  CPoint mouseStartPoint;
  // Starts at -1, which is no column index, so that column 0 is not mistaken for a pressed one.
  int32_t mouseColumn{-1};
  CCoord startWidth{0};
};

}  // namespace QPNGUI
