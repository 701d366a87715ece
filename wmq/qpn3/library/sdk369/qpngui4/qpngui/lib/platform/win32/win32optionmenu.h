// The native popup of a kit option menu: a Windows popup menu built from the kit's menu
// plan (ids, column breaks, checks, icons), tracked at the control, and the chosen command
// traced back to its (sub)menu and index.
//
// UI thread only; popup returns when the menu closes.
#pragma once

#include <windows.h>

#include <vector>

#include "../iplatformoptionmenu.h"
#include "../nativemenuplan.h"

namespace QPNGUI {

class Win32OptionMenu : public IPlatformOptionMenu {
public:
  explicit Win32OptionMenu(HWND frameWindow);
  ~Win32OptionMenu() override;

  PlatformOptionMenuResult popup(COptionMenu* optionMenu) override;

  // The Windows menu of plan.menus[menuIndex] with its submenus; icon bitmaps made for
  // it are appended to icons, which the caller deletes after the menu.
  static HMENU buildMenu(const NativeMenuPlan& plan, int32_t menuIndex, std::vector<HBITMAP>& icons);

private:
  void deleteIcons();

  HWND frameWindow;
  std::vector<HBITMAP> icons;
};

}  // namespace QPNGUI
