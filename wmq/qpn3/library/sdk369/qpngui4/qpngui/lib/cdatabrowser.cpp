/*
 * Shows a scrollable table whose counts, sizes, cell drawing and reactions all come from a
 * delegate. CDataBrowser owns the selection and the layout, CDataBrowserView draws the rows and
 * turns mouse, key and drag events into cells, and CDataBrowserHeader draws the column titles and
 * resizes columns by dragging. Drawing, hit testing and cell bounds share getRowPitch and
 * getColumnPitch, so they must keep using them to stay aligned. Attaching, resizing and column
 * drags run recalculateLayout; after a change of the delegate's row or column data it has to run
 * again, as contents and selection are fitted there.
 */
#include "cdatabrowser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cdrawcontext.h"
#include "cframe.h"
#include "cgraphicspath.h"
#include "clinestyle.h"
#include "controls/cscrollbar.h"
#include "controls/ctextedit.h"
#include "kitmessages.h"

namespace QPNGUI {

namespace {

// Both are stored on the text edit itself, so that notify can tell which cell an edit belongs to
// without the browser keeping any editing state.
constexpr CViewAttributeID kCellEditRowAttribute = 0x726F7720;     // 'row '
constexpr CViewAttributeID kCellEditColumnAttribute = 0x636F6C20;  // 'col '

// A four-byte attribute; -1 when absent or of another size.
int32_t readInt32Attribute(const CView* view, CViewAttributeID id) {
  uint32_t size = 0;
  if (!view->getAttributeSize(id, size) || size != sizeof(int32_t))
    return -1;
  int32_t value = -1;
  uint32_t outSize = 0;
  if (!view->getAttribute(id, sizeof(value), &value, outSize))
    return -1;
  return value;
}

bool writeInt32Attribute(CView* view, CViewAttributeID id, int32_t value) {
  return view->setAttribute(id, sizeof(value), &value);
}

}  // namespace

// ---- CDataBrowser ----

CDataBrowser::CDataBrowser(const CRect& size, IDataBrowserDelegate* delegate, int32_t style, CCoord scrollbarWidth,
                           CBitmap* background)
    : CScrollView(size, CRect(0, 0, 0, 0), style, scrollbarWidth, background), db(delegate) {
  setTransparency(true);
  // A reference-counted delegate is held for the browser's lifetime. Any other delegate must
  // outlive the browser, because the destructor still inspects the pointer.
  if (auto* ref = dynamic_cast<IReference*>(db))
    ref->remember();
  dbView = new CDataBrowserView(CRect(0, 0, 0, 0), db, this);
  dbView->setAutosizeFlags(kAutosizeLeft | kAutosizeRight | kAutosizeBottom);
  addView(dbView);
}

CDataBrowser::~CDataBrowser() {
  if (auto* ref = dynamic_cast<IReference*>(db))
    ref->forget();
}

// The delegate is asked only when a line style is set, and its refusal counts as width 0. The
// colour starts as opaque white, and a null pointer means the caller wants the width alone.
CCoord CDataBrowser::getLineWidth(CColor* color) {
  CCoord lineWidth = 0;
  CColor lineColor(255, 255, 255, 255);
  if ((getStyle() & (kDrawRowLines | kDrawColumnLines)) && !db->getLineWidthAndColor(lineWidth, lineColor, this))
    lineWidth = 0;
  if (color)
    *color = lineColor;
  return lineWidth;
}

// Distance from the top of one row to the top of the next: height 20 with a line of 1 gives 21, so
// row 3 starts at 63.
CCoord CDataBrowser::getRowPitch() {
  const CCoord height = db->getRowHeight(this);
  return (getStyle() & kDrawRowLines) ? height + getLineWidth() : height;
}

CCoord CDataBrowser::getColumnPitch(int32_t column) {
  const CCoord width = db->getColumnWidth(column, this);
  return (getStyle() & kDrawColumnLines) ? width + getLineWidth() : width;
}

// Measures the content through the delegate, creates or moves the header, sizes the scroll
// container and dbView, pushes the other children below the header and finally drops selected rows
// that no longer exist. With rememberSelection false the remaining selection is cleared too.
void CDataBrowser::recalculateLayout(bool rememberSelection) {
  const CCoord lineWidth = getLineWidth();
  const CCoord rowHeight = db->getRowHeight(this);
  const CCoord headerHeight = db->getHeaderHeight(this);
  const int32_t numRows = db->getNumRows(this);
  const int32_t numColumns = db->getNumColumns(this);
  const int32_t style = getStyle();

  // Each row counts one line, the last one included: 10 rows of 20 with a line of 1 make 210. This
  // must match getRowPitch.
  const CCoord contentHeight = numRows * rowHeight + ((style & kDrawRowLines) ? numRows * lineWidth : 0);
  CCoord contentWidth = 0;
  for (int32_t i = 0; i < numColumns; ++i)
    contentWidth += db->getColumnWidth(i, this);
  if (style & kDrawColumnLines)
    contentWidth += numColumns * lineWidth;
  CRect newContainerSize(0, 0, contentWidth, contentHeight);

  if (style & kDrawHeader) {
    // The content begins below the header, so its height is added to the new top instead of
    // replacing the bottom.
    newContainerSize.top = headerHeight + lineWidth;
    newContainerSize.bottom = newContainerSize.top + contentHeight;
    CRect headerSize(0, 0, contentWidth, headerHeight + lineWidth);
    if ((style & kHorizontalScrollbar) && getHorizontalScrollbar())
      headerSize.right += getHorizontalScrollbar()->getViewSize().getWidth();
    if (dbHeader) {
      // Only the horizontal scroll offset is applied: the header moves sideways with the columns
      // but stays in place when the rows scroll.
      headerSize.offset(getScrollContainer()->getScrollOffset().x, 0);
      dbHeader->setViewSize(headerSize, true);
      dbHeader->setMouseableArea(headerSize);
    } else {
      // The header gets its own container, which clips it to the browser's width. With a frame,
      // one unit is left free at the left, top and right.
      const CRect containerRect = (style & kDontDrawFrame)
                                      ? CRect(0, 0, getViewSize().getWidth(), headerHeight + lineWidth)
                                      : CRect(1, 1, getViewSize().getWidth() - 1, headerHeight + lineWidth);
      dbHeaderContainer = new CViewContainer(containerRect);
      dbHeaderContainer->setAutosizeFlags(kAutosizeLeft | kAutosizeTop | kAutosizeRight);
      dbHeaderContainer->setTransparency(true);
      dbHeader = new CDataBrowserHeader(headerSize, db, this);
      dbHeader->setAutosizeFlags(kAutosizeLeft | kAutosizeTop | kAutosizeRight);
      dbHeaderContainer->addView(dbHeader);
      // The qualified call puts the container among the browser's direct children, bypassing any
      // override of addView, so that it does not scroll with the rows.
      CViewContainer::addView(dbHeaderContainer, nullptr);
    }
  }

  // The content fills at least the visible area, fitted before it is handed over (the scroll
  // container stands in as the parent before the browser is attached).
  if (CView* parent = dbView->getParentView() ? dbView->getParentView() : getScrollContainer()) {
    // Columns totalling 150 in a parent 400 wide give a content width of 400. The cells keep their
    // widths; the extra area lets clicks and drops beside or below them still reach dbView.
    const CRect& parentSize = parent->getViewSize();
    if (parentSize.getWidth() > newContainerSize.getWidth())
      newContainerSize.right = newContainerSize.left + parentSize.getWidth();
    if (parentSize.getHeight() > newContainerSize.getHeight())
      newContainerSize.bottom = newContainerSize.top + parentSize.getHeight();
  }
  setContainerSize(newContainerSize, true);
  CRect viewSize = getContainerSize();
  // The view is placed again at the current scroll position; without the offset a new layout would
  // show the rows as if unscrolled.
  const CPoint offset = getScrollContainer()->getScrollOffset();
  viewSize.offset(offset.x, -offset.y);
  dbView->setViewSize(viewSize, true);
  dbView->setMouseableArea(viewSize);
  // The wheel step is one row as a fraction of the content height: a row of 20 in 1000 gives 0.02.
  // The height test prevents a division by zero.
  if (getVerticalScrollbar() && viewSize.getHeight() > 0)
    getVerticalScrollbar()->setWheelInc(static_cast<float>(rowHeight / viewSize.getHeight()));

  if (style & kDrawHeader) {
    const CCoord headerBottom = headerHeight + lineWidth;
    // Works on a local copy of the list, so resizing a child cannot disturb the loop.
    const ViewList children = getChildren();
    for (const auto& child : children) {
      if (child.get() == dbHeaderContainer)
        continue;
      CRect r = child->getViewSize();
      // A child already below the header is left alone, so running the layout repeatedly does not
      // push it further down.
      if (r.top >= headerBottom)
        continue;
      if ((style & kOverlayScrollbars) && dynamic_cast<CScrollView*>(child.get()))
        continue;
      r.top = headerBottom;
      CViewContainer* container = child->asViewContainer();
      // Only the top edge moves, which makes the child shorter. Autosizing is off meanwhile so
      // that this does not resize the child's own contents, and then gets back its earlier state.
      const bool autosizing = container && container->getAutosizingEnabled();
      if (container)
        container->setAutosizingEnabled(false);
      child->setViewSize(r, true);
      child->setMouseableArea(r);
      if (container)
        container->setAutosizingEnabled(autosizing);
    }
  }
  if (isAttached())
    invalid();

  bool removedRows = false;
  // Rows are indices, so with 5 rows left the entries 5 and above are dropped. erase returns the
  // next position, which is why the iterator advances only in the other branch.
  for (auto it = selection.begin(); it != selection.end();) {
    if (*it >= numRows) {
      it = selection.erase(it);
      removedRows = true;
    } else {
      ++it;
    }
  }
  // One call covers all dropped rows. If rows remain selected and rememberSelection is false,
  // unselectAll below notifies a second time.
  if (removedRows)
    db->selectionChanged(this);
  if (!rememberSelection)
    unselectAll();
}

void CDataBrowser::invalidateCell(const Cell& cell) { invalidRect(getCellBounds(cell)); }

// Negative rows are ignored, so callers may pass the -1 that getSelectedRow returns for an empty
// selection.
void CDataBrowser::invalidateRow(int32_t row) {
  if (row < 0)
    return;
  CRect r = dbView->getRowBounds(row);
  dbView->invalidRect(r);
}

void CDataBrowser::makeRowVisible(int32_t row) {
  if (row < 0)
    return;
  makeRectVisible(dbView->getRowBounds(row));
}

// The bounds move with scrolling, since they are offset by dbView's position. The height is the
// full pitch including the row line, while the width leaves out the column line: with a row pitch
// of 21 and a first column pitch of 51, row 2 column 1 starts at 51, 42 and ends at 63 below.
CRect CDataBrowser::getCellBounds(const Cell& cell) {
  const CCoord rowPitch = getRowPitch();
  CCoord left = 0;
  for (int32_t i = 0; i < cell.column; ++i)
    left += getColumnPitch(i);
  CRect r(left, cell.row * rowPitch, left + db->getColumnWidth(cell.column, this), (cell.row + 1) * rowPitch);
  r.offset(dbView->getViewSize().left, dbView->getViewSize().top);
  return r;
}

// The selection is kept in the order in which rows were chosen, so this is the earliest one, not
// the topmost.
int32_t CDataBrowser::getSelectedRow() const { return selection.empty() ? -1 : selection.front(); }

// Replaces the whole selection with one row. A negative row clears it and a row past the end
// becomes the last one, unlike in selectRow, which ignores both.
void CDataBrowser::setSelectedRow(int32_t row, bool makeVisible) {
  if (row < 0) {
    unselectAll();
    return;
  }
  const int32_t numRows = db->getNumRows(this);
  if (row >= numRows)
    row = numRows - 1;
  if (row < 0) {  // no rows: nothing to select
    unselectAll();
    return;
  }
  bool changed;
  auto found = std::find(selection.begin(), selection.end(), row);
  // The row is taken out first so that the rest decides whether anything changes: choosing 5 from
  // {2, 5} is a change, choosing 5 from {5} is not and sends no notification.
  if (found != selection.end()) {
    selection.erase(found);
    changed = !selection.empty();
  } else {
    invalidateRow(row);
    changed = true;
  }
  for (int32_t r : selection)
    invalidateRow(r);
  // The list is replaced before the delegate is told, so a delegate that reads the selection sees
  // the new one.
  selection.assign(1, row);
  if (changed)
    db->selectionChanged(this);
  if (makeVisible)
    makeRowVisible(row);
}

// Adds a row in multi-selection style and replaces the selection otherwise. Rows out of range are
// ignored, which the shift-click loop relies on when it starts at -1.
void CDataBrowser::selectRow(int32_t row) {
  if (row < 0 || row >= db->getNumRows(this))
    return;
  if (std::find(selection.begin(), selection.end(), row) != selection.end())
    return;
  if (getStyle() & kMultiSelectionStyle) {
    selection.push_back(row);
    invalidateRow(row);
    db->selectionChanged(this);
  } else {
    setSelectedRow(row, false);
  }
}

void CDataBrowser::unselectRow(int32_t row) {
  auto found = std::find(selection.begin(), selection.end(), row);
  if (found == selection.end())
    return;
  // In single-selection style the one row found is the whole selection, so clearing it is enough.
  if (!(getStyle() & kMultiSelectionStyle)) {
    unselectAll();
    return;
  }
  selection.erase(found);
  invalidateRow(row);
  db->selectionChanged(this);
}

// The rows are invalidated while the list still names them, and the delegate is told once it is
// empty. An empty selection sends nothing, so repeated calls are harmless.
void CDataBrowser::unselectAll() {
  if (selection.empty())
    return;
  for (int32_t r : selection)
    invalidateRow(r);
  selection.clear();
  db->selectionChanged(this);
}

// Places a text edit over the cell and gives it the focus. It stays until it loses the focus, when
// notify hands its text to the delegate and removes it.
bool CDataBrowser::beginTextEdit(const Cell& cell, UTF8StringPtr initialText) {
  CRect r = getCellBounds(cell);
  makeRectVisible(r);
  // Scrolling the cell into view may have moved dbView, so the earlier bounds could be out of
  // date.
  r = getCellBounds(cell);
  auto* edit = new CTextEdit(r, nullptr, -1, initialText, nullptr);
  edit->setWantsFocus(true);
  // The delegate adjusts the edit before it joins the view tree.
  db->setupCellTextEdit(cell.row, cell.column, edit, this);
  addView(edit);
  if (CFrame* frame = getFrame())
    frame->setFocusView(edit);
  writeInt32Attribute(edit, kCellEditRowAttribute, cell.row);
  return writeInt32Attribute(edit, kCellEditColumnAttribute, cell.column);
}

// The point is in the browser's coordinates and dbView has its own, which depend on scrolling, so
// it is converted by way of the frame. A miss returns a default Cell.
CDataBrowser::Cell CDataBrowser::getCellAt(const CPoint& where) const {
  Cell cell;
  if (!dbView)
    return cell;
  CPoint p(where);
  localToFrame(p);
  dbView->frameToLocal(p);
  if (dbView->hitTest(p))
    dbView->getCell(p, cell);
  return cell;
}

CBaseObject::CMessageResult CDataBrowser::notify(CBaseObject* sender, IdStringPtr message) {
  if (message == kMsgLooseFocus) {
    if (auto* edit = dynamic_cast<CTextEdit*>(sender)) {
      // The edit sends this from inside its own looseFocus: keep it alive until the call
      // has returned, then let the container's reference go.
      SharedPointer<CTextEdit> keep(edit);
      const int32_t row = readInt32Attribute(edit, kCellEditRowAttribute);
      const int32_t column = readInt32Attribute(edit, kCellEditColumnAttribute);
      // The text is read from the edit, so this has to come before the removal. Row and column
      // arrive as -1 if the attributes could not be read.
      db->cellTextChanged(row, column, edit->getText().data(), this);
      removeView(edit, true);
      // Focus returns to the rows so that the arrow keys work again after editing.
      if (CFrame* frame = getFrame())
        frame->setFocusView(dbView);
      return kMessageNotified;
    }
  }
  return CScrollView::notify(sender, message);
}

CMouseEventResult CDataBrowser::onMouseDown(CPoint& where, const CButtonState& buttons) {
  const CMouseEventResult result = CScrollView::onMouseDown(where, buttons);
  if (CFrame* frame = getFrame()) {
    CView* focus = frame->getFocusView();
    // Focus is left alone when it is already inside the browser at any depth; otherwise a click
    // into an open cell edit would end the editing.
    if (focus != dbView && !isChild(focus, true))
      frame->setFocusView(dbView);
  }
  return result;
}

// Keys go straight to the row view; -1 means not handled.
int32_t CDataBrowser::onKeyDown(KeyCode& keyCode) { return dbView ? dbView->onKeyDown(keyCode) : -1; }

// The base class resizes first, because the layout reads the new size from the browser and its
// container.
void CDataBrowser::setViewSize(const CRect& size, bool invalid) {
  if (size == getViewSize())
    return;
  CScrollView::setViewSize(size, invalid);
  recalculateLayout(true);
}

void CDataBrowser::setAutosizeFlags(uint32_t flags) { CScrollView::setAutosizeFlags(flags); }

bool CDataBrowser::wantsFocus() const { return dbView && dbView->wantsFocus(); }

void CDataBrowser::setWantsFocus(bool state) {
  if (dbView)
    dbView->setWantsFocus(state);
}

bool CDataBrowser::removed(CView* parent) {
  // The delegate is told before the base class detaches the browser, so it can still use an
  // attached view.
  if (isAttached())
    db->browserRemoved(this);
  return CScrollView::removed(parent);
}

bool CDataBrowser::attached(CView* parent) {
  if (!CScrollView::attached(parent))
    return false;
  // The layout is done before browserAttached, so the delegate finds the sizes already settled.
  recalculateLayout(true);
  db->browserAttached(this);
  return true;
}

// ---- CDataBrowserView ----

CDataBrowserView::CDataBrowserView(const CRect& size, IDataBrowserDelegate* db, CDataBrowser* browser)
    : CView(size), db(db), browser(browser) {
  setTransparency(true);
  setWantsFocus(true);
}

// Spans the full width of the view and the full pitch, including the row line. The row is not
// checked: -1 gives a rectangle above the first row, so callers test first.
CRect CDataBrowserView::getRowBounds(int32_t row) {
  const CCoord pitch = browser->getRowPitch();
  const CRect& r = getViewSize();
  return CRect(r.left, r.top + row * pitch, r.right, r.top + (row + 1) * pitch);
}

// Finds the cell by division for the row and by summing column pitches for the column. On failure
// the cell is reset to its default. A line belongs to the row above it: with pitch 21, y = 45 is
// row 2 and y = 20 is still row 0.
bool CDataBrowserView::getCell(const CPoint& where, CDataBrowser::Cell& cell) {
  cell = CDataBrowser::Cell();
  const CCoord pitch = browser->getRowPitch();
  const CCoord y = where.y - getViewSize().top;
  // Rows without height and points above the first row hold no cell.
  if (!(pitch > 0) || y < 0)
    return false;
  // Compared before the cast: a point far below the rows would not fit a row number.
  const CCoord rowPosition = std::floor(y / pitch);
  const int32_t numColumns = db->getNumColumns(browser);
  if (!(rowPosition < db->getNumRows(browser)) || numColumns <= 0)
    return false;
  const int32_t row = static_cast<int32_t>(rowPosition);
  const CCoord x = where.x - getViewSize().left;
  if (x < 0)
    return false;
  // The first column whose right edge lies beyond x wins: with pitches 50 and 80, x = 60 fails 50
  // and passes 130, giving column 1, and so does x = 50. Points right of the last column have no
  // cell even though the view may reach further.
  CCoord accumulated = 0;
  for (int32_t column = 0; column < numColumns; ++column) {
    accumulated += browser->getColumnPitch(column);
    if (accumulated > x) {
      cell = CDataBrowser::Cell(row, column);
      return true;
    }
  }
  return false;
}

void CDataBrowserView::draw(CDrawContext* context) { drawRect(context, getViewSize()); }

void CDataBrowserView::drawRect(CDrawContext* context, const CRect& updateRect) {
  CColor lineColor;
  const CCoord lineWidth = browser->getLineWidth(&lineColor);
  const CCoord rowHeight = db->getRowHeight(browser);
  const CCoord pitch = browser->getRowPitch();
  const int32_t numRows = db->getNumRows(browser);
  const int32_t numColumns = db->getNumColumns(browser);
  const int32_t style = browser->getStyle();
  const CRect& view = getViewSize();
  const auto& selection = browser->getSelection();

  // Lines are collected during the loop and drawn after the cells, so that no cell paints over
  // them.
  CDrawContext::LineList lines;
  for (int32_t i = 0; i < numRows; ++i) {
    // The row rectangle leaves out the line below it, so an update touching just the line redraws
    // no cell.
    const CRect rowRect(view.left, view.top + i * pitch, view.right, view.top + i * pitch + rowHeight);
    if (rowRect.rectOverlap(updateRect)) {
      const bool selected = std::find(selection.begin(), selection.end(), i) != selection.end();
      CCoord left = view.left;
      for (int32_t j = 0; j < numColumns; ++j) {
        CRect cellRect(left, rowRect.top, left + db->getColumnWidth(j, browser), rowRect.bottom);
        left += browser->getColumnPitch(j);
        if (!cellRect.rectOverlap(updateRect))
          continue;
        // The delegate receives a rectangle one unit larger at the right and bottom, while the
        // clip stays at the true cell within the update area, so the excess does not show in the
        // neighbours.
        CRect clip(cellRect);
        clip.bound(updateRect);
        context->setClipRect(clip);
        CRect drawn(cellRect);
        drawn.right += 1;
        drawn.bottom += 1;
        db->drawCell(context, drawn, i, j, selected ? CDataBrowser::kRowSelected : 0, browser);
      }
    }
    // Outside the overlap test, so a line is added for each row and the clip below limits what is
    // painted.
    if (style & CDataBrowser::kDrawRowLines) {
      const CCoord y = view.top + (i + 1) * pitch;
      lines.emplace_back(CPoint(view.left, y), CPoint(view.right, y));
    }
  }
  if (style & CDataBrowser::kDrawColumnLines) {
    CCoord x = view.left;
    // Stops before the last column: column lines only separate columns, while rows also get a line
    // after the last one.
    for (int32_t j = 0; j + 1 < numColumns; ++j) {
      x += browser->getColumnPitch(j);
      lines.emplace_back(CPoint(x, view.top), CPoint(x, view.bottom));
    }
  }
  if (!lines.empty()) {
    // The clip still belongs to the last cell drawn and would cut off the lines.
    context->setClipRect(updateRect);
    context->setDrawMode(CDrawMode(CDrawMode::kAntiAliasing));
    context->setLineWidth(lineWidth);
    context->setFrameColor(lineColor);
    context->setLineStyle(kLineSolid);
    context->drawLines(lines);
  }
  setDirty(false);
}

// Takes the focus even when no cell is hit. Such a click keeps the selection and does not reach
// the delegate.
CMouseEventResult CDataBrowserView::onMouseDown(CPoint& where, const CButtonState& buttons) {
  if (CFrame* frame = getFrame())
    frame->setFocusView(this);
  CDataBrowser::Cell cell;
  if (!getCell(where, cell))
    return kMouseEventHandled;
  if (browser->getStyle() & CDataBrowser::kMultiSelectionStyle) {
    const auto& selection = browser->getSelection();
    const bool isSelected = std::find(selection.begin(), selection.end(), cell.row) != selection.end();
    // The remaining bits are compared as a whole, so control and shift held together match neither
    // branch and select just the clicked row.
    const uint32_t modifiers = buttons.getButtonState() & 0xF0;
    if (modifiers == CButtonState::kControl) {
      if (isSelected)
        browser->unselectRow(cell.row);
      else
        browser->selectRow(cell.row);
    } else if (modifiers == CButtonState::kShift) {
      // From the row selected last (-1 with none).
      const int32_t last = selection.empty() ? -1 : selection.back();
      // Extends downwards from the last chosen row: with 2 last and a click on 5, rows 3, 4 and 5
      // are added, as selectRow skips 2. With nothing selected the loop starts at -1, which
      // selectRow ignores, and takes everything from row 0.
      if (last < cell.row) {
        for (int32_t r = last; r <= cell.row; ++r)
          browser->selectRow(r);
      } else {
        // Upwards the loop leaves out the last row, which is selected already. A click on 2 after
        // 5 appends 2, 3, 4, so the next shift-click starts from 4. Each added row sends its own
        // notification.
        for (int32_t r = cell.row; r < last; ++r)
          browser->selectRow(r);
      }
    } else {
      browser->setSelectedRow(cell.row, false);
    }
  } else {
    const auto& selection = browser->getSelection();
    // Clicking a row that is already selected changes nothing and sends no selection message.
    if (std::find(selection.begin(), selection.end(), cell.row) == selection.end()) {
      browser->invalidateRow(cell.row);
      browser->invalidateRow(browser->getSelectedRow());
      browser->setSelectedRow(cell.row, false);
    }
  }
  // Called after the selection was updated, so the delegate sees the clicked row's new state.
  return db->onCellMouseDown(where, buttons, cell.row, cell.column, browser);
}

CMouseEventResult CDataBrowserView::onMouseUp(CPoint& where, const CButtonState& buttons) {
  CDataBrowser::Cell cell;
  if (!getCell(where, cell))
    return kMouseEventNotHandled;
  return db->onCellMouseUp(where, buttons, cell.row, cell.column, browser);
}

CMouseEventResult CDataBrowserView::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  CDataBrowser::Cell cell;
  if (!getCell(where, cell))
    return kMouseEventNotHandled;
  return db->onCellMouseMoved(where, buttons, cell.row, cell.column, browser);
}

CMouseEventResult CDataBrowserView::onMouseExited(CPoint& where, const CButtonState& buttons) {
  // Row and column -1 tell the delegate that the pointer is over no cell any more.
  return db->onCellMouseMoved(where, buttons, -1, -1, browser);
}

// The delegate is asked first, and a result other than -1 ends the handling. Otherwise only
// unmodified arrow up, arrow down and page keys move the selection.
int32_t CDataBrowserView::onKeyDown(KeyCode& keyCode) {
  const int32_t delegateResult = db->onBrowserKeyDown(keyCode, browser);
  if (delegateResult != -1)
    return delegateResult;
  if (keyCode.modifier != 0)
    return -1;
  // A page is the number of whole row heights in the browser, lines not counted: 205 over rows of
  // 20 gives 10.
  const CCoord rowHeight = db->getRowHeight(browser);
  // Rows without height: no page step (it would divide by zero).
  const int32_t page = rowHeight > 0 ? static_cast<int32_t>(browser->getViewSize().getHeight() / rowHeight) : 0;
  int32_t step;
  switch (keyCode.virt) {
    case VKEY_UP: step = -1; break;
    case VKEY_DOWN: step = 1; break;
    case VKEY_PAGEUP: step = -page; break;
    case VKEY_PAGEDOWN: step = page; break;
    default: return -1;
  }
  const int32_t numRows = db->getNumRows(browser);
  // With nothing selected this is -1, and both down (-1 + 1) and up (-2, raised to 0) lead to row
  // 0.
  const int32_t current = browser->getSelectedRow();
  if (numRows <= 0 || step == 0)
    return 1;  // nothing to move to, or no whole row in a page
  // Stops at the last row (one past it is no row).
  const int32_t next = std::max(0, std::min(numRows - 1, current + step));
  // At the first or last row the key still counts as handled, so it is not passed on.
  if (next == current)
    return 1;
  browser->invalidateRow(current);
  browser->invalidateRow(next);
  browser->setSelectedRow(next, true);
  browser->makeRectVisible(getRowBounds(next));
  return 1;
}

// The cell last entered by a drag is kept as two attributes on this view. When they are absent
// both numbers read as -1, which stands for no cell.
CDataBrowser::Cell CDataBrowserView::getDragCell() const {
  const int32_t row = readInt32Attribute(this, kDragRowAttribute);
  const int32_t column = readInt32Attribute(this, kDragColumnAttribute);
  return CDataBrowser::Cell(row, column);
}

// An invalid cell removes the attributes, which is how the drag handlers forget the remembered
// cell.
void CDataBrowserView::setDragCell(const CDataBrowser::Cell& cell) {
  if (cell.isValid()) {
    writeInt32Attribute(this, kDragRowAttribute, cell.row);
    writeInt32Attribute(this, kDragColumnAttribute, cell.column);
  } else {
    removeAttribute(kDragRowAttribute);
    removeAttribute(kDragColumnAttribute);
  }
}

// Turns a point of the view into one measured from the cell's top left corner, the form the
// delegate receives for drags and drops in a cell.
CPoint CDataBrowserView::inCell(const CPoint& where, const CDataBrowser::Cell& cell) {
  const CRect bounds = browser->getCellBounds(cell);
  return CPoint(where.x - bounds.left, where.y - bounds.top);
}

// The delegate hears of the browser before the cell; onDragLeave closes them in the opposite
// order.
void CDataBrowserView::onDragEnter(IDataPackage* drag, const CPoint& where) {
  db->onDragEnterBrowser(drag, browser);
  CDataBrowser::Cell cell;
  if (getCell(where, cell)) {
    db->onDragEnterCell(cell.row, cell.column, inCell(where, cell), drag, browser);
    setDragCell(cell);
  }
}

// Compares the cell under the pointer with the remembered one. The same cell gives a move; a
// different one gives an exit from the old cell before the enter for the new one; leaving all
// cells gives just the exit. The remembered cell is updated with each change, so the same exit is
// not sent twice.
void CDataBrowserView::onDragMove(IDataPackage* drag, const CPoint& where) {
  const CDataBrowser::Cell remembered = getDragCell();
  CDataBrowser::Cell cell;
  if (getCell(where, cell)) {
    if (cell == remembered) {
      db->onDragMoveInCell(cell.row, cell.column, inCell(where, cell), drag, browser);
    } else {
      if (remembered.isValid())
        db->onDragExitCell(remembered.row, remembered.column, drag, browser);
      db->onDragEnterCell(cell.row, cell.column, inCell(where, cell), drag, browser);
      setDragCell(cell);
    }
  } else if (remembered.isValid()) {
    db->onDragExitCell(remembered.row, remembered.column, drag, browser);
    setDragCell(CDataBrowser::Cell());
  }
}

void CDataBrowserView::onDragLeave(IDataPackage* drag, const CPoint& where) {
  (void)where;
  const CDataBrowser::Cell remembered = getDragCell();
  if (remembered.isValid()) {
    db->onDragExitCell(remembered.row, remembered.column, drag, browser);
    setDragCell(CDataBrowser::Cell());
  }
  db->onDragExitBrowser(drag, browser);
}

bool CDataBrowserView::onDrop(IDataPackage* drag, const CPoint& where) {
  CDataBrowser::Cell cell;
  if (getCell(where, cell))
    return db->onDropInCell(cell.row, cell.column, inCell(where, cell), drag, browser);
  // Outside the cells the drop is reported as -1, -1, with the point in view coordinates, not
  // relative to a cell.
  return db->onDropInCell(-1, -1, where, drag, browser);
}

// Two nested rectangles bound a ring as wide as the focus width, inside the visible part of the
// view. Without a frame the width is 0 and the two coincide.
bool CDataBrowserView::getFocusPath(CGraphicsPath& outPath) {
  CRect r = getVisibleViewSize();
  outPath.addRect(r);
  const CCoord focusWidth = getFrame() ? getFrame()->getFocusWidth() : 0;
  r.inset(focusWidth, focusWidth);
  outPath.addRect(r);
  return true;
}

// ---- CDataBrowserHeader ----

CDataBrowserHeader::CDataBrowserHeader(const CRect& size, IDataBrowserDelegate* db, CDataBrowser* browser)
    : CView(size), db(db), browser(browser) {
  setTransparency(true);
}

void CDataBrowserHeader::draw(CDrawContext* context) { drawRect(context, getViewSize()); }

void CDataBrowserHeader::drawRect(CDrawContext* context, const CRect& updateRect) {
  CCoord height = db->getHeaderHeight(browser);
  if (browser->getStyle() & CDataBrowser::kDrawRowLines)
    height += browser->getLineWidth();
  const CRect& view = getViewSize();
  CCoord left = view.left;
  const int32_t numColumns = db->getNumColumns(browser);
  for (int32_t i = 0; i < numColumns; ++i) {
    // Title cells use the full column pitch, line included, so that they stay above their columns
    // without gaps.
    const CCoord pitch = browser->getColumnPitch(i);
    const CRect r(left, view.top, left + pitch, view.top + height);
    if (r.rectOverlap(updateRect))
      db->drawHeader(context, r, i, 0, browser);
    left += pitch;
  }
  setDirty(false);
}

// Finds the column to resize, not simply the column under the pointer: a hit needs less than
// kResizeGrip to the right edge. In a column from 0 to 100, x = 98 is 2 away and counts only if 2
// is below the grip. The edge itself already belongs to the next column.
int32_t CDataBrowserHeader::getColumnAt(const CPoint& where) {
  const CRect& view = getViewSize();
  if (where.y < view.top || where.y >= view.bottom)
    return -1;
  CCoord left = view.left;
  const int32_t numColumns = db->getNumColumns(browser);
  for (int32_t i = 0; i < numColumns; ++i) {
    const CCoord right = left + browser->getColumnPitch(i);
    if (where.x >= left && where.x < right)
      return right - where.x < kResizeGrip ? i : -1;
    left = right;
  }
  return -1;
}

// Equal minimum and maximum mark a column of fixed width. The test for a negative column comes
// first, so the delegate is not asked about a miss.
bool CDataBrowserHeader::isResizable(int32_t column, CCoord& minWidth, CCoord& maxWidth) {
  return column >= 0 && db->getColumnDescription(column, minWidth, maxWidth, browser) && minWidth != maxWidth;
}

void CDataBrowserHeader::setCursor(CCursorType type) {
  if (CFrame* frame = getFrame())
    frame->setCursor(type);
}

CMouseEventResult CDataBrowserHeader::onMouseDown(CPoint& where, const CButtonState& buttons) {
  mouseColumn = getColumnAt(where);
  CCoord minWidth = 0;
  CCoord maxWidth = 0;
  if (!isResizable(mouseColumn, minWidth, maxWidth))
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  // Width and pointer position at the press stay fixed for the whole drag, and onMouseMoved works
  // from them.
  startWidth = db->getColumnWidth(mouseColumn, browser);
  mouseStartPoint = where;
  setCursor(kCursorHSize);
  return onMouseMoved(where, buttons);
}

CMouseEventResult CDataBrowserHeader::onMouseMoved(CPoint& where, const CButtonState& buttons) {
  if (buttons.getButtonState() & CButtonState::kLButton) {
    const CCoord dx = where.x - mouseStartPoint.x;
    if (dx == 0)
      return kMouseEventHandled;
    CCoord minWidth = 0;
    CCoord maxWidth = 0;
    if (mouseColumn < 0 || !db->getColumnDescription(mouseColumn, minWidth, maxWidth, browser))
      return kMouseEventHandled;
    // Computed from the total travel, so the edge follows the pointer back after a limit: from 100
    // with minimum 50, a travel of -70 gives 50 and then -40 gives 60. The inner max keeps the
    // bounds in order, since std::clamp is undefined when the upper one is smaller.
    const CCoord width = std::clamp(startWidth + dx, minWidth, std::max(minWidth, maxWidth));
    // The layout is redone only when the width really differs, as a move within the limits' dead
    // range changes nothing.
    if (width != db->getColumnWidth(mouseColumn, browser)) {
      db->setColumnWidth(mouseColumn, width, browser);
      browser->recalculateLayout(true);
    }
    return kMouseEventHandled;
  }
  CCoord minWidth = 0;
  CCoord maxWidth = 0;
  // With the left button up this just shows the resize cursor near the edge of a resizable column.
  setCursor(isResizable(getColumnAt(where), minWidth, maxWidth) ? kCursorHSize : kCursorDefault);
  return kMouseEventNotHandled;
}

// There is no width left to apply at release, since the moves have already passed it to the
// delegate.
CMouseEventResult CDataBrowserHeader::onMouseUp(CPoint& where, const CButtonState& buttons) {
  (void)where, (void)buttons;
  setCursor(kCursorDefault);
  return kMouseEventHandled;
}

// Restores the cursor, which would otherwise keep its resize shape outside the header.
CMouseEventResult CDataBrowserHeader::onMouseExited(CPoint& where, const CButtonState& buttons) {
  (void)where, (void)buttons;
  setCursor(kCursorDefault);
  return kMouseEventHandled;
}

}  // namespace QPNGUI
