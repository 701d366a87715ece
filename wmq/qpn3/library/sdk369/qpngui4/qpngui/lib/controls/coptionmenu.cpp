/*
 * Holds a list of entries and a current index, and turns clicks and keys into a choice. A click or
 * return goes through requestPopup, which waits for the current event to end before the popup
 * opens; the arrow keys step to another entry directly. The popup blocks until the platform menu
 * answers, then stores the chosen menu and index, sets the value on the menu that was hit and
 * notifies the listener of this one. Entries are shared by reference, and a submenu is an entry
 * that holds another option menu.
 */
#include "coptionmenu.h"

#include <algorithm>
#include <cmath>

#include "../cdrawcontext.h"
#include "../cframe.h"
#include "../kitmessages.h"
#include "../platform/iplatformframe.h"
#include "../platform/iplatformoptionmenu.h"

namespace QPNGUI {

COptionMenu::COptionMenu(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background,
                         CBitmap* bgWhenClick, int32_t style)
    : CParamDisplay(size, background, style), lastButton(CButtonState::kRButton), bgWhenClick(bgWhenClick) {
  // The base constructor passes on no listener and a tag of -1, so both are filled in here.
  this->listener = listener;
  this->tag = tag;
  setWantsFocus(true);
}

COptionMenu::COptionMenu() : COptionMenu(CRect(0, 0, 0, 0), nullptr, -1, nullptr, nullptr, 0) {
  lastButton = CButtonState(0);
}

// The vector is copied but the items in it are shared: a check mark set through one menu also
// shows in the copy.
COptionMenu::COptionMenu(const COptionMenu& other)
    : CParamDisplay(other),
      menuItems(other.menuItems),
      nbItemsPerColumn(other.nbItemsPerColumn),
      bgWhenClick(other.bgWhenClick) {
  setWantsFocus(true);
}

COptionMenu::~COptionMenu() = default;

// ---- entries ----

CMenuItem* COptionMenu::addEntry(const UTF8String& title, int32_t index, int32_t itemFlags) {
  if (title == "-")
    return addSeparator(index);
  return addEntry(new CMenuItem(title, "", 0, nullptr, itemFlags), index);
}

CMenuItem* COptionMenu::addEntry(COptionMenu* submenu, const UTF8String& title) {
  return addEntry(new CMenuItem(title, submenu, nullptr), -1);
}

CMenuItem* COptionMenu::addEntry(CMenuItem* item, int32_t index) {
  if (!item)
    return nullptr;
  // The list's reference keeps the item alive, so the raw pointer returned below is valid as long
  // as the entry stays in the list.
  auto held = owned(item);
  // With 3 entries, index 3 inserts at the end, and 4 or -1 append as well.
  if (index < 0 || index > getNbEntries())
    menuItems.push_back(std::move(held));
  else
    menuItems.insert(menuItems.begin() + index, std::move(held));
  return item;
}

CMenuItem* COptionMenu::addSeparator(int32_t index) {
  return addEntry(new CMenuItem("", "", 0, nullptr, CMenuItem::kItemSeparator), index);
}

CMenuItem* COptionMenu::getCurrent() const { return getEntry(currentIndex); }

int32_t COptionMenu::getCurrentIndex(bool countSeparator) const {
  if (countSeparator)
    return currentIndex;
  // Counts the separators up to and including the current entry. For the entries A, separator, B
  // with B current (index 2), one separator is found and the result is 1.
  const std::size_t last = currentIndex < 0 ? menuItems.size() : std::min<std::size_t>(currentIndex + 1u, menuItems.size());
  int32_t separators = 0;
  for (std::size_t i = 0; i < last; ++i)
    if (menuItems[i]->isSeparator())
      ++separators;
  return currentIndex - separators;
}

CMenuItem* COptionMenu::getEntry(int32_t index) const {
  if (index < 0 || index >= getNbEntries())
    return nullptr;
  return menuItems[static_cast<std::size_t>(index)];
}

int32_t COptionMenu::getNbEntries() const { return static_cast<int32_t>(menuItems.size()); }

bool COptionMenu::setCurrent(int32_t index, bool countSeparator) {
  if (countSeparator) {
    CMenuItem* item = getEntry(index);
    if (!item || item->isSeparator())
      return false;
  } else {
    // The index counts only real entries: step over the separators.
    int32_t listIndex = -1;
    // For A, separator, B and index 1: A makes seen 0, the separator is skipped, B makes seen 1,
    // so the list index is 2. A negative index matches nothing, since seen is at least 0 when
    // compared.
    for (int32_t i = 0, seen = -1; i < getNbEntries(); ++i) {
      if (menuItems[static_cast<std::size_t>(i)]->isSeparator())
        continue;
      if (++seen == index) {
        listIndex = i;
        break;
      }
    }
    if (listIndex < 0)
      return false;
    index = listIndex;
  }
  currentIndex = index;
  // Making an entry current flips its check mark in this style. The item cannot be null here, as
  // both branches above have found it in the list.
  if (style & kStyleMultipleCheck) {
    CMenuItem* item = getEntry(currentIndex);
    item->setChecked(!item->isChecked());
  }
  setDirty();
  return true;
}

bool COptionMenu::removeEntry(int32_t index) {
  if (index < 0 || index >= getNbEntries())
    return false;
  // This drops the list's reference, so a raw pointer obtained earlier from getEntry may dangle
  // afterwards.
  menuItems.erase(menuItems.begin() + index);
  return true;
}

bool COptionMenu::removeAllEntry() {
  menuItems.clear();
  return true;
}

bool COptionMenu::checkEntry(int32_t index, bool state) {
  CMenuItem* item = getEntry(index);
  if (!item)
    return false;
  item->setChecked(state);
  return true;
}

// An index outside the list, such as -1, clears the check mark of every entry.
bool COptionMenu::checkEntryAlone(int32_t index) {
  for (std::size_t i = 0; i < menuItems.size(); ++i)
    menuItems[i]->setChecked(static_cast<int32_t>(i) == index);
  return true;
}

bool COptionMenu::isCheckEntry(int32_t index) const {
  CMenuItem* item = getEntry(index);
  return item && item->isChecked();
}

void COptionMenu::setPrefixNumbers(int32_t prefixSize) {
  if (prefixSize >= 0 && prefixSize <= 4)
    prefixNumbers = prefixSize;
}

COptionMenu* COptionMenu::getLastItemMenu(int32_t& idxInMenu) const {
  idxInMenu = lastMenu ? static_cast<int32_t>(lastMenu->getValue()) : -1;
  return lastMenu;
}

void COptionMenu::setLastMenu(COptionMenu* menu) {
  lastMenu = menu;
  // A reference to this menu itself would keep it alive for ever.
  lastSubmenuRef = menu == this ? nullptr : menu;
}

// ---- CControl / CView ----

void COptionMenu::setValue(float val) {
  // Rounds to the nearest index: with 3 entries, 2.4 gives 2, while 2.5 gives 3 and is refused.
  // The negated comparison also refuses NaN, and the range test has to come before the cast, which
  // is undefined for values that do not fit. A refused value leaves index and value as they were.
  const float rounded = std::floor(val + 0.5f);
  if (!(rounded >= 0.f) || rounded >= static_cast<float>(getNbEntries()))
    return;
  currentIndex = static_cast<int32_t>(rounded);
  // Setting the same value twice flips the mark twice, so callers must not repeat the call to be
  // on the safe side.
  if (style & kStyleMultipleCheck) {
    CMenuItem* item = getEntry(currentIndex);
    item->setChecked(!item->isChecked());
  }
  CParamDisplay::setValue(rounded);
  setDirty();
}

void COptionMenu::draw(CDrawContext* context) {
  // The text is the title of the current entry, not the formatted value; without a current entry
  // just the background appears.
  CMenuItem* item = getEntry(currentIndex);
  if (inPopup && bgWhenClick) {
    SharedPointer<CBitmap> keep(bgWhenClick);
    drawBack(context, keep);
  } else {
    drawBack(context, nullptr);
  }
  if (item)
    drawPlatformText(context, item->getTitle().getPlatformString(), getViewSize());
  setDirty(false);
}

void COptionMenu::requestPopup() {
  CFrame* frame = getFrame();
  if (!frame)
    return;
  // The captured reference keeps the menu alive until the deferred call runs. It may have been
  // taken out of its view by then, hence the isAttached test.
  SharedPointer<COptionMenu> self(this);
  frame->doAfterEventProcessing([self]() {
    if (self->isAttached())
      self->popupWithRedraw();
  });
}

CMouseEventResult COptionMenu::onMouseDown(CPoint& where, const CButtonState& buttons) {
  (void)where;
  // Stored before the test, so getLastButton also reports a button that does not open the menu.
  lastButton = buttons;
  if (buttons.getButtonState() & (CButtonState::kLButton | CButtonState::kRButton | CButtonState::kApple)) {
    requestPopup();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  return kMouseEventNotHandled;
}

int32_t COptionMenu::onKeyDown(KeyCode& keyCode) {
  // Keys with a character or a modifier are left to others: -1 means not handled, 1 means
  // consumed.
  if (keyCode.character != 0 || keyCode.modifier != 0)
    return -1;
  if (keyCode.virt == VKEY_RETURN) {
    requestPopup();
    return 1;
  }
  // Stepping goes through setValue, which would flip the check mark of the entry reached.
  if (style & kStyleMultipleCheck)
    return -1;
  int32_t step;
  if (keyCode.virt == VKEY_UP)
    step = -1;
  else if (keyCode.virt == VKEY_DOWN)
    step = 1;
  else
    return -1;
  // Starts next to the current value and skips titles, separators, disabled entries and submenus.
  // For A, separator, B with value 0, the down key tries 1, skips it and stops at 2.
  int32_t n = static_cast<int32_t>(getValue()) + step;
  for (;;) {
    CMenuItem* item = getEntry(n);
    if (!item)
      return 1;  // ran off either end: nothing changes
    if (!item->isTitle() && !item->isSeparator() && item->isEnabled() && !item->getSubmenu())
      break;
    n += step;
  }
  beginEdit();
  setValue(static_cast<float>(n));
  // Read back after setValue and stored before valueChanged, so a listener that asks for the last
  // result gets the new index.
  lastResult = static_cast<int32_t>(getValue());
  valueChanged();
  endEdit();
  invalid();
  return 1;
}

void COptionMenu::looseFocus() {
  // Offers the message to the parent, then to its ancestors, until one reports it as handled. The
  // frame is the starting point when there is no parent.
  CView* receiver = getParentView() ? getParentView() : getFrame();
  while (receiver) {
    if (receiver->notify(this, kMsgLooseFocus) == kMessageNotified)
      break;
    receiver = receiver->getParentView();
  }
  CView::looseFocus();
}

void COptionMenu::takeFocus() { CView::takeFocus(); }

// ---- popup ----

void COptionMenu::beforePopup() {
  std::vector<COptionMenu*> visited;
  beforePopup(visited);
}

void COptionMenu::beforePopup(std::vector<COptionMenu*>& visited) {
  // A submenu that contains one of its ancestors is walked only once.
  if (std::find(visited.begin(), visited.end(), this) != visited.end())
    return;
  visited.push_back(this);
  // Dependents are told before the list is copied, so entries they add during this call are
  // validated too.
  changed(kMsgBeforePopup);
  const CMenuItemList items = menuItems;  // validation may change the list
  for (const auto& item : items) {
    if (auto* command = dynamic_cast<CCommandMenuItem*>(item.get()))
      command->validate();
    if (COptionMenu* sub = item->getSubmenu())
      sub->beforePopup(visited);
  }
}

bool COptionMenu::popup() {
  CFrame* frame = getFrame();
  if (!frame)
    return false;
  // Listeners and commands run during the popup and may release the menu; this reference keeps it
  // valid to the end of the method.
  SharedPointer<COptionMenu> self(this);
  beforePopup();
  inPopup = true;
  beginEdit();
  // Results of an earlier popup are cleared first, so a dismissed or empty menu leaves -1 and no
  // last menu.
  lastResult = -1;
  setLastMenu(nullptr);
  bool result = false;
  if (getNbEntries() > 0) {
    // Redraws collected so far are flushed before the call that waits for the user's choice.
    if (CFrame::CollectInvalidRects* collector = frame->getCollectInvalidRects())
      collector->flush();
    IPlatformFrame* platformFrame = frame->getPlatformFrame();
    SharedPointer<IPlatformOptionMenu> platformMenu =
        platformFrame ? platformFrame->createPlatformOptionMenu() : SharedPointer<IPlatformOptionMenu>();
    if (platformMenu) {
      const PlatformOptionMenuResult choice = platformMenu->popup(this);
      if (choice.menu) {
        SharedPointer<COptionMenu> chosen(choice.menu);
        deferChanges(true);
        // Last menu, last result and value are all set before valueChanged, so a listener can call
        // getLastItemMenu or getLastResult and see this choice. If the choice lies in a submenu,
        // the submenu gets the value and this menu keeps its own, yet the listener is notified
        // through this menu.
        setLastMenu(choice.menu);
        lastResult = choice.index;
        choice.menu->setValue(static_cast<float>(choice.index));
        valueChanged();
        invalid();
        // The command runs after the listener has been told and before the deferred changes are
        // let go.
        if (auto* command = dynamic_cast<CCommandMenuItem*>(choice.menu->getEntry(choice.index)))
          command->runSelection();
        deferChanges(false);
        result = true;
      }
    }
  }
  // Reached on every path after beginEdit, including a dismissed popup, so the edit is always
  // closed.
  endEdit();
  inPopup = false;
  return result;
}

bool COptionMenu::popupWithRedraw() {
  if (bgWhenClick)
    invalid();
  const bool result = popup();
  if (bgWhenClick)
    invalid();
  return result;
}

bool COptionMenu::popup(CFrame* frame, const CPoint& frameLocation) {
  // An attached menu is refused, because the steps below would change its size and remove it from
  // its view.
  if (!frame || isAttached())
    return false;
  SharedPointer<COptionMenu> self(this);
  SharedPointer<CView> oldFocus(frame->getFocusView());
  setViewSize(CRect(frameLocation.x, frameLocation.y, frameLocation.x, frameLocation.y), true);
  remember();  // the frame's reference, given back by removeView below
  if (!frame->addView(this))
    forget();
  popup();
  if (frame->getModalView() == this)
    frame->clearModalView();
  // The menu may have been detached while the popup was open. Passing false leaves the reference
  // to be released here.
  if (isAttached() && frame->removeView(this, false))
    forget();
  frame->setFocusView(oldFocus);
  return lastMenu != nullptr;
}

}  // namespace QPNGUI
