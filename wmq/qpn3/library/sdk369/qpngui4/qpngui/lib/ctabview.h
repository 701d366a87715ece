// One of several pages (containers) at a time, picked by a row or column of tab buttons at
// one of the four edges. The first child is the container of the buttons; the current page
// is the only other child. Pages not shown live only in their CTabChildView records.
//
// UI thread only.
#pragma once

#include <cstdint>

#include "ccolor.h"
#include "controls/cbuttons.h"
#include "cstring.h"
#include "cviewcontainer.h"

namespace QPNGUI {

// One tab: its page (one reference owned by the record) and its button (owned by the tab
// container), linked to its neighbours.
class CTabChildView : public NonAtomicReferenceCounted {
public:
  CTabChildView(CViewContainer* page, CControl* button) : view(page), button(button) {}
  ~CTabChildView() override;
  CTabChildView(const CTabChildView&) = delete;
  CTabChildView& operator=(const CTabChildView&) = delete;

  CViewContainer* view;
  CTabChildView* previous{nullptr};
  CTabChildView* next{nullptr};
  CControl* button;
};

// An on-off button with a name drawn over its image, in the active colour while on.
class CTabButton : public COnOffButton {
public:
  CTabButton(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background, UTF8StringPtr name);
  CTabButton(const CTabButton& other);
  ~CTabButton() override;

  CBaseObject* newCopy() const override { return new CTabButton(*this); }
  void draw(CDrawContext* context) override;
  // Toggles by the integer part of the value, without move or up events.
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  // Dragging over a tab selects it.
  void onDragEnter(IDataPackage* drag, const CPoint& where) override;

  void setTabFont(CFontDesc* newFont) { font = newFont; }
  CFontDesc* getTabFont() const { return font; }
  void setActiveTextColor(const CColor& color) { activeTextColor = color; }
  void setInactiveTextColor(const CColor& color) { inactiveTextColor = color; }
  const CColor& getActiveTextColor() const { return activeTextColor; }
  const CColor& getInactiveTextColor() const { return inactiveTextColor; }
  const UTF8String& getName() const { return name; }

private:
  UTF8String name;
  SharedPointer<CFontDesc> font;
  CColor activeTextColor{0, 0, 0, 255};
  CColor inactiveTextColor{90, 90, 90, 255};
};

class CTabView : public CViewContainer, public IControlListener {
public:
  enum TabPosition : int32_t { kPositionLeft = 0, kPositionRight = 1, kPositionTop = 2, kPositionBottom = 3 };
  enum TabAlignment : int32_t { kAlignCenter = 0, kAlignLeft = 1, kAlignRight = 2, kAlignTop = kAlignLeft,
                                kAlignBottom = kAlignRight };
  // Buttons are tagged from here on, in tab order.
  static constexpr int32_t kFirstTabTag = 20000;

  // tabSize: the width of one button and twice its height (off and on images stacked).
  CTabView(const CRect& size, const CRect& tabSize, CBitmap* background = nullptr,
           int32_t tabPosition = kPositionTop, int32_t style = 0);
  // The tab size is the bitmap's size.
  CTabView(const CRect& size, CBitmap* tabBitmap, CBitmap* background = nullptr,
           int32_t tabPosition = kPositionTop, int32_t style = 0);
  // The settings only: a copy starts without tabs or pages.
  CTabView(const CTabView& other);
  ~CTabView() override;

  // ---- CView / CViewContainer ----
  void beforeDelete() override;
  CBaseObject* newCopy() const override { return new CTabView(*this); }
  void setViewSize(const CRect& rect, bool invalid = true) override;
  void setAutosizeFlags(uint32_t flags) override { CView::setAutosizeFlags(flags); }
  void drawBackgroundRect(CDrawContext* context, const CRect& rect) override;

  // ---- tabs ----
  // The record takes over the page's reference; false when either is null.
  virtual bool addTab(CViewContainer* page, CControl* button);
  // A CTabButton with the name and the given bitmap (else the tab view's).
  virtual bool addTab(CViewContainer* page, UTF8StringPtr name = nullptr, CBitmap* tabBitmap = nullptr);
  virtual bool removeTab(CViewContainer* page);
  virtual bool removeAllTabs();
  virtual bool selectTab(int32_t index);
  virtual int32_t getCurrentSelectedTab() const { return currentTab; }
  // The page area in the tab view's own coordinates.
  virtual CRect& getTabViewSize(CRect& rect) const;
  virtual void setTabFontStyle(const CFontDesc* font, CCoord fontSize = 12,
                               const CColor& selectedColor = CColor(0, 0, 0, 255),
                               const CColor& deselectedColor = CColor(90, 90, 90, 255));
  virtual void alignTabs(int32_t alignment = kAlignCenter);
  virtual void setTabViewInsets(const CPoint& inset) { tabViewInset = inset; }

  // ---- IControlListener: a tab button picks its tab ----
  void valueChanged(CControl* control) override;

  int32_t getNbTabs() const { return nbTabs; }
  int32_t getTabPosition() const { return tabPosition; }
  int32_t getStyle() const { return style; }
  const CRect& getTabSize() const { return tabSize; }
  const CPoint& getTabViewInsets() const { return tabViewInset; }
  CViewContainer* getTabContainer() const;
  CTabChildView* getFirstTab() const { return firstChild; }
  CTabChildView* getCurrentTabChild() const { return currentChild; }

private:
  void setCurrentChild(CTabChildView* childView);
  void clearTabs();
  // The first button's rectangle.
  CRect baseTabRect() const;

  int32_t nbTabs{0};
  int32_t currentTab{-1};
  int32_t tabPosition;
  int32_t style;
  CRect tabSize;
  CPoint tabViewInset;
  SharedPointer<CBitmap> tabBitmap;
  CTabChildView* firstChild{nullptr};
  CTabChildView* lastChild{nullptr};
  CTabChildView* currentChild{nullptr};
};

}  // namespace QPNGUI
