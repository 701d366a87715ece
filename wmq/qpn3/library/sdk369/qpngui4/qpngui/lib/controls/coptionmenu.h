// A parameter display whose value is the index of its current entry. A click (left or right
// button, or the command modifier) or return opens the platform's popup menu after the
// current event; the choice may land in a submenu, which is itself an option menu.
//
// UI thread only. The popup keeps the menu alive with its own reference while it is open.
#pragma once

#include <cstdint>
#include <vector>

#include "../cmenuitem.h"
#include "cparamdisplay.h"

namespace QPNGUI {

class COptionMenu : public CParamDisplay {
public:
  using CMenuItemList = std::vector<SharedPointer<CMenuItem>>;

  COptionMenu(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background = nullptr,
              CBitmap* bgWhenClick = nullptr, int32_t style = 0);
  COptionMenu();
  COptionMenu(const COptionMenu& other);
  ~COptionMenu() override;

  // ---- entries ----
  // A title of exactly "-" adds a separator.
  virtual CMenuItem* addEntry(const UTF8String& title, int32_t index = -1, int32_t itemFlags = CMenuItem::kNoFlags);
  virtual CMenuItem* addEntry(COptionMenu* submenu, const UTF8String& title);
  // Takes over the caller's reference; appended for a negative index or one past the end.
  // A null item is refused (null).
  virtual CMenuItem* addEntry(CMenuItem* item, int32_t index = -1);
  virtual CMenuItem* addSeparator(int32_t index = -1);
  virtual CMenuItem* getCurrent() const;
  virtual int32_t getCurrentIndex(bool countSeparator = false) const;
  virtual CMenuItem* getEntry(int32_t index) const;
  virtual int32_t getNbEntries() const;
  virtual bool setCurrent(int32_t index, bool countSeparator = true);
  virtual bool removeEntry(int32_t index);
  virtual bool removeAllEntry();
  virtual bool checkEntry(int32_t index, bool state);
  virtual bool checkEntryAlone(int32_t index);
  virtual bool isCheckEntry(int32_t index) const;
  virtual void setNbItemsPerColumn(int32_t val) { nbItemsPerColumn = val; }
  virtual int32_t getNbItemsPerColumn() const { return nbItemsPerColumn; }
  // 0 (none), 2, 3 or 4; larger values are ignored.
  virtual void setPrefixNumbers(int32_t prefixSize);
  int32_t getPrefixNumbers() const { return prefixNumbers; }

  // ---- popup ----
  bool popup();
  bool popupWithRedraw();
  // For a menu placed in no view: shows it at a point of the frame, then detaches it again
  // and gives the focus back to the view that had it.
  bool popup(CFrame* frame, const CPoint& frameLocation);
  // Tells the dependents (kMsgBeforePopup) and validates the command items, submenus too.
  void beforePopup();
  bool isInPopup() const { return inPopup; }
  int32_t getLastResult() const { return lastResult; }
  COptionMenu* getLastItemMenu(int32_t& idxInMenu) const;
  const CMenuItemList& getItems() const { return menuItems; }
  CBitmap* getBackgroundWhenClicked() const { return bgWhenClick; }
  CButtonState getLastButton() const { return lastButton; }

  // ---- CControl / CView ----
  CBaseObject* newCopy() const override { return new COptionMenu(*this); }
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
  int32_t onKeyDown(KeyCode& keyCode) override;
  void looseFocus() override;
  void takeFocus() override;
  void setValue(float val) override;
  void setMin(float val) override { (void)val; }
  void setMax(float val) override { (void)val; }
  float getMin() const override { return 0.f; }
  float getMax() const override { return static_cast<float>(getNbEntries() - 1); }

private:
  void beforePopup(std::vector<COptionMenu*>& visited);
  void requestPopup();
  void setLastMenu(COptionMenu* menu);

  CMenuItemList menuItems;
  bool inPopup{false};
  int32_t currentIndex{-1};
  CButtonState lastButton{0};
  int32_t nbItemsPerColumn{-1};
  int32_t lastResult{-1};
  int32_t prefixNumbers{0};
  SharedPointer<CBitmap> bgWhenClick;
  COptionMenu* lastMenu{nullptr};
  // Holds a chosen submenu while it is the last menu (never this menu itself).
  SharedPointer<COptionMenu> lastSubmenuRef;
};

}  // namespace QPNGUI
