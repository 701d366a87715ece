/*
 * Works out, without calling a window system, what a native popup menu and an edit field consist
 * of, where the popup opens and which key code a Windows key stands for. planNativeMenu walks the
 * menu tree depth first into a flat list of menus that refer to one another by index, and hands
 * out command ids on the way. Once the user has chosen, resultForCommand searches the same plan to
 * turn the id back into a menu and index, so the plan has to be kept until then. The remaining
 * functions depend only on their arguments.
 */
#include "nativemenuplan.h"

#include <algorithm>
#include <charconv>

#include "../controls/coptionmenu.h"
#include "../qpnguievents.h"

namespace QPNGUI {

namespace {

// Appends menu and, by recursion, its submenus to plan. path holds the menus from the root down to
// this one, so a submenu used twice side by side is planned twice, while one that leads back to an
// ancestor gives outIndex -1. A null menu gives -1 too, which leaves the plan of a null root
// empty.
void planMenu(COptionMenu* menu, NativeMenuPlan& plan, int32_t& nextId, std::vector<COptionMenu*>& path,
              int32_t& outIndex) {
  outIndex = -1;
  if (!menu || std::find(path.begin(), path.end(), menu) != path.end())
    return;
  path.push_back(menu);
  // The menu is addressed by index from here on, since the recursion below grows plan.menus and
  // may move its elements; a reference kept across that call would dangle.
  const int32_t menuIndex = static_cast<int32_t>(plan.menus.size());
  plan.menus.emplace_back();
  plan.menus[menuIndex].menu = menu;
  plan.menus[menuIndex].firstId = nextId;
  const int32_t count = menu->getNbEntries();
  plan.menus[menuIndex].entryCount = count;
  // The whole block is reserved before any submenu is planned. A root of 3 entries takes ids 0 to
  // 2, and its first submenu starts at 3.
  nextId += count;

  const bool multipleCheck = (menu->getStyle() & kStyleMultipleCheck) != 0;
  const bool checkStyle = (menu->getStyle() & kStyleCheck) != 0;
  const int32_t current = menu->getCurrentIndex(true);
  for (int32_t i = 0; i < count; ++i) {
    CMenuItem* item = menu->getEntry(i);
    NativeMenuItemPlan entry;
    entry.columnBreak = menuColumnBreakBefore(count, menu->getNbItemsPerColumn(), i);
    if (item->isSeparator()) {
      entry.kind = NativeMenuItemPlan::Kind::separator;
      plan.menus[menuIndex].items.push_back(std::move(entry));
      continue;
    }
    entry.title = prefixedMenuTitle(menu->getPrefixNumbers(), i, item->getTitle().getString());
    if (COptionMenu* sub = item->getSubmenu()) {
      int32_t subIndex = -1;
      planMenu(sub, plan, nextId, path, subIndex);
      if (subIndex < 0)
        continue;  // left out of its parent
      entry.kind = NativeMenuItemPlan::Kind::submenu;
      entry.submenu = subIndex;
    } else {
      entry.kind = NativeMenuItemPlan::Kind::command;
      entry.grayed = !item->isEnabled();
      entry.disabled = item->isTitle();
      entry.checked = multipleCheck ? item->isChecked() : (checkStyle && i == current);
      // Counted by entry position, not by commands made so far: separators and submenus use up an
      // id as well, so that id minus firstId is the entry's index.
      entry.commandId = plan.menus[menuIndex].firstId + i;
      entry.icon = item->getIcon();
    }
    plan.menus[menuIndex].items.push_back(std::move(entry));
  }
  path.pop_back();
  outIndex = menuIndex;
}

}  // namespace

NativeMenuPlan planNativeMenu(COptionMenu* menu) {
  NativeMenuPlan plan;
  int32_t nextId = 0;
  int32_t index = -1;
  std::vector<COptionMenu*> path;
  planMenu(menu, plan, nextId, path, index);
  return plan;
}

// Blocks do not overlap, so the first hit is the answer; a menu without entries has an empty range
// and matches nothing. With blocks 0 to 2 and 3 to 7, id 5 gives the second menu and index 2.
PlatformOptionMenuResult NativeMenuPlan::resultForCommand(int32_t commandId) const {
  PlatformOptionMenuResult result;
  for (const Menu& m : menus) {
    if (commandId >= m.firstId && commandId < m.firstId + m.entryCount) {
      result.menu = m.menu;
      result.index = commandId - m.firstId;
      break;
    }
  }
  return result;
}

std::string prefixedMenuTitle(int32_t prefixNumbers, int32_t position, const std::string& title) {
  if (prefixNumbers < 2 || prefixNumbers > 4)
    return title;
  const int32_t width = prefixNumbers - 1;  // "%1d", "%02d", "%03d"
  char digits[16];
  auto [end, ec] = std::to_chars(digits, digits + sizeof(digits), position + 1);
  (void)ec;
  std::string number(digits, end);
  // Pads but does not cut: at width 2, position 4 gives "05" and position 99 gives "100".
  if (static_cast<int32_t>(number.size()) < width)
    number.insert(0, static_cast<std::size_t>(width) - number.size(), '0');
  return number + " " + title;
}

bool menuColumnBreakBefore(int32_t entryCount, int32_t itemsPerColumn, int32_t position) {
  // With 20 entries and 8 per column, breaks come before positions 8 and 16. The test for at least
  // 1 must precede the remainder, which would otherwise divide by zero.
  return entryCount < kMaxEntriesForColumnBreaks && itemsPerColumn >= 1 && position > 0 &&
         position % itemsPerColumn == 0;
}

NativeMenuPoint planNativeMenuPoint(const CRect& viewSize, const CGraphicsTransform& t, const CPoint& frameTopLeft,
                                    bool popupStyle) {
  CPoint topLeft(viewSize.left, viewSize.top);
  CPoint bottomLeft(viewSize.left, viewSize.bottom);
  // The corners are mapped before one is picked, so a scaled or moved control opens its menu where
  // it is seen.
  t.transform(topLeft);
  t.transform(bottomLeft);
  const CPoint& p = popupStyle ? topLeft : bottomLeft;
  NativeMenuPoint out;
  out.x = static_cast<int32_t>(p.x - frameTopLeft.x);
  out.y = static_cast<int32_t>(p.y - frameTopLeft.y);
  return out;
}

NativeEditFieldPlan planNativeEditField(const CRect& size, const CPoint& textInset, double fontSize) {
  NativeEditFieldPlan plan;
  plan.rect = size;
  plan.rect.left += textInset.x;
  plan.rect.right -= textInset.x;
  plan.rect.top += textInset.y;
  plan.rect.bottom -= textInset.y;
  const double height = plan.rect.getHeight();
  // With a height of 16, size 12 stays 12, while size 20 becomes 13.
  plan.fontHeight = fontSize > height ? height - 3. : fontSize;
  // Centres the text by shrinking the rectangle to fontHeight + 3. Height 16 and font 12 give a
  // shift of 0.5 and a height of 15; font 14 gives -0.5 and a height of 17.
  if (height > plan.fontHeight) {
    // A negative amount moves both edges outward.
    const double shift = (height - plan.fontHeight - 3.) / 2.;
    plan.rect.top += shift;
    plan.rect.bottom -= shift;
  }
  plan.left = static_cast<int32_t>(plan.rect.left);
  plan.top = static_cast<int32_t>(plan.rect.top);
  plan.width = static_cast<int32_t>(plan.rect.getWidth());
  plan.height = static_cast<int32_t>(plan.rect.getHeight());
  return plan;
}

namespace {

// Keys both tables share.
uint8_t commonVirtualKey(uint32_t k) {
  switch (k) {
    case 0x08: return VKEY_BACK;
    case 0x09: return VKEY_TAB;
    case 0x0C: return VKEY_CLEAR;
    case 0x0D: return VKEY_RETURN;
    case 0x10: return VKEY_SHIFT;
    case 0x11: return VKEY_CONTROL;
    case 0x13: return VKEY_PAUSE;
    case 0x1B: return VKEY_ESCAPE;
    case 0x20: return VKEY_SPACE;
    case 0x23: return VKEY_END;
    case 0x24: return VKEY_HOME;
    case 0x25: return VKEY_LEFT;
    case 0x26: return VKEY_UP;
    case 0x27: return VKEY_RIGHT;
    case 0x28: return VKEY_DOWN;
    case 0x29: return VKEY_SELECT;
    case 0x2A: return VKEY_PRINT;
    case 0x2C: return VKEY_SNAPSHOT;
    case 0x2D: return VKEY_INSERT;
    case 0x2E: return VKEY_DELETE;
    case 0x2F: return VKEY_HELP;
    case 0x90: return VKEY_NUMLOCK;
    case 0x91: return VKEY_SCROLL;
    case 0x92: return VKEY_EQUALS;
    default: break;
  }
  // Numpad 0-9, multiply ... divide, F1-F12 run in order in both numberings.
  if (k >= 0x60 && k <= 0x7B)
    return static_cast<uint8_t>(VKEY_NUMPAD0 + (k - 0x60));
  return 0;
}

}  // namespace

uint8_t frameVirtualKeyFromWindows(uint32_t k) {
  switch (k) {
    case 0x12: return VKEY_ALT;
    case 0x21: return VKEY_PAGEUP;
    case 0x22: return VKEY_PAGEDOWN;
    default: return commonVirtualKey(k);
  }
}

uint8_t editFieldVirtualKeyFromWindows(uint32_t k) {
  // Caught before the shared table, which has no entry for this key and would return 0.
  if (k == 0x22)
    return VKEY_NEXT;
  return commonVirtualKey(k);
}

}  // namespace QPNGUI
