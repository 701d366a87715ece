/*
 * Shows a kit option menu as a native popup and returns the entry chosen. popup works out the
 * screen position, has buildMenu turn the menu plan into Windows menus by recursion, and runs the
 * menu modally. The choice comes back as a WM_COMMAND in the frame window's queue, whose id the
 * plan maps to a result. Icon bitmaps are collected in a list and outlive the menu that shows
 * them.
 */
#include "win32optionmenu.h"

#include "../../cbitmap.h"
#include "../../cframe.h"
#include "../../controls/coptionmenu.h"
#include "gdiplusbitmap.h"
#include "win32support.h"

namespace QPNGUI {

Win32OptionMenu::Win32OptionMenu(HWND window) : frameWindow(window) {}

Win32OptionMenu::~Win32OptionMenu() { deleteIcons(); }

void Win32OptionMenu::deleteIcons() {
  for (HBITMAP icon : icons)
    DeleteObject(icon);
  icons.clear();
}

// Menu 0 is the root, and submenu entries hold further indexes into plan.menus. Those must not
// lead back to a menu above, or the recursion would not end. An index out of range gives null, and
// the entry for such a submenu is left out.
HMENU Win32OptionMenu::buildMenu(const NativeMenuPlan& plan, int32_t menuIndex, std::vector<HBITMAP>& icons) {
  if (menuIndex < 0 || menuIndex >= static_cast<int32_t>(plan.menus.size()))
    return nullptr;
  HMENU menu = CreatePopupMenu();
  if (!menu)
    return nullptr;
  // Check marks and item bitmaps share one column.
  MENUINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = MIM_STYLE;
  info.dwStyle = MNS_CHECKORBMP;
  SetMenuInfo(menu, &info);

  for (const NativeMenuItemPlan& item : plan.menus[static_cast<size_t>(menuIndex)].items) {
    const UINT columnBreak = item.columnBreak ? MF_MENUBARBREAK : 0;
    if (item.kind == NativeMenuItemPlan::Kind::separator) {
      AppendMenuW(menu, MF_SEPARATOR | columnBreak, 0, nullptr);
      continue;
    }
    UTF8StringHelper title(item.title.c_str());
    if (item.kind == NativeMenuItemPlan::Kind::submenu) {
      // Once appended, the submenu belongs to its parent, and destroying the root destroys it too.
      if (HMENU submenu = buildMenu(plan, item.submenu, icons))
        AppendMenuW(menu, MF_POPUP | MF_STRING | columnBreak, reinterpret_cast<UINT_PTR>(submenu),
                    title.getWideString());
      continue;
    }
    UINT flags = MF_STRING | columnBreak;
    if (item.grayed)
      flags |= MF_GRAYED;
    if (item.disabled)
      flags |= MF_DISABLED;
    if (item.checked)
      flags |= MF_CHECKED;
    AppendMenuW(menu, flags, static_cast<UINT_PTR>(item.commandId), title.getWideString());
    if (!item.icon)
      continue;
    IPlatformBitmap* platformBitmap = item.icon->getPlatformBitmap();
    auto* winBitmap = dynamic_cast<Win32BitmapBase*>(platformBitmap);
    if (HBITMAP bitmap = winBitmap ? winBitmap->createHBitmap() : nullptr) {
      MENUITEMINFOW itemInfo{};
      itemInfo.cbSize = sizeof(itemInfo);
      itemInfo.fMask = MIIM_BITMAP;
      itemInfo.hbmpItem = bitmap;
      // Addresses the entry just added by position, not by id: with three entries in the menu it
      // is position 2.
      SetMenuItemInfoW(menu, static_cast<UINT>(GetMenuItemCount(menu) - 1), TRUE, &itemInfo);
      // Windows does not free item bitmaps together with the menu, so the handle is kept for
      // deleteIcons.
      icons.push_back(bitmap);
    }
  }
  return menu;
}

PlatformOptionMenuResult Win32OptionMenu::popup(COptionMenu* optionMenu) {
  PlatformOptionMenuResult result;
  if (!optionMenu)
    return result;
  CPoint frameTopLeft;
  if (CFrame* frame = optionMenu->getFrame())
    frameTopLeft = frame->getViewSize().getTopLeft();
  const NativeMenuPoint at = planNativeMenuPoint(optionMenu->getViewSize(), optionMenu->getGlobalTransform(),
                                                 frameTopLeft, (optionMenu->getStyle() & kStylePopup) != 0);
  POINT p{at.x, at.y};
  ClientToScreen(frameWindow, &p);

  const NativeMenuPlan plan = planNativeMenu(optionMenu);
  HMENU menu = buildMenu(plan, 0, icons);
  if (menu) {
    // Without TPM_RETURNCMD a nonzero return means only that the menu was shown. The choice is
    // posted to the frame window as WM_COMMAND.
    if (TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, p.x, p.y, 0, frameWindow, nullptr)) {
      MSG message;
      // Taken out of the queue here so that the frame's window procedure does not get it as well.
      // A menu closed without a choice posts nothing and leaves the default result. A high word of
      // 0 marks a menu command; the id is the low word, so ids must fit 16 bits.
      if (PeekMessageW(&message, frameWindow, WM_COMMAND, WM_COMMAND, PM_REMOVE) && HIWORD(message.wParam) == 0)
        result = plan.resultForCommand(LOWORD(message.wParam));
    }
    DestroyMenu(menu);
  }
  // Runs after DestroyMenu, since the menu refers to these bitmaps until then.
  deleteIcons();
  return result;
}

}  // namespace QPNGUI
