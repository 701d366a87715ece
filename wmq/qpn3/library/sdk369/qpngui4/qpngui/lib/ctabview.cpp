#include "ctabview.h"

#include "cbitmap.h"
#include "cdrawcontext.h"
#include "cfont.h"

namespace QPNGUI {

// ---- CTabChildView ----

CTabChildView::~CTabChildView() {
  if (view)
    view->forget();
}

// ---- CTabButton ----

CTabButton::CTabButton(const CRect& size, IControlListener* l, int32_t t, CBitmap* background, UTF8StringPtr n)
    : COnOffButton(size, l, t, background, 0), name(n), font(kSystemFont) {}

CTabButton::CTabButton(const CTabButton& o)
    : COnOffButton(o),
      name(o.name),
      font(o.font),
      activeTextColor(o.activeTextColor),
      inactiveTextColor(o.inactiveTextColor) {}

CTabButton::~CTabButton() = default;

void CTabButton::draw(CDrawContext* context) {
  CBitmap* bitmap = (getDisabledBackground() && !getMouseEnabled()) ? getDisabledBackground() : getBackground();
  if (bitmap) {
    // The lower half is the selected image.
    const CPoint where(0, value == getMax() ? bitmap->getHeight() / 2. : 0.);
    bitmap->draw(context, getViewSize(), where, 1.f);
  }
  setDirty(false);
  if (!name.empty()) {
    context->setFont(font, 0, -1);
    context->setFontColor(value > 0.f ? activeTextColor : inactiveTextColor);
    context->drawString(name.data(), getViewSize(), kCenterText, true);
  }
}

CMouseEventResult CTabButton::onMouseDown(CPoint&, const CButtonState&) {
  value = static_cast<int32_t>(value) != 0 ? 0.f : 1.f;
  valueChanged();
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CTabButton::onDragEnter(IDataPackage*, const CPoint&) {
  if (value == 0.f) {
    value = 1.f;
    valueChanged();
  }
}

// ---- CTabView ----

CTabView::CTabView(const CRect& size, const CRect& ts, CBitmap* background, int32_t position, int32_t st)
    : CViewContainer(size), tabPosition(position), style(st), tabSize(ts) {
  if (background)
    setBackground(background);
  setTransparency(true);
}

CTabView::CTabView(const CRect& size, CBitmap* bitmap, CBitmap* background, int32_t position, int32_t st)
    : CTabView(size, bitmap ? CRect(0, 0, bitmap->getWidth(), bitmap->getHeight()) : CRect(), background, position,
               st) {
  tabBitmap = bitmap;
}

CTabView::CTabView(const CTabView& o)
    : CViewContainer(o),
      tabPosition(o.tabPosition),
      style(o.style),
      tabSize(o.tabSize),
      tabViewInset(o.tabViewInset),
      tabBitmap(o.tabBitmap) {
  // The records belong to the source: the copied buttons would still report to it and the
  // copied page would have no record.
  CViewContainer::removeAll(true);
}

CTabView::~CTabView() {
  // Normally emptied by beforeDelete.
  clearTabs();
}

void CTabView::beforeDelete() {
  clearTabs();
  tabBitmap = nullptr;
  CViewContainer::beforeDelete();
}

void CTabView::clearTabs() {
  if (!firstChild && !currentChild)
    return;
  if (currentChild) {
    currentChild->button->setValue(0.f);
    removeView(currentChild->view, false);
    currentChild = nullptr;
  }
  invalid();
  while (lastChild)
    removeTab(lastChild->view);
  firstChild = lastChild = currentChild = nullptr;
  nbTabs = 0;
  currentTab = -1;
}

CViewContainer* CTabView::getTabContainer() const {
  const auto& children = getChildren();
  return children.empty() ? nullptr : children.front()->asViewContainer();
}

CRect CTabView::baseTabRect() const {
  // The tab size's corner with the tab's width and height taken as right and bottom.
  return CRect(tabSize.left, tabSize.top, tabSize.getWidth(), tabSize.getHeight() / 2.);
}

bool CTabView::addTab(CViewContainer* page, CControl* button) {
  if (!page || !button)
    return false;
  const CCoord w = tabSize.getWidth();
  const CCoord h = tabSize.getHeight() / 2.;
  const CCoord width = getViewSize().getWidth();
  const CCoord height = getViewSize().getHeight();
  CViewContainer* tabContainer = getTabContainer();
  if (!tabContainer) {
    CRect r;
    uint32_t flags = 0;
    switch (tabPosition) {
      case kPositionLeft:
        r = CRect(0, 0, w, height);
        flags = 43;
        break;
      case kPositionRight:
        r = CRect(width - w, 0, width, height);
        flags = 46;
        break;
      case kPositionTop:
        r = CRect(0, 0, width, h);
        flags = 23;
        break;
      default:
        r = CRect(0, height - h, width, height);
        flags = 29;
        break;
    }
    tabContainer = new CViewContainer(r);
    tabContainer->setAutosizeFlags(flags);
    tabContainer->setTransparency(true);
    CViewContainer::addView(tabContainer, nullptr);
  }
  CRect r = baseTabRect();
  const auto n = static_cast<CCoord>(nbTabs);
  if (tabPosition == kPositionLeft || tabPosition == kPositionRight)
    r.offset(0, n * h);
  else
    r.offset(n * w, 0);
  button->setViewSize(r, false);
  button->setMouseableArea(r);
  button->setListener(this);
  button->setTag(kFirstTabTag + nbTabs);
  tabContainer->addView(button);

  CRect pageSize;
  getTabViewSize(pageSize);
  page->setViewSize(pageSize, true);
  page->setMouseableArea(pageSize);

  auto* record = new CTabChildView(page, button);
  record->previous = lastChild;
  if (lastChild)
    lastChild->next = record;
  else
    firstChild = record;
  lastChild = record;
  if (firstChild == record)
    setCurrentChild(record);
  ++nbTabs;
  return true;
}

bool CTabView::addTab(CViewContainer* page, UTF8StringPtr name, CBitmap* bitmap) {
  if (!page)
    return false;
  auto* button = new CTabButton(CRect(), nullptr, 0, bitmap ? bitmap : tabBitmap.get(), name);
  button->setTransparency(true);
  return addTab(page, button);
}

bool CTabView::removeTab(CViewContainer* page) {
  CViewContainer* tabContainer = getTabContainer();
  if (!page || !tabContainer)
    return false;
  CTabChildView* record = firstChild;
  while (record && record->view != page)
    record = record->next;
  if (!record)
    return false;
  if (record->previous)
    record->previous->next = record->next;
  if (record->next)
    record->next->previous = record->previous;
  if (record == firstChild)
    firstChild = record->next;
  if (record == lastChild)
    lastChild = record->previous;
  if (record == currentChild) {
    if (record->previous || record->next) {
      setCurrentChild(record->previous ? record->previous : record->next);
    } else {
      // The last tab: its page leaves the view before the record releases it.
      setCurrentChild(nullptr);
      currentTab = -1;
    }
  }
  tabContainer->removeView(record->button, true);
  record->forget();
  --nbTabs;
  return true;
}

bool CTabView::removeAllTabs() {
  clearTabs();
  nbTabs = 0;
  currentTab = -1;
  return true;
}

bool CTabView::selectTab(int32_t index) {
  if (index < 0 || index > nbTabs)
    return false;
  CTabChildView* record = firstChild;
  for (int32_t i = 0; record && i < index; ++i)
    record = record->next;
  if (!record)
    return false;
  setCurrentChild(record);
  currentTab = index;
  return true;
}

void CTabView::setCurrentChild(CTabChildView* record) {
  if (record && record == currentChild) {
    record->button->setValue(1.f);
    return;
  }
  if (currentChild) {
    currentChild->button->setValue(0.f);
    removeView(currentChild->view, false);
  }
  currentChild = record;
  if (record) {
    addView(record->view);
    record->button->setValue(1.f);
  }
  invalid();
}

CRect& CTabView::getTabViewSize(CRect& rect) const {
  rect = CRect(0, 0, getViewSize().getWidth(), getViewSize().getHeight());
  switch (tabPosition) {
    case kPositionLeft: rect.left += tabSize.getWidth(); break;
    case kPositionRight: rect.right -= tabSize.getWidth(); break;
    case kPositionTop: rect.top += tabSize.getHeight() / 2.; break;
    default: rect.bottom -= tabSize.getHeight() / 2.; break;
  }
  rect.inset(tabViewInset.x, tabViewInset.y);
  return rect;
}

void CTabView::setTabFontStyle(const CFontDesc* font, CCoord fontSize, const CColor& selectedColor,
                               const CColor& deselectedColor) {
  if (!font)
    return;
  auto copy = owned(new CFontDesc(*font));
  copy->setSize(fontSize);
  CViewContainer* tabContainer = getTabContainer();
  if (!tabContainer)
    return;
  for (const auto& child : tabContainer->getChildren()) {
    if (auto* button = dynamic_cast<CTabButton*>(child.get())) {
      button->setTabFont(copy);
      button->setActiveTextColor(selectedColor);
      button->setInactiveTextColor(deselectedColor);
      button->setDirty(true);
    }
  }
}

void CTabView::alignTabs(int32_t alignment) {
  const CCoord w = tabSize.getWidth();
  const CCoord h = tabSize.getHeight() / 2.;
  const auto n = static_cast<CCoord>(nbTabs);
  const bool row = tabPosition == kPositionTop || tabPosition == kPositionBottom;
  CCoord gap = row ? getViewSize().getWidth() - n * w : getViewSize().getHeight() - n * h;
  if (alignment == kAlignCenter)
    gap /= 2.;
  else if (alignment != kAlignRight)
    gap = 0;
  CRect r = baseTabRect();
  row ? r.offset(gap, 0) : r.offset(0, gap);
  for (CTabChildView* record = firstChild; record; record = record->next) {
    record->button->setViewSize(r, true);
    record->button->setMouseableArea(r);
    row ? r.offset(w, 0) : r.offset(0, h);
  }
  setDirty(true);
  invalid();
}

void CTabView::valueChanged(CControl* control) { selectTab(control->getTag() - kFirstTabTag); }

void CTabView::setViewSize(const CRect& rect, bool invalidate) {
  if (rect == getViewSize())
    return;
  const CCoord dw = rect.getWidth() - getViewSize().getWidth();
  const CCoord dh = rect.getHeight() - getViewSize().getHeight();
  // The pages not shown follow as the shown one will, by their autosize flags.
  const uint32_t ownFlags = getAutosizeFlags();
  const CCoord n = nbTabs > 0 ? static_cast<CCoord>(nbTabs) : 1;
  int32_t i = 0;
  for (CTabChildView* record = firstChild; record; record = record->next, ++i) {
    if (record == currentChild)
      continue;
    CViewContainer* page = record->view;
    const uint32_t flags = page->getAutosizeFlags();
    CRect r = page->getViewSize();
    if (ownFlags & kAutosizeColumn) {
      r.offset(i * dw / n, 0);
      r.right += dw / n;
    } else if (dw != 0 && (flags & kAutosizeRight)) {
      r.right += dw;
      if (!(flags & kAutosizeLeft))
        r.left += dw;
    }
    if (ownFlags & kAutosizeRow) {
      r.offset(0, i * dh / n);
      r.bottom += dh / n;
    } else if (dh != 0 && (flags & kAutosizeBottom)) {
      r.bottom += dh;
      if (!(flags & kAutosizeTop))
        r.top += dh;
    }
    if (r != page->getViewSize()) {
      page->setViewSize(r, false);
      page->setMouseableArea(r);
    }
  }
  CViewContainer::setViewSize(rect, invalidate);
}

void CTabView::drawBackgroundRect(CDrawContext* context, const CRect& rect) {
  CRect r = rect;
  if (CViewContainer* tabContainer = getTabContainer())
    if (tabContainer->getViewSize().bottom > r.top)
      r.top = tabContainer->getViewSize().bottom;
  CRect oldClip;
  context->getClipRect(oldClip);
  context->setClipRect(r);
  CViewContainer::drawBackgroundRect(context, r);
  context->setClipRect(oldClip);
}

}  // namespace QPNGUI
