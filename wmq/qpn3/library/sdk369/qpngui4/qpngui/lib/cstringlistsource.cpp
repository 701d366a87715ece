/*
 * Feeds a data browser with one column of strings and draws each row itself. The string list is
 * borrowed and read anew for row counts, drawing and key search, so it has to stay alive while it
 * is set. The browser pointer is held between attach and removal, and changes to the list or the
 * look trigger a new layout only in that time. Typed characters gather into a prefix that selects
 * the first matching row, until a timer message clears it.
 */
#include "cstringlistsource.h"

#include <algorithm>
#include <cmath>

#include "cdrawcontext.h"
#include "cframe.h"
#include "controls/cscrollbar.h"
#include "platform/iplatformfont.h"
#include "qpnguidebug.h"

namespace QPNGUI {

namespace {

constexpr const char* kStringListSourceFile = "wmq/qpn3/library/sdk369/qpngui4/qpngui/lib/cdatabrowser";

// Bytes outside a to z pass through unchanged, so multi-byte UTF-8 characters have to match
// exactly.
char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

GenericStringListDataBrowserSource::GenericStringListDataBrowserSource(
    const StringVector* stringList, IGenericStringListDataBrowserSourceSelectionChanged* delegate)
    : stringList(stringList), drawFont(kSystemFont), delegate(delegate) {}

GenericStringListDataBrowserSource::~GenericStringListDataBrowserSource() = default;

// A null list is allowed and counts as zero rows. A list changed in place needs another call here,
// or the browser keeps its old layout.
void GenericStringListDataBrowserSource::setStringList(const StringVector* list) {
  stringList = list;
  if (dataBrowser)
    dataBrowser->recalculateLayout(true);
}

// A null font keeps the current one, and a negative row height means the height is derived from
// the font.
void GenericStringListDataBrowserSource::setupUI(const CColor& selection, const CColor& font, const CColor& rowline,
                                                 const CColor& rowBack, const CColor& rowAlternateBack,
                                                 CFontDesc* newFont, int32_t newRowHeight, const CPoint& inset) {
  selectionColor = selection;
  fontColor = font;
  rowlineColor = rowline;
  rowBackColor = rowBack;
  rowAlternateBackColor = rowAlternateBack;
  if (newFont)
    drawFont = newFont;
  rowHeight = newRowHeight;
  textInset = inset;
  if (dataBrowser)
    dataBrowser->recalculateLayout(true);
}

int32_t GenericStringListDataBrowserSource::getNumRows(CDataBrowser*) {
  return stringList ? static_cast<int32_t>(stringList->size()) : 0;
}

int32_t GenericStringListDataBrowserSource::getNumColumns(CDataBrowser*) { return 1; }

bool GenericStringListDataBrowserSource::getColumnDescription(int32_t, CCoord&, CCoord&, CDataBrowser*) {
  return false;
}

// A visible scrollbar takes its width from the column unless it is an overlay: a 200 wide browser
// with a 16 wide bar leaves 184.
CCoord GenericStringListDataBrowserSource::getColumnWidth(int32_t, CDataBrowser* browser) {
  CCoord width = browser->getViewSize().getWidth();
  CScrollbar* bar = browser->getVerticalScrollbar();
  if (bar && bar->isVisible() && !(browser->getStyle() & CScrollView::kOverlayScrollbars))
    width -= browser->getScrollbarWidth();
  return width;
}

void GenericStringListDataBrowserSource::setColumnWidth(int32_t, const CCoord&, CDataBrowser*) {}

CCoord GenericStringListDataBrowserSource::getRowHeight(CDataBrowser*) {
  if (rowHeight >= 0)
    return rowHeight;
  if (auto font = drawFont->getPlatformFont())
    return std::floor(font->getAscent() + font->getDescent() + font->getLeading() + 2.5);
  return drawFont->getSize() + 2;
}

CCoord GenericStringListDataBrowserSource::getHeaderHeight(CDataBrowser* browser) { return getRowHeight(browser); }

bool GenericStringListDataBrowserSource::getLineWidthAndColor(CCoord& width, CColor& color, CDataBrowser*) {
  width = 1.;
  color = rowlineColor;
  return true;
}

void GenericStringListDataBrowserSource::browserAttached(CDataBrowser* browser) { dataBrowser = browser; }

void GenericStringListDataBrowserSource::browserRemoved(CDataBrowser*) { dataBrowser = nullptr; }

void GenericStringListDataBrowserSource::drawHeader(CDrawContext*, const CRect&, int32_t, int32_t, CDataBrowser*) {}

// Paints in layers: row background, selection, then clipped text. A row outside the list is
// reported but still gets its background.
void GenericStringListDataBrowserSource::drawCell(CDrawContext* context, const CRect& size, int32_t row,
                                                  int32_t column, int32_t flags, CDataBrowser* browser) {
  const bool inList = row >= 0 && row < getNumRows(browser);
  if (!inList)
    reportAssertion(kStringListSourceFile, "1278");
  if (column != 0)
    reportAssertion(kStringListSourceFile, "1279");

  if (!inList)
    reportAssertion(kStringListSourceFile, "1233");
  context->setDrawMode(CDrawMode(CDrawMode::kAliasing));
  context->setLineWidth(1);
  context->setFillColor((row % 2) ? rowBackColor : rowAlternateBackColor);
  context->drawRect(size, kDrawFilled);
  if (flags & CDataBrowser::kRowSelected) {
    CColor color = selectionColor;
    CFrame* frame = browser->getFrame();
    CView* focus = frame ? frame->getFocusView() : nullptr;
    // Without a focus view inside the browser the selection is drawn weaker, by halving its
    // saturation. A grey has none to halve, so its alpha is halved instead, for example from 255
    // to 127.
    if (!focus || !browser->isChild(focus, true)) {
      double h, s, v;
      color.getHSV(h, s, v);
      if (s > 0.) {
        color.setHSV(h, s / 2., v);
      } else {
        color.alpha = static_cast<uint8_t>(color.alpha >> 1);
      }
    }
    context->setFillColor(color);
    context->drawRect(size, kDrawFilled);
  }

  // A row outside the list has no text: only its background is drawn.
  if (!inList) {
    reportAssertion(kStringListSourceFile, "1263");
    return;
  }
  context->saveGlobalState();
  CRect textRect(size);
  textRect.inset(textInset.x, textInset.y);
  context->setFont(drawFont, 0, -1);
  context->setFontColor(fontColor);
  CRect oldClip;
  context->getClipRect(oldClip);
  // An inset of more than half the cell turns the rectangle inside out, so the edges are sorted
  // first: a 20 high cell at 0 with inset 12 gives top 12 and bottom 8, hence a clip of 8..12.
  CRect clip(std::min(textRect.left, textRect.right), std::min(textRect.top, textRect.bottom),
             std::max(textRect.left, textRect.right), std::max(textRect.top, textRect.bottom));
  // Limits the text to the area already open for drawing; the cell's clip alone could widen it.
  clip.bound(oldClip);
  context->setClipRect(clip);
  context->drawString((*stringList)[static_cast<std::size_t>(row)].getPlatformString(), textRect, textAlignment,
                      true);
  context->restoreGlobalState();
  context->setClipRect(oldClip);
}

// The return value declines further events for this press, so the moved and up handlers below have
// nothing to do.
CMouseEventResult GenericStringListDataBrowserSource::onCellMouseDown(const CPoint&, const CButtonState& buttons,
                                                                      int32_t row, int32_t, CDataBrowser*) {
  if (delegate && (buttons.getButtonState() & CButtonState::kDoubleClick))
    delegate->rowDoubleClicked(row, this);
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult GenericStringListDataBrowserSource::onCellMouseMoved(const CPoint&, const CButtonState&, int32_t,
                                                                       int32_t, CDataBrowser*) {
  return kMouseEventNotHandled;
}

CMouseEventResult GenericStringListDataBrowserSource::onCellMouseUp(const CPoint&, const CButtonState&, int32_t,
                                                                    int32_t, CDataBrowser*) {
  return kMouseEventNotHandled;
}

void GenericStringListDataBrowserSource::selectionChanged(CDataBrowser* browser) {
  if (delegate)
    delegate->rowSelected(browser->getSelectedRow(), this);
}

void GenericStringListDataBrowserSource::cellTextChanged(int32_t, int32_t, UTF8StringPtr, CDataBrowser*) {}

void GenericStringListDataBrowserSource::setupCellTextEdit(int32_t, int32_t, CTextEdit*, CDataBrowser*) {}

// Type-ahead search, ignoring ASCII case. Returns 1 when a row was selected and -1 otherwise; a
// character without a match still stays in the prefix.
int32_t GenericStringListDataBrowserSource::onBrowserKeyDown(const KeyCode& keyCode, CDataBrowser*) {
  KeyCode key = keyCode;
  // Space arrives as a virtual key and would be turned away by the test below, so it is rewritten
  // as a plain character.
  if (key.virt == VKEY_SPACE) {
    key.character = 0x20;
    key.virt = 0;
  }
  if (!dataBrowser || key.virt != 0 || key.modifier != 0)
    return -1;
  // Every accepted key restarts the wait, so the prefix lives until typing pauses for
  // kTypeAheadTime.
  if (timer)
    timer->stop();
  else
    timer = owned(new CQPNGUITimer(this, kTypeAheadTime, false));
  timer->start();
  keyDownFindString.push_back(upperAscii(static_cast<char>(key.character)));

  if (!stringList)
    return -1;
  const std::size_t typed = keyDownFindString.size();
  // Starts at the top of the list each time, whatever row is selected. After typing "b" and "e"
  // the prefix is "BE", which matches "Bell" but skips the shorter "B".
  for (std::size_t i = 0; i < stringList->size(); ++i) {
    const std::string& text = (*stringList)[i].getString();
    if (text.size() < typed)
      continue;
    std::string prefix = text.substr(0, typed);
    for (char& c : prefix)
      c = upperAscii(c);
    if (prefix == keyDownFindString) {
      dataBrowser->setSelectedRow(static_cast<int32_t>(i), true);
      return 1;
    }
  }
  return -1;
}

// The typing pause is over: the next key begins a new prefix and makes a new timer.
CBaseObject::CMessageResult GenericStringListDataBrowserSource::notify(CBaseObject*, IdStringPtr message) {
  if (message == CQPNGUITimer::kMsgTimer) {
    keyDownFindString.clear();
    timer = nullptr;
    return kMessageNotified;
  }
  return kMessageUnknown;
}

}  // namespace QPNGUI
